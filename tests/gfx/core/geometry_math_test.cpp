// The geometry library's integer maths: sine and cosine from the sine table,
// the arc tangent, the square roots, and the 4.12 matrix and vector products,
// checked exactly against an integer model of the stated rules (32-bit
// wrapping sums of 32-bit products, arithmetic shifts, the output's width).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <random>
#include <utility>

#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "support/guest_machine.h"

namespace {

// The records lie 256 bytes apart. The largest written here is a matrix with its translation, 32
// bytes, so a test that fills one record leaves the others as they were.
constexpr GuestAddr kA = 0x900000;  // test records in the guest heap
constexpr GuestAddr kB = 0x900100;
constexpr GuestAddr kOut = 0x900200;
constexpr GuestAddr kAngles = 0x900300;

// ---- The model ----

// A 64-bit value taken to 32 bits, as the 32-bit arithmetic leaves it.
i32 W(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

using M3 = std::array<std::array<i32, 3>, 3>;

// a x b >> 12, each entry kept to 16 bits.
M3 ModelMul(const M3& a, const M3& b) {
    // Rows of a times columns of b. Three products of -32768 x -32768 sum to 3 x 2^30 =
    // 3221225472, which W wraps to -1073741824; the shift makes that -262144, and its low 16 bits
    // are 0.
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The sum is 64 bits wide because three products of 16-bit extremes pass the i32
            // range, and signed overflow in the model itself would be undefined.
            i64 sum = 0;
            for (int k = 0; k < 3; ++k) sum += static_cast<i64>(a[i][k]) * b[k][j];
            // The order counts: wrap to 32 bits, shift, then keep 16 bits. The shift is arithmetic
            // and rounds down, so a sum of -1 gives -1 and not 0.
            r[i][j] = static_cast<i16>(W(sum) >> 12);
        }
    return r;
}

// A whole turn is 4096 units and 1.0 is 4096, so one unit is pi / 2048 radians. Angle 1 gives 4096
// x sin(0.00153) = 6.28, rounded to 6; angle 2 gives 12.57, rounded to 13.
i32 ModelSin(i32 angle) { return static_cast<i32>(std::lround(4096.0 * std::sin((angle & 0xFFF) * M_PI / 2048.0))); }
// A cosine is the sine a quarter turn (1024) further on. Masking before the addition keeps an
// angle near INT_MAX from overflowing; ModelSin then masks the sum again.
i32 ModelCos(i32 angle) { return ModelSin((angle & 0xFFF) + 1024); }

// Rotation matrices for column vectors, with entries in units of 1/4096. The minus sign sits in
// the upper right for x and z but in the lower left for y. A letter other than x or y gives the z
// rotation.
M3 ModelRot(char axis, i32 angle) {
    const i32 c = ModelCos(angle), s = ModelSin(angle);
    switch (axis) {
        case 'x': return {{{4096, 0, 0}, {0, c, -s}, {0, s, c}}};
        case 'y': return {{{c, 0, s}, {0, 4096, 0}, {-s, 0, c}}};
        default: return {{{c, -s, 0}, {s, c, 0}, {0, 0, 4096}}};
    }
}

M3 Identity() { return {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}; }

// Nine i16 entries row by row, entry (i, j) at byte 2 x (3i + j), so the matrix ends at byte 18.
// The two bytes after it are left alone, which lets the tests keep a marker there.
void PutMatrix(GuestAddr a, const M3& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g_set_i16(a + 2 * (3 * i + j), static_cast<i16>(m[i][j]));
}
// Entries come back sign-extended, so they compare directly with the output of ModelMul, whose
// entries have been narrowed to 16 bits too.
M3 GetMatrix(GuestAddr a) {
    M3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = g_i16(a + 2 * (3 * i + j));
    return m;
}

// Without full_range the entries are -4096 to 4096, that is -1.0 to 1.0, as in real rotations.
// With it they take any 16-bit value, so that the row sums can pass 32 bits.
M3 RandomMatrix(std::mt19937& rng, bool full_range) {
    M3 m{};
    for (auto& row : m)
        for (i32& v : row) v = full_range ? static_cast<i16>(rng()) : static_cast<i32>(rng() % 8193) - 4096;
    return m;
}

class GeometryMath : public GuestTest {};

// ---- Trigonometry and roots ----

TEST_F(GeometryMath, TablesInTheDataImage) {
    // Entries 0, 4 and 8 of the nine are the diagonal, so i % 4 == 0 picks out the ones.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g_i16(kIdentityMatrix + 2 * i), (i % 4 == 0) ? 4096 : 0) << i;
    // The rotation builders are expected to leave this same 0 at byte 18 of their output, so the
    // bytes after the nine entries matter as well.
    EXPECT_EQ(g_u16(kIdentityMatrix + 18), 0);
    const i16 first[] = {0, 6, 13, 19};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_i16(kSineTable + 2 * i), first[i]);
    EXPECT_EQ(g_i16(kSineTable + 2 * 1024), 4096);
}

