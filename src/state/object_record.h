// ObjectRecord: one thing that stands in a room and has a body (the player in
// slot 0, then creatures, doors, props and scripted figures), and PartRecord,
// one body part of the chain built from its model. A part's first fields
// mirror the object's (matrix, position, angles, flags), so the parent of a
// part may be the object itself or an earlier part.
//
// The arrays are carved from the room's pool block at room entry: objects at
// GameState +0x940 (count word 0x87F940), parts at GameState +0x938 (count
// word 0x87DC0C), 25 parts per object slot. Bytes not named here are private
// to the object's family or zero.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/geometry_records.h"
#include "state/light_slot.h"

#pragma pack(push, 1)

struct ObjectRecord {
    u8 family00[0x14];     // +0x00: private to the family
    i32 view_pos[3];       // +0x14: view-space position, written by the drawing
    GeomMatrix world;      // +0x20: rotation from the angles, scaled; translation at +0x34
    i16 x, y, z;           // +0x40: position in world units
    i16 wall_radius;       // +0x46: the wall circle's radius, written by the wall test
    i16 pitch, yaw, roll;  // +0x48: angles x, y, z (4096 a turn)
    u8 unused4e[2];        // +0x4E
    u32 flags;             // +0x50: kObj* bits
    union {
        u32 state_word;  // +0x54: StateWord, top state in the low byte
        struct {
            u8 state;    // +0x54: top state (0 init, 1 normal, 2 hit, 3 die, 4 step)
            u8 action;   // +0x55
            u8 step;     // +0x56
            u8 variant;  // +0x57
        };
    };
    u8 kind;                        // +0x58: index into the current object kind table
    u8 unused59;                    // +0x59
    i16 floor_layer;                // +0x5A: -(y / 1000), truncated
    u8 unused5c[4];                 // +0x5C
    GuestAddr model;                // +0x60: ModelHeader
    GuestAddr parts;                // +0x64: first PartRecord of the body, 0 when none
    u32 part_count;                 // +0x68
    i32 scale_x, scale_y, scale_z;  // +0x6C: 4096 = 1.0

    // Animation state.
    GuestAddr keys[4];         // +0x78: keys before, current, next and after next
    GuestAddr anim_set;        // +0x88: array of animation addresses
    GuestAddr anim_first_key;  // +0x8C: first key of the current animation
    u16 key_count;             // +0x90
    u16 anim_frame;            // +0x92: frame counter
    i16 key_index;             // +0x94: index of the current key
    u16 layer_word;            // +0x96: kept with the layers only
    i16 key_time;              // +0x98: time within the current key
    i16 blend_left;            // +0x9A: blend frames left
    GuestAddr anim_events;     // +0x9C: event list
    GuestAddr attack_boxes;    // +0xA0: AttackBox list of the current animation
    GuestAddr frame_flags;     // +0xA4: frame-flag bitmap of the current animation
    u8 unuseda8[2];            // +0xA8
    i16 frame_carry;           // +0xAA: half-step carry of the frame counter
    u8 key_size;               // +0xAC: bytes per key
    u8 unusedad;               // +0xAD
    u8 layer_ae, layer_af;     // +0xAE: copied with the layers
    u8 layer_b0[16];           // +0xB0: copied with the layers
    i16 root_pos[3];           // +0xC0: root position (pose vector 1)
    u8 unusedc6[2];            // +0xC6
    i16 root_prev[3];          // +0xC8: root position of the previous step
    u8 unusedce[2];            // +0xCE
    i16 root_move[3];          // +0xD0: root movement of the last step, animation frame
    u8 unusedd6[2];            // +0xD6

