// Whole frames through the frame loop's end of frame on the real OpenGL back
// end (offscreen, llvmpipe): the display and draw descriptions, the
// background plate moved up by a shift, two background masks in front of a
// fogged, semi-transparent quad, and the walk of the screen list. Every
// region's colour is checked against values computed here from the fog and
// blend rules.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/jpeg_background.h"
#include "gfx/masks.h"
#include "gfx/present.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "host/frame_loop.h"
#include "host/video_start.h"
#include "host/gl_test_util.h"
#include "support/headless_gl.h"
#include "walker_fixture.h"

using gltest::RgbNear;
using namespace walktest;

namespace {

constexpr GuestAddr kCamera = 0x6A0000;
constexpr u32 kShift = 16;          // plate and masks moved up by 16 rows
constexpr u16 kRed = 0x001F;        // picture pixels: red in bits 0-4
constexpr u16 kGrey = 16 | 16 << 5 | 16 << 10;
constexpr u16 kYellow = 0x83FF;     // mask pixels, opaque (bit 15)
constexpr u32 kFogColour = 0x0000FF;
constexpr u32 kClearRgb = 0x000040;

// A 5-bit channel as the picture shows it.
double Channel8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }

class WalkerGl : public HeadlessGlTest {
protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        // The two buffers as the start-up makes them, with a dark blue clear.
        Video_Start();
        for (u32 b = 0; b < 2; ++b) g_ref<DrawEnv>(ScreenBuffer_Addr(b) + offsetof(ScreenBuffer, draw)).clear_b = 0x40;
        g_set_u32(kBufferIndexWord, 0);
        Flag_Set(3, 0, 1);
        g_set_u32(kGameState + 0x008, kBgPlate);
        g_set_u8(kGameState + 0xC26, kShift);
        // The room picture: red on the left half, grey on the right.
        for (u32 y = 0; y < 240; ++y)
            for (u32 x = 0; x < 320; ++x) g_set_u16(kBgPlate + 640 * y + 2 * x, x < 160 ? kRed : kGrey);
        // Two mask tiles at picture cells (96, 96) and (112, 96), slot 10: the
        // first opaque all over, the second only in its left half.
        const GuestAddr pixels = Crt_malloc(2 * kMaskCellBytes);
        for (u32 k = 0; k < 2; ++k)
            for (u32 y = 0; y < 18; ++y)
                for (u32 x = 0; x < 18; ++x)
                    g_set_u16(pixels + kMaskCellBytes * k + 2 * (18 * y + x), k == 1 && x > 8 ? 0x7FFF : kYellow);
        Masks_Alloc(12, pixels);
        Masks_SetQuad(0, 96, 96, 10);
        Masks_SetQuad(1, 112, 96, 10);
        Masks_Sort();
        Masks_Upload(0);
        g_set_i16(kCamera + 0x50, 2);
        g_set_u8(kGameState + 0xC27, kShift);
        Fog_SetColor(kFogColour, 1.0f, 10.0f);
        Fog_Enable(1);
    }

    // One pass's drawing into the current buffer: the scene table in screen
    // entry 6 holding the quad at slot 500 and the masks at slot 10.
    void BuildFrame() {
        const u32 b = g_u32(kBufferIndexWord);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
        OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
        OtClear(SceneOt_Addr(b), kSceneOtSlots);
        Masks_Draw(kCamera);
        const GuestAddr quad = Packet_Alloc<PolyFT4>();
        const f32 z = 0.55f;  // fog factor 127
        g_ref<PolyFT4>(quad) = PolyFT4{Head(kCodePolyFT4 | kCodeSemi, 0x40, 0x40, 0x40),
                                       Xyz(80, 60, z), {0, 0}, 0, Xyz(176, 60, z), {63, 0}, kTpageFog,
                                       Xyz(80, 120, z), {0, 63}, 0, Xyz(176, 120, z), {63, 63}, 0};
        OtAdd(SceneOt_Addr(b) + 4 * 500, quad);
        OtAddList(ScreenList_Entry(b, 6), SceneOt_Addr(b) + 4 * (kSceneOtSlots - 1), SceneOt_Addr(b));
    }

    // The quad's colour over a background colour: fogged by 127/255 toward
    // the fog colour, then blended half and half (alpha 0x80).
    static u32 QuadOver(double r, double g, double b) {
        const double f = 127.0 / 255.0, a = 128.0 / 255.0, c = 128.0;  // 0x40 doubled
        const double fr = f * c + (1 - f) * ((kFogColour >> 16) & 0xFF);
        const double fg = f * c + (1 - f) * ((kFogColour >> 8) & 0xFF);
        const double fb = f * c + (1 - f) * (kFogColour & 0xFF);
        return gltest::Rgb(a * fr + (1 - a) * r, a * fg + (1 - a) * g, a * fb + (1 - a) * b);
    }
};

TEST_F(WalkerGl, AFrameOfPlateMasksAndAFoggedSemiTransparentQuad) {
    // Two passes: the second pass's present clears with the colour the first one set.
    for (u32 pass = 0; pass < 2; ++pass) {
        BuildFrame();
        Frame_End();
    }
    EXPECT_EQ(g_u32(kBufferIndexWord), 0u) << "each frame end flips the buffer";

    const double grey = Channel8(16);
    struct Region {
        const char* name;
        i32 x, y;
        u32 want;
    } regions[] = {
        {"plate, red half", 100, 100, gltest::Rgb(Channel8(31), 0, 0)},
        {"plate, grey half", 500, 100, gltest::Rgb(grey, grey, grey)},
        {"below the shifted plate: the clear colour", 100, 470, kClearRgb},
        {"quad over red", 170, 130, QuadOver(Channel8(31), 0, 0)},
        {"quad over grey", 340, 200, QuadOver(grey, grey, grey)},
        {"left of the quad", 150, 200, gltest::Rgb(Channel8(31), 0, 0)},
        {"below the quad", 200, 250, gltest::Rgb(Channel8(31), 0, 0)},
        {"mask 0 in front of the quad", 200, 170, 0xFFFF00},
        {"mask 0, other corner", 220, 188, 0xFFFF00},
        {"mask 1, opaque half", 230, 175, 0xFFFF00},
        {"mask 1, transparent half: the quad", 250, 175, QuadOver(Channel8(31), 0, 0)},
        {"beside the masks, shifted up: the quad", 200, 200, QuadOver(Channel8(31), 0, 0)},
    };
    for (const Region& r : regions)
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(r.x, r.y), r.want, 4)) << r.name << " at " << r.x << "," << r.y;
}

}  // namespace
