// The 8-bit texts of menus, options and diagnostics: zero-terminated ASCII
// drawn from a 16-column sheet of 8 x 8 glyph cells on a 16-texel grid
// (texture page 40, CLUT 0x7DCE). Menu_TextAt draws into entry 1 of the
// current buffer's message list, which Msg_Flush closes once per frame and
// splices into screen entry 0 (drawn last, over everything).
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kAsciiWidths = 0x737370;  // f32 per character code (33..134 held)
inline constexpr u32 kAsciiWidthFirst = 33;
inline constexpr u32 kAsciiWidthLast = 134;
inline constexpr f32 kAsciiCellWidth = 8.0f;             // a width of 0 counts as the cell width
inline constexpr GuestAddr kAsciiWidthBlank = 0x703468;  // f32: the width of a blank in the width routines
inline constexpr GuestAddr kAsciiColours = 0x7373D4;     // 8 x {r, g, b, code 0x80}
inline constexpr u32 kAsciiColourCount = 8;
inline constexpr u16 kAsciiClut = 0x7DCE;
inline constexpr u32 kAsciiTpage = 40;

// Menu_TextAt unless game flag (2,23) (a movie is running) is set.
void Text_Ascii(i32 x, i32 y, u32 colour_index, GuestAddr text) noexcept;
// Draws the text at (x, y) in colour word `colour_index` (0-7) into entry 1
// of the message list; a blank advances 6, '\n' goes 8 lower to x.
void Menu_TextAt(i32 x, i32 y, u32 colour_index, GuestAddr text) noexcept;
// Draws the text in colour {r, g, b} into slot `slot` of the scene table and
// links the sheet's mode packet after it; a blank advances 4.
void Text_AsciiZ(GuestAddr text, i32 x, i32 y, u32 colour, u32 slot) noexcept;
// The advance of an 8-bit character: its table width - 0.5 (width 0: 8.0).
f32 Ascii_Advance(u32 ch) noexcept;
