// The Ovi family: its tables and data in the image, the start-up, the
// handler's order and bounded tables, the grab, the decision step and the
// actions other than the attacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "creatures/ovi.h"
#include "creatures/ovi_attacks.h"
#include "creatures/ovi_reactions.h"
#include "creatures/raptor.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "world/animation.h"

namespace creature_test {
namespace {

using player_test::kAnimBlock;
using player_test::kAnimRecords;
constexpr GuestAddr kSet = 0x665D00;  // the room's set: entry n is animation n

// These tests read the tables from the guest image and need neither a room nor a player.
class OviImage : public GuestTest {};

// Most tests here set a state word, call one routine and compare the word it leaves behind. The
// low byte is the state, then come the action, the step and the variant. In state 1 the action
// picks the routine: 2 attack, 3 jump or climb, 4 look, 5 hide, 6 turn, 7 enter.
class OviTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        MakeBody(kOviModel, 14);
        for (u32 n = 0; n < 93; ++n) SetAnimLength(n, 20);
    }
    void TearDown() override {
        // Takes out the probes that a test put in place of pair routines, so that later tests
        // reach the real ones.
        for (u32 id : pairs_) Creature_SetPairRoutine(id, nullptr);
        Flag_Set(kFlagNoGrabAttacks, 0);
        Flag_Set(kFlagDamageTwice, 0);
        Gs().player_standin = 0;
        CreatureRoomTest::TearDown();
    }
    GuestAddr MakeOvi(u32 slot, i16 x, i16 z, i16 yaw = 0, u32 state = 0x1) {
        const GuestAddr r = MakeCreature(slot, x, 0, z, yaw, 14);
        ObjectRecord& o = ObjAt(r);
        o.state_word = state;
        o.anim_set = kSet;
        o.kind = 7;
        g_set_u32(kOviWorkPtr, r + kOviWorkAt);
        return r;
    }
    // Works back from the address of the first key to the number of the animation's block; the
    // AnimRecord at the head of the block is taken off first.
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - sizeof(AnimRecord) - kAnimRecords) / kAnimBlock;
    }
    OviWork& W(GuestAddr r) { return g_ref<OviWork>(r + kOviWorkAt); }
    std::vector<u32> pairs_;
};

// The five tables lie back to back: 5 routines by state, 9 by action, 5 by hit kind, 6 for the
// hits and 6 for the attacks, 31 in all before the closing 0. An index past the end of one would
// therefore land in the next. The last two run in parallel by attack: 0 pairs Ovi_LeapBack with
// Ovi_GrabBite, 3 pairs Ovi_Lunge with Ovi_LungeHit.
TEST_F(OviImage, TheTablesFollowEachOtherAndDecodeToTheirNames) {
    const std::vector<u32> want = {rid::Ovi_Init,      rid::Ovi_Normal,      rid::Ovi_Hit,      rid::Ovi_Die,
                                   rid::Generic_Step,  rid::Ovi_Walk,        rid::Ovi_Walk,     rid::Ovi_Attack,
                                   rid::Ovi_Jump,      rid::Ovi_Look,        rid::Ovi_Hide,     rid::Ovi_Turn,
                                   rid::Ovi_Enter,     rid::Nothing,         rid::Ovi_Hurt,     rid::Ovi_Knock,
                                   rid::Ovi_Blow,      rid::Ovi_Blow,        rid::Ovi_Hurt,     rid::Ovi_GrabBite,
                                   rid::Nothing,       rid::Ovi_PounceCatch, rid::Ovi_LungeHit, rid::Ovi_KickHit,
                                   rid::Ovi_BackCatch, rid::Ovi_LeapBack,    rid::Ovi_Peck,     rid::Ovi_Pounce,
                                   rid::Ovi_Lunge,     rid::Ovi_Kick,        rid::Ovi_BackJump, 0};
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u32(kOviMain + 4 * i), want[i]) << "entry " << i;
    EXPECT_EQ(kOviAct, kOviMain + 4 * 5);
    EXPECT_EQ(kOviHitTab, kOviAct + 4 * 9);
    EXPECT_EQ(kOviAttackHitTab, kOviHitTab + 4 * 5);
    EXPECT_EQ(kOviAttackTab, kOviAttackHitTab + 4 * 6);
    EXPECT_EQ(kOviAttackTab + 4 * 6, 0x721344u);
    EXPECT_STREQ(Routine_Name(g_u32(kOviMain)), "Ovi_Init");
    EXPECT_STREQ(Routine_Name(g_u32(kOviAct + 4 * 7)), "Ovi_Enter");
    // The band ids follow each other in table order.
    EXPECT_EQ(rid::Ovi_Normal, rid::Ovi_Init + 4);
    // The ids stand 4 apart, and 24 steps reach the last of the Ovi's 25 own routines. Repeats in
    // the tables, Generic_Step and Nothing have no place in this band.
    EXPECT_EQ(rid::Ovi_BackJump, rid::Ovi_Init + 4 * 24);
}

