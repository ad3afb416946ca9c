// Applying the display mode chosen on the options screen.
#pragma once
#include "guest/types.h"

// Reads the guest video options (width, height, full-screen word) and sets
// the window to them. The apply callback of the video-mode list; returns 0.
u32 Display_Apply() noexcept;

// The mode the window is in: the start-up size and full-screen switch, then
// whatever Display_Apply last set. A reset builds the video-mode list from it.
struct DisplayMode {
    i32 width = 640;
    i32 height = 480;
    i32 full_screen = 0;
};
void Display_SetCurrent(const DisplayMode& mode) noexcept;
DisplayMode Display_Current() noexcept;
