// Floor and ceiling heights, outline inside tests, ray queries against the
// walls and the effect objects' wall hits.
#include "world/floors.h"

#include <algorithm>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/collision_data.h"
#include "state/effect_object.h"
#include "state/object_record.h"
#include "world/collision.h"

using coll::Pt;
using coll::Seg;
using coll::W;

namespace {

constexpr i32 kFarZ = 31999;  // the end of the inside-test and axis rays
constexpr i32 kRayLength = 30000;
constexpr i32 kRayLimit = 31900;  // a wall ray's end stays within +-31900
constexpr u32 kNoWall = 0x7FFFFFFF;
constexpr u32 kEffPassesMarked = 1u << 6;  // EffectObject::flags: passes walls marked passable

struct Point3 {
    i32 x, y, z;
};
Point3 ReadPoint(GuestAddr a) noexcept { return {g_i16(a), g_i16(a + 2), g_i16(a + 4)}; }

// The bottom and top heights of a group's layer bits; false when it has none.
bool LayerHeights(u16 layers, i32& bottom, i32& top) noexcept {
    if (layers == 0) return false;
    i32 low = 0, high = 15;
    while (!((layers >> low) & 1)) ++low;
    while (!((layers >> high) & 1)) --high;
    bottom = -low * 1000;
    top = -(high + 1) * 1000;
    return true;
}

// The coordinate at height h on the line through p2 and p1 (p1.y != p2.y).
i32 AtHeight(i32 c1, i32 c2, i32 y1, i32 y2, i32 h) noexcept {
    return W(c2 + static_cast<i64>(coll::Div(W(static_cast<i64>(c1 - c2) * (h - y2)), y1 - y2)));
}

// The height of a ramp group where the vertical line at coordinate c crosses
// it in the (coordinate, height) plane; 0 when c lies off the ramp.
i32 RampHeight(GuestAddr group, const CollGroupHeader& h, i32 bottom, i32 top, i32 c) noexcept {
    const u32 n = h.count;
    const bool along_x = (h.kind & kCollKindRampAxisX) != 0;
    auto coord = [&](u32 k) -> i32 {
        const GuestAddr p = Coll_PointAddr(group, n, k);
        return along_x ? g_i16(p) : g_i16(p + 2);
    };
    i32 lo = coord(0), hi = lo;
    for (u32 k = 1; k < n; ++k) {
        lo = std::min(lo, coord(k));
        hi = std::max(hi, coord(k));
    }
    const Seg ramp = (h.kind & kCollKindRampDir) ? Seg{hi, bottom, lo, top} : Seg{hi, top, lo, bottom};
    Pt at;
    coll::Cross(ramp, {c, bottom, c, top}, at);
    return at.z;
}

// Squared x/z distance, 32-bit unsigned.
u32 Dist2(i32 ax, i32 az, i32 bx, i32 bz) noexcept {
    const u32 dx = static_cast<u32>(bx - ax), dz = static_cast<u32>(bz - az);
    return dx * dx + dz * dz;
}

// In use, not masked and on the layer: what the wall rays test.
bool RayGroup(const CollGroupHeader& h, u32 mask, i32 layer) noexcept {
    return h.kind != 0 && !(h.mask & mask) && Coll_OnLayer(h.layers, layer);
}

// Edges of a group's outline that a ray meets, by the vertex rule.
u32 RayCount(GuestAddr group, const Seg& ray) noexcept {
    const u32 n = Coll_Header(group).count;
    u32 count = 0;
    for (u32 k = 0; k < n; ++k) {
        const Seg e = coll::GroupSeg(group, n, k);
        if (!coll::Intersect(ray, e)) continue;
        if (e.x1 == ray.x1) continue;
        if (e.x2 != ray.x1) {
            ++count;
            continue;
        }
        // The edge ends on the line: the outline's next point off the line
        // tells whether it passes through or only touches.
        u32 j = k + 2;
        bool wrapped = false, found = false;
        i32 x = 0;
        for (u32 steps = 0; steps <= n + 1; ++steps, ++j) {
            if (j > n) {
                if (wrapped) break;
                j = 0;
                wrapped = true;
            }
            x = g_i16(Coll_PointAddr(group, n, j));
            if (x != ray.x1) {
                found = true;
                break;
            }
        }
        if (found && ((x < ray.x1) != (e.x1 < ray.x1))) ++count;
        if (wrapped) break;
    }
    return count;
}

// The height met, as a 32-bit value (32000 when moving up meets none).
i32 FloorHeight(GuestAddr p1, GuestAddr p2, u32 mask, u8* flags) noexcept {
    if (flags) *flags = 0;
    mask |= kCollMaskNotFloor;
    const Point3 a = ReadPoint(p1), b = ReadPoint(p2);
    const bool down = a.y < b.y;
    i32 result = down ? -32000 : 32000;
    const GuestAddr list = Coll_List();
    for (i32 g = static_cast<i32>(Coll_GroupCount(list)) - 1; g >= 0; --g) {
        const GuestAddr group = Coll_Group(list, static_cast<u32>(g));
        const CollGroupHeader& h = Coll_Header(group);
        if (h.kind == 0 || (h.mask & mask)) continue;
        i32 bottom = 0, top = 0;
        if (!LayerHeights(h.layers, bottom, top)) continue;  // on no layer: no height at all
        i32 height;
        if (h.kind & kCollKindRamp) {
            height = RampHeight(group, h, bottom, top, (h.kind & kCollKindRampAxisX) ? a.x : a.z);
        } else if (h.kind & kCollKindFlat) {
            height = bottom;
        } else {
            height = down ? bottom : top;
        }
        if (!down) height += (h.height & 0xF) * 100;
        i32 x = a.x, z = a.z;
        if (a.y != b.y) {
            x = AtHeight(a.x, b.x, a.y, b.y, height);
            z = AtHeight(a.z, b.z, a.y, b.y, height);
        }
        if (!(RayCount(group, {x, z, x, kFarZ}) & 1)) continue;
        const bool take = down ? (height < b.y && height > result) : (height >= b.y && height < result);
        if (take) {
            result = height;
            if (flags) *flags = h.mask;
        }
    }
    return result;
}

}  // namespace

