// One object pass of 4 Ples11 and 4 Ples12 of 16 parts in the benchmark
// room, on a circle of 7000 round the player: the Ples11s swim toward their
// ring with their rings following and their swim splash, the Ples12s swim,
// drift and trail bubbles. Target under 60 us, no host allocation (counted
// in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/ples11.h"
#include "creatures/ples12.h"
#include "gfx/core/geometry.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 16, kAnims = 37, kAnimBytes = 0x200;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;

void Anims() {
    const GuestAddr recs = Crt_malloc(kAnims * kAnimBytes);
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = recs + n * kAnimBytes;
        g_fill(at, 0, kAnimBytes);
        g_ref<AnimRecord>(at).key_count = 2;
        g_set_i16(at + sizeof(AnimRecord) + 2, 80);
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(kPles11Anims + 4 * n, at);
        g_set_u32(kPles12Anims + 4 * n, at);
    }
    // The splashes of the rise and the swim end at once.
    for (GuestAddr d : {0x657FA4u, 0x6579F0u}) g_set_u32(d, 0xFFFFFFFF);
}

void BM_PlesPass8(benchmark::State& state) {
    bench::CarveRoom(16, 32);
    for (u32 n = 0; n <= 16; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kPlesModel, kParts, -300);
    Anims();
    Flag_Set(3, 10, 1);  // every point in view
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    GuestAddr a[8];
    i16 x[8], z[8];
    for (u32 i = 0; i < 8; ++i) {
        a[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(a[i]);
        x[i] = static_cast<i16>(7000 * rsin(static_cast<i32>(512 * i)) >> 12);
        z[i] = static_cast<i16>(7000 * rcos(static_cast<i32>(512 * i)) >> 12);
        o.x = x[i];
        o.z = z[i];
        o.kind = i < 4 ? 11 : 12;
        o.state_word = 0;
        // The start-up, then the rise's entry with its rings.
        for (u32 f = 0; f < 2; ++f) (i < 4 ? Ples11_Handler : Ples12_Handler)(a[i]);
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(a[i]);
            Ples11Work& w = Ples11At(a[i]);
            o.x = x[i];
            o.z = z[i];
            o.state_word = kPlesSwim;
            o.step = 1;
            w.attack_wait = 100;
            w.far_count = 0;
            w.swim_count = 0;
            if (i < 4) {
                Ples11_Handler(a[i]);
            } else {
                Ples12At(a[i]).view.own_bits |= kPles12NoLeaps;
                Ples12_Handler(a[i]);
            }
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_PlesPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
