// One lookup for the ItemInfo table: the menu screens read an item's name,
// icon and flags through it. The table holds ids 0-79; an id past them reads
// as a zero entry (no name, no icon, no flags), so the words of the tables
// that follow are never taken for text addresses or icon positions.
//
// The data image lays out ItemInfo and the weapons' ratings (three bytes of
// 0-100 and a spare per item id 0-25, just before ItemInfo). The entries hold
// no names, icons or flags of their own: only the three rating rows are
// filled.
#pragma once
#include "guest/types.h"
#include "state/item_info.h"

inline constexpr u32 kItemInfoIds = 80;
inline constexpr GuestAddr kWeaponRatings = 0x7041F8;
inline constexpr u32 kWeaponRatingIds = 26;

// Item flags beyond the icon's and the count's.
inline constexpr u16 kItemMainWeapon = 0x08;
inline constexpr u16 kItemSubWeapon = 0x10;
inline constexpr u16 kItemTwoHanded = 0x20;  // a main weapon that leaves no hand for a sub-weapon
inline constexpr u16 kItemNarrowIcon = 0x40;

ItemInfo ItemInfo_Get(u32 id) noexcept;
// Rating r (0-2) of item id; 0 for ids past the table.
u32 Weapon_Rating(u32 id, u32 r) noexcept;
// The item-flag bits a character may carry: 0x01 character 0, 0x02
// characters 1, 5 and 6, 0x04 character 2, none for every other.
u32 Item_CharMask(u32 character) noexcept;
