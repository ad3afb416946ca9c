// Walking and backing off with the weapon raised: the speeds, the shots while
// moving, the stop and release rules, and the order of the cancel and the
// steering, over every weapon's Walk and Back routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "audio/mixer.h"
#include "guest/memory.h"
#include "player/weapon_moving.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/stage_eff_record.h"
#include "support/player_room.h"

namespace {

using namespace player_test;

// Tables of weapons go through one path here: the fixture stands the player up, writes the walk or
// back state word straight into the record, then steps frames with a pad made of held and newly
// pressed buttons. The first stepped frame runs the routine's entry and later frames its running
// step, so a test that checks the running step spends a frame or more first. Results are read from
// the player's record, the player work, the weapon slot and the effect channels. Since every row
// starts from a fresh entry, rows don't depend on the state the previous one ended in.
constexpr u16 kTurnBack = 0x02, kAim = 0x08, kFire = 0x20, kCancel = 0x40;
constexpr u16 kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000;

class WeaponMoving : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetCollisionGroups(OpenRoomGroups());
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}, {1, 1, 2, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(4000, 550.0)});
        // The two effects use different bank entries, and the tests tell them apart by id: 16 is
        // heard with a shot, 17 with the empty click.
        sound_test::SetDescriptor(16, 0, 1, 0);
        sound_test::SetDescriptor(17, 0, 1, 1);
    }
    void TearDown() override {
        Mix_Reset();
        PlayerRoomTest::TearDown();
    }
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    // Standing with the weapon and rounds, then the Walk (back false) or Back slot.
    void Enter(u16 weapon, bool back, i16 rounds = 50) {
        // The standing frame has to run before the setup below, because the slot, the counter and
        // the gate must hold exactly these values when the moving routine starts.
        SetCharacter(0, weapon);
        EnterPlayer(0, 0, -8000, 0);
        Run(1);
        ASSERT_EQ(P().state_word, 0x00010001u);
        // The slot's item is the equipped weapon's own id, so the ammunition lookup finds these
        // rounds; the last two values are the count and the maximum.
        Gs().progress.weapons[0] = InventorySlot{1, static_cast<u8>(weapon), 0, 0, rounds, 99};
        W().hold_counter = 0;
        W().fire_gate = 0;
        // Assigning the whole word also clears its top byte, which becomes 1 once the entry has
        // run, so the next frame is the entry frame.
        P().state_word = back ? kWsBack : kWsWalk;
    }
    static u16 Held(bool back) { return static_cast<u16>(kAim | (back ? kDown : kUp)); }
    // Sorting makes the result independent of which channel took which effect. Zeroing the channel
    // table afterwards means the next call reports only later effects, so a call whose result is
    // dropped serves to discard earlier sounds.
    static std::vector<u32> TakeSounds() {
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        std::sort(ids.begin(), ids.end());
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        return ids;
    }
};

constexpr i16 kNone = 0x7FFF;  // the speed is not written

TEST_F(WeaponMoving, EntryAndRunningSpeedsOfEveryRoutine) {
    struct Case {
        u16 weapon;
        bool back;
        i16 entry, running;
    } cases[] = {
        {0, false, 53, 54},     {1, false, kNone, 115}, {2, false, 115, 115},   {3, false, 53, 54},
        {4, false, kNone, 115}, {5, false, kNone, 53},  {6, false, 115, 115},   {7, false, 53, kNone},
        {8, false, 53, 54},     {9, false, 53, 54},     {10, false, kNone, 53}, {11, false, 53, 54},
        {0, true, -46, kNone},  {1, true, -46, kNone},  {2, true, -46, kNone},  {3, true, -46, kNone},
        {4, true, -46, kNone},  {5, true, kNone, -46},  {6, true, -46, kNone},  {7, true, -46, kNone},
        {10, true, -46, kNone}, {11, true, -46, kNone},
    };
    for (const Case& c : cases) {
        Enter(c.weapon, c.back);
        // A marker that is no speed in the table: if the entry doesn't write the speed, the 7
        // survives. Weapon 1 walking keeps 7 here and gets 115 on the next frame.
        P().move[2] = 7;
        Run(1, Pad{Held(c.back), 0});
        EXPECT_EQ(P().move[2], c.entry == kNone ? 7 : c.entry) << c.weapon << " back " << c.back;
        EXPECT_EQ(W().aim_pitch, 2048);
        // A second marker, so that a speed left over from the entry can't pass for one written by
        // the running step. Weapon 1 backing has -46 after the entry, then keeps this 9.
        P().move[2] = 9;
        Run(1, Pad{Held(c.back), 0});
        EXPECT_EQ(P().move[2], c.running == kNone ? 9 : c.running) << c.weapon << " back " << c.back;
        EXPECT_EQ(P().state_word, (c.back ? kWsBack : kWsWalk) | 0x01000000u) << "still moving";
    }
}

