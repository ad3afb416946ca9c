// The KAllo fighters: their state sets in the image, init, the input rules,
// the hurt body (the shared hit reaction), a bite landing on the other side, and the end of a dying.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "extra/fight_core.h"
#include "extra/fighter_kit.h"
#include "extra/kallo.h"
#include "extra/multicam.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/effect_object.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::Pads;

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return top | action << 8 | step << 16 | variant << 24;
}

TEST(KAlloImage, TheStateSetsAndCameraTablesAreInTheImage) {
    FreshGuest();
    for (const GuestAddr set : {kKAlloSet1, kKAlloSet2}) {
        const u32 shift = set == kKAlloSet1 ? 0 : 0x2320;
        EXPECT_EQ(g_u16(set + 0x30 + 6), 1200);  // the wall cylinder's radius
        EXPECT_EQ(g_u16(set + 0x40 + 6), 900);   // sphere 0
        EXPECT_EQ(g_u8(set + 0x40 + 11), 1);
        EXPECT_EQ(g_u8(set + 0x40 + 36 + 11), 0);  // the last sphere
        const std::vector<u16> combo = {0, 0, 0x1000, 0x4000, 0x1000, 0x20, 0xFFFF, 0};
        for (u32 i = 0; i < combo.size(); ++i) EXPECT_EQ(g_u16(set + 0x70 + 2 * i), combo[i]);
        EXPECT_EQ(g_u32(set + 0x80), rid::KAllo1_Init + shift);
        EXPECT_EQ(g_u32(set + 0x90 + 4 * 2), rid::Nothing);
        EXPECT_EQ(g_u32(set + 0xD0 + 4 * 15), rid::KAllo1_Sweep + shift);
        EXPECT_EQ(g_u32(set + 0x110 + 4 * 7), rid::KAllo1_Hurt + shift);
        EXPECT_EQ(g_u32(set + 0x140 + 4 * 10), rid::KAllo1_DyingSide + shift);
        EXPECT_EQ(g_u32(set + 0x170 + 4 * 13), rid::KAllo1_LandBite + shift);
        const i16 power[4] = {120, 160, 100, 140}, id[4] = {1, 2, 0, 1};
        for (u32 a = 12; a < 16; ++a) {
            EXPECT_EQ(g_i16(set + 0x1B0 + 2 * a), power[a - 12]);
            EXPECT_EQ(g_i16(set + 0x1D0 + 2 * a), id[a - 12]);
        }
    }
    EXPECT_EQ(g_u16(kCamCharMin + 2 * 9), 12000);
    EXPECT_EQ(g_u32(kCamRoutines + 4 * 5), rid::MultiCam_Pair);
    EXPECT_EQ(g_u32(kCamAvgRadius), 2500u);
    EXPECT_EQ(g_u32(kCamFollowRadius), 4000u);
}

class KAlloTest : public FighterRoomTest {
   protected:
    GuestAddr s1_ = 0, s2_ = 0;
    void SetUp() override {
        FighterRoomTest::SetUp();
        Gs().game_type = 2;
        s1_ = PlaceFighter(1, 33, 0, 0, -1500);
        s2_ = PlaceFighter(2, 34, 0, 0, 500);
        Run(1);
    }
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::KAllo1_Handler, s1_}, {rid::KAllo2_Handler, s2_}}, pads);
    }
    KAlloWork& W1() { return KAlloWorkOf(KAllo_Side(0)); }
};

TEST_F(KAlloTest, InitSetsTheFighterUp) {
    for (const GuestAddr o : {s1_, s2_}) {
        const ObjectRecord& r = ObjAt(o);
        EXPECT_EQ(r.health, 1500);
        EXPECT_EQ(r.flags & 0x0B, 0x0Bu);
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.head_part, 3);
        EXPECT_EQ(r.draw_flags, 3);
        EXPECT_NE(r.shadow & 0x20, 0);
    }
    EXPECT_EQ(ObjAt(s1_).hit_spheres, kKAlloSet1 + kKAlloSpheres);
    EXPECT_EQ(ObjAt(s2_).hit_spheres, kKAlloSet2 + kKAlloSpheres);
    EXPECT_EQ(ObjAt(s1_).look_slot, 2);
    EXPECT_EQ(ObjAt(s2_).look_slot, 1);
}

