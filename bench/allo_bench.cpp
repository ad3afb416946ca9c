// One object pass of 8 Allos of 18 parts in the benchmark room: four walking
// and steering into the stuck test's back-away choice (two wall rays each),
// four lunging with their attack boxes in the window against the player's
// spheres. Each runs the whole creature frame (hooks, think, act, object and
// wall tests, attack test). Target under 0.4 ms for the 8, no host allocation
// (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/allo.h"
#include "creatures/creature_records.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 18, kAnims = 40, kAnimBytes = 0x200;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;

// Every animation of the set: 40 frames; the lunge's with four boxes.
void Anims() {
    const GuestAddr boxes = Crt_malloc(4 * sizeof(AttackBox));
    for (u32 k = 0; k < 4; ++k) {
        AttackBox& b = g_ref<AttackBox>(boxes + k * sizeof(AttackBox));
        b = AttackBox{};
        b.offset[2] = static_cast<i16>(300 * k);
        b.radius = 300;
        b.half_height = 300;
        b.first = 0;
        b.last = 60;
        b.part = static_cast<u8>(k * 4);
        b.more = k < 3 ? 1 : 0;
    }
    const GuestAddr recs = Crt_malloc(kAnims * kAnimBytes);
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = recs + n * kAnimBytes;
        g_fill(at, 0, kAnimBytes);
        AnimRecord& r = g_ref<AnimRecord>(at);
        r.key_count = 2;
        if (n == 14) r.attack_boxes = boxes;
        g_set_i16(at + sizeof(AnimRecord) + 2, 80);
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(kAlloAnims + 4 * n, at);
    }
}

void BM_AlloPass8(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kAlloModel, kParts, -100);
    Anims();
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    p.x = 0;
    p.z = -9000;
    p.hit_spheres = kAlloSpheres;
    Model_Setup(ObjectSlot(0), kAlloModel);
    Obj_UpdateMatrix(ObjectSlot(0));
    GuestAddr a[8];
    for (u32 i = 0; i < 8; ++i) {
        a[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(a[i]);
        o.kind = 8;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.z = 9000;
        o.state_word = 0;
        Allo_Handler(a[i]);  // start-up
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(a[i]);
            AlloView& v = AlloAt(a[i]);
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.z = 9000;
            o.zone_target[0] = o.x;
            o.zone_target[2] = 20000;
            o.zone_heading = 0;
            o.zone_distance = 8000;
            o.yaw = 0;
            v.dash_lock = 180;
            if (i < 4) {
                o.state_word = 0x00010101;  // walking, pushed for the 60th frame
                o.wall_dx = 1;
                v.stuck = 59;
            } else {
                if (o.action != 10) Anim_Start(a[i], 14, 8, 64, 5);
                o.state_word = 0x00010A01;  // lunging, boxes in their window
                o.anim_frame = 5;
                CreatureBits_Put(0);
            }
            Allo_Handler(a[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_AlloPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
