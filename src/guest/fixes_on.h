// FixesOn: the process-wide switch between the PC fixes (1) and the console
// behaviour (0), chosen once at start-up from [Game] Original and VSN_ORIGINAL.
// The data-file loader, the sound routines and the title screen read it.
#pragma once
#include "guest/types.h"

inline i32 g_fixes_on = 1;

// True when the PC fixes are on.
inline bool FixesOn() noexcept { return g_fixes_on != 0; }
