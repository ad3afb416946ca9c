// The player's airborne action 9: a jump rises at -320 and 15 a frame less,
// hangs, sinks 2 a frame faster each frame and lands; a fall start (step 4)
// sinks at once. In the air the player steers, builds forward speed with up
// and down, turns about, swings to a newly chosen target and fires the heavy
// weapons. The phases are the step byte: 0 jump start, 1 rising, 2 falling,
// 3 landing, 4 fall start, 5 (left at once) and 6 falling after a fall start.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kJumpEffect = 0x6826F4;
inline constexpr u32 kJumpAnim = 59, kFallAnim = 60, kLandAnim = 61;

// The per-frame routine of action 9 (argument the player object).
u32 Player_Crouch(u32 object) noexcept;
// Rebases the motion frame when the forward input reached the limit, then the
// velocity turned into a world step at out (3 x i16).
void Crouch_Motion(GuestAddr object, i32 limit, GuestAddr out) noexcept;
// The falling phase begins (the next step), with the blend frames given.
void Crouch_StartFall(GuestAddr object, i32 blend) noexcept;
// The airborne controls, with the gun point (3 x i16) the aim is taken from.
void Crouch_Aim(GuestAddr object, GuestAddr gun_point) noexcept;
// One airborne shot: 1 when it was refused for lack of ammunition, else 0.
u32 Crouch_Fire(GuestAddr object) noexcept;