TEST_F(WeaponMoving, FireHeldWhileMovingShootsOnceTheGateOpens) {
    struct Case {
        u16 weapon;
        bool back;
        u32 every;
        bool spends;
    } cases[] = {
        {1, false, 20, true}, {2, false, 14, true},   {4, false, 20, true}, {5, false, 4, true}, {6, false, 3, true},
        {7, false, 3, true},  {10, false, 11, false}, {1, true, 20, true},  {2, true, 14, true}, {10, true, 11, false},
    };
    for (const Case& c : cases) {
        Enter(c.weapon, c.back);
        std::vector<u32> shots;
        for (u32 k = 0; k < 60; ++k) {
            Run(1, Pad{static_cast<u16>(Held(c.back) | kFire), 0});
            // A shot puts the hold counter back to 0, so a zero after the frame marks a shot on
            // frame k.
            if (W().hold_counter == 0 && c.weapon != 0) shots.push_back(k);
            ASSERT_EQ(P().state_word & 0x00FFFFFFu, c.back ? kWsBack : kWsWalk) << c.weapon;
        }
        ASSERT_GE(shots.size(), 2u) << c.weapon;
        // Only the gaps are compared, not the frame of the first shot. The fastest rows fire every
        // 3 frames, about 20 shots in 60 frames, so the 50 rounds can't run out and break the
        // rhythm.
        for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], c.every) << c.weapon;
        EXPECT_EQ(Gs().progress.weapons[0].count, c.spends ? 50 - static_cast<i32>(shots.size()) : 50)
            << c.weapon << " back " << c.back;
    }
}

TEST_F(WeaponMoving, TheShotSoundsAndTheFlameByRow) {
    struct Case {
        u16 weapon;
        bool back;
        std::vector<u32> heard;
        bool flame;
    } cases[] = {
        {1, false, {16}, false},  {5, false, {}, true},    {5, true, {}, true},
        {10, false, {16}, false}, {10, true, {16}, false}, {7, true, {16}, false},
    };
    for (const Case& c : cases) {
        Enter(c.weapon, c.back);
        Run(1, Pad{Held(c.back), 0});
        // Cleared after the entry frame, so a flame found on afterwards was lit by the firing
        // frame.
        g_ref<StageEffRecord>(Gs().stage_effects).flame.on = 0;
        W().fire_gate = 1;
        // It also makes the check for 0 below proof of a shot, since one frame of plain counting
        // would leave the counter near -50.
        W().hold_counter = -50;  // the gate stays as the shot leaves it
        TakeSounds();
        Run(1, Pad{static_cast<u16>(Held(c.back) | kFire), 0});
        EXPECT_EQ(W().hold_counter, 0) << c.weapon;
        EXPECT_EQ(TakeSounds(), c.heard) << c.weapon << " back " << c.back;
        EXPECT_EQ(g_ref<StageEffRecord>(Gs().stage_effects).flame.on, c.flame ? 1 : 0) << c.weapon;
    }
}

TEST_F(WeaponMoving, WithoutAShotRoutineFireLeavesThroughTheFiringAction) {
    for (const auto& [weapon, back] : {std::pair<u16, bool>{3, false}, {11, false}, {3, true}, {11, true}}) {
        Enter(weapon, back);
        Run(1, Pad{Held(back), 0});
        W().fire_gate = 1;
        Run(1, Pad{static_cast<u16>(Held(back) | kFire), 0});
        EXPECT_EQ(P().state_word, kWsFire) << weapon;
        EXPECT_EQ(W().fire_gate, 0);
    }
    // The bare hands and an empty weapon click on a new press and stay.
    for (const auto& [weapon, rounds] : {std::pair<u16, i16>{0, 50}, {1, 0}}) {
        for (bool back : {false, true}) {
            Enter(weapon, back, rounds);
            Run(1, Pad{Held(back), 0});
            // With the gate open, only the missing shot or missing rounds can keep the weapon from
            // firing.
            W().fire_gate = 1;
            TakeSounds();
            Run(1, Pad{static_cast<u16>(Held(back) | kFire), kFire});
            EXPECT_EQ(TakeSounds(), std::vector<u32>{17}) << weapon;
            EXPECT_EQ(P().state_word & 0x00FFFFFFu, back ? kWsBack : kWsWalk);
            Run(1, Pad{static_cast<u16>(Held(back) | kFire), 0});
            EXPECT_TRUE(TakeSounds().empty()) << "held only";
        }
    }
}

TEST_F(WeaponMoving, StoppingRaisesTheWeaponAgainFromTheMovingPose) {
    struct Case {
        u16 weapon;
        bool back;
        i16 speed_after;
    } cases[] = {{3, false, 0}, {11, false, 0}, {10, false, 53}, {1, false, 115}, {7, false, 53}, {1, true, -46}};
    for (const Case& c : cases) {
        Enter(c.weapon, c.back);
        // Two frames are needed because weapons 1 and 10 write their walking speed only in the
        // running step; after one frame there would be no 115 or 53 to carry over.
        Run(2, Pad{Held(c.back), 0});
        Run(1, Pad{kAim, 0});
        EXPECT_EQ(P().state_word, kWsReadyMoving) << c.weapon;
        EXPECT_EQ(P().move[2], c.speed_after) << c.weapon;
    }
}

