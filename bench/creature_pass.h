// What the creature families' object-pass benchmarks share: the player they
// test their boxes against, a creature made through its start-up, and the
// timed loop of one object pass with its host allocations counted.
#pragma once
#include <benchmark/benchmark.h>

#include "host_allocations.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/game_task.h"
#include "world/objects.h"

namespace bench {

// The player in slot 0 at z, out of every creature's reach: four hit spheres
// 300 apart down his body, frozen so that the pass does not run him.
inline void FarPlayer(i16 z) {
    const GuestAddr p = ObjectSlot(0);
    ObjAt(p).flags = kObjActive;
    ObjAt(p).z = z;
    const GuestAddr spheres = Crt_malloc(4 * sizeof(HitSphere));
    for (u32 i = 0; i < 4; ++i) {
        g_ref<HitSphere>(spheres + sizeof(HitSphere) * i) =
            HitSphere{{0, static_cast<i16>(-300 * i), 0}, 300, 300, 255, static_cast<u8>(i < 3 ? 1 : 0)};
    }
    ObjAt(p).hit_spheres = spheres;
    Flag_Set(kFlagPlayerFrozen, 1);
}

// A creature of the kind in the slot at (x, z) through its start-up.
inline GuestAddr StartCreature(u32 slot, u32 kind, i16 x, i16 z, u32 (*start_up)(u32)) {
    const GuestAddr c = ObjectSlot(slot);
    ObjectRecord& o = ObjAt(c);
    o.x = x;
    o.z = z;
    o.kind = static_cast<u8>(kind);
    start_up(c);
    return c;
}

// One object pass an iteration, each after `reset`; the host allocations
// the timed passes make in the counter host_allocs.
template <typename Reset>
void TimeObjectPasses(benchmark::State& state, Reset reset) {
    reset();
    Obj_RunAll();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        reset();
        Obj_RunAll();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
}

}  // namespace bench
