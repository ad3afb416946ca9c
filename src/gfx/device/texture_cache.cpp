// The palette cache and the texture cache: conversion of video memory into
// device textures, lookups for the walker, and the stale and release rules
// that keep converted textures in step with later writes.
#include "gfx/device/texture_cache.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "gfx/device/device.h"
#include "gfx/core/vram.h"
#include "gfx/device/walker.h"
#include "guest/heap.h"
#include "guest/memory.h"

namespace {

constexpr u32 kPageWidthPixels = 64;  // a page's column in video memory
constexpr u32 kPageHeightLines = 256;
constexpr u32 kPagesPerRow = 16;

TexCacheEntry& Entry(u32 p, u32 e) noexcept { return g_ref<TexCacheEntry>(TexCache_Entry(p, e)); }
ClutCacheEntry& Line(u32 n) noexcept { return g_ref<ClutCacheEntry>(ClutCache_Line(n)); }
const GuestPixelFormat& Format() noexcept { return g_ref<GuestPixelFormat>(kPixelFormatTexture); }

// The texture Tex_Bind found last and what it was found for: the tpage's
// page and colour mode with the CLUT, the texture window as the walker holds
// it, and the count of changes to the two caches at the time. Every step
// here that changes an entry or a palette line's version moves the count
// on, so a bind of the same key with the count unchanged finds the same
// entry, still valid, without looking it up; the entry's state and texture
// are checked as well, for memory written otherwise.
struct LastBind {
    u64 key = ~u64{0};  // the tpage's page and mode bits | CLUT << 32; ~0: nothing found yet
    u64 window = 0;
    u32 changes = 0;
    u32 texture = 0;
    GuestAddr entry = kTexCache;
};
LastBind g_last_bind;
u32 g_changes = 0;
bool g_bind_kept = false;  // the last bind's texture is the one kept in g_last_bind

void Changed() noexcept { ++g_changes; }

u64 RawWindow() noexcept {
    u64 w;
    std::memcpy(&w, g_ptr(kWalkerTexWindow), sizeof w);
    return w;
}

bool SameWindow(const GfxRect& a, const GfxRect& b) noexcept { return std::memcmp(&a, &b, sizeof a) == 0; }

// A window size the conversion can repeat: a power of two from 8 to 256.
bool GoodSize(i32 s) noexcept { return s >= 8 && s <= 256 && (s & (s - 1)) == 0; }

// The colour rule with the format read once by the caller.
u16 Convert(u32 p, const GuestPixelFormat& f) noexcept {
    if (p == 0) return 0;
    if ((p & 0x7FFF) == 0) return static_cast<u16>(1 | f.a_mask);
    const u32 r = ((p & 31) << 19) >> (f.r_shift & 31);
    const u32 g = (((p >> 5) & 31) << 19) >> (f.g_shift & 31);
    const u32 b = (((p >> 10) & 31) << 19) >> (f.b_shift & 31);
    return static_cast<u16>((r & f.r_mask) | (g & f.g_mask) | (b & f.b_mask) | f.a_mask);
}

// Converts count pixels of video memory line n from x into the same
// positions of the line's copy.
void ConvertLine(u32 n, u32 x, u32 count, GuestAddr copy) noexcept {
    const GuestPixelFormat& f = Format();
    const u8* src = g_ptr(Vram_Addr(x, n));
    u8* dst = g_ptr(copy + 2 * x);
    for (u32 i = 0; i < count; ++i) {
        u16 p;
        std::memcpy(&p, src + 2 * i, 2);
        const u16 c = Convert(p, f);
        std::memcpy(dst + 2 * i, &c, 2);
    }
}

// Makes the converted copy of line n (the whole line); false when the heap
// has no room. The bytes behind the line's 1024 colours are zeroed, so a
// palette that runs past the end of the line reads transparent colours.
// Lines whose converted copy no longer matches video memory (a Vram_Write over
// them); kept natively beside the guest-visible cache lines.
std::bitset<kClutCacheLines> g_stale_lines;

bool MakeCopy(u32 n) noexcept {
    Changed();
    g_stale_lines.reset(n);
    const GuestAddr a = Crt_malloc(kClutCopyBytes);
    if (a == 0) return false;
    g_fill(a, 0, kClutCopyBytes);
    Line(n).copy = a;
    ConvertLine(n, 0, kVramWidth, a);
    return true;
}

// Guest address of the first texel of a page's window in video memory. A
// page near the right edge reads on into the next line, as the addresses give.
GuestAddr SourceOf(u32 p, u32 mode, const GfxRect& w) noexcept {
    const u32 line = kPageHeightLines * (p >> 4) + static_cast<u32>(w.y);
    u32 x = 128 * (p & 15);
    const u32 wx = static_cast<u32>(w.x);
    x += mode == 0 ? wx / 2 : mode == 1 ? wx : 2 * wx;
    return kVram + kVramPitch * line + x;
}

void ReleaseHandles(TexCacheEntry& e) noexcept {
    if (e.texture != 0) Device_Release(e.texture);
    if (e.surface != 0) Device_Release(e.surface);
}

// Makes the entry's 256 x 256 surface and its texture handle.
bool MakeSurface(TexCacheEntry& e) noexcept {
    return Tex_CreateSurface(kTexSize, kTexSize, kPixelFormatTexture, e.surface, e.texture);
}

// The staging surface into the entry's surface.
void CopyStaging(const TexCacheEntry& e) noexcept {
    const DevRect all{0, 0, i32{kTexSize}, i32{kTexSize}};
    Device_Blt(e.surface, &all, g_u32(kDevStagingSurfaceWord), &all, kBltWait, nullptr);
}

// Converts an entry from its own mode, CLUT and window into the staging
// surface and on into its own surface.
bool ConvertEntry(u32 p, TexCacheEntry& e) noexcept {
    if (!Tex_Convert(e.mode, SourceOf(p, e.mode, e.window), e.clut, static_cast<u32>(e.window.w),
                     static_cast<u32>(e.window.h)))
        return false;
    if (e.mode != 2) e.version = Palette_Version(e.clut >> 6);
    CopyStaging(e);
    return true;
}

// True when an entry of page q, with its colour mode, reads texels from the
// page k columns to its right: a 4-bit page is one column wide, an 8-bit page
// two, a 16-bit page four.
bool Reaches(u8 mode, u32 k) noexcept {
    if (k == 0) return true;
    if (mode == 0) return false;
    return mode == 1 ? k == 1 : k <= 3;
}

// Visits every texture page over the rectangle, clipped to the image.
template <typename Fn>
void ForPagesOver(i32 x, i32 y, i32 w, i32 h, Fn fn) noexcept {
    const i64 x0 = std::max<i64>(x, 0), y0 = std::max<i64>(y, 0);
    const i64 x1 = std::min<i64>(i64{x} + w, kVramWidth), y1 = std::min<i64>(i64{y} + h, kVramHeight);
    if (w <= 0 || h <= 0 || x0 >= x1 || y0 >= y1) return;
    for (i64 cy = y0 & ~i64{255}; cy < ((y1 + 255) & ~i64{255}); cy += kPageHeightLines)
        for (i64 cx = x0 & ~i64{63}; cx < ((x1 + 63) & ~i64{63}); cx += kPageWidthPixels)
            fn(static_cast<u32>((cy >> 8) * kPagesPerRow + (cx >> 6)));
}

// Releases the entries of page q that reach k columns to the right, moving
// the following entries down over each one released.
void ReleaseReaching(u32 q, u32 k) noexcept {
    u32 i = 0;
    while (i < kTexPageEntries && Entry(q, i).state != kTexEmpty) {
        TexCacheEntry& e = Entry(q, i);
        if (!Reaches(e.mode, k)) {
            ++i;
            continue;
        }
        ReleaseHandles(e);
        const u32 after = kTexPageEntries - 1 - i;
        std::memmove(&Entry(q, i), &Entry(q, i + 1), sizeof(TexCacheEntry) * after);
        Entry(q, kTexPageEntries - 1) = TexCacheEntry{};
    }
}

// Releases every entry of page p and the wider entries to its left that read it.
void ReleasePage(u32 p) noexcept {
    Changed();
    for (u32 i = 0; i < kTexPageEntries && Entry(p, i).state != kTexEmpty; ++i) {
        ReleaseHandles(Entry(p, i));
        Entry(p, i) = TexCacheEntry{};
    }
    for (u32 k = 1; k <= 3 && k <= (p & 15); ++k) ReleaseReaching(p - k, k);
}

// Marks stale every entry of page p and the wider entries to its left that read it.
void MarkStalePage(u32 p) noexcept {
    Changed();
    for (u32 k = 0; k <= 3 && k <= (p & 15); ++k)
        for (u32 i = 0; i < kTexPageEntries && Entry(p - k, i).state != kTexEmpty; ++i)
            if (Reaches(Entry(p - k, i).mode, k)) Entry(p - k, i).state = kTexStale;
}

// Repeats the converted window (w x h texels at the top left) across the
// whole 256 x 256 surface.
void RepeatWindow(u8* pixels, u32 pitch, u32 w, u32 h) noexcept {
    for (u32 v = 0; v < h; ++v) {
        u8* row = pixels + pitch * v;
        for (u32 u = w; u < kTexSize; u += w) std::memcpy(row + 2 * u, row, 2 * w);
    }
    for (u32 v = h; v < kTexSize; ++v) std::memcpy(pixels + pitch * v, pixels + pitch * (v - h), 2 * kTexSize);
}

}  // namespace

