// The wave mode's character 10 on the KTri machine: its state set and
// record, the kind that reaches it, its set-up, the pad-control rules, the
// speeds with the still entry of the run, the shot and the attacks (the
// versus KTri keeps its moving entry), the stun that builds into Flinch2,
// the run stopped by releasing 0x40, the super's gate and its dash, a landed
// Burst on a creature through the shot resolver, and the fall to game over.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "creatures/creature_records.h"
#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/ktri.h"
#include "extra/xh24.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "player/weapon_states.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"
#include "world/area_tables.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::kPickStays;
using fighter_test::Pads;
using fighter_test::PickCase;

// The set at 0x73B2D8: KTri's shapes, sequence, powers and attack ids, the
// Xh24 routines in its tables.
TEST(Xh24Image, TheKTriSetWithXh24Routines) {
    FreshGuest();
    for (u32 i = 0; i < kKTriMain; ++i) EXPECT_EQ(g_u8(0x73B2D8 + i), g_u8(kKTriSet1 + i)) << "byte " << i;
    // The set ends with the attack ids at 0x73B44C, where the weapon tables begin.
    for (u32 i = kKTriPower; i < kKTriSetBytes - 4; ++i)
        EXPECT_EQ(g_u8(0x73B2D8 + i), g_u8(kKTriSet1 + i)) << "byte " << i;
    // A few golden rows: the first cylinder, the wall's more byte, the super
    // sequence (up, down, up, 0x20), the powers and ids of actions 7..9.
    const u16 cylinder[6] = {0, static_cast<u16>(-200), 0, 600, 1400, 0x10C};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g_u16(0x73B2D8 + 2 * i), cylinder[i]);
    EXPECT_EQ(g_u8(0x73B300 + 11), 0x0C);
    const u16 sequence[8] = {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_u16(0x73B334 + 2 * i), sequence[i]);
    const i16 power[10] = {0, 0, 0, 0, 0, 0, 0, 200, 200, 2500}, ids[10] = {0, 0, 0, 0, 0, 0, 0, 3, 3, 3};
    for (u32 a = 0; a < 10; ++a) {
        EXPECT_EQ(g_i16(0x73B424 + 2 * a), power[a]) << a;
        EXPECT_EQ(g_i16(0x73B438 + 2 * a), ids[a]) << a;
    }
    EXPECT_EQ(kWeaponSlotTables, 0x73B44Cu);
    EXPECT_EQ(g_u32(kWeaponSlotTables), rid::Bare_Ready) << "the weapon tables untouched";
    const u32 N = rid::Nothing, react = rid::Xh24_HitReact, fall = rid::Xh24_Fall;
    fighter_test::ExpectRoutineWords(0x73B344, {rid::Xh24_Init, rid::Xh24_Normal, rid::Xh24_Hit, rid::Xh24_Die});
    fighter_test::ExpectRoutineWords(0x73B354, {rid::Xh24_StandCtl, rid::Xh24_TurnCtl, N, rid::Xh24_WalkCtl,
                                                rid::Xh24_RunCtl, rid::Xh24_BackCtl, rid::Xh24_TurnPad,
                                                rid::Xh24_TurnPad2, rid::Xh24_TurnPad3, rid::Xh24_SuperCtl});
    fighter_test::ExpectRoutineWords(0x73B37C, {rid::Xh24_Stand, rid::Xh24_Turn, rid::Xh24_TurnToFoe, rid::Xh24_Walk,
                                                rid::Xh24_Run, rid::Xh24_Back, rid::Xh24_Shot, rid::Xh24_Burst,
                                                rid::Xh24_SideShot, rid::Xh24_Super});
    fighter_test::ExpectRoutineWords(0x73B3A4, {react, react, react, react, react, react, react, react,
                                                rid::Xh24_Flinch, rid::Xh24_Flinch2, rid::Xh24_Down});
    fighter_test::ExpectRoutineWords(0x73B3D0, {N, N, N, N, N, N, N, N, fall, fall, fall});
    fighter_test::ExpectRoutineWords(0x73B3FC, {N, N, N, N, rid::Xh24_SparkShot, N, N, rid::Xh24_SparkBurst,
                                                rid::Xh24_SparkSide, rid::Xh24_SparkBurst});
    // The TurnPad's three ids: one routine.
    EXPECT_NE(rid::Xh24_TurnPad, rid::Xh24_TurnPad2);
    EXPECT_NE(rid::Xh24_TurnPad2, rid::Xh24_TurnPad3);
    EXPECT_EQ(Routine_Find(rid::Xh24_TurnPad2), Routine_Find(rid::Xh24_TurnPad));
    EXPECT_EQ(Routine_Find(rid::Xh24_TurnPad3), Routine_Find(rid::Xh24_TurnPad));
    // Every data address is its KTri side-1 twin + 0xA3C; the animation set lands at 0x665D00.
    EXPECT_EQ(Fighter_Model(Xh24_Side(), 0x6785D8 - 0x662500), 0x679014u);
    EXPECT_EQ(Fighter_Model(Xh24_Side(), 0x677F54 - 0x662500), 0x678990u);
    EXPECT_EQ(Fighter_Model(Xh24_Side(), kKTriAnimSet), 0x665D00u);
}

