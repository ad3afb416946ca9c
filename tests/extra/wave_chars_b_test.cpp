// The second generation's shared frame on a probe record whose tables name
// routines that are not written (each call is seen by the observer): the
// frame's order, the pack member's routine, the foe pick, the head mode's
// limits, the blows and what runs after a landed one, the stun and the
// count-down, the set-up, and the shared turn, about-turn, hit reaction and
// reaction end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creatures/creature_records.h"
#include "extra/wave_chars_b.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/fighter_room.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

using fighter_test::FighterRoomTest;

// Seen is a plain function without a fixture to write to, so the calls are gathered here, in call
// order. It must be emptied before each run that is checked.
std::vector<std::string> g_seen;
// Only the calls of ids without a routine: the probe's and the unwritten ones.
void Seen(const char* what) {
    // rfind with position 0 is a starts-with test. Calls of written routines are dropped, so a
    // frame whose table entry is Anim_Step can leave the list empty.
    const std::string w = what;
    if (w.rfind("handler 0x", 0) == 0 || w == "Xh22_Glow") g_seen.push_back(w);
}

// Ids no routine is written for: the probe's table entries.
constexpr u32 kProbe = 0x4DC000;
// Ids are four apart, like code addresses: Probe(17) is 0x4DC044, which Name turns into "handler
// 0x4DC044", the text Seen receives for it.
u32 Probe(u32 n) { return kProbe + 4 * n; }
std::string Name(u32 id) {
    char b[32];
    std::snprintf(b, sizeof b, "handler 0x%06X", id);
    return b;
}
// Probe ids by table: MAIN 0.., ATKHIT 16.., the pack routine 40.
constexpr u32 kMain = 0, kAtkHit = 16, kPack = 40;

class XhBTest : public FighterRoomTest {
   protected:
    // Zero-filled, so options such as the glow, the pack routine, the stun and the count-down stay
    // off until a test sets them.
    XhFighterRecordB r_{};
    GuestAddr xh_ = 0, work_ = 0;

    void SetUp() override {
        FighterRoomTest::SetUp();
        SetCharacter(8, 0, 1);
        // Covers ids 0 to 40, the pack routine included. If one had a routine, its call would no
        // longer reach the list under the probe name.
        for (u32 i = 0; i < 41; ++i) ASSERT_EQ(Routine_Find(Probe(i)), nullptr);
        // One zeroed block holds all words the record points to. Tests add their own at 0x18,
        // 0x1C, 0x30, 0x34 and 0x40, so a new field needs an offset that none of these uses.
        work_ = Crt_malloc(0x200);
        g_fill(work_, 0, 0x200);
        r_.pressed = work_;
        r_.held = work_ + 0x50;
        r_.angle = work_ + 0x52;
        r_.foe = work_ + 0x4C;
        r_.bits = work_ + 8;
        r_.state_copy = work_ + 0x12;
        r_.main = Table(kMain, 4);
        r_.atkhit = Table(kAtkHit, 4);
        r_.power = work_ + 0x100;
        r_.attack_id = work_ + 0x110;
        r_.health = 1500;
        r_.first_anim = 0;
        r_.shadow_width = 10096;
        r_.shadow_depth = 20096;
        r_.head_part = 3;
        r_.head_160 = 2;
        r_.pitch_step = r_.yaw_step = 64;
        r_.main_entries = 4;
        r_.atkhit_entries = 4;
        // Only actions 0 and 1 have a power, although the atkhit table has four entries; the
        // landed-blow test relies on action 3 being past the end.
        r_.power_entries = 2;
        Gs().entry_pos[0] = Gs().entry_pos[1] = Gs().entry_pos[2] = 0;
        Gs().entry_dir = 0;
        xh_ = PlaceFighter(0, 22, 0, 0, 0, 0);
        Model_Setup(xh_, fighter_test::kFighterModel1);
        ObjAt(xh_).anim_set = fighter_test::kFighterModel1 + fighter_test::kFighterAnimSet;
        // Comes last, since it reads the finished record and sets up the object placed just above.
        XhB_Init(r_, xh_);
    }
    void TearDown() override {
        Routine_SetObserver(nullptr);
        FighterRoomTest::TearDown();
    }
    GuestAddr Table(u32 first, u32 n) {
        const GuestAddr t = Crt_malloc(4 * n);
        for (u32 i = 0; i < n; ++i) g_set_u32(t + 4 * i, Probe(first + i));
        return t;
    }
    // Writes the game's own pad words, from which the handler fills the record's held and pressed
    // words, then runs one frame. The observer is set only around the handler, so calls made by a
    // test's preparation are not listed.
    std::vector<std::string> Frame(u16 held = 0, u16 pressed = 0) {
        g_seen.clear();
        Routine_SetObserver(Seen);
        g_set_u16(0x87DC08, held);
        g_set_u16(0x87DC94, pressed);
        XhB_Handler(r_, xh_);
        Routine_SetObserver(nullptr);
        return g_seen;
    }
    ObjectRecord& X() { return ObjAt(xh_); }
    PlayerWork& Pw() { return g_ref<PlayerWork>(xh_ + 0x1C0); }
};

