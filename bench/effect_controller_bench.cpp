// One stage-effect pass plus one effect-object pass, as the game frame runs
// them, with 8 repeating EffSlots controllers (4 into fixed slots, 4
// allocating) and 8 repeating emitter controllers, each on a 40-entry script
// of one type-3 sprite per frame whose animation lasts 15 ticks: together
// they keep about 200 sprites alive. Target: under 80 us per pass.
//
// Then the object-effect pass joins them, with 32 object effects in area 9:
// 8 blinking on 64-face meshes (shaded every frame, as a shaded mesh is),
// 8 blinking on 4-face meshes, 8 debris and 8 thrown pieces that never pass
// below the player. Targets: the object-effect pass under 15 us, the three
// passes under 100 us.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "effects/stage_effects.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/pool_carving.h"

namespace {

constexpr GuestAddr kAnim = 0x5F0000;
constexpr GuestAddr kScript = 0x5F1000;
constexpr u32 kEntries = 40;

// Three frames of one piece, five ticks each, the last one ending the sprite.
void Animation() {
    for (u32 f = 0; f < 3; ++f) {
        SpritePiece& p = g_ref<SpritePiece>(kAnim + 8 * f);
        p = SpritePiece{0, 0, 16, 16, static_cast<u8>(((f == 2 ? 1 : 0) << 5) | 1), 5, -8, -8};
    }
    g_set_u32(0x721668 + 8 * 3 + 4, kAnim);  // look 3's animation
}

void Script() {
    for (u32 i = 0; i < kEntries; ++i) {
        SpawnScriptEntry& s = SpawnEntryAt(kScript + kSpawnEntrySize * i);
        s = SpawnScriptEntry{};
        s.type = 3;
        s.width = s.height = 16;
        s.frame = static_cast<u8>(i);
        s.look = 3;
        s.attach_mode = 0x10;  // nothing attached
        s.x = static_cast<i16>(10 * i);
    }
    SpawnScriptEntry& end = SpawnEntryAt(kScript + kSpawnEntrySize * kEntries);
    end = SpawnScriptEntry{};
    g_set_u32(kScript + kSpawnEntrySize * kEntries, kSpawnScriptEnd);
    end.frame = kEntries - 1;  // reached: the script restarts on the next frame
}

void Controllers() {
    for (u32 k = 0; k < 8; ++k) {
        ObjAt(ObjectSlot(k)).flags = 1;
        const GuestAddr r = StageEffSlot(1 + k);
        StageEffRecord& s = StageEffAt(r);
        s.flags = kStageEffInUse;
        s.kind = kStageKindSlots;
        s.param = static_cast<u8>(kSlotsRepeat | (k < 4 ? 0 : kSlotsAlloc));
        s.slots.entry = kScript;
        s.slots.first = static_cast<u8>(k < 4 ? 40 * k : 0);
        s.slots.base = kAnim;
    }
    for (u32 k = 0; k < 8; ++k) {
        const GuestAddr r = StageEffSlot(9 + k);
        StageEffRecord& s = StageEffAt(r);
        s.flags = kStageEffInUse;
        s.kind = kStageKindEmit;
        s.emit.entry = kScript;
        s.emit.emit_flags = kEmitCtlOffset | kEmitCtlRepeat;
        s.emit.source = ObjectSlot(k);
    }
}

void Pass() {
    Eff_RunAll();
    const u32 count = EffectCount();
    for (u32 i = 0; i < count; ++i) {
        const GuestAddr e = EffectSlot(i);
        if ((EffAt(e).flags & kEffInUse) != 0) RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
    }
}

constexpr GuestAddr kMeshes = 0x600000;

// A mesh of n textured quads at `at` (the header first); its size.
u32 Mesh(GuestAddr at, u32 n) {
    g_fill(at, 0, sizeof(ObjEffMesh) + n * sizeof(ObjEffQuad));
    g_ref<ObjEffMesh>(at) = ObjEffMesh{at + 12, at + 12, 0, static_cast<u16>(n)};
    return sizeof(ObjEffMesh) + n * sizeof(ObjEffQuad);
}

// The 32 records from object effect 12 on, as the script's effect op places them.
void ObjectEffects() {
    ObjAt(ObjectSlot(0)).y = 32767;  // nothing falls below the player
    GuestAddr mesh = kMeshes;
    for (u32 k = 0; k < 32; ++k) {
        const GuestAddr a = ObjEffSlot(12 + k);
        g_fill(a, 0, kObjEffSize);
        ObjEffRecord& r = ObjEffAt(a);
        r.flags = kObjEffInUse | kObjEffVisible | kObjEffViewTest;
        r.kind = static_cast<i8>(k < 16 ? 4 : k < 24 ? 8 : 9);
        r.piece = static_cast<u8>(k % 8);
        r.kind_data = 1;
        r.roll = static_cast<i16>(500 * k);
        r.mesh = mesh;
        mesh += Mesh(mesh, k < 8 ? 64 : 4) + 2048;  // room for the pieces' mesh offsets
    }
}

void BM_EffectControllers(benchmark::State& state) {
    bench::CarveRoom(7, 255, 20);
    Area0_SetTables();
    Gs().effect_chain_head = kChainEnd;
    Animation();
    Script();
    Controllers();
    for (int i = 0; i < 60; ++i) Pass();  // into the steady state
    for (auto _ : state) {
        Pass();
        benchmark::ClobberMemory();
    }
    u32 live = 0;
    for (u32 i = 0; i < EffectCount(); ++i) live += EffAt(EffectSlot(i)).flags & kEffInUse;
    state.counters["live"] = live;
}
BENCHMARK(BM_EffectControllers)->Unit(benchmark::kMicrosecond);

void BM_ObjectEffectPass(benchmark::State& state) {
    bench::CarveRoom(7, 255, 20);
    ScriptBlockAt(bench::kRoomScript).obj_effects_minus12 = 32;
    Room_AllocObjects(kRoomHeader);
    Area9_SetTables();
    ObjectEffects();
    for (int i = 0; i < 4; ++i) ObjEff_RunAll();
    for (auto _ : state) {
        ObjEff_RunAll();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ObjectEffectPass)->Unit(benchmark::kMicrosecond);

void BM_ThreePasses(benchmark::State& state) {
    bench::CarveRoom(7, 255, 20);
    ScriptBlockAt(bench::kRoomScript).obj_effects_minus12 = 32;
    Room_AllocObjects(kRoomHeader);
    Area9_SetTables();
    Gs().effect_chain_head = kChainEnd;
    Animation();
    Script();
    Controllers();
    ObjectEffects();
    for (int i = 0; i < 60; ++i) {
        Pass();
        ObjEff_RunAll();
    }
    for (auto _ : state) {
        Eff_RunAll();
        ObjEff_RunAll();
        const u32 count = EffectCount();
        for (u32 i = 0; i < count; ++i) {
            const GuestAddr e = EffectSlot(i);
            if ((EffAt(e).flags & kEffInUse) != 0)
                RoutineCall(Kind_Routine(KindTable::EffectObjects, EffAt(e).type), e);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreePasses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
