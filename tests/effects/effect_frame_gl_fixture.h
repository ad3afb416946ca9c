// Real frames of effect objects on the OpenGL back end (offscreen, llvmpipe):
// a room with effect pools, a uniform plate, page 11 all index 1 and the
// CLUTs of looks 3 and 15 lit, and one game frame through the drawing and the
// end of the frame, read back at the sprite's pixel.
#pragma once
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "frontend/video_start.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/device.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/spawn_script.h"
#include "support/gl_test_util.h"
#include "support/headless_gl.h"
#include "support/frame_buffers.h"
#include "world/game_task.h"
#include "world/pool_carving.h"

namespace effect_frame_gl {

using namespace effect_test;
using gltest::RgbNear;

constexpr u16 kPlate = 8 | 8 << 5 | 8 << 10;
constexpr u16 kTexel = 10 | 12 << 5 | 14 << 10;
constexpr GuestAddr kScratch = 0x5F8000;

inline double C8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }

class EffectFrameGl : public HeadlessGlTest {
   protected:
    void SetUp() override {
        HeadlessGlTest::SetUp();
        if (gl == nullptr) return;
        FreshGuest();
        Gfx_Start(gl, 640, 480);
        Video_Start();
        room_test::WriteRoom(
            {.objects_minus1 = 7, .effects = kPool, .effect_front = kFront, .stages_minus1 = 7, .stage_script = 3});
        Room_AllocObjects(kRoomHeader);
        Gs().effect_chain_head = kChainEnd;
        Area0_SetTables();
        for (GameFlag f : {kFlagCameraTickOff, kFlagTriggerTickOff, kFlagScriptTickOff, kFlagEnemySetsOff,
                           kFlagWeaponHudOff, kFlagLightPickOff, kFlagPlayerFrozen, kFlagObjectsFrozen})
            Flag_Set(f, 1);
        g_set_u32(kBufferIndexWord, 0);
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
            WriteVram(static_cast<i16>(16 * palette), 503, 16, 1, 0);
            WriteVram(static_cast<i16>(16 * palette + 1), 503, 1, 1, kTexel);
        }
    }

    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }

    // One game frame: the effect pass, the drawing, the end of the frame; the
    // sprite's pixel then.
    static u32 Frame() {
        Game_Frame();
        const u32 b = g_u32(kBufferIndexWord);
        UseDrawBuffer(b, kClearScene | kClearText);
        Frame_Draw();
        Frame_End();
        return HeadlessGl_Pixel(200, 200);
    }
};

inline u32 Plate() { return gltest::Rgb(C8(8), C8(8), C8(8)); }
inline u32 Lit() { return gltest::Rgb(C8(8) + C8(10), C8(8) + C8(12), C8(8) + C8(14)); }

}  // namespace effect_frame_gl