TEST_F(GeometryMath, SineAndCosineAreRoundedTableValues) {
    // Three whole turns, one of them below zero. A negative angle counts by its low 12 bits in
    // two's complement, so -1 stands for 4095.
    for (i32 a = -4096; a < 8192; ++a) {
        ASSERT_EQ(rsin(a), ModelSin(a)) << a;
        // The cosine is computed here with std::cos and not with ModelCos, so the quarter-turn
        // step is checked against an independent value.
        ASSERT_EQ(rcos(a), std::lround(4096.0 * std::cos((a & 0xFFF) * M_PI / 2048.0))) << a;
    }
    EXPECT_EQ(rsin(0), 0);
    EXPECT_EQ(rsin(1024), 4096);
    EXPECT_EQ(rsin(2048), 0);
    EXPECT_EQ(rsin(3072), -4096);
    EXPECT_EQ(rcos(0), 4096);
    EXPECT_EQ(rsin(INT_MIN + 1024), 4096);  // only the low 12 bits count
    // The low 12 bits of INT_MAX are all ones, which is 4095.
    EXPECT_EQ(rcos(INT_MAX), rcos(4095));
}

// Angles come out in units of 2048 to a half turn, but divided by 3.14 in place of pi. A half turn
// is therefore 3.14159 / 3.14 x 2048 = 2049.04, truncated to 2049, and a quarter turn is 1024.52,
// truncated to 1024.
TEST_F(GeometryMath, ArcTangentUsesThreePointOneFour) {
    EXPECT_EQ(ratan2(0, -1), 2049);  // a half turn
    EXPECT_EQ(ratan2(1, 0), 1024);
    EXPECT_EQ(ratan2(-1, 0), -1024);
    EXPECT_EQ(ratan2(0, 1), 0);
    EXPECT_EQ(ratan2(0, 0), 0);
    // The sign of a zero y counts: with x negative, +0 gives plus a half turn and -0 gives minus a
    // half turn, as atan2 defines it.
    EXPECT_EQ(ratan2(-0.0f, -1), -2049);
    EXPECT_EQ(ratan2(1, 1), 512);  // 512.26
    std::mt19937 rng(7);
    for (int i = 0; i < 100000; ++i) {
        // The factors 0.37 and 1.9 bring in coordinates that are not whole numbers, next to plain
        // integers from -10000 to 10000.
        const f32 y = static_cast<f32>(static_cast<i32>(rng() % 20001) - 10000) * ((rng() % 2) ? 1.0f : 0.37f);
        const f32 x = static_cast<f32>(static_cast<i32>(rng() % 20001) - 10000) * ((rng() % 2) ? 1.0f : 1.9f);
        const long double ref = std::atan2(static_cast<long double>(y), static_cast<long double>(x)) * 2048.0L *
                                (1.0L / 3.14L);
        // The cast truncates towards zero, so 512.26 and -512.26 give 512 and -512.
        ASSERT_EQ(ratan2(y, x), static_cast<i32>(ref)) << y << ", " << x;
        ASSERT_LE(std::abs(ratan2(y, x)), 2049);
    }
}

