// The player's movement states (stand, walk, turn, back, turn back, climb,
// dodge and the underwater character's stand and walk) and the two wall
// probes that find climbable ledges, which creatures use as wall probes too.
//
// Each state starts its animation in step 0 (or 255, the continuing entry of
// standing and walking) and moves to step 1; later frames step the animation,
// move and turn, then take the first exit the pad chooses.
#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/targeting.h"
#include "state/collision_data.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/object_motion.h"

namespace {

// Pad bits.
constexpr u16 kIdleWake = 0xF07E;

// Animations of the character's set.
constexpr u32 kAnimStand = 22, kAnimWalk = 29, kAnimTurn = 26, kAnimBack = 32;
constexpr u32 kAnimClimbUp = 19, kAnimClimbDown = 20;
constexpr u32 kAnimWalkAim = 35, kAnimBackAim = 36, kAnimWalkAimOther = 37;
constexpr u32 kAnimIdle1 = 58, kAnimIdle2 = 59, kAnimIdle3 = 60;
constexpr u32 kAnimDodgeBack = 48, kAnimDodgeRight = 49, kAnimDodgeLeft = 50;

// Standing calls before the idle chain begins; the count pauses while kFlagBusy is set.
constexpr i16 kIdleFrames = 512;
constexpr i16 kWalkSpeed = 130, kWaterWalkSpeed = 96, kBackSpeed = -40, kBackAimSpeed = -46;
// Angles run 4096 to the full turn. At 300 per frame the half turn of 2048 takes seven steps.
constexpr i16 kWalkTurn = 50, kTurnTurn = 75, kBackTurn = 32, kTurnBackStep = 300;
constexpr u32 kWaterCharacter = 2;

u16 Held() noexcept { return g_u16(kPad1HeldOn); }
u16 Pressed() noexcept { return g_u16(kPad1PressedOn); }
// The low four bits select the weapon, and 0 disables aiming in the states below. The sub-weapon
// occupies the bits from 256 up, which SubCheck tests.
u32 Nibble() noexcept { return Gs().progress.weapon_word & 0xF; }
bool Water() noexcept { return Gs().progress.character == kWaterCharacter; }

PlayerWork& Work(GuestAddr object) noexcept { return PlayerWorkOf(object); }

// The next state's blend frames, written as one word: the start key is cleared.
void Blend(GuestAddr object, u32 frames) noexcept {
    g_set_u32(object + kPlayerWorkOffset + offsetof(PlayerWork, blend), frames);
}
// The word holds top state, action and step from the lowest byte up: 0x00FF0201 is state 1, action
// 2, step 255. With the default blend of -1, the blend and start key already stored stay in force.
void Enter(GuestAddr object, u32 state_word, i32 blend = -1) noexcept {
    if (blend >= 0) Blend(object, static_cast<u32>(blend));
    ObjAt(object).state_word = state_word;
}
void ClearMove(ObjectRecord& o) noexcept { o.move[0] = o.move[1] = o.move[2] = 0; }
// The mask wraps yaw within one turn: 10 - 50 becomes 4056. Left and right held together cancel
// out, since both tests are applied.
void Turn(ObjectRecord& o, i16 step) noexcept {
    const u16 h = Held();
    if (h & kPadRight) o.yaw = static_cast<i16>((o.yaw + step) & 0xFFF);
    if (h & kPadLeft) o.yaw = static_cast<i16>((o.yaw - step) & 0xFFF);
}
// Starts an animation with the blend and start key the last state handed on.
void StartHanded(GuestAddr object, u32 anim, u32 flags) noexcept {
    const PlayerWork& w = Work(object);
    Anim_Start(object, anim, w.start_key, flags, w.blend);
}

// The sub-weapon button with a sub-weapon equipped: the use starts unless the
// press is used up; either way the frame's other checks are skipped.
bool SubCheck(GuestAddr object) noexcept {
    // Returning true ends the caller's frame even when the use is refused, so a used-up press
    // cannot also trigger a later check.
    if (!(Pressed() & kPadSub) || Gs().progress.weapon_word < 256) return false;
    if (!Player_SubDone()) {
        Flag_Set(kFlagActHeld, 0);
        Enter(object, 0x0A01);
    }
    return true;
}

// Cancel pressed with the dodge option and a direction held.
bool DodgeCheck(GuestAddr object) noexcept {
    // Without a direction this returns false and the caller goes on to its remaining checks.
    if (!(Pressed() & kPadCancel) || !Flag_Check(kFlagStepMode)) return false;
    const u16 h = Held();
    u32 s;
    // The diagonals have to be tested before plain down, which they include. The number becomes
    // the step Player_Push starts from: down and right give 0x00030B01.
    if ((h & kPadDown) && (h & kPadRight)) s = 3;
    else if ((h & kPadDown) && (h & kPadLeft)) s = 4;
    else if (h & kPadDown) s = 0;
    else if (h & kPadRight) s = 1;
    else if (h & kPadLeft) s = 2;
    else return false;
    Enter(object, 0x0B01 + 0x10000 * s);
    Flag_Set(kFlagActHeld, 0);
    ObjAt(object).foot_mode = 0;
    return true;
}

// The underwater character's jump on cancel (not while the cancel press
// belongs to the escape key).
bool WaterJump(GuestAddr object) noexcept {
    // The escape routine is asked only once cancel is known to be pressed, as the left side
    // short-circuits.
    if (!(Pressed() & kPadCancel) || RoutineCall(rid::PcIn_ByEscape, 0) != 0) return false;
    Flag_Set(kFlagActHeld, 0);
    Flag_Set(kFlagAirborne, 1);
    ObjAt(object).foot_mode = 0;
    Enter(object, 0x0901, 4);
    return true;
}

bool TurnBackPressed(GuestAddr object) noexcept {
    if (!(Pressed() & kPadTurnBack)) return false;
    ObjAt(object).foot_mode = 0;
    Enter(object, 0x0701, 4);
    return true;
}

// Ready pressed while moving: straight into the weapon state's moving slot.
void AimStart(GuestAddr object, bool walking) noexcept {
    // Sets up what the weapon state needs and starts the animation here, because the state is
    // entered at step 5 (walking) or 6 (backing) rather than at its beginning.
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    if (walking) {
        Flag_Set(kFlagActHeld, 0);
        o.foot_mode = 0;
    }
    // Only the sideways part is cleared: a walking player keeps the forward speed, while the
    // backing branch sets its own.
    o.move[0] = 0;
    w.aim_pitch = 2048;
    w.hold_counter = static_cast<i8>(g_u8(kHoldCounterStarts + Nibble()));
    w.fire_gate = 0;
    // The current frame becomes the new animation's start key, so the legs carry on from where
    // they are instead of restarting the stride.
    const u32 frame = o.anim_frame;
    if (!walking) {
        Anim_Start(object, kAnimBackAim, frame, 1, 4);
        ObjAt(object).move[2] = kBackAimSpeed;
        Enter(object, 0x01060501);
        return;
    }
    const u32 n = Nibble();
    if (n == 1 || n == 2 || n == 4 || n == 6) {
        Anim_Start(object, kAnimWalkAim, frame, 1, 4);
        if (n == 6) {
            Arm_Relax(object, 1);
            Arm_Relax(object, 4);
        }
    } else {
        // Rescales a 20-frame cycle to a 32-frame one: frame 10 starts at 16, frame 19 at 30.
        // Multiplying before dividing keeps the precision, and the modulo wraps frames of 20 and
        // up.
        Anim_Start(object, kAnimWalkAimOther, (32 * frame / 20) % 32, 1, 8);
    }
    Enter(object, 0x01050501);
}

// The rotation of an angle triple applied to (x, 0, z): x and z of the result.
struct XZ {
    i32 x, z;
};
// Works through guest scratch memory, so inputs and results are limited to 16 bits. With zero
// angles the vector comes back unchanged; the rotated y is dropped.
XZ Rotated(i16 pitch, i16 yaw, i16 roll, i16 vx, i16 vz) noexcept {
    const GuestAddr a = Scratch_Alloc(8);
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    g_set_i16(a, pitch);
    g_set_i16(a + 2, yaw);
    g_set_i16(a + 4, roll);
    RotMatrix(a, m);
    // The angle buffer can be reused here because the matrix has already been built from it. It
    // then serves as both input and output of the transform.
    g_set_i16(a, vx);
    g_set_i16(a + 2, 0);
    g_set_i16(a + 4, vz);
    ApplyMatrixSV(m, a, a);
    // Copied out before the scratch blocks are released, which happens in the reverse order of
    // their allocation.
    const XZ r{g_i16(a), g_i16(a + 4)};
    Scratch_Free(sizeof(GeomMatrix));
    Scratch_Free(8);
    return r;
}

}  // namespace