// ---- colours and palettes --------------------------------------------------------------

u32 Tex_DeviceColour(u32 pixel) noexcept { return Convert(pixel & 0xFFFF, Format()); }

// A texture surface with the DirectDraw part of the pixel-format record.
bool Tex_CreateSurface(u32 w, u32 h, GuestAddr format, u32& surface, u32& texture) noexcept {
    const DevSurfaceDesc d = Dev_SurfaceDesc(w, h, format, kDevCapsTexture);
    u32 s = 0, t = 0;
    if (Device_CreateSurface(&d, &s) != 0 || s == 0) return false;
    if (Device_GetAttachedSurface(s, kDevCapsTexture, &t) != 0 || t == 0) {
        Device_Release(s);
        return false;
    }
    surface = s;
    texture = t;
    return true;
}

// Converts the CLUT's line on first use; the address of its first colour.
GuestAddr Palette_Get(u32 clut) noexcept {
    const u32 n = (clut >> 6) & (kClutCacheLines - 1);
    ClutCacheEntry& e = Line(n);
    if (e.copy == 0) {
        if (!MakeCopy(n)) return 0;
        ++e.version;
    } else if (g_stale_lines.test(n)) {
        g_stale_lines.reset(n);
        ConvertLine(n, 0, kVramWidth, e.copy);  // the version moved on when it was marked
    }
    return e.copy + 16 * (clut & 63) * 2;
}

