// The table of world routines the drawing calls.
#include "gfx/draw/world_calls.h"

namespace {

constexpr DrawWorldCalls kDefault = {Obj_Part, Angles_LookAt, Floor_Height, Camera_Distance};
DrawWorldCalls g_calls = kDefault;

}  // namespace

DrawWorldCalls& Draw_WorldCalls() noexcept { return g_calls; }
const DrawWorldCalls& Draw_DefaultWorldCalls() noexcept { return kDefault; }
