// One frame of the first ending scene on real GL: its strip from a flat test
// texture where it must be on the screen. One frame of the third: the
// creature's one lit triangle where its pass put it.
#include <gtest/gtest.h>


#include "frontend/ending_scenes.h"
#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/present.h"
#include "gfx/draw/scene_models.h"
#include "gfx/draw/text_draw.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "support/frame_buffers.h"
#include "world/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;

class EndingSceneGl : public HeadlessGlTest {
   protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        g_set_u32(kBufferIndexWord, 0);
        Msg_Reset();
    }
    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }
    // One frame: the scene links its own table.
    template <typename Draw>
    void RunFrame(Draw draw) {
        const u32 b = g_u32(kBufferIndexWord);
        UseDrawBuffer(b);
        draw();
        Text_DrawAll();
        Msg_Flush();
        Frame_End();
    }
    static u32 At(f32 x, f32 y) { return HeadlessGl_Pixel(static_cast<i32>(2 * x) + 1, static_cast<i32>(2 * y) + 1); }
};

TEST_F(EndingSceneGl, TheStripCoversTheTopOfTheScreen) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    // The strip's 8-bit page (mode word 0x9C: x 768, y 256) all index 1; its
    // CLUT 0x7F40 (x 0, y 509) has entry 1 green.
    WriteVram(768, 256, 128, 256, 0x0101);
    WriteVram(0, 509, 256, 1, 0);
    WriteVram(1, 509, 1, 1, 0x03E0);
    End1_Init(kEnd1Work);
    RunFrame([] { End1_Run(kEnd1Work); });
    EXPECT_TRUE(RgbNear(At(100, 60), gltest::Rgb(0, 255, 0), 24)) << std::hex << At(100, 60);
    EXPECT_TRUE(RgbNear(At(300, 120), gltest::Rgb(0, 255, 0), 24)) << "the last row";
    EXPECT_FALSE(RgbNear(At(100, 200), gltest::Rgb(0, 255, 0), 64)) << "nothing below the strip";
}

TEST_F(EndingSceneGl, TheCreatureTriangleIsDrawnWhereItsPassPutsIt) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    // One triangle (three vertices, every key frame alike) about the point
    // the camera is aimed at, its normal toward the light.
    constexpr GuestAddr kTris = 0x650000;
    const i16 corners[3][3] = {{-900, -1300, 0}, {300, -1300, 0}, {-300, -300, 0}};
    for (u32 k = 0; k < kEnd3KeyCount; ++k)
        for (u32 v = 0; v < 3; ++v) {
            for (u32 c = 0; c < 3; ++c) {
                g_set_i16(kEnd3VertexFrames + kEnd3KeyStride * k + 8 * v + 2 * c, corners[v][c]);
                g_set_i16(kEnd3NormalFrames + kEnd3KeyStride * k + 8 * v + 2 * c, c == 2 ? -4096 : 0);
            }
        }
    g_set_u8(kEnd3Model + kModelTriplesByte, 1);
    ModelPartEntry& mesh = g_ref<ModelPartEntry>(kEnd3Model + kSceneMesh);
    mesh.tris = kTris;
    mesh.tri_count = 1;
    mesh.quad_count = 0;
    for (u32 k = 0; k < 3; ++k) g_set_u16(kTris + 2 * k, static_cast<u16>(k));
    g_fill(kTris + 6, 0, 6);
    RunFrame([] { End3_Init(kEnd3Work); });
    // The screen points and the lit colour the pass left in its buffers.
    constexpr GuestAddr kScreen = 0x7581A8, kColours = 0x756268;
    f32 cx = 0, cy = 0;
    for (u32 v = 0; v < 3; ++v) {
        cx += g_f32(kScreen + 8 * v) / 3;
        cy += g_f32(kScreen + 8 * v + 4) / 3;
    }
    ASSERT_GT(cx, 20.0f);
    ASSERT_LT(cx, 300.0f);
    ASSERT_GT(cy, 20.0f);
    ASSERT_LT(cy, 220.0f);
    const u32 c = g_u32(kColours);
    ASSERT_NE(c & 0xFFFFFF, 0u) << "a lit colour";
    EXPECT_EQ(g_u32(kColours + 4), c);
    // The shaded triangle is semi-transparent (code 0x32): half its colour
    // over half of what lies behind it, which beside the triangle shows as
    // it is.
    const f32 ox = cx < 160 ? 310.0f : 10.0f;
    const u32 behind = At(ox, cy);
    // Pixels read as 0xRRGGBB; the colour word is r | g << 8 | b << 16.
    auto pixel = [](u32 rgb, u32 shift) { return static_cast<double>((rgb >> shift) & 0xFF); };
    const u32 want = gltest::Rgb(((c & 0xFF) + pixel(behind, 16)) / 2, (((c >> 8) & 0xFF) + pixel(behind, 8)) / 2,
                                 (((c >> 16) & 0xFF) + pixel(behind, 0)) / 2);
    EXPECT_TRUE(RgbNear(At(cx, cy), want, 12))
        << std::hex << At(cx, cy) << " want " << want << " at " << std::dec << cx << "," << cy;
    EXPECT_FALSE(RgbNear(behind, want, 12)) << "beside the triangle";
}

}  // namespace
