// The insect, plant and burner props.
#include "effects/bug_plant_burner.h"

#include <algorithm>

#include "creatures/creature_records.h"
#include "creatures/roam.h"
#include "creatures/scoring.h"
#include "effects/stage_effects.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/room_pools.h"
#include "state/spawn_script.h"
#include "state/stage_eff_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/shot_hits.h"

namespace {

// Runs three props through state tables: an insect that chases the player, a plant that rises and
// bites or spews, and a burner that fires timed jets of flame. A handler is called per frame with
// the object's guest address and picks the state routine by the state number; the normal states of
// plant and burner pick again by action. Routines pass control by writing state, action and step,
// so a change takes effect at the next dispatch. Data private to a prop lies in a view laid over
// its object record, and the tuning numbers are read back from guest tables that the image block
// at the end fills.
constexpr u32 kFamily = offsetof(ObjectRecord, family);
template <class V>
V& View(GuestAddr o) noexcept {
    // The view overlays the record from its family field on, with no check of which prop owns it,
    // so each routine must ask for the view of its own prop.
    return g_ref<V>(o + kFamily);
}
template <class V, class F>
GuestAddr FieldAddr(GuestAddr o, V& v, const F& f) noexcept {
    // Turns a reference inside a view back into a guest address by its byte distance from the
    // view's start. It holds only when v is the view of o and f lies inside v.
    return o + kFamily + static_cast<GuestAddr>(reinterpret_cast<const u8*>(&f) - reinterpret_cast<const u8*>(&v));
}
ObjectRecord& O(GuestAddr o) noexcept { return ObjAt(o); }
ObjectRecord& Player() noexcept { return ObjAt(Gs().objects); }
i16 I16(i32 v) noexcept { return static_cast<i16>(v); }
u32 R8() noexcept { return Rand8() & 0xFF; }
GuestAddr Pos(GuestAddr o) noexcept { return o + offsetof(ObjectRecord, x); }
GuestAddr Angles(GuestAddr o) noexcept { return o + offsetof(ObjectRecord, pitch); }
GuestAddr Matrix(GuestAddr o) noexcept { return o + offsetof(ObjectRecord, world); }
void Move(GuestAddr o) noexcept {
    // The rotation is rebuilt first, so a yaw changed by this frame's state routine is already in
    // the matrix when the move and the update follow.
    RotMatrixYXZ(Angles(o), Matrix(o));
    Obj_MoveLocal(o, o + offsetof(ObjectRecord, move));
    Obj_UpdateMatrix(o);
}
constexpr u32 kDrawnBits = kObjVisible | kObjViewTest | kObjTargetable;
constexpr u32 kKnocked = 0x00000002;  // top 2, action 0, step 0
bool NotContinue() noexcept { return Gs().game_mode != 4; }

// Speed classes: forward speed and greatest turn.
constexpr u8 kBugSpeedTable[6] = {48, 56, 64, 64, 80, 144};
// One record per part: the sine and cosine are divided by divisor, so a smaller one throws
// farther; height is added to y each frame, and angle is an offset in 4096ths of a turn.
struct Burst {
    i8 divisor, height;
    i16 angle;
};
constexpr Burst kBugBurstTable[kBugParts] = {{40, 0, 2048},  {30, -5, 2816}, {50, 6, 2560},
                                             {35, -3, 1280}, {45, 2, 1664},  {30, 3, 2048}};
constexpr i16 kBugSphereData[6] = {0, 0, 0, 400, 300, 0};
constexpr i16 kPlantCollisionData[6] = {0, 0, 0, 500, 400, 4};
constexpr i16 kPlantSpheresData[6] = {0, 0, 0, 750, 1000, 4};
constexpr i16 kBurnerSphereData[6] = {0, 1000, -100, 400, 2000, 0};

// The clamp keeps the row inside the three-row speed table whatever the spawn parameter holds.
// Bug_Init picks class 1 or 2, and Bug_Chase changes it to 0 or 1 when the insect gives up.
u32 SpeedClass(const ObjectRecord& r) noexcept { return static_cast<u32>(std::clamp<i32>(r.spawn_param, 0, 2)); }
i32 ClassSpeed(const ObjectRecord& r) noexcept { return g_u8(kBugSpeeds + 2 * SpeedClass(r)); }
i32 ClassTurn(const ObjectRecord& r) noexcept { return g_u8(kBugSpeeds + 2 * SpeedClass(r) + 1); }

void Buzz(GuestAddr o, u32 every) noexcept {
    BugView& v = View<BugView>(o);
    // The counter is a byte and wraps at 256, which also counts as a multiple. With every = 30 the
    // sounds fall at 30, 60 up to 240 and then at 0, so that last gap is 16 frames.
    v.buzz_counter = static_cast<u8>(v.buzz_counter + 1);
    if (v.buzz_counter % every != 0) return;
    Se_Play(o, 10u + v.buzz_toggle);
    v.buzz_toggle = static_cast<u8>(v.buzz_toggle ^ 1);
}

}  // namespace

