// Background masks: the tile array, its sort into runs, the mask texture,
// the device vertex buffer and the run packets of each frame.
#include "gfx/device/masks.h"

#include <cstring>

#include "gfx/device/device.h"
#include "gfx/core/ordering_table.h"
#include "gfx/device/present.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"

namespace {

constexpr u32 kCameraTileCount = 0x50;  // camera record: i16 number of mask tiles
constexpr u32 kStagingWidth = 256;
constexpr u32 kStagingHeight = 768;  // three 256 x 256 pages
constexpr u32 kPageSize = 256;
constexpr f32 kTileZ = 0.01f;
constexpr f32 kTileRhw = 10.0f;

// The vertex count, tiles, the vertex array, tile n's MaskQuad and vertex i of a quad.
u32 VertexCount() noexcept { return g_u32(kMaskVertexCountWord); }
u32 TileCount() noexcept { return VertexCount() / kMaskVerticesPerTile; }
GuestAddr VertexArray() noexcept { return g_u32(kMaskVertexArrayWord); }
GuestAddr Quad(u32 n) noexcept { return VertexArray() + sizeof(MaskQuad) * n; }
TlVertex& QuadVertex(GuestAddr q, u32 i) noexcept { return g_ref<TlVertex>(q + sizeof(TlVertex) * i); }

// Corner of each of the six vertices: 0 left/top, 1 right/bottom.
constexpr u8 kCornerX[6] = {0, 1, 0, 1, 0, 1};
constexpr u8 kCornerY[6] = {0, 0, 1, 0, 1, 1};

// The window positions of a tile from the cell x and y in its specular words.
void PlaceTile(GuestAddr q) noexcept {
    const f32 x = static_cast<f32>(g_i32(q + kMaskQuadCellX));
    const f32 y = static_cast<f32>(g_i32(q + kMaskQuadCellY));
    const f32 sx = g_f32(kScaleX), sy = g_f32(kScaleY);
    const f32 xs[2] = {sx * x, sx * (x + kMaskTileSize)};
    const f32 ys[2] = {sy * y, sy * (y + kMaskTileSize)};
    for (u32 i = 0; i < 6; ++i) {
        QuadVertex(q, i).x = xs[kCornerX[i]];
        QuadVertex(q, i).y = ys[kCornerY[i]];
    }
}

// Tile k's 18x18 cell of the pixel buffer into the locked staging surface at
// its place: 14 cells a row, 14 rows a page, pages one under the other.
void ConvertCell(GuestAddr cell, u32 k, const DevSurfaceDesc& staging, const GuestPixelFormat& f) noexcept {
    const u32 bpp = f.bytes == 4 ? 4 : 2;
    const u32 x0 = kMaskCellSize * (k % kMaskTilesPerRow);
    const u32 y0 = kMaskCellSize * ((k / kMaskTilesPerRow) % kMaskTilesPerRow) + kPageSize * (k / kMaskTilesPerPage);
    for (u32 y = 0; y < kMaskCellSize; ++y) {
        if (y0 + y >= staging.height) return;
        u8* dst = static_cast<u8*>(staging.surface) + static_cast<size_t>(staging.pitch) * (y0 + y);
        for (u32 x = 0; x < kMaskCellSize && x0 + x < staging.width; ++x) {
            const u32 p = g_u16(cell + 2 * (kMaskCellSize * y + x));
            const u32 c = Plate_ConvertPixel(p, f) | ((p & 0x8000) != 0 ? f.a_mask : 0);
            std::memcpy(dst + bpp * (x0 + x), &c, bpp);
        }
    }
}

// Creates a vertex buffer for the current vertex count into its guest word.
void CreateVertexBuffer() noexcept {
    const DevVertexBufferDesc d{sizeof(DevVertexBufferDesc), 0, kDevFvfTl, VertexCount()};
    u32 vb = 0;
    Device_CreateVertexBuffer(&d, &vb);
    g_set_u32(kMaskVertexBufferWord, vb);
}

// Releases the handle a guest word holds and clears the word.
void ReleaseWord(GuestAddr word) noexcept {
    const u32 h = g_u32(word);
    if (h != 0) Device_Release(h);
    g_set_u32(word, 0);
}

}  // namespace

VSN_ROUTINE_TABLE(gfx_masks, VSN_COMPARATOR(Masks_Compare));

// The buffer and the textures; the arrays too when asked. Freed arrays leave
// no vertices behind.
void Masks_Release(u32 free_arrays) noexcept {
    ReleaseWord(kMaskVertexBufferWord);
    for (u32 i = 0; i < kMaskTexturePairs; ++i) {
        ReleaseWord(kMaskTextureWords + 4 * i);
        ReleaseWord(kMaskSurfaceWords + 4 * i);
    }
    if (free_arrays == 0) return;
    Crt_free(g_u32(kMaskVertexArrayWord));
    Crt_free(g_u32(kMaskPixelBufferWord));
    g_set_u32(kMaskVertexArrayWord, 0);
    g_set_u32(kMaskPixelBufferWord, 0);
    g_set_u32(kMaskVertexCountWord, 0);
}

