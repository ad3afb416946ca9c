// The Ovi family (see the header).
#include "creatures/ovi.h"

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_services.h"
#include "creatures/ovi_attacks.h"
#include "creatures/ovi_reactions.h"
#include "creatures/raptor.h"
#include "creatures/shape_lists.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/floors.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/zones.h"

using namespace creature_kit;

namespace {

// Runs the Ovi creature. On each run Ovi_Handler points kOviWorkPtr at this Ovi's work block,
// dispatches on the state byte, then applies movement, collision and attack hits. In the normal
// state Ovi_Think may first replace the state word, and the action it names runs in the same
// frame, stepping itself through the step byte. Animation ends, random rolls and distances move an
// action on, mostly back to walking. OviW() reads one shared pointer, so these routines rely on
// the handler having set it for the Ovi being run.
constexpr u32 kOviKind = 7;
// Separate bits, so ground and air can be set or cleared without touching the rest of the posture
// word.
constexpr i16 kPostureGround = 2, kPostureAir = 4;
// The low three bytes are state, action and step. kTurn, 0x601, is state 1 (Ovi_Normal), action 6
// (Ovi_Turn), step 0; kWalkOn differs from kWalk only in starting at step 1. Assigning the whole
// word therefore resets the step along with the action.
constexpr u32 kWalk = 0x1, kWalkOn = 0x10001, kJump = 0x301, kLook = 0x401, kTurn = 0x601;

// Forward speed is the third component of the local move vector, which the handler applies after
// the state routine, so a speed set in an action counts in the same frame.
void Speed(GuestAddr r, i32 s) noexcept { O(r).move[2] = static_cast<i16>(s); }
void TrackYaw(GuestAddr r) noexcept {
    OviW().track_yaw = static_cast<i16>(Angle_XZ(Pos(r), r + offsetof(ObjectRecord, zone_target)));
}
// Enters the walk at step 1 with the loop already set, bypassing the restart, zero speed and head
// mode of step 0.
void WalkOn(GuestAddr r) noexcept {
    Anim_Set(r, 10, 0, kAnimLoop, 4);
    O(r).state_word = kWalkOn;
}

}  // namespace

bool Ovi_Standin(GuestAddr ovi) noexcept { return (O(ovi).fight_flags & kFightStandin) != 0; }

GuestAddr Ovi_Target(GuestAddr ovi) noexcept {
    // With no stand-in object the player stands in.
    if (Ovi_Standin(ovi) && Gs().player_standin != 0) return Gs().player_standin;
    return Gs().objects;
}

// Half a turn on a 4096-unit circle: yaw 1000 becomes -1048, which the mask wraps to 3048. An
// object without parts only has its own yaw changed.
void Ovi_TurnAbout(GuestAddr object) noexcept {
    ObjectRecord& o = O(object);
    o.yaw = static_cast<i16>((o.yaw - 2048) & 4095);
    if (o.parts != 0) {
        PartRecord& part = g_ref<PartRecord>(o.parts);
        part.yaw = static_cast<i16>((part.yaw - 2048) & 4095);
    }
}

// A linear search by id. A nullptr result is a normal outcome: Ovi_Grab then falls back to
// RoutineCall, which passes the Ovi but no target.
OviPairFn Ovi_PairRoutine(u32 id) noexcept {
    if (CreaturePairFn fn = Creature_PairRoutine(id)) return fn;
    static constexpr struct {
        u32 id;
        OviPairFn fn;
    } kOwn[] = {{rid::Ovi_GrabBite, Ovi_GrabBite},   {rid::Ovi_PounceCatch, Ovi_PounceCatch},
                {rid::Ovi_LungeHit, Ovi_LungeHit},   {rid::Ovi_KickHit, Ovi_KickHit},
                {rid::Ovi_BackCatch, Ovi_BackCatch}, {rid::Ovi_LeapBack, Ovi_LeapBack},
                {rid::Ovi_Peck, Ovi_Peck},           {rid::Ovi_Pounce, Ovi_Pounce},
                {rid::Ovi_Lunge, Ovi_Lunge},         {rid::Ovi_Kick, Ovi_Kick},
                {rid::Ovi_BackJump, Ovi_BackJump}};
    for (const auto& e : kOwn) {
        if (e.id == id) return e.fn;
    }
    return nullptr;
}

