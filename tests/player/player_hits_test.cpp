// The player's damage rules, struggle strength, hit reactions and death.
#include <gtest/gtest.h>

#include <cstddef>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/screen_buffer.h"
#include "support/frame_buffers.h"
#include "support/player_room.h"
#include "world/animation.h"
#include "world/input_frame.h"

namespace {

using namespace player_test;

// Address of the raw pressed word inside the first pad record. PadShake writes it straight into
// guest memory, so no frame has to run before Pad_Shake reads it.
constexpr GuestAddr kRawPressed = kPadRecord1 + offsetof(PadRecord, pressed);

// ---- Damage_Scale and Pad_Shake ----------------------------------------------------

TEST(DamageScale, DifficultyFlagsAndCharacters) {
    // One row is a whole configuration. Fractions are dropped and the result wraps at 16 bits:
    // 30000 x 3 is 90000, and 90000 - 65536 leaves 24464. Hard with the half-damage item gives 300
    // / 2 = 150.
    struct Case {
        u8 difficulty;
        bool twice, two_half, half_item;
        u8 game_type, character;
        u16 damage, expected;
    } cases[] = {
        {1, false, false, false, 0, 1, 100, 100},  // normal: as dealt
        {0, false, false, false, 0, 1, 1, 0},      // easy: floor(2/3)
        {0, false, false, false, 0, 1, 100, 66},
        {2, false, false, false, 0, 1, 100, 300},      // hard: x3
        {2, true, false, false, 0, 1, 100, 200},       // (2,38): x2
        {2, true, true, false, 0, 1, 100, 200},        // (2,38) wins over (2,39)
        {2, false, true, false, 0, 1, 101, 252},       // (2,39): floor(505 / 2)
        {2, false, false, false, 0, 1, 30000, 24464},  // 90000 in 16 bits
        {1, false, false, true, 0, 1, 101, 50},        // the half-damage item
        {2, false, false, true, 0, 1, 100, 150},
        {1, false, false, false, 1, 4, 100, 50},  // wave mode, character 4
        {1, false, false, false, 1, 7, 100, 50},  // and above 6
        {1, false, false, false, 1, 6, 100, 100},
        {1, false, false, false, 1, 5, 100, 100},
        {1, false, false, false, 0, 7, 100, 100},  // the story keeps it
        {0, false, false, true, 1, 9, 100, 16},    // 66, 33, 16
    };
    for (const Case& c : cases) {
        FreshGuest();
        GameState& gs = Gs();
        gs.progress.difficulty = c.difficulty;
        gs.game_type = c.game_type;
        gs.progress.character = c.character;
        // All three flags are written for each row, false ones too, so a flag raised by an earlier
        // row cannot change the result of a later one.
        Flag_Set(kFlagDamageTwice, c.twice);
        Flag_Set(kFlagDamageTwoAndHalf, c.two_half);
        Flag_Set(kFlagHalfDamage, c.half_item);
        EXPECT_EQ(Damage_Scale(c.damage), c.expected)
            << "difficulty " << int(c.difficulty) << " damage " << c.damage << " character " << int(c.character);
    }
}

// The result depends on how many bits are set, not on which: 0x0020 has one bit and gives 10,
// 0xFFFF has sixteen and gives 160.
TEST(PadShake, TenForEveryNewlyPressedBit) {
    FreshGuest();
    const struct {
        u16 pressed;
        u32 expected;
    } cases[] = {{0, 0}, {0x0020, 10}, {0xFFFF, 160}};
    for (const auto& c : cases) {
        g_set_u16(kRawPressed, c.pressed);
        EXPECT_EQ(Pad_Shake(), c.expected) << std::hex << c.pressed;
    }
}

// ---- Reactions ----------------------------------------------------------------------

class PlayerHits : public PlayerRoomTest {
   protected:
    // Looked up from the guest address at each call, so a test can set fields between frames and
    // read back what the routine left there.
    ObjectRecord& P() { return ObjAt(player()); }
    PlayerWork& W() { return PlayerWorkOf(player()); }
    // The animation the player last started (its index in the set).
    u32 Anim() { return (P().anim_first_key - static_cast<u32>(sizeof(AnimRecord)) - kAnimRecords) / kAnimBlock; }
    // Standing in the room, normal difficulty.
    void Stand() {
        // At difficulty 1 damage passes through unscaled, so the amount given to Hit is the amount
        // taken from the 1200 health.
        Gs().progress.difficulty = 1;
        EnterPlayer(0, 0, -2000, 0);
        Run(1);
        // A failed ASSERT in a helper returns from the helper alone; the calling test still runs
        // on.
        ASSERT_EQ(P().state, 1);
    }
    // A blow as an attacker writes it.
    void Hit(u32 kind, i16 direction, u16 damage, u8 variant = 0) {
        P().hit_direction = direction;
        P().hit_damage = damage;
        // Packs the state word: top state 2 in the low byte, the kind as action, step 0 and the
        // variant in the top byte. Hit(3, 0, 10, 5) writes 0x05000302. Step 0 matters, because
        // that is where the damage is taken.
        P().state_word = 0x02 | kind << 8 | static_cast<u32>(variant) << 24;
    }
    // The reaction's routine once a frame until the player stands; the frames.
    u32 UntilStanding(u32 limit = 200) {
        // Calls the state routine directly, without the rest of the player's frame, so whatever
        // the full frame counts down stays put. The count starts at 1, which leaves 0 free to mean
        // that the limit ran out.
        for (u32 i = 1; i <= limit; ++i) {
            Player_State2(player());
            if (P().state_word == 0x00000001) return i;
        }
        return 0;
    }
};

// Kinds 0 and 1 push along one axis picked by the direction, while kinds 2 and 3 push along z
// whatever the direction is. Each pair checks the first frame in detail, then runs the reaction
// out and checks what it leaves behind.
TEST_F(PlayerHits, EachKindAndDirectionKnocksAnimatesAndHurts) {
    const i16 light0[4] = {56, 56, -56, -56}, light1[4] = {112, 112, -112, -112};
    // Animation by direction for kind 1; kind 0 uses the same order four places higher. Kind 0
    // from direction 3 therefore expects 2 + 4 = 6.
    const u32 base[4] = {1, 3, 0, 2};
    for (u32 kind = 0; kind < 4; ++kind) {
        for (i16 r = 0; r < 4; ++r) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " direction " << r);
            Stand();
            // The arm angles, pose and foot mode start at values other than zero, so the zeros
            // expected below must come from the reaction's first frame.
            W().arm1_pitch = W().arm4_yaw = 77;
            W().pose = 1;
            P().foot_mode = 0x10;
            Hit(kind, r, 100);
            Player_State2(player());
            i16 side = 0, fwd = 0;
            u32 anim = 0;
            if (kind < 2) {
                // Odd directions push sideways and even ones along z, the first two positive. Kind
                // 1 from direction 2 gives move[2] = -112 and animation 0; kind 0 from direction 1
                // gives move[0] = 56 and animation 7.
                const i16 v = kind == 0 ? light0[r] : light1[r];
                (r & 1 ? side : fwd) = v;
                anim = kind == 0 ? base[r] + 4 : base[r];
            } else {
                fwd = kind == 2 ? 128 : -128;
                anim = kind == 2 ? 10 : 11;
            }
            EXPECT_EQ(P().move[0], side);
            EXPECT_EQ(P().move[1], 0);
            EXPECT_EQ(P().move[2], fwd);
            EXPECT_EQ(Anim(), anim);
            EXPECT_EQ(P().anim_flags & 0xFF, kind == 0 ? 64 : 0);
            EXPECT_EQ(P().health, 1100);
            EXPECT_EQ(P().hit_marks, 1);
            EXPECT_EQ(P().step, 1);
            EXPECT_EQ(P().foot_mode, 0);
            EXPECT_EQ(W().arm1_pitch, 0);
            EXPECT_EQ(W().arm4_yaw, 0);
            // The two lighter kinds clear the pose. The knock-downs load the struggle counter
            // instead, with 50 for variant 0.
            if (kind < 2) {
                EXPECT_EQ(W().pose, 0);
            } else {
                EXPECT_EQ(W().struggle, 50);
            }

            ASSERT_NE(UntilStanding(), 0u);
            EXPECT_EQ(P().hit_marks, 0);
            EXPECT_EQ(W().blend, 8);
            EXPECT_EQ(P().flags & 0x930, 0u);
            // Still the full 10 for the knock-downs, since UntilStanding runs the state routine
            // alone and nothing counts the cooldown down.
            EXPECT_EQ(P().hit_cooldown, kind >= 2 ? 10 : 0);
        }
    }
}

