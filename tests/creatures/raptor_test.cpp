// The raptor family: its tables and data in the image, the start-up, the
// armour filter, the handler's bounded tables and the grab, the decision step
// and the wait turn rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "creatures/raptor_attacks.h"
#include "state/effect_object.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "world/effect_slots.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "world/animation.h"
#include "state/object_record.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "sound/sound_fixture.h"

namespace creature_test {
namespace {

constexpr GuestAddr kPlayerAnims = 0x665D00;  // the player room's set: its lengths are chosen per test

// The tests on this fixture read the tables and data straight from the image and compare them word
// by word, so they need no room, player or raptor.
class RaptorImage : public GuestTest {};

// State words in these tests are packed with the low byte first: state, action, step, and a fourth
// byte. 0x101 is state 1 (Normal), action 1 (Walk), step 0. In action 2 (Attack) the third byte
// selects the attack kind and the fourth is the attack's own step, so 0x01030201 is kind 3 at
// attack step 1.
class RaptorTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // The family's decisions hang on Rand8 draws, so a fixed seed makes a test repeatable.
        // Tests that need a particular draw write their own seed over this one.
        g_set_u16(kRand8State, 0x1234);
        // The raptor's model: 14 parts, each 100 above the one before.
        MakeBody(kRaptorModel, 14);
        // Animations 0 to 69 get 20 frames here. Tests that must reach an animation's end within a
        // few calls shorten the ones they use.
        for (u32 n = 0; n < 70; ++n) SetAnimLength(n, 20);
    }
    void TearDown() override {
        // Handing in nullptr takes a test's pair routine out again, after which the family's own
        // routine answers for that id.
        for (u32 id : pairs_) Creature_SetPairRoutine(id, nullptr);
        CreatureRoomTest::TearDown();
    }
    // A raptor in Normal/Wait with its block current and its animations the
    // room's chosen ones.
    GuestAddr MakeRaptor(u32 slot, i16 x, i16 z, i16 yaw = 0, u32 state = 0x1) {
        const GuestAddr r = MakeCreature(slot, x, 0, z, yaw, 14);
        ObjAt(r).state_word = state;
        ObjAt(r).anim_set = kPlayerAnims;
        // The handler writes this word itself at the start of a frame. Most tests call a raptor
        // routine directly, without the handler, so the current raptor's block has to be named
        // here. The latest raptor made is therefore the current one.
        g_set_u32(kRaptorWorkPtr, r + kRaptorWorkAt);
        return r;
    }
    // The work block lies at a fixed offset from the raptor's own record, so two raptors in
    // different slots never share one.
    RaptorWork& W(GuestAddr r) { return g_ref<RaptorWork>(r + kRaptorWorkAt); }
    // A test puts the ids it overrides here so that TearDown can undo them.
    std::vector<u32> pairs_;
};

TEST_F(RaptorImage, TheTablesFollowEachOtherAndDecodeToTheirNames) {
    // Five tables lie back to back: 5 entries by state, 9 by action, 6 by knock class, 5 by attack
    // kind and 5 for the hit of that kind, then a 0. Two ids stand at more than one index on
    // purpose: Raptor_Hurt serves knock classes 0 and 4, and kinds 0 and 1 share both
    // Raptor_Pounce and Raptor_LungeHit.
    const std::vector<u32> want = {rid::Raptor_Init,
                                   rid::Raptor_Normal,
                                   rid::Raptor_Hit,
                                   rid::Raptor_Die,
                                   rid::Generic_Step,
                                   rid::Raptor_Wait,
                                   rid::Raptor_Walk,
                                   rid::Raptor_Attack,
                                   rid::Raptor_Jump,
                                   rid::Raptor_Cry,
                                   rid::Raptor_Back,
                                   rid::Raptor_Eat,
                                   rid::Raptor_Enter,
                                   rid::Raptor_Feint,
                                   rid::Raptor_Hurt,
                                   rid::Raptor_Knock,
                                   rid::Raptor_Blow,
                                   rid::Raptor_Burn,
                                   rid::Raptor_Hurt,
                                   rid::Raptor_Drown,
                                   rid::Raptor_Pounce,
                                   rid::Raptor_Pounce,
                                   rid::Raptor_SideBite,
                                   rid::Raptor_Leap,
                                   rid::Raptor_Tail,
                                   rid::Raptor_LungeHit,
                                   rid::Raptor_LungeHit,
                                   rid::Raptor_SideBiteHit,
                                   rid::Raptor_LeapHit,
                                   rid::Raptor_TailHit,
                                   0};
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u32(kRaptorMain + 4 * i), want[i]) << "entry " << i;
    // The offsets tie each table's address to the length of the one before it. Action 8 is the
    // last valid one: kRaptorAct + 4 * 9 is already the first knock-class entry.
    EXPECT_EQ(kRaptorAct, kRaptorMain + 4 * 5);
    EXPECT_EQ(kRaptorHitTab, kRaptorAct + 4 * 9);
    EXPECT_EQ(kRaptorAttackTab, kRaptorHitTab + 4 * 6);
    EXPECT_EQ(kRaptorAttackHitTab, kRaptorAttackTab + 4 * 5);
    EXPECT_STREQ(Routine_Name(g_u32(kRaptorAct + 4 * 8)), "Raptor_Feint");
    EXPECT_STREQ(Routine_Name(g_u32(kRaptorMain)), "Raptor_Init");
}

TEST_F(RaptorImage, TheDataTablesHoldTheirValues) {
    // These are the hit points before the difficulty is applied. The first byte of a variant row
    // indexes this list: variant 4 starts with 3 and so begins from 1595.
    const i16 hp[] = {395, 775, 795, 1595, 10000};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g_i16(kRaptorBaseHp + 2 * i), hp[i]);
    // A variant row takes five bytes, the last two being 0. Set against the start-up test, the
    // second byte packs hard_hits over jump_mode and the third lunge_pinner over damage_row, a
    // nibble for each. Variant 4 has 0x12 and 0x02, which gives hard_hits 1, jump_mode 2,
    // lunge_pinner 0 and damage_row 2.
    const u8 rows[7][3] = {{0, 0, 0},       {1, 0x11, 0x10}, {2, 0x11, 0x01}, {2, 0x11, 0x11},
                           {3, 0x12, 0x02}, {4, 0x12, 0x13}, {2, 0x11, 0x01}};
    for (u32 v = 0; v < 7; ++v) {
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(g_u8(kRaptorVariants + 5 * v + k), rows[v][k]) << v << " " << k;
        EXPECT_EQ(g_u8(kRaptorVariants + 5 * v + 3), 0);
        EXPECT_EQ(g_u8(kRaptorVariants + 5 * v + 4), 0);
    }
    EXPECT_EQ(g_u8(kRaptorWalk), 1);
    EXPECT_EQ(g_u8(kRaptorWalk + 1), 21);
    EXPECT_EQ(g_u8(kRaptorWalkSpeed), 150);
    EXPECT_EQ(g_u8(kRaptorWalkSpeed + 1), 110);
    // The last two addresses repeat the first two, so the eight entries name six different
    // scripts.
    const u32 sparks[] = {0x65A1AC, 0x65A250, 0x65A31C, 0x65A3E8, 0x65A4DC, 0x65A5A8, 0x65A1AC, 0x65A250};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_u32(kRaptorSparks + 4 * i), sparks[i]);
    // Shape lists: the body entry, the last cylinder, the last sphere.
    EXPECT_EQ(g_i16(kRaptorBody + 2), -800);
    EXPECT_EQ(g_u8(kRaptorBody + 0xA), 255);
    EXPECT_EQ(g_u8(kRaptorCylinders + 0xB), 1);
    EXPECT_EQ(g_i16(kRaptorCylinders + 12 + 4), 288);
    EXPECT_EQ(g_u8(kRaptorCylinders + 12 + 0xB), 0);
    EXPECT_EQ(g_i16(kRaptorSpheres + 24 + 4), -400);
    EXPECT_EQ(g_u8(kRaptorSpheres + 24 + 0xA), 13);
    EXPECT_EQ(g_u8(kRaptorSpheres + 24 + 0xB), 0);
}

