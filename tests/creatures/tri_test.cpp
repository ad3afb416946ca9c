// The Tri family: its shape lists and tables in the image, the start-up, the
// phases and their loaded numbers, the steering modes, the attack choice at
// its bounds, the acts, the damage step with its counter hits and the other
// Tri, the frame's carry, tint, flash and lead bit, and the dust and debris
// against a model of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/tri.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "support/collision_data.h"
#include "support/creature_room.h"
#include "support/guest_machine.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/game_task.h"
#include "world/pool_carving.h"
#include "gfx/core/motion_math.h"

namespace creature_test {
namespace {

// The made-up model has 13 parts, so the head part 12 that start-up sets is the last one. The nine
// animations each get 0x600 bytes, far more than two keys of 96 bytes need.
constexpr u32 kParts = 13, kAnimCount = 9, kAnimBytes = 0x600;
// A key is 16 bytes (4 of head, 6 of root offset, 6 of root position) and 6 bytes a part, rounded
// up to a multiple of 4. For 13 parts that is 16 + 78 = 94, rounded to 96; the 19 in the sum is 16
// plus the 3 for rounding.
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;
// Every animation: one key of kAnimFrames frames.
constexpr u32 kAnimFrames = 60;

// Needs no room or creature, because its test only reads tables that are already in guest memory.
class TriImage : public GuestTest {};

// Gives each test a room with a small model and nine equal animations of its own, so that frame
// counts and root steps are known numbers here and do not depend on game data.
class TriTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // A fixed seed makes the draws repeatable. Tests count draws by comparing this state
        // before and after a call, so an extra draw in a routine shows up as a failure.
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        // These bits are shared by both Tris and outlive a single one, so tests that loop over
        // rows must put them back before making the next Tri.
        CreatureBits_Put(0);
        ModelAt(kTriModel).part_count = kParts;
        for (u32 j = 0; j < kParts; ++j) {
            ModelPartEntry& e = ModelPartAt(kTriModel, j);
            e = ModelPartEntry{};
            // The parts form one chain: part 0 is the root with parent -1 and no offset, and each
            // later part hangs on the one before it, 100 further along negative y.
            e.offset[1] = static_cast<i16>(j ? -100 : 0);
            e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
        }
        anims_ = Crt_malloc(kAnimBytes * kAnimCount);
        for (u32 n = 0; n < kAnimCount; ++n) {
            const GuestAddr at = anims_ + kAnimBytes * n;
            g_fill(at, 0, kAnimBytes);
            g_ref<AnimRecord>(at).key_count = 2;
            // The frame count sits 2 bytes into a key. Both keys get the same count, and the rest
            // of the block stays zero, so the pose and the root stand still unless a test writes
            // to them.
            g_set_i16(at + sizeof(AnimRecord) + 2, static_cast<i16>(kAnimFrames));
            g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, static_cast<i16>(kAnimFrames));
            // The table holds addresses into the block, so a test that edits a key through anims_
            // changes what the running animation reads, with nothing to register again.
            g_set_u32(kTriAnims + 4 * n, at);
        }
        PlayerAt(0, 0, -20000);
    }
    // A Tri started by its own start-up in the slot.
    GuestAddr MakeTri(u32 slot = 1, i16 x = 0, i16 z = 20000, i16 param = 0) {
        // Yaw 2048 faces -z, toward the player that SetUp places at z -20000. The spawn parameter
        // has to be in place before Tri_Init, which takes the variant from it. Tri_Phase then
        // loads the phase's numbers and draws once, so a test that counts draws must note the
        // random state after this call.
        const GuestAddr a = MakeCreature(slot, x, 0, z, 2048, 0);
        ObjAt(a).state_word = 0;
        ObjAt(a).spawn_param = param;
        // The kind marks the slot as a Tri. It matters when another Tri dies: the death step
        // weakens a slot of this kind and leaves one of kind 30 alone.
        ObjAt(a).kind = 9;
        Tri_Init(a);
        Tri_Phase(a);
        return a;
    }
    TriWork& W(GuestAddr a) { return TriAt(a); }
    ObjectRecord& P() { return ObjAt(player()); }
    // Positions are signed 16-bit, so a value passed here must stay within -32768 to 32767 or the
    // cast wraps it.
    void PlayerAt(i32 x, i32 y, i32 z) {
        P().x = static_cast<i16>(x);
        P().y = static_cast<i16>(y);
        P().z = static_cast<i16>(z);
    }
    // Tests a bit that belongs to this one Tri. Bits that both Tris share are read through
    // CreatureBits() instead, and the lead has one of each sort.
    bool Has(GuestAddr a, u32 bit) { return (W(a).view.own_bits & bit) != 0; }
    // Animation n lasts `frames` frames.
    void AnimFrames(u32 n, i16 frames) {
        const GuestAddr at = anims_ + kAnimBytes * n + sizeof(AnimRecord);
        g_set_i16(at + 2, frames);
        // The second key is changed along with the first, as in SetUp, so the two never disagree
        // about the length.
        g_set_i16(at + kKeyBytes + 2, frames);
    }
    // Guest address of the animation block; animation n starts at anims_ + 0x600 * n.
    GuestAddr anims_ = 0;
};

// ---- Image ---------------------------------------------------------------------

