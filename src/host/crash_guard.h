// The crash guard: a memory fault (SIGSEGV) or an arithmetic fault (SIGFPE)
// while the frame loop runs is most likely game code reading data or calling
// code that is not rewritten yet. Instead of a crash the guard prints
//   "frame %4d: stopped by %s: data of code not rewritten yet (game mode %u, room %X%02X)\n"
// on the standard output and the process ends with exit code 2.
//
// The handler runs on an alternate signal stack, so a task that overflows its
// fiber stack is caught too, and jumps back (siglongjmp) onto the main fiber's
// stack inside CrashGuard_Run; no task is resumed afterwards. It acts only for
// the thread that installed it: a fault on any other thread (SDL's, the
// software renderer's) goes to the handler that was there before, or kills the
// process as usual.
#pragma once
#include "guest/types.h"

// Installs the guard, runs loop(arg) under it and removes it again. Returns
// what loop returned, or 2 after a fault (the line has been printed).
int CrashGuard_Run(int (*loop)(void*), void* arg) noexcept;

// Where the guard reads the frame number for its line: the frame loop's pass
// counter. Without one the line shows frame 0.
void CrashGuard_SetFrameSource(const u32* frame) noexcept;
