// The human fighter of the wave mode on the KRex machine: its state set
// beside the KRex one, its set-up, the target list as its foe, the object
// test by the target's kind and the dash's power, the creatures' hurts and
// hold, the super's gate and the death.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "creatures/creature_attacks.h"
#include "extra/fight_core.h"
#include "extra/hum.h"
#include "extra/krex.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/attack_record.h"
#include "state/fight_latch.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return top | action << 8 | step << 16 | variant << 24;
}

TEST(HumImage, TheKRexSetWithHumRoutines) {
    FreshGuest();
    for (u32 i = 0; i < kKRexMain; ++i) EXPECT_EQ(g_u8(kHumSet + i), g_u8(kKRexSet1 + i)) << "byte " << i;
    for (u32 i = kKRexPower; i < kKRexSetBytes; ++i) EXPECT_EQ(g_u8(kHumSet + i), g_u8(kKRexSet1 + i)) << "byte " << i;
    EXPECT_EQ(g_u16(0x73B0A0 + 4), 0x1000);  // the sequence: up, down, up, 0x20
    EXPECT_EQ(g_i16(kHumSet + kKRexPower + 2 * 4), 50);
    const u32 N = rid::Nothing;
    fighter_test::ExpectRoutineWords(0x73B0B0, {rid::Hum_Init, rid::Hum_Normal, rid::Hum_Hit, rid::Hum_Die});
    const std::vector<u32> rest = {rid::Hum_StandCtl,
                                   rid::Hum_WalkCtl,
                                   N,
                                   rid::Hum_RunCtl,
                                   rid::Hum_DashCtl,
                                   rid::Hum_BackCtl,
                                   rid::Hum_SuperCtl,
                                   N,
                                   N,
                                   rid::Hum_Gun9Ctl,
                                   rid::Hum_Gun10Ctl,
                                   rid::Hum_Gun11Ctl,
                                   rid::Hum_Stand,
                                   rid::Hum_Walk,
                                   rid::Hum_Turn,
                                   rid::Hum_Run,
                                   rid::Hum_Dash,
                                   rid::Hum_Back,
                                   rid::Hum_Super,
                                   rid::Hum_Taunt,
                                   rid::Hum_Machete,
                                   rid::Hum_Gun9,
                                   rid::Hum_Gun10,
                                   rid::Hum_Gun11,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Hurt,
                                   rid::Hum_Down1,
                                   rid::Hum_Down2,
                                   rid::Hum_Away,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Hum_Dead,
                                   rid::Hum_Dead,
                                   rid::Hum_Dead,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Hum_Spark4,
                                   N,
                                   N,
                                   N,
                                   N,
                                   rid::Hum_Spark9,
                                   rid::Hum_Spark10,
                                   rid::Hum_Spark11};
    fighter_test::ExpectRoutineWords(0x73B0C0, rest);
    EXPECT_EQ(g_u32(0x73B178), N);
    // Every data address is its KRex side-1 twin + 0xB7C.
    EXPECT_EQ(Fighter_Model(Hum_Side(), 0x665184 - 0x662500), 0x665D00u);
    EXPECT_EQ(Fighter_Model(Hum_Side(), 0x679204 - 0x662500), 0x679D80u);
}

class HumTest : public FighterRoomTest {
   protected:
    GuestAddr h_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        SetCharacter(9, 16, 1);
        MakeWaveRoom();
        h_ = PlaceFighter(0, 23, 0, 0, 0);
    }
    void Init() { Run(1); }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::Hum_Handler, h_}}, pads);
    }
    ObjectRecord& H() { return ObjAt(h_); }
    KRexWork& W() { return HumWork(); }
    GuestAddr Creature(u32 slot, u8 kind, i16 z, i16 x = 0) {
        const GuestAddr c = MakeTarget(slot, x, 0, z);
        ObjAt(c).kind = kind;
        return c;
    }
};

TEST_F(HumTest, InitSetsUpTheFighter) {
    Init();
    EXPECT_EQ(H().health, 2000);
    EXPECT_EQ(H().max_health, 2000);
    EXPECT_EQ(H().flags & kObjTargetable, 0u) << "not targetable until a reaction";
    EXPECT_EQ(H().state, 1);
    EXPECT_EQ(H().anim_set, 0x665D00u);
    EXPECT_EQ(H().cylinders_b, kHumSet);
    EXPECT_EQ(H().cylinders_a, 0x73B060u);
    EXPECT_EQ(H().hit_spheres, 0x73B070u);
    EXPECT_EQ(H().head_part, 3);
    EXPECT_EQ(W().foe, h_) << "no target: itself";
    EXPECT_EQ(g_u32(kPlayerWorkWord), h_ + kPlayerWorkOffset);
}