// ---- Shared checks ---------------------------------------------------------------

u32 Player_TryClimb(u32 object) noexcept {
    // Needs the fire button held, not newly pressed, so a player who keeps it down climbs as soon
    // as a ledge comes into reach.
    if (!(Held() & kPadFire)) return 0;
    // The order matters: Wall_Ahead stores the wall's bits in wall_probe, and bits 4 and 5 of them
    // give the quarter turn for Step_Ahead (3 means 3072). The angle is worked out before
    // Step_Ahead clears the field.
    if (Wall_Ahead(object, 640) && Step_Ahead(object, 1000, 200, ((ObjAt(object).wall_probe >> 4) & 3) * 1024)) {
        ObjectRecord& p = ObjAt(object);
        p.hit_marks = static_cast<i16>(p.hit_marks | 1);
        p.foot_mode = 0;
        Enter(object, 0x0801, 5);
        return 1;
    }
    // Fire is held but there is nothing to climb; the flag is raised and the caller carries on
    // with its other checks.
    Flag_Set(kFlagActHeld, 1);
    return 0;
}

// The jump takes the place of the dodge for the underwater character. Either way, a cancel that
// leads nowhere still allows the climb.
u32 Player_TryDodge(u32 object) noexcept {
    if (Water()) {
        if (WaterJump(object)) return 1;
    } else if (DodgeCheck(object)) {
        return 1;
    }
    return Player_TryClimb(object);
}

