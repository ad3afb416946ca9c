// A blinking object effect in real frames on the OpenGL back end (offscreen,
// llvmpipe): each frame runs the game frame's object-effect pass, draws the
// scene and ends the frame as the frame loop does. The blink quad of level 63
// is black in its first two passes (the palette step, then dark), then shows
// its texels (lit at shade 128, the texels as they are) and black by turns.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/core/geometry.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/flags.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/pool_carving.h"
#include "world/room_fixture.h"

namespace {

constexpr u16 kPlate = 8 | 8 << 5 | 8 << 10;
constexpr u16 kTexel = 10 | 12 << 5 | 14 << 10;
constexpr GuestAddr kScratch = 0x5F8000;
constexpr GuestAddr kMesh = 0x670000;
constexpr GuestAddr kQuad = kMesh + 0x10;
constexpr u16 kPage = 11;            // texture page 11, 4-bit texels
constexpr u16 kClutWord = 500 << 6;  // the CLUT at (0, 500)

double C8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }

class ObjEffFrameGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        room_test::WriteRoom({.objects_minus1 = 7, .effects = 16, .stages_minus1 = 3, .obj_effs_minus12 = 4});
        Room_AllocObjects(kRoomHeader);
        Gs().effect_chain_head = 255;
        Area0_SetTables();
        for (GameFlag f : {kFlagCameraTickOff, kFlagTriggerTickOff, kFlagScriptTickOff, kFlagEnemySetsOff,
                           kFlagWeaponHudOff, kFlagLightPickOff, kFlagPlayerFrozen, kFlagObjectsFrozen})
            Flag_Set(f, 1);
        InitGeom();
        SetGeomOffset(160, 120);
        SetGeomScreen(1000);
        Flag_Set(3, 0, 1);
        Flag_Set(3, 2, 1);  // object effects are drawn
        GameState& gs = Gs();
        gs.plate_picture = kPictureBuffer;
        for (u32 i = 0; i < 320 * 240; ++i) g_set_u16(kPictureBuffer + 2 * i, kPlate);
        gs.depth_shift = 4;
        // The camera at the origin looking along +z.
        gs.camera_matrix = GeomMatrix{};
        for (u32 k = 0; k < 3; ++k) gs.camera_matrix.m[k][k] = 4096;
        WriteVram(704, 0, 64, 256, 0x1111);  // page 11 all index 1
        WriteClut(0, 500, kTexel);
    }

    // One quad of 200 x 200 around the origin, textured from page 11, opaque.
    static void WriteMesh() {
        g_fill(kMesh, 0, 0x10 + sizeof(ObjEffQuad));
        g_ref<ObjEffMesh>(kMesh) = ObjEffMesh{0, kQuad, 0, 1};
        ObjEffQuad& q = g_ref<ObjEffQuad>(kQuad);
        const i16 xy[4][2] = {{-100, -100}, {100, -100}, {-100, 100}, {100, 100}};
        for (u32 k = 0; k < 4; ++k) {
            q.v[k] = ObjEffVertex{xy[k][0], xy[k][1], 0, static_cast<u8>(k & 1 ? 63 : 0),
                                  static_cast<u8>(k & 2 ? 63 : 0)};
            q.colour[k] = 0x00808080;
        }
        q.tpage = kPage;
        q.clut = kClutWord;
    }

    // One game frame: the pass, the drawing, the end of the frame; the quad's
    // pixel then.
    static u32 Frame() {
        Game_Frame();
        gltest::BeginFrame();
        Frame_Draw();
        Frame_End();
        return HeadlessGl_Pixel(320, 240);
    }
};

TEST_F(ObjEffFrameGl, ABlinkQuadAlternatesBlackAndItsTexels) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteMesh();
    const GuestAddr a = ObjEffSlot(kObjEffAllocCount);
    g_fill(a, 0, kObjEffSize);
    ObjEffRecord& r = ObjEffAt(a);
    r.flags = kObjEffInUse | kObjEffVisible;  // no view test
    r.kind = 4;
    r.level = 63;
    r.mesh = kMesh;
    r.depth_mode = 2;
    r.fixed_slot = 8;
    r.z = 1000;
    const u32 black = gltest::Rgb(0, 0, 0);
    const u32 texel = gltest::Rgb(C8(10), C8(12), C8(14));
    EXPECT_TRUE(gltest::RgbNear(Frame(), black, 4)) << "the palette step";
    EXPECT_TRUE(gltest::RgbNear(Frame(), black, 4)) << "dark";
    for (int f = 0; f < 6; ++f) {
        const u32 px = Frame();
        EXPECT_TRUE(gltest::RgbNear(px, f % 2 == 0 ? texel : black, 6)) << "pass " << f + 2 << " " << std::hex << px;
    }
    EXPECT_EQ(r.level, 64);
    EXPECT_TRUE(gltest::RgbNear(HeadlessGl_Pixel(20, 20), gltest::Rgb(C8(8), C8(8), C8(8)), 4)) << "the plate";
}

}  // namespace