// ---- insect --------------------------------------------------------------------------

u32 Bug_Handler(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    r.prev_x = r.x;
    r.prev_y = r.y;
    r.prev_z = r.z;
    // A hit is turned into state 4 before the dispatch, so Bug_Die starts in the same frame. Step
    // is left alone: a second hit while dying finds step 1 and does not restart the burst.
    if (r.hit_marks & 1) {
        r.hit_marks = 0;
        r.state = 4;
        r.action = 0;
        r.flags &= ~kObjTargetable;
    }
    Dispatch(kBugMain, kBugMainSteps, r.state, o, "Bug");
    // Counted after the dispatch, so a routine that sets frames to 0 hands 1 to the next state's
    // first call. Bug_Land relies on this for its entry work.
    v.frames = I16(v.frames + 1);
    // Stored after the dispatch, so Bug_Leave compares the current camera with the one of the
    // frame before.
    v.camera = Gs().camera;
    Move(o);
    if ((r.flags & kObjVisible) == 0) {
        if (v.offscreen < 255) v.offscreen = static_cast<u8>(v.offscreen + 1);
        // More than 150 frames in a row without the visible bit remove the insect. The count stops
        // at 255 so that the byte cannot wrap back to a small value. Frames spent landed count
        // too, as Bug_Land clears that bit.
        if (v.offscreen > 150) r.flags |= kObjDisableRequest;
    } else {
        v.offscreen = 0;
    }
    if (r.flags & kObjDisableRequest) Obj_Disable(o);
    return 0;
}

u32 Bug_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    // The speed class must be set before ClassSpeed is read below: class 1 gives a speed of 64,
    // class 2 gives 80.
    r.spawn_param = Gs().progress.difficulty == 0 ? 1 : 2;
    r.health = 0;
    r.flags = 0x3000F;
    r.hit_spheres = kBugSphere;
    Model_Setup(o, kBugModel);
    r.move[2] = I16(ClassSpeed(r));
    r.fight_flags |= 1u << 1;
    v.offscreen = 0;
    // Random starting points keep several insects from bobbing and buzzing in step.
    v.bob_phase = static_cast<u8>(R8());
    v.bob_rate = 16;
    v.buzz_toggle = 0;
    v.buzz_counter = static_cast<u8>(R8() % 90);
    v.frames = 0;
    Anim_Start(o, kBugAnim, 0, 1, 0);
    r.state = 1;
    return 0;
}

void Bug_Fly(GuestAddr o, GuestAddr point) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    // The byte phase times 16 spans one full turn of 4096. The sine peaks at 4096, so the shift by
    // 7 gives a bob of at most 32 units a frame.
    v.bob_phase = static_cast<u8>(v.bob_phase + v.bob_rate);
    r.y = I16(r.y + (rsin(v.bob_phase * 16) >> 7));
    const i32 py = g_i16(point + 2);
    // Two nudges of 10 units hold the height between 2000 and about 99 units above the point, with
    // smaller y being higher. They correct gradually, so the insect can stray outside the band for
    // a while.
    if (r.y >= py - 99) r.y = I16(r.y - 10);
    if (r.y < py - 2000) r.y = I16(r.y + 10);
    // About one frame in 16 draws a new bob rate from 4 to 11, which makes the flight uneven.
    if ((R8() & 15) == 0) v.bob_rate = static_cast<u8>((R8() & 7) + 4);
    r.yaw = I16(r.yaw + Angle_TurnMax(Pos(o), point, r.yaw, ClassTurn(r)));
}

u32 Bug_Chase(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    const GuestAddr p = Pos(Gs().objects);
    Anim_Step(o);
    Buzz(o, 30);
    Bug_Fly(o, p);
    const u32 d2 = Dist2_XZ(Pos(o), p);
    // The fastest class gains 48 when more than 2000 units away (2000 squared is 4000000), so it
    // flies at 128 to catch up and at 80 when near.
    if (SpeedClass(r) == 2) r.move[2] = I16(ClassSpeed(r) + (d2 > 4000000 ? 48 : 0));
    // Lands when closer than 150 units (150 squared is 22500). The frame test gives the player a
    // pause of about 60 frames after the insect appears or takes off again.
    if (d2 <= 22499 && v.frames > 60) {
        r.state = 2;
        v.frames = 0;
    }
    // Tested last, so a player who is no longer bleeding overrides a landing chosen just above.
    // The insect slows to 32 to 63 and keeps a copy of the player's position, which it then
    // circles instead of following the player.
    if (Player().bleeding == 0) {
        r.state = 3;
        r.move[2] = I16((R8() & 31) | 32);
        r.spawn_param = I16(R8() & 1);
        const ObjectRecord& pl = Player();
        v.leave[0] = pl.x;
        v.leave[1] = pl.y;
        v.leave[2] = pl.z;
    }
    return 0;
}

