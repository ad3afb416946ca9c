// The weapon state layer: the WState routines, the slot tables and the
// shared slot bodies, the aim angles, the recovery after a shot and the
// ammunition check.
#include "player/weapon_states.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/targeting.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/game_over.h"
#include "world/objects.h"

namespace {

// Angles are in 4096ths of a full turn, since yaw is masked with 0xFFF. kReadyTurn's 260 is about
// 23 degrees a call and kTurnBackStep's 300 about 26. kPitchStep moves the 0 to 4096 aim weight
// made by Aim_Weight, not an angle.
constexpr i32 kReadyTurn = 260, kPitchStep = 384, kTurnBackStep = 300, kTurnStart = 30;
constexpr u8 kTurnFoot = 17;
constexpr u32 kEmptyClick = 17, kTurnSound = 80;
constexpr u32 kTargetable = 1u << 3, kNoTarget = 1u << 16;

u16 Held() noexcept { return g_u16(kPad1HeldOn); }
u16 Pressed() noexcept { return g_u16(kPad1PressedOn); }

// The step and variant bytes are part of this word, so one store picks the next slot and also
// resets the variant its body tests on entry. 0xFF000501, for example, is step 0 with variant
// 0xFF.
void SetState(GuestAddr object, u32 word) noexcept { ObjAt(object).state_word = word; }
// PlayerWork +0x1C and +0x1E written as one word: blend frames, start key 0.
void SetBlend(GuestAddr object, u32 blend) noexcept {
    g_set_u32(object + kPlayerWorkOffset + offsetof(PlayerWork, blend), blend);
}
void ClearMove(ObjectRecord& o) noexcept { o.move[0] = o.move[1] = o.move[2] = 0; }
// These two split the word Weapon_AimAngles packs, yaw in the high half and pitch in the low. The
// i16 casts bring the sign back: a low half of 0xFE00 is a pitch of -512.
i16 Yaw(u32 angles) noexcept { return static_cast<i16>(angles >> 16); }
i16 Pitch(u32 angles) noexcept { return static_cast<i16>(angles & 0xFFFF); }

// The fire test: fire held, a body that fires, a round and the gate open.
bool FireReady(GuestAddr object, u32 kind) noexcept {
    // Ammo_Check runs only once fire is held and the body is one that fires. The gate is opened by
    // the hold counter in WStateRun or by a body whose animation has ended.
    return (Held() & kPadFire) && !(kind & kWeaponBare) && Ammo_Check(1) != 0 && PlayerWorkOf(object).fire_gate == 1;
}

// Closing the gate and zeroing the counter together makes the next shot wait. With only the gate
// closed, a counter already past its threshold would open it again on the next WStateRun.
void StartShot(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    o.foot_mode = 0;
    o.state_word = kWsFire;
    w.hold_counter = 0;
    w.fire_gate = 0;
}

}  // namespace

// A result of 1 means the state word has already been replaced, so the caller must return without
// choosing another state. Heavy weapons jump on a new press alone; the others go through
// Weapon_CancelCheck, which also wants a direction and the step flag.
u32 Weapon_CancelPrologue(GuestAddr object, u32 kind) noexcept {
    if (!(kind & kWeaponHeavy)) return Weapon_CancelCheck(object) != 0;
    if (!(Pressed() & kPadCancel)) return 0;
    Flag_Set(kFlagActHeld, 0);
    Flag_Set(kFlagAirborne, 1);
    ObjAt(object).foot_mode = 0;
    SetBlend(object, 4);
    SetState(object, kWsJump);
    return 1;
}

// Returns 1 even when Player_SubDone refuses the use, so the result says that the press was
// consumed, not that the state changed.
u32 Weapon_SubRequest(GuestAddr object) noexcept {
    if (!(Pressed() & kPadSub) || Gs().progress.weapon_word < 256) return 0;
    if (Player_SubDone() == 0) SetState(object, kWsSubUse);
    return 1;
}

