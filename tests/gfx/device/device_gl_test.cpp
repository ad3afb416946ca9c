// The device on the real OpenGL back end (offscreen): an image draw and a
// surface blitted into the picture land on screen, and a surface's texture is
// uploaded again only after its version changed.
#include <gtest/gtest.h>

#include "support/device_fixture.h"
#include "support/gl_test_util.h"
#include "support/headless_gl.h"

using namespace devtest;
using gltest::RgbNear;

namespace {

class DeviceGl : public HeadlessGlTest {
   protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
    }
};

TEST_F(DeviceGl, DrawImageLandsOnScreen) {
    // 2 x 2 BGRA pixels: red, green / blue, white.
    const u32 image[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    Gfx_DrawImage(0x7FFFFF00, 1, image, 2, 2, 4, 100, 100, 300, 300);
    // Texel centres fall at a quarter and three quarters of the rectangle.
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(150, 150), 0xFF0000, 4));
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(250, 150), 0x00FF00, 4));
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(150, 250), 0x0000FF, 4));
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(250, 250), 0xFFFFFF, 4));
    EXPECT_EQ(HeadlessGl_Pixel(50, 50), 0x000000u) << "cleared by start-up";
    EXPECT_EQ(HeadlessGl_Pixel(350, 200), 0x000000u);
}

TEST_F(DeviceGl, SurfaceBlittedIntoThePictureIsUploadedPerVersion) {
    const u32 s = NewSurface(4, 4, 2);
    DevBltFx fx{};
    fx.fill_colour = 0xFC00;  // opaque red in 1-5-5-5
    ASSERT_EQ(Device_Blt(s, nullptr, 0, nullptr, kBltColorFill, &fx), 0u);

    u32& uploads = Gl_Stats()->uploads;
    const u32 first = uploads;
    const u32 back = g_u32(kDevBackSurfaceWord);
    ASSERT_EQ(Device_Blt(back, nullptr, s, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0xFF0000u);
    EXPECT_EQ(HeadlessGl_Pixel(5, 475), 0xFF0000u) << "stretched over the whole window";
    EXPECT_EQ(uploads - first, 1u);

    Device_Blt(back, nullptr, s, nullptr, 0, nullptr);
    EXPECT_EQ(uploads - first, 1u) << "same version, no upload";

    // New pixels behind two unlocks: one upload at the next draw.
    u16* p = reinterpret_cast<u16*>(Pixels(s));
    for (u32 i = 0; i < 16; ++i) p[i] = 0x83E0;  // green
    Device_Unlock(s, nullptr);
    Device_Unlock(s, nullptr);
    Device_Blt(back, nullptr, s, nullptr, 0, nullptr);
    EXPECT_EQ(uploads - first, 2u);
    EXPECT_EQ(HeadlessGl_Pixel(320, 240), 0x00FF00u);
}

}  // namespace
