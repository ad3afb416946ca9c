// StageEffRecord: one stage effect (stage gadgets, lights, water surfaces,
// turret and ride sequences, extra-mode controllers). The pool lies at
// GameState +0x948, its count in the word at 0x87DE14; slot 0 is the flame
// weapon's, slots 1 .. GameState +0xA74 are placed by the room script. The
// bytes from +8 belong to the kind; the views below name the ones several
// modules read.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct StageEffRecord {
    u8 flags;                  // +0x00: bit 0 in use
    u8 kind;                   // +0x01: index into the current stage-effect kind table
    u8 param;                  // +0x02: parameter byte of the kind
    i8 step;                   // +0x03: step routine index
    u32 draw;                  // +0x04: routine id of the draw routine, 0 none
    union {
        u8 data[0x2C];         // +0x08..+0x33: private to the kind
        struct {               // kind 0: the scripted camera
            u8 unused08[4];
            i16 group[3];      // +0x0C: averaged group point of the follow mode
            u16 last_dist;     // +0x12: last eye-to-target distance of the follow mode
        } cam;
        struct {               // kind 3: a water surface
            u8 unused08[4];
            i16 x;             // +0x0C: corner x
            i16 z;             // +0x0E: corner z
            i8 width;          // +0x10: in units (columns)
            i8 depth;          // +0x11: in units (rows)
            i8 level;          // +0x12: in hundreds
            u8 speed;          // +0x13: scroll speed, phase units a frame
            i16 yaw;           // +0x14
            i16 slot;          // +0x16: ordering-table slot, 0 by depth
            u8 wflags;         // +0x18: kWater* below
            i8 blend;          // +0x19: blending mode (texture page bits 5, 6)
            u8 unit;           // +0x1A: unit size in 500ths
            u8 palette;        // +0x1B: palette phase 0..63
            i8 rate;           // +0x1C: wobble rate
            i8 wobble;         // +0x1D: wobble height
            i16 phase;         // +0x1E: scroll phase 0..9599
        } water;
        struct {               // area 7 kind 21: the flat water grid
            u8 unused08[4];
            i16 x;             // +0x0C: corner x
            i16 z;             // +0x0E: corner z
            i8 width;          // +0x10: columns
            i8 depth;          // +0x11: rows
            u8 unused12;
            u8 speed;          // +0x13: scroll speed
            i16 yaw;           // +0x14
            i16 slot;          // +0x16: ordering-table slot, 0 by depth
            u8 wflags;         // +0x18: bit 2 freezes the scroll
            i8 blend;          // +0x19: blending mode
            u8 unit;           // +0x1A: cell size in 250ths
            u8 unused1b;
            i16 height;        // +0x1C: surface height in tens
            u16 phase;         // +0x1E: scroll phase 0..9599
        } water2;
        struct {               // the recharge meter (area 8 kind 21, area 9 kind 17); +2: 1 draws the icons
            u8 fired;          // +0x08: set by a charge going off, cleared when a rise completes
            u8 unused09[3];
            u16 clut;          // +0x0C: CLUT word of the sprites
            i16 tex_x;         // +0x0E: texture x; after start the u base (x mod 64)
            i16 tex_y;         // +0x10: texture y; after start the v base (y - 256)
            u8 screen_x;       // +0x12
            u8 screen_y;       // +0x13
            u8 unused14[4];
            i16 brightness;    // +0x18: label brightness 0..128
            i16 fill;          // +0x1A: fill level
            i8 second;         // +0x1C: second bar level
            i8 bright_step;    // +0x1D: brightness step
            u16 page;          // +0x1E: texture page word
        } meter;
        struct {               // kind 1: an effect-slot controller (flags in +2: kSlots* below)
            u8 unused08[4];
            GuestAddr base;    // +0x0C: sprite base address
            GuestAddr entry;   // +0x10: current SpawnScriptEntry
            i8 target;         // +0x14: attach target (object, or object effect after the first 12)
            u8 first;          // +0x15: first pool slot of the fixed-slot mode
            i8 counter;        // +0x16: frame counter
            u8 next;           // +0x17: next pool slot
            u8 live;           // +0x18: its live effect objects
            u8 unused19;
            i16 offset[3];     // +0x1A: bit 1: position offset; +0x1C: colour or CLUT/page override
        } slots;
        struct {               // kind 2: an emitter controller
            u8 unused08[4];
            GuestAddr entry;   // +0x0C: current SpawnScriptEntry
            u8 first;          // +0x10: first entry index that spawns
            u8 last;           // +0x11: last entry index that spawns (255 no limit)
            i8 counter;        // +0x12: frame counter
            u8 next;           // +0x13: index of the next entry
            GuestAddr source;  // +0x14: the source record
            u32 emit_flags;    // +0x18: kEmitCtl* below
            u32 override;      // +0x1C: CLUT and page override when its low half is not 0
        } emit;
        struct {               // an area controller
            u8 unused08[4];
            u8 first;          // +0x0C: first pool slot
            u8 count;          // +0x0D: number of slots
            u8 p[3];           // +0x0E: the three parameters
        } area;
        struct {               // the extra modes' multi-actor camera
            u8 unused08[4];
            i16 average[3];    // +0x0C: last average point
            u16 distance;      // +0x12: last eye-to-target distance
            u16 min_distance;  // +0x14
            u16 max_distance;  // +0x16
            u16 counter;       // +0x18: frame counter of the blends
            u8 wave;           // +0x1A: wave byte seen last frame
        } camera;
        struct {               // slot 0: the flame weapon (kind 5)
            u8 unused08[4];
            GuestAddr frames;  // +0x0C: the sprite frame list (loaded weapon data)
            GuestAddr nozzle;  // +0x10: the player's part the jet leaves from
            i32 reach;         // +0x14: 5000, or the distance to the nearest wall ahead
            i16 jet;           // +0x18: jet length read by the shot test
            u8 unused1a[2];
            u8 counter;        // +0x1C: emission counter (frame within the burst)
            u8 slot;           // +0x1D: next particle slot (a ring of 32)
            u8 index;          // +0x1E: next emission-table index
            u8 unused1f;
            u8 smoke;          // +0x20: smoke toggle
            u8 on;             // +0x21: firing, set by the weapon's fire routine
            u8 unused22;
            u8 sound;          // +0x23: jet sound toggle
        } flame;
        struct {               // kind 4: a burst script at a point
            u8 unused08[4];
            i16 pos[3];        // +0x0C: where the burst stands
            u8 unused12[2];
            i16 angles[3];     // +0x14: script 1's turn; +0x16 is added to each second parameter
            u8 unused1a[2];
            i16 counter;       // +0x1C: frame counter
        } burst;
        struct {               // a full-screen tint
            u8 unused08[4];
            i16 value[3];      // +0x0C: current red, green, blue (x 10 after the start)
            u8 max[3];         // +0x12: maximum red, green, blue in tens
            i8 rate_r;         // +0x15
            u8 min[3];         // +0x16: minimum red, green, blue in tens
            i8 rate_b;         // +0x19
            i8 rate_g;         // +0x1A
            u8 blend;          // +0x1B: blending mode of the mode packet
        } tint;
        struct {               // a bobbing floor
            u8 unused08[6];
            i16 offset;        // +0x0E: the current raw offset
            u8 hold;           // +0x10: frames left at this phase
            u8 phase;          // +0x11: 0..15
        } bob;
        struct {               // area 4 kind 19: the mounted gun
            u8 unused08[10];
            i16 countdown;     // +0x12: frames until the next shot may fire
            GuestAddr object;  // +0x14: the gun's EffectObject, 0 none
            i16 pitch;         // +0x18: 3769 .. 4149
            i16 yaw;           // +0x1A: 2494 .. 3134
        } gun;
        struct {               // area 8 kind 22: a charge (+2 = 0) or a blast (+2 = 1)
            u8 unused08[8];
            i16 pos[3];        // +0x10: position
            i16 countdown;     // +0x16: frames
            i16 target;        // +0x18: flag bit of group 7 set when it goes off, 0 none
            i16 sound;         // +0x1A: the blast sound plays when not 0
        } blast;
        struct {               // area 8 kind 16: the ride sequence
            u8 unused08[4];
            u8 mode;           // +0x0C: 0 start, 2 riding, 3 end, else the outside view
            u8 camera;         // +0x0D: camera of the outside view
            u8 red, green, blue;  // +0x0E: fog and far colour, 5 bits each
            u8 unused11;
            u8 cooldown;       // +0x12: fire cool-down (22 after a shot)
            u8 unused13[5];
            i16 yaw_speed;     // +0x18: gun yaw speed
            i16 shot_pitch;    // +0x1A
            i16 gun_yaw;       // +0x1C: signed, -940..940
            u8 unused1e[2];
            i16 health;        // +0x20: the player's own health while riding
        } ride;
        struct {               // area 0 kind 16: the turret sequence
            u8 unused08[4];
            i16 end;           // +0x0C: set by the script to end the fight
            i16 half_angle;    // +0x0E: ratan2(160, H)
            u8 toggle;         // +0x10: barrel toggle (bit 0)
            u8 cooldown;       // +0x11: fire cool-down
            i16 pitch;         // +0x12: gun pitch, signed, not wrapped
            i16 yaw;           // +0x14: gun yaw, signed, not wrapped
            i16 progress;      // +0x16: counter / 75, at most 56
            i16 pitch_speed;   // +0x18
            i16 yaw_speed;     // +0x1A
            i16 cloud;         // +0x1C: cloud scroll 0..63
        } turret;
        struct {               // a red full-screen pulse
            u8 unused08[4];
            i16 period;        // +0x0C: frames per swing
            i16 countdown;     // +0x0E
            u8 r, g, b;        // +0x10
            i8 delta;          // +0x13: signed step of the red
        } pulse;
    };
};