    i16 zone_target[3];                // +0xD8: point the zone tracking heads for
    u8 unuseddE[2];                    // +0xDE
    i16 prev_x, prev_y, prev_z;        // +0xE0: position at the start of the frame
    u8 unusede6[2];                    // +0xE6
    i16 wall_dx, wall_dy, wall_dz;     // +0xE8: wall-test displacement of this frame (x, z: foot-anchor shifts)
    u8 unusedee[2];                    // +0xEE
    i16 move[3];                       // +0xF0: local move of this frame (Obj_MoveLocal)
    u8 unusedf6[2];                    // +0xF6
    u8 r, g, b;                        // +0xF8: colour (128 neutral)
    u8 unusedfb;                       // +0xFB
    u8 init_mark;                      // +0xFC: 5 at initialisation
    u8 update_group;                   // +0xFD: alternating update group, 0 or 1
    u8 draw_flags;                     // +0xFE: 2 after model set-up, 3 for props
    u8 slot;                           // +0xFF: own slot index
    u8 unused100[2];                   // +0x100
    u16 anim_flags;                    // +0x102
    u16 tpage, clut;                   // +0x104: the model's texture page and CLUT
    i16 health, max_health;            // +0x108
    i16 spawn_param;                   // +0x10C
    i16 shadow_height;                 // +0x10E: the shadow drawing's last height
    u16 shadow_size_x, shadow_size_z;  // +0x110: 4096 = 1.0
    u8 unused114[4];                   // +0x114
    u8 shadow;                         // +0x118: bit 7 draw a shadow, low bits its placement
    i8 attack_hit;             // +0x119: attack result: box number, -3 cannot hit, -2 missed, -1 no box in its window
    u8 wall_probe;             // +0x11A: flags byte of the wall segment the probes found
    u8 foot_mode;              // +0x11B: foot anchoring (0 off; bits 4-5 the foot)
    u8 kill_flag;              // +0x11C: bit of flag group 4 set when the creature dies
    i8 kill_value;             // +0x11D: percent added to the kill points (-100..100)
    u8 unused11e[2];           // +0x11E
    GuestAddr foot_a, foot_b;  // +0x120: the two foot parts
    GuestAddr cylinders_a, cylinders_b;  // +0x128: collision cylinder lists
    u32 touched;                         // +0x130: bit n set when slot n was touched this frame
    GuestAddr hit_spheres;               // +0x134: HitSphere list
    i16 zone;                            // +0x138
    u8 zone_heading;                     // +0x13A: 1 heading for a zone centre
    u8 unused13b;                        // +0x13B
    u32 zone_distance;                   // +0x13C: estimated distance to the target

    // Head tracking.
    i16 head_pitch;            // +0x140: current head pitch
    i16 head_yaw;              // +0x142: current head yaw, relative to the body
    u32 head_word;             // +0x144: cleared with the others
    u8 unused148[8];           // +0x148
    i16 look_at[3];            // +0x150: look-at point
    u8 unused156[2];           // +0x156
    u8 head_mode;              // +0x158: index into the head routine table
    u8 head_mode_rest[3];      // +0x159: cleared with the mode
    u8 head_class;             // +0x15C: 5 for generic figures, 0 for the creatures and the player
    u8 look_slot;              // +0x15D: slot of the object looked at
    u8 look_part;              // +0x15E: part of it looked at (255 its position)
    u8 head_part;              // +0x15F: index of the head part in the chain
    u8 head_160;               // +0x160: cleared at set-up
    u8 head_back;              // +0x161: bit 0 pitch back on the animation, bit 1 yaw
    u8 unused162[2];           // +0x162
    i16 pitch_step, yaw_step;  // +0x164: turn steps per frame
    i16 wanted_pitch;          // +0x168
    i16 pitch_limit;           // +0x16A: 0 = pitch not tracked
    i16 wanted_yaw;            // +0x16C: absolute when written, relative to the body once used
    i16 yaw_limit;             // +0x16E: 0 = yaw not tracked

    // Hit fields (attackers and the shot test).
    i16 hit_flags;              // +0x170: the high half of the attack's flags
    i16 knock_class;            // +0x172: 2 - distance class, or 3, 4, 5 by the attack's flags
    i16 hit_marks;              // +0x174: nonzero while hit
    u16 hit_damage;             // +0x176: damage before scaling
    i16 hit_direction;          // +0x178: 0-3 for the player, else the blow's angle 0..4095
    u8 hit_class;               // +0x17A: distance class 0-2
    u8 hit_cooldown;            // +0x17B: cool-down frames (a spawn byte of the enemy sets)
    u8 hit_sphere;              // +0x17C: index of the sphere hit
    u8 hit_kind;                // +0x17D: attack kind of the hit
    u16 bleeding;               // +0x17E: bleeding frames left (the player)
    u8 hit_order;               // +0x180: order of the object among those a shot hit (0 first)
    u8 unused181[3];            // +0x181
    u32 fight_flags;            // +0x184: kFight* bits
    u32 zone_part;              // +0x188: body part standing for the object (flags bit 8)
    u8 spawn_mode;              // +0x18C: variant x 16 OR arrival mode
    u8 think_delay, spawn_18e;  // +0x18D: while not 0 the think routine only counts it down; +0x18E
    u8 spawn_zone;              // +0x18F
    LightSlot lights[2];        // +0x190: the object's own light slots
    u8 family[0xA0];            // +0x1C0: private to the family (player: PlayerWork)
};