// Returns 1 when the state was changed or the sub-weapon press consumed, and the caller must then
// stop. A fire press just raises its flag and does not end the frame.
u32 Player_WaterKeys(u32 object) noexcept {
    if (WaterJump(object)) return 1;
    if (SubCheck(object)) return 1;
    if (Pressed() & kPadFire) Flag_Set(kFlagActPressed, 1);
    return TurnBackPressed(object) ? 1 : 0;
}

u32 Obj_ShadowOff(u32 object) noexcept {
    // Drops bit 7 and keeps the lower seven bits. Player_Climb sets the shadow up again on
    // landing.
    ObjAt(object).shadow &= 0x7F;
    return 0;
}

// ---- Land states -------------------------------------------------------------------

u32 Player_Stand(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    // Both entries do the same setup; the continuing one adds 256 to the animation flags (265
    // against 9). The pad is not read on this frame.
    if (o.step == 0 || o.step == 255) {
        StartHanded(object, kAnimStand, o.step == 0 ? 9 : 265);
        ObjectRecord& p = ObjAt(object);
        ClearMove(p);
        w.idle_timer = kIdleFrames;
        p.step = 1;
        return 0;
    }

    // The idle chain.
    const u32 ended = Anim_Step(object);
    ObjectRecord& p = ObjAt(object);
    // Step 1 counts down, 2 and 3 play the first idle animation, 4 holds the second until a button
    // in kIdleWake is held, and 5 plays the third before returning to 1.
    switch (p.step) {
        case 1:
            if (!Flag_Check(kFlagBusy) && w.idle_timer > 0) --w.idle_timer;
            if (w.idle_timer == 0) p.step = 2;
            break;
        case 2:
            Anim_Start(object, kAnimIdle1, 0, 64, 8);
            ClearMove(ObjAt(object));
            w.idle_timer = -1;
            ObjAt(object).step = 3;
            break;
        case 3:
            // The end was reported by the Anim_Step above the switch, so it refers to the
            // animation running before this frame's changes.
            if (ended) {
                Anim_Start(object, kAnimIdle2, 0, 9, 8);
                ObjAt(object).step = 4;
            }
            break;
        case 4:
            if (Held() & kIdleWake) {
                Anim_Start(object, kAnimIdle3, 0, 64, 8);
                w.idle_timer = kIdleFrames;
                ObjAt(object).step = 5;
            }
            break;
        case 5:
            if (ended) {
                Anim_Start(object, kAnimStand, 0, 9, 8);
                ObjAt(object).step = 1;
            }
            break;
        default: break;
    }

    // The exits are tested in every running step, so the idle chain can be left at once. Entering
    // a state rewrites the whole word, including an idle step set just above.
    if (Player_TryClimb(object)) return 0;
    if (DodgeCheck(object)) return 0;
    if (SubCheck(object)) return 0;
    const u16 h = Held(), pr = Pressed();
    if (pr & kPadFire) Flag_Set(kFlagActPressed, 1);
    if (pr & kPadTurnBack) return Enter(object, 0x0701, 4), 0;
    // With no weapon, aim is ignored and the directions below still apply.
    if ((h & kPadAim) && Nibble() != 0) return Enter(object, 0x0501), 0;
    if (h & kPadUp) {
        // Weapon 8 begins the walk at step 0; the others use the continuing entry, step 255.
        Enter(object, Nibble() == 8 ? 0x0201 : 0x00FF0201, 4);
        ObjAt(object).foot_mode = 0;
        return 0;
    }
    if (h & kPadDown) return Enter(object, 0x0401, 8), 0;
    if (h & (kPadRight | kPadLeft)) return Enter(object, 0x0301, 4), 0;
    return 0;
}

