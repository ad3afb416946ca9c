// One frame of the first ending scene on real GL: its strip from a flat test
// texture where it must be on the screen.
#include <gtest/gtest.h>


#include "frontend/ending_scenes.h"
#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/present.h"
#include "gfx/draw/text_draw.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "ui/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;

class EndingSceneGl : public HeadlessGlTest {
protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        g_set_u32(kBufferIndexWord, 0);
        Msg_Reset();
    }
    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }
    // One frame: the scene links its own table.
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
        Text_DrawAll();
        Msg_Flush();
        Frame_End();
    }
    static u32 At(f32 x, f32 y) { return HeadlessGl_Pixel(static_cast<i32>(2 * x) + 1, static_cast<i32>(2 * y) + 1); }
};

TEST_F(EndingSceneGl, TheStripCoversTheTopOfTheScreen) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    // The strip's 8-bit page (mode word 0x9C: x 768, y 256) all index 1; its
    // CLUT 0x7F40 (x 0, y 509) has entry 1 green.
    WriteVram(768, 256, 128, 256, 0x0101);
    WriteVram(0, 509, 256, 1, 0);
    WriteVram(1, 509, 1, 1, 0x03E0);
    End1_Init(kEnd1Work);
    RunFrame([] { End1_Run(kEnd1Work); });
    EXPECT_TRUE(RgbNear(At(100, 60), gltest::Rgb(0, 255, 0), 24)) << std::hex << At(100, 60);
    EXPECT_TRUE(RgbNear(At(300, 120), gltest::Rgb(0, 255, 0), 24)) << "the last row";
    EXPECT_FALSE(RgbNear(At(100, 200), gltest::Rgb(0, 255, 0), 64)) << "nothing below the strip";
}

}  // namespace
