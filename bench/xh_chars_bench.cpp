// One frame of a generation-B wave character among 8 raptors of 14 parts,
// in a live window of its attack: its blows through the shot resolver
// against every raptor, its attack-hit routine on every landed frame.
// Target under 50 us a pass, no host allocation (counted in "host_allocs").
// The objects (and the work words and effect pool a character uses) are put
// back before every pass, so each pass runs the same frame.
//
// Xh22: its Shot (animation 11), through its own handler, tables and KAllo bodies.
// Xh24: the Burst (action 7, power 200) in its running step, the window 600
// ahead of the body reaching the raptors in front.
// Xh25: the Leap; and an object pass of the character with 30 pack members
// in reach of the raptors, half of them on the odd life frames on which they
// bite (target under 0.3 ms): the first bites land on every raptor in reach,
// the later ones test and find them in their flash frames.
// Xh26: the Punch (power 120) in its window.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "extra/krap.h"
#include "extra/ktri.h"
#include "extra/xh22.h"
#include "extra/xh24.h"
#include "extra/xh25.h"
#include "extra/xh26.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "host_allocations.h"
#include "player/player.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/room_load.h"

namespace {

namespace xh25_bench {

constexpr u32 kParts = 18, kAnims = 27, kRaptors = 8, kMembers = 30;
constexpr u32 kSlots = 1 + kRaptors + kMembers + 1;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr GuestAddr kAnimSet = 0x665D00;      // the set Stage_Load gives
constexpr GuestAddr kWindow = 0x6C0000;
constexpr u32 kCoreFiles = 22, kSubFiles = 531;  // the character's core and sub-weapon files, already loaded

// The room: the character in slot 0 on an 18-part body whose every
// animation carries one window 600 ahead over all its frames, 8 raptors
// ahead of it, the wave mode with character 11's files in place.
GuestAddr Room() {
    bench::CarveRoom(kSlots - 1, 32, 3);
    for (u32 n = 0; n <= kRaptors; ++n) Obj_Init(n);
    Area9_SetTables();
    SetGeomScreen(512);
    GameState& gs = Gs();
    gs.game_type = 1;
    gs.first_enemy_slot = kRaptors;
    gs.progress.character = 11;
    gs.progress.weapon_word = 0;
    gs.loaded_core_file = static_cast<i16>(kCoreFiles + 11);
    gs.loaded_weapon_file = static_cast<i16>(kWeaponBaseFile[11]);
    gs.loaded_sub_file = static_cast<i16>(kSubFiles);
    bench::WholeWindow(kWindow, 600, 400, 400);
    bench::ChainModel(kPlayerModel, kParts, -100);
    bench::TwoKeyAnims(kAnimRecords, 0x1000, kAnims, kParts, kAnimSet, kWindow);
    bench::RaptorRow(1, kRaptors, kRaptorBody + kKRapSpheres);
    const GuestAddr xh = ObjectSlot(0);
    ObjAt(xh).kind = 25;
    g_set_u16(kRand8State, 0x2468);
    RoutineCall(rid::Xh25_Handler, xh);  // the set-up
    ObjAt(xh).anim_set = kAnimSet;
    Xh25WorkOf().anim_set = kAnimSet;
    return xh;
}

// The character, then every member, in slot order, as the object pass runs them.
void Pass() {
    for (u32 n = 0; n < ObjectCount(); ++n) {
        const GuestAddr a = ObjectSlot(n);
        if ((ObjAt(a).flags & kObjActive) && ObjAt(a).kind == 25) RoutineCall(rid::Xh25_Handler, a);
    }
}

// The objects, the work words and the effect pool of one frame.
struct Snapshot {
    std::vector<u8> objects, work, effects;
    void Take() {
        Copy(objects, ObjectSlot(0), kSlots * kObjectSize, true);
        Copy(work, kXh25Work, sizeof(Xh25Work), true);
        Copy(effects, Gs().effect_objects, EffectCount() * kEffectObjectSize, true);
    }
    void Put() {
        Copy(objects, ObjectSlot(0), objects.size(), false);
        Copy(work, kXh25Work, work.size(), false);
        Copy(effects, Gs().effect_objects, effects.size(), false);
    }
    static void Copy(std::vector<u8>& v, GuestAddr at, size_t n, bool take) {
        if (take) v.resize(n);
        if (n == 0) return;
        if (take) std::memcpy(v.data(), &g_ref<u8>(at), n);
        else std::memcpy(&g_ref<u8>(at), v.data(), n);
    }
};

u32 RaptorsHit() {
    u32 hits = 0;
    for (u32 i = 0; i < kRaptors; ++i) hits += ObjAt(ObjectSlot(1 + i)).hit_damage != 0;
    return hits;
}

}  // namespace xh25_bench

void BM_Xh25LeapPass(benchmark::State& state) {
    using namespace xh25_bench;
    const GuestAddr xh = Room();
    ObjAt(xh).state_word = Fighter_StateWord(1, 8);
    for (u32 f = 0; f < 3; ++f) RoutineCall(rid::Xh25_Handler, xh);  // into the Leap's window
    Snapshot s;
    s.Take();
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        s.Put();
        RoutineCall(rid::Xh25_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["action"] = ObjAt(xh).action;
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["raptors_hit"] = RaptorsHit();
}
BENCHMARK(BM_Xh25LeapPass)->Unit(benchmark::kMicrosecond);

void BM_Xh25PackPass(benchmark::State& state) {
    using namespace xh25_bench;
    const GuestAddr xh = Room();
    Pass();  // the foe's position into the copy
    for (u32 m = 0; m < kMembers; ++m) Xh25_Summon(xh);
    Pass();  // the members' lives start
    // Each member just before a raptor, facing it; half of them on an odd life.
    for (u32 n = kRaptors + 1; n < kSlots; ++n) {
        ObjectRecord& m = ObjAt(ObjectSlot(n));
        if (!(m.flags & kObjActive)) continue;
        const ObjectRecord& r = ObjAt(ObjectSlot(1 + n % kRaptors));
        m.x = r.x;
        m.z = static_cast<i16>(r.z - 600);
        m.yaw = 0;
        m.variant = static_cast<u8>(40 + (n & 1));
        m.attack_hit = -1;  // left so by the frames that test nothing
        RotMatrixYXZ(ObjectSlot(n) + offsetof(ObjectRecord, pitch), ObjectSlot(n) + offsetof(ObjectRecord, world));
        Obj_UpdateMatrix(ObjectSlot(n));  // its window where it now stands
    }
    for (u32 i = 0; i < kRaptors; ++i) {  // every raptor open to a bite
        ObjAt(ObjectSlot(1 + i)).hit_cooldown = 0;
        ObjAt(ObjectSlot(1 + i)).hit_damage = 0;
    }
    Snapshot s;
    s.Take();
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        s.Put();
        Pass();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["members"] = Xh25WorkOf().pack;
    u32 bites = 0;
    for (u32 n = kRaptors + 1; n < kSlots; ++n) bites += ObjAt(ObjectSlot(n)).attack_hit >= 0;
    state.counters["bites_landed"] = bites;
    state.counters["raptors_hit"] = RaptorsHit();
}
BENCHMARK(BM_Xh25PackPass)->Unit(benchmark::kMicrosecond);

constexpr u32 kXh24Parts = 18, kXh24Anims = 27, kXh24Raptors = 8;
constexpr GuestAddr kXh24AnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr GuestAddr kXh24Box = 0x5E3000;

// The room: Xh24 in slot 0 set up on an 18-part body, its animations of
// two keys (the first 100 frames long) with the window `box`, 8 raptors ahead.
GuestAddr Xh24Room() {
    bench::CarveRoom(kXh24Raptors, 16);
    for (u32 n = 0; n <= kXh24Raptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 10;
    bench::ChainModel(kVsModel1, kXh24Parts, -100);
    bench::WholeWindow(kXh24Box, 600, 400, 400);
    const GuestAddr set = Fighter_Model(Xh24_Side(), kKTriAnimSet);
    bench::TwoKeyAnims(kXh24AnimRecords, 0x1000, kXh24Anims, kXh24Parts, set, kXh24Box);
    bench::RaptorRow(1, kXh24Raptors, kRaptorBody + kKRapSpheres);
    const GuestAddr xh = ObjectSlot(0);
    RoutineCall(rid::Xh24_Handler, xh);  // the set-up
    ObjAt(xh).anim_set = set;
    return xh;
}

void BM_Xh24BurstPass(benchmark::State& state) {
    const GuestAddr xh = Xh24Room();
    ObjAt(xh).state_word = 0x0701;  // the Burst's entry, then two running frames
    for (u32 f = 0; f < 3; ++f) RoutineCall(rid::Xh24_Handler, xh);
    bench::SlotSnapshot saved;
    saved.Take(kXh24Raptors + 1);
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        saved.Put();
        RoutineCall(rid::Xh24_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["action"] = ObjAt(xh).action;
    state.counters["raptors_hit"] = bench::RaptorsHit(1, kXh24Raptors);
}
BENCHMARK(BM_Xh24BurstPass)->Unit(benchmark::kMicrosecond);

// ---- Xh26 ------------------------------------------------------------------------------

constexpr u32 kXh26Parts = 18, kXh26Anims = 27, kXh26Raptors = 8;
constexpr GuestAddr kXh26AnimRecords = 0x6A0000, kXh26Box = 0x5E3000;

// The room: Xh26 in slot 0 on an 18-part body at the player's model, every
// animation of the set at 0x665D00 one long window reaching 8 raptors ahead.
GuestAddr Xh26Room() {
    bench::CarveRoom(kXh26Raptors, 16);
    for (u32 n = 0; n <= kXh26Raptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 12;
    bench::WholeWindow(kXh26Box, 600, 800, 800);
    bench::ChainModel(kPlayerModel, kXh26Parts, -100);
    bench::TwoKeyAnims(kXh26AnimRecords, 0x1000, kXh26Anims, kXh26Parts, kAnimSetWeapon, kXh26Box);
    bench::RaptorRow(1, kXh26Raptors, kRaptorBody + kKRapSpheres);
    const GuestAddr xh = ObjectSlot(0);
    Model_Setup(xh, kPlayerModel);
    return xh;
}

// Xh26's punch (power 120) in its window: the shot resolver against the 8
// raptors, and its attack-hit routine's flash and effect.
void BM_Xh26PunchPass(benchmark::State& state) {
    const GuestAddr xh = Xh26Room();
    RoutineCall(rid::Xh26_Handler, xh);  // Init
    ObjAt(xh).anim_set = kAnimSetWeapon;
    Anim_Start(xh, 7, 0, 0x40, 0);
    ObjAt(xh).state_word = 0x10701;  // the punch running
    bench::SlotSnapshot s;
    s.Take(kXh26Raptors + 1);
    // The effect pool too: each pass attaches the punch's effect.
    const GuestAddr pool = Gs().effect_objects;
    std::vector<u8> effects(EffectCount() * sizeof(EffectObject));
    std::memcpy(effects.data(), &g_ref<u8>(pool), effects.size());
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        s.Put();
        std::memcpy(&g_ref<u8>(pool), effects.data(), effects.size());
        RoutineCall(rid::Xh26_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["raptors_hit"] = bench::RaptorsHit(1, kXh26Raptors);
}
BENCHMARK(BM_Xh26PunchPass)->Unit(benchmark::kMicrosecond);

constexpr u32 kXh22Parts = 18, kXh22Anims = 27, kXh22Raptors = 8;
constexpr GuestAddr kXh22AnimRecords = 0x6A0000, kXh22AnimStride = 0x1000;
constexpr GuestAddr kXh22AnimSet = 0x665D00;
constexpr GuestAddr kXh22Box = 0x5E3000;

// The room: Xh22 in slot 0 on an 18-part body whose every animation carries
// one window 600 ahead of the body, 8 raptors around that point.
GuestAddr Xh22Room() {
    bench::CarveRoom(kXh22Raptors, 16);
    for (u32 n = 0; n <= kXh22Raptors; ++n) Obj_Init(n);
    Gs().game_type = 1;
    Gs().progress.character = 8;
    bench::WholeWindow(kXh22Box, 600, 400, 400);
    bench::ChainModel(kVsModel1, kXh22Parts, -100);
    bench::TwoKeyAnims(kXh22AnimRecords, kXh22AnimStride, kXh22Anims, kXh22Parts, kXh22AnimSet, kXh22Box);
    bench::RaptorRow(1, kXh22Raptors, kRaptorBody + kKRapSpheres);
    const GuestAddr xh = ObjectSlot(0);
    Model_Setup(xh, kVsModel1);
    return xh;
}

void BM_Xh22ShotPass(benchmark::State& state) {
    const GuestAddr xh = Xh22Room();
    RoutineCall(rid::Xh22_Handler, xh);  // Init
    ObjAt(xh).anim_set = kXh22AnimSet;
    ObjAt(xh).state_word = 0xE01;  // Shot
    for (u32 f = 0; f < 3; ++f) RoutineCall(rid::Xh22_Handler, xh);
    bench::SlotSnapshot saved;
    saved.Take(kXh22Raptors + 1);
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        saved.Put();
        RoutineCall(rid::Xh22_Handler, xh);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["action"] = ObjAt(xh).action;
    state.counters["attack_hit"] = ObjAt(xh).attack_hit;
    state.counters["raptors_hit"] = bench::RaptorsHit(1, kXh22Raptors);
}
BENCHMARK(BM_Xh22ShotPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
