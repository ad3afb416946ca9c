// A spawned sprite in real frames on the OpenGL back end (offscreen,
// llvmpipe): a spawner offsets a one-entry script's look-3 2D sprite by its
// source's position; the sprite shows at that screen place for exactly its
// animation's three frames, the spawner is gone after the first, and the
// plate comes back on the fourth.
#include <gtest/gtest.h>

#include <cstring>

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
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/spawn_script.h"
#include "support/gl_test_util.h"
#include "support/headless_gl.h"
#include "world/game_task.h"
#include "world/pool_carving.h"

using gltest::RgbNear;

namespace {

using namespace effect_test;

class SpawnerFrameGl : public effect_frame_gl::EffectFrameGl {};

using effect_frame_gl::Lit;
using effect_frame_gl::Plate;

TEST_F(SpawnerFrameGl, ASpawnedSpriteShowsAtItsSourceForItsFrames) {
    if (gl == nullptr) GTEST_SKIP() << "no GL";
    WriteAnim(g_u32(kEffectLookTable + 8 * 3 + 4), {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    constexpr GuestAddr kScript = 0x67C290;
    SpawnScriptEntry s{};
    std::memset(&s, 0, sizeof s);
    s.type = 3;
    s.look = 3;
    s.draw_flags = kDraw2D;
    s.x = 60;
    s.y = 70;
    s.z = 10;
    s.r = s.g = s.b = 128;
    s.extra = 0x2C;
    std::memcpy(&SpawnEntryAt(kScript), &s, sizeof s);
    g_set_u32(kScript + kSpawnEntrySize, kSpawnScriptEnd);
    const GuestAddr source = ObjectSlot(1);
    ObjAt(source).flags = 1;
    ObjAt(source).x = 40;
    ObjAt(source).y = 30;
    const GuestAddr sp = Effect_Spawn(source, kScript, 0, 0, 0x04, 0);
    ASSERT_NE(sp, 0u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_TRUE(RgbNear(Frame(), Lit(), 6)) << "frame " << f;
        EXPECT_EQ(EffAt(sp).flags & kEffInUse, 0u);
    }
    EXPECT_TRUE(RgbNear(Frame(), Plate(), 4)) << "after the end";
    EXPECT_TRUE(RgbNear(HeadlessGl_Pixel(400, 400), Plate(), 4));
}

}  // namespace
