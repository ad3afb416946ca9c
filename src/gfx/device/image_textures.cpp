// The composed image (tiles of video memory drawn into one texture) and the
// screen copy (the finished picture kept as a texture for the next frame).
#include <algorithm>
#include <cstring>

#include "gfx/device/device.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/core/packets.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/memory.h"

namespace {

constexpr i32 kOriginX = 160;  // where an image's origin lies in the staging surface
constexpr i32 kOriginY = 128;
constexpr i32 kStagingSize = 256;
constexpr u32 kCaptureWidth = 320;
constexpr u32 kCaptureHeight = 240;

ComposedImage& Image() noexcept { return g_ref<ComposedImage>(kComposedImageAddr); }
GuestAddr TileAddr(u32 first, u32 n) noexcept { return kImageTileList + sizeof(ImageTile) * (first + n); }

// The 32-bit sum of the two words of every tile record.
u32 Checksum(u32 first, u32 count) noexcept {
    u32 sum = 0;
    for (u32 t = 0; t < count; ++t) sum += g_u32(TileAddr(first, t)) + g_u32(TileAddr(first, t) + 4);
    return sum;
}

struct Box {
    i32 left = 0, right = 0, top = 0, bottom = 0;
};

// Draws one 4-bit tile into the staging pixels with its top left at
// (160 + x offset, 128 + y offset); transparent texels leave what is there,
// and pixels outside the staging surface are dropped.
void DrawTile(const ImageTile& t, const u16* pal, u8* pixels, u32 pitch) noexcept {
    const i32 w = 8 * (t.size & 15), h = 8 * (t.size >> 4);
    const u32 page = t.tpage & 31;
    const u32 line0 = t.v + 256 * ((page >> 4) & 1);
    const u32 byte0 = 128 * (page & 15) + (((t.tpage >> 7) & 3) != 0 ? t.u : t.u / 2u);
    const i32 ox = kOriginX + t.x, oy = kOriginY + static_cast<i8>(t.y);
    for (i32 j = 0; j < h; ++j) {
        const i32 dy = oy + ((t.tpage & kImageTileMirrorY) ? h - 1 - j : j);
        if (dy < 0 || dy >= kStagingSize) continue;
        const u8* src = g_ptr(kVram + kVramPitch * (line0 + static_cast<u32>(j)) + byte0);
        u16* row = reinterpret_cast<u16*>(pixels + pitch * static_cast<u32>(dy));
        for (i32 i = 0; i < w; ++i) {
            const i32 dx = ox + ((t.tpage & kImageTileMirrorX) ? w - 1 - i : i);
            if (dx < 0 || dx >= kStagingSize) continue;
            const u16 c = pal[(src[i / 2] >> (4 * (i & 1))) & 15];
            if (c != 0) row[dx] = c;
        }
    }
}

// Steps 1 to 3 of a build: the staging surface cleared, the tiles drawn into
// it, their box and checksum. False when the surface cannot be locked or the
// palette not made.
bool DrawTiles(u32 first, u32 count, u32 clut, Box& box, u32& checksum) noexcept {
    const u32 staging = g_u32(kDevStagingSurfaceWord);
    DevBltFx fx{};
    fx.size = sizeof fx;
    fx.fill_colour = 0;
    Device_Blt(staging, nullptr, 0, nullptr, kBltColorFill, &fx);
    DevSurfaceDesc d{};
    if (Device_Lock(staging, nullptr, &d, 1) != 0 || d.surface == nullptr) return false;
    const GuestAddr pal = Palette_Get(clut);
    if (pal == 0 || d.width < u32{kStagingSize} || d.height < u32{kStagingSize}) {
        Device_Unlock(staging, nullptr);
        return false;
    }
    box = Box{};
    checksum = 0;
    for (u32 n = 0; n < count; ++n) {
        const ImageTile t = g_ref<ImageTile>(TileAddr(first, n));
        DrawTile(t, reinterpret_cast<const u16*>(g_ptr(pal)), static_cast<u8*>(d.surface), static_cast<u32>(d.pitch));
        const i32 y = static_cast<i8>(t.y);
        box.left = std::min(box.left, i32{t.x});
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, t.x + 8 * (t.size & 15));
        box.bottom = std::max(box.bottom, y + 8 * (t.size >> 4));
        checksum += g_u32(TileAddr(first, n)) + g_u32(TileAddr(first, n) + 4);
    }
    Device_Unlock(staging, nullptr);
    return true;
}

