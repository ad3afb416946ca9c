// The raptor's hit reactions and deaths (see the header).
#include "creatures/raptor_reactions.h"

#include <algorithm>
#include <cstddef>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "creatures/raptor.h"
#include "creatures/scoring.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"

using namespace creature_kit;

namespace {

// Plays the raptor's reactions to hits and its deaths. Three choosers test the posture on each
// call, air first, then lying, then standing, and run the matching routine. In it, step 0 starts
// the animation and takes the damage, and later steps wait for the end and go to waiting, getting
// up or death. Because the posture can change in the middle of a fall, a routine may be left for
// its lying counterpart, so the step numbers of the two must agree. Fire and water have their own
// paths, and Raptor_Die finishes the deaths sent to state 3.
constexpr i16 kPostureGround = 2, kPostureAir = 4;
// The low byte is the state and the next one the action: kGetUp is action 6 of state 1, and kDeath
// enters Raptor_Die at action 0.
constexpr u32 kWait = 0x1, kGetUp = 0x601, kDeath = 0x3;
// kBurnClear is kReactionClear plus bit 8, the bit DeadMark clears. The burning and drowning
// deaths can drop it at once because their outcome is settled.
constexpr u32 kReactionClear = 0x2870, kBurnClear = 0x2878;
constexpr u32 kGrey = 0x303030;
constexpr u32 kKillFlagGroup = 4;
// Added to y, since heights grow downward in this game space.
constexpr i32 kFallStep = 280;

GuestAddr PrevPos(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, prev_x); }
bool InAir(GuestAddr r) noexcept { return (Posture(r) & kPostureAir) != 0; }
bool Lying(GuestAddr r) noexcept { return (Posture(r) & kPostureGround) != 0; }
i32 FloorY(GuestAddr r) noexcept { return O(r).floor_layer * kFloorDivisor; }

// The floor height under the move of the frame.
i32 FloorUnder(GuestAddr r) noexcept { return static_cast<i16>(Floor_Height(PrevPos(r), Pos(r), 0x40, 0)); }
// The floor level from that height.
i32 FloorLevel(GuestAddr r) noexcept {
    const i32 h = FloorUnder(r);
    // The division drops the part of a level, yet the uncut height is returned. Raptor_HurtAir
    // needs that height to find the moment of landing.
    O(r).floor_layer = static_cast<i16>(h / kFloorDivisor);
    return h;
}
// The floor level, and the raptor put on it (the height cut to a level).
void FloorSnap(GuestAddr r) noexcept {
    const i32 h = FloorLevel(r);
    // A height of 2.3 levels is cut to level 2, so the raptor stands on the level itself and not
    // on the height that was measured.
    O(r).y = static_cast<i16>(h / kFloorDivisor * kFloorDivisor);
}

