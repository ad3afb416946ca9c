// Stand-in for the player's weapon set-up until the player module lands: it
// reports itself once as missing and does nothing.
#include "guest/routines.h"
#include "player/player_weapons.h"

void Player_LoadWeapons(GuestAddr) noexcept { Routine_ReportMissing("Player_LoadWeapons"); }