// Whole tiles only, at most as many as the staging surface holds.
void Masks_Alloc(u32 count, GuestAddr pixels) noexcept {
    Masks_Release(1);
    u32 tiles = count / kMaskVerticesPerTile;
    if (tiles > kMaskMaxTiles) tiles = kMaskMaxTiles;
    u32 vertices = tiles * kMaskVerticesPerTile;
    GuestAddr array = 0;
    if (vertices != 0) {
        array = Crt_malloc(vertices * sizeof(TlVertex));
        if (array == 0) vertices = 0;
    }
    g_set_u32(kMaskVertexCountWord, vertices);
    g_set_u32(kMaskVertexArrayWord, array);
    g_set_u32(kMaskPixelBufferWord, pixels);
    CreateVertexBuffer();
}

// Positions from the cell, texture cell n of the 512x512 mask texture, the
// tile's fields in the specular words.
void Masks_SetQuad(u32 n, i32 x, i32 y, i32 depth) noexcept {
    if (n >= TileCount() || n >= kMaskMaxTiles) return;
    const GuestAddr q = Quad(n);
    const u32 page = n / kMaskTilesPerPage;
    const u32 c = n % kMaskTilesPerRow;
    const u32 r = (n % kMaskTilesPerPage) / kMaskTilesPerRow;
    const f32 left = static_cast<f32>(kPageSize * (page % 2) + kMaskCellSize * c + 1);
    const f32 top = static_cast<f32>(kPageSize * (page / 2) + kMaskCellSize * r + 1);
    const f32 us[2] = {left / kMaskTextureSize, (left + kMaskTileSize) / kMaskTextureSize};
    const f32 vs[2] = {top / kMaskTextureSize, (top + kMaskTileSize) / kMaskTextureSize};
    if (depth < 0) depth = 0;
    if (depth > static_cast<i32>(kMaskMaxDepth)) depth = kMaskMaxDepth;
    const u32 fields[6] = {static_cast<u32>(x), static_cast<u32>(y), 0, static_cast<u32>(depth), 0, 0};
    for (u32 i = 0; i < 6; ++i) {
        TlVertex& v = QuadVertex(q, i);
        v.z = kTileZ;
        v.rhw = kTileRhw;
        v.diffuse = 0xFFFFFFFF;
        v.specular = fields[i];
        v.u = us[kCornerX[i]];
        v.v = vs[kCornerY[i]];
    }
    PlaceTile(q);
}

// Page ascending, then the farther (higher) depth first.
i32 Masks_Compare(GuestAddr a, GuestAddr b) noexcept {
    const u32 pa = g_u32(a + kMaskQuadPage), pb = g_u32(b + kMaskQuadPage);
    if (pa != pb) return pa < pb ? -1 : 1;
    const i32 da = g_i32(a + kMaskQuadDepth), db = g_i32(b + kMaskQuadDepth);
    if (da != db) return da > db ? -1 : 1;
    return 0;
}

// After the sort each run of equal page and depth is counted on its first
// tile (6 vertices a tile); the other tiles of a run keep 0.
void Masks_Sort() noexcept {
    const u32 tiles = TileCount();
    if (tiles == 0 || VertexArray() == 0) return;
    Crt_qsort(VertexArray(), tiles, sizeof(MaskQuad), rid::Masks_Compare);
    for (u32 i = 0; i < tiles; ++i) g_set_u32(Quad(i) + kMaskQuadRun, 0);
    GuestAddr head = Quad(0);
    for (u32 i = 0; i < tiles; ++i) {
        g_set_u32(head + kMaskQuadRun, g_u32(head + kMaskQuadRun) + kMaskVerticesPerTile);
        if (i + 1 == tiles) break;
        const GuestAddr next = Quad(i + 1);
        if (g_u32(next + kMaskQuadPage) != g_u32(head + kMaskQuadPage) ||
            g_u32(next + kMaskQuadDepth) != g_u32(head + kMaskQuadDepth))
            head = next;
    }
    Masks_BuildTexture();
}