TEST_F(XhBTest, InitSetsTheCharacterUpFacingItself) {
    EXPECT_EQ(X().state_word, 1u);
    EXPECT_EQ(X().health, 1500);
    EXPECT_EQ(X().max_health, 1500);
    EXPECT_EQ(X().flags & 3, 3u);
    EXPECT_EQ(X().draw_flags, 3);
    EXPECT_EQ(X().pitch_limit, 0);
    EXPECT_EQ(X().yaw_limit, 512);
    EXPECT_EQ(X().pitch_step, 64);
    // A foe equal to the character itself means there is none; the foe pick and the turn below use
    // the same rule.
    EXPECT_EQ(g_u32(r_.foe), xh_);
    EXPECT_EQ(X().shadow & 0x20, 0x20);
    // With the light flags kept, +0xFE stays as the model left it.
    r_.keep_light = 1;
    // A value other than the 3 that the set-up wrote before, so an overwrite would show.
    X().draw_flags = 2;
    XhB_Init(r_, xh_);
    EXPECT_EQ(X().draw_flags, 2);
}

TEST_F(XhBTest, TheFrameRunsMainThenTheLandedBlowsRoutineAndCopiesTheState) {
    // State 1 selects entry 1 of the main table.
    EXPECT_EQ(Frame(), (std::vector<std::string>{Name(Probe(kMain + 1))}));
    EXPECT_EQ(g_u32(kPlayerWorkWord), xh_ + 0x1C0);
    EXPECT_EQ(g_u32(r_.state_copy), 1u);
    // The glow routine right after MAIN.
    r_.glow = 1;
    const std::vector<std::string> seen = Frame();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], Name(Probe(kMain + 1)));
    EXPECT_EQ(seen[1], "Xh22_Glow");
    // A pack member runs its own routine and nothing else.
    r_.alternative = Probe(kPack);
    // The pack routine needs both a nonzero spawn_param and an entry in the record: with
    // spawn_param back at 0 the main table runs again.
    X().spawn_param = 1;
    // A marker the handler would replace with 0x20 if it copied the pads; it survives because the
    // pack member's frame leaves them alone.
    g_set_u16(r_.held, 0x1234);
    EXPECT_EQ(Frame(0x20, 0), (std::vector<std::string>{Name(Probe(kPack))}));
    EXPECT_EQ(g_u16(r_.held), 0x1234);
    X().spawn_param = 0;
    // Only the first call is compared, since the glow routine is still on and follows it.
    EXPECT_EQ(Frame(0x20, 0).front(), Name(Probe(kMain + 1)));
    EXPECT_EQ(g_u16(r_.held), 0x20);
    // A hold runs the hit entry.
    r_.glow = 0;
    // State 5 does not index the four-entry main table; the hold is sent to entry 2 instead.
    X().state_word = 0x0205;
    X().flags |= kObjNoObjTest;
    EXPECT_EQ(Frame(), (std::vector<std::string>{Name(Probe(kMain + 2))}));
    EXPECT_EQ(X().flags & kObjNoObjTest, 0u);
}