struct PartRecord {
    u8 unused00[0x20];          // +0x00
    GeomMatrix world;           // +0x20: world matrix of the part
    i16 x, y, z;                // +0x40: world position
    u8 unused46[2];             // +0x46
    i16 pitch, yaw, roll;       // +0x48: local rotation angles (from the animation)
    u8 unused4e[2];             // +0x4E
    u32 flags;                  // +0x50: bit 0 used, bit 1 visible, bit 28 polygons hidden
    GuestAddr next;             // +0x54: next part of the same body, 0 at the end
    GuestAddr parent;           // +0x58: the ObjectRecord for a root part, else a PartRecord
    u8 unused5c[6];             // +0x5C
    u8 vertex_triples;          // +0x62: byte 7 of the model's part entry
    u8 unused63;                // +0x63
    i16 offset[3];              // +0x64: offset from the parent, in the parent's frame
    u8 unused6a[2];             // +0x6A
    i16 saved[3];               // +0x6C: world position saved at the start of the frame
    u8 unused72[2];             // +0x72
    ShortVector light_dirs[3];  // +0x74: the three light directions, world frame
    u8 r, g, b;                 // +0x8C: colour (128)
    u8 unused8f[0x1D];          // +0x8F
    GeomMatrix light_colour;    // +0xAC: light colour matrix (first column 4096 at allocation)
};

#pragma pack(pop)

