// The kind lookup is written with the kind tables themselves; until then it
// reports itself once and finds nothing.
#include "world/area_tables.h"

#include "guest/routines.h"

u32 Kind_Routine(KindTable, i32) noexcept {
    Routine_ReportMissing("Kind_Routine");
    return 0;
}
