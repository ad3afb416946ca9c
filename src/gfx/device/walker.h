// The ordering-table walker: follows a screen list from its first node to the
// end node and turns every primitive packet into device calls.
//
// Each packet's vertices are scaled from the 320x240 drawing space to the
// window; the walker computes vertex colours (textured colours doubled,
// semi-transparency as vertex alpha), per-vertex fog factors and texture
// coordinates in its four TlVertex slots, selects the device states the code
// and texture-page word ask for and draws one primitive per packet. Mode
// packets change the current tpage and texture window or move video memory
// at their place in the list; a drawing-area packet clips every draw after it
// in the walk (each walk starts on the whole screen).
//
// The device states the walker picks (fog, colour operation, blend mode,
// shading, depth) are cached in guest words and set only when they differ;
// other drawers that change those states write the caches too.
#pragma once
#include "guest/types.h"

// The walker's copies of the draw description (the copy Gfx_SetDrawEnv keeps
// at 0x87BAE0): texture window, tpage, dither and draw-into-display.
inline constexpr GuestAddr kWalkerTexWindow = 0x87BAEC;  // {i16 x, y, w, h}
inline constexpr GuestAddr kWalkerTpage = 0x87BAF4;      // u16
inline constexpr GuestAddr kWalkerDither = 0x87BAF6;     // byte, stored only
inline constexpr GuestAddr kWalkerOnDisplay = 0x87BAF7;  // byte: 0 skips the whole walk

// Cached device states (all start at -1 from the graphics start-up).
inline constexpr GuestAddr kCacheFog = 0x73B680;       // tpage bit 0x2000 of the last fog decision
inline constexpr GuestAddr kCacheColourOp = 0x73B684;  // 1: modulate set
inline constexpr GuestAddr kCacheBlend = 0x73B688;     // blend mode 0-3
inline constexpr GuestAddr kCacheShade = 0x73B68C;     // 1 flat, 2 gouraud
inline constexpr GuestAddr kCacheDepth = 0x73B690;     // 0 normal, 1024 off, else tpage AND 0xC00
inline constexpr u32 kWalkerStateCacheWords = 5;       // the five words above, in that order

inline constexpr u32 kDepthKeyNormal = 0;
inline constexpr u32 kDepthKey2d = 1024;

// The most nodes one walk follows before it gives up on the list.
inline constexpr u32 kWalkMaxNodes = 1000000;

// Walks the list entered at start and draws it. Skipped entirely when the
// draw-into-display byte is 0. A link or an address carried by a packet
// outside guest memory, or more than kWalkMaxNodes nodes, stops the list
// ("gfx: ordering-table walk stopped at 0x%06X\n" on stderr, once per run);
// the frame then ends as after a normal walk.
void OtDraw(GuestAddr start) noexcept;