TEST(Xh24Image, AreaNineKind24RunsTheHandler) {
    FreshGuest();
    RoutineCall(rid::Area9_SetTables, 0);
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 24), rid::Xh24_Handler);
    EXPECT_NE(Routine_Find(rid::Xh24_Handler), nullptr);
}

TEST(Xh24Record, TheWeightClassAndTurnPointLieInTheKTriWorkBlock) {
    EXPECT_EQ(kXh24Work + offsetof(KTriWork, head.weight), 0x75BD68u);
    EXPECT_EQ(kXh24Work + offsetof(KTriWork, target), 0x75BD98u);
}

class Xh24Test : public FighterRoomTest {
   protected:
    GuestAddr x_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        SetCharacter(10, 16, 1);
        MakeWaveRoom();
        x_ = PlaceFighter(0, 24, 0, 0, 0);
        Run(1);  // Init
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::Xh24_Handler, x_}}, pads);
    }
    ObjectRecord& X() { return ObjAt(x_); }
    KTriWork& W() { return Xh24Work(); }
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock;
    }
};

TEST_F(Xh24Test, InitSetsTheCharacterUp) {
    EXPECT_EQ(X().health, 2200);
    EXPECT_EQ(X().max_health, 2200);
    EXPECT_EQ(X().state_word, Fighter_StateWord(1, 0));
    EXPECT_EQ(X().anim_set, 0x665D00u);
    EXPECT_EQ(AnimOf(x_), 4u);
    EXPECT_EQ(X().cylinders_b, 0x73B2D8u);
    EXPECT_EQ(X().cylinders_a, 0x73B300u);
    EXPECT_EQ(X().hit_spheres, 0x73B310u);
    EXPECT_EQ(X().head_part, 12);
    EXPECT_EQ(X().head_160, 8);
    EXPECT_EQ(X().pitch_step, 21);
    EXPECT_EQ(X().yaw_step, 32);
    EXPECT_EQ(X().shadow_size_z, 30000);
    EXPECT_EQ(W().foe, x_) << "no target: itself";
    EXPECT_EQ(g_u32(kPlayerWorkWord), x_ + 0x1C0);
}

