// The Ovi's attacks and catches (see the header).
#include "creatures/ovi_attacks.h"

#include <cstddef>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "creatures/ovi.h"
#include "creatures/raptor_attacks.h"
#include "gfx/core/motion_math.h"
#include "guest/dispatch.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/lights.h"
#include "world/objects.h"

using namespace creature_kit;

namespace {

// Runs the Ovi's attacks as small step machines kept in the variant byte. Ovi_Attack picks the
// routine from the step byte and hands it the player. Step 0 starts the animation and step 1 plays
// it; during step 1 a hit routine may strike the target and, for some attacks, move the step on. A
// routine that finds step 2 or more is therefore continuing a hit or catch that its hit routine
// set up. During a catch hit_damage stays on the player as the size of the coming bites, and flag
// 0x800 stays on the Ovi until the catch is over.
constexpr i16 kPostureAir = 4;
// Whole state words, so one store replaces the state and its sub-steps together. kWalkOn differs
// from kWalk by a 1 in the third byte, and kLightHit differs from the plain 0x102 hit in the same
// way.
constexpr u32 kWalk = 0x1, kWalkOn = 0x10001, kHeld = 0x205, kLightHit = 0x10102;

PlayerWork& PW(GuestAddr p) noexcept { return g_ref<PlayerWork>(p + 0x1C0); }
void AirOn(GuestAddr r) noexcept { Posture(r) = static_cast<i16>(Posture(r) | kPostureAir); }
void AirOff(GuestAddr r) noexcept { Posture(r) = static_cast<i16>(Posture(r) & ~kPostureAir); }
// Posture bit 2 on for frames first..last of the animation, off after.
void AirWindow(GuestAddr r, u32 first, u32 last) noexcept {
    const u32 f = O(r).anim_frame;
    // Before first the bit is left as it was, so a caller that wants it clear until then must
    // start with it clear.
    if (f > last) {
        AirOff(r);
    } else if (f >= first) {
        AirOn(r);
    }
}
u8& Step(GuestAddr r) noexcept { return O(r).variant; }
void FloorY(GuestAddr r) noexcept { O(r).y = static_cast<i16>(O(r).floor_layer * kFloorDivisor); }
void WalkOn(GuestAddr r) noexcept {
    Anim_Set(r, 10, 0, kAnimLoop, 4);
    O(r).state_word = kWalkOn;
}

// damage_row picks the row and n the column; n must stay below kOviDamageCols or the read falls
// into the next row.
u32 Col(u32 n) noexcept { return g_u8(kOviAttackDamage + kOviDamageCols * OviW().damage_row + n); }

// With character 1 and k 2 the entry is 61 + 16 + 2 = 79, read 316 bytes into the Ovi's own
// animation set.
u32 PlayerAnim(GuestAddr ovi, u32 k) noexcept {
    const u32 c = Gs().progress.character;
    return g_u32(O(ovi).anim_set + 4 * (kOviPlayerAnimBase + kOviPlayerAnimStride * c + k));
}
void PlayerStart(GuestAddr ovi, GuestAddr p, u32 k, u32 flags) noexcept {
    Anim_Start(p, PlayerAnim(ovi, k), 0, flags, 0);
}
// The bite of a catch: Damage_Scale of the player's damage word.
void Bite(GuestAddr p) noexcept { Damage_TakeScaled(p, O(p).hit_damage); }

// The end of a light hit: 0x2 on the stand-in, else the hit flash on the Ovi.
void Landed(GuestAddr ovi, GuestAddr t) noexcept {
    if (Ovi_Standin(ovi)) {
        O(t).state_word = 0x2;
    } else {
        Flash_Play(ovi, kOviHitFlash);
    }
}
// The damage word and hit state; 40 more and the hard hit from behind.
void HardOrLight(GuestAddr t, u32 damage, u32 dir) noexcept {
    ObjectRecord& to = O(t);
    // With hard_hits at 0 a hit from behind is treated like one from the other sides.
    if (dir == 0 && OviW().hard_hits != 0) {
        to.hit_damage = static_cast<u16>(damage + 40);
        to.state_word = 0x202;
    } else {
        to.hit_damage = static_cast<u16>(damage);
        to.state_word = 0x102;
    }
}
// The player held by the Ovi.
void Hold(GuestAddr ovi, GuestAddr t) noexcept {
    ObjectRecord& to = O(t);
    Gs().hold_routine = rid::Generic_Step;
    MoveZero(t);
    to.flags |= 0x900;
    PW(t).holder = ovi;
}

}  // namespace