// The hit's damage: half as much again while the raptor's own attack window
// was open (with the event points). Neither the sum nor the health wraps.
void Damage(GuestAddr r) noexcept {
    ObjectRecord& o = O(r);
    u32 d = o.hit_damage;
    if ((o.fight_flags & kFightWindow) != 0) {
        Score_Event(r);
        // A hit of 101 becomes 151. A hit of 50000 would become 75000 and is held at 65535.
        d = std::min<u32>(d + d / 2, 0xFFFF);
    }
    o.health = HpLess(o.health, d);
}
void DeadMark(GuestAddr r) noexcept {
    // Has to run after Damage. Death means health below 0, so a raptor left with exactly 0 is
    // still alive.
    if (O(r).health < 0) O(r).flags &= ~8u;
}
// Blood: the fire effect for a burning shot, else the reaction's own unless
// the shot asks for none.
void Blood(GuestAddr r, GuestAddr descriptor) noexcept {
    // Bit 2 is tested first, so a shot with both bits still gets the fire effect.
    const i16 f = O(r).hit_flags;
    if ((f & 2) != 0) {
        Prop_Attach(r, kRaptorFireProp);
    } else if ((f & 4) == 0) {
        Effect_Attach(r, descriptor);
    }
}
// A local move of the length along the blow (+0x178), kept until cleared.
void Push(GuestAddr r, i32 length) noexcept {
    ObjectRecord& o = O(r);
    const GuestAddr m = Scratch_Alloc(32 + 8 + 8);
    const GuestAddr angles = m + 32, v = angles + 8;
    g_set_i16(angles + 0, 0);
    // The move is local to the raptor, so the blow's direction is taken relative to its yaw. A
    // blow along its facing gives (0, 0, length); one from straight ahead gives (0, 0, -length).
    g_set_i16(angles + 2, static_cast<i16>(o.hit_direction - o.yaw));
    g_set_i16(angles + 4, 0);
    g_set_i16(angles + 6, 0);
    RotMatrix(angles, m);
    g_set_i16(v + 0, 0);
    g_set_i16(v + 2, 0);
    g_set_i16(v + 4, static_cast<i16>(length));
    g_set_i16(v + 6, 0);
    // The vector is turned in place: input and result share the same eight bytes.
    ApplyMatrixSV(m, v, v);
    o.move[0] = g_i16(v + 0);
    o.move[1] = g_i16(v + 2);
    o.move[2] = g_i16(v + 4);
    Scratch_Free(32 + 8 + 8);
}
// Sets the kill flag and scores the kill, so it must run once for a death. Paths that call it
// themselves enter Raptor_Die past action 0, which calls it too, or do not go there at all.
void Kill(GuestAddr r) noexcept {
    Flag_Set(kKillFlagGroup, O(r).kill_flag, 1);
    Score_Kill(r);
}
void EndDeadOrUp(GuestAddr r) noexcept { O(r).state_word = O(r).health < 0 ? kDeath : kGetUp; }
void Grey(GuestAddr r) noexcept {
    for (GuestAddr p = O(r).parts; p != 0; p = g_ref<PartRecord>(p).next) {
        // One 32-bit store sets the colour to 48 (0x30) a channel, the level at which Raptor_Die
        // stops darkening.
        g_set_u32(p + offsetof(PartRecord, r), kGrey);
    }
}
// Falls 280 a frame while above the floor level's height, never past it.
void FallToFloor(GuestAddr r) noexcept {
    ObjectRecord& o = O(r);
    const i32 floor = FloorY(r);
    // With the floor at 0, y = -300 goes to -20 and then to 0. A raptor already at or below the
    // floor is not moved.
    if (o.y < floor) o.y = static_cast<i16>(std::min(o.y + kFallStep, floor));
}
void DropItem(GuestAddr r) noexcept { Prop_SpawnC(0, Pos(r), 2, 40, 1, 0); }

}  // namespace

// ---- The choosers ---------------------------------------------------------------

u32 Raptor_Hurt(u32 raptor) noexcept {
    // The air bit wins if both posture bits are set. The test is repeated on each call, so a
    // routine that sets the ground bit is replaced by the lying one on the next call.
    if (InAir(raptor)) {
        Raptor_HurtAir(raptor);
    } else if (Lying(raptor)) {
        Raptor_HurtDown(raptor);
    } else {
        Raptor_HurtStand(raptor);
    }
    return 0;
}

u32 Raptor_Knock(u32 raptor) noexcept {
    if (InAir(raptor)) {
        Raptor_HurtAir(raptor);
    } else if (Lying(raptor)) {
        // A lying raptor has the same reaction to a knock and to a blow; the two choosers differ
        // in the standing case.
        Raptor_KnockDown(raptor);
    } else {
        Raptor_KnockStand(raptor);
    }
    return 0;
}

u32 Raptor_Blow(u32 raptor) noexcept {
    if (InAir(raptor)) {
        Raptor_HurtAir(raptor);
    } else if (Lying(raptor)) {
        Raptor_KnockDown(raptor);
    } else {
        Raptor_BlowStand(raptor);
    }
    return 0;
}

// ---- Standing, lying and in the air --------------------------------------------

