// The OpenGL back end's clear and draw operations on a real context: every
// expected colour is computed here from the inputs and compared with the
// pixels read back.
#include <gtest/gtest.h>

#include <SDL_opengl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/host_gfx.h"
#include "support/headless_gl.h"
#include "support/gl_test_util.h"

using namespace gltest;

namespace {

// Tests draw through the inherited `gl` and read pixels back with HeadlessGl_Pixel, which takes
// picture coordinates with y running down and gives 0xRRGGBB without alpha.
class GlDraw : public HeadlessGlTest {};

constexpr u32 kWhite = 0xFFFFFFFF;

TEST_F(GlDraw, ClearSetsColourAndDepthByTheirSwitches) {
    // The first argument switches the colour clear and the second the depth clear, independently
    // of each other.
    gl->clear(1, 0, 0x336699);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x336699u);
    gl->clear(0, 0, 0xFF0000);  // both switches off: nothing
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x336699u);

    HostDrawState s{};
    s.depth_test = 1;
    s.depth_write = 1;
    s.depth_func = 4;  // less or equal
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF00FF00, 0.2f), s);
    // A far quad fails against depth 0.2 until a depth-only clear resets it to 1.
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF0000FF, 0.8f), s);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x00FF00u);
    // Red is passed with the colour switch off, so a back end that ignored the switch would turn
    // the green pixel red.
    gl->clear(0, 1, 0xFF0000);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x00FF00u) << "a depth clear leaves the colour";
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF0000FF, 0.8f), s);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x0000FFu);
}

// Red, green and blue at the corners (0,0), (640,0), (0,480).
std::vector<TlVertex> CornerTriangle() { return {V(0, 0, 0xFFFF0000), V(640, 0, 0xFF00FF00), V(0, 480, 0xFF0000FF)}; }

// Red belongs to vertex 0. GL's default is to take the last vertex of a triangle, which would give
// blue here, so the test depends on the first-vertex convention being set.
TEST_F(GlDraw, FlatShadingTakesTheFirstVertexColour) {
    HostDrawState s{};
    s.flat = 1;
    Draw(gl, kPrimTriangleList, CornerTriangle(), s);
    // All four points must lie inside the triangle, where x/640 + y/480 < 1. The tightest is
    // (30,400) with 0.05 + 0.83 = 0.88.
    for (auto [x, y] : {std::pair{20, 20}, {500, 30}, {30, 400}, {200, 200}})
        EXPECT_EQ(HeadlessGl_Pixel(x, y), 0xFF0000u) << x << "," << y;
}

TEST_F(GlDraw, SmoothShadingInterpolatesTheVertexColours) {
    HostDrawState s{};
    Draw(gl, kPrimTriangleList, CornerTriangle(), s);
    for (auto [x, y] : {std::pair{20, 20}, {500, 30}, {30, 400}, {200, 200}}) {
        // Barycentric weights of the pixel centre.
        const double wg = (x + 0.5) / 640.0, wb = (y + 0.5) / 480.0, wr = 1.0 - wg - wb;
        // At (200,200) the weights are wg 0.313, wb 0.418 and wr 0.269, so about (69, 80, 107) is
        // expected. The tolerance of 2 absorbs rounding in the rasteriser.
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(x, y), Rgb(255 * wr, 255 * wg, 255 * wb), 2)) << x << "," << y;
    }
}

// Colour interpolation is perspective-correct: w = 1 / rhw reaches GL.
TEST_F(GlDraw, RhwGivesPerspectiveCorrectInterpolation) {
    HostDrawState s{};
    // The left edge is black with rhw 1 and the right edge red with rhw 0.25, that is w = 4. Equal
    // rhw values would make the perspective term cancel out and the test prove nothing.
    const std::vector<TlVertex> q = {V(0, 0, 0xFF000000, 0.5f, 1.0f), V(640, 0, 0xFFFF0000, 0.5f, 0.25f),
                                     V(0, 480, 0xFF000000, 0.5f, 1.0f), V(640, 480, 0xFFFF0000, 0.5f, 0.25f)};
    DrawQuad(gl, q, s);
    const double t = 320.5 / 640.0;  // screen fraction of the pixel centre
    // Colour times rhw and rhw itself are each interpolated linearly, then divided. With t =
    // 0.5008 this is 31.9 / 0.624, about 51, while plain screen-space interpolation would give
    // about 128.
    const double red = (t * 255 * 0.25) / ((1 - t) * 1.0 + t * 0.25);
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, 240), Rgb(red, 0, 0), 2));
}