u32 Bug_Land(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    ObjectRecord& p = Player();
    if (v.frames == 1) {
        r.flags &= ~kDrawnBits;
        Se_StopGroup(10);
    }
    const bool standing = p.state == 1;
    // For the first 30 frames the hidden insect waits, and a player who leaves state 1 shakes it
    // off unharmed. On frame 31 a player still in state 1 with an action up to 7 is knocked down,
    // with no damage. Either way the insect then takes off again.
    if (v.frames <= 30) {
        if (standing) return 0;
    } else if (standing && p.action <= 7) {
        p.hit_direction = 0;
        p.hit_damage = 0;
        p.state_word = kKnocked;
    }
    r.x = p.x;
    // It reappears 1400 units above the player, inside the height band of Bug_Fly, and the frame
    // count restarts so that it cannot land again at once.
    r.y = I16(p.y - 1400);
    r.z = p.z;
    r.yaw = I16(R8());
    r.state = 1;
    r.flags |= kDrawnBits;
    v.frames = 0;
    return 0;
}

u32 Bug_Leave(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    Anim_Step(o);
    Buzz(o, 90);
    Bug_Fly(o, FieldAddr(o, v, v.leave));
    // A camera change removes the insect while it is leaving; the handler sees the request later
    // in the same frame.
    if (Gs().camera != v.camera) r.flags |= kObjDisableRequest;
    return 0;
}

u32 Bug_Die(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BugView& v = View<BugView>(o);
    // The first call only sets up the burst; the parts move on the five calls after it.
    if (r.step == 0) {
        r.step = 1;
        v.burst_dir = I16(Angle_XZ(Pos(o), Pos(Gs().objects)));
        v.burst_frames = 5;
        r.move[0] = r.move[1] = r.move[2] = 0;
        GuestAddr part = r.parts;
        for (u32 i = 0; i < kBugParts && part != 0; ++i, part = g_ref<PartRecord>(part).next) {
            // Each part is hung directly on the insect, so the offsets changed below are all
            // relative to the same body.
            g_ref<PartRecord>(part).parent = o;
            v.burst_rand[i] = static_cast<i8>(R8());
        }
        return 0;
    }
    if (v.burst_frames <= 0) {
        r.flags |= kObjDisableRequest;
        return 0;
    }
    GuestAddr part = r.parts;
    for (u32 i = 0; i < kBugParts && part != 0; ++i) {
        PartRecord& pr = g_ref<PartRecord>(part);
        const GuestAddr e = kBugBursts + 4 * i;
        // A zero divisor counts as 1 to avoid a division by zero. With divisor 40 the part moves
        // at most 4096 / 40 = 102 units a frame.
        const i32 div = static_cast<i8>(g_u8(e)) == 0 ? 1 : static_cast<i8>(g_u8(e));
        // The sum may be negative or exceed a turn, and the mask brings it back to 0 to 4095. The
        // random part shifts the direction by -128 to 127, about 11 degrees either way.
        const i32 a = (v.burst_dir + g_i16(e + 2) + v.burst_rand[i]) & 0xFFF;
        pr.offset[0] = I16(pr.offset[0] + rsin(a) / div);
        pr.offset[2] = I16(pr.offset[2] + rcos(a) / div);
        pr.offset[1] = I16(pr.offset[1] + static_cast<i8>(g_u8(e + 1)));
        pr.pitch = I16(pr.pitch + 40);
        part = pr.next;
    }
    v.burst_frames = I16(v.burst_frames - 1);
    if (v.burst_frames <= 0) r.flags |= kObjDisableRequest;
    return 0;
}

// ---- plant ---------------------------------------------------------------------------

namespace {

bool StoryFlag(i32 n) noexcept {
    // A negative number means the plant has no story flag. The range test must come before the
    // check, so an unfit number reads as not set.
    return n >= 0 && Flag_Fits(6, static_cast<u32>(n)) && Flag_Check(6, static_cast<u32>(n));
}
void SetStoryFlag(i32 n) noexcept {
    if (n >= 0 && Flag_Fits(6, static_cast<u32>(n))) Flag_Set(6, static_cast<u32>(n), 1);
}

// Local points turned by the plant's angles, plus its position, into an
// x/z quad.
void ToQuad(GuestAddr o, const i16 (*pts)[3], GuestAddr quad) noexcept {
    // The quad needs 16 bytes: four x/z pairs of 16-bit values. The turned y is dropped, but the
    // local y still counts, since a tilted plant turns part of it into x and z.
    ScratchBlock s(sizeof(GeomMatrix) + 16);
    const GuestAddr m = s[0], v = s[sizeof(GeomMatrix)];
    g_fill(m, 0, sizeof(GeomMatrix));
    RotMatrix(Angles(o), m);
    for (u32 k = 0; k < 4; ++k) {
        for (u32 j = 0; j < 3; ++j) g_set_i16(v + 2 * j, pts[k][j]);
        g_set_i16(v + 6, 0);
        ApplyMatrixSV(m, v, v);
        g_set_i16(quad + 4 * k, I16(g_i16(v) + O(o).x));
        g_set_i16(quad + 4 * k + 2, I16(g_i16(v + 4) + O(o).z));
    }
}

// Takes tenths of the greatest health, rounded down: 3 tenths of 200 is 60, of 25 is 7. Health may
// fall below zero, and the callers end the game only then, not at exactly zero.
void Hurt(ObjectRecord& p, i32 tenths) noexcept {
    p.state_word = kKnocked;
    p.health = I16(p.health - tenths * p.max_health / 10);
}

}  // namespace

