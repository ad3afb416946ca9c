// The helpers the Allo's three files share (allo.cpp, allo_attacks.cpp,
// allo_reactions.cpp): its StateWords, the hit marks it reads, and the small
// steps every routine of the family takes. Each file opens with
// `using namespace allo_kit;` beside creature_kit.
#pragma once
#include <cstddef>

#include "creatures/allo.h"
#include "creatures/creature_kit.h"
#include "guest/runtime.h"
#include "guest/types.h"
#include "gfx/core/motion_math.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/lights.h"

namespace allo_kit {

using namespace creature_kit;

// StateWords (top state, action, step, variant from the low byte up).
inline constexpr u32 kIdle = 0x0001, kIdleAgain = 0x00030001, kWalk = 0x0101, kRun = 0x0201, kLeap = 0x0301,
                     kTurn = 0x0401, kBack = 0x0501, kRoar = 0x0601, kAnger = 0x0801, kBite = 0x0901, kLunge = 0x0A01,
                     kSnapUp = 0x0B01, kSnap = 0x0C01, kToss = 0x0D01, kSidestep = 0x0E01, kDash = 0x0F01;
inline constexpr u32 kFlinch = 0x0102, kStagger = 0x0202, kFall = 0x0302, kDiePlain = 0x0103;

inline constexpr u16 kMarkReacting = 1u << 0, kMarkLying = 1u << 1, kMarkAirborne = 1u << 2;
inline constexpr u32 kWallMask = 64;

inline AlloView& V(GuestAddr a) noexcept { return AlloAt(a); }

inline bool Rage(GuestAddr a) noexcept { return (V(a).view.own_bits & kAlloRage) != 0; }
inline i64 Dist(GuestAddr a) noexcept { return O(a).zone_distance; }
inline bool PlayerLying() noexcept { return (O(PlayerObj()).hit_marks & kMarkLying) != 0; }
inline bool NoGrabs() noexcept { return Flag_Check(kFlagNoGrabAttacks) != 0; }
inline bool Pushed(GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    return o.wall_dx != 0 || o.wall_dy != 0 || o.wall_dz != 0;
}

// One animation step: true when the animation is over (this frame or before).
inline bool Step(GuestAddr a) noexcept {
    const bool ended = Anim_Step(a) != 0;
    return ended || (O(a).anim_flags & kAnimStopped) != 0;
}
inline i32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }
inline void Set(GuestAddr a, u32 state_word) noexcept { O(a).state_word = state_word; }
inline void SetVariant(GuestAddr a, u32 state_word, u32 variant) noexcept { Set(a, state_word | variant << 24); }
inline void Speed(GuestAddr a, i32 plain, i32 plain_step, i32 rage, i32 rage_step) noexcept {
    const bool r = Rage(a);
    Value_Approach(a + offsetof(ObjectRecord, move) + 4, r ? rage_step : plain_step, r ? rage : plain);
}
inline void Window(GuestAddr a, i32 first, i32 last) noexcept {
    const i32 f = Frame(a);
    if (f >= first && f <= last) {
        V(a).view.own_bits |= kAlloAttacking;
        O(a).hit_cooldown = 0;
    }
}
inline void Effect(GuestAddr a, GuestAddr descriptor) noexcept { Effect_Attach(a, descriptor); }
inline void Flash(GuestAddr a, GuestAddr record) noexcept { Flash_Play(a, record); }

// The choice of backing away from the nearer wall side, flipped by chance.
inline void BackAway(GuestAddr a) noexcept {
    u32 v = Wall_Dist(a, -1024, kWallMask) < Wall_Dist(a, 1024, kWallMask) ? 0 : 1;
    if (R8() < 64) v ^= 1;
    SetVariant(a, kBack, v);
}

}  // namespace allo_kit
