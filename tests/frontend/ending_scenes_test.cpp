// The stand-alone pieces of the ending scenes: the third scene's key-frame
// spline against a double-precision Hermite written here, its key wrap and
// the bound on its vertex count, and the first scene's scrolling strip.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/ending_scenes.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/screen_buffer.h"
#include "support/guest_machine.h"
#include "support/ot_reader.h"
#include "support/frame_buffers.h"

namespace {

// Each test writes key frames, tracks or work fields straight into guest memory, calls a scene's
// functions, and reads back the work record, the output buffers or the packets linked into the
// scene ordering table. SetUp starts from a fresh guest, so a test has to lay down its own input
// first. KeyValue gives both the stored keys and the expected results, so the spline checks hold
// only after FillKeys has run for enough vertices. SceneTaskTest, further down, adds the data
// image and a cleared draw buffer for the tests that run whole scenes.
class EndingScenesTest : public ::testing::Test {
   protected:
    void SetUp() override { FreshGuest(); }
    static End3Work& W3() { return g_ref<End3Work>(kEnd3Work); }
    // Vertex v of key k: coordinate c, from a smooth path of a few thousand units.
    static i16 KeyValue(u32 k, u32 v, u32 c, bool normals) {
        // One full turn over twenty keys closes the path, so the step from key 19 to key 0 is as
        // smooth as the others. The phases for v and c keep vertices and coordinates apart, so a
        // wrong offset shows up as a wrong value. The size stays within 4500 + 300 = 4800, which
        // fits an i16.
        const double t = 2 * M_PI * k / 20.0 + 0.37 * v + 1.1 * c;
        return static_cast<i16>(std::lround((normals ? 3000 : 4500) * std::sin(t) + 300 * std::cos(3 * t)));
    }
    static void FillKeys(u32 vertices) {
        for (u32 k = 0; k < 20; ++k)
            for (u32 v = 0; v < vertices; ++v)
                for (u32 c = 0; c < 3; ++c) {
                    // A vertex takes 8 bytes and its three i16 coordinates fill the first 6.
                    // Coordinate 1 of vertex 2 is therefore 18 bytes into its key.
                    g_set_i16(kEnd3VertexFrames + kEnd3KeyStride * k + 8 * v + 2 * c, KeyValue(k, v, c, false));
                    g_set_i16(kEnd3NormalFrames + kEnd3KeyStride * k + 8 * v + 2 * c, KeyValue(k, v, c, true));
                }
    }
};

// The curve from P1 to P2 with the tangents the animation takes.
double Hermite(double p0, double p1, double p2, double p3, u32 f) {
    const double s = f / 15.0;
    // The weight of this tangent, s3 - 2 s2 + s, is zero at f 0, so the choice cannot show there
    // and the curve gives P1 itself.
    const double t1 = f == 0 ? p2 - p1 : (p2 - p0) / 2;
    // This switch does show: at f 14 the weight s3 - s2 is about -0.058. With P1..P3 = 1000, 3000,
    // -2000 the tangent is -5000 instead of -1500, which lifts the result by about 203.
    const double t2 = f == 14 ? p3 - p2 : (p3 - p1) / 2;
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p1 + (s3 - 2 * s2 + s) * t1 + (-2 * s3 + 3 * s2) * p2 + (s3 - s2) * t2;
}

// Runs every key, frame and buffer. The tolerance of 3 units takes up the fixed-point truncation,
// but frame 0 has to return the stored key exactly.
TEST_F(EndingScenesTest, TheSplineFollowsTheHermiteCurve) {
    FillKeys(8);
    for (u32 key = 0; key < 20; ++key)
        for (u32 f = 0; f < 15; ++f)
            for (u32 normals = 0; normals < 2; ++normals) {
                W3().key = u8(key);
                W3().frame = u8(f);
                W3().count = 8;
                End3_Interp(kEnd3Work, normals);
                const GuestAddr out = normals ? kEnd3Normals : kEnd3Vertices;
                for (u32 v = 0; v < 8; ++v)
                    for (u32 c = 0; c < 3; ++c) {
                        // Adding 19 rather than subtracting 1 keeps the unsigned key from going
                        // below zero: key 0 gives 19.
                        const double p0 = KeyValue((key + 19) % 20, v, c, normals), p1 = KeyValue(key, v, c, normals);
                        const double p2 = KeyValue((key + 1) % 20, v, c, normals),
                                     p3 = KeyValue((key + 2) % 20, v, c, normals);
                        const i16 got = g_i16(out + 8 * v + 2 * c);
                        EXPECT_NEAR(got, Hermite(p0, p1, p2, p3, f), 3.0) << key << " " << f << " " << v << " " << c;
                        if (f == 0) {
                            EXPECT_EQ(got, i16(p1));
                        }
                    }
            }
}

TEST_F(EndingScenesTest, ExactValuesAtTheKeyAndAtFrame14) {
    // P0..P3 = 100, 1000, 3000, -2000: at f 14 T2 = P3 - P2 = -5000, T1 = (3000 - 100) x 15 / 30 = 1450.
    // s = 14 x 16384 / 15 = 15291, s2 = 14271, s3 = 13319.
    const i32 s = 15291, s2 = (s * s) >> 14, s3 = (s * s2) >> 14;
    const i32 t1 = 1450, t2 = -5000;
    // The Hermite form grouped by powers of s, in 14-bit fixed point. The factors are 8100, -7550
    // and 1450, the shifted sum is 2270, and the result 3270 overshoots P2 because the end tangent
    // is so steep.
    const i32 want = 1000 + (((3 * 2000 - 2 * t1 - t2) * s2 + (2000 - 6000 + t1 + t2) * s3 + t1 * s) >> 14);
    EXPECT_EQ(End3_Spline(100, 1000, 3000, -2000, 14), i16(want));
    EXPECT_EQ(End3_Spline(100, 1000, 3000, -2000, 0), 1000);
    // Halves truncate towards zero: (0 - 1) x 15 / 30 = 0, so nothing moves
    // (a rounding down to -1 would give -1 here).
    EXPECT_EQ(End3_Spline(1, 0, 0, 0, 7), 0);
    // The mirror case: (0 + 1) x 15 / 30 is also 0, so one unit on either side of zero moves
    // nothing.
    EXPECT_EQ(End3_Spline(-1, 0, 0, 0, 7), 0);
}

TEST_F(EndingScenesTest, KeysWrapOverTwentyAndTheAnimationSteps) {
    // Every key its own constant: key 18 reads keys 17, 18, 19, 0; key 19 reads 18, 19, 0, 1.
    for (u32 k = 0; k < 20; ++k) {
        g_set_i16(kEnd3VertexFrames + kEnd3KeyStride * k, i16(100 * k));
    }
    // End3_Anim sets the count to three times this byte, hence the 3 in the loop below. The direct
    // End3_Interp calls use the count of 1 set by hand.
    g_set_u8(kEnd3Model + kModelTriplesByte, 1);
    W3().key = 18;
    W3().frame = 7;
    W3().count = 1;
    End3_Interp(kEnd3Work, 0);
    EXPECT_EQ(g_i16(kEnd3Vertices), End3_Spline(1700, 1800, 1900, 0, 7));
    W3().key = 19;
    End3_Interp(kEnd3Work, 0);
    EXPECT_EQ(g_i16(kEnd3Vertices), End3_Spline(1800, 1900, 0, 100, 7));
    // 15 frames a key, 20 keys a loop.
    W3().key = 0;
    W3().frame = 0;
    // The fields are checked before each step, so pass i sees the state after i steps: i = 15 is
    // key 1, frame 0. After 15 x 20 = 300 steps both are back at zero.
    for (u32 i = 0; i < 300; ++i) {
        EXPECT_EQ(W3().key, i / 15 % 20);
        EXPECT_EQ(W3().frame, i % 15);
        End3_Anim(kEnd3Work);
        EXPECT_EQ(W3().count, 3);
    }
    EXPECT_EQ(W3().key, 0);
    EXPECT_EQ(W3().frame, 0);
}

// 154 triples make 462 vertices, the most the output takes. 155 and 255 ask for 465 and 765, and
// the surplus must not be written.
TEST_F(EndingScenesTest, AVertexCountFromTheModelStopsAtTheBuffers) {
    FillKeys(462);
    const u8 bytes[] = {154, 155, 255};
    for (u8 b : bytes) {
        SCOPED_TRACE(int(b));
        // Clearing both buffers keeps the previous byte's output from passing for this one's. The
        // guard words go in after the fills, so that a fill cannot wipe them.
        g_fill(kEnd3Vertices, 0, 0x1000);
        g_fill(kEnd3Normals, 0, 0x1000);
        g_set_u32(kEnd3Vertices + kEnd3KeyStride, 0xA5A5A5A5);
        g_set_u32(kEnd3Normals + kEnd3KeyStride, 0x5A5A5A5A);
        g_set_u8(kEnd3Model + kModelTriplesByte, b);
        W3().key = 3;
        W3().frame = 5;
        // Interpolates at the current key and frame before stepping, so the expected value below
        // uses frame 5 and keys 2 to 5.
        End3_Anim(kEnd3Work);
        // The count itself is not cut down; only the writing stops at the bound.
        EXPECT_EQ(W3().count, 3 * b);
        // Vertex 461 is the last one written, past it nothing.
        EXPECT_EQ(g_i16(kEnd3Vertices + 8 * 461),
                  End3_Spline(KeyValue(2, 461, 0, false), KeyValue(3, 461, 0, false), KeyValue(4, 461, 0, false),
                              KeyValue(5, 461, 0, false), 5));
        EXPECT_EQ(g_u32(kEnd3Vertices + kEnd3KeyStride), 0xA5A5A5A5u);
        EXPECT_EQ(g_u32(kEnd3Normals + kEnd3KeyStride), 0x5A5A5A5Au);
    }
}

// Three frames more than the 512 of a full turn, so the wrap through 0 back to 511 is drawn as
// well.
TEST_F(EndingScenesTest, TheStripScrollsOnePixelAFrameOverTheTwoHalves) {
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    End1Work& w = g_ref<End1Work>(kEnd1Work);
    w.scroll = 0;
    for (u32 frame = 0; frame < 512 + 3; ++frame) {
        // Each frame starts with an empty packet area and table; otherwise slot 1023 would still
        // hold the sprites of earlier frames.
        g_set_u32(kPacketPointerWord, kPacketArea0);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        End1_Ground(kEnd1Work);
        // The scroll counts down and is stepped before drawing: frame 0 gives 511, frame 511 gives
        // 0, frame 512 gives 511 again.
        const u32 scroll = (512 - (frame + 1) % 512) % 512;
        ASSERT_EQ(w.scroll, scroll) << frame;
        std::vector<ottest::Linked> t = ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 1023);
        // Eight rows of 21 sprites and one mode packet. Twenty 16-pixel columns fill the 320-pixel
        // width, and the extra one covers the gap when the row starts up to 15 pixels to the left.
        ASSERT_EQ(t.size(), 8u * 21 + 1);
        EXPECT_EQ(g_u32(t[0].at + 4), 0xE100049Cu);
        // In drawing order: the mode first, then the sprites as linked last first.
        for (u32 i = 0; i < 8 * 21; ++i) {
            const u32 row = i / 21, col = i % 21;
            const SpriteFixedPacket s = g_ref<SpriteFixedPacket>(t[8 * 21 - i].at);
            // The strip is 512 texels wide, stored as two halves of 256, the second 128 rows
            // lower. At scroll 511 column 0 has u 496, stored as 240 in the lower half, and column
            // 1 wraps to 0 in the upper half.
            const u32 u = ((scroll & 0x1F0) + 16 * col) & 0x1FF;
            ASSERT_EQ(s.head.code, kCodeSprite16);
            ASSERT_EQ(s.pos.x, f32(-i32(scroll & 15) + 16 * i32(col))) << frame << " " << i;
            ASSERT_EQ(s.pos.y, f32(16 * row));
            ASSERT_EQ(s.u, u8(u));
            ASSERT_EQ(s.v, u < 256 ? 16 * row : 128 + 16 * row);
            ASSERT_EQ(s.clut, 0x7F40);
        }
    }
}

}  // namespace

