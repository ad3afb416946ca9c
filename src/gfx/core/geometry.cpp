// The geometry library: trigonometry, roots, 4.12 matrix and vector products,
// rotation matrices, transform and projection, depth cueing, lighting and the
// loads and stores of the register block.
#include "gfx/core/geometry.h"

#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "gfx/core/geometry_extended.h"
#include "gfx/core/geometry_lighting.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/memory.h"

namespace {

using geom::GeomExt;

// ---------------------------------------------------------------------------
// The register block

#pragma pack(push, 1)
struct GeomRegisters {
    i32 far_cue_limit;        // 0x87B370
    u8 rgb[3][4];             // 0x87B374: RGB0..RGB2; byte 3 is never written
    GeomMatrix color_matrix;  // 0x87B380
    u8 unused_3a0[8];
    i16 back_color[3];  // 0x87B3A8: BK
    u8 unused_3ae[6];
    i32 ir0;            // 0x87B3B4: depth cue of the last rtps / rtpt
    ShortVector v1;     // 0x87B3B8
    ShortVector v0;     // 0x87B3C0
    ShortVector v2;     // 0x87B3C8
    i32 near_cue_base;  // 0x87B3D0
    u8 unused_3d4[4];
    i32 mac[3];  // 0x87B3D8
    u8 unused_3e4[4];
    i16 ir[3];       // 0x87B3E8: IR1..IR3
    u8 ir_tail[2];   // 0x87B3EE: stored with IR by gte_stsv
    i32 near_limit;  // 0x87B3F0: NearLimit = H / 2
    u8 unused_3f4[4];
    i16 rotation[9];  // 0x87B3F8
    u8 rotation_extra[2];
    i32 translation[3];  // 0x87B40C
    u32 flag;            // 0x87B418: FLAG
    i32 far_cue_base;    // 0x87B41C
    i32 near_cue_limit;  // 0x87B420
    u8 unused_424[4];
    ScreenPoint sxy[3];  // 0x87B428: SXY0..SXY2
    f32 depth_scale;     // 0x87B440: DepthScale
    u8 unused_444[4];
    GeomMatrix light_matrix;  // 0x87B448
    u8 unused_468[0x87B6E8 - 0x87B468];
    i32 h;       // 0x87B6E8: H
    u8 rgbc[4];  // 0x87B6EC: r, g, b, code
    i32 opz;     // 0x87B6F0
    i32 ofy;     // 0x87B6F4
    i32 ofx;     // 0x87B6F8
    u8 unused_6fc[4];
    i32 sz2;  // 0x87B700 (the depth registers lie in this order)
    i32 sz1;  // 0x87B704
    i32 sz0;  // 0x87B708
    i32 sz3;  // 0x87B70C
};
#pragma pack(pop)

static_assert(sizeof(GeomRegisters) == kGeomRegistersEnd - kGeomRegisters);
static_assert(kGeomRegisters + sizeof(GeomRegisters) == kGeomRegistersEnd);
static_assert(offsetof(GeomRegisters, rotation) == kGeomRotationReg - kGeomRegisters);
static_assert(offsetof(GeomRegisters, color_matrix) == 0x87B380 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, back_color) == 0x87B3A8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, ir0) == 0x87B3B4 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, v1) == 0x87B3B8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, v2) == 0x87B3C8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, near_cue_base) == 0x87B3D0 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, mac) == 0x87B3D8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, ir) == 0x87B3E8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, near_limit) == 0x87B3F0 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, rotation) == kGeomRotationReg - kGeomRegisters);
static_assert(offsetof(GeomRegisters, translation) == 0x87B40C - kGeomRegisters);
static_assert(offsetof(GeomRegisters, flag) == 0x87B418 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, far_cue_base) == 0x87B41C - kGeomRegisters);
static_assert(offsetof(GeomRegisters, near_cue_limit) == 0x87B420 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, sxy) == 0x87B428 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, depth_scale) == 0x87B440 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, light_matrix) == 0x87B448 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, h) == 0x87B6E8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, rgbc) == 0x87B6EC - kGeomRegisters);
static_assert(offsetof(GeomRegisters, ofx) == 0x87B6F8 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, sz2) == 0x87B700 - kGeomRegisters);
static_assert(offsetof(GeomRegisters, sz3) == 0x87B70C - kGeomRegisters);

inline GeomRegisters& Regs() noexcept { return g_ref<GeomRegisters>(kGeomRegisters); }
// Guest address of a register.
#define GEOM_REG(field) (kGeomRegisters + static_cast<GuestAddr>(offsetof(GeomRegisters, field)))

constexpr u32 kFlagBehind = 0x80000000u;  // FLAG: a projected vertex had depth <= 0
constexpr f32 kStartDepthScale = 32768.0f;

// ---------------------------------------------------------------------------
// 32-bit wrapping arithmetic

inline i32 Wrap(u32 v) noexcept { return static_cast<i32>(v); }
inline i32 Mul(i32 a, i32 b) noexcept { return Wrap(static_cast<u32>(a) * static_cast<u32>(b)); }
inline i32 Add(i32 a, i32 b) noexcept { return Wrap(static_cast<u32>(a) + static_cast<u32>(b)); }
// a0 b0 + a1 b1 + a2 b2, every product and sum 32-bit.
inline i32 Dot3(i32 a0, i32 b0, i32 a1, i32 b1, i32 a2, i32 b2) noexcept {
    return Wrap(static_cast<u32>(a0) * static_cast<u32>(b0) + static_cast<u32>(a1) * static_cast<u32>(b1) +
                static_cast<u32>(a2) * static_cast<u32>(b2));
}

// ---------------------------------------------------------------------------
// Guest record helpers

// A 3x3 rotation part, row-major, each entry an i16 value, kept in
// registers. Entries are moved one at a time, fully unrolled: copies through
// the stack would be read back with loads of another width, which stalls.
struct Mat3 {
    i32 m[9];
};

inline Mat3 LoadMat3(GuestAddr a) noexcept {
    return {{g_i16(a), g_i16(a + 2), g_i16(a + 4), g_i16(a + 6), g_i16(a + 8), g_i16(a + 10), g_i16(a + 12),
             g_i16(a + 14), g_i16(a + 16)}};
}
inline void StoreMat3(GuestAddr a, const Mat3& r) noexcept {
    g_set_i16(a, static_cast<i16>(r.m[0]));
    g_set_i16(a + 2, static_cast<i16>(r.m[1]));
    g_set_i16(a + 4, static_cast<i16>(r.m[2]));
    g_set_i16(a + 6, static_cast<i16>(r.m[3]));
    g_set_i16(a + 8, static_cast<i16>(r.m[4]));
    g_set_i16(a + 10, static_cast<i16>(r.m[5]));
    g_set_i16(a + 12, static_cast<i16>(r.m[6]));
    g_set_i16(a + 14, static_cast<i16>(r.m[7]));
    g_set_i16(a + 16, static_cast<i16>(r.m[8]));
}

struct Vec3 {
    i32 x, y, z;
};

// Vector loads and stores, component by component.
inline Vec3 LoadShort(GuestAddr a) noexcept { return {g_i16(a), g_i16(a + 2), g_i16(a + 4)}; }
// A register vector is read as the one 8-byte word its load wrote, then
// split: loads of its halves straight after that store would each wait for
// it to reach the cache.
inline Vec3 LoadShort(const ShortVector& v) noexcept {
    static_assert(sizeof(ShortVector) == 8);
    u64 w;
    std::memcpy(&w, &v, 8);
    return {static_cast<i16>(w), static_cast<i16>(w >> 16), static_cast<i16>(w >> 32)};
}
inline Vec3 LoadLong(GuestAddr a) noexcept { return {g_i32(a), g_i32(a + 4), g_i32(a + 8)}; }
inline void StoreShort(GuestAddr a, Vec3 v) noexcept {
    g_set_i16(a, static_cast<i16>(v.x));
    g_set_i16(a + 2, static_cast<i16>(v.y));
    g_set_i16(a + 4, static_cast<i16>(v.z));
}
inline void StoreLong(GuestAddr a, Vec3 v) noexcept {
    g_set_i32(a, v.x);
    g_set_i32(a + 4, v.y);
    g_set_i32(a + 8, v.z);
}

// Copies bytes between guest records and registers (whole words, as stored).
// A guest copy reads all its bytes before it writes any, as memmove does,
// through a buffer that lets the compiler keep these small fixed-size copies
// in registers rather than call the library.
template <u32 N>
inline void GuestCopy(GuestAddr dst, GuestAddr src) noexcept {
    static_assert(N <= 32, "register copies are at most 32 bytes");
    u8 t[N];
    std::memcpy(t, g_ptr(src), N);
    std::memcpy(g_ptr(dst), t, N);
}
// From a host value (never inside guest memory).
inline void CopyOut(GuestAddr dst, const void* src, u32 n) noexcept { std::memcpy(g_ptr(dst), src, n); }

// (m . v) >> 12 per row.
inline Vec3 MatVec(const Mat3& m, Vec3 v) noexcept {
    return {Dot3(m.m[0], v.x, m.m[1], v.y, m.m[2], v.z) >> 12, Dot3(m.m[3], v.x, m.m[4], v.y, m.m[5], v.z) >> 12,
            Dot3(m.m[6], v.x, m.m[7], v.y, m.m[8], v.z) >> 12};
}

// ---------------------------------------------------------------------------
// Sine

// Sine from the guest table: the magnitude from the first quarter (mirrored
// in the second), negative in the second half turn.
inline i32 SineOf(i32 angle) noexcept {
    const u32 a = static_cast<u32>(angle);
    const u32 k = a & 0x7FF;
    const i32 mag = g_i16(kSineTable + 2 * ((a & 0x400) ? 0x800 - k : k));
    return (a & 0x800) ? -mag : mag;
}
inline i32 CosineOf(i32 angle) noexcept { return SineOf(Wrap(static_cast<u32>(angle) + 0x400)); }

// m = R x m for the three axis rotations, written out with the zero and 4096
// entries of R taken out of the sums (each kept term fits in 32 bits, so the
// results are those of the full 3x3 product).
inline i16 Row2(i32 a, i32 x, i32 b, i32 y) noexcept { return static_cast<i16>((a * x + b * y) >> 12); }