// The Ovi moves first and the player is then put on its new place, so both end the frame on the
// same spot. Copying first would leave the player behind by this frame's displacement.
void Ovi_CopyPos(GuestAddr ovi, GuestAddr player) noexcept {
    ObjectRecord& o = O(ovi);
    ObjectRecord& p = O(player);
    o.x = static_cast<i16>(o.x + p.wall_dx);
    o.y = static_cast<i16>(o.y + p.wall_dy);
    o.z = static_cast<i16>(o.z + p.wall_dz);
    p.yaw = o.yaw;
    p.x = o.x;
    p.y = o.y;
    p.z = o.z;
}

// Ends the pounce's catch by putting both into their parting animations. Step 6 leaves the rest to
// Ovi_Pounce, which clears 0x800 and walks off when the animation ends. The turn comes before the
// matrix update so that the update sees the new yaw.
void Ovi_CatchRelease(GuestAddr ovi, GuestAddr player, u32 anim, u32 k, bool turn) noexcept {
    StartFresh(ovi, anim, 0, kAnimRootMotion, 0);
    O(ovi).flags |= 8;
    Step(ovi) = 6;
    Player_Bleed(500);
    if (turn) Ovi_TurnAbout(player);
    Anim_Set(player, PlayerAnim(ovi, k), 0, kAnimRootMotion, 0);
    Obj_UpdateMatrix(player);
    O(player).state_word = kLightHit;
}

// ---- The attack action -------------------------------------------------------------

u32 Ovi_Attack(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    const GuestAddr p = Gs().objects;
    // A kind past the end goes to Dispatch with the table and its size, so the direct read below
    // stays within the table.
    if (o.step >= kOviAttackEntries) {
        Dispatch(kOviAttackTab, kOviAttackEntries, o.step, ovi, "creatures: Ovi attack");
    } else {
        const u32 id = g_u32(kOviAttackTab + 4 * o.step);
        // A routine known to Ovi_PairRoutine takes the Ovi and the player; for another id the Ovi
        // alone is passed.
        if (OviPairFn fn = Ovi_PairRoutine(id)) {
            fn(ovi, p);
        } else {
            RoutineCall(id, ovi);
        }
    }
    // Checked after the attack, so a bite that kills counts in the same call. Health 0 is still
    // alive.
    if (O(p).health < 0) GameOver_Start(0);
    return 0;
}

