// The room actors Ao20, Ao25 and Ao28 (see the header).
#include "creatures/room_actors.h"

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/obj_eff_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/game_over.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/pool_carving.h"
#include "world/room_load.h"
#include "world/zones.h"

namespace {

// Anim_Start takes these as its fourth argument; some calls below pass other values there as bare
// numbers.
constexpr u32 kLoop = 1, kOnce = 64;
constexpr u32 kGroupUpdate = 1, kGroupDraw = 3, kGroupRoom = 7;
constexpr i16 kWeakGauge = 900;
// Byte stride of the camera zone array that Ao25_Zone walks.
constexpr u32 kCameraZoneSize = 44;

ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
GuestAddr Pos(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, x); }
GuestAddr Player() noexcept { return Gs().objects; }
GuestAddr Aim(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, zone_target); }
// The result is squared, so the limits in this code are squares too: 6250000 stands for 2500
// units, 25000000 for 5000.
u32 PlayerDist2(GuestAddr a) noexcept { return Dist2_XZ(Pos(a), Pos(Player())); }
// move[2] is the forward part of the local move, so the speed takes effect along the matrix
// Obj_MoveLocal uses, not along a world axis.
void Speed(GuestAddr a, i16 s) noexcept { O(a).move[2] = s; }
// Changes the action within the current state; step 0 makes the new action run its set-up at the
// next dispatch. The caller goes on after this call, so a later Goto in the same frame wins.
void Goto(GuestAddr a, u32 action) noexcept {
    O(a).action = static_cast<u8>(action);
    O(a).step = 0;
}
void Flag(u32 g, u32 b, u32 v = 1) noexcept { Flag_Set(g, b, v); }

// Turns toward the point by at most step; true when the turn left it
// facing the point (the remaining difference within -30..0).
bool TurnFacing(GuestAddr a, i32 step, GuestAddr point) noexcept {
    Obj_TurnToPoint(a, step, point);
    // Measured after the turn, with the new yaw, so the frame that completes the turn already
    // counts as facing.
    const i32 d = Angle_DiffTo(Pos(a), point, O(a).yaw);
    return d >= -30 && d <= 0;
}

// The turn toward an angle by at most step, applied; the turn.
i32 TurnTo(GuestAddr a, i32 step, i32 angle) noexcept {
    ObjectRecord& o = O(a);
    // Callers may pass an angle outside one turn: FollowTurn can ask for -768, which the mask
    // makes 3328.
    const i32 t = Angle_Approach(o.yaw, step, angle & 0xFFF);
    // A full turn is 4096, so the mask wraps the yaw: 4090 turned by 30 gives 24, not 4120.
    o.yaw = static_cast<i16>((o.yaw + t) & 0xFFF);
    return t;
}

void Shapes(GuestAddr a, GuestAddr body, GuestAddr cylinder, GuestAddr spheres) noexcept {
    O(a).cylinders_a = body;
    O(a).cylinders_b = cylinder;
    O(a).hit_spheres = spheres;
}

// The moves every actor's frame shares: the matrix from the angles, the
// local move, the object and wall tests.
void Collide(GuestAddr a) noexcept {
    if (!(O(a).flags & kObjNoObjTest)) Obj_CollideObjs(a);
    // The object test may have changed the flags: read them again.
    if (!(O(a).flags & kObjNoWalls)) Obj_CollideWalls(a);
}
void Angles(GuestAddr a) noexcept { RotMatrix(a + offsetof(ObjectRecord, pitch), a + offsetof(ObjectRecord, world)); }
void MoveLocal(GuestAddr a) noexcept { Obj_MoveLocal(a, a + offsetof(ObjectRecord, move)); }

// The escorts' set-up: model, shadow, the creatures' substitute target and
// the boss gauge's drawing flag.
void EscortSetup(GuestAddr a) noexcept {
    Model_Setup(a, O(a).model);
    Obj_SetShadow(a, 8, 4096, 4096);
    Gs().player_standin = a;
    Flag(kGroupDraw, 11);
}

// The limit counts as weak: 900 is weak, 901 is not. Ao25_Handler draws its turn rate at the same
// border.
bool Weak() noexcept { return Gs().boss_gauge <= kWeakGauge; }
// Masked to 0..3 because it indexes the four-byte reaction tables and, in Ao25_Hit, counts quarter
// turns.
u32 HitDir(GuestAddr a) noexcept { return static_cast<u32>(O(a).hit_direction) & 3; }

}  // namespace

// ---- Ao20 ---------------------------------------------------------------------

