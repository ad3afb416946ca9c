// The SDL2 window and its OpenGL context, the 4:3 viewport and the window
// modes.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>

#include "platform/gl_backend.h"

namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool pads = false;  // the game-controller subsystem is open
    std::int32_t base_w = 640;
    std::int32_t base_h = 480;
    GlViewportRect viewport{0, 0, 0, 0};
};
WindowState g_win;

// "major.minor" at the start of a desktop GL_VERSION text; false for
// OpenGL ES or an unreadable text.
bool ParseGlVersion(const char* version, int* major, int* minor) noexcept {
    if (version == nullptr || std::strncmp(version, "OpenGL ES", 9) == 0) return false;
    return std::sscanf(version, "%d.%d", major, minor) == 2;
}

// Whether the space-separated extension list holds the whole name.
bool HasExtension(const char* list, const char* name) noexcept {
    if (list == nullptr) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[n] == '\0' || p[n] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

bool VersionAtLeast(int major, int minor, int want_major, int want_minor) noexcept {
    return major > want_major || (major == want_major && minor >= want_minor);
}

// 640 x scale (scale 0 or less: 1), saturated so a huge scale reaches SDL as
// a size it refuses rather than as a wrapped one.
int ScaledSize(std::int32_t base, std::int32_t scale) noexcept {
    const std::int64_t s = scale > 0 ? scale : 1;
    const std::int64_t v = std::int64_t{base} * s;
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
}

// Prints the SDL error as start-up reports it.
void ReportSdlError() noexcept { std::fprintf(stderr, "SDL: %s\n", SDL_GetError()); }

// Looks up a GL entry point under its core name, then its extension name.
void* GlProc(const char* core, const char* ext) noexcept {
    void* p = SDL_GL_GetProcAddress(core);
    if (p == nullptr && ext != nullptr) p = SDL_GL_GetProcAddress(ext);
    return p;
}

// Closes whatever Platform_Init has opened so far.
void CloseAll() noexcept {
    if (g_win.context != nullptr) {
        GlBackend_Stop();
        SDL_GL_DeleteContext(g_win.context);
        g_win.context = nullptr;
    }
    if (g_win.window != nullptr) {
        SDL_DestroyWindow(g_win.window);
        g_win.window = nullptr;
    }
    if (g_win.pads) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        g_win.pads = false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_win.viewport = {0, 0, 0, 0};
}

// Sets the fixed GL state: identity matrices, the provoking vertex, no
// dithering, byte-aligned pixel transfers. Returns glFogCoordf or nullptr.
GlFogCoordFn SetUpGl(int major, int minor, const char* extensions) noexcept {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // A lookup alone proves nothing (the GL loaders hand out stubs for any
    // name), so the version or the extension must offer the call as well.
    GlFogCoordFn fog_coord = nullptr;
    if (VersionAtLeast(major, minor, 1, 4) || HasExtension(extensions, "GL_EXT_fog_coord"))
        fog_coord = reinterpret_cast<GlFogCoordFn>(GlProc("glFogCoordf", "glFogCoordfEXT"));
    using ProvokingFn = void (*)(GLenum);
    ProvokingFn provoking = nullptr;
    if (VersionAtLeast(major, minor, 3, 2) || HasExtension(extensions, "GL_ARB_provoking_vertex") ||
        HasExtension(extensions, "GL_EXT_provoking_vertex"))
        provoking = reinterpret_cast<ProvokingFn>(GlProc("glProvokingVertex", "glProvokingVertexEXT"));
    if (provoking != nullptr) provoking(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return fog_coord;
}

}  // namespace

// Checks the driver's version and extension texts against what the back end needs.
const char* Gl_CheckCaps(const char* version, const char* extensions) noexcept {
    int major = 0, minor = 0;
    if (!ParseGlVersion(version, &major, &minor) || !VersionAtLeast(major, minor, 1, 3)) return "OpenGL 1.3";
    if (!VersionAtLeast(major, minor, 2, 0) && !HasExtension(extensions, "GL_ARB_texture_non_power_of_two"))
        return "non-power-of-two textures";
    return nullptr;
}

// Opens SDL, the window and the context, and hands back the draw table.
const HostGfxOps* Platform_Init(std::int32_t width, std::int32_t height, std::int32_t scale,
                                std::int32_t full_screen) noexcept {
    if (g_win.window != nullptr) return GlBackend_Ops();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        ReportSdlError();
        return nullptr;
    }
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS4", "1");
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) std::fprintf(stderr, "SDL pads: %s\n", SDL_GetError());
    else g_win.pads = true;

    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (full_screen != 0) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    g_win.window = SDL_CreateWindow("Vessane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScaledSize(width, scale),
                                    ScaledSize(height, scale), flags);
    if (g_win.window != nullptr) g_win.context = SDL_GL_CreateContext(g_win.window);
    if (g_win.context == nullptr) {
        ReportSdlError();
        CloseAll();
        return nullptr;
    }

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (const char* missing = Gl_CheckCaps(version, extensions)) {
        std::fprintf(stderr,
                     "SDL: the OpenGL driver (%s) lacks %s; Vessane needs OpenGL 1.3 with non-power-of-two textures\n",
                     version != nullptr ? version : "no version", missing);
        CloseAll();
        return nullptr;
    }
    int major = 0, minor = 0;
    ParseGlVersion(version, &major, &minor);

    SDL_GL_SetSwapInterval(0);
    g_win.base_w = width > 0 ? width : 640;
    g_win.base_h = height > 0 ? height : 480;
    Gl_Viewport();
    if (full_screen != 0) SDL_ShowCursor(SDL_DISABLE);
    GlBackend_Start(g_win.base_w, g_win.base_h, SetUpGl(major, minor, extensions));
    // The offscreen driver's swap leaves the frame's commands queued.
    const char* driver = SDL_GetCurrentVideoDriver();
    GlBackend_SetFlushAfterSwap(driver != nullptr && SDL_strcasecmp(driver, "offscreen") == 0);
    return GlBackend_Ops();
}

