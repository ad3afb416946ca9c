// Applying the display mode chosen on the options screen.
#pragma once
#include "guest/types.h"

// Reads the guest video options (width, height, full-screen word) and sets
// the window to them. The apply callback of the video-mode list; returns 0.
u32 Display_Apply() noexcept;