u32 Ao20_Handler(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Obj_SavePos(actor);
    // Room flag 19 works as a one-time request: it is cleared here as the texture page and palette
    // are changed, so the change is made once per request.
    if (Flag_Check(kGroupRoom, 19) != 0) {
        Flag(kGroupRoom, 19, 0);
        o.tpage = 156;
        o.clut = 32576;
    }
    Dispatch(kAo20Main, kAo20MainEntries, o.state, actor, "creatures: Ao20 main");
    Angles(actor);
    MoveLocal(actor);
    Collide(actor);
    Obj_UpdateMatrix(actor);
    return 0;
}

u32 Ao20_Init(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    o.state = 1;
    o.flags = 0x20005;
    o.health = 1200;
    Model_Setup(actor, o.model);
    Obj_SetShadow(actor, 8, 4096, 4096);
    Anim_Start(actor, 1, 0, kLoop, 0);
    Shapes(actor, kAo20Body, kAo20Cylinder, 0);
    // Until the first Ao20_Normal, player[0] still holds a value left there before the start. It
    // must be kept now, since Ao20_Normal overwrites the field with the player's x. Zero or not
    // decides how Ao20_Watch reacts to distance.
    o.spawn_param = Ao20At(actor).player[0];
    return 0;
}

// Copies the player's position into the actor's own area first, because both the zone tracking and
// Ao20_Watch take that area's address as their target point.
u32 Ao20_Normal(u32 actor) noexcept {
    Ao20View& v = Ao20At(actor);
    const ObjectRecord& p = O(Player());
    v.player[0] = p.x;
    v.player[1] = p.y;
    v.player[2] = p.z;
    Zone_TrackPoint(actor, actor + kAoViewAt);
    Dispatch(kAo20Act, kAo20ActEntries, O(actor).action, actor, "creatures: Ao20 act");
    return 0;
}

// Action 0, the hub of the three: it faces the player and, once facing, hands over to action 1 or
// 2 by distance. Both of those come back here through step 0, so the actor faces the player again
// before it leaves once more.
u32 Ao20_Watch(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao20View& v = Ao20At(actor);
    const GuestAddr player = actor + kAoViewAt;
    Anim_Step(actor);
    switch (o.step) {
        case 0:
            Speed(actor, 0);
            Anim_Start(actor, 1, 0, kLoop, 10);
            o.step = 1;
            break;
        case 1:
            if (TurnFacing(actor, 30, player)) {
                o.step = 2;
                Anim_Start(actor, 0, 0, kLoop, 10);
                v.turning = 0;
                v.turning_prev = 0;
            }
            break;
        case 2: {
            // The old value is saved before the new one is set; comparing the two starts an
            // animation just on the frame where turning begins or stops, instead of restarting it
            // while the turn goes on.
            v.turning_prev = v.turning;
            v.turning = TurnTo(actor, 30, static_cast<i32>(Angle_XZ(Pos(actor), player))) != 0 ? 1 : 0;
            if (v.turning && !v.turning_prev) Anim_Start(actor, 1, 0, kLoop, 10);
            if (!v.turning && v.turning_prev) Anim_Start(actor, 0, 0, kLoop, 10);
            const bool near = PlayerDist2(actor) <= 6250000;
            // With a nonzero spawn_param a player within 2500 sends the actor to Ao20_Away; with
            // zero, a player beyond 2500 sends it to Ao20_Home. In the other cases it stays and
            // watches.
            if (o.spawn_param != 0 && near) Goto(actor, 2);
            if (o.spawn_param == 0 && !near) Goto(actor, 1);
            break;
        }
        default: break;
    }
    return 0;
}

// Action 1: stands and turns until it faces the aim point, then goes there at speed 130, still
// steering.
u32 Ao20_Home(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Anim_Step(actor);
    switch (o.step) {
        case 0:
            Speed(actor, 0);
            Anim_Start(actor, 1, 0, kLoop, 10);
            o.step = 1;
            break;
        case 1:
            if (TurnFacing(actor, 30, Aim(actor))) {
                Anim_Start(actor, 2, 0, kLoop, 10);
                Speed(actor, 130);
                o.step = 2;
            }
            break;
        case 2:
            Obj_TurnToPoint(actor, 32, Aim(actor));
            // Stops within 2000 while Ao20_Watch starts this action beyond 2500; the gap keeps the
            // actor from flipping between the two at one distance.
            if (PlayerDist2(actor) <= 4000000) Goto(actor, 0);
            break;
        default: break;
    }
    return 0;
}