u32 Plant_Handler(u32 o) noexcept {
    ObjectRecord& r = O(o);
    Dispatch(kPlantMain, kPlantMainSteps, r.state, o, "Plant");
    // Kept after each dispatch so that Plant_Hit can resume the action that a harmless hit
    // interrupted.
    View<PlantView>(o).saved_action = r.action;
    RotMatrix(Angles(o), Matrix(o));
    Plant_Matrix(o);
    // The plant can be targeted only while visible and in its normal state, so a dying plant drops
    // out whatever flags were set before.
    if ((r.flags & kObjVisible) && r.state == 4) r.flags |= kObjTargetable;
    else r.flags &= ~kObjTargetable;
    if (r.flags & kObjDisableRequest) Obj_Disable(o);
    return 0;
}

u32 Plant_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    r.flags = 1;
    r.state = 1;
    Model_Setup(o, r.model);
    Flag_Set(kFlagCreaturePresent, 1);
    return 0;
}

u32 Plant_Setup(u32 o) noexcept {
    ObjectRecord& r = O(o);
    PlantView& v = View<PlantView>(o);
    r.action = 0;
    r.step = 0;
    r.state = 4;
    // A plant whose story flag is already set goes straight to the vanish state; Plant_Hit sets
    // that flag on the kill.
    if (StoryFlag(v.story_flag)) {
        r.state = 3;
        return 0;
    }
    r.health = 0;
    Player().flags |= kObjNoZoneUpdate;
    r.flags = 29;
    r.cylinders_a = kPlantCollision;
    r.hit_spheres = kPlantSpheres;
    v.keys = v.keys_living;
    Anim_Start(o, 0, 0, 0, 0);
    // The zone is a trapezoid 600 units wide at the plant and 1600 at its far edge, 2300 deep for
    // spawn parameter 0 and 4600 otherwise. It is worked out once, so moving or turning the plant
    // later would leave it behind.
    const i16 d = r.spawn_param == 0 ? -2300 : -4600;
    const i16 pts[4][3] = {{300, 0, 0}, {800, 0, d}, {-800, 0, d}, {-300, 0, 0}};
    ToQuad(o, pts, FieldAddr(o, v, v.zone));
    return 0;
}

u32 Plant_Normal(u32 o) noexcept { return Dispatch(kPlantNormal, kPlantNormalSteps, O(o).action, o, "Plant_Normal"); }

u32 Plant_Hidden(u32 o) noexcept {
    ObjectRecord& r = O(o);
    PlantView& v = View<PlantView>(o);
    ObjectRecord& p = Player();
    const bool inside = PointInQuad(Pos(Gs().objects), FieldAddr(o, v, v.zone)) != 0;
    if (r.spawn_param == 0) {
        // The random draw happens only when the player is outside: a chance of 1 in 256 per frame
        // that the plant rises anyway.
        if (inside || R8() == 122) {
            r.action = 1;
            Anim_Start(o, 0, 0, 0, 0);
            v.keys = v.keys_living;
            Effect_Spawn(o, kPlantRiseScript, 0, 0, 128, 0);
        }
    } else {
        // The spewing kind stays in this action. The counter climbs from 0 to 16 and the next
        // frame fires, one puff every 17 frames.
        if (v.spew_counter > 15) {
            v.spew_counter = 0;
            Effect_Spawn(o, kPlantRiseScript, 0, 0, 129, 0);
            Se_Play(o, 94);
        } else {
            v.spew_counter = static_cast<u8>(v.spew_counter + 1);
        }
        // The player's hit mark limits the harm to one hit until the mark is cleared, where a bare
        // zone test would take 3 tenths every frame.
        if (inside && (p.hit_marks & 1) == 0 && NotContinue()) {
            Hurt(p, 3);
            p.hit_marks = 1;
        }
    }
    if (p.health < 0) GameOver_Start(0);
    return 0;
}

