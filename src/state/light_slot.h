// LightSlot: one timed light, a script of level steps run once a frame by the
// light runner. Two live in every ObjectRecord (+0x190, +0x1A8) and ten in
// GameState (+0x94C); the room reset and the flash starters pick free ones by
// the in-use bit of the flags byte.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)

struct LightSlot {
    GuestAddr script;    // +0x00: the light script (byte +1 A repeats, +2 B segments, +3 first A level)
    GuestAddr cursor_a;  // +0x04: sequence A cursor (byte durations)
    GuestAddr cursor_b;  // +0x08: sequence B cursor ({duration, level} pairs)
    u8 flags;            // +0x0C: bit 0 in use, bit 1 runner, bit 2 timed flash, bit 6 A on, bit 7 B on
    u8 level_a;          // +0x0D: sequence A level (0 or 1)
    u8 countdown_a;      // +0x0E: sequence A count-down (the second runner's count-down)
    u8 countdown_b;      // +0x0F: sequence B count-down
    i16 step_b;          // +0x10: sequence B increment per frame, 8.8
    i16 level_b;         // +0x12: sequence B level, 8.8 (its high byte +0x13 is the level)
    u8 state_a;          // +0x14: 0 start, 1 running, 2 done
    u8 state_b;          // +0x15
    u8 repeats_a;        // +0x16: sequence A repeats left
    u8 segments_b;       // +0x17: sequence B segments left
};
static_assert(sizeof(LightSlot) == 24);
static_assert(offsetof(LightSlot, flags) == 0x0C);
static_assert(offsetof(LightSlot, countdown_a) == 0x0E);
static_assert(offsetof(LightSlot, step_b) == 0x10);
static_assert(offsetof(LightSlot, level_b) == 0x12);
static_assert(offsetof(LightSlot, state_a) == 0x14);
static_assert(offsetof(LightSlot, segments_b) == 0x17);

#pragma pack(pop)

inline constexpr u8 kLightInUse = 0x01;  // LightSlot::flags bit 0
