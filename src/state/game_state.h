// GameState: the game's main record at guest 0x87DE20 (0x1500 bytes), reached
// through the pointer word at 0x87DDF8. It holds the game mode, the loaded-file
// words, camera and fade, the room state with its pools, the flag words, the
// saved progress with its checkpoint copy, and the option bytes.
//
// The record is sparse and wide, so each field is placed at its offset by a
// one-line macro instead of hand-counted padding: the union overlays one small
// struct per field, each a pad of `offset` bytes followed by the field. Fields
// may overlap (a u16 word and its two bytes). Keep the lines in offset order.
//
// Regions:
//   +0x000..+0x663  header words (zeroed at start-up)
//   +0x664..+0x76B  game control (zeroed by Game_ClearState)
//   +0x778..+0x7CF  camera block
//   +0x804..+0x817  fade record
//   +0x938..+0xC27  RoomState (zeroed at each room entry)
//   +0xC2C..+0x108B checkpoint copy of the ProgressBlock
//   +0x108C..+0x14EB ProgressBlock (saved)
//   +0x14EC..+0x14FB OptionSettings (saved)
#pragma once
#include <cstddef>

#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/geometry_records.h"
#include "state/light_slot.h"
#include "state/option_settings.h"
#include "state/progress_block.h"

#define VSN_GS_FIELD(type, name, offset) \
    struct { \
        u8 pad_##name[offset]; \
        type name; \
    };
#define VSN_GS_ARRAY(type, name, count, offset) \
    struct { \
        u8 pad_##name[offset]; \
        type name[count]; \
    };

inline constexpr u32 kGameStateSize = 0x1500;

#pragma pack(push, 1)

union GameState {
    u8 bytes[kGameStateSize];

    // Header words (+0x000..+0x663).
    VSN_GS_FIELD(u32, frame_counter, 0x004)        // +1 per frame pass
    VSN_GS_FIELD(GuestAddr, plate_picture, 0x008)  // background picture drawn by the plate
    // The scene's point light (20 bytes), the third light of lit parts.
    VSN_GS_ARRAY(u8, scene_light, 20, 0x00C)
    VSN_GS_ARRAY(u8, scene_light_colour, 3, 0x00C)  // red, green, blue
    VSN_GS_FIELD(u8, scene_light_on, 0x00F)         // bit 0: the light is on
    VSN_GS_ARRAY(i16, scene_light_pos, 3, 0x010)    // x, y, z
    VSN_GS_FIELD(i16, scene_light_radius, 0x016)    // objects farther away are not lit by it
    VSN_GS_FIELD(i16, scene_light_strength, 0x01A)
    VSN_GS_ARRAY(u8, save_summaries, 100 * 16, 0x020)  // 16-byte summary of each save slot 0..99
    VSN_GS_FIELD(u8, continue_loaded, 0x662)           // the next Game_Init takes the loaded game's position
    VSN_GS_FIELD(u8, reload_weapons, 0x663)            // the shop reloads the weapon files on leaving

