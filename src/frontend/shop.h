// The save-point shop: a task that first asks whether to shop or to save,
// then offers four sub-shops (weapons, recovery items, ammunition, special
// items) paid for with the spendable points. The shop's state machine runs
// one routine of the shop table per pass on ShopWork; each sub-shop runs
// one routine of its own table on the sub-shop state. Prices are derived
// from a base copy by the difficulty once per visit, and the new-goods
// notices compare the goods on offer with what the player saw last time.
#pragma once
#include "guest/types.h"
#include "guest/frame_words.h"
#include "state/shop_work.h"
#include "ui/pickup_screen.h"

// Texts of the shop.
inline constexpr GuestAddr kShopTextNameNone = 0x72404C;   // character 0's name (not given: empty)
inline constexpr GuestAddr kShopTextNameOther = 0x72405A;  // the other characters' (not given: empty)
inline constexpr GuestAddr kShopTextBought = 0x7244A8;     // "You bought the" and a line break
inline constexpr GuestAddr kShopTextWillBuy = 0x7244CA;
inline constexpr GuestAddr kShopTextNewItem = 0x72469A;
inline constexpr GuestAddr kShopTextFull = 0x72476E;
inline constexpr GuestAddr kShopTextNoPoints = 0x7247C0;  // not given: empty
inline constexpr GuestAddr kShopTextNothing = 0x72484C;
inline constexpr GuestAddr kShopTextMenuWeapon = 0x724934;
inline constexpr GuestAddr kShopTextMenuRecovery = 0x72494A;
inline constexpr GuestAddr kShopTextMenuAmmo = 0x724964;
inline constexpr GuestAddr kShopTextMenuSupport = 0x724988;
inline constexpr GuestAddr kShopTextAskShop = 0x7249AA;
inline constexpr GuestAddr kShopTextAskSave = 0x7249DC;
inline constexpr GuestAddr kShopTextMainWeapon = 0x724A74;
inline constexpr GuestAddr kShopTextSubWeapon = 0x724A8C;
inline constexpr GuestAddr kShopTextDoubleHanded = 0x724AA2;
inline constexpr GuestAddr kShopTextSingleHanded = 0x724ABE;
inline constexpr GuestAddr kShopTextClosing = kPickupStopText;  // the pick-up screen's closing text

// Pad bits.

// The task (no argument); it leaves by changing the task.
u32 Shop_Task(u32 unused = 0) noexcept;

// The shop's states: the order of its table (kShopStates); the four
// sub-shops follow the menu in the order of its entries.
enum ShopState : u8 {
    kShopAtInit,
    kShopAtSaveAsk,
    kShopAtMenu,
    kShopAtWeapons,
    kShopAtItems,
    kShopAtAmmo,
    kShopAtFiles,
    kShopAtLeave
};

// The sub-shops' states: the order of each sub-shop's table (ShopWork's
// sub_state). Every sub-shop browses in state 1 and leaves by its last.
enum WeaponShopState : u8 {
    kWsInit,
    kWsBrowse,
    kWsConfirm,
    kWsBought,
    kWsNoPoints,
    kWsSoldOut,
    kWsNotYours,
    kWsBack,
    kWsStates
};
enum ItemShopState : u8 { kIsInit, kIsBrowse, kIsConfirm, kIsBought, kIsFull, kIsNoPoints, kIsBack, kIsStates };
enum FileShopState : u8 { kFsInit, kFsBrowse, kFsConfirm, kFsBought, kFsNoPoints, kFsSoldOut, kFsBack, kFsStates };
inline constexpr u8 kSubBrowse = 1;  // the browse state of every sub-shop
static_assert(kWsBrowse == kSubBrowse && kIsBrowse == kSubBrowse && kFsBrowse == kSubBrowse);

// Shop states (argument: ShopWork's address).
u32 Shop_Init(u32 work) noexcept;
u32 Shop_SaveAsk(u32 work) noexcept;
u32 Shop_Menu(u32 work) noexcept;
u32 Shop_Leave(u32 work) noexcept;
// The sub-shops' wrappers.
u32 Shop_Weapons(u32 work) noexcept;
u32 Shop_Items(u32 work) noexcept;
u32 Shop_Files(u32 work) noexcept;

