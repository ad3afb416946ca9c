// Creature attacks on the player (see the header).
#include "creatures/creature_attacks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "creatures/creature_records.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/game_over.h"
#include "world/objects.h"
#include "world/zones.h"

namespace {

constexpr u8 kBodyPart = 255;
constexpr u16 kAnimAttackOff = 1u << 1;
constexpr u16 kAnimRateSlow = 1u << 3, kAnimRateFast = 1u << 2;
constexpr u16 kMarkReacting = 1u << 0, kMarkHeld = 1u << 2;
constexpr u32 kReleaseClear = 0x2070;  // flags bits 4, 5, 6 and 13
// State 5, action 2 from the low byte up; the plain hit below is state 2, action 1.
constexpr u32 kHoldPlayerState = 0x0205;
constexpr u32 kPlainHitState = 0x0102;
constexpr u16 kGameModeContinue = 4;
constexpr u8 kLightRunning = 1u << 0;
constexpr u32 kHeadPart = 15;
constexpr u32 kZoneMax = 16;
constexpr i32 kWideSphere = 4;

// Scratch of one attack test: the two rotations and a {x, y, z, radius}
// record for the sphere and one for the box.
constexpr u32 kMatrixBytes = sizeof(GeomMatrix);
constexpr u32 kCentreBytes = sizeof(LongVector);
constexpr u32 kSphereRecBytes = 8;
// The sum matches the order in which Enemy_AttackHit lays out its pointers: target matrix,
// creature matrix, centre, sphere record, box record. A change to one needs the same change to the
// other.
constexpr u32 kAttackScratch = 2 * kMatrixBytes + kCentreBytes + 2 * kSphereRecBytes;

ObjectRecord& Player() noexcept { return ObjAt(Gs().objects); }

// Attack-box lists come from model data: a walk stops at the end mark, at an
// entry that does not lie wholly in guest memory, or after this many entries.
constexpr u32 kMaxAttackBoxes = 64;

// Box list entry a, or 0 when it does not lie wholly in guest memory.
GuestAddr BoxAt(u64 a) noexcept { return a >= kGuestLow && a + sizeof(AttackBox) <= kGuestEnd ? a : 0; }

// The object the creature's blows are aimed at, or 0 for an empty stand-in.
GuestAddr TargetOf(const ObjectRecord& c) noexcept {
    return (c.fight_flags & kFightStandin) ? Gs().player_standin : Gs().objects;
}

// The integer square root of a 64-bit square.
u64 Isqrt64(u64 n) noexcept {
    // A double cannot hold every 64-bit value, so the root may come out slightly wrong; the two
    // loops move it to the exact floor.
    u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// The quadrant of a yaw, 0..3, a quarter turn centred on each axis.
i32 Quadrant(i32 yaw) noexcept { return ((yaw + 512) >> 10) & 3; }

bool WideRoom() noexcept {
    const GameState& gs = Gs();
    return (gs.stage == 0 && gs.room == 1) || (gs.stage == 8 && gs.room == 10);
}

}  // namespace

GuestAddr Attack_FirstBox(GuestAddr list) noexcept { return BoxAt(list); }

GuestAddr Attack_NextBox(GuestAddr box, u32 n) noexcept {
    // n is the number of the box just visited, so the walk ends after 64 entries even if the list
    // has no end mark.
    if (g_ref<AttackBox>(box).more == 0 || n + 1 >= kMaxAttackBoxes) return 0;
    return BoxAt(u64{box} + sizeof(AttackBox));
}

// Slow wins if both rate bits are set. Without either the divisor is 2, which leaves the box
// frames unchanged in Attack_InWindow.
i32 Attack_RateDivisor(u16 anim_flags) noexcept {
    if (anim_flags & kAnimRateSlow) return 1;
    if (anim_flags & kAnimRateFast) return 4;
    return 2;
}

bool Attack_InWindow(i32 frame, i32 first, i32 last, i32 r) noexcept {
    // Scales the frames to the playing rate, both ends included. A box for frames 10 to 20 covers
    // 10 to 20 at divisor 2, 20 to 40 at 1 and 5 to 10 at 4.
    return first * 2 / r <= frame && frame <= last * 2 / r;
}

bool Attack_CentreOf(GuestAddr object, GuestAddr body_matrix, u8 part, GuestAddr offset, GuestAddr centre,
                     GuestAddr rec) noexcept {
    // Part 255 means the whole body: the matrix passed in and the object's own position. Any other
    // number uses that part's world matrix and position, and a part that is missing returns false
    // with rec untouched.
    GuestAddr m = body_matrix, pos = object + offsetof(ObjectRecord, x);
    if (part != kBodyPart) {
        const GuestAddr p = ObjAt(object).parts != 0 ? Obj_Part(ObjAt(object).parts, part) : 0;
        if (p == 0) return false;
        m = p + offsetof(PartRecord, world);
        pos = p + offsetof(PartRecord, x);
    }
    ApplyMatrix(m, offset, centre);
    const LongVector& v = g_ref<LongVector>(centre);
    // Fills only the three coordinates; the caller writes the radius at offset 6 where it needs
    // one.
    g_set_i16(rec + 0, static_cast<i16>(v.x + g_i16(pos + 0)));
    g_set_i16(rec + 2, static_cast<i16>(v.y + g_i16(pos + 2)));
    g_set_i16(rec + 4, static_cast<i16>(v.z + g_i16(pos + 4)));
    return true;
}

i32 Enemy_AttackHit(GuestAddr creature) noexcept {
    ObjectRecord& c = ObjAt(creature);
    // Cleared at every call and set again below while a box is near, so the bit describes this
    // frame only. Allo_Damage adds half to the damage of a hit taken while it is set.
    c.fight_flags &= ~kFightWindow;
    const GuestAddr target = TargetOf(c);
    i32 result = kAttackNoBox;
    if (target == 0) {
        // A stand-in target that is not there cannot be hit.
        result = kAttackCannotHit;
    } else if ((ObjAt(target).hit_marks & kMarkReacting) || ObjAt(target).hit_cooldown != 0) {
        // A player already reacting or still in his cooldown cannot be hit again, which keeps one
        // swing from hurting him on every frame of its window.
        result = kAttackCannotHit;
    } else if (c.attack_boxes != 0 && !(c.anim_flags & kAnimAttackOff) && ObjAt(target).hit_spheres != 0) {
        const ObjectRecord& t = ObjAt(target);
        const GuestAddr s = Scratch_Alloc(kAttackScratch);
        const GuestAddr mt = s, mc = s + kMatrixBytes, centre = mc + kMatrixBytes;
        const GuestAddr srec = centre + kCentreBytes, brec = srec + kSphereRecBytes;
        RotMatrix(target + offsetof(ObjectRecord, pitch), mt);
        RotMatrix(creature + offsetof(ObjectRecord, pitch), mc);
        const i32 r = Attack_RateDivisor(c.anim_flags);
        const i32 f = c.anim_frame;
        const bool wide = WideRoom();
        i32 n = 0;
        bool hit = false;
        for (GuestAddr sa = t.hit_spheres; sa != 0 && !hit;) {
            const HitSphere& sp = g_ref<HitSphere>(sa);
            if (Attack_CentreOf(target, mt, sp.part, sa, centre, srec)) {
                g_set_i16(srec + 6, static_cast<i16>(wide ? sp.radius * kWideSphere : sp.radius));
                for (GuestAddr ba = Attack_FirstBox(c.attack_boxes); ba != 0;) {
                    const AttackBox& b = g_ref<AttackBox>(ba);
                    // The fight window opens two frames before the box becomes active: first = 10
                    // gives 8. Below 2 it starts at 0, never at a negative frame.
                    const i32 early = b.first >= 2 ? b.first - 2 : 0;
                    if (Attack_InWindow(f, early, b.last, r)) c.fight_flags |= kFightWindow;
                    if (Attack_InWindow(f, b.first, b.last, r)) {
                        // A box on a part the body lacks misses.
                        if (Attack_CentreOf(creature, mc, b.part, ba, centre, brec)) {
                            g_set_i16(brec + 6, b.radius);
                            if (Sphere_Hit(brec, srec, sp.half_height, b.half_height)) {
                                result = n;
                                hit = true;
                                break;
                            }
                        }
                        // Tells an active box that missed from no active box at all. A later
                        // contact still replaces it.
                        result = kAttackMissed;
                    }
                    ba = Attack_NextBox(ba, static_cast<u32>(n++));
                }
            }
            sa = sp.more != 0 ? sa + sizeof(HitSphere) : 0;
        }
        Scratch_Free(kAttackScratch);
    }
    c.attack_hit = static_cast<i8>(result);
    return result;
}

u32 Sphere_Hit(GuestAddr a, GuestAddr b, i32 ha, i32 hb) noexcept {
    const i64 dx = g_i16(a) - g_i16(b), dz = g_i16(a + 4) - g_i16(b + 4);
    const u64 dist = Isqrt64(static_cast<u64>(dx * dx + dz * dz));
    const i64 reach = static_cast<i64>(g_i16(a + 6)) + g_i16(b + 6);
    // Distance in the ground plane is compared with the summed radii and height with the summed
    // half heights, touching included. Offsets of 300 and 400 give 500, which radii of 200 and 300
    // just reach. Only the sums count, so the order of ha and hb does not matter.
    if (static_cast<i64>(dist) > reach) return 0;
    const i32 dy = g_i16(a + 2) - g_i16(b + 2);
    return std::abs(dy) <= static_cast<i16>(ha) + static_cast<i16>(hb) ? 1 : 0;
}

i32 Enemy_AttackInQuad(GuestAddr creature, GuestAddr quad) noexcept {
    ObjectRecord& c = ObjAt(creature);
    i32 result = kAttackNoBox;
    if (c.attack_boxes != 0 && !(c.anim_flags & kAnimAttackOff)) {
        const GuestAddr s = Scratch_Alloc(kMatrixBytes + kCentreBytes + kSphereRecBytes);
        const GuestAddr mc = s, centre = s + kMatrixBytes, brec = centre + kCentreBytes;
        RotMatrix(creature + offsetof(ObjectRecord, pitch), mc);
        const i32 r = Attack_RateDivisor(c.anim_flags);
        const i32 f = c.anim_frame;
        i32 n = 0;
        for (GuestAddr ba = Attack_FirstBox(c.attack_boxes); ba != 0; ++n) {
            const AttackBox& b = g_ref<AttackBox>(ba);
            if (Attack_InWindow(f, b.first, b.last, r)) {
                // Tests just the centre of the box against the quad; its radius and height play no
                // part, and no target is looked at.
                if (Attack_CentreOf(creature, mc, b.part, ba, centre, brec) && PointInQuad(brec, quad)) {
                    result = n;
                    break;
                }
                result = kAttackMissed;
            }
            ba = Attack_NextBox(ba, static_cast<u32>(n));
        }
        Scratch_Free(kMatrixBytes + kCentreBytes + kSphereRecBytes);
    }
    c.attack_hit = static_cast<i8>(result);
    return result;
}

// Sets the token without asking whether another creature has it; Enemy_TryBite makes that check
// first.
void Enemy_BiteOn(GuestAddr creature) noexcept {
    ObjAt(creature).fight_flags |= kFightToken;
    CreatureAt(creature).own_bits |= 1u;
    CreatureBits_Put(CreatureBits() | kCreatureToken);
}

void Enemy_BiteOff(GuestAddr creature) noexcept {
    ObjectRecord& c = ObjAt(creature);
    c.fight_flags &= ~kFightToken;
    c.flags |= kObjTargetable;
    CreatureView& v = CreatureAt(creature);
    // Only the creature whose own bit is set clears the shared one, so a call from a creature
    // without the token does not take it from the holder. The targetable flag is restored either
    // way.
    if (v.own_bits & 1u) {
        v.own_bits &= ~1u;
        CreatureBits_Put(CreatureBits() & ~kCreatureToken);
    }
}

u32 Enemy_TryBite(GuestAddr creature) noexcept {
    if (CreatureBits() & kCreatureToken) return 0;
    Enemy_BiteOn(creature);
    return 1;
}

void Player_Hurt(GuestAddr creature, u32 damage, u32 kind, u32 variant) noexcept {
    const GameState& gs = Gs();
    ObjectRecord& c = ObjAt(creature);
    ObjectRecord& p = Player();
    u16 d = static_cast<u16>(damage);
    u32 word;
    // On difficulty 0 or for character 3 the kind and variant are ignored, so there is no
    // knock-down or turn. Character 3 also takes half: 250 becomes 125.
    if (gs.progress.difficulty == 0 || gs.progress.character == 3) {
        word = kPlainHitState;
        if (gs.progress.character == 3) d = static_cast<u16>(d / 2);
    } else {
        // Kind 2 with variant 30 gives 0x1E000202: state 2, action 2, step 0, variant 30.
        word = 0x02u | (kind & 0xFF) << 8 | (variant & 0xFF) << 24;
        // The knock-down turns the player to go with the blow or to face it.
        if (kind == 2) p.yaw = c.yaw;
        if (kind == 3) p.yaw = static_cast<i16>((c.yaw - 2048) & 0xFFF);
    }
    // Sets the reacting mark and drops the others; while it stands, Enemy_AttackHit refuses
    // further hits.
    p.hit_marks = 1;
    g_ref<PlayerWork>(Gs().objects + kCreatureViewAt).holder = creature;
    p.state_word = word;
    p.hit_damage = d;
    // Runs after the yaw change because it compares the two yaws: with the player as target, kind
    // 2 gives direction 0 and kind 3 gives 2.
    Enemy_HitDir(creature);
}

void Player_Hold(GuestAddr creature, u32 damage, u32 routine) noexcept {
    GameState& gs = Gs();
    ObjectRecord& p = Player();
    p.state_word = kHoldPlayerState;
    p.hit_marks = 1;
    p.move[0] = p.move[1] = p.move[2] = 0;
    g_ref<PlayerWork>(gs.objects + kCreatureViewAt).holder = creature;
    // The damage is taken directly on the next line, not left in hit_damage as Player_Hurt does.
    p.hit_damage = 0;
    Damage_TakeScaled(gs.objects, static_cast<u16>(damage));
    if (p.health < 0 && gs.game_mode != kGameModeContinue) GameOver_Begin(0);
    gs.hold_routine = routine;
    p.foot_mode = 0;
    p.flags |= kObjNoObjTest;
}

// Works on the creature's record and the shared hold values; the player's state word and hold
// flags are left alone. The creature's own token bit and the shared one also stay, so a caller
// that ends an attack needs Enemy_BiteOff as well.
void Player_Release(GuestAddr creature) noexcept {
    ObjectRecord& c = ObjAt(creature);
    c.hit_marks = static_cast<i16>(c.hit_marks & ~kMarkHeld);
    c.flags = (c.flags & ~kReleaseClear) | kObjTargetable;
    c.fight_flags &= ~kFightToken;
    g_ref<PlayerWork>(Gs().objects + kCreatureViewAt).struggle = 0;
    Flag_Set(kFlagCameraTickOff, 0);
    c.lights[0].flags &= static_cast<u8>(~kLightRunning);
    c.lights[1].flags &= static_cast<u8>(~kLightRunning);
}

u32 Player_Bleed(u32 amount) noexcept {
    if (Gs().progress.character > 2) return 0;
    ObjectRecord& p = Player();
    // Bleeding already under way grows by half the amount before the draw, so this part remains
    // even when 0 is returned. With bleeding 1000 and amount 500 it becomes 1250; a draw of 128 or
    // less then replaces it with 1200.
    if (p.bleeding != 0) p.bleeding = static_cast<u16>(p.bleeding + amount / 2);
    if ((Rand8() & 0xFF) > 128) return 0;
    p.bleeding = static_cast<u16>(amount + 700);
    return amount;
}

u32 Enemy_HitDir(GuestAddr creature) noexcept {
    const ObjectRecord& c = ObjAt(creature);
    const GuestAddr target = TargetOf(c);
    if (target == 0) return 0;
    ObjectRecord& t = ObjAt(target);
    // Counts quarter turns between the two yaws: 0 when both face the same way, 2 when they are
    // opposed. Yaws of 600 and 3800 fall in quadrants 1 and 0 and give 1.
    const u32 dir = static_cast<u32>(Quadrant(c.yaw) - Quadrant(t.yaw)) & 3;
    t.hit_direction = static_cast<i16>(dir);
    return dir;
}

u32 Obj_HitDir(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const i32 qo = Quadrant(o.yaw);
    // Subtracting 1536 is a half turn back plus the 512 that centres the quadrant. With yaw 0, a
    // direction of 2048 gives 0 and a direction of 0 gives 2. The result overwrites the angle, so
    // call this once for each hit.
    const i32 qd = ((static_cast<i32>(static_cast<u16>(o.hit_direction)) - 1536) >> 10) & 3;
    const u32 dir = static_cast<u32>(qo - qd) & 3;
    o.hit_direction = static_cast<i16>(dir);
    return dir;
}

u32 Vec_StepXZ(GuestAddr from, GuestAddr to, i32 step, GuestAddr out) noexcept {
    const i32 dx = g_i16(to) - g_i16(from), dz = g_i16(to + 4) - g_i16(from + 4);
    const u32 dist = static_cast<u32>(Isqrt64(static_cast<u64>(static_cast<i64>(dx) * dx + static_cast<i64>(dz) * dz)));
    const i32 s = static_cast<i16>(step);
    // A step short of the goal returns the whole distance, not what remains: for offsets 300 and
    // 400 with step 100 it returns 500 and writes about 60 and 80. Otherwise the full offset is
    // written and 0 means the goal is within reach.
    if (s < static_cast<i32>(dist)) {
        const i32 angle = ratan2(static_cast<f32>(dx), static_cast<f32>(dz));
        g_set_i16(out + 0, static_cast<i16>(s * rsin(angle) >> 12));
        g_set_i16(out + 2, 0);
        g_set_i16(out + 4, static_cast<i16>(s * rcos(angle) >> 12));
        return dist;
    }
    g_set_i16(out + 0, static_cast<i16>(dx));
    g_set_i16(out + 2, 0);
    g_set_i16(out + 4, static_cast<i16>(dz));
    return 0;
}

void Obj_TurnFromHead(GuestAddr object, i32 rate, GuestAddr point) noexcept {
    ObjectRecord& o = ObjAt(object);
    const i16 x = o.x, y = o.y, z = o.z;
    // A body without a head turns from its own position.
    const GuestAddr head = o.parts != 0 ? Obj_Part(o.parts, kHeadPart) : 0;
    if (head != 0) {
        // Obj_TurnToPoint measures from the object's position, so the head's is lent to it for the
        // call and the saved one put back afterwards; only the turn remains.
        o.x = PartAt(head).x;
        o.y = PartAt(head).y;
        o.z = PartAt(head).z;
    }
    Obj_TurnToPoint(object, rate, point);
    o.x = x;
    o.y = y;
    o.z = z;
}

void Zone_RandomPoint(GuestAddr object, GuestAddr out) noexcept {
    ObjectRecord& o = ObjAt(object);
    const GuestAddr list = Gs().zones;
    i32 count = list != 0 ? g_i16(list) : 0;
    if (count <= 0) {
        // No zone to draw from: the object's own place.
        g_set_i16(out + 0, o.x);
        g_set_i16(out + 2, o.y);
        g_set_i16(out + 4, o.z);
        // Leaves zone and zone_heading as they were, since no zone was chosen.
        return;
    }
    if (count > static_cast<i32>(kZoneMax)) count = kZoneMax;
    o.zone_heading = 1;
    // With 5 zones a random byte of 13 picks zone 3. The count is above 0 here, so the remainder
    // is defined, and capping it at 16 limits the choice to the first 16 records.
    const i32 z = static_cast<i32>(Rand8() & 0xFF) % count;
    o.zone = static_cast<i16>(z);
    const GuestAddr point = list + kZoneTableHeader + sizeof(ZoneRecord) * static_cast<u32>(z) +
                            offsetof(ZoneRecord, x);
    g_set_i16(out + 0, g_i16(point + 0));
    g_set_i16(out + 2, g_i16(point + 2));
    g_set_i16(out + 4, g_i16(point + 4));
}
