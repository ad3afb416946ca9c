// The raptor's attacks on the player: the damage table, the attack-hit
// routines by direction and work bytes, the lunge pin and the tail pin run
// frame by frame with the player's own handler, the leap's knock from behind
// and the attack's game over.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "creatures/raptor_attacks.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "state/screen_buffer.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"
#include "support/frame_buffers.h"
#include "world/animation.h"

namespace creature_test {
namespace {

using player_test::kAnimBlock;
using player_test::kAnimRecords;
// Raptor and player share one table of 4-byte entries, so a player check of 78 means the player's
// k 8 and a raptor check of 34 means entry 34 itself.
constexpr GuestAddr kSet = 0x665D00;  // the room's set: raptor entry n is animation n, the player's k is 70 + k

// Works on the plain memory image without a room, player or raptor, because the table check only
// reads bytes.
class RaptorAttackImage : public GuestTest {};

// Puts the room in a known state before each test. The hit routines are then called directly on a
// raptor built by MakeRaptor, or through Frame when the order of the two handlers matters.
class RaptorAttackTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        // A fixed random state keeps any draw the same from run to run.
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        // Twenty frames is only the default. Tests that count frames or wait for an animation to
        // end set their own length after this, so this loop must come first.
        for (u32 n = 0; n < 93; ++n) SetAnimLength(n, 20);
        // The player's k 26 lies past the room's animations: it plays animation 90.
        g_set_u32(kSet + 4 * 96, kAnimRecords + kAnimBlock * 90);
    }
    // A raptor of slot 3 at (x, 0, z) in the attack `state`, its block current:
    // pins and hard hits allowed, lunge pinner, damage row 1.
    GuestAddr MakeRaptor(i16 x, i16 z, i16 yaw, u32 state) {
        // Slot 3 is used again on each call, so a raptor made inside a loop replaces the one of
        // the row before.
        const GuestAddr r = MakeCreature(3, x, 0, z, yaw, 14);
        ObjectRecord& o = ObjAt(r);
        // The state word holds four bytes. From the low end they are the state, the action, the
        // attack kind and the step, the last read elsewhere as variant. 0x01040201 is thus state
        // 1, action 2, kind 4 (tail), step 1.
        o.state_word = state;
        o.anim_set = kSet;
        o.kind = 2;
        o.flags |= kObjNoObjTest | kObjNoWalls;
        // The current work block is found through one global pointer, so the raptor made last is
        // the one whose work bytes are used.
        g_set_u32(kRaptorWorkPtr, r + kRaptorWorkAt);
        RaptorWork& w = W(r);
        w.pin_allowed = 1;
        w.hard_hits = 1;
        w.lunge_pinner = 1;
        w.damage_row = 1;
        return r;
    }
    RaptorWork& W(GuestAddr r) { return g_ref<RaptorWork>(r + kRaptorWorkAt); }
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& PW() { return g_ref<PlayerWork>(player() + 0x1C0); }
    // The number of the animation playing on an object.
    static u32 AnimOf(GuestAddr o) {
        // Inverts the layout of an animation block: the first key follows directly after the
        // AnimRecord header. For animation 27 the key address is kAnimRecords + 27 blocks + the
        // header, which gives back 27.
        return (ObjAt(o).anim_first_key - sizeof(AnimRecord) - kAnimRecords) / kAnimBlock;
    }
    // Light slots of the raptor that took the flash record.
    static u32 Flashes(GuestAddr r, GuestAddr record) {
        u32 n = 0;
        for (const LightSlot& l : ObjAt(r).lights) n += l.script == record ? 1 : 0;
        return n;
    }
    // One frame: the player's handler with the pad, then the raptor's.
    void Frame(GuestAddr r, u16 pressed = 0) {
        // The player must go first. He takes his place from the raptor before it moves, which is
        // why the position checks of a pin allow a small difference.
        Run(1, player_test::Pad{0, pressed});
        Raptor_Handler(r);
    }
};

// Columns of damage row 1.
constexpr u32 kCol[9] = {140, 140, 120, 140, 120, 120, 80, 200, 180};

TEST_F(RaptorAttackImage, TheDamageTableHoldsItsFourRows) {
    // The table is flat, nine bytes to a row, so row 1 column 7 lies at offset 16 and holds 200.
    // The other tests name these columns through kCol, so a change in row 1 must be made there
    // too.
    const u8 want[4][9] = {{100, 100, 100, 100, 100, 100, 60, 120, 120},
                           {140, 140, 120, 140, 120, 120, 80, 200, 180},
                           {160, 160, 120, 160, 120, 120, 100, 200, 180},
                           {200, 200, 120, 200, 120, 120, 150, 250, 220}};
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 9; ++c) EXPECT_EQ(g_u8(kRaptorAttackDamage + 9 * r + c), want[r][c]) << r << " " << c;
    }
}

