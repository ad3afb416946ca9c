// The world routines the scene and effect drawing call, handed to the drawing
// layer's table (it lies below the world and cannot include it).
#include "gfx/draw/world_calls.h"
#include "world/motion_math.h"
#include "world/objects.h"

static const DrawWorldCallsReg draw_world_calls_reg(
    DrawWorldCalls{Obj_Part, Angles_LookAt, nullptr /* floors not rewritten yet */, Camera_Distance});
