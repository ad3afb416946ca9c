// Graphics start-up (handles, guest words, device defaults, the host calls
// of its last steps), the fog routines and the screen clear.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "support/device_fixture.h"
#include "gfx/device/walker.h"
#include "gfx/device/clear_screen.h"
#include "gfx/device/fog.h"

using namespace devtest;

namespace {

// Only the guest memory is reset here, so a test can plant words first and then call Gfx_Start
// itself. GoogleTest builds a new fixture for each test, so the recorder starts with an empty call
// list.
class GfxStart : public ::testing::Test {
   protected:
    void SetUp() override { FreshGuest(); }
    RecordingHostGfx rec;
};

TEST_F(GfxStart, MakesHandlesOneToEightInOrder) {
    Gfx_Start(rec.ops(), 640, 480);
    struct {
        GuestAddr word;
        u32 handle;
        u8 kind;
    } const want[] = {
        {kDevPlaceholder1Word, 1, kDevPlaceholder1}, {kDevPlaceholder2Word, 2, kDevPlaceholder2},
        {kDevPlaceholder3Word, 3, kDevPlaceholder3}, {kDevFrontSurfaceWord, 4, kDevSurface},
        {kDevBackSurfaceWord, 5, kDevSurface},       {kDevStagingSurfaceWord, 6, kDevSurface},
        {kDevViewportWord, 7, kDevViewport},         {kDevMaterialWord, 8, kDevMaterial},
    };
    // Handles are numbered in the order they are made, so changing the order of creation in
    // start-up changes the numbers in these guest words.
    for (const auto& w : want) {
        EXPECT_EQ(g_u32(w.word), w.handle) << std::hex << w.word;
        EXPECT_EQ(Dev_Handle(w.handle)->kind, w.kind) << w.handle;
    }
    // The next handle is still free, so start-up has used no more than the eight listed.
    EXPECT_EQ(Dev_Handle(9)->kind, kDevFree);
    // The front and back surfaces take the screen size and have frame set; the staging surface
    // below stays 256 by 256 with frame 0, whatever the screen size.
    for (u32 h : {4u, 5u}) {
        const DevHandle* s = Dev_Handle(h);
        EXPECT_EQ(s->frame, 1);
        EXPECT_EQ(s->width, 640u);
        EXPECT_EQ(s->height, 480u);
        EXPECT_EQ(s->bytes_per_pixel, 2u);
    }
    const DevHandle* staging = Dev_Handle(6);
    EXPECT_EQ(staging->frame, 0);
    EXPECT_EQ(staging->width, 256u);
    EXPECT_EQ(staging->height, 256u);
    EXPECT_EQ(staging->bytes_per_pixel, 2u);
    EXPECT_EQ(Dev_SurfaceBytes(), 0u) << "surface memory is made on first need";

    // A second start is a fresh device with the same handles.
    Device_CreateSurface(nullptr, nullptr);
    // This handle comes after the eight of start-up. It is there so that the second start has
    // something to release.
    const u32 extra = NewSurface(4, 4, 2);
    Pixels(extra);
    Gfx_Start(rec.ops(), 640, 480);
    EXPECT_EQ(Dev_Handle(extra)->kind, kDevFree);
    EXPECT_EQ(Dev_SurfaceBytes(), 0u);
    // The material is handle 8 again: numbering restarts at 1 instead of going on after the extra
    // surface.
    EXPECT_EQ(g_u32(kDevMaterialWord), 8u);
}

TEST_F(GfxStart, WritesTheGuestWordsOfTheLayer) {
    // Leftovers that start-up must clear.
    g_fill(0x75E488, 0xAB, 0x6000);
    g_fill(0x75CEE8, 0xAB, 4096);
    g_fill(0x8644C0, 0xAB, 5120);
    g_fill(0x865D98, 0xAB, 40);
    g_fill(0x865D48, 0xAB, 28);
    // The eight bytes begin one word below kRendererModeWord, so they cover that word and its
    // lower neighbour; both are expected to be 0 afterwards.
    g_fill(kRendererModeWord - 4, 0xAB, 8);
    Gfx_Start(rec.ops(), 1280, 960);

    // ASSERT ends the test at the first wrong word; with EXPECT a missed clear would report up to
    // 6144 failures here.
    for (GuestAddr a = 0x75E488; a < 0x75E488 + 0x6000; a += 4) ASSERT_EQ(g_u32(a), 0u) << std::hex << a;
    for (GuestAddr a = 0x75CEE8; a < 0x75CEE8 + 4096; a += 4) ASSERT_EQ(g_u32(a), 0u) << std::hex << a;
    // The 5120 bytes are 256 records of 20 bytes. Each starts with the halfword 0xFFFF and has 18
    // zero bytes after it, so a plain zero fill of this table is not enough.
    for (u32 i = 0; i < 256; ++i) {
        const GuestAddr r = 0x8644C0 + 20 * i;
        ASSERT_EQ(g_u16(r), 0xFFFFu) << i;
        for (u32 k = 2; k < 20; ++k) ASSERT_EQ(g_u8(r + k), 0u) << i << "+" << k;
    }
    for (u32 k = 0; k < 40; ++k) EXPECT_EQ(g_u8(0x865D98 + k), 0u);
    for (u32 k = 0; k < 28; ++k) EXPECT_EQ(g_u8(0x865D48 + k), 0u);
    EXPECT_EQ(g_u32(kRendererModeWord - 4), 0u);
    EXPECT_EQ(g_u32(kRendererModeWord), 0u);

    // Three identical 16-bit A1R5G5B5 formats.
    const u8 want[64] = {
        0,    0,    16, 2,  // +0: 0, 16 bits, 2 bytes
        9,    0,    0,  0,  // +4: red shift
        14,   0,    0,  0,  // +8: green shift
        19,   0,    0,  0,  // +12: blue shift
        0x00, 0x7C, 0,  0,  // +16: red mask
        0xE0, 0x03, 0,  0,  // +20: green mask
        0x1F, 0x00, 0,  0,  // +24: blue mask
        0x00, 0x80, 0,  0,  // +28: alpha mask
        32,   0,    0,  0,  // +32: DirectDraw format: size
        0x41, 0,    0,  0,  // +36: RGB with alpha
        0,    0,    0,  0,  // +40: no four-character code
        16,   0,    0,  0,  // +44: bit count
        0x00, 0x7C, 0,  0,  // +48
        0xE0, 0x03, 0,  0,  // +52
        0x1F, 0x00, 0,  0,  // +56
        0x00, 0x80, 0,  0,  // +60
    };
    // All 64 bytes are compared, zeros included. The three shifts agree with the masks: 0x7C00 <<
    // 9, 0x03E0 << 14 and 0x001F << 19 all give 0xF80000.
    for (GuestAddr a : {kPixelFormatTexture, kPixelFormatSecond, kPixelFormatPicture})
        EXPECT_EQ(std::memcmp(g_ptr(a), want, 64), 0) << std::hex << a;

    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g_u32(kCacheFog + 4 * i), 0xFFFFFFFFu) << i;
    // Entry i is i / 256 + 0.002, so entry 128 is 0.5 + 0.002. The comparison is exact, and for
    // entry 255 the sum is made in double and narrowed once at the end.
    EXPECT_EQ(g_f32(kTexelTable), 0.002f);
    EXPECT_EQ(g_f32(kTexelTable + 4 * 128), 0.502f);
    EXPECT_EQ(g_f32(kTexelTable + 4 * 255), static_cast<f32>(255 / 256.0 + 0.002));

