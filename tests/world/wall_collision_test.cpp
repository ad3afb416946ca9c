// Movers kept out of the room's walls.
#include <gtest/gtest.h>

#include <cmath>

#include "guest/routines.h"
#include "world/collision.h"
#include "world/world_fixture.h"

namespace {

// A wall along +x through the origin: its front is +z.
const CollGroupDesc kWallX = Polyline({{-1000, 0}, {1000, 0}});

class WallCollision : public WorldTest {
   protected:
    // Object j with a wall circle of radius r, moving from (px, pz) to (x, z).
    ObjectRecord& Mover(u32 j, i16 px, i16 pz, i16 x, i16 z, i16 r = 100, u32 flags = kObjActive, i16 y = 0) {
        ObjectRecord& o = Place(j, x, y, z, flags);
        o.prev_x = px;
        o.prev_z = pz;
        o.cylinders_a = Cylinders({Cyl(r)});
        return o;
    }
    // The mover's distance from a point.
    static double From(const ObjectRecord& o, double x, double z) { return std::hypot(o.x - x, o.z - z); }
};

TEST_F(WallCollision, MovesAgainstAxisAlignedWalls) {
    const CollGroupDesc wall_z = Polyline({{0, -1000}, {0, 1000}});  // front: x <= 0
    const struct {
        const char* what;
        CollGroupDesc wall;
        i16 px, pz, x, z;
        i16 want_x, want_z;
    } cases[] = {
        {"crossing from the front", kWallX, 0, 500, 0, -200, 0, 104},
        {"touching from the front", kWallX, 0, 500, 0, 50, 0, 104},
        {"oblique crossing from the front", kWallX, -300, 300, 300, -300, 300, 104},
        {"crossing from behind", kWallX, 0, -500, 0, 200, 0, 200},
        {"touching from behind", kWallX, 0, -500, 0, 50, 0, 50},
        {"sliding along, clear of it", kWallX, -500, 104, 500, 104, 500, 104},
        {"not reaching it", kWallX, 0, 500, 0, 102, 0, 102},
        {"crossing a wall along z", wall_z, -500, 0, 200, 0, -104, 0},
        {"past its end", kWallX, 1200, 500, 1200, -500, 1200, -500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        SetSlots(2);
        SetCollisionGroups({c.wall});
        ObjectRecord& o = Mover(1, c.px, c.pz, c.x, c.z);
        EXPECT_EQ(Obj_CollideWalls(Slot(1)), 0u);
        EXPECT_EQ(o.x, c.want_x);
        EXPECT_EQ(o.z, c.want_z);
        EXPECT_EQ(o.wall_radius, 100);
        EXPECT_EQ(o.wall_dx, c.want_x - c.x);
        EXPECT_EQ(o.wall_dy, 0);
        EXPECT_EQ(o.wall_dz, c.want_z - c.z);
        EXPECT_EQ(Scratch_Depth(), 0u);
    }
}

TEST_F(WallCollision, AnInsideCornerEndsWhereTheOffsetLinesMeet) {
    // Two walls meeting at the origin, both facing into x > 0, z > 0 (a
    // third one far off keeps them from being the polyline's two ends).
    SetCollisionGroups({Polyline({{0, 1000}, {0, 0}, {1000, 0}, {2000, 0}})});
    ObjectRecord& o = Mover(1, 500, 500, 50, 50);
    Obj_CollideWalls(Slot(1));
    EXPECT_NEAR(o.x, 104, 1);
    EXPECT_NEAR(o.z, 104, 1);
    // The two contacts the pass kept.
    const WallContactRecord& a = g_ref<WallContactRecord>(kWallContacts);
    const WallContactRecord& b = g_ref<WallContactRecord>(kWallContacts + 32);
    EXPECT_EQ(a.segment, 0);
    EXPECT_EQ(a.front, 1);
    EXPECT_EQ(a.wall[0], 0);
    EXPECT_EQ(a.wall[1], 1000);
    EXPECT_NEAR(a.outward[0], 104, 1);
    EXPECT_NEAR(a.inward[0], -104, 1);
    EXPECT_EQ(b.segment, 1);
    EXPECT_EQ(b.front, 1);
    EXPECT_NEAR(b.outward[1], 104, 1);
    EXPECT_NEAR(b.inward[1], -104, 1);
}

TEST_F(WallCollision, AnOutsideCornerEndsRadiusPlusFourFromTheVertex) {
    // Two walls round a block at x > 0, z > 0, both facing out of it: along
    // a polyline and where a closed outline wraps.
    const CollGroupDesc blocks[] = {Polyline({{1000, 0}, {0, 0}, {0, 1000}, {0, 2000}}),
                                    Outline({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}})};
    for (const CollGroupDesc& block : blocks) {
        FreshGuest();
        SetSlots(2);
        SetCollisionGroups({block});
        ObjectRecord& o = Mover(1, -500, -500, -50, -50);
        Obj_CollideWalls(Slot(1));
        // The root truncates and the push's components round down: a few
        // units past radius + 4 at worst.
        EXPECT_GE(From(o, 0, 0), 103);
        EXPECT_LE(From(o, 0, 0), 107);
        EXPECT_NEAR(o.x, o.z, 1);
        EXPECT_LT(o.x, 0);
    }
}

TEST_F(WallCollision, TheCornerWhereAClosedOutlineWrapsIsTakenInOrder) {
    // Segments 3 and 0 of a closed square meet at point 0 (the origin).
    SetCollisionGroups({Outline({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}})});
    ObjectRecord& o = Mover(1, 500, 500, 50, 50);
    Obj_CollideWalls(Slot(1));
    EXPECT_NEAR(o.x, 104, 1);
    EXPECT_NEAR(o.z, 104, 1);
}

