// One object pass of the room actors in the benchmark room: the roaming
// animal on a 32-node, 64-edge graph, walking with a full path search every
// frame, and the escort Ao25 cowering while 4 other creatures stand in the
// room (its fright test looks at each of them). Target under 0.1 ms, no host
// allocation (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/roam.h"
#include "creatures/room_actors.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr GuestAddr kModel = 0x633000;

void BM_RoomActorPass(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kModel, 1, 0);
    const GuestAddr anims = Crt_malloc(64);  // no animation: every start is skipped
    g_fill(anims, 0, 64);
    ObjAt(ObjectSlot(0)).flags = kObjActive | kObjVisible | kObjTargetable;
    ObjAt(ObjectSlot(0)).z = 9000;
    Gs().room = 3;
    Gs().roam_room = 3;
    // A ring of 32 nodes with 32 chords.
    const GuestAddr g = Crt_malloc(4 + 8 * 32 + 8 * 64);
    g_set_u16(g, 32);
    g_set_u16(g + 2, 64);
    for (u32 i = 0; i < 32; ++i) {
        const GuestAddr n = g + 4 + 8 * i;
        g_set_i16(n, static_cast<i16>(-6000 + 400 * static_cast<i32>(i)));
        g_set_i16(n + 2, 0);
        g_set_i16(n + 4, static_cast<i16>(-6000 + 300 * static_cast<i32>(i % 7)));
        g_set_u8(n + 6, i % 8 == 3 ? kRoamHide : 0);
        g_set_u8(n + 7, static_cast<u8>(i));
    }
    for (u32 k = 0; k < 64; ++k) {
        const GuestAddr e = g + 4 + 8 * 32 + 8 * k;
        g_set_u8(e, static_cast<u8>(k % 32));
        g_set_u8(e + 1, static_cast<u8>(k < 32 ? (k + 1) % 32 : (k * 7 + 3) % 32));
        g_set_i16(e + 2, static_cast<i16>(100 + (k * 37) % 900));
    }
    auto make = [&](u32 slot) {
        const GuestAddr a = ObjectSlot(slot);
        ObjectRecord& o = ObjAt(a);
        o.model = kModel;
        o.anim_set = anims;
        o.state_word = 0;
        return a;
    };
    const GuestAddr roam = make(1);
    RoamAt(roam).graph = g;
    Roam_Type(roam);
    Roam_Type(roam);
    const GuestAddr ao = make(2);
    g_set_u32(ao + kAoViewAt, 1);
    Ao25_Handler(ao);
    for (u32 i = 3; i < 7; ++i) {
        ObjectRecord& o = ObjAt(make(i));
        o.flags = kObjActive | kObjNoObjTest;
        o.state_word = 1;
        o.x = static_cast<i16>(2000 * static_cast<i32>(i));
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        ObjectRecord& r = ObjAt(roam);
        r.state_word = 4;
        r.x = -6000;
        r.z = -6000;
        RoamAt(roam).current = 0;
        Roam_Type(roam);
        RoamAt(roam).current = 0;
        Roam_Path(roam);
        ObjectRecord& a = ObjAt(ao);
        a.state_word = 0x010301;  // Cower
        a.x = 0;
        a.z = 0;
        Ao25_Handler(ao);
    }
    benchmark::DoNotOptimize(RoamW().pred[31]);
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_RoomActorPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
