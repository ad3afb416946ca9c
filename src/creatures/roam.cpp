// The roaming animal (see the header).
#include "creatures/roam.h"

#include <array>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/collision_data.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/objects.h"
#include "world/zones.h"

namespace {

// The story group holds the flags that close exits and open the special exit. The room group holds
// one flag per hiding place, indexed by the node's number, plus flag 31.
constexpr u32 kFlagGroupStory = 6, kFlagGroupRoom = 7;
constexpr u32 kFlagSpecialExitOpen = 108, kFlagSpecialExitUsed = 109;
constexpr u32 kFlagExitA = 106, kFlagExitAlt = 124, kFlagExitB = 105, kFlagExitC = 107;
constexpr u32 kFlagHidingOver = 31;
constexpr u32 kSeRoam = 97;
constexpr u32 kRandomDraws = 52;
constexpr i32 kFleeReach = 2500, kFlightStart = 2500, kFlightMax = 4000;
constexpr i16 kRunSpeed = 120;
// Squared distances, compared directly with Dist2_XZ so that no root is taken: 250000 is 500 units
// and 36000000 is 6000 units.
constexpr u32 kNodeReach2 = 250000;
constexpr u32 kWaitNear2 = 36000000;
constexpr u32 kWallGroup = 13;  // the collision group room 4's exit 2 opens and closes
constexpr u8 kWallMaskBits = 0x60;

ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
GuestAddr Pos(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, x); }
u32 Rand() noexcept { return Rand8() & 0xFF; }

// The node count when the graph was taken at the start, else 0: no routine
// reads nodes before then.
u32 Nodes(GuestAddr actor) noexcept {
    const RoamView& v = RoamAt(actor);
    // A count of 0 makes every loop over the nodes empty and every Valid test fail, so the
    // services need no separate check for a missing graph.
    if (v.nodes == 0 || v.node_count == 0 || v.node_count > kRoamMaxNodes) return 0;
    return v.node_count;
}
GuestAddr NodePos(GuestAddr actor, u32 i) noexcept { return RoamAt(actor).nodes + 8 * i; }
RoamEdge& Edge(GuestAddr actor, u32 i) noexcept { return g_ref<RoamEdge>(RoamAt(actor).edges + 8 * i); }
bool Valid(GuestAddr actor, u32 node) noexcept { return node < Nodes(actor); }

// Indexed by the room number itself; the data at the end of the file fills the entries of rooms 3,
// 4 and 5.
i32 FlightRadius() noexcept { return g_i32(kRoamRadii + 4 * Gs().room); }
u32 Squared(i32 r) noexcept { return static_cast<u32>(r * r); }

// Only a request: Roam_Type disables the object at the end of the frame, so the rest of that frame
// still runs on a live record.
void Remove(GuestAddr actor) noexcept { O(actor).flags |= kObjDisableRequest; }
// An exit's number is its destination room less 3, so number 2 leads to room 5. Roam_Start
// compares roam_room with the room being played, which is how the animal turns up on the other
// side.
void Leave(GuestAddr actor, u32 node) noexcept {
    Gs().roam_room = static_cast<u8>(3 + RoamNodeAt(actor, node).number);
    Remove(actor);
}

// Wall collision comes back with this. Since it runs inside the dispatch, Roam_Type already
// collides the actor in the same frame.
void ToWalk(GuestAddr actor) noexcept {
    ObjectRecord& o = O(actor);
    o.flags &= ~kObjNoWalls;
    o.action = 0;
    o.step = 0;
    o.move[2] = 0;
}

void FaceNode(GuestAddr actor, u32 node) noexcept {
    O(actor).yaw = static_cast<i16>(Angle_XZ(Pos(actor), NodePos(actor, node)));
}

// A node that is no walk target of its own, drawn at most 52 times; the
// fallback node when every draw hit one. `last` gets the last draw.
u32 RandomNode(GuestAddr actor, u32* last) noexcept {
    // The count must not be 0, because it is the divisor below. Roam_Start calls this after
    // checking the graph, Roam_Wait after a Valid test. The result can equal the count when no
    // node is a walk target, so callers must be able to take an index that is out of range.
    const u32 n = Nodes(actor);
    u32 d = 0;
    for (u32 i = 0; i < kRandomDraws; ++i) {
        d = Rand() % n;
        if ((RoamNodeAt(actor, d).flags & kRoamNotWalkTarget) == 0) {
            if (last != nullptr) *last = d;
            return d;
        }
    }
    if (last != nullptr) *last = d;
    return RoamW().fallback;
}

}  // namespace

