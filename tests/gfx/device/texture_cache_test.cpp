// The palette and texture caches through the device: the texels a bound
// texture's surface receives in every colour mode and window, the colour
// rule, lookups and sharing, and the stale, release and version rules after
// later writes.
#include "gfx/device/texture_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/core/vram.h"
#include "guest/memory.h"
#include "support/vram_fixture.h"

using namespace vramtest;

namespace {

// Binds texture pages with Tex_Bind, disturbs video memory or the palettes, and reads back the
// handles, surfaces and cache entries. Most tests fill video memory, bind, note a handle or a
// surface version, make one change and bind again. The same handle with the same version means a
// hit, the same handle with a greater version means a conversion in place, and a handle of kind
// kDevFree means a release. The texture window and the bound texture are state that outlasts a
// call, so a SetWindow applies to the binds after it and the order of lines matters.
class TexCache : public VramTest {};

TEST_F(TexCache, ColourRuleOfPalettesAndDirectTexels) {
    // Red and blue change places, and bit 15 is set for everything but 0. For example 0x001F, red
    // 31, becomes 0x8000 | 31 << 10 = 0xFC00, and the lone semi bit 0x8000 becomes 0x8001, which
    // keeps it apart from the transparent 0.
    const u16 cases[][2] = {
        {0x0000, 0x0000}, {0x8000, 0x8001}, {0x001F, 0xFC00}, {0x03E0, 0x83E0},
        {0x7C00, 0x801F}, {0x7FFF, 0xFFFF}, {0xFFFF, 0xFFFF}, {0x0001, 0x8400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tex_DeviceColour(c[0]), c[1]) << std::hex << c[0];
        SetPx(32, 300, c[0]);
        // Palette_Get reuses the line's copy, so without this refresh it would return an earlier
        // case's colour. The first refresh makes the whole line, and later ones convert just this
        // entry.
        Palette_Refresh(32, 300, 1);
        EXPECT_EQ(g_u16(Palette_Get(Clut(32, 300))), c[1]) << std::hex << c[0];
    }
}

struct ConvertCase {
    const char* name;
    u32 mode, page, clut;
    GfxRect window;
};

TEST_F(TexCache, BoundSurfaceHoldsTheWindowRepeatedOverTheWholeTexture) {
    // Page p starts at x = 64 * (p & 15), y = 256 * (p >> 4), and 256 texels span 64, 128 or 256
    // pixels in modes 0, 1 and 2. So 8-bit page 15 reads x 960 to 1087, past the 1024-pixel line,
    // and 16-bit page 31 does so on the last line too, leaving the image. The palette at x 960 has
    // 256 entries and also passes the end.
    const ConvertCase cases[] = {
        {"4-bit", 0, 5, Clut(0, 480), {0, 0, 256, 256}},
        {"8-bit", 1, 3, Clut(256, 481), {0, 0, 256, 256}},
        {"16-bit lower half", 2, 17, 0, {0, 0, 256, 256}},
        {"4-bit window", 0, 2, Clut(16, 482), {16, 32, 16, 16}},
        {"8-bit window", 1, 20, Clut(0, 483), {8, 0, 64, 8}},
        {"16-bit window", 2, 6, 0, {128, 128, 128, 128}},
        {"8-bit right edge reads into the next line", 1, 15, Clut(0, 484), {0, 0, 256, 256}},
        {"16-bit right edge reads into the next line", 2, 14, 0, {0, 0, 256, 256}},
        {"16-bit last page reads past the image", 2, 31, 0, {0, 0, 256, 256}},
        {"8-bit palette past the line's end", 1, 4, Clut(960, 485), {0, 0, 256, 256}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with empty caches, so that the entry looked up below is the page's
        // first.
        SetUp();
        FillVram();
        SetWindow(c.window.x, c.window.y, c.window.w, c.window.h);
        const u32 h = Tex_Bind(Tpage(c.page, c.mode), c.clut);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(Dev_TextureHandle(), h);
        const DevHandle* s = SurfaceOf(h);
        ASSERT_EQ(s->width, 256u);
        ASSERT_EQ(s->height, 256u);
        // Counts every mismatch, while the messages stop after three so that a broken conversion
        // doesn't print 65536 lines.
        u32 wrong = 0;
        for (u32 v = 0; v < 256; ++v)
            for (u32 u = 0; u < 256; ++u)
                if (Texel(h, u, v) != ModelTexel(c.mode, c.page, c.clut, c.window, u, v) && wrong++ < 3)
                    ADD_FAILURE() << "texel " << u << "," << v;
        EXPECT_EQ(wrong, 0u);
        const TexCacheEntry e = EntryOf(c.page, 0);
        EXPECT_EQ(e.state, kTexValid);
        EXPECT_EQ(e.mode, c.mode);
        EXPECT_EQ(e.texture, h);
        EXPECT_EQ(std::memcmp(&e.window, &c.window, 8), 0);
    }
}

TEST_F(TexCache, TheHostDrawsWithTheConvertedTexels) {
    FillVram();
    const u32 h = Tex_Bind(Tpage(7, 1), Clut(0, 490));
    const TlVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                           {9, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                           {0, 9, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1}};
    g_write(kBuf, v, sizeof v);
    // The call names no texture: the host must receive the one that Tex_Bind left bound.
    Device_DrawPrimitive(kPrimTriangleList, kDevFvfTl, kBuf, 3, 0);
    const RecordedHostCall* d = rec.Last(HostCall::Draw);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->has_texture);
    // The host is given the handle of the surface, which differs from the texture handle that
    // Tex_Bind returns.
    EXPECT_EQ(d->texture.handle, SurfaceHandleOf(h));
    const std::vector<u16> texels = Texels(h);
    ASSERT_EQ(d->pixels.size(), texels.size() * 2);
    EXPECT_EQ(std::memcmp(d->pixels.data(), texels.data(), d->pixels.size()), 0);
}

TEST_F(TexCache, PaletteColourZeroIsTransparentAndOthersOpaque) {
    // A 4-bit page whose texel u is index u & 15; CLUT entry 0 is 0, entry 1 a lone semi bit.
    for (u32 v = 0; v < 256; ++v)
        for (u32 b = 0; b < 128; ++b)
            g_set_u8(Vram_Addr(64 * 9, v) + b, static_cast<u8>(((2 * b) & 15) | (((2 * b + 1) & 15) << 4)));
    SetPx(0, 500, 0x0000);
    SetPx(1, 500, 0x8000);
    // 0x0421 is 1 in each of the three channels, so entry i is a grey of level i. Up to i = 15,
    // 0x3DEF, bit 15 stays clear, which shows that opacity doesn't depend on the semi bit.
    for (u32 i = 2; i < 16; ++i) SetPx(i, 500, static_cast<u16>(i * 0x0421));
    const u32 h = Tex_Bind(Tpage(9, 0), Clut(0, 500));
    EXPECT_EQ(Texel(h, 0, 0), 0u);
    EXPECT_EQ(Texel(h, 16, 77), 0u);
    EXPECT_EQ(Texel(h, 1, 0), 0x8001u);
    for (u32 u = 2; u < 16; ++u) EXPECT_EQ(Texel(h, u, 200), ModelColour(static_cast<u16>(u * 0x0421))) << u;
}

TEST_F(TexCache, WindowsTheConversionCannotRepeatAreTheWholePage) {
    FillVram();
    // In order: no size, a width that doesn't divide 256, a width past the page, 200 + 64 = 264
    // past the right edge, the same past the bottom, a negative start, and a width of 4, which is
    // too narrow.
    const GfxRect bad[] = {{0, 0, 0, 0},     {0, 0, 24, 16},  {0, 0, 512, 256}, {200, 0, 64, 64},
                           {0, 200, 64, 64}, {-8, 0, 64, 64}, {0, 0, 4, 256}};
    const u32 full = Tex_Bind(Tpage(8, 2), 0);
    // A copy taken beforehand, because an equal handle alone would not reveal a texture
    // reconverted in place with a wrong window.
    const std::vector<u16> want = Texels(full);
    for (const GfxRect& w : bad) {
        SetWindow(w.x, w.y, w.w, w.h);
        EXPECT_EQ(Tex_Bind(Tpage(8, 2), 0), full) << w.x << "," << w.y << " " << w.w << "x" << w.h;
    }
    EXPECT_EQ(EntriesOn(8), 1u);
    EXPECT_EQ(Texels(full), want);
}

TEST_F(TexCache, ModeThreeIsStoredAndFoundAsSixteenBit) {
    FillVram();
    const u32 h16 = Tex_Bind(Tpage(12, 2), 0);
    EXPECT_EQ(Tex_Bind(Tpage(12, 3), 0), h16);
    EXPECT_EQ(Tex_Bind(Tpage(13, 3), 0), Tex_Bind(Tpage(13, 2), 0));
    EXPECT_EQ(EntriesOn(12), 1u);
    EXPECT_EQ(EntriesOn(13), 1u);
    EXPECT_EQ(EntryOf(13, 0).mode, 2);
}

TEST_F(TexCache, AHitConvertsNothingAgain) {
    FillVram();
    const u32 h = Tex_Bind(Tpage(3, 1), Clut(0, 490));
    const u32 version = SurfaceOf(h)->version;
    // Conversions go through the staging surface, so its version would betray one even if the
    // texture's own version stood still.
    const u32 staging = Dev_Handle(g_u32(kDevStagingSurfaceWord))->version;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Tex_Bind(Tpage(3, 1), Clut(0, 490)), h);
    EXPECT_EQ(SurfaceOf(h)->version, version);
    EXPECT_EQ(Dev_Handle(g_u32(kDevStagingSurfaceWord))->version, staging);
    EXPECT_EQ(EntriesOn(3), 1u);
}

