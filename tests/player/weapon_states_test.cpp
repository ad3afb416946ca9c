// The weapon state layer by pad script in the player room: the gate frames,
// Ready, Hold's decisions, NextTarget, TurnBack, Turn, Lower, the recovery
// after a shot and the ammunition lookup.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/sub_weapons.h"
#include "player/weapon_states.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "sound/sound_fixture.h"
#include "support/player_room.h"
#include "world/animation.h"

namespace {

using namespace player_test;

constexpr u16 kTurnBack = 0x02, kNext = 0x04, kAim = 0x08, kSub = 0x10, kFire = 0x20, kCancel = 0x40;
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
constexpr u32 kRaise = 3;  // frames of the raise animations 39 and 41

class WeaponStates : public PlayerRoomTest {
   protected:
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    GuestAddr Obj(u32 slot) const { return objects_ + kObjectSize * slot; }

    void SetUp() override {
        PlayerRoomTest::SetUp();
        SetAnimLength(39, kRaise);
        SetAnimLength(41, kRaise);
    }
    // Rounds of the item in weapon slot 0 (none: the slot is free).
    void SetRounds(u32 item, i16 count) {
        InventorySlot& s = Gs().progress.weapons[0];
        s = InventorySlot{};
        if (count < 0) return;
        s.used = 1;
        s.item = static_cast<u8>(item);
        s.count = count;
        s.maximum = 99;
    }
    // Standing with the weapon word, then aim held until Hold runs.
    void ToHold(u16 weapon_word, i16 yaw = 0) {
        SetCharacter(0, weapon_word);
        SetRounds(weapon_word & 0xFF, 10);
        EnterPlayer(0, 0, -2000, yaw);
        Run(1);
        ASSERT_EQ(P().state_word, kWsStand);
        for (int i = 0; i < 20 && P().state_word != kWsHold; ++i) Run(1, Pad{kAim, 0});
        ASSERT_EQ(P().state_word, kWsHold);
    }
};

// ---- The hold counter and the gate -------------------------------------------------

TEST_F(WeaponStates, TheGateOpensOnTheFrameTheOldCounterPassesTheThreshold) {
    struct Case {
        u16 weapon;
        i16 counter;
        int frame;
    } cases[] = {{1, 0, 20}, {1, 13, 7}, {5, 0, 4}, {5, -3, 7}, {6, 0, 3}, {6, -4, 7}, {2, 0, 14}, {11, 0, 17}};
    for (const Case& c : cases) {
        ToHold(c.weapon);
        W().hold_counter = c.counter;
        W().fire_gate = 0;
        int opened = 0;
        for (int f = 1; f <= 30 && opened == 0; ++f) {
            Run(1, Pad{kAim, 0});
            ASSERT_EQ(P().state_word, kWsHold);
            if (W().fire_gate == 1) opened = f;
        }
        EXPECT_EQ(opened, c.frame) << "weapon " << c.weapon << " counter " << c.counter;
    }
}

TEST_F(WeaponStates, TheSlotTablesHoldTheWeaponsRows) {
    // A few cells of the twelve rows of nine.
    EXPECT_EQ(g_u32(kWeaponSlotTables + 4 * 1), rid::Nothing);  // bare hands hold nothing
    EXPECT_EQ(g_u32(kWeaponSlotTables + 4 * 8), rid::Nothing);
    EXPECT_EQ(g_u32(kWeaponSlotTables + 36 * 2 + 4 * 7), rid::Rifle_Turn);
    EXPECT_EQ(g_u32(kWeaponSlotTables + 36 * 5 + 4 * 0), rid::MGun_Ready);
    EXPECT_EQ(g_u32(kWeaponSlotTables + 36 * 7 + 4 * 5), rid::Weapon7_Walk);
    EXPECT_EQ(g_u32(kWeaponSlotTables + 36 * 11 + 4 * 6), rid::Heavy11_Back);
    EXPECT_EQ(g_u32(kWeaponSlotTables + 36 * 11 + 4 * 8), rid::Nothing);
}

// ---- Ready ---------------------------------------------------------------------------

TEST_F(WeaponStates, ReadyTurns260AFrameToTheTargetThenHolds) {
    SetCharacter(0, 1);
    SetRounds(1, 10);
    EnterPlayer(0, 0, -2000, 0);
    // A dummy at about yaw 1000 from the player.
    MakeTarget(3, 2998, 0, -1890);
    Run(1);
    std::vector<i16> yaws;
    std::vector<u32> words;
    for (int i = 0; i < 8; ++i) {
        Run(1, Pad{kAim, 0});
        yaws.push_back(P().yaw);
        words.push_back(P().state_word);
    }
    // Frame 0 is standing's choice; Ready runs from frame 1.
    EXPECT_EQ(words[0], kWsReady);
    const i16 want = W().turn_target;
    EXPECT_NEAR(want, 1000, 60);
    EXPECT_EQ(W().cycle_target, 3);
    EXPECT_EQ(yaws[1], 260);
    EXPECT_EQ(yaws[2], 520);
    EXPECT_EQ(yaws[3], 780);
    EXPECT_EQ(yaws[4], want);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(words[i] & 0xFFFF, 0x0501u) << i;
    EXPECT_EQ(words[4], kWsReady | 0x01000000);  // still raising phase 1 while the last step is taken
    EXPECT_EQ(words[5], kWsHold);                // the frame after it arrives
}

TEST_F(WeaponStates, ReadyWithoutATargetKeepsTheFacingAndAimsLevel) {
    for (const bool step_mode : {false, true}) {
        SetCharacter(0, 1);
        SetRounds(1, 10);
        EnterPlayer(0, 0, -2000, 300);
        if (step_mode) MakeTarget(3, 2998, 0, -1890);  // (2,14) skips the search
        Flag_Set(kFlagNoAutoTarget, step_mode ? 1 : 0);
        Run(1);
        Run(2, Pad{kAim, 0});
        EXPECT_EQ(P().yaw, 300) << step_mode;
        EXPECT_EQ(W().aim_pitch, 2048) << step_mode;
        EXPECT_EQ(W().target, 0u) << step_mode;
        EXPECT_EQ(W().cycle_target, 0) << step_mode;
    }
}

TEST_F(WeaponStates, ReadyTakesTheTurnBackPressOnceThePoseIsUp) {
    SetCharacter(0, 1);
    SetRounds(1, 10);
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    Run(1, Pad{kAim, 0});
    Run(1, Pad{kAim, kTurnBack});  // raising: the press waits for the pose
    EXPECT_EQ(P().state_word & 0xFFFFFF, kWsReady);
    for (u32 i = 0; i < kRaise + 3 && (P().state_word & 0xFFFFFF) == kWsReady; ++i) Run(1, Pad{kAim, kTurnBack});
    EXPECT_EQ(P().state_word, kWsTurnBack);
}

// ---- Hold -----------------------------------------------------------------------------

TEST_F(WeaponStates, HoldChoosesBetweenItsExits) {
    struct Case {
        u16 held, pressed;
        i16 rounds;  // -1: no slot
        u8 gate;
        u32 word;
        const char* what;
    } cases[] = {
        {kAim, kTurnBack, 10, 1, kWsTurnBack, "turn back"},
        {kAim | kUp, 0, 10, 1, kWsWalk, "walk"},
        {kAim | kDown, 0, 10, 1, kWsBack, "back"},
        {0, 0, 10, 1, kWsLower, "lower"},
        {kAim | kFire, 0, 10, 1, kWsFire, "fire"},
        {kAim | kFire, 0, 10, 0, kWsHold, "gate shut"},
        {kAim | kFire, kFire, 0, 1, kWsHold, "empty click"},
        {kAim | kFire, kFire, -1, 1, kWsHold, "no slot"},
        {kAim | kFire, kNext, 10, 1, kWsFire, "a shot skips the target change"},
        {kAim | kUp, kNext, 10, 1, kWsNextTarget, "next target wins over walking"},
        {kAim | kUp | kRight, 0, 10, 1, kWsTurn, "turning wins over walking"},
        {kAim | kUp, kSub, 10, 1, kWsHold, "a refused sub-weapon request ends the moves"},
        {kAim | kDown | kRight, kCancel, 10, 1, 0x00030B01, "dodge down and right"},
        {kAim | kLeft, kCancel, 10, 1, 0x00020B01, "dodge left"},
    };
    for (const Case& c : cases) {
        ToHold(0x0301);  // a grenade with no rounds: Player_SubDone refuses
        SetRounds(1, c.rounds);
        Flag_Set(kFlagStepMode, 1);
        W().hold_counter = 0;
        W().fire_gate = c.gate;
        Run(1, Pad{c.held, c.pressed});
        EXPECT_EQ(P().state_word, c.word) << c.what;
    }
}

TEST_F(WeaponStates, CancelWithoutTheOptionOrADirectionStaysAndTheHeavyKindJumps) {
    ToHold(1);
    Flag_Set(kFlagStepMode, 0);
    Run(1, Pad{kAim | kDown, kCancel});
    EXPECT_EQ(P().state_word, kWsBack);  // no dodge: the moves go on
    ToHold(1);
    Flag_Set(kFlagStepMode, 1);
    Run(1, Pad{kAim, kCancel});
    EXPECT_EQ(P().state_word, kWsHold);

    ToHold(10);
    Flag_Set(kFlagActHeld, 1);
    Run(1, Pad{kAim, kCancel});
    EXPECT_EQ(P().state_word, kWsJump);
    EXPECT_EQ(Flag_Check(kFlagAirborne), 1u);
    EXPECT_EQ(Flag_Check(kFlagActHeld), 0u);
    EXPECT_EQ(g_u32(player() + kPlayerWorkOffset + offsetof(PlayerWork, blend)), 4u);
}

// ---- NextTarget, TurnBack, Turn, Lower -----------------------------------------------

TEST_F(WeaponStates, NextTargetWalksTheObjectArrayFromTheLastTarget) {
    ToHold(1);
    MakeTarget(3, -2000, 0, 0);
    MakeTarget(5, 0, 0, 2000);
    MakeTarget(7, 2000, 0, 0);
    W().cycle_target = 5;
    Run(1, Pad{kAim, kNext});
    ASSERT_EQ(P().state_word, kWsNextTarget);
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(W().cycle_target, 7);
    EXPECT_EQ(W().target, Obj(7));
    // Swing over, then again: past the last object back to 1, and 3.
    for (int i = 0; i < 30 && P().state_word != kWsHold; ++i) Run(1, Pad{kAim, 0});
    ASSERT_EQ(P().state_word, kWsHold);
    W().cycle_target = 7;
    Run(1, Pad{kAim, kNext});
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(W().cycle_target, 3);
    EXPECT_EQ(W().target, Obj(3));

    // An object with bit 16 is skipped.
    for (int i = 0; i < 30 && P().state_word != kWsHold; ++i) Run(1, Pad{kAim, 0});
    ObjAt(Obj(7)).flags |= 1u << 16;
    W().cycle_target = 5;
    Run(1, Pad{kAim, kNext});
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(W().cycle_target, 3);
}

TEST_F(WeaponStates, NextTargetTurnsTowardTheNewTarget260AFrame) {
    ToHold(1);
    MakeTarget(7, 2998, 0, -1890);  // about yaw 1000
    W().cycle_target = 5;
    Run(1, Pad{kAim, kNext});
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(P().yaw, 0);  // the entry frame only picks
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(P().yaw, 260);
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(P().yaw, 520);
}

TEST_F(WeaponStates, NextTargetWithNoOtherTargetKeepsTheFacingAndHoldsAgain) {
    ToHold(1, 700);
    W().cycle_target = 0;
    Run(1, Pad{kAim, kNext});
    ASSERT_EQ(P().state_word, kWsNextTarget);
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(W().target, 0u);
    Run(1, Pad{kAim, 0});
    EXPECT_EQ(P().state_word, kWsHold);
    EXPECT_EQ(P().yaw, 700);
}

TEST_F(WeaponStates, TurnBackEndsAtStartPlus2048OnTheSeventhFrame) {
    ToHold(1, 100);
    Run(1, Pad{kAim, kTurnBack});
    ASSERT_EQ(P().state_word, kWsTurnBack);
    Run(1, Pad{kAim, 0});  // the entry frame
    EXPECT_EQ(P().yaw, 100);
    Run(6);
    EXPECT_EQ(P().state_word, kWsTurnBack | 0x01000000);
    EXPECT_EQ(P().yaw, 100 + 1800);
    Run(1);  // no input is read
    EXPECT_EQ(P().state_word, kWsHold);
    EXPECT_EQ(P().yaw, 100 + 2048);
}

TEST_F(WeaponStates, TurnTurnsByTheWeaponsRate) {
    struct Case {
        u16 weapon;
        u16 held;
        i16 after_entry, per_frame;
    } cases[] = {{1, kRight, 30, 100}, {2, kRight, 30, 70}, {1, kLeft, -30, -100}};
    for (const Case& c : cases) {
        ToHold(c.weapon, 1000);
        Run(1, Pad{static_cast<u16>(kAim | c.held), 0});
        ASSERT_EQ(P().state_word, kWsTurn);
        Run(1, Pad{static_cast<u16>(kAim | c.held), 0});
        // The entry turns by 30 and the turn step follows in the same frame.
        EXPECT_EQ(P().yaw, 1000 + c.after_entry + c.per_frame) << c.weapon;
        Run(1, Pad{static_cast<u16>(kAim | c.held), 0});
        EXPECT_EQ(P().yaw, 1000 + c.after_entry + 2 * c.per_frame) << c.weapon;
        EXPECT_EQ(P().foot_mode, 17);
        Run(1, Pad{kAim, 0});
        EXPECT_EQ(P().state_word, kWsHold);
        EXPECT_EQ(P().foot_mode, 0);
    }
}

TEST_F(WeaponStates, LowerEndsStandingWithTheIdleTimerAndTheGateShut) {
    SetAnimLength(45, 4);
    SetAnimLength(47, 4);
    ToHold(1);
    W().fire_gate = 1;
    Run(1);
    ASSERT_EQ(P().state_word, kWsLower);
    for (int i = 0; i < 10 && P().state_word != kWsStand; ++i) Run(1);
    EXPECT_EQ(P().state_word, kWsStand);
    EXPECT_EQ(W().idle_timer, 512);
    EXPECT_EQ(W().fire_gate, 0);
    EXPECT_EQ(W().hold_counter, 0);
}

TEST_F(WeaponStates, LowerDecidesInItsFirstFrame) {
    ToHold(1);
    Run(1);
    ASSERT_EQ(P().state_word, kWsLower);
    Run(1, Pad{kAim, 0});  // aim again in the lowering's first frame: raise again
    EXPECT_EQ(P().state_word, kWsReady);
    ToHold(1);
    Run(1);
    Run(1, Pad{kUp, 0});
    EXPECT_EQ(P().state_word, kWsWalk);
    EXPECT_EQ(W().hold_counter, 13);  // the preset
    ToHold(1);
    Run(1);
    Run(1, Pad{0, kTurnBack});
    EXPECT_EQ(P().state_word, kWsPlainTurnBack);
}

// ---- The recovery after a shot ------------------------------------------------------------

TEST_F(WeaponStates, AfterShotChoosesByModeFireAndAmmunition) {
    struct Case {
        u32 mode;
        u16 held, pressed;
        i16 rounds;
        u32 word;
        bool repose;
    } cases[] = {
        {0, kAim | kFire, 0, 5, kWsFire, false},
        {1, kAim | kFire, 0, 5, kWsFire, false},
        {0, kAim | kFire, 0, 0, kWsHold, false},
        {1, kAim | kFire, 0, 0, kWsHold, false},
        {2, kAim | kFire, 0, 0, kWsHold, true},
        {0, kAim, 0, 5, kWsHold, false},
        {1, kAim, 0, 5, kWsHold, true},
        {2, kAim, 0, 5, kWsHold, true},
        {0, kAim, kNext, 5, kWsNextTarget, false},
        {2, kAim | kLeft, 0, 5, kWsTurn, false},
        {0, kAim | kTurnBack, 0, 5, kWsTurnBack, false},
        {0, kAim | kUp, 0, 5, kWsWalk, false},
        {0, 0, 0, 5, kWsLower, false},
        {0, kAim | kSub | kFire, 0, 5, kWsSubUse, false},
    };
    SetAnimLength(20, 2);
    for (const Case& c : cases) {
        ToHold(0x0101);  // knives: Player_SubDone allows their use
        SetRounds(1, c.rounds);
        Gs().progress.weapons[1] = InventorySlot{1, 0x11, 0, 0, 3, 9};
        P().state_word = kWsFire | 0x00010000;
        W().aim_pitch = 1000;
        Anim_Start(player(), 20, 0, 0, 0);
        g_set_u16(0x87DC08, c.held);
        g_set_u16(0x87DC94, c.pressed);
        int calls = 0;
        do {
            Weapon_AfterShot(player(), 0, c.mode);
            ++calls;
            if (W().fire_gate == 0) {
                EXPECT_EQ(W().hold_counter, 0);
            }
        } while (W().fire_gate == 0 && calls < 10);
        ASSERT_EQ(W().fire_gate, 1) << "mode " << c.mode;
        EXPECT_EQ(P().state_word, c.word) << "mode " << c.mode << " held " << c.held;
        EXPECT_EQ(W().aim_pitch, c.repose ? 2048 : 1000) << "mode " << c.mode << " held " << c.held;
    }
}

// ---- Ammunition -----------------------------------------------------------------------------

TEST_F(WeaponStates, AmmoCheckCountsTheEquippedWeaponsSlot) {
    SetCharacter(0, 2);
    struct Case {
        i16 rounds;  // -1: no slot
        u8 bonus;
        u32 n, want;
    } cases[] = {{5, 0, 1, 1}, {5, 0, 5, 5}, {5, 0, 6, 0}, {0, 0, 1, 0}, {0, 1, 1, 1}, {-1, 0, 1, 0}, {-1, 1, 3, 3}};
    for (const Case& c : cases) {
        Gs().progress.bonus_bits = c.bonus;
        SetRounds(2, c.rounds);
        EXPECT_EQ(Ammo_Check(c.n), c.want) << c.rounds << " " << c.n;
    }
}

// With no slot the lookup gives 255: nothing is read through slot 255, whose
// count would lie at 0x87FAD8 among the sound channels.
TEST_F(WeaponStates, NoSlotReadsAndWritesNothingThroughSlot255) {
    SetCharacter(0, 0x0302);
    Gs().progress.bonus_bits = 0;
    SetRounds(2, -1);
    constexpr GuestAddr kSlot255 = 0x87FAD0;
    for (u32 i = 0; i < 12; ++i) g_set_u8(kSlot255 + i, static_cast<u8>(0x40 + i));
    g_set_i16(kSlot255 + 8, 50);
    std::vector<u8> before(12);
    for (u32 i = 0; i < 12; ++i) before[i] = g_u8(kSlot255 + i);
    EXPECT_EQ(Ammo_Check(1), 0u);
    g_set_u16(0x87DC08, 0);
    Sub_AmmoUse(1);
    EXPECT_EQ(Gs().sub_panel_frames, 100);
    Gs().progress.bonus_bits = 1;
    g_set_u16(0x87DC08, kAim);
    Sub_AmmoUse(1);
    EXPECT_EQ(Gs().sub_panel_frames, 30);
    EXPECT_EQ(Gs().weapon_panel_frames, 0);
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(g_u8(kSlot255 + i), before[i]) << i;
}

TEST_F(WeaponStates, SubAmmoUseTakesRoundsUnlessUnlimitedAndAlwaysCountsTheUses) {
    SetCharacter(0, 0x0302);
    for (const u8 bonus : {0, 1}) {
        Gs().progress.bonus_bits = bonus;
        Gs().progress.weapons[3] = InventorySlot{1, 0x13, 0, 7, 4, 9};
        Gs().weapon_panel_frames = 55;
        Sub_AmmoUse(1);
        Sub_AmmoUse(0);
        const InventorySlot& s = Gs().progress.weapons[3];
        EXPECT_EQ(s.count, bonus ? 4 : 3);
        EXPECT_EQ(s.uses, 8);
        EXPECT_EQ(Gs().weapon_panel_frames, 0);
    }
}

}  // namespace

