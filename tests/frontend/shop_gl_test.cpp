// A weapon-browse frame of the shop on real GL: the icon page and its CLUT
// written here, three weapons on the ring, the cursor's icon where the
// projection model puts it and brighter than the farthest one's.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/shop.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "ui/item_lookup.h"
#include "world/messages.h"

namespace {

constexpr GuestAddr kScratch = 0x640000;

class ShopGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        // Page 141 (x 832, 8-bit texels) all index 1; CLUT 0x7C80 (x 0, line 498): entry 1 white.
        WriteVram(832, 0, 128, 256, 0x0101);
        WriteVram(0, 498, 256, 1, 0);
        WriteVram(1, 498, 1, 1, 0x7FFF);
        Msg_Reset();
    }
    void TearDown() override { HeadlessGl_Close(); }
    static u32 Pixel(double x, double y) { return gltest::UnitPixel(static_cast<f32>(x), static_cast<f32>(y)); }
};

u32 Brightness(u32 c) { return gltest::R(c) + gltest::G(c) + gltest::B(c); }

TEST_F(ShopGl, TheCursorsIconIsWhereTheModelPutsItAndBrightest) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    InitGeom();
    SetGeomOffset(160, 120);
    SetGeomScreen(192);
    for (u16 n : {1, 116}) Flag_Set(6, n, 1);
    for (u32 id : {4u, 19u, 5u}) g_ref<ItemInfo>(ItemInfo_Addr(id)).flags = 0x01 | kItemNarrowIcon;
    g_fill(kShopWork, 0, sizeof(ShopWork));
    ShopWork& w = Shop_Work();
    w.state = 3;
    w.sub_state = 1;
    gltest::RunTextFrame(2, [] { Shop_Weapons(kShopWork); });
    ASSERT_EQ(w.count, 3);
    // The model: entry k on the ring at k thirds of a turn, the camera
    // pitched by 2432 and moved by (0, -288, 832), projected at 192.
    const double pi = std::acos(-1.0), pitch = 2432 * 2 * pi / 4096;
    double x[3], y[3], depth[3];
    for (int k = 0; k < 3; ++k) {
        const double t = k * 1365 * 2 * pi / 4096;
        const double pz = 440 * std::cos(t);
        const double vz = std::cos(pitch) * pz + 832, vy = -std::sin(pitch) * pz - 288;
        x[k] = 160 + 440 * std::sin(t) * 192 / vz;
        y[k] = 120 + vy * 192 / vz;
        depth[k] = vz / 4;
    }
    const int far = depth[1] > depth[2] ? 1 : 2;
    // The icon's middle: 64 x 32 from (x - 32, y + 12).
    const u32 cursor = Pixel(x[0], y[0] + 24), farthest = Pixel(x[far], y[far] + 24);
    const double h0 = 192 - static_cast<int>(depth[0]) / 2;
    const int want = std::min(255, static_cast<int>(h0 * 255 / 128));
    EXPECT_TRUE(gltest::RgbNear(cursor, gltest::Rgb(want, want, want), 10)) << std::hex << cursor;
    EXPECT_GT(Brightness(cursor), Brightness(farthest) + 60) << std::hex << cursor << " " << farthest;
    EXPECT_GT(Brightness(farthest), 0u) << "the far icon is drawn too";
    // Just outside the cursor's icon: nothing but the black screen.
    EXPECT_TRUE(gltest::RgbNear(Pixel(x[0] - 36, y[0] + 24), 0, 6)) << std::hex << Pixel(x[0] - 36, y[0] + 24);
}

}  // namespace