TEST_F(RaptorTest, InitSetsTheVariantHitPointsWorkBytesAndState) {
    struct Row {
        i16 spawn;
        u8 entry;
        u8 difficulty, game_type;
        bool no_grab;
        u8 variant;
        // This is the lowest health the row may get, with the difficulty already worked in:
        // doubled on 2 and halved on 0. A random part comes on top, so 775 on difficulty 2 must
        // end between 1550 and 1612, and 395 on difficulty 0 between 197 and 212.
        i32 base;
        // The pin column does not follow the variant row. In these rows it is 0 on difficulty 0,
        // in game type 1 and with the no-grab flag set, and 1 otherwise.
        u8 slow, jump, lunge, row, pin, hard;
        u32 flags;
        u8 look_part;
    } rows[] = {
        {0x20, 0x40, 1, 0, false, 4, 1595, 0, 2, 0, 2, 1, 1, 0x0F, 7},
        {0x20, 0x10, 2, 0, false, 1, 775 * 2, 0, 1, 1, 0, 1, 1, 0x0F, 7},
        {0x00, 0x00, 0, 0, false, 0, 395 / 2, 1, 0, 0, 0, 0, 0, 0x0F, 7},
        {0x05, 0x00, 1, 1, false, 5, 10000, 0, 2, 1, 3, 0, 1, 0x0B, 0},
        {0x23, 0x30, 1, 0, true, 3, 795, 0, 1, 1, 1, 0, 1, 0x0F, 7},
        // Bit 4: the entry byte (p x 16 + 1) & 0xFF = 0x31, then bit 5 reads variant 3.
        {0x33, 0x00, 1, 0, false, 3, 795, 0, 1, 1, 1, 1, 1, 0x0F, 7},
    };
    // The variant comes from the low nibble of spawn_param, unless bit 5 is set: then the high
    // nibble of spawn_mode replaces it. Spawn 0x20 with entry 0x40 gives variant 4, while spawn
    // 0x05 gives 5 directly.
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(3, 0, 5000);
        ObjectRecord& o = ObjAt(r);
        o.state_word = 0;
        o.spawn_param = row.spawn;
        o.spawn_mode = row.entry;
        // The 9 is a marker. It shows up in think_delay when bit 4 of spawn_param asks for the
        // delay to be copied.
        W(r).delay_source = 9;
        Gs().progress.difficulty = row.difficulty;
        Gs().game_type = row.game_type;
        Flag_Set(kFlagNoGrabAttacks, row.no_grab ? 1 : 0);
        Raptor_Init(r);
        SCOPED_TRACE(row.spawn);
        EXPECT_EQ(o.spawn_param & 15, row.variant);
        const i32 lo = row.difficulty == 2 ? row.base : row.base, span = row.difficulty == 2   ? 62
                                                                         : row.difficulty == 0 ? 15
                                                                                               : 31;
        EXPECT_GE(o.health, lo);
        EXPECT_LE(o.health, lo + span);
        EXPECT_EQ(o.max_health, o.health);
        EXPECT_EQ(W(r).slow_walker, row.slow);
        EXPECT_EQ(W(r).jump_mode, row.jump);
        EXPECT_EQ(W(r).lunge_pinner, row.lunge);
        EXPECT_EQ(W(r).damage_row, row.row);
        EXPECT_EQ(W(r).pin_allowed, row.pin);
        EXPECT_EQ(W(r).hard_hits, row.hard);
        EXPECT_EQ(o.flags & 0x0F, row.flags);
        EXPECT_EQ(o.look_part, row.look_part);
        EXPECT_EQ(o.look_slot, 0);
        // Start-up ends in Normal with action 7, step 0, so the next frame runs Raptor_Enter,
        // which reads the entry mode from the low nibble of spawn_mode.
        EXPECT_EQ(o.state_word, 0x701u);
        EXPECT_EQ(o.anim_set, kRaptorAnims);
        EXPECT_EQ(o.cylinders_a, kRaptorBody);
        EXPECT_EQ(o.cylinders_b, kRaptorCylinders);
        EXPECT_EQ(o.hit_spheres, kRaptorSpheres);
        // Bit 4 also rebuilds the entry byte. For 0x33 the sum 0x33 * 16 + 1 is 0x331, cut to
        // 0x31: the high nibble gives variant 3 and the low one entry mode 1.
        if (row.spawn & 0x10) {
            EXPECT_EQ(o.think_delay, 9);
            EXPECT_EQ(o.spawn_mode, static_cast<u8>((row.spawn * 16 + 1) & 0xFF));
        }
    }
    Flag_Set(kFlagNoGrabAttacks, 0);
}

TEST_F(RaptorTest, StageFourRoomSevenWithAndWithoutAStandIn) {
    Gs().stage = 4;
    Gs().room = 7;
    Gs().progress.difficulty = 1;
    GuestAddr r = MakeRaptor(3, 0, 5000);
    ObjAt(r).state_word = 0;
    Raptor_Init(r);
    EXPECT_NE(ObjAt(r).fight_flags & kFightStandin, 0u);
    EXPECT_EQ(ObjAt(r).look_slot, 0);  // no stand-in: the player stays the target
    EXPECT_EQ(W(r).pin_allowed, 1);
    const GuestAddr s = MakeRaptor(5, 0, 9000);
    Gs().player_standin = s;
    r = MakeRaptor(3, 0, 5000);
    ObjAt(r).state_word = 0;
    Raptor_Init(r);
    EXPECT_EQ(ObjAt(r).look_slot, 5);
    EXPECT_EQ(W(r).pin_allowed, 0);
    EXPECT_EQ(W(r).hard_hits, 0);
    Gs().player_standin = 0;
    Gs().stage = 0;
    Gs().room = 0;
}

// The filter ends in one of two ways. Either the hit is absorbed and the state word goes back to
// prev_state, or the word stays 0x2 and the hit routine takes over. The rows cover both ends for
// variants 4 and 5, and variant 3, which lets the hit through untouched.
TEST_F(RaptorTest, TheArmourAbsorbsHalvesOrLetsTheHitOn) {
    struct Row {
        u8 v, w;
        i16 kind;
        u16 d;
        i16 hp;
        u8 flash;
        u16 seed;
        u32 state;  // StateWord after the filter
        i16 hp_after;
        u16 d_after;
        i16 kind_after;
    };
    // Normal/Walk differs from the 0x2 the raptor starts with, so a restored word can be told from
    // one that was left alone.
    const u32 prev = 0x101;
    // Seeds whose first draw lies below and above 128.
    u16 low = 0, high = 0;
    // The counter is a u16 that ends the search when it wraps to 0. Variant 4 absorbs on a first
    // draw below 128 and lets the hit on from 128 up, so a seed is needed for either side.
    for (u16 s = 1; s != 0 && (low == 0 || high == 0); ++s) {
        g_set_u16(kRand8State, s);
        const u32 r = Rand8() & 0xFF;
        if (r < 128 && low == 0) low = s;
        if (r >= 128 && high == 0) high = s;
    }
    // Variant 4 takes the full damage from health when it absorbs: 500 - 100 = 400. Variant 5
    // takes half: 500 - 50 = 450. With knock class 2 and hit kind 5 variant 5 does not absorb; the
    // hit goes on with the damage halved to 50 and the class lowered to 1. Hit kinds 16 and 29
    // restore the state at no cost in health, and 29 also leaves the damage as it was.
    const Row rows[] = {
        {4, 1, 2, 100, 500, 0, low, prev, 400, 0, 2},
        {4, 1, 2, 100, 500, 0, high, 0x2, 500, 100, 2},
        {5, 2, 2, 100, 500, 0, low, prev, 450, 0, 2},
        {5, 16, 2, 100, 500, 0, low, prev, 500, 0, 2},
        {5, 29, 2, 100, 500, 0, low, prev, 500, 100, 2},
        {5, 5, 0, 100, 500, 0, low, prev, 450, 0, 0},
        {5, 5, 4, 100, 500, 1, low, prev, 450, 0, 4},
        {5, 5, 2, 100, 500, 0, low, 0x2, 500, 50, 1},
        {3, 1, 2, 100, 500, 0, low, 0x2, 500, 100, 2},
        // Absorbed past zero: the hit goes on.
        {4, 1, 2, 600, 500, 0, low, 0x2, -100, 600, 2},
        // No wrap: -100 less 32767 stays at -32768 and the hit goes on.
        {4, 1, 2, 32767, -100, 0, low, 0x2, -32768, 32767, 2},
    };
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(3, 0, 5000, 0, 0x2);
        ObjectRecord& o = ObjAt(r);
        o.spawn_param = row.v;
        o.hit_kind = row.w;
        o.knock_class = row.kind;
        o.hit_damage = row.d;
        o.health = row.hp;
        o.hit_cooldown = row.flash;
        W(r).prev_state = prev;
        g_set_u16(kRand8State, row.seed);
        Raptor_Armour(r);
        SCOPED_TRACE(testing::Message() << "v " << int(row.v) << " w " << int(row.w) << " d " << row.d);
        EXPECT_EQ(o.state_word, row.state);
        EXPECT_EQ(o.health, row.hp_after);
        EXPECT_EQ(o.hit_damage, row.d_after);
        EXPECT_EQ(o.knock_class, row.kind_after);
        // An absorbed hit throws sparks and starts a cooldown of 10 unless the hit kind is 16 or
        // 29 or a cooldown is already running. The row with flash 1 therefore keeps its 1 although
        // it absorbs.
        const bool sparks = row.state == prev && row.w != 16 && row.w != 29 && row.flash == 0;
        EXPECT_EQ(o.hit_cooldown, sparks ? 10 : row.flash);
    }
}

