// GameState: the game's main record at guest 0x87DE20 (0x1500 bytes), reached
// through the pointer word at 0x87DDF8. It holds the game mode, the loaded-file
// words, camera and fade, the room state with its pools, the flag words, the
// saved progress with its checkpoint copy, and the option bytes.
//
// The record is sparse and wide, so each field is placed at its offset by a
// one-line macro instead of hand-counted padding: the union overlays one small
// struct per field, each a pad of `offset` bytes followed by the field. Fields
// may overlap (a u16 word and its two bytes). Keep the lines in offset order.
#pragma once
#include <cstddef>

#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/light_slot.h"

#define VSN_GS_FIELD(type, name, offset) \
    struct {                             \
        u8 pad_##name[offset];           \
        type name;                       \
    };
#define VSN_GS_ARRAY(type, name, count, offset) \
    struct {                                    \
        u8 pad_##name[offset];                  \
        type name[count];                       \
    };

inline constexpr u32 kGameStateSize = 0x1500;

#pragma pack(push, 1)

union GameState {
    u8 bytes[kGameStateSize];

    // Header words.
    VSN_GS_FIELD(u32, frame_counter, 0x004)     // +1 per frame pass
    VSN_GS_FIELD(GuestAddr, plate_picture, 0x008)  // background picture drawn by the plate
    VSN_GS_FIELD(u8, point_light_on, 0x00F)     // the scene point light (light 2 of every part)

    // Game control (cleared by Game_ClearState).
    VSN_GS_FIELD(u16, game_mode, 0x664)         // 0 init, 1 area load, 2 room enter, 3 play, 4 continue
    VSN_GS_FIELD(u16, shop_return, 0x76C)       // 0: the next resume opens the shop
    VSN_GS_FIELD(u16, title_step, 0x76E)        // title-screen step words
    VSN_GS_FIELD(u16, title_sub, 0x770)
    VSN_GS_FIELD(u16, title_cursor, 0x772)

    // Camera block.
    VSN_GS_FIELD(u16, camera_yaw, 0x79A)        // the camera's y angle
    VSN_GS_ARRAY(i16, camera_eye, 3, 0x7B0)     // the camera's eye point
    VSN_GS_FIELD(GuestAddr, view_zone, 0x7BC)   // first camera zone of the current camera (its view quad), or 0

    // Fade record (the full-screen fade).
    VSN_GS_ARRAY(u8, fade, 0x14, 0x804)
    VSN_GS_FIELD(i32, fade_level, 0x810)        // 16.16: the level is the value >> 16
    VSN_GS_FIELD(u8, fade_kind, 0x814)          // 0 uncover, 1 cover; 0xFF while no fade runs

    VSN_GS_FIELD(u8, effect_chain_head, 0x852)  // slot at the head of the effect reuse chain, 0xFF none
    VSN_GS_FIELD(u8, game_type, 0x927)          // 0 story, 1 wave mode, 2 versus

    // RoomState (+0x938..+0xC27, cleared at each room entry).
    VSN_GS_FIELD(GuestAddr, parts, 0x938)       // PartRecord pool
    VSN_GS_FIELD(GuestAddr, obj_effects, 0x93C) // ObjEffRecord pool
    VSN_GS_FIELD(GuestAddr, objects, 0x940)     // ObjectRecord array, record 0 the player
    VSN_GS_FIELD(GuestAddr, effect_objects, 0x944)  // EffectObject pool
    VSN_GS_FIELD(GuestAddr, stage_effects, 0x948)   // StageEffRecord pool
    VSN_GS_ARRAY(LightSlot, lights, 10, 0x94C)  // the room's light slots
    VSN_GS_FIELD(GuestAddr, collision_groups, 0xA4C)  // the room's CollisionGroups (walls and floors), or 0
    VSN_GS_FIELD(GuestAddr, zones, 0xA50)       // the room's zone table, or 0
    VSN_GS_FIELD(GuestAddr, aot_table, 0xA5C)   // the room's trigger areas
    VSN_GS_FIELD(GuestAddr, sound_zones, 0xA64) // the room's sound-zone table, or 0
    VSN_GS_FIELD(GuestAddr, enemy_set, 0xA68)   // the room's EnemySet record
    VSN_GS_FIELD(u32, effect_front_slots, 0xA70)  // front effect-object slots the allocators skip
    VSN_GS_FIELD(u32, stage_script_slots, 0xA74)  // stage-effect slots 1..n placed by the script
    VSN_GS_FIELD(u32, obj_effect_reserve, 0xA78)  // object-effect reserve
    VSN_GS_FIELD(u32, enemy_slot_floor, 0xA7C)    // lowest object slot creature spawning takes
    VSN_GS_FIELD(i16, set_spawn_timer, 0xA80)   // enemy-set work: spawn timer in frames
    VSN_GS_FIELD(u8, set_spawned, 0xA84)        // creatures spawned by this set
    VSN_GS_FIELD(u8, set_alive_limit, 0xA85)    // alive limit in force
    VSN_GS_FIELD(u8, set_zone, 0xA89)           // current zone (255: none yet)
    VSN_GS_FIELD(u8, set_outside, 0xA8C)        // the player has been outside every zone
    VSN_GS_FIELD(GuestAddr, player_stand_in, 0xB50)  // object standing in for the player, or 0
    VSN_GS_FIELD(u8, shake, 0xB73)              // screen shake
    VSN_GS_FIELD(u8, plate_cut, 0xC26)          // rows the background plate is cut by
    VSN_GS_FIELD(u8, mask_shift, 0xC27)         // depth shift of the mask tiles

    // ProgressBlock (+0x108C, saved).
    VSN_GS_FIELD(u8, character, 0x108F)         // the playable character 0..12
    VSN_GS_FIELD(u16, room_word, 0x1090)        // room (low byte) and stage (high byte) together
    VSN_GS_FIELD(u8, room, 0x1090)              // the current room
    VSN_GS_FIELD(u8, stage, 0x1091)             // the current stage: the area number 0..9
    VSN_GS_FIELD(u32, play_clock, 0x1098)       // play clock in game frames
    VSN_GS_FIELD(u16, weapon_word, 0x10B4)      // low byte the weapon, high byte the sub-weapon
    VSN_GS_ARRAY(u8, room_kills, 92, 0x12D0)    // kill count by global room index

    VSN_GS_ARRAY(u8, room_sounds, 0x160, 0x138C)  // the room sound tables of the ten areas

    // OptionSettings (16 bytes, saved).
    VSN_GS_ARRAY(u8, options, 16, 0x14EC)
};
static_assert(sizeof(GameState) == kGameStateSize);
static_assert(alignof(GameState) == 1);

#pragma pack(pop)

// The record itself.
inline GameState& Gs() noexcept { return g_ref<GameState>(kGameState); }
// The guest address of a field at `offset` (an offsetof of the record).
inline constexpr GuestAddr GsAddr(u32 offset) noexcept { return kGameState + offset; }
#define VSN_GS_ADDR(field) GsAddr(offsetof(GameState, field))

// OptionSettings bytes.
inline constexpr u32 kOptStereo = 0;        // stereo when nonzero
inline constexpr u32 kOptMusicVolume = 1;   // 0..15
inline constexpr u32 kOptEffectVolume = 2;  // 0..15
inline constexpr u32 kOptionSettingsSize = 16;

inline constexpr u32 kPlayClockMax = 21599940;  // 99:59:59 at 60 per second
