// Video memory entries: rectangles of 16-bit pixels into, out of and inside
// the 1024 x 512 image, and the cache upkeep each write needs.
#include "gfx/core/vram.h"

#include <algorithm>
#include <cstring>

#include "guest/memory.h"
#include "state/screen_buffer.h"

namespace {

// The part [first, first + count) of a run of n pixels starting at x that
// lies inside [0, limit).
struct Span {
    i64 first;
    i64 count;
};

Span ClipSpan(i64 x, i64 n, i64 limit) noexcept {
    const i64 first = std::max<i64>(0, -x);
    const i64 last = std::min<i64>(n, limit - x);
    return {first, std::max<i64>(0, last - first)};
}

// The part of a run of n pixels that lies inside [0, limit) both from x and from dx.
Span ClipSpan2(i64 x, i64 dx, i64 n, i64 limit) noexcept {
    const i64 first = std::max<i64>({0, -x, -dx});
    const i64 last = std::min<i64>({n, limit - x, limit - dx});
    return {first, std::max<i64>(0, last - first)};
}

GfxRect ReadRect(GuestAddr rect) noexcept {
    GfxRect r;
    g_read(rect, &r, sizeof r);
    return r;
}

u8* VramPtr(i64 x, i64 y) noexcept { return g_ptr(Vram_Addr(static_cast<u32>(x), static_cast<u32>(y))); }

VramCacheHooks g_hooks{};

void ReleaseOver(i32 x, i32 y, i32 w, i32 h) noexcept {
    if (g_hooks.release_over) g_hooks.release_over(x, y, w, h);
}
void StaleOver(i32 x, i32 y, i32 w, i32 h) noexcept {
    if (g_hooks.stale_over) g_hooks.stale_over(x, y, w, h);
}
void PaletteRefresh(u32 x, u32 line, u32 count) noexcept {
    if (g_hooks.palette_refresh) g_hooks.palette_refresh(x, line, count);
}
void PaletteStale(u32 line, u32 count) noexcept {
    if (g_hooks.palette_stale) g_hooks.palette_stale(line, count);
}

}  // namespace

VramCacheReg::VramCacheReg(const VramCacheHooks& hooks) noexcept { g_hooks = hooks; }

// Refuses a rectangle that passes an edge, copies it line by line, releases
// the textures it overlaps and marks its lines stale in the palette cache (a
// CLUT row rewritten this way shows its new colours on its next use).
void Vram_Write(GuestAddr rect, GuestAddr src) noexcept {
    const GfxRect r = ReadRect(rect);
    if (r.w <= 0 || r.h <= 0) return;
    if (r.x < 0 || r.y < 0 || r.x + r.w > i32{kVramWidth} || r.y + r.h > i32{kVramHeight}) return;
    const u32 line_bytes = 2u * static_cast<u32>(r.w);
    for (i32 line = 0; line < r.h; ++line)
        std::memmove(VramPtr(r.x, r.y + line), g_ptr(src + line_bytes * static_cast<u32>(line)), line_bytes);
    ReleaseOver(r.x, r.y, r.w, r.h);
    PaletteStale(static_cast<u32>(r.y), static_cast<u32>(r.h));
}

// Copies only the lines that differ, so unchanged palette lines keep their
// versions and the textures made from them stay valid.
void Vram_WriteClut(GuestAddr rect, GuestAddr src) noexcept {
    const GfxRect r = ReadRect(rect);
    if (r.w <= 0 || r.h <= 0) return;
    const Span cols = ClipSpan(r.x, r.w, kVramWidth);
    const Span rows = ClipSpan(r.y, r.h, kVramHeight);
    if (cols.count == 0) return;
    const u32 bytes = static_cast<u32>(2 * cols.count);
    for (i64 j = rows.first; j < rows.first + rows.count; ++j) {
        const GuestAddr s = src + static_cast<u32>(2 * (j * r.w + cols.first));
        u8* d = VramPtr(r.x + cols.first, r.y + j);
        if (std::memcmp(d, g_ptr(s), bytes) == 0) continue;
        std::memmove(d, g_ptr(s), bytes);
        PaletteRefresh(static_cast<u32>(r.x + cols.first), static_cast<u32>(r.y + j), static_cast<u32>(cols.count));
    }
}