TEST_F(Xh24Test, PadControlFollowsItsRulesInOrder) {
    const GuestAddr held = kXh24Work + offsetof(KTriWork, held), pressed = kXh24Work,
                    angle = kXh24Work + offsetof(KTriWork, angle);
    const std::vector<PickCase> cases = {
        // StandCtl: never turns.
        {rid::Xh24_StandCtl, 0, 0, 0x08, 5, 2, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x08, 0x04, 5, 2, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x08, 0, 5, kPickStays, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x1020, 0, 5, 7, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x0010, 0, 5, 8, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x0010, 0, 0, 8, 1, 0},
        {rid::Xh24_StandCtl, 0, 0x1040, 0, 5, 4, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x1000, 0, 5, 3, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x4000, 0x01, 5, 5, 0, 0},
        {rid::Xh24_StandCtl, 0, 0x2000, 0, 5, 1, 0, 0},
        {rid::Xh24_StandCtl, 0, 0, 0x01, 5, 6, 0, 0},
        {rid::Xh24_StandCtl, 0, 0, 0, 5, kPickStays, 0, 0},
        // TurnCtl: turns by 50.
        {rid::Xh24_TurnCtl, 1, 0x2000, 0x08, 5, 2, 0, 50},
        {rid::Xh24_TurnCtl, 1, 0x2020, 0, 5, 7, 0, 50},
        {rid::Xh24_TurnCtl, 1, 0x8010, 0, -3, 8, 1, -50},
        {rid::Xh24_TurnCtl, 1, 0x3040, 0, 5, 4, 0, 50},
        {rid::Xh24_TurnCtl, 1, 0x4000, 0, 5, 5, 0, 0},
        {rid::Xh24_TurnCtl, 1, 0, 0x01, 5, 0, 0, 0},
        {rid::Xh24_TurnCtl, 1, 0x2000, 0x01, 5, 6, 0, 50},
        {rid::Xh24_TurnCtl, 1, 0xA000, 0, 5, kPickStays, 0, 0},
        // WalkCtl.
        {rid::Xh24_WalkCtl, 3, 0x0008, 0, 5, 2, 0, 0},
        {rid::Xh24_WalkCtl, 3, 0x1008, 0, 5, kPickStays, 0, 0},
        {rid::Xh24_WalkCtl, 3, 0, 0, 5, 0, 0, 0},
        {rid::Xh24_WalkCtl, 3, 0x1020, 0, 5, 7, 0, 0},
        {rid::Xh24_WalkCtl, 3, 0x1010, 0, -1, 8, 1, 0},
        {rid::Xh24_WalkCtl, 3, 0x1040, 0, 5, 4, 0, 0},
        {rid::Xh24_WalkCtl, 3, 0x1000, 0x01, 5, 6, 0, 0},
        {rid::Xh24_WalkCtl, 3, 0x3000, 0, 5, kPickStays, 0, 50},
        // RunCtl: 0x40 released stops it in Stand, even with 0x01 pressed.
        {rid::Xh24_RunCtl, 4, 0x0008, 0, 5, 2, 0, 0},
        {rid::Xh24_RunCtl, 4, 0, 0, 5, 0, 0, 0},
        {rid::Xh24_RunCtl, 4, 0x1060, 0, 5, 7, 0, 0},
        {rid::Xh24_RunCtl, 4, 0x1050, 0, 5, 8, 0, 0},
        {rid::Xh24_RunCtl, 4, 0x1000, 0x01, 5, 0, 0, 0},
        {rid::Xh24_RunCtl, 4, 0x1040, 0x01, 5, 6, 0, 0},
        {rid::Xh24_RunCtl, 4, 0x9040, 0, 5, kPickStays, 0, -50},
        // BackCtl.
        {rid::Xh24_BackCtl, 5, 0x0008, 0, 5, 2, 0, 0},
        {rid::Xh24_BackCtl, 5, 0x2000, 0, 5, 0, 0, 50},
        {rid::Xh24_BackCtl, 5, 0x4020, 0, 5, 7, 0, 0},
        {rid::Xh24_BackCtl, 5, 0x4010, 0, 0, 8, 1, 0},
        {rid::Xh24_BackCtl, 5, 0x4000, 0x01, 5, 6, 0, 0},
        {rid::Xh24_BackCtl, 5, 0x6000, 0, 5, kPickStays, 0, 50},
        // The TurnPad's three ids only turn.
        {rid::Xh24_TurnPad, 6, 0x2020, 0x01, 5, kPickStays, 0, 50},
        {rid::Xh24_TurnPad2, 7, 0x8000, 0x08, 5, kPickStays, 0, -50},
        {rid::Xh24_TurnPad3, 8, 0x2000, 0, 5, kPickStays, 0, 50},
    };
    CheckPicks(x_, held, pressed, angle, cases);
    // SuperCtl turns in steps 0 and 1 only.
    for (const u32 step : {0u, 1u, 2u}) {
        X().state_word = Fighter_StateWord(1, 9, step);
        X().yaw = 1000;
        W().held = 0x2000;
        RoutineCall(rid::Xh24_SuperCtl, x_);
        EXPECT_EQ(X().yaw, step <= 1 ? 1050 : 1000) << "step " << step;
        EXPECT_EQ(X().state_word, Fighter_StateWord(1, 9, step));
    }
}