TEST_F(RaptorTest, AnAbsorbedHitLetsTheRestoredActionRunInTheSameFrame) {
    // State 2 with step 0 is a fresh hit, which is what the handler passes to the filter. At z
    // 30000 the player is far outside the attack distances, so no attack decision mixes in.
    const GuestAddr r = MakeRaptor(3, 0, 30000, 0, 0x2);
    ObjectRecord& o = ObjAt(r);
    o.spawn_param = 5;
    o.hit_kind = 1;
    o.hit_damage = 100;
    o.health = 1000;
    W(r).prev_state = 0x101;  // walking
    W(r).wait_count = 0;
    g_set_u32(r + kRaptorWorkAt + 0x0C, 0x101);
    Raptor_Handler(r);
    EXPECT_EQ(o.health, 950);
    EXPECT_EQ(o.action, 1);
    EXPECT_NE(o.step, 0);  // the walk's step 0 ran this frame
}

// The tables touch, so an index past the end would not fail by itself but run a neighbour's
// routine: state 5 would reach Raptor_Wait, action 9 Raptor_Hurt, knock class 6 Raptor_Pounce and
// class -1 Raptor_Feint. The handler must call nothing for these and still finish its frame, which
// shows in prev_state and frame_count.
TEST_F(RaptorTest, TheHandlerBoundsEveryTableAndDisablesOnBit30) {
    struct Row {
        u32 state;
        i16 kind;
    } rows[] = {{0x5, 0}, {0x901, 0}, {0x2, 6}, {0x2, -1}};
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(3, 0, 30000, 0, row.state);
        ObjAt(r).knock_class = row.kind;
        // Variants 4 and 5 can absorb a hit and change the state word. With variant 0 the two rows
        // in state 2 keep theirs and get as far as the knock-class lookup.
        ObjAt(r).spawn_param = 0;
        Raptor_Handler(r);
        EXPECT_EQ(ObjAt(r).state_word, row.state) << std::hex << row.state;
        EXPECT_EQ(W(r).prev_state, row.state);
        EXPECT_EQ(W(r).frame_count, 1);
    }
    // State 5 has no routine to run, yet the cooldown still counts from 3 to 2 and the removal
    // request is carried out in the same frame.
    const GuestAddr r = MakeRaptor(3, 0, 30000, 0, 0x5);
    ObjAt(r).flags |= kObjDisableRequest;
    W(r).attack_cooldown = 3;
    Raptor_Handler(r);
    EXPECT_EQ(ObjAt(r).flags & kObjActive, 0u);
    EXPECT_EQ(W(r).attack_cooldown, 2u);
}

// A pair routine is a plain function pointer and cannot carry a test's context, so the probe
// leaves its two arguments in globals.
GuestAddr g_seen[2];
u32 PairProbe(u32 a, u32 b) {
    g_seen[0] = a;
    g_seen[1] = b;
    return 0;
}

TEST_F(RaptorTest, TheGrabCallsTheAttackHitWithRaptorAndPlayer) {
    pairs_.push_back(rid::Raptor_SideBiteHit);
    Creature_SetPairRoutine(rid::Raptor_SideBiteHit, PairProbe);
    struct Row {
        i8 result;
        u32 state;
        bool called;
    } rows[] = {{0, 0x20201, true}, {1, 0x20201, true}, {-2, 0x20201, false}, {0, 0x101, false}};
    // The call needs both an attack_hit of 0 or more and action 2. Word 0x20201 is attack kind 2,
    // whose entry is Raptor_SideBiteHit. The row with -2 has no hit and the row with 0x101 is
    // walking, so neither calls, and the player's foot_mode stays 0x10. Where the call is made,
    // foot_mode is reset to 0.
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(3, 0, 800, 0, row.state);
        g_seen[0] = g_seen[1] = 0;
        ObjAt(player()).foot_mode = 0x10;
        ObjAt(r).attack_hit = row.result;
        Raptor_Grab(r);
        EXPECT_EQ(g_seen[0], row.called ? r : 0u);
        EXPECT_EQ(g_seen[1], row.called ? player() : 0u);
        EXPECT_EQ(ObjAt(player()).foot_mode, row.called ? 0 : 0x10);
    }
    // Without a native routine the id runs with the raptor alone (reported
    // once as missing): nothing else changes.
    g_set_u32(kRaptorAttackHitTab + 4 * 3, rid::kDuelDrawNone);
    // The third byte is 3, so this raptor's attack looks up the entry just replaced.
    const GuestAddr r = MakeRaptor(3, 0, 800, 0, 0x30201);
    ObjAt(r).attack_hit = 0;
    Raptor_Grab(r);
    EXPECT_EQ(ObjAt(player()).foot_mode, 0);
    EXPECT_EQ(ObjAt(r).state_word, 0x30201u);
    EXPECT_EQ(Creature_PairRoutine(rid::kDuelDrawNone), nullptr);
    // The family's own attack-hit routines are there, and a test's routine
    // taken out again leaves the family's.
    EXPECT_NE(Creature_PairRoutine(rid::Raptor_LeapHit), nullptr);
    Creature_SetPairRoutine(rid::Raptor_SideBiteHit, nullptr);
    EXPECT_NE(Creature_PairRoutine(rid::Raptor_SideBiteHit), nullptr);
    EXPECT_NE(Creature_PairRoutine(rid::Raptor_SideBiteHit), PairProbe);
}