u32 Player_Walk(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0 || o.step == 255) {
        StartHanded(object, kAnimWalk, o.step == 0 ? 1 : 257);
        ObjectRecord& p = ObjAt(object);
        p.move[2] = kWalkSpeed;
        p.step = 1;
        return 0;
    }
    // Animation and turning come before the exits, so the frame that leaves the walk has still
    // turned the player.
    Anim_Step(object);
    Turn(ObjAt(object), kWalkTurn);

    if (Player_TryClimb(object)) return 0;
    if (DodgeCheck(object)) return 0;
    if (SubCheck(object)) return 0;
    const u16 h = Held(), pr = Pressed();
    if (pr & kPadFire) Flag_Set(kFlagActPressed, 1);
    if (TurnBackPressed(object)) return 0;
    if ((h & kPadAim) && Nibble() != 0) return AimStart(object, true), 0;
    if (h & kPadDown) {
        // The start step is the only place in this state that sets the speed. Releasing down with
        // up still held therefore continues the walk without moving forward until the state is
        // entered again.
        ObjAt(object).move[2] = 0;  // for the rest of this walk
        return 0;
    }
    if (!(h & kPadUp)) {
        const u32 n = Nibble();
        // Weapons 6 and 8 restart standing at step 0; the others use its continuing entry.
        Enter(object, n == 6 || n == 8 ? 0x0001 : 0x00FF0001, 6);
    }
    return 0;
}

u32 Player_Turn(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        // Takes the start key handed on by the last state but uses a blend of its own, 10 frames,
        // in place of the stored one.
        Anim_Start(object, kAnimTurn, Work(object).start_key, 1, 10);
        ObjectRecord& p = ObjAt(object);
        ClearMove(p);
        p.step = 1;
        return 0;
    }
    Anim_Step(object);
    // Cleared again after the animation step, so the player turns on the spot.
    ClearMove(ObjAt(object));
    Turn(ObjAt(object), kTurnTurn);

    if (Player_TryDodge(object)) return 0;
    if (SubCheck(object)) return 0;
    const u16 h = Held(), pr = Pressed();
    if (pr & kPadFire) Flag_Set(kFlagActPressed, 1);
    if (TurnBackPressed(object)) return 0;
    if (h & kPadUp) {
        // Player_WaterWalk runs its start step for step 0 alone, so the underwater character must
        // not be given the continuing entry 255.
        Enter(object, Water() || Nibble() != 0 ? 0x0201 : 0x00FF0201, 2);
        ObjAt(object).foot_mode = 0;
        return 0;
    }
    if (h & kPadDown) return Enter(object, 0x0401, 8), 0;
    if ((h & kPadAim) && Nibble() != 0) return Enter(object, 0x0501), 0;
    // Stays in the turn while a side is held; standing follows when neither the sides nor the keys
    // above apply.
    if (h & (kPadRight | kPadLeft)) return 0;
    Enter(object, 0x0001, 5);
    return 0;
}

