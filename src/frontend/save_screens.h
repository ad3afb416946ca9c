// The load and save screens: one engine shows one of the 100 save slots at a
// time, browsed with left and right, over a background of two expanding
// rings. Each screen is a small state machine whose six state routines sit in
// a guest table of routine ids; the loop runs one state routine per pass.
//
// Files are only ever touched through the save file module: a load reads and
// checks the slot's image before anything changes in GameState, and a save
// counts as done only when the whole image is in place on disk.
#pragma once
#include "guest/types.h"
#include "guest/frame_words.h"
#include "state/save_records.h"
#include "ui/pickup_screen.h"

inline constexpr GuestAddr kLoadStates = 0x723A98;        // 6 routine ids by load state
inline constexpr GuestAddr kSaveStates = 0x723AB0;        // 6 routine ids by save state
inline constexpr GuestAddr kDifficultyFrames = 0x723A34;  // 3 frame-list addresses by difficulty
inline constexpr GuestAddr kRingPhase1 = 0x746D20;        // i16, 0..72
inline constexpr GuestAddr kRingPhase2 = 0x746D22;        // i16, 0..72

// The screens' texts.
inline constexpr GuestAddr kTextSelectLoad = 0x726E34;
inline constexpr GuestAddr kTextSelectSave = 0x726E0A;
inline constexpr GuestAddr kTextNowLoading = 0x726AA4;
inline constexpr GuestAddr kTextNowSaving = 0x726AC8;
inline constexpr GuestAddr kTextSaveComplete = 0x726F08;
inline constexpr GuestAddr kTextNoData = 0x726D0A;
inline constexpr GuestAddr kTextUnableToSave = 0x726D46;
inline constexpr GuestAddr kTextOverwrite = 0x726EE8;
inline constexpr GuestAddr kTextBroken = 0x726CC6;
inline constexpr GuestAddr kTextUnusable = 0x726CE6;
inline constexpr GuestAddr kTextUnused = 0x726F5A;
inline constexpr GuestAddr kTextAnotherGame = 0x726F26;
inline constexpr GuestAddr kTextLineBreak = kPickupBreakText;

// Pad bits the screens read.
inline constexpr u16 kCardLeaveMessage = kPadConfirm | kPadCancel | kPadSub;  // confirm, cancel or 0x10

// Task entries (no argument); neither returns, both leave by changing the task.
u32 Load_Task(u32 unused = 0) noexcept;
u32 Save_Task(u32 unused = 0) noexcept;
// The shared loop over a state table.
void Card_ScreenLoop(GuestAddr states) noexcept;

// State routines (argument: the work address).
u32 Load_List(u32 work) noexcept;
u32 Load_Read(u32 work) noexcept;
u32 Load_Done(u32 work) noexcept;
u32 Load_Back(u32 work) noexcept;
u32 Load_NoData(u32 work) noexcept;
u32 Load_Bad(u32 work) noexcept;
u32 Save_List(u32 work) noexcept;
u32 Save_Write(u32 work) noexcept;
u32 Save_Done(u32 work) noexcept;
u32 Save_Back(u32 work) noexcept;
u32 Save_Fail(u32 work) noexcept;
u32 Save_Overwrite(u32 work) noexcept;

// The auto-repeat pad word of this pass, stored at work+0x200A.
u16 Card_Repeat(GuestAddr work) noexcept;
// Moves the slot with left and right, leaves with cancel (state 3, result 0);
// 1 when confirm was pressed and no other key acted.
u32 Card_SlotCursor(GuestAddr work) noexcept;

// The background picture, the two rings with their phase steps, one ring.
void Card_Back() noexcept;
void Card_Ring1() noexcept;
void Card_Ring2() noexcept;
void Card_Ring(GuestAddr phase, u32 advance, u32 colour) noexcept;

// The slot panel of the shown slot, the details of a valid slot, and the
// three status faces.
void Card_Panel(GuestAddr work) noexcept;
void Card_SlotInfo(GuestAddr work) noexcept;
void Card_SlotUnread() noexcept;
void Card_SlotEmpty() noexcept;
void Card_SlotBad() noexcept;

// Two digits (v / 10, v mod 10) at (x, y); bit 31 of colour is semi-transparency.
void Card_Number2(i32 x, i32 y, u32 v, u32 colour, u32 slot) noexcept;
// Hours, minutes and seconds of a play clock in frames.
void Card_Time(i32 x, i32 y, u32 frames, u32 colour, u32 slot) noexcept;
