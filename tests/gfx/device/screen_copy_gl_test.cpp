// The screen capture on real GL: the copy the back end makes on its own side
// must give the screen-copy texture, the capture surface and what a draw of
// the texture shows exactly as the read-back through memory gives them, at
// window scale 1 and at a larger one, and a lock after the GL-side copy must
// see the captured picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/device/device.h"
#include "guest/memory.h"
#include "platform/gl_backend.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"

namespace {

// What one capture gave: the capture surface and the screen-copy surface as
// a lock sees them, and the picture of the screen-copy texture drawn over
// the whole window by nearest texel (as the read-back delivers it).
struct Captured {
    std::vector<u16> capture;
    std::vector<u16> screen_copy;
    std::vector<u16> drawn;
    bool held_by_host = false;  // the capture's pixels were left with the host's texture
};

class ScreenCopyGl : public GuestGlTest, public ::testing::WithParamInterface<i32> {
   protected:
    i32 Scale() const override { return GetParam(); }
    // The copies on the GL side are asked for even on the software renderer
    // the tests run on (which by itself reads back instead).
    void SetUp() override {
        GlBackend_SetTextureCopies(1);
        GuestGlTest::SetUp();
    }
    void TearDown() override {
        GlBackend_SetTextureCopies(-1);
        HeadlessGl_Close();
    }

    // The table without the GL-side copies: the device reads the picture back.
    HostGfxOps ByMemory() const {
        HostGfxOps ops = *gl;
        ops.copy_to_texture = nullptr;
        ops.read_texture = nullptr;
        return ops;
    }

    // A picture with every low-bit pattern in each channel: red rises to
    // the right, green downwards, blue along the diagonal, smoothly shaded.
    void DrawGradient() const {
        gl->clear(1, 1, 0);
        const std::vector<TlVertex> v = {gltest::V(0, 0, 0xFF000010), gltest::V(640, 0, 0xFFFF0080),
                                         gltest::V(0, 480, 0xFF00FF80), gltest::V(640, 480, 0xFFFFFFF3)};
        gltest::Draw(gl, kPrimTriangleStrip, v, HostDrawState{});
    }

    static std::vector<u16> Locked(u32 surface) {
        DevSurfaceDesc d{};
        std::vector<u16> out;
        if (Device_Lock(surface, nullptr, &d, 1) != 0 || d.surface == nullptr) return out;
        out.resize(size_t{d.width} * d.height);
        for (u32 y = 0; y < d.height; ++y)
            std::memcpy(&out[size_t{y} * d.width], static_cast<const u8*>(d.surface) + size_t{y} * u32(d.pitch),
                        size_t{d.width} * 2);
        Device_Unlock(surface, nullptr);
        return out;
    }

    // Starts the device afresh on a table. The back end keeps its textures
    // across device starts, and a new device counts its handles' versions
    // from the start again: the textures go first, so no draw meets one left
    // by an earlier start at the same handle and version.
    void Restart(const HostGfxOps* ops) const {
        for (u32 h = 1; h <= kDevHandleCount; ++h) gl->delete_texture(h);
        Gfx_Start(ops, 640, 480);
    }

    // Starts the device on a table, captures the gradient, draws the
    // screen-copy texture as the device hands it to the host, then locks.
    Captured Capture(const HostGfxOps* ops) const {
        Restart(ops);
        DrawGradient();
        Screen_Capture();
        Captured c;
        const u32 capture = g_u32(kCaptureSurfaceWord), copy = g_u32(kScreenCopySurfaceWord);
        EXPECT_NE(capture, 0u);
        EXPECT_NE(copy, 0u);
        c.held_by_host = Dev_Handle(capture)->host_w != 0;

        gl->clear(1, 1, 0);
        const DevHandle* s = Dev_Handle(copy);
        const HostTexture tex{copy,      s->version,         s->width,
                              s->height, s->bytes_per_pixel, s->width * s->bytes_per_pixel,
                              s->pixels};
        const f32 u1 = 320.0f / static_cast<f32>(s->width), v1 = 240.0f / static_cast<f32>(s->height);
        const std::vector<TlVertex> q = {gltest::V(0, 0, 0xFFFFFFFF, 0.5f, 1, 0xFF000000u, 0, 0),
                                         gltest::V(640, 0, 0xFFFFFFFF, 0.5f, 1, 0xFF000000u, u1, 0),
                                         gltest::V(0, 480, 0xFFFFFFFF, 0.5f, 1, 0xFF000000u, 0, v1),
                                         gltest::V(640, 480, 0xFFFFFFFF, 0.5f, 1, 0xFF000000u, u1, v1)};
        gltest::Draw(gl, kPrimTriangleStrip, q, HostDrawState{}, &tex);
        c.drawn.resize(640 * 480);
        gl->read_back(c.drawn.data(), 640, 480, 640 * 2);

        c.capture = Locked(capture);
        c.screen_copy = Locked(copy);
        return c;
    }

