// The start-up video state.
#include "frontend/video_start.h"

#include "gfx/device/fog.h"
#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "state/game_state.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/frame_words.h"
#include "state/screen_buffer.h"

// The option defaults: stereo, music and effect volume 15, the rest 0.
VSN_IMAGE_TABLES(host_video_start) { b.bytes(kOptionDefaults, {1, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }

namespace {
constexpr u32 kDrawEnvClearOffset = 24;  // DrawEnv: clear the picture first
}  // namespace

// Buffer 0 draws at (0, 0) and shows (0, 256); buffer 1 draws at (0, 256)
// and shows (0, 0), so each pass shows what the other one drew.
void Video_Start() noexcept {
    SetGeomOffset(160, 120);
    SetGeomScreen(320);

    g_fill(kGameState, 0, kGameStateSize);
    g_write(VSN_GS_ADDR(options), g_ptr(kOptionDefaults), kOptionSettingsSize);

    for (u32 b = 0; b < 2; ++b) {
        const GuestAddr sb = ScreenBuffer_Addr(b);
        const GuestAddr draw = sb + offsetof(ScreenBuffer, draw);
        Gfx_InitDrawEnv(draw, 0, b == 0 ? 0 : 256, 320, 240);
        Gfx_SetRect(sb + offsetof(ScreenBuffer, display), 0, b == 0 ? 256 : 0, 320, 240);
        g_set_u8(draw + kDrawEnvClearOffset, 1);
    }

    g_set_u32(kFrameDividerWord, 2);
    RoutineCall(rid::Light_SetFar, 0);
    Fog_Enable(0);
    RoutineCall(rid::PcIn_FixedKeys, 0);
}
