// The geometry library: the fixed-point maths of everything that moves, turns
// or draws. Sine and cosine of 12-bit angles (4096 a turn), a two-argument arc
// tangent, square roots, 3x3 matrix and vector products in 4.12 fixed point
// (4096 = 1.0), rotation matrices from angle triples, and the
// transform-and-project step that turns model vertices into screen points in
// the 320x240 drawing space and depths for primitive packets.
//
// The library keeps a block of coprocessor-style registers in guest memory
// (0x87B370..0x87B70F) that nothing else reads or writes: the drawing code
// loads vertices and matrices, runs an operation and stores the results
// through the routines below. Every record argument is a guest address.
//
// Integer arithmetic is 32-bit and wraps, right shifts are arithmetic. The
// projection and depth steps keep intermediate values with a 64-bit
// significand and round to a 32-bit float once, where the value is stored;
// conversions to integers truncate toward zero.
#pragma once
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

// A projected point in the 320x240 drawing space.
struct ScreenPoint {
    f32 x, y;
};

// One corner of a near-plane-clipped polygon (PC_ClipProject).
struct ClipVertex {
    f32 x, y;     // screen point
    f32 z;        // view depth
    u8 u, v;      // texture coordinates
    u8 extra[2];  // not written
};

#pragma pack(pop)

static_assert(sizeof(ScreenPoint) == 8);
static_assert(sizeof(ClipVertex) == 16);
static_assert(offsetof(ClipVertex, u) == 12);

// Guest tables of the library in the data image.
inline constexpr GuestAddr kIdentityMatrix = 0x73C050;  // 20 bytes: the identity rotation
inline constexpr GuestAddr kSineTable = 0x73C064;       // 1025 i16: 4096 sin(i pi / 2048)
// The library's register block and, inside it, the rotation register (nine
// i16), for callers that must know what the registers hold or where they lie.
inline constexpr GuestAddr kGeomRegisters = 0x87B370, kGeomRegistersEnd = 0x87B710;
inline constexpr GuestAddr kGeomRotationReg = 0x87B3F8;

// ---- Trigonometry and roots ----------------------------------------------

// Sine of a 12-bit angle, 4.12.
i32 rsin(i32 angle) noexcept;
// Cosine of a 12-bit angle, 4.12.
i32 rcos(i32 angle) noexcept;
// Angle of the direction (x, y): trunc(atan2(y, x) x 2048 / 3.14). A half turn
// gives 2049; callers mask with 0xFFF where they need a 12-bit angle.
i32 ratan2(f32 y, f32 x) noexcept;
// trunc(sqrt(v)); 0 for v < 0.
i32 SquareRoot0(i32 v) noexcept;
// trunc(sqrt(v / 4096)); 0 for v < 0.
i32 SquareRoot12(i32 v) noexcept;

// ---- Screen and register set-up ------------------------------------------

// Projection distance 1000, depth-cue bases and limits, DepthScale 32768.
void InitGeom() noexcept;
// Screen offset of projected points.
void SetGeomOffset(i32 x, i32 y) noexcept;
// The projection distance H.
i32 ReadGeomScreen() noexcept;
// Projection distance h, near limit h / 2 and the depth-cue limits; returns
// the far depth-cue limit.
i32 SetGeomScreen(i32 h) noexcept;
// DepthScale = 2 f: the divisor that turns depths into packet z values.
void SetDepthScale(f32 f) noexcept;
// Ambient colour of the lighting: 16 x each argument.
void SetBackColor(i32 r, i32 g, i32 b) noexcept;
// Rotation register := the first 20 bytes of a GeomMatrix.
void SetRotMatrix(GuestAddr m) noexcept;
// Translation register := the translation of a GeomMatrix.
void SetTransMatrix(GuestAddr m) noexcept;
// Light matrix (light directions) := a GeomMatrix.
void SetLightMatrix(GuestAddr m) noexcept;
// Colour matrix (light colours) := a GeomMatrix.
void SetColorMatrix(GuestAddr m) noexcept;

// ---- Matrix and vector maths (4.12) --------------------------------------

