// The game-world routines the drawing calls with several arguments: a body
// part by index, the look-at angles, the floor height under a point and the
// distance of two points. The drawing layer lies below the game world, so it
// calls them through one table that the world fills at static initialisation
// (DrawWorldCallsReg); a test may point the table at routines of its own (the
// way the frame loop's table is swapped). An entry nobody filled reports
// itself once as not rewritten yet and gives 0.
#pragma once
#include "guest/types.h"

struct DrawWorldCalls {
    // Part n of a body: the next link followed n times from the first part.
    GuestAddr (*obj_part)(GuestAddr first, u32 n) noexcept;
    // out (3 x i16) = (pitch, yaw, 0) looking from point a toward point b.
    void (*angles_look_at)(GuestAddr a, GuestAddr b, GuestAddr out) noexcept;
    // The floor or ceiling height met on the move from p1 to p2 over the
    // groups the mask leaves in; the group's flags byte at out when out is not 0.
    i32 (*floor_height)(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept;
    // The distance of two points (3 x i16 each).
    u32 (*camera_distance)(GuestAddr a, GuestAddr b) noexcept;
};

// Registered by the game world; entries left null keep their reporting stand-ins.
struct DrawWorldCallsReg {
    explicit DrawWorldCallsReg(const DrawWorldCalls& calls) noexcept;
};

// The table in use (the registered routines unless a test replaced them).
DrawWorldCalls& Draw_WorldCalls() noexcept;
// The registered routines.
const DrawWorldCalls& Draw_DefaultWorldCalls() noexcept;
