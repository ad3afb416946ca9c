// ShopWork: the save-point shop's work record (guest 0x746D28, 0x10C bytes),
// zeroed when the shop task starts and shared by every sub-shop. The shop's
// state word +0x00 is always written whole, so a new shop state restarts the
// sub-shop state and the browse delay at 0. Also the goods records of the
// price tables the sub-shops read.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct ShopWork {
    union {
        u32 state_word;  // +0x00: written whole
        struct {
            u8 state;      // +0x00: index into the shop table
            u8 sub_state;  // +0x01: index into the active sub-shop's table
            u8 delay;      // +0x02: browse delay (frames); phase of an ammunition transfer
            u8 unused03;
        };
    };
    u8 answer;       // +0x04: yes/no question: 0 yes, 1 no
    u8 menu_cursor;  // +0x05: 0-3
    u8 cursor;       // +0x06: weapon, recovery-item and ammunition lists
    u8 file_cursor;  // +0x07: special-item list
    u8 unused08;
    u8 count;        // +0x09: entries of the weapon or ammunition list
    u8 file_count;   // +0x0A: entries of the special-item list
    u8 ask_answer;   // +0x0B: opening question: 0 shop, 1 save
    u8 ammo_choice;  // +0x0C: 0 ammo, 1 cartridge
    u8 unused0D;
    u8 cart_cursor;  // +0x0E: 0-2
    u8 unused0F;
    GuestAddr weapons[16];     // +0x10: ShopGoodsEntry addresses
    GuestAddr goods[16];       // +0x50: recovery-item or special-item ShopGoodsEntry addresses
    GuestAddr ammo_slots[16];  // +0x90: the player's weapon InventorySlots
    i16 ammo_chosen;           // +0xD0
    i16 capacity_left;         // +0xD2: cartridge capacity still to be added
    i16 item_count;            // +0xD4: entries of the recovery-item list
    i16 slide;                 // +0xD6: answer panels' slide, 0 shown .. 64 out
    u8 unusedD8[12];
    i16 angle;        // +0xE4: carousel angle (4096 a turn)
    i16 cart_angle;   // +0xE6: cartridge carousel angle
    i16 fill;         // +0xE8: stat bars 0-100; transfer typing; left-hold frames
    i16 counter;      // +0xEA: message counter; transfer frames; left-hold acceleration
    i16 right_hold;   // +0xEC
    i16 right_accel;  // +0xEE
    u8 unusedF0[16];
    i16 new_weapons;  // +0x100: the weapons on offer changed
    i16 new_files;    // +0x102: more special items on offer than last seen
    u8 unused104[8];
};

// A goods entry; valid 0 ends a table.
struct ShopGoodsEntry {
    i16 valid;  // +0
    u16 item;   // +2
    u16 story;  // +4: flag (6, story)
    u16 price;  // +6
};

// A weapon's price row, by weapon item id.
struct ShopWeaponEntry {
    u32 price;     // +0
    i16 ammo;      // +4: given with the weapon
    i16 capacity;  // +6
};

// A weapon's ammunition row, by weapon item id.
struct ShopAmmoEntry {
    u32 unit_price;      // +0x00: 9999: no ammunition sold
    GuestAddr picture;   // +0x04: the cartridge's SpriteFrameList
    u32 capacities[3];   // +0x08
    u32 cart_prices[3];  // +0x14
};

#pragma pack(pop)

