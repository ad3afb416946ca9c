// TEMPORARY stubs of the device's image draw and screen clear: they report
// themselves as not written yet and draw nothing. Deleted when the device
// lands in this tree.
#include "movie/movie_gfx_stubs.h"

#include "guest/routines.h"

// Stub: reports itself once.
void Gfx_DrawImage(u32, u32, const void*, u32, u32, u32, i32, i32, i32, i32) noexcept {
    Routine_ReportMissing("Gfx_DrawImage");
}

// Stub: reports itself once.
void Gfx_ClearScreen(u32) noexcept { Routine_ReportMissing("Gfx_ClearScreen"); }
