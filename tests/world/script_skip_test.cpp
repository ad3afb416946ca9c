// The cut-scene skip: the menu button, the skip routine's order of work, the
// fade it waits for, and the skip subroutine it starts.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>

#include "guest/flags.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "support/script_machine.h"
#include "world/input_frame.h"
#include "world/script.h"
#include "world/screen_effects.h"
#include "guest/loader.h"

namespace {

constexpr u16 kMenuButton = 0x100;

class ScriptSkip : public ScriptTest {
   protected:
    i32 G(u32 n) const { return g_i32(a.GlobalsAddr() + 4 * n); }
    ScriptControl& Ctl() const { return g_ref<ScriptControl>(kScriptControl); }

    // Thread 0 declares skip subroutine 3 (unless `declare` is false), switches
    // input off like a cut-scene does, starts a helper thread and counts frames
    // in global 0; subroutine 3 marks global 3.
    void Scene(bool declare = true) {
        a.Globals(4);
        a.Sub(0);
        if (declare) a.SetSkip(3);
        a.FlagSet(1, 0, 1).ThreadStart(4, 1);
        ScriptAsm::Label top = a.Here();
        a.Load(0, Global(0)).Arith(kOpAdd, 0, Imm(1)).Store(0, Global(0));
        a.Wait(1).Branch(kCondAlways, top);
        a.Sub(1).Wait(1000);
        a.Sub(3).Load(0, Imm(1)).Store(0, Global(3)).Wait(1000);
        Start();
    }
    void Press(bool down) { g_set_u16(kPad1Pressed, down ? kMenuButton : 0); }
    // The stage effect record n of the pool.
    GuestAddr StageEff(u32 n) const { return pools.stage_effects + 52 * n; }
};

// Pressed while input is off (the gated pressed word stays 0), the skip kills
// the threads at once; after its fade, thread 0 alone runs the skip subroutine.
TEST_F(ScriptSkip, PressedWithInputOffSkips) {
    Scene();
    ASSERT_EQ(Flag_Check(1, 0), 1u);
    ASSERT_EQ(T(4).state, kThreadWaiting);
    Flag_Set(2, 12, 1);
    Flag_Set(2, 31, 1);
    Press(true);
    EXPECT_EQ(g_u16(kPad1PressedOn), 0);
    Script_Tick();
    Press(false);
    EXPECT_EQ(Ctl().request, 2);
    EXPECT_EQ(T(0).state, kThreadEnded);
    EXPECT_EQ(T(4).state, kThreadEnded);
    EXPECT_EQ(G(0), 1);  // the counting thread did not run in the skipped frame
    EXPECT_EQ(Flag_Check(2, 12), 0u);
    EXPECT_EQ(Flag_Check(2, 31), 0u);
    EXPECT_EQ(Ctl().skip_sub, 3);

    // The skip's five-frame cover runs; the skip subroutine waits for it.
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(Flag_Check(2, 6), 1u) << frame;
        Script_Tick();
        EXPECT_EQ(Ctl().request, 2) << frame;
        Fade_Tick();
    }
    EXPECT_EQ(Flag_Check(2, 6), 0u);
    EXPECT_EQ(Gs().fade_level >> 16, 255) << "covered";
    Script_Tick();  // request 2 with the fade over: the skip subroutine starts
    EXPECT_EQ(Ctl().request, 0);
    EXPECT_EQ(Ctl().skip_sub, 0xFF);
    EXPECT_EQ(Gs().letterbox_state, 2);
    EXPECT_EQ(Gs().letterbox, 255);
    EXPECT_EQ(T(0).state, kThreadRunning);
    EXPECT_EQ(G(3), 0);
    Script_Tick();
    EXPECT_EQ(G(3), 1);
    EXPECT_EQ(G(0), 1);
    for (u32 i = 1; i < 10; ++i) EXPECT_EQ(T(i).state, kThreadEnded) << i;
}

TEST_F(ScriptSkip, NothingWithoutASkipSubroutine) {
    Scene(false);
    Press(true);
    Script_Tick();
    EXPECT_EQ(Ctl().request, 0);
    EXPECT_EQ(G(0), 2);
    EXPECT_EQ(T(4).state, kThreadWaiting);
}

TEST_F(ScriptSkip, NothingWhileAFadeRuns) {
    Scene();
    Flag_Set(2, 6, 1);
    Press(true);
    Script_Tick();
    EXPECT_EQ(Ctl().request, 0);
    EXPECT_EQ(G(0), 2);
}

// A second press during the skip's own fade is ignored, and the skip
// subroutine waits for the fade to end.
TEST_F(ScriptSkip, SecondPressDuringTheFadeIsIgnored) {
    Scene();
    Press(true);
    Script_Tick();
    Flag_Set(2, 6, 1);  // the skip's fade runs
    Script_Tick();      // pressed again
    EXPECT_EQ(Ctl().request, 2);
    EXPECT_EQ(Ctl().skip_sub, 3);
    EXPECT_EQ(T(0).state, kThreadEnded);
    Press(false);
    Script_Tick();
    EXPECT_EQ(Ctl().request, 2);
    Flag_Set(2, 6, 0);
    Script_Tick();
    EXPECT_EQ(Ctl().request, 0);
    EXPECT_EQ(T(0).state, kThreadRunning);
}

// Every stage effect of kind 1 in use is switched off; nothing else is.
TEST_F(ScriptSkip, SwitchesOffStageEffectsOfKindOne) {
    a.pools.stage_effects = 5;
    Scene();
    struct Rec {
        u8 flags, kind, want;
    };
    const Rec recs[] = {{0x01, 1, 0x00}, {0x03, 1, 0x00}, {0x01, 2, 0x01}, {0x02, 1, 0x02}, {0x00, 1, 0x00}};
    for (u32 i = 0; i < 5; ++i) {
        g_set_u8(StageEff(i), recs[i].flags);
        g_set_u8(StageEff(i) + 1, recs[i].kind);
        g_set_u8(StageEff(i) + 2, 0x99);
    }
    Press(true);
    Script_Tick();
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(g_u8(StageEff(i)), recs[i].want) << i;
        EXPECT_EQ(g_u8(StageEff(i) + 1), recs[i].kind) << i;
        EXPECT_EQ(g_u8(StageEff(i) + 2), 0x99) << i;
    }
}

// The skip ends the cut-scene's loading wait, stops the shake, releases the
// light slots and starts a five-frame cover.
TEST_F(ScriptSkip, EndsTheCutsceneStopsTheShakeAndCovers) {
    Scene();
    Shake_Set(6, 0, 0);
    File_Request().busy = 1;
    for (LightSlot& l : Gs().lights) l.flags = kLightInUse | 0x40;
    Press(true);
    Script_Tick();
    EXPECT_EQ(File_Request().busy, 0u);
    EXPECT_EQ(Flag_Check(2, 12), 0u);
    EXPECT_EQ(Gs().shake_ended, 1u);
    EXPECT_EQ(Gs().mask_shift, 0u);
    for (const LightSlot& l : Gs().lights) EXPECT_EQ(l.flags, 0x40);
    EXPECT_EQ(Gs().fade_kind, 1u);
    EXPECT_EQ(Gs().fade_frames, 4u);
    EXPECT_EQ(Gs().fade_draw, 1u);
    EXPECT_EQ(Gs().fade_step, 0x1000000 / 5);
}

}  // namespace
