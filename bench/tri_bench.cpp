// One object pass of eight Tris of 13 parts in the carved room: four weaving
// (steer mode 2, each throwing its dust this pass), four charging with the
// charge's attack box in its window against the player's four hit spheres.
// Target: under 50 us a pass, with no host allocation (counted below).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "host_allocations.h"
#include "creatures/creature_records.h"
#include "creatures/tri.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/objects.h"

namespace {

constexpr GuestAddr kAnims = 0x6A0000;  // 9 animations, 0x800 apart
constexpr u32 kAnimStride = 0x800, kAnimCount = 9, kParts = 13, kChargeAnim = 3;

GuestAddr Tri(u32 slot, i16 x, i16 z) {
    const GuestAddr t = ObjectSlot(slot);
    ObjectRecord& o = ObjAt(t);
    o.x = x;
    o.z = z;
    o.kind = 9;
    Tri_Init(t);
    return t;
}

void BM_TriPass(benchmark::State& state) {
    bench::CarveRoom(9, 32);
    for (u32 n = 0; n <= 9; ++n) Obj_Init(n);
    Area0_SetTables();
    Gs().progress.difficulty = 1;
    CreatureBits_Put(0);
    bench::ChainModel(kTriModel, kParts, -100);
    // Two keys of 13 parts, the first lasting 200 frames; the charge's
    // animation carries one attack box in its window all along.
    bench::TwoKeyAnims(kAnims, kAnimStride, kAnimCount, kParts, kTriAnims, 0);
    const GuestAddr boxes = Crt_malloc(sizeof(AttackBox));
    g_ref<AttackBox>(boxes) = AttackBox{{0, 0, 200}, 300, 0, 250, 2, 0, 300, {0, 0}};
    g_ref<AnimRecord>(kAnims + kAnimStride * kChargeAnim).attack_boxes = boxes;
    // The player: four hit spheres, out of reach, not run by the pass.
    const GuestAddr p = ObjectSlot(0);
    ObjAt(p).flags = kObjActive;
    ObjAt(p).z = -30000;
    const GuestAddr spheres = Crt_malloc(4 * sizeof(HitSphere));
    for (u32 i = 0; i < 4; ++i) {
        g_ref<HitSphere>(spheres + sizeof(HitSphere) * i) =
            HitSphere{{0, static_cast<i16>(-300 * i), 0}, 300, 300, 255, static_cast<u8>(i < 3 ? 1 : 0)};
    }
    ObjAt(p).hit_spheres = spheres;
    Flag_Set(kFlagPlayerFrozen, 1);
    GuestAddr weavers[4], chargers[4];
    for (u32 i = 0; i < 4; ++i) weavers[i] = Tri(1 + i, static_cast<i16>(-3000 + 2000 * i), 5000);
    for (u32 i = 0; i < 4; ++i) chargers[i] = Tri(5 + i, static_cast<i16>(-3000 + 2000 * i), -12000);
    auto reset = [&] {
        for (const GuestAddr w : weavers) {
            ObjectRecord& o = ObjAt(w);
            o.z = 5000;
            if ((o.state_word & 0xFFFF) != kTriRun) o.state_word = 0x00010000u | kTriRun;
            TriAt(w).steer_mode = 2;
            TriAt(w).dust = 3;  // the dust comes this pass
        }
        for (const GuestAddr c : chargers) {
            ObjectRecord& o = ObjAt(c);
            o.z = -12000;
            if ((o.state_word & 0xFFFF) != kTriCharge) {
                o.state_word = 0x00010000u | kTriCharge;
                Anim_Start(c, kChargeAnim, 0, 64, 5);
            }
            TriAt(c).view.own_bits |= kTriWindow;
            TriAt(c).counter_timer = 22;
        }
    };
    reset();
    Obj_RunAll();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        reset();
        Obj_RunAll();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["weaver_mode"] = TriAt(weavers[0]).steer_mode;
    state.counters["charger_action"] = ObjAt(chargers[0]).action;
}
BENCHMARK(BM_TriPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