// An rhw that is 0, infinite, negative or not a number draws with w = 1,
// in the same place as rhw 1 or any other positive rhw.
TEST_F(GlDraw, RhwThatIsNotAFinitePositiveNumberDrawsWithWOne) {
    // The first two values are ordinary positive ones and serve as controls; the other four have
    // no usable reciprocal for w.
    const f32 kCases[] = {1.0f,  0.25f,
                          0.0f,  std::numeric_limits<f32>::infinity(),
                          -1.0f, std::numeric_limits<f32>::quiet_NaN()};
    HostDrawState s{};
    for (f32 rhw : kCases) {
        // Without this clear, the quad of the previous rhw would still be on screen and hide a
        // draw that produced nothing.
        gl->clear(1, 1, 0);
        DrawQuad(gl, Quad(100, 100, 300, 200, 0xFFFFFFFF, 0.5f, 0xFF000000, rhw), s);
        // Two pixels just inside opposite corners and two just outside the left and right edges
        // catch a quad that is shifted or scaled by a wrong w, not merely one that is missing.
        EXPECT_EQ(HeadlessGl_Pixel(101, 101), 0xFFFFFFu) << "rhw " << rhw;
        EXPECT_EQ(HeadlessGl_Pixel(298, 198), 0xFFFFFFu) << "rhw " << rhw;
        EXPECT_EQ(HeadlessGl_Pixel(99, 150), 0u) << "rhw " << rhw;
        EXPECT_EQ(HeadlessGl_Pixel(301, 150), 0u) << "rhw " << rhw;
    }
}

// Direct3D blend factor for one channel, as Direct3D defines it.
double Factor(int n, double sc, double sa, double dc, double da) {
    // The arguments are source colour, source alpha, destination colour and destination alpha,
    // each from 0 to 1. Factors 3, 4, 9 and 10 differ from channel to channel, so the function is
    // called once per channel.
    switch (n) {
        case 1: return 0;
        case 3: return sc;
        case 4: return 1 - sc;
        case 5: return sa;
        case 6: return 1 - sa;
        case 7: return da;
        case 8: return 1 - da;
        case 9: return dc;
        case 10: return 1 - dc;
        // With the destination alpha of 1 used by the caller this is min(sa, 0) = 0, so a source
        // factor of 11 removes the source colour altogether.
        case 11: return std::min(sa, 1 - da);
        default: return 1;  // 2 ONE, and 0 or above 11 taken as ONE
    }
}

TEST_F(GlDraw, EveryBlendFactorPair) {
    const u32 dst = 0x4080C0;
    const u32 src = 0x80C06020;  // alpha 0x80
    const int kSrc[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 200};
    // 11 is missing here because classic OpenGL accepts alpha saturate only as a source factor. 0,
    // 12 and 200 stay in both lists to cover the fallback to ONE.
    const int kDst[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 200};
    const double sa = 0x80 / 255.0, da = 1.0;  // the picture's alpha is 1 (cleared so, or no alpha bits)
    for (int sf : kSrc) {
        for (int df : kDst) {
            // Each pair must start from the known destination colour, since the draw before it has
            // blended into the same pixels.
            gl->clear(1, 1, dst);
            HostDrawState s{};
            s.blend = 1;
            s.src_blend = static_cast<u8>(sf);
            s.dst_blend = static_cast<u8>(df);
            DrawQuad(gl, Quad(0, 0, 640, 480, src), s);
            double out[3];
            for (int k = 0; k < 3; ++k) {
                // The shift picks red, green and blue in turn: 16, 8, 0.
                const int sh = 16 - 8 * k;
                const double sc = ((src >> sh) & 0xFF) / 255.0, dc = ((dst >> sh) & 0xFF) / 255.0;
                // For the pair 5/6 in red: 192 * 0.502 + 64 * 0.498, about 128. Sums may pass the
                // top of the range: 2/2 gives 192 + 64 = 256 in red, which GL clamps to 255.
                out[k] = 255 * (sc * Factor(sf, sc, sa, dc, da) + dc * Factor(df, sc, sa, dc, da));
            }
            EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, 240), Rgb(out[0], out[1], out[2]), 2))
                << "source " << sf << " destination " << df;
        }
    }
    // Blending off: the source replaces the picture.
    gl->clear(1, 1, dst);
    // The factors are set while `blend` stays 0. If they took effect anyway, alpha 0x80 would mix
    // in about half of the destination, so the exact comparison below would fail.
    HostDrawState off{};
    off.src_blend = 5;
    off.dst_blend = 6;
    DrawQuad(gl, Quad(0, 0, 640, 480, src), off);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), src & 0xFFFFFFu);
}

