// The room props Drop, Shell, Mover, Bird and Rock.
#include "effects/room_props.h"

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

// One flag serves both kinds and all their instances: StartCommon sets it on the first Drop or
// Mover that starts, and nothing here clears it.
constexpr GameFlag kFlagPropStarted{7, 31};  // a Drop or Mover has started
constexpr u32 kPropFlags = 0x20005, kShellFlags = 3, kRockFlags = 0x3001F;
constexpr i32 kFull = 4096;
constexpr u8 kFramesPerPhase = 5;
constexpr i16 kShellSpeed = 400, kShellSpin = 336;
constexpr u8 kPropColour = 240;
constexpr u32 kShellReach2 = 1000000;
constexpr u32 kFlashKind = 2;
constexpr i32 kBirdTurn = 60, kBirdBob = 10, kFlyTurnFirst = 60, kFlyTurnSecond = 208;
constexpr u8 kRockFlash = 20, kRockWeaponA = 19, kRockWeaponB = 21;
constexpr u32 kSoundStart = 92, kSoundFlash = 106;
constexpr u32 kObjDrawn = kObjVisible | kObjViewTest;

// The 22 steps add up to zero (+30, -60, 0, +20, +10), so a bird that plays the whole list is back
// at its perch height. An edit that breaks the sum would make it creep up or down with each round
// of hops.
constexpr i16 kHops[kBirdHopCount] = {5, 5, 5, 5, 5, 5, -10, -10, -10, -10, -10, -10, 0, 0, 5, 5, 5, 5, 3, 2, 3, 2};
constexpr i16 kShellShape[6] = {0, 0, 0, 256, 200, 0};
constexpr i16 kRockShape[6] = {0, 0, 0, 800, 1810, 0};

ObjectRecord& O(GuestAddr o) noexcept { return ObjAt(o); }
i16 I16(i32 v) noexcept { return static_cast<i16>(v); }
u32 R8() noexcept { return Rand8() & 0xFF; }
GuestAddr Pos(GuestAddr o) noexcept { return o + offsetof(ObjectRecord, x); }
GuestAddr Angles(GuestAddr o) noexcept { return o + offsetof(ObjectRecord, pitch); }
GuestAddr Matrix(GuestAddr o) noexcept { return o + offsetof(ObjectRecord, world); }
// Turns a reference into a view back into a guest address: the byte offset of the field within the
// view, added to the family area of the object. The target of a ShellView lies 4 bytes in, so it
// gives o + 0x1C0 + 4. The field must belong to the very view passed in, or the pointer difference
// means nothing.
GuestAddr At(GuestAddr o, const void* view, const void* field) noexcept {
    return o + kPropFamily + static_cast<GuestAddr>(static_cast<const u8*>(field) - static_cast<const u8*>(view));
}
template <class V, class F>
GuestAddr FieldAddr(GuestAddr o, V& v, const F& f) noexcept {
    return At(o, &v, &f);
}
void SetPos(i16* dst, const ObjectRecord& r) noexcept {
    dst[0] = r.x;
    dst[1] = r.y;
    dst[2] = r.z;
}
void StopMove(ObjectRecord& r) noexcept { r.move[0] = r.move[1] = r.move[2] = 0; }

// The previous position of the common frame.
void SavePrev(ObjectRecord& r) noexcept {
    r.prev_x = r.x;
    r.prev_y = r.y;
    r.prev_z = r.z;
}

// The hidden option: flags bits 1 and 2 cleared each frame, else set.
void Hidden(ObjectRecord& r, u16 option) noexcept {
    // Decided afresh each frame from the option word, so changing the bit while the prop lives
    // shows or hides it without touching its movement.
    if (option & kPropOptHidden) r.flags &= ~kObjDrawn;
    else r.flags |= kObjDrawn;
}

// Callers build the object's rotation first, since the move vector is local to the object, and the
// position has to change before the matrix is updated from it.
void Move(GuestAddr o) noexcept {
    Obj_MoveLocal(o, o + offsetof(ObjectRecord, move));
    Obj_UpdateMatrix(o);
}

// The rotation of the angles copied over the first body part's.
void CopyToFirstPart(GuestAddr o, GuestAddr rot) noexcept {
    const GuestAddr part = O(o).parts;
    if (part == 0) return;
    // The 18 bytes are the nine 16-bit rotation entries; the rest of the part's matrix keeps its
    // own values.
    g_write(part + offsetof(PartRecord, world), g_ptr(rot), 18);
}

