// Stand-ins for the object services and motion maths that the object module
// provides: each reports itself once as not rewritten yet and does nothing.
// `Nothing` is the one-line routine itself, registered under its given id,
// because the prop action table names it for props that stand still.
#include "world/stubs_for_i24.h"

#include "guest/routines.h"

void Model_Setup(GuestAddr, GuestAddr) noexcept { Routine_ReportMissing("Model_Setup"); }
void Obj_UpdateMatrix(GuestAddr) noexcept { Routine_ReportMissing("Obj_UpdateMatrix"); }
u32 Obj_Disable(u32) noexcept {
    Routine_ReportMissing("Obj_Disable");
    return 0;
}
u32 Nothing(u32) noexcept { return 0; }
void Head_Reset(GuestAddr) noexcept { Routine_ReportMissing("Head_Reset"); }
void Head_Update(GuestAddr) noexcept { Routine_ReportMissing("Head_Update"); }
void Obj_Set118(GuestAddr, u32, u32, u32) noexcept { Routine_ReportMissing("Obj_Set118"); }
void Obj_SetFeet(GuestAddr, u32, u32) noexcept { Routine_ReportMissing("Obj_SetFeet"); }
u32 Obj_AnchorFoot(GuestAddr) noexcept {
    Routine_ReportMissing("Obj_AnchorFoot");
    return 0;
}
void Obj_MoveLocal(GuestAddr, GuestAddr) noexcept { Routine_ReportMissing("Obj_MoveLocal"); }

VSN_ROUTINE_TABLE(world_stubs_for_i24, VSN_ROUTINE(Obj_Disable), VSN_ROUTINE(Nothing));