// out (LongVector) = (m . v) >> 12, v a ShortVector.
void ApplyMatrix(GuestAddr m, GuestAddr v, GuestAddr out) noexcept;
// out (ShortVector) = (m . v) >> 12; v and out may be the same.
void ApplyMatrixSV(GuestAddr m, GuestAddr v, GuestAddr out) noexcept;
// out (LongVector) = (m . v) >> 12, v a LongVector.
void ApplyMatrixLV(GuestAddr m, GuestAddr v, GuestAddr out) noexcept;
// out = (rotation register . v) >> 12, LongVectors.
void ApplyRotMatrixLV(GuestAddr v, GuestAddr out) noexcept;
// out = (a x b) >> 12 over the 3x3 parts; out may be a or b.
void MulMatrix0(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// m = R x m, R the rotation about X, Y or Z by the angle.
void RotMatrixX(i32 angle, GuestAddr m) noexcept;
void RotMatrixY(i32 angle, GuestAddr m) noexcept;
void RotMatrixZ(i32 angle, GuestAddr m) noexcept;
// Rotation of m from a ShortVector of angles (x, y, z): Rx.Ry.Rz. The
// translation is left as it was.
void RotMatrix(GuestAddr angles, GuestAddr m) noexcept;
// Ry.Rx.Rz.
void RotMatrixYXZ(GuestAddr angles, GuestAddr m) noexcept;
// Rz.Rx.Ry.
void RotMatrixZXY(GuestAddr angles, GuestAddr m) noexcept;
// Rz.Ry.Rx.
void RotMatrixZYX(GuestAddr angles, GuestAddr m) noexcept;
// Column c of m scaled by component c of the LongVector s.
void ScaleMatrix(GuestAddr m, GuestAddr s) noexcept;
// out = the transpose of in (3x3 parts; in and out must differ).
void TransposeMatrix(GuestAddr in, GuestAddr out) noexcept;
// out = a x b (cross product of LongVectors, no shift).
void OuterProduct12(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// The two i16 triples at in and in + 6 scaled to length 4096 into out and
// out + 6.
void VectorNormalS(GuestAddr in, GuestAddr out) noexcept;
// out = (a wa + b wb) >> 12 per component (ShortVectors).
void LoadAverageShort0(GuestAddr a, GuestAddr b, i32 wa, i32 wb, GuestAddr out) noexcept;
// out[i] = (a[i] wa + b[i] wb) >> 12 for three colour bytes (no clamp).
void LoadAverageCol(GuestAddr a, GuestAddr b, i32 wa, i32 wb, GuestAddr out) noexcept;

// ---- Transform and projection --------------------------------------------

// Rotates, translates and projects one ShortVector into the screen point at
// sxy and the depth cue at dq; returns the depth >> 2. flag is not written.
i32 RotTransPers(GuestAddr v, GuestAddr sxy, GuestAddr dq, GuestAddr flag) noexcept;
// Three vertices into three screen points; the depth cue of the last at dq;
// returns its depth >> 2.
i32 RotTransPers3(GuestAddr v0, GuestAddr v1, GuestAddr v2, GuestAddr sxy0, GuestAddr sxy1, GuestAddr sxy2,
                  GuestAddr dq) noexcept;
// Four vertices into four screen points; as RotTransPers3.
i32 RotTransPers4(GuestAddr v0, GuestAddr v1, GuestAddr v2, GuestAddr v3, GuestAddr sxy0, GuestAddr sxy1,
                  GuestAddr sxy2, GuestAddr sxy3, GuestAddr dq) noexcept;
// Projects V0 into SXY2 / SZ3, the depth cue into IR0.
void gte_rtps() noexcept;
// Projects V0, V1, V2 into SXY0..SXY2 / SZ1..SZ3, the depth cue of SZ3 into IR0.
void gte_rtpt() noexcept;
// MAC = (rotation . V0, V1, V2 or IR) >> 12 without translation; IR = MAC.
void gte_rtv0() noexcept;
void gte_rtv1() noexcept;
void gte_rtv2() noexcept;
void gte_rtir() noexcept;
// Depth cue 0..4096 of a depth.
i32 Gte_DepthCue(i32 depth) noexcept;
// A model's transform and lighting, triple by triple: for triple j of
// `triples`, gte_ldv3c(vertices + 24 j), gte_rtpt(), gte_stsxy3c(screen + 24 j),
// gte_stsz3(depth + 12 j), gte_ldv3c(normals + 24 j), gte_ncct() and
// gte_strgb3(colour + 12 j). Memory and the registers end as those calls
// leave them; the registers are read once and the depth cue worked out for
// the last triple only.
void Gte_TransformLitTriples(u32 triples, GuestAddr vertices, GuestAddr normals, GuestAddr screen, GuestAddr depth,
                             GuestAddr colour) noexcept;
// Clips a triangle (n = 3) or quad (n = 4; corners 0, 1, 3, 2 round it) of
// ShortVectors at the near plane and projects it: up to n + 1 ClipVertex
// records at out, in order round the polygon, with texture coordinates
// interpolated from the byte pairs at uv; the normal clip of the result at
// nclip when that is not 0. Returns the number of corners written.
i32 PC_ClipProject(GuestAddr vertices, GuestAddr uv, GuestAddr out, GuestAddr nclip, i32 n) noexcept;

// ---- Lighting and normal clip ---------------------------------------------

// Normal colour of V0 with RGBC into RGB2.
void gte_nccs() noexcept;
// Normal colours of V0, V1, V2 with RGBC into RGB0, RGB1, RGB2.
void gte_ncct() noexcept;
// Lights a ShortVector normal: three colour bytes at color to three bytes at out.
void Gte_NormalColor(GuestAddr normal, GuestAddr color, GuestAddr out) noexcept;
// Three i32 clamped to 0..32767 into three i16.
void Gte_ClampIR(GuestAddr in, GuestAddr out) noexcept;
// OPZ = the normal clip of SXY0..SXY2 (its sign tells the winding, 0 degenerate).
void gte_nclip() noexcept;
// gte_ldsxy3(a, b, c) then gte_nclip(); returns OPZ.
i32 Gte_NormalClip3(GuestAddr a, GuestAddr b, GuestAddr c) noexcept;
// The normal clip gte_nclip would give three screen points, the registers
// left alone.
i32 Gte_NormalClipOf(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) noexcept;

// Whether that normal clip is at or above 0: the side a polygon list keeps.
// The quick clip's double steps decide it wherever the whole interval round
// their result (kNormalClipSlack of the magnitudes summed on either side,
// which holds the clip's exact value) truncates to one side of 0: above -1
// and under 2^31 is kept, at or below -1 dropped. Elsewhere the clip itself
// decides.
inline constexpr double kNormalClipSlack = 0x1p-50;
inline bool Gte_NormalClipKeepsWide(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) noexcept {
#if defined(__SSE2__)
    // The same double steps two lanes at a time: b - a by c - a turned
    // gives e and f at once.
    auto point = [](const ScreenPoint& p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p))));
    };
    const __m128d pa = point(a), dc = _mm_sub_pd(point(c), pa);
    const __m128d ef = _mm_mul_pd(_mm_sub_pd(point(b), pa), _mm_shuffle_pd(dc, dc, 1));
    const __m128d fe = _mm_unpackhi_pd(ef, ef);
    const double r = _mm_cvtsd_f64(_mm_sub_sd(ef, fe));
    const __m128d mag = _mm_andnot_pd(_mm_set1_pd(-0.0), ef);
    const double slack = (_mm_cvtsd_f64(_mm_add_sd(mag, _mm_unpackhi_pd(mag, mag))) + __builtin_fabs(r)) *
                         kNormalClipSlack;
