// The wave mode's first-generation characters: their tables, shapes and
// effect tables in the image, set-up through the handler, the super's feed,
// the pad rules of both, the turns, strikes through the shot resolver
// against raptors, the hurts and the dying, and a hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creatures/ovi.h"
#include "creatures/raptor.h"
#include "extra/krap.h"
#include "extra/wave_chars_a.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/model_header.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/fighter_room.h"
#include "support/frame_buffers.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;

// Reads n consecutive four-byte routine ids from guest memory and looks up the name of each. An id
// without a name becomes "?", so the result keeps n entries and each position still matches its
// table index.
std::vector<std::string> Names(GuestAddr table, u32 n) {
    std::vector<std::string> v;
    for (u32 i = 0; i < n; ++i) {
        const char* name = Routine_Name(g_u32(table + 4 * i));
        v.push_back(name ? name : "?");
    }
    return v;
}

TEST(XhAImage, TablesDecodeToTheStateRoutines) {
    FreshGuest();
    using V = std::vector<std::string>;
    // The tables of one character lie back to back: 0x7381E4 plus 4 * 4 is 0x7381F4, plus 4 * 10
    // is 0x73821C, plus 4 * 8 is 0x73823C. A count that is too large would therefore read on into
    // the next table.
    EXPECT_EQ(Names(0x7381E4, 4), (V{"Xh20_Init", "Xh20_Normal", "Xh20_Hit", "Xh20_Die"}));
    EXPECT_EQ(Names(0x737700, 4), (V{"Xh21_Init", "Xh21_Normal", "Xh21_Hit", "Xh20_Die"}));
    EXPECT_EQ(Names(0x7381F4, 10),
              (V{"Xh20_Stand", "Xh20_Walk", "Xh20_Run", "Xh20_Back", "Xh20_Attack", "Xh20_TurnSpot", "Xh20_TurnAbout",
                 "Xh20_Dodge", "Xh20_TurnFirst", "Xh20_TurnNext"}));
    // Index 6 sits at 0x737710 + 0x18. All ten ids are read, but only this one is compared.
    EXPECT_EQ(Names(0x737710, 10)[6], "Xh21_TurnAbout");
    EXPECT_EQ(Names(0x73821C, 8), (V{"Xh20_HurtLight", "Xh20_HurtDown", "Xh20_HurtDown", "Xh20_HurtDown",
                                     "Xh20_HurtLight", "Xh20_HurtDown", "Xh20_HurtDown", "Xh20_HurtFall"}));
    EXPECT_EQ(Names(0x737738, 8), (V{"Xh21_HurtLight", "Xh21_HurtDown", "Xh21_HurtFall", "Xh21_HurtFall",
                                     "Xh21_HurtLight", "Xh21_HurtDown", "Xh21_HurtFall", "Xh21_HurtFall"}));
    EXPECT_EQ(Names(0x73823C, 5), (V{"Xh20_Punch", "Xh20_Kick", "Xh20_Spin", "Xh20_Low", "Xh20_Super"}));
    EXPECT_EQ(Names(0x737758, 5), (V{"Xh21_Punch", "Xh21_Kick", "Xh21_Spin", "Xh21_Low", "Xh21_Super"}));
    // The sequences: left, right, up, 0x20 and up, down, up, 0x20.
    const u16 seq20[] = {0, 0, 0x8000, 0x2000, 0x1000, 0x20, 0xFFFF, 0};
    const u16 seq21[] = {0, 0, 0x1000, 0x4000, 0x1000, 0x20, 0xFFFF, 0};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(g_u16(0x7381D4 + 2 * i), seq20[i]) << i;
        EXPECT_EQ(g_u16(0x7376F0 + 2 * i), seq21[i]) << i;
    }
    // The shapes are the story creatures' lists.
    for (u32 i = 0; i < 0x4C; ++i) EXPECT_EQ(g_u8(0x738188 + i), g_u8(kRaptorBody + i)) << "byte " << i;
    // The two lists differ in length, 0x4C and 0x38 bytes. Each ends exactly where its sequence
    // starts: 0x738188 + 0x4C is 0x7381D4, and 0x7376B8 + 0x38 is 0x7376F0.
    for (u32 i = 0; i < 0x38; ++i) EXPECT_EQ(g_u8(0x7376B8 + i), g_u8(kOviBody + i)) << "byte " << i;
    // The hurt effect tables: the twins' entries where these characters' files put them.
    const u32 golden[3][4] = {{0x6794AC, 0x679668, 0x679918, 0x6797AC},
                              {0x67816C, 0x678238, 0x67837C, 0x6784C0},
                              {0x678604, 0x678838, 0x67892C, 0x678A20}};
    // In the order of the golden rows, not of the addresses: the second table ends at 0x703478 +
    // 16, where the third begins.
    const GuestAddr tables[3] = {0x703500, 0x703478, 0x703488};
    for (u32 t = 0; t < 3; ++t)
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(tables[t] + 4 * i), golden[t][i]) << t << " " << i;
}

