// Extended-precision arithmetic of the geometry library.
//
// The projection and depth steps keep their intermediate values with a 64-bit
// significand (the 80-bit extended format) and round to a 32-bit float only
// where a value is stored. Two interchangeable number types do that:
//
//   HardExt  the compiler's long double, where it is the 80-bit format
//            (GCC and Clang on x86);
//   SoftExt  the same format in software: a 64-bit significand, a wide
//            exponent, every operation rounded to nearest-even, the x87
//            rules for zeros, infinities and NaNs.
//
// GeomExt is the one the library uses. The kernels at the bottom are written
// once for either type, so the tests can check that both give the same bits.
// Only the geometry library includes this header.
#pragma once
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "guest/types.h"

namespace geom {

// ---------------------------------------------------------------------------
// SoftExt

class SoftExt {
   public:
    // Integers and floats convert exactly.
    static SoftExt FromI32(i32 v) noexcept {
        if (v == 0) return Zero(false);
        const bool neg = v < 0;
        const u64 mag = neg ? u64{0} - static_cast<u64>(static_cast<i64>(v)) : static_cast<u64>(v);
        const int top = 63 - __builtin_clzll(mag);
        return Finite(neg, mag << (63 - top), top - 63);
    }

    static SoftExt FromF32(f32 f) noexcept {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        const bool neg = (bits >> 31) != 0;
        const u32 exp_field = (bits >> 23) & 0xFF;
        const u32 frac = bits & 0x7FFFFF;
        if (exp_field == 0xFF) {
            if (frac == 0) return Special(Kind::Inf, neg, 0);
            // A NaN keeps its payload and becomes quiet.
            return Special(Kind::NaN, neg, (u64{1} << 63) | (u64{1} << 62) | (u64{frac} << 40));
        }
        if (exp_field == 0) {
            if (frac == 0) return Zero(neg);
            const int top = 31 - __builtin_clz(frac);
            return Finite(neg, u64{frac} << (63 - top), -149 + top - 63);
        }
        return Finite(neg, u64{frac | 0x800000u} << 40, static_cast<int>(exp_field) - 127 - 63);
    }

    friend SoftExt operator+(SoftExt a, SoftExt b) noexcept { return Add(a, b); }

    friend SoftExt operator-(SoftExt a, SoftExt b) noexcept {
        if (b.kind_ == Kind::NaN || a.kind_ == Kind::NaN) return PropagateNaN(a, b);
        b.neg_ = !b.neg_;
        return Add(a, b);
    }

    friend SoftExt operator*(SoftExt a, SoftExt b) noexcept {
        if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return PropagateNaN(a, b);
        const bool neg = a.neg_ != b.neg_;
        if (a.kind_ == Kind::Inf || b.kind_ == Kind::Inf) {
            if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return Invalid();
            return Special(Kind::Inf, neg, 0);
        }
        if (a.kind_ == Kind::Zero || b.kind_ == Kind::Zero) return Zero(neg);
        const u128 mag = static_cast<u128>(a.m_) * b.m_;
        return Round(neg, mag, a.e_ + b.e_, false);
    }

    friend SoftExt operator/(SoftExt a, SoftExt b) noexcept {
        if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return PropagateNaN(a, b);
        const bool neg = a.neg_ != b.neg_;
        if (a.kind_ == Kind::Inf) {
            if (b.kind_ == Kind::Inf) return Invalid();
            return Special(Kind::Inf, neg, 0);
        }
        if (b.kind_ == Kind::Inf) return Zero(neg);
        if (b.kind_ == Kind::Zero) {
            if (a.kind_ == Kind::Zero) return Invalid();
            return Special(Kind::Inf, neg, 0);
        }
        if (a.kind_ == Kind::Zero) return Zero(neg);
        // Two steps of long division give a 128-bit quotient; what is left
        // over only decides the rounding.
        const u128 q1 = (static_cast<u128>(a.m_) << 63) / b.m_;  // 2^62 <= q1 < 2^64
        const u64 r1 = static_cast<u64>((static_cast<u128>(a.m_) << 63) % b.m_);
        const u128 q2 = (static_cast<u128>(r1) << 64) / b.m_;
        const u64 r2 = static_cast<u64>((static_cast<u128>(r1) << 64) % b.m_);
        return Round(neg, (q1 << 64) | q2, a.e_ - b.e_ - 63 - 64, r2 != 0);
    }

