// The items screen on real GL: one frame with a flat white texture in page 12
// and CLUT 0x7C8E. The cursor bar (slot 800) is drawn first; the two
// shimmer sprites of its row's cells (slot 100) mix over it at half each.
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
#include "ui/items_screen.h"
#include "world/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;
constexpr GuestAddr kPlayer = 0x6B4000;

class ItemsScreenGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        // Page 12 (x 768, 4-bit texels) all index 1; CLUT 0x7C8E (x 224, line 498): entry 1 white,
        // its mask bit set so the texel takes part in the mix.
        WriteVram(768, 0, 64, 256, 0x1111);
        WriteVram(224, 498, 16, 1, 0);
        WriteVram(225, 498, 1, 1, 0xFFFF);
        Msg_Reset();
        g_fill(kPlayer, 0, sizeof(ObjectRecord));
        Gs().objects = kPlayer;
    }
    void TearDown() override { HeadlessGl_Close(); }

    static void RunFrame() {
        gltest::RunTextFrame(6, [] { Items_Draw(kMenuBlock); });
    }

    static u32 Pixel(i32 x, i32 y) { return gltest::UnitPixel(static_cast<f32>(x), static_cast<f32>(y)); }
};

// A packet colour {r, g, b} (r low) modulating a white texel, as bytes.
void Modulate(u32 c, i32 out[3]) {
    for (int k = 0; k < 3; ++k) {
        const i32 v = static_cast<i32>((c >> (8 * k)) & 0xFF) * 255 / 128;
        out[k] = v > 255 ? 255 : v;
    }
}

TEST_F(ItemsScreenGl, TheCursorBarShowsThroughItsRowsShimmer) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.work[1] = 2;  // the cursor on row 2
    m.letters_shown = 20;
    Gs().frame_counter = 5;  // bit 1 clear, bit 2 set: a = 1, b = 0
    RunFrame();
    // The mix: the bar, then half of each sprite; within the slot the sprite
    // linked last (the blue one) is drawn first.
    i32 mix[3] = {0x33, 0x85, 0x35};
    for (u32 c : {0x402000u, 0x003080u}) {
        i32 f[3];
        Modulate(c, f);
        for (int k = 0; k < 3; ++k) mix[k] = (mix[k] + f[k]) / 2;
    }
    const u32 want = (static_cast<u32>(mix[0]) << 16) | (static_cast<u32>(mix[1]) << 8) | static_cast<u32>(mix[2]);
    const i32 y = 32 + 19 * 2;
    for (auto [x, dy] : {std::pair{140, 3}, {200, 9}, {250, 15}, {290, 10}})
        EXPECT_TRUE(RgbNear(Pixel(x, y + dy), want, 8))
            << x << ", " << y + dy << ": " << std::hex << Pixel(x, y + dy) << " want " << want;
    // A row without the bar: the shimmer over black alone.
    i32 bare[3] = {0, 0, 0};
    for (u32 c : {0x402000u, 0x003080u}) {
        i32 f[3];
        Modulate(c, f);
        for (int k = 0; k < 3; ++k) bare[k] = (bare[k] + f[k]) / 2;
    }
    const u32 want_bare = (static_cast<u32>(bare[0]) << 16) | (static_cast<u32>(bare[1]) << 8) |
                          static_cast<u32>(bare[2]);
    EXPECT_TRUE(RgbNear(Pixel(200, 32 + 19 * 4 + 9), want_bare, 8)) << std::hex << Pixel(200, 32 + 19 * 4 + 9);
}

}  // namespace