TEST_F(GlDraw, AlphaTestByFunctionAndReference) {
    struct Case {
        u8 on, func, ref, alpha;
        bool drawn;
    };
    // Each row compares the incoming alpha with the reference: function 5 passes 200 against 128
    // but not 100. Functions 0 and 9 lie outside 1 to 8 and pass just as 8 does. The last row has
    // function 1, which passes nothing, but draws because the test is off.
    const Case kCases[] = {
        {1, 5, 128, 200, true}, {1, 5, 128, 100, false}, {1, 2, 128, 100, true}, {1, 2, 128, 200, false},
        {1, 1, 0, 255, false},  {1, 8, 255, 0, true},    {1, 0, 255, 0, true},   {1, 9, 255, 0, true},
        {1, 7, 128, 128, true}, {1, 3, 128, 200, false}, {1, 6, 128, 200, true}, {0, 1, 0, 255, true},
    };
    for (const Case& c : kCases) {
        gl->clear(1, 1, 0x000000);
        HostDrawState s{};
        s.alpha_test = c.on;
        s.alpha_func = c.func;
        s.alpha_ref = c.ref;
        // `u32{c.alpha}` widens before the shift. A plain u8 would be promoted to signed int,
        // where 200 << 24 does not fit.
        DrawQuad(gl, Quad(0, 0, 640, 480, u32{c.alpha} << 24 | 0x00FFFF), s);
        EXPECT_EQ(HeadlessGl_Pixel(320, 240), c.drawn ? 0x00FFFFu : 0u)
            << "on " << int(c.on) << " func " << int(c.func) << " ref " << int(c.ref) << " alpha " << int(c.alpha);
    }
}

TEST_F(GlDraw, DepthTestAndDepthWrite) {
    struct Case {
        u8 first_test, first_write;  // the near quad at z 0.2, always less or equal
        u8 test, func;               // the second quad
        f32 z;
        bool second_shows;
    };
    // The near quad is green and the second red, so the pixel tells which one won. In the rows
    // where the first quad leaves no depth behind, the second is compared with the cleared depth
    // of 1, and 0.8 passes.
    const Case kCases[] = {
        {1, 1, 1, 4, 0.8f, false},  // hidden behind the written depth
        {1, 1, 1, 4, 0.1f, true},   // nearer
        {1, 1, 1, 4, 0.2f, true},   // equal passes less or equal
        {1, 1, 1, 2, 0.2f, false},  // equal fails less
        {1, 1, 1, 5, 0.8f, true},   // greater
        {1, 1, 1, 3, 0.2f, true},   // equal
        {1, 1, 0, 4, 0.8f, true},   // second without depth test
        {1, 0, 1, 4, 0.8f, true},   // first wrote no depth
        {0, 1, 1, 4, 0.8f, true},   // without a depth test GL writes no depth either
    };
    for (const Case& c : kCases) {
        gl->clear(1, 1, 0);
        HostDrawState a{};
        a.depth_test = c.first_test;
        a.depth_write = c.first_write;
        a.depth_func = 4;
        DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF00FF00, 0.2f), a);
        HostDrawState b{};
        b.depth_test = c.test;
        b.depth_write = 1;
        b.depth_func = c.func;
        // The rows for equal depth rely on both quads having the same corners: the same z over the
        // same geometry yields the same stored depth, so no tolerance is involved.
        DrawQuad(gl, Quad(0, 0, 640, 480, 0xFFFF0000, c.z), b);
        EXPECT_EQ(HeadlessGl_Pixel(320, 240), c.second_shows ? 0xFF0000u : 0x00FF00u)
            << "first " << int(c.first_test) << "/" << int(c.first_write) << " second " << int(c.test) << " func "
            << int(c.func) << " z " << c.z;
    }
}