    // Game control (+0x664..+0x76B, zeroed by Game_ClearState).
    VSN_GS_FIELD(u16, game_mode, 0x664)  // 0 init, 1 area load, 2 room enter, 3 play, 4 continue
    VSN_GS_FIELD(u16, mode_step, 0x666)  // sub-steps of the game-mode routines
    VSN_GS_FIELD(u16, mode_sub, 0x668)
    VSN_GS_FIELD(u16, mode_timer, 0x66A)
    // Loaded-data words: -1 none (all -1 after Game_Init).
    VSN_GS_ARRAY(i16, loaded_files, 8, 0x674)
    VSN_GS_FIELD(i16, loaded_weapon_file, 0x674)    // weapon model file
    VSN_GS_FIELD(i16, loaded_sub_file, 0x676)       // sub-weapon file
    VSN_GS_FIELD(i16, loaded_music_file, 0x678)     // the room's music data file
    VSN_GS_FIELD(i16, loaded_core_file, 0x67A)      // character core file (22 + character)
    VSN_GS_FIELD(u16, tables_area, 0x67C)           // area whose kind tables are installed
    VSN_GS_FIELD(i16, loaded_room_file, 0x67E)      // room file
    VSN_GS_FIELD(i16, loaded_enemy_family, 0x680)   // creature family whose model is loaded
    VSN_GS_FIELD(i16, loaded_enemy_variant, 0x682)  // its colour variant
    VSN_GS_FIELD(i32, shots_fired, 0x684)
    VSN_GS_FIELD(i32, hits, 0x688)
    VSN_GS_ARRAY(u8, menu_block, 0xB4, 0x68C)   // the in-game menu's MenuBlock (state/menu_block.h)
    VSN_GS_FIELD(i32, chain_points, 0x740)      // points of the running kill chain or of the last hit
    VSN_GS_FIELD(i16, gauge_timer, 0x744)       // health-gauge timer
    VSN_GS_FIELD(i16, hud_entry_word, 0x746)    // cleared at room entry (no reader here)
    VSN_GS_FIELD(i16, shown_health, 0x748)      // shown health: the trailing value of the health bar
    VSN_GS_FIELD(i16, shown_boss_value, 0x74A)  // shown boss value: the trailing value of the boss bar
    VSN_GS_FIELD(i16, popup_timer, 0x74C)       // kill-score popup timer
    VSN_GS_FIELD(i16, banner_timer, 0x74E)      // score-event banner timer
    VSN_GS_FIELD(i16, chain_length, 0x750)      // kills in the running chain
    VSN_GS_FIELD(u8, gauge_state, 0x754)        // health gauge 0 off, 1 shown, 2 collapse, 3-4 wipe
    VSN_GS_FIELD(u8, hud_entry_byte, 0x755)     // cleared at room entry (no reader here)
    VSN_GS_FIELD(u8, hud_points_mark, 0x756)    // points changed by a kill or hit: the popup's state 0-7
    VSN_GS_FIELD(u8, hud_event_mark, 0x757)     // event points given: the banner's state 0-4
    VSN_GS_FIELD(u8, hud_boss_shown, 0x758)     // a boss gauge is shown: kills count no room kill
    VSN_GS_FIELD(u8, chain_running, 0x759)
    VSN_GS_FIELD(u8, weapon_panel_frames, 0x75A)  // frames left to show the main-weapon panel
    VSN_GS_FIELD(u8, sub_panel_frames, 0x75B)     // frames left to show the sub-weapon panel
    VSN_GS_FIELD(u16, shop_return, 0x76C)         // 0: the next resume opens the shop
    VSN_GS_FIELD(u16, title_table_step, 0x76C)    // the title screen: index into the title table
    VSN_GS_FIELD(u16, title_step, 0x76E)          // title-screen step words
    VSN_GS_FIELD(u16, title_run_step, 0x76E)      // the title screen: index into the run table
    VSN_GS_FIELD(u16, title_sub, 0x770)
    VSN_GS_FIELD(u16, title_menu_step, 0x770)  // the title screen's menu step
    VSN_GS_FIELD(u16, title_cursor, 0x772)
    VSN_GS_FIELD(u16, title_choice_step, 0x772)  // the step of the menu choice in hand

    // Camera block (+0x778..+0x7CF).
    VSN_GS_FIELD(GeomMatrix, camera_matrix, 0x778)    // view rotation
    VSN_GS_ARRAY(i16, camera_angles, 3, 0x798)        // x, y (yaw), z; 4096 a turn
    VSN_GS_FIELD(u16, camera_yaw, 0x79A)              // the camera's y angle
    VSN_GS_ARRAY(i16, camera_target, 3, 0x7A0)        // the point the camera looks at
    VSN_GS_ARRAY(i16, view_offset, 3, 0x7A8)          // view translation x, y and (unsigned) the eye distance
    VSN_GS_FIELD(u16, camera_distance, 0x7AC)         // view_offset[2] as the unsigned eye-to-target distance
    VSN_GS_ARRAY(i16, camera_eye, 3, 0x7B0)           // the camera's eye point
    VSN_GS_FIELD(GuestAddr, camera_records, 0x7B8)    // the room's camera records (16 bytes each)
    VSN_GS_FIELD(GuestAddr, camera_view_zone, 0x7BC)  // first zone of the current camera: its visible area
    VSN_GS_FIELD(GuestAddr, mask_list, 0x7C0)
    VSN_GS_FIELD(u8, camera, 0x7C4)           // current camera, 255 none
    VSN_GS_FIELD(u8, camera_zone, 0x7C5)      // index of the zone that selected it
    VSN_GS_FIELD(u8, camera_prev, 0x7C6)      // previous camera
    VSN_GS_FIELD(u8, camera_zone_tag, 0x7C7)  // byte +5 of the zone that selected it
    VSN_GS_FIELD(i16, mask_count, 0x7C8)
    VSN_GS_FIELD(GuestAddr, mask_texture_block, 0x7CC)  // heap block of a mask texture kept in memory, or 0

