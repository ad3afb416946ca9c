// Stand-in for the charge line: reports itself once and places nothing.
#include "player/stubs_for_i40.h"

#include "guest/routines.h"

u32 Mines_Place(GuestAddr, GuestAddr) noexcept {
    Routine_ReportMissing("Mines_Place");
    return 0;
}