// The current prices from the base copy by the difficulty.
void Shop_Prices() noexcept;
// ShopNewGoods and the two notices from the goods on offer now.
void Shop_Check(GuestAddr work) noexcept;
// The answer panels, heading and ornaments, then the footer.
void Shop_Frame(GuestAddr work) noexcept;
void Shop_Title(GuestAddr work) noexcept;
// Three chevrons each, pointing left and right.
void Shop_ArrowsL(i32 x, i32 y) noexcept;
void Shop_ArrowsR(i32 x, i32 y) noexcept;

// ---- the goods ring ----

// One entry of a ring at its projected point and depth.
using ShopItemDrawer = void (*)(GuestAddr work, u32 k, i32 x, i32 y, i32 d);

// The 3D ring of the weapon, special-item and ammunition sub-shops: the ring
// turns toward the cursor's entry, the camera looks down on it, and each
// entry is projected and handed to `item`.
struct ShopRing {
    u32 count;
    u32 cursor;
    GuestAddr angle;     // the i16 carousel angle
    i16 pitch;           // the camera's x angle
    i16 lift, distance;  // the camera's translation y and z
    i16 radius;
    bool arrows;  // the arrows may be shown at all
    i32 left_x, right_x, arrows_y;
    ShopItemDrawer item;
};

// The turn of this pass toward the cursor's entry: 4096 / count per entry,
// the half-turn taken the other way while left is held. Stores the angle;
// returns the step taken.
i32 Shop_RingTurn(u32 count, u32 cursor, GuestAddr angle) noexcept;
// Draws a ring; a count of 0 draws nothing. Returns the step taken.
i32 Shop_Ring3D(GuestAddr work, const ShopRing& ring) noexcept;

u32 WS_Init(u32 work) noexcept;
u32 WS_Browse(u32 work) noexcept;
u32 WS_Confirm(u32 work) noexcept;
u32 WS_Bought(u32 work) noexcept;
u32 WS_NoPoints(u32 work) noexcept;
u32 WS_SoldOut(u32 work) noexcept;
u32 WS_NotYours(u32 work) noexcept;
u32 WS_Back(u32 work) noexcept;
u32 IS_Init(u32 work) noexcept;
u32 IS_Browse(u32 work) noexcept;
u32 IS_Confirm(u32 work) noexcept;
u32 IS_Bought(u32 work) noexcept;
u32 IS_Full(u32 work) noexcept;
u32 IS_NoPoints(u32 work) noexcept;
u32 FS_Init(u32 work) noexcept;
u32 FS_Browse(u32 work) noexcept;
u32 FS_Confirm(u32 work) noexcept;
u32 FS_Bought(u32 work) noexcept;
u32 FS_NoPoints(u32 work) noexcept;
u32 FS_SoldOut(u32 work) noexcept;

// Drawing of the sub-shops.
void WS_Carousel(GuestAddr work) noexcept;
void IS_Carousel(GuestAddr work) noexcept;
void FS_Carousel(GuestAddr work) noexcept;
void WS_Item(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept;
void IS_Item(GuestAddr work, u32 k, i32 x, i32 y) noexcept;
void FS_Item(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept;
void WS_Stats(GuestAddr work, u32 weapon) noexcept;
void FS_Info(GuestAddr work, GuestAddr entry) noexcept;

// Shared pieces: a textured rectangle with its page, and the points symbol.
void Shop_Sprite(u32 slot, i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u16 clut, u32 tpage, u32 colour) noexcept;
void Shop_PointsMark(i32 x, i32 y, u32 colour, u32 slot) noexcept;
// The goods entry k of the list of entry addresses at `list` (count of
// them), or a zero entry past it.
ShopGoodsEntry Shop_Entry(GuestAddr list, u32 count, u32 k) noexcept;