u32 Plant_Rise(u32 o) noexcept {
    ObjectRecord& r = O(o);
    PlantView& v = View<PlantView>(o);
    Anim_Step(o);
    // The bite waits for animation frame 22.
    if (r.anim_frame <= 21) return 0;
    const i16 y2 = v.bite[2][1];
    // The bite quad starts with no depth, on a line through the plant. Points 1 and 2 are the ones
    // Plant_Snap pushes outward; point 2 keeps its stored y.
    const i16 c[4][3] = {{300, 0, 0}, {300, 0, 0}, {-300, y2, 0}, {-300, 0, 0}};
    for (u32 k = 0; k < 4; ++k)
        for (u32 j = 0; j < 3; ++j) v.bite[k][j] = c[k][j];
    v.snap_frames = 0;
    r.action = 2;
    Se_Play(o, 94);
    return 0;
}

u32 Plant_Snap(u32 o) noexcept {
    ObjectRecord& r = O(o);
    PlantView& v = View<PlantView>(o);
    // The quad grows before it is tested, so the first test already has some area. After 11 misses
    // its far edge is at x 850 and -850, z -2530, and the plant sinks.
    v.bite[1][0] = I16(v.bite[1][0] + 50);
    v.bite[1][2] = I16(v.bite[1][2] - 230);
    v.bite[2][0] = I16(v.bite[2][0] - 50);
    v.bite[2][2] = I16(v.bite[2][2] - 230);
    i16 pts[4][3];
    for (u32 k = 0; k < 4; ++k)
        for (u32 j = 0; j < 3; ++j) pts[k][j] = v.bite[k][j];
    ScratchBlock s(16);
    ToQuad(o, pts, s[0]);
    ObjectRecord& p = Player();
    if (PointInQuad(Pos(Gs().objects), s[0]) != 0 && NotContinue()) {
        Hurt(p, 2);
        r.action = 3;
        if (p.health < 0) GameOver_Start(0);
    } else {
        v.snap_frames = I16(v.snap_frames + 1);
        if (v.snap_frames > 10) r.action = 3;
    }
    Anim_Step(o);
    return 0;
}

u32 Plant_Sink(u32 o) noexcept {
    ObjectRecord& r = O(o);
    r.anim_flags = static_cast<u16>(r.anim_flags & ~(1u << 5));
    // Back to the hidden action once the animation reports its end, so the cycle can begin again.
    if (Anim_Step(o) != 0) r.action = 0;
    return 0;
}

u32 Plant_Hit(u32 o) noexcept {
    ObjectRecord& r = O(o);
    PlantView& v = View<PlantView>(o);
    if (r.step == 0) {
        // A hit without the prop flag does no harm: state and action are put back and the normal
        // routine runs at once, so no frame is lost.
        if ((r.hit_flags & kHitFlagProp) == 0) {
            r.state = 4;
            r.action = v.saved_action;
            return Plant_Normal(o);
        }
        // Set at the start of the death, so Plant_Setup finds the plant dead even if the animation
        // was not played to its end.
        SetStoryFlag(v.story_flag);
        r.step = 1;
        r.flags &= ~kObjTargetable;
        Effect_Spawn(o, kPlantDeathScript, 0, 0, 128, 0);
        v.snap_frames = 0;
        Anim_Start(o, 1, 0, 8, 20);
        v.keys = v.keys_dying;
        Score_Kill(o);
    }
    v.sound_timer = static_cast<i8>(v.sound_timer - 1);
    // Sounds 95 and 96 alternate, 41 frames apart, since the timer must pass from 40 to below
    // zero. The count stops them after number 6, even when the byte timer later wraps.
    if (v.sound_timer < 0 && v.sound_count <= 6) {
        v.sound_timer = 40;
        v.sound_toggle = static_cast<u8>(v.sound_toggle ^ 1);
        v.sound_count = static_cast<u8>(v.sound_count + 1);
        Se_Play(o, 95u + v.sound_toggle);
    }
    // The red of the first part decides for all: once it reaches zero the fade stops, so parts
    // with brighter colours keep what is left.
    if (r.parts != 0 && g_ref<PartRecord>(r.parts).r != 0) {
        GuestAddr part = r.parts;
        for (u32 i = 0; i < r.part_count && part != 0; ++i) {
            PartRecord& pr = g_ref<PartRecord>(part);
            if (pr.r) --pr.r;
            if (pr.g) --pr.g;
            if (pr.b) --pr.b;
            part = pr.next;
        }
    }
    if (Anim_Step(o) != 0) r.state = 3;
    return 0;
}