    // How many pixels differ, and where the first one lies.
    static ::testing::AssertionResult Same(const std::vector<u16>& got, const std::vector<u16>& want, u32 width) {
        if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " vs " << want.size();
        size_t diff = 0, first = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && diff++ == 0) first = i;
        if (diff == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << diff << " pixels differ, first at (" << first % width << ", " << first / width << "): " << std::hex
               << got[first] << " vs " << want[first];
    }
};

TEST_P(ScreenCopyGl, TheCopyOnTheGlSideDrawsAsTheReadBackDid) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const HostGfxOps by_memory = ByMemory();
    const Captured old_way = Capture(&by_memory);
    const Captured gl_side = Capture(gl);
    ASSERT_FALSE(old_way.held_by_host);
    ASSERT_TRUE(gl_side.held_by_host) << "the capture went through the GL-side copy";
    EXPECT_TRUE(Same(gl_side.drawn, old_way.drawn, 640)) << "the screen-copy texture as drawn";
    EXPECT_TRUE(Same(gl_side.screen_copy, old_way.screen_copy, 512)) << "the screen-copy surface locked";
    // Copies refused by the back end leave the device reading back.
    GlBackend_SetTextureCopies(0);
    const Captured refused = Capture(gl);
    EXPECT_FALSE(refused.held_by_host);
    EXPECT_TRUE(Same(refused.drawn, old_way.drawn, 640));
    // The gradient really has every low-bit pattern the packing drops.
    bool low_bits[8] = {};
    for (u16 p : old_way.capture) low_bits[p & 7] = true;
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(low_bits[k]) << k;
}

// A lock of the capture after the GL-side copy reads it back from the host:
// the picture as the read-back delivers it, every pixel opaque.
TEST_P(ScreenCopyGl, ALockOfTheCaptureSeesThePicture) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    const HostGfxOps by_memory = ByMemory();
    const Captured old_way = Capture(&by_memory);
    Restart(gl);
    DrawGradient();
    Screen_Capture();
    const u32 capture = g_u32(kCaptureSurfaceWord);
    ASSERT_NE(Dev_Handle(capture)->host_w, 0u);
    // The picture moves on before the lock: the capture keeps what it copied.
    gl->clear(1, 1, 0x00FF00);
    const std::vector<u16> locked = Locked(capture);
    EXPECT_EQ(Dev_Handle(capture)->host_w, 0u) << "the pixels are the device's own again";
    EXPECT_TRUE(Same(locked, old_way.capture, 320));
    for (u16 p : locked) {
        ASSERT_NE(p & 0x8000, 0) << "opaque";
    }
    // A copy from the settled capture into the screen copy goes by memory and
    // still gives the picture.
    const DevRect r{0, 0, 320, 240};
    ASSERT_EQ(Device_Blt(g_u32(kScreenCopySurfaceWord), &r, capture, &r, kBltWait, nullptr), 0u);
    const std::vector<u16> copy = Locked(g_u32(kScreenCopySurfaceWord));
    EXPECT_TRUE(Same(copy, old_way.screen_copy, 512));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenCopyGl, ::testing::Values(1, 3));

}  // namespace