// m = Rx x m: rows 1 and 2 turn.
inline void RotateX(Mat3& m, i32 angle) noexcept {
    const i32 c = CosineOf(angle), s = SineOf(angle);
    auto col = [&m, c, s](int j) {
        const i32 m1 = m.m[3 + j], m2 = m.m[6 + j];
        m.m[3 + j] = Row2(c, m1, -s, m2);
        m.m[6 + j] = Row2(s, m1, c, m2);
    };
    col(0);
    col(1);
    col(2);
}

// m = Ry x m: rows 0 and 2 turn.
inline void RotateY(Mat3& m, i32 angle) noexcept {
    const i32 c = CosineOf(angle), s = SineOf(angle);
    auto col = [&m, c, s](int j) {
        const i32 m0 = m.m[j], m2 = m.m[6 + j];
        m.m[j] = Row2(c, m0, s, m2);
        m.m[6 + j] = Row2(-s, m0, c, m2);
    };
    col(0);
    col(1);
    col(2);
}

// m = Rz x m: rows 0 and 1 turn.
inline void RotateZ(Mat3& m, i32 angle) noexcept {
    const i32 c = CosineOf(angle), s = SineOf(angle);
    auto col = [&m, c, s](int j) {
        const i32 m0 = m.m[j], m1 = m.m[3 + j];
        m.m[j] = Row2(c, m0, -s, m1);
        m.m[3 + j] = Row2(s, m0, c, m1);
    };
    col(0);
    col(1);
    col(2);
}

// Rotation part of m := IdentityMatrix (with its two bytes at +18), then the
// three axis rotations in the order given, each applied as R x m. Axis 0 is
// x, 1 y, 2 z.
#if VSN_GEOM_SSE2
// The same by pmaddwd, each row of the matrix in the low three of eight i16
// lanes (the fourth 0): a rotation takes the two rows it turns interleaved,
// by the pairs of its sine and cosine, each 32-bit sum wrapping as the
// integer form's and cut to its low 16 bits, sign-extended so that the pack
// keeps them. False, with nothing written, when a sine or cosine (or a
// negated sine) does not fit in 16 bits (a sine table holding -32768), which
// the pairs cannot hold.
template <int First, int Second, int Third>
inline bool BuildRotationRows(const i32 (&a)[3], GuestAddr m) noexcept {
    i32 c[3], s[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = CosineOf(a[k]);
        s[k] = SineOf(a[k]);
        if (c[k] > 32767 || s[k] < -32767 || s[k] > 32767) return false;
    }
    const __m128i low3 = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    auto load = [low3](const u8* at) {
        u64 w;
        std::memcpy(&w, at, 8);
        return _mm_and_si128(_mm_cvtsi64_si128(static_cast<long long>(w)), low3);
    };
    const u8* const id = g_ptr(kIdentityMatrix);
    __m128i row[3] = {load(id), load(id + 6), load(id + 12)};
    auto pair = [](i32 lo, i32 hi) {
        return _mm_set1_epi32(static_cast<i32>((static_cast<u32>(lo) & 0xFFFF) | static_cast<u32>(hi) << 16));
    };
    auto cut = [](__m128i v) {
        const __m128i w = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(v, 12), 16), 16);
        return _mm_packs_epi32(w, w);
    };
    // Rows p and q become (A p + B q, C p + D q) >> 12.
    auto turn = [&row, pair, cut](int p, int q, i32 A, i32 B, i32 C, i32 D) {
        const __m128i pq = _mm_unpacklo_epi16(row[p], row[q]);
        row[p] = cut(_mm_madd_epi16(pq, pair(A, B)));
        row[q] = cut(_mm_madd_epi16(pq, pair(C, D)));
    };
    auto rotate = [&turn, &c, &s](int axis) {
        if (c[axis] == 4096 && s[axis] == 0) return;  // turns nothing: each row comes back as it was
        if (axis == 0) turn(1, 2, c[0], -s[0], s[0], c[0]);
        if (axis == 1) turn(0, 2, c[1], s[1], -s[1], c[1]);
        if (axis == 2) turn(0, 1, c[2], -s[2], s[2], c[2]);
    };
    rotate(First);
    rotate(Second);
    rotate(Third);
    u8* const out = g_ptr(m);
    for (int r = 0; r < 3; ++r) {
        const u64 w = static_cast<u64>(_mm_cvtsi128_si64(row[r]));
        std::memcpy(out + 6 * r, &w, 6);
    }
    return true;
}
#endif

template <int First, int Second, int Third>
inline void BuildRotation(GuestAddr angles, GuestAddr m) noexcept {
    const i32 a[3] = {g_i16(angles), g_i16(angles + 2), g_i16(angles + 4)};
    // Whole turns (angles 0 most often) where the table holds a sine of 0
    // and a cosine of 4096 for them turn nothing: (4096 r) >> 12 is r for
    // every 16-bit entry, so the rotation is the identity as it stands.
    if (((a[0] | a[1] | a[2]) & 0xFFF) == 0 && SineOf(0) == 0 && CosineOf(0) == 4096) {
        GuestCopy<20>(m, kIdentityMatrix);
        return;
    }
#if VSN_GEOM_SSE2
    if (BuildRotationRows<First, Second, Third>(a, m)) {
        g_set_u16(m + 18, g_u16(kIdentityMatrix + 18));
        return;
    }
#endif
    Mat3 r = LoadMat3(kIdentityMatrix);
    auto rotate = [&r, &a](int axis) {
        if (axis == 0) RotateX(r, a[0]);
        if (axis == 1) RotateY(r, a[1]);
        if (axis == 2) RotateZ(r, a[2]);
    };
    rotate(First);
    rotate(Second);
    rotate(Third);
    StoreMat3(m, r);
    g_set_u16(m + 18, g_u16(kIdentityMatrix + 18));
}

// ---------------------------------------------------------------------------
// Transform and projection

// The rotation and translation registers, read once per operation. The
// vertices are ShortVectors: every component fits 16 bits.
#if defined(__SSE2__)
// Each row's sum of three i16 x i16 products is two 16-bit multiply-adds
// into 32-bit lanes, one row per lane: the products are exact in 32 bits
// and the lanes add with the same wrap as Dot3 (the single product sum a
// multiply-add can overflow, 2^31, wraps to the same bits), then shift and
// take the translation as MatVec and Add do.
struct Transformer {
    __m128i xy_rows;  // i16 lanes: r00 r01 r10 r11 r20 r21 0 0
    __m128i z_rows;   // i16 lanes: r02 0 r12 0 r22 0 0 0
    __m128i t;        // i32 lanes: t0 t1 t2 0

    Transformer() noexcept {
        const GeomRegisters& g = Regs();
        const Mat3 r = LoadMat3(GEOM_REG(rotation));
        auto h = [&r](int k) { return static_cast<i16>(r.m[k]); };
        xy_rows = _mm_setr_epi16(h(0), h(1), h(3), h(4), h(6), h(7), 0, 0);
        z_rows = _mm_setr_epi16(h(2), 0, h(5), 0, h(8), 0, 0, 0);
        t = _mm_setr_epi32(g.translation[0], g.translation[1], g.translation[2], 0);
    }
    Vec3 operator()(Vec3 v) const noexcept {
        const u64 word = (static_cast<u64>(v.x) & 0xFFFF) | (static_cast<u64>(v.y) & 0xFFFF) << 16 |
                         (static_cast<u64>(v.z) & 0xFFFF) << 32;
        return Word(word);
    }
    // A register ShortVector, its 8 bytes read as one word.
    Vec3 operator()(const ShortVector& v) const noexcept {
        u64 word;
        std::memcpy(&word, &v, 8);
        return Word(word);
    }

   private:
    // x | y << 16 | z << 32 (the bits above z are not used).
    Vec3 Word(u64 word) const noexcept {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&word));
        const __m128i xy = _mm_shuffle_epi32(w, 0x00);                                        // x y x y x y x y
        const __m128i z = _mm_and_si128(_mm_shuffle_epi32(w, 0x55), _mm_set1_epi32(0xFFFF));  // z 0 z 0 ...
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(xy_rows, xy), _mm_madd_epi16(z_rows, z));
        const __m128i p = _mm_add_epi32(_mm_srai_epi32(sum, 12), t);
        return {_mm_cvtsi128_si32(p), _mm_cvtsi128_si32(_mm_shuffle_epi32(p, 0x55)),
                _mm_cvtsi128_si32(_mm_shuffle_epi32(p, 0xAA))};
    }
};
#else
struct Transformer {
    Mat3 r;
    i32 t[3];

    Transformer() noexcept {
        const GeomRegisters& g = Regs();
        r = LoadMat3(GEOM_REG(rotation));
        t[0] = g.translation[0];
        t[1] = g.translation[1];
        t[2] = g.translation[2];
    }
    Vec3 operator()(Vec3 v) const noexcept {
        const Vec3 p = MatVec(r, v);
        return {Add(p.x, t[0]), Add(p.y, t[1]), Add(p.z, t[2])};
    }
    Vec3 operator()(const ShortVector& v) const noexcept { return (*this)(LoadShort(v)); }
};
#endif

// The screen parameters, read once per operation.
struct Projector {
    i32 h, near, ofx, ofy;

    Projector() noexcept {
        const GeomRegisters& g = Regs();
        h = g.h;
        near = g.near_limit;
        ofx = g.ofx;
        ofy = g.ofy;
    }

    // Projects a view position into a screen point; returns the depth and
    // sets FLAG bit 31 for a depth at or below 0. A vertex nearer than the
    // near limit projects as if it were at the near limit.
    i32 operator()(Vec3 p, ScreenPoint& out, u32& flag) const noexcept {
        i32 divisor = near;
        i32 depth = p.z;
        if (p.z >= near) {
            divisor = p.z;
        } else if (p.z <= 0) {
            depth = 0;
            flag |= kFlagBehind;
        }
        const geom::QuickPoint q = geom::ProjectPointQuick<GeomExt>(ofx, ofy, Mul(p.x, h), Mul(p.y, h), divisor);
        out.x = q.x;
        out.y = q.y;
        return depth;
    }
};