// A 16 x 16 texture of four uniform 8 x 8 blocks, so filtering does not
// change the colour sampled at a block's centre; rows padded past the width.
struct BlockTexture {
    static constexpr u32 kSize = 16;
    u32 bpp;
    u32 pitch;
    std::vector<u8> bytes;
    u32 colours[4];  // 0xRRGGBB of the top-left, top-right, bottom-left, bottom-right block as sampled

    // The 8 spare bytes make the pitch 40 at 2 bytes per pixel and 72 at 4. The spare bytes keep
    // the fill value 0xEE, so an upload that took rows as tightly packed would shift the blocks
    // and sample padding.
    BlockTexture(u32 bytes_per_pixel, const u32 (&rgb)[4]) : bpp(bytes_per_pixel), pitch(kSize * bytes_per_pixel + 8) {
        bytes.assign(size_t{pitch} * kSize, 0xEE);
        for (u32 y = 0; y < kSize; ++y) {
            for (u32 x = 0; x < kSize; ++x) {
                // Blocks are numbered row by row: texel (12,3) gives 0 * 2 + 1 = 1, the top-right
                // one.
                const u32 c = rgb[(y / 8) * 2 + x / 8];
                u8* p = bytes.data() + y * pitch + x * bpp;
                if (bpp == 2) {
                    // Packs one alpha bit and five bits each of red, green and blue. 0xF88040
                    // becomes 31, 16 and 8, that is 0xFE08.
                    const u16 v = static_cast<u16>(0x8000 | (R(c) >> 3) << 10 | (G(c) >> 3) << 5 | B(c) >> 3);
                    std::memcpy(p, &v, 2);
                } else {
                    // Four-byte texels are stored as blue, green, red, alpha in memory.
                    p[0] = B(c), p[1] = G(c), p[2] = R(c), p[3] = 0xFF;
                }
            }
        }
        for (int k = 0; k < 4; ++k) {
            const u32 c = rgb[k];
            // What a 5-bit channel reads back as: GL expands c5 to c5 / 31.
            auto five = [](u8 v) { return (v >> 3) * 255.0 / 31.0; };
            // Dropping three bits changes the colour: 0x80 becomes 16, and 16 * 255 / 31 is about
            // 132 instead of 128. Expecting the original value would miss by more than the
            // tolerance of 3.
            colours[k] = bpp == 2 ? Rgb(five(R(c)), five(G(c)), five(B(c))) : (c & 0xFFFFFF);
        }
    }
    // The record points into `bytes` and owns nothing, so this object must outlive every draw that
    // uses the record.
    HostTexture Record(u32 handle, u32 version) const {
        return HostTexture{handle, version, kSize, kSize, bpp, pitch, bytes.data()};
    }
};

TEST_F(GlDraw, TexturesModulateOrDoubleTheVertexColour) {
    const u32 kTexels[4] = {0xF88040, 0x40F880, 0x8040F8, 0xFFFFFF};
    const u32 kColour = 0xFF80C0FF;
    // These are the centres of the screen quarters. x = 160 samples at texel coordinate 4.01, in
    // the middle of an 8-texel block, so linear filtering mixes only equal texels.
    const std::pair<int, int> kCentres[4] = {{160, 120}, {480, 120}, {160, 360}, {480, 360}};
    u32 handle = 0x100;
    for (u32 bpp : {2u, 4u}) {
        const BlockTexture tex(bpp, kTexels);
        for (u8 doubled : {0, 1}) {
            for (u8 linear : {0, 1}) {
                gl->clear(1, 1, 0);
                HostDrawState s{};
                s.modulate2x = doubled;
                s.linear_filter = linear;
                // The handle rises for every combination, 0x101 to 0x108, so none of them can pass
                // by drawing a texture uploaded for another.
                const HostTexture t = tex.Record(++handle, 0);
                DrawQuad(gl, Quad(0, 0, 640, 480, kColour), s, &t);
                for (int k = 0; k < 4; ++k) {
                    const u32 c = tex.colours[k];
                    const double m = doubled ? 2.0 : 1.0;
                    // Block 0 at 4 bytes per pixel has red 248 * 128 / 255, about 124, or 249 when
                    // doubled. The white block doubled in green comes to 384, which GL clamps to
                    // 255.
                    const u32 want = Rgb(m * R(c) * R(kColour) / 255.0, m * G(c) * G(kColour) / 255.0,
                                         m * B(c) * B(kColour) / 255.0);
                    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(kCentres[k].first, kCentres[k].second), want, 3))
                        << "bpp " << bpp << " doubled " << int(doubled) << " linear " << int(linear) << " block " << k;
                }
            }
        }
    }
}

