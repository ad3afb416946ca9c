// The fade on real GL: one frame over a uniform plate in each draw mode, the
// colours worked out here from the device's blend rules: "subtract" darkens
// the picture by the tile (picture x (255 - tile) / 255), "add" adds the tile
// (clamped at 255). Of two tiles in one list the later-linked one is walked
// first, so mode 3's red tile is added before the grey one darkens.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "world/screen_effects.h"

using gltest::RgbNear;

namespace {

constexpr u8 kPlate[3] = {200, 100, 50};
constexpr int kLevel = 128;  // the first frame of a two-frame cover

int Sub(int v, int tile) { return v * (255 - tile) / 255; }
int Add(int v, int tile) { return std::min(v + tile, 255); }

u32 Rgb(int r, int g, int b) {
    const auto c = [](int v) { return static_cast<u32>(std::clamp(v, 0, 255)); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

class FadeGl : public GuestGlTest {
   protected:
    // One frame: an opaque plate tile in screen entry 7 (walked first), then the fade.
    static void Frame() {
        const u32 b = gltest::BeginFrame();
        const GuestAddr plate = Packet_Alloc<TilePacket>();
        Prim_InitTile(plate);
        TilePacket& t = g_ref<TilePacket>(plate);
        t.head.r = kPlate[0];
        t.head.g = kPlate[1];
        t.head.b = kPlate[2];
        t.pos.x = 0;
        t.pos.y = 0;
        t.w = 320;
        t.h = 240;
        OtAdd(ScreenList_Entry(b, 7), plate);
        Fade_Tick();
        Frame_End();
    }
};

TEST_F(FadeGl, EachModeBlendsItsTilesOverThePlate) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    struct Case {
        u32 mode;
        u32 want;
    } cases[] = {
        {1, Rgb(Sub(kPlate[0], kLevel), Sub(kPlate[1], kLevel), Sub(kPlate[2], kLevel))},
        {2, Rgb(Add(kPlate[0], kLevel), Add(kPlate[1], kLevel), Add(kPlate[2], kLevel))},
        {3, Rgb(Sub(Add(kPlate[0], kLevel), kLevel), Sub(kPlate[1], kLevel), Sub(kPlate[2], kLevel))},
        {0, Rgb(kPlate[0], kPlate[1], kPlate[2])},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Gs().fade_kind = 0;
        Fade_Set(1, 2, c.mode);
        Frame();
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(320, 240), c.want, 4));
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(5, 470), c.want, 4)) << "the whole screen";
    }
}

}  // namespace
