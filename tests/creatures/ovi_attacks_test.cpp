// The Ovi's attacks on the player: the attack-hit routines by direction, box
// and work bytes; the pounce catch run frame by frame with the player's own
// handler (bites, struggle, release, targetability, the game over); the
// back-jump catch and its bite.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/ovi.h"
#include "creatures/ovi_attacks.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/screen_buffer.h"
#include "support/creature_room.h"
#include "support/frame_buffers.h"
#include "world/animation.h"

namespace creature_test {
namespace {

using player_test::kAnimBlock;
using player_test::kAnimRecords;
constexpr GuestAddr kSet = 0x665D00;  // entry n is animation n: the player's k is 61 + k

// The tests either call an attack routine directly on a hand-made state word or run whole frames
// with Frame. From its low byte up the word holds state, action, step and variant. So 0x01030201
// is state 1, action 2 (the attack), step 3 (the lunge) and variant 1, the step inside that
// attack.
class OviAttackTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        // Every entry of the set needs a length, the player's from 61 on as well as the Ovi's. A
        // test that plays an animation to its end shortens it first, so that its loops stay short.
        for (u32 n = 0; n < 93; ++n) SetAnimLength(n, 20);
    }
    void TearDown() override {
        Gs().player_standin = 0;
        CreatureRoomTest::TearDown();
    }
    // An Ovi of slot 3 at (x, 0, z) in the attack `state`: pins and hard hits
    // allowed, damage row 0.
    GuestAddr MakeOvi(i16 x, i16 z, i16 yaw, u32 state) {
        const GuestAddr r = MakeCreature(3, x, 0, z, yaw, 14);
        ObjectRecord& o = ObjAt(r);
        o.state_word = state;
        o.anim_set = kSet;
        o.kind = 7;
        o.flags |= kObjNoObjTest | kObjNoWalls;
        // The attack routines are called here without the handler, so the pointer to the work
        // block has to be in place beforehand. A second MakeOvi moves it to the newer Ovi.
        g_set_u32(kOviWorkPtr, r + kOviWorkAt);
        W(r).pin_allowed = 1;
        W(r).hard_hits = 1;
        W(r).damage_row = 0;
        return r;
    }
    OviWork& W(GuestAddr r) { return g_ref<OviWork>(r + kOviWorkAt); }
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& PW() { return g_ref<PlayerWork>(player() + 0x1C0); }
    // Turns the address of the first key back into the animation's number. Each animation has a
    // block of kAnimBlock bytes that begins with an AnimRecord, and the keys follow it. The result
    // means something only for an object whose animation lies in these blocks.
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - sizeof(AnimRecord) - kAnimRecords) / kAnimBlock;
    }
    // Counts the light slots that run the given record, so a flash started twice shows as 2 and
    // does not pass for one.
    static u32 Flashes(GuestAddr r, GuestAddr record) {
        u32 n = 0;
        for (const LightSlot& l : ObjAt(r).lights) n += l.script == record ? 1 : 0;
        return n;
    }
    // One frame in a fixed order: the player with his pad first, then the Ovi. The frame by frame
    // checks below read both after the pair has run.
    void Frame(GuestAddr r, u16 pressed = 0) {
        Run(1, player_test::Pad{0, pressed});
        Ovi_Handler(r);
    }
};

// The player's yaw for a hit direction from an Ovi facing yaw 0.
i16 YawFor(u32 dir) { return static_cast<i16>(((4 - dir) & 3) * 1024); }

// Damage rows.
constexpr u32 kCol[2][6] = {{80, 60, 100, 100, 160, 80}, {100, 80, 140, 140, 160, 80}};