TEST_F(OviImage, TheDataTablesHoldTheirValues) {
    // The two basic healths. The start-up test finds them as the lower ends of its ranges at
    // difficulty 1: 400 for variants 0 and 1, 1000 for variant 2.
    EXPECT_EQ(g_i16(0x7032D0), 400);
    EXPECT_EQ(g_i16(0x7032D2), 1000);
    // Two rows of six, the damage rows that damage_row chooses between; the second starts at byte
    // 6.
    const u8 damage[12] = {80, 60, 100, 100, 160, 80, 100, 80, 140, 140, 160, 80};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(g_u8(0x7032D4 + i), damage[i]) << i;
    const u8 rows[4][5] = {{0, 0, 0, 0, 0}, {0, 0, 0x11, 0, 0}, {1, 0x11, 0, 0, 0}, {1, 0x11, 0x11, 0, 0}};
    for (u32 v = 0; v < 4; ++v) {
        for (u32 k = 0; k < 5; ++k) EXPECT_EQ(g_u8(0x7032E0 + 5 * v + k), rows[v][k]) << v << " " << k;
    }
    const u8 hurt[4][4] = {{34, 45, 46, 45}, {45, 46, 34, 46}, {46, 34, 45, 34}, {45, 45, 45, 34}};
    for (u32 r = 0; r < 4; ++r) {
        // A row is 8 bytes wide, though only its first 4 hold animations; the rest must be 0.
        for (u32 c = 0; c < 8; ++c) EXPECT_EQ(g_u8(0x7032F4 + 8 * r + c), c < 4 ? hurt[r][c] : 0) << r << " " << c;
    }
    const u32 hurt_blood[8] = {0x65E134, 0x65E200, 0x65E604, 0x65E6D0, 0x65E604, 0x65E6D0, 0x65E134, 0x65E200};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_u32(0x703314 + 4 * i), hurt_blood[i]);
    const u8 down[16] = {51, 52, 49, 53, 53, 52, 51, 49, 49, 51, 52, 51, 52, 49, 53, 52};
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_u8(0x703334 + i), down[i]);
    // One address for each entry of the table before it. It can't be built from the animation
    // numbers alone: 51 goes with 0x65EACC at entries 0, 6 and 9 but with 0x65EB24 at entry 11.
    const u32 down_blood[16] = {0x65EACC, 0x65EAF8, 0x65E9AC, 0x65EB24, 0x65EB24, 0x65EAF8, 0x65EACC, 0x65E9AC,
                                0x65E9AC, 0x65EACC, 0x65EAF8, 0x65EB24, 0x65EAF8, 0x65E9AC, 0x65EB24, 0x65EAF8};
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_u32(0x703344 + 4 * i), down_blood[i]);
    const u32 knock_blood[4] = {0x65D854, 0x65D920, 0x65DA64, 0x65DBA8};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(0x703384 + 4 * i), knock_blood[i]);
    // The standing knock's animation by hit order: order 1 gives 35 and order 2 gives 47.
    const u8 knock[4] = {32, 35, 47, 48};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u8(0x703394 + i), knock[i]);
    const u32 blow_blood[4] = {0x65DCEC, 0x65DF20, 0x65E014, 0x65E108};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(0x703398 + 4 * i), blow_blood[i]);
    // The shapes: body, the cylinder, the two spheres ending at the main table.
    EXPECT_EQ(g_i16(kOviBody + 6), 400);
    EXPECT_EQ(g_u8(kOviBody + 0xA), 255);
    EXPECT_EQ(g_i16(kOviCylinders + 2), 70);
    EXPECT_EQ(g_i16(kOviCylinders + 4), 80);
    EXPECT_EQ(g_i16(kOviCylinders + 6), 370);
    EXPECT_EQ(g_u8(kOviCylinders + 0xB), 0);
    EXPECT_EQ(g_i16(kOviSpheres + 2), 370);
    EXPECT_EQ(g_i16(kOviSpheres + 4), -50);
    EXPECT_EQ(g_i16(kOviSpheres + 8), 840);
    EXPECT_EQ(g_u8(kOviSpheres + 0xB), 1);
    // A sphere takes 12 bytes, so the second starts at 12 and the pair ends at 24, where the main
    // table begins.
    EXPECT_EQ(g_i16(kOviSpheres + 12 + 6), 250);
    EXPECT_EQ(g_u8(kOviSpheres + 12 + 0xA), 3);
    EXPECT_EQ(g_u8(kOviSpheres + 12 + 0xB), 0);
    EXPECT_EQ(kOviSpheres + 24, kOviMain);
}

