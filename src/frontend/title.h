// The title screen of a player who has not cleared the game: the title movie,
// then a three-entry menu (new game, load, options) drawn from sprite
// animations of TITLE.DAT. New game opens a difficulty list and starts the
// opening; load and options open their screens. After 900 passes without a
// key the attract sequence runs, alternating the digest movie and one of four
// recorded demos that play the real game from a recorded pad stream.
//
// Task 0 runs TitleTask; each pass runs the routine of the title step, which
// runs the routine of the sub-step, which works through its own menu step.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/option_settings.h"
#include "world/game_over.h"

#pragma pack(push, 1)
// One animated sprite entry of the menu.
struct TitleAnimEntry {
    GuestAddr first;  // +0: first frame, 0 none
    GuestAddr frame;  // +4: current frame
    u8 left;          // +8: passes left before the next frame
    u8 shown;         // +9: bit 0: shown
    u8 unused[2];     // +10
};
static_assert(sizeof(TitleAnimEntry) == 12);

struct TitleWork {
    i16 idle;                // +0x00: idle timer in the menu; frame counter in a demo
    u8 cursor;               // +0x02: 0 new game, 1 load, 2 options
    u8 movie_offset;         // +0x03: the attract movie is movie (this + 1)
    TitleAnimEntry anim[3];  // +0x04
    u8 attract_demo;         // +0x28: 0 the next attract is the movie, 1 a demo
    u8 next_demo;            // +0x29: 0..3
    u8 difficulty;           // +0x2A: difficulty cursor
    u8 skip_movie;           // +0x2B: no title movie at the next menu start
    GuestAddr pad_entry;     // +0x2C: next demo pad entry
    OptionSettings options;  // +0x30: the options in force before a demo
};
#pragma pack(pop)
static_assert(sizeof(TitleWork) == 64);
static_assert(offsetof(TitleWork, anim) == 0x04);
static_assert(offsetof(TitleWork, attract_demo) == 0x28);
static_assert(offsetof(TitleWork, skip_movie) == 0x2B);
static_assert(offsetof(TitleWork, pad_entry) == 0x2C);
static_assert(offsetof(TitleWork, options) == 0x30);

inline constexpr GuestAddr kTitleWork = 0x759EF0;
inline constexpr GuestAddr kTitleAnims = kTitleWork + offsetof(TitleWork, anim);
inline constexpr GuestAddr kTitleTable = 0x73B278;     // 6 routine ids by title step
inline constexpr GuestAddr kTitleRunTable = 0x73B280;  // its tail: 4 ids by sub-step
// Frame addresses, three per table: the menu entries and the difficulty entries.
inline constexpr GuestAddr kTitleMenuLit = 0x73B248;
inline constexpr GuestAddr kTitleMenuDim = 0x73B254;
inline constexpr GuestAddr kTitleLevelLit = 0x73B260;
inline constexpr GuestAddr kTitleLevelDim = 0x73B26C;
inline constexpr GuestAddr kTitleLevelTexts[3] = {0x724066, 0x7240B4, 0x7240FA};
inline constexpr u32 kTitleDataFile = 480;  // TITLE.DAT
inline constexpr GuestAddr kTitlePicture = 0x600000;
inline constexpr i16 kTitleIdle = 900;
inline constexpr u32 kFirstDemoFile = 35;  // DEMO00.TRG..DEMO03.TRG
inline constexpr GuestAddr kDemoRecord = kFramesB;
inline constexpr u32 kDemoLimit = 12288;  // bytes up to 0x662500
inline constexpr GuestAddr kDemoPadStream = kDemoRecord + 0x464;

u32 TitleTask(u32 unused = 0) noexcept;
// One step each (argument: TitleWork's address).
u32 Title_Init(u32 work) noexcept;
u32 Title_Run(u32 work) noexcept;
u32 Title_Menu(u32 work) noexcept;
u32 Title_Attract(u32 work) noexcept;
u32 Title_Movie(u32 work) noexcept;
u32 Title_Demo(u32 work) noexcept;
u32 Title_NewGame(u32 work) noexcept;
u32 Title_Load(u32 work) noexcept;
u32 Title_Option(u32 work) noexcept;
u32 Title_MenuShow(u32 work) noexcept;

// Entry `index` of the table starts the animation at `frame` (0: not shown).
void Title_SetAnim(GuestAddr table, u32 index, GuestAddr frame) noexcept;
// One pass of the entry's animation; the top three bits of the new frame's
// byte A when a new frame of duration 1 was reached, else 0.
u32 Title_AnimStep(GuestAddr table, u32 index) noexcept;
// Draws one frame's sprites at (x, y) into the screen entry of the current
// buffer at ScreenBuffer +0x88, then its mode packet.
void Title_Draw(i32 x, i32 y, u32 colour, GuestAddr frame) noexcept;
// The bodies of both, on any entry's fields: the frame word and frames-left
// byte at their guest addresses; the sprites into screen entry `entry` with
// palette word `clut` (+1 by bit 6 of byte A) and the mode packet of `tpage`.
u32 Title_FrameStep(GuestAddr frame_at, GuestAddr left_at) noexcept;
void Title_DrawFrame(i32 x, i32 y, u32 colour, GuestAddr frame, GuestAddr entry, u16 clut, u32 tpage) noexcept;
