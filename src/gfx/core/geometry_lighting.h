// The normal-colour step of the geometry library, in two equal forms: plain
// integer code and SSE2 (every x86-64 has it), which does the two 3x3
// products with pmaddwd and the 0..32767 clamp with one saturating pack.
// Only the geometry library includes this header; the tests hold the two
// forms to each other.
//
// Colours travel as r | g << 8 | b << 16 (byte 3 is 0). The matrices are the
// 3x3 parts (9 i16, row-major) of the light and colour matrices, bk the three
// i16 of the back colour, all read in place from the register block. A run
// of normals lit alike prepares them once (PrepareNormalColor) and lights
// each normal with NormalColorPrepared.
#pragma once
#include <cstring>

#include "guest/types.h"

// -DVSN_GEOM_SCALAR_LIGHTING takes the integer form on x86 too.
#if defined(__SSE2__) && !defined(VSN_GEOM_SCALAR_LIGHTING)
#include <emmintrin.h>
#define VSN_GEOM_SSE2 1
#else
#define VSN_GEOM_SSE2 0
#endif

namespace geom {

// The steps: L = (light . n) >> 12; each component of L clamped to
// 0..32767; K = (colour . clamped L) >> 12; per channel
// e = ((bk + K) x c) >> 12, 255 when e > 255, else the low byte of e. Every
// product and sum is 32-bit and wraps.
inline u32 NormalColorScalar(const u8* light, const u8* colour, const u8* bk, i32 nx, i32 ny, i32 nz, u32 c) noexcept {
    auto e = [](const u8* m, int k) -> i32 {
        i16 v;
        std::memcpy(&v, m + 2 * k, 2);
        return v;
    };
    auto row = [&](const u8* m, int r, i32 x, i32 y, i32 z) -> i32 {
        const u32 s = static_cast<u32>(e(m, 3 * r)) * static_cast<u32>(x) +
                      static_cast<u32>(e(m, 3 * r + 1)) * static_cast<u32>(y) +
                      static_cast<u32>(e(m, 3 * r + 2)) * static_cast<u32>(z);
        return static_cast<i32>(s) >> 12;
    };
    auto clamp = [](i32 v) -> i32 { return v < 0 ? 0 : v > 32767 ? 32767 : v; };
    const i32 l0 = clamp(row(light, 0, nx, ny, nz));
    const i32 l1 = clamp(row(light, 1, nx, ny, nz));
    const i32 l2 = clamp(row(light, 2, nx, ny, nz));
    u32 out = 0;
    for (int i = 0; i < 3; ++i) {
        const u32 sum = static_cast<u32>(e(bk, i)) + static_cast<u32>(row(colour, i, l0, l1, l2));
        const i32 v = static_cast<i32>(sum * ((c >> (8 * i)) & 0xFF)) >> 12;
        out |= (v > 255 ? 255u : static_cast<u32>(v) & 0xFF) << (8 * i);
    }
    return out;
}

#if VSN_GEOM_SSE2
// Rows 0 and 1 of a 3x3 i16 matrix as [m00 m01 m02 0 m10 m11 m12 0], row 2
// as [m20 m21 m22 0 0 0 0 0].
inline void MatrixRows(const u8* m, __m128i& rows01, __m128i& row2) noexcept {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));  // m00..m21
    const __m128i low3 = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    const __m128i high3 = _mm_set_epi16(0, -1, -1, -1, 0, 0, 0, 0);
    rows01 = _mm_or_si128(_mm_and_si128(a, low3), _mm_and_si128(_mm_slli_si128(a, 2), high3));
    i16 m22;
    std::memcpy(&m22, m + 16, 2);
    row2 = _mm_insert_epi16(_mm_srli_si128(a, 12), m22, 2);
}

// The matrices, the back colour and the colour bytes of the step in the
// lanes it works in, made once for a run of normals lit alike.
struct NormalColorRows {
    __m128i light01, light2, colour01, colour2, bk, c;
};

