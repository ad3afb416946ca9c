// A whole frame drawn by Frame_Draw and shown through the frame loop's end
// of frame on the real OpenGL back end (offscreen, llvmpipe): a lit,
// textured box with its shadow over the room picture, a semi-transparent 3D
// sprite quad, a 2D sprite and the letterbox bars. Every region's colour is
// worked out here from uniform texel blocks and the walker's colour and
// blend rules (textured colours doubled; half-and-half for blend mode 0;
// the destination times one minus the source for mode 2).
#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "support/gl_test_util.h"
#include "support/guest_gl.h"

using gltest::RgbNear;
using namespace drawtest;

namespace {

constexpr u16 kPlateGrey = 16 | 16 << 5 | 16 << 10;
constexpr u16 kBoxTexel = 8 | 20 << 5 | 28 << 10;         // the box's texture colour
constexpr u16 kQuadTexel = 30 | 4 << 5 | 2 << 10;         // the 3D sprite's
constexpr u16 kSpriteTexel = 2 << 0 | 30 << 5 | 6 << 10;  // the 2D sprite's
constexpr u16 kShadowTexel = 20 | 20 << 5 | 20 << 10;
constexpr u16 kPage = 10;                 // 4-bit page at video-memory x 640
constexpr GuestAddr kScratch = 0x680000;  // source rectangles for video memory
constexpr u8 kLetterbox = 60;

double C8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }
double R8(u16 p) { return C8(p & 31); }
double G8(u16 p) { return C8((p >> 5) & 31); }
double B8(u16 p) { return C8(p >> 10); }

class SceneFrameGl : public GuestGlTest {
   protected:
    void SetUp() override {
        GuestGlTest::SetUp();
        if (gl == nullptr) return;
        vram_scratch = kScratch;
        // The body part the shadow lies under, as the world's routine finds it.
        Draw_WorldCalls() = DrawWorldCalls{TestObjPart, TestLookAt, TestFloorHeight, Camera_Distance};
        InitGeom();
        SetGeomOffset(160, 120);
        SetDepthScale(1024 << 4);
        Flag_Set(3, 0, 1);
        for (u32 b : {1, 3, 4}) Flag_Set(3, b, 1);
        GameState& gs = Gs();
        gs.plate_picture = kPictureBuffer;
        for (u32 i = 0; i < 320 * 240; ++i) g_set_u16(kPictureBuffer + 2 * i, kPlateGrey);
        gs.camera_matrix = Matrix();
        gs.depth_shift = 4;
        gs.letterbox = kLetterbox;
        gs.objects = kObjects;
        gs.effect_objects = kEffects;

        // Textures: every texel of the page index 1; CLUT lines 480-482 for
        // the box, the quad and the sprite, line 503 at x 16 for the shadow.
        WriteVram(640, 0, 64, 256, 0x1111);
        WriteVram(704, 0, 64, 256, 0x1111);
        const u16 cluts[3] = {kBoxTexel, kQuadTexel, kSpriteTexel};
        for (i16 k = 0; k < 3; ++k) WriteClut(0, static_cast<i16>(480 + k), cluts[k]);
        WriteClut(16, 503, kShadowTexel);

        // The box 3000 ahead (front face at 2500), part 1 hidden; lit by one
        // light toward the viewer through light colours (1, 1/2, 1).
        BuildBox();
        ObjectRecord& o = ShowBox(0);
        o.tpage = kPage;
        o.clut = 480 << 6;
        o.world = Matrix();
        o.z = 3000;
        o.y = 150;
        o.shadow = 0x80 | 0x10;  // under part 0 at the object's own height
        o.shadow_size_x = o.shadow_size_z = 4096;
        for (u32 k = 0; k < 2; ++k) {
            PartRecord& p = PartAt(Part(k));
            p.world = Matrix();
            p.z = 3000;
            p.r = p.g = p.b = 128;
            p.light_dirs[0] = ShortVector{0, 0, -4096, {0, 0}};
            p.light_colour.m[0][0] = 4096;
            p.light_colour.m[1][0] = 2048;
            p.light_colour.m[2][0] = 4096;
        }
        PartAt(Part(1)).flags |= kPartHidePolygons;
        SetBackColor(0, 0, 0);

        // Effect object 0: a 3D sprite quad, 128 units square at (250, -150,
        // 2500), semi-transparent by blend mode 0. Effect object 1: a 2D
        // sprite of 24 x 16 at (40, 180).
        g_set_u32(kEffectCount, 2);
        for (u32 i = 0; i < 2; ++i) {
            EffectObject& e = EffAt(Effect(i));
            e.flags = kEffInUse | kEffVisible;
            e.r = e.g = e.b = 128;
            e.tpage = kPage;
            e.clut = static_cast<i16>((481 + i) << 6);
            e.anim_frame = kMeshes + 16 * i;
        }
        EffectObject& q = EffAt(Effect(0));
        q.prim_code = 0x2E;
        q.x = 250, q.y = -150, q.z = 2500;
        q.size_x = q.size_y = 4;
        const u8 quad_frame[8] = {0, 0, 32, 32, 1, 0, static_cast<u8>(-16), static_cast<u8>(-16)};
        g_write(kMeshes, quad_frame, 8);
        EffectObject& s = EffAt(Effect(1));
        s.prim_code = 0x2C;
        s.draw_flags = 0x80;
        s.x = 40, s.y = 180, s.z = 10;
        const u8 sprite_frame[8] = {0, 0, 24, 16, 1, 0, 0, 0};
        g_write(kMeshes + 16, sprite_frame, 8);
    }