namespace {

bool CancelPrologue(GuestAddr object, u32 kind) noexcept { return Weapon_CancelPrologue(object, kind) != 0; }

// A new press of the sub-weapon button with a sub-weapon equipped: the use
// starts unless Player_SubDone refuses it. True for any such press; *accepted
// tells whether the use started.
bool SubRequest(GuestAddr object, bool* accepted = nullptr) noexcept {
    // The low byte of weapon_word is the weapon, so 256 or more means something is set above it:
    // 0x0003 fails this test and 0x0103 passes.
    if (!(Pressed() & kPadSub) || Gs().progress.weapon_word < 256) return false;
    const bool ok = Player_SubDone() == 0;
    if (ok) SetState(object, kWsSubUse);
    // Written only for a qualifying press, so a caller that reads it must set its own default
    // first, as Weapon_LowerBody does.
    if (accepted) *accepted = ok;
    return true;
}

// Walking (up) or backing off (down) from Ready or Lower: the hold counter
// takes the preset and the gate closes.
bool MoveStart(GuestAddr object, i32 preset) noexcept {
    // Up wins when both directions are held. Each weapon's preset is 5 below the threshold its
    // WState routine passes, so the gate reopens on the seventh WStateRun after the move starts
    // unless something resets the counter sooner.
    const u16 h = Held();
    if (!(h & (kPadUp | kPadDown))) return false;
    PlayerWork& w = PlayerWorkOf(object);
    w.hold_counter = static_cast<i16>(preset);
    w.fire_gate = 0;
    SetState(object, (h & kPadUp) ? kWsWalk : kWsBack);
    return true;
}

// Tables are laid out weapon by weapon, so the index is the row length times the weapon plus the
// step. Only the step is range checked; the weapon must be a valid row, which the WState routines
// ensure by passing constants 0 to 11.
u32 Slot(u32 weapon, u32 step) noexcept {
    return step < kWeaponSlotCount ? g_u32(kWeaponSlotTables + 4 * (kWeaponSlotCount * weapon + step)) : 0;
}

// The hold counter (weapons 1-11) and the slot of the step byte.
u32 WStateRun(u32 object, u32 weapon, i32 threshold) noexcept {
    // Weapon 0 has no counter, and its gate is left alone here.
    if (weapon != 0) {
        PlayerWork& w = PlayerWorkOf(object);
        const i16 old = w.hold_counter;
        w.hold_counter = static_cast<i16>(old + 1);
        // The test uses the count before the increment. With threshold 18 and a count starting at
        // 0, the gate opens on the twentieth call, when the old value is 19. Nothing here closes
        // it again; that is left to the bodies.
        if (old > threshold) w.fire_gate = 1;
    }
    // The step is read once, after the gate is updated. The body therefore sees this call's gate,
    // and a state it sets takes effect on the next call.
    return RoutineCall(Slot(weapon, ObjAt(object).step), object);
}

// The gun point or the player's position, 1000 up, into out (3 x i16).
void GunPoint(GuestAddr object, u32 offset, GuestAddr out) noexcept {
    const ObjectRecord& o = ObjAt(object);
    // Offset 0 takes the object's position without rotation, so the result does not depend on
    // where the object faces. Any other value takes the point carried by its rotation.
    if (offset == 0) {
        g_set_i16(out, o.x);
        g_set_i16(out + 2, static_cast<i16>(o.y - 1000));
        g_set_i16(out + 4, o.z);
        return;
    }
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    RotMatrix(object + offsetof(ObjectRecord, pitch), m);
    // The point (22, 0, -222) is in the object's own space. It is rotated in place first and moved
    // to the object's position afterwards; adding the position first would rotate the world
    // coordinates too.
    g_set_i16(out, 22);
    g_set_i16(out + 2, 0);
    g_set_i16(out + 4, -222);
    ApplyMatrixSV(m, out, out);
    Scratch_Free(sizeof(GeomMatrix));
    g_set_i16(out, static_cast<i16>(g_i16(out) + o.x));
    g_set_i16(out + 2, static_cast<i16>(g_i16(out + 2) + o.y - 1000));
    g_set_i16(out + 4, static_cast<i16>(g_i16(out + 4) + o.z));
}

}  // namespace