void Plant_Matrix(GuestAddr o) noexcept {
    ObjectRecord& r = O(o);
    const GuestAddr keys = View<PlantView>(o).keys;
    if (keys == 0) return;
    // A key row holds three 16-bit scales, 6 bytes, per part: with 10 parts, key 3 starts 180
    // bytes in. The sum is made in 64 bits so that it cannot wrap past the range test; a row
    // outside guest memory leaves the matrices as they were.
    const u64 row64 = u64{keys} + u64(static_cast<u32>(std::max<i32>(r.key_index, 0))) * r.part_count * 6;
    if (row64 < kGuestLow || row64 + u64{r.part_count} * 6 > kGuestEnd) return;
    const GuestAddr row = static_cast<GuestAddr>(row64);
    ScratchBlock s(sizeof(GeomMatrix) + 32);
    const GuestAddr m = s[0], sc = s[sizeof(GeomMatrix)], out = sc + 16;
    // Built afresh from the angles because ScaleMatrix works in place; without this the scale
    // would pile up on what the matrix held.
    RotMatrix(Angles(o), Matrix(o));
    g_set_i32(sc, r.scale_x);
    g_set_i32(sc + 4, r.scale_y);
    g_set_i32(sc + 8, r.scale_z);
    ScaleMatrix(Matrix(o), sc);
    GeomMatrix& w = r.world;
    w.t[0] = r.x;
    w.t[1] = r.y;
    w.t[2] = r.z;
    GuestAddr part = r.parts;
    // A part uses its parent's finished matrix and position, so parents must come before their
    // children in the list. A parent is read with the part record's offsets, even when it is the
    // object itself.
    for (u32 i = 0; i < r.part_count && part != 0; ++i) {
        PartRecord& pr = g_ref<PartRecord>(part);
        const GuestAddr parent = pr.parent;
        const GuestAddr pm = parent + offsetof(PartRecord, world);
        g_fill(m, 0, sizeof(GeomMatrix));
        RotMatrixYXZ(part + offsetof(PartRecord, pitch), m);
        for (u32 k = 0; k < 3; ++k) g_set_i32(sc + 4 * k, g_i16(row + 6 * i + 2 * k));
        ScaleMatrix(m, sc);
        ApplyMatrix(pm, part + offsetof(PartRecord, offset), out);
        pr.x = I16(g_i32(out));
        pr.y = I16(g_i32(out + 4));
        pr.z = I16(g_i32(out + 8));
        // The product covers the rotation part only, so the translation is filled in separately
        // below from the summed position.
        MulMatrix0(pm, m, part + offsetof(PartRecord, world));
        pr.x = I16(pr.x + g_i16(parent + offsetof(PartRecord, x)));
        pr.y = I16(pr.y + g_i16(parent + offsetof(PartRecord, y)));
        pr.z = I16(pr.z + g_i16(parent + offsetof(PartRecord, z)));
        pr.world.t[0] = pr.x;
        pr.world.t[1] = pr.y;
        pr.world.t[2] = pr.z;
        part = pr.next;
    }
}

// ---- burner --------------------------------------------------------------------------

