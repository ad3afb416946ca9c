// The KRex fighters: their state sets in the image, the twin ids, init, the
// hurt rule with its two accumulators, the foe-kind tables and the trampling
// run, the super's gates, the long roar set from outside, the thuds on side
// 2's addresses and the dying.
#include <gtest/gtest.h>

#include <vector>

#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/krex.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/attack_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return top | action << 8 | step << 16 | variant << 24;
}

// The state set's rows as the data image holds them, the shapes as i16
// halves {x, y, z, radius, half-height, part | more << 8}.
TEST(KRexImage, BothStateSetsHoldTheirRows) {
    FreshGuest();
    const std::vector<u16> shapes = {0,   0,    200,    1000,   1100,   0x102,  0,
                                     0,   400,  600,    900,    0x103,  0,      1200,
                                     0,   1400, 2200,   0x100,  0,      0,      static_cast<u16>(-800),
                                     800, 1000, 16,  // cylinders
                                     0,   1200, 0,      1400,   2200,   0,      0,
                                     0,  // wall, 4 zero bytes
                                     0,   0,    600,    1300,   1300,   0x102,  0,
                                     0,   900,  1000,   1100,   0x103,  0,      1200,
                                     0,   1500, 2400,   0x100,  0,      0,      static_cast<u16>(-800),
                                     900, 1200, 16,  // spheres
                                     0,   0,    0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF,
                                     0};  // combo
    const i16 power[12] = {0, 0, 0, 0, 50, 0, 300, 0, 0, 200, 250, 200};
    const i16 ids[12] = {0, 0, 0, 0, 2, 0, 3, 0, 0, 3, 3, 3};
    const u32 N = rid::Nothing;
    for (const GuestAddr set : {kKRexSet1, kKRexSet2}) {
        SCOPED_TRACE(testing::Message() << std::hex << set);
        const u32 d = set == kKRexSet1 ? 0 : rid::KRex2_Handler - rid::KRex1_Handler;
        for (u32 i = 0; i < shapes.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), shapes[i]) << "half " << i;
        const std::vector<u32> tables = {
            rid::KRex1_Init, rid::KRex1_Normal, rid::KRex1_Hit, rid::KRex1_Die,
            // Pick
            rid::KRex1_PickStand, rid::KRex1_PickWalk, N, rid::KRex1_PickOn, rid::KRex1_PickRun, rid::KRex1_PickBack,
            rid::KRex1_Steer6, N, N, rid::KRex1_Steer9, rid::KRex1_Steer10, rid::KRex1_Steer11,
            // Action
            rid::KRex1_Stand, rid::KRex1_Walk, rid::KRex1_Turn, rid::KRex1_On, rid::KRex1_Run, rid::KRex1_Back,
            rid::KRex1_Super, rid::KRex1_Roar, rid::KRex1_LongRoar, rid::KRex1_Bite, rid::KRex1_Swing, rid::KRex1_Tail,
            // Hit
            rid::KRex1_Hurt, rid::KRex1_Hurt, rid::KRex1_Hurt, rid::KRex1_Hurt, rid::KRex1_Hurt, rid::KRex1_Hurt,
            rid::KRex1_Hurt, rid::KRex1_Hurt, rid::KRex1_Flinch8, rid::KRex1_Flinch9, rid::KRex1_Stagger,
            // Die
            N, N, N, N, N, N, N, N, rid::KRex1_Dying, rid::KRex1_Dying, rid::KRex1_Dying,
            // Land
            N, N, N, N, rid::KRex1_LandRun, N, N, N, N, rid::KRex1_LandBite, rid::KRex1_LandSwing, rid::KRex1_LandTail};
        for (u32 i = 0; i < tables.size(); ++i)
            EXPECT_EQ(g_u32(set + kKRexMain + 4 * i), tables[i] == N ? N : tables[i] + d) << "entry " << i;
        for (u32 a = 0; a < 12; ++a) {
            EXPECT_EQ(g_i16(set + kKRexPower + 2 * a), power[a]);
            EXPECT_EQ(g_i16(set + kKRexAttackId + 2 * a), ids[a]);
        }
    }
}

