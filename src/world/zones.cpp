// Line-of-sight tests against the walls, the zone search and the per-frame
// zone tracking.
#include "world/zones.h"

#include <algorithm>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/objects.h"

using coll::Seg;
using coll::W;

namespace {

// Objects find their way to a target through a graph of at most 16 zones, using line tests against
// the collision groups to tell what they can reach directly. The target is placed in a zone first,
// then path lengths from that zone are written to the shared node table, and only then can other
// objects be tracked against it. Because the search starts at the target, each node's previous
// zone is the next step toward it. Every tracking result lands in the object's own zone,
// zone_distance and zone_target fields.
constexpr u32 kFightStepOneZone = 1u << 2;  // ObjectRecord::fight_flags
constexpr u32 kFightFloorsBlock = 1u << 4;
constexpr u32 kFightSkipPassable = 1u << 5;
constexpr u32 kMaxPathSteps = kZoneNodeCount;  // a walk toward the target's zone ends here at the latest

// The zones the room's table provides: its count, at most 16, 0 for none.
i32 UsedZones(GuestAddr table) noexcept {
    if (table == 0) return 0;
    return std::clamp<i32>(g_i16(table), 0, kZoneNodeCount);
}
const ZoneRecord& ZoneAt(GuestAddr table, i32 z) noexcept {
    return g_ref<ZoneRecord>(table + kZoneTableHeader + sizeof(ZoneRecord) * static_cast<u32>(z));
}
ZoneNode& NodeAt(GuestAddr nodes, i32 z) noexcept {
    return g_ref<ZoneNode>(nodes + sizeof(ZoneNode) * static_cast<u32>(z));
}

// The address of x serves as a point: y and z are read at +2 and +4. CentreOf yields the same
// layout, so objects, zone centres and scratch points can all be given to the line tests.
GuestAddr PosOf(GuestAddr obj) noexcept { return obj + offsetof(ObjectRecord, x); }
GuestAddr CentreOf(GuestAddr table, i32 z) noexcept {
    return table + kZoneTableHeader + sizeof(ZoneRecord) * static_cast<u32>(z) + offsetof(ZoneRecord, x);
}

// Only x and z are taken; height enters the line tests through the layers of the two ends.
Seg LineOf(GuestAddr a, GuestAddr b) noexcept { return {g_i16(a), g_i16(a + 4), g_i16(b), g_i16(b + 4)}; }

// SquareRoot0 of the 32-bit squared x/z distance between two objects.
u32 FlatDistance(const ObjectRecord& a, const ObjectRecord& b) noexcept {
    // The squares are formed in 64 bits because a difference of 60000 already gives 3600000000,
    // more than an i32 holds.
    const i32 dx = b.x - a.x, dz = b.z - a.z;
    return static_cast<u32>(SquareRoot0(W(static_cast<i64>(dx) * dx + static_cast<i64>(dz) * dz)));
}

// In stage 9, room 3 the distances are scaled to the object's size.
void ScaleForRoom(ObjectRecord& o) noexcept {
    if (Gs().stage != 9 || Gs().room != 3) return;
    // A scale_x of 4096 gives a divisor of 16 and leaves the distance as it is; 8192 gives 32 and
    // halves it. Scales below 256 would give 0, hence the floor of 1.
    u32 div = static_cast<u32>(o.scale_x >> 8);
    if (div == 0) div = 1;
    o.zone_distance = o.zone_distance * 16 / div;
}

}  // namespace

u32 Seg_HitDet(GuestAddr a, GuestAddr b, GuestAddr out) noexcept {
    i32 det = 0;
    if (!coll::HitDet(coll::ReadSeg(a), coll::ReadSeg(b), det)) return 0;
    // The determinant is written only on a hit; on a miss the caller's value at out is untouched.
    g_set_i32(out, det);
    return 1;
}