// Converts a span again (or makes the whole line) and moves the version on.
void Palette_Refresh(u32 x, u32 line, u32 count) noexcept {
    if (line >= kClutCacheLines) return;
    ClutCacheEntry& e = Line(line);
    if (e.copy == 0) {
        MakeCopy(line);
    } else if (x < kVramWidth) {
        ConvertLine(line, x, std::min(count, kVramWidth - x), e.copy);
    }
    ++e.version;
    Changed();
}

u32 Palette_Version(u32 line) noexcept { return Line(line & (kClutCacheLines - 1)).version; }

// Lines without a copy are converted whole on first use anyway.
void Palette_MarkStale(u32 line, u32 count) noexcept {
    for (u32 n = line; n < kClutCacheLines && n - line < count; ++n) {
        ClutCacheEntry& e = Line(n);
        if (e.copy == 0) continue;
        g_stale_lines.set(n);
        ++e.version;
        Changed();
    }
}

// ---- the texture cache ---------------------------------------------------------------------

GfxRect Tex_Window() noexcept {
    const GfxRect w = g_ref<GfxRect>(kWalkerTexWindow);
    if (!GoodSize(w.w) || !GoodSize(w.h) || w.x < 0 || w.y < 0 || w.x + w.w > 256 || w.y + w.h > 256)
        return GfxRect{0, 0, 256, 256};
    return w;
}