// The player's yaw for a hit direction from a raptor facing yaw 0.
i16 YawFor(u32 dir) { return static_cast<i16>(((4 - dir) & 3) * 1024); }

// A pin needs direction 2, pinner and pin_allowed together, so the second and third rows each take
// one of them away. Without a pin the damage is only noted in hit_damage and health stays. A pin
// takes column 1 (140) at once and leaves column 2 (120) in hit_damage for the bite that follows.
TEST_F(RaptorAttackTest, LungeHitPinsOnlyFaceToFaceWithPinnerAndPins) {
    struct Row {
        u32 dir;
        u8 pinner, pin, hard;
        u32 state;   // the player's
        u32 damage;  // +0x176
        i32 loss;    // health taken at once
    } rows[] = {
        {2, 1, 1, 1, 0x205, kCol[2], static_cast<i32>(kCol[1])},
        {2, 0, 1, 1, 0x2, kCol[1], 0},
        {2, 1, 0, 1, 0x2, kCol[1], 0},
        {0, 1, 1, 1, 0x202, kCol[1] + 40, 0},
        {0, 1, 1, 0, 0x2, kCol[1], 0},
        {1, 1, 1, 1, 0x2, kCol[1], 0},
        {3, 1, 1, 1, 0x2, kCol[1], 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << row.dir << " pinner " << +row.pinner << " pin " << +row.pin
                                        << " hard " << +row.hard);
        // The player's yaw alone makes the direction: 0 gives yaw 0, both facing the same way, so
        // the hit comes from behind; 2 gives 2048, face to face; 1 and 3 give 3072 and 1024, the
        // two sides.
        EnterPlayer(0, 0, 0, YawFor(row.dir));
        // The raptor stands off the player's x as well as his z, so finding him at (100, 700)
        // afterwards proves that the pin moved him.
        const GuestAddr r = MakeRaptor(100, 700, 0, 0x01000201);
        W(r).lunge_pinner = row.pinner;
        W(r).pin_allowed = row.pin;
        W(r).hard_hits = row.hard;
        // A value other than 0 makes the later check show that the pin itself clears the count.
        W(r).struggle = 77;
        const i16 hp = P().health;
        Raptor_LungeHit(r, player());
        EXPECT_EQ(P().state_word, row.state);
        EXPECT_EQ(P().hit_damage, row.damage);
        EXPECT_EQ(P().health, hp - row.loss);
        EXPECT_EQ(P().hit_marks, 1);
        EXPECT_EQ(P().hit_direction, static_cast<i16>(row.dir));
        EXPECT_EQ(Flashes(r, kRaptorHitFlash), 1u);
        const bool pinned = row.state == 0x205;
        // The pin moves the step byte from 1 to 2. Any other hit leaves the raptor's state word as
        // it was.
        EXPECT_EQ(ObjAt(r).state_word, pinned ? 0x02000201u : 0x01000201u);
        EXPECT_EQ(P().flags & 0x900, pinned ? 0x900u : 0u);
        // While pinning, the raptor trades flag 8 for 0x800. The end of the pin has to trade them
        // back, which the frame by frame tests check.
        EXPECT_EQ(ObjAt(r).flags & 0x808, pinned ? 0x800u : 0x8u);
        if (pinned) {
            EXPECT_EQ(AnimOf(r), 27u);
            EXPECT_EQ(AnimOf(player()), 70u);
            EXPECT_EQ(W(r).struggle, 0);
            EXPECT_EQ(Gs().hold_routine, rid::Generic_Step);
            EXPECT_EQ(PW().holder, r);
            EXPECT_EQ(P().x, 100);
            EXPECT_EQ(P().z, 700);
            EXPECT_EQ(P().yaw, 0);
        }
    }
    // Outside attack step 1 nothing happens, not even the flash.
    EnterPlayer(0, 0, 0, YawFor(2));
    const GuestAddr r = MakeRaptor(0, 700, 0, 0x02000201);
    Raptor_LungeHit(r, player());
    EXPECT_EQ(P().state & 0xFF, 1);
    EXPECT_EQ(Flashes(r, kRaptorHitFlash), 0u);
}

