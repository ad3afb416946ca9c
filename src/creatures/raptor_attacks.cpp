// The raptor's attacks and pins (see the header).
#include "creatures/raptor_attacks.h"

#include <algorithm>
#include <cstddef>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "creatures/raptor.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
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

// Drives the raptor's attacks as step machines and turns a touching attack box into a plain hit, a
// knock or a pin. Raptor_Attack dispatches on the attack kind; the attack routine then switches on
// the step byte, starts its animation at step 0 and leaves by writing a new state word. The hit
// routines share that byte, reading it to judge the hit and writing it to move the raptor into a
// pin. Raptor_Pounce plays out both the lunge pin and the tail pin, and the struggle count in
// RaptorWork decides how they end.
constexpr u32 kPostureGround = 2, kPostureAir = 4;
// A state word packs the state in its low byte, then the action, the step (+0x56) and the attack
// step (+0x57). Storing kWait therefore also clears the action and both steps.
constexpr u32 kWait = 0x1, kCry = 0x401;
// The player's animations in the raptor's set: 70 + 32 x character + k.
constexpr u32 kPlayerAnimBase = 70, kPlayerAnimStride = 32;
// The lunge pin sets both bits, while the tail pin and the leap's knocks set just 0x800.
// LungePinEnd clears the pair together.
constexpr u32 kPinnedFlags = 0x900, kHeldFlags = 0x800;

// The player's work area lies 0x1C0 bytes past the start of his record, so the address passed must
// be that of an object which carries one.
PlayerWork& PW(GuestAddr p) noexcept { return g_ref<PlayerWork>(p + 0x1C0); }
// Attack step byte (+0x57).
u8& Step(GuestAddr r) noexcept { return O(r).variant; }

// Reads row damage_row, column n. Row 1, column 2 is byte 9 + 2 = 11 of the table, which holds
// 120. Nothing is range checked here: the row must be 0 to 3 and n below 9.
u32 Col(u32 n) noexcept { return g_u8(kRaptorAttackDamage + kRaptorDamageCols * RaptorW().damage_row + n); }

// The record address of the player's animation k in the raptor's set.
u32 PlayerAnim(GuestAddr raptor, u32 k) noexcept {
    // For character 1 and k = 2 the index is 70 + 32 + 2 = 104, so the address is read from byte
    // 416 of the raptor's set.
    const u32 c = Gs().progress.character;
    return g_u32(O(raptor).anim_set + 4 * (kPlayerAnimBase + kPlayerAnimStride * c + k));
}
// The animation comes from the raptor's set but plays on the player, so in a pin both bodies run
// animations out of one set.
void PlayerStart(GuestAddr raptor, GuestAddr p, u32 k, u32 flags) noexcept {
    Anim_Start(p, PlayerAnim(raptor, k), 0, flags, 0);
}
// The form used when a pin lets go of the player. Both callers follow it with Obj_UpdateMatrix
// before they change his state or flags.
void PlayerSet(GuestAddr raptor, GuestAddr p, u32 k) noexcept {
    Anim_Set(p, PlayerAnim(raptor, k), 0, kAnimRootMotion, 0);
}

// The target of the hit: the stand-in in its mode, else the player with the
// hit flash on the raptor.
GuestAddr HitTarget(GuestAddr raptor, GuestAddr target) noexcept {
    if ((O(raptor).fight_flags & kFightStandin) != 0 && Gs().player_standin != 0) return Gs().player_standin;
    Flash_Play(raptor, kRaptorHitFlash);
    return target;
}
GuestAddr SightTarget(GuestAddr raptor) noexcept {
    // Same choice as HitTarget but without the flash, because the attack steps ask this while
    // merely looking or steering.
    if ((O(raptor).fight_flags & kFightStandin) != 0 && Gs().player_standin != 0) return Gs().player_standin;
    return PlayerObj();
}

// Yaw runs 4096 to a turn. Adding 512 centres each quadrant on its axis: 500 gives 0, 600 gives 1,
// and -600 gives -1, which the mask turns into 3.
u32 Quadrant(i32 yaw) noexcept { return static_cast<u32>((yaw + 512) >> 10) & 3; }

