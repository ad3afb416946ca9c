// The player's jump and airborne fire.
#include "player/jump.h"

#include <cstddef>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/targeting.h"
#include "player/weapon_fire.h"
#include "player/weapon_states.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/objects.h"
#include "world/shot_hits.h"

namespace {

// Runs the player's airborne action as a small state machine on the step byte: Player_Crouch is
// called once a frame and hands over to Start, Rise, Fall or Land. Velocity, heading of flight and
// stored input live in PlayerWork, so they carry over from frame to frame. Rise and Fall first
// move the object through Crouch_Motion and test floor or ceiling, and read the pad afterwards, so
// input changes the flight path one frame later at the earliest. Landing leaves by writing a whole
// new state word.
constexpr i16 kJumpSpeed = -320, kJumpForward = 90;
// Negative y is up. From -320, 22 steps of 15 give +10, so an unobstructed rise ends on its 22nd
// frame, and its upward moves add up to 3575 units. For character 2, Player_Handler also sinks the
// object by up to 50 a frame while it is above the floor.
constexpr i16 kRise = 15, kSink = 2;
constexpr i32 kRiseLimit = 80, kFallLimit = 40;
constexpr i32 kHeadHeight = 1960;
constexpr u32 kFloorMask = 128;
constexpr i32 kSwing = 150, kSteer = 80, kInputStep = 32, kInputMax = 720;
constexpr u8 kUnhittable = 100;
constexpr u32 kEmptyClick = 17;
constexpr u32 kJumpWord = 0x00000901, kStandWord = 0x00000001;

u16 Held() noexcept { return g_u16(kPad1HeldOn); }
u16 Pressed() noexcept { return g_u16(kPad1PressedOn); }
PlayerWork& Work(GuestAddr object) noexcept { return PlayerWorkOf(object); }
// PlayerWork +0x1C and +0x1E written as one word: blend frames, start key 0.
void SetBlend(GuestAddr object, u32 blend) noexcept {
    g_set_u32(object + kPlayerWorkOffset + offsetof(PlayerWork, blend), blend);
}
// Keeps a yaw in 0..4095, where 4096 is a full turn; the mask also wraps negative values, so -50
// becomes 4046.
i16 Facing(i32 yaw) noexcept { return static_cast<i16>(yaw & 0xFFF); }

// The facing swings toward +0x20 by at most 150; the step taken.
i32 Swing(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const i32 d = Angle_Approach(o.yaw, kSwing, Work(object).turn_target);
    o.yaw = Facing(o.yaw + d);
    return d;
}

// The controls of a rising or falling frame that kept its phase.
void Controls(GuestAddr object) noexcept {
    // While a swing is under way the pad is not read, so steering, forward input and fire wait.
    // The frame in which Swing has nothing left to turn only marks the facing as settled; control
    // returns on the next one.
    PlayerWork& w = Work(object);
    if (w.facing_settled == 1) {
        Crouch_Aim(object, object + offsetof(ObjectRecord, x));
    } else if (Swing(object) == 0) {
        w.facing_settled = 1;
    }
}

// The floor level of a move from p1 to p2 (Floor_Height / -1000).
i16 LevelOf(GuestAddr p1, GuestAddr p2) noexcept {
    // The low 16 bits are read as a signed height before the division, which truncates toward
    // zero: -2999 gives level 2 and -3000 gives level 3.
    return static_cast<i16>(static_cast<i16>(Floor_Height(p1, p2, kFloorMask, 0)) / -1000);
}

void MoveBy(ObjectRecord& o, GuestAddr v) noexcept {
    o.x = static_cast<i16>(o.x + g_i16(v));
    o.y = static_cast<i16>(o.y + g_i16(v + 2));
    o.z = static_cast<i16>(o.z + g_i16(v + 4));
}

void Start(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    const bool fall = o.step == 4;
    o.floor_layer = static_cast<i16>(o.y / -1000);
    // Player_Handler applies this local move vector after the state routine, so a leftover walking
    // step would be added to the airborne motion.
    o.move[0] = o.move[1] = o.move[2] = 0;
    o.hit_cooldown = kUnhittable;
    o.foot_mode = 0;
    Flag_Set(kFlagAirborne, 1);
    if (fall) {
        w.air_side = w.air_up = w.air_forward = 0;
        w.air_input = 0;
    } else {
        Anim_Start(object, kJumpAnim, 0, 0, 2);
        const u16 h = Held();
        w.air_side = 0;
        w.air_up = kJumpSpeed;
        // With both keys held, down wins over up.
        w.air_forward = (h & kPadDown) ? -kJumpForward : ((h & kPadUp) ? kJumpForward : 0);
        w.air_input = 0;
        w.jumped = 1;
        Effect_Attach(object, kJumpEffect);
    }
    w.air_angles[0] = 0;
    w.air_angles[1] = o.yaw;
    w.air_angles[2] = 0;
    w.facing_settled = 1;
    ++o.step;
    // A fall start passes through step 5 within this call: air_up goes from 0 to 15, which is not
    // negative, so Crouch_StartFall moves on to step 6 and zeroes the speed again.
    if (fall) {
        w.air_up = static_cast<i16>(w.air_up + kRise);
        if (w.air_up >= 0) Crouch_StartFall(object, 4);
    }
}

void Rise(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    // Written anew each rising frame because Player_Handler counts it down; Crouch_StartFall
    // clears it when the rise is over.
    o.hit_cooldown = kUnhittable;
    const GuestAddr v = Scratch_Alloc(8);
    Crouch_Motion(object, kRiseLimit, v);
    MoveBy(o, v);
    // The floor probe runs at head height, 1960 above the feet, for both the present and the
    // previous position, so it finds the level the head is passing. With y at -1500 the feet are
    // on level 1, and a result of 3 ends the rise.
    const GuestAddr head = Scratch_Alloc(8);
    const GuestAddr prev = Scratch_Alloc(8);
    g_set_i16(head, o.x);
    g_set_i16(head + 2, static_cast<i16>(o.y - kHeadHeight));
    g_set_i16(head + 4, o.z);
    g_set_i16(prev, o.prev_x);
    g_set_i16(prev + 2, static_cast<i16>(o.prev_y - kHeadHeight));
    g_set_i16(prev + 4, o.prev_z);
    o.floor_layer = LevelOf(head, prev);
    Scratch_Free(8);
    Scratch_Free(8);
    Scratch_Free(8);
    // A ceiling two floor levels above the feet ends the rise.
    if (o.floor_layer == 2 - o.y / 1000) return Crouch_StartFall(object, 10);
    w.air_up = static_cast<i16>(w.air_up + kRise);
    if (w.air_up >= 0) return Crouch_StartFall(object, 10);
    Anim_Step(object);
    Controls(object);
}

void Fall(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    const GuestAddr v = Scratch_Alloc(8);
    Crouch_Motion(object, kFallLimit, v);
    MoveBy(o, v);
    Scratch_Free(8);
    const GuestAddr pos = object + offsetof(ObjectRecord, x), prev = object + offsetof(ObjectRecord, prev_x);
    o.floor_layer = LevelOf(pos, prev);
    // The speed grows after the move, so the first falling frame moves 0, the next 2, then 4.
    w.air_up = static_cast<i16>(w.air_up + kSink);
    const i32 floor_y = o.floor_layer * -1000;
    if (o.y < floor_y) {
        Anim_Step(object);
        // A fall that did not begin with a jump can be turned into one: the state word restarts
        // the action at step 0. Start then sets jumped, and the new flight falls in step 2, so
        // this branch cannot be taken twice before landing.
        if (o.step == 6 && (Pressed() & kPadCancel) && w.jumped == 0) {
            Flag_Set(kFlagActHeld, 0);
            Flag_Set(kFlagAirborne, 1);
            o.foot_mode = 0;
            SetBlend(object, 4);
            o.state_word = kJumpWord;
            return;
        }
        return Controls(object);
    }
    const GuestAddr out = Scratch_Alloc(8);
    // With bit 0x8000 clear, the object is pulled back to the crossing point in out. Its y is
    // replaced by the exact floor level below, so x and z are what remain of it.
    if (!(Floor_Cross(pos, prev, out, kFloorMask) & 0x8000)) {
        o.x = g_i16(out);
        o.y = g_i16(out + 2);
        o.z = g_i16(out + 4);
    }
    Scratch_Free(8);
    Anim_Start(object, kLandAnim, 0, 0, 0);
    o.y = static_cast<i16>(floor_y);
    w.air_up = 0;
    w.air_forward = 0;
    // Set outright because the fall may be in step 2 or 6; counting up from 6 would give 7, which
    // Player_Crouch ignores, and the player would hang there.
    o.step = 3;
}

void Land(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    // The landing holds until Anim_Step returns nonzero. A cancel press in that very frame starts
    // the next jump with the airborne flag still set; otherwise the player stands.
    if (Anim_Step(object) == 0) return;
    o.hit_marks = 0;
    o.hit_cooldown = 0;
    w.jumped = 0;
    if (Pressed() & kPadCancel) {
        o.state_word = kJumpWord;
    } else {
        Flag_Set(kFlagAirborne, 0);
        o.state_word = kStandWord;
    }
    SetBlend(object, 4);
}

}  // namespace