// Closes the window, the context and the subsystems opened by Platform_Init.
void Platform_Shutdown() noexcept {
    if (g_win.window == nullptr) return;
    CloseAll();
}

// The largest base-aspect rectangle centred in the drawable.
GlViewportRect Gl_FitViewport(std::int32_t dw, std::int32_t dh, std::int32_t base_w, std::int32_t base_h) noexcept {
    if (base_w <= 0 || base_h <= 0 || dw <= 0 || dh <= 0) return {0, 0, dw > 0 ? dw : 0, dh > 0 ? dh : 0};
    std::int64_t w, h;
    if (std::int64_t{base_w} * dh < std::int64_t{base_h} * dw) {  // wider than the base aspect: bars left and right
        w = std::int64_t{base_w} * dh / base_h;
        h = dh;
    } else {  // taller: bars above and below
        w = dw;
        h = std::int64_t{base_h} * dw / base_w;
    }
    return {static_cast<std::int32_t>((dw - w) / 2), static_cast<std::int32_t>((dh - h) / 2),
            static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

// Clears the whole drawable to black, then sets the centred viewport.
void Gl_Viewport() noexcept {
    if (g_win.window == nullptr || g_win.context == nullptr) return;
    GlBackend_Flush();  // the draws held so far belong before the clear
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(g_win.window, &dw, &dh);
    glViewport(0, 0, dw, dh);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    g_win.viewport = Gl_FitViewport(dw, dh, g_win.base_w, g_win.base_h);
    glViewport(g_win.viewport.x, g_win.viewport.y, g_win.viewport.width, g_win.viewport.height);
}

GlViewportRect Gl_GetViewport() noexcept { return g_win.viewport; }

// Switches between the centred window of the given size and full-screen desktop.
void Window_SetMode(std::int32_t width, std::int32_t height, std::int32_t full_screen) noexcept {
    if (g_win.window == nullptr) return;
    if (full_screen != 0) {
        SDL_SetWindowFullscreen(g_win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(SDL_DISABLE);
    } else {
        SDL_SetWindowFullscreen(g_win.window, 0);
        SDL_SetWindowSize(g_win.window, width, height);
        SDL_SetWindowPosition(g_win.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_ShowCursor(SDL_ENABLE);
    }
    Gl_Viewport();
}

SDL_Window* Window_Sdl() noexcept { return g_win.window; }
