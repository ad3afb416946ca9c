// Wall rays from objects and the effect objects' wall hits.
#include <gtest/gtest.h>

#include <cmath>

#include "guest/routines.h"
#include "state/effect_object.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/world_fixture.h"

namespace {

constexpr GuestAddr kOut = 0x610000;
constexpr u32 kNone = 0x7FFFFFFF;
// A ray's crossing point moves in 1/1024 steps of its length (30000).
constexpr double kRayStep = 30000.0 / 1024 + 1;
// The axis rays run 31999 units; their crossings may lose up to two steps.
constexpr double kAxisStep = 2 * 31999.0 / 1024;

// A wall along +x at z (front toward +z).
CollGroupDesc WallAt(i16 z) { return Polyline({{-1000, z}, {1000, z}}); }

class WallRays : public WorldTest {};

TEST_F(WallRays, DistanceToTheNearestWallOnTheRay) {
    Place(1, 0, 0, 0);
    EXPECT_EQ(Wall_Dist(Slot(1), 0, 0), kNone);  // no room data
    SetCollisionGroups({Polyline({{-1000, 500}, {1000, 500}}), Polyline({{-1000, 900}, {1000, 900}}),
                        Polyline({{800, -1000}, {800, 1000}})});
    EXPECT_NEAR(std::sqrt(double(Wall_Dist(Slot(1), 0, 0))), 500, kRayStep);  // straight ahead
    EXPECT_NEAR(std::sqrt(double(Wall_Dist(Slot(1), 1024, 0))), 800, kRayStep);
    EXPECT_EQ(Wall_Dist(Slot(1), 2048, 0), kNone);
    // The angle is taken relative to the yaw.
    Obj(1).yaw = 1024;
    EXPECT_NEAR(std::sqrt(double(Wall_Dist(Slot(1), -1024, 0))), 500, kRayStep);
    EXPECT_NEAR(std::sqrt(double(Wall_Dist(Slot(1), 0, 0))), 800, kRayStep);
    EXPECT_EQ(Wall_Dist(Slot(1), 1024, 0), kNone);
}

TEST_F(WallRays, DistanceSkipsGroupsOffTheLayerMaskedOrUnused) {
    CollGroupDesc wall = Polyline({{-1000, 500}, {1000, 500}});
    Place(1, 0, 0, 0);
    wall.layers = 2;
    SetCollisionGroups({wall});
    EXPECT_EQ(Wall_Dist(Slot(1), 0, 0), kNone);
    wall.layers = 1;
    wall.mask = 0x40;
    SetCollisionGroups({wall});
    EXPECT_EQ(Wall_Dist(Slot(1), 0, 0x40), kNone);
    EXPECT_NE(Wall_Dist(Slot(1), 0, 0x80), kNone);
    wall.mask = 0;
    wall.kind = 0;
    SetCollisionGroups({wall});
    EXPECT_EQ(Wall_Dist(Slot(1), 0, 0), kNone);
    // Segment flags are not read: a segment marked not solid still counts.
    wall.kind = 1;
    wall.flags = {SegFlags(0)};
    SetCollisionGroups({wall});
    EXPECT_NE(Wall_Dist(Slot(1), 0, 0), kNone);
}

TEST_F(WallRays, TheRayEndsWithinTheRoomLimits) {
    // From z = 20000 the ray would run to 50000; it stops at 31900.
    Place(1, 0, 0, 20000);
    SetCollisionGroups({Polyline({{-1000, 31950}, {1000, 31950}})});
    EXPECT_EQ(Wall_Dist(Slot(1), 0, 0), kNone);
    SetCollisionGroups({Polyline({{-1000, 31800}, {1000, 31800}})});
    EXPECT_NE(Wall_Dist(Slot(1), 0, 0), kNone);
}

// Four walls, one across each axis ray at the given distances, built so that
// equal distances give equal crossings: +z, +x, -z, -x.
std::vector<CollGroupDesc> AxisWalls(i16 pz, i16 px, i16 nz, i16 nx) {
    return {Polyline({{1000, pz}, {-1000, pz}}), Polyline({{px, -1000}, {px, 1000}}),
            Polyline({{-1000, static_cast<i16>(-nz)}, {1000, static_cast<i16>(-nz)}}),
            Polyline({{static_cast<i16>(-nx), 1000}, {static_cast<i16>(-nx), -1000}})};
}

TEST_F(WallRays, TheMostOpenDirectionAndItsTies) {
    const struct {
        const char* what;
        i16 pz, px, nz, nx;
        int want;  // ray: 0 +z, 1 +x, 2 -z, 3 -x
    } cases[] = {
        {"+x farthest", 1000, 3000, 1000, 1000, 1},       {"-x farthest", 1000, 1000, 1000, 3000, 3},
        {"-z farthest", 1000, 1000, 3000, 1000, 2},       {"+z and +x tie: +z", 2000, 2000, 1000, 1000, 0},
        {"-z and -x tie: -z", 1000, 1000, 2000, 2000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        SetSlots(2);
        Place(1, 0, 0, 0);
        SetCollisionGroups(AxisWalls(c.pz, c.px, c.nz, c.nx));
        g_fill(kOut, 0xAA, 6);
        EXPECT_EQ(Wall_Farthest(Slot(1), kOut, 0), 0u);
        const i16 x = g_i16(kOut), y = g_i16(kOut + 2), z = g_i16(kOut + 4);
        EXPECT_EQ(y, 0);
        const double want[4][2] = {{0, double(c.pz)}, {double(c.px), 0}, {0, -double(c.nz)}, {-double(c.nx), 0}};
        EXPECT_NEAR(x, want[c.want][0], kAxisStep);
        EXPECT_NEAR(z, want[c.want][1], kAxisStep);
    }
}

TEST_F(WallRays, TheTiedRaysReallyMeetTheirWallsAtOneDistance) {
    // The tie cases above rest on mirrored walls giving the same crossing.
    constexpr GuestAddr kRay = 0x610010, kWall = 0x610018, kP = 0x610020;
    auto cross = [&](i16 rx, i16 rz, const CollGroupDesc& w) {
        g_set_i16(kRay, 0);
        g_set_i16(kRay + 2, 0);
        g_set_i16(kRay + 4, rx);
        g_set_i16(kRay + 6, rz);
        g_set_i16(kWall, w.points[0].x);
        g_set_i16(kWall + 2, w.points[0].z);
        g_set_i16(kWall + 4, w.points[1].x);
        g_set_i16(kWall + 6, w.points[1].z);
        EXPECT_EQ(Seg_Cross(kRay, kWall, kP), 1u);
        return std::hypot(g_i16(kP), g_i16(kP + 4));
    };
    const auto walls = AxisWalls(2000, 2000, 2000, 2000);
    EXPECT_EQ(cross(0, 31999, walls[0]), cross(31999, 0, walls[1]));
    EXPECT_EQ(cross(0, -31999, walls[2]), cross(-31999, 0, walls[3]));
}

TEST_F(WallRays, WallsOnlyToThePlusXSideChooseTheFirstRay) {
    Place(1, 0, 0, 0);
    SetCollisionGroups({Polyline({{2000, -1000}, {2000, 1000}})});
    g_fill(kOut, 0xAA, 6);
    Wall_Farthest(Slot(1), kOut, 0);
    EXPECT_EQ(g_i16(kOut), 0);
    EXPECT_EQ(g_i16(kOut + 2), 0);
    EXPECT_EQ(g_i16(kOut + 4), 0);
}

// ---- Effect objects ---------------------------------------------------------

class EffectWalls : public WorldTest {
   protected:
    void SetUp() override {
        WorldTest::SetUp();
        effect_ = Crt_malloc(kEffectObjectSize);
        g_fill(effect_, 0, kEffectObjectSize);
    }
    // The effect moves from (px, pz) to (x, z) at height y.
    EffectObject& Shot(i16 px, i16 pz, i16 x, i16 z, i16 y = -500) {
        EffectObject& e = EffAt(effect_);
        e.prev_x = px;
        e.prev_z = pz;
        e.x = x;
        e.z = z;
        e.y = y;
        e.floor_layer = static_cast<i16>(Coll_LayerOf(y));
        e.flags = kEffInUse;
        return e;
    }
    u32 Hit() const { return Eff_WallHit(effect_); }
    GuestAddr effect_ = 0;
};

TEST_F(EffectWalls, AnEffectThatDidNotMoveHitsNothing) {
    SetCollisionGroups({WallAt(0)});
    Shot(0, 0, 0, 0);
    EXPECT_EQ(Hit(), 0u);
    Shot(0, 0, 0, 0, -900).prev_y = 500;  // moved only in height
    EXPECT_EQ(Hit(), 0u);
}

TEST_F(EffectWalls, AFrontCrossingNamesTheGroupAndTheSegment) {
    SetCollisionGroups(
        {Polyline({{-1000, 5000}, {1000, 5000}}), Polyline({{-3000, 0}, {-1000, 0}, {-500, 0}, {1000, 0}, {3000, 0}})});
    Shot(0, 300, 0, -300);
    EXPECT_EQ(Hit(), 1u + (1u << 24) + (2u << 16));
    EXPECT_EQ(RoutineCall(rid::Eff_WallHit, effect_), 1u + (1u << 24) + (2u << 16));
    Shot(0, -300, 0, 300);  // from behind
    EXPECT_EQ(Hit(), 0u);
    Shot(2000, 300, 2000, -300);
    EXPECT_EQ(Hit(), 1u + (1u << 24) + (3u << 16));
}

TEST_F(EffectWalls, ClassBitsOfGroupsAndSegments) {
    const struct {
        const char* what;
        u8 group_mask, segment_mask, effect_bits;
        bool hits;
    } cases[] = {
        {"no classes", 0, 0, 0, true},
        {"group class 4 against effect class 4", 0x10, 0, 0x10, false},
        {"group class 3 against effect class 3", 0x08, 0, 0x08, false},
        {"group class 4 against effect class 3", 0x10, 0, 0x08, true},
        {"group class 3, effect without classes", 0x08, 0, 0, true},
        {"segment class 4 against effect class 4", 0, 0x10, 0x10, false},
        {"segment class 3 against effect class 3", 0, 0x08, 0x08, false},
        {"segment class 3 against effect class 4", 0, 0x08, 0x10, true},
        {"mover class bits do not matter", 0xE0, 0xE0, 0xE7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CollGroupDesc wall = WallAt(0);
        wall.mask = c.group_mask;
        wall.flags = {SegFlags(kSegSolid, c.segment_mask)};
        SetCollisionGroups({wall});
        Shot(0, 300, 0, -300).wall_layer = c.effect_bits;
        EXPECT_EQ(Hit() != 0, c.hits);
    }
}

TEST_F(EffectWalls, TheHeightLimitLayerAndSegmentBits) {
    CollGroupDesc wall = WallAt(0);
    // At y = -500 on layer 0: t = -5, so limits up to 5 are tested.
    wall.height = 5;
    SetCollisionGroups({wall});
    Shot(0, 300, 0, -300);
    EXPECT_NE(Hit(), 0u);
    wall.height = 6;
    SetCollisionGroups({wall});
    EXPECT_EQ(Hit(), 0u);
    // On layer 2 (y = -2500): t = -25 + 20 = -5 as well.
    wall.height = 5;
    wall.layers = 4;
    SetCollisionGroups({wall});
    Shot(0, 300, 0, -300, -2500);
    EXPECT_NE(Hit(), 0u);
    Shot(0, 300, 0, -300, -500);  // layer 0 is not on the group
    EXPECT_EQ(Hit(), 0u);
    // Passable segments let effects with flags bit 6 through; unsolid ones all.
    wall = WallAt(0);
    wall.flags = {SegFlags(kSegSolid | kSegPassable)};
    SetCollisionGroups({wall});
    EXPECT_NE(Hit(), 0u);
    EffAt(effect_).flags |= 1u << 6;
    EXPECT_EQ(Hit(), 0u);
    wall.flags = {SegFlags(0)};
    SetCollisionGroups({wall});
    EffAt(effect_).flags = kEffInUse;
    EXPECT_EQ(Hit(), 0u);
}

}  // namespace