// Handlers call this last, so a request raised by this frame's step is honoured in the same frame
// and nothing touches the object afterwards.
void Finish(GuestAddr o) noexcept {
    if (O(o).flags & kObjDisableRequest) Obj_Disable(o);
}

// The surface code's angles at set-up.
void Surface(ObjectRecord& r, u16 option) noexcept {
    // Angles run 4096 to a turn, so 1024 and 3072 are quarter turns either way. Codes 3 and 4 roll
    // the object on its side, and the placed yaw is handed over to pitch. Code 0 and the flying
    // codes above 4 keep the placed angles.
    switch (option & kPropOptSurface) {
        case 1: r.pitch = 3072; break;
        case 2: r.pitch = 1024; break;
        case 3:
            r.pitch = r.yaw;
            r.yaw = 0;
            r.roll = 3072;
            break;
        case 4:
            r.pitch = r.yaw;
            r.yaw = 0;
            r.roll = 1024;
            break;
        default: break;
    }
}

// The start rule of Drop and Mover: never with bit 4; with bit 7 on flag
// (2,25); else once the delay has run down (a delay of 0 starts at once).
bool Starts(u16 option, i16& delay) noexcept {
    if (option & kPropOptNeverStarts) return false;
    if (option & kPropOptOnFlag) return Flag_Check(kFlagNoise) != 0;
    // The count drops before the test, so a delay of 3 starts on the third call, and delays of 1
    // and 0 both start on the first.
    if (delay > 0) --delay;
    return delay <= 0;
}

void StartCommon(GuestAddr o, u16 option) noexcept {
    O(o).action = 1;
    Flag_Set(kFlagPropStarted, 1);
    if (option & kPropOptSound) Se_Play(o, kSoundStart);
}

// Straight-line distance from the start of the leg, not the length of the path flown, so a curved
// flight counts for less than it covered.
u32 Travelled(GuestAddr o, GuestAddr start) noexcept { return Camera_Distance(start, Pos(o)); }

// Drop swell: the wait, then phases of five frames: 1-3 shrink, 4-6 grow
// back, 7 ends one swell.
void Swell(ObjectRecord& r, DropView& v) noexcept {
    if (v.swell_wait > 0) {
        --v.swell_wait;
        return;
    }
    if (v.phase_frames > 0) --v.phase_frames;
    // The scale changes once, on the frame a phase begins, and then holds for five frames. With a
    // swell of 100 a scale of 4096 goes 3996, 3896, 3796 and back up to 4096. Phase 7 changes
    // nothing, so a whole swell lasts 35 frames.
    if (v.phase_frames > 0) return;
    v.phase_frames = kFramesPerPhase;
    v.phase = static_cast<u8>(v.phase + 1);
    const i32 a = v.swell;
    if (v.phase >= 1 && v.phase <= 3) {
        r.scale_x -= a;
        r.scale_y -= a;
        r.scale_z -= a;
    } else if (v.phase >= 4 && v.phase <= 6) {
        r.scale_x += a;
        r.scale_y += a;
        r.scale_z += a;
    } else if (v.phase >= 7) {
        v.repeats = static_cast<u8>(v.repeats - 1);
        v.phase = 0;
        // After a run of 1 to 4 swells the prop rests for 30, 60 or 90 frames, and the length of
        // the next run is drawn at the same time.
        if (v.repeats == 0) {
            v.swell_wait = I16(static_cast<i32>(R8() % 3 + 1) * 30);
            v.repeats = static_cast<u8>((R8() & 3) + 1);
        }
    }
}

// The leg end of Drop (past the length) and sliding Mover (at it).
bool LegDone(GuestAddr o, GuestAddr start, i32 length, bool at) noexcept {
    const u32 d = Travelled(o, start);
    // For a length of 500, Drop goes on at 500 and ends at 501, while Mover ends at 500. A
    // negative length ends the leg at once in both: the unsigned cast would turn it into a huge
    // distance, hence the separate test, and the 64-bit comparison handles it by itself.
    return at ? d >= static_cast<u32>(length) || length < 0 : static_cast<i64>(d) > length;
}

}  // namespace

// ---- the corner turn and steering -------------------------------------------------

