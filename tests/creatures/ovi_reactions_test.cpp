// The Ovi's hit reactions and death: each reaction's first step by posture
// and hit kind (the unlisted flare kind included), the hand-overs to the lying
// routines, the time on the ground, the release of a held player, the grey of
// a fire death and the kill given once on every path.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/ovi.h"
#include "creatures/ovi_attacks.h"
#include "creatures/ovi_reactions.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/creature_room.h"
#include "world/animation.h"

namespace creature_test {
namespace {

using player_test::kAnimBlock;
using player_test::kAnimRecords;
constexpr GuestAddr kSet = 0x665D00;
constexpr u8 kKillBit = 9;

// A test writes a hit into the record with Hit and then lets Ovi_Hit answer it, or runs
// Ovi_Handler where the death has to follow. The first call picks the reaction and takes the
// damage; later calls play it on until the state word leaves state 2.
class OviReactionTest : public CreatureRoomTest {
   protected:
    void SetUp() override {
        CreatureRoomTest::SetUp();
        g_set_u16(kRand8State, 0x1234);
        Gs().progress.difficulty = 1;
        for (u32 n = 0; n < 93; ++n) SetAnimLength(n, 20);
    }
    // The defaults keep an Ovi with a hit of 100 well above a quarter of its maximum: 400 left of
    // 800, where the quarter is 200.
    GuestAddr MakeOvi(u32 slot = 3, i16 hp = 500, i16 max = 800) {
        const GuestAddr r = MakeCreature(slot, 0, 0, 3000, 0, 14);
        ObjectRecord& o = ObjAt(r);
        o.state_word = 0x2;
        o.anim_set = kSet;
        o.kind = 7;
        o.health = hp;
        o.max_health = max;
        o.kill_flag = kKillBit;
        o.flags |= kObjNoObjTest | kObjNoWalls;
        g_set_u32(kOviWorkPtr, r + kOviWorkAt);
        return r;
    }
    // Leaves the record as an attacker would: the state is 2 and the damage waits in hit_damage.
    // The health stays as it is until the reaction takes the damage off.
    void Hit(GuestAddr r, i16 kind, u16 damage, u8 order = 0, i16 flags = 0) {
        ObjectRecord& o = ObjAt(r);
        o.state_word = 0x2;
        o.knock_class = kind;
        o.hit_damage = damage;
        o.hit_order = order;
        o.hit_flags = flags;
    }
    OviWork& W(GuestAddr r) { return g_ref<OviWork>(r + kOviWorkAt); }
    static u32 AnimOf(GuestAddr o) {
        return (ObjAt(o).anim_first_key - sizeof(AnimRecord) - kAnimRecords) / kAnimBlock;
    }
    u32 Kills() const { return Gs().room_kills; }
    // Frames of the handler until the Ovi is in its death's last step (or n).
    void RunToDeath(GuestAddr r, u32 n = 200) {
        // Stops at state 3, action 2, or after n frames without a complaint, so the caller has to
        // check the state itself.
        for (u32 i = 0; i < n && !(ObjAt(r).state == 3 && ObjAt(r).action == 2); ++i) Ovi_Handler(r);
    }
};

// Marks an animation or a key that depends on the random draw and so has no fixed number in the
// row.
constexpr i32 kByDraw = -1;

// Posture is hit_marks: 0 standing, 2 lying, 4 in the air. Damage is 100 in each row, so 500
// leaves 400 and 50 leaves -50, but fire (kind 3) sets the health to -1 whatever was left. In the
// knock rows down_time is 16 x order + 4: order 2 gives 36 and order 3 gives 52. For the hurts and
// for the hits in the air it is 4 x (order + 2 x kind), with kinds 4 and 5 counted as 0, so a blow
// of order 1 in the air gives 20.
TEST_F(OviReactionTest, TheFirstStepByPostureAndHitKind) {
    struct Row {
        const char* what;
        i16 posture, kind, hp;
        u8 order, hurt_count;
        u16 frame_count;
        i32 anim, key;
        u8 flash;
        i16 hp_after;
        u32 state;
        i16 down_time;
        bool targetable;
    } rows[] = {
        {"hurt standing", 0, 0, 500, 1, 2, 0, 34, 1, 4, 400, 0x10002, 4, true},
        {"hurt kind 4", 0, 4, 500, 1, 2, 0, 45, 1, 4, 400, 0x10002, 4, true},
        {"flare kind 5 hurts as kind 0", 0, 5, 500, 1, 2, 0, 34, 1, 4, 400, 0x10002, 4, true},
        {"hurt to death", 0, 0, 50, 1, 0, 0, 40, 2, 4, -50, 0x30002, 0, false},
        {"hurt lying", 2, 0, 500, 1, 0, 2, 51, 0, 5, 400, 0x10002, 4, true},
        {"hurt lying to death", 2, 4, 50, 1, 0, 2, kByDraw, kByDraw, 5, -50, 0x3, 0, false},
        {"hurt in the air", 4, 0, 500, 1, 0, 0, 38, 0, 30, 400, 0x10002, 4, true},
        {"blow in the air", 4, 2, 500, 1, 0, 0, 41, 1, 30, 400, 0x10002, 20, true},
        {"fire in the air", 4, 3, 500, 2, 0, 0, 41, 2, 30, -1, 0x10002, 32, false},
        {"knock standing", 0, 1, 500, 2, 0, 0, 47, kByDraw, 5, 400, 0x10002, 36, true},
        {"knock lying", 2, 1, 500, 3, 0, 0, 49, 3, 4, 400, 0x10002, 52, true},
        {"blow standing", 0, 2, 500, 1, 0, 0, 33, 1, 40, 400, 0x10002, 24, true},
        {"fire standing", 0, 3, 500, 1, 0, 0, 33, 1, 40, -1, 0x10002, 24, false},
        {"blow lying", 2, 2, 500, 0, 0, 0, 50, 0, 20, 400, 0x501, 16, true},
        {"fire lying", 2, 3, 500, 0, 0, 0, 50, 0, 20, -1, 0x10002, 16, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const GuestAddr r = MakeOvi(3, row.hp);
        ObjectRecord& o = ObjAt(r);
        o.hit_marks = row.posture;
        o.hit_cooldown = 1;
        W(r).hurt_count = row.hurt_count;
        W(r).frame_count = row.frame_count;
        // A value left over from a struggle, which each reaction has to clear.
        W(r).struggle = 9;
        Hit(r, row.kind, 100, row.order);
        // Draws looks ahead without using the draws up, so d[0] is the very number that Ovi_Hit is
        // about to take.
        const std::vector<u32> d = Draws(1);
        Ovi_Hit(r);
        if (row.anim != kByDraw) {
            EXPECT_EQ(AnimOf(r), static_cast<u32>(row.anim));
        }
        if (row.key != kByDraw) {
            // The knock picks its first key, 0 or 1, from the lowest bit of the draw. The other
            // drawn row, the lying hurt to death, is left unchecked here.
            EXPECT_EQ(static_cast<u32>(o.key_index), static_cast<u32>(row.key));
        } else if (row.kind == 1) {
            EXPECT_EQ(static_cast<u32>(o.key_index), d[0] & 1);
        }
        EXPECT_EQ(o.hit_cooldown, row.flash);
        EXPECT_EQ(o.health, row.hp_after);
        EXPECT_EQ(o.state_word, row.state);
        // The row that goes straight into the death has no time on the ground to compare.
        if (row.state != 0x3) {
            EXPECT_EQ(W(r).down_time, row.down_time);
        }
        EXPECT_EQ((o.flags & 8) != 0, row.targetable);
        EXPECT_EQ(W(r).struggle, 0);
    }
    // A hit kind past the table runs nothing: the Ovi stays hit, undamaged.
    const GuestAddr r = MakeOvi(3, 500);
    // The hit table has five routines, for kinds 0 to 4. Kind 5 is answered as kind 0, as a row
    // above shows, and from 6 on nothing may run.
    Hit(r, 6, 100);
    Ovi_Hit(r);
    EXPECT_EQ(ObjAt(r).state_word, 0x2u);
    EXPECT_EQ(ObjAt(r).health, 500);
}

// A quarter of 800 is 200. From 300 a hit of 100 leaves exactly 200, which is not below it, so one
// draw is used and the plain hurt follows. From 299 it leaves 199: a second draw is used, and bit
// 6 of the first decides between the fall (animation 40) and the plain hurt.
TEST_F(OviReactionTest, TheStandingHurtDrawsForTheQuarterOnlyBelowIt) {
    const u16 bit6 = SeedWhere(1, [](const std::vector<u32>& d) { return (d[0] & 0x40) != 0; });
    const u16 no6 = SeedWhere(1, [](const std::vector<u32>& d) { return (d[0] & 0x40) == 0; });
    struct Row {
        i16 hp;
        u16 seed;
        u32 anim;
        u8 flash;
        u32 draws;
    } rows[] = {{300, bit6, 34, 4, 1}, {299, bit6, 40, 20, 2}, {299, no6, 34, 4, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hp);
        const GuestAddr r = MakeOvi(3, row.hp, 800);
        Hit(r, 0, 100, 1);
        W(r).hurt_count = 2;
        g_set_u16(kRand8State, row.seed);
        const std::vector<u32> d = Draws(3);
        Ovi_Hit(r);
        EXPECT_EQ(AnimOf(r), row.anim);
        EXPECT_EQ(ObjAt(r).hit_cooldown, row.flash);
        // Counts the draws used: after one, the next number from the generator is d[1], after two
        // it is d[2].
        EXPECT_EQ(Rand8() & 0xFF, d[row.draws]);
    }
}

TEST_F(OviReactionTest, TheFallsHandOverToTheLyingRoutinesAndEndDown) {
    // The standing hurt to death lies from frame 19 and ends in the death.
    SetAnimLength(40, 30);
    GuestAddr r = MakeOvi(3, 50);
    Hit(r, 0, 100);
    Ovi_Hit(r);
    u32 frames = 0;
    // The fatal hurt starts in step 3 and leaves it when the lying routine takes over, which
    // happens before animation 40 with its 30 frames has ended.
    while (ObjAt(r).step == 3 && frames < 40) {
        Ovi_Hit(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).anim_frame, 19u);
    EXPECT_EQ(ObjAt(r).hit_marks, 2);
    while (ObjAt(r).state == 2 && frames < 60) {
        Ovi_Hit(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).state_word, 0x3u);
    // The standing knock lies from frame 28 and ends down for DownTime 4 x ... .
    SetAnimLength(35, 40);
    r = MakeOvi(3, 500);
    Hit(r, 1, 100, 1);
    // With key 0 the fall starts at the beginning of animation 35; an odd draw would start it at
    // key 1 and shift the count to frame 28.
    g_set_u16(kRand8State, SeedWhere(1, [](const std::vector<u32>& d) { return (d[0] & 1) == 0; }));  // key 0
    Ovi_Hit(r);
    EXPECT_EQ(AnimOf(r), 35u);
    frames = 0;
    while (ObjAt(r).hit_marks != 2 && frames < 50) {
        Ovi_Hit(r);
        ++frames;
    }
    EXPECT_EQ(ObjAt(r).anim_frame, 28u);
    while (ObjAt(r).state == 2 && frames < 80) {
        Ovi_Hit(r);
        ++frames;
    }
    // State 1 with action 5, the time on the ground. An Ovi that survives goes there, not into the
    // death, and keeps the 20 of 16 x 1 + 4.
    EXPECT_EQ(ObjAt(r).state_word, 0x501u);
    EXPECT_EQ(W(r).down_time, 20);
    EXPECT_NE(ObjAt(r).flags & 0x20, 0u);
    // A fall through the air: DownTime 4 x (order + 2 x kind) + 34 on landing.
    struct Fall {
        i16 kind;
        u8 order;
        u32 anim;
    } falls[] = {{0, 0, 39}, {1, 2, 39}, {2, 3, 42}};
    // The three falls give 4 x 0 + 34 = 34, 4 x (2 + 2) + 34 = 50 and 4 x (3 + 4) + 34 = 62. The
    // damage of 10 keeps the Ovi alive, so it ends on the ground in state 0x501.
    for (const Fall& f : falls) {
        r = MakeOvi(3, 500);
        ObjAt(r).hit_marks = 4;
        ObjAt(r).y = -1000;
        Hit(r, f.kind, 10, f.order);
        Ovi_Hit(r);
        for (u32 i = 0; i < 20 && ObjAt(r).state == 2; ++i) Ovi_Hit(r);
        EXPECT_EQ(ObjAt(r).state_word, 0x501u) << f.kind;
        EXPECT_EQ(W(r).down_time, 4 * (f.order + 2 * f.kind) + 34) << f.kind;
        EXPECT_EQ(ObjAt(r).hit_marks, 2) << f.kind;
        EXPECT_EQ(ObjAt(r).y, 0) << f.kind;
        EXPECT_EQ(AnimOf(r), f.anim) << f.kind;
    }
}

TEST_F(OviReactionTest, AHitDuringTheBackJumpCatchLetsThePlayerGo) {
    EnterPlayer(0, 0, 0, 0);
    const GuestAddr r = MakeOvi(3, 500);
    // Puts the Ovi into step 1 of the back jump, the step in which its catch takes hold.
    ObjAt(r).state_word = 0x01050201;
    ObjAt(r).yaw = 2048;
    ObjAt(r).z = 700;
    Ovi_BackCatch(r, player());
    ASSERT_EQ(ObjAt(player()).state_word, 0x205u);
    Hit(r, 0, 100);
    Ovi_Hit(r);
    // The same state word as after the catch's normal end, so the hit lets him go by the usual
    // release.
    EXPECT_EQ(ObjAt(player()).state_word, 0x10102u);
    EXPECT_EQ(ObjAt(r).flags & 0x800, 0u);
    // Another Ovi's hit leaves him held.
    Ovi_BackCatch(r, player());
    // The hit has overwritten the state word, so the back jump is set up anew for the second
    // catch.
    ObjAt(r).state_word = 0x01050201;
    Ovi_BackCatch(r, player());
    ASSERT_EQ(ObjAt(player()).state_word, 0x205u);
    // He is held by the Ovi of slot 3. A hit on the one in slot 4 must not free him, since that
    // one holds nobody.
    const GuestAddr other = MakeOvi(4, 500);
    Hit(other, 0, 100);
    Ovi_Hit(other);
    EXPECT_EQ(ObjAt(player()).state_word, 0x205u);
}

// Each row reaches the death by another road: straight from the hit, after a fall or after lying
// down. Wherever the kill is counted on that road, it must be counted once.
TEST_F(OviReactionTest, EveryDeathGivesOneKillAndFireGreysAtOnceOrDarkens) {
    struct Row {
        const char* what;
        i16 posture, kind, hp;
        i16 flags;
        bool grey_at_once;
    } rows[] = {
        {"hurt standing", 0, 0, 50, 0, false},   {"hurt lying", 2, 0, 50, 0, false},
        {"fire in the air", 4, 3, 500, 2, true}, {"knock standing", 0, 1, 50, 0, false},
        {"knock lying", 2, 1, 50, 0, false},     {"fire blow", 0, 3, 500, 2, true},
        {"fire lying", 2, 3, 500, 2, true},      {"blow standing", 0, 2, 50, 0, false},
        {"burnt hurt", 0, 0, 50, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The flag stays set after a death, so it is cleared for each row; otherwise the check
        // after the death would pass by itself.
        Flag_Set(4, kKillBit, 0);
        const GuestAddr r = MakeOvi(3, row.hp);
        ObjAt(r).hit_marks = row.posture;
        if (row.posture == 4) ObjAt(r).y = -1000;
        Hit(r, row.kind, 100, 0, row.flags);
        const u32 before = Kills();
        Ovi_Handler(r);
        const GuestAddr part = ObjAt(r).parts;
        if (row.grey_at_once) {
            // Reads the part's colour as one word and keeps its three low bytes, r, g and b, which
            // must be grey after a single frame.
            EXPECT_EQ(g_u32(part + offsetof(PartRecord, r)) & 0xFFFFFF, kOviGrey);
        }
        RunToDeath(r);
        EXPECT_EQ(ObjAt(r).state, 3);
        EXPECT_EQ(ObjAt(r).action, 2);
        EXPECT_EQ(Kills(), before + 1);
        EXPECT_EQ(Flag_Check(4, kKillBit), 1u);
        // The dead Ovi goes on being handled, and those frames must not count it again.
        for (u32 i = 0; i < 5; ++i) Ovi_Handler(r);
        EXPECT_EQ(Kills(), before + 1);
        if ((row.flags & 2) != 0) {
            // Grey at once, or darkened by 4 a frame through the death.
            const u8 c = g_ref<PartRecord>(part).r;
            if (row.grey_at_once) {
                EXPECT_EQ(c, 48);  // 0x40 at once, then down to 48 in the death
            } else {
                // A burnt Ovi that was not greyed at once starts from 128 and loses 4 a frame, so
                // the distance from 128 is a multiple of 4.
                EXPECT_LT(c, 128);
                EXPECT_EQ((128 - c) % 4, 0);
            }
        }
    }
}

TEST_F(OviReactionTest, TheDeathDarkensBy4AFrameAndDropsItsItem) {
    const GuestAddr r = MakeOvi(3, -10);
    // State 3 with action 0 enters the death at its first step, without any reaction before it.
    ObjAt(r).state_word = 0x3;
    ObjAt(r).hit_flags = 2;
    const GuestAddr part = ObjAt(r).parts;
    g_ref<PartRecord>(part).r = 100;
    g_ref<PartRecord>(part).g = 50;
    g_ref<PartRecord>(part).b = 49;
    const u32 before = Kills();
    Ovi_Die(r);
    EXPECT_EQ(g_ref<PartRecord>(part).r, 96);
    // A colour loses 4 as long as it is above 48, and the test comes before the subtraction. So 50
    // goes to 46, below the limit, and stays there, while 100 goes on to 96 and 92.
    EXPECT_EQ(g_ref<PartRecord>(part).g, 46);
    EXPECT_EQ(g_ref<PartRecord>(part).b, 45);
    EXPECT_EQ(ObjAt(r).action, 1);
    // The first call already clears 8, which takes the Ovi out of targeting, and sets 0x10 and
    // 0x20.
    EXPECT_EQ(ObjAt(r).flags & 0x38, 0x30u);
    // The kill belongs to this first call, together with the change to action 1.
    EXPECT_EQ(Kills(), before + 1);
    Ovi_Die(r);
    EXPECT_EQ(g_ref<PartRecord>(part).r, 92);
    EXPECT_EQ(g_ref<PartRecord>(part).g, 46);  // stops once at 48 or below
}

}  // namespace
}  // namespace creature_test