// SquareRoot0 takes the root of the integer itself, SquareRoot12 the root of the value over 4096.
// Both drop the fraction and give 0 for the negative inputs tried. 46340 squared is 2147395600,
// the last square within i32, and INT_MAX / 4096 is just under 524288, whose root is 724.07.
TEST_F(GeometryMath, SquareRootsTruncate) {
    EXPECT_EQ(SquareRoot0(-5), 0);
    EXPECT_EQ(SquareRoot0(0), 0);
    EXPECT_EQ(SquareRoot0(15), 3);
    EXPECT_EQ(SquareRoot0(16), 4);
    EXPECT_EQ(SquareRoot0(INT_MAX), 46340);
    EXPECT_EQ(SquareRoot12(4096 * 9), 3);
    EXPECT_EQ(SquareRoot12(4096 * 9 - 1), 2);
    EXPECT_EQ(SquareRoot12(-4096), 0);
    EXPECT_EQ(SquareRoot12(INT_MAX), 724);
    // Exactly the integer root around every square, and where long double
    // arithmetic gives it.
    for (i64 k = 0; k <= 46340; ++k)
        for (i64 d : {-1, 0, 1}) {
            const i64 v = k * k + d;
            // Besides values outside 0 to INT_MAX this skips k = 0 with d = 1: the value 1 has
            // root 1, while the check below would expect k, which is 0. The same value is tested
            // at k = 1 with d = 0.
            if (v < 0 || v > INT_MAX || (k == 0 && d == 1)) continue;
            ASSERT_EQ(SquareRoot0(static_cast<i32>(v)), static_cast<i32>(std::sqrt(static_cast<long double>(v))));
            // One below a square the truncated root drops to k - 1. One above it stays k, since
            // the next square is 2k + 1 further on.
            ASSERT_EQ(SquareRoot0(static_cast<i32>(v)), d < 0 ? k - 1 : k) << v;
            // 0.000244140625 is exactly 1/4096, so the multiplication changes the exponent and
            // adds no rounding.
            ASSERT_EQ(SquareRoot12(static_cast<i32>(v)),
                      static_cast<i32>(std::sqrt(static_cast<long double>(v) * 0.000244140625L)))
                << v;
        }
    // The exact steps of SquareRoot12 lie at 4096 x k squared, with k up to 724. At k = 1 the
    // value 4096 gives 1 and 4095 gives 0.
    for (i64 k = 0; k * k * 4096 <= INT_MAX; ++k)
        for (i64 d : {-1, 0}) {
            const i64 v = k * k * 4096 + d;
            if (v >= 0) {
                ASSERT_EQ(SquareRoot12(static_cast<i32>(v)), d < 0 ? k - 1 : k) << v;
            }
        }
}

// ---- Products ----

TEST_F(GeometryMath, MulMatrix0MatchesTheModelAndMayWriteAnInput) {
    std::mt19937 rng(11);
    // The ends of the range first: sums of two and of three products past 2^31.
    const M3 low{{{-32768, -32768, -32768}, {-32768, -32768, -32768}, {-32768, -32768, -32768}}};
    const M3 high{{{32767, 32767, 32767}, {32767, 32767, 32767}, {32767, 32767, 32767}}};
    const M3 mixed{{{-32768, 32767, -32768}, {32767, -32768, 32767}, {-32768, -32768, 32767}}};
    const std::pair<M3, M3> ends[] = {{low, low}, {high, high}, {low, high}, {mixed, low}, {mixed, mixed}};
    for (int i = 0; i < 2000 + 5; ++i) {
        const bool end = i < 5;
        // After the five end cases, even rounds give a the full range and rounds divisible by 3
        // give it to b, so small and extreme matrices meet in each combination.
        const M3 a = end ? ends[i].first : RandomMatrix(rng, i % 2 == 0);
        const M3 b = end ? ends[i].second : RandomMatrix(rng, i % 3 == 0);
        const M3 want = ModelMul(a, b);
        PutMatrix(kA, a);
        PutMatrix(kB, b);
        // A marker right behind the output matrix shows a write that goes past the nine entries.
        g_set_u16(kOut + 18, 0xBEEF);
        MulMatrix0(kA, kB, kOut);
        ASSERT_EQ(GetMatrix(kOut), want);
        EXPECT_EQ(g_u16(kOut + 18), 0xBEEF);  // only the 3x3 parts
        // The output may be the same record as an input, so an entry stored early must not be read
        // back as an input of a later one.
        MulMatrix0(kA, kB, kA);               // out = a
        ASSERT_EQ(GetMatrix(kA), want);
        // The call before left the product in kA, so a has to be put back before the next overlap
        // is tried. kB needs no such step, because the last call takes both of its inputs from kA.
        PutMatrix(kA, a);
        MulMatrix0(kA, kB, kB);  // out = b
        ASSERT_EQ(GetMatrix(kB), want);
        PutMatrix(kA, a);
        MulMatrix0(kA, kA, kA);  // both
        ASSERT_EQ(GetMatrix(kA), ModelMul(a, a));
    }
}

