// Motion and angle maths of the game world: signed differences on the 12-bit
// angle circle (4096 a turn; bit 11 set reads as negative), turning toward an
// angle or a point by at most a step, approaching a value, squared and true
// distances, look-at angles, moving in an object's own frame and the vector
// toward a point; and the one-byte latch through which a remapped footstep
// reaches the stage effect that splashes.
// A point is the guest address of three i16 (x, y, z); an object's or part's
// position at +0x40 serves as one. Temporaries that the geometry library
// reads by address are taken from the scratch stack and given back.
#pragma once
#include "guest/types.h"

// The splash latch: the foot a remapped footstep posts (1 or 2; 225 or 226
// from the splash ids), 0 when none is waiting.
inline constexpr GuestAddr kSplashFoot = 0x74B16C;

// The 12-bit difference b - a read as signed, -2048..2047.
i32 Angle_Diff(i32 a, i32 b) noexcept;
// The signed 12-bit difference Angle_XZ(from, to) - angle: the turn from the
// angle to the direction of the point.
i32 Angle_DiffTo(GuestAddr from, GuestAddr to, i32 angle) noexcept;
// The yaw from one point to another (0 along +z, 1024 along +x), masked to
// 12 bits.
u32 Angle_XZ(GuestAddr from, GuestAddr to) noexcept;
// The turn toward target the short way, at most step: a signed 16-bit value
// the caller adds and masks.
i32 Angle_Approach(i32 current, i32 step, i32 target) noexcept;
// The turn from angle toward the direction of to seen from from: the rest
// of the way when it is less than twice the step, else the step; positive
// the short way round counter to the mask's top half, negative across it.
i32 Angle_TurnMax(GuestAddr from, GuestAddr to, i32 angle, i32 step) noexcept;
// As Angle_Approach while the target (read as signed) lies within -limit..
// limit; beyond it the turn keeps the target's side and never crosses the back.
i32 Angle_ApproachLim(i32 current, i32 step, i32 target, i32 limit) noexcept;
// Moves the i16 at value toward target by at most step: 1 when it now equals
// target (nothing written when it already did), else 0.
u32 Value_Approach(GuestAddr value, i32 step, i32 target) noexcept;
// The object's yaw (+0x4A) turns toward the point by at most step; the sum is
// stored without masking.
void Obj_TurnToPoint(GuestAddr object, i32 step, GuestAddr point) noexcept;
// dx² + dz² of the absolute differences, 32-bit.
u32 Dist2_XZ(GuestAddr a, GuestAddr b) noexcept;
// r = SquareRoot0(n) refined by one Newton step, (r + n / r) >> 1 when r is
// not 0. SquareRoot0 takes a signed value: n of 2^31 or more gives 0.
u32 Sqrt_Refined(u32 n) noexcept;
// The distance between two points: Sqrt_Refined of dx² + dy² + dz² of the
// absolute differences, summed in 32 bits.
u32 Camera_Distance(GuestAddr a, GuestAddr b) noexcept;
// out (3 x i16) = (pitch, yaw + 2048, 0) looking from a toward b.
void Angles_LookAt(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// The object's position += (its matrix rotation x vector) >> 12, 16-bit.
void Obj_MoveLocal(GuestAddr object, GuestAddr vector) noexcept;
// out = in rotated about the vertical axis by angle (out may be in).
void Vec_RotY(GuestAddr out, GuestAddr in, i32 angle) noexcept;
// out = (0, s rsin(p) >> 12, s rcos(p) >> 12) with s = speed as u16 and p the
// pitch from one point to the other.
void Vec_Toward(GuestAddr from, GuestAddr to, u32 speed, GuestAddr out) noexcept;
// The foot-splash latch at kSplashFoot: a footstep sound in a splash zone
// posts its foot, the player's burst gadget takes it. A value whose low byte
// is not 0 is posted (its low byte) and 0 returned; a value whose low byte is
// 0 takes the posted byte (returned) and clears it.
u32 FootSplash_Latch(u32 value) noexcept;