void Prop_TurnCorner(GuestAddr o) noexcept {
    ObjectRecord& r = O(o);
    // The option word and the corner angles are read through DropView offsets for a Mover too.
    // That works only while both views keep these fields in the same places, so they must move
    // together.
    const u16 opt = g_u16(o + kPropFamily);
    const i32 p = r.pitch & 0xFFF, y = r.yaw & 0xFFF, ro = r.roll & 0xFFF;
    const u32 c = opt & kPropOptSurface;
    // True when the pitch is within a quarter turn of zero. Codes 3 and 4 carry their heading in
    // the pitch, so they test this, while the other codes test which half turn the yaw lies in.
    const bool flat = p <= 1024 || p > 3072;
    const bool back = (y & 0x800) != 0;
    const bool b6 = (opt & kPropOptTurnB) != 0;
    const bool turn = b6 || (opt & kPropOptTurnA) != 0;
    // Bit 5's rules are bit 6's with the test turned round.
    const bool first = (c >= 3 ? flat : back) == b6;
    i32 np = r.pitch, ny = r.yaw, nr = r.roll;
    if (!turn) {
        // Neither bit: no turn, and the roll stays as it is; the corner's
        // own pitch and yaw still come on top, as in every case.
    } else if (c == 3) {
        if (first) {
            ny = p + 1024;
            np = ro;
        } else {
            ny = p - 1024;
            np = ro - 2048;
        }
        nr = 0;
    } else if (c >= 4) {
        if (first) {
            ny = -p - 1024;
            np = ro - 2048;
        } else {
            np = ro;
            ny = 1024 - p;
        }
        nr = 0;
    } else if (c == 1) {
        if (first) {
            nr = p;
            np = y - 1024;
        } else {
            nr = p - 2048;
            np = -1024 - y;
        }
        ny = 0;
    } else {
        if (first) {
            nr = p - 2048;
            np = y + 1024;
        } else {
            nr = p;
            np = 1024 - y;
        }
        ny = 0;
    }
    // The corner angles are added before the mask, so negative sums such as -1024 wrap to 3072 and
    // the stored angles stay in 0..4095.
    r.pitch = I16((np + g_i16(o + kPropFamily + offsetof(DropView, corner_pitch))) & 0xFFF);
    r.yaw = I16((ny + g_i16(o + kPropFamily + offsetof(DropView, corner_yaw))) & 0xFFF);
    if (turn) r.roll = I16(nr & 0xFFF);
}

// Turns the offset between the points by minus the yaw, which brings a target straight ahead onto
// the z axis, and takes the angle of y against z. With yaw 0 and a point 100 ahead and 100 lower
// in y, the arctangent is -512 and the result 512.
i32 Mover_Pitch(GuestAddr from, GuestAddr to, i32 yaw) noexcept {
    ScratchBlock s(sizeof(GeomMatrix) + 16);
    const GuestAddr m = s[0], v = s[sizeof(GeomMatrix)], a = v + 8;
    g_fill(m, 0, sizeof(GeomMatrix));
    g_set_i16(a, 0);
    g_set_i16(a + 2, I16(-yaw));
    g_set_i16(a + 4, 0);
    RotMatrix(a, m);
    // The differences are cut to 16 bits, so the points must lie less than 32768 apart on each
    // axis.
    for (u32 k = 0; k < 3; ++k) g_set_i16(v + 2 * k, I16(g_i16(to + 2 * k) - g_i16(from + 2 * k)));
    g_set_i16(v + 6, 0);
    ApplyMatrixSV(m, v, v);
    return -ratan2(static_cast<f32>(g_i16(v + 2)), static_cast<f32>(g_i16(v + 4))) & 0xFFF;
}

void Mover_Steer(GuestAddr o, GuestAddr point, i32 step, i32 speed) noexcept {
    ObjectRecord& r = O(o);
    MoverView& v = PropView<MoverView>(o);
    r.yaw = I16(r.yaw + Angle_Approach(r.yaw, step, static_cast<i32>(Angle_XZ(Pos(o), point))));
    // The pitch is worked out from the yaw just changed, so this has to follow it. Unlike the yaw
    // it is not limited by the step and jumps straight to the aim.
    r.pitch = I16(Mover_Pitch(Pos(o), point, r.yaw));
    // The speed pulses: it falls by the deceleration until it is no longer above zero, then
    // springs back. With speed 40 and deceleration 15 it runs 40, 25, 10, -5, 40. The position
    // changes later, in the handler's Move.
    if (r.move[2] > 0) r.move[2] = I16(r.move[2] - v.decel);
    else r.move[2] = I16(speed);
}

