// The walker on the recording host: every packet code's vertices, colours,
// texture coordinates and picked states; the blend table, depth keys, fog
// factors and the state caches; mode packets; the walk's order, its end steps
// and how it stops on a bad list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/heap.h"
#include "support/vram_fixture.h"
#include "support/walker_fixture.h"

using namespace walktest;

namespace {

// ---- every drawing code ------------------------------------------------------------

constexpr Picked kFlatOpaque{1, 1, 4, 5, 6, 1, 0};     // depth by tpage 0 or normal, opaque, flat
constexpr Picked kGouraudOpaque{1, 1, 4, 5, 6, 0, 0};  // normal depth, opaque, gouraud
constexpr Picked k2d{0, 0, 8, 5, 6, 1, 0};             // no depth, opaque, flat

struct Expect {
    f32 x, y, z, rhw;
    u32 diffuse;
    f32 u = -1, v = -1;  // -1: not checked (untextured)
};

struct CodeCase {
    const char* name;
    GuestAddr (*make)(WalkerTest&);
    u32 type;
    std::vector<Expect> vertices;
    Picked picked;
};

// Three or four positions 2 x (10 + 20 i, 20 + 20 i) at depth 0.5 / 2^i.
PacketXyz P(u32 i) { return Xyz(10.0f + 20 * i, 20.0f + 20 * i, 0.5f / static_cast<f32>(1u << i)); }
Expect E(u32 i, u32 diffuse, f32 u = -1, f32 v = -1) {
    const PacketXyz p = P(i);
    return {2 * p.x, 2 * p.y, p.z, 0.1f / p.z, diffuse, u, v};
}

struct CodeTable : WalkerTest {
    static GuestAddr F3(WalkerTest& t) { return t.Put(PolyF3{Head(kCodePolyF3), P(0), P(1), P(2)}); }
    static GuestAddr F4(WalkerTest& t) { return t.Put(PolyF4{Head(kCodePolyF4), P(0), P(1), P(2), P(3)}); }
    static GuestAddr FT3(WalkerTest& t) {
        return t.Put(PolyFT3{Head(kCodePolyFT3), P(0), {1, 2}, 0x1234, P(1), {3, 4}, 0, P(2), {5, 6}, 0});
    }
    static GuestAddr FT4(WalkerTest& t) {
        return t.Put(
            PolyFT4{Head(kCodePolyFT4), P(0), {1, 2}, 0x1234, P(1), {3, 4}, 0, P(2), {5, 6}, 0, P(3), {7, 8}, 0});
    }
    static GuestAddr G3(WalkerTest& t) {
        return t.Put(PolyG3{Head(kCodePolyG3, 1, 2, 3), P(0), {4, 5, 6, 0}, P(1), {7, 8, 9, 0}, P(2)});
    }
    static GuestAddr G4(WalkerTest& t) {
        return t.Put(
            PolyG4{Head(kCodePolyG4, 1, 2, 3), P(0), {4, 5, 6, 0}, P(1), {7, 8, 9, 0}, P(2), {10, 11, 12, 0}, P(3)});
    }
    static GuestAddr GT3(WalkerTest& t) {
        return t.Put(PolyGT3{Head(kCodePolyGT3, 0x10, 0x20, 0x30),
                             P(0),
                             {1, 2},
                             0x1234,
                             {0x40, 0x50, 0x60, 0},
                             P(1),
                             {3, 4},
                             0,
                             {0x70, 0x80, 0x90, 0},
                             P(2),
                             {5, 6},
                             0});
    }
    static GuestAddr GT4(WalkerTest& t) {
        return t.Put(PolyGT4{Head(kCodePolyGT4, 0x10, 0x20, 0x30),
                             P(0),
                             {1, 2},
                             0x1234,
                             {0x40, 0x50, 0x60, 0},
                             P(1),
                             {3, 4},
                             0,
                             {0x70, 0x80, 0x90, 0},
                             P(2),
                             {5, 6},
                             0,
                             {1, 2, 3, 0},
                             P(3),
                             {7, 8},
                             0});
    }
    static GuestAddr LF2(WalkerTest& t) { return t.Put(LineF2{Head(kCodeLineF2), P(0), P(1)}); }
    static GuestAddr LF3(WalkerTest& t) { return t.Put(LineF3{Head(kCodeLineF3), P(0), P(1), P(2)}); }
    static GuestAddr LF4(WalkerTest& t) { return t.Put(LineF4{Head(kCodeLineF4), P(0), P(1), P(2), P(3)}); }
    static GuestAddr LG2(WalkerTest& t) { return t.Put(LineG2{Head(kCodeLineG2, 1, 2, 3), P(0), {4, 5, 6, 0}, P(1)}); }
    static GuestAddr LG3(WalkerTest& t) {
        return t.Put(LineG3{Head(kCodeLineG3, 1, 2, 3), P(0), {4, 5, 6, 0}, P(1), {7, 8, 9, 0}, P(2)});
    }
    static GuestAddr LG4(WalkerTest& t) {
        return t.Put(
            LineG4{Head(kCodeLineG4, 1, 2, 3), P(0), {4, 5, 6, 0}, P(1), {7, 8, 9, 0}, P(2), {10, 11, 12, 0}, P(3)});
    }
    static GuestAddr Tile(WalkerTest& t) { return t.Put(TilePacket{Head(kCodeTile), Xyz(10, 20, 0.25f), 30, 40}); }
    static GuestAddr Sprite(WalkerTest& t) {
        return t.Put(SpritePacket{Head(kCodeSprite), Xyz(10, 20, 0.25f), 16, 32, 0x1234, 30, 40});
    }
    static GuestAddr Tile1(WalkerTest& t) { return t.Put(Tile1Packet{Head(kCodeTile1), Xyz(10, 20, 0.25f)}); }
    static GuestAddr Glyph(WalkerTest& t) {
        return t.Put(
            GlyphQuadPacket{Head(kCodeGlyphQuad),
                            {{10, 20, 0, 0, 0x1234}, {24, 20, 14, 0, 65}, {10, 34, 0, 14, 0}, {24, 34, 14, 14, 0}}});
    }
    static GuestAddr Sprite8(WalkerTest& t) {
        return t.Put(SpriteFixedPacket{Head(kCodeSprite8), Xyz(10, 20, 0.25f), 16, 32, 0x1234});
    }
    static GuestAddr Sprite16(WalkerTest& t) {
        return t.Put(SpriteFixedPacket{Head(kCodeSprite16), Xyz(10, 20, 0.25f), 16, 32, 0x1234});
    }
    static GuestAddr SpriteHalf(WalkerTest& t) {
        return t.Put(SpritePacket{Head(kCodeSpriteHalf), Xyz(10, 20, 0.25f), 16, 32, 0x1234, 30, 40});
    }
};

constexpr u32 kFlat = 0xFF4080FF;     // (0x40, 0x80, 0xFF) untextured
constexpr u32 kDoubled = 0xFF80FFFF;  // the same colour textured

// The rectangle (10, 20) + (w, h) at depth 0.25 with texture coordinates.
std::vector<Expect> Rect(f32 w, f32 h, u32 diffuse, f32 lu, f32 ru, f32 tv, f32 bv, f32 z = 0.25f, f32 rhw = 0.4f) {
    return {{20, 40, z, rhw, diffuse, lu, tv},
            {20 + 2 * w, 40, z, rhw, diffuse, ru, tv},
            {20, 40 + 2 * h, z, rhw, diffuse, lu, bv},
            {20 + 2 * w, 40 + 2 * h, z, rhw, diffuse, ru, bv}};
}

TEST_F(CodeTable, EveryDrawingCodeGivesItsPrimitive) {
    const f32 g = 2.0f / 32.0f;  // one glyph step
    const CodeCase cases[] = {
        {"PolyF3", F3, kPrimTriangleList, {E(0, kFlat), E(1, kFlat), E(2, kFlat)}, kFlatOpaque},
        {"PolyFT3",
         FT3,
         kPrimTriangleList,
         {E(0, kDoubled, Texel(1), Texel(2)), E(1, kDoubled, Texel(3), Texel(4)), E(2, kDoubled, Texel(5), Texel(6))},
         kFlatOpaque},
        {"PolyF4", F4, kPrimTriangleStrip, {E(0, kFlat), E(1, kFlat), E(2, kFlat), E(3, kFlat)}, kFlatOpaque},
        {"PolyFT4",
         FT4,
         kPrimTriangleStrip,
         {E(0, kDoubled, Texel(1), Texel(2)), E(1, kDoubled, Texel(3), Texel(4)), E(2, kDoubled, Texel(5), Texel(6)),
          E(3, kDoubled, Texel(7), Texel(8))},
         kFlatOpaque},
        {"PolyG3", G3, kPrimTriangleList, {E(0, 0xFF010203), E(1, 0xFF040506), E(2, 0xFF070809)}, kGouraudOpaque},
        {"PolyG4",
         G4,
         kPrimTriangleStrip,
         {E(0, 0xFF010203), E(1, 0xFF040506), E(2, 0xFF070809), E(3, 0xFF0A0B0C)},
         kGouraudOpaque},
        {"PolyGT3",
         GT3,
         kPrimTriangleList,
         {E(0, 0xFF204060, Texel(1), Texel(2)), E(1, 0xFF80A0C0, Texel(3), Texel(4)),
          E(2, 0xFFE0FFFF, Texel(5), Texel(6))},
         kGouraudOpaque},
        {"PolyGT4",
         GT4,
         kPrimTriangleStrip,
         {E(0, 0xFF204060, Texel(1), Texel(2)), E(1, 0xFF80A0C0, Texel(3), Texel(4)),
          E(2, 0xFFE0FFFF, Texel(5), Texel(6)), E(3, 0xFF020406, Texel(7), Texel(8))},
         kGouraudOpaque},
        {"LineF2", LF2, kPrimLineStrip, {E(0, kFlat), E(1, kFlat)}, kFlatOpaque},
        {"LineF3", LF3, kPrimLineStrip, {E(0, kFlat), E(1, kFlat), E(2, kFlat)}, kFlatOpaque},
        // Codes 0x4C and 0x5C have the textured bit set, so their colours are doubled.
        {"LineF4", LF4, kPrimLineStrip, {E(0, kDoubled), E(1, kDoubled), E(2, kDoubled), E(3, kDoubled)}, kFlatOpaque},
        {"LineG2", LG2, kPrimLineStrip, {E(0, 0xFF010203), E(1, 0xFF040506)}, kGouraudOpaque},
        {"LineG3", LG3, kPrimLineStrip, {E(0, 0xFF010203), E(1, 0xFF040506), E(2, 0xFF070809)}, kGouraudOpaque},
        {"LineG4",
         LG4,
         kPrimLineStrip,
         {E(0, 0xFF020406), E(1, 0xFF080A0C), E(2, 0xFF0E1012), E(3, 0xFF141618)},
         kGouraudOpaque},
        {"Tile", Tile, kPrimTriangleStrip, Rect(30, 40, kFlat, -1, -1, -1, -1), k2d},
        {"Sprite", Sprite, kPrimTriangleStrip, Rect(30, 40, kDoubled, Texel(16), Texel(45), Texel(32), Texel(71)), k2d},
        {"Tile1", Tile1, kPrimPointList, {{20, 40, 0.25f, 0.4f, kFlat}}, k2d},
        {"GlyphQuad",
         Glyph,
         kPrimTriangleStrip,
         {{20, 40, 0.01f, 0.1f, kDoubled, 0, 0},
          {48, 40, 0.01f, 0.1f, kDoubled, 14 * g, 0},
          {20, 68, 0.01f, 0.1f, kDoubled, 0, 14 * g},
          {48, 68, 0.01f, 0.1f, kDoubled, 14 * g, 14 * g}},
         k2d},
        {"Sprite8", Sprite8, kPrimTriangleStrip, Rect(8, 8, kDoubled, Texel(16), Texel(23), Texel(32), Texel(39)), k2d},
        {"Sprite16", Sprite16, kPrimTriangleStrip, Rect(16, 16, kDoubled, Texel(16), Texel(31), Texel(32), Texel(47)),
         k2d},
        {"SpriteHalf", SpriteHalf, kPrimTriangleStrip,
         Rect(30, 40, kDoubled, Texel(16), Texel(16 + 59), Texel(32), Texel(32 + 79)), k2d},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        next = kPackets;
        Walk({c.make(*this)});
        const auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        const RecordedHostCall& d = *draws[0];
        EXPECT_EQ(d.type, c.type);
        ASSERT_EQ(d.count, c.vertices.size());
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            SCOPED_TRACE(i);
            const Expect& e = c.vertices[i];
            const TlVertex& v = d.vertices[i];
            EXPECT_FLOAT_EQ(v.x, e.x);
            EXPECT_FLOAT_EQ(v.y, e.y);
            EXPECT_FLOAT_EQ(v.z, e.z);
            EXPECT_FLOAT_EQ(v.rhw, e.rhw);
            EXPECT_EQ(v.diffuse, e.diffuse) << std::hex << v.diffuse;
            if (e.u >= 0) {
                EXPECT_FLOAT_EQ(v.u, e.u);
                EXPECT_FLOAT_EQ(v.v, e.v);
            }
        }
        ASSERT_TRUE(d.has_state);
        EXPECT_EQ(PickedOf(d.state), c.picked);
        EXPECT_EQ(d.state.blend, 1) << "blending stays switched on; opaque is 5/6 with alpha 0xFF";
        EXPECT_EQ(d.state.modulate2x, 0) << "colours are doubled in the vertices, not by the device";
    }
}

