// The flame jet's firing frame (kind routine and draw, 32 particles, the
// player's room with 8 figures: target under 80 us), the shade gadget with the
// palette rows cleared and six 64-face meshes changing level (under 40 us),
// and a burst's spawning frame (under 10 us).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "effects/burst_scripts.h"
#include "effects/flame_jet.h"
#include "effects/stage_gadgets.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/flame_particle.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "state/script_block.h"
#include "state/stage_eff_record.h"
#include "support/frame_buffers.h"
#include "target_room.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/room_pools.h"

namespace {

// The scene's camera: looking along +z from 4000 behind the origin.
void Camera() {
    GameState& gs = Gs();
    // Value-initialising clears the whole matrix first, so only the diagonal has to be written;
    // 4096 stands for 1.0 in its fixed-point entries, which makes the rotation an identity.
    gs.camera_matrix = GeomMatrix{};
    for (u32 k = 0; k < 3; ++k) gs.camera_matrix.m[k][k] = 4096;
    gs.view_offset[2] = 4000;
    gs.depth_shift = 4;
    InitGeom();
    SetGeomOffset(160, 120);
    SetGeomScreen(256);
}

void BM_FlameFiringFrame(benchmark::State& state) {
    bench::TargetRoom(8, 4, 40);
    Camera();
    const GuestAddr player = Gs().objects;
    Model_Setup(player, bench::kTargetModel);
    Obj_UpdateMatrix(player);
    ObjAt(player).action = 6;
    Gs().progress.weapon_word = 5;
    g_ref<FlameFrame>(kFlameFrameList) = FlameFrame{0, 0, 16, 16, 1, 250, -4, -4};
    const GuestAddr rec = StageEffSlot(0);
    StageEffAt(rec).flags = kStageEffInUse;
    StageEffAt(rec).kind = kStageKindFlame;
    Flame_Init(rec);
    for (auto _ : state) {
        // Refilling the particles and resetting the record's counters stays outside the timed
        // part. Each pass then starts from the same full pool instead of from whatever the
        // previous pass left behind.
        state.PauseTiming();
        FrameBuffers(false);
        for (u32 k = 0; k < kFlameParticleCount; ++k) {
            FlameParticle& p = FlameP(k);
            p.flags = kFlameAlive | kFlameDrawn;
            // With 32 particles x runs from -600 to 640 and, below, z from 1000 to 4100, a
            // slanting line leading away from the camera.
            p.x = static_cast<i16>(-600 + 40 * static_cast<i32>(k));
            p.y = -900;
            p.z = static_cast<i16>(1000 + 100 * static_cast<i32>(k));
            p.vel_z = 40;
            p.size_x = p.size_y = 12;
            p.range = 30000;
            p.range_used = 40;
            // Every eighth particle is marked, so 0, 8, 16 and 24 of the 32.
            p.shot = k % 8 == 0;
            p.frame = kFlameFrameList;
            p.frames_left = 200;
        }
        StageEffAt(rec).flame.on = 1;
        StageEffAt(rec).flame.counter = 0;
        StageEffAt(rec).flame.index = 0;
        state.ResumeTiming();
        Flame(rec);
        Flame_Draw(rec);
    }
}
BENCHMARK(BM_FlameFiringFrame)->Unit(benchmark::kMicrosecond);

void BM_ShadesSixMeshes(benchmark::State& state) {
    bench::CarveRoom(7, 16, 3);
    ScriptBlockAt(bench::kRoomScript).obj_effects_minus12 = 8;  // object effects 12-17 shaded
    Room_AllocObjects(kRoomHeader);
    constexpr GuestAddr kMeshes = 0x5C0000;
    const GuestAddr rec = StageEffSlot(1);
    StageEffAt(rec).flags = kStageEffInUse;
    g_set_i16(rec + 0x0C, -1);
    g_set_i16(rec + 0x12, 200);
    // The loop below uses slots 12 to 17, so the pool must hold at least 18 records; a smaller one
    // ends the benchmark with an error before any slot past its end is written.
    if (ObjEffCount() < 18) return state.SkipWithError("pool too small");
    for (u32 k = 0; k < 6; ++k) {
        const GuestAddr mesh = kMeshes + 0x1000 * k;
        // Each mesh has a 0x1000-byte block: a 0x10-byte header, then a first list given 32 * 40 =
        // 0x500 bytes, so the second starts at mesh + 0x510. The two counts of 32 make the 64
        // faces.
        g_set_u32(mesh, mesh + 0x10);
        g_set_u32(mesh + 4, mesh + 0x10 + 32 * 40);
        g_set_u16(mesh + 8, 32);
        g_set_u16(mesh + 10, 32);
        const GuestAddr e = ObjEffSlot(12 + k);
        ObjEffAt(e).flags = 1;
        ObjEffAt(e).mesh = mesh;
    }
    i16 level = 0;
    for (auto _ : state) {
        // The level differs from the previous pass's every time, so no pass finds the meshes
        // already at the level it asks for.
        ++level;
        for (u32 k = 0; k < 6; ++k) g_set_i16(ObjEffSlot(12 + k) + 0x60, level);
        Fx_Shades(rec);
    }
}
BENCHMARK(BM_ShadesSixMeshes)->Unit(benchmark::kMicrosecond);

void BM_BurstSpawningFrame(benchmark::State& state) {
    bench::CarveRoom(7, 40, 3);
    Gs().effect_chain_head = 0xFF;
    const GuestAddr rec = StageEffSlot(1);
    for (auto _ : state) {
        state.PauseTiming();
        // All effect slots are freed before each pass, so sprites spawned by earlier passes can't
        // use up the pool and leave later ones with nothing to allocate.
        for (u32 i = 0; i < EffectCount(); ++i) EffAt(EffectSlot(i)).flags = 0;
        // Clearing the record restarts the burst from its zero state; the flags and kind have to
        // be written after this, or the fill would wipe them.
        g_fill(rec, 0, kStageEffSize);
        StageEffAt(rec).flags = kStageEffInUse;
        StageEffAt(rec).kind = 4;
        state.ResumeTiming();
        FxBurst(rec);
    }
}
BENCHMARK(BM_BurstSpawningFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
