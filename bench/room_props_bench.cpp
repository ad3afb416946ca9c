// One pass over 40 props, 5 of each family (Drop, Shell, Mover, Bird, Rock,
// insect, plant, burner), the plants building their 6 part matrices from
// scale keys, 2 of the burners burning, each handler called in slot order
// as the object pass calls it. Target: under 250 us, no host allocation.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "effects/bug_plant_burner.h"
#include "effects/room_props.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kModel1 = 0x674000, kModel6 = 0x674400, kKeys = 0x675000;
constexpr u32 kFamilies = 8, kEach = 5;
using Handler = u32 (*)(u32);
constexpr Handler kHandlers[kFamilies] = {Drop_Handler, Shell_Handler, Mover_Handler, Bird_Handler,
                                          Rock_Handler, Bug_Handler,   Plant_Handler, Burner_Handler};

void Place() {
    bench::CarveRoom(47, 32);
    bench::ChainModel(kModel1, 1, 0);
    bench::ChainModel(kModel6, 6, -100);
    bench::ChainModel(kBugModel, kBugParts, -20);
    for (u32 i = 0; i < 6 * 6 * 4; ++i) g_set_i16(kKeys + 2 * i, 4096);
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive;
    p.state_word = 1;
    p.bleeding = 1000;
    p.health = p.max_health = 1000;
    Flag_Set(kFlagPlayerFrozen, 1);
    for (u32 f = 0; f < kFamilies; ++f) {
        for (u32 k = 0; k < kEach; ++k) {
            const GuestAddr o = ObjectSlot(1 + f * kEach + k);
            ObjectRecord& r = ObjAt(o);
            r.flags = kObjActive;
            r.model = f == 6 ? kModel6 : kModel1;
            r.x = static_cast<i16>(-4000 + 900 * static_cast<i32>(k));
            r.z = static_cast<i16>(-6000 + 1500 * static_cast<i32>(f));
            r.spawn_param = f == 6 ? 1 : 0;
            g_set_u16(o + offsetof(ObjectRecord, family), f == 2 ? 5 : 0);  // a flying Mover
            kHandlers[f](o);
            if (f == 6) {
                PlantView& v = g_ref<PlantView>(o + offsetof(ObjectRecord, family));
                v.keys_living = v.keys = kKeys;
            }
        }
    }
}

// The two burning burners burn on; everything else runs as it is.
void Reset() {
    for (u32 k = 0; k < 2; ++k) {
        const GuestAddr o = ObjectSlot(1 + 7 * kEach + k);
        ObjAt(o).action = 1;
        g_ref<BurnerView>(o + offsetof(ObjectRecord, family)).timer = 100;
    }
}

void Pass() {
    for (u32 f = 0; f < kFamilies; ++f)
        for (u32 k = 0; k < kEach; ++k) {
            const GuestAddr o = ObjectSlot(1 + f * kEach + k);
            if (ObjAt(o).flags & kObjActive) kHandlers[f](o);
        }
}

void BM_RoomPropsPass(benchmark::State& state) {
    Place();
    Reset();
    Pass();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        Reset();
        Pass();
        benchmark::ClobberMemory();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
}
BENCHMARK(BM_RoomPropsPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
