// InventorySlot: one entry of the player's weapon or recovery-item list. The
// lists live in the ProgressBlock (20 weapon slots, 6 recovery slots), so they
// are saved with the game and copied at checkpoints.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct InventorySlot {
    u8 used;        // +0x00: 1 used, 0 free
    u8 item;        // +0x01: item id: weapons 1-11, sub-weapons 0x10 + n, recovery items 26-31
    i16 reserved2;  // +0x02: zero when the slot is filled
    i32 uses;       // +0x04: rounds used so far
    i16 count;      // +0x08: rounds or items held
    i16 maximum;    // +0x0A: most the slot holds
};

#pragma pack(pop)

static_assert(sizeof(InventorySlot) == 12);
static_assert(offsetof(InventorySlot, item) == 0x01);
static_assert(offsetof(InventorySlot, uses) == 0x04);
static_assert(offsetof(InventorySlot, count) == 0x08);
static_assert(offsetof(InventorySlot, maximum) == 0x0A);

inline constexpr u32 kWeaponSlots = 20;
inline constexpr u32 kRecoverySlots = 6;