TEST(KRexImage, TwinIdsFollowTheirSideOneIds) {
#define KREX_PAIR(Name) {rid::KRex1_##Name, rid::KRex2_##Name},
    const std::vector<std::pair<u32, u32>> krex = {VSN_KREX_ROUTINES(KREX_PAIR)};
#undef KREX_PAIR
    for (const auto& [one, two] : krex) EXPECT_EQ(two, one + 0x1D30) << Routine_Name(one);
    EXPECT_EQ(rid::KRex2_Handler, 0x45B430u);
    EXPECT_EQ(rid::KRex2_Dying, 0x45CFA0u);
    for (const auto& [one, two] : krex) {
        EXPECT_NE(Routine_Find(one), nullptr);
        EXPECT_NE(Routine_Find(two), nullptr);
    }
}

// Side 2 addresses its data file 0x2A530 below side 1's addresses.
TEST(KRexSides, SideTwoReadsItsDataBelowSideOnesAddresses) {
    EXPECT_EQ(Fighter_Model(KRex_Side(0), 0x2C84), 0x665184u);
    EXPECT_EQ(Fighter_Model(KRex_Side(1), 0x2C84), 0x63AC54u);
    EXPECT_EQ(Fighter_Model(KRex_Side(1), 0x679204 - 0x662500), 0x64ECD4u);
    EXPECT_EQ(Fighter_Model(KRex_Side(0), 0x679204 - 0x662500) - Fighter_Model(KRex_Side(1), 0x679204 - 0x662500),
              static_cast<u32>(kKRexSide2Shift));
}

// The foe-kind tables against a model written from the family's list.
TEST(KRexSides, FoeKindTables) {
    for (u32 kind = 0; kind < 50; ++kind) {
        SCOPED_TRACE(kind);
        const bool outside = kind < 3 || kind > 38;
        const bool no_collision = outside || (kind >= 4 && kind <= 7) || (kind >= 10 && kind <= 14) ||
                                  (kind >= 16 && kind <= 32);
        const bool hurts = outside || (kind >= 4 && kind <= 7) || (kind >= 9 && kind <= 32);
        EXPECT_EQ(KRex_NoCollision(kind), no_collision);
        EXPECT_EQ(KRex_RunHurts(kind), hurts);
    }
}

class KRexTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        MakeFighterModel(fighter_test::kFighterModel1, 0x2C84);
        MakeFighterModel(fighter_test::kFighterModel2, 0x2C54);
        Gs().game_type = 2;
        s1_ = PlaceFighter(1, 35, 0, 0, -1500);
        s2_ = PlaceFighter(2, 36, 0, 0, 500, 2048);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KRex1_Handler, s1_}, {rid::KRex2_Handler, s2_}}, pads);
    }
    void RunOne(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KRex1_Handler, s1_}}, pads);
    }
    KRexWork& W1() { return KRexWorkOf(KRex_Side(0)); }
    KRexWork& W2() { return KRexWorkOf(KRex_Side(1)); }
    // A spawner of this descriptor took a slot of the effect pool since it
    // was cleared (the fixture's empty descriptors end it at once).
    static bool Spawned(GuestAddr descriptor) {
        for (u32 e = 0; e < EffectCount(); ++e) {
            const EffectObject& x = EffAt(Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * e);
            if (x.descriptor == descriptor) return true;
        }
        return false;
    }
    static void ClearEffects() {
        g_fill(Gs().effect_objects, 0, EffectCount() * static_cast<u32>(sizeof(EffectObject)));
    }
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock;
    }
};