// The part of the rectangle inside the image goes to the same place of the
// destination buffer; the rest of the buffer is left alone.
void Vram_Read(GuestAddr rect, GuestAddr dst) noexcept {
    const GfxRect r = ReadRect(rect);
    if (r.w <= 0 || r.h <= 0) return;
    const Span cols = ClipSpan(r.x, r.w, kVramWidth);
    const Span rows = ClipSpan(r.y, r.h, kVramHeight);
    if (cols.count == 0) return;
    for (i64 j = rows.first; j < rows.first + rows.count; ++j) {
        const GuestAddr d = dst + static_cast<u32>(2 * (j * r.w + cols.first));
        std::memmove(g_ptr(d), VramPtr(r.x + cols.first, r.y + j), static_cast<size_t>(2 * cols.count));
    }
}

// Source clip with write-back, then the copy in 32-bit pixel pairs in the
// order the console copies (so an overlapping move smears the same way),
// writing only destination pixels inside the image; the rectangle ends up
// describing the destination, whose textures are marked stale.
void Vram_Move(GuestAddr rect, i32 x, i32 y) noexcept {
    GfxRect r = ReadRect(rect);
    if (r.w <= 0 || r.h <= 0) return;
    i32 sx = r.x, sy = r.y, w = r.w, h = r.h;
    i64 dx = x, dy = y;
    if (sx < 0) {
        w += sx;
        dx += sx;
        sx = 0;
    }
    if (sx + w > i32{kVramWidth}) w = i32{kVramWidth} - sx;
    if (sy < 0) {
        h += sy;
        dy += sy;
        sy = 0;
    }
    if (sy + h > i32{kVramHeight}) h = i32{kVramHeight} - sy;
    for (i32 line = 0; line < h; ++line) {
        const i64 ty = dy + line;
        if (ty < 0 || ty >= i64{kVramHeight}) continue;
        for (i32 k = 0; k < w / 2; ++k) {
            u16 pair[2];
            std::memcpy(pair, VramPtr(sx + 2 * k, sy + line), sizeof pair);
            for (i32 i = 0; i < 2; ++i) {
                const i64 tx = dx + 2 * k + i;
                if (tx >= 0 && tx < i64{kVramWidth}) std::memcpy(VramPtr(tx, ty), &pair[i], 2);
            }
        }
    }

    r = GfxRect{static_cast<i16>(dx), static_cast<i16>(dy), static_cast<i16>(w), static_cast<i16>(h)};
    g_write(rect, &r, sizeof r);
    StaleOver(static_cast<i32>(std::clamp<i64>(dx, -65536, 65536)),
              static_cast<i32>(std::clamp<i64>(dy, -65536, 65536)), w, h);
}

// Line by line, the lines that differ are copied and their span of the
// palette cache converted again.
void Vram_Copy(GuestAddr rect, i32 x, i32 y) noexcept {
    const GfxRect r = ReadRect(rect);
    if (r.w <= 0 || r.h <= 0) return;
    const Span cols = ClipSpan2(r.x, x, r.w, kVramWidth);
    const Span rows = ClipSpan2(r.y, y, r.h, kVramHeight);
    if (cols.count == 0) return;
    const size_t bytes = static_cast<size_t>(2 * cols.count);
    for (i64 k = rows.first; k < rows.first + rows.count; ++k) {
        u8* d = VramPtr(x + cols.first, y + k);
        const u8* s = VramPtr(r.x + cols.first, r.y + k);
        if (std::memcmp(d, s, bytes) == 0) continue;
        std::memmove(d, s, bytes);
        PaletteRefresh(static_cast<u32>(x + cols.first), static_cast<u32>(y + k), static_cast<u32>(cols.count));
    }
}
