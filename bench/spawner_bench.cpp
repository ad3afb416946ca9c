// One effect-object pass with 16 repeating spawners walking 40-entry scripts
// (two entries a frame) and 200 live splashes. The spawned sprites end on
// their first step, so the pool holds steady from pass to pass; the splashes
// float for ever (their start height is out of reach). Target: under 80 us
// per pass.
#include <benchmark/benchmark.h>

#include <cstring>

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
#include "state/spawn_script.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kScript = 0x5E1000, kBlock = 0x900000, kSpawn = 0x5F0000, kAnim = 0x5F8000;
constexpr u32 kSpawners = 16, kEntries = 40, kSplashes = 200;

void Room() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    RoomHeaderAt(kRoomHeader).script_block = kScript;
    RoomHeaderAt(kRoomHeader).pool_block = kBlock;
    ScriptBlockAt(kScript).objects_minus1 = 7;
    ScriptBlockAt(kScript).effect_objects = 255;
    Room_AllocObjects(kRoomHeader);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
}

// 40 entries, two a frame, each a sprite that ends on its first rise step.
void Script() {
    for (u32 i = 0; i <= kEntries; ++i) {
        SpawnScriptEntry s{};
        std::memset(&s, 0, sizeof s);
        if (i == kEntries) {
            std::memset(&s, 0xFF, 4);
            s.frame = 255;
        } else {
            s.type = 3;
            s.width = s.height = 16;
            s.frame = static_cast<u8>(i / 2);
            s.look = 4;
            s.motion_step = 5;
            s.p3 = 1;
            s.part = static_cast<u8>(i % 4);
        }
        std::memcpy(&SpawnEntryAt(kSpawn + kSpawnEntrySize * i), &s, sizeof s);
    }
}

void Objects() {
    for (u32 n = 0; n < PartCount(); ++n) PartAt(PartSlot(n)).next = n + 1 < PartCount() ? PartSlot(n + 1) : 0;
    for (u32 k = 0; k < 8; ++k) {
        ObjectRecord& o = ObjAt(ObjectSlot(k));
        o.flags = 1;
        o.scale_x = 4096;
        o.parts = PartCount() > 0 ? PartSlot(0) : 0;
    }
    g_ref<SpritePiece>(kAnim) = SpritePiece{0, 0, 16, 16, (2 << 5) | 1, 4, -8, -8};
    g_set_u32(0x7216F8 + 4, kAnim);
    g_set_u32(0x7216F8 + 12, kAnim);
}

void Pass() {
    const u32 count = EffectCount();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr e = EffectSlot(i);
        if ((EffAt(e).flags & kEffInUse) != 0) RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
}

void BM_SpawnerPass(benchmark::State& state) {
    Room();
    Script();
    Objects();
    for (u32 k = 0; k < kSpawners; ++k) Effect_Spawn(ObjectSlot(k % 8), kSpawn, 0, 0, 0x08, 0);
    for (u32 i = 0; i < kSplashes; ++i) {
        const GuestAddr e = K2_AllocBack();
        if (e == 0) break;
        EffectObject& x = EffAt(e);
        x.type = 4;
        x.look = static_cast<u8>(i & 1);
        x.vel_y = -300;
    }
    Pass();  // the splash inits
    for (u32 i = 0; i < EffectCount(); ++i) {
        EffectObject& x = EffAt(EffectSlot(i));
        if (x.type == 4) x.param_a4 = 0x7FFF;
    }
    for (auto _ : state) {
        Pass();
        benchmark::ClobberMemory();
    }
    u32 live = 0;
    for (u32 i = 0; i < EffectCount(); ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
    state.counters["live"] = live;
}
BENCHMARK(BM_SpawnerPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
