// The GameState layout: every field at its offset, the ProgressBlock and its
// checkpoint copy, and the flag groups where the saves need them.
#include <gtest/gtest.h>

#include "guest/flags.h"
#include "guest/memory.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/guest_machine.h"

namespace {

#define GS_AT(field, off) static_assert(offsetof(GameState, field) == (off), #field)
#define PB_AT(field, off) \
    static_assert(offsetof(GameState, progress) + offsetof(ProgressBlock, field) == (off), #field)
#define SIZE_OF(field, n) static_assert(sizeof(GameState{}.field) == (n), #field)

// Header words, with the scene's point light.
GS_AT(frame_counter, 0x004);
GS_AT(plate_picture, 0x008);
GS_AT(scene_light, 0x00C);
GS_AT(scene_light_colour, 0x00C);
GS_AT(scene_light_on, 0x00F);
GS_AT(scene_light_pos, 0x010);
GS_AT(scene_light_radius, 0x016);
GS_AT(scene_light_strength, 0x01A);
SIZE_OF(scene_light, 20);
static_assert(offsetof(GameState, save_summaries) + sizeof(GameState{}.save_summaries) <= 0x662);
GS_AT(continue_loaded, 0x662);
GS_AT(reload_weapons, 0x663);

// Game control.
GS_AT(game_mode, 0x664);
GS_AT(mode_step, 0x666);
GS_AT(mode_sub, 0x668);
GS_AT(mode_timer, 0x66A);
GS_AT(loaded_files, 0x674);
SIZE_OF(loaded_files, 16);
GS_AT(loaded_weapon_file, 0x674);
GS_AT(loaded_sub_file, 0x676);
GS_AT(loaded_music_file, 0x678);
GS_AT(loaded_core_file, 0x67A);
GS_AT(tables_area, 0x67C);
GS_AT(loaded_room_file, 0x67E);
GS_AT(loaded_enemy_family, 0x680);
GS_AT(loaded_enemy_variant, 0x682);
GS_AT(shots_fired, 0x684);
GS_AT(hits, 0x688);
GS_AT(menu_block, 0x68C);
GS_AT(weapon_panel_frames, 0x75A);
GS_AT(sub_panel_frames, 0x75B);
GS_AT(shop_return, 0x76C);
GS_AT(title_step, 0x76E);
GS_AT(title_sub, 0x770);
GS_AT(title_cursor, 0x772);
static_assert(kGsControlFirst == 0x664 && kGsControlEnd == 0x76C);

// Camera block.
GS_AT(camera_matrix, 0x778);
SIZE_OF(camera_matrix, 32);
GS_AT(camera_angles, 0x798);
GS_AT(camera_yaw, 0x79A);
GS_AT(camera_target, 0x7A0);
GS_AT(view_offset, 0x7A8);
GS_AT(camera_distance, 0x7AC);
GS_AT(camera_eye, 0x7B0);
GS_AT(camera_records, 0x7B8);
GS_AT(camera_view_zone, 0x7BC);
GS_AT(mask_list, 0x7C0);
GS_AT(camera, 0x7C4);
GS_AT(camera_zone, 0x7C5);
GS_AT(camera_prev, 0x7C6);
GS_AT(camera_zone_tag, 0x7C7);
GS_AT(mask_count, 0x7C8);
GS_AT(mask_texture_block, 0x7CC);
static_assert(offsetof(GameState, mask_texture_block) + 4 <= 0x7D0);

// Fade record.
GS_AT(fade, 0x804);
SIZE_OF(fade, 20);
GS_AT(fade_rect, 0x804);
GS_AT(fade_step, 0x80C);
GS_AT(fade_level, 0x810);
GS_AT(fade_kind, 0x814);
GS_AT(fade_frames, 0x815);
GS_AT(fade_draw, 0x816);

GS_AT(entry_pos, 0x840);
GS_AT(entry_dir, 0x846);
GS_AT(camera_wanted, 0x84A);
GS_AT(camera_loaded, 0x84B);
GS_AT(chosen_character, 0x850);
GS_AT(effect_chain_head, 0x852);
GS_AT(skip_checkpoint, 0x926);
GS_AT(game_type, 0x927);
GS_AT(hold_routine, 0x92C);
GS_AT(eater_routine, 0x930);

// RoomState.
GS_AT(room_state, 0x938);
SIZE_OF(room_state, 752);
GS_AT(parts, 0x938);
GS_AT(obj_effects, 0x93C);
GS_AT(objects, 0x940);
GS_AT(effect_objects, 0x944);
GS_AT(stage_effects, 0x948);
GS_AT(lights, 0x94C);
static_assert(offsetof(GameState, lights) + sizeof(GameState{}.lights) == 0xA3C);
GS_AT(room_pointers, 0xA3C);
static_assert(offsetof(GameState, room_pointers) + sizeof(GameState{}.room_pointers) == 0xA70);
GS_AT(room_lights, 0xA3C);
GS_AT(camera_zones, 0xA44);
GS_AT(camera_zone_count, 0xA48);
GS_AT(collision_groups, 0xA4C);
GS_AT(zones, 0xA50);
GS_AT(script_block, 0xA54);
GS_AT(aot_table, 0xA5C);
GS_AT(sound_zones, 0xA64);
GS_AT(enemy_set, 0xA68);
GS_AT(camera_file_positions, 0xA6C);
GS_AT(front_effect_reserve, 0xA70);
GS_AT(stage_effect_reserve, 0xA74);
GS_AT(obj_effect_reserve, 0xA78);
GS_AT(first_enemy_slot, 0xA7C);
GS_AT(set_state, 0xA80);
static_assert(offsetof(GameState, set_state) + sizeof(GameState{}.set_state) == 0xAD2);
GS_AT(set_zone, 0xA89);
GS_AT(set_small_zone, 0xAD1);
GS_AT(letterbox, 0xB10);
GS_AT(screen_data_mark, 0xB48);
GS_AT(resumed_from_shop, 0xB49);
GS_AT(depth_shift, 0xB4B);
GS_AT(player_standin, 0xB50);
GS_AT(tint, 0xB58);
GS_AT(tint_extra, 0xB5B);
GS_AT(shake_phase, 0xB72);
GS_AT(shake_ended, 0xB73);
GS_AT(room_points, 0xC14);
GS_AT(room_kills, 0xC20);
GS_AT(last_kill_kind, 0xC22);
GS_AT(best_chain, 0xC24);
GS_AT(plate_cut, 0xC26);
GS_AT(mask_shift, 0xC27);
static_assert(offsetof(GameState, mask_shift) + 1 == kGsRoomStateEnd);

// The ProgressBlock, its checkpoint copy and the option bytes.
GS_AT(checkpoint, 0xC2C);
GS_AT(progress, 0x108C);
static_assert(offsetof(GameState, checkpoint) + sizeof(ProgressBlock) == offsetof(GameState, progress));
static_assert(offsetof(GameState, progress) + sizeof(ProgressBlock) == offsetof(GameState, option_settings));
PB_AT(continue_count, 0x108C);
PB_AT(clear_count, 0x108D);
PB_AT(difficulty, 0x108E);
PB_AT(character, 0x108F);
PB_AT(room, 0x1090);
PB_AT(stage, 0x1091);
PB_AT(unlock_bits, 0x1092);
PB_AT(bonus_bits, 0x1094);
PB_AT(play_clock, 0x1098);
PB_AT(prev_room, 0x10A8);
PB_AT(prev_stage, 0x10A9);
PB_AT(destination, 0x10AA);
PB_AT(saved_pos, 0x10AC);
PB_AT(saved_dir, 0x10B2);
PB_AT(weapon_word, 0x10B4);
PB_AT(stored_weapon_words, 0x10B6);
PB_AT(weapons, 0x10BC);
PB_AT(recovery, 0x11AC);
PB_AT(points, 0x11F4);
PB_AT(health0, 0x11F8);
PB_AT(health1, 0x11FC);
PB_AT(bleeding, 0x1200);
PB_AT(code_digits, 0x1204);
PB_AT(points_earned, 0x120C);
PB_AT(flags11, 0x1210);
PB_AT(flags4, 0x1278);
PB_AT(flags5, 0x1280);
PB_AT(flags6, 0x1290);
PB_AT(flags8, 0x12B0);
PB_AT(flags9, 0x12B8);
PB_AT(timer_left, 0x12C8);
PB_AT(timer_initial, 0x12CC);
PB_AT(room_kills, 0x12D0);
PB_AT(set_generations, 0x132C);
PB_AT(creature_level, 0x1388);
PB_AT(raptor_special, 0x138A);
PB_AT(room_sounds, 0x138C);
static_assert(offsetof(ProgressBlock, recovery) - offsetof(ProgressBlock, weapons) == 20 * sizeof(InventorySlot));
static_assert(offsetof(ProgressBlock, points) - offsetof(ProgressBlock, recovery) == 6 * sizeof(InventorySlot));

// The fields older code reads by their own names share their bytes.
static_assert(offsetof(GameState, room) == offsetof(GameState, progress) + offsetof(ProgressBlock, room));
static_assert(offsetof(GameState, stage) == offsetof(GameState, progress) + offsetof(ProgressBlock, stage));
static_assert(offsetof(GameState, play_clock) ==
              offsetof(GameState, progress) + offsetof(ProgressBlock, play_clock));
static_assert(offsetof(GameState, room_sounds) ==
              offsetof(GameState, progress) + offsetof(ProgressBlock, room_sounds));
static_assert(sizeof(GameState{}.room_sounds) == sizeof(ProgressBlock{}.room_sounds));
GS_AT(options, 0x14EC);
GS_AT(option_settings, 0x14EC);
static_assert(offsetof(GameState, option_settings) + sizeof(OptionSettings) <= kGameStateSize);

class GameStateLayout : public GuestTest {};

// guest/flags.cpp keeps the group offsets of its own (it lies below the
// records); the image's FlagGroupTable must name the record's arrays.
TEST_F(GameStateLayout, TheFlagGroupTableNamesTheRecordsFlagArrays) {
    const u32 bytes[kFlagGroups] = {
        sizeof(GameState{}.flags0), sizeof(GameState{}.flags1), sizeof(GameState{}.flags2),
        sizeof(GameState{}.flags3), sizeof(ProgressBlock{}.flags4), sizeof(ProgressBlock{}.flags5),
        sizeof(ProgressBlock{}.flags6), sizeof(GameState{}.flags7), sizeof(ProgressBlock{}.flags8),
        sizeof(ProgressBlock{}.flags9), sizeof(GameState{}.flags10), sizeof(ProgressBlock{}.flags11)};
    for (u32 g = 0; g < kFlagGroups; ++g) {
        const GuestAddr array = g_u32(kFlagGroupTable + 8 * g);
        EXPECT_EQ(array, GsAddr(kFlagGroupOffset[g])) << "group " << g;
        EXPECT_EQ(g_u32(kFlagGroupTable + 8 * g + 4), 8 * bytes[g]) << "group " << g;
    }
}

// A checkpoint carries exactly the saved groups: those inside the
// ProgressBlock; the room-time groups lie in the RoomState.
TEST_F(GameStateLayout, SavedGroupsLieInTheProgressBlockAndRoomTimeGroupsInTheRoomState) {
    struct Case {
        u32 group;
        u32 first, end;  // the range the whole array must lie in
    } cases[] = {
        {1, 0xB14, 0xB48},  {2, 0xB14, 0xB48},  {3, 0xB14, 0xB48},   {7, 0xB14, 0xB48},
        {10, 0xB14, 0xB48}, {4, 0x1210, 0x12C8}, {5, 0x1210, 0x12C8}, {6, 0x1210, 0x12C8},
        {8, 0x1210, 0x12C8}, {9, 0x1210, 0x12C8}, {11, 0x1210, 0x12C8},
    };
    for (const Case& c : cases) {
        const u32 at = g_u32(kFlagGroupTable + 8 * c.group) - kGameState;
        const u32 end = at + g_u32(kFlagGroupTable + 8 * c.group + 4) / 8;
        EXPECT_GE(at, c.first) << "group " << c.group;
        EXPECT_LE(end, c.end) << "group " << c.group;
    }
    const u32 g0 = g_u32(kFlagGroupTable) - kGameState;
    const u32 g0_end = g0 + g_u32(kFlagGroupTable + 4) / 8;
    EXPECT_TRUE(g0_end <= kGsRoomStateFirst || g0 >= kGsRoomStateEnd);
    EXPECT_TRUE(g0_end <= offsetof(GameState, progress) || g0 >= offsetof(GameState, option_settings));
}

// Named flags set through the record's own arrays.
TEST_F(GameStateLayout, NamedFlagsAreTheBitsOfTheirGroupsArrays) {
    Flag_Set(kFlagDoor25Unlocked, 1);
    EXPECT_EQ(Gs().progress.flags8[0], 1u << 25);
    Flag_Set(kFlagPauseRequest, 1);
    EXPECT_EQ(Gs().flags2[0], 1u << 16);
    Flag_Set(kFlagMenuHandled, 1);
    EXPECT_EQ(Gs().flags2[1], 1u << 5);
    Flag_Set(GameFlag{kFlagGroupRooms, kFlagAreaMapFirstBit + 3}, 1);
    EXPECT_EQ(Gs().progress.flags11[3], 1u << 24);
    EXPECT_EQ(Flag_Check(kFlagPauseRequest), 1u);
    Flag_Set(kFlagPauseRequest, 0);
    EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u);
}

}  // namespace