void Raptor_HurtStand(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0: {
            // The count before the increment picks the animation, so successive hits walk through
            // a row of eight. Side 1 with count 2 reads entry 10, which is 68. Wrapping at 256
            // does no harm because three bits are used.
            const u32 c = w.hurt_count;
            w.hurt_count = static_cast<u8>(w.hurt_count + 1);
            MoveZero(raptor);
            FloorSnap(raptor);
            o.flags &= ~kReactionClear;
            Damage(raptor);
            // Below a quarter of full health, R8() above 224 sets the same bit that a shot can
            // carry to force a fall. The health tested is the one after this hit.
            if (o.health < (o.max_health >> 2) && R8() > 224) o.hit_flags = static_cast<i16>(o.hit_flags | 1);
            if (o.health < 0 || (o.hit_flags & 1) != 0) {
                StartFresh(raptor, 61, o.hit_order, kAnimRootMotion, 6);
                o.hit_cooldown = 32;
                DeadMark(raptor);
                o.step = 2;
                Se_Play(raptor, 72);
            } else {
                i32 blend = 3;
                if (o.knock_class == 4) {
                    blend = 1;
                    // For knock class 4 the sound plays on every second hit, when the new count is
                    // odd. Other classes play it each time.
                    if ((w.hurt_count & 1) != 0) Se_Play(raptor, 72);
                } else {
                    Se_Play(raptor, 72);
                }
                Start(raptor, g_u8(kRaptorHurtAnims + 8 * (o.hit_order & 3u) + (c & 7)), 0, 0, blend);
                o.step = 1;
                o.hit_cooldown = 3;
            }
            const u32 d = o.hit_order;
            // Maps hit orders 0, 1, 2 and 3 to entries 1, 2, 5 and 6 of the spark table.
            const u32 entry = (d & 1) == 0 ? 2 * (d & 3) + 1 : 2 * (d & 3);
            Blood(raptor, g_u32(kRaptorSparks + 4 * entry));
            break;
        }
        case 1:
            if (Advance(raptor)) o.state_word = o.health < 0 ? kDeath : kWait;
            break;
        case 2:
            if (Advance(raptor)) {
                Posture(raptor) = kPostureGround;
                EndDeadOrUp(raptor);
            } else if (o.anim_frame > 10) {
                // Lying from here: the lying routine's step 1 ends the fall.
                Posture(raptor) = kPostureGround;
                o.step = 1;
            }
            break;
        default: break;
    }
}

void Raptor_HurtDown(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0: {
            o.flags &= ~kReactionClear;
            // The frame count and the slot pick the animation. Slot 1 at frame 6 reads entry 4 + 2
            // = 6, which is 65.
            const u32 b = w.frame_count, c = o.slot;
            MoveZero(raptor);
            o.hit_cooldown = 3;
            FloorSnap(raptor);
            Damage(raptor);
            if (o.health < 0) {
                Start(raptor, 56 + (c & 1), 0, 0, 8);
                DeadMark(raptor);
                o.state_word = kDeath;
            } else {
                Start(raptor, g_u8(kRaptorDownAnims + 4 * (c & 3) + (b & 3)), 0, 0, 4);
            }
            const u32 pick = (R8() & 0x14) != 0 ? (c & 3) : (b & 3);
            Blood(raptor, g_u32(kRaptorDownBlood + 4 * pick));
            // After a killing hit the state word has just been set to kDeath, so this raises the
            // step of the death state. Raptor_Die goes by the action and is not affected.
            o.step = static_cast<u8>(o.step + 1);
            break;
        }
        case 1:
            if (Advance(raptor)) EndDeadOrUp(raptor);
            break;
        default: break;
    }
}