    // Rounds to the nearest float (ties to even), with float subnormals,
    // overflow to infinity and NaN payloads as the x87 store does.
    f32 ToF32() const noexcept {
        const u32 sign = neg_ ? 0x80000000u : 0u;
        u32 bits = sign;
        switch (kind_) {
            case Kind::Zero: break;
            case Kind::Inf: bits |= 0x7F800000u; break;
            case Kind::NaN: bits |= 0x7F800000u | static_cast<u32>((m_ >> 40) & 0x7FFFFF); break;
            case Kind::Finite: bits |= FiniteToF32Bits(); break;
        }
        f32 f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    // Truncates toward zero; a NaN, an infinity or a value outside the i32
    // range gives 0x80000000, as the x86 conversions do.
    i32 TruncI32() const noexcept {
        if (kind_ == Kind::Zero) return 0;
        if (kind_ != Kind::Finite) return INT_MIN;
        const int top = e_ + 63;  // the value lies in [2^top, 2^(top+1))
        if (top < 0) return 0;
        if (top > 31) return INT_MIN;
        const u64 whole = m_ >> (63 - top);
        if (!neg_) return whole >= 0x80000000ull ? INT_MIN : static_cast<i32>(whole);
        if (whole > 0x80000000ull) return INT_MIN;
        return static_cast<i32>(u32{0} - static_cast<u32>(whole));
    }

   private:
    using u128 = unsigned __int128;
    enum class Kind : u8 { Zero, Finite, Inf, NaN };

    Kind kind_ = Kind::Zero;
    bool neg_ = false;
    u64 m_ = 0;  // Finite: bit 63 set, value = m_ x 2^e_. NaN: the significand
    int e_ = 0;

    static SoftExt Zero(bool neg) noexcept { return Special(Kind::Zero, neg, 0); }
    static SoftExt Special(Kind k, bool neg, u64 m) noexcept {
        SoftExt r;
        r.kind_ = k;
        r.neg_ = neg;
        r.m_ = m;
        return r;
    }
    static SoftExt Finite(bool neg, u64 m, int e) noexcept {
        SoftExt r = Special(Kind::Finite, neg, m);
        r.e_ = e;
        return r;
    }
    // The default NaN of an invalid operation (0/0, inf - inf, 0 x inf).
    static SoftExt Invalid() noexcept { return Special(Kind::NaN, true, 0xC000000000000000ull); }

    // A NaN operand passes through (quiet); of two, the larger significand.
    static SoftExt PropagateNaN(SoftExt a, SoftExt b) noexcept {
        if (a.kind_ == Kind::NaN && b.kind_ == Kind::NaN) return b.m_ > a.m_ ? b : a;
        return a.kind_ == Kind::NaN ? a : b;
    }

    // Rounds (mag + a fraction below it when sticky) x 2^exp to a 64-bit
    // significand. Callers pass at least 64 significant bits whenever sticky.
    static SoftExt Round(bool neg, u128 mag, int exp, bool sticky) noexcept {
        const u64 hi = static_cast<u64>(mag >> 64);
        const int top = hi ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(static_cast<u64>(mag));
        if (top <= 63) return Finite(neg, static_cast<u64>(mag) << (63 - top), exp - (63 - top));
        const int sh = top - 63;
        const bool guard = ((mag >> (sh - 1)) & 1) != 0;
        const bool rest = sticky || (mag & ((static_cast<u128>(1) << (sh - 1)) - 1)) != 0;
        u64 m = static_cast<u64>(mag >> sh);
        exp += sh;
        if (guard && (rest || (m & 1))) {
            if (++m == 0) {
                m = u64{1} << 63;
                ++exp;
            }
        }
        return Finite(neg, m, exp);
    }

    static SoftExt Add(SoftExt a, SoftExt b) noexcept {
        if (a.kind_ == Kind::NaN || b.kind_ == Kind::NaN) return PropagateNaN(a, b);
        if (a.kind_ == Kind::Inf || b.kind_ == Kind::Inf) {
            if (a.kind_ == Kind::Inf && b.kind_ == Kind::Inf && a.neg_ != b.neg_) return Invalid();
            return a.kind_ == Kind::Inf ? a : b;
        }
        if (a.kind_ == Kind::Zero && b.kind_ == Kind::Zero) return Zero(a.neg_ && b.neg_);
        if (a.kind_ == Kind::Zero) return b;
        if (b.kind_ == Kind::Zero) return a;
        // a gets the larger magnitude.
        if (b.e_ > a.e_ || (b.e_ == a.e_ && b.m_ > a.m_)) {
            const SoftExt t = a;
            a = b;
            b = t;
        }
        const int d = a.e_ - b.e_;
        const u128 big = static_cast<u128>(a.m_) << 62;
        u128 small = 0;
        bool sticky = false;
        if (d < 126) {
            const u128 full = static_cast<u128>(b.m_) << 62;
            small = full >> d;
            sticky = d > 0 && (full & ((static_cast<u128>(1) << d) - 1)) != 0;
        } else {
            sticky = true;
        }
        const int exp = a.e_ - 62;
        if (a.neg_ == b.neg_) return Round(a.neg_, big + small, exp, sticky);
        const u128 diff = big - small - (sticky ? 1 : 0);
        if (diff == 0 && !sticky) return Zero(false);
        return Round(a.neg_, diff, exp, sticky);
    }

    u32 FiniteToF32Bits() const noexcept {
        int top = e_ + 63;  // unbiased exponent of the value
        if (top > 127) return 0x7F800000u;
        const bool subnormal = top < -126;
        const int sh = 40 + (subnormal ? -126 - top : 0);
        if (sh > 64) return 0;
        u64 kept = sh == 64 ? 0 : m_ >> sh;
        const bool guard = ((m_ >> (sh - 1)) & 1) != 0;
        const bool rest = (m_ & ((u64{1} << (sh - 1)) - 1)) != 0;
        if (guard && (rest || (kept & 1))) ++kept;
        // A subnormal that rounds up to 2^23 reads as the smallest normal.
        if (subnormal) return static_cast<u32>(kept);
        if (kept == (u64{1} << 24)) {
            kept >>= 1;
            ++top;
        }
        if (top > 127) return 0x7F800000u;
        return (static_cast<u32>(top + 127) << 23) | (static_cast<u32>(kept) & 0x7FFFFF);
    }
};

// ---------------------------------------------------------------------------
// HardExt

// A build can take the software form everywhere with -DVSN_GEOM_SOFT_EXT,
// to run the whole suite over it on a machine that has the hardware.
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__)) && !defined(VSN_GEOM_SOFT_EXT)
#define VSN_GEOM_HARD_EXT 1

