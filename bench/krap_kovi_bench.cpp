// One object pass of a KRap (side 1) and a KOvi (side 2) of the versus
// mode, both in hit windows against each other (the KRap's Kick tests its
// three parts, the KOvi's second claw form its part 4), followed by one
// spawn of the KOvi's shot effect. Target under 50 us, no host allocation
// (counted in "host_allocs"). The fighters' records and work blocks and the
// effect pool are put back before every pass, so each pass runs the same
// frame of both attacks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "bench_room.h"
#include "extra/fight_core.h"
#include "extra/kovi.h"
#include "extra/krap.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/effect_slots.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 18, kAnims = 27, kKeys = 31;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr u32 kAnimBlock = 0x1000;

// Every animation: 31 keys of 2 frames and an end key, listed in both sets.
void Anims() {
    const u32 key_bytes = (6 * kParts + 19) & ~3u;
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = kAnimRecords + kAnimBlock * n;
        g_fill(at, 0, kAnimBlock);
        g_ref<AnimRecord>(at).key_count = kKeys + 1;
        for (u32 k = 0; k <= kKeys; ++k)
            g_set_i16(at + sizeof(AnimRecord) + key_bytes * k + 2, static_cast<i16>(k < kKeys ? 4 : 2));
        g_set_u32(kVsModel1 + kKRapAnimSet + 4 * n, at);
        g_set_u32(kVsModel2 + kKOviAnimSet + 4 * n, at);
    }
    // The Kick's parts beside part 3, so its three tests reach the foe.
    bench::ChainModel(kVsModel1, kParts, -100);
    bench::ChainModel(kVsModel2, kParts, -100);
    for (u32 j = 14; j <= 16; ++j) {
        ModelPartAt(kVsModel1, j).parent = 3;
        ModelPartAt(kVsModel1, j).offset[1] = 0;
    }
}

void Pass(GuestAddr s1, GuestAddr s2) {
    RoutineCall(rid::KRap1_Handler, s1);
    RoutineCall(rid::KOvi2_Handler, s2);
}

void BM_KRapKOviPass(benchmark::State& state) {
    bench::CarveRoom(3, 16, 3);
    for (u32 n = 0; n <= 3; ++n) Obj_Init(n);
    Area0_SetTables();
    SetGeomScreen(512);
    Gs().game_type = 2;
    Anims();
    ObjAt(ObjectSlot(0)).flags = kObjActive;
    const GuestAddr s1 = ObjectSlot(1), s2 = ObjectSlot(2);
    for (u32 i = 0; i < 2; ++i) {
        ObjectRecord& o = ObjAt(ObjectSlot(1 + i));
        o.kind = static_cast<u8>(i ? 32 : 29);
        o.z = o.prev_z = static_cast<i16>(i ? 600 : 0);
        o.yaw = static_cast<i16>(i ? 2048 : 0);  // facing each other
        o.state_word = 0;
    }
    Pass(s1, s2);  // Init
    // The Kick from key 17 (frame 34) and the claw from key 4 (frame 8),
    // four frames on: the next pass tests frames 39 and 13.
    ObjAt(s1).state_word = Fighter_StateWord(1, kPadAttackAction, 2, 0);
    ObjAt(s2).state_word = Fighter_StateWord(1, kPadAttackAction, 0, 2);
    for (u32 f = 0; f < 5; ++f) {
        Pass(s1, s2);
        ObjAt(s1).hit_cooldown = ObjAt(s2).hit_cooldown = 0;
    }
    std::array<u8, 2 * kObjectSize> objects{};
    std::array<u8, 2 * sizeof(PadWork)> works{};
    std::memcpy(objects.data(), &g_ref<u8>(s1), objects.size());
    std::memcpy(works.data(), &PadWorkOf(KRap_Side(0)), sizeof(PadWork));
    std::memcpy(works.data() + sizeof(PadWork), &PadWorkOf(KOvi_Side(1).side), sizeof(PadWork));
    const u32 pool_bytes = EffectCount() * kEffectObjectSize;
    std::vector<u8> pool(pool_bytes);
    std::memcpy(pool.data(), &g_ref<u8>(Gs().effect_objects), pool_bytes);
    const GuestAddr shot = Fighter_Model(KOvi_Side(1).side, kKOviShotEffect);

    u32 landed = 0, shots = 0;
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(s1), objects.data(), objects.size());
        std::memcpy(&PadWorkOf(KRap_Side(0)), works.data(), sizeof(PadWork));
        std::memcpy(&PadWorkOf(KOvi_Side(1).side), works.data() + sizeof(PadWork), sizeof(PadWork));
        std::memcpy(&g_ref<u8>(Gs().effect_objects), pool.data(), pool_bytes);
        Pass(s1, s2);
        shots += Effect_SpawnAt(s2, shot) != 0;
        landed = FighterViewOf(s2).pending_hit + FighterViewOf(s1).pending_hit;
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // What the pass ran: the frames both attacks were in, the blows that landed, a shot each pass.
    state.counters["krap_frame"] = ObjAt(s1).anim_frame;
    state.counters["kovi_frame"] = ObjAt(s2).anim_frame;
    state.counters["landed"] = landed;
    state.counters["shot_each_pass"] = shots == state.iterations();
}
BENCHMARK(BM_KRapKOviPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