TEST_F(WallCollision, PassableWallsLetOnlyMarkedObjectsThrough) {
    CollGroupDesc wall = kWallX;
    wall.flags = {SegFlags(kSegSolid | kSegPassable)};
    SetCollisionGroups({wall});
    ObjectRecord& plain = Mover(1, 0, 500, 0, -200);
    Obj_CollideWalls(Slot(1));
    EXPECT_EQ(plain.z, 104);
    ObjectRecord& marked = Mover(2, 0, 500, 0, -200, 100, kObjActive | kObjPassable);
    Obj_CollideWalls(Slot(2));
    EXPECT_EQ(marked.z, -200);
    // A segment that is not solid stops nobody.
    FreshGuest();
    SetSlots(2);
    wall.flags = {SegFlags(0)};
    SetCollisionGroups({wall});
    ObjectRecord& again = Mover(1, 0, 500, 0, -200);
    Obj_CollideWalls(Slot(1));
    EXPECT_EQ(again.z, -200);
}

TEST_F(WallCollision, WallClassMasksOfGroupsAndSegments) {
    const struct {
        const char* what;
        u32 slot, flags;
        u8 mask;
        bool passes;
    } cases[] = {
        {"player, mask 0x80", 0, kObjActive, 0x80, true},
        {"player, mask 0x40", 0, kObjActive, 0x40, false},
        {"other, mask 0x40", 1, kObjActive, 0x40, true},
        {"other, mask 0x80", 1, kObjActive, 0x80, false},
        {"class 0x20, mask 0x20", 1, kObjActive | kObjWallClass20, 0x20, true},
        {"class 0x20, mask 0x40", 1, kObjActive | kObjWallClass20, 0x40, false},
        {"player of class 0x20, mask 0x80", 0, kObjActive | kObjWallClass20, 0x80, false},
        {"other, mask 0xE0", 1, kObjActive, 0xE0, true},
    };
    for (const bool on_segment : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            FreshGuest();
            SetSlots(2);
            CollGroupDesc wall = kWallX;
            if (on_segment) {
                wall.flags = {SegFlags(kSegSolid, c.mask)};
            } else {
                wall.mask = c.mask;
            }
            SetCollisionGroups({wall});
            ObjectRecord& o = Mover(c.slot, 0, 500, 0, -200, 100, c.flags);
            Obj_CollideWalls(Slot(c.slot));
            EXPECT_EQ(o.z, c.passes ? -200 : 104) << (on_segment ? "segment mask" : "group mask");
        }
    }
}

TEST_F(WallCollision, OnlyGroupsOnTheMoversLayerCount) {
    const struct {
        u16 layers;
        i16 y;
        bool passes;
    } cases[] = {
        {0x0002, 0, true},                             // layer 0 on a layer-1 group
        {0x0002, -1500, false},                        // layer 1
        {0x0001, -1500, true},  {0xFFFF, 1500, true},  // layer -1: no group has bit 31
        {0xFFFF, 17500, false},                        // layer -17 reads as bit 15
        {0x7FFF, 17500, true},
    };
    for (const auto& c : cases) {
        FreshGuest();
        SetSlots(2);
        CollGroupDesc wall = kWallX;
        wall.layers = c.layers;
        SetCollisionGroups({wall});
        ObjectRecord& o = Mover(1, 0, 500, 0, -200, 100, kObjActive, c.y);
        Obj_CollideWalls(Slot(1));
        EXPECT_EQ(o.z, c.passes ? -200 : 104) << std::hex << c.layers << " y " << std::dec << c.y;
    }
}

