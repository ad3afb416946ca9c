// Auto-targeting: the search for hittable objects inside a cone around the
// searcher's facing, sorted (objects whose fight flag is set after all the
// others, then nearest first) into the target list at 0x6F0000 and named in
// PlayerWork; and the twin weapon's two arms, each aiming at its own target.
#pragma once
#include "guest/types.h"

// Objects 1 .. count - 1 that are targetable (flags bit 3) and not excluded
// (bit 16) inside ((yaw - angle + half) mod 4096) <= 2 half: PlayerWork +0x00
// the first's distance squared (0xFFFFFFFF none), +0x04 the count, +0x08 the
// first 12 indices, +0x14 the first object (0 none).
void Target_Find(GuestAddr object, i32 half_angle) noexcept;
// Target list order (routine 0x47BF30 for Crt_qsort): fight flag 0 first,
// then distance squared ascending, unsigned.
i32 Target_Compare(GuestAddr a, GuestAddr b) noexcept;
// Twin arm 1 or 4 turns toward its own target (searched from the arm part at
// the body yaw turned 320 outwards), or toward its rest pose without one.
// The searcher's position and yaw are left moved: the caller restores them.
void Arm_Aim(GuestAddr object, u32 arm, i32 yaw) noexcept;
// Twin arm 1 or 4 goes back to rest.
void Arm_Relax(GuestAddr object, u32 arm) noexcept;
