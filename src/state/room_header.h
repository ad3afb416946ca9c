// RoomHeader: the head of a loaded room file at guest 0x5E0000, the guest
// addresses of everything the room carries, as stored in the file. Room entry
// copies most of them into GameState and carves the pool block.
#pragma once
#include <cstddef>

#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct RoomHeader {
    GuestAddr lighting;          // +0x00: lighting records of the cameras
    GuestAddr zones;             // +0x04: zones
    GuestAddr collision;         // +0x08: collision groups
    GuestAddr camera_zones;      // +0x0C: camera-zone block
    GuestAddr kept10;            // +0x10: kept, not read further
    GuestAddr script_block;      // +0x14: ScriptBlock
    GuestAddr sound_zones;       // +0x18: sound-zone table
    GuestAddr unused1c;          // +0x1C: not read at room entry
    GuestAddr unused20;          // +0x20: not read at room entry
    GuestAddr cameras;           // +0x24: camera records
    GuestAddr camera_positions;  // +0x28: camera file positions
    GuestAddr pool_block;        // +0x2C: the block the room's pools are carved from
};

#pragma pack(pop)

static_assert(sizeof(RoomHeader) == 0x30);
static_assert(offsetof(RoomHeader, camera_zones) == 0x0C);
static_assert(offsetof(RoomHeader, script_block) == 0x14);
static_assert(offsetof(RoomHeader, sound_zones) == 0x18);
static_assert(offsetof(RoomHeader, cameras) == 0x24);
static_assert(offsetof(RoomHeader, camera_positions) == 0x28);
static_assert(offsetof(RoomHeader, pool_block) == 0x2C);

inline constexpr GuestAddr kRoomHeader = kTextureWorkEnd;  // where a loaded room file's header lies

inline RoomHeader& RoomHeaderAt(GuestAddr a) noexcept { return g_ref<RoomHeader>(a); }
