// The pause on real GL: a yellow room frame, then pause frames whose own
// scene is red. The inset picture redraws the last displayed frame, so the
// yellow stays (and shows through the quarters' one-pixel inset only at the
// edge), with the box drawn over it where its test list puts it. And one
// options frame with test textures on pages 5 and 6.
#include <gtest/gtest.h>

#include "frontend/options.h"
#include "frontend/pause.h"
#include "gfx/core/packets.h"
#include "gfx/device/device.h"
#include "guest/memory.h"
#include "platform/gl_backend.h"
#include "state/game_state.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "ui/menu_draw.h"

using gltest::RgbNear;
using gltest::UnitPixel;

namespace {

OptionState& Opt() { return g_ref<OptionState>(kOptionState); }

class PauseGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // Texture page 9 (video memory x 576, 4-bit texels) all index 1; CLUT
        // 0x7DCB (x 176, line 503): entry 1 white.
        WriteVram(576, 0, 64, 256, 0x1111);
        WriteClut(176, 503, 0x7FFF);
        // The box: one 40 x 20 frame at (+4, +6) from (106, y).
        g_ref<SpriteFrame>(kPauseBoxList) = SpriteFrame{0, 0, 40, 20, 4, 6, 1, 0};
    }
    void TearDown() override { HeadlessGl_Close(); }

    // One frame: a full-screen tile of `colour` in the scene, the pause's
    // packets when paused, then the end of frame.
    static void RunFrame(u32 colour, bool paused) {
        const u32 b = gltest::BeginFrame();
        const GuestAddr p = Packet_Alloc<TilePacket>();
        TilePacket t{};
        t.head = PrimHead{0, static_cast<u8>(colour >> 16), static_cast<u8>(colour >> 8), static_cast<u8>(colour),
                          kCodeTile};
        t.pos = PacketXyz{0, 0, 0.5f};
        t.w = 320;
        t.h = 240;
        g_write(p, &t, sizeof t);
        OtAdd(SceneOt_Addr(b) + 4 * 500, p);
        gltest::LinkScene(b, 6);
        if (paused) {
            Pause_Box(80);
            Pause_Back();
        }
        Frame_End();
    }
};

TEST_F(PauseGl, TheLastPictureStaysUnderTheBox) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    g_set_u16(kPauseInset, 0);
    RunFrame(0xFFFF00, true);  // the room frame: its picture is captured for the next
    EXPECT_TRUE(RgbNear(UnitPixel(40, 40), 0xFFFF00, 8));
    // The frozen room draws the same scene; the copy of the last picture over it keeps it.
    for (int f = 0; f < 3; ++f) {
        RunFrame(0xFFFF00, true);
        EXPECT_TRUE(RgbNear(UnitPixel(40, 40), 0xFFFF00, 12)) << f;
        EXPECT_TRUE(RgbNear(UnitPixel(250, 200), 0xFFFF00, 12)) << f << ": the bottom right quarter too";
        const u32 box = UnitPixel(106 + 4 + 20, 80 + 6 + 10);
        EXPECT_FALSE(RgbNear(box, 0xFFFF00, 40)) << f << ": the box lies over the picture";
        EXPECT_FALSE(RgbNear(UnitPixel(106 + 4 + 20, 80 + 6 + 10 - 12), box, 40))
            << f << ": and only where its list puts it";
    }
    // The copy is semi-transparent at half strength: over a new red scene the
    // last (yellow) picture shows as their average.
    RunFrame(0xFF0000, true);
    EXPECT_TRUE(RgbNear(UnitPixel(40, 40), 0xFF8000, 12));
}

// The same pause with the capture copied on the GL side (which the back end
// leaves off on the software renderer by itself): the picture under the box
// and the half-strength copy over a new scene are the same.
TEST_F(PauseGl, TheCopyOnTheGlSideKeepsTheLastPictureAndItsHalfStrength) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    struct CopiesAsked {
        CopiesAsked() { GlBackend_SetTextureCopies(1); }
        ~CopiesAsked() { GlBackend_SetTextureCopies(-1); }
    } asked;
    g_set_u16(kPauseInset, 0);
    RunFrame(0xFFFF00, true);
    ASSERT_NE(Dev_Handle(g_u32(kCaptureSurfaceWord))->host_w, 0u) << "the capture went through the GL-side copy";
    RunFrame(0xFFFF00, true);
    EXPECT_TRUE(RgbNear(UnitPixel(40, 40), 0xFFFF00, 12));
    EXPECT_TRUE(RgbNear(UnitPixel(250, 200), 0xFFFF00, 12));
    RunFrame(0xFF0000, true);
    EXPECT_TRUE(RgbNear(UnitPixel(40, 40), 0xFF8000, 12));
}

// One options frame: the background from texture page 5 (CLUT 0x7C00) at
// half strength, the cursor entry's icon from page 6 (CLUT 0x7C01) on top.
TEST_F(PauseGl, AnOptionsFrameDrawsTheBackgroundAndTheCursorEntry) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    // Pages 5 (x 320) and 6 (x 384), 4-bit, all index 1; CLUTs 0x7C00 (x 0)
    // and 0x7C01 (x 16) on line 496: entry 1 white and green.
    WriteVram(320, 0, 64, 256, 0x1111);
    WriteVram(384, 0, 64, 256, 0x1111);
    WriteVram(0, 496, 32, 1, 0);
    WriteVram(1, 496, 1, 1, 0x7FFF);
    WriteVram(17, 496, 1, 1, 0x03E0);
    g_ref<SpriteFrame>(0x65F510) = SpriteFrame{0, 0, 16, 8, 0, 0, 1, 0};  // entry 0's icon
    g_fill(kOptionState, 0, sizeof(OptionState));
    Opt().state = 1;
    Gs().frame_counter = 0;  // both pulses at their second colour
    const u32 b = gltest::BeginFrame();
    Opt_Draw(kOptionState);
    gltest::LinkScene(b, 2);
    Frame_End();
    const u32 back = UnitPixel(100, 200);
    EXPECT_TRUE(RgbNear(back, 0x808080, 24)) << "white at colour 128, half over black";
    EXPECT_TRUE(RgbNear(UnitPixel(20, 200), 0x000000, 8)) << "left of the background";
    const u32 icon = UnitPixel(204 + 8, 44 + 4);
    EXPECT_EQ((icon >> 16) & 0xFF, 0u) << std::hex << icon << ": the icon's green, no red";
    EXPECT_GT((icon >> 8) & 0xFF, 0x20u) << std::hex << icon;
}

}  // namespace