u32 Player_Back(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        Anim_Start(object, kAnimBack, 4, 1, 6);
        ObjAt(object).step = 1;
        return 0;
    }
    Anim_Step(object);
    ObjectRecord& p = ObjAt(object);
    // Written on each running frame, unlike the land walk's speed, which is set once at the start.
    p.move[2] = kBackSpeed;
    Turn(p, kBackTurn);

    if (Player_TryDodge(object)) return 0;
    if (SubCheck(object)) return 0;
    const u16 h = Held(), pr = Pressed();
    if (pr & kPadFire) Flag_Set(kFlagActHeld, 1);  // backing raises the held flag, not the pressed one
    if (TurnBackPressed(object)) return 0;
    if (h & kPadUp) return Enter(object, 0x0201, 4), 0;
    if ((h & kPadAim) && Nibble() != 0) return AimStart(object, false), 0;
    if (h & kPadDown) return 0;
    Enter(object, 0x0001, 5);
    return 0;
}

// The half turn ends at start + 2048 as it stands; the object runner masks
// the yaw afterwards.
u32 Player_TurnBack(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    if (o.step == 0) {
        Anim_Start(object, kAnimTurn, 0, 1, 3);
        ObjectRecord& p = ObjAt(object);
        ClearMove(p);
        p.foot_mode = 0;
        // The angle is tracked in a separate unmasked field, so that it can pass 4096 and still
        // compare correctly with the target. From yaw 3000 the target is 5048 and the seventh step
        // reaches 5100.
        w.turn_yaw = p.yaw;
        w.turn_target = static_cast<i16>(p.yaw + 2048);
        p.step = 1;
        return 0;
    }
    Anim_Step(object);
    ObjectRecord& p = ObjAt(object);
    ClearMove(p);
    w.turn_yaw = static_cast<i16>(w.turn_yaw + kTurnBackStep);
    p.yaw = static_cast<i16>(w.turn_yaw & 0xFFF);
    if (w.turn_yaw >= w.turn_target) {
        // Replaces the overshoot of the last step, so the turn comes to exactly 2048. The pad is
        // not read here, which means the turn cannot be broken off by a button.
        p.yaw = w.turn_target;
        Enter(object, 0x0001, 5);
    }
    return 0;
}

// Step 1 turns the player square to the ledge and step 2 plays the climb. It depends on the
// wall_probe value left by Step_Ahead, for the facing as well as for the choice of up or down.
u32 Player_Climb(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    if (o.step == 0) {
        Anim_Start(object, kAnimTurn, 0, 1, 3);
        ObjectRecord& p = ObjAt(object);
        p.hit_marks = static_cast<i16>(p.hit_marks | 1);
        ClearMove(p);
        p.foot_mode = 0;
        p.flags |= 0x800;
        // Bits 4 and 5 hold the facing in quarter turns: a value of 2 gives 2048.
        w.turn_target = static_cast<i16>(((p.wall_probe >> 4) & 3) * 1024);
        p.step = 1;
        return 0;
    }
    const u32 ended = Anim_Step(object);
    ObjectRecord& p = ObjAt(object);
    if (p.step == 1) {
        const i32 t = Angle_Approach(p.yaw, 64, w.turn_target);
        p.yaw = static_cast<i16>((p.yaw + t) & 0xFFF);
        // A zero step from Angle_Approach is taken as facing the ledge; until then yaw closes in
        // with a step limit of 64.
        if (t == 0) {
            const bool down = (p.wall_probe & 0x40) != 0;
            // The layer changes when the climb starts, but y follows only when the animation ends.
            // Climbing up from layer 2 makes it 4 at once and y -4000 at the end.
            p.floor_layer = static_cast<i16>(p.floor_layer + (down ? -2 : 2));
            Anim_Start(object, down ? kAnimClimbDown : kAnimClimbUp, 0, 64, 0);
            ObjectRecord& q = ObjAt(object);
            q.flags |= 0x30;
            Obj_ShadowOff(object);
            q.step = 2;
        }
    } else if (p.step == 2 && ended) {
        p.hit_marks = static_cast<i16>(p.hit_marks & ~1);
        // Lowers the 0x800 raised in step 0 and the 0x30 raised with the climb animation; leaving
        // them would carry the climb's flags into standing.
        p.flags &= ~0x830u;
        p.y = static_cast<i16>(p.floor_layer * -1000);
        Obj_SetShadow(object, 8, 4096, 4096);
        Enter(object, 0x0001, 4);
    }
    return 0;
}