TEST_F(KAlloTest, StandPicksByTheRulesInOrder) {
    struct Case {
        u16 held, pressed;
        u32 action;
    } cases[] = {
        {0x1060, 0, 13}, {0x0028, 0, 12}, {0x0020, 0, 14}, {0, 0x02, 6},  {0x1040, 0, 4}, {0x1000, 0, 3},
        {0x0008, 0, 7},  {0x4000, 0, 5},  {0x2000, 0, 1},  {0, 0x01, 11}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.held << " " << c.pressed);
        ObjAt(s1_).state_word = Sw(1, 0, 1);
        Run(1, [&](u32) { return Pads{c.held, c.pressed, 0, 0}; });
        EXPECT_EQ(ObjAt(s1_).action, c.action);
    }
}

TEST_F(KAlloTest, HurtChoosesTheReactionAndTakesTheDamage) {
    struct Case {
        u8 kind, sphere;
        bool window, committed, super_on;
        u32 action;
        u16 damage;  // before the difficulty's scaling
    } cases[] = {
        {4, 3, false, false, false, 8, 100},   // flinch
        {4, 0, false, false, false, 10, 150},  // thrown, x1.5 on sphere 0
        {4, 2, true, false, false, 8, 150},    // own window open: x1.5
        {4, 0, false, true, false, 11, 150},   // committed: knocked
        {7, 3, false, false, false, 9, 100},   // weight 3: long flinch
        {4, 0, false, false, true, 8, 37},     // super: a quarter, armour holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " sphere " << int(c.sphere));
        ObjectRecord& o = ObjAt(s2_);
        o.health = 1500;
        W1().bits = (c.committed ? 1u << 2 : 0) | (c.super_on ? 1u << 3 : 0);
        W1().armour = 500;
        W1().super_frames = c.super_on ? 100 : 0;
        o.hit_damage = 100;
        o.hit_sphere = c.sphere;
        o.fight_flags = c.window ? kFightWindow : 0;
        o.state_word = Sw(2, c.kind);
        RoutineCall(rid::KAllo1_Hurt, s2_);  // side 1's work block, on the object in slot 2
        EXPECT_EQ(ObjAt(s2_).action, c.action);
        EXPECT_EQ(ObjAt(s2_).step, 1);  // the reaction's step 0 ran this frame
        EXPECT_EQ(ObjAt(s2_).health, 1500 - Damage_Scale(c.damage));
        EXPECT_EQ(ObjAt(s2_).hit_cooldown, 10);
    }
}

// The hurt is the shared hit reaction with KAllo's choice: the local move
// stops, the head and the commitment drop, the weight is kept, and a blow
// that leaves exactly 0 health is already fatal (the refill still wins).
TEST_F(KAlloTest, TheHurtIsTheSharedReactionAndZeroHealthKills) {
    struct Case {
        i16 over;  // health: the scaled damage and this much more
        bool refill;
        i16 health;
        u32 top;
    } cases[] = {{0, false, -1, 3}, {1, false, 1, 2}, {0, true, 1500, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "over " << c.over << " refill " << c.refill);
        Flag_Set(kFlagFullHealth, c.refill ? 1 : 0);
        ObjectRecord& o = ObjAt(s1_);
        o.hit_damage = 100;
        o.hit_sphere = 3;
        o.fight_flags = 0;
        o.health = static_cast<i16>(Damage_Scale(100) + c.over);
        o.move[0] = o.move[1] = o.move[2] = 50;
        o.flags &= ~kObjTargetable;
        W1().bits = 1u << kFighterHeadOn | 1u << kFighterCommitted;
        o.state_word = Sw(2, 5);
        RoutineCall(rid::KAllo1_Hurt, s1_);
        const ObjectRecord& r = ObjAt(s1_);
        EXPECT_EQ(r.health, c.health);
        EXPECT_EQ(r.state, c.top);
        EXPECT_EQ(r.action, 11) << "committed: knocked down";
        EXPECT_EQ((r.flags & kObjTargetable) != 0, c.top == 2);
        EXPECT_EQ(r.move[0] | r.move[1] | r.move[2], 0);
        EXPECT_EQ(W1().bits & (1u << kFighterHeadOn | 1u << kFighterCommitted), 0u);
        EXPECT_EQ(W1().weight, 1);
        EXPECT_EQ(r.hit_cooldown, 10);
    }
    Flag_Set(kFlagFullHealth, 0);
}

