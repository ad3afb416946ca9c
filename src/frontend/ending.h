// The ending: the ending movie and the staff roll, the clear counted, one of
// three ending scenes started in task 2 behind the results screen that rates
// the play time, two one-time bonus screens, the character shop, and at last
// the cleared-game progress handed to the save screen.
//
// EndingTask runs one state of EndingWork per pass (init, run, restart); the
// run state runs one step (movie, staff roll, results, bonus 1, bonus 2,
// shop). States 0-2 and steps 0-5 are called directly, anything higher goes
// through its guest table by routine id. The results and the bonus screens
// draw into the current buffer's scene table; the bonus screens and the shop
// draw their pictures from the SpriteTable (state/ending_work.h).
#pragma once
#include "guest/types.h"
#include "state/ending_work.h"
#include "world/game_task.h"

inline constexpr GuestAddr kEndStates = 0x721470;  // 3 routine ids by EndingWork state
inline constexpr GuestAddr kEndSteps = 0x72147C;   // 6 routine ids by End_Run step
inline constexpr u32 kEndStateCount = 3, kEndStepCount = 6;
inline constexpr GuestAddr kBonus1Text = 0x728964;
inline constexpr GuestAddr kBonus2Text = 0x728A0A;
inline constexpr GuestAddr kBonusFrames = kRoomBuffer;  // the bonus picture's frame list (ending data file)
inline constexpr u32 kEndItemFirst = 117, kEndItemLast = 127, kEndItemCount = 11;
inline constexpr u32 kEndClearMax = 99;
inline constexpr i32 kEndPointsMax = 9999999;
inline constexpr u32 kEndResultsTpage = 5;
inline constexpr u16 kEndResultsClut = 0x7C00, kEndRankClut = 0x7C01;
inline constexpr u32 kEndSlotText = 10, kEndSlotBox = 20, kEndSlotBonusText = 4;
inline constexpr u32 kEndSpriteListOffset = 140;  // screen-list entry 7 of the ScreenBuffer
inline constexpr u32 kEndSceneListOffset = 136;   // screen-list entry 6: the scene table

// Task entry: EndingWork cleared, the play clock stopped, one state a pass.
u32 EndingTask(u32 unused = 0) noexcept;
// States and steps (argument: EndingWork's address).
u32 End_Init(u32 work) noexcept;
u32 End_Run(u32 work) noexcept;
u32 End_Restart(u32 work) noexcept;
u32 End_Movie1(u32 work) noexcept;
u32 End_Movie2(u32 work) noexcept;
u32 End_Results(u32 work) noexcept;
u32 End_Bonus1(u32 work) noexcept;
u32 End_Bonus2(u32 work) noexcept;
// After the staff roll: the rank, the scene task and the results.
u32 End_MovieDone(u32 work) noexcept;
// Camera, projection and drawing switches for the ending scene.
u32 End_Setup(u32 unused = 0) noexcept;
// One bonus screen: granted once (bonus bit clear and, with needs_all, all
// eleven items 117-127 owned), shown until a press or 300 frames.
void End_BonusScreen(GuestAddr work, u32 bit, u32 needs_all, u32 tpage, u32 clut, GuestAddr text) noexcept;

// The play-time rank 0-4 of a play clock in frames.
u32 End_Rank(u32 clock) noexcept;
// The results' values: tens and units of value in font 0, 1 or 2; the play
// time; the seven digits of the points earned; the items owned.
void End_Number(i32 x, i32 y, u32 value, u32 colour, u32 font) noexcept;
void End_Time(GuestAddr work, u32 colour) noexcept;
void End_Points(GuestAddr work, u32 colour) noexcept;
void End_Files(GuestAddr work, u32 colour) noexcept;

// ---- the SpriteTable ----
// The first record whose bit 0 is clear, its flags set to 3 (allocated and
// drawn); 0 when all 50 are taken.
GuestAddr Spr_Alloc() noexcept;
// Every drawn record from the 50th down to the first: one code-0x66 sprite
// per frame of its drawn list, then the record's mode packet, all linked at
// ScreenBuffer +140.
u32 Spr_DrawAll(u32 unused = 0) noexcept;
// The whole table zeroed.
void Spr_Clear() noexcept;