TEST_F(OviAttackTest, LightHitsByDirectionHardHitsRowAndStandin) {
    struct Row {
        u32 kind;  // 0 bite, 3 lunge, 4 kick
        u32 dir;
        u8 hard, row;
        bool standin;
        u32 state;
        u32 damage;
    } rows[] = {
        {0, 0, 1, 0, false, 0x202, kCol[0][0] + 40}, {0, 0, 0, 0, false, 0x102, kCol[0][0]},
        {0, 2, 1, 1, false, 0x102, kCol[1][0]},      {0, 1, 1, 0, false, 0x102, kCol[0][0]},
        {0, 0, 1, 0, true, 0x2, kCol[0][0] + 40},    {3, 0, 1, 1, false, 0x202, kCol[1][5] + 40},
        {3, 3, 1, 0, false, 0x102, kCol[0][5]},      {3, 0, 0, 0, false, 0x102, kCol[0][5]},
        {3, 2, 1, 0, true, 0x2, kCol[0][5]},         {4, 0, 1, 1, false, 0x202, kCol[1][0] + 40},
        {4, 2, 1, 0, false, 0x102, kCol[0][0]},      {4, 0, 1, 0, true, 0x2, kCol[0][0] + 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " dir " << row.dir << " hard " << +row.hard
                                        << " standin " << row.standin);
        EnterPlayer(0, 0, 0, YawFor(row.dir));
        const GuestAddr r = MakeOvi(100, 700, 0, 0x01000201 | row.kind << 16);
        W(r).hard_hits = row.hard;
        W(r).damage_row = row.row;
        GuestAddr t = player();
        if (row.standin) {
            ObjAt(r).fight_flags |= kFightStandin;
            t = MakeTarget(6, 0, 0, 0);
            ObjAt(t).yaw = YawFor(row.dir);
            Gs().player_standin = t;
        }
        const i16 hp = ObjAt(t).health;
        if (row.kind == 0) Ovi_GrabBite(r, t);
        if (row.kind == 3) Ovi_LungeHit(r, t);
        if (row.kind == 4) Ovi_KickHit(r, t);
        EXPECT_EQ(ObjAt(t).state_word, row.state);
        EXPECT_EQ(ObjAt(t).hit_damage, row.damage);
        EXPECT_EQ(ObjAt(t).hit_marks, 1);
        EXPECT_EQ(ObjAt(t).health, hp);  // the target's own reaction takes the damage
        EXPECT_EQ(Flashes(r, kOviHitFlash), row.standin ? 0u : 1u);
        // The bite and the kick move on to their step 2 with the hit, while the lunge stays in
        // step 1.
        EXPECT_EQ(ObjAt(r).variant, row.kind == 3 ? 1 : 2);
        if (row.kind == 0) {
            EXPECT_EQ(AnimOf(r), 29u);
        }
        if (row.kind == 4) {
            EXPECT_EQ(AnimOf(r), 31u);
        }
        Gs().player_standin = 0;
    }
    // Outside attack step 1 nothing happens.
    EnterPlayer(0, 0, 0, YawFor(0));
    // The same bite, but with 2 in the top byte: a hit counts in step 1 of the attack and must
    // leave the target alone in step 2.
    const GuestAddr r = MakeOvi(100, 700, 0, 0x02000201);
    Ovi_GrabBite(r, player());
    EXPECT_EQ(P().hit_marks, 0);
    EXPECT_EQ(Flashes(r, kOviHitFlash), 0u);
}

// A catch takes column 1 from the health at once and leaves the damage of the coming bite in
// hit_damage. Face to face in row 0 that is 60 now and 100 + 40 later; from behind in row 1 it is
// 80 now and 140 later, without the 40. A refused catch is a plain hit: state 0x2, column 1 in
// hit_damage and no health taken yet.
TEST_F(OviAttackTest, PounceCatchesOnlyFaceToFaceOrFromBehindWithBoxZeroAndPins) {
    struct Row {
        u32 dir;
        i8 box;
        u8 pin, row;
        u32 state;
        u32 damage;
        i32 loss;
        u8 step;
    } rows[] = {
        {2, 0, 1, 0, 0x205, kCol[0][2] + 40, static_cast<i32>(kCol[0][1]), 2},
        {0, 0, 1, 1, 0x205, kCol[1][2], static_cast<i32>(kCol[1][1]), 4},
        {1, 0, 1, 0, 0x2, kCol[0][1], 0, 1},
        {3, 0, 1, 0, 0x2, kCol[0][1], 0, 1},
        {2, 1, 1, 0, 0x2, kCol[0][1], 0, 1},
        {0, 0, 0, 0, 0x2, kCol[0][1], 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << row.dir << " box " << +row.box << " pin " << +row.pin);
        EnterPlayer(0, 0, 0, YawFor(row.dir));
        const GuestAddr r = MakeOvi(100, 700, 0, 0x01020201);
        W(r).pin_allowed = row.pin;
        W(r).damage_row = row.row;
        ObjAt(r).attack_hit = row.box;
        // Starts the Ovi 30 above the floor, y being negative upwards, so that the check for y 0
        // after a catch proves something.
        ObjAt(r).y = -30;
        const i16 hp = P().health;
        Gs().hold_routine = 0;
        Ovi_PounceCatch(r, player());
        EXPECT_EQ(P().state_word, row.state);
        EXPECT_EQ(P().hit_damage, row.damage);
        EXPECT_EQ(P().health, hp - row.loss);
        EXPECT_EQ(Flashes(r, kOviHitFlash), 1u);
        EXPECT_EQ(ObjAt(r).variant, row.step);
        const bool caught = row.state == 0x205;
        // Both bits are read together: a catch sets 0x800 and clears 8, the bit that makes the Ovi
        // targetable, while a refused catch leaves 8 set and 0x800 clear.
        EXPECT_EQ(ObjAt(r).flags & 0x808, caught ? 0x800u : 0x8u);
        EXPECT_EQ(P().flags & 0x900, caught ? 0x900u : 0u);
        if (caught) {
            EXPECT_EQ(PW().holder, r);
            EXPECT_EQ(Gs().hold_routine, rid::Generic_Step);
            EXPECT_EQ(AnimOf(r), row.dir == 2 ? 18u : 27u);
            EXPECT_EQ(AnimOf(player()), row.dir == 2 ? 61u : 62u);
            EXPECT_EQ(ObjAt(r).y, 0);  // put on its floor
            // The player takes over the Ovi's position and yaw, whichever way he was facing
            // before.
            EXPECT_EQ(P().x, 100);
            EXPECT_EQ(P().z, 700);
            EXPECT_EQ(P().yaw, 0);
        }
    }
}

