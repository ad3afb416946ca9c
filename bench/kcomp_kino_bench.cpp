// One object pass of a full versus room of 32 slots: a KComp fighter
// (slot 1) in its leap and a KIno fighter (slot 2) in its bite, both in a
// live window that tests the other's hit spheres every frame and misses,
// and 29 KComp pack members running at the KIno, half of them on the odd
// life frames that test their bite. Target under 300 us a pass, no host
// allocation (counted in "host_allocs"). The object records and work blocks
// are put back before every pass, so each pass runs the same frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "extra/kcomp.h"
#include "extra/kino.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/area_tables.h"
#include "world/objects.h"

namespace {

constexpr u32 kSlots = 32, kParts = 18, kAnims = 27;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x1000 block per animation
constexpr GuestAddr kWindow = 0x6C0000;
constexpr u16 kAttackHeld = 0x0020;  // the leap and the bite

void Fighters(GuestAddr model, u32 set_offset) {
    bench::ChainModel(model, kParts, -100);
    bench::TwoKeyAnims(kAnimRecords, 0x1000, kAnims, kParts, model + set_offset, kWindow);
}

// Every active object but the player, in slot order, as the object pass runs them.
void Pass() {
    g_set_u16(KComp_Side(0).pad_held, kAttackHeld);
    g_set_u16(KIno_Side(1).pad_held, kAttackHeld);
    for (u32 n = 1; n < ObjectCount(); ++n) {
        const GuestAddr a = ObjectSlot(n);
        if (ObjAt(a).flags & kObjActive) RoutineCall(Kind_Routine(KindTable::Objects, ObjAt(a).kind), a);
    }
}

void BM_KCompKinoSwarmPass(benchmark::State& state) {
    bench::CarveRoom(kSlots - 1, 16, 3);
    for (u32 n = 0; n <= 2; ++n) Obj_Init(n);
    Gs().first_enemy_slot = 2;
    Area9_SetTables();
    SetGeomScreen(512);
    Gs().game_type = 2;
    // A window over the whole animation reaching behind the attacker: live every frame, it never lands.
    AttackBox& b = g_ref<AttackBox>(kWindow);
    b = AttackBox{};
    b.offset[2] = -3000;
    b.radius = 300;
    b.last = 255;
    b.part = 255;
    b.half_height = 400;
    Fighters(KComp_Side(0).model, kKCompAnimSet);
    Fighters(KIno_Side(1).model, kKInoAnimSet);
    ObjAt(ObjectSlot(0)).flags = kObjActive;
    const i16 zs[2] = {-1500, 1500};
    const u8 kinds[2] = {39, 42};
    for (u32 i = 0; i < 2; ++i) {
        ObjectRecord& o = ObjAt(ObjectSlot(1 + i));
        o.kind = kinds[i];
        o.z = o.prev_z = zs[i];
        o.yaw = static_cast<i16>(i ? 2048 : 0);  // facing each other
        o.state_word = 0;
    }
    g_set_u16(kRand8State, 0x2468);
    Pass();  // start-up
    Pass();  // the foe's position into the work block
    while (KCompWorkOf(KComp_Side(0)).live < static_cast<i16>(kSlots - 3)) KComp_Summon(KComp_Side(0), ObjectSlot(1));
    for (u32 f = 0; f < 4; ++f) Pass();  // into the leap, the bite and the members' run
    // Half the members on an odd life, none near their end.
    for (u32 n = 3; n < kSlots; ++n) ObjAt(ObjectSlot(n)).variant = static_cast<u8>(40 + (n & 1));

    std::vector<u8> objects(kSlots * kObjectSize), works(sizeof(KCompWork) + sizeof(KInoWork));
    std::memcpy(objects.data(), &g_ref<u8>(ObjectSlot(0)), objects.size());
    std::memcpy(works.data(), &KCompWorkOf(KComp_Side(0)), sizeof(KCompWork));
    std::memcpy(works.data() + sizeof(KCompWork), &KInoWorkOf(KIno_Side(1)), sizeof(KInoWork));

    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(ObjectSlot(0)), objects.data(), objects.size());
        std::memcpy(&KCompWorkOf(KComp_Side(0)), works.data(), sizeof(KCompWork));
        std::memcpy(&KInoWorkOf(KIno_Side(1)), works.data() + sizeof(KCompWork), sizeof(KInoWork));
        Pass();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    // What the pass ran: both fighters in their attacks, the members alive.
    state.counters["kcomp_action"] = ObjAt(ObjectSlot(1)).action;
    state.counters["kino_action"] = ObjAt(ObjectSlot(2)).action;
    state.counters["members"] = KCompWorkOf(KComp_Side(0)).live;
    state.counters["kino_result"] = ObjAt(ObjectSlot(2)).attack_hit & 0xFF;
}
BENCHMARK(BM_KCompKinoSwarmPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
