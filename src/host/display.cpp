// The options screen's display apply: the guest video options onto the window.
#include "host/display.h"

#include "guest/memory.h"
#include "gfx/video_modes.h"
#include "host/platform/window.h"

// Sets the window to the mode in the guest video-options record.
u32 Display_Apply() noexcept {
    Window_SetMode(static_cast<i32>(g_u32(kVideoWidth)), static_cast<i32>(g_u32(kVideoHeight)),
                   g_u32(kVideoFullScreen) != 0 ? 1 : 0);
    return 0;
}
