// The raptor's hit reactions and deaths: the hit-table routines by hit kind
// (three choosers by posture, fire, drowning), the reactions standing, lying
// and in the air, and the death routine (main entry 3, stepped by the action
// byte). The choosers test the posture every frame, so a reaction that lays
// the raptor down or throws it up hands its remaining steps to the routine of
// the new posture in the next frame.
#pragma once
#include "guest/types.h"

// The family's reaction tables.
inline constexpr GuestAddr kRaptorHurtAnims = 0x70320C;   // 4 x 8 bytes
inline constexpr GuestAddr kRaptorDownAnims = 0x70324C;   // 4 x 4 bytes
inline constexpr GuestAddr kRaptorDownBlood = 0x70325C;   // 4 words
inline constexpr GuestAddr kRaptorKnockAnims = 0x70326C;  // 4 x 4 bytes
inline constexpr GuestAddr kRaptorKnockBlood = 0x70327C;  // 4 words
inline constexpr GuestAddr kRaptorBlowBlood = 0x70328C;   // 4 words
inline constexpr GuestAddr kRaptorBlowKeys = 0x70329C;    // 4 bytes
inline constexpr GuestAddr kRaptorDrownQuadB = 0x7032B0, kRaptorDrownQuadA = 0x7032C0;

// Effect descriptors of the loaded game data.
inline constexpr GuestAddr kRaptorFireProp = 0x65AEAC, kRaptorKnockDownBlood = 0x65A978, kRaptorAirBlood = 0x65AB84,
                           kRaptorAirBloodHeavy = 0x65ACA0, kRaptorDeathEffect = 0x659F50;

// Hit-table routines.
u32 Raptor_Hurt(u32 raptor) noexcept;
u32 Raptor_Knock(u32 raptor) noexcept;
u32 Raptor_Blow(u32 raptor) noexcept;
u32 Raptor_Burn(u32 raptor) noexcept;
u32 Raptor_Drown(u32 raptor) noexcept;

// The reactions.
void Raptor_HurtStand(GuestAddr raptor) noexcept;
void Raptor_HurtDown(GuestAddr raptor) noexcept;
void Raptor_HurtAir(GuestAddr raptor) noexcept;
void Raptor_KnockStand(GuestAddr raptor) noexcept;
void Raptor_KnockDown(GuestAddr raptor) noexcept;
void Raptor_BlowStand(GuestAddr raptor) noexcept;

// Main entry 3.
u32 Raptor_Die(u32 raptor) noexcept;

// Pieces of the reactions shared with the Ovi family, which follows the same
// rules for damage, the dead mark, the kill, the floor and the push.
// The hit's damage taken (half again with the attack window open).
void Raptor_TakeDamage(GuestAddr creature) noexcept;
// Clears flags bit 3 (targetable) once the health is below 0.
void Raptor_DeadMark(GuestAddr creature) noexcept;
// Flag (4, +0x11C) and the kill's score.
void Raptor_Kill(GuestAddr creature) noexcept;
// The floor height under the frame's move, +0x5A from it; returns the height.
i32 Raptor_FloorLevel(GuestAddr creature) noexcept;
// As Raptor_FloorLevel, and y put on the level (cut to a multiple of 1000).
void Raptor_FloorSnap(GuestAddr creature) noexcept;
// A local move of the length along the blow (+0x178).
void Raptor_PushAlong(GuestAddr creature, i32 length) noexcept;
