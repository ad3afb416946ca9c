// A knock-down through the real frame loop: the pads come from the loop's
// poll through the input layer's words, and a test task runs the player's
// frame once a pass, as the game task does.
#include <gtest/gtest.h>

#include <cstddef>

#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "player/player.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/frame_fixture.h"
#include "support/player_room.h"
#include "world/input_frame.h"

namespace {

using namespace player_test;

constexpr u32 kKnockTaskId = 0x4DD914;
constexpr u16 kTwoButtons = 0x0003;  // bits no check of the hit state reads

GuestAddr g_player = 0;
bool g_press = false;
u32 g_polls = 0;

// Pass n presses two buttons on every odd pass when the test asks for it.
FramePads PressingPoll(bool& quit) noexcept {
    quit = false;
    const bool press = g_press && (g_polls & 1);
    ++g_polls;
    return {static_cast<u16>(press ? kTwoButtons : 0), 0};
}
void RealHostPads(FramePads p) noexcept { Pad_SetHostWords(p.pad1, p.pad2); }
void RealInputFrame() noexcept { Input_Frame(0); }
void RealSchedule() noexcept { Task_Schedule(); }

// The attacker's blow, then the player's frame once a pass.
u32 KnockTask(u32) {
    ObjectRecord& o = ObjAt(g_player);
    o.hit_direction = 0;
    o.hit_damage = 10;
    o.state_word = 0x00000202;
    for (;;) {
        Player_Handler(g_player);
        Task_Sleep(1);
    }
}
VSN_ROUTINE_TABLE(zz_knock_down_run_test, RoutineEntry{kKnockTaskId, KnockTask, "Test_KnockTask"});

class KnockDownRun : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        Gs().progress.difficulty = 1;
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        g_player = player();
        g_polls = 0;
        Task_EndAll();
        g_set_u32(kFrameDividerWord, 2);
        g_rec = FrameRecord{};
        calls_ = kRecordingCalls;
        calls_.poll = PressingPoll;
        calls_.set_host_pads = RealHostPads;
        calls_.input_frame = RealInputFrame;
        calls_.schedule = RealSchedule;
        Frame_SetCalls(&calls_);
        Frame_LoopRestart();
    }
    void TearDown() override {
        Task_EndAll();
        Frame_SetCalls(nullptr);
        Frame_LoopRestart();
        PlayerRoomTest::TearDown();
    }
    ObjectRecord& P() { return ObjAt(player()); }

    void Struggle(bool press, u32& lying) {
        g_press = press;
        Task_Start(0, kKnockTaskId);

        // Through the fall.
        u32 pass = 0;
        while (P().step != 2 && pass < 100) {
            ASSERT_TRUE(Frame_Pass());
            ++pass;
        }
        ASSERT_EQ(P().step, 2);
        const u32 lying_from = pass;

        // The test's own count: 50, less 2 a pass and 10 for each of the two
        // buttons on a pass that newly presses them (the odd passes).
        i32 counter = 50;
        u32 expected = pass;
        for (;;) {
            counter -= 2 + ((press && (expected & 1)) ? 20 : 0);
            ++expected;
            if (counter <= 0) break;
        }
        while (P().step == 2 && pass < 200) {
            ASSERT_TRUE(Frame_Pass());
            ++pass;
        }
        EXPECT_EQ(P().step, 3);
        EXPECT_EQ(pass, expected) << "the pass that got up";
        lying = pass - lying_from;

        while (P().state == 2 && pass < 300) {
            ASSERT_TRUE(Frame_Pass());
            ++pass;
        }
        EXPECT_EQ(P().state_word, 0x00000001u);
        EXPECT_EQ(g_u32(player() + kPlayerWorkOffset + offsetof(PlayerWork, blend)), 8u);
        // 10 on getting up, and the same frame's count-down of every object ran.
        EXPECT_EQ(P().hit_cooldown, 9);
    }

    FrameCalls calls_{};
};

TEST_F(KnockDownRun, WithNoPressesTheStruggleLasts25Passes) {
    u32 lying = 0;
    Struggle(false, lying);
    EXPECT_EQ(lying, 25u);
}

TEST_F(KnockDownRun, TwoButtonsEveryOtherPassGetThePlayerUpWhenTheCountSays) {
    u32 lying = 0;
    Struggle(true, lying);
    EXPECT_LT(lying, 25u);
}

}  // namespace