// The cells go into a 256x768 staging surface, whose used pages are then
// copied into the quarters of one 512x512 texture.
void Masks_BuildTexture() noexcept {
    u32 tiles = TileCount();
    if (tiles > kMaskMaxTiles) tiles = kMaskMaxTiles;
    if (tiles == 0) return;
    ReleaseWord(kMaskTextureWords);  // a texture built before gives way to the new one
    ReleaseWord(kMaskSurfaceWords);
    const DevSurfaceDesc sd = Dev_SurfaceDesc(kStagingWidth, kStagingHeight, kPixelFormatTexture, kDevCapsSystemMemory);
    u32 staging = 0;
    if (Device_CreateSurface(&sd, &staging) != 0 || staging == 0) return;
    DevSurfaceDesc locked{};
    if (Device_Lock(staging, nullptr, &locked, 1) == 0 && locked.surface != nullptr) {
        const GuestAddr pixels = g_u32(kMaskPixelBufferWord);
        const GuestPixelFormat& f = g_ref<GuestPixelFormat>(kPixelFormatTexture);
        if (pixels >= kGuestLow && pixels <= kGuestEnd && kGuestEnd - pixels >= tiles * kMaskCellBytes)
            for (u32 k = 0; k < tiles; ++k) ConvertCell(pixels + kMaskCellBytes * k, k, locked, f);
        Device_Unlock(staging, nullptr);
    }
    const DevSurfaceDesc td = Dev_SurfaceDesc(kMaskTextureSize, kMaskTextureSize, kPixelFormatTexture, kDevCapsTexture);
    u32 surface = 0, texture = 0;
    if (Device_CreateSurface(&td, &surface) == 0 && surface != 0) {
        Device_GetAttachedSurface(surface, kDevCapsTexture, &texture);
        const u32 pages = (tiles + kMaskTilesPerPage - 1) / kMaskTilesPerPage;
        for (u32 p = 0; p < pages; ++p) {
            const i32 sy = static_cast<i32>(kPageSize * p);
            const i32 dx = static_cast<i32>(kPageSize * (p % 2)), dy = static_cast<i32>(kPageSize * (p / 2));
            const DevRect src{0, sy, static_cast<i32>(kPageSize), sy + static_cast<i32>(kPageSize)};
            const DevRect dst{dx, dy, dx + static_cast<i32>(kPageSize), dy + static_cast<i32>(kPageSize)};
            Device_Blt(surface, &dst, staging, &src, kBltWait, nullptr);
        }
    }
    g_set_u32(kMaskSurfaceWords, surface);
    g_set_u32(kMaskTextureWords, texture);
    Device_Release(staging);
}

// Without a buffer (or on request) everything is made again from the array
// first; then the array goes into the buffer.
void Masks_Upload(u32 rebuild) noexcept {
    const DeviceOps* ops = Dev_Table();
    if (ops == nullptr || ops->create_vertex_buffer == nullptr) return;
    if (VertexCount() == 0 || VertexArray() == 0) return;
    if (rebuild != 0 || g_u32(kMaskVertexBufferWord) == 0) {
        Masks_Release(0);
        CreateVertexBuffer();
        for (u32 n = 0; n < TileCount(); ++n) PlaceTile(Quad(n));
        Masks_BuildTexture();
    }
    const u32 vb = g_u32(kMaskVertexBufferWord);
    TlVertex* dst = nullptr;
    if (Device_LockVertexBuffer(vb, &dst) != 0 || dst == nullptr) return;
    u32 n = VertexCount();
    const DevHandle* h = Dev_Handle(vb);
    if (h != nullptr && h->vertex_count < n) n = h->vertex_count;
    std::memcpy(dst, g_ptr(VertexArray()), static_cast<size_t>(n) * sizeof(TlVertex));
    Device_UnlockVertexBuffer(vb);
}

// rows drawing units up: y less rows x the y scale, every vertex.
void Masks_Shift(i32 rows) noexcept {
    if (VertexArray() == 0) return;
    const f32 dy = static_cast<f32>(rows) * g_f32(kScaleY);
    for (u32 i = 0; i < VertexCount(); ++i) g_ref<TlVertex>(VertexArray() + sizeof(TlVertex) * i).y -= dy;
}

// One 16-byte packet per run, linked at the run's depth slot of the current
// buffer's scene table.
void Masks_Draw(GuestAddr camera, i32 shift) noexcept {
    const i32 tiles = g_i16(camera + kCameraTileCount);
    if (tiles <= 0 || VertexArray() == 0) return;
    const i32 applied = g_i32(kMaskShiftApplied);
    if (shift != applied) {
        Masks_Shift(shift - applied);
        Masks_Upload(0);
        g_set_i32(kMaskShiftApplied, shift);
    }
    u32 vertices = static_cast<u32>(tiles) * kMaskVerticesPerTile;
    if (vertices > VertexCount()) vertices = VertexCount();
    const GuestAddr table = SceneOt_Addr(g_u32(kBufferIndexWord));
    for (u32 a = 0; a < vertices;) {
        const GuestAddr p = Packet_Alloc<MaskRunPacket>();
        if (p == 0) return;
        Prim_InitMaskRun(p);
        i32 depth = Masks_RunPacket(a, p);
        if (depth < 0) depth = 0;
        if (depth > static_cast<i32>(kMaskMaxDepth)) depth = kMaskMaxDepth;
        OtAdd(table + 4 * static_cast<u32>(depth), p);
        const u32 run = g_u16(p + offsetof(MaskRunPacket, vertex_count));
        if (run == 0) return;
        a += run;
    }
}