// The knock takes health at once and moves the raptor on to step 3 from behind or step 2 from the
// front. Hits without a knock leave the raptor in step 1 and only note the damage. hard_hits
// matters from behind when there is no knock: it turns 0x102 with 140 into 0x202 with 180.
TEST_F(RaptorAttackTest, LeapHitByQuadrantsVariantAndWorkBytes) {
    struct Row {
        u32 qdiff;  // qr - qt
        u8 variant, pinner, pin, hard;
        u32 state;
        u32 damage;
        i32 loss;
        u32 raptor;  // the raptor's StateWord after
    } rows[] = {
        // From behind: the knock rides the player for a non-pinner with pins.
        {0, 0, 0, 1, 1, 0x10302, 0, kCol[8], 0x03030201},
        {0, 2, 0, 1, 1, 0x10302, 0, kCol[8], 0x03030201},
        {0, 1, 1, 1, 1, 0x202, kCol[0] + 40, 0, 0x01030201},
        {0, 1, 1, 1, 0, 0x102, kCol[0], 0, 0x01030201},
        {0, 0, 0, 0, 1, 0x202, kCol[0] + 40, 0, 0x01030201},
        // Face to face: the knock only for variants from 3 with no lunge pin.
        {2, 4, 0, 1, 1, 0x10202, 0, kCol[7], 0x02030201},
        {2, 6, 0, 1, 1, 0x10202, 0, kCol[7], 0x02030201},
        {2, 2, 0, 1, 1, 0x102, kCol[0], 0, 0x01030201},
        {2, 5, 1, 1, 1, 0x102, kCol[0], 0, 0x01030201},
        {2, 4, 0, 0, 1, 0x102, kCol[0], 0, 0x01030201},
        {1, 4, 0, 1, 1, 0x102, kCol[0], 0, 0x01030201},
        {3, 0, 0, 1, 1, 0x102, kCol[0], 0, 0x01030201},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "qdiff " << row.qdiff << " variant " << +row.variant);
        EnterPlayer(0, 0, 0, YawFor(row.qdiff));
        const GuestAddr r = MakeRaptor(0, -700, 0, 0x01030201);
        ObjAt(r).spawn_param = row.variant;
        W(r).lunge_pinner = row.pinner;
        W(r).pin_allowed = row.pin;
        W(r).hard_hits = row.hard;
        const i16 hp = P().health;
        Raptor_LeapHit(r, player());
        EXPECT_EQ(P().state_word, row.state);
        // hit_damage is compared only where no health was taken at once. For a knock the health
        // check carries the damage.
        if (row.loss == 0) {
            EXPECT_EQ(P().hit_damage, row.damage);
        }
        EXPECT_EQ(P().health, hp - row.loss);
        EXPECT_EQ(P().hit_marks, 1);
        EXPECT_EQ(ObjAt(r).state_word, row.raptor);
        if (row.loss != 0) {
            EXPECT_EQ(PW().holder, r);
            EXPECT_EQ(PW().struggle, 100);
            EXPECT_EQ(P().flags & 0x800, 0x800u);
            EXPECT_EQ(ObjAt(r).flags & 8, 0u);
            // Only the knock from behind turns the player with the raptor.
            EXPECT_EQ(P().yaw, row.state == 0x10302 ? 0 : YawFor(row.qdiff));
            // 90 is the player's k 26, redirected in SetUp, and 77 is his k 7.
            EXPECT_EQ(AnimOf(player()), row.state == 0x10302 ? 90u : 77u);
        }
    }
}

// The tail pins from the front and from behind, but only with box 0 and pin_allowed. From behind
// the 40 extra goes into the loss at once, 140 + 40 = 180, while hit_damage still gets column 4.
// Steps 6 and 8 keep the two pins apart, since a struggle is treated differently in them.
TEST_F(RaptorAttackTest, TailHitByDirectionBoxAndPins) {
    struct Row {
        u32 dir;
        i8 box;
        u8 pin, hard;
        u32 state;
        u32 damage;
        i32 loss;
        u32 raptor;
    } rows[] = {
        {2, 0, 1, 1, 0x205, kCol[4], static_cast<i32>(kCol[3]), 0x06000201},
        {0, 0, 1, 1, 0x205, kCol[4], static_cast<i32>(kCol[3] + 40), 0x08000201},
        {0, 1, 1, 1, 0x202, kCol[3] + 40, 0, 0x01040201},
        {0, 0, 0, 1, 0x202, kCol[3] + 40, 0, 0x01040201},
        {0, 0, 0, 0, 0x102, kCol[3], 0, 0x01040201},
        {2, 1, 1, 1, 0x102, kCol[3], 0, 0x01040201},
        {1, 0, 1, 1, 0x102, kCol[3], 0, 0x01040201},
        {3, 0, 1, 1, 0x102, kCol[3], 0, 0x01040201},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << row.dir << " box " << +row.box << " pin " << +row.pin);
        EnterPlayer(0, 0, 0, YawFor(row.dir));
        const GuestAddr r = MakeRaptor(50, 600, 0, 0x01040201);
        ObjAt(r).attack_hit = row.box;
        // Mark 4 is the one the sweep carries in its air frames, so it is set here to show that
        // the pin clears it.
        ObjAt(r).hit_marks = 4;
        W(r).pin_allowed = row.pin;
        W(r).hard_hits = row.hard;
        const i16 hp = P().health;
        Raptor_TailHit(r, player());
        EXPECT_EQ(P().state_word, row.state);
        EXPECT_EQ(P().hit_damage, row.damage);
        EXPECT_EQ(P().health, hp - row.loss);
        EXPECT_EQ(ObjAt(r).state_word, row.raptor);
        if (row.state == 0x205) {
            EXPECT_EQ(ObjAt(r).hit_marks, 0);
            EXPECT_EQ(ObjAt(r).flags & 0x818, 0x800u);
            EXPECT_EQ(AnimOf(r), 34u);
            // These are the player's k 8 when he is taken from the front and k 9 from behind.
            EXPECT_EQ(AnimOf(player()), row.dir == 2 ? 78u : 79u);
            EXPECT_EQ(P().x, 50);
            EXPECT_EQ(P().z, 600);
            EXPECT_EQ(P().yaw, 0);
            // Unlike the lunge pin, which sets both bits of 0x900 on the player, the tail pin sets
            // only 0x800.
            EXPECT_EQ(P().flags & 0x900, 0x800u);
            EXPECT_EQ(Gs().hold_routine, rid::Generic_Step);
        }
    }
}

