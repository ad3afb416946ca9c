// Light picking and the per-frame light and trigger-area work at the sizes of
// a busy room:
//   - Obj_PickLights for 16 visible objects of 20 parts, every part lit on its
//     own, with lists A and B of 4 point lights each (the fourth in range) and
//     the scene light on, half the objects in each phase (target under 150 us
//     per frame);
//   - Lights_Run with every light slot in use (32 objects' two and the ten of
//     GameState), runner 0 with both sequences kept running;
//   - Aot_Tick with 32 active touch areas of which none is stood in.
// None of them allocates per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_guest.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/aot_record.h"
#include "state/game_state.h"
#include "state/light_slot.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/lights.h"
#include "world/trigger_areas.h"

namespace {

void Fresh() { bench::FreshGuest(); }

GuestAddr Objects(u32 n) {
    const GuestAddr a = Crt_malloc(n * kObjectSize);
    g_fill(a, 0, n * kObjectSize);
    Gs().objects = a;
    g_set_u32(kObjectCount, n);
    return a;
}

PointLight Light(i16 x, i16 z, i16 radius) {
    PointLight l{};
    l.r = 200;
    l.g = 180;
    l.b = 160;
    l.on = 1;
    l.x = x;
    l.y = -800;
    l.z = z;
    l.radius = radius;
    l.strength = 4096;
    return l;
}

void BM_ObjPickLights(benchmark::State& state) {
    Fresh();
    constexpr u32 kObjects = 16, kParts = 20;
    const GuestAddr objects = Objects(kObjects);
    const GuestAddr sets = Crt_malloc(kLightSetSize);
    g_fill(sets, 0, kLightSetSize);
    Gs().room_lights = sets;
    Gs().camera = 0;
    LightSet& s = g_ref<LightSet>(sets);
    s.count_a = 4;
    s.count_b = 4;
    for (u32 k = 0; k < 8; ++k) {
        // The first three of each list are out of reach, the fourth reaches every part.
        const bool reach = k % 4 == 3;
        g_ref<PointLight>(sets + sizeof(LightSet) +
                          k * sizeof(PointLight)) = Light(static_cast<i16>(reach ? 300 : 20000),
                                                          static_cast<i16>(100 * k), reach ? 8000 : 100);
    }
    g_ref<PointLight>(VSN_GS_ADDR(scene_light)) = Light(-500, 400, 8000);
    for (u32 j = 0; j < kObjects; ++j) {
        ObjectRecord& o = ObjAt(objects + j * kObjectSize);
        o.flags = kObjActive | kObjVisible;
        o.draw_flags = 1;
        o.update_group = static_cast<u8>(j & 1);
        const GuestAddr parts = Crt_malloc(kParts * kPartSize);
        g_fill(parts, 0, kParts * kPartSize);
        for (u32 i = 0; i < kParts; ++i) {
            PartRecord& p = PartAt(parts + i * kPartSize);
            p.x = static_cast<i16>(100 * j + 5 * i);
            p.y = static_cast<i16>(-50 * i);
            p.z = static_cast<i16>(200 - 10 * i);
            p.next = i + 1 < kParts ? parts + (i + 1) * kPartSize : 0;
        }
        o.parts = parts;
        o.part_count = kParts;
    }
    for (auto _ : state) {
        Obj_PickLights();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ObjPickLights)->Unit(benchmark::kMicrosecond);

void BM_LightsRun(benchmark::State& state) {
    Fresh();
    constexpr u32 kObjects = 32;
    const GuestAddr objects = Objects(kObjects);
    // One script for every slot: sequence A of 200 repeats of 255 frames,
    // sequence B of one 255-frame ramp; the slots are put back every 200 frames.
    const GuestAddr script = Crt_malloc(16);
    g_fill(script, 0, 16);
    g_set_u8(script + 1, 200);
    g_set_u8(script + 2, 1);
    const GuestAddr a = Crt_malloc(256), b = Crt_malloc(2);
    g_fill(a, 255, 256);
    g_set_u8(b, 255);
    g_set_u8(b + 1, 200);
    std::vector<GuestAddr> slots;
    for (u32 j = 0; j < kObjects; ++j) {
        ObjAt(objects + j * kObjectSize).flags = kObjActive;
        slots.push_back(objects + j * kObjectSize + 0x190);
        slots.push_back(objects + j * kObjectSize + 0x1A8);
    }
    for (u32 k = 0; k < 10; ++k) slots.push_back(VSN_GS_ADDR(lights) + k * sizeof(LightSlot));
    const auto reset = [&] {
        for (GuestAddr s : slots) {
            LightSlot& l = g_ref<LightSlot>(s);
            l = LightSlot{};
            l.script = script;
            l.cursor_a = a;
            l.cursor_b = b;
            l.flags = 0xC1;
        }
    };
    reset();
    u32 frame = 0;
    for (auto _ : state) {
        Lights_Run();
        if (++frame == 200) {
            state.PauseTiming();
            reset();
            frame = 0;
            state.ResumeTiming();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LightsRun)->Unit(benchmark::kMicrosecond);

void BM_AotTick(benchmark::State& state) {
    Fresh();
    const GuestAddr objects = Objects(1);
    ObjAt(objects).state = 1;
    for (u32 i = 0; i < kAotCount; ++i) {
        AotRecord& r = AotAt(kAotTable + i * kAotSize);
        r.flags = 0x07;  // touch, the point ahead
        r.kind = 3;
        const i16 x = static_cast<i16>(2000 + 300 * i);
        const i16 q[8] = {x, 0, x, 200, static_cast<i16>(x + 200), 200, static_cast<i16>(x + 200), 0};
        for (int k = 0; k < 8; ++k) r.quad[k] = q[k];
    }
    for (auto _ : state) {
        Aot_Tick();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AotTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
