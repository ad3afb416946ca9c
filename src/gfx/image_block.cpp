// The glyph image block.
#include "gfx/image_block.h"

#include "guest/routines.h"

// ---- Not written yet: lands with the frame presentation (a stub with its real signature) ----
void Gfx_SetImageBlock(GuestAddr) noexcept { Routine_ReportMissing("Gfx_SetImageBlock"); }
