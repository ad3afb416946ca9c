// The window, its 4:3 viewport, the window modes and the read-back of the
// picture, on a real offscreen window.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "guest/types.h"
#include "support/gl_test_util.h"
#include "platform/window.h"
#include "support/headless_gl.h"
#include "support/headless_video.h"

using namespace gltest;

// Shown by failing expectations.
void PrintTo(const GlViewportRect& r, std::ostream* o) {
    *o << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}

namespace {

TEST(GlViewportRule, LargestCentredFourByThree) {
    struct Case {
        i32 dw, dh;
        GlViewportRect want;
    };
    const Case kCases[] = {
        {1920, 1080, {240, 0, 1440, 1080}},  // wider: bars left and right
        {1280, 1024, {0, 32, 1280, 960}},    // taller: bars above and below
        {640, 480, {0, 0, 640, 480}},       {1024, 768, {0, 0, 1024, 768}},
        {801, 480, {80, 0, 640, 480}},  // odd margin: integer halves
        {100, 1000, {0, 462, 100, 75}},     {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) EXPECT_EQ(Gl_FitViewport(c.dw, c.dh, 640, 480), c.want) << c.dw << "x" << c.dh;
}

TEST(GlCaps, NeedsOpenGl13WithNonPowerOfTwoTextures) {
    struct Case {
        const char* version;
        const char* extensions;
        bool ok;
    };
    const Case kCases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", true},
        {"2.1 Mesa 10.0", nullptr, true},
        {"1.3.1 Vendor", "GL_ARB_multitexture GL_ARB_texture_non_power_of_two GL_EXT_bgra", true},
        {"1.5 Vendor", "GL_ARB_texture_non_power_of_two", true},
        {"1.5 Vendor", "GL_ARB_multitexture GL_EXT_bgra", false},
        {"1.5 Vendor", "GL_ARB_texture_non_power_of_two_extra", false},  // only whole names count
        {"1.2.2 Vendor", "GL_ARB_texture_non_power_of_two", false},
        {"1.1.0", "", false},
        {"OpenGL ES 3.2 Mesa 22.3.6", "", false},
        {"", "", false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Gl_CheckCaps(c.version, c.extensions) == nullptr, c.ok) << (c.version ? c.version : "(null)");
    EXPECT_STREQ(Gl_CheckCaps("1.2", ""), "OpenGL 1.3");
    EXPECT_STREQ(Gl_CheckCaps("1.4", ""), "non-power-of-two textures");
}

// Opening the platform by itself: the fixture's window is closed first.
TEST(PlatformInit, WindowSizeByScaleAndTheFixedState) {
    HeadlessGl_Close();
    setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    struct Case {
        i32 scale, w, h;
    };
    for (const Case& c : {Case{0, 640, 480}, Case{-3, 640, 480}, Case{1, 640, 480}, Case{2, 1280, 960}}) {
        const HostGfxOps* ops = Platform_Init(640, 480, c.scale, 0);
        ASSERT_NE(ops, nullptr);
        int w = 0, h = 0;
        SDL_GetWindowSize(Window_Sdl(), &w, &h);
        EXPECT_EQ(w, c.w) << "scale " << c.scale;
        EXPECT_EQ(h, c.h) << "scale " << c.scale;
        EXPECT_EQ(Gl_GetViewport(), (GlViewportRect{0, 0, c.w, c.h}));
        EXPECT_STREQ(SDL_GetWindowTitle(Window_Sdl()), "Vessane");
        EXPECT_EQ(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
        EXPECT_FALSE(glIsEnabled(GL_DITHER));
        GLint provoking = 0;
        glGetIntegerv(GL_PROVOKING_VERTEX, &provoking);
        EXPECT_EQ(provoking, GL_FIRST_VERTEX_CONVENTION);
        int depth = 0;
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
        EXPECT_GE(depth, 24);
        Platform_Shutdown();
        EXPECT_EQ(Window_Sdl(), nullptr);
    }
    ASSERT_NE(Platform_Init(640, 480, 1, 1), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    Platform_Shutdown();
    SDL_ShowCursor(SDL_ENABLE);
}

TEST(PlatformInit, FailureReportsTheSdlError) {
    HeadlessGl_Close();
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    const HostGfxOps* ops = Platform_Init(640, 480, 1, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    EXPECT_EQ(ops, nullptr);
    EXPECT_EQ(err.rfind("SDL: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(Window_Sdl(), nullptr);
    Platform_Shutdown();  // nothing open: harmless
}

TEST(PlatformInit, ScaleTooLargeForAWindowFailsCleanly) {
    HeadlessGl_Close();
    setenv("SDL_VIDEODRIVER", kHeadlessVideoDriver, 1);
    testing::internal::CaptureStderr();
    const HostGfxOps* ops = Platform_Init(640, 480, 0x40000000, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ops, nullptr);
    EXPECT_EQ(err.rfind("SDL: ", 0), 0u) << err;
    EXPECT_EQ(Window_Sdl(), nullptr);
}

class GlWindow : public HeadlessGlTest {};

TEST_F(GlWindow, SetModeSwitchesWindowAndFullScreen) {
    Window_SetMode(1280, 960, 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(Window_Sdl(), &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(Gl_GetViewport(), (GlViewportRect{0, 0, 1280, 960}));

    Window_SetMode(1920, 1080, 1);  // full-screen desktop keeps the desktop's size
    EXPECT_NE(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(Window_Sdl(), &dw, &dh);
    EXPECT_EQ(Gl_GetViewport(), Gl_FitViewport(dw, dh, 640, 480));

    Window_SetMode(1920, 1080, 0);
    EXPECT_EQ(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(Gl_GetViewport(), (GlViewportRect{240, 0, 1440, 1080}));
    Window_SetMode(1280, 1024, 0);
    EXPECT_EQ(Gl_GetViewport(), (GlViewportRect{0, 32, 1280, 960}));
}

// A GL surface big enough for the wide and tall windows of the viewport cases.
class GlWindowScale3 : public HeadlessGlTest {
   protected:
    i32 Scale() const override { return 3; }
};

TEST_F(GlWindowScale3, PictureLandsInsideTheBars) {
    struct Case {
        i32 w, h;
        // drawable pixels (GL origin) just inside and just outside the picture
        std::vector<std::pair<int, int>> in, out;
    };
    const Case kCases[] = {
        {1920, 1080, {{240, 540}, {1679, 540}, {960, 0}, {960, 1079}}, {{239, 540}, {1680, 540}}},
        {1280, 1024, {{640, 32}, {640, 991}, {0, 500}, {1279, 500}}, {{640, 31}, {640, 992}}},
    };
    HostDrawState s{};
    for (const Case& c : kCases) {
        Window_SetMode(c.w, c.h, 0);
        DrawQuad(gl, Quad(0, 0, 640, 480, 0xFFFF0000), s);
        for (auto [x, y] : c.in)
            EXPECT_EQ(HeadlessGl_DrawablePixel(x, y), 0xFF0000u) << c.w << "x" << c.h << " " << x << "," << y;
        for (auto [x, y] : c.out)
            EXPECT_EQ(HeadlessGl_DrawablePixel(x, y), 0u) << c.w << "x" << c.h << " " << x << "," << y;
    }
}

// The read-back's 16-bit pixel of an 8-bit colour.
u16 Packed(u32 rgb) { return static_cast<u16>(0x8000 | (R(rgb) >> 3) << 10 | (G(rgb) >> 3) << 5 | B(rgb) >> 3); }

// Four quadrants of colours whose 5-bit forms GL and a shift agree on.
constexpr u32 kQuadrant[4] = {0xFF4000, 0x0080FF, 0x40FF80, 0x804040};  // TL, TR, BL, BR

void DrawQuadrants(const HostGfxOps* gl) {
    HostDrawState s{};
    DrawQuad(gl, Quad(0, 0, 320, 240, 0xFF000000 | kQuadrant[0]), s);
    DrawQuad(gl, Quad(320, 0, 640, 240, 0xFF000000 | kQuadrant[1]), s);
    DrawQuad(gl, Quad(0, 240, 320, 480, 0xFF000000 | kQuadrant[2]), s);
    DrawQuad(gl, Quad(320, 240, 640, 480, 0xFF000000 | kQuadrant[3]), s);
}

// Reads the picture back at w x h with rows padded by 6 bytes and checks
// every pixel against its quadrant and that the padding is untouched.
void ExpectQuadrants(const HostGfxOps* gl, u32 w, u32 h) {
    const u32 pitch = w * 2 + 6;
    std::vector<u8> buf(size_t{pitch} * h, 0xA5);
    gl->read_back(buf.data(), w, h, pitch);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            u16 px;
            std::memcpy(&px, buf.data() + size_t{y} * pitch + x * 2, 2);
            const u32 q = (y * 2 >= h ? 2 : 0) + (x * 2 >= w ? 1 : 0);
            ASSERT_EQ(px, Packed(kQuadrant[q])) << w << "x" << h << " at " << x << "," << y;
        }
        for (u32 k = w * 2; k < pitch; ++k) ASSERT_EQ(buf[size_t{y} * pitch + k], 0xA5) << "padding of row " << y;
    }
}

TEST_F(GlWindow, ReadBackAtScaleOneDirectAndScaled) {
    DrawQuadrants(gl);
    ExpectQuadrants(gl, 640, 480);  // the viewport's size: straight, flipped
    ExpectQuadrants(gl, 320, 240);  // scaled by nearest pixel
    ExpectQuadrants(gl, 160, 100);
}

TEST_F(GlWindow, ReadBackRefusesRowsShorterThanTheWidth) {
    DrawQuadrants(gl);
    std::vector<u8> buf(640 * 480 * 2, 0xA5);
    gl->read_back(buf.data(), 640, 480, 1000);
    gl->read_back(nullptr, 640, 480, 1280);
    for (u8 b : buf) ASSERT_EQ(b, 0xA5);
}

// A picture of one colour above picture row 240 and another below.
TEST_F(GlWindow, ReadBackSetsBitFifteenEvenWhereTheDrawWroteAlphaZero) {
    HostDrawState s{};
    DrawQuad(gl, Quad(0, 0, 640, 480, 0x00FF0000), s);  // alpha 0, no blending
    std::vector<u16> buf(640 * 480);
    gl->read_back(buf.data(), 640, 480, 1280);
    EXPECT_EQ(buf[0], 0xFC00);
    EXPECT_EQ(buf[640 * 480 - 1], 0xFC00);
}

class GlWindowScale2 : public HeadlessGlTest {
   protected:
    i32 Scale() const override { return 2; }
};

TEST_F(GlWindowScale2, ReadBackAtScaleTwoDirectAndScaled) {
    EXPECT_EQ(Gl_GetViewport(), (GlViewportRect{0, 0, 1280, 960}));
    DrawQuadrants(gl);
    ExpectQuadrants(gl, 1280, 960);  // direct
    ExpectQuadrants(gl, 640, 480);   // scaled, as the device's picture surfaces read it
}

TEST_F(GlWindowScale2, ScaledReadBackTakesTheNearestSourcePixelFromTheTopLeft) {
    // Drawable row 0 of the 1280 x 960 picture red, drawable column 0 green,
    // the rest blue: output pixel (i, j) takes source (2i, 2j), so only
    // output row 0 is red and only output column 0 green.
    HostDrawState s{};
    DrawQuad(gl, Quad(0, 0, 640, 480, 0xFF0000FF), s);
    DrawQuad(gl, Quad(0, 0, 640, 0.5f, 0xFFFF0000), s);
    DrawQuad(gl, Quad(0, 0.5f, 0.5f, 480, 0xFF00FF00), s);
    std::vector<u16> buf(640 * 480);
    gl->read_back(buf.data(), 640, 480, 1280);
    EXPECT_EQ(buf[5], Packed(0xFF0000));
    EXPECT_EQ(buf[640 + 5], Packed(0x0000FF));
    EXPECT_EQ(buf[640 * 100], Packed(0x00FF00));
    EXPECT_EQ(buf[640 * 100 + 1], Packed(0x0000FF));
    EXPECT_EQ(buf[640 * 479 + 639], Packed(0x0000FF));
}

}  // namespace
