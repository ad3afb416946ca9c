// The weapons' fire routines, the shots they share with the moving slots and
// the jump and the ammunition bookkeeping.
#pragma once
#include "guest/types.h"

// Spends n units of the equipped weapon (none when unlimited), counts n uses
// and one shot, and shows the weapon panel.
void Ammo_Use(u32 n) noexcept;

// The fire routines of the fire table (argument the player object).
u32 Handgun_Fire(u32 object) noexcept;
u32 Shotgun_Fire(u32 object) noexcept;
u32 Weapon3_Fire(u32 object) noexcept;
u32 Weapon4_Fire(u32 object) noexcept;
u32 MGun_Fire(u32 object) noexcept;
u32 Twin_Fire(u32 object) noexcept;
u32 Weapon7_Fire(u32 object) noexcept;
u32 Weapon8_Fire(u32 object) noexcept;
u32 Weapon9_Fire(u32 object) noexcept;
u32 Heavy10_Fire(u32 object) noexcept;
u32 Heavy11_Fire(u32 object) noexcept;

// The shots shared with the moving slots and the jump.
void Weapon7_Shot(GuestAddr object) noexcept;
void Heavy10_Shot(GuestAddr object) noexcept;
void Heavy10_BackShot(GuestAddr object) noexcept;
// The rocket of weapon 11 launched in the ObjEffRecord.
void Heavy11_Shot(GuestAddr object, GuestAddr record) noexcept;
// The twin guns' muzzle effect of this shot, alternating by the counter at
// kTwinAlternation (low two bits 0, 1, 2, 3), which then counts on.
GuestAddr Twin_Muzzle() noexcept;
// The spray weapon's barrel test from the part: the particles that follow the
// barrel, those of a blocked barrel when a wall lies between its two points.
void Spray_Hit(GuestAddr part) noexcept;

// The spawn script the handgun's shot attaches to the player (weapon 1's
// fire row).
inline constexpr GuestAddr kHandgunShotScript = 0x67A7BC;

// Guest data of the shots.
inline constexpr GuestAddr kHomingTable = 0x87FD80;      // 12 x (i16 object index, i16 part) by record slot
inline constexpr GuestAddr kDartOffsets = 0x7047BC;      // 3 x (i16 x, y, z)
inline constexpr GuestAddr kBarrelProbe = 0x75BDA8;      // one 172-byte EffectObject
inline constexpr GuestAddr kTwinAlternation = 0x75BE54;  // byte: the twin guns' muzzle counter