TEST_F(TexCache, EntriesDifferByClutAndWindowAndFourAndEightBitShareOne) {
    FillVram();
    const u32 a = Tex_Bind(Tpage(4, 0), Clut(0, 490));
    EXPECT_EQ(Tex_Bind(Tpage(4, 1), Clut(0, 490)), a) << "the mode byte is not compared";
    const u32 b = Tex_Bind(Tpage(4, 0), Clut(16, 490));
    // The window stays set for both binds below, so c and d differ in mode alone, and c differs
    // from a in window alone.
    SetWindow(0, 0, 64, 64);
    const u32 c = Tex_Bind(Tpage(4, 0), Clut(0, 490));
    const u32 d = Tex_Bind(Tpage(4, 2), Clut(0, 490));
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(c, d) << "a 16-bit entry never serves a palette texture";
    EXPECT_EQ(EntriesOn(4), 4u);
}

TEST_F(TexCache, ClutLineWriteMakesItsTexturesStaleAndLeavesOthersAlone) {
    FillVram();
    const u32 on480 = Tex_Bind(Tpage(5, 0), Clut(0, 480));
    const u32 on481 = Tex_Bind(Tpage(5, 0), Clut(0, 481));
    const u32 v480 = SurfaceOf(on480)->version, v481 = SurfaceOf(on481)->version;

    // Writing the same pixels back changes nothing.
    g_write(kBuf, g_ptr(Vram_Addr(0, 480)), 32);
    Vram_WriteClut(Rect(0, 480, 16, 1), kBuf);
    EXPECT_EQ(Tex_Bind(Tpage(5, 0), Clut(0, 480)), on480);
    EXPECT_EQ(SurfaceOf(on480)->version, v480);

    // Blue 31 with red i gives 16 different non-zero colours, so each index can be told apart
    // after the reconversion.
    for (u32 i = 0; i < 16; ++i) g_set_u16(kBuf + 2 * i, static_cast<u16>(0x7C00 | i));
    Vram_WriteClut(Rect(0, 480, 16, 1), kBuf);
    EXPECT_EQ(Tex_Bind(Tpage(5, 0), Clut(0, 480)), on480) << "reconverted in place";
    EXPECT_GT(SurfaceOf(on480)->version, v480);
    // The odd step visits even and odd u, and so both nibbles of the 4-bit bytes.
    for (u32 u = 0; u < 256; u += 37)
        EXPECT_EQ(Texel(on480, u, 9), ModelTexel(0, 5, Clut(0, 480), {0, 0, 256, 256}, u, 9));
    // The entry keeps the version of the palette line it was converted from; a difference between
    // the two is what makes it stale.
    EXPECT_EQ(EntryOf(5, 0).version, Palette_Version(480));

    EXPECT_EQ(Tex_Bind(Tpage(5, 0), Clut(0, 481)), on481);
    EXPECT_EQ(SurfaceOf(on481)->version, v481);
    EXPECT_EQ(EntriesOn(5), 2u);
}

