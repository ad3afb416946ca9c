// Temporary: the texture, palette, video-memory, glyph, image and screen-copy
// routines the walker calls, until the video-memory module provides them.
// Each reports itself as missing once and gives no texture.
#pragma once
#include "guest/types.h"

// Makes the texture of a tpage and CLUT current on the device; the handle, 0 for none.
u32 Tex_Bind(u32 tpage, u32 clut) noexcept;
// Guest address of the CLUT's first converted colour.
GuestAddr Palette_Get(u32 clut) noexcept;
// Moves a video-memory rectangle to (x, y).
void Vram_Move(GuestAddr rect, i32 x, i32 y) noexcept;
// Copies the changed lines of a video-memory rectangle to (x, y).
void Vram_Copy(GuestAddr rect, i32 x, i32 y) noexcept;
// Makes a glyph's texture current; the record number, 256 when none.
u32 Glyph_Bind(u32 glyph, u32 clut) noexcept;
// Makes the composed image's texture current; 0, or 1 when it has none.
u32 Image_Bind(u32 first_tile, u32 tile_count, u32 clut) noexcept;
// Keeps the finished picture for the next frame's screen copies.
void Screen_Capture() noexcept;
