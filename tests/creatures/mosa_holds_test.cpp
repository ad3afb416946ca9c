// The Mosa's attacks through the real frame loop (the Mosa's handler, then
// the player's): the dash bite by facing, the leap's seize and throw, the
// seize's carry and drop, and the seize that gives up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_records.h"
#include "creatures/mosa.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/collision_data.h"
#include "support/mosa_room.h"
#include "support/player_room.h"
#include "world/animation.h"

namespace creature_test {
namespace {

class MosaHold : public MosaTest {
   protected:
    void SetUp() override {
        MosaTest::SetUp();
        // Every attack animation's box reaches the player 4000 away.
        AttackBox b{};
        b.radius = 4000;
        b.half_height = 4000;
        b.first = 0;
        b.last = 60;
        b.part = 255;
        boxes_ = Crt_malloc(sizeof(AttackBox));
        g_ref<AttackBox>(boxes_) = b;
        SetAnimLength(kMosaHeldShaken, 60);
        SetAnimLength(5, 50);  // the leap, past its miss frame 45
        SetAnimLength(7, 30);  // the throw, past its release frame 20
        for (u32 n : {4u, 5u}) Anim(n).attack_boxes = boxes_;
        // One zone far off: the roam after an attack heads there.
        SetZones({ZoneDesc{0, -1000, -15000}});
    }
    void TearDown() override {
        for (u32 n : {4u, 5u}) Anim(n).attack_boxes = 0;
        Flag_Set(kFlagNoGrabAttacks, 0);
        Flag_Set(kFlagDamageTwice, 0);
        MosaTest::TearDown();
    }
    static AnimRecord& Anim(u32 n) {
        return g_ref<AnimRecord>(player_test::kAnimRecords + player_test::kAnimBlock * n);
    }
    // The player at the origin facing `player_yaw`, the Mosa `dist` along +z
    // at y -1000 facing him.
    GuestAddr Scene(i16 dist, i16 player_yaw) {
        CreatureBits_Put(0);
        EnterPlayer(0, 0, 0, player_yaw);
        P().health = 1000;
        return MakeMosa(0, -1000, dist, 2048);
    }
    // The zone tracker's part: the player straight ahead, the route distance
    // the XZ distance to him unless held.
    void Track(GuestAddr a) {
        ObjectRecord& o = ObjAt(a);
        o.zone_target[0] = P().x;
        o.zone_target[1] = P().y;
        o.zone_target[2] = P().z;
        o.zone_heading = 0;
        o.zone_distance = held_distance_ != 0 ? held_distance_
                                              : static_cast<u32>(std::abs(o.z - P().z) + std::abs(o.x - P().x));
    }
    void Frame(GuestAddr a) {
        P().bleeding = 0;
        Track(a);
        Mosa_Handler(a);
        Run(1);
    }
    template <typename Pred>
    u32 Until(GuestAddr a, u32 n, Pred done) {
        for (u32 i = 0; i < n; ++i) {
            Frame(a);
            if (done()) return i + 1;
        }
        return 0;
    }
    GuestAddr boxes_ = 0;
    u32 held_distance_ = 0;
};

// The dash bite's blow by the player's facing and height.
TEST_F(MosaHold, TheDashBiteByFacing) {
    struct Case {
        i16 player_yaw, player_y;
        u16 damage;
        u8 action, variant;
    } cases[] = {
        {0, 0, 150, 1, 0},      // face to face
        {2048, 0, 120, 2, 40},  // from behind, his y exactly 0: knocked down
        {2048, -1, 120, 1, 0},  // from behind, 1 above
    };
    for (const Case& c : cases) {
        const GuestAddr a = Scene(2500, c.player_yaw);
        ObjAt(a).state_word = kMosaLunge;
        ObjAt(a).step = 2;
        P().y = c.player_y;
        Mosa_LungeHit(a);
        EXPECT_EQ(P().state, 2) << c.player_yaw << " " << c.player_y;
        EXPECT_EQ(P().hit_damage, c.damage);
        EXPECT_EQ(P().action, c.action);
        EXPECT_EQ(P().variant, c.variant);
    }
}

TEST_F(MosaHold, TheDashBiteFaceToFaceThroughTheFrameLoop) {
    const GuestAddr a = Scene(2500, 0);
    const i16 hp0 = P().health;
    ASSERT_NE(Until(a, 3, [&] { return ObjAt(a).action == 5; }), 0u) << "the bite is chosen within 2999";
    EXPECT_EQ(ObjAt(a).step, 2) << "entered at step 3, at step 2 in the same call";
    ASSERT_NE(Until(a, 60, [&] { return P().health != hp0; }), 0u);
    EXPECT_EQ(P().health, static_cast<i16>(hp0 - Damage_Scale(150)));
    ASSERT_NE(Until(a, 60, [&] { return ObjAt(a).action != 5; }), 0u);
    EXPECT_LE(ObjAt(a).state_word & 0xFFFF, kMosaRush) << "cruising again";
    EXPECT_TRUE(V(a).view.own_bits & kMosaRoaming);
    EXPECT_FALSE(CreatureBits() & kCreatureToken);
    EXPECT_EQ(P().health, static_cast<i16>(hp0 - Damage_Scale(150))) << "one bite";
}

// The leap from 3800: seized at the window (120), thrown (100), landing at
// the floor under him - 500 and getting up.
TEST_F(MosaHold, TheLeapSeizesAndThrows) {
    const GuestAddr a = Scene(3800, 0);
    SeedWhere(2, [](const std::vector<u32>& d) { return d[1] <= 63; });
    Frame(a);
    ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaLeap);
    const i16 hp0 = P().health;
    ASSERT_NE(Until(a, 80, [&] { return P().state == 5; }), 0u);
    EXPECT_EQ(ObjAt(a).step, 3);
    EXPECT_EQ(P().health, static_cast<i16>(hp0 - Damage_Scale(120)));
    EXPECT_EQ(P().anim_first_key - sizeof(AnimRecord),
              player_test::kAnimRecords + player_test::kAnimBlock * kMosaHeldLeap);
    EXPECT_FALSE(ObjAt(a).flags & kObjTargetable);
    ASSERT_NE(Until(a, 80, [&] { return Gs().hold_routine == rid::Mosa_PlThrown; }), 0u);
    EXPECT_EQ(P().health, static_cast<i16>(hp0 - Damage_Scale(120) - Damage_Scale(100)));
    ASSERT_NE(Until(a, 80, [&] { return ObjAt(a).action == 0; }), 0u);
    EXPECT_TRUE(V(a).view.own_bits & kMosaRoaming);
    EXPECT_EQ(V(a).roam_time, 59);
    ASSERT_NE(Until(a, 200, [&] { return P().variant == 2; }), 0u) << "he lands";
    EXPECT_EQ(V(a).landing_y, -500);
    ASSERT_NE(Until(a, 200, [&] { return P().state != 5; }), 0u);
    EXPECT_EQ(P().state_word & 0xFFFFFF, 0x030202u);
}

// The throw ends the game below 0 only.
TEST_F(MosaHold, TheThrowEndsTheGameOnlyBelowZero) {
    for (const i16 left : {0, -1}) {
        Gs().game_mode = 3;
        const GuestAddr a = Scene(3800, 0);
        SeedWhere(2, [](const std::vector<u32>& d) { return d[1] <= 63; });
        ASSERT_NE(Until(a, 80, [&] { return P().state == 5; }), 0u);
        P().health = static_cast<i16>(left + Damage_Scale(100));
        ASSERT_NE(Until(a, 80, [&] { return Gs().hold_routine == rid::Mosa_PlThrown; }), 0u);
        EXPECT_EQ(P().health, left);
        EXPECT_EQ(Gs().game_mode == 4, left < 0) << left;
    }
}

TEST_F(MosaHold, WithNoGrabsTheLeapOnlyHurts) {
    Flag_Set(kFlagNoGrabAttacks, 1);
    const GuestAddr a = Scene(3800, 0);
    SeedWhere(2, [](const std::vector<u32>& d) { return d[1] <= 63; });
    Frame(a);
    ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaLeap);
    ASSERT_NE(Until(a, 80, [&] { return P().state == 2; }), 0u);
    EXPECT_EQ(P().hit_damage, 120);
    EXPECT_NE(P().state, 5);
    ASSERT_NE(Until(a, 80, [&] { return ObjAt(a).action == 0; }), 0u) << "the leap misses past frame 45";
}