// Action 2: moves off at speed 54 at once, without facing the aim point first, so it turns while
// walking.
u32 Ao20_Away(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Anim_Step(actor);
    if (o.step == 0) {
        Anim_Start(actor, 1, 0, kLoop, 10);
        Speed(actor, 54);
        o.step = 1;
        return 0;
    }
    Obj_TurnToPoint(actor, 30, Aim(actor));
    const u32 d = PlayerDist2(actor);
    // Ends when the player is more than 5000 away or has come within 1500; in between the walk
    // goes on.
    if (d > 25000000 || d <= 2250000) Goto(actor, 0);
    return 0;
}

// ---- Ao25 ---------------------------------------------------------------------

namespace {

// An entry is four halves, 8 bytes. The table holds two points, so spawn_param has to be 0 or 1: 0
// gives (419, 0, -19896), 1 gives (46, 0, -16965).
GuestAddr Destination(GuestAddr a) noexcept { return kAo25Dest + 8 * static_cast<u16>(O(a).spawn_param); }

void StandAnim(GuestAddr a) noexcept { Anim_Start(a, Weak() ? 1 : 0, 0, kLoop, 10); }

// Another active record after the player outside top state 3.
bool OthersAlive(GuestAddr a) noexcept {
    const GuestAddr base = Gs().objects;
    const u32 n = ObjectCount();
    for (u32 i = 1; i < n; ++i) {
        const GuestAddr r = base + kObjectSize * i;
        // The actor must skip itself, or its own record would frighten it for as long as it is
        // active.
        if (r == a) continue;
        const ObjectRecord& o = O(r);
        if ((o.flags & kObjActive) && o.state != 3) return true;
    }
    return false;
}

// Frightened by the room's flag or by anything else alive.
void FrightTest(GuestAddr a) noexcept {
    if (Flag_Check(kGroupRoom, 31) != 0 || OthersAlive(a)) Goto(a, 2);
}

// The player more than 1024 off the way to the aim point.
bool PlayerBehind(GuestAddr a) noexcept {
    const i32 way = static_cast<i32>(Angle_XZ(Pos(a), Aim(a)));
    // Adding 1024 turns the range -1024..1024 into 0..2048, so one compare covers both sides: a
    // difference of 1024 gives 2048 and is not behind, while -1025 wraps to 4095 and is.
    return ((Angle_DiffTo(Pos(a), Pos(Player()), way) + 1024) & 0xFFF) > 2048;
}

// Follow's turn: toward the player when weak, else the player's direction
// less 768; whether the step counts as turning.
bool FollowTurn(GuestAddr a) noexcept {
    Ao25View& v = Ao25At(a);
    i32 want = static_cast<i32>(Angle_XZ(Pos(a), Pos(Player())));
    // 768 is 67.5 degrees, so an actor that is not weak stands partly turned away from the player.
    if (!Weak()) want -= 768;
    const i32 t = TurnTo(a, v.turn_rate, want);
    v.turning_prev = v.turning;
    // Steps of up to 9 either way do not count as turning, so small corrections do not change the
    // animation. The step is still applied to the yaw.
    v.turning = (t > 9 || t < -9) ? 1 : 0;
    return v.turning != 0;
}

}  // namespace

// Runs the state routine, then moves, tests for a player pushing from the front, and collides.
// Unlike the other two handlers it moves before it rebuilds the matrix.
u32 Ao25_Handler(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    Obj_SavePos(actor);
    v.turn_rate = Gs().boss_gauge > kWeakGauge ? 60 : 30;
    Dispatch(kAo25Main, kAo25MainEntries, o.state, actor, "creatures: Ao25 main");
    Ao25_Zone(actor);
    // The local move first: a hit's turned matrix carries it.
    MoveLocal(actor);
    // Rebuilt after the move, so the turned matrix from Ao25_Hit serves one move and the actor is
    // still drawn and tested by its real angles. Outside a hit, the move follows the matrix left
    // by the frame before.
    Angles(actor);
    // Must come before the pushed bit is cleared: the count below needs the bit of the last frame
    // as well as this one.
    v.prev_bits = v.bits;
    v.bits &= ~kAo25Pushed;
    if (!(o.flags & kObjNoObjTest)) {
        Obj_CollideObjs(actor);
        // A push counts only in state 1, when touched has bit 0 set and the player is within a
        // quarter turn of where the actor faces.
        if (o.touched != 0 && o.state == 1 && (o.touched & 1) &&
            ((Angle_DiffTo(Pos(actor), Pos(Player()), o.yaw) + 1024) & 0xFFF) <= 2048) {
            v.bits |= kAo25Pushed;
        }
    }
    if ((v.bits & kAo25Pushed) && (v.prev_bits & kAo25Pushed)) {
        // The first pushed frame leaves the count at 0 and the second makes it 1, so the limit of
        // 44 is passed on the 46th pushed frame in a row. One frame without a push starts over.
        v.push_count = static_cast<u16>(v.push_count + 1);
    } else {
        v.push_count = 0;
    }
    // Action 5 is Ao25_Blocked. Goto leaves the state alone, which is right here because the
    // pushed bit is set only in state 1.
    if (v.push_count > 44) Goto(actor, 5);
    if (!(o.flags & kObjNoWalls)) Obj_CollideWalls(actor);
    Obj_UpdateMatrix(actor);
    if (v.bits & kAo25Arrived) Flag(kGroupRoom, 29);
    return 0;
}