void Raptor_HurtAir(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    // Measured on every call, so the landing height follows the floor under the falling raptor.
    const i32 h = FloorLevel(raptor);
    switch (o.step) {
        case 0:
            Start(raptor, 54, o.slot & 3u, 0, 2);
            // Class 2 pushes harder than the others. The move is not cleared until landing, so the
            // raptor drifts for the whole fall.
            Push(raptor, o.knock_class == 2 ? 220 : 180);
            Damage(raptor);
            DeadMark(raptor);
            o.flags &= ~kReactionClear;
            o.hit_cooldown = 30;
            Se_Play(raptor, 72);
            Blood(raptor, o.knock_class < 3 ? kRaptorAirBlood : kRaptorAirBloodHeavy);
            o.step = 1;
            break;
        case 1:
            Advance(raptor);
            o.y = static_cast<i16>(o.y + kFallStep);
            // The fall may overshoot: with the floor at 0, y = -100 becomes 180. The landing then
            // puts the raptor back on its floor level.
            if (o.y >= h) {
                MoveZero(raptor);
                Se_Play(raptor, 54);
                Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureAir);
                o.y = static_cast<i16>(FloorY(raptor));
                // Death is settled on landing and not at the hit, so a dead raptor still finishes
                // its fall.
                if (o.health < 0) {
                    o.flags = (o.flags & ~8u) | 0x30u;
                    Kill(raptor);
                    if ((o.hit_flags & kHitFlagProp) != 0) Grey(raptor);
                    Start(raptor, 58, 2, 0, 6);
                    // Enters Raptor_Die at action 1. Action 0 would start another animation and
                    // call Kill a second time.
                    o.state_word = 0x103;
                } else {
                    o.hit_cooldown = 29;
                    StartFresh(raptor, 11, o.hit_order + 4u, kAnimRootMotion, 6);
                    // Action 4, step 2: the earlier steps are skipped because anim 11 has already
                    // been started here.
                    o.state_word = 0x20401;
                }
            }
            break;
        default: break;
    }
}

void Raptor_KnockStand(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0: {
            const u32 c = w.hurt_count;
            w.hurt_count = static_cast<u8>(w.hurt_count + 1);
            const u32 e = o.hit_order & 3u;
            // The blend grows with the side and is 3 longer when the previous state was 2: side 3
            // gives 9 instead of 6.
            const i32 blend = static_cast<i32>((w.prev_state & 0xFF) == 2 ? e + 6 : e + 3);
            StartFresh(raptor, g_u8(kRaptorKnockAnims + 4 * e + (c & 3)), e, kAnimRootMotion, blend);
            FloorSnap(raptor);
            o.hit_cooldown = static_cast<u8>(e + 5);
            o.flags &= ~kReactionClear;
            // Whether the knock ends on the ground, from the health before the damage.
            if ((o.hit_flags & 1) != 0) {
                // A forced fall measures the blow afresh, as the direction from Gs().objects to
                // the raptor, and replaces the one the hit brought.
                o.hit_direction = static_cast<i16>(Angle_XZ(Pos(Gs().objects), Pos(raptor)));
                w.knock_fall = 1;
            } else if (o.health < (o.max_health >> 2)) {
                // With R8() above 64, knock_fall keeps the value from the last knock, so a
                // weakened raptor falls again if that knock felled it.
                if (R8() <= 64) w.knock_fall = 0;
            } else {
                w.knock_fall = 0;
            }
            Damage(raptor);
            // Comes after the choice above, so a killing knock ends on the ground whatever was
            // chosen.
            if (o.health < 0) {
                DeadMark(raptor);
                w.knock_fall = 1;
            }
            MoveZero(raptor);
            const u32 side = Obj_HitDir(raptor) & 3;
            Blood(raptor, g_u32(kRaptorKnockBlood + 4 * side));
            o.step = 1;
            break;
        }
        case 1:
            if (Advance(raptor)) {
                MoveZero(raptor);
                o.state_word = kWait;
            } else if (o.anim_frame > 3 && w.knock_fall != 0) {
                StartFresh(raptor, 62, o.hit_order & 3u, kAnimRootMotion, 2);
                o.step = 2;
            }
            break;
        case 2:
            if (Advance(raptor)) {
                MoveZero(raptor);
                Posture(raptor) = kPostureGround;
                EndDeadOrUp(raptor);
            } else if (o.anim_frame > 13) {
                Posture(raptor) = static_cast<i16>(Posture(raptor) | kPostureGround);
                // The ground bit sends Raptor_Knock to Raptor_KnockDown from the next call. That
                // routine has no step 2, so the step is set back to 1, where it waits for the same
                // animation to end.
                o.step = 1;
            }
            break;
        default: break;
    }
}

