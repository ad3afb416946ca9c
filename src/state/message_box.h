// MessageBox: the one typed two-line message box of play, and its line
// buffer. The box routines type a text into the buffer entry by entry; the
// text drawing draws the two lines and the choice mark once per frame.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/script_control.h"

#pragma pack(push, 1)

struct MessageBox {
    u8 flags;          // +0x00: bit 0 open; bit 1 hold at the end
    u8 unused1;        // +0x01
    u8 state;          // +0x02: index into the box state table
    u8 colour;         // +0x03: colour index of the glyphs typed next
    GuestAddr text;    // +0x04: next unit to type
    u16 speed;         // +0x08
    u16 accumulator;   // +0x0A
    u16 timer;         // +0x0C: the choice mark is drawn while it is 9 or less
    u8 position;       // +0x0E: next entry of the line buffer to write
    u8 answer;         // +0x0F: the selected choice
    u8 x_half;         // +0x10: x / 2 of both lines
    u8 y_half;         // +0x11: y / 2 of the first line
    u8 unused12[2];    // +0x12
    u32 saved_flags;   // +0x14: kind-3 box: saved word of flag group 1
    u8 shake_stopped;  // +0x18: kind-3 box: bit 0 a shake was stopped at opening
    u8 unused19[3];    // +0x19
};
static_assert(sizeof(MessageBox) == 28);
static_assert(offsetof(MessageBox, timer) == 0x0C);
static_assert(offsetof(MessageBox, answer) == 0x0F);
static_assert(offsetof(MessageBox, x_half) == 0x10);
static_assert(offsetof(MessageBox, y_half) == 0x11);
static_assert(offsetof(MessageBox, saved_flags) == 0x14);
static_assert(offsetof(MessageBox, shake_stopped) == 0x18);

#pragma pack(pop)

inline constexpr GuestAddr kMessageBox = 0x87FF80;

// The line buffer: 140 u32 entries, 0-69 the first line and 70-139 the
// second. Bits 24-31 the kind (1 glyph, 2 choice mark, anything else an empty
// cell), bits 16-23 the colour index, bits 0-11 the glyph code (bits 0-7 the
// choice number of a mark).
inline constexpr GuestAddr kBoxLines = 0x74D750;
inline constexpr u32 kBoxLineEntries = 140;
inline constexpr u32 kBoxLineLength = 70;
inline constexpr u32 kBoxEntryGlyph = 1;
inline constexpr u32 kBoxEntryMark = 2;
inline constexpr u32 kBoxMarkTimerLimit = 9;  // the mark shows while the timer is at most this

// The script event byte: a kind-2 box stores its answer here when it closes;
// the script's wait op waits while it is 255.
inline constexpr GuestAddr kScriptEventByte = kScriptAnswer;
