// The start-up video state: geometry offset and screen, GameState cleared
// with the option defaults, both screen buffers, the frame divider, the far
// colour, fog off and the fixed-keys word.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kOptionDefaults = 0x723CCC;  // 16 bytes, in the data image
inline constexpr u32 kOptionSettingsOffset = 0x14EC;    // GameState: the 16 option bytes
inline constexpr u32 kOptionSettingsSize = 16;
inline constexpr u32 kGameStateSize = 0x1500;

// Called once by start-up (and again by a reset).
void Video_Start() noexcept;
