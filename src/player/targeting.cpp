// The target search and the twin weapon's arms.
#include "player/targeting.h"

#include <cstddef>

#include "gfx/core/motion_math.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/attack_record.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/objects.h"

namespace {

// Collects the objects inside a cone around an object's facing, sorts them into the shared list at
// kTargetList, and publishes the best in PlayerWork. Arm_Aim runs that search once per arm by
// moving and turning the object record itself, then eases the arm's stored pitch and yaw words
// toward the result and writes them to the arm part. Each search overwrites the shared target
// fields, so Arm_Aim copies target and distance into the arm's own fields before the other arm
// searches. Angles count 4096 to a full turn.
constexpr u32 kShownTargets = 12;
constexpr i32 kArmHalfAngle = 384;
constexpr i32 kArmStepAim = 80, kArmStepRest = 96;
constexpr i32 kPitchLimit = 512;

// AimPoint and Arm_Aim also use this on part records, so parts must keep x at the same offset as
// ObjectRecord.
GuestAddr Pos(GuestAddr record) noexcept { return record + static_cast<u32>(offsetof(ObjectRecord, x)); }

// The point a target is aimed at: the part of its first hit sphere, else
// its own position.
GuestAddr AimPoint(GuestAddr target) noexcept {
    const ObjectRecord& t = ObjAt(target);
    if (t.hit_spheres != 0) {
        const u8 part = g_ref<HitSphere>(t.hit_spheres).part;
        if (part != 255) {
            const GuestAddr p = Obj_Part(t.parts, part);
            if (p != 0) return Pos(p);
        }
    }
    return Pos(target);
}

// The per-arm constants.
struct Arm {
    i32 turn;                          // the search yaw from the body yaw
    i32 reference;                     // the yaw word is relative to body yaw + this
    i32 pitch_bias;                    // the pitch word is the look-at pitch + this
    i32 rest_yaw;                      // the yaw word's goal without a target
    size_t pitch, yaw, target, dist2;  // PlayerWork offsets
};
// With body yaw 1000, arm 1 searches around 1320 and measures its yaw word from 1096; arm 4 uses
// 680 and 904.
constexpr Arm kArm1{320,
                    96,
                    830,
                    -10,
                    offsetof(PlayerWork, arm1_pitch),
                    offsetof(PlayerWork, arm1_yaw),
                    offsetof(PlayerWork, arm1_target),
                    offsetof(PlayerWork, arm1_dist2)};
constexpr Arm kArm4{-320,
                    -96,
                    890,
                    10,
                    offsetof(PlayerWork, arm4_pitch),
                    offsetof(PlayerWork, arm4_yaw),
                    offsetof(PlayerWork, arm4_target),
                    offsetof(PlayerWork, arm4_dist2)};

// Moves an i16 angle word toward the goal the short way by at most step.
void Approach(GuestAddr word, i32 step, i32 goal) noexcept {
    const i32 v = g_i16(word);
    // Angle_Approach gives the change, not the new angle. The sum is not wrapped to 0..4095, so a
    // word may be negative, like arm 1's rest yaw of -10.
    g_set_i16(word, static_cast<i16>(v + Angle_Approach(v, step, goal)));
}

}  // namespace

i32 Target_Compare(GuestAddr a, GuestAddr b) noexcept {
    const TargetEntry& x = g_ref<TargetEntry>(a);
    const TargetEntry& y = g_ref<TargetEntry>(b);
    const bool fx = x.fight_flag != 0, fy = y.fight_flag != 0;
    if (fx != fy) return fx ? 1 : -1;
    // Compared rather than subtracted: the distances are unsigned 32-bit, and a large difference
    // would change sign as an i32.
    if (x.dist2 < y.dist2) return -1;
    if (x.dist2 > y.dist2) return 1;
    return 0;
}

void Target_Find(GuestAddr object, i32 half_angle) noexcept {
    const GuestAddr objects = Gs().objects;
    const u32 count = ObjectCount();
    const i32 yaw = ObjAt(object).yaw;
    u32 k = 0;
    for (u32 l = 1; l < count; ++l) {
        const GuestAddr other = objects + kObjectSize * l;
        const ObjectRecord& o = ObjAt(other);
        if (!(o.flags & kObjTargetable) || (o.flags & kObjNoTargeting)) continue;
        const i32 c = static_cast<i32>(Angle_XZ(Pos(object), Pos(other)));
        // Adding half_angle turns a two-sided test into one unsigned one that also works across
        // the 0/4096 seam. With yaw 100, angle 4000 and half 384, -3516 masks to 580, which is
        // within 768, so the object is kept.
        if (static_cast<u32>((yaw - c + half_angle) & 0xFFF) > static_cast<u32>(2 * half_angle)) continue;
        TargetEntry& e = g_ref<TargetEntry>(kTargetList + sizeof(TargetEntry) * k);
        e.dist2 = Dist2_XZ(Pos(object), Pos(other));
        e.object = static_cast<i16>(l);
        e.fight_flag = static_cast<i16>(o.fight_flags & 1);
        ++k;
    }
    Crt_qsort(kTargetList, k, sizeof(TargetEntry), rid::Target_Compare);

    PlayerWork& w = PlayerWorkOf(object);
    if (k == 0) {
        // The largest distance stands for no target. The targets bytes keep their old values, so
        // only target_count tells that they are stale.
        w.target_dist2 = 0xFFFFFFFF;
        w.target_count = 0;
        w.target = 0;
        return;
    }
    // At most 12 indices are copied, each cut to a byte, while target_count holds the full k. A
    // reader of targets must stop at the smaller of the two.
    for (u32 i = 0; i < k && i < kShownTargets; ++i) {
        w.targets[i] = static_cast<u8>(g_ref<TargetEntry>(kTargetList + sizeof(TargetEntry) * i).object);
    }
    // Not always the nearest: an unflagged object at distance squared 900 comes before a flagged
    // one at 100.
    const TargetEntry& first = g_ref<TargetEntry>(kTargetList);
    w.target_dist2 = first.dist2;
    w.target_count = static_cast<i32>(k);
    w.target = objects + kObjectSize * static_cast<u16>(first.object);
}

