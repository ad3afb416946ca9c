// One versus fight frame: the controller's step with both sides' rules, side
// 2 pushed back by a hit (its object and wall tests run), the HUD's sprites
// with both hit counts shown, and the hit dispatcher over 8 objects with a
// pending hit on each fighter. Target under 30 us, no host allocation
// (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "extra/fight_core.h"
#include "extra/versus.h"
#include "gfx/core/ordering_table.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/fight_latch.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

void BM_VersusFightFrame(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area9_SetTables();
    GuestAddr f[3] = {0, ObjectSlot(1), ObjectSlot(2)};
    for (u32 s = 1; s <= 2; ++s) {
        ObjectRecord& o = ObjAt(f[s]);
        o.flags = kObjActive | kObjVisible | kObjTargetable;
        o.kind = static_cast<u8>(32 + s);
        o.state_word = 0x00000101;
        o.health = o.max_health = 600;
        o.z = static_cast<i16>(s == 1 ? -2000 : 2000);
        o.hit_damage = 90;
        Obj_UpdateMatrix(f[s]);
    }
    for (u32 n = 3; n <= 8; ++n) ObjAt(ObjectSlot(n)).flags = kObjActive;
    const GuestAddr rec = Crt_malloc(52);
    g_fill(rec, 0, 52);
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        VersusRecord& v = VersusAt(rec);
        v.step = 2;
        v.step_word = 2;
        v.clock = 2000;
        v.shown[0] = v.shown[1] = 12;
        v.shown_frames[0] = v.shown_frames[1] = 50;
        ObjAt(f[2]).z = 2000;
        FighterViewOf(f[1]) = {1, 1};
        FighterViewOf(f[2]) = {1, 2};
        Ao17_Handler(ObjectSlot(3));
        Versus(rec);
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        g_set_u32(ScreenList_Entry(0, 1), kOtEndNode);
        Vs_Hud(rec);
        benchmark::DoNotOptimize(ObjAt(f[2]).z);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_VersusFightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
