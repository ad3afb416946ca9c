// One frame of the title after a cleared game on real GL: the flat picture of
// its file behind a menu entry drawn from a test frame list.
#include <gtest/gtest.h>

#include "frontend/title2.h"
#include "gfx/core/ordering_table.h"
#include "gfx/draw/text_draw.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "world/messages.h"

using gltest::RgbNear;
using gltest::UnitPixel;

namespace {

constexpr GuestAddr kFrame = 0x800000;

class Title2Gl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        Msg_Reset();
    }
    // One pass of the menu as the task runs it: it links the scene table
    // under its own screen entry; then the texts and the end of the frame.
    static void Frame() {
        gltest::BeginFrame();
        Title2_Run(kTitle2Work);
        Text_DrawAll();
        Msg_Flush();
        Frame_End();
    }
};

TEST_F(Title2Gl, TheEntryOverTheFlatPicture) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    // The picture: magenta everywhere.
    for (u32 i = 0; i < 320 * 240; ++i) g_set_u16(kPictureBuffer + 2 * i, 0x7C1F);
    // The menu's 4-bit page 0x2E (x 896, y 0) all index 1; its CLUT 0x7FC0
    // (x 0, y 511) has entry 1 white, its CLUT 0x7FC1 entry 1 green.
    WriteVram(896, 0, 64, 256, 0x1111);
    WriteClut(0, 511, 0x7FFF);
    WriteClut(16, 511, 0x03E0);
    // One 16 x 8 sprite at (+8, -12) from (160, 160), the last frame; the
    // entry of the cursor (new game) lit, the others without frames.
    const u8 frame[8] = {0, 0, 16, 8, 1 | 0x20, 0, 8, static_cast<u8>(-12)};
    g_write(kFrame, frame, sizeof frame);
    g_set_u32(kTitle2MenuLit, kFrame);
    g_fill(kTitle2Work, 0, sizeof(Title2Work));
    Gs().title_run_step = 0;
    g_set_u16(kPad1Pressed, 0);
    Frame();
    EXPECT_EQ(Gs().plate_picture, kPictureBuffer);
    EXPECT_TRUE(RgbNear(UnitPixel(176, 152), gltest::Rgb(255, 255, 255), 12)) << std::hex << UnitPixel(176, 152);
    EXPECT_TRUE(RgbNear(UnitPixel(60, 60), gltest::Rgb(255, 0, 255), 12)) << std::hex << UnitPixel(60, 60);
    EXPECT_TRUE(RgbNear(UnitPixel(186, 152), gltest::Rgb(255, 0, 255), 12)) << "past the sprite";
    // Palette + 1 with bit 6 of byte A: the green CLUT.
    g_set_u8(kFrame + 4, 1 | 0x20 | 0x40);
    g_set_u32(kTitle2MenuLit, kFrame);
    Gs().title_run_step = 0;
    Frame();
    EXPECT_TRUE(RgbNear(UnitPixel(176, 152), gltest::Rgb(0, 255, 0), 12)) << std::hex << UnitPixel(176, 152);
}

}  // namespace