// Angles run 4096 to the full turn, and d is how far the tracked yaw lies ahead of the raptor's
// 1000. Up to 512 either way it turns by 40 and moves at 40; up to 1024 it turns by 80 and slows
// to 10. Beyond that the yaw stays put for this call, and step 2 takes over with a turn rate
// stored in turn_step.
TEST_F(RaptorTest, TheWaitTurnRule) {
    struct Row {
        i32 d;
        // The yaw column is the change from 1000, not the resulting angle. The turn column is an
        // integer result: 1025 / 20 + 15 is 51 + 15 = 66, and 1536 gives 76 + 15 = 91.
        i16 yaw, speed, turn;
        u8 step;
        u32 anim;
    } rows[] = {
        {512, 40, 40, 0, 1, 0},
        {513, 80, 10, 0, 1, 0},
        {1024, 80, 10, 0, 1, 0},
        {1025, 0, 10, 1025 / 20 + 15, 2, 9},
        {1536, 0, 10, 1536 / 20 + 15, 2, 9},
        {1537, 0, 10, 103, 2, 9},
        {4096 - 512, -40, 40, 0, 1, 0},
        {4096 - 1025, 0, 10, -(1025 / 20) - 15, 2, 22},
        {4096 - 1537, 0, 10, -103, 2, 22},
    };
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(3, 0, 30000, 1000, 0x10001);
        // The mask wraps the tracked yaw into one turn. For d = 3584 the sum 4584 becomes 488,
        // which is 512 behind 1000, so the raptor must turn by -40, the short way round.
        W(r).track_yaw = static_cast<i16>((1000 + row.d) & 4095);
        W(r).turn_step = 0;
        W(r).wait_count = 7;
        Raptor_Wait(r);
        SCOPED_TRACE(row.d);
        EXPECT_EQ(ObjAt(r).yaw, static_cast<i16>(1000 + row.yaw));
        EXPECT_EQ(ObjAt(r).move[2], row.speed);
        EXPECT_EQ(W(r).turn_step, row.turn);
        EXPECT_EQ(ObjAt(r).step, row.step);
        EXPECT_EQ(W(r).wait_count, 8);
    }
}

// The counter starts at 450, so this one call is already past the limit. Facing its target the
// raptor goes to attack kind 3, the leap; with the target 1500 units round it goes to kind 2, the
// side bite.
TEST_F(RaptorTest, WaitingPast449FramesLeapsOrSideBitesOnABigTurn) {
    GuestAddr r = MakeRaptor(3, 0, 30000, 1000, 0x10001);
    W(r).track_yaw = 1000;
    W(r).wait_count = 450;
    Raptor_Wait(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x30201u);
    r = MakeRaptor(3, 0, 30000, 1000, 0x10001);
    W(r).track_yaw = 1000 + 1500;
    W(r).wait_count = 450;
    Raptor_Wait(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x20201u);
}

TEST_F(RaptorTest, ThinkCountsTheDelayAfterTwoDrawsAndStopsOnAFlash) {
    GuestAddr r = MakeRaptor(3, 0, 3000, 0);
    ObjAt(r).think_delay = 2;
    // Draws previews the coming values without using them up. After Think the next real draw must
    // be the third one previewed, which shows that both draws are taken before the delay is looked
    // at. Moving them behind that check would shift the random sequence of whatever draws next.
    const std::vector<u32> d = Draws(3);
    Raptor_Think(r);
    EXPECT_EQ(ObjAt(r).think_delay, 1);
    EXPECT_EQ(Rand8() & 0xFF, d[2]);
    // While the delay runs Think returns before it measures the distance, so the field keeps its
    // 0. A running hit cooldown, checked below, stops it later: the distance is stored, but no
    // action is chosen.
    EXPECT_EQ(W(r).target_dist2, 0u);
    r = MakeRaptor(3, 0, 3000, 0);
    ObjAt(r).hit_cooldown = 1;
    Raptor_Think(r);
    EXPECT_EQ(W(r).target_dist2, 3000u * 3000u);
    EXPECT_EQ(ObjAt(r).state_word, 0x1u);
}

TEST_F(RaptorTest, ThinkInWaitAttacksByDistance) {
    // The raptor faces the player (yaw 2048 looks along -z from z > 0).
    struct Row {
        i16 z;
        u32 s1, s0;  // StateWord for s = 1 and s = 0
    } rows[] = {{2236, 0x201, 0x20201}, {2237, 0x1, 0x1}, {3605, 0x1, 0x1}, {3606, 0x40201, 0x1}};
    for (const Row& row : rows) {
        for (u32 slot : {3u, 4u}) {
            const GuestAddr r = MakeRaptor(slot, 0, row.z, 2048);
            const std::vector<u32> d = Draws(2);
            // The second draw is mixed with the slot number, so two raptors in neighbouring slots
            // choose differently on the same draw. Near the player s picks the pounce (1) or the
            // side bite (0); far away the tail sweep needs s = 1.
            const u32 s = (d[1] + slot) & 1;
            Raptor_Think(r);
            EXPECT_EQ(ObjAt(r).state_word, s == 1 ? row.s1 : row.s0) << row.z << " slot " << slot;
            ObjAt(r).flags = 0;  // an attacking raptor would stop the next one's attack
        }
    }
}

TEST_F(RaptorTest, ThinkInWaitBacksOffOrCriesWhileAnotherRaptorAttacks) {
    // The other raptor is in the middle of a leap. At 2000 the raptor under test would otherwise
    // attack, as the distance test shows, but here it backs off (0x501), and from 3100 it cries
    // (0x401).
    const GuestAddr other = MakeRaptor(5, 3000, 0, 0, 0x30201);
    ObjAt(other).kind = 2;
    for (i16 z : {2000, 3100}) {
        const GuestAddr r = MakeRaptor(3, 0, z, 2048);
        ObjAt(r).kind = 2;
        Raptor_Think(r);
        EXPECT_EQ(ObjAt(r).state_word, z < 3000 ? 0x501u : 0x401u) << z;
    }
}

TEST_F(RaptorTest, EntryModeFourDropsTheRaptorInAndItLands) {
    const GuestAddr r = MakeRaptor(3, 0, 30000, 0, 0x701);
    ObjectRecord& o = ObjAt(r);
    o.spawn_mode = 4;
    o.wall_probe = 0x40;  // lands through the jump-over's step 3
    Raptor_Enter(r);
    // Entry mode 4 skips the take-off: action 3 is entered at step 2 with the lift already set. Up
    // is negative y, so -420 throws the raptor upward first.
    EXPECT_EQ(o.state_word, 0x20301u);
    EXPECT_EQ(W(r).lift_speed, -420);
    EXPECT_EQ(o.move[2], 60);
    EXPECT_EQ(o.flags & 0x840, 0x840u);
    // The flight: speed += 30 below 200, LiftSpeed += 60, y += LiftSpeed.
    i32 y = 0, lift = -420, speed = 60;
    u32 frames = 0;
    while (o.step < 4 && frames < 100) {
        Raptor_Jump(r);
        ++frames;
        if (speed < 200) speed += 30;
        lift += 60;
        y += lift;
        // The landing frame puts y on the floor and stops the raptor, so the flight formula no
        // longer holds and the checks in the loop are left out for it.
        if (o.step == 4) break;
        EXPECT_EQ(o.y, y) << "frame " << frames;
        EXPECT_EQ(o.move[2], speed) << "frame " << frames;
    }
    ASSERT_EQ(o.step, 4);
    EXPECT_EQ(o.y, 0);
    EXPECT_EQ(o.floor_layer, 0);
    EXPECT_EQ(o.flags & 0x850, 0u);
    EXPECT_EQ(o.move[2], 0);
    EXPECT_EQ(o.hit_marks & 4, 0);
    // Step 4 plays the landing out. The jump is over when the word is Wait at step 0 with 0x0A in
    // the fourth byte, and the limit of 40 calls keeps a stuck landing from looping for good.
    for (u32 i = 0; i < 40 && o.state_word != 0x0A000001u; ++i) Raptor_Jump(r);
    EXPECT_EQ(o.state_word, 0x0A000001u);
}

