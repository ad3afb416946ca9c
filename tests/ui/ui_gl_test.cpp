// The message box and a menu question on real GL: frames built as play and
// the menus build them, through the real end of frame, with a synthetic
// glyph block; glyph pixels must lie where the advances put them.
#include <gtest/gtest.h>

#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/device/present.h"
#include "gfx/draw/text_draw.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "state/menu_block.h"
#include "ui/menu_draw.h"
#include "ui/menu_task.h"
#include "ui/messages.h"
#include "ui_fixture.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;
constexpr u32 kClear = 0x000000;  // the first frames clear to black
constexpr u32 kWhite = 0xFFFFFF;
// Every glyph: texel columns 0-9 solid and a lone texel in column 19, so its
// advance is 19 / 2 + 1 units while only its first 5 units show solid.
constexpr f32 kAdvance = 19.0f / 2.0f + 1.0f;
constexpr i32 kSolidUnits = 5;

class UiGl : public HeadlessGlTest {
protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        g_set_u32(kBufferIndexWord, 0);
        // CLUT 0x7DCC: entry 1 white.
        WriteVram(192, 503, 16, 1, 0);
        WriteVram(193, 503, 1, 1, 0x7FFF);
        const GuestAddr block = Crt_malloc(128 * kGlyphBytes);
        for (u32 g = 0; g < 128; ++g)
            for (u32 row = 0; row < kGlyphSize; ++row) {
                const GuestAddr line = block + kGlyphBytes * g + 14 * row;
                for (u32 b = 0; b < 14; ++b) g_set_u8(line + b, b < 5 ? 0x11 : b == 9 ? 0x01 : 0);
            }
        Gfx_SetImageBlock(block, 128 * kGlyphBytes);
        Msg_Reset();
    }

    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }

    // One frame: the lists cleared, the caller's drawing, the scene table into
    // screen entry 6, the texts and the message list, then the end of frame.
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
        OtAddList(ScreenList_Entry(b, 6), SceneOt_Addr(b) + 4 * (kSceneOtSlots - 1), SceneOt_Addr(b));
        Text_DrawAll();
        Msg_Flush();
        Frame_End();
    }

    // The picture pixel (two per drawing unit) inside the solid part of a
    // glyph drawn at (gx, gy).
    static u32 GlyphPixel(f32 gx, f32 gy) {
        return HeadlessGl_Pixel(static_cast<i32>(2 * gx) + 4, static_cast<i32>(2 * gy) + 10);
    }
};

TEST_F(UiGl, AKindTwoBoxTypesGlyphByGlyphAtItsAdvances) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    ASSERT_EQ(Text_Advance('A'), kAdvance);
    uitest::PutUnits(uitest::kTexts, {'A', 'B', 'C', 0xF000});
    Message_Show(0, 0, uitest::kTexts, 2);
    const f32 x0 = 24, y0 = 176;  // the box's default position
    RunFrame([] { Msg_Tick(); });
    EXPECT_TRUE(RgbNear(GlyphPixel(x0, y0), kWhite, 4)) << "the first glyph shows in the first frame";
    EXPECT_TRUE(RgbNear(GlyphPixel(x0 + kAdvance, y0), kClear, 4)) << "the second is not typed yet";
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(static_cast<i32>(2 * (x0 + kSolidUnits)) + 4, 362), kClear, 4))
        << "the glyph's empty columns";
    RunFrame([] { Msg_Tick(); });
    EXPECT_TRUE(RgbNear(GlyphPixel(x0 + kAdvance, y0), kWhite, 4)) << "the second glyph one advance on";
    EXPECT_TRUE(RgbNear(GlyphPixel(x0 + 2 * kAdvance, y0), kClear, 4));
    RunFrame([] { Msg_Tick(); });
    RunFrame([] { Msg_Tick(); });
    EXPECT_TRUE(RgbNear(GlyphPixel(x0 + 2 * kAdvance, y0), kWhite, 4));
    EXPECT_TRUE(RgbNear(GlyphPixel(x0, y0 + 16), kClear, 4)) << "nothing on the second line";
}

TEST_F(UiGl, AMenuQuestionShowsTheChosenAnswerBrightOverAGreenTile) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    RunFrame([] { Menu_YesNo(100, 100, 0, 5); });
    const f32 yes = 109, no = 182, y = 100;
    EXPECT_TRUE(RgbNear(GlyphPixel(yes, y), kWhite, 4)) << "Y in 0x808080";
    EXPECT_TRUE(RgbNear(GlyphPixel(yes + 2 * kAdvance, y), kWhite, 4)) << "s, two advances on";
    EXPECT_TRUE(RgbNear(GlyphPixel(no, y), 0x808080, 4)) << "N in 0x404040";
    EXPECT_TRUE(RgbNear(GlyphPixel(no + kAdvance, y), 0x808080, 4)) << "o";
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(2 * 101, 2 * 108), 0x004000, 4))
        << "the tile under the chosen answer: (0, 128, 0) half over black";
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(2 * 170, 2 * 108), kClear, 4)) << "no tile under the other answer";
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(2 * 220, 2 * 108), kClear, 4)) << "after the texts";
}

TEST_F(UiGl, TheClosingLineLightsItsRowFromItsPositionToItsMirror) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.mode = 2;
    m.screen = kScreenClose;
    m.step = 3;
    m.countdown = 0;
    m.leave_pos = 40;
    RunFrame([] { Screen_Leave(kMenuBlock); });
    EXPECT_EQ(m.leave_pos, 44) << "the line moved on after drawing";
    // The line's row at scale 2 is picture row 240 or 241; 0x808080 half over black.
    auto row = [](i32 x) {
        const u32 a = HeadlessGl_Pixel(x, 240), b = HeadlessGl_Pixel(x, 241);
        return RgbNear(a, kClear, 4) ? b : a;
    };
    for (i32 x : {2 * 42, 2 * 160, 2 * 278}) EXPECT_TRUE(RgbNear(row(x), 0x404040, 6)) << "x " << x;
    for (i32 x : {2 * 30, 2 * 290}) EXPECT_TRUE(RgbNear(row(x), kClear, 4)) << "outside, x " << x;
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(2 * 160, 2 * 125), kClear, 4)) << "one row only";
}

}  // namespace