VSN_IMAGE_TABLES(weapon_states) {
    const u32 N = rid::Nothing;
    // One row of nine per weapon, 0 to 11, in step order: ready, hold, lower, next target, turn
    // back, walk, back, turn and an idle entry. Slot indexes by this order, so an entry added or
    // moved shifts every later one. Rows 8 and 9 repeat row 3, and row 0 has Nothing in its hold
    // slot.
    b.ids(kWeaponSlotTables, {rid::Bare_Ready,     rid::Nothing,      rid::Gun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Bare_Walk,
                              rid::Bare_Back,      rid::Bare_Turn,    N,
                              rid::Gun_Ready,      rid::Gun_Hold,     rid::Gun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Gun_Walk,
                              rid::Gun_Back,       rid::Gun_Turn,     N,
                              rid::Shotgun_Ready,  rid::Gun_Hold,     rid::Shotgun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Shotgun_Walk,
                              rid::Shotgun_Back,   rid::Rifle_Turn,   N,
                              rid::Gun_Ready,      rid::Gun_Hold,     rid::Gun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Rifle_Walk,
                              rid::Rifle_Back,     rid::Rifle_Turn,   N,
                              rid::Gun_Ready,      rid::Gun_Hold,     rid::Gun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Spray_Walk,
                              rid::Spray_Back,     rid::Rifle_Turn,   N,
                              rid::MGun_Ready,     rid::Gun_Hold,     rid::MGun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::MGun_Walk,
                              rid::MGun_Back,      rid::Rifle_Turn,   N,
                              rid::Twin_Ready,     rid::Gun_Hold,     rid::Twin_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Twin_Walk,
                              rid::Twin_Back,      rid::Rifle_Turn,   N,
                              rid::Twin_Ready,     rid::Gun_Hold,     rid::Twin_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Weapon7_Walk,
                              rid::Weapon7_Back,   rid::Rifle_Turn,   N,
                              rid::Gun_Ready,      rid::Gun_Hold,     rid::Gun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Rifle_Walk,
                              rid::Rifle_Back,     rid::Rifle_Turn,   N,
                              rid::Gun_Ready,      rid::Gun_Hold,     rid::Gun_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Rifle_Walk,
                              rid::Rifle_Back,     rid::Rifle_Turn,   N,
                              rid::Heavy10_Ready,  rid::Heavy_Hold,   rid::Heavy10_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Heavy10_Walk,
                              rid::Heavy10_Back,   rid::Heavy_Turn,   N,
                              rid::Heavy11_Ready,  rid::Heavy_Hold,   rid::Heavy11_Lower,
                              rid::Gun_NextTarget, rid::Gun_TurnBack, rid::Heavy11_Walk,
                              rid::Heavy11_Back,   rid::Heavy_Turn,   N});
}

// ---- The WState routines ----------------------------------------------------------

u32 WState_0(u32 object) noexcept { return WStateRun(object, 0, 0); }
// The threshold belongs with the preset in this weapon's Ready and Lower wrappers. Here a move
// starts the counter at 13, and old values 13 to 18 keep the gate shut until 19 opens it. Change
// one without the other and the delay after starting to move changes.
u32 WState_1(u32 object) noexcept { return WStateRun(object, 1, 18); }
u32 WState_2(u32 object) noexcept { return WStateRun(object, 2, 12); }
u32 WState_3(u32 object) noexcept { return WStateRun(object, 3, 18); }
u32 WState_4(u32 object) noexcept { return WStateRun(object, 4, 18); }
u32 WState_5(u32 object) noexcept { return WStateRun(object, 5, 2); }
u32 WState_6(u32 object) noexcept { return WStateRun(object, 6, 1); }
u32 WState_7(u32 object) noexcept { return WStateRun(object, 7, 1); }
u32 WState_8(u32 object) noexcept { return WStateRun(object, 8, 18); }
u32 WState_9(u32 object) noexcept { return WStateRun(object, 9, 18); }
u32 WState_10(u32 object) noexcept { return WStateRun(object, 10, 9); }
u32 WState_11(u32 object) noexcept { return WStateRun(object, 11, 15); }

// ---- The slot wrappers --------------------------------------------------------------