// MAC1..MAC3 := the last transformed position.
inline void StoreMac(Vec3 v) noexcept {
    GeomRegisters& g = Regs();
    g.mac[0] = v.x;
    g.mac[1] = v.y;
    g.mac[2] = v.z;
}

// A screen point to a guest address.
inline void StorePoint(GuestAddr a, const ScreenPoint& p) noexcept { CopyOut(a, &p, sizeof p); }

// Depth cue 0..4096 of a depth between the near and far depth-cue limits.
i32 DepthCue(i32 d) noexcept {
    const GeomRegisters& g = Regs();
    const i32 near = g.near_cue_limit;
    const i32 far = g.far_cue_limit;
    if (d < near) return 0;
    if (d > far) return 4096;
    // An empty range (both limits 0 while InitGeom has not run) has no ratio.
    if (far == near) return 0;
    return geom::DepthCueRatioQuick<GeomExt>(geom::WrapSub(d, near), geom::WrapSub(far, near));
}

// Rotation-register product without translation into MAC and IR.
void RotateToMacIr(Vec3 v) noexcept {
    GeomRegisters& g = Regs();
    const Vec3 p = MatVec(LoadMat3(GEOM_REG(rotation)), v);
    StoreMac(p);
    g.ir[0] = static_cast<i16>(p.x);
    g.ir[1] = static_cast<i16>(p.y);
    g.ir[2] = static_cast<i16>(p.z);
}

// ---------------------------------------------------------------------------
// Lighting

// A value clamped to 0..32767.
inline i16 ClampIR(i32 v) noexcept { return static_cast<i16>(v < 0 ? 0 : v > 32767 ? 32767 : v); }

// The normal colour step: light matrix, clamp, colour matrix, ambient, times
// the colour bytes; a channel above 255 saturates, below 0 keeps its low byte.
// Colours travel as r | g << 8 | b << 16.
inline u32 NormalColor(Vec3 n, u32 color) noexcept {
    return geom::NormalColorStep(g_ptr(GEOM_REG(light_matrix)), g_ptr(GEOM_REG(color_matrix)),
                                 g_ptr(GEOM_REG(back_color)), n.x, n.y, n.z, color);
}

// The three colour bytes at a guest address.
inline u32 LoadColor(GuestAddr a) noexcept { return g_u16(a) | static_cast<u32>(g_u8(a + 2)) << 16; }
// Three colour bytes to a guest address; the byte after them is left alone.
inline void StoreColor(GuestAddr a, u32 c) noexcept {
    g_set_u16(a, static_cast<u16>(c));
    g_set_u8(a + 2, static_cast<u8>(c >> 16));
}

// ---------------------------------------------------------------------------
// Vector normalisation

// floor(sqrt(a)) for a < 2^62.
u64 IntSqrt(u64 a) noexcept {
    u64 r = static_cast<u64>(std::sqrt(static_cast<double>(a)));
    while (r * r > a) --r;
    while ((r + 1) * (r + 1) <= a) ++r;
    return r;
}

// One i16 triple scaled to length 4096: trunc(c x 4096 / sqrt(x² + y² + z²)).
// The 32-bit sum of squares wraps for lengths above 46340; its square root is
// then not a number and every component comes out 0. The integer form below
// gives what the extended-precision steps give: trunc(c 4096 / sqrt(S)) is
// floor(sqrt(c² 2^24 / S)) with the sign of c, and that quotient is never so
// near an integer that a 64-bit significand could round across it.
void NormalizeTriple(GuestAddr in, GuestAddr out) noexcept {
    const Vec3 v = LoadShort(in);
    const i32 sum = Dot3(v.x, v.x, v.y, v.y, v.z, v.z);
    Vec3 r = {0, 0, 0};
    if (sum > 0) {
        const i32 c[3] = {v.x, v.y, v.z};
        i32 o[3];
        for (int i = 0; i < 3; ++i) {
            const u64 c2 = static_cast<u64>(static_cast<i64>(c[i]) * c[i]);
            const i32 k = static_cast<i32>(IntSqrt((c2 << 24) / static_cast<u64>(sum)));
            o[i] = c[i] < 0 ? -k : k;
        }
        r = {o[0], o[1], o[2]};
    }
    StoreShort(out, r);
}

// ---------------------------------------------------------------------------
// Packet depths

inline f32 PacketZ(i32 depth) noexcept { return geom::DepthOverScale<GeomExt>(depth, Regs().depth_scale); }

}  // namespace

// ===========================================================================
// Trigonometry and roots

// Sine of a 12-bit angle from the sine table, 4.12.
i32 rsin(i32 angle) noexcept { return SineOf(angle); }

// Cosine: the sine a quarter turn on.
i32 rcos(i32 angle) noexcept { return CosineOf(angle); }

// trunc(atan2(y, x) x 2048 x (1 / 3.14)) in extended precision.
i32 ratan2(f32 y, f32 x) noexcept {
    // A double arc tangent lies within about 1e-13 of the extended one after
    // the scaling, so its truncation is the same unless the angle falls that
    // near a whole step; only then (and for 0 and NaN) the extended form runs.
    const double d = std::atan2(static_cast<double>(y), static_cast<double>(x)) * (2048.0 / 3.14);
    const double frac = std::fabs(d - std::trunc(d));
    if (frac > 1e-9 && frac < 1.0 - 1e-9) return static_cast<i32>(d);
    const long double a = std::atan2(static_cast<long double>(y), static_cast<long double>(x)) * 2048.0L *
                          (1.0L / 3.14L);
    if (a > -2147483649.0L && a < 2147483648.0L) return static_cast<i32>(a);
    return INT_MIN;
}

// trunc(sqrt(v)). A double root of a 31-bit integer is never close enough
// to an integer from below to round onto it, so this is the exact floor.
i32 SquareRoot0(i32 v) noexcept {
    if (v < 0) return 0;
    return static_cast<i32>(std::sqrt(static_cast<double>(v)));
}

// trunc(sqrt(v x 1/4096)); the scaling is exact and the floor as above.
i32 SquareRoot12(i32 v) noexcept {
    if (v < 0) return 0;
    return static_cast<i32>(std::sqrt(static_cast<double>(v) * 0.000244140625));
}

// ===========================================================================
// Screen and register set-up

// Projection distance 1000 and the depth-cue range of that distance.
void InitGeom() noexcept {
    GeomRegisters& g = Regs();
    g.h = 1000;
    g.near_limit = 500;
    g.near_cue_base = 13107;
    g.far_cue_base = 65536;
    g.near_cue_limit = 13107;
    g.far_cue_limit = 65536;
    g.depth_scale = kStartDepthScale;
}

// Screen offset of projected points.
void SetGeomOffset(i32 x, i32 y) noexcept {
    Regs().ofx = x;
    Regs().ofy = y;
}

// The projection distance.
i32 ReadGeomScreen() noexcept { return Regs().h; }

// Projection distance, near limit and the depth-cue limits scaled from the
// bases (per 1000 units of H); returns the far limit.
i32 SetGeomScreen(i32 h) noexcept {
    GeomRegisters& g = Regs();
    g.h = h;
    g.near_limit = h / 2;
    g.near_cue_limit = Mul(h, g.near_cue_base) / 1000;
    g.far_cue_limit = Mul(h, g.far_cue_base) / 1000;
    return g.far_cue_limit;
}

// DepthScale = 2 f.
void SetDepthScale(f32 f) noexcept { Regs().depth_scale = 2.0f * f; }

// Ambient colour, 16 x each argument as i16.
void SetBackColor(i32 r, i32 g, i32 b) noexcept {
    GeomRegisters& regs = Regs();
    regs.back_color[0] = static_cast<i16>(Mul(r, 16));
    regs.back_color[1] = static_cast<i16>(Mul(g, 16));
    regs.back_color[2] = static_cast<i16>(Mul(b, 16));
}

// Rotation register := the rotation of a GeomMatrix and its two bytes.
void SetRotMatrix(GuestAddr m) noexcept { GuestCopy<20>(GEOM_REG(rotation), m); }

// Translation register := the translation of a GeomMatrix.
void SetTransMatrix(GuestAddr m) noexcept { GuestCopy<12>(GEOM_REG(translation), m + 20); }

// Light matrix := a whole GeomMatrix.
void SetLightMatrix(GuestAddr m) noexcept { GuestCopy<32>(GEOM_REG(light_matrix), m); }

// Colour matrix := a whole GeomMatrix.
void SetColorMatrix(GuestAddr m) noexcept { GuestCopy<32>(GEOM_REG(color_matrix), m); }

// ===========================================================================
// Matrix and vector maths

// out = (m . v) >> 12, 32-bit results.
void ApplyMatrix(GuestAddr m, GuestAddr v, GuestAddr out) noexcept {
    StoreLong(out, MatVec(LoadMat3(m), LoadShort(v)));
}

// out = (m . v) >> 12, 16-bit results; v is read whole before out is written.
void ApplyMatrixSV(GuestAddr m, GuestAddr v, GuestAddr out) noexcept {
#if VSN_GEOM_SSE2
    // The rows by pmaddwd as the lighting takes them, the sums wrapping
    // alike; each 32-bit result cut to its low 16 bits, sign-extended so
    // that the pack keeps them.
    __m128i rows01, row2;
    geom::MatrixRows(g_ptr(m), rows01, row2);
    u64 w = 0;
    std::memcpy(&w, g_ptr(v), 6);
    const __m128i r = geom::MatVecRows(rows01, row2, _mm_set1_epi64x(static_cast<long long>(w)));
    const __m128i low = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
    const u64 packed = static_cast<u64>(_mm_cvtsi128_si64(_mm_packs_epi32(low, low)));
    std::memcpy(g_ptr(out), &packed, 6);
#else
    StoreShort(out, MatVec(LoadMat3(m), LoadShort(v)));
#endif
}

// out = (m . v) >> 12 for a 32-bit vector.
void ApplyMatrixLV(GuestAddr m, GuestAddr v, GuestAddr out) noexcept {
    StoreLong(out, MatVec(LoadMat3(m), LoadLong(v)));
}

// out = (rotation register . v) >> 12.
void ApplyRotMatrixLV(GuestAddr v, GuestAddr out) noexcept {
    StoreLong(out, MatVec(LoadMat3(GEOM_REG(rotation)), LoadLong(v)));
}

