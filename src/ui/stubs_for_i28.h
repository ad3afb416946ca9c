// Routines of the in-game menu that the script opcodes call, declared with
// their real signatures; stubs_for_i28.cpp stands in until the menu lands.
#pragma once
#include "guest/types.h"

// Requests the in-game menu of `kind` with its four arguments.
u32 Menu_Open(u32 kind, u32 a, u32 b, u32 c, u32 d) noexcept;
