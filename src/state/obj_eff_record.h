// ObjEffRecord: one object effect, a mesh that moves with an owner object or
// part (its position is then relative to the owner) or stands free. The pool
// lies at GameState +0x93C, its count in the word at 0x87DE04; the first 12
// records are the ones the object-effect allocator hands out.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

struct ObjEffRecord {
    u8 unused00[0x20];         // +0x00
    GeomMatrix matrix;         // +0x20: rotation rebuilt from the angles after each routine
    i16 x, y, z;               // +0x40: relative to the owner while it has one, else world
    u8 slot;                   // +0x46: index 0-11 from the allocator; the kinds' step
    u8 counter;                // +0x47
    i16 pitch, yaw, roll;      // +0x48: angles
    i8 kind;                   // +0x4E: index into the current object-effect kind table
    u8 state;                  // +0x4F: state or variant
    u32 flags;                 // +0x50: bit 0 in use, 1 visible, 2 view test, 15 trail, 30 free request
    GuestAddr owner;           // +0x54: ObjectRecord or PartRecord, 0 free-standing
    i16 prev_x, prev_y, prev_z;  // +0x58: previous position
    u8 trail_colour;           // +0x5E: colour-step index of the trail (0 or 1)
    u8 unused5f;               // +0x5F
    i16 vel_x, vel_y, vel_z;   // +0x60: velocity
    i16 trail_count;           // +0x66: trail segment count
    GuestAddr mesh;            // +0x68: 12-byte mesh header
    i16 depth_mode;            // +0x6C: 0-4
    i16 fixed_slot;            // +0x6E: ordering-table slot for depth mode 2
};

#pragma pack(pop)

static_assert(sizeof(ObjEffRecord) == 112);
static_assert(offsetof(ObjEffRecord, matrix) == 0x20);
static_assert(offsetof(ObjEffRecord, x) == 0x40);
static_assert(offsetof(ObjEffRecord, slot) == 0x46);
static_assert(offsetof(ObjEffRecord, counter) == 0x47);
static_assert(offsetof(ObjEffRecord, pitch) == 0x48);
static_assert(offsetof(ObjEffRecord, kind) == 0x4E);
static_assert(offsetof(ObjEffRecord, state) == 0x4F);
static_assert(offsetof(ObjEffRecord, flags) == 0x50);
static_assert(offsetof(ObjEffRecord, owner) == 0x54);
static_assert(offsetof(ObjEffRecord, prev_x) == 0x58);
static_assert(offsetof(ObjEffRecord, prev_z) == 0x5C);
static_assert(offsetof(ObjEffRecord, trail_colour) == 0x5E);
static_assert(offsetof(ObjEffRecord, vel_x) == 0x60);
static_assert(offsetof(ObjEffRecord, trail_count) == 0x66);
static_assert(offsetof(ObjEffRecord, mesh) == 0x68);
static_assert(offsetof(ObjEffRecord, depth_mode) == 0x6C);
static_assert(offsetof(ObjEffRecord, fixed_slot) == 0x6E);

inline constexpr u32 kObjEffSize = sizeof(ObjEffRecord);
inline constexpr u32 kObjEffAllocCount = 12;    // records the allocator hands out
inline constexpr u32 kObjEffInUse = 1u << 0;
inline constexpr u32 kObjEffVisible = 1u << 1;
inline constexpr u32 kObjEffViewTest = 1u << 2;
inline constexpr u32 kObjEffTrail = 1u << 15;
inline constexpr u32 kObjEffFreeRequest = 1u << 30;

inline ObjEffRecord& ObjEffAt(GuestAddr a) noexcept { return g_ref<ObjEffRecord>(a); }
