// The wave mode's character 8 on the KAllo machine: its state set in the
// image, its record, the kind that reaches it, its set-up, the pad rules
// with the nearer wall, the actions frame by frame with and without the
// power-up, the glow, the hit reaction (creature blows included), the super's
// gate and the two falls into the game over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "creatures/creature_attacks.h"
#include "extra/fight_core.h"
#include "extra/kallo.h"
#include "extra/xh22.h"
#include "gfx/core/motion_math.h"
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
#include "support/frame_buffers.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/floors.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;
using fighter_test::kPickStays;
using fighter_test::Pads;

// Packs the four state bytes into one word, the top state lowest and the variant highest, so that
// one compare checks all four. Sw(1, 7, 3) gives 0x30701, which is kGuard3. The arguments aren't
// masked: a value above 255 would spill into the next byte.
constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) {
    return top | action << 8 | step << 16 | variant << 24;
}
// kGuard3 is action 7 entered at step 3 rather than 0: the attacks and the side step end there,
// and Guard then goes to step 2 in the stance. kStand is action 0 at step 0, so its entry has yet
// to run.
constexpr u32 kGuard3 = 0x30701, kStand = 1;
// Bits of the work block's bits word. The power-up bit goes together with super_frames: Xh22_Glow
// clears it when that timer is 0, so a test that runs whole frames must set both. The guard phase
// bit is what the hit reaction reads to choose Blocked.
constexpr u32 kPowerUp = 1u << 3, kGuardPhase = 1u << 2, kFreeLook = 1u << 1;

// Pins the state set by absolute address, straight from the fresh image and before a routine has
// run. Tables here lie back to back, so one word too many or too few moves what comes after it and
// shows up as a run of failures from that point on.
TEST(Xh22Image, TheKAlloSetWithXh22Routines) {
    FreshGuest();
    // The shapes, golden: KAllo's lists of the same layout (x, y, z, radius, half height, part | more << 8).
    const std::vector<std::vector<u16>> shapes = {
        {0, 200, 500, 400, 500, 0x103},    {0, 1100, 0, 800, 1700, 0x100}, {0, 700, 0xFF9C, 650, 1000, 0x102},
        {0, 900, 0xFE0C, 600, 1400, 0x11}, {0, 0, 0, 1200, 1400, 0},       {0, 1100, 0, 900, 1700, 0x100},
        {0, 500, 0xFE0C, 700, 700, 0x111}, {0, 200, 500, 550, 500, 0x103}, {0, 700, 0xFF9C, 750, 1000, 0x2},
    };
    // The addresses are listed since the rows aren't evenly spaced: each takes 12 bytes, but the
    // fifth ends at 0x71B06C and the sixth starts at 0x71B070. Init points cylinders_b at the
    // first row, cylinders_a at the fifth and hit_spheres at the sixth. The halves are compared
    // unsigned, so 0xFF9C is -100 and 0xFE0C is -500.
    const GuestAddr rows[] = {0x71B030, 0x71B03C, 0x71B048, 0x71B054, 0x71B060, 0x71B070, 0x71B07C, 0x71B088, 0x71B094};
    for (u32 r = 0; r < shapes.size(); ++r)
        for (u32 i = 0; i < 6; ++i)
            EXPECT_EQ(g_u16(rows[r] + 2 * i), shapes[r][i]) << "shape row " << r << " half " << i;
    // Halves 2 to 5 are the four presses of the super, the same ones
    // TheSuperNeedsHalfHealthAndNoPowerUp feeds in, and 0xFFFF follows the last of them.
    const u16 sequence[] = {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_u16(0x71B0A0 + 2 * i), sequence[i]) << "sequence half " << i;
    // Both tables are indexed by the action number, and the four attacks sit at 12 to 15. Action
    // 13, the dash, has power 160 and id 2. The shot at 14 has id 0, the same value as the actions
    // without an attack, so the id alone doesn't tell whether an action strikes.
    for (u32 a = 0; a < 16; ++a) {
        const i16 power[4] = {120, 160, 100, 140};
        const u16 id[4] = {1, 2, 0, 1};
        EXPECT_EQ(g_i16(0x71B1E0 + 2 * a), a >= 12 ? power[a - 12] : 0) << "power " << a;
        EXPECT_EQ(g_u16(0x71B200 + 2 * a), a >= 12 ? id[a - 12] : 0) << "attack id " << a;
    }
    // MAIN, CTL, ACT, HIT, DIE and ATKHIT lie one after the other from 0x71B0B0.
    const u32 N = rid::Nothing, hr = rid::Xh22_HitReact, fall = rid::Xh22_Fall;
    // 76 words: 4 MAIN, 16 CTL, 16 ACT, 12 HIT, 12 DIE and 16 ATKHIT, which ends at 0x71B1E0 where
    // the power table starts. Inside a table the action byte is the index. HIT 0 to 7 all lead to
    // HitReact, which replaces the action with one of 8 to 11; DIE fills just those same four
    // numbers, so a death can keep the action the reaction chose.
    fighter_test::ExpectRoutineWords(0x71B0B0, {rid::Xh22_Init,
                                                rid::Xh22_Normal,
                                                rid::Xh22_Hit,
                                                rid::Xh22_Die,
                                                rid::Xh22_StandCtl,
                                                rid::Xh22_TurnCtl,
                                                N,
                                                rid::Xh22_WalkCtl,
                                                rid::Xh22_RunCtl,
                                                rid::Xh22_BackCtl,
                                                N,
                                                rid::Xh22_GuardCtl,
                                                rid::Xh22_StepCtl,
                                                N,
                                                N,
                                                N,
                                                rid::Xh22_ShotCtl,
                                                rid::Xh22_TurnPad,
                                                rid::Xh22_TurnPad14,
                                                N,
                                                rid::Xh22_Stand,
                                                rid::Xh22_Turn,
                                                rid::Xh22_TurnToFoe,
                                                rid::Xh22_Walk,
                                                rid::Xh22_Run,
                                                rid::Xh22_Back,
                                                rid::Xh22_TurnAbout,
                                                rid::Xh22_Guard,
                                                rid::Xh22_SideStep,
                                                rid::Xh22_Pose,
                                                rid::Xh22_Super,
                                                rid::Xh22_Roll,
                                                rid::Xh22_Lunge,
                                                rid::Xh22_Dash,
                                                rid::Xh22_Shot,
                                                rid::Xh22_Kick,
                                                hr,
                                                hr,
                                                hr,
                                                hr,
                                                hr,
                                                hr,
                                                hr,
                                                hr,
                                                rid::Xh22_Flinch,
                                                rid::Xh22_Flinch2,
                                                rid::Xh22_Thrown,
                                                rid::Xh22_Blocked,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                fall,
                                                fall,
                                                rid::Xh22_FallThrown,
                                                fall,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                N,
                                                rid::Xh22_SparkShot,
                                                rid::Xh22_SparkShot,
                                                rid::Xh22_SparkShot2,
                                                rid::Xh22_SparkKick});
    // The TurnPad's two ids name one routine.
    EXPECT_EQ(Routine_Find(rid::Xh22_TurnPad14), Routine_Find(rid::Xh22_TurnPad));
    // The two ids share a routine but keep their own names, so a lookup by name must go by the id
    // and not by the routine found.
    EXPECT_STREQ(Routine_Name(rid::Xh22_TurnPad14), "Xh22_TurnPad14");
    EXPECT_STREQ(Routine_Name(rid::Xh22_Lunge), "Xh22_Lunge");
    // The glow has no word in the tables above, so its registration is checked by its id.
    EXPECT_NE(Routine_Find(rid::Xh22_Glow), nullptr);
    // The save name's pattern right after the set is untouched.
    EXPECT_EQ(std::memcmp(g_ptr(0x71B220), "SAVE%02d.DAT", 12), 0);
    // Every data address is its KAllo side-1 twin + 0xAB4.
    EXPECT_EQ(Fighter_Model(Xh22_Side(), kKAlloAnimSet), 0x665D00u);
    EXPECT_EQ(Fighter_Model(Xh22_Side(), kKAlloHurtSpark), 0x675818u);
    EXPECT_EQ(Fighter_Model(Xh22_Side(), kKAlloBiteHit), 0x675450u);
    EXPECT_EQ(Fighter_Model(Xh22_Side(), kKAlloKnockDust), 0x676D24u);
    EXPECT_EQ(Fighter_Model(Xh22_Side(), kKAlloStartLight[1]), 0x677648u);
}

