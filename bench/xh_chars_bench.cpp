// One frame of a generation-B wave character among 8 raptors of 14 parts,
// in a live window of its attack (its blows through the shot resolver
// against every raptor, its attack-hit routine on every landed frame).
// Target under 50 us a pass, no host allocation (counted in "host_allocs").
// The objects are put back before every pass, so each pass runs the same
// frame.
//
// Xh24: the Burst (action 7, power 200) in its running step, the window 600
// ahead of the body reaching the raptors in front.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "extra/krap.h"
#include "extra/ktri.h"
#include "extra/xh24.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

constexpr u32 kXh24Parts = 18, kXh24Anims = 27, kXh24Raptors = 8;
constexpr GuestAddr kXh24AnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr GuestAddr kXh24Box = 0x5E3000;

// The room: Xh24 in slot 0 set up on an 18-part body, its animations of
// two keys (the first 100 frames long) with the window `box`, 8 raptors ahead.
GuestAddr Xh24Room() {
    bench::CarveRoom(kXh24Raptors, 16);
    for (u32 n = 0; n <= kXh24Raptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 10;
    bench::ChainModel(kVsModel1, kXh24Parts, -100);
    AttackBox& box = g_ref<AttackBox>(kXh24Box);
    box = AttackBox{};
    box.offset[2] = 600;
    box.radius = 400;
    box.last = 255;
    box.part = 255;
    box.half_height = 400;
    const GuestAddr set = Fighter_Model(Xh24_Side(), kKTriAnimSet);
    bench::TwoKeyAnims(kXh24AnimRecords, 0x1000, kXh24Anims, kXh24Parts, set, kXh24Box);
    bench::RaptorsAhead(kXh24Raptors);
    const GuestAddr xh = ObjectSlot(0);
    RoutineCall(rid::Xh24_Handler, xh);  // the set-up
    ObjAt(xh).anim_set = set;
    return xh;
}

void BM_Xh24BurstPass(benchmark::State& state) {
    const GuestAddr xh = Xh24Room();
    ObjAt(xh).state_word = 0x0701;  // the Burst's entry, then two running frames
    for (u32 f = 0; f < 3; ++f) RoutineCall(rid::Xh24_Handler, xh);
    std::vector<u8> saved((kXh24Raptors + 1) * kObjectSize);
    std::memcpy(saved.data(), &g_ref<u8>(ObjectSlot(0)), saved.size());
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(ObjectSlot(0)), saved.data(), saved.size());
        RoutineCall(rid::Xh24_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["action"] = ObjAt(xh).action;
    state.counters["raptors_hit"] = bench::RaptorsHit(kXh24Raptors);
}
BENCHMARK(BM_Xh24BurstPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
