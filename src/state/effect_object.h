// EffectObject: one pooled effect object (sprites, particles, shots, weapon
// objects, spawners). The pool lies at GameState +0x944, its count in the word
// at 0x87DC88; slots below GameState +0xA70 are the front slots their users
// place directly, the rest are shared through the effect-slot services. The
// effect types that may be recycled chain themselves, newest first, through
// +0x86/+0x87 (head slot in GameState +0x852).
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/geometry_records.h"

#pragma pack(push, 1)

struct EffectObject {
    GeomMatrix hit_matrix;     // +0x00: what the flame pieces hand to the weapon hit as a matrix
    GeomMatrix frame;          // +0x20: a copy of the parent's matrix; translation at +0x34
    i16 x, y, z;               // +0x40: relative to the parent when there is one
                               //        (2D sprites: screen x, screen y, ordering-table slot)
    u8 attach_count;           // +0x46
    u8 unused47;               // +0x47
    i16 pitch, yaw, roll;      // +0x48: angles x, y, z
    u8 unused4e[2];            // +0x4E
    u32 flags;                 // +0x50: bit 0 in use, bit 1 visible, bit 2 hidden-zone test
    union {
        u32 state_word;        // +0x54: StateWord of the effect
        struct {
            u8 state;          // +0x54: top state
            u8 action;         // +0x55
            u8 step;           // +0x56
            u8 variant;        // +0x57
        };
    };
    u8 type;                   // +0x58: index into the current effect-object type table
    u8 unused59;               // +0x59
    i16 floor_layer;           // +0x5A
    u8 unused5c[4];            // +0x5C
    GuestAddr parent;          // +0x60: 0 when free-standing
    u8 r, g, b;                // +0x64: colour
    u8 prim_code;              // +0x67: 0x2C or 0x2E (bit 1 semi-transparent)
    i16 clut;                  // +0x68: CLUT word
    i16 tpage;                 // +0x6A: texture-page word
    i16 size_x;                // +0x6C: multiplier of the sprite frames' corner offsets
    union {
        i16 size_y;            // +0x6E
        i16 drop_count;        // +0x6E: drop effects: how many
    };
    u8 unused70[4];            // +0x70
    i16 prev_x, prev_y, prev_z;  // +0x74: previous position
    u8 look;                   // +0x7A: index into the effect look table
    u8 motion_step;            // +0x7B: MotionStepTable entry 0-9
    i16 vel_x, vel_y, vel_z;   // +0x7C: velocity
    u8 unused82[2];            // +0x82
    u8 draw_flags;             // +0x84: bit 0 world-oriented, 1 velocity kept on detach,
                               //        2 slot from the farthest corner, 7 2D sprites
    u8 wall_layer;             // +0x85: wall-test layer
    u8 chain_older;            // +0x86: reuse chain: next older member, 255 at the tail
    u8 chain_newer;            // +0x87: reuse chain: next newer member; the head names itself
    u8 unused88[4];            // +0x88
    GuestAddr owner;           // +0x8C: the StageEffRecord of the controller that made it
    GuestAddr anim_loop;       // +0x90: sprite animation loop point
    GuestAddr anim_frame;      // +0x94: current sprite frame (8-byte frames)
    union {
        i16 param[6];          // +0x98..+0xA3: parameter words of the type
        struct {
            GuestAddr descriptor;  // +0x98: spawner: current spawn descriptor
            u8 spawn_b1;           // +0x9C: spawner parameters
            u8 spawn_b2;           // +0x9D
            i16 drop_value;        // +0x9E: drop effects: value
            GuestAddr source;      // +0xA0: spawner: the record whose position is used
        };
    };
    i32 param_a4;              // +0xA4: spawner parameter word (bit 3 the list loops); drops: parent
    i32 param_a8;              // +0xA8: spawner second parameter word
};

#pragma pack(pop)

static_assert(sizeof(EffectObject) == 172);
static_assert(offsetof(EffectObject, frame) == 0x20);
static_assert(offsetof(EffectObject, frame) + offsetof(GeomMatrix, t) == 0x34);
static_assert(offsetof(EffectObject, x) == 0x40);
static_assert(offsetof(EffectObject, attach_count) == 0x46);
static_assert(offsetof(EffectObject, pitch) == 0x48);
static_assert(offsetof(EffectObject, roll) == 0x4C);
static_assert(offsetof(EffectObject, flags) == 0x50);
static_assert(offsetof(EffectObject, state_word) == 0x54);
static_assert(offsetof(EffectObject, type) == 0x58);
static_assert(offsetof(EffectObject, floor_layer) == 0x5A);
static_assert(offsetof(EffectObject, parent) == 0x60);
static_assert(offsetof(EffectObject, r) == 0x64);
static_assert(offsetof(EffectObject, prim_code) == 0x67);
static_assert(offsetof(EffectObject, clut) == 0x68);
static_assert(offsetof(EffectObject, tpage) == 0x6A);
static_assert(offsetof(EffectObject, size_x) == 0x6C);
static_assert(offsetof(EffectObject, drop_count) == 0x6E);
static_assert(offsetof(EffectObject, prev_x) == 0x74);
static_assert(offsetof(EffectObject, look) == 0x7A);
static_assert(offsetof(EffectObject, motion_step) == 0x7B);
static_assert(offsetof(EffectObject, vel_x) == 0x7C);
static_assert(offsetof(EffectObject, draw_flags) == 0x84);
static_assert(offsetof(EffectObject, wall_layer) == 0x85);
static_assert(offsetof(EffectObject, chain_older) == 0x86);
static_assert(offsetof(EffectObject, chain_newer) == 0x87);
static_assert(offsetof(EffectObject, owner) == 0x8C);
static_assert(offsetof(EffectObject, anim_loop) == 0x90);
static_assert(offsetof(EffectObject, anim_frame) == 0x94);
static_assert(offsetof(EffectObject, param) == 0x98);
static_assert(offsetof(EffectObject, descriptor) == 0x98);
static_assert(offsetof(EffectObject, spawn_b1) == 0x9C);
static_assert(offsetof(EffectObject, spawn_b2) == 0x9D);
static_assert(offsetof(EffectObject, drop_value) == 0x9E);
static_assert(offsetof(EffectObject, source) == 0xA0);
static_assert(offsetof(EffectObject, param_a4) == 0xA4);
static_assert(offsetof(EffectObject, param_a8) == 0xA8);

inline constexpr u32 kEffectObjectSize = sizeof(EffectObject);
inline constexpr u32 kEffInUse = 1u << 0;      // EffectObject::flags
inline constexpr u32 kEffVisible = 1u << 1;
inline constexpr u32 kEffHiddenTest = 1u << 2;
inline constexpr u8 kChainEnd = 255;           // no member: the tail's link, an empty head
inline constexpr u8 kPrimSprite = 0x2C;        // the primitive code of a fresh back slot

inline EffectObject& EffAt(GuestAddr a) noexcept { return g_ref<EffectObject>(a); }