// The image's box of the staging surface into (0, 0, W, H) of its surface.
void CopyBox(const ComposedImage& r) noexcept {
    const DevRect src{kOriginX + r.left, kOriginY + r.top, kOriginX + r.right, kOriginY + r.bottom};
    const DevRect dst{0, 0, r.width, r.height};
    Device_Blt(r.surface, &dst, g_u32(kDevStagingSurfaceWord), &src, kBltWait, nullptr);
}

// The finished picture, read through Lock, into the capture surface by
// nearest pixels (the path when the device cannot Blt it).
void CopyPictureByLock(u32 back, u32 capture) noexcept {
    DevSurfaceDesc s{}, d{};
    if (Device_Lock(back, nullptr, &s, 1) != 0) return;
    if (Device_Lock(capture, nullptr, &d, 1) != 0) {
        Device_Unlock(back, nullptr);
        return;
    }
    const u32 bytes = std::clamp<u32>(g_u8(kPixelFormatPicture + 3), 2, 4) == 4 ? 4 : 2;
    const u32 xs = static_cast<u32>(g_f32(kScaleX) * 65536.0f), ys = static_cast<u32>(g_f32(kScaleY) * 65536.0f);
    const u32 lines = std::min(kCaptureHeight, d.height), cols = std::min(kCaptureWidth, d.width);
    for (u32 y = 0; y < lines; ++y) {
        const u32 sy = static_cast<u32>((u64{y} * ys) >> 16);
        if (sy >= s.height) break;
        for (u32 x = 0; x < cols; ++x) {
            const u32 sx = static_cast<u32>((u64{x} * xs) >> 16);
            if (sx >= s.width) break;
            std::memcpy(static_cast<u8*>(d.surface) + static_cast<u32>(d.pitch) * y + bytes * x,
                        static_cast<const u8*>(s.surface) + static_cast<u32>(s.pitch) * sy + bytes * sx, bytes);
        }
    }
    Device_Unlock(capture, nullptr);
    Device_Unlock(back, nullptr);
}

}  // namespace

u32 Tex_SizeFor(u32 want, bool height) noexcept {
    const u32 lo = std::max<u32>(1, g_u32(height ? kTexMinHeight : kTexMinWidth));
    const u32 hi = g_u32(height ? kTexMaxHeight : kTexMaxWidth);
    u32 s = lo;
    if (g_u8(kTexSizeFlags) & 2) {
        while (s < want && s < 0x80000000u) s *= 2;
    } else {
        s = std::max(s, want);
    }
    return std::min(s, hi);
}

// Draws the tiles, replaces the record's texture by one of the image's size
// and copies the image's box into it.
void Image_Build(u32 record, u32 first, u32 count, u32 clut) noexcept {
    if (record != 0) return;  // the table holds one record
    Box box;
    u32 checksum = 0;
    if (!DrawTiles(first, count, clut, box, checksum)) return;
    ComposedImage& r = Image();
    if (r.texture != 0) Device_Release(r.texture);
    if (r.surface != 0) Device_Release(r.surface);
    r = ComposedImage{};
    r.left = static_cast<i16>(box.left);
    r.right = static_cast<i16>(box.right);
    r.top = static_cast<i16>(box.top);
    r.bottom = static_cast<i16>(box.bottom);
    r.width = static_cast<u16>(box.right - box.left);
    r.height = static_cast<u16>(box.bottom - box.top);
    r.tile_count = static_cast<u16>(count);
    r.clut = static_cast<u16>(clut);
    r.checksum = checksum;
    r.version = Palette_Version(clut >> 6);
    Device_EndScene();
    const u32 tw = Tex_SizeFor(r.width, false), th = Tex_SizeFor(r.height, true);
    u32 s = 0, t = 0;
    if (Tex_CreateSurface(tw, th, kPixelFormatTexture, s, t)) {
        r.surface = s;
        r.texture = t;
        CopyBox(r);
        r.tex_width = static_cast<u16>(tw);
        r.tex_height = static_cast<u16>(th);
    }
    Device_BeginScene();
}

