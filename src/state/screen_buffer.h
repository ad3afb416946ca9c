// ScreenBuffer: the record of one of the two drawing buffers. It holds the
// displayed rectangle of video memory, the draw description the frame is drawn
// with and the 8-entry screen list into which the frame's ordering tables are
// spliced. The frame loop sets them up and flips between them, the walker reads
// the current one's screen list, and 2D drawers link into its entries.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

// A rectangle as the graphics routines take it: {i16 x, y, w, h}.
struct GfxRect {
    i16 x, y, w, h;
};
static_assert(sizeof(GfxRect) == 8);

// The display description: which rectangle of video memory is shown.
struct DisplayEnv {
    GfxRect area;   // +0: the displayed rectangle of video memory
    u8 unused[12];  // +8: not read by the graphics layer
};
static_assert(sizeof(DisplayEnv) == 20);

// The draw description: where and how a frame is drawn.
struct DrawEnv {
    GfxRect area;        // +0: drawing rectangle
    i16 offset_x;        // +8
    i16 offset_y;        // +10
    GfxRect tex_window;  // +12: texture window
    u16 tpage;           // +20: texture-page word
    u8 dither;           // +22
    u8 draw_on_display;  // +23: draw into the displayed area
    u8 clear;            // +24: clear the picture first
    u8 clear_r;          // +25: clear colour
    u8 clear_g;          // +26
    u8 clear_b;          // +27
    u8 unused[64];       // +28: not read by the graphics layer
};
static_assert(sizeof(DrawEnv) == 92);
static_assert(offsetof(DrawEnv, offset_x) == 8);
static_assert(offsetof(DrawEnv, tex_window) == 12);
static_assert(offsetof(DrawEnv, tpage) == 20);
static_assert(offsetof(DrawEnv, dither) == 22);
static_assert(offsetof(DrawEnv, draw_on_display) == 23);
static_assert(offsetof(DrawEnv, clear) == 24);
static_assert(offsetof(DrawEnv, clear_b) == 27);

inline constexpr u32 kScreenListSlots = 8;

// One drawing buffer. Screen entry 7 is walked first, entry 0 last (on top):
// entry 6 takes the frame's scene table, entry 1 the text list, entry 0 the
// message list; 2D primitives go into entries 1, 2, 3, 6 and 7.
struct ScreenBuffer {
    DisplayEnv display;                 // +0
    DrawEnv draw;                       // +20
    u32 screen_list[kScreenListSlots];  // +112
};
static_assert(sizeof(ScreenBuffer) == 144);
static_assert(offsetof(ScreenBuffer, draw) == 20);
static_assert(offsetof(ScreenBuffer, screen_list) == 112);

#pragma pack(pop)

// The two records and the words that name the current one.
inline constexpr GuestAddr kScreenBuffer0 = 0x87DCC0;
inline constexpr GuestAddr kScreenBuffer1 = 0x87DD50;
inline constexpr GuestAddr kCurScreenBufferWord = 0x87F94C;  // GuestAddr of the current ScreenBuffer
inline constexpr GuestAddr kBufferIndexWord = 0x87DE0C;      // current buffer index, 0 or 1
static_assert(kScreenBuffer1 == kScreenBuffer0 + sizeof(ScreenBuffer));

// Guest address of ScreenBuffer b (0 or 1).
constexpr GuestAddr ScreenBuffer_Addr(u32 b) noexcept { return kScreenBuffer0 + sizeof(ScreenBuffer) * (b & 1); }

// Guest address of entry k of ScreenBuffer b's screen list.
constexpr GuestAddr ScreenList_Entry(u32 b, u32 k) noexcept {
    return ScreenBuffer_Addr(b) + offsetof(ScreenBuffer, screen_list) + 4 * k;
}
