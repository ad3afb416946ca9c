// The game task and its game modes. Game_Start moves the running task to an
// entry of the GameModeTable: it loads the entry's data file and changes the
// task to the entry's routine. The story's game task then steps through the
// game mode word once per frame: init, area load, room enter, and from then
// on play (or the continue screen after a game over). Play takes the
// requests for the in-game menu, the map, pause and the shop, runs the game
// frame and draws it. The per-frame runners of objects, stage effects and
// object effects take their routines through the current kind tables.
//
// The game task also numbers the rooms: every room of every area has one
// global index, the area's base from the room base table plus the room. It
// numbers the rooms' visited flags and their kill counts.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/room_header.h"

// GameModeTable: 30 entries {u16 file, u16 0, u32 routine id or 0}.
#pragma pack(push, 1)
struct GameModeEntry {
    u16 file;
    u16 zero;
    u32 routine;
};
#pragma pack(pop)
static_assert(sizeof(GameModeEntry) == 8);
static_assert(offsetof(GameModeEntry, routine) == 4);

inline constexpr GuestAddr kGameModeTable = 0x703EE8;
inline constexpr u32 kGameModeEntries = 30;
// Routine ids of game modes 0..4 (init, area load, room enter, play, continue).
inline constexpr GuestAddr kGameModeRoutines = 0x7224B4;
inline constexpr u32 kGameModeRoutineCount = 5;
// A byte the game task clears and Game_Leave sets; nothing else reads it.
inline constexpr GuestAddr kGameTaskByte = 0x723CC0;
// The room buffer the room file is loaded to.
inline constexpr GuestAddr kRoomBuffer = kRoomHeader;

// Runs GameModeTable entry n: loads its file, then changes the task to its
// routine; an entry without a routine returns to the caller.
u32 Game_Start(u32 n) noexcept;
// The story's game task: the routine of the game mode word, once per frame.
u32 GameTask(u32 unused = 0) noexcept;
// Game mode 0: the control words and the progress of a new or loaded game.
u32 Game_Init(u32 unused = 0) noexcept;
// Game mode 1: the kind tables of the stage's area, unless installed.
u32 Game_AreaLoad(u32 unused = 0) noexcept;
// Game mode 2: the room is loaded and set up for play.
u32 Game_RoomEnter(u32 unused = 0) noexcept;
// Game mode 3: the requests of play, the game frame and its drawing.
u32 Game_Play(u32 unused = 0) noexcept;
// Task routine of a resume request: the shop first, then back to play.
u32 Game_Resume(u32 unused = 0) noexcept;
// Leaves play after a finished game: the save scan or the second title.
u32 Game_Leave(u32 unused = 0) noexcept;
// The world update of one game frame.
u32 Game_Frame(u32 unused = 0) noexcept;
// Runs the player, then the other objects.
u32 Obj_RunAll(u32 unused = 0) noexcept;
// Runs the stage effects in use.
u32 Eff_RunAll(u32 unused = 0) noexcept;
// Runs the object effects in use and rebuilds each one's matrix.
u32 ObjEff_RunAll(u32 unused = 0) noexcept;
