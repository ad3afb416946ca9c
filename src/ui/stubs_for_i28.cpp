// Stand-in for the in-game menu request: reports itself once, does nothing.
#include "ui/stubs_for_i28.h"

#include "guest/routines.h"

u32 Menu_Open(u32, u32, u32, u32, u32) noexcept {
    Routine_ReportMissing("Menu_Open");
    return 0;
}