// ---- Handler --------------------------------------------------------------------

void Ovi_Grab(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    if (o.attack_hit < 0 || o.action != 2) return;
    const GuestAddr t = Ovi_Target(ovi);
    if ((O(t).hit_marks & 1) != 0) return;  // already hit this frame
    O(t).foot_mode = 0;
    // A step past the table goes to Dispatch along with the entry count instead of being used as
    // an index below.
    if (o.step >= kOviAttackEntries) {
        Dispatch(kOviAttackHitTab, kOviAttackEntries, o.step, ovi, "creatures: Ovi attack-hit");
        return;
    }
    // The id is read from the image table at four bytes an entry: step 2, the pounce, reads
    // 0x721314 + 8 = 0x72131C, which holds Ovi_PounceCatch.
    const u32 id = g_u32(kOviAttackHitTab + 4 * o.step);
    if (OviPairFn fn = Ovi_PairRoutine(id)) {
        fn(ovi, t);
    } else {
        RoutineCall(id, ovi);
    }
}

u32 Ovi_Handler(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    Obj_SavePos(ovi);
    // Must come before the first OviW() call; until then the pointer may still name another Ovi's
    // block.
    g_set_u32(kOviWorkPtr, ovi + kOviWorkAt);
    OviWork& w = OviW();
    if (Ovi_Standin(ovi) && Gs().player_standin != 0) Zone_TrackPoint(ovi, Pos(Gs().player_standin));
    Dispatch(kOviMain, kOviMainEntries, o.state, ovi, "creatures: Ovi main");
    w.frame_count = static_cast<u16>(w.frame_count + 1);
    // Built after the state routine, so a turn made this frame is in the matrix before the local
    // move is applied.
    RotMatrixYXZ(ovi + offsetof(ObjectRecord, pitch), ovi + offsetof(ObjectRecord, world));
    Obj_MoveLocal(ovi, ovi + offsetof(ObjectRecord, move));
    Head_Update(ovi);
    Obj_UpdateMatrix(ovi);
    if (!(o.flags & kObjNoObjTest)) Obj_CollideObjs(ovi);
    if (!(o.flags & kObjNoWalls)) Obj_CollideWalls(ovi);
    // Attack hits are tested after movement and both collision passes, so they work from this
    // frame's corrected position. Ovi_Grab follows because it reads attack_hit.
    Enemy_AttackHit(ovi);
    Ovi_Grab(ovi);
    // Taken after the attack-hit routines, so a state change they make is included.
    w.prev_state = o.state_word;
    if (o.flags & kObjDisableRequest) Obj_Disable(ovi);
    return 0;
}

// ---- Main entries -----------------------------------------------------------------

