// The heads-up display over play: the health gauge with its open, collapse
// and wipe animation, the boss bar, the countdown timer, the weapon panel,
// the kill-score popup with its chain count and the score-event banner, and
// the HUD's drawing primitives. Every primitive links one packet into the HUD
// list, entry 3 of the current ScreenBuffer's screen list (ScreenBuffer
// +0x7C), at depth 0.01. Within the list the packet linked last is drawn
// first, so a routine links its mode packet (texture page 12 unless it names
// another) after the primitives it belongs to. Colours are {r, g, b} words,
// r in the low byte; where a colour carries "semi", bit 31 asks for the
// semi-transparent code. Rectangles are guest records {i16 x, y, w, h}.
#pragma once
#include "guest/types.h"

inline constexpr u32 kHudSemi = 0x80000000u;
inline constexpr u32 kHudListOffset = 0x7C;  // ScreenBuffer offset of the HUD list
inline constexpr u16 kHudClut = 0x7C8F;      // CLUT of the HUD sprites of page 12
inline constexpr u32 kHudTpage = 12;
inline constexpr u32 kHudModeWord = 0xE1000400;  // mode packet code word: OR the texture page

// HUD pictures (SpriteFrameLists).
inline constexpr GuestAddr kGaugeFrameLeft = 0x683620;
inline constexpr GuestAddr kGaugeFrameRight = 0x6850A8;
inline constexpr GuestAddr kGaugeDangerFrame = 0x685020;
inline constexpr GuestAddr kUnlimitedMark = 0x685CC8;

// The HUD list of the current ScreenBuffer, or 0 when there is none.
GuestAddr Hud_List() noexcept;

// ---- primitives ------------------------------------------------------------------
void Hud_Tile(GuestAddr rect, u32 colour, u32 semi) noexcept;
void Hud_Sprite(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi) noexcept;
void Hud_Line(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 semi) noexcept;
// An 8 x 11 textured quad at the rectangle's corner (its w and h are not used).
void Hud_Glyph(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi) noexcept;
// One plain sprite per frame of the SpriteFrameList, then the mode packet of the page.
void Hud_Picture(GuestAddr picture, i32 x, i32 y, u32 tpage, u32 clut, u32 colour_semi) noexcept;
// A drawing-area packet (y + 256 in display buffer 1).
void Hud_DrawArea(i32 x, i32 y, i32 w, i32 h) noexcept;
// The mode packet {0xE1000400 | page}.
void Hud_Mode(u32 tpage) noexcept;
// The frame-driven swing from c1 to c0 and back over 2^(n+1) frames.
u32 Color_Pulse(u32 c0, u32 c1, u32 n) noexcept;
// The health bar's colour, shared by the gauge and the status page: a red
// pulse in danger (at or below a quarter, or bleeding), a green pulse above
// half the maximum, else a yellow pulse.
u32 Hud_BarColour(bool danger, i32 value, i32 maximum) noexcept;

// ---- number drawers (leading zeros left out unless kept; the last digit always) ----
void Hud_Number(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept;
void Hud_SmallNum(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept;
void Hud_GlyphNum(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour_semi, u32 value) noexcept;
void Hud_PointsNum(i32 y, u32 colour_semi, u32 points) noexcept;
void Hud_ChainLabel(i32 y, u32 label_colour, u32 box_colour) noexcept;
void Hud_ChainCount(i32 y, u32 colour, u32 n) noexcept;

// ---- per-frame entry points -----------------------------------------------------------
void Gauge_Draw(i32 x, i32 y) noexcept;
void Gauge_Bar(i32 x, i32 y) noexcept;
void Boss_Gauge(i32 x, i32 y) noexcept;
void Boss_Bar(i32 x, i32 y) noexcept;
// Weapon panel (playable characters 0, 1, 2, 5, 6), popup, banner. Id routine.
u32 Hud_Weapon(u32) noexcept;
void Hud_WeaponPanel(u32 item, u32 frame_colour, u32 sub) noexcept;
void Hud_Popup() noexcept;
void Hud_Banner() noexcept;
u32 Timer_Draw(u32) noexcept;

// ---- control ----------------------------------------------------------------------------
u32 Gauge_Reset(u32) noexcept;
u32 Gauge_Show(u32) noexcept;
u32 Gauge_Clear(u32) noexcept;
u32 Timer_Set(u32 frames) noexcept;
