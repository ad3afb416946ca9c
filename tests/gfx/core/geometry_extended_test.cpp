// The software extended-precision numbers give the same bits as the x87
// long double on every floating-point step of the geometry library, and the
// right values where the answer is known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gfx/core/geometry_extended.h"

namespace {

using geom::SoftExt;

u32 Bits(f32 f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}
f32 FromBits(u32 b) {
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Integers with every magnitude from 1 to 2^31, both signs and the extremes.
[[maybe_unused]] i32 AnyInt(std::mt19937& rng) {
    const u32 r = rng();
    switch (r % 8) {
        case 0: return static_cast<i32>(rng());
        case 1: return static_cast<i32>(rng()) >> (rng() % 31);
        case 2: return static_cast<i32>(rng() % 2001) - 1000;
        case 3: {
            const i32 e[] = {0, 1, -1, INT_MAX, INT_MIN, INT_MIN + 1, 160, 120, 320};
            return e[rng() % 9];
        }
        default: return static_cast<i32>(rng()) >> (8 + rng() % 20);
    }
}

// Floats of every kind: normal over the whole range, subnormal, zeros,
// infinities and (when asked) NaNs.
[[maybe_unused]] f32 AnyFloat(std::mt19937& rng, bool nan) {
    const u32 r = rng() % 16;
    if (r == 0) return FromBits(rng() & 0x807FFFFFu);  // subnormal or zero
    if (r == 1) return FromBits((rng() & 0x80000000u) | 0x7F800000u);
    if (r == 2 && nan) return FromBits((rng() & 0x80000000u) | 0x7FC00000u | (rng() & 0x3FFFFF));
    if (r < 8) return static_cast<f32>(static_cast<i32>(rng()) >> (rng() % 31)) / 8.0f;
    u32 b = rng();
    if ((b & 0x7F800000u) == 0x7F800000u) b &= 0xBFFFFFFFu;
    return FromBits(b);
}

TEST(SoftExt, KnownResults) {
    const auto project = geom::ProjectAxis<SoftExt>;
    EXPECT_EQ(project(160, 100 * 320, 1000), 192.0f);
    EXPECT_EQ(project(0, 1, 3), 1.0f / 3.0f);
    EXPECT_EQ(project(0, -2, 3), -2.0f / 3.0f);
    EXPECT_EQ(project(10, 0, 7), 10.0f);
    EXPECT_EQ(project(0, 5, 0), std::numeric_limits<f32>::infinity());
    EXPECT_EQ(project(0, -5, 0), -std::numeric_limits<f32>::infinity());
    // 0 / 0 is the default NaN, negative and quiet.
    EXPECT_EQ(Bits(project(0, 0, 0)), 0xFFC00000u);
    // A sum exactly half-way between two floats rounds to even.
    EXPECT_EQ(project(16777216, 1, 1), 16777216.0f);
    EXPECT_EQ(project(16777216, 3, 1), 16777220.0f);
    // 2^24 + 1 + 1/2^30 is just above the half-way point: rounds up.
    EXPECT_EQ(project(16777217, 1, 1 << 30), 16777218.0f);
    EXPECT_EQ((SoftExt::FromI32(1) / SoftExt::FromF32(3.0e38f) / SoftExt::FromI32(1 << 30)).ToF32(),
              static_cast<f32>(1.0L / 3.0e38L / (1 << 30)));
    EXPECT_EQ(geom::DepthOverScale<SoftExt>(4096, 32768.0f), 0.125f);
    EXPECT_EQ(geom::DepthCueRatio<SoftExt>(1, 2), 2048);
    EXPECT_EQ(geom::DepthCueRatio<SoftExt>(1, 3), 1365);
    EXPECT_EQ(geom::DepthCueRatio<SoftExt>(-1, 3), -1365);
    EXPECT_EQ(geom::DepthCueRatio<SoftExt>(1 << 30, 1), INT_MIN);  // beyond the i32 range
    EXPECT_EQ(geom::DepthCueRatio<SoftExt>(0, 0), INT_MIN);        // not a number
    EXPECT_EQ(geom::NormalClip<SoftExt>(0, 0, 10, 0, 0, 10), 100);
    EXPECT_EQ(geom::NormalClip<SoftExt>(0, 0, 0, 10, 10, 0), -100);
    EXPECT_EQ(geom::NormalClip<SoftExt>(0, 0, 1.5f, 0, 0, 1.5f), 2);  // 2.25 truncated
}

#if VSN_GEOM_HARD_EXT
using geom::HardExt;

TEST(SoftExt, ProjectionAgreesWithLongDouble) {
    std::mt19937 rng(101);
    for (int i = 0; i < 200000; ++i) {
        const i32 off = AnyInt(rng), num = AnyInt(rng), den = AnyInt(rng);
        ASSERT_EQ(Bits(geom::ProjectAxis<SoftExt>(off, num, den)), Bits(geom::ProjectAxis<HardExt>(off, num, den)))
            << off << " + " << num << " / " << den;
    }
}

TEST(SoftExt, PacketDepthAgreesWithLongDouble) {
    std::mt19937 rng(102);
    for (int i = 0; i < 200000; ++i) {
        const i32 d = AnyInt(rng);
        const f32 s = AnyFloat(rng, true);
        ASSERT_EQ(Bits(geom::DepthOverScale<SoftExt>(d, s)), Bits(geom::DepthOverScale<HardExt>(d, s)))
            << d << " / " << s << " (0x" << std::hex << Bits(s) << ")";
    }
}

TEST(SoftExt, DepthCueRatioAgreesWithLongDouble) {
    std::mt19937 rng(103);
    for (int i = 0; i < 200000; ++i) {
        const i32 a = AnyInt(rng), b = AnyInt(rng);
        ASSERT_EQ(geom::DepthCueRatio<SoftExt>(a, b), geom::DepthCueRatio<HardExt>(a, b)) << a << " / " << b;
    }
}

TEST(SoftExt, NormalClipAgreesWithLongDouble) {
    std::mt19937 rng(104);
    for (int i = 0; i < 200000; ++i) {
        f32 v[6];
        // Mostly screen-sized coordinates, sometimes anything at all.
        for (f32& x : v)
            x = (rng() % 4) ? static_cast<f32>(static_cast<i32>(rng() % 200000) - 100000) / 64.0f
                            : AnyFloat(rng, (rng() % 8) == 0);
        ASSERT_EQ(geom::NormalClip<SoftExt>(v[0], v[1], v[2], v[3], v[4], v[5]),
                  geom::NormalClip<HardExt>(v[0], v[1], v[2], v[3], v[4], v[5]))
            << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " " << v[4] << " " << v[5];
    }
}

TEST(SoftExt, NearPlaneCrossingAgreesWithLongDouble) {
    std::mt19937 rng(105);
    for (int i = 0; i < 200000; ++i) {
        const i32 near = (rng() % 8) ? 160 : AnyInt(rng);
        const i32 zc = (rng() % 4) ? near + static_cast<i32>(rng() % 20000) - 10000 : AnyInt(rng);
        const i32 zn = (rng() % 4) ? near + static_cast<i32>(rng() % 20000) - 10000 : AnyInt(rng);
        const i32 xc = AnyInt(rng), yc = AnyInt(rng), xn = AnyInt(rng), yn = AnyInt(rng);
        const i32 uc = static_cast<i32>(rng() % 256), un = static_cast<i32>(rng() % 256);
        const i32 vc = static_cast<i32>(rng() % 256), vn = static_cast<i32>(rng() % 256);
        const geom::ClipCrossing s = geom::CrossNearPlane<SoftExt>(xc, yc, zc, xn, yn, zn, near, 160, 120, uc, un, vc,
                                                                   vn);
        const geom::ClipCrossing h = geom::CrossNearPlane<HardExt>(xc, yc, zc, xn, yn, zn, near, 160, 120, uc, un, vc,
                                                                   vn);
        ASSERT_EQ(Bits(s.x), Bits(h.x)) << i;
        ASSERT_EQ(Bits(s.y), Bits(h.y)) << i;
        ASSERT_EQ(Bits(s.z), Bits(h.z)) << i;
        ASSERT_EQ(s.u, h.u) << i;
        ASSERT_EQ(s.v, h.v) << i;
    }
}

// Every basic operation on numbers of all kinds, as bits after rounding to a
// float and as truncated integers.
TEST(SoftExt, BasicOperationsAgreeWithLongDouble) {
    std::mt19937 rng(106);
    for (int i = 0; i < 200000; ++i) {
        const f32 a = AnyFloat(rng, true), b = AnyFloat(rng, true);
        const SoftExt sa = SoftExt::FromF32(a), sb = SoftExt::FromF32(b);
        const HardExt ha = HardExt::FromF32(a), hb = HardExt::FromF32(b);
        const bool two_nans = std::isnan(a) && std::isnan(b);
        if (!two_nans) {  // which of two NaNs wins is not pinned down
            ASSERT_EQ(Bits((sa + sb).ToF32()), Bits((ha + hb).ToF32())) << a << " + " << b;
            ASSERT_EQ(Bits((sa - sb).ToF32()), Bits((ha - hb).ToF32())) << a << " - " << b;
            ASSERT_EQ(Bits((sa * sb).ToF32()), Bits((ha * hb).ToF32())) << a << " * " << b;
            ASSERT_EQ(Bits((sa / sb).ToF32()), Bits((ha / hb).ToF32())) << a << " / " << b;
        }
        ASSERT_EQ((sa * sb).TruncI32(), (ha * hb).TruncI32()) << a << " * " << b;
        ASSERT_EQ((sa / sb).TruncI32(), (ha / hb).TruncI32()) << a << " / " << b;
        // Sums and products that keep more than a float's bits, rounded twice.
        const i32 n = AnyInt(rng), m = AnyInt(rng);
        const SoftExt s3 = SoftExt::FromI32(n) * sa + SoftExt::FromI32(m) / sb;
        const HardExt h3 = HardExt::FromI32(n) * ha + HardExt::FromI32(m) / hb;
        if (!two_nans) {
            ASSERT_EQ(Bits(s3.ToF32()), Bits(h3.ToF32())) << n << " " << a << " " << m << " " << b;
        }
    }
}

// Values a hair from a whole number, nearer than a double can tell: the
// truncation still goes toward zero from the value itself.
TEST(SoftExt, TruncationOfValuesAHairFromAWholeNumber) {
    const SoftExt s_tiny = SoftExt::FromI32(1) / SoftExt::FromI32(1 << 30) / SoftExt::FromI32(1 << 30);
    const HardExt h_tiny = HardExt::FromI32(1) / HardExt::FromI32(1 << 30) / HardExt::FromI32(1 << 30);
    struct Case {
        i32 whole, scale;  // whole +- 2^-60 x scale
        i32 below, above;  // truncations of whole - hair and whole + hair
    };
    const Case cases[] = {{3, 1, 2, 3},
                          {-3, 1, -3, -2},
                          {1, 1, 0, 1},
                          {-1, 1, -1, 0},
                          {1000000, 1 << 20, 999999, 1000000},
                          {-1000000, 1 << 20, -1000000, -999999},
                          {0, 1, 0, 0},
                          {2147483647, 1 << 30, 2147483646, 2147483647}};
    for (const Case& c : cases) {
        const SoftExt sw = SoftExt::FromI32(c.whole), shair = s_tiny * SoftExt::FromI32(c.scale);
        const HardExt hw = HardExt::FromI32(c.whole), hhair = h_tiny * HardExt::FromI32(c.scale);
        EXPECT_EQ((sw - shair).TruncI32(), c.below) << c.whole;
        EXPECT_EQ((hw - hhair).TruncI32(), c.below) << c.whole;
        EXPECT_EQ((sw + shair).TruncI32(), c.above) << c.whole;
        EXPECT_EQ((hw + hhair).TruncI32(), c.above) << c.whole;
    }
}
#endif

// ---- The quick double forms against the extended kernels ----

// Bits of the quick projection and of the extended kernel, for one number
// type: one axis alone, and as either axis of a point whose other axis is
// (off2, num2) over the same divisor.
template <class E>
void ExpectSameProjection(i32 off, i32 num, i32 den, i32 off2, i32 num2) {
    const u32 want = Bits(geom::ProjectAxis<E>(off, num, den));
    const u32 want2 = Bits(geom::ProjectAxis<E>(off2, num2, den));
    ASSERT_EQ(Bits(geom::ProjectAxisQuick<E>(off, num, den, geom::QuickInverse(den))), want)
        << off << " + " << num << " / " << den;
    const geom::QuickPoint xy = geom::ProjectPointQuick<E>(off, off2, num, num2, den);
    ASSERT_EQ(Bits(xy.x), want) << off << " + " << num << " / " << den;
    ASSERT_EQ(Bits(xy.y), want2) << off2 << " + " << num2 << " / " << den;
    const geom::QuickPoint yx = geom::ProjectPointQuick<E>(off2, off, num2, num, den);
    ASSERT_EQ(Bits(yx.x), want2);
    ASSERT_EQ(Bits(yx.y), want);
}

template <class E>
void ExpectSameNormalClip(const f32 (&v)[6]) {
    ASSERT_EQ(geom::NormalClipQuick<E>(v[0], v[1], v[2], v[3], v[4], v[5]),
              geom::NormalClip<E>(v[0], v[1], v[2], v[3], v[4], v[5]))
        << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " " << v[4] << " " << v[5];
}

template <class E>
void QuickProjectionCases() {
    std::mt19937 rng(201);
    // Any integers: zero and negative divisors, the extremes, sums past 2^24.
    for (int i = 0; i < 200000; ++i) {
        const i32 off = AnyInt(rng), num = AnyInt(rng), den = AnyInt(rng);
        ExpectSameProjection<E>(off, num, den, AnyInt(rng), AnyInt(rng));
    }
    // Screen-sized sums: the scenes' own case.
    for (int i = 0; i < 100000; ++i) {
        const i32 off = static_cast<i32>(rng() % 321), num = static_cast<i32>(rng() % 4000001) - 2000000;
        const i32 den = static_cast<i32>(rng() % 30000) + 1;
        ExpectSameProjection<E>(off, num, den, static_cast<i32>(rng() % 241),
                                static_cast<i32>(rng() % 4000001) - 2000000);
    }
    // Sums exactly half-way between two floats, and 2^-30 to either side:
    // offset + product / 2^30 with the half-way point of a float between
    // 2^-6 and 2^7 of either sign.
    for (int i = 0; i < 20000; ++i) {
        const int e = static_cast<int>(rng() % 13) - 6;
        const double f = std::ldexp(1.0 + static_cast<double>(rng() & 0x7FFFFF) / 8388608.0, e);
        const double half = f + std::ldexp(1.0, e - 24);
        const double whole = std::floor(half);
        const i32 sign = (rng() & 1) ? -1 : 1;
        const i32 frac = static_cast<i32>(std::ldexp(half - whole, 30));
        // The other axis an ordinary value, or the same sum.
        const i32 other = (rng() & 1) ? static_cast<i32>(rng() % 4001) - 2000 : sign * (frac + 1);
        for (i32 hair : {-1, 0, 1})
            ExpectSameProjection<E>(sign * static_cast<i32>(whole), sign * (frac + hair), 1 << 30,
                                    sign * static_cast<i32>(whole), other);
    }
}

template <class E>
void QuickNormalClipCases() {
    std::mt19937 rng(202);
    // Floats of every kind, NaNs and infinities among them.
    for (int i = 0; i < 200000; ++i) {
        f32 v[6];
        for (f32& x : v) x = AnyFloat(rng, (rng() % 8) == 0);
        ExpectSameNormalClip<E>(v);
    }
    // Screen points, whole (the clip is a whole number) and fractional, and
    // far enough apart that the clip leaves the i32 range.
    for (int i = 0; i < 200000; ++i) {
        f32 v[6];
        const u32 kind = rng() % 3;
        for (f32& x : v) {
            const i32 n = static_cast<i32>(rng() % 200001) - 100000;
            x = kind == 0 ? static_cast<f32>(n % 700) : kind == 1 ? static_cast<f32>(n) / 64.0f : static_cast<f32>(n);
        }
        ExpectSameNormalClip<E>(v);
    }
    // A corner a hair from (n, 0) or (0, 1): the clip lies a few units in
    // the last place to either side of a whole number, or on it.
    for (int i = 0; i < 20000; ++i) {
        const f32 n = static_cast<f32>(static_cast<i32>(rng() % 20001) - 10000);
        const f32 hair = static_cast<f32>(static_cast<i32>(rng() % 7) - 3);
        const f32 x1 = (rng() & 1) ? std::nextafter(n, n + hair) : n;
        const f32 y2 = 1.0f + hair * 0x1p-23f;
        const f32 v[6] = {0.0f, 0.0f, x1, 0.0f, 0.0f, y2};
        ExpectSameNormalClip<E>(v);
        const f32 w[6] = {0.0f, 0.0f, 0.0f, y2, x1, 0.0f};
        ExpectSameNormalClip<E>(w);
    }
}

template <class E>
void QuickDepthCueCases() {
    std::mt19937 rng(203);
    auto expect = [](i32 num, i32 den) {
        ASSERT_EQ(geom::DepthCueRatioQuick<E>(num, den), geom::DepthCueRatio<E>(num, den)) << num << " / " << den;
    };
    // Any integers: zero divisors, quotients past the i32 range, both signs.
    for (int i = 0; i < 200000; ++i) expect(AnyInt(rng), AnyInt(rng));
    // Depths inside a cue range, where the ratio is 0..4096, and ratios that
    // come out whole (den a divisor of 4096 num) or a hair beside.
    for (int i = 0; i < 200000; ++i) {
        const i32 den = static_cast<i32>(rng() % 60000) + 1;
        expect(static_cast<i32>(rng() % static_cast<u32>(den + 1)), den);
        const i32 k = static_cast<i32>(rng() % 4097);
        const i32 part = 1 << (rng() % 13);  // den = part, num = k part / 4096 when whole
        const i32 whole = static_cast<i32>(static_cast<i64>(k) * part / 4096);
        expect(whole, part);
        expect(static_cast<i32>(rng() % 60000) * 4096, 4096 + static_cast<i32>(rng() % 3) - 1);
    }
}

TEST(QuickKernels, DepthCueRatioGivesTheExtendedResult) {
    QuickDepthCueCases<SoftExt>();
#if VSN_GEOM_HARD_EXT
    QuickDepthCueCases<geom::HardExt>();
#endif
}

TEST(QuickKernels, ProjectionGivesTheExtendedBits) {
    QuickProjectionCases<SoftExt>();
#if VSN_GEOM_HARD_EXT
    QuickProjectionCases<geom::HardExt>();
#endif
}

TEST(QuickKernels, NormalClipGivesTheExtendedResult) {
    QuickNormalClipCases<SoftExt>();
#if VSN_GEOM_HARD_EXT
    QuickNormalClipCases<geom::HardExt>();
#endif
}

}  // namespace
