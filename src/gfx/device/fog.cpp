// Fog colour, range and switch.
#include "gfx/device/fog.h"

#include <bit>

#include "gfx/device/device.h"
#include "guest/data_image.h"
#include "guest/loader.h"
#include "guest/memory.h"

VSN_IMAGE_TABLES(gfx_fog) { b.words(kFogStart, {std::bit_cast<u32>(1.0f), std::bit_cast<u32>(10.0f)}); }

// The three values are always stored; the device gets the colour, and table
// fog off while the fog mode is vertex fog.
void Fog_SetColor(u32 colour, f32 start, f32 end) noexcept {
    g_set_f32(kFogStart, start);
    g_set_f32(kFogEnd, end);
    g_set_u32(kFogColourWord, colour);
    Device_SetRenderState(kRsFogColor, colour);
    if (g_u32(kFogModeWord) == 2) Device_SetRenderState(kRsFogTableMode, 0);
}

// Writes the device state directly: the walker's cached fog key is left alone.
void Fog_Enable(u32 on) noexcept {
    const u32 v = on != 0 ? 1 : 0;
    Device_SetRenderState(kRsFogEnable, v);
    g_set_u32(kFogOnWord, v);
}

// The PC fixes turn fog off through the loader before the game-over file.
static const FogSwitchReg fog_switch_reg(Fog_Enable);
