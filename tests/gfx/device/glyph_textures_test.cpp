// Glyph textures: widths derived from a synthetic glyph block, the texels a
// glyph's surface receives, the record reuse and candidate rules, rebuilds
// after a palette change, the 257th glyph of a frame, and glyphs outside the
// block.
#include "gfx/device/glyph_textures.h"

#include <gtest/gtest.h>

#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "support/vram_fixture.h"

using namespace vramtest;

namespace {

// The line is in the upper bits and x / 16 in the lower six: 503 * 64 + 192 / 16 = 0x7DCC.
constexpr u32 kClutA = Clut(192, 503);  // the text CLUT 0x7DCC
constexpr u32 kClutB = Clut(208, 503);
static_assert(kClutA == 0x7DCC);

// Sets pixel (col, line) of glyph g in the block to index i.
void SetGlyphPixel(GuestAddr block, u32 g, u32 col, u32 line, u8 i) {
    // A line is 14 bytes, two pixels to a byte with the left one in the high half. Column 5 is the
    // low half of byte 2.
    const GuestAddr a = block + kGlyphBytes * g + 14 * line + col / 2;
    const u8 b = g_u8(a);
    // The other pixel of the byte is kept. The index must be below 16, or in an odd column it
    // would spill into the neighbour.
    g_set_u8(a, (col & 1) ? static_cast<u8>((b & 0xF0) | i) : static_cast<u8>((b & 0x0F) | (i << 4)));
}

// A block of n glyphs, glyph g with index (g + col + line) & 15 everywhere.
GuestAddr PatternBlock(u32 n) {
    // The block comes from the guest heap because Gfx_SetImageBlock takes it over and frees it
    // when another block is set; callers must not free it.
    const GuestAddr block = Crt_malloc(kGlyphBytes * n);
    for (u32 g = 0; g < n; ++g)
        for (u32 line = 0; line < 28; ++line)
            for (u32 col = 0; col < 28; ++col)
                SetGlyphPixel(block, g, col, line, static_cast<u8>((g + col + line) & 15));
    Gfx_SetImageBlock(block, kGlyphBytes * n);
    return block;
}

void FillCluts() {
    for (u32 i = 0; i < 16; ++i) {
        // Entry 5 is 0x0400 * 1 + 5 = 0x0405. Entry 0 is 0 and so transparent, while in the second
        // CLUT entry 0 is 0x7000 and visible.
        SetPx(192 + i, 503, i == 0 ? 0 : static_cast<u16>(0x0400 * (i & 3) + i));
        SetPx(208 + i, 503, static_cast<u16>(0x7000 + i));
    }
}

f32 Width(u32 g) { return g_f32(kGlyphWidths + 4 * g); }

// Returns a copy, so a record read before a later bind keeps its old values; call it again to see
// the new ones.
GlyphRecord Rec(u32 r) { return g_ref<GlyphRecord>(kGlyphRecords + sizeof(GlyphRecord) * r); }

class Glyphs : public VramTest {};

TEST_F(Glyphs, WidthsComeFromTheRightmostPixelOfEachGlyph) {
    for (u32 g = 0; g < 128; ++g) ASSERT_EQ(Width(g), 8.0f) << "until a block is given";
    const u32 n = 7;
    const GuestAddr block = Crt_malloc(kGlyphBytes * n + 100);
    g_fill(block, 0, kGlyphBytes * n + 100);
    struct Case {
        u32 glyph, col;
        f32 width;
    };
    // The width is half the rightmost column plus 1, held between 2.5 and 12: column 11 gives 6.5,
    // column 27 would give 14.5 and is cut to 12, column 0 would give 1 and is raised to 2.5.
    const Case cases[] = {{1, 27, 12.0f}, {2, 0, 2.5f}, {3, 10, 6.0f}, {4, 11, 6.5f}, {5, 21, 11.5f}, {6, 3, 2.5f}};
    for (const Case& c : cases) {
        SetGlyphPixel(block, c.glyph, c.col, 5 + c.glyph, 3);
        SetGlyphPixel(block, c.glyph, 0, 0, 1);  // a pixel further left changes nothing
    }
    g_set_u8(block + kGlyphBytes * n + 50, 0xFF);  // the bytes after the last glyph are not a glyph
    Gfx_SetImageBlock(block, kGlyphBytes * n + 100);
    EXPECT_EQ(Width(0), 8.0f) << "a glyph without a pixel keeps the default";
    for (const Case& c : cases) EXPECT_EQ(Width(c.glyph), c.width) << c.glyph;
    for (u32 g = n; g < 128; ++g) EXPECT_EQ(Width(g), 8.0f) << g;
    EXPECT_TRUE(Glyph_InBlock(6));
    EXPECT_FALSE(Glyph_InBlock(7));
}

TEST_F(Glyphs, ASecondBlockFreesTheFirst) {
    const GuestAddr a = Crt_malloc(kGlyphBytes);
    const GuestAddr b = Crt_malloc(kGlyphBytes);
    Gfx_SetImageBlock(a, kGlyphBytes);
    Gfx_SetImageBlock(a, kGlyphBytes);  // the same block again is kept
    EXPECT_NE(Crt_malloc(kGlyphBytes), a) << "still in use";
    Gfx_SetImageBlock(b, kGlyphBytes);
    EXPECT_EQ(g_u32(kImageBlockWord), b);
    // This relies on the heap handing a freed block out again for a request of the same size.
    EXPECT_EQ(Crt_malloc(kGlyphBytes), a);
}

TEST_F(Glyphs, AGlyphSurfaceHoldsItsImageThroughThePalette) {
    FillCluts();
    PatternBlock(10);
    const u32 r = Glyph_Bind(9, kClutA);
    // Rec(r) must not be called with kGlyphNoRecord, so a failed bind ends the test here.
    ASSERT_LT(r, kGlyphRecordCount);
    const GlyphRecord rec = Rec(r);
    EXPECT_EQ(Dev_TextureHandle(), rec.texture);
    EXPECT_EQ(rec.glyph, 9);
    EXPECT_EQ(rec.clut, kClutA);
    EXPECT_EQ(rec.version, Palette_Version(503));
    EXPECT_EQ(rec.used, 1);
    const DevHandle* s = SurfaceOf(rec.texture);
    ASSERT_EQ(s->width, 32u);
    ASSERT_EQ(s->height, 32u);
    for (u32 line = 0; line < 32; ++line)
        for (u32 col = 0; col < 32; ++col) {
            // The 28 by 28 glyph sits in the top left of a 32 by 32 surface, and the border texels
            // must be 0. Texel (7, 0) has index (9 + 7) & 15 = 0.
            const u16 want = col < 28 && line < 28 ? Tex_DeviceColour(Px(192 + ((9 + col + line) & 15), 503)) : 0;
            ASSERT_EQ(Texel(rec.texture, col, line), want) << col << "," << line;
        }
    EXPECT_EQ(Texel(rec.texture, 7, 0), 0u) << "index 0 of this CLUT is 0: transparent";
}

TEST_F(Glyphs, TwoClutsTakeTwoRecordsReusedNextFrameWithoutBuilding) {
    FillCluts();
    PatternBlock(4);
    const u32 a = Glyph_Bind(2, kClutA);
    const u32 b = Glyph_Bind(2, kClutB);
    EXPECT_NE(a, b);
    EXPECT_EQ(Glyph_Bind(2, kClutA), a);
    // A surface's version rises when it is drawn into, so equal versions after the next frame's
    // binds prove that nothing was rebuilt.
    const u32 va = SurfaceOf(Rec(a).texture)->version, vb = SurfaceOf(Rec(b).texture)->version;
    // Stands for the start of a new frame: the used marks go, but the records keep their glyph,
    // CLUT and version and can be found again.
    Glyph_ClearUsed();
    EXPECT_EQ(Glyph_Bind(2, kClutB), b);
    EXPECT_EQ(Glyph_Bind(2, kClutA), a);
    EXPECT_EQ(SurfaceOf(Rec(a).texture)->version, va);
    EXPECT_EQ(SurfaceOf(Rec(b).texture)->version, vb);
}

TEST_F(Glyphs, APaletteChangeRebuildsTheGlyphOnItsNextUse) {
    FillCluts();
    PatternBlock(4);
    const u32 r = Glyph_Bind(1, kClutA);
    const u32 texture = Rec(r).texture;
    for (u32 i = 0; i < 16; ++i) g_set_u16(kBuf + 2 * i, static_cast<u16>(0x001F + i));
    // Writing the line through Vram_WriteClut changes its palette version, so the version held in
    // the record no longer matches.
    Vram_WriteClut(Rect(192, 503, 16, 1), kBuf);
    Glyph_ClearUsed();
    const u32 again = Glyph_Bind(1, kClutA);
    EXPECT_EQ(again, r) << "the old record is the first one free";
    EXPECT_EQ(Rec(again).texture, texture);
    EXPECT_EQ(Rec(again).version, Palette_Version(503));
    // Glyph 1 has index 1 at its corner, which is now the colour 0x0020.
    EXPECT_EQ(Texel(texture, 0, 0), Tex_DeviceColour(0x001F + 1));
}

TEST_F(Glyphs, The257thGlyphOfAFrameIsDrawnUntextured) {
    FillCluts();
    PatternBlock(300);
    // Records are taken from the first free one upwards, so on an empty table glyph g lands in
    // record g.
    for (u32 g = 0; g < 256; ++g) ASSERT_EQ(Glyph_Bind(g, kClutA), g);
    EXPECT_EQ(Glyph_Bind(256, kClutA), kGlyphNoRecord);
    EXPECT_EQ(Dev_TextureHandle(), 0u);
    EXPECT_EQ(Glyph_Bind(17, kClutA), 17u) << "glyphs already built still draw";
    Glyph_ClearUsed();
    const u32 r = Glyph_Bind(256, kClutA);
    EXPECT_EQ(r, 0u) << "the next frame builds it into the first free record";
    // Glyph 0 has lost its record: one not used in the current frame may be overwritten.
    EXPECT_EQ(Rec(0).glyph, 256);
}

TEST_F(Glyphs, AGlyphOutsideTheBlockIsNotReadAndDrawsNothing) {
    FillCluts();
    // Before any block every glyph is transparent.
    u32 r = Glyph_Bind(3, kClutB);
    ASSERT_LT(r, kGlyphRecordCount);
    for (u16 t : Texels(Rec(r).texture)) ASSERT_EQ(t, 0u);

    const GuestAddr block = PatternBlock(2);
    // 0x77 is index 7 in both halves, 0x7007 in this CLUT, so reading glyph 5 from behind the
    // block would give non-zero texels.
    g_fill(block + 2 * kGlyphBytes, 0x77, 16 * kGlyphBytes);  // memory behind the block
    Glyph_ClearUsed();
    r = Glyph_Bind(5, kClutB);
    ASSERT_LT(r, kGlyphRecordCount);
    EXPECT_EQ(Dev_TextureHandle(), Rec(r).texture);
    for (u16 t : Texels(Rec(r).texture)) ASSERT_EQ(t, 0u);
    // A glyph inside the block still draws with the same CLUT: its corner has index 1, colour
    // 0x7001.
    EXPECT_NE(Texel(Rec(Glyph_Bind(1, kClutB)).texture, 0, 0), 0u);

    // A block word that names another block than the one given holds no glyphs.
    g_set_u32(kImageBlockWord, block + 4);
    EXPECT_FALSE(Glyph_InBlock(0));
}

}  // namespace