void Arm_Aim(GuestAddr object, u32 arm, i32 yaw) noexcept {
    const Arm& a = arm == 1 ? kArm1 : kArm4;
    const GuestAddr work = object + kPlayerWorkOffset;
    const GuestAddr pitch_word = work + static_cast<u32>(a.pitch), yaw_word = work + static_cast<u32>(a.yaw);
    ObjectRecord& o = ObjAt(object);
    // Target_Find takes its origin and facing from the object record, so both are overwritten here
    // and below before the call.
    o.yaw = static_cast<i16>((yaw + a.turn) & 0xFFF);
    const i32 reference = yaw + a.reference;
    g_set_u32(work + static_cast<u32>(a.target), 0);

    const GuestAddr part = Obj_Part(o.parts, arm);
    if (part != 0) {
        const PartRecord& p = PartAt(part);
        ObjectRecord& q = ObjAt(object);
        q.x = p.x;
        q.y = p.y;
        q.z = p.z;
    }
    Target_Find(object, kArmHalfAngle);

    PlayerWork& w = PlayerWorkAt(work);
    if (w.target != 0) {
        g_set_u32(work + static_cast<u32>(a.target), w.target);
        const GuestAddr out = Scratch_Alloc(8);
        Angles_LookAt(AimPoint(w.target), part != 0 ? Pos(part) : Pos(object), out);
        i32 m = g_i16(out);
        // The clamp comes before the bias, so arm 1's pitch goal stays within 318..1342 and arm
        // 4's within 378..1402.
        m = m > kPitchLimit ? kPitchLimit : (m < -kPitchLimit ? -kPitchLimit : m);
        const i32 look_yaw = g_i16(out + 2);
        Scratch_Free(8);
        Approach(pitch_word, kArmStepAim, m + a.pitch_bias);
        Approach(yaw_word, kArmStepAim, look_yaw - reference);
    } else {
        Approach(pitch_word, kArmStepRest, a.pitch_bias);
        Approach(yaw_word, kArmStepRest, a.rest_yaw);
    }
    // Copied with or without a target; without one it is 0xFFFFFFFF.
    g_set_u32(work + static_cast<u32>(a.dist2), PlayerWorkAt(work).target_dist2);

    if (part != 0) {
        const ObjectRecord& r = ObjAt(object);
        const i16 root_yaw = r.parts ? PartAt(r.parts).yaw : 0;
        PartRecord& p = PartAt(part);
        p.pitch = g_i16(pitch_word);
        p.roll = 0;
        // The word is relative to the body, so the root part's yaw is taken off before it goes
        // into the arm part.
        p.yaw = static_cast<i16>(g_i16(yaw_word) - root_yaw);
    }
}

void Arm_Relax(GuestAddr object, u32 arm) noexcept {
    const Arm& a = arm == 1 ? kArm1 : kArm4;
    const GuestAddr work = object + kPlayerWorkOffset;
    const GuestAddr pitch_word = work + static_cast<u32>(a.pitch), yaw_word = work + static_cast<u32>(a.yaw);
    // The words move even when the part is missing. A word at 200 reaches 0 in three calls: 104,
    // 8, 0.
    Approach(pitch_word, kArmStepRest, 0);
    Approach(yaw_word, kArmStepRest, 0);
    const ObjectRecord& o = ObjAt(object);
    const GuestAddr part = Obj_Part(o.parts, arm);
    if (part == 0) return;
    const i16 root_pitch = PartAt(o.parts).pitch, root_yaw = PartAt(o.parts).yaw;
    PartRecord& p = PartAt(part);
    // Once the words are 0, the part holds the negated root angles, which offsets the root's own
    // pitch and yaw.
    p.pitch = static_cast<i16>(g_i16(pitch_word) - root_pitch);
    p.roll = 0;
    p.yaw = static_cast<i16>(g_i16(yaw_word) - root_yaw);
}

VSN_ROUTINE_TABLE(player_targeting, VSN_COMPARATOR(Target_Compare));