// The speed frame by frame from 150: the moving actions approach their
// target on the entry frame too; the run, the shot and the attacks only
// from their second frame (the shot clears the move on entry). The versus
// KTri's charge and gore, the same bodies, do approach on entry.
TEST_F(Xh24Test, SpeedsByFrameWithTheStillEntry) {
    struct Case {
        u32 routine, action;
        i32 target;
        bool entry_moves;
        i32 entry_speed;  // the speed after the entry frame
    } cases[] = {
        {rid::Xh24_Stand, 0, 0, true, 120},       {rid::Xh24_Turn, 1, 0, true, 120},
        {rid::Xh24_TurnToFoe, 2, 0, true, 120},   {rid::Xh24_Walk, 3, 90, true, 120},
        {rid::Xh24_Back, 5, -80, true, 120},      {rid::Xh24_Run, 4, 300, false, 150},
        {rid::Xh24_Shot, 6, 300, false, 0},       {rid::Xh24_Burst, 7, 300, false, 150},
        {rid::Xh24_SideShot, 8, 300, false, 150}, {rid::KTri1_Charge, 4, 300, true, 180},
        {rid::KTri1_Gore, 7, 300, true, 180},
    };
    for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(Routine_Name(c.routine));
        X().state_word = Fighter_StateWord(1, c.action);
        X().move[2] = 150;
        RoutineCall(c.routine, x_);
        EXPECT_EQ(X().move[2], c.entry_speed);
        i32 v = c.entry_speed;
        for (u32 f = 1; f < 12 && X().action == c.action; ++f) {
            RoutineCall(c.routine, x_);
            if (X().action != c.action) break;
            v = v < c.target ? std::min(v + 30, c.target) : std::max(v - 30, c.target);
            EXPECT_EQ(X().move[2], v) << "frame " << f;
        }
    }
}

// The shot and the attacks: their animation by form, the shots counter,
// the end (the animation's end, or past frame 41 for the Burst).
TEST_F(Xh24Test, TheShotAndTheAttacksEndOnTheirFrames) {
    for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterKeys(n, std::vector<u32>(30, 2));
    struct Case {
        u32 routine, action, variant, anim;
        i32 shots;
        bool at_end;  // Stand at the animation's end, else past frame 41
    } cases[] = {
        {rid::Xh24_Shot, 6, 0, 1, 0, true},
        {rid::Xh24_Burst, 7, 0, 5, 1, false},
        {rid::Xh24_SideShot, 8, 0, 6, 1, true},
        {rid::Xh24_SideShot, 8, 1, 7, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Routine_Name(c.routine) << " form " << c.variant);
        X().state_word = Fighter_StateWord(1, c.action, 0, c.variant);
        Bits_Set(kXh24Work + offsetof(KTriWork, head.bits), kFighterHeadOn, 1);
        const i32 shots = Gs().shots_fired;
        RoutineCall(c.routine, x_);
        EXPECT_EQ(AnimOf(x_), c.anim);
        EXPECT_EQ(Gs().shots_fired - shots, c.shots);
        EXPECT_EQ(Bits_Check(kXh24Work + offsetof(KTriWork, head.bits), kFighterHeadOn), 0u);
        i32 last = -1;
        bool ended = false;
        for (u32 f = 0; f < 100 && !ended; ++f) {
            last = X().anim_frame;
            RoutineCall(c.routine, x_);
            ended = X().state_word == Fighter_StateWord(1, 0);
        }
        ASSERT_TRUE(ended);
        if (c.at_end) EXPECT_GE(last, 58);
        else EXPECT_EQ(X().anim_frame, 42);
    }
}