TEST_F(TriImage, ShapeListsAndTablesFillOneRun) {
    // A shape is six halfwords. Three cylinders and their zeros make 20, the wall entry and its
    // zeros 8, and three spheres with no zeros after them 18: 46 halfwords, or 92 bytes.
    const u16 golden[] = {
        // cylinders, then four zero bytes
        0,
        0xFF38,
        0,
        600,
        1400,
        0x010C,
        0,
        300,
        900,
        900,
        1500,
        0x0108,
        0,
        500,
        0,
        900,
        1600,
        0x0000,
        0,
        0,
        // the wall entry, then four zero bytes
        0,
        500,
        0,
        1000,
        1600,
        0x0C00,
        0,
        0,
        // the hit spheres
        0,
        0xFF38,
        0,
        1100,
        1400,
        0x010C,
        0,
        300,
        900,
        1300,
        1500,
        0x0108,
        0,
        700,
        0,
        1400,
        2000,
        0x0000,
    };
    GuestAddr a = kTriCylinders;
    for (u16 h : golden) {
        EXPECT_EQ(g_u16(a), h) << std::hex << a;
        a += 2;
    }
    // The walk must end exactly where the routine tables begin; a missing or extra halfword in the
    // lists would shift it.
    EXPECT_EQ(a, kTriMain);
    const u32 N = rid::Nothing;
    // The order is part of the data. The low byte of a state word is the state and the next byte
    // the action: the six routines from Tri_Run to Tri_Gore are actions 0 to 5 of state 1, which
    // is why a charge is 0x0401 and a gore 0x0501.
    const std::vector<u32> tables = {rid::Tri_Init,
                                     rid::Tri_Normal,
                                     rid::Tri_Hit,
                                     rid::Tri_Die,
                                     rid::Generic_Step,
                                     rid::Tri_ThinkRun,
                                     rid::Tri_ThinkAfter,
                                     rid::Tri_Face,
                                     N,
                                     rid::Tri_Face,
                                     N,
                                     rid::Tri_Run,
                                     rid::Tri_After,
                                     rid::Tri_Roar,
                                     rid::Tri_Swerve,
                                     rid::Tri_Charge,
                                     rid::Tri_Gore,
                                     rid::Tri_Damage,
                                     rid::Tri_Flinch,
                                     rid::Tri_Knock,
                                     N,
                                     N,
                                     rid::Tri_Dead,
                                     rid::Tri_Dead,
                                     rid::Tri_DeadRun,
                                     N,
                                     N,
                                     N,
                                     N,
                                     rid::Tri_ChargeHit,
                                     rid::Tri_GoreHit};
    for (u32 k = 0; k < tables.size(); ++k) EXPECT_EQ(g_u32(kTriMain + 4 * k), tables[k]) << k;
    // 31 entries of 4 bytes take 124 bytes, which must reach the end of the image with nothing
    // left over.
    EXPECT_EQ(kTriMain + 4 * tables.size(), kTriImageEnd);
    const CreatureFamily& f = Creature_Family(kFamTri);
    EXPECT_EQ(&f, &kTriFamily);
    EXPECT_TRUE(TablesChained(f, kTriImageEnd));
    EXPECT_EQ(f.character_flag, 0x24A);
    EXPECT_EQ(f.head_limit, 1280);
    EXPECT_EQ(f.prev_state, 0x1C8);
    EXPECT_TRUE(f.floor_level);
    EXPECT_TRUE(f.token_release);
}

// ---- Start-up and phases -----------------------------------------------------------

TEST_F(TriTest, StartUpByVariantDifficultyAndScenePart) {
    // Variant 1 has two thirds of variant 0's health, 8000 * 2 / 3 = 5333 after truncation, and
    // difficulty 0 halves the 8000 of difficulty 1. The last row shows that difficulty 2 adds
    // nothing to the 5333, and that the second part starts in phase 3.
    struct Row {
        i16 param;
        u8 difficulty;
        bool second;
        i16 hp, phase;
    } rows[] = {{0, 1, false, 8000, 0}, {1, 1, false, 5333, 0}, {0, 0, false, 4000, 0}, {1, 2, true, 5333, 3}};
    for (const Row& r : rows) {
        Gs().progress.difficulty = r.difficulty;
        CreatureBits_Put(r.second ? kTriSecondPart : 0);
        // MakeTri is not used here, because its Tri_Phase call would replace the loaded phase of
        // -1 that is checked below.
        const GuestAddr a = MakeCreature(1, 0, -2000, 20000, 2048, 0);
        ObjAt(a).state_word = 0;
        ObjAt(a).spawn_param = r.param;
        Tri_Init(a);
        const ObjectRecord& o = ObjAt(a);
        EXPECT_EQ(o.flags, 0x0Du);
        EXPECT_EQ(o.state_word, kTriRun);
        EXPECT_EQ(o.health, r.hp);
        EXPECT_EQ(o.max_health, r.hp);
        EXPECT_EQ(W(a).variant, r.param);
        EXPECT_EQ(W(a).phase, r.phase);
        // No phase has the number -1, so the first Tri_Phase after start-up is sure to see a
        // change and copy its row.
        EXPECT_EQ(W(a).loaded_phase, -1);
        EXPECT_EQ(o.cylinders_b, kTriCylinders);
        EXPECT_EQ(o.cylinders_a, kTriWall);
        EXPECT_EQ(o.hit_spheres, kTriSpheres);
        EXPECT_EQ(o.part_count, kParts);
        EXPECT_EQ(o.anim_set, kTriAnims);
        EXPECT_EQ(o.head_part, 12);
        EXPECT_EQ(o.yaw_limit, 512);
        EXPECT_EQ(o.floor_layer, 2);
        EXPECT_TRUE(Has(a, kTriLooks));
    }
}