TEST_F(XhBTest, TheFoePickTakesTheTargetAndDropsAnInactiveOne) {
    Frame();
    EXPECT_EQ(g_u32(r_.foe), xh_);
    const GuestAddr t = MakeTarget(3, 0, 0, 2000);
    // Pressing 0x08 is what picks the target; a foe then stays until it is picked anew or becomes
    // inactive.
    Frame(0, 0x08);
    EXPECT_EQ(g_u32(r_.foe), t);
    EXPECT_EQ(X().look_slot, 3);
    EXPECT_EQ(X().zone_target[2], 2000);
    // Inactive: the next target, here none, so the character itself.
    ObjAt(t).flags &= ~kObjActive;
    Frame();
    EXPECT_EQ(g_u32(r_.foe), xh_);
}

TEST_F(XhBTest, TheHeadFollowsTheFoeOnlyWithin1279) {
    MakeTarget(3, 0, 0, 3000);
    Frame(0, 0x08);
    // The direction from the character to the foe, taken between their positions at +0x40. With
    // yaw = ahead - angle, the handler's own difference must come out as the angle of the case.
    const i32 ahead = static_cast<i32>(Angle_XZ(xh_ + 0x40, Slot(3) + 0x40));
    // Both ends of the range are tried: 1279 either way still turns the head, mode 2, and 1280
    // does not. With the free-look bit off even a foe straight ahead gives mode 1.
    struct Case {
        i32 angle;
        bool look;
        u8 mode;
    } cases[] = {{-1280, true, 1}, {-1279, true, 2}, {1279, true, 2}, {1280, true, 1}, {0, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Bits_Set(r_.bits, kXhFreeLook, c.look ? 1 : 0);
        X().yaw = static_cast<i16>((ahead - c.angle) & 0xFFF);
        Frame();
        EXPECT_EQ(g_i16(r_.angle), c.angle);
        EXPECT_EQ(X().head_mode, c.mode);
    }
    // After the move when the record says so: the same angle here (nothing moved).
    r_.angle_after = 1;
    X().yaw = static_cast<i16>((ahead - 5) & 0xFFF);
    Frame();
    EXPECT_EQ(g_i16(r_.angle), 5);
}

TEST_F(XhBTest, ALandedWindowRunsItsRoutineEveryFrameAndPowerZeroNothing) {
    // In front of the room's ledge.
    SetFighterAnim(0, 60, {AttackBox{{0, 0, 1000}, 400, 0, 250, 255, 0, 400, {0, 0}}});
    // The set-up places the character at the entry position, so it has to run again after this
    // change.
    Gs().entry_pos[2] = -1000;
    XhB_Init(r_, xh_);
    // The set-up's Stage_Load finds no character files here: the fixture's animations again.
    X().anim_set = fighter_test::kFighterModel1 + fighter_test::kFighterAnimSet;
    Anim_Start(xh_, 0, 0, 1, 0);
    g_set_u32(r_.main + 4, rid::Anim_Step);  // Normal only steps the animation
    // The character stands at z -1000, so this target is 1500 ahead of it.
    MakeTarget(3, 0, 0, 500, 0);
    Frame(0, 0x08);
    g_set_i16(r_.power, 0);
    for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(Frame().empty()) << "power 0 opens no blow";
    g_set_i16(r_.power, 100);
    for (u32 i = 0; i < 3; ++i) {
        // Action 0 picks entry 0 of the atkhit table. Anim_Step is a written routine and is not
        // listed, so this is the only name.
        EXPECT_EQ(Frame(), (std::vector<std::string>{Name(Probe(kAtkHit + 0))})) << "frame " << i;
        EXPECT_EQ(ObjAt(Slot(3)).state_word, 2u);
        // Taken out of state 2 again, so the next frame has to land its own blow to pass.
        ObjAt(Slot(3)).state_word = 1;
    }
    // An action past the power table has power 0.
    X().state_word = 0x0301;
    EXPECT_TRUE(Frame().empty());
}

TEST_F(XhBTest, TheStunFallsBy3NotBelowZeroAndTheCountDownBy1) {
    // Both words are optional and are attached only in this test.
    r_.stun = work_ + 0x18;
    r_.summon = work_ + 0x1C;
    g_set_u32(r_.stun, 10);
    g_set_i16(r_.summon, 2);
    Frame();
    EXPECT_EQ(g_u32(r_.stun), 7u);
    EXPECT_EQ(g_i16(r_.summon), 1);
    // The word is unsigned: 2 - 3 would wrap to 0xFFFFFFFF, so the fall has to stop at 0. The
    // count-down meanwhile goes 2, 1, 0 and stays at 0 on the third frame.
    g_set_u32(r_.stun, 2);
    Frame();
    Frame();
    EXPECT_EQ(g_u32(r_.stun), 0u);
    EXPECT_EQ(g_i16(r_.summon), 0);
}

TEST_F(XhBTest, TurnToFoeEndsAtOnceOnItselfAfter20FramesOrFacing) {
    const XhAnim anim{19, 0, 64, 10};
    const GuestAddr point = work_ + 0x40;
    X().state_word = 0x0201;
    // No foe has been picked yet, so the record's foe is the character itself and the first call
    // already returns to state 1.
    XhB_TurnToFoe(r_, xh_, anim, point, 150, 1);
    EXPECT_EQ(X().state_word, 1u);
    MakeTarget(3, 3000, 0, 0);
    Frame(0, 0x08);
    ASSERT_NE(g_u32(r_.foe), xh_);
    // At rate 1 the turn is still far from the foe when the 20-frame limit ends it. Rate 4096 is a
    // full turn, so it faces the foe at once and the next call ends it.
    for (const i32 rate : {1, 4096}) {
        SCOPED_TRACE(rate);
        X().yaw = 0;
        X().state_word = 0x0201;
        // This first call starts the turn, raises the free-look bit and stores the foe's position
        // at point. It is not part of the count below.
        XhB_TurnToFoe(r_, xh_, anim, point, rate, 1);
        EXPECT_EQ(Bits_Check(r_.bits, kXhFreeLook), 1u);
        EXPECT_EQ(g_i16(point), 3000);
        u32 frames = 0;
        while (X().state_word != 1 && frames < 40) {
            XhB_TurnToFoe(r_, xh_, anim, point, rate, 1);
            ++frames;
        }
        EXPECT_EQ(frames, rate == 1 ? 20u : 1u);
    }
}

TEST_F(XhBTest, TurnAboutSumsItsTurnAndHandsItOver) {
    const XhAnim anims[2] = {{2, 0, 64, 5}, {5, 0, 64, 5}};
    const GuestAddr sum = work_ + 0x30;
    for (const i32 d : {48, 33}) {
        for (const u32 form : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << d << " form " << form);
            X().yaw = 1000;
            X().state_word = 0x0601 | form << 24;
            // The first call only prepares the turn; the three after it each add a share. The end
            // frame of 1000 is not reached, so none of them finishes.
            XhB_TurnAbout(r_, xh_, anims, sum, d, 1000);
            for (u32 i = 0; i < 3; ++i) XhB_TurnAbout(r_, xh_, anims, sum, d, 1000);
            // Integer division drops the rest: 2048 / 48 is 42, so three calls make 126, and -126
            // for form 1.
            EXPECT_EQ(g_i16(sum), 3 * (form ? -2048 / d : 2048 / d));
            // At its end frame: the half turn, the stance.
            XhB_TurnAbout(r_, xh_, anims, sum, d, 0);
            EXPECT_EQ(g_i16(sum), 0);
            // The yaw gets the exact half turn and not the rounded shares, as 48 * 42 is only
            // 2016. Both forms end at 3048, so the direction shows only in the sum.
            EXPECT_EQ(X().yaw, (1000 + (form ? -2048 : 2048)) & 0xFFF);
            EXPECT_EQ(X().state_word, 1u);
        }
    }
}

