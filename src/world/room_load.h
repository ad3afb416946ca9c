// Room and stage loading: the routines the game task and the room script run
// around a room change. Each loads its data file through the loader unless
// the GameState word that remembers the file last loaded already names it:
// the room file, the room's music data, the player's stage files (core,
// weapon model, sub-weapon and extra files, then the player model rebuilt),
// a creature family's model with its colour variant, door files and the two
// armour files. Room entry also copies the room header's pointers into
// GameState and starts the camera zones; a camera switch asks the play frame
// for the new camera's picture.
//
// Every load is one step: the task sleeps a frame at a time while the loader
// is busy, asks for the file, and sleeps again until the loader is idle. The
// loaders therefore run inside a task. Indexes that come from saves and room
// data are checked: a room that does not exist and a character past the
// table end the run with a message; other indexes out of range load nothing.
#pragma once
#include "guest/types.h"

// The weapon model base file of each playable character 0..12.
inline constexpr u32 kCharacters = 13;
extern const u16 kWeaponBaseFile[kCharacters];

inline constexpr GuestAddr kPlayerModel = 0x662500;       // the player's model data
inline constexpr GuestAddr kVariantLoadCount = 0x87DC04;  // u32: colour-variant files loaded
inline constexpr GuestAddr kVariantFiles2 = 0x703E48;     // u32[10]: family 2 by variant
inline constexpr GuestAddr kVariantFiles7 = 0x703E70;     // u32[9]: family 7 by variant
inline constexpr GuestAddr kVariantFiles6 = 0x703E94;     // u32[2]: family 6, variant 0 and the others
inline constexpr GuestAddr kRoomRecords = 0x734000;       // RoomRecord[89], stage by stage

// The guest address of the RoomRecord of (stage, room). A stage above 9 or a
// room not below its stage's count ends the run ("room ST%X%02X does not
// exist") and gives 0.
GuestAddr Room_Record(u32 stage, u32 room) noexcept;
// The guest address of the i16 file number a music code names (high byte the
// list, low byte the entry), or 0 when the list is past the table or empty.
GuestAddr Room_MusicEntry(u32 code) noexcept;
// Asks the loader for file n and waits in the task until it is read.
void Room_LoadFile(u32 n) noexcept;

// The room file of the current stage and room, unless resident.
u32 Room_LoadDat(u32 unused = 0) noexcept;
// Copies the header's pointers into GameState, clears the room's EnemySet,
// then carves the pools (Room_AllocObjects).
u32 Room_SetPointers(u32 header) noexcept;
// The music data file of a music code, unless resident.
u32 Room_LoadExtra(u32 code) noexcept;
// The camera-zone count and first zone from the room's zone table; no current,
// wanted or loaded camera.
u32 CamZones_Init(u32 unused = 0) noexcept;
// Camera n becomes current and wanted; the play frame loads its picture.
u32 Camera_Switch(u32 n) noexcept;
// The player's stage files for a weapon and sub-weapon, then the player's
// model rebuilt and its standing animation started.
void Stage_Load(u32 weapon, u32 sub) noexcept;
// The model file of a creature family with its colour variant.
void Enemy_LoadModel(u32 family, u32 v) noexcept;
// The extra modes' fighter family f (29 and up) has its model file in entry
// f - 14 of the creature-model table.
inline constexpr u32 kFighterEntryOffset = 14;
// Door file n (0..60); a creature model it may overwrite is marked gone.
u32 Door_Load(u32 n) noexcept;
// Armour file n (0 or 1).
u32 Armor_Load(u32 n) noexcept;
