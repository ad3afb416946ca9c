// The Allo family (see the header).
#include "creatures/allo.h"

#include <array>
#include <cstdlib>
#include <initializer_list>

#include "creatures/allo_kit.h"
#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/screen_effects.h"
#include "world/zones.h"

using namespace creature_kit;
using namespace allo_kit;

namespace {

// Runs a creature's decisions and movements from fields in its record. Think routines watch
// distance, angle and timers and write the next state with Set or SetVariant; act routines then
// play that state out, with o.step 0 starting the clip and later steps running it. The frame hooks
// work the shared timers that think routines use as locks, and hold the mode-1 scene and the rage
// tint. The id tables at the end bind routines to states by position, so a state and its think,
// act and attack-hit entries must stay aligned.
constexpr u32 kAlloKind = 8;

// The think routines start their attacks only while this holds; with a nonzero zone heading they
// just steer, run or back away.
bool Direct(GuestAddr a) noexcept { return O(a).zone_heading == 0; }
// Signed difference between the yaw and the steering point. Yaws wrap at 4096, so 1024 is a
// quarter turn and 256 is 22.5 degrees.
i32 AimAngle(GuestAddr a) noexcept { return Angle_DiffTo(Pos(a), Steer(a), O(a).yaw); }

// Backing away after a wall or being stuck, maybe without turning first.
void BackAwayAndHold(GuestAddr a) noexcept {
    // An odd draw also forbids turning while backing; Allo_Back clears that bit when it ends. The
    // 60 frames of no_turn then hold off step 6 of Allo_Steer, so the creature does not turn
    // straight back to where it got stuck.
    BackAway(a);
    if (Rand8() & 1) V(a).view.own_bits |= kAlloNoTurnBack;
    V(a).no_turn = 60;
}

// Call it only after Token() came back false, as the think routines here do; it marks the attack
// as taken before the state changes.
void TakeToken(GuestAddr a, u32 state_word) noexcept {
    Enemy_BiteOn(a);
    Set(a, state_word);
}

// ---- Frame hooks ----------------------------------------------------------------

constexpr i16 kRunOffPoint[3] = {-13282, 0, 6950};

// The mode-1 scene: enraged every frame; runs off toward the exit once the
// player reached the far side, and leaves the room past x -7000.
void PreSave(GuestAddr a) noexcept {
    AlloView& v = V(a);
    ObjectRecord& o = O(a);
    if (v.mode_word != 1) return;
    // Refilled each frame, so the countdown in Allo_Tint cannot run the rage out. Allo_ThinkIdle
    // may still drop the bit beyond 12000, but it is back on the next frame.
    v.view.own_bits |= kAlloRage;
    v.rage_timer = 450;
    v.seizes = 0;
    v.guard = 1000;
    // The bit latches: this hook only sets it, so the run continues after the camera or position
    // no longer matches.
    if (o.z > 2500 && Gs().progress.character == 1 && Gs().camera == 12) v.view.own_bits |= kAlloRunOff;
    if (v.view.own_bits & kAlloRunOff) {
        // Three 16-bit coordinates need 6 bytes, 8 are taken. The same size must be given back,
        // and that happens before the possible removal, so both ways out leave the scratch
        // balanced.
        const GuestAddr p = Scratch_Alloc(8);
        for (u32 i = 0; i < 3; ++i) g_set_i16(p + 2 * i, kRunOffPoint[i]);
        Zone_TrackPoint(a, p);
        Scratch_Free(8);
        if (o.x < -7000) Enemy_Remove(a);
    }
}

// Besides colouring the parts, this hook counts rage_timer down, which is why Timers does not list
// it.
void AfterMain(GuestAddr a) noexcept { Allo_Tint(a); }

void Timers(GuestAddr a) noexcept {
    // Recovery is handled in Allo_Timer because it is refilled as well as counted. The locks below
    // are plain countdowns that think routines compare with 0, or with 1 for the last frame of
    // wall_timer.
    Allo_Timer(a);
    AlloView& v = V(a);
    CountDown(v.stagger_sum);
    CountDown(v.fall_timer);
    CountDown(v.wall_timer);
    CountDown(v.run_lock);
    CountDown(v.no_run);
    CountDown(v.no_turn);
    CountDown(v.turn_lock);
    CountDown(v.dash_lock);
    CountDown(v.roar_lock);
}

// Drops only this one shared bit and keeps the others, unlike Allo_Init, which clears them all.
void Removal(GuestAddr) noexcept { CreatureBits_Put(CreatureBits() & ~kCreatureAlloDied); }

}  // namespace