TEST_F(TriTest, PhaseByHealthAndSceneBitsLoadsItsRowOnlyOnChange) {
    // The bounds are strict. In the first part 6750 is three quarters of 9000 and still phase 0,
    // 6749 is phase 1; 3000 is one third and still phase 1, 2999 is phase 2. In the second part,
    // falling under 6000 gives phase 4 and sets the shared bit, which then holds a Tri with full
    // health in phase 4 too. A death outranks both with phase 5.
    struct Row {
        bool second;
        u32 bits;
        i16 hp;
        i16 phase;
        bool below_two_thirds;
    } rows[] = {
        {false, 0, 9000, 0, false},
        {false, 0, 6750, 0, false},
        {false, 0, 6749, 1, false},
        {false, 0, 3000, 1, false},
        {false, 0, 2999, 2, false},
        {true, 0, 6000, 3, false},
        {true, 0, 5999, 4, true},
        {true, kTriBelowTwoThirds, 9000, 4, true},
        {true, kTriOneDied, 9000, 5, false},
    };
    for (const Row& r : rows) {
        CreatureBits_Put((r.second ? kTriSecondPart : 0) | r.bits);
        const GuestAddr a = MakeTri();
        // 9000 divides evenly by 3 and by 4, so each bound is a whole number and can be tested to
        // the unit.
        ObjAt(a).max_health = 9000;
        ObjAt(a).health = r.hp;
        // MakeTri has already loaded a row; -1 forces the copy to happen again, even when the
        // phase stays the same.
        W(a).loaded_phase = -1;
        // Looks ahead at the next draw and leaves the random state as it was, so the Tri_Phase
        // call below draws the same number.
        const std::vector<u32> d = Draws(1);
        Tri_Phase(a);
        const TriWork& w = W(a);
        EXPECT_EQ(w.phase, r.phase) << r.hp;
        EXPECT_EQ(w.loaded_phase, r.phase);
        EXPECT_EQ((CreatureBits() & kTriBelowTwoThirds) != 0, r.below_two_thirds) << r.hp;
        for (const TriPhaseRow& row : kTriPhaseRows) {
            // Rows marked carry are stored without the 600 that the frame adds to z, so loading
            // adds it: phase 2's first run speed is stored as 700 and loaded as 1300.
            const i32 want = row.value[r.phase] + (row.carry ? 600 : 0);
            // The value at 0x238 is a 32-bit field and the others are 16-bit; reading it as a
            // halfword would drop its upper part.
            const i32 got = row.offset == 0x238 ? static_cast<i32>(g_u32(a + row.offset)) : g_i16(a + row.offset);
            EXPECT_EQ(got, want) << std::hex << row.offset << " phase " << r.phase;
        }
        // The interval is the phase's base plus 0 to 29 frames, taken from the single draw.
        EXPECT_EQ(w.p.weave_interval, static_cast<i16>(d[0] % 30 + kTriWeaveBase[r.phase]));
    }
}

TEST_F(TriTest, PhaseDrawsOnceAFrameAndCopiesNothingWhileItStays) {
    const GuestAddr a = MakeTri();
    // A value that no row would load, so it survives only if the unchanged phase copies nothing.
    W(a).p.run1 = 1234;
    const u16 before = g_u16(kRand8State);
    Tri_Phase(a);
    // The draw is made even when no row is loaded. Skipping it would shift each later random
    // choice in the frame.
    EXPECT_EQ(DrawsSince(before), 1u);
    EXPECT_EQ(W(a).p.run1, 1234);
    // A new phase loads its row again.
    ObjAt(a).health = 1;
    // Health 1 is under a third of 8000, so the phase goes from 0 straight to 2 without passing
    // through 1.
    Tri_Phase(a);
    EXPECT_EQ(W(a).phase, 2);
    EXPECT_EQ(W(a).p.run1, 700 + 600);
    EXPECT_EQ(W(a).p.tolerance, 1100);
}

// ---- Steering ----------------------------------------------------------------------

TEST_F(TriTest, SteerModesSideTargetLateralAndTurn) {
    // The side and the lateral speed have opposite signs: side 128 brings lateral to -40 and moves
    // x down, side -128 brings it to 40. So at x -4000 the weave turns from 128 to -128 and heads
    // back toward the middle. In the lane row a lateral of 30 settles at 0 and does not overshoot.
    struct Row {
        const char* what;
        i16 mode, x, z, side, phase_hp;  // phase_hp: health of a first-part Tri (8000 max)
        i16 weave_timer, lateral;
        i16 want_mode, want_side;
        i16 want_lateral;  // after the step (0x7FFF: no lateral step)
        u32 want_result;
    } rows[] = {
        {"follow, phase 0 stays", 0, 3000, 20000, 128, 8000, 5, 0, 0, 0, 0, 0},
        {"follow, phase 1 off its lane", 1, 3000, 20000, 0, 5000, 5, 0, 3, 0, 0, 0},
        {"to lane", 3, -100, 20000, 0, 8000, 5, 30, 3, 0, 0, 0},
        {"weave flips the side", 2, 0, 20000, -128, 8000, 0, 0, 2, 128, -40, 0},
        {"weave x bound", 2, -4000, 20000, 128, 8000, 5, 0, 2, -128, 40, 0},
        {"weave past -10000 returns", 2, 100, -10001, 128, 8000, 5, 0, 0, 128, 0x7FFF, 0},
        {"veer off", 4, -5000, 20000, 0, 8000, 5, 0, 4, 128, -40, 0},
        {"veer past the roadside", 4, -23001, 20000, 0, 8000, 5, 0, 5, 128, -40, 0},
        {"come back swerves", 6, 12999, 20000, 0, 8000, 5, 0, 6, 128, 0x7FFF, 1},
    };
    for (const Row& r : rows) {
        const GuestAddr a = MakeTri(1, r.x, r.z);
        ObjAt(a).health = r.phase_hp;
        // Loads the numbers for the health just set: 5000 of 8000 is under three quarters and
        // gives phase 1. It must come before the chances are overwritten below, since loading a
        // row would put them back.
        Tri_Phase(a);
        TriWork& w = W(a);
        w.steer_mode = r.mode;
        w.side = r.side;
        w.weave_timer = r.weave_timer;
        w.lateral = r.lateral;
        // The weave's draws never change the mode here.
        w.p.to_lane = 0;
        w.p.to_follow = 0;
        const i16 yaw = ObjAt(a).yaw;
        const u32 result = Tri_Steer(a);
        EXPECT_EQ(result, r.want_result) << r.what;
        EXPECT_EQ(w.steer_mode, r.want_mode) << r.what;
        EXPECT_EQ(w.side, r.want_side) << r.what;
        // In these rows the steering changes mode or starts a swerve and returns without moving or
        // turning the Tri.
        if (r.want_lateral == 0x7FFF) {
            EXPECT_EQ(ObjAt(a).x, r.x) << r.what;
            EXPECT_EQ(ObjAt(a).yaw, yaw) << r.what;
        } else {
            EXPECT_EQ(w.lateral, r.want_lateral) << r.what;
            // The new lateral speed acts in the same call, so x already includes it.
            EXPECT_EQ(ObjAt(a).x, r.x + r.want_lateral) << r.what;
        }
    }
}