// Writes through the struct and reads back by raw address, which ties the field offsets to the
// guest layout. Each field gets a different number, so two swapped fields show up as well as a
// shifted one.
TEST(Xh22Image, TheFurtherWorkWordsLieInTheKAlloWorkBlock) {
    FreshGuest();
    KAlloWork& w = Xh22Work();
    w.weight = 1;
    w.turn = 2;
    w.armour = 3;
    w.glow = 4;
    w.super_frames = 5;
    w.remembered[0] = 6;
    const GuestAddr at[] = {0x746C58, 0x746C76, 0x746C80, 0x746C82, 0x746C84, 0x746C8C};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(g_i16(at[i]), static_cast<i16>(i + 1)) << std::hex << at[i];
}

// The kind table is filled by Area9_SetTables, so that call has to come before the lookup. Kind 22
// is also the kind the fixture below places.
TEST(Xh22Image, Area9Kind22RunsTheHandler) {
    FreshGuest();
    Area9_SetTables();
    EXPECT_EQ(Kind_Routine(KindTable::Objects, 22), rid::Xh22_Handler);
    EXPECT_NE(Routine_Find(rid::Xh22_Handler), nullptr);
}

// A room with character 8 placed as kind 22 and its first frame already run. Tests either run
// whole frames through the handler with Run, or call one routine with RoutineCall to see it
// without the pads and the glow that a full frame adds.
class Xh22Test : public FighterRoomTest {
   protected:
    GuestAddr x_ = 0;
    // The single frame at the end runs Init, so a test starts at kStand with health and tables
    // filled in. Some tests call SetUp again for each case to get a fresh fighter; x_ is then set
    // anew, which is why X() looks it up on each use.
    void SetUp() override {
        FighterRoomTest::SetUp();
        SetCharacter(8, 0, 1);
        MakeWaveRoom();
        x_ = PlaceFighter(0, 22, 0, 0, 0);
        Run(1);
    }
    // The optional pads callback supplies the input of each frame; without one the frames run with
    // the fixture's default input.
    void Run(u32 frames, const std::function<Pads(u32)>& pads = {}) {
        RunFighters(frames, {{rid::Xh22_Handler, x_}}, pads);
    }
    ObjectRecord& X() { return ObjAt(x_); }
    KAlloWork& W() { return Xh22Work(); }
    // Recovers the animation number from the address of its first key. The blocks are of equal
    // size and the key lies somewhere inside its own block, so the division drops the offset
    // within the block.
    u32 AnimOf() const {
        return (ObjAt(x_).anim_first_key - fighter_test::kFighterAnimRecords) / fighter_test::kFighterAnimBlock;
    }
};

// Init has already run in SetUp; the first group of checks reads what that frame left behind.
TEST_F(Xh22Test, InitSetsTheCharacterUp) {
    EXPECT_EQ(X().state_word, kStand);
    EXPECT_EQ(X().health, 1500);
    EXPECT_EQ(X().max_health, 1500);
    EXPECT_EQ(X().anim_set, 0x665D00u);
    EXPECT_EQ(X().cylinders_b, 0x71B030u);
    EXPECT_EQ(X().cylinders_a, 0x71B060u);
    EXPECT_EQ(X().hit_spheres, 0x71B070u);
    EXPECT_EQ(X().head_part, 3);
    EXPECT_EQ(W().foe, x_) << "no target: itself";
    // The next frame runs Normal: Stand's entry.
    Run(1);
    // The step going from 0 to 1 shows that the entry of Stand ran in this frame and not in the
    // one of Init.
    EXPECT_EQ(X().state_word, Sw(1, 0, 1));
    EXPECT_EQ(AnimOf(), 22u);
    // The work block holds a copy of the state word, and after the frame it must match the one in
    // the object record.
    EXPECT_EQ(g_u32(0x746C5A), Sw(1, 0, 1));
}

