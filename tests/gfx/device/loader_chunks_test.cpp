// The data-file loader's palette and glyph-block chunks reach the caches:
// a palette chunk makes the textures of its lines stale, a glyph block gives
// the glyph widths.
#include <gtest/gtest.h>

#include "gfx/device/chunk_images.h"
#include "gfx/device/glyph_textures.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "support/vram_fixture.h"

using namespace vramtest;

namespace {

constexpr GuestAddr kEntry = 0x6B0000;
constexpr GuestAddr kData = 0x6C0000;

class LoaderChunks : public VramTest {};

TEST_F(LoaderChunks, APaletteChunkRefreshesItsLineOnly) {
    FillVram();
    const u32 on = Tex_Bind(Tpage(2, 1), Clut(0, 497));
    const u32 v = SurfaceOf(on)->version;
    g_write(kData, g_ptr(Vram_Addr(0, 497)), 512);
    g_set_u16(kData + 2 * 7, 0x1234);
    g_ref<ChunkEntry>(kEntry) = ChunkEntry{kChunkClut, 512, 497u << 16, (1u << 16) | 256, {}};
    ASSERT_TRUE(File_Clut(kEntry, kData));
    EXPECT_EQ(Px(7, 497), 0x1234);
    EXPECT_EQ(Tex_Bind(Tpage(2, 1), Clut(0, 497)), on);
    EXPECT_GT(SurfaceOf(on)->version, v);
}

TEST_F(LoaderChunks, TheGlyphBlockChunkGivesTheWidths) {
    g_fill(kData, 0, 2 * kGlyphBytes);
    g_set_u8(kData + kGlyphBytes + 14 * 3 + 4, 0x10);  // glyph 1: a pixel in column 8
    g_ref<ChunkEntry>(kEntry) = ChunkEntry{kChunkPcBuffer, 2 * kGlyphBytes, 0, 0, {}};
    ASSERT_TRUE(File_PcBuffer(kEntry, kData));
    EXPECT_NE(g_u32(kImageBlockWord), 0u);
    EXPECT_EQ(g_f32(kGlyphWidths + 4), 5.0f);
    EXPECT_TRUE(Glyph_InBlock(1));
    EXPECT_FALSE(Glyph_InBlock(2));
}

}  // namespace