TEST_F(TriTest, ComeBackSwerveTakesTheSideOfThePlayerAndTheToken) {
    for (i16 px : {-5000, 5000}) {
        // Each pass ends with the token taken. Clearing it first makes the last check prove that
        // this pass took it.
        CreatureBits_Put(0);
        PlayerAt(px, 0, -20000);
        const GuestAddr a = MakeTri(1, 12000, 0);
        W(a).steer_mode = 6;
        W(a).p.back_lowest = 500;
        EXPECT_EQ(Tri_Steer(a), 1u);
        // The Tri stood at z 0, under the 500 set as its lowest point for coming back, and is
        // lifted to that point before it swerves.
        EXPECT_EQ(ObjAt(a).z, 500);
        EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, kTriSwerve);
        // The position starts at +0x40 in an object record. The angle is taken after the step,
        // with the yaw the Tri has then, and zero counts as the negative side.
        const i32 angle = Angle_DiffTo(a + 0x40, player() + 0x40, ObjAt(a).yaw);
        EXPECT_EQ(ObjAt(a).variant, angle <= 0 ? 1 : 0) << px;
        EXPECT_TRUE(CreatureBits() & kCreatureToken);
    }
}

TEST_F(TriTest, VeeringThrowsDebrisInItsBandAndSoundsOnce) {
    const GuestAddr a = MakeTri(1, -9000, 20000);
    // At x -9000 the distance from the middle lies inside the 8001 to 11999 band, so the veer
    // throws debris and sets the bit that marks its sound as played.
    W(a).steer_mode = 4;
    Tri_Steer(a);
    EXPECT_TRUE(Has(a, kTriDebrisSound));
    ObjAt(a).x = -7000;
    const u16 before = g_u16(kRand8State);
    // One piece of debris takes nine draws, so zero draws proves that none was thrown. The
    // sideways step is far too small to carry the Tri from -7000 into the band.
    Tri_Steer(a);
    EXPECT_EQ(DrawsSince(before), 0u);  // outside 8001..11999: no debris
}

// ---- The attack choice ----------------------------------------------------------------

TEST_F(TriTest, DecideAtItsBounds) {
    // Phase 0: charge bounds -10000 (modes 0, 2) and -9000 (mode 1), gore
    // -12000, roar chance 16.
    struct Row {
        const char* what;
        i16 mode, x, z;
        i16 lead_hold;
        bool token;
        i32 pause;
        // The variant is the top byte: 0x01000501 is a gore with variant 1, chosen for x below 0,
        // while x above 0 gives variant 0 and plain 0x0501.
        u32 want;  // StateWord's low half and variant, 0 none
    } rows[] = {
        {"gore below its bound", 3, -5, -12001, 0, false, 0, 0x01000501},
        {"gore, x > 0", 3, 5, -12001, 0, false, 0, 0x0501},
        {"gore at its bound", 3, 0, -12000, 0, false, 0, 0},
        {"mode 4 never attacks", 4, 0, -20000, 0, false, 0, 0},
        {"charge below -10000", 0, 0, -10001, 0, false, 0, 0x0401},
        {"no charge at -10000", 2, 0, -10000, 0, false, 0, 0},
        {"mode 1 charges below -9000", 1, 0, -9001, 0, false, 0, 0x0401},
        {"mode 1 not at -9000", 1, 0, -9000, 0, false, 0, 0},
        {"lead hold", 0, 0, -20000, 1, false, 0, 0},
        {"token taken", 0, 0, -20000, 0, true, 0, 0},
        {"pause", 0, 0, -20000, 0, false, 1, 0},
    };
    for (const Row& r : rows) {
        CreatureBits_Put(r.token ? kCreatureToken : 0);
        const GuestAddr a = MakeTri(1, r.x, r.z);
        TriWork& w = W(a);
        w.steer_mode = r.mode;
        w.lead_hold = r.lead_hold;
        w.attack_pause = r.pause;
        // The third byte is the step. Starting from 1 shows that an attack writes the whole word
        // and sets the step back to 0, so that the new act begins at its start.
        ObjAt(a).state_word = kTriRun | 0x00010000;
        const u32 got = Tri_Decide(a);
        EXPECT_EQ(got, r.want != 0 ? 1u : 0u) << r.what;
        if (r.want != 0) {
            EXPECT_EQ(ObjAt(a).state_word, r.want) << r.what;
        }
    }
}

TEST_F(TriTest, RoarOnlyInsideTenToThirteenThousand) {
    // Both ends of the range are left out: 10001 and 12999 roar, 10000 and 13000 do not.
    for (i16 z : {10000, 10001, 12999, 13000}) {
        CreatureBits_Put(0);
        const GuestAddr a = MakeTri(1, 0, z);
        W(a).p.roar_chance = 256;  // every draw passes
        const u16 before = g_u16(kRand8State);
        const u32 got = Tri_Decide(a);
        const bool inside = z >= 10001 && z <= 12999;
        EXPECT_EQ(got, inside ? 1u : 0u) << z;
        // The position is tested before the chance is drawn, so a Tri outside the range leaves the
        // random sequence untouched.
        EXPECT_EQ(DrawsSince(before), inside ? 1u : 0u) << z;
        if (inside) {
            EXPECT_EQ(ObjAt(a).state_word, kTriRoar);
        }
    }
}

// ---- Acts -------------------------------------------------------------------------------

TEST_F(TriTest, ChargeOpensTheWindowAndEndsInTheAfter) {
    const GuestAddr a = MakeTri(1, 0, -12000);
    ObjAt(a).state_word = kTriCharge;
    ObjAt(a).move[2] = 1000;
    // The first call starts the act: it opens the counter window at 22 and leaves the speed alone,
    // which is why two calls bring 1000 down by a single step to 960.
    Tri_Charge(a);
    EXPECT_TRUE(Has(a, kTriWindow));
    EXPECT_EQ(W(a).counter_timer, 22);
    Tri_Charge(a);
    EXPECT_EQ(W(a).counter_timer, 21);
    EXPECT_EQ(ObjAt(a).move[2], 960);  // toward phase 0's 200 + 600 by 40
    // The limit of 120 calls, twice the animation's length, keeps a charge that never ends from
    // hanging the test; the checks below would then fail.
    for (u32 i = 0; i < 2 * kAnimFrames && ObjAt(a).action == 4; ++i) Tri_Charge(a);
    EXPECT_EQ(ObjAt(a).state_word, kTriAfter);
    // A finished charge goes on as a weave (mode 2) with the sideways speed cleared, after a pause
    // of 60 frames.
    EXPECT_EQ(W(a).steer_mode, 2);
    EXPECT_EQ(W(a).after_time, 60);
    EXPECT_EQ(W(a).lateral, 0);
}