u32 Ovi_LeapBack(u32 ovi, u32) noexcept {
    ObjectRecord& o = O(ovi);
    switch (Step(ovi)) {
        case 0:
            StartFresh(ovi, 16, 0, kAnimRootMotion, 8);
            MoveZero(ovi);
            Step(ovi) = 1;
            break;
        case 1:
            // The leap ended without a hit moving the step to 2: back to floor height and on
            // walking, without a turn.
            if (Advance(ovi)) {
                AirOff(ovi);
                o.flags &= ~0x10u;
                FloorY(ovi);
                MoveZero(ovi);
                WalkOn(ovi);
            } else {
                AirWindow(ovi, 4, 26);
            }
            break;
        // Not set in this routine; 2 is what Ovi_GrabBite writes when its bite lands. This ending
        // turns the Ovi about before it walks on.
        case 2:
            if (Advance(ovi)) {
                AirOff(ovi);
                FloorY(ovi);
                o.flags &= ~0x10u;
                Ovi_TurnAbout(ovi);
                WalkOn(ovi);
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_Peck(u32 ovi, u32) noexcept {
    ObjectRecord& o = O(ovi);
    switch (Step(ovi)) {
        case 0:
            StartFresh(ovi, 26, 0, kAnimRootMotion, 8);
            MoveZero(ovi);
            Step(ovi) = 1;
            break;
        case 1:
            if (Advance(ovi)) {
                o.state_word = kWalk;
            } else if (o.anim_frame == 24) {
                Effect_SpawnAt(ovi, kOviPeckEffect);
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_Pounce(u32 ovi, u32 player) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    const GuestAddr p = player;
    const u32 step = Step(ovi);
    // Steps 2 and 3 are the face-to-face catch, 4 and 5 the one from behind. Taken from the step
    // read on entry, so the choice holds after Step is changed below.
    const bool front = step == 2 || step == 3;
    switch (step) {
        case 0:
            StartFresh(ovi, 17, 0, kAnimRootMotion, 1);
            // The air bit is on from the start, so what the window in step 1 adds is its end: off
            // after frame 25.
            AirOn(ovi);
            MoveZero(ovi);
            Step(ovi) = 1;
            break;
        case 1:
            if (Advance(ovi)) {
                AirOff(ovi);
                o.state_word = kWalk;
            } else if (o.anim_frame >= 9) {
                AirWindow(ovi, 9, 25);
            }
            break;
        // The opening of the catch, set up by Ovi_PounceCatch. When its animation ends the first
        // bite is taken, the struggle count starts from 0, and step 2 becomes 3 or step 4 becomes
        // 5.
        case 2:
        case 4:
            Ovi_CopyPos(ovi, p);
            if (Advance(ovi)) {
                Effect_Attach(ovi, front ? kOviFrontBite : kOviBackBite);
                Start(ovi, front ? 19 : 20, 0, kAnimLoop, 0);
                PlayerStart(ovi, p, front ? 2 : 3, kAnimLoop);
                w.struggle = 0;
                Bite(p);
                Flash_Play(ovi, kOviBiteFlash);
                Step(ovi) = static_cast<u8>(step + 1);
            }
            break;
        case 3:
        case 5:
            Ovi_CopyPos(ovi, p);
            // Shaking adds up on each call but is weighed when the biting animation ends, so a
            // quick struggle does not cut a bite short.
            w.struggle = static_cast<u16>(w.struggle + Pad_Shake());
            if (Advance(ovi)) {
                if (w.struggle > 10) {
                    if (front) {
                        Ovi_CatchRelease(ovi, p, 21, 4, true);
                    } else {
                        Ovi_CatchRelease(ovi, p, 22, 11, false);
                    }
                    // Leaves the switch, so a released player is not bitten again.
                    break;
                }
                PlayerStart(ovi, p, front ? 2 : 3, front ? 0 : kAnimLoop);
                Effect_Attach(ovi, front ? kOviFrontBite : kOviBackBite);
                Start(ovi, front ? 19 : 20, 0, front ? 0 : kAnimLoop, 0);
                Bite(p);
                // The 11 makes the next round the last: a count of 4 becomes 15, which passes the
                // test for more than 10 even without further shaking.
                w.struggle = static_cast<u16>(w.struggle + 11);
                Flash_Play(ovi, kOviBiteFlash);
            }
            break;
        // Set by Ovi_CatchRelease. The 0x800 from the catch comes off here, once the parting
        // animation is over.
        case 6:
            if (Advance(ovi)) {
                o.flags &= ~0x800u;
                AirOff(ovi);
                FloorY(ovi);
                Ovi_TurnAbout(ovi);
                Anim_Set(ovi, 10, 0, kAnimLoop, 4);
                o.state_word = kWalk;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_Lunge(u32 ovi, u32) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (Step(ovi)) {
        case 0: {
            StartFresh(ovi, 14, 0, kAnimRootMotion, 6);
            o.move[0] = 0;
            o.move[1] = 0;
            // Needs lunger and one of bits 1 to 3 of spawn_param: a value of 2 gives speed 20,
            // while 1 gives 0 because bit 0 is not looked at.
            const bool fast = w.lunger != 0 && (static_cast<u32>(o.spawn_param) & 0xE) != 0;
            o.move[2] = fast ? 20 : 0;
            Step(ovi) = 1;
            break;
        }
        case 1:
            // Keeps turning towards track_yaw during the lunge, faster with lunger set. The mask
            // wraps the sum into 0 to 4095, so 4090 + 32 gives 26.
            o.yaw = static_cast<i16>((o.yaw + Angle_Approach(o.yaw, w.lunger != 0 ? 32 : 8, w.track_yaw)) & 4095);
            if (Advance(ovi)) {
                o.move[2] = 0;
                o.state_word = kWalk;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_Kick(u32 ovi, u32) noexcept {
    ObjectRecord& o = O(ovi);
    switch (Step(ovi)) {
        case 0:
            StartFresh(ovi, 30, 0, kAnimRootMotion, 8);
            MoveZero(ovi);
            Step(ovi) = 1;
            break;
        case 1:
            if (Advance(ovi)) {
                AirOff(ovi);
                o.flags &= ~0x810u;
                FloorY(ovi);
                Ovi_TurnAbout(ovi);
                o.move[0] = 0;
                o.move[1] = 0;
                Anim_Set(ovi, 10, 0, kAnimLoop, 0);
                o.state_word = kWalkOn;
            } else {
                AirWindow(ovi, 8, 35);
            }
            break;
        // Set by Ovi_KickHit, whose animation 31 plays out here. Unlike the kick that met nothing,
        // this ending makes no turn.
        case 2:
            if (Advance(ovi)) {
                AirOff(ovi);
                o.flags &= ~0x810u;
                FloorY(ovi);
                o.state_word = kWalk;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_BackJump(u32 ovi, u32 player) noexcept {
    ObjectRecord& o = O(ovi);
    const GuestAddr p = player;
    switch (Step(ovi)) {
        case 0:
            StartFresh(ovi, 23, 0, kAnimRootMotion, 1);
            MoveZero(ovi);
            Step(ovi) = 1;
            break;
        case 1:
            if (Advance(ovi)) {
                o.state_word = kWalk;
                o.flags &= ~0x10u;
                FloorY(ovi);
            }
            break;
        // Set by Ovi_BackCatch, which leaves the jump animation 23 running; the single bite of
        // this catch waits for it to end.
        case 2:
            if (Advance(ovi)) {
                Start(ovi, 24, 0, 0, 0);
                PlayerStart(ovi, p, 7, 0);
                Bite(p);
                Step(ovi) = 3;
            }
            break;
        // No struggle is counted in this catch: the player is let go when animation 24 ends.
        case 3:
            if (Advance(ovi)) {
                o.flags &= ~0x10u;
                StartFresh(ovi, 25, 0, kAnimRootMotion, 0);
                o.flags &= ~0x800u;
                PlayerStart(ovi, p, 9, kAnimRootMotion);
                O(p).state_word = kLightHit;
                Step(ovi) = 4;
            }
            break;
        case 4:
            if (Advance(ovi)) o.state_word = kWalk;
            break;
        default: break;
    }
    return 0;
}

// ---- The attack-hit routines ---------------------------------------------------------

u32 Ovi_GrabBite(u32 ovi, u32 target) noexcept {
    // Step 2 is written just below, so further contacts of the same attack do nothing.
    if (Step(ovi) != 1) return 0;
    StartFresh(ovi, 29, 0, kAnimRootMotion, 2);
    Step(ovi) = 2;
    O(ovi).flags &= ~0x10u;
    const u32 dir = Enemy_HitDir(ovi);
    O(target).hit_marks = 1;
    HardOrLight(target, Col(0), dir);
    Landed(ovi, target);
    Se_Play(ovi, 69);
    Effect_SpawnAt(ovi, kOviBiteEffect);
    return 0;
}

u32 Ovi_PounceCatch(u32 ovi, u32 target) noexcept {
    if (Step(ovi) != 1) return 0;
    ObjectRecord& o = O(ovi);
    ObjectRecord& to = O(target);
    Flash_Play(ovi, kOviHitFlash);
    const u32 dir = Enemy_HitDir(ovi);
    to.hit_marks = 1;
    // No pin from the side (an odd direction), with attack_hit set, or with pin_allowed at 0. The
    // target takes a plain hit and the step stays 1, so the pounce plays out.
    if ((dir & 1) != 0 || o.attack_hit != 0 || OviW().pin_allowed == 0) {
        to.hit_damage = static_cast<u16>(Col(1));
        to.state_word = 0x2;
        return 0;
    }
    // Kept for the bites that follow; the catch itself costs Col(1) below. Face to face adds 40,
    // so a column value of 60 bites for 100 before scaling.
    to.hit_damage = static_cast<u16>(Col(2));
    if (dir != 0) {
        // Face to face.
        Start(ovi, 18, 0, 0, 0);
        PlayerStart(ovi, target, 0, 0);
        to.hit_damage = static_cast<u16>(to.hit_damage + 40);
        Step(ovi) = 2;
    } else {
        Start(ovi, 27, 0, 0, 0);
        PlayerStart(ovi, target, 1, 0);
        Step(ovi) = 4;
    }
    Se_Play(target, 3);
    FloorY(ovi);
    // Undone in two places: Ovi_CatchRelease puts 8 back, and step 6 of Ovi_Pounce takes 0x800
    // off.
    o.flags = (o.flags | 0x800u) & ~8u;
    Hold(ovi, target);
    Damage_TakeScaled(target, Col(1));
    // Puts the player on the Ovi at once; afterwards Ovi_CopyPos keeps the two together.
    to.yaw = o.yaw;
    to.x = o.x;
    to.y = o.y;
    to.z = o.z;
    to.state_word = kHeld;
    return 0;
}

// The step is left at 1, so the lunge runs to its own end instead of changing animation as the
// bite and the kick do.
u32 Ovi_LungeHit(u32 ovi, u32 target) noexcept {
    if (Step(ovi) != 1) return 0;
    const u32 dir = Enemy_HitDir(ovi);
    O(target).hit_marks = 1;
    HardOrLight(target, Col(5), dir);
    Landed(ovi, target);
    Se_Play(ovi, 69);
    return 0;
}

u32 Ovi_KickHit(u32 ovi, u32 target) noexcept {
    if (Step(ovi) != 1) return 0;
    StartFresh(ovi, 31, 0, kAnimRootMotion, 2);
    Step(ovi) = 2;
    O(ovi).flags &= ~0x10u;
    O(target).hit_marks = 1;
    const u32 dir = Enemy_HitDir(ovi);
    HardOrLight(target, Col(0), dir);
    Landed(ovi, target);
    Se_Play(ovi, 69);
    Effect_SpawnAt(ovi, kOviBiteEffect);
    return 0;
}

u32 Ovi_BackCatch(u32 ovi, u32 target) noexcept {
    if (Step(ovi) != 1) return 0;
    ObjectRecord& o = O(ovi);
    ObjectRecord& to = O(target);
    const u32 dir = Enemy_HitDir(ovi);
    // From the side nothing happens at all: no mark, no damage, and the jump plays on.
    if ((dir & 1) != 0) return 0;
    o.flags |= 0x800;
    FloorY(ovi);
    Step(ovi) = 2;
    PlayerStart(ovi, target, to.knock_class == 2 ? 5 : 6, 0);
    Se_Play(target, 3);
    Hold(ovi, target);
    to.hit_marks = 1;
    // Stored for the bite in step 2 of Ovi_BackJump, which reads it back from the player.
    to.hit_damage = static_cast<u16>(Col(3));
    // Turned to face away from the Ovi; no health taken until the bite.
    to.yaw = static_cast<i16>((o.yaw - 2048) & 4095);
    to.x = o.x;
    to.y = o.y;
    to.z = o.z;
    to.state_word = kHeld;
    return 0;
}

// The attack routines take two arguments and are found through Ovi_PairRoutine, so the action
// itself is the one entry here.
VSN_ROUTINE_TABLE(creatures_ovi_attacks, VSN_ROUTINE(Ovi_Attack));