TEST_F(TexCache, VersionsMoveOnlyWhenALineChanges) {
    EXPECT_EQ(Palette_Version(200), 0u);
    Palette_Get(Clut(0, 200));
    EXPECT_EQ(Palette_Version(200), 1u);
    Palette_Get(Clut(64, 200));
    EXPECT_EQ(Palette_Version(200), 1u) << "a second CLUT of the line reuses its copy";
    // No pixel has changed here, yet each refresh moves the version, 1 to 2 to 3: Palette_Refresh
    // doesn't compare colours. The second covers just x 1020 to 1023.
    Palette_Refresh(5, 200, 3);
    Palette_Refresh(1020, 200, 100);  // clipped to the line
    EXPECT_EQ(Palette_Version(200), 3u);
    Palette_Refresh(0, 201, 1);  // no copy yet: the whole line is made
    EXPECT_NE(g_u32(ClutCache_Line(201) + 4), 0u);
    EXPECT_EQ(Palette_Version(201), 1u);
}

TEST_F(TexCache, AFullPageLeavesTheNextPrimitiveUntextured) {
    FillVram();
    for (u32 i = 0; i < kTexPageEntries; ++i) ASSERT_NE(Tex_Bind(Tpage(10, 0), Clut(16 * i, 490)), 0u) << i;
    // Puts a recognisable value in the binding, so that the 0 expected below must come from the
    // failed bind itself.
    Device_SetTexture(0, 1234);
    EXPECT_EQ(Tex_Bind(Tpage(10, 0), Clut(0, 491)), 0u);
    EXPECT_EQ(Dev_TextureHandle(), 0u);
    EXPECT_EQ(EntriesOn(10), kTexPageEntries);
}

