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
