// Clearing the window's picture through the device.
#pragma once
#include "guest/types.h"

inline constexpr u32 kClearScreenTarget = 1;  // device Clear of colour and depth
inline constexpr u32 kClearScreenFront = 2;   // colour fill of the front surface with 0

// Bit 0: a device Clear of the clear rectangle, colour and depth; bit 1: a
// colour-fill Blt of the front surface with black.
void Gfx_ClearScreen(u32 flags) noexcept;
