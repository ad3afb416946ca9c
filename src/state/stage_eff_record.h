// StageEffRecord: one stage effect (stage gadgets, lights, water surfaces,
// turret and ride sequences, extra-mode controllers). The pool lies at
// GameState +0x948, its count in the word at 0x87DE14; slot 0 is the flame
// weapon's, slots 1 .. GameState +0xA74 are placed by the room script. The
// bytes from +8 belong to the kind; the views below name the ones several
// modules read, and a kind that one file reads declares its own view beside
// its code.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct StageEffRecord {
    u8 flags;  // +0x00: bit 0 in use
    u8 kind;   // +0x01: index into the current stage-effect kind table
    u8 param;  // +0x02: parameter byte of the kind
    i8 step;   // +0x03: step routine index
    u32 draw;  // +0x04: routine id of the draw routine, 0 none
    union {
        u8 data[0x2C];  // +0x08..+0x33: private to the kind
        struct {        // kind 3: a water surface
            u8 unused08[4];
            i16 x;       // +0x0C: corner x
            i16 z;       // +0x0E: corner z
            i8 width;    // +0x10: in units (columns)
            i8 depth;    // +0x11: in units (rows)
            i8 level;    // +0x12: in hundreds
            u8 speed;    // +0x13: scroll speed, phase units a frame
            i16 yaw;     // +0x14
            i16 slot;    // +0x16: ordering-table slot, 0 by depth
            u8 wflags;   // +0x18: kWater* below
            i8 blend;    // +0x19: blending mode (texture page bits 5, 6)
            u8 unit;     // +0x1A: unit size in 500ths
            u8 palette;  // +0x1B: palette phase 0..63
            i8 rate;     // +0x1C: wobble rate
            i8 wobble;   // +0x1D: wobble height
            i16 phase;   // +0x1E: scroll phase 0..9599
        } water;
        struct {       // the recharge meter (area 8 kind 21, area 9 kind 17); +2: 1 draws the icons
            u8 fired;  // +0x08: set by a charge going off, cleared when a rise completes
            u8 unused09[3];
            u16 clut;     // +0x0C: CLUT word of the sprites
            i16 tex_x;    // +0x0E: texture x; after start the u base (x mod 64)
            i16 tex_y;    // +0x10: texture y; after start the v base (y - 256)
            u8 screen_x;  // +0x12
            u8 screen_y;  // +0x13
            u8 unused14[4];
            i16 brightness;  // +0x18: label brightness 0..128
            i16 fill;        // +0x1A: fill level
            i8 second;       // +0x1C: second bar level
            i8 bright_step;  // +0x1D: brightness step
            u16 page;        // +0x1E: texture page word
        } meter;
        struct {  // kind 1: an effect-slot controller (flags in +2: kSlots* below)
            u8 unused08[4];
            GuestAddr base;   // +0x0C: sprite base address
            GuestAddr entry;  // +0x10: current SpawnScriptEntry
            i8 target;        // +0x14: attach target (object, or object effect after the first 12)
            u8 first;         // +0x15: first pool slot of the fixed-slot mode
            i8 counter;       // +0x16: frame counter
            u8 next;          // +0x17: next pool slot
            u8 live;          // +0x18: its live effect objects
            u8 unused19;
            i16 offset[3];  // +0x1A: bit 1: position offset; +0x1C: colour or CLUT/page override
        } slots;
        struct {  // kind 2: an emitter controller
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
        struct {  // the extra modes' multi-actor camera
            u8 unused08[4];
            i16 average[3];    // +0x0C: last average point
            u16 distance;      // +0x12: last eye-to-target distance
            u16 min_distance;  // +0x14
            u16 max_distance;  // +0x16
            u16 counter;       // +0x18: frame counter of the blends
            u8 wave;           // +0x1A: wave byte seen last frame
        } camera;
        struct {  // slot 0: the flame weapon (kind 5)
            u8 unused08[4];
            GuestAddr frames;  // +0x0C: the sprite frame list (loaded weapon data)
            GuestAddr nozzle;  // +0x10: the player's part the jet leaves from
            i32 reach;         // +0x14: 5000, or the distance to the nearest wall ahead
            i16 jet;           // +0x18: jet length read by the shot test
            u8 unused1a[2];
            u8 counter;  // +0x1C: emission counter (frame within the burst)
            u8 slot;     // +0x1D: next particle slot (a ring of 32)
            u8 index;    // +0x1E: next emission-table index
            u8 unused1f;
            u8 smoke;  // +0x20: smoke toggle
            u8 on;     // +0x21: firing, set by the weapon's fire routine
            u8 unused22;
            u8 sound;  // +0x23: jet sound toggle
        } flame;
        struct {  // area 0 kind 16: the turret sequence
            u8 unused08[4];
            i16 end;          // +0x0C: set by the script to end the fight
            i16 half_angle;   // +0x0E: ratan2(160, H)
            u8 toggle;        // +0x10: barrel toggle (bit 0)
            u8 cooldown;      // +0x11: fire cool-down
            i16 pitch;        // +0x12: gun pitch, signed, not wrapped
            i16 yaw;          // +0x14: gun yaw, signed, not wrapped
            i16 progress;     // +0x16: counter / 75, at most 56
            i16 pitch_speed;  // +0x18
            i16 yaw_speed;    // +0x1A
            i16 cloud;        // +0x1C: cloud scroll 0..63
        } turret;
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
inline constexpr u8 kStageKindSlots = 1;  // the effect-slot controller
inline constexpr u8 kStageKindEmit = 2;   // the emitter controller
inline constexpr u8 kStageKindWater = 3;  // a water surface
inline constexpr u8 kStageKindFlame = 5;  // the flame jet of weapon 5 (always record 0)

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

// The kind's own view of the private bytes (+0x08..+0x33), for the kinds
// whose view lies beside their code: StageEffView<RideView>(r).mode.
inline constexpr u32 kStageEffData = offsetof(StageEffRecord, data);
template <class View>
View& StageEffView(StageEffRecord& r) noexcept {
    static_assert(sizeof(View) <= sizeof r.data);
    return *reinterpret_cast<View*>(r.data);
}
template <class View>
const View& StageEffView(const StageEffRecord& r) noexcept {
    static_assert(sizeof(View) <= sizeof r.data);
    return *reinterpret_cast<const View*>(r.data);
}

// One effect object of an effect-slot controller (kind 1) is gone: its live
// count goes down, never below 0 (an object counted at its init or its end
// and then recycled would otherwise be counted twice and wrap the count, and
// the controller's wait for 0 would never end). Any other owner is left alone.
inline void StageEff_LowerLive(GuestAddr owner) noexcept {
    if (owner == 0) return;
    StageEffRecord& r = StageEffAt(owner);
    if (r.kind == kStageKindSlots && r.slots.live != 0) --r.slots.live;
}
