// The message slots and the message box of the in-game interface.
//
// Message_Show opens a short-lived TextSlot (kinds 0, 1, 4) or the one typed
// MessageBox (kind 2 for room scripts and door scenes, kind 3 for trigger
// areas, which also freezes the per-frame switches of flag group 1 while it
// is open). Msg_Tick runs once per frame: each slot's routine from the slot
// routine table, then the box's state routine from the box state table. The
// states of a kind-2 box are 0-6, those of a kind-3 box 7-13; every state
// change is relative, so a box stays in its half. The text drawing draws the
// slots and the typed page; the cursor sprites are made here.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kSlotRoutines = 0x723F70;  // 7 routine ids by slot kind
inline constexpr u32 kSlotKinds = 7;
inline constexpr GuestAddr kBoxStates = 0x723F8C;  // 14 routine ids by box state
inline constexpr u32 kBoxStateCount = 14;
inline constexpr GuestAddr kYesNoCursorX = 0x723FC4;  // 2 x i16
inline constexpr GuestAddr kBoxYesText = 0x728658;    // GameText "Yes"
inline constexpr GuestAddr kBoxNoText = 0x728660;     // GameText "No"

inline constexpr u8 kBoxOpen = 0x01;
inline constexpr u8 kBoxHold = 0x02;      // after the last prompt wait for confirm to be released
inline constexpr u8 kBoxResultFirst = 7;  // first state of a kind-3 box

// Game flags of the box.
inline constexpr u32 kBoxFlagGroup = 2, kBoxFlagBit = 31;      // a box is open
inline constexpr u32 kShakeFlagGroup = 2, kShakeFlagBit = 12;  // a screen shake runs

// Opens a slot (kinds 0, 1, 4: its address, or 0 when none is free or the
// text is at no address) or the box (kinds 2 and 3: the box's address, 0x87FF80).
GuestAddr Message_Show(i32 x, i32 y, GuestAddr text, u32 kind) noexcept;
// Once per frame: the routine of every slot in use, then of the box's state.
void Msg_Tick() noexcept;
// Every slot free, the box zeroed at the default position (24, 176), the
// page cleared and flag (2,31) cleared.
void Msg_Reset() noexcept;
// Every slot free and the box closed; the page and flag (2,31) stay.
void Msg_Clear() noexcept;
// Clears the typed page only.
void Msg_ClearBox() noexcept;
// The box's position (stored halved).
void Msg_SetScale(i32 x, i32 y) noexcept;
// The 14 x 14 cursor at (x, y), texture column u, into screen entry 1 with
// its mode packet.
void Box_Cursor(i32 x, i32 y, u32 u) noexcept;
// Closes the frame's message list: its mode packet, then the whole list
// spliced into screen entry 0 (the end of every frame update).
void Msg_Flush() noexcept;

// Routines of the two guest tables (argument: a slot's address, or 0).
u32 MsgSlot_Step(u32 slot) noexcept;
u32 Box_Type(u32) noexcept;
u32 Box_Wait(u32) noexcept;
u32 Box_Prompt(u32) noexcept;
u32 Box_Release(u32) noexcept;
u32 Box_YesNo(u32) noexcept;
u32 Box_Choose(u32) noexcept;
u32 Box_Close(u32) noexcept;
u32 Box_CloseResult(u32) noexcept;