u32 Ovi_Init(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    const bool extra = Gs().game_type != 0;
    if (Gs().stage == 4 && Gs().player_standin != 0 && (Gs().room == 8 || Gs().room == 9)) {
        o.fight_flags |= kFightStandin;
    }
    o.flags |= extra ? 0x0Bu : 0x0Fu;
    Model_Setup(ovi, kOviModel);
    o.anim_set = kOviAnims;
    o.cylinders_b = kOviCylinders;
    o.cylinders_a = kOviBody;
    o.hit_spheres = kOviSpheres;
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    const u16 p = static_cast<u16>(o.spawn_param);
    // Bit 4 asks for a delayed entry. The low four bits of p move to the high half of spawn_mode
    // and the low half becomes 1: p = 0x12 gives 0x121, cut to 0x21, which is entry mode 1 with 2
    // kept above it.
    if (p & 0x10) {
        o.think_delay = w.delay_source;
        o.spawn_mode = static_cast<u8>((p * 16 + 1) & 0xFF);
    }
    // Takes the variant back from the high half of spawn_mode: with p = 0x32 the step above leaves
    // 0x21, so spawn_param becomes 2. With bit 5 clear, the row lookup masks the parameter to its
    // low four bits instead.
    if (p & 0x20) o.spawn_param = static_cast<i16>((o.spawn_mode >> 4) & 15);
    // Variants past row 3 read the bytes that follow (inside the image).
    const GuestAddr row = kOviVariants + 5 * (static_cast<u32>(o.spawn_param) & 15);
    Creature_SetHp(ovi, kOviKind, g_i16(kOviBaseHp + 2 * g_u8(row)));
    // One byte holds two settings, high half lunger and low half damage row. Variant row 1 has
    // 0x11 here, giving lunger 1 and damage row 1, with base hit points of 400 from its first
    // byte.
    const u8 b2 = g_u8(row + 2);
    w.lunger = b2 >> 4;
    w.damage_row = b2 & 15;
    const u8 difficulty = Gs().progress.difficulty;
    if (difficulty == 2) Flag_Set(kFlagDamageTwice.group, kFlagDamageTwice.bit, 1);
    // Catching the player needs both a non-zero difficulty and game type 0, and the flag test
    // below can still withdraw it. hard_hits depends on difficulty alone.
    w.pin_allowed = difficulty != 0 && !extra ? 1 : 0;
    w.hard_hits = difficulty != 0 ? 1 : 0;
    if (Flag_Check(kFlagNoGrabAttacks) != 0) w.pin_allowed = 0;
    DrawSync(0);
    Obj_SetShadow(ovi, 1, 4800, 5400);
    o.shadow |= 0x20;
    Head_Reset(ovi);
    o.head_part = 3;
    o.head_160 = 1;
    o.pitch_step = 128;
    o.yaw_step = 128;
    o.pitch_limit = 1024;
    o.yaw_limit = 1024;
    o.look_slot = 0;
    o.look_part = extra ? 0 : 7;
    o.wanted_pitch = 1024;
    o.wanted_yaw = 1536;
    o.head_class = 0;
    o.zone_part = 0;
    if (Ovi_Standin(ovi) && Gs().player_standin != 0) o.look_slot = O(Gs().player_standin).slot;
    o.state_word = 0x701;
    Obj_UpdateMatrix(ovi);
    Obj_SavePos(ovi);
    return 0;
}

// The decision comes first, so a newly chosen action runs this frame. Actions above 1 get head
// mode 1; the walk sets its own head mode.
u32 Ovi_Normal(u32 ovi) noexcept {
    Ovi_Think(ovi);
    if (O(ovi).action > 1) HeadMode(ovi, 1);
    Dispatch(kOviAct, kOviActEntries, O(ovi).action, ovi, "creatures: Ovi act");
    return 0;
}

u32 Ovi_Hit(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    // Clearing the delay lets Ovi_Think decide again on the first normal frame after the reaction.
    o.think_delay = 0;
    HeadMode(ovi, 1);
    // A reaction lets go of a player held by the back-jump catch; else he
    // would stay held for good.
    const GuestAddr p = Gs().objects;
    // Checks that the holder recorded at 0x1D8 is this Ovi, so hitting one Ovi does not free a
    // player held by another.
    if (p != 0 && O(p).state == 5 && g_u32(p + 0x1D8) == ovi) {
        o.flags &= ~0x800u;
        O(p).state_word = 0x10102;
    }
    const u16 kind = static_cast<u16>(o.knock_class);
    if (kind == 5) {
        // The flare's hit kind has no entry: the plain hurt, as kinds 0 and 4.
        Ovi_Hurt(ovi);
    } else {
        Dispatch(kOviHitTab, kOviHitEntries, kind, ovi, "creatures: Ovi hit");
    }
    OviW().struggle = 0;
    return 0;
}

