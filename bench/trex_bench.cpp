// One object pass with two TRex of 17 parts in the carved room: one walking
// in mode 0 (its gate points tested each think, one gate area set), one
// standing in mode 1, both with an attack box of the playing animation in its
// window against the player's four hit spheres. Target: under 0.15 ms a pass,
// with no host allocation (counted below).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creature_pass.h"
#include "creatures/creature_records.h"
#include "creatures/trex.h"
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

constexpr GuestAddr kAnims = 0x6A0000;  // 36 animations, 0x800 apart
constexpr u32 kAnimStride = 0x800, kAnimCount = 36, kParts = 17;

// Two keys of 17 parts: the first lasts 100 frames; one attack box on part 2
// in its window for the whole animation.
void Animations(GuestAddr boxes) { bench::TwoKeyAnims(kAnims, kAnimStride, kAnimCount, kParts, kTRexAnims, boxes); }

GuestAddr TRex(u32 slot, u32 mode, i16 x, i16 z) {
    GameState& gs = Gs();
    gs.progress.stage = mode == 1 ? 9 : 0;
    gs.progress.room = mode == 1 ? 3 : 0;
    gs.game_type = 0;
    const GuestAddr t = ObjectSlot(slot);
    ObjectRecord& o = ObjAt(t);
    o.x = x;
    o.z = z;
    o.kind = 3;
    TRex_Init(t);
    return t;
}

void BM_TRexPass(benchmark::State& state) {
    bench::CarveRoom(3, 32);
    for (u32 n = 0; n <= 3; ++n) Obj_Init(n);
    Area0_SetTables();
    Gs().progress.difficulty = 1;
    bench::ChainModel(kTRexModel, kParts, -300);
    const GuestAddr boxes = Crt_malloc(sizeof(AttackBox));
    g_ref<AttackBox>(boxes) = AttackBox{{0, 0, 200}, 300, 0, 250, 2, 0, 300, {0, 0}};
    Animations(boxes);
    bench::FarPlayer(9000);
    // One gate area: a square far from both.
    const i16 quad[8] = {-20000, -19000, -19000, -19000, -19000, -20000, -20000, -20000};
    for (u32 i = 0; i < 8; ++i) g_set_i16(kTRexGateQuads + 16 * 16 + 2 * i, quad[i]);
    const GuestAddr walker = TRex(1, 0, 0, -6000);
    const GuestAddr stander = TRex(2, 1, 3000, -4000);
    auto reset = [&] {
        ObjectRecord& w = ObjAt(walker);
        w.x = 0;
        w.z = -6000;
        if (w.state_word != 0x00010101) w.state_word = 0x0101;
        w.zone_target[2] = 9000;
        w.zone_distance = 8000;
        ObjectRecord& s = ObjAt(stander);
        s.x = 3000;
        s.z = -4000;
        if ((s.state_word & 0xFFFF) != 0x0001) s.state_word = 0x0001;
        s.zone_target[2] = 9000;
        s.zone_distance = 6000;
        TRexAt(stander).snatch_pause = 240;
    };
    bench::TimeObjectPasses(state, reset);
    state.counters["walker_action"] = ObjAt(walker).action;
    state.counters["stander_action"] = ObjAt(stander).action;
}
BENCHMARK(BM_TRexPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