TEST_F(GlDraw, FilterStateChoosesLinearOrNearest) {
    const u8 texels[8] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // black, white (BGRA)
    for (u8 linear : {0, 1}) {
        gl->clear(1, 1, 0);
        HostDrawState s{};
        s.linear_filter = linear;
        // The fields are handle, version, width, height, bytes per pixel, pitch and pixels. Each
        // filter setting has its own handle, so the second pass cannot depend on filter state left
        // on the first texture.
        const HostTexture t{0x200u + linear, 0, 2, 1, 4, 8, texels};
        DrawQuad(gl, Quad(0, 0, 640, 480, kWhite), s, &t);
        // Pixel centre 320.5: texel coordinate 1.0016, between the two texel centres.
        const double u = 320.5 / 640.0 * 2.0;
        // Texel centres sit at 0.5 and 1.5, so the weight of the white texel is 1.0016 - 0.5,
        // giving 128. Nearest takes the texel that contains 1.0016, the white one.
        const u8 want = linear ? static_cast<u8>(std::lround(255 * (u - 0.5))) : 255;
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, 240), Rgb(want, want, want), 3)) << "linear " << int(linear);
        // Here the texel coordinate is 0.31, left of the first texel's centre. If the texture
        // wrapped round, linear filtering would mix in about 19% white, so black also shows that
        // the edge does not repeat.
        EXPECT_EQ(HeadlessGl_Pixel(100, 240), 0u);
    }
}

TEST_F(GlDraw, FogByTheVertexFogValue) {
    const u32 colour = 0xFF20C060, fog = 0x8040F0;
    for (u32 a : {255u, 0u, 128u, 64u}) {
        gl->clear(1, 1, 0);
        HostDrawState s{};
        s.fog = 1;
        s.fog_color = fog;
        s.fog_start = 5.0f;  // ignored for vertex fog
        s.fog_end = 9.0f;
        // The fog value travels in the top byte of the vertex's second colour: 255 leaves the
        // colour alone and 0 gives pure fog.
        DrawQuad(gl, Quad(0, 0, 640, 480, colour, 0.5f, a << 24), s);
        const double f = a / 255.0;
        // For fog value 128, f is 0.502 and red becomes 0.502 * 32 + 0.498 * 128, about 80.
        auto mix = [&](u8 c, u8 fc) { return f * c + (1 - f) * fc; };
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, 240),
                            Rgb(mix(R(colour), R(fog)), mix(G(colour), G(fog)), mix(B(colour), B(fog))), 2))
            << "fog value " << a;
    }
}

// Fog from the fragment depth: GL's eye depth |z_e| with identity matrices,
// that is |2z - 1| for rhw 1, between the state's start and end.
TEST_F(GlDraw, FogByDepthBetweenStartAndEnd) {
    const u32 colour = 0xFFFFFFFF, fog = 0x0000FF;
    struct Case {
        f32 z, start, end;
    };
    // The cases give f = 0.5, 1, 0, 0.5 and 1. The last one needs the clamp: z 0.6 has depth 0.2,
    // in front of the start at 0.25, and (0.75 - 0.2) / 0.5 is 1.1.
    for (const Case& c : {Case{0.75f, 0.0f, 1.0f}, Case{0.5f, 0.0f, 1.0f}, Case{1.0f, 0.0f, 1.0f},
                          Case{0.875f, 0.5f, 1.0f}, Case{0.6f, 0.25f, 0.75f}}) {
        gl->clear(1, 1, 0);
        HostDrawState s{};
        s.fog = 1;
        s.fog_by_depth = 1;
        s.fog_color = fog;
        s.fog_start = c.start;
        s.fog_end = c.end;
        DrawQuad(gl, Quad(0, 0, 640, 480, colour, c.z, 0xFF000000), s);  // the vertex fog value says "no fog"
        const double depth = std::fabs(2.0 * c.z - 1.0);
        const double f = std::clamp((c.end - depth) / (c.end - c.start), 0.0, 1.0);
        // Blue is 255 for any f because the white quad and the blue fog agree in it; red and green
        // carry the result.
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, 240), Rgb(255 * f, 255 * f, 255 * f + (1 - f) * 255), 2))
            << "z " << c.z << " start " << c.start << " end " << c.end;
    }
}

