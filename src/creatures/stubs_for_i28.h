// The light flash that the script opcodes call, declared with its real
// signature; stubs_for_i28.cpp stands in until it lands.
#pragma once
#include "guest/types.h"

// A light flash of the flash record in a free light slot of the object (0:
// the room's slots); the slot, or 0 when none was free.
GuestAddr Flash_Play(GuestAddr object, GuestAddr record) noexcept;
