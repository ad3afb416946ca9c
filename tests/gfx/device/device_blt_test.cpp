// Blt between surfaces (fill, copy, scaled copy, conversion), Blt into the
// window's picture, and the stretched image draw, through the recording host.
#include <gtest/gtest.h>

#include <vector>

#include "support/device_fixture.h"

using namespace devtest;

namespace {

// Blts take one of two paths depending on the destination. Between ordinary surfaces the device
// works on pixels in memory, and a blt that changes something raises the destination's version by
// one; the tests read those pixels and versions directly. When the destination is the window's
// picture the work goes to the host as a clear or a textured strip, which the recorder keeps for
// inspection. A copy out of the picture needs a read-back from the host first. Tests that look at
// a single step clear the recorder before it, as calls pile up in order.
class DeviceBlt : public DeviceTest {
   protected:
    u32 Back() const { return g_u32(kDevBackSurfaceWord); }
    u32 Front() const { return g_u32(kDevFrontSurfaceWord); }
};

DevBltFx Fx(u32 colour) {
    DevBltFx fx{};
    // The structure carries its own size, and the zero initialisation leaves the fields not set
    // here at 0.
    fx.size = sizeof fx;
    fx.fill_colour = colour;
    return fx;
}

// Every pixel of a surface, row by row.
std::vector<u32> All(u32 surface) {
    // Width and height come from the handle, so the result has width * height entries and two
    // surfaces can be compared only if their sizes match.
    const DevHandle* s = Dev_Handle(surface);
    std::vector<u32> out;
    for (u32 y = 0; y < s->height; ++y)
        for (u32 x = 0; x < s->width; ++x) out.push_back(Get(surface, x, y));
    return out;
}

// Fill: only the part of the rectangle inside the surface, 2 or 4 bytes a pixel.
TEST_F(DeviceBlt, FillCoversTheRectangleInsideTheSurface) {
    for (u32 bpp : {2u, 4u}) {
        const u32 s = NewSurface(6, 4, bpp);
        ASSERT_NE(Pixels(s), nullptr);
        const u32 v0 = Dev_Handle(s)->version;
        // Rectangles are left, top, right, bottom, with right and bottom exclusive. Clipped to the
        // 6 by 4 surface this one covers all columns of rows 1 to 3, so row 0 must stay 0.
        const DevRect r{-2, 1, 9, 7};  // left of, right of and below the surface
        const DevBltFx fx = Fx(0xA1B2C3D4);
        EXPECT_EQ(Device_Blt(s, &r, 0, nullptr, kBltColorFill | kBltWait, &fx), 0u);
        // A 2-byte surface takes the low half of the fill colour as it is, without converting it
        // from 4-byte form.
        const u32 colour = bpp == 4 ? 0xA1B2C3D4 : 0xC3D4;
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 6; ++x) EXPECT_EQ(Get(s, x, y), y >= 1 ? colour : 0u) << bpp << ": " << x << "," << y;
        EXPECT_EQ(Dev_Handle(s)->version, v0 + 1);

        // No rectangle: the whole surface; no effects: colour 0.
        EXPECT_EQ(Device_Blt(s, nullptr, 0, nullptr, kBltColorFill, nullptr), 0u);
        for (u32 p : All(s)) EXPECT_EQ(p, 0u);
    }
    EXPECT_EQ(rec.calls.size(), 0u) << "surfaces that are not the picture stay with the device";
}

TEST_F(DeviceBlt, FillOfThePictureClearsItsColour) {
    const DevBltFx fx = Fx(0x00336699);
    const DevRect r{10, 10, 20, 20};
    EXPECT_EQ(Device_Blt(Front(), &r, 0, nullptr, kBltColorFill, &fx), 0u);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].kind, HostCall::Clear);
    EXPECT_EQ(rec.calls[0].a, 1u);
    EXPECT_EQ(rec.calls[0].b, 0u) << "not depth";
    EXPECT_EQ(rec.calls[0].c, 0x336699u);
    // The fill went to the host alone, so the picture's surface has still not been given pixel
    // memory.
    EXPECT_EQ(Dev_Handle(Front())->pixels, nullptr);
}

