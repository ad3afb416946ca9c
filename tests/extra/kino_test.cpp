// The KIno fighters: their state sets in the image, init, the regenerating
// super, the hurt body's choice of flinch, the About broken by a hit, the
// Bite2 held, Turn's cap, the dying's prop, and the input rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/kallo.h"
#include "extra/kino.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/fighter_room.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return Fighter_StateWord(top, action, step, variant);
}

TEST(KInoImage, TheStateSetsAreInTheImage) {
    FreshGuest();
    static_assert(kKInoSet2 + kKInoSetBytes == kKAlloSet1, "side 2 ends where the KAllo sets begin");
    for (const GuestAddr set : {kKInoSet1, kKInoSet2}) {
        SCOPED_TRACE(set);
        const u32 shift = set == kKInoSet1 ? 0 : 0x1330;
        const std::vector<u16> cylinders = {0,   0,   0,     300, 450, 0x103, 0,   0,   u16(-200),
                                            500, 500, 0x102, 0,   200, 200,   500, 500, 0x000};
        for (u32 i = 0; i < cylinders.size(); ++i) EXPECT_EQ(g_u16(set + 2 * i), cylinders[i]) << i;
        const std::vector<u16> wall = {0, 0, 0, 500, 500, 0};
        for (u32 i = 0; i < wall.size(); ++i) EXPECT_EQ(g_u16(set + 0x28 + 2 * i), wall[i]);
        const std::vector<u16> spheres = {0, 0, 0, 600, 600, 0x102, 0, 200, 200, 600, 600, 0};
        for (u32 i = 0; i < spheres.size(); ++i) EXPECT_EQ(g_u16(set + 0x38 + 2 * i), spheres[i]);
        const std::vector<u16> combo = {0, 0, 0x10, 0x10, 0x4000, 0x20, 0xFFFF, 0};
        for (u32 i = 0; i < combo.size(); ++i) EXPECT_EQ(g_u16(set + 0x50 + 2 * i), combo[i]);
        EXPECT_EQ(g_u32(set + 0x60 + 4), rid::KIno1_Normal + shift);
        EXPECT_EQ(g_u32(set + 0x70 + 4 * 8), rid::KIno1_PickBite2 + shift);
        EXPECT_EQ(g_u32(set + 0x70 + 4 * 5), rid::Nothing);
        EXPECT_EQ(g_u32(set + 0x98 + 4 * 9), rid::KIno1_Lunge + shift);
        EXPECT_EQ(g_u32(set + 0xC0 + 4 * 7), rid::KIno1_Hurt + shift);
        EXPECT_EQ(g_u32(set + 0xC0 + 4 * 9), rid::KIno1_Flinch9 + shift);
        EXPECT_EQ(g_u32(set + 0xE8 + 4 * 8), rid::KIno1_Dying + shift);
        EXPECT_EQ(g_u32(set + 0xE8 + 4 * 9), rid::KIno1_Dying + shift);
        EXPECT_EQ(g_u32(set + 0x110 + 4 * 7), rid::KIno1_Land7 + shift);
        EXPECT_EQ(g_u32(set + 0x110 + 4 * 9), rid::KIno1_Land9 + shift);
        const i16 power[10] = {0, 0, 0, 0, 0, 0, 0, 120, 150, 120}, id[10] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 2};
        for (u32 a = 0; a < 10; ++a) {
            EXPECT_EQ(g_i16(set + 0x138 + 2 * a), power[a]);
            EXPECT_EQ(g_i16(set + 0x14C + 2 * a), id[a]);
        }
    }
    EXPECT_EQ(rid::KIno2_Dying, 0x45F6A0u);
}

class KInoTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        Gs().game_type = 2;
        MakeFighterModel(fighter_test::kFighterModel1, kKInoAnimSet);
        MakeFighterModel(fighter_test::kFighterModel2, kKInoAnimSet);
        s1_ = PlaceFighter(1, 41, 0, 0, -1500);
        s2_ = PlaceFighter(2, 42, 0, 0, 1500, 2048);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KIno1_Handler, s1_}, {rid::KIno2_Handler, s2_}}, pads);
    }
    static Pads Sequence(u32 i) {
        constexpr u16 masks[4] = {0x10, 0x10, 0x4000, 0x20};
        return Pads{0, i < 4 ? masks[i] : u16(0), 0, 0};
    }
    KInoWork& W1() { return KInoWorkOf(KIno_Side(0)); }
    bool Bit1(u32 bit) { return Fighter_Bit(KIno_Side(0), KIno_Layout(), bit); }
};