TEST_F(KAlloTest, ADeathEndsTheBoutInTheVersusModeAndStrongBlowsDoNotWrap) {
    ObjectRecord& o = ObjAt(s2_);
    o.health = 10;
    o.hit_damage = 32767;
    o.hit_sphere = 0;
    o.state_word = Sw(2, 4);
    RoutineCall(rid::KAllo2_Hurt, s2_);
    EXPECT_EQ(ObjAt(s2_).health, -1);
    EXPECT_EQ(ObjAt(s2_).state, 3);
    EXPECT_EQ(ObjAt(s2_).action, 10);
    EXPECT_EQ(ObjAt(s2_).flags & kObjTargetable, 0u);
    ObjAt(s2_).step = 3;
    RoutineCall(rid::KAllo2_Handler, s2_);
    EXPECT_EQ(Flag_Check(kFlagFighterDone), 1u);
}

TEST_F(KAlloTest, SideOnesBiteLandsOnSideTwo) {
    // Keys of 4 frames: the bite starts at key 2, frame 8.
    SetFighterAnim(14, 4, {AttackBox{{0, 0, 1200}, 600, 10, 30, 255, 0, 600, {0, 0}}});
    u32 landed = 0;
    for (u32 f = 0; f < 40 && FighterViewOf(s2_).pending_hit == 0; ++f)
        Run(1, [&](u32) { return Pads{0x0028, 0, 0, 0}; });
    landed = FighterViewOf(s2_).pending_hit;
    EXPECT_EQ(landed, 1u);
    EXPECT_EQ(FighterViewOf(s2_).attack_id, 1);
    EXPECT_EQ(ObjAt(s2_).hit_damage, 120);
    EXPECT_EQ(Gs().shots_fired, 1);
}

TEST_F(KAlloTest, TheGlowRisesWithTheSuperAndFallsAfter) {
    W1().bits = 1u << 3;
    W1().super_frames = 40;
    W1().glow = 0;
    Run(15);
    EXPECT_EQ(W1().glow, 15);
    const PartRecord& p = PartAt(ObjAt(s1_).parts);
    EXPECT_EQ(p.r, 128 + 15 * 16 / 30);
    EXPECT_EQ(p.g, 128 - 15 * 32 / 30);
    Run(30);
    EXPECT_EQ(W1().bits & (1u << 3), 0u);
    EXPECT_LT(W1().glow, 30);
}

// The combo (0x1000, 0x4000, 0x1000, 0x20 pressed) starts the super, action
// 10 with the flash, at half health (750 of 1500) or below, or under (0,11),
// and never while a super runs.
TEST_F(KAlloTest, TheComboStartsTheSuperFromHalfHealth) {
    const u16 combo[4] = {0x1000, 0x4000, 0x1000, 0x0020};
    struct Case {
        i16 health;
        bool super_on, refill, starts;
    } cases[] = {{750, false, false, true},
                 {751, false, false, false},
                 {749, false, false, true},
                 {750, true, false, false},
                 {1500, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << (c.super_on ? " super on" : "") << (c.refill ? " (0,11)" : ""));
        SetUp();
        Flag_Set(kFlagFullHealth, c.refill ? 1 : 0);
        ObjAt(s1_).health = c.health;
        W1().bits = c.super_on ? 1u << kFighterSuper : 0;
        W1().super_frames = c.super_on ? 900 : 0;
        ObjAt(s1_).state_word = Sw(1, 0, 1);
        g_fill(kSuperMove, 0, sizeof(SuperMoveRecord));
        bool started = false;
        for (u32 i = 0; i < 4; ++i) {
            Run(1, [&](u32) { return Pads{0, combo[i], 0, 0}; });
            if (ObjAt(s1_).action == 10 && SuperMove_Active()) started = true;
        }
        EXPECT_EQ(started, c.starts);
        Flag_Set(kFlagFullHealth, 0);
    }
}

