// The fiber layer: switching, stacks, guard pages and deletion.
#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fiber.h"

namespace {

Fiber* g_main = nullptr;
std::vector<int> g_trace;

struct PingArgs {
    int id;
    Fiber* next;
};

// Keeps a running sum in many locals across switches, appends to the trace at
// every turn and hands over to the next fiber in the ring.
void Ping(void* p) {
    auto* a = static_cast<PingArgs*>(p);
    long s1 = a->id, s2 = a->id * 3, s3 = a->id * 5, s4 = a->id * 7, s5 = a->id * 11, s6 = a->id * 13;
    for (int turn = 0;; ++turn) {
        g_trace.push_back(a->id * 100 + turn);
        Fiber_Switch(a->next);
        s1 += 1, s2 += 3, s3 += 5, s4 += 7, s5 += 11, s6 += 13;
        const long want = (a->id + turn + 1) * (1 + 3 + 5 + 7 + 11 + 13);
        if (s1 + s2 + s3 + s4 + s5 + s6 != want) g_trace.push_back(-1);
    }
}

TEST(Fiber, RingOfFibersRunsInTurnAndKeepsTheirRegisters) {
    g_main = Fiber_ConvertThread();
    ASSERT_NE(g_main, nullptr);
    EXPECT_EQ(Fiber_ConvertThread(), g_main);
    EXPECT_EQ(Fiber_Current(), g_main);
    g_trace.clear();
    PingArgs b{2, g_main};
    PingArgs a{1, nullptr};
    Fiber* fb = Fiber_Create(0x40000, Ping, &b);
    Fiber* fa = Fiber_Create(0x40000, Ping, &a);
    ASSERT_TRUE(fa && fb);
    a.next = fb;
    for (int i = 0; i < 3; ++i) {
        Fiber_Switch(fa);
        EXPECT_EQ(Fiber_Current(), g_main);
    }
    EXPECT_EQ(g_trace, (std::vector<int>{100, 200, 101, 201, 102, 202}));
    Fiber_Delete(fa);
    Fiber_Delete(fb);
}

void UseStack(void* p) {
    auto* f = static_cast<Fiber**>(p);
    const void* low;
    size_t size;
    Fiber_StackRange(f[0], &low, &size);
    // Writes into the lowest kilobyte of the stack, far below this frame.
    volatile unsigned char* bottom = static_cast<unsigned char*>(const_cast<void*>(low));
    for (int i = 0; i < 1024; ++i) bottom[i] = 0x5A;
    Fiber_Exit(f[1]);
}

TEST(Fiber, StackIsAtLeastWhatWasAskedAndAllOfItIsUsable) {
    Fiber* pair[2] = {nullptr, Fiber_ConvertThread()};
    pair[0] = Fiber_Create(0x40000, UseStack, pair);
    ASSERT_NE(pair[0], nullptr);
    const void* low;
    size_t size;
    Fiber_StackRange(pair[0], &low, &size);
    EXPECT_GE(size, 0x40000u);
    Fiber_Switch(pair[0]);
    EXPECT_EQ(static_cast<const unsigned char*>(low)[0], 0x5A);
    Fiber_Delete(pair[0]);
    Fiber_StackRange(pair[1], &low, &size);
    EXPECT_EQ(low, nullptr);
}

Fiber* g_guarded = nullptr;

// Writes to the byte just below its own stack; must fault.
void TouchBelowStack(void*) {
    const void* low;
    size_t size;
    Fiber_StackRange(g_guarded, &low, &size);
    *(static_cast<volatile unsigned char*>(const_cast<void*>(low)) - 1) = 1;
    std::_Exit(0);
}

TEST(FiberDeathTest, PageBelowTheStackIsAGuard) {
    EXPECT_DEATH(
        {
            Fiber_ConvertThread();
            g_guarded = Fiber_Create(0x10000, TouchBelowStack, nullptr);
            Fiber_Switch(g_guarded);
        },
        "");
}

void Rounds(void* p) {
    std::fesetround(FE_UPWARD);
    Fiber_Switch(static_cast<Fiber*>(p));
    // Back here the fiber's own rounding mode is in force again.
    g_trace.push_back(std::fegetround() == FE_UPWARD ? 1 : 0);
    Fiber_Exit(static_cast<Fiber*>(p));
}

TEST(Fiber, FloatingPointControlIsKeptPerFiber) {
    Fiber* main = Fiber_ConvertThread();
    g_trace.clear();
    Fiber* f = Fiber_Create(0x10000, Rounds, main);
    ASSERT_NE(f, nullptr);
    Fiber_Switch(f);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    Fiber_Switch(f);
    EXPECT_EQ(g_trace, std::vector<int>{1});
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    Fiber_Delete(f);
}

int Mappings() {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) ++n;
    return n;
}

TEST(Fiber, DeletedFibersGiveTheirMemoryBack) {
    Fiber* main = Fiber_ConvertThread();
    const int before = Mappings();
    for (int i = 0; i < 500; ++i) {
        Fiber* f = Fiber_Create(
            0x40000, [](void* p) { Fiber_Exit(static_cast<Fiber*>(p)); }, main);
        ASSERT_NE(f, nullptr);
        if (i % 2) Fiber_Switch(f);  // run half of them to their end, delete the others unstarted
        Fiber_Delete(f);
    }
    // A kept stack would add a mapping or two each (hundreds here); a few
    // come and go meanwhile with the allocator's own regions (more under the
    // sanitizers' allocator, which maps as it goes).
    EXPECT_LE(Mappings(), before + 16);
}

}  // namespace