    // Fade record (+0x804..+0x817, the full-screen fade).
    VSN_GS_ARRAY(u8, fade, 0x14, 0x804)
    VSN_GS_ARRAY(i16, fade_rect, 4, 0x804)  // x, y, width, height of the covered rectangle
    VSN_GS_FIELD(i32, fade_step, 0x80C)     // 0x1000000 / frames
    VSN_GS_FIELD(i32, fade_level, 0x810)    // 16.16: the level is the value >> 16
    VSN_GS_FIELD(u8, fade_kind, 0x814)      // 0 uncover, 1 cover
    VSN_GS_FIELD(u8, fade_frames, 0x815)    // frames left minus one
    VSN_GS_FIELD(u8, fade_draw, 0x816)      // index into the fade routine table

    VSN_GS_ARRAY(i16, entry_pos, 3, 0x840)  // entry position x, y, z for the next room
    VSN_GS_FIELD(i16, entry_dir, 0x846)     // entry direction (4096 a turn)
    VSN_GS_FIELD(u8, camera_wanted, 0x84A)
    VSN_GS_FIELD(u8, camera_loaded, 0x84B)  // the play frame reloads when it differs from the wanted one
    VSN_GS_FIELD(u8, wave_byte, 0x84C)      // the wave mode's wave
    VSN_GS_FIELD(i16, wave_result, 0x84E)
    VSN_GS_FIELD(u8, chosen_character, 0x850)   // character chosen in the extra-modes menu
    VSN_GS_FIELD(u8, chosen_character2, 0x851)  // the second side's
    VSN_GS_FIELD(u8, effect_chain_head, 0x852)  // head of the effect-object reuse chain, 255 none
    VSN_GS_FIELD(u8, skip_checkpoint, 0x926)    // no checkpoint at the next room entry
    VSN_GS_FIELD(u8, game_type, 0x927)          // 0 story, 1 wave mode, 2 versus
    VSN_GS_FIELD(i16, boss_gauge, 0x928)        // boss gauge value
    VSN_GS_FIELD(i16, boss_gauge_max, 0x92A)
    VSN_GS_FIELD(u32, hold_routine, 0x92C)   // routine id run while a creature holds the player
    VSN_GS_FIELD(u32, eater_routine, 0x930)  // the holding creature's second routine id
    VSN_GS_ARRAY(u32, flags0, 1, 0x934)      // flag group 0 (room-time switches, not saved)