// The pad rules on the Xh22 instance (yaw 1000; the moving ones turn by 70).
TEST_F(Xh22Test, PadRulesInOrder) {
    // At frame 10 and above ShotCtl adds no turn of its own, so the rows below can expect the
    // pad's 70 alone.
    X().anim_frame = 20;  // ShotCtl past its turning frames
    const GuestAddr w = kXh22Work;
    // A row gives the routine, the current action, the pad bits, flag bits, a signed side value,
    // then the expected action, variant and turn. The rows fix the order of the rules: 0x1060 is a
    // Dash although 0x1040 alone is a Run and 0x0060 alone a Shot. Where the side value picks the
    // variant, zero or below gives 1 and above gives 0: Kick at 0 gives 1, TurnAbout at 1 gives 0.
    // 0x2000 turns by +70 and 0x8000 by -70, but not while standing.
    CheckPicks(x_, w + 0x50, w + 0x00, w + 0x52,
               {
                   {rid::Xh22_StandCtl, 0, 0x1060, 0, 5, 13, 0, 0},  // Dash: up, 0x40 and 0x20
                   {rid::Xh22_StandCtl, 0, 0x0060, 0, 5, 14, 0, 0},  // no up: Shot
                   {rid::Xh22_StandCtl, 0, 0x1020, 0, 5, 14, 0, 0},  // no 0x40: Shot
                   {rid::Xh22_StandCtl, 0, 0x0028, 0, 5, 12, 0, 0},  // Lunge
                   {rid::Xh22_StandCtl, 0, 0x0010, 0, 0, 15, 1, 0},  // Kick, side
                   {rid::Xh22_StandCtl, 0, 0, 0x02, 1, 6, 0, 0},     // TurnAbout, side
                   {rid::Xh22_StandCtl, 0, 0x1040, 0, 5, 4, 0, 0},
                   {rid::Xh22_StandCtl, 0, 0x1000, 0, 5, 3, 0, 0},
                   {rid::Xh22_StandCtl, 0, 0x0008, 0, 5, 7, 0, 0},
                   {rid::Xh22_StandCtl, 0, 0x4000, 0, 5, 5, 0, 0},
                   {rid::Xh22_StandCtl, 0, 0x2000, 0, 5, 1, 0, 0},  // Turn, and no turning here
                   {rid::Xh22_StandCtl, 0, 0, 0x01, 5, 11, 0, 0},
                   {rid::Xh22_StandCtl, 0, 0, 0, 5, kPickStays, 0, 0},
                   {rid::Xh22_TurnCtl, 1, 0x2008, 0, 5, 7, 0, 70},
                   {rid::Xh22_TurnCtl, 1, 0x8000, 0x01, 5, 11, 0, -70},
                   {rid::Xh22_TurnCtl, 1, 0, 0x01, 5, 0, 0, 0},
                   {rid::Xh22_WalkCtl, 3, 0x0008, 0, 5, 2, 0, 0},  // up released with 0x08: TurnToFoe
                   {rid::Xh22_WalkCtl, 3, 0, 0, 5, 0, 0, 0},
                   {rid::Xh22_WalkCtl, 3, 0x1060, 0, 5, 13, 0, 0},
                   {rid::Xh22_WalkCtl, 3, 0x1020, 0, 5, 14, 0, 0},
                   {rid::Xh22_WalkCtl, 3, 0x1040, 0x02, -2, 6, 1, 0},
                   {rid::Xh22_WalkCtl, 3, 0x1040, 0, 5, 4, 0, 0},
                   {rid::Xh22_WalkCtl, 3, 0x3000, 0, 5, kPickStays, 0, 70},
                   {rid::Xh22_RunCtl, 4, 0x0048, 0, 5, 2, 0, 0},
                   {rid::Xh22_RunCtl, 4, 0x1000, 0, 5, 3, 0, 0},
                   {rid::Xh22_RunCtl, 4, 0x1060, 0, 5, 13, 0, 0},
                   {rid::Xh22_RunCtl, 4, 0x1050, 0, -1, 15, 1, 0},
                   {rid::Xh22_RunCtl, 4, 0x9040, 0x01, 5, 11, 0, -70},
                   {rid::Xh22_BackCtl, 5, 0x0008, 0, 5, 2, 0, 0},
                   {rid::Xh22_BackCtl, 5, 0x1000, 0, 5, 0, 0, 0},
                   {rid::Xh22_BackCtl, 5, 0x4028, 0, 5, 12, 0, 0},
                   {rid::Xh22_BackCtl, 5, 0x6000, 0x01, 5, 11, 0, 70},
                   {rid::Xh22_GuardCtl, 7, 0x1048, 0, 5, 4, 0, 0},
                   {rid::Xh22_GuardCtl, 7, 0x0000, 0x04, 5, 0, 0, 0},
                   {rid::Xh22_GuardCtl, 7, 0x0008, 0x04, 5, 2, 0, 0},
                   {rid::Xh22_GuardCtl, 7, 0x0028, 0, 5, 12, 0, 0},
                   {rid::Xh22_GuardCtl, 7, 0x2008, 0, 5, 8, 0, 0},
                   {rid::Xh22_GuardCtl, 7, 0x8008, 0, 5, 8, 1, 0},
                   {rid::Xh22_GuardCtl, 7, 0x0008, 0x01, 5, 11, 0, 0},
                   {rid::Xh22_GuardCtl, 7, 0x0008, 0, 5, kPickStays, 0, 0},
                   {rid::Xh22_StepCtl, 8, 0x1000, 0, 5, 3, 0, 0},
                   {rid::Xh22_StepCtl, 8, 0x0000, 0, 5, 0, 0, 0},
                   {rid::Xh22_StepCtl, 8, 0x0018, 0, -7, 15, 1, 0},
                   {rid::Xh22_StepCtl, 8, 0xA008, 0x01, 5, 11, 0, 0},
                   {rid::Xh22_ShotCtl, 12, 0x8000, 0, 5, kPickStays, 0, -70},
                   {rid::Xh22_TurnPad, 13, 0x2000, 0x01, 5, kPickStays, 0, 70},
                   {rid::Xh22_TurnPad14, 14, 0x8000, 0, 5, kPickStays, 0, -70},
               });
}

