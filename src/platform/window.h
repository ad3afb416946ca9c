// The SDL2 window with its OpenGL context: opening and closing it, the 4:3
// viewport inside the drawable, and switching between window and full
// screen. The draw operations themselves are in host_gfx.h.
#pragma once
#include <cstdint>
#include "platform/host_gfx.h"

struct SDL_Window;

// A viewport in drawable pixels, origin bottom left as GL has it.
struct GlViewportRect {
    std::int32_t x, y, width, height;
    friend bool operator==(const GlViewportRect&, const GlViewportRect&) = default;
};

// Opens SDL video and the game controllers, the window "Vessane" of
// width x scale by height x scale (scale 0 or less: 1), windowed or
// full-screen desktop, and its OpenGL context. Returns the HostGfxOps table,
// or nullptr after printing "SDL: %s\n" on stderr.
const HostGfxOps* Platform_Init(std::int32_t width, std::int32_t height, std::int32_t scale,
                                std::int32_t full_screen) noexcept;
// Deletes the textures, the context and the window and closes the SDL
// subsystems Platform_Init opened. Safe to call when nothing is open.
void Platform_Shutdown() noexcept;

// Recomputes the viewport from the drawable size: the largest picture of the
// base aspect, centred, the bars cleared to black. Called at start, by
// Window_SetMode and on every window size change.
void Gl_Viewport() noexcept;
// The viewport now in force.
GlViewportRect Gl_GetViewport() noexcept;
// The viewport rule alone: the largest base_w:base_h rectangle centred in a
// dw x dh drawable.
GlViewportRect Gl_FitViewport(std::int32_t dw, std::int32_t dh, std::int32_t base_w, std::int32_t base_h) noexcept;

// Full screen: full-screen desktop, cursor hidden (size unchanged);
// windowed: the given size, centred, cursor shown. Then Gl_Viewport().
void Window_SetMode(std::int32_t width, std::int32_t height, std::int32_t full_screen) noexcept;
// The SDL window, or nullptr before Platform_Init.
SDL_Window* Window_Sdl() noexcept;

// Checks a driver's GL_VERSION and GL_EXTENSIONS texts: the back end needs
// OpenGL 1.3 (BGRA and packed 1-5-5-5 uploads, clamp-to-edge, the combine
// environment) and non-power-of-two textures (2.0 or the ARB extension).
// Returns nullptr when they are there, else what is missing.
const char* Gl_CheckCaps(const char* version, const char* extensions) noexcept;
