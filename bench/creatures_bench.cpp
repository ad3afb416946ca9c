// Creature services at the sizes of a busy room:
//   - Prop_Attach on a 255-slot effect pool with 200 objects in use: the new
//     spawner taken, the object's previous one freed, its routine run (target
//     under 5 us; plain hits call it every frame of automatic fire);
//   - Enemy_FindState over 32 objects, no match (target under 1 us);
//   - Layers_Assign over 32 objects (target under 1 us).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/creature_services.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/script_block.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

// A room with the given pool bytes, carved, every object slot initialised.
void Room(u8 objects_minus1, u8 effects) {
    bench::CarveRoom(objects_minus1, effects);
    for (u32 n = 0; n <= objects_minus1; ++n) Obj_Init(n);
    Area0_SetTables();
}

void BM_PropAttach(benchmark::State& state) {
    Room(31, 255);
    for (u32 n = 0; n < 200; ++n) {
        EffectObject& e = EffAt(EffectSlot(n));
        e.flags = kEffInUse;
        e.param_a8 = static_cast<i32>(ObjectSlot(1 + n % 30));
    }
    const GuestAddr obj = ObjectSlot(31);
    for (auto _ : state) {
        const GuestAddr e = Prop_Attach(obj, 0x630000);
        EffAt(e).param_a8 = static_cast<i32>(obj);  // the spawner's owner, as its routine writes it
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_PropAttach);

void BM_EnemyFindState(benchmark::State& state) {
    Room(31, 0);
    for (u32 n = 0; n < 32; ++n) {
        ObjectRecord& o = ObjAt(ObjectSlot(n));
        o.kind = 3;
        o.state = 1;
        o.action = static_cast<u8>(n % 5);
    }
    for (auto _ : state) benchmark::DoNotOptimize(Enemy_FindState(ObjectSlot(4), 9));
}
BENCHMARK(BM_EnemyFindState);

void BM_LayersAssign(benchmark::State& state) {
    Room(31, 0);
    for (u32 n = 0; n < 32; n += 7) ObjAt(ObjectSlot(n)).flags = 0;
    for (auto _ : state) {
        Layers_Assign();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayersAssign);

}  // namespace

BENCHMARK_MAIN();
