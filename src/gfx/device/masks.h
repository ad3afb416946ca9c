// Background masks: 16x16 tiles cut out of the room picture and drawn again
// at their own depth in the frame's ordering table, so that 3D objects behind
// a pillar or a doorframe disappear behind it.
//
// Each tile is a MaskQuad of six TlVertex (two triangles) in a guest array;
// the specular words of its vertices carry the tile's cell, page, depth and
// run length. The tiles are sorted by page and depth into runs, each run is
// drawn as one triangle list from a device vertex buffer with the mask
// texture, in which texels without the alpha bit stay transparent.
#pragma once
#include "gfx/core/packets.h"
#include "guest/types.h"
#include "platform/host_gfx.h"

inline constexpr GuestAddr kMaskVertexCountWord = 0x864494;   // i32: 6 per tile
inline constexpr GuestAddr kMaskPixelBufferWord = 0x864498;   // GuestAddr, owned by the masks
inline constexpr GuestAddr kMaskVertexBufferWord = 0x86449C;  // device vertex buffer
inline constexpr GuestAddr kMaskSurfaceWords = 0x8644A0;      // 3 texture surfaces
inline constexpr GuestAddr kMaskTextureWords = 0x8644AC;      // their 3 texture handles
inline constexpr u32 kMaskTexturePairs = 3;
inline constexpr GuestAddr kMaskShiftApplied = 0x746C9C;  // i32: rows last applied

inline constexpr u32 kMaskTileSize = 16;
inline constexpr u32 kMaskCellSize = 18;                                  // the tile with a one-pixel border
inline constexpr u32 kMaskCellBytes = kMaskCellSize * kMaskCellSize * 2;  // 648
inline constexpr u32 kMaskTilesPerRow = 14;
inline constexpr u32 kMaskTilesPerPage = 196;  // 14 x 14 cells in 256 x 256
inline constexpr u32 kMaskMaxTiles = 588;      // three pages of the staging surface
inline constexpr u32 kMaskVerticesPerTile = 6;
inline constexpr u32 kMaskMaxDepth = 1023;  // the last ordering-table slot
inline constexpr u32 kMaskTextureSize = 512;

#pragma pack(push, 1)
// One tile: vertices 0-2 and 3-5 (top-left, top-right, bottom-left;
// top-right, bottom-left, bottom-right). Specular words: cell x, cell y,
// page, depth, run length, unused.
struct MaskQuad {
    TlVertex v[6];
};
#pragma pack(pop)
static_assert(sizeof(MaskQuad) == 192);
inline constexpr u32 kMaskQuadCellX = 0 * 32 + 20;
inline constexpr u32 kMaskQuadCellY = 1 * 32 + 20;
inline constexpr u32 kMaskQuadPage = 2 * 32 + 20;
inline constexpr u32 kMaskQuadDepth = 3 * 32 + 20;
inline constexpr u32 kMaskQuadRun = 4 * 32 + 20;

// Releases every mask resource, then makes a vertex buffer and a guest array
// of count vertices (at most 588 tiles) and keeps count and the pixel buffer.
void Masks_Alloc(u32 count, GuestAddr pixels) noexcept;
// Fills tile n: the 16x16 cell at picture (x, y), its texture cell, and depth
// (clamped to ordering-table slots 0..1023). Tiles beyond the count are ignored.
void Masks_SetQuad(u32 n, i32 x, i32 y, i32 depth) noexcept;
// Sorts the tiles by page and depth (farthest first), marks the runs and
// builds the mask texture.
void Masks_Sort() noexcept;
// Fills the device vertex buffer from the array; with rebuild set, or with no
// buffer, first remakes the buffer, the tile positions and the texture.
void Masks_Upload(u32 rebuild) noexcept;
// Moves every mask vertex up by rows drawing units.
void Masks_Shift(i32 rows) noexcept;
// Converts each tile's 18x18 cell of the pixel buffer into the 512x512 mask texture.
void Masks_BuildTexture() noexcept;
// Order of two MaskQuads: page ascending, then depth descending.
i32 Masks_Compare(GuestAddr a, GuestAddr b) noexcept;
// Links one mask-run packet per run into the frame's ordering table at the
// run's depth; first moves the tiles when `shift` (the screen shake's current
// offset in rows, which the caller reads from the game) differs from the one
// last applied.
void Masks_Draw(GuestAddr camera, i32 shift) noexcept;
// Releases the vertex buffer and the textures; with free_arrays also frees
// the vertex array and the pixel buffer.
void Masks_Release(u32 free_arrays) noexcept;
