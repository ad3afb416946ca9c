// The opening (game mode 16 of the GameModeTable): the room sound tables go
// to their defaults, the opening movie plays and a new game starts. The task
// runs one step a frame, each step a routine of the opening's step table
// taking the opening state.
#pragma once
#include "guest/types.h"

// Opening state: byte step, a byte that stays 0, byte movie sub-step.
inline constexpr GuestAddr kOpeningState = 0x74DB90;
// Step routines 0..2 (init, movie, to the game), then the movie step alone.
inline constexpr GuestAddr kOpeningSteps = 0x737910;
inline constexpr GuestAddr kOpeningMovieSteps = 0x73791C;
inline constexpr u32 kOpeningStepCount = 3;
inline constexpr i32 kOpeningMovie = 3;

// Task entry: the state cleared, then one step routine a frame.
u32 OpeningTask(u32 unused = 0) noexcept;
// The movie in sub-steps: start it, run it while it plays, then step 2.
u32 Opening_MovieStep() noexcept;
// Step 0: the default room sound tables, the plate off.
u32 Opening_Init(u32 state) noexcept;
// Step 1: the movie sub-steps.
u32 Opening_Run(u32 state) noexcept;
// Step 2: a new game and the change to the game task.
u32 Opening_ToGame(u32 state) noexcept;
// The movie sub-steps alone.
u32 Opening_Movie(u32 state) noexcept;
