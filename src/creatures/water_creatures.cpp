// The water-creature services (see the header).
#include "creatures/water_creatures.h"

#include <algorithm>
#include <cstddef>

#include "creatures/creature_kit.h"
#include "gfx/core/geometry.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/effect_slots.h"
#include "gfx/core/motion_math.h"
#include "world/pool_carving.h"

using namespace creature_kit;

namespace {

// Type, look and shade are the same for both rings; RingSize holds what differs between them.
constexpr u8 kRingType = 3;  // the plain effect object
constexpr u8 kRingLook = 10;
// A quarter turn, with 4096 to the full circle, tips the sprite from upright to lying on the
// water.
constexpr i16 kRingFlat = 0x400;
constexpr u8 kRingShade = 64;
constexpr i32 kRingFollowStep = 300;
constexpr i32 kAboveSurface = 300;  // a part this far above the surface breaks it
constexpr u32 kPartHidden = 1u << 28;
constexpr u32 kNearOther = 16000001;  // 4000 squared, and one

// A ring's sizes: at creation, the grow and shrink steps, the bounds.
struct RingSize {
    // The two rings below fill these by position, so the order of the fields matters.
    i16 start, grow, largest, shrink, smallest;
};
// Ring A grows 2, 8, 14 up to 98 and then stops at 100. Its floor of 6 lies above its start of 2,
// so a shrink on a new ring lifts it to 6.
constexpr RingSize kRingA{2, 6, 100, 2, 6};
constexpr RingSize kRingB{1, 3, 70, 1, 3};

void SetSize(GuestAddr ring, i32 v) noexcept {
    EffectObject& e = g_ref<EffectObject>(ring);
    e.size_x = static_cast<i16>(v);
    e.size_y = static_cast<i16>(v);
}

// Each size of the ring by the op, within the ring's bounds.
void Resize(GuestAddr ring, const RingSize& s, u32 op) noexcept {
    // A ring is 0 when MakeRing found no free effect, and the other ring must still work.
    if (ring == 0) return;
    EffectObject& e = g_ref<EffectObject>(ring);
    // The sum is made in 32 bits and clamped before it is narrowed, and each axis steps from its
    // own old value.
    auto next = [&](i16 v) -> i16 {
        if (op == kRingsGrow) return static_cast<i16>(std::min<i32>(v + s.grow, s.largest));
        if (op == kRingsShrink) return static_cast<i16>(std::max<i32>(v - s.shrink, s.smallest));
        // Reached for kRingsFull, the one other op that Ples_Effect passes on.
        return s.largest;
    };
    e.size_x = next(e.size_x);
    e.size_y = next(e.size_y);
}

// Returns 0 when the effect pool has no room; Resize and Follow both skip such a ring.
GuestAddr MakeRing(GuestAddr creature, const RingSize& s) noexcept {
    const GuestAddr ring = K2_AllocBack();
    if (ring == 0) return 0;
    EffectObject& e = g_ref<EffectObject>(ring);
    const ObjectRecord& o = O(creature);
    e.type = kRingType;
    e.look = kRingLook;
    e.draw_flags = 1;
    e.pitch = kRingFlat;
    e.r = e.g = e.b = kRingShade;
    SetSize(ring, s.start);
    e.x = o.x;
    // Larger y is lower, so the ring starts 200 under the creature's origin until Follow first
    // sets its height.
    e.y = static_cast<i16>(o.y + 200);
    e.z = o.z;
    return ring;
}

// The local vector turned by the creature's angles (RotMatrix), into `out`
// (3 x i16; it may be the vector itself).
void TurnByAngles(GuestAddr creature, GuestAddr v, GuestAddr out) noexcept {
    // Scratch memory is given back by size alone, so blocks must be freed in the reverse order of
    // their allocation. Follow and Ples_LeapMove hold their own block around this call.
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    RotMatrix(creature + offsetof(ObjectRecord, pitch), m);
    ApplyMatrixSV(m, v, out);
    Scratch_Free(sizeof(GeomMatrix));
}

// The rings move toward the point where the neck breaks the surface.
void Follow(GuestAddr creature) noexcept {
    const ObjectRecord& o = O(creature);
    WaterView& w = WaterAt(creature);
    // A creature without a body has no neck to follow.
    if (o.parts == 0) return;
    const i32 level = w.water_level;
    bool breaks = false;
    // One part high enough will do. With the surface at 0, a part at y -301 breaks it and one at
    // -300 does not.
    for (GuestAddr p = o.parts; p != 0; p = PartAt(p).next) {
        if (PartAt(p).y < level - kAboveSurface) {
            breaks = true;
            break;
        }
    }
    // With the whole body below that height the rings stay where they were.
    if (!breaks) return;
    const GuestAddr v = Scratch_Alloc(8);
    g_set_i16(v + 0, 0);
    g_set_i16(v + 2, 0);
    // The point lies on the creature's own z axis, 1500 to the plus side during action 4 of state
    // 1 and 200 to the minus side otherwise. It is then turned by the creature's angles and added
    // to the first part's position.
    g_set_i16(v + 4, o.state == 1 && o.action == 4 ? 1500 : -200);
    TurnByAngles(creature, v, v);
    const PartRecord& first = PartAt(o.parts);
    const i32 px = first.x + g_i16(v + 0);
    const i32 pz = first.z + g_i16(v + 4);
    Scratch_Free(8);
    for (GuestAddr ring : {w.ring_a, w.ring_b}) {
        if (ring == 0) continue;
        // Only x and z approach the point in steps; the height is set outright, so the rings keep
        // to the water level at once.
        Value_Approach(ring + offsetof(EffectObject, x), kRingFollowStep, px);
        Value_Approach(ring + offsetof(EffectObject, z), kRingFollowStep, pz);
        g_ref<EffectObject>(ring).y = static_cast<i16>(level - kAboveSurface);
    }
}

}  // namespace

