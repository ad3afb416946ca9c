// Floor and ceiling heights, the outline inside test and floor crossings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "guest/memory.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/world_fixture.h"

namespace {

constexpr GuestAddr kP1 = 0x610000, kP2 = 0x610008, kOut = 0x610010, kRay = 0x610020;

void Point(GuestAddr at, i16 x, i16 y, i16 z) {
    g_set_i16(at, x);
    g_set_i16(at + 2, y);
    g_set_i16(at + 4, z);
}

// A square floor outline of half-size h round the origin.
CollGroupDesc Square(u16 layers, u8 kind = 1, i16 h = 1000) {
    CollGroupDesc g = Outline(
        {{static_cast<i16>(-h), static_cast<i16>(-h)}, {h, static_cast<i16>(-h)}, {h, h}, {static_cast<i16>(-h), h}},
        layers);
    g.kind = kind;
    return g;
}

class Floors : public WorldTest {
   protected:
    // The height met moving from (x, y1, z) to (x, y2, z), read as i16.
    static i32 Height(i16 x, i16 z, i16 y1, i16 y2, u32 mask = 0, GuestAddr out = 0) {
        Point(kP1, x, y1, z);
        Point(kP2, x, y2, z);
        const u32 h = Floor_Height(kP1, kP2, mask, out);
        EXPECT_LE(h, 0xFFFFu) << "not zero-extended";
        return static_cast<i16>(h);
    }
};

TEST_F(Floors, ALayerOneGroupIsAFloorBelowAndACeilingAbove) {
    CollGroupDesc g = Square(0x0002);
    g.height = 0x23;  // ceiling offset 3 hundreds (low four bits)
    SetCollisionGroups({g});
    EXPECT_EQ(Height(0, 0, -1500, -500), -1000);   // falling onto it
    EXPECT_EQ(Height(0, 0, -500, -2500), -1700);   // rising into its ceiling
    EXPECT_EQ(Height(0, 0, -1800, -1800), -1700);  // level counts as not moving down
}

TEST_F(Floors, NothingFoundGivesTheTwoEmptyValues) {
    SetCollisionGroups({Square(0x0002)});
    Point(kP1, 5000, -1500, 0);
    Point(kP2, 5000, -500, 0);
    EXPECT_EQ(Floor_Height(kP1, kP2, 0, 0), 0x8300u);  // moving down
    Point(kP2, 5000, -2500, 0);
    EXPECT_EQ(Floor_Height(kP1, kP2, 0, 0), 0u);  // moving up
    Gs().collision_groups = 0;
    EXPECT_EQ(Floor_Height(kP1, kP2, 0, 0), 0u);
}

TEST_F(Floors, TheNearestFloorOnTheMoveIsTaken) {
    SetCollisionGroups({Square(0x0002), Square(0x0004)});  // bottoms -1000 and -2000
    EXPECT_EQ(Height(0, 0, -2500, -500), -1000);
    EXPECT_EQ(Height(0, 0, -2500, -1500), -2000);
    SetCollisionGroups({Square(0x0004), Square(0x0002)});
    EXPECT_EQ(Height(0, 0, -2500, -500), -1000);
}

TEST_F(Floors, FlatFloorsWithAndWithoutTheBothSidesBit) {
    SetCollisionGroups({Square(0x0002, 0x41)});
    EXPECT_EQ(Height(0, 0, -500, -2500), -1000);  // from below: its bottom
    SetCollisionGroups({Square(0x0002, 0x01)});
    EXPECT_EQ(Height(0, 0, -500, -2500), -2000);  // from below: its top
    // Several layer bits: bottom from the lowest, top from the highest.
    SetCollisionGroups({Square(0x0006, 0x01)});
    EXPECT_EQ(Height(0, 0, -500, -3500), -3000);
    EXPECT_EQ(Height(0, 0, -3500, -500), -1000);
}

TEST_F(Floors, RampsOnBothAxesInBothDirections) {
    // Layer 0: bottom 0, top -1000. The ramp runs over 0..4000 on its axis.
    const struct {
        u8 kind;
        i16 c;  // the coordinate on the ramp's axis
        double want;
    } cases[] = {
        {0x81, 1000, -250}, {0x81, 4000, -1000},   {0x81, 0, 0},       {0x81, 3000, -750},
        {0xA1, 1000, -750}, {0xA1, 4000, 0},       {0xA1, 0, -1000},   {0xA1, 2000, -500},
        {0x91, 1000, -250}, {0x91, 3999, -999.75}, {0xB1, 1000, -750}, {0xB1, 2500, -375},
    };
    for (const auto& c : cases) {
        const bool along_x = c.kind & kCollKindRampAxisX;
        CollGroupDesc g = along_x ? Outline({{0, -1000}, {4000, -1000}, {4000, 1000}, {0, 1000}}, 1)
                                  : Outline({{-1000, 0}, {1000, 0}, {1000, 4000}, {-1000, 4000}}, 1);
        g.kind = c.kind;
        FreshGuest();
        SetCollisionGroups({g});
        const i16 x = along_x ? c.c : 0, z = along_x ? 0 : c.c;
        // The inside test needs the point off the outline's edges.
        const i16 xi = static_cast<i16>(x == 0 || x == 4000 ? x + (x ? -1 : 1) : x);
        const i16 zi = static_cast<i16>(z == 0 || z == 4000 ? z + (z ? -1 : 1) : z);
        EXPECT_NEAR(Height(along_x ? xi : x, along_x ? z : zi, -2000, 500), c.want, 1.5)
            << std::hex << int(c.kind) << std::dec << " at " << c.c << " (down)";
        EXPECT_NEAR(Height(along_x ? xi : x, along_x ? z : zi, 500, -2000), c.want, 1.5)
            << std::hex << int(c.kind) << std::dec << " at " << c.c << " (up)";
    }
}

TEST_F(Floors, MasksAndOutFlags) {
    constexpr GuestAddr kFlags = 0x610030;
    CollGroupDesc special = Square(0x0002);
    special.mask = kCollMaskSpecial | 0x40;
    SetCollisionGroups({special});
    g_set_u8(kFlags, 0xAA);
    EXPECT_EQ(Height(0, 0, -1500, -500, 0, kFlags), -1000);
    EXPECT_EQ(g_u8(kFlags), kCollMaskSpecial | 0x40);
    g_set_u8(kFlags, 0xAA);
    EXPECT_EQ(Height(0, 0, -1500, -500, 0x40, kFlags), -32000);  // masked out
    EXPECT_EQ(g_u8(kFlags), 0u);
    // Bit 0 (not a floor) is always tested.
    CollGroupDesc wall_only = Square(0x0002);
    wall_only.mask = kCollMaskNotFloor;
    SetCollisionGroups({wall_only});
    EXPECT_EQ(Height(0, 0, -1500, -500), -32000);
    // Unused groups are skipped.
    SetCollisionGroups({Square(0x0002, 0)});
    EXPECT_EQ(Height(0, 0, -1500, -500), -32000);
}

TEST_F(Floors, ASlantedMoveIsTestedWhereItMeetsTheHeight) {
    // From outside the square down to a point inside: it meets y = -1000
    // halfway, at x = 1500, outside; then from the other side, inside.
    SetCollisionGroups({Square(0x0002)});
    Point(kP1, 3000, -1500, 0);
    Point(kP2, 0, -500, 0);
    EXPECT_EQ(Floor_Height(kP1, kP2, 0, 0), 0x8300u);
    Point(kP1, 1000, -1500, 0);
    Point(kP2, -200, -500, 0);
    EXPECT_EQ(static_cast<i16>(Floor_Height(kP1, kP2, 0, 0)), -1000);
}

// ---- The inside test --------------------------------------------------------

class RayCount : public WorldTest {
   protected:
    u32 Count(GuestAddr group, i16 x1, i16 z1, i16 x2, i16 z2) {
        g_set_i16(kRay, x1);
        g_set_i16(kRay + 2, z1);
        g_set_i16(kRay + 4, x2);
        g_set_i16(kRay + 6, z2);
        return Poly_RayCount(group, kRay);
    }
    GuestAddr Group(const CollGroupDesc& g) { return Coll_Group(SetCollisionGroups({g}), 0); }
};

TEST_F(RayCount, AVertexOnTheRayIsCountedOnceWhenTheOutlinePassesThrough) {
    const GuestAddr diamond = Group(Outline({{0, -100}, {100, 0}, {0, 100}, {-100, 0}}));
    EXPECT_EQ(Count(diamond, 0, 0, 0, 31999), 1u);     // inside, through the top vertex
    EXPECT_EQ(Count(diamond, 0, -500, 0, 31999), 2u);  // outside, through both vertices
    EXPECT_EQ(Count(diamond, 50, 0, 50, 31999), 1u);
    EXPECT_EQ(Count(diamond, 50, -500, 50, 31999), 2u);
}

TEST_F(RayCount, AVertexThatOnlyTouchesIsNotCounted) {
    // A triangle whose left corner touches the ray's line.
    const GuestAddr triangle = Group(Outline({{0, 100}, {100, 0}, {100, 200}}));
    EXPECT_EQ(Count(triangle, 0, 0, 0, 31999), 0u);
    // The corner touching from the right side, at the outline's end.
    const GuestAddr other = Group(Outline({{100, 0}, {100, 200}, {0, 100}}));
    EXPECT_EQ(Count(other, 0, 0, 0, 31999), 0u);
}

TEST_F(RayCount, AnOutlineAlongTheRaysLineCountsNothing) {
    const GuestAddr flat = Group(Outline({{0, 0}, {0, 100}, {0, 300}}));
    EXPECT_EQ(Count(flat, 0, -50, 0, 31999), 0u);
    // Edges along the line between two that pass through it.
    const GuestAddr step = Group(Outline({{-100, 0}, {0, 50}, {0, 150}, {100, 200}, {100, 300}, {-100, 300}}));
    EXPECT_EQ(Count(step, 0, -100, 0, 31999), 2u);
}

TEST_F(RayCount, RandomPointsAgainstAnEvenOddTest) {
    std::mt19937 rng(25);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int poly = 0; poly < 60; ++poly) {
        // A star-shaped outline round the origin, counter-clockwise or not.
        const int n = 3 + static_cast<int>(unit(rng) * 18);
        std::vector<double> angles(n);
        for (double& a : angles) a = unit(rng) * 2 * std::numbers::pi;
        std::sort(angles.begin(), angles.end());
        if (poly & 1) std::reverse(angles.begin(), angles.end());
        std::vector<CollPointDesc> pts;
        for (const double a : angles) {
            const double r = 500 + unit(rng) * 2500;
            pts.push_back(
                {static_cast<i16>(std::lround(r * std::cos(a))), static_cast<i16>(std::lround(r * std::sin(a)))});
        }
        FreshGuest();
        SetSlots(1);
        const GuestAddr group = Group(Outline(pts));
        const size_t m = pts.size();
        int tested = 0;
        while (tested < 40) {
            const i16 px = static_cast<i16>(std::lround(unit(rng) * 8000 - 4000));
            const i16 pz = static_cast<i16>(std::lround(unit(rng) * 8000 - 4000));
            // Away from every edge and off every vertex's line.
            bool clear = true;
            for (size_t i = 0; i < m && clear; ++i) {
                const CollPointDesc a = pts[i], b = pts[(i + 1) % m];
                const double dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
                const double t = len2 == 0 ? 0 : std::clamp(((px - a.x) * dx + (pz - a.z) * dz) / len2, 0.0, 1.0);
                if (std::hypot(px - (a.x + t * dx), pz - (a.z + t * dz)) < 2 || a.x == px) clear = false;
            }
            if (!clear) continue;
            bool inside = false;
            for (size_t i = 0, j = m - 1; i < m; j = i++) {
                const CollPointDesc a = pts[i], b = pts[j];
                if ((a.x > px) != (b.x > px)) {
                    const double z = a.z + (double(px) - a.x) * (b.z - a.z) / (double(b.x) - a.x);
                    if (z > pz) inside = !inside;
                }
            }
            EXPECT_EQ((Count(group, px, pz, px, 31999) & 1) != 0, inside)
                << "outline " << poly << " at " << px << "," << pz;
            ++tested;
        }
    }
}