// Untextured codes draw with no texture bound, whatever was bound before.
TEST_F(CodeTable, UntexturedCodesUnbindTheTexture) {
    const GuestAddr makers[] = {F3(*this), G4(*this), LF2(*this), LG3(*this), Tile(*this), Tile1(*this)};
    for (GuestAddr p : makers) {
        Device_SetTexture(0, g_u32(kDevStagingSurfaceWord));
        Walk({p});
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_FALSE(Draws()[0]->has_texture) << std::hex << p;
    }
}

// Textured codes draw with the texture their tpage (or the current one) and
// CLUT name: the cache's entry for the page, a glyph record, the composed image.
TEST_F(CodeTable, TexturedCodesDrawWithTheirTexture) {
    g_set_u16(kWalkerTpage, 5);
    g_set_u16(Vram_Addr(0, 480), 0x7FFF);  // a CLUT line with one colour, so textures convert
    struct Case {
        const char* name;
        GuestAddr (*make)(WalkerTest&);
        u32 page;
    } cases[] = {{"PolyFT3", FT3, 0},       {"PolyFT4", FT4, 0},          {"PolyGT3", GT3, 0},
                 {"PolyGT4", GT4, 0},       {"Sprite", Sprite, 5},        {"Sprite8", Sprite8, 5},
                 {"Sprite16", Sprite16, 5}, {"SpriteHalf", SpriteHalf, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next = kPackets;
        Walk({c.make(*this)});
        ASSERT_EQ(Draws().size(), 1u);
        const RecordedHostCall& d = *Draws()[0];
        ASSERT_TRUE(d.has_texture);
        const TexCacheEntry& e = g_ref<TexCacheEntry>(TexCache_Entry(c.page, 0));
        EXPECT_EQ(d.texture.handle, e.surface);
        EXPECT_EQ(e.clut, 0x1234u);
        EXPECT_EQ(d.texture.width, 256u);
    }

    // A glyph: its record's 32 x 32 texture, kept for glyph 65 in CLUT 0x1234.
    next = kPackets;
    Walk({Glyph(*this)});
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_TRUE(Draws()[0]->has_texture);
    const GlyphRecord& g = g_ref<GlyphRecord>(kGlyphRecords);
    EXPECT_EQ(g.glyph, 65u);
    EXPECT_EQ(g.clut, 0x1234u);
    EXPECT_EQ(Draws()[0]->texture.handle, g.surface);
    EXPECT_EQ(Draws()[0]->texture.width, 32u);
}

// A 4-bit quad drawn, its CLUT line rewritten with Vram_Write (as image chunks
// and CLUT-row clears do), drawn again: every texel shows the new colours.
TEST_F(CodeTable, AClutLineRewrittenWithVramWriteShowsItsNewColours) {
    constexpr u32 kClutX = 16 * (0x1234 & 63), kClutY = 0x1234 >> 6;  // the FT4's CLUT
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 64; ++x) g_set_u16(Vram_Addr(x, y), static_cast<u16>(0x3210 + 0x1111 * ((x + y) & 3)));
    const auto draw_with = [&](u16 base) {
        const GfxRect r{static_cast<i16>(kClutX), static_cast<i16>(kClutY), 16, 1};
        const GuestAddr rect = 0x6F0000, src = 0x6F0010;
        g_write(rect, &r, sizeof r);
        for (u32 i = 0; i < 16; ++i) g_set_u16(src + 2 * i, static_cast<u16>(base + 0x421 * i));
        Vram_Write(rect, src);
        next = kPackets;
        Walk({FT4(*this)});
        EXPECT_EQ(Draws().size(), 1u);
        if (Draws().empty() || !Draws()[0]->has_texture) return size_t{1};
        const std::vector<u16> texels = vramtest::Texels(Draws()[0]->texture.handle);
        size_t bad = 0;
        for (u32 v = 0; v < 256; ++v)
            for (u32 u = 0; u < 256; ++u) {
                const u16 b = g_u8(Vram_Addr(0, v) + u / 2);
                const u32 index = (u & 1) ? b >> 4 : b & 15;
                bad += texels[256 * v + u] != Tex_DeviceColour(base + 0x421 * index);
            }
        return bad;
    };
    EXPECT_EQ(draw_with(0x0001), 0u);
    EXPECT_EQ(draw_with(0x0003), 0u) << "the rewritten line's colours";
}

