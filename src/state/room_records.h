// The built-in records that describe the stages and their rooms: one
// AreaRecord per stage naming its RoomRecords and its kind-table routine, one
// RoomRecord per room naming its room and camera files; the creature-model
// entries and the door records say where a model or door file lands.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

// One stage (24 bytes).
struct AreaRecord {
    GuestAddr rooms;  // +0x00: the stage's RoomRecords
    u32 set_tables;   // +0x04: routine id of the stage's AreaN_SetTables
    u8 unused08[16];  // +0x08: not read
};

// One room (24 bytes).
struct RoomRecord {
    u16 one;           // +0x00: 1
    i16 room_file;     // +0x02: "ST%X%02X.DAT"
    i16 camera_file;   // +0x04: "ST%X%02X.DBS"
    i16 zero;          // +0x06: 0
    i16 entry_pos[3];  // +0x08: entry position x, y, z
    i16 entry_dir;     // +0x0E: entry direction (4096 a turn)
    GuestAddr name;    // +0x10: the room's name text, 0 none
    GuestAddr extra;   // +0x14: the room's 8-byte record, 0 none
};

// Where a creature family's model file lands (8 bytes).
struct CreatureModelEntry {
    u16 file;         // +0x00: file number, 0 for an empty entry
    u16 zero;         // +0x02
    GuestAddr start;  // +0x04: first guest address of the file's data
};

// The model memory a door file covers (12 bytes); start == end: none.
struct DoorRecord {
    i16 file;         // +0x00
    i16 zero;         // +0x02
    GuestAddr start;  // +0x04
    GuestAddr end;    // +0x08
};

#pragma pack(pop)

static_assert(sizeof(AreaRecord) == 24);
static_assert(offsetof(AreaRecord, set_tables) == 0x04);
static_assert(sizeof(RoomRecord) == 24);
static_assert(offsetof(RoomRecord, room_file) == 0x02);
static_assert(offsetof(RoomRecord, camera_file) == 0x04);
static_assert(offsetof(RoomRecord, entry_pos) == 0x08);
static_assert(offsetof(RoomRecord, entry_dir) == 0x0E);
static_assert(offsetof(RoomRecord, name) == 0x10);
static_assert(offsetof(RoomRecord, extra) == 0x14);
static_assert(sizeof(CreatureModelEntry) == 8);
static_assert(offsetof(CreatureModelEntry, start) == 0x04);
static_assert(sizeof(DoorRecord) == 12);
static_assert(offsetof(DoorRecord, start) == 0x04);
static_assert(offsetof(DoorRecord, end) == 0x08);

inline constexpr GuestAddr kAreaRecords = 0x73825C;  // AreaRecord[10]
inline constexpr u32 kAreaRecordSize = sizeof(AreaRecord);
inline constexpr u32 kRoomRecordSize = sizeof(RoomRecord);
inline constexpr u32 kRoomRecordEntry = offsetof(RoomRecord, entry_pos);

inline constexpr GuestAddr kCreatureModels = 0x703520;  // CreatureModelEntry[29]
inline constexpr u32 kCreatureModelEntries = 29;
inline constexpr GuestAddr kDoorRecords = 0x738498;  // DoorRecord[61]
inline constexpr u32 kDoorRecordCount = 61;
inline constexpr GuestAddr kRoomMusicLists = 0x73842C;  // GuestAddr[27]: i16 file lists
inline constexpr u32 kRoomMusicListCount = 27;
inline constexpr GuestAddr kArmorFiles = 0x738774;  // i16 file numbers, 4 bytes apart
inline constexpr u32 kArmorFileCount = 2;

inline AreaRecord& AreaAt(u32 stage) noexcept { return g_ref<AreaRecord>(kAreaRecords + kAreaRecordSize * stage); }
inline RoomRecord& RoomRecordAt(GuestAddr a) noexcept { return g_ref<RoomRecord>(a); }
