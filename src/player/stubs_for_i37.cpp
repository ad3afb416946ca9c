// Stand-ins for the target search and the twin arms (see the header).
#include "player/stubs_for_i37.h"

#include "guest/routines.h"

void Target_Find(GuestAddr, i32) noexcept { Routine_ReportMissing("Target_Find"); }
void Arm_Aim(GuestAddr, u32, i32) noexcept { Routine_ReportMissing("Arm_Aim"); }
void Arm_Relax(GuestAddr, u32) noexcept { Routine_ReportMissing("Arm_Relax"); }
u16 Damage_Scale(u32) noexcept {
    Routine_ReportMissing("Damage_Scale");
    return 0;
}