// Two quads of one page and CLUT with a packet between them that changes
// what the second must show: the CLUT's line copied over (MoveClut), the
// page's texels moved over (MoveImage), another texture window (TexWindow).
// The second quad draws the texture of video memory and window as they are
// after the change, not the one the first quad drew; with nothing between,
// both draw the same texture.
TEST_F(CodeTable, APacketBetweenTwoQuadsOfOnePageChangesWhatTheSecondShows) {
    constexpr u32 kClut = 0x1234;
    constexpr i32 kClutX = 16 * (kClut & 63), kClutY = kClut >> 6;
    constexpr GuestAddr kWindowRect = 0x610000;
    const GfxRect whole{0, 0, 256, 256}, window{16, 32, 64, 32};
    struct Case {
        const char* name;
        GuestAddr (*between)(WalkerTest&);  // nullptr: nothing between
        GfxRect window_after;
    } cases[] = {
        {"nothing", nullptr, whole},
        {"MoveClut",
         [](WalkerTest& t) {
             return t.Put(MoveImagePacket{0, u32{kCodeMoveClut} << 24, {0, 300, 16, 1}, kClutX, kClutY});
         },
         whole},
        {"MoveImage",
         [](WalkerTest& t) {
             return t.Put(MoveImagePacket{0, u32{kCodeMoveImage} << 24, {64, 0, 64, 256}, 0, 0});
         },
         whole},
        {"TexWindow",
         [](WalkerTest& t) {
             return t.Put(TexWindowPacket{0, u32{kCodeTexWindow} << 24, kWindowRect});
         },
         window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh machine: video memory is filled past the caches
        vramtest::FillVram();
        vramtest::SetWindow(0, 0, 256, 256);
        g_write(kWindowRect, &window, sizeof window);
        const GuestAddr first = GT4(*this);
        std::vector<GuestAddr> list{first};
        if (c.between != nullptr) list.push_back(c.between(*this));
        list.push_back(GT4(*this));
        Walk(list);
        ASSERT_EQ(Draws().size(), 2u);
        const RecordedHostCall &a = *Draws()[0], &b = *Draws()[1];
        ASSERT_TRUE(a.has_texture && b.has_texture);
        ASSERT_EQ(b.pixels.size(), 2u * 256 * 256);
        size_t wrong = 0;
        for (u32 v = 0; v < 256; ++v)
            for (u32 u = 0; u < 256; ++u) {
                u16 t;
                std::memcpy(&t, &b.pixels[2 * (256 * v + u)], 2);
                wrong += t != vramtest::ModelTexel(0, 0, kClut, c.window_after, u, v);
            }
        EXPECT_EQ(wrong, 0u) << "texels of the second quad unlike video memory's";
        EXPECT_EQ(a.pixels == b.pixels, c.between == nullptr) << "the change shows between the two";
    }
}

// Gouraud-textured quads right after another packet draw as they do walked
// alone: the same texture, depth, blend and shading, whatever the packet
// before them set (an untextured quad unbinds the texture, a flat textured
// one of another page binds its own and turns depth off, a sprite draws flat
// without depth, a semi-transparent quad of the same page and CLUT blends),
// and after a quad like them. So does every packet between.
TEST_F(CodeTable, GouraudTexturedQuadsDrawAsAloneAfterAnyPacket) {
    using Maker = GuestAddr (*)(WalkerTest&);
    constexpr u16 kTpage = 0x20;  // page 0, blend mode 1 for a semi-transparent code
    const Maker quad = [](WalkerTest& t) {
        const GuestAddr p = GT4(t);
        g_set_u16(p + offsetof(PolyGT4, tpage), kTpage);
        return p;
    };
    const Maker semi = [](WalkerTest& t) {
        const GuestAddr p = GT4(t);
        g_set_u8(p + kPacketCodeOffset, kCodePolyGT4 | kCodeSemi);
        g_set_u16(p + offsetof(PolyGT4, tpage), kTpage);
        return p;
    };
    const Maker other_page = [](WalkerTest& t) {
        const GuestAddr p = FT4(t);
        g_set_u16(p + offsetof(PolyFT4, tpage), 0x401);
        return p;
    };
    struct Case {
        const char* name;
        Maker between;
    } cases[] = {
        {"a quad like them", quad},
        {"an untextured quad", G4},
        {"a flat textured quad of another page without depth", other_page},
        {"a sprite", Sprite},
        {"a semi-transparent quad of the same page and CLUT", semi},
    };
    const auto walk = [this](const std::vector<Maker>& makers) {
        SetUp();  // a fresh machine: video memory is filled past the caches
        vramtest::FillVram();
        vramtest::SetWindow(0, 0, 256, 256);
        g_set_u16(kWalkerTpage, 0x401);
        std::vector<GuestAddr> list;
        for (Maker m : makers) list.push_back(m(*this));
        Walk(list);
        std::vector<RecordedHostCall> draws;
        for (const RecordedHostCall* d : Draws()) draws.push_back(*d);
        return draws;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Maker> makers{quad, c.between, quad};
        const std::vector<RecordedHostCall> together = walk(makers);
        ASSERT_EQ(together.size(), makers.size());
        for (size_t k = 0; k < makers.size(); ++k) {
            SCOPED_TRACE("packet " + std::to_string(k));
            const std::vector<RecordedHostCall> alone = walk({makers[k]});
            ASSERT_EQ(alone.size(), 1u);
            const RecordedHostCall &a = alone[0], &t = together[k];
            EXPECT_EQ(PickedOf(t.state), PickedOf(a.state));
            EXPECT_EQ(t.has_texture, a.has_texture);
            EXPECT_TRUE(t.pixels == a.pixels) << "another texture";
            // An untextured draw leaves the slots' texture coordinates as they were.
            ASSERT_EQ(t.vertices.size(), a.vertices.size());
            for (size_t i = 0; i < t.vertices.size(); ++i) {
                const TlVertex &x = t.vertices[i], &y = a.vertices[i];
                EXPECT_TRUE(x.x == y.x && x.y == y.y && x.z == y.z && x.rhw == y.rhw) << "vertex " << i;
                EXPECT_EQ(x.diffuse, y.diffuse) << "vertex " << i;
                if (a.has_texture) {
                    EXPECT_TRUE(x.u == y.u && x.v == y.v) << "vertex " << i;
                }
            }
        }
    }
}

// Every vertex of a gouraud-textured triangle and quad keeps its own position,
// depth, colour and texels, whatever way the packet tints its colours, at a
// scale that is not a power of two and in both directions different. The
// colours put a channel on each side of 128 in every vertex.
TEST_F(CodeTable, GouraudTexturedVerticesKeepTheirOwnValues) {
    struct Case {
        const char* name;
        u8 bits;  // added to the code
        u16 tpage;
        u32 alpha;
    } cases[] = {
        {"opaque", 0, 3 << 5, 0xFF},
        {"semi-transparent, mode 0", kCodeSemi, 0, 0x80},
        {"semi-transparent, mode 1", kCodeSemi, 1 << 5, 0xFF},
        {"semi-transparent, mode 3", kCodeSemi, 3 << 5, 0x40},
        {"raw", kCodeRaw, 0, 0xFF},
        {"raw and semi-transparent, mode 3", kCodeRaw | kCodeSemi, 3 << 5, 0x40},
    };
    const PacketRgb rgb[4] = {{0x10, 0x7F, 0x80, 0xAA},
                              {0xFF, 0x01, 0x40, 0},
                              {0, 0xC0, 0x3F, 0xFF},
                              {0x81, 0x22, 0xFE, 7}};
    const PacketXyz xyz[4] = {Xyz(1.5f, 2.25f, 0.3f), Xyz(-7.0f, 100.1f, 0.07f), Xyz(319.9f, 0.0f, 0.999f),
                              Xyz(33.3f, 239.5f, 0.0125f)};
    const PacketUv uv[4] = {{0, 255}, {17, 3}, {200, 128}, {255, 1}};
    constexpr f32 kSx = 2.5f, kSy = 1.875f;
    g_set_f32(kScaleX, kSx);
    g_set_f32(kScaleY, kSy);
    // A channel doubled up to 255, or white for a raw texture; red in bits 16-23.
    const auto model = [](const PacketRgb& c, bool raw, u32 alpha) {
        const auto twice = [raw](u8 v) { return raw ? 0xFFu : std::min(2u * v, 0xFFu); };
        return alpha << 24 | twice(c.r) << 16 | twice(c.g) << 8 | twice(c.b);
    };
    for (u32 n : {3u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(n == 3 ? "triangle, " : "quad, ") + c.name);
            next = kPackets;
            const u8 code = static_cast<u8>((n == 3 ? kCodePolyGT3 : kCodePolyGT4) | c.bits);
            const PrimHead head = Head(code, rgb[0].r, rgb[0].g, rgb[0].b);
            const GuestAddr p = n == 3 ? Put(PolyGT3{head, xyz[0], uv[0], 0, rgb[1], xyz[1], uv[1], c.tpage, rgb[2],
                                                     xyz[2], uv[2], 0})
                                       : Put(PolyGT4{head, xyz[0], uv[0], 0, rgb[1], xyz[1], uv[1], c.tpage, rgb[2],
                                                     xyz[2], uv[2], 0, rgb[3], xyz[3], uv[3], 0});
            Walk({p});
            ASSERT_EQ(Draws().size(), 1u);
            const RecordedHostCall& d = *Draws()[0];
            ASSERT_EQ(d.count, n);
            for (u32 i = 0; i < n; ++i) {
                const TlVertex& v = d.vertices[i];
                EXPECT_EQ(v.x, xyz[i].x * kSx) << "vertex " << i;
                EXPECT_EQ(v.y, xyz[i].y * kSy) << "vertex " << i;
                EXPECT_EQ(v.z, xyz[i].z) << "vertex " << i;
                EXPECT_EQ(v.rhw, 0.1f / xyz[i].z) << "vertex " << i;
                EXPECT_EQ(v.diffuse, model(rgb[i], (c.bits & kCodeRaw) != 0, c.alpha)) << "vertex " << i;
                EXPECT_EQ(v.u, Texel(uv[i].u)) << "vertex " << i;
                EXPECT_EQ(v.v, Texel(uv[i].v)) << "vertex " << i;
            }
        }
    }
}