void Bird_Steer(GuestAddr o, GuestAddr point) noexcept {
    ObjectRecord& r = O(o);
    BirdView& v = PropView<BirdView>(o);
    r.yaw = I16(r.yaw + Angle_Approach(r.yaw, kBirdTurn, static_cast<i32>(Angle_XZ(Pos(o), point))));
    // The flight pitch lives in the view and not in the object's own angles, so the bird climbs
    // and dives without its model tilting.
    v.pitch = I16(v.pitch + Angle_Approach(v.pitch, kBirdTurn, Mover_Pitch(Pos(o), point, r.yaw)));
    ScratchBlock s(sizeof(GeomMatrix) + 16);
    const GuestAddr m = s[0], vec = s[sizeof(GeomMatrix)], a = vec + 8;
    g_fill(m, 0, sizeof(GeomMatrix));
    g_set_i16(a, v.pitch);
    g_set_i16(a + 2, r.yaw);
    g_set_i16(a + 4, 0);
    RotMatrixYXZ(a, m);
    g_set_i16(vec, 0);
    g_set_i16(vec + 2, 0);
    // A vector of length speed along z, turned by flight pitch and yaw, is the step of this frame.
    // It goes straight into the position, separate from the move vector that the handler applies.
    g_set_i16(vec + 4, v.speed);
    g_set_i16(vec + 6, 0);
    ApplyMatrixSV(m, vec, vec);
    r.x = I16(r.x + g_i16(vec));
    r.y = I16(r.y + g_i16(vec + 2));
    r.z = I16(r.z + g_i16(vec + 4));
}

// ---- Drop ----------------------------------------------------------------------------

u32 Drop_Handler(u32 o) noexcept {
    // The step runs first because it may turn the object or set its speed; the rotation is then
    // built from the new angles and the move made along them, all in one frame.
    ObjectRecord& r = O(o);
    SavePrev(r);
    Hidden(r, PropView<DropView>(o).option);
    Dispatch(kDropMain, kPropMainSteps, r.state, o, "Drop");
    RotMatrix(Angles(o), Matrix(o));
    Move(o);
    // The unscaled rotation again, over the object's and its first part's.
    RotMatrix(Angles(o), Matrix(o));
    CopyToFirstPart(o, Matrix(o));
    Finish(o);
    return 0;
}

u32 Drop_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    DropView& v = PropView<DropView>(o);
    r.health = 0;
    r.flags = kPropFlags;
    Model_Setup(o, r.model);
    Surface(r, v.option);
    // The first leg is measured from the placed position, so this must be stored before anything
    // moves the object.
    SetPos(v.leg_start, r);
    v.swell_wait = I16(static_cast<i32>(R8() % 3) * 30 + 30);
    v.repeats = static_cast<u8>((R8() & 3) + 1);
    v.phase = 0;
    v.phase_frames = kFramesPerPhase;
    r.state = 1;
    return 0;
}

// The action picks the step: wait, first leg, second leg, then rest. The steps move on by writing
// the next action.
u32 Drop_Normal(u32 o) noexcept { return Dispatch(kDropNormal, kPropNormalSteps, O(o).action, o, "Drop_Normal"); }

u32 Drop_Wait(u32 o) noexcept {
    ObjectRecord& r = O(o);
    DropView& v = PropView<DropView>(o);
    if (Starts(v.option, v.delay)) {
        r.move[2] = v.speed;
        // A start can fall in the middle of a swell, and Swell no longer runs once the Drop moves,
        // so without this the prop would keep its shrunken size.
        r.scale_x = r.scale_y = r.scale_z = kFull;
        StartCommon(o, v.option);
        return 0;
    }
    Swell(r, v);
    return 0;
}

u32 Drop_Move(u32 o) noexcept {
    DropView& v = PropView<DropView>(o);
    // The distance is tested before the handler's move, and the position is never pulled back to
    // the exact length. With speed 100 and length 250 the checks see 100, 200 and 300, and the
    // corner is turned at 300.
    if (!LegDone(o, FieldAddr(o, v, v.leg_start), v.leg[0], false)) return 0;
    O(o).action = 2;
    // The second leg counts from the place really reached, so any overshoot of the first does not
    // shorten it. The speed is local to the object and carries on along the new heading after the
    // turn.
    SetPos(v.leg_start, O(o));
    Prop_TurnCorner(o);
    return 0;
}

u32 Drop_MoveOn(u32 o) noexcept {
    DropView& v = PropView<DropView>(o);
    if (!LegDone(o, FieldAddr(o, v, v.leg_start), v.leg[1], false)) return 0;
    StopMove(O(o));
    // Action 3 does nothing, so the prop rests here for good while its handler goes on drawing up
    // its matrices.
    O(o).action = 3;
    return 0;
}

// ---- Mover ---------------------------------------------------------------------------

