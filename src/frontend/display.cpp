// The options screen's display apply: the guest video options onto the window.
#include "frontend/display.h"

#include "guest/memory.h"
#include "frontend/video_modes.h"
#include "platform/window.h"

namespace {
DisplayMode g_current;
}  // namespace

// Sets the window to the mode in the guest video-options record.
u32 Display_Apply() noexcept {
    g_current = {static_cast<i32>(g_u32(kVideoWidth)), static_cast<i32>(g_u32(kVideoHeight)),
                 g_u32(kVideoFullScreen) != 0 ? 1 : 0};
    Window_SetMode(g_current.width, g_current.height, g_current.full_screen);
    return 0;
}

// The window's mode as start-up opened it, and as it is now.
void Display_SetCurrent(const DisplayMode& mode) noexcept { g_current = mode; }
DisplayMode Display_Current() noexcept { return g_current; }