// ---- drawing areas --------------------------------------------------------------------

// A drawing-area packet as the callers write it: (x, y) w x h, y in the rows
// of the buffer (plus rows).
DrawAreaPacket Area(i32 x, i32 y, i32 w, i32 h, i32 rows = 0) {
    const u32 tl = (static_cast<u32>(x) & 0x3FF) | ((static_cast<u32>(y + rows) & 0x3FF) << 10);
    const u32 br = (static_cast<u32>(x + w - 1) & 0x3FF) | ((static_cast<u32>(y + rows + h - 1) & 0x3FF) << 10);
    return DrawAreaPacket{0, (u32{kCodeDrawArea} << 24) | tl, br};
}

// The kinds of the calls of the last walk that draw or clip, with the scissor
// rectangles, as one line.
std::string ClipAndDraws(const RecordingHostGfx& rec) {
    std::string out;
    for (const RecordedHostCall& c : rec.calls) {
        if (c.kind == HostCall::Draw) out += "draw ";
        if (c.kind == HostCall::Scissor)
            out += "clip " + std::to_string(static_cast<i32>(c.a)) + "," + std::to_string(static_cast<i32>(c.b)) + " " +
                   std::to_string(static_cast<i32>(c.c)) + "x" + std::to_string(static_cast<i32>(c.d)) + " ";
    }
    return out;
}