// ---- Main entries -----------------------------------------------------------

constexpr CreatureFamily kAlloFamily{.name = "Allo",
                                     .kind = kAlloKind,
                                     .tables = {kAlloMain, kAlloThink, kAlloAct, kAlloHitTab, kAlloDieTab,
                                                kAlloAttackHit},
                                     .actions = 16,
                                     .hit_entries = 4,
                                     .character_flag = kAlloViewAt + offsetof(AlloView, character),
                                     .head_limit = 1280,
                                     .head = HeadAim::kAngle,
                                     .prev_state = kPrevStateAt,
                                     .pre_save = PreSave,
                                     .after_main = AfterMain,
                                     .timer = Timers,
                                     .removal = Removal,
                                     .reports = VSN_CREATURE_REPORTS("Allo")};

u32 Allo_Handler(u32 allo) noexcept {
    Creature_FrameOf(allo, kAlloFamily);
    return 0;
}

u32 Allo_Init(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const bool extra = Gs().game_type != 0;
    // The order decides: an extra game type is tested last, so it wins over the stage 8, room 8
    // scene.
    v.mode_word = 0;
    if (Gs().stage == 8 && Gs().room == 8) v.mode_word = 1;
    if (extra) v.mode_word = 2;
    o.flags = extra ? 0x100B : 0x100D;
    o.state = 1;
    Creature_SetHp(allo, kAlloKind);
    o.cylinders_b = kAlloCylinders;
    o.cylinders_a = kAlloBody;
    o.hit_spheres = kAlloSpheres;
    MoveZero(allo);
    // The layer follows from y by integer division, so it has to be computed again whenever y
    // changes; Allo_Leap does so on each frame of the jump.
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(allo, kAlloModel);
    o.anim_set = kAlloAnims;
    Start(allo, 0, 0, kAnimLoop, 0);
    Obj_SetShadow(allo, 0, 10096, 20096);
    Head_Reset(allo);
    o.head_part = 3;
    o.head_160 = 2;
    o.pitch_step = 64;
    o.yaw_step = 64;
    o.pitch_limit = 0;
    o.yaw_limit = 512;
    o.look_slot = 0;
    o.look_part = Gs().game_type != 0 ? 0 : 7;
    v.view.own_bits |= kAlloLooks;
    // Spawn bit 0x20 selects a different opening state; without it the creature starts out
    // running.
    o.state_word = (o.spawn_param & 0x20) ? 0x0701 : kRun;
    g_set_u32(kAlloInitWord, 0);
    Obj_SetFeet(allo, 16, 12);
    o.draw_flags = 3;
    o.fight_flags |= kFightZoneRoute;
    o.shadow |= 0x20;
    CreatureBits_Put(0);
    Flag_Set(kFlagDamageTwoAndHalf, 1);
    Obj_UpdateMatrix(allo);
    Obj_SavePos(allo);
    return 0;
}

u32 Allo_Normal(u32 allo) noexcept {
    Obj_SaveFeet(allo);
    // Cleared before the act runs, so an attack has to set the bit again on each frame in which a
    // hit should knock the creature down.
    V(allo).view.own_bits &= ~kAlloAttacking;
    Creature_Normal(allo, kAlloFamily);
    return 0;
}

u32 Allo_Hit(u32 allo) noexcept {
    Creature_Hit(allo, kAlloFamily);
    return 0;
}

u32 Allo_Die(u32 allo) noexcept {
    Creature_Die(allo, kAlloFamily);
    return 0;
}

// ---- Think routines ---------------------------------------------------------

