// The room picture on real OpenGL (offscreen), at window scale 1 and 2: the
// plate is drawn from a 512x256 texture with linear filtering, and its last
// window column and row must show the picture's own last column and row, not
// a blend with the empty texels past it.
#include <gtest/gtest.h>

#include "gfx/device/present.h"
#include "guest/memory.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kPicture = 0x6C1500;
// 15-bit picture pixels (red bits 0-4, green 5-9, blue 10-14) and the window
// colours they show as (each 5-bit channel widened to 8 bits, v << 3 | v >> 2).
constexpr u16 kInside = (25 << 10) | (21 << 5) | 5;  // 41,173,206
constexpr u16 kRight = (3 << 10) | (30 << 5) | 28;   // the last column: 231,247,24
constexpr u16 kBottom = (31 << 10) | (2 << 5) | 12;  // the last row: 99,16,255
constexpr u32 Widened(u32 v) { return (v << 3) | (v >> 2); }
constexpr u32 Shown(u16 p) { return Widened(p & 31u) << 16 | Widened((p >> 5) & 31u) << 8 | Widened((p >> 10) & 31u); }

class PlateGl : public GuestGlTest, public ::testing::WithParamInterface<i32> {
   protected:
    i32 Scale() const override { return GetParam(); }
    // A platform of its own: the back end keys its textures by surface handle
    // and version, which a fresh device hands out again, so a texture an
    // earlier test left there would stand in for the plate's.
    void SetUp() override {
        HeadlessGl_Close();
        GuestGlTest::SetUp();
    }
    void TearDown() override { HeadlessGl_Close(); }

    void SetPixel(u32 x, u32 y, u16 p) { g_set_u16(kPicture + 640 * y + 2 * x, p); }
};

TEST_P(PlateGl, TheLastColumnAndRowShowThePicturesOwnColours) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    for (u32 y = 0; y < 240; ++y)
        for (u32 x = 0; x < 320; ++x) SetPixel(x, y, x == 319 ? kRight : y == 239 ? kBottom : kInside);
    Bg_DrawPlate(kPicture, 0);

    const i32 s = GetParam();
    const i32 w = 640 * s, h = 480 * s;
    const i32 texel = 2 * s;  // window pixels a picture pixel covers
    // Away from the corner (where the last column and row meet and blend):
    // every pixel of the last window column and of the last window row.
    int bad_right = 0, bad_bottom = 0;
    for (i32 y = 0; y < h - 2 * texel; ++y) bad_right += !RgbNear(HeadlessGl_Pixel(w - 1, y), Shown(kRight), 2);
    for (i32 x = 0; x < w - 2 * texel; ++x) bad_bottom += !RgbNear(HeadlessGl_Pixel(x, h - 1), Shown(kBottom), 2);
    EXPECT_EQ(bad_right, 0) << "first: " << std::hex << HeadlessGl_Pixel(w - 1, 100);
    EXPECT_EQ(bad_bottom, 0) << "first: " << std::hex << HeadlessGl_Pixel(100, h - 1);
    // The picture inside, and the left and top edges, as they were.
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(w / 2, h / 2), Shown(kInside), 2));
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(0, h / 2), Shown(kInside), 2));
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(w / 2, 0), Shown(kInside), 2));
}

INSTANTIATE_TEST_SUITE_P(Scales, PlateGl, ::testing::Values(1, 2));

}  // namespace