void Ples_Effect(GuestAddr creature, u32 op) noexcept {
    WaterView& w = WaterAt(creature);
    switch (op) {
        case kRingsCreate:
            // Both handles are overwritten without a look at their old values, so create is meant
            // for a creature that has no rings yet.
            w.ring_a = MakeRing(creature, kRingA);
            w.ring_b = MakeRing(creature, kRingB);
            break;
        case kRingsGrow:
        case kRingsShrink:
        case kRingsFull:
            Resize(w.ring_a, kRingA, op);
            Resize(w.ring_b, kRingB, op);
            break;
        case kRingsFollow: Follow(creature); break;
        default: break;
    }
}

u32 Ples_PartsWater(u32 creature) noexcept {
    const i32 level = WaterAt(creature).water_level;
    for (GuestAddr p = O(creature).parts; p != 0; p = PartAt(p).next) {
        PartRecord& part = PartAt(p);
        const i32 y = part.y;
        // Hiding is decided afresh for each part, so a part that rises again gets its flag
        // cleared.
        if (y > level + 300) {
            part.flags |= kPartHidden;
        } else {
            part.flags &= ~kPartHidden;
        }
        // With the surface at 0, y -199 and lower down gives 64, -200 to -399 gives 32, and -400
        // and higher up gives 128.
        const u8 shade = y >= level - 199 ? 64 : (y >= level - 399 ? 32 : 128);
        part.r = part.g = part.b = shade;
    }
    return 0;
}

void Ples_LeapMove(GuestAddr creature) noexcept {
    ObjectRecord& o = O(creature);
    const GuestAddr v = Scratch_Alloc(8);
    TurnByAngles(creature, creature + offsetof(ObjectRecord, root_move), v);
    // The mask keeps the shift count within 0 to 31. A shift of 1 doubles the push, so a turned
    // step of 40 moves the creature 80.
    const u32 shift = static_cast<u32>(WaterAt(creature).leap_shift) & 31;
    o.x = static_cast<i16>(o.x + (g_i16(v + 0) << shift));
    o.y = static_cast<i16>(o.y + (g_i16(v + 2) << shift));
    o.z = static_cast<i16>(o.z + (g_i16(v + 4) << shift));
    Scratch_Free(8);
}

u32 Ples_NearOther(GuestAddr creature) noexcept {
    // Counts down to slot 1, because slot 0 is the player.
    for (u32 s = ObjectCount(); s-- > 1;) {
        const GuestAddr other = ObjectSlot(s);
        if (other == creature || !(O(other).flags & kObjActive)) continue;
        // Squared distances spare a root, and the extra one in the limit makes exactly 4000 count
        // as near.
        if (Dist2_XZ(Pos(other), Pos(creature)) < kNearOther) return 1;
    }
    return 0;
}

i32 Water_AttackWait(i32& wait) noexcept {
    // The count comes first, so a restart below returns the full 60 or 120. While the player stays
    // in one of these states the wait is refilled every frame and only runs down afterwards.
    CountDown(wait);
    const ObjectRecord& p = O(PlayerObj());
    if (p.state == 2 || p.state == 5 || (p.hit_marks & 1)) wait = Gs().progress.difficulty == 0 ? 120 : 60;
    return wait;
}

i32 Ples_Wait(GuestAddr creature) noexcept { return Water_AttackWait(WaterAt(creature).attack_wait); }

u32 Ples_TurnToPlayer(u32 creature) noexcept {
    Obj_TurnToPoint(creature, 25, Pos(PlayerObj()));
    return 0;
}

VSN_ROUTINE_TABLE(creatures_water, VSN_ROUTINE(Ples_TurnToPlayer));
