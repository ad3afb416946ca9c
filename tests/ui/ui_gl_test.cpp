// The message box and a menu question on real GL: frames built as play and
// the menus build them, through the real end of frame, with a synthetic
// glyph block; glyph pixels must lie where the advances put them.
#include <gtest/gtest.h>

#include "gfx/draw/text_draw.h"
#include "guest/memory.h"
#include "state/menu_block.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "ui/menu_draw.h"
#include "ui/menu_task.h"
#include "ui_fixture.h"
#include "world/messages.h"

using gltest::GlyphPixel;
using gltest::RgbNear;

namespace {

constexpr u32 kClear = 0x000000;  // the first frames clear to black
constexpr u32 kWhite = 0xFFFFFF;
// Every glyph: texel columns 0-9 solid and a lone texel in column 19, so its
// advance is 19 / 2 + 1 units while only its first 5 units show solid.
constexpr f32 kAdvance = 19.0f / 2.0f + 1.0f;
constexpr i32 kSolidUnits = 5;

class UiGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // CLUT 0x7DCC: entry 1 white.
        WriteClut(192, 503, 0x7FFF);
        gltest::UseGlyphBlock([](u32 b) -> u8 { return b < 5 ? 0x11 : b == 9 ? 0x01 : 0; });
        Msg_Reset();
    }

    // One frame: the lists cleared, the caller's drawing, the scene table into
    // screen entry 6, the texts and the message list, then the end of frame.
    template <typename Draw>
    void RunFrame(Draw draw) {
        gltest::RunTextFrame(6, draw);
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
