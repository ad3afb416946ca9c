// ScriptBlockHeader: the 28 bytes at the start of a room's ScriptBlock. They
// size the room's pools and threads; the subroutine table and the byte code
// follow them.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct ScriptBlockHeader {
    u8 unused00[2];           // +0x00: not read at room entry or script start
    u8 objects_minus1;        // +0x02: object slots minus 1
    u8 enemy_slot_floor;      // +0x03: lowest object slot creature spawning may take
    u8 effect_objects;        // +0x04: effect objects
    u8 effect_front;          // +0x05: front effect-object slots
    u8 stage_effects_minus1;  // +0x06: stage-effect slots minus 1
    u8 stage_script_slots;    // +0x07: stage-effect slots placed by the script
    u8 obj_effects_minus12;   // +0x08: object-effect slots minus 12
    u8 obj_effect_reserve;    // +0x09: object-effect reserve
    u8 unused0a;              // +0x0A: not read at room entry or script start
    u8 threads;               // +0x0B: script threads
    u32 globals_offset;       // +0x0C: the global variables, counted from the end of the header
    u8 unused10[12];          // +0x10: not read at room entry or script start
};

#pragma pack(pop)

static_assert(sizeof(ScriptBlockHeader) == 28);
static_assert(offsetof(ScriptBlockHeader, objects_minus1) == 0x02);
static_assert(offsetof(ScriptBlockHeader, enemy_slot_floor) == 0x03);
static_assert(offsetof(ScriptBlockHeader, effect_objects) == 0x04);
static_assert(offsetof(ScriptBlockHeader, effect_front) == 0x05);
static_assert(offsetof(ScriptBlockHeader, stage_effects_minus1) == 0x06);
static_assert(offsetof(ScriptBlockHeader, stage_script_slots) == 0x07);
static_assert(offsetof(ScriptBlockHeader, obj_effects_minus12) == 0x08);
static_assert(offsetof(ScriptBlockHeader, obj_effect_reserve) == 0x09);
static_assert(offsetof(ScriptBlockHeader, threads) == 0x0B);
static_assert(offsetof(ScriptBlockHeader, globals_offset) == 0x0C);

inline ScriptBlockHeader& ScriptBlockAt(GuestAddr a) noexcept { return g_ref<ScriptBlockHeader>(a); }