// Slot 0 becomes the character on the fighter model, with a raptor-like
// target ahead when asked.
class XhATest : public FighterRoomTest {
   protected:
    GuestAddr xh_ = 0;
    u32 handler_ = rid::Xh20_Handler;
    GuestAddr pad_ = kXh20Record.pad_block;

    // The random state gets a fixed value, so whatever draws from it gives the same results on
    // each run.
    void SetUp() override {
        FighterRoomTest::SetUp();
        MakeWaveRoom();
        SetCharacter(4, 0, 1);
        g_set_u16(kRand8State, 0x1234);
    }
    // Puts the chosen character in slot 0 and runs one frame through its handler, which carries
    // out the set-up and leaves the state word at 0x10001. Tests call it again for each case to
    // begin from a newly placed object. Handler and pad block must change together, because Frames
    // uses the one and Call the other.
    void Start(bool second) {
        handler_ = second ? rid::Xh21_Handler : rid::Xh20_Handler;
        pad_ = second ? kXh21Record.pad_block : kXh20Record.pad_block;
        if (second) Gs().progress.character = 7;
        xh_ = PlaceFighter(0, second ? 21 : 20, 0, 0, 0, 0);
        // The Spin's three parts hang from part 3, beside the claw's part 4.
        for (u32 j = 14; j <= 16; ++j) {
            ModelPartAt(fighter_test::kFighterModel1, j).parent = 3;
            ModelPartAt(fighter_test::kFighterModel1, j).offset[1] = 0;
        }
        Model_Setup(xh_, fighter_test::kFighterModel1);
        ObjAt(xh_).anim_set = kAnimSetWeapon;
        Frames(1);
    }
    // The lambda ignores the frame number, so the same held and pressed words are fed on each of
    // the n frames; a button pressed once needs a call with n = 1.
    void Frames(u32 n, u16 held = 0, u16 pressed = 0) {
        RunFighters(n, {{handler_, xh_}}, [&](u32) { return fighter_test::Pads{held, pressed, 0, 0}; });
    }
    // A routine alone with the pad block's words.
    void Call(u32 id, u32 state, u16 held, u16 pressed) {
        ObjAt(xh_).state_word = state;
        // The pressed word comes first in the pad block and the held word two bytes after it. As
        // no handler runs here, these are the words the routine reads.
        g_set_u16(pad_, pressed);
        g_set_u16(pad_ + 2, held);
        RoutineCall(id, xh_);
    }
    ObjectRecord& X() { return ObjAt(xh_); }
};

