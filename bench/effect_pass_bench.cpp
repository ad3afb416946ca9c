// One effect-object pass, as the game frame runs it, over 200 live type-3
// sprites: half attached to the parts of 8 objects, motion steps 0, 3, 4 and
// 6 in turn, animations of two-piece frames that loop (the sprites are
// uncounted, so the loop never ends them). Target: under 50 us per pass.
//
// Also: a pass of 168 area-8 objects of the puff, lone-piece, drop, thrown
// piece and burst kinds (under 30 us); 32 flying shots in a walled room of
// targets, each frame's shots set off anew (under 500 us); and the draw of
// two 16-slot spark fields (under 20 us).
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "bench_room.h"
#include "effect_sprites.h"
#include "effects/area_effects.h"
#include "effects/stage_effects.h"
#include "gfx/core/ordering_table.h"
#include "state/screen_buffer.h"
#include "state/stage_eff_record.h"
#include "target_room.h"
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

constexpr GuestAddr kAnim = bench::kSpriteAnim;
constexpr u32 kSprites = 200;

void Room() {
    bench::CarveRoom(7, 255);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
}

void Pass() { bench::EffectObjectPass(); }

void BM_EffectPass(benchmark::State& state) {
    Room();
    bench::SpriteAnimation();
    bench::MarkAllParts();
    bench::LoopingSprites(kSprites);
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

// A frame that holds (for 65535 ticks) at each address.
void HoldAnims(std::initializer_list<GuestAddr> at) {
    for (GuestAddr a : at) g_ref<SpritePiece>(a) = SpritePiece{0, 0, 16, 16, static_cast<u8>((3 << 5) | 1), 0, -8, -8};
}

void BM_AreaKindsPass(benchmark::State& state) {
    bench::CarveRoom(7, 200);
    Area8_SetTables();
    Gs().effect_chain_head = kChainEnd;
    HoldAnims({0x681BA8, kAnim, 0x5E02B8, 0x5E02C8, 0x5E02D8, 0x5E02E0, 0x5E02E8, 0x5E02F0, 0x5E02F8, 0x5E0300});
    g_set_u32(kBurstLooks8 + kBurstLookSize * 1 + 8, kAnim);
    struct Kind {
        u8 type, look;
    };
    const Kind kinds[5] = {{13, 0}, {15, 0}, {17, 0}, {20, 5}, {21, 1}};
    std::vector<GuestAddr> pieces;
    for (u32 i = 0; i < 168; ++i) {
        const GuestAddr e = K2_AllocBack();
        EffectObject& x = EffAt(e);
        const Kind& k = kinds[i % 5];
        x.type = k.type;
        x.look = static_cast<u8>(k.look + (k.type == 20 ? i % 8 : 0));
        x.sprite_anim = kAnim;
        x.draw_flags = kDrawUncounted;
        x.y = -3000;
        if (k.type == 20) pieces.push_back(e);
    }
    // The pieces fly off and fall: each pass sets them off again from where they started.
    auto rearm = [&] {
        for (GuestAddr e : pieces) {
            EffectObject& x = EffAt(e);
            x.flags |= kEffInUse;
            x.state = 1;
            x.z = 0;
            x.y = -3000;
            x.vel_y = -200;
            x.p4 = 60;
        }
    };
    Pass();
    for (auto _ : state) {
        rearm();
        Pass();
        benchmark::ClobberMemory();
    }
    u32 live = 0;
    for (u32 i = 0; i < EffectCount(); ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
    state.counters["live"] = live;
}
BENCHMARK(BM_AreaKindsPass)->Unit(benchmark::kMicrosecond);

void BM_FlyingShots(benchmark::State& state) {
    bench::TargetRoom(8, 4, 96);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
    HoldAnims({0x6822B0});
    std::vector<GuestAddr> shots;
    for (u32 i = 0; i < 32; ++i) {
        const GuestAddr e = K2_AllocBack();
        EffAt(e).type = static_cast<u8>(i % 2 == 0 ? 7 : 8);
        EffAt(e).look = 1;
        shots.push_back(e);
    }
    Pass();  // the set-ups
    auto rearm = [&] {
        for (u32 i = 0; i < shots.size(); ++i) {
            EffectObject& x = EffAt(shots[i]);
            x.flags |= kEffInUse;
            x.state = 1;
            // Enemy shots at the player, player shots through the figures, some across a wall.
            x.x = static_cast<i16>(-900 + 60 * static_cast<i32>(i % 8));
            x.y = static_cast<i16>(i % 2 == 0 ? -840 : -400);
            x.z = static_cast<i16>(i % 2 == 0 ? 400 : 3000 + 400 * static_cast<i32>(i % 8));
            x.vel_x = 0;
            x.vel_y = 0;
            x.vel_z = static_cast<i16>(i % 4 == 1 ? 6000 : -150);
        }
        ObjAt(Gs().objects).hit_marks = 0;
        for (u32 o = 1; o <= 8; ++o) g_set_u8(Gs().objects + kObjectSize * o + 0x17B, 0);
    };
    u32 ended = 0;
    for (auto _ : state) {
        rearm();
        for (GuestAddr e : shots) RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
        benchmark::ClobberMemory();
    }
    for (GuestAddr e : shots) ended += EffAt(e).state == 2;
    state.counters["ended"] = ended;
}
BENCHMARK(BM_FlyingShots)->Unit(benchmark::kMicrosecond);

void BM_SparkFields(benchmark::State& state) {
    bench::CarveRoom(7, 40, 7);
    Area1_SetTables();
    g_set_u32(kBufferIndexWord, 0);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    GuestAddr fields[2];
    for (u32 k = 0; k < 2; ++k) {
        fields[k] = StageEffSlot(2 + k);
        StageEffRecord& r = StageEffAt(fields[k]);
        r.flags = kStageEffInUse;
        AreaCtlOf(r).first = static_cast<u8>(2 + 16 * k);
        AreaCtlOf(r).count = 16;
        EffArea_Start(fields[k]);
    }
    Pass();  // the set-ups (state 0 in the effect pass)
    for (auto _ : state) {
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        EffArea_Run(fields[0]);
        EffArea_Run(fields[1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SparkFields)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
