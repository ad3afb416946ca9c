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
        struct {               // kind 3: a water surface
            u8 unused08[4];
            i16 x;             // +0x0C: corner x
            i16 z;             // +0x0E: corner z
            i8 width;          // +0x10: in units
            i8 depth;          // +0x11: in units
            i8 level;          // +0x12: in hundreds
            u8 unused13;
            i16 yaw;           // +0x14
            u8 unused16[4];
            u8 unit;           // +0x1A: unit size in 500ths
        } water;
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
            u8 unused08[0x10];
            i16 reach;         // +0x18: reach read by the shot test (at most 2200)
            u8 unused1a[7];
            u8 on;             // +0x21: on switch
        } flame;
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
static_assert(offsetof(StageEffRecord, flame.reach) == 0x18);
static_assert(offsetof(StageEffRecord, flame.on) == 0x21);

inline constexpr u32 kStageEffSize = sizeof(StageEffRecord);
inline constexpr u8 kStageEffInUse = 1u << 0;
inline constexpr u8 kStageKindSlots = 1;   // the effect-slot controller
inline constexpr u8 kStageKindEmit = 2;    // the emitter controller
inline constexpr u8 kStageKindWater = 3;   // a water surface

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
