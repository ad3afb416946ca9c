// The player's weapon set-up, run when the player's model is rebuilt.
#pragma once
#include "guest/types.h"

// Runs the set-up routine of the player's weapon, then that of the sub-weapon.
void Player_LoadWeapons(GuestAddr object) noexcept;
