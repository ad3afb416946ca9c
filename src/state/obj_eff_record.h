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
    u8 unused00[0x20];  // +0x00
    GeomMatrix matrix;  // +0x20: rotation rebuilt from the angles after each routine
    i16 x, y, z;        // +0x40: relative to the owner while it has one, else world
    union {
        u8 slot;  // +0x46: index 0-11 from the allocator, then
        u8 step;  //        the kinds' step byte
    };
    union {
        u8 counter;    // +0x47
        i8 kind_data;  //        palette shift (blink), fall counter (debris)
    };
    i16 pitch, yaw, roll;  // +0x48: angles
    i8 kind;               // +0x4E: index into the current object-effect kind table
    union {
        u8 state;  // +0x4F: state or variant:
        u8 piece;  //        piece number (thrown, debris, hurl)
        u8 level;  //        shade or blink level
    };
    u32 flags;  // +0x50: bit 0 in use, 1 visible, 2 view test, 15 trail, 30 free request
    union {
        GuestAddr owner;    // +0x54: ObjectRecord or PartRecord, 0 free-standing;
        GuestAddr carrier;  //        the record that carries this one
    };
    i16 prev_x, prev_y, prev_z;  // +0x58: previous position
    union {
        i16 trail_colour;  // +0x5E: colour-step index of the trail (0 or 1);
        i16 countdown;     //        countdown (flung pieces)
        i16 gravity;       //        gravity (hurled pieces)
        i16 variant;       //        the ride's scenery: model variant 0..3
    };
    i16 vel_x, vel_y, vel_z;  // +0x60: velocity
    i16 trail_count;          // +0x66: trail segment count
    GuestAddr mesh;           // +0x68: 12-byte mesh header
    i16 depth_mode;           // +0x6C: 0-4
    i16 fixed_slot;           // +0x6E: ordering-table slot for depth mode 2
};


// The mesh an object effect draws: a 12-byte header naming a list of
// textured triangles and a list of textured quads. A face is its vertices
// (position and texture coordinates), its texture page and CLUT words, then
// one colour word per vertex (red, green, blue and a fourth byte).
struct ObjEffMesh {
    GuestAddr tris;   // +0x00: first ObjEffTri
    GuestAddr quads;  // +0x04: first ObjEffQuad
    u16 tri_count;    // +0x08
    u16 quad_count;   // +0x0A
};

struct ObjEffVertex {
    i16 x, y, z;  // +0
    u8 u, v;      // +6: texture coordinates
};

struct ObjEffTri {
    ObjEffVertex v[3];  // +0x00
    u16 tpage;          // +0x18
    u16 clut;           // +0x1A
    u32 colour[3];      // +0x1C
};

struct ObjEffQuad {
    ObjEffVertex v[4];  // +0x00
    u16 tpage;          // +0x20
    u16 clut;           // +0x22
    u32 colour[4];      // +0x24
};

#pragma pack(pop)

static_assert(sizeof(ObjEffRecord) == 112);
static_assert(offsetof(ObjEffRecord, matrix) == 0x20);
static_assert(offsetof(ObjEffRecord, x) == 0x40);
static_assert(offsetof(ObjEffRecord, slot) == 0x46);
static_assert(offsetof(ObjEffRecord, step) == 0x46);
static_assert(offsetof(ObjEffRecord, kind_data) == 0x47);
static_assert(offsetof(ObjEffRecord, counter) == 0x47);
static_assert(offsetof(ObjEffRecord, pitch) == 0x48);
static_assert(offsetof(ObjEffRecord, kind) == 0x4E);
static_assert(offsetof(ObjEffRecord, state) == 0x4F);
static_assert(offsetof(ObjEffRecord, piece) == 0x4F);
static_assert(offsetof(ObjEffRecord, level) == 0x4F);
static_assert(offsetof(ObjEffRecord, flags) == 0x50);
static_assert(offsetof(ObjEffRecord, owner) == 0x54);
static_assert(offsetof(ObjEffRecord, carrier) == 0x54);
static_assert(offsetof(ObjEffRecord, prev_x) == 0x58);
static_assert(offsetof(ObjEffRecord, prev_z) == 0x5C);
static_assert(offsetof(ObjEffRecord, trail_colour) == 0x5E);
static_assert(offsetof(ObjEffRecord, countdown) == 0x5E);
static_assert(offsetof(ObjEffRecord, gravity) == 0x5E);
static_assert(offsetof(ObjEffRecord, vel_x) == 0x60);
static_assert(offsetof(ObjEffRecord, trail_count) == 0x66);
static_assert(offsetof(ObjEffRecord, mesh) == 0x68);
static_assert(offsetof(ObjEffRecord, depth_mode) == 0x6C);
static_assert(offsetof(ObjEffRecord, fixed_slot) == 0x6E);

static_assert(sizeof(ObjEffMesh) == 12);
static_assert(offsetof(ObjEffMesh, quads) == 4);
static_assert(offsetof(ObjEffMesh, tri_count) == 8);
static_assert(offsetof(ObjEffMesh, quad_count) == 0x0A);
static_assert(sizeof(ObjEffVertex) == 8);
static_assert(offsetof(ObjEffVertex, u) == 6);
static_assert(sizeof(ObjEffTri) == 40);
static_assert(offsetof(ObjEffTri, tpage) == 0x18);
static_assert(offsetof(ObjEffTri, clut) == 0x1A);
static_assert(offsetof(ObjEffTri, colour) == 0x1C);
static_assert(sizeof(ObjEffQuad) == 52);
static_assert(offsetof(ObjEffQuad, tpage) == 0x20);
static_assert(offsetof(ObjEffQuad, clut) == 0x22);
static_assert(offsetof(ObjEffQuad, colour) == 0x24);

inline constexpr u32 kObjEffSize = sizeof(ObjEffRecord);
inline constexpr u32 kObjEffAllocCount = 12;  // records the allocator hands out
inline constexpr u32 kObjEffInUse = 1u << 0;
inline constexpr u32 kObjEffVisible = 1u << 1;
inline constexpr u32 kObjEffViewTest = 1u << 2;
inline constexpr u32 kObjEffTrail = 1u << 15;
inline constexpr u32 kObjEffFreeRequest = 1u << 30;

inline ObjEffRecord& ObjEffAt(GuestAddr a) noexcept { return g_ref<ObjEffRecord>(a); }