TEST_F(GeometryMath, AxisRotationsMultiplyFromTheLeft) {
    std::mt19937 rng(12);
    // The angle is any 32-bit value and ModelRot reduces it to 12 bits. The rotation stands on the
    // left of the product and the result replaces the matrix in place; the two bytes after it must
    // survive.
    for (int i = 0; i < 3000; ++i) {
        const M3 m = RandomMatrix(rng, i % 2 == 0);
        const i32 angle = static_cast<i32>(rng());
        for (char axis : {'x', 'y', 'z'}) {
            PutMatrix(kA, m);
            g_set_u16(kA + 18, 0x1234);
            if (axis == 'x') RotMatrixX(angle, kA);
            if (axis == 'y') RotMatrixY(angle, kA);
            if (axis == 'z') RotMatrixZ(angle, kA);
            ASSERT_EQ(GetMatrix(kA), ModelMul(ModelRot(axis, angle), m)) << axis << " " << angle;
            ASSERT_EQ(g_u16(kA + 18), 0x1234);
        }
    }
}

// One builder under test. The letters of order are walked from the left, each rotation multiplied
// onto the left of the product so far, so "zyx" stands for X x Y x Z.
struct RotOrder {
    const char* name;
    void (*fn)(GuestAddr, GuestAddr) noexcept;
    const char* order;  // the axes in the order they are applied
};

class RotationOrder : public GeometryMath, public ::testing::WithParamInterface<RotOrder> {};

TEST_P(RotationOrder, BuildsFromTheIdentityAndKeepsTheTranslation) {
    const RotOrder& o = GetParam();
    std::mt19937 rng(13);
    for (int i = 0; i < 3000; ++i) {
        // The angles are stored as i16 in the order x, y, z, so ang[*p - 'x'] finds the one that
        // belongs to an axis letter.
        const i32 ang[3] = {static_cast<i16>(rng()), static_cast<i16>(rng()), static_cast<i16>(rng())};
        for (int k = 0; k < 3; ++k) g_set_i16(kAngles + 2 * k, static_cast<i16>(ang[k]));
        g_fill(kA, 0x5A, 32);
        o.fn(kAngles, kA);
        M3 want = Identity();
        // The model must multiply in the same order as the builder, starting from the identity.
        // Each product drops its low 12 bits, so another grouping of the same rotations could
        // differ in the last units.
        for (const char* p = o.order; *p; ++p) want = ModelMul(ModelRot(*p, ang[*p - 'x']), want);
        ASSERT_EQ(GetMatrix(kA), want) << o.name << " " << ang[0] << " " << ang[1] << " " << ang[2];
        ASSERT_EQ(g_u16(kA + 18), 0);                                 // from the identity matrix
        for (u32 k = 20; k < 32; ++k) ASSERT_EQ(g_u8(kA + k), 0x5A);  // translation untouched
        // Close to the real rotation: within 3 units of 4096 for every entry.
        if (i < 300) {
            // The same rotations in double precision, scaled to 1.0 and without any truncation, to
            // show that the integer model stays near the true matrix.
            auto real = [&](char axis) {
                const double a = ang[axis - 'x'] * M_PI / 2048.0, c = std::cos(a), s = std::sin(a);
                if (axis == 'x') return std::array<double, 9>{1, 0, 0, 0, c, -s, 0, s, c};
                if (axis == 'y') return std::array<double, 9>{c, 0, s, 0, 1, 0, -s, 0, c};
                return std::array<double, 9>{c, -s, 0, s, c, 0, 0, 0, 1};
            };
            std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
            for (const char* p = o.order; *p; ++p) {
                const auto q = real(*p);
                std::array<double, 9> t{};
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        for (int k = 0; k < 3; ++k) t[3 * a + b] += q[3 * a + k] * r[3 * k + b];
                // The product is gathered in t because every entry of the old r is still needed
                // until the last one is done.
                r = t;
            }
            // This compares the model with the real rotation. The guest matrix was found equal to
            // the model above, so the bound holds for it too. The 3 units leave room for the
            // rounded sines and for the bits dropped by the products.
            for (int k = 0; k < 9; ++k) ASSERT_NEAR(want[k / 3][k % 3], 4096.0 * r[k], 3.0) << o.name;
        }
    }
    // Zero angles give the identity.
    g_fill(kAngles, 0, 6);
    o.fn(kAngles, kA);
    EXPECT_EQ(GetMatrix(kA), Identity());
}

