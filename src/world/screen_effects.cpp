// Fades and screen effects. Not rewritten yet: each reports itself once.
#include "world/screen_effects.h"

#include "guest/routines.h"

// Stands in until the fades land; reports once, does nothing.
void Fade_Tick() noexcept { Routine_ReportMissing("Fade_Tick"); }
