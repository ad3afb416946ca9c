// The small record and animation helpers the raptor and Ovi modules share:
// the object at an address, its position, its local move, its posture word,
// animation starts and steps, the floor under a jumper, and the constants
// they use.
#pragma once
#include <cstddef>

#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/floors.h"
#include "world/objects.h"

namespace creature_kit {

inline constexpr u32 kLoop = 1, kFast = 4, kSlow = 8, kRoot = 0x40;  // animation start flags
inline constexpr i32 kFloorDivisor = -1000;                         // y per floor level
inline constexpr u32 kAnimWord = 0x7C;  // cleared for a start without pose blend

inline ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
inline GuestAddr Pos(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, x); }
inline void MoveZero(GuestAddr r) noexcept {
    O(r).move[0] = 0;
    O(r).move[1] = 0;
    O(r).move[2] = 0;
}
inline i16& Posture(GuestAddr r) noexcept { return O(r).hit_marks; }
inline void Start(GuestAddr r, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    Anim_Start(r, anim, key, flags, blend);
}
inline void StartFresh(GuestAddr r, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    g_set_u32(r + kAnimWord, 0);
    Anim_Start(r, anim, key, flags, blend);
}
inline bool Advance(GuestAddr r) noexcept { return Anim_Step(r) != 0; }
// The height of the floor under the creature, probed from high below (an
// upward query), as the jump machines take it.
inline i16 FloorUnder(GuestAddr r) noexcept {
    const GuestAddr probe = Scratch_Alloc(8);
    g_set_i16(probe + 0, O(r).x);
    g_set_i16(probe + 2, 31000);
    g_set_i16(probe + 4, O(r).z);
    const i16 h = static_cast<i16>(Floor_Height(probe, Pos(r), 0x40, 0));
    Scratch_Free(8);
    return h;
}

}  // namespace creature_kit
