// The segment and circle primitives of the collision code, as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "guest/memory.h"
#include "support/guest_machine.h"
#include "world/collision.h"
#include "world/zones.h"

namespace {

// A segment and the circle take 8 bytes each, so addresses 0x10 apart keep inputs and outputs from
// overlapping. The tests write their inputs here, pass the addresses to the collision functions
// and read the results back; further scratch points go past kCircle, from 0x610050 on.
constexpr GuestAddr kA = 0x610000, kB = 0x610010, kOut = 0x610020, kOut2 = 0x610030, kCircle = 0x610040;

// A segment has no y: the first end's x and z are at +0 and +2, the second's at +4 and +6. The
// circle differs, with its z at +4 behind a y.
void PutSeg(GuestAddr at, i16 x1, i16 z1, i16 x2, i16 z2) {
    g_set_i16(at, x1);
    g_set_i16(at + 2, z1);
    g_set_i16(at + 4, x2);
    g_set_i16(at + 6, z2);
}
// A circle laid out as an object's position: x +0, z +4, radius +6.
void PutCircle(i16 x, i16 z, i16 r) {
    g_set_i16(kCircle, x);
    g_set_i16(kCircle + 2, 0);
    g_set_i16(kCircle + 4, z);
    g_set_i16(kCircle + 6, r);
}

class Segments : public GuestTest {};

TEST_F(Segments, IntersectionCountsTouchesAndNeverParallels) {
    // The parallel row has directions (100, 100) and (90, 90) inside overlapping boxes, so a box
    // test alone would get it wrong. In the row before the last two lines meet at (-180, -180),
    // off both segments, although b's box lies within a's.
    struct Case {
        const char* what;
        i16 a[4], b[4];
        u32 want;
    } cases[] = {
        {"shared end point", {0, 0, 100, 0}, {100, 0, 100, 100}, 1},
        {"shared start points", {0, 0, 100, 0}, {0, 0, -50, 80}, 1},
        {"collinear overlapping", {0, 0, 100, 0}, {50, 0, 150, 0}, 0},
        {"parallel, boxes overlapping", {0, 0, 100, 100}, {0, 10, 90, 100}, 0},
        {"T touch", {0, 0, 100, 0}, {50, 0, 50, 100}, 1},
        {"crossing", {0, 0, 100, 100}, {0, 100, 100, 0}, 1},
        {"disjoint boxes", {0, 0, 10, 10}, {20, 20, 30, 0}, 0},
        {"lines cross beyond b's end", {0, 0, 100, 100}, {60, 0, 100, 30}, 0},
        {"one past the end", {0, 0, 100, 0}, {101, -50, 101, 50}, 0},
    };
    for (const Case& c : cases) {
        PutSeg(kA, c.a[0], c.a[1], c.a[2], c.a[3]);
        PutSeg(kB, c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_EQ(Seg_Intersect(kA, kB), c.want) << c.what;
        // The order of the segments must not matter. In the last row b's ends straddle a's line
        // while a's ends are both on one side of b's, so a check made one way round would pass
        // here and fail above, or the reverse.
        EXPECT_EQ(Seg_Intersect(kB, kA), c.want) << c.what << " (swapped)";
    }
}

TEST_F(Segments, CrossingPointsLieOnBothSegments) {
    // The last row's crossing is rounded: 3000 - 2900t = 100 + 2800t gives t = 0.5088 and x = z =
    // 1524.56, written as 1525.
    struct Case {
        i16 a[4], b[4];
        i32 x, z;  // the true crossing
    } cases[] = {
        {{0, 0, 1000, 0}, {500, -500, 500, 500}, 500, 0},
        {{0, 0, 1000, 1000}, {0, 1000, 1000, 0}, 500, 500},
        {{-300, 200, 700, 200}, {100, -1000, 100, 1000}, 100, 200},
        {{-2000, -2000, 2000, 2000}, {-2000, 2000, 2000, -2000}, 0, 0},
        {{3000, 100, 100, 2900}, {0, 0, 4000, 4000}, 1525, 1525},
    };
    for (const Case& c : cases) {
        PutSeg(kA, c.a[0], c.a[1], c.a[2], c.a[3]);
        PutSeg(kB, c.b[0], c.b[1], c.b[2], c.b[3]);
        // A half left unwritten would read 0xAAAA, so the zero checks on +2 and +6 show that the
        // call stores all four halves.
        g_fill(kOut, 0xAA, 8);
        ASSERT_EQ(Seg_Cross(kA, kB, kOut), 1u);
        // The parameter runs in 1/1024 steps along a.
        const double step = std::hypot(c.a[2] - c.a[0], c.a[3] - c.a[1]) / 1024.0 + 1.0;
        EXPECT_NEAR(g_i16(kOut), c.x, step);
        EXPECT_NEAR(g_i16(kOut + 4), c.z, step);
        EXPECT_EQ(g_i16(kOut + 2), 0);
        EXPECT_EQ(g_i16(kOut + 6), 0);
    }
    // An axis-aligned crossing at a whole step is exact.
    PutSeg(kA, 0, 0, 1000, 0);
    // b cuts a halfway, at step 512 of 1024, and 1000 * 512 / 1024 is 500 with no remainder, so no
    // tolerance is needed.
    PutSeg(kB, 500, -500, 500, 500);
    Seg_Cross(kA, kB, kOut);
    EXPECT_EQ(g_i16(kOut), 500);
    EXPECT_EQ(g_i16(kOut + 4), 0);
}

TEST_F(Segments, NoCrossingClearsTheOutput) {
    const i16 misses[][8] = {{0, 0, 100, 0, 0, 10, 100, 10},      // parallel
                             {0, 0, 100, 100, 60, 0, 100, 30},    // beyond an end
                             {0, 0, 100, 0, 200, -50, 200, 50}};  // beyond the other's end
    for (const auto& m : misses) {
        PutSeg(kA, m[0], m[1], m[2], m[3]);
        PutSeg(kB, m[4], m[5], m[6], m[7]);
        // The zeros expected below must come from the call itself. Seg_HitDet has the opposite
        // rule and leaves its output alone on a miss.
        g_fill(kOut, 0xAA, 8);
        EXPECT_EQ(Seg_Cross(kA, kB, kOut), 0u);
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_u8(kOut + i), 0u);
    }
}

TEST_F(Segments, FrontSideIncludesTheLine) {
    // The segment from o = (0, 0) to q = (100, 0): its front is z >= 0.
    constexpr GuestAddr kP = 0x610050, kQ = 0x610054, kO = 0x610058;
    g_set_i16(kO, 0);
    g_set_i16(kO + 2, 0);
    g_set_i16(kQ, 100);
    g_set_i16(kQ + 2, 0);
    // The points at x = 200 and x = -300 lie beyond the segment's ends: the side is that of the
    // endless line, not of the stretch between o and q.
    const struct {
        i16 x, z;
        u32 want;
    } cases[] = {{50, 10, 1}, {50, -10, 0}, {50, 0, 1}, {200, 0, 1}, {-300, 1, 1}, {-300, -1, 0}};
    for (const auto& c : cases) {
        g_set_i16(kP, c.x);
        g_set_i16(kP + 2, c.z);
        EXPECT_EQ(Seg_Side(kP, kQ, kO), c.want) << c.x << "," << c.z;
    }
}

TEST_F(Segments, CircleAgainstASegment) {
    PutSeg(kA, 0, 0, 1000, 0);
    // The result names the part touched: 3 the first point, 2 the second, 1 the stretch between, 0
    // nothing. A distance equal to the radius counts, and both sides of the segment count.
    const struct {
        const char* what;
        i16 x, z, r;
        u32 want;
    } cases[] = {
        {"over the first point", 0, 50, 100, 3},
        {"over both points (first wins)", 500, 0, 600, 3},
        {"over the second point", 1000, 50, 100, 2},
        {"over the middle", 500, 80, 100, 1},
        {"exactly radius from the middle", 500, 100, 100, 1},
        {"clear of the middle", 500, 150, 100, 0},
        {"past the second end", 1200, 0, 100, 0},
        {"before the first end", -150, 0, 100, 0},
        {"below the middle", 500, -99, 100, 1},
    };
    for (const auto& c : cases) {
        PutCircle(c.x, c.z, c.r);
        EXPECT_EQ(Circle_Seg(kA, kCircle), c.want) << c.what;
    }
    // Far enough away for the squared distance to pass 2^31.
    PutSeg(kA, 1000, 1000, 2000, 1000);
    // The first point is 33000 away on both axes, and 2 * 33000² = 2,178,000,000 passes
    // 2,147,483,647. A signed 32-bit sum would turn negative and seem to be within the radius.
    PutCircle(-32000, -32000, 100);
    EXPECT_EQ(Circle_Seg(kA, kCircle), 0u);
    PutSeg(kA, 1000, 1000, 1000, 30000);
    PutCircle(-32000, 500, 100);
    EXPECT_EQ(Circle_Seg(kA, kCircle), 0u);
}

TEST_F(Segments, WallPushPutsTheCircleRadiusPlusFourInFront) {
    // The wall from (-1000, 0) to (1000, 0): its front and its normal are +z.
    PutSeg(kA, -1000, 0, 1000, 0);
    // The push is 104 - z: 54 for z = 50, 5 for z = 99 and 1604 for z = -1500. A circle behind the
    // wall is brought through to the front, however deep it is.
    const i16 zs[] = {50, -200, 0, 99, -1500};
    for (const i16 z : zs) {
        PutCircle(0, z, 100);
        ASSERT_EQ(Wall_Push(kA, kCircle, kOut, kOut2), 1u);
        EXPECT_EQ(g_i16(kOut), 0);
        EXPECT_NEAR(z + g_i16(kOut + 4), 104, 1) << z;
        EXPECT_EQ(g_i16(kOut2), 0);
        // The second output is the wall's normal scaled to radius + 4, so it stays the same for
        // every z, while the first is the move the circle has to make.
        EXPECT_EQ(g_i16(kOut2 + 4), 104);
    }
    // A wall along -x from (1000, 0) to (-1000, 0) has its front at -z.
    PutSeg(kA, 1000, 0, -1000, 0);
    PutCircle(0, -30, 100);
    Wall_Push(kA, kCircle, kOut, kOut2);
    EXPECT_NEAR(-30 + g_i16(kOut + 4), -104, 1);
    EXPECT_NEAR(g_i16(kOut2 + 4), -104, 1);
}

TEST_F(Segments, WallPushOfADegenerateWallDividesByOne) {
    // A one-unit diagonal wall makes both +1 terms cancel; a wall longer than
    // about 46,000 units overflows the sum of squares. Neither stops the run.
    PutSeg(kA, 10, 10, 11, 9);
    PutCircle(10, 10, 100);
    EXPECT_EQ(Wall_Push(kA, kCircle, kOut, kOut2), 1u);
    // This wall is 60,000 units long, and its square, 3,600,000,000, does not fit a signed 32-bit
    // integer. The test pins the return value, not the push.
    PutSeg(kA, -30000, 0, 30000, 0);
    PutCircle(0, 50, 100);
    EXPECT_EQ(Wall_Push(kA, kCircle, kOut, kOut2), 1u);
}

TEST_F(Segments, HitDeterminantTellsTheSide) {
    constexpr GuestAddr kDet = 0x610060;
    // a runs (100, 0) and b (0, 100), so the determinant is 100 * 100 - 0 * 0 = 10000. Turning b
    // round below flips the sign.
    PutSeg(kA, 0, 0, 100, 0);
    PutSeg(kB, 50, -50, 50, 50);
    g_set_i32(kDet, 7);
    ASSERT_EQ(Seg_HitDet(kA, kB, kDet), 1u);
    EXPECT_EQ(g_i32(kDet), 10000);
    PutSeg(kB, 50, 50, 50, -50);
    ASSERT_EQ(Seg_HitDet(kA, kB, kDet), 1u);
    EXPECT_EQ(g_i32(kDet), -10000);
    // A miss leaves the output alone.
    PutSeg(kB, 150, 50, 150, -50);
    // b now stands at x = 150, past a's end at 100. The 7 is put back because the hits above
    // overwrote it.
    g_set_i32(kDet, 7);
    EXPECT_EQ(Seg_HitDet(kA, kB, kDet), 0u);
    EXPECT_EQ(g_i32(kDet), 7);
}

}  // namespace