    // RoomState (+0x938..+0xC27, zeroed at each room entry).
    VSN_GS_ARRAY(u8, room_state, 752, 0x938)
    VSN_GS_FIELD(GuestAddr, parts, 0x938)              // PartRecord pool
    VSN_GS_FIELD(GuestAddr, obj_effects, 0x93C)        // ObjEffRecord pool
    VSN_GS_FIELD(GuestAddr, objects, 0x940)            // ObjectRecord array, record 0 the player
    VSN_GS_FIELD(GuestAddr, effect_objects, 0x944)     // EffectObject pool
    VSN_GS_FIELD(GuestAddr, stage_effects, 0x948)      // StageEffRecord pool
    VSN_GS_ARRAY(LightSlot, lights, 10, 0x94C)         // the room's ten timed light slots
    VSN_GS_ARRAY(GuestAddr, room_pointers, 13, 0xA3C)  // pointers taken from the room file
    VSN_GS_FIELD(GuestAddr, room_lights, 0xA3C)        // light sets of the cameras
    VSN_GS_FIELD(GuestAddr, camera_zones, 0xA44)       // the room's camera zones
    VSN_GS_FIELD(u32, camera_zone_count, 0xA48)        // how many there are
    VSN_GS_FIELD(GuestAddr, collision_groups, 0xA4C)
    VSN_GS_FIELD(GuestAddr, zones, 0xA50)
    VSN_GS_FIELD(GuestAddr, script_block, 0xA54)
    VSN_GS_FIELD(GuestAddr, room_header_word4, 0xA58)  // kept from the room file, not read further
    VSN_GS_FIELD(GuestAddr, aot_table, 0xA5C)          // the room's trigger areas
    VSN_GS_FIELD(GuestAddr, sound_zones, 0xA64)        // the room's sound-zone table, or 0
    VSN_GS_FIELD(GuestAddr, enemy_set, 0xA68)          // the room's EnemySet record
    VSN_GS_FIELD(GuestAddr, camera_file_positions, 0xA6C)
    VSN_GS_FIELD(u32, front_effect_reserve, 0xA70)  // EffectObject slots below this are never allocated
    VSN_GS_FIELD(u32, stage_effect_reserve, 0xA74)
    VSN_GS_FIELD(u32, obj_effect_reserve, 0xA78)
    VSN_GS_FIELD(u32, first_enemy_slot, 0xA7C)
    VSN_GS_ARRAY(u8, set_state, 0x52, 0xA80)        // the enemy sets' run state (+0xA80..+0xAD1)
    VSN_GS_FIELD(i16, set_spawn_timer, 0xA80)       // enemy-set work: spawn timer in frames
    VSN_GS_FIELD(u8, set_spawned, 0xA84)            // creatures spawned by this set
    VSN_GS_FIELD(u8, set_alive_limit, 0xA85)        // alive limit in force
    VSN_GS_FIELD(u8, set_raptor_rule, 0xA86)        // the special raptor rule is active
    VSN_GS_FIELD(u8, set_last_point, 0xA88)         // spawn point used last
    VSN_GS_FIELD(u8, set_zone, 0xA89)               // current zone (255: none yet)
    VSN_GS_FIELD(u8, set_prev_zone, 0xA8A)          // previous zone
    VSN_GS_FIELD(u8, set_return_armed, 0xA8B)       // the return wait is armed
    VSN_GS_FIELD(u8, set_outside, 0xA8C)            // the player has been outside every zone
    VSN_GS_FIELD(i16, set_return_wait, 0xA8E)       // 10, then 60 more each time it is armed
    VSN_GS_ARRAY(i16, set_way, 4, 0xA90)            // way vector x, 0, z, 0: from the previous zone's centre
    VSN_GS_ARRAY(u8, set_zone_spawned, 32, 0xA98)   // creatures spawned per zone
    VSN_GS_ARRAY(u8, set_cries, 16, 0xAB8)          // four cry channels {object, sequence, step, delay}
    VSN_GS_FIELD(i16, set_small_timer, 0xAC8)       // small-creature timer
    VSN_GS_FIELD(u8, set_small_limit, 0xACD)        // small-creature limit
    VSN_GS_FIELD(u8, set_small_point, 0xAD0)        // spawn point of the last small creature
    VSN_GS_FIELD(u8, set_small_zone, 0xAD1)         // zone of the small creatures (255 at room entry)
    VSN_GS_FIELD(i16, letterbox, 0xB10)             // letterbox strength 0..255
    VSN_GS_FIELD(u8, letterbox_state, 0xB12)        // 0..3
    VSN_GS_ARRAY(u32, flags1, 1, 0xB14)             // flag group 1: per-frame update switches
    VSN_GS_ARRAY(u32, flags3, 1, 0xB18)             // flag group 3: drawing switches
    VSN_GS_ARRAY(u32, flags2, 2, 0xB1C)             // flag group 2: requests and modes of play
    VSN_GS_ARRAY(u32, flags7, 1, 0xB24)             // flag group 7
    VSN_GS_ARRAY(u32, flags10, 8, 0xB28)            // flag group 10
    VSN_GS_FIELD(u8, screen_data_mark, 0xB48)       // which screen's data is resident
    VSN_GS_FIELD(u8, resumed_from_shop, 0xB49)      // set when play resumes after the shop
    VSN_GS_FIELD(u8, item_used, 0xB4A)              // key item the items screen used, 255 none
    VSN_GS_FIELD(u8, depth_shift, 0xB4B)            // ordering-table slot = depth >> shift (4 after room entry)
    VSN_GS_FIELD(u8, shake_start, 0xB4C)            // shake: start offset
    VSN_GS_FIELD(u8, shake_end, 0xB4D)              // end offset
    VSN_GS_FIELD(u8, shake_counter, 0xB4E)          // frames run
    VSN_GS_FIELD(u8, shake_frames, 0xB4F)           // duration (0 endless)
    VSN_GS_FIELD(GuestAddr, player_standin, 0xB50)  // object standing in for the player, or 0
    VSN_GS_FIELD(u32, script_word,
                 0xB54)  // room scripts' field 58; the creatures' CreatureBits (bit 0 the one-attacker token)
    VSN_GS_ARRAY(u8, tint, 3, 0xB58)          // screen tint red, green, blue (128 neutral)
    VSN_GS_ARRAY(u8, tint_extra, 2, 0xB5B)    // written with the colour: 1, 0 while a file loads, else 0, 0
    VSN_GS_FIELD(u8, script_byte, 0xB5D)      // a byte only the room scripts read and write (field 67)
    VSN_GS_ARRAY(u8, fight_latch, 14, 0xB64)  // FightLatch (state/fight_latch.h): the fighters' hit-confirm block
    VSN_GS_FIELD(u8, shake_phase, 0xB72)      // shake phase toggle
    VSN_GS_FIELD(u8, shake_ended, 0xB73)      // 1 when a shake stopped; the frame end clears it
    VSN_GS_FIELD(i32, room_points, 0xC14)     // points earned in this room
    VSN_GS_FIELD(
        u16, room_kills,
        0xC20)  // kills in this room (none while a boss gauge shows); the door box turns it into the chain bonus
    VSN_GS_FIELD(u16, last_kill_kind, 0xC22)  // object kind of the last kill
    VSN_GS_FIELD(i16, best_chain, 0xC24)      // longest kill chain of the room
    VSN_GS_FIELD(u8, plate_cut, 0xC26)        // shake offset of the previous frame: the plate is cut by it
    VSN_GS_FIELD(u8, mask_shift, 0xC27)       // the shake's current offset; the mask tiles follow it