// The hard bite needs step 1 or 2, box 3 and hard_hits. It then turns the player a quarter turn
// from the raptor's yaw, to one side at step 1 and to the other at step 2. Step 1 gives 1000 -
// 1024 = -24, wrapped to 4072; step 2 gives 2024. The plain bite leaves his yaw at 2048.
TEST_F(RaptorAttackTest, SideBiteHitAtEveryStepTurnsOnlyAtTheBiteSteps) {
    struct Row {
        u8 step;
        i8 box;
        u8 hard;
        u32 state;
        u32 damage;
        i16 yaw;  // the player's after (raptor at yaw 1000, player at 2048 first)
    } rows[] = {
        {1, 3, 1, 0x202, kCol[6] + 40, 1000 - 1024 + 4096},
        {2, 3, 1, 0x202, kCol[6] + 40, 1000 + 1024},
        {3, 3, 1, 0x102, kCol[6], 2048},  // neither bite step: the plain bite
        {0, 3, 1, 0x102, kCol[6], 2048},
        {1, 2, 1, 0x102, kCol[6], 2048},
        {1, 3, 0, 0x102, kCol[6], 2048},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "step " << +row.step << " box " << +row.box);
        EnterPlayer(0, 0, 0, 2048);
        // The step goes into the top byte: step 2 makes 0x02020201.
        const GuestAddr r = MakeRaptor(0, 700, 1000, 0x00020201u | static_cast<u32>(row.step) << 24);
        ObjAt(r).attack_hit = row.box;
        W(r).hard_hits = row.hard;
        Raptor_SideBiteHit(r, player());
        EXPECT_EQ(P().state_word, row.state);
        EXPECT_EQ(P().hit_damage, row.damage);
        EXPECT_EQ(P().yaw, row.yaw);
        EXPECT_EQ(P().hit_marks, 1);
        EXPECT_EQ(Flashes(r, kRaptorHitFlash), 1u);
    }
}

// Runs the four hit routines from the four directions, sixteen hits in all. With pin_allowed and
// hard_hits at 0 they must end in one of the two light reactions and take no health in the call.
TEST_F(RaptorAttackTest, OnDifficultyZeroEveryRaptorHitIsLight) {
    Gs().progress.difficulty = 0;
    using HitFn = u32 (*)(u32, u32);
    const struct {
        HitFn fn;
        u32 state;
    } hits[] = {{Raptor_LungeHit, 0x01000201},
                {Raptor_LeapHit, 0x01030201},
                {Raptor_TailHit, 0x01040201},
                {Raptor_SideBiteHit, 0x01020201}};
    for (const auto& h : hits) {
        for (u32 dir = 0; dir < 4; ++dir) {
            EnterPlayer(0, 0, 0, YawFor(dir));
            GuestAddr r = MakeRaptor(0, 700, 0, h.state);
            ObjAt(r).spawn_param = 4;
            // Box 3 is the one that makes a side bite hard at step 1, so here hard_hits alone
            // holds it back.
            ObjAt(r).attack_hit = 3;
            // What Init gives on difficulty 0.
            W(r).pin_allowed = 0;
            W(r).hard_hits = 0;
            const i16 hp = P().health;
            h.fn(r, player());
            EXPECT_TRUE(P().state_word == 0x2 || P().state_word == 0x102) << std::hex << P().state_word;
            EXPECT_EQ(P().health, hp);
        }
    }
}

