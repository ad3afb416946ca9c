// Transform, projection, depth cue, near-plane clipping, normal clip, lighting
// and the register loads and stores of the geometry library. Screen points
// and depths are checked bit for bit against a reference written here with
// long double (the 64-bit significand) and one rounding to float.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <vector>

#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "support/guest_machine.h"

namespace {

// Records in guest memory: a matrix holds nine i16 in 18 bytes and its translation from byte 20.
// kWork is scratch that the helpers Flag and Depths overwrite, so a result left at its start has
// to be read before they are called.
constexpr GuestAddr kMatrix = 0x900000;
constexpr GuestAddr kVerts = 0x900100;   // ShortVectors, stride 8
constexpr GuestAddr kPoints = 0x900200;  // screen points / packet / outputs
constexpr GuestAddr kWork = 0x900400;

// Register addresses, for looking at what no store routine returns.
constexpr GuestAddr kIR0 = 0x87B3B4;
// The three vertex registers are 8 bytes apart but not in numerical order: V1 comes first, then
// V0, then V2.
constexpr GuestAddr kV1 = 0x87B3B8, kV0 = 0x87B3C0, kV2 = 0x87B3C8;

#if LDBL_MANT_DIG == 64
// Where long double has the 64-bit significand the macro does nothing. Elsewhere it skips the
// test, and since the skip returns from the function it stands in, it must be written in the test
// body ahead of the checks.
#define REQUIRE_LONG_DOUBLE() (void)0
#else
#define REQUIRE_LONG_DOUBLE() GTEST_SKIP() << "the reference needs the 80-bit long double"
#endif

i32 W(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }
// Comparing bit patterns also tells +0 from -0 and lets two equal NaN patterns match, which == on
// floats does not.
u32 Bits(f32 f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}
// A cast of a value outside i32 is undefined, so the range is tested first. NaN fails both
// comparisons, so it gives INT_MIN like the values out of range.
i32 Trunc(long double v) { return (v > -2147483649.0L && v < 2147483648.0L) ? static_cast<i32>(v) : INT_MIN; }

// ---- The model ----

struct Screen {
    // Projection distance and screen centre. The near limit is half of h in integer division, so h
    // = 499 gives 249 and h = 1 gives 0.
    i32 h, ofx, ofy;
    i32 near() const { return h / 2; }
};

struct View {
    i32 x, y, z;
};

struct Xform {
    i16 r[9];
    i32 t[3];
    // Rotation then translation. The row sum is wrapped to 32 bits and shifted by 12 before the
    // translation is added, and that sum wraps again. With 4096 on the diagonal a coordinate of 80
    // gives 80 x 4096 >> 12 = 80.
    View operator()(i32 x, i32 y, i32 z) const {
        const i32 v[3] = {x, y, z};
        i32 o[3];
        for (int row = 0; row < 3; ++row) {
            i64 s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<i64>(r[3 * row + k]) * v[k];
            o[row] = W(static_cast<i64>(W(s) >> 12) + t[row]);
        }
        return {o[0], o[1], o[2]};
    }
};

struct Projected {
    f32 x, y;
    i32 depth;
    bool behind;
};

Projected RefProject(const Screen& s, View v) {
    const i32 near = s.near();
    // A vertex nearer than the limit is divided by the limit in place of its own depth, which
    // bounds the enlargement. With h = 320, depth 159 is divided by 160.
    const i32 div = v.z >= near ? v.z : near;
    Projected p;
    // The product with h wraps at 32 bits first. Division and addition then run in long double,
    // and one cast rounds to float; rounding the quotient on its own could change the last bit.
    p.x = static_cast<f32>(static_cast<long double>(s.ofx) +
                           static_cast<long double>(W(static_cast<i64>(v.x) * s.h)) / static_cast<long double>(div));
    p.y = static_cast<f32>(static_cast<long double>(s.ofy) +
                           static_cast<long double>(W(static_cast<i64>(v.y) * s.h)) / static_cast<long double>(div));
    // Being nearer than the limit is not enough to count as behind: depths from 1 up to the limit
    // keep their value. With h = 1 the limit is 0, so depth 0 is not behind either.
    p.behind = v.z < near && v.z <= 0;
    p.depth = p.behind ? 0 : v.z;
    return p;
}

// A ramp from 0 at near to 4096 at far, truncated. With near 4194 and far 20971, depth 12582 gives
// 8388 / 16777 x 4096 = 2047.88, so 2047. Equal limits are tested after the two outer cases, so
// just d == near == far reaches that line and 0 / 0 is avoided.
i32 RefDepthCue(i32 d, i32 near, i32 far) {
    if (d < near) return 0;
    if (d > far) return 4096;
    if (near == far) return 0;
    return Trunc(static_cast<long double>(d - near) / static_cast<long double>(far - near) * 4096.0L);
}

// A ShortVector is three i16 and two more bytes, 8 in all. Larger coordinates are cut to their low
// 16 bits.
void PutShort(GuestAddr a, i32 x, i32 y, i32 z, u16 extra = 0) {
    g_set_i16(a, static_cast<i16>(x));
    g_set_i16(a + 2, static_cast<i16>(y));
    g_set_i16(a + 4, static_cast<i16>(z));
    g_set_u16(a + 6, extra);
}

f32 GetF(GuestAddr a) { return g_f32(a); }

class GeometryProjection : public GuestTest {
   protected:
    // GoogleTest builds a new fixture object for each test, so each one starts this sequence from
    // the same seed and does not depend on which tests ran before.
    std::mt19937 rng{2024};