u32 Allo_ThinkIdle(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    // Decisions wait for the looping clip of step 2; steps 0 and 1 are the lead-in and step 3 is
    // the short way back into the loop.
    if (o.step != 2) return 0;
    i64 d = Dist(allo);
    // Rage ends after two seizes, when its time is up or when the player is beyond 12000. This
    // comes before the choices below because they ask Rage().
    if (v.seizes == 2 || v.rage_timer == 0 || d > 12000) {
        v.view.own_bits &= ~kAlloRage;
        v.rage_timer = 0;
    }
    const i32 a = AimAngle(allo);
    if (Direct(allo)) {
        if (!SameFloor(allo)) {
            Set(allo, kRun);
            return 0;
        }
        if (!Token()) {
            const i32 aa = std::abs(a);
            // Bites need an angle under 256 and a distance under 5000. At 6000 in the same angle
            // no attack is taken, and the test after this block starts a run instead.
            if (v.recovery == 0 && aa < 256) {
                if (d < 5000) {
                    TakeToken(allo, kBite);
                    return 0;
                }
            } else if (v.recovery != 0 && aa < 96 && PlayerLying() &&
                       std::abs(Angle_Diff(o.yaw, O(PlayerObj()).yaw)) < 512 && d > 2500 && d <= 4999) {
                if (!NoGrabs()) {
                    TakeToken(allo, kToss);
                    return 0;
                }
            } else if (v.recovery == 0 && aa >= 256 && d < 3500) {
                // Behind the quarter-turn mark it sidesteps, variant 0 for a positive angle and 1
                // for a negative one. Between 256 and 1024, say 600 at distance 3000, it falls
                // through and backs away, since 600 is above the 96 allowed for waiting.
                if (aa > 1024) {
                    Enemy_BiteOn(allo);
                    SetVariant(allo, kSidestep, a > 1024 ? 0 : 1);
                    return 0;
                }
                d = 0;
            }
        }
    }
    if (d <= 5000 && SameFloor(allo)) {
        // Keeps idling only while well aimed, calm, not too close and the draw is above 7. The
        // draw is made only when the angle test passes, so reordering the terms would change the
        // random sequence.
        if (std::abs(a) <= 96 && R8() > 7 && !Rage(allo) && o.zone_distance > 2999) return 0;
        BackAway(allo);
    } else {
        Set(allo, kRun);
    }
    return 0;
}

u32 Allo_ThinkWalk(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    if (o.step == 0) return 0;
    const i64 d = Dist(allo);
    if (Direct(allo) && SameFloor(allo) && !Token() && std::abs(AimAngle(allo)) < 128) {
        // The snap is tested before the toss. At 2800 with a lying player both ranges fit, and the
        // snap wins unless the creature is enraged or the player is recovering.
        if (v.recovery == 0 && !Rage(allo) && d <= 2999) {
            TakeToken(allo, kSnap);
            return 0;
        }
        if (PlayerLying() && d >= 2501 && d <= 4999 && !NoGrabs()) {
            TakeToken(allo, kToss);
            return 0;
        }
    }
    // A nonzero result means steering already chose or is still avoiding a wall, so the distance
    // choices below must not overwrite it.
    if (Allo_Steer(allo) != 0 || !SameFloor(allo)) return 0;
    // From 4000 to 5000 the walk simply goes on, which stops flickering between states. Above 5000
    // it runs once no_run is over; at 3999 or less, or when enraged at any distance, it returns to
    // idle, where the next move is picked.
    if (d > 3999 && !Rage(allo)) {
        if (d > 5000 && v.no_run == 0) Set(allo, kRun);
    } else {
        Set(allo, kIdle);
    }
    return 0;
}

u32 Allo_ThinkRun(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    // Steps 0 and 1 cover the run's opening clip, which is not interrupted by a decision.
    if (o.step <= 1) return 0;
    const i64 d = Dist(allo);
    if (Direct(allo) && SameFloor(allo) && !Token() && std::abs(AimAngle(allo)) < 128 && v.recovery == 0 && d <= 5999) {
        TakeToken(allo, kLunge);
        return 0;
    }
    if (Allo_Steer(allo) != 0) return 0;
    if (!SameFloor(allo) || (v.view.own_bits & kAlloRunOff) || v.roar_lock != 0) return 0;
    // Roars when nearer than 2000, nearer than 5000 while the player recovers, or when pushed with
    // a direct heading. The 150-frame lock keeps a pushed creature from roaring over and over.
    if ((d < 5000 && (v.recovery != 0 || d < 2000)) || (Direct(allo) && Pushed(allo))) {
        Set(allo, kRoar);
        v.roar_lock = 150;
    }
    return 0;
}

