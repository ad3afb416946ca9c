// One object pass of each wave-mode character in the benchmark room with 8
// raptors of 14 parts as targets: Hum in a live Gun10 window (its blow
// tests the raptors' spheres every frame and misses), and Vgun driving
// forward while turning, ramming, swivelling the turret, moving both tread
// strips and flying six homing missiles. Target under 50 us a pass each, no
// host allocation (counted in "host_allocs"). The objects, the missile
// records and the vehicle words are put back before every pass, so each
// pass runs the same frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "bench_room.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "extra/hum.h"
#include "extra/vgun.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "player/weapon_fire.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace {

constexpr u32 kRaptors = 8, kSlots = kRaptors + 1;
constexpr u32 kParts = 18, kAnims = 27;
constexpr GuestAddr kAnimRecords = 0x6A0000;  // one 0x400 block per animation
constexpr u32 kAnimBlock = 0x400;
constexpr GuestAddr kWindow = 0x6C0000, kSphere = 0x6C0100;
constexpr GuestAddr kPadHeld = 0x87DC08, kPadPressed = 0x87DC94;

// The room: the raptors 9000 ahead in a row, targetable, one sphere each on
// part 3; the character's files resident.
void Room(u32 character, u16 weapon, u32 core_file, u32 weapon_file) {
    bench::CarveRoom(static_cast<u8>(kSlots - 1), 16);
    for (u32 n = 0; n < kSlots; ++n) Obj_Init(n);
    Area0_SetTables();
    SetGeomScreen(512);
    GameState& g = Gs();
    g.game_type = 1;
    g.progress.character = static_cast<u8>(character);
    g.progress.weapon_word = weapon;
    g.loaded_core_file = static_cast<i16>(core_file);
    g.loaded_weapon_file = static_cast<i16>(weapon_file);
    g.loaded_sub_file = 531;
    bench::ChainModel(kRaptorModel, 14, -100);
    g_fill(kSphere, 0, 12);
    g_set_i16(kSphere + 6, 400);
    g_set_i16(kSphere + 8, 600);
    g_set_u8(kSphere + 10, 3);
    for (u32 i = 0; i < kRaptors; ++i) {
        const GuestAddr o = ObjectSlot(1 + i);
        Model_Setup(o, kRaptorModel);
        ObjectRecord& r = ObjAt(o);
        r.kind = 2;
        r.flags = kObjActive | kObjVisible | kObjTargetable;
        r.x = r.prev_x = static_cast<i16>(-7000 + 2000 * static_cast<i32>(i));
        r.z = r.prev_z = 9000;
        r.hit_spheres = kSphere;
        r.state_word = 1;
        Obj_UpdateMatrix(o);
    }
    const GuestAddr p = ObjectSlot(0);
    ObjAt(p).kind = static_cast<u8>(character == 9 ? 23 : 43);
    ObjAt(p).state_word = 0;
}

void Pads(u16 held, u16 pressed = 0) {
    g_set_u16(kPadHeld, held);
    g_set_u16(kPadPressed, pressed);
}

// Every animation: ten keys of 5 frames (Gun10 starts at key 8, frame 40,
// and ends at frame 60); the Gun10 animations carry a
// window over every frame 3000 ahead of part 3, short of the raptors.
void HumAnims() {
    const u32 key_bytes = (6 * kParts + 19) & ~3u;
    bench::ChainModel(kHumModel, kParts, -100);
    for (u32 n = 0; n < kAnims; ++n) {
        const GuestAddr at = kAnimRecords + kAnimBlock * n;
        g_fill(at, 0, kAnimBlock);
        g_ref<AnimRecord>(at).key_count = 11;
        for (u32 k = 0; k < 11; ++k) g_set_i16(at + sizeof(AnimRecord) + key_bytes * k + 2, k < 10 ? 10 : 2);
        g_set_u32(0x665D00 + 4 * n, at);
    }
    AttackBox& b = g_ref<AttackBox>(kWindow);
    b = AttackBox{};
    b.offset[2] = 3000;
    b.radius = 300;
    b.last = 255;
    b.part = 3;
    b.half_height = 400;
    for (const u32 n : {13u, 14u}) g_ref<AnimRecord>(kAnimRecords + kAnimBlock * n).attack_boxes = kWindow;
}

void BM_HumGun10Pass(benchmark::State& state) {
    Room(9, 16, 22 + 9, kWeaponBaseFile[9] + 16);
    HumAnims();
    const GuestAddr h = ObjectSlot(0);
    Pads(0);
    RoutineCall(rid::Hum_Handler, h);  // start-up
    PlayerWorkOf(h).target = ObjectSlot(1);
    ObjAt(h).state_word = 0xA01;  // Gun10
    RoutineCall(rid::Hum_Handler, h);
    std::vector<u8> objects(kSlots * kObjectSize);
    std::memcpy(objects.data(), &g_ref<u8>(h), objects.size());
    const KRexWork work = HumWork();

    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(h), objects.data(), objects.size());
        HumWork() = work;
        Pads(0);
        RoutineCall(rid::Hum_Handler, h);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    state.counters["action"] = ObjAt(h).action;
    state.counters["result"] = ObjAt(h).attack_hit & 0xFF;  // 254: a live window that missed
}
BENCHMARK(BM_HumGun10Pass)->Unit(benchmark::kMicrosecond);

void BM_VgunDriveSixMissilesPass(benchmark::State& state) {
    Room(3, 12, 22 + 3, kWeaponBaseFile[3] + 12);
    bench::ChainModel(kPlayerModel, 2, -800);
    const GuestAddr v = ObjectSlot(0);
    Pads(0);
    RoutineCall(rid::Vgun_Handler, v);  // start-up
    // Six missiles in flight.
    for (u32 i = 0; i < kVgunMissiles; ++i) {
        PlayerWorkOf(v).missile_cooldown = 0;
        Pads(0x10);
        RoutineCall(rid::Vgun_Handler, v);
    }
    ObjAt(v).x = ObjAt(v).z = 0;
    std::vector<u8> objects(kSlots * kObjectSize);
    std::memcpy(objects.data(), &g_ref<u8>(v), objects.size());
    std::vector<u8> missiles(kObjEffAllocCount * kObjEffSize);
    std::memcpy(missiles.data(), &g_ref<u8>(ObjEffSlot(0)), missiles.size());
    std::array<u8, 4 * kObjEffAllocCount> homing{};
    std::memcpy(homing.data(), &g_ref<u8>(kHomingTable), homing.size());
    std::array<u8, 8> words{};
    std::memcpy(words.data(), &g_ref<u8>(kVgunTreadA), words.size());

    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        std::memcpy(&g_ref<u8>(v), objects.data(), objects.size());
        std::memcpy(&g_ref<u8>(ObjEffSlot(0)), missiles.data(), missiles.size());
        std::memcpy(&g_ref<u8>(kHomingTable), homing.data(), homing.size());
        std::memcpy(&g_ref<u8>(kVgunTreadA), words.data(), words.size());
        Pads(0x1000 | 0x2000 | 0x04);
        RoutineCall(rid::Vgun_Handler, v);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
    u32 flying = 0;
    for (u32 i = 0; i < kObjEffAllocCount; ++i) flying += ObjEffAt(ObjEffSlot(i)).flags & 1;
    state.counters["missiles"] = flying;
}
BENCHMARK(BM_VgunDriveSixMissilesPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
