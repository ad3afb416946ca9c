// Zones and line tests: how creatures find their way to the player.
//
// The room lays a small graph of zones over its floor (the table in GameState
// +0xA50): each zone has a centre, a floor layer and links to its neighbours
// with path lengths. Once a frame the controlled character's zone is found and
// the shortest path lengths from it to every zone are computed (ZoneNodes);
// every other object then heads straight for the character when no wall
// blocks the line between them, or else for the centre of the farthest zone
// along the path that it can still see.
//
// The data always has 1 to 16 zones. Of a larger count only the first 16
// are used (ZoneNodes has 16 entries); a count of 0 or below means the room
// has no zone graph: objects are given zone 0 and head straight for targets.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct ZoneRecord {
    u8 unused0[4];   // +0x00
    u32 neighbours;  // +0x04: bit n set = linked to zone n
    i16 x, y, z;     // +0x08: centre
    u16 layer;       // +0x0E: floor layer, kZoneAnyLayer = any
    u16 lengths;     // +0x10: offset from the table's start of the path lengths, one
                     //        u16 per neighbour bit, highest zone first
    u8 unused12[2];  // +0x12
};

struct ZoneNode {
    u16 done;      // +0: 1 once its shortest length is known
    u16 previous;  // +2: the zone before it on the shortest path
    u32 length;    // +4: path length, kNoPath when none yet
};

#pragma pack(pop)

static_assert(sizeof(ZoneRecord) == 20);
static_assert(offsetof(ZoneRecord, neighbours) == 4);
static_assert(offsetof(ZoneRecord, x) == 8);
static_assert(offsetof(ZoneRecord, layer) == 0xE);
static_assert(offsetof(ZoneRecord, lengths) == 0x10);
static_assert(sizeof(ZoneNode) == 8);
static_assert(offsetof(ZoneNode, length) == 4);

inline constexpr u32 kZoneTableHeader = 4;  // i16 zone count, 2 bytes not read
inline constexpr u16 kZoneAnyLayer = 0x8000;
inline constexpr u32 kNoPath = 0x7FFFFFFF;
inline constexpr u32 kZoneNodeCount = 16;
inline constexpr GuestAddr kZoneNodes = 0x87FCE0;        // 16 ZoneNodes; the PlayerWork pointer follows
inline constexpr GuestAddr kZonePointRecord = 0x759148;  // ObjectRecord-shaped stand-in for a target point

// 1 and the determinant (i32 at out) when two segments touch or cross.
u32 Seg_HitDet(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// 1 when a wall lies between two points (x, y, z), from either side.
u32 Wall_Between(GuestAddr a, GuestAddr b) noexcept;
// 1 when a wall blocks the line from one point to another for the object
// (walls block from their front side only) or, for objects whose fight flags
// have bit 4, a floor does. skip != 0: walls marked passable do not block.
u32 Line_Blocked(GuestAddr obj, GuestAddr from, GuestAddr to, u32 skip) noexcept;
// Sets the object's zone (+0x138) and its squared distance (+0x13C): the
// nearest zone on its layer whose centre it can see, else the nearest zone
// (result 1).
u32 Zone_Find(GuestAddr obj) noexcept;
// The object heads for zone z's centre (+0xD8).
void Zone_SetTarget(GuestAddr obj, i32 z) noexcept;
// Shortest path lengths from the object's zone into the 16 nodes at `nodes`.
void Zone_Paths(GuestAddr obj, GuestAddr nodes) noexcept;
// The object's zone tracking toward the target object.
void Zone_Track(GuestAddr obj, GuestAddr target) noexcept;
// The object's zone tracking toward a fixed point (three i16).
void Zone_TrackPoint(GuestAddr obj, GuestAddr point) noexcept;
// The per-frame zone update around a controlled character: its zone and
// paths, then every other tracked object's tracking toward it. 0.
u32 Zone_Update(u32 obj) noexcept;