// Guard's down picks the side step away from the nearer wall (the room's
// walls stand at x = +-5000; +1024 looks along +x at yaw 0).
TEST_F(Xh22Test, GuardDownStepsAwayFromTheNearerWall) {
    // At x = -3000 the wall at -5000 is 2000 away and the other 8000, so variant 0 is expected; at
    // 3000 the distances swap and so does the variant.
    for (const i16 x : {i16{-3000}, i16{3000}}) {
        SCOPED_TRACE(x);
        X().x = x;
        X().yaw = 0;
        X().state_word = Sw(1, 7, 1);
        // Down together with the guard button. The pad word is written by hand because GuardCtl is
        // called alone, without the handler.
        W().held = 0x4008;
        W().pressed = 0;
        // Makes sure the two probes really differ in this room; at equal distances there would be
        // no nearer wall for the expectation to rest on.
        ASSERT_NE(Wall_Dist(x_, -1024, 64), Wall_Dist(x_, 1024, 64));
        RoutineCall(rid::Xh22_GuardCtl, x_);
        EXPECT_EQ(X().state_word, Sw(1, 8, 0, x < 0 ? 0 : 1));
    }
}

// ShotCtl turns toward the foe point by 35 below frame 10, and not after.
TEST_F(Xh22Test, ShotCtlTurnsTowardTheFoeBelowFrame10) {
    // Frames 9 and 10 are the two sides of the limit: 9 still turns, 10 doesn't.
    for (const i32 frame : {9, 10}) {
        SCOPED_TRACE(frame);
        X().yaw = 0;
        X().zone_target[0] = 3000;  // the foe point on +x
        X().zone_target[2] = 0;
        X().anim_frame = static_cast<i16>(frame);
        W().held = 0;
        X().state_word = Sw(1, 12, 1);
        RoutineCall(rid::Xh22_ShotCtl, x_);
        // Compares the size of the turn and not its sign. Angle_Diff is used because a yaw
        // stepping below 0 may be stored wrapped, and a plain subtraction would then give a large
        // number.
        EXPECT_EQ(std::abs(Angle_Diff(X().yaw, 0)), frame < 10 ? 35 : 0);
    }
}

// Value_Approach's model: the speed moves toward the target by at most step.
i32 Approach(i32 v, i32 step, i32 target) {
    // The min and max stop the last step at the target instead of passing it. From 10 toward 130
    // by 30 the values are 40, 70, 100, 130 and then 130 again; from 10 toward -100 they are -20,
    // -50, -80, -100.
    if (v < target) return std::min(v + step, target);
    return std::max(v - step, target);
}

// Takes the routine from the ACT table at 0x71B100, so the tests also exercise the table. Act(12)
// reads 0x71B130, the lunge. The action must stay below 16, since the next word already belongs to
// HIT.
u32 Act(u32 action) { return g_u32(0x71B100 + 4 * action); }

// The moving actions' speeds frame by frame, with and without the power-up:
// x and y cleared on entry, the speed kept and then approached.
TEST_F(Xh22Test, SpeedsFrameByFrame) {
    // Step and target come in two pairs, the second for the power-up. The dash has the same speeds
    // as the run and differs in its animation.
    struct Case {
        u32 action, anim;
        i32 step, target, up_step, up_target;
    } cases[] = {{3, 0, 30, 130, 40, 160},
                 {4, 9, 40, 220, 50, 250},
                 {5, 1, 30, -100, 40, -130},
                 {13, 15, 40, 220, 50, 250}};
    for (const Case& c : cases) {
        for (const bool up : {false, true}) {
            SCOPED_TRACE(testing::Message() << "action " << c.action << (up ? " power-up" : ""));
            // The power-up bit is set without its timer. That holds here because the actions are
            // called directly: the glow, which drops the bit when the timer is 0, doesn't run.
            W().bits = up ? kPowerUp : 0;
            // Leftover values that give the entry something to act on: the 7s must be cleared,
            // while the 10 in z must survive as the starting speed.
            X().move[0] = X().move[1] = 7;
            X().move[2] = 10;
            X().state_word = Sw(1, c.action);
            // This first call is at step 0 and runs the entry, which doesn't approach the target
            // yet, so z is still 10 after it.
            RoutineCall(Act(c.action), x_);
            EXPECT_EQ(AnimOf(), c.anim);
            EXPECT_EQ(X().move[0], 0);
            EXPECT_EQ(X().move[1], 0);
            EXPECT_EQ(X().move[2], 10);
            i32 v = 10;
            // Eight frames are enough for each row to reach its target and stay there. The walk
            // with the power-up goes 50, 90, 130, 160; the run without it needs the longest, six
            // frames to 220.
            for (u32 f = 0; f < 8; ++f) {
                RoutineCall(Act(c.action), x_);
                v = Approach(v, up ? c.up_step : c.step, up ? c.up_target : c.target);
                ASSERT_EQ(X().move[2], v) << "frame " << f;
            }
        }
    }
}