// Mode 0 goes straight to Wait and drops flags 0x810. Modes 1 and 2 walk in through step 1 at
// speed 40 or 150, and mode 3 enters with the tail sweep. Modes 5 and 15 have no case, so the
// raptor stays at step 0 of Enter with its flags kept.
TEST_F(RaptorTest, EnterByEntryMode) {
    struct Row {
        u8 mode;
        u32 state;
        i16 speed;
    } rows[] = {{0, 0x1, 0}, {1, 0x10701, 40}, {2, 0x10701, 150}, {3, 0x40201, 0}, {5, 0x701, 0}, {15, 0x701, 0}};
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(4, 0, 30000, 0, 0x701);
        ObjAt(r).flags |= 0x810;
        ObjAt(r).spawn_mode = row.mode;
        ObjAt(r).think_delay = 5;
        Raptor_Enter(r);
        EXPECT_EQ(ObjAt(r).state_word, row.state) << int(row.mode);
        EXPECT_EQ(ObjAt(r).move[2], row.speed) << int(row.mode);
        EXPECT_EQ(ObjAt(r).flags & 0x810, row.mode == 0 ? 0u : 0x810u) << int(row.mode);
    }
    // Step 1 waits for the delay to run down.
    const GuestAddr r = MakeRaptor(4, 0, 30000, 0, 0x10701);
    ObjAt(r).flags |= 0x810;
    ObjAt(r).think_delay = 1;
    Raptor_Enter(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x10701u);
    // Raptor_Enter reads the delay but does not count it down, so the test clears it by hand. That
    // call then goes to Wait and drops the flags that mode 0 drops at once.
    ObjAt(r).think_delay = 0;
    Raptor_Enter(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x1u);
    EXPECT_EQ(ObjAt(r).flags & 0x810, 0u);
}

TEST_F(RaptorTest, ThinkInWalkByDistanceSightAndDraws) {
    // Out of sight (facing away): Wait within 6250000 squared, else nothing.
    for (i16 z : {2500, 2501}) {
        const GuestAddr r = MakeRaptor(3, 0, z, 0, 0x10101);
        Raptor_Think(r);
        EXPECT_EQ(ObjAt(r).state_word, z == 2500 ? 0x1u : 0x10101u) << z;
    }
    // In sight: by r1 bit 4, then the tail sweep or the leap; on difficulty 0
    // with the cooldown running, Back, Feint or Cry.
    for (u8 difficulty : {1, 0}) {
        Gs().progress.difficulty = difficulty;
        for (u16 seed = 1; seed < 40; ++seed) {
            for (i16 z : {2900, 3001}) {
                const GuestAddr r = MakeRaptor(3, 0, z, 2048, 0x10101);
                // The running cooldown matters on difficulty 0 alone. On difficulty 1 the expected
                // attacks below are the same as if it were out.
                W(r).attack_cooldown = 5;
                g_set_u16(kRand8State, seed);
                const std::vector<u32> d = Draws(2);
                const u32 r1 = d[0], r2 = d[1];
                u32 want = 0x10101;
                // Without bit 4 in the first draw the raptor just walks on. With it, bit 0 of the
                // same draw picks between the two outcomes, and on difficulty 1 the tail sweep
                // also needs a second draw other than 0.
                if (r1 & 0x10) {
                    if (difficulty != 0) {
                        want = r2 != 0 && (r1 & 1) ? 0x40201 : 0x30201;
                    } else {
                        // 2900 squared is 8410000 and leads to Back. 3001 squared is 9006001, just
                        // past 9000000, so there bit 0 decides between Feint (0x801) and Cry
                        // (0x401).
                        want = static_cast<u32>(z) * static_cast<u32>(z) <= 9000000 ? 0x501 : (r1 & 1) ? 0x801 : 0x401;
                    }
                }
                Raptor_Think(r);
                EXPECT_EQ(ObjAt(r).state_word, want)
                    << "seed " << seed << " z " << z << " difficulty " << int(difficulty);
                EXPECT_EQ(g_u16(kRand8State), [&] {
                    g_set_u16(kRand8State, seed);
                    Rand8();
                    Rand8();
                    return g_u16(kRand8State);
                }());
                g_set_u16(kRand8State, seed);
                Rand8();
                Rand8();
                ObjAt(r).flags = 0;
            }
        }
    }
    Gs().progress.difficulty = 1;
}

TEST_F(RaptorTest, WithoutAStandInTheStandInModeTargetsThePlayer) {
    const GuestAddr r = MakeRaptor(3, 0, 2000, 2048);
    ObjAt(r).fight_flags |= kFightStandin;
    Gs().player_standin = 0;
    Raptor_Think(r);
    EXPECT_EQ(W(r).target_dist2, 2000u * 2000u);
}

TEST_F(RaptorTest, CryPicksItsAnimationByTheDraw) {
    struct Row {
        u32 lo, hi;  // the draw's range
        bool odd;
        i16 speed;
        u32 anim;
    } rows[] = {{101, 255, true, 10, 14}, {101, 255, false, 0, 12}, {0, 100, true, 0, 7}, {0, 100, false, 0, 13}};
    for (const Row& row : rows) {
        // The search looks for a seed whose first draw lies in the row's range and has the row's
        // parity. The draw decides twice: above 100 or not, then odd or even. The forward speed of
        // 10 belongs to the odd draws above 100.
        u16 seed = 1;
        for (; seed != 0; ++seed) {
            g_set_u16(kRand8State, seed);
            const u32 v = Rand8() & 0xFF;
            if (v >= row.lo && v <= row.hi && ((v & 1) != 0) == row.odd) break;
        }
        const GuestAddr r = MakeRaptor(3, 0, 2000, 2048, 0x401);
        // The search has already used up the draw it found, so the seed is written back and
        // Raptor_Cry draws that same value.
        g_set_u16(kRand8State, seed);
        Raptor_Cry(r);
        EXPECT_EQ(ObjAt(r).step, 1);
        EXPECT_EQ(ObjAt(r).move[2], row.speed) << row.anim;
        EXPECT_EQ(ObjAt(r).anim_first_key != 0, true) << row.anim;
    }
}

TEST_F(RaptorTest, BackAndFeintEndInWaitOrCry) {
    // With two-frame animations the ten calls in the loop below are enough to reach the end of the
    // backward move.
    SetAnimLength(2, 2);
    SetAnimLength(24, 2);
    for (u32 slot : {3u, 4u}) {
        const GuestAddr r = MakeRaptor(slot, 0, 2000, 2048, 0x501);
        Raptor_Back(r);
        EXPECT_EQ(ObjAt(r).move[2], -36);
        for (u32 i = 0; i < 10 && ObjAt(r).action == 5; ++i) Raptor_Back(r);
        // The slot number settles what follows: an odd slot returns to Wait, an even one cries
        // first, so neighbours do not act alike.
        EXPECT_EQ(ObjAt(r).state_word, slot & 1 ? 0x1u : 0x401u) << slot;
        ObjAt(r).flags = 0;
    }
    // Feint: out of the player's sight it waits at once.
    const GuestAddr r = MakeRaptor(3, 0, 2000, 0, 0x801);
    Raptor_Feint(r);
    EXPECT_EQ(ObjAt(r).step, 1);
    Raptor_Feint(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x1u);
}

// The clean-up comes in two parts. Once the animation gets past frame 41, flag 0x20, hit mark 2
// and knock_fall are cleared while the raptor is still eating. Flag 0x2000 has to last until the
// animation ends and the state returns to Wait.
TEST_F(RaptorTest, EatClearsEarlyFromFrame42AndEndsInWait) {
    SetAnimLength(60, 60);
    const GuestAddr r = MakeRaptor(3, 0, 2000, 0, 0x20601);
    ObjectRecord& o = ObjAt(r);
    o.flags |= 0x2020;
    o.hit_marks = 2;
    W(r).knock_fall = 1;
    Anim_Start(r, 60, 0, 0, 0);
    o.anim_frame = 41;
    Raptor_Eat(r);
    ASSERT_GT(o.anim_frame, 41);
    ASSERT_EQ(o.state_word, 0x20601u);
    EXPECT_EQ(o.flags & 0x2020, 0x2000u);
    EXPECT_EQ(o.hit_marks & 2, 0);
    EXPECT_EQ(W(r).knock_fall, 0);
    for (u32 i = 0; i < 100 && o.action == 6; ++i) Raptor_Eat(r);
    EXPECT_EQ(o.state_word, 0x1u);
    EXPECT_EQ(o.flags & 0x2020, 0u);
}

