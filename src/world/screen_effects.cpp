// Lights, fades and screen effects. Not rewritten yet: each reports itself once.
#include "world/screen_effects.h"

#include "guest/routines.h"

// Stands in until the fades land; reports once, does nothing.
void Fade_Tick() noexcept { Routine_ReportMissing("Fade_Tick"); }

// Stands in until the lights land; reports once, does nothing.
void Light_SetFar(u32) noexcept { Routine_ReportMissing("Light_SetFar"); }
