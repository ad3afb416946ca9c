// Video memory entries: the refusal of Vram_Write, the clips (Vram_Move's
// source clip with its write-back, the others clipped to the image), the
// order of an overlapping move, and the changed-lines-only rule with its
// palette versions.
#include "gfx/core/vram.h"

#include <gtest/gtest.h>

#include "gfx/device/texture_cache.h"
#include "guest/memory.h"
#include "support/vram_fixture.h"

using namespace vramtest;

namespace {

// These tests draw known pixel values into the video memory image or into a buffer, run one entry
// on a rectangle held in guest memory, and read single pixels back. The routines differ in how
// they treat an edge: Vram_Write refuses the whole rectangle, while the others keep the part
// inside the image. Where palettes are involved, a line's version shows whether its pixels really
// changed. Several checks also read the word just past the image, which must stay zero.
class Vram : public VramTest {};

void FillBuf(u32 n, u16 base) {
    for (u32 i = 0; i < n; ++i) g_set_u16(kBuf + 2 * i, static_cast<u16>(base + i));
}

TEST_F(Vram, WriteCopiesLinesAndRefusesRectanglesPastAnEdge) {
    struct Case {
        GfxRect r;
        bool written;
    };
    // The first four cases sit on the limits: 992 + 32 = 1024 and 500 + 12 = 512 still fit, while
    // 1032 and 513 do not.
    const Case cases[] = {
        {{992, 0, 32, 1}, true}, {{1000, 0, 32, 1}, false}, {{0, 500, 4, 12}, true}, {{0, 501, 4, 12}, false},
        {{-1, 0, 4, 1}, false},  {{0, -1, 4, 2}, false},    {{5, 5, -3, 2}, false},  {{5, 5, 0, 2}, false},
    };
    for (const Case& c : cases) {
        // The fixture is set up again for each case, since the count below takes any non-zero
        // pixel as written and would include those of an earlier case.
        SetUp();
        FillBuf(64, 0x1000);
        Vram_Write(Rect(c.r.x, c.r.y, c.r.w, c.r.h), kBuf);
        u32 changed = 0;
        for (u32 i = 0; i < kVramBytes / 2; ++i) changed += g_u16(kVram + 2 * i) != 0;
        if (!c.written) {
            EXPECT_EQ(changed, 0u) << c.r.x << "," << c.r.y;
            continue;
        }
        EXPECT_EQ(changed, u32(c.r.w * c.r.h)) << c.r.x << "," << c.r.y;
        for (i32 j = 0; j < c.r.h; ++j)
            for (i32 i = 0; i < c.r.w; ++i) ASSERT_EQ(Px(c.r.x + i, c.r.y + j), 0x1000 + j * c.r.w + i);
    }
}

TEST_F(Vram, MoveClipsItsSourceAndWritesTheDestinationBack) {
    for (u32 i = 0; i < 40; ++i) SetPx(i, 20, static_cast<u16>(0x100 + i));
    // Eight source columns lie left of the image, so 24 remain. The destination moves by the same
    // -8, from 100 to 92, and the rectangle in guest memory receives the place and size used.
    Vram_Move(Rect(-8, 20, 32, 1), 100, 40);
    const GfxRect r = ReadRect();
    EXPECT_EQ(r.x, 92);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.w, 24);
    EXPECT_EQ(r.h, 1);
    for (u32 i = 0; i < 24; ++i) EXPECT_EQ(Px(92 + i, 40), 0x100 + i) << i;
    EXPECT_EQ(Px(91, 40), 0);
    EXPECT_EQ(Px(116, 40), 0);
}

TEST_F(Vram, MoveOfAnOddWidthLeavesTheLastColumn) {
    for (u32 i = 0; i < 5; ++i) SetPx(i, 0, static_cast<u16>(1 + i));
    // Pixels move in pairs, so a width of 5 gives two pairs and column 4 is not copied.
    Vram_Move(Rect(0, 0, 5, 1), 0, 3);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Px(i, 3), 1 + i);
    EXPECT_EQ(Px(4, 3), 0);
}

TEST_F(Vram, MoveCopiesPairsLeftToRightAndLinesTopFirst) {
    for (u32 i = 0; i < 4; ++i) SetPx(i, 0, static_cast<u16>(0xA0 + i));
    Vram_Move(Rect(0, 0, 4, 1), 1, 0);  // overlapping: each pair reads what the last one wrote
    // The first pair puts A0 A1 into columns 1 and 2; the second then reads columns 2 and 3, now
    // A1 and A3, and puts them into 3 and 4.
    const u16 want[] = {0xA0, 0xA0, 0xA1, 0xA1, 0xA3};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Px(i, 0), want[i]) << i;

    SetPx(0, 10, 7);
    Vram_Move(Rect(0, 10, 2, 3), 0, 11);  // downwards: the first line runs on
    for (u32 j = 11; j < 14; ++j) EXPECT_EQ(Px(0, j), 7) << j;
}