    // Checkpoint copy of the ProgressBlock, taken at room entry.
    VSN_GS_FIELD(ProgressBlock, checkpoint, 0xC2C)

    // ProgressBlock (+0x108C, saved).
    VSN_GS_FIELD(ProgressBlock, progress, 0x108C)
    VSN_GS_FIELD(u16, room_word, 0x1090)   // room (low byte) and stage (high byte) together
    VSN_GS_FIELD(u8, room, 0x1090)         // the current room
    VSN_GS_FIELD(u8, stage, 0x1091)        // the current stage: the area number 0..9
    VSN_GS_FIELD(u32, play_clock, 0x1098)  // play clock in game frames
    VSN_GS_ARRAY(u32, shop_new_goods, 4,
                 0x1224)                 // the shop's last-seen goods: weapon masks of characters 0-2, special count
    VSN_GS_FIELD(u8, roam_room, 0x1274)  // the room of stage 3 the roaming animal lives in (0: not yet placed)
    VSN_GS_ARRAY(u8, room_sounds, 0x160, 0x138C)  // the room sound tables of the ten areas

    // OptionSettings (16 bytes, saved).
    VSN_GS_ARRAY(u8, options, 16, 0x14EC)
    VSN_GS_FIELD(OptionSettings, option_settings, 0x14EC)
};
static_assert(sizeof(GameState) == kGameStateSize);
static_assert(alignof(GameState) == 1);

#pragma pack(pop)

// The record itself.
inline GameState& Gs() noexcept { return g_ref<GameState>(kGameState); }
// The guest address of a field at `offset` (an offsetof of the record).
inline constexpr GuestAddr GsAddr(u32 offset) noexcept { return kGameState + offset; }
#define VSN_GS_ADDR(field) GsAddr(offsetof(GameState, field))

// Region bounds.
inline constexpr u32 kGsControlFirst = 0x664;    // Game_ClearState zeroes these
inline constexpr u32 kGsControlEnd = 0x76C;      // one past
inline constexpr u32 kGsRoomStateFirst = 0x938;  // zeroed at each room entry
inline constexpr u32 kGsRoomStateEnd = 0xC28;
static_assert(kGsRoomStateEnd - kGsRoomStateFirst == 752);

// Where each of the twelve flag groups lies in the record.
inline constexpr u32 kFlagGroupOffset[12] = {
    offsetof(GameState, flags0),
    offsetof(GameState, flags1),
    offsetof(GameState, flags2),
    offsetof(GameState, flags3),
    offsetof(GameState, progress) + offsetof(ProgressBlock, flags4),
    offsetof(GameState, progress) + offsetof(ProgressBlock, flags5),
    offsetof(GameState, progress) + offsetof(ProgressBlock, flags6),
    offsetof(GameState, flags7),
    offsetof(GameState, progress) + offsetof(ProgressBlock, flags8),
    offsetof(GameState, progress) + offsetof(ProgressBlock, flags9),
    offsetof(GameState, flags10),
    offsetof(GameState, progress) + offsetof(ProgressBlock, flags11),
};
