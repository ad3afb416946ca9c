// Stand-ins for the status page's panels: each reports itself, draws nothing.
#include "ui/stubs_for_i54.h"

#include "guest/routines.h"

void Menu_Health(i32, i32) noexcept { Routine_ReportMissing("Menu_Health"); }
void Menu_Points(i32, i32, u32) noexcept { Routine_ReportMissing("Menu_Points"); }
void Menu_Weapons(GuestAddr, i32, i32, u32) noexcept { Routine_ReportMissing("Menu_Weapons"); }
