// The room picture decoder's AVX2 kernels: the inverse DCT eight lanes at a
// time, the chroma column sums sixteen at a time and the upsampling with the
// colour conversion thirty-two pixels at a time. This file alone is built for AVX2; the decoder calls it only where
// the processor has AVX2. Every lane sees exactly the operations of the
// scalar code, so the bytes are the same.
#include "gfx/draw/jpeg_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace bg_jpeg {

namespace {

// Transposes the 8 x 8 floats of rows r[0..7] into columns c[0..7], written
// out step by step so that everything stays in registers.
inline void Transpose8(const __m256* r, __m256* c) noexcept {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    c[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    c[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    c[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    c[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    c[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    c[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    c[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    c[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// The conversion of the row pass's outputs to samples before their clamp:
// t = (((trunc(x) + 4) >> 3) + 128) mod 1024, as ((trunc(x) + 4 + 1024) >> 3)
// mod 1024 (a wrap of the sum by 2^32 is one of 2^29 after the shift:
// nothing mod 1024).
inline __m256i Wrapped(__m256 x) noexcept {
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(x), _mm256_set1_epi32(4 + 1024)), 3);
    return _mm256_and_si256(v, _mm256_set1_epi32(1023));
}

// Sixteen wrapped values t as samples: t below 256, 255 below 640, else 0.
inline __m256i Clamped(__m256i t) noexcept {
    const __m256i over = _mm256_cmpgt_epi16(t, _mm256_set1_epi16(639));
    return _mm256_andnot_si256(over, _mm256_min_epi16(t, _mm256_set1_epi16(255)));
}

}  // namespace

namespace {

// The inverse DCT of one block's coefficients, dequantised, up to the
// samples of each column (o[c], lane r is row r). Where the bottom four rows
// of coefficients are zero the column pass takes the short butterfly, and
// where the right four columns are, the row pass does.
template <bool kBottomZero, bool kRightZero>
[[gnu::always_inline]] inline void InverseDctOf(const i16* coef, i32 dc, const f32* mult, __m256* o) noexcept {
    constexpr u32 kRows = kBottomZero ? 4 : 8;
    // Column pass: lane c of d[r] is row r, column c.
    __m256 d[8], ws[8];
#pragma GCC unroll 8
    for (u32 r = 0; r < kRows; ++r) {
        __m256i v = _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)));
        if (r == 0) v = _mm256_add_epi32(v, _mm256_setr_epi32(dc, 0, 0, 0, 0, 0, 0, 0));  // its place holds 0
        d[r] = _mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_load_ps(mult + 8 * r));
    }
    auto to_ws = [&](u32 r, __m256 v) { ws[r] = v; };
    if constexpr (kBottomZero) {
        ButterflyLow(d, to_ws);
    } else {
        Butterfly(d, to_ws);
    }
    // Row pass on the transpose: lane r of cols[c] is row r, column c.
    __m256 cols[8];
    Transpose8(ws, cols);
    auto to_o = [&](u32 c, __m256 v) { o[c] = v; };
    if constexpr (kRightZero) {
        ButterflyLow(cols, to_o);
    } else {
        Butterfly(cols, to_o);
    }
}

}  // namespace

void Avx2InverseDct(i16* coef, i32 dc, const f32* mult, u8* dst, u32 stride) noexcept {
    __m128i rows[8];
#pragma GCC unroll 8
    for (u32 r = 0; r < 8; ++r) rows[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(coef + 8 * r));
    const __m128i bottom = _mm_or_si128(_mm_or_si128(rows[4], rows[5]), _mm_or_si128(rows[6], rows[7]));
    const __m128i all = _mm_or_si128(_mm_or_si128(_mm_or_si128(rows[0], rows[1]), _mm_or_si128(rows[2], rows[3])),
                                     bottom);
    const bool bottom_zero = _mm_testz_si128(bottom, bottom);
    const bool right_zero = _mm_testz_si128(all, _mm_set_epi64x(-1, 0));
    __m256 o[8];
    if (bottom_zero) {
        if (right_zero) {
            InverseDctOf<true, true>(coef, dc, mult, o);
        } else {
            InverseDctOf<true, false>(coef, dc, mult, o);
        }
    } else if (right_zero) {
        InverseDctOf<false, true>(coef, dc, mult, o);
    } else {
        InverseDctOf<false, false>(coef, dc, mult, o);
    }
    const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (u32 q = 0; q < 4; ++q) _mm256_store_si256(reinterpret_cast<__m256i*>(coef + 16 * q), zero);
    // Samples column by column, then the 8 x 8 bytes turned back into rows.
    const __m256i p01 = Clamped(_mm256_packs_epi32(Wrapped(o[0]), Wrapped(o[1])));
    const __m256i p23 = Clamped(_mm256_packs_epi32(Wrapped(o[2]), Wrapped(o[3])));
    const __m256i p45 = Clamped(_mm256_packs_epi32(Wrapped(o[4]), Wrapped(o[5])));
    const __m256i p67 = Clamped(_mm256_packs_epi32(Wrapped(o[6]), Wrapped(o[7])));
    // Each 16-byte half: four columns of four rows (rows 0-3, then 4-7).
    const __m256i a = _mm256_packus_epi16(p01, p23);
    const __m256i b = _mm256_packus_epi16(p45, p67);
    // Within each half, four rows of four columns.
    const __m256i rows4 = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i at = _mm256_shuffle_epi8(a, rows4), bt = _mm256_shuffle_epi8(b, rows4);
    const __m256i lo = _mm256_unpacklo_epi32(at, bt);  // rows 0, 1 | rows 4, 5
    const __m256i hi = _mm256_unpackhi_epi32(at, bt);  // rows 2, 3 | rows 6, 7
    const __m128i r01 = _mm256_castsi256_si128(lo), r45 = _mm256_extracti128_si256(lo, 1);
    const __m128i r23 = _mm256_castsi256_si128(hi), r67 = _mm256_extracti128_si256(hi, 1);
    auto store = [&](u32 r, __m128i two_rows) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * stride), two_rows);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (r + 1) * stride), _mm_unpackhi_epi64(two_rows, two_rows));
    };
    store(0, r01);
    store(2, r23);
    store(4, r45);
    store(6, r67);
}

