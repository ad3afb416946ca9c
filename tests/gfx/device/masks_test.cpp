// Background masks on the recording host: tile records, the sort into runs,
// the mask texture, the vertex buffer, the shift, the run packets of a frame
// and how the walker draws them.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device/masks.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "support/walker_fixture.h"

using namespace walktest;

namespace {

constexpr GuestAddr kCamera = 0x6A0000;

class MasksTest : public WalkerTest {
   public:
    // n tiles with a fresh heap pixel buffer (the masks own it and free it).
    void Alloc(u32 tiles) {
        pixels = Crt_malloc(648 * tiles + 4);
        Masks_Alloc(6 * tiles, pixels);
    }
    // Cell k filled with colour, its border pixels with 0x7FFF.
    void FillCell(u32 k, u16 colour) {
        for (u32 y = 0; y < 18; ++y)
            for (u32 x = 0; x < 18; ++x) {
                const bool border = x == 0 || y == 0 || x == 17 || y == 17;
                g_set_u16(pixels + 648 * k + 2 * (18 * y + x), border ? 0x7FFF : colour);
            }
    }
    GuestAddr QuadAt(u32 n) const { return g_u32(kMaskVertexArrayWord) + 192 * n; }
    const TlVertex& V(u32 n, u32 i) const { return g_ref<TlVertex>(QuadAt(n) + 32 * i); }
    u32 Specular(u32 n, u32 i) const { return V(n, i).specular; }
    // Texel (x, y) of the mask texture.
    u16 MaskTexel(u32 x, u32 y) const {
        const DevHandle* s = Dev_Handle(g_u32(kMaskSurfaceWords));
        u16 v;
        std::memcpy(&v, s->pixels + 2 * (s->width * y + x), 2);
        return v;
    }

