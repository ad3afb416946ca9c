// One lookup for the ItemInfo table: the menu screens read an item's name,
// icon and flags through it. The table holds ids 0-79; an id past them reads
// as a zero entry (no name, no icon, no flags), so the words of the tables
// that follow are never taken for text addresses or icon positions.
#pragma once
#include "guest/types.h"
#include "state/item_info.h"

inline constexpr u32 kItemInfoIds = 80;

ItemInfo ItemInfo_Get(u32 id) noexcept;
