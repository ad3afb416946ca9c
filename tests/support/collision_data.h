// Collision groups and zone tables for tests, from plain descriptions: the
// bytes as a room file stores them (std::string, as the other data-file
// makers give them) and helpers that place them in guest memory and set the
// GameState words the collision and zone code reads (+0xA4C, +0xA50).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "guest/types.h"

struct CollPointDesc {
    i16 x, z;
};

// One group: its header bytes, its n + 1 points and the n segment flag
// words (byte 0 in bits 0-7, byte 1 in bits 8-15). Empty flags: every
// segment solid.
struct CollGroupDesc {
    u8 kind = 1;
    u8 byte2 = 0;
    u8 mask = 0;
    u16 layers = 1;
    u8 height = 0;
    u8 byte7 = 0;
    std::vector<CollPointDesc> points;
    std::vector<u32> flags;
};

// A segment flag word from its two bytes.
constexpr u32 SegFlags(u8 bits, u8 mask = 0) { return bits | static_cast<u32>(mask) << 8; }
// An open polyline of solid walls through the points, on the given layers.
CollGroupDesc Polyline(std::vector<CollPointDesc> points, u16 layers = 1);
// A closed outline: the corners and the first corner again.
CollGroupDesc Outline(std::vector<CollPointDesc> corners, u16 layers = 1);

// The list: group count byte, seven bytes, one i32 offset per group, the groups.
std::string EncodeCollisionGroups(const std::vector<CollGroupDesc>& groups);

struct ZoneDesc {
    i16 x = 0, y = 0, z = 0;                   // centre
    u16 layer = 0;                             // 0x8000: any layer
    std::vector<std::pair<u32, u16>> links{};  // (neighbour zone, path length)
};

// The zone table: i16 count (the number of zones unless `count` is given),
// two bytes, the 20-byte records, then each zone's path lengths (one u16 per
// neighbour, highest zone first).
std::string EncodeZones(const std::vector<ZoneDesc>& zones);
std::string EncodeZones(const std::vector<ZoneDesc>& zones, i16 count);

// Copies bytes into a fresh guest heap block; its address.
GuestAddr PlaceBytes(const std::string& bytes);
// Places the list and makes it the room's (GameState +0xA4C); its address.
GuestAddr SetCollisionGroups(const std::vector<CollGroupDesc>& groups);
// Places the table and makes it the room's (GameState +0xA50); its address.
GuestAddr SetZones(const std::vector<ZoneDesc>& zones);
GuestAddr SetZones(const std::vector<ZoneDesc>& zones, i16 count);
