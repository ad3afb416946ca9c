// Routines of the HUD and the item stock that the game task and the continue
// screen call, declared with their real signatures. Until they are in the
// tree, stubs_for_i46.cpp stands in: each reports itself once as not
// rewritten yet and does nothing.
#pragma once
#include "guest/types.h"

// The health gauge shows again for its opening frames.
u32 Gauge_Reset() noexcept;
// The health gauge at (x, y).
u32 Gauge_Draw(u32 x, u32 y) noexcept;
// The boss gauge at (x, y).
u32 Boss_Gauge(u32 x, u32 y) noexcept;
// The weapon panel, its popup and banner.
u32 Hud_Weapon() noexcept;
// The countdown timer.
u32 Timer_Draw() noexcept;
// Moves the used slots of a list of `count` InventorySlots to its front.
u32 Item_Compact(GuestAddr list, u32 count) noexcept;
// Merges units of the same recovery item into the earlier slots.
u32 Item_Merge(GuestAddr list) noexcept;
// The item stock of the character chosen for an extra mode.
u32 Game_ModeStock() noexcept;