// Main entry 3, reached when Roam_Start finds the wrong room or an unusable graph. The object is
// disabled in the frame this runs.
u32 Obj_Vanish(u32 object) noexcept {
    O(object).flags |= kObjDisableRequest;
    return 0;
}

// ---- Handler ------------------------------------------------------------------

u32 Roam_Type(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    RoamView& v = RoamAt(actor);
    // The order matters: the position is saved before any movement so that the wall slide can
    // measure the way gone, and the exits are refreshed before the dispatch so that the actions
    // see this frame's closed bits.
    Obj_SavePos(actor);
    Roam_Exits(actor);
    Dispatch(kRoamMain, kRoamMainEntries, o.state, actor, "creatures: Roam main");
    o.yaw = static_cast<i16>(o.yaw & 0xFFF);
    RotMatrix(actor + offsetof(ObjectRecord, pitch), actor + offsetof(ObjectRecord, world));
    Obj_MoveLocal(actor, actor + offsetof(ObjectRecord, move));
    if (!(o.flags & kObjNoWalls)) {
        // The heading before the collision, kept for the comparison below.
        v.wall_yaw = o.yaw;
        const i16 x = o.x, z = o.z;
        Obj_CollideWalls(actor);
        v.wall_pushed = 0;
        if (o.x != x || o.z != z) {
            // Slide along the wall: face the way the actor actually went,
            // turned a little more when that is where it faced already.
            i32 yaw = static_cast<i32>(Angle_XZ(actor + offsetof(ObjectRecord, prev_x), Pos(actor)));
            // Without the extra 3 the heading would stay as it was and the actor would go on
            // pressing into the wall. The mask wraps it: 4094 + 3 = 4097 becomes 1.
            if (yaw == v.wall_yaw) yaw = (yaw + 3) & 0xFFF;
            o.yaw = static_cast<i16>(yaw);
            // The yaw changed after the first matrix was built, so it is built again before
            // Obj_UpdateMatrix.
            RotMatrix(actor + offsetof(ObjectRecord, pitch), actor + offsetof(ObjectRecord, world));
            v.wall_pushed = 1;
        }
    }
    Obj_UpdateMatrix(actor);
    if (o.flags & kObjDisableRequest) Obj_Disable(actor);
    return 0;
}

// ---- Main entries -------------------------------------------------------------

u32 Roam_Init(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    o.state = 1;
    o.flags = kObjActive;
    // Roam_Path writes only the entries of nodes it reaches, so the table needs defined contents
    // before the first search.
    for (u8& p : RoamW().pred) p = 0;
    Model_Setup(actor, o.model);
    o.cylinders_a = kRoamBody;
    o.hit_spheres = kRoamSphere;
    o.flags |= kObjNoWalls;
    // 0 means no room has been set yet; the animal then begins in room 3.
    if (Gs().roam_room == 0) Gs().roam_room = 3;
    return 0;
}