    // SetGeomScreen also recomputes the near limit and the depth-cue limits, so a change of h
    // reaches all of them through this call.
    void UseScreen(const Screen& s) {
        SetGeomOffset(s.ofx, s.ofy);
        SetGeomScreen(s.h);
    }
    // Loads a transform into the rotation and translation registers.
    void UseXform(const Xform& x) {
        // One record serves both calls: the rotation from its first 18 bytes and the translation
        // from byte 20.
        for (int k = 0; k < 9; ++k) g_set_i16(kMatrix + 2 * k, x.r[k]);
        for (int k = 0; k < 3; ++k) g_set_i32(kMatrix + 20 + 4 * k, x.t[k]);
        SetRotMatrix(kMatrix);
        SetTransMatrix(kMatrix);
    }
    // A rotation from the library's own builder (or any 16-bit matrix) and a
    // translation that puts vertices on both sides of the near plane.
    Xform RandomXform(bool any_matrix) {
        Xform x{};
        if (any_matrix) {
            // Entries over the whole 16-bit range make row sums that pass 32 bits, which a real
            // rotation does not.
            for (i16& v : x.r) v = static_cast<i16>(rng());
        } else {
            // The angles are at kWork and the matrix is built 8 bytes further on, so the builder
            // does not write over its own input.
            PutShort(kWork, static_cast<i32>(rng()), static_cast<i32>(rng()), static_cast<i32>(rng()));
            RotMatrix(kWork, kWork + 8);
            for (int k = 0; k < 9; ++k) x.r[k] = g_i16(kWork + 8 + 2 * k);
        }
        x.t[0] = static_cast<i32>(rng() % 20001) - 10000;
        x.t[1] = static_cast<i32>(rng() % 20001) - 10000;
        // Depth is moved by -2000 to 27999, so vertices fall before, at and behind the near plane.
        // One time in eight it is any 32-bit value, so that the translation sum can wrap too.
        x.t[2] = (rng() % 8 == 0) ? static_cast<i32>(rng()) : static_cast<i32>(rng() % 30000) - 2000;
        return x;
    }
    Screen RandomScreen() {
        // The distances include an odd one (499, near limit 249) and very small ones: 1 and 7 give
        // near limits of 0 and 3.
        const i32 hs[] = {320, 290, 210, 192, 499, 1000, 1, 7};
        return {hs[rng() % 8], static_cast<i32>(rng() % 321), static_cast<i32>(rng() % 241) - 5};
    }
    // A random shift of 0 to 7 makes small coordinates as likely as large ones, with the sign
    // kept.
    i32 RandomCoord() { return static_cast<i16>(rng()) >> (rng() % 8); }
    // Reads FLAG through its store routine and overwrites the first four bytes of kWork.
    u32 Flag() {
        gte_stflg(kWork);
        return g_u32(kWork);
    }
    // The four depth registers, oldest first. The store overwrites the first 16 bytes of kWork.
    std::array<i32, 4> Depths() {
        gte_stsz4(kWork);
        return {g_i32(kWork), g_i32(kWork + 4), g_i32(kWork + 8), g_i32(kWork + 12)};
    }
};

// ---- Projection ----

TEST_F(GeometryProjection, RotTransPersMatchesTheReference) {
    REQUIRE_LONG_DOUBLE();
    // Both queues are recorded before the call, because the checks below compare what moved up as
    // well as what was added.
    std::array<i32, 4> sz{};
    std::array<u32, 6> sxy{};  // SXY0..SXY2 as bits
    // First without depth-cue limits (InitGeom not run), then with them.
    for (int i = 0; i < 40000; ++i) {
        const bool cue = i >= 20000;
        // InitGeom sets h to 1000 itself, so it runs before the random screen is chosen and not
        // after.
        if (i == 20000) InitGeom();
        const Screen s = RandomScreen();
        UseScreen(s);
        const Xform x = RandomXform(i % 16 == 0);
        UseXform(x);
        // The screen points go 64 bytes into kWork, clear of the 16 bytes that Depths writes next.
        gte_stsxy3c(kWork + 64);
        for (int k = 0; k < 6; ++k) sxy[k] = g_u32(kWork + 64 + 4 * k);
        sz = Depths();
        const i32 vx = RandomCoord(), vy = RandomCoord(), vz = RandomCoord();
        PutShort(kVerts, vx, vy, vz);
        g_set_u32(kPoints + 100, 0xDEADBEEF);
        // The call writes the point to its second argument and the depth cue to its third, and
        // returns a quarter of the depth.
        const i32 ret = RotTransPers(kVerts, kPoints, kPoints + 8, kPoints + 100);
        const View v = x(vx, vy, vz);
        const Projected p = RefProject(s, v);
        ASSERT_EQ(Bits(GetF(kPoints)), Bits(p.x)) << i << ": " << v.x << " " << v.y << " " << v.z << " h " << s.h;
        ASSERT_EQ(Bits(GetF(kPoints + 4)), Bits(p.y)) << i;
        ASSERT_EQ(ret, p.depth >> 2);
        // The limits are 13.107 and 65.536 times h, in integer steps. For h = 320 that is 4194 and
        // 20971. In the first half both are 0, so any positive depth gives 4096.
        const i32 near = cue ? W(static_cast<i64>(s.h) * 13107) / 1000 : 0;
        const i32 far = cue ? W(static_cast<i64>(s.h) * 65536) / 1000 : 0;
        ASSERT_EQ(g_i32(kPoints + 8), RefDepthCue(p.depth, near, far)) << p.depth;
        ASSERT_EQ(g_u32(kPoints + 100), 0xDEADBEEFu);  // the flag argument is not written
        // Bit 31 of FLAG is set for a vertex behind the eye and nothing else is set. A vertex
        // merely inside the near limit leaves FLAG at 0.
        ASSERT_EQ(Flag(), p.behind ? 0x80000000u : 0u);
        // The depth queue moved up; the screen queue too.
        const std::array<i32, 4> now = Depths();
        // The four-deep queue loses its oldest depth and gains the new one at the end.
        ASSERT_EQ(now, (std::array<i32, 4>{sz[1], sz[2], sz[3], p.depth}));
        gte_stsxy3c(kWork + 64);
        // The screen queue holds three points of two floats, so a shift by one point moves each
        // word down by 8 bytes.
        ASSERT_EQ(g_u32(kWork + 64), sxy[2]);
        ASSERT_EQ(g_u32(kWork + 68), sxy[3]);
        ASSERT_EQ(g_u32(kWork + 72), sxy[4]);
        ASSERT_EQ(g_u32(kWork + 76), sxy[5]);
        ASSERT_EQ(g_u32(kWork + 80), Bits(p.x));
        // The view position is read back after projection: it still has the real z, even where the
        // stored depth was set to 0 for a vertex behind the eye.
        gte_stlvnl(kWork);
        ASSERT_EQ(g_i32(kWork), v.x);
        ASSERT_EQ(g_i32(kWork + 4), v.y);
        ASSERT_EQ(g_i32(kWork + 8), v.z);
    }
}

TEST_F(GeometryProjection, RtptAndRtpsMatchTheReference) {
    REQUIRE_LONG_DOUBLE();
    for (int i = 0; i < 20000; ++i) {
        const Screen s = RandomScreen();
        UseScreen(s);
        const Xform x = RandomXform(i % 16 == 0);
        UseXform(x);
        // Three depths are pushed into a queue of four, so the last of the old ones ends up first.
        const i32 old_sz3 = Depths()[3];
        i32 c[9];
        for (i32& v : c) v = RandomCoord();
        // The fourth halfword differs from vertex to vertex and must have no influence on the
        // projection.
        for (u32 k = 0; k < 3; ++k) PutShort(kVerts + 8 * k, c[3 * k], c[3 * k + 1], c[3 * k + 2], static_cast<u16>(k));
        gte_ldv3c(kVerts);
        gte_rtpt();
        Projected p[3];
        bool behind = false;
        for (int k = 0; k < 3; ++k) {
            p[k] = RefProject(s, x(c[3 * k], c[3 * k + 1], c[3 * k + 2]));
            // One FLAG covers the three vertices: it is set if one or more of them is behind.
            behind |= p[k].behind;
        }
        gte_stsxy3c(kPoints);
        for (u32 k = 0; k < 3; ++k) {
            ASSERT_EQ(g_u32(kPoints + 8 * k), Bits(p[k].x)) << i << " " << k;
            ASSERT_EQ(g_u32(kPoints + 8 * k + 4), Bits(p[k].y)) << i << " " << k;
        }
        ASSERT_EQ(Depths(), (std::array<i32, 4>{old_sz3, p[0].depth, p[1].depth, p[2].depth}));
        ASSERT_EQ(Flag(), behind ? 0x80000000u : 0u);
        // IR0 holds the depth cue of the last vertex. InitGeom has not run, so a depth of 0 gives
        // 0 and anything above gives 4096.
        ASSERT_EQ(g_i32(kIR0), p[2].depth > 0 ? 4096 : 0);  // both depth-cue limits 0

        // gte_rtps projects V0 onto the end of the queues.
        gte_rtps();
        const Projected q = RefProject(s, x(c[0], c[1], c[2]));
        gte_stsxy(kPoints);
        ASSERT_EQ(g_u32(kPoints), Bits(q.x));
        ASSERT_EQ(g_u32(kPoints + 4), Bits(q.y));
        ASSERT_EQ(Depths(), (std::array<i32, 4>{p[0].depth, p[1].depth, p[2].depth, q.depth}));
        ASSERT_EQ(Flag(), q.behind ? 0x80000000u : 0u);
    }
}

// The view positions of the extreme matrix entries and coordinates, where
// the row sums pass the i32 range and wrap.
TEST_F(GeometryProjection, TransformWrapsAtTheExtremes) {
    REQUIRE_LONG_DOUBLE();
    const Screen s{320, 160, 120};
    UseScreen(s);
    // The ends of the 16-bit range with a few plain values. A row of -32768 times a vertex of
    // -32768 sums to 3 x 2^30, wraps to -2^30 and shifts to -262144.
    const i16 values[] = {-32768, 32767, -1, 0, 1, 4096};
    for (int i = 0; i < 4000; ++i) {
        Xform x{};
        for (i16& r : x.r) r = values[rng() % 6];
        for (i32& t : x.t) t = (rng() % 2) ? static_cast<i32>(rng()) : 0;
        UseXform(x);
        i32 c[9];
        for (i32& v : c) v = values[rng() % 6];
        for (u32 k = 0; k < 3; ++k) PutShort(kVerts + 8 * k, c[3 * k], c[3 * k + 1], c[3 * k + 2], 0xFFFF);
        gte_ldv3c(kVerts);
        gte_rtpt();
        // gte_rtpt works through the vertices in order, so the view position left in the registers
        // is that of the third one.
        const View v = x(c[6], c[7], c[8]);
        gte_stlvnl(kWork);
        ASSERT_EQ(g_i32(kWork), v.x) << i;
        ASSERT_EQ(g_i32(kWork + 4), v.y) << i;
        ASSERT_EQ(g_i32(kWork + 8), v.z) << i;
        gte_stsxy3c(kPoints);
        for (u32 k = 0; k < 3; ++k) {
            const Projected p = RefProject(s, x(c[3 * k], c[3 * k + 1], c[3 * k + 2]));
            ASSERT_EQ(g_u32(kPoints + 8 * k), Bits(p.x)) << i << " " << k;
            ASSERT_EQ(g_u32(kPoints + 8 * k + 4), Bits(p.y)) << i << " " << k;
        }
    }
}

TEST_F(GeometryProjection, RotTransPers3And4WriteTheirOwnPoints) {
    REQUIRE_LONG_DOUBLE();
    for (int i = 0; i < 10000; ++i) {
        const Screen s = RandomScreen();
        UseScreen(s);
        // InitGeom puts h back to 1000, so the random screen has to be set once more afterwards.
        // Its depth-cue bases then give limits that follow the new h.
        InitGeom();
        UseScreen(s);
        const Xform x = RandomXform(false);
        UseXform(x);
        // Rounds alternate between the call for three vertices and the one for four.
        const int n = 3 + i % 2;
        i32 c[12];
        for (i32& v : c) v = RandomCoord();
        for (u32 k = 0; k < 4; ++k) PutShort(kVerts + 8 * k, c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        gte_stsxy3c(kWork + 64);
        std::vector<u8> sxy_before(24);
        g_read(kWork + 64, sxy_before.data(), 24);
        const i32 old_sz3 = Depths()[3];
        // The points are spaced unevenly, by 16 and then 24 bytes, so a routine that took them for
        // one contiguous array would miss.
        const GuestAddr pt[4] = {kPoints, kPoints + 16, kPoints + 40, kPoints + 64};
        const i32 ret = n == 3 ? RotTransPers3(kVerts, kVerts + 8, kVerts + 16, pt[0], pt[1], pt[2], kWork)
                               : RotTransPers4(kVerts, kVerts + 8, kVerts + 16, kVerts + 24, pt[0], pt[1], pt[2], pt[3],
                                               kWork);
        // The depth cue must be saved now, since Flag and Depths below write over the start of
        // kWork.
        const i32 dq = g_i32(kWork);
        Projected p[4];
        bool behind = false;
        for (int k = 0; k < n; ++k) {
            p[k] = RefProject(s, x(c[3 * k], c[3 * k + 1], c[3 * k + 2]));
            behind |= p[k].behind;
            ASSERT_EQ(Bits(GetF(pt[k])), Bits(p[k].x));
            ASSERT_EQ(Bits(GetF(pt[k] + 4)), Bits(p[k].y));
        }
        // The return value and the depth cue come from the last vertex alone, while FLAG gathers
        // all of them.
        const Projected& last = p[n - 1];
        ASSERT_EQ(ret, last.depth >> 2);
        ASSERT_EQ(dq, RefDepthCue(last.depth, W(static_cast<i64>(s.h) * 13107) / 1000,
                                  W(static_cast<i64>(s.h) * 65536) / 1000));
        ASSERT_EQ(Flag(), behind ? 0x80000000u : 0u);
        // Three new depths leave one old entry at the front of the queue; four replace it
        // completely.
        if (n == 3) {
            ASSERT_EQ(Depths(), (std::array<i32, 4>{old_sz3, p[0].depth, p[1].depth, p[2].depth}));
        } else {
            ASSERT_EQ(Depths(), (std::array<i32, 4>{p[0].depth, p[1].depth, p[2].depth, p[3].depth}));
        }
        // The screen registers are not changed.
        gte_stsxy3c(kWork + 64);
        // Unlike RotTransPers and gte_rtpt, these calls give their points through the pointers and
        // leave the screen queue as it was.
        std::vector<u8> sxy_after(24);
        g_read(kWork + 64, sxy_after.data(), 24);
        ASSERT_EQ(sxy_before, sxy_after);
    }
}

TEST_F(GeometryProjection, NearAndBehindVertices) {
    UseScreen({320, 160, 120});
    // With the identity and no translation the vertex is its own view position, so the expected
    // numbers can be worked out by hand. The near limit is 320 / 2 = 160.
    UseXform({{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0}});
    // At depth 0: flagged, depth 0, projected at the near limit (160).
    PutShort(kVerts, 80, -40, 0);
    EXPECT_EQ(RotTransPers(kVerts, kPoints, kWork, 0), 0);
    EXPECT_EQ(Flag(), 0x80000000u);
    EXPECT_EQ(Depths()[3], 0);
    // 80 x 320 / 160 = 160 to the right of the centre at 160, and -40 x 320 / 160 = -80 from the
    // centre at 120.
    EXPECT_EQ(GetF(kPoints), 160.0f + 160.0f);
    EXPECT_EQ(GetF(kPoints + 4), 120.0f - 80.0f);
    // Behind the eye: the same.
    PutShort(kVerts, 80, 40, -500);
    RotTransPers(kVerts, kPoints, kWork, 0);
    EXPECT_EQ(Flag(), 0x80000000u);
    EXPECT_EQ(Depths()[3], 0);
    EXPECT_EQ(GetF(kPoints), 320.0f);
    // In front again: FLAG starts clear on every call.
    PutShort(kVerts, 80, 40, 320);
    EXPECT_EQ(RotTransPers(kVerts, kPoints, kWork, 0), 80);
    EXPECT_EQ(Flag(), 0u);
    // At depth 320 the distance and the depth cancel: 160 + 80 = 240. The returned quarter of the
    // depth is 320 >> 2 = 80.
    EXPECT_EQ(GetF(kPoints), 240.0f);
    // One unit nearer than the near limit: keeps its depth, projects at it.
    PutShort(kVerts, 80, 40, 159);
    EXPECT_EQ(RotTransPers(kVerts, kPoints, kWork, 0), 159 >> 2);
    EXPECT_EQ(Depths()[3], 159);
    EXPECT_EQ(Flag(), 0u);
    // Divided by 160 and not by 159, so x is exactly 160 + 80 x 320 / 160 = 320. The depth itself
    // stays 159 and no flag is raised.
    EXPECT_EQ(GetF(kPoints), 320.0f);
    EXPECT_EQ(GetF(kPoints + 4), 200.0f);
    // At the near limit itself it divides by its own depth.
    PutShort(kVerts, 81, 40, 160);
    RotTransPers(kVerts, kPoints, kWork, 0);
    EXPECT_EQ(GetF(kPoints), 160.0f + 162.0f);
}

// Screen coordinates where dividing and adding in double precision and then
// rounding to a float gives a different float from the 64-bit significand.
// With H = 1 and an identity rotation the translation is the view position,
// so x = OFX + tx / tz.
TEST_F(GeometryProjection, ProjectionRoundsFromASixtyFourBitSignificand) {
    struct Case {
        i32 ofx, tx, tz;
        u32 bits;  // the float from the 64-bit significand
    };
    const Case cases[] = {{13, 1192890235, 1009023979, 0x4162EA61u},     // double: 0x4162EA62
                          {176, -1288349177, 1552552735, 0x432F2B91u}};  // double: 0x432F2B90
    for (const Case& c : cases) {
        UseScreen({1, c.ofx, 0});
        UseXform({{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {c.tx, 0, c.tz}});
        // The vertex is the origin, so the translation arrives at the projection unchanged and can
        // be a full 32-bit number, which an i16 coordinate could not be.
        PutShort(kVerts, 0, 0, 0);
        RotTransPers(kVerts, kPoints, kWork, 0);
        EXPECT_EQ(g_u32(kPoints), c.bits) << c.tx << " / " << c.tz;
    }
}

// ---- Depth cue ----

TEST_F(GeometryProjection, DepthCue) {
    // InitGeom has not run: both limits are 0 after SetGeomScreen.
    EXPECT_EQ(SetGeomScreen(320), 0);
    EXPECT_EQ(ReadGeomScreen(), 320);
    // With near and far both 0 the ramp has no length: depths above 0 give 4096, and 0 or less
    // gives 0.
    EXPECT_EQ(Gte_DepthCue(1), 4096);
    EXPECT_EQ(Gte_DepthCue(100000), 4096);
    EXPECT_EQ(Gte_DepthCue(0), 0);
    EXPECT_EQ(Gte_DepthCue(-7), 0);

    InitGeom();
    EXPECT_EQ(ReadGeomScreen(), 1000);
    // InitGeom sets h to 1000, so the limits equal their bases, 13107 and 65536. Depth 13106 is
    // just short of the ramp.
    EXPECT_EQ(Gte_DepthCue(13106), 0);
    EXPECT_EQ(Gte_DepthCue(65537), 4096);
    EXPECT_EQ(Gte_DepthCue(65536), 4096);
    EXPECT_EQ(SetGeomScreen(320), 20971);  // 320 x 65536 / 1000
    const i32 near = 320 * 13107 / 1000, far = 20971;
    EXPECT_EQ(Gte_DepthCue(near - 1), 0);
    EXPECT_EQ(Gte_DepthCue(near), 0);
    EXPECT_EQ(Gte_DepthCue(far), 4096);
    EXPECT_EQ(Gte_DepthCue(far + 1), 4096);
    // Each depth of the ramp, with ten on either side, is compared with the long double reference,
    // so a quotient that truncates one unit off at some depth shows up.
    for (i32 d = near - 10; d <= far + 10; ++d) ASSERT_EQ(Gte_DepthCue(d), RefDepthCue(d, near, far)) << d;
    // The limits follow H through the bases.
    EXPECT_EQ(SetGeomScreen(-1000), -65536);
    EXPECT_EQ(Gte_DepthCue(-65537), 0);  // below the near limit -13107
    EXPECT_EQ(Gte_DepthCue(0), 4096);
}

// ---- Near-plane clipping ----

// The clipped polygon as the steps give it, in long double.
struct RefClip {
    // Five entries are enough: a quad with one corner cut off keeps three corners and gains two
    // crossing points.
    int count = 0;
    ClipVertex v[5]{};
};

RefClip RefClipProject(const Screen& s, const View* p, const u8* uv, int n) {
    RefClip r;
    // The corner that follows at each step. A quad's corners are stored in two rows, so going
    // round it is 0, 1, 3, 2; the last step returns to corner 0.
    const u8 tri[3] = {1, 2, 0}, quad[3] = {1, 3, 2};
    const i32 near = s.near();
    int cur = 0;
    for (int step = 0; step < n; ++step) {
        const int next = step < 3 ? (n == 4 ? quad : tri)[step] : 0;
        // A corner exactly at the near limit counts as in front, so an edge that merely touches
        // the limit from the front gets no crossing point.
        const bool cf = p[cur].z >= near, nf = p[next].z >= near;
        // A corner in front is emitted before the crossing on the edge that leaves it. This keeps
        // the output in order round the polygon.
        if (cf) {
            ClipVertex& o = r.v[r.count++];
            o.x = static_cast<f32>(s.ofx + static_cast<long double>(W(static_cast<i64>(p[cur].x) * s.h)) / p[cur].z);
            o.y = static_cast<f32>(s.ofy + static_cast<long double>(W(static_cast<i64>(p[cur].y) * s.h)) / p[cur].z);
            o.z = static_cast<f32>(p[cur].z);
            o.u = uv[2 * cur];
            o.v = uv[2 * cur + 1];
        }
        if (cf != nf) {
            // How far along the edge the near plane is met. From depth 1000 to 100 with the limit
            // at 160 it is 840 / 900 = 0.933. One end is in front and the other is not, so the
            // divisor cannot be 0.
            const long double t = static_cast<long double>(p[cur].z - near) / (p[cur].z - p[next].z);
            // The crossing is rounded to float here, before it is projected. The second rounding
            // below is part of the result, and one long double expression could end on another
            // bit.
            const f32 xc = static_cast<f32>(p[cur].x - (p[cur].x - p[next].x) * t);
            const f32 yc = static_cast<f32>(p[cur].y - (p[cur].y - p[next].y) * t);
            ClipVertex& o = r.v[r.count++];
            // At the near plane the depth is h / 2, so h / depth is 2. This holds for an even h
            // such as the 320 used by the test.
            o.x = static_cast<f32>(s.ofx + 2.0L * xc);
            o.y = static_cast<f32>(s.ofy + 2.0L * yc);
            o.z = static_cast<f32>(near);
            // Texture coordinates are interpolated with the same t and truncated. From u = 10 to u
            // = 80 at t = 0.933 the value is 75.33, stored as 75.
            o.u = static_cast<u8>(static_cast<i32>(uv[2 * cur] - (uv[2 * cur] - uv[2 * next]) * t));
            o.v = static_cast<u8>(static_cast<i32>(uv[2 * cur + 1] - (uv[2 * cur + 1] - uv[2 * next + 1]) * t));
        }
        cur = next;
    }
    return r;
}

// Twice the signed area of the triangle, truncated to an integer. With y pointing down, (0,0),
// (10,0), (0,10) gives +100; exchanging two points changes the sign.
i32 RefNclip(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) {
    const long double a = (static_cast<long double>(x1) - x0) * (static_cast<long double>(y2) - y0);
    const long double b = (static_cast<long double>(x2) - x0) * (static_cast<long double>(y1) - y0);
    return Trunc(a - b);
}

// One polygon by its view depths, with the number of vertices expected back. A triangle does not
// use the fourth depth.
struct ClipCase {
    const char* name;
    int n;
    std::array<i32, 4> z;  // view depths of the corners; near limit 160
    i32 count;
};

class ClipProject : public GeometryProjection, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipProject, ReturnsTheClippedPolygon) {
    REQUIRE_LONG_DOUBLE();
    const ClipCase& c = GetParam();
    const Screen s{320, 160, 120};
    UseScreen(s);
    UseXform({{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0}});
    const i32 xs[4] = {-300, 250, -200, 310}, ys[4] = {-150, -170, 190, 210};
    View p[4];
    u8 uv[8];
    for (u32 k = 0; k < 4; ++k) {
        PutShort(kVerts + 8 * k, xs[k], ys[k], c.z[k]);
        p[k] = {xs[k], ys[k], c.z[k]};
        // The u bytes rise by 70 per corner and the v bytes fall by 60, so a corner taken in the
        // wrong order, or u and v exchanged, shows up in the result.
        uv[2 * k] = static_cast<u8>(10 + 70 * k);
        uv[2 * k + 1] = static_cast<u8>(250 - 60 * k);
    }
    g_write(kWork, uv, 8);
    // Room for six output vertices of 16 bytes: five is the largest result, and the sixth shows a
    // write beyond it.
    g_fill(kPoints, 0xAA, 16 * 6);
    // A marker for the clip value, which must still be there when nothing is left of the polygon.
    g_set_i32(kWork + 32, 0x55555555);
    const i32 count = PC_ClipProject(kVerts, kWork, kPoints, kWork + 32, c.n);
    ASSERT_EQ(count, c.count);
    const RefClip want = RefClipProject(s, p, uv, c.n);
    ASSERT_EQ(want.count, c.count);
    for (int k = 0; k < count; ++k) {
        // An output vertex takes 16 bytes: x, y and z as floats, then the u and v bytes, then two
        // bytes that keep their filling.
        const GuestAddr o = kPoints + 16 * static_cast<u32>(k);
        EXPECT_EQ(Bits(GetF(o)), Bits(want.v[k].x)) << k;
        EXPECT_EQ(Bits(GetF(o + 4)), Bits(want.v[k].y)) << k;
        EXPECT_EQ(GetF(o + 8), want.v[k].z) << k;
        EXPECT_EQ(g_u8(o + 12), want.v[k].u) << k;
        EXPECT_EQ(g_u8(o + 13), want.v[k].v) << k;
        EXPECT_EQ(g_u16(o + 14), 0xAAAA) << k;  // not written
        EXPECT_GE(GetF(o + 8), 160.0f);
    }
    EXPECT_EQ(g_u8(kPoints + 16 * static_cast<u32>(count)), 0xAA);  // nothing beyond
    // The clip value is taken from the first, second and last vertices of the clipped polygon, so
    // it needs at least three of them. An empty polygon leaves the word as it was.
    if (count >= 3) {
        const ClipVertex& a = want.v[0];
        const ClipVertex& b = want.v[1];
        const ClipVertex& l = want.v[count - 1];
        EXPECT_EQ(g_i32(kWork + 32), RefNclip(a.x, a.y, b.x, b.y, l.x, l.y));
    } else {
        EXPECT_EQ(g_i32(kWork + 32), 0x55555555);
    }
    // Without an nclip address nothing else is written.
    g_fill(kPoints, 0xAA, 16 * 6);
    // Address 0 means that no clip value is wanted. The count is the same as before.
    EXPECT_EQ(PC_ClipProject(kVerts, kWork, kPoints, 0, c.n), c.count);
}

// The counts follow from the walk. A cut replaces the hidden corners by two crossing points: one
// of three hidden gives 2 + 2 = 4, two of three give 1 + 2 = 3, one of four gives 3 + 2 = 5, and
// two neighbours of four give 2 + 2 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, ClipProject,
                         ::testing::Values(ClipCase{"TriangleInFront", 3, {1000, 900, 800, 0}, 3},
                                           ClipCase{"TriangleOneBehind", 3, {1000, 100, 800, 0}, 4},
                                           ClipCase{"TriangleTwoBehind", 3, {1000, -50, 10, 0}, 3},
                                           ClipCase{"TriangleAllBehind", 3, {159, 0, -400, 0}, 0},
                                           ClipCase{"QuadInFront", 4, {1000, 900, 800, 700}, 4},
                                           ClipCase{"QuadOneBehind", 4, {1000, 900, 800, -20}, 5},
                                           ClipCase{"QuadFirstBehind", 4, {20, 900, 800, 700}, 5},
                                           ClipCase{"QuadTwoBehind", 4, {1000, 900, 100, 100}, 4},
                                           ClipCase{"QuadAllBehind", 4, {0, 1, 2, 159}, 0},
                                           ClipCase{"AtTheNearLimit", 3, {160, 160, 160, 0}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryProjection, ClipProjectEdgeOrderAndEmptyCalls) {
    UseScreen({320, 160, 120});
    UseXform({{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0}});
    // A quad's corners 0, 1, 3, 2 go round it: 0 top left, 1 top right,
    // 2 bottom left, 3 bottom right.
    PutShort(kVerts, -100, -100, 320);
    PutShort(kVerts + 8, 100, -100, 320);
    PutShort(kVerts + 16, -100, 100, 320);
    PutShort(kVerts + 24, 100, 100, 320);
    g_fill(kWork, 0, 8);
    ASSERT_EQ(PC_ClipProject(kVerts, kWork, kPoints, kWork + 32, 4), 4);
    // Depth 320 equals h, so the coordinates just move by the centre: -100 + 160 = 60 and -100 +
    // 120 = 20. Top left, top right, bottom right, bottom left is the way round, not the order in
    // memory.
    const f32 want[4][2] = {{60, 20}, {260, 20}, {260, 220}, {60, 220}};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(GetF(kPoints + 16 * k), want[k][0]) << k;
        EXPECT_EQ(GetF(kPoints + 16 * k + 4), want[k][1]) << k;
    }
    // From the corners (60, 20), (260, 20) and (60, 220): 200 x 200 - 0 x 0.
    EXPECT_EQ(g_i32(kWork + 32), 200 * 200);
    g_fill(kPoints, 0xAA, 16);
    // A count of zero or less has no corner to start from, so it gives an empty result and the
    // output keeps its filling.
    EXPECT_EQ(PC_ClipProject(kVerts, kWork, kPoints, kWork + 32, 0), 0);
    EXPECT_EQ(PC_ClipProject(kVerts, kWork, kPoints, kWork + 32, -3), 0);
    EXPECT_EQ(g_u32(kPoints), 0xAAAAAAAAu);
}

// ---- Normal clip ----

TEST_F(GeometryProjection, NormalClipOfTheScreenRegisters) {
    REQUIRE_LONG_DOUBLE();
    // Takes the long way through the registers: load three points, clip, store the result. The
    // result goes to byte 32 of kWork, behind the 24 bytes of the points.
    auto nclip = [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) {
        const f32 v[6] = {x0, y0, x1, y1, x2, y2};
        g_write(kWork, v, 24);
        gte_ldsxy3(kWork, kWork + 8, kWork + 16);
        gte_nclip();
        gte_stopz(kWork + 32);
        return g_i32(kWork + 32);
    };
    EXPECT_GT(nclip(0, 0, 10, 0, 0, 10), 0);
    EXPECT_LT(nclip(0, 0, 0, 10, 10, 0), 0);
    EXPECT_EQ(nclip(0, 0, 5, 5, 10, 10), 0);
    EXPECT_EQ(nclip(0, 0, 0.5f, 0, 0, 0.5f), 0);  // 0.25 truncated
    // The exact value is -0.25. Truncation goes towards zero, so a very small triangle turned away
    // gives 0 and not -1.
    EXPECT_EQ(nclip(0, 0, 0, 0.5f, 0.5f, 0), 0);
    for (int i = 0; i < 20000; ++i) {
        f32 v[6];
        // Hundredths up to 320 are mostly not exact in binary, so the products carry rounding that
        // has to match the reference.
        for (f32& x : v) x = static_cast<f32>(static_cast<i32>(rng() % 64001) - 32000) / 100.0f;
        ASSERT_EQ(nclip(v[0], v[1], v[2], v[3], v[4], v[5]), RefNclip(v[0], v[1], v[2], v[3], v[4], v[5]));
    }
}

// The quick keep tests of a list (the float steps first, the double steps
// alone) give the clip's own sign wherever they decide: results in (-1, 0)
// truncate to 0 and are kept, -1 is dropped, and past 2^31 the clip itself
// decides.
TEST_F(GeometryProjection, NormalClipKeepsWhereTheClipIsAtLeastZero) {
    using Keeps = bool (*)(const ScreenPoint&, const ScreenPoint&, const ScreenPoint&) noexcept;
    // The clip itself decides what is right; the quick tests may not disagree with its sign.
    auto clip = [](f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2) {
        return Gte_NormalClipOf({x0, y0}, {x1, y1}, {x2, y2});
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    // The square of this value is far below what a float can hold but is still a number in double.
    // The exact result is a tiny negative one and truncates to 0, so the triangle is kept.
    const f32 tiny = std::numeric_limits<f32>::denorm_min();
    // Where the arithmetic settles the answer it is written out, and where the range is exceeded
    // it is taken from the clip. The slivers need 31 bits for each product: 46340 x 46340 - 46339
    // x 46341 = 1, which the 24 bits of a float would lose.
    const struct {
        const char* name;
        f32 v[6];
        bool keep;
    } cases[] = {
        {"front face", {0, 0, 10, 0, 0, 10}, true},
        {"back face", {0, 0, 0, 10, 10, 0}, false},
        {"on a line", {0, 0, 5, 5, 10, 10}, true},
        {"a quarter behind, truncated to 0", {0, 0, 0, 0.5f, 0.5f, 0}, true},
        {"just above -1", {0, 0, 0, 0.99999994f, 1, 0}, true},
        {"exactly -1", {0, 0, 0, 1, 1, 0}, false},
        {"far off the screen, facing",
         {-60000, -60000, 60000, -60000, -60000, 60000},
         clip(-60000, -60000, 60000, -60000, -60000, 60000) >= 0},
        {"far off the screen, turned away", {-60000, -60000, -60000, 60000, 60000, -60000}, false},
        {"just under 2^30", {0, 0, 32767, 0, 0, 32767}, true},
        {"just over 2^30", {0, 0, 32769, 0, 0, 32769}, true},
        {"just under 2^31", {0, 0, 46340, 0, 0, 46340}, true},
        {"past 2^31", {0, 0, 46341, 0, 0, 46341}, clip(0, 0, 46341, 0, 0, 46341) >= 0},
        {"a sliver of 1 from products near 2^31", {0, 0, 46340, 46341, 46339, 46340}, true},
        {"a sliver of -1 from products near 2^31", {0, 0, 46341, 46340, 46340, 46339}, false},
        {"a sliver of -2 from products near 2^31", {0, 0, 46341, 46340, 46339, 46338}, false},
        {"products past the float range", {0, 0, 1e20f, 0, 0, 1e20f}, clip(0, 0, 1e20f, 0, 0, 1e20f) >= 0},
        {"differences past the float range",
         {-3e38f, 0, 3e38f, 0, -3e38f, 1},
         clip(-3e38f, 0, 3e38f, 0, -3e38f, 1) >= 0},
        {"subnormal points, turned away", {0, 0, 0, tiny, tiny, 0}, true},
        {"a NaN point", {0, 0, nan, 0, 0, 10}, clip(0, 0, nan, 0, 0, 10) >= 0},
        {"an infinite point", {0, 0, inf, 0, 0, 10}, clip(0, 0, inf, 0, 0, 10) >= 0},
    };
    // Both predicates run through the same cases and the same random triangles, and must give the
    // same answers.
    for (const Keeps keeps : {Keeps{Gte_NormalClipKeeps}, Keeps{Gte_NormalClipKeepsWide}}) {
        auto keep = [keeps](const f32* v) { return keeps({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}); };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const f32* v = c.v;
            // First against the expectation in the table, then against the clip, so that an error
            // in the table shows as well as one in the predicate.
            EXPECT_EQ(keep(v), c.keep);
            EXPECT_EQ(keep(v), clip(v[0], v[1], v[2], v[3], v[4], v[5]) >= 0);
        }
        // Thin triangles about a line, at every scale: their clips lie near 0 and -1.
        for (int i = 0; i < 20000; ++i) {
            // Scales from 2^-8 to 2^15, so the line through the points runs from a few pixels to
            // far beyond the screen.
            const f32 scale = std::ldexp(1.0f, static_cast<int>(rng() % 24) - 8);
            f32 v[6];
            const f32 dx = static_cast<f32>(static_cast<i32>(rng() % 2001) - 1000) * scale;
            const f32 dy = static_cast<f32>(static_cast<i32>(rng() % 2001) - 1000) * scale;
            v[0] = static_cast<f32>(static_cast<i32>(rng() % 641) - 160),
            v[1] = static_cast<f32>(static_cast<i32>(rng() % 481) - 120);
            // The second and third points are taken at two places along one line from the first,
            // which alone would give an area close to 0.
            const f32 t = static_cast<f32>(rng() % 1000) / 1000.0f, u = static_cast<f32>(rng() % 1000) / 1000.0f;
            v[2] = v[0] + dx * t, v[3] = v[1] + dy * t;
            // The third point is then moved off the line by up to a quarter of a pixel each way,
            // which puts the clip on either side of 0 and -1.
            v[4] = v[0] + dx * u + static_cast<f32>(static_cast<i32>(rng() % 5) - 2) / 8.0f;
            v[5] = v[1] + dy * u + static_cast<f32>(static_cast<i32>(rng() % 5) - 2) / 8.0f;
            ASSERT_EQ(keep(v), clip(v[0], v[1], v[2], v[3], v[4], v[5]) >= 0)
                << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << " " << v[4] << " " << v[5];
        }
    }
}

// The combined load and clip leaves the registers as the two calls do, also
// where a point is read from the screen registers themselves.
TEST_F(GeometryProjection, NormalClip3IsTheLoadThenTheClip) {
    constexpr GuestAddr kSxy = 0x87B428, kOpz = 0x87B6F0;
    for (int i = 0; i < 2000; ++i) {
        f32 v[6];
        // Multiples of 1/64 up to 500 are exact in a float, so the points reach the registers
        // without rounding.
        for (f32& x : v) x = static_cast<f32>(static_cast<i32>(rng() % 64001) - 32000) / 64.0f;
        g_write(kWork, v, 24);
        // The first point may be the same record as the third. In every fourth round the third is
        // read from the screen registers, which the load is writing at that time, so the order of
        // its reads and writes becomes visible.
        const GuestAddr src[3] = {kWork + 16 * static_cast<u32>(rng() % 2), kWork + 8,
                                  (i % 4 == 0) ? kSxy : kWork + 16};
        // Both runs start from the same register contents. This matters in the rounds where the
        // registers are themselves a source.
        g_fill(kSxy, static_cast<u8>(i), 24);
        gte_ldsxy3(src[0], src[1], src[2]);
        gte_nclip();
        // The results of the separate calls are put aside in kPoints before the combined call
        // overwrites the registers.
        gte_stopz(kPoints);
        gte_stsxy3c(kPoints + 8);
        g_fill(kSxy, static_cast<u8>(i), 24);
        // The separate calls left the right answer in this register, so it is spoiled first. The
        // combined call must store its result there as well as return it.
        g_fill(kOpz, 0xEE, 4);
        const i32 opz = Gte_NormalClip3(src[0], src[1], src[2]);
        ASSERT_EQ(opz, g_i32(kPoints)) << i;
        gte_stopz(kPoints + 64);
        ASSERT_EQ(g_i32(kPoints + 64), opz);
        gte_stsxy3c(kPoints + 72);
        ASSERT_EQ(std::memcmp(g_ptr(kPoints + 8), g_ptr(kPoints + 72), 24), 0) << i;
    }
}

// ---- Lighting ----

struct Light {
    // l goes to SetLightMatrix and c to SetColorMatrix, both row by row. bk is the back colour as
    // the caller gives it, before it is multiplied by 16.
    i16 l[9], c[9];
    i32 bk[3];
};

// The model of one lit colour: light matrix times normal, colour matrix times that, plus the back
// colour, times the colour byte. Each sum is wrapped to 32 bits before it is shifted by 12.
std::array<u8, 3> RefNormalColor(const Light& L, i32 nx, i32 ny, i32 nz, const u8* col) {
    const i32 n[3] = {nx, ny, nz};
    i32 lc[3], k[3];
    for (int r = 0; r < 3; ++r) {
        i64 s = 0;
        for (int j = 0; j < 3; ++j) s += static_cast<i64>(L.l[3 * r + j]) * n[j];
        const i32 v = W(s) >> 12;
        // Light from behind the surface is cut to 0 here, before the colour matrix, so it cannot
        // darken what other lights add.
        lc[r] = v < 0 ? 0 : v > 32767 ? 32767 : v;
    }
    for (int r = 0; r < 3; ++r) {
        i64 s = 0;
        for (int j = 0; j < 3; ++j) s += static_cast<i64>(L.c[3 * r + j]) * lc[j];
        // The second product is not clamped: a negative entry in the colour matrix can take light
        // away again.
        k[r] = W(s) >> 12;
    }
    std::array<u8, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // The back colour is multiplied by 16 and kept to 16 bits before it is added. The sum and
        // its product with the colour byte both wrap at 32 bits.
        const i32 e = W(static_cast<i64>(W(static_cast<i64>(static_cast<i16>(16 * L.bk[i])) + k[i])) * col[i]) >> 12;
        // Saturation works at the top end alone. A negative value keeps its low byte, so -32
        // becomes 0xE0 and not 0.
        out[i] = e > 255 ? 255 : static_cast<u8>(e);
    }
    return out;
}

TEST_F(GeometryProjection, NormalColourMatchesTheModel) {
    for (int i = 0; i < 5000; ++i) {
        Light L{};
        // The shifts vary the size of the entries from round to round, so that not nearly every
        // channel ends at 255.
        for (i16& v : L.l) v = static_cast<i16>(rng()) >> (i % 3);
        for (i16& v : L.c) v = static_cast<i16>(rng()) >> (i % 4);
        for (i32& v : L.bk) v = static_cast<i32>(rng() % 512) - 128;
        g_write(kMatrix, L.l, 18);
        SetLightMatrix(kMatrix);
        // The same record is used again for the colour matrix, so SetLightMatrix must have taken
        // its values by now.
        g_write(kMatrix, L.c, 18);
        SetColorMatrix(kMatrix);
        SetBackColor(L.bk[0], L.bk[1], L.bk[2]);
        i32 n[9];
        for (i32& v : n) v = static_cast<i16>(rng());
        for (u32 k = 0; k < 3; ++k) PutShort(kVerts + 8 * k, n[3 * k], n[3 * k + 1], n[3 * k + 2]);
        // The fourth colour byte is not zero, so it would be seen if it were passed through. The
        // direct routine must leave output byte 3 alone, and the register path must read 0 there.
        const u8 col[4] = {static_cast<u8>(rng()), static_cast<u8>(rng()), static_cast<u8>(rng()), 0x2C};
        g_write(kWork, col, 4);
        // The routine itself.
        g_set_u32(kPoints, 0xEEEEEEEE);
        Gte_NormalColor(kVerts, kWork, kPoints);
        const auto want0 = RefNormalColor(L, n[0], n[1], n[2], col);
        for (u32 k = 0; k < 3; ++k) ASSERT_EQ(g_u8(kPoints + k), want0[k]) << i << " " << k;
        ASSERT_EQ(g_u8(kPoints + 3), 0xEE);
        // Through the registers: three normals into RGB0..RGB2, byte 3 reads 0.
        gte_ldrgb(kWork);
        gte_ldv3c(kVerts);
        gte_ncct();
        gte_strgb3(kPoints);
        for (u32 v = 0; v < 3; ++v) {
            const auto want = RefNormalColor(L, n[3 * v], n[3 * v + 1], n[3 * v + 2], col);
            for (u32 k = 0; k < 3; ++k) ASSERT_EQ(g_u8(kPoints + 4 * v + k), want[k]) << i << " " << v;
            ASSERT_EQ(g_u8(kPoints + 4 * v + 3), 0);
        }
        gte_ldv0(kVerts + 16);
        gte_ldv3(kVerts + 16, kVerts + 16, kVerts + 16);
        // V1 and V2 now hold the third normal and V0 the second. A match with the second shows
        // that gte_nccs lights V0, and its one colour is what gte_strgb stores.
        gte_ldv0(kVerts + 8);
        gte_nccs();
        gte_strgb(kPoints);
        const auto want1 = RefNormalColor(L, n[3], n[4], n[5], col);
        for (u32 k = 0; k < 3; ++k) ASSERT_EQ(g_u8(kPoints + k), want1[k]);
        ASSERT_EQ(g_u8(kPoints + 3), 0);
    }
}

TEST_F(GeometryProjection, NormalColourSaturatesHighAndWrapsLow) {
    // Light and colour matrices pass the normal's x straight through to every
    // channel: K = normal x.
    const i16 pass[9] = {4096, 0, 0, 4096, 0, 0, 4096, 0, 0};
    g_write(kMatrix, pass, 18);
    SetLightMatrix(kMatrix);
    SetColorMatrix(kMatrix);
    SetBackColor(0, 0, 0);
    const u8 col[3] = {128, 128, 128};
    g_write(kWork, col, 3);
    auto light = [&](i32 x) {
        PutShort(kVerts, x, 0, 0);
        Gte_NormalColor(kVerts, kWork, kPoints);
        return g_u8(kPoints);
    };
    EXPECT_EQ(light(8191), 255);  // (8191 x 128) >> 12 = 255
    // 8192 x 128 >> 12 is 256. Without the saturation its low byte would be 0, and the brightest
    // surface would turn black.
    EXPECT_EQ(light(8192), 255);  // exactly 4096 x 256: saturates
    EXPECT_EQ(light(32767), 255);
    EXPECT_EQ(light(4096), 128);
    EXPECT_EQ(light(-4096), 0);  // the light clamp stops negative light
    // A negative ambient is not clamped: the low byte of the result.
    SetBackColor(-1, -1, -1);   // BK = -16
    EXPECT_EQ(light(0), 0xFF);  // (-16 x 128) >> 12 = -1
    SetBackColor(-64, 0, 0);    // BK = -1024
    EXPECT_EQ(light(0), 0xE0);  // -32
}

TEST_F(GeometryProjection, ClampIR) {
    const i32 in[3] = {-1, 40000, 1234};
    g_write(kWork, in, 12);
    g_set_u16(kPoints + 6, 0x9999);
    // Three i32 values are limited to 0 to 32767 and stored as i16. The output is 6 bytes long, so
    // the halfword after it keeps its marker.
    Gte_ClampIR(kWork, kPoints);
    EXPECT_EQ(g_i16(kPoints), 0);
    EXPECT_EQ(g_i16(kPoints + 2), 32767);
    EXPECT_EQ(g_i16(kPoints + 4), 1234);
    EXPECT_EQ(g_u16(kPoints + 6), 0x9999);
}

// ---- Register-only products ----

TEST_F(GeometryProjection, RotationOnlyProductsFillMacAndIr) {
    std::mt19937 r(5);
    for (int i = 0; i < 2000; ++i) {
        Xform x{};
        for (i16& v : x.r) v = static_cast<i16>(r());
        // A translation large enough to be unmistakable: if these products added it, the first
        // component would be off by a million.
        x.t[0] = 1000000;  // never added
        UseXform(x);
        i32 c[9];
        for (i32& v : c) v = static_cast<i16>(r());
        for (u32 k = 0; k < 3; ++k) PutShort(kVerts + 8 * k, c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        gte_ldv3c(kVerts);
        // Compares the full 32-bit results with the model and then the 16-bit results, which here
        // are the low halves and are not clamped. It writes to the start of kWork.
        auto check = [&](i32 vx, i32 vy, i32 vz) {
            Xform no_t = x;
            no_t.t[0] = 0;
            const View v = no_t(vx, vy, vz);
            gte_stlvnl(kWork);
            ASSERT_EQ(g_i32(kWork), v.x);
            ASSERT_EQ(g_i32(kWork + 4), v.y);
            ASSERT_EQ(g_i32(kWork + 8), v.z);
            gte_stsv(kWork);
            ASSERT_EQ(g_i16(kWork), static_cast<i16>(v.x));
            ASSERT_EQ(g_i16(kWork + 2), static_cast<i16>(v.y));
            ASSERT_EQ(g_i16(kWork + 4), static_cast<i16>(v.z));
            ASSERT_EQ(g_u16(kWork + 6), 0);  // the two bytes after IR3
        };
        gte_rtv0();
        check(c[0], c[1], c[2]);
        gte_rtv1();
        check(c[3], c[4], c[5]);
        gte_rtv2();
        check(c[6], c[7], c[8]);
        // The last vector product is saved at byte 64, out of reach of the writes in check,
        // because its three 16-bit results are the input of gte_rtir.
        gte_stsv(kWork + 64);
        const i32 ir[3] = {g_i16(kWork + 64), g_i16(kWork + 66), g_i16(kWork + 68)};
        // Rotates the result of gte_rtv2 once more, from the registers, with no vertex loaded in
        // between.
        gte_rtir();
        check(ir[0], ir[1], ir[2]);
    }
}

// ---- Loads and stores ----

TEST_F(GeometryProjection, LoadsPutVerticesInTheirRegisters) {
    PutShort(kVerts, 1, 2, 3, 0x1111);
    PutShort(kVerts + 8, 4, 5, 6, 0x2222);
    PutShort(kVerts + 16, 7, 8, 9, 0x3333);
    gte_ldv3c(kVerts);
    EXPECT_EQ(g_u16(kV0 + 6), 0x1111);  // the two extra bytes travel too
    EXPECT_EQ(g_i16(kV0), 1);
    EXPECT_EQ(g_i16(kV1 + 2), 5);
    EXPECT_EQ(g_i16(kV2 + 4), 9);
    EXPECT_EQ(g_u16(kV2 + 6), 0x3333);
    // Three separate addresses in an order unlike that in memory, so each register must take its
    // own argument.
    gte_ldv3(kVerts + 16, kVerts, kVerts + 8);
    EXPECT_EQ(g_i16(kV0), 7);
    EXPECT_EQ(g_i16(kV1), 1);
    EXPECT_EQ(g_i16(kV2), 4);
    gte_ldv0(kVerts + 8);
    EXPECT_EQ(g_i16(kV0), 4);
    // Loading V0 alone leaves V1 with what the load of three put there.
    EXPECT_EQ(g_i16(kV1), 1);
}

TEST_F(GeometryProjection, ColumnLoadAndStore) {
    const i16 m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    g_write(kMatrix, m, 18);
    // A column is found by the address of its top entry: the routine steps 6 bytes from row to
    // row, so starting 2 bytes in gives 2, 5, 8.
    gte_ldclmv(kMatrix + 2);  // column 1
    gte_stsv(kWork);
    EXPECT_EQ(g_i16(kWork), 2);
    EXPECT_EQ(g_i16(kWork + 2), 5);
    EXPECT_EQ(g_i16(kWork + 4), 8);
    // Stored with the same row step from byte 4, so the column 3, 6, 9 is replaced and the other
    // six entries stay.
    gte_stclmv(kMatrix + 4);  // into column 2
    const i16 want[9] = {1, 2, 2, 4, 5, 5, 7, 8, 8};
    for (u32 k = 0; k < 9; ++k) EXPECT_EQ(g_i16(kMatrix + 2 * k), want[k]) << k;
}

TEST_F(GeometryProjection, ScreenAndColourStoresIntoPackets) {
    const f32 p[6] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    g_write(kWork, p, 24);
    gte_ldsxy3(kWork, kWork + 8, kWork + 16);
    // A packet routine and the distance from one vertex to the next in its packet: 16 bytes, or 20
    // where the vertex has one more word. The first point is at byte 8 in both.
    struct Layout {
        void (*fn)(GuestAddr) noexcept;
        u32 stride;
    };
    for (const Layout& l : {Layout{gte_stsxy3_g3, 16}, Layout{gte_stsxy3_gt3, 20}}) {
        g_fill(kPoints, 0, 96);
        l.fn(kPoints);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(GetF(kPoints + 8 + l.stride * k), p[2 * k]);
            EXPECT_EQ(GetF(kPoints + 12 + l.stride * k), p[2 * k + 1]);
        }
        EXPECT_EQ(g_u32(kPoints + 4), 0u);
    }
    // The single store gives the last of the three points.
    gte_stsxy(kPoints);
    EXPECT_EQ(GetF(kPoints), 5.5f);
    EXPECT_EQ(GetF(kPoints + 4), 6.5f);

    // Colours: a pass-through light makes RGB = colour byte x normal x / 4096.
    const i16 pass[9] = {4096, 0, 0, 4096, 0, 0, 4096, 0, 0};
    g_write(kMatrix, pass, 18);
    SetLightMatrix(kMatrix);
    SetColorMatrix(kMatrix);
    const u8 col[4] = {10, 20, 30, 0x34};
    g_write(kWork, col, 4);
    gte_ldrgb(kWork);
    // Normals of 1.0, 2.0 and 3.0 along x give one, two and three times the colour 10, 20, 30, so
    // a colour in the wrong vertex is noticed.
    PutShort(kVerts, 4096, 0, 0);
    PutShort(kVerts + 8, 8192, 0, 0);
    PutShort(kVerts + 16, 12288, 0, 0);
    gte_ldv3c(kVerts);
    gte_ncct();
    g_fill(kPoints, 0xCC, 64);
    gte_strgb3_gt3(kPoints);
    // Red is the lowest byte: 0x0A, 0x14, 0x1E are 10, 20, 30. The top byte is 0, although the
    // loaded colour had 0x34 there. The colour words are 20 bytes apart.
    EXPECT_EQ(g_u32(kPoints + 4), 0x001E140Au);
    EXPECT_EQ(g_u32(kPoints + 24), 0x003C2814u);
    EXPECT_EQ(g_u32(kPoints + 44), 0x005A3C1Eu);
    EXPECT_EQ(g_u32(kPoints + 8), 0xCCCCCCCCu);
}

TEST_F(GeometryProjection, DepthStores) {
    UseScreen({320, 160, 120});
    UseXform({{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0}});
    const i32 z[4] = {1000, 2000, 3001, 4099};
    for (u32 k = 0; k < 4; ++k) PutShort(kVerts + 8 * k, 0, 0, z[k]);
    // The four points may all go to one address, since just the depth queue is looked at here.
    RotTransPers4(kVerts, kVerts + 8, kVerts + 16, kVerts + 24, kPoints, kPoints, kPoints, kPoints, kWork);
    gte_stsz(kWork);
    EXPECT_EQ(g_i32(kWork), 4099);
    gte_stsz3(kWork);
    EXPECT_EQ(g_i32(kWork), 2000);
    EXPECT_EQ(g_i32(kWork + 8), 4099);
    // The last depth over four, 4099 >> 2 = 1024, is both returned and stored.
    EXPECT_EQ(gte_stszotz(kWork), 1024);
    EXPECT_EQ(g_i32(kWork), 1024);
}

// A store routine with the place of each z in its packet and the depth register it takes. A
// triangle uses registers 1 to 3, the last three depths pushed.
struct PacketDepth {
    const char* name;
    void (*fn)(GuestAddr) noexcept;
    std::array<u32, 4> offset;  // z field of each vertex (0: none)
    std::array<int, 4> sz;      // which depth register goes there
};

class PacketDepths : public GeometryProjection, public ::testing::WithParamInterface<PacketDepth> {};

TEST_P(PacketDepths, DepthOverDepthScale) {
    const PacketDepth& pd = GetParam();
    UseScreen({320, 160, 120});
    UseXform({{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}, {0, 0, 0}});
    // None but the first is a round number, so the quotients need the single rounding that the
    // expected value has.
    const i32 depth[4] = {1000, 2047, 30001, 32767};
    for (u32 k = 0; k < 4; ++k) PutShort(kVerts + 8 * k, 0, 0, depth[k]);
    RotTransPers4(kVerts, kVerts + 8, kVerts + 16, kVerts + 24, kPoints, kPoints, kPoints, kPoints, kWork);
    // The scale starts at 32768 without InitGeom, then follows SetDepthScale.
    for (const f32 scale : {32768.0f, 4096.0f, 1000.3f}) {
        // SetDepthScale doubles its argument, so half of the wanted scale is passed. The first
        // pass makes no call and relies on the starting value.
        if (scale != 32768.0f) SetDepthScale(scale / 2);
        g_fill(kPoints, 0x11, 96);
        pd.fn(kPoints);
        for (int k = 0; k < 4; ++k) {
            if (pd.offset[k] == 0) continue;
            const f32 want = static_cast<f32>(static_cast<long double>(depth[pd.sz[k]]) / scale);
            EXPECT_EQ(GetF(kPoints + pd.offset[k]), want) << pd.name << " " << k << " " << scale;
        }
        // The word just before the first z must keep its filling.
        EXPECT_EQ(g_u32(kPoints + 12), 0x11111111u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, PacketDepths,
    ::testing::Values(PacketDepth{"PC_stsz3_g3", PC_stsz3_g3, {16, 32, 48, 0}, {1, 2, 3, 0}},
                      PacketDepth{"PC_stsz3_gt3", PC_stsz3_gt3, {16, 36, 56, 0}, {1, 2, 3, 0}},
                      PacketDepth{"PC_stsz4_g4", PC_stsz4_g4, {16, 32, 48, 64}, {0, 1, 2, 3}},
                      PacketDepth{"PC_stsz4_gt4", PC_stsz4_gt4, {16, 36, 56, 76}, {0, 1, 2, 3}},
                      PacketDepth{"PC_stsz_g4_flat", PC_stsz_g4_flat, {16, 32, 48, 64}, {3, 3, 3, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryProjection, SetUpRoutines) {
    // DepthScale is in the data image; the other registers start at 0.
    EXPECT_EQ(g_f32(0x87B440), 32768.0f);
    EXPECT_EQ(ReadGeomScreen(), 0);
    InitGeom();
    EXPECT_EQ(ReadGeomScreen(), 1000);
    // Half of h, as in Screen::near. For h = 499 the integer half is 249.
    EXPECT_EQ(g_i32(0x87B3F0), 500);  // NearLimit
    EXPECT_EQ(SetGeomScreen(499), 499 * 65536 / 1000);
    EXPECT_EQ(g_i32(0x87B3F0), 249);
    // 1024 << 4 is 16384, which doubled is 32768, the starting scale.
    SetDepthScale(1024 << 4);
    EXPECT_EQ(g_f32(0x87B440), 32768.0f);
    SetDepthScale(1024);
    EXPECT_EQ(g_f32(0x87B440), 2048.0f);
    // Each value is stored times 16 in 16 bits: 1 becomes 16, -2 becomes -32, and 4096 becomes
    // 65536, of which nothing remains.
    SetBackColor(1, -2, 4096);
    EXPECT_EQ(g_i16(0x87B3A8), 16);
    EXPECT_EQ(g_i16(0x87B3AA), -32);
    EXPECT_EQ(g_i16(0x87B3AC), 0);  // 65536 kept to 16 bits
    SetGeomOffset(160, 120);
    // The x offset lies above the y offset in memory.
    EXPECT_EQ(g_i32(0x87B6F8), 160);
    EXPECT_EQ(g_i32(0x87B6F4), 120);
}

}  // namespace

// ---- A model's triples in one call ----

// Gte_TransformLitTriples against the calls it stands for, one triple at a
// time: the outputs and the whole register block byte for byte, with
// random screens, transforms, lights, colours and depth-cue ranges, and
// with lists and outputs laid over each other and over the registers.
// Every tenth round puts the points at a depth of 1 and x, y from 2^24 on,
// where every odd value lies half-way between two floats: the quick double
// steps cannot settle those and the exact ones must.
TEST_F(GeometryProjection, TransformLitTriplesIsTheCallsInTurn) {
    // The random data area and the register block that are compared byte by byte after both runs.
    constexpr GuestAddr kArea = 0x910000, kAreaBytes = 0x3000;
    constexpr GuestAddr kRegs = 0x87B370, kRegsEnd = 0x87B710;
    // Where the lists and outputs lie. A triple reads 24 bytes of vertices and 24 of normals and
    // writes 24 of screen points, 12 of depths and 12 of colours, so small distances make one
    // step's output the input of a later one.
    struct Layout {
        const char* what;
        u32 triples;
        GuestAddr vertices, normals, screen, depth, colour;
    };
    const Layout layouts[] = {
        {"apart", 7, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x600, kArea + 0x800},
        {"one triple", 1, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x600, kArea + 0x800},
        {"a whole model", 140, kArea, kArea + 0xD20, kArea + 0x1A40, kArea + 0x2760, kArea + 0x2BD0},
        {"two triples", 2, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x600, kArea + 0x800},
        {"three triples", 3, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x600, kArea + 0x800},
        {"lists over each other", 9, kArea, kArea + 8, kArea + 0x400, kArea + 0x600, kArea + 0x800},
        {"screen points over the depths", 5, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x400 + 52, kArea + 0x800},
        {"colours over the depths", 5, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x600, kArea + 0x600 + 20},
        {"normals read after the screen points are stored over them", 5, kArea, kArea + 0x400 + 16, kArea + 0x400,
         kArea + 0x600, kArea + 0x800},
        {"vertices overwritten by the depths before the next triple", 6, kArea, kArea + 0x200, kArea + 0x400,
         kArea + 12, kArea + 0x800},
        {"colours over the next triple's normals", 4, kArea, kArea + 0x200, kArea + 0x400, kArea + 0x600,
         kArea + 0x200 + 20},
        {"screen points into the registers", 2, kArea, kArea + 0x200, kRegs + 0x40, kArea + 0x600, kArea + 0x800},
        {"normals from the registers", 2, kArea, kRegs + 0x48, kArea + 0x400, kArea + 0x600, kArea + 0x800},
    };
    auto save = [](GuestAddr a, u32 n) {
        std::vector<u8> b(n);
        g_read(a, b.data(), n);
        return b;
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        for (int round = 0; round < 200; ++round) {
            if (round % 10 == 9) {
                UseScreen({1, 0, 0});
                // The third row is zero, so the depth is the translation 1 for any vertex. The
                // extra 40000 in y is more than the largest negative coordinate, so y stays above
                // 2^24, where floats are 2 apart.
                UseXform({{1 << 12, 0, 0, 0, 1 << 12, 0, 0, 0, 0}, {1 << 24, (1 << 24) + 40000, 1}});
            } else {
                UseScreen(RandomScreen());
                UseXform(RandomXform(round % 8 == 0));
            }
            // Lights, colours, back colour, RGBC, the colour registers' unused
            // bytes and the depth-cue limits, all random.
            for (u32 k = 0; k < 16; ++k) g_set_u16(kWork + 2 * k, static_cast<u16>(rng()));
            SetLightMatrix(kWork);
            for (u32 k = 0; k < 16; ++k) g_set_u16(kWork + 2 * k, static_cast<u16>(rng()));
            SetColorMatrix(kWork);
            SetBackColor(static_cast<i32>(rng() % 512) - 128, static_cast<i32>(rng() % 512),
                         static_cast<i32>(rng() % 300));
            g_set_u32(kWork, static_cast<u32>(rng()));
            gte_ldrgb(kWork);
            // The fourth byte of each colour register gets a random value, so the single call must
            // treat it just as the separate calls do.
            for (u32 k = 0; k < 3; ++k) g_set_u8(kRegs + 4 + 4 * k + 3, static_cast<u8>(rng()));
            // The depth-cue limits are set directly and may come out with far below near, which
            // SetGeomScreen would not give for a positive h.
            g_set_i32(0x87B420, static_cast<i32>(rng() % 2000));   // near depth-cue limit
            g_set_i32(0x87B370, static_cast<i32>(rng() % 40000));  // far
            // Inputs and the bytes under the outputs are all filled, so a store that is missing or
            // too long changes the comparison.
            for (u32 k = 0; k < kAreaBytes / 2; ++k) g_set_u16(kArea + 2 * k, static_cast<u16>(RandomCoord()));
            // Taken when the whole setup is done, because both runs must start from this state.
            const std::vector<u8> area = save(kArea, kAreaBytes), regs = save(kRegs, kRegsEnd - kRegs);
            for (u32 j = 0; j < l.triples; ++j) {
                gte_ldv3c(l.vertices + 24 * j);
                gte_rtpt();
                gte_stsxy3c(l.screen + 24 * j);
                gte_stsz3(l.depth + 12 * j);
                // The normals are loaded after the points and depths have been stored. Where the
                // layouts overlap them the new bytes are read, and the single call has to
                // reproduce that.
                gte_ldv3c(l.normals + 24 * j);
                gte_ncct();
                gte_strgb3(l.colour + 12 * j);
            }
            const std::vector<u8> want_area = save(kArea, kAreaBytes), want_regs = save(kRegs, kRegsEnd - kRegs);
            // The reference run has changed the data and the registers, so both go back to the
            // saved state before the call under test.
            g_write(kArea, area.data(), kAreaBytes);
            g_write(kRegs, regs.data(), kRegsEnd - kRegs);
            Gte_TransformLitTriples(l.triples, l.vertices, l.normals, l.screen, l.depth, l.colour);
            ASSERT_EQ(save(kArea, kAreaBytes), want_area) << round;
            // Comparing the registers shows that the single call also leaves the queues, vertices,
            // FLAG and colours as the last separate call would.
            ASSERT_EQ(save(kRegs, kRegsEnd - kRegs), want_regs) << round;
        }
    }
}