// A throw animation shorter than its 45 frames of shaking still throws: the
// player flies at its end and gets up.
TEST_F(MosaHold, AShortShakeThrowsAtItsEnd) {
    SetAnimLength(kMosaHeldShaken, 30);
    const GuestAddr a = Scene(3800, 0);
    SeedWhere(2, [](const std::vector<u32>& d) { return d[1] <= 63; });
    ASSERT_NE(Until(a, 80, [&] { return Gs().hold_routine == rid::Mosa_PlThrown; }), 0u);
    ASSERT_NE(Until(a, 80, [&] { return P().variant == 1; }), 0u) << "thrown at the end of the shake";
    EXPECT_LT(P().anim_frame, 45);
    ASSERT_NE(Until(a, 300, [&] { return P().state != 5; }), 0u);
    EXPECT_EQ(P().state_word & 0xFFFFFF, 0x030202u);
}

// A leap that seizes nothing lets go and swims on: no roam is set up, so the
// Mosa does not head for an old roam point.
TEST_F(MosaHold, AMissedLeapReleasesAndSwimsWithoutARoam) {
    Flag_Set(kFlagNoGrabAttacks, 1);
    const GuestAddr a = Scene(3800, 0);
    SeedWhere(2, [](const std::vector<u32>& d) { return d[1] <= 63; });
    Frame(a);
    ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaLeap);
    ASSERT_NE(Until(a, 80, [&] { return ObjAt(a).step == 2; }), 0u);
    MosaView& v = V(a);
    v.view.own_bits &= ~kMosaRoaming;
    v.roam_time = 0;
    v.roam_point[0] = 777;
    v.roam_point[1] = -5;
    v.roam_point[2] = 888;
    ASSERT_NE(Until(a, 80, [&] { return ObjAt(a).action == 0; }), 0u);
    EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaSwim);
    EXPECT_FALSE(v.view.own_bits & kMosaRoaming);
    EXPECT_EQ(v.roam_time, 0);
    EXPECT_EQ(v.roam_point[0], 777);
    EXPECT_EQ(v.roam_point[2], 888);
    EXPECT_FALSE(CreatureBits() & kCreatureToken);
}

