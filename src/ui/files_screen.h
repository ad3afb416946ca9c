// The key-item pages of the items screen (its steps 6 to 10): the scrolling
// list of the owned key items, the Use / Check choice, the item's picture and
// description, and the two notices. An item is used where the room lets it
// be: the chosen id goes to GameState+0xB4A, where the room scripts wait for
// it, and the menu closes.
//
// The list itself is the documents screen's too (scroll_list.h).
#pragma once
#include "guest/types.h"

inline constexpr u32 kKeyItemFirst = 32;  // key items: flags (9, 32) .. (9, 79)
inline constexpr u32 kKeyItemEnd = 80;

// The steps, by routine id (items step table rows 6-10).
u32 Files_List(u32 block) noexcept;
u32 Files_Sel(u32 block) noexcept;
u32 Files_View(u32 block) noexcept;
u32 Files_None(u32 block) noexcept;
u32 Files_Cant(u32 block) noexcept;

// 1 when the player stands where the room lets item `id` be used: an active
// kind-9 trigger area on the player's floor level for that item whose quad
// holds the player's position (or the point 400 ahead, for an area that asks
// for it); 0 otherwise, and always 0 while a sub-weapon 3 or 6 is held in
// action 10.
u32 Zone_FileSpot(u32 id) noexcept;

// The key-item list page and the check page.
void Files_Draw(GuestAddr block) noexcept;
void Files_Frame(GuestAddr block) noexcept;