#else
    const double x0 = a.x, y0 = a.y;
    const double e = (static_cast<double>(b.x) - x0) * (static_cast<double>(c.y) - y0);
    const double f = (static_cast<double>(b.y) - y0) * (static_cast<double>(c.x) - x0);
    const double r = e - f;
    const double slack = (__builtin_fabs(e) + __builtin_fabs(f) + __builtin_fabs(r)) * kNormalClipSlack;
#endif
    if (r - slack > -1.0 && r + slack < 2147483647.0) return true;
    if (r + slack <= -1.0) return false;
    return Gte_NormalClipOf(a, b, c) >= 0;
}

// Gte_NormalClipKeepsWide out of line, for the few the float steps leave open.
[[gnu::noinline, gnu::cold]] inline bool Gte_NormalClipKeepsOpen(const ScreenPoint& a, const ScreenPoint& b,
                                                                 const ScreenPoint& c) noexcept {
    return Gte_NormalClipKeepsWide(a, b, c);
}

// Gte_NormalClipKeepsWide, decided first by the same steps in floats
// wherever the interval of kNormalClipFloatSlack of their two products'
// magnitudes about their result lies wholly above -1 and under 2^30 (kept)
// or wholly under -1 and above -2^30 (dropped). The float steps are off by
// at most four float roundings of those magnitudes (and a float's least
// step where a product underflows), so the interval, four times as wide,
// holds the clip's exact and extended values, and an end that rounds past
// -1 or 2^30 lies past it itself. A NaN or an overflow leaves the float
// steps undecided, as does a clip near -1 or far from 0.
inline constexpr float kNormalClipFloatSlack = 0x1p-20f;
inline bool Gte_NormalClipKeeps(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) noexcept {
#if defined(__SSE2__)
    // b - a by c - a turned: e and f in the two low lanes.
    auto point = [](const ScreenPoint& p) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p)));
    };
    const __m128 pa = point(a), dc = _mm_sub_ps(point(c), pa);
    const __m128 ef = _mm_mul_ps(_mm_sub_ps(point(b), pa), _mm_shuffle_ps(dc, dc, _MM_SHUFFLE(3, 2, 0, 1)));
    const __m128 fe = _mm_shuffle_ps(ef, ef, _MM_SHUFFLE(3, 2, 0, 1));
    const __m128 mag = _mm_and_ps(ef, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 slack = _mm_mul_ss(_mm_add_ss(mag, _mm_shuffle_ps(mag, mag, _MM_SHUFFLE(3, 2, 0, 1))),
                                    _mm_set_ss(kNormalClipFloatSlack));
    const __m128 r = _mm_sub_ss(ef, fe);
    const f32 lo = _mm_cvtss_f32(_mm_sub_ss(r, slack)), hi = _mm_cvtss_f32(_mm_add_ss(r, slack));
    if (lo > -1.0f && hi < 0x1p30f) [[likely]]
        return true;
    if (hi < -1.0f && lo > -0x1p30f) return false;
#endif
    return Gte_NormalClipKeepsOpen(a, b, c);
}