// A hit action or step without a reaction stands the player again at once,
// health untouched, instead of holding it in top state 2.
TEST_F(PlayerHits, AnUnknownActionOrStepStandsThePlayerAgain) {
    // The first word has action 4, one past the last kind. The others pair a known kind with a
    // step it lacks: kinds 0 and 1 have no step 2, kind 2 has no step 4, and 0xFF belongs to
    // neither kind 0 nor kind 3.
    for (u32 word : {0x00000402u, 0x00FF0002u, 0x00020002u, 0x00020102u, 0x00040202u, 0x00FF0302u}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        Stand();
        P().state_word = word;
        // The marks, the flags and the blend are set to what a reaction in progress could leave,
        // so that the clean-up shows. It has to happen within the single call below.
        P().hit_marks = 1;
        P().flags |= 0x930;
        W().blend = 0;
        Player_State2(player());
        EXPECT_EQ(P().state_word, 0x00000001u);
        EXPECT_EQ(P().hit_marks, 0);
        EXPECT_EQ(P().flags & 0x930, 0u);
        EXPECT_EQ(W().blend, 8);
        EXPECT_EQ(P().health, 1200);
    }
}

TEST_F(PlayerHits, TheLightHitHoldsStillFromFrameEight) {
    Stand();
    // Animation 5 is the one a kind 0 hit from direction 0 starts. A length of 20 keeps the
    // reaction running well past frame 8.
    SetAnimLength(5, 20);
    Hit(0, 0, 10);
    Player_State2(player());
    ASSERT_EQ(P().move[2], 56);
    for (int i = 0; i < 12; ++i) {
        Player_State2(player());
        // The check follows the animation's own frame number instead of the loop count, so it
        // holds however the two are offset.
        if (P().anim_frame < 8) {
            EXPECT_EQ(P().move[2], 56) << "frame " << P().anim_frame;
        } else {
            EXPECT_EQ(P().move[2], 0) << "frame " << P().anim_frame;
        }
    }
}

