// The start-up video state: geometry offset and screen, GameState cleared
// with the option defaults, both screen buffers, the frame divider, the far
// colour, fog off and the fixed-keys word.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kOptionDefaults = 0x723CCC;  // 16 bytes, in the data image

// Called once by start-up (and again by a reset).
void Video_Start() noexcept;