// out = (a x b) >> 12; both inputs are read before the first store.
void MulMatrix0(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
#if VSN_GEOM_SSE2
    // Row r of the product is a[r][0] b[0] + a[r][1] b[1] + a[r][2] b[2]:
    // pmaddwd of b's rows 0 and 1 interleaved by the pair a[r][0], a[r][1]
    // in every lane, plus row 2 beside zeros by a[r][2] (beside whatever
    // follows it, which the zeros take out), the 32-bit sums wrapping alike.
    // Bits 12..27 of each sum, sign-extended so that the pack keeps them,
    // are its shift by 12 cut to 16 bits.
    const u8* const x = g_ptr(a);
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_ptr(b)));  // b00..b21
    i16 y22;
    std::memcpy(&y22, g_ptr(b) + 16, 2);
    const __m128i y01 = _mm_unpacklo_epi16(y, _mm_srli_si128(y, 6));  // b00 b10 b01 b11 b02 b12
    const __m128i y2 = _mm_unpacklo_epi16(_mm_insert_epi16(_mm_srli_si128(y, 12), y22, 2), _mm_setzero_si128());
    auto row = [y01, y2](u32 pair, u32 third) {
        const __m128i s = _mm_add_epi32(_mm_madd_epi16(y01, _mm_set1_epi32(static_cast<i32>(pair))),
                                        _mm_madd_epi16(y2, _mm_set1_epi32(static_cast<i32>(third))));
        return _mm_srai_epi32(_mm_slli_epi32(s, 4), 16);
    };
    u32 p0, t0, p1, t1, p2;
    u16 t2;
    std::memcpy(&p0, x, 4);
    std::memcpy(&t0, x + 4, 4);  // a02 a10
    std::memcpy(&p1, x + 6, 4);
    std::memcpy(&t1, x + 10, 4);  // a12 a20
    std::memcpy(&p2, x + 12, 4);
    std::memcpy(&t2, x + 16, 2);                                         // a22 alone: nothing past the matrix is read
    const __m128i r0 = row(p0, t0), r1 = row(p1, t1), r2 = row(p2, t2);  // every input read before out is written
    // [r00 r01 r02 r10 r11 r12 r20 r21] stored whole, then r22.
    const __m128i r01 = _mm_packs_epi32(r0, r1), r22 = _mm_packs_epi32(r2, r2);
    const __m128i low3 = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    const __m128i next3 = _mm_set_epi16(0, 0, -1, -1, -1, 0, 0, 0);
    const __m128i rows = _mm_or_si128(_mm_or_si128(_mm_and_si128(r01, low3),
                                                   _mm_and_si128(_mm_srli_si128(r01, 2), next3)),
                                      _mm_slli_si128(r22, 12));
    u8* const o = g_ptr(out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), rows);
    const u16 last = static_cast<u16>(_mm_extract_epi16(r22, 2));
    std::memcpy(o + 16, &last, 2);
#else
    const Mat3 x = LoadMat3(a);
    const Mat3 y = LoadMat3(b);
    auto cell = [&x, &y](int row, int col) -> i32 {
        return static_cast<i16>(
            Dot3(x.m[3 * row], y.m[col], x.m[3 * row + 1], y.m[3 + col], x.m[3 * row + 2], y.m[6 + col]) >> 12);
    };
    StoreMat3(out, {{cell(0, 0), cell(0, 1), cell(0, 2), cell(1, 0), cell(1, 1), cell(1, 2), cell(2, 0), cell(2, 1),
                     cell(2, 2)}});
#endif
}

// m = Rx x m.
void RotMatrixX(i32 angle, GuestAddr m) noexcept {
    Mat3 r = LoadMat3(m);
    RotateX(r, angle);
    StoreMat3(m, r);
}

// m = Ry x m.
void RotMatrixY(i32 angle, GuestAddr m) noexcept {
    Mat3 r = LoadMat3(m);
    RotateY(r, angle);
    StoreMat3(m, r);
}

// m = Rz x m.
void RotMatrixZ(i32 angle, GuestAddr m) noexcept {
    Mat3 r = LoadMat3(m);
    RotateZ(r, angle);
    StoreMat3(m, r);
}

// Identity, then Z, Y, X: m = Rx.Ry.Rz.
void RotMatrix(GuestAddr angles, GuestAddr m) noexcept { BuildRotation<2, 1, 0>(angles, m); }

// Identity, then Z, X, Y: m = Ry.Rx.Rz.
void RotMatrixYXZ(GuestAddr angles, GuestAddr m) noexcept { BuildRotation<2, 0, 1>(angles, m); }

// Identity, then Y, X, Z: m = Rz.Rx.Ry.
void RotMatrixZXY(GuestAddr angles, GuestAddr m) noexcept { BuildRotation<1, 0, 2>(angles, m); }

// Identity, then X, Y, Z: m = Rz.Ry.Rx.
void RotMatrixZYX(GuestAddr angles, GuestAddr m) noexcept { BuildRotation<0, 1, 2>(angles, m); }

// m[r][c] = (m[r][c] x s[c]) >> 12.
void ScaleMatrix(GuestAddr m, GuestAddr s) noexcept {
    Mat3 r = LoadMat3(m);
    const Vec3 v = LoadLong(s);
    const i32 sc[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 9; ++i) r.m[i] = static_cast<i16>(Mul(r.m[i], sc[i % 3]) >> 12);
    StoreMat3(m, r);
}

// Nine i16 copies out[r][c] = in[c][r], in the row order of out.
void TransposeMatrix(GuestAddr in, GuestAddr out) noexcept {
    for (u32 row = 0; row < 3; ++row)
        for (u32 col = 0; col < 3; ++col) g_set_u16(out + 2 * (3 * row + col), g_u16(in + 2 * (3 * col + row)));
}

// out = a x b, 32-bit, no shift.
void OuterProduct12(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
    const Vec3 x = LoadLong(a), y = LoadLong(b);
    StoreLong(out, {Wrap(static_cast<u32>(Mul(x.y, y.z)) - static_cast<u32>(Mul(x.z, y.y))),
                    Wrap(static_cast<u32>(Mul(x.z, y.x)) - static_cast<u32>(Mul(x.x, y.z))),
                    Wrap(static_cast<u32>(Mul(x.x, y.y)) - static_cast<u32>(Mul(x.y, y.x)))});
}

// Both triples scaled to length 4096, the first before the second.
void VectorNormalS(GuestAddr in, GuestAddr out) noexcept {
    NormalizeTriple(in, out);
    NormalizeTriple(in + 6, out + 6);
}

// out = (a wa + b wb) >> 12 per component, as i16.
void LoadAverageShort0(GuestAddr a, GuestAddr b, i32 wa, i32 wb, GuestAddr out) noexcept {
    const Vec3 x = LoadShort(a), y = LoadShort(b);
    StoreShort(out, {Add(Mul(x.x, wa), Mul(y.x, wb)) >> 12, Add(Mul(x.y, wa), Mul(y.y, wb)) >> 12,
                     Add(Mul(x.z, wa), Mul(y.z, wb)) >> 12});
}

// out[i] = (a[i] wa + b[i] wb) >> 12 as a byte.
void LoadAverageCol(GuestAddr a, GuestAddr b, i32 wa, i32 wb, GuestAddr out) noexcept {
    u8 r[3];
    for (u32 i = 0; i < 3; ++i) r[i] = static_cast<u8>(Add(Mul(g_u8(a + i), wa), Mul(g_u8(b + i), wb)) >> 12);
    g_write(out, r, 3);
}

// ===========================================================================
// Transform and projection

// One vertex into SXY2 / SZ3 with the screen and depth queues moved on.
i32 RotTransPers(GuestAddr v, GuestAddr sxy, GuestAddr dq, GuestAddr /*flag*/) noexcept {
    GeomRegisters& g = Regs();
    u32 flag = 0;
    const Vec3 p = Transformer()(LoadShort(v));
    StoreMac(p);
    g.sz0 = g.sz1;
    g.sz1 = g.sz2;
    g.sz2 = g.sz3;
    g.sxy[0] = g.sxy[1];
    g.sxy[1] = g.sxy[2];
    ScreenPoint s;
    g.sz3 = Projector()(p, s, flag);
    g.sxy[2] = s;
    g.flag = flag;
    StorePoint(sxy, s);
    g_set_i32(dq, DepthCue(g.sz3));
    return g.sz3 >> 2;
}

// Three vertices straight into three screen points; SZ0 keeps the last SZ3.
i32 RotTransPers3(GuestAddr v0, GuestAddr v1, GuestAddr v2, GuestAddr sxy0, GuestAddr sxy1, GuestAddr sxy2,
                  GuestAddr dq) noexcept {
    GeomRegisters& g = Regs();
    const Transformer xf;
    const Projector proj;
    u32 flag = 0;
    g.sz0 = g.sz3;
    const GuestAddr in[3] = {v0, v1, v2};
    const GuestAddr out[3] = {sxy0, sxy1, sxy2};
    i32 depth[3];
    Vec3 p{};
    for (int i = 0; i < 3; ++i) {
        p = xf(LoadShort(in[i]));
        ScreenPoint s;
        depth[i] = proj(p, s, flag);
        StorePoint(out[i], s);
    }
    StoreMac(p);
    g.sz1 = depth[0];
    g.sz2 = depth[1];
    g.sz3 = depth[2];
    g.flag = flag;
    g_set_i32(dq, DepthCue(g.sz3));
    return g.sz3 >> 2;
}

// Four vertices into four screen points, their depths into SZ0..SZ3.
i32 RotTransPers4(GuestAddr v0, GuestAddr v1, GuestAddr v2, GuestAddr v3, GuestAddr sxy0, GuestAddr sxy1,
                  GuestAddr sxy2, GuestAddr sxy3, GuestAddr dq) noexcept {
    GeomRegisters& g = Regs();
    const Transformer xf;
    const Projector proj;
    u32 flag = 0;
    const GuestAddr in[4] = {v0, v1, v2, v3};
    const GuestAddr out[4] = {sxy0, sxy1, sxy2, sxy3};
    i32 depth[4];
    Vec3 p{};
    for (int i = 0; i < 4; ++i) {
        p = xf(LoadShort(in[i]));
        ScreenPoint s;
        depth[i] = proj(p, s, flag);
        StorePoint(out[i], s);
    }
    StoreMac(p);
    g.sz0 = depth[0];
    g.sz1 = depth[1];
    g.sz2 = depth[2];
    g.sz3 = depth[3];
    g.flag = flag;
    g_set_i32(dq, DepthCue(g.sz3));
    return g.sz3 >> 2;
}

