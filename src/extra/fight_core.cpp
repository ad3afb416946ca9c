// The fighting core (not written yet): the foe hit test reports itself
// missing and lands nothing.
#include "extra/fight_core.h"

#include "guest/routines.h"

i32 Kof_HitFoe(GuestAddr, GuestAddr, u32, u32) noexcept {
    Routine_ReportMissing("Kof_HitFoe");
    return 0;
}