// The dodge: back, right and left play their own animation in place; the
// diagonals move by the dodge table's steps turned by the player's angles.
u32 Player_Push(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    // Steps 0 to 4 name the direction chosen by DodgeCheck, and kNext turns them into a running
    // step: 5 stays in place, 7 is down and right, 6 is down and left.
    if (o.step <= 4) {
        ClearMove(o);
        o.foot_mode = 0;
        static constexpr u32 kAnims[5] = {kAnimDodgeBack, kAnimDodgeRight, kAnimDodgeLeft, kAnimDodgeBack,
                                          kAnimDodgeBack};
        static constexpr u8 kNext[5] = {5, 5, 5, 7, 6};
        const u32 s = o.step;
        Anim_Start(object, kAnims[s], 0, s <= 2 ? 64 : 0, 2);
        ObjAt(object).step = kNext[s];
        return 0;
    }
    if (o.step == 6 || o.step == 7) {
        const u32 f = o.anim_frame;
        // The step is a difference of two neighbouring entries, so frame 0 has no predecessor, and
        // frames past the table must not be read.
        if (f > 0 && f < kDodgeMotionCount) {
            // The table holds running positions: entries of 100 and then 130 move the player by 30
            // on that frame.
            const i16 d = static_cast<i16>(g_i16(kDodgeMotion + 2 * f) - g_i16(kDodgeMotion + 2 * (f - 1)));
            // Equal amounts on both axes make the diagonal, and step 7 mirrors x. The result goes
            // straight into the position, as move was cleared at the start.
            const XZ r = Rotated(o.pitch, o.yaw, o.roll, static_cast<i16>(o.step == 7 ? -d : d), d);
            ObjectRecord& p = ObjAt(object);
            p.x = static_cast<i16>(p.x + r.x);
            p.z = static_cast<i16>(p.z + r.z);
        }
    }
    // Called after the motion, which therefore uses the frame reached on the previous call. The
    // three running steps share this exit to standing.
    if (Anim_Step(object)) {
        ClearMove(ObjAt(object));
        Enter(object, 0x0001, 8);
    }
    return 0;
}

// ---- Underwater states --------------------------------------------------------------

u32 Player_WaterStand(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        StartHanded(object, kAnimStand, 1);
        ObjectRecord& p = ObjAt(object);
        ClearMove(p);
        p.step = 1;
        return 0;
    }
    Anim_Step(object);
    // The climb is tried before the keys, so with fire held at a ledge it wins over a jump or
    // sub-weapon press on the same frame.
    if (Player_TryClimb(object)) return 0;
    if (Player_WaterKeys(object)) return 0;
    const u16 h = Held();
    // Zero can stand for staying, because no state word chosen below is 0. A blend of -1 leaves
    // the stored one alone, as aiming does here.
    u32 next = 0;
    i32 blend = -1;
    if ((h & kPadAim) && Nibble() != 0) next = 0x0501;
    else if (h & kPadUp) next = 0x0201, blend = 4, ObjAt(object).foot_mode = 0;
    else if (h & kPadDown) next = 0x0401, blend = 8;
    else if (h & (kPadRight | kPadLeft)) next = 0x0301, blend = 4;
    if (next != 0) {
        // Player_TryClimb may have raised this flag earlier in the same frame while fire was held;
        // leaving the state lowers it again.
        Flag_Set(kFlagActHeld, 0);
        Enter(object, next, blend);
    }
    return 0;
}