TEST_F(PlayerHits, TheKnockDownLiesStrugglesAndGetsUp) {
    Stand();
    // Variant 5 lengthens the struggle: each unit adds 4 to the base of 50, which makes 70.
    Hit(3, 0, 10, 5);
    Player_State2(player());
    EXPECT_EQ(W().struggle, 5 * 4 + 50);
    // The fall ends: lying.
    while (P().step == 1) Player_State2(player());
    EXPECT_EQ(Anim(), 17u);
    // Bit 0 stays from the blow, and bit 1 is added for as long as the player lies. Getting up
    // drops bit 1 again, as checked at the end.
    EXPECT_EQ(P().hit_marks, 1 | 2);
    EXPECT_EQ(P().move[2], 0);
    // 70, less 2 a frame: 35 frames of lying.
    u32 lying = 0;
    // The pad is quiet here, so the counter falls by its fixed amount alone. The call that brings
    // it to 0 also leaves step 2 and is counted.
    while (P().step == 2) {
        Player_State2(player());
        ++lying;
    }
    EXPECT_EQ(lying, 35u);
    EXPECT_EQ(Anim(), 13u);
    EXPECT_EQ(P().hit_marks & 2, 0);
}

TEST_F(PlayerHits, TheUnderwaterCharacterStrugglesOnlyOnItsFloor) {
    SetCharacter(2);
    Stand();
    Hit(2, 0, 10);
    Player_State2(player());
    while (P().step == 1) Player_State2(player());
    ASSERT_EQ(P().step, 2);
    P().y = -500;  // still sinking
    // On the floor a counter of 50 would run out in 25 frames. Forty frames without a change show
    // that it waits while the body is above y 0.
    for (int i = 0; i < 40; ++i) Player_State2(player());
    EXPECT_EQ(P().step, 2);
    EXPECT_EQ(W().struggle, 50);
    // At the floor the very next frame takes the usual 2, from 50 to 48.
    P().y = 0;
    Player_State2(player());
    EXPECT_EQ(W().struggle, 48);
}