// The raptor rides the target's own displacement of the frame.
void Ride(GuestAddr raptor, GuestAddr target) noexcept {
    ObjectRecord& o = O(raptor);
    const ObjectRecord& t = O(target);
    // Adding the displacement, rather than copying the target's place, keeps the offset that the
    // two bodies had before the frame.
    o.x = static_cast<i16>(o.x + t.wall_dx);
    o.y = static_cast<i16>(o.y + t.wall_dy);
    o.z = static_cast<i16>(o.z + t.wall_dz);
}

// Undoes the flag change Raptor_LungeHit made when the pin began (0x800 set, 8 cleared) and
// returns the raptor to waiting.
void Release(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    o.flags = (o.flags & ~0x800u) | 8u;
    o.state_word = kWait;
}

// The player turns about: his yaw and his first part's yaw.
void TurnAbout(GuestAddr p) noexcept {
    ObjectRecord& o = O(p);
    // Half a turn is 2048. The result is not wrapped, so 100 becomes -1948; Quadrant still reads
    // that correctly as 2, opposite to 0.
    o.yaw = static_cast<i16>(o.yaw - 2048);
    if (o.parts != 0) {
        PartRecord& part = g_ref<PartRecord>(o.parts);
        part.yaw = static_cast<i16>(part.yaw - 2048);
    }
}

// A bite of the tail pin: two flashes only when `twice`.
void TailBite(GuestAddr raptor, GuestAddr p, u32 k, i32 blend) noexcept {
    Flash_Play(raptor, kRaptorBiteFlash);
    Effect_Attach(raptor, kRaptorBiteEffect);
    // hit_damage was left in the player's record by Raptor_TailHit from column 4. It is the damage
    // of the pin's later bites; the first contact was charged separately.
    Damage_TakeScaled(p, O(p).hit_damage);
    PlayerStart(raptor, p, k, kAnimRootMotion);
    Start(raptor, 35, 0, kAnimRootMotion, blend);
}

// The end of anim 35 in the tail pin: the struggle grows; a repeat bite while
// it is 10 or less, else the throw (`front`: turned about, knocked 0x30202;
// behind: not turned, 0x30302).
void TailPinEnd(GuestAddr raptor, GuestAddr p, bool front) noexcept {
    RaptorWork& w = RaptorW();
    // Without pad shakes the count goes 0 + 6 = 6, so one repeat bite follows and adds 6 more; the
    // next end reaches 18 and throws. Shakes worth 5 during the pin make the first end 11, and the
    // throw comes without a repeat bite.
    w.struggle = static_cast<u16>(w.struggle + 6);
    if (w.struggle <= 10) {
        Flash_Play(raptor, kRaptorBiteFlash);
        Effect_Attach(raptor, kRaptorBiteEffect);
        Damage_TakeScaled(p, O(p).hit_damage);
        Flash_Play(raptor, kRaptorBiteFlash);
        PlayerStart(raptor, p, front ? 10 : 11, kAnimRootMotion);
        Start(raptor, 35, 0, kAnimRootMotion, front ? 0 : 8);
        w.struggle = static_cast<u16>(w.struggle + 6);
        return;
    }
    Flash_Play(raptor, kRaptorHitFlash);
    if (front) TurnAbout(p);
    PlayerSet(raptor, p, front ? 12 : 13);
    Obj_UpdateMatrix(p);
    O(p).state_word = front ? 0x30202u : 0x30302u;
    Start(raptor, 35, 0, kAnimRootMotion, 8);
    // Step 10 of Raptor_Pounce takes over here and brings the raptor itself to the ground.
    Step(raptor) = 10;
}

// The lunge pin's end: the player turned about and left lying or free.
void LungePinEnd(GuestAddr raptor, GuestAddr p, u32 k) noexcept {
    TurnAbout(p);
    PlayerSet(raptor, p, k);
    Obj_UpdateMatrix(p);
    // Clears both bits that Raptor_LungeHit set. The caller then gives the player the state he
    // leaves the pin with.
    O(p).flags &= ~kPinnedFlags;
}

}  // namespace

