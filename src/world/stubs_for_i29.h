// The light routine the door scene calls, declared with its real signature.
// Until the lights are in the tree, stubs_for_i29.cpp stands in for it: it
// reports itself once as not rewritten yet and does nothing.
#pragma once
#include "guest/types.h"

// Light picking for the visible objects, with the camera block at `camera`.
u32 Obj_PickLights(u32 camera) noexcept;