u32 Avx2ColumnSums(const u8* near_row, const u8* far_row, u32 stride, u32 w, i16* c) noexcept {
    u32 i = 0;
    for (; i + 16 <= stride && i < w; i += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(near_row + i)));
        const __m256i f = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(far_row + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i),
                            _mm256_add_epi16(_mm256_add_epi16(a, _mm256_slli_epi16(a, 1)), f));
    }
    return i;
}

namespace {

// Sixteen pixels from sixteen Y, Cb, Cr (16-bit lanes): the SSE2
// conversion's products, sixteen lanes wide (see Pixels8).
inline __m256i Pixels16(__m256i yy, __m256i cb, __m256i cr) noexcept {
    const __m256i c128 = _mm256_set1_epi16(128), two = _mm256_set1_epi16(2);
    const __m256i kr = _mm256_set1_epi32(static_cast<i32>(16384u << 16 | 26345u));
    const __m256i kb = _mm256_set1_epi32(static_cast<i32>(16384u << 16 | static_cast<u16>(-14942)));
    const __m256i kg = _mm256_set1_epi32(
        static_cast<i32>(static_cast<u32>(static_cast<u16>(-14034)) << 16 | static_cast<u16>(-22554)));
    const __m256i kv = _mm256_set1_epi32(static_cast<i32>(16384u << 16 | static_cast<u16>(-32768)));
    const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
    auto top5 = [&](__m256i sum) { return _mm256_srli_epi16(_mm256_max_epi16(_mm256_min_epi16(sum, k255), zero), 3); };
    const __m256i u = _mm256_sub_epi16(cb, c128), v = _mm256_sub_epi16(cr, c128);
    const __m256i v2l = _mm256_unpacklo_epi16(v, two), v2h = _mm256_unpackhi_epi16(v, two);
    const __m256i u2l = _mm256_unpacklo_epi16(u, two), u2h = _mm256_unpackhi_epi16(u, two);
    const __m256i uvl = _mm256_unpacklo_epi16(u, v), uvh = _mm256_unpackhi_epi16(u, v);
    const __m256i red = _mm256_add_epi16(v, _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(v2l, kr), 16),
                                                               _mm256_srai_epi32(_mm256_madd_epi16(v2h, kr), 16)));
    const __m256i blue = _mm256_add_epi16(_mm256_add_epi16(u, u),
                                          _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(u2l, kb), 16),
                                                             _mm256_srai_epi32(_mm256_madd_epi16(u2h, kb), 16)));
    const __m256i gl = _mm256_add_epi32(_mm256_madd_epi16(uvl, kg), _mm256_madd_epi16(v2l, kv));
    const __m256i gh = _mm256_add_epi32(_mm256_madd_epi16(uvh, kg), _mm256_madd_epi16(v2h, kv));
    const __m256i green = _mm256_packs_epi32(_mm256_srai_epi32(gl, 16), _mm256_srai_epi32(gh, 16));
    const __m256i r5 = top5(_mm256_add_epi16(yy, red));
    const __m256i g5 = top5(_mm256_add_epi16(yy, green));
    const __m256i b5 = top5(_mm256_add_epi16(yy, blue));
    return _mm256_or_si256(r5, _mm256_or_si256(_mm256_slli_epi16(g5, 5), _mm256_slli_epi16(b5, 10)));
}

// Thirty-two upsampled samples from the sixteen column sums c[0..15] (with
// c[-1] and c[16]), in order: samples 0-15 in lo, 16-31 in hi.
inline void Upsample16(const i16* c, __m256i& lo, __m256i& hi) noexcept {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - 1));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 1));
    const __m256i m3 = _mm256_add_epi16(m, _mm256_slli_epi16(m, 1));
    const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(m3, l), _mm256_set1_epi16(8)), 4);
    const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(m3, r), _mm256_set1_epi16(7)), 4);
    // Interleaving keeps to 16-byte halves: samples 0-7 and 16-23, then 8-15 and 24-31.
    const __m256i a = _mm256_unpacklo_epi16(even, odd), b = _mm256_unpackhi_epi16(even, odd);
    lo = _mm256_permute2x128_si256(a, b, 0x20);
    hi = _mm256_permute2x128_si256(a, b, 0x31);
}

}  // namespace

u32 Avx2ConvertRow(const u8* y, const i16* cb, const i16* cr, u32 width, u8* dst) noexcept {
    auto widen = [](const u8* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); };
    u32 x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i blo, bhi, rlo, rhi;
        Upsample16(cb + x / 2, blo, bhi);
        Upsample16(cr + x / 2, rlo, rhi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), Pixels16(widen(y + x), blo, rlo));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x + 32), Pixels16(widen(y + x + 16), bhi, rhi));
    }
    return x;
}

}  // namespace bg_jpeg

#endif