TEST_F(GlDraw, FogOffIgnoresTheFogValue) {
    HostDrawState s{};
    s.fog_color = 0xFF0000;
    // A fog value of 0 means full fog, so the quad would come out red if the value were used while
    // `fog` is 0.
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF00FF00, 0.5f, 0), s);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x00FF00u);
}

// Corners A(0,0) B(640,0) C(0,480) D(640,480) in that order: a strip covers
// the picture, a fan (ABC, ACD) and a list (ABC) leave the bottom right.
TEST_F(GlDraw, PrimitiveTypesMapToTheirGlModes) {
    const std::vector<TlVertex> corners = {V(0, 0, kWhite), V(640, 0, kWhite), V(0, 480, kWhite), V(640, 480, kWhite)};
    // The half coordinates put points and lines on pixel centres, so the pixels they light are not
    // decided by rounding at a pixel edge.
    const std::vector<TlVertex> path = {V(10.5f, 20.5f, kWhite), V(600.5f, 20.5f, kWhite), V(600.5f, 400.5f, kWhite),
                                        V(10.5f, 400.5f, kWhite)};
    struct Case {
        u32 type;
        const std::vector<TlVertex>* v;
        std::vector<std::pair<int, int>> lit, dark;
    };
    // The dark points tell similar types apart. The list leaves (200,400) dark because its fourth
    // vertex completes no triangle, while the fan lights it. A line list joins vertices 0-1 and
    // 2-3 only, so the right side is missing; a line strip adds it but does not close the left
    // side.
    const Case kCases[] = {
        {kPrimTriangleStrip, &corners, {{600, 400}, {100, 100}}, {}},
        {kPrimTriangleFan, &corners, {{100, 100}, {200, 400}}, {{600, 400}}},
        {kPrimTriangleList, &corners, {{100, 100}}, {{600, 400}, {200, 400}}},
        {kPrimPointList, &path, {{10, 20}, {600, 400}}, {{300, 20}}},
        {kPrimLineList, &path, {{300, 20}, {300, 400}}, {{600, 200}}},
        {kPrimLineStrip, &path, {{300, 20}, {600, 200}, {300, 400}}, {{10, 200}}},
    };
    HostDrawState s{};
    for (const Case& c : kCases) {
        gl->clear(1, 1, 0);
        Draw(gl, c.type, *c.v, s);
        for (auto [x, y] : c.lit)
            EXPECT_EQ(HeadlessGl_Pixel(x, y), 0xFFFFFFu) << "type " << c.type << " " << x << "," << y;
        for (auto [x, y] : c.dark) EXPECT_EQ(HeadlessGl_Pixel(x, y), 0u) << "type " << c.type << " " << x << "," << y;
    }
}

TEST_F(GlDraw, TypeOutsideOneToSixOrNoVerticesDrawsAndCountsNothing) {
    const auto q = Quad(0, 0, 640, 480, kWhite);
    HostDrawState s{};
    // This has to be a copy: Gl_Stats() points at the live counters, which the draws below change.
    const HostStats before = *Gl_Stats();
    for (u32 type : {0u, 7u, 0xFFFFFFFFu}) gl->draw(type, q.data(), 4, &s, nullptr);
    gl->draw(kPrimTriangleStrip, q.data(), 0, &s, nullptr);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0u);
    EXPECT_EQ(Gl_Stats()->draws, before.draws);
    EXPECT_EQ(Gl_Stats()->vertices, before.vertices);
    // A valid draw with the same vertices and state shows that the calls above were refused for
    // their type or count alone, and that the counters do move.
    gl->draw(kPrimTriangleStrip, q.data(), 4, &s, nullptr);
    EXPECT_EQ(Gl_Stats()->draws, before.draws + 1);
    EXPECT_EQ(Gl_Stats()->vertices, before.vertices + 4);
}

