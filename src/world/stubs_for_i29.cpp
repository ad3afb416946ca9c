// Stand-ins for the trigger-area, enemy-set, light and shake routines the
// game task calls: each reports itself once as not rewritten yet.
#include "world/stubs_for_i29.h"

#include "guest/routines.h"

u32 Aot_Tick() noexcept { return Routine_ReportMissing("Aot_Tick"), 0; }
u32 EnemySet_Tick() noexcept { return Routine_ReportMissing("EnemySet_Tick"), 0; }
u32 EnemySet_Small() noexcept { return Routine_ReportMissing("EnemySet_Small"), 0; }
u32 Dim_Tick() noexcept { return Routine_ReportMissing("Dim_Tick"), 0; }
u32 Eff0_Trail() noexcept { return Routine_ReportMissing("Eff0_Trail"), 0; }
u32 Shake_Tick() noexcept { return Routine_ReportMissing("Shake_Tick"), 0; }
u32 Room_SetLighting() noexcept { return Routine_ReportMissing("Room_SetLighting"), 0; }
u32 Obj_PickLights() noexcept { return Routine_ReportMissing("Obj_PickLights"), 0; }
