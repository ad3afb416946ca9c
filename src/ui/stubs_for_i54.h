// Panels of the status page that the menu's opening frames draw, declared
// with their real signatures; stubs_for_i54.cpp stands in until the status
// page lands.
#pragma once
#include "guest/types.h"

// The status-page health bar at (x, y).
void Menu_Health(i32 x, i32 y) noexcept;
// The spendable points at (x, y) in colour.
void Menu_Points(i32 x, i32 y, u32 colour) noexcept;
// The weapon panels of the menu block at (x, y) from slot base s.
void Menu_Weapons(GuestAddr block, i32 x, i32 y, u32 s) noexcept;
