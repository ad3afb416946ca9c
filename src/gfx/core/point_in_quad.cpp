// The x/z point-in-quad test: four edge-side tests with 32-bit products.
#include "gfx/core/point_in_quad.h"

#include "guest/memory.h"

namespace {

// One corner of a quad, widened for the products.
struct Xz {
    i32 x, z;
};
// Corner k of the quad.
Xz Corner(GuestAddr quad, u32 k) noexcept { return {g_i16(quad + 4 * k), g_i16(quad + 4 * k + 2)}; }

}  // namespace

// The point is inside when it lies on the inner side of the edges 0-1, 0-3,
// 2-1 and 2-3 (or on one of them). The products wrap as 32-bit values.
u32 PointInQuad(GuestAddr point, GuestAddr quad) noexcept {
    const i32 px = g_i16(point), pz = g_i16(point + 4);
    const Xz c0 = Corner(quad, 0), c1 = Corner(quad, 1), c2 = Corner(quad, 2), c3 = Corner(quad, 3);
    if ((c1.x - c0.x) * (pz - c0.z) > (c1.z - c0.z) * (px - c0.x)) return 0;
    if ((pz - c0.z) * (c3.x - c0.x) < (c3.z - c0.z) * (px - c0.x)) return 0;
    if ((c1.x - c2.x) * (pz - c2.z) < (c1.z - c2.z) * (px - c2.x)) return 0;
    return (c3.x - c2.x) * (pz - c2.z) <= (c3.z - c2.z) * (px - c2.x) ? 1 : 0;
}