// Remembers the camera of the first zone that holds the actor, for Ao25_Die. When no zone matches,
// the camera found earlier stays.
void Ao25_Zone(GuestAddr actor) noexcept {
    const GuestAddr zones = Gs().camera_zones;
    if (zones == 0) return;
    const i32 level = O(actor).floor_layer;
    for (u32 i = 0; i < Gs().camera_zone_count; ++i) {
        const GuestAddr z = zones + kCameraZoneSize * i;
        const i32 floor = g_u8(z + 6), range = g_u8(z + 7);
        // Both ends count: a zone with floor 2 and range 1 takes layers 2 and 3 and skips 1 and 4.
        if (floor - level > 0 || floor + range < level) continue;
        if (g_u8(z) & 0x80) continue;
        if (PointInQuad(Pos(actor), z + 12) == 0) continue;
        Ao25At(actor).camera = g_u8(z + 4);
        return;
    }
}

// State 0 has two actions: Ao25_Init sets action 1 and leaves the state at 0, so the next frame
// comes to Ao25_Wait.
u32 Ao25_Start(u32 actor) noexcept {
    Dispatch(kAo25StartTab, kAo25StartEntries, O(actor).action, actor, "creatures: Ao25 start");
    return 0;
}

// State 1. Tracking runs before the action, which steers by the aim point. The actions are 0
// follow, 1 walk, 2 fright, 3 cower, 4 drop and 5 blocked, the numbers that Goto gets in the Ao25
// routines.
u32 Ao25_Normal(u32 actor) noexcept {
    Zone_TrackPoint(actor, Destination(actor));
    Dispatch(kAo25NormalTab, kAo25NormalEntries, O(actor).action, actor, "creatures: Ao25 normal");
    return 0;
}

u32 Ao25_Init(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    o.flags = 0x20005;
    // At the start the bits field carries the spawn parameter. It has to be moved out before the
    // field is cleared and begins to serve as the actor's flag bits.
    o.spawn_param = static_cast<i16>(v.bits);
    v.bits = 0;
    EscortSetup(actor);
    Shapes(actor, kAo25Body, kAo25Cylinder, kAo25Cylinder);
    Gs().boss_gauge_max = kEscortGauge;
    // A later room's escort goes on with the gauge of the room before.
    if (o.spawn_param == 0) Gs().boss_gauge = kEscortGauge;
    v.wait = 30;
    o.action = 1;
    Anim_Start(actor, Weak() ? 4 : 2, 0, kLoop, 0);
    // -1 means no zone found yet; Ao25_Die then leaves the camera as it is.
    v.camera = -1;
    return 0;
}

u32 Ao25_Wait(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    const bool ended = Anim_Step(actor) != 0;
    if (o.step == 0) {
        // Counting down and testing in the same frame makes a wait of 30 end on the 30th call.
        if (v.wait != 0) v.wait = static_cast<u16>(v.wait - 1);
        if (v.wait != 0) return 0;
        // With spawn_param 0, animation 3 plays to its end before the walk; otherwise the actor
        // walks off at once.
        if (o.spawn_param == 0) {
            Anim_Start(actor, 3, 0, kLoop, 5);
            o.step = 1;
            return 0;
        }
    } else if (!ended) {
        return 0;
    }
    o.state = 1;
    Goto(actor, 1);
    return 0;
}

// Action 1: turns to the aim point, then walks toward its destination. It leaves for Ao25_Follow
// on arrival or when the player falls too far back.
u32 Ao25_Walk(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    Anim_Step(actor);
    switch (o.step) {
        case 0:
            StandAnim(actor);
            o.step = 1;
            break;
        case 1:
            if (TurnFacing(actor, v.turn_rate, Aim(actor))) {
                Speed(actor, Weak() ? 54 : 40);
                o.step = 2;
            }
            break;
        case 2:
            // The wall probe runs on every fifth frame only. Its early return also skips
            // FrightTest, so fright cannot replace the drop on the frame that chose it.
            if (Gs().frame_counter % 5 == 0 && Wall_Ahead(actor, 640) != 0) {
                Goto(actor, 4);
                return 0;
            }
            Obj_TurnToPoint(actor, v.turn_rate, Aim(actor));
            // Both must hold: a player far off but ahead, or behind but within 5000, does not stop
            // the walk.
            if (PlayerBehind(actor) && PlayerDist2(actor) > 25000000) {
                v.bits |= kAo25WaitPlayer;
                Goto(actor, 0);
            }
            // Within 1000 of the destination counts as arrived. The bit keeps Ao25_Follow from
            // going back to the walk until a hit clears it.
            if (Dist2_XZ(Pos(actor), Destination(actor)) <= 1000000) {
                v.bits |= kAo25Arrived;
                Goto(actor, 0);
            }
            break;
        default: break;
    }
    FrightTest(actor);
    return 0;
}

