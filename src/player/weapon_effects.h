// The visible effects of the shots: effect-object types 1 (weapon effects) and
// 2 (sub-weapon effects). Each frame the type routine picks the family of the
// weapon or sub-weapon equipped at that moment; the family runs the effect's
// motion step, its state routine (Init, Fly or Run, free), follows its parent
// and counts its attachment down.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kWeaponEffectFamilies = 0x72160C;  // 13 family ids by weapon & 15
inline constexpr u32 kWeaponEffectFamilyCount = 13;
inline constexpr GuestAddr kSubEffectFamilies = 0x721640;  // 10 family ids by sub-weapon (0 none)
inline constexpr u32 kSubEffectFamilyCount = 10;
inline constexpr GuestAddr kWeapon7Orientations = 0x7222D8;  // 4 x 24 bytes: two angle triples + 8 unread
inline constexpr GuestAddr kFlameSmokeCounter = 0x74B170;    // byte

// The type routines.
u32 WeaponObj_Type(u32 effect) noexcept;
u32 SubWeaponObj_Type(u32 effect) noexcept;