    GuestAddr pixels = 0;
};

constexpr Picked k2dOpaque{0, 0, 8, 5, 6, 1, 0};

TEST_F(MasksTest, AllocMakesTheArrayAndTheBufferForWholeTilesUpToTheStagingSurface) {
    struct Case {
        u32 count, kept;
    } cases[] = {{6 * 10, 60}, {6 * 10 + 5, 60}, {6 * 588, 6 * 588}, {6 * 600, 6 * 588}, {0, 0}};
    for (const Case& c : cases) {
        pixels = Crt_malloc(16);
        Masks_Alloc(c.count, pixels);
        EXPECT_EQ(g_u32(kMaskVertexCountWord), c.kept) << c.count;
        EXPECT_EQ(g_u32(kMaskPixelBufferWord), pixels);
        const DevHandle* vb = Dev_Handle(g_u32(kMaskVertexBufferWord));
        ASSERT_NE(vb, nullptr);
        EXPECT_EQ(vb->kind, kDevVertexBuffer);
        EXPECT_EQ(vb->vertex_count, c.kept);
        EXPECT_EQ(g_u32(kMaskVertexArrayWord) != 0, c.kept != 0);
    }
}

TEST_F(MasksTest, SetQuadFillsPositionsTextureCellAndFields) {
    Alloc(588);
    struct Case {
        u32 n;
        f32 left, top;  // texture cell, texels of the 512 x 512 texture
    } cases[] = {{0, 1, 1}, {15, 19, 19}, {195, 235, 235}, {200, 329, 1}, {400, 145, 257}, {587, 235, 235 + 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Masks_SetQuad(c.n, 32, 48, 100);
        const f32 xs[6] = {64, 96, 64, 96, 64, 96}, ys[6] = {96, 96, 128, 96, 128, 128};
        const f32 us[6] = {0, 16, 0, 16, 0, 16}, vs[6] = {0, 0, 16, 0, 16, 16};
        for (u32 i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(V(c.n, i).x, xs[i]);
            EXPECT_FLOAT_EQ(V(c.n, i).y, ys[i]);
            EXPECT_FLOAT_EQ(V(c.n, i).u, (c.left + us[i]) / 512);
            EXPECT_FLOAT_EQ(V(c.n, i).v, (c.top + vs[i]) / 512);
            EXPECT_FLOAT_EQ(V(c.n, i).z, 0.01f);
            EXPECT_FLOAT_EQ(V(c.n, i).rhw, 10.0f);
            EXPECT_EQ(V(c.n, i).diffuse, 0xFFFFFFFFu);
        }
        EXPECT_EQ(Specular(c.n, 0), 32u);
        EXPECT_EQ(Specular(c.n, 1), 48u);
        EXPECT_EQ(Specular(c.n, 2), 0u) << "page";
        EXPECT_EQ(Specular(c.n, 3), 100u) << "depth";
        EXPECT_EQ(Specular(c.n, 4), 0u) << "run length";
    }
}

TEST_F(MasksTest, DepthsAreClampedToTheOrderingTableAndExtraTilesIgnored) {
    Alloc(2);
    Masks_SetQuad(0, 0, 0, 5000);
    Masks_SetQuad(1, 0, 0, -3);
    EXPECT_EQ(Specular(0, 3), 1023u);
    EXPECT_EQ(Specular(1, 3), 0u);
    const u32 heap_peak = Crt_HeapPeak();
    Masks_SetQuad(2, 16, 16, 1);
    Masks_SetQuad(0xFFFFFFFF, 16, 16, 1);
    EXPECT_EQ(Crt_HeapPeak(), heap_peak);
    EXPECT_EQ(Specular(0, 3), 1023u);
}

// Sorted farthest first; the first tile of each run of one depth carries its length.
TEST_F(MasksTest, SortMakesRunsOfEqualDepth) {
    const i32 depths[] = {5, 9, 5, 9, 7};
    Alloc(5);
    for (u32 n = 0; n < 5; ++n) Masks_SetQuad(n, static_cast<i32>(16 * n), 0, depths[n]);
    Masks_Sort();
    const u32 want_depth[] = {9, 9, 7, 5, 5}, want_run[] = {12, 0, 6, 12, 0};
    for (u32 n = 0; n < 5; ++n) {
        EXPECT_EQ(Specular(n, 3), want_depth[n]) << n;
        EXPECT_EQ(Specular(n, 4), want_run[n]) << n;
        // Each tile keeps its own cell and texture cell through the sort.
        const u32 x = Specular(n, 0);
        EXPECT_FLOAT_EQ(V(n, 0).x, 2.0f * x);
        EXPECT_FLOAT_EQ(V(n, 0).u, (18.0f * (x / 16) + 1) / 512);
    }
    // Sorting again marks the same runs and replaces the texture.
    u32 free_before = 0, free_after = 0;
    for (u32 h = 1; h <= kDevHandleCount; ++h) free_before += Dev_Handle(h)->kind == kDevFree;
    Masks_Sort();
    for (u32 n = 0; n < 5; ++n) EXPECT_EQ(Specular(n, 4), want_run[n]) << n;
    for (u32 h = 1; h <= kDevHandleCount; ++h) free_after += Dev_Handle(h)->kind == kDevFree;
    EXPECT_EQ(free_after, free_before) << "the old texture pair was released";
}

TEST_F(MasksTest, CompareOrdersByPageThenFartherDepth) {
    Alloc(3);
    Masks_SetQuad(0, 0, 0, 10);
    Masks_SetQuad(1, 0, 0, 20);
    Masks_SetQuad(2, 0, 0, 10);
    EXPECT_GT(Masks_Compare(QuadAt(0), QuadAt(1)), 0);
    EXPECT_LT(Masks_Compare(QuadAt(1), QuadAt(0)), 0);
    EXPECT_EQ(Masks_Compare(QuadAt(0), QuadAt(2)), 0);
    g_set_u32(QuadAt(1) + 2 * 32 + 20, 1);  // page 1 sorts after page 0, whatever the depth
    EXPECT_GT(Masks_Compare(QuadAt(1), QuadAt(0)), 0);
}

// Each cell lands at its place; only pixels with bit 15 get the alpha bit.
TEST_F(MasksTest, TheTextureHoldsEveryCellWithAlphaOnlyWhereMarked) {
    Alloc(201);
    for (u32 k = 0; k < 201; ++k) {
        FillCell(k, 0);
        Masks_SetQuad(k, 0, 0, 1);
    }
    FillCell(0, 0x801F);    // opaque red
    FillCell(15, 0x03E0);   // green without the alpha bit
    FillCell(200, 0xFC00);  // opaque blue, on the second page
    Masks_Sort();
    const DevHandle* t = Dev_Handle(g_u32(kMaskSurfaceWords));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 512u);
    EXPECT_EQ(t->height, 512u);
    EXPECT_NE(g_u32(kMaskTextureWords), 0u);
    EXPECT_EQ(MaskTexel(1, 1), 0xFC00u);
    EXPECT_EQ(MaskTexel(16, 16), 0xFC00u);
    EXPECT_EQ(MaskTexel(0, 0), 0x7FFFu) << "border pixels without bit 15 stay clear";
    EXPECT_EQ(MaskTexel(19, 19), 0x03E0u);
    EXPECT_EQ(MaskTexel(256 + 72 + 1, 1), 0x801Fu);
    EXPECT_EQ(MaskTexel(256 + 72 + 16, 16), 0x801Fu);
    EXPECT_EQ(MaskTexel(1, 257), 0u) << "the third page is not used";
    // The staging surface is gone: only the buffer and the texture pair remain.
    u32 surfaces = 0;
    for (u32 h = 1; h <= kDevHandleCount; ++h)
        surfaces += Dev_Handle(h)->kind == kDevSurface && Dev_Handle(h)->width == 256 && Dev_Handle(h)->height == 768;
    EXPECT_EQ(surfaces, 0u);
}

TEST_F(MasksTest, UploadCopiesTheArrayIntoTheBuffer) {
    Alloc(3);
    for (u32 n = 0; n < 3; ++n) Masks_SetQuad(n, 16 * n, 32, 4);
    Masks_Upload(0);
    const DevHandle* vb = Dev_Handle(g_u32(kMaskVertexBufferWord));
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(std::memcmp(vb->vertices, g_ptr(g_u32(kMaskVertexArrayWord)), 18 * 32), 0);
}

// A rebuild makes the buffer and texture again and places the tiles from their cells.
TEST_F(MasksTest, RebuildRemakesBufferPositionsAndTexture) {
    Alloc(2);
    FillCell(0, 0x801F);
    FillCell(1, 0x801F);
    Masks_SetQuad(0, 16, 16, 3);
    Masks_SetQuad(1, 48, 16, 3);
    Masks_Sort();
    Masks_Upload(0);
    Masks_Shift(10);
    Masks_Upload(1);
    EXPECT_FLOAT_EQ(V(0, 0).y, 32.0f) << "positions from the cell, the shift undone";
    EXPECT_NE(g_u32(kMaskVertexBufferWord), 0u);
    EXPECT_EQ(MaskTexel(1, 1), 0xFC00u);
    const DevHandle* vb = Dev_Handle(g_u32(kMaskVertexBufferWord));
    EXPECT_FLOAT_EQ(vb->vertices[0].y, 32.0f);
}

TEST_F(MasksTest, ShiftsAreExactlyUndone) {
    Alloc(2);
    Masks_SetQuad(0, 16, 16, 3);
    Masks_SetQuad(1, 48, 200, 3);
    std::vector<u8> before(12 * 32);
    std::memcpy(before.data(), g_ptr(QuadAt(0)), before.size());
    Masks_Shift(4);
    EXPECT_FLOAT_EQ(V(1, 2).y, 2.0f * (216 - 4));
    Masks_Shift(-4);
    EXPECT_EQ(std::memcmp(before.data(), g_ptr(QuadAt(0)), before.size()), 0);
}

// ---- a frame's runs ---------------------------------------------------------------

class MaskFrame : public MasksTest {
   public:
    void SetUp() override {
        MasksTest::SetUp();
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kPacketPointerWord, kPacketArea0);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        const i32 depths[] = {300, 20, 300};
        Alloc(3);
        for (u32 n = 0; n < 3; ++n) {
            FillCell(n, 0x801F);
            Masks_SetQuad(n, 16 * static_cast<i32>(n), 16, depths[n]);
        }
        Masks_Sort();
        Masks_Upload(0);
        g_set_i16(kCamera + 0x50, 3);
        next = kPacketArea0 + 0x10000;  // the test's own packets, away from the run packets
    }
    // The mask-run packets linked at a slot, in list order.
    std::vector<GuestAddr> RunsAt(u32 slot) const {
        std::vector<GuestAddr> out;
        const GuestAddr below = SceneOt_Addr(0) + 4 * (slot - 1);
        for (GuestAddr node = g_u32(SceneOt_Addr(0) + 4 * slot); node != below; node = g_u32(node) & 0xFFFFFF)
            out.push_back(node);
        return out;
    }
};

