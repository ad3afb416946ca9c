// One Player_Handler frame of a walking player in a room of 40 objects
// (target under 50 us): the state dispatch, the walk, the move, the feet,
// the object test against 39 other figures and the wall test in a walled room.
#include <benchmark/benchmark.h>

#include "bench_room.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "player/player.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/model_header.h"
#include "state/object_record.h"
#include "state/room_header.h"
#include "state/script_block.h"
#include "support/collision_data.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"

namespace {

constexpr GuestAddr kModel = 0x662500, kSet = 0x665D00, kAnims = 0x640000;
constexpr u32 kParts = 15, kAnimBlock = 0x100, kAnimCount = 93;

// Every animation of both sets: two keys, the first 40 frames long.
void Anims() {
    const u32 key = (6 * kParts + 19) & ~3u;
    for (u32 n = 0; n < kAnimCount; ++n) {
        const GuestAddr a = kAnims + kAnimBlock * n;
        g_set_u32(kSet + 4 * n, a);
        g_set_u32(a, 2);
        g_set_i16(a + sizeof(AnimRecord) + 2, 80);
        g_set_i16(a + sizeof(AnimRecord) + key + 2, 2);
    }
}

void Room() {
    bench::CarveRoom(39, 16, 3);
    Area0_SetTables();
    bench::ChainModel(kModel, kParts, -100);
    Anims();
    GameState& gs = Gs();
    gs.loaded_core_file = 22;
    gs.loaded_weapon_file = static_cast<i16>(kWeaponBaseFile[0] + 1);
    gs.loaded_sub_file = 531;
    gs.progress.weapon_word = 1;
    gs.progress.health0 = 1200;
    gs.entry_pos[2] = -20000;

    // A walled room with a floor, and a few wall segments along the way.
    std::vector<CollGroupDesc> groups;
    CollGroupDesc walls = Outline({{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}}, 1);
    walls.mask = kCollMaskNotFloor;
    groups.push_back(walls);
    CollGroupDesc floor = Outline({{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}}, 1);
    floor.kind = 0x41;
    floor.flags.assign(4, 0);
    groups.push_back(floor);
    for (i16 k = 0; k < 8; ++k) {
        CollGroupDesc w = Polyline({{static_cast<i16>(3000 + 100 * k), static_cast<i16>(-25000 + 5000 * k)},
                                    {static_cast<i16>(5000 + 100 * k), static_cast<i16>(-25000 + 5000 * k)}},
                                   1);
        w.mask = kCollMaskNotFloor;
        groups.push_back(w);
    }
    SetCollisionGroups(groups);

    // 39 standing figures spread over the room, with collision cylinders.
    bench::ChainModel(0x672000, 8, -100);
    for (u32 i = 1; i < 40; ++i) {
        const GuestAddr o = gs.objects + kObjectSize * i;
        ObjectRecord& r = ObjAt(o);
        r.flags = kObjActive | kObjVisible;
        r.x = r.prev_x = static_cast<i16>(-12000 + 3000 * static_cast<i32>(i % 8));
        r.z = r.prev_z = static_cast<i16>(-24000 + 3000 * static_cast<i32>(i / 8));
        r.cylinders_a = kGenericCylinders;
        r.cylinders_b = kGenericCylindersLow;
        Model_Setup(o, 0x672000);
        Obj_UpdateMatrix(o);
    }

    // The player enters and walks.
    const GuestAddr p = gs.objects;
    ObjAt(p).state_word = 0;
    Player_Handler(p);
    g_set_u16(kPad1HeldOn, 0x1000);
    for (int i = 0; i < 4; ++i) Player_Handler(p);
}

void BM_PlayerHandlerWalking(benchmark::State& state) {
    Room();
    const GuestAddr p = Gs().objects;
    u32 frames = 0;
    for (auto _ : state) {
        Player_Handler(p);
        // Keep the walk going: back to the start every so often.
        if (++frames % 100 == 0) ObjAt(p).z = -20000;
    }
    if ((ObjAt(p).state_word & 0xFF00) != 0x0200) state.SkipWithError("the player is not walking");
}
BENCHMARK(BM_PlayerHandlerWalking);

}  // namespace

BENCHMARK_MAIN();