// Ride has to come first: the raptor takes up the target's displacement, and then the target is
// put on the raptor's new place. Copying first would throw that displacement away. The lunge pin
// passes lift 1; the tail pin passes 0, so the floor height set by Raptor_TailHit stays.
void Raptor_PinSync(GuestAddr raptor, GuestAddr target, u32 lift) noexcept {
    Ride(raptor, target);
    ObjectRecord& o = O(raptor);
    ObjectRecord& t = O(target);
    t.yaw = o.yaw;
    t.x = o.x;
    t.z = o.z;
    if (lift != 0) t.y = o.y;
    RaptorWork& w = RaptorW();
    // The count gathers over the whole pin and is compared with 10 when an animation ends, so
    // shaking early counts as much as shaking late.
    w.struggle = static_cast<u16>(w.struggle + Pad_Shake());
}

void Raptor_HitPlayer(GuestAddr raptor, GuestAddr target, u32 damage, u32 k, u32 state) noexcept {
    ObjectRecord& t = O(target);
    Damage_TakeScaled(target, damage);
    // A killing blow ends here with state 3: no animation, hold flag or holder is set. The caller
    // has already changed the raptor's step, so its own movement goes on either way.
    if (t.health < 0) {
        t.state_word = 3;
        return;
    }
    PlayerStart(raptor, target, k, kAnimRootMotion);
    t.flags |= kHeldFlags;
    MoveZero(target);
    t.hit_marks = 1;
    // The knock from behind turns the player with the raptor; the front knock
    // keeps his facing.
    if (state == 0x10302) t.yaw = O(raptor).yaw;
    PW(target).holder = raptor;
    // This is the player's own counter in PlayerWork, apart from the struggle in RaptorWork that
    // the pins count up.
    PW(target).struggle = 100;
    t.state_word = state;
    Player_Weapon(target);
}

// ---- The attack action --------------------------------------------------------

u32 Raptor_Attack(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    // Gives 90, 120, 150 or 180 by the low two bits of the slot, so raptors in neighbouring slots
    // wait for different times. It is rewritten on every call, which holds it at full length while
    // the attack lasts.
    RaptorW().attack_cooldown = 30u * ((o.slot & 3u) + 3u);
    // Attack kinds past the table run nothing.
    Dispatch(kRaptorAttackTab, kRaptorAttackEntries, o.step, raptor, "creatures: Raptor attack");
    if (O(PlayerObj()).health < 0) GameOver_Start(0);
    return 0;
}