namespace {

// A whole aim by pad script through the player's handler: raise toward the
// nearer dummy at 260 a frame, hold, change to the other dummy and back to
// hold, lower and stand; the frames follow from the animation lengths.
TEST_F(WeaponStates, AnAimRunsReadyHoldNextTargetHoldLowerAndStand) {
    SetAnimLength(45, 4);
    SetAnimLength(47, 4);
    SetCharacter(0, 1);
    SetRounds(1, 0);
    EnterPlayer(0, 0, -2000, 0);
    MakeTarget(3, 2998, 0, -1890);   // about yaw 1000, the nearer
    MakeTarget(5, -4000, 0, -1890);  // farther, to the left
    Run(1);
    std::vector<u32> words;
    std::vector<i16> yaws;
    auto frame = [&](Pad p) {
        Run(1, p);
        words.push_back(P().state_word);
        yaws.push_back(P().yaw);
    };
    frame({kAim, 0});  // standing chooses Ready
    EXPECT_EQ(words.back(), kWsReady);
    for (int i = 0; i < 4; ++i) frame({kAim, 0});
    EXPECT_EQ(yaws[1], 260);
    EXPECT_EQ(yaws[2], 520);
    EXPECT_EQ(yaws[3], 780);
    const i16 first = yaws[4];
    EXPECT_NEAR(first, 1000, 60);
    frame({kAim, 0});
    EXPECT_EQ(words.back(), kWsHold);
    EXPECT_EQ(W().cycle_target, 3);
    // No rounds: a fire press clicks and starts no shot.
    frame({kAim | kFire, kFire});
    EXPECT_EQ(words.back(), kWsHold);
    frame({kAim, kNext});
    EXPECT_EQ(words.back(), kWsNextTarget);
    frame({kAim, 0});  // the pick: dummy 5
    EXPECT_EQ(W().cycle_target, 5);
    const i16 second = W().turn_target;
    int turns = 0;
    while (P().state_word != kWsHold && turns < 20) {
        const i16 before = P().yaw;
        frame({kAim, 0});
        if (P().state_word != kWsHold) {
            const i32 step = static_cast<i16>((P().yaw - before) << 4) >> 4;  // 12-bit difference
            EXPECT_LE(std::abs(step), 260);
        }
        ++turns;
    }
    EXPECT_EQ(P().state_word, kWsHold);
    EXPECT_EQ(P().yaw & 0xFFF, second & 0xFFF);
    // The short way round at 260 a frame, then one frame that finds both
    // the facing and the shown pitch arrived.
    i32 d = (second - first) & 0xFFF;
    if (d > 2048) d = 4096 - d;
    EXPECT_EQ(turns, (d + 259) / 260 + 1);
    frame({0, 0});
    EXPECT_EQ(words.back(), kWsLower);
    // The lowering runs at least its four frames, then stands.
    int lowering = 0;
    while (P().state_word != kWsStand && lowering < 10) {
        frame({0, 0});
        if (P().state_word != kWsStand) {
            EXPECT_EQ(words.back(), kWsLower | 0x01000000);
        }
        ++lowering;
    }
    EXPECT_EQ(P().state_word, kWsStand);
    EXPECT_GE(lowering, 4);
}

}  // namespace