u32 Roam_Start(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    RoamView& v = RoamAt(actor);
    // The animal lives in one room at a time; in any other, the next frame's Obj_Vanish takes it
    // out.
    if (Gs().roam_room != Gs().room) {
        o.state = 3;
        return 0;
    }
    // The graph comes with the room: one that is missing, empty, too large
    // for the 32-entry tables or not wholly in guest memory leaves the actor
    // out of the room.
    const GuestAddr g = v.graph;
    // The header is two 16-bit counts, so its 4 bytes must lie in guest memory before either is
    // read.
    bool ok = g >= kGuestLow && g <= kGuestEnd - 4;
    u32 n = 0, m = 0;
    if (ok) {
        n = g_u16(g);
        m = g_u16(g + 2);
        // Nodes and edges take 8 bytes each after the header: 10 nodes and 12 edges need 4 + 80 +
        // 96 = 180 bytes. The sum is made in 64 bits so that a high address cannot wrap around and
        // pass.
        ok = n != 0 && n <= kRoamMaxNodes && u64{g} + 4 + 8 * u64{n} + 8 * u64{m} <= kGuestEnd;
    }
    if (!ok) {
        v.node_count = 0;
        v.nodes = 0;
        o.state = 3;
        return 0;
    }
    o.state_word = 4;
    o.health = 0;
    o.flags = 0xAD;
    v.flight = kFlightStart;
    // Set before the RandomNode call below, which divides by the count that Nodes takes from these
    // fields.
    v.node_count = static_cast<u16>(n);
    v.edge_count = static_cast<u16>(m);
    v.nodes = g + 4;
    v.edges = g + 4 + 8 * n;
    RoamWork& w = RoamW();
    // The count itself stands for "none"; otherwise the first node that may be a walk target is
    // taken.
    w.fallback = static_cast<u8>(n);
    for (u32 i = 0; i < n; ++i) {
        if ((RoamNodeAt(actor, i).flags & kRoamNotWalkTarget) == 0) {
            w.fallback = static_cast<u8>(i);
            break;
        }
    }
    u32 last = 0;
    const u32 place = RandomNode(actor, &last);
    // Same as the chosen place unless all 52 draws failed; then this is the last rejected draw,
    // while the place is the fallback.
    v.current = static_cast<u8>(last);
    // With no walk target in the graph the place equals the count, and the actor keeps the
    // position it has.
    if (place < n) {
        o.x = RoamNodeAt(actor, place).x;
        o.z = RoamNodeAt(actor, place).z;
    }
    w.target_count = 0;
    w.exit_count = 0;
    // The count again means "none", and Roam_NextNode refuses it as a target. If several nodes
    // carry the mark, the last one wins.
    w.last_resort = static_cast<u8>(n);
    for (u32 i = 0; i < n; ++i) {
        const u8 f = RoamNodeAt(actor, i).flags;
        // Each node is entered at most once, so a graph within the node limit cannot overrun these
        // lists.
        if (f & (kRoamExit | kRoamHide)) w.targets[w.target_count++] = static_cast<u8>(i);
        if (f & kRoamExit) w.exits[w.exit_count++] = static_cast<u8>(i);
        if (f & kRoamLastResort) w.last_resort = static_cast<u8>(i);
    }
    Anim_Start(actor, 1, 0, 9, 0);
    Se_Play(Gs().objects, kSeRoam);
    return 0;
}

u32 Roam_Normal(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    // State 2 is the one Roam_Bump puts the player in, so a bump is not repeated while it lasts.
    // Action 1 is hiding, where the animal can't be run into.
    if (O(Gs().objects).state != 2 && o.action != 1) Roam_Bump(actor);
    Dispatch(kRoamAct, kRoamActEntries, o.action, actor, "creatures: Roam act");
    // Rand gives 0 to 255, so both 0 and 180 pass: two values in 256, not one in 180.
    if (Rand() % 180 == 0) Se_Play(actor, kSeRoam);
    return 0;
}

// Main entry 2, run for a single frame: it picks an escape route, then hands back to Roam_Normal
// through state 4. A hiding animal, or one with no node in clear line, keeps its current action.
u32 Roam_Hit(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    RoamView& v = RoamAt(actor);
    if (o.action != 1) {
        const GuestAddr out = Scratch_Alloc(4);
        const i32 near = Roam_Nearest(actor, out);
        Scratch_Free(4);
        if (near >= 0) {
            v.current = static_cast<u8>(near);
            // The search starts from the current node, so that must be set first; Roam_NextNode
            // below then reads the result.
            Roam_Path(actor);
            // The nearest open exit or hiding place, node 0 when all are closed.
            const RoamWork& w = RoamW();
            u32 best = 0, best_d = 0;
            bool found = false;
            for (u32 i = 0; i < w.target_count && i < 32; ++i) {
                const u32 t = w.targets[i];
                if (!Valid(actor, t) || (RoamNodeAt(actor, t).flags & kRoamClosed)) continue;
                // Measured straight from the actor, not along the graph, so the chosen target may
                // have the longer route.
                const u32 d = Dist2_XZ(Pos(actor), NodePos(actor, t));
                if (!found || d < best_d) {
                    best = t;
                    best_d = d;
                    found = true;
                }
            }
            v.target = static_cast<u8>(best);
            // This moves the current node one step along the route, so the actor heads for the
            // node after the nearest one, unless the nearest is the target itself.
            if (Roam_NextNode(actor)) {
                FaceNode(actor, v.current);
                o.flags = (o.flags & ~0x18u) | kObjNoWalls;
                o.action = 2;
                o.step = 0;
                o.move[2] = 0;
            } else {
                ToWalk(actor);
            }
        }
    }
    o.state = 4;
    Anim_Step(actor);
    return 0;
}

