// Angles, distances, local moves and the splash latch.
#include "gfx/core/motion_math.h"

#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/object_record.h"

namespace {

// One coordinate of a point, widened.
i32 Coord(GuestAddr point, u32 axis) noexcept { return g_i16(point + 2 * axis); }

// The absolute difference of one coordinate of two points.
u32 AbsDiff(GuestAddr a, GuestAddr b, u32 axis) noexcept {
    const i32 d = Coord(b, axis) - Coord(a, axis);
    return static_cast<u32>(d < 0 ? -d : d);
}

// A 12-bit angle read as signed: -2048..2047.
i32 Signed12(i32 a) noexcept { return static_cast<i32>(static_cast<u32>(a) << 20) >> 20; }

}  // namespace

// (b - a) kept to 12 bits, bit 11 the sign.
i32 Angle_Diff(i32 a, i32 b) noexcept { return Signed12(b - a); }

// The turn from the angle to the point's yaw.
i32 Angle_DiffTo(GuestAddr from, GuestAddr to, i32 angle) noexcept {
    return Signed12(static_cast<i32>(Angle_XZ(from, to)) - angle);
}

// ratan2 of (dx, dz), kept to 12 bits.
u32 Angle_XZ(GuestAddr from, GuestAddr to) noexcept {
    const i32 dx = Coord(to, 0) - Coord(from, 0);
    const i32 dz = Coord(to, 2) - Coord(from, 2);
    return static_cast<u32>(ratan2(static_cast<f32>(dx), static_cast<f32>(dz))) & 0xFFF;
}

// The 12-bit difference d: forward by min(d, step) when bit 11 is clear, else
// backward by d - 4096 limited to -step.
i32 Angle_Approach(i32 current, i32 step, i32 target) noexcept {
    const i32 d = (target - current) & 0xFFF;
    i32 turn;
    if ((d & 0x800) == 0) {
        turn = d <= step ? d : step;
    } else {
        const i32 e = d - 4096;
        turn = e >= -step ? e : -step;
    }
    return static_cast<i16>(turn);
}

// A remaining difference of exactly half a turn turns forward.
i32 Angle_TurnMax(GuestAddr from, GuestAddr to, i32 angle, i32 step) noexcept {
    const i32 d = (static_cast<i32>(Angle_XZ(from, to)) - angle) & 0xFFF;
    const i32 rest = (d & 0x800) != 0 ? 4096 - d : d;
    const i32 turn = rest < 2 * step ? rest : step;
    return d <= 2048 ? turn : -turn;
}

// A target beyond +limit is reached turning forward only, one beyond -limit
// turning backward only. Standing on the target is no turn on either side.
i32 Angle_ApproachLim(i32 current, i32 step, i32 target, i32 limit) noexcept {
    const i32 t = Signed12(target);
    if (t >= -limit && t <= limit) return Angle_Approach(current, step, target);
    const i32 d = (target - current) & 0xFFF;
    if (t > limit) return static_cast<i16>(d < step ? d : step);
    if (d == 0) return 0;
    const i32 e = d - 4096;
    return static_cast<i16>(e > -step ? e : -step);
}

// Steps the 16-bit value toward the target, never past it.
u32 Value_Approach(GuestAddr value, i32 step, i32 target) noexcept {
    const i32 v = g_i16(value);
    const i32 want = static_cast<i16>(target);
    if (v == want) return 1;
    i32 next;
    if (v < want) next = v + step >= want ? want : v + step;
    else next = v - step <= want ? want : v - step;
    g_set_i16(value, static_cast<i16>(next));
    return static_cast<i16>(next) == want ? 1 : 0;
}

// yaw += the short turn toward the point's direction, unmasked.
void Obj_TurnToPoint(GuestAddr object, i32 step, GuestAddr point) noexcept {
    ObjectRecord& o = ObjAt(object);
    const i32 want = static_cast<i32>(Angle_XZ(object + offsetof(ObjectRecord, x), point));
    o.yaw = static_cast<i16>(o.yaw + Angle_Approach(o.yaw, step, want));
}

