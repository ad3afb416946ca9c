// The game-world routines the drawing calls with several arguments: a body
// part by index, the look-at angles, the floor height under a point and the
// distance of two points. The drawing layer does not include the world's
// headers, so their prototypes are declared here, and it calls them through
// one table, which a test may point at routines of its own (the way the frame
// loop's table is swapped).
#pragma once
#include "guest/types.h"

// Part n of a body: the next link followed n times from the first part.
GuestAddr Obj_Part(GuestAddr first, u32 n) noexcept;
// out (3 x i16) = (pitch, yaw, 0) looking from point a toward point b.
void Angles_LookAt(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
// The floor or ceiling height met on the move from p1 to p2 over the groups
// the mask leaves in; the group's flags byte at out when out is not 0.
i32 Floor_Height(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept;
// The distance of two points (3 x i16 each).
u32 Camera_Distance(GuestAddr a, GuestAddr b) noexcept;

struct DrawWorldCalls {
    GuestAddr (*obj_part)(GuestAddr first, u32 n) noexcept;
    void (*angles_look_at)(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
    i32 (*floor_height)(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept;
    u32 (*camera_distance)(GuestAddr a, GuestAddr b) noexcept;
};

// The table in use (the routines above unless a test replaced them).
DrawWorldCalls& Draw_WorldCalls() noexcept;
// The routines above.
const DrawWorldCalls& Draw_DefaultWorldCalls() noexcept;
