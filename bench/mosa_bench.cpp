// One object pass of 8 Mosas of 14 parts in the benchmark room: four
// cruising and steering toward a far point (the floor under them and the
// surface above, two floor queries each), four starting the dash bite with
// their boxes tested against the player. Target under 100 us for the
// whole, no host allocation (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/mosa.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/player_work.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 14, kAnims = 38, kAnimBytes = 0x200;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;

// Every animation 40 frames of two keys; the bite's with one box that
// reaches the player.
void Anims() {
    const GuestAddr recs = Crt_malloc(kAnims * kAnimBytes);
    const GuestAddr box = Crt_malloc(sizeof(AttackBox));
    AttackBox b{};
    b.radius = 3000;
    b.half_height = 3000;
    b.last = 40;
    b.part = 255;
    g_ref<AttackBox>(box) = b;
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = recs + n * kAnimBytes;
        g_fill(at, 0, kAnimBytes);
        g_ref<AnimRecord>(at).key_count = 2;
        if (n == 4) g_ref<AnimRecord>(at).attack_boxes = box;
        g_set_i16(at + sizeof(AnimRecord) + 2, 80);
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(kMosaAnims + 4 * n, at);
    }
    // The effects the cruise and the bite attach end at once.
    g_set_u32(kMosaRushTrail, 0xFFFFFFFF);
    g_set_u32(kMosaBiteTrail, 0xFFFFFFFF);
}

void BM_MosaPass8(benchmark::State& state) {
    bench::CarveRoom(16, 32);
    for (u32 n = 0; n <= 16; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kMosaModel, kParts, -100);
    Anims();
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    const GuestAddr sphere = Crt_malloc(sizeof(HitSphere));
    g_ref<HitSphere>(sphere) = HitSphere{{0, -500, 0}, 300, 500, 255, 0};
    p.hit_spheres = sphere;
    GuestAddr a[8];
    for (u32 i = 0; i < 8; ++i) {
        a[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(a[i]);
        o.kind = 10;
        o.state_word = 0;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.y = -2000;
        o.z = 2500;
        o.yaw = 2048;
        Mosa_Handler(a[i]);  // start-up
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(a[i]);
            MosaView& v = MosaAt(a[i]);
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.y = -2000;
            o.z = 2500;
            o.zone_target[0] = o.x;
            o.zone_target[1] = 0;
            o.zone_target[2] = -20000;
            o.zone_heading = 1;  // via waypoints: steering only
            o.zone_distance = 20000;
            v.close_delay = 30;
            o.hit_cooldown = 0;
            if (i < 4) {
                o.state_word = 0x00010001;  // cruising
            } else {
                p.x = o.x;
                p.z = 0;
                p.hit_cooldown = 0;
                o.state_word = kMosaLunge;  // the bite starts, its box tested
            }
            Mosa_Handler(a[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_MosaPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