TEST_F(RaptorTest, TheHandlerStartsTheRaptorAndFiltersOnlyAFreshHit) {
    // Top 0: start-up through the handler, the block reached through the word.
    GuestAddr r = MakeRaptor(3, 0, 30000, 0, 0x0);
    // MakeRaptor has already filled this word in, so it is zeroed to show that the handler writes
    // it before start-up uses the block.
    g_set_u32(kRaptorWorkPtr, 0);
    ObjAt(r).spawn_param = 0x20;
    ObjAt(r).spawn_mode = 0x40;  // variant 4, entry mode 0
    Raptor_Handler(r);
    EXPECT_EQ(g_u32(kRaptorWorkPtr), r + kRaptorWorkAt);
    EXPECT_EQ(ObjAt(r).state_word, 0x701u);
    EXPECT_EQ(W(r).prev_state, 0x701u);
    EXPECT_EQ(W(r).jump_mode, 2);
    Raptor_Handler(r);  // entry mode 0: straight to Wait
    EXPECT_EQ(ObjAt(r).state_word, 0x1u);
    // A hit whose step is not 0 is no fresh hit: no absorb.
    r = MakeRaptor(3, 0, 30000, 0, 0x10002);
    ObjAt(r).spawn_param = 5;
    ObjAt(r).hit_kind = 1;
    ObjAt(r).hit_damage = 100;
    ObjAt(r).health = 1000;
    W(r).prev_state = 0x1;
    Raptor_Handler(r);
    EXPECT_EQ(ObjAt(r).health, 1000);
    EXPECT_EQ(ObjAt(r).state, 2);
}

// The target lies behind the ledge at z = 1000 and 2000 higher, up being negative y. The first
// handler call must turn the walk into action 3. The landing is then caught as the change from
// step 3 to step 4, which is why the step is noted before each call.
TEST_F(RaptorTest, AWalkingRaptorClimbsOntoTheRaisedFloorBehindTheLedge) {
    for (u32 n : {7u, 15u, 16u, 19u}) SetAnimLength(n, 4);
    const GuestAddr r = MakeRaptor(3, 0, 600, 0, 0x10101);
    ObjectRecord& o = ObjAt(r);
    W(r).jump_mode = 2;
    o.zone_heading = 1;
    o.zone_target[0] = 0;
    o.zone_target[1] = -2000;
    o.zone_target[2] = 3000;
    Raptor_Handler(r);
    ASSERT_EQ(o.action, 3) << std::hex << o.state_word;
    i32 lowest = 0;
    bool landed = false;
    for (u32 i = 0; i < 200 && o.state_word != 0x0A000001u; ++i) {
        const u8 step = o.step;
        Raptor_Handler(r);
        lowest = std::min<i32>(lowest, o.y);
        if (step == 3 && o.step == 4) {
            landed = true;
            EXPECT_EQ(o.y, -2000);
        }
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(o.state_word, 0x0A000001u);
    EXPECT_EQ(o.y, -2000);
    // The layer goes with the height: a layer is 1000 units, so y = -2000 is layer 2. Both have to
    // change together when the raptor lands.
    EXPECT_EQ(o.floor_layer, 2);
    EXPECT_GT(o.z, 1000);
    EXPECT_LT(lowest, -2000);  // it rose above the floor it landed on
}

TEST_F(RaptorTest, WithWallBitSixTheRaptorJumpsOverAndLandsAtItsFloor) {
    for (u32 n : {17u, 18u, 20u, 23u}) SetAnimLength(n, 4);
    const GuestAddr r = MakeRaptor(3, 0, 600, 0, 0x10101);
    ObjectRecord& o = ObjAt(r);
    W(r).jump_mode = 2;
    o.zone_heading = 1;
    o.zone_target[2] = 3000;
    Raptor_Handler(r);
    ASSERT_EQ(o.action, 3);
    bool air = false;
    u32 frames = 0;
    for (; frames < 200 && o.state_word != 0x0A000001u; ++frames) {
        // The bit is set again before each frame so that it still holds if a frame rewrites
        // wall_probe.
        o.wall_probe |= 0x40;
        Raptor_Handler(r);
        if (o.hit_marks & 4) air = true;
        if (o.step == 2) {
            EXPECT_GE(o.move[2], 60);
        }
    }
    EXPECT_TRUE(air);
    EXPECT_EQ(o.state_word, 0x0A000001u);
    // Where the raptor comes down depends on the jump, so the height is checked against the layer
    // it ended on and not against a fixed value.
    EXPECT_EQ(o.y, o.floor_layer * -1000);
    EXPECT_EQ(o.flags & 0x850, 0u);
}

// The raptor turns on the spot when the target lies within 256 units of straight behind, 1792 to
// 2304 inclusive. The rate is d / 20 + 15: 104 for 1792 and 130 for 2304. Past half a turn the
// rate still comes from d itself and stays positive. Outside the range it keeps walking at 150.
TEST_F(RaptorTest, WalkTurnsInPlaceForATargetBehind) {
    struct Row {
        i32 d;
        u8 step;
        i16 turn;
    } rows[] = {{1791, 1, 0}, {1792, 2, 1792 / 20 + 15}, {2304, 2, 2304 / 20 + 15}, {2305, 1, 0}};
    for (const Row& row : rows) {
        const GuestAddr r = MakeRaptor(4, 0, 30000, 0, 0x101);
        W(r).track_yaw = static_cast<i16>(row.d);
        W(r).turn_step = 0;
        g_set_u16(kRand8State, 0);  // a draw without bit 5 (and slot 4 has bit 0 clear anyway)
        Raptor_Walk(r);
        EXPECT_EQ(ObjAt(r).step, row.step) << row.d;
        EXPECT_EQ(W(r).turn_step, row.turn) << row.d;
        EXPECT_EQ(ObjAt(r).move[2], row.step == 2 ? 0 : 150) << row.d;
    }
}

TEST_F(RaptorTest, AWalkerReachingItsTargetDirectlyStopsAtTheWall) {
    SetAnimLength(1, 30);
    // Out of the player's range, so that only the wall decides.
    const GuestAddr r = MakeRaptor(4, 4500, -2000, 0, 0x101);
    ObjectRecord& o = ObjAt(r);
    W(r).slow_walker = 0;
    // The two jump tests set zone_heading to 1 and end in action 3. Here it is 0, and the walk
    // into the ledge has to end in Wait on the near side.
    o.zone_heading = 0;
    o.zone_target[0] = 4500;
    o.zone_target[2] = 3000;  // straight ahead, across the ledge at z = 1000
    for (u32 i = 0; i < 100 && o.action == 1; ++i) Raptor_Handler(r);
    EXPECT_EQ(o.action, 0);
    EXPECT_LT(o.z, 1000);
    EXPECT_GT(o.z, -2000);  // it walked toward the point first
}

}  // namespace
}  // namespace creature_test