u32 Wall_Between(GuestAddr a, GuestAddr b) noexcept {
    const GuestAddr list = Coll_List();
    const u32 groups = Coll_GroupCount(list);
    const Seg line = LineOf(a, b);
    const i32 la = Coll_LayerOf(g_i16(a + 2)), lb = Coll_LayerOf(g_i16(b + 2));
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        if (!(h.kind & 1) || (h.mask & kCollMaskNoSight)) continue;
        // A group counts when it lies on the layer of either end, so a line between two floors is
        // tested against the walls of both.
        if (!Coll_OnLayer(h.layers, la) && !Coll_OnLayer(h.layers, lb)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const CollSegFlags& f = Coll_SegFlags(group, k);
            if (!(f.bits & kSegSolid) || (f.mask & kCollMaskNoSight)) continue;
            i32 det = 0;
            // A crossing blocks sight whatever the sign of det, unlike in Line_Blocked, which
            // needs it above 0.
            if (coll::HitDet(line, coll::GroupSeg(group, h.count, k), det)) return 1;
        }
    }
    return 0;
}

u32 Line_Blocked(GuestAddr obj, GuestAddr from, GuestAddr to, u32 skip) noexcept {
    // The mover's wall class is the mask here: groups and segments sharing a bit with it do not
    // stop this object, so the same line can be blocked for one object and open for another.
    const u32 mask = Mover_WallClass(obj, true);
    const GuestAddr list = Coll_List();
    const Seg line = LineOf(from, to);
    const i32 lf = Coll_LayerOf(g_i16(from + 2)), lt = Coll_LayerOf(g_i16(to + 2));
    for (i32 g = static_cast<i32>(Coll_GroupCount(list)) - 1; g >= 0; --g) {
        const GuestAddr group = Coll_Group(list, static_cast<u32>(g));
        const CollGroupHeader& h = Coll_Header(group);
        if (h.kind == 0 || (h.mask & mask)) continue;
        if (!Coll_OnLayer(h.layers, lf) && !Coll_OnLayer(h.layers, lt)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const CollSegFlags& f = Coll_SegFlags(group, k);
            if (f.bits == 0 || (f.bits & kSegNoLine) || (f.mask & mask)) continue;
            // A nonzero skip lets the line pass through passable segments; Zone_Find and the path
            // walk in Zone_Track ask for that.
            if (skip != 0 && (f.bits & kSegPassable)) continue;
            i32 det = 0;
            if (coll::HitDet(line, coll::GroupSeg(group, h.count, k), det) && det > 0) return 1;
        }
    }
    if (!(ObjAt(obj).fight_flags & kFightFloorsBlock)) return 0;
    const GuestAddr point = Scratch_Alloc(8);
    const u32 r = Floor_Cross(to, from, point, mask);
    // The floor blocks when the line crosses one at a height other than that of the goal. The
    // point must be read before the scratch space is given back.
    const bool blocked = r != kFloorNone && g_i16(point + 2) != g_i16(to + 2);
    Scratch_Free(8);
    return blocked;
}

u32 Zone_Find(GuestAddr obj) noexcept {
    ObjectRecord& o = ObjAt(obj);
    const GuestAddr table = Gs().zones;
    const i32 count = UsedZones(table);
    // These values stand when the room has no zones: zone 0 with no path, and the result 1.
    o.zone = 0;
    o.zone_distance = kNoPath;
    if (count == 0) return 1;

    // Distances stay indexed by zone and only the order list is sorted: distances 50, 20, 20 give
    // the order 1, 2, 0.
    u32 dist[kZoneNodeCount];
    i32 order[kZoneNodeCount];
    for (i32 i = 0; i < count; ++i) {
        dist[i] = Dist2_XZ(PosOf(obj), CentreOf(table, i));
        order[i] = i;
    }
    // Nearest first; equal distances keep their zone order.
    for (i32 pass = 0; pass < count - 1; ++pass)
        for (i32 j = 0; j < count - 1 - pass; ++j)
            if (dist[order[j]] > dist[order[j + 1]]) std::swap(order[j], order[j + 1]);

    for (i32 s = 0; s < count; ++s) {
        const i32 z = order[s];
        const u16 layer = ZoneAt(table, z).layer;
        // A zone qualifies only on the object's own floor layer, unless it is marked as valid on
        // any layer.
        if (layer != static_cast<u16>(o.floor_layer) && layer != kZoneAnyLayer) continue;
        if (Line_Blocked(obj, PosOf(obj), CentreOf(table, z), 1)) continue;
        o.zone = static_cast<i16>(z);
        // This is the value from Dist2_XZ as it stands, whereas Zone_Track later stores a square
        // root plus a path length.
        o.zone_distance = dist[z];
        return 0;
    }
    // When no zone on the right layer can be reached in a line, the nearest one is taken
    // regardless of walls and floors. The result 1 tells Zone_Track not to follow a path from it.
    o.zone = static_cast<i16>(order[0]);
    o.zone_distance = dist[order[0]];
    return 1;
}

