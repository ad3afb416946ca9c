// A fresh guest machine with the device started on the recording host table
// and the full texture window, plus helpers to fill video memory, write
// rectangles and read the texels of the texture bound on the device.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/device/walker.h"
#include "gfx/device/device.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/memory.h"
#include "support/guest_machine.h"
#include "support/recording_host_gfx.h"

namespace vramtest {

inline constexpr GuestAddr kRect = 0x680000;  // a rectangle record under test
inline constexpr GuestAddr kBuf = 0x690000;   // a pixel buffer under test

inline u16 Px(u32 x, u32 y) { return g_u16(Vram_Addr(x, y)); }
inline void SetPx(u32 x, u32 y, u16 v) { g_set_u16(Vram_Addr(x, y), v); }

inline GuestAddr Rect(i16 x, i16 y, i16 w, i16 h, GuestAddr at = kRect) {
    const GfxRect r{x, y, w, h};
    g_write(at, &r, sizeof r);
    return at;
}

inline GfxRect ReadRect(GuestAddr at = kRect) {
    GfxRect r;
    g_read(at, &r, sizeof r);
    return r;
}

inline void SetWindow(i16 x, i16 y, i16 w, i16 h) {
    const GfxRect r{x, y, w, h};
    g_write(kWalkerTexWindow, &r, sizeof r);
}

// A deterministic pixel pattern that includes zeros and lone semi bits.
inline u16 Pattern(u32 i) {
    u32 v = i * 2654435761u;
    v ^= v >> 15;
    if (v % 11 == 0) return 0;
    if (v % 13 == 0) return 0x8000;
    return static_cast<u16>(v);
}

// Fills all of video memory with the pattern.
inline void FillVram(u32 seed = 1) {
    for (u32 i = 0; i < kVramBytes / 2; ++i) g_set_u16(kVram + 2 * i, Pattern(i + seed));
}

// The surface a texture handle stands for (the handle itself for a surface).
inline const DevHandle* SurfaceOf(u32 handle) {
    const DevHandle* h = Dev_Handle(handle);
    if (h != nullptr && h->kind == kDevAlias) h = Dev_Handle(h->aliased);
    return h;
}

inline u32 SurfaceHandleOf(u32 handle) {
    const DevHandle* h = Dev_Handle(handle);
    return h != nullptr && h->kind == kDevAlias ? h->aliased : handle;
}

inline u16 Texel(u32 handle, u32 u, u32 v) {
    const DevHandle* s = SurfaceOf(handle);
    u16 t;
    std::memcpy(&t, s->pixels + 2 * (s->width * v + u), 2);
    return t;
}

inline std::vector<u16> Texels(u32 handle) {
    const DevHandle* s = SurfaceOf(handle);
    std::vector<u16> out(size_t{s->width} * s->height);
    std::memcpy(out.data(), s->pixels, out.size() * 2);
    return out;
}

inline TexCacheEntry EntryOf(u32 page, u32 e) { return g_ref<TexCacheEntry>(TexCache_Entry(page, e)); }

// Entries in use on a page.
inline u32 EntriesOn(u32 page) {
    u32 n = 0;
    while (n < kTexPageEntries && EntryOf(page, n).state != kTexEmpty) ++n;
    return n;
}

// The CLUT word of VRAM (x, line), x a multiple of 16.
constexpr u32 Clut(u32 x, u32 line) { return (line << 6) | (x / 16); }
// A tpage word for a page and colour mode.
constexpr u32 Tpage(u32 page, u32 mode) { return (mode << 7) | page; }

// The program's A1R5G5B5 colour of a video-memory pixel, written out on its own.
inline u16 ModelColour(u16 p) {
    if (p == 0) return 0;
    if ((p & 0x7FFF) == 0) return 0x8001;
    return static_cast<u16>(0x8000 | ((p & 31) << 10) | (p & 0x3E0) | ((p >> 10) & 31));
}

// A palette entry as the cache sees it: entries past the line's end are transparent.
inline u16 ModelClutEntry(u32 clut, u32 i) {
    const u32 x = 16 * (clut & 63) + i;
    return x < kVramWidth ? Px(x, (clut >> 6) & 511) : 0;
}

// Texel (u, v) of the texture of (page, mode, CLUT, window), read straight
// from the guest addresses of the window in its page.
inline u16 ModelTexel(u32 mode, u32 page, u32 clut, GfxRect w, u32 u, u32 v) {
    const u32 wu = u % static_cast<u32>(w.w), wv = v % static_cast<u32>(w.h);
    const GuestAddr line = kVram + kVramPitch * (256 * (page >> 4) + w.y + wv) + 128 * (page & 15);
    if (mode == 0) {
        const u8 b = g_u8(line + w.x / 2 + wu / 2);
        return ModelColour(ModelClutEntry(clut, (wu & 1) ? b >> 4 : b & 15));
    }
    if (mode == 1) return ModelColour(ModelClutEntry(clut, g_u8(line + w.x + wu)));
    return ModelColour(g_u16(line + 2 * w.x + 2 * wu));
}

class VramTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshGuest();
        Gfx_Start(rec.ops(), 640, 480);
        SetWindow(0, 0, 256, 256);
        rec.calls.clear();
    }

    RecordingHostGfx rec;
};

}  // namespace vramtest