// The swerve (variant 0: animation 4) throws debris in frames 11-24 only and
// moves by its animation's root step three times over: once as every
// root-motion animation does, twice more by the swerve itself, turned by
// the yaw (2048: facing -z, so local +z is world -z).
TEST_F(TriTest, TheSwerveThrowsDebrisInItsFramesAndMovesByThriceItsRootStep) {
    constexpr u32 kRootZ = 4 + 6 + 4;  // a key: its 4-byte head, the root offset, then the root position (x, y, z)
    // Only the second key gets a root position. The first stays at 0, so the root travels forward
    // between the two keys and there is a step to measure.
    g_set_i16(anims_ + kAnimBytes * 4 + sizeof(AnimRecord) + kKeyBytes + kRootZ, 3000);
    const GuestAddr a = MakeTri(1, 0, 0);
    ObjectRecord& o = ObjAt(a);
    o.state_word = kTriSwerve;
    // The first call only starts the act and sets the step to 1, so it is left out of the
    // measurements.
    Tri_Swerve(a);
    ASSERT_EQ(o.step, 1);
    i32 moved = 0;
    while (o.action == 3) {
        const i16 x = o.x, z = o.z;
        const u16 before = g_u16(kRand8State);
        Tri_Swerve(a);
        // The call that ends the swerve has already gone over to the run, so its frame number and
        // movement no longer belong to this act.
        if (o.action != 3) break;
        const u32 f = o.anim_frame;
        // Nine draws are one piece of debris, thrown in each of the 14 frames from 11 to 24.
        EXPECT_EQ(DrawsSince(before), f >= 11 && f <= 24 ? 9u : 0u) << "frame " << f;
        EXPECT_EQ(o.x, x);
        EXPECT_EQ(o.z, z - 3 * o.root_move[2]) << "frame " << f;
        moved += o.root_move[2];
    }
    // With a root that stands still, each z check in the loop would hold as 0 = 0 and prove
    // nothing.
    EXPECT_GT(moved, 0) << "the root never moved";
    EXPECT_EQ(o.state_word, kTriRun);
    EXPECT_EQ(W(a).steer_mode, 2);
}