// The timed actions from their entry: the animation, free look, the shot
// count, the guarded frames (bit 2 set, flash frames 0) and the frame and
// state they end in, with and without the power-up.
TEST_F(Xh22Test, TimedActionsFrameByFrame) {
    // Stands for "not seen" in the guarded frames and for "runs to the animation's end" in
    // end_frame. Frame numbers start at 0, so -1 can't be mistaken for one.
    constexpr i32 kNone = -1;
    struct Case {
        const char* what;
        u32 action, variant;
        bool up;
        u32 anim;
        bool look;
        i32 shots, guarded_from, guarded_to, end_frame;  // end kNone: the animation's end
        u32 then;
    } cases[] = {
        {"roll", 11, 0, false, 3, false, 0, 14, 43, 48, kStand},
        {"roll, power-up", 11, 0, true, 3, false, 0, 14, 43, 48, kStand},
        {"lunge", 12, 0, false, 14, false, 1, 21, 24, 35, kGuard3},
        {"lunge, power-up", 12, 0, true, 14, false, 1, 21, 23, 24, kGuard3},
        {"dash", 13, 0, false, 15, false, 1, 17, 20, kNone, kStand},
        {"shot", 14, 0, false, 11, false, 1, kNone, kNone, 28, kStand},
        {"shot, power-up", 14, 0, true, 11, false, 1, kNone, kNone, 24, kStand},
        {"kick", 15, 0, false, 16, false, 1, kNone, kNone, 35, kGuard3},
        {"kick 1, power-up", 15, 1, true, 17, false, 1, kNone, kNone, 30, kGuard3},
        {"side step", 8, 0, false, 12, true, 0, kNone, kNone, 20, kGuard3},
        {"side step 1, power-up", 8, 1, true, 13, true, 0, kNone, kNone, 15, kGuard3},
        {"pose, power-up", 9, 0, true, 18, true, 0, kNone, kNone, 44, kStand},
        {"super", 10, 0, false, 8, false, 0, kNone, kNone, kNone, kStand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh fighter, since the one before leaves its state, bits and timers
        // behind.
        SetUp();
        // Long animations let the actions with a fixed end frame reach it before the keys run out.
        // The lunge starts at key 2, which is frame 20 at ten frames a key, so 21 is the first
        // frame it can show as guarded.
        for (u32 n = 0; n < fighter_test::kFighterAnims; ++n) SetFighterAnim(n, 10);  // 100 frames
        // These two run to the end of their animation and are made short to finish within the 200
        // frames allowed. They must come after the loop, which would overwrite them. The dash
        // starts at key 8, frame 16 at two frames a key, so its guarded frames begin at 17.
        SetFighterAnim(8, 4);                                                         // super: 40 frames
        SetFighterAnim(15, 2);                                                        // dash: 20 frames, from key 8
        // Without the power-up the free look bit starts set, so the roll and the attacks must
        // clear it. With the power-up it starts clear, so the pose and the side step must set it
        // themselves.
        W().bits = c.up ? kPowerUp : kFreeLook;
        W().super_frames = c.up ? 500 : 0;
        const i32 shots = Gs().shots_fired;
        X().state_word = Sw(1, c.action, 0, c.variant);
        RoutineCall(Act(c.action), x_);
        EXPECT_EQ(X().step, 1);
        EXPECT_EQ(AnimOf(), c.anim);
        EXPECT_EQ((W().bits & kFreeLook) != 0, c.look);
        EXPECT_EQ(Gs().shots_fired, shots + c.shots);
        i32 from = kNone, to = kNone;
        // The word after the entry, at step 1. The loop takes the first change of it as the end of
        // the action, be it to another action or another step.
        const u32 running = X().state_word;
        u32 n = 0;
        for (; n < 200 && X().state_word == running; ++n) {
            // The cooldown is made nonzero and the guard bit cleared before each call, so what is
            // read afterwards was written by this very frame.
            X().hit_cooldown = 3;
            W().bits &= ~kGuardPhase;
            RoutineCall(Act(c.action), x_);
            if (W().bits & kGuardPhase) {
                // The first guarded frame stays in from while to moves on with each later one. The
                // lunge without the power-up gives 21 and 24.
                if (from == kNone) from = X().anim_frame;
                to = X().anim_frame;
                EXPECT_EQ(X().hit_cooldown, 0);
            }
        }
        ASSERT_LT(n, 200u) << "never ended";
        EXPECT_EQ(X().state_word, c.then);
        EXPECT_EQ(from, c.guarded_from);
        EXPECT_EQ(to, c.guarded_to);
        if (c.end_frame != kNone) {
            // The frame can still be read here because the state word has changed but the entry of
            // the next action hasn't run and started another animation.
            EXPECT_EQ(X().anim_frame, c.end_frame);
        }
        if (c.then == kGuard3) {
            // The speeds must be zero on leaving, so that the lunge's or the kick's motion doesn't
            // carry over into the guard.
            EXPECT_EQ(X().move[0], 0);
            EXPECT_EQ(X().move[2], 0);
            RoutineCall(Act(7), x_);  // Guard at step 3: the stance again at step 2
            EXPECT_EQ(X().state_word, Sw(1, 7, 2));
            EXPECT_EQ(AnimOf(), 10u);
        }
        // What the super leaves behind: the bit, the timer counted down by the glow, and the
        // armour used up by hits. HitReact and Glow can each end the power-up through their own
        // counter.
        if (c.action == 10) {
            EXPECT_NE(W().bits & kPowerUp, 0u);
            EXPECT_EQ(W().super_frames, 900);
            EXPECT_EQ(W().armour, 500);
        }
    }
}

// Animation n with 40 keys of one frame whose root position moves by (dx, dz) a key.
void RootKeys(u32 n, i16 dx, i16 dz) {
    // A key takes 16 bytes plus 6 for each part, rounded up to a multiple of 4: adding 19 and
    // clearing the low two bits does both. The root's x lies at byte 10 of the key and its z at
    // byte 14.
    constexpr u32 kKeyBytes = (6 * fighter_test::kFighterParts + 19) & ~3u, kRootAt = 4 + 6;
    const GuestAddr keys = fighter_test::kFighterAnimRecords + fighter_test::kFighterAnimBlock * n + sizeof(AnimRecord);
    // Writes 41 positions for 40 steps, so that the last step also has an end point. The positions
    // are held in 16 bits: 40 steps of 301 reach 12040, and a step above 819 would overflow.
    for (u32 k = 0; k <= 40; ++k) {
        g_set_i16(keys + kKeyBytes * k + kRootAt, static_cast<i16>(dx * static_cast<i32>(k)));
        g_set_i16(keys + kKeyBytes * k + kRootAt + 4, static_cast<i16>(dz * static_cast<i32>(k)));
    }
}

// The lunge's speed from frame 14 is the root step in z, 4/3 of it
// truncated with the power-up; the side step's x move is the root step in x.
TEST_F(Xh22Test, LungeAndSideStepTakeTheRootSteps) {
    // The negative root tells truncation from rounding down: 301 * 4 / 3 is 401 and -301 * 4 / 3
    // is -401, where rounding down would give -402.
    for (const bool up : {false, true}) {
        for (const i16 root : {i16{301}, i16{-301}}) {
            SCOPED_TRACE(testing::Message() << root << (up ? " power-up" : ""));
            // With one frame a key the frame number is the key number, so the root moves by
            // exactly dx or dz in each frame.
            SetFighterKeys(14, std::vector<u32>(40, 1));  // the lunge from key 2
            SetFighterKeys(12, std::vector<u32>(40, 1));
            RootKeys(14, 0, root);
            RootKeys(12, root, 0);
            W().bits = up ? kPowerUp : 0;
            X().state_word = Sw(1, 12);
            RoutineCall(Act(12), x_);
            std::vector<i32> speeds;
            while (X().anim_frame < 16) {
                // Cleared before each call, so a 0 in the list means the lunge wrote no speed in
                // that frame.
                X().move[2] = 0;
                RoutineCall(Act(12), x_);
                speeds.push_back(X().move[2]);
            }
            const i32 v = up ? root * 4 / 3 : root;
            ASSERT_GE(speeds.size(), 4u);
            // The loop stops on reaching frame 16, so the last four entries are frames 13, 14, 15
            // and 16, whatever frame the lunge began with.
            EXPECT_EQ(speeds[speeds.size() - 4], 0) << "frame 13";
            EXPECT_EQ(speeds[speeds.size() - 3], v) << "frame 14";
            EXPECT_EQ(speeds.back(), v) << "frame 16";
            // The side step.
            X().state_word = Sw(1, 8);
            RoutineCall(Act(8), x_);
            // The same root is expected with and without the power-up: the 4/3 belongs to the
            // lunge and not to the side step.
            for (u32 f = 0; f < 4; ++f) RoutineCall(Act(8), x_);
            EXPECT_EQ(X().move[0], root);
        }
    }
}

// The glow: up by 1 a frame to 30 with the power-up, down to 0 after; the
// colours by level on every part, the last ones kept at 0; the timer's end
// clears the power-up. It runs in the frame after the state routine.
TEST_F(Xh22Test, TheGlowRisesFallsAndTheTimerEndsThePowerUp) {
    // Works out the bytes from the level with divisions that truncate toward zero. Level 15 gives
    // 136, 112 and 116. Level 1 gives 128, 127 and 128, since only -32 / 30 leaves a whole step.
    auto colours = [&](i32 c) {
        const PartRecord& p = PartAt(ObjAt(x_).parts);
        EXPECT_EQ(p.r, static_cast<u8>(16 * c / 30 - 128)) << "level " << c;
        EXPECT_EQ(p.g, static_cast<u8>(-32 * c / 30 - 128)) << "level " << c;
        EXPECT_EQ(p.b, static_cast<u8>(-24 * c / 30 - 128)) << "level " << c;
    };
    // The timer of 40 is longer than the 30 frames of the rise, so the glow is held at its top for
    // a while before the power-up ends.
    W().bits = kPowerUp;
    W().super_frames = 40;
    W().glow = 0;
    Run(1);
    EXPECT_EQ(W().glow, 1);
    colours(1);
    Run(14);
    EXPECT_EQ(W().glow, 15);
    colours(15);
    // 35 frames have run by now, five more than the rise takes, which shows that the level stops
    // at 30.
    Run(20);
    EXPECT_EQ(W().glow, 30);
    colours(30);
    // The top level once more as plain numbers, so the formula in the lambda isn't the only
    // witness.
    const PartRecord& p = PartAt(ObjAt(x_).parts);
    EXPECT_EQ(p.r, 144);
    EXPECT_EQ(p.g, 96);
    EXPECT_EQ(p.b, 104);
    // Every part of the chain.
    u32 parts = 0;
    // Follows the next links to the end. The count afterwards makes sure the chain wasn't cut
    // short, in which case the loop would pass with few parts checked.
    for (GuestAddr q = ObjAt(x_).parts; q != 0; q = PartAt(q).next, ++parts) EXPECT_EQ(PartAt(q).r, 144);
    EXPECT_EQ(parts, fighter_test::kFighterParts);
    // Frame 40 takes the timer to 0: the power-up ends, and the glow falls.
    Run(4);
    EXPECT_EQ(W().super_frames, 1);
    EXPECT_NE(W().bits & kPowerUp, 0u);
    Run(1);
    EXPECT_EQ(W().super_frames, 0);
    EXPECT_EQ(W().bits & kPowerUp, 0u);
    // Fifteen frames bring the level from 30 to 15, so the frame that ended the power-up left it
    // at 30 and the fall began one frame later.
    Run(15);
    EXPECT_EQ(W().glow, 15);
    colours(15);
    Run(14);
    EXPECT_EQ(W().glow, 1);
    colours(1);
    Run(3);
    EXPECT_EQ(W().glow, 0);
    colours(1);  // the last colours stay
    // With the timer already 0 the bit goes at once.
    W().bits = kPowerUp;
    // The glow is called alone, with super_frames left at 0 by the run above.
    RoutineCall(rid::Xh22_Glow, x_);
    EXPECT_EQ(W().bits & kPowerUp, 0u);
}

// The hit reaction's rows: the bonuses in order, the choice, the power-up's
// own loss, the bits, and the death at 0 keeping action and form.
TEST_F(Xh22Test, HitReactRows) {
    // The blow starts as 100. The window or sphere 0 or 1 makes it 150, both make it 225, and
    // under the power-up 150 becomes 37, a quarter truncated. The choice has an order: class 3
    // gives Flinch2 even in guarded frames, guarded frames turn Thrown into Blocked, and a
    // power-up that survives the blow makes it a plain Flinch.
    struct Case {
        const char* what;
        u32 kind;
        u8 sphere;
        bool window, guard;
        i16 armour;  // 0: no power-up
        u16 damage;  // the damage after the bonuses
        u32 action;
        bool thrown_form;  // the variant comes from the direction rule
        bool up_after;
        i16 health;  // before; 0: the damage exactly (a death)
    } cases[] = {
        {"flinch", 4, 2, false, false, 0, 100, 8, false, false, 1500},
        {"window", 4, 2, true, false, 0, 150, 8, false, false, 1500},
        {"sphere 0: thrown", 4, 0, false, false, 0, 150, 10, true, false, 1500},
        {"sphere 1, window", 4, 1, true, false, 0, 225, 10, true, false, 1500},
        {"sphere 0 in a roll's frames: blocked", 4, 0, false, true, 0, 150, 11, false, false, 1500},
        {"class 3", 7, 0, false, true, 0, 150, 9, false, false, 1500},
        {"class 3, the power-up survives: flinch", 7, 0, false, false, 500, 37, 8, false, true, 1500},
        {"the power-up used up: the reaction stays", 4, 0, false, false, 1, 37, 10, true, false, 1500},
        {"health 0 kills", 4, 2, false, false, 0, 100, 8, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W().bits = kFreeLook | (c.guard ? kGuardPhase : 0) | (c.armour ? kPowerUp : 0);
        W().super_frames = c.armour ? 100 : 0;
        W().armour = c.armour;
        W().turn = 40;
        // The damage actually taken is the scaled one. It is asked for rather than written out, so
        // the rows don't depend on the scale in force.
        const u16 scaled = Damage_Scale(c.damage);
        // A row with health 0 gets exactly the damage it will take. What is left is then 0, which
        // must already count as a death.
        X().health = c.health != 0 ? c.health : static_cast<i16>(scaled);
        X().yaw = 300;
        X().hit_damage = 100;
        X().hit_sphere = c.sphere;
        // Half a turn plus 700. The expected variant compares the 700 with the yaw of 300: the
        // difference is positive, so the thrown form is 1.
        X().hit_direction = 2048 + 700;
        X().fight_flags = c.window ? kFightWindow : 0;
        X().state_word = Sw(2, c.kind);
        RoutineCall(rid::Xh22_HitReact, x_);
        const u32 form = c.thrown_form ? (Angle_Diff(700, 300) > 0 ? 1 : 0) : 0;
        EXPECT_EQ(X().action, c.action);
        EXPECT_EQ(X().variant, form);
        // The record keeps the damage after the bonuses but before the scale; the scaled value
        // comes off the health and the armour below.
        EXPECT_EQ(X().hit_damage, c.damage);
        EXPECT_EQ(X().yaw, 340) << "the turn sum added";
        EXPECT_EQ(W().turn, 0);
        EXPECT_EQ(W().bits & (kFreeLook | kGuardPhase), 0u);
        EXPECT_EQ((W().bits & kPowerUp) != 0, c.up_after);
        if (c.armour != 0) {
            // The armour loses the same scaled damage as the health. Starting from 1 it doesn't
            // last, and the power-up bit goes, yet the row still expects Thrown.
            EXPECT_EQ(W().armour, static_cast<i16>(c.armour - Damage_Scale(c.damage)));
        }
        EXPECT_EQ(X().hit_cooldown, 10);
        if (c.health != 0) {
            EXPECT_EQ(X().state, 2);
            // The action has changed from the incoming kind to one of 8 to 11, and its step 0 ran
            // inside the same call, so no frame is spent between the blow and the reaction.
            EXPECT_EQ(X().step, 1) << "the reaction's entry ran at once";
            EXPECT_EQ(X().health, c.health - scaled);
            EXPECT_NE(X().flags & kObjTargetable, 0u);
        } else {
            EXPECT_EQ(X().state, 3);
            // A death stores -1 and not the 0 that was left. The falls' test below starts from the
            // same value.
            EXPECT_EQ(X().health, -1);
            EXPECT_EQ(X().flags & kObjTargetable, 0u);
        }
    }
}

// A creature's blow through Player_Hurt leaves the sphere index at 0: the
// sphere rule (x1.5 and Thrown); the reaction's end is Stand.
TEST_F(Xh22Test, ACreatureBlowIsASphere0Hit) {
    // 40 frames for the animations of both thrown forms, so the reaction ends within the 60 frames
    // the loop below allows, whichever form is chosen.
    SetFighterAnim(21, 4);
    SetFighterAnim(23, 4);
    const GuestAddr cr = MakeTarget(3, 0, 0, 1500);
    X().hit_cooldown = 0;
    X().hit_sphere = 0;
    Player_Hurt(cr, 100, 1, 0);
    ASSERT_EQ(X().state, 2);
    // Read before the handler's frame, in which HitReact raises it. The checks use this value
    // instead of the 100 passed in, so they don't depend on what Player_Hurt does to the amount.
    const u16 taken = X().hit_damage;
    Run(1, [](u32) { return Pads{0x08, 0, 0, 0}; });
    EXPECT_EQ(X().action, 10);
    EXPECT_EQ(X().hit_damage, taken + taken / 2);
    EXPECT_EQ(X().health, 1500 - Damage_Scale(taken + taken / 2));
    EXPECT_EQ(Xh22Work().weight, 1);
    for (u32 i = 0; i < 60 && X().state == 2; ++i) Run(1, [](u32) { return Pads{0x08, 0, 0, 0}; });
    // The mask keeps state and action and leaves out step and variant.
    EXPECT_EQ(X().state_word & 0xFFFF, kStand) << "Stand, not TurnToFoe, even with 0x08 held";
}

// The super: the sequence completed at half health or below (or under
// (0,11)) and without a running power-up gives 0xA01 and Kof_Super.
TEST_F(Xh22Test, TheSuperNeedsHalfHealthAndNoPowerUp) {
    // One press goes in each frame, as newly pressed with nothing held, in the order of the
    // sequence in the image.
    const u16 combo[4] = {0x1000, 0x4000, 0x1000, 0x0020};
    struct Case {
        i16 health;
        bool up, refill, starts;
    } cases[] = {{750, false, false, true},
                 {751, false, false, false},
                 {750, true, false, false},
                 {1500, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << (c.up ? " power-up" : "") << (c.refill ? " (0,11)" : ""));
        SetUp();
        Flag_Set(kFlagFullHealth, c.refill ? 1 : 0);
        X().health = c.health;
        W().bits = c.up ? kPowerUp : 0;
        W().super_frames = c.up ? 900 : 0;
        X().state_word = Sw(1, 0, 1);
        bool started = false;
        for (u32 i = 0; i < 4; ++i) {
            // Cleared before each frame, so none starts with a flash left from an earlier press or
            // case.
            SuperMove().flash = 0;
            Run(1, [&](u32) { return Pads{0, combo[i], 0, 0}; });
            // Both signs must hold in the same frame. The result is kept in a variable since the
            // check runs after each press and not just after the last.
            if (X().action == 10 && SuperMove_Active()) started = true;
        }
        EXPECT_EQ(started, c.starts);
        // Put back so that the flag doesn't outlive the case.
        Flag_Set(kFlagFullHealth, 0);
    }
}

// Both falls through the handler in the wave mode: the hand-over, the
// shake, the sinking, the prop at the drop frame, the dead flags at the
// animation's end, then the game over.
TEST_F(Xh22Test, TheFallsSinkShakeDropAndEndTheGame) {
    // The first two numbers are the action and form, the next two the animations; the rest are
    // frames, the hand-over in the first animation and the others in the second. The sinking takes
    // 41 frames in each row, 38 to 78 or 17 to 57, and the shake starts 10 frames into it.
    struct Case {
        u32 action, variant, first, second;
        i32 handover, shake, sink_first, sink_last, drop;
    } cases[] = {
        {8, 0, 20, 24, 14, 48, 38, 78, 86},
        {11, 0, 20, 24, 14, 48, 38, 78, 86},
        {10, 0, 21, 25, 9, 27, 17, 57, 52},
        {10, 1, 23, 26, 9, 27, 17, 57, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fall " << c.action << " form " << c.variant);
        SetUp();
        FrameBuffers();
        // The lengths leave room for the frames in the table: the hand-over comes by frame 14 of
        // 40, the latest drop at frame 86 of 100.
        SetFighterAnim(c.first, 4);    // 40 frames
        SetFighterAnim(c.second, 10);  // 100 frames
        X().health = -1;
        X().state_word = Sw(3, c.action, 0, c.variant);
        Run(1);
        EXPECT_EQ(X().step, 1);
        EXPECT_EQ(AnimOf(), c.first);
        EXPECT_EQ(X().flags & kObjTargetable, 0u);
        EXPECT_EQ(X().shadow & 0x20, 0);
        i32 last_first = -1;
        for (u32 i = 0; i < 60 && X().step == 1; ++i) {
            // Noted before the frame runs, because after the hand-over anim_frame already counts
            // in the second animation.
            last_first = X().anim_frame;
            Run(1);
        }
        ASSERT_EQ(X().step, 2);
        EXPECT_EQ(last_first, c.handover);
        EXPECT_EQ(AnimOf(), c.second);
        // Empties the effects and the shake flag, so that what is found below was started during
        // the second animation.
        g_fill(Gs().effect_objects, 0, EffectCount() * static_cast<u32>(sizeof(EffectObject)));
        Flag_Set(kFlagShakeRunning, 0);
        u32 sinks = 0;
        i32 shake_at = -1, drop_at = -1;
        for (u32 i = 0; i < 200 && X().step == 2; ++i) {
            const i16 y = X().y;
            Run(1);
            const i32 f = X().anim_frame;
            // The bounds and the count work together: 41 frames with movement, all within 38 to
            // 78, mean that the body sinks in each frame of the range and in none outside it.
            if (X().y != y) {
                EXPECT_GE(f, c.sink_first);
                EXPECT_LE(f, c.sink_last);
                ++sinks;
            }
            if (shake_at < 0 && Flag_Check(kFlagShakeRunning) != 0) shake_at = f;
            // Looks through the whole effect pool after each frame until the prop turns up, known
            // by its type and three parameters, so drop_at is the first frame it exists.
            for (u32 e = 0; e < EffectCount() && drop_at < 0; ++e) {
                const EffectObject& x = EffAt(Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * e);
                if (x.type == 12 && x.param[0] == 2 && x.param[1] == 60 && x.param[2] == 1) drop_at = f;
            }
        }
        ASSERT_EQ(X().step, 3);
        EXPECT_EQ(X().flags & 0x30, 0x30u);
        EXPECT_EQ(shake_at, c.shake);
        EXPECT_EQ(sinks, static_cast<u32>(c.sink_last - c.sink_first + 1));
        EXPECT_EQ(drop_at, c.drop);
        // Set only now, so that the move from 3 to 4 can be put down to this one frame at step 3.
        Gs().game_mode = 3;
        Run(1);
        EXPECT_EQ(Gs().game_mode, 4);
        EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
    }
}

}  // namespace