// RotTransPers of V0, the depth cue into IR0.
void gte_rtps() noexcept {
    GeomRegisters& g = Regs();
    u32 flag = 0;
    const Vec3 p = Transformer()(g.v0);
    StoreMac(p);
    g.sz0 = g.sz1;
    g.sz1 = g.sz2;
    g.sz2 = g.sz3;
    g.sxy[0] = g.sxy[1];
    g.sxy[1] = g.sxy[2];
    ScreenPoint s;
    g.sz3 = Projector()(p, s, flag);
    g.sxy[2] = s;
    g.flag = flag;
    g.ir0 = DepthCue(g.sz3);
}

// V0, V1, V2 into SXY0..SXY2 and SZ1..SZ3; SZ0 keeps the last SZ3.
void gte_rtpt() noexcept {
    GeomRegisters& g = Regs();
    const Transformer xf;
    const Projector proj;
    u32 flag = 0;
    const Vec3 p0 = xf(g.v0);
    const Vec3 p1 = xf(g.v1);
    const Vec3 p2 = xf(g.v2);
    ScreenPoint s[3];
    const i32 d0 = proj(p0, s[0], flag);
    const i32 d1 = proj(p1, s[1], flag);
    const i32 d2 = proj(p2, s[2], flag);
    StoreMac(p2);
    std::memcpy(g.sxy, s, sizeof s);
    g.sz0 = g.sz3;
    g.sz1 = d0;
    g.sz2 = d1;
    g.sz3 = d2;
    g.flag = flag;
    g.ir0 = DepthCue(d2);
}

// (rotation . V0) >> 12 into MAC and IR.
void gte_rtv0() noexcept { RotateToMacIr(LoadShort(Regs().v0)); }
// (rotation . V1) >> 12 into MAC and IR.
void gte_rtv1() noexcept { RotateToMacIr(LoadShort(Regs().v1)); }
// (rotation . V2) >> 12 into MAC and IR.
void gte_rtv2() noexcept { RotateToMacIr(LoadShort(Regs().v2)); }
// (rotation . IR) >> 12 into MAC and IR.
void gte_rtir() noexcept {
    const GeomRegisters& g = Regs();
    RotateToMacIr({g.ir[0], g.ir[1], g.ir[2]});
}

// 0 below the near limit, 4096 beyond the far limit, linear between.
i32 Gte_DepthCue(i32 depth) noexcept { return DepthCue(depth); }

namespace {

// One vertex triple as gte_ldv3c reads it: three 8-byte register words.
struct WordTriple {
    ShortVector v[3];
};
inline WordTriple LoadTriple(GuestAddr a) noexcept {
    WordTriple t;
    std::memcpy(&t, g_ptr(a), sizeof t);
    return t;
}

bool InRegisters(GuestAddr a, u64 n) noexcept { return a < kGeomRegistersEnd && kGeomRegisters < u64{a} + n; }

#if VSN_GEOM_SSE2
bool Overlap(GuestAddr a, u64 an, GuestAddr b, u64 bn) noexcept { return a < b + bn && b < a + an; }

// Four vertices at a time, one per 32-bit lane: the transform, the
// projection and the lighting of the library's own steps lane by lane,
// for runs whose outputs lie over nothing they read and over none of each
// other, so that the order of the stores cannot show. A lane whose
// projection the double steps cannot settle (see ProjectPointQuick) is
// worked out again by the scalar steps.
class FourLanes {
   public:
    explicit FourLanes(const Transformer& xf, const Projector& proj, const GeomRegisters& g) noexcept
        : xf_(xf),
          proj_(proj),
          light_(geom::PrepareNormalColorLanes(g_ptr(GEOM_REG(light_matrix)), g_ptr(GEOM_REG(color_matrix)),
                                               g_ptr(GEOM_REG(back_color)), LoadColor(GEOM_REG(rgbc)))) {
        const Mat3 r = LoadMat3(GEOM_REG(rotation));
        for (int i = 0; i < 3; ++i) {
            row_xy_[i] = _mm_set1_epi32(
                static_cast<i32>((static_cast<u32>(r.m[3 * i]) & 0xFFFF) | static_cast<u32>(r.m[3 * i + 1]) << 16));
            row_z_[i] = _mm_set1_epi32(static_cast<i32>(static_cast<u32>(r.m[3 * i + 2]) & 0xFFFF));
            t_[i] = _mm_set1_epi32(g.translation[i]);
        }
        h_ = _mm_set1_epi32(proj.h);
        near_ = _mm_set1_epi32(proj.near);
        ofx_ = _mm_set1_pd(proj.ofx);
        ofy_ = _mm_set1_pd(proj.ofy);
    }

    // Vertices v .. v + 3 (8 bytes each at `words`) into screen points at
    // `screen`, depths at `depth`; their normals at `normals` into colours
    // at `colour`, each with its tail byte from `tails`.
    void Run(const u8* words, const u8* normals, u8* screen, u8* depth, u8* colour, __m128i tails) const noexcept {
        __m128i xy, z0;
        Split(words, xy, z0);
        __m128i p[3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            p[i] = _mm_add_epi32(
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(xy, row_xy_[i]), _mm_madd_epi16(z0, row_z_[i])), 12),
                t_[i]);
        // The projection's divisor is the depth, or the near limit in front
        // of it; a depth at or below 0 there is stored as 0.
        const __m128i nearer = _mm_cmpgt_epi32(near_, p[2]);
        const __m128i divisor = _mm_or_si128(_mm_andnot_si128(nearer, p[2]), _mm_and_si128(nearer, near_));
        const __m128i behind = _mm_and_si128(nearer, _mm_cmpgt_epi32(_mm_set1_epi32(1), p[2]));
        const __m128i d = _mm_andnot_si128(behind, p[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), d);
        const __m128i px = geom::MulLanes(p[0], h_), py = geom::MulLanes(p[1], h_);
        u32 unsettled = static_cast<u32>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(divisor, _mm_setzero_si128()))));
        unsettled |= Project(_mm_cvtepi32_pd(divisor), _mm_cvtepi32_pd(px), _mm_cvtepi32_pd(py), screen);
        unsettled |= Project(_mm_cvtepi32_pd(_mm_srli_si128(divisor, 8)), _mm_cvtepi32_pd(_mm_srli_si128(px, 8)),
                             _mm_cvtepi32_pd(_mm_srli_si128(py, 8)), screen + 16)
                     << 2;
        Settle(words, screen, unsettled);
        Split(normals, xy, z0);
        const __m128i c = _mm_or_si128(geom::NormalColorFour(light_, xy, z0), tails);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colour), c);
    }

    // The points of the vertices at `words` whose bit is set in `unsettled`
    // worked out again by the scalar steps into `screen`.
    void Settle(const u8* words, u8* screen, u32 unsettled) const noexcept {
        for (u32 k = 0; unsettled != 0; ++k, unsettled >>= 1) {
            if ((unsettled & 1) == 0) continue;
            ShortVector v;
            std::memcpy(&v, words + 8 * k, 8);
            u32 flag = 0;
            ScreenPoint s;
            proj_(xf_(v), s, flag);
            std::memcpy(screen + 8 * k, &s, sizeof s);
        }
    }

   private:
    friend class EightLanes;

    // Four register words as (x, y) pairs and (z, 0) pairs, one a lane.
    static void Split(const u8* words, __m128i& xy, __m128i& z0) noexcept {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));       // w0 w1
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 16));  // w2 w3
        const __m128i lo = _mm_unpacklo_epi32(a, b);                                      // xy0 xy2 z0 z2
        const __m128i hi = _mm_unpackhi_epi32(a, b);                                      // xy1 xy3 z1 z3
        xy = _mm_unpacklo_epi32(lo, hi);                                                  // xy0 xy1 xy2 xy3
        z0 = _mm_and_si128(_mm_unpackhi_epi32(lo, hi), _mm_set1_epi32(0xFFFF));
    }

    // Two lanes' points, offset + product / divisor, into `screen`: the
    // steps of ProjectPointQuick. Returns a bit for each lane whose two
    // ends of the interval round apart.
    u32 Project(__m128d divisor, __m128d px, __m128d py, u8* screen) const noexcept {
        const __m128d inverse = _mm_div_pd(_mm_set1_pd(1.0), divisor);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        const __m128d slack = _mm_set1_pd(geom::kQuickSlack);
        auto ends = [&](__m128d offset, __m128d product, __m128& lo, __m128& hi) {
            const __m128d q = _mm_mul_pd(product, inverse);
            const __m128d s = _mm_add_pd(offset, q);
            const __m128d w = _mm_mul_pd(_mm_add_pd(_mm_and_pd(q, magnitude), _mm_and_pd(s, magnitude)), slack);
            lo = _mm_cvtpd_ps(_mm_sub_pd(s, w));
            hi = _mm_cvtpd_ps(_mm_add_pd(s, w));
        };
        __m128 xlo, xhi, ylo, yhi;
        ends(ofx_, px, xlo, xhi);
        ends(ofy_, py, ylo, yhi);
        const __m128 lo = _mm_unpacklo_ps(xlo, ylo), hi = _mm_unpacklo_ps(xhi, yhi);  // x0 y0 x1 y1
        _mm_storeu_ps(reinterpret_cast<f32*>(screen), lo);
        const u32 same = static_cast<u32>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(lo), _mm_castps_si128(hi)))));
        return ((same & 3) != 3 ? 1u : 0u) | ((same & 12) != 12 ? 2u : 0u);
    }

    const Transformer& xf_;
    const Projector& proj_;
    const geom::NormalColorLanes light_;
    __m128i row_xy_[3], row_z_[3], t_[3], h_, near_;
    __m128d ofx_, ofy_;
};
#endif

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VSN_GEOM_AVX2 1