// ---- Services -----------------------------------------------------------------

void Roam_Exits(GuestAddr actor) noexcept {
    RoamView& v = RoamAt(actor);
    // Counted afresh every frame, and only in room 4. The count is per node, so two nodes that
    // share number 0 add one each; Roam_Wait looks for a count of 3.
    v.closed_exits = 0;
    const u32 n = Nodes(actor);
    if (n == 0) return;
    const RoamWork& w = RoamW();
    const u32 room = Gs().room;
    auto by = [](u32 f) { return Flag_Check(kFlagGroupStory, f) != 0; };
    for (u32 i = 0; i < w.exit_count && i < 32; ++i) {
        const u32 e = w.exits[i];
        if (e >= n) continue;
        RoamNode& node = RoamNodeAt(actor, e);
        auto set = [&](bool closed) {
            node.flags = static_cast<u8>(closed ? node.flags | kRoamClosed : node.flags & ~kRoamClosed);
        };
        const u32 alt = (node.flags & kRoamAltFlag) ? kFlagExitAlt : kFlagExitA;
        const u32 c = node.number;
        // Both ends of a passage test the same flag. Room 3's exit 1 and room 4's exit 0 use 106
        // or 124, room 3's exit 2 and room 5's exit 0 use 105, and room 4's exit 2 and room 5's
        // exit 1 use 107. A change to one end needs the same change to the other.
        if (room == 3) {
            if (c == 1) set(by(alt));
            if (c == 2) set(by(kFlagExitB));
        } else if (room == 4) {
            if (c == 0) {
                set(by(alt));
                if (node.flags & kRoamClosed) v.closed_exits = static_cast<u8>(v.closed_exits + 1);
            }
            if (c == 2) {
                const bool closed = by(kFlagExitC);
                set(closed);
                if (closed) v.closed_exits = static_cast<u8>(v.closed_exits + 1);
                // The exit's wall opens and closes with it: only a group the
                // room's table holds is written.
                const GuestAddr t = Gs().collision_groups;
                if (t != 0 && g_u8(t) > kWallGroup) {
                    // The table holds 4-byte offsets from its own start, beginning at byte 8.
                    const GuestAddr mask = t + g_u32(t + 8 + 4 * kWallGroup) + offsetof(CollGroupHeader, mask);
                    if (mask >= kGuestLow && mask < kGuestEnd) {
                        // Only the two wall bits change; the group's other mask bits stay as they
                        // are.
                        g_set_u8(mask,
                                 static_cast<u8>(closed ? g_u8(mask) | kWallMaskBits : g_u8(mask) & ~kWallMaskBits));
                    }
                }
            }
        } else if (room == 5) {
            if (c == 0) set(by(kFlagExitB));
            if (c == 1) set(by(kFlagExitC));
        }
    }
}

// Only nodes in clear line count, and of equal distances the earlier node wins. With none, the
// result is -1 and the distance written is kRoamNoNode.
i32 Roam_Nearest(GuestAddr actor, GuestAddr out) noexcept {
    const u32 n = Nodes(actor);
    i32 best = -1;
    u32 best_d = kRoamNoNode;
    for (u32 i = 0; i < n; ++i) {
        if (Line_Blocked(actor, Pos(actor), NodePos(actor, i), 1) != 0) continue;
        const u32 d = Dist2_XZ(Pos(actor), NodePos(actor, i));
        if (best < 0 || d < best_d) {
            best = static_cast<i32>(i);
            best_d = d;
        }
    }
    g_set_u32(out, best < 0 ? kRoamNoNode : best_d);
    return best;
}