// The input rules of the moving and facing actions, called on their own with
// the work block's pad copies and head angle set: the first rule that
// matches chooses (1, action, 0, variant), none leaves the StateWord alone,
// and the moving ones steer by 70 after the rule.
TEST_F(KAlloTest, TheOtherPicksFollowTheirRulesInOrder) {
    constexpr u32 kStay = 0xFFFFFFFF;
    struct Case {
        u32 pick, action;
        u16 held, pressed;
        i16 angle;
        u32 want;  // action and variant chosen, or kStay
        u32 variant;
        i32 turn;  // the yaw's change
    } cases[] = {
        {rid::KAllo1_PickWalk, 1, 0x1060, 0, 5, 13, 0, 0},
        {rid::KAllo1_PickWalk, 1, 0x0028, 0, 5, 12, 0, 0},
        {rid::KAllo1_PickWalk, 1, 0x2020, 0, 5, 14, 0, 70},
        {rid::KAllo1_PickWalk, 1, 0x0010, 0, 5, 15, 0, 0},
        {rid::KAllo1_PickWalk, 1, 0x0010, 0, 0, 15, 1, 0},
        {rid::KAllo1_PickWalk, 1, 0, 0x02, -9, 6, 1, 0},
        {rid::KAllo1_PickWalk, 1, 0x1040, 0, 5, 4, 0, 0},
        {rid::KAllo1_PickWalk, 1, 0x9000, 0, 5, 3, 0, -70},
        {rid::KAllo1_PickWalk, 1, 0x0008, 0, 5, 7, 0, 0},
        {rid::KAllo1_PickWalk, 1, 0x4000, 0, 5, 5, 0, 0},
        {rid::KAllo1_PickWalk, 1, 0x2000, 0x01, 5, 11, 0, 70},
        {rid::KAllo1_PickWalk, 1, 0x2000, 0, 5, kStay, 0, 70},
        {rid::KAllo1_PickWalk, 1, 0x8000, 0, 5, kStay, 0, -70},
        {rid::KAllo1_PickWalk, 1, 0, 0x01, 5, 0, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x0008, 0, 5, 2, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x0060, 0, 5, 0, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x1060, 0, 5, 13, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x1028, 0, 5, 12, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x1020, 0, 5, 14, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x1050, 0, -1, 15, 1, 0},
        {rid::KAllo1_PickOn, 3, 0x1040, 0x02, 5, 6, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x1040, 0x01, 5, 4, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x1000, 0x01, 5, 11, 0, 0},
        {rid::KAllo1_PickOn, 3, 0x3000, 0, 5, kStay, 0, 70},
        {rid::KAllo1_PickRun, 4, 0x0048, 0, 5, 2, 0, 0},
        {rid::KAllo1_PickRun, 4, 0x0040, 0, 5, 0, 0, 0},
        {rid::KAllo1_PickRun, 4, 0x1020, 0, 5, 3, 0, 0},
        {rid::KAllo1_PickRun, 4, 0x1060, 0, 5, 13, 0, 0},
        {rid::KAllo1_PickRun, 4, 0x1050, 0, 0, 15, 1, 0},
        {rid::KAllo1_PickRun, 4, 0x1040, 0x03, 5, 6, 0, 0},
        {rid::KAllo1_PickRun, 4, 0x1040, 0x01, 5, 11, 0, 0},
        {rid::KAllo1_PickRun, 4, 0x9040, 0, 5, kStay, 0, -70},
        {rid::KAllo1_PickBack, 5, 0x0028, 0, 5, 2, 0, 0},
        {rid::KAllo1_PickBack, 5, 0x4028, 0, 5, 12, 0, 0},
        {rid::KAllo1_PickBack, 5, 0x4020, 0, 5, 14, 0, 0},
        {rid::KAllo1_PickBack, 5, 0x4010, 0, 5, 15, 0, 0},
        {rid::KAllo1_PickBack, 5, 0x4000, 0x03, -3, 6, 1, 0},
        {rid::KAllo1_PickBack, 5, 0x4000, 0x01, 5, 11, 0, 0},
        {rid::KAllo1_PickBack, 5, 0x6000, 0, 5, kStay, 0, 70},
        {rid::KAllo1_PickBack, 5, 0x2000, 0x01, 5, 0, 0, 70},
        {rid::KAllo1_PickFace, 7, 0x1048, 0, 5, 4, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x1000, 0, 5, 3, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x2020, 0, 5, 0, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x0028, 0x04, 5, 2, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x0028, 0, 5, 12, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x0018, 0, 0, 15, 1, 0},
        {rid::KAllo1_PickFace, 7, 0x2008, 0x02, 5, 6, 0, 0},
        {rid::KAllo1_PickFace, 7, 0xA008, 0x01, 5, 8, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x8008, 0x01, 5, 8, 1, 0},
        {rid::KAllo1_PickFace, 7, 0x0008, 0x01, 5, 11, 0, 0},
        {rid::KAllo1_PickFace, 7, 0x0008, 0, 5, kStay, 0, 0},
        {rid::KAllo1_PickStep, 8, 0x1040, 0, 5, 4, 0, 0},
        {rid::KAllo1_PickStep, 8, 0x1008, 0, 5, 3, 0, 0},
        {rid::KAllo1_PickStep, 8, 0x0000, 0x01, 5, 0, 0, 0},
        {rid::KAllo1_PickStep, 8, 0x0028, 0x04, 5, 12, 0, 0},
        {rid::KAllo1_PickStep, 8, 0x0018, 0, -7, 15, 1, 0},
        {rid::KAllo1_PickStep, 8, 0x0008, 0x03, 5, 6, 0, 0},
        {rid::KAllo1_PickStep, 8, 0x2008, 0x01, 5, 11, 0, 0},
        {rid::KAllo1_PickStep, 8, 0xA008, 0, 5, kStay, 0, 0},
        {rid::KAllo1_Steer13, 13, 0x8000, 0x01, 5, kStay, 0, -70},
        {rid::KAllo1_Steer14, 14, 0x2000, 0x02, 5, kStay, 0, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action << " held " << std::hex << c.held << " pressed "
                                        << c.pressed << std::dec << " angle " << c.angle);
        ObjectRecord& o = ObjAt(s1_);
        o.state_word = Sw(1, c.action, 1, 0);
        o.yaw = 1000;
        W1().held = c.held;
        W1().pressed = c.pressed;
        W1().angle = c.angle;
        RoutineCall(c.pick, s1_);
        EXPECT_EQ(ObjAt(s1_).state_word, c.want == kStay ? Sw(1, c.action, 1, 0) : Sw(1, c.want, 0, c.variant));
        EXPECT_EQ(ObjAt(s1_).yaw, 1000 + c.turn);
    }
}