TEST_F(TexCache, AWriteReleasesThePageAndTheWiderEntriesThatReadIt) {
    FillVram();
    const u32 own4 = Tex_Bind(Tpage(6, 0), Clut(0, 490));
    const u32 left4 = Tex_Bind(Tpage(5, 0), Clut(0, 490));
    // Needs its own CLUT: 4-bit and 8-bit binds with the same CLUT and window share an entry, and
    // this would return left4.
    const u32 left8 = Tex_Bind(Tpage(5, 1), Clut(16, 490));
    const u32 left4b = Tex_Bind(Tpage(5, 0), Clut(32, 490));
    const u32 left16 = Tex_Bind(Tpage(5, 2), 0);
    const u32 far16 = Tex_Bind(Tpage(3, 2), 0);
    const u32 far8 = Tex_Bind(Tpage(4, 1), Clut(0, 490));
    // Read now, because the entry that leads to the surface is gone after the write.
    const u32 own_surface = SurfaceHandleOf(own4);

    // One pixel column of page 6.
    Vram_Write(Rect(6 * 64 + 63, 10, 1, 1), kBuf);
    EXPECT_EQ(EntriesOn(6), 0u);
    EXPECT_EQ(Dev_Handle(own4)->kind, kDevFree);
    EXPECT_EQ(Dev_Handle(own_surface)->kind, kDevFree);
    // Page 5 keeps its 4-bit entries, moved together in order.
    ASSERT_EQ(EntriesOn(5), 2u);
    // Page 5 held left4, left8, left4b and left16; removing the second and fourth moves left4b
    // from index 2 to index 1.
    EXPECT_EQ(EntryOf(5, 0).texture, left4);
    EXPECT_EQ(EntryOf(5, 1).texture, left4b);
    EXPECT_EQ(Dev_Handle(left8)->kind, kDevFree);
    EXPECT_EQ(Dev_Handle(left16)->kind, kDevFree);
    // A 16-bit page reads four columns, an 8-bit page two.
    EXPECT_EQ(EntriesOn(3), 0u);
    EXPECT_EQ(Dev_Handle(far16)->kind, kDevFree);
    // Page 4 in 8-bit reads columns 4 and 5, so it stops just short of the written page 6, while
    // 16-bit page 3 reads columns 3 to 6.
    EXPECT_EQ(EntriesOn(4), 1u);
    EXPECT_EQ(EntryOf(4, 0).texture, far8);
    EXPECT_NE(rec.Of(HostCall::DeleteTexture).size(), 0u);
}