// The identity and sine tables are read as they stand in guest memory: a
// changed identity matrix is the one turned, and a sine of -32768 or a
// cosine of 32768 from a changed sine table gives the products of the
// integer rules all the same.
TEST_P(RotationOrder, TakesTheTablesAsTheyStand) {
    const RotOrder& o = GetParam();
    std::mt19937 rng(15);
    const M3 start = RandomMatrix(rng, true);
    // Any 16-bit matrix in place of the identity. A builder that wrote ones and zeros of its own
    // would not arrive at the products expected below.
    PutMatrix(kIdentityMatrix, start);
    g_set_i16(kSineTable + 2 * 100, -32768);
    // Sine and cosine by the table's rule: the first quarter mirrored in the
    // second, negative in the second half turn.
    auto sine = [](i32 angle) {
        // k is the place within the half turn, and past the quarter it is mirrored. Angle 0x401
        // reads entry 0x3FF and 0x400 reads entry 0x400, so the table is used from 0 to 0x400
        // inclusive.
        const u32 a = static_cast<u32>(angle), k = a & 0x7FF;
        const i32 mag = g_i16(kSineTable + 2 * ((a & 0x400) ? 0x800 - k : k));
        // The sign is applied in 32 bits, so -32768 turns into 32768, which would not fit an i16.
        // The cosine of 0x464 gets there: it is the sine of 0x864, in the negative half, at entry
        // 100.
        return (a & 0x800) ? -mag : mag;
    };
    auto rot = [&sine](char axis, i32 angle) {
        const i32 c = sine(angle + 0x400), s = sine(angle);
        switch (axis) {
            case 'x': return M3{{{4096, 0, 0}, {0, c, -s}, {0, s, c}}};
            case 'y': return M3{{{c, 0, s}, {0, 4096, 0}, {-s, 0, c}}};
            default: return M3{{{c, -s, 0}, {s, c, 0}, {0, 0, 4096}}};
        }
    };
    // Sines of -32768 (angle 100), cosines of 32768 (0x464), and both;
    // whole turns, which turn nothing, with the table's own 0 and 4096 for
    // them and then with other values there.
    const i32 cases[][3] = {{100, 100, 100}, {0x464, 0x464, 0x464}, {100, 7, 0x464}, {3000, 100, 0x464}, {5, 6, 7},
                            {0, 0, 0},       {4096, 0, -4096},      {0, 100, 0},     {8192, 5, 0}};
    // With 0 and 4096 in the table a zero angle multiplies by the identity and changes nothing.
    // With 1 and 4095 it becomes a real product, so a zero angle cannot be skipped without looking
    // at the table.
    for (const std::array<i16, 2> zero : {std::array<i16, 2>{0, 4096}, std::array<i16, 2>{1, 4095}}) {
        g_set_i16(kSineTable, zero[0]);
        g_set_i16(kSineTable + 2 * 0x400, zero[1]);
        for (const auto& ang : cases) {
            for (int k = 0; k < 3; ++k) g_set_i16(kAngles + 2 * k, static_cast<i16>(ang[k]));
            o.fn(kAngles, kA);
            // The expected product starts from the matrix placed in the identity table, not from
            // Identity().
            M3 want = start;
            for (const char* p = o.order; *p; ++p) want = ModelMul(rot(*p, ang[*p - 'x']), want);
            EXPECT_EQ(GetMatrix(kA), want) << o.name << " " << ang[0] << " " << ang[1] << " " << ang[2] << ", sine "
                                           << zero[0] << " and cosine " << zero[1] << " at 0";
        }
    }
}

