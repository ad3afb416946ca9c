// One object pass of 8 raptors of 14 parts in the benchmark room, four
// waiting and four walking: each runs its whole handler (the decision step,
// its act, the object and wall tests, the attack test). Target under 0.4 ms
// for the 8, no host allocation (counted in "host_allocs"). The second pass
// has four raptors starting a hit reaction and four sweeping their tails
// with an attack box that tests the player's spheres every frame.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/ovi.h"
#include "creatures/raptor.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

void BM_RaptorPass8(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kRaptorModel, 14, -100);
    ObjAt(ObjectSlot(0)).flags = kObjActive | kObjVisible | kObjTargetable;
    GuestAddr r[8];
    for (u32 i = 0; i < 8; ++i) {
        r[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(r[i]);
        o.kind = 2;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.z = 9000;
        o.spawn_param = 0;
        o.state_word = 0;
        Raptor_Handler(r[i]);  // start-up
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(r[i]);
            o.state_word = i < 4 ? 0x10001u : 0x10101u;  // waiting, walking
            o.think_delay = 0;
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.z = 9000;
            Raptor_Handler(r[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_RaptorPass8)->Unit(benchmark::kMicrosecond);

void BM_RaptorReactAttack8(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kRaptorModel, 14, -100);
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    // One sphere on the player's body (part 255: no body parts needed).
    constexpr GuestAddr kSphere = 0x5E3100;
    g_fill(kSphere, 0, 12);
    g_set_i16(kSphere + 6, 300);
    g_set_i16(kSphere + 8, 800);
    g_set_u8(kSphere + 10, 255);
    p.hit_spheres = kSphere;
    p.z = 9000;
    // One box in its window on every frame, out of the player's reach.
    constexpr GuestAddr kBox = 0x5E3000;
    AttackBox& box = g_ref<AttackBox>(kBox);
    box = AttackBox{};
    box.offset[2] = 400;
    box.radius = 200;
    box.first = 0;
    box.last = 255;
    box.part = 3;
    box.half_height = 300;
    GuestAddr r[8];
    for (u32 i = 0; i < 8; ++i) {
        r[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(r[i]);
        o.kind = 2;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.z = 6000;
        o.spawn_param = 0;
        o.state_word = 0;
        Raptor_Handler(r[i]);  // start-up
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(r[i]);
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.z = 6000;
            if (i < 4) {
                // A fresh hurt: the armour filter, the reaction's first step.
                o.state_word = 0x2;
                o.knock_class = 0;
                o.hit_damage = 1;
                o.hit_flags = 4;  // no blood effect
                o.health = 300;
            } else {
                o.state_word = 0x01040201;  // the tail sweep at its step 1
                o.attack_boxes = kBox;
            }
            Raptor_Handler(r[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // The sweepers' last results: 4 when every box was tested and missed.
    u32 missed = 0;
    for (u32 i = 4; i < 8; ++i) missed += ObjAt(r[i]).attack_hit == -2 ? 1 : 0;
    state.counters["boxes_missed"] = missed;
}
BENCHMARK(BM_RaptorReactAttack8)->Unit(benchmark::kMicrosecond);

// A pass of 8 Ovis of 14 parts: four walking and thinking, four kicking at
// their attack step 1 with a box that tests the player's sphere every frame.
// Target under 0.4 ms for the 8, no host allocation.
void BM_OviPass8(benchmark::State& state) {
    bench::CarveRoom(8, 0);
    for (u32 n = 0; n <= 8; ++n) Obj_Init(n);
    Area0_SetTables();
    bench::ChainModel(kOviModel, 14, -100);
    ObjectRecord& p = ObjAt(ObjectSlot(0));
    p.flags = kObjActive | kObjVisible | kObjTargetable;
    constexpr GuestAddr kSphere = 0x5E3100;
    g_fill(kSphere, 0, 12);
    g_set_i16(kSphere + 6, 300);
    g_set_i16(kSphere + 8, 800);
    g_set_u8(kSphere + 10, 255);
    p.hit_spheres = kSphere;
    p.z = 9000;
    constexpr GuestAddr kBox = 0x5E3000;
    AttackBox& box = g_ref<AttackBox>(kBox);
    box = AttackBox{};
    box.offset[2] = 400;
    box.radius = 200;
    box.first = 0;
    box.last = 255;
    box.part = 3;
    box.half_height = 300;
    GuestAddr r[8];
    for (u32 i = 0; i < 8; ++i) {
        r[i] = ObjectSlot(1 + i);
        ObjectRecord& o = ObjAt(r[i]);
        o.kind = 7;
        o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        o.z = 6000;
        o.spawn_param = 0;
        o.state_word = 0;
        Ovi_Handler(r[i]);  // start-up
    }
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        for (u32 i = 0; i < 8; ++i) {
            ObjectRecord& o = ObjAt(r[i]);
            o.x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
            o.z = 6000;
            o.think_delay = 0;
            o.hit_cooldown = 0;
            if (i < 4) {
                o.state_word = 0x10001;  // walking, deciding each frame
            } else {
                o.state_word = 0x01040201;  // the kick at its step 1
                o.attack_boxes = kBox;
            }
            Ovi_Handler(r[i]);
        }
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    u32 missed = 0;
    for (u32 i = 4; i < 8; ++i) missed += ObjAt(r[i]).attack_hit == -2 ? 1 : 0;
    state.counters["boxes_missed"] = missed;
}
BENCHMARK(BM_OviPass8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