// Steps 0 and 1 are the pounce and 12 the miss. Steps 2 to 5 are the lunge pin, entered when
// Raptor_LungeHit writes 2. Steps 6 to 9 are the tail pin, entered through the state words of
// Raptor_TailHit, and 10 and 11 are the raptor's own fall after the throw.
u32 Raptor_Pounce(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    const GuestAddr p = PlayerObj();
    ObjectRecord& po = O(p);
    switch (Step(raptor)) {
        case 0:
            Start(raptor, 26, 0, kAnimRootMotion, 10);
            MoveZero(raptor);
            o.move[2] = 20;
            Step(raptor) = 1;
            break;
        case 1:
            if (Advance(raptor)) {
                o.state_word = kWait;
            } else if (o.anim_frame == 18 && Obj_InSight(raptor, Pos(SightTarget(raptor)), 6250000, 256) == 0) {
                Start(raptor, 32, 0, 0, 10);
                o.move[2] = 0;
                Step(raptor) = 12;
            }
            break;
        case 2:
            Raptor_PinSync(raptor, p, 1);
            if (Advance(raptor)) {
                Flash_Play(raptor, kRaptorBiteFlash);
                PlayerStart(raptor, p, 2, kAnimRootMotion | kAnimLoop);
                Start(raptor, 28, 0, kAnimRootMotion | kAnimLoop, 0);
                // Charges the bite damage that Raptor_LungeHit stored from column 2; column 1 was
                // taken at contact.
                Damage_TakeScaled(p, po.hit_damage);
                Step(raptor) = 3;
            }
            break;
        case 3:
            Raptor_PinSync(raptor, p, 1);
            if (Advance(raptor)) {
                Flash_Play(raptor, kRaptorHitFlash);
                // Ten or less brings another bite and step 5, which leaves the player in 0x30202.
                // Eleven or more brings step 4 without further damage, and he goes back to state
                // 1.
                if (w.struggle <= 10) {
                    PlayerStart(raptor, p, 4, kAnimRootMotion);
                    Start(raptor, 29, 0, kAnimRootMotion, 0);
                    Damage_TakeScaled(p, po.hit_damage);
                    Step(raptor) = 5;
                } else {
                    PlayerStart(raptor, p, 6, kAnimRootMotion);
                    Start(raptor, 31, 0, kAnimRootMotion, 0);
                    Step(raptor) = 4;
                }
            }
            break;
        case 4:
            // Steps 4 and 5 no longer call Raptor_PinSync, so the two bodies move apart and shakes
            // stop counting.
            if (Advance(raptor)) {
                LungePinEnd(raptor, p, 21);
                po.hit_marks = 0;
                Player_Bleed(500);
                PW(p).blend = 8;
                po.state_word = 1;
                Release(raptor);
            }
            break;
        case 5:
            if (Advance(raptor)) {
                LungePinEnd(raptor, p, 19);
                Player_Bleed(500);
                po.state_word = 0x30202;
                Player_Weapon(p);
                Release(raptor);
            }
            break;
        case 6:
        case 8: {
            const bool front = Step(raptor) == 6;
            Raptor_PinSync(raptor, p, 0);
            if (Advance(raptor)) {
                TailBite(raptor, p, front ? 10 : 11, 8);
                // From behind, shakes made during the opening animation are dropped. From the
                // front they carry over into step 7.
                if (!front) w.struggle = 0;
                Step(raptor) = front ? 7 : 9;
            }
            break;
        }
        case 7:
        case 9:
            Raptor_PinSync(raptor, p, 0);
            if (Advance(raptor)) TailPinEnd(raptor, p, Step(raptor) == 7);
            break;
        case 10:
            Advance(raptor);
            // Moves on by frame number, so anim 35 is cut short after frame 5 and the result of
            // Advance does not matter.
            if (o.anim_frame > 5) {
                Player_Bleed(500);
                Start(raptor, 50, 0, kAnimRootMotion, 8);
                o.flags = (o.flags & ~0x10u) | 8u;
                Step(raptor) = 11;
            }
            break;
        case 11:
            if (Advance(raptor)) {
                Posture(raptor) = kPostureGround;
                o.flags = (o.flags & ~0x850u) | 0x2020u;
                o.knock_class = 0;
                Start(raptor, 59, o.slot & 3u, kAnimLoop, 10);
                // Step 1 of the action that kGetUp (0x601) names in raptor_reactions.cpp. It skips
                // step 0 because anim 59 has just been started here.
                o.state_word = 0x10601;
            } else if (o.anim_frame > 13) {
                // From frame 14 the raptor counts as lying, so a hit taken before the animation
                // ends gets a lying reaction.
                Posture(raptor) = static_cast<i16>(Posture(raptor) | kPostureGround);
            }
            break;
        case 12:
            if (Advance(raptor)) o.state_word = kWait;
            break;
        default: break;
    }
    return 0;
}

u32 Raptor_SideBite(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    switch (Step(raptor)) {
        case 0:
            MoveZero(raptor);
            // The step number remembers the side: 1 for a track_yaw above 2047, 2 otherwise. Both
            // the recovery animation and the turn given by Raptor_SideBiteHit depend on it.
            if (RaptorW().track_yaw > 2047) {
                Start(raptor, 36, 0, 0, 8);
                Step(raptor) = 1;
            } else {
                Start(raptor, 37, 0, 0, 8);
                Step(raptor) = 2;
            }
            break;
        case 1:
        case 2:
            if (Advance(raptor)) {
                o.state_word = kWait;
            } else if (o.anim_frame == 22 && Obj_InSight(raptor, Pos(SightTarget(raptor)), 6250000, 512) == 0) {
                Start(raptor, Step(raptor) == 1 ? 38 : 39, 0, 0, 10);
                Step(raptor) = 3;
            }
            break;
        case 3:
            if (Advance(raptor)) o.state_word = kWait;
            break;
        default: break;
    }
    return 0;
}