// The first step that writes a StateWord ends the steering: a later step of
// the same frame would otherwise overwrite the choice.
u32 Allo_Steer(GuestAddr allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const i64 d = Dist(allo);
    const i32 a = AimAngle(allo);
    // 1. A player two levels up within reach: the upward snap.
    if (Direct(allo) && O(PlayerObj()).floor_layer == o.floor_layer + 2 && !Token() && std::abs(a) <= 127 &&
        v.recovery == 0 && d <= 3499) {
        TakeToken(allo, kSnapUp);
        return 1;
    }
    // 2. Now and then a dash.
    if (d > 3500 && v.dash_lock == 0 && R8() <= 15) {
        Set(allo, kDash);
        v.dash_lock = 180;
        return 1;
    }
    // 3. The aim point far to the side: sidestep or turn on the spot.
    if (!Rage(allo) && std::abs(a) > 1024) {
        // A turn within the last 60 frames leads to a sidestep instead, so the creature does not
        // keep spinning on the spot.
        if (v.turn_lock != 0) {
            Enemy_BiteOn(allo);
            SetVariant(allo, kSidestep, a <= 0 ? 1 : 0);
        } else {
            v.turn_lock = 60;
            // The variant indexes kTurns: 1800 gives 0 (half turn), 1200 gives 2 (quarter turn),
            // -1800 gives 1, and -1200 keeps the default 3.
            u32 variant = 3;
            if (a > 1536) {
                variant = 0;
            } else if (a > 1024) {
                variant = 2;
            } else if (a < -1536) {
                variant = 1;
            }
            SetVariant(allo, kTurn, variant);
        }
        return 1;
    }
    // 4. Avoiding a wall: turn along it, back away in its last frame.
    if (v.wall_timer != 0) {
        // Bits 4 and 5 of the contact byte become one of four headings a quarter turn apart: 0x20
        // gives 2 << 10 = 2048, and 0x30 gives 3072.
        TurnToward(allo, ((v.wall_dir >> 4) << 10) & 0xC00, 80);
        if (v.wall_timer == 1) {
            BackAwayAndHold(allo);
            return 1;
        }
    }
    // 5. A wall ahead: leap onto a step, else avoid it.
    if (Wall_Ahead(allo, 1700) != 0 && (v.recovery == 0 || d > 3500)) {
        // The timer is not restarted while it runs, so avoidance lasts 20 frames even with the
        // wall still ahead; the contact direction is refreshed each time.
        if (v.wall_timer == 0) v.wall_timer = 20;
        v.wall_dir = o.wall_probe;
        if (Step_Ahead(allo, 3500, 1200, o.yaw) != 0) {
            // Bit 0x40 of the probe selects variant 1, the leap down; otherwise it leaps up.
            SetVariant(allo, kLeap, (o.wall_probe & 0x40) ? 1 : 0);
            return 1;
        }
    }
    // 6. Toward the aim point.
    if (v.no_turn == 0) Obj_TurnToPoint(allo, 40, Steer(allo));
    // 7. Still avoiding a wall: nothing more this frame.
    if (v.wall_timer != 0) return 1;
    // 8. Pushed for 60 frames in a row: stuck.
    if (!Pushed(allo)) {
        // One frame without a push starts the count over, so brief contact never adds up to being
        // stuck.
        v.stuck = 0;
    } else if (++v.stuck >= 60) {
        v.stuck = 0;
        BackAwayAndHold(allo);
        return 1;
    }
    return 0;
}

