// The health bar on real GL: one play frame with a flat texture in page 12
// and CLUT 0x7C8F; the bar covers health x 112 / maximum units and the
// damage trail after it shows at half the brightness.
#include <gtest/gtest.h>

#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/present.h"
#include "gfx/draw/text_draw.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "ui/hud.h"
#include "ui/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;
constexpr GuestAddr kPlayer = 0x6B4000;
constexpr i32 kScale = 2;  // 640 x 480 over the 320 x 240 drawing space

class HudGl : public HeadlessGlTest {
protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        g_set_u32(kBufferIndexWord, 0);
        // Page 12 (video memory x 768, 4-bit texels) all index 1; CLUT 0x7C8F
        // (x 240, line 498): entry 1 white.
        WriteVram(768, 0, 64, 256, 0x1111);
        WriteVram(240, 498, 16, 1, 0);
        WriteVram(241, 498, 1, 1, 0x7FFF);
        Msg_Reset();
        g_fill(kPlayer, 0, sizeof(ObjectRecord));
        Gs().objects = kPlayer;
        g_ref<ObjectRecord>(kPlayer).state = 1;
    }

    // The back end keeps its textures by handle and version, and a fresh
    // guest machine hands out the same handles and versions again: close the
    // platform so the next test does not draw with this test's page.
    void TearDown() override { HeadlessGl_Close(); }

    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }

    // One frame: the lists cleared, the gauge drawn, the end of frame.
    static void RunFrame() {
        const u32 b = g_u32(kBufferIndexWord);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
        OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
        OtClear(SceneOt_Addr(b), kSceneOtSlots);
        OtClear(MsgOt_Addr(b), kMsgOtSlots);
        OtClear(TextOt_Addr(b), kTextOtSlots);
        Gauge_Draw(192, 16);
        OtAddList(ScreenList_Entry(b, 6), SceneOt_Addr(b) + 4 * (kSceneOtSlots - 1), SceneOt_Addr(b));
        Text_DrawAll();
        Msg_Flush();
        Frame_End();
    }

    static u32 Pixel(i32 x, i32 y) { return HeadlessGl_Pixel(kScale * x + 1, kScale * y + 1); }
};

TEST_F(HudGl, TheBarCoversItsLengthAndTheTrailIsHalfAsBright) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    ObjectRecord& pl = g_ref<ObjectRecord>(kPlayer);
    pl.health = 600;
    pl.max_health = 1000;
    Gauge_Reset(0);
    Gs().shown_health = 906;  // the trail: (906 - 6) x 112 / 1000 = 100 units
    // Frame 32: the green pulse stands at its bright end (0, 128, 0).
    Gs().frame_counter = 32;
    RunFrame();
    const i32 x = 192, y = 16 + 8, bar = 600 * 112 / 1000;
    ASSERT_EQ(bar, 67);
    const u32 bright = Pixel(x + 2, y);
    EXPECT_TRUE(RgbNear(bright, 0x00FF00, 8)) << "the bar in full green";
    EXPECT_TRUE(RgbNear(Pixel(x + bar - 1, y), bright, 4)) << "its last unit";
    const u32 trail = Pixel(x + bar + 1, y);
    EXPECT_TRUE(RgbNear(trail, 0x008000, 8)) << "the trail after the bar at half";
    EXPECT_TRUE(RgbNear(Pixel(x + 99, y), trail, 4)) << "the trail's last unit";
    EXPECT_TRUE(RgbNear(Pixel(x + 101, y), 0x000000, 4)) << "nothing after the trail";
    EXPECT_TRUE(RgbNear(Pixel(x - 2, y), 0x000000, 4)) << "nothing before the bar";
    EXPECT_TRUE(RgbNear(Pixel(x + 2, 16 + 17), 0x000000, 4)) << "16 units high";
}

}  // namespace
