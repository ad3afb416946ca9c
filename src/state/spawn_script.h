// Spawn scripts and the two players' views of their EffectObject.
//
// A spawn script is a run of 40-byte entries in frame order, ended by an entry
// whose first u32 is 0xFFFFFFFF. The spawner (type 6) and the emitter (type 5)
// keep their own fields over the parameter area of their EffectObject; the
// two views below name them.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"
#include "state/effect_object.h"

#pragma pack(push, 1)

struct SpawnScriptEntry {
    u8 type;                  // +0: type of the new object
    u8 width;                 // +1
    u8 height;                // +2
    u8 draw_flags;            // +3
    u8 r, g, b, extra;        // +4: colour and a fourth byte
    i16 x, y, z;              // +8: position, local to the parent or a world offset
    u8 attach_count;          // +14
    u8 frame;                 // +15: script time at which the entry fires (also read on the marker)
    i16 vel_x, vel_y, vel_z;  // +16
    u16 anim_offset;          // +22: emitters: +0x70 := base address + this
    u32 clut_page;            // +24: emitters: CLUT word (low half) and page word (high half)
    u8 look;                  // +28
    u8 motion_step;           // +29
    u8 attach_mode;           // +30: high nibble: emitters' attach mode
    u8 part;                  // +31: body-part number on the source object
    i16 p1, p2, p3, p4;       // +32
};

// The spawner's fields.
struct SpawnerView {
    u8 common[0x98];
    GuestAddr entry;   // +0x98: current script entry
    u8 first;          // +0x9C: first entry index (start time with flag 0x100)
    u8 last;           // +0x9D: last entry index
    i8 clock;          // +0x9E: script clock in frames
    u8 index;          // +0x9F: index of the current entry
    GuestAddr source;  // +0xA0: ObjectRecord, EffectObject or (0x20) a position
    u32 spawn_flags;   // +0xA4: kSpawn* below
    u32 extra;         // +0xA8: colour (0x40) or CLUT/page override
};

// The emitter's fields.
struct EmitterView {
    u8 in_use_mark;  // +0x00: set to 1 at start
    u8 common[0x79];
    u8 emitter_flags;  // +0x7A: kEmit* below
    u8 common7b[0x1D];
    GuestAddr anim_base;  // +0x98: base address of the animation offsets
    GuestAddr entry;      // +0x9C: current script entry
    u8 target;            // +0xA0: ObjectRecord or ObjEffRecord (after the first 12) number
    u8 first_slot;        // +0xA1
    i8 clock;             // +0xA2
    u8 slot;              // +0xA3: current slot
    u8 count;             // +0xA4: objects made
    u8 unusedA5;          // +0xA5
    union {
        i16 offset[3];  // +0xA6: bit 1: world offset of every object
        struct {
            u16 unusedA6;
            u32 override;  // +0xA8: CLUT and page override; bit 2: colour r, g and b (+0xAA)
        };
    };
};

#pragma pack(pop)

static_assert(sizeof(SpawnScriptEntry) == 40);
static_assert(offsetof(SpawnScriptEntry, x) == 8);
static_assert(offsetof(SpawnScriptEntry, attach_count) == 14);
static_assert(offsetof(SpawnScriptEntry, frame) == 15);
static_assert(offsetof(SpawnScriptEntry, vel_x) == 16);
static_assert(offsetof(SpawnScriptEntry, anim_offset) == 22);
static_assert(offsetof(SpawnScriptEntry, clut_page) == 24);
static_assert(offsetof(SpawnScriptEntry, look) == 28);
static_assert(offsetof(SpawnScriptEntry, part) == 31);
static_assert(offsetof(SpawnScriptEntry, p1) == 32);
static_assert(offsetof(SpawnScriptEntry, p4) == 38);

static_assert(sizeof(SpawnerView) == sizeof(EffectObject));
static_assert(offsetof(SpawnerView, entry) == 0x98);
static_assert(offsetof(SpawnerView, first) == 0x9C);
static_assert(offsetof(SpawnerView, last) == 0x9D);
static_assert(offsetof(SpawnerView, clock) == 0x9E);
static_assert(offsetof(SpawnerView, index) == 0x9F);
static_assert(offsetof(SpawnerView, source) == 0xA0);
static_assert(offsetof(SpawnerView, spawn_flags) == 0xA4);
static_assert(offsetof(SpawnerView, extra) == 0xA8);

static_assert(sizeof(EmitterView) == sizeof(EffectObject));
static_assert(offsetof(EmitterView, emitter_flags) == 0x7A);
static_assert(offsetof(EmitterView, anim_base) == 0x98);
static_assert(offsetof(EmitterView, entry) == 0x9C);
static_assert(offsetof(EmitterView, target) == 0xA0);
static_assert(offsetof(EmitterView, first_slot) == 0xA1);
static_assert(offsetof(EmitterView, clock) == 0xA2);
static_assert(offsetof(EmitterView, slot) == 0xA3);
static_assert(offsetof(EmitterView, count) == 0xA4);
static_assert(offsetof(EmitterView, offset) == 0xA6);
static_assert(offsetof(EmitterView, override) == 0xA8);

inline constexpr u32 kSpawnScriptEnd = 0xFFFFFFFFu;  // first u32 of the end marker
inline constexpr u32 kSpawnEntrySize = sizeof(SpawnScriptEntry);

// Spawn flags (SpawnerView::spawn_flags).
inline constexpr u32 kSpawnFirstFrame = 0x01;  // the clock starts at the first entry's frame
inline constexpr u32 kSpawnOnSource = 0x02;    // parent := the source itself
inline constexpr u32 kSpawnOffset = 0x04;      // position += the source's position, no parent
inline constexpr u32 kSpawnRepeat = 0x08;
inline constexpr u32 kSpawnAtPoint = 0x20;       // the source is a position
inline constexpr u32 kSpawnColour = 0x40;        // colour word from +0xA8
inline constexpr u32 kSpawnHiddenZone = 0x80;    // each object gets flags bit 2
inline constexpr u32 kSpawnStartTime = 0x100;    // start at the time +0x9C
inline constexpr u32 kSpawnSourceFrame = 0x200;  // each object gets the source's matrix

// Emitter flags (EmitterView::emitter_flags).
inline constexpr u8 kEmitBack = 1u << 0;    // objects from the back of the pool
inline constexpr u8 kEmitOffset = 1u << 1;  // world offset by +0xA6, nothing attached
inline constexpr u8 kEmitColour = 1u << 2;  // colour from +0xA8/+0xAA
inline constexpr u8 kEmitRepeat = 1u << 3;

inline SpawnScriptEntry& SpawnEntryAt(GuestAddr a) noexcept { return g_ref<SpawnScriptEntry>(a); }
inline SpawnerView& SpawnerAt(GuestAddr a) noexcept { return g_ref<SpawnerView>(a); }
inline EmitterView& EmitterAt(GuestAddr a) noexcept { return g_ref<EmitterView>(a); }
inline bool SpawnEntryIsEnd(GuestAddr a) noexcept { return g_u32(a) == kSpawnScriptEnd; }
// Script addresses come from data (room scripts, and an entry's own parameter
// words when it makes a spawner or an emitter): an entry may be read only when
// all of its 40 bytes lie in guest memory.
inline bool SpawnEntryOk(GuestAddr a) noexcept { return a >= kGuestLow && a <= kGuestEnd - kSpawnEntrySize; }
