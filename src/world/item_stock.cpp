// The item stock: the start stocks and the list operations.
#include "world/item_stock.h"

#include <cstddef>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/inventory_slot.h"

namespace {

// The list address is the progress block's place in GameState plus the list's offset in that
// block, so it follows the struct layout by itself.
constexpr GuestAddr kWeaponList = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons);
constexpr GuestAddr kRecoveryList = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery);

// One start list: up to seven slots of {id, count, maximum}.
struct StockRow {
    // Only the first n entries of ids and the first 2n of pairs are read; the rest are zero
    // filler.
    u8 n;
    u8 ids[7];
    // Two values per slot: pairs[2k] is the count and pairs[2k + 1] the maximum of ids[k], so
    // seven slots need 14.
    i16 pairs[14];
};

// Story weapons and recovery items by difficulty 0, 1, 2 (weapon count = maximum).
constexpr StockRow kStoryWeapons[3] = {
    {7, {1, 2, 6, 10, 17, 18, 21}, {200, 200, 200, 200, 1000, 1000, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999}},
    {6, {1, 2, 10, 17, 18, 21}, {100, 100, 100, 100, 200, 200, 9999, 9999, 9999, 9999, 9999, 9999}},
    {6, {1, 2, 10, 17, 18, 21}, {100, 100, 100, 100, 100, 100, 9999, 9999, 9999, 9999, 9999, 9999}},
};
// Here count and maximum differ: on difficulty 0 each item starts with 3 of at most 5, on
// difficulty 1 with 1 of 2, and on difficulty 2 with 1 of 1.
constexpr StockRow kStoryRecovery[3] = {
    {3, {27, 28, 29}, {3, 5, 3, 5, 3, 5}},
    {4, {26, 27, 28, 30}, {1, 2, 1, 2, 1, 2, 1, 2}},
    {4, {26, 27, 28, 30}, {1, 1, 1, 1, 1, 1, 1, 1}},
};

// Extra-mode weapons by character (characters 2, 3, 4 and 7-12 have none).
constexpr StockRow kNoStock = {0, {}, {}};
constexpr StockRow kModeWeapons0 = {4, {6, 7, 18, 22}, {9999, 9999, 300, 300, 9999, 9999, 20, 20}};
constexpr StockRow kModeWeapons1 = {5, {1, 3, 17, 19, 22}, {9999, 9999, 5, 5, 9999, 9999, 10, 10, 10, 10}};
constexpr StockRow kModeWeapons5 = {3, {4, 22, 19}, {9999, 9999, 20, 20, 10, 10}};
constexpr StockRow kModeWeapons6 = {3, {5, 9, 22}, {9999, 9999, 20, 20, 10, 10}};
// Extra-mode recovery items.
constexpr StockRow kModeRecoveryFull = {3, {26, 27, 28}, {2, 2, 2, 2, 1, 2}};  // characters 0, 1, 5, 6
constexpr StockRow kModeRecovery3 = {2, {27, 28}, {2, 2, 1, 2}};
constexpr StockRow kModeRecoveryOne = {1, {31}, {1, 2}};  // characters 4 and 7-12

// Bounds the default case of ModeRecovery, so a character value of 13 or more gets no stock
// instead of kModeRecoveryOne.
constexpr u32 kModeCharacters = 13;

const StockRow& ModeWeapons(u32 character) noexcept {
    switch (character) {
        case 0: return kModeWeapons0;
        case 1: return kModeWeapons1;
        case 5: return kModeWeapons5;
        case 6: return kModeWeapons6;
        // kNoStock has n 0, so filling from it writes nothing and the list stays as the caller
        // zeroed it.
        default: return kNoStock;
    }
}

const StockRow& ModeRecovery(u32 character) noexcept {
    switch (character) {
        case 0:
        case 1:
        case 5:
        case 6: return kModeRecoveryFull;
        case 2: return kNoStock;
        case 3: return kModeRecovery3;
        default: return character < kModeCharacters ? kModeRecoveryOne : kNoStock;
    }
}

// Zeroing a slot also clears its used byte, which is what makes it free for the searches below.
void Zero(GuestAddr list, u32 n) noexcept { g_fill(list, 0, sizeof(InventorySlot) * n); }

void Fill(GuestAddr list, const StockRow& row) noexcept { Stock_Fill(list, row.n, row.ids, row.pairs); }

InventorySlot& Slot(GuestAddr list, u32 i) noexcept { return g_ref<InventorySlot>(list + sizeof(InventorySlot) * i); }

}  // namespace

VSN_ROUTINE_TABLE(ui_item_stock, VSN_ROUTINE(Game_InitStock), VSN_ROUTINE(Game_ModeStock), VSN_ROUTINE(Item_Merge));

// A difficulty above 2 has no row: both lists stay empty, and the flag is set
// all the same.
u32 Game_InitStock(u32) noexcept {
    const u32 d = Gs().progress.difficulty;
    // The whole list is cleared first because Stock_Fill writes only the row's own slots; without
    // this, items of an earlier stock would stay behind them.
    Zero(kWeaponList, kWeaponSlots);
    if (d < 3) Fill(kWeaponList, kStoryWeapons[d]);
    Zero(kRecoveryList, kRecoverySlots);
    if (d < 3) Fill(kRecoveryList, kStoryRecovery[d]);
    Flag_Set(kFlagStoryStock, 1);
    return 0;
}