// The health is a basic value plus a random part of up to 31, then scaled by difficulty. Around
// 1000 this gives 1000 to 1031 at difficulty 1, 2000 to 2062 at 2 and 500 to 515 at 0. Odd
// variants get lunger and damage row 1. Pins are off at difficulty 0, in the other game type and
// with kFlagNoGrabAttacks set; hard hits are off at difficulty 0.
TEST_F(OviTest, InitByVariantDifficultyModeAndRoom) {
    struct Row {
        u8 variant, difficulty, game_type;
        bool no_grab;
        u8 stage, room;
        bool standin;
        i32 lo, hi;
        u8 lunger, row, pin, hard;
        bool twice;
        u8 look_slot;
    } rows[] = {
        {0, 1, 0, false, 0, 0, false, 400, 431, 0, 0, 1, 1, false, 0},
        {1, 1, 0, false, 0, 0, false, 400, 431, 1, 1, 1, 1, false, 0},
        {2, 2, 0, false, 0, 0, false, 2000, 2062, 0, 0, 1, 1, true, 0},
        {3, 0, 0, false, 0, 0, false, 500, 515, 1, 1, 0, 0, false, 0},
        {0, 1, 1, false, 0, 0, false, 400, 431, 0, 0, 0, 1, false, 0},
        {2, 1, 0, true, 0, 0, false, 1000, 1031, 0, 0, 0, 1, false, 0},
        // Stage 4 room 8 with a stand-in: its slot looked at, pins and hard hits kept.
        {1, 1, 0, false, 4, 8, true, 400, 431, 1, 1, 1, 1, false, 5},
        {1, 1, 0, false, 4, 9, false, 400, 431, 1, 1, 1, 1, false, 0},
        {1, 1, 0, false, 4, 7, true, 400, 431, 1, 1, 1, 1, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "variant " << +row.variant << " difficulty " << +row.difficulty << " room "
                                        << +row.room);
        const GuestAddr s = row.standin ? MakeOvi(5, 0, 9000) : 0;
        const GuestAddr r = MakeOvi(3, 0, 5000, 0, 0);
        ObjectRecord& o = ObjAt(r);
        o.spawn_param = row.variant;
        Gs().progress.difficulty = row.difficulty;
        Gs().game_type = row.game_type;
        Gs().stage = row.stage;
        Gs().room = row.room;
        Gs().player_standin = s;
        Flag_Set(kFlagNoGrabAttacks, row.no_grab ? 1 : 0);
        // Cleared before each row, since the start-up at difficulty 2 sets it and the rows after
        // it expect it clear.
        Flag_Set(kFlagDamageTwice, 0);
        Ovi_Init(r);
        EXPECT_GE(o.health, row.lo);
        EXPECT_LE(o.health, row.hi);
        EXPECT_EQ(o.max_health, o.health);
        EXPECT_EQ(W(r).lunger, row.lunger);
        EXPECT_EQ(W(r).damage_row, row.row);
        EXPECT_EQ(W(r).pin_allowed, row.pin);
        EXPECT_EQ(W(r).hard_hits, row.hard);
        EXPECT_EQ(Flag_Check(kFlagDamageTwice), row.twice ? 1u : 0u);
        EXPECT_EQ(o.look_slot, row.look_slot);
        EXPECT_EQ((o.fight_flags & kFightStandin) != 0, row.standin && row.stage == 4 && row.room != 7);
        // Action 7: the start-up hands over to Ovi_Enter, which reads the entry mode.
        EXPECT_EQ(o.state_word, 0x701u);
        EXPECT_EQ(o.flags & 0x0F, row.game_type != 0 ? 0x0Bu : 0x0Fu);
        EXPECT_EQ(o.look_part, row.game_type != 0 ? 0 : 7);
        EXPECT_EQ(o.anim_set, kOviAnims);
        EXPECT_EQ(o.cylinders_a, kOviBody);
        EXPECT_EQ(o.cylinders_b, kOviCylinders);
        EXPECT_EQ(o.hit_spheres, kOviSpheres);
        EXPECT_EQ(o.head_part, 3);
        EXPECT_EQ(o.wanted_yaw, 1536);
        EXPECT_EQ(o.yaw_limit, 1024);
        EXPECT_NE(o.shadow & 0x20, 0);
    }
    // TearDown does not restore these two, so the test puts them back itself.
    Gs().stage = 0;
    Gs().room = 0;
}

