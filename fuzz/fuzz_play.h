// The targets that play passes of the game (room, model, demo) on the road's
// Data folder, in-process: task 0 runs the game from a fresh game state, each
// pass is the frame loop's update (nothing is drawn), and a guard around the passes tells
// a guest fault from a host one.
//
// The guard: a memory fault whose address lies in the guest reservation is a
// wild guest pointer, which the crash guard of the real program also turns
// into its documented end; it ends the input (the jump leaves the task fibers
// behind, and the reset ends every task). Any other fault, and every fault
// while no passes run, is handed on to the handler installed before (the
// sanitizer's), so it reaches the fuzzer as a finding.
#pragma once
#include <string>

#include "guest/types.h"
#include "support/road_folder.h"

// Writes the road folder with `options` under a temporary folder, makes the
// file API read it, starts a fresh guest machine and takes the snapshot the
// inputs start from. Call once, from LLVMFuzzerInitialize.
const RoadFolder& FuzzPlay_Start(const RoadOptions& options = {});

// Rewrites one file of the road's Data folder by name (the input's file).
void FuzzPlay_WriteData(const std::string& name, const u8* data, size_t size);
void FuzzPlay_WriteData(const std::string& name, const std::string& bytes);

// Runs body(arg) under the guard; false when a guest fault ended it.
bool FuzzPlay_Guarded(void (*body)(void*), void* arg) noexcept;

// One pass: the frame loop's frame update (the current buffer's lists, the
// sound and file ticks, the input words, the scheduler, the fade, the
// messages), then the buffer flip of its frame end without the drawing. Stops early (false)
// once the run was asked to end or task 0 has ended.
bool FuzzPlay_Pass() noexcept;

// Ends every task, file and voice and returns guest memory to the snapshot.
void FuzzPlay_Reset() noexcept;