TEST_F(KRexTest, InitSetsTheFighterUp) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        EXPECT_EQ(r.health, 2000);
        EXPECT_EQ(r.max_health, 2000);
        EXPECT_EQ(r.flags & 0x0B, 0x0Bu);
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.head_part, 3);
        EXPECT_EQ(r.head_160, 2);
        EXPECT_EQ(r.pitch_step, 21);
        EXPECT_EQ(r.yaw_step, 32);
        EXPECT_EQ(r.pitch_limit, 128);
        EXPECT_EQ(r.yaw_limit, 768);
        EXPECT_EQ(r.draw_flags, 3);
        EXPECT_EQ(r.shadow, 0xA0);
        EXPECT_EQ(r.shadow_size_x, 20000);
        EXPECT_EQ(r.shadow_size_z, 30000);
    }
    EXPECT_EQ(ObjAt(s1_).anim_set, 0x665184u);
    EXPECT_EQ(ObjAt(s2_).anim_set, 0x63AC54u);
    EXPECT_EQ(ObjAt(s1_).hit_spheres, kKRexSet1 + kKRexSpheres);
    EXPECT_EQ(ObjAt(s2_).cylinders_a, kKRexSet2 + kKRexWall);
    EXPECT_EQ(ObjAt(s2_).cylinders_b, kKRexSet2 + kKRexCylinders);
    EXPECT_EQ(ObjAt(s1_).look_slot, 2);
    EXPECT_EQ(ObjAt(s2_).look_slot, 1);
    EXPECT_EQ(W1().foe, s2_);
}