// A 4 x 4 texture of one colour.
struct SolidTexture {
    u8 bytes[64];
    // Fills 16 texels in blue, green, red, alpha order with no padding, matching the pitch of 16
    // that Record gives.
    explicit SolidTexture(u32 rgb) {
        for (int i = 0; i < 16; ++i)
            bytes[4 * i] = B(rgb), bytes[4 * i + 1] = G(rgb), bytes[4 * i + 2] = R(rgb), bytes[4 * i + 3] = 0xFF;
    }
    HostTexture Record(u32 handle, u32 version) const { return {handle, version, 4, 4, 4, 16, bytes}; }
};

TEST_F(GlDraw, TexturesUploadOnlyWhenTheirVersionOrTheirSlotChanges) {
    const SolidTexture red(0xFF0000), blue(0x0000FF);
    const auto q = Quad(0, 0, 640, 480, kWhite);
    HostDrawState s{};
    // A reference to the live counter, so the lambda can take the difference across a single draw.
    u32& uploads = Gl_Stats()->uploads;
    // Both checks are needed: the upload count alone would miss a stale texture being drawn, and
    // the colour alone would miss a needless upload.
    auto draw = [&](const HostTexture& t, u32 want_rgb, u32 want_uploads, const char* what) {
        const u32 before = uploads;
        DrawQuad(gl, q, s, &t);
        EXPECT_EQ(HeadlessGl_Pixel(320, 240), want_rgb) << what;
        EXPECT_EQ(uploads - before, want_uploads) << what;
    };
    // 0x005 and 0x1005 share entry 5: drawing them alternately uploads each time.
    draw(red.Record(0x005, 0), 0xFF0000, 1, "first use");
    draw(blue.Record(0x1005, 0), 0x0000FF, 1, "other handle, same entry");
    draw(red.Record(0x005, 0), 0xFF0000, 1, "back to the first");
    draw(blue.Record(0x1005, 0), 0x0000FF, 1, "and again");
    draw(blue.Record(0x1005, 0), 0x0000FF, 0, "same handle and version");
    draw(blue.Record(0x1005, 2), 0x0000FF, 1, "version raised twice: one upload");
    draw(red.Record(0x1005, 3), 0xFF0000, 1, "new pixels with the new version");
    // Deleting compares the whole handle, not just the entry it maps to. Otherwise this call would
    // drop the texture of 0x1005 and the next draw would upload again.
    gl->delete_texture(0x005);  // the entry holds 0x1005: nothing
    draw(red.Record(0x1005, 3), 0xFF0000, 0, "delete of another handle");
    gl->delete_texture(0x1005);
    draw(red.Record(0x1005, 3), 0xFF0000, 1, "after its delete");
}

TEST_F(GlDraw, PackedTextureAlphaBitFeedsTheAlphaTest) {
    // Left texel alpha bit 0, right texel alpha bit 1, both white.
    const u16 texels[2] = {0x7FFF, 0xFFFF};
    // Two 16-bit texels in one row. The two reads below fall at texel coordinates 0.31 and 1.69,
    // one in each texel.
    const HostTexture t{0x300, 0, 2, 1, 2, 4, texels};
    HostDrawState s{};
    s.alpha_test = 1;
    s.alpha_func = 5;  // greater
    // The alpha bit expands to 0 or 255, on either side of 8. The vertex alpha is 255, so the
    // texture's bit alone decides; if it were ignored, both halves would be drawn.
    s.alpha_ref = 8;
    DrawQuad(gl, Quad(0, 0, 640, 480, kWhite), s, &t);
    EXPECT_EQ(HeadlessGl_Pixel(100, 240), 0u);
    EXPECT_EQ(HeadlessGl_Pixel(540, 240), 0xFFFFFFu);
}

