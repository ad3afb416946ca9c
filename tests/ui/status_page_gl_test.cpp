// The status page's panels on real GL: one frame with a flat texture in page
// 12 and CLUT 0x7C8F. The points tile covers its 128 x 16 units at half over
// what lies beneath (blend 1 is page 12's mode 0), the digits and the mark
// show over it, and the health bar covers the length the shown health gives.
#include <gtest/gtest.h>

#include "frontend/video_start.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/present.h"
#include "gfx/draw/text_draw.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "ui/status_page.h"
#include "world/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;
constexpr GuestAddr kPlayer = 0x6B4000;

class StatusPageGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        // Page 12 (x 768, 4-bit texels) all index 1; CLUT 0x7C8F (x 240, line 498): entry 1 white.
        WriteVram(768, 0, 64, 256, 0x1111);
        WriteVram(240, 498, 16, 1, 0);
        WriteVram(241, 498, 1, 1, 0x7FFF);
        Msg_Reset();
        g_fill(kPlayer, 0, sizeof(ObjectRecord));
        Gs().objects = kPlayer;
    }
    void TearDown() override { HeadlessGl_Close(); }

    static void RunFrame() {
        gltest::RunTextFrame(6, [] { Menu_PauseScreen(kMenuBlock); });
    }

    static u32 Pixel(i32 x, i32 y) { return gltest::UnitPixel(static_cast<f32>(x), static_cast<f32>(y)); }
};

// Half of a packet colour {r, g, b} (r in the low byte) over black, as a
// read-back pixel (r in the high byte).
u32 HalfOverBlack(u32 c) {
    const u32 r = (c & 0xFF) >> 1, g = ((c >> 8) & 0xFF) >> 1, b = ((c >> 16) & 0xFF) >> 1;
    return (r << 16) | (g << 8) | b;
}

TEST_F(StatusPageGl, ThePointsTileTheDigitsAndTheHealthBar) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    ObjectRecord& pl = g_ref<ObjectRecord>(kPlayer);
    pl.health = 700;
    pl.max_health = 1000;
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.health_shown = 600;  // still refilling: no running highlight this frame
    m.points = 1234567;
    Gs().progress.points = 1234567;
    Gs().frame_counter = 32;  // the green pulse at its bright end
    RunFrame();

    const u32 tile = HalfOverBlack(0x274C11);  // (17, 76, 39)
    for (auto [x, y] : {std::pair{152, 88}, {160, 95}, {190, 103}, {279, 88}, {279, 103}, {256, 100}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), tile, 6)) << "tile at " << x << ", " << y;
    for (auto [x, y] : {std::pair{151, 95}, {280, 95}, {200, 87}, {200, 104}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), 0x000000, 4)) << "outside at " << x << ", " << y;
    // The seven digits at 200, 208, ... and the mark at 260, 92, over the tile.
    for (i32 x : {201, 209, 249, 255, 261, 274})
        EXPECT_TRUE(RgbNear(Pixel(x, 95), 0xFFFFFF, 8)) << "digit or mark at " << x;

    // The bar: 600 x 112 / 1000 = 67 units, semi-transparent green over black.
    const i32 bx = 16, by = 88 + 8, len = 600 * 112 / 1000;
    ASSERT_EQ(len, 67);
    EXPECT_TRUE(RgbNear(Pixel(bx + 2, by), 0x008000, 8)) << "the bar's first units";
    EXPECT_TRUE(RgbNear(Pixel(bx + len - 1, by), 0x008000, 8)) << "its last unit";
    EXPECT_TRUE(RgbNear(Pixel(bx + len + 1, by), 0x000000, 4)) << "nothing after it";
    EXPECT_EQ(m.health_shown, 610);
}

}  // namespace