u32 Player_WaterWalk(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        StartHanded(object, kAnimWalk, 1);
        ObjectRecord& p = ObjAt(object);
        p.move[2] = kWaterWalkSpeed;
        p.step = 1;
        return 0;
    }
    Anim_Step(object);
    // Restored on each running frame, so the stop for holding down lasts no longer than the button
    // does.
    ObjAt(object).move[2] = kWaterWalkSpeed;
    if (Player_TryClimb(object)) return 0;
    // Turning comes after the climb check, so a successful climb begins with the yaw the probe
    // used.
    Turn(ObjAt(object), kWalkTurn);
    if (Player_WaterKeys(object)) return 0;
    const u16 h = Held();
    if ((h & kPadAim) && Nibble() != 0) {
        ObjectRecord& p = ObjAt(object);
        p.move[0] = 0;
        p.foot_mode = 0;
        Work(object).aim_pitch = 2048;
        // The walk frame is passed on as the start key without the 20 to 32 rescaling that
        // AimStart applies to this animation.
        Anim_Start(object, kAnimWalkAimOther, p.anim_frame, 1, 4);
        Enter(object, 0x01050501);
        return 0;
    }
    if (h & kPadDown) {
        ObjAt(object).move[2] = 0;  // this frame only
        return 0;
    }
    if (h & kPadUp) return 0;
    Enter(object, 0x0001, 5);
    return 0;
}

// ---- Probes --------------------------------------------------------------------------

namespace {

struct Rail {
    coll::Seg seg;  // start (x1, z1) to end (x2, z2)
};

// A group the probes read: enabled, on the layer, not ignored by the class.
bool GroupCounts(const CollGroupHeader& h, i32 layer, u32 mask) noexcept {
    return (h.kind & 1) && Coll_OnLayer(h.layers, layer) && !(h.mask & mask);
}
// A probe wall: bits 0 and 7; the player's needs bit 2 or 6; the alternative
// class skips segments with bit 3.
bool LedgeCounts(u8 bits, u32 mask) noexcept {
    // Both bits are required. 0x85 passes for class 0x80 through bit 2, while 0x81 fails there but
    // passes for class 0x20.
    if ((bits & 0x81) != 0x81) return false;
    if (mask == 0x20 && (bits & 0x08)) return false;
    if (mask == 0x80 && !(bits & 0x44)) return false;
    return true;
}
// The segment crosses the rail with the rail's start on its front side.
bool MetFromFront(const coll::Seg& rail, const coll::Seg& w) noexcept {
    // Walls are one-sided for the probes: a crossing from behind does not count, even though the
    // lines meet.
    return coll::Intersect(rail, w) && coll::Side(rail.x1, rail.z1, w);
}

}  // namespace

// Casts one line from the object's position along its facing. The first match in list order is
// taken, not the nearest, and wall_probe keeps its old value when nothing is met.
u32 Wall_Ahead(GuestAddr object, i32 distance) noexcept {
    const ObjectRecord& o = ObjAt(object);
    const u32 mask = Mover_WallClass(object, false);
    const XZ d = Rotated(o.pitch, o.yaw, o.roll, 0, static_cast<i16>(distance));
    const coll::Seg s{o.x, o.z, o.x + d.x, o.z + d.z};
    const GuestAddr list = Coll_List();
    const u32 groups = Coll_GroupCount(list);
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        if (!GroupCounts(h, o.floor_layer, mask)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const u8 bits = Coll_SegFlags(group, k).bits;
            if ((bits & 0x81) != 0x81 || (mask == 0x20 && (bits & 0x08))) continue;
            const coll::Seg w = coll::GroupSeg(group, h.count, k);
            if (!MetFromFront(s, w)) continue;
            // The same rule as in LedgeCounts, tested after the geometry; the set of accepted
            // walls is the same either way.
            if (mask == 0x80 && !(bits & 0x44)) continue;
            ObjAt(object).wall_probe = bits;
            return 1;
        }
    }
    return 0;
}

