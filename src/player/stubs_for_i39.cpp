// Stand-ins for the light-slot allocators and the muzzle flash: each reports
// itself once and gives no slot.
#include "player/stubs_for_i39.h"

#include "guest/routines.h"

GuestAddr Flash_Alloc() noexcept {
    Routine_ReportMissing("Flash_Alloc");
    return 0;
}

GuestAddr Flash_AllocObj(GuestAddr) noexcept {
    Routine_ReportMissing("Flash_AllocObj");
    return 0;
}

void Flash_Start(GuestAddr, u32) noexcept { Routine_ReportMissing("Flash_Start"); }