// Reuses the record for the same tiles and CLUT (redrawn when the palette
// moved on and it was not used yet in this frame), builds a different image
// into it when it was not used in this frame, and otherwise leaves that
// second image untextured.
u32 Image_Bind(u32 first, u32 count, u32 clut) noexcept {
    ComposedImage& r = Image();
    if (r.width == 0) {
        Image_Build(0, first, count, clut);
    } else if (count == r.tile_count && clut == r.clut && Checksum(first, count) == r.checksum) {
        if (Palette_Version(clut >> 6) != r.version && r.used == 0) {
            Box box;
            u32 checksum = 0;
            if (DrawTiles(first, count, clut, box, checksum)) {
                r.version = Palette_Version(clut >> 6);
                CopyBox(r);
            }
        }
    } else if (r.used == 0 && r.uses < 0xFFFF) {
        Image_Build(0, first, count, clut);
    } else {
        Device_SetTexture(0, 0);
        return kImageNoRecord;
    }
    r.uses = static_cast<u16>(r.uses + 1);
    r.used = 1;
    Device_SetTexture(0, r.texture);
    return 0;
}

// Makes the capture surface and the screen-copy texture on the first call,
// then copies the finished picture into the capture and the capture into the
// texture.
void Screen_Capture() noexcept {
    if (g_u32(kCaptureSurfaceWord) == 0) {
        const DevSurfaceDesc d = Dev_SurfaceDesc(kCaptureWidth, kCaptureHeight, kPixelFormatPicture, kDevCapsTexture);
        u32 s = 0;
        if (Device_CreateSurface(&d, &s) != 0 || s == 0) return;
        g_set_u32(kCaptureSurfaceWord, s);
        const u32 tw = Tex_SizeFor(kCaptureWidth, false), th = Tex_SizeFor(kCaptureHeight, true);
        f32 k = 1.0f;
        u32 cw = kCaptureWidth, ch = kCaptureHeight;
        if (tw < kCaptureWidth) {
            cw = tw;
            ch = tw * kCaptureHeight / kCaptureWidth;
            k = static_cast<f32>(tw) / static_cast<f32>(kCaptureWidth);
        }
        g_set_u16(kCaptureWidthWord, static_cast<u16>(cw));
        g_set_u16(kCaptureHeightWord, static_cast<u16>(ch));
        g_set_f32(kCaptureScale, k);
        g_set_u16(kScreenCopyTexWidth, static_cast<u16>(tw));
        g_set_u16(kScreenCopyTexHeight, static_cast<u16>(th));
    }
    if (g_u32(kScreenCopySurfaceWord) == 0) {
        u32 s = 0, t = 0;
        if (!Tex_CreateSurface(g_u16(kScreenCopyTexWidth), g_u16(kScreenCopyTexHeight), kPixelFormatTexture, s, t))
            return;
        g_set_u32(kScreenCopySurfaceWord, s);
        g_set_u32(kScreenCopyTextureWord, t);
    }
    const u32 capture = g_u32(kCaptureSurfaceWord), back = g_u32(kDevBackSurfaceWord);
    DevRect screen;
    g_read(kClearRect, &screen, sizeof screen);
    const DevRect cap{0, 0, g_u16(kCaptureWidthWord), g_u16(kCaptureHeightWord)};
    if (Device_Blt(capture, &cap, back, &screen, kBltWait, nullptr) != 0) CopyPictureByLock(back, capture);
    Device_Blt(g_u32(kScreenCopySurfaceWord), &cap, capture, &cap, kBltWait, nullptr);
}