// Step 0 answers a hit on a lying raptor. Step 1 also finishes the falls begun by
// Raptor_KnockStand and Raptor_BlowStand, so its number must not change.
void Raptor_KnockDown(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    switch (o.step) {
        case 0: {
            const u32 b = o.hit_order, c = o.slot;
            MoveZero(raptor);
            FloorSnap(raptor);
            o.flags &= ~kReactionClear;
            o.hit_cooldown = 8;
            Damage(raptor);
            if (o.health < 0) {
                DeadMark(raptor);
                if ((b & 1) != 0) {
                    // Odd sides use anim 56 from key 4 or 12, even sides anim 57 from key 0 or 2.
                    // The slot varies the blend.
                    Start(raptor, 56, (b & 3) * 4, 0, static_cast<i32>((c & 3) + 6));
                } else {
                    Start(raptor, 57, b & 3, 0, static_cast<i32>((c & 3) + 4));
                }
                o.state_word = kDeath;
            } else {
                Start(raptor, 64, (b & 3) * 4, 0, static_cast<i32>((c & 3) + 4));
            }
            Se_Play(raptor, 73);
            Blood(raptor, kRaptorKnockDownBlood);
            o.step = static_cast<u8>(o.step + 1);
            break;
        }
        case 1:
            if (Advance(raptor)) EndDeadOrUp(raptor);
            break;
        default: break;
    }
}

void Raptor_BlowStand(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    switch (o.step) {
        case 0: {
            const u32 b = o.hit_order & 3u, c = o.slot;
            FloorSnap(raptor);
            i32 blend = static_cast<i32>((c & 7) + 2);
            if ((R8() & 4) != 0) {
                o.yaw = static_cast<i16>((o.hit_direction - 2048) & 4095);  // facing the blow
                blend = 6;
            }
            Start(raptor, 50, g_u8(kRaptorBlowKeys + b), 0, blend);
            // Has to follow the change of yaw, because Push works from the current facing. A
            // raptor turned to face the blow is pushed straight back, by 100 to 128 depending on
            // the slot.
            Push(raptor, static_cast<i32>(100 + 4 * (c & 7)));
            Damage(raptor);
            DeadMark(raptor);
            o.flags &= ~kReactionClear;
            o.hit_cooldown = 14;
            o.step = 1;
            const u32 side = Obj_HitDir(raptor) & 3;
            Blood(raptor, g_u32(kRaptorBlowBlood + 4 * side));
            Se_Play(raptor, 75);
            break;
        }
        case 1:
            if (Advance(raptor)) {
                Posture(raptor) = kPostureGround;
                o.flags &= ~kReactionClear;
                EndDeadOrUp(raptor);
            } else if (o.anim_frame > 13) {
                // Lying from here: the knock-down's step 1 ends the fall.
                Posture(raptor) = static_cast<i16>(Posture(raptor) | kPostureGround);
                // Stops the slide at frame 14. Step 1 of Raptor_KnockDown, which takes over, does
                // not clear the move.
                MoveZero(raptor);
            }
            break;
        default: break;
    }
}

// ---- Fire and water ------------------------------------------------------------

