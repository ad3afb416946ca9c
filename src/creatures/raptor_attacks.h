// The raptor's attack action: the attack routines run by attack kind (the
// step byte +0x56 while the action is 2, the attack's own step in +0x57),
// the attack-hit routines that act on the player when one of the raptor's
// attack boxes touched him, and the pins, in which the raptor holds the
// player's body on its own and bites until he struggles free.
#pragma once
#include "guest/types.h"

// The damage table: four rows of nine bytes by RaptorWork DamageRow.
inline constexpr GuestAddr kRaptorAttackDamage = 0x7031C4;
inline constexpr u32 kRaptorDamageCols = 9;

// Light-flash records and effect descriptors of the loaded game data.
inline constexpr GuestAddr kRaptorHitFlash = 0x65B090, kRaptorBiteFlash = 0x65B09C;
inline constexpr GuestAddr kRaptorLungeEffect = 0x659A40, kRaptorLeapEffect = 0x659ABC, kRaptorTailEffect = 0x659CC8,
                           kRaptorBiteEffect = 0x659E0C;

// Act entry 2: the cooldown, the attack of the kind, the game over while the
// player's health is below 0.
u32 Raptor_Attack(u32 raptor) noexcept;
u32 Raptor_Pounce(u32 raptor) noexcept;
u32 Raptor_SideBite(u32 raptor) noexcept;
u32 Raptor_Leap(u32 raptor) noexcept;
u32 Raptor_Tail(u32 raptor) noexcept;

// The attack-hit routines (raptor, target).
u32 Raptor_LungeHit(u32 raptor, u32 target) noexcept;
u32 Raptor_SideBiteHit(u32 raptor, u32 target) noexcept;
u32 Raptor_LeapHit(u32 raptor, u32 target) noexcept;
u32 Raptor_TailHit(u32 raptor, u32 target) noexcept;

// One frame of a pin: the raptor rides the target's own movement, the target
// takes the raptor's facing and place (its height too with lift), and the
// pad presses add to the struggle.
void Raptor_PinSync(GuestAddr raptor, GuestAddr target, u32 lift) noexcept;
// The leap's knock-down of the target: the damage, and unless it kills, the
// player's animation k of the raptor's set and the knocked state.
void Raptor_HitPlayer(GuestAddr raptor, GuestAddr target, u32 damage, u32 k, u32 state) noexcept;
