// Stand-ins for the player's target search and the twin arms' aim until they
// are written: each reports itself once as missing and does nothing.
#pragma once
#include "guest/types.h"

// Builds the sorted target list within the half-angle of the facing and
// keeps the nearest in PlayerWork +0x14.
void Target_Find(GuestAddr object, i32 half_angle) noexcept;
// Twin arm 1 or 4 aims at its own target from the player's yaw.
void Arm_Aim(GuestAddr object, u32 arm, i32 yaw) noexcept;
// Twin arm 1 or 4 goes back to rest.
void Arm_Relax(GuestAddr object, u32 arm) noexcept;
// The damage a blow deals the player after the difficulty rules.
u16 Damage_Scale(u32 damage) noexcept;
