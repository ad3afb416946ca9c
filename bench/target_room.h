// A walled room of targetable figures ahead of the player, for the shot and
// weapon-effect benchmarks (they link the collision data encoders).
#pragma once
#include <vector>

#include "bench_room.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "support/collision_data.h"
#include "world/objects.h"

namespace bench {

inline constexpr GuestAddr kTargetModel = 0x672000;

// A walled room of `targets` figures ahead of the player (slot 0 at the origin,
// facing +z), each with `spheres` hit spheres on its parts, and `effects`
// effect-object slots.
inline void TargetRoom(u32 targets, u32 spheres, u32 effects) {
    CarveRoom(31, effects, 3);

    std::vector<CollGroupDesc> groups;
    CollGroupDesc walls = Outline({{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}}, 1);
    walls.mask = kCollMaskNotFloor;
    groups.push_back(walls);
    for (i16 k = 0; k < 8; ++k) {
        CollGroupDesc w = Polyline({{static_cast<i16>(-9000 + 2000 * k), -2000},
                                    {static_cast<i16>(-8500 + 2000 * k), -2000}},
                                   1);
        w.mask = kCollMaskNotFloor;
        groups.push_back(w);
    }
    SetCollisionGroups(groups);

    ChainModel(kTargetModel, 4, -300);
    const GuestAddr objects = Gs().objects;
    ObjAt(objects).flags = kObjActive;
    for (u32 i = 1; i <= targets; ++i) {
        const GuestAddr o = objects + kObjectSize * i;
        ObjectRecord& r = ObjAt(o);
        r.flags = kObjActive | kObjVisible | kObjTargetable;
        r.x = static_cast<i16>(-900 + 60 * static_cast<i32>(i));
        r.z = static_cast<i16>(3000 + 400 * static_cast<i32>(i));
        Model_Setup(o, kTargetModel);
        Obj_UpdateMatrix(o);
        const GuestAddr list = Crt_malloc(12 * spheres);
        for (u32 s = 0; s < spheres; ++s) {
            g_ref<HitSphere>(list + 12 * s) =
                HitSphere{{0, 0, 0}, 250, 300, static_cast<u8>(s % 4), static_cast<u8>(s + 1 < spheres ? 1 : 0)};
        }
        ObjAt(o).hit_spheres = list;
    }
}

}  // namespace bench
