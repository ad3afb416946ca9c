// The test programs' offscreen window and GL context.
#include "support/headless_gl.h"
#include "support/headless_video.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>

#include "platform/gl_backend.h"
#include "platform/window.h"

namespace {
i32 g_open_scale = 0;  // 0: closed
const HostGfxOps* g_ops = nullptr;

// Reads one pixel of the drawable; the draws the back end still holds are
// sent first (a read outside the back end does not see them otherwise).
u32 ReadRgb(i32 gx, i32 gy) {
    GlBackend_Flush();
    u8 p[4] = {};
    glReadPixels(gx, gy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return u32{p[0]} << 16 | u32{p[1]} << 8 | p[2];
}
}  // namespace

// Opens (or reopens at another scale) the offscreen platform. An open one
// forgets its textures: each test starts a fresh device, whose handles and
// versions begin again, and a texture an earlier test left would be drawn
// for a new handle of the same number.
const HostGfxOps* HeadlessGl_Open(i32 scale) {
    if (g_open_scale == scale && g_ops != nullptr) {
        GlBackend_DropTextures();
        return g_ops;
    }
    HeadlessGl_Close();
    setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    g_ops = Platform_Init(640, 480, scale, 0);
    g_open_scale = g_ops != nullptr ? scale : 0;
    return g_ops;
}

// Closes the platform.
void HeadlessGl_Close() {
    Platform_Shutdown();
    g_ops = nullptr;
    g_open_scale = 0;
}

// A picture pixel, from the top left of the viewport.
u32 HeadlessGl_Pixel(i32 x, i32 y) {
    const GlViewportRect vp = Gl_GetViewport();
    return ReadRgb(vp.x + x, vp.y + vp.height - 1 - y);
}

u32 HeadlessGl_DrawablePixel(i32 x, i32 y) { return ReadRgb(x, y); }

// Opens the platform and brings it to a known state for one test.
void HeadlessGlTest::SetUp() {
    gl = HeadlessGl_Open(Scale());
    ASSERT_NE(gl, nullptr) << "no offscreen OpenGL context (SDL_VIDEODRIVER=offscreen, Mesa llvmpipe)";
    Window_SetMode(640 * Scale(), 480 * Scale(), 0);
    HostStats* st = Gl_Stats();
    st->draw_log = 0;
    st->present_hook = nullptr;
    gl->clear(1, 1, 0);
}