// Hits from the sides (dir 1 and 3) do not catch. From the front or from behind the player is held
// with his back turned, and which of the two it was survives only in his animation, 61 + 5 or 61 +
// 6.
TEST_F(OviAttackTest, BackCatchTurnsThePlayerAwayAndTakesNoHealthUntilItsBite) {
    struct Row {
        u32 dir;
        i16 knock;
        bool caught;
        u32 k;
    } rows[] = {{0, 2, true, 5}, {2, 0, true, 6}, {1, 0, false, 0}, {3, 2, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << row.dir);
        EnterPlayer(0, 0, 0, YawFor(row.dir));
        P().knock_class = row.knock;
        const GuestAddr r = MakeOvi(100, 700, 1000, 0x01050201);
        ObjAt(r).yaw = 0;
        const i16 hp = P().health;
        Ovi_BackCatch(r, player());
        EXPECT_EQ(P().health, hp);
        EXPECT_EQ(P().state_word == 0x205, row.caught);
        EXPECT_EQ(Flashes(r, kOviHitFlash), 0u);
        if (row.caught) {
            EXPECT_EQ(P().yaw, 2048);
            // The damage of the later bite is stored here, 100 in row 0, though the health is
            // still untouched.
            EXPECT_EQ(P().hit_damage, kCol[0][3]);
            EXPECT_EQ(AnimOf(player()), 61u + row.k);
            EXPECT_EQ(ObjAt(r).variant, 2);
            EXPECT_NE(ObjAt(r).flags & 0x8, 0u);  // the back catch leaves the Ovi targetable
        }
    }
    // Its bite (step 2's end) and the release at step 3's end.
    SetAnimLength(23, 20);
    SetAnimLength(24, 2);
    SetAnimLength(25, 2);
    EnterPlayer(0, 0, 0, YawFor(0));
    const GuestAddr r = MakeOvi(100, 700, 0, 0x01050201);
    // Brings animation 23 to just before its end, so that step 2 finishes within the few calls the
    // loop allows.
    Anim_Start(r, 23, 0, 0, 0);
    for (u32 i = 0; i < 19; ++i) Anim_Step(r);
    Ovi_BackCatch(r, player());
    const i16 hp = P().health;
    // Each loop ends when the step changes and is capped at 10 calls, so a step that never ends
    // fails the checks below and does not hang the test.
    for (u32 i = 0; i < 10 && ObjAt(r).variant == 2; ++i) Ovi_BackJump(r, player());
    EXPECT_EQ(P().health, hp - static_cast<i32>(kCol[0][3]));
    EXPECT_EQ(AnimOf(player()), 68u);
    for (u32 i = 0; i < 10 && ObjAt(r).variant == 3; ++i) Ovi_BackJump(r, player());
    EXPECT_EQ(P().state_word, 0x10102u);
    EXPECT_EQ(ObjAt(r).flags & 0x800, 0u);
    EXPECT_EQ(AnimOf(player()), 70u);
}