// A quad after a drawing area is clipped to it (scaled to the 640 x 480
// window), a quad before it is not, and the clip is lifted at the end of the
// walk; a walk without drawing areas never clips. A rectangle that is empty,
// inverted or off the screen, or the whole screen, lifts the clip; one partly
// off the screen keeps its part on it; in buffer 1 the callers' 256 rows are
// taken off.
TEST_F(WalkerTest, ADrawingAreaClipsTheDrawsAfterItUntilTheWalkEnds) {
    const auto quad = [this] {
        return Put(PolyF4{Head(kCodePolyF4), Xyz(0, 0), Xyz(320, 0), Xyz(0, 240), Xyz(320, 240)});
    };
    const struct {
        const char* what;
        u32 buffer;
        DrawAreaPacket area;
        const char* calls;
    } cases[] = {
        {"inside the screen", 0, Area(100, 50, 100, 100), "draw clip 200,100 200x200 draw clip 0,0 0x0 "},
        {"in buffer 1", 1, Area(100, 50, 100, 100, 256), "draw clip 200,100 200x200 draw clip 0,0 0x0 "},
        {"inverted", 0, DrawAreaPacket{0, (u32{kCodeDrawArea} << 24) | 200 | (150 << 10), 100 | (50 << 10)},
         "draw clip 0,0 0x0 draw clip 0,0 0x0 "},
        {"below the screen", 0, Area(0, 240, 320, 16), "draw clip 0,0 0x0 draw clip 0,0 0x0 "},
        {"the whole screen", 0, Area(0, 0, 320, 240), "draw clip 0,0 0x0 draw clip 0,0 0x0 "},
        {"partly off the screen", 0, Area(300, 200, 100, 100), "draw clip 600,400 40x80 draw clip 0,0 0x0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_set_u32(kBufferIndexWord, c.buffer);
        next = kPackets;
        const GuestAddr before = quad();
        const GuestAddr area = Put(c.area);
        const GuestAddr after = quad();
        Walk({before, area, after});
        EXPECT_EQ(ClipAndDraws(rec), c.calls);
        next = kPackets;
        Walk({quad()});
        EXPECT_EQ(ClipAndDraws(rec), "draw ") << "the next walk starts on the whole screen";
    }
    g_set_u32(kBufferIndexWord, 0);
}

// A draw slot installed between two walks takes the second walk's draws,
// though the first drew straight to the host with nothing changed since;
// the device's own slot, put back, draws to the host again.
std::vector<std::vector<u32>> g_slot_draws;
TEST_F(WalkerTest, ADrawSlotInstalledBetweenWalksTakesTheirDraws) {
    const auto triangle = [this] {
        return Put(PolyGT3{Head(kCodePolyGT3, 0x10, 0x20, 0x30),
                           Xyz(0, 0),
                           {1, 2},
                           0,
                           {0x40, 0x50, 0x60, 0},
                           Xyz(9, 0),
                           {3, 4},
                           0,
                           {0x70, 0x80, 0x90, 0},
                           Xyz(0, 9),
                           {5, 6},
                           0});
    };
    Walk({triangle(), triangle()});
    ASSERT_EQ(Draws().size(), 2u);
    DeviceOps slot_ops = logging_ops;
    slot_ops.draw_primitive = [](u32 type, u32 fvf, const TlVertex* v, u32 count, u32 flags) -> u32 {
        g_slot_draws.push_back({type, fvf, static_cast<u32>(reinterpret_cast<const u8*>(v) - g_ptr(0)), count, flags});
        return 0;
    };
    g_slot_draws.clear();
    Dev_SetTable(&slot_ops);
    next = kPackets;
    Walk({triangle()});
    Dev_SetTable(&logging_ops);
    EXPECT_TRUE(Draws().empty()) << "nothing straight to the host";
    EXPECT_EQ(g_slot_draws, (std::vector<std::vector<u32>>{{kPrimTriangleList, kDevFvfTl, kWalkerVertices, 3, 0}}));
    next = kPackets;
    Walk({triangle()});
    EXPECT_EQ(Draws().size(), 1u);
    EXPECT_EQ(g_slot_draws.size(), 1u);
}

// A run of gouraud-textured quads of one texture whose draws go to another
// draw slot of the device's table. The slot, standing for guest code,
// switches fog on and takes the texture's modulation away while the second
// quad is drawn: the third quad reads both words again, so it modulates the
// texture once more, switches the device's fog on and fogs its vertices.
std::vector<u32> g_slot_fog;  // the specular words of every draw the slot took
TEST_F(WalkerTest, AWordTheDrawSlotRewritesInARunIsReadByTheNextPacket) {
    Fog_Enable(0);
    const auto quad = [this] {
        return Put(PolyGT4{Head(kCodePolyGT4),
                           Xyz(0, 0, 0.1f),
                           {1, 2},
                           0,
                           {0x40, 0x50, 0x60, 0},
                           Xyz(9, 0, 0.55f),
                           {3, 4},
                           kTpageFog,
                           {0x70, 0x80, 0x90, 0},
                           Xyz(0, 9, 1.0f),
                           {5, 6},
                           0,
                           {1, 2, 3, 0},
                           Xyz(9, 9, 2.0f),
                           {7, 8},
                           0});
    };
    DeviceOps slot_ops = logging_ops;
    slot_ops.draw_primitive = [](u32, u32, const TlVertex* v, u32 count, u32) -> u32 {
        for (u32 i = 0; i < count; ++i) g_slot_fog.push_back(v[i].specular);
        if (g_slot_fog.size() == 2 * count) {
            g_set_u32(kFogOnWord, 1);
            g_set_u32(kCacheColourOp, 0);
        }
        return 0;
    };
    g_slot_fog.assign({});
    for (u32 i = 0; i < 4; ++i) g_set_u32(kWalkerVertices + 32 * i + 20, 0x12345678);
    Dev_SetTable(&slot_ops);
    Walk({quad(), quad(), quad()});
    Dev_SetTable(&logging_ops);
    EXPECT_TRUE(Draws().empty()) << "nothing straight to the host";
    constexpr u32 kOld = 0x12345678;
    EXPECT_EQ(g_slot_fog,
              (std::vector<u32>{kOld, kOld, kOld, kOld, kOld, kOld, kOld, kOld, 255u << 24, 127u << 24, 0, 0}));
    EXPECT_EQ(Set(kRsFogEnable), std::vector<u32>{1});
    const auto modulations = std::count(states.begin(), states.end(), SetState{0, kTssColorOp, 4});
    EXPECT_EQ(modulations, 2) << "the first quad and the third";
}

// A flat textured triangle showing a single texel takes that texel's colour
// into the packet, drops the texture and is drawn untextured: the texel is
// read as a 4-bit index whatever the page's colour mode.
TEST_F(WalkerTest, AOneTexelTriangleBecomesFlatColoured) {
    const u16 tpage = (1 << 7) | 3 | kTpageFog;       // 8-bit page 3
    const u16 clut = (300 << 6) | 2;                  // CLUT at (32, 300)
    g_set_u8(Vram_Addr(193, 7), 0x90);                // page 3, line 7, byte 2: u = 5 is the high nibble
    g_set_u16(Vram_Addr(32 + 9, 300), 31 | 10 << 5);  // entry 9: red 31, green 10
    Fog_Enable(1);
    const GuestAddr p = Put(PolyFT3{
        Head(kCodePolyFT3), Xyz(0, 0, 0.1f), {5, 7}, clut, Xyz(9, 0, 0.1f), {5, 7}, tpage, Xyz(0, 9, 0.1f), {5, 7}, 0});
    Walk({p});
    ASSERT_EQ(Draws().size(), 1u);
    const RecordedHostCall& d = *Draws()[0];
    // Channels 248, 80, 0 scale the bytes 0x40, 0x80, 0xFF by 1/128.
    EXPECT_EQ(g_u8(p + 4), 124u);
    EXPECT_EQ(g_u8(p + 5), 80u);
    EXPECT_EQ(g_u8(p + 6), 0u);
    EXPECT_EQ(g_u8(p + 7), kCodePolyF3);
    EXPECT_EQ(d.vertices[0].diffuse, 0xFF7C5000u) << "not doubled: the packet is untextured now";
    EXPECT_FALSE(d.has_texture);
    EXPECT_EQ(d.state.fog, 1) << "fog by the packet's tpage";
    EXPECT_EQ(d.vertices[0].specular, 255u << 24);
    EXPECT_EQ(PickedOf(d.state).flat, 1);
    EXPECT_EQ(g_ref<TexCacheEntry>(TexCache_Entry(3, 0)).state, kTexEmpty) << "no texture was made";

    // Channel products past 255 stop there; a texel pair that differs keeps the texture path.
    g_set_u16(Vram_Addr(32 + 9, 300), 31 | 31 << 5 | 31 << 10);
    Palette_Refresh(32, 300, 16);
    next = kPackets;
    const GuestAddr bright = Put(PolyFT3{
        Head(kCodePolyFT3, 0x80, 0xFF, 0x01), Xyz(0, 0), {5, 7}, clut, Xyz(9, 0), {5, 7}, tpage, Xyz(0, 9), {5, 7}, 0});
    const GuestAddr two = Put(
        PolyFT3{Head(kCodePolyFT3), Xyz(0, 0), {5, 7}, clut, Xyz(9, 0), {6, 7}, tpage, Xyz(0, 9), {5, 7}, 0});
    Walk({bright, two});
    EXPECT_EQ(g_u8(bright + 4), 248u);
    EXPECT_EQ(g_u8(bright + 5), 255u);
    EXPECT_EQ(g_u8(bright + 6), 1u);
    EXPECT_EQ(g_u8(two + 7), kCodePolyFT3);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_TRUE(Draws()[1]->has_texture);
}

// ---- colours and blending ---------------------------------------------------------------

TEST_F(WalkerTest, TexturedColoursAreDoubledAndRawTexturesWhite) {
    struct Case {
        u8 code;
        u32 diffuse;
    } cases[] = {
        {kCodePolyFT3, 0xFF80FFFF},             // (0x40, 0x80, 0xFF) doubled, 255 from 128 up
        {kCodePolyFT3 | kCodeRaw, 0xFFFFFFFF},  // raw: white
        {kCodePolyF3, 0xFF4080FF},              // untextured: as it is
        {kCodePolyF3 | kCodeRaw, 0xFF4080FF},
    };
    for (const Case& c : cases) {
        next = kPackets;
        const GuestAddr p =
            (c.code & kCodeTextured) != 0
                ? Put(PolyFT3{Head(c.code), Xyz(0, 0), {1, 2}, 0, Xyz(9, 0), {3, 4}, 0, Xyz(0, 9), {5, 6}, 0})
                : Put(PolyF3{Head(c.code), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9)});
        Walk({p});
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0]->vertices[0].diffuse, c.diffuse) << std::hex << +c.code;
    }
}

// Mode by (tpage >> 5) AND 3: vertex alpha and the blend factors.
TEST_F(WalkerTest, SemiTransparencyFollowsTheBlendTable) {
    struct Case {
        u32 mode;
        u32 alpha;
        u8 src, dst;
    } cases[] = {{0, 0x80, 5, 6}, {1, 0xFF, 2, 2}, {2, 0xFF, 1, 4}, {3, 0x40, 5, 2}};
    for (const Case& c : cases) {
        next = kPackets;
        g_set_u16(kWalkerTpage, static_cast<u16>(c.mode << 5));
        Walk({Put(PolyF3{Head(kCodePolyF3 | kCodeSemi), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9)})});
        ASSERT_EQ(Draws().size(), 1u);
        const RecordedHostCall& d = *Draws()[0];
        EXPECT_EQ(d.vertices[0].diffuse >> 24, c.alpha) << c.mode;
        EXPECT_EQ(d.state.src_blend, c.src) << c.mode;
        EXPECT_EQ(d.state.dst_blend, c.dst) << c.mode;
    }
}

// The blend of a textured packet comes from its own tpage; a following opaque
// polygon sets the opaque factors back.
TEST_F(WalkerTest, SemiQuadThenOpaqueTriangle) {
    const GuestAddr quad = Put(PolyFT4{Head(kCodePolyFT4 | kCodeSemi),
                                       Xyz(0, 0),
                                       {0, 0},
                                       0,
                                       Xyz(9, 0),
                                       {8, 0},
                                       3 << 5,
                                       Xyz(0, 9),
                                       {0, 8},
                                       0,
                                       Xyz(9, 9),
                                       {8, 8},
                                       0});
    const GuestAddr tri = Put(PolyF3{Head(kCodePolyF3), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9)});
    Walk({quad, tri});
    const auto d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]->vertices[0].diffuse >> 24, 0x40u);
    EXPECT_EQ(d[0]->state.src_blend, 5);
    EXPECT_EQ(d[0]->state.dst_blend, 2);
    EXPECT_EQ(d[1]->vertices[0].diffuse >> 24, 0xFFu);
    EXPECT_EQ(d[1]->state.src_blend, 5);
    EXPECT_EQ(d[1]->state.dst_blend, 6);
}

