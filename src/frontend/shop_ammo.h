// The ammunition sub-shop: the weapon list, the amount counter and its
// transfer, the cartridges and theirs, and the screens they draw (the
// routines themselves are declared with the other sub-shops in shop.h).
#pragma once
#include "guest/types.h"

// Texts of the ammunition sub-shop.
inline constexpr GuestAddr kAmmoTextChooseWeapon = 0x72451E;
inline constexpr GuestAddr kAmmoTextSetNumber = 0x724550;
inline constexpr GuestAddr kAmmoTextChooseCart = 0x724586;
inline constexpr GuestAddr kAmmoTextBuyAmmo = 0x7245B8;
inline constexpr GuestAddr kAmmoTextBoughtAmmo = 0x7245CC;
inline constexpr GuestAddr kAmmoTextWillBuyAmmo = 0x7245E6;
inline constexpr GuestAddr kAmmoTextIncrease = 0x72460C;
inline constexpr GuestAddr kAmmoTextBoughtCart = 0x724642;
inline constexpr GuestAddr kAmmoTextWillBuyCart = 0x724666;
inline constexpr GuestAddr kAmmoTextMaxCarts = 0x724802;
inline constexpr GuestAddr kAmmoTextNoWeapons = 0x724886;

// Most ammunition and capacity a weapon slot reaches here.
inline constexpr i32 kAmmoMost = 9999;

// The capacity gauge of the amount screen: the three parts' widths in
// pixels and the fill percentage.
struct AmmoGauge {
    i32 held, buying, free;
    i32 percent;
};
AmmoGauge AS_GaugeOf(i32 held, i32 amount, i32 capacity) noexcept;

// The ammunition sub-shop's states: the order of its table (ShopWork's
// sub_state).
enum AmmoShopState : u8 {
    kAsInit,
    kAsBrowse,
    kAsChoice,
    kAsCount,
    kAsConfirm,
    kAsBuying,
    kAsUpChoose,
    kAsUpConfirm,
    kAsUpgrading,
    kAsUpNoPoints,
    kAsNoWeapons,
    kAsUpMax,
    kAsBack,
    kAsStates
};
static_assert(kAsBrowse == 1, "every sub-shop browses in state 1");

u32 Shop_Ammo(u32 work) noexcept;
u32 AS_Init(u32 work) noexcept;
u32 AS_Browse(u32 work) noexcept;
u32 AS_Choice(u32 work) noexcept;
u32 AS_Count(u32 work) noexcept;
u32 AS_Confirm(u32 work) noexcept;
u32 AS_Buying(u32 work) noexcept;
u32 AS_UpChoose(u32 work) noexcept;
u32 AS_UpConfirm(u32 work) noexcept;
u32 AS_Upgrading(u32 work) noexcept;
u32 AS_UpNoPoints(u32 work) noexcept;
u32 AS_NoWeapons(u32 work) noexcept;
u32 AS_UpMax(u32 work) noexcept;

void AS_Clamp(GuestAddr work) noexcept;
void AS_List(GuestAddr work, bool arrows) noexcept;
void AS_Item(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept;
void AS_Panel(GuestAddr work) noexcept;
void AS_UpPanel(GuestAddr work) noexcept;
void AS_UpItem(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept;
void AS_Digits(i32 x, u32 colour, u32 value) noexcept;
