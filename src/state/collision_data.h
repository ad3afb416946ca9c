// The room's collision data and the objects' collision cylinders.
//
// CollisionGroups (the address in GameState +0xA4C, set by the room loader)
// is read in place: a group count byte, then from +8 one i32 offset per group
// from the start of the list. A group is an 8-byte header, n four-byte
// segment flag entries and n + 1 points (i16 x, i16 z); segment k runs from
// point k to point k + 1. The same points are the outline of a floor.
//
// A collision cylinder is 12 bytes; an object's lists (ObjectRecord +0x128
// for walls, +0x12C for other objects) run on while byte +0xB bit 0 is set.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/game_state.h"

#pragma pack(push, 1)

struct CollGroupHeader {
    u8 kind;     // +0: 0 unused; kCollKind* bits
    u8 count;    // +1: n segments
    u8 unused2;  // +2
    u8 mask;     // +3: kCollMask* bits; bits 5-7 movers of that wall class ignore the group
    u16 layers;  // +4: bit k set = the group is on floor layer k
    u8 height;   // +6: low 4 bits ceiling offset in hundreds; the byte the effect height limit
    u8 unused7;  // +7
};

struct CollSegFlags {
    u8 bits;       // +0: kSeg* bits
    u8 mask;       // +1: mask bits as the group's +3 (bits 2-7)
    u8 unused[2];  // +2
};

struct CollPoint {
    i16 x, z;
};

struct CollCylinder {
    i16 offset[3];    // +0: centre in the frame of the object or the part
    i16 radius;       // +6
    i16 half_height;  // +8
    u8 part;          // +0xA: body part it hangs from, 255 the object
    u8 flags;         // +0xB: kCyl* bits
};

#pragma pack(pop)

static_assert(sizeof(CollGroupHeader) == 8);
static_assert(offsetof(CollGroupHeader, mask) == 3);
static_assert(offsetof(CollGroupHeader, layers) == 4);
static_assert(offsetof(CollGroupHeader, height) == 6);
static_assert(sizeof(CollSegFlags) == 4);
static_assert(sizeof(CollPoint) == 4);
static_assert(sizeof(CollCylinder) == 12);
static_assert(offsetof(CollCylinder, radius) == 6);
static_assert(offsetof(CollCylinder, half_height) == 8);
static_assert(offsetof(CollCylinder, part) == 0xA);
static_assert(offsetof(CollCylinder, flags) == 0xB);

// CollGroupHeader::kind bits (any nonzero value: in use for floors and rays).
inline constexpr u8 kCollKindRampAxisX = 0x10;  // ramp along x (else z)
inline constexpr u8 kCollKindRampDir = 0x20;    // ramp rises toward the smallest coordinate
inline constexpr u8 kCollKindFlat = 0x40;       // flat floor at its bottom from both sides
inline constexpr u8 kCollKindRamp = 0x80;
// CollGroupHeader::mask bits.
inline constexpr u8 kCollMaskNotFloor = 0x01;
inline constexpr u8 kCollMaskSpecial = 0x02;  // reported by Floor_Cross (water)
inline constexpr u8 kCollMaskNoSight = 0x04;  // left out of Wall_Between
inline constexpr u8 kCollMaskEffect3 = 0x08;  // effect classes (EffectObject +0x85)
inline constexpr u8 kCollMaskEffect4 = 0x10;
// CollSegFlags::bits.
inline constexpr u8 kSegSolid = 0x01;
inline constexpr u8 kSegNoLine = 0x02;    // left out of Line_Blocked
inline constexpr u8 kSegPassable = 0x80;  // passed by objects with flags bit 6
// CollCylinder::flags bits.
inline constexpr u8 kCylMore = 0x01;     // another entry follows
inline constexpr u8 kCylSoft = 0x02;     // pushes are divided by 16
inline constexpr u8 kCylOnObject = 255;  // CollCylinder::part: hung from the object

// The generic figure's two cylinder lists in the data image.
inline constexpr GuestAddr kGenericCylinders = 0x739B00;
inline constexpr GuestAddr kGenericCylindersLow = 0x739B10;

// ---- Reading the list in place ---------------------------------------------

// The room's list, or 0 when the room has none.
inline GuestAddr Coll_List() noexcept { return Gs().collision_groups; }
// Number of groups of a list (0 for no list).
inline u32 Coll_GroupCount(GuestAddr list) noexcept { return list == 0 ? 0 : g_u8(list); }
// Group i of a list.
inline GuestAddr Coll_Group(GuestAddr list, u32 i) noexcept { return list + g_u32(list + 8 + 4 * i); }
inline const CollGroupHeader& Coll_Header(GuestAddr group) noexcept { return g_ref<CollGroupHeader>(group); }
// Segment k's flag entry.
inline const CollSegFlags& Coll_SegFlags(GuestAddr group, u32 k) noexcept {
    return g_ref<CollSegFlags>(group + 8 + 4 * k);
}
// Point k (0..n) of a group of n segments.
inline GuestAddr Coll_PointAddr(GuestAddr group, u32 n, u32 k) noexcept { return group + 8 + 4 * n + 4 * k; }

// Floor layer k (of a point or an object) is on a group when bit (k & 31) of
// the zero-extended layer word is set: layers 16..31 and negative layers from
// -16 down to -1 meet no group, and no shift count is ever out of range.
inline bool Coll_OnLayer(u16 layers, i32 layer) noexcept {
    return ((static_cast<u32>(layers) >> (static_cast<u32>(layer) & 31)) & 1) != 0;
}

// The floor layer of a height: -(y / 1000), truncated toward zero.
inline i32 Coll_LayerOf(i32 y) noexcept { return -(y / 1000); }