// PolyG and line packets: their own semi bit with the current tpage's mode.
TEST_F(WalkerTest, GouraudAndLinesBlendByTheCurrentTpage) {
    g_set_u16(kWalkerTpage, 1 << 5);
    Walk({Put(PolyG3{Head(kCodePolyG3 | kCodeSemi), Xyz(0, 0), {}, Xyz(9, 0), {}, Xyz(0, 9)}),
          Put(LineF2{Head(kCodeLineF2 | kCodeSemi), Xyz(0, 0), Xyz(9, 9)})});
    for (const RecordedHostCall* d : Draws()) {
        EXPECT_EQ(d->state.src_blend, 2);
        EXPECT_EQ(d->state.dst_blend, 2);
    }
}

// ---- depth ------------------------------------------------------------------------------

TEST_F(WalkerTest, DepthFollowsTheTpageBitsOfFlatTexturedPolygons) {
    struct Case {
        u16 tpage;
        u8 test, write, func;
    } cases[] = {{0, 1, 1, 4}, {0x400, 0, 0, 8}, {0x800, 1, 1, 8}, {0xC00, 0, 0, 8}, {0x400, 0, 0, 8}, {0, 1, 1, 4}};
    for (const Case& c : cases) {
        next = kPackets;
        Walk(
            {Put(PolyFT3{Head(kCodePolyFT3), Xyz(0, 0), {0, 0}, 0, Xyz(9, 0), {8, 0}, c.tpage, Xyz(0, 9), {0, 8}, 0})});
        ASSERT_EQ(Draws().size(), 1u);
        const HostDrawState& s = Draws()[0]->state;
        EXPECT_EQ(s.depth_test, c.test) << std::hex << c.tpage;
        EXPECT_EQ(s.depth_write, c.write) << std::hex << c.tpage;
        EXPECT_EQ(s.depth_func, c.func) << std::hex << c.tpage;
    }
}

TEST_F(WalkerTest, GouraudTexturedPolygonsKeepNormalDepthWhateverTheTpage) {
    Walk({Put(
        PolyGT3{Head(kCodePolyGT3), Xyz(0, 0), {0, 0}, 0, {}, Xyz(9, 0), {8, 0}, 0x400, {}, Xyz(0, 9), {0, 8}, 0})});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(PickedOf(Draws()[0]->state), kGouraudOpaque);
}

// Flat untextured polygons take their depth bits from the current tpage.
TEST_F(WalkerTest, FlatPolygonsTakeDepthFromTheCurrentTpage) {
    g_set_u16(kWalkerTpage, 0x400);
    Walk({Put(PolyF4{Head(kCodePolyF4), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9), Xyz(9, 9)})});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->state.depth_test, 0);
    EXPECT_EQ(Draws()[0]->state.depth_write, 0);
}

// ---- fog --------------------------------------------------------------------------------

// Fog 1.0 to 10.0 against 10 x z: 255 at z 0.1 (no fog), 127 at 0.55, 0 from 1.0 on.
TEST_F(WalkerTest, FogFactorsPerVertex) {
    Fog_Enable(1);
    const GuestAddr quad = Put(PolyFT4{Head(kCodePolyFT4),
                                       Xyz(0, 0, 0.1f),
                                       {0, 0},
                                       0,
                                       Xyz(9, 0, 0.55f),
                                       {8, 0},
                                       kTpageFog,
                                       Xyz(0, 9, 1.0f),
                                       {0, 8},
                                       0,
                                       Xyz(9, 9, 2.0f),
                                       {8, 8},
                                       0});
    const GuestAddr plain = Put(PolyF3{Head(kCodePolyF3), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9)});
    Walk({quad, plain});
    const auto d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]->vertices[0].specular, 255u << 24);
    EXPECT_EQ(d[0]->vertices[1].specular, 127u << 24);
    EXPECT_EQ(d[0]->vertices[2].specular, 0u);
    EXPECT_EQ(d[0]->vertices[3].specular, 0u);
    EXPECT_EQ(d[0]->state.fog, 1);
    EXPECT_EQ(d[1]->state.fog, 0) << "an untextured polygon switches fog off";
    EXPECT_EQ(g_u32(kCacheFog), 0u);
}

// Fog computed for a triangle covers the fourth slot too, from its old depth.
TEST_F(WalkerTest, FogCoversAllFourSlots) {
    Fog_Enable(1);
    Walk({Put(PolyF4{Head(kCodePolyF4), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9), Xyz(9, 9, 0.1f)}),
          Put(PolyFT3{Head(kCodePolyFT3),
                      Xyz(0, 0, 1.0f),
                      {0, 0},
                      0,
                      Xyz(9, 0, 1.0f),
                      {8, 0},
                      kTpageFog,
                      Xyz(0, 9, 1.0f),
                      {0, 8},
                      0})});
    EXPECT_EQ(g_u32(kWalkerVertices + 3 * 32 + 20), 255u << 24);
}

// With fog switched off nothing about fog changes, whatever the tpage says.
TEST_F(WalkerTest, FogSwitchedOffLeavesFogAlone) {
    Fog_Enable(0);
    g_set_u32(kWalkerVertices + 20, 0x12345678);
    Walk({Put(
        PolyFT3{Head(kCodePolyFT3), Xyz(0, 0, 2.0f), {0, 0}, 0, Xyz(9, 0), {8, 0}, kTpageFog, Xyz(0, 9), {0, 8}, 0})});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->state.fog, 0);
    EXPECT_EQ(Draws()[0]->vertices[0].specular, 0x12345678u);
    EXPECT_TRUE(Set(kRsFogEnable).empty());
}

// A degenerate range (start = end) or a depth that is not a number gives no fog factor.
TEST_F(WalkerTest, FogFactorOfABadRangeIsZero) {
    Fog_Enable(1);
    g_set_f32(kFogStart, 5.0f);
    g_set_f32(kFogEnd, 5.0f);
    Walk({Put(PolyFT3{Head(kCodePolyFT3),
                      Xyz(0, 0, 0.5f),
                      {0, 0},
                      0,
                      Xyz(9, 0, 0.1f),
                      {8, 0},
                      kTpageFog,
                      Xyz(0, 9, 0.9f),
                      {0, 8},
                      0})});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->vertices[0].specular, 0u) << "0 / 0";
    EXPECT_EQ(Draws()[0]->vertices[1].specular, 255u << 24) << "+inf";
    EXPECT_EQ(Draws()[0]->vertices[2].specular, 0u) << "-inf";
}

// ---- the state caches --------------------------------------------------------------------

// Like primitives in a row set their states once; a change sets only what changed.
TEST_F(WalkerTest, StatesAreSetOnlyWhenTheyDiffer) {
    Fog_Enable(1);
    auto quad = [&](u16 tpage) {
        return Put(PolyFT4{Head(kCodePolyFT4 | kCodeSemi),
                           Xyz(0, 0),
                           {0, 0},
                           0,
                           Xyz(9, 0),
                           {8, 0},
                           tpage,
                           Xyz(0, 9),
                           {0, 8},
                           0,
                           Xyz(9, 9),
                           {8, 8},
                           0});
    };
    const u16 t = kTpageFog | (1 << 5);
    Walk({quad(t), quad(t), quad(t)});
    ASSERT_EQ(Draws().size(), 3u);
    const std::vector<SetState> first = {
        {0, kTssColorOp, 4},   {-1, kRsZWriteEnable, 1}, {-1, kRsZFunc, 4},     {-1, kRsZEnable, 1},
        {-1, kRsFogEnable, 1}, {-1, kRsSrcBlend, 2},     {-1, kRsDestBlend, 2}, {-1, kRsShadeMode, 1},
    };
    EXPECT_EQ(states, first);

    next = kPackets;
    Walk({quad(t | kTpageNoDepth)});
    const std::vector<SetState> depth_only = {{-1, kRsZWriteEnable, 0}, {-1, kRsZFunc, 8}, {-1, kRsZEnable, 0}};
    EXPECT_EQ(states, depth_only) << "the caches carry over from the last walk";
    EXPECT_EQ(g_u32(kCacheDepth), 0x400u);
    EXPECT_EQ(g_u32(kCacheFog), 0x2000u);
    EXPECT_EQ(g_u32(kCacheBlend), 1u);
    EXPECT_EQ(g_u32(kCacheShade), 1u);
    EXPECT_EQ(g_u32(kCacheColourOp), 1u);
}