// The target list as the foe: with none the fighter looks at itself; a
// press of 0x08 retargets all around and turns in the same frame; a target
// gone inactive gives way to the next.
TEST_F(HumTest, TargetingTable) {
    Init();
    // No creature: head mode 1, Turn ends at once in Stand.
    Run(1, [](u32) { return Pads{0x08, 0x08, 0, 0}; });
    EXPECT_EQ(W().foe, h_);
    EXPECT_EQ(H().head_mode, 1);
    EXPECT_EQ(H().state_word & 0xFFFF, Sw(1, 0) & 0xFFFF);
    // One behind: found by the press, and the turn has begun.
    const GuestAddr behind = Creature(2, 2, -3000);
    H().state_word = Sw(1, 0, 1);
    Run(1, [](u32) { return Pads{0x08, 0x08, 0, 0}; });
    EXPECT_EQ(PlayerWorkOf(h_).target, behind);
    EXPECT_EQ(W().foe, behind);
    EXPECT_EQ(H().action, 2);
    EXPECT_EQ(H().step, 1);
    EXPECT_EQ(H().look_slot, ObjAt(behind).slot);
    // It goes inactive: the next creature takes its place.
    const GuestAddr next = Creature(4, 2, 3000);
    ObjAt(behind).flags = 0;
    Run(1);
    EXPECT_EQ(W().foe, next);
}

// The object test by the target's kind, and the dash (AttackRecord 35)
// hurting it only past its 30-frame warm-up and by the run-hurts table.
TEST_F(HumTest, TargetKindsCollisionAndTheDash) {
    struct Case {
        u8 kind;
        bool no_collision, dash_hurts;
    };
    const Case cases[] = {{2, true, true},   {3, false, false}, {4, true, true},    {8, false, false}, {9, false, true},
                          {15, false, true}, {23, true, true},  {33, false, false}, {39, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SetUp();
        SetFighterAnim(2, 4, {AttackBox{{0, 0, 0}, 4000, 0, 255, 255, 0, 2000, {0, 0}}});  // 40 frames
        Init();
        const GuestAddr foe = Creature(3, c.kind, 1500);
        PlayerWorkOf(h_).target = foe;
        Run(1);
        EXPECT_EQ((H().flags & kObjNoObjTest) != 0, c.no_collision);
        H().state_word = Sw(1, 4);
        i32 first_hit = -1;
        for (u32 f = 0; f < 40 && first_hit < 0; ++f) {
            H().x = 0;
            H().z = 0;
            ObjAt(foe).hit_damage = 0;
            ObjAt(foe).hit_cooldown = 0;
            ObjAt(foe).state_word = 1;
            Run(1, [](u32) { return Pads{0x1040, 0, 0, 0}; });
            ASSERT_EQ(H().action, 4);
            if (ObjAt(foe).hit_damage != 0) first_hit = static_cast<i32>(f);
        }
        EXPECT_EQ(first_hit, c.dash_hurts ? 30 : -1);
    }
}

// Creature blows through the real Player_Hurt: the kind as the action byte
// (1 on difficulty 0), weighing 0, 1, 2, 2; the accumulators' reactions;
// kind 3 never staggers.
TEST_F(HumTest, CreatureHurtsThroughPlayerHurt) {
    struct Case {
        u32 kind, difficulty;
        i32 a, b;
        u32 damage;
        u32 want;  // the reaction's StateWord low half, 0: kept
        i16 weight;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 20, 0, 0}, {1, 1, 0, 0, 20, 0, 1}, {2, 1, 150, 0, 20, 0x802, 2}, {3, 1, 150, 290, 20, 0x902, 2},
        {3, 1, 0, 0, 20, 0, 2}, {3, 0, 0, 0, 20, 0, 1}, {0, 0, 150, 0, 20, 0x802, 1}, {2, 1, 0, 290, 20, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " difficulty " << c.difficulty << " a " << c.a << " b "
                                        << c.b);
        SetUp();
        Init();
        Run(1);
        Gs().progress.difficulty = static_cast<u8>(c.difficulty);
        const GuestAddr cr = Creature(2, 2, 1500);
        W().acc_a = c.a;
        W().acc_b = c.b;
        H().health = 2000;
        H().hit_cooldown = 0;
        Player_Hurt(cr, c.damage, c.kind, 0);
        ASSERT_EQ(H().state, 2);
        const u16 taken = H().hit_damage;
        Run(1);
        EXPECT_EQ(W().head.weight, c.weight);
        if (c.want == 0) EXPECT_EQ(H().state_word & 0xFFFF, Sw(1, 0) & 0xFFFF);
        else EXPECT_EQ(H().state_word & 0xFFFF, c.want);
        EXPECT_EQ(H().health, 2000 - Damage_Scale(taken));
    }
    // Below 0: the dying.
    SetUp();
    Init();
    Run(1);
    H().health = 10;
    Player_Hurt(Creature(2, 2, 1500), 2000, 1, 0);
    Run(1);
    EXPECT_EQ(H().state_word & 0xFFFF, 0x803u);
    EXPECT_EQ(H().health, -1);
}

