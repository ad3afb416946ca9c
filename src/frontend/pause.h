// The pause: play stands still (clock, act flags, light flashes), the sound
// is lowered, and every pass the last displayed picture is drawn again,
// inset by up to two pixels, under a small box offering the options screen
// and resume. Two rooms offer resume only. Input waits for the third pass of
// the pause and for two passes after each move of the choice.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kPauseBytes = 0x74E378;    // latch, choice, unused, counter
inline constexpr GuestAddr kPauseChoice = 0x74E379;   // 0 options, 1 resume
inline constexpr GuestAddr kPauseCounter = 0x74E37B;  // passes since the start or the last move, at most 11
inline constexpr GuestAddr kPauseInset = 0x737A58;    // i16: 0, 1, then 2
// SpriteFrameLists of the common data file.
inline constexpr GuestAddr kPauseBoxList = 0x685D50;
inline constexpr GuestAddr kPauseOptionsList = 0x685D58;
inline constexpr GuestAddr kPauseResumeList = 0x685D88;
inline constexpr u16 kPauseClut = 0x7DCB;
inline constexpr u32 kPauseModeWord = 0xE1000409;
inline constexpr u32 kPauseEntry = 1;      // screen-list entry (ScreenBuffer +0x74) of the box and entries
inline constexpr u32 kPauseBackEntry = 2;  // screen-list entry (ScreenBuffer +0x78) of the picture

// The task: runs until resume (GameTask) or options (Opt_ToGame).
u32 Pause_Task(u32 unused = 0) noexcept;
// The box list with its top at y.
void Pause_Box(i32 y) noexcept;
// One 28-byte sprite of the rectangle {i16 x, y, w, h} at rect.
void Pause_Sprite(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi) noexcept;
// The last displayed picture in four quarters, inset by the inset step.
void Pause_Back() noexcept;
// True in the rooms that offer resume only (room words 0x080A and 0x0001).
bool Pause_NoOptionsRoom() noexcept;
