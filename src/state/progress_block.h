// ProgressBlock: the progress that is saved (GameState +0x108C, 1120 bytes).
// GameState also keeps a checkpoint copy of it at +0xC2C, taken at room entry
// and put back when play continues after a death; the save file stores it
// whole. Its first 16 bytes are the summary a save slot shows. Six of the
// twelve flag groups live here, so they travel with saves and checkpoints.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/inventory_slot.h"

#pragma pack(push, 1)

struct ProgressBlock {
    // The save slot's summary (16 bytes).
    u8 continue_count;  // +0x000: 0..99, raised by the continue screen's confirm
    u8 clear_count;     // +0x001: games completed
    u8 difficulty;      // +0x002: 0, 1, 2
    u8 character;       // +0x003: playable character 0..12 (1 at a new game)
    u8 room;            // +0x004: current room
    u8 stage;           // +0x005: current stage: the area 0..9
    u16 unlock_bits;    // +0x006: costumes and extra-mode characters unlocked
    u8 bonus_bits;      // +0x008: bit 0 unlimited ammunition, bit 1 the bonus game
    u8 unused009[3];    // +0x009
    u32 play_clock;     // +0x00C: game frames played, at most kPlayClockMax
    u8 unused010[12];   // +0x010

    u8 prev_room;                            // +0x01C: room and stage left by the last door
    u8 prev_stage;                           // +0x01D
    u8 destination;                          // +0x01E: 1 at a new game
    u8 unused01F;                            // +0x01F
    i16 saved_pos[3];                        // +0x020: entry position of the checkpoint room
    i16 saved_dir;                           // +0x026: its entry direction (4096 a turn)
    u16 weapon_word;                         // +0x028: low byte weapon, high byte sub-weapon
    u16 stored_weapon_words[3];              // +0x02A: the weapon word kept for characters 0, 1, 2
    InventorySlot weapons[kWeaponSlots];     // +0x030: weapons and sub-weapons
    InventorySlot recovery[kRecoverySlots];  // +0x120: recovery items
    i32 points;                              // +0x168: capped at 9,999,999 as they are earned; the shop spends them
    i16 health0;                             // +0x16C: saved health of every character but 1
    u8 unused16E[2];                         // +0x16E
    i16 health1;                             // +0x170: saved health of character 1
    u8 unused172[2];                         // +0x172
    i16 bleeding;                            // +0x174
    u8 unused176[2];                         // +0x176
    u8 code_digits[4];                       // +0x178: the game's in-game code, one digit 0..15 per byte
    u8 unused17C[4];                         // +0x17C
    i32 points_earned;                       // +0x180: points earned in all; the ending caps them
    u32 flags11[4];                          // +0x184: flag group 11: rooms visited, area maps owned
    u8 map_request[4];                       // +0x194: last map request: room, map page, flag group, flag bit
    u8 unused198[0x54];                      // +0x198: shop and actor words of their own modules
    u32 flags4[2];                           // +0x1EC: flag group 4
    u32 flags5[4];                           // +0x1F4: flag group 5: floor items taken
    u32 flags6[8];                           // +0x204: flag group 6: story
    u32 flags8[2];                           // +0x224: flag group 8: doors
    u32 flags9[4];                           // +0x22C: flag group 9: items owned
    i32 timer_left;                          // +0x23C: countdown timer: frames remaining
    i32 timer_initial;                       // +0x240: and its start value
    u8 room_kills[92];                       // +0x244: kills per global room index
    u8 set_generations[92];                  // +0x2A0: enemy-set generation per global room index
    i16 creature_level;                      // +0x2FC: level the creature variants are chosen by
    i16 raptor_special;                      // +0x2FE: nonzero: the raptors take their special variant
    u8 room_sounds[0x160];                   // +0x300: room sound records of the ten areas
};

#pragma pack(pop)

inline constexpr u32 kProgressBlockSize = 1120;
inline constexpr u32 kProgressSummarySize = 16;
inline constexpr u32 kPlayClockMax = 21599940;  // 99:59:59 at 60 per second
inline constexpr i32 kPointsMax = 9999999;

static_assert(sizeof(ProgressBlock) == kProgressBlockSize);
static_assert(offsetof(ProgressBlock, unused010) == kProgressSummarySize);
static_assert(offsetof(ProgressBlock, continue_count) == 0x000);
static_assert(offsetof(ProgressBlock, clear_count) == 0x001);
static_assert(offsetof(ProgressBlock, difficulty) == 0x002);
static_assert(offsetof(ProgressBlock, character) == 0x003);
static_assert(offsetof(ProgressBlock, room) == 0x004);
static_assert(offsetof(ProgressBlock, stage) == 0x005);
static_assert(offsetof(ProgressBlock, unlock_bits) == 0x006);
static_assert(offsetof(ProgressBlock, bonus_bits) == 0x008);
static_assert(offsetof(ProgressBlock, play_clock) == 0x00C);
static_assert(offsetof(ProgressBlock, prev_room) == 0x01C);
static_assert(offsetof(ProgressBlock, prev_stage) == 0x01D);
static_assert(offsetof(ProgressBlock, destination) == 0x01E);
static_assert(offsetof(ProgressBlock, saved_pos) == 0x020);
static_assert(offsetof(ProgressBlock, saved_dir) == 0x026);
static_assert(offsetof(ProgressBlock, weapon_word) == 0x028);
static_assert(offsetof(ProgressBlock, stored_weapon_words) == 0x02A);
static_assert(offsetof(ProgressBlock, weapons) == 0x030);
static_assert(offsetof(ProgressBlock, recovery) == 0x120);
static_assert(offsetof(ProgressBlock, points) == 0x168);
static_assert(offsetof(ProgressBlock, health0) == 0x16C);
static_assert(offsetof(ProgressBlock, health1) == 0x170);
static_assert(offsetof(ProgressBlock, bleeding) == 0x174);
static_assert(offsetof(ProgressBlock, code_digits) == 0x178);
static_assert(offsetof(ProgressBlock, points_earned) == 0x180);
static_assert(offsetof(ProgressBlock, map_request) == 0x194);
static_assert(offsetof(ProgressBlock, flags11) == 0x184);
static_assert(offsetof(ProgressBlock, flags4) == 0x1EC);
static_assert(offsetof(ProgressBlock, flags5) == 0x1F4);
static_assert(offsetof(ProgressBlock, flags6) == 0x204);
static_assert(offsetof(ProgressBlock, flags8) == 0x224);
static_assert(offsetof(ProgressBlock, flags9) == 0x22C);
static_assert(offsetof(ProgressBlock, timer_left) == 0x23C);
static_assert(offsetof(ProgressBlock, timer_initial) == 0x240);
static_assert(offsetof(ProgressBlock, room_kills) == 0x244);
static_assert(offsetof(ProgressBlock, set_generations) == 0x2A0);
static_assert(offsetof(ProgressBlock, creature_level) == 0x2FC);
static_assert(offsetof(ProgressBlock, raptor_special) == 0x2FE);
static_assert(offsetof(ProgressBlock, room_sounds) == 0x300);