static_assert(sizeof(ObjectRecord) == 608);
static_assert(offsetof(ObjectRecord, view_pos) == 0x14);
static_assert(offsetof(ObjectRecord, world) == 0x20);
static_assert(offsetof(ObjectRecord, world) + offsetof(GeomMatrix, t) == 0x34);
static_assert(offsetof(ObjectRecord, x) == 0x40);
static_assert(offsetof(ObjectRecord, z) == 0x44);
static_assert(offsetof(ObjectRecord, wall_radius) == 0x46);
static_assert(offsetof(ObjectRecord, pitch) == 0x48);
static_assert(offsetof(ObjectRecord, yaw) == 0x4A);
static_assert(offsetof(ObjectRecord, flags) == 0x50);
static_assert(offsetof(ObjectRecord, state_word) == 0x54);
static_assert(offsetof(ObjectRecord, variant) == 0x57);
static_assert(offsetof(ObjectRecord, kind) == 0x58);
static_assert(offsetof(ObjectRecord, bleeding) == 0x17E);
static_assert(offsetof(ObjectRecord, floor_layer) == 0x5A);
static_assert(offsetof(ObjectRecord, model) == 0x60);
static_assert(offsetof(ObjectRecord, parts) == 0x64);
static_assert(offsetof(ObjectRecord, part_count) == 0x68);
static_assert(offsetof(ObjectRecord, scale_x) == 0x6C);
static_assert(offsetof(ObjectRecord, scale_z) == 0x74);
static_assert(offsetof(ObjectRecord, keys) == 0x78);
static_assert(offsetof(ObjectRecord, anim_set) == 0x88);
static_assert(offsetof(ObjectRecord, anim_first_key) == 0x8C);
static_assert(offsetof(ObjectRecord, key_count) == 0x90);
static_assert(offsetof(ObjectRecord, anim_frame) == 0x92);
static_assert(offsetof(ObjectRecord, key_index) == 0x94);
static_assert(offsetof(ObjectRecord, key_time) == 0x98);
static_assert(offsetof(ObjectRecord, blend_left) == 0x9A);
static_assert(offsetof(ObjectRecord, anim_events) == 0x9C);
static_assert(offsetof(ObjectRecord, attack_boxes) == 0xA0);
static_assert(offsetof(ObjectRecord, frame_flags) == 0xA4);
static_assert(offsetof(ObjectRecord, frame_carry) == 0xAA);
static_assert(offsetof(ObjectRecord, key_size) == 0xAC);
static_assert(offsetof(ObjectRecord, layer_ae) == 0xAE);
static_assert(offsetof(ObjectRecord, layer_b0) == 0xB0);
static_assert(offsetof(ObjectRecord, root_pos) == 0xC0);
static_assert(offsetof(ObjectRecord, root_prev) == 0xC8);
static_assert(offsetof(ObjectRecord, root_move) == 0xD0);
static_assert(offsetof(ObjectRecord, zone_target) == 0xD8);
static_assert(offsetof(ObjectRecord, prev_x) == 0xE0);
static_assert(offsetof(ObjectRecord, wall_dx) == 0xE8);
static_assert(offsetof(ObjectRecord, wall_dz) == 0xEC);
static_assert(offsetof(ObjectRecord, move) == 0xF0);
static_assert(offsetof(ObjectRecord, r) == 0xF8);
static_assert(offsetof(ObjectRecord, init_mark) == 0xFC);
static_assert(offsetof(ObjectRecord, update_group) == 0xFD);
static_assert(offsetof(ObjectRecord, draw_flags) == 0xFE);
static_assert(offsetof(ObjectRecord, slot) == 0xFF);
static_assert(offsetof(ObjectRecord, anim_flags) == 0x102);
static_assert(offsetof(ObjectRecord, tpage) == 0x104);
static_assert(offsetof(ObjectRecord, clut) == 0x106);
static_assert(offsetof(ObjectRecord, health) == 0x108);
static_assert(offsetof(ObjectRecord, max_health) == 0x10A);
static_assert(offsetof(ObjectRecord, spawn_param) == 0x10C);
static_assert(offsetof(ObjectRecord, shadow_height) == 0x10E);
static_assert(offsetof(ObjectRecord, shadow_size_x) == 0x110);
static_assert(offsetof(ObjectRecord, shadow_size_z) == 0x112);
static_assert(offsetof(ObjectRecord, shadow) == 0x118);
static_assert(offsetof(ObjectRecord, attack_hit) == 0x119);
static_assert(offsetof(ObjectRecord, wall_probe) == 0x11A);
static_assert(offsetof(ObjectRecord, foot_mode) == 0x11B);
static_assert(offsetof(ObjectRecord, kill_flag) == 0x11C);
static_assert(offsetof(ObjectRecord, kill_value) == 0x11D);
static_assert(offsetof(ObjectRecord, foot_a) == 0x120);
static_assert(offsetof(ObjectRecord, foot_b) == 0x124);
static_assert(offsetof(ObjectRecord, cylinders_a) == 0x128);
static_assert(offsetof(ObjectRecord, cylinders_b) == 0x12C);
static_assert(offsetof(ObjectRecord, touched) == 0x130);
static_assert(offsetof(ObjectRecord, hit_spheres) == 0x134);
static_assert(offsetof(ObjectRecord, zone) == 0x138);
static_assert(offsetof(ObjectRecord, zone_heading) == 0x13A);
static_assert(offsetof(ObjectRecord, zone_distance) == 0x13C);
static_assert(offsetof(ObjectRecord, head_pitch) == 0x140);
static_assert(offsetof(ObjectRecord, head_yaw) == 0x142);
static_assert(offsetof(ObjectRecord, head_word) == 0x144);
static_assert(offsetof(ObjectRecord, look_at) == 0x150);
static_assert(offsetof(ObjectRecord, head_mode) == 0x158);
static_assert(offsetof(ObjectRecord, head_class) == 0x15C);
static_assert(offsetof(ObjectRecord, look_slot) == 0x15D);
static_assert(offsetof(ObjectRecord, look_part) == 0x15E);
static_assert(offsetof(ObjectRecord, head_part) == 0x15F);
static_assert(offsetof(ObjectRecord, head_160) == 0x160);
static_assert(offsetof(ObjectRecord, head_back) == 0x161);
static_assert(offsetof(ObjectRecord, pitch_step) == 0x164);
static_assert(offsetof(ObjectRecord, yaw_step) == 0x166);
static_assert(offsetof(ObjectRecord, wanted_pitch) == 0x168);
static_assert(offsetof(ObjectRecord, pitch_limit) == 0x16A);
static_assert(offsetof(ObjectRecord, wanted_yaw) == 0x16C);
static_assert(offsetof(ObjectRecord, yaw_limit) == 0x16E);
static_assert(offsetof(ObjectRecord, hit_flags) == 0x170);
static_assert(offsetof(ObjectRecord, knock_class) == 0x172);
static_assert(offsetof(ObjectRecord, hit_marks) == 0x174);
static_assert(offsetof(ObjectRecord, hit_damage) == 0x176);
static_assert(offsetof(ObjectRecord, hit_direction) == 0x178);
static_assert(offsetof(ObjectRecord, hit_class) == 0x17A);
static_assert(offsetof(ObjectRecord, hit_cooldown) == 0x17B);
static_assert(offsetof(ObjectRecord, hit_sphere) == 0x17C);
static_assert(offsetof(ObjectRecord, hit_kind) == 0x17D);
static_assert(offsetof(ObjectRecord, hit_order) == 0x180);
static_assert(offsetof(ObjectRecord, fight_flags) == 0x184);
static_assert(offsetof(ObjectRecord, zone_part) == 0x188);
static_assert(offsetof(ObjectRecord, spawn_mode) == 0x18C);
static_assert(offsetof(ObjectRecord, spawn_zone) == 0x18F);
static_assert(offsetof(ObjectRecord, lights) == 0x190);
static_assert(offsetof(ObjectRecord, lights) + sizeof(LightSlot) == 0x1A8);
static_assert(offsetof(ObjectRecord, family) == 0x1C0);

