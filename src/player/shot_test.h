// The shot test: one shot, blow or blast given as a matrix (whose transpose
// maps world vectors into the shot's frame), an origin and an attack kind.
// It gathers the hit spheres of every hittable object into the shot's frame,
// sorts them by depth less radius, tests each against the kind's cone,
// checks walls, and writes the hit fields of what it hits.
//
// The hit list lives at 0x74E380 with room for 32 entries; the scratch
// effect object of the thrown objects follows it, so a shot that gathers
// more spheres carries on in a block of the scratch stack (up to 512).
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kSubHitEffect = 0x67DAB0;  // the effect kinds 17 and 30 attach to the player
inline constexpr u32 kHitListMax = 512;

// Number of objects hit.
u32 Weapon_Hit(GuestAddr matrix, GuestAddr origin, u32 kind) noexcept;
// Sorts entries first..last of a HitEntry list ascending by key, unsigned.
void Hit_Sort(GuestAddr list, i32 first, i32 last) noexcept;
// The lateral cone test: range and widths are (near | far << 16); apex is
// three i16 (lateral, vertical, depth); point is i16 x, depth, z, radius.
u32 Cone_HitX(u32 range, u32 widths, GuestAddr apex, GuestAddr point) noexcept;
// The vertical cone test on a point's depth (+2) and vertical (+4).
u32 Cone_HitZ(u32 range, u32 heights, GuestAddr apex, GuestAddr point) noexcept;
// One more shot on the hit counter of the results screen.
void Stat_Shot() noexcept;