// The losses add up to 60 for the catch and twice 100 + 40 for the bites, 340 in all. Animation 18
// is the catch, 19 the biting loop and 21 the letting go, which match steps 2, 3 and 6.
TEST_F(OviAttackTest, ThePounceCatchWithoutPressesBitesTwiceAndLetsGo) {
    SetAnimLength(18, 3);
    SetAnimLength(19, 4);
    SetAnimLength(21, 3);
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeOvi(0, 700, 2048, 0x01020201);
    const i16 hp = P().health;
    Ovi_PounceCatch(r, player());
    ASSERT_EQ(P().state_word, 0x205u);
    EXPECT_EQ(P().health, hp - 60);
    // One count runs on through all the loops, so the limits 10, 40 and 60 are totals since the
    // catch.
    u32 frames = 0;
    while (ObjAt(r).variant == 2 && frames < 10) {
        Frame(r);
        ++frames;
        EXPECT_EQ(ObjAt(r).flags & 8, 0u);  // untargetable while it holds him
    }
    EXPECT_EQ(ObjAt(r).variant, 3);
    EXPECT_EQ(P().health, hp - 60 - 140);
    EXPECT_EQ(AnimOf(r), 19u);
    EXPECT_EQ(AnimOf(player()), 63u);
    EXPECT_EQ(Flashes(r, kOviBiteFlash), 1u);
    while (ObjAt(r).variant == 3 && frames < 40) {
        Frame(r);
        ++frames;
        // The frame that lets go leaves step 3 and makes the Ovi targetable again, so the bit is
        // checked only if the hold went on.
        if (ObjAt(r).variant == 3) {
            EXPECT_EQ(ObjAt(r).flags & 8, 0u);
        }
    }
    EXPECT_EQ(ObjAt(r).variant, 6);
    EXPECT_EQ(P().health, hp - 60 - 280);
    EXPECT_EQ(P().state_word & 0xFFFF, 0x0102u);
    EXPECT_EQ(P().yaw, 0);  // held at the Ovi's 2048, then turned about
    EXPECT_NE(ObjAt(r).flags & 8, 0u);
    EXPECT_EQ(AnimOf(r), 21u);
    while (ObjAt(r).state_word != 0x1 && frames < 60) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).state_word & 0xFF, 0x1u);
    EXPECT_EQ(ObjAt(r).flags & 0x800, 0u);
}

// The catch from behind has its own steps, 4 and 5 in place of 2 and 3, and its own animations 27,
// 20 and 22. The presses do not stop the bite that ends step 4; they spare the player the second
// one, so he loses 60 + 100 = 160.
TEST_F(OviAttackTest, TwoPressesInTheFirstLoopLetGoAfterOneBite) {
    SetAnimLength(27, 3);
    SetAnimLength(20, 4);
    SetAnimLength(22, 3);
    EnterPlayer(0, 0, 0, 2048);  // behind the Ovi: the catch from behind
    const GuestAddr r = MakeOvi(0, 700, 2048, 0x01020201);
    const i16 hp = P().health;
    Ovi_PounceCatch(r, player());
    ASSERT_EQ(ObjAt(r).variant, 4);
    u32 frames = 0;
    while (ObjAt(r).variant == 4 && frames < 10) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(P().health, hp - 60 - 100);  // from behind: no 40 more
    // Two buttons pressed in the same frame count as two presses and lift struggle above 10.
    Frame(r, 0x0003);
    EXPECT_GT(W(r).struggle, 10);
    while (ObjAt(r).variant == 5 && frames < 30) {
        Frame(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).variant, 6);
    EXPECT_EQ(AnimOf(r), 22u);
    EXPECT_EQ(P().health, hp - 160);
    EXPECT_EQ(P().yaw, 2048);  // let go from behind: not turned
    EXPECT_EQ(P().state_word & 0xFFFF, 0x0102u);
}

// The health goes 150, 90 after the catch, then 90 - 140 = -50 after the first bite. The mode must
// change in that very frame, not one later.
TEST_F(OviAttackTest, TheGameOverStartsAfterEveryAttackFrameOnceTheHealthIsBelowZero) {
    FrameBuffers();
    SetAnimLength(18, 3);
    SetAnimLength(19, 4);
    EnterPlayer(0, 0, 0, 0);
    P().health = 150;
    const GuestAddr r = MakeOvi(0, 700, 2048, 0x01020201);
    Ovi_PounceCatch(r, player());
    EXPECT_EQ(P().health, 90);
    // Set after the catch, so that a later change to 4 can only come from the frames run below.
    Gs().game_mode = 3;
    u32 frames = 0;
    while (P().health >= 0 && frames < 10) {
        Frame(r);
        ++frames;
        if (P().health >= 0) {
            EXPECT_EQ(Gs().game_mode, 3);
        }
    }
    EXPECT_EQ(P().health, 90 - 140);
    EXPECT_EQ(Gs().game_mode, 4);
    // The catch bites on below 0, the game over entered once.
    while (ObjAt(r).variant == 3 && frames < 30) {
        Frame(r);
        ++frames;
        EXPECT_EQ(Gs().game_mode, 4);
    }
    // The health is not held at 0 or at its first value below it: the second bite takes it on to
    // -190.
    EXPECT_EQ(P().health, 90 - 280);
}

}  // namespace
}  // namespace creature_test
