// The crash guard: faults in tasks and on the main fiber end the run with the
// guard's line on the standard output and exit code 2; faults of other
// threads are not the guard's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/crash_guard.h"
#include "support/guest_machine.h"

namespace {

// The start of a line in a death test's pattern: GoogleTest's own simple
// regular expressions on Windows have no alternation, so there the line is
// only looked for.
#ifdef _WIN32
#define VSN_LINE_START ""
#else
#define VSN_LINE_START "(^|\n)"
#endif

constexpr GuestAddr kGameState = 0x87DE20;

u32 g_frame = 0;
volatile u32 g_sink = 0;
volatile int g_zero = 0;
volatile int g_depth_limit = 1 << 24;

// Sleeps until frame 7, then reads guest address 0 (never mapped).
u32 Test_ReadsNull(u32) {
    for (int i = 0; i < 7; ++i) Task_Sleep(1);
    g_sink = g_u32(0);
    return 0;
}

// Integer division by zero traps on the processor; the sanitizer's own check
// is off here so that the trap, not a sanitizer report, is what happens.
__attribute__((noinline, no_sanitize("undefined"))) int Divide(int a, int b) { return a / b; }

u32 Test_DividesByZero(u32) {
    for (int i = 0; i < 12; ++i) Task_Sleep(1);
    g_sink = static_cast<u32>(Divide(1000, g_zero));
    return 0;
}

// Recurses with 4 KB frames until the 256 KB fiber stack runs out.
__attribute__((noinline)) u32 Recurse(int depth) {
    volatile u8 frame[4096];
    frame[0] = static_cast<u8>(depth);
    frame[4095] = static_cast<u8>(depth);
    if (depth >= g_depth_limit) return frame[0];
    return Recurse(depth + 1) + frame[4095];
}

u32 Test_OverflowsItsStack(u32) {
    Task_Sleep(1);
    g_sink = Recurse(0);
    return 0;
}

// Ends the child's run with 3 as soon as it runs.
u32 Test_ExitsWith3(u32) { std::_Exit(3); }

constexpr u32 kReadsNull = 0x4DD680;
constexpr u32 kDividesByZero = 0x4DD684;
constexpr u32 kOverflows = 0x4DD688;
constexpr u32 kExitsWith3 = 0x4DD68C;
VSN_ROUTINE_TABLE(zz_test_crash_guard, RoutineEntry{kReadsNull, Test_ReadsNull, "Test_ReadsNull"},
                  RoutineEntry{kDividesByZero, Test_DividesByZero, "Test_DividesByZero"},
                  RoutineEntry{kOverflows, Test_OverflowsItsStack, "Test_OverflowsItsStack"},
                  RoutineEntry{kExitsWith3, Test_ExitsWith3, "Test_ExitsWith3"});

// A frame loop of 100 passes that runs the scheduler; at pass `main_fault`
// (when not negative) it reads guest address 0 itself, on the main fiber.
struct LoopArgs {
    int main_fault = -1;
};

int FrameLoop(void* p) {
    const auto* a = static_cast<const LoopArgs*>(p);
    for (g_frame = 0; g_frame < 100; ++g_frame) {
        if (static_cast<int>(g_frame) == a->main_fault) g_sink = g_u32(0);
        Task_Schedule();
    }
    return 0;
}

// The child's run: a fresh machine in game mode 3, stage 1, room 0x0A, task 0
// at the entry routine, the frame loop under the guard; the guard's result is
// returned (RunGuarded exits with it). The standard output goes to the
// captured error stream.
int GuardedRun(u32 entry, int main_fault) {
    dup2(2, 1);
    FreshGuest();
    Task_EndAll();
    g_set_u16(kGameState + 0x664, 3);
    g_set_u8(kGameState + 0x1091, 1);
    g_set_u8(kGameState + 0x1090, 0x0A);
    if (entry) Task_Start(0, entry);
    CrashGuard_SetFrameSource(&g_frame);
    LoopArgs args{main_fault};
    return CrashGuard_Run(FrameLoop, &args);
}
[[noreturn]] void RunGuarded(u32 entry, int main_fault) { std::exit(GuardedRun(entry, main_fault)); }

TEST(CrashGuardDeathTest, TaskReadingGuestAddressZero) {
    EXPECT_EXIT(RunGuarded(kReadsNull, -1), testing::ExitedWithCode(2),
                VSN_LINE_START
                "frame    7: stopped by SIGSEGV: data of code not rewritten yet \\(game mode 3, room 10A\\)\n");
}

TEST(CrashGuardDeathTest, TaskDividingByZero) {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "integer division by zero does not trap on this processor";
#endif
    EXPECT_EXIT(RunGuarded(kDividesByZero, -1), testing::ExitedWithCode(2),
                VSN_LINE_START
                "frame   12: stopped by SIGFPE: data of code not rewritten yet \\(game mode 3, room 10A\\)\n");
}

TEST(CrashGuardDeathTest, TaskOverflowingItsStack) {
    EXPECT_EXIT(RunGuarded(kOverflows, -1), testing::ExitedWithCode(2),
                VSN_LINE_START
                "frame    1: stopped by SIGSEGV: data of code not rewritten yet \\(game mode 3, room 10A\\)\n");
}

// After a task's fault the guard's caller is on the main fiber with no task
// running: the tasks end, and a task started then runs at the next schedule
// (a harness that plays on after a fault, as the fuzz targets do, relies on
// it). The child exits with 3 when the new task runs, 4 when it does not.
TEST(CrashGuardDeathTest, TasksEndAndRunAgainAfterATasksFault) {
    EXPECT_EXIT(
        {
            if (GuardedRun(kReadsNull, -1) != 2) std::_Exit(5);
            Task_EndAll();
            Task_Start(0, kExitsWith3);
            Task_Schedule();
            std::_Exit(4);
        },
        testing::ExitedWithCode(3), "stopped by SIGSEGV");
}

TEST(CrashGuardDeathTest, FaultOnTheMainFiber) {
    EXPECT_EXIT(RunGuarded(0, 42), testing::ExitedWithCode(2),
                VSN_LINE_START
                "frame   42: stopped by SIGSEGV: data of code not rewritten yet \\(game mode 3, room 10A\\)\n");
}

// A fault on another thread is not the guard's: the process dies of it (or,
// under AddressSanitizer, the sanitizer reports it) and never exits with 2.
bool DiedOfTheFault(int status) {
#ifdef _WIN32
    // Windows ends the process with the exception's code as its exit code.
    return static_cast<DWORD>(status) == EXCEPTION_ACCESS_VIOLATION;
#else
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGSEGV;
#ifdef VSN_SANITIZE
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2;
#else
    return false;
#endif
#endif
}

TEST(CrashGuardDeathTest, FaultOnAnotherThreadIsHandedOn) {
    EXPECT_EXIT(
        {
            FreshGuest();
            std::exit(CrashGuard_Run(
                [](void*) {
                    std::thread t([] { g_sink = g_u32(0); });
                    t.join();
                    return 0;
                },
                nullptr));
        },
        DiedOfTheFault, "");
}

#ifdef _WIN32
// The guard is a vectored exception handler there: once the loop has ended,
// a fault on the same thread is no longer caught and ends the process.
TEST(CrashGuardDeathTest, NormalEndReturnsTheLoopsResultAndRemovesTheGuard) {
    FreshGuest();
    EXPECT_EQ(CrashGuard_Run([](void*) { return 5; }, nullptr), 5);
    EXPECT_EXIT({ std::exit(CrashGuard_Run([](void*) { return 5; }, nullptr) == 5 ? static_cast<int>(g_u32(0)) : 3); },
                DiedOfTheFault, "");
}
#else
TEST(CrashGuard, NormalEndReturnsTheLoopsResultAndRemovesTheGuard) {
    struct sigaction before_segv {
    }, before_fpe{}, after_segv{}, after_fpe{};
    sigaction(SIGSEGV, nullptr, &before_segv);
    sigaction(SIGFPE, nullptr, &before_fpe);
    stack_t alt_before{}, alt_after{};
    sigaltstack(nullptr, &alt_before);
    EXPECT_EQ(CrashGuard_Run([](void*) { return 5; }, nullptr), 5);
    sigaction(SIGSEGV, nullptr, &after_segv);
    sigaction(SIGFPE, nullptr, &after_fpe);
    sigaltstack(nullptr, &alt_after);
    EXPECT_EQ(after_segv.sa_handler, before_segv.sa_handler);
    EXPECT_EQ(after_fpe.sa_handler, before_fpe.sa_handler);
    EXPECT_EQ(alt_after.ss_sp, alt_before.ss_sp);
    EXPECT_EQ(alt_after.ss_flags, alt_before.ss_flags);
}
#endif

}  // namespace