TEST_F(PlayerHits, ACreatureMayEnterAReactionAtALaterStep) {
    // The third hex digit from the right is the kind and the fifth the step: 0x30202 enters kind 2
    // at step 3, 0x10302 enters kind 3 at step 1.
    for (const u32 word : {0x10102u, 0x10202u, 0x30202u, 0x10302u, 0x30302u}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        Stand();
        // Step 0, which loads the struggle counter and takes the damage, is skipped here. The test
        // supplies the counter itself, already run out.
        W().struggle = 0;
        P().hit_marks = 1;
        P().state_word = word;
        ASSERT_NE(UntilStanding(), 0u);
        EXPECT_EQ(P().hit_marks, 0);
        EXPECT_EQ(W().blend, 8);
        EXPECT_EQ(P().health, 1200) << "no damage at a later step";
    }
}

// ---- Death ----------------------------------------------------------------------------

constexpr u32 kFramesTask = 0x4DD910;  // a test task: one player frame a pass
// The task routine is not handed the player's address by Task_Start, so it reads it from here. Set
// this before the first Task_Schedule.
GuestAddr g_frames_player = 0;
// One handler call, then a sleep, for as long as the task lives. The loop has no way out, so the
// test has to end the task itself.
u32 FramesTask(u32) {
    for (;;) {
        Player_Handler(g_frames_player);
        Task_Sleep(1);
    }
}
// Ties the made-up guest address to the host function, which lets Task_Start take kFramesTask like
// the address of any other routine.
VSN_ROUTINE_TABLE(zz_player_hits_test, RoutineEntry{kFramesTask, FramesTask, "Test_PlayerFrames"});

TEST_F(PlayerHits, ZeroHealthSurvivesAndTheNextBlowKillsOnce) {
    Stand();
    // Damage equal to the health lands exactly on 0, the last value that survives. One more point,
    // dealt below, gives -1 and death.
    P().health = 100;
    Hit(0, 0, 100);
    Player_State2(player());
    EXPECT_EQ(P().health, 0);
    EXPECT_EQ(P().state, 2) << "0 health does not kill";
    ASSERT_NE(UntilStanding(), 0u);

    Hit(2, 0, 1);
    Player_State2(player());
    EXPECT_EQ(P().health, -1);
    // The killing frame writes the whole word: top state 3 with action and step 0. The death's own
    // first frame has not run yet.
    EXPECT_EQ(P().state_word, 0x00000003u);

    // The death runs in the game's task: the game over's wash sleeps a frame.
    Gs().game_mode = 3;
    FrameBuffers();
    g_frames_player = player();
    Task_Start(0, kFramesTask);
    // The first pass runs the death's first frame and stops inside the game over, so the action
    // has moved to 1 while the game mode is still 3. The second pass wakes it and the mode becomes
    // 4.
    Task_Schedule();
    EXPECT_EQ(P().action, 1) << "the death's first frame";
    EXPECT_EQ(Anim(), 8u);
    // OR-ing the three components gives 0 when all of them are 0, so one check covers the whole
    // movement.
    EXPECT_EQ(P().move[0] | P().move[1] | P().move[2], 0);
    EXPECT_EQ(Gs().game_mode, 3) << "asleep inside the game over";
    Task_Schedule();
    EXPECT_EQ(Gs().game_mode, 4);
    // Once: later frames do not start it again.
    Gs().game_mode = 3;
    // The mode was put back to 3 by hand. If the death started the game over again, one of these
    // five passes would raise it to 4.
    for (int i = 0; i < 5; ++i) Task_Schedule();
    EXPECT_EQ(Gs().game_mode, 3);
    EXPECT_EQ(P().state_word, 0x00000103u);
    Task_EndAll();
}

