// A load-screen frame on real GL: the background pages and palette written
// here, the rings over it and a status text, linked into the screen entry the
// screens use, through the real end of frame.
#include <gtest/gtest.h>

#include "frontend/save_screens.h"
#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/device/present.h"
#include "gfx/draw/text_draw.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "ui/game_text.h"
#include "ui/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;

class SaveScreenGl : public HeadlessGlTest {
protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        g_set_u32(kBufferIndexWord, 0);
        // Palette 0x7C4E (x 224, y 497): every entry white. Pages 5 and 6
        // (x 320 and 384): index 0 everywhere.
        WriteVram(224, 497, 16, 1, 0x7FFF);
        WriteVram(320, 0, 64, 240, 0);
        WriteVram(384, 0, 64, 240, 0);
        // Palette 0x7DCC of the glyphs: entry 1 white; every glyph solid in
        // its first five units.
        WriteVram(192, 503, 16, 1, 0);
        WriteVram(193, 503, 1, 1, 0x7FFF);
        const GuestAddr block = Crt_malloc(128 * kGlyphBytes);
        for (u32 g = 0; g < 128; ++g)
            for (u32 row = 0; row < kGlyphSize; ++row)
                for (u32 b = 0; b < 14; ++b) g_set_u8(block + kGlyphBytes * g + 14 * row + b, b < 5 ? 0x11 : 0);
        Gfx_SetImageBlock(block, 128 * kGlyphBytes);
        Msg_Reset();
    }
    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }
    // One frame as the screens build it: the scene table into entry 2.
    template <typename Draw>
    void RunFrame(Draw draw) {
        const u32 b = g_u32(kBufferIndexWord);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
        OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
        OtClear(SceneOt_Addr(b), kSceneOtSlots);
        OtClear(MsgOt_Addr(b), kMsgOtSlots);
        OtClear(TextOt_Addr(b), kTextOtSlots);
        draw();
        OtAddList(ScreenList_Entry(b, 2), SceneOt_Addr(b) + 4 * (kSceneOtSlots - 1), SceneOt_Addr(b));
        Text_DrawAll();
        Msg_Flush();
        Frame_End();
    }
    // The picture pixel (two per drawing unit) at the centre of unit (x, y).
    static u32 At(f32 x, f32 y) { return HeadlessGl_Pixel(static_cast<i32>(2 * x) + 1, static_cast<i32>(2 * y) + 1); }
};

TEST_F(SaveScreenGl, TheBackgroundRingsAndStatusText) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    constexpr i16 kR1 = 40, kR2 = 70;
    g_set_u32(kFrameDividerWord, 0);
    Gs().frame_counter = 0;
    g_ref<SaveScreenWork>(kSaveScreenWork).counter = 99;
    RunFrame([] {
        Card_Back();
        g_set_i16(kRingPhase1, kR1 - 1);
        Card_Ring1();  // steps to 40
        g_set_i16(kRingPhase2, kR2);
        Card_Ring2();  // no advance on an even frame
        Save_Fail(kSaveScreenWork);
    });
    // White texels in the (8, 8, 192) tint: (16, 16, 255) with the blue clamped.
    const u32 back = gltest::Rgb(16, 16, 255);
    EXPECT_TRUE(RgbNear(At(160, 120), back, 6)) << "inside both rings";
    EXPECT_TRUE(RgbNear(At(300, 20), back, 6)) << "the right page";
    EXPECT_TRUE(RgbNear(At(20, 230), back, 6)) << "the left page";
    // Each ring is two units wide from its phase.
    EXPECT_TRUE(RgbNear(At(160 + kR1 + 1, 120), gltest::Rgb(8, 8, 16), 6)) << "the first ring at its radius";
    EXPECT_TRUE(RgbNear(At(160, 120 - kR1 - 1), gltest::Rgb(8, 8, 16), 6));
    EXPECT_TRUE(RgbNear(At(160 + kR1 + 4, 120), back, 6)) << "past the first ring";
    EXPECT_TRUE(RgbNear(At(160 - kR2 - 1, 120), gltest::Rgb(8, 8, 8), 6)) << "the second ring at its radius";
    EXPECT_TRUE(RgbNear(At(160 - kR2 + 2, 120), back, 6)) << "inside the second ring";
    // "Unable to Save Data" centred at y 140 in (0xC0, 0x20, 0x20).
    const f32 left = static_cast<f32>(Text_Left(kTextUnableToSave));
    const u32 glyph = HeadlessGl_Pixel(static_cast<i32>(2 * left) + 4, 2 * 140 + 10);
    EXPECT_TRUE(RgbNear(glyph, gltest::Rgb(255, 64, 64), 8)) << std::hex << glyph;
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(static_cast<i32>(2 * left) - 6, 2 * 140 + 10), back, 6))
        << "nothing before the text";
}

}  // namespace