// The reactions by the HIT table, each ending past its frame in E:
// TurnToFoe with 0x08 held without up, else Stand.
TEST_F(Xh24Test, TheReactionsEndInTurnToFoeOrStand) {
    for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterKeys(n, std::vector<u32>(30, 2));
    struct Case {
        u32 action, anim;
        i32 last;
        u16 held;
        u32 then;
    } cases[] = {{8, 8, 1, 0x0008, 2}, {9, 8, 24, 0x1008, 0}, {10, 9, 41, 0, 0}, {10, 9, 41, 0x0028, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        X().state_word = Fighter_StateWord(2, c.action);
        W().held = c.held;
        i32 last = -1;
        for (u32 n = 0; n < 100 && X().state == 2; ++n) {
            last = X().anim_frame;
            RoutineCall(rid::Xh24_Hit, x_);
            if (n == 0) {
                EXPECT_EQ(AnimOf(x_), c.anim);
            }
        }
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(X().state_word, Fighter_StateWord(1, c.then));
    }
}

// Small hits every five frames: the sum grows by each blow and falls by 3 a
// frame; the blow that takes it past 160 gives Flinch2 and clears it; a
// class-3 blow gives Down.
TEST_F(Xh24Test, SmallHitsBuildTheStunIntoFlinch2) {
    for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 4);
    const u16 blow = 40;
    i32 sum = 0, health = 2200;
    std::vector<u32> reactions;
    for (u32 f = 0; f < 60; ++f) {
        const bool hit = f % 5 == 0;
        if (hit) {
            X().state_word = Fighter_StateWord(2, 0);
            X().hit_damage = blow;
            X().fight_flags = 0;
        }
        Run(1);
        if (hit) {
            sum += blow;
            const bool stagger = sum > 160;
            if (stagger) sum = 0;
            health -= Damage_Scale(blow);
            reactions.push_back(X().action);
            EXPECT_EQ(X().action, stagger ? 9 : 8) << "frame " << f;
            EXPECT_EQ(X().state, 2);
            EXPECT_EQ(X().health, health);
            EXPECT_EQ(X().hit_cooldown, 9) << "10, less the frame's count-down";
        }
        sum = std::max(sum - 3, 0);
        EXPECT_EQ(W().acc, sum) << "frame " << f;
    }
    // 40 a blow less 15 between blows: past 160 with every sixth.
    ASSERT_EQ(reactions.size(), 12u);
    EXPECT_EQ(std::count(reactions.begin(), reactions.end(), 9u), 2);
    EXPECT_EQ(reactions[5], 9u);
    EXPECT_EQ(reactions[11], 9u);
    // Class 3 (hit kind 7): Down, whatever the sum.
    X().state_word = Fighter_StateWord(2, 7);
    X().hit_damage = 10;
    Run(1);
    EXPECT_EQ(X().state_word, Fighter_StateWord(2, 10, 1));
    EXPECT_EQ(AnimOf(x_), 9u);
    EXPECT_EQ(W().head.weight, 3);
}

TEST_F(Xh24Test, ReleasingCancelInTheRunStands) {
    std::vector<u32> actions;
    Run(8, [&](u32 f) {
        actions.push_back(X().action);
        return Pads{static_cast<u16>(f < 5 ? 0x1040 : 0x1000), 0, 0, 0};
    });
    actions.push_back(X().action);
    EXPECT_EQ(actions, (std::vector<u32>{0, 4, 4, 4, 4, 4, 0, 3, 3}));
    // It stood for one frame, then walked on up held.
}

