// The shot test on dummy targets, its sort and its cone tests.
//
// Every shot here runs from the origin along +z: its matrix swaps y and z,
// so a sphere at world (x, y, z) lies at (x, z, y) in the shot's frame and
// its key is z - radius.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/fight_latch.h"
#include "state/attack_record.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/stage_eff_record.h"
#include "support/collision_data.h"
#include "support/player_room.h"
#include "world/shot_hits.h"

namespace {

using namespace player_test;

// ---- The attack table -----------------------------------------------------------------

TEST(AttackTable, RowsOfTheImage) {
    FreshGuest();
    struct Row {
        u32 kind;
        // The flags are one 32-bit word stored low half first: kind 5's 0x0400 and 2 together make
        // 0x00020400.
        std::vector<i32> halves;  // the 36 bytes as 18 halves, the flags split low, high
    } rows[] = {
        {1, {0, 30000, 400, 8000, 500, 6000, 0, 0, 2000, 8000, 15000, 600, 400, 300, -20, 116, 398, 0}},
        {5, {0, 1, 300, 500, 200, 600, 0x0400, 2, 1, 1, 1, 500, 400, 300, 20, 100, 749, 0}},
        {14, {0, 300, 250, 300, 450, 450, 0x0801, 5, 1, 1, 1, 80, 80, 80, 0, 0, 0, 1}},
        {28, {0, 3000, 1000, 1000, 1000, 1000, 0x0100, 2, 1, 1, 1, 10000, 10000, 10000, 0, 0, 0, 0}},
        {34, {0, 500, 300, 400, 350, 400, 0x0801, 0, 1, 1, 1, 120, 120, 120, 0, -500, 0, 1}},
        {35, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        for (u32 i = 0; i < 18; ++i) {
            // Rows are 36 bytes apart and indexed by kind from 0, so kind 5 starts 180 bytes in
            // and its flags, half 6, are at byte 192.
            const GuestAddr at = kAttackTable + 36 * r.kind + 2 * i;
            // Halves 8 to 10, the class distances, are read unsigned. The others are signed, which
            // the offsets need: kind 1 has -20 in half 14. The expected values are 32 bits wide so
            // that both readings can be compared.
            const i32 got = (i >= 8 && i <= 10) ? static_cast<i32>(g_u16(at)) : g_i16(at);
            EXPECT_EQ(got, r.halves[i]) << "kind " << r.kind << " half " << i;
        }
    }
    // The knock-back speeds and the light hit's animation bases.
    const i8 bytes[12] = {56, 56, -56, -56, 112, 112, -112, -112, 1, 3, 0, 2};
    // The bytes are read unsigned, so -56 arrives as 200; the cast to i8 brings the sign back
    // before the comparison.
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(static_cast<i8>(g_u8(0x7034BC + i)), bytes[i]) << i;
}

// ---- Cone tests --------------------------------------------------------------------

u32 Pack(i32 low, i32 high) { return static_cast<u16>(low) | static_cast<u32>(static_cast<u16>(high)) << 16; }

// Cases come in pairs one unit apart, so an edge that moves by a single unit fails one of the
// pair. The rows for Cone_HitZ vary the vertical value alone; side, near and far edges are checked
// through Cone_HitX.
struct ConeCase {
    const char* what;
    i16 n, f, near_w, far_w;  // range and widths (or heights)
    // The apex is stored as lateral, vertical, depth, while the point below is lateral, depth,
    // vertical. The depth of a point into the cone is therefore y - az, and its height is measured
    // from ay.
    i16 ax, ay, az;           // apex
    i16 x, y, z, r;           // point (lateral, depth, vertical, radius)
    bool x_test;              // Cone_HitX, else Cone_HitZ
    u32 expected;
};

// Kind 1 shows the depth limits: the near edge is az + n - r = 398 + 0 - 100 = 298, and the far
// edge az + f + 1 + 2r = 398 + 30000 + 1 + 200 = 30599. Division truncates: 30001 / 7601 is 3,
// plus 1 gives the 4 that divides 1602 at depth 2000.
TEST(ConeTest, EdgesOneUnitInsideAndOutside) {
    FreshGuest();
    // Edges worked out by hand: half-width = wn + r + (y - az) / ((f + 1 - n) /
    // (wf - wn + 1) + 1), half-height = hn + (y - az) / ((f - n + 1) / (hf - hn + 1) + 1).
    const ConeCase cases[] = {
        // Kind 1 at depth 2000: taper 1602 / 4 = 400, width 900 around -20.
        {"1 right in", 0, 30000, 400, 8000, -20, 116, 398, 880, 2000, 0, 100, true, 1},
        {"1 right out", 0, 30000, 400, 8000, -20, 116, 398, 881, 2000, 0, 100, true, 0},
        {"1 left in", 0, 30000, 400, 8000, -20, 116, 398, -920, 2000, 0, 100, true, 1},
        {"1 left out", 0, 30000, 400, 8000, -20, 116, 398, -921, 2000, 0, 100, true, 0},
        {"1 near in", 0, 30000, 400, 8000, -20, 116, 398, 0, 298, 0, 100, true, 1},
        {"1 near out", 0, 30000, 400, 8000, -20, 116, 398, 0, 297, 0, 100, true, 0},
        {"1 far in", 0, 30000, 400, 8000, -20, 116, 398, 0, 30599, 0, 100, true, 1},
        {"1 far out", 0, 30000, 400, 8000, -20, 116, 398, 0, 30600, 0, 100, true, 0},
        // Kind 1 vertically: 500 + 1602 / 6 = 767 around 116.
        {"1 top in", 0, 30000, 500, 6000, -20, 116, 398, 0, 2000, 883, 0, false, 1},
        {"1 top out", 0, 30000, 500, 6000, -20, 116, 398, 0, 2000, 884, 0, false, 0},
        {"1 bottom in", 0, 30000, 500, 6000, -20, 116, 398, 0, 2000, -651, 0, false, 1},
        {"1 bottom out", 0, 30000, 500, 6000, -20, 116, 398, 0, 2000, -652, 0, false, 0},
        // Kind 3: no taper (300 / 402), width 200 + 50; far end 251 + 50.
        {"3 side in", 0, 400, 200, 200, 0, 0, -200, 250, 100, 0, 50, true, 1},
        {"3 side out", 0, 400, 200, 200, 0, 0, -200, 251, 100, 0, 50, true, 0},
        {"3 far in", 0, 400, 200, 200, 0, 0, -200, 0, 301, 0, 50, true, 1},
        {"3 far out", 0, 400, 200, 200, 0, 0, -200, 0, 302, 0, 50, true, 0},
        {"3 near in", 0, 400, 200, 200, 0, 0, -200, 0, -250, 0, 50, true, 1},
        {"3 near out", 0, 400, 200, 200, 0, 0, -200, 0, -251, 0, 50, true, 0},
        {"3 top in", 0, 400, 200, 200, 0, 0, -200, 0, 100, 200, 0, false, 1},
        {"3 top out", 0, 400, 200, 200, 0, 0, -200, 0, 100, 201, 0, false, 0},
        // Kind 5 with its image reach of 1: taper 51 / 1, width 451 around 20.
        {"5 right in", 0, 1, 300, 500, 20, 100, 749, 471, 800, 0, 100, true, 1},
        {"5 right out", 0, 1, 300, 500, 20, 100, 749, 472, 800, 0, 100, true, 0},
        {"5 left in", 0, 1, 300, 500, 20, 100, 749, -431, 800, 0, 100, true, 1},
        {"5 left out", 0, 1, 300, 500, 20, 100, 749, -432, 800, 0, 100, true, 0},
        {"5 far in", 0, 1, 300, 500, 20, 100, 749, 0, 951, 0, 100, true, 1},
        {"5 far out", 0, 1, 300, 500, 20, 100, 749, 0, 952, 0, 100, true, 0},
        {"5 near in", 0, 1, 300, 500, 20, 100, 749, 0, 649, 0, 100, true, 1},
        {"5 near out", 0, 1, 300, 500, 20, 100, 749, 0, 648, 0, 100, true, 0},
        {"5 top in", 0, 1, 200, 600, 20, 100, 749, 0, 800, 351, 0, false, 1},
        {"5 top out", 0, 1, 200, 600, 20, 100, 749, 0, 800, 352, 0, false, 0},
        {"5 bottom in", 0, 1, 200, 600, 20, 100, 749, 0, 800, -151, 0, false, 1},
        {"5 bottom out", 0, 1, 200, 600, 20, 100, 749, 0, 800, -152, 0, false, 0},
        // Kind 9 at depth 4642: taper 4000 / 4 = 1000, width 1600 around -35.
        {"9 right in", 0, 30000, 400, 8000, -35, 208, 642, 1565, 4642, 0, 200, true, 1},
        {"9 right out", 0, 30000, 400, 8000, -35, 208, 642, 1566, 4642, 0, 200, true, 0},
        {"9 left in", 0, 30000, 400, 8000, -35, 208, 642, -1635, 4642, 0, 200, true, 1},
        {"9 left out", 0, 30000, 400, 8000, -35, 208, 642, -1636, 4642, 0, 200, true, 0},
        {"9 top in", 0, 30000, 500, 6000, -35, 208, 642, 0, 4642, 1374, 0, false, 1},
        {"9 top out", 0, 30000, 500, 6000, -35, 208, 642, 0, 4642, 1375, 0, false, 0},
        {"9 bottom in", 0, 30000, 500, 6000, -35, 208, 642, 0, 4642, -958, 0, false, 1},
        {"9 bottom out", 0, 30000, 500, 6000, -35, 208, 642, 0, 4642, -959, 0, false, 0},
        // A far width one below the near width divides by 0: no taper.
        {"zero divisor in", 0, 30000, 100, 99, 0, 0, 0, 100, 1000, 0, 0, true, 1},
        {"zero divisor out", 0, 30000, 100, 99, 0, 0, 0, 101, 1000, 0, 0, true, 0},
        {"zero outer divisor in", 100, 100, 100, 98, 0, 0, 0, 100, 101, 0, 0, true, 1},
        {"zero outer divisor out", 100, 100, 100, 98, 0, 0, 0, 101, 101, 0, 0, true, 0},
        {"zero divisor height", 0, 30000, 100, 99, 0, 0, 0, 0, 1000, 100, 0, false, 1},
        {"zero outer divisor height in", 100, 100, 100, 98, 0, 0, 0, 0, 101, 100, 0, false, 1},
        {"zero outer divisor height out", 100, 100, 100, 98, 0, 0, 0, 0, 101, 101, 0, false, 0},
    };
    // In the outer zero divisor rows above, n = f = 100 and the widths go from 100 to 98, so the
    // inner quotient is 1 / -1 = -1 and adding 1 gives 0. The width then stays at 100, as with an
    // inner divisor of 0.
    const GuestAddr apex = 0x6F2000, point = 0x6F2010;
    for (const ConeCase& c : cases) {
        g_set_i16(apex, c.ax);
        g_set_i16(apex + 2, c.ay);
        g_set_i16(apex + 4, c.az);
        g_set_i16(point, c.x);
        g_set_i16(point + 2, c.y);
        g_set_i16(point + 4, c.z);
        g_set_i16(point + 6, c.r);
        // The near value goes in the low half and the far value in the high half, for the range as
        // well as for the widths or heights.
        const u32 got = c.x_test ? Cone_HitX(Pack(c.n, c.f), Pack(c.near_w, c.far_w), apex, point)
                                 : Cone_HitZ(Pack(c.n, c.f), Pack(c.near_w, c.far_w), apex, point);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// ---- Hit_Sort ------------------------------------------------------------------------

std::vector<u8> SortKeys(const std::vector<u32>& keys) {
    // Entries are 16 bytes apart, and each keeps its starting index in the object field, so the
    // returned bytes tell which entry ended up where. The index is one byte, which limits a list
    // to 256 keys.
    const GuestAddr list = 0x6F3000;
    for (u32 i = 0; i < keys.size(); ++i) {
        HitEntry& e = g_ref<HitEntry>(list + 16 * i);
        e = HitEntry{};
        e.key = static_cast<i32>(keys[i]);
        e.object = static_cast<u8>(i);
    }
    // Both bounds are inclusive, hence size - 1; a single entry is sorted from 0 to 0.
    Hit_Sort(list, 0, static_cast<i32>(keys.size()) - 1);
    std::vector<u8> order;
    for (u32 i = 0; i < keys.size(); ++i) order.push_back(g_ref<HitEntry>(list + 16 * i).object);
    return order;
}

// The first row pins the algorithm as well as the order. After the first swap the indices read 3,
// 1, 2, 0, and the second swap makes them 3, 1, 0, 2. A stable sort would give 1, 3, 0, 2 and
// fail, though its keys would be just as well ordered.
TEST(HitSort, AscendingUnsignedWithTiesInTheirPartitionOrder) {
    FreshGuest();
    // Worked by hand: pivot 1 swaps the ends, then pivot 5 swaps the last two.
    EXPECT_EQ(SortKeys({5, 1, 5, 1}), (std::vector<u8>{3, 1, 0, 2}));

    // The keys lie on both sides of 0x80000000, where signed and unsigned order part, and repeat 7
    // and 0 to give ties.
    const std::vector<u32> keys = {0x80000000u, 0, 0xFFFFFFFFu, 7, 7, 3, 0x7FFFFFFFu, 0xFFFFFFFBu, 0, 7, 1};
    const std::vector<u8> order = SortKeys(keys);
    ASSERT_EQ(order.size(), keys.size());
    std::vector<bool> seen(keys.size(), false);
    for (u32 i = 0; i < order.size(); ++i) {
        // With as many entries out as in, finding every index marked means that none was lost or
        // doubled by a swap.
        seen[order[i]] = true;
        if (i > 0) {
            EXPECT_LE(keys[order[i - 1]], keys[order[i]]) << "at " << i;
        }
    }
    for (u32 i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "entry " << i << " kept";
    // Negative keys sort after every positive one.
    EXPECT_EQ(keys[order.back()], 0xFFFFFFFFu);
    // A list of one entry is left alone.
    EXPECT_EQ(SortKeys({9}), (std::vector<u8>{0}));
}

// ---- Weapon_Hit ---------------------------------------------------------------------

class ShotTest : public PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        // The floors only: the fixture's ledge would stand across every shot.
        const std::vector<CollGroupDesc> g = RoomGroups();
        groups_ = {g[1], g[2]};
        // This has to follow the base SetUp, since it replaces the room's groups with the shorter
        // list. groups_ stays behind as a member so that Wall() can add to it.
        SetCollisionGroups(groups_);
        EnterPlayer(0, 0, -4500, 0);
        matrix_ = Crt_malloc(sizeof(GeomMatrix));
        GeomMatrix& m = g_ref<GeomMatrix>(matrix_);
        // Clearing the record first leaves the three entries below as its only nonzero values.
        // 4096 stands for 1.0, so the y and z swap leaves lengths unchanged.
        m = GeomMatrix{};
        m.m[0][0] = 4096;
        m.m[1][2] = 4096;
        m.m[2][1] = 4096;
        origin_ = Crt_malloc(8);
        g_set_i16(origin_, 0);
        g_set_i16(origin_ + 2, 0);
        g_set_i16(origin_ + 4, 0);
        // Character 1 is not among those that strike five times as hard in the wave-mode test, so
        // damages elsewhere are the table's own.
        Gs().progress.character = 1;
    }
    // A target with one sphere (radius 300, half-height 800) on its root part.
    GuestAddr Target(u32 slot, i16 x, i16 z) { return MakeTarget(slot, x, 0, z, 0); }
    // Replaces the target's list with spheres at these z offsets from its root.
    void Spheres(GuestAddr t, const std::vector<i16>& dz) {
        const GuestAddr list = Crt_malloc(static_cast<u32>(sizeof(HitSphere) * dz.size()));
        for (u32 i = 0; i < dz.size(); ++i) {
            // The last field is 1 while another sphere follows and 0 on the final one, which ends
            // the list. An empty dz would leave a list with no end mark, so pass at least one
            // offset.
            g_ref<HitSphere>(
                list + 12 * i) = HitSphere{{0, 0, dz[i]}, 100, 800, 0, static_cast<u8>(i + 1 < dz.size() ? 1 : 0)};
        }
        ObjAt(t).hit_spheres = list;
    }
    void Wall(i16 x0, i16 x1, i16 z) {
        CollGroupDesc w = Polyline({{x0, z}, {x1, z}}, 0x0001);
        w.mask = kCollMaskNotFloor;
        groups_.push_back(w);
        // The whole list is handed over again, so walls add up within a test: a second Wall()
        // keeps the first one standing.
        SetCollisionGroups(groups_);
    }
    // The result is the number of objects hit, not of spheres.
    u32 Shoot(u32 kind) { return Weapon_Hit(matrix_, origin_, kind); }
    static bool WasHit(GuestAddr t) { return ObjAt(t).state_word == 0x00000002; }

    std::vector<CollGroupDesc> groups_;
    GuestAddr matrix_ = 0, origin_ = 0;
};

TEST_F(ShotTest, DistanceClassesByTheKeyAndTheHitFields) {
    struct Case {
        i32 key;
        // Limits are inclusive: kind 1's distances are 2000 and 8000, so 2000 is still class 0 and
        // 8001 is class 2. The key -200 compares as unsigned 4294967096, past both limits, and so
        // gets the farthest class.
        u8 cls;
        i16 damage;
    } cases[] = {{2000, 0, 600}, {2001, 1, 400}, {8000, 1, 400}, {8001, 2, 300}, {-200, 2, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The sphere's radius is 300, so its centre goes 300 past the wanted key. Each round
        // counts on Target() starting slot 1 afresh, because a cool-down left from the round
        // before would make the shot miss.
        const GuestAddr t = Target(1, 0, static_cast<i16>(c.key + 300));
        const i32 hits = Gs().hits;
        ASSERT_EQ(Shoot(1), 1u);
        const ObjectRecord& o = ObjAt(t);
        EXPECT_EQ(o.state_word, 0x00000002u);
        EXPECT_EQ(o.hit_class, c.cls);
        EXPECT_EQ(o.hit_damage, c.damage);
        EXPECT_EQ(o.knock_class, 2 - c.cls);
        EXPECT_EQ(o.hit_marks & 1, 1);
        EXPECT_EQ(o.hit_order, 0);
        EXPECT_EQ(o.hit_kind, 1);
        EXPECT_EQ(o.hit_cooldown, 1);
        EXPECT_EQ(o.hit_sphere, 0);
        EXPECT_EQ(o.hit_flags, 0);
        EXPECT_EQ(o.hit_direction, 0);
        EXPECT_EQ(Gs().hits, hits + 1);
    }
}

TEST_F(ShotTest, KnockClassesAndFlagsByKind) {
    struct Case {
        u32 kind;
        i16 z;
        u8 cls;
        i16 knock, damage, flags;
    } cases[] = {
        {5, 1500, 2, 4, 300, 2},                               // 0x400, the flags' high half 2
        {9, 700, 2, 3, 1600, 0},                               // class distances 0: every key is class 2
        {9, 20000, 2, 3, 1600, 0}, {32, 2000, 2, 5, 1600, 0},  // 0x1000
        {3, 350, 0, 2, 1500, 0},                               // 0x800: the class is the low byte, 0
        {13, 400, 1, 1, 120, 0},                               // 0x801
        {16, 200, 1, 1, 100, 1},                               // 0x00010801
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " z " << c.z);
        // Kind 5's row holds a reach of 1, and the jet supplies the real one when the shot is
        // fired. Without a long enough jet the target at 1500 would be out of reach.
        StageEffAt(Gs().stage_effects).flame.jet = 2000;
        const GuestAddr t = Target(1, 0, c.z);
        ASSERT_EQ(Shoot(c.kind), 1u);
        const ObjectRecord& o = ObjAt(t);
        EXPECT_EQ(o.hit_class, c.cls);
        EXPECT_EQ(o.knock_class, c.knock);
        EXPECT_EQ(o.hit_damage, c.damage);
        EXPECT_EQ(o.hit_flags, c.flags);
        EXPECT_EQ(o.hit_kind, c.kind);
    }
}

TEST_F(ShotTest, FirstOnlyStopsAtTheNearestOtherwiseEveryObjectInLine) {
    GuestAddr a = Target(1, 0, 1500), b = Target(2, 0, 2500);
    // The keys are 1200 and 2200. Kind 32 ends at the first hit, while kind 1 below goes on and
    // numbers its hits from the nearest.
    EXPECT_EQ(Shoot(32), 1u);
    EXPECT_TRUE(WasHit(a));
    EXPECT_FALSE(WasHit(b));

    a = Target(1, 0, 1500);
    b = Target(2, 0, 2500);
    EXPECT_EQ(Shoot(1), 2u);
    EXPECT_EQ(ObjAt(a).hit_order, 0);
    EXPECT_EQ(ObjAt(b).hit_order, 1);
}

TEST_F(ShotTest, AnObjectIsHitOnceByItsNearestSphere) {
    const GuestAddr a = Target(1, 0, 2000);
    // With radius 100 the keys are 2300, 1900 and 2100, so sphere 1 is the nearest. The two other
    // spheres sort ahead of b's key of 2700, yet b is still number 1: a repeated object uses up no
    // place in the order.
    Spheres(a, {400, 0, 200});
    const GuestAddr b = Target(2, 0, 3000);
    EXPECT_EQ(Shoot(1), 2u);
    EXPECT_EQ(ObjAt(a).hit_sphere, 1);
    EXPECT_EQ(ObjAt(a).hit_order, 0);
    EXPECT_EQ(ObjAt(b).hit_order, 1);
}

TEST_F(ShotTest, AKeyOfZeroIsNeverHitAndANegativeKeyComesLast) {
    // A centre at 300 with radius 300 gives a key of exactly 0, which is passed over; one unit
    // farther the key is 1 and the shot hits.
    const GuestAddr zero = Target(1, 0, 300);
    EXPECT_EQ(Shoot(1), 0u);
    EXPECT_FALSE(WasHit(zero));
    const GuestAddr one = Target(1, 0, 301);
    EXPECT_EQ(Shoot(1), 1u);
    EXPECT_TRUE(WasHit(one));

    // First-only: the sphere across the origin sorts after the far one.
    const GuestAddr across = Target(1, 0, 100);
    const GuestAddr far = Target(2, 0, 2000);
    EXPECT_EQ(Shoot(32), 1u);
    EXPECT_TRUE(WasHit(far));
    EXPECT_FALSE(WasHit(across));
}

TEST_F(ShotTest, TheHitCounterCountsCandidatesUntilTheFirstHit) {
    // A clean hit.
    Target(1, 1000, 3000);
    Gs().hits = 0;
    EXPECT_EQ(Shoot(1), 1u);
    EXPECT_EQ(Gs().hits, 1);

    // The nearer candidate behind a wall, the farther one clear.
    Wall(500, 1500, 2000);
    const GuestAddr behind = Target(1, 1000, 3000);
    const GuestAddr clear = Target(2, -1000, 4000);
    Gs().hits = 0;
    EXPECT_EQ(Shoot(1), 1u);
    EXPECT_FALSE(WasHit(behind));
    EXPECT_TRUE(WasHit(clear));
    // The blocked candidate counts one and the hit one more, so the counter can exceed the number
    // of objects hit.
    EXPECT_EQ(Gs().hits, 2);

    // Both behind walls: still counted.
    Wall(-1500, -500, 2000);
    Target(1, 1000, 3000);
    Target(2, -1000, 4000);
    Gs().hits = 0;
    EXPECT_EQ(Shoot(1), 0u);
    EXPECT_EQ(Gs().hits, 2);

    // Kinds past 15 neither count nor test walls.
    const GuestAddr blast = Target(1, 1000, 2500);
    Target(2, -1000, 2800);
    Gs().hits = 0;
    EXPECT_EQ(Shoot(28), 2u);
    EXPECT_TRUE(WasHit(blast));
    EXPECT_EQ(Gs().hits, 0);
}

TEST_F(ShotTest, TheSubWeaponBladesCutThroughWallsWithoutCounting) {
    // The wall at z = 100 is between the origin and the target at 200, and a gun's shot is stopped
    // by it at the end of the test.
    Wall(-500, 500, 100);
    for (const u32 kind : {16u, 17u, 29u, 30u}) {
        SCOPED_TRACE(kind);
        const GuestAddr t = Target(1, 0, 200);
        ObjAt(t).kind = kind == 29 ? 23 : 0;  // kind byte 23 sounds another effect
        Gs().hits = 0;
        EXPECT_EQ(Shoot(kind), 1u);
        EXPECT_TRUE(WasHit(t));
        EXPECT_EQ(Gs().hits, 0);
    }
    // A gun kind stops at the same wall.
    Target(1, 0, 2000);
    EXPECT_EQ(Shoot(1), 0u);
}

TEST_F(ShotTest, TheCoolDownSkipsASecondShotUntilThePlayerCountsItDown) {
    const GuestAddr t = Target(1, 0, 2000);
    ASSERT_EQ(Shoot(1), 1u);
    // The state is set back from 2 so that a second hit would show. The 1 surviving the next shot
    // proves that the cool-down, not the hit state, made it skip.
    ObjAt(t).state_word = 0x00000001;
    EXPECT_EQ(Shoot(1), 0u) << "the same frame";
    EXPECT_EQ(ObjAt(t).state_word, 0x00000001u);
    Run(1);
    EXPECT_EQ(ObjAt(t).hit_cooldown, 0);
    EXPECT_EQ(Shoot(1), 1u) << "the next frame";
}

TEST_F(ShotTest, WeaponTwoDoublesWhenTheRandomByteIsAtLeast240) {
    // Random states whose next low byte is 240 and 239.
    auto state_for = [](u32 low) -> u16 {
        for (u32 s = 0; s < 0x10000; ++s) {
            g_set_u16(kRand8State, static_cast<u16>(s));
            if ((Rand8() & 0xFF) == low) return static_cast<u16>(s);
        }
        return 0;
    };
    const u16 s240 = state_for(240), s239 = state_for(239);
    struct Case {
        u16 state;
        i16 damage, knock;
    } cases[] = {{s240, 800, 2}, {s239, 400, 0}};
    for (const Case& c : cases) {
        const GuestAddr t = Target(1, 0, 2000);
        g_set_u16(kRand8State, c.state);
        ASSERT_EQ(Shoot(2), 1u);
        EXPECT_EQ(ObjAt(t).hit_damage, c.damage);
        EXPECT_EQ(ObjAt(t).knock_class, c.knock);
    }
    // A shot that hits nothing draws no number.
    g_set_u16(kRand8State, 1234);
    // No frame has run since the last hit, so the target still in line is cooling down and nothing
    // can be struck.
    EXPECT_EQ(Shoot(2), 0u);
    EXPECT_EQ(g_u16(kRand8State), 1234);
}

TEST_F(ShotTest, TheWaveModesCreatureCharactersStrikeFiveTimesAsHard) {
    struct Case {
        u8 game_type, character;
        u32 kind;
        i16 damage;
        u8 confirm;
    } cases[] = {
        {1, 4, 1, 3000, 10},   {1, 9, 1, 3000, 10}, {1, 5, 1, 600, 0},
        {0, 4, 1, 600, 0},     {1, 6, 1, 600, 0},   {1, 7, 1, 3000, 10},  // either side of "past 6"
        {1, 4, 28, 32767, 10},                                            // 50000 saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.game_type) << " character " << int(c.character));
        Gs().game_type = c.game_type;
        Gs().progress.character = c.character;
        // A strengthened hit leaves 10 here, so without clearing it the rows that expect 0 would
        // read the value of an earlier row.
        FightLatchRef().cancel[0] = 0;
        const GuestAddr t = Target(1, 0, 1000);
        ASSERT_EQ(Shoot(c.kind), 1u);
        EXPECT_EQ(static_cast<i16>(ObjAt(t).hit_damage), c.damage);
        EXPECT_EQ(FightLatchRef().cancel[0], c.confirm);
    }
}

TEST_F(ShotTest, TheFlamesReachFollowsItsJetUpTo2200) {
    StageEffRecord& flame = StageEffAt(Gs().stage_effects);
    flame.flame.jet = 3000;
    GuestAddr t = Target(1, 0, 4000);
    EXPECT_EQ(Shoot(5), 0u);
    // The shot writes the reach into the attack table itself, even when it hits nothing, and 3000
    // is cut to 2200.
    EXPECT_EQ(AttackAt(5).far_end, 2200);
    EXPECT_FALSE(WasHit(t));

    flame.flame.jet = 1000;
    // By the cone's far edge, a jet of 1000 reaches 749 + 1000 + 1 + 2 * 300 = 2350 for a sphere
    // of radius 300, so 2000 is hit and 3000 is not.
    t = Target(1, 0, 2000);
    EXPECT_EQ(Shoot(5), 1u);
    EXPECT_EQ(AttackAt(5).far_end, 1000);
    t = Target(1, 0, 3000);
    EXPECT_EQ(Shoot(5), 0u);
}

TEST_F(ShotTest, FortySpheresCarryOnPastTheListAndLeaveWhatFollowsIt) {
    std::vector<GuestAddr> ts;
    for (u32 i = 0; i < 5; ++i) {
        const GuestAddr t = Target(1 + i, static_cast<i16>(-1000 + 500 * i), static_cast<i16>(3000 + 400 * i));
        // Five targets with 8 spheres make 40 entries of 16 bytes, while the list's 0x200 bytes
        // hold 32. The other 8 have to go elsewhere without touching the bytes behind the list.
        Spheres(t, {0, 20, 40, 60, 80, 100, 120, 140});
        ts.push_back(t);
    }
    std::vector<u8> after(172);
    // The pattern gives the 172 bytes different values, so a stray write or a shifted copy shows
    // up in the comparison.
    for (u32 i = 0; i < 172; ++i) g_set_u8(kHitList + 0x200 + i, static_cast<u8>(i * 7 + 1));
    g_read(kHitList + 0x200, after.data(), 172);
    const u32 depth = Scratch_Depth();
    EXPECT_EQ(Shoot(1), 5u);
    for (const GuestAddr t : ts) EXPECT_TRUE(WasHit(t));
    std::vector<u8> now(172);
    g_read(kHitList + 0x200, now.data(), 172);
    EXPECT_EQ(now, after) << "the scratch effect object after the list";
    // Any scratch space the shot takes must be given back by the time it returns, or the depth
    // would grow with every large shot.
    EXPECT_EQ(Scratch_Depth(), depth);
}

TEST_F(ShotTest, PastFiveHundredAndTwelveSpheresTheRestAreSkippedWithOneLine) {
    std::vector<i16> many(80);
    for (u32 i = 0; i < many.size(); ++i) many[i] = static_cast<i16>(i);
    // Seven targets with 80 spheres make 560. The first six use 480 of the 512 places and leave 32
    // for the seventh, which is enough for it to be hit.
    for (u32 i = 1; i <= 7; ++i) Spheres(Target(i, static_cast<i16>(-1200 + 300 * i), 3000), many);
    const u32 depth = Scratch_Depth();
    testing::internal::CaptureStderr();
    const u32 hit = Shoot(1);
    // The second shot is fired while stderr is still captured, so the single line expected below
    // covers both shots.
    Shoot(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hit, 7u) << "the seventh object's first 32 spheres still fit";
    EXPECT_EQ(err, "player: a shot gathered more than 512 hit spheres; the rest are skipped\n");
    EXPECT_EQ(Scratch_Depth(), depth);
}

}  // namespace
