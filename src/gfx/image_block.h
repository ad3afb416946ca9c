// The glyph image block: the guest heap buffer of glyph images that the
// walker's image primitives read. The data-file loader hands it the heap copy
// of the glyph images from a PC-buffer chunk.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kImageBlockWord = 0x865EE4;  // the glyph image block kept here

// Frees the previous glyph image block and keeps the new one.
void Gfx_SetImageBlock(GuestAddr block) noexcept;