TEST_F(XhATest, InitThroughTheHandler) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        Start(second);
        const XhFighterRecordA& r = second ? kXh21Record : kXh20Record;
        const ObjectRecord& o = X();
        // The state word packs four bytes, lowest first: state, action, step and form. 0x10001 is
        // thus state 1, action 0, step 1.
        EXPECT_EQ(o.state_word, 0x10001u);
        EXPECT_EQ(o.health, r.health);
        EXPECT_EQ(o.max_health, r.health);
        EXPECT_EQ(o.cylinders_a, r.body);
        EXPECT_EQ(o.cylinders_b, r.cylinders);
        EXPECT_EQ(o.hit_spheres, r.spheres);
        EXPECT_EQ(o.look_slot, 255);
        EXPECT_EQ(o.head_part, 3);
        EXPECT_EQ(o.yaw_limit, 640);
        EXPECT_EQ(o.shadow & 0x20, 0x20);
        // The player work lies inside the object record at +0x1C0; the targeting test reads target
        // and turn_target through the same offset.
        EXPECT_EQ(g_u32(kPlayerWorkWord), xh_ + 0x1C0);
    }
}

TEST_F(XhATest, TheSuperIsFedAtHalfHealthOrUnderTheRefill) {
    // Half of the 1200 health is 600, so 600 passes and 601 needs the refill flag. The compare is
    // signed, as -5 still passes. The last two cases have enough damage but the wrong state word:
    // 0x10401 is an attack under way, and 0x40001 has step 4 in place of 1.
    struct Case {
        i16 health;
        bool refill;
        u32 state;
        bool want;
    } cases[] = {
        {600, false, 0x10001, true}, {601, false, 0x10001, false}, {601, true, 0x10001, true},
        {-5, false, 0x10001, true},  {600, false, 0x10401, false}, {600, false, 0x40001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " " << c.refill << " " << std::hex << c.state);
        Start(false);
        Flag_Set(kFlagFullHealth, c.refill ? 1 : 0);
        Flag_Set(kFlagSuperRunning, 1);
        g_set_u32(kXh20Record.sequence, 0);  // the sequence from its start
        bool super = false;
        // The four button words of the sequence table in their order, one per call of Xh20_Normal.
        for (const u16 p : {0x8000, 0x2000, 0x1000, 0x0020}) {
            // Health and state are written again before each press, since Xh20_Normal may change
            // the state on the presses before the last, and the case must be decided by its own
            // values.
            X().health = c.health;
            X().state_word = c.state;
            g_set_u16(pad_, p);
            RoutineCall(rid::Xh20_Normal, xh_);
            // Action 4 with step 4 is the fifth entry of the attack table, the Super. The result
            // is kept once seen, because the next pass overwrites the state word.
            super = super || (X().action == 4 && X().step == 4);
        }
        EXPECT_EQ(super, c.want);
        // Xh20 leaves the super flag alone.
        EXPECT_EQ(Flag_Check(kFlagSuperRunning), 1u);
        Flag_Set(kFlagFullHealth, 0);
    }
}

TEST_F(XhATest, StandRulesOfBothCharacters) {
    // The second byte of the wanted word indexes the ten-entry state table: 0x801 is entry 8,
    // Xh20_TurnFirst, and 0x601 entry 6, Xh20_TurnAbout. For action 4 the third byte indexes the
    // attack table and the top byte is the form, so 0x01020401 is the Spin in form 1. With nothing
    // held or pressed the word stays 0x10001.
    struct Case {
        bool second;
        u16 held, pressed;
        u32 want;
    } cases[] = {
        {false, 0x20, 0x08, 0x801},                 // R1 before the attack
        {false, 0x08, 0x04, 0x901},                 // R2
        {false, 0x20 | 0x1000 | 0x40, 0, 0x10401},  // Kick
        {false, 0x20 | 0x4000, 0, 0x02000401},      // Punch form 2
        {false, 0x20, 0, 0x401},
        {false, 0x10 | 0x8000, 0, 0x20401},
        {false, 0x10 | 0x2000, 0, 0x01020401},
        {false, 0x10, 0, 0x30401},
        {false, 0, 0x02, 0x601},
        {false, 0x1000 | 0x40, 0, 0x201},
        {false, 0x1000, 0, 0x101},
        {false, 0x4000, 0, 0x301},
        {false, 0x8000 | 0x2000, 0, 0x501},
        {false, 0, 0x01, 0x701},
        {false, 0, 0, 0x10001},
        {true, 0x20 | 0x1000 | 0x40, 0, 0x10401},
        {true, 0x20 | 0x4000, 0, 0x02000401},
        {true, 0x20, 0, 0x30401},  // Xh21: 0x20 alone is Low
        {true, 0x10 | 0x4000, 0, 0x20401},
        {true, 0x10, 0, 0x401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << std::hex << " held " << c.held << " pressed " << c.pressed);
        Start(c.second);
        Call(c.second ? rid::Xh21_Stand : rid::Xh20_Stand, 0x10001, c.held, c.pressed);
        EXPECT_EQ(X().state_word, c.want);
    }
}