// A creature's hold (top state 5) runs main[2]: the hurt restores the state
// and takes the hold's zero damage; the object test comes back.
TEST_F(HumTest, AHoldRunsAsAHit) {
    Init();
    Run(1);
    const GuestAddr cr = Creature(2, 3, 1500);  // a kind the object test is on for
    PlayerWorkOf(h_).target = cr;
    Run(1);
    Player_Hold(cr, 0, rid::Nothing);
    ASSERT_EQ(H().state, 5);
    ASSERT_NE(H().flags & kObjNoObjTest, 0u);
    Run(1);
    EXPECT_EQ(H().state, 1);
    EXPECT_EQ(H().health, 2000);
    EXPECT_EQ(H().flags & kObjNoObjTest, 0u);
}

// A Gun9 landed on a raptor through the shot test: the blow five times its
// power, the cancel window of latch 0 opened, the landed flash in step 1
// only.
TEST_F(HumTest, ALandedGun9OnARaptor) {
    SetFighterAnim(8, 4, {AttackBox{{0, 0, 0}, 4000, 0, 255, 255, 0, 2000, {0, 0}}});
    Init();
    const GuestAddr raptor = Creature(3, 2, 600);
    PlayerWorkOf(h_).target = raptor;
    H().state_word = Sw(1, 9);
    FightLatchRef().cancel[0] = 0;
    bool hit = false;
    for (u32 f = 0; f < 30 && !hit; ++f) {
        Run(1);
        ASSERT_EQ(H().action, 9);
        hit = ObjAt(raptor).hit_damage != 0;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(ObjAt(raptor).hit_damage, 5 * 200);
    EXPECT_EQ(FightLatchRef().cancel[0], 10);
    EXPECT_EQ(H().lights[0].script, 0x679DCCu);
    H().lights[0].script = 0;
    H().step = 2;
    RoutineCall(rid::Hum_Spark9, h_);
    EXPECT_EQ(H().lights[0].script, 0u) << "not past step 1";
}

// The KRex Pick rules on this instance's work block.
TEST_F(HumTest, PickRowsOnTheHumInstance) {
    Init();
    const GuestAddr w = kHumWork;
    CheckPicks(h_, w + 0x5C, w + 0x00, w + 0x5E,
               {{rid::Hum_StandCtl, 0, 0, 0x08, 0, 2, 0, 0},
                {rid::Hum_StandCtl, 0, 0x20, 0, -5, 9, 1, 0},
                {rid::Hum_StandCtl, 0, 0x20, 0, 5, 9, 0, 0},
                {rid::Hum_StandCtl, 0, 0x1040, 0, 0, 4, 0, 0},
                {rid::Hum_WalkCtl, 1, 0x2000, 0, 0, fighter_test::kPickStays, 0, 40},
                {rid::Hum_SuperCtl, 6, 0x8000, 0, 0, fighter_test::kPickStays, 0, -20},
                {rid::Hum_Gun10Ctl, 10, 0x2000, 0, 0, fighter_test::kPickStays, 0, 40}});
}

TEST_F(HumTest, TheSuperOpensAtHalfHealth) {
    const u16 combo[4] = {0x1000, 0x4000, 0x1000, 0x0020};
    for (const i16 health : {i16{1001}, i16{1000}}) {
        SCOPED_TRACE(health);
        SetUp();
        Init();
        H().health = health;
        H().state_word = Sw(1, 0, 1);
        bool started = false;
        for (u32 i = 0; i < 4; ++i) {
            SuperMove().flash = 0;
            Run(1, [&](u32) { return Pads{0, combo[i], 0, 0}; });
            if (SuperMove_Active() && H().action == 6) started = true;
        }
        EXPECT_EQ(started, health == 1000);
    }
}

TEST_F(HumTest, TheDeathEndsTheGameOrTheBout) {
    for (const u8 game_type : {u8{1}, u8{2}}) {
        SCOPED_TRACE(int(game_type));
        SetUp();
        FrameBuffers();
        Init();
        Gs().game_type = game_type;
        SetFighterAnim(6, 10);  // 100 frames
        SetFighterAnim(7, 10);
        H().state_word = Sw(3, 8);
        for (u32 i = 0; i < 200 && H().step < 2; ++i) Run(1);
        ASSERT_EQ(H().step, 2);
        Gs().game_mode = 3;
        Flag_Set(kFlagFighterDone, 0);
        Run(1);
        EXPECT_EQ(Gs().game_mode == 4, game_type != 2);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), game_type == 2 ? 1u : 0u);
    }
}

}  // namespace