TEST_F(TexCache, WritesThatPassAnEdgeReleaseNothing) {
    FillVram();
    Tex_Bind(Tpage(15, 0), Clut(0, 490));
    // 1000 + 32 = 1032 passes the 1024-pixel line, so page 15 keeps its entry although x 1000 lies
    // in it. The next write ends exactly at 1024 and does release it.
    Vram_Write(Rect(1000, 0, 32, 1), kBuf);
    EXPECT_EQ(EntriesOn(15), 1u);
    Vram_Write(Rect(992, 0, 32, 1), kBuf);
    EXPECT_EQ(EntriesOn(15), 0u);
}

TEST_F(TexCache, AMoveMarksTheDestinationStaleAndTheNextBindReconverts) {
    FillVram();
    const u32 dst = Tex_Bind(Tpage(16 + 2, 0), Clut(0, 490));   // page 18: x 128, y 256
    const u32 wide = Tex_Bind(Tpage(16 + 1, 1), Clut(0, 490));  // page 17, 8-bit
    // The other CLUT keeps this from hitting the 8-bit entry, and makes it index 1 of page 17.
    const u32 narrow = Tex_Bind(Tpage(16 + 1, 0), Clut(16, 490));
    const u32 other = Tex_Bind(Tpage(2, 0), Clut(0, 490));
    const u32 v = SurfaceOf(dst)->version;

    // The destination (130, 300) is in page 18, and also in page 17 read as 8-bit, x 64 to 191,
    // but not as 4-bit, x 64 to 127. Page 2 has the same columns as page 18 but ends at y 255.
    Vram_Move(Rect(0, 0, 8, 8), 130, 300);
    EXPECT_EQ(EntryOf(18, 0).state, kTexStale);
    EXPECT_EQ(EntryOf(17, 0).state, kTexStale);
    EXPECT_EQ(EntryOf(17, 1).state, kTexValid);
    EXPECT_EQ(EntryOf(2, 0).state, kTexValid);
    EXPECT_NE(wide, narrow);
    EXPECT_EQ(Tex_Bind(Tpage(18, 0), Clut(0, 490)), dst);
    EXPECT_GT(SurfaceOf(dst)->version, v);
    EXPECT_EQ(EntryOf(18, 0).state, kTexValid);
    EXPECT_EQ(Texel(dst, 4, 44), ModelTexel(0, 18, Clut(0, 490), {0, 0, 256, 256}, 4, 44));
    EXPECT_EQ(Tex_Bind(Tpage(2, 0), Clut(0, 490)), other);
}

TEST_F(TexCache, ReleasingEverythingFreesEveryHandleAndUnbinds) {
    FillVram();
    std::vector<u32> handles;
    // Takes pages 0, 7, 14, 21 and 28 in modes 0, 1, 2, 0 and 1, so both rows of pages and all
    // three modes are released.
    for (u32 p = 0; p < 32; p += 7) handles.push_back(Tex_Bind(Tpage(p, p % 3), Clut(0, 490)));
    Gfx_ReleaseTextures();
    EXPECT_EQ(Dev_TextureHandle(), 0u);
    for (u32 h : handles) EXPECT_EQ(Dev_Handle(h)->kind, kDevFree);
    for (u32 p = 0; p < 32; ++p) EXPECT_EQ(EntriesOn(p), 0u);
    // ASSERT stops at the first byte left over instead of reporting up to 24576 of them.
    for (u32 i = 0; i < 0x6000; ++i) ASSERT_EQ(g_u8(kTexCache + i), 0u) << i;
    EXPECT_NE(Tex_Bind(Tpage(0, 0), Clut(0, 490)), 0u) << "the cache fills again";
}

TEST_F(TexCache, ALockThatFailsLeavesNoEntryBehind) {
    FillVram();
    // Without a staging surface nothing can be converted.
    g_set_u32(kDevStagingSurfaceWord, 0);
    // Handles count from 1. Comparing the number in use before and after finds a leaked surface or
    // texture without knowing its handle.
    auto used = [] {
        u32 n = 0;
        for (u32 h = 1; h <= kDevHandleCount; ++h) n += Dev_Handle(h)->kind != kDevFree;
        return n;
    };
    const u32 before = used();
    EXPECT_EQ(Tex_Bind(Tpage(1, 1), Clut(0, 490)), 0u);
    EXPECT_EQ(EntriesOn(1), 0u);
    EXPECT_EQ(used(), before) << "the entry's surface and texture are given back";
    EXPECT_EQ(Dev_TextureHandle(), 0u);
}

}  // namespace
