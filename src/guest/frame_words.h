// The fixed guest words every layer reads: where GameState lives, the word
// that points at it, and the frame divider.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kGameStatePtrWord = 0x87DDF8;  // u32: GameState's address, set at start-up
inline constexpr GuestAddr kFrameDividerWord = 0x87DE00;  // u32: displayed frames per game frame (2 in play)
inline constexpr GuestAddr kGameState = 0x87DE20;         // the main game record, 0x1500 bytes

// Pad 1's input words, written once per game frame by the input frame. The
// gated pair reads 0 while input is switched off (flag (1,0)).
inline constexpr GuestAddr kPad1Held = 0x87DDFC;       // u16: buttons held
inline constexpr GuestAddr kPad1Pressed = 0x87DC00;    // u16: buttons newly pressed
inline constexpr GuestAddr kPad1HeldOn = 0x87DC08;     // u16: held, 0 while input is off
inline constexpr GuestAddr kPad1PressedOn = 0x87DC94;  // u16: newly pressed, 0 while input is off
// Pad 2's gated pair (the versus mode's second player).
inline constexpr GuestAddr kPad2HeldOn = 0x87DE0A;     // u16: held, 0 while input is off
inline constexpr GuestAddr kPad2PressedOn = 0x87DC92;  // u16: newly pressed, 0 while input is off

// The bits of the pad words, the game's own: the device layer maps keys,
// buttons, the d-pad, the stick and the touchpad onto them (frontend/pc_input
// hands it the direction and touchpad bits). In play 0x20 acts or fires and
// 0x40 cancels, on the screens they confirm and cancel.
inline constexpr u16 kPadMap = 0x0001;  // the touchpad gives it too
inline constexpr u16 kPadTouchpad = kPadMap;
inline constexpr u16 kPadTurnBack = 0x0002;
inline constexpr u16 kPadNext = 0x0004;  // the next weapon
inline constexpr u16 kPadAim = 0x0008;
inline constexpr u16 kPadSub = 0x0010;  // the sub weapon
inline constexpr u16 kPadConfirm = 0x0020;
inline constexpr u16 kPadFire = kPadConfirm;  // the same bit in play: act, fire
inline constexpr u16 kPadCancel = 0x0040;
inline constexpr u16 kPadMenu = 0x0100;
inline constexpr u16 kPadPause = 0x0800;
inline constexpr u16 kPadUp = 0x1000;
inline constexpr u16 kPadRight = 0x2000;
inline constexpr u16 kPadDown = 0x4000;
inline constexpr u16 kPadLeft = 0x8000;