// A running delay, a hit flash or a state word other than 0x1 stops the decision before it draws.
// Past these stops one draw is used, even where the Ovi then does nothing. Out of sight of a
// player who is hit, the distance decides: up to 2000 it turns, from 2001 to 6000 it looks if the
// draw is above 64, and beyond 6000 it stays as it is.
TEST_F(OviTest, ThinkDecidesWithOneDrawOnlyPastItsStops) {
    // The Ovi at (0, 0, z) facing yaw 2048 sees the player at the origin.
    struct Row {
        u32 state;
        u8 delay, flash;
        i16 z, yaw;
        u8 slot, lunger;
        bool standin;
        i16 target_marks;
        u8 target_action;
        i16 target_floor;
        u8 zone;
        bool draws;
        int want;  // -1: kind by the draw (see below), else the StateWord
    } rows[] = {
        {0x1, 2, 0, 2000, 2048, 3, 0, false, 0, 0, 0, 0, false, 0x1},
        {0x1, 0, 1, 2000, 2048, 3, 0, false, 0, 0, 0, 0, false, 0x1},
        {0x101, 0, 0, 2000, 2048, 3, 0, false, 0, 0, 0, 0, false, 0x101},
        {0x20001, 0, 0, 2000, 2048, 3, 0, false, 0, 0, 0, 0, false, 0x20001},
        {0x1, 0, 0, 2000, 2048, 3, 0, false, 0, 0, 0, 0, true, -1},
        {0x1, 0, 0, 2000, 2048, 4, 1, false, 0, 0, 0, 0, true, -1},
        {0x1, 0, 0, 2000, 2048, 2, 0, true, 0, 0, 0, 0, true, -1},
        {0x1, 0, 0, 2000, 2048, 5, 1, true, 0, 0, 0, 0, true, -1},
        // The player on another floor level: nothing.
        {0x1, 0, 0, 2000, 2048, 3, 0, false, 0, 0, 1, 0, true, 0x1},
        // The player hit (and not in action 8): Look or Turn by bit 4.
        {0x1, 0, 0, 2000, 2048, 3, 0, false, 1, 0, 0, 0, true, -2},
        {0x1, 0, 0, 2000, 2048, 3, 0, false, 1, 8, 0, 0, true, -1},
        // Out of sight (facing away).
        {0x1, 0, 0, 2000, 0, 3, 0, false, 0, 0, 0, 0, true, 0x1},
        {0x1, 0, 0, 2000, 0, 3, 0, false, 1, 0, 0, 0, true, 0x601},
        {0x1, 0, 0, 2000, 0, 3, 0, false, 1, 0, 0, 1, true, 0x1},
        {0x1, 0, 0, 2001, 0, 3, 0, false, 1, 0, 0, 0, true, -3},
        {0x1, 0, 0, 6000, 0, 3, 0, false, 1, 0, 0, 0, true, -3},
        {0x1, 0, 0, 6001, 0, 3, 0, false, 1, 0, 0, 0, true, 0x1},
    };
    for (const Row& row : rows) {
        for (u16 seed : {0x1234, 0x0777, 0x4321, 0x0042}) {
            SCOPED_TRACE(testing::Message() << std::hex << "state " << row.state << std::dec << " z " << row.z
                                            << " yaw " << row.yaw << " slot " << +row.slot << " seed " << seed);
            EnterPlayer(0, 0, 0, 0);
            ObjAt(player()).hit_marks = row.target_marks;
            ObjAt(player()).action = row.target_action;
            ObjAt(player()).floor_layer = row.target_floor;
            const GuestAddr r = MakeOvi(row.slot, 0, row.z, row.yaw, row.state);
            ObjectRecord& o = ObjAt(r);
            o.think_delay = row.delay;
            o.hit_cooldown = row.flash;
            o.zone_heading = row.zone;
            o.floor_layer = 0;
            W(r).lunger = row.lunger;
            if (row.standin) o.fight_flags |= kFightStandin;  // no stand-in object: the player stands in
            g_set_u16(kRand8State, seed);
            const std::vector<u32> d = Draws(2);
            Ovi_Think(r);
            // The slot is added to the draw, so Ovis in different slots can choose differently on
            // the same number. With a draw of 5, slot 3 gives 8 & 3 = 0, the attack 0x201. Slot 4
            // gives 9 & 3 = 1, which a lunger turns into 2, the pounce 0x20201.
            const u32 s = d[0] + row.slot;
            u32 want = static_cast<u32>(row.want);
            if (row.want == -1) {
                u32 kind = row.standin ? s & 1 : s & 3;
                if (row.lunger != 0 && kind == 1) kind = row.standin ? 3 : 2;
                want = 0x201 | kind << 16;
            } else if (row.want == -2) {
                want = (d[0] & 0x10) != 0 ? 0x401 : 0x601;
            } else if (row.want == -3) {
                want = d[0] > 64 ? 0x401 : 0x1;
            }
            EXPECT_EQ(o.state_word, want);
            // Shows how many draws were used: if none, the generator still returns d[0], after one
            // it returns d[1].
            EXPECT_EQ(Rand8() & 0xFF, row.draws ? d[1] : d[0]);
            EXPECT_EQ(o.think_delay, row.delay ? row.delay - 1 : 0);
            // The squared distance is renewed even in the rows where the flash or the state stops
            // the decision. It is not checked while the delay runs.
            if (row.delay == 0) {
                EXPECT_EQ(W(r).target_dist2, static_cast<u32>(row.z) * static_cast<u32>(row.z));
            }
        }
    }
}

