// Floors, wall rays and the effect objects' wall test, over the same
// CollisionGroups as the wall collision.
//
// A group's outline (its n + 1 points, closed) is also a floor or a ceiling:
// its bottom height is -k x 1000 for the lowest layer bit k it has, its top
// -(k + 1) x 1000 for the highest; a ramp group slopes from one to the other
// along x or z. Heights are y values, so a larger y lies lower. Points are
// guest addresses of three i16 (x, y, z); an object's position (+0x40) is one.
#pragma once
#include "guest/types.h"

// Floor_Cross results besides 0 (a floor crossed).
inline constexpr u32 kFloorNone = 0xFFFF;         // no floor crossed
inline constexpr u32 kFloorSpecial = 0xFFFFFFFE;  // -2: the floor crossed is a special one

// The floor (moving down, P1.y < P2.y) or ceiling met on the move from P1 to
// P2 among the groups not sharing a bit with mask | 1, as a zero-extended
// 16-bit height: 0x8300 (-32000) when moving down meets none, 0 when moving
// up (or level) meets none. out (0 or a byte) gets the chosen group's mask
// byte, 0 when none.
u32 Floor_Height(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept;
// How many outline edges of a group the ray (four i16 x1, z1, x2, z2) meets,
// by the vertex rule: an edge starting on the line x = x1 is not counted, one
// ending on it counts when the outline goes on to the other side.
u32 Poly_RayCount(GuestAddr group, GuestAddr ray) noexcept;
// The point where the move from P1 to P2 crosses a floor height: 0 and the
// point (three i16) at out, kFloorSpecial when that floor is special,
// kFloorNone when none is crossed (both heights in the same hundred included).
u32 Floor_Cross(GuestAddr p1, GuestAddr p2, GuestAddr out, u32 mask) noexcept;
// The squared distance from the object to the nearest wall of its layer on a
// 30000-unit ray at yaw + angle; 0x7FFFFFFF when none.
u32 Wall_Dist(GuestAddr obj, i32 angle, u32 mask) noexcept;
// Of four rays from the object (toward +z, +x, -z, -x) the one whose nearest
// wall is farthest: that wall point (x, 0, z as three i16) at out, (0, 0, 0)
// when that ray meets none. 0.
u32 Wall_Farthest(GuestAddr obj, GuestAddr out, u32 mask) noexcept;
// An effect object's move of this frame against the walls of its layer: 0,
// or 1 + (group << 24) + (segment << 16) for the first wall crossed from its
// front side.
u32 Eff_WallHit(u32 effect) noexcept;
