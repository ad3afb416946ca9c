// The player's weapon set-up, run when the player's model is rebuilt: the
// weapon's routine gives the player its animation set and fire gate, the
// sub-weapon's hangs its hand model.
#pragma once
#include "guest/types.h"

// Runs the set-up routine of the player's weapon, then that of the sub-weapon
// (sub-weapon 8, whose table entry names no routine, gets its put-back).
u32 Player_LoadWeapons(u32 object) noexcept;

// Weapon set-up routines (table 0x737FA0).
u32 Weapon_SetNone(u32 object) noexcept;   // animation set 0x665D00
u32 Weapon_SetGun(u32 object) noexcept;    // the same, fire gate 1
u32 Weapon_SetHeavy(u32 object) noexcept;  // animation set 0x665D7C, gate 1
u32 Weapon_SetTwin(u32 object) noexcept;   // as the gun, the twin arm words cleared
u32 Weapon_SetLight(u32 object) noexcept;  // as the gun, stage effect 0 the flame
// Stage-effect record n cleared with the flame work area, in use, kind 5.
u32 Light_Reset(u32 n) noexcept;