namespace {
// Codes 5 to 15 fly. The same option word is read each time, so it must not change between the two
// sorts during a run: the union in the view would then be read as the wrong layout.
bool Flying(GuestAddr o) noexcept { return (PropView<MoverView>(o).option & kPropOptSurface) > 4; }
}  // namespace

u32 Mover_Handler(u32 o) noexcept {
    ObjectRecord& r = O(o);
    SavePrev(r);
    Hidden(r, PropView<MoverView>(o).option);
    Dispatch(kMoverMain, kPropMainSteps, r.state, o, "Mover");
    // The flying sort is steered by yaw and pitch together and needs the YXZ order; the sliding
    // sort uses the same order as Drop, which the corner turn's angles are made for.
    if (Flying(o)) {
        RotMatrixYXZ(Angles(o), Matrix(o));
        Move(o);
    } else {
        RotMatrix(Angles(o), Matrix(o));
        Move(o);
        // The rotation the move used, over the first part's.
        ScratchBlock s(sizeof(GeomMatrix));
        g_fill(s[0], 0, sizeof(GeomMatrix));
        RotMatrix(Angles(o), s[0]);
        CopyToFirstPart(o, s[0]);
    }
    Finish(o);
    return 0;
}

u32 Mover_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    MoverView& v = PropView<MoverView>(o);
    r.health = 0;
    r.flags = kPropFlags;
    Model_Setup(o, r.model);
    Surface(r, v.option);
    SetPos(v.leg_start, r);
    r.state = 1;
    return 0;
}

u32 Mover_Normal(u32 o) noexcept {
    return Dispatch(Flying(o) ? kMoverFlying : kMoverSliding, kPropNormalSteps, O(o).action, o, "Mover_Normal");
}

u32 Mover_Wait(u32 o) noexcept {
    ObjectRecord& r = O(o);
    MoverView& v = PropView<MoverView>(o);
    if (!Starts(v.option, v.delay)) return 0;
    // Only the flying steps use this length; the sliding ones compare with their own leg words.
    v.leg_length = static_cast<i32>(Camera_Distance(FieldAddr(o, v, v.leg_start), FieldAddr(o, v, v.fly.first)));
    StartCommon(o, v.option);
    if (Flying(o)) {
        // One word packs both values: 0x0F28 is speed 40 in the low byte and deceleration 15 in
        // the high byte. The sliding sort takes the whole word as a signed speed, so it may run
        // backwards.
        r.move[2] = I16(v.speed & 0xFF);
        v.decel = I16(v.speed >> 8);
    } else {
        r.move[2] = I16(static_cast<i16>(v.speed));
    }
    return 0;
}

u32 Mover_Move(u32 o) noexcept {
    MoverView& v = PropView<MoverView>(o);
    if (!LegDone(o, FieldAddr(o, v, v.leg_start), v.slide.leg[0], true)) return 0;
    O(o).action = 2;
    SetPos(v.leg_start, O(o));
    Prop_TurnCorner(o);
    return 0;
}

u32 Mover_MoveOn(u32 o) noexcept {
    MoverView& v = PropView<MoverView>(o);
    if (!LegDone(o, FieldAddr(o, v, v.leg_start), v.slide.leg[1], true)) return 0;
    StopMove(O(o));
    O(o).action = 3;
    return 0;
}

u32 Mover_ToFirst(u32 o) noexcept {
    ObjectRecord& r = O(o);
    MoverView& v = PropView<MoverView>(o);
    // The leg ends once the distance from its start reaches the length measured beforehand,
    // whether or not the way point was hit. A Mover that swings wide therefore still finishes.
    if (static_cast<i64>(Travelled(o, FieldAddr(o, v, v.leg_start))) < v.leg_length) {
        Mover_Steer(o, FieldAddr(o, v, v.fly.first), kFlyTurnFirst, v.speed & 0xFF);
        return 0;
    }
    // Measured from where the first leg really ended, and the new speed and deceleration must be
    // in place before the next steer starts to pulse them.
    v.leg_length = static_cast<i32>(Camera_Distance(Pos(o), FieldAddr(o, v, v.fly.second)));
    SetPos(v.leg_start, r);
    v.decel = I16(v.speed2 >> 8);
    r.move[2] = I16(v.speed2 & 0xFF);
    r.action = 2;
    return 0;
}

u32 Mover_ToSecond(u32 o) noexcept {
    ObjectRecord& r = O(o);
    MoverView& v = PropView<MoverView>(o);
    if (static_cast<i64>(Travelled(o, FieldAddr(o, v, v.leg_start))) < v.leg_length) {
        Mover_Steer(o, FieldAddr(o, v, v.fly.second), kFlyTurnSecond, v.speed2 & 0xFF);
        return 0;
    }
    // The flying Mover stays in the room at rest, unlike the Bird, which vanishes at the end of
    // its second leg.
    StopMove(r);
    r.action = 3;
    return 0;
}