// ---- Decision step ------------------------------------------------------------------

void Ovi_Think(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    if (o.think_delay != 0) {
        o.think_delay = static_cast<u8>(o.think_delay - 1);
        return;
    }
    const GuestAddr t = Ovi_Target(ovi);
    const ObjectRecord& to = O(t);
    w.target_dist2 = Dist2_XZ(Pos(ovi), Pos(t));
    TrackYaw(ovi);
    // Only a walking Ovi may change its mind. Step 2 of the walk is the turn about, which has to
    // finish so that its half turn of yaw is applied.
    if (o.hit_cooldown != 0 || o.action != 0 || o.step == 2) return;
    const u32 r = Rand8() & 0xFF;
    // A wall ahead settles the frame, so no attack is chosen even with the target in view. If it
    // cannot be jumped, r decides: 145 to 255 turns, 49 to 144 looks, and 0 to 48 keeps walking.
    if (Wall_Ahead(ovi, 1400) != 0 && o.zone_heading != 0) {
        if (Step_Ahead(ovi, 2000, 410, o.yaw) != 0) {
            o.state_word = kJump;
        } else if (r > 144) {
            o.state_word = kTurn;
        } else if (r > 48) {
            o.state_word = kLook;
        }
        return;
    }
    if (Obj_InSight(ovi, Pos(t), 9000000, 48) != 0) {
        if (to.hit_marks != 0 && to.action != 8) {
            // A target on another floor layer gets no attack: the empty branch leaves the Ovi
            // walking.
            o.state_word = (r & 0x10) != 0 ? kLook : kTurn;
        } else if (to.floor_layer != o.floor_layer) {
        } else {
            const u32 s = r + o.slot;
            u32 kind;
            if (Ovi_Standin(ovi)) {
                kind = s & 1;
                if (w.lunger != 0 && kind == 1) kind = 3;
            } else {
                kind = s & 3;
                if (w.lunger != 0 && kind == 1) kind = 2;
            }
            o.state_word = 0x201 | kind << 16;
        }
        return;
    }
    // With the target out of sight, the Ovi idles only if the target carries hit marks, is within
    // 6000 units (36000000 squared) and zone_heading is zero. Within 2000 units it turns; farther
    // out it usually looks.
    if (to.hit_marks == 0 || w.target_dist2 > 36000000 || o.zone_heading != 0) return;
    if (w.target_dist2 <= 4000000) {
        o.state_word = kTurn;
    } else if (r > 64) {
        o.state_word = kLook;
    }
}

// ---- Actions ------------------------------------------------------------------------

u32 Ovi_Walk(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (o.step) {
        case 0:
            MoveZero(ovi);
            Start(ovi, 10, Slot(ovi) & 3, kAnimLoop, 4);
            Speed(ovi, 0);
            HeadMode(ovi, 2);
            o.step = 1;
            break;
        case 1: {
            // The masked difference runs from 0 to 4095, with 2048 directly behind. Values from
            // 1792 to 2304 lie within 256 of that: yaw 4000 and track_yaw 1900 give -2100, masked
            // to 1996, so the Ovi turns about. Outside the band it steers while walking, faster
            // when the target is under 2000 units away.
            const i32 d = (w.track_yaw - o.yaw) & 4095;
            if (d < 1792 || d > 2304) {
                TurnToward(ovi, w.track_yaw, w.target_dist2 > 3999999 ? 96 : 160);
                Advance(ovi);
                Speed(ovi, 160);
            } else {
                // The tracking point is behind: turn about on the spot.
                StartFresh(ovi, 3 + (Rand8() & 1), 0, kAnimRootMotion, 8);
                Speed(ovi, 0);
                HeadMode(ovi, 1);
                o.step = 2;
            }
            break;
        }
        case 2:
            // Yaw changes only when the clip ends, in one half turn. The walk then resumes at step
            // 1 without restarting.
            if (Advance(ovi)) {
                Ovi_TurnAbout(ovi);
                Anim_Set(ovi, 10, 0, kAnimLoop, 4);
                MoveZero(ovi);
                o.state_word = kWalkOn;
            }
            break;
        default: break;
    }
    return 0;
}

