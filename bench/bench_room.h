// The carved synthetic room and the part chain the benchmarks build on.
#pragma once
#include <cstring>
#include <vector>

#include "bench_guest.h"
#include "creatures/creature_records.h"
#include "creatures/raptor.h"
#include "gfx/core/geometry.h"
#include "guest/memory.h"
#include "state/object_record.h"
#include "world/objects.h"
#include "state/model_header.h"
#include "world/animation.h"
#include "state/room_header.h"
#include "state/room_pools.h"
#include "state/script_block.h"
#include "state/object_record.h"
#include "world/objects.h"
#include "world/pool_carving.h"

namespace bench {

// Where the synthetic room keeps its script block and its pools.
constexpr GuestAddr kRoomScript = 0x5E1000, kRoomPools = 0x900000;

// A fresh guest whose room has the given pool bytes, carved. The stage
// effect count stays as the image has it when none is given (negative).
inline void CarveRoom(u8 objects_minus1, u8 effect_objects, i32 stage_effects_minus1 = -1) {
    FreshGuest();
    RoomHeaderAt(kRoomHeader).script_block = kRoomScript;
    RoomHeaderAt(kRoomHeader).pool_block = kRoomPools;
    ScriptBlockAt(kRoomScript).objects_minus1 = objects_minus1;
    ScriptBlockAt(kRoomScript).effect_objects = effect_objects;
    if (stage_effects_minus1 >= 0)
        ScriptBlockAt(kRoomScript).stage_effects_minus1 = static_cast<u8>(stage_effects_minus1);
    Room_AllocObjects(kRoomHeader);
}

// A model of n parts in a chain at `at`: part 0 at its origin, each next one
// `step` up the y axis from its parent.
inline void ChainModel(GuestAddr at, u32 n, i16 step) {
    ModelAt(at).part_count = n;
    for (u32 j = 0; j < n; ++j) {
        ModelPartEntry& e = ModelPartAt(at, j);
        e.offset[1] = static_cast<i16>(j ? step : 0);
        e.parent = static_cast<i8>(static_cast<i32>(j) - 1);
    }
}

// `count` animations of two keys of `parts` parts, `stride` apart from
// `at`, each listed in the set at `set`: the first key lasts 100 frames and
// every one names the attack-box list `boxes` (0: none).
inline void TwoKeyAnims(GuestAddr at, u32 stride, u32 count, u32 parts, GuestAddr set, GuestAddr boxes) {
    const u32 key = (6 * parts + 19) & ~3u;
    for (u32 n = 0; n < count; ++n) {
        const GuestAddr a = at + stride * n;
        AnimRecord& r = g_ref<AnimRecord>(a);
        r.key_count = 2;
        r.attack_boxes = boxes;
        g_set_i16(a + sizeof(AnimRecord) + 2, 200);
        g_set_i16(a + sizeof(AnimRecord) + key + 2, 2);
        g_set_u32(set + 4 * n, a);
    }
}

// One window at `at` over every frame of an animation: a box `ahead` in
// front of the body, of the radius and half height given.
inline void WholeWindow(GuestAddr at, i16 ahead, i16 radius, i16 half_height) {
    AttackBox& b = g_ref<AttackBox>(at);
    b = AttackBox{};
    b.offset[2] = ahead;
    b.radius = radius;
    b.last = 255;
    b.part = 255;
    b.half_height = half_height;
}

// The wave characters' foes: n raptors of 14 parts in the slots from
// `first`, in a row ahead (x -700 by 200, z 600 by 50), hittable on the
// hit spheres at `spheres`.
inline void RaptorRow(u32 first, u32 n, GuestAddr spheres) {
    ChainModel(kRaptorModel, 14, -100);
    for (u32 i = 0; i < n; ++i) {
        const GuestAddr o = ObjectSlot(first + i);
        ObjectRecord& r = ObjAt(o);
        r.flags = kObjActive | kObjVisible | kObjTargetable;
        r.x = static_cast<i16>(-700 + 200 * static_cast<i32>(i));
        r.z = static_cast<i16>(600 + 50 * static_cast<i32>(i));
        Model_Setup(o, kRaptorModel);
        Obj_UpdateMatrix(o);
        ObjAt(o).hit_spheres = spheres;
    }
}

// How many of the `count` raptors of RaptorRow from slot `first` stand hit
// (top state 2).
inline u32 RaptorsHit(u32 first, u32 count) {
    u32 hits = 0;
    for (u32 i = 0; i < count; ++i) hits += ObjAt(ObjectSlot(first + i)).state == 2;
    return hits;
}

// The first `slots` object slots as they were, put back before each pass.
struct SlotSnapshot {
    std::vector<u8> bytes;
    void Take(u32 slots) {
        bytes.resize(slots * kObjectSize);
        std::memcpy(bytes.data(), &g_ref<u8>(ObjectSlot(0)), bytes.size());
    }
    void Put() const { std::memcpy(&g_ref<u8>(ObjectSlot(0)), bytes.data(), bytes.size()); }
};

}  // namespace bench
