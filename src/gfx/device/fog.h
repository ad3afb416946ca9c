// The fog colour, range and switch the walker applies to primitives whose
// texture page asks for fog. Only vertex fog exists (mode 2): the device's
// table fog stays off and the walker computes a factor per vertex from the
// start and end kept here.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kFogStart = 0x73B674;       // f32, 1.0 in the data image
inline constexpr GuestAddr kFogEnd = 0x73B678;         // f32, 10.0 in the data image
inline constexpr GuestAddr kFogModeWord = 0x865EE8;    // 2: vertex fog (set by Gfx_Start)
inline constexpr GuestAddr kFogOnWord = 0x865EEC;      // 0 or 1
inline constexpr GuestAddr kFogColourWord = 0x865EF0;  // device colour word

// Stores the colour and range and gives the colour to the device; with vertex
// fog the device's table fog is switched off.
void Fog_SetColor(u32 colour, f32 start, f32 end) noexcept;
// Switches the device's fog state and the stored switch to on != 0.
void Fog_Enable(u32 on) noexcept;