// ---- Shell ---------------------------------------------------------------------------

u32 Shell_Handler(u32 o) noexcept {
    ObjectRecord& r = O(o);
    SavePrev(r);
    Dispatch(kShellMain, kPropMainSteps, r.state, o, "Shell");
    ShellView& v = PropView<ShellView>(o);
    const GuestAddr target = FieldAddr(o, v, v.target);
    // The shell is aimed afresh each frame, after its step, so a target changed on the way is
    // followed. The move vector is made from the same position before Move changes it.
    r.yaw = I16(Angle_XZ(Pos(o), target) & 0xFFF);
    RotMatrixYXZ(Angles(o), Matrix(o));
    Vec_Toward(Pos(o), target, static_cast<u16>(v.speed), o + offsetof(ObjectRecord, move));
    // Leaves before the move, so a shell that is being disabled does not shift once more.
    if (r.flags & kObjDisableRequest) {
        Obj_Disable(o);
        return 0;
    }
    Move(o);
    return 0;
}

u32 Shell_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    r.cylinders_a = r.cylinders_b = r.hit_spheres = kShellShapes;
    r.health = 0;
    r.flags = kShellFlags;
    Model_Setup(o, r.model);
    r.move[2] = kShellSpeed;
    r.r = r.g = r.b = kPropColour;
    Obj_SetShadow(o, 0, kFull, kFull);
    r.shadow = static_cast<u8>(r.shadow | 0x20);
    r.state = 1;
    return 0;
}

u32 Shell_Fly(u32 o) noexcept {
    ObjectRecord& r = O(o);
    ShellView& v = PropView<ShellView>(o);
    // The spin goes on the first part, since the object's own yaw is overwritten each frame by the
    // aiming. At 336 a frame a full turn takes a little over 12 frames. The angle is not masked,
    // but 16-bit wrap-round is harmless because 65536 is a whole number of turns.
    if (r.parts != 0) {
        PartRecord& p = g_ref<PartRecord>(r.parts);
        if (r.spawn_param != 0) {
            p.yaw = I16(p.yaw + kShellSpin);
        } else {
            p.roll = 1024;
            p.pitch = I16(p.pitch - kShellSpin);
        }
    }
    // Arrival means within 1000 units on the ground plane, as the limit is that distance squared;
    // height plays no part.
    if (Dist2_XZ(Pos(o), FieldAddr(o, v, v.target)) > kShellReach2) return 0;
    if (v.flash != 0) {
        Se_Play(o, kSoundFlash);
        const GuestAddr rec = Light_Alloc();
        // Without a free record the flash is left out, but the sound has played and the shell
        // still goes on to vanish.
        if (rec != 0) {
            StageEffRecord& e = StageEffAt(rec);
            e.kind = kFlashKind;
            e.emit.entry = kShellFlashScript;
            e.emit.source = o;
            e.emit.emit_flags = kEmitCtlOffset;
            // The page word goes in the upper half and the CLUT word in the lower: page 0x0020
            // with CLUT 0x7800 gives 0x00207800.
            e.emit.override = (u32{v.page} << 16) | v.clut;
        }
    }
    r.state = 2;
    return 0;
}

// ---- Bird ----------------------------------------------------------------------------

u32 Bird_Handler(u32 o) noexcept {
    ObjectRecord& r = O(o);
    SavePrev(r);
    Dispatch(kBirdMain, kPropMainSteps, r.state, o, "Bird");
    // The rotation is built before the move for the step just taken and again afterwards, so the
    // matrix ends the frame holding the plain rotation.
    RotMatrixYXZ(Angles(o), Matrix(o));
    Move(o);
    RotMatrixYXZ(Angles(o), Matrix(o));
    Finish(o);
    return 0;
}

namespace {
// A wait of 20 to 52 frames in steps of 4, so birds set up together soon hop out of time with each
// other.
u8 HopWait() noexcept { return static_cast<u8>((R8() % 9) * 4 + 20); }

// The player's moves that scare a perched bird.
bool Scared(u32 sw) noexcept {
    // The state word holds one state per byte, lowest first. 0x00050501 is top 1, action 5, step 5
    // and scares the bird; 0x00040501 has step 4 and does not.
    const u32 top = sw & 0xFF, action = (sw >> 8) & 0xFF, step = (sw >> 16) & 0xFF;
    if (top != 1) return false;
    return action == 2 || (action == 5 && (step == 5 || step == 6)) || action == 11;
}
}  // namespace