// Below a squared distance of 4000000, that is 2000 away, the Ovi turns by up to 160 a frame,
// otherwise by up to 96. A smaller difference is taken whole, so 50 ends at 50 without overshoot.
// Points from 1792 to 2304, 256 either side of straight behind, start the turn about in step 2
// with the speed at 0. At 2305 it turns the short way round, to 4096 - 96.
TEST_F(OviTest, WalkTurnsFasterNearThePlayerAndTurnsAboutWhenThePointIsBehind) {
    struct Row {
        u32 dist2;
        i16 track;
        i16 yaw_after;
        i16 speed;
        u8 step;
    } rows[] = {{3999999, 1000, 160, 160, 1}, {4000000, 1000, 96, 160, 1}, {4000000, 50, 50, 160, 1},
                {4000000, 1792, 0, 0, 2},     {4000000, 2304, 0, 0, 2},    {4000000, 2305, 4096 - 96, 160, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dist2 " << row.dist2 << " track " << row.track);
        const GuestAddr r = MakeOvi(3, 0, 30000, 0, 0x10001);
        W(r).target_dist2 = row.dist2;
        W(r).track_yaw = row.track;
        Ovi_Walk(r);
        EXPECT_EQ(ObjAt(r).yaw, row.yaw_after);
        EXPECT_EQ(ObjAt(r).move[2], row.speed);
        EXPECT_EQ(ObjAt(r).step, row.step);
        if (row.step == 2) {
            const u32 a = AnimOf(r);
            EXPECT_TRUE(a == 3 || a == 4) << a;
        }
    }
    // The turn about ends turned by 2048, in Walk step 1 looping anim 10.
    SetAnimLength(3, 3);
    SetAnimLength(4, 3);
    const GuestAddr r = MakeOvi(3, 0, 30000, 100, 0x10001);
    // 100 + 2048, so the point lies exactly behind the Ovi.
    W(r).track_yaw = 2148;
    Ovi_Walk(r);
    ASSERT_EQ(ObjAt(r).step, 2);
    for (u32 i = 0; i < 10 && ObjAt(r).state_word != 0x10001; ++i) Ovi_Walk(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x10001u);
    EXPECT_EQ(ObjAt(r).yaw, 100 + 2048);
    EXPECT_EQ(AnimOf(r), 10u);
    EXPECT_EQ(ObjAt(r).move[2], 0);
}

TEST_F(OviTest, LookTestsItsWindowAndLooksAtThePlayerPastAnOffsetOf512) {
    // Step 0: the tracking point straight ahead (zone target along +z) or 257 off.
    struct Window {
        i16 yaw;
        u8 step;
    } windows[] = {{0, 2}, {256, 2}, {4096 - 256, 1}, {300, 1}};
    for (const Window& w : windows) {
        const GuestAddr r = MakeOvi(4, 0, 0, w.yaw, 0x401);
        ObjAt(r).zone_target[0] = 0;
        ObjAt(r).zone_target[2] = 5000;
        // The window is not the same on both sides: 256 off one way still counts as ahead and goes
        // to step 2, 256 the other way goes to step 1.
        Ovi_Look(r);
        EXPECT_EQ(ObjAt(r).step, w.step) << w.yaw;
        EXPECT_EQ(AnimOf(r), w.step == 2 ? 7u : 0u) << w.yaw;
    }
    // Step 2's end with an odd draw: the player 512 off the facing keeps
    // looking, 513 off walks.
    const u16 odd = SeedWhere(1, [](const std::vector<u32>& d) { return (d[0] & 1) != 0; });
    const u16 even = SeedWhere(1, [](const std::vector<u32>& d) { return (d[0] & 1) == 0; });
    struct End {
        i16 off;
        u16 seed;
        u32 dist2;
        u32 state;
    } ends[] = {{512, odd, 9000000, 0x30401},
                {513, odd, 9000000, 0x1},
                {512, odd, 7999999, 0x20401},
                {-512, odd, 10000000, 0x30401},
                {512, even, 9000000, 0x601}};
    // Animation 7 is cut to one frame so that step 2 reaches its end, where the draw decides,
    // after a few calls.
    SetAnimLength(7, 1);
    for (const End& e : ends) {
        SCOPED_TRACE(testing::Message() << "off " << e.off << " dist2 " << e.dist2);
        // The player at the origin, the Ovi at (0, 0, -3000): yaw 0 looks at him.
        const GuestAddr r = MakeOvi(4, 0, -3000, e.off, 0x20401);
        Anim_Start(r, 7, 0, 0, 0);
        W(r).target_dist2 = e.dist2;
        g_set_u16(kRand8State, e.seed);
        // The state alone can't end this loop: the row with the near player stays at 0x20401 and
        // shows its decision only by leaving animation 7.
        for (u32 i = 0; i < 40 && ObjAt(r).state_word == 0x20401 && AnimOf(r) == 7; ++i) Ovi_Look(r);
        EXPECT_EQ(ObjAt(r).state_word, e.state);
        if (e.state >= 0x20401) {
            EXPECT_EQ(AnimOf(r), 9u);
        }
    }
}

TEST_F(OviTest, TurnHideAndEnterByMode) {
    // Turn: anim 13 and the track, then by the draw at its end.
    SetAnimLength(13, 1);
    // The three seeds cover the whole range of the draw without overlap: above 240 the turn starts
    // over, and at 240 or below an odd draw goes to step 2 and an even one back to 0x1.
    const u16 high = SeedWhere(1, [](const std::vector<u32>& d) { return d[0] > 240; });
    const u16 odd = SeedWhere(1, [](const std::vector<u32>& d) { return d[0] <= 240 && (d[0] & 1) != 0; });
    const u16 even = SeedWhere(1, [](const std::vector<u32>& d) { return d[0] <= 240 && (d[0] & 1) == 0; });
    struct TurnRow {
        u16 seed;
        u32 state;
    } turns[] = {{high, 0x601}, {odd, 0x20601}, {even, 0x1}};
    for (const TurnRow& t : turns) {
        const GuestAddr r = MakeOvi(3, 0, 0, 0, 0x601);
        Ovi_Turn(r);
        EXPECT_EQ(AnimOf(r), 13u);
        g_set_u16(kRand8State, t.seed);
        for (u32 i = 0; i < 40 && ObjAt(r).state_word == 0x10601 && AnimOf(r) == 13; ++i) Ovi_Turn(r);
        EXPECT_EQ(ObjAt(r).state_word, t.state);
    }
    // Hide: DownTime frames on the ground, then anim 5 and the rise.
    SetAnimLength(5, 50);
    const GuestAddr h = MakeOvi(3, 0, 0, 0, 0x501);
    ObjAt(h).hit_marks = 2;
    W(h).down_time = 4;
    u32 frames = 0;
    while (ObjAt(h).step == 0 && frames < 20) {
        Ovi_Hide(h);
        ++frames;
    }
    // A down_time of 4 keeps the Ovi lying for 5 calls, one more than the number itself.
    EXPECT_EQ(frames, 5u);
    EXPECT_NE(ObjAt(h).flags & 0x20, 0u);
    Ovi_Hide(h);
    EXPECT_EQ(AnimOf(h), 5u);
    EXPECT_NE(ObjAt(h).flags & 0x2000, 0u);
    // Up to frame 46 of the rise the Ovi still counts as lying. After it bit 0x20 and the lying
    // mark go, while 0x2000 lasts until the end.
    while (ObjAt(h).anim_frame <= 46 && frames < 100) {
        Ovi_Hide(h);
        ++frames;
    }
    EXPECT_EQ(ObjAt(h).flags & 0x20, 0u);
    EXPECT_EQ(ObjAt(h).hit_marks & 2, 0);
    while (ObjAt(h).state_word != 0x1 && frames < 200) {
        Ovi_Hide(h);
        ++frames;
    }
    EXPECT_EQ(ObjAt(h).state_word, 0x1u);
    EXPECT_EQ(ObjAt(h).flags & 0x2020, 0u);
    // Enter by entry mode.
    struct EnterRow {
        u8 mode;
        u32 state;
        i16 speed;
        u32 flags;
    } enters[] = {{0, 0x1, 0, 0},          {1, 0x10701, 50, 0x810}, {2, 0x10701, 160, 0x810}, {3, 0x40201, 0, 0x810},
                  {4, 0x20301, 40, 0x850}, {5, 0x1, 0, 0x800},      {15, 0x1, 0, 0x800}};
    // Modes 1 and 2 walk in with 0x810 still set, mode 3 goes straight into the kick, and mode 4
    // enters the jump at step 2 with 0x40 added. Modes past these keep 0x800 and lose just 0x10.
    // The modes that move in keep their think_delay; for the others it becomes 0.
    for (const EnterRow& e : enters) {
        const GuestAddr r = MakeOvi(4, 0, 30000, 0, 0x701);
        ObjAt(r).flags |= 0x810;
        ObjAt(r).spawn_mode = e.mode;
        ObjAt(r).think_delay = 5;
        Ovi_Enter(r);
        EXPECT_EQ(ObjAt(r).state_word, e.state) << int(e.mode);
        EXPECT_EQ(ObjAt(r).move[2], e.speed) << int(e.mode);
        EXPECT_EQ(ObjAt(r).flags & 0x850, e.flags) << int(e.mode);
        EXPECT_EQ(ObjAt(r).think_delay, e.mode == 1 || e.mode == 2 || e.mode == 4 ? 5 : 0) << int(e.mode);
    }
    // Mode 1 walks once its delay has run down (through the decision step).
    const GuestAddr r = MakeOvi(4, 0, 30000, 0, 0x701);
    ObjAt(r).flags |= 0x810;
    ObjAt(r).spawn_mode = 1;
    ObjAt(r).think_delay = 3;
    ObjAt(r).flags |= kObjNoObjTest | kObjNoWalls;
    u32 n = 0;
    while (ObjAt(r).state_word != 0x1 && n < 10) {
        Ovi_Handler(r);
        ++n;
    }
    EXPECT_EQ(n, 3u);  // the delay counts down in the decision step of each frame
    EXPECT_EQ(ObjAt(r).flags & 0x810, 0u);
}

// The same sums are kept beside the jump. The lift grows by 60 before it is added, so y is -360,
// -660 and so on down to -1260 in frames 6 and 7, and is back at 0 in frame 13. The forward speed
// grows by 30 while it is 179 or less: 40, 70, up to 190, where it stays.
TEST_F(OviTest, EntryModeFourDropsInAndLandsWithAnim58) {
    const GuestAddr r = MakeOvi(3, 0, 30000, 0, 0x701);
    ObjectRecord& o = ObjAt(r);
    o.spawn_mode = 4;
    o.wall_probe = 0x40;
    Ovi_Enter(r);
    i32 y = 0, lift = -420, speed = 40;
    u32 frames = 0;
    while (o.step < 4 && frames < 100) {
        Ovi_Jump(r);
        ++frames;
        if (speed <= 179) speed += 30;
        lift += 60;
        y += lift;
        // In the landing frame the routine puts the Ovi on its floor and starts the landing, so
        // the sums no longer apply.
        if (o.step == 4) break;
        EXPECT_EQ(o.y, y) << "frame " << frames;
        EXPECT_EQ(o.move[2], speed) << "frame " << frames;
    }
    ASSERT_EQ(o.step, 4);
    EXPECT_EQ(AnimOf(r), 58u);
    EXPECT_EQ(o.y, 0);
    EXPECT_EQ(o.flags & 0x850, 0u);
    EXPECT_EQ(o.hit_marks & 4, 0);
    for (u32 i = 0; i < 40 && o.state_word != 0x0A000001u; ++i) Ovi_Jump(r);
    // Back in state 1 with action and step 0, and with 10 left in the variant byte.
    EXPECT_EQ(o.state_word, 0x0A000001u);
}

// The rise gains 50 a frame from -580, so in its 12th frame the lift is 20 and y is -3060. There
// step 3 begins, and the fall gains 60 a frame. After five more frames y is -2060, and the next
// would pass -2000, the floor two levels up, so the Ovi lands there.
TEST_F(OviTest, AClimbOntoTheLevelTwoUpFrameByFrame) {
    SetAnimLength(11, 3);
    const GuestAddr r = MakeOvi(3, 0, 30000, 0, 0x301);
    ObjectRecord& o = ObjAt(r);
    Ovi_Climb(r);
    EXPECT_EQ(W(r).climb_level, 2);
    EXPECT_EQ(W(r).climb_ready, 0);
    // Set by hand because Ovi_Climb is called without the handler.
    o.floor_layer = 2;  // the upper floor, as the probe finds it
    u32 frames = 0;
    while (o.step == 1 && frames < 40) {
        Ovi_Climb(r);
        ++frames;
    }
    ASSERT_EQ(o.step, 2);
    EXPECT_EQ(AnimOf(r), 59u);
    EXPECT_EQ(W(r).lift_speed, -580);
    EXPECT_EQ(o.move[2], 40);
    EXPECT_EQ(o.flags & 0x840, 0x840u);
    i32 y = 0, lift = -580, speed = 40;
    while (o.step != 4 && frames < 100) {
        // Taken before the call: the gravity belongs to the step that ran, and the call itself may
        // move on to the next.
        const u8 step = o.step;
        Ovi_Climb(r);
        ++frames;
        if (speed <= 179) speed += 30;
        lift += step == 2 ? 50 : 60;
        y += lift;
        // On landing y is set to the floor and the speed to 0, so the sums end here.
        if (o.step == 4) break;
        EXPECT_EQ(o.y, y) << "frame " << frames;
        EXPECT_EQ(o.move[2], speed) << "frame " << frames;
        if (step == 2 && lift >= 0) {
            EXPECT_EQ(o.step, 3);
            EXPECT_EQ(AnimOf(r), 55u);
        }
    }
    ASSERT_EQ(o.step, 4);
    EXPECT_EQ(o.y, -2000);
    EXPECT_EQ(AnimOf(r), 56u);
    EXPECT_EQ(o.flags & 0x850, 0u);
    EXPECT_EQ(o.hit_marks & 4, 0);
    EXPECT_EQ(o.move[2], 0);
    for (u32 i = 0; i < 40 && o.state_word != 0x0A000001u; ++i) Ovi_Climb(r);
    EXPECT_EQ(o.state_word, 0x0A000001u);
}

TEST_F(OviTest, AWallOnAZoneRouteEndsTheDecisionAndTheOviClimbsTheLedge) {
    // Facing the room's ledge (z 1000), the player in sight just ahead.
    for (u8 zone : {0, 1}) {
        for (u16 seed : {0x1234, 0x0042, 0x5151}) {
            SCOPED_TRACE(testing::Message() << "zone " << +zone << " seed " << seed);
            EnterPlayer(0, 0, 400, 0);
            const GuestAddr r = MakeOvi(3, 0, 0, 0, 0x1);
            ObjAt(r).zone_heading = zone;
            // The case needs a wall within 1400 ahead; without one zone 1 would not be tested at
            // all.
            ASSERT_NE(Wall_Ahead(r, 1400), 0u);
            const bool step = Step_Ahead(r, 2000, 410, 0) != 0;
            g_set_u16(kRand8State, seed);
            const std::vector<u32> d = Draws(2);
            Ovi_Think(r);
            u32 want;
            if (zone == 0) {
                // With zone_heading 0 the wall does not matter, and the attack comes from the draw
                // plus slot 3: a draw of 6 gives 9 & 3 = 1, the word 0x10201.
                want = 0x201 | ((d[0] + 3) & 3) << 16;  // the decision went on to the attack
            } else {
                // With a zone route the wall settles it. A ledge it can climb gives the climb,
                // whatever the draw. Otherwise the draw splits three ways: above 144 turn, 49 to
                // 144 look, 48 or less nothing.
                want = step ? 0x301 : d[0] > 144 ? 0x601 : d[0] > 48 ? 0x401 : 0x1;
            }
            EXPECT_EQ(ObjAt(r).state_word, want);
            EXPECT_EQ(Rand8() & 0xFF, d[1]);
        }
    }
    // The climb through the handler, with the real floor probe.
    for (u32 n : {11u, 55u, 56u, 59u}) SetAnimLength(n, 4);
    EnterPlayer(0, 0, -9000, 0);
    const GuestAddr r = MakeOvi(3, 0, 600, 0, 0x301);
    ObjectRecord& o = ObjAt(r);
    o.zone_heading = 1;
    o.zone_target[0] = 0;
    // The route's point lies on the upper floor and beyond the ledge at z 1000, so the Ovi has to
    // go up and over to reach it.
    o.zone_target[1] = -2000;
    o.zone_target[2] = 3000;
    i32 lowest = 0;
    bool landed = false;
    for (u32 i = 0; i < 200 && o.state_word != 0x0A000001u; ++i) {
        const u8 step = o.step;
        Ovi_Handler(r);
        lowest = std::min<i32>(lowest, o.y);
        // Landing is the change from step 3 to step 4 within one call, so the step from before the
        // call is kept to see it.
        if (step == 3 && o.step == 4) {
            landed = true;
            EXPECT_EQ(o.y, -2000);
            EXPECT_EQ(AnimOf(r), 56u);
        }
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(o.state_word, 0x0A000001u);
    EXPECT_EQ(o.y, -2000);
    EXPECT_EQ(o.floor_layer, 2);
    EXPECT_GT(o.z, 1000);
    // y is negative upwards, so the Ovi must have risen above the upper floor before it came down
    // on it.
    EXPECT_LT(lowest, -2000);
}

// Each row goes past the end of one table: the state table, the actions, the attacks and the hit
// kinds. As the tables lie back to back, action 9 would otherwise run the first hit routine,
// Ovi_Hurt. The frame is still counted and the state word still copied to prev_state.
TEST_F(OviTest, HandlerOrderBoundsAndTheGrab) {
    // Out-of-table indices run nothing; the frame counts and PrevStateWord follows.
    struct Row {
        u32 state;
        i16 kind;
    } rows[] = {{0x5, 0}, {0x901, 0}, {0x0A0201, 0}, {0x2, 6}};
    for (const Row& row : rows) {
        const GuestAddr r = MakeOvi(3, 0, 30000, 0, row.state);
        ObjAt(r).knock_class = row.kind;
        ObjAt(r).flags |= kObjNoObjTest | kObjNoWalls;
        Ovi_Handler(r);
        EXPECT_EQ(ObjAt(r).state_word, row.state) << std::hex << row.state;
        EXPECT_EQ(W(r).prev_state, row.state);
        EXPECT_EQ(W(r).frame_count, 1);
        EXPECT_EQ(g_u32(kOviWorkPtr), r + kOviWorkAt);
    }
    const GuestAddr d = MakeOvi(3, 0, 30000, 0, 0x5);
    ObjAt(d).flags |= kObjDisableRequest;
    Ovi_Handler(d);
    EXPECT_EQ(ObjAt(d).flags & kObjActive, 0u);
}

// Holds the two arguments of the last probe call. A 0 in both means the routine was not called.
GuestAddr g_seen[2];
u32 PairProbe(u32 a, u32 b) {
    g_seen[0] = a;
    g_seen[1] = b;
    return 0;
}

// The hit is passed on with an attack_hit of 0 or more, in the attack action, and on a target that
// is not marked as hit. A mark of 1 blocks it, but 2 does not. A target that is passed on also
// loses its foot_mode.
TEST_F(OviTest, TheGrabCallsTheAttackHitWithOviAndTarget) {
    pairs_.push_back(rid::Ovi_LungeHit);
    Creature_SetPairRoutine(rid::Ovi_LungeHit, PairProbe);
    struct Row {
        i8 result;
        u32 state;
        i16 marks;
        bool standin;
        bool called;
    } rows[] = {{0, 0x30201, 0, false, true},  {2, 0x30201, 0, false, true},  {-1, 0x30201, 0, false, false},
                {0, 0x30001, 0, false, false}, {0, 0x30201, 1, false, false}, {0, 0x30201, 2, false, true},
                {0, 0x30201, 0, true, true}};
    for (const Row& row : rows) {
        const GuestAddr s = MakeOvi(6, 0, 9000);
        const GuestAddr r = MakeOvi(3, 0, 800, 0, row.state);
        const GuestAddr t = row.standin ? s : player();
        Gs().player_standin = s;
        if (row.standin) ObjAt(r).fight_flags |= kFightStandin;
        g_seen[0] = g_seen[1] = 0;
        ObjAt(t).foot_mode = 0x10;
        ObjAt(t).hit_marks = row.marks;
        ObjAt(r).attack_hit = row.result;
        Ovi_Grab(r);
        EXPECT_EQ(g_seen[0], row.called ? r : 0u);
        EXPECT_EQ(g_seen[1], row.called ? t : 0u);
        EXPECT_EQ(ObjAt(t).foot_mode, row.called ? 0 : 0x10);
        // The player is the same object in the next row, so his mark must not carry over.
        ObjAt(t).hit_marks = 0;
    }
    // The attack's routine gets the player even in the stand-in mode.
    pairs_.push_back(rid::Ovi_Lunge);
    Creature_SetPairRoutine(rid::Ovi_Lunge, PairProbe);
    const GuestAddr s = MakeOvi(6, 0, 9000);
    Gs().player_standin = s;
    const GuestAddr r = MakeOvi(3, 0, 800, 0, 0x30201);
    ObjAt(r).fight_flags |= kFightStandin;
    Ovi_Attack(r);
    EXPECT_EQ(g_seen[0], r);
    EXPECT_EQ(g_seen[1], player());
    EXPECT_EQ(Ovi_PairRoutine(rid::Ovi_BackCatch), &Ovi_BackCatch);
    // An id without a pair routine gives a null pointer, which a caller has to test before
    // calling.
    EXPECT_EQ(Ovi_PairRoutine(rid::Nothing), nullptr);
}

}  // namespace
}  // namespace creature_test