namespace creature_test {
namespace {

// ---- The handler's order, seen through the call-trace hook ------------------

constexpr u32 kTraceMain = 0x4DE500;  // this test's own routine ids
constexpr u32 kTraceGrab = 0x4DE504;

// What the raptor looked like when a traced routine was called.
struct TraceShot {
    // The fields are copies taken at the moment of the call. The handler goes on changing the
    // record afterwards, so a pointer to it would show the end of the frame instead.
    std::string name;
    u32 work_word, state_word, prev_state;
    u16 frame_count;
    u32 cooldown;
    i16 x, z, prev_x, prev_z, health;
    u32 flags;
    i8 attack_hit;
};
GuestAddr g_traced = 0;
std::vector<TraceShot> g_trace;

void TraceCall(const char* what) {
    // Nothing is recorded until a test has named its raptor, so g_traced must be set before the
    // handler runs.
    if (g_traced == 0) return;
    const ObjectRecord& o = ObjAt(g_traced);
    const RaptorWork& w = g_ref<RaptorWork>(g_traced + kRaptorWorkAt);
    // The values fill TraceShot by position. Several neighbours have the same type, so a changed
    // order would still compile and swap them unnoticed.
    g_trace.push_back({what, g_u32(kRaptorWorkPtr), o.state_word, w.prev_state, w.frame_count, w.attack_cooldown, o.x,
                       o.z, o.prev_x, o.prev_z, o.health, o.flags, o.attack_hit});
}

// main[1] for the trace: turns the raptor a quarter and gives it a forward
// speed, then puts it into the attack of kind 3 at attack step 1.
u32 TraceMain(u32 r) {
    ObjectRecord& o = ObjAt(r);
    o.yaw = 1024;
    // With the other two components at 0 the speed is purely forward, and the quarter turn sends
    // all 100 units along x.
    o.move[0] = o.move[1] = 0;
    o.move[2] = 100;
    o.state_word = 0x01030201;
    return 0;
}
// attack-hit[3] for the trace (no two-argument routine: run with the raptor
// alone): asks for the removal.
u32 TraceGrab(u32 r) {
    ObjAt(r).flags |= kObjDisableRequest;
    return 0;
}
// The entries give the two ids a function and a name. The prefix Test_ is what Own looks for when
// it picks these calls out of the trace.
VSN_ROUTINE_TABLE(zz_test_raptor_trace, RoutineEntry{kTraceMain, TraceMain, "Test_RaptorMain"},
                  RoutineEntry{kTraceGrab, TraceGrab, "Test_RaptorGrab"});

class RaptorTraceTest : public RaptorTest {
   protected:
    void SetUp() override {
        RaptorTest::SetUp();
        // The two table entries are kept before they are replaced, because TearDown puts them back
        // for the raptor's own routines.
        main1_ = g_u32(kRaptorMain + 4 * 1);
        hit3_ = g_u32(kRaptorAttackHitTab + 4 * 3);
        g_set_u32(kRaptorMain + 4 * 1, kTraceMain);
        g_set_u32(kRaptorAttackHitTab + 4 * 3, kTraceGrab);
        g_trace.clear();
    }
    void TearDown() override {
        // The observer is taken off first, so that no call made while the room is torn down reads
        // the raptor through g_traced.
        Routine_SetObserver(nullptr);
        g_traced = 0;
        g_set_u32(kRaptorMain + 4 * 1, main1_);
        g_set_u32(kRaptorAttackHitTab + 4 * 3, hit3_);
        RaptorTest::TearDown();
    }
    // The traced calls of the test's own routines, in order.
    static std::vector<const TraceShot*> Own() {
        // The result points into g_trace, so it stays valid only as long as nothing is added
        // there. The tests remove the observer before they call this.
        std::vector<const TraceShot*> v;
        for (const TraceShot& s : g_trace) {
            if (s.name.rfind("Test_", 0) == 0) v.push_back(&s);
        }
        return v;
    }
    u32 main1_ = 0, hit3_ = 0;
};

TEST_F(RaptorTraceTest, TheHandlerRunsItsStepsInOrder) {
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeRaptor(3, 0, 600, 0, 0x1);
    ObjectRecord& o = ObjAt(r);
    // A body box that reaches the player on every frame of the animation.
    AttackBox box{};
    // The move leaves the raptor at 100 in x and 600 in z, about 608 from the player, so a radius
    // of 700 still reaches.
    box.radius = 700;
    box.first = 0;
    box.last = 200;
    box.part = 255;
    box.half_height = 1000;
    SetBoxes(r, {box});
    // Without the wall and object tests nothing but the move itself can change the position, so
    // the x and z seen by the grab are exact.
    o.flags |= kObjNoObjTest | kObjNoWalls;
    // The starting values are markers. Seeing 0x77, 40 and 5 still in place inside main[] shows
    // that the counters and prev_state are written later, and 1234 shows that the previous
    // position was saved earlier.
    W(r).prev_state = 0x77;
    W(r).frame_count = 40;
    W(r).attack_cooldown = 5;
    o.prev_x = o.prev_z = 1234;
    g_set_u32(kRaptorWorkPtr, 0);
    g_traced = r;
    Routine_SetObserver(TraceCall);
    Raptor_Handler(r);
    Routine_SetObserver(nullptr);
    const std::vector<const TraceShot*> own = Own();
    ASSERT_EQ(own.size(), 2u);
    // main[] runs with the block's word written and the position saved,
    // before the counters, the move and the end-of-frame word.
    const TraceShot& m = *own[0];
    EXPECT_EQ(m.name, "Test_RaptorMain");
    EXPECT_EQ(m.work_word, r + kRaptorWorkAt);
    EXPECT_EQ(m.prev_x, 0);
    EXPECT_EQ(m.prev_z, 600);
    EXPECT_EQ(m.frame_count, 40);
    EXPECT_EQ(m.cooldown, 5u);
    EXPECT_EQ(m.prev_state, 0x77u);
    // The grab runs after the counters, the move (turned by the yaw main[]
    // gave: along x, not z) and the box test, before PrevStateWord.
    const TraceShot& g = *own[1];
    EXPECT_EQ(g.name, "Test_RaptorGrab");
    EXPECT_EQ(g.frame_count, 41);
    EXPECT_EQ(g.cooldown, 4u);
    EXPECT_EQ(std::abs(g.x), 100);
    EXPECT_EQ(g.z, 600);
    // A 0 here means that the box test has already found a hit, which is the condition for the
    // grab to be called at all.
    EXPECT_EQ(g.attack_hit, 0);
    EXPECT_EQ(g.prev_state, 0x77u);
    EXPECT_NE(g.flags & kObjActive, 0u);
    // Then PrevStateWord, and the removal asked for in the same frame.
    EXPECT_EQ(W(r).prev_state, 0x01030201u);
    EXPECT_EQ(o.flags & kObjActive, 0u);
    EXPECT_EQ(ObjAt(player()).foot_mode, 0);
}

TEST_F(RaptorTraceTest, TheArmourAndTheStandInTrackRunBeforeMain) {
    // A variant-5 raptor hit by a shot: the filter absorbs half and restores
    // Normal before main[] runs, so main[1] sees the lower health.
    const GuestAddr s = MakeRaptor(5, 3000, 9000);
    Gs().player_standin = s;
    // A fresh hit on variant 5 with prev_state Wait. If the filter ran after main[], state 2 would
    // go to the hit routine and Test_RaptorMain would not be called.
    const GuestAddr r = MakeRaptor(3, 0, 600, 0, 0x2);
    ObjectRecord& o = ObjAt(r);
    o.fight_flags |= kFightStandin;
    o.spawn_param = 5;
    o.hit_kind = 1;
    o.hit_damage = 100;
    o.health = 1000;
    o.zone_target[0] = o.zone_target[1] = o.zone_target[2] = 7777;
    W(r).prev_state = 0x1;
    g_traced = r;
    Routine_SetObserver(TraceCall);
    Raptor_Handler(r);
    Routine_SetObserver(nullptr);
    Gs().player_standin = 0;
    const std::vector<const TraceShot*> own = Own();
    // The traced main[] leaves the raptor in an attack, so the grab may be traced as well in this
    // frame. The first entry is the one that counts here.
    ASSERT_GE(own.size(), 1u);
    EXPECT_EQ(own[0]->name, "Test_RaptorMain");
    EXPECT_EQ(own[0]->health, 950);
    EXPECT_EQ(own[0]->state_word, 0x1u);
    // The stand-in's tracking wrote the point toward it.
    EXPECT_NE(o.zone_target[0], 7777);
}

// ---- Think on difficulty 0 in Wait --------------------------------------------

TEST_F(RaptorTest, OnDifficultyZeroAWaitingRaptorAttacksOnlyOnceTheCooldownIsOut) {
    Gs().progress.difficulty = 0;
    for (u32 cooldown : {0u, 40u}) {
        for (u16 seed = 1; seed < 24; ++seed) {
            // The distances lie around the limits: 2236 squared is just within 5000000, 2999 and
            // 3001 lie on either side of 9000000, and 3700 squared is 13690000, past the far
            // limit.
            for (i16 z : {2000, 2236, 2999, 3001, 3700}) {
                const GuestAddr r = MakeRaptor(3, 0, z, 2048);
                W(r).attack_cooldown = cooldown;
                g_set_u16(kRand8State, seed);
                const std::vector<u32> d = Draws(2);
                const u32 dist = static_cast<u32>(z) * static_cast<u32>(z);
                u32 want = 0x1;
                // With the cooldown out the rule is the one used on difficulty 1, slot 3 being
                // part of s. While it runs, the raptor backs off when near and feints or cries
                // when farther away, so it never keeps plain Wait.
                if (cooldown == 0) {
                    const u32 s = (d[1] + 3) & 1;
                    if (dist <= 5000000) want = s == 1 ? 0x201 : 0x20201;
                    if (dist >= 13000000 && s == 1) want = 0x40201;
                } else {
                    want = dist < 9000000 ? 0x501 : (d[0] & 1) ? 0x801 : 0x401;
                }
                Raptor_Think(r);
                EXPECT_EQ(ObjAt(r).state_word, want) << "cooldown " << cooldown << " seed " << seed << " z " << z;
                ObjAt(r).flags = 0;
            }
        }
    }
    Gs().progress.difficulty = 1;
}

// ---- Sounds -------------------------------------------------------------------

// A raptor room with one sound bank whose single entry answers every effect
// id the test names; the channels then tell which ids sounded.
class RaptorSoundTest : public RaptorTest {
   protected:
    void SetUp() override {
        RaptorTest::SetUp();
        sound_test::AnswerEffects({54u, 59u, 72u, 73u, 75u});
    }
    void TearDown() override {
        Mix_Reset();
        RaptorTest::TearDown();
    }
    // Taking the sounds also empties the list, so a check sees what was heard since the call
    // before it.
    static std::vector<u32> TakeSounds() { return sound_test::TakeSounds(); }
    // The camera is put on the raptor itself so that distance plays no part in whether its sounds
    // are heard.
    static void CameraAt(GuestAddr r) { sound_test::SetCamera(ObjAt(r).x, ObjAt(r).y, ObjAt(r).z, 0); }
};

TEST_F(RaptorSoundTest, EntryModeFourThroughTheHandlerDropsInAndLandsWithItsSound) {
    SetAnimLength(18, 4);
    const GuestAddr r = MakeRaptor(3, 0, 30000, 0, 0x0);
    ObjectRecord& o = ObjAt(r);
    o.spawn_param = 0x20;
    o.spawn_mode = 0x04;  // variant 0, entry mode 4
    CameraAt(r);
    // The first frame only starts the raptor up and leaves it at 0x701. The drop begins in the
    // second frame, through Raptor_Enter.
    Raptor_Handler(r);
    ASSERT_EQ(o.state_word, 0x701u);
    o.anim_set = kPlayerAnims;  // the start-up gave it the family's set, empty here
    Raptor_Handler(r);
    ASSERT_EQ(o.state_word, 0x20301u);
    EXPECT_EQ(W(r).lift_speed, -420);
    EXPECT_EQ(o.hit_marks & 4, 4);
    EXPECT_TRUE(TakeSounds().empty());
    // The flight from the handler's frames: y by the formula until it is
    // back at its floor, the landing's sound in that frame only.
    i32 y = 0, lift = -420;
    u32 landed = 0, frames = 0;
    for (; frames < 100 && o.state_word != 0x0A000001u; ++frames) {
        // The step before the call is needed to tell the landing frame, 3 to 4, from the later
        // frames that are also at step 4. Sound 54 belongs to that one frame.
        const u8 step = o.step;
        Raptor_Handler(r);
        const std::vector<u32> heard = TakeSounds();
        if (step == 3 && o.step == 4) {
            ++landed;
            EXPECT_EQ(o.y, 0);
            EXPECT_EQ(heard, std::vector<u32>{54});
            continue;
        }
        EXPECT_TRUE(heard.empty()) << "frame " << frames;
        if (o.step == 4) continue;
        lift += 60;
        y += lift;
        EXPECT_EQ(o.y, y) << "frame " << frames;
    }
    EXPECT_EQ(landed, 1u);
    EXPECT_LT(frames, 100u);
    EXPECT_EQ(o.state_word, 0x0A000001u);
    EXPECT_EQ(o.hit_marks & 4, 0);
    EXPECT_EQ(o.flags & 0x850, 0u);
    // Back in Wait, the decision step sends it after the far player at once.
    Raptor_Handler(r);
    // The comparison takes just the state and action, as the walk may already have moved its step
    // on in this frame.
    EXPECT_EQ(o.state_word & 0xFFFF, 0x101u);
}

TEST_F(RaptorSoundTest, TheArmourSparksTakeAnEvenEntryByTheDraw) {
    // The four scripts the draw can choose are cut down to an end command, so the spawners made
    // here have nothing to run.
    for (u32 i = 0; i < 8; i += 2) g_set_u32(g_u32(kRaptorSparks + 4 * i), kSpawnScriptEnd);
    std::vector<bool> seen(8, false);
    for (u16 seed = 1; seed < 40; ++seed) {
        const GuestAddr r = MakeRaptor(3, 0, 5000, 0, 0x2);
        ObjectRecord& o = ObjAt(r);
        o.spawn_param = 5;
        o.hit_kind = 1;
        o.hit_damage = 100;
        o.health = 1000;
        o.hit_cooldown = 0;
        W(r).prev_state = 0x1;
        g_set_u16(kRand8State, seed);
        // The draw's low two bits are doubled, which gives entry 0, 2, 4 or 6. Entries 0 and 6
        // hold the same address, so the entries drawn are also counted separately in seen.
        const u32 entry = 2 * (Draws(1)[0] & 3);
        seen[entry] = true;
        Raptor_Armour(r);
        std::vector<GuestAddr> spawners;
        for (u32 n = 0; n < EffectCount(); ++n) {
            const GuestAddr e = Gs().effect_objects + static_cast<u32>(sizeof(EffectObject)) * n;
            EffectObject& x = EffAt(e);
            // Other effects may share the pool, so a slot counts only if it is in use, is a
            // spawner and names this raptor as its source.
            if ((x.flags & kEffInUse) == 0 || x.type != kEffTypeSpawner || x.source != r) continue;
            spawners.push_back(x.descriptor);
            // The spawner is taken out at once, or the next seed would find it again and count
            // two. The loop goes by slot index, so unlinking does not disturb it.
            K2_Unlink(e);
        }
        EXPECT_EQ(spawners, std::vector<GuestAddr>{g_u32(kRaptorSparks + 4 * entry)}) << "seed " << seed;
    }
    // The count shows that seeds 1 to 39 reached the four even entries, so no choice was left
    // untested.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 4);
}

TEST_F(RaptorSoundTest, TheSideBiteSoundsWhenItLandsAndTheOtherHitsDoNot) {
    // The hit routines are called directly with the raptor and the player. The side bite is tried
    // at attack steps 1 and 2 and must give sound 59 both times, while the lunge, leap and tail
    // hits stay silent.
    struct Row {
        u32 state;  // the raptor's attack, at attack step 1
        u32 (*hit)(u32, u32);
        std::vector<u32> sounds;
    } rows[] = {
        {0x01020201, Raptor_SideBiteHit, {59}}, {0x02020201, Raptor_SideBiteHit, {59}},
        {0x01000201, Raptor_LungeHit, {}},      {0x01030201, Raptor_LeapHit, {}},
        {0x01040201, Raptor_TailHit, {}},
    };
    for (const Row& row : rows) {
        EnterPlayer(0, 0, 0, 0);
        const GuestAddr r = MakeRaptor(3, 0, 700, 2048, row.state);
        ObjAt(r).attack_hit = 0;
        W(r).damage_row = 1;
        CameraAt(r);
        // Whatever sounded up to here is thrown away, so that the check sees just the sounds of
        // this hit.
        TakeSounds();
        row.hit(r, player());
        EXPECT_EQ(TakeSounds(), row.sounds) << std::hex << row.state;
    }
}

}  // namespace
}  // namespace creature_test
