// One live frame of the turret sequence: its logic (Turret) and its drawing
// (Turret_Draw), with 9 token holders in the room (each with a body for its
// mark), a hit running and the counter at 2, so the frame makes 92 row
// glitches and draws all 100 cloud squares. Target: under 150 us, no host
// allocation. The walk of the packets the frame made, into a host whose draw
// does nothing, is reported apart.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "effects/turret.h"
#include "effects/turret_draw.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/device/device.h"
#include "gfx/device/walker.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace {

constexpr u32 kHolders = 9;

u64 g_draws = 0;
void NullDraw(u32, const TlVertex*, u32, const HostDrawState*, const HostTexture*) { ++g_draws; }
void Nothing() {}
void NullClear(u32, u32, u32) {}
void NullReadBack(void*, u32, u32, u32) {}
void NullDelete(u32) {}
const HostGfxOps kNullHost = {Nothing,    NullClear, NullDraw, Nothing, NullReadBack,
                              NullDelete, nullptr,   nullptr,  nullptr};

// Buffer 0 current with its tables cleared, as the frame loop leaves it.
void Buffer() {
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
}

// The room: the turret in record 2, nine attacking creatures round the sight
// with three-part bodies; the wait over.
GuestAddr Room() {
    bench::CarveRoom(11, 100, 7);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
    InitGeom();
    SetGeomOffset(160, 120);
    const GuestAddr r = StageEffSlot(2);
    StageEffAt(r).flags = kStageEffInUse;
    StageEffAt(r).kind = 16;
    for (u32 k = 1; k <= kHolders; ++k) {
        const GuestAddr o = ObjectSlot(k);
        ObjectRecord& c = ObjAt(o);
        c.flags = kObjActive;
        c.fight_flags = kFightToken;
        c.x = static_cast<i16>(-8000 + 2000 * static_cast<i32>(k));
        c.y = -2000;
        c.z = static_cast<i16>(-10000 + 500 * static_cast<i32>(k));
        g_set_i16(o + kTurretCountdownAt, static_cast<i16>(5 * k));
        GuestAddr prev = 0;
        for (u32 j = 0; j < 3; ++j) {
            const GuestAddr p = Part_Alloc();
            PartAt(p).x = c.x;
            PartAt(p).y = c.y;
            PartAt(p).z = c.z;
            if (prev == 0) c.parts = p;
            else PartAt(prev).next = p;
            prev = p;
        }
    }
    Buffer();
    Turret_Init(r);
    for (int i = 0; i < 90; ++i) Turret(r);
    return r;
}

// The frame's state again: counter 1 before the logic's step, the hit fresh.
void Rewind() {
    Tw().counter = 1;
    Tw().drawn = 0;
    Tw().hit_timer = 240;
    Tw().durability = 180;
    Buffer();
}

void BM_TurretFrame(benchmark::State& state) {
    const GuestAddr r = Room();
    Rewind();
    Turret(r);
    Turret_Draw(r);
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        Rewind();
        Turret(r);
        Turret_Draw(r);
        benchmark::ClobberMemory();
    }
    state.counters["host_allocations"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
}
BENCHMARK(BM_TurretFrame)->Unit(benchmark::kMicrosecond);

void BM_TurretFrameWalk(benchmark::State& state) {
    const GuestAddr r = Room();
    Gfx_Start(&kNullHost, 640, 480);
    Rewind();
    Turret(r);
    Turret_Draw(r);
    const GuestAddr last = SceneOt_Addr(0) + 4 * (kSceneOtSlots - 1);
    g_set_u8(kWalkerOnDisplay, 1);
    g_draws = 0;
    for (auto _ : state) OtDraw(last);
    state.counters["draws_per_walk"] = static_cast<double>(g_draws) /
                                       static_cast<double>(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_TurretFrameWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
