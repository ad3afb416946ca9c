// The game task's room numbering: every room of every area has one global
// index, the area's base from the room base table plus the room. It numbers
// the rooms' visited flags and their kill counts.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kRoomBaseTable = 0x70346C;  // 10 bytes: global index of each area's room 0

// (the area's base byte + room) & 0xFF.
u32 Room_GlobalIndex(u32 area, u32 room) noexcept;
