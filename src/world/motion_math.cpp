// Distances, yaws and the splash latch.
#include "world/motion_math.h"

#include "gfx/core/geometry.h"
#include "guest/memory.h"

namespace {

// One coordinate of a point, widened.
i32 Coord(GuestAddr point, u32 axis) noexcept { return g_i16(point + 2 * axis); }

// The absolute difference of one coordinate of two points.
u32 AbsDiff(GuestAddr a, GuestAddr b, u32 axis) noexcept {
    const i32 d = Coord(b, axis) - Coord(a, axis);
    return static_cast<u32>(d < 0 ? -d : d);
}

// The integer root of n refined by one Newton step: r = SquareRoot0(n), then
// (r + n / r) >> 1 when r is not 0 (unsigned). A sum of 2^31 or more reads as
// negative to SquareRoot0 and gives 0.
u32 RefinedRoot(u32 n) noexcept {
    const u32 r = static_cast<u32>(SquareRoot0(static_cast<i32>(n)));
    return r == 0 ? 0 : (r + n / r) >> 1;
}

}  // namespace

// The 32-bit sum of the squared absolute differences, refined root.
u32 Camera_Distance(GuestAddr a, GuestAddr b) noexcept {
    const u32 dx = AbsDiff(a, b, 0), dy = AbsDiff(a, b, 1), dz = AbsDiff(a, b, 2);
    return RefinedRoot(dx * dx + dy * dy + dz * dz);
}

// ratan2 of (dx, dz), kept to 12 bits.
u32 Angle_XZ(GuestAddr from, GuestAddr to) noexcept {
    const i32 dx = Coord(to, 0) - Coord(from, 0);
    const i32 dz = Coord(to, 2) - Coord(from, 2);
    return static_cast<u32>(ratan2(static_cast<f32>(dx), static_cast<f32>(dz))) & 0xFFF;
}

// Posts a nonzero low byte, or takes and clears what was posted.
u32 Latch_74B16C(u32 value) noexcept {
    const u8 v = static_cast<u8>(value);
    if (v != 0) {
        g_set_u8(kSplashFoot, v);
        return 0;
    }
    const u8 posted = g_u8(kSplashFoot);
    g_set_u8(kSplashFoot, 0);
    return posted;
}