TEST_F(WallCollision, AReportingObjectCountsWallsAndReturnsAtOnce) {
    const struct {
        const char* what;
        CollGroupDesc wall;
        i16 px, pz, x, z;
        u32 want;
    } cases[] = {
        {"a wall crossed", kWallX, 0, 500, 0, -200, 1},
        {"a wall touched", kWallX, 0, 500, 0, 50, 1},
        {"two walls touched", Polyline({{0, 1000}, {0, 0}, {1000, 0}, {2000, 0}}), 500, 500, 50, 50, 2},
        {"nothing near", kWallX, 0, 500, 0, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        SetSlots(2);
        SetCollisionGroups({c.wall});
        ObjectRecord& o = Mover(1, c.px, c.pz, c.x, c.z);
        o.fight_flags = 2;
        o.wall_dx = 77;
        EXPECT_EQ(Obj_CollideWalls(Slot(1)), c.want);
        EXPECT_EQ(o.x, c.x);
        EXPECT_EQ(o.z, c.z);
        EXPECT_EQ(o.prev_x, c.px);
        EXPECT_EQ(o.prev_z, c.pz);
        // A report returns before the displacement is worked out: the words
        // keep the position before the walls.
        EXPECT_EQ(o.wall_dx, c.want ? c.x : 0);
        EXPECT_EQ(o.wall_dz, c.want ? c.z : 0);
        EXPECT_EQ(Scratch_Depth(), 0u);
    }
}

TEST_F(WallCollision, TheDisplacementIsLeftOnTheObjectAndEveryPart) {
    SetCollisionGroups({kWallX});
    ObjectRecord& o = Mover(1, 0, 500, 0, -200);
    const GuestAddr first = Parts(1, 3);
    PartAt(first + kPartSize).x = 40;
    PartAt(first + kPartSize).z = -180;
    EXPECT_EQ(RoutineCall(rid::Obj_CollideWalls, Slot(1)), 0u);
    EXPECT_EQ(o.z, 104);
    EXPECT_EQ(o.wall_dx, 0);
    EXPECT_EQ(o.wall_dy, 0);
    EXPECT_EQ(o.wall_dz, 304);
    EXPECT_EQ(PartAt(first).z, 104);
    EXPECT_EQ(PartAt(first + kPartSize).x, 40);
    EXPECT_EQ(PartAt(first + kPartSize).z, 124);
    EXPECT_EQ(PartAt(first + 2 * kPartSize).z, 104);
}

TEST_F(WallCollision, NoWallCircleNoTest) {
    SetCollisionGroups({kWallX});
    ObjectRecord& o = Mover(1, 0, 500, 0, -200);
    o.cylinders_a = 0;
    o.wall_dz = 9;
    EXPECT_EQ(Obj_CollideWalls(Slot(1)), 0u);
    EXPECT_EQ(o.z, -200);
    EXPECT_EQ(o.wall_dz, 9);
}

TEST_F(WallCollision, GroupsAreCorrectedOneAfterAnother) {
    // Two parallel walls, each a group: the second pushes the mover on.
    SetCollisionGroups({kWallX, Polyline({{-1000, 50}, {1000, 50}})});
    ObjectRecord& o = Mover(1, 0, 500, 0, -200);
    Obj_CollideWalls(Slot(1));
    EXPECT_NEAR(o.z, 154, 1);
}

TEST_F(WallCollision, AWallFarAwayIsNotTouched) {
    // Its squared distance passes 2^31: it must not read as touching.
    SetCollisionGroups({Polyline({{20000, 20000}, {20400, 20200}}), kWallX});
    ObjectRecord& o = Mover(1, -25000, -20000, -25000, -20050);
    EXPECT_EQ(Obj_CollideWalls(Slot(1)), 0u);
    EXPECT_EQ(o.x, -25000);
    EXPECT_EQ(o.z, -20050);
    EXPECT_EQ(o.wall_dx, 0);
    EXPECT_EQ(o.wall_dz, 0);
}

TEST_F(WallCollision, DegenerateWallsEndNormally) {
    // A one-unit diagonal wall (m = 0 from the +1 terms) and a wall too long
    // for the 32-bit sum of squares: both divide by 1.
    const CollGroupDesc walls[] = {Polyline({{10, 10}, {11, 9}}), Polyline({{-30000, 0}, {30000, 0}})};
    for (const CollGroupDesc& w : walls) {
        FreshGuest();
        SetSlots(2);
        SetCollisionGroups({w});
        g_fill(kWallContacts + 32, 0x5A, 64);
        Mover(1, 100, 100, -100, -100);
        EXPECT_EQ(Obj_CollideWalls(Slot(1)), 0u);
        for (u32 i = 0; i < 64; ++i) ASSERT_EQ(g_u8(kWallContacts + 32 + i), 0x5A) << i;
    }
}

// The circle hung from a part is tested at the part, and
// the object and its parts take the displacement.
TEST_F(WallCollision, ACircleOnAPart) {
    SetCollisionGroups({kWallX});
    ObjectRecord& o = Mover(1, 0, 500, 0, 300);
    o.cylinders_a = Cylinders({Cyl(100, 1000, 0, 0, 0, 0, 1)});
    const GuestAddr first = Parts(1, 2);
    PartRecord& p = PartAt(first + kPartSize);
    for (int i = 0; i < 3; ++i) p.world.m[i][i] = 4096;
    p.saved[2] = 500;
    p.z = -200;
    Obj_CollideWalls(Slot(1));
    EXPECT_EQ(o.wall_dz, 304);
    EXPECT_EQ(o.z, 604);
    EXPECT_EQ(o.prev_z, 500);
    EXPECT_EQ(p.z, 104);
}

}  // namespace