// Whether the processor runs AVX2, asked once.
bool HasAvx2() noexcept {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// FourLanes twice as wide for processors with AVX2: eight vertices a run,
// each 128-bit half of a register holding four of them through the very
// steps FourLanes takes (the integer steps work within each half), and the
// double steps four lanes at a time. Its runs give FourLanes's bits.
class EightLanes {
   public:
    [[gnu::target("avx2")]] explicit EightLanes(const FourLanes& f) noexcept : four_(f) {
        for (int i = 0; i < 3; ++i) {
            row_xy_[i] = _mm256_broadcastsi128_si256(f.row_xy_[i]);
            row_z_[i] = _mm256_broadcastsi128_si256(f.row_z_[i]);
            t_[i] = _mm256_broadcastsi128_si256(f.t_[i]);
            light_xy_[i] = _mm256_broadcastsi128_si256(f.light_.light_xy[i]);
            light_z_[i] = _mm256_broadcastsi128_si256(f.light_.light_z[i]);
            colour_01_[i] = _mm256_broadcastsi128_si256(f.light_.colour_01[i]);
            colour_2_[i] = _mm256_broadcastsi128_si256(f.light_.colour_2[i]);
            bk_[i] = _mm256_broadcastsi128_si256(f.light_.bk[i]);
            c_[i] = _mm256_broadcastsi128_si256(f.light_.c[i]);
        }
        h_ = _mm256_broadcastsi128_si256(f.h_);
        near_ = _mm256_broadcastsi128_si256(f.near_);
        ofx_ = _mm256_set1_pd(_mm_cvtsd_f64(f.ofx_));
        ofy_ = _mm256_set1_pd(_mm_cvtsd_f64(f.ofy_));
    }

    // FourLanes::Run over vertices v .. v + 7, `tails` their eight tail bytes.
    [[gnu::target("avx2")]] void Run(const u8* words, const u8* normals, u8* screen, u8* depth, u8* colour,
                                     __m256i tails) const noexcept {
        __m256i xy, z0;
        Split(words, xy, z0);
        __m256i p[3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            p[i] = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(xy, row_xy_[i]),
                                                                       _mm256_madd_epi16(z0, row_z_[i])),
                                                      12),
                                    t_[i]);
        const __m256i nearer = _mm256_cmpgt_epi32(near_, p[2]);
        const __m256i divisor = _mm256_or_si256(_mm256_andnot_si256(nearer, p[2]), _mm256_and_si256(nearer, near_));
        const __m256i behind = _mm256_and_si256(nearer, _mm256_cmpgt_epi32(_mm256_set1_epi32(1), p[2]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(depth), _mm256_andnot_si256(behind, p[2]));
        const __m256i px = MulLanes(p[0], h_), py = MulLanes(p[1], h_);
        u32 unsettled = static_cast<u32>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(divisor, _mm256_setzero_si256()))));
        unsettled |= Project(_mm256_castsi256_si128(divisor), _mm256_castsi256_si128(px), _mm256_castsi256_si128(py),
                             screen);
        unsettled |= Project(_mm256_extracti128_si256(divisor, 1), _mm256_extracti128_si256(px, 1),
                             _mm256_extracti128_si256(py, 1), screen + 32)
                     << 4;
        four_.Settle(words, screen, unsettled);
        Split(normals, xy, z0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colour), _mm256_or_si256(Colours(xy, z0), tails));
    }

   private:
    // Eight register words as (x, y) pairs and (z, 0) pairs, one a lane:
    // words 0-3 in the low half and 4-7 in the high one, split as FourLanes splits four.
    [[gnu::target("avx2")]] static void Split(const u8* words, __m256i& xy, __m256i& z0) noexcept {
        auto load = [words](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + at)); };
        const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(load(0)), load(32), 1);   // w0 w1 | w4 w5
        const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(load(16)), load(48), 1);  // w2 w3 | w6 w7
        const __m256i lo = _mm256_unpacklo_epi32(a, b);
        const __m256i hi = _mm256_unpackhi_epi32(a, b);
        xy = _mm256_unpacklo_epi32(lo, hi);
        z0 = _mm256_and_si256(_mm256_unpackhi_epi32(lo, hi), _mm256_set1_epi32(0xFFFF));
    }

    // geom::MulLanes in each half.
    [[gnu::target("avx2")]] static __m256i MulLanes(__m256i a, __m256i b) noexcept {
        const __m256i p02 = _mm256_mul_epu32(a, b);
        const __m256i p13 = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
        return _mm256_unpacklo_epi32(_mm256_shuffle_epi32(p02, _MM_SHUFFLE(0, 0, 2, 0)),
                                     _mm256_shuffle_epi32(p13, _MM_SHUFFLE(0, 0, 2, 0)));
    }

    // FourLanes::Project over four lanes: their points into `screen`, a bit
    // for each lane whose two ends of the interval round apart.
    [[gnu::target("avx2")]] u32 Project(__m128i divisor, __m128i px, __m128i py, u8* screen) const noexcept {
        const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_cvtepi32_pd(divisor));
        __m128 xlo, xhi, ylo, yhi;
        Ends(ofx_, _mm256_cvtepi32_pd(px), inverse, xlo, xhi);
        Ends(ofy_, _mm256_cvtepi32_pd(py), inverse, ylo, yhi);
        const __m256 lo = _mm256_set_m128(_mm_unpackhi_ps(xlo, ylo), _mm_unpacklo_ps(xlo, ylo));  // x0 y0 .. x3 y3
        const __m256 hi = _mm256_set_m128(_mm_unpackhi_ps(xhi, yhi), _mm_unpacklo_ps(xhi, yhi));
        _mm256_storeu_ps(reinterpret_cast<f32*>(screen), lo);
        const u32 same = static_cast<u32>(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(lo), _mm256_castps_si256(hi)))));
        u32 bits = 0;
        for (u32 k = 0; k < 4; ++k) bits |= ((same >> (2 * k)) & 3) != 3 ? 1u << k : 0u;
        return bits;
    }

    // The two ends of the interval round offset + product x inverse, as floats.
    [[gnu::target("avx2")]] static void Ends(__m256d offset, __m256d product, __m256d inverse, __m128& lo,
                                             __m128& hi) noexcept {
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        const __m256d q = _mm256_mul_pd(product, inverse);
        const __m256d s = _mm256_add_pd(offset, q);
        const __m256d w = _mm256_mul_pd(_mm256_add_pd(_mm256_and_pd(q, magnitude), _mm256_and_pd(s, magnitude)),
                                        _mm256_set1_pd(geom::kQuickSlack));
        lo = _mm256_cvtpd_ps(_mm256_sub_pd(s, w));
        hi = _mm256_cvtpd_ps(_mm256_add_pd(s, w));
    }

    // geom::NormalColorFour in each half.
    [[gnu::target("avx2")]] __m256i Colours(__m256i xy, __m256i z0) const noexcept {
        __m256i l[3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            l[i] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(xy, light_xy_[i]),
                                                      _mm256_madd_epi16(z0, light_z_[i])),
                                     12);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i l01 = _mm256_max_epi16(_mm256_packs_epi32(l[0], l[1]), zero);
        const __m256i l2 = _mm256_max_epi16(_mm256_packs_epi32(l[2], l[2]), zero);
        const __m256i pairs = _mm256_unpacklo_epi16(l01, _mm256_bsrli_epi128(l01, 8));
        const __m256i last = _mm256_unpacklo_epi16(l2, zero);
        __m256i out = zero;
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            const __m256i k = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, colour_01_[i]),
                                                                 _mm256_madd_epi16(last, colour_2_[i])),
                                                12);
            const __m256i e = _mm256_srai_epi32(MulLanes(_mm256_add_epi32(bk_[i], k), c_[i]), 12);
            const __m256i over = _mm256_cmpgt_epi32(e, _mm256_set1_epi32(255));
            const __m256i byte = _mm256_or_si256(over, _mm256_and_si256(e, _mm256_set1_epi32(0xFF)));
            out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_and_si256(byte, _mm256_set1_epi32(0xFF)), 8 * i));
        }
        return out;
    }

    const FourLanes& four_;
    __m256i row_xy_[3], row_z_[3], t_[3], h_, near_;
    __m256i light_xy_[3], light_z_[3], colour_01_[3], colour_2_[3], bk_[3], c_[3];
    __m256d ofx_, ofy_;
};

// Vertices 0 .. 8n - 1 of a run eight at a time, n the most that fit in
// `count`; returns 8n. tails[k] is the tail byte of vertex k % 3.
[[gnu::target("avx2")]] u32 RunEights(const FourLanes& four, u32 count, GuestAddr vertices, GuestAddr normals,
                                      GuestAddr screen, GuestAddr depth, GuestAddr colour,
                                      const u32 (&tails)[3]) noexcept {
    const EightLanes eight(four);
    // The tail bytes of vertices v .. v + 7 start at v % 3 = 0, 2 and 1.
    __m256i lane_tails[3];
    for (u32 r = 0; r < 3; ++r) {
        alignas(32) u32 t[8];
        for (u32 j = 0; j < 8; ++j) t[j] = tails[(r + j) % 3];
        lane_tails[r] = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    }
    u32 v = 0;
    for (; v + 8 <= count; v += 8)
        eight.Run(g_ptr(vertices + 8 * v), g_ptr(normals + 8 * v), g_ptr(screen + 8 * v), g_ptr(depth + 4 * v),
                  g_ptr(colour + 4 * v), lane_tails[v % 3]);
    return v;
}
#endif

}  // namespace