// 0x8000 turns left and lowers the yaw, 0x2000 turns right and raises it. Up, 0x1000, is held in
// each call so that the walk goes on.
TEST_F(XhATest, BothTurnsAtOnceCancel) {
    Start(false);
    X().yaw = 1000;
    Call(rid::Xh20_Walk, 0x10101, 0x1000 | 0x8000 | 0x2000, 0);
    EXPECT_EQ(X().yaw, 1000);
    // The yaw is not set again, because the call before left it at 1000. The step here is 90 a
    // frame, while Xh21 below turns by 100.
    Call(rid::Xh20_Walk, 0x10101, 0x1000 | 0x2000, 0);
    EXPECT_EQ(X().yaw, 1090);
    Start(true);
    X().yaw = 1000;
    Call(rid::Xh21_Walk, 0x10101, 0x1000 | 0x8000, 0);
    EXPECT_EQ(X().yaw, 900);
}

TEST_F(XhATest, TurnAboutTurnsHalfRoundAtItsEnd) {
    Start(false);
    // A single short key lets animation 3 end well inside the 20 frames allowed.
    SetFighterKeys(3, {4});
    X().yaw = 100;
    // Step 0 starts the action from its beginning; the word becomes 0x10001 again only when the
    // turn is over.
    X().state_word = 0x601;
    u32 frames = 0;
    while (X().state_word != 0x10001 && frames < 20) {
        EXPECT_EQ(X().yaw, 100) << "no turn while it runs";
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(X().state_word, 0x10001u);
    // A full turn is 4096, so half is 2048. 100 - 2048 is -1948, which the mask wraps to 2148.
    EXPECT_EQ(X().yaw, (100 - 2048) & 0xFFF);
}

TEST_F(XhATest, TurnFirstTakesATargetAndTurnsByAtMost250) {
    Start(false);
    // Nothing targetable: Stand in the same frame.
    X().state_word = 0x801;
    Frames(1);
    EXPECT_EQ(X().state_word, 1u);
    // A target to the right.
    MakeTarget(3, 3000, 0, 0);
    X().yaw = 0;
    X().state_word = 0x801;
    Frames(1);
    ASSERT_EQ(g_ref<PlayerWork>(xh_ + 0x1C0).target, Slot(3));
    // Saved before the turn runs, so the final yaw is compared with the goal set on the first
    // frame.
    const i16 goal = g_ref<PlayerWork>(xh_ + 0x1C0).turn_target;
    EXPECT_EQ(X().step, 1);
    i32 last = X().yaw;
    // Twenty steps of 250 make 5000, more than a full turn of 4096, so the limit leaves room for
    // any goal and still stops a turn that would not end.
    for (u32 i = 0; i < 20 && X().state_word != 1; ++i) {
        Frames(1);
        // The shifts sign-extend the 12-bit difference, so crossing zero counts as a small step:
        // from 10 to 4090 gives 4080, which becomes -16 and not a jump of 4080.
        const i32 d = ((X().yaw - last) << 20) >> 20;
        EXPECT_LE(std::abs(d), 250);
        last = X().yaw;
    }
    EXPECT_EQ(X().state_word, 1u);
    // The yaw must land exactly on the goal, so the last step may be shorter than 250.
    EXPECT_EQ(X().yaw, goal);
    // The no-targeting flag clears the target.
    Flag_Set(kFlagNoAutoTarget, 1);
    X().state_word = 0x801;
    Frames(1);
    // The object in slot 3 is still there; the flag alone makes the routine drop it.
    EXPECT_EQ(g_ref<PlayerWork>(xh_ + 0x1C0).target, 0u);
    EXPECT_EQ(X().state_word, 1u);
    Flag_Set(kFlagNoAutoTarget, 0);
}

// The attack runs from its state until the StateWord changes; the frames on
// which the target ahead was hit.
struct Strikes {
    std::vector<i32> frames;
    i32 damage = 0;
    u32 end = 0;
};

// Keys for animation 10, which state 0x20401 plays: the Spin by the attack table, whatever this
// helper is called. Each of the 31 keys is 2 except key 17, which is 1.
std::vector<u32> KickKeys() {
    std::vector<u32> k(31, 2);
    k[17] = 1;
    return k;
}

TEST_F(XhATest, EachAttackStrikesEveryHittableObjectInItsWindow) {
    // The keys belong to the animation number beside them, and first and last are frames of that
    // animation. Changing the keys of a case can therefore move its window.
    struct Case {
        bool second;
        u32 state, anim;
        std::vector<u32> keys;
        i32 first, last;  // -1: no strike
        i32 damage;
    } cases[] = {
        {false, 0x401, 7, std::vector<u32>(10, 4), 25, 28, 600},
        {false, 0x02000401, 18, std::vector<u32>(14, 3), 20, 25, 600},
        {false, 0x10401, 8, {6, 6, 6, 6, 6, 2, 6, 6, 6, 6}, 13, 17, 600},
        {false, 0x20401, 10, KickKeys(), 29, 39, 400},
        {false, 0x30401, 11, std::vector<u32>(10, 4), 14, 24, 600},
        {true, 0x30401, 11, std::vector<u32>(10, 4), 12, 21, 600},
        {true, 0x401, 7, std::vector<u32>(14, 2), -1, -1, 0},  // the plain punch: only its shot
    };
    for (const bool far : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.second << (far ? " far " : " near ") << std::hex << c.state);
            Start(c.second);
            for (const GuestAddr e : {0x67A304u, 0x67A380u, 0x67A58Cu, 0x677410u, 0x6796C4u})
                fighter_test::LateSpawnScript(e);
            SetFighterKeys(c.anim, c.keys);
            const GuestAddr t = MakeTarget(3, 0, 0, far ? 4000 : 700, 0);
            // Taken after Start, so only shots of the attack itself are counted.
            const i32 shots = Gs().shots_fired;
            X().state_word = c.state;
            std::vector<i32> hits;
            i32 damage = 0;
            for (u32 i = 0; i < 80 && (i == 0 || X().state_word != 1); ++i) {
                // The target is made ready again before each frame. A state or cooldown left by
                // one hit could keep the next from landing, and the whole window would not show.
                ObjAt(t).state_word = 0;
                ObjAt(t).hit_cooldown = 0;
                Frames(1);
                if (ObjAt(t).state_word == 2) {
                    // A target in state 2 after the frame was struck during it; the frame recorded
                    // is the one the attacker's animation has reached by then.
                    hits.push_back(X().anim_frame);
                    damage = ObjAt(t).hit_damage;
                }
            }
            // One shot for the whole attack, also when the target is out of reach at 4000 or the
            // attack has no strike window.
            EXPECT_EQ(Gs().shots_fired, shots + 1);
            EXPECT_EQ(X().state_word, 1u);
            if (far || c.first < 0) {
                EXPECT_TRUE(hits.empty());
                continue;
            }
            ASSERT_FALSE(hits.empty());
            EXPECT_EQ(hits.front(), c.first);
            EXPECT_EQ(hits.back(), c.last);
            // Together with the first and last frame, the count proves there is no gap: a window
            // from 25 to 28 needs 28 - 25 + 1 = 4 hits.
            EXPECT_EQ(static_cast<i32>(hits.size()), c.last - c.first + 1);
            EXPECT_EQ(damage, c.damage);  // the record's damage, five times in the wave mode
        }
    }
}