namespace {

// One frame of flight. Negative y is up, so a positive add acts as gravity, applied to lift_speed
// before the height changes. Forward speed grows by 30 until it passes 179: from TakeOff's 40 it
// climbs through 70, 100, 130 and 160 to stop at 190.
void Lift(GuestAddr ovi, i32 add) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    if (o.move[2] <= 179) Speed(ovi, o.move[2] + 30);
    w.lift_speed = static_cast<i16>(w.lift_speed + add);
    o.y = static_cast<i16>(o.y + w.lift_speed);
}

// Starts the rise for both jump routines. The flag, shadow and posture bits set here are undone in
// Land, so an airborne Ovi should leave the jump through it. A negative lift goes up.
void TakeOff(GuestAddr ovi, u32 anim, i16 lift) noexcept {
    ObjectRecord& o = O(ovi);
    Start(ovi, anim, 0, 0, 2);
    Posture(ovi) = static_cast<i16>(Posture(ovi) | kPostureAir);
    o.flags |= 0x840;
    o.shadow |= 0x20;
    MoveZero(ovi);
    Speed(ovi, 40);
    OviW().lift_speed = lift;
    o.step = 2;
}

// Snaps y to the floor layer, removing any overshoot of the last fall step. Besides the 0x840 set
// at take-off it clears 0x10, a flag that Ovi_Enter also drops when an entry ends.
void Land(GuestAddr ovi, u32 anim) noexcept {
    ObjectRecord& o = O(ovi);
    StartFresh(ovi, anim, 0, kAnimRootMotion, 2);
    Posture(ovi) = static_cast<i16>(Posture(ovi) & ~kPostureAir);
    o.y = static_cast<i16>(o.floor_layer * kFloorDivisor);
    o.flags &= ~0x850u;
    MoveZero(ovi);
    o.shadow &= static_cast<u8>(~0x20);
    o.step = 4;
    Se_Play(ovi, 54);
}

}  // namespace

void Ovi_Climb(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (o.step) {
        case 0:
            Start(ovi, 11, 0, kAnimSlow, static_cast<i32>(o.slot & 7));
            MoveZero(ovi);
            w.climb_yaw = o.yaw;
            // floor_layer is still the floor under the Ovi here, since Ovi_Jump sets it before the
            // call; the goal is two layers above it.
            w.climb_level = static_cast<i16>(o.floor_layer + 2);
            w.climb_ready = 0;
            o.step = 1;
            break;
        case 1: {
            // The clip's end and the end of the turn may fall on different frames, so the first is
            // latched until the second arrives.
            if (Advance(ovi)) w.climb_ready = 1;
            const i32 turn = TurnToward(ovi, w.climb_yaw, 64);
            if (turn == 0 && w.climb_ready != 0) TakeOff(ovi, 59, -580);
            break;
        }
        case 2:
            Lift(ovi, 50);
            // From -580 with 50 added per frame, lift_speed reaches 20 on the twelfth frame, after
            // a net rise of 3060 units. Only then does the fall begin, with the stronger 60 per
            // frame.
            if (w.lift_speed >= 0) {
                Start(ovi, 55, 0, 0, 2);
                o.step = 3;
            } else {
                Advance(ovi);
            }
            break;
        case 3:
            Lift(ovi, 60);
            // Flag 0x40 goes once the fall drops below the goal level, before landing; a jump over
            // keeps it until Land.
            if (o.y > w.climb_level * kFloorDivisor) o.flags &= ~0x40u;
            if (o.y >= o.floor_layer * kFloorDivisor) {
                Land(ovi, 56);
            } else {
                Advance(ovi);
            }
            break;
        case 4:
            if (Advance(ovi)) o.state_word = 0x0A000001;
            break;
        default: break;
    }
}