u32 Raptor_Leap(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    const GuestAddr t = SightTarget(raptor);
    switch (Step(raptor)) {
        case 0: {
            Start(raptor, 33, 0, kAnimRootMotion, 4);
            o.move[0] = 0;
            o.move[1] = 0;
            // The fast leap needs a nonzero difficulty and a low nibble of spawn_param from 3 to
            // 15.
            const bool fast = Gs().progress.difficulty != 0 && (static_cast<u32>(o.spawn_param) & 15) > 2;
            o.move[2] = fast ? 80 : 0;
            Step(raptor) = 1;
            break;
        }
        case 1:
            o.yaw = static_cast<i16>((o.yaw + Angle_Approach(o.yaw, 16, w.track_yaw)) & 4095);
            if (Advance(raptor)) {
                // Raptor_LeapHit sets hit_marks, so a leap that landed a plain hit goes straight
                // to waiting. On a miss, the random draw is made just when the target's action is
                // 2, and values 33 to 63 of 64 choose the cry.
                if (O(t).hit_marks != 0) {
                    o.state_word = kWait;
                    o.flags &= ~0x800u;
                } else if (O(t).action == 2 && (Rand8() & 63) > 32) {
                    o.state_word = kCry;
                } else {
                    Start(raptor, 3, 0, 0, 8);
                    o.move[2] = 0;
                    Step(raptor) = 2;
                }
            }
            break;
        case 2:
            if (Advance(raptor)) {
                o.state_word = kWait;
                o.flags = (o.flags & ~0x800u) | 8u;
            }
            break;
        case 3:
            // After the knock from behind, the raptor follows the falling player through frame 12
            // and then stays where it is.
            if (o.anim_frame <= 12) Ride(raptor, t);
            if (Advance(raptor)) {
                o.flags = (o.flags & ~0x800u) | 8u;
                // Folds the body's turn into the record before anim 0 replaces the pose. A yaw of
                // 500 gives -588, wrapped to 3508.
                o.yaw = static_cast<i16>((o.yaw - 1088) & 4095);
                // Put where the body ended, looping anim 0.
                Anim_Set(raptor, 0, 0, kAnimLoop, 0);
                o.state_word = 0x10001;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Raptor_Tail(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    switch (Step(raptor)) {
        case 0: {
            const u32 prev = RaptorW().prev_state;
            // Out of a walk the sweep starts at key 4 with a short blend.
            if ((prev & 0xFF) == 1 && ((prev >> 8) & 0xFF) == 1) {
                Start(raptor, 4, 4, kAnimRootMotion, 3);
            } else {
                Start(raptor, 4, 0, kAnimRootMotion, 6);
            }
            MoveZero(raptor);
            Step(raptor) = 1;
            break;
        }
        case 1:
            if (Advance(raptor)) {
                o.state_word = kWait;
                o.flags &= ~0x830u;
                Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureAir);
            }
            // The raptor counts as in the air on frames 13 to 23 of the sweep.
            if (o.anim_frame > 23) {
                Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureAir);
            } else if (o.anim_frame >= 13) {
                // While this bit is set, the choosers in raptor_reactions.cpp answer a hit with
                // Raptor_HurtAir, so it has to be cleared when the sweep ends or becomes a pin.
                Posture(raptor) = static_cast<i16>(Posture(raptor) | kPostureAir);
            }
            break;
        default: break;
    }
    return 0;
}

// ---- The attack-hit routines ----------------------------------------------------

u32 Raptor_LungeHit(u32 raptor, u32 target) noexcept {
    ObjectRecord& o = O(raptor);
    // Once a pin has moved the step to 2, further contacts of the box return here, before any
    // flash, effect or damage.
    if (Step(raptor) != 1) return 0;
    RaptorWork& w = RaptorW();
    const GuestAddr t = HitTarget(raptor, target);
    ObjectRecord& to = O(t);
    Effect_SpawnAt(raptor, kRaptorLungeEffect);
    to.hit_marks = 1;
    const u32 dir = Enemy_HitDir(raptor);
    // From the front (dir 2) a raptor allowed to pin does so. From behind (dir 0) hard_hits adds
    // 40, so row 0 gives 140. Other hits are plain; unlike the pin, these two leave the damage in
    // hit_damage instead of taking it here.
    if (dir == 2 && w.lunge_pinner != 0 && w.pin_allowed != 0) {
        Start(raptor, 27, 0, kAnimRootMotion, 0);
        MoveZero(raptor);
        o.flags = (o.flags | 0x800u) & ~8u;
        Step(raptor) = 2;
        w.struggle = 0;
        Gs().hold_routine = rid::Generic_Step;
        PlayerStart(raptor, t, 0, kAnimRootMotion);
        MoveZero(t);
        Damage_TakeScaled(t, Col(1));
        to.hit_damage = static_cast<u16>(Col(2));
        to.flags |= kPinnedFlags;
        to.yaw = o.yaw;
        to.x = o.x;
        to.y = o.y;
        to.z = o.z;
        PW(t).holder = raptor;
        to.state_word = 0x205;
    } else if (dir == 0 && w.hard_hits != 0) {
        to.hit_damage = static_cast<u16>(Col(1) + 40);
        to.state_word = 0x202;
    } else {
        to.hit_damage = static_cast<u16>(Col(1));
        to.state_word = 0x2;
    }
    return 0;
}

u32 Raptor_SideBiteHit(u32 raptor, u32 target) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    const GuestAddr t = HitTarget(raptor, target);
    ObjectRecord& to = O(t);
    const u32 step = Step(raptor);
    // The hard bite of box 3 belongs to the two bite steps; at any other step
    // the plain bite lands, so the player always gets a hit state to leave by.
    if (o.attack_hit == 3 && w.hard_hits != 0 && (step == 1 || step == 2)) {
        to.hit_damage = static_cast<u16>(Col(6) + 40);
        to.state_word = 0x202;
        // Turns the player a quarter away from the raptor's yaw, to the side of the bite: with yaw
        // 500, step 1 gives 3572 and step 2 gives 1524.
        to.yaw = static_cast<i16>((o.yaw + (step == 1 ? -1024 : 1024)) & 4095);
    } else {
        to.hit_damage = static_cast<u16>(Col(6));
        to.state_word = 0x102;
    }
    to.hit_marks = 1;
    Enemy_HitDir(raptor);
    Se_Play(raptor, 59);
    return 0;
}