namespace {

constexpr GameFlag kFlagCutBlocked{4, 12};
constexpr u32 kCutBit = 1u << 30, kCutSecond = 1u << 29, kShowHit = 1u << 31;
constexpr i16 kBurnFrames = 150, kCoolFrames = 300, kCutFrames = 60;
// The camera byte of a cut that found its camera already current: it saved
// none, and the way back leaves the camera where it is.
constexpr u8 kNoCameraSaved = 0xFF;

void Lamp(const BurnerView& v, u8 r, u8 g, u8 b) noexcept {
    // A lamp number that is negative or beyond the effect count is ignored, so a burner can do
    // without a lamp.
    if (v.lamp < 0 || static_cast<u32>(v.lamp) >= EffectCount()) return;
    EffectObject& e = EffAt(EffectSlot(static_cast<u32>(v.lamp)));
    e.r = r;
    e.g = g;
    e.b = b;
}

u32 Flame(GuestAddr o) noexcept {
    ScratchBlock s(sizeof(GeomMatrix) + 8);
    const GuestAddr m = s[0], a = s[sizeof(GeomMatrix)];
    g_fill(m, 0, sizeof(GeomMatrix));
    // A pitch of 1024 is a quarter turn, combined with the burner's yaw to aim the hit test.
    g_set_i16(a, 1024);
    g_set_i16(a + 2, O(o).yaw);
    g_set_i16(a + 4, 0);
    RotMatrixYXZ(a, m);
    return Weapon_Hit(m, Pos(o), 25);
}

void BurnEnd(GuestAddr o) noexcept {
    ObjectRecord& r = O(o);
    BurnerView& v = View<BurnerView>(o);
    // Shared by the normal burn and the show. It picks the cooling action, which takes effect only
    // in state 1, so Burner_Show must also set the state.
    r.flags &= ~(kObjVisible | kObjTargetable);
    v.timer = kCoolFrames;
    v.delay = 0;
    v.ignite = 2;
    r.action = 2;
    Se_StopGroup(106);
}

void Cut(GuestAddr o) noexcept {
    ObjectRecord& r = O(o);
    BurnerView& v = View<BurnerView>(o);
    GameState& gs = Gs();
    // A request bit starts the cut unless the burner is in state 1 at step 0, a cut is already
    // running or the blocking flag is set. In those cases the bit stays set and is tried again
    // next frame.
    if (!(r.state == 1 && r.step == 0) && (gs.script_word & kCutBit) && v.cut_timer == 0 &&
        Flag_Check(kFlagCutBlocked) == 0) {
        Flag_Set(kFlagCameraTickOff, 1);
        const u8 c = v.lamp == 5 ? 39 : 40;
        if (gs.camera != c) {
            v.back_camera = gs.camera;
            Camera_Switch(c);
            const GuestAddr rec = Light_Alloc();
            // Without a free record the cut still runs, just without its sprites.
            if (rec != 0) {
                StageEffRecord& e = StageEffAt(rec);
                e.kind = 1;
                e.param = 1;
                e.slots.base = kCutSprites;
                e.slots.entry = (gs.script_word & kCutSecond) ? kCutScriptB : kCutScriptA;
                e.slots.target = 2;
                EffSlots(rec);
            }
        } else {
            v.back_camera = kNoCameraSaved;
        }
        v.cut_timer = kCutFrames;
        Flag_Set(kFlagInputOff, 1);
        Flag_Set(kFlagAirborne, 1);
        // Clearing the bit makes one request start one cut, also when several burners share the
        // script word.
        gs.script_word &= ~kCutBit;
    }
    if (v.cut_timer != 0) {
        // The first countdown happens in the starting call, so the cut ends 59 calls later. Every
        // flag set at the start must be released here, or the player would stay without input.
        --v.cut_timer;
        if (v.cut_timer == 0) {
            Flag_Set(kFlagCameraTickOff, 0);
            Flag_Set(kFlagInputOff, 0);
            Flag_Set(kFlagAirborne, 0);
            if (v.back_camera != kNoCameraSaved) Camera_Switch(v.back_camera);
        }
    }
}

}  // namespace

u32 Burner_Handler(u32 o) noexcept {
    Cut(o);
    Dispatch(kBurnerMain, kBurnerMainSteps, O(o).state, o, "Burner");
    Move(o);
    return 0;
}

u32 Burner_Init(u32 o) noexcept {
    ObjectRecord& r = O(o);
    r.flags = 17;
    Model_Setup(o, r.model);
    r.state = 1;
    r.hit_spheres = kBurnerSphere;
    return 0;
}

u32 Burner_Normal(u32 o) noexcept {
    return Dispatch(kBurnerNormal, kBurnerNormalSteps, O(o).action, o, "Burner_Normal");
}

u32 Burner_Off(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BurnerView& v = View<BurnerView>(o);
    if (v.ignite == 0) return 0;
    // Zero means the delay has not begun. It is set to 3 on the first call and counted 2, 1, 0 on
    // the next three, so the flame lights on the fourth call.
    if (v.delay == 0) {
        v.delay = 3;
        return 0;
    }
    if (--v.delay > 0) return 0;
    v.timer = kBurnFrames;
    r.flags |= kObjVisible | kObjTargetable;
    v.delay = 0;
    Lamp(v, 160, 32, 32);
    r.action = 1;
    Se_Play(o, 106);
    return 0;
}

u32 Burner_Burn(u32 o) noexcept {
    BurnerView& v = View<BurnerView>(o);
    // Counted down before use, so values 149 to 0 are seen and the flame also strikes on the last
    // frame. Scripts are emitted on multiples of 8 for a variant burner and of 7 otherwise.
    v.timer = I16(v.timer - 1);
    if (v.variant != 0) {
        if (v.timer % 8 == 0) Emit_Begin(o, kBurnScriptVariant);
    } else if (v.timer % 7 == 0) {
        Emit_Begin(o, kBurnScript);
    }
    Flame(o);
    if (v.timer <= 0) BurnEnd(o);
    return 0;
}

u32 Burner_Cool(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BurnerView& v = View<BurnerView>(o);
    v.timer = I16(v.timer - 1);
    if (v.timer > 0) return 0;
    r.action = 0;
    // Clearing this at the end of the 300 frames drops any ignition asked for while burning or
    // cooling; a new one must come after this point.
    v.ignite = 0;
    v.delay = 0;
    Lamp(v, 32, 160, 32);
    return 0;
}