void Zone_SetTarget(GuestAddr obj, i32 z) noexcept {
    const GuestAddr table = Gs().zones;
    // A zone number outside the table leaves the previous target in place.
    if (z < 0 || z >= UsedZones(table)) return;
    ObjectRecord& o = ObjAt(obj);
    const ZoneRecord& zr = ZoneAt(table, z);
    o.zone_target[0] = zr.x;
    // A zone for any layer has no height of its own to aim at, so the object keeps its present y.
    o.zone_target[1] = zr.layer == kZoneAnyLayer ? o.y : zr.y;
    o.zone_target[2] = zr.z;
}

// Dijkstra from the object's zone. The scans run from the highest zone down
// with strict comparisons, so equal lengths pick the higher zone; a round
// that finds no reachable node left takes the zone chosen before again.
void Zone_Paths(GuestAddr obj, GuestAddr nodes) noexcept {
    // All 16 nodes are reset before the early return, so no lengths from an earlier target remain.
    // The start node's previous stays 0, which is not a step: a walk has to stop at the target's
    // zone.
    for (u32 i = 0; i < kZoneNodeCount; ++i) NodeAt(nodes, static_cast<i32>(i)) = {0, 0, kNoPath};
    const GuestAddr table = Gs().zones;
    const i32 count = UsedZones(table);
    const i32 start = ObjAt(obj).zone;
    if (count == 0 || start < 0 || start >= count) return;
    NodeAt(nodes, start).length = 0;
    // A table of more than 16 zones lists path lengths for neighbours up to
    // bit 31: they are read past so the lengths stay with their zones.
    const i32 top = std::min<i32>(g_i16(table), 32) - 1;
    i32 c = 0;
    for (i32 round = 0; round < count; ++round) {
        u32 best = kNoPath;
        for (i32 i = count - 1; i >= 0; --i) {
            const ZoneNode& node = NodeAt(nodes, i);
            if (!node.done && node.length < best) {
                best = node.length;
                c = i;
            }
        }
        ZoneNode& nc = NodeAt(nodes, c);
        nc.done = 1;
        const ZoneRecord& zr = ZoneAt(table, c);
        // The lengths are packed, one u16 per set neighbour bit, from the highest bit down. With
        // bits 4 and 1 set, the first length belongs to zone 4 and the second to zone 1, so the
        // pointer must advance before a neighbour is skipped.
        GuestAddr length = table + zr.lengths;
        for (i32 n = top; n >= 0; --n) {
            if (!((zr.neighbours >> n) & 1)) continue;
            const u32 step = g_u16(length);
            length += 2;
            if (n >= count) continue;
            ZoneNode& nn = NodeAt(nodes, n);
            if (nn.done) continue;
            const u32 sum = nc.length + step;
            // The strict comparison keeps the first route found among equal ones, and makes a
            // repeated round on the same zone change nothing.
            if (sum < nn.length) {
                nn.length = sum;
                nn.previous = static_cast<u16>(c);
            }
        }
    }
}

