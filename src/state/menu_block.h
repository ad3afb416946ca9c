// MenuBlock: the in-game menu's state inside GameState. The menu task and its
// screens receive its guest address; the menu drawing kit reads the mode and
// screen words and keeps the moving backdrop's bands in it.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/game_state.h"

#pragma pack(push, 1)

struct MenuBlock {
    u8 mode;           // +0x00: index 0-3 into the menu mode table
    u8 screen;         // +0x01: screen index 0-7 (modes 1 and 3: that mode's steps)
    u8 step;           // +0x02: step of the current screen
    u8 sub_step;       // +0x03
    u8 unused04[4];    // +0x04
    u8 hold[16];       // +0x08: hold counters, one per pad bit
    u8 main_list[8];   // +0x18: equipment: weapon-slot indices of the main weapons
    u8 sub_list[8];    // +0x20: equipment: weapon-slot indices of the sub-weapons
    u8 key_page[8];    // +0x28: items: key item ids of the page shown
    u8 memo_page[8];   // +0x30: documents: document item ids of the page shown
    i16 arg[4];        // +0x38: the menu request's four arguments
    i32 points;        // +0x40: spendable points when the menu opened
    u16 pad;           // +0x44: pressed bits and repeated directions
    u16 weapons;       // +0x46: weapon word when the menu opened
    i16 ring_angle;    // +0x48: equipment: weapon ring angle (4096 a turn)
    i16 health_shown;  // +0x4A
    u8 ring_cursor;    // +0x4C: equipment: position in the ring's list
    u8 cursor;         // +0x4D: status-page cursor 0-3
    u8 work[2];        // +0x4E: screen work bytes
    u8 key_count;      // +0x50: items: key items owned
    u8 key_cursor;     // +0x51
    u8 key_skip;       // +0x52: items: owned key items before the page
    u8 key_item_flag;  // +0x53: items: the key item chosen (its owned flag goes when it is used)
    u8 memo_count;     // +0x54: documents: documents owned
    u8 memo_cursor;    // +0x55: documents: cursor row 0-5
    u8 memo_first;     // +0x56: documents: owned documents before the page
    u8 memo_index;     // +0x57: documents: the document chosen (item id - 80)
    union {
        u8 cleared58;     // +0x58
        u8 memo_reading;  // +0x58: documents: the page being read
    };
    u8 unused59;         // +0x59
    u8 items_choice;     // +0x5A: items: 0 recovery items, 1 key items
    u8 main_count;       // +0x5B: equipment: entries of the main list
    u8 sub_count;        // +0x5C: equipment: entries of the sub list
    u8 used_recovery;    // +0x5D
    u8 ticker[2];        // +0x5E: header ticker: characters shown, message index
    u8 map_mode;         // +0x60: game-mode index of the map data
    u8 cleared61;        // +0x61
    u8 map_page;         // +0x62
    u8 map_room;         // +0x63
    u8 kind;             // +0x64: menu kind; 0 the status page
    u8 close_delay;      // +0x65
    u8 unused66[2];      // +0x66
    u32 saved_flags;     // +0x68: pick-up: saved word of flag group 1
    u32 saved_divider;   // +0x6C
    i16 spinner[2];      // +0x70: items: angles of the two spinner rings
    i16 band_base[3];    // +0x74: backdrop bands: random bases
    i16 band_pos;        // +0x7A: backdrop bands: position
    i16 band_speed;      // +0x7C: backdrop bands: speed
    u8 unused7e[2];      // +0x7E
    i16 sweep_phase[2];  // +0x80: header sweeps: phases 0-7
    i16 anim_value;      // +0x84: status-page animation value
    i16 anim_speed;      // +0x86
    i16 chase;           // +0x88: status-page cursor chase counter 0-100
    u8 unused8a[2];      // +0x8A
    u8 flash_state;      // +0x8C: opening flash
    u8 flash_count;      // +0x8D
    i16 countdown;       // +0x8E: enter countdown; closing line speed
    i16 leave_pos;       // +0x90: closing line position
    union {              // +0x92: each screen's own work words (only one screen runs at a time)
        struct {
            i16 letters_shown;  // +0x92: also the ratings' growth, the picture delay, the map's zoom
                                // level and the destination's panel phase
            union {
                struct {
                    i16 units_shown;  // +0x94: items: description units shown
                    i16 sort_timer;   // +0x96: items: timer of the sorting animation
                };
                i16 work94[7];  // +0x94..+0xA1: map and destination (crosshair and scroll, panels)
            };
        };
        struct {
            i16 typed;     // +0x92: units typed on the page being read, 0-1000
            i16 complete;  // +0x94: 1 once the page being read is shown whole
        } memo;
        struct {
            i16 zoom;  // +0x92
        } map;
    };
    u8 unusedA2[0x12];  // +0xA2
};
static_assert(sizeof(MenuBlock) == sizeof(GameState::menu_block));
static_assert(offsetof(MenuBlock, arg) == 0x38);
static_assert(offsetof(MenuBlock, cursor) == 0x4D);
static_assert(offsetof(MenuBlock, key_item_flag) == 0x53);
static_assert(offsetof(MenuBlock, used_recovery) == 0x5D);
static_assert(offsetof(MenuBlock, kind) == 0x64);
static_assert(offsetof(MenuBlock, saved_flags) == 0x68);
static_assert(offsetof(MenuBlock, band_base) == 0x74);
static_assert(offsetof(MenuBlock, band_pos) == 0x7A);
static_assert(offsetof(MenuBlock, sweep_phase) == 0x80);
static_assert(offsetof(MenuBlock, chase) == 0x88);
static_assert(offsetof(MenuBlock, flash_state) == 0x8C);
static_assert(offsetof(MenuBlock, countdown) == 0x8E);
static_assert(offsetof(MenuBlock, leave_pos) == 0x90);
static_assert(offsetof(MenuBlock, letters_shown) == 0x92);
static_assert(offsetof(MenuBlock, main_list) == 0x18);
static_assert(offsetof(MenuBlock, sub_list) == 0x20);
static_assert(offsetof(MenuBlock, key_page) == 0x28);
static_assert(offsetof(MenuBlock, ring_angle) == 0x48);
static_assert(offsetof(MenuBlock, ring_cursor) == 0x4C);
static_assert(offsetof(MenuBlock, key_count) == 0x50);
static_assert(offsetof(MenuBlock, key_skip) == 0x52);
static_assert(offsetof(MenuBlock, items_choice) == 0x5A);
static_assert(offsetof(MenuBlock, main_count) == 0x5B);
static_assert(offsetof(MenuBlock, sub_count) == 0x5C);
static_assert(offsetof(MenuBlock, spinner) == 0x70);
static_assert(offsetof(MenuBlock, units_shown) == 0x94);
static_assert(offsetof(MenuBlock, sort_timer) == 0x96);
static_assert(offsetof(MenuBlock, work94) == 0x94);
static_assert(offsetof(MenuBlock, hold) == 0x08);
static_assert(offsetof(MenuBlock, points) == 0x40);
static_assert(offsetof(MenuBlock, pad) == 0x44);
static_assert(offsetof(MenuBlock, weapons) == 0x46);
static_assert(offsetof(MenuBlock, health_shown) == 0x4A);
static_assert(offsetof(MenuBlock, work) == 0x4E);
static_assert(offsetof(MenuBlock, cleared58) == 0x58);
static_assert(offsetof(MenuBlock, ticker) == 0x5E);
static_assert(offsetof(MenuBlock, map_mode) == 0x60);
static_assert(offsetof(MenuBlock, cleared61) == 0x61);
static_assert(offsetof(MenuBlock, map_page) == 0x62);
static_assert(offsetof(MenuBlock, map_room) == 0x63);
static_assert(offsetof(MenuBlock, close_delay) == 0x65);
static_assert(offsetof(MenuBlock, saved_divider) == 0x6C);
static_assert(offsetof(MenuBlock, band_speed) == 0x7C);
static_assert(offsetof(MenuBlock, anim_value) == 0x84);
static_assert(offsetof(MenuBlock, anim_speed) == 0x86);
static_assert(offsetof(MenuBlock, flash_count) == 0x8D);
static_assert(offsetof(MenuBlock, memo_page) == 0x30);
static_assert(offsetof(MenuBlock, memo_count) == 0x54);
static_assert(offsetof(MenuBlock, memo_cursor) == 0x55);
static_assert(offsetof(MenuBlock, memo_first) == 0x56);
static_assert(offsetof(MenuBlock, memo_index) == 0x57);
static_assert(offsetof(MenuBlock, memo_reading) == 0x58);
static_assert(offsetof(MenuBlock, memo) == 0x92);
static_assert(offsetof(MenuBlock, memo.complete) == 0x94);
static_assert(offsetof(MenuBlock, map) == 0x92);

#pragma pack(pop)

inline constexpr GuestAddr kMenuBlock = VSN_GS_ADDR(menu_block);

// The menu block at a guest address: the one the menu task and its screens are
// handed, the game's own by default.
inline MenuBlock& Mb(GuestAddr block = kMenuBlock) noexcept { return g_ref<MenuBlock>(block); }
