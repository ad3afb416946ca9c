// One object pass of 8 Plesios of 11 parts in the benchmark room (six
// circling, with the distance tint over every part, two in the frontal mode
// under camera 15), plus 8 water creatures' ring follow and part shading.
// Target under 50 us for the whole, no host allocation (counted in
// "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/plesio.h"
#include "creatures/water_creatures.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 11, kAnims = 11, kAnimBytes = 0x200;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;

void Anims() {
    const GuestAddr recs = Crt_malloc(kAnims * kAnimBytes);
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = recs + n * kAnimBytes;
        g_fill(at, 0, kAnimBytes);
        g_ref<AnimRecord>(at).key_count = 2;
        g_set_i16(at + sizeof(AnimRecord) + 2, 80);
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(kPlesioAnims + 4 * n, at);
    }
    // Every script the swim attaches ends at once.
    g_set_u32(0x654C7C, 0xFFFFFFFF);
}

void BM_PlesioPass8(benchmark::State& state) {
    bench::CarveRoom(16, 32);
    for (u32 n = 0; n <= 16; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kPlesioModel, kParts, -300);
    Anims();
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    p.x = 0;
    p.z = 30000;  // out of reach: no attack starts
    GuestAddr a[8], w[8];
    for (u32 i = 0; i < 8; ++i) {
        a[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(a[i]);
        o.kind = 5;
        o.state_word = 0;
        Plesio_Handler(a[i]);  // start-up
        w[i] = ObjectSlot(9 + i);
        ObjectRecord& c = ObjAt(w[i]);
        c.flags = kObjActive | kObjVisible;
        c.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        Model_Setup(w[i], kPlesioModel);
        Obj_UpdateMatrix(w[i]);
        WaterAt(w[i]).water_level = -1000;
        Ples_Effect(w[i], kRingsCreate);
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            PlesioWork& v = PlesioAt(a[i]);
            ObjectRecord& o = ObjAt(a[i]);
            o.state_word = kPlesioSwim;
            o.step = 1;
            v.attack_wait = 100;
            v.turn_cooldown = 100;
            v.view.own_bits = i < 6 ? (v.view.own_bits & ~(kPlesioFrontal | kPlesioRetreat))
                                    : (v.view.own_bits | kPlesioFrontal) & ~kPlesioRetreat;
            // Camera 15 holds the frontal two in front; any other leaves the circle.
            Gs().camera = i < 6 ? 3 : 15;
            Plesio_Handler(a[i]);
        }
        for (u32 i = 0; i < 8; ++i) {
            Ples_Effect(w[i], kRingsFollow);
            Ples_PartsWater(w[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_PlesioPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
