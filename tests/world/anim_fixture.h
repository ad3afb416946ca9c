// Guest fixtures for the animation tests: objects in a small object array
// (slot 0 the player), bodies of n parts chained in the room's part pool,
// and animation records whose keys hold chosen durations and poses.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "guest/memory.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/guest_machine.h"
#include "world/animation.h"

namespace anim_test {

using Vec = std::array<i32, 3>;

// Test records below the heap, where no game table lies.
inline constexpr GuestAddr kObjects = 0x600000;  // object slots, 608 bytes each
inline constexpr u32 kSlots = 4;
inline constexpr GuestAddr kPartPool = 0x610000;  // 25 part slots per object slot
inline constexpr GuestAddr kAnims = 0x630000;     // animation records
inline constexpr GuestAddr kSet = 0x660000;       // an animation set
inline constexpr GuestAddr kLists = 0x668000;     // event lists and bitmaps

inline GuestAddr Slot(u32 n) { return kObjects + kObjectSize * n; }
inline ObjectRecord& O(u32 n) { return ObjAt(Slot(n)); }

// Reads and writes an i16 triple.
inline Vec Get(GuestAddr a) { return {g_i16(a), g_i16(a + 2), g_i16(a + 4)}; }
inline void Put(GuestAddr a, const Vec& v) {
    for (u32 c = 0; c < 3; ++c) g_set_i16(a + 2 * c, static_cast<i16>(v[c]));
}

// Part slot k of object slot s's share of the pool.
inline GuestAddr PartSlot(u32 s, u32 k) { return kPartPool + kPartSize * (kPartsPerObject * s + k); }

// A body of n parts for object slot s: a chain in the slot's share of the
// part pool, part 0 hanging from the object and part k from part k - 1.
inline void MakeBody(u32 s, u32 n) {
    ObjectRecord& o = O(s);
    o.part_count = n;
    o.parts = n ? PartSlot(s, 0) : 0;
    for (u32 k = 0; k < n; ++k) {
        const GuestAddr p = PartSlot(s, k);
        PartRecord& r = PartAt(p);
        r.flags = kPartUsed | kPartVisible;
        r.parent = k ? p - kPartSize : Slot(s);
        r.next = k + 1 < n ? p + kPartSize : 0;
        r.offset[0] = static_cast<i16>(10 * k);
        r.offset[1] = static_cast<i16>(20 * k);
        r.offset[2] = static_cast<i16>(30 * k);
    }
}
inline GuestAddr PartOf(u32 s, u32 k) { return PartSlot(s, k); }

// The pose of an object: root part offset, root position, then each part's angles.
inline std::vector<Vec> PoseOf(u32 s) {
    std::vector<Vec> v;
    const ObjectRecord& o = O(s);
    v.push_back(o.parts ? Get(o.parts + offsetof(PartRecord, offset)) : Vec{});
    v.push_back(Get(Slot(s) + offsetof(ObjectRecord, root_pos)));
    for (GuestAddr p = o.parts; p; p = PartAt(p).next) v.push_back(Get(p + offsetof(PartRecord, pitch)));
    return v;
}
// The same with the angles taken modulo 4096.
inline std::vector<Vec> PoseMod(u32 s) {
    std::vector<Vec> v = PoseOf(s);
    for (size_t m = 2; m < v.size(); ++m)
        for (i32& c : v[m]) c &= 0xFFF;
    return v;
}

// One key: its duration and its pose vectors (parts + 2 of them).
struct Key {
    i16 duration;
    std::vector<Vec> pose;
};

// A key of a body of `parts` parts: root offset, root position and one angle
// triple for every part, each made from a base by a small per-vector step.
inline Key MakeKey(i16 duration, u32 parts, Vec root_offset, Vec root_pos, Vec angles, Vec angle_step = {}) {
    Key k{duration, {root_offset, root_pos}};
    for (u32 p = 0; p < parts; ++p)
        k.pose.push_back({angles[0] + static_cast<i32>(p) * angle_step[0],
                          angles[1] + static_cast<i32>(p) * angle_step[1],
                          angles[2] + static_cast<i32>(p) * angle_step[2]});
    return k;
}

inline u32 KeyBytes(u32 parts) { return (6 * parts + 19) & ~3u; }

// Writes an animation record for a body of `parts` parts; the key count
// word may carry high bits beside the count.
inline GuestAddr MakeAnim(GuestAddr at, u32 parts, const std::vector<Key>& keys, GuestAddr events = 0,
                          GuestAddr bitmap = 0, u32 count_high = 0, GuestAddr boxes = 0) {
    AnimRecord& r = g_ref<AnimRecord>(at);
    r.key_count = static_cast<u32>(keys.size()) | count_high;
    r.events = events;
    r.attack_boxes = boxes;
    r.frame_flags = bitmap;
    r.unused10 = 0;
    for (u32 i = 0; i < keys.size(); ++i) {
        const GuestAddr k = at + sizeof(AnimRecord) + KeyBytes(parts) * i;
        g_set_i16(k, 0);
        g_set_i16(k + 2, keys[i].duration);
        for (u32 m = 0; m < keys[i].pose.size(); ++m) Put(k + 4 + 6 * m, keys[i].pose[m]);
    }
    return at;
}
inline GuestAddr KeyAddr(GuestAddr anim, u32 parts, u32 i) { return anim + sizeof(AnimRecord) + KeyBytes(parts) * i; }

// An event list: count, then {frame, sound id} entries.
inline GuestAddr MakeEvents(GuestAddr at, const std::vector<std::array<u16, 2>>& events) {
    g_set_u32(at, static_cast<u32>(events.size()));
    for (u32 i = 0; i < events.size(); ++i) {
        g_set_u16(at + 4 + 4 * i, events[i][0]);
        g_set_u16(at + 6 + 4 * i, events[i][1]);
    }
    return at;
}

// Room with an object array and a part pool, the objects active.
class AnimTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        Gs().objects = kObjects;
        Gs().parts = kPartPool;
        g_set_u32(kObjectCount, kSlots);
        g_set_u32(kPartCount, kSlots * kPartsPerObject);
        for (u32 s = 0; s < kSlots; ++s) {
            ObjectRecord& o = O(s);
            o.flags = kObjActive;
            o.slot = static_cast<u8>(s);
            o.scale_x = o.scale_y = o.scale_z = 4096;
        }
    }
};

}  // namespace anim_test