// Dijkstra's search from the current node. For each node reached, pred holds the node before it on
// the shortest route, so a route is read backwards from its target. An invalid current node leaves
// the old table in place.
void Roam_Path(GuestAddr actor) noexcept {
    const u32 n = Nodes(actor);
    const RoamView& v = RoamAt(actor);
    if (v.current >= n) return;
    RoamWork& w = RoamW();
    std::array<i32, kRoamMaxNodes> dist{};
    for (u32 i = 0; i < n; ++i) {
        dist[i] = kRoamNoPath;
        RoamNodeAt(actor, i).done = 0;
    }
    dist[v.current] = 0;
    for (u32 round = 0; round < n; ++round) {
        // The nearest node not done; of equal ones the later.
        i32 p = -1;
        for (u32 i = 0; i < n; ++i) {
            if (RoamNodeAt(actor, i).done != 0) continue;
            if (p < 0 || dist[i] <= dist[p]) p = static_cast<i32>(i);
        }
        if (p < 0) break;
        RoamNodeAt(actor, p).done = 1;
        for (u32 k = 0; k < v.edge_count; ++k) {
            const RoamEdge& e = Edge(actor, k);
            if (e.a >= n || e.b >= n) continue;
            u32 d;
            // Edges are two-way, so either end may be the node being expanded.
            if (e.a == p) {
                d = e.b;
            } else if (e.b == p) {
                d = e.a;
            } else {
                continue;
            }
            if (RoamNodeAt(actor, d).done != 0) continue;
            const i32 sum = dist[p] + e.length;
            // A route is replaced only by a shorter one: 300 + 200 = 500 beats 700, but another
            // 500 would not replace it.
            if (sum < dist[d]) {
                w.pred[d] = static_cast<u8>(p);
                dist[d] = sum;
            }
        }
    }
}

// Walks back from the target until the node before is the current one, then makes that step
// current. With the route 2, 5, 7, 9 and current 2, it goes 9, 7, 5 and stops at 5; the next call
// gives 7. One Roam_Path therefore serves the whole run.
u32 Roam_NextNode(GuestAddr actor) noexcept {
    RoamView& v = RoamAt(actor);
    const u32 n = Nodes(actor);
    if (v.target >= n || v.current >= n) return 0;
    // Already at the node before the target: the target itself is next.
    if (v.target == v.current) return 1;
    const RoamWork& w = RoamW();
    u32 x = v.target;
    // A route has at most as many steps as there are nodes, so the limit ends a walk that never
    // meets the current node.
    for (u32 i = 0; i < n; ++i) {
        const u32 p = w.pred[x];
        if (p >= n) return 0;
        if (p == v.current) {
            v.current = static_cast<u8>(x);
            return 1;
        }
        x = p;
    }
    return 0;
}

// Ranks the ways out: 1 a hiding place, 2 the open special exit, 3 an open exit. The target is
// written only when the rank rises, so the first node of a rank stays. A hiding place at node 4
// followed by an open exit at node 6 leaves target 6 and rank 3.
u32 Roam_Pick(GuestAddr actor, u32 node, u32 best) noexcept {
    if (!Valid(actor, node)) return best;
    const u8 f = RoamNodeAt(actor, node).flags;
    RoamView& v = RoamAt(actor);
    if ((f & kRoamHide) && best == 0) {
        v.target = static_cast<u8>(node);
        return 1;
    }
    if ((f & kRoamSpecialExit) && best < 2 && Flag_Check(kFlagGroupStory, kFlagSpecialExitOpen) != 0) {
        v.target = static_cast<u8>(node);
        return 2;
    }
    if ((f & kRoamExit) && !(f & kRoamClosed) && best <= 2) {
        v.target = static_cast<u8>(node);
        return 3;
    }
    return best;
}

void Roam_Bump(GuestAddr actor) noexcept {
    const GuestAddr player = Gs().objects;
    ObjectRecord& p = O(player);
    // The mark set below also blocks further bumps until it is cleared.
    if (p.hit_marks != 0) return;
    const ObjectRecord& o = O(actor);
    if (o.hit_spheres == 0 || p.cylinders_b == 0) return;
    // Flat distance only, height ignored. The animal's radius is 300, so against a player radius
    // of 400 the bump starts below 700 units.
    const i32 r = g_ref<CollCylinder>(o.hit_spheres).radius + g_ref<CollCylinder>(p.cylinders_b).radius;
    if (Dist2_XZ(Pos(actor), Pos(player)) < Squared(r)) {
        p.state = 2;
        p.action = 0;
        p.step = 0;
        p.hit_damage = 0;
        p.hit_marks = 1;
    }
}

// ---- Actions ------------------------------------------------------------------