    EXPECT_EQ(g_u8(kTexSizeFlags), 2u);
    EXPECT_EQ(g_u32(kTexMinWidth), 8u);
    EXPECT_EQ(g_u32(kTexMinHeight), 8u);
    EXPECT_EQ(g_u32(kTexMaxWidth), 1024u);
    EXPECT_EQ(g_u32(kTexMaxHeight), 1024u);
    EXPECT_EQ(g_u32(kFogModeWord), 2u);
    EXPECT_EQ(g_u8(kRendererByte), 1u);
    // Both rectangles are four signed words that follow the size given to Gfx_Start.
    for (GuestAddr r : {kClearRect, kScreenRect}) {
        EXPECT_EQ(g_i32(r), 0);
        EXPECT_EQ(g_i32(r + 4), 0);
        EXPECT_EQ(g_i32(r + 8), 1280);
        EXPECT_EQ(g_i32(r + 12), 960);
    }
    // 1280 by 960 is four times 320 by 240 in each direction, hence 4.0 for both scales.
    EXPECT_EQ(g_f32(kScaleY), 4.0f);
    EXPECT_EQ(g_f32(kScaleX), 4.0f);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_u32(kWalkerVertices + 32 * i + 16), 0xFFFFFFFFu) << i;
    EXPECT_EQ(Dev_Handle(4)->width, 1280u);
}

