// The Ovi's attack action: the attack routines by attack kind (the step byte
// +0x56 while the action is 2, the attack's own step in +0x57), each given the
// player; the attack-hit routines run when one of the Ovi's boxes touched its
// target; and the two catches, in which the Ovi holds the player and bites
// until he struggles free.
#pragma once
#include "guest/types.h"

// Light-flash records and effect descriptors of the loaded game data.
inline constexpr GuestAddr kOviHitFlash = 0x65EDAC, kOviBiteFlash = 0x65EDC8;
inline constexpr GuestAddr kOviBiteEffect = 0x65CAF8, kOviFrontBite = 0x65CBEC, kOviBackBite = 0x65CF88,
                           kOviPeckEffect = 0x65D738;
// The player's animations in the Ovi's set: 61 + 16 x character + k.
inline constexpr u32 kOviPlayerAnimBase = 61, kOviPlayerAnimStride = 16;

// Act entry 2: the attack of the kind with the player, then the game over
// while his health is below 0.
u32 Ovi_Attack(u32 ovi) noexcept;

// The attack routines (Ovi, player).
u32 Ovi_LeapBack(u32 ovi, u32 player) noexcept;
u32 Ovi_Peck(u32 ovi, u32 player) noexcept;
u32 Ovi_Pounce(u32 ovi, u32 player) noexcept;
u32 Ovi_Lunge(u32 ovi, u32 player) noexcept;
u32 Ovi_Kick(u32 ovi, u32 player) noexcept;
u32 Ovi_BackJump(u32 ovi, u32 player) noexcept;

// The attack-hit routines (Ovi, target); each acts at attack step 1 only.
u32 Ovi_GrabBite(u32 ovi, u32 target) noexcept;
u32 Ovi_PounceCatch(u32 ovi, u32 target) noexcept;
u32 Ovi_LungeHit(u32 ovi, u32 target) noexcept;
u32 Ovi_KickHit(u32 ovi, u32 target) noexcept;
u32 Ovi_BackCatch(u32 ovi, u32 target) noexcept;

// Every frame of a catch: the Ovi rides the player's displacement, the player
// takes the Ovi's yaw and place.
void Ovi_CopyPos(GuestAddr ovi, GuestAddr player) noexcept;
// The Ovi lets go: its anim, targetable again, attack step 6, the bleed, the
// player (turned about with `turn`) put into animation k and the light hit.
void Ovi_CatchRelease(GuestAddr ovi, GuestAddr player, u32 anim, u32 k, bool turn) noexcept;