inline NormalColorRows PrepareNormalColor(const u8* light, const u8* colour, const u8* bk, u32 c) noexcept {
    NormalColorRows r;
    MatrixRows(light, r.light01, r.light2);
    MatrixRows(colour, r.colour01, r.colour2);
    i16 b[3];
    std::memcpy(b, bk, 6);
    r.bk = _mm_set_epi32(0, b[2], b[1], b[0]);
    r.c = _mm_set_epi32(0, static_cast<i32>((c >> 16) & 0xFF), static_cast<i32>((c >> 8) & 0xFF),
                        static_cast<i32>(c & 0xFF));
    return r;
}

// (m . v) >> 12 as [r0 r1 r2 0] i32 for the rows of m from MatrixRows, v
// given as [x y z 0 x y z 0] i16. pmaddwd adds two 32-bit products with a
// wrapping 32-bit sum, so the sums are those of the scalar form.
inline __m128i MatVecRows(__m128i rows01, __m128i row2, __m128i vv) noexcept {
    const __m128 p01 = _mm_castsi128_ps(_mm_madd_epi16(rows01, vv));  // [r0a r0b r1a r1b]
    const __m128 p2 = _mm_castsi128_ps(_mm_madd_epi16(row2, vv));     // [r2a r2b 0 0]
    const __m128i evens = _mm_castps_si128(_mm_shuffle_ps(p01, p2, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odds = _mm_castps_si128(_mm_shuffle_ps(p01, p2, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_srai_epi32(_mm_add_epi32(evens, odds), 12);
}

// The step of a normal given as x | y << 16 | z << 32 (the bits above z not read).
inline u32 NormalColorPrepared(const NormalColorRows& m, u64 normal) noexcept {
    const __m128i w = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&normal)),
                                    _mm_set_epi32(0, 0, 0xFFFF, -1));
    const __m128i n = _mm_unpacklo_epi64(w, w);  // [x y z 0 x y z 0]
    const __m128i l = MatVecRows(m.light01, m.light2, n);
    // Saturating to i16 and then taking the larger of it and 0 is the
    // 0..32767 clamp, and leaves the vector in the form the next product takes.
    const __m128i lc = _mm_max_epi16(_mm_packs_epi32(l, l), _mm_setzero_si128());
    const __m128i k = MatVecRows(m.colour01, m.colour2, lc);
    const __m128i s = _mm_add_epi32(m.bk, k);
    const __m128i cv = m.c;
    // 32-bit products of the four lanes (the low half of an unsigned product
    // is the same as of a signed one).
    const __m128i p02 = _mm_mul_epu32(s, cv);
    const __m128i p13 = _mm_mul_epu32(_mm_srli_epi64(s, 32), _mm_srli_epi64(cv, 32));
    const __m128i prod = _mm_unpacklo_epi32(_mm_shuffle_epi32(p02, _MM_SHUFFLE(0, 0, 2, 0)),
                                            _mm_shuffle_epi32(p13, _MM_SHUFFLE(0, 0, 2, 0)));
    const __m128i e = _mm_srai_epi32(prod, 12);
    const __m128i over = _mm_cmpgt_epi32(e, _mm_set1_epi32(255));
    const __m128i sat = _mm_or_si128(_mm_andnot_si128(over, e), _mm_and_si128(over, _mm_set1_epi32(255)));
    const __m128i bytes = _mm_and_si128(sat, _mm_set1_epi32(0xFF));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
    return static_cast<u32>(_mm_cvtsi128_si32(packed));
}

// Four normals lit at once, one per 32-bit lane: the same steps as
// NormalColorScalar lane by lane. Each row's sum is two 16-bit multiply-adds
// over (x, y) and (z, 0) pairs, with the wrap of the scalar sums; the 0..32767
// clamp saturates to i16 and takes the larger of it and 0.
struct NormalColorLanes {
    __m128i light_xy[3], light_z[3], colour_01[3], colour_2[3], bk[3], c[3];
};

inline NormalColorLanes PrepareNormalColorLanes(const u8* light, const u8* colour, const u8* bk, u32 c) noexcept {
    auto e = [](const u8* m, int k) -> u32 {
        u16 v;
        std::memcpy(&v, m + 2 * k, 2);
        return v;
    };
    NormalColorLanes r;
    for (int i = 0; i < 3; ++i) {
        r.light_xy[i] = _mm_set1_epi32(static_cast<i32>(e(light, 3 * i) | e(light, 3 * i + 1) << 16));
        r.light_z[i] = _mm_set1_epi32(static_cast<i32>(e(light, 3 * i + 2)));
        r.colour_01[i] = _mm_set1_epi32(static_cast<i32>(e(colour, 3 * i) | e(colour, 3 * i + 1) << 16));
        r.colour_2[i] = _mm_set1_epi32(static_cast<i32>(e(colour, 3 * i + 2)));
        r.bk[i] = _mm_set1_epi32(static_cast<i16>(e(bk, i)));
        r.c[i] = _mm_set1_epi32(static_cast<i32>((c >> (8 * i)) & 0xFF));
    }
    return r;
}

// The low 32 bits of a x b per lane.
inline __m128i MulLanes(__m128i a, __m128i b) noexcept {
    const __m128i p02 = _mm_mul_epu32(a, b);
    const __m128i p13 = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(p02, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(p13, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The colours of four normals given as their (x, y) pairs and their (z, 0)
// pairs, r | g << 8 | b << 16 per lane.
inline __m128i NormalColorFour(const NormalColorLanes& m, __m128i xy, __m128i z0) noexcept {
    __m128i l[3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
        l[i] = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(xy, m.light_xy[i]), _mm_madd_epi16(z0, m.light_z[i])), 12);
    const __m128i zero = _mm_setzero_si128();
    const __m128i l01 = _mm_max_epi16(_mm_packs_epi32(l[0], l[1]), zero);  // l0 in words 0-3, l1 in 4-7
    const __m128i l2 = _mm_max_epi16(_mm_packs_epi32(l[2], l[2]), zero);
    const __m128i pairs = _mm_unpacklo_epi16(l01, _mm_srli_si128(l01, 8));  // (l0, l1) per lane
    const __m128i last = _mm_unpacklo_epi16(l2, zero);                      // (l2, 0) per lane
    __m128i out = zero;
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const __m128i k = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, m.colour_01[i]),
                                                       _mm_madd_epi16(last, m.colour_2[i])),
                                         12);
        const __m128i e = _mm_srai_epi32(MulLanes(_mm_add_epi32(m.bk[i], k), m.c[i]), 12);
        const __m128i over = _mm_cmpgt_epi32(e, _mm_set1_epi32(255));
        const __m128i byte = _mm_or_si128(over, _mm_and_si128(e, _mm_set1_epi32(0xFF)));
        out = _mm_or_si128(out, _mm_slli_epi32(_mm_and_si128(byte, _mm_set1_epi32(0xFF)), 8 * i));
    }
    return out;
}

