// The device's rectangle operations: Blt (fill, copy, scaled copy, 2- and
// 4-byte conversion, and into the window's picture a clear or an image draw),
// Lock with the picture read-back, the copies the host keeps on its side, and
// the stretched image draw.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gfx/device/device.h"
#include "gfx/device/device_internal.h"

namespace {

// The whole surface as a rectangle.
DevRect Whole(const DevHandle& s) noexcept {
    return DevRect{0, 0, static_cast<i32>(s.width), static_cast<i32>(s.height)};
}

// The host delivers the current picture into a picture surface (2 bytes a pixel).
void ReadPicture(DevHandle& s) noexcept {
    if (g_dev.host != nullptr && g_dev.host->read_back != nullptr)
        g_dev.host->read_back(s.pixels, s.width, s.height, 2 * s.width);
}

// One pixel of 2 or 4 bytes.
u32 GetPixel(const DevHandle& s, i64 x, i64 y) noexcept {
    const u8* p = s.pixels + (static_cast<size_t>(y) * s.width + static_cast<size_t>(x)) * s.bytes_per_pixel;
    if (s.bytes_per_pixel == 4) {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// Writes one pixel of 2 or 4 bytes (a 2-byte pixel keeps the low half).
void PutPixel(DevHandle& s, i64 x, i64 y, u32 v) noexcept {
    u8* p = s.pixels + (static_cast<size_t>(y) * s.width + static_cast<size_t>(x)) * s.bytes_per_pixel;
    if (s.bytes_per_pixel == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const u16 h = static_cast<u16>(v);
        std::memcpy(p, &h, 2);
    }
}

// 1-5-5-5 to A8R8G8B8: bit 15 gives an opaque alpha, each channel keeps its
// five bits at the top of its byte.
constexpr u32 Pixel16To32(u32 p) noexcept {
    return ((p & 0x8000) != 0 ? 0xFF000000u : 0) | ((p << 9) & 0xF80000) | ((p << 6) & 0xF800) | ((p << 3) & 0xF8);
}
static_assert(Pixel16To32(0x801F) == 0xFF0000F8);

// A8R8G8B8 to 1-5-5-5: the alpha's top bit and each channel's top five bits.
constexpr u32 Pixel32To16(u32 p) noexcept {
    return ((p >> 16) & 0x8000) | ((p >> 9) & 0x7C00) | ((p >> 6) & 0x3E0) | ((p >> 3) & 0x1F);
}
static_assert(Pixel32To16(0xFFFFFFFF) == 0xFFFF);

// A pixel between the two sizes, unchanged between equal ones.
u32 Convert(u32 p, u32 from_bpp, u32 to_bpp) noexcept {
    if (from_bpp == to_bpp) return p;
    return to_bpp == 4 ? Pixel16To32(p) : Pixel32To16(p);
}

// Rows top..bottom-1 and columns left..right-1 of r that lie inside s.
struct Span {
    i64 x0, x1, y0, y1;
};
Span Clip(const DevHandle& s, const DevRect& r) noexcept {
    return Span{std::max<i64>(r.left, 0), std::min<i64>(r.right, s.width), std::max<i64>(r.top, 0),
                std::min<i64>(r.bottom, s.height)};
}

// The colour into every pixel of r inside d.
void Fill(DevHandle& d, const DevRect& r, u32 colour) noexcept {
    const Span c = Clip(d, r);
    for (i64 y = c.y0; y < c.y1; ++y)
        for (i64 x = c.x0; x < c.x1; ++x) PutPixel(d, x, y, colour);
}

// Whether r lies wholly inside s.
bool Inside(const DevHandle& s, const DevRect& r) noexcept {
    return r.left >= 0 && r.top >= 0 && r.right <= static_cast<i64>(s.width) && r.bottom <= static_cast<i64>(s.height);
}

// Same size, same pixel size, both inside: rows copied as they are.
void CopyRows(DevHandle& d, const DevRect& rd, const DevHandle& s, const DevRect& rs) noexcept {
    const size_t row = static_cast<size_t>(rd.right - rd.left) * d.bytes_per_pixel;
    for (i32 k = 0; k < rd.bottom - rd.top; ++k) {
        u8* to = d.pixels + (static_cast<size_t>(rd.top + k) * d.width + rd.left) * d.bytes_per_pixel;
        const u8* from = s.pixels + (static_cast<size_t>(rs.top + k) * s.width + rs.left) * s.bytes_per_pixel;
        std::memcpy(to, from, row);
    }
}

// Every destination pixel inside d takes its source pixel by integer scaling;
// pixels whose source lies outside s are skipped. The source column of each
// destination column is worked out once per copy, not per pixel.
void CopyScaled(DevHandle& d, const DevRect& rd, const DevHandle& s, const DevRect& rs) noexcept {
    const i64 dw = i64{rd.right} - rd.left, dh = i64{rd.bottom} - rd.top;
    const i64 sw = i64{rs.right} - rs.left, sh = i64{rs.bottom} - rs.top;
    const Span c = Clip(d, rd);
    if (c.x1 <= c.x0 || c.y1 <= c.y0) return;
    static thread_local std::vector<i64> columns;
    try {
        columns.resize(static_cast<size_t>(c.x1 - c.x0));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (i64 x = c.x0; x < c.x1; ++x) {
        const i64 sx = rs.left + (x - rd.left) * sw / dw;
        columns[static_cast<size_t>(x - c.x0)] = sx >= 0 && sx < static_cast<i64>(s.width) ? sx : -1;
    }
    const bool plain16 = s.bytes_per_pixel == 2 && d.bytes_per_pixel == 2;
    for (i64 y = c.y0; y < c.y1; ++y) {
        const i64 sy = rs.top + (y - rd.top) * sh / dh;
        if (sy < 0 || sy >= static_cast<i64>(s.height)) continue;
        if (plain16) {
            const u8* from = s.pixels + static_cast<size_t>(sy) * s.width * 2;
            u8* to = d.pixels + static_cast<size_t>(y) * d.width * 2;
            for (i64 x = c.x0; x < c.x1; ++x) {
                const i64 sx = columns[static_cast<size_t>(x - c.x0)];
                if (sx >= 0) std::memcpy(to + x * 2, from + sx * 2, 2);
            }
            continue;
        }
        for (i64 x = c.x0; x < c.x1; ++x) {
            const i64 sx = columns[static_cast<size_t>(x - c.x0)];
            if (sx >= 0) PutPixel(d, x, y, Convert(GetPixel(s, sx, sy), s.bytes_per_pixel, d.bytes_per_pixel));
        }
    }
}

// The copies the host makes on its own side, when it offers them: the whole
// picture (scaled) or the top left of a surface its texture holds (one to
// one) into the top left of a 2-byte surface. The pixels then stay with the
// host's texture of the destination, and are read back from it only when
// something reads the destination's pixels. True when the host copied.
bool HostCopy(DevHandle& d, const DevRect& rd, DevHandle& s, const DevRect& rs) noexcept {
    const HostGfxOps* host = g_dev.host;
    if (host == nullptr || host->copy_to_texture == nullptr || host->read_texture == nullptr) return false;
    if (&d == &s || d.frame != 0 || d.bytes_per_pixel != 2 || rd.left != 0 || rd.top != 0 || rd.right <= 0 ||
        rd.bottom <= 0 || !Inside(d, rd))
        return false;
    const u32 w = static_cast<u32>(rd.right), h = static_cast<u32>(rd.bottom);
    if (s.frame != 0) {
        const DevRect all = Whole(s);
        if (rs.left != all.left || rs.top != all.top || rs.right != all.right || rs.bottom != all.bottom) return false;
    } else if (s.host_w == 0 || s.bytes_per_pixel != 2 || rs.left != 0 || rs.top != 0 || rs.right != rd.right ||
               rs.bottom != rd.bottom || w > s.host_w || h > s.host_h) {
        return false;
    }
    if (!Dev_EnsurePixels(d)) return false;
    const HostTexture to = Dev_TextureRecord(d);
    const HostTexture from = Dev_TextureRecord(s);
    if (host->copy_to_texture(&to, d.version + 1, s.frame != 0 ? nullptr : &from, w, h) == 0) return false;
    // The host's texture holds the whole surface now; its pixels are stale
    // over both what was held before and the new rectangle.
    d.version += 1;
    d.host_w = std::max(d.host_w, w);
    d.host_h = std::max(d.host_h, h);
    return true;
}

}  // namespace

// Missing rectangles mean the whole surface. A source that is not a valid
// handle in use counts as none.
u32 Dev_Blt(u32 dst, const DevRect* dst_rect, u32 src, const DevRect* src_rect, u32 flags,
            const DevBltFx* fx) noexcept {
    DevHandle* d = Dev_Surface(dst);
    if (d == nullptr) return 1;
    const DevRect rd = dst_rect != nullptr ? *dst_rect : Whole(*d);

    if ((flags & kBltColorFill) != 0) {
        const u32 colour = fx != nullptr ? fx->fill_colour : 0;
        if (d->frame != 0) {
            if (g_dev.host != nullptr && g_dev.host->clear != nullptr) g_dev.host->clear(1, 0, colour);
            return 0;
        }
        if (!Dev_SettlePixels(*d)) return 1;
        Fill(*d, rd, colour);
        d->version += 1;
        return 0;
    }

    DevHandle* s = Dev_Surface(src);
    if (s == nullptr || !Dev_EnsurePixels(*s)) return 1;
    if (d->frame == 0 && HostCopy(*d, rd, *s, src_rect != nullptr ? *src_rect : Whole(*s))) return 0;
    if (s->frame != 0) {
        ReadPicture(*s);
    } else if (!Dev_SettlePixels(*s)) {
        return 1;
    }

    if (d->frame != 0) {
        // Into the picture: another picture surface adds nothing; an image is
        // drawn stretched over the rectangle, but only as a whole.
        if (s->frame == 0 && src_rect == nullptr)
            Gfx_DrawImage(src, s->version, s->pixels, s->width, s->height, s->bytes_per_pixel, rd.left, rd.top,
                          rd.right, rd.bottom);
        return 0;
    }

    if (!Dev_SettlePixels(*d)) return 1;
    const DevRect rs = src_rect != nullptr ? *src_rect : Whole(*s);
    if (rd.right <= rd.left || rd.bottom <= rd.top) return 0;
    const bool same_size = i64{rd.right} - rd.left == i64{rs.right} - rs.left &&
                           i64{rd.bottom} - rd.top == i64{rs.bottom} - rs.top;
    if (s != d && same_size && s->bytes_per_pixel == d->bytes_per_pixel && Inside(*d, rd) && Inside(*s, rs))
        CopyRows(*d, rd, *s, rs);
    else CopyScaled(*d, rd, *s, rs);
    d->version += 1;  // the host uploads the surface again when it is drawn
    return 0;
}

// The rectangle is not looked at: the description points at the whole surface.
u32 Dev_Lock(u32 surface, const DevRect* /*rect*/, DevSurfaceDesc* desc_out, u32 /*flags*/) noexcept {
    DevHandle* s = Dev_Surface(surface);
    if (s == nullptr || !Dev_SettlePixels(*s)) return 1;
    if (s->frame != 0) ReadPicture(*s);
    if (desc_out != nullptr) {
        desc_out->height = s->height;
        desc_out->width = s->width;
        desc_out->pitch = static_cast<i32>(s->width * s->bytes_per_pixel);
        desc_out->surface = s->pixels;
    }
    return 0;
}

// A triangle strip of four corners with the whole image over them: z 0, rhw 1,
// white, no fog; the draw state is all off but linear filtering.
void Gfx_DrawImage(u32 id, u32 version, const void* pixels, u32 width, u32 height, u32 bytes_per_pixel, i32 x0, i32 y0,
                   i32 x1, i32 y1) noexcept {
    const HostGfxOps* host = g_dev.host;
    if (host == nullptr || host->draw == nullptr || width == 0 || height == 0 || pixels == nullptr) return;
    const f32 l = static_cast<f32>(x0), t = static_cast<f32>(y0), r = static_cast<f32>(x1), b = static_cast<f32>(y1);
    const TlVertex v[4] = {
        {l, t, 0.0f, 1.0f, 0xFFFFFFFF, 0, 0.0f, 0.0f},
        {r, t, 0.0f, 1.0f, 0xFFFFFFFF, 0, 1.0f, 0.0f},
        {l, b, 0.0f, 1.0f, 0xFFFFFFFF, 0, 0.0f, 1.0f},
        {r, b, 0.0f, 1.0f, 0xFFFFFFFF, 0, 1.0f, 1.0f},
    };
    HostDrawState state{};
    state.linear_filter = 1;
    const HostTexture tex{id, version, width, height, bytes_per_pixel, width * bytes_per_pixel, pixels};
    host->draw(kPrimTriangleStrip, v, 4, &state, &tex);
}