void Ovi_JumpOver(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (o.step) {
        case 0:
            Start(ovi, 12, 0, kAnimFast, static_cast<i32>((o.slot & 3) + 3));
            MoveZero(ovi);
            w.climb_yaw = o.yaw;
            o.step = 1;
            break;
        case 1:
            if (Advance(ovi)) TakeOff(ovi, 60, -420);
            break;
        case 2:
        case 3:
            // Rise and fall share one gravity here. From -420, lift_speed reaches 0 on the seventh
            // frame, 1260 units up. The floor is tested only in step 3, so the rising part cannot
            // land.
            Lift(ovi, 60);
            if (o.step == 2) {
                if (w.lift_speed >= 0) {
                    Start(ovi, 57, 0, 0, 2);
                    o.step = 3;
                } else {
                    Advance(ovi);
                }
            } else if (o.y >= o.floor_layer * kFloorDivisor) {
                Land(ovi, 58);
            } else {
                Advance(ovi);
            }
            break;
        case 4:
            if (Advance(ovi)) o.state_word = 0x0A000001;
            break;
        default: break;
    }
}

// Lends floor_layer to the jump routines as the floor below the Ovi, the height they land on, then
// restores it to the layer of the Ovi's own height. The probe bit is read again each frame; both
// routines number rising, falling and landing as steps 2, 3 and 4.
u32 Ovi_Jump(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    o.floor_layer = static_cast<i16>(FloorUnder(ovi) / kFloorDivisor);
    if (o.wall_probe & 0x40) {
        Ovi_JumpOver(ovi);
    } else {
        Ovi_Climb(ovi);
    }
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    return 0;
}