TEST_F(KInoTest, InitSetsTheFighterUp) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        EXPECT_EQ(r.health, 1200);
        EXPECT_EQ(r.max_health, 1200);
        EXPECT_EQ(r.state_word, Sw(1, 0));
        EXPECT_EQ(r.head_part, 3);
        EXPECT_EQ(r.head_160, 2);
        EXPECT_EQ(r.pitch_step, 96);
        EXPECT_EQ(r.yaw_step, 128);
        EXPECT_NE(r.shadow & 0x20, 0);
    }
    EXPECT_EQ(ObjAt(s1_).anim_set, fighter_test::kFighterModel1 + kKInoAnimSet);
    EXPECT_EQ(ObjAt(s2_).anim_set, fighter_test::kFighterModel2 + kKInoAnimSet);
    EXPECT_EQ(ObjAt(s2_).cylinders_b, kKInoSet2);
    EXPECT_EQ(ObjAt(s2_).cylinders_a, kKInoSet2 + kKInoWall);
    EXPECT_EQ(ObjAt(s2_).hit_spheres, kKInoSet2 + kKInoSpheres);
    EXPECT_FALSE(Bit1(kFighterHeadOn));
}

// The super regenerates from half health or less: +1 a frame up to the
// maximum, then it ends; refused above half and while it runs; a hurt ends it.
TEST_F(KInoTest, TheSuperRegeneratesFromHalfHealth) {
    ObjectRecord& o = ObjAt(s1_);
    o.health = 601;
    Run(4, Sequence);
    EXPECT_FALSE(Bit1(kKInoRegenerating));
    EXPECT_EQ(ObjAt(s1_).health, 601);

    Run(12);  // the sequence's window runs out
    ObjAt(s1_).health = 600;
    Run(4, Sequence);
    EXPECT_TRUE(Bit1(kKInoRegenerating));
    EXPECT_TRUE(SuperMove_Active());
    EXPECT_EQ(ObjAt(s1_).health, 601);
    SuperMove().flash = 0;
    Run(12);
    Run(4, Sequence);  // no new start while it runs
    EXPECT_FALSE(SuperMove_Active());
    EXPECT_EQ(ObjAt(s1_).health, 617);
    u32 n = 0;
    for (; n < 700 && Bit1(kKInoRegenerating); ++n) {
        const i16 h = ObjAt(s1_).health;
        Run(1);
        if (Bit1(kKInoRegenerating)) {
            EXPECT_EQ(ObjAt(s1_).health, h + 1);
        }
    }
    EXPECT_EQ(ObjAt(s1_).health, 1200);
    EXPECT_EQ(n, 1200u - 617 + 1);  // the last frame goes past the maximum and ends it

    // A hurt ends it.
    Run(12);
    ObjAt(s1_).health = 500;
    Run(4, Sequence);
    ASSERT_TRUE(Bit1(kKInoRegenerating));
    ObjAt(s1_).hit_damage = 10;
    ObjAt(s1_).state_word = Sw(2, 4);
    RoutineCall(rid::KIno1_Hurt, s1_);
    EXPECT_FALSE(Bit1(kKInoRegenerating));
}

// The hurt body: the weight class by hit kind, the long flinch when
// committed, lunging or of class 3, the own window's half again, and the
// dying below 0 with the flinch chosen.
TEST_F(KInoTest, HurtChoosesTheFlinchAndTakesTheDamage) {
    struct Case {
        u8 kind;
        bool lunging, committed, window;
        i16 health;
        u32 top, action;
        i16 weight;
    } cases[] = {
        {4, false, false, false, 1000, 2, 8, 0}, {5, false, false, false, 1000, 2, 8, 1},
        {7, false, false, false, 1000, 2, 9, 3}, {4, true, false, false, 1000, 2, 9, 0},
        {6, false, true, false, 1000, 2, 9, 2},  {4, false, false, true, 1000, 2, 8, 0},
        {4, false, false, false, 5, 3, 8, 0},    {7, false, false, true, 5, 3, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " lunging " << c.lunging << " committed "
                                        << c.committed << " window " << c.window << " health " << c.health);
        SetUp();
        W1().bits = (c.lunging ? 1u << kKInoLunging : 0) | (c.committed ? 1u << kKInoCommitted : 0) |
                    1u << kKInoRegenerating;
        ObjectRecord& o = ObjAt(s1_);
        o.health = c.health;
        o.hit_damage = 100;
        o.fight_flags = c.window ? kFightWindow : 0;
        o.state_word = Sw(2, c.kind);
        RoutineCall(rid::KIno1_Hurt, s1_);
        const u16 d = c.window ? 150 : 100;
        EXPECT_EQ(ObjAt(s1_).hit_damage, d);
        EXPECT_EQ(W1().weight, c.weight);
        EXPECT_EQ(ObjAt(s1_).state, c.top);
        EXPECT_EQ(ObjAt(s1_).action, c.action);
        EXPECT_EQ(ObjAt(s1_).step, 1);
        EXPECT_EQ(ObjAt(s1_).health, c.top == 3 ? -1 : c.health - Damage_Scale(d));
        EXPECT_EQ(ObjAt(s1_).hit_cooldown, 10);
        EXPECT_EQ((ObjAt(s1_).flags & kObjTargetable) != 0, c.top == 2);
        EXPECT_EQ(W1().bits & (1u << 3 | 1u << 4 | 1u << 6), 0u);
    }
}