// A blow larger than the health plus 32768 stops at the bottom of the range
// and kills: stored as 16 bits it would wrap round to a heal (1200 - 40000
// read as 26736).
TEST_F(PlayerHits, AHugeBlowKillsInsteadOfHealing) {
    // One light hit and one knock-down, since both kinds of reaction have to hold the health in
    // range.
    for (u32 kind : {0u, 2u}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        Stand();
        P().health = 1200;
        // 40000 fits the unsigned damage field but not a signed 16-bit value. The true result,
        // 1200 - 40000 = -38800, is held at -32768.
        Hit(kind, 0, 40000);
        Player_State2(player());
        EXPECT_EQ(P().health, -32768);
        EXPECT_EQ(P().state_word, 0x00000003u);
    }
}

TEST_F(PlayerHits, TheUnderwaterBodySinks100AFrameToItsFloor) {
    SetCharacter(2);
    Stand();
    // Action 1 is past the death's first frame, so Player_Die can be called outside a task: the
    // game over, which sleeps, is not entered.
    P().state_word = 0x00000103;
    P().y = -450;
    Player_Die(player());
    EXPECT_EQ(P().y, -350);
    // From -350 the calls give -250, -150 and -50; the fourth would reach 50 and is held at 0.
    for (int i = 0; i < 4; ++i) Player_Die(player());
    EXPECT_EQ(P().y, 0) << "held at the floor";
    EXPECT_EQ(P().floor_layer, 0);
}

// ---- Through the player's frames with a pad -------------------------------------------

TEST_F(PlayerHits, StrugglingWithThePadShortensTheKnockDown) {
    struct Case {
        bool press;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press ? "pressing" : "quiet");
        Stand();
        Hit(2, 0, 10);
        // The test's own model of the struggle: 50, less 2 a frame and 20 on
        // each frame with two new presses.
        Run(1);
        while (P().step == 1) Run(1);
        ASSERT_EQ(P().step, 2);
        i32 counter = 50;
        u32 expected = 0;
        // Quiet, the counter needs 50 / 2 = 25 frames. Pressing on odd frames it goes 48, 26, 24,
        // 2, 0 and needs 5.
        for (u32 f = 0;; ++f) {
            counter -= 2 + ((c.press && (f & 1)) ? 20 : 0);
            ++expected;
            if (counter <= 0) break;
        }
        u32 frames = 0;
        const bool press = c.press;
        // The bound of 100 makes a struggle that does not end fail the comparison below instead of
        // hanging the test.
        while (P().step == 2 && frames < 100) {
            // Frame 0 is the first one spent lying. The copy goes into the lambda by value and
            // gives the press on the same odd frames as the model; 0x0003 is two new bits, worth
            // 10 each.
            const u32 f = frames;
            // Buttons no check of the hit state reads (held 0: the raw word only).
            Run(1, [press, f](u32) { return Pad{0, static_cast<u16>(press && (f & 1) ? 0x0003 : 0)}; });
            ++frames;
        }
        EXPECT_EQ(frames, expected);
        // The quiet count is also pinned as a plain number, so a mistake in the model cannot hide
        // a matching one in the game.
        if (!c.press) {
            EXPECT_EQ(frames, 25u);
        }
        while (P().state == 2) Run(1);
        EXPECT_EQ(P().state_word, 0x00000001u);
        // Set to 10 on getting up; the same frame's count-down already ran.
        EXPECT_EQ(P().hit_cooldown, 9);
    }
}

}  // namespace
