// One frame of the second generation's wave characters among 8 raptors of
// 14 parts. Xh22: its Shot (animation 11) in a live window reaching every
// raptor, through its own handler, tables and KAllo bodies. Target under
// 50 us a pass, no host allocation (counted in "host_allocs"). The objects
// are put back before every pass, so each pass runs the same frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "extra/krap.h"
#include "extra/xh22.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/objects.h"

namespace {

constexpr u32 kXh22Parts = 18, kXh22Anims = 27, kXh22Raptors = 8;
constexpr GuestAddr kXh22AnimRecords = 0x6A0000, kXh22AnimStride = 0x1000;
constexpr GuestAddr kXh22AnimSet = 0x665D00;
constexpr GuestAddr kXh22Box = 0x5E3000;

// The room: Xh22 in slot 0 on an 18-part body whose every animation carries
// one window 600 ahead of the body, 8 raptors around that point.
GuestAddr Xh22Room() {
    bench::CarveRoom(kXh22Raptors, 16);
    for (u32 n = 0; n <= kXh22Raptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 8;
    AttackBox& box = g_ref<AttackBox>(kXh22Box);
    box = AttackBox{};
    box.offset[2] = 600;
    box.radius = 400;
    box.last = 255;
    box.part = 255;
    box.half_height = 400;
    bench::ChainModel(kVsModel1, kXh22Parts, -100);
    bench::TwoKeyAnims(kXh22AnimRecords, kXh22AnimStride, kXh22Anims, kXh22Parts, kXh22AnimSet, kXh22Box);
    bench::ChainModel(kRaptorModel, 14, -100);
    for (u32 i = 0; i < kXh22Raptors; ++i) {
        const GuestAddr o = ObjectSlot(1 + i);
        ObjectRecord& r = ObjAt(o);
        r.flags = kObjActive | kObjVisible | kObjTargetable;
        r.x = static_cast<i16>(-700 + 200 * static_cast<i32>(i));
        r.z = static_cast<i16>(600 + 50 * static_cast<i32>(i));
        Model_Setup(o, kRaptorModel);
        Obj_UpdateMatrix(o);
        ObjAt(o).hit_spheres = kRaptorBody + kKRapSpheres;
    }
    const GuestAddr xh = ObjectSlot(0);
    Model_Setup(xh, kVsModel1);
    return xh;
}

void BM_Xh22ShotPass(benchmark::State& state) {
    const GuestAddr xh = Xh22Room();
    RoutineCall(rid::Xh22_Handler, xh);  // Init
    ObjAt(xh).anim_set = kXh22AnimSet;
    ObjAt(xh).state_word = 0xE01;  // Shot
    for (u32 f = 0; f < 3; ++f) RoutineCall(rid::Xh22_Handler, xh);
    std::vector<u8> saved((kXh22Raptors + 1) * kObjectSize);
    std::memcpy(saved.data(), g_ptr(ObjectSlot(0)), saved.size());
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(g_ptr(ObjectSlot(0)), saved.data(), saved.size());
        RoutineCall(rid::Xh22_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["action"] = ObjAt(xh).action;
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    u32 hits = 0;
    for (u32 i = 0; i < kXh22Raptors; ++i) hits += ObjAt(ObjectSlot(1 + i)).state_word == 2;
    state.counters["raptors_hit"] = hits;
}
BENCHMARK(BM_Xh22ShotPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
