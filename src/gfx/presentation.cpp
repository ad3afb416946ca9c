// Frame presentation, the background plate, fog and masks.
#include "gfx/presentation.h"

#include "guest/routines.h"

// ---- Not written yet: lands with frame presentation (a stub with its real signature) ----
void Gfx_SetImageBlock(GuestAddr) noexcept { Routine_ReportMissing("Gfx_SetImageBlock"); }