u32 Game_ModeStock(u32) noexcept {
    // The character picks both rows; characters 2 and 3 get recovery rows of their own kind (none,
    // and two items) although neither has weapons.
    const u32 c = Gs().progress.character;
    Zero(kWeaponList, kWeaponSlots);
    Zero(kRecoveryList, kRecoverySlots);
    Fill(kWeaponList, ModeWeapons(c));
    Fill(kRecoveryList, ModeRecovery(c));
    return 0;
}

// There is no bounds check here: the list must have room for n slots, and ids and pairs must hold
// n and 2n values.
void Stock_Fill(GuestAddr list, u32 n, const u8* ids, const i16* pairs) noexcept {
    for (u32 k = 0; k < n; ++k) {
        InventorySlot& s = Slot(list, k);
        s.used = 1;
        s.item = ids[k];
        s.reserved2 = 0;
        s.uses = 0;
        // For kStoryRecovery[0] and k = 1 this takes pairs[2] = 3 as the count and pairs[3] = 5 as
        // the maximum of item 28.
        s.count = pairs[2 * k];
        s.maximum = pairs[2 * k + 1];
    }
}

void Stock_Fill3(GuestAddr list, const u8* ids, const i16* pairs) noexcept { Stock_Fill(list, 3, ids, pairs); }
void Stock_Fill4(GuestAddr list, const u8* ids, const i16* pairs) noexcept { Stock_Fill(list, 4, ids, pairs); }
void Stock_Fill6(GuestAddr list, const u8* ids, const i16* pairs) noexcept { Stock_Fill(list, 6, ids, pairs); }

// Each free slot i - 1 takes the nearest used slot behind it. With slots used as 0, 1, 0, 1, the
// second slot moves to the first, then the fourth to the second, giving 1, 1, 0, 0. The count is
// cut to a byte, so 256 would do nothing.
void Item_Compact(GuestAddr list, u32 count) noexcept {
    const u32 n = count & 0xFF;
    for (u32 i = 1; i < n; ++i) {
        if (Slot(list, i - 1).used != 0) continue;
        for (u32 j = i; j < n; ++j) {
            if (Slot(list, j).used == 0) continue;
            Slot(list, i - 1) = Slot(list, j);
            // The source is freed after the copy, or the item would exist twice; the hole it
            // leaves is filled in a later round of i.
            Zero(list + sizeof(InventorySlot) * j, 1);
            break;
        }
    }
}

// Moves single units from the back of the list to the front, so repeated calls finish a merge. Two
// slots of one item at 4/5 and 2/5 become 5/5 and 1/5 after one call; the first is then full and
// is skipped from there on.
u32 Item_Merge(u32) noexcept {
    for (u32 i = 0; i + 1 < kRecoverySlots; ++i) {
        InventorySlot& s = Slot(kRecoveryList, i);
        if (s.used == 0 || s.count >= s.maximum) continue;
        // Searching from the end drains the rearmost slot of the same item first.
        for (u32 j = kRecoverySlots - 1; j > i; --j) {
            InventorySlot& d = Slot(kRecoveryList, j);
            if (d.used == 0 || d.item != s.item) continue;
            s.count = static_cast<i16>(s.count + 1);
            d.count = static_cast<i16>(d.count - 1);
            // An emptied slot is freed and the gap closed at once. Compacting can put other items
            // into the slots that s and d refer to, so neither is used after it.
            if (d.count <= 0) {
                Zero(kRecoveryList + sizeof(InventorySlot) * j, 1);
                Item_Compact(kRecoveryList, kRecoverySlots);
            }
            break;
        }
    }
    return 0;
}

u32 Item_FindFree(GuestAddr list, u32 count) noexcept {
    const u32 n = count & 0xFF;
    for (u32 i = 0; i < n; ++i)
        if (Slot(list, i).used == 0) return i;
    // 255 can't be mistaken for an index: the count is at most 255, so the last index is 254.
    return kNoSlot;
}

// One scan serves both conditions, so a free slot ahead of a partly filled slot of the same item
// wins. Only the low byte of id is compared.
u32 Item_FindRoom(GuestAddr list, u32 count, u32 id) noexcept {
    const u32 n = count & 0xFF;
    for (u32 i = 0; i < n; ++i) {
        const InventorySlot& s = Slot(list, i);
        if (s.used == 0) return i;
        if (s.item == (id & 0xFF) && s.count < s.maximum) return i;
    }
    return kNoSlot;
}

u32 Item_CountUsed(GuestAddr list, u32 count) noexcept {
    const u32 n = count & 0xFF;
    u32 used = 0;
    for (u32 i = 0; i < n; ++i)
        if (Slot(list, i).used != 0) ++used;
    // The mask loses nothing, since at most 255 slots are looked at.
    return used & 0xFF;
}

// Both bounds are cut to bytes and end is exclusive, so bit 255 is never counted and an end of 256
// gives an empty range.
u32 Flag_CountRange(u32 first, u32 end) noexcept {
    u32 n = 0;
    for (u32 b = first & 0xFF; b < (end & 0xFF); ++b)
        if (Flag_Check(kFlagGroupItems, b)) ++n;
    return n & 0xFF;
}

// No end mark or count is written at dest; Flag_CountRange over the same range gives the number of
// set flags when max does not cut the list short.
void Flag_ListRange(u32 first, u32 end, u32 max, GuestAddr dest) noexcept {
    u8 written = 0;
    for (u32 b = first & 0xFF; b < (end & 0xFF); ++b) {
        if (!Flag_Check(kFlagGroupItems, b)) continue;
        g_set_u8(dest + written, static_cast<u8>(b));
        ++written;
        // Tested after the write, so max 0 matches only if written wraps to 0, which takes 256
        // bytes; the range holds at most 255 bits.
        if (written == static_cast<u8>(max)) return;
    }
}
