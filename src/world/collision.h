// Collision against other objects and against the room's walls.
//
// After an object has moved for the frame its handler corrects it: first
// `Obj_CollideObjs` pushes it out of the other objects' collision cylinders,
// then `Obj_CollideWalls` keeps its wall circle (the first cylinder of its
// +0x128 list) out of the wall segments of the CollisionGroups on its floor
// layer. Walls block from their front side only: a mover that starts behind a
// wall passes through it. The segment and circle tests below are shared with
// the floor, ray and zone queries.
//
// Coordinates are i16 world units on the x/z plane; products and sums are
// 32-bit and wrap. A segment in guest memory is four i16 (x1, z1, x2, z2); a
// point of a segment two i16 (x, z).
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/attack_record.h"

#pragma pack(push, 1)

// One wall the wall test touched, kept while one group is corrected.
struct WallContactRecord {
    i16 segment;     // +0x00: segment index in the group
    i16 front;       // +0x02: 1 when the move started on the wall's front side
    i16 wall[4];     // +0x04: x1, z1, x2, z2
    i16 outward[4];  // +0x0C: the wall moved out along its normal by radius + 4
    i16 inward[4];   // +0x14: the wall moved in by radius + 4
    i16 push[2];     // +0x1C: x, z that put the circle just in front of the wall
};

#pragma pack(pop)

static_assert(sizeof(WallContactRecord) == 32);
static_assert(offsetof(WallContactRecord, front) == 0x02);
static_assert(offsetof(WallContactRecord, wall) == 0x04);
static_assert(offsetof(WallContactRecord, outward) == 0x0C);
static_assert(offsetof(WallContactRecord, inward) == 0x14);
static_assert(offsetof(WallContactRecord, push) == 0x1C);

// The contact records of one group, one after another (none survives a call).
inline constexpr GuestAddr kWallContacts = kTargetList;
// At most one record per segment of a group: 255 x 32 bytes.
inline constexpr u32 kWallContactsMax = 255;
// Bytes of scratch stack the wall test holds while it runs.
inline constexpr u32 kWallScratchSize = 200;
// Pairs of objects farther apart than this on x or z are not tested.
inline constexpr i32 kObjTestRange = 10000;

// ---- Native forms of the segment arithmetic -------------------------------

namespace coll {

struct Seg {
    i32 x1, z1, x2, z2;
};
struct Pt {
    i32 x, z;
};

// A 32-bit wrapped value of an exact product sum.
inline i32 W(i64 v) noexcept { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }
// Division truncating toward zero; the one quotient that does not fit
// (INT_MIN / -1) wraps as the 32-bit sum would, and 0 divides as 1.
i32 Div(i32 a, i32 b) noexcept;

// A segment stored as four i16.
Seg ReadSeg(GuestAddr a) noexcept;
void WriteSeg(GuestAddr a, const Seg& s) noexcept;
// Segment k of a group of n segments (points k and k + 1).
Seg GroupSeg(GuestAddr group, u32 n, u32 k) noexcept;

// The vector (0, 0, length) turned by a yaw: (sin x length, cos x length) >> 12.
Pt Turned(i32 length, i32 yaw) noexcept;
// ratan2 of (dx, dz): the yaw of a direction, unmasked.
i32 Yaw(i32 dx, i32 dz) noexcept;

// Touch or cross, end points included; parallel segments never do.
bool Intersect(const Seg& a, const Seg& b) noexcept;
// The crossing point in 1/1024 steps along a; false (and out 0, 0) when
// they do not cross.
bool Cross(const Seg& a, const Seg& b, Pt& out) noexcept;
// Point (px, pz) on the front side of w (the line itself counts as front).
bool Side(i32 px, i32 pz, const Seg& w) noexcept;
// 3 circle over the first point, 2 over the second, 1 over the segment, 0 clear.
u32 CircleSeg(const Seg& w, i32 cx, i32 cz, i32 r) noexcept;
// The wall's outward normal: out1 the push that puts the circle radius + 4
// in front of the wall, out2 the normal of length radius + 4.
void WallPush(const Seg& w, i32 cx, i32 cz, i32 r, Pt& out1, Pt& out2) noexcept;
// The determinant when the segments touch or cross (0 when they do not).
bool HitDet(const Seg& a, const Seg& b, i32& det) noexcept;

}  // namespace coll

// The mover's wall class: 0x80 for the player (the first record of the
// object array) and, when `stand_in_counts`, for the object standing in for
// the player (GameState +0xB50); 0x40 for every other object; 0x20 for any
// object whose flags have bit 12. Groups and segments whose mask bits share a
// bit with it are ignored.
u32 Mover_WallClass(GuestAddr obj, bool stand_in_counts) noexcept;

// ---- Routines -------------------------------------------------------------

// Cylinders a and b (x, y, z, radius as four i16); halves = a's half-height
// << 16 | b's. 1 and the push for a (x, 0, z as i16) at out when they
// overlap; 0 otherwise (out x and z cleared when only the heights overlap).
u32 Coll_Cylinders(GuestAddr a, GuestAddr b, GuestAddr out, u32 halves) noexcept;
// 1 when two segments touch or cross.
u32 Seg_Intersect(GuestAddr a, GuestAddr b) noexcept;
// 1 when point p lies on the front side of the segment from o to q (points
// as i16 x, z).
u32 Seg_Side(GuestAddr p, GuestAddr q, GuestAddr o) noexcept;
// 1 and the crossing point at out (four i16: x, y = 0, z, 0), else 0 with
// out cleared.
u32 Seg_Cross(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// The circle (x at +0, z at +4, radius at +6, as at ObjectRecord +0x40)
// against a segment: 3, 2, 1 or 0 as coll::CircleSeg.
u32 Circle_Seg(GuestAddr segment, GuestAddr circle) noexcept;
// The two pushes of coll::WallPush as ShortVectors (x, 0, z); 1.
u32 Wall_Push(GuestAddr segment, GuestAddr circle, GuestAddr out1, GuestAddr out2) noexcept;

// Pushes the object out of every other object's cylinders; the number of
// cylinder contacts. +0x130 gets bit (slot & 31) of each slot touched.
u32 Obj_CollideObjs(u32 obj) noexcept;
// Keeps the object's wall circle out of the walls of its layer; 0, or for an
// object whose fight flags have bit 1 (it reports instead of moving) 1 for a
// wall crossed or the number of walls touched. The displacement made is left
// in +0xE8..+0xEC and on every part; a report returns at once, before the
// displacement is worked out (+0xE8..+0xEC keep the position before the walls).
u32 Obj_CollideWalls(u32 obj) noexcept;

// True when the room's collision list lies in guest memory: its head with one
// offset word per group, and each group's header, segment flags and points
// (0, no list, fits). Every wall, floor and line test walks every group, so
// the room loader refuses a list that fails.
bool Coll_ListFits(GuestAddr list) noexcept;
