// The charge line of the placed sub-weapon, declared with its real signature;
// stubs_for_i40.cpp stands in until it lands.
#pragma once
#include "guest/types.h"

// Places a line of charges from the floor point (3 x i16); the number placed.
u32 Mines_Place(GuestAddr object, GuestAddr point) noexcept;
