// Sprites in real frames on the OpenGL back end (offscreen, llvmpipe): each
// frame runs the game frame's effect pass, draws the scene and ends the frame
// as the frame loop does. A look-3 2D sprite over a plain plate shows for
// exactly its animation's three frames and the plate comes back on the
// fourth; a look-15 sprite darkens frame by frame as it fades. Both looks add
// their texels to the plate (blend mode 1 through the semi-transparent code).
#include <gtest/gtest.h>

#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "gfx/core/geometry.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "state/game_flags.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "world/game_task.h"

using gltest::RgbNear;

namespace {

using namespace effect_test;

constexpr u16 kPlate = 8 | 8 << 5 | 8 << 10;
constexpr u16 kTexel = 10 | 12 << 5 | 14 << 10;
constexpr GuestAddr kScratch = 0x5F8000;

double C8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }

class EffectFrameGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        room_test::WriteRoom(
            {.objects_minus1 = 7, .effects = kPool, .effect_front = kFront, .stages_minus1 = 7, .stage_script = 3});
        Room_AllocObjects(kRoomHeader);
        Gs().effect_chain_head = kChainEnd;
        Area0_SetTables();
        for (GameFlag f : {kFlagCameraTickOff, kFlagTriggerTickOff, kFlagScriptTickOff, kFlagEnemySetsOff,
                           kFlagWeaponHudOff, kFlagLightPickOff, kFlagPlayerFrozen, kFlagObjectsFrozen})
            Flag_Set(f, 1);
        InitGeom();
        SetGeomOffset(160, 120);
        Flag_Set(3, 0, 1);
        Flag_Set(3, 4, 1);  // effect objects are drawn
        GameState& gs = Gs();
        gs.plate_picture = kPictureBuffer;
        for (u32 i = 0; i < 320 * 240; ++i) g_set_u16(kPictureBuffer + 2 * i, kPlate);
        gs.depth_shift = 4;
        // Page 11 all index 1; the CLUTs of looks 3 and 15 (column 11, palettes 3 and 9).
        WriteVram(704, 0, 64, 256, 0x1111);
        for (i16 palette : {3, 9}) {
            WriteClut(static_cast<i16>(16 * palette), 503, kTexel);
        }
    }

    // A 2D sprite at screen (100, 100) (16 x 16 from (92, 92)).
    static GuestAddr Sprite2D(u8 look) {
        const GuestAddr e = K2_AllocBack();
        EffectObject& x = EffAt(e);
        x.type = 3;
        x.look = look;
        x.draw_flags = kDraw2D;
        x.x = 100;
        x.y = 100;
        x.z = 10;
        return e;
    }

    // One game frame: the effect pass, the drawing, the end of the frame; the
    // sprite's pixel then.
    static u32 Frame() {
        Game_Frame();
        gltest::BeginFrame();
        Frame_Draw();
        Frame_End();
        return HeadlessGl_Pixel(200, 200);
    }
};

u32 Plate() { return gltest::Rgb(C8(8), C8(8), C8(8)); }
u32 Lit(double f) { return gltest::Rgb(C8(8) + C8(10) * f, C8(8) + C8(12) * f, C8(8) + C8(14) * f); }
double Red(u32 rgb) { return (rgb >> 16) & 0xFF; }

TEST_F(EffectFrameGl, ALook3SpriteShowsForExactlyItsFrames) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteAnim(g_u32(kEffectLookTable + 8 * 3 + 4), {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    const GuestAddr e = Sprite2D(3);
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(RgbNear(Frame(), Lit(1.0), 6)) << "frame " << f;
    EXPECT_TRUE(RgbNear(Frame(), Plate(), 4)) << "after the end";
    EXPECT_EQ(EffAt(e).flags & kEffInUse, 0u);
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(400, 400), Plate(), 4));
}

TEST_F(EffectFrameGl, ALook15SpriteDarkensFrameByFrame) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteAnim(g_u32(kEffectLookTable + 8 * 15 + 4), {{1, 0, 200}});
    const GuestAddr e = Sprite2D(15);
    EffAt(e).size_x = EffAt(e).size_y = 100;
    EXPECT_TRUE(RgbNear(Frame(), Lit(1.0), 6));  // the init: full colour
    double last = Red(Lit(1.0)) + 1;
    for (int f = 0; f < 12; ++f) {
        const u32 px = Frame();
        EXPECT_LT(Red(px), last) << f;
        last = Red(px);
    }
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(200, 200), Lit(EffAt(e).r / 128.0), 8));
}

}  // namespace
