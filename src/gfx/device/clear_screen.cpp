// Clearing the window's picture.
#include "gfx/device/clear_screen.h"

#include "gfx/device/device.h"
#include "guest/memory.h"

// The Clear takes the clear rectangle at 0x73B660 (the device clears the
// whole picture anyway); the fill goes to the front surface, which stands for
// the picture, so the host clears its colour.
void Gfx_ClearScreen(u32 flags) noexcept {
    if ((flags & kClearScreenTarget) != 0)
        Device_Clear(g_u32(kDevViewportWord), 1, kClearRect, kClearTarget | kClearZBuffer);
    if ((flags & kClearScreenFront) != 0) {
        DevBltFx fx{};
        fx.size = sizeof fx;
        fx.fill_colour = 0;
        Device_Blt(g_u32(kDevFrontSurfaceWord), nullptr, 0, nullptr, kBltColorFill | kBltWait, &fx);
    }
}
