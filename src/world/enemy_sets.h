// Enemy sets: a room's continuous spawning of one creature kind while the
// player walks through its zones, the small creatures that come while the
// player bleeds, and the spawn cries.
//
// The set record lies in the room data (GameState +0xA68); its work area is
// GameState +0xA80..+0xAD1. Every Rand8 draw happens where the steps draw it,
// even when its value is not used: later random values depend on the count.
#pragma once
#include <cstddef>

#include "guest/types.h"

#pragma pack(push, 1)
// The set record's header; zones follow at +0x10.
struct EnemySet {
    u8 zone_count;     // +0x00: 0: the set is off
    u8 kind;           // +0x01: object kind of the creatures
    u8 spawn_limit;    // +0x02: creatures the set may spawn in all
    u8 kill_cap;       // +0x03: room kill cap, 255 none
    u8 variant_base;   // +0x04
    u8 unused05;       // +0x05
    u8 point_mode;     // +0x06: 1, 2, 3, else random
    u8 generation;     // +0x07
    u8 small_allowed;  // +0x08
    u8 unused09[7];    // +0x09
};
struct EnemyZone {
    i16 quad[8];     // +0x00: four (x, z) corners
    u16 points;      // +0x10: offset of the spawn points from the set record
    u8 point_count;  // +0x12
    u8 floor;        // +0x13: signed floor level
    u8 alive_limit;  // +0x14
    u8 zone_limit;   // +0x15
    u8 chance;       // +0x16: alive-limit chance u
    u8 unused17;     // +0x17
    u16 base_wait;   // +0x18
    u8 unused1a[6];  // +0x1A
};
struct SpawnPoint {
    i16 x, y, z, yaw;  // +0x00
    u8 arrival;        // +0x08: low 4 bits go to the creature
    u8 light;          // +0x09: 0 none, n: a light of parameter n - 1
    u8 cry;            // +0x0A: cry sequence 1-6, 0 none
    u8 think_delay;    // +0x0B: the creature's think delay
    u8 byte_17b;       // +0x0C
    u8 unused0d;       // +0x0D
    u8 byte_18e;       // +0x0E
    u8 unused0f;       // +0x0F
};
#pragma pack(pop)
static_assert(sizeof(EnemySet) == 0x10);
static_assert(offsetof(EnemySet, small_allowed) == 0x08);
static_assert(sizeof(EnemyZone) == 32);
static_assert(offsetof(EnemyZone, points) == 0x10 && offsetof(EnemyZone, base_wait) == 0x18);
static_assert(sizeof(SpawnPoint) == 16);
static_assert(offsetof(SpawnPoint, cry) == 0x0A && offsetof(SpawnPoint, byte_18e) == 0x0E);

inline constexpr GuestAddr kCryTable = 0x73758C;           // six pointers to {sound, delay} lists
inline constexpr GuestAddr kSetRaptorVariants = 0x703E9C;  // kind 2: 10 rows {A, B, plain, 0}
inline constexpr GuestAddr kKind7Variants = 0x703EC4;      // kind 7: 9 rows
inline constexpr u32 kMaxSetZones = 32;
inline constexpr u32 kSetWorkBytes = 72;  // +0xA80..+0xAC7

// A set's work area starts afresh: +0xA80..+0xAC7 zeroed, both zones 255
// (none yet). The set-switching script op and the wave controller run it.
void EnemySet_ClearWork() noexcept;
// Per frame, in this order.
void EnemySet_Tick() noexcept;
void EnemySet_Small() noexcept;
// The first zone on the tested object's floor whose quad holds its point; 255 none.
u32 EnemySet_FindGroup(GuestAddr zones, u32 count) noexcept;
// out (4 x i16) := centre of zone b - centre of zone a in x and z; y and the fourth 0.
void EnemySet_Way(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// Starts cry sequence 1-6 on channel 0 when it is free.
void EnemySet_Cry(u32 sequence, u32 creature) noexcept;
// One frame of the four cry channels at `channels`.
void EnemySet_Cries(GuestAddr channels) noexcept;
// The spawn point's light, when it has one.
void EnemySet_Light(GuestAddr point) noexcept;
