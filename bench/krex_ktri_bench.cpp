// One object pass of a KRex fighter running past its warm-up at a KRap-kind
// foe and of that foe, a KTri fighter in its super's rush: both in live
// attack windows that reach behind them, so each tests the other's hit
// spheres every frame and misses. Target under 50 us for the pass, no host
// allocation (counted in "host_allocs"). The object records and work blocks
// are put back before every pass, so each pass runs the same frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "extra/krex.h"
#include "extra/ktri.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kParts = 18, kAnims = 27, kKeys = 31;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr u32 kAnimBlock = 0x1000;
constexpr GuestAddr kWindow = 0x6C0000;
constexpr u32 kRunAnim = 2, kSuperAnims[2] = {1, 5};
constexpr u16 kRunHeld = 0x1040;
constexpr u8 kKRapKind = 29;

// Thirty keys of `frames` frames and an end key; a window over every frame
// of the run and the super, 3000 behind part 3.
void MakeAnims(u32 frames) {
    const u32 key_bytes = (6 * kParts + 19) & ~3u;
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = kAnimRecords + kAnimBlock * n;
        g_fill(at, 0, kAnimBlock);
        g_ref<AnimRecord>(at).key_count = kKeys;
        for (u32 k = 0; k < kKeys; ++k)
            g_set_i16(at + sizeof(AnimRecord) + key_bytes * k + 2, static_cast<i16>(k + 1 < kKeys ? 2 * frames : 2));
    }
    AttackBox& b = g_ref<AttackBox>(kWindow);
    b = AttackBox{};
    b.offset[2] = -3000;
    b.radius = 300;
    b.first = 0;
    b.last = 255;
    b.part = 3;
    b.half_height = 400;
    for (const u32 n : {kRunAnim, kSuperAnims[0], kSuperAnims[1]})
        g_ref<AnimRecord>(kAnimRecords + kAnimBlock * n).attack_boxes = kWindow;
}

void FighterModel(GuestAddr model, GuestAddr anim_set) {
    bench::ChainModel(model, kParts, -100);
    for (u32 n = 0; n < kAnims; ++n) g_set_u32(anim_set + 4 * n, kAnimRecords + kAnimBlock * n);
}

void Pads(u16 held1) {
    g_set_u16(KRex_Side(0).pad_held, held1);
    g_set_u16(KRex_Side(0).pad_pressed, 0);
    g_set_u16(KTri_Side(1).pad_held, 0);
    g_set_u16(KTri_Side(1).pad_pressed, 0);
}

void Pass(GuestAddr rex, GuestAddr tri) {
    RoutineCall(rid::KRex1_Handler, rex);
    RoutineCall(rid::KTri2_Handler, tri);
}

void BM_KRexRunKTriSuperPass(benchmark::State& state) {
    bench::CarveRoom(3, 16, 3);
    for (u32 n = 0; n <= 3; ++n) Obj_Init(n);
    Area0_SetTables();
    SetGeomScreen(512);
    Gs().game_type = 2;
    MakeAnims(1);
    FighterModel(KRex_Side(0).model, Fighter_Model(KRex_Side(0), 0x2C84));
    FighterModel(KTri_Side(1).model, Fighter_Model(KTri_Side(1), kKTriAnimSet));
    ObjAt(ObjectSlot(0)).flags = kObjActive;
    const GuestAddr rex = ObjectSlot(1), tri = ObjectSlot(2);
    const i16 zs[2] = {-3000, 3000};
    for (u32 i = 0; i < 2; ++i) {
        ObjectRecord& o = ObjAt(ObjectSlot(1 + i));
        o.kind = i ? kKRapKind : 35;
        o.z = o.prev_z = zs[i];
        o.yaw = static_cast<i16>(i ? 2048 : 0);  // facing each other
        o.state_word = 0;
    }
    // Start-up, then the run past its warm-up and the super into its rush.
    Pads(0);
    Pass(rex, tri);
    ObjAt(rex).state_word = 0x401;
    ObjAt(tri).state_word = 0x901;
    for (u32 f = 0; f < 40 && (ObjAt(tri).step < 2 || KRexWorkOf(KRex_Side(0)).warmup != 0); ++f) {
        ObjAt(rex).z = zs[0];
        ObjAt(tri).z = zs[1];
        Pads(kRunHeld);
        Pass(rex, tri);
    }
    std::array<u8, 2 * kObjectSize> objects{};
    std::memcpy(objects.data(), &g_ref<u8>(rex), objects.size());
    const KRexWork rex_work = KRexWorkOf(KRex_Side(0));
    const KTriWork tri_work = KTriWorkOf(KTri_Side(1));

    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(rex), objects.data(), objects.size());
        KRexWorkOf(KRex_Side(0)) = rex_work;
        KTriWorkOf(KTri_Side(1)) = tri_work;
        Pads(kRunHeld);
        Pass(rex, tri);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // What the pass ran: the run (action 4) and the rush (action 9, step 2),
    // both with a live window that missed (254).
    state.counters["rex_action"] = ObjAt(rex).action;
    state.counters["rex_result"] = ObjAt(rex).attack_hit & 0xFF;
    state.counters["tri_step"] = ObjAt(tri).step;
    state.counters["tri_result"] = ObjAt(tri).attack_hit & 0xFF;
}
BENCHMARK(BM_KRexRunKTriSuperPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