// 16-bit entries match on the window alone; 4-bit and 8-bit entries on the
// CLUT and the window, whichever of the two modes made them.
u32 Tex_Lookup(u32 page, u32 clut, u32 mode) noexcept {
    const GfxRect w = Tex_Window();
    const u32 p = page & (kTexPages - 1);
    const bool direct = mode >= 2;
    for (u32 i = 0; i < kTexPageEntries; ++i) {
        TexCacheEntry& e = Entry(p, i);
        if (e.state == kTexEmpty) break;
        if (!SameWindow(e.window, w)) continue;
        if (direct) {
            if (e.mode == 2) return i;
            continue;
        }
        if (e.mode == 2 || e.clut != clut) continue;
        if (e.version != Palette_Version(clut >> 6)) {
            e.state = kTexStale;
            Changed();
        }
        return i;
    }
    return kTexNotFound;
}

// The first empty entry of the page, converted from the current window.
u32 Tex_Create(u32 page, u32 clut, u32 mode) noexcept {
    Changed();
    const u32 p = page & (kTexPages - 1);
    const u8 m = static_cast<u8>(std::min<u32>(mode, 2));
    u32 i = 0;
    while (i < kTexPageEntries && Entry(p, i).state != kTexEmpty) ++i;
    if (i == kTexPageEntries) return 0;
    TexCacheEntry& e = Entry(p, i);
    e = TexCacheEntry{};
    if (!MakeSurface(e)) return 0;
    e.mode = m;
    e.clut = m != 2 ? static_cast<u16>(clut) : 0;
    e.window = Tex_Window();
    if (!ConvertEntry(p, e)) {
        ReleaseHandles(e);
        e = TexCacheEntry{};
        return 0;
    }
    e.state = kTexValid;
    return e.texture;
}

// Converts the entry in place; one that cannot be converted now stays stale
// (its old texels are drawn) and is tried again on its next use.
void Tex_Refresh(u32 page, u32 entry) noexcept {
    Changed();
    TexCacheEntry& e = Entry(page & (kTexPages - 1), entry % kTexPageEntries);
    e.state = kTexValid;
    if (!ConvertEntry(page & (kTexPages - 1), e)) e.state = kTexStale;
}

// Converts the window once (h lines of w texels) into the top left of the
// staging surface, then repeats it across the surface.
bool Tex_Convert(u32 mode, GuestAddr source, u32 clut, u32 w, u32 h) noexcept {
    if (!GoodSize(static_cast<i32>(w)) || !GoodSize(static_cast<i32>(h))) w = h = kTexSize;
    const u32 staging = g_u32(kDevStagingSurfaceWord);
    DevSurfaceDesc d{};
    if (Device_Lock(staging, nullptr, &d, 1) != 0 || d.surface == nullptr) return false;
    const u32 pitch = static_cast<u32>(d.pitch);
    if (d.width < kTexSize || d.height < kTexSize || pitch < 2 * kTexSize) {
        Device_Unlock(staging, nullptr);
        return false;
    }
    u8* pixels = static_cast<u8*>(d.surface);
    const u16* pal = nullptr;
    if (mode < 2) {
        const GuestAddr a = Palette_Get(clut);
        if (a == 0) {
            Device_Unlock(staging, nullptr);
            return false;
        }
        pal = reinterpret_cast<const u16*>(g_ptr(a));
    }
    const GuestPixelFormat& f = Format();
    for (u32 v = 0; v < h; ++v) {
        const u8* src = g_ptr(source + kVramPitch * v);
        u16* row = reinterpret_cast<u16*>(pixels + pitch * v);
        if (mode == 0) {
            for (u32 u = 0; u < w; u += 2) {
                const u8 b = src[u / 2];
                row[u] = pal[b & 15];
                row[u + 1] = pal[b >> 4];
            }
        } else if (mode == 1) {
            for (u32 u = 0; u < w; ++u) row[u] = pal[src[u]];
        } else {
            for (u32 u = 0; u < w; ++u) {
                u16 p;
                std::memcpy(&p, src + 2 * u, 2);
                row[u] = Convert(p, f);
            }
        }
    }
    RepeatWindow(pixels, pitch, w, h);
    Device_Unlock(staging, nullptr);
    return true;
}