u32 Roam_Walk(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    RoamView& v = RoamAt(actor);
    Anim_Step(actor);
    // Standing still is the default; only the edging away at the end sets a speed.
    o.move[2] = 0;
    const GuestAddr out = Scratch_Alloc(4);
    const i32 near = Roam_Nearest(actor, out);
    const u32 near_d = g_u32(out);
    Scratch_Free(4);
    // A result of -1 becomes 255 here, which no graph reaches, so Valid refuses it. The test below
    // checks near first, before it looks up the node.
    v.current = static_cast<u8>(near);
    if (near >= 0 && near_d < Squared(FlightRadius()) && (RoamNodeAt(actor, near).flags & kRoamFleeNode)) {
        u32 best = 0;
        for (u32 k = 0; k < v.edge_count; ++k) {
            const RoamEdge& e = Edge(actor, k);
            if (e.a >= Nodes(actor) || e.b >= Nodes(actor)) continue;
            // Only direct neighbours of the near node are offered, whichever end of the edge they
            // are on.
            if (e.a == static_cast<u32>(near)) best = Roam_Pick(actor, e.b, best);
            else if (e.b == static_cast<u32>(near)) best = Roam_Pick(actor, e.a, best);
        }
        if (best != 0) {
            // Unlike Roam_Hit, this leaves the near node as current, so Roam_Run goes there first
            // and then on to the target.
            Roam_Path(actor);
            o.flags |= kObjNoWalls;
            o.action = 2;
            o.step = 0;
            return 0;
        }
    }
    // The distance at which the animal shies creeps up by 0 to 19 a frame and falls back to 2500
    // once past 4000, so a player standing 3000 away disturbs it only part of the time.
    v.flight += static_cast<i32>(Rand() % 20);
    if (v.flight > kFlightMax) v.flight = kFlightStart;
    const GuestAddr player = Gs().objects;
    if (Dist2_XZ(Pos(actor), Pos(player)) >= Squared(v.flight)) return 0;
    // Edge away from the player.
    const i32 away = static_cast<i32>(Angle_XZ(Pos(player), Pos(actor)));
    const GuestAddr pt = Scratch_Alloc(8);
    // Sines are fixed-point with 4096 as 1, hence the shift: a sine of 2048 gives 2500 * 2048 >>
    // 12 = 1250.
    g_set_i16(pt + 0, static_cast<i16>(o.x + (kFleeReach * rsin(away) >> 12)));
    g_set_i16(pt + 2, o.y);
    g_set_i16(pt + 4, static_cast<i16>(o.z + (kFleeReach * rcos(away) >> 12)));
    o.move[2] = kRunSpeed;
    // After a wall slide the new heading is kept for a frame; turning to the flight point at once
    // would steer back into the wall.
    if (v.wall_pushed == 0) Obj_TurnToPoint(actor, 102, pt);
    Scratch_Free(8);
    return 0;
}

u32 Roam_Run(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    RoamView& v = RoamAt(actor);
    if (!Valid(actor, v.target) || !Valid(actor, v.current)) {
        ToWalk(actor);
        return 0;
    }
    // Tested every frame, since Roam_Exits can close the target while the actor is on its way.
    if (RoamNodeAt(actor, v.target).flags & kRoamClosed) {
        // The way out closed: leave by the nearest exit when it is at hand.
        const GuestAddr out = Scratch_Alloc(4);
        const i32 near = Roam_Nearest(actor, out);
        const u32 near_d = g_u32(out);
        Scratch_Free(4);
        if (near >= 0) {
            v.current = static_cast<u8>(near);
            if ((RoamNodeAt(actor, near).flags & kRoamExit) && near_d < Squared(FlightRadius())) {
                Leave(actor, v.current);
                return 0;
            }
        }
        ToWalk(actor);
        return 0;
    }
    const GuestAddr node = NodePos(actor, v.current);
    // Step 0 turns on the spot, with no speed set; step 1 runs straight on until the node is near.
    if (o.step == 0) {
        const i32 to = static_cast<i32>(Angle_XZ(Pos(actor), node));
        const i32 turn = Angle_Approach(o.yaw, 100, to);
        o.yaw = static_cast<i16>((o.yaw + turn) & 0xFFF);
        if (turn == 0) {
            o.move[2] = kRunSpeed;
            o.step = 1;
            o.yaw = static_cast<i16>(to);
        }
        return 0;
    }
    if (o.step != 1) return 0;
    // At 120 units a frame the actor cannot jump over a circle 1000 units wide, so a node it heads
    // for is not missed.
    if (Dist2_XZ(Pos(actor), node) >= kNodeReach2) return 0;
    o.step = 0;
    if (v.current != v.target) {
        if (!Roam_NextNode(actor)) {
            ToWalk(actor);
            return 0;
        }
        o.move[2] = 0;
        return 0;
    }
    // Arrival: the actor is put exactly on the target. A node with several marks is treated as a
    // hiding place first, then as an exit, then as the special exit.
    o.move[2] = 0;
    RoamNode& t = RoamNodeAt(actor, v.target);
    o.x = t.x;
    o.z = t.z;
    if (t.flags & kRoamHide) {
        o.action = 1;
        // Marks the hiding place as taken. Roam_Wait stays until this flag is cleared.
        Flag_Set(kFlagGroupRoom, t.number, 1);
        v.hide_time = 0;
        o.flags = (o.flags & ~0x18u) | kObjNoWalls;
        Anim_Start(actor, 1, 0, 25, 0);
    } else if (t.flags & kRoamExit) {
        Leave(actor, v.target);
    } else if (t.flags & kRoamSpecialExit) {
        Flag_Set(kFlagGroupStory, kFlagSpecialExitUsed, 1);
        Remove(actor);
    } else {
        ToWalk(actor);
    }
    return 0;
}