// The dyings frame by frame: the first animation's hand-over, the sinking,
// the shake, the flare at the drop frame, and the final step by game type.
TEST_F(KAlloTest, TheDyingsSinkShakeAndDropThenEndTheBoutOrTheGame) {
    struct Case {
        u32 action, variant;
        u32 first, second;  // the two animations
        i32 handover;       // the first animation's last frame before the second
        i32 shake, sink_first, sink_last, drop;
        u8 game_type;
    } cases[] = {
        {8, 0, 20, 24, 14, 48, 38, 78, 86, 2},
        {11, 0, 20, 24, 14, 48, 38, 78, 86, 0},
        {10, 0, 21, 25, 9, 27, 17, 57, 52, 2},
        {10, 1, 23, 26, 9, 27, 17, 57, 52, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dying " << c.action << " variant " << c.variant << " game type "
                                        << int(c.game_type));
        SetUp();
        FrameBuffers();  // the game over draws its last picture
        Gs().game_type = c.game_type;
        SetFighterAnim(c.first, 4);    // 40 frames
        SetFighterAnim(c.second, 10);  // 100 frames
        ObjectRecord& o = ObjAt(s2_);
        o.health = -1;
        o.state_word = Sw(3, c.action, 0, c.variant);
        RoutineCall(rid::KAllo2_Handler, s2_);
        EXPECT_EQ(ObjAt(s2_).step, 1);
        EXPECT_EQ(ObjAt(s2_).flags & kObjTargetable, 0u);
        EXPECT_EQ(ObjAt(s2_).shadow & 0x20, 0);
        i32 last_first = -1;
        for (u32 i = 0; i < 60 && ObjAt(s2_).step == 1; ++i) {
            last_first = ObjAt(s2_).anim_frame;
            RoutineCall(rid::KAllo2_Handler, s2_);
        }
        ASSERT_EQ(ObjAt(s2_).step, 2);
        EXPECT_EQ(last_first, c.handover);  // the next frame is past it
        // The fixture's model has no effect descriptors, so the dying's effects
        // take whatever slots they find: free them for the drop.
        g_fill(Gs().effect_objects, 0, EffectCount() * static_cast<u32>(sizeof(EffectObject)));
        Flag_Set(kFlagShakeRunning, 0);
        u32 sinks = 0;
        i32 shake_at = -1, drop_at = -1;
        for (u32 i = 0; i < 200 && ObjAt(s2_).step == 2; ++i) {
            const i16 y = ObjAt(s2_).y;
            RoutineCall(rid::KAllo2_Handler, s2_);
            const i32 f = ObjAt(s2_).anim_frame;
            if (ObjAt(s2_).y != y) {
                EXPECT_EQ(ObjAt(s2_).y, y + 6);
                EXPECT_GE(f, c.sink_first);
                EXPECT_LE(f, c.sink_last);
                ++sinks;
            }
            if (shake_at < 0 && Flag_Check(kFlagShakeRunning) != 0) shake_at = f;
            for (u32 e = 0; e < EffectCount() && drop_at < 0; ++e) {
                const EffectObject& x = EffAt(Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * e);
                if (x.type == 12 && x.param[0] == 2 && x.param[1] == 60 && x.param[2] == 1) {
                    drop_at = f;
                    EXPECT_EQ(ObjAt(s2_).flags & 0x30, 0x30u);
                }
            }
        }
        ASSERT_EQ(ObjAt(s2_).step, 3);
        EXPECT_EQ(shake_at, c.shake);
        EXPECT_EQ(sinks, static_cast<u32>(c.sink_last - c.sink_first + 1));
        EXPECT_EQ(drop_at, c.drop);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
        RoutineCall(rid::KAllo2_Handler, s2_);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), c.game_type == 2 ? 1u : 0u);
        EXPECT_EQ(Gs().game_mode == 4, c.game_type != 2);
    }
}

