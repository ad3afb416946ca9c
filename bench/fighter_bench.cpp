// One object pass of the two KAllo fighters of the versus mode (side 1 in a
// live bite window that tests side 2's hit spheres every frame and misses,
// side 2 walking) followed by one frame of the pair framing of the
// multi-actor camera. Target under 60 us for the pass and the camera frame,
// no host allocation (counted in "host_allocs"). The fighters' object
// records and work blocks are put back before every pass, so each pass
// starts in the same frame of the bite and of the walk.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "extra/fight_core.h"
#include "extra/kallo.h"
#include "extra/multicam.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 18, kAnims = 27, kKeys = 11;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr u32 kAnimBlock = 0x1000;
constexpr GuestAddr kBiteWindow = 0x6C0000;
constexpr GuestAddr kCameraRecord = 0x5E3800;
constexpr u32 kBiteAnim = 14;  // the bite's animation (action 12)
constexpr u16 kBiteHeld = 0x0028, kWalkHeld = 0x2000;

// Ten keys of `frames` frames and an end key, as the fighter tests build them.
void MakeAnims(u32 frames) {
    const u32 key_bytes = (6 * kParts + 19) & ~3u;
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = kAnimRecords + kAnimBlock * n;
        g_fill(at, 0, kAnimBlock);
        g_ref<AnimRecord>(at).key_count = kKeys;
        for (u32 k = 0; k < kKeys; ++k)
            g_set_i16(at + sizeof(AnimRecord) + key_bytes * k + 2, static_cast<i16>(k + 1 < kKeys ? 2 * frames : 2));
    }
    // A bite window over the whole animation, reaching behind the biter:
    // it is live every frame and never lands.
    AttackBox& b = g_ref<AttackBox>(kBiteWindow);
    b = AttackBox{};
    b.offset[2] = -3000;
    b.radius = 300;
    b.first = 0;
    b.last = 255;
    b.part = 3;
    b.half_height = 400;
    g_ref<AnimRecord>(kAnimRecords + kAnimBlock * kBiteAnim).attack_boxes = kBiteWindow;
}

void FighterModel(GuestAddr model) {
    bench::ChainModel(model, kParts, -100);
    for (u32 n = 0; n < kAnims; ++n) g_set_u32(model + kKAlloAnimSet + 4 * n, kAnimRecords + kAnimBlock * n);
}

void Pads(u16 held1, u16 held2) {
    g_set_u16(KAllo_Side(0).pad_held, held1);
    g_set_u16(KAllo_Side(0).pad_pressed, 0);
    g_set_u16(KAllo_Side(1).pad_held, held2);
    g_set_u16(KAllo_Side(1).pad_pressed, 0);
}

void Pass(GuestAddr s1, GuestAddr s2) {
    RoutineCall(rid::KAllo1_Handler, s1);
    RoutineCall(rid::KAllo2_Handler, s2);
}

void BM_KAlloPairPass(benchmark::State& state) {
    bench::CarveRoom(3, 16, 3);
    for (u32 n = 0; n <= 3; ++n) Obj_Init(n);
    Area0_SetTables();
    SetGeomScreen(512);
    Gs().game_type = 2;
    Gs().chosen_character = 33;
    MakeAnims(30);
    FighterModel(KAllo_Side(0).model);
    FighterModel(KAllo_Side(1).model);
    ObjAt(ObjectSlot(0)).flags = kObjActive;
    const GuestAddr s1 = ObjectSlot(1), s2 = ObjectSlot(2);
    const i16 zs[2] = {-1500, 1500};
    for (u32 i = 0; i < 2; ++i) {
        ObjectRecord& o = ObjAt(ObjectSlot(1 + i));
        o.kind = static_cast<u8>(33 + i);
        o.z = o.prev_z = zs[i];
        o.yaw = static_cast<i16>(i ? 2048 : 0);  // facing each other
        o.state_word = 0;
    }
    // Start-up, then into the bite and the walk.
    Pads(0, 0);
    Pass(s1, s2);
    for (u32 f = 0; f < 8; ++f) {
        Pads(kBiteHeld, kWalkHeld);
        Pass(s1, s2);
    }
    std::array<u8, 2 * kObjectSize> objects{};
    std::array<u8, 2 * sizeof(KAlloWork)> works{};
    std::memcpy(objects.data(), &g_ref<u8>(s1), objects.size());
    std::memcpy(works.data(), &KAlloWorkOf(KAllo_Side(0)), sizeof(KAlloWork));
    std::memcpy(works.data() + sizeof(KAlloWork), &KAlloWorkOf(KAllo_Side(1)), sizeof(KAlloWork));
    g_fill(kCameraRecord, 0, sizeof(StageEffRecord));
    MultiCam_Pair(kCameraRecord);  // the framing's start

    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(s1), objects.data(), objects.size());
        std::memcpy(&KAlloWorkOf(KAllo_Side(0)), works.data(), sizeof(KAlloWork));
        std::memcpy(&KAlloWorkOf(KAllo_Side(1)), works.data() + sizeof(KAlloWork), sizeof(KAlloWork));
        Pads(kBiteHeld, kWalkHeld);
        Pass(s1, s2);
        MultiCam_Pair(kCameraRecord);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // What the pass ran: side 1 bit (a live window that missed), side 2 walked.
    state.counters["bite_result"] = ObjAt(s1).attack_hit & 0xFF;
    state.counters["side1_action"] = ObjAt(s1).action;
    state.counters["side2_action"] = ObjAt(s2).action;
}
BENCHMARK(BM_KAlloPairPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