void Zone_Track(GuestAddr obj, GuestAddr target) noexcept {
    ObjectRecord& o = ObjAt(obj);
    const ObjectRecord& t = ObjAt(target);
    const GuestAddr table = Gs().zones;
    const i32 count = UsedZones(table);
    const u32 skip = (o.fight_flags & kFightSkipPassable) ? 1 : 0;
    // With no zones, or with a clear line to the target, the object heads straight for it: it
    // takes over the target's zone, and zone_heading 0 marks the direct approach.
    if (count == 0 || !Line_Blocked(obj, PosOf(obj), PosOf(target), skip)) {
        o.zone_heading = 0;
        o.zone = t.zone;
        o.zone_distance = FlatDistance(o, t);
        o.zone_target[0] = t.x;
        o.zone_target[1] = t.y;
        o.zone_target[2] = t.z;
        return;
    }
    // Zone_Find has already stored the nearest zone when it fails, so the object only aims at that
    // centre and no path is used.
    if (Zone_Find(obj)) {
        Zone_SetTarget(obj, o.zone);
        return;
    }
    i32 d;
    if (o.fight_flags & kFightStepOneZone) {
        d = NodeAt(kZoneNodes, o.zone).previous;
    } else {
        // Along the path toward the target's zone, as far as the object can see.
        d = o.zone;
        const GuestAddr point = Scratch_Alloc(8);
        for (u32 step = 0; step < kMaxPathSteps; ++step) {
            // o.zone serves as the cursor of the walk and d holds the last zone seen. On a path 5,
            // 3, 1 with zone 1 behind a wall, d ends at 3 while o.zone is already 1, which is why
            // o.zone is set from d afterwards.
            const i32 z = o.zone;
            if (z < 0 || z >= count) break;
            const ZoneRecord& zr = ZoneAt(table, z);
            g_set_i16(point, zr.x);
            g_set_i16(point + 2, zr.layer == kZoneAnyLayer ? o.y : zr.y);
            g_set_i16(point + 4, zr.z);
            if (Line_Blocked(obj, PosOf(obj), point, 1)) break;
            d = z;
            if (d == t.zone) break;
            o.zone = static_cast<i16>(NodeAt(kZoneNodes, d).previous);
        }
        Scratch_Free(8);
    }
    o.zone = static_cast<i16>(d);
    o.zone_heading = 1;
    // The estimate adds the straight distance to the target and the path length left from the
    // chosen zone.
    o.zone_distance = FlatDistance(o, t) + NodeAt(kZoneNodes, d).length;
    Zone_SetTarget(obj, d);
}

void Zone_TrackPoint(GuestAddr obj, GuestAddr point) noexcept {
    // A fixed record plays the target, so the point goes through the same steps as an object. Its
    // zone and paths must be ready before Zone_Track reads them. The shared node table then
    // describes this point until Zone_Paths runs again.
    ObjectRecord& r = ObjAt(kZonePointRecord);
    r.x = g_i16(point);
    r.y = g_i16(point + 2);
    r.z = g_i16(point + 4);
    r.floor_layer = static_cast<i16>(Coll_LayerOf(r.y));
    Zone_Find(kZonePointRecord);
    Zone_SetTarget(kZonePointRecord, r.zone);
    Zone_Paths(kZonePointRecord, kZoneNodes);
    Zone_Track(obj, kZonePointRecord);
    ScaleForRoom(ObjAt(obj));
}

u32 Zone_Update(u32 obj) noexcept {
    ObjectRecord& o = ObjAt(obj);
    // A body part may stand for the object; a chain too short for it leaves
    // the object's own position.
    const i16 saved[3] = {o.x, o.y, o.z};
    bool moved = false;
    if (o.flags & kObjOnPart) {
        const GuestAddr part = Obj_Part(o.parts, o.zone_part);
        if (part != 0) {
            const PartRecord& p = PartAt(part);
            o.x = p.x;
            o.y = p.y;
            o.z = p.z;
            moved = true;
        }
    }
    Zone_Find(obj);
    Zone_SetTarget(obj, o.zone);
    Zone_Paths(obj, kZoneNodes);

    const GuestAddr base = Gs().objects, stand_in = Gs().player_standin;
    // The loop runs from the last object down to 1 and leaves out slot 0: a count of 4 visits 3, 2
    // and 1, and a count of 0 or 1 visits none.
    for (u32 j = ObjectCount(); j-- > 1;) {
        const GuestAddr slot = base + j * kObjectSize;
        const u32 flags = ObjAt(slot).flags;
        if (!(flags & kObjActive) || (flags & kObjNotZoneTracked) || slot == stand_in) continue;
        Zone_Track(slot, obj);
        ScaleForRoom(ObjAt(slot));
    }
    // The real position returns only after the loop, since each Zone_Track call reads the target's
    // position from this record.
    if (moved) {
        o.x = saved[0];
        o.y = saved[1];
        o.z = saved[2];
    }
    return 0;
}

VSN_ROUTINE_TABLE(world_zones, VSN_ROUTINE(Zone_Update));