// A Mosa that a room script turns off, or whose StateWord it rewrites out of
// the states a creature holds from, lets the player stand at his next frame;
// a blow this frame (the shot test's Hit) is its damage step's to settle.
TEST_F(MosaHold, AHolderTurnedOffOrOutOfItsStatesLetsThePlayerStand) {
    struct Row {
        const char* name;
        bool off;
        u32 state_word;
        bool stands;
    } rows[] = {
        {"turned off", true, kMosaSeize, true},   {"set up anew", false, 0x0000, true},
        {"dying", false, 0x0003, true},           {"a script's step", false, 0x0004, true},
        {"hit this frame", false, 0x0002, false}, {"still seizing", false, kMosaSeize, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const GuestAddr a = Scene(4500, 2048);
        P().hit_marks = 2;
        Frame(a);
        ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaSeize);
        ASSERT_EQ(P().state, 5);
        if (r.off) ObjAt(a).flags &= ~kObjActive;
        ObjAt(a).state_word = (ObjAt(a).state_word & 0xFFFF0000u) | r.state_word;
        Run(1);
        EXPECT_EQ(P().state != 5, r.stands);
        if (r.stands) {
            EXPECT_EQ(P().state_word, 1u);
        }
    }
}

// A lying player is seized, carried until the Mosa's wall push and dropped.
TEST_F(MosaHold, TheSeizeCarriesUntilAWallPushAndDrops) {
    const GuestAddr a = Scene(4500, 2048);
    P().hit_marks = 2;
    const i16 hp0 = P().health;
    Frame(a);
    ASSERT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaSeize);
    ASSERT_NE(Until(a, 80, [&] { return ObjAt(a).step == 3; }), 0u);
    EXPECT_EQ(P().flags & 0x120u, 0x120u);
    Frame(a);
    Frame(a);
    EXPECT_EQ(ObjAt(a).step, 3) << "far from the open point";
    ObjAt(a).wall_dx = 3;
    Frame(a);
    EXPECT_EQ(ObjAt(a).step, 4) << "ended at once by the wall push";
    EXPECT_EQ(Gs().hold_routine, rid::Mosa_PlDrop);
    EXPECT_EQ(P().health, static_cast<i16>(hp0 - Damage_Scale(100)));
    ASSERT_NE(Until(a, 200, [&] { return P().state != 5; }), 0u);
    EXPECT_EQ(P().state_word & 0xFFFFFF, 0x030202u);
    EXPECT_EQ(P().flags & 0x120u, 0u);
    ASSERT_NE(Until(a, 80, [&] { return ObjAt(a).action == 0; }), 0u);
    EXPECT_TRUE(V(a).view.own_bits & kMosaRoaming);
}

// A route held above 2000 gives up the seize 60 frames after it began and
// lets the player get up; within 2000 a frame sooner the bite comes.
TEST_F(MosaHold, TheSeizeGivesUpWhenTheRouteStaysFar) {
    for (const bool near_at_59 : {false, true}) {
        const GuestAddr a = Scene(4500, 2048);
        P().hit_marks = 2;
        Frame(a);
        ASSERT_EQ(ObjAt(a).action, 7);
        held_distance_ = 3000;
        for (u32 f = 1; f < 60; ++f) {
            if (near_at_59 && f == 59) held_distance_ = 2000;
            Frame(a);
            ASSERT_EQ(ObjAt(a).action, 7) << f;
            if (near_at_59 && f == 59) {
                EXPECT_EQ(ObjAt(a).step, 2) << "the bite";
            }
        }
        if (!near_at_59) {
            ASSERT_EQ(ObjAt(a).step, 1);
            Frame(a);
            EXPECT_EQ(ObjAt(a).state_word & 0xFFFF, kMosaSwim) << "frame 60 gives up";
            EXPECT_TRUE(V(a).view.own_bits & kMosaRoaming);
            EXPECT_EQ(V(a).roam_time, 59);
            EXPECT_EQ(P().state_word & 0xFFFFFF, 0x030202u);
            EXPECT_FALSE(CreatureBits() & kCreatureToken);
        }
        held_distance_ = 0;
    }
}

}  // namespace
}  // namespace creature_test