// Follows the whole pin: 140 at the hit, 120 when animation 27 ends and 120 more when the hold
// loop ends, 380 together. The fall that follows takes nothing more.
TEST_F(RaptorAttackTest, TheLungePinWithoutPressesBitesTwiceAndKnocksThePlayerDown) {
    SetAnimLength(27, 3);
    SetAnimLength(28, 4);
    SetAnimLength(29, 3);
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeRaptor(0, 700, 2048, 0x01000201);
    const i16 hp = P().health;
    Raptor_LungeHit(r, player());
    ASSERT_EQ(P().state_word, 0x205u);
    EXPECT_EQ(P().health, hp - 140);
    // Anim 27 ends: the bite of col 2 and the hold loop.
    u32 frames = 0;
    // The frame count runs on through the three loops, and its limits make a pin that sticks fail
    // the checks instead of hanging the test.
    while (ObjAt(r).variant == 2 && frames < 10) {
        Frame(r);
        ++frames;
        // The player was put at the raptor before the raptor's own move of the frame.
        EXPECT_NEAR(P().x, ObjAt(r).x, 2);
        EXPECT_NEAR(P().z, ObjAt(r).z, 2);
    }
    EXPECT_EQ(ObjAt(r).variant, 3);
    EXPECT_EQ(P().health, hp - 140 - 120);
    EXPECT_EQ(AnimOf(r), 28u);
    // 72 is the player's k 2, played against the raptor's 28 in the hold loop.
    EXPECT_EQ(AnimOf(player()), 72u);
    EXPECT_EQ(P().state_word, 0x205u);
    EXPECT_EQ(Gs().hold_routine, rid::Generic_Step);
    const u16 before = P().anim_frame;
    Frame(r);
    EXPECT_NE(P().anim_frame, before);  // the held state advances the player's animation
    while (ObjAt(r).variant == 3 && frames < 30) {
        Frame(r);
        ++frames;
    }
    // Step 5 is the way out without a struggle. A player who pressed enough goes to step 4
    // instead.
    EXPECT_EQ(ObjAt(r).variant, 5);
    EXPECT_EQ(P().health, hp - 140 - 240);
    EXPECT_EQ(AnimOf(r), 29u);
    while (ObjAt(r).state_word != 0x1 && frames < 40) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).state_word, 0x1u);
    // The pin has let go on both sides: the player is in his knockdown, and the flags checked
    // below are back as they were before the hit.
    EXPECT_EQ(P().state_word, 0x30202u);
    EXPECT_EQ(P().yaw, 2048 - 2048);  // held at the raptor's yaw, then turned about
    EXPECT_EQ(P().flags & 0x900, 0u);
    EXPECT_EQ(ObjAt(r).flags & 0x808, 0x8u);
    EXPECT_EQ(P().health, hp - 380);
}

// The same pin as in the test before, up to the hold loop. Enough presses there spare the player
// the last bite, so he loses 140 + 120 = 260 and returns to state 1 without falling.
TEST_F(RaptorAttackTest, TwoButtonsInOneFrameFreeThePlayerFromTheLungePin) {
    SetAnimLength(27, 3);
    SetAnimLength(28, 4);
    SetAnimLength(31, 3);
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeRaptor(0, 700, 2048, 0x01000201);
    const i16 hp = P().health;
    Raptor_LungeHit(r, player());
    u32 frames = 0;
    while (ObjAt(r).variant == 2 && frames < 10) {
        Frame(r);
        ++frames;
    }
    // Two bits pressed in one frame count 20, ten for each button. No more are pressed after this,
    // so 20 is already enough, and the result shows when the hold loop ends.
    Frame(r, 0x0003);
    EXPECT_EQ(W(r).struggle, 20);
    while (ObjAt(r).variant == 3 && frames < 30) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).variant, 4);
    EXPECT_EQ(AnimOf(r), 31u);
    // 76 is the player's k 6, his half of the release.
    EXPECT_EQ(AnimOf(player()), 76u);
    while (ObjAt(r).state_word != 0x1 && frames < 40) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(P().state_word, 0x1u);
    EXPECT_EQ(P().health, hp - 140 - 120);
    EXPECT_EQ(PW().blend, 8);
    EXPECT_EQ(P().hit_marks, 0);
    EXPECT_EQ(P().flags & 0x900, 0u);
    EXPECT_EQ(P().yaw, 2048 - 2048);
}

