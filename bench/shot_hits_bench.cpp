// The shot test with 32 hit spheres in 8 objects, all inside a gun's cone
// (target under 10 us a call), and the target search over 30 targetable
// objects (target under 5 us), in a walled room.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_room.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "player/targeting.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "support/collision_data.h"
#include "target_room.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/shot_hits.h"

namespace {

void BM_WeaponHit32Spheres(benchmark::State& state) {
    bench::TargetRoom(8, 4, 16);
    const GuestAddr m = Crt_malloc(sizeof(GeomMatrix)), origin = Crt_malloc(8);
    GeomMatrix& g = g_ref<GeomMatrix>(m);
    g = GeomMatrix{};
    g.m[0][0] = 4096;
    g.m[1][2] = 4096;
    g.m[2][1] = 4096;
    g_set_i16(origin + 2, -450);
    const GuestAddr objects = Gs().objects;
    u32 hit = 0;
    for (auto _ : state) {
        hit = Weapon_Hit(m, origin, 1);
        for (u32 i = 1; i <= 8; ++i) ObjAt(objects + kObjectSize * i).hit_cooldown = 0;
    }
    if (hit != 8) state.SkipWithError("the shot should hit all eight figures");
}
BENCHMARK(BM_WeaponHit32Spheres);

void BM_TargetFind30(benchmark::State& state) {
    bench::TargetRoom(30, 1, 16);
    const GuestAddr p = Gs().objects;
    for (auto _ : state) Target_Find(p, 1024);
    if (PlayerWorkOf(p).target_count != 30) state.SkipWithError("every figure should be found");
}
BENCHMARK(BM_TargetFind30);

}  // namespace

BENCHMARK_MAIN();