namespace {

// Looks the texture up, converts it between an EndScene and a BeginScene
// when it is missing or stale, and binds it; a valid entry found is kept
// for the next bind.
[[gnu::noinline]] u32 LookUpAndBind(u32 p, u32 mode, u32 clut, u64 key) noexcept {
    u32 i = Tex_Lookup(p, clut, mode);
    u32 handle = 0;
    if (i == kTexNotFound) {
        Device_EndScene();
        handle = Tex_Create(p, clut, mode);
        Device_BeginScene();
        if (handle != 0) i = Tex_Lookup(p, clut, mode);
    } else {
        if (Entry(p, i).state == kTexStale) {
            Device_EndScene();
            Tex_Refresh(p, i);
            Device_BeginScene();
        }
        handle = Entry(p, i).texture;
    }
    g_bind_kept = i != kTexNotFound && handle != 0 && Entry(p, i).state == kTexValid && Entry(p, i).texture == handle;
    if (g_bind_kept) g_last_bind = LastBind{key, RawWindow(), g_changes, handle, TexCache_Entry(p, i)};
    Device_SetTexture(0, handle);
    return handle;
}

}  // namespace

// A bind of what the last one found, with nothing changed since, binds the
// same texture at once.
u32 Tex_Bind(u32 tpage, u32 clut) noexcept {
    const u64 key = (tpage & ((kTexPages - 1) | 3u << 7)) | u64{clut} << 32;
    const LastBind& b = g_last_bind;
    if (b.key == key && b.changes == g_changes && b.window == RawWindow() && g_u8(b.entry) == kTexValid &&
        g_u32(b.entry + offsetof(TexCacheEntry, texture)) == b.texture) {
        g_bind_kept = true;
        Device_SetTexture(0, b.texture);
        return b.texture;
    }
    return LookUpAndBind(tpage & (kTexPages - 1), std::min<u32>((tpage >> 7) & 3, 2), clut, key);
}

void Tex_ForgetBind() noexcept { Changed(); }

bool Tex_BindKept() noexcept { return g_bind_kept; }

void Gfx_ReleaseTextures() noexcept {
    Changed();
    for (u32 p = 0; p < kTexPages; ++p)
        for (u32 i = 0; i < kTexPageEntries; ++i)
            if (Entry(p, i).state != kTexEmpty) ReleaseHandles(Entry(p, i));
    g_fill(kTexCache, 0, sizeof(TexCacheEntry) * kTexPages * kTexPageEntries);
    Device_SetTexture(0, 0);
}

void Tex_ReleaseOver(i32 x, i32 y, i32 w, i32 h) noexcept { ForPagesOver(x, y, w, h, ReleasePage); }
void Tex_MarkStaleOver(i32 x, i32 y, i32 w, i32 h) noexcept { ForPagesOver(x, y, w, h, MarkStalePage); }

// Every write into video memory tells these caches what it changed.
static const VramCacheReg vram_cache_reg(VramCacheHooks{Tex_ReleaseOver, Tex_MarkStaleOver, Palette_Refresh,
                                                        Palette_MarkStale});
