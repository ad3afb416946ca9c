// The ordering-table walker. Not rewritten yet: it reports itself once.
#include "gfx/ot_walker.h"

#include "guest/routines.h"

// Stands in until the walker lands; reports once, draws nothing.
void OtDraw(GuestAddr) noexcept { Routine_ReportMissing("OtDraw"); }
