// A reset request restarts the game at the end of its pass: task 0 back at
// the root task, guest memory exactly as start-up leaves it, the pass number
// going on, and nothing piling up over many resets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "host/startup.h"

namespace {

constexpr u32 kDirty = 0x4DD760;    // messes up the machine, then asks for a reset
constexpr u32 kSleeper = 0x4DD764;
constexpr u32 kResetAtStep = 3;

u32 Sleeper(u32) {
    for (;;) Task_Sleep(1);
}

// Uses the machine as a game would: heap blocks, writes all over GameState
// and the heap, more tasks; then the reset flag.
u32 Dirty(u32) {
    for (u32 step = 0;; ++step) {
        const GuestAddr block = Crt_malloc(0x10000 + 0x1000 * step);
        if (block) g_fill(block, 0x5A, 0x10000);
        g_fill(0x87DE20 + 0x100, static_cast<u8>(step + 1), 0x400);
        g_set_u32(0x700000 + 4 * step, 0xC0FFEE);
        if (step == 1) {
            Task_Start(1, kSleeper);
            Task_Start(3, kSleeper);
        }
        if (step == kResetAtStep) Flag_Set(2, 5, 1);
        Task_Sleep(1);
    }
}

VSN_ROUTINE_TABLE(zz_test_frame_reset, RoutineEntry{kDirty, Dirty, "Test_Dirty"},
                  RoutineEntry{kSleeper, Sleeper, "Test_ResetSleeper"});

// Guard pages of the process: every fiber stack has one (an inaccessible
// mapping of a single page just below it).
size_t GuardPageCount() {
    std::ifstream maps("/proc/self/maps");
    const unsigned long page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    size_t n = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &lo, &hi, perms) == 3 && hi - lo == page &&
            std::string(perms) == "---p")
            ++n;
    }
    return n;
}

class FrameResetTest : public FrameLoopTest {
protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        calls_ = kRecordingCalls;
        calls_.reset_machine = Frame_ResetMachine;  // the real reset
        Frame_SetCalls(&calls_);
        Cfg().env.fast = true;
        Startup_Restart();  // guest memory, game state and task 0 as start-up leaves them
        after_startup_.assign(g_ptr(kGuestLow), g_ptr(kGuestLow) + kGuestSize);
    }
    // Guest memory differs from the start-up copy: the first differing address, or 0.
    GuestAddr FirstDifference() const {
        const u8* now = g_ptr(kGuestLow);
        for (u32 i = 0; i < kGuestSize; i += 4096)
            if (std::memcmp(now + i, after_startup_.data() + i, std::min<u32>(4096, kGuestSize - i)) != 0)
                for (u32 j = i;; ++j)
                    if (now[j] != after_startup_[j]) return kGuestLow + j;
        return 0;
    }
    FrameCalls calls_{};
    std::vector<u8> after_startup_;
};

TEST_F(FrameResetTest, AResetRestartsTheRootTaskOnGuestMemoryAsAfterStartUp) {
    EXPECT_EQ(Task_LastStart(0), rid::RootTask);
    size_t guards_after_second = 0;
    std::string out;
    for (int reset = 0; reset < 10; ++reset) {
        SCOPED_TRACE(reset);
        Task_Start(0, kDirty);  // the game in place of the root task
        const u32 first = Frame_Number();
        testing::internal::CaptureStdout();
        bool ran = true;
        for (u32 i = 0; i < kResetAtStep; ++i) ran = ran && Frame_Pass();
        const bool dirty = FirstDifference() != 0 && Task_Record(1).state != 0;
        // The flag is set in the next pass and seen in the one after: the
        // tasks stop, and the machine restarts after that pass's frame end.
        ran = ran && Frame_Pass() && Frame_Pass();
        out += testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ran);
        ASSERT_TRUE(dirty) << "the game has changed guest memory and started tasks";
        EXPECT_EQ(Frame_Number(), first + kResetAtStep + 2) << "the pass number goes on";
        EXPECT_EQ(g_rec.log.back(), "ot_draw 87DD4C") << "the reset ran";
        g_rec.log.clear();

        EXPECT_EQ(Task_Record(0).state, kTaskReady);
        EXPECT_EQ(Task_LastStart(0), rid::RootTask);
        for (int n = 1; n < kTaskCount; ++n) EXPECT_EQ(Task_Record(n).state, kTaskFree) << n;
        EXPECT_EQ(FirstDifference(), 0u);
        EXPECT_EQ(Crt_malloc(16), kHeapFirst + 4) << "the heap is empty again";
        Startup_Restart();  // undo the test's allocation for the next round
        if (reset == 1) guards_after_second = GuardPageCount();
        if (reset == 9) {
            EXPECT_LE(GuardPageCount(), guards_after_second) << "no fiber stacks left behind";
        }
    }
    size_t lines = 0;
    for (size_t at = out.find("reset requested\n"); at != std::string::npos; at = out.find("reset requested\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << "one line per reset, not per pass";
}

TEST_F(FrameResetTest, TracesStartAfreshAfterAReset) {
    Task_Start(0, kDirty);
    testing::internal::CaptureStdout();
    // The flag is set in pass 3 and seen by the frame update of pass 4.
    for (u32 i = 0; i <= kResetAtStep + 1; ++i) ASSERT_TRUE(Frame_Pass());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "frame    0: root mode 0 step 0\n"
              "frame    0: tasks running 1\n"
              "frame    1: tasks running B\n"
              "reset requested\n"
              "frame    4: root mode 0 step 0\n"
              "frame    4: tasks running 1\n");
}

}  // namespace