static_assert(sizeof(ShopWork) == 0x10C);
static_assert(offsetof(ShopWork, state_word) == 0x00);
static_assert(offsetof(ShopWork, sub_state) == 0x01);
static_assert(offsetof(ShopWork, delay) == 0x02);
static_assert(offsetof(ShopWork, answer) == 0x04);
static_assert(offsetof(ShopWork, menu_cursor) == 0x05);
static_assert(offsetof(ShopWork, cursor) == 0x06);
static_assert(offsetof(ShopWork, file_cursor) == 0x07);
static_assert(offsetof(ShopWork, count) == 0x09);
static_assert(offsetof(ShopWork, file_count) == 0x0A);
static_assert(offsetof(ShopWork, ask_answer) == 0x0B);
static_assert(offsetof(ShopWork, ammo_choice) == 0x0C);
static_assert(offsetof(ShopWork, cart_cursor) == 0x0E);
static_assert(offsetof(ShopWork, weapons) == 0x10);
static_assert(offsetof(ShopWork, goods) == 0x50);
static_assert(offsetof(ShopWork, ammo_slots) == 0x90);
static_assert(offsetof(ShopWork, ammo_chosen) == 0xD0);
static_assert(offsetof(ShopWork, capacity_left) == 0xD2);
static_assert(offsetof(ShopWork, item_count) == 0xD4);
static_assert(offsetof(ShopWork, slide) == 0xD6);
static_assert(offsetof(ShopWork, angle) == 0xE4);
static_assert(offsetof(ShopWork, cart_angle) == 0xE6);
static_assert(offsetof(ShopWork, fill) == 0xE8);
static_assert(offsetof(ShopWork, counter) == 0xEA);
static_assert(offsetof(ShopWork, right_hold) == 0xEC);
static_assert(offsetof(ShopWork, right_accel) == 0xEE);
static_assert(offsetof(ShopWork, new_weapons) == 0x100);
static_assert(offsetof(ShopWork, new_files) == 0x102);
static_assert(sizeof(ShopGoodsEntry) == 8);
static_assert(offsetof(ShopGoodsEntry, price) == 6);
static_assert(sizeof(ShopWeaponEntry) == 8);
static_assert(offsetof(ShopWeaponEntry, capacity) == 6);
static_assert(sizeof(ShopAmmoEntry) == 32);
static_assert(offsetof(ShopAmmoEntry, cart_prices) == 0x14);

inline constexpr GuestAddr kShopWork = 0x746D28;

// ShopPriceTable: the current prices, and at +kShopBaseOffset the base copy.
inline constexpr GuestAddr kShopPrices = 0x71D790;
inline constexpr u32 kShopPriceBytes = 0x4D0;
inline constexpr u32 kShopBaseOffset = 0x4D0;
inline constexpr GuestAddr kShopWeaponOffers = kShopPrices;  // ShopGoodsEntry, 10 and a terminator
inline constexpr GuestAddr kShopWeaponPrices = 0x71D7E8;     // ShopWeaponEntry by weapon id
inline constexpr GuestAddr kShopRecovery = 0x71D8B8;         // ShopGoodsEntry, 4 and a terminator
inline constexpr GuestAddr kShopRecoveryExtra = 0x71D8E0;    // item 30, behind the terminator
inline constexpr GuestAddr kShopAmmo = 0x71D8E8;             // ShopAmmoEntry by weapon id
inline constexpr GuestAddr kShopSpecials = 0x71DC28;         // ShopGoodsEntry, 6 and a terminator
inline constexpr u32 kShopPricedWeapons = 26;
inline constexpr u32 kShopNoSale = 9999;

// The sub-shops' state tables and the shop table (routine ids).
inline constexpr GuestAddr kShopWeaponStates = 0x71D6FC;  // 8
inline constexpr GuestAddr kShopItemStates = 0x71D71C;    // 7
inline constexpr GuestAddr kShopCountFormat = 0x71D738;   // "%d/%d"
inline constexpr GuestAddr kShopAmmoStates = 0x71D740;    // 13
inline constexpr GuestAddr kShopFileStates = 0x71D774;    // 7
inline constexpr GuestAddr kShopStates = 0x71E130;        // 8
inline constexpr GuestAddr kShopAskTexts = 0x71E150;      // 2 GameText addresses by the answer

inline ShopWork& Shop_Work(GuestAddr work = kShopWork) noexcept { return g_ref<ShopWork>(work); }
// A new shop state: one 32-bit store.
inline void Shop_SetState(GuestAddr work, u32 state) noexcept { g_set_u32(work, state); }
inline ShopWeaponEntry& Shop_WeaponPrice(u32 id) noexcept {
    return g_ref<ShopWeaponEntry>(kShopWeaponPrices + sizeof(ShopWeaponEntry) * id);
}
inline ShopAmmoEntry& Shop_AmmoEntry(u32 id) noexcept {
    return g_ref<ShopAmmoEntry>(kShopAmmo + sizeof(ShopAmmoEntry) * id);
}
