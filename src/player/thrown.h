// The objects the player's weapons leave in flight: projectiles (types 5 to
// 15) and placed charges (state 3, exploding as state 16). They live in the
// first 12 object-effect records with kind byte 3; Thrown_Update flies them
// once a frame from the player's handler, tests them with the shot test, the
// floors and the walls, and ends them with an effect and a sound. Mines_Place
// lays a line of charges along the player's facing.
#pragma once
#include "guest/types.h"
#include "player/sub_weapons.h"

// The scratch effect object of the projectiles' and charges' wall tests.
inline constexpr GuestAddr kThrownProbe = 0x74E580;
// The charge's model and the end effects.
inline constexpr GuestAddr kChargeMesh = kChargeModel;
inline constexpr GuestAddr kChargeBlast = 0x67DAE0;

// Record kind and states handled here.
inline constexpr i8 kThrownKind = 3;
inline constexpr u8 kThrownCharge = 3, kThrownBlast = 16;
inline constexpr u8 kThrownFirst = 5, kThrownLast = 15;

// The per-frame pass over records 0 to 11 (argument the player object).
u32 Thrown_Update(u32 object) noexcept;
// Places a line of charges from the floor point (3 x i16); the number placed.
u32 Mines_Place(GuestAddr object, GuestAddr point) noexcept;