TEST_F(GfxStart, SetsTheDeviceDefaults) {
    Gfx_Start(rec.ops(), 640, 480);
    struct {
        u32 state, value;
    } const render[] = {{4, 1},  {7, 1},  {14, 1}, {15, 1}, {27, 1}, {28, 0},
                        {29, 0}, {35, 0}, {22, 1}, {23, 4}, {24, 8}, {25, 5}};
    for (const auto& r : render) EXPECT_EQ(Dev_RenderState(r.state), r.value) << r.state;
    struct {
        u32 stage, state, value;
    } const stage[] = {{0, 1, 4},  {0, 2, 2},  {0, 3, 0},  {0, 4, 4}, {0, 5, 2}, {0, 6, 0},
                       {0, 12, 3}, {0, 16, 2}, {0, 17, 2}, {1, 1, 1}, {1, 4, 1}};
    // States are kept per stage: state 1 is 4 on stage 0 but 1 on stage 1, so a write to the wrong
    // stage shows up here.
    for (const auto& s : stage) EXPECT_EQ(Dev_StageState(s.stage, s.state), s.value) << s.stage << "," << s.state;
    EXPECT_EQ(Dev_Table(), Dev_DeviceOps());
    EXPECT_EQ(Dev_Host(), rec.ops());
}

// Steps 11 and 12: one frame hook, the stored fog applied, then a colour and
// depth clear with the clear colour (black at start).
TEST_F(GfxStart, EndsWithFrameHookFogAndAClear) {
    // These two reads have to come before the writes below, as they check the values that
    // FreshGuest leaves in the guest.
    EXPECT_EQ(g_f32(kFogStart), 1.0f) << "data image";
    EXPECT_EQ(g_f32(kFogEnd), 10.0f) << "data image";
    // The planted values differ from those of the data image. Finding them again after start-up
    // shows that the stored fog is applied and not reset.
    g_set_u32(kFogColourWord, 0x123456);
    g_set_f32(kFogStart, 2.0f);
    g_set_f32(kFogEnd, 3.0f);
    g_set_u32(kFogOnWord, 5);
    Gfx_Start(rec.ops(), 640, 480);

    // The exact count matters as much as the order: start-up makes one frame hook and one clear
    // and no other host call.
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].kind, HostCall::FrameHook);
    EXPECT_EQ(rec.calls[1].kind, HostCall::Clear);
    // In a recorded clear, a is the colour flag, b the depth flag and c the colour.
    EXPECT_EQ(rec.calls[1].a, 1u);
    EXPECT_EQ(rec.calls[1].b, 1u);
    EXPECT_EQ(rec.calls[1].c, 0u);

    EXPECT_EQ(Dev_RenderState(kRsFogColor), 0x123456u);
    EXPECT_EQ(Dev_RenderState(kRsFogTableMode), 0u);
    EXPECT_EQ(Dev_RenderState(kRsFogEnable), 1u);
    // The planted 5 has become 1: the fog word is normalised along with the render state.
    EXPECT_EQ(g_u32(kFogOnWord), 1u);
    EXPECT_EQ(g_f32(kFogStart), 2.0f);
    EXPECT_EQ(g_f32(kFogEnd), 3.0f);
}

