// One frame of the wave mode's characters among 8 raptors of 14 parts:
// Xh20 in a live Spin window (three strikes through the shot resolver a
// frame), and the second generation's frame on a probe record whose Normal
// only steps an animation with a live hit window. Target under 50 us each,
// no host allocation (counted in "host_allocs"). The objects are put back
// before every pass, so each pass runs the same frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "extra/krap.h"
#include "extra/wave_chars_a.h"
#include "extra/wave_chars_b.h"
#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 18, kAnims = 27, kKeys = 31, kRaptors = 8;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr u32 kAnimBlock = 0x1000;
constexpr GuestAddr kXhAnimSet = 0x665D00;
constexpr GuestAddr kBox = 0x5E3000;

// Every animation: 31 keys of 2 frames and an end key; `boxes` their windows (0 none).
void Anims(GuestAddr boxes) {
    const u32 key_bytes = (6 * kParts + 19) & ~3u;
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = kAnimRecords + kAnimBlock * n;
        g_fill(at, 0, kAnimBlock);
        g_ref<AnimRecord>(at).key_count = kKeys + 1;
        g_ref<AnimRecord>(at).attack_boxes = boxes;
        for (u32 k = 0; k <= kKeys; ++k)
            g_set_i16(at + sizeof(AnimRecord) + key_bytes * k + 2, static_cast<i16>(k < kKeys ? 4 : 2));
        g_set_u32(kXhAnimSet + 4 * n, at);
    }
}

// The room: the character in slot 0 on an 18-part body, 8 raptors ahead.
GuestAddr Room(GuestAddr boxes) {
    bench::CarveRoom(kRaptors, 16);
    for (u32 n = 0; n <= kRaptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 4;
    bench::ChainModel(kVsModel1, kParts, -100);
    for (u32 j = 14; j <= 16; ++j) {
        ModelPartAt(kVsModel1, j).parent = 3;
        ModelPartAt(kVsModel1, j).offset[1] = 0;
    }
    Anims(boxes);
    bench::ChainModel(kRaptorModel, 14, -100);
    bench::CreatureRow(kRaptors, kRaptorModel, kRaptorBody + kKRapSpheres);
    const GuestAddr xh = ObjectSlot(0);
    Model_Setup(xh, kVsModel1);
    return xh;
}

void BM_Xh20SpinPass(benchmark::State& state) {
    const GuestAddr xh = Room(0);
    ObjAt(xh).anim_set = kXhAnimSet;
    RoutineCall(rid::Xh20_Handler, xh);  // Init
    ObjAt(xh).anim_set = kXhAnimSet;
    // The Spin from key 17 (frame 68 of 2-frame keys stepped by 2 is frame 34): into its window.
    ObjAt(xh).state_word = 0x20401;
    for (u32 f = 0; f < 3; ++f) RoutineCall(rid::Xh20_Handler, xh);
    bench::SlotSnapshot s;
    s.Take(kRaptors + 1);
    const u64 before = g_host_allocations.load();
    u32 hits = 0;
    for (auto _ : state) {
        s.Put();
        RoutineCall(rid::Xh20_Handler, xh);
        hits = bench::CreaturesHit(kRaptors);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["frame"] = ObjAt(xh).anim_frame;
    state.counters["raptors_hit"] = hits;
}
BENCHMARK(BM_Xh20SpinPass)->Unit(benchmark::kMicrosecond);

void BM_XhBProbePass(benchmark::State& state) {
    const GuestAddr xh = Room(kBox);
    AttackBox& box = g_ref<AttackBox>(kBox);
    box = AttackBox{};
    box.offset[2] = 600;
    box.radius = 400;
    box.last = 255;
    box.part = 255;
    box.half_height = 400;
    const GuestAddr work = Crt_malloc(0x200), main = Crt_malloc(16), power = Crt_malloc(8);
    g_fill(work, 0, 0x200);
    g_fill(main, 0, 16);
    g_set_u32(main + 4, rid::Anim_Step);
    g_set_i16(power, 100);
    XhFighterRecordB r{};
    r.pressed = work;
    r.held = work + 0x50;
    r.angle = work + 0x52;
    r.foe = work + 0x4C;
    r.bits = work + 8;
    r.state_copy = work + 0x12;
    r.stun = work + 0x18;
    r.main = main;
    r.power = power;
    r.attack_id = power + 4;
    r.health = 1500;
    r.head_part = 3;
    r.main_entries = 4;
    r.power_entries = 1;
    ObjAt(xh).anim_set = kXhAnimSet;
    XhB_Init(r, xh);
    ObjAt(xh).anim_set = kXhAnimSet;
    Anim_Start(xh, 0, 0, 1, 0);
    bench::SlotSnapshot s;
    s.Take(kRaptors + 1);
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        s.Put();
        XhB_Handler(r, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["raptors_hit"] = bench::CreaturesHit(kRaptors);
}
BENCHMARK(BM_XhBProbePass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
