// TEMPORARY: the device's image draw and screen clear, declared here with
// their real signatures until the device lands in this tree. Delete this file
// and movie_gfx_stubs.cpp then, and include the device's own headers.
#pragma once
#include "guest/types.h"

// Draws a pixel image stretched over the window rectangle (x0, y0)-(x1, y1).
void Gfx_DrawImage(u32 id, u32 version, const void* pixels, u32 width, u32 height, u32 bytes_per_pixel, i32 x0,
                   i32 y0, i32 x1, i32 y1) noexcept;
// Bit 0: clears the back buffer and depth; bit 1: fills the front surface with 0.
void Gfx_ClearScreen(u32 flags) noexcept;