namespace {

// The number is the hold counter preset for moving off, and the comma expression gives the slot's
// result of 0. Wrappers are shared between rows, so a change to Gun_Ready reaches weapons 1, 3, 4,
// 8 and 9.
u32 Bare_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, 13, kWeaponBare), 0; }
u32 Gun_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, 13, 0), 0; }
u32 Shotgun_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, 7, 0), 0; }
u32 MGun_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, -3, 0), 0; }
u32 Twin_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, -4, 0), 0; }
u32 Heavy10_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, 4, kWeaponHeavy), 0; }
u32 Heavy11_Ready(u32 o) noexcept { return Weapon_ReadyBody(o, 10, kWeaponHeavy), 0; }
// The Hold and Lower bodies take a plain 0 or 1 for heavy and convert it to kWeaponHeavy
// themselves, while the Ready and Turn bodies take the kind flags directly.
u32 Gun_Hold(u32 o) noexcept { return Weapon_HoldBody(o, 0), 0; }
u32 Heavy_Hold(u32 o) noexcept { return Weapon_HoldBody(o, 1), 0; }
u32 Gun_Lower(u32 o) noexcept { return Weapon_LowerBody(o, 13, 0), 0; }
u32 Shotgun_Lower(u32 o) noexcept { return Weapon_LowerBody(o, 7, 0), 0; }
u32 MGun_Lower(u32 o) noexcept { return Weapon_LowerBody(o, -3, 0), 0; }
u32 Twin_Lower(u32 o) noexcept { return Weapon_LowerBody(o, -4, 0), 0; }
u32 Heavy10_Lower(u32 o) noexcept { return Weapon_LowerBody(o, 4, 1), 0; }
u32 Heavy11_Lower(u32 o) noexcept { return Weapon_LowerBody(o, 10, 1), 0; }
// The rate is added on each turning call, so a full circle takes about 41 calls at 100 and about
// 59 at 70.
u32 Gun_Turn(u32 o) noexcept { return Weapon_TurnBody(o, 100, 0), 0; }
u32 Rifle_Turn(u32 o) noexcept { return Weapon_TurnBody(o, 70, 0), 0; }
u32 Bare_Turn(u32 o) noexcept { return Weapon_TurnBody(o, 100, kWeaponBare), 0; }
u32 Heavy_Turn(u32 o) noexcept { return Weapon_TurnBody(o, 70, kWeaponHeavy), 0; }

}  // namespace

// ---- The bodies ---------------------------------------------------------------------

i32 Aim_Weight(i32 pitch) noexcept {
    // Maps pitch -512 to 512 onto a layer weight of 0 to 4096 and clamps outside it. Pitch 0 gives
    // 2048, the level aim used when there is no target, and 256 gives 3072. The cast restores the
    // sign of a pitch held in 16 bits.
    const i32 p = static_cast<i16>(pitch);
    return p > 512 ? 4096 : (p < -512 ? 0 : 4 * p + 2048);
}

u32 Weapon_CancelCheck(GuestAddr object) noexcept {
    if (!(Pressed() & kPadCancel) || !Flag_Check(kFlagStepMode)) return 0;
    const u16 h = Held();
    u32 d;
    // The diagonals are tested before plain down, which would otherwise hide them. With no
    // direction, or up alone, the function returns 0 and leaves the state as it was.
    if ((h & kPadDown) && (h & kPadRight)) d = 3;
    else if ((h & kPadDown) && (h & kPadLeft)) d = 4;
    else if (h & kPadDown) d = 0;
    else if (h & kPadRight) d = 1;
    else if (h & kPadLeft) d = 2;
    else return 0;
    // The direction number lands in the step byte: down with right gives d = 3 and the word
    // 0x00030B01.
    SetState(object, 0x00000B01 + (d << 16));
    Flag_Set(kFlagActHeld, 0);
    ObjAt(object).foot_mode = 0;
    return 1;
}

// Raises the weapon while turning to the target. Leaving is checked in a fixed order: cancel, aim
// released, sub-weapon, walking or backing. Only when none applies does the body turn, and it goes
// on to turn back, fire or hold only once it faces the target with the pose complete.
void Weapon_ReadyBody(GuestAddr object, i32 preset, u32 kind) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    // Variant 0 is a normal raise and 0xFF a raise out of the moving pose. Both run this entry
    // block once and then become 1 or 2.
    if (o.variant == 0 || o.variant == 0xFF) {
        ClearMove(o);
        if (Flag_Check(kFlagNoAutoTarget)) w.target = 0;
        else Target_Find(object, 2048);
        if (w.target != 0) {
            // The yaw and pitch are taken once on entry, so a target that moves during the raise
            // is not followed until Weapon_HoldBody.
            const u32 a = Weapon_AimAngles(object, w.target, 1);
            w.turn_target = Yaw(a);
            w.aim_pitch = static_cast<i16>(Aim_Weight(Pitch(a)));
            // Gives Gun_NextTarget the place its search continues from; the 0 stored when there is
            // no target makes that search begin at index 1.
            w.cycle_target = w.targets[0];
        } else {
            w.turn_target = o.yaw;
            w.aim_pitch = 2048;
            w.cycle_target = 0;
        }
        o.foot_mode = 0;
        if (o.variant == 0xFF) {
            Anim_StartLayers(57, 55, 0, 0, 8, w.aim_pitch);
            // Coming from the moving pose, the weapon counts as raised at once, so only the turn
            // can delay the exit. The other branch holds pose at 0 until its animation ends.
            w.pose = 1;
            o.variant = 2;
        } else {
            Anim_StartLayers(39, 41, 0, 64, 8, w.aim_pitch);
            w.pose = 0;
            o.variant = 1;
        }
    } else if (Anim_StepLayers(w.aim_pitch) != 0) {
        w.pose = 1;
        w.hold_counter = 0;
        // The end of the animation opens the gate directly, so fire already held can start a shot
        // in this same call if the turn is also finished.
        w.fire_gate = 1;
    }
    if (CancelPrologue(object, kind)) return;
    if (!(Held() & kPadAim)) {
        o.foot_mode = o.variant == 1 ? kTurnFoot : 0;
        SetState(object, kWsLower);
        return;
    }
    // A refused sub-weapon press returns here too, so the turn pauses for that call.
    if (SubRequest(object)) return;
    if (MoveStart(object, preset)) return;
    const i32 d = Angle_Approach(o.yaw, kReadyTurn, w.turn_target);
    // The mask wraps yaw into 0 to 4095: 4000 plus a step of 260 becomes 164.
    o.yaw = static_cast<i16>((o.yaw + d) & 0xFFF);
    if (d != 0 || w.pose != 1) return;
    if (Pressed() & kPadTurnBack) SetState(object, kWsTurnBack);
    else if (FireReady(object, kind)) StartShot(object);
    else SetState(object, kWsHold);
}

