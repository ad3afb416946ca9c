// The composed image and the screen copy: the box, sizes and texels of an
// image of tiles, reuse and redraw, a second image in one frame, tiles off
// the staging surface, and the capture of the finished picture.
#include <gtest/gtest.h>

#include "gfx/device/glyph_textures.h"
#include "gfx/core/packets.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/memory.h"
#include "support/vram_fixture.h"

using namespace vramtest;

namespace {

constexpr u32 kClut = Clut(0, 505);

void SetTile(u32 n, i16 x, i8 y, u32 w8, u32 h8, u16 tpage, u8 u, u8 v) {
    const ImageTile t{x, static_cast<u8>(y), static_cast<u8>(w8 | (h8 << 4)), tpage, u, v};
    g_write(kImageTileList + 8 * n, &t, sizeof t);
}

// Page 3 as 4-bit texels: texel (u, v) has index (u + 2 v) % 15 + 1 (never
// 0), except the texels on the diagonal u == v, which are 0.
u32 Index(u32 u, u32 v) { return u == v ? 0 : (u + 2 * v) % 15 + 1; }

void FillPage3() {
    for (u32 v = 0; v < 256; ++v)
        for (u32 b = 0; b < 128; ++b)
            g_set_u8(Vram_Addr(3 * 64, v) + b, static_cast<u8>(Index(2 * b, v) | (Index(2 * b + 1, v) << 4)));
    for (u32 i = 0; i < 16; ++i) SetPx(i, 505, i == 0 ? 0 : static_cast<u16>(0x1000 + 0x21 * i));
}

u16 Colour(u32 index) { return static_cast<u16>(Tex_DeviceColour(Px(index, 505))); }

ComposedImage Img() { return g_ref<ComposedImage>(kComposedImageAddr); }

class Images : public VramTest {};

TEST_F(Images, TwoTilesSideBySideMakeOneImageOfTheirBox) {
    FillPage3();
    SetTile(10, -16, 0, 2, 2, 3, 0, 0);
    SetTile(11, 0, 0, 2, 2, 3, 16, 0);
    EXPECT_EQ(Image_Bind(10, 2, kClut), 0u);
    const ComposedImage r = Img();
    EXPECT_EQ(r.left, -16);
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 16);
    EXPECT_EQ(r.width, 32);
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(r.tex_width, 32);
    EXPECT_EQ(r.tex_height, 16);
    EXPECT_EQ(r.tile_count, 2);
    EXPECT_EQ(r.clut, kClut);
    EXPECT_EQ(r.checksum, g_u32(kImageTileList + 80) + g_u32(kImageTileList + 84) + g_u32(kImageTileList + 88) +
                              g_u32(kImageTileList + 92));
    EXPECT_EQ(r.used, 1);
    EXPECT_EQ(r.uses, 1);
    EXPECT_EQ(Dev_TextureHandle(), r.texture);
    const DevHandle* s = SurfaceOf(r.texture);
    ASSERT_EQ(s->width, 32u);
    ASSERT_EQ(s->height, 16u);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 32; ++x) ASSERT_EQ(Texel(r.texture, x, y), Colour(Index(x, y))) << x << "," << y;
}

TEST_F(Images, LaterTilesDrawOverEarlierOnesExceptWhereTransparentAndMirror) {
    FillPage3();
    SetTile(0, 0, 0, 1, 1, 3, 0, 0);                                          // diagonal transparent
    SetTile(1, 0, 0, 1, 1, 3 | kImageTileMirrorX | kImageTileMirrorY, 8, 0);  // over it, mirrored
    Image_Bind(0, 2, kClut);
    const ComposedImage r = Img();
    ASSERT_EQ(r.width, 8);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const u32 top = Index(8 + 7 - x, 7 - y);
            ASSERT_EQ(Texel(r.texture, x, y), Colour(top != 0 ? top : Index(x, y))) << x << "," << y;
        }
}

TEST_F(Images, EightBitTileWordsReadFromByteUAndTheLowerHalf) {
    // A tile with colour-mode bits reads its nibbles from byte u, not u / 2;
    // page bit 4 moves it to line 256 + v.
    for (u32 b = 0; b < 8; ++b) g_set_u8(Vram_Addr(5 * 64, 256 + 3) + 12 + b, static_cast<u8>(0x21 + 0x22 * (b & 3)));
    for (u32 i = 0; i < 16; ++i) SetPx(i, 505, static_cast<u16>(0x100 + i));
    SetTile(0, 4, -2, 1, 1, static_cast<u16>(16 + 5) | (1 << 7), 12, 3);
    Image_Bind(0, 1, kClut);
    const ComposedImage r = Img();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.bottom, 6);
    EXPECT_EQ(r.tex_width, 16);
    EXPECT_EQ(r.tex_height, 8);
    // Image pixel (4 + i, 0) is tile texel (i, 0).
    for (u32 i = 0; i < 8; ++i) {
        const u8 b = g_u8(Vram_Addr(5 * 64, 259) + 12 + i / 2);
        EXPECT_EQ(Texel(r.texture, 4 + i, 0), Tex_DeviceColour(0x100 + ((b >> (4 * (i & 1))) & 15))) << i;
    }
}