u32 Ovi_Look(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    // The slot picks clips and blend times, so Ovis in different slots need not look around alike.
    const u32 key = Slot(ovi) & 3;
    const bool odd = (o.slot & 1) != 0;
    switch (o.step) {
        case 0:
            TrackYaw(ovi);
            MoveZero(ovi);
            // Within 256 of the facing; the test misses the wrap at 4095.
            if (static_cast<u16>(w.track_yaw - o.yaw + 256) <= 512) {
                if (odd) {
                    StartFresh(ovi, 6, key, kAnimRootMotion, 8);
                } else {
                    StartFresh(ovi, 7, key, kAnimRootMotion, static_cast<i32>(key + 6));
                }
                o.step = 2;
            } else {
                StartFresh(ovi, 0, 0, kAnimRootMotion, 8);
                o.step = 1;
            }
            break;
        case 1:
            TurnToward(ovi, w.track_yaw, 96);
            if (Advance(ovi)) {
                if (odd) {
                    StartFresh(ovi, 6, key, kAnimRootMotion, static_cast<i32>(key + 6));
                } else {
                    StartFresh(ovi, 7, key, kAnimRootMotion, 8);
                }
                o.step = 2;
            }
            break;
        case 2:
            if (Advance(ovi)) {
                if ((Rand8() & 1) == 0) {
                    o.state_word = kTurn;
                    break;
                }
                const i32 toward = static_cast<i32>(Angle_XZ(Pos(ovi), Pos(Gs().objects)));
                const u32 e = static_cast<u32>(toward - o.yaw - 513) & 4095;
                if (e <= 3070) {
                    o.state_word = kWalk;
                    break;
                }
                if (odd) {
                    StartFresh(ovi, 2, 1, kAnimRootMotion, 5);
                } else {
                    StartFresh(ovi, 9, 0, kAnimRootMotion, 3);
                }
                // Only a target about 2830 to 3160 units away leads on to step 3, which turns to
                // the player and walks on. Otherwise the step stays 2 and the rolls repeat when
                // this clip ends.
                if (w.target_dist2 >= 8000000 && w.target_dist2 <= 10000000) o.step = 3;
            }
            break;
        case 3:
            Obj_TurnToPoint(ovi, 32, Pos(Gs().objects));
            if (Advance(ovi)) WalkOn(ovi);
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_Hide(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (o.step) {
        case 0:
            // With down_time at 30, thirty frames count it down and the next one sets step 1. The
            // fall clip keeps advancing meanwhile, and its end stops any sliding.
            if (w.down_time != 0) {
                w.down_time = static_cast<i16>(w.down_time - 1);
            } else {
                o.flags |= 0x20;
                o.step = 1;
            }
            if (Advance(ovi)) {
                MoveZero(ovi);
                o.flags |= 0x20;
            }
            break;
        case 1:
            StartFresh(ovi, 5, o.hit_order & 1u, kAnimRootMotion, 6);
            o.flags |= 0x2000;
            MoveZero(ovi);
            o.step = 2;
            break;
        case 2:
            if (Advance(ovi)) {
                o.state_word = kWalk;
                o.flags &= ~0x2020u;
                Posture(ovi) = static_cast<i16>(Posture(ovi) & ~kPostureGround);
            } else if (o.anim_frame > 46) {
                o.flags &= ~0x20u;
                Posture(ovi) = static_cast<i16>(Posture(ovi) & ~kPostureGround);
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ovi_Turn(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    switch (o.step) {
        case 0:
            StartFresh(ovi, 13, 0, kAnimRootMotion, static_cast<i32>((o.slot & 3) + 5));
            MoveZero(ovi);
            TrackYaw(ovi);
            o.step = 1;
            break;
        case 1:
            TurnToward(ovi, OviW().track_yaw, 96);
            if (Advance(ovi)) {
                // Of 256 rolls, 15 repeat the turn, 120 play clip 12 before walking, and 121 walk
                // at once.
                const u32 r = Rand8() & 0xFF;
                if (r > 240) {
                    o.step = 0;
                } else if (r & 1) {
                    Start(ovi, 12, 0, 0, 8);
                    o.step = 2;
                } else {
                    o.state_word = kWalk;
                }
            }
            break;
        case 2:
            if (Advance(ovi)) o.state_word = kWalk;
            break;
        default: break;
    }
    return 0;
}

// The low half of spawn_mode picks the entry. Modes 1 and 2 move forward at a fixed speed in step
// 1 until Ovi_Think, called just before, has counted think_delay down to zero. The others leave
// this action on their first run.
u32 Ovi_Enter(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    if (o.step == 1) {
        Advance(ovi);
        if (o.think_delay == 0) {
            o.state_word = kWalk;
            o.flags &= ~0x810u;
        }
        return 0;
    }
    if (o.step != 0) return 0;
    switch (o.spawn_mode & 15) {
        case 0:
            o.flags &= ~0x810u;
            o.think_delay = 0;
            Start(ovi, 0, 0, kAnimLoop, 0);
            o.state_word = kWalk;
            break;
        case 1:
            Start(ovi, 0, 0, kAnimLoop, 0);
            o.move[0] = 0;
            o.move[1] = 0;
            Speed(ovi, 50);
            Posture(ovi) = 0;
            o.step = 1;
            break;
        case 2:
            o.move[0] = 0;
            o.move[1] = 0;
            Start(ovi, 10, 0, kAnimLoop, 0);
            Speed(ovi, 160);
            o.step = 1;
            break;
        case 3:
            o.think_delay = 0;
            // Action 2 at step 4: the Ovi enters with a kick.
            o.state_word = 0x40201;
            break;
        case 4:
            Start(ovi, 60, 0, 0, 4);
            Posture(ovi) = static_cast<i16>(Posture(ovi) | kPostureAir);
            o.flags |= 0x840;
            o.shadow |= 0x20;
            o.move[0] = 0;
            o.move[1] = 0;
            Speed(ovi, 40);
            OviW().lift_speed = -420;
            // Joins Ovi_Jump at step 2, already rising. The pose, flags, speed and lift set above
            // stand in for TakeOff, which this path does not pass through.
            o.state_word = 0x20301;
            break;
        default:
            o.think_delay = 0;
            o.state_word = kWalk;
            o.flags &= ~0x10u;
            break;
    }
    return 0;
}

// ---- Data and routine table -----------------------------------------------------------

VSN_IMAGE_TABLES(creatures_ovi) {
    // One unbroken run of words filling five tables, so order and counts must match the table
    // addresses and entry counts in the header. An id added to one table would shift the tables
    // after it: act starts at 0x7212C8 + 5 * 4 = 0x7212DC.
    b.ids(kOviMain,
          {rid::Ovi_Init, rid::Ovi_Normal, rid::Ovi_Hit, rid::Ovi_Die, rid::Generic_Step,
           // act
           rid::Ovi_Walk, rid::Ovi_Walk, rid::Ovi_Attack, rid::Ovi_Jump, rid::Ovi_Look, rid::Ovi_Hide, rid::Ovi_Turn,
           rid::Ovi_Enter, rid::Nothing,
           // hit
           rid::Ovi_Hurt, rid::Ovi_Knock, rid::Ovi_Blow, rid::Ovi_Blow, rid::Ovi_Hurt,
           // attack-hit
           rid::Ovi_GrabBite, rid::Nothing, rid::Ovi_PounceCatch, rid::Ovi_LungeHit, rid::Ovi_KickHit,
           rid::Ovi_BackCatch,
           // attack, then one zero word
           rid::Ovi_LeapBack, rid::Ovi_Peck, rid::Ovi_Pounce, rid::Ovi_Lunge, rid::Ovi_Kick, rid::Ovi_BackJump, 0});
    b.halves(kOviBaseHp, {400, 1000});
    b.bytes(kOviAttackDamage, {80, 60, 100, 100, 160, 80, 100, 80, 140, 140, 160, 80});
    // Four rows of five bytes. The first byte indexes the base hit points and the third holds the
    // lunger and damage-row halves, as Ovi_Init reads them.
    b.bytes(kOviVariants, {0, 0x00, 0x00, 0, 0, 0, 0x00, 0x11, 0, 0, 1, 0x11, 0x00, 0, 0, 1, 0x11, 0x11, 0, 0});
    Ovi_PutShapes(b, kOviBody);
}

// The model's shape lists from `at`: the body size (+0x00, +0x128), one
// cylinder (+0x10, +0x12C), two hit spheres (+0x20, +0x134). The values are
// our own (see the README).
void Ovi_PutShapes(ImageBuilder& b, GuestAddr at) {
    Shapes_Put(b, at, {{0, 0, 0, 400, 400, 255}});
    Shapes_Put(b, at + 0x10, {{0, 70, 80, 370, 400, 0}});
    Shapes_Put(b, at + 0x20, {{0, 370, -50, 420, 840, 0}, {0, 0, 0, 250, 400, 3}});
}

VSN_ROUTINE_TABLE(creatures_ovi, VSN_ROUTINE(Ovi_Handler), VSN_ROUTINE(Ovi_Init), VSN_ROUTINE(Ovi_Normal),
                  VSN_ROUTINE(Ovi_Hit), VSN_ROUTINE(Ovi_Walk), VSN_ROUTINE(Ovi_Jump), VSN_ROUTINE(Ovi_Look),
                  VSN_ROUTINE(Ovi_Hide), VSN_ROUTINE(Ovi_Turn), VSN_ROUTINE(Ovi_Enter));