// Read from right to left, each order string spells the matrix product: RotMatrixYXZ applies z, x,
// y and so is Y x X x Z. Plain RotMatrix is X x Y x Z.
INSTANTIATE_TEST_SUITE_P(All, RotationOrder,
                         ::testing::Values(RotOrder{"RotMatrix", RotMatrix, "zyx"},
                                           RotOrder{"RotMatrixYXZ", RotMatrixYXZ, "zxy"},
                                           RotOrder{"RotMatrixZXY", RotMatrixZXY, "yxz"},
                                           RotOrder{"RotMatrixZYX", RotMatrixZYX, "xyz"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryMath, MatrixVectorProducts) {
    std::mt19937 rng(14);
    for (int i = 0; i < 3000; ++i) {
        const M3 m = RandomMatrix(rng, true);
        PutMatrix(kA, m);
        const i32 sv[3] = {static_cast<i16>(rng()), static_cast<i16>(rng()), static_cast<i16>(rng())};
        const i32 lv[3] = {static_cast<i32>(rng()), static_cast<i32>(rng()), static_cast<i32>(rng()) >> 12};
        // A row times a vector in 64 bits. The callers apply W and the shift themselves, because
        // the results are kept at different widths.
        auto row = [&](int r, const i32* v) {
            i64 s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<i64>(m[r][k]) * v[k];
            return s;
        };
        // ApplyMatrix: i16 vector to i32.
        for (int k = 0; k < 3; ++k) g_set_i16(kB + 2 * k, static_cast<i16>(sv[k]));
        // ApplyMatrix stores the shifted sums as full i32 values, while ApplyMatrixSV stores their
        // low 16 bits.
        ApplyMatrix(kA, kB, kOut);
        for (int r = 0; r < 3; ++r) ASSERT_EQ(g_i32(kOut + 4 * r), W(row(r, sv)) >> 12);
        // ApplyMatrixSV, also in place.
        ApplyMatrixSV(kA, kB, kOut);
        for (int r = 0; r < 3; ++r) ASSERT_EQ(g_i16(kOut + 2 * r), static_cast<i16>(W(row(r, sv)) >> 12));
        // Here the output replaces the input vector, so all three components must be used before
        // the first result lands on them. kB is filled afresh for the next product.
        ApplyMatrixSV(kA, kB, kB);
        for (int r = 0; r < 3; ++r) ASSERT_EQ(g_i16(kB + 2 * r), static_cast<i16>(W(row(r, sv)) >> 12));
        // ApplyMatrixLV: products of i32 components wrap at 32 bits.
        for (int k = 0; k < 3; ++k) g_set_i32(kB + 4 * k, lv[k]);
        // A 16-bit entry times a 32-bit component can reach 2^46. Unsigned arithmetic keeps the
        // sum modulo 2^32 with defined behaviour, and the sign returns in the cast before the
        // shift.
        auto lrow = [&](int r) {
            u32 s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<u32>(m[r][k]) * static_cast<u32>(lv[k]);
            return static_cast<i32>(s) >> 12;
        };
        ApplyMatrixLV(kA, kB, kOut);
        for (int r = 0; r < 3; ++r) ASSERT_EQ(g_i32(kOut + 4 * r), lrow(r));
        // ApplyRotMatrixLV: the same through the rotation register.
        SetRotMatrix(kA);
        // ApplyMatrixLV has just left the same expected numbers here. Clearing them makes sure
        // that the register form wrote its own.
        g_fill(kOut, 0, 16);
        ApplyRotMatrixLV(kB, kOut);
        for (int r = 0; r < 3; ++r) ASSERT_EQ(g_i32(kOut + 4 * r), lrow(r));
    }
}

TEST_F(GeometryMath, ScaleTransposeAndOuterProduct) {
    std::mt19937 rng(15);
    for (int i = 0; i < 3000; ++i) {
        const M3 m = RandomMatrix(rng, true);
        // Three kinds of factor: signed ones of varied magnitude, ones from 0 to just under 2.0
        // (8192 is 2.0), and any 32-bit value, whose products must wrap.
        const i32 s[3] = {static_cast<i32>(rng()) >> (rng() % 20), static_cast<i32>(rng() % 8192),
                          static_cast<i32>(rng())};
        PutMatrix(kA, m);
        for (int k = 0; k < 3; ++k) g_set_i32(kB + 4 * k, s[k]);
        ScaleMatrix(kA, kB);
        // Column c is multiplied by factor c, so the scale acts on the input axes of the matrix.
        // The product is wrapped to 32 bits, shifted, then cut to 16.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(g_i16(kA + 2 * (3 * r + c)), static_cast<i16>(W(static_cast<i64>(m[r][c]) * s[c]) >> 12));

        // ScaleMatrix worked in place, so the original matrix goes back before it is transposed.
        PutMatrix(kA, m);
        TransposeMatrix(kA, kOut);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(g_i16(kOut + 2 * (3 * r + c)), m[c][r]);

        const i32 a[3] = {static_cast<i32>(rng()), static_cast<i32>(rng()) >> 16, static_cast<i32>(rng() % 9000)};
        const i32 b[3] = {static_cast<i32>(rng()) >> 16, static_cast<i32>(rng()), static_cast<i32>(rng()) >> 20};
        for (int k = 0; k < 3; ++k) {
            g_set_i32(kA + 4 * k, a[k]);
            g_set_i32(kB + 4 * k, b[k]);
        }
        // The expected components are the plain cross product kept to 32 bits. In spite of the 12
        // in the name no shift is applied.
        OuterProduct12(kA, kB, kOut);
        ASSERT_EQ(g_i32(kOut), W(static_cast<i64>(a[1]) * b[2] - static_cast<i64>(a[2]) * b[1]));
        ASSERT_EQ(g_i32(kOut + 4), W(static_cast<i64>(a[2]) * b[0] - static_cast<i64>(a[0]) * b[2]));
        ASSERT_EQ(g_i32(kOut + 8), W(static_cast<i64>(a[0]) * b[1] - static_cast<i64>(a[1]) * b[0]));
    }
}

TEST_F(GeometryMath, Averages) {
    std::mt19937 rng(16);
    for (int i = 0; i < 3000; ++i) {
        // The weights add up to 4096, that is 1.0, and wa up to 8192 makes wb negative in part of
        // the rounds. Every fifth round takes any 32-bit wb, to reach sums that wrap.
        const i32 wa = static_cast<i32>(rng() % 8193), wb = (i % 5 == 0) ? static_cast<i32>(rng()) : 4096 - wa;
        for (u32 k = 0; k < 8; ++k) {
            g_set_u8(kA + k, static_cast<u8>(rng()));
            g_set_u8(kB + k, static_cast<u8>(rng()));
        }
        LoadAverageShort0(kA, kB, wa, wb, kOut);
        for (u32 k = 0; k < 3; ++k)
            ASSERT_EQ(g_i16(kOut + 2 * k), static_cast<i16>(W(static_cast<i64>(g_i16(kA + 2 * k)) * wa +
                                                              static_cast<i64>(g_i16(kB + 2 * k)) * wb) >>
                                                            12));
        // The marker goes in after LoadAverageShort0, whose three i16 results cover this byte.
        // LoadAverageCol writes three bytes and must leave the fourth.
        g_set_u8(kOut + 3, 0x77);
        LoadAverageCol(kA, kB, wa, wb, kOut);
        for (u32 k = 0; k < 3; ++k)
            ASSERT_EQ(g_u8(kOut + k),
                      static_cast<u8>(W(static_cast<i64>(g_u8(kA + k)) * wa + static_cast<i64>(g_u8(kB + k)) * wb) >>
                                      12));
        ASSERT_EQ(g_u8(kOut + 3), 0x77);
    }
    // A colour byte average above 255 keeps its low byte.
    const u8 a[3] = {255, 200, 0}, b[3] = {255, 200, 0};
    g_write(kA, a, 3);
    g_write(kB, b, 3);
    // Both weights are 1.0, so the bytes add: 255 + 255 = 510 = 0x1FE leaves 0xFE, and 200 + 200 =
    // 400 = 0x190 leaves 0x90.
    LoadAverageCol(kA, kB, 4096, 4096, kOut);
    EXPECT_EQ(g_u8(kOut), 0xFE);
    EXPECT_EQ(g_u8(kOut + 1), 0x90);
}

// trunc(c x 4096 / sqrt(x² + y² + z²)) in long double, the sum of squares
// 32-bit, a zero length taken as 1.
i16 ReferenceNormal(i32 c, i32 x, i32 y, i32 z) {
    // The largest sum is 3 x 2^30, so one that does not fit an i32 wraps to a negative number and
    // never to a small positive one. Its square root is then NaN.
    const i32 sum = W(static_cast<i64>(x) * x + static_cast<i64>(y) * y + static_cast<i64>(z) * z);
    long double len = std::sqrt(static_cast<long double>(sum));
    if (len == 0) len = 1;
    const long double q = static_cast<long double>(c * 4096) / len;
    // A NaN quotient fails both comparisons and becomes INT_MIN, whose low 16 bits are 0. That is
    // how a vector that is too long ends as zero. The test also keeps the cast inside its defined
    // range.
    const i32 t = (q > -2147483649.0L && q < 2147483648.0L) ? static_cast<i32>(q) : INT_MIN;
    return static_cast<i16>(t);
}

TEST_F(GeometryMath, VectorNormalSScalesBothTriples) {
    std::mt19937 rng(17);
    for (int i = 0; i < 100000; ++i) {
        i32 v[6];
        // Shifting by 0 to 15 mixes long vectors with very short ones, down to components of 0 and
        // -1.
        const int shift = static_cast<int>(rng() % 16);
        for (i32& c : v) c = static_cast<i16>(rng()) >> shift;
        if (i % 50 == 0) v[0] = v[1] = v[2] = 0;
        for (u32 k = 0; k < 6; ++k) g_set_i16(kA + 2 * k, static_cast<i16>(v[k]));
        VectorNormalS(kA, kOut);
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(g_i16(kOut + 6 * t + 2 * k),
                          ReferenceNormal(v[3 * t + k], v[3 * t], v[3 * t + 1], v[3 * t + 2]))
                    << v[3 * t] << " " << v[3 * t + 1] << " " << v[3 * t + 2];
    }
    // Exact lengths and the cases at the edges.
    const i16 in[6] = {3, 4, 0, 0, 0, 0};
    g_write(kA, in, 12);
    // The lengths are worked out from the input before it is overwritten: 4/5 x 4096 = 3276.8 must
    // still come from 3 and 4, although 2457 has taken the place of the 3.
    VectorNormalS(kA, kA);       // in place
    EXPECT_EQ(g_i16(kA), 2457);  // 3/5 x 4096 = 2457.6
    EXPECT_EQ(g_i16(kA + 2), 3276);
    EXPECT_EQ(g_i16(kA + 6), 0);  // a zero vector stays zero
    // A length above 46340 wraps the sum of squares: nothing comes out.
    const i16 big[6] = {-32768, 30000, 20000, 0, 0, -5};
    g_write(kA, big, 12);
    // 32768² + 30000² + 20000² = 2373741824 passes 2147483647 and wraps. The second triple (0, 0,
    // -5) still gives -4096, so the two are scaled independently.
    VectorNormalS(kA, kOut);
    EXPECT_EQ(g_i16(kOut), 0);
    EXPECT_EQ(g_i16(kOut + 2), 0);
    EXPECT_EQ(g_i16(kOut + 10), -4096);
}

}  // namespace
