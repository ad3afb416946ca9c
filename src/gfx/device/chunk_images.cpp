// The video-memory chunks of the data files: images, palettes, textures and
// the glyph image block, registered with the loader's handler table.
#include "gfx/device/chunk_images.h"

#include <algorithm>

#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "gfx/device/glyph_textures.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/lzss.h"
#include "guest/memory.h"
#include "guest/runtime.h"

namespace {

// True when [a, a + n) lies inside committed guest memory.
constexpr bool InGuest(u64 a, u64 n) noexcept { return a >= kGuestLow && a + n <= kGuestEnd; }

// ---- Video memory ----
// The handlers reach the 1024 x 512 image through the video-memory entries,
// each given its rectangle on the scratch stack; callers have checked every
// rectangle against 1024 x 512.

// Runs fn(rect) with the rectangle (x, y, w, h) on the scratch stack.
template <typename Fn>
void WithRect(u32 x, u32 y, u32 w, u32 h, Fn fn) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    Gfx_SetRect(rect, x, y, w, h);
    fn(rect);
    Scratch_Free(sizeof(GfxRect));
}

// Rectangle (x, y, w, h) of video memory from w x h pixels at src
// (the textures over it are released).
void VramPut(u32 x, u32 y, u32 w, u32 h, GuestAddr src) noexcept {
    WithRect(x, y, w, h, [src](GuestAddr rect) { Vram_Write(rect, src); });
}

// Palette rectangle of video memory from src: the lines that change are
// converted again in the palette cache.
void VramPutClut(u32 x, u32 y, u32 w, u32 h, GuestAddr src) noexcept {
    WithRect(x, y, w, h, [src](GuestAddr rect) { Vram_WriteClut(rect, src); });
}

// Rectangle (x, y, w, h) of video memory into w x h pixels at dst.
void VramGet(u32 x, u32 y, u32 w, u32 h, GuestAddr dst) noexcept {
    WithRect(x, y, w, h, [dst](GuestAddr rect) { Vram_Read(rect, dst); });
}

// True when the rectangle lies inside video memory.
constexpr bool InVram(u64 x, u64 y, u64 w, u64 h) noexcept { return x + w <= kVramWidth && y + h <= kVramHeight; }

// ---- Tiles ----
// Image data is a run of 2048-byte tiles of 32 x 32 pixels, row by row of
// tiles: tile (c, r) goes to (x + c, y + r), 32 wide and min(32, h - r) high.

constexpr u32 kTile = 32;
constexpr u32 kTileBytes = kTile * kTile * 2;

// Visits the tiles of a w x h image at (x, y) in order: fn(tile, x, y, height)
// for each tile that has lines to write. Stops and returns false when fn does.
template <typename Fn>
bool ForEachTile(u32 x, u32 y, u32 w, u32 h, u32 tiles, Fn fn) noexcept {
    u32 c = 0, r = 0;
    for (u32 t = 0; t < tiles; ++t) {
        const u32 lines = r < h ? std::min(kTile, h - r) : 0;
        if (lines > 0 && !fn(t, x + c, y + r, lines)) return false;
        c += kTile;
        if (c >= w) {
            c = 0;
            r += kTile;
        }
    }
    return true;
}

// Writes the tiles at src into video memory. The caller has checked the
// image's rectangle; a 32-wide tile that sticks out past the right edge (a
// width that is no multiple of 32 near the edge) is refused by Vram_Write on
// its own and the other tiles still land.
void WriteTiles(u32 x, u32 y, u32 w, u32 h, u32 tiles, GuestAddr src) noexcept {
    ForEachTile(x, y, w, h, tiles, [src](u32 t, u32 tx, u32 ty, u32 lines) {
        VramPut(tx, ty, kTile, lines, src + t * kTileBytes);
        return true;
    });
}

// ---- The relocated image ----
// An image at y 640 is written at y 128; the rectangle (832, 128) 64 x 128
// it covers is saved after its tiles and put back after a later 128 x 256
// image at (768, 0).
constexpr u32 kRelocFromY = 640, kRelocToY = 128;
constexpr u32 kSaveX = 832, kSaveY = 128, kSaveW = 64, kSaveH = 128;
constexpr u32 kSaveBytes = kSaveW * kSaveH * 2;  // 16384

}  // namespace

// Tiles into video memory, with the y = 640 relocation and its restore.
bool File_Image(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    const u32 x = e.x(), w = e.w(), h = e.h();
    const bool relocated = e.y() == kRelocFromY;
    const u32 y = relocated ? kRelocToY : e.y();
    const u32 tiles = std::min<u32>(e.size / kTileBytes, 255);
    // Checked before anything is taken or written.
    if (!InVram(x, y, w, h)) return false;
    GuestAddr save = 0;
    if (relocated) {
        save = Crt_malloc(std::max(e.size, kSaveBytes));
        if (save == 0) return false;
        g_set_u32(kRelocBlockWord, save);
    }
    WriteTiles(x, y, w, h, tiles, data);
    if (relocated) {
        VramGet(kSaveX, kSaveY, kSaveW, kSaveH, save);
    } else if (x == 768 && y == 0 && w == 128 && h == 256) {
        const GuestAddr kept = g_u32(kRelocBlockWord);
        if (kept != 0 && InGuest(kept, kSaveBytes)) {
            VramPut(kSaveX, kSaveY, kSaveW, kSaveH, kept);
            Crt_free(kept);
            g_set_u32(kRelocBlockWord, 0);
        }
    }
    return true;
}

// The palette rectangle, when it lies in video memory and the data holds it.
bool File_Clut(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    if (!InVram(e.x(), e.y(), e.w(), e.h()) || u64{e.w()} * e.h() * 2 > e.size) return false;
    VramPutClut(e.x(), e.y(), e.w(), e.h(), data);
    return true;
}

// Checks the rectangle, unpacks into the work area, writes the tiles.
bool File_Texture(GuestAddr entry, GuestAddr data) noexcept {
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    const u32 x = e.x(), y = e.y(), w = e.w(), h = e.h();
    const u32 tiles = ((w + 31) / kTile) * ((h + 31) / kTile);
    if (!InVram(x, y, w, h)) return false;
    if (!Lzss_DecodeInto(kTextureWork, data, e.size, kTextureWork, kTextureWorkEnd).ok) return false;
    WriteTiles(x, y, w, h, tiles, kTextureWork);
    return true;
}

// A heap copy kept as the glyph image block; ignored once one is kept.
bool File_PcBuffer(GuestAddr entry, GuestAddr data) noexcept {
    if (g_u32(kPcBufferWord) != 0) return true;  // the first block is kept
    const ChunkEntry& e = g_ref<ChunkEntry>(entry);
    const GuestAddr block = File_HeapCopy(data, e.size);
    if (block == 0) return false;
    g_set_u32(kPcBufferWord, block);
    Gfx_SetImageBlock(block, e.size);
    return true;
}

VSN_CHUNK_HANDLER(kChunkImage, File_Image);
VSN_CHUNK_HANDLER(kChunkClut, File_Clut);
VSN_CHUNK_HANDLER(kChunkTexture, File_Texture);
VSN_CHUNK_HANDLER(kChunkPcBuffer, File_PcBuffer);