// One hit through the hurt body: the accumulators, the reaction it chooses
// (its step 0 runs in the same call) or the state kept with a hit effect
// drawn by the unsigned low byte of Rand8 modulo 3.
TEST_F(KRexTest, HurtTakesTheDamageIntoBothAccumulators) {
    constexpr u32 kKept = 0;
    const GuestAddr effects[3] = {0x677454, 0x6774D0, 0x677574};
    struct Case {
        const char* what;
        i32 a, b;
        u32 action;  // attack id + 4
        u16 damage;
        bool window;
        u32 before;  // the StateWord copy of the last frame
        u16 seed;
        u32 want;  // the reaction's action, or kKept
        i32 want_a, want_b;
        u16 taken;  // before the difficulty's scaling
    } cases[] = {
        {"light, below 160", 0, 0, 4, 100, false, Sw(1, 0, 1), 0x1234, kKept, 100, 100, 100},
        {"light, past 160", 61, 0, 4, 100, false, Sw(1, 0, 1), 0x0001, 8, 0, 100, 100},
        {"light, at 160", 60, 0, 4, 100, false, Sw(1, 0, 1), 0x1234, kKept, 160, 100, 100},
        {"past 160, at 300", 101, 240, 5, 60, false, Sw(1, 3, 1), 0x0002, 8, 0, 300, 60},
        {"past 160, past 300", 101, 241, 5, 60, false, Sw(1, 3, 1), 0x0002, 9, 0, 0, 60},
        {"past 160 and 300", 150, 250, 5, 60, false, Sw(1, 3, 1), 0x0002, 9, 0, 0, 60},
        {"past 300, not 160", 0, 299, 6, 60, false, Sw(1, 10, 1), 0x00FF, kKept, 60, 359, 60},
        {"own window: x1.5", 60, 0, 4, 70, true, Sw(1, 9, 1), 0x8000, 8, 0, 105, 105},
        {"id 3 at once", 0, 0, 7, 10, false, Sw(1, 0, 1), 0x4321, 10, 10, 10, 10},
        {"id 3 over a flinch", 200, 400, 7, 10, false, Sw(1, 0, 1), 0x0007, 10, 0, 0, 10},
        {"in a reaction: kept", 0, 0, 4, 20, false, Sw(2, 8, 1), 0x0F0F, kKept, 20, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SetFighterAnim(0, 60);
        ClearEffects();
        for (const GuestAddr e : effects) g_set_u32(e, kSpawnScriptEnd);  // the spawner ends where it began
        ObjectRecord& o = ObjAt(s1_);
        o.health = 2000;
        o.hit_cooldown = 0;
        W1().acc_a = c.a;
        W1().acc_b = c.b;
        std::memcpy(W1().head.state_copy, &c.before, 4);
        o.state_word = Sw(2, c.action);
        o.hit_damage = c.damage;
        o.fight_flags = c.window ? kFightWindow : 0;
        g_set_u16(kRand8State, c.seed);
        const u32 draw = (Rand8() & 0xFF) % 3;
        g_set_u16(kRand8State, c.seed);
        RoutineCall(rid::KRex1_Hurt, s1_);
        const ObjectRecord& r = ObjAt(s1_);
        EXPECT_EQ(W1().acc_a, c.want_a);
        EXPECT_EQ(W1().acc_b, c.want_b);
        EXPECT_EQ(r.health, 2000 - Damage_Scale(c.taken));
        EXPECT_EQ(r.hit_cooldown, 10);
        EXPECT_EQ(W1().head.weight, static_cast<i16>(c.action == 7 ? 3 : c.action == 4 ? 0 : c.action == 5 ? 1 : 2));
        if (c.want == kKept) {
            EXPECT_EQ(r.state_word & 0xFFFF, c.before & 0xFFFF);
            EXPECT_TRUE(Spawned(effects[draw])) << "effect " << draw;
        } else {
            EXPECT_EQ(r.state, 2);
            EXPECT_EQ(r.action, c.want);
            EXPECT_EQ(r.step, 1);  // the reaction's enter ran
            EXPECT_NE(r.flags & kObjTargetable, 0u);
            for (const GuestAddr e : effects) EXPECT_FALSE(Spawned(e));
        }
    }
}

TEST_F(KRexTest, TheAccumulatorsAndTheWarmUpDecay) {
    W1().acc_a = 100;
    W1().acc_b = 100;
    W1().warmup = 5;
    RunOne(1);
    EXPECT_EQ(W1().acc_a, 97);
    EXPECT_EQ(W1().acc_b, 98);
    EXPECT_EQ(W1().warmup, 4);
    W1().acc_a = 2;
    W1().acc_b = 1;
    RunOne(6);
    EXPECT_EQ(W1().acc_a, 0);
    EXPECT_EQ(W1().acc_b, 0);
    EXPECT_EQ(W1().warmup, 0);
    // The copy of the StateWord is this frame's.
    u32 copy;
    std::memcpy(&copy, W1().head.state_copy, 4);
    EXPECT_EQ(copy, ObjAt(s1_).state_word);
}

// A small first hit of ids 0-2 makes no reaction; they build up until A
// passes 160; id 3 staggers at once.
TEST_F(KRexTest, LightBlowsWaitForTheAccumulatorAndHeavyOnesStaggerAtOnce) {
    auto hit = [&](u32 id, u16 damage) {
        ObjAt(s1_).hit_damage = damage;
        ObjAt(s1_).state_word = Sw(2, id + 4);
        RoutineCall(rid::KRex1_Hurt, s1_);
    };
    u32 blows = 0;
    while (blows < 10) {
        hit(1, 50);
        ++blows;
        if (ObjAt(s1_).state != 1) break;
        RunOne(1);  // the decay of a frame between blows
    }
    EXPECT_EQ(blows, 4u);  // 50, 97, 144, 191: the fourth passes 160
    EXPECT_EQ(ObjAt(s1_).action, 8);
    SetUp();
    hit(3, 1);
    EXPECT_EQ(ObjAt(s1_).state_word & 0xFFFF, Sw(2, 10) & 0xFFFF);
}

// Foe kinds: the object test left out by the first table every frame, and
// the run's power (0 for its first 30 frames, then 50 in AttackRecord 35)
// by the second.
TEST_F(KRexTest, TheRunTramplesTheSmallFightersAfterItsWarmUp) {
    const u32 kinds[] = {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 3, 8, 43};
    for (const u32 kind : kinds) {
        SCOPED_TRACE(kind);
        SetUp();
        SetFighterAnim(2, 4, {AttackBox{{0, 0, 0}, 4000, 0, 255, 255, 0, 2000, {0, 0}}});  // 40 frames
        ObjAt(s2_).kind = static_cast<u8>(kind);
        g_fill(kAttackTable + 36 * 35, 0, 36);
        RunOne(1);
        // Both tables leave out 3, 8 and the big fighters 33-38 of these.
        const bool small = kind != 3 && kind != 8 && (kind < 33 || kind > 38);
        EXPECT_EQ((ObjAt(s1_).flags & kObjNoObjTest) != 0, small);
        ObjAt(s1_).state_word = Sw(1, 4);
        i32 first_hit = -1;
        for (u32 f = 0; f < 40 && first_hit < 0; ++f) {
            ObjAt(s1_).x = 0;
            ObjAt(s1_).z = -1500;
            RunOne(1, [](u32) { return Pads{0x1040, 0, 0, 0}; });
            ASSERT_EQ(ObjAt(s1_).action, 4);
            if (FighterViewOf(s2_).pending_hit != 0) first_hit = static_cast<i32>(f);
        }
        if (small) {
            EXPECT_EQ(first_hit, 30);  // the enter's frame, then 29 more of warm-up
            EXPECT_EQ(ObjAt(s2_).hit_damage, 50);
            EXPECT_EQ(AttackAt(35).damage[0], 50);
        } else {
            EXPECT_EQ(first_hit, -1);
        }
    }
}

TEST_F(KRexTest, TheSuperOpensAtHalfHealthOrWithTheRefill) {
    struct Case {
        i16 health;
        bool refill;
        u32 action;
        bool starts;
    } cases[] = {
        {1001, false, 0, false}, {1000, false, 0, true}, {2000, true, 0, true},
        {1000, false, 6, false}, {500, false, 1, true},
    };
    // Up, down, up, then 0x20: the pressed bits one frame apart.
    const u16 combo[4] = {0x1000, 0x4000, 0x1000, 0x0020};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " refill " << c.refill << " action " << c.action);
        SetUp();
        Flag_Set(kFlagFullHealth, c.refill ? 1 : 0);
        ObjAt(s1_).health = c.health;
        ObjAt(s1_).state_word = Sw(1, c.action, 1);
        g_set_u32(kKRexSet1 + kKRexCombo, 0);
        u32 started = 0;
        for (u32 i = 0; i < 4; ++i) {
            SuperMove().flash = 0;
            RunOne(1, [&](u32) { return Pads{0, combo[i], 0, 0}; });
            if (SuperMove_Active()) started = ObjAt(s1_).action == 6 ? 1 : 0;
        }
        EXPECT_EQ(started != 0, c.starts);
        Flag_Set(kFlagFullHealth, 0);
    }
}