u32 Raptor_LeapHit(u32 raptor, u32 target) noexcept {
    ObjectRecord& o = O(raptor);
    if (Step(raptor) != 1) return 0;
    RaptorWork& w = RaptorW();
    const GuestAddr t = HitTarget(raptor, target);
    ObjectRecord& to = O(t);
    Effect_SpawnAt(raptor, kRaptorLeapEffect);
    Enemy_HitDir(raptor);
    to.hit_marks = 1;
    // Equal quadrants mean both face the same way, so the raptor came from behind. Quadrants two
    // apart mean they face each other: yaws 0 and 2048 give 0 and 2.
    const u32 qt = Quadrant(to.yaw), qr = Quadrant(o.yaw);
    const u32 variant = static_cast<u32>(o.spawn_param) & 15;
    if (qt == qr) {
        if (w.lunge_pinner != 0 || w.pin_allowed == 0) {
            to.hit_damage = static_cast<u16>(w.hard_hits != 0 ? Col(0) + 40 : Col(0));
            to.state_word = w.hard_hits != 0 ? 0x202u : 0x102u;
            return 0;
        }
        // The knock from behind: the raptor rides the player down, 600 back.
        Start(raptor, 45, 0, kAnimRootMotion, 2);
        MoveZero(raptor);
        Ride(raptor, t);
        // One block holds the 32-byte matrix, the offset vector and the result; Scratch_Free must
        // be given the same total.
        const GuestAddr m = Scratch_Alloc(32 + 8 + 8);
        const GuestAddr v = m + 32, out = v + 8;
        g_set_i16(v + 0, 0);
        g_set_i16(v + 2, 0);
        g_set_i16(v + 4, -600);
        g_set_i16(v + 6, 0);
        RotMatrix(raptor + offsetof(ObjectRecord, pitch), m);
        ApplyMatrixSV(m, v, out);
        o.x = static_cast<i16>(o.x + g_i16(out + 0));
        o.y = static_cast<i16>(o.y + g_i16(out + 2));
        o.z = static_cast<i16>(o.z + g_i16(out + 4));
        Scratch_Free(32 + 8 + 8);
        o.flags = (o.flags & ~8u) | 0x800u;
        Step(raptor) = 3;
        Raptor_HitPlayer(raptor, t, Col(8), 26, 0x10302);
    } else if (((qr - 2) & 3) == qt && w.lunge_pinner == 0 && variant >= 3 && w.pin_allowed != 0) {
        Ride(raptor, t);
        o.flags &= ~8u;
        // No new animation is started, so step 2 waits for the leap's own animation to end.
        Step(raptor) = 2;
        Raptor_HitPlayer(raptor, t, Col(7), 7, 0x10202);
    } else {
        to.hit_damage = static_cast<u16>(Col(0));
        to.state_word = 0x102;
    }
    return 0;
}

