// The options screen: a list of five entries (controller and keys, sound,
// display, reset, exit) over two wandering light trails, and the pages the
// entries open. The task runs one routine of the state table per pass on the
// work record OptionState; the page state runs the page of the list cursor.
// Option values are live from the moment they change. Leaving returns to a
// title, or, when the screen was opened from the pause, back into the room
// through Opt_ToGame, which also opened it.
//
// The controller, key and display pages and the key names belong to their own
// file; this one calls them through their ids.
#pragma once
#include <cstddef>

#include "frontend/pause.h"
#include "guest/types.h"
#include "world/ascii_text.h"

#pragma pack(push, 1)
struct OptionState {
    u8 state;           // +0x000: 0 init, 1 list, 2 page, 3 leave
    u8 cursor;          // +0x001: list cursor 0..4 (the page shown in state 2)
    u8 answer;          // +0x002: reset page: 0 no, 1 yes
    u8 bar_step;        // +0x003: title-bar step of the current page (0..3)
    i16 trail1_x[50];   // +0x004
    i16 trail1_y[50];   // +0x068
    i16 trail2_x[50];   // +0x0CC
    i16 trail2_y[50];   // +0x130
    i16 key_phase;      // +0x194: key page frame phase 0..70
    i16 item_cursor;    // +0x196: controller, key and display pages
    i16 sound_cursor;   // +0x198: 0..2
    i16 slide_speed;    // +0x19A
    i16 slide;          // +0x19C: 0 shown .. 80 slid out
    i16 page_speed;     // +0x19E: page animation speed
    i16 page_slide;     // +0x1A0
    i16 bar_line1;      // +0x1A2: title-bar line 1 length
    i16 bar_line2;      // +0x1A4: title-bar line 2 length
    i16 bar_text;       // +0x1A6: title-bar text units shown (0..200)
    i16 page_spare;     // +0x1A8: cleared with the page counters
    u8 unused_1aa[2];   // +0x1AA
    u32 saved_divider;  // +0x1AC: frame divider in force when the screen opened
    i16 desc_units;     // +0x1B0: list description units shown (0..500)
    i16 key_choice;     // +0x1B2: key page bottom choice 0..2
    i16 key_open;       // +0x1B4: key page open
    i16 pad_copy;       // +0x1B6: copied each pass from the pad record word at 0x87DC16
};
#pragma pack(pop)
static_assert(sizeof(OptionState) == 0x1B8);
static_assert(offsetof(OptionState, trail1_x) == 0x004 && offsetof(OptionState, trail1_y) == 0x068);
static_assert(offsetof(OptionState, trail2_x) == 0x0CC && offsetof(OptionState, trail2_y) == 0x130);
static_assert(offsetof(OptionState, key_phase) == 0x194 && offsetof(OptionState, sound_cursor) == 0x198);
static_assert(offsetof(OptionState, slide) == 0x19C && offsetof(OptionState, page_speed) == 0x19E);
static_assert(offsetof(OptionState, bar_line1) == 0x1A2 && offsetof(OptionState, page_spare) == 0x1A8);
static_assert(offsetof(OptionState, saved_divider) == 0x1AC && offsetof(OptionState, desc_units) == 0x1B0);
static_assert(offsetof(OptionState, key_open) == 0x1B4 && offsetof(OptionState, pad_copy) == 0x1B6);

inline constexpr GuestAddr kOptionState = 0x87FDC0;
inline constexpr GuestAddr kOptStateTable = 0x737964;  // 4 routine ids by state
inline constexpr GuestAddr kOptPageTable = 0x737974;   // 5 routine ids by list cursor
inline constexpr GuestAddr kOptPadBits = 0x737944;     // 9 x u16: the pad bits of the nine pad functions
inline constexpr u32 kOptPadFunctions = 9;
inline constexpr GuestAddr kOptBindingBackup = 0x74E2F0;  // 9 bytes: the key of each pad function
inline constexpr GuestAddr kOptPadRecordWord = 0x87DC16;  // i16 of the pad record (input zeroes it)
inline constexpr GuestAddr kOptCreditLine = 0x737A2C;     // 8-bit text
// The glyph-width constants of the width routines (f32).
inline constexpr GuestAddr kOptWidthStart = 0x7033B4;
inline constexpr GuestAddr kOptWidthSpacing = 0x703498;
inline constexpr GuestAddr kOptWidthBlank = kAsciiWidthBlank;

// The display page's working copy (u32 each) and the values in force it is taken from.
inline constexpr GuestAddr kOptDispAdapter = 0x74E2FC;
inline constexpr GuestAddr kOptDispFullScreen = 0x74E2C8;
inline constexpr GuestAddr kOptDispWidth = 0x74E2C4;
inline constexpr GuestAddr kOptDispHeight = 0x74E2BC;
inline constexpr GuestAddr kOptDispDepth = 0x74E328;
inline constexpr GuestAddr kOptDispWindowed = 0x74E2C0;
inline constexpr GuestAddr kOptDispRecord = 0x74E324;

// The texts of the list and of the sound and reset pages (GameText).
inline constexpr GuestAddr kOptTextKeys = 0x7271A6;
inline constexpr GuestAddr kOptTextAudio = 0x7271D4;
inline constexpr GuestAddr kOptTextStereo = 0x727206;
inline constexpr GuestAddr kOptTextMonaural = 0x727214;
inline constexpr GuestAddr kOptTextSeVolume = 0x727226;
inline constexpr GuestAddr kOptTextBgmVolume = 0x72723A;
inline constexpr GuestAddr kOptTextVideo = 0x727250;
inline constexpr GuestAddr kOptTextReset = 0x727282;
inline constexpr GuestAddr kOptTextExit = 0x7272A0;
inline constexpr GuestAddr kOptTextResetGame = 0x7272B8;

// The options latch (byte): 1 while a visit of the screen from play is under way.
inline constexpr GuestAddr kOptLatch = kPauseBytes;

// The task: (3,0) off, the record zeroed, the divider saved and set to 2;
// then per pass the state routine and the scene table into the screen list.
u32 Option_Task(u32 unused = 0) noexcept;
// The four states (argument: OptionState's address).
u32 Opt_Init(u32 state) noexcept;
u32 Opt_List(u32 state) noexcept;
u32 Opt_Page(u32 state) noexcept;
u32 Opt_Leave(u32 state) noexcept;
// Pages 1 and 3.
u32 Opt_Sound(u32 state) noexcept;
u32 Opt_Quit(u32 state) noexcept;
// The common picture: trails, background, frames and the five entries.
void Opt_Draw(GuestAddr state) noexcept;
// One trail of 50 points (the head is the last).
void Opt_Lines(GuestAddr state, GuestAddr xs, GuestAddr ys) noexcept;
// Grows the current page's title-bar lines, then its text.
void Opt_TitleBar(GuestAddr state, i32 length1, i32 length2) noexcept;
// Copies the display values in force into the display page's working copy.
void Opt_DisplayCopy() noexcept;
// Widths in pixels of a GameText and of an 8-bit text (the widest line).
f32 Opt_TextWidth(GuestAddr text) noexcept;
f32 Text_Width(GuestAddr text) noexcept;
// The options screen from play and back into the room.
u32 Opt_ToGame(u32 unused = 0) noexcept;