namespace {

// Loads the data image after the guest is reset, since the scene tasks read their models and
// tables from it, then opens a first frame to draw into.
class SceneTaskTest : public EndingScenesTest {
   protected:
    void SetUp() override {
        EndingScenesTest::SetUp();
        Image_Load();
        Frame();
    }
    // A fresh table and packet area of buffer 0.
    static void Frame() { UseDrawBuffer(0, kClearScene); }
    // The scene table is linked into screen-list entry 6.
    static bool Linked() { return (g_u32(ScreenList_Entry(0, 6)) & kLinkAddrMask) == SceneOt_Addr(0) + 4 * 1023; }
};

TEST_F(SceneTaskTest, TheFlyersFollowTheirTracksAndLoopAfter1200Frames) {
    for (u32 k = 0; k < kEnd2Flyers; ++k)
        for (u32 f = 0; f < kEnd2Frames; ++f) {
            // A track frame is three i16 values, 6 bytes. The tracks must be in place before
            // End2_Init, which already puts the flyers on frame 0.
            const GuestAddr p = kEnd2Tracks + kEnd2TrackStride * k + 6 * f;
            g_set_i16(p, i16(f + 10 * k));
            g_set_i16(p + 2, i16(2 * f));
            g_set_i16(p + 4, i16(-3 * int(f)));
        }
    End2Work& w = g_ref<End2Work>(kEnd2Work);
    End2_Init(kEnd2Work);
    EXPECT_EQ(w.state, 1);
    EXPECT_EQ(w.flyer[3].x, 30);
    EXPECT_EQ(w.flyer[3].active, 1u);
    for (u32 i = 1; i <= 1201; ++i) {
        Frame();
        End2_Run(kEnd2Work);
        const u32 f = i % 1200;
        ASSERT_EQ(w.frame, i32(f)) << i;
        ASSERT_EQ(w.flyer[5].x, i16(f + 50));
        // The scene negates y and z of the track: stored 2f and -3f come out as -2f and 3f.
        ASSERT_EQ(w.flyer[5].y, i16(-2 * int(f)));
        ASSERT_EQ(w.flyer[5].z, i16(3 * f));
        // The spin does not restart with the tracks. It goes on by 256 a frame and wraps only as
        // an i16, so at i = 1200 it is -20480 while the frame is 0.
        ASSERT_EQ(g_i16(kEnd2Spin + 4), i16(256 * i));
        ASSERT_TRUE(Linked());
    }
}

// Sixty-four seeds, so that the draw is tried from many states of the generator. Values 11 to 15
// of the low four bits choose variant 1.
TEST_F(SceneTaskTest, TheCreatureSceneKeepsItsPictureAndDrawsItsFirstFrameAtOnce) {
    for (u16 seed = 0; seed < 64; ++seed) {
        g_fill(kEnd3Work, 0, sizeof(End3Work));
        g_set_u16(kRand8State, seed);
        const u16 before = seed;
        u32 expect = (Rand8() & 15) > 10 ? 1 : 0;
        // Rand8 has moved the state on, so the seed goes back in for End3_Init to draw the same
        // number as the test did.
        g_set_u16(kRand8State, before);
        Frame();
        End3_Init(kEnd3Work);
        EXPECT_EQ(g_ref<End3Work>(kEnd3Work).variant, expect);
        EXPECT_TRUE(Linked());
        // The end picture: slot 30 for variant 1, slot 1023 for variant 0.
        const u32 slot = expect ? 30 : 1023;
        const std::vector<ottest::Linked> t = ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, slot);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(g_u32(t[0].at + 4), expect ? 0xE100048Eu : 0xE100049Eu);
        EXPECT_EQ(g_ref<End3Work>(kEnd3Work).frame, 1);  // the first frame has run
        // Twenty more frames pass a key boundary at 15, and the variant must not be drawn anew.
        for (int i = 0; i < 20; ++i) {
            Frame();
            End3_Run(kEnd3Work);
        }
        EXPECT_EQ(g_ref<End3Work>(kEnd3Work).variant, expect);
    }
}

