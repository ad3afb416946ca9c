// A reader page on real GL: the document's picture from a flat page 150 and
// the page's glyphs from a synthetic glyph block, at the advances this test
// writes into the width table, through the real end of frame.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "ui/memos_screen.h"
#include "ui_fixture.h"
#include "world/messages.h"

using gltest::GlyphPixel;
using gltest::RgbNear;

namespace {

constexpr u32 kClear = 0x000000;
constexpr u32 kWhite = 0xFFFFFF;
constexpr GuestAddr kWidths = 0x723D4C;
constexpr f32 kWidthA = 12.0f, kWidthB = 9.0f;

class MemosGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // Glyph CLUT 0x7DCC: entry 1 white; every glyph solid in its first 5 units.
        WriteClut(192, 503, 0x7FFF);
        gltest::UseGlyphBlock([](u32 b) -> u8 { return b < 5 ? 0x11 : 0; });
        g_set_f32(kWidths + 4 * 'A', kWidthA);
        g_set_f32(kWidths + 4 * 'B', kWidthB);
        // Page 150 (x 384, y 256, 8-bit texels) all index 1; CLUT 0x7C40 (x 0, line 497): entry 1 red.
        WriteVram(384, 256, 64, 256, 0x0101);
        WriteClut(0, 497, 0x001F);
        Msg_Reset();
    }
};

TEST_F(MemosGl, ThePictureAndTheGlyphsLieWhereThePageSays) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    uitest::PutUnits(uitest::kTexts, {0x2000, 'A', 'B', 'A', 0xF000});
    gltest::RunTextFrame(6, [] { Memo_Type(uitest::kTexts, 56, 60, 0, 1000, 0x808080, 5, 1); });
    // The picture: 128 x 96 at (88, 72), the page's red in 0x707070 (0x70 of 0x80).
    const u32 red = 0xDF0000;
    for (auto [x, y] : {std::pair{89.0f, 73.0f}, {150.0f, 120.0f}, {215.0f, 167.0f}})
        EXPECT_TRUE(RgbNear(gltest::UnitPixel(x, y), red, 10))
            << x << ", " << y << std::hex << " " << gltest::UnitPixel(x, y);
    for (auto [x, y] : {std::pair{86.0f, 100.0f}, {218.0f, 100.0f}, {150.0f, 70.0f}, {150.0f, 170.0f}})
        EXPECT_TRUE(RgbNear(gltest::UnitPixel(x, y), kClear, 4)) << "outside " << x << ", " << y;
    // The glyphs at 56, 56 + A and 56 + A + B.
    for (f32 x : {56.0f, 56.0f + kWidthA, 56.0f + kWidthA + kWidthB})
        EXPECT_TRUE(RgbNear(GlyphPixel(x, 60), kWhite, 4)) << "glyph at " << x;
    EXPECT_TRUE(RgbNear(GlyphPixel(56.0f + 6.0f, 60), kClear, 4)) << "between the first two";
    EXPECT_TRUE(RgbNear(GlyphPixel(56.0f + kWidthA + kWidthB + kWidthA, 60), kClear, 4)) << "after the last";
}

}  // namespace
