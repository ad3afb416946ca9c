// Frame presentation. Not rewritten yet: each routine reports itself once.
#include "gfx/frame_present.h"

#include "guest/routines.h"

// Stand-ins until the presentation lands; each reports once, does nothing.
void Gfx_SetDisplay(GuestAddr) noexcept { Routine_ReportMissing("Gfx_SetDisplay"); }

void Gfx_SetDrawEnv(GuestAddr) noexcept { Routine_ReportMissing("Gfx_SetDrawEnv"); }

void Bg_DrawPlate(GuestAddr, u32) noexcept { Routine_ReportMissing("Bg_DrawPlate"); }