// Action 0: stands and keeps turning by the player. Step 1 ends once the turn has settled; a weak
// actor goes straight to step 3, another first plays animation 3 through step 2.
u32 Ao25_Follow(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    const bool ended = Anim_Step(actor) != 0;
    switch (o.step) {
        case 0:
            Speed(actor, 0);
            StandAnim(actor);
            v.turning = 0;
            v.turning_prev = 0;
            o.step = 1;
            break;
        case 1:
            if (!FollowTurn(actor)) {
                if (Weak()) {
                    Anim_Start(actor, 4, 0, 9, 10);
                    o.step = 3;
                } else {
                    Anim_Start(actor, 3, 0, 0, 0);
                    o.step = 2;
                }
            }
            break;
        case 2:
            if (ended) {
                StandAnim(actor);
                o.step = 3;
            }
            break;
        case 3: {
            const bool now = FollowTurn(actor);
            // While the wait bit is set, changes in turning do not touch the animation; the bit
            // falls when the running animation ends, and from then on the edges choose it.
            if (!(v.bits & kAo25WaitPlayer)) {
                if (now && !v.turning_prev) {
                    v.bits |= kAo25TurnAnim;
                    StandAnim(actor);
                } else if (!now && v.turning_prev) {
                    v.bits &= ~kAo25TurnAnim;
                    Anim_Start(actor, Weak() ? 4 : 2, 0, 9, 10);
                }
            } else if (ended) {
                v.bits &= ~kAo25WaitPlayer;
                Anim_Start(actor, Weak() ? 4 : 2, 0, 9, 10);
            }
            break;
        }
        default: break;
    }
    if (v.bits & kAo25Arrived) {
        Flag(kGroupRoom, 29);
    } else if (PlayerDist2(actor) <= 6250000 || !PlayerBehind(actor)) {
        Goto(actor, 1);
    }
    FrightTest(actor);
    return 0;
}

// Action 2: plays animation 7 once and passes to Ao25_Cower. The set-up returns early, so the new
// animation is first stepped on the next frame.
u32 Ao25_Fright(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    if (o.step == 0) {
        Speed(actor, 0);
        Anim_Start(actor, 7, 0, kOnce, 10);
        o.step = 1;
        return 0;
    }
    if (Anim_Step(actor) != 0) Goto(actor, 3);
    return 0;
}

u32 Ao25_Cower(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    if (o.step == 0) {
        Speed(actor, 0);
        Anim_Start(actor, 8, 0, 9, 7);
        o.step = 1;
        return 0;
    }
    // A loop ends before the actor looks up again.
    if (Anim_Step(actor) != 0 && !OthersAlive(actor)) Goto(actor, 1);
    return 0;
}

// Action 4: the mark in hit_marks and the flag bits 0x30 are set for the length of the animation
// and taken back together at its end, so a new way out of this action has to undo both.
u32 Ao25_Drop(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    if (o.step == 0) {
        o.hit_marks = static_cast<i16>(o.hit_marks | 1);
        Speed(actor, 0);
        o.yaw = 2048;
        o.flags |= 0x30;
        Anim_Start(actor, 9, 0, kOnce, 10);
        o.step = 1;
        return 0;
    }
    if (Anim_Step(actor) == 0) return 0;
    o.floor_layer = static_cast<i16>(o.floor_layer + 2);
    // The height follows from the layer at -1000 per layer: from layer 0 the actor ends on layer 2
    // at y -2000.
    o.y = static_cast<i16>(o.floor_layer * -1000);
    o.hit_marks = static_cast<i16>(o.hit_marks & ~1);
    o.flags &= ~0x30u;
    Goto(actor, 1);
    return 0;
}

u32 Ao25_Blocked(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    if (o.step == 0) {
        Speed(actor, 0);
        Anim_Start(actor, Weak() ? 4 : 2, 0, 9, 10);
        o.step = 1;
        return 0;
    }
    Anim_Step(actor);
    if (PlayerDist2(actor) > 1000000) Goto(actor, 1);
    // Tested after the distance, so fright wins when both apply in one frame.
    if (Flag_Check(kGroupRoom, 31) != 0) Goto(actor, 2);
    return 0;
}