#pragma pack(pop)

static_assert(sizeof(StageEffRecord) == 52);
static_assert(offsetof(StageEffRecord, kind) == 0x01);
static_assert(offsetof(StageEffRecord, param) == 0x02);
static_assert(offsetof(StageEffRecord, step) == 0x03);
static_assert(offsetof(StageEffRecord, draw) == 0x04);
static_assert(offsetof(StageEffRecord, data) == 0x08);
static_assert(offsetof(StageEffRecord, camera.average) == 0x0C);
static_assert(offsetof(StageEffRecord, camera.distance) == 0x12);
static_assert(offsetof(StageEffRecord, camera.counter) == 0x18);
static_assert(offsetof(StageEffRecord, camera.wave) == 0x1A);
static_assert(offsetof(StageEffRecord, water.x) == 0x0C);
static_assert(offsetof(StageEffRecord, water.z) == 0x0E);
static_assert(offsetof(StageEffRecord, water.width) == 0x10);
static_assert(offsetof(StageEffRecord, water.depth) == 0x11);
static_assert(offsetof(StageEffRecord, water.level) == 0x12);
static_assert(offsetof(StageEffRecord, water.yaw) == 0x14);
static_assert(offsetof(StageEffRecord, water.unit) == 0x1A);
static_assert(offsetof(StageEffRecord, water.speed) == 0x13);
static_assert(offsetof(StageEffRecord, water.slot) == 0x16);
static_assert(offsetof(StageEffRecord, water.wflags) == 0x18);
static_assert(offsetof(StageEffRecord, water.blend) == 0x19);
static_assert(offsetof(StageEffRecord, water.palette) == 0x1B);
static_assert(offsetof(StageEffRecord, water.rate) == 0x1C);
static_assert(offsetof(StageEffRecord, water.wobble) == 0x1D);
static_assert(offsetof(StageEffRecord, water.phase) == 0x1E);
static_assert(offsetof(StageEffRecord, cam.group) == 0x0C);
static_assert(offsetof(StageEffRecord, cam.last_dist) == 0x12);
static_assert(offsetof(StageEffRecord, water2.speed) == 0x13);
static_assert(offsetof(StageEffRecord, water2.slot) == 0x16);
static_assert(offsetof(StageEffRecord, water2.unit) == 0x1A);
static_assert(offsetof(StageEffRecord, water2.height) == 0x1C);
static_assert(offsetof(StageEffRecord, water2.phase) == 0x1E);
static_assert(offsetof(StageEffRecord, meter.fired) == 0x08);
static_assert(offsetof(StageEffRecord, meter.clut) == 0x0C);
static_assert(offsetof(StageEffRecord, meter.tex_x) == 0x0E);
static_assert(offsetof(StageEffRecord, meter.tex_y) == 0x10);
static_assert(offsetof(StageEffRecord, meter.screen_x) == 0x12);
static_assert(offsetof(StageEffRecord, meter.screen_y) == 0x13);
static_assert(offsetof(StageEffRecord, meter.brightness) == 0x18);
static_assert(offsetof(StageEffRecord, meter.fill) == 0x1A);
static_assert(offsetof(StageEffRecord, meter.second) == 0x1C);
static_assert(offsetof(StageEffRecord, meter.bright_step) == 0x1D);
static_assert(offsetof(StageEffRecord, meter.page) == 0x1E);
static_assert(offsetof(StageEffRecord, slots.live) == 0x18);
static_assert(offsetof(StageEffRecord, slots.base) == 0x0C);
static_assert(offsetof(StageEffRecord, slots.entry) == 0x10);
static_assert(offsetof(StageEffRecord, slots.target) == 0x14);
static_assert(offsetof(StageEffRecord, slots.first) == 0x15);
static_assert(offsetof(StageEffRecord, slots.counter) == 0x16);
static_assert(offsetof(StageEffRecord, slots.next) == 0x17);
static_assert(offsetof(StageEffRecord, slots.offset) == 0x1A);
static_assert(offsetof(StageEffRecord, emit.entry) == 0x0C);
static_assert(offsetof(StageEffRecord, emit.first) == 0x10);
static_assert(offsetof(StageEffRecord, emit.last) == 0x11);
static_assert(offsetof(StageEffRecord, emit.counter) == 0x12);
static_assert(offsetof(StageEffRecord, emit.next) == 0x13);
static_assert(offsetof(StageEffRecord, emit.source) == 0x14);
static_assert(offsetof(StageEffRecord, emit.emit_flags) == 0x18);
static_assert(offsetof(StageEffRecord, emit.override) == 0x1C);
static_assert(offsetof(StageEffRecord, area.first) == 0x0C);
static_assert(offsetof(StageEffRecord, area.count) == 0x0D);
static_assert(offsetof(StageEffRecord, area.p) == 0x0E);
static_assert(offsetof(StageEffRecord, flame.frames) == 0x0C);
static_assert(offsetof(StageEffRecord, flame.nozzle) == 0x10);
static_assert(offsetof(StageEffRecord, flame.reach) == 0x14);
static_assert(offsetof(StageEffRecord, flame.jet) == 0x18);
static_assert(offsetof(StageEffRecord, flame.counter) == 0x1C);
static_assert(offsetof(StageEffRecord, flame.slot) == 0x1D);
static_assert(offsetof(StageEffRecord, flame.index) == 0x1E);
static_assert(offsetof(StageEffRecord, flame.smoke) == 0x20);
static_assert(offsetof(StageEffRecord, flame.on) == 0x21);
static_assert(offsetof(StageEffRecord, flame.sound) == 0x23);
static_assert(offsetof(StageEffRecord, burst.pos) == 0x0C);
static_assert(offsetof(StageEffRecord, burst.angles) == 0x14);
static_assert(offsetof(StageEffRecord, burst.counter) == 0x1C);
static_assert(offsetof(StageEffRecord, tint.value) == 0x0C);
static_assert(offsetof(StageEffRecord, tint.max) == 0x12);
static_assert(offsetof(StageEffRecord, tint.rate_r) == 0x15);
static_assert(offsetof(StageEffRecord, tint.min) == 0x16);
static_assert(offsetof(StageEffRecord, tint.rate_b) == 0x19);
static_assert(offsetof(StageEffRecord, tint.rate_g) == 0x1A);
static_assert(offsetof(StageEffRecord, tint.blend) == 0x1B);
static_assert(offsetof(StageEffRecord, bob.offset) == 0x0E);
static_assert(offsetof(StageEffRecord, bob.hold) == 0x10);
static_assert(offsetof(StageEffRecord, bob.phase) == 0x11);
static_assert(offsetof(StageEffRecord, pulse.period) == 0x0C);
static_assert(offsetof(StageEffRecord, pulse.countdown) == 0x0E);
static_assert(offsetof(StageEffRecord, pulse.r) == 0x10);
static_assert(offsetof(StageEffRecord, pulse.delta) == 0x13);