// 2D primitives share the depth key 1024 with tpage bit 0x400.
TEST_F(WalkerTest, TwoDimensionalDepthKey) {
    Walk({Put(TilePacket{Head(kCodeTile), Xyz(0, 0, 0.01f), 4, 4})});
    EXPECT_EQ(g_u32(kCacheDepth), kDepthKey2d);
    next = kPackets;
    Walk({Put(
        PolyFT3{Head(kCodePolyFT3), Xyz(0, 0), {0, 0}, 0, Xyz(9, 0), {8, 0}, kTpageNoDepth, Xyz(0, 9), {0, 8}, 0})});
    EXPECT_TRUE(Set(kRsZEnable).empty()) << "same key, no state set";
}

// ---- sprites ---------------------------------------------------------------------------

// Right and bottom texels at u + s w - 1; sums past the table take its last entry.
TEST_F(WalkerTest, SpriteTexelSums) {
    struct Case {
        u8 code;
        u8 u;
        i16 w;
        f32 right;
    } cases[] = {
        {kCodeSprite, 200, 56, Texel(255)},
        {kCodeSprite, 200, 57, Texel(255)},
        {kCodeSprite, 250, 100, Texel(255)},
        {kCodeSpriteHalf, 100, 78, Texel(255)},
        {kCodeSpriteHalf, 100, 80, Texel(255)},
        {kCodeSprite, 0, 0, Texel(0)},  // a sum below the table takes its first entry
    };
    for (const Case& c : cases) {
        next = kPackets;
        Walk({Put(SpritePacket{Head(c.code), Xyz(0, 0, 0.01f), c.u, 0, 0, c.w, 8})});
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_FLOAT_EQ(Draws()[0]->vertices[0].u, Texel(c.u));
        EXPECT_FLOAT_EQ(Draws()[0]->vertices[1].u, c.right) << +c.u << " + " << c.w;
    }
}

// ---- image sprites ---------------------------------------------------------------------

struct ComposedRecord {
    u16 w, h, tw, th;
    i16 left, right, top, bottom;
};

// Two 16x16 tiles at x offsets -16 and 0: the box (-16, 0)-(16, 16), 32 x 16
// in a 32 x 16 texture (the record holds that box before the walk too).
TEST_F(WalkerTest, ImageSpriteIsPlacedByItsBoxAndScale) {
    const ImageTile tiles[2] = {{-16, 0, 0x22, 0, 0, 0}, {0, 0, 0x22, 0, 16, 0}};
    g_write(kImageTileList + 8 * 7, tiles, sizeof tiles);
    const ComposedRecord box{32, 16, 32, 16, -16, 16, 0, 16};
    for (bool mirror : {false, true}) {
        next = kPackets;
        g_write(0x865D98, &box, sizeof box);
        const u16 tpage = static_cast<u16>((mirror ? kImageSpriteMirror : 0) | (3 << 5));
        Walk({Put(ImageSpritePacket{Head(kCodeImageSprite | kCodeSemi), 100, 50, 1.5f, 2.0f, 7, 2, 0x1234, tpage})});
        ASSERT_EQ(Draws().size(), 1u);
        const RecordedHostCall& d = *Draws()[0];
        ASSERT_EQ(d.count, 4u);
        const f32 x0 = mirror ? 248 : 152, x1 = mirror ? 152 : 248;
        const f32 xs[4] = {x0, x1, x0, x1}, ys[4] = {100, 100, 164, 164};
        const f32 us[4] = {0.5f / 32, 31.5f / 32, 0.5f / 32, 31.5f / 32};
        const f32 vs[4] = {0.5f / 16, 0.5f / 16, 15.5f / 16, 15.5f / 16};
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(d.vertices[i].x, xs[i]) << mirror << i;
            EXPECT_FLOAT_EQ(d.vertices[i].y, ys[i]) << i;
            EXPECT_FLOAT_EQ(d.vertices[i].z, 0.01f);
            EXPECT_FLOAT_EQ(d.vertices[i].rhw, 0.1f);
            EXPECT_FLOAT_EQ(d.vertices[i].u, us[i]);
            EXPECT_FLOAT_EQ(d.vertices[i].v, vs[i]);
            EXPECT_EQ(d.vertices[i].diffuse, 0x4080FFFFu) << "doubled, alpha 0x40 by the packet's mode 3";
        }
        EXPECT_EQ(d.state.src_blend, 5);
        EXPECT_EQ(d.state.dst_blend, 2);
        EXPECT_EQ(d.state.depth_test, 0);
        EXPECT_EQ(d.state.flat, 1);
        ASSERT_TRUE(d.has_texture);
        EXPECT_EQ(d.texture.handle, g_ref<ComposedImage>(kComposedImageAddr).surface);
    }
}

// ---- screen copies -----------------------------------------------------------------------

TEST_F(WalkerTest, ScreenCopyDrawsThePreviousPictureFromTheNextFrameOn) {
    auto packet = [&] {
        next = kPackets;
        return Put(ScreenCopyPacket{Head(kCodeScreenCopy | kCodeSemi), 10, 20, 32, 16, 1 << 5, 100, 50, 160, 120});
    };
    Walk({packet()});
    EXPECT_TRUE(Draws().empty()) << "no capture of a previous frame yet";
    EXPECT_EQ(g_u16(kCaptureExistsWord), 1u);
    EXPECT_EQ(g_u16(kScreenCopyMetWord), 1u);

    // The capture keeps the picture in a 512 x 256 texture at scale 1.
    EXPECT_EQ(g_u16(kScreenCopyTexWidth), 512u);
    EXPECT_EQ(g_u16(kScreenCopyTexHeight), 256u);
    EXPECT_FLOAT_EQ(g_f32(kCaptureScale), 1.0f);
    const u32 surface = g_u32(kScreenCopySurfaceWord);
    ASSERT_NE(surface, 0u);

    g_set_u32(kWalkerVertices + 20, 0xFF000000);
    Walk({packet()});
    ASSERT_EQ(Draws().size(), 1u);
    const RecordedHostCall& d = *Draws()[0];
    const f32 xs[4] = {20, 220, 20, 220}, ys[4] = {40, 40, 140, 140};
    const f32 us[4] = {32.0f / 512, 192.0f / 512, 32.0f / 512, 192.0f / 512};
    const f32 vs[4] = {16.0f / 256, 16.0f / 256, 136.0f / 256, 136.0f / 256};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.vertices[i].x, xs[i]);
        EXPECT_FLOAT_EQ(d.vertices[i].y, ys[i]);
        EXPECT_FLOAT_EQ(d.vertices[i].z, 0.99f);
        EXPECT_FLOAT_EQ(d.vertices[i].rhw, 0.1f);
        EXPECT_EQ(d.vertices[i].specular, 0u);
        EXPECT_FLOAT_EQ(d.vertices[i].u, us[i]);
        EXPECT_FLOAT_EQ(d.vertices[i].v, vs[i]);
        EXPECT_EQ(d.vertices[i].diffuse, 0xFF80FFFFu) << "blend byte mode 1: alpha stays 0xFF";
    }
    ASSERT_TRUE(d.has_texture);
    EXPECT_EQ(d.texture.handle, surface);
    EXPECT_EQ(d.state.src_blend, 2);
    EXPECT_EQ(d.state.dst_blend, 2);
    EXPECT_EQ(d.state.depth_test, 0);

    next = kPackets;
    Walk({});
    EXPECT_EQ(g_u16(kCaptureExistsWord), 0u) << "a walk without one drops the capture";
}

// ---- mode packets ------------------------------------------------------------------------