u32 Player_Crouch(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    // The wait is tested on the count before this frame's increment. Crouch_Fire resets it to 0,
    // so the gate reopens on the 16th frame after a shot, or on the 9th with weapon 10, and a shot
    // is possible in that same frame.
    const i16 old = w.hold_counter;
    w.hold_counter = static_cast<i16>(old + 1);
    const bool heavy10 = (Gs().progress.weapon_word & 0xFF) == 10;
    if (old >= (heavy10 ? 8 : 15)) w.fire_gate = 1;
    switch (o.step) {
        case 0:
        case 4: Start(object); break;
        case 1:
        case 5: Rise(object); break;
        case 2:
        case 6: Fall(object); break;
        case 3: Land(object); break;
        default: break;
    }
    return 0;
}

void Crouch_Motion(GuestAddr object, i32 limit, GuestAddr out) noexcept {
    PlayerWork& w = Work(object);
    // Turning the body does not bend the flight path by itself: air_angles keeps the old heading
    // until enough input has built up. At 32 a frame, held up gives 32, 64, 96 and passes the
    // rising limit of 80 after three frames; in a fall, 64 passes 40 after two. That sum becomes
    // the new forward speed along the present yaw.
    if (w.air_input >= limit || w.air_input <= -limit) {
        w.air_angles[0] = 0;
        w.air_angles[1] = ObjAt(object).yaw;
        w.air_angles[2] = 0;
        w.air_forward = w.air_input;
        w.air_input = 0;
    }
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    RotMatrix(object + kPlayerWorkOffset + offsetof(PlayerWork, air_angles), m);
    // Reads three consecutive i16 from air_side on, so air_side, air_up and air_forward must stay
    // adjacent and in this order in PlayerWork.
    ApplyMatrixSV(m, object + kPlayerWorkOffset + offsetof(PlayerWork, air_side), out);
    Scratch_Free(sizeof(GeomMatrix));
}