TEST_F(Images, TheSameImageIsReusedAndRedrawnWhenItsPaletteChanges) {
    FillPage3();
    SetTile(0, 0, 0, 2, 2, 3, 0, 0);
    Image_Bind(0, 1, kClut);
    const ComposedImage first = Img();
    const u32 v = SurfaceOf(first.texture)->version;
    Glyph_ClearUsed();
    Image_Bind(0, 1, kClut);
    EXPECT_EQ(Img().texture, first.texture);
    EXPECT_EQ(SurfaceOf(first.texture)->version, v) << "nothing drawn again";
    EXPECT_EQ(Img().uses, 2);

    for (u32 i = 0; i < 16; ++i) g_set_u16(kBuf + 2 * i, static_cast<u16>(0x4000 + i));
    Vram_WriteClut(Rect(0, 505, 16, 1), kBuf);
    Image_Bind(0, 1, kClut);  // used in this frame: unchanged
    EXPECT_EQ(SurfaceOf(first.texture)->version, v);
    Glyph_ClearUsed();
    Image_Bind(0, 1, kClut);
    EXPECT_EQ(Img().texture, first.texture) << "redrawn into its own surface";
    EXPECT_GT(SurfaceOf(first.texture)->version, v);
    EXPECT_EQ(Img().version, Palette_Version(505));
    EXPECT_EQ(Texel(first.texture, 1, 0), Tex_DeviceColour(0x4000 + Index(1, 0)));
}

TEST_F(Images, ASecondDifferentImageInOneFrameIsDrawnUntextured) {
    FillPage3();
    SetTile(0, 0, 0, 2, 2, 3, 0, 0);
    SetTile(1, 0, 0, 1, 1, 3, 0, 0);
    Image_Bind(0, 1, kClut);
    const ComposedImage first = Img();
    auto used = [] {
        u32 n = 0;
        for (u32 h = 1; h <= kDevHandleCount; ++h) n += Dev_Handle(h)->kind != kDevFree;
        return n;
    };
    const u32 handles = used();
    EXPECT_EQ(Image_Bind(1, 1, kClut), kImageNoRecord);
    EXPECT_EQ(Dev_TextureHandle(), 0u);
    EXPECT_EQ(std::memcmp(&first, g_ptr(kComposedImageAddr), sizeof first), 0) << "the record is left alone";
    Glyph_ClearUsed();
    EXPECT_EQ(Image_Bind(1, 1, kClut), 0u);
    EXPECT_EQ(Img().width, 8);
    EXPECT_EQ(SurfaceOf(Img().texture)->width, 8u);
    EXPECT_EQ(used(), handles) << "the old surface and texture are released";
}

TEST_F(Images, TilesOffTheStagingSurfaceAreClipped) {
    FillPage3();
    SetTile(0, 60, 100, 15, 15, 3, 0, 0);   // staging x 220..339, y 228..347
    SetTile(1, -300, -128, 1, 1, 3, 0, 0);  // wholly left of it
    Image_Bind(0, 2, kClut);
    const ComposedImage r = Img();
    EXPECT_EQ(r.left, -300);
    EXPECT_EQ(r.right, 180);
    EXPECT_EQ(r.top, -128);
    EXPECT_EQ(r.bottom, 220);
    EXPECT_EQ(r.width, 480);
    EXPECT_EQ(r.height, 348);
    EXPECT_EQ(r.tex_width, 512);
    EXPECT_EQ(r.tex_height, 512);
    // Image pixel (x, y) is staging pixel (x - 140, y): tile texel (i, j) at (360 + i, 228 + j).
    const u32 tex = r.texture;
    EXPECT_EQ(Texel(tex, 360 + 1, 228), Colour(Index(1, 0)));
    EXPECT_EQ(Texel(tex, 360 + 35, 228 + 27), Colour(Index(35, 27)));
    EXPECT_EQ(Texel(tex, 360 + 36, 228 + 1), 0u) << "past the staging surface";
    EXPECT_EQ(Texel(tex, 361, 228 + 28), 0u);
    EXPECT_EQ(Texel(tex, 0, 0), 0u);
}

