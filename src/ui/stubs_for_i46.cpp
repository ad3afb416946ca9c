// Stand-ins for the HUD and item-stock routines the game task and the
// continue screen call: each reports itself once as not rewritten yet.
#include "ui/stubs_for_i46.h"

#include "guest/routines.h"

u32 Gauge_Reset() noexcept { return Routine_ReportMissing("Gauge_Reset"), 0; }
u32 Gauge_Draw(u32, u32) noexcept { return Routine_ReportMissing("Gauge_Draw"), 0; }
u32 Boss_Gauge(u32, u32) noexcept { return Routine_ReportMissing("Boss_Gauge"), 0; }
u32 Hud_Weapon() noexcept { return Routine_ReportMissing("Hud_Weapon"), 0; }
u32 Timer_Draw() noexcept { return Routine_ReportMissing("Timer_Draw"), 0; }
u32 Item_Compact(GuestAddr, u32) noexcept { return Routine_ReportMissing("Item_Compact"), 0; }
u32 Item_Merge(GuestAddr) noexcept { return Routine_ReportMissing("Item_Merge"), 0; }
u32 Game_ModeStock() noexcept { return Routine_ReportMissing("Game_ModeStock"), 0; }
