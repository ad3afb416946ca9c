// Stand-ins for the routines of the object, animation, room-loading and
// game-task modules that the script opcodes call: each reports itself once as
// not rewritten yet and does nothing.
#include "world/stubs_for_i28.h"

#include "guest/routines.h"

void Obj_Init(u32) noexcept { Routine_ReportMissing("Obj_Init"); }
void Obj_UpdateMatrix(GuestAddr) noexcept { Routine_ReportMissing("Obj_UpdateMatrix"); }
void Obj_SyncLinks(GuestAddr) noexcept { Routine_ReportMissing("Obj_SyncLinks"); }
void Obj_Set118(GuestAddr, u32, u32, u32) noexcept { Routine_ReportMissing("Obj_Set118"); }
void Obj_MoveReset(GuestAddr, u32) noexcept { Routine_ReportMissing("Obj_MoveReset"); }
void Eff_Detach(GuestAddr) noexcept { Routine_ReportMissing("Eff_Detach"); }
void Eff_KillKind(u32) noexcept { Routine_ReportMissing("Eff_KillKind"); }
void Eff_KillRoom() noexcept { Routine_ReportMissing("Eff_KillRoom"); }
void Eff_Free(GuestAddr) noexcept { Routine_ReportMissing("Eff_Free"); }
u32 Room_GlobalIndex(u32, u32) noexcept {
    Routine_ReportMissing("Room_GlobalIndex");
    return 0;
}
void Anim_Start(GuestAddr, u32, u32, u32, i32) noexcept { Routine_ReportMissing("Anim_Start"); }
u32 Enemy_LoadModel(u32, u32) noexcept {
    Routine_ReportMissing("Enemy_LoadModel");
    return 0;
}
u32 Stage_Load(u32, u32) noexcept {
    Routine_ReportMissing("Stage_Load");
    return 0;
}
u32 Door_Load(u32) noexcept {
    Routine_ReportMissing("Door_Load");
    return 0;
}
u32 Armor_Load(u32) noexcept {
    Routine_ReportMissing("Armor_Load");
    return 0;
}
u32 Camera_Switch(u32) noexcept {
    Routine_ReportMissing("Camera_Switch");
    return 0;
}
u32 GameOver_Start(u32) noexcept {
    Routine_ReportMissing("GameOver_Start");
    return 0;
}
