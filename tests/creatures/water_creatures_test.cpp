// The water-creature services: the two ripple rings (sizes, a failed
// allocation, following the neck), the parts against the water level, the
// leap push, the spacing test and the attack wait.
#include <gtest/gtest.h>

#include <vector>

#include "creatures/water_creatures.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/creature_room.h"
#include "world/pool_carving.h"

namespace creature_test {
namespace {

// Heights grow downward here: a smaller y is higher. With the surface at -1000, level - 301 is
// -1301, out of the water, and level + 301 is -699, well under it.
constexpr i16 kLevel = -1000;

class WaterTest : public CreatureRoomTest {
   protected:
    // A water creature of `parts` parts in slot 1 at (x, y, z), its water
    // level kLevel.
    GuestAddr MakeWater(u32 parts = 4, i16 x = 0, i16 y = 0, i16 z = 0) {
        const GuestAddr c = MakeCreature(1, x, y, z, 0, parts);
        WaterAt(c).water_level = kLevel;
        return c;
    }
    // The creature's parts at the given heights, all at (x, z).
    void PartsAt(GuestAddr c, std::vector<i16> ys, i16 x = 0, i16 z = 0) {
        // Walks the creature's linked part list in step with `ys`, so the first height goes to the
        // first part. A list shorter than `ys` fails the assertion, which leaves only this helper
        // and not the calling test; parts beyond the end of `ys` keep their old position.
        GuestAddr p = ObjAt(c).parts;
        for (i16 y : ys) {
            ASSERT_NE(p, 0u);
            PartAt(p).x = x;
            PartAt(p).y = y;
            PartAt(p).z = z;
            p = PartAt(p).next;
        }
    }
    // Returns a reference into guest memory, so writing through it changes the very ring the next
    // service call reads.
    EffectObject& Ring(GuestAddr a) { return g_ref<EffectObject>(a); }
};

// The rings take the creature's x and z, and its y plus 200: -400 gives -200. They differ only in
// their starting size, 2 for A and 1 for B.
TEST_F(WaterTest, CreateMakesTwoFlatRingsAboveTheCreature) {
    const GuestAddr c = MakeWater(4, 1200, -400, -3000);
    Ples_Effect(c, kRingsCreate);
    const WaterView& w = WaterAt(c);
    ASSERT_NE(w.ring_a, 0u);
    ASSERT_NE(w.ring_b, 0u);
    EXPECT_NE(w.ring_a, w.ring_b);
    struct Row {
        GuestAddr ring;
        i16 size;
    } rows[] = {{w.ring_a, 2}, {w.ring_b, 1}};
    for (const Row& r : rows) {
        const EffectObject& e = Ring(r.ring);
        EXPECT_EQ(e.type, 3);
        EXPECT_EQ(e.look, 10);
        EXPECT_EQ(e.draw_flags, 1);
        // A quarter turn, since 2048 is a half turn in these angles; it lays the ring flat.
        EXPECT_EQ(e.pitch, 0x400);
        EXPECT_EQ(e.r, 64);
        EXPECT_EQ(e.g, 64);
        EXPECT_EQ(e.b, 64);
        EXPECT_EQ(e.size_x, r.size);
        EXPECT_EQ(e.size_y, r.size);
        EXPECT_EQ(e.x, 1200);
        EXPECT_EQ(e.y, -200);
        EXPECT_EQ(e.z, -3000);
    }
}

// Growing adds 6 to A and 3 to B and stops at 100 and 70: (2, 1) becomes (8, 4), while (98, 68) is
// cut to (100, 70). Shrinking has a floor of (6, 3), which also lifts smaller sizes: (5, 2)
// becomes (6, 3). Op values outside the known set leave both sizes alone, tried from (8, 4) so
// that a change either way would show.
TEST_F(WaterTest, RingSizesStepWithinTheirBounds) {
    const GuestAddr c = MakeWater();
    Ples_Effect(c, kRingsCreate);
    const WaterView& w = WaterAt(c);
    struct Row {
        i16 a, b;  // sizes before
        u32 op;
        i16 want_a, want_b;
    } rows[] = {
        {7, 4, kRingsShrink, 6, 3},    {6, 3, kRingsShrink, 6, 3},
        {5, 2, kRingsShrink, 6, 3},    {2, 1, kRingsGrow, 8, 4},
        {98, 68, kRingsGrow, 100, 70}, {100, 70, kRingsGrow, 100, 70},
        {8, 4, kRingsFull, 100, 70},   {8, 4, 5, 8, 4},
        {8, 4, 0xFFFFFFFF, 8, 4},
    };
    for (const Row& r : rows) {
        // Both axes of both rings are set again for each row, so no row depends on the result of
        // the one before.
        Ring(w.ring_a).size_x = Ring(w.ring_a).size_y = r.a;
        Ring(w.ring_b).size_x = Ring(w.ring_b).size_y = r.b;
        Ples_Effect(c, r.op);
        EXPECT_EQ(Ring(w.ring_a).size_x, r.want_a) << r.a << " op " << r.op;
        EXPECT_EQ(Ring(w.ring_a).size_y, r.want_a) << r.a << " op " << r.op;
        EXPECT_EQ(Ring(w.ring_b).size_x, r.want_b) << r.b << " op " << r.op;
        EXPECT_EQ(Ring(w.ring_b).size_y, r.want_b) << r.b << " op " << r.op;
    }
}

TEST_F(WaterTest, AFailedRingIsZeroAndEveryOpSkipsIt) {
    // Every shared slot but the last in use and no reuse chain: A gets the
    // last one, B nothing.
    for (u32 i = Gs().front_effect_reserve; i + 1 < EffectCount(); ++i)
        g_ref<EffectObject>(EffectSlot(i)).flags |= kEffInUse;
    Gs().effect_chain_head = 255;
    const GuestAddr c = MakeWater();
    // Puts a part 1000 above the surface, so that kRingsFollow gets past its height test and
    // really has to deal with the missing ring.
    PartsAt(c, {-2000});
    Ples_Effect(c, kRingsCreate);
    EXPECT_EQ(WaterAt(c).ring_a, EffectSlot(EffectCount() - 1));
    EXPECT_EQ(WaterAt(c).ring_b, 0u);
    for (u32 op : {kRingsGrow, kRingsShrink, kRingsFull, kRingsFollow}) Ples_Effect(c, op);
    // kRingsFull sets A to 100 and following leaves the size alone, so A ends at full size
    // although B is missing.
    EXPECT_EQ(Ring(WaterAt(c).ring_a).size_x, 100);
    EXPECT_EQ(WaterAt(c).ring_b, 0u);
    // Neither ring: nothing at all happens.
    WaterAt(c).ring_a = 0;
    for (u32 op : {kRingsGrow, kRingsShrink, kRingsFull, kRingsFollow}) Ples_Effect(c, op);
    EXPECT_EQ(WaterAt(c).ring_a, 0u);
}

// The height test is strict: a part at exactly level - 300 (-1300) moves nothing, and one at -1301
// is enough even if it isn't the first. The target is the parts' (1000, 2000) with z - 200, or z +
// 1500 when the state word is 0x0401, both turned by the yaw: at 2048 the 1500 is subtracted,
// giving 500. Each axis moves at most 300 a call, so (0, 0) reaches (300, 300), while (900, 1700)
// lands on (1000, 1800).
TEST_F(WaterTest, RingsFollowTheNeckOnlyWhileAPartBreaksTheSurface) {
    struct Row {
        const char* what;
        std::vector<i16> ys;  // part heights (the first part at x 1000, z 2000)
        u32 state_word;
        i16 yaw;
        i16 ring_x, ring_z;  // the rings before: both at (ring_x, 0, ring_z)
        bool moves;
        i16 want_x, want_z;
    } rows[] = {
        {"no part above level - 300", {-1300, -1200, -900}, 0x0001, 0, 0, 0, false, 0, 0},
        {"a part at level - 301: 300 a call", {-900, -1301}, 0x0001, 0, 0, 0, true, 300, 300},
        {"within 300 the point itself", {-1301}, 0x0001, 0, 900, 1700, true, 1000, 1800},
        {"z 1500 in the side sweep", {-1301}, 0x0401, 0, 1000, 3300, true, 1000, 3500},
        {"turned by the angles", {-1301}, 0x0401, 2048, 1000, 700, true, 1000, 500},
        {"the sweep needs top state 1", {-1301}, 0x0402, 0, 1000, 1800, true, 1000, 1800},
    };
    for (const Row& r : rows) {
        const GuestAddr c = MakeWater(static_cast<u32>(r.ys.size()));
        ObjAt(c).state_word = r.state_word;
        ObjAt(c).yaw = r.yaw;
        Ples_Effect(c, kRingsCreate);
        PartsAt(c, r.ys, 1000, 2000);
        const WaterView& w = WaterAt(c);
        for (GuestAddr ring : {w.ring_a, w.ring_b}) {
            // Creation placed the rings by the creature, so the row's start position must be
            // written after it and before the follow call.
            Ring(ring).x = r.ring_x;
            Ring(ring).y = 0;
            Ring(ring).z = r.ring_z;
        }
        Ples_Effect(c, kRingsFollow);
        for (GuestAddr ring : {w.ring_a, w.ring_b}) {
            EXPECT_EQ(Ring(ring).x, r.moves ? r.want_x : r.ring_x) << r.what;
            EXPECT_EQ(Ring(ring).z, r.moves ? r.want_z : r.ring_z) << r.what;
            // Unlike x and z, the height isn't stepped: it goes from 0 to -1300 in one call.
            EXPECT_EQ(Ring(ring).y, r.moves ? kLevel - 300 : 0) << r.what;
        }
    }
}

// With no parts there is no height to test and no point to follow. The ring keeps the x of 5000
// written here and the y of 200 it got at creation.
TEST_F(WaterTest, FollowWithoutABodyDoesNothing) {
    const GuestAddr c = MakeWater(0);
    Ples_Effect(c, kRingsCreate);
    const GuestAddr a = WaterAt(c).ring_a;
    Ring(a).x = 5000;
    Ples_Effect(c, kRingsFollow);
    EXPECT_EQ(Ring(a).x, 5000);
    EXPECT_EQ(Ring(a).y, 200);
}

// A part is hidden from level + 301 downward. The shade is 64 up to level - 199, 32 from level -
// 200 to level - 399, and 128 from level - 400 upward; the rows sit on both sides of each limit.
TEST_F(WaterTest, PartsAreHiddenAndShadedByTheirHeight) {
    struct Row {
        i16 y;
        bool hidden;
        u8 shade;
    } rows[] = {
        {kLevel + 301, true, 64},  {kLevel + 300, false, 64}, {kLevel - 199, false, 64},
        {kLevel - 200, false, 32}, {kLevel - 399, false, 32}, {kLevel - 400, false, 128},
    };
    std::vector<i16> ys;
    for (const Row& r : rows) ys.push_back(r.y);
    const GuestAddr c = MakeWater(static_cast<u32>(ys.size()));
    PartsAt(c, ys);
    // A hidden part shows again once it rises.
    PartAt(ObjAt(c).parts).flags |= 1u << 28;
    // This part is at level + 300, the deepest height still shown, so its preset hidden bit has to
    // be cleared, while the first part's must stay.
    PartAt(PartAt(ObjAt(c).parts).next).flags |= 1u << 28;
    EXPECT_EQ(Ples_PartsWater(c), 0u);
    GuestAddr p = ObjAt(c).parts;
    for (const Row& r : rows) {
        const PartRecord& part = PartAt(p);
        EXPECT_EQ((part.flags >> 28) & 1, r.hidden ? 1u : 0u) << r.y;
        // Bit 0 is expected on hidden parts too; hiding works through bit 28 alone.
        EXPECT_EQ(part.flags & 1, 1u) << r.y;
        EXPECT_EQ(part.r, r.shade) << r.y;
        EXPECT_EQ(part.g, r.shade) << r.y;
        EXPECT_EQ(part.b, r.shade) << r.y;
        p = part.next;
    }
}

// The root step (10, -20, 30) is turned by the yaw, shifted left and added to the position. A half
// turn negates x and z but not y, so x goes from 100 to 90. A shift of 33 acts as 1 and doubles
// the step. 32767 + 10 wraps to -32759.
TEST_F(WaterTest, LeapPushAddsTheTurnedRootStepByTheShift) {
    struct Row {
        i16 yaw, shift;
        i16 x;
        i16 want_x, want_y, want_z;
    } rows[] = {
        {0, 0, 100, 110, -20, 30},      {0, 1, 100, 120, -40, 60},
        {2048, 0, 100, 90, -20, -30},   {0, 33, 100, 120, -40, 60},  // the shift is masked to 5 bits
        {0, 0, 32767, -32759, -20, 30},                              // 16-bit wrap
    };
    for (const Row& r : rows) {
        const GuestAddr c = MakeWater(1, r.x, 0, 0);
        ObjectRecord& o = ObjAt(c);
        o.yaw = r.yaw;
        o.root_move[0] = 10;
        o.root_move[1] = -20;
        o.root_move[2] = 30;
        WaterAt(c).leap_shift = r.shift;
        Ples_LeapMove(c);
        EXPECT_EQ(o.x, r.want_x) << r.yaw << " " << r.shift;
        EXPECT_EQ(o.y, r.want_y) << r.yaw << " " << r.shift;
        EXPECT_EQ(o.z, r.want_z) << r.yaw << " " << r.shift;
    }
}

// The limit is inclusive: 4000 counts, 4001 doesn't. The rows that want 0 also prove that the
// player, at distance 0, is left out.
TEST_F(WaterTest, NearOtherCountsAnyOtherActiveObjectWithin4000) {
    struct Row {
        const char* what;
        i16 dx;
        bool active;
        u32 want;
    } rows[] = {
        {"a prop at 4000", 4000, true, 1},
        {"a prop at 4001", 4001, true, 0},
        {"an inactive one at 100", 100, false, 0},
    };
    for (const Row& r : rows) {
        // The player (slot 0) stands on the creature itself: never counted.
        const GuestAddr c = MakeCreature(3, 0, 0, 0, 0, 0);
        const GuestAddr other = MakeCreature(2, r.dx, 0, 0, 0, 0);
        if (!r.active) ObjAt(other).flags &= ~kObjActive;
        EXPECT_EQ(Ples_NearOther(c), r.want) << r.what;
    }
    // Slot 2 is made again 30000 away from the origin, where the player and the creature in slot 3
    // still are, so neither is in range.
    const GuestAddr alone = MakeCreature(2, 30000, 0, 0, 0, 0);
    EXPECT_EQ(Ples_NearOther(alone), 0u) << "only itself and the far player";
}

// The wait drops by one a call and stops at 0. Player states 2 and 5, or a hit mark of 1, set it
// back to 60, or to 120 at difficulty 0. A hit mark of 2 doesn't hold it: 30 becomes 29.
TEST_F(WaterTest, AttackWaitCountsDownAndHoldsWhileThePlayerIsHit) {
    struct Row {
        i32 wait;
        u32 player_state;
        i16 marks;
        u8 difficulty;
        i32 want;
    } rows[] = {
        {5, 1, 0, 1, 4},   {0, 1, 0, 1, 0},   {0, 2, 0, 1, 60},  {0, 5, 0, 2, 60},
        {30, 1, 1, 1, 60}, {30, 1, 2, 1, 29}, {0, 2, 0, 0, 120},
    };
    const GuestAddr c = MakeWater();
    for (const Row& r : rows) {
        WaterAt(c).attack_wait = r.wait;
        ObjAt(player()).state_word = r.player_state;
        ObjAt(player()).hit_marks = r.marks;
        Gs().progress.difficulty = r.difficulty;
        EXPECT_EQ(Ples_Wait(c), r.want) << r.wait << " " << r.player_state;
        // The new wait must be stored as well as returned, since the next call counts on from it.
        EXPECT_EQ(WaterAt(c).attack_wait, r.want);
    }
}

// Yaw 0 faces +z, so the creature is 200 off the player's direction. One call turns it by 25
// towards 0, to 175, without snapping to the target.
TEST_F(WaterTest, TurnToPlayerByItsRoutineId) {
    const GuestAddr c = MakeWater(1, 0, 0, -5000);  // the player straight ahead along +z
    ObjAt(c).yaw = 200;
    RoutineCall(rid::Ples_TurnToPlayer, c);
    EXPECT_EQ(ObjAt(c).yaw, 175);
}

}  // namespace
}  // namespace creature_test
