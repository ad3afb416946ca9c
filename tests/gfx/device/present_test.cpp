// Presentation and the background plate on the recording host: when a frame
// is presented and how the target is cleared, the clear colour, and the plate:
// its set-up, conversion, change test, row shift and the states it leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/device/present.h"
#include "support/walker_fixture.h"

using namespace walktest;

namespace {

constexpr GuestAddr kPicture = 0x6C1500;
constexpr GuestAddr kEnv = 0x630000;  // a ScreenBuffer of the test's own

class PresentTest : public WalkerTest {
   public:
    void SetUp() override {
        WalkerTest::SetUp();
        g_fill(kEnv, 0, sizeof(ScreenBuffer));
    }

    void SetPixel(u32 x, u32 y, u16 p) { g_set_u16(kPicture + 640 * y + 2 * x, p); }

    // The plate's draw of the last call.
    const RecordedHostCall* PlateDraw() {
        rec.calls.clear();
        Bg_DrawPlate(kPicture, shift);
        return rec.Last(HostCall::Draw);
    }
    u16 Texel(const RecordedHostCall& d, u32 x, u32 y) {
        u16 v;
        std::memcpy(&v, d.pixels.data() + d.texture.pitch * y + 2 * x, 2);
        return v;
    }

    u32 shift = 0;
};

// ---- presenting --------------------------------------------------------------------

TEST_F(PresentTest, ANewDisplayPositionPresentsAndClears) {
    g_set_i16(kEnv + 2, 256);
    Gfx_SetDisplay(kEnv);
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0].kind, HostCall::Present);
    EXPECT_EQ(rec.calls[1].kind, HostCall::FrameHook);
    EXPECT_EQ(rec.calls[2].kind, HostCall::Clear);
    EXPECT_EQ(rec.calls[2].a, 1u) << "the start-up asks for colour clears";
    EXPECT_EQ(rec.calls[2].b, 1u);
    EXPECT_EQ(g_i16(0x87BAC0 + 2), 256);

    rec.calls.clear();
    Gfx_SetDisplay(kEnv);
    EXPECT_TRUE(rec.calls.empty()) << "same y: no present";

    g_set_i16(kEnv + 2, 0);
    Gfx_SetDisplay(kEnv);
    EXPECT_EQ(rec.Of(HostCall::Present).size(), 1u);
}

TEST_F(PresentTest, ADrawDescriptionWithoutClearClearsDepthOnly) {
    const GuestAddr draw = kEnv + offsetof(ScreenBuffer, draw);
    Gfx_SetDrawEnv(draw);
    rec.calls.clear();
    Gfx_Present();
    const RecordedHostCall* c = rec.Last(HostCall::Clear);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a, 0u);
    EXPECT_EQ(c->b, 1u);
}

TEST_F(PresentTest, TheClearColourFollowsTheDrawDescription) {
    const GuestAddr draw = kEnv + offsetof(ScreenBuffer, draw);
    g_set_u8(draw + offsetof(DrawEnv, clear), 1);
    g_set_u8(draw + offsetof(DrawEnv, clear_r), 0x20);
    g_set_u8(draw + offsetof(DrawEnv, clear_g), 0x40);
    g_set_u8(draw + offsetof(DrawEnv, clear_b), 0xFF);
    g_set_u16(draw + offsetof(DrawEnv, tpage), 0x1234);
    Gfx_SetDrawEnv(draw);
    EXPECT_EQ(Dev_ClearColour(), 0x2040FFu);
    EXPECT_EQ(std::memcmp(g_ptr(0x87BAE0), g_ptr(draw), sizeof(DrawEnv)), 0);
    EXPECT_EQ(g_u16(kWalkerTpage), 0x1234u) << "the walker's tpage is the copy's";
    Gfx_Present();
    EXPECT_EQ(rec.Last(HostCall::Clear)->c, 0x2040FFu);

    // Same colour as the copy: the device's colour is left alone.
    DevMaterial m{};
    m.diffuse_r = 1.0f;
    Device_SetMaterial(g_u32(kDevMaterialWord), &m);
    Gfx_SetDrawEnv(draw);
    EXPECT_EQ(Dev_ClearColour(), 0xFF0000u);
}

u32 g_restored = 0;
u32 LostFlip(u32, u32, u32) { return kDevSurfaceLost; }
u32 CountRestore(u32 surface) {
    g_restored = surface;
    return 0;
}

TEST_F(PresentTest, ALostFrontSurfaceIsRestoredAndTheFrameGoesOn) {
    logging_ops.flip = LostFlip;
    logging_ops.restore = CountRestore;
    g_restored = 0;
    Gfx_Present();
    EXPECT_EQ(g_restored, g_u32(kDevFrontSurfaceWord));
    EXPECT_NE(rec.Last(HostCall::Clear), nullptr);
}

