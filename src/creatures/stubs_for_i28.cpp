// Stand-in for the light flash: reports itself once, does nothing.
#include "creatures/stubs_for_i28.h"

#include "guest/routines.h"

GuestAddr Flash_Play(GuestAddr, GuestAddr) noexcept {
    Routine_ReportMissing("Flash_Play");
    return 0;
}
