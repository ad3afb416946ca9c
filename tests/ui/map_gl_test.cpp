// The map screens on real GL, read back. A sheet with flat pages 21 and 22:
// the left 256 columns from page 21, the rest from page 22, darker in the
// bands, a door tile and the crosshair's lines over the picture. The detail
// view with a flat page 7: at zoom 70 the picture fills the window at (18, 60)
// and the sheet shows around it; while the window grows it is black inside
// and the sheet shows around it, dimmed by the zoom level. The route log past 18 entries: digits only
// inside its 72 x 72 window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"
#include "ui/dest_screen.h"
#include "ui/map_screen.h"
#include "ui/map_sheets.h"
#include "ui/menu_task.h"
#include "world/messages.h"

using gltest::RgbNear;

namespace {

constexpr GuestAddr kScratch = 0x640000;
constexpr GuestAddr kPlayer = 0x6B4000;
constexpr u16 kRed = 0x001F, kBlue = 0x7C00, kGreen = 0x03E0;

void SetW(u32 off, i32 v) { g_set_u16(kMenuBlock + off, static_cast<u16>(v)); }

// A 5-bit colour word as a read-back pixel (r in the high byte), scaled by
// a packet level out of 128.
u32 Texel(u16 c, u32 level = 128) {
    auto k = [&](u32 v) { return std::min(255u, (v * 255 / 31) * level / 128); };
    return (k(c & 31) << 16) | (k((c >> 5) & 31) << 8) | k((c >> 10) & 31);
}
// Half of a and half of b, per channel.
u32 Half(u32 a, u32 b) {
    u32 out = 0;
    for (int s : {0, 8, 16}) out |= ((((a >> s) & 0xFF) / 2 + ((b >> s) & 0xFF) / 2) & 0xFF) << s;
    return out;
}
// A read-back pixel less a packet colour {r, g, b} (r low), as the sheet's
// tile with blend argument 3 takes the zoom level off the red and green.
u32 Minus(u32 p, u32 c) {
    u32 out = 0;
    for (int k = 0; k < 3; ++k) {
        const i32 v = static_cast<i32>((p >> (16 - 8 * k)) & 0xFF) - static_cast<i32>((c >> (8 * k)) & 0xFF);
        out |= static_cast<u32>(std::max(v, 0)) << (16 - 8 * k);
    }
    return out;
}
// A log digit's grey (half of 0x606060 on white over black, or more where
// two rows of digits overlap); the crosshair's and box's lines stay darker.
bool Grey(u32 p) {
    const u32 r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return r > 0x50 && r == g && g == b;
}
// Whether a picture pixel at unit (x, y) or next to it is near `want`: a
// one-unit line fills one pixel row or column, on the unit's edge.
bool UnitNear(i32 x, i32 y, u32 want, int tol) {
    for (int dy = -1; dy < 2; ++dy)
        for (int dx = -1; dx < 2; ++dx)
            if (RgbNear(HeadlessGl_Pixel(2 * x + dx, 2 * y + dy), want, tol)) return true;
    return false;
}

class MapGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        // Pages 21 (x 320, y 256) and 22 (x 384, y 256), 4-bit texels, all index 1
        // and 2; CLUT 0x7C00 (x 0, line 496): entry 1 red, entry 2 blue.
        WriteVram(320, 256, 64, 256, 0x1111);
        WriteVram(384, 256, 64, 256, 0x2222);
        WriteVram(0, 496, 16, 1, 0);
        WriteVram(1, 496, 1, 1, kRed);
        WriteVram(2, 496, 1, 1, kBlue);
        // Page 7 (x 448) all index 1; CLUT 0x7D00 (x 0, line 500): entry 1 green.
        WriteVram(448, 0, 64, 256, 0x1111);
        WriteVram(0, 500, 16, 1, 0);
        WriteVram(1, 500, 1, 1, kGreen);
        Msg_Reset();
        g_fill(kPlayer, 0, sizeof(ObjectRecord));
        Gs().objects = kPlayer;
        // The player in area 1, room 0 (global room 6, at (271, 141) on sheet 1), visited.
        Gs().stage = 1;
        Gs().room = 0;
        ASSERT_EQ(Map_PlayerMap(), 1u);
        Flag_Set(11, 6, 1);
        Flag_Set(11, kMapOwnedFirst + 1, 1);
        Mb().mode = 2;
        Mb().kind = kMenuStatus;
        Mb().screen = kScreenMap;
        Mb().map_page = 1;
        Mb().map_room = 0;
        // One open door of room 0 on sheet 1.
        g_ref<MapDoor>(kMapDoorTables[1].at) = MapDoor{0, 0, 0, 0, 255, 100, 120, 12, 8};
    }
    void TearDown() override { HeadlessGl_Close(); }

    static void MapFrame() {
        gltest::RunTextFrame(6, [] {
            ++Gs().frame_counter;
            Screen_Map(kMenuBlock);
        });
    }
    static u32 Pixel(i32 x, i32 y) { return gltest::UnitPixel(static_cast<f32>(x), static_cast<f32>(y)); }
};

