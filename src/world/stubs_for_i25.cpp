// Placeholders for object routines that are not written yet: each reports
// itself once as missing and returns 0.
#include "world/stubs_for_i25.h"

#include "guest/routines.h"

GuestAddr Obj_Part(GuestAddr, u32) noexcept {
    Routine_ReportMissing("Obj_Part");
    return 0;
}

u32 Dist2_XZ(GuestAddr, GuestAddr) noexcept {
    Routine_ReportMissing("Dist2_XZ");
    return 0;
}
