// The door scene's score box: when the room left had creatures placed in it
// and points scored, the box counts up the room's chain bonus, its kills and
// its points, adds the bonus to the point totals once, and after a while
// marks itself done (bit 4 of the scene's done bits). It draws as sprite
// packets linked at the head of the current ScreenBuffer's entry 3.
#pragma once
#include "guest/types.h"

inline constexpr u16 kPanelClut = 0x7DCB;  // the box's labels
inline constexpr u16 kDigitClut = 0x7C8F;  // the digits
inline constexpr u32 kPanelTpage = 41, kDigitTpage = 44;
inline constexpr u32 kPanelListOffset = 0x7C;  // ScreenBuffer entry 3

// One frame of counting, then the box drawn.
void Door_Score(GuestAddr work) noexcept;
// A label sprite, 96 x 16 (8 x 8 when small), then its mode packet.
void Panel_Sprite(i32 x, i32 y, u32 u, u32 v, u32 small, u32 colour) noexcept;
// n as digits ending at x 294 and the mark at 302; 10,000,000 or more shows
// 9,999,999.
void Panel_Number(u32 n, i32 y, u32 colour) noexcept;
// The kills label and the kills shown so far, one or two digits.
void Panel_Kills(GuestAddr work) noexcept;
