// TextSlot: one of the 32 short-lived on-screen texts of play (captions, item
// names). The message routines open and tick them; the text drawing draws
// every slot in use once per frame.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct TextSlot {
    u8 flags;        // +0: bit 0 in use
    u8 kind;         // +1: index into the slot routine table; kTextSlotPacket: +4 is a ready packet
    u8 step;         // +2: ticks lived
    u8 unused;       // +3
    GuestAddr text;  // +4: the GameText, or for kind 4 a 12-byte ready packet
    u32 colour;      // +8: r (bits 0-7), g (8-15), b (16-23); 0x808080 when opened
    i16 x;           // +12: x of the first glyph
    i16 y;           // +14: y of the first line
};
static_assert(sizeof(TextSlot) == 16);
static_assert(offsetof(TextSlot, text) == 4);
static_assert(offsetof(TextSlot, colour) == 8);
static_assert(offsetof(TextSlot, x) == 12);
static_assert(offsetof(TextSlot, y) == 14);

#pragma pack(pop)

inline constexpr GuestAddr kTextSlots = 0x74D980;
inline constexpr u32 kTextSlotCount = 32;
inline constexpr u8 kTextSlotInUse = 0x01;
inline constexpr u8 kTextSlotPacket = 4;  // the slot points at a ready 12-byte packet
inline constexpr u32 kTextSlotPacketBytes = 12;

constexpr GuestAddr TextSlot_Addr(u32 i) noexcept { return kTextSlots + sizeof(TextSlot) * i; }

// GameText units by their top four bits: a glyph, a colour change (low four
// bits), a new line, the end; every other unit is passed over by the slots.
inline constexpr u32 kGameTextGlyph = 0x0;
inline constexpr u32 kGameTextColour = 0x1;
inline constexpr u32 kGameTextNewLine = 0x4;
inline constexpr u32 kGameTextEnd = 0xF;
