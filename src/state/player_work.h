// PlayerWork: the player's own 160 bytes at ObjectRecord +0x1C0 of the player
// object, and HitSphere, one entry of an object's hit-sphere list (+0x134).
// The player's handler stores PlayerWork's address every frame in the word at
// kPlayerWorkWord, through which the player, weapon, creature and extra-mode
// routines reach it.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct PlayerWork {
    u32 target_dist2;                    // +0x00: distance squared of the current target, 0xFFFFFFFF none
    i32 target_count;                    // +0x04: entries of the sorted target list
    u8 targets[12];                      // +0x08: object indices of the first 12 sorted targets
    GuestAddr target;                    // +0x14: current target object, 0 none
    GuestAddr holder;                    // +0x18: the creature that holds the player
    i16 blend;                           // +0x1C: blend frames for the next state's first animation
    u16 start_key;                       // +0x1E: its start key (cleared with +0x1C written as one word)
    i16 turn_target;                     // +0x20: wanted facing of a turn
    i16 turn_yaw;                        // +0x22: running facing of a turn
    u8 unused24[2];                      // +0x24
    i16 countdown;                       // +0x26: counted down each frame while not 0
    i16 struggle;                        // +0x28: struggle counter of a knock-down
    i16 cycle_target;                    // +0x2A: object index of the target while cycling
    u8 unused2c[2];                      // +0x2C
    u8 pose;                             // +0x2E: pose flag of the weapon states
    u8 fire_gate;                        // +0x2F
    i16 aim_pitch;                       // +0x30: 0 down .. 2048 level .. 4096 up
    i16 shown_pitch;                     // +0x32
    u8 unused34[2];                      // +0x34
    i16 frames;                          // +0x36: +1 every frame
    i16 idle_timer;                      // +0x38: standing idle countdown, -1 while idling
    i16 breath;                          // +0x3A: breathing rate 32..224
    i16 hold_counter;                    // +0x3C: hold counter of the weapon states
    u8 unused3e[2];                      // +0x3E
    i16 air_side;                        // +0x40: airborne velocity in the motion frame: sideways (0)
    i16 air_up;                          // +0x42: vertical, negative up
    i16 air_forward;                     // +0x44: forward
    u8 unused46[6];                      // +0x46
    i16 air_input;                       // +0x4C: forward input built up in the air, -720..720
    u8 unused4e[2];                      // +0x4E
    i16 air_angles[3];                   // +0x50: angles of the motion frame (0, facing, 0)
    u8 unused56[2];                      // +0x56
    i16 arm4_pitch, arm4_yaw;            // +0x58: twin arm 4
    i16 arm4_rest;                       // +0x5C
    u8 unused5e[2];                      // +0x5E
    i16 arm1_pitch, arm1_yaw;            // +0x60: twin arm 1
    i16 arm1_rest;                       // +0x64
    u8 unused66[2];                      // +0x66
    u32 arm4_dist2, arm1_dist2;          // +0x68: distances squared of the arms' targets
    GuestAddr arm4_target, arm1_target;  // +0x70
    u8 unused78;                         // +0x78
    u8 breath_cycle;                     // +0x79: underwater breathing cycle 0..189
    u8 jumped;                           // +0x7A: 1 from a jump's start until its landing ends
    u8 missile_cooldown;                 // +0x7B: the armed vehicle's frames before another missile
    u8 missiles;                         // +0x7C: the armed vehicle's missiles left
    u8 facing_settled;                   // +0x7D: 0 while the airborne facing swings to +0x20
    u8 extra7e[0x22];                    // +0x7E..+0x9F: vehicle and extra-mode words
};

struct HitSphere {
    i16 offset[3];    // +0x00: x, y, z from the part (or the object)
    i16 radius;       // +0x06
    i16 half_height;  // +0x08
    u8 part;          // +0x0A: body part, 255 the object
    u8 more;          // +0x0B: bit 0 another sphere follows
};

#pragma pack(pop)

static_assert(sizeof(PlayerWork) == 160);
static_assert(offsetof(PlayerWork, target) == 0x14);
static_assert(offsetof(PlayerWork, holder) == 0x18);
static_assert(offsetof(PlayerWork, blend) == 0x1C);
static_assert(offsetof(PlayerWork, start_key) == 0x1E);
static_assert(offsetof(PlayerWork, turn_target) == 0x20);
static_assert(offsetof(PlayerWork, countdown) == 0x26);
static_assert(offsetof(PlayerWork, struggle) == 0x28);
static_assert(offsetof(PlayerWork, cycle_target) == 0x2A);
static_assert(offsetof(PlayerWork, pose) == 0x2E);
static_assert(offsetof(PlayerWork, fire_gate) == 0x2F);
static_assert(offsetof(PlayerWork, aim_pitch) == 0x30);
static_assert(offsetof(PlayerWork, shown_pitch) == 0x32);
static_assert(offsetof(PlayerWork, frames) == 0x36);
static_assert(offsetof(PlayerWork, idle_timer) == 0x38);
static_assert(offsetof(PlayerWork, breath) == 0x3A);
static_assert(offsetof(PlayerWork, hold_counter) == 0x3C);
static_assert(offsetof(PlayerWork, air_side) == 0x40);
static_assert(offsetof(PlayerWork, air_forward) == 0x44);
static_assert(offsetof(PlayerWork, air_input) == 0x4C);
static_assert(offsetof(PlayerWork, air_angles) == 0x50);
static_assert(offsetof(PlayerWork, arm4_pitch) == 0x58);
static_assert(offsetof(PlayerWork, arm4_rest) == 0x5C);
static_assert(offsetof(PlayerWork, arm1_pitch) == 0x60);
static_assert(offsetof(PlayerWork, arm1_rest) == 0x64);
static_assert(offsetof(PlayerWork, arm4_dist2) == 0x68);
static_assert(offsetof(PlayerWork, arm4_target) == 0x70);
static_assert(offsetof(PlayerWork, breath_cycle) == 0x79);
static_assert(offsetof(PlayerWork, jumped) == 0x7A);
static_assert(offsetof(PlayerWork, missile_cooldown) == 0x7B);
static_assert(offsetof(PlayerWork, missiles) == 0x7C);
static_assert(offsetof(PlayerWork, facing_settled) == 0x7D);
static_assert(sizeof(HitSphere) == 12);
static_assert(offsetof(HitSphere, radius) == 6);
static_assert(offsetof(HitSphere, half_height) == 8);
static_assert(offsetof(HitSphere, part) == 0xA);
static_assert(offsetof(HitSphere, more) == 0xB);

inline constexpr u32 kPlayerWorkOffset = 0x1C0;         // in the player's ObjectRecord
inline constexpr GuestAddr kPlayerWorkWord = 0x87FD60;  // u32: the player's PlayerWork

inline PlayerWork& PlayerWorkAt(GuestAddr a) noexcept { return g_ref<PlayerWork>(a); }
// The PlayerWork of a player object.
inline PlayerWork& PlayerWorkOf(GuestAddr object) noexcept { return g_ref<PlayerWork>(object + kPlayerWorkOffset); }
