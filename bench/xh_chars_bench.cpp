// One frame of each second-generation wave character among 8 raptors of 14
// parts, in a live window of its blow: target under 50 us each, no host
// allocation (counted in "host_allocs"). The objects and the effect pool are
// put back before every pass, so each pass runs the same frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "extra/krap.h"
#include "extra/xh26.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "player/player.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

// ---- Xh26 ------------------------------------------------------------------------------

constexpr u32 kXh26Parts = 18, kXh26Anims = 27, kXh26Raptors = 8;
constexpr GuestAddr kXh26AnimRecords = 0x6A0000, kXh26Box = 0x5E3000;

// The room: Xh26 in slot 0 on an 18-part body at the player's model, every
// animation of the set at 0x665D00 one long window reaching 8 raptors ahead.
GuestAddr Xh26Room() {
    bench::CarveRoom(kXh26Raptors, 16);
    for (u32 n = 0; n <= kXh26Raptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 12;
    AttackBox& box = g_ref<AttackBox>(kXh26Box);
    box = AttackBox{};
    box.offset[2] = 600;
    box.radius = 800;
    box.last = 255;
    box.part = 255;
    box.half_height = 800;
    bench::ChainModel(kPlayerModel, kXh26Parts, -100);
    bench::TwoKeyAnims(kXh26AnimRecords, 0x1000, kXh26Anims, kXh26Parts, kAnimSetWeapon, kXh26Box);
    bench::ChainModel(kRaptorModel, 14, -100);
    bench::CreatureRow(kXh26Raptors, kRaptorModel, kRaptorBody + kKRapSpheres);
    const GuestAddr xh = ObjectSlot(0);
    Model_Setup(xh, kPlayerModel);
    return xh;
}

// Xh26's punch (power 120) in its window: the shot resolver against the 8
// raptors, and its attack-hit routine's flash and effect.
void BM_Xh26PunchPass(benchmark::State& state) {
    const GuestAddr xh = Xh26Room();
    RoutineCall(rid::Xh26_Handler, xh);  // Init
    ObjAt(xh).anim_set = kAnimSetWeapon;
    Anim_Start(xh, 7, 0, 0x40, 0);
    ObjAt(xh).state_word = 0x10701;  // the punch running
    bench::SlotSnapshot s;
    s.Take(kXh26Raptors + 1);
    // The effect pool too: each pass attaches the punch's effect.
    const GuestAddr pool = Gs().effect_objects;
    std::vector<u8> effects(EffectCount() * sizeof(EffectObject));
    std::memcpy(effects.data(), &g_ref<u8>(pool), effects.size());
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        s.Put();
        std::memcpy(&g_ref<u8>(pool), effects.data(), effects.size());
        RoutineCall(rid::Xh26_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["raptors_hit"] = bench::CreaturesHit(kXh26Raptors);
}
BENCHMARK(BM_Xh26PunchPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
