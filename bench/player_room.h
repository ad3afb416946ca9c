// The walking player of the benchmarks: his model and animations, the
// progress his set-up reads, a walled room with a floor and standing figures
// spread over it (the benchmarks that use it link the collision data encoders).
#pragma once
#include <vector>

#include "bench_room.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "player/player.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "support/collision_data.h"
#include "world/animation.h"
#include "world/objects.h"
#include "world/room_load.h"

namespace bench {

inline constexpr GuestAddr kPlayerModel = 0x662500, kPlayerAnimSet = 0x665D00, kPlayerAnims = 0x640000;
inline constexpr GuestAddr kFigureModel = 0x672000;
inline constexpr u32 kPlayerParts = 15, kPlayerAnimBlock = 0x100, kPlayerAnimCount = 93;

// The player's chain model and every animation of both sets: two keys, the
// first 40 frames long; the progress his set-up reads.
inline void PlayerBody() {
    ChainModel(kPlayerModel, kPlayerParts, -100);
    const u32 key = (6 * kPlayerParts + 19) & ~3u;
    for (u32 n = 0; n < kPlayerAnimCount; ++n) {
        const GuestAddr a = kPlayerAnims + kPlayerAnimBlock * n;
        g_set_u32(kPlayerAnimSet + 4 * n, a);
        g_set_u32(a, 2);
        g_set_i16(a + sizeof(AnimRecord) + 2, 80);
        g_set_i16(a + sizeof(AnimRecord) + key + 2, 2);
    }
    GameState& gs = Gs();
    gs.loaded_core_file = 22;
    gs.loaded_weapon_file = static_cast<i16>(kWeaponBaseFile[0] + 1);
    gs.loaded_sub_file = 531;
    gs.progress.weapon_word = 1;
    gs.progress.health0 = 1200;
    gs.entry_pos[2] = -20000;
}

// A walled room with a floor, and a few wall segments along the way.
inline void WalledFloor() {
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
}

// Figures of the 8-part chain model in slots first..first+count-1, standing
// 3000 apart over the room, with collision cylinders; n counts them from 1.
inline void StandingFigures(u32 first, u32 count) {
    ChainModel(kFigureModel, 8, -100);
    for (u32 n = 1; n <= count; ++n) {
        const GuestAddr o = ObjectSlot(first + n - 1);
        ObjectRecord& r = ObjAt(o);
        r.flags = kObjActive | kObjVisible;
        r.x = r.prev_x = static_cast<i16>(-12000 + 3000 * static_cast<i32>(n % 8));
        r.z = r.prev_z = static_cast<i16>(-24000 + 3000 * static_cast<i32>(n / 8));
        r.cylinders_a = kGenericCylinders;
        r.cylinders_b = kGenericCylindersLow;
        Model_Setup(o, kFigureModel);
        Obj_UpdateMatrix(o);
    }
}

// The player in slot 0 enters and walks with up held.
inline void EnterWalking() {
    const GuestAddr p = ObjectSlot(0);
    ObjAt(p).state_word = 0;
    Player_Handler(p);
    g_set_u16(kPad1HeldOn, 0x1000);
    for (int i = 0; i < 4; ++i) Player_Handler(p);
}

}  // namespace bench
