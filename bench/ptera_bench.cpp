// One object pass of 8 flyers of 8 parts in the benchmark room: four Pteras,
// two cruising in a banked turn and two in the glide circling the player,
// and four Pt2s drifting along z in their fly loop. Each runs the whole
// creature frame (hooks with the floor probes, think, act, object and wall
// tests, attack test). Target under 80 us for the 8, no host allocation
// (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/ptera.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 8, kAnims = 41, kAnimBytes = 0x100;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;

// Every animation of both sets: 40 frames.
void Anims(GuestAddr set) {
    const GuestAddr recs = Crt_malloc(kAnims * kAnimBytes);
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = recs + n * kAnimBytes;
        g_fill(at, 0, kAnimBytes);
        g_ref<AnimRecord>(at).key_count = 2;
        g_set_i16(at + sizeof(AnimRecord) + 2, 80);
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(set + 4 * n, at);
    }
}

void BM_FlyerPass8(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kPteraModel, kParts, -100);
    bench::ChainModel(kPt2Model, kParts, -100);
    Anims(kPteraAnims);
    Anims(kPt2Anims);
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    p.x = 0;
    p.z = 0;
    g_set_u16(ObjectSlot(0) + 0x1FA, 0);  // no exertion: the glide never draws a strike
    GuestAddr a[8];
    for (u32 i = 0; i < 8; ++i) {
        a[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(a[i]);
        o.kind = i < 4 ? 4 : 24;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.y = -5000;
        o.z = 9000;
        o.state_word = 0;
        if (i < 4) {
            Ptera_Type(a[i]);  // start-up
        } else {
            Pt2_Type(a[i]);
        }
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(a[i]);
            FlyerView& w = FlyerAt(a[i]);
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.y = -5000;
            w.hold_timer = 0;
            if (i < 2) {
                o.z = 12000;  // far: a banked turn
                o.state_word = 0x01010001;
                w.turn_timer = 50;
            } else if (i < 4) {
                o.z = 3000;  // the glide loop round the player
                o.state_word = 0x00030201;
                w.glide_limit = 1000;
                w.hold_timer = 0;
            } else {
                o.z = -5000;
                o.state_word = 0x00010001;
                w.hold_timer = 20;
            }
            if (i < 4) {
                Ptera_Type(a[i]);
            } else {
                Pt2_Type(a[i]);
            }
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_FlyerPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