void Weapon_HoldBody(GuestAddr object, u32 heavy) noexcept {
    PlayerWork& w = PlayerWorkOf(object);
    // The target is searched for again on each call, so the aim follows it up and down. The body's
    // yaw is not changed here; turning belongs to other slots.
    Target_Find(object, 512);
    const i32 want = w.target != 0 ? Aim_Weight(Pitch(Weapon_AimAngles(object, w.target, 1))) : 2048;
    // The weight moves towards the wanted value in steps instead of jumping, which keeps the
    // raised pose smooth when the target changes or is lost.
    w.aim_pitch = static_cast<i16>(w.aim_pitch + Angle_Step(w.aim_pitch, kPitchStep, want));
    Anim_StepLayers(w.aim_pitch);
    const u32 kind = heavy ? kWeaponHeavy : 0;
    if (CancelPrologue(object, kind)) return;
    // A sub-weapon press skips this chain but not the test at the end, so a next-target press or a
    // held left or right in the same call still replaces the state it set.
    if (!SubRequest(object)) {
        const u16 h = Held(), p = Pressed();
        if (p & kPadTurnBack) SetState(object, kWsTurnBack);
        else if (h & kPadUp) SetState(object, kWsWalk);
        else if (h & kPadDown) SetState(object, kWsBack);
        else if (!(h & kPadAim)) SetState(object, kWsLower);
        else if (h & kPadFire) {
            const bool ammo = Ammo_Check(1) != 0;
            if (ammo && w.fire_gate == 1) {
                StartShot(object);
                // Returning here keeps the target and turn test below from overwriting the shot
                // just started.
                return;
            }
            // The click needs a new press, so holding fire on an empty weapon sounds once. With
            // rounds left and the gate still shut, nothing happens and the shot waits.
            if (!ammo && (p & kPadFire)) Se_Play(object, kEmptyClick);
        }
    }
    // Changing target or turning wins over whatever was chosen above.
    if ((Pressed() & kPadNext) && !Flag_Check(kFlagNoAutoTarget)) SetState(object, kWsNextTarget);
    else if (Held() & (kPadLeft | kPadRight)) SetState(object, kWsTurn);
}

