// Stand-ins for world routines that are not written yet. Each reports itself
// once as missing and returns 0; the real routines replace them.
#include "gfx/draw/world_calls.h"
#include "guest/routines.h"

GuestAddr Obj_Part(GuestAddr, u32) noexcept {
    Routine_ReportMissing("Obj_Part");
    return 0;
}

void Angles_LookAt(GuestAddr, GuestAddr, GuestAddr) noexcept { Routine_ReportMissing("Angles_LookAt"); }

i32 Floor_Height(GuestAddr, GuestAddr, u32, GuestAddr) noexcept {
    Routine_ReportMissing("Floor_Height");
    return 0;
}