// The run's speed by steer mode in the second part's phase 3 (run speeds
// with the carry: mode 1 1100, 2 1000, 3 1200, 5 1200 above z -4000, others
// 1000; fall-back 400), by 20 a frame, 60 while falling back; below the lead
// bound (-2000) the first to come leads and the other falls back.
TEST_F(TriTest, TheRunsSpeedByModeAndTheSecondPartsLead) {
    // taken sets the shared lead bit and own this Tri's bit. A speed stops at its goal: 990
    // becomes 1000, not 1010, and 10 becomes 0, not -10. Falling back takes 60 off, 1000 to 940,
    // and raises fall_back to 20. The lead bound is strict: at -2000 nothing happens, at -2001 a
    // free lead is taken.
    struct Row {
        const char* what;
        i16 mode, z, speed;
        bool taken, own;
        i16 want;
        bool lead;
        i16 fall_back;
    } rows[] = {
        {"mode 1", 1, 0, 0, false, false, 20, false, 0},
        {"mode 2", 2, 0, 990, false, false, 1000, false, 0},
        {"mode 3", 3, 0, 1250, false, false, 1230, false, 0},
        {"mode 5 above its lower bound (and past the lead bound)", 5, -3000, 1190, false, false, 1200, true, 0},
        {"mode 5 at its lower bound", 5, -4000, 10, false, false, 0, true, 0},
        {"mode 4", 4, 0, 900, false, false, 920, false, 0},
        {"mode 6", 6, 0, 900, false, false, 920, false, 0},
        {"at the lead bound: no rule", 0, -2000, 900, true, false, 920, false, 0},
        {"below it, free: leads", 0, -2001, 900, false, false, 920, true, 0},
        {"below it, its own lead", 0, -2001, 900, true, true, 920, true, 0},
        {"below it, taken: falls back", 0, -2001, 1000, true, false, 940, false, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CreatureBits_Put(kTriSecondPart | (r.taken ? kTriLeadTaken : 0));
        const GuestAddr a = MakeTri(1, 0, r.z);
        // The speeds in the table hold for phase 3 alone, so the second-part bit has to be set
        // before the Tri is made.
        ASSERT_EQ(W(a).phase, 3);
        // Step 1 makes the single call below an ordinary running frame, giving one speed step to
        // compare.
        ObjAt(a).state_word = 0x00010000u | kTriRun;
        W(a).steer_mode = r.mode;
        if (r.own) W(a).view.own_bits |= kTriLead;
        ObjAt(a).move[2] = r.speed;
        Tri_Run(a);
        EXPECT_EQ(ObjAt(a).move[2], r.want);
        EXPECT_EQ(Has(a, kTriLead), r.lead);
        EXPECT_EQ(W(a).fall_back, r.fall_back);
        if (r.lead) {
            // A Tri's own lead bit and the shared bit go together; without the shared one the
            // other Tri could take the lead as well.
            EXPECT_TRUE(CreatureBits() & kTriLeadTaken);
        }
    }
}

TEST_F(TriTest, TheAftersEndByVariantAndPhase) {
    // Variant 0 goes back to weaving. Variant 1 veers off (mode 4) on a draw of 64 or more and
    // weaves below that. In phase 5 it still draws the chance but weaves either way, which is why
    // the high draw there costs two draws.
    struct Row {
        i32 variant;
        bool phase5;
        bool high_draw;
        i16 want_mode;
        u32 draws;
    } rows[] = {{0, false, true, 2, 1}, {1, false, true, 4, 1}, {1, false, false, 2, 2}, {1, true, true, 2, 2}};
    for (const Row& r : rows) {
        CreatureBits_Put(r.phase5 ? kTriSecondPart | kTriOneDied : 0);
        const GuestAddr a = MakeTri(1, 0, 0);
        W(a).variant = r.variant;
        ObjAt(a).state_word = kTriAfter | 0x00010000;
        // With no time left, the act ends on this very call.
        W(a).after_time = 0;
        // Picks a seed whose next draw falls on the wanted side of 64. It has to follow MakeTri,
        // whose own draw would otherwise use it up.
        SeedWhere(1, [&](const std::vector<u32>& d) { return (d[0] >= 64) == r.high_draw; });
        const u16 before = g_u16(kRand8State);
        Tri_After(a);
        EXPECT_EQ(ObjAt(a).state_word, kTriRun);
        EXPECT_EQ(W(a).steer_mode, r.want_mode) << r.variant << r.phase5;
        // Variant 0 draws only the side; variant 1 the chance, then the side
        // when it weaves.
        const u32 want = r.variant == 0 ? 1u : (r.want_mode == 4 ? 1u : 2u);
        EXPECT_EQ(DrawsSince(before), want) << r.variant << r.phase5;
    }
}

// ---- Damage ---------------------------------------------------------------------------

TEST_F(TriTest, DamageStepCountersKnocksAndDeaths) {
    // The shot carries 300, of which an ordinary hit takes 200 and a hit on a knocked Tri the full
    // 300. A counter hit takes 400 with the timer at 22 or 12, 600 at 11 and 2000 at 1 or lower,
    // so it pays more the longer one waits. A first-part death goes to the run-off without points;
    // one in the second part scores 3000.
    struct Row {
        const char* what;
        u32 d2;  // squared x/z distance to the player (x offset)
        i32 tally;
        bool knocked;
        bool window;
        i32 timer;
        i16 hp;
        bool second;
        i16 hit_kind;
        u32 want_state;  // low half
        i16 want_hp;
        u8 want_flash;
        u8 want_k;
        i32 want_points;
    } rows[] = {
        {"far: light flinch", 100000000, 5000, false, false, 0, 8000, false, 2, 0x0102, 7800, 10, 0, 0},
        {"99,999,999 with a low tally", 99999999, 0, false, false, 0, 8000, false, 2, 0x0102, 7800, 10, 0, 0},
        {"64,000,000 low tally", 64000000, 0, false, false, 0, 8000, false, 4, 0x0102, 7800, 5, 0, 0},
        {"counter at 22", 0, 0, false, true, 22, 8000, false, 2, 0x0202, 7600, 10, 0, 200},
        {"counter at 12", 0, 0, false, true, 12, 8000, false, 2, 0x0202, 7600, 10, 0, 200},
        {"counter at 11", 0, 0, false, true, 11, 8000, false, 2, 0x0202, 7400, 10, 1, 400},
        {"counter at 1", 0, 0, false, true, 1, 8000, false, 2, 0x0202, 6000, 10, 5, 1500},
        {"counter at 0", 0, 0, false, true, 0, 8000, false, 2, 0x0202, 6000, 10, 6, 1500},
        {"counter below 0", 0, 0, false, true, -3, 8000, false, 2, 0x0202, 6000, 10, 6, 1500},
        {"while knocked", 0, 0, true, false, 0, 8000, false, 2, 0x0102, 7700, 10, 1, 400},
        {"first-part death runs off", 0, 0, false, false, 0, 100, false, 2, 0x0303, -100, 10, 0, 0},
        {"second-part death", 0, 0, false, false, 0, 100, true, 2, 0x0103, -100, 10, 0, 3000},
    };
    for (const Row& r : rows) {
        CreatureBits_Put(r.second ? kTriSecondPart : 0);
        // The Tri is placed at the player's own z, so the distance depends on x alone.
        const GuestAddr a = MakeTri(1, 0, -20000);
        ObjectRecord& o = ObjAt(a);
        TriWork& w = W(a);
        // Only x separates them: d2 = x^2 (x up to 10000).
        const i32 x = static_cast<i32>(std::lround(std::sqrt(static_cast<double>(r.d2))));
        o.x = static_cast<i16>(x);
        ASSERT_EQ(Dist2_XZ(a + 0x40, player() + 0x40), static_cast<u32>(x * x)) << r.what;
        o.health = r.hp;
        w.flinch_tally = r.tally;
        w.counter_timer = r.timer;
        // Starts at 1 so that a counter hit which works out index 0, as at 22 and 12, is seen to
        // write it.
        w.counter_index = 1;
        // The Tri counts as knocked by the state it held before the hit, not by its present one;
        // that alone turns 200 of damage into 300 and scores 400.
        w.prev_state = r.knocked ? kTriKnock | 0x00010000 : kTriRun | 0x00010000;
        if (r.window) o.fight_flags |= kFightWindow;
        Shoot(a, 300, r.hit_kind);  // the shot's hit kind (+0x172), not its weapon
        o.hit_kind = 4;             // weapon 4 alone gives no short flash
        // Points add up over the rows, so each row compares the gain and not the total.
        const i32 points = Gs().progress.points;
        Tri_Damage(a);
        EXPECT_EQ(o.state_word & 0xFFFF, r.want_state & 0xFFFF) << r.what;
        EXPECT_EQ(o.health, r.want_hp) << r.what;
        EXPECT_EQ(o.hit_cooldown, r.want_flash) << r.what;
        // A counter hit also scores the event.
        if (r.window) {
            EXPECT_EQ(w.counter_index, r.want_k) << r.what;
            EXPECT_GE(Gs().progress.points - points, r.want_points) << r.what;
        } else {
            EXPECT_EQ(Gs().progress.points - points, r.want_points) << r.what;
        }
    }
}

TEST_F(TriTest, AFullFlinchCloseByOrOverTheTolerance) {
    // Under 8000 the flinch is full whatever the tally; from there up to 10000 it depends on the
    // tally, and beyond that it is light even with 5000. The hit itself is counted before the
    // comparison with 700: a tally of 600 alone would be under it, yet it gives a full flinch,
    // while 400 still gives a light one.
    struct Row {
        i32 x;
        i32 tally;
        bool light;
    } rows[] = {{7999, 0, false},   {8000, 0, true},   {8000, 600, false},
                {9999, 600, false}, {9999, 400, true}, {10001, 5000, true}};
    for (const Row& r : rows) {
        const GuestAddr a = MakeTri(1, static_cast<i16>(r.x), -20000);
        ObjAt(a).state_word = kTriRun;
        W(a).flinch_tally = r.tally;  // tolerance 700 in phase 0
        Shoot(a, 300, 2);
        Tri_Damage(a);
        EXPECT_EQ(Has(a, kTriLight), r.light) << r.x << " " << r.tally;
    }
}

TEST_F(TriTest, TheFirstSecondPartDeathTakesTheOtherTriToAThird) {
    CreatureBits_Put(kTriSecondPart);
    const GuestAddr other = MakeTri(2, 0, -20000);
    const GuestAddr a = MakeTri(1, 0, -20000);
    ObjAt(a).health = 10;
    Shoot(a, 300, 2);
    Tri_Damage(a);
    EXPECT_TRUE(CreatureBits() & kTriOneDied);
    // The survivor is set to a third of 8000, which truncates to 2666.
    EXPECT_EQ(ObjAt(other).health, 8000 / 3);
    Tri_Phase(other);
    EXPECT_EQ(W(other).phase, 5);
    // A prop in slot 2 keeps its health.
    CreatureBits_Put(kTriSecondPart);
    // Slot 2 now holds something that is not a Tri. Its 900 differs from 2666, so an overwrite
    // would show.
    ObjAt(other).kind = 30;
    ObjAt(other).health = 900;
    const GuestAddr b = MakeTri(1, 0, -20000);
    ObjAt(b).health = 10;
    Shoot(b, 300, 2);
    Tri_Damage(b);
    EXPECT_EQ(ObjAt(other).health, 900);
}

// ---- The frame ---------------------------------------------------------------------

TEST_F(TriTest, FrameCarriesTintsFromThePositionBeforeTheMoveAndCountsFlashTwice) {
    // With the player at the Tri's own place green and blue drop to 96, which leaves it reddish;
    // at 30000 away they stay at 128.
    for (i32 far : {0, 30000}) {
        PlayerAt(far, 0, 0);
        const GuestAddr a = MakeTri(1, 0, 0, 1);
        ObjectRecord& o = ObjAt(a);
        o.state_word = 0x0003;  // die action 0 runs nothing
        // Turns off the object and wall tests, so that nothing but the carry and the Tri's own
        // speed changes z.
        o.flags |= kObjNoObjTest | kObjNoWalls;
        o.move[2] = 1000;  // the move lands after the tint
        o.hit_cooldown = 6;
        Tri_Handler(a);
        EXPECT_EQ(o.hit_cooldown, 5);  // the frame's own count-down
        const u8 c = far == 0 ? 96 : 128;
        // The parts are a linked list that ends at 0, and the tint has to reach each of them.
        for (GuestAddr p = o.parts; p != 0; p = PartAt(p).next) {
            EXPECT_EQ(PartAt(p).r, 128);
            EXPECT_EQ(PartAt(p).g, c) << far;
            EXPECT_EQ(PartAt(p).b, c) << far;
        }
        // Facing -z the move takes 1000 off the 600 carry.
        EXPECT_EQ(o.z, 600 - 1000) << far;
    }
}

TEST_F(TriTest, TheLeadIsFreeWhenItsHoldComesDownToOne) {
    const GuestAddr a = MakeTri();
    ObjAt(a).state_word = 0x0003;
    // Two frames count the hold from 3 to 2 to 1. The shared bit is still set at 2 and is cleared
    // on reaching 1, not 0.
    W(a).lead_hold = 3;
    CreatureBits_Put(kTriLeadTaken);
    Tri_Handler(a);
    EXPECT_TRUE(CreatureBits() & kTriLeadTaken);
    Tri_Handler(a);
    EXPECT_EQ(W(a).lead_hold, 1);
    EXPECT_FALSE(CreatureBits() & kTriLeadTaken);
}

// ---- Through the object pass -----------------------------------------------------

// Two Tris of the second part in slots 1 and 2 through the object pass: the
// first past the lead bound takes the lead, the other falls back; the first
// death takes the survivor to a third of its health and phase 5, and the dead
// one is carried away and disabled past z 23000.
TEST_F(TriTest, TheSecondPartsTwoTrisShareTheLeadAndTheFirstDeathWeakensTheOther) {
    AnimFrames(8, 10);       // a short death: carried 600 a pass, z would wrap past 32767 in a long one
    SetCollisionGroups({});  // the chase runs on open road
    CreatureBits_Put(kTriSecondPart);
    const GuestAddr a = MakeTri(1, -3000, -1000), b = MakeTri(2, 3000, -1000);
    for (const GuestAddr t : {a, b}) {
        ObjAt(t).state_word = 0x00010000u | kTriRun;
        // A speed of 1000 toward -z against the 600 carry leaves 400 a pass, so z goes -1000,
        // -1400, -1800, -2200 and soon crosses the lead bound at -2000.
        ObjAt(t).move[2] = 1000;  // at phase 3's run speed: 400 a pass toward -z
    }
    for (u32 i = 0; i < 30 && !(Has(a, kTriLead) || Has(b, kTriLead)); ++i) Obj_RunAll();
    ASSERT_TRUE(Has(a, kTriLead)) << "slot 1 runs first and leads";
    EXPECT_FALSE(Has(b, kTriLead));
    EXPECT_TRUE(CreatureBits() & kTriLeadTaken);
    // Gives the follower time to lose speed, 60 a frame, so that the gap in z is there to be
    // measured.
    for (u32 i = 0; i < 5; ++i) Obj_RunAll();
    EXPECT_GT(W(b).fall_back, 0);
    EXPECT_LT(ObjAt(b).move[2], ObjAt(a).move[2]) << "the other drops back";
    // The chase runs toward -z, so the one that lags has the larger z.
    EXPECT_GT(ObjAt(b).z, ObjAt(a).z);

    ObjAt(a).health = 10;
    Shoot(a, 300, 2);
    Obj_RunAll();
    EXPECT_TRUE(Has(a, kTriDead));
    EXPECT_EQ(ObjAt(a).state, 3);
    EXPECT_TRUE(CreatureBits() & kTriOneDied);
    EXPECT_EQ(ObjAt(b).health, 8000 / 3);
    // The health is cut within the pass of the death; a further pass makes sure that the survivor
    // has worked out its phase with the new bit set.
    Obj_RunAll();
    EXPECT_EQ(W(b).phase, 5);
    // At 600 a pass the way out to 23000 takes roughly 50 passes, so the limit of 200 is reached
    // only if the Tri is never disabled.
    for (u32 i = 0; i < 200 && (ObjAt(a).flags & kObjActive); ++i) Obj_RunAll();
    EXPECT_FALSE(ObjAt(a).flags & kObjActive) << "the dead Tri is never disabled";
    EXPECT_GT(ObjAt(a).z, 23000);
}

// A first-part death runs off past z 23000 and starts the second part.
TEST_F(TriTest, AFirstPartDeathRunsOffAndStartsTheSecondPart) {
    AnimFrames(7, 10);  // a short knock before the run-off
    SetCollisionGroups({});
    const GuestAddr a = MakeTri(1, 0, 0);
    ObjAt(a).state_word = 0x00010000u | kTriRun;
    Obj_RunAll();
    ObjAt(a).health = 10;
    Shoot(a, 300, 2);
    Obj_RunAll();
    EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, kTriRunOff);
    // The death itself does not open the second part. The bit comes once the Tri has run off, so
    // the scene does not change while it is still in view of the road.
    EXPECT_FALSE(CreatureBits() & kTriSecondPart);
    for (u32 i = 0; i < 200 && (ObjAt(a).flags & kObjActive); ++i) Obj_RunAll();
    EXPECT_FALSE(ObjAt(a).flags & kObjActive) << "the run-off never ends";
    EXPECT_TRUE(CreatureBits() & kTriSecondPart);
    EXPECT_GT(ObjAt(a).z, 23000);
}