static_assert(offsetof(StageEffRecord, gun.countdown) == 0x12);
static_assert(offsetof(StageEffRecord, gun.object) == 0x14);
static_assert(offsetof(StageEffRecord, gun.pitch) == 0x18);
static_assert(offsetof(StageEffRecord, gun.yaw) == 0x1A);
static_assert(offsetof(StageEffRecord, blast.pos) == 0x10);
static_assert(offsetof(StageEffRecord, blast.countdown) == 0x16);
static_assert(offsetof(StageEffRecord, blast.target) == 0x18);
static_assert(offsetof(StageEffRecord, blast.sound) == 0x1A);
static_assert(offsetof(StageEffRecord, ride.mode) == 0x0C);
static_assert(offsetof(StageEffRecord, ride.camera) == 0x0D);
static_assert(offsetof(StageEffRecord, ride.red) == 0x0E);
static_assert(offsetof(StageEffRecord, ride.blue) == 0x10);
static_assert(offsetof(StageEffRecord, ride.cooldown) == 0x12);
static_assert(offsetof(StageEffRecord, ride.yaw_speed) == 0x18);
static_assert(offsetof(StageEffRecord, ride.shot_pitch) == 0x1A);
static_assert(offsetof(StageEffRecord, ride.gun_yaw) == 0x1C);
static_assert(offsetof(StageEffRecord, ride.health) == 0x20);
static_assert(offsetof(StageEffRecord, turret.end) == 0x0C);
static_assert(offsetof(StageEffRecord, turret.half_angle) == 0x0E);
static_assert(offsetof(StageEffRecord, turret.toggle) == 0x10);
static_assert(offsetof(StageEffRecord, turret.cooldown) == 0x11);
static_assert(offsetof(StageEffRecord, turret.pitch) == 0x12);
static_assert(offsetof(StageEffRecord, turret.yaw) == 0x14);
static_assert(offsetof(StageEffRecord, turret.progress) == 0x16);
static_assert(offsetof(StageEffRecord, turret.pitch_speed) == 0x18);
static_assert(offsetof(StageEffRecord, turret.yaw_speed) == 0x1A);
static_assert(offsetof(StageEffRecord, turret.cloud) == 0x1C);