// The super: at half health (or less) and outside action 9; its dash toward
// 9600 by 300 up to frame 15, then toward 300 by 30.
TEST_F(Xh24Test, TheSuperOpensAtHalfHealthAndDashes) {
    struct Case {
        i16 health;
        u32 action;
        bool starts;
    } cases[] = {{1101, 0, false}, {1100, 0, true}, {1100, 9, false}, {500, 3, true}};
    const u16 combo[4] = {0x1000, 0x4000, 0x1000, 0x0020};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " action " << c.action);
        SetUp();
        X().health = c.health;
        X().state_word = Fighter_StateWord(1, c.action, c.action == 9 ? 2 : 1);
        u32 entered = 0;
        for (u32 i = 0; i < 4; ++i) {
            SuperMove().flash = 0;
            Run(1, [&](u32) { return Pads{0x1000, combo[i], 0, 0}; });
            if (X().action == 9 && X().step == 1 && c.action != 9) ++entered;
        }
        EXPECT_EQ(entered != 0, c.starts);
    }
    // The dash: still through the first animation, then the rise.
    SetUp();
    for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 2);
    SetFighterKeys(5, std::vector<u32>(30, 1));  // from key 12: frames 12..30
    X().state_word = Fighter_StateWord(1, 9);
    RoutineCall(rid::Xh24_Super, x_);
    while (X().step == 1) {
        RoutineCall(rid::Xh24_Super, x_);
        if (X().step == 1) {
            EXPECT_EQ(X().move[2], 0);
        }
    }
    ASSERT_EQ(AnimOf(x_), 5u);
    i32 v = 0, top = 0;
    for (u32 n = 0; n < 60; ++n) {
        RoutineCall(rid::Xh24_Super, x_);
        if (X().action != 9) break;
        const i32 f = X().anim_frame;
        v = f <= 15 ? std::min(v + 300, 9600) : (v > 300 ? std::max(v - 30, 300) : std::min(v + 30, 300));
        EXPECT_EQ(X().move[2], v) << "frame " << f;
        top = std::max(top, v);
    }
    EXPECT_EQ(top, 900);  // it starts at frame 12 and rises on frames 13..15
    EXPECT_EQ(X().state_word, Fighter_StateWord(1, 0));
    EXPECT_EQ(X().move[2], 0);
}

// A Burst whose window reaches a creature: the shot resolver hurts it with
// power 200 (five times over in the extra mode), and SparkBurst plays the shifted flash record
// every landed frame; the Shot (power 0) never lands.
TEST_F(Xh24Test, ABurstLandsOnACreatureAndSparks) {
    // In front of the room's ledge, the window 1000 ahead reaching the creature.
    const AttackBox ahead{{0, 0, 1000}, 400, 0, 250, 255, 0, 400, {0, 0}};
    SetFighterKeys(5, std::vector<u32>(30, 2), {ahead});
    SetFighterAnim(1, 4, {ahead});
    X().z = -1000;
    const GuestAddr raptor = MakeTarget(3, 0, 0, 500, 0);
    Run(1, [](u32) { return Pads{0, 0x08, 0, 0}; });
    ASSERT_EQ(W().foe, raptor);
    struct Case {
        u32 state;
        bool lands;
    } cases[] = {{Fighter_StateWord(1, 6), false}, {Fighter_StateWord(1, 7), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        X().state_word = c.state;
        X().lights[0] = {};
        u32 landed = 0;
        for (u32 f = 0; f < 6; ++f) {
            ObjAt(raptor).state_word = 1;
            ObjAt(raptor).hit_cooldown = 0;
            ObjAt(raptor).hit_damage = 0;
            X().x = 0;
            X().z = -1000;
            X().yaw = 0;
            Run(1);
            if (ObjAt(raptor).state == 2) {
                ++landed;
                EXPECT_EQ(ObjAt(raptor).hit_damage, 1000) << "power 200, five times for a creature character";
            }
        }
        EXPECT_EQ(landed != 0, c.lands);
        EXPECT_EQ(X().lights[0].script, c.lands ? 0x679014u : 0u);
    }
}

// A fatal hit: 0x803, the fall to its end with the dead flags, then game
// over in the wave mode.
TEST_F(Xh24Test, AFatalHitFallsIntoGameOver) {
    FrameBuffers();
    SetFighterAnim(10, 4);  // 40 frames
    X().health = 10;
    X().hit_damage = 500;
    X().state_word = Fighter_StateWord(2, 4);
    Run(1);
    EXPECT_EQ(X().state_word & 0xFFFF, Fighter_StateWord(3, 8) & 0xFFFF);
    EXPECT_EQ(X().health, -1);
    EXPECT_EQ(X().flags & kObjTargetable, 0u);
    EXPECT_EQ(AnimOf(x_), 10u);
    for (u32 n = 0; n < 100 && X().step == 1; ++n) Run(1);
    ASSERT_EQ(X().step, 2);
    EXPECT_EQ(X().flags & 0x30, 0x30u);
    EXPECT_NE(Gs().game_mode, 4);
    Run(1);
    EXPECT_EQ(Gs().game_mode, 4);
    EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
}

}  // namespace