void Weapon_LowerBody(GuestAddr object, i32 preset, u32 heavy) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    if (o.variant == 0) {
        Anim_StartLayers(45, 47, 0, 64, 8, w.aim_pitch);
        o.variant = 1;
        ClearMove(o);
    } else if (Anim_StepLayers(w.aim_pitch) != 0) {
        // Once lowered, the body goes to the plain stand and returns before reading any button.
        // The gate is shut, so a shot has to wait for a new raise or a run of the counter.
        w.hold_counter = 0;
        w.fire_gate = 0;
        w.idle_timer = 512;
        Anim_Start(object, 22, 0, 9, 4);
        SetState(object, kWsStand);
        o.foot_mode = 0;
        return;
    }
    if (CancelPrologue(object, heavy ? kWeaponHeavy : 0)) return;
    bool accepted = false;
    if (SubRequest(object, &accepted)) {
        // The foot mode is cleared only if the use started. After a refusal the lowering goes on,
        // with the foot mode it was using.
        if (accepted) o.foot_mode = 0;
        return;
    }
    if (Pressed() & kPadTurnBack) {
        o.foot_mode = 0;
        SetBlend(object, 4);
        SetState(object, kWsPlainTurnBack);
        return;
    }
    if (Held() & (kPadUp | kPadDown)) {
        o.foot_mode = 0;
        MoveStart(object, preset);
        return;
    }
    // The weapon is raised again only if the low four bits of weapon_word are not zero; with
    // 0x0100, holding aim lets the lowering finish.
    if ((Held() & kPadAim) && (Gs().progress.weapon_word & 0xF) != 0) {
        o.foot_mode = 0;
        SetState(object, kWsReady);
    }
}

void Weapon_TurnBody(GuestAddr object, i32 rate, u32 kind) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    if (o.variant == 0) {
        w.aim_pitch = 2048;
        Anim_StartLayers(56, 56, 0, 0, 6, 2048);
        o.move[2] = 0;
        o.foot_mode = kTurnFoot;
        o.variant = 1;
        // The entry nudge is added to the normal rate of the same call. With right held, rate 100
        // and no exit taken, the first call turns 30 + 100 = 130. Left and right held together
        // cancel out.
        if (Held() & kPadRight) o.yaw = static_cast<i16>((o.yaw + kTurnStart) & 0xFFF);
        if (Held() & kPadLeft) o.yaw = static_cast<i16>((o.yaw - kTurnStart) & 0xFFF);
        w.pose = 1;
    } else if (Anim_StepLayers(w.aim_pitch) != 0) {
        // The turning animation loops only while pose is 1. Holding fire without turning sets pose
        // to 0, and the animation then stops at its end.
        if (w.pose == 1) Anim_StartLayers(56, 56, 0, 0, 6, 2048);
    } else if (o.anim_frame == 10) {
        Se_Play(object, kTurnSound);
    }
    if (CancelPrologue(object, kind)) return;
    if (SubRequest(object)) return;
    const u16 h = Held();
    // These exits leave the foot mode set on entry as it is; only the change to Hold below clears
    // it.
    if (h & kPadUp) return SetState(object, kWsWalk);
    if (h & kPadDown) return SetState(object, kWsBack);
    if (!(h & kPadAim)) return SetState(object, kWsLower);
    const bool turning = (h & (kPadLeft | kPadRight)) != 0;
    if (!(h & kPadFire) && !turning) {
        o.foot_mode = 0;
        return SetState(object, kWsHold);
    }
    if (h & kPadFire) {
        if ((kind & kWeaponBare) || Ammo_Check(1) == 0) {
            if (Pressed() & kPadFire) Se_Play(object, kEmptyClick);
        } else {
            w.pose = 0;
            if (w.fire_gate == 1) StartShot(object);
        }
        if (!turning) return;
    }
    // Reached with fire held as well, so a call that starts a shot still turns by the rate when
    // left or right is down.
    w.pose = 1;
    if (h & kPadRight) o.yaw = static_cast<i16>((o.yaw + rate) & 0xFFF);
    if (h & kPadLeft) o.yaw = static_cast<i16>((o.yaw - rate) & 0xFFF);
}