TEST_F(WeaponMoving, ReleasingAimGoesOnWalkingOrBackingWithoutTheWeapon) {
    struct Case {
        u16 weapon;
        bool back;
        u32 word;
        i16 speed;
    } cases[] = {
        {3, false, kWsPlainWalk, 130}, {0, false, kWsPlainWalk, 130}, {10, false, kWsPlainWalk, 96},
        {1, false, kWsPlainWalk, 130}, {5, false, kWsPlainWalk, 130}, {1, true, kWsPlainBack, -40},
        {10, true, kWsPlainBack, -40},
    };
    for (const Case& c : cases) {
        Enter(c.weapon, c.back);
        Run(3, Pad{Held(c.back), 0});
        // A nonzero value set by hand, so the 0 expected below shows that the exit cleared it.
        P().foot_mode = 17;
        Run(1, Pad{c.back ? kDown : kUp, 0});
        EXPECT_EQ(P().state_word, c.word) << c.weapon;
        EXPECT_EQ(P().move[2], c.speed) << c.weapon;
        EXPECT_EQ(P().foot_mode, 0);
    }
    // The machine gun's back-off hands its frame to the plain back-off's start.
    Enter(5, true);
    // Six frames into a 30-frame animation the frame is still partway through.
    SetAnimLength(36, 30);
    Run(6, Pad{Held(true), 0});
    Run(1, Pad{kDown, 0});
    EXPECT_EQ(P().state_word, kWsPlainBackStart);
    EXPECT_EQ(W().blend, 2);
    // Without this, a start key and a frame that were both 0 would match and prove nothing about
    // the handover.
    EXPECT_NE(P().anim_frame, 0);
    EXPECT_EQ(W().start_key, P().anim_frame) << "the frame of this pass";
}

TEST_F(WeaponMoving, WhichPressOrHoldSwitchesDirection) {
    struct Case {
        u16 weapon;
        bool back;
        bool on_press;  // only a new press switches
    } cases[] = {
        {0, false, false}, {1, false, false},  {2, false, false}, {3, false, false},
        {4, false, false}, {5, false, true},   {6, false, false}, {7, false, true},
        {10, false, true}, {11, false, false}, {0, true, true},   {1, true, true},
        {5, true, true},   {7, true, true},    {10, true, true},  {11, true, true},
    };
    for (const Case& c : cases) {
        const u16 other = c.back ? kUp : kDown;
        const u32 switched = c.back ? kWsWalk : kWsBack;
        Enter(c.weapon, c.back);
        Run(1, Pad{Held(c.back), 0});
        Run(1, Pad{static_cast<u16>(Held(c.back) | other), 0});
        // This compares two truths: the hold alone must switch exactly in the rows not marked as
        // press only. Weapon 1 walking switches with down merely held, weapon 5 walking does not.
        EXPECT_EQ(P().state_word == switched, !c.on_press) << c.weapon << " back " << c.back << ": held";
        // Entered afresh, since the held case may already have changed the state.
        Enter(c.weapon, c.back);
        Run(1, Pad{Held(c.back), 0});
        Run(1, Pad{static_cast<u16>(Held(c.back) | other), other});
        EXPECT_EQ(P().state_word, switched) << c.weapon << " back " << c.back << ": pressed";
        Enter(c.weapon, c.back);
        Run(1, Pad{Held(c.back), 0});
        Run(1, Pad{Held(c.back), kTurnBack});
        EXPECT_EQ(P().state_word, kWsTurnBack) << c.weapon;
    }
}

TEST_F(WeaponMoving, CancelWithLeftHeldDodgesOrJumpsInTheRowsOrder) {
    struct Case {
        u16 weapon;
        bool back;
        i32 turn;   // the facing's change on that frame
        bool jump;  // else the dodge
    } cases[] = {
        {3, false, -60, false}, {0, false, -60, false}, {10, false, -60, true}, {11, false, -60, true},
        {1, false, 0, false},   {5, false, 0, false},   {7, false, 0, false},   {10, true, -32, true},
        {11, true, -32, true},  {1, true, 0, false},    {3, true, 0, false},    {5, true, 0, false},
    };
    Flag_Set(kFlagStepMode, 1);
    for (const Case& c : cases) {
        Enter(c.weapon, c.back);
        Flag_Set(kFlagStepMode, 1);
        Run(1, Pad{Held(c.back), 0});
        P().yaw = 1000;
        Run(1, Pad{static_cast<u16>(Held(c.back) | kLeft), kCancel});
        // The yaw shows which came first. Weapon 3 walking steers before the cancel and ends at
        // 940, while weapon 1 takes the cancel first and stays at 1000.
        EXPECT_EQ(P().yaw, 1000 + c.turn) << c.weapon << " back " << c.back;
        const u32 dodge = c.back ? 0x00040B01u : 0x00020B01u;  // down and left, or left
        EXPECT_EQ(P().state_word, c.jump ? kWsJump : dodge) << c.weapon << " back " << c.back;
    }
}

}  // namespace
