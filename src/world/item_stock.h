// The item stock: the player's weapon list (20 InventorySlots at GameState
// +0x10BC) and recovery list (6 at +0x11AC), filled at the start of a story
// game by difficulty and of an extra-mode game by character, and the small
// list operations of the item screens, the continue sequence and the shops.
// A list is passed as the guest address of its first slot and a slot count
// (a byte); a slot is free when its used byte is 0, used otherwise.
#pragma once
#include "guest/types.h"

inline constexpr u32 kNoSlot = 255;

// Story start stock by the difficulty byte; sets flag (9,116). Id routine.
u32 Game_InitStock(u32) noexcept;
// Extra-mode stock by the playable character (0-12; above: both lists empty). Id routine.
u32 Game_ModeStock(u32) noexcept;

// Fills the first n slots of a list: used 1, ids[k], use count 0, count and
// maximum from pairs[2k], pairs[2k + 1]. The slots after n are kept.
void Stock_Fill(GuestAddr list, u32 n, const u8* ids, const i16* pairs) noexcept;
void Stock_Fill3(GuestAddr list, const u8* ids, const i16* pairs) noexcept;
void Stock_Fill4(GuestAddr list, const u8* ids, const i16* pairs) noexcept;
void Stock_Fill6(GuestAddr list, const u8* ids, const i16* pairs) noexcept;

// Closes the gaps of a list in one pass, keeping the order of the used slots.
void Item_Compact(GuestAddr list, u32 count) noexcept;
// One merge step on the recovery list: at most one unit into each of slots 0-4. Id routine.
u32 Item_Merge(u32) noexcept;
// First free slot, or 255.
u32 Item_FindFree(GuestAddr list, u32 count) noexcept;
// First slot that is free or holds id below its maximum, or 255.
u32 Item_FindRoom(GuestAddr list, u32 count, u32 id) noexcept;
// Used slots among the first count.
u32 Item_CountUsed(GuestAddr list, u32 count) noexcept;

// Set flags (9, b) for first <= b < end (bytes).
u32 Flag_CountRange(u32 first, u32 end) noexcept;
// Writes the bit numbers of the set flags (9, b), first <= b < end, in rising
// order as bytes at dest; stops after a byte once max have been written (so
// max 0 lists the whole range).
void Flag_ListRange(u32 first, u32 end, u32 max, GuestAddr dest) noexcept;
