// One object pass of 8 Inos of 6 parts and 8 Compsos in the benchmark room:
// four Inos deciding and turning in place, four starting a bite whose attack
// box is tested against the player, and the Compsos running toward their
// point at the player's height. Each runs the whole creature frame (hooks
// with the fall test's floor probe, think, act, head, object and wall tests,
// timer, attack test, removal test). Target under 80 us for the 16, no host
// allocation (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/compso.h"
#include "creatures/creature_records.h"
#include "creatures/ino.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 6, kInoAnimCount = 38, kAnimBytes = 0x100;
constexpr u32 kKeyBytes = (6 * kParts + 19) & ~3u;

// n animations of 40 frames in the set; the bite (12) with one attack box
// over its whole length.
void Anims(GuestAddr set, u32 n) {
    const GuestAddr recs = Crt_malloc(n * kAnimBytes);
    const GuestAddr box = Crt_malloc(sizeof(AttackBox));
    AttackBox b{};
    b.radius = 1500;
    b.half_height = 1500;
    b.first = 0;
    b.last = 40;
    b.part = 255;
    g_ref<AttackBox>(box) = b;
    for (u32 k = 0; k < n; ++k) {
        const GuestAddr at = recs + k * kAnimBytes;
        g_fill(at, 0, kAnimBytes);
        g_ref<AnimRecord>(at).key_count = 2;
        if (k == 12) g_ref<AnimRecord>(at).attack_boxes = box;
        g_set_i16(at + sizeof(AnimRecord) + 2, 80);
        g_set_i16(at + sizeof(AnimRecord) + kKeyBytes + 2, 2);
        g_set_u32(set + 4 * k, at);
    }
}

void Place(GuestAddr a, u8 kind, i16 x, i16 z) {
    ObjectRecord& o = ObjAt(a);
    o.kind = kind;
    o.x = x;
    o.y = 0;
    o.z = z;
    o.state_word = 0;
}

void BM_InoCompsoPass16(benchmark::State& state) {
    bench::CarveRoom(16, 0);
    for (u32 n = 0; n <= 16; ++n) Obj_Init(n);
    Area0_SetTables();
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    p.x = 0;
    p.z = 0;
    Gs().game_type = 1;  // drawn everywhere, no removal
    // Both kinds load into the one model block: the Compsos' 2 parts first.
    bench::ChainModel(kCompsoModel, 2, -100);
    Anims(kCompsoAnims, 1);
    GuestAddr c[8], a[8];
    for (u32 i = 0; i < 8; ++i) {
        c[i] = ObjectSlot(9 + i);
        Place(c[i], 13, static_cast<i16>(-7000 + 2000 * static_cast<i32>(i)), 9000);
        Compso_Handler(c[i]);  // start-up
    }
    bench::ChainModel(kInoModel, kParts, -100);
    Anims(kInoAnims, kInoAnimCount);
    for (u32 i = 0; i < 8; ++i) {
        a[i] = ObjectSlot(1 + i);
        Place(a[i], 14, static_cast<i16>(-3500 + 1000 * static_cast<i32>(i)), 1500);
        Ino_Handler(a[i]);
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(a[i]);
            InoView& v = InoAt(a[i]);
            o.x = static_cast<i16>(-3500 + 1000 * static_cast<i32>(i));
            o.y = 0;
            o.z = 1500;
            if (i < 4) {
                // The point far aside: Wait decides on a turn and starts it.
                o.state_word = 0x00010001;
                o.zone_target[0] = 8000;
                o.zone_target[2] = -6000;
                o.zone_distance = 8000;
                v.turn_cd = 0;
            } else {
                o.state_word = 0x00010501;  // biting, its box tested
                o.zone_target[0] = o.x;
                o.zone_target[2] = 0;
            }
            Ino_Handler(a[i]);
        }
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(c[i]);
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.z = 9000;
            o.zone_target[0] = 0;
            o.zone_target[2] = 0;
            Compso_Handler(c[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // What the last pass left: the Inos that turn and bite, the Compsos that run.
    u32 turning = 0, biting = 0, running = 0;
    for (u32 i = 0; i < 8; ++i) {
        turning += ObjAt(a[i]).action == 3 ? 1 : 0;
        biting += ObjAt(a[i]).action == 5 ? 1 : 0;
        running += ObjAt(c[i]).move[2] > 0 ? 1 : 0;
    }
    state.counters["turning"] = turning;
    state.counters["biting"] = biting;
    state.counters["running"] = running;
}
BENCHMARK(BM_InoCompsoPass16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