u32 Raptor_Burn(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    // Refreshed on each call because FallToFloor reads the stored level.
    FloorLevel(raptor);
    switch (o.step) {
        case 0:
            StartFresh(raptor, 51, o.hit_order & 1u, kAnimRootMotion, 0);
            o.yaw = static_cast<i16>((o.hit_direction - 2048) & 4095);
            MoveZero(raptor);
            o.flags &= ~kBurnClear;
            // Fire kills whatever the health or the hit's damage. Damage is not called, so the
            // event points of an open attack window are given separately below.
            o.health = -1;
            if ((o.fight_flags & kFightWindow) != 0) Score_Event(raptor);
            Kill(raptor);
            Effect_Attach(raptor, kRaptorDeathEffect);
            if ((o.hit_flags & kHitFlagProp) != 0) {
                Grey(raptor);
                Prop_Attach(raptor, kRaptorFireProp);
            }
            o.step = 1;
            break;
        case 1:
            if (Advance(raptor)) {
                o.flags |= 0x30;
                Layers_Assign();
                DropItem(raptor);
                // Enters Raptor_Die at action 2, straight into the fade: the kill, the layers and
                // the item have been dealt with here.
                o.state_word = 0x203;
            }
            FallToFloor(raptor);
            break;
        default: break;
    }
    return 0;
}

u32 Raptor_Drown(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    // Runs on every call, which is why both outcomes set hit_damage to 0; otherwise the same hit
    // would be charged again each frame.
    o.health = HpLess(o.health, o.hit_damage);
    if (o.health >= 0) {
        // Survived: the damage is taken, a blow without further loss.
        o.hit_damage = 0;
        if (InAir(raptor)) {
            Raptor_HurtAir(raptor);
        } else if (Lying(raptor)) {
            Raptor_KnockDown(raptor);
        } else {
            Raptor_BlowStand(raptor);
        }
        // Overrides the cooldown that the reaction's step 0 set.
        o.hit_cooldown = 0;
        return 0;
    }
    FloorLevel(raptor);
    switch (o.step) {
        case 0:
            g_set_u32(raptor + kAnimWord, 0);
            // The place decides the facing: 3072 inside quad A, which is tested first, 0 inside
            // quad B and 1024 elsewhere. Quad A also has its own animation.
            if (PointInQuad(Pos(raptor), kRaptorDrownQuadA) != 0) {
                Start(raptor, 50, 0, kAnimRootMotion, static_cast<i32>(o.slot & 7u));
                o.yaw = 3072;
            } else {
                Start(raptor, 51, o.hit_order & 1u, kAnimRootMotion, 0);
                o.yaw = PointInQuad(Pos(raptor), kRaptorDrownQuadB) != 0 ? 0 : 1024;
            }
            o.move[0] = 0;
            o.move[1] = 0;
            o.hit_cooldown = 0;
            o.hit_damage = 0;
            o.flags = (o.flags & ~kBurnClear) | 0x30u;
            o.move[2] = -100;
            o.health = -1;
            o.step = 1;
            Effect_Attach(raptor, kRaptorDeathEffect);
            Kill(raptor);
            break;
        case 1:
            // The end of the animation forces y to 0, so the test below succeeds by then at the
            // latest.
            if (Advance(raptor)) o.y = 0;
            FallToFloor(raptor);
            if (o.y >= 0) {
                Light_Flash(raptor);
                // This path asks for the object to be disabled and does not go on to Raptor_Die,
                // so it has no item drop and no fade.
                o.flags |= kObjDisableRequest;
            }
            break;
        default: break;
    }
    return 0;
}

// ---- Death -----------------------------------------------------------------------

