// Two screen gadgets of the ride sequence (area 8) and the extra modes
// (area 9):
// - VScroll (area 8 kind 17) scrolls the 32 x 256 strip of video memory at
//   (448, 256) down one row a frame, from the copy it keeps at x 480; the
//   shared offset word counts 0..255 and outlives a room change.
// - Meter (area 8 kind 21, area 9 kind 17) is a recharge gauge of sprites:
//   it holds until the player fires (area 9) or a charge goes off (area 8),
//   then fills, fades and rises back to the hold, reopening the fire gate in
//   area 9. Its sprites go to screen entry 3 of the current ScreenBuffer.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kVScrollStepTable = 0x71E9F4;  // VScroll_Init, VScroll_Step, Eff_Off
inline constexpr u32 kVScrollSteps = 3;
inline constexpr GuestAddr kMeterStepTable = 0x71EA00;  // Meter_Init, _Fill, _Fade, _Rise, _Hold
inline constexpr u32 kMeterSteps = 5;
inline constexpr GuestAddr kScrollOffset = 0x7479F4;  // u16: the strip's offset 0..255

u32 VScroll(u32 record) noexcept;
u32 VScroll_Init(u32 record) noexcept;
u32 VScroll_Step(u32 record) noexcept;

u32 Meter(u32 record) noexcept;
u32 Meter_Init(u32 record) noexcept;
u32 Meter_Fill(u32 record) noexcept;
u32 Meter_Fade(u32 record) noexcept;
u32 Meter_Rise(u32 record) noexcept;
u32 Meter_Hold(u32 record) noexcept;
u32 Meter_Draw(u32 record) noexcept;
