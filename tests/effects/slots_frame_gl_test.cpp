// An effect-slot controller in real frames on the OpenGL back end (offscreen,
// llvmpipe): a kind-1 record as a room script places it, whose one entry is
// a look-3 2D sprite into fixed slot 8, shows the sprite from the frame pass
// that runs it for exactly its animation's three frames, then the plate; the
// controller is freed once the sprite is gone. An entry of frame 200 never
// shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_core.h"
#include "effects/effect_fixture.h"
#include "effects/effect_frame_gl_fixture.h"
#include "frontend/video_start.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/vram.h"
#include "gfx/device/device.h"
#include "gfx/draw/jpeg_background.h"
#include "gfx/draw/scene_draw.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "support/gl_test_util.h"
#include "support/headless_gl.h"
#include "world/game_task.h"
#include "world/pool_carving.h"

using gltest::RgbNear;

namespace {

using namespace effect_test;

class SlotsFrameGl : public effect_frame_gl::EffectFrameGl {};

using effect_frame_gl::Lit;
using effect_frame_gl::Plate;

// The record as script op 0x44 leaves it: kind 1, base, entry, target and
// first slot, everything else 0.
GuestAddr PlaceSlots(GuestAddr script, u8 first) {
    const GuestAddr r = StageEffSlot(1);
    g_fill(r, 0, kStageEffSize);
    StageEffRecord& s = StageEffAt(r);
    s.flags = kStageEffInUse;
    s.kind = kStageKindSlots;
    s.slots.entry = script;
    s.slots.first = first;
    return r;
}

void WriteEntry(GuestAddr at, u8 frame) {
    SpawnScriptEntry s{};
    s.type = 3;
    s.look = 3;
    s.draw_flags = kDraw2D;
    s.x = 100;
    s.y = 100;
    s.z = 10;
    s.r = s.g = s.b = 128;
    s.attach_mode = 0x10;  // nothing attached
    s.frame = frame;
    std::memcpy(&SpawnEntryAt(at), &s, sizeof s);
    g_set_u32(at + kSpawnEntrySize, kSpawnScriptEnd);
    SpawnEntryAt(at + kSpawnEntrySize).frame = 0xFF;
}

TEST_F(SlotsFrameGl, AControllersSpriteShowsForItsFramesFromThePassThatRunsIt) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteAnim(g_u32(kEffectLookTable + 8 * 3 + 4), {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    constexpr GuestAddr kScript = 0x67C290;
    WriteEntry(kScript, 0);
    const GuestAddr r = PlaceSlots(kScript, 8);
    for (int f = 0; f < 3; ++f) {
        EXPECT_TRUE(RgbNear(Frame(), Lit(), 6)) << "frame " << f;
        EXPECT_NE(EffAt(EffectSlot(8)).flags & kEffInUse, 0u) << "frame " << f;
    }
    EXPECT_TRUE(RgbNear(Frame(), Plate(), 4)) << "after the end";
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(400, 400), Plate(), 4));
    Frame();
    EXPECT_EQ(StageEffAt(r).flags & kStageEffInUse, 0u);
}

TEST_F(SlotsFrameGl, AnEntryOfFrame200NeverShows) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteAnim(g_u32(kEffectLookTable + 8 * 3 + 4), {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    constexpr GuestAddr kScript = 0x67C290;
    WriteEntry(kScript, 200);
    PlaceSlots(kScript, 8);
    for (int f = 0; f < 5; ++f) EXPECT_TRUE(RgbNear(Frame(), Plate(), 4)) << "frame " << f;
}

std::vector<std::string> g_seen;
u32 SparksCalls() {
    u32 n = 0;
    for (const std::string& w : g_seen)
        if (w.find("K2_Sparks") != std::string::npos || w.find("4C40DC") != std::string::npos) ++n;
    return n;
}

TEST_F(SlotsFrameGl, AnAreaControllersSlotsRunOncePerDrawnFrameBesidesTheEffectLoop) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    Area1_SetTables();
    const GuestAddr r = StageEffSlot(2);
    g_fill(r, 0, kStageEffSize);
    StageEffAt(r).flags = kStageEffInUse;
    StageEffAt(r).kind = 20;  // area 1's area controller
    g_set_u8(r + 0x0C, 3);
    g_set_u8(r + 0x0D, 2);
    Frame();
    EXPECT_EQ(StageEffAt(r).draw, rid::EffArea_Run);
    Routine_SetObserver([](const char* what) { g_seen.emplace_back(what); });
    g_seen.clear();
    Frame();  // the effect loop and the drawing
    const u32 drawn = SparksCalls();
    g_seen.clear();
    Game_Frame();  // the effect loop alone
    const u32 looped = SparksCalls();
    Routine_SetObserver(nullptr);
    EXPECT_EQ(looped, 2u);
    EXPECT_EQ(drawn, 4u);
}

}  // namespace
