// The angle kit: the documented turns as a table, then every current and
// target angle for a few steps against the rules the turns must keep (at most
// the step, the short way or never across the back, landing on a target
// within reach); the refined root against libm; look-at angles, local moves
// and the vector toward a point against models written here.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/object_record.h"
#include "support/guest_machine.h"

namespace {

// The three vectors lie 16 bytes apart and take 6 bytes each, so writing one never touches the
// next.
constexpr GuestAddr kA = 0x610000, kB = 0x610010, kOut = 0x610020, kObj = 0x611000;

// Writes a guest vector: three signed 16-bit words at offsets 0, 2 and 4.
void Point(GuestAddr at, i16 x, i16 y, i16 z) {
    g_set_i16(at, x);
    g_set_i16(at + 2, y);
    g_set_i16(at + 4, z);
}

// Brings an angle into -2048..2047 by flipping bit 11 and subtracting its weight. 4090 becomes
// 2042 - 2048 = -6, and 2048 becomes -2048, so the exact half turn counts as negative.
i32 Signed12(i32 a) { return ((a & 0xFFF) ^ 0x800) - 0x800; }

class Angles : public GuestTest {};

TEST_F(Angles, DocumentedTurns) {
    EXPECT_EQ(Angle_Approach(0, 100, 2048), -100);  // bit 11 set: the negative way
    EXPECT_EQ(Angle_Approach(0, 100, 2047), 100);
    EXPECT_EQ(Angle_Approach(10, 100, 20), 10);
    EXPECT_EQ(Angle_Approach(4090, 100, 5), 11);  // across 0 the short way
    EXPECT_EQ(Angle_Approach(5, 100, 4090), -11);
    // The target 2096 is -2000 when signed. The short way from 500 would be forward by 1596, but
    // that passes the back, so the turn goes the other way.
    EXPECT_EQ(Angle_ApproachLim(500, 64, 2096, 768), -64);  // -2000 lies beyond -768
    EXPECT_EQ(Angle_ApproachLim(500, 64, 600, 768), 64);
    EXPECT_EQ(Angle_ApproachLim(0, 64, 2000, 768), 64);    // beyond +768: forward only
    EXPECT_EQ(Angle_ApproachLim(2096, 64, 2096, 768), 0);  // on the target: no turn, either side
    EXPECT_EQ(Angle_ApproachLim(2000, 64, 2000, 768), 0);
    EXPECT_EQ(Angle_Diff(100, 50), -50);
    // 100 - 4000 is -3900, and one full turn of 4096 more gives 196.
    EXPECT_EQ(Angle_Diff(4000, 100), 196);
    EXPECT_EQ(Angle_Diff(0, 2048), -2048);
    EXPECT_EQ(Angle_Diff(0, 2047), 2047);
}

TEST_F(Angles, ShortWayTurnsKeepTheirRules) {
    for (i32 step : {1, 64, 100, 2047}) {
        // The strides 5 and 7 keep the run short, yet the pairs still meet many different
        // differences. ASSERT is used so that a broken rule stops at its first pair instead of
        // printing a flood.
        for (i32 current = 0; current < 4096; current += 5) {
            for (i32 target = 0; target < 4096; target += 7) {
                const i32 turn = Angle_Approach(current, step, target);
                const i32 want = Signed12(target - current);
                ASSERT_LE(std::abs(turn), step) << current << " " << target;
                ASSERT_TRUE(turn == 0 || (turn > 0) == (want > 0)) << current << " " << target;
                // This fixes the size exactly: the full step, or the whole rest when that is
                // smaller.
                ASSERT_EQ(std::abs(turn), std::min(std::abs(want), step)) << current << " " << target;
                if (std::abs(want) <= step) {
                    // The sum may pass 4095, as 4090 + 11 = 4101 does, so it is masked before it
                    // is compared with the target 5.
                    ASSERT_EQ((current + turn) & 0xFFF, target) << current << " " << target;
                }
            }
        }
    }
}

// A head within its limits turns toward a target beyond them on the target's
// side only, so the unwrapped angle never passes the back (+-2048).
TEST_F(Angles, LimitedTurnsNeverCrossTheBack) {
    for (i32 limit : {512, 768, 1500}) {
        for (i32 step : {16, 80, 300}) {
            // sc is the signed angle and stays inside the limits. It is kept beside the masked
            // current because only the unwrapped sum can show a pass across the back.
            for (i32 sc = -limit; sc <= limit; sc += 9) {
                const i32 current = sc & 0xFFF;
                for (i32 target = 0; target < 4096; target += 11) {
                    const i32 turn = Angle_ApproachLim(current, step, target, limit);
                    const i32 t = Signed12(target);
                    ASSERT_LE(std::abs(turn), step);
                    if (std::abs(t) <= limit) {
                        // Inside the limits the short way cannot cross the back, so both functions
                        // must agree.
                        ASSERT_EQ(turn, Angle_Approach(current, step, target));
                    } else {
                        // Beyond a limit the target's sign alone chooses the side, even where the
                        // other way round is shorter.
                        ASSERT_TRUE(t > 0 ? turn >= 0 : turn <= 0) << sc << " " << target;
                        ASSERT_GT(sc + turn, -2048);
                        ASSERT_LT(sc + turn, 2048);
                    }
                    // A target within reach on the side being turned to is met.
                    const i32 forward = (target - current) & 0xFFF;
                    const i32 back = (current - target) & 0xFFF;
                    // The distance is measured in the direction really turned. From -500 to a
                    // target of 1200 with limit 768 that is 1700 forward.
                    const i32 reach = t > limit ? forward : t < -limit ? back : std::abs(Signed12(target - current));
                    if (reach <= step) {
                        ASSERT_EQ((current + turn) & 0xFFF, target) << sc << " " << target;
                    }
                }
            }
        }
    }
}

TEST_F(Angles, ValueApproachStopsOnTheTarget) {
    // The step is given without a sign and applied toward the target. The result is 1 once the
    // value stands on the target, also when it was there from the start. From 20 a step of 10
    // would pass 25, so the value stops at 25.
    struct Case {
        i16 start;
        i32 step, target;
        i16 after;
        u32 result;
    } cases[] = {{0, 10, 25, 10, 0},   {20, 10, 25, 25, 1},    {25, 10, 25, 25, 1},
                 {0, 10, -25, -10, 0}, {-20, 10, -25, -25, 1}, {100, 300, -100, -100, 1}};
    for (const Case& c : cases) {
        g_set_i16(kA, c.start);
        // A guard in the next word: it survives only if the function writes 16 bits and no more.
        g_set_u16(kA + 2, 0xBEEF);
        EXPECT_EQ(Value_Approach(kA, c.step, c.target), c.result) << c.start << " " << c.target;
        EXPECT_EQ(g_i16(kA), c.after);
        EXPECT_EQ(g_u16(kA + 2), 0xBEEF);
    }
}

TEST_F(Angles, TurningToAPointStoresTheSumUnmasked) {
    ObjectRecord& o = ObjAt(kObj);
    // The object's position vector lies at offset 0x40; the angle checks below measure from the
    // same address.
    Point(kObj + 0x40, 0, 0, 0);
    Point(kB, 50, 0, 1000);  // yaw of the point: 32
    o.yaw = 4090;
    Obj_TurnToPoint(kObj, 100, kB);
    EXPECT_EQ(o.yaw, 4090 + Angle_Approach(4090, 100, static_cast<i32>(Angle_XZ(kObj + 0x40, kB))));
    // From 4090 to 32 is 38 units across 0, less than the step of 100, so 4128 is stored. Code
    // that reads yaw must not expect it below 4096.
    EXPECT_GT(o.yaw, 4095);
    EXPECT_EQ(Angle_DiffTo(kObj + 0x40, kB, 4090), Signed12(static_cast<i32>(Angle_XZ(kObj + 0x40, kB)) - 4090));
    EXPECT_EQ(Angle_DiffTo(kObj + 0x40, kB, 0), static_cast<i32>(Angle_XZ(kObj + 0x40, kB)));
}

TEST_F(Angles, RefinedRootIsWithinOneOfTheRootBelowTwoToThe31) {
    // The fixed seed gives the same numbers in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<u32> ns = {0, 1, 2, 3, 4, 15, 16, 17, 99, 100, 65535, 65536, 0x7FFFFFFF, 0x7FFF0001};
    for (int i = 0; i < 4000; ++i) ns.push_back(rng() & 0x7FFFFFFF);
    // 46340 is the largest root whose square stays below 2^31. Squares and the numbers just below
    // them are where a whole-number root changes, so they are tested on purpose.
    for (u32 r = 1; r < 46341; r += 97) {
        ns.push_back(r * r);
        ns.push_back(r * r - 1);
    }
    for (u32 n : ns) {
        const double root = std::sqrt(static_cast<double>(n));
        EXPECT_LE(std::fabs(static_cast<double>(Sqrt_Refined(n)) - root), 1.0) << n;
    }
    // With the top bit set the result is 0 and not a root, so a caller has to keep its squared
    // distance below 2^31.
    for (u32 n : {0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0x9ABCDEF0u}) EXPECT_EQ(Sqrt_Refined(n), 0u) << n;
    EXPECT_EQ(Dist2_XZ(kA, kA), 0u);
    Point(kA, -3, 1000, 4);
    Point(kB, 0, -999, 0);
    // Only x and z count: 3 x 3 + 4 x 4 = 25, although the heights differ by 1999.
    EXPECT_EQ(Dist2_XZ(kA, kB), 25u);
}

TEST_F(Angles, LookAtGivesPitchYawTurnedRoundAndNoRoll) {
    // The last case lies straight along y, so the horizontal distance used for the pitch is 0.
    struct Case {
        i16 dx, dy, dz;
    } cases[] = {{0, 0, 1000}, {1000, 0, 0}, {0, 1000, 1000}, {-300, -400, 200}, {0, 0, -1000}, {0, 500, 0}};
    for (const Case& c : cases) {
        Point(kA, 100, 200, 300);
        Point(kB, static_cast<i16>(100 + c.dx), static_cast<i16>(200 + c.dy), static_cast<i16>(300 + c.dz));
        // Filled beforehand, so the zero roll must have been written by the call.
        g_set_u16(kOut + 4, 0xFFFF);
        Angles_LookAt(kA, kB, kOut);
        const u32 h = Sqrt_Refined(static_cast<u32>(c.dx * c.dx + c.dz * c.dz));
        EXPECT_EQ(g_i16(kOut), static_cast<i16>(ratan2(c.dy, static_cast<f32>(h)))) << c.dx << c.dy << c.dz;
        // The half turn is added without a mask. A point straight along +z therefore gives 2048,
        // as the check after the loop states.
        EXPECT_EQ(g_i16(kOut + 2), static_cast<i16>(ratan2(c.dx, c.dz) + 2048));
        EXPECT_EQ(g_i16(kOut + 4), 0);
    }
    Point(kB, 100, 200, 1300);
    Angles_LookAt(kA, kB, kOut);
    EXPECT_EQ(g_i16(kOut), 0);
    EXPECT_EQ(g_i16(kOut + 2), 2048);
}

// The move goes through the object's rotation: yaw 1024 turns +z into +x.
TEST_F(Angles, LocalMovesAndTurnedVectors) {
    // Compared again at the end: the calls between must give back all the scratch memory they
    // take.
    const u32 depth = Scratch_Depth();
    ObjectRecord& o = ObjAt(kObj);
    o.pitch = o.roll = 0;
    o.yaw = 1024;
    // Has to follow the angles, since the matrix at 0x20 is built from them.
    RotMatrixYXZ(kObj + 0x48, kObj + 0x20);
    o.x = 32760;
    o.y = 5;
    o.z = -7;
    Point(kA, 0, -3, 100);
    Obj_MoveLocal(kObj, kA);
    // 32860 does not fit in 16 bits and becomes -32676. The local z of 100 lands entirely on x, so
    // z keeps its -7 and y moves from 5 to 2.
    EXPECT_EQ(o.x, static_cast<i16>(32760 + 100));  // wraps at 16 bits
    EXPECT_EQ(o.y, 2);
    EXPECT_EQ(o.z, -7);

    for (i32 angle : {0, 512, 1024, 1500, 2048, 3072}) {
        Point(kA, 300, 77, -100);
        Vec_RotY(kOut, kA, angle);
        const i32 s = rsin(angle), c = rcos(angle);
        // Sine and cosine are scaled so that 4096 is one, hence the shift by 12. At 1024 the sine
        // is 4096 and the cosine 0, so x becomes -100 and z -300.
        EXPECT_EQ(g_i16(kOut), static_cast<i16>((c * 300 + s * -100) >> 12)) << angle;
        EXPECT_EQ(g_i16(kOut + 2), 77);
        EXPECT_EQ(g_i16(kOut + 4), static_cast<i16>((-s * 300 + c * -100) >> 12)) << angle;
    }
    Point(kA, 0, 0, 100);
    Vec_RotY(kA, kA, 1024);  // in place
    EXPECT_EQ(g_i16(kA), 100);
    EXPECT_EQ(Scratch_Depth(), depth);
}

TEST_F(Angles, VectorTowardAPointSplitsTheSpeedByThePitch) {
    // The third speed has a bit above the low 16, which the function must ignore: it counts as 64.
    struct Case {
        i16 dx, dy, dz;
        u32 speed;
    } cases[] = {{0, 0, 1000, 200}, {300, 400, 0, 200}, {0, -500, 500, 0x10000 + 64}, {-100, 100, -100, 4096}};
    for (const Case& c : cases) {
        Point(kA, 10, 20, 30);
        Point(kB, static_cast<i16>(10 + c.dx), static_cast<i16>(20 + c.dy), static_cast<i16>(30 + c.dz));
        Vec_Toward(kA, kB, c.speed, kOut);
        const i32 s = static_cast<i32>(c.speed & 0xFFFF);
        // The horizontal distance is cut to a whole number before the angle is taken; the model
        // has to do the same or its pitch could differ by a unit.
        const i32 p = ratan2(c.dy, static_cast<f32>(
                                       static_cast<i32>(std::sqrt(static_cast<double>(c.dx * c.dx + c.dz * c.dz)))));
        // The result holds no sideways part: y takes the sine share of the speed and z the cosine
        // share. For (300, 400, 0) at speed 200 that is about 160 and 120.
        EXPECT_EQ(g_i16(kOut), 0);
        EXPECT_EQ(g_i16(kOut + 2), static_cast<i16>((s * rsin(p)) >> 12)) << c.dy;
        EXPECT_EQ(g_i16(kOut + 4), static_cast<i16>((s * rcos(p)) >> 12)) << c.dy;
    }
}

}  // namespace
