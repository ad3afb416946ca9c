// One object pass of 8 raptors of 14 parts in the benchmark room, four
// waiting and four walking: each runs its whole handler (the decision step,
// its act, the object and wall tests, the attack test). Target under 0.4 ms
// for the 8, no host allocation (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/raptor.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

void BM_RaptorPass8(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kRaptorModel, 14, -100);
    ObjAt(ObjectSlot(0)).flags = kObjActive | kObjVisible | kObjTargetable;
    GuestAddr r[8];
    for (u32 i = 0; i < 8; ++i) {
        r[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(r[i]);
        o.kind = 2;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.z = 9000;
        o.spawn_param = 0;
        o.state_word = 0;
        Raptor_Handler(r[i]);  // start-up
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(r[i]);
            o.state_word = i < 4 ? 0x10001u : 0x10101u;  // waiting, walking
            o.spawn_18d = 0;
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.z = 9000;
            Raptor_Handler(r[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_RaptorPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