void Crouch_StartFall(GuestAddr object, i32 blend) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    Anim_Start(object, kFallAnim, 0, 0, blend);
    ++o.step;
    o.hit_cooldown = 0;
    w.air_up = 0;
    // Rise returns before Controls when it ends, so an unfinished swing takes its step for that
    // frame here. The target is masked for the comparison because it may lie past a full turn: yaw
    // 3000 plus 2048 is 5048, which matches a yaw of 952.
    if (w.facing_settled == 0) {
        Swing(object);
        if (o.yaw == Facing(w.turn_target)) w.facing_settled = 1;
    }
}

void Crouch_Aim(GuestAddr object, GuestAddr gun_point) noexcept {
    ObjectRecord& o = ObjAt(object);
    PlayerWork& w = Work(object);
    const u16 h = Held(), p = Pressed();
    // Turning about and swinging to a target only set turn_target and clear facing_settled;
    // Controls does the turning over the following frames. Both return at once, so that frame has
    // no shot or steering.
    if (p & kPadTurnBack) {
        w.facing_settled = 0;
        w.turn_target = static_cast<i16>(o.yaw + 2048);
        Effect_Attach(object, kJumpEffect);
        return;
    }
    if (p & kPadAim) {
        if (Flag_Check(kFlagNoAutoTarget)) w.target = 0;
        else Target_Find(object, 2048);
        if (w.target != 0) {
            const ObjectRecord& t = ObjAt(w.target);
            GuestAddr at = w.target + offsetof(ObjectRecord, x);
            // Aims at the part named by the target's first hit sphere; part 255, a missing part
            // list or a part that is not found falls back to the object's own position.
            if (t.hit_spheres != 0) {
                const u8 part = g_ref<HitSphere>(t.hit_spheres).part;
                const GuestAddr pr = part != 255 && t.parts != 0 ? Obj_Part(t.parts, part) : 0;
                if (pr != 0) at = pr + offsetof(PartRecord, x);
            }
            const GuestAddr a = Scratch_Alloc(8);
            Angles_LookAt(at, gun_point, a);
            w.facing_settled = 0;
            w.turn_target = g_i16(a + 2);
            Scratch_Free(8);
            Effect_Attach(object, kJumpEffect);
            return;
        }
    }
    if ((h & (kPadAim | kPadFire)) == (kPadAim | kPadFire) && w.fire_gate == 1) Crouch_Fire(object);
    if (h & kPadRight) o.yaw = Facing(o.yaw + kSteer);
    else if (h & kPadLeft) o.yaw = Facing(o.yaw - kSteer);
    if (h & kPadUp)
        w.air_input = static_cast<i16>(w.air_input + kInputStep > kInputMax ? kInputMax : w.air_input + kInputStep);
    else if (h & kPadDown)
        w.air_input = static_cast<i16>(w.air_input - kInputStep < -kInputMax ? -kInputMax : w.air_input - kInputStep);
}

u32 Crouch_Fire(GuestAddr object) noexcept {
    PlayerWork& w = Work(object);
    // Cleared before the ammunition check, so a refused shot also has to wait out the full
    // interval before the next try.
    w.hold_counter = 0;
    w.fire_gate = 0;
    if (Ammo_Check(1) == 0) {
        if (Pressed() & kPadFire) Se_Play(object, kEmptyClick);
        return 1;
    }
    // The object has moved since its matrix was last built this frame, so it is rebuilt before the
    // shot.
    Obj_UpdateMatrix(object);
    if ((Gs().progress.weapon_word & 0xFF) == 10) {
        Heavy10_Shot(object);
        Ammo_Use(0);
    } else if (const GuestAddr record = Eff_Alloc()) {
        // Reached when Eff_Alloc gave a record; with none free no shot is made, yet the result is
        // still 0 and the wait has restarted.
        Heavy11_Shot(object, record);
    }
    return 0;
}

VSN_ROUTINE_TABLE(player_jump, VSN_ROUTINE(Player_Crouch));