TEST_F(Images, ScreenCaptureKeepsThePictureInA512By256Texture) {
    rec.read_back_pixel = 0x8421;
    Screen_Capture();
    EXPECT_EQ(g_u16(kCaptureWidthWord), 320);
    EXPECT_EQ(g_u16(kCaptureHeightWord), 240);
    EXPECT_EQ(g_u16(kScreenCopyTexWidth), 512);
    EXPECT_EQ(g_u16(kScreenCopyTexHeight), 256);
    EXPECT_EQ(g_f32(kCaptureScale), 1.0f);
    const DevHandle* cap = Dev_Handle(g_u32(kCaptureSurfaceWord));
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->width, 320u);
    EXPECT_EQ(cap->height, 240u);
    const u32 tex = g_u32(kScreenCopyTextureWord);
    EXPECT_EQ(SurfaceHandleOf(tex), g_u32(kScreenCopySurfaceWord));
    for (u32 y : {0u, 120u, 239u}) {
        EXPECT_EQ(Texel(tex, 0, y), 0x8421u);
        EXPECT_EQ(Texel(tex, 319, y), 0x8421u);
        EXPECT_EQ(Texel(tex, 320, y), 0u);
    }
    EXPECT_EQ(Texel(tex, 0, 240), 0u);
    EXPECT_FALSE(rec.Of(HostCall::ReadBack).empty());

    // Later captures reuse the surfaces.
    const u32 handles = g_u32(kCaptureSurfaceWord) + tex;
    rec.read_back_pixel = 0x801F;
    Screen_Capture();
    EXPECT_EQ(g_u32(kCaptureSurfaceWord) + g_u32(kScreenCopyTextureWord), handles);
    EXPECT_EQ(Texel(tex, 100, 100), 0x801Fu);
}

// A host that copies on its own side gets both copies of the capture and no
// read-back; the pixels stay with it until a lock, or a copy by memory, needs
// them, and a second capture with a new picture is copied over again.
TEST_F(Images, WithCopiesOnTheHostSideTheCaptureIsReadOnlyWhenNeeded) {
    rec.host_copies = true;
    rec.read_back_pixel = 0x8421;
    Screen_Capture();
    const u32 cap = g_u32(kCaptureSurfaceWord), copy = g_u32(kScreenCopySurfaceWord);
    const auto copies = rec.Of(HostCall::CopyToTexture);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->a, cap);
    EXPECT_EQ(copies[0]->b, 0u) << "from the picture";
    EXPECT_EQ(copies[1]->a, copy);
    EXPECT_EQ(copies[1]->b, cap);
    for (const RecordedHostCall* c : copies) {
        EXPECT_EQ(c->c, 320u);
        EXPECT_EQ(c->d, 240u);
    }
    EXPECT_TRUE(rec.Of(HostCall::ReadBack).empty());
    EXPECT_TRUE(rec.Of(HostCall::ReadTexture).empty());
    EXPECT_EQ(Texel(copy, 0, 0), 0u) << "the device's own pixels are not written";

    DevSurfaceDesc d{};
    ASSERT_EQ(Device_Lock(cap, nullptr, &d, 1), 0u);
    Device_Unlock(cap, nullptr);
    ASSERT_EQ(rec.Of(HostCall::ReadTexture).size(), 1u);
    EXPECT_EQ(rec.Last(HostCall::ReadTexture)->a, cap);
    EXPECT_EQ(Texel(cap, 0, 0), 0x8421u);
    EXPECT_EQ(Texel(cap, 319, 239), 0x8421u);

    // The capture is the device's own now: the next copy from it goes by
    // memory, and the screen copy is read from the host before it is written.
    rec.calls.clear();
    const DevRect r{0, 0, 320, 240};
    ASSERT_EQ(Device_Blt(copy, &r, cap, &r, kBltWait, nullptr), 0u);
    EXPECT_TRUE(rec.Of(HostCall::CopyToTexture).empty());
    ASSERT_EQ(rec.Of(HostCall::ReadTexture).size(), 1u);
    EXPECT_EQ(rec.Last(HostCall::ReadTexture)->a, copy);
    EXPECT_EQ(Texel(copy, 319, 239), 0x8421u);
    EXPECT_EQ(Texel(copy, 320, 0), 0u);

    rec.calls.clear();
    rec.read_back_pixel = 0x801F;
    Screen_Capture();
    EXPECT_EQ(rec.Of(HostCall::CopyToTexture).size(), 2u);
    ASSERT_EQ(Device_Lock(copy, nullptr, &d, 1), 0u);
    Device_Unlock(copy, nullptr);
    EXPECT_EQ(Texel(copy, 100, 100), 0x801Fu);
    EXPECT_EQ(Texel(copy, 320, 0), 0u);
}

TEST(TexSize, PowersOfTwoFromTheMinimumUpToTheMaximum) {
    FreshGuest();
    g_set_u8(kTexSizeFlags, 2);
    g_set_u32(kTexMinWidth, 8);
    g_set_u32(kTexMinHeight, 8);
    g_set_u32(kTexMaxWidth, 1024);
    g_set_u32(kTexMaxHeight, 1024);
    const u32 cases[][2] = {{0, 8},     {1, 8},     {8, 8},       {9, 16},     {32, 32},
                            {240, 256}, {320, 512}, {1024, 1024}, {5000, 1024}};
    for (const auto& c : cases) EXPECT_EQ(Tex_SizeFor(c[0], false), c[1]) << c[0];
    g_set_u32(kTexMaxHeight, 128);
    EXPECT_EQ(Tex_SizeFor(240, true), 128u);
    g_set_u8(kTexSizeFlags, 0);
    EXPECT_EQ(Tex_SizeFor(100, false), 100u);
    EXPECT_EQ(Tex_SizeFor(3, false), 8u);
}

}  // namespace
