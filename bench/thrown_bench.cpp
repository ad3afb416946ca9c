// One pass of the thrown objects with 12 projectiles in flight in a room of
// 8 figures with 4 hit spheres each (target under 150 us a pass): each
// projectile moves, runs the shot test over the 32 spheres, the floor test
// and the wall test.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench_room.h"
#include "target_room.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "player/thrown.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "world/effect_slots.h"

namespace {

void BM_ThrownPass12(benchmark::State& state) {
    bench::TargetRoom(8, 4, 16);
    // Twelve shots fanned out behind the player, flying away from the
    // figures: none hits, so all stay in flight.
    for (u32 j = 0; j < kObjEffAllocCount; ++j) {
        const GuestAddr a = Eff_Alloc();
        ObjEffRecord& r = ObjEffAt(a);
        r.flags = 3;
        r.kind = kThrownKind;
        r.state = 5;
        r.pitch = 1024;
        r.yaw = static_cast<i16>(2048 - 300 + 50 * static_cast<i32>(j));
        RotMatrixYXZ(a + offsetof(ObjEffRecord, pitch), a + offsetof(ObjEffRecord, matrix));
        r.vel_y = 500;
        r.x = static_cast<i16>(-600 + 100 * static_cast<i32>(j));
        r.y = -450;
        r.z = -1000;
    }
    const GuestAddr pool = Gs().obj_effects;
    std::vector<u8> saved(kObjEffAllocCount * kObjEffSize);
    g_read(pool, saved.data(), static_cast<u32>(saved.size()));
    const GuestAddr player = Gs().objects;
    for (auto _ : state) {
        g_write(pool, saved.data(), static_cast<u32>(saved.size()));
        Thrown_Update(player);
    }
    for (u32 j = 0; j < kObjEffAllocCount; ++j)
        if (!(ObjEffAt(pool + kObjEffSize * j).flags & 1)) state.SkipWithError("every shot should stay in flight");
}
BENCHMARK(BM_ThrownPass12)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
