// The sub-weapons: the hand models (object effects 0 and 1 of the room) with
// their set-up and put-back routines, the use routines of action 10 (swings,
// throws and placements, the lunge, the blast) and the rounds they use.
#pragma once
#include "guest/types.h"

// Sub-weapon set-up and put-back routines (tables 0x737FF0 and 0x7380A0).
u32 Sub_SetKnives(u32 object) noexcept;
u32 Sub_SetKnife(u32 object) noexcept;
u32 Sub_SetGrenade(u32 object) noexcept;
u32 Sub_SetMine(u32 object) noexcept;
u32 Sub_SetKnives2(u32 object) noexcept;
u32 Sub1_PutBack(u32 object) noexcept;
u32 Sub2_PutBack(u32 object) noexcept;
u32 Sub3_PutBack(u32 object) noexcept;
u32 Sub4_PutBack(u32 object) noexcept;
u32 Sub8_PutBack(u32 object) noexcept;
u32 Sub9_PutBack(u32 object) noexcept;

// Use routines (table 0x738078).
u32 Sub1_Use(u32 object) noexcept;
u32 Sub2_Use(u32 object) noexcept;
u32 Sub3_Use(u32 object) noexcept;
u32 Sub4_Use(u32 object) noexcept;
u32 Sub5_Use(u32 object) noexcept;
u32 Sub6_Use(u32 object) noexcept;
u32 Sub7_Use(u32 object) noexcept;
u32 Sub8_Use(u32 object) noexcept;
u32 Sub9_Use(u32 object) noexcept;

// The panels show the sub-weapon; its count less n unless unlimited, its
// use total plus n; without a slot only the panels change.
u32 Sub_AmmoUse(u32 n) noexcept;
// The object probe 1200 ahead of the player for the trigger areas.
void Weapon_Probe(GuestAddr object) noexcept;
// The object probe at a point (three i16): the probe point, the kind word by
// the weapon and sub-weapon, and flag (2,10).
void Weapon_ProbeAt(GuestAddr point) noexcept;

// Models, animations and effect descriptors in the sub-weapon files.
inline constexpr GuestAddr kKnifeModelA = 0x67C988, kKnifeModelB = 0x67C878, kKnifeModel = 0x67CA00;
inline constexpr GuestAddr kGrenadeModel = 0x67C508, kMineModel = 0x67C50C, kSwingModel = 0x67C510;
inline constexpr GuestAddr kChargeModel = 0x67CA14;
inline constexpr GuestAddr kThrowSpark = 0x67D80C, kThrownObject = 0x67D888, kPlaceSpark = 0x67DA64;
inline constexpr GuestAddr kLungeSpark = 0x67D1E4, kBlastSpark = 0x67DF90;
inline constexpr GuestAddr kLungeAnim = 0x67C500, kBlastAnim = 0x67D420, kBlastAnim0 = 0x67C978;
// The throw's spawn point: PlayerWork +0x80..+0x87 (x, y, z, yaw).
inline constexpr u32 kThrowPointOffset = 0x80;
