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
    GeomMatrix hit_matrix;  // +0x00: what the flame pieces hand to the weapon hit as a matrix
    GeomMatrix frame;       // +0x20: a copy of the parent's matrix; translation at +0x34
    i16 x, y, z;            // +0x40: relative to the parent when there is one
                            //        (2D sprites: screen x, screen y, ordering-table slot)
    u8 attach_count;        // +0x46: attach count-down: detached when it runs down to 0
    u8 unused47;            // +0x47
    i16 pitch, yaw, roll;   // +0x48: angles x, y, z
    u8 unused4e[2];         // +0x4E
    u32 flags;              // +0x50: bit 0 in use, bit 1 visible, bit 2 hidden-zone test
    union {
        u32 state_word;  // +0x54: StateWord of the effect
        struct {
            u8 state;    // +0x54: top state
            u8 action;   // +0x55
            u8 step;     // +0x56
            u8 variant;  // +0x57
        };
    };
    u8 type;           // +0x58: index into the current effect-object type table
    u8 unused59;       // +0x59
    i16 floor_layer;   // +0x5A
    u8 unused5c[4];    // +0x5C
    GuestAddr parent;  // +0x60: 0 when free-standing
    u8 r, g, b;        // +0x64: colour
    u8 prim_code;      // +0x67: 0x2C or 0x2E (bit 1 semi-transparent)
    i16 clut;          // +0x68: CLUT word
    i16 tpage;         // +0x6A: texture-page word
    i16 size_x;        // +0x6C: multiplier of the sprite frames' corner offsets
    union {
        i16 size_y;      // +0x6E
        i16 drop_count;  // +0x6E: drop effects: how many
    };
    GuestAddr sprite_anim;       // +0x70: sprite animation handed over by an emitter or controller
    i16 prev_x, prev_y, prev_z;  // +0x74: previous position
    u8 look;                     // +0x7A: index into the effect look table
    u8 motion_step;              // +0x7B: MotionStepTable entry (0 none, 0-32)
    i16 vel_x, vel_y, vel_z;     // +0x7C: velocity
    u16 frame_timer;             // +0x82: ticks left of the current sprite frame
    u8 draw_flags;               // +0x84: draw and life flags (kDraw* below)
    u8 wall_layer;               // +0x85: wall-test layer
    u8 chain_older;              // +0x86: reuse chain: next older member, 255 at the tail
    u8 chain_newer;              // +0x87: reuse chain: next newer member; the head names itself
    u8 unused88[4];              // +0x88
    GuestAddr owner;             // +0x8C: the StageEffRecord of the controller that made it
    GuestAddr anim_loop;         // +0x90: sprite animation loop point
    GuestAddr anim_frame;        // +0x94: current sprite frame (8-byte frames)
    union {
        i16 param[6];  // +0x98..+0xA3: P1 .. P6, the step and kind parameters
        struct {
            i16 p1, p2, p3, p4;  // +0x98: motion-step operands (P1 also the fade delay)
            i16 p5, p6;          // +0xA0: further kind parameters
        };
        struct {
            GuestAddr descriptor;  // +0x98: spawner: current spawn descriptor
            u8 spawn_b1;           // +0x9C: spawner parameters
            u8 spawn_b2;           // +0x9D
            i16 drop_value;        // +0x9E: drop effects: value
            GuestAddr source;      // +0xA0: spawner: the record whose position is used
        };
    };
    i32 param_a4;  // +0xA4: spawner parameter word (bit 3 the list loops); drops: parent
    union {
        i32 param_a8;             // +0xA8: spawner second parameter word
        GuestAddr owning_object;  // +0xA8: look 15: the object owning the part it was spawned on
    };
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
static_assert(offsetof(EffectObject, sprite_anim) == 0x70);
static_assert(offsetof(EffectObject, frame_timer) == 0x82);
static_assert(offsetof(EffectObject, p1) == 0x98);
static_assert(offsetof(EffectObject, p4) == 0x9E);
static_assert(offsetof(EffectObject, p5) == 0xA0);
static_assert(offsetof(EffectObject, p6) == 0xA2);
static_assert(offsetof(EffectObject, owning_object) == 0xA8);

// Draw and life flags (EffectObject::draw_flags).
inline constexpr u8 kDrawWorldAxes = 1u << 1;  // the velocity stays in world axes on detach
inline constexpr u8 kDrawFarSort = 1u << 2;    // 3D pieces sort by their farthest corner
inline constexpr u8 kDrawUncounted = 1u << 3;  // not counted by its owner; outlives its animation and owner
inline constexpr u8 kDrawNoAnim = 1u << 4;     // the sprite's move step leaves the animation alone
inline constexpr u8 kDrawSemiTrans = 1u << 6;  // an emitter makes the primitive semi-transparent
inline constexpr u8 kDraw2D = 1u << 7;         // 2D screen sprites instead of 3D quads

#pragma pack(push, 1)

// One piece of a sprite frame; a frame is a run of N pieces whose first
// carries the frame's control (low 5 bits N, high 3 bits the flow) and duration.
struct SpritePiece {
    u8 u, v;      // +0: texture position in the page
    u8 w, h;      // +2: size in texels
    u8 control;   // +4: first piece: N | flow << 5
    u8 duration;  // +5: first piece: ticks the frame is current
    i8 dx, dy;    // +6: offset of the piece
};
static_assert(sizeof(SpritePiece) == 8);
static_assert(offsetof(SpritePiece, control) == 4);
static_assert(offsetof(SpritePiece, dx) == 6);

// One entry of the look table: what a sprite effect's init gives the object.
struct EffectLook {
    u8 code_bits;         // +0: OR-ed into the primitive code
    u8 blend;             // +1: blend mode, bits 5-6 of the page word
    u8 palette;           // +2: added to the CLUT word
    u8 unused3;           // +3
    GuestAddr animation;  // +4: first frame of the look's sprite animation
};

#pragma pack(pop)

static_assert(sizeof(EffectLook) == 8);
static_assert(offsetof(EffectLook, animation) == 4);

inline constexpr u32 kEffectObjectSize = sizeof(EffectObject);
// Sprite frames in the character's common file, shared by the creatures'
// light flashes and the gun shell's sparks.
inline constexpr GuestAddr kCommonFlashSprites = 0x5EE670;

inline constexpr u32 kEffInUse = 1u << 0;  // EffectObject::flags
inline constexpr u32 kEffVisible = 1u << 1;
inline constexpr u32 kEffHiddenTest = 1u << 2;
inline constexpr u8 kChainEnd = 255;     // no member: the tail's link, an empty head
inline constexpr u8 kPrimSprite = 0x2C;  // the primitive code of a fresh back slot

inline EffectObject& EffAt(GuestAddr a) noexcept { return g_ref<EffectObject>(a); }
