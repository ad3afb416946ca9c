// The table of world routines the drawing calls.
#include "gfx/draw/world_calls.h"

#include "guest/routines.h"

namespace {

// Stand-ins until the world registers its routines: each reports once.
GuestAddr MissingObjPart(GuestAddr, u32) noexcept {
    Routine_ReportMissing("Obj_Part");
    return 0;
}
void MissingLookAt(GuestAddr, GuestAddr, GuestAddr) noexcept { Routine_ReportMissing("Angles_LookAt"); }
i32 MissingFloorHeight(GuestAddr, GuestAddr, u32, GuestAddr) noexcept {
    Routine_ReportMissing("Floor_Height");
    return 0;
}
u32 MissingDistance(GuestAddr, GuestAddr) noexcept {
    Routine_ReportMissing("Camera_Distance");
    return 0;
}

// Both start as the stand-ins (constant initialisation, before any registration runs).
DrawWorldCalls g_default = {MissingObjPart, MissingLookAt, MissingFloorHeight, MissingDistance};
DrawWorldCalls g_calls = {MissingObjPart, MissingLookAt, MissingFloorHeight, MissingDistance};

}  // namespace

DrawWorldCallsReg::DrawWorldCallsReg(const DrawWorldCalls& calls) noexcept {
    if (calls.obj_part) g_default.obj_part = calls.obj_part;
    if (calls.angles_look_at) g_default.angles_look_at = calls.angles_look_at;
    if (calls.floor_height) g_default.floor_height = calls.floor_height;
    if (calls.camera_distance) g_default.camera_distance = calls.camera_distance;
    g_calls = g_default;
}

DrawWorldCalls& Draw_WorldCalls() noexcept { return g_calls; }
const DrawWorldCalls& Draw_DefaultWorldCalls() noexcept { return g_default; }
