// Stand-in for the light picking that the door scene calls: it reports itself
// once as not rewritten yet and does nothing.
#include "world/stubs_for_i29.h"

#include "guest/routines.h"

u32 Obj_PickLights(u32) noexcept {
    Routine_ReportMissing("Obj_PickLights");
    return 0;
}
