// Stand-ins for services of modules not yet in the tree: each reports itself
// once as missing and does nothing.
#include "world/stubs_for_i26.h"

#include "guest/routines.h"

void Room_AllocObjects(GuestAddr) noexcept { Routine_ReportMissing("Room_AllocObjects"); }
void Eff_KillKind(u32) noexcept { Routine_ReportMissing("Eff_KillKind"); }
void Eff_FreeAll() noexcept { Routine_ReportMissing("Eff_FreeAll"); }
void Obj_Free(GuestAddr) noexcept { Routine_ReportMissing("Obj_Free"); }
void Model_Setup(GuestAddr, GuestAddr) noexcept { Routine_ReportMissing("Model_Setup"); }
GuestAddr Obj_Part(GuestAddr, u32) noexcept {
    Routine_ReportMissing("Obj_Part");
    return 0;
}
void Obj_UpdateMatrix(GuestAddr) noexcept { Routine_ReportMissing("Obj_UpdateMatrix"); }
void Obj_SavePos(GuestAddr) noexcept { Routine_ReportMissing("Obj_SavePos"); }
void Angles_LookAt(GuestAddr, GuestAddr, GuestAddr) noexcept { Routine_ReportMissing("Angles_LookAt"); }
void Anim_Start(GuestAddr, u32, u32, u32, i32) noexcept { Routine_ReportMissing("Anim_Start"); }