// ---- the plate ----------------------------------------------------------------------

TEST_F(PresentTest, ThePlateIsSetUpOnceAndDrawnOverTheWholeWindow) {
    const RecordedHostCall* d = PlateDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_u32(kPlateSetUp), 1u);
    EXPECT_EQ(g_u32(kPlateTexWidth), 512u);
    EXPECT_EQ(g_u32(kPlateTexHeight), 256u);
    const DevHandle* plate = Dev_Handle(g_u32(kPlateSurface));
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->width, 320u);
    EXPECT_EQ(plate->height, 240u);
    EXPECT_EQ(d->type, kPrimTriangleStrip);
    ASSERT_EQ(d->count, 4u);
    const f32 xs[4] = {0, 640, 0, 640}, ys[4] = {0, 0, 480, 480};
    const f32 us[4] = {0, 0.625f, 0, 0.625f}, vs[4] = {0, 0, 0.9375f, 0.9375f};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d->vertices[i].x, xs[i]);
        EXPECT_FLOAT_EQ(d->vertices[i].y, ys[i]);
        EXPECT_FLOAT_EQ(d->vertices[i].u, us[i]);
        EXPECT_FLOAT_EQ(d->vertices[i].v, vs[i]);
        EXPECT_FLOAT_EQ(d->vertices[i].z, 0.99f);
        EXPECT_FLOAT_EQ(d->vertices[i].rhw, 10.0f);
        EXPECT_EQ(d->vertices[i].diffuse, 0xFFFFFFFFu);
    }
    ASSERT_TRUE(d->has_texture);
    EXPECT_EQ(d->texture.handle, g_u32(kPlateTexSurface));
    EXPECT_EQ(d->texture.width, 512u);
    EXPECT_EQ(d->texture.height, 256u);
    EXPECT_EQ(d->state.blend, 0);
    EXPECT_EQ(d->state.alpha_test, 0);
    EXPECT_EQ(d->state.depth_test, 0);
    EXPECT_EQ(d->state.depth_write, 0);
    EXPECT_EQ(d->state.flat, 1);
    EXPECT_EQ(Dev_RenderState(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(Dev_RenderState(kRsAlphaTestEnable), 1u);

    const u32 surface = g_u32(kPlateSurface);
    PlateDraw();
    EXPECT_EQ(g_u32(kPlateSurface), surface) << "set up once";
}

// Red, green and blue move from bits 0-4, 5-9, 10-14 to 10-14, 5-9, 0-4, opaque.
TEST_F(PresentTest, PicturePixelsAreConvertedToTheOpaqueDeviceFormat) {
    SetPixel(0, 0, 0x001F);
    SetPixel(1, 0, 0x03E0);
    SetPixel(2, 0, 0x7C00);
    SetPixel(3, 0, 0x0000);
    SetPixel(319, 239, 0x8421);
    const RecordedHostCall* d = PlateDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Texel(*d, 0, 0), 0xFC00u);
    EXPECT_EQ(Texel(*d, 1, 0), 0x83E0u);
    EXPECT_EQ(Texel(*d, 2, 0), 0x801Fu);
    EXPECT_EQ(Texel(*d, 3, 0), 0x8000u);
    EXPECT_EQ(Texel(*d, 319, 239), 0x8421u);
}

// Past the picture's right edge every texel of a row repeats the row's last
// pixel, below its bottom edge every texel of a column the column's last
// pixel, and the corner the last pixel: the linear filter at the edges then
// blends only picture colours.
TEST_F(PresentTest, TheTexelsPastThePictureRepeatItsLastColumnAndRow) {
    for (u32 y = 0; y < 240; ++y) SetPixel(319, y, static_cast<u16>(y * 3 + 1));
    for (u32 x = 0; x < 319; ++x) SetPixel(x, 239, static_cast<u16>(0x4000 + x * 5));
    SetPixel(318, 100, 0x7FFF);  // not the last column: repeated by nothing
    const RecordedHostCall* d = PlateDraw();
    ASSERT_NE(d, nullptr);
    int bad = 0;
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 512; ++x) {
            if (x < 320 && y < 240) continue;
            bad += Texel(*d, x, y) != Texel(*d, x < 320 ? x : 319, y < 240 ? y : 239);
        }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Texel(*d, 511, 100), Texel(*d, 319, 100));
    EXPECT_NE(Texel(*d, 511, 100), Texel(*d, 318, 100));
    EXPECT_EQ(Texel(*d, 511, 255), Texel(*d, 319, 239));
    EXPECT_EQ(Texel(*d, 0, 255), Texel(*d, 0, 239));
}

