// Script threads: waits, starts, kills, pauses, goto, calls and returns, the
// flag ops, the frame wait, the random number, and the start and frame routines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "support/script_machine.h"
#include "world/input_frame.h"
#include "world/script.h"

namespace {

class ScriptThreads : public ScriptTest {
   protected:
    i32 G(u32 n) const { return g_i32(a.GlobalsAddr() + 4 * n); }
    // Emits global n += 1.
    void Count(u32 n) { a.Load(0, Global(n)).Arith(kOpAdd, 0, Imm(1)).Store(0, Global(n)); }
    // Emits global n = v.
    void Mark(u32 n, i32 v) { a.Load(0, Imm(v)).Store(0, Global(n)); }
    // Emits a loop that counts global n once a frame.
    void CountFrames(u32 n) {
        ScriptAsm::Label top = a.Here();
        Count(n);
        a.Wait(1).Branch(kCondAlways, top);
    }
    ScriptControl& Ctl() const { return g_ref<ScriptControl>(kScriptControl); }
};

// A wait of n resumes in the n-th following frame; 0 waits 65,536 frames.
TEST_F(ScriptThreads, WaitsOfOneThreeAndZero) {
    for (i32 n : {1, 3, 0}) {
        FreshGuest();
        a = ScriptAsm{};
        a.Globals(1);
        a.Sub(0).Wait(n);
        Mark(0, 1);
        a.Return();
        Start();
        EXPECT_EQ(T(0).state, kThreadWaiting);
        const int frames = n == 0 ? 2 : n;
        for (int f = 1; f <= frames; ++f) {
            Script_Tick();
            const bool resumed = n != 0 && f == n;
            EXPECT_EQ(G(0), resumed ? 1 : 0) << "wait " << n << ", frame " << f;
            if (n == 0 && f == 1) {
                EXPECT_EQ(T(0).wait, 0xFFFF);
            }
        }
    }
}

// A thread started by a lower-numbered thread runs in the same pass; one
// started by a higher-numbered thread from the next frame.
TEST_F(ScriptThreads, SameAndNextFrameStarts) {
    a.Globals(3);
    a.Sub(0).ThreadStart(5, 1).Return();
    a.Sub(1);
    Mark(1, 1);
    a.ThreadStart(2, 2).Return();
    a.Sub(2);
    Mark(2, 1);
    a.Return();
    Start();
    EXPECT_EQ(G(1), 1);
    EXPECT_EQ(G(2), 0);
    EXPECT_EQ(T(2).state, kThreadRunning);
    EXPECT_EQ(T(2).sp, ThreadAddr(2) + 0x80);
    EXPECT_EQ(T(2).last_camera, 0xFF);
    Script_Tick();
    EXPECT_EQ(G(2), 1);
}

TEST_F(ScriptThreads, FlagZeroNineStopsThreadStarts) {
    a.Globals(1);
    a.Sub(0).ThreadStart(3, 1);
    Mark(0, 1);
    a.Return();
    a.Sub(1).Return();
    Install();
    Flag_Set(0, 9, 1);
    Script_Init();
    EXPECT_EQ(G(0), 1);  // the thread went on
    EXPECT_EQ(T(3).state, kThreadEnded);
}

// A thread killing itself stops at once, record cleared.
TEST_F(ScriptThreads, KillOfItself) {
    a.Globals(1);
    a.Sub(0);
    Mark(0, 1);
    a.ThreadKill(0);
    Mark(0, 2);
    a.Return();
    Start();
    EXPECT_EQ(G(0), 1);
    const std::vector<u8> zero(kScriptThreadSize, 0);
    EXPECT_EQ(std::memcmp(g_ptr(ThreadAddr(0)), zero.data(), zero.size()), 0);
}

TEST_F(ScriptThreads, KillOfAnother) {
    a.Globals(2);
    a.Sub(0).ThreadStart(1, 1).Wait(2).ThreadKill(1);
    Mark(0, 1);
    a.Return();
    a.Sub(1);
    CountFrames(1);
    Start();
    EXPECT_EQ(G(1), 1);
    Script_Tick();
    EXPECT_EQ(G(1), 2);
    Script_Tick();  // thread 0 kills thread 1 before it runs in this pass
    EXPECT_EQ(G(0), 1);
    EXPECT_EQ(T(1).state, kThreadEnded);
    Script_Tick();
    EXPECT_EQ(G(1), 2);
}

// A thread pausing itself finishes this frame's run, then holds until resumed.
TEST_F(ScriptThreads, PauseOfItself) {
    a.Globals(1);
    a.Sub(0).ThreadStart(1, 1).ThreadPause(0);
    Mark(0, 1);
    a.WaitFlag(2, 40, 1);
    Mark(0, 2);
    a.Return();
    a.Sub(1).WaitFlag(2, 41, 1).ThreadResume(0).Return();
    Start();
    EXPECT_EQ(G(0), 1);
    EXPECT_EQ(T(0).state, kThreadRunning | kThreadPaused);
    Flag_Set(2, 40, 1);
    const GuestAddr held_pc = T(0).pc;
    Script_Tick();
    EXPECT_EQ(G(0), 1);
    EXPECT_EQ(T(0).pc, held_pc);
    Flag_Set(2, 41, 1);
    Script_Tick();  // thread 1 resumes thread 0 after thread 0's turn
    EXPECT_EQ(T(0).state, kThreadRunning);
    EXPECT_EQ(G(0), 1);
    Script_Tick();
    EXPECT_EQ(G(0), 2);
}

// A paused waiting thread does not count down.
TEST_F(ScriptThreads, PausedWaitingThreadDoesNotCount) {
    a.Globals(2);
    a.Sub(0).ThreadStart(1, 1).Wait(1).ThreadPause(1).WaitFlag(2, 40, 1).ThreadResume(1).Return();
    a.Sub(1).Wait(3);
    Mark(1, 1);
    a.Return();
    Start();
    EXPECT_EQ(T(1).wait, 3);
    for (int f = 0; f < 4; ++f) Script_Tick();
    EXPECT_EQ(T(1).state, kThreadWaiting | kThreadPaused);
    EXPECT_EQ(T(1).wait, 3);
    Flag_Set(2, 40, 1);
    Script_Tick();  // resumed, then counted in the same pass: 2 left
    EXPECT_EQ(T(1).state, kThreadWaiting);
    EXPECT_EQ(T(1).wait, 2);
    Script_Tick();
    EXPECT_EQ(G(1), 0);
    Script_Tick();
    EXPECT_EQ(G(1), 1);
}

// Goto clears the thread and goes on at once at the subroutine, from inside a call.
TEST_F(ScriptThreads, GotoRestartsTheThread) {
    a.Globals(3);
    a.Sub(0).Push(Imm(9)).Push(Imm(8)).Call(2);
    Mark(0, 99);
    a.Return();
    a.Sub(1);
    a.Load(1, Reg(1)).Store(1, Global(1));  // r1 was cleared
    a.Push(Slot(0)).Pop(Global(2));         // the fresh top value is 0
    Mark(0, 7);
    a.Wait(100);
    a.Sub(2).Load(1, Imm(5)).ThreadGoto(1);
    Start();
    EXPECT_EQ(G(0), 7);
    EXPECT_EQ(G(1), 0);
    EXPECT_EQ(G(2), 0);
    const ScriptThread& t = T(0);
    EXPECT_EQ(t.state, kThreadWaiting);
    EXPECT_EQ(t.depth, 0);
    EXPECT_EQ(t.last_camera, 0);                // as the clearing leaves it
    EXPECT_EQ(t.sp, ThreadAddr(0) + 0x80 - 4);  // only the wait's argument
}

// Return at depth 0 ends the thread; from a call it goes back after the call.
TEST_F(ScriptThreads, ReturnFromACallAndAtDepthZero) {
    a.Globals(3);
    a.Sub(0).Call(1);
    Mark(0, 2);
    a.Return();
    a.Sub(1).Call(2);
    Mark(1, 1);
    a.Return();
    a.Sub(2);
    a.Return();
    Start();
    EXPECT_EQ(G(1), 1);
    EXPECT_EQ(G(0), 2);
    const ScriptThread& t = T(0);
    EXPECT_EQ(t.state, kThreadEnded);
    EXPECT_EQ(t.depth, 0);
    EXPECT_EQ(t.sp, ThreadAddr(0) + 0x80);
    // The return addresses went through the stack: the slots below the top hold them.
    EXPECT_NE(g_u32(ThreadAddr(0) + 0x7C), 0u);
}

TEST_F(ScriptThreads, FlagSetAndClear) {
    a.Sub(0).FlagSet(3, 5, 1).FlagSet(8, 40, 7).FlagSet(8, 41, 1).FlagSet(8, 41, 0).Wait(100);
    Start();
    EXPECT_EQ(Flag_Check(3, 5), 1u);
    EXPECT_EQ(Flag_Check(8, 40), 1u);
    EXPECT_EQ(Flag_Check(8, 41), 0u);
}

// Flag (1, 255) stores the whole word of group 1, without Flag_Set's input-off
// side effect on the pad words; any value other than 1 stores 0.
TEST_F(ScriptThreads, FlagOneTwoFiftyFiveStoresTheWord) {
    a.Sub(0).FlagSet(1, 255, 1).WaitFlag(2, 40, 1).FlagSet(1, 255, 2).Wait(100);
    Install();
    Gs().flags1[0] = 0x00000010;
    g_set_u16(kPad1Pressed, 0x20);
    g_set_u16(kPad1HeldOn, 0x40);
    g_set_u16(kPad1PressedOn, 0x60);
    Script_Init();
    EXPECT_EQ(Gs().flags1[0], 0xFFFFFFBFu);
    EXPECT_EQ(g_u16(kPad1Pressed), 0x20);
    EXPECT_EQ(g_u16(kPad1HeldOn), 0x40);
    EXPECT_EQ(g_u16(kPad1PressedOn), 0x60);
    Flag_Set(2, 40, 1);
    Script_Tick();
    EXPECT_EQ(Gs().flags1[0], 0u);
}

// WaitFlag compares the flag's 1 or 0 with the whole 32-bit wanted value.
TEST_F(ScriptThreads, WaitFlagWantedZeroOneTwo) {
    struct Case {
        u32 flag;
        i32 want;
        bool passes;
    };
    const Case cases[] = {{0, 0, true},  {1, 0, false}, {1, 1, true},     {0, 1, false},
                          {1, 2, false}, {0, 2, false}, {1, 0x101, false}};
    for (const Case& c : cases) {
        FreshGuest();
        a = ScriptAsm{};
        a.Globals(1);
        a.Sub(0).WaitFlag(6, 200, c.want);
        Mark(0, 1);
        a.Wait(100);
        Install();
        Flag_Set(6, 200, c.flag);
        Script_Init();
        Script_Tick();
        EXPECT_EQ(G(0), c.passes ? 1 : 0) << "flag " << c.flag << " wanted " << c.want;
        if (!c.passes) {
            EXPECT_EQ(T(0).state, kThreadRunning);
        }
    }
}

// The frame wait compares the i16 counter with s0, signed.
TEST_F(ScriptThreads, WaitFrame) {
    a.Globals(1);
    a.Sub(0).WaitFrame(4);
    Mark(0, 1);
    a.Return();
    Start();  // the thread saw frame 0; the counter is 1 now
    EXPECT_EQ(Ctl().frame, 1);
    for (int f = 1; f <= 3; ++f) {
        Script_Tick();
        EXPECT_EQ(G(0), 0) << f;
    }
    Script_Tick();  // sees 4
    EXPECT_EQ(G(0), 1);

    FreshGuest();
    a = ScriptAsm{};
    a.Globals(1);
    a.Sub(0).WaitFlag(2, 40, 1).WaitFrame(0);
    Mark(0, 1);
    a.Return();
    Start();
    Ctl().frame = static_cast<i16>(0x8000);  // -32768: below 0, though 32768 unsigned
    Flag_Set(2, 40, 1);
    Script_Tick();
    EXPECT_EQ(G(0), 0);
    Ctl().frame = 0;
    Script_Tick();
    EXPECT_EQ(G(0), 1);
}

TEST_F(ScriptThreads, RandomFollowsHostRand) {
    a.Globals(2);
    a.Sub(0).Random().Store(0, Global(0)).Random().Store(0, Global(1)).Random().Wait(100);
    Install();
    Host_SRand(1234);
    Script_Init();
    Host_SRand(1234);
    const i32 r0 = static_cast<i32>(Host_Rand()), r1 = static_cast<i32>(Host_Rand());
    const i32 r2 = static_cast<i32>(Host_Rand());
    EXPECT_EQ(G(0), r0);
    EXPECT_EQ(G(1), r1);
    EXPECT_EQ(T(0).reg[0], r2);
}

TEST_F(ScriptThreads, SkipSubroutineByte) {
    a.Sub(0).SetSkip(0x1234).Wait(100);  // the low byte
    Start();
    EXPECT_EQ(Ctl().skip_sub, 0x34);
}

// Script_Init: the words it writes, the trigger areas, the threads, thread 0's
// first instructions run during the start, and the counter at 1.
TEST_F(ScriptThreads, InitWritesItsWords) {
    a.Globals(2);
    a.Sub(0);
    Mark(0, 5);
    a.Wait(1);
    Mark(1, 6);
    a.Return();
    Install();
    ScriptControl& c = Ctl();
    const GuestAddr threads = c.threads;
    g_fill(kScriptControl + 4, 0x5A, sizeof(ScriptControl) - 4);  // everything after the thread pointer
    g_fill(threads, 0x77, 10 * kScriptThreadSize);
    for (u32 i = 0; i < 32; ++i) g_fill(0x7593B8 + 40 * i, 0xEE, 40);
    Gs().item_used = 3;
    Gs().aot_table = 0;
    Script_Init();
    EXPECT_EQ(g_u32(kScriptBlockWord), kTestScriptBlock);
    EXPECT_EQ(Gs().script_block, kTestScriptBlock + 28);
    EXPECT_EQ(c.threads, threads);
    EXPECT_EQ(c.globals, a.GlobalsAddr());
    EXPECT_EQ(c.request, 0);
    EXPECT_EQ(c.answer, 0xFF);
    EXPECT_EQ(c.skip_sub, 0xFF);
    EXPECT_EQ(c.thread_count, 0);
    EXPECT_EQ(c.frame, 1);
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(c.save[i], 0u);
    for (u32 i = 0; i < sizeof c.unused24; ++i) EXPECT_EQ(c.unused24[i], 0x5A);  // not its block
    EXPECT_EQ(Gs().item_used, 0xFF);
    EXPECT_EQ(Gs().aot_table, 0x7593B8u);
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(g_u8(0x7593B8 + 40 * i), 0) << i;
        EXPECT_EQ(g_u8(0x7593B8 + 40 * i + 1), 0xEE) << i;  // only the flags byte
    }
    EXPECT_EQ(G(0), 5);
    EXPECT_EQ(G(1), 0);
    EXPECT_EQ(T(0).state, kThreadWaiting);
    EXPECT_EQ(T(0).last_camera, 0xFF);
    const std::vector<u8> zero(kScriptThreadSize, 0);
    for (u32 i = 1; i < 10; ++i) EXPECT_EQ(std::memcmp(g_ptr(ThreadAddr(i)), zero.data(), zero.size()), 0) << i;
    Script_Tick();
    EXPECT_EQ(G(1), 6);
    EXPECT_EQ(c.frame, 2);
}