    void TearDown() override { Draw_WorldCalls() = Draw_DefaultWorldCalls(); }

    // One pass's drawing into the current buffer, as the frame update leaves it.
    static void DrawPass() {
        gltest::BeginFrame();
        Frame_Draw();
    }
};

TEST_F(SceneFrameGl, ABoxItsShadowTwoSpritesAndTheBarsOverThePlate) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    for (u32 pass = 0; pass < 2; ++pass) {
        DrawPass();
        Frame_End();
    }
    const double grey = C8(16);
    const double bar = 1.0 - kLetterbox / 255.0;
    // The shadow: texel x doubled 32 as the source, the plate times one minus it.
    const double shadow_src = C8(20) * 64.0 / 255.0;
    const double shadow = grey * (1.0 - shadow_src / 255.0);
    const struct Region {
        const char* name;
        i32 x, y;  // pixels of the 640 x 480 picture
        u32 want;
    } regions[] = {
        {"plate", 40, 240, gltest::Rgb(grey, grey, grey)},
        {"box front, lit (1, 1/2, 1)", 320, 240, gltest::Rgb(R8(kBoxTexel), G8(kBoxTexel) * 128 / 255, B8(kBoxTexel))},
        {"box front, near its corner", 248, 168, gltest::Rgb(R8(kBoxTexel), G8(kBoxTexel) * 128 / 255, B8(kBoxTexel))},
        {"beside the box", 420, 240, gltest::Rgb(grey, grey, grey)},
        {"shadow below the box", 320, 342, gltest::Rgb(shadow, shadow, shadow)},
        {"3D sprite quad, half over the plate", 520, 120,
         gltest::Rgb((R8(kQuadTexel) + grey) / 2, (G8(kQuadTexel) + grey) / 2, (B8(kQuadTexel) + grey) / 2)},
        {"2D sprite", 100, 375, gltest::Rgb(R8(kSpriteTexel), G8(kSpriteTexel), B8(kSpriteTexel))},
        {"right of the 2D sprite", 140, 375, gltest::Rgb(grey, grey, grey)},
        {"upper bar", 600, 20, gltest::Rgb(grey * bar, grey * bar, grey * bar)},
        {"lower bar", 600, 460, gltest::Rgb(grey * bar, grey * bar, grey * bar)},
        {"between the bars", 600, 400, gltest::Rgb(grey, grey, grey)},
    };
    for (const Region& r : regions)
        EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(r.x, r.y), r.want, 4))
            << r.name << " at " << std::dec << r.x << "," << r.y;
}

}  // namespace