u32 Raptor_Die(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    o.flags |= 0x30;
    if ((o.hit_flags & kHitFlagProp) != 0) {
        // A burnt body darkens by 4 a frame down to 48.
        for (GuestAddr p = o.parts; p != 0; p = g_ref<PartRecord>(p).next) {
            PartRecord& part = g_ref<PartRecord>(p);
            for (u8* c : {&part.r, &part.g, &part.b}) {
                // A channel at 128 takes 20 calls to reach 48. The test is made before the
                // subtraction, so one at 50 ends at 46 and none can wrap.
                if (*c > 48) *c = static_cast<u8>(*c - 4);
            }
        }
    }
    // Goes by action: kDeath enters at 0, the landing from the air at 1 and the burning death at
    // 2. Kill runs in action 0 for the deaths that have not called it yet.
    switch (o.action) {
        case 0:
            if ((o.slot & 1) != 0) {
                Start(raptor, 56, o.slot & 3u, 0, 6);
            } else {
                Start(raptor, 57, o.slot & 3u, 0, 4);
            }
            if ((o.hit_flags & kHitFlagProp) != 0) Prop_Attach(raptor, kRaptorFireProp);
            MoveZero(raptor);
            o.flags &= ~8u;
            g_set_u32(raptor + kObjHeadModeWord, 1);
            Kill(raptor);
            o.action = 1;
            break;
        case 1:
            if (Advance(raptor)) {
                Layers_Assign();
                DropItem(raptor);
                // The fade begins in the same call that ends the animation; action 2 then repeats
                // it on each later call.
                Obj_DeathFade(raptor);
                o.action = 2;
            }
            break;
        case 2: Obj_DeathFade(raptor); break;
        default: break;
    }
    return 0;
}

// ---- Data and routine table ---------------------------------------------------

VSN_IMAGE_TABLES(creatures_raptor_reactions) {
    // Four rows by the side of the hit, with eight entries for successive hits.
    b.bytes(kRaptorHurtAnims, {48, 68, 67, 48, 67, 68, 68, 67,  //
                               67, 48, 68, 48, 67, 67, 48, 68,  //
                               68, 48, 67, 68, 48, 67, 48, 67,  //
                               48, 68, 67, 48, 68, 68, 68, 67});
    // Four rows by slot, with four entries by frame count.
    b.bytes(kRaptorDownAnims, {52, 65, 66, 52, 66, 52, 65, 52, 65, 52, 66, 65, 52, 65, 66, 52});
    b.words(kRaptorDownBlood, {0x65A674, 0x65A768, 0x65A85C, 0x65A674});
    b.bytes(kRaptorKnockAnims, {49, 69, 49, 69, 69, 49, 69, 49, 69, 69, 49, 49, 49, 49, 69, 69});
    b.words(kRaptorKnockBlood, {0x658BE8, 0x658DA4, 0x659054, 0x658EE8});
    b.words(kRaptorBlowBlood, {0x659198, 0x6593A4, 0x6595D8, 0x6597BC});
    b.bytes(kRaptorBlowKeys, {0, 2, 3, 1});
    b.halves(kRaptorDrownQuadB, {9299, 10832, 9299, 6500, 100, 6500, 100, 10832});
    // The casts keep the bit pattern of negative corner values in an unsigned table: -2000 is
    // stored as 63536.
    b.halves(kRaptorDrownQuadA, {1700, 7100, 1700, static_cast<u16>(-12000), static_cast<u16>(-2000),
                                 static_cast<u16>(-12000), static_cast<u16>(-2000), 7100});
}

VSN_ROUTINE_TABLE(creatures_raptor_reactions, VSN_ROUTINE(Raptor_Hurt), VSN_ROUTINE(Raptor_Knock),
                  VSN_ROUTINE(Raptor_Blow), VSN_ROUTINE(Raptor_Burn), VSN_ROUTINE(Raptor_Drown),
                  VSN_ROUTINE(Raptor_Die));

// ---- Shared with the Ovi family --------------------------------------------------

void Raptor_TakeDamage(GuestAddr creature) noexcept { Damage(creature); }
// Call it after Raptor_TakeDamage, since it acts on the health that is left.
void Raptor_DeadMark(GuestAddr creature) noexcept { DeadMark(creature); }
// For one call per death, as within this file.
void Raptor_Kill(GuestAddr creature) noexcept { Kill(creature); }
// Stores the cut level in the record but returns the uncut height.
i32 Raptor_FloorLevel(GuestAddr creature) noexcept { return FloorLevel(creature); }
void Raptor_FloorSnap(GuestAddr creature) noexcept { FloorSnap(creature); }
// Set the yaw first: the push is worked out from the facing at the time of the call.
void Raptor_PushAlong(GuestAddr creature, i32 length) noexcept { Push(creature, length); }
