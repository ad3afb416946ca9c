// A load-screen frame on real GL: the background pages and palette written
// here, the rings over it and a status text, linked into the screen entry the
// screens use, through the real end of frame.
#include <gtest/gtest.h>

#include "frontend/save_screens.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "world/game_text.h"
#include "world/messages.h"

using gltest::RgbNear;
using gltest::UnitPixel;

namespace {

class SaveScreenGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // Palette 0x7C4E (x 224, y 497): every entry white. Pages 5 and 6
        // (x 320 and 384): index 0 everywhere.
        WriteVram(224, 497, 16, 1, 0x7FFF);
        WriteVram(320, 0, 64, 240, 0);
        WriteVram(384, 0, 64, 240, 0);
        // Palette 0x7DCC of the glyphs: entry 1 white; every glyph solid in
        // its first five units.
        WriteClut(192, 503, 0x7FFF);
        gltest::UseGlyphBlock([](u32 b) -> u8 { return b < 5 ? 0x11 : 0; });
        Msg_Reset();
    }
    // One frame as the screens build it: the scene table into entry 2.
    template <typename Draw>
    void RunFrame(Draw draw) {
        gltest::RunTextFrame(2, draw);
    }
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
    EXPECT_TRUE(RgbNear(UnitPixel(160, 120), back, 6)) << "inside both rings";
    EXPECT_TRUE(RgbNear(UnitPixel(300, 20), back, 6)) << "the right page";
    EXPECT_TRUE(RgbNear(UnitPixel(20, 230), back, 6)) << "the left page";
    // Each ring is two units wide from its phase.
    EXPECT_TRUE(RgbNear(UnitPixel(160 + kR1 + 1, 120), gltest::Rgb(8, 8, 16), 6)) << "the first ring at its radius";
    EXPECT_TRUE(RgbNear(UnitPixel(160, 120 - kR1 - 1), gltest::Rgb(8, 8, 16), 6));
    EXPECT_TRUE(RgbNear(UnitPixel(160 + kR1 + 4, 120), back, 6)) << "past the first ring";
    EXPECT_TRUE(RgbNear(UnitPixel(160 - kR2 - 1, 120), gltest::Rgb(8, 8, 8), 6)) << "the second ring at its radius";
    EXPECT_TRUE(RgbNear(UnitPixel(160 - kR2 + 2, 120), back, 6)) << "inside the second ring";
    // "Unable to Save Data" centred at y 140 in (0xC0, 0x20, 0x20).
    const f32 left = static_cast<f32>(Text_Left(kTextUnableToSave));
    const u32 glyph = gltest::GlyphPixel(left, 140);
    EXPECT_TRUE(RgbNear(glyph, gltest::Rgb(255, 64, 64), 8)) << std::hex << glyph;
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(static_cast<i32>(2 * left) - 6, 2 * 140 + 10), back, 6))
        << "nothing before the text";
}

}  // namespace
