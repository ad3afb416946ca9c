// The health bar on real GL: one play frame with a flat texture in page 12
// and CLUT 0x7C8F; the bar covers health x 112 / maximum units and the
// damage trail after it shows at half the brightness.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "ui/hud.h"
#include "world/messages.h"

using gltest::RgbNear;
using gltest::UnitPixel;

namespace {

constexpr GuestAddr kPlayer = 0x6B4000;

class HudGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        // Page 12 (video memory x 768, 4-bit texels) all index 1; CLUT 0x7C8F
        // (x 240, line 498): entry 1 white.
        WriteVram(768, 0, 64, 256, 0x1111);
        WriteClut(240, 498, 0x7FFF);
        Msg_Reset();
        g_fill(kPlayer, 0, sizeof(ObjectRecord));
        Gs().objects = kPlayer;
        g_ref<ObjectRecord>(kPlayer).state = 1;
    }

    // The back end keeps its textures by handle and version, and a fresh
    // guest machine hands out the same handles and versions again: close the
    // platform so the next test does not draw with this test's page.
    void TearDown() override { HeadlessGl_Close(); }

    // One frame: the lists cleared, the gauge drawn, the end of frame.
    static void RunFrame() {
        gltest::RunTextFrame(6, [] { Gauge_Draw(192, 16); });
    }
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
    const u32 bright = UnitPixel(x + 2, y);
    EXPECT_TRUE(RgbNear(bright, 0x00FF00, 8)) << "the bar in full green";
    EXPECT_TRUE(RgbNear(UnitPixel(x + bar - 1, y), bright, 4)) << "its last unit";
    const u32 trail = UnitPixel(x + bar + 1, y);
    EXPECT_TRUE(RgbNear(trail, 0x008000, 8)) << "the trail after the bar at half";
    EXPECT_TRUE(RgbNear(UnitPixel(x + 99, y), trail, 4)) << "the trail's last unit";
    EXPECT_TRUE(RgbNear(UnitPixel(x + 101, y), 0x000000, 4)) << "nothing after the trail";
    EXPECT_TRUE(RgbNear(UnitPixel(x - 2, y), 0x000000, 4)) << "nothing before the bar";
    EXPECT_TRUE(RgbNear(UnitPixel(x + 2, 16 + 17), 0x000000, 4)) << "16 units high";
}

// The collapse: each of its frames draws the whole bar inside a drawing area
// of the bar's width and 2t rows round its middle (t the timer after the
// frame's count), so the rows outside stay black.
TEST_F(HudGl, TheCollapsingBarIsClippedToItsDrawingArea) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    ObjectRecord& pl = g_ref<ObjectRecord>(kPlayer);
    pl.health = 600;
    pl.max_health = 1000;
    const i32 x = 192, middle = 16 + 8;
    for (const i32 t : {7, 4, 1}) {
        SCOPED_TRACE(t);
        Gauge_Reset(0);
        Gs().gauge_state = 2;
        Gs().gauge_timer = static_cast<i16>(t + 1);
        Gs().frame_counter = 32;
        RunFrame();
        ASSERT_EQ(Gs().gauge_timer, t);
        const u32 green = UnitPixel(x + 2, middle);
        EXPECT_TRUE(RgbNear(green, 0x00FF00, 8)) << "the bar's middle row";
        EXPECT_TRUE(RgbNear(UnitPixel(x + 2, middle - t), green, 4)) << "the area's first row";
        EXPECT_TRUE(RgbNear(UnitPixel(x + 2, middle + t - 1), green, 4)) << "its last row";
        EXPECT_TRUE(RgbNear(UnitPixel(x + 2, middle - t - 1), 0x000000, 4)) << "the bar's row above the area";
        EXPECT_TRUE(RgbNear(UnitPixel(x + 2, middle + t), 0x000000, 4)) << "the bar's row below it";
    }
}

}  // namespace