// The flinches end after frame 9 and 37, in Turn with 0x08 held (not 0x1000), else Stand.
TEST_F(KInoTest, TheFlinchesEndOnTheirFrames) {
    struct Case {
        u32 action;
        u16 held;
        i32 last;
        u32 then;
    } cases[] = {{8, 0, 9, 0}, {8, 0x08, 9, 2}, {9, 0x1008, 37, 0}, {9, 0x08, 37, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SetUp();
        ObjAt(s1_).state_word = Sw(2, c.action);
        Run(1, [&](u32) { return Pads{c.held, 0, 0, 0}; });
        i32 last = -1;
        for (u32 n = 0; n < 80 && ObjAt(s1_).state == 2; ++n) {
            last = ObjAt(s1_).anim_frame;
            Run(1, [&](u32) { return Pads{c.held, 0, 0, 0}; });
        }
        EXPECT_EQ(last, c.last);  // the next frame is past it
        EXPECT_EQ(ObjAt(s1_).state, 1);
        EXPECT_EQ(ObjAt(s1_).action, c.then);
    }
}

// A hit after 20 running frames of About turns the yaw by the 20 shares
// first; an About that runs out hands the half turn to the object.
TEST_F(KInoTest, AboutKeepsItsTurnWhenHitAndHandsItOverAtItsEnd) {
    for (const u32 v : {0u, 1u}) {
        SCOPED_TRACE(v);
        SetUp();
        // Key 1 starts at frame 2; 56 frames in all.
        std::vector<u32> keys(10, 6);
        keys[0] = keys[1] = 2;
        SetFighterKeys(v ? 3 : 2, keys);
        const i32 share = v ? -62 : 62;
        ObjectRecord& o = ObjAt(s1_);
        o.yaw = 100;
        o.state_word = Sw(1, 6, 0, v);
        RoutineCall(rid::KIno1_About, s1_);
        for (u32 n = 0; n < 20; ++n) RoutineCall(rid::KIno1_About, s1_);
        EXPECT_EQ(W1().turn, 20 * share);
        ObjAt(s1_).hit_damage = 1;
        ObjAt(s1_).state_word = Sw(2, 4);
        RoutineCall(rid::KIno1_Hurt, s1_);
        EXPECT_EQ(ObjAt(s1_).yaw, (100 + 20 * share) & 0xFFF);
        EXPECT_EQ(W1().turn, 0);

        ObjAt(s1_).yaw = 100;
        ObjAt(s1_).state_word = Sw(1, 6, 0, v);
        for (u32 n = 0; n < 100 && ObjAt(s1_).action == 6; ++n) RoutineCall(rid::KIno1_About, s1_);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
        EXPECT_EQ(ObjAt(s1_).yaw, (100 + (v ? -2048 : 2048)) & 0xFFF);
        EXPECT_EQ(ObjAt(s1_).anim_frame < 38, true);  // the stance started again
        EXPECT_EQ(W1().turn, 0);
    }
}

// Holding 0x20 through Bite2's first 22 frames starts it again from key 5.
TEST_F(KInoTest, HeldBiteTwoRestartsUpToFrameTwentyTwo) {
    // A start at key k shows frame k x that key's length: key 5 starts at frame 5; 66 frames in all.
    std::vector<u32> keys(16, 6);
    std::fill_n(keys.begin(), 6, 1);
    SetFighterKeys(5, keys);
    ObjectRecord& o = ObjAt(s1_);
    o.state_word = Sw(1, 8);
    Run(1, [](u32) { return Pads{0x40, 0, 0, 0}; });
    ASSERT_EQ(ObjAt(s1_).step, 1);
    i32 top = 0;
    for (u32 n = 0; n < 200; ++n) {
        Run(1, [](u32) { return Pads{0x20, 0, 0, 0}; });
        top = std::max<i32>(top, ObjAt(s1_).anim_frame);
    }
    EXPECT_EQ(ObjAt(s1_).action, 8) << "held, it never ends";
    EXPECT_LE(top, 23);  // every frame up to 22 starts key 5 again
    Run(60);
    EXPECT_EQ(ObjAt(s1_).action, 0);
}

// Turn stops after 20 frames even when the yaw is still short of the foe.
TEST_F(KInoTest, TurnEndsAfterTwentyFrames) {
    ObjectRecord& o = ObjAt(s1_);
    o.yaw = 0;
    o.state_word = Sw(1, 2);
    Run(1);
    u32 n = 0;
    for (; n < 40 && ObjAt(s1_).action == 2; ++n) {
        // The target keeps jumping from side to side: never reached.
        g_set_i16(KIno_Side(0).work + offsetof(KInoWork, target), static_cast<i16>(n % 2 ? 5000 : -5000));
        RoutineCall(rid::KIno1_Turn, s1_);
    }
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
}

// The dying spawns its prop on the frame that shows 45, then ends the bout.
TEST_F(KInoTest, TheDyingDropsItsPropAtFrameFortyFive) {
    SetFighterAnim(15, 6);  // 60 frames
    ObjectRecord& o = ObjAt(s2_);
    o.health = -1;
    o.state_word = Sw(3, 9);
    RoutineCall(rid::KIno2_Handler, s2_);
    g_fill(Gs().effect_objects, 0, EffectCount() * static_cast<u32>(sizeof(EffectObject)));
    i32 prop_at = -1;
    for (u32 n = 0; n < 100 && ObjAt(s2_).step == 1; ++n) {
        RoutineCall(rid::KIno2_Handler, s2_);
        for (u32 e = 0; e < EffectCount() && prop_at < 0; ++e) {
            const EffectObject& x = EffAt(Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * e);
            if (x.type == 12 && x.param[0] == 2 && x.param[1] == 40 && x.param[2] == 1) prop_at = ObjAt(s2_).anim_frame;
        }
    }
    EXPECT_EQ(prop_at, 45);
    ASSERT_EQ(ObjAt(s2_).step, 2);
    EXPECT_EQ(ObjAt(s2_).flags & 0x30, 0x30u);
    RoutineCall(rid::KIno2_Handler, s2_);
    EXPECT_EQ(Flag_Check(kFlagFighterDone), 1u);
}

// The timed actions: the committed bit over their middle frames, the
// Lunge's lunging bit and sound frame, and the frames they end on.
TEST_F(KInoTest, TheTimedActionsMarkTheirFramesAndEnd) {
    struct Case {
        const char* what;
        u32 body, action;
        u32 bit;
        i32 from, to;   // the frames that set the bit
        i32 end_frame;  // the frame the state changes on, -1: the animation's end
        i32 shots;
    } cases[] = {
        {"roar", rid::KIno1_Roar, 5, kKInoCommitted, 14, 49, -1, 0},
        {"bite", rid::KIno1_Bite, 7, kKInoCommitted, 14, 24, 29, 1},
        {"bite 2", rid::KIno1_Bite2, 8, kKInoCommitted, 21, 36, 43, 1},
        {"lunge", rid::KIno1_Lunge, 9, kKInoLunging, 21, 53, 65, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The starting keys last a frame each: Bite starts at frame 2, the Lunge at 14.
        SetKInoMoveAnims();
        const i32 shots = Gs().shots_fired;
        ObjAt(s1_).state_word = Sw(1, c.action);
        RoutineCall(c.body, s1_);
        EXPECT_EQ(Gs().shots_fired, shots + c.shots);
        i32 first = -1, last = -1;
        u32 n = 0;
        for (; n < 200 && ObjAt(s1_).action == c.action; ++n) {
            if (c.bit == kKInoCommitted) Fighter_SetBit(KIno_Side(0), KIno_Layout(), c.bit, false);
            RoutineCall(c.body, s1_);
            if (ObjAt(s1_).action == c.action && Bit1(c.bit)) {
                if (first < 0) first = ObjAt(s1_).anim_frame;
                last = ObjAt(s1_).anim_frame;
            }
        }
        ASSERT_LT(n, 200u);
        EXPECT_EQ(first, c.from);
        EXPECT_EQ(last, c.to);
        if (c.end_frame >= 0) {
            EXPECT_EQ(ObjAt(s1_).anim_frame, c.end_frame);
        }
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
    }
}

// The input rules: the first that holds chooses, none keeps the state, the
// moving ones steer by 40 after the rule.
TEST_F(KInoTest, ThePicksFollowTheirRulesInOrder) {
    constexpr u32 kStay = fighter_test::kPickStays;
    const GuestAddr w = KIno_Side(0).work;
    CheckPicks(s1_, w + offsetof(KInoWork, held), w + offsetof(KInoWork, pressed), w + offsetof(KInoWork, angle),
               {
                   {rid::KIno1_PickStand, 0, 0, 0x08, 5, 2, 0, 0},
                   {rid::KIno1_PickStand, 0, 0x08, 0x04, 5, 2, 0, 0},
                   {rid::KIno1_PickStand, 0, 0x60, 0, 5, 7, 0, 0},
                   {rid::KIno1_PickStand, 0, 0x50, 0, 5, 8, 0, 0},
                   {rid::KIno1_PickStand, 0, 0x10, 0, 5, 9, 0, 0},
                   {rid::KIno1_PickStand, 0, 0, 0x02, 5, 6, 0, 0},
                   {rid::KIno1_PickStand, 0, 0, 0x02, -1, 6, 1, 0},
                   {rid::KIno1_PickStand, 0, 0x5000, 0, 5, 3, 0, 0},
                   {rid::KIno1_PickStand, 0, 0x4000, 0, 5, 4, 0, 0},
                   {rid::KIno1_PickStand, 0, 0x2000, 0, 5, 1, 0, 0},
                   {rid::KIno1_PickStand, 0, 0, 0x01, 5, 5, 0, 0},
                   {rid::KIno1_PickStand, 0, 0, 0, 5, kStay, 0, 0},
                   {rid::KIno1_PickWalk, 1, 0x2000, 0x08, 5, 2, 0, 40},
                   {rid::KIno1_PickWalk, 1, 0x8020, 0, 5, 7, 0, -40},
                   {rid::KIno1_PickWalk, 1, 0x2000, 0x02, 0, 6, 1, 40},
                   {rid::KIno1_PickWalk, 1, 0x3000, 0, 5, 3, 0, 40},
                   {rid::KIno1_PickWalk, 1, 0x4000, 0, 5, 4, 0, 0},
                   {rid::KIno1_PickWalk, 1, 0, 0x01, 5, 0, 0, 0},
                   {rid::KIno1_PickWalk, 1, 0x2000, 0x01, 5, 5, 0, 40},
                   {rid::KIno1_PickWalk, 1, 0xA000, 0, 5, kStay, 0, 0},
                   {rid::KIno1_PickOn, 3, 0x08, 0, 5, 2, 0, 0},
                   {rid::KIno1_PickOn, 3, 0x20, 0, 5, 0, 0, 0},
                   {rid::KIno1_PickOn, 3, 0x1040, 0, 5, 8, 0, 0},
                   {rid::KIno1_PickOn, 3, 0x1010, 0, 5, 9, 0, 0},
                   {rid::KIno1_PickOn, 3, 0x9000, 0x01, 5, 5, 0, -40},
                   {rid::KIno1_PickOn, 3, 0x3000, 0, 5, kStay, 0, 40},
                   {rid::KIno1_PickBack, 4, 0x1008, 0, 5, 2, 0, 0},
                   {rid::KIno1_PickBack, 4, 0x4020, 0, 5, 7, 0, 0},
                   {rid::KIno1_PickBack, 4, 0x4000, 0x02, 5, 6, 0, 0},
                   {rid::KIno1_PickBack, 4, 0x4000, 0x01, 5, 5, 0, 0},
                   {rid::KIno1_PickBack, 4, 0x6000, 0, 5, kStay, 0, 40},
                   {rid::KIno1_Steer7, 7, 0xA000, 0x01, 5, kStay, 0, 0},
                   {rid::KIno1_Steer9, 9, 0x2000, 0, 5, kStay, 0, 40},
                   {rid::KIno1_PickBite2, 8, 0x8000, 0, 5, kStay, 0, -40},
               });
}

// The bites land on the other side with their power and attack id.
TEST_F(KInoTest, BiteLandsOnTheFoe) {
    SetFighterAnim(7, 4, {AttackBox{{0, 0, 1200}, 800, 10, 30, 255, 0, 800, {0, 0}}});
    ObjAt(s2_).z = 500;
    for (u32 f = 0; f < 40 && FighterViewOf(s2_).pending_hit == 0; ++f) Run(1, [](u32) { return Pads{0x20, 0, 0, 0}; });
    EXPECT_EQ(FighterViewOf(s2_).pending_hit, 1);
    EXPECT_EQ(FighterViewOf(s2_).attack_id, 1);
    EXPECT_EQ(ObjAt(s2_).hit_damage, 120);
}

}  // namespace