// The calls' own order, triple by triple, with every register kept in
// locals: each triple's vertices are read before its screen points and
// depths are stored, and its normals after, so that lists lying over the
// outputs read what the calls would read. Where a list or an output lies
// over the registers themselves the calls run.
void Gte_TransformLitTriples(u32 triples, GuestAddr vertices, GuestAddr normals, GuestAddr screen, GuestAddr depth,
                             GuestAddr colour) noexcept {
    if (triples == 0) return;
    const u64 n = triples;
    if (InRegisters(vertices, 24 * n) || InRegisters(normals, 24 * n) || InRegisters(screen, 24 * n) ||
        InRegisters(depth, 12 * n) || InRegisters(colour, 12 * n)) {
        for (u32 j = 0; j < triples; ++j) {
            gte_ldv3c(vertices + 24 * j);
            gte_rtpt();
            gte_stsxy3c(screen + 24 * j);
            gte_stsz3(depth + 12 * j);
            gte_ldv3c(normals + 24 * j);
            gte_ncct();
            gte_strgb3(colour + 12 * j);
        }
        return;
    }
    GeomRegisters& g = Regs();
    const Transformer xf;
    const Projector proj;
    const geom::NormalColorRows light = geom::PrepareNormalColor(g_ptr(GEOM_REG(light_matrix)),
                                                                 g_ptr(GEOM_REG(color_matrix)),
                                                                 g_ptr(GEOM_REG(back_color)),
                                                                 LoadColor(GEOM_REG(rgbc)));
    // Byte 3 of each colour register is never written: gte_strgb3 copies it as it is.
    const u32 tails[3] = {u32{g.rgb[0][3]} << 24, u32{g.rgb[1][3]} << 24, u32{g.rgb[2][3]} << 24};
    i32 last_sz3 = g.sz3, sz0 = 0;
    u32 first = 0;
#if VSN_GEOM_SSE2
    // Every triple but the last four vertices at a time when no output lies
    // over anything read or over another output; the last triple then runs
    // below, which leaves the registers as the calls do.
    const bool apart = !Overlap(screen, 24 * n, vertices, 24 * n) && !Overlap(screen, 24 * n, normals, 24 * n) &&
                       !Overlap(depth, 12 * n, vertices, 24 * n) && !Overlap(depth, 12 * n, normals, 24 * n) &&
                       !Overlap(colour, 12 * n, vertices, 24 * n) && !Overlap(colour, 12 * n, normals, 24 * n) &&
                       !Overlap(screen, 24 * n, depth, 12 * n) && !Overlap(screen, 24 * n, colour, 12 * n) &&
                       !Overlap(depth, 12 * n, colour, 12 * n);
    if (apart && triples > 1) {
        const FourLanes four(xf, proj, g);
        // The tail bytes of vertices k .. k + 3 of a run start at k % 12 = 0, 4 and 8.
        const __m128i lane_tails[3] = {_mm_setr_epi32(static_cast<i32>(tails[0]), static_cast<i32>(tails[1]),
                                                      static_cast<i32>(tails[2]), static_cast<i32>(tails[0])),
                                       _mm_setr_epi32(static_cast<i32>(tails[1]), static_cast<i32>(tails[2]),
                                                      static_cast<i32>(tails[0]), static_cast<i32>(tails[1])),
                                       _mm_setr_epi32(static_cast<i32>(tails[2]), static_cast<i32>(tails[0]),
                                                      static_cast<i32>(tails[1]), static_cast<i32>(tails[2]))};
        const u32 count = 3 * (triples - 1);
        u32 v = 0;
#if VSN_GEOM_AVX2
        if (HasAvx2()) v = RunEights(four, count, vertices, normals, screen, depth, colour, tails);
#endif
        for (; v + 4 <= count; v += 4)
            four.Run(g_ptr(vertices + 8 * v), g_ptr(normals + 8 * v), g_ptr(screen + 8 * v), g_ptr(depth + 4 * v),
                     g_ptr(colour + 4 * v), lane_tails[v % 12 / 4]);
        for (; v < count; ++v) {
            ShortVector w, nv;
            std::memcpy(&w, g_ptr(vertices + 8 * v), 8);
            std::memcpy(&nv, g_ptr(normals + 8 * v), 8);
            u32 flag = 0;
            ScreenPoint sp;
            const i32 dv = proj(xf(w), sp, flag);
            CopyOut(screen + 8 * v, &sp, sizeof sp);
            CopyOut(depth + 4 * v, &dv, sizeof dv);
            u64 normal;
            std::memcpy(&normal, &nv, 8);
            const u32 c = geom::NormalColorPrepared(light, normal) | tails[v % 3];
            CopyOut(colour + 4 * v, &c, sizeof c);
        }
        first = triples - 1;
        last_sz3 = g_i32(depth + 4 * (count - 1));
    }
#endif
    u32 flag = 0;
    Vec3 p2{};
    ScreenPoint s[3];
    i32 d[3] = {};
    u32 rgb[3] = {};
    WordTriple nw{};
    for (u32 j = first; j < triples; ++j) {
        const WordTriple vw = LoadTriple(vertices + 24 * j);
        const Vec3 p0 = xf(vw.v[0]);
        const Vec3 p1 = xf(vw.v[1]);
        p2 = xf(vw.v[2]);
        flag = 0;
        d[0] = proj(p0, s[0], flag);
        d[1] = proj(p1, s[1], flag);
        d[2] = proj(p2, s[2], flag);
        CopyOut(screen + 24 * j, s, sizeof s);
        CopyOut(depth + 12 * j, d, sizeof d);
        sz0 = last_sz3;
        last_sz3 = d[2];
        nw = LoadTriple(normals + 24 * j);
        u32 out[3];
        for (u32 k = 0; k < 3; ++k) {
            u64 normal;
            std::memcpy(&normal, &nw.v[k], 8);
            rgb[k] = geom::NormalColorPrepared(light, normal);
            out[k] = rgb[k] | tails[k];
        }
        CopyOut(colour + 12 * j, out, sizeof out);
    }
    // The registers as the last triple's calls leave them.
    g.v0 = nw.v[0];
    g.v1 = nw.v[1];
    g.v2 = nw.v[2];
    StoreMac(p2);
    std::memcpy(g.sxy, s, sizeof s);
    g.sz0 = sz0;
    g.sz1 = d[0];
    g.sz2 = d[1];
    g.sz3 = d[2];
    g.flag = flag;
    g.ir0 = DepthCue(d[2]);
    for (u32 k = 0; k < 3; ++k) StoreColor(GEOM_REG(rgb) + 4 * k, rgb[k]);
}

// Near-plane clip and projection of a triangle or a quad.
i32 PC_ClipProject(GuestAddr vertices, GuestAddr uv, GuestAddr out, GuestAddr nclip, i32 n) noexcept {
    if (n < 1) return 0;
    // A quad has four edges; there is nothing beyond them.
    if (n > 4) n = 4;
    // The corners in order round the polygon: the next corner of each step.
    static constexpr u8 kTriangleNext[3] = {1, 2, 0};
    static constexpr u8 kQuadNext[3] = {1, 3, 2};
    const bool quad = n == 4;
    const u8* next_of = quad ? kQuadNext : kTriangleNext;
    const int corners = quad ? 4 : 3;

    const Transformer xf;
    const Projector proj;
    Vec3 p[4];
    for (int i = 0; i < corners; ++i) p[i] = xf(LoadShort(vertices + 8 * static_cast<u32>(i)));
    StoreMac(p[corners - 1]);

    ClipVertex res[5];
    i32 count = 0;
    auto emit = [&](const ClipVertex& cv) {
        res[count] = cv;
        CopyOut(out + 16 * static_cast<u32>(count), &cv, 14);
        ++count;
    };
    int cur = 0;
    for (i32 step = 0; step < n; ++step) {
        const int next = step < 3 ? next_of[step] : 0;
        const bool cur_front = p[cur].z >= proj.near;
        const bool next_front = p[next].z >= proj.near;
        const u8 uc = g_u8(uv + 2 * cur), vc = g_u8(uv + 2 * cur + 1);
        if (cur_front) {
            ClipVertex cv{};
            cv.x = geom::ProjectAxis<GeomExt>(proj.ofx, Mul(p[cur].x, proj.h), p[cur].z);
            cv.y = geom::ProjectAxis<GeomExt>(proj.ofy, Mul(p[cur].y, proj.h), p[cur].z);
            cv.z = static_cast<f32>(p[cur].z);
            cv.u = uc;
            cv.v = vc;
            emit(cv);
        }
        if (cur_front != next_front) {
            const geom::ClipCrossing c = geom::CrossNearPlane<GeomExt>(p[cur].x, p[cur].y, p[cur].z, p[next].x,
                                                                       p[next].y, p[next].z, proj.near, proj.ofx,
                                                                       proj.ofy, uc, g_u8(uv + 2 * next), vc,
                                                                       g_u8(uv + 2 * next + 1));
            ClipVertex cv{};
            cv.x = c.x;
            cv.y = c.y;
            cv.z = c.z;
            cv.u = static_cast<u8>(c.u);
            cv.v = static_cast<u8>(c.v);
            emit(cv);
        }
        cur = next;
    }
    if (nclip != 0 && count >= 3) {
        const ClipVertex& a = res[0];
        const ClipVertex& b = res[1];
        const ClipVertex& last = res[count - 1];
        g_set_i32(nclip, geom::NormalClip<GeomExt>(a.x, a.y, b.x, b.y, last.x, last.y));
    }
    return count;
}

// ===========================================================================
// Lighting and normal clip

// Normal colour of V0 into RGB2.
void gte_nccs() noexcept {
    const GeomRegisters& g = Regs();
    StoreColor(GEOM_REG(rgb) + 8, NormalColor(LoadShort(g.v0), LoadColor(GEOM_REG(rgbc))));
}

// Normal colours of V0, V1, V2 into RGB0..RGB2.
void gte_ncct() noexcept {
    const GeomRegisters& g = Regs();
    const u32 c = LoadColor(GEOM_REG(rgbc));
    StoreColor(GEOM_REG(rgb), NormalColor(LoadShort(g.v0), c));
    StoreColor(GEOM_REG(rgb) + 4, NormalColor(LoadShort(g.v1), c));
    StoreColor(GEOM_REG(rgb) + 8, NormalColor(LoadShort(g.v2), c));
}

// The normal colour of a ShortVector normal and three colour bytes.
void Gte_NormalColor(GuestAddr normal, GuestAddr color, GuestAddr out) noexcept {
    StoreColor(out, NormalColor(LoadShort(normal), LoadColor(color)));
}

// Three i32 clamped to 0..32767 into three i16.
void Gte_ClampIR(GuestAddr in, GuestAddr out) noexcept {
    const Vec3 v = LoadLong(in);
    StoreShort(out, {ClampIR(v.x), ClampIR(v.y), ClampIR(v.z)});
}

namespace {

// A screen register point widened to two double lanes, read as the one
// 8-byte word its load wrote (loads of its halves straight after that store
// would each wait for it to reach the cache).
inline geom::QuickD2 WidePoint(const ScreenPoint& p) noexcept {
#if defined(__SSE2__)
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p))));
#else
    return geom::QuickD2{p.x, p.y};