u32 Allo_ThinkBack(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    if (o.step == 0) return 0;
    const i32 a = AimAngle(allo);
    if (!(v.view.own_bits & kAlloNoTurnBack)) Obj_TurnToPoint(allo, 40, Steer(allo));
    // Uses the angle measured before this frame's turn. Well aimed and at least 2000 away, the
    // move value below is left alone.
    if (std::abs(a) <= 96 && Dist(allo) > 1999) return 0;
    const i32 f = Frame(allo);
    // Only frames 10 to 16 of the clip push backward, faster in rage; outside them the value goes
    // back toward 0, changing by at most 20 a call.
    const i32 target = f >= 10 && f <= 16 ? (Rage(allo) ? -130 : -100) : 0;
    Value_Approach(allo + offsetof(ObjectRecord, move) + 4, 20, target);
    return 0;
}

u32 Allo_ThinkLunge(u32 allo) noexcept {
    if (Rage(allo)) Obj_TurnToPoint(allo, 13, Steer(allo));
    return 0;
}

u32 Allo_FrameFar(GuestAddr allo, i32 frame, i32 distance) noexcept {
    const u32 r = Rand8();
    // Calm, an odd draw lets the attack go on. Otherwise it is given up only before the given
    // frame, and only if the player is too far or more than 256 off. In rage the draw has no
    // effect but is still used up.
    if ((r & 1) && !Rage(allo)) return 0;
    return Frame(allo) < frame && (Dist(allo) > distance || std::abs(AimAngle(allo)) > 256) ? 1 : 0;
}

// ---- Acts ---------------------------------------------------------------------

u32 Allo_Idle(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    switch (o.step) {
        case 0:
            Start(allo, 22, 0, kAnimRootMotion, 10);
            MoveZero(allo);
            V(allo).view.own_bits |= kAlloLooks;
            o.step = 1;
            break;
        case 1:
            Step(allo);
            if (Frame(allo) > 15) {
                Start(allo, 9, 0, kAnimRootMotion | kAnimLoop, 5);
                o.step = 2;
            }
            break;
        case 2: Step(allo); break;
        case 3:
            Start(allo, 9, 0, kAnimRootMotion | kAnimLoop, 10);
            MoveZero(allo);
            V(allo).view.own_bits |= kAlloLooks;
            o.step = 2;
            break;
        default: break;
    }
    return 0;
}

u32 Allo_Walk(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 0, 0, kAnimLoop, 10);
        V(allo).view.own_bits |= kAlloLooks;
        o.step = 1;
        return 0;
    }
    Step(allo);
    Speed(allo, 130, 30, 160, 40);
    V(allo).view.own_bits |= kAlloLooks;
    return 0;
}

u32 Allo_Run(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    switch (o.step) {
        case 0:
            // The opening clip plays only from 7000 on and with run_lock at 0. Both branches
            // refill the lock, so a run that starts 600 frames after the last one goes straight to
            // the loop, even at 8000.
            if (Dist(allo) > 6999 && v.run_lock == 0) {
                v.run_lock = 1800;
                Start(allo, 2, 0, kAnimRootMotion, 10);
                o.step = 1;
            } else {
                v.run_lock = 1800;
                Start(allo, 8, 0, kAnimLoop, 10);
                o.step = 2;
            }
            break;
        case 1:
            Window(allo, 17, 40);
            if (Step(allo)) {
                Start(allo, 8, 0, kAnimLoop, 10);
                o.step = 2;
            }
            break;
        default:
            Step(allo);
            Speed(allo, 190, 40, 230, 50);
            break;
    }
    return 0;
}