static_assert(sizeof(PartRecord) == 204);
static_assert(offsetof(PartRecord, world) == 0x20);
static_assert(offsetof(PartRecord, x) == 0x40);
static_assert(offsetof(PartRecord, pitch) == 0x48);
static_assert(offsetof(PartRecord, flags) == 0x50);
static_assert(offsetof(PartRecord, next) == 0x54);
static_assert(offsetof(PartRecord, parent) == 0x58);
static_assert(offsetof(PartRecord, vertex_triples) == 0x62);
static_assert(offsetof(PartRecord, offset) == 0x64);
static_assert(offsetof(PartRecord, saved) == 0x6C);
static_assert(offsetof(PartRecord, light_dirs) == 0x74);
static_assert(offsetof(PartRecord, r) == 0x8C);
static_assert(offsetof(PartRecord, b) == 0x8E);
static_assert(offsetof(PartRecord, light_colour) == 0xAC);
// A part's matrix, position, angles and flags sit where an object's do, so a
// parent is read the same way whatever it is.
static_assert(offsetof(PartRecord, world) == offsetof(ObjectRecord, world));
static_assert(offsetof(PartRecord, x) == offsetof(ObjectRecord, x));
static_assert(offsetof(PartRecord, pitch) == offsetof(ObjectRecord, pitch));
static_assert(offsetof(PartRecord, flags) == offsetof(ObjectRecord, flags));

// ObjectRecord::flags bits.
inline constexpr u32 kObjActive = 1u << 0;
inline constexpr u32 kObjVisible = 1u << 1;
inline constexpr u32 kObjViewTest = 1u << 2;      // test against the camera's view quad
inline constexpr u32 kObjTargetable = 1u << 3;    // the player's weapons may aim at it
inline constexpr u32 kObjNoWalls = 1u << 4;       // no wall collision
inline constexpr u32 kObjNoObjTest = 1u << 5;     // left out of the object test, makes none
inline constexpr u32 kObjPassable = 1u << 6;      // passes walls marked passable
inline constexpr u32 kObjNoZoneUpdate = 1u << 7;  // the player skips its zone update
inline constexpr u32 kObjOnPart = 1u << 8;        // wall circle and zone point on a body part
inline constexpr u32 kObjNotPushed = 1u << 10;
inline constexpr u32 kObjNoOwnTest = 1u << 11;  // makes no object test (others test it)
inline constexpr u32 kObjWallClass20 = 1u << 12;
inline constexpr u32 kObjPushesSoftly = 1u << 13;
inline constexpr u32 kObjNoTargeting = 1u << 16;
inline constexpr u32 kObjNotZoneTracked = 1u << 17;
inline constexpr u32 kObjDisableRequest = 1u << 30;

// ObjectRecord::fight_flags bits named for every family.
inline constexpr u32 kFightToken = 1u << 0;      // holds the one-attacker token
inline constexpr u32 kFightWindow = 1u << 3;     // own attack window open this frame
inline constexpr u32 kFightZoneRoute = 1u << 5;  // route mode of the zone tracking
inline constexpr u32 kFightStandin = 1u << 6;    // the target is the stand-in object, not the player

// ObjectRecord +0x158 read as the head mode word: creatures write all four bytes.
inline constexpr u32 kObjHeadModeWord = 0x158;

// PartRecord::flags bits.
inline constexpr u32 kPartUsed = 1u << 0;
inline constexpr u32 kPartVisible = 1u << 1;
inline constexpr u32 kPartHidePolygons = 1u << 28;

inline constexpr u32 kObjectSize = sizeof(ObjectRecord);
inline constexpr u32 kPartSize = sizeof(PartRecord);
inline constexpr u32 kPartsPerObject = 25;  // part slots carved per object slot

// The records at guest addresses.
inline ObjectRecord& ObjAt(GuestAddr a) noexcept { return g_ref<ObjectRecord>(a); }
inline PartRecord& PartAt(GuestAddr a) noexcept { return g_ref<PartRecord>(a); }