// The very first picture is uploaded even when its samples add up to 0.
TEST_F(PresentTest, AFirstBlackPictureIsStillUploaded) {
    const RecordedHostCall* d = PlateDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Texel(*d, 0, 0), 0x8000u) << "opaque black, not the empty texture";
    EXPECT_EQ(g_u32(kPlateSampleSum), 0u);
}

// Only a change in the 300 sampled words uploads the picture again.
TEST_F(PresentTest, OnlyASampleChangeUploadsAgain) {
    const u32 v0 = PlateDraw()->texture.version;
    EXPECT_EQ(PlateDraw()->texture.version, v0);
    SetPixel(2, 0, 0x1234);      // byte 4 of row 0: between two samples
    SetPixel(40, 1, 0x1234);     // row 1 is not sampled
    SetPixel(319, 224, 0x1234);  // byte 638: past the last sample of the row
    EXPECT_EQ(PlateDraw()->texture.version, v0);
    SetPixel(1, 0, 0x0001);  // the second pixel of the first sampled word
    const u32 v1 = PlateDraw()->texture.version;
    EXPECT_NE(v1, v0);
    SetPixel(304, 224, 0x0042);  // the last sampled word
    EXPECT_NE(PlateDraw()->texture.version, v1);
}

// Shift 16: picture rows 16-239 on screen rows 0-223; the rows below are left to the clear.
TEST_F(PresentTest, TheShiftMovesThePictureUp) {
    for (u32 s : {16u, 0u}) {
        shift = s;
        const RecordedHostCall* d = PlateDraw();
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(d->vertices[0].y, 0);
        EXPECT_FLOAT_EQ(d->vertices[2].y, (240.0f - s) * 2);
        EXPECT_FLOAT_EQ(d->vertices[3].y, (240.0f - s) * 2);
        EXPECT_FLOAT_EQ(d->vertices[0].v, s / 256.0f);
        EXPECT_FLOAT_EQ(d->vertices[1].v, s / 256.0f);
        EXPECT_FLOAT_EQ(d->vertices[2].v, 0.9375f);
    }
}

// The plate's depth, fog and shading states go into the walker's caches.
TEST_F(PresentTest, ThePlateLeavesItsStatesInTheWalkerCaches) {
    Fog_Enable(1);
    g_set_u32(kCacheFog, 0x2000);
    g_set_u32(kCacheShade, 2);
    g_set_u32(kCacheDepth, 0);
    PlateDraw();
    EXPECT_EQ(g_u32(kCacheDepth), 0x400u);
    EXPECT_EQ(g_u32(kCacheFog), 0u);
    EXPECT_EQ(g_u32(kCacheShade), 1u);
    EXPECT_EQ(Dev_RenderState(kRsFogEnable), 0u);

    // A following 2D primitive finds its depth key in place.
    Walk({Put(TilePacket{Head(kCodeTile), Xyz(0, 0, 0.01f), 4, 4})});
    EXPECT_TRUE(Set(kRsZEnable).empty());
}

u32 g_creates = 0;
// Lets the first surface through and refuses the second.
u32 RefuseSecondCreate(const DevSurfaceDesc* d, u32* out) {
    if (g_creates++ == 1) {
        *out = 0;
        return 1;
    }
    return Dev_DeviceOps()->create_surface(d, out);
}

u32 FreeHandles() {
    u32 n = 0;
    for (u32 h = 1; h <= kDevHandleCount; ++h) n += Dev_Handle(h)->kind == kDevFree;
    return n;
}

// A refused texture leaves the plate undrawn, keeps nothing and is tried again.
TEST_F(PresentTest, AFailedSetUpIsTriedAgainOnTheNextCall) {
    logging_ops.create_surface = RefuseSecondCreate;
    g_creates = 0;
    const u32 free_before = FreeHandles();
    EXPECT_EQ(PlateDraw(), nullptr);
    EXPECT_EQ(g_u32(kPlateSetUp), 0u);
    EXPECT_EQ(FreeHandles(), free_before) << "the surface made first was released";
    EXPECT_NE(PlateDraw(), nullptr);
    EXPECT_EQ(g_u32(kPlateSetUp), 1u);
}

// A picture address outside guest memory uploads nothing; the plate is still drawn.
TEST_F(PresentTest, APictureOutsideGuestMemoryIsNotRead) {
    rec.calls.clear();
    Bg_DrawPlate(0, 0);
    EXPECT_NE(rec.Last(HostCall::Draw), nullptr);
    Bg_DrawPlate(0x2887000 - 1000, 0);
    Bg_DrawPlate(kPicture, 0);
    EXPECT_EQ(Texel(*rec.Last(HostCall::Draw), 0, 0), 0x8000u) << "the first real picture is uploaded";
}

}  // namespace