// The loss is the tail hit, the entry bite and a second bite: 140 + 120 + 120 = 380 from the front
// and 180 + 120 + 120 = 420 from behind. An early press from the front saves the second bite,
// leaving 260, but the throw comes in any case.
TEST_F(RaptorAttackTest, TheTailPinBitesOnEntryOnceMoreAndThrows) {
    SetAnimLength(34, 3);
    SetAnimLength(35, 8);  // long enough for frame 6 after the throw
    SetAnimLength(50, 10);
    SetAnimLength(59, 4);
    struct Row {
        u32 dir;
        u16 press_in_34;  // pressed in the first frame of anim 34
        i32 loss;         // the whole pin's
        u32 state;        // the player's after the throw
        bool turned;
    } rows[] = {
        {2, 0, 140 + 120 + 120, 0x30202, true},
        {0, 0, 180 + 120 + 120, 0x30302, false},
        {2, 0x0003, 140 + 120, 0x30202, true},         // the presses count from the front
        {0, 0x0003, 180 + 120 + 120, 0x30302, false},  // behind they are reset by the entry bite
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << row.dir << " press " << row.press_in_34);
        EnterPlayer(0, 0, 0, YawFor(row.dir));
        const GuestAddr r = MakeRaptor(0, 700, 0, 0x01040201);
        const i16 hp = P().health;
        Raptor_TailHit(r, player());
        ASSERT_EQ(P().state_word, 0x205u);
        // The press goes in with the very first frame, before the entry bite, because that bite is
        // what tells front and behind apart. The count of frames therefore starts at 1.
        Frame(r, row.press_in_34);
        u32 frames = 1;
        while (ObjAt(r).variant != 10 && frames < 40) {
            Frame(r);
            ++frames;
        }
        EXPECT_EQ(ObjAt(r).variant, 10);
        EXPECT_EQ(P().health, hp - row.loss);
        EXPECT_EQ(P().state_word, row.state);
        // Held at the raptor's yaw (0), turned about only from the front.
        EXPECT_EQ(P().yaw, row.turned ? -2048 : 0);
        // Frame 6 of anim 35 brings anim 50, and its end the rise.
        while (ObjAt(r).variant == 10 && frames < 60) {
            Frame(r);
            ++frames;
        }
        EXPECT_EQ(AnimOf(r), 50u);
        // The pin had cleared both bits of 0x18. At this point 8 is set again while 0x10 is still
        // clear.
        EXPECT_EQ(ObjAt(r).flags & 0x18, 0x8u);
        while (ObjAt(r).action == 2 && frames < 80) {
            Frame(r);
            ++frames;
        }
        // The low half is compared alone: state 1 with action 6, whatever the kind and step bytes
        // hold.
        EXPECT_EQ(ObjAt(r).state_word & 0xFFFF, 0x0601u);
        EXPECT_EQ(ObjAt(r).hit_marks & 2, 2);
    }
}

// Keeps two rules apart: health below 0 changes the game mode, but it does not stop the attack.
// The pin must still reach its throw, and the mode must stay at 4 meanwhile.
TEST_F(RaptorAttackTest, ThePinGoesOnAfterTheGameOverStartsAtTheEndOfTheAttackFrame) {
    // The game over draws its last picture: drawing buffer 0 with an empty
    // screen list and packet area.
    FrameBuffers();
    SetAnimLength(34, 3);
    SetAnimLength(35, 4);
    EnterPlayer(0, 0, 0, YawFor(2));
    // 150 leaves 10 after the 140 of the tail hit, so the player lives through the hit and the
    // entry bite of 120 is the one that takes him below 0, to -110.
    P().health = 150;
    const GuestAddr r = MakeRaptor(0, 700, 0, 0x01040201);
    Raptor_TailHit(r, player());
    EXPECT_EQ(P().health, 10);
    Gs().game_mode = 3;
    u32 frames = 0;
    while (P().health >= 0 && frames < 10) {
        Frame(r);
        ++frames;
        // Checked in each frame of the loop, so the mode may not change early while he still has
        // health.
        if (P().health >= 0) {
            EXPECT_EQ(Gs().game_mode, 3);
        }
    }
    EXPECT_EQ(P().health, 10 - 120);
    EXPECT_EQ(Gs().game_mode, 4);
    // The pin bites on below 0.
    while (ObjAt(r).variant == 7 && frames < 30) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).variant, 10);
    // The second bite is taken in full from a health already below 0: 10 - 240 = -230.
    EXPECT_EQ(P().health, 10 - 240);
    EXPECT_EQ(Gs().game_mode, 4);
}