// The next target walks the object array from the last one, wrapping from
// the count to 1 (the player is never taken), ignoring distance and cone.
u32 Gun_NextTarget(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    if (o.variant == 0) {
        o.foot_mode = kTurnFoot;
        // The shown weight starts from the current aim while aim_pitch becomes the destination, so
        // the pose glides to the new target.
        w.shown_pitch = w.aim_pitch;
        w.target = 0;
        const u32 count = g_u32(kObjectCount);
        const GuestAddr objects = Gs().objects;
        // Index 0 is the player, so the search needs a count of at least 2.
        if (!Flag_Check(kFlagNoAutoTarget) && count > 1 && objects != 0) {
            u32 index = static_cast<u16>(w.cycle_target);
            // Running count - 1 times visits each other object once, the current target last. With
            // 4 objects and a last index of 2, the order is 3, 1, 2, so a lone valid target is
            // found again. An old index past the count wraps to 1.
            for (u32 k = 1; k < count; ++k) {
                ++index;
                if (index >= count) index = 1;
                const GuestAddr t = objects + index * kObjectSize;
                const u32 flags = ObjAt(t).flags;
                if ((flags & kTargetable) && !(flags & kNoTarget)) {
                    w.target = t;
                    w.cycle_target = static_cast<i16>(index);
                    break;
                }
            }
        }
        if (w.target == 0) {
            // With nothing found, the yaw and weight already match their goals, so the next call
            // goes straight back to Hold.
            w.turn_target = o.yaw;
        } else {
            const u32 a = Weapon_AimAngles(object, w.target, 0);
            w.turn_target = Yaw(a);
            w.aim_pitch = static_cast<i16>(Aim_Weight(Pitch(a)));
            Anim_StartLayers(57, 55, 0, 0, 0, w.shown_pitch);
        }
        o.variant = 1;
        return 0;
    }
    const i32 dp = Angle_Step(w.shown_pitch, kPitchStep, w.aim_pitch);
    const i32 dy = Angle_Approach(o.yaw, kReadyTurn, w.turn_target);
    // Both differences must be 0, so the slot ends on the call after the last movement. No buttons
    // are read until then.
    if (dp == 0 && dy == 0) {
        SetState(object, kWsHold);
    } else {
        w.shown_pitch = static_cast<i16>(w.shown_pitch + dp);
        o.yaw = static_cast<i16>((o.yaw + dy) & 0xFFF);
    }
    Anim_StepLayers(w.shown_pitch);
    return 0;
}

u32 Gun_TurnBack(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    if (o.variant == 0) {
        Anim_StartLayers(57, 55, 0, 0, 6, w.aim_pitch);
        o.foot_mode = kTurnFoot;
        o.move[2] = 0;
        o.variant = 1;
        // turn_yaw is kept without wrapping so the end test can compare plain numbers. From 3000
        // the goal is 5048, and the count passes 4096 on the way while only the object's yaw is
        // masked.
        w.turn_yaw = o.yaw;
        w.turn_target = static_cast<i16>(o.yaw + 2048);
        return 0;
    }
    Anim_StepLayers(w.aim_pitch);
    w.turn_yaw = static_cast<i16>(w.turn_yaw + kTurnBackStep);
    o.yaw = static_cast<i16>(w.turn_yaw & 0xFFF);
    // A half turn is 2048, so seven steps of 300 are needed. From 1000 the seventh reaches 3100,
    // past the goal of 3048, and the yaw is set to the goal.
    if (w.turn_target <= w.turn_yaw) {
        o.yaw = w.turn_target;
        SetState(object, kWsHold);
        Se_Play(object, kTurnSound);
    }
    return 0;
}

// A target without a hit sphere on a part is aimed at by its position.
u32 Weapon_AimAngles(GuestAddr object, GuestAddr target, u32 offset) noexcept {
    const ObjectRecord& t = ObjAt(target);
    GuestAddr at = target + offsetof(ObjectRecord, x);
    if (t.hit_spheres != 0) {
        // Part 255 stands for no part. That value, or an object with no part list, leaves the
        // object's own position as the aim point.
        const u8 part = g_ref<HitSphere>(t.hit_spheres).part;
        const GuestAddr p = part != 255 && t.parts != 0 ? Obj_Part(t.parts, part) : 0;
        if (p != 0) at = p + offsetof(PartRecord, x);
    }
    const GuestAddr g = Scratch_Alloc(8);
    const GuestAddr out = Scratch_Alloc(8);
    GunPoint(object, offset, g);
    Angles_LookAt(at, g, out);
    // The angles must be read out before the scratch blocks are freed. The two frees match the two
    // 8-byte allocations, so an early return added between them would upset the balance.
    const u32 r = (static_cast<u32>(g_u16(out + 2)) << 16) | g_u16(out);
    Scratch_Free(8);
    Scratch_Free(8);
    return r;
}

