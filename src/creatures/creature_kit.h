// The kit of every creature family: each family file opens with
// `using namespace creature_kit;` and takes its small helpers from here, one
// definition each: the object at an address, its position and steering point,
// the player, its local move, its posture word, animation starts and steps,
// the token, the floor the player stands on, the "back turned" test, the
// count-downs, the forward speed, the floor under a jumper, the saturating
// health loss and the held player's scaled loss with its game over.
// Animation start flags are world/animation.h's (kAnimLoop, kAnimRootMotion,
// kAnimFast, kAnimSlow).
#pragma once
#include <cstddef>
#include <cstdlib>

#include "creatures/creature_records.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "guest/types.h"
#include "player/player_hits.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/game_over.h"
#include "gfx/core/motion_math.h"
#include "world/objects.h"

namespace creature_kit {

inline constexpr i32 kFloorDivisor = -1000;  // y per floor level
inline constexpr u32 kAnimWord = 0x7C;       // cleared for a start without pose blend

inline ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
inline GuestAddr Pos(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, x); }
// The steering point the zone tracker keeps for the creature.
inline GuestAddr Steer(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, zone_target); }
inline GuestAddr PlayerObj() noexcept { return Gs().objects; }
inline u32 R8() noexcept { return Rand8() & 0xFF; }
// Some creature holds the one-attacker token.
inline bool Token() noexcept { return (CreatureBits() & kCreatureToken) != 0; }
// The creature and the player stand on the same floor level.
inline bool SameFloor(GuestAddr a) noexcept { return O(a).floor_layer == O(PlayerObj()).floor_layer; }
// The player faces the way the creature faces (its back to the creature):
// |Angle_Diff(creature yaw, player yaw)| below a quarter turn.
inline bool PlayerFacesAway(GuestAddr a) noexcept { return std::abs(Angle_Diff(O(a).yaw, O(PlayerObj()).yaw)) < 1024; }

inline void MoveZero(GuestAddr r) noexcept {
    O(r).move[0] = 0;
    O(r).move[1] = 0;
    O(r).move[2] = 0;
}
// The forward speed approaches the target by the step.
inline void SpeedToward(GuestAddr a, i32 step, i32 target) noexcept {
    Value_Approach(a + offsetof(ObjectRecord, move) + 4, step, target);
}
// The yaw turns toward the target by at most the step; the turn made.
inline i32 TurnToward(GuestAddr a, i32 target, i32 step) noexcept {
    ObjectRecord& o = O(a);
    const i32 t = Angle_Approach(o.yaw, step, target);
    o.yaw = static_cast<i16>((o.yaw + t) & 4095);
    return t;
}
inline u32 Slot(GuestAddr a) noexcept { return O(a).slot; }
inline void HeadMode(GuestAddr a, u32 mode) noexcept { g_set_u32(a + kObjHeadModeWord, mode); }
// A timer counts down by 1 a frame while it is not 0.
template <typename T>
inline void CountDown(T& v) noexcept {
    if (v != 0) v = static_cast<T>(v - 1);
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
// The floor height under a point (three i16), probed upward from below it
// among the groups clear of the mask: 0 when there is none.
inline u32 FloorBelow(GuestAddr point, u32 mask) noexcept {
    const GuestAddr probe = Scratch_Alloc(8);
    g_set_i16(probe + 0, g_i16(point + 0));
    g_set_i16(probe + 2, 31000);
    g_set_i16(probe + 4, g_i16(point + 4));
    const u32 h = Floor_Height(probe, point, mask, 0);
    Scratch_Free(8);
    return h;
}
// The height of the floor under the creature (the groups clear of 0x40), as
// the jump machines take it.
inline i16 FloorUnder(GuestAddr r) noexcept { return static_cast<i16>(FloorBelow(Pos(r), 0x40)); }

// The player's holder (the creature that holds the player, 0 none).
inline GuestAddr HolderOf(GuestAddr player) noexcept { return g_ref<PlayerWork>(player + kCreatureViewAt).holder; }
// A point (three i16) moves `d` units along the yaw (in x and z).
inline void PointAlong(GuestAddr point, i32 yaw, i16 d) noexcept {
    const GuestAddr v = Scratch_Alloc(16);
    g_set_i16(v + 0, 0);
    g_set_i16(v + 2, 0);
    g_set_i16(v + 4, d);
    Vec_RotY(v + 8, v, yaw);
    g_set_i16(point + 0, static_cast<i16>(g_i16(point + 0) + g_i16(v + 8)));
    g_set_i16(point + 4, static_cast<i16>(g_i16(point + 4) + g_i16(v + 12)));
    Scratch_Free(16);
}
inline void PushAlong(GuestAddr r, i32 yaw, i16 d) noexcept { PointAlong(Pos(r), yaw, d); }

// Health less a loss, stopping at -32768 (never wrapping round to a heal).
inline i16 HpLess(i32 hp, u32 loss) noexcept { return Health_Less(hp, loss); }
// The held player loses the scaled damage; the game ends at once below 0.
inline void HurtHeld(u16 damage) noexcept {
    Damage_TakeScaled(PlayerObj(), damage);
    if (O(PlayerObj()).health < 0) GameOver_Start(0);
}

// The hold: the creature moved by the player's wall push of this frame, then
// the player on the creature's place and facing.
inline void HoldPlayer(GuestAddr creature, GuestAddr player) noexcept {
    ObjectRecord& a = O(creature);
    ObjectRecord& p = O(player);
    a.x = static_cast<i16>(a.x + p.wall_dx);
    a.y = static_cast<i16>(a.y + p.wall_dy);
    a.z = static_cast<i16>(a.z + p.wall_dz);
    p.x = a.x;
    p.y = a.y;
    p.z = a.z;
    p.yaw = a.yaw;
}
// The held player's body follows his position: links, matrix, walls.
inline void SyncHeld(GuestAddr player) noexcept {
    Obj_SyncLinks(player);
    Obj_UpdateMatrix(player);
    Obj_CollideWalls(player);
}
// The player on the creature's place and facing, synced.
inline void PlaceHeld(GuestAddr creature, GuestAddr player) noexcept {
    const ObjectRecord& a = O(creature);
    ObjectRecord& p = O(player);
    p.x = a.x;
    p.y = a.y;
    p.z = a.z;
    p.yaw = a.yaw;
    SyncHeld(player);
}

}  // namespace creature_kit