// The long roar, started from outside: untouchable while it rises, the
// shake at frame 16, a loop held 120 frames, the end, then On.
TEST_F(KRexTest, TheLongRoarHoldsItsLoopAndEndsInOn) {
    SetFighterAnim(15, 3);  // 30 frames
    SetFighterAnim(16, 1);  // a short loop: the hold decides
    SetFighterAnim(17, 2);  // 20 frames
    ObjAt(s1_).state_word = Sw(1, 8);
    RoutineCall(rid::KRex1_LongRoar, s1_);
    EXPECT_EQ(ObjAt(s1_).step, 1);
    EXPECT_EQ(AnimOf(s1_), 15u);
    EXPECT_EQ(W1().hold, 120);
    EXPECT_EQ(ObjAt(s1_).lights[0].script, 0x679284u);
    Flag_Set(kFlagShakeRunning, 0);
    i32 shake = -1;
    u32 rising = 0;
    while (ObjAt(s1_).step == 1 && rising < 100) {
        ObjAt(s1_).hit_cooldown = 0;
        RoutineCall(rid::KRex1_LongRoar, s1_);
        EXPECT_EQ(ObjAt(s1_).hit_cooldown, 10);
        if (shake < 0 && Flag_Check(kFlagShakeRunning)) shake = ObjAt(s1_).anim_frame;
        ++rising;
    }
    EXPECT_EQ(shake, 16);
    ASSERT_EQ(ObjAt(s1_).step, 2);
    EXPECT_EQ(AnimOf(s1_), 16u);
    u32 held = 0;
    while (ObjAt(s1_).step == 2 && held < 300) {
        RoutineCall(rid::KRex1_LongRoar, s1_);
        ++held;
    }
    EXPECT_EQ(held, 120u);
    EXPECT_EQ(AnimOf(s1_), 17u);
    u32 ending = 0;
    while (ObjAt(s1_).action == 8 && ending < 100) {
        RoutineCall(rid::KRex1_LongRoar, s1_);
        ++ending;
    }
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 3));
}

