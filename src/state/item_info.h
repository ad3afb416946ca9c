// ItemInfo: the table of every item's name, description, icon and flags
// (guest 0x704260, 12 bytes per item id). The equipment screen fills it; the
// weapon panel reads the icon and the flags.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct ItemInfo {
    GuestAddr name;         // +0x00: GameText of the name
    GuestAddr description;  // +0x04: GameText of the description
    u8 icon_u, icon_v;      // +0x08: the icon's texels in its texture page
    u16 flags;              // +0x0A: kItemWideIcon, kItemNoCount
};

#pragma pack(pop)

static_assert(sizeof(ItemInfo) == 12);
static_assert(offsetof(ItemInfo, icon_u) == 0x08);
static_assert(offsetof(ItemInfo, flags) == 0x0A);

inline constexpr GuestAddr kItemInfoTable = 0x704260;
inline constexpr u16 kItemWideIcon = 0x0020;  // the icon is 128 texels wide
inline constexpr u16 kItemNoCount = 0x0080;   // the panel shows no count

// The guest address of item id's record.
constexpr GuestAddr ItemInfo_Addr(u32 id) noexcept { return kItemInfoTable + sizeof(ItemInfo) * (id & 0xFF); }