u32 Bird_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BirdView& v = PropView<BirdView>(o);
    r.health = 0;
    r.flags = kPropFlags;
    Model_Setup(o, r.model);
    v.hop_step = 0;
    v.hop_count = HopWait();
    v.bob = 0;
    r.state = 1;
    return 0;
}

u32 Bird_Normal(u32 o) noexcept {
    // The animation advances before the action's step, so it runs on in all of them, perched or
    // flying.
    Anim_Step(o);
    return Dispatch(kBirdNormal, kPropNormalSteps, O(o).action, o, "Bird_Normal");
}

u32 Bird_Sit(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BirdView& v = PropView<BirdView>(o);
    // The two causes exclude each other: with option bit 0 set only the trigger word counts, and
    // the player's moves are ignored.
    const bool go = (v.option & 1) != 0 ? v.trigger != 0 : Scared(ObjAt(Gs().objects).state_word);
    if (go) {
        // Taken at take-off and not at set-up, because the hops and the bob may have shifted the
        // bird since then.
        SetPos(v.leg_start, r);
        v.leg_length = static_cast<i32>(Camera_Distance(Pos(o), FieldAddr(o, v, v.first)));
        v.pitch = r.pitch;
        r.action = 1;
        return 0;
    }
    // The bird shakes by 10 down and 10 up on alternate frames, so each pair of frames cancels
    // out.
    r.y = I16(r.y + (v.bob != 0 ? kBirdBob : -kBirdBob));
    v.bob = static_cast<u8>(v.bob ^ 1);
    if (v.hop_count > 0) v.hop_count = static_cast<u8>(v.hop_count - 1);
    if (v.hop_count != 0) return 0;
    r.y = I16(r.y + kHops[v.hop_step % kBirdHopCount]);
    v.hop_step = static_cast<u8>(v.hop_step + 1);
    // A count of 1 runs out on the next frame, so once a round begins it plays one step a frame
    // for 22 frames; the long random wait comes back only after the last step.
    v.hop_count = 1;
    if (v.hop_step >= kBirdHopCount) {
        v.hop_step = 0;
        v.hop_count = HopWait();
    }
    return 0;
}

u32 Bird_ToFirst(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BirdView& v = PropView<BirdView>(o);
    if (static_cast<i64>(Travelled(o, FieldAddr(o, v, v.leg_start))) < v.leg_length) {
        Bird_Steer(o, FieldAddr(o, v, v.first));
        return 0;
    }
    // The second leg starts from the bird's true position, which need not be the way point, so
    // both the start and the length are taken anew.
    SetPos(v.leg_start, r);
    v.leg_length = static_cast<i32>(Camera_Distance(Pos(o), FieldAddr(o, v, v.second)));
    r.action = 2;
    return 0;
}

u32 Bird_ToSecond(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BirdView& v = PropView<BirdView>(o);
    if (static_cast<i64>(Travelled(o, FieldAddr(o, v, v.leg_start))) < v.leg_length) {
        Bird_Steer(o, FieldAddr(o, v, v.second));
        return 0;
    }
    StopMove(r);
    // Top state 2 is the vanish step, so the bird is gone from the next frame on.
    r.state = 2;
    return 0;
}

// ---- Rock ----------------------------------------------------------------------------

u32 Rock_Handler(u32 o) noexcept {
    ObjectRecord& r = O(o);
    Obj_SavePos(o);
    Dispatch(kRockMain, kRockMainSteps, r.state, o, "Rock");
    // Walls are dealt with after the step and before the matrix and the move, so these work from
    // the corrected position.
    if ((r.flags & kObjNoWalls) == 0) Obj_CollideWalls(o);
    RotMatrix(Angles(o), Matrix(o));
    Move(o);
    Finish(o);
    return 0;
}

u32 Rock_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    r.health = 0;
    r.flags = kRockFlags;
    r.cylinders_a = r.hit_spheres = kRockShapes;
    Model_Setup(o, r.model);
    StopMove(r);
    r.scale_x = r.scale_y = r.scale_z = kFull;
    r.r = r.g = r.b = kPropColour;
    g_set_i16(o + kPropFamily, 0);
    // The spawn parameter marks a rock that cannot be targeted; Rock_Hit also leaves such a rock
    // unharmed.
    if (r.spawn_param != 0) r.flags &= ~kObjTargetable;
    r.state = 1;
    return 0;
}