// The footfalls of On, Run and Back and the thuds of the attacks on side
// 2: the shake flag and the thud's flash record in the object's light slot,
// at side 2's address of it, on the given frames.
TEST_F(KRexTest, ThudsFallOnTheirFramesWithSideTwosAddresses) {
    struct Case {
        u32 body, action;
        u32 key_frames, keys;  // the animation: every start key lies before the first thud
        std::vector<i32> frames;
    } cases[] = {
        {rid::KRex2_On, 3, 3, 25, {11, 60}},     {rid::KRex2_Run, 4, 2, 25, {10, 40}},
        {rid::KRex2_Back, 5, 3, 25, {10, 69}},   {rid::KRex2_Bite, 9, 3, 25, {13, 60}},
        {rid::KRex2_Swing, 10, 2, 30, {18, 50}}, {rid::KRex2_Stagger, 0, 3, 15, {13, 27}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Routine_Name(c.body));
        SetUp();
        for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterKeys(n, std::vector<u32>(c.keys, c.key_frames));
        ObjAt(s2_).state_word = c.body == rid::KRex2_Stagger ? Sw(2, 10) : Sw(1, c.action);
        std::vector<i32> seen;
        i32 last = 0;
        for (u32 n = 0; n < 90 && (ObjAt(s2_).action == c.action || c.body == rid::KRex2_Stagger); ++n) {
            Flag_Set(kFlagShakeRunning, 0);
            ObjAt(s2_).lights[0] = {};
            RoutineCall(c.body, s2_);
            if (c.body == rid::KRex2_Stagger && ObjAt(s2_).state != 2) break;
            if (ObjAt(s2_).anim_frame < last) break;  // a looping animation came round
            last = ObjAt(s2_).anim_frame;
            const bool shook = Flag_Check(kFlagShakeRunning) != 0;
            EXPECT_EQ(shook, ObjAt(s2_).lights[0].script == 0x64ECD4u) << "frame " << ObjAt(s2_).anim_frame;
            if (shook) seen.push_back(ObjAt(s2_).anim_frame);
        }
        EXPECT_EQ(seen, c.frames);
    }
}