u32 Poly_RayCount(GuestAddr group, GuestAddr ray) noexcept { return RayCount(group, coll::ReadSeg(ray)); }

u32 Floor_Height(GuestAddr p1, GuestAddr p2, u32 mask, GuestAddr out) noexcept {
    u8 flags = 0;
    const i32 h = FloorHeight(p1, p2, mask, &flags);
    if (out) g_set_u8(out, flags);
    return h == 32000 ? 0 : static_cast<u16>(h);
}

u32 Floor_Cross(GuestAddr p1, GuestAddr p2, GuestAddr out, u32 mask) noexcept {
    const Point3 a = ReadPoint(p1), b = ReadPoint(p2);
    // Within one hundred nothing is searched; this also keeps a.y != b.y below.
    if (a.y / 100 == b.y / 100) return kFloorNone;
    u8 flags = 0;
    const i32 raw = FloorHeight(p1, p2, mask, &flags);
    const i32 h = static_cast<i16>(raw == 32000 ? 0 : raw);
    if (a.y < b.y ? h < a.y : h > a.y) return kFloorNone;
    g_set_i16(out, static_cast<i16>(AtHeight(a.x, b.x, a.y, b.y, h)));
    g_set_i16(out + 2, static_cast<i16>(h));
    g_set_i16(out + 4, static_cast<i16>(AtHeight(a.z, b.z, a.y, b.y, h)));
    return (flags & kCollMaskSpecial) ? kFloorSpecial : 0;
}

