// Distances and yaws between points against libm, the splash latch and the
// x/z point-in-quad test.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/memory.h"
#include "support/guest_machine.h"

namespace {

// Each test writes points into guest memory as 16-bit words, passes their addresses to one routine
// and compares the result with a table or with a value worked out through libm. Point fills six
// bytes with x, y and z, and Quad fills sixteen with four x/z corners, so the three areas, sixteen
// bytes apart, do not overlap. The splash latch carries state from one call to the next, so the
// calls in its test depend on their order.
constexpr GuestAddr kA = 0x610000, kB = 0x610010, kQuad = 0x610020;

void Point(GuestAddr at, i16 x, i16 y, i16 z) {
    g_set_i16(at, x);
    g_set_i16(at + 2, y);
    g_set_i16(at + 4, z);
}

class MotionMath : public GuestTest {};

TEST_F(MotionMath, DistanceIsTheRefinedRootOfTheSquaredDifferences) {
    struct Case {
        i16 ax, ay, az, bx, by, bz;
    } cases[] = {{0, 0, 0, 0, 0, 10000},     {0, 0, 0, 3, 4, 12},
                 {-5, 7, 9, -5, 7, 9},       {100, -200, 300, -400, 500, -600},
                 {0, 0, 0, 25000, 0, 30000}, {-20000, 0, 0, 20000, 20000, 0},
                 {0, 0, 0, 1, 1, 1},         {0, 0, 0, 2, 0, 0}};
    for (const Case& c : cases) {
        Point(kA, c.ax, c.ay, c.az);
        Point(kB, c.bx, c.by, c.bz);
        // The largest sum in the table is 40000² + 20000² = 2,000,000,000, which still fits a
        // signed int, so the arithmetic here does not overflow before the cast.
        const u32 n = static_cast<u32>((c.bx - c.ax) * (c.bx - c.ax) + (c.by - c.ay) * (c.by - c.ay) +
                                       (c.bz - c.az) * (c.bz - c.az));
        // One averaging step follows the truncated root, so the result can lie above the true one:
        // for (1,1,1) n is 3, r is 1 and (1 + 3) >> 1 gives 2. The test for zero keeps coincident
        // points from dividing by zero.
        const u32 r = static_cast<u32>(std::sqrt(static_cast<double>(n)));
        const u32 want = r == 0 ? 0 : (r + n / r) >> 1;
        EXPECT_EQ(Camera_Distance(kA, kB), want) << n;
        EXPECT_EQ(Camera_Distance(kB, kA), want) << n;
    }
    Point(kA, 0, 0, 0);
    Point(kB, 0, 0, 10000);
    EXPECT_EQ(Camera_Distance(kA, kB), 10000u);
}

TEST_F(MotionMath, DistanceSumsWrapAtThirtyTwoBits) {
    // 60000² x 3 wraps to 2,210,065,408, which reads as negative to the root: 0.
    Point(kA, -30000, -30000, -30000);
    Point(kB, 30000, 30000, 30000);
    EXPECT_EQ(Camera_Distance(kA, kB), 0u);
}

TEST_F(MotionMath, YawFromOnePointToAnotherUsesTheFactorOfRatan2) {
    struct Case {
        i16 dx, dz;
        u32 yaw;
    } cases[] = {{0, 100, 0}, {100, 0, 1024}, {0, -100, 2049}, {-100, 0, 3072}, {100, 100, 512}, {0, 0, 0}};
    for (const Case& c : cases) {
        // The heights differ and the start is off the origin, so a yaw that used y or absolute
        // positions would fail.
        Point(kA, 500, 7, -300);
        Point(kB, static_cast<i16>(500 + c.dx), 99, static_cast<i16>(-300 + c.dz));
        EXPECT_EQ(Angle_XZ(kA, kB), c.yaw) << c.dx << "," << c.dz;
    }
    // Against libm for a spread of directions.
    for (int k = 0; k < 360; k += 7) {
        const i16 dx = static_cast<i16>(std::lround(9000 * std::sin(k * M_PI / 180))),
                  dz = static_cast<i16>(std::lround(9000 * std::cos(k * M_PI / 180)));
        Point(kA, 0, 0, 0);
        Point(kB, dx, 0, dz);
        const long double a = std::atan2(static_cast<long double>(dx), static_cast<long double>(dz));
        const u32 want = static_cast<u32>(static_cast<i32>(a * 2048.0L / 3.14L)) & 0xFFF;
        EXPECT_EQ(Angle_XZ(kA, kB), want) << k;
    }
}

TEST_F(MotionMath, LatchPostsALowByteAndTakingItClearsIt) {
    EXPECT_EQ(FootSplash_Latch(0), 0u);
    EXPECT_EQ(FootSplash_Latch(0x1E1), 0u);  // low byte 0xE1 posted
    EXPECT_EQ(g_u8(kSplashFoot), 0xE1);
    EXPECT_EQ(FootSplash_Latch(0x300), 0xE1u);  // low byte 0: take
    EXPECT_EQ(FootSplash_Latch(0), 0u);
    FootSplash_Latch(1);
    FootSplash_Latch(2);  // a later post replaces the first
    EXPECT_EQ(FootSplash_Latch(0), 2u);
}

void Quad(std::initializer_list<i16> xz) {
    GuestAddr a = kQuad;
    for (i16 v : xz) {
        g_set_i16(a, v);
        a += 2;
    }
}

TEST_F(MotionMath, PointsInsideAndOnTheEdgesOfAQuadAreIn) {
    Quad({0, 0, 0, 100, 100, 100, 100, 0});  // corners (0,0) (0,100) (100,100) (100,0)
    struct Case {
        i16 x, z;
        u32 in;
    } cases[] = {{50, 50, 1},   {0, 50, 1},  {100, 50, 1}, {50, 0, 1},  {50, 100, 1}, {0, 0, 1},
                 {100, 100, 1}, {-1, 50, 0}, {101, 50, 0}, {50, -1, 0}, {50, 101, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        Point(kA, c.x, 12345, c.z);
        EXPECT_EQ(PointInQuad(kA, kQuad), c.in) << c.x << "," << c.z;
    }
}

TEST_F(MotionMath, QuadsNeedNotBeSquare) {
    // A slanted four-sided area: (0,0) (20,100) (120,110) (90,-10).
    Quad({0, 0, 20, 100, 120, 110, 90, -10});
    // The points straddle the slanted edges: at z 50 the left edge is at x 10 and the right one at
    // x 105, at x 70 the top edge is at z 105, and at x 45 the bottom edge is at z -5.
    struct Case {
        i16 x, z;
        u32 in;
    } cases[] = {{60, 50, 1},  {10, 50, 1},  {5, 50, 0},  {70, 105, 1}, {70, 108, 0},
                 {105, 50, 1}, {115, 50, 0}, {45, -3, 1}, {45, -6, 0}};
    for (const Case& c : cases) {
        Point(kA, c.x, 0, c.z);
        EXPECT_EQ(PointInQuad(kA, kQuad), c.in) << c.x << "," << c.z;
    }
}

}  // namespace