TEST_F(KRexTest, PicksFollowTheirRulesInOrder) {
    constexpr u32 kStay = 0xFFFFFFFF;
    struct Case {
        u32 pick, action;
        u16 held, pressed;
        i16 angle;
        u32 want, variant;
        i32 turn;
    } cases[] = {
        {rid::KRex1_PickStand, 0, 0x0008, 0x04, 5, 2, 0, 0},
        {rid::KRex1_PickStand, 0, 0x1060, 0, 5, 10, 0, 0},
        {rid::KRex1_PickStand, 0, 0x0020, 0, 0, 9, 1, 0},
        {rid::KRex1_PickStand, 0, 0x0010, 0, 5, 11, 0, 0},
        {rid::KRex1_PickStand, 0, 0x1040, 0, 5, 4, 0, 0},
        {rid::KRex1_PickStand, 0, 0x1000, 0, 5, 3, 0, 0},
        {rid::KRex1_PickStand, 0, 0x4000, 0, 5, 5, 0, 0},
        {rid::KRex1_PickStand, 0, 0x8000, 0, 5, 1, 0, 0},
        {rid::KRex1_PickStand, 0, 0, 0x01, 5, 7, 0, 0},
        {rid::KRex1_PickStand, 0, 0, 0, 5, kStay, 0, 0},
        {rid::KRex1_PickWalk, 1, 0x3040, 0x20, 5, 10, 0, 40},
        {rid::KRex1_PickWalk, 1, 0x1060, 0, 5, 9, 0, 0},
        {rid::KRex1_PickWalk, 1, 0x1050, 0, 5, 11, 0, 0},
        {rid::KRex1_PickWalk, 1, 0x1040, 0, 5, 4, 0, 0},
        {rid::KRex1_PickWalk, 1, 0x0000, 0, 5, 0, 0, 0},
        {rid::KRex1_PickWalk, 1, 0xA000, 0, 5, kStay, 0, 0},  // both sides held: no turn
        {rid::KRex1_PickWalk, 1, 0x2000, 0x01, 5, 7, 0, 40},
        {rid::KRex1_PickOn, 3, 0x0008, 0, 5, 2, 0, 0},
        {rid::KRex1_PickOn, 3, 0x1060, 0, 5, 10, 0, 0},
        {rid::KRex1_PickOn, 3, 0x1040, 0, 5, 4, 0, 0},
        {rid::KRex1_PickOn, 3, 0x9000, 0, 5, kStay, 0, -40},
        {rid::KRex1_PickRun, 4, 0x1000, 0, 5, 3, 0, 0},
        {rid::KRex1_PickRun, 4, 0x1060, 0, 5, 10, 0, 0},
        {rid::KRex1_PickRun, 4, 0x1050, 0, 5, 11, 0, 0},
        {rid::KRex1_PickRun, 4, 0x0040, 0, 5, 0, 0, 0},
        {rid::KRex1_PickBack, 5, 0x0008, 0, 5, 2, 0, 0},
        {rid::KRex1_PickBack, 5, 0x4020, 0, 5, 9, 0, 0},
        {rid::KRex1_PickBack, 5, 0x4000, 0x01, 5, 7, 0, 0},
        {rid::KRex1_Steer6, 6, 0x2000, 0, 5, kStay, 0, 20},
        {rid::KRex1_Steer11, 11, 0x8000, 0, 5, kStay, 0, -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Routine_Name(c.pick) << " held " << std::hex << c.held << " pressed "
                                        << c.pressed);
        ObjectRecord& o = ObjAt(s1_);
        o.state_word = Sw(1, c.action, 1, 0);
        o.yaw = 1000;
        W1().held = c.held;
        W1().head.pressed = c.pressed;
        W1().angle = c.angle;
        RoutineCall(c.pick, s1_);
        EXPECT_EQ(ObjAt(s1_).state_word, c.want == kStay ? Sw(1, c.action, 1, 0) : Sw(1, c.want, 0, c.variant));
        EXPECT_EQ(ObjAt(s1_).yaw, 1000 + c.turn);
    }
}

// The dying: the death flash, the shake and the prop at frame 80, the dead
// flags at its end, then the bout's end in the versus or the game over.
TEST_F(KRexTest, TheDyingShakesAtEightyThenEndsTheBoutOrTheGame) {
    for (const u8 game_type : {u8{2}, u8{1}}) {
        SCOPED_TRACE(int(game_type));
        SetUp();
        FrameBuffers();  // the game over draws its last picture
        Gs().game_type = game_type;
        SetFighterAnim(6, 10);  // 100 frames
        ObjectRecord& o = ObjAt(s2_);
        o.health = 10;
        o.hit_damage = 500;
        o.state_word = Sw(2, 4);
        std::memcpy(W2().head.state_copy, "\x01\x00\x00\x00", 4);
        RoutineCall(rid::KRex2_Hurt, s2_);
        EXPECT_EQ(ObjAt(s2_).health, -1);
        EXPECT_EQ(ObjAt(s2_).state_word & 0xFFFF, Sw(3, 8) & 0xFFFF);
        EXPECT_EQ(ObjAt(s2_).step, 1);
        EXPECT_EQ(ObjAt(s2_).flags & kObjTargetable, 0u);
        EXPECT_EQ(ObjAt(s2_).lights[0].script, 0x679228u - kKRexSide2Shift);
        ClearEffects();
        Flag_Set(kFlagShakeRunning, 0);
        i32 shake = -1, prop = -1;
        for (u32 i = 0; i < 200 && ObjAt(s2_).step == 1; ++i) {
            RoutineCall(rid::KRex2_Handler, s2_);
            if (shake < 0 && Flag_Check(kFlagShakeRunning)) shake = ObjAt(s2_).anim_frame;
            for (u32 e = 0; e < EffectCount() && prop < 0; ++e) {
                const EffectObject& x = EffAt(Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * e);
                if (x.type == 12 && x.param[0] == 2 && x.param[1] == 100 && x.param[2] == 1)
                    prop = ObjAt(s2_).anim_frame;
            }
        }
        ASSERT_EQ(ObjAt(s2_).step, 2);
        EXPECT_EQ(shake, 80);
        EXPECT_EQ(prop, 80);
        // No wall test from then on; the object test stays the foe-kind
        // table's every frame (a KRex foe: on).
        EXPECT_EQ(ObjAt(s2_).flags & 0x30, 0x10u);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
        RoutineCall(rid::KRex2_Handler, s2_);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), game_type == 2 ? 1u : 0u);
        EXPECT_EQ(Gs().game_mode == 4, game_type != 2);
    }
}