u32 Roam_Wait(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    RoamView& v = RoamAt(actor);
    v.hide_time = static_cast<u16>(v.hide_time + 1);
    if (v.hide_time > 150) {
        Flag_Set(kFlagGroupRoom, kFlagHidingOver, 1);
        // Restarts at 0, 30 or 60, so after the first 151 frames the flag is set again every 151,
        // 121 or 91 frames.
        v.hide_time = static_cast<u16>(Rand() % 3 * 30);
    }
    if (!Valid(actor, v.current)) return 0;
    const u32 number = RoamNodeAt(actor, v.current).number;
    // With this flag set, the animal comes out by itself once the player is within 6000 units, and
    // clears its place's flag. Otherwise it waits for that flag to be cleared elsewhere.
    if (Flag_Check(2, 25) != 0) {
        if (Dist2_XZ(Pos(actor), Pos(Gs().objects)) > kWaitNear2) return 0;
        Flag_Set(kFlagGroupRoom, number, 0);
    } else if (Flag_Check(kFlagGroupRoom, number) != 0) {
        return 0;
    }
    v.hidings = static_cast<u8>(v.hidings + 1);
    Anim_Start(actor, 1, 0, 9, 0);
    Roam_Path(actor);
    if (Gs().room == 4 && v.closed_exits == 3) {
        v.target = RoamW().last_resort;
    } else {
        v.target = static_cast<u8>(RandomNode(actor, nullptr));
    }
    // Fails when the target is out of range or no route leads there.
    if (!Roam_NextNode(actor)) {
        ToWalk(actor);
        return 0;
    }
    FaceNode(actor, v.current);
    // Walls stay off from the hiding, so the run out follows the graph until ToWalk turns them on
    // again.
    o.flags |= kObjTargetable;
    o.action = 2;
    o.step = 0;
    return 0;
}

// ---- Data and routine table ---------------------------------------------------

VSN_IMAGE_TABLES(creatures_roam) {
    // Written from entry 3 on, so that the room number is the index: 1000 for room 3, 800 for room
    // 4, 600 for room 5.
    b.words(kRoamRadii + 4 * 3, {1000, 800, 600});
    // Shapes, 12-byte entries {x, y, z, radius, half-height, part | more << 8}.
    b.halves(kRoamBody, {0, 0, 0, 600, 400, 255});
    b.halves(kRoamSphere, {0, 0, 0, 300, 400, 255});
    // The order is the numbering: the first five are states 0 to 4, the last three actions 0 to 2.
    // Moving one means changing every place that sets that number.
    b.ids(kRoamMain, {rid::Roam_Init, rid::Roam_Start, rid::Roam_Hit, rid::Obj_Vanish, rid::Roam_Normal,
                      // act
                      rid::Roam_Walk, rid::Roam_Wait, rid::Roam_Run});
}

// Each routine named in the id list above is registered here, along with the handler Roam_Type.
VSN_ROUTINE_TABLE(creatures_roam, VSN_ROUTINE(Roam_Type), VSN_ROUTINE(Roam_Init), VSN_ROUTINE(Roam_Start),
                  VSN_ROUTINE(Roam_Hit), VSN_ROUTINE(Obj_Vanish), VSN_ROUTINE(Roam_Normal), VSN_ROUTINE(Roam_Walk),
                  VSN_ROUTINE(Roam_Wait), VSN_ROUTINE(Roam_Run));