u32 Rock_Wait(u32 o) noexcept {
    ObjectRecord& r = O(o);
    if (r.hit_marks == 0) return 0;
    // The marks are cleared as they are taken, so a single hit is handled once. The response
    // itself comes a frame later, when state 2 runs.
    r.hit_marks = 0;
    r.state = 2;
    return 0;
}

u32 Rock_Hit(u32 o) noexcept {
    ObjectRecord& r = O(o);
    // Such a rock stays in this state and so does not react to later hits either.
    if (r.spawn_param != 0) return 0;
    if (r.hit_kind == kRockWeaponA || r.hit_kind == kRockWeaponB) {
        // Only the request is raised here; the handler's Finish disables the rock later in the
        // same frame. Hits of other kinds only start the 20-frame cool-down and go back to
        // waiting.
        r.flags |= kObjDisableRequest;
        return 0;
    }
    r.hit_cooldown = kRockFlash;
    r.state = 1;
    return 0;
}

VSN_ROUTINE_TABLE(effects_room_props, VSN_ROUTINE(Drop_Handler), VSN_ROUTINE(Drop_Init), VSN_ROUTINE(Drop_Normal),
                  VSN_ROUTINE(Drop_Wait), VSN_ROUTINE(Drop_Move), VSN_ROUTINE(Drop_MoveOn), VSN_ROUTINE(Shell_Handler),
                  VSN_ROUTINE(Shell_Init), VSN_ROUTINE(Shell_Fly), VSN_ROUTINE(Mover_Handler), VSN_ROUTINE(Mover_Init),
                  VSN_ROUTINE(Mover_Normal), VSN_ROUTINE(Mover_Wait), VSN_ROUTINE(Mover_Move),
                  VSN_ROUTINE(Mover_MoveOn), VSN_ROUTINE(Mover_ToFirst), VSN_ROUTINE(Mover_ToSecond),
                  VSN_ROUTINE(Bird_Handler), VSN_ROUTINE(Bird_Init), VSN_ROUTINE(Bird_Normal), VSN_ROUTINE(Bird_Sit),
                  VSN_ROUTINE(Bird_ToFirst), VSN_ROUTINE(Bird_ToSecond), VSN_ROUTINE(Rock_Handler),
                  VSN_ROUTINE(Rock_Init), VSN_ROUTINE(Rock_Wait), VSN_ROUTINE(Rock_Hit));

// The place of an id in its list is the state or action number that the steps write, so order and
// length must agree with those numbers and with the step counts given to Dispatch.
VSN_IMAGE_TABLES(effects_room_props) {
    b.ids(kDropNormal, {rid::Drop_Wait, rid::Drop_Move, rid::Drop_MoveOn, rid::Nothing});
    b.ids(kDropMain, {rid::Drop_Init, rid::Drop_Normal, rid::Obj_Vanish});
    b.bytes(kShellShapes, kShellShape, sizeof kShellShape);
    // The flash's spawn script is not given: one end marker, then zeros.
    u8 flash[kShellFlashSize] = {};
    flash[0] = flash[1] = flash[2] = flash[3] = 0xFF;
    flash[offsetof(SpawnScriptEntry, frame)] = 0xFF;
    b.bytes(kShellFlashScript, flash, sizeof flash);
    b.ids(kShellMain, {rid::Shell_Init, rid::Shell_Fly, rid::Obj_Vanish});
    b.ids(kMoverSliding, {rid::Mover_Wait, rid::Mover_Move, rid::Mover_MoveOn, rid::Nothing});
    // Both sorts of Mover share the wait; its action 1 leads to the straight leg in one table and
    // to the steered flight in the other.
    b.ids(kMoverFlying, {rid::Mover_Wait, rid::Mover_ToFirst, rid::Mover_ToSecond, rid::Nothing});
    b.ids(kMoverMain, {rid::Mover_Init, rid::Mover_Normal, rid::Obj_Vanish});
    // Bird_Sit reads kHops itself and not this copy, so a change made only in guest memory has no
    // effect on the hops.
    b.bytes(kBirdHops, kHops, sizeof kHops);
    b.ids(kBirdNormal, {rid::Bird_Sit, rid::Bird_ToFirst, rid::Bird_ToSecond, rid::Nothing});
    b.ids(kBirdMain, {rid::Bird_Init, rid::Bird_Normal, rid::Obj_Vanish});
    b.bytes(kRockShapes, kRockShape, sizeof kRockShape);
    b.ids(kRockMain, {rid::Rock_Init, rid::Rock_Wait, rid::Rock_Hit, rid::Obj_Disable});
}