class HardExt {
   public:
    static HardExt FromI32(i32 v) noexcept { return HardExt(static_cast<long double>(v)); }
    static HardExt FromF32(f32 f) noexcept { return HardExt(static_cast<long double>(f)); }
    friend HardExt operator+(HardExt a, HardExt b) noexcept { return HardExt(a.v_ + b.v_); }
    friend HardExt operator-(HardExt a, HardExt b) noexcept { return HardExt(a.v_ - b.v_); }
    friend HardExt operator*(HardExt a, HardExt b) noexcept { return HardExt(a.v_ * b.v_); }
    friend HardExt operator/(HardExt a, HardExt b) noexcept { return HardExt(a.v_ / b.v_); }
    f32 ToF32() const noexcept { return static_cast<f32>(v_); }
    // Truncation without switching the unit's rounding mode (which a direct
    // conversion does twice per value, and which stalls): the value rounded
    // to a double lies within half a double step of it, so that double's
    // truncation is the answer or one further from zero, and a comparison
    // with the value tells which.
    i32 TruncI32() const noexcept {
        if (!(v_ > -2147483649.0L && v_ < 2147483648.0L)) return INT_MIN;
        i64 t = static_cast<i64>(static_cast<double>(v_));
        const long double back = static_cast<long double>(t);
        if (v_ >= 0.0L) {
            if (back > v_) --t;
        } else if (back < v_) {
            ++t;
        }
        return static_cast<i32>(t);
    }

   private:
    explicit HardExt(long double v) noexcept : v_(v) {}
    long double v_;
};

using GeomExt = HardExt;
#else
#define VSN_GEOM_HARD_EXT 0
using GeomExt = SoftExt;
#endif

// ---------------------------------------------------------------------------
// Kernels: the floating-point steps of the library, for either number type.

// 32-bit wrapping difference of two integers.
inline i32 WrapSub(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }

// One projected screen coordinate: offset + product / divisor, rounded once.
template <class E>
inline f32 ProjectAxis(i32 offset, i32 product, i32 divisor) noexcept {
    return (E::FromI32(offset) + E::FromI32(product) / E::FromI32(divisor)).ToF32();
}

// A packet depth: depth / scale.
template <class E>
inline f32 DepthOverScale(i32 depth, f32 scale) noexcept {
    return (E::FromI32(depth) / E::FromF32(scale)).ToF32();
}

