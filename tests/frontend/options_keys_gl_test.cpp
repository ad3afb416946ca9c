// The key page on real GL: one frame of the page with test textures on page
// 6 (every texel index 1; the key boxes' CLUT white, the connectors' green)
// and solid glyphs. The row under the cursor is drawn at full strength, the
// others dimmed; each row's box lies on its side of the screen (even rows
// left, odd rows right) and its connector runs from the box's inner edge
// toward the function name.
#include <gtest/gtest.h>

#include "frontend/options.h"
#include "frontend/options_keys.h"
#include "frontend/pc_input.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "ui/menu_draw.h"
#include "world/messages.h"

using gltest::RgbNear;
using gltest::UnitPixel;

namespace {

OptionState& Opt() { return g_ref<OptionState>(kOptionState); }

constexpr u32 kWhite = 0xFFFFFF, kGreen = 0x00FF00;
// kOff (0x30 of 0x80) of white and green.
constexpr u32 kDimWhite = 0x606060, kDimGreen = 0x006000;

class OptKeysGl : public GuestGlTest {
   protected:
    void SetUp() override {
        // A window of its own: a test before it in this program may have left
        // the shared one open with its own drawing state.
        HeadlessGl_Close();
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // Page 6 (x 384), 4-bit, all index 1; CLUTs 0x7C01 (x 16) and 0x7C03
        // (x 48) on line 496: entry 1 white and green.
        WriteVram(384, 0, 64, 256, 0x1111);
        WriteClut(16, 496, 0x7FFF);
        WriteClut(48, 496, 0x03E0);
        // The glyphs: palette 0x7DCC entry 1 white, every glyph solid in its
        // first five units.
        WriteClut(192, 503, 0x7FFF);
        gltest::UseGlyphBlock([](u32 b) -> u8 { return b < 5 ? 0x11 : 0; });
        Msg_Reset();
        PcIn_DefaultKeys();
        g_fill(kOptionState, 0, sizeof(OptionState));
        Opt().state = 2;
        Opt().key_open = 1;
        Opt_KeyNames();
    }
    void TearDown() override { HeadlessGl_Close(); }

    // One pass of the page without a press, as the options screen draws it
    // (its scene table into screen entry 2).
    static void RunFrame() {
        g_set_u16(kPad1Pressed, 0);
        gltest::RunTextFrame(2, [] { Opt_Controller(kOptionState); });
    }
    static i32 RowY(u32 row) { return 64 + 16 * static_cast<i32>(row); }
    // Frame k of row `row`'s box or connector list (a box's frame 0 is its
    // outer cap, frame 1 its first middle tile).
    static SpriteFrame Frame(GuestAddr lists, u32 row, u32 k = 0) {
        return g_ref<SpriteFrame>(g_u32(lists + 4 * row) + sizeof(SpriteFrame) * k);
    }
    static f32 ListX(u32 row) { return (row & 1) == 0 ? 80.0f : 240.0f; }
    // The centre of that frame on the screen.
    static u32 FramePixel(GuestAddr lists, u32 row, u32 k = 0) {
        const SpriteFrame f = Frame(lists, row, k);
        return UnitPixel(ListX(row) + static_cast<f32>(f.dx) + static_cast<f32>(f.w) / 2.0f,
                         static_cast<f32>(RowY(row) + f.dy) + static_cast<f32>(f.h) / 2.0f);
    }
};

TEST_F(OptKeysGl, TheCursorRowIsLitAndEachRowsBoxAndConnectorLieOnItsSide) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Opt().item_cursor = 1;
    RunFrame();
    for (u32 row = 0; row < kOptKeyRows; ++row) {
        SCOPED_TRACE(row);
        const bool lit = row == 1;
        const SpriteFrame cap = Frame(kOptKeyBoxes, row);
        ASSERT_GT(g_u8(g_u32(kOptKeyBoxes + 4 * row) + offsetof(SpriteFrame, count)), 2u);
        // Even rows' boxes left of the middle, odd rows' right of it.
        const f32 cap_x = ListX(row) + static_cast<f32>(cap.dx);
        if ((row & 1) == 0) {
            EXPECT_LT(cap_x, 40.0f);
        } else {
            EXPECT_GT(cap_x, 280.0f);
        }
        EXPECT_TRUE(RgbNear(FramePixel(kOptKeyBoxes, row, 1), lit ? kWhite : kDimWhite, 10));
        EXPECT_TRUE(RgbNear(FramePixel(kOptKeyConnectors, row), lit ? kGreen : kDimGreen, 10));
        // The function name's first glyph.
        const f32 name_x = g_i16(kOptNameX + 2 * row);
        EXPECT_TRUE(RgbNear(gltest::GlyphPixel(name_x, static_cast<f32>(RowY(row))), lit ? kWhite : kDimWhite, 10));
    }
    // Between the rows' boxes and names (the page's middle column left of the
    // names' start) nothing is drawn but the connectors: above row 0 it is black.
    EXPECT_TRUE(RgbNear(UnitPixel(60, 40), 0, 8));
}

// Moving the cursor moves the light: the next pass draws row 2 lit, row 1 dim.
TEST_F(OptKeysGl, APressDownMovesTheLightToTheNextRow) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Opt().item_cursor = 1;
    RunFrame();
    g_set_u16(kPad1Pressed, 0x4000);
    gltest::RunTextFrame(2, [] { Opt_Controller(kOptionState); });
    ASSERT_EQ(Opt().item_cursor, 2);
    EXPECT_TRUE(RgbNear(FramePixel(kOptKeyBoxes, 2, 1), kWhite, 10));
    EXPECT_TRUE(RgbNear(FramePixel(kOptKeyBoxes, 1, 1), kDimWhite, 10));
}

}  // namespace
