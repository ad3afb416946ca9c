// The palette cache and the texture cache: device textures made from video
// memory for the walker.
//
// The palette cache (ClutCache) keeps, for each of the 512 lines of video
// memory, a copy of the line converted to device colours, made on first use,
// and a version raised every time that copy changes. The texture cache keeps,
// for each of the 32 texture pages, up to 32 converted 256 x 256 device
// surfaces, one per colour mode, CLUT and texture window. A texture converted
// from a palette line remembers the line's version and is converted again
// when the version moved on; writes into video memory release or mark stale
// the textures they overlap.
//
// Colour rule (palettes, 16-bit texels, glyphs, image tiles): a pixel of value
// 0 is fully transparent (device colour 0); every other pixel becomes its
// device colour with the alpha bit; one whose colour bits are all 0 (only bit
// 15 set) becomes the smallest non-black value, 1 with the alpha bit.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/screen_buffer.h"

#pragma pack(push, 1)

// One line of the palette cache.
struct ClutCacheEntry {
    u32 version;     // +0: raised every time the converted copy changes
    GuestAddr copy;  // +4: 4096 heap bytes, the 1024 pixels in device colours; 0 when not made yet
};
static_assert(sizeof(ClutCacheEntry) == 8);
static_assert(offsetof(ClutCacheEntry, copy) == 4);

// One converted texture of a page. The entries of a page are used from the
// first, without gaps: an empty entry ends the page's list.
struct TexCacheEntry {
    u8 state;        // +0: TexState
    u8 mode;         // +1: colour mode 0 (4-bit), 1 (8-bit), 2 (16-bit)
    u16 clut;        // +2: CLUT word (4-bit and 8-bit entries)
    u32 version;     // +4: version of the CLUT's palette line when converted
    GfxRect window;  // +8: texture window at conversion
    u32 surface;     // +16: device surface, 256 x 256
    u32 texture;     // +20: the surface's texture handle, given to SetTexture
};
static_assert(sizeof(TexCacheEntry) == 24);
static_assert(offsetof(TexCacheEntry, version) == 4);
static_assert(offsetof(TexCacheEntry, window) == 8);
static_assert(offsetof(TexCacheEntry, surface) == 16);
static_assert(offsetof(TexCacheEntry, texture) == 20);

#pragma pack(pop)

enum TexState : u8 {
    kTexEmpty = 0,  // ends the page's list
    kTexValid = 1,
    kTexStale = 2,  // converted again on its next use
};

inline constexpr GuestAddr kClutCache = 0x75CEE8;
inline constexpr u32 kClutCacheLines = 512;
inline constexpr u32 kClutCopyBytes = 4096;

inline constexpr GuestAddr kTexCache = 0x75E488;
inline constexpr u32 kTexPages = 32;
inline constexpr u32 kTexPageEntries = 32;
inline constexpr u32 kTexNotFound = kTexPageEntries;  // Tex_Lookup without a match
inline constexpr u32 kTexSize = 256;                  // every cached texture is 256 x 256

// Guest address of entry e of page p, and of palette line n.
constexpr GuestAddr TexCache_Entry(u32 p, u32 e) noexcept {
    return kTexCache + sizeof(TexCacheEntry) * (kTexPageEntries * p + e);
}
constexpr GuestAddr ClutCache_Line(u32 n) noexcept { return kClutCache + sizeof(ClutCacheEntry) * n; }
static_assert(TexCache_Entry(kTexPages, 0) == kTexCache + 0x6000);

// ---- for the walker ------------------------------------------------------------

// Makes the texture of (page tpage AND 31, colour mode (tpage >> 7) AND 3,
// CLUT, current texture window) current on the device (SetTexture stage 0),
// converting it first when it is missing or stale. Returns the texture handle
// set: 0 when none could be made (the primitive is drawn untextured).
u32 Tex_Bind(u32 tpage, u32 clut) noexcept;
// Tex_Bind keeps the texture it found last and binds it again, without a
// lookup, while neither cache has changed; every change made here tells it.
// This tells it the caches' memory was written by other means (cleared).
void Tex_ForgetBind() noexcept;
// True when the last Tex_Bind found a valid entry and kept it: the same bind
// again, with nothing else done between, binds the same texture and changes
// nothing.
bool Tex_BindKept() noexcept;

// Guest address of the CLUT's first converted colour, converting its line on
// first use; 0 when the heap has no room for the line's copy.
GuestAddr Palette_Get(u32 clut) noexcept;
// Converts count pixels of line from x again (the whole line when it has no
// copy yet) and raises the line's version.
void Palette_Refresh(u32 x, u32 line, u32 count) noexcept;
// The current version of a palette line (0..511).
u32 Palette_Version(u32 line) noexcept;
// Marks count lines from line stale: a line with a converted copy moves its
// version on now (so the textures made from it are converted again) and is
// converted again, whole, on its next Palette_Get.
void Palette_MarkStale(u32 line, u32 count) noexcept;

// Releases every cached texture and unbinds the device's texture.
void Gfx_ReleaseTextures() noexcept;

// ---- the cache's own steps ---------------------------------------------------------

// The entry of page p that serves (CLUT, mode) with the current window, or
// kTexNotFound. A 4-bit or 8-bit entry whose palette line has a newer version
// is marked stale on the way.
u32 Tex_Lookup(u32 page, u32 clut, u32 mode) noexcept;
// Converts a new entry of page p; its texture handle, or 0 when the page is
// full or the device refuses.
u32 Tex_Create(u32 page, u32 clut, u32 mode) noexcept;
// Converts entry e of page p again, in place, from its own mode, CLUT and window.
void Tex_Refresh(u32 page, u32 entry) noexcept;
// Fills the staging surface with 256 x 256 texels: line v from source line
// (v mod h), texel u from window texel (u mod w); false when the staging
// surface cannot be locked or the palette not made.
bool Tex_Convert(u32 mode, GuestAddr source, u32 clut, u32 w, u32 h) noexcept;

// The current texture window as the cache uses it: one whose sizes are not
// powers of two from 8 to 256, or that does not lie inside the page, is the
// whole page (0, 0, 256, 256).
GfxRect Tex_Window() noexcept;

// Device colour of a video-memory pixel by the colour rule above.
u32 Tex_DeviceColour(u32 pixel) noexcept;

// Creates a w x h texture surface in the pixel format of the record at format
// and its texture handle; false, with nothing kept, when the device refuses
// either.
bool Tex_CreateSurface(u32 w, u32 h, GuestAddr format, u32& surface, u32& texture) noexcept;

// The texture pages over a rectangle of video memory (clipped to the image):
// releases their entries (Vram_Write) or marks them stale (Vram_Move),
// together with the wider entries of the pages to their left whose texels
// reach into them.
void Tex_ReleaseOver(i32 x, i32 y, i32 w, i32 h) noexcept;
void Tex_MarkStaleOver(i32 x, i32 y, i32 w, i32 h) noexcept;
