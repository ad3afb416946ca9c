// The Ovi's hit reactions and death: three choosers by posture (tested every
// frame, so a reaction that lays the Ovi down hands its remaining steps to the
// lying routine), the reactions standing, lying and in the air, and the death
// routine (main entry 3, stepped by the action byte).
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kOviHurtAnims = 0x7032F4;   // 4 rows x 8 bytes, columns 0-3 used
inline constexpr GuestAddr kOviHurtBlood = 0x703314;   // 8 words
inline constexpr GuestAddr kOviDownAnims = 0x703334;   // 4 x 4 bytes
inline constexpr GuestAddr kOviDownBlood = 0x703344;   // 16 words
inline constexpr GuestAddr kOviKnockBlood = 0x703384;  // 4 words by side
inline constexpr GuestAddr kOviKnockAnims = 0x703394;  // 4 bytes
inline constexpr GuestAddr kOviBlowBlood = 0x703398;   // 4 words by side

inline constexpr GuestAddr kOviFireProp = 0x65EC18, kOviDownBloodFx = 0x65E9AC, kOviBlowBloodFx = 0x65EAA0;
inline constexpr u32 kOviGrey = 0x404040;

u32 Ovi_Hurt(u32 ovi) noexcept;
u32 Ovi_Knock(u32 ovi) noexcept;
u32 Ovi_Blow(u32 ovi) noexcept;

void Ovi_HurtStand(GuestAddr ovi) noexcept;
void Ovi_HurtDown(GuestAddr ovi) noexcept;
void Ovi_HurtAir(GuestAddr ovi) noexcept;
void Ovi_KnockStand(GuestAddr ovi) noexcept;
void Ovi_KnockDown(GuestAddr ovi) noexcept;
void Ovi_BlowStand(GuestAddr ovi) noexcept;
void Ovi_BlowDown(GuestAddr ovi) noexcept;
// The end of a knock: on the floor, lying, then dead (3) or down (0x501).
void Ovi_KnockEnd(GuestAddr ovi) noexcept;

u32 Ovi_Die(u32 ovi) noexcept;