// The depth-cue ratio: trunc(num / den x 4096).
template <class E>
inline i32 DepthCueRatio(i32 num, i32 den) noexcept {
    return (E::FromI32(num) / E::FromI32(den) * E::FromI32(4096)).TruncI32();
}

// The normal clip of three screen points:
// trunc((x1 - x0)(y2 - y0) - (x2 - x0)(y1 - y0)).
template <class E>
inline i32 NormalClip(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) noexcept {
    const E ex0 = E::FromF32(x0), ey0 = E::FromF32(y0);
    const E a = (E::FromF32(x1) - ex0) * (E::FromF32(y2) - ey0);
    const E b = (E::FromF32(x2) - ex0) * (E::FromF32(y1) - ey0);
    return (a - b).TruncI32();
}

// ---------------------------------------------------------------------------
// Quick forms of the projection and the normal clip: the same bits from
// double arithmetic wherever that is sure to give them.
//
// The double steps land within a known distance of the exact value, and the
// extended steps do too. Rounding to a float and truncation to an integer
// never decrease as their argument grows, so when both ends of an interval
// around the double result that holds the exact and the extended values map
// to the same float or integer, that is the extended kernel's answer. Near a
// rounding boundary (a float half-way point, a whole number), for a zero
// divisor, a value outside the i32 range or a NaN, the extended kernel runs.

// 2^-50, the half-width of the interval per unit of the magnitudes summed:
// four times the double steps' own rounding error, which leaves room for the
// extended error and the rounding of the interval's ends.
inline constexpr double kQuickSlack = 0x1p-50;