TEST_F(RaptorAttackTest, TheKnockFromBehindPutsTheRaptorBackAndItRidesThePlayer) {
    SetAnimLength(45, 16);
    for (i16 yaw : {0, 512, 1300}) {
        SCOPED_TRACE(yaw);
        EnterPlayer(0, 0, 0, yaw);
        // The displacement differs in x and z, so swapping or dropping one of them would show in
        // the raptor's place.
        P().wall_dx = 30;
        P().wall_dy = 0;
        P().wall_dz = -40;
        const GuestAddr r = MakeRaptor(200, -900, yaw, 0x01030201);
        W(r).lunge_pinner = 0;
        Raptor_LeapHit(r, player());
        ASSERT_EQ(P().state_word, 0x10302u);
        // 600 back along the raptor's facing, after the player's displacement.
        const i32 bx = (rsin(yaw) * -600) >> 12, bz = (rcos(yaw) * -600) >> 12;
        EXPECT_NEAR(ObjAt(r).x, 200 + 30 + bx, 1);
        EXPECT_NEAR(ObjAt(r).z, -900 - 40 + bz, 1);
        EXPECT_EQ(ObjAt(r).variant, 3);
        EXPECT_EQ(AnimOf(r), 45u);
    }
    // Leap step 3: the player's displacement while the frame is 12 or less.
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeRaptor(0, -900, 0, 0x03030201);
    // Step 3 is entered by hand here, so the flags are given the values the knock leaves: 8 off,
    // 0x800 on.
    ObjAt(r).flags = (ObjAt(r).flags & ~8u) | 0x800u;
    Anim_Start(r, 45, 0, 0, 0);
    i32 rides = 0;
    for (u32 i = 0; i < 20 && ObjAt(r).state_word == 0x03030201; ++i) {
        P().wall_dx = 5;
        const i16 x = ObjAt(r).x;
        // Read before the call, because Raptor_Leap may advance the frame, and the frame at entry
        // decides whether the raptor moves along.
        const bool ride = ObjAt(r).anim_frame <= 12;
        Raptor_Leap(r);
        // The call that ends the leap is left out of the position check, as the state has already
        // changed by then.
        if (ObjAt(r).state_word == 0x03030201) {
            EXPECT_EQ(ObjAt(r).x, x + (ride ? 5 : 0));
            rides += ride ? 1 : 0;
        }
    }
    // Frames 0 to 12 make thirteen rides of 5 units each.
    EXPECT_EQ(rides, 13);
    EXPECT_EQ(ObjAt(r).state_word, 0x10001u);
    // The leap ends with a turn of -1088 from yaw 0, wrapped into one full turn: 3008.
    EXPECT_EQ(ObjAt(r).yaw, 4096 - 1088);
    EXPECT_EQ(ObjAt(r).flags & 0x808, 0x8u);
}

// 100 - 180 gives -80, so the knock is deadly. The player gets state 3 in place of the knock
// reaction and keeps his animation and flags, yet the raptor goes on to step 3 as after any knock
// from behind.
TEST_F(RaptorAttackTest, AKnockThatKillsOnlyMarksThePlayerDead) {
    EnterPlayer(0, 0, 0, 0);
    P().health = 100;
    const GuestAddr r = MakeRaptor(0, -900, 0, 0x01030201);
    W(r).lunge_pinner = 0;
    const u32 anim = P().anim_first_key;
    Raptor_LeapHit(r, player());
    EXPECT_EQ(P().state_word, 0x3u);
    EXPECT_EQ(P().health, 100 - 180);
    EXPECT_EQ(P().anim_first_key, anim);
    EXPECT_EQ(P().flags & 0x800, 0u);
    EXPECT_EQ(ObjAt(r).variant, 3);
}

// The cooldown comes from the low two bits of the slot, so raptors in neighbouring slots get
// different waits: slots 3, 4, 5 and 6 give 180, 90, 120 and 150. It is set even when the kind
// byte, 5 here, has no routine.
TEST_F(RaptorAttackTest, TheAttackSetsTheCooldownBySlotAndBoundsTheKind) {
    EnterPlayer(0, 0, 0, 0);
    for (u32 slot : {3u, 4u, 5u, 6u}) {
        const GuestAddr r = MakeCreature(slot, 0, 0, 5000, 0, 14);
        ObjAt(r).anim_set = kSet;
        ObjAt(r).state_word = 0x00050201;  // past the table: nothing runs
        g_set_u32(kRaptorWorkPtr, r + kRaptorWorkAt);
        Raptor_Attack(r);
        EXPECT_EQ(W(r).attack_cooldown, 30u * ((slot & 3) + 3));
        EXPECT_EQ(ObjAt(r).state_word, 0x00050201u);
    }
}