// ---- Register loads and stores --------------------------------------------

void gte_ldv0(GuestAddr v) noexcept;
void gte_ldv3(GuestAddr a, GuestAddr b, GuestAddr c) noexcept;
void gte_ldv3c(GuestAddr v) noexcept;  // three consecutive ShortVectors
void gte_ldrgb(GuestAddr p) noexcept;  // RGBC
void gte_ldsxy3(GuestAddr a, GuestAddr b, GuestAddr c) noexcept;
void gte_ldclmv(GuestAddr m) noexcept;           // IR = column 0 of m (m + 2, m + 4: other columns)
void gte_stclmv(GuestAddr m) noexcept;           // column 0 of m = IR
void gte_stsv(GuestAddr p) noexcept;             // IR1..IR3 and the two bytes after
void gte_stlvnl(GuestAddr p) noexcept;           // MAC1..MAC3
void gte_stsxy(GuestAddr p) noexcept;            // SXY2
void gte_stsxy3c(GuestAddr p) noexcept;          // SXY0..SXY2, 24 bytes
void gte_stsxy3_g3(GuestAddr packet) noexcept;   // gouraud triangle vertices
void gte_stsxy3_gt3(GuestAddr packet) noexcept;  // gouraud-textured triangle vertices
void gte_stsz(GuestAddr p) noexcept;             // SZ3
void gte_stsz3(GuestAddr p) noexcept;            // SZ1, SZ2, SZ3
void gte_stsz4(GuestAddr p) noexcept;            // SZ0..SZ3
i32 gte_stszotz(GuestAddr p) noexcept;           // SZ3 >> 2, also returned
void gte_stopz(GuestAddr p) noexcept;            // OPZ
void gte_stflg(GuestAddr p) noexcept;            // FLAG
void gte_strgb(GuestAddr p) noexcept;            // RGB2
void gte_strgb3(GuestAddr p) noexcept;           // RGB0, RGB1, RGB2
void gte_strgb3_gt3(GuestAddr packet) noexcept;  // colour words of a gouraud-textured triangle

// ---- Packet depth stores: depth / DepthScale into each vertex z ------------

void PC_stsz3_g3(GuestAddr packet) noexcept;      // SZ1..SZ3 at +16, +32, +48
void PC_stsz3_gt3(GuestAddr packet) noexcept;     // SZ1..SZ3 at +16, +36, +56
void PC_stsz4_g4(GuestAddr packet) noexcept;      // SZ0..SZ3 at +16, +32, +48, +64
void PC_stsz4_gt4(GuestAddr packet) noexcept;     // SZ0..SZ3 at +16, +36, +56, +76
void PC_stsz_g4_flat(GuestAddr packet) noexcept;  // SZ3 into all four