TEST_F(GfxStart, WithoutAHostNothingIsCalled) {
    // A null host table is a valid argument. The handles are still made, locking the back surface
    // still returns 0, and drawing an image must simply return.
    Gfx_Start(nullptr, 640, 480);
    EXPECT_EQ(g_u32(kDevBackSurfaceWord), 5u);
    DevSurfaceDesc d{};
    EXPECT_EQ(Device_Lock(5, nullptr, &d, 1), 0u);
    Gfx_DrawImage(1, 0, &d, 1, 1, 2, 0, 0, 1, 1);
    EXPECT_TRUE(rec.calls.empty());
}

// ---- fog and clear ----------------------------------------------------------------

TEST_F(DeviceTest, FogSetColorStoresAndSwitchesTableFogOff) {
    // A non-zero mode is set first, so that the 0 read below must have been written by
    // Fog_SetColor.
    Device_SetRenderState(kRsFogTableMode, 7);
    Fog_SetColor(0x00112233, 2.0f, 3.0f);
    EXPECT_EQ(g_u32(kFogColourWord), 0x00112233u);
    EXPECT_EQ(g_f32(kFogStart), 2.0f);
    EXPECT_EQ(g_f32(kFogEnd), 3.0f);
    EXPECT_EQ(Dev_RenderState(kRsFogColor), 0x00112233u);
    EXPECT_EQ(Dev_RenderState(kRsFogTableMode), 0u);

    // Another fog mode: the values are stored, table fog is left as it is.
    g_set_u32(kFogModeWord, 3);
    // The first half left this state at 0, so it is set to 7 again to show that mode 3 does not
    // touch it. The colour state is still written in that mode.
    Device_SetRenderState(kRsFogTableMode, 7);
    Fog_SetColor(0x00445566, 1.0f, 2.0f);
    EXPECT_EQ(Dev_RenderState(kRsFogColor), 0x00445566u);
    EXPECT_EQ(Dev_RenderState(kRsFogTableMode), 7u);
    EXPECT_EQ(g_f32(kFogEnd), 2.0f);
}

TEST_F(DeviceTest, FogEnableWritesTheStateButNotTheWalkerCache) {
    // Fog_Enable writes 0 or 1 to its own words, so 0x2000 would not survive a stray write to the
    // cache word.
    g_set_u32(kCacheFog, 0x2000);
    // Any non-zero value means on. 0x80000000 is negative as a signed number, so a test for
    // greater than zero would take it for off.
    for (u32 on : {5u, 0u, 1u, 0x80000000u}) {
        Fog_Enable(on);
        EXPECT_EQ(Dev_RenderState(kRsFogEnable), on != 0 ? 1u : 0u) << on;
        EXPECT_EQ(g_u32(kFogOnWord), on != 0 ? 1u : 0u) << on;
    }
    EXPECT_EQ(g_u32(kCacheFog), 0x2000u);
}

TEST_F(DeviceTest, ClearScreenByItsFlags) {
    // The clear colour comes from the material: 0, 0, 1 for red, green and blue becomes 0x0000FF.
    const DevMaterial m{sizeof(DevMaterial), 0.0f, 0.0f, 1.0f, 1.0f, {}};
    Device_SetMaterial(g_u32(kDevMaterialWord), &m);
    // Bit 0 asks for a colour and depth clear in the material's colour, bit 1 for a colour-only
    // clear to black. With both set, two clears are made in that order, the black one last.
    struct {
        u32 flags;
        std::vector<u32> clears;  // (colour, depth, rgb) per host clear, in order
    } const cases[] = {
        {0, {}},
        {1, {1, 1, 0x0000FF}},
        {2, {1, 0, 0}},
        {3, {1, 1, 0x0000FF, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        // Calls left from the case before would otherwise be counted in this one.
        rec.calls.clear();
        Gfx_ClearScreen(c.flags);
        std::vector<u32> got;
        for (const RecordedHostCall& call : rec.calls) {
            EXPECT_EQ(call.kind, HostCall::Clear);
            // Three numbers are appended per clear, so one comparison checks the count, order and
            // arguments together; flags 3 gives six numbers.
            got.insert(got.end(), {call.a, call.b, call.c});
        }
        EXPECT_EQ(got, c.clears) << c.flags;
    }
}

}  // namespace