TEST_F(MapGl, TheSheetPictureItsDoorAndTheCrosshair) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Mb().step = 1;
    SetW(kMbGlide, 0);  // the crosshair settled on the room's spot
    MapFrame();

    const u32 red = Texel(kRed), blue = Texel(kBlue);
    for (auto [x, y] : {std::pair{80, 70}, {250, 100}, {120, 200}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), red, 8)) << "page 21 at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    for (auto [x, y] : {std::pair{258, 70}, {300, 100}, {290, 60}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), blue, 8))
            << "page 22 at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    // The bands above and below at 0x50 of 0x80.
    EXPECT_TRUE(RgbNear(Pixel(150, 8), Texel(kRed, 0x50), 8)) << std::hex << Pixel(150, 8);
    EXPECT_TRUE(RgbNear(Pixel(290, 8), Texel(kBlue, 0x50), 8)) << std::hex << Pixel(290, 8);
    EXPECT_TRUE(RgbNear(Pixel(100, 232), Texel(kRed, 0x50), 8)) << std::hex << Pixel(100, 232);

    // The open door (packet colour 0xB03030, blue high): its tile over the
    // picture, the picture right beside it.
    for (auto [x, y] : {std::pair{100, 120}, {111, 127}, {105, 123}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), 0x3030B0, 6))
            << "door at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    EXPECT_TRUE(RgbNear(Pixel(112, 123), red, 8));
    EXPECT_TRUE(RgbNear(Pixel(105, 128), red, 8));

    // The crosshair's lines at y 141 and x 271: half grey over the picture.
    const u32 grey = 0x707070;
    EXPECT_TRUE(UnitNear(80, 141, Half(grey, red), 10)) << std::hex << Pixel(80, 141);
    EXPECT_TRUE(UnitNear(271, 100, Half(grey, blue), 10)) << std::hex << Pixel(271, 100);
    EXPECT_TRUE(RgbNear(Pixel(80, 143), red, 8)) << "beside the line";
    EXPECT_TRUE(RgbNear(Pixel(273, 100), blue, 8)) << "beside the line";
}

class MapDetailGl : public MapGl {
   protected:
    void SetUp() override {
        MapGl::SetUp();
        if (gl == nullptr) return;
        Mb().step = 6;
        Mb().sub_step = 0;
        SetW(kMbZoom, 0);
        SetW(kMbGlide, 0);
    }
};

TEST_F(MapDetailGl, AtZoom70ThePictureFillsTheWindowAndTheSheetShowsAround) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Mb().sub_step = 1;
    SetW(kMbZoom, 70);
    SetW(kMbScrollX, 88);
    SetW(kMbScrollY, 130);
    MapFrame();
    const u32 green = Texel(kGreen), red = Texel(kRed);
    // Inside the window (18, 60) .. (157, 199), off the grid's lines and the player's mark.
    for (auto [x, y] : {std::pair{19, 61}, {157, 199}, {60, 90}, {140, 180}, {44, 170}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), green, 8))
            << "picture at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    // The grid's lines every 8 units: 0x303030 at half over the picture.
    EXPECT_TRUE(UnitNear(64, 90, Half(0x303030, green), 10)) << std::hex << Pixel(64, 90);
    // Around it the sheet, dimmed by the zoom's tile (70 x 0x000101).
    const u32 lit = Minus(red, 70 * 0x000101u);
    for (auto [x, y] : {std::pair{12, 100}, {165, 100}, {100, 54}, {100, 205}, {230, 100}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), lit, 8)) << "sheet at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
}