u32 Raptor_TailHit(u32 raptor, u32 target) noexcept {
    ObjectRecord& o = O(raptor);
    if (Step(raptor) != 1) return 0;
    RaptorWork& w = RaptorW();
    const GuestAddr t = HitTarget(raptor, target);
    ObjectRecord& to = O(t);
    to.hit_marks = 1;
    Effect_SpawnAt(raptor, kRaptorTailEffect);
    const u32 dir = Enemy_HitDir(raptor);
    // Odd directions are the sides. A pin needs front or back, attack box 0 and pin_allowed;
    // otherwise the sweep is an ordinary hit, hard just from behind.
    if ((dir & 1) != 0 || o.attack_hit != 0 || w.pin_allowed == 0) {
        const bool hard = w.hard_hits != 0 && dir == 0;
        to.hit_damage = static_cast<u16>(hard ? Col(3) + 40 : Col(3));
        to.state_word = hard ? 0x202u : 0x102u;
        return 0;
    }
    // The tail pin, from the front (dir 2) or from behind (dir 0).
    Ride(raptor, t);
    Start(raptor, 34, 0, kAnimRootMotion, 0);
    Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureAir);
    o.flags = (o.flags | 0x800u) & ~0x18u;
    MoveZero(raptor);
    w.struggle = 0;
    const bool front = dir == 2;
    // The word holds state 1, action 2, attack kind 0 and attack step 6 or 8, so the sweep hands
    // the pin over to Raptor_Pounce, which reads 6 as front and 8 as behind.
    o.state_word = front ? 0x06000201u : 0x08000201u;
    PlayerStart(raptor, t, front ? 8 : 9, kAnimRootMotion);
    Damage_TakeScaled(t, front ? Col(3) : Col(3) + 40);
    to.hit_damage = static_cast<u16>(Col(4));
    to.flags |= kHeldFlags;
    MoveZero(t);
    to.yaw = o.yaw;
    to.x = o.x;
    to.z = o.z;
    // Heights grow downward, so layer 2 stands at -2000. The tail pin's syncs leave y alone, which
    // keeps the player on this level.
    to.y = static_cast<i16>(to.floor_layer * -1000);
    PW(t).holder = raptor;
    Gs().hold_routine = rid::Generic_Step;
    to.state_word = 0x205;
    return 0;
}

// ---- Data and routine table ---------------------------------------------------

VSN_IMAGE_TABLES(creatures_raptor_attacks) {
    // One row for each damage_row. Columns 0, 1, 3 and 6 are the leap, lunge, tail and side bite;
    // 2 and 4 are the later bites of the lunge and tail pins; 7 and 8 are the leap's front and
    // back knocks.
    b.bytes(kRaptorAttackDamage, {100, 100, 100, 100, 100, 100, 60,  120, 120,  //
                                  140, 140, 120, 140, 120, 120, 80,  200, 180,  //
                                  160, 160, 120, 160, 120, 120, 100, 200, 180,  //
                                  200, 200, 120, 200, 120, 120, 150, 250, 220});
}

VSN_ROUTINE_TABLE(creatures_raptor_attacks, VSN_ROUTINE(Raptor_Attack), VSN_ROUTINE(Raptor_Pounce),
                  VSN_ROUTINE(Raptor_SideBite), VSN_ROUTINE(Raptor_Leap), VSN_ROUTINE(Raptor_Tail));
