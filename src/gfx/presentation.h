// Frame presentation, the background plate, fog and masks.
//
// Only the glyph image block's entry is declared so far: the data-file loader
// hands it the heap copy of the glyph images from a PC-buffer chunk.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kImageBlockWord = 0x865EE4;  // the glyph image block kept here

// Frees the previous glyph image block and keeps the new one.
void Gfx_SetImageBlock(GuestAddr block) noexcept;
