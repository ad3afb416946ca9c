// Motion and angle maths of the game world: distances and yaws between
// points on the 12-bit angle circle (4096 a turn), and the one-byte latch
// through which a remapped footstep reaches the stage effect that splashes.
// A point is the guest address of three i16 (x, y, z); an object's position
// at ObjectRecord +0x40 serves as one.
#pragma once
#include "guest/types.h"

// The splash latch: the foot a remapped footstep posts (1 or 2; 225 or 226
// from the splash ids), 0 when none is waiting.
inline constexpr GuestAddr kSplashFoot = 0x74B16C;

// The distance between two points: the refined square root of
// dx² + dy² + dz² of the absolute differences, summed in 32 bits.
u32 Camera_Distance(GuestAddr a, GuestAddr b) noexcept;
// The yaw from one point to another (0 along +z, 1024 along +x), masked to
// 12 bits.
u32 Angle_XZ(GuestAddr from, GuestAddr to) noexcept;
// A value whose low byte is not 0 is posted (its low byte) and 0 returned; a
// value whose low byte is 0 takes the posted byte (returned) and clears it.
u32 Latch_74B16C(u32 value) noexcept;