// The timed actions frame by frame, each body run alone from its entry: the
// animation it starts, the head bit, the shot count of the attacks, the
// frame its committed window opens, and the frame and state it ends in,
// with and without the super move.
TEST_F(KAlloTest, TheTimedActionsStartTheirAnimationsAndEndOnTheirFrames) {
    constexpr i32 kNone = -1;
    constexpr u32 kFace3 = Sw(1, 7, 3, 0), kStand = Sw(1, 0);
    struct Case {
        const char* what;
        u32 body, action, variant;
        bool super_on;
        u32 anim;
        bool head_on;
        i32 shots;
        i32 committed_from, committed_to;  // the frames that set the committed bit, kNone when none
        i32 end_frame;                     // kNone: the end of the animation
        u32 then;
    } cases[] = {
        {"roar", rid::KAllo1_Roar, 11, 0, false, 3, false, 0, 14, 43, 48, kStand},
        {"bite", rid::KAllo1_Bite, 12, 0, false, 14, false, 1, 21, 24, 35, kFace3},
        {"bite, super", rid::KAllo1_Bite, 12, 0, true, 14, false, 1, 21, 23, 24, kFace3},  // frame 24 ends first
        {"charge", rid::KAllo1_Charge, 13, 0, false, 15, false, 1, 17, 20, kNone, kStand},
        {"tail", rid::KAllo1_Tail, 14, 0, false, 11, false, 1, kNone, kNone, 28, kStand},
        {"tail, super", rid::KAllo1_Tail, 14, 0, true, 11, false, 1, kNone, kNone, 24, kStand},
        {"sweep", rid::KAllo1_Sweep, 15, 0, false, 16, false, 1, kNone, kNone, 35, kFace3},
        {"sweep 1, super", rid::KAllo1_Sweep, 15, 1, true, 17, false, 1, kNone, kNone, 30, kFace3},
        {"step", rid::KAllo1_Step, 8, 0, false, 12, true, 0, kNone, kNone, 20, kFace3},
        {"step 1, super", rid::KAllo1_Step, 8, 1, true, 13, true, 0, kNone, kNone, 15, kFace3},
        {"roar 9, super", rid::KAllo1_Roar9, 9, 0, true, 18, true, 0, kNone, kNone, 44, kStand},
        {"rage", rid::KAllo1_Rage, 10, 0, false, 8, false, 0, kNone, kNone, kNone, kStand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 10);  // 100 frames
        SetFighterAnim(8, 4);                                                         // rage: 40 frames
        SetFighterAnim(15, 2);                                                        // charge: 20 frames, from key 8
        W1().bits = c.super_on ? 1u << kFighterSuper : 0;
        W1().super_frames = c.super_on ? 500 : 0;
        const i32 shots = Gs().shots_fired;
        ObjectRecord& o = ObjAt(s1_);
        o.state_word = Sw(1, c.action, 0, c.variant);
        RoutineCall(c.body, s1_);
        EXPECT_EQ(ObjAt(s1_).step, 1);
        EXPECT_EQ((ObjAt(s1_).anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock,
                  c.anim);
        EXPECT_EQ(Fighter_Bit(KAllo_Side(0), KAllo_Layout(), kFighterHeadOn), c.head_on);
        EXPECT_EQ(Gs().shots_fired, shots + c.shots);
        i32 committed = kNone, committed_last = kNone;
        const u32 running = ObjAt(s1_).state_word;
        u32 n = 0;
        for (; n < 200 && ObjAt(s1_).state_word == running; ++n) {
            ObjAt(s1_).hit_cooldown = 3;
            Fighter_SetBit(KAllo_Side(0), KAllo_Layout(), kFighterCommitted, false);
            RoutineCall(c.body, s1_);
            if (Fighter_Bit(KAllo_Side(0), KAllo_Layout(), kFighterCommitted)) {
                if (committed == kNone) committed = ObjAt(s1_).anim_frame;
                committed_last = ObjAt(s1_).anim_frame;
                EXPECT_EQ(ObjAt(s1_).hit_cooldown, 0) << "no flash while committed";
            }
        }
        ASSERT_LT(n, 200u) << "never ended";
        EXPECT_EQ(ObjAt(s1_).state_word, c.then);
        EXPECT_EQ(committed, c.committed_from);
        EXPECT_EQ(committed_last, c.committed_to);
        if (c.end_frame != kNone) {
            EXPECT_EQ(ObjAt(s1_).anim_frame, c.end_frame);
        }
        if (c.action == 10) {
            EXPECT_TRUE(Fighter_Bit(KAllo_Side(0), KAllo_Layout(), kFighterSuper));
            EXPECT_EQ(W1().armour, 500);
        }
    }
}

// The moving actions frame by frame: walk starts still, on, run and back
// keep the forward speed they find and bring it a step a frame toward their
// target (a larger step and target in the super); none changes its own
// StateWord, and each starts its looping animation with the head on.
TEST_F(KAlloTest, TheMovesStartTheirLoopsAndBringTheSpeedToTheirTargets) {
    struct Case {
        const char* what;
        u32 body, action;
        bool super_on;
        u32 anim;
        i16 speed_in;      // the forward speed found
        i32 step, target;  // 0, 0: the speed is left alone after the start
        bool keeps;        // the start keeps the forward speed
    } cases[] = {
        {"walk", rid::KAllo1_Walk, 1, false, 0, 80, 0, 0, false},
        {"on", rid::KAllo1_On, 3, false, 0, 50, 30, 130, true},
        {"on, super", rid::KAllo1_On, 3, true, 0, 50, 40, 160, true},
        {"run", rid::KAllo1_Run, 4, false, 9, 130, 40, 220, true},
        {"run, super", rid::KAllo1_Run, 4, true, 9, 300, 50, 250, true},
        {"back", rid::KAllo1_Back, 5, false, 1, 0, 30, -100, true},
        {"back, super", rid::KAllo1_Back, 5, true, 1, 40, 40, -130, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 10);  // 100 frames
        W1().bits = c.super_on ? 1u << kFighterSuper : 0;
        W1().super_frames = c.super_on ? 500 : 0;
        ObjectRecord& o = ObjAt(s1_);
        o.state_word = Sw(1, c.action);
        o.move[0] = 11;
        o.move[1] = 22;
        o.move[2] = c.speed_in;
        RoutineCall(c.body, s1_);
        EXPECT_EQ(o.state_word, Sw(1, c.action, 1));
        EXPECT_EQ((o.anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock, c.anim);
        EXPECT_NE(o.anim_flags & kAnimLoop, 0);
        EXPECT_TRUE(Fighter_Bit(KAllo_Side(0), KAllo_Layout(), kFighterHeadOn));
        EXPECT_EQ(o.move[0], 0);
        EXPECT_EQ(o.move[1], 0);
        i32 v = c.keeps ? c.speed_in : 0;
        EXPECT_EQ(o.move[2], v);
        for (u32 f = 1; f <= 12; ++f) {
            RoutineCall(c.body, s1_);
            if (c.step != 0) v = v < c.target ? std::min(v + c.step, c.target) : std::max(v - c.step, c.target);
            EXPECT_EQ(o.move[2], v) << "frame " << f;
            EXPECT_EQ(o.anim_frame, f);
            EXPECT_EQ(o.state_word, Sw(1, c.action, 1));
        }
    }
}

// The turn and the face frame by frame: each remembers where the foe stood
// when it started and turns toward that point by 150 a frame. The turn hands
// over to the face (1, 7) in the frame it arrives; the face, turned, waits
// for its animation (19) past frame 15 and then loops animation 10 in its
// step 2. A fighter whose foe is itself turns no way: the turn faces at once.
TEST_F(KAlloTest, TheTurnAndTheFaceTurnToWhereTheFoeStood) {
    struct Case {
        const char* what;
        u32 body, action;
        i16 x, z;     // the foe's place when the action starts (the fighter at the origin facing 0)
        i32 bearing;  // of that place from the fighter
        bool alone;   // the fighter is its own foe
    } cases[] = {
        {"turn right", rid::KAllo1_Turn, 2, 3000, 0, 1024, false},
        {"turn left", rid::KAllo1_Turn, 2, -3000, 3000, 3584, false},
        {"turn alone", rid::KAllo1_Turn, 2, 3000, 0, 1024, true},
        {"face", rid::KAllo1_Face, 7, 3000, 3000, 512, false},
        {"face behind", rid::KAllo1_Face, 7, -3000, -3000, 2560, false},
        {"face alone", rid::KAllo1_Face, 7, 3000, 3000, 512, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 10);  // 100 frames
        ObjectRecord& o = ObjAt(s1_);
        o.x = 0;
        o.z = 0;
        o.yaw = 0;
        o.zone_target[0] = c.x;
        o.zone_target[1] = 0;
        o.zone_target[2] = c.z;
        if (c.alone) W1().foe = s1_;
        o.state_word = Sw(1, c.action);
        RoutineCall(c.body, s1_);
        if (c.action == 2 && c.alone) {
            EXPECT_EQ(o.state_word, Sw(1, 7));
            continue;
        }
        EXPECT_EQ(o.step, 1);
        EXPECT_EQ((o.anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock,
                  c.action == 2 ? 0u : 19u);
        EXPECT_TRUE(Fighter_Bit(KAllo_Side(0), KAllo_Layout(), kFighterHeadOn));
        // The point is remembered: the foe's moving on changes nothing now.
        o.zone_target[0] = 9999;
        o.zone_target[2] = -9999;
        const i32 want = c.alone ? 0 : c.bearing;
        i32 yaw = 0;
        for (u32 f = 1; f <= 30; ++f) {
            RoutineCall(c.body, s1_);
            if (!c.alone) {
                const i32 d = ((want - yaw + 2048) & 0xFFF) - 2048;
                yaw = (yaw + std::clamp(d, -150, 150)) & 0xFFF;
            }
            EXPECT_EQ(o.yaw, yaw) << "frame " << f;
            if (c.action == 2) {
                if (yaw == want) {
                    EXPECT_EQ(o.state_word, Sw(1, 7)) << "frame " << f;
                    break;
                }
                EXPECT_EQ(o.state_word, Sw(1, 2, 1, f)) << "frame " << f;
                continue;
            }
            const bool looping = yaw == want && f > 15;
            EXPECT_EQ(o.step, looping ? 2 : 1) << "frame " << f;
            if (looping) {
                EXPECT_EQ((o.anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock,
                          10u);
                break;
            }
        }
        EXPECT_EQ(o.yaw, want);
    }
}

// Roar 9 without a super holds its last frame until something else changes the state.
TEST_F(KAlloTest, RoarNineHoldsWithoutASuper) {
    W1().bits = 0;
    ObjAt(s1_).state_word = Sw(1, 9);
    for (u32 n = 0; n < 300; ++n) RoutineCall(rid::KAllo1_Roar9, s1_);
    EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 9, 1));
}

// The about-turn: a forty-eighth of the turn a frame into the work
// block, the hand-over at frame 35, and the turn made so far applied when a
// hit cuts it.
TEST_F(KAlloTest, TheAboutTurnHandsItsTurnOverAndAHitKeepsWhatItMade) {
    for (const u32 v : {0u, 1u}) {
        SCOPED_TRACE(v);
        SetUp();
        const i32 turn = v ? -0x800 : 0x800;
        SetFighterAnim(v ? 5 : 2, 10);
        ObjectRecord& o = ObjAt(s1_);
        o.yaw = 100;
        o.state_word = Sw(1, 6, 0, v);
        RoutineCall(rid::KAllo1_About, s1_);
        EXPECT_EQ(ObjAt(s1_).step, 1);
        EXPECT_EQ(W1().turn, 0);
        for (u32 n = 0; n < 4; ++n) RoutineCall(rid::KAllo1_About, s1_);
        EXPECT_EQ(W1().turn, 4 * (turn / 48));
        for (u32 n = 0; n < 200 && ObjAt(s1_).state_word != Sw(1, 0); ++n) RoutineCall(rid::KAllo1_About, s1_);
        EXPECT_EQ(ObjAt(s1_).state_word, Sw(1, 0));
        EXPECT_EQ(ObjAt(s1_).yaw, (100 + turn) & 0xFFF);
        EXPECT_EQ(W1().turn, 0);
        // Cut by a hit after 6 frames: the yaw takes the turn made.
        ObjAt(s1_).yaw = 100;
        ObjAt(s1_).state_word = Sw(1, 6, 0, v);
        for (u32 n = 0; n < 7; ++n) RoutineCall(rid::KAllo1_About, s1_);
        const i16 made = W1().turn;
        EXPECT_EQ(made, 6 * (turn / 48));
        ObjAt(s1_).hit_damage = 10;
        ObjAt(s1_).hit_sphere = 3;
        ObjAt(s1_).state_word = Sw(2, 4);
        RoutineCall(rid::KAllo1_Hurt, s1_);
        EXPECT_EQ(ObjAt(s1_).yaw, (100 + made) & 0xFFF);
        EXPECT_EQ(W1().turn, 0);
    }
}

}  // namespace