// State 2. Here action is the stage of the hit: 0 takes the loss, 1 plays the reaction, 2 waits, 3
// ends it. Arrival is revoked on each frame of the hit, so the actor has to reach its destination
// again.
u32 Ao25_Hit(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    v.bits &= ~kAo25Arrived;
    Flag(kGroupRoom, 29, 0);
    const u32 dir = HitDir(actor);
    switch (o.action) {
        case 0: {
            o.hit_marks = static_cast<i16>(o.hit_marks | 1);
            i32 loss = 250;
            // A hit_flags of -1 marks a lighter blow, 100 instead of 250; it is reset so that the
            // next blow is not taken for one too.
            if (o.hit_flags == -1) {
                loss = 100;
                o.hit_flags = 0;
            }
            // The gauge is signed: a blow past 0 kills, it never wraps.
            const i32 g = Gs().boss_gauge - loss;
            // Exactly 0 is fatal: a gauge of 250 does not survive a loss of 250.
            if (g <= 0) {
                Gs().boss_gauge = 0;
                o.state = 3;
                // Action and step go back to 0 so that Ao25_Die runs its set-up on the next frame.
                Goto(actor, 0);
                Speed(actor, 0);
                break;
            }
            Gs().boss_gauge = static_cast<i16>(g);
            Speed(actor, 0);
            Anim_Start(actor, g_u8(kAo25React + dir), 0, kOnce, 10);
            // Only direction 0 goes through the 30-frame wait of stage 2; the others go straight
            // to stage 3.
            o.action = dir == 0 ? 1 : 3;
            Se_Play(actor, 94);
            break;
        }
        case 1:
            if (Anim_Step(actor) != 0) {
                o.action = 2;
                v.wait = 30;
            }
            break;
        case 2:
            if (v.wait != 0) v.wait = static_cast<u16>(v.wait - 1);
            if (v.wait == 0) {
                o.action = 3;
                Anim_Start(actor, 6, 0, 0, 0);
            }
            break;
        case 3:
            // Slows by 4 a frame and stops at 0, so the actor does not start to slide the other
            // way: 10, 6, 2, 0.
            o.move[2] = static_cast<i16>(o.move[2] > 4 ? o.move[2] - 4 : 0);
            if (Anim_Step(actor) != 0) {
                o.hit_marks = static_cast<i16>(o.hit_marks & ~1);
                o.state = 1;
                // Recovers into Ao25_Cower, which lets it walk again once no other active record
                // is left outside state 3.
                Goto(actor, 3);
            }
            break;
        default: break;
    }
    // The reel: this frame's local move runs along the blow's direction.
    const GuestAddr angles = Scratch_Alloc(8);
    g_set_i16(angles + 0, o.pitch);
    // Each direction adds a quarter turn, wrapped: yaw 3500 with direction 1 gives 428. The
    // actor's own yaw is untouched, so it keeps facing as before while it moves.
    g_set_i16(angles + 2, static_cast<i16>((o.yaw + 1024 * static_cast<i32>(dir)) & 0xFFF));
    g_set_i16(angles + 4, o.roll);
    RotMatrix(angles, actor + offsetof(ObjectRecord, world));
    Scratch_Free(8);
    return 0;
}

// State 3. The set-up runs once, then the animation plays and the game over starts when it ends.
u32 Ao25_Die(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Ao25View& v = Ao25At(actor);
    Flag(kGroupUpdate, 0);
    if (o.step == 0) {
        o.flags = (o.flags & ~6u) | 2u;
        Flag(kGroupUpdate, 10);
        // Show the escort's end from the camera of the zone it stands in;
        // without a zone the camera stays.
        if (v.camera != -1 && Gs().camera != static_cast<u8>(v.camera)) {
            Flag(kGroupUpdate, 3);
            O(Player()).flags &= ~kObjVisible;
            Camera_Switch(static_cast<u16>(v.camera));
            Eff_KillRoom();
            for (u32 i = 0; i < ObjEffCount(); ++i) {
                ObjEffRecord& e = ObjEffAt(ObjEffSlot(i));
                const i8 sub = static_cast<i8>(e.state);
                // The state byte is read as signed, so values from 0x80 up are negative and those
                // effects stay, as do states 0 to 2 and 16.
                if ((e.flags & kObjEffInUse) && e.kind == 3 && sub >= 3 && sub != 16) Eff_Free(ObjEffSlot(i));
            }
        }
        Flag(kGroupRoom, 28);
        Anim_Start(actor, 10, 0, 8, 10);
        Se_Play(actor, 95);
        o.step = 1;
        return 0;
    }
    if (Anim_Step(actor) != 0) GameOver_Start(0);
    return 0;
}