#endif
}

// The normal clip of three screen points.
inline i32 NormalClipOfPoints(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) noexcept {
    i32 r;
    if (!geom::NormalClipQuickWide(WidePoint(a), WidePoint(b), WidePoint(c), r))
        r = geom::NormalClipOutOfLine<GeomExt>(a.x, a.y, b.x, b.y, c.x, c.y);
    return r;
}

// The normal clip of SXY0..SXY2 into OPZ, also returned.
inline i32 NormalClipOfRegisters() noexcept {
    GeomRegisters& g = Regs();
    g.opz = NormalClipOfPoints(g.sxy[0], g.sxy[1], g.sxy[2]);
    return g.opz;
}

// SXY0..SXY2 := three screen points, one after the other.
inline void LoadScreenRegisters(GuestAddr a, GuestAddr b, GuestAddr c) noexcept {
    GuestCopy<8>(GEOM_REG(sxy), a);
    GuestCopy<8>(GEOM_REG(sxy) + 8, b);
    GuestCopy<8>(GEOM_REG(sxy) + 16, c);
}

}  // namespace

// OPZ = normal clip of SXY0..SXY2.
void gte_nclip() noexcept { NormalClipOfRegisters(); }

static_assert(kNormalClipSlack == geom::kQuickSlack);

// The normal clip alone.
i32 Gte_NormalClipOf(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) noexcept {
    return NormalClipOfPoints(a, b, c);
}

// The screen loads and the normal clip in one call, as the drawers use them.
i32 Gte_NormalClip3(GuestAddr a, GuestAddr b, GuestAddr c) noexcept {
    LoadScreenRegisters(a, b, c);
    return NormalClipOfRegisters();
}

// ===========================================================================
// Register loads and stores

// V0 := a ShortVector.
void gte_ldv0(GuestAddr v) noexcept { GuestCopy<8>(GEOM_REG(v0), v); }

// V0, V1, V2 := three ShortVectors.
void gte_ldv3(GuestAddr a, GuestAddr b, GuestAddr c) noexcept {
    GuestCopy<8>(GEOM_REG(v0), a);
    GuestCopy<8>(GEOM_REG(v1), b);
    GuestCopy<8>(GEOM_REG(v2), c);
}

// V0, V1, V2 := three consecutive ShortVectors.
void gte_ldv3c(GuestAddr v) noexcept { gte_ldv3(v, v + 8, v + 16); }

// RGBC := 4 bytes.
void gte_ldrgb(GuestAddr p) noexcept { GuestCopy<4>(GEOM_REG(rgbc), p); }

// SXY0..SXY2 := three screen points.
void gte_ldsxy3(GuestAddr a, GuestAddr b, GuestAddr c) noexcept { LoadScreenRegisters(a, b, c); }

// IR1..IR3 := m[0][0], m[1][0], m[2][0].
void gte_ldclmv(GuestAddr m) noexcept {
    GeomRegisters& g = Regs();
    g.ir[0] = g_i16(m);
    g.ir[1] = g_i16(m + 6);
    g.ir[2] = g_i16(m + 12);
}

// m[0][0], m[1][0], m[2][0] := IR1..IR3.
void gte_stclmv(GuestAddr m) noexcept {
    const GeomRegisters& g = Regs();
    g_set_i16(m, g.ir[0]);
    g_set_i16(m + 6, g.ir[1]);
    g_set_i16(m + 12, g.ir[2]);
}

// IR1..IR3 and the two bytes after.
void gte_stsv(GuestAddr p) noexcept { GuestCopy<8>(p, GEOM_REG(ir)); }

// MAC1..MAC3.
void gte_stlvnl(GuestAddr p) noexcept { GuestCopy<12>(p, GEOM_REG(mac)); }

// SXY2.
void gte_stsxy(GuestAddr p) noexcept { GuestCopy<8>(p, GEOM_REG(sxy) + 16); }

// SXY0..SXY2, contiguous.
void gte_stsxy3c(GuestAddr p) noexcept { GuestCopy<24>(p, GEOM_REG(sxy)); }

// SXY k into vertex k of a gouraud triangle packet (x +8 + 16k, y +12 + 16k).
void gte_stsxy3_g3(GuestAddr packet) noexcept {
    for (u32 k = 0; k < 3; ++k) GuestCopy<8>(packet + 8 + 16 * k, GEOM_REG(sxy) + 8 * k);
}

// SXY k into vertex k of a gouraud-textured triangle packet (+8 + 20k).
void gte_stsxy3_gt3(GuestAddr packet) noexcept {
    for (u32 k = 0; k < 3; ++k) GuestCopy<8>(packet + 8 + 20 * k, GEOM_REG(sxy) + 8 * k);
}

// SZ3.
void gte_stsz(GuestAddr p) noexcept { g_set_i32(p, Regs().sz3); }

// SZ1, SZ2, SZ3.
void gte_stsz3(GuestAddr p) noexcept {
    const GeomRegisters& g = Regs();
    const i32 v[3] = {g.sz1, g.sz2, g.sz3};
    CopyOut(p, v, sizeof v);
}

// SZ0, SZ1, SZ2, SZ3.
void gte_stsz4(GuestAddr p) noexcept {
    const GeomRegisters& g = Regs();
    const i32 v[4] = {g.sz0, g.sz1, g.sz2, g.sz3};
    CopyOut(p, v, sizeof v);
}

// SZ3 >> 2, stored and returned.
i32 gte_stszotz(GuestAddr p) noexcept {
    const i32 v = Regs().sz3 >> 2;
    g_set_i32(p, v);
    return v;
}

// OPZ.
void gte_stopz(GuestAddr p) noexcept { g_set_i32(p, Regs().opz); }

// FLAG.
void gte_stflg(GuestAddr p) noexcept { g_set_u32(p, Regs().flag); }

// RGB2, 4 bytes.
void gte_strgb(GuestAddr p) noexcept { GuestCopy<4>(p, GEOM_REG(rgb) + 8); }

// RGB0, RGB1, RGB2 at p, p + 4, p + 8.
void gte_strgb3(GuestAddr p) noexcept { GuestCopy<12>(p, GEOM_REG(rgb)); }

// RGB0..RGB2 into the colour words of a gouraud-textured triangle packet.
void gte_strgb3_gt3(GuestAddr packet) noexcept {
    GuestCopy<4>(packet + 4, GEOM_REG(rgb));
    GuestCopy<4>(packet + 24, GEOM_REG(rgb) + 4);
    GuestCopy<4>(packet + 44, GEOM_REG(rgb) + 8);
}

// ===========================================================================
// Packet depth stores

// The guest address of the z of vertex field `xyz` of a packet of type P.
#define VSN_PACKET_Z(P, xyz) (packet + offsetof(P, xyz) + offsetof(PacketXyz, z))

// SZ1..SZ3 / DepthScale into a gouraud triangle.
void PC_stsz3_g3(GuestAddr packet) noexcept {
    const GeomRegisters& g = Regs();
    g_set_f32(VSN_PACKET_Z(PolyG3, xyz0), PacketZ(g.sz1));
    g_set_f32(VSN_PACKET_Z(PolyG3, xyz1), PacketZ(g.sz2));
    g_set_f32(VSN_PACKET_Z(PolyG3, xyz2), PacketZ(g.sz3));
}

// SZ1..SZ3 / DepthScale into a gouraud-textured triangle.
void PC_stsz3_gt3(GuestAddr packet) noexcept {
    const GeomRegisters& g = Regs();
    g_set_f32(VSN_PACKET_Z(PolyGT3, xyz0), PacketZ(g.sz1));
    g_set_f32(VSN_PACKET_Z(PolyGT3, xyz1), PacketZ(g.sz2));
    g_set_f32(VSN_PACKET_Z(PolyGT3, xyz2), PacketZ(g.sz3));
}

// SZ0..SZ3 / DepthScale into a gouraud quad.
void PC_stsz4_g4(GuestAddr packet) noexcept {
    const GeomRegisters& g = Regs();
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz0), PacketZ(g.sz0));
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz1), PacketZ(g.sz1));
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz2), PacketZ(g.sz2));
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz3), PacketZ(g.sz3));
}

// SZ0..SZ3 / DepthScale into a gouraud-textured quad.
void PC_stsz4_gt4(GuestAddr packet) noexcept {
    const GeomRegisters& g = Regs();
    g_set_f32(VSN_PACKET_Z(PolyGT4, xyz0), PacketZ(g.sz0));
    g_set_f32(VSN_PACKET_Z(PolyGT4, xyz1), PacketZ(g.sz1));
    g_set_f32(VSN_PACKET_Z(PolyGT4, xyz2), PacketZ(g.sz2));
    g_set_f32(VSN_PACKET_Z(PolyGT4, xyz3), PacketZ(g.sz3));
}

// SZ3 / DepthScale into all four z fields of a gouraud quad.
void PC_stsz_g4_flat(GuestAddr packet) noexcept {
    const f32 z = PacketZ(Regs().sz3);
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz0), z);
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz1), z);
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz2), z);
    g_set_f32(VSN_PACKET_Z(PolyG4, xyz3), z);
}

#undef VSN_PACKET_Z

// ===========================================================================
// Data image: the identity rotation, the sine table and the depth scale the
// registers start with (the packets of the first frames need it before the
// first SetDepthScale).

VSN_IMAGE_TABLES(gfx_geometry) {
    b.halves(kIdentityMatrix, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096, 0});
    std::vector<u8> sine(2 * 1025);
    for (int i = 0; i <= 1024; ++i) {
        const i16 v = static_cast<i16>(std::lround(4096.0 * std::sin(i * 3.14159265358979323846 / 2048.0)));
        sine[2 * i] = static_cast<u8>(v);
        sine[2 * i + 1] = static_cast<u8>(static_cast<u16>(v) >> 8);
    }
    b.bytes(kSineTable, sine.data(), static_cast<u32>(sine.size()));
    u32 scale;
    std::memcpy(&scale, &kStartDepthScale, 4);
    b.words(kGeomRegisters + offsetof(GeomRegisters, depth_scale), {scale});
}