// The frame routine clears the low half of flag group 7 after the threads ran.
TEST_F(ScriptThreads, TickClearsTheLowHalfOfGroupSeven) {
    a.Globals(1);
    a.Sub(0).WaitFlag(7, 3, 1);
    Mark(0, 1);
    a.Wait(100);
    Start();
    Gs().flags7[0] = 0xABCD0008;  // (7, 3) raised for this frame
    Script_Tick();
    EXPECT_EQ(G(0), 1);  // seen by the thread
    EXPECT_EQ(Gs().flags7[0], 0xABCD0000u);
}

// Request 3 (from a trigger area) runs no thread; the counter still moves.
TEST_F(ScriptThreads, RequestThreeRunsNothing) {
    a.Globals(1);
    a.Sub(0);
    CountFrames(0);
    Start();
    EXPECT_EQ(G(0), 1);
    Ctl().request = 3;
    Script_Tick();
    Script_Tick();
    EXPECT_EQ(G(0), 1);
    EXPECT_EQ(Ctl().frame, 3);
    EXPECT_EQ(Ctl().request, 3);
    Ctl().request = 0;
    Script_Tick();
    EXPECT_EQ(G(0), 2);
}

// The request table of the data image holds the three request routines.
TEST(ScriptRequestTable, HoldsTheRequestRoutines) {
    FreshGuest();
    EXPECT_EQ(g_u32(kScriptRequestTable), rid::Script_Run);
    EXPECT_EQ(g_u32(kScriptRequestTable + 4), rid::Script_Skip);
    EXPECT_EQ(g_u32(kScriptRequestTable + 8), rid::Script_Event);
}

// The routine a trigger area calls: nothing starts for a bad thread or
// subroutine, and no thread is stopped.
TEST_F(ScriptThreads, StartThreadFromOutside) {
    a.Globals(1);
    a.Sub(0).Wait(100);
    a.Sub(1);
    Mark(0, 4);
    a.Return();
    Start();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Script_StartThread(10, 1), 0u);
    EXPECT_EQ(Script_StartThread(-1, 1), 0u);
    EXPECT_EQ(Script_StartThread(2, -1), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(T(0).state, kThreadWaiting);
    EXPECT_EQ(Script_StartThread(2, 1), 1u);
    Script_Tick();
    EXPECT_EQ(G(0), 4);
    EXPECT_EQ(Script_KillThread(10), 0u);
    EXPECT_EQ(Script_KillThread(0), 1u);
    EXPECT_EQ(T(0).state, kThreadEnded);
}

}  // namespace