u32 Allo_Leap(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const bool down = o.variant != 0;
    if (o.step == 0) {
        Start(allo, down ? 25 : 24, 0, kAnimRootMotion, 5);
        o.hit_marks = static_cast<i16>(o.hit_marks | kMarkAirborne);
        o.flags |= 0x70;
        MoveZero(allo);
        v.view.own_bits &= ~kAlloLooks;
        // Larger y is lower, so a leap up from 0 lands at -2000 and a leap down at 2000. The
        // height is fixed at take-off, before the clip moves the body.
        v.landing_y = static_cast<i16>(o.y + (down ? 2000 : -2000));
        Effect(allo, down ? 0x65BF70 : 0x65C6FC);
        o.hit_cooldown = 10;
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    const i32 f = Frame(allo);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    if (f > (down ? 41 : 71)) {
        o.flags &= ~0x50u;
    } else {
        // Held at 10 through the main part of the jump so that it does not run out in the air;
        // landing sets it to 0.
        o.hit_cooldown = 10;
    }
    // An entry leap skips this and keeps the wall test off until it lands.
    if (f >= (down ? 26 : 64) && !(v.view.own_bits & kAlloEntryLeap)) o.flags &= ~kObjNoWalls;
    if (f == (down ? 35 : 66)) Shake_Set(3, 0, 30);
    // Past frame 46 or 84 the clip may be cut short if the player is near or the creature enraged.
    // Setting y to landing_y removes any drift of the animated jump.
    if (f > (down ? 46 : 84) && (ended || Dist(allo) <= 4999 || Rage(allo))) {
        o.y = v.landing_y;
        o.flags &= ~0x70u;
        o.hit_marks = static_cast<i16>(o.hit_marks & ~kMarkAirborne);
        o.hit_cooldown = 0;
        Set(allo, kWalk);
        v.view.own_bits &= ~kAlloEntryLeap;
    }
    return 0;
}

namespace {
struct TurnRow {
    u8 anim;
    i16 turn;
    i16 frames;
};
// Clip, angle it turns the model and frames it is spread over, in the order of the variants chosen
// by Allo_Steer.
constexpr TurnRow kTurns[4] = {{1, 2048, 48}, {4, -2048, 48}, {5, 1024, 30}, {6, -1024, 30}};
}  // namespace

u32 Allo_Turn(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const TurnRow& t = kTurns[o.variant & 3];
    if (o.step == 0) {
        Start(allo, t.anim, 0, kAnimRootMotion, 4);
        MoveZero(allo);
        v.view.own_bits &= ~kAlloLooks;
        v.turn_made = 0;
        // C division: toward zero.
        v.turn_step = static_cast<i16>((AimAngle(allo) - t.turn) / t.frames);
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    o.yaw = static_cast<i16>((o.yaw + v.turn_step) & 4095);
    v.turn_made = static_cast<i16>(v.turn_made + t.turn / t.frames);
    if (ended) {
        v.turn_made = 0;
        if (o.parts != 0) {
            PartRecord& root = g_ref<PartRecord>(o.parts);
            // During the clip the turn lives in the root part. It is taken out there and added to
            // the object's yaw in the same frame; doing just one of the two would make the model
            // jump round.
            root.yaw = static_cast<i16>(root.yaw - t.turn);
        }
        o.yaw = static_cast<i16>((o.yaw + t.turn) & 4095);
        Anim_Set(allo, 0, 0, kAnimLoop, 10);
        Set(allo, kWalk);
    }
    return 0;
}

u32 Allo_Back(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 11 + (o.variant & 1), 0, kAnimRootMotion, 5);
        MoveZero(allo);
        V(allo).view.own_bits |= kAlloLooks;
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    // From frame 22 on, a player within 2999 or rage ends the retreat early, so that idle can
    // answer with an attack.
    if (ended || (Frame(allo) >= 22 && (Dist(allo) <= 2999 || Rage(allo)))) {
        Set(allo, kIdleAgain);
        V(allo).view.own_bits &= ~kAlloNoTurnBack;
        MoveZero(allo);
    }
    return 0;
}

u32 Allo_Roar(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 21, 0, kAnimRootMotion, 2);
        Effect(allo, 0x65C104);
        o.step = 1;
        return 0;
    }
    if (Step(allo)) {
        Set(allo, kWalk);
        // Both ways out set 90 frames of no_run, which keeps Allo_ThinkWalk from starting a run
        // right after the roar.
        V(allo).no_run = 90;
    } else if (Frame(allo) > 43 && (Dist(allo) <= 2999 || Rage(allo))) {
        Set(allo, kIdleAgain);
        V(allo).no_run = 90;
    }
    return 0;
}

