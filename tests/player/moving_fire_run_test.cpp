// Walking and firing weapon 10, then its jump, through the real frame loop:
// the pads come from the loop's poll through the input layer's words, and a
// test task runs the player's frame once a pass, as the game task does.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "player/player.h"
#include "player/weapon_moving.h"
#include "player/weapon_states.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/pad_frame_loop.h"
#include "support/player_room.h"
#include "world/animation.h"

namespace {

using namespace player_test;

constexpr u32 kRunTaskId = 0x4DD918;
constexpr u16 kAim = 0x08, kFire = 0x20, kCancel = 0x40, kUp = 0x1000;
constexpr u32 kWalkAnims[] = {37, 37 + 31};  // the walk in both animation sets

GuestAddr g_player = 0;

u32 RunTask(u32) {
    for (;;) {
        Player_Handler(g_player);
        Task_Sleep(1);
    }
}
VSN_ROUTINE_TABLE(zz_moving_fire_run_test, RoutineEntry{kRunTaskId, RunTask, "Test_MovingFireTask"});

// Part 0 of every key of an animation turned a quarter about x: the body,
// and the gun part's axis with it, lie along the facing.
void LayBodyForward(u32 n) {
    const GuestAddr a = g_u32(kAnimSetWeapon + 4 * n);
    const u32 key = (6 * kBodyParts + 19) & ~3u;
    for (u32 k = 0; k < g_ref<AnimRecord>(a).key_count; ++k) g_set_i16(a + sizeof(AnimRecord) + k * key + 4 + 12, 1024);
}

class MovingFireRun : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCollisionGroups(OpenRoomGroups());
        for (u32 n : kWalkAnims) {
            SetAnimLength(n, 40);
            LayBodyForward(n);
        }
        SetCharacter(0, 10);
        EnterPlayer(0, 0, -8000, 0);
        Run(1);
        Gs().progress.weapons[0] = InventorySlot{1, 10, 0, 0, 1, 99};
        g_player = player();
    }
    void TearDown() override {
        pad_loop::Stop();
        PlayerRoomTest::TearDown();
    }
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
};

TEST_F(MovingFireRun, WeaponTenWalksFiresAtTheGateAndJumpsOnCancel) {
    const GuestAddr t = MakeTarget(2, 0, 0, -4000);
    constexpr u32 kCancelAt = 60;
    // Aim alone, then up and fire with it, one press of cancel, then nothing.
    pad_loop::Start([](u32 pass) -> u16 {
        if (pass < 3) return kAim;
        if (pass < kCancelAt) return kAim | kUp | kFire;
        return pass == kCancelAt ? u16{kAim | kUp | kFire | kCancel} : u16{0};
    });
    Task_Start(0, kRunTaskId);

    // Up to the walk: the pass that chose it left the hold counter's start.
    u32 pass = 0;
    for (; pass < 10 && P().state_word != kWsWalk; ++pass) ASSERT_TRUE(Frame_Pass());
    ASSERT_EQ(P().state_word, kWsWalk);
    const i32 h0 = W().hold_counter;
    const u32 walk = pass;  // the walk's first pass
    // The gate opens on the walk pass whose old count passes 9; the shot
    // restarts the count at 0, so every 11th pass after.
    std::vector<u32> want;
    for (u32 p = walk + static_cast<u32>(10 - h0); p < kCancelAt; p += 11) want.push_back(p);
    std::vector<u32> hits;
    for (; pass < kCancelAt; ++pass) {
        ObjAt(t).hit_kind = 0;
        ASSERT_TRUE(Frame_Pass());
        if (ObjAt(t).hit_kind == 10) hits.push_back(pass);
        ASSERT_EQ(P().state_word, kWsWalk | 0x01000000u) << pass;
        // The entry pass writes no speed; 53 from the next.
        ASSERT_EQ(P().z, -8000 + 53 * static_cast<i32>(pass - walk)) << pass;
    }
    EXPECT_EQ(hits, want);
    EXPECT_GE(hits.size(), 4u);
    EXPECT_EQ(Gs().progress.weapons[0].count, 1) << "weapon 10 spends nothing";

    // The cancel press jumps; the start pass does not move, then the rise at
    // -320 and 15 a frame less, the fall from 0 by 2 a frame more, the landing.
    ASSERT_TRUE(Frame_Pass());
    EXPECT_EQ(P().state_word, kWsJump);
    ASSERT_TRUE(Frame_Pass());
    EXPECT_EQ(P().y, 0);
    i32 y = 0, vy = -320;
    bool rising = true;
    for (u32 k = 0; k < 200 && P().step != 3; ++k) {
        ASSERT_TRUE(Frame_Pass());
        if (P().step == 3) break;
        y += vy;
        if (rising) {
            vy += 15;
            if (vy >= 0) rising = false, vy = 0;
        } else {
            vy += 2;
        }
        ASSERT_EQ(P().y, y) << "airborne pass " << k;
    }
    ASSERT_EQ(P().step, 3);
    EXPECT_EQ(P().y, 0);
    for (u32 k = 0; k < 30 && P().state_word != 0x00000001u; ++k) ASSERT_TRUE(Frame_Pass());
    EXPECT_EQ(P().state_word, 0x00000001u);
    EXPECT_FALSE(Flag_Check(kFlagAirborne));
    ASSERT_TRUE(Frame_Pass());
    EXPECT_EQ(P().state_word, 0x00010001u) << "standing";
    EXPECT_EQ(Gs().progress.weapons[0].count, 1);
}

}  // namespace