namespace {

// The empty click (sound effect 17) sounds through a one-entry bank; every
// other effect id has no entry and stays silent.
class WeaponClicks : public WeaponStates {
   protected:
    void SetUp() override {
        WeaponStates::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {sound_test::ToneWav()});
        sound_test::SetDescriptor(17, 0, 1, 0);
    }
    void TearDown() override {
        Mix_Reset();
        WeaponStates::TearDown();
    }
    // One frame; true when a channel started in it.
    bool Clicked(Pad p) {
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        Run(1, p);
        return !sound_test::ChannelsInUse().empty();
    }
};

TEST_F(WeaponClicks, TheEmptyClickSoundsOnlyOnANewFirePressOutsideReady) {
    ToHold(1);
    SetRounds(1, 0);
    EXPECT_TRUE(Clicked({kAim | kFire, kFire}));
    EXPECT_FALSE(Clicked({kAim | kFire, 0}));  // held on: no new click
    SetRounds(1, 5);
    W().fire_gate = 0;
    EXPECT_FALSE(Clicked({kAim | kFire, kFire}));  // rounds but the gate shut: no click
    // Turning without rounds clicks too.
    SetRounds(1, 0);
    ASSERT_FALSE(Clicked({kAim | kRight, 0}));
    ASSERT_EQ(P().state_word, kWsTurn);
    Clicked({kAim | kRight, 0});
    EXPECT_TRUE(Clicked({kAim | kRight | kFire, kFire}));
    // Ready gives none.
    SetCharacter(0, 1);
    EnterPlayer(0, 0, -2000, 0);
    Run(1);
    Run(1, Pad{kAim, 0});
    ASSERT_EQ(P().state_word & 0xFFFFFF, kWsReady);
    int ready = 0;
    for (; ready < 8 && (P().state_word & 0xFFFF) == 0x0501 && P().step == 0; ++ready)
        EXPECT_FALSE(Clicked({kAim | kFire, kFire})) << ready;
    EXPECT_GE(ready, 3);
    EXPECT_EQ(P().state_word, kWsHold);
}

}  // namespace