// Takes the place of a character's own choice of reaction. Action 8 is the mark by which the test
// knows it was called.
void ChooseFlinch(const XhFighterRecordB&, GuestAddr a) { ObjAt(a).state_word = 0x0802; }

TEST_F(XhBTest, TheHitReactionWeighsChoosesReleasesDamagesAndRunsMain) {
    const GuestAddr weight = work_ + 0x34, sum = work_ + 0x30;
    // The third field is a mask of the bits to release, hence the shift, while Bits_Set and
    // Bits_Check take the bit number. The false means that health 0 is survived.
    const XhReaction h{weight, sum, 1u << kXhFreeLook, false, ChooseFlinch};
    struct Case {
        u32 kind;
        bool window;
        i16 over;  // health: the scaled damage and this much more
        i16 weight;
        u32 top;
    } cases[] = {{0, false, 0, 0, 2}, {3, false, 5, 2, 2}, {7, true, -1, 3, 3}, {5, false, 0, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        X().state_word = 2 | c.kind << 8;
        X().hit_damage = 100;
        X().fight_flags = c.window ? kFightWindow : 0;
        X().yaw = 100;
        g_set_i16(sum, 40);
        Bits_Set(r_.bits, kXhFreeLook, 1);
        // With the fight window open the damage is raised by half before scaling, from 100 to 150.
        const u16 scaled = Damage_Scale(c.window ? 150 : 100);
        X().health = static_cast<i16>(scaled + c.over);
        g_seen.clear();
        Routine_SetObserver(Seen);
        XhB_HitReact(r_, xh_, h);
        Routine_SetObserver(nullptr);
        EXPECT_EQ(g_i16(weight), c.weight);
        EXPECT_EQ(X().state, c.top);
        EXPECT_EQ(X().action, 8);
        EXPECT_EQ(X().health, c.over < 0 ? -1 : c.over);
        EXPECT_EQ((X().flags & kObjTargetable) != 0, c.top == 2);
        EXPECT_EQ(X().hit_cooldown, 10);
        // The 40 gathered by an unfinished about-turn is added to the yaw, 100 + 40, and the sum
        // is emptied so that it can't be added twice.
        EXPECT_EQ(X().yaw, 140);
        EXPECT_EQ(g_i16(sum), 0);
        EXPECT_EQ(Bits_Check(r_.bits, kXhFreeLook), 0u);
        // The main table runs in the same call, with the state after the damage: entry 2 for a
        // survivor, entry 3 for a death.
        EXPECT_EQ(g_seen, (std::vector<std::string>{Name(Probe(kMain + c.top))}));
    }
    // Health 0 kills where the character says so.
    const XhReaction zero{weight, 0, 0, true, ChooseFlinch};
    X().hit_damage = 100;
    X().fight_flags = 0;
    // Leaves exactly 0 after the hit, as in the first case above, which survived; only the
    // record's flag makes it fatal here.
    X().health = static_cast<i16>(Damage_Scale(100));
    XhB_HitReact(r_, xh_, zero);
    EXPECT_EQ(X().state, 3);
}

TEST_F(XhBTest, AReactionEndsInTurnToFoeOnlyWith08HeldWithoutUp) {
    // The pad 0x1008 adds up to 0x08 and blocks the turn, while the extra 0x20 in 0x28 does not
    // matter.
    for (const auto& [held, want] :
         std::vector<std::pair<u16, u32>>{{0x08, 0x201}, {0x1008, 1}, {0, 1}, {0x28, 0x201}}) {
        g_set_u16(r_.held, held);
        // The state word is not reset between cases, so passing from 0x201 to 1 shows that the
        // routine writes it in both outcomes.
        XhB_ReactEnd(r_, xh_);
        EXPECT_EQ(X().state_word, want) << held;
    }
}

}  // namespace
