// The fixed guest words every layer reads: where GameState lives, the word
// that points at it, and the frame divider.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kGameStatePtrWord = 0x87DDF8;  // u32: GameState's address, set at start-up
inline constexpr GuestAddr kFrameDividerWord = 0x87DE00;  // u32: displayed frames per game frame (2 in play)
inline constexpr GuestAddr kGameState = 0x87DE20;         // the main game record, 0x1500 bytes