// ---- Floor crossings --------------------------------------------------------

TEST_F(Floors, CrossingAFloorGivesThePoint) {
    SetCollisionGroups({Square(0x0002)});
    Point(kP1, 0, -1500, 0);
    Point(kP2, 1000, -500, 1000);
    g_fill(kOut, 0xAA, 6);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, 0), 0u);
    EXPECT_EQ(g_i16(kOut), 500);
    EXPECT_EQ(g_i16(kOut + 2), -1000);
    EXPECT_EQ(g_i16(kOut + 4), 500);
    // Rising through it from below meets its ceiling instead.
    Point(kP1, 0, -500, 0);
    Point(kP2, 0, -2500, 0);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, 0), 0u);
    EXPECT_EQ(g_i16(kOut + 2), -2000);
    // Nothing between: a floor below the whole move.
    Point(kP1, 0, -2500, 0);
    Point(kP2, 0, -1500, 0);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, 0), kFloorNone);
}

TEST_F(Floors, ASpecialFloorIsReported) {
    CollGroupDesc water = Square(0x0002);
    water.mask = kCollMaskSpecial;
    SetCollisionGroups({water});
    Point(kP1, 0, -1500, 0);
    Point(kP2, 0, -500, 0);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, 0), kFloorSpecial);
    EXPECT_EQ(g_i16(kOut + 2), -1000);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, kCollMaskSpecial), kFloorNone);
}

TEST_F(Floors, HeightsInTheSameHundredAreNotSearched) {
    // A ramp whose height at z = 2200 is -550: a fall from -599 to -501
    // would meet it, but both heights are in the same hundred.
    CollGroupDesc ramp = Outline({{-1000, 0}, {1000, 0}, {1000, 4000}, {-1000, 4000}}, 1);
    ramp.kind = 0x81;
    SetCollisionGroups({ramp});
    Point(kP1, 0, -599, 2200);
    Point(kP2, 0, -501, 2200);
    EXPECT_NEAR(static_cast<i16>(Floor_Height(kP1, kP2, 0, 0)), -550, 1);
    g_fill(kOut, 0xAA, 6);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, 0), kFloorNone);
    EXPECT_EQ(g_u16(kOut), 0xAAAAu);
    // One unit further is searched.
    Point(kP1, 0, -600, 2200);
    EXPECT_EQ(Floor_Cross(kP1, kP2, kOut, 0), 0u);
    EXPECT_NEAR(g_i16(kOut + 2), -550, 1);
}

}  // namespace
