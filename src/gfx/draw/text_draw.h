// Text drawing: once per frame the TextSlots and the message box's two lines
// become glyph packets (14 x 14 quads of the 320 x 240 drawing space) in the
// current buffer's 4-entry text list, which is then spliced into entry 1 of
// the screen list, so texts are drawn after the scene and the letterbox bars.
#pragma once
#include "guest/types.h"

// Line colours of the message box: 5 x {r, g, b}.
inline constexpr GuestAddr kBoxColours = 0x723F4C;
// Slot colour words for the text codes 0x1000..0x1004: 5 x u32, r in the low byte.
inline constexpr GuestAddr kSlotColours = 0x723F5C;
inline constexpr u32 kTextColourCount = 5;

inline constexpr u32 kGlyphTemplateBytes = 52;  // a glyph packet without its link word
inline constexpr u32 kGlyphPacketBytes = 56;
inline constexpr u16 kGlyphClut = 0x7DCC;
inline constexpr f32 kGlyphQuadSize = 14.0f;

// The choice mark: a 16 x 16 sprite of page texels (16, 240) in CLUT 0x7DCD,
// drawn additively through the mode packet of texture page 0x2B.
inline constexpr u16 kChoiceMarkClut = 0x7DCD;
inline constexpr u16 kChoiceMarkTpage = 0x2B;
inline constexpr f32 kChoiceMarkAdvance = 12.0f;

// Draws every in-use TextSlot and the message box lines into the text list
// and splices it into screen entry 1 of the current ScreenBuffer.
void Text_DrawAll() noexcept;
// One glyph: a packet from the packet pointer holding the 52-byte template at
// tmpl with its corners at (x, y) .. (x + 14, y + 14), linked into entry 1 of
// the text list. Nothing when the packet area is full.
void Text_Glyph(GuestAddr tmpl, f64 x, f32 y) noexcept;
// The same glyph packet built whole, not linked: code 0x6C, CLUT 0x7DCC,
// glyph `code`, colour r in the low byte, corners (x, y) .. (x + 14, y + 14).
// Its address, or 0 when the packet area is full.
GuestAddr Text_GlyphPacket(u32 code, u32 colour, f64 x, f32 y) noexcept;
// The advance of a glyph code: its width-table entry, 8.0 for a code of 128 or more.
f32 Text_Advance(u32 code) noexcept;
