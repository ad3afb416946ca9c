// Primitive packets: the texture-page word, the routines that fill packets and
// draw descriptions, and the mask-run packet with and without a vertex array.
#include "gfx/core/packets.h"

#include <gtest/gtest.h>

#include <array>

#include "guest/memory.h"
#include "guest/routines.h"
#include "support/guest_machine.h"

namespace {

// The packet tests fill guest memory at kP with a marker byte, call one routine and read the
// packet back, so a byte that still holds the marker was left alone by the routine. That matters
// because a packet is filled by several hands: the link word belongs to the linker and other
// fields to the caller. The mask-run routine also depends on a guest word holding the address of a
// vertex array, which its two tests set themselves.
constexpr GuestAddr kP = 0x610000;  // a packet under test
constexpr GuestAddr kRect = 0x620000;

class Packets : public GuestTest {};

TEST(TpageMake, PacksPageBlendAndColourMode) {
    struct Case {
        u32 mode, blend, x, y;
        u16 want;
    };
    // The page is x / 64 in bits 0-3 with y bit 8 in bit 4, blend starts at bit 5 and mode at bit
    // 7: (640,256) gives 10 + 0x10 = 0x1A. In the masked case mode 7 becomes 3, blend 6 becomes 2
    // and x 0x7FF becomes 0x3FF, so 0x180 + 0x40 + 0xF = 0x1CF.
    const Case cases[] = {
        {0, 0, 640, 256, 0x1A}, {1, 1, 0, 0, 0xA0},     {2, 0, 960, 256, 0x11F}, {0, 1, 320, 256, 0x35},
        {1, 1, 320, 256, 0xB5}, {2, 3, 1023, 0, 0x16F}, {7, 6, 0x7FF, 0, 0x1CF},  // fields masked
        {0, 0, 0, 768, 0x810},                                                    // y bit 9 lands in bit 11
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tpage_Make(c.mode, c.blend, c.x, c.y), c.want)
            << c.mode << " " << c.blend << " " << c.x << " " << c.y;
}

TEST_F(Packets, InitModeWritesCodeTpageFlagsAndWindow) {
    struct Case {
        u32 on_display, dither, tpage;
        GuestAddr window;
        u32 word4;
    };
    // The display flag lands in bit 16 and dither in bit 17 above the 16-bit tpage: 0xE8000000 +
    // 0x30000 + 0x2345 gives the third word.
    const Case cases[] = {
        {1, 0, 40, 0, 0xE8010028},
        {0, 1, 0x1A, 0x620000, 0xE802001A},
        {2, 7, 0x12345, 0, 0xE8032345},  // any non-zero flag sets its bit; the tpage keeps 16 bits
        {0, 0, 0, 0, 0xE8000000},
    };
    for (const Case& c : cases) {
        g_fill(kP, 0xCD, sizeof(DrawModePacket));
        Prim_InitMode(kP, c.on_display, c.dither, c.tpage, c.window);
        EXPECT_EQ(g_u32(kP + 4), c.word4);
        EXPECT_EQ(g_u32(kP + 8), c.window);
        EXPECT_EQ(g_u32(kP), 0xCDCDCDCDu) << "the link word is the linker's";
    }
}

TEST_F(Packets, SpriteAndTileSetCodeAndDepthOnly) {
    struct Case {
        void (*init)(GuestAddr);
        u8 code;
    };
    for (const Case& c : {Case{Prim_InitSprite, kCodeSprite}, Case{Prim_InitTile, kCodeTile}}) {
        g_fill(kP, 0x11, sizeof(SpritePacket));
        c.init(kP);
        EXPECT_EQ(Prim_Code(kP), c.code);
        EXPECT_EQ(g_f32(kP + 16), 0.01f);
        for (u32 k = 0; k < sizeof(SpritePacket); ++k) {
            if (k == 7 || (k >= 16 && k < 20)) continue;  // the code and the depth
            EXPECT_EQ(g_u8(kP + k), 0x11) << "byte " << k;
        }
    }
}

TEST_F(Packets, SetSemiTakesBitZeroOfItsArgument) {
    struct Case {
        u8 code;
        u32 on;
        u8 want;
    };
    // Semi-transparency is bit 1 of the code byte. An argument of 2 has bit 0 clear and so turns
    // it off, 0x66 to 0x64, while 3 turns it on, 0x2D to 0x2F; setting it twice changes nothing.
    const Case cases[] = {{0x64, 1, 0x66}, {0x66, 0, 0x64}, {0x66, 2, 0x64}, {0x2D, 3, 0x2F}, {0x62, 1, 0x62}};
    for (const Case& c : cases) {
        g_fill(kP, 0x40, 8);
        g_set_u8(kP + 7, c.code);
        Prim_SetSemi(kP, c.on);
        EXPECT_EQ(Prim_Code(kP), c.want) << std::hex << int{c.code} << " on " << c.on;
        for (u32 k = 0; k < 7; ++k) EXPECT_EQ(g_u8(kP + k), 0x40) << "byte " << k;
    }
}

TEST_F(Packets, CodeWordsOfAreaMaskRunAndMovePackets) {
    g_fill(kP, 0x77, 32);
    Prim_InitDrawArea(kP);
    EXPECT_EQ(g_u32(kP + 4), 0xE4000000u);
    EXPECT_EQ(g_u32(kP + 8), 0x77777777u) << "the rest is the caller's";
    // The same packet is reused without a new fill, so the link word checked at the end has
    // survived all three routines.
    Prim_InitMaskRun(kP);
    EXPECT_EQ(g_u32(kP + 4), 0x88000000u);

    g_ref<GfxRect>(kRect) = GfxRect{-4, 500, 320, 16};
    Prim_InitMove(kP, kRect, 0x300, 0xFFFFFFF0u);
    const MoveImagePacket& m = g_ref<MoveImagePacket>(kP);
    EXPECT_EQ(m.code_word, 0xEC000000u);
    EXPECT_EQ(m.rect.x, -4);
    EXPECT_EQ(m.rect.y, 500);
    EXPECT_EQ(m.rect.w, 320);
    EXPECT_EQ(m.rect.h, 16);
    EXPECT_EQ(m.dest_x, 0x300);
    // The destination keeps the low 16 bits as a signed value: 0xFFFFFFF0 becomes -16.
    EXPECT_EQ(m.dest_y, -16);
    EXPECT_EQ(m.link, 0x77777777u);
}

TEST_F(Packets, MaskRunWithoutVertexArrayIsEmpty) {
    g_set_u32(kMaskVertexArrayWord, 0);
    // A non-zero filler proves that the zero page is written and not just left over from blank
    // memory.
    g_fill(kP, 0x55, sizeof(MaskRunPacket));
    EXPECT_EQ(Masks_RunPacket(12, kP), 0);
    const MaskRunPacket& m = g_ref<MaskRunPacket>(kP);
    EXPECT_EQ(m.first_vertex, 12u);
    EXPECT_EQ(m.vertex_count, 0x7FFF);
    EXPECT_EQ(m.mask_page, 0);
}

TEST_F(Packets, MaskRunReadsPageDepthAndCountFromTheVerticesAfterItsFirst) {
    constexpr GuestAddr kVerts = 0x700000 - 0x10000;
    g_set_u32(kMaskVertexArrayWord, kVerts);
    const u32 a = 8;
    // Word 20 of each vertex: a+2 the page, a+3 the depth, a+4 the count;
    // the high halves show that page and count keep only 16 bits.
    g_set_u32(kVerts + 32 * (a + 2) + 20, 0xABCD0013);
    g_set_u32(kVerts + 32 * (a + 3) + 20, 0xFFFFFF00);  // depth -256
    g_set_u32(kVerts + 32 * (a + 4) + 20, 0x00010024);
    g_set_u32(kVerts + 32 * (a + 3) + 16, 0x12345678);  // the neighbouring words are not read
    EXPECT_EQ(Masks_RunPacket(a, kP), -256);
    const MaskRunPacket& m = g_ref<MaskRunPacket>(kP);
    EXPECT_EQ(m.first_vertex, a);
    EXPECT_EQ(m.mask_page, 0x13);
    EXPECT_EQ(m.vertex_count, 0x24);
}

TEST_F(Packets, InitDrawEnvSetsAreaWindowFlagsAndClearsTheClearColour) {
    // This is a view of guest memory, not a copy, so it may be bound before the fill and still
    // shows what the routine writes later.
    DrawEnv& e = g_ref<DrawEnv>(kScreenBuffer1 + offsetof(ScreenBuffer, draw));
    g_fill(kScreenBuffer1, 0x99, sizeof(ScreenBuffer));
    Gfx_InitDrawEnv(kScreenBuffer1 + 20, 0, 256, 320, 240);
    EXPECT_EQ(e.area.x, 0);
    EXPECT_EQ(e.area.y, 256);
    EXPECT_EQ(e.area.w, 320);
    EXPECT_EQ(e.area.h, 240);
    EXPECT_EQ(e.tex_window.x, 0);
    EXPECT_EQ(e.tex_window.y, 0);
    EXPECT_EQ(e.tex_window.w, 256);
    EXPECT_EQ(e.tex_window.h, 256);
    EXPECT_EQ(e.dither, 1);
    EXPECT_EQ(e.draw_on_display, 1);
    EXPECT_EQ(g_u32(kScreenBuffer1 + 20 + 24), 0u) << "clear flag and colour";
    EXPECT_EQ(g_u16(kScreenBuffer1 + 20 + 8), 0x9999) << "offsets kept";
    EXPECT_EQ(g_u16(kScreenBuffer1 + 20 + 10), 0x9999);
    EXPECT_EQ(e.tpage, 0x9999) << "tpage kept";
    EXPECT_EQ(g_u8(kScreenBuffer1 + 20 + 28), 0x99);
    EXPECT_EQ(g_u8(kScreenBuffer1 + 19), 0x99) << "display description untouched";

    // Each argument is cut to a signed 16-bit field: 0x10000 becomes 0, 0xFFFF becomes -1 and
    // 0x18000 becomes -32768. The rectangle ends at byte 8, which must keep its filler.
    Gfx_SetRect(kScreenBuffer1, 0x10000, 0xFFFF, 320, 0x18000);
    const GfxRect& d = g_ref<GfxRect>(kScreenBuffer1);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, -1);
    EXPECT_EQ(d.w, 320);
    EXPECT_EQ(d.h, -32768);
    EXPECT_EQ(g_u8(kScreenBuffer1 + 8), 0x99);
}

TEST(DrawSyncRoutine, IsTheEmptyRoutineGuestTablesCallById) {
    ASSERT_NE(Routine_Find(rid::DrawSync), nullptr);
    EXPECT_EQ(RoutineCall(rid::DrawSync, 0), 0u);
    EXPECT_STREQ(Routine_Name(rid::DrawSync), "DrawSync");
}

}  // namespace