// Runs on each call after a shot until its animation ends, then picks the next state from the
// buttons. The layered argument chooses which animation stepper reports that end.
void Weapon_AfterShot(GuestAddr object, u32 layered, u32 mode) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = PlayerWorkOf(object);
    const u32 ended = layered ? Anim_StepLayers(w.aim_pitch) : Anim_Step(object);
    if (ended == 0) {
        w.hold_counter = 0;
        w.fire_gate = 0;
        return;
    }
    w.fire_gate = 1;
    const u16 h = Held();
    // Most buttons are read as held here, so one pressed during the recovery and kept down still
    // counts. A refused use leaves the state alone, and the test repeats on the next call.
    if ((h & kPadSub) && Gs().progress.weapon_word >= 256) {
        if (Player_SubDone() == 0) SetState(object, kWsSubUse);
        return;
    }
    if (h & kPadTurnBack) return SetState(object, kWsTurnBack);
    if (h & kPadUp) return SetState(object, kWsWalk);
    if (h & kPadDown) return SetState(object, kWsBack);
    if (!(h & kPadAim)) return SetState(object, kWsLower);
    bool repose = false;
    if (h & kPadFire) {
        // Fire still held goes straight into the next shot without StartShot, so the gate stays
        // open and the counter is not reset here.
        if (Ammo_Check(1) != 0) return SetState(object, kWsFire);
        if (mode != 2) {
            SetBlend(object, 0);
            return SetState(object, kWsHold);
        }
        repose = true;
    } else if ((Pressed() & kPadNext) && !Flag_Check(kFlagNoAutoTarget)) {
        return SetState(object, kWsNextTarget);
    } else if (h & (kPadLeft | kPadRight)) {
        return SetState(object, kWsTurn);
    } else if (mode == 0) {
        SetBlend(object, 0);
        return SetState(object, kWsHold);
    } else {
        repose = true;
    }
    if (repose) {
        // The pose is restarted level. An empty weapon comes here only in mode 2, while with no
        // other button chosen any mode except 0 does.
        w.aim_pitch = 2048;
        Anim_StartLayers(53, 53, 0, 0, 10, 2048);
        o.state_word = kWsHold;
    }
}

// ---- Ammunition ------------------------------------------------------------------------

InventorySlot* Ammo_Slot(u32 item) noexcept {
    const GuestAddr list = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons);
    // A result of kWeaponSlots or more means not found and becomes nullptr. Otherwise the caller
    // gets a pointer into the live game state, so a write through it changes the stored count.
    const u32 k = Item_Find(list, kWeaponSlots, item & 0xFF);
    return k < kWeaponSlots ? &Gs().progress.weapons[k] : nullptr;
}

// With no slot for the weapon nothing is read: no rounds unless unlimited.
u32 Ammo_Check(u32 n) noexcept {
    // Bit 0 means unlimited rounds and is tested before the slot, so a weapon without one still
    // passes. Success returns n itself: with 2 rounds, asking for 2 gives 2 and asking for 3 gives
    // 0.
    if (Gs().progress.bonus_bits & 1) return n;
    const InventorySlot* s = Ammo_Slot(Gs().progress.weapon_word & 0xFF);
    return s != nullptr && s->count >= static_cast<i32>(n) ? n : 0;
}

// The slot bodies are reached through ids and RoutineCall, not by direct calls, so a wrapper added
// to the slot tables needs its entry here too.
VSN_ROUTINE_TABLE(weapon_states, VSN_ROUTINE(WState_0), VSN_ROUTINE(WState_1), VSN_ROUTINE(WState_2),
                  VSN_ROUTINE(WState_3), VSN_ROUTINE(WState_4), VSN_ROUTINE(WState_5), VSN_ROUTINE(WState_6),
                  VSN_ROUTINE(WState_7), VSN_ROUTINE(WState_8), VSN_ROUTINE(WState_9), VSN_ROUTINE(WState_10),
                  VSN_ROUTINE(WState_11), VSN_ROUTINE(Bare_Ready), VSN_ROUTINE(Gun_Ready), VSN_ROUTINE(Shotgun_Ready),
                  VSN_ROUTINE(MGun_Ready), VSN_ROUTINE(Twin_Ready), VSN_ROUTINE(Heavy10_Ready),
                  VSN_ROUTINE(Heavy11_Ready), VSN_ROUTINE(Gun_Hold), VSN_ROUTINE(Heavy_Hold), VSN_ROUTINE(Gun_Lower),
                  VSN_ROUTINE(Shotgun_Lower), VSN_ROUTINE(MGun_Lower), VSN_ROUTINE(Twin_Lower),
                  VSN_ROUTINE(Heavy10_Lower), VSN_ROUTINE(Heavy11_Lower), VSN_ROUTINE(Gun_Turn),
                  VSN_ROUTINE(Rifle_Turn), VSN_ROUTINE(Bare_Turn), VSN_ROUTINE(Heavy_Turn), VSN_ROUTINE(Gun_NextTarget),
                  VSN_ROUTINE(Gun_TurnBack), VSN_ROUTINE(Ammo_Check));