u32 Burner_Show(u32 o) noexcept {
    ObjectRecord& r = O(o);
    BurnerView& v = View<BurnerView>(o);
    if (v.show_sound == 0) {
        Se_Play(o, 107);
        v.show_sound = 1;
    }
    v.timer = I16(v.timer - 1);
    if (v.variant != 0) {
        if (v.timer % 7 == 0) Emit_Begin(o, kShowScriptVariant);
    } else if (v.timer % 8 == 0) {
        Emit_Begin(o, v.lamp == 5 ? kShowScriptLamp : kShowScript);
    }
    // Unlike the normal burn, the show reports a hit to the script through the top bit of the
    // script word.
    if (Flame(o) != 0) Gs().script_word |= kShowHit;
    if (v.timer <= 0) {
        BurnEnd(o);
        // Set after BurnEnd has chosen the cooling action, so the burner cools down like after a
        // normal burn and is then ready again.
        r.state = 1;
        Se_StopGroup(107);
        v.show_sound = 0;
    }
    return 0;
}

// Lists the routines reached by number through the tables below; helpers such as Bug_Fly and
// Plant_Matrix are called directly and need no entry.
VSN_ROUTINE_TABLE(effects_bug_plant_burner, VSN_ROUTINE(Bug_Handler), VSN_ROUTINE(Bug_Init), VSN_ROUTINE(Bug_Chase),
                  VSN_ROUTINE(Bug_Land), VSN_ROUTINE(Bug_Leave), VSN_ROUTINE(Bug_Die), VSN_ROUTINE(Plant_Handler),
                  VSN_ROUTINE(Plant_Init), VSN_ROUTINE(Plant_Setup), VSN_ROUTINE(Plant_Hit), VSN_ROUTINE(Plant_Normal),
                  VSN_ROUTINE(Plant_Hidden), VSN_ROUTINE(Plant_Rise), VSN_ROUTINE(Plant_Snap), VSN_ROUTINE(Plant_Sink),
                  VSN_ROUTINE(Burner_Handler), VSN_ROUTINE(Burner_Init), VSN_ROUTINE(Burner_Normal),
                  VSN_ROUTINE(Burner_Off), VSN_ROUTINE(Burner_Burn), VSN_ROUTINE(Burner_Cool),
                  VSN_ROUTINE(Burner_Show));

VSN_IMAGE_TABLES(effects_bug_plant_burner) {
    b.bytes(kBurnerSphere, kBurnerSphereData, sizeof kBurnerSphereData);
    b.ids(kBurnerNormal, {rid::Burner_Off, rid::Burner_Burn, rid::Burner_Cool});
    b.ids(kBurnerMain, {rid::Burner_Init, rid::Burner_Normal, rid::Burner_Show, rid::Nothing});
    b.bytes(kBugSphere, kBugSphereData, sizeof kBugSphereData);
    b.bytes(kBugSpeeds, kBugSpeedTable, sizeof kBugSpeedTable);
    // The position in each list is the state or action number that the routines write, so entry 4
    // here is Bug_Die. Reordering a list means changing those numbers too.
    b.ids(kBugMain, {rid::Bug_Init, rid::Bug_Chase, rid::Bug_Land, rid::Bug_Leave, rid::Bug_Die});
    u8 bursts[4 * kBugParts];
    for (u32 i = 0; i < kBugParts; ++i) {
        bursts[4 * i] = static_cast<u8>(kBugBurstTable[i].divisor);
        bursts[4 * i + 1] = static_cast<u8>(kBugBurstTable[i].height);
        // Low byte first, as Bug_Die reads the angle back as one 16-bit value: 2816 is 0x0B00 and
        // is stored as 00, 0B.
        bursts[4 * i + 2] = static_cast<u8>(kBugBurstTable[i].angle & 0xFF);
        bursts[4 * i + 3] = static_cast<u8>((kBugBurstTable[i].angle >> 8) & 0xFF);
    }
    b.bytes(kBugBursts, bursts, sizeof bursts);
    // The plant's spawn scripts are not given: one end marker each, then zeros.
    u8 rise[kPlantDeathScript - kPlantRiseScript] = {};
    // The sizes are the distances to the next table's address, so the zeros fill the whole gap.
    // The addresses must keep the order rise, death, collision.
    u8 death[kPlantCollision - kPlantDeathScript] = {};
    for (u8* s : {rise, death}) {
        s[0] = s[1] = s[2] = s[3] = 0xFF;
        s[offsetof(SpawnScriptEntry, frame)] = 0xFF;
    }
    b.bytes(kPlantRiseScript, rise, sizeof rise);
    b.bytes(kPlantDeathScript, death, sizeof death);
    b.bytes(kPlantCollision, kPlantCollisionData, sizeof kPlantCollisionData);
    b.bytes(kPlantSpheres, kPlantSpheresData, sizeof kPlantSpheresData);
    b.ids(kPlantMain, {rid::Plant_Init, rid::Plant_Setup, rid::Plant_Hit, rid::Obj_Vanish, rid::Plant_Normal});
    b.ids(kPlantNormal, {rid::Plant_Hidden, rid::Plant_Rise, rid::Plant_Snap, rid::Plant_Sink});
}