TEST_F(RaptorAttackTest, TheLungeMissesOutOfSightAtFrame18) {
    SetAnimLength(26, 30);
    SetAnimLength(32, 3);
    for (bool seen : {true, false}) {
        // The raptor at z 1000 with yaw 2048 looks toward smaller z. The player at 0 is before it,
        // and at 4000 he is at its back.
        EnterPlayer(0, 0, seen ? 0 : 4000, 0);
        const GuestAddr r = MakeRaptor(0, 1000, 2048, 0x201);
        // Twenty calls are enough to pass frame 18 of the 30, and the loop stops at step 12 so
        // that the miss is seen on the frame it begins.
        for (u32 i = 0; i < 20 && ObjAt(r).variant != 12; ++i) Raptor_Pounce(r);
        if (seen) {
            EXPECT_EQ(ObjAt(r).variant, 1);
            EXPECT_GT(ObjAt(r).anim_frame, 18);
        } else {
            EXPECT_EQ(ObjAt(r).variant, 12);
            EXPECT_EQ(ObjAt(r).anim_frame, 18 - 18);  // anim 32 started
            EXPECT_EQ(AnimOf(r), 32u);
            // The miss also stops the forward movement, so the raptor does not slide on through
            // animation 32.
            EXPECT_EQ(ObjAt(r).move[2], 0);
        }
    }
}

// After state 0x101 the sweep starts at key 4 with a blend of 3, otherwise at key 0 with a blend
// of 6. Mark 4 must be set on frames 13 to 23, both ends included, and clear on the others.
TEST_F(RaptorAttackTest, TheTailSweepStartsByThePreviousStateAndIsInTheAirOnFrames13To23) {
    SetAnimLength(4, 30);
    for (u32 prev : {0x101u, 0x1u}) {
        const GuestAddr r = MakeRaptor(0, 3000, 0, 0x40201);
        W(r).prev_state = prev;
        Raptor_Tail(r);
        EXPECT_EQ(ObjAt(r).key_index, prev == 0x101 ? 4 : 0);
        // The first pose takes one frame of the blend.
        EXPECT_EQ(ObjAt(r).blend_left, prev == 0x101 ? 3 - 1 : 6 - 1);
        if (prev == 0x101) continue;  // key 4 of the room's two-key animation is past its end
        for (u32 i = 0; i < 29; ++i) {
            Raptor_Tail(r);
            const u16 f = ObjAt(r).anim_frame;
            // The end of the animation changes the state word, and from then on the frame number
            // no longer belongs to the sweep.
            if (ObjAt(r).state_word != 0x01040201) break;
            EXPECT_EQ((ObjAt(r).hit_marks & 4) != 0, f >= 13 && f <= 23) << "frame " << f;
        }
    }
}

// Goes through the whole raptor handler, so the choice of animation, the box test and the hit
// routine are checked together. Box 0 is not the hard one, so the bite is the plain 80 even though
// hard_hits is set.
TEST_F(RaptorAttackTest, ABiteLandsThroughTheHandlerWhenItsBoxWindowOpens) {
    SetAnimLength(36, 20);
    // Anim 36 carries one body box, open on frames 5 and 6.
    const GuestAddr box = 0x5E3000;
    AttackBox& b = g_ref<AttackBox>(box);
    b = AttackBox{};
    // The radius of 700 reaches the player 600 away, so the frame window alone decides when the
    // bite lands.
    b.radius = 700;
    b.first = 5;
    b.last = 6;
    b.part = 255;
    b.half_height = 1000;
    g_set_u32(kAnimRecords + kAnimBlock * 36 + offsetof(AnimRecord, attack_boxes), box);
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeRaptor(0, 600, 2048, 0x20201);
    ObjAt(r).zone_target[0] = 0;
    ObjAt(r).zone_target[2] = 0;  // the tracking point behind: TrackYaw 2048 picks anim 36
    u32 landed_at = 0;
    for (u32 f = 1; f <= 10 && landed_at == 0; ++f) {
        Frame(r);
        if (P().state_word == 0x102) landed_at = ObjAt(r).anim_frame;
    }
    EXPECT_EQ(AnimOf(r), 36u);
    // The hit comes on the first open frame and is not held until the window closes.
    EXPECT_EQ(landed_at, 5u);
    EXPECT_EQ(ObjAt(r).attack_hit, 0);
    EXPECT_EQ(P().hit_damage, kCol[6]);
    EXPECT_EQ(P().hit_marks, 1);
    EXPECT_EQ(P().foot_mode, 0);
    // The player is in his reaction now: the next frame cannot hit him.
    Frame(r);
    // The window runs to frame 6, so it is the player's reaction and not a closed box that
    // prevents a second hit. The raptor records this as -3 in place of a box number.
    EXPECT_EQ(ObjAt(r).attack_hit, -3);
}

}  // namespace
}  // namespace creature_test
