// The start-up video state.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device/fog.h"
#include "gfx/core/geometry.h"
#include "state/game_state.h"
#include "guest/memory.h"
#include "host/frame_loop.h"
#include "frontend/video_start.h"
#include "state/screen_buffer.h"
#include "support/guest_machine.h"

namespace {

// Runs Video_Start over memory filled with 0xAA beforehand, so a byte the call clears, one it sets
// and one it leaves alone look different afterwards. Fog and the projection distance also start
// from values other than the expected ones. The option bytes in the data image are pinned by a
// test of their own, with the same numbers the copy in the game state is checked against.
constexpr GuestAddr kGs = 0x87DE20;

TEST_F(GuestTest, OptionDefaultsAreInTheDataImage) {
    // The initialiser leaves the other 13 bytes zero, and the compare covers them too.
    const u8 want[16] = {1, 15, 15};
    EXPECT_EQ(std::memcmp(g_ptr(kOptionDefaults), want, sizeof want), 0);
}

TEST_F(GuestTest, VideoStartClearsGameStateCopiesTheOptionsAndSetsBothBuffers) {
    g_fill(kGs, 0xAA, kGameStateSize);
    g_fill(kScreenBuffer0, 0xAA, 2 * sizeof(ScreenBuffer));
    g_set_u32(kFogOnWord, 1);
    SetGeomScreen(1000);
    Video_Start();
    EXPECT_EQ(ReadGeomScreen(), 320);
    EXPECT_EQ(g_u32(kFogOnWord), 0u) << "fog off";

    const u8 options[16] = {1, 15, 15};
    for (u32 i = 0; i < kGameStateSize; ++i) {
        const bool in_options = i >= offsetof(GameState, options) && i < offsetof(GameState, options) + 16;
        // The conditional keeps the index inside the 16 option bytes; for a smaller i the unsigned
        // difference would wrap far past the array.
        ASSERT_EQ(g_u8(kGs + i), in_options ? options[i - offsetof(GameState, options)] : 0) << std::hex << i;
    }
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);

    // Buffer b draws where the other is shown.
    const struct {
        u32 b;
        i16 draw_y, display_y;
    } buffers[] = {{0, 0, 256}, {1, 256, 0}};
    for (const auto& k : buffers) {
        SCOPED_TRACE(k.b);
        const ScreenBuffer& sb = g_ref<ScreenBuffer>(ScreenBuffer_Addr(k.b));
        EXPECT_EQ(sb.display.area.x, 0);
        EXPECT_EQ(sb.display.area.y, k.display_y);
        EXPECT_EQ(sb.display.area.w, 320);
        EXPECT_EQ(sb.display.area.h, 240);
        // The draw rectangle, the whole texture window, dither, drawing into
        // the display and the clear byte; the offsets, the texture page and
        // the rest keep what the buffer held before.
        DrawEnv want;
        // Same fill as the guest buffers, so fields not assigned below must still hold 0xAA.
        std::memset(&want, 0xAA, sizeof want);
        want.area = GfxRect{0, k.draw_y, 320, 240};
        want.tex_window = GfxRect{0, 0, 256, 256};
        want.dither = 1;
        want.draw_on_display = 1;
        want.clear = 1;
        want.clear_r = want.clear_g = want.clear_b = 0;
        EXPECT_EQ(std::memcmp(&sb.draw, &want, sizeof(DrawEnv)), 0) << "the draw environment with its clear byte";
        EXPECT_EQ(sb.draw.clear, 1);
    }
    EXPECT_EQ(g_u8(0x87DCEC), 1);
    EXPECT_EQ(g_u8(0x87DD7C), 1);
}

}  // namespace