TEST_F(MapDetailGl, WhileTheWindowGrowsItIsBlackInsideAndTheSheetDimmedAround) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    // The ninth frame of the zoom draws at 36 (before its step of 4).
    for (int i = 0; i < 9; ++i) MapFrame();
    ASSERT_EQ(g_i16(kMenuBlock + kMbZoom), 36);
    MapFrame();
    ASSERT_EQ(g_i16(kMenuBlock + kMbZoom), 40);
    // The window: from (271, 141) towards (18, 60) by 36 / 70, side 72.
    const i32 left = 271 - 36 * (271 - 18) / 70, top = 141 - 36 * (141 - 60) / 70;
    ASSERT_EQ(left, 141);
    ASSERT_EQ(top, 100);
    const u32 red = Minus(Texel(kRed), 36 * 0x000101u), blue = Minus(Texel(kBlue), 36 * 0x000101u);
    for (auto [x, y] : {std::pair{left, top}, {left + 71, top + 71}, {left + 36, top + 20}, {left + 10, top + 60}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), 0x000000, 4))
            << "black at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    for (auto [x, y] :
         {std::pair{left - 1, top + 20}, {left + 20, top - 1}, {left + 20, top + 72}, {left - 30, top + 30}})
        EXPECT_TRUE(RgbNear(Pixel(x, y), red, 8)) << "sheet at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
    EXPECT_TRUE(RgbNear(Pixel(left + 72, top + 20), left + 72 < 256 ? red : blue, 8));
}

class DestGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        // The digits' page 12 (x 768) all index 1; CLUT 0x7C8F (x 240, line 498):
        // entry 1 white, its mask bit set so the semi-transparent digits mix.
        WriteVram(768, 0, 64, 256, 0x1111);
        WriteVram(240, 498, 16, 1, 0);
        WriteVram(241, 498, 1, 1, 0xFFFF);
        Msg_Reset();
    }
    void TearDown() override { HeadlessGl_Close(); }
    static u32 Pixel(i32 x, i32 y) { return gltest::UnitPixel(static_cast<f32>(x), static_cast<f32>(y)); }
};

TEST_F(DestGl, TheRouteLogPast18EntriesShowsNoDigitOutsideItsWindow) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    for (u32 i = 0; i < 128; ++i) g_set_u16(kDestLog + 2 * i, static_cast<u16>(1000 + i));
    Mb().mode = 2;
    Mb().screen = kScreenDestination;
    Mb().step = 4;
    g_set_u16(kMenuBlock + 0x80, 40);
    g_set_u16(kMenuBlock + 0x82, 0);
    gltest::RunTextFrame(6, [] { Dest_DrawRoute(kMenuBlock, 0); });
    // Forty entries in rows of two, 16 units tall every 8: the window (48, 96)
    // 72 x 72 is full of digits in the columns 48..75 and 80..107.
    i32 inside = 0;
    for (i32 y = 96; y < 168; y += 3)
        for (i32 x : {50, 60, 70, 82, 92, 102}) inside += Grey(Pixel(x, y)) ? 1 : 0;
    EXPECT_EQ(inside, 24 * 6) << "every sample inside the window shows a digit";
    // Entries above and below the window are cut off at its edges.
    for (i32 y : {80, 88, 92, 95, 168, 170, 175})
        for (i32 x : {50, 60, 70, 82, 92, 102})
            EXPECT_FALSE(Grey(Pixel(x, y)))
                << "a digit outside the window at " << x << ", " << y << ": " << std::hex << Pixel(x, y);
}

}  // namespace