// ---- Ao28 ---------------------------------------------------------------------

u32 Ao28_Handler(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Obj_SavePos(actor);
    Dispatch(kAo28Main, kAo28MainEntries, o.state, actor, "creatures: Ao28 main");
    Angles(actor);
    MoveLocal(actor);
    Collide(actor);
    Obj_UpdateMatrix(actor);
    return 0;
}

u32 Ao28_Init(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    o.action = 0;
    o.flags = 0x1005;
    o.state = static_cast<u8>(o.state + 1);
    // Set without a condition, unlike Ao25: this escort starts with a full gauge.
    Gs().boss_gauge = kEscortGauge;
    Gs().boss_gauge_max = kEscortGauge;
    EscortSetup(actor);
    Anim_Start(actor, 6, 0, kLoop, 0);
    Shapes(actor, kAo28Body, kAo28Cylinder, kAo28Cylinder);
    return 0;
}

u32 Ao28_Normal(u32 actor) noexcept {
    Dispatch(kAo28Act, kAo28ActEntries, O(actor).action, actor, "creatures: Ao28 act");
    return 0;
}

// The table's four entries are the same routine, so an action of 0 to 3 left from before the hit
// makes no difference.
u32 Ao28_Hit(u32 actor) noexcept {
    Dispatch(kAo28HitTab, kAo28HitEntries, O(actor).action, actor, "creatures: Ao28 hit");
    return 0;
}

// Action 0: holds the home point. The turn toward home is made before the switch, so it goes on in
// each step.
u32 Ao28_Stay(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    const bool facing = TurnFacing(actor, 60, kAo28Home);
    const bool ended = Anim_Step(actor) != 0;
    switch (o.step) {
        case 0:
            Speed(actor, 0);
            if (facing) {
                Anim_Start(actor, 6, 0, kLoop, 10);
                o.step = 1;
            }
            break;
        case 1: o.step = 2; break;
        case 2:
            // Room flag 20 is raised again at the end of the animation and whenever the frame
            // number is a multiple of 4, so it comes back soon if it is cleared elsewhere.
            if (ended || (o.anim_frame & 3) == 0) Flag(kGroupRoom, 20);
            // Leaves beyond 1000 from home, while Ao28_Back stops within 700; the actor does not
            // switch back and forth at the edge.
            if (Dist2_XZ(Pos(actor), kAo28Home) > 1000000) Goto(actor, 1);
            break;
        default: break;
    }
    return 0;
}

// Action 1: the walking animation starts first, then the actor turns on the spot until it faces
// home and moves at speed 54.
u32 Ao28_Back(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    Anim_Step(actor);
    switch (o.step) {
        case 0:
            Anim_Start(actor, Weak() ? 5 : 4, 0, kLoop, 10);
            o.step = 1;
            break;
        case 1:
            if (TurnFacing(actor, 60, kAo28Home)) {
                Speed(actor, 54);
                o.step = 2;
            }
            break;
        case 2:
            Obj_TurnToPoint(actor, 60, kAo28Home);
            if (Dist2_XZ(Pos(actor), kAo28Home) <= 490000) Goto(actor, 0);
            break;
        default: break;
    }
    return 0;
}

u32 Ao28_Hurt(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    if (o.step == 0) {
        o.hit_marks = static_cast<i16>(o.hit_marks | 1);
        Speed(actor, 0);
        i32 g = Gs().boss_gauge;
        // With room flag 24 set the blow costs nothing, but the reaction and sound still play.
        if (Flag_Check(kGroupRoom, 24) == 0) g -= 260;
        // A gauge of exactly 0 survives, unlike in Ao25_Hit: 260 less 260 leaves the actor alive,
        // and the next blow that costs gauge ends it.
        if (g >= 0) {
            Gs().boss_gauge = static_cast<i16>(g);
            Anim_Start(actor, g_u8(kAo28React + HitDir(actor)), 0, kOnce, 10);
            Se_Play(actor, 97);
            o.step = 1;
        } else {
            Gs().boss_gauge = 0;
            o.state = 3;
            Goto(actor, 0);
        }
        return 0;
    }
    if (Anim_Step(actor) != 0) {
        o.hit_marks = static_cast<i16>(o.hit_marks & ~1);
        o.state = 1;
        // Goes to Ao28_Back, not to Ao28_Stay, since the actor may have been moved off its home
        // point.
        Goto(actor, 1);
    }
    return 0;
}