TEST_F(MaskFrame, DrawLinksOneRunPacketAtEachRunsDepth) {
    Masks_Draw(kCamera, 0);
    const auto far = RunsAt(300), near = RunsAt(20);
    ASSERT_EQ(far.size(), 1u);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(g_u32(far[0] + 4), 0x88000000u);
    EXPECT_EQ(g_u32(far[0] + 8), 0u);
    EXPECT_EQ(g_u16(far[0] + 12), 12u);
    EXPECT_EQ(g_u16(far[0] + 14), 0u);
    EXPECT_EQ(g_u32(near[0] + 8), 12u);
    EXPECT_EQ(g_u16(near[0] + 12), 6u);
    EXPECT_EQ(g_u32(kPacketPointerWord), kPacketArea0 + 32);
}

TEST_F(MaskFrame, NoTilesLinkNothing) {
    g_set_i16(kCamera + 0x50, 0);
    Masks_Draw(kCamera, 0);
    EXPECT_EQ(g_u32(kPacketPointerWord), kPacketArea0);
    EXPECT_TRUE(RunsAt(300).empty());
}

// A new shift byte moves the vertices by the difference and uploads them.
TEST_F(MaskFrame, AChangedShiftMovesTheMasksByTheDifference) {
    Masks_Draw(kCamera, 6);
    EXPECT_EQ(g_i32(kMaskShiftApplied), 6);
    const DevHandle* vb = Dev_Handle(g_u32(kMaskVertexBufferWord));
    EXPECT_FLOAT_EQ(vb->vertices[0].y, 2.0f * (16 - 6));
    Masks_Draw(kCamera, 2);
    EXPECT_FLOAT_EQ(vb->vertices[0].y, 2.0f * (16 - 2));
}