TEST_F(XhATest, AStrikeFromAPartTheBodyLacksTestsNothing) {
    Start(false);
    MakeTarget(3, 0, 0, 500, 4);
    // The target stands in reach, as the second call proves by striking it from part 4. The zero
    // for part 40 is thus due to the part and not to the distance.
    EXPECT_EQ(XhA_Strike(xh_, 40, 13), 0u);
    EXPECT_EQ(XhA_Strike(xh_, 4, 13), 1u);
}

TEST_F(XhATest, HurtsLeaveZeroAliveAndKillBelowIt) {
    struct Case {
        bool second;
        u32 kind;
        i16 health;
        u16 damage;
        u32 want_top;
        u32 sound;
    } cases[] = {
        // health: the scaled damage and this much more
        {false, 0, 0, 0, 2, 72},   {false, 0, 0, 100, 2, 72}, {false, 0, -1, 100, 3, 72},
        {false, 1, 100, 0, 2, 73}, {true, 0, 0, 100, 2, 65},  {true, 2, -1, 100, 3, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.second << " kind " << c.kind << " health " << c.health);
        Start(c.second);
        // Health starts at the scaled damage plus the wanted remainder, so after the hit exactly
        // c.health is left: 0 stays in state 2, -1 goes to state 3.
        const i16 health = static_cast<i16>(Damage_Scale(c.damage) + c.health);
        X().health = health;
        X().hit_damage = c.damage;
        // The low byte 2 is the hurt state, and the kind goes into the action byte.
        X().state_word = 2 | c.kind << 8;
        Frames(1);
        EXPECT_EQ(X().state, c.want_top);
        EXPECT_EQ(X().hit_marks, 1);
        EXPECT_EQ(X().health, c.health);
        // When the character dies the right side is false, so the targetable bit must be gone.
        EXPECT_EQ((X().flags & kObjTargetable) != 0, c.want_top == 2 && (X().flags & kObjTargetable) != 0);
    }
}

TEST_F(XhATest, TheDyingStartsTheGameOverOnce) {
    Start(false);
    FrameBuffers();  // the game over draws its last picture
    SetFighterKeys(16, {2});
    X().state_word = 3;
    // Ten frames outlast the short key given to animation 16; the dying must by then have reached
    // action 2 and cleared the targetable bit.
    Frames(10);
    EXPECT_EQ(X().action, 2);
    EXPECT_EQ(Flag_Check(kFlagFighterDone), 0u);
    EXPECT_EQ(X().flags & kObjTargetable, 0u);
}

TEST_F(XhATest, AHoldRunsTheHurtAndTurnsTheObjectTestBackOn) {
    Start(false);
    // Set first, so that its absence afterwards shows the handler cleared it.
    X().flags |= kObjNoObjTest;
    X().hit_damage = 10;
    // State 5 with action 2. The mark and the lost health below show that the hurt ran in the same
    // frame.
    X().state_word = 0x0205;
    Frames(1);
    EXPECT_EQ(X().flags & kObjNoObjTest, 0u);
    EXPECT_EQ(X().hit_marks, 1);
    EXPECT_EQ(X().health, 1200 - Damage_Scale(10));
}

}  // namespace