// State 3. The game over starts at once and the animation plays on under it, whereas Ao25_Die
// waits for its animation to end.
u32 Ao28_Die(u32 actor) noexcept {
    ObjectRecord& o = O(actor);
    if (o.step == 0) {
        GameOver_Start(0);
        Flag(kGroupUpdate, 0);
        Flag(kGroupRoom, 23);
        Anim_Start(actor, 7, 0, 8, 10);
        Se_Play(actor, 98);
        o.step = 1;
        return 0;
    }
    Anim_Step(actor);
    return 0;
}

// ---- Data and routine table ---------------------------------------------------

VSN_IMAGE_TABLES(creatures_room_actors) {
    // Shapes, 12-byte entries {x, y, z, radius, half-height, part | more << 8}.
    b.halves(kAo20Body, {0, 0, 0, 460, 840, 255});
    b.halves(kAo20Cylinder, {0, static_cast<u16>(-350), 0, 380, 840, 255});
    // The first three ids are the actions in the order Goto numbers them; the rest are indexed by
    // state. Moving an entry changes what those numbers mean.
    b.ids(kAo20Act, {rid::Ao20_Watch, rid::Ao20_Home, rid::Ao20_Away,
                     // main
                     rid::Ao20_Init, rid::Ao20_Normal, rid::Nothing, rid::Nothing, rid::Generic_Step});
    b.halves(kAo25Dest, {419, 0, static_cast<u16>(-19896), 0, 46, 0, static_cast<u16>(-16965), 0});
    b.halves(kAo25Body, {0, 0, 0, 460, 840, 255});
    b.halves(kAo25Cylinder, {0, static_cast<u16>(-800), 0, 380, 840, 255});
    // Two actions of state 0, then the six of state 1; the position in each group is the action
    // number.
    b.ids(kAo25StartTab,
          {rid::Ao25_Init, rid::Ao25_Wait,
           // normal
           rid::Ao25_Follow, rid::Ao25_Walk, rid::Ao25_Fright, rid::Ao25_Cower, rid::Ao25_Drop, rid::Ao25_Blocked});
    // Animation numbers by hit direction: a blow from direction 2 plays animation 11.
    b.bytes(kAo25React, {5, 13, 11, 12});
    b.ids(kAo25Main, {rid::Ao25_Start, rid::Ao25_Normal, rid::Ao25_Hit, rid::Ao25_Die});
    b.halves(kAo28Home, {static_cast<u16>(-4000), 0, 7500, 0});
    b.halves(kAo28Body, {0, 0, 0, 460, 840, 255});
    b.halves(kAo28Cylinder, {0, static_cast<u16>(-800), 0, 380, 840, 255});
    b.ids(kAo28Act, {rid::Ao28_Stay, rid::Ao28_Back});
    b.bytes(kAo28React, {0, 2, 1, 3});
    b.ids(kAo28HitTab, {rid::Ao28_Hurt, rid::Ao28_Hurt, rid::Ao28_Hurt, rid::Ao28_Hurt,
                        // main
                        rid::Ao28_Init, rid::Ao28_Normal, rid::Ao28_Hit, rid::Ao28_Die});
}

// Ao25_Zone is absent because its handler calls it directly; the routines named by id in the
// tables above are listed here.
VSN_ROUTINE_TABLE(creatures_room_actors, VSN_ROUTINE(Ao20_Handler), VSN_ROUTINE(Ao20_Init), VSN_ROUTINE(Ao20_Normal),
                  VSN_ROUTINE(Ao20_Watch), VSN_ROUTINE(Ao20_Home), VSN_ROUTINE(Ao20_Away), VSN_ROUTINE(Ao25_Handler),
                  VSN_ROUTINE(Ao25_Start), VSN_ROUTINE(Ao25_Normal), VSN_ROUTINE(Ao25_Hit), VSN_ROUTINE(Ao25_Die),
                  VSN_ROUTINE(Ao25_Init), VSN_ROUTINE(Ao25_Wait), VSN_ROUTINE(Ao25_Follow), VSN_ROUTINE(Ao25_Walk),
                  VSN_ROUTINE(Ao25_Fright), VSN_ROUTINE(Ao25_Cower), VSN_ROUTINE(Ao25_Drop), VSN_ROUTINE(Ao25_Blocked),
                  VSN_ROUTINE(Ao28_Handler), VSN_ROUTINE(Ao28_Init), VSN_ROUTINE(Ao28_Normal), VSN_ROUTINE(Ao28_Hit),
                  VSN_ROUTINE(Ao28_Die), VSN_ROUTINE(Ao28_Stay), VSN_ROUTINE(Ao28_Back), VSN_ROUTINE(Ao28_Hurt));
