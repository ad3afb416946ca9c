// Object routines the collision and zone code calls before the object module
// provides them; stubs_for_i25.cpp holds their placeholders.
#pragma once
#include "guest/types.h"

// The part reached by following the next link n times from the first part
// (n = 0 gives the first part); 0 when the chain ends first.
GuestAddr Obj_Part(GuestAddr first, u32 n) noexcept;
// dx x dx + dz x dz of the absolute differences of two points, 32-bit.
u32 Dist2_XZ(GuestAddr a, GuestAddr b) noexcept;
