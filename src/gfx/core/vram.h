// Video memory: the 1024 x 512 image of 16-bit pixels where textures and
// palettes live, as the console kept them, and the entries that move pixels
// in and out of it.
//
// Pixel (x, y) is the u16 at kVram + 2048 y + 2 x: bits 0-4 red, 5-9 green,
// 10-14 blue, bit 15 the semi-transparency flag. Rectangles are the guest
// address of a GfxRect {i16 x, y, w, h}; the lines of a guest buffer follow
// each other without gaps (w x 2 bytes a line). A rectangle with a negative
// width or height is empty.
//
// Writes keep the texture and palette caches honest: Vram_Write releases the
// cached textures over its rectangle and marks the palette lines it overlaps
// stale (converted again on their next use), Vram_Move marks those over its
// destination stale, and Vram_WriteClut and Vram_Copy refresh the palette
// lines whose pixels actually change. The caches belong to the device layer
// above; it registers what each write must tell them (VramCacheReg).
#pragma once
#include "guest/types.h"

// What the caches built from video memory are told after a write.
struct VramCacheHooks {
    void (*release_over)(i32 x, i32 y, i32 w, i32 h) noexcept;     // textures over a rewritten rectangle
    void (*stale_over)(i32 x, i32 y, i32 w, i32 h) noexcept;       // textures over a moved-into rectangle
    void (*palette_refresh)(u32 x, u32 line, u32 count) noexcept;  // a palette line span that changed
    void (*palette_stale)(u32 line, u32 count) noexcept;           // palette lines rewritten wholesale
};
// Registered once, at static initialisation, by the module that owns the caches.
struct VramCacheReg {
    explicit VramCacheReg(const VramCacheHooks& hooks) noexcept;
};

inline constexpr GuestAddr kVram = 0x76448C;
inline constexpr u32 kVramWidth = 1024;
inline constexpr u32 kVramHeight = 512;
inline constexpr u32 kVramPitch = 2 * kVramWidth;  // bytes a line
inline constexpr u32 kVramBytes = kVramPitch * kVramHeight;

// Guest address of pixel (x, y).
constexpr GuestAddr Vram_Addr(u32 x, u32 y) noexcept { return kVram + kVramPitch * y + 2 * x; }

// Guest memory to video memory. A rectangle that passes an edge of the image
// is refused (nothing happens); afterwards the cached textures over the
// rectangle are released and its palette lines marked stale.
void Vram_Write(GuestAddr rect, GuestAddr src) noexcept;
// Guest memory to video memory, line by line: only a line that differs is
// copied, and its span of the palette cache is converted again. Clipped to
// the image.
void Vram_WriteClut(GuestAddr rect, GuestAddr src) noexcept;
// Video memory to guest memory, clipped to the image (lines of the
// destination that fall outside are left alone).
void Vram_Read(GuestAddr rect, GuestAddr dst) noexcept;
// Moves a rectangle inside video memory to (x, y): the source is clipped to
// the image and the clipped rectangle, at its destination, is written back
// into rect; pixels are copied in pairs, top line first and left to right (an
// odd width leaves its last column), only where the destination lies inside
// the image; the cached textures over the destination are marked stale.
// MoveImage packets run it.
void Vram_Move(GuestAddr rect, i32 x, i32 y) noexcept;
// Copies a rectangle inside video memory to (x, y), only the lines that
// differ, each followed by a palette refresh of its span. Clipped so that both
// rectangles lie inside the image. MoveClut packets run it.
void Vram_Copy(GuestAddr rect, i32 x, i32 y) noexcept;
