// The per-frame object and effect services at the sizes of a busy room:
//   - Obj_UpdateMatrix of a 20-part body (target under 5 us);
//   - Hidden_UpdateAll over 32 objects of 20 parts and 12 object effects
//     (target under 5 us);
//   - K2_AllocBack on a full 255-slot pool whose chain holds 200 members, so
//     every call recycles the oldest after walking the chain (target under
//     2 us).
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/script_block.h"
#include "world/effect_slots.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kModel = 0x620000, kZone = 0x621000;

// A room with the given pool bytes, carved.
void Room(u8 objects_minus1, u8 effects) { bench::CarveRoom(objects_minus1, effects); }

// A 20-part body: a spine of 8 with two arms and two legs of 3.
void Model20() {
    ModelAt(kModel).part_count = 20;
    const i8 parents[20] = {-1, 0, 1, 2, 3, 4, 5, 6, 3, 8, 9, 3, 11, 12, 0, 14, 15, 0, 17, 18};
    for (u32 j = 0; j < 20; ++j) {
        ModelPartEntry& e = ModelPartAt(kModel, j);
        e.offset[0] = static_cast<i16>(j * 7);
        e.offset[1] = -120;
        e.offset[2] = static_cast<i16>(j * 3);
        e.parent = parents[j];
    }
}

GuestAddr Figure(u32 n) {
    Obj_Init(n);
    Model_Setup(ObjectSlot(n), kModel);
    ObjectRecord& o = ObjAt(ObjectSlot(n));
    o.yaw = static_cast<i16>(300 * n);
    o.x = static_cast<i16>(100 * n);
    u32 k = 0;
    for (GuestAddr p = o.parts; p != 0; p = PartAt(p).next, ++k) {
        PartAt(p).pitch = static_cast<i16>(k * 40);
        PartAt(p).yaw = static_cast<i16>(k * 90);
    }
    return ObjectSlot(n);
}

void BM_ObjUpdateMatrix20Parts(benchmark::State& state) {
    Room(0, 0);
    Model20();
    const GuestAddr obj = Figure(0);
    for (auto _ : state) {
        Obj_UpdateMatrix(obj);
        benchmark::ClobberMemory();
    }
    state.counters["target_us"] = 5;
}
BENCHMARK(BM_ObjUpdateMatrix20Parts)->Unit(benchmark::kMicrosecond);

void BM_HiddenUpdateAll32Objects(benchmark::State& state) {
    Room(31, 0);
    Model20();
    const i16 quad[8] = {-2000, -2000, -2000, 2000, 2000, 2000, 2000, -2000};
    for (int i = 0; i < 8; ++i) g_set_i16(kZone + 0x1C + 2 * i, quad[i]);
    Gs().camera_view_zone = kZone;
    for (u32 n = 0; n < 32; ++n) {
        Figure(n);
        ObjAt(ObjectSlot(n)).flags |= kObjViewTest;
    }
    for (u32 i = 0; i < 12; ++i) {
        const GuestAddr e = Eff_Alloc();
        g_set_u32(e + 0x50, 7);
        g_set_i16(e + 0x40, static_cast<i16>(i * 400 - 2400));
    }
    for (auto _ : state) {
        Hidden_UpdateAll();
        benchmark::ClobberMemory();
    }
    state.counters["target_us"] = 5;
}
BENCHMARK(BM_HiddenUpdateAll32Objects)->Unit(benchmark::kMicrosecond);

void BM_K2AllocBackFullPool(benchmark::State& state) {
    Room(0, 255);
    Gs().effect_chain_head = kChainEnd;
    for (u32 i = 0; i < 255; ++i) {
        const GuestAddr e = K2_AllocBack();
        if (i < 200) K2_PushFront(e);
    }
    for (auto _ : state) {
        // The recycled slot goes back to the head, so the chain keeps its 200.
        K2_PushFront(K2_AllocBack());
    }
    state.counters["target_us"] = 2;
}
BENCHMARK(BM_K2AllocBackFullPool)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
