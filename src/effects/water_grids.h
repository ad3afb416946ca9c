// The water grids: stage-effect kind 3 (Water, every area) and kind 21 of
// area 7 (Water2). A grid of columns x rows semi-transparent textured quads
// lies flat at the record's height, turned by its yaw about its origin; its
// texture scrolls with the phase (one texel every 50 phase units, a 192-texel
// tile). Water can also ripple (rows tilt alternately), bob and cycle its
// palette; Water2 is flat, with a fixed palette, scrolling the other way.
// Both draw under drawing flag (3,8) through the camera block; each quad is a
// 72-byte PolyFT4 linked at the fixed slot (+0x16, read unsigned, at most
// 1023) or by its nearest corner's depth. A packet the area refuses ends the
// grid for that frame.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kWaterStepTable = 0x71E1C0;   // Water_Init, Water_Step, Eff_Off
inline constexpr GuestAddr kWater2StepTable = 0x71E8F0;  // Water2_Init, Water2_Step, Eff_Off
inline constexpr u32 kWaterSteps = 3;

u32 Water(u32 record) noexcept;
u32 Water_Init(u32 record) noexcept;
u32 Water_Step(u32 record) noexcept;
u32 Water_Draw(u32 record) noexcept;
u32 Water2(u32 record) noexcept;
u32 Water2_Init(u32 record) noexcept;
u32 Water2_Step(u32 record) noexcept;
u32 Water2_Draw(u32 record) noexcept;
