// Game-task routines the interface calls, declared with their real
// signatures. Until the game task is in the tree, stubs_for_i30.cpp stands in
// for them: each reports itself once as not rewritten yet.
#pragma once
#include "guest/types.h"

// Index of the used slot of the list holding item `id`, or 255 when none.
u32 Item_Find(GuestAddr list, u32 count, u32 id) noexcept;