// The landings act in step 1 only: the flash record and the effect by the
// variant (the run's flash alone).
TEST_F(KRexTest, LandingsFlashAndAttachByVariant) {
    struct Case {
        u32 land;
        u32 variant;
        GuestAddr flash, effect;  // 0: none
    } cases[] = {
        {rid::KRex1_LandBite, 0, 0x679250, 0x6762D0},  {rid::KRex1_LandBite, 1, 0x679250, 0x6763EC},
        {rid::KRex1_LandSwing, 0, 0x679270, 0x676D3C}, {rid::KRex1_LandSwing, 1, 0x679270, 0x676ED0},
        {rid::KRex1_LandTail, 0, 0x679260, 0x67669C},  {rid::KRex1_LandTail, 1, 0x679260, 0x6769EC},
        {rid::KRex1_LandRun, 1, 0x679250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Routine_Name(c.land) << " variant " << c.variant);
        for (const u32 step : {1u, 2u}) {
            ClearEffects();
            if (c.effect != 0) g_set_u32(c.effect, kSpawnScriptEnd);
            ObjAt(s1_).lights[0] = {};
            ObjAt(s1_).state_word = Sw(1, 9, step, c.variant);
            RoutineCall(c.land, s1_);
            EXPECT_EQ(ObjAt(s1_).lights[0].script, step == 1 ? c.flash : 0u) << "step " << step;
            if (c.effect != 0) {
                EXPECT_EQ(Spawned(c.effect), step == 1) << "step " << step;
            }
        }
    }
}

// The super: its flash at the start, the shake and the neutral tint at
// frame 56, Stand at its end.
TEST_F(KRexTest, TheSuperShakesAndTintsAtFrameFiftySix) {
    SetFighterAnim(3, 10);  // 100 frames
    Gs().tint[0] = 40;
    const i32 attacks = Gs().shots_fired;
    ObjAt(s1_).state_word = Sw(1, 6);
    RoutineCall(rid::KRex1_Super, s1_);
    EXPECT_EQ(ObjAt(s1_).lights[0].script, 0x679214u);
    EXPECT_EQ(Gs().shots_fired, attacks + 1);
    Flag_Set(kFlagShakeRunning, 0);
    i32 shake = -1;
    u32 n = 0;
    for (; n < 200 && ObjAt(s1_).action == 6; ++n) {
        RoutineCall(rid::KRex1_Super, s1_);
        if (shake < 0 && Flag_Check(kFlagShakeRunning)) {
            shake = ObjAt(s1_).anim_frame;
            EXPECT_EQ(Gs().tint[0], 128);
            EXPECT_EQ(Gs().tint[2], 128);
        }
    }
    EXPECT_EQ(shake, 56);
    EXPECT_EQ(Gs().shake_frames, 28);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
}

}  // namespace