TEST_F(WalkerTest, DrawModeSetsTheTpageFlagsAndWindow) {
    const GfxRect window{16, 32, 64, 128};
    g_write(0x610000, &window, sizeof window);
    for (u8 code : {kCodeDrawMode, kCodeDrawModeE0}) {
        next = kPackets;
        g_set_u8(kWalkerDither, 0);
        const GuestAddr mode = Put(DrawModePacket{0, 2 << 5, kDrawModeOnDisplay | kDrawModeDither, code, 0x610000});
        const GuestAddr tri = Put(PolyF3{Head(kCodePolyF3 | kCodeSemi), Xyz(0, 0), Xyz(9, 0), Xyz(0, 9)});
        Walk({mode, tri});
        EXPECT_EQ(g_u16(kWalkerTpage), 2u << 5);
        EXPECT_EQ(g_u8(kWalkerDither), 1u);
        EXPECT_EQ(g_u8(kWalkerOnDisplay), 1u);
        GfxRect got{};
        g_read(kWalkerTexWindow, &got, sizeof got);
        EXPECT_EQ(std::memcmp(&got, &window, sizeof got), 0);
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0]->state.src_blend, 1) << "the new tpage's mode 2";
    }
}

TEST_F(WalkerTest, DrawModeWithoutWindowKeepsTheWindowAndTexWindowSetsIt) {
    const GfxRect keep{1, 2, 3, 4}, window{8, 8, 32, 32};
    g_write(kWalkerTexWindow, &keep, sizeof keep);
    g_write(0x610000, &window, sizeof window);
    GuestAddr mode = next;
    Prim_InitMode(mode, 1, 0, 40, 0);
    next += 16;
    Walk({mode});
    EXPECT_EQ(g_u16(kWalkerTpage), 40u);
    EXPECT_EQ(g_i16(kWalkerTexWindow), 1);

    next = kPackets;
    Walk({Put(TexWindowPacket{0, u32{kCodeTexWindow} << 24, 0x610000})});
    GfxRect got{};
    g_read(kWalkerTexWindow, &got, sizeof got);
    EXPECT_EQ(std::memcmp(&got, &window, sizeof got), 0);
}

// A DrawMode that turns drawing into the display off does not stop the walk
// it is met in; the next walk reloads the flag from the draw description.
TEST_F(WalkerTest, DrawModeOffTakesEffectForTheNextWalk) {
    Walk({Put(DrawModePacket{0, 0, 0, kCodeDrawMode, 0}), Put(TilePacket{Head(kCodeTile), Xyz(0, 0, 0.01f), 4, 4})});
    EXPECT_EQ(Draws().size(), 1u);
    next = kPackets;
    Walk({Put(TilePacket{Head(kCodeTile), Xyz(0, 0, 0.01f), 4, 4})});
    EXPECT_TRUE(Draws().empty());
}

// Codes that the walker does not draw: the 8x8 and 16x16 tiles, 0x44, 0x54,
// codes below 0x20, drawing areas and unknown mode codes.
TEST_F(WalkerTest, OtherCodesDrawNothing) {
    for (u8 code : {u8{0x70}, u8{0x78}, u8{0x44}, u8{0x54}, u8{0x01}, u8{0x1C}, u8{0xE4}, u8{0xF4}, u8{0x90}}) {
        next = kPackets;
        const u16 tpage = g_u16(kWalkerTpage);
        PolyGT4 packet{};
        packet.head = Head(code);
        packet.tpage = 0x7FFF;
        Walk({Put(packet)});
        EXPECT_TRUE(Draws().empty()) << std::hex << +code;
        EXPECT_TRUE(states.empty()) << std::hex << +code;
        EXPECT_EQ(g_u16(kWalkerTpage), tpage);
    }
}

// ---- the walk ------------------------------------------------------------------------------

TEST_F(WalkerTest, AnEmptyListStillEndsTheFrame) {
    for (u32 i = 0; i < 256; ++i) g_set_u16(0x8644C0 + 20 * i + 16, 1);
    g_set_u16(0x865D98 + 20, 1);
    g_set_u16(kCaptureExistsWord, 1);
    Walk({});
    EXPECT_TRUE(Draws().empty());
    for (u32 i = 0; i < 256; ++i) ASSERT_EQ(g_u16(0x8644C0 + 20 * i + 16), 0u) << i;
    EXPECT_EQ(g_u16(0x865D98 + 20), 0u);
    EXPECT_EQ(g_u16(kCaptureExistsWord), 0u);
}

TEST_F(WalkerTest, NothingHappensWhenDrawingIntoTheDisplayIsOff) {
    g_set_u8(kWalkerOnDisplay, 0);
    g_set_u16(0x865D98 + 20, 1);
    g_set_u16(kCaptureExistsWord, 1);
    g_set_u16(kScreenCopyMetWord, 1);
    Walk({Put(TilePacket{Head(kCodeTile), Xyz(0, 0, 0.01f), 4, 4})});
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(g_u16(0x865D98 + 20), 1u);
    EXPECT_EQ(g_u16(kCaptureExistsWord), 1u);
    EXPECT_EQ(g_u16(kScreenCopyMetWord), 1u);
}

// Ordering-table order: the higher slot first; in one slot the later packet first;
// a node whose link has top byte 0 is only followed.
TEST_F(WalkerTest, ListsAreDrawnInOrderingTableOrder) {
    const GuestAddr table = 0x620000;
    OtClear(table, 4);
    auto tile = [&](u8 red) { return Put(TilePacket{Head(kCodeTile, red, 0, 0), Xyz(0, 0, 0.01f), 4, 4}); };
    const GuestAddr a = tile(1), b = tile(2), c = tile(3), skipped = tile(4);
    OtAdd(table + 4, a);
    OtAdd(table + 4, b);
    OtAdd(table + 12, c);
    g_set_u8(skipped + 7, 0);
    OtAdd(table + 8, skipped);
    rec.calls.clear();
    OtDraw(table + 12);
    std::vector<u32> reds;
    for (const RecordedHostCall* d : Draws()) reds.push_back((d->vertices[0].diffuse >> 16) & 0xFF);
    EXPECT_EQ(reds, (std::vector<u32>{3, 2, 1}));
}

// A bad list ends with one line, and the frame still ends as usual. Each case
// runs in a fresh process, since the line is printed once per run.
struct BadList {
    const char* name;
    void (*build)(WalkerTest&);
    const char* line;
    u32 draws;  // drawn before the walk stopped
};

void Cycle(WalkerTest&) {
    g_set_u32(kListStart, 0x620000);
    g_set_u32(0x620000, 0x620010);
    g_set_u32(0x620010, 0x620000);
}
void WildLink(WalkerTest& t) {
    const GuestAddr p = t.Put(TilePacket{Head(kCodeTile), Xyz(0, 0, 0.01f), 4, 4});
    g_set_u32(kListStart, p);
    g_set_u32(p, kLinkPrim | 0x001000);
}
void ZeroLink(WalkerTest&) { g_set_u32(kListStart, 0); }
void BadWindow(WalkerTest& t) {
    const GuestAddr p = t.Put(TexWindowPacket{0, u32{kCodeTexWindow} << 24, 0x10});
    g_set_u32(kListStart, p);
    g_set_u32(p, kLinkPrim | kOtEndNode);
}
void BadDrawModeWindow(WalkerTest& t) {
    const GuestAddr p = t.Put(DrawModePacket{0, 0x40, 1, kCodeDrawMode, 0xFFFFFFFC});
    g_set_u32(kListStart, p);
    g_set_u32(p, kLinkPrim | kOtEndNode);
}

using WalkerDeathTest = WalkerTest;
TEST_F(WalkerDeathTest, ABadListStopsWithOneLine) {
    const BadList cases[] = {
        {"cycle", Cycle, "^gfx: ordering-table walk stopped at 0x620010\n$", 0},
        {"wild link", WildLink, "^gfx: ordering-table walk stopped at 0x001000\n$", 1},
        {"zero link", ZeroLink, "^gfx: ordering-table walk stopped at 0x000000\n$", 0},
        {"texture window outside guest memory", BadWindow, "^gfx: ordering-table walk stopped at 0x550000\n$", 0},
        {"draw-mode window passing the end", BadDrawModeWindow, "^gfx: ordering-table walk stopped at 0x550000\n$", 0},
    };
    for (const BadList& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                next = kPackets;
                c.build(*this);
                g_set_u16(0x865D98 + 20, 1);
                g_set_u16(kCaptureExistsWord, 1);
                const u16 tpage = g_u16(kWalkerTpage);
                rec.calls.clear();
                OtDraw(kListStart);
                OtDraw(kListStart);  // the second stop prints nothing
                const bool ended = g_u16(0x865D98 + 20) == 0 && g_u16(kCaptureExistsWord) == 0;
                const bool drawn = Draws().size() == 2 * c.draws;
                std::exit(ended && drawn && g_u16(kWalkerTpage) == tpage ? 0 : 1);
            },
            testing::ExitedWithCode(0), c.line);
    }
}

}  // namespace
