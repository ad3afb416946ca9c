// The routines that clear GameState's game control, fill the progress for a
// new game, and take and restore checkpoints. The record itself is declared in
// state/game_state.h.
#pragma once
#include "guest/types.h"
#include "state/room_records.h"

// The RoomRecords of each stage and their entry positions: state/room_records.h.

// The eight built-in code sets Game_NewState chooses from, digit i in byte i.
inline constexpr u32 kCodeSets = 8;
extern const u32 kCodeSetTable[kCodeSets];

// Zeroes the game control words, GameState +0x664..+0x76B, and nothing else.
u32 Game_ClearState(u32 unused = 0) noexcept;
// Fills the ProgressBlock for a new game: start room, entry position, character,
// weapon words, health, the in-game code, the item stock and the floor items
// of the difficulty. It never clears the block: its callers do, and they set
// the difficulty first.
u32 Game_NewState(u32 unused = 0) noexcept;
// The entry position goes to the saved position, then the ProgressBlock to its
// checkpoint copy.
u32 Checkpoint_Save(u32 unused = 0) noexcept;
// The checkpoint copy goes back to the ProgressBlock, then the saved position to
// the entry position.
u32 Checkpoint_Load(u32 unused = 0) noexcept;
