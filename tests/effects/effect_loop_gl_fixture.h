// The player's room in the real frame loop on the OpenGL back end (offscreen,
// llvmpipe): the room's pools come from an assembled ScriptBlock whose
// thread 0 the game frame runs, the pads come from the loop's poll through
// the input layer, and a test task plays the room as the game task's play
// mode does (the game frame, then the scene's drawing) once a pass; the
// loop's end of frame draws the plate and the ordering table for real.
//
// The picture: a uniform plate, texture page 11 all index 1 and look 3's
// CLUT (column 11, palette 3) with index 1 lit.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "frontend/video_start.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/device.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "platform/host_gfx.h"
#include "platform/window.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/room_header.h"
#include "state/screen_buffer.h"
#include "support/gl_test_util.h"
#include "support/headless_gl.h"
#include "support/pad_frame_loop.h"
#include "support/player_room.h"
#include "support/script_assembler.h"
#include "support/frame_buffers.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/pool_carving.h"
#include "world/script.h"

namespace effect_loop_gl {

inline constexpr u16 kPlate = 8 | 8 << 5 | 8 << 10;
inline constexpr u16 kTexel = 10 | 12 << 5 | 14 << 10;
inline constexpr GuestAddr kScratch = 0x5F8000;
inline constexpr GuestAddr kBlockAt = 0x5E1000;  // the player room's ScriptBlock
inline constexpr u32 kPlayTaskId = 0x4DE5A0;     // this fixture's own routine id

inline double C8(u32 c5) { return std::round(c5 * 255.0 / 31.0); }
inline u32 Plate() { return gltest::Rgb(C8(8), C8(8), C8(8)); }
// The texel added to the plate (blend mode 1).
inline u32 Lit() { return gltest::Rgb(C8(8) + C8(10), C8(8) + C8(12), C8(8) + C8(14)); }

// The play mode's pass (the test file registers it under kPlayTaskId): the game frame, then the scene into the current buffer.
inline u32 PlayTask(u32) {
    for (;;) {
        const u32 b = g_u32(kBufferIndexWord) & 1;
        UseDrawBuffer(b, kClearScene | kClearText);
        Game_Frame();
        Frame_Draw();
        Task_Sleep(1);
    }
}

// The pad loop's calls with the real drawing at the end of the frame.
inline const FrameCalls& DrawingCalls() {
    static const FrameCalls c = [] {
        FrameCalls k = pad_loop::Calls();
        const FrameCalls& real = Frame_RealCalls();
        k.set_display = real.set_display;
        k.set_draw_env = real.set_draw_env;
        k.bg_draw_plate = real.bg_draw_plate;
        k.ot_draw = real.ot_draw;
        return k;
    }();
    return c;
}

class EffectLoopGl : public player_test::PlayerRoomTest {
   protected:
    void SetUp() override {
        PlayerRoomTest::SetUp();
        gl = HeadlessGl_Open(1);
        if (gl == nullptr) return;
        Window_SetMode(640, 480, 0);
        Gl_Stats()->draw_log = 0;
        Gl_Stats()->present_hook = nullptr;
        gl->clear(1, 1, 0);
        Gfx_Start(gl, 640, 480);
        Video_Start();
        InitGeom();
        SetGeomOffset(160, 120);
        Flag_Set(3, 0, 1);  // the plate
        Flag_Set(3, 4, 1);  // effect objects are drawn
        for (GameFlag f : {kFlagCameraTickOff, kFlagTriggerTickOff, kFlagEnemySetsOff, kFlagWeaponHudOff,
                           kFlagLightPickOff, kFlagObjectsFrozen})
            Flag_Set(f, 1);
        GameState& gs = Gs();
        gs.plate_picture = kPictureBuffer;
        for (u32 i = 0; i < 320 * 240; ++i) g_set_u16(kPictureBuffer + 2 * i, kPlate);
        gs.depth_shift = 4;
        WriteVram(704, 0, 64, 256, 0x1111);
        WriteVram(48, 503, 16, 1, 0);
        WriteVram(49, 503, 1, 1, kTexel);
    }
    void TearDown() override {
        pad_loop::Stop();
        PlayerRoomTest::TearDown();
    }

    // The room's ScriptBlock from `a` (its pools those of the player room),
    // the pools carved again from it as the room's set-up does, its
    // threads started.
    void InstallScript(ScriptAsm& a) {
        a.pools.objects = 8;
        a.pools.creature_floor = 1;
        a.pools.effect_objects = 16;
        a.pools.stage_effects = 4;
        a.pools.obj_effects = 12;
        const std::vector<u8> block = a.Build(kBlockAt);
        g_write(kBlockAt, block.data(), static_cast<u32>(block.size()));
        Room_AllocObjects(kRoomHeader);
        Gs().script_block = kBlockAt;
        Gs().effect_chain_head = 0xFF;
        objects_ = Gs().objects;
        Area0_SetTables();
        Script_Init();
    }

    // The loop from pass 0 with these pads and the play task.
    void StartLoop(std::function<u16(u32)> pad1 = {}) {
        pad_loop::Start(std::move(pad1));
        Frame_SetCalls(&DrawingCalls());
        Task_Start(0, kPlayTaskId);
    }

    static void WriteVram(i16 x, i16 y, i16 w, i16 h, u16 pixel) {
        const GfxRect r{x, y, w, h};
        g_write(kScratch, &r, sizeof r);
        for (u32 i = 0; i < u32(w * h); ++i) g_set_u16(kScratch + 8 + 2 * i, pixel);
        Vram_Write(kScratch, kScratch + 8);
    }

    const HostGfxOps* gl = nullptr;
};

}  // namespace effect_loop_gl