inline u32 NormalColorSse2(const u8* light, const u8* colour, const u8* bk, i32 nx, i32 ny, i32 nz, u32 c) noexcept {
    const u64 normal = (static_cast<u64>(nx) & 0xFFFF) | (static_cast<u64>(ny) & 0xFFFF) << 16 |
                       (static_cast<u64>(nz) & 0xFFFF) << 32;
    return NormalColorPrepared(PrepareNormalColor(light, colour, bk, c), normal);
}

#else
// The scalar build keeps pointers to the registers.
struct NormalColorRows {
    const u8 *light, *colour, *bk;
    u32 c;
};
inline NormalColorRows PrepareNormalColor(const u8* light, const u8* colour, const u8* bk, u32 c) noexcept {
    return {light, colour, bk, c};
}
inline u32 NormalColorPrepared(const NormalColorRows& m, u64 normal) noexcept {
    return NormalColorScalar(m.light, m.colour, m.bk, static_cast<i16>(normal), static_cast<i16>(normal >> 16),
                             static_cast<i16>(normal >> 32), m.c);
}
#endif

// The form the library uses.
inline u32 NormalColorStep(const u8* light, const u8* colour, const u8* bk, i32 nx, i32 ny, i32 nz, u32 c) noexcept {
#if VSN_GEOM_SSE2
    return NormalColorSse2(light, colour, bk, nx, ny, nz, c);
#else
    return NormalColorScalar(light, colour, bk, nx, ny, nz, c);
#endif
}

}  // namespace geom