TEST_F(SceneTaskTest, TheLandscapeDrawsItsBackdropSkyAndStripAndTurnsItsScrollByte) {
    End1_Init(kEnd1Work);
    g_set_u8(kEnd1Scroll, 120);
    for (u32 i = 1; i <= 130; ++i) {
        Frame();
        End1_Run(kEnd1Work);
        // The byte is a 7-bit counter: from 120 it reaches 127 after 7 runs and 0 after 8.
        ASSERT_EQ(g_u8(kEnd1Scroll), (120 + i) & 0x7F);
    }
    EXPECT_TRUE(Linked());
    EXPECT_EQ(ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 10).size(), 3u);
    EXPECT_EQ(ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 1022).size(), 3u);
    EXPECT_EQ(ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 1023).size(), 8u * 21 + 1);
}

}  // namespace

namespace {

TEST_F(SceneTaskTest, TheCreaturesTriangleIsDrawnFromTheInterpolatedVertices) {
    // One triangle near the point the camera looks at (the model stands at x 3500).
    const i16 tri[3][3] = {{-3470, -1110, -5000}, {-3270, -1110, -5000}, {-3470, -910, -5000}};
    // With every key alike all tangents are zero and the spline returns the stored corner, so the
    // result does not depend on the frame reached.
    for (u32 k = 0; k < 20; ++k)
        for (u32 v = 0; v < 3; ++v)
            for (u32 c = 0; c < 3; ++c) {
                g_set_i16(kEnd3VertexFrames + kEnd3KeyStride * k + 8 * v + 2 * c, tri[v][c]);
                g_set_i16(kEnd3NormalFrames + kEnd3KeyStride * k + 8 * v + 2 * c, c == 2 ? -4096 : 0);
            }
    constexpr GuestAddr kTris = 0x600100;
    g_set_u8(kEnd3Model + kModelTriplesByte, 1);
    g_set_u32(kEnd3Model + kSceneMesh + 8, kTris);
    g_set_u16(kEnd3Model + kSceneMesh + 0x10, 1);
    g_set_u16(kTris, 0);
    g_set_u16(kTris + 2, 1);
    g_set_u16(kTris + 4, 2);
    End3_Init(kEnd3Work);
    // End3_Init has already drawn one frame. Without a fresh table its triangle would be counted
    // along with that of End3_Run.
    Frame();
    End3_Run(kEnd3Work);
    u32 g3 = 0;
    for (const ottest::Linked& l : ottest::Contents(SceneOt_Addr(0), kSceneOtSlots))
        if (g_u8(l.at + 7) == 50) {
            ++g3;
            const PolyG3 p = g_ref<PolyG3>(l.at);
            // The three corners apart on the screen, inside it.
            EXPECT_GT(p.xyz0.x, 0.0f);
            EXPECT_LT(p.xyz0.x, 320.0f);
            EXPECT_GT(p.xyz0.y, 0.0f);
            EXPECT_LT(p.xyz0.y, 240.0f);
            EXPECT_NE(p.xyz0.x, p.xyz1.x);
        }
    EXPECT_EQ(g3, 1u);
}

}  // namespace
