// One object pass of eight Tris of 13 parts in the carved room: four weaving
// (steer mode 2, each throwing its dust this pass), four charging with the
// charge's attack box in its window against the player's four hit spheres.
// Target: under 50 us a pass, with no host allocation (counted below).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creature_pass.h"
#include "creatures/creature_records.h"
#include "creatures/tri.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr GuestAddr kAnims = 0x6A0000;  // 9 animations, 0x800 apart
constexpr u32 kAnimStride = 0x800, kAnimCount = 9, kParts = 13, kChargeAnim = 3;

GuestAddr Tri(u32 slot, i16 x, i16 z) { return bench::StartCreature(slot, 9, x, z, Tri_Init); }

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
    bench::FarPlayer(-30000);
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
    bench::TimeObjectPasses(state, reset);
    state.counters["weaver_mode"] = TriAt(weavers[0]).steer_mode;
    state.counters["charger_action"] = ObjAt(chargers[0]).action;
}
BENCHMARK(BM_TriPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