// Squares of the absolute x and z differences, 32-bit sum.
u32 Dist2_XZ(GuestAddr a, GuestAddr b) noexcept {
    const u32 dx = AbsDiff(a, b, 0), dz = AbsDiff(a, b, 2);
    return dx * dx + dz * dz;
}

// The integer root refined by one Newton step (unsigned division).
u32 Sqrt_Refined(u32 n) noexcept {
    const u32 r = static_cast<u32>(SquareRoot0(static_cast<i32>(n)));
    return r == 0 ? 0 : (r + n / r) >> 1;
}

// The 32-bit sum of the squared absolute differences, refined root.
u32 Camera_Distance(GuestAddr a, GuestAddr b) noexcept {
    const u32 dx = AbsDiff(a, b, 0), dy = AbsDiff(a, b, 1), dz = AbsDiff(a, b, 2);
    return Sqrt_Refined(dx * dx + dy * dy + dz * dz);
}

// Pitch from the height difference over the x/z distance, yaw turned round.
void Angles_LookAt(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
    const u32 h = Sqrt_Refined(Dist2_XZ(a, b));
    const i32 dx = Coord(b, 0) - Coord(a, 0);
    const i32 dy = Coord(b, 1) - Coord(a, 1);
    const i32 dz = Coord(b, 2) - Coord(a, 2);
    const i32 pitch = ratan2(static_cast<f32>(dy), static_cast<f32>(h));
    const i32 yaw = ratan2(static_cast<f32>(dx), static_cast<f32>(dz)) + 2048;
    g_set_i16(out, static_cast<i16>(pitch));
    g_set_i16(out + 2, static_cast<i16>(yaw));
    g_set_i16(out + 4, 0);
}

// The vector turned into the object's frame, added coordinate by coordinate.
void Obj_MoveLocal(GuestAddr object, GuestAddr vector) noexcept {
    const GuestAddr v = Scratch_Alloc(sizeof(ShortVector));
    ApplyMatrixSV(object + offsetof(ObjectRecord, world), vector, v);
    ObjectRecord& o = ObjAt(object);
    o.x = static_cast<i16>(o.x + g_i16(v));
    o.y = static_cast<i16>(o.y + g_i16(v + 2));
    o.z = static_cast<i16>(o.z + g_i16(v + 4));
    Scratch_Free(sizeof(ShortVector));
}

// A rotation of (0, angle, 0) applied to the vector.
void Vec_RotY(GuestAddr out, GuestAddr in, i32 angle) noexcept {
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr angles = Scratch_Alloc(sizeof(ShortVector));
    g_set_i16(angles, 0);
    g_set_i16(angles + 2, static_cast<i16>(angle));
    g_set_i16(angles + 4, 0);
    RotMatrix(angles, m);
    ApplyMatrixSV(m, in, out);
    Scratch_Free(sizeof(ShortVector));
    Scratch_Free(sizeof(GeomMatrix));
}

// The speed split along the pitch toward the point: nothing sideways.
void Vec_Toward(GuestAddr from, GuestAddr to, u32 speed, GuestAddr out) noexcept {
    const i32 s = static_cast<i32>(speed & 0xFFFF);
    const i32 dx = Coord(to, 0) - Coord(from, 0);
    const i32 dy = Coord(to, 1) - Coord(from, 1);
    const i32 dz = Coord(to, 2) - Coord(from, 2);
    const i32 flat = SquareRoot0(dx * dx + dz * dz);
    const i32 p = ratan2(static_cast<f32>(dy), static_cast<f32>(flat));
    g_set_i16(out, 0);
    g_set_i16(out + 2, static_cast<i16>((s * rsin(p)) >> 12));
    g_set_i16(out + 4, static_cast<i16>((s * rcos(p)) >> 12));
}

// Posts a nonzero low byte, or takes and clears what was posted.
u32 FootSplash_Latch(u32 value) noexcept {
    const u8 v = static_cast<u8>(value);
    if (v != 0) {
        g_set_u8(kSplashFoot, v);
        return 0;
    }
    const u8 posted = g_u8(kSplashFoot);
    g_set_u8(kSplashFoot, 0);
    return posted;
}