u32 Wall_Dist(GuestAddr obj, i32 angle, u32 mask) noexcept {
    const ObjectRecord& o = ObjAt(obj);
    const Pt v = coll::Turned(kRayLength, (angle + o.yaw) & 0xFFF);
    const Seg ray{o.x, o.z, std::clamp(o.x + v.x, -kRayLimit, kRayLimit), std::clamp(o.z + v.z, -kRayLimit, kRayLimit)};
    u32 best = kNoWall;
    const GuestAddr list = Coll_List();
    for (i32 g = static_cast<i32>(Coll_GroupCount(list)) - 1; g >= 0; --g) {
        const GuestAddr group = Coll_Group(list, static_cast<u32>(g));
        const CollGroupHeader& h = Coll_Header(group);
        if (!RayGroup(h, mask, o.floor_layer)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            Pt p;
            if (!coll::Cross(ray, coll::GroupSeg(group, h.count, k), p)) continue;
            best = std::min(best, Dist2(o.x, o.z, p.x, p.z));
        }
    }
    return best;
}

u32 Wall_Farthest(GuestAddr obj, GuestAddr out, u32 mask) noexcept {
    const ObjectRecord& o = ObjAt(obj);
    const Seg rays[4] = {{o.x, o.z, o.x, kFarZ},
                         {o.x, o.z, kFarZ, o.z},
                         {o.x, o.z, o.x, -kFarZ},
                         {o.x, o.z, -kFarZ, o.z}};
    u32 dist[4] = {kNoWall, kNoWall, kNoWall, kNoWall};
    Pt at[4] = {};
    const GuestAddr list = Coll_List();
    for (i32 g = static_cast<i32>(Coll_GroupCount(list)) - 1; g >= 0; --g) {
        const GuestAddr group = Coll_Group(list, static_cast<u32>(g));
        const CollGroupHeader& h = Coll_Header(group);
        if (!RayGroup(h, mask, o.floor_layer)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const Seg w = coll::GroupSeg(group, h.count, k);
            for (int r = 0; r < 4; ++r) {
                Pt p;
                if (!coll::Cross(rays[r], w, p)) continue;
                const u32 d = Dist2(o.x, o.z, p.x, p.z);
                if (d < dist[r]) {
                    dist[r] = d;
                    at[r] = p;
                }
            }
        }
    }
    // Ray 0 first; a later ray wins only when strictly farther.
    int best = 0;
    for (int r = 1; r < 4; ++r)
        if (dist[r] > dist[best]) best = r;
    g_set_i16(out, static_cast<i16>(at[best].x));
    g_set_i16(out + 2, 0);
    g_set_i16(out + 4, static_cast<i16>(at[best].z));
    return 0;
}

u32 Eff_WallHit(u32 effect) noexcept {
    const EffectObject& e = EffAt(effect);
    if (e.x == e.prev_x && e.z == e.prev_z) return 0;
    const Seg move{e.prev_x, e.prev_z, e.x, e.z};
    const i32 t = e.y / 100 + 10 * e.floor_layer;
    const u8 classes = e.wall_layer & (kCollMaskEffect3 | kCollMaskEffect4);
    const GuestAddr list = Coll_List();
    const u32 groups = Coll_GroupCount(list);
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        if (!Coll_OnLayer(h.layers, e.floor_layer) || static_cast<i32>(h.height) > t + 10) continue;
        if (h.mask & classes) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const CollSegFlags& f = Coll_SegFlags(group, k);
            if (!(f.bits & kSegSolid)) continue;
            if ((f.bits & kSegPassable) && (e.flags & kEffPassesMarked)) continue;
            if (f.mask & classes) continue;
            const Seg w = coll::GroupSeg(group, h.count, k);
            if (coll::Intersect(move, w) && coll::Side(move.x1, move.z1, w)) return 1 + (g << 24) + (k << 16);
        }
    }
    return 0;
}

VSN_ROUTINE_TABLE(world_floors, VSN_ROUTINE(Eff_WallHit));