// Succeeds when one ledge spans both rails, the way is free on the level it leads to, and both
// rails end over floor of one height. After a failed later check wall_probe still holds the
// ledge's bits, so callers must go by the return value.
u32 Step_Ahead(GuestAddr object, i32 reach, i32 half_width, i32 angle) noexcept {
    ObjAt(object).wall_probe = 0;
    const ObjectRecord& o = ObjAt(object);
    const u32 mask = Mover_WallClass(object, false);
    coll::Seg rails[2];
    // Two parallel lines, one on either side of the object. With angle 0, no pitch or roll, a
    // reach of 1000 and a half width of 200, they start 200 to the sides and run 1200 ahead.
    for (u32 r = 0; r < 2; ++r) {
        const XZ side = Rotated(o.pitch, static_cast<i16>(r == 0 ? angle + 1024 : angle - 1024), o.roll, 0,
                                static_cast<i16>(half_width));
        const XZ ahead = Rotated(o.pitch, static_cast<i16>(angle), o.roll, 0, static_cast<i16>(reach + half_width));
        const i32 sx = o.x + side.x, sz = o.z + side.z;
        rails[r] = {sx, sz, sx + ahead.x, sz + ahead.z};
    }
    const GuestAddr list = Coll_List();
    const u32 groups = Coll_GroupCount(list);

    // The ledge across both rails.
    u8 ledge = 0;
    bool found = false;
    for (u32 g = 0; g < groups && !found; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        if (!GroupCounts(h, o.floor_layer, mask)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const u8 bits = Coll_SegFlags(group, k).bits;
            if (!LedgeCounts(bits, mask)) continue;
            const coll::Seg w = coll::GroupSeg(group, h.count, k);
            // The same segment has to cross both rails; two neighbouring walls that take one rail
            // each do not make a ledge.
            if (MetFromFront(rails[0], w) && MetFromFront(rails[1], w)) {
                ledge = bits;
                found = true;
                break;
            }
        }
    }
    if (!found) return 0;
    ObjAt(object).wall_probe = ledge;
    // Bit 6 marks a way down. From layer 4 the target is 2 with it and 6 without it, the same
    // change Player_Climb makes.
    const i32 target = o.floor_layer + ((ledge & 0x40) ? -2 : 2);

    // Nothing in the way on the target level.
    for (u32 g = 0; g < groups; ++g) {
        const GuestAddr group = Coll_Group(list, g);
        const CollGroupHeader& h = Coll_Header(group);
        if (!GroupCounts(h, target, mask)) continue;
        for (u32 k = 0; k < h.count; ++k) {
            const u8 bits = Coll_SegFlags(group, k).bits;
            // Looks for walls with bit 0 but not bit 7, the opposite of a ledge. One of them
            // across either rail is enough to refuse the step.
            if ((bits & 0x81) != 0x01 || (mask == 0x20 && (bits & 0x08))) continue;
            const coll::Seg w = coll::GroupSeg(group, h.count, k);
            if (MetFromFront(rails[0], w) || MetFromFront(rails[1], w)) return 0;
        }
    }

    // The floors under the two far ends: equal, and not the object's height.
    const GuestAddr p = Scratch_Alloc(8);
    i16 heights[2];
    for (u32 r = 0; r < 2; ++r) {
        g_set_i16(p, static_cast<i16>(rails[r].x2));
        // The floor is sought from the height of the target layer: layer 4 gives -4000.
        g_set_i16(p + 2, static_cast<i16>(target * -1000));
        g_set_i16(p + 4, static_cast<i16>(rails[r].z2));
        heights[r] = static_cast<i16>(Floor_Height(p, p, mask, 0));
    }
    Scratch_Free(8);
    // Different heights mean the two far ends do not share a level floor, and a height equal to
    // the object's own y would mean no climb at all.
    return heights[0] == heights[1] && heights[0] != ObjAt(object).y ? 1 : 0;
}

VSN_ROUTINE_TABLE(player_moves, VSN_ROUTINE(Player_Stand), VSN_ROUTINE(Player_Walk), VSN_ROUTINE(Player_Turn),
                  VSN_ROUTINE(Player_Back), VSN_ROUTINE(Player_TurnBack), VSN_ROUTINE(Player_Climb),
                  VSN_ROUTINE(Player_Push), VSN_ROUTINE(Player_WaterStand), VSN_ROUTINE(Player_WaterWalk),
                  VSN_ROUTINE(Player_TryClimb), VSN_ROUTINE(Player_TryDodge), VSN_ROUTINE(Player_WaterKeys),
                  VSN_ROUTINE(Obj_ShadowOff));
