// The light-slot allocators of the player's flashes and the muzzle flash,
// declared with their real signatures; stubs_for_i39.cpp stands in until they
// land.
#pragma once
#include "guest/types.h"

// A free GameState light slot, cleared and in use; 0 when none is free or
// while flashes are off (flag (2,4)).
GuestAddr Flash_Alloc() noexcept;
// The same over the object's two light slots (+0x190 first, then +0x1A8).
GuestAddr Flash_AllocObj(GuestAddr object) noexcept;
// The muzzle flash of the object's part n.
void Flash_Start(GuestAddr object, u32 part) noexcept;
