// The turret's full-screen layers on the OpenGL back end: the wait's frame
// picture replaces whatever lay below it, and the hit tint subtracts green
// and blue, leaving only the red of the picture below.
#include "effect_frame_gl_fixture.h"
#include "effects/turret.h"
#include "effects/turret_draw.h"
#include "gfx/draw/draw_common.h"

namespace {

using namespace effect_frame_gl;

constexpr u16 kFrameTexel = 20 | 6 << 5 | 2 << 10;

class TurretFrameGl : public EffectFrameGl {
   protected:
    void SetUp() override {
        EffectFrameGl::SetUp();
        if (gl == nullptr) return;
        // Frame page 0x436 (4-bit, at 384, 256) all index 1; CLUT 0x7E44 entry 1 lit.
        WriteVram(384, 256, 64, 256, 0x1111);
        WriteVram(64, 505, 16, 1, 0);
        WriteVram(65, 505, 1, 1, kFrameTexel);
        g_fill(kTurretWork, 0, sizeof(TurretWork));
    }
    // One frame of the given drawing, read back at (200, 200).
    template <typename F>
    static u32 Draw(F draw) {
        UseDrawBuffer(g_u32(kBufferIndexWord), kClearScene | kClearText);
        draw();
        // The scene table into the screen list, as the scene drawing hands it over.
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        OtAddList(Draw_ScreenEntry(6), ot + 4 * kLastSlot, ot);
        Frame_End();
        return HeadlessGl_Pixel(200, 200);
    }
};

TEST_F(TurretFrameGl, TheWaitShowsTheFramePicture) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const GuestAddr r = StageEffSlot(2);
    Tw().counter = 3;
    Draw([&] { Turret_DrawWait(r); });
    const u32 px = Draw([&] { Turret_DrawWait(r); });
    EXPECT_TRUE(RgbNear(px, gltest::Rgb(C8(20), C8(6), C8(2)), 8));
}

TEST_F(TurretFrameGl, TheHitTintLeavesOnlyRed) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Tw().hit_timer = 240;
    Draw([] { Turret_DrawHit(0); });
    const u32 px = Draw([] { Turret_DrawHit(0); });
    EXPECT_TRUE(RgbNear(px, gltest::Rgb(C8(8), 0, 0), 6));  // the grey plate less (0, 240, 240)
}

}  // namespace
