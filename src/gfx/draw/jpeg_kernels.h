// The room picture decoder's kernels shared between its main code and its
// AVX2 code (jpeg_background_avx2.cpp, built for AVX2 and called only where
// the processor has it): the inverse DCT's butterflies, and the AVX2 entry
// points, each of which does the whole groups it can and returns how far it
// got, leaving the rest to the SSE2 and scalar code.
#pragma once
#include "guest/types.h"

namespace bg_jpeg {

// The last steps of the butterflies below, from the even part's a0..a3 and
// the odd part's b7, b10, b11 and b12.
template <typename T, typename Out>
inline void ButterflyOut(T a0, T a1, T a2, T a3, T b7, T b10, T b11, T b12, Out&& out) noexcept {
    const T b6 = b12 - b7;
    const T b5 = b11 - b6;
    const T b4 = b10 + b5;
    out(0, a0 + b7);
    out(1, a1 + b6);
    out(2, a2 + b5);
    out(3, a3 - b4);
    out(4, a3 + b4);
    out(5, a2 - b5);
    out(6, a1 - b6);
    out(7, a0 - b7);
}

// The floating-point AAN butterfly over eight inputs d[0..7], writing the
// eight outputs through out(i, value). T is f32, or a vector of f32 lanes
// that each see exactly the scalar operations in the same order (a constant
// times a vector multiplies every lane by it).
template <typename T, typename Out>
inline void Butterfly(const T* d, Out&& out) noexcept {
    const f32 k1414 = 1.4142135f;
    const f32 k1847 = 1.847759f;
    const f32 k1082 = 1.0823922f;
    const f32 km2613 = -2.613126f;
    const T t10 = d[0] + d[4];
    const T t11 = d[0] - d[4];
    const T t13 = d[2] + d[6];
    const T t12 = (d[2] - d[6]) * k1414 - t13;
    const T a0 = t10 + t13;
    const T a3 = t10 - t13;
    const T a1 = t11 + t12;
    const T a2 = t11 - t12;
    const T z13 = d[5] + d[3];
    const T z10 = d[5] - d[3];
    const T z11 = d[1] + d[7];
    const T z12 = d[1] - d[7];
    const T b7 = z11 + z13;
    const T b11 = (z11 - z13) * k1414;
    const T z5 = (z10 + z12) * k1847;
    ButterflyOut(a0, a1, a2, a3, b7, z12 * k1082 - z5, b11, z10 * km2613 + z5, out);
}

// The butterfly of eight inputs whose last four are zero, from d[0..3]
// alone. Each operation left out is an x + 0 or x - 0, which gives x, so
// every output is Butterfly's but for the sign of a zero, which no sample
// can show (a zero's sign never turns into anything but a zero's sign).
template <typename T, typename Out>
inline void ButterflyLow(const T* d, Out&& out) noexcept {
    const f32 k1414 = 1.4142135f;
    const f32 k1847 = 1.847759f;
    const f32 k1082 = 1.0823922f;
    const f32 k2613 = 2.613126f;
    const T t12 = d[2] * k1414 - d[2];
    const T a0 = d[0] + d[2];
    const T a3 = d[0] - d[2];
    const T a1 = d[0] + t12;
    const T a2 = d[0] - t12;
    // z13 = d3, z10 = -d3, z11 = z12 = d1.
    const T b7 = d[1] + d[3];
    const T diff = d[1] - d[3];
    const T b11 = diff * k1414;
    const T z5 = diff * k1847;
    ButterflyOut(a0, a1, a2, a3, b7, d[1] * k1082 - z5, b11, d[3] * k2613 + z5, out);
}

// Inverse DCT of one block of AC coefficients (its DC place 0) and its DC
// term, dequantised by mult, into 8x8 samples; the block is left zeroed.
void Avx2InverseDct(i16* coef, i32 dc, const f32* mult, u8* dst, u32 stride) noexcept;
// Column sums 3 x near + far of the first columns of two chroma rows.
u32 Avx2ColumnSums(const u8* near_row, const u8* far_row, u32 stride, u32 w, i16* c) noexcept;
// The first pixels of a row from Y and the column sums of its Cb and Cr,
// upsampled on the way, as 15-bit pixels at dst (any alignment).
u32 Avx2ConvertRow(const u8* y, const i16* cb, const i16* cr, u32 width, u8* dst) noexcept;

}  // namespace bg_jpeg
