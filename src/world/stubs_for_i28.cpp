// Stand-ins for the routines of the room-loading and game-task modules that
// the script opcodes call: each reports itself once as not rewritten yet and
// does nothing.
#include "world/stubs_for_i28.h"

#include "guest/routines.h"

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