u32 Allo_Enter(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    o.think_delay = 0;
    o.flags &= ~kObjNoWalls;
    // Spawn mode 4 enters by leaping down. The extra bit tells Allo_Leap to leave the wall test
    // off for the whole jump.
    if ((o.spawn_mode & 15) == 4) {
        SetVariant(allo, kLeap, 1);
        V(allo).view.own_bits |= kAlloEntryLeap;
    } else {
        Set(allo, kWalk);
    }
    return 0;
}

u32 Allo_Anger(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    if (o.step == 0) {
        Start(allo, 7, 0, kAnimRootMotion, 5);
        MoveZero(allo);
        v.view.own_bits &= ~kAlloLooks;
        // Starts a fresh rage: full time, full guard and no seizes counted, since two seizes would
        // end it in Allo_ThinkIdle.
        v.view.own_bits |= kAlloRage;
        v.rage_timer = 450;
        v.seizes = 0;
        v.guard = 1000;
        o.step = 1;
        return 0;
    }
    if (Step(allo)) BackAway(allo);
    return 0;
}

u32 Allo_Sidestep(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 19 + (o.variant & 1), 0, kAnimRootMotion, 4);
        o.step = 1;
        return 0;
    }
    if (Step(allo)) {
        // Gives back what Enemy_BiteOn took when the sidestep was chosen; a new way out of this
        // act has to do the same.
        Enemy_BiteOff(allo);
        Set(allo, kIdleAgain);
    }
    return 0;
}

u32 Allo_Dash(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 2, 0, kAnimLoop, 10);
        o.step = 1;
        return 0;
    }
    if (Anim_Step(allo) != 0) Set(allo, kIdleAgain);
    return 0;
}

// ---- Timers and tint ----------------------------------------------------------

void Allo_Timer(GuestAddr allo) noexcept {
    AlloView& v = V(allo);
    // Counts down first and refills after, so the value stays full while the player is still
    // reacting. The refill is 60 frames, 30 in rage, and twice that at difficulty 0.
    if (v.recovery > 0) v.recovery -= 1;
    const ObjectRecord& p = O(PlayerObj());
    if (p.state == 2 || p.state == 5 || (p.hit_marks & kMarkReacting)) {
        v.recovery = Rage(allo) ? 30 : 60;
        if (Gs().progress.difficulty == 0) v.recovery *= 2;
    }
}

void Allo_Tint(GuestAddr allo) noexcept {
    AlloView& v = V(allo);
    if (Rage(allo)) {
        if (v.tint < 30) v.tint = static_cast<i16>(v.tint + 1);
    } else if (v.tint > 0) {
        v.tint = static_cast<i16>(v.tint - 1);
    }
    if (v.tint != 0) {
        const i32 t = v.tint;
        // Integer steps around 128: level 30 gives 144, 112, 120 and level 10 gives 133, 123, 126.
        // Level 1 already gives 128 for all three, so the parts are back at neutral before level 0
        // stops the writing.
        const u8 r = static_cast<u8>(128 + 8 * t / 15), g = static_cast<u8>(128 - 8 * t / 15),
                 b = static_cast<u8>(128 - 8 * t / 30);
        for (GuestAddr p = O(allo).parts; p != 0; p = g_ref<PartRecord>(p).next) {
            PartRecord& pr = g_ref<PartRecord>(p);
            pr.r = r;
            pr.g = g;
            pr.b = b;
        }
    }
    // Only the time runs out here; the rage bit stays set until Allo_ThinkIdle sees 0 and clears
    // it.
    if (v.rage_timer > 0) v.rage_timer = static_cast<i16>(v.rage_timer - 1);
}

// ---- Data and routine table ---------------------------------------------------