inline constexpr u32 kStageEffSize = sizeof(StageEffRecord);
inline constexpr u8 kStageEffInUse = 1u << 0;
inline constexpr u8 kStageKindSlots = 1;   // the effect-slot controller
inline constexpr u8 kStageKindEmit = 2;    // the emitter controller
inline constexpr u8 kStageKindWater = 3;   // a water surface
inline constexpr u8 kStageKindFlame = 5;   // the flame jet of weapon 5 (always record 0)

// Water flags (byte +0x18).
inline constexpr u8 kWaterRipple = 1u << 0;   // rows tilt alternately up and down
inline constexpr u8 kWaterBob = 1u << 1;      // the whole plane rises and falls
inline constexpr u8 kWaterFrozen = 1u << 2;   // the scroll stands
inline constexpr u8 kWaterPalette = 1u << 3;  // the palette phase cycles

// Kind 1 flags (byte +2).
inline constexpr u8 kSlotsAlloc = 1u << 0;   // objects from K2_AllocBack, else fixed pool slots
inline constexpr u8 kSlotsOffset = 1u << 1;  // position += +0x1A..+0x1E, nothing attached
inline constexpr u8 kSlotsColour = 1u << 2;  // colour from +0x1C..+0x1E
inline constexpr u8 kSlotsRepeat = 1u << 3;
// Kind 2 flags (u32 +0x18).
inline constexpr u32 kEmitCtlFirstFrame = 1u << 0;  // the counter starts at the first entry's frame
inline constexpr u32 kEmitCtlOnSource = 1u << 1;    // parent := the source
inline constexpr u32 kEmitCtlOffset = 1u << 2;      // position += the source's, nothing attached
inline constexpr u32 kEmitCtlRepeat = 1u << 3;

inline StageEffRecord& StageEffAt(GuestAddr a) noexcept { return g_ref<StageEffRecord>(a); }

// One effect object of an effect-slot controller (kind 1) is gone: its live
// count goes down, never below 0 (an object counted at its init or its end
// and then recycled would otherwise be counted twice and wrap the count, and
// the controller's wait for 0 would never end). Any other owner is left alone.
inline void StageEff_LowerLive(GuestAddr owner) noexcept {
    if (owner == 0) return;
    StageEffRecord& r = StageEffAt(owner);
    if (r.kind == kStageKindSlots && r.slots.live != 0) --r.slots.live;
}
