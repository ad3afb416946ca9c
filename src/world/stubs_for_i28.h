// The game-task routine the script opcodes call, declared with its real
// signature. Until the game task is in the tree, stubs_for_i28.cpp stands in
// for it: it reports itself once as not rewritten yet and does nothing.
#pragma once
#include "guest/types.h"

// Unless the game mode is already 4, runs the game-over sequence.
u32 GameOver_Start(u32 frames) noexcept;
