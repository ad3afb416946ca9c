// The data-file chunks that go to video memory: images (with the y = 640
// relocation), palettes, LZSS-packed textures, and the glyph image block.
// The loader walks a file's chunks and calls these through its handler table.
#pragma once
#include "guest/types.h"

// Writes size / 2048 tiles (at most 255) of 32 x 32 into video memory;
// y = 640 is written at y = 128 with the rectangle under it saved.
bool File_Image(GuestAddr entry, GuestAddr data) noexcept;
// Writes the palette rectangle into video memory.
bool File_Clut(GuestAddr entry, GuestAddr data) noexcept;
// LZSS-decodes into the texture work area, then writes its tiles into video memory.
bool File_Texture(GuestAddr entry, GuestAddr data) noexcept;
// Keeps the first glyph image block: a heap copy handed to Gfx_SetImageBlock.
bool File_PcBuffer(GuestAddr entry, GuestAddr data) noexcept;