TEST_F(Vram, MoveWritesOnlyInsideTheImage) {
    for (u32 i = 0; i < 32; ++i) SetPx(i, 0, static_cast<u16>(0x200 + i));
    Vram_Move(Rect(0, 0, 32, 2), 1010, 511);
    for (u32 i = 0; i < 14; ++i) EXPECT_EQ(Px(1010 + i, 511), 0x200 + i);
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(Px(i, 0), 0x200 + i) << "the next line is not written";
    EXPECT_EQ(g_u32(kVram + kVramBytes), 0u);
    Vram_Move(Rect(0, 0, 8, 1), -3, -1);
    // Source columns 0-2 fall left of the image, so column 0 receives 0x203. Clipping the
    // destination does not alter the rectangle written back, which keeps x -3 and width 8.
    Vram_Move(Rect(0, 0, 8, 1), -3, 0);
    const u16 left[] = {0x203, 0x204, 0x205, 0x206, 0x207};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Px(i, 0), left[i]) << i;
    const GfxRect r = ReadRect();
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.w, 8);
}

TEST_F(Vram, MoveOfAnEmptyRectangleDoesNothing) {
    // The last rectangle has a size but starts right of the image, so clipping its source leaves
    // nothing.
    for (const GfxRect& e : {GfxRect{0, 0, 0, 4}, GfxRect{0, 0, 4, -1}, GfxRect{2000, 0, 8, 8}}) {
        SetPx(0, 0, 9);
        Rect(e.x, e.y, e.w, e.h);
        Vram_Move(kRect, 5, 5);
        EXPECT_EQ(Px(5, 5), 0);
    }
}

TEST_F(Vram, WriteClutCopiesChangedLinesOnlyAndClips) {
    FillBuf(32, 0x300);
    Vram_WriteClut(Rect(0, 490, 16, 2), kBuf);
    EXPECT_EQ(Palette_Version(490), 1u);
    EXPECT_EQ(Palette_Version(491), 1u);
    EXPECT_EQ(Px(15, 491), 0x300 + 31);

    // Entry 20 is column 4 of the second line, as each line takes 16 entries; its palette colour
    // is therefore at byte 8.
    g_set_u16(kBuf + 2 * 20, 0x7777);  // only the second line differs now
    Vram_WriteClut(Rect(0, 490, 16, 2), kBuf);
    EXPECT_EQ(Palette_Version(490), 1u);
    EXPECT_EQ(Palette_Version(491), 2u);
    EXPECT_EQ(Px(4, 491), 0x7777);
    EXPECT_EQ(g_u16(Palette_Get(Clut(0, 491)) + 8), Tex_DeviceColour(0x7777));

    // Passing the right and bottom edges: the inside part only, at its place.
    FillBuf(32, 0x400);
    Vram_WriteClut(Rect(1016, 511, 16, 2), kBuf);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(Px(1016 + i, 511), 0x400 + i);
    EXPECT_EQ(g_u32(kVram + kVramBytes), 0u);
    FillBuf(32, 0x500);
    // The clipped columns still use up their source entries, so column 0 gets entry 4, 0x504.
    Vram_WriteClut(Rect(-4, 0, 16, 1), kBuf);
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(Px(i, 0), 0x504 + i);
}

TEST_F(Vram, ReadClipsToTheImageAndLeavesTheRestOfTheBuffer) {
    for (u32 i = 0; i < 8; ++i) SetPx(i, 3, static_cast<u16>(0x600 + i));
    g_fill(kBuf, 0xEE, 64);
    Vram_Read(Rect(-4, 3, 8, 1), kBuf);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u16(kBuf + 2 * i), 0xEEEE);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u16(kBuf + 8 + 2 * i), 0x600 + i);
    SetPx(1023, 511, 0x1234);
    g_fill(kBuf, 0xEE, 64);
    Vram_Read(Rect(1023, 510, 2, 3), kBuf);
    EXPECT_EQ(g_u16(kBuf + 4), 0x1234);  // line 511, column 1023
    EXPECT_EQ(g_u16(kBuf + 6), 0xEEEE);  // column 1024
    EXPECT_EQ(g_u16(kBuf + 8), 0xEEEE);  // line 512
}

TEST_F(Vram, CopyRefreshesChangedLinesOnlyAndClipsBothRectangles) {
    for (u32 i = 0; i < 16; ++i) SetPx(i, 0, static_cast<u16>(0x700 + i));
    // Fetching both palettes before the copy gives them a version to compare with: the changed
    // line goes on to 2 and the unchanged one stays at 1.
    Palette_Get(Clut(0, 495));
    Palette_Get(Clut(0, 496));
    Vram_Copy(Rect(0, 0, 16, 2), 0, 495);  // line 1 of the source is 0, as line 496 already is
    EXPECT_EQ(Px(15, 495), 0x70F);
    EXPECT_EQ(Palette_Version(495), 2u);
    EXPECT_EQ(Palette_Version(496), 1u);
    EXPECT_EQ(g_u16(Palette_Get(Clut(0, 495)) + 2), Tex_DeviceColour(0x701));

    Vram_Copy(Rect(0, 0, 16, 1), 1020, 511);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Px(1020 + i, 511), 0x700 + i);
    EXPECT_EQ(g_u32(kVram + kVramBytes), 0u);
    // Only source columns 1020-1023 exist, holding 0x700-0x703. They go to columns -2 to 1, so the
    // last two land in the image, and column 2 keeps its earlier 0x702.
    Vram_Copy(Rect(1020, 511, 16, 1), -2, 0);  // the source's inside part, where both fit
    EXPECT_EQ(Px(0, 0), 0x702);
    EXPECT_EQ(Px(1, 0), 0x703);
    EXPECT_EQ(Px(2, 0), 0x702) << "past the source's edge nothing is copied";
}

}  // namespace