VSN_IMAGE_TABLES(creatures_allo) {
    constexpr u32 N = rid::Nothing;
    // One unbroken run of 61 ids covers six tables: 5 main, 16 think, 16 act, 4 hit, 4 die and 16
    // attack-hit. Empty slots need their N, because one id too few or too many shifts all the
    // tables after it.
    b.ids(kAlloMain, {rid::Allo_Init, rid::Allo_Normal, rid::Allo_Hit, rid::Allo_Die, rid::Generic_Step,
                      // think
                      rid::Allo_ThinkIdle, rid::Allo_ThinkWalk, rid::Allo_ThinkRun, N, N, rid::Allo_ThinkBack, N, N, N,
                      N, rid::Allo_ThinkLunge, N, N, N, N, N,
                      // act
                      rid::Allo_Idle, rid::Allo_Walk, rid::Allo_Run, rid::Allo_Leap, rid::Allo_Turn, rid::Allo_Back,
                      rid::Allo_Roar, rid::Allo_Enter, rid::Allo_Anger, rid::Allo_Bite, rid::Allo_Lunge,
                      rid::Allo_SnapUp, rid::Allo_Snap, rid::Allo_Toss, rid::Allo_Sidestep, rid::Allo_Dash,
                      // hit, die
                      rid::Allo_Damage, rid::Allo_Flinch, rid::Allo_Stagger, rid::Allo_Fall, N, rid::Allo_DieA,
                      rid::Allo_DieB, rid::Allo_DieA,
                      // attack-hit
                      N, N, N, rid::Allo_LeapHit, N, N, N, N, N, rid::Allo_BiteHit, rid::Allo_LungeHit,
                      rid::Allo_SnapUpHit, rid::Allo_SnapHit, N, rid::Allo_SideHit, N});
    // The shape lists, 12-byte entries {x, y, z, radius, half-height, part, more}.
    auto entry = [](i16 x, i16 y, i16 z, i16 r, i16 h, u8 part, u8 more) {
        // Part and continuation flag share the last halfword: part 3 with more 1 becomes 0x0103.
        return std::array<u16, 6>{static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z),
                                  static_cast<u16>(r), static_cast<u16>(h), static_cast<u16>(part | more << 8)};
    };
    auto put = [&](GuestAddr a, std::initializer_list<std::array<u16, 6>> es) {
        for (const auto& e : es) {
            b.halves(a, {e[0], e[1], e[2], e[3], e[4], e[5]});
            a += 12;
        }
    };
    // The last entry of a list has more = 0, which ends it. The four entries fill the 48 bytes up
    // to kAlloBody exactly, so another would overwrite that list.
    put(kAlloCylinders, {entry(0, 200, 500, 400, 500, 3, 1), entry(0, 1100, 0, 800, 1700, 0, 1),
                         entry(0, 700, -100, 650, 1000, 2, 1), entry(0, 900, -500, 600, 1400, 17, 0)});
    put(kAlloBody, {entry(0, 0, 0, 1200, 1400, 0, 0)});
    // These 48 bytes end right at kAlloMain; a fifth sphere would run into the routine ids.
    put(kAlloSpheres, {entry(0, 1100, 0, 800, 1700, 0, 1), entry(0, 500, -500, 600, 700, 17, 1),
                       entry(0, 200, 500, 600, 500, 3, 1), entry(0, 700, -100, 900, 1000, 2, 0)});
}

// Registers the routines of this source that are reached through ids. Allo_Steer, Allo_FrameFar,
// Allo_Timer and Allo_Tint are plain calls and need no entry.
VSN_ROUTINE_TABLE(creatures_allo, VSN_ROUTINE(Allo_Handler), VSN_ROUTINE(Allo_Init), VSN_ROUTINE(Allo_Normal),
                  VSN_ROUTINE(Allo_Hit), VSN_ROUTINE(Allo_Die), VSN_ROUTINE(Allo_ThinkIdle),
                  VSN_ROUTINE(Allo_ThinkWalk), VSN_ROUTINE(Allo_ThinkRun), VSN_ROUTINE(Allo_ThinkBack),
                  VSN_ROUTINE(Allo_ThinkLunge), VSN_ROUTINE(Allo_Idle), VSN_ROUTINE(Allo_Walk), VSN_ROUTINE(Allo_Run),
                  VSN_ROUTINE(Allo_Leap), VSN_ROUTINE(Allo_Turn), VSN_ROUTINE(Allo_Back), VSN_ROUTINE(Allo_Roar),
                  VSN_ROUTINE(Allo_Enter), VSN_ROUTINE(Allo_Anger), VSN_ROUTINE(Allo_Sidestep), VSN_ROUTINE(Allo_Dash));