// ---- Dust and debris --------------------------------------------------------------

TEST_F(TriTest, DustEveryFourthFrameAndDebrisAgainstTheirModel) {
    const GuestAddr a = MakeTri(1, 1000, 5000);
    ObjectRecord& o = ObjAt(a);
    PlayerAt(1000, 0, 5000);
    // From 2, the first call throws nothing and draws nothing; the second brings the counter to 0
    // and throws one puff.
    W(a).dust = 2;
    u16 before = g_u16(kRand8State);
    Tri_Dust(a);
    EXPECT_EQ(DrawsSince(before), 0u);
    // The five draws are used in this order: width, height, then the offsets in x, y and z.
    std::vector<u32> d = Draws(5);
    const u16 s = g_u16(kRand8State);
    Tri_Dust(a);
    EXPECT_EQ(W(a).dust, 0);
    EXPECT_EQ(DrawsSince(s), 5u);
    // The newest back slot holds it: find it by its type and position.
    GuestAddr dust = 0;
    for (u32 i = 0; i < 64 && dust == 0; ++i) {
        const GuestAddr e = EffectSlot(i);
        // The type alone could match another effect, so the x offset from the third draw is
        // compared too.
        if (g_ref<EffectObject>(e).type == 3 && g_ref<EffectObject>(e).x == o.x + static_cast<i32>(d[2])) dust = e;
    }
    ASSERT_NE(dust, 0u);
    const EffectObject& e = g_ref<EffectObject>(dust);
    // Sizes run from 50 to 99.
    EXPECT_EQ(e.size_x, static_cast<i16>(d[0] % 50 + 50));
    EXPECT_EQ(e.size_y, static_cast<i16>(d[1] % 50 + 50));
    EXPECT_EQ(e.y, o.y + static_cast<i32>(d[3]));
    EXPECT_EQ(e.z, o.z + static_cast<i32>(d[4]));
    EXPECT_EQ(e.r, 160);
    EXPECT_EQ(e.vel_z, 200);

    // Debris: look, the two r, three g, +0x6E, +0x6C, +0xA0.
    g_set_u16(kRand8State, 0x4321);
    std::vector<u32> whole;
    // Runs the generator ahead to record the nine numbers; the seed is then put back so that
    // Tri_Debris draws the same ones.
    for (u32 i = 0; i < 9; ++i) whole.push_back(Rand8());
    g_set_u16(kRand8State, 0x4321);
    before = g_u16(kRand8State);
    Tri_Debris(a, 1);
    EXPECT_EQ(DrawsSince(before), 9u);
    GuestAddr deb = 0;
    for (u32 i = 0; i < 64 && deb == 0; ++i) {
        if (g_ref<EffectObject>(EffectSlot(i)).type == 20) deb = EffectSlot(i);
    }
    ASSERT_NE(deb, 0u);
    const EffectObject& b = g_ref<EffectObject>(deb);
    // Two of the values use the whole number drawn, the rest only its low byte, so the full
    // numbers are kept and cut down here.
    auto lo = [&](u32 i) { return static_cast<i32>(whole[i] & 0xFF); };
    // The low three bits choose one of eight looks, 5 to 12.
    EXPECT_EQ(b.look, (lo(0) & 7) + 5);
    EXPECT_EQ(b.y, static_cast<i16>(4 * whole[1] - 2000));
    EXPECT_EQ(b.z, static_cast<i16>(o.z + 4 * whole[2] - 2000));
    // With an argument of 1 the piece starts 1000 to the negative side of the Tri and flies
    // further that way, at 200 to 1220 a frame.
    EXPECT_EQ(b.x, o.x - 1000);
    EXPECT_EQ(b.vel_x, -(4 * lo(3) + 200));
    EXPECT_EQ(b.vel_y, 4 * lo(4) - 800);
    EXPECT_EQ(b.vel_z, 5 * lo(5) - 2625);
    // The height is drawn before the width here, the other way round from the dust; both run from
    // 32 to 45.
    EXPECT_EQ(b.size_y, lo(6) % 14 + 32);
    EXPECT_EQ(b.size_x, lo(7) % 14 + 32);
    EXPECT_EQ(b.p5, (lo(8) % 150) * 4 - 300);
    EXPECT_EQ(b.p1, 60);
    EXPECT_EQ(b.p3, 128);
}

}  // namespace
}  // namespace creature_test
