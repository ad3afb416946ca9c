// The x/z point-in-quad test of zones, water surfaces and sound zones.
#pragma once
#include "guest/types.h"

// 1 when the x/z position of the point (i16 x at +0, i16 z at +4) lies inside
// the quad of four (i16 x, i16 z) corners at +0, +4, +8, +0xC; points on an
// edge count as inside. 0 otherwise.
u32 PointInQuad(GuestAddr point, GuestAddr quad) noexcept;