inline u32 F32Bits(f32 f) noexcept {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// 1 / divisor for ProjectAxisQuick, taken once per vertex for both axes
// (0 for a zero divisor, which the extended kernel handles).
inline double QuickInverse(i32 divisor) noexcept { return divisor != 0 ? 1.0 / static_cast<double>(divisor) : 0.0; }

// The extended kernels out of line, so that the double steps keep their
// values in their own registers instead of sharing loads with x87 code.
template <class E>
[[gnu::noinline, gnu::cold]] f32 ProjectAxisOutOfLine(i32 offset, i32 product, i32 divisor) noexcept {
    return ProjectAxis<E>(offset, product, divisor);
}

template <class E>
[[gnu::noinline, gnu::cold]] i32 DepthCueRatioOutOfLine(i32 num, i32 den) noexcept {
    return DepthCueRatio<E>(num, den);
}

// ProjectAxis<E>(offset, product, divisor), `inverse` = QuickInverse(divisor).
// The double quotient is off by at most 2^-52 of its size, the sum by 2^-53
// of its own more.
template <class E>
inline f32 ProjectAxisQuick(i32 offset, i32 product, i32 divisor, double inverse) noexcept {
    const double q = static_cast<double>(product) * inverse;
    const double s = static_cast<double>(offset) + q;
    const double slack = (std::fabs(q) + std::fabs(s)) * kQuickSlack;
    const f32 lo = static_cast<f32>(s - slack);
    const f32 hi = static_cast<f32>(s + slack);
    if (divisor != 0 && F32Bits(lo) == F32Bits(hi)) return lo;
    return ProjectAxisOutOfLine<E>(offset, product, divisor);
}

// Both axes of a projected point, ProjectAxisQuick<E> of (offset_x,
// product_x) and (offset_y, product_y) over one divisor, worked side by side
// in two-lane vectors (the same IEEE steps per lane).
struct QuickPoint {
    f32 x, y;
};

template <class E>
inline QuickPoint ProjectPointQuick(i32 offset_x, i32 offset_y, i32 product_x, i32 product_y, i32 divisor) noexcept {
    typedef double V2 __attribute__((vector_size(16)));
    typedef u64 U2 __attribute__((vector_size(16)));
    typedef f32 F2 __attribute__((vector_size(8)));
    const double inverse = QuickInverse(divisor);
    const V2 q = V2{static_cast<double>(product_x), static_cast<double>(product_y)} * V2{inverse, inverse};
    const V2 s = V2{static_cast<double>(offset_x), static_cast<double>(offset_y)} + q;
    // Casts between vector types of one size keep the bits: clearing the
    // sign bits gives the magnitudes.
    const U2 magnitude = U2{0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull};
    const V2 abs_q = (V2)((U2)q & magnitude);
    const V2 abs_s = (V2)((U2)s & magnitude);
    const V2 slack = (abs_q + abs_s) * V2{kQuickSlack, kQuickSlack};
    const F2 lo = __builtin_convertvector(s - slack, F2);
    const F2 hi = __builtin_convertvector(s + slack, F2);
    u64 lo_bits, hi_bits;
    std::memcpy(&lo_bits, &lo, 8);
    std::memcpy(&hi_bits, &hi, 8);
    if (divisor != 0 && lo_bits == hi_bits) return {lo[0], lo[1]};
    return {ProjectAxisOutOfLine<E>(offset_x, product_x, divisor),
            ProjectAxisOutOfLine<E>(offset_y, product_y, divisor)};
}

// DepthCueRatio<E>(num, den). The double quotient is off by at most 2^-53 of
// its size; the scaling by 4096 is exact.
template <class E>
inline i32 DepthCueRatioQuick(i32 num, i32 den) noexcept {
    if (den == 0) return DepthCueRatioOutOfLine<E>(num, den);
    const double t = static_cast<double>(num) / static_cast<double>(den) * 4096.0;
    const double slack = std::fabs(t) * kQuickSlack;
    const double lo = t - slack, hi = t + slack;
    // Every value between the ends truncates inside the i32 range.
    if (lo > -2147483647.0 && hi < 2147483647.0) {
        const i32 r = static_cast<i32>(lo);
        if (r == static_cast<i32>(hi)) return r;
    }
    return DepthCueRatioOutOfLine<E>(num, den);
}

// The normal clip of three points widened to double lanes (x, y), into out;
// false where NormalClip<E> must decide. Differences of floats and their
// products are off by at most 3 x 2^-53 of the products, the final
// difference by 2^-53 of itself more. The differences and products are the
// scalar steps, two at a time.
typedef double QuickD2 __attribute__((vector_size(16)));

inline bool NormalClipQuickWide(QuickD2 w0, QuickD2 w1, QuickD2 w2, i32& out) noexcept {
    const QuickD2 d1 = w1 - w0;                     // (x1 - x0, y1 - y0)
    const QuickD2 d2 = w2 - w0;                     // (x2 - x0, y2 - y0)
    const QuickD2 ab = d1 * QuickD2{d2[1], d2[0]};  // (a, b)
    const double a = ab[0], b = ab[1];
    const double r = a - b;
    const double slack = (std::fabs(a) + std::fabs(b) + std::fabs(r)) * kQuickSlack;
    const double lo = r - slack, hi = r + slack;
    // Every value between the ends truncates inside the i32 range.
    if (!(lo > -2147483647.0 && hi < 2147483647.0)) return false;
    out = static_cast<i32>(lo);
    return out == static_cast<i32>(hi);
}

template <class E>
[[gnu::noinline, gnu::cold]] i32 NormalClipOutOfLine(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) noexcept {
    return NormalClip<E>(x0, y0, x1, y1, x2, y2);
}

// NormalClip<E> of the same points.
template <class E>
inline i32 NormalClipQuick(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) noexcept {
    i32 r;
    if (NormalClipQuickWide(QuickD2{x0, y0}, QuickD2{x1, y1}, QuickD2{x2, y2}, r)) return r;
    return NormalClipOutOfLine<E>(x0, y0, x1, y1, x2, y2);
}

// The point where an edge crosses the near plane, from the view position of
// the vertex in front or behind (cur) to the other one (next).
struct ClipCrossing {
    f32 x, y, z;
    i32 u, v;
};

template <class E>
inline ClipCrossing CrossNearPlane(i32 xc, i32 yc, i32 zc, i32 xn, i32 yn, i32 zn, i32 near, i32 ofx, i32 ofy, i32 uc,
                                   i32 un, i32 vc, i32 vn) noexcept {
    const E t = E::FromI32(WrapSub(zc, near)) / E::FromI32(WrapSub(zc, zn));
    const f32 cx = (E::FromI32(xc) - E::FromI32(WrapSub(xc, xn)) * t).ToF32();
    const f32 cy = (E::FromI32(yc) - E::FromI32(WrapSub(yc, yn)) * t).ToF32();
    const E two = E::FromI32(2);
    ClipCrossing r;
    r.x = (E::FromI32(ofx) + two * E::FromF32(cx)).ToF32();
    r.y = (E::FromI32(ofy) + two * E::FromF32(cy)).ToF32();
    r.z = static_cast<f32>(near);
    r.u = (E::FromI32(uc) - E::FromI32(uc - un) * t).TruncI32();
    r.v = (E::FromI32(vc) - E::FromI32(vc - vn) * t).TruncI32();
    return r;
}

}  // namespace geom
