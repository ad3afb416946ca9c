// One object pass of eight Gigs of 15 parts in the carved room: four walking
// (each think runs Gig_Decide), three in a combo bite with an attack box in
// its window against the player's four hit spheres, one on the bridge (mode 1)
// testing its box against the seven standing sections. Target: under 60 us a
// pass, with no host allocation (counted below).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creature_pass.h"
#include "creatures/creature_records.h"
#include "creatures/gig.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr GuestAddr kAnims = 0x6A0000;  // 35 animations, 0x800 apart
constexpr u32 kAnimStride = 0x800, kAnimCount = 35, kParts = 15;

// Two keys of 15 parts: the first lasts 100 frames; one attack box on part 2
// in its window for the whole animation.
void Animations(GuestAddr boxes) { bench::TwoKeyAnims(kAnims, kAnimStride, kAnimCount, kParts, kGigAnims, boxes); }

GuestAddr Gig(u32 slot, u32 mode, i16 x, i16 z) {
    GameState& gs = Gs();
    gs.progress.stage = mode == 1 ? 5 : 0;
    gs.progress.room = mode == 1 ? 3 : 0;
    gs.game_type = 0;
    const GuestAddr g = bench::StartCreature(slot, 6, x, z, Gig_Init);
    ObjAt(g).think_delay = 0;
    return g;
}

void BM_GigPass(benchmark::State& state) {
    bench::CarveRoom(9, 32);
    for (u32 n = 0; n <= 9; ++n) Obj_Init(n);
    Area0_SetTables();
    Gs().progress.difficulty = 1;
    bench::ChainModel(kGigModel, kParts, -300);
    const GuestAddr boxes = Crt_malloc(sizeof(AttackBox));
    g_ref<AttackBox>(boxes) = AttackBox{{0, 0, 200}, 300, 0, 250, 2, 0, 300, {0, 0}};
    Animations(boxes);
    bench::FarPlayer(30000);
    GuestAddr walkers[4], biters[3];
    for (u32 i = 0; i < 4; ++i) walkers[i] = Gig(1 + i, 0, static_cast<i16>(-8000 + 4000 * i), -6000);
    for (u32 i = 0; i < 3; ++i) biters[i] = Gig(5 + i, 2, static_cast<i16>(-6000 + 4000 * i), 8000);
    const GuestAddr bridge = Gig(8, 1, -3000, -20000);
    auto reset = [&] {
        for (const GuestAddr w : walkers) {
            ObjectRecord& o = ObjAt(w);
            o.z = -6000;
            if ((o.state_word & 0xFFFF) != 0x0001) o.state_word = 0x0001;
            o.zone_target[2] = 9000;
            o.zone_distance = 6000;
            CreatureBits_Put(0);
        }
        for (const GuestAddr b : biters) {
            ObjectRecord& o = ObjAt(b);
            o.z = 8000;
            if ((o.state_word & 0xFFFF) != 0x0701) o.state_word = 0x00010701;
            GigAt(b).view.own_bits |= kGigCombo | kGigComboA;
            GigAt(b).combo_count = 4;
            o.zone_distance = 20000;
        }
        ObjectRecord& o = ObjAt(bridge);
        o.z = -20000;
        GigAt(bridge).view.own_bits |= kGigBridgeStarted | kGigOnBridge;
        if ((o.state_word & 0xFFFF) != 0x0D01) o.state_word = 0x00010D01;
    };
    bench::TimeObjectPasses(state, reset);
    state.counters["walker_action"] = ObjAt(walkers[0]).action;
    state.counters["biter_action"] = ObjAt(biters[0]).action;
}
BENCHMARK(BM_GigPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
