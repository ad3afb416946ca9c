// GameText: the 16-bit texts of every message, caption and document. A unit's
// top four bits say what it is (a glyph, a colour, a new line, a prompt, ...),
// its low twelve bits are the argument; the first unit of 0xF000 or above ends
// the text. Room scripts and data files hold these texts, so every walk here
// treats the end of guest memory as an end unit and a text at no address
// (outside guest memory, 0 among them) as an empty text.
//
// Text_Draw puts a text as 14 x 14 glyph quads into a slot of the current
// buffer's 1024-slot scene table; Text_Left and Text_Length measure a text.
#pragma once
#include "guest/types.h"

inline constexpr u16 kGameTextEndUnit = 0xF000;  // the first end unit
inline constexpr u32 kTextDrawTight = 2;         // Text_Draw mode: tighter lines and advances
inline constexpr u32 kConcatUnits = 256;         // Msg_Concat writes at most this many units

// True when a is a text address inside guest memory.
bool Text_IsAddr(GuestAddr a) noexcept;
// The unit at a; an end unit (0xFFFF) where a unit would not lie wholly
// inside guest memory.
u16 Text_Unit(GuestAddr a) noexcept;
// True for the units 0xF000..0xFFFF.
constexpr bool Text_IsEnd(u32 unit) noexcept { return unit >= kGameTextEndUnit; }

// Draws up to max units of a text from (x, y): one glyph quad per unit (line
// breaks included) in colour {r, g, b} into slot `slot` of the current
// buffer's scene table. A 0x4nnn unit starts the next line 15 below (mode 2:
// 14) at x; every other unit advances by its glyph's width (mode 2: width - 1).
// Returns 1 when it stopped at an end unit, 0 when max ran out or is 0.
u32 Text_Draw(GuestAddr text, u32 x, u32 y, i32 max, u32 colour, u32 slot, u32 mode) noexcept;
// The x at which a text starts to centre its widest line on x 160.
i32 Text_Left(GuestAddr text) noexcept;
// The number of units before the end unit.
u32 Text_Length(GuestAddr text) noexcept;
// Writes first without its end unit and then second with its end unit to
// dest, at most 256 units, the last always an end unit. dest may be first.
void Msg_Concat(GuestAddr dest, GuestAddr first, GuestAddr second) noexcept;

// One glyph quad of code `code` at (x, y), `width` wide and 14 high, in
// {r, g, b}, linked at the head of the list at `list`; nothing when the
// packet area is full.
void Text_GlyphQuad(GuestAddr list, u32 code, f32 x, f32 y, f32 width, u32 colour) noexcept;

// The guest address of slot `slot` (0-1023) of the current buffer's scene table.
GuestAddr Ot_Slot(u32 slot) noexcept;