TEST_F(DeviceBlt, CopyOfEqualRectanglesKeepsThePixels) {
    const u32 src = NewSurface(8, 8, 2), dst = NewSurface(8, 8, 2);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) Put(src, x, y, 0x100 * y + x);
    const u32 v0 = Dev_Handle(dst)->version;
    // Both rectangles are 3 by 3, so nothing is scaled. Destination (4,0) takes source (1,2),
    // hence the x - 3 and y + 2 in the expected value, 0x201 for that pixel.
    const DevRect rs{1, 2, 4, 5}, rd{4, 0, 7, 3};
    EXPECT_EQ(Device_Blt(dst, &rd, src, &rs, kBltWait, nullptr), 0u);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x) {
            const bool in = x >= 4 && x < 7 && y < 3;
            EXPECT_EQ(Get(dst, x, y), in ? 0x100 * (y + 2) + (x - 3) : 0u) << x << "," << y;
        }
    EXPECT_EQ(Dev_Handle(dst)->version, v0 + 1);
    EXPECT_EQ(Dev_Handle(src)->version, 0u);

    // Whole surfaces, no rectangles.
    EXPECT_EQ(Device_Blt(dst, nullptr, src, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(All(dst), All(src));
}

TEST_F(DeviceBlt, ScaledCopyPicksSourcePixelsByIntegerScaling) {
    const u32 small = NewSurface(2, 2, 4), big = NewSurface(4, 4, 4);
    Put(small, 0, 0, 0x11);
    Put(small, 1, 0, 0x22);
    Put(small, 0, 1, 0x33);
    Put(small, 1, 1, 0x44);
    // Going from 2 to 4 pixels, destination column x takes source column x * 2 / 4 rounded down,
    // so columns 0 to 3 read 0, 0, 1, 1; rows work the same way.
    EXPECT_EQ(Device_Blt(big, nullptr, small, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(All(big), (std::vector<u32>{0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x33,
                                          0x33, 0x44, 0x44}));

    // Down: every other pixel, starting at the rectangle's corner.
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) Put(big, x, y, 0x10 * y + x);
    EXPECT_EQ(Device_Blt(small, nullptr, big, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(All(small), (std::vector<u32>{0x00, 0x02, 0x20, 0x22}));

    // A source rectangle passing the surface's edge: those pixels are skipped.
    const u32 dst = NewSurface(4, 1, 4);
    // Four source columns map to four destination columns, so the scale is 1 and only the edge
    // matters: columns 2 and 3 are copied, and the other two pixels keep 0xEE.
    const DevRect rs{2, 0, 6, 1};  // columns 4 and 5 are outside big
    const DevRect rd{0, 0, 4, 1};
    for (u32 x = 0; x < 4; ++x) Put(dst, x, 0, 0xEE);
    EXPECT_EQ(Device_Blt(dst, &rd, big, &rs, 0, nullptr), 0u);
    EXPECT_EQ(All(dst), (std::vector<u32>{0x02, 0x03, 0xEE, 0xEE}));
}

// Pixels between 2-byte (1-5-5-5) and 4-byte (A8R8G8B8) surfaces.
TEST_F(DeviceBlt, CopyConvertsBetweenPixelSizes) {
    // Five-bit channels widen by a shift of 3 without filling the low bits, so 0x1F becomes 0xF8
    // and not 0xFF. Going down, 0x80 >> 3 is 0x10 in each channel, and with the alpha bit that
    // makes 0xC210.
    struct {
        u32 from_bpp, pixel, to;
    } const cases[] = {
        {2, 0x801F, 0xFF0000F8},  // blue, opaque
        {2, 0x7C00, 0x00F80000},  // red, no alpha bit
        {2, 0x03E0, 0x0000F800},  // green
        {2, 0x7FFF, 0x00F8F8F8}, {2, 0x0000, 0x00000000}, {4, 0xFFFFFFFF, 0xFFFF},
        {4, 0xFF808080, 0xC210}, {4, 0x7F0000F8, 0x001F},  // alpha below 0x80 gives no bit 15
        {4, 0x00070707, 0x0000},                           // only the top five bits of a channel count
    };
    for (const auto& c : cases) {
        // 6 minus the source size gives the other size, 2 to 4 or 4 to 2.
        const u32 from = NewSurface(1, 1, c.from_bpp), to = NewSurface(1, 1, 6 - c.from_bpp);
        Put(from, 0, 0, c.pixel);
        EXPECT_EQ(Device_Blt(to, nullptr, from, nullptr, 0, nullptr), 0u);
        EXPECT_EQ(Get(to, 0, 0), c.to) << std::hex << c.pixel;
        Device_Release(from);
        Device_Release(to);
    }
}

TEST_F(DeviceBlt, ImageIntoThePictureIsDrawnStretched) {
    const u32 img = NewSurface(320, 240, 2);
    Put(img, 0, 0, 0x801F);
    // Each unlock counts as a change of the image, so two of them bring its version to 2, the
    // value the host must see with the texture.
    Device_Unlock(img, nullptr);
    Device_Unlock(img, nullptr);
    rec.calls.clear();
    EXPECT_EQ(Device_Blt(Back(), nullptr, img, nullptr, kBltWait, nullptr), 0u);
    ASSERT_EQ(rec.calls.size(), 1u);
    const RecordedHostCall& d = rec.calls[0];
    ASSERT_EQ(d.kind, HostCall::Draw);
    EXPECT_EQ(d.type, kPrimTriangleStrip);
    ASSERT_EQ(d.count, 4u);
    EXPECT_EQ(d.vertices[0].x, 0.0f);
    EXPECT_EQ(d.vertices[0].y, 0.0f);
    // Vertex 3 is the strip's bottom right corner. Without a destination rectangle the image is
    // stretched over the whole 640 by 480 picture.
    EXPECT_EQ(d.vertices[3].x, 640.0f);
    EXPECT_EQ(d.vertices[3].y, 480.0f);
    ASSERT_TRUE(d.has_texture);
    EXPECT_EQ(d.texture.handle, img);
    EXPECT_EQ(d.texture.version, 2u);
    EXPECT_EQ(d.texture.width, 320u);
    EXPECT_EQ(d.texture.height, 240u);
    EXPECT_EQ(d.texture.pitch, 640u);
    // The recorder holds the texture as bytes, low byte first, so the first pixel is put together
    // from two of them.
    EXPECT_EQ(d.pixels[0] | d.pixels[1] << 8, 0x801F);
    EXPECT_EQ(Dev_Handle(img)->version, 2u) << "the picture is not a surface version";

    // Into a given rectangle.
    rec.calls.clear();
    const DevRect rd{100, 50, 260, 170};
    Device_Blt(Back(), &rd, img, nullptr, 0, nullptr);
    ASSERT_EQ(rec.Of(HostCall::Draw).size(), 1u);
    EXPECT_EQ(rec.calls[0].vertices[0].x, 100.0f);
    EXPECT_EQ(rec.calls[0].vertices[0].y, 50.0f);
    EXPECT_EQ(rec.calls[0].vertices[3].x, 260.0f);
    EXPECT_EQ(rec.calls[0].vertices[3].y, 170.0f);

    // A source rectangle draws nothing; so does the picture into the picture,
    // though the source picture surface is read back first.
    rec.calls.clear();
    // The rectangle covers the whole image, which shows that it is the presence of a source
    // rectangle that stops the draw, not its size.
    const DevRect rs{0, 0, 320, 240};
    EXPECT_EQ(Device_Blt(Back(), nullptr, img, &rs, 0, nullptr), 0u);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(Device_Blt(Front(), nullptr, Back(), nullptr, 0, nullptr), 0u);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].kind, HostCall::ReadBack);
}

// A copy out of the picture takes the picture as it is now.
TEST_F(DeviceBlt, CopyFromThePictureReadsItBackFirst) {
    rec.read_back_pixel = 0x83E0;
    const u32 cap = NewSurface(320, 240, 2);
    EXPECT_EQ(Device_Blt(cap, nullptr, Back(), nullptr, 0, nullptr), 0u);
    ASSERT_NE(rec.Last(HostCall::ReadBack), nullptr);
    // 1280 is one row of 640 pixels at 2 bytes each. The picture is then scaled down to 320 by
    // 240, and both far corners of the result must hold the host's pixel.
    EXPECT_EQ(rec.Last(HostCall::ReadBack)->c, 1280u);
    EXPECT_EQ(Get(cap, 0, 0), 0x83E0u);
    EXPECT_EQ(Get(cap, 319, 239), 0x83E0u);
    EXPECT_EQ(Dev_Handle(cap)->version, 1u);
}

TEST_F(DeviceBlt, RefusedAndEmptyBlts) {
    const u32 s = NewSurface(4, 4, 2);
    u32 alias = 0;
    // The alias is a second handle obtained from s; it is refused both as destination and as
    // source, although s itself is valid in either place.
    Device_GetAttachedSurface(s, 0, &alias);
    EXPECT_EQ(Device_Blt(0, nullptr, s, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(Device_Blt(alias, nullptr, s, nullptr, 0, nullptr), 1u) << "an alias is no destination";
    EXPECT_EQ(Device_Blt(2048, nullptr, s, nullptr, kBltColorFill, nullptr), 1u);
    EXPECT_EQ(Device_Blt(s, nullptr, 0, nullptr, 0, nullptr), 1u) << "a copy needs a source";
    EXPECT_EQ(Device_Blt(s, nullptr, alias, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(Device_Blt(s, nullptr, NewSurface(0, 4, 2), nullptr, 0, nullptr), 1u) << "a source without memory";

    const u32 v0 = Dev_Handle(s)->version;
    const u32 src = NewSurface(4, 4, 2);
    // The three rectangles have no width, no height, and a right edge left of the left one. Unlike
    // the refusals above, these return 0, but they leave the version alone.
    for (const DevRect r : {DevRect{1, 1, 1, 3}, DevRect{0, 2, 4, 2}, DevRect{3, 0, 1, 4}})
        EXPECT_EQ(Device_Blt(s, &r, src, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(Dev_Handle(s)->version, v0) << "nothing copied, no new version";
}

// ---- the image draw -----------------------------------------------------------------

TEST_F(DeviceBlt, DrawImageIsOneStripWithLinearFilteringOnly) {
    std::vector<u8> pixels(3 * 2 * 4, 0x5A);
    Gfx_DrawImage(0x7FFFFF00, 9, pixels.data(), 3, 2, 4, 10, 20, 110, 70);
    ASSERT_EQ(rec.calls.size(), 1u);
    const RecordedHostCall& d = rec.calls[0];
    EXPECT_EQ(d.type, kPrimTriangleStrip);
    ASSERT_EQ(d.count, 4u);
    // Strip order is top left, top right, bottom left, bottom right, and the texture corners must
    // follow the same order or the image would come out mirrored or twisted.
    const f32 xy[4][2] = {{10, 20}, {110, 20}, {10, 70}, {110, 70}};
    const f32 uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (u32 i = 0; i < 4; ++i) {
        const TlVertex& v = d.vertices[i];
        EXPECT_EQ(v.x, xy[i][0]) << i;
        EXPECT_EQ(v.y, xy[i][1]) << i;
        EXPECT_EQ(v.u, uv[i][0]) << i;
        EXPECT_EQ(v.v, uv[i][1]) << i;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v.specular, 0u);
    }
    HostDrawState want{};
    want.linear_filter = 1;
    ASSERT_TRUE(d.has_state);
    // Comparing the whole structure, not single fields, makes the test fail on any other state
    // that is set.
    EXPECT_EQ(std::memcmp(&d.state, &want, sizeof want), 0);
    ASSERT_TRUE(d.has_texture);
    EXPECT_EQ(d.texture.handle, 0x7FFFFF00u);
    EXPECT_EQ(d.texture.version, 9u);
    EXPECT_EQ(d.texture.width, 3u);
    EXPECT_EQ(d.texture.height, 2u);
    EXPECT_EQ(d.texture.bytes_per_pixel, 4u);
    EXPECT_EQ(d.texture.pitch, 12u);
    EXPECT_EQ(d.pixels, pixels);

    // The device's own states do not leak into it.
    Device_SetRenderState(kRsAlphaBlendEnable, 1);
    Device_SetRenderState(kRsFogEnable, 1);
    rec.calls.clear();
    Gfx_DrawImage(1, 0, pixels.data(), 3, 2, 4, 0, 0, 1, 1);
    EXPECT_EQ(std::memcmp(&rec.calls.at(0).state, &want, sizeof want), 0);

    rec.calls.clear();
    // A zero width and a zero height are tried separately, so each must be caught by itself.
    Gfx_DrawImage(1, 0, pixels.data(), 0, 2, 4, 0, 0, 1, 1);
    Gfx_DrawImage(1, 0, pixels.data(), 3, 0, 4, 0, 0, 1, 1);
    EXPECT_TRUE(rec.calls.empty()) << "nothing for a zero size";
}

}  // namespace
