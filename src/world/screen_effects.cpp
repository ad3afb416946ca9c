// Fades and screen effects. Not rewritten yet: each reports itself once.
#include "world/screen_effects.h"

#include "guest/routines.h"

// Stand-ins until the fades, shakes and lights land; each reports once, does nothing.
void Fade_Tick() noexcept { Routine_ReportMissing("Fade_Tick"); }
void Fade_Set(u32, u32, u32) noexcept { Routine_ReportMissing("Fade_Set"); }
void Shake_Set(i32, i32, i32) noexcept { Routine_ReportMissing("Shake_Set"); }
void Cutscene_End() noexcept { Routine_ReportMissing("Cutscene_End"); }
void Lights_Unmark() noexcept { Routine_ReportMissing("Lights_Unmark"); }
