// The world routines the scene and effect drawing call, handed to the drawing
// layer's table (it lies below the world and cannot include it).
#include "gfx/core/motion_math.h"
#include "gfx/draw/world_calls.h"
#include "world/floors.h"
#include "world/objects.h"

namespace {

// The floor height is a signed world coordinate.
i32 FloorHeight(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept {
    return static_cast<i32>(Floor_Height(p1, p2, mask, out));
}

const DrawWorldCallsReg draw_world_calls_reg(DrawWorldCalls{Obj_Part, Angles_LookAt, FloorHeight, Camera_Distance});

}  // namespace