// The walker draws a run as a triangle list from the buffer with the mask
// texture: no depth, opaque, flat, and no fog from the tiles' specular words.
TEST_F(MaskFrame, TheWalkerDrawsARunFromTheBuffer) {
    Fog_Enable(1);
    Masks_Draw(kCamera, 0);
    const GuestAddr fogged = Put(
        PolyFT3{Head(kCodePolyFT3), Xyz(0, 0), {0, 0}, 0, Xyz(9, 0), {8, 0}, kTpageFog, Xyz(0, 9), {0, 8}, 0});
    const GuestAddr run = RunsAt(20)[0];
    Walk({fogged, run});
    const auto d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]->state.fog, 1);
    EXPECT_EQ(d[1]->type, kPrimTriangleList);
    ASSERT_EQ(d[1]->count, 6u);
    const DevHandle* vb = Dev_Handle(g_u32(kMaskVertexBufferWord));
    EXPECT_EQ(std::memcmp(d[1]->vertices.data(), vb->vertices + 12, 6 * 32), 0);
    ASSERT_TRUE(d[1]->has_texture);
    EXPECT_EQ(d[1]->texture.handle, g_u32(kMaskSurfaceWords));
    EXPECT_EQ(PickedOf(d[1]->state), k2dOpaque);
    EXPECT_EQ(d[1]->state.alpha_test, 1) << "texels without the alpha bit stay transparent";
}

// Without its vertex buffer the walker has the masks uploaded first.
TEST_F(MaskFrame, AMissingBufferIsMadeByTheWalker) {
    Masks_Draw(kCamera, 0);
    Masks_Release(0);
    ASSERT_EQ(g_u32(kMaskVertexBufferWord), 0u);
    Walk({RunsAt(300)[0]});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->count, 12u);
    EXPECT_TRUE(Draws()[0]->has_texture);
}

TEST_F(MaskFrame, ReleaseWithArraysFreesEverything) {
    Masks_Release(1);
    EXPECT_EQ(g_u32(kMaskVertexArrayWord), 0u);
    EXPECT_EQ(g_u32(kMaskPixelBufferWord), 0u);
    EXPECT_EQ(g_u32(kMaskVertexCountWord), 0u);
    EXPECT_EQ(g_u32(kMaskVertexBufferWord), 0u);
    EXPECT_EQ(g_u32(kMaskSurfaceWords), 0u);
    EXPECT_EQ(g_u32(kMaskTextureWords), 0u);
    Masks_Draw(kCamera, 0);
    EXPECT_EQ(g_u32(kPacketPointerWord), kPacketArea0) << "no array, nothing linked";
    Masks_Upload(0);
    EXPECT_EQ(g_u32(kMaskVertexBufferWord), 0u);
}

}  // namespace
