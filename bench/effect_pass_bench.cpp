// One effect-object pass, as the game frame runs it, over 200 live type-3
// sprites: half attached to the parts of 8 objects, motion steps 0, 3, 4 and
// 6 in turn, animations of two-piece frames that loop (the sprites are
// uncounted, so the loop never ends them). Target: under 50 us per pass.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kAnim = 0x5F0000;
constexpr u32 kSprites = 200;

void Room() {
    bench::CarveRoom(7, 255);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
}

// Three frames of two pieces each, the last looping back.
void Animation() {
    for (u32 f = 0; f < 3; ++f) {
        for (u32 k = 0; k < 2; ++k) {
            SpritePiece& p = g_ref<SpritePiece>(kAnim + 16 * f + 8 * k);
            p = SpritePiece{static_cast<u8>(16 * k), 0, 16, 16, 0, 0, static_cast<i8>(-8 + 8 * k), -8};
        }
        g_ref<SpritePiece>(kAnim + 16 * f).control = static_cast<u8>(((f == 2 ? 2 : 0) << 5) | 2);
        g_ref<SpritePiece>(kAnim + 16 * f).duration = 3;
    }
    g_set_u32(0x721668 + 8 * 3 + 4, kAnim);  // look 3's animation
}

void Sprites() {
    const u32 parts = PartCount();
    for (u32 n = 0; n < parts; ++n) {
        PartRecord& p = PartAt(PartSlot(n));
        p.flags = 1;
        p.world.m[0][0] = p.world.m[1][1] = p.world.m[2][2] = 4096;
        p.x = static_cast<i16>(n * 10);
    }
    const u8 steps[4] = {0, 3, 4, 6};
    for (u32 i = 0; i < kSprites; ++i) {
        const GuestAddr e = K2_AllocBack();
        EffectObject& x = EffAt(e);
        x.type = 3;
        x.look = 3;
        x.draw_flags = kDrawUncounted;
        x.motion_step = steps[i % 4];
        x.p1 = 1;
        x.p4 = 1;
        x.size_x = x.size_y = 16;
        if (i % 2 == 0 && parts != 0) x.parent = PartSlot((i / 2) % parts);
    }
}

void Pass() {
    const u32 count = EffectCount();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr e = EffectSlot(i);
        if ((EffAt(e).flags & kEffInUse) != 0) RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
}

void BM_EffectPass(benchmark::State& state) {
    Room();
    Animation();
    Sprites();
    Pass();  // the inits
    for (auto _ : state) {
        Pass();
        benchmark::ClobberMemory();
    }
    u32 live = 0;
    for (u32 i = 0; i < EffectCount(); ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
    state.counters["live"] = live;
}
BENCHMARK(BM_EffectPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