TEST_F(GlDraw, UntexturedDrawAfterATexturedOneUsesTheVertexColour) {
    const SolidTexture red(0xFF0000);
    const HostTexture t = red.Record(0x400, 0);
    HostDrawState s{};
    DrawQuad(gl, Quad(0, 0, 640, 480, kWhite), s, &t);
    // If the red texture were still applied, green times red would come out black instead of
    // green.
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF00FF00), s, nullptr);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x00FF00u);
}

TEST_F(GlDraw, DrawLogPrintsOneLinePerDrawWhenOn) {
    const SolidTexture red(0xFF0000);
    HostTexture t = red.Record(4097, 0);
    t.width = 16;  // the line shows the record's size
    t.height = 8;
    t.pitch = 64;
    HostDrawState s{};
    s.blend = 1, s.src_blend = 5, s.dst_blend = 6;
    s.alpha_test = 1, s.depth_test = 1, s.depth_write = 0, s.depth_func = 4, s.fog = 1, s.fog_by_depth = 0;
    const std::vector<TlVertex> tri = {V(10, 20.5f, 0xFF102030, 0.25f, 1.0f, 0x80000000, 0.125f, 0.5f),
                                       V(100, 20, kWhite), V(10, 200, kWhite)};
    // The enlarged record describes 8 rows of 64 bytes, 512 in all, while SolidTexture holds only
    // 64. The pixels are therefore redirected to a buffer of the full size before anything is
    // drawn.
    std::vector<u8> big(64 * 8, 0x80);
    t.pixels = big.data();
    testing::internal::CaptureStdout();
    // Drawn while capturing but with the log still off; the exact comparison below fails if this
    // draw prints anything.
    Draw(gl, kPrimTriangleList, tri, s, &t);
    Gl_Stats()->draw_log = 1;
    Draw(gl, kPrimTriangleList, tri, s, &t);
    Draw(gl, kPrimTriangleStrip, Quad(0, 0, 1, 1, kWhite), HostDrawState{});
    // The flag lives in the shared stats, so leaving it on would make later draws in the same
    // process print too.
    Gl_Stats()->draw_log = 0;
    // After the primitive type and vertex count come the blend switch with its factors, depth as
    // test/write/function and fog as on/by depth. Only the first vertex is shown, and a draw
    // without a texture prints handle 0 and size 0x0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  draw 4 x3 blend 1 5/6 atest 1 z 1/0/4 fog 1/0 tex 4097 16x8 v0 10.0,20.5 z 0.2500 rhw 1.0000 "
              "c FF102030 s 80000000 uv 0.125,0.500\n"
              "  draw 5 x4 blend 0 0/0 atest 0 z 0/0/0 fog 0/0 tex 0 0x0 v0 0.0,0.0 z 0.5000 rhw 1.0000 "
              "c FFFFFFFF s FF000000 uv 0.000,0.000\n");
}

TEST_F(GlDraw, PresentRunsTheHookThenResetsTheFrameCounts) {
    // The hook is a plain function pointer, which a lambda with captures cannot become, so what it
    // records has to be static.
    static HostStats seen;
    static int calls;
    // Statics keep their values when the test is repeated in the same process, so the count starts
    // again here.
    calls = 0;
    Gl_Stats()->present_hook = [](const HostStats* st) {
        seen = *st;
        ++calls;
    };
    HostDrawState s{};
    DrawQuad(gl, Quad(0, 0, 10, 10, kWhite), s);
    Draw(gl, kPrimTriangleList, CornerTriangle(), s);
    // Copied before present() resets the counts; the hook must see these same values, which shows
    // that it runs before the reset.
    const HostStats before = *Gl_Stats();
    gl->present();
    // Unhooks before the second present() below, and keeps later tests from calling into this one.
    Gl_Stats()->present_hook = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.frame, before.frame);
    EXPECT_EQ(seen.draws, before.draws);
    EXPECT_EQ(seen.vertices, before.vertices);
    // Guards the comparisons above: had nothing been counted, they would hold trivially with
    // zeros.
    EXPECT_GE(before.draws, 2u);
    EXPECT_EQ(Gl_Stats()->frame, before.frame + 1);
    EXPECT_EQ(Gl_Stats()->draws, 0u);
    EXPECT_EQ(Gl_Stats()->vertices, 0u);
    gl->present();
    EXPECT_EQ(calls, 1) << "no hook, no call";
    gl->frame_hook();  // does nothing
}

}  // namespace