namespace {

// Sound effect 80 (the turn) sounds through a one-entry bank; each channel
// records the effect id that started it.
class WeaponTurnSound : public WeaponStates {
   protected:
    void SetUp() override {
        WeaponStates::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        sound_test::MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {sound_test::ToneWav()});
        sound_test::SetDescriptor(80, 0, 1, 0);
    }
    void TearDown() override {
        Mix_Reset();
        WeaponStates::TearDown();
    }
    // One frame; the effect ids started in it.
    std::vector<u32> Sounds(Pad p = {}) {
        g_fill(kEffectChannels, 0, 16 * kEffectChannelCount);
        Run(1, p);
        std::vector<u32> ids;
        for (u32 n : sound_test::ChannelsInUse()) ids.push_back(Effect_Channel(n).group);
        return ids;
    }
};

TEST_F(WeaponTurnSound, TheTurnBackSoundsItsTurnOnTheFrameItEnds) {
    ToHold(1, 100);
    EXPECT_TRUE(Sounds(Pad{kAim, kTurnBack}).empty());
    ASSERT_EQ(P().state_word, kWsTurnBack);
    // The entry frame, six turning frames, then the frame that arrives.
    for (int i = 0; i < 8; ++i) {
        const std::vector<u32> s = Sounds();
        if (i < 7) {
            EXPECT_TRUE(s.empty()) << i;
        } else {
            EXPECT_EQ(s, std::vector<u32>{80});
        }
    }
    EXPECT_EQ(P().state_word, kWsHold);
    EXPECT_EQ(P().yaw, 100 + 2048);
}

TEST_F(WeaponTurnSound, TheTurnSoundsOnceOnAnimationFrameTen) {
    SetAnimLength(56, 30);
    ToHold(1, 1000);
    std::vector<i32> sounded_at;
    for (int i = 0; i < 20; ++i) {
        const std::vector<u32> s = Sounds(Pad{static_cast<u16>(kAim | kRight), 0});
        ASSERT_EQ(P().state_word & 0xFFFF, kWsTurn & 0xFFFF) << i;
        for (u32 id : s) {
            EXPECT_EQ(id, 80u);
            sounded_at.push_back(P().anim_frame);
        }
    }
    EXPECT_EQ(sounded_at, std::vector<i32>{10});
}

}  // namespace
