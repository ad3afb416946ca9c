// The Ptera family and the flight both flyers share: start-up, frame hooks,
// flight, the Fly decision, swoop and glide, hover, the strikes with their
// attack hits, the damage step, the knock reactions and the fall (see the
// header).
#include "creatures/ptera.h"

#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/lights.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "gfx/core/motion_math.h"
#include "world/object_motion.h"
#include "world/objects.h"

using namespace creature_kit;

namespace {

constexpr u32 kNoWallsAndObjs = kObjNoWalls | kObjNoObjTest;
constexpr u32 kFloorMask = 64;
constexpr i32 kCruiseAbove = 5000;
constexpr i16 kCeiling = -15000;
constexpr i16 kPteraSpeed = 550;
constexpr u32 kExertionAt = 0x1FA;  // the player's u16 exertion counter
constexpr u32 kStrikeSound = 54;

FlyerView& W(GuestAddr a) noexcept { return FlyerAt(a); }
const ObjectRecord& Pl() noexcept { return O(PlayerObj()); }
// Random draws are compared with it, so the higher the counter, the more often the glide and the
// hover lead to an attack.
u32 Exertion() noexcept { return g_u16(PlayerObj() + kExertionAt); }
bool PlayerDown() noexcept { return (Pl().hit_marks & 2) != 0; }
u32 Frame(GuestAddr f) noexcept { return O(f).anim_frame; }
GuestAddr HoldAddr(GuestAddr f) noexcept { return f + kFlyerHoldAt; }

void Set(GuestAddr f, u32 state_word) noexcept { O(f).state_word = state_word; }
void SetMove(GuestAddr f, i16 x, i16 y, i16 z) noexcept {
    O(f).move[0] = x;
    O(f).move[1] = y;
    O(f).move[2] = z;
}
// Each local move word approaches its target by at most its step.
void MoveToward(GuestAddr f, const i16 (&target)[3], const i16 (&step)[3]) noexcept {
    for (u32 i = 0; i < 3; ++i) Value_Approach(f + offsetof(ObjectRecord, move) + 2 * i, step[i], target[i]);
}
void ApproachAngle(i16& angle, i32 step, i32 target) noexcept {
    // Angle_Approach yields the change, not the new angle, so it is added here.
    angle = static_cast<i16>(angle + Angle_Approach(angle, step, target));
}
// The give-back of the token and the climb away.
void BreakOff(GuestAddr f) noexcept {
    // Used by the hover and the strikes, which run with the token held; Ptera_ThinkSwoop sets the
    // climb directly because it has not taken one.
    Enemy_BiteOff(f);
    Set(f, kFlyerRise);
}

}  // namespace

// ---- Shared flight ------------------------------------------------------------------

void Flyer_Level(GuestAddr flyer) noexcept {
    ObjectRecord& o = O(flyer);
    // The actions outside the cruising flight call this each frame to undo the bank that
    // Flyer_Steer built up: a roll of 512 is gone in 13 frames.
    ApproachAngle(o.pitch, 40, 0);
    ApproachAngle(o.roll, 40, 0);
}

void Flyer_Steer(GuestAddr flyer, i32 rate_step, i32 roll_step) noexcept {
    ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    // The height follows the cruising level by 20 a frame, whatever the turn.
    Value_Approach(Pos(flyer) + 2, 20, w.cruise);
    i32 roll = 0, rate = 0;
    switch (o.variant) {
        case 0: break;
        case 1:
            roll = 512;
            rate = 40;
            break;
        case 2:
            roll = -512;
            rate = -40;
            break;
        // A variant above 2 keeps the yaw rate and the roll as they are and just goes on turning.
        default: o.yaw = static_cast<i16>((o.yaw + w.yaw_rate) & 4095); return;
    }
    // The turn builds up and dies away instead of switching: with a step of 5 the rate reaches 40
    // after 8 frames, with a step of 2 after 20. At variant 0 both targets are 0.
    ApproachAngle(w.yaw_rate, rate_step, rate);
    ApproachAngle(o.roll, roll_step, roll);
    o.yaw = static_cast<i16>((o.yaw + w.yaw_rate) & 4095);
}

void Flyer_FlyStart(GuestAddr flyer, u32 anim, i16 speed) noexcept {
    ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    o.step = 1;
    Start(flyer, anim, 0, 9, 10);
    w.hold_timer = 0;
    o.pitch = 0;
    o.roll = 0;
    SetMove(flyer, 0, 0, speed);
    o.flags &= ~kNoWallsAndObjs;
    // After a climb the flight opens with a turn to a random side, variant 1 or 2, held for 10
    // frames unless a swoop cuts in. The mark is cleared so that it counts for one start.
    if (w.view.own_bits & kFlyerRisen) {
        o.variant = static_cast<u8>(2 - (R8() & 1));
        w.hold_timer = 10;
        w.turn_timer = 100;
        w.view.own_bits &= ~kFlyerRisen;
    }
}

u32 Flyer_AimPoint(GuestAddr flyer, GuestAddr out) noexcept {
    const ObjectRecord& p = Pl();
    g_set_i16(out + 0, p.x);
    g_set_i16(out + 2, p.y);
    g_set_i16(out + 4, p.z);
    if (p.state == 1 && p.action == 2 && !Flyer_WallPushed(PlayerObj())) {
        // A walking player: the point 8000 ahead of him.
        const GuestAddr v = Scratch_Alloc(16);
        g_set_i16(v + 0, 0);
        g_set_i16(v + 2, 0);
        g_set_i16(v + 4, 8000);
        Vec_RotY(v + 8, v, p.yaw);
        for (u32 i = 0; i < 3; ++i) g_set_i16(out + 2 * i, static_cast<i16>(g_i16(out + 2 * i) + g_i16(v + 8 + 2 * i)));
        Scratch_Free(16);
    }
    return Dist2_XZ(Pos(flyer), out);
}

bool Flyer_WallPushed(GuestAddr flyer) noexcept {
    const ObjectRecord& o = O(flyer);
    return o.wall_dx != 0 || o.wall_dy != 0 || o.wall_dz != 0;
}

i32 Flyer_AngleToPlayer(GuestAddr flyer) noexcept { return Angle_DiffTo(Pos(flyer), Pos(PlayerObj()), O(flyer).yaw); }

void Flyer_Rise(GuestAddr flyer, u32 anim, i16 speed) noexcept {
    ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    Flyer_Level(flyer);
    if (o.step == 0) {
        o.step = 1;
        Start(flyer, anim, 0, 1, 10);
        w.counter = 0;
        return;
    }
    Advance(flyer);
    if (o.step == 1) {
        // Six frames pass here without a change of speed, so a move given by Flyer_Knock carries
        // on until step 2 blends it into the climb.
        w.counter = static_cast<i16>(w.counter + 1);
        if (w.counter > 5) o.step = 2;
    } else if (o.step == 2) {
        MoveToward(flyer, {0, -300, speed}, {50, 20, 20});
        // Smaller y is higher: with a cruising level of -5000 the climb may ease off from -3501
        // upwards. The frame has to be exactly 18 or 38, so the change falls on fixed points of
        // the animation, and any other animation must also stop on one of them.
        if (o.y <= w.cruise + 1499 && (Frame(flyer) == 18 || Frame(flyer) == 38)) o.step = 3;
    } else if (o.step == 3) {
        MoveToward(flyer, {0, -100, speed}, {50, 40, 40});
        if (o.y < w.cruise) {
            Set(flyer, kFlyerFly);
            w.view.own_bits |= kFlyerRisen;
        }
    }
}

void Flyer_Swoop(GuestAddr flyer, const SwoopAnims& a) noexcept {
    ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    Flyer_Level(flyer);
    if (o.step == 0) return;  // the family's own step 0
    // The result is read once for the whole call, so the end of the dive animation cannot also
    // count as the end of the next one.
    const bool ended = Advance(flyer);
    if (o.step == 1) {
        // The dive gains its speed only when the opening animation has run out: 331 down and 241
        // forward.
        if (ended) SetMove(flyer, 0, 331, 241);
        CountDown(w.timeout);
        // hold[1] is the player's height at the start. With 0 there the dive goes on while y is
        // below -3000, that is more than 3000 above him. It stops on reaching that height, on the
        // timeout, or on a wall if the caller asks for that.
        const bool diving = o.y < w.hold[1] - 3000 && !(a.wall_ends && Flyer_WallPushed(flyer)) && w.timeout != 0;
        if (!diving) {
            o.step = 2;
            MoveZero(flyer);
            Start(flyer, a.dive_end, 0, 64, 10);
        }
    } else if (o.step == 2 && ended) {
        // Step 3 is what both Think routines wait for before they consider the hover.
        o.step = 3;
        MoveZero(flyer);
        Start(flyer, a.glide, 0, 65, 10);
    }
}

i32 Flyer_Slide(GuestAddr flyer) noexcept {
    ObjectRecord& o = O(flyer);
    const GuestAddr pp = Pos(PlayerObj());
    const i32 d = SquareRoot0(static_cast<i32>(Dist2_XZ(Pos(flyer), pp)));
    const GuestAddr v = Scratch_Alloc(16);
    g_set_i16(v + 0, 0);
    g_set_i16(v + 2, 0);
    // The step shrinks with the distance: 6000 away it is 75 a frame, or 200 when the player is
    // down.
    g_set_i16(v + 4, static_cast<i16>(PlayerDown() ? d / 30 : d / 80));
    // A quarter turn off the direction to the player moves the flyer sideways round him and not at
    // him.
    Vec_RotY(v + 8, v, static_cast<i32>(Angle_XZ(Pos(flyer), pp)) + W(flyer).swoop_side);
    o.x = static_cast<i16>(o.x + g_i16(v + 8));
    o.y = static_cast<i16>(o.y + g_i16(v + 10));
    o.z = static_cast<i16>(o.z + g_i16(v + 12));
    Scratch_Free(16);
    return d;
}

u32 Flyer_SteerTo(GuestAddr flyer, u32 speed, i32 rate, bool walls_end) noexcept {
    const ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    const GuestAddr v = Scratch_Alloc(8);
    // The direction is worked out anew each frame towards the stored hold point, and each move
    // word changes by at most rate, so the path bends in gradually.
    Vec_Toward(Pos(flyer), HoldAddr(flyer), speed, v);
    MoveToward(flyer, {g_i16(v), g_i16(v + 2), g_i16(v + 4)},
               {static_cast<i16>(rate), static_cast<i16>(rate), static_cast<i16>(rate)});
    Scratch_Free(8);
    CountDown(w.timeout);
    // Arrival is judged by height alone: with a hold point at -700 the approach ends once y is
    // -799 or greater. The horizontal distance plays no part, and the timeout bounds an approach
    // that never gets low enough.
    return (o.y >= w.hold[1] - 99 || (walls_end && Flyer_WallPushed(flyer)) || w.timeout == 0) ? 1 : 0;
}

namespace {

void StrikeStart(GuestAddr f, const StrikeSpec& s, u32 anim) noexcept {
    ObjectRecord& o = O(f);
    o.step = 1;
    Start(f, anim, 0, 0, 5);
    W(f).timeout = s.timeout;
    Se_Play(f, kStrikeSound);
    // These stay on until step 2 of the strike clears them; Flyer_FlyStart clears them too, for a
    // strike that was cut short.
    o.flags |= s.flags_on;
}

}  // namespace

void Flyer_Peck(GuestAddr flyer, const StrikeSpec& s) noexcept {
    ObjectRecord& o = O(flyer);
    Flyer_Level(flyer);
    if (o.step == 0) {
        StrikeStart(flyer, s, s.approach_anim);
        return;
    }
    const bool ended = Advance(flyer);
    if (o.step == 1) {
        if (Flyer_SteerTo(flyer, s.speed, s.rate, s.walls_end) != 0) {
            o.step = 2;
            Start(flyer, s.strike_anim, 0, 0, 5);
            o.move[2] = s.forward;
            o.flags &= ~kNoWallsAndObjs;
        }
    } else if (o.step == 2) {
        // Negative y lifts it: up to frame 4 the upward speed grows by 100 a frame, after that it
        // is fixed at 200.
        o.move[1] = Frame(flyer) <= 4 ? static_cast<i16>(o.move[1] - 100) : static_cast<i16>(-200);
        if (ended) BreakOff(flyer);
    }
}

void Flyer_Claw(GuestAddr flyer, const StrikeSpec& s) noexcept {
    ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    Flyer_Level(flyer);
    if (o.step == 0) {
        StrikeStart(flyer, s, s.approach_anim);
        w.counter = 0;
        return;
    }
    Advance(flyer);
    if (o.step == 1) {
        if (Flyer_SteerTo(flyer, s.speed, s.rate, s.walls_end) != 0) {
            o.step = 2;
            w.counter = 0;
            o.flags &= ~kNoWallsAndObjs;
        }
    } else if (o.step == 2) {
        o.move[1] = static_cast<i16>(o.move[1] - 100);
        // The counter goes from 0 to 4, so the pull-up lasts five frames and adds 500 of upward
        // speed before the token is given back.
        if (w.counter == 4) {
            BreakOff(flyer);
        } else {
            w.counter = static_cast<i16>(w.counter + 1);
        }
    }
}

void Flyer_StrikeHit(GuestAddr flyer, GuestAddr effect, GuestAddr flash, u32 back, u32 front) noexcept {
    // Both strikes approach in step 1 and pull away in step 2, so only the approach can hurt.
    if (O(flyer).step != 1) return;
    if (effect != 0) Effect_Attach(flyer, effect);
    Flash_Play(flyer, flash);
    // The same facing within a quarter turn: the blow comes from behind.
    if (PlayerFacesAway(flyer)) {
        Player_Hurt(flyer, back, 2, 40);
    } else {
        Player_Hurt(flyer, front, 1, 0);
    }
}

void Flyer_Knock(GuestAddr flyer, const KnockSpec& k) noexcept {
    ObjectRecord& o = O(flyer);
    Flyer_Level(flyer);
    if (o.step == 0) {
        o.step = 1;
        const i32 dir = o.hit_direction;
        // The body is snapped into line with the blow by the shorter way. With yaw 100, direction
        // 300 gives yaw 300 and the front pair; direction 2100 lies 2000 off, so the yaw becomes
        // 2100 - 2048 = 52 and the back pair is played.
        if (std::abs(Angle_Diff(dir, o.yaw)) < 1024) {
            o.yaw = static_cast<i16>(dir & 4095);
            Start(flyer, k.front_anim, 0, 64, 0);
            Effect_Attach(flyer, k.front_effect);
        } else {
            o.yaw = static_cast<i16>((dir - 2048) & 4095);
            Start(flyer, k.back_anim, 0, 64, 0);
            Effect_Attach(flyer, k.back_effect);
        }
        return;
    }
    Advance(flyer);
    const u32 f = Frame(flyer);
    // Health of exactly 0 still recovers; death needs it below 0. Either way the reaction first
    // plays up to its frame mark.
    if (o.health < 0) {
        if (f >= k.death_from) Set(flyer, k.death_state);
    } else if (f >= k.rise_from) {
        Set(flyer, kFlyerRise);
        // The climb leaves the move alone until its step 2, so this speed carries the flyer
        // through the first frames.
        SetMove(flyer, k.rise_move[0], k.rise_move[1], k.rise_move[2]);
    }
}

u32 Flyer_Fall(GuestAddr flyer, u32 loop_anim, u8 splash_look, u32 splash_sound) noexcept {
    ObjectRecord& o = O(flyer);
    const GameState& gs = Gs();
    if (Advance(flyer)) Start(flyer, loop_anim, 0, 1, 5);
    Value_Approach(flyer + offsetof(ObjectRecord, move), 50, 0);
    // The downward speed grows by 50 a frame without a limit, while the sideways speed dies out.
    o.move[1] = static_cast<i16>(o.move[1] + 50);
    const u32 stage = gs.progress.stage, room = gs.progress.room;
    if (stage == 1 && room == 12) {
        // The cliff room: a body that falls past its edge leaves the room.
        if (o.x < -8000 && o.y >= (o.z < -1222 ? -6500 : -4500)) {
            o.flags |= kObjDisableRequest;
            return 1;
        }
    }
    if (((stage == 0 && room == 1) || (stage == 6 && room == 2)) && o.shadow_height == 0) {
        // Over the water the level is read in 16 bits: no water (-32769)
        // reads 0x7FFF, so the body splashes at y 0.
        const i16 w = static_cast<i16>(Water_Level(Pos(flyer)));
        // With a level of -200 the body splashes at y -200; with the no-water value the sign test
        // picks 0 instead.
        const i16 surface = w < 0 ? w : static_cast<i16>(0);
        if (o.y >= surface) {
            const GuestAddr e = K2_AllocBack();
            // Without a free effect slot the splash is left out, but the sound and the removal
            // still happen.
            if (e != 0) {
                EffectObject& s = g_ref<EffectObject>(e);
                s.type = 16;
                s.size_x = 80;
                s.size_y = 70;
                s.x = o.x;
                s.y = w == 0x7FFF ? static_cast<i16>(0) : w;
                s.z = o.z;
                if (splash_look != 0) s.look = splash_look;
            }
            Se_Play(flyer, splash_sound);
            o.flags |= kObjDisableRequest;
            return 1;
        }
    }
    return 0;
}

void Flyer_Limits(GuestAddr flyer) noexcept {
    ObjectRecord& o = O(flyer);
    FlyerView& w = W(flyer);
    const i16 floor = o.shadow_height;
    if (o.y > floor) o.y = floor;
    if (o.y < kCeiling) o.y = kCeiling;
    const i16 py = Pl().y;
    // The higher of the player and the floor counts: a player at -1800 over a floor of 0 puts the
    // cruising level at -6800.
    w.cruise = static_cast<i16>((py < floor ? py : floor) - kCruiseAbove);
    // The shadow: not in the cliff room over open ground, nor where the floor
    // under the shadow's part lies lower than the floor under the body.
    o.shadow |= 0x80;
    const GameState& gs = Gs();
    bool off = gs.progress.stage == 1 && gs.progress.room == 12 && floor >= 0;
    if (!off && o.parts != 0) {
        // The low 4 bits of the shadow byte pick the part. Heights grow downwards, so a larger
        // floor value under the part means lower ground.
        const GuestAddr part = Obj_Part(o.parts, o.shadow & 15) + offsetof(PartRecord, x);
        off = floor < static_cast<i16>(Floor_Height(part, part, kFloorMask, 0));
    }
    if (off) o.shadow &= 0x7F;
    // Taken from the clamped y, with the division rounding towards 0; Ptera_Dying multiplies it
    // back to find the height a landed body rests at.
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
}

u32 Ptera_Timer(u32 creature) noexcept {
    FlyerView& w = W(creature);
    CountDown(w.cooldown);
    const ObjectRecord& p = Pl();
    // Reloaded each frame as long as the player is in one of these states, so the 60 frames, or
    // 120 at difficulty 0, run from the moment he leaves them.
    if (p.state == 2 || p.state == 5 || (p.hit_marks & 1)) w.cooldown = Gs().progress.difficulty == 0 ? 120 : 60;
    return static_cast<u32>(w.cooldown);
}

void Ptera_HoldPoint(GuestAddr creature, GuestAddr out, i16 ox, i16 oy, i16 oz) noexcept {
    const ObjectRecord& o = O(creature);
    const i32 d = SquareRoot0(static_cast<i32>(Dist2_XZ(Pos(creature), Pos(PlayerObj()))));
    const GuestAddr v = Scratch_Alloc(16);
    g_set_i16(v + 0, ox);
    g_set_i16(v + 2, oy);
    // The point lies along the creature's own yaw but takes its height from the player. With d
    // 3000 and offsets 0, -700, 0 it is 3000 in front and 700 above the player's y, so it is over
    // the player only if the creature faces him.
    g_set_i16(v + 4, static_cast<i16>(d + oz));
    Vec_RotY(v + 8, v, o.yaw);
    g_set_i16(out + 0, static_cast<i16>(o.x + g_i16(v + 8)));
    g_set_i16(out + 2, static_cast<i16>(Pl().y + g_i16(v + 10)));
    g_set_i16(out + 4, static_cast<i16>(o.z + g_i16(v + 12)));
    Scratch_Free(16);
}

void Ptera_PlayerAnim(GuestAddr ptera, u32 k, u32 flags, i32 blend) noexcept {
    // The player plays an animation from the creature's own set: the table holds 4-byte addresses,
    // and character 0 starts at a different index.
    const u32 first = Gs().progress.character == 0 ? kPteraPlayerAnims0 : kPteraPlayerAnims;
    Anim_Start(PlayerObj(), g_u32(O(ptera).anim_set + 4 * (first + k)), 0, flags, blend);
}

// ---- Start-up and frame ---------------------------------------------------------------

// The start-up both flyers share: shapes, body, first animation, cruising.
void Flyer_StartUp(GuestAddr flyer, const FlyerShapes& f) noexcept {
    ObjectRecord& o = O(flyer);
    o.flags = kObjActive | kObjVisible | kObjTargetable;
    Creature_SetHp(flyer, f.hp_kind);
    o.cylinders_b = f.cylinders;
    o.cylinders_a = f.body;
    o.hit_spheres = f.spheres;
    MoveZero(flyer);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(flyer, f.model);
    o.anim_set = f.anims;
    Start(flyer, f.first_anim, 0, 1, 5);
    Obj_SetShadow(flyer, 0, 8096, 8096);
    o.shadow |= 0x20;
    W(flyer).view.own_bits |= kFlyerLooks;
    o.state_word = kFlyerFly;
    // A starting value: Flyer_Limits replaces it with a level 5000 above the player or the floor,
    // and Flyer_Steer eases the height over.
    W(flyer).cruise = o.y;
    O(PlayerObj()).flags |= 0x80;
    Obj_UpdateMatrix(flyer);
    Obj_SavePos(flyer);
}

u32 Ptera_Init(u32 ptera) noexcept {
    Flyer_StartUp(ptera, {4, kPteraCylinders, kPteraBody, kPteraSpheres, kPteraModel, kPteraAnims, 0});
    return 0;
}

namespace {

// The floor under the flyer, before main (both flyers).
void MeasureFloor(GuestAddr f) noexcept {
    O(f).shadow_height = static_cast<i16>(Floor_Height(Pos(f), Pos(f), kFloorMask, 0));
}

// The scare: the player aims and fires one of the three scaring weapons.
void Scare(GuestAddr f) noexcept {
    const ObjectRecord& p = Pl();
    const u16 weapon = Gs().progress.weapon_word;
    if (p.state == 1 && p.action == 6 && (weapon == 3 || weapon == 8 || weapon == 9)) {
        // The bit is shared and sends gliding and hovering Pteras off, while the timer keeps this
        // one from starting a swoop for 60 frames. Firing again restarts the count.
        CreatureBits_Put(CreatureBits() | kFlyersScared);
        W(f).scare_timer = 60;
    }
}

void PteraTimers(GuestAddr f) noexcept {
    FlyerView& w = W(f);
    Flyer_Limits(f);
    Ptera_Timer(f);
    // The accumulator runs down frame by frame, so small blows must come quickly to add up to a
    // knock-down.
    CountDown(w.damage_tally);
    CountDown(w.scare_timer);
    if (w.scare_timer == 0) CreatureBits_Put(CreatureBits() & ~kFlyersScared);
}

}  // namespace

// The floor level is stored by the timer hook, after the height limits.
constexpr CreatureFamily kPteraFamily{.name = "Ptera",
                                      .kind = 4,
                                      .tables = {kPteraMain, kPteraThink, kPteraAct, kPteraHitTab, kPteraDieTab,
                                                 kPteraAttackHitTab},
                                      .actions = 8,
                                      .hit_entries = 4,
                                      .character_flag = kFlyerViewAt + offsetof(FlyerView, character_flag),
                                      .token_release = true,
                                      .prev_state = kPrevStateLateAt,
                                      .before_main = MeasureFloor,
                                      .after_matrix = Scare,
                                      .timer = PteraTimers,
                                      .reports = VSN_CREATURE_REPORTS("Ptera")};

u32 Ptera_Type(u32 ptera) noexcept {
    Ptera_Handler(ptera);
    return 0;
}

void Ptera_Handler(GuestAddr ptera) noexcept { Creature_FrameOf(ptera, kPteraFamily); }

u32 Ptera_Normal(u32 ptera) noexcept {
    Creature_Normal(ptera, kPteraFamily);
    return 0;
}

u32 Ptera_Hit(u32 ptera) noexcept {
    Creature_Hit(ptera, kPteraFamily);
    return 0;
}

u32 Ptera_Die(u32 ptera) noexcept {
    Creature_Die(ptera, kPteraFamily);
    return 0;
}

// With true a wall contact ends the approach, unlike the Pt2's.
u32 Ptera_SteerTo(GuestAddr ptera, u32 speed) noexcept { return Flyer_SteerTo(ptera, speed, 100, true); }

void Ptera_Steer(GuestAddr ptera) noexcept { Flyer_Steer(ptera, 5, 20); }

// ---- Think ------------------------------------------------------------------------------

u32 Ptera_ThinkFly(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    if (o.step == 0) return 0;
    const GuestAddr aim = Scratch_Alloc(8);
    // Read signed: a sum past 2^31 wraps negative and counts as far.
    const i32 s = static_cast<i32>(Flyer_AimPoint(ptera, aim));
    const i32 a = Angle_DiffTo(Pos(ptera), aim, o.yaw);
    Scratch_Free(8);
    bool turn = true;
    // 63999999 is just short of 8000 squared, so 7999 away is near and 8000 is far. A scared flyer
    // takes the far branch at any distance and so cannot swoop.
    if (s <= 0 || s > 63999999 || w.scare_timer != 0) {
        if (w.hold_timer != 0) {
            w.hold_timer = static_cast<i16>(w.hold_timer - 1);
            return 0;
        }
        if (std::abs(a) < 96 && !Flyer_WallPushed(ptera)) {
            o.variant = 0;
            turn = false;
        }
    } else {
        // An aim point in the front half starts the swoop at once, even during a hold. No token is
        // taken until the hover.
        if (std::abs(a) < 1024) {
            Set(ptera, kFlyerSwoop);
            return 0;
        }
        if (w.hold_timer != 0) {
            w.hold_timer = static_cast<i16>(w.hold_timer - 1);
            return 0;
        }
    }
    if (turn) {
        const u8 v = a < 0 ? 2 : 1;
        if (v != o.variant) w.turn_timer = 100;
        o.variant = v;
    }
    if (w.turn_timer != 0) {
        w.turn_timer = static_cast<i16>(w.turn_timer - 1);
    } else if (o.variant != 0) {
        // The turn ran its time without lining up, so it flies straight for 30 frames before
        // trying again, which breaks an endless circle round the aim point.
        o.variant = 0;
        w.hold_timer = 30;
        w.turn_timer = 100;
    }
    // Now and then the flight loop gives way to one run of animation 2; Ptera_Fly starts it in
    // step 2 and returns to step 1.
    if (R8() <= 4 && o.step == 1) o.step = 2;
    return 0;
}

u32 Ptera_ThinkSwoop(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    if (o.step == 0) return 0;
    Obj_TurnToPoint(ptera, 80, Pos(PlayerObj()));
    if (CreatureBits() & kFlyersScared) {
        Set(ptera, kFlyerRise);
        return 0;
    }
    const i32 d = Flyer_Slide(ptera);
    if (o.step != 3) return 0;
    // The glide is given up beyond 6000 or after glide_limit frames, 150 to 213, but the time
    // limit does not apply while the player lies down.
    if (d > 6000 || (w.hold_timer > w.glide_limit && !PlayerDown())) {
        Set(ptera, kFlyerRise);
        return 0;
    }
    const ObjectRecord& p = Pl();
    if (std::abs(Flyer_AngleToPlayer(ptera)) < 96 && !Token() && R8() < Exertion()) {
        if (w.cooldown == 0) {
            Enemy_BiteOn(ptera);
            Set(ptera, kFlyerPerch);
            return 0;
        }
        // Reached only while the cooldown runs. Grabs must be allowed and the two yaws within 15
        // units, little more than one degree.
        if (PlayerDown() && Flag_Check(kFlagNoGrabAttacks) == 0 && std::abs(Angle_Diff(o.yaw, p.yaw)) <= 15) {
            // The snatch of a player lying with his back to it.
            Enemy_BiteOn(ptera);
            o.flags |= kNoWallsAndObjs;
            Set(ptera, kPteraCarry);
            O(PlayerObj()).hit_marks = static_cast<i16>(p.hit_marks & ~2);
            o.flags &= ~kObjTargetable;
            Player_Hold(ptera, 0, rid::Anim_Step);
            Ptera_HoldPoint(ptera, HoldAddr(ptera), 0, 0, -700);
            return 0;
        }
    }
    w.hold_timer = static_cast<i16>(w.hold_timer + 1);
    return 0;
}

u32 Ptera_ThinkPerch(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    if (o.step == 0) return 0;
    Obj_TurnToPoint(ptera, 80, Pos(PlayerObj()));
    // Three draws, each tested on the StateWord as the one before left it.
    if (std::abs(Flyer_AngleToPlayer(ptera)) < 1024 && R8() < Exertion()) w.strike_frame = 16;
    if ((CreatureBits() & kFlyersScared) && R8() < 70) BreakOff(ptera);
    // The step test fails after a break-off above, since the state word has been replaced, so the
    // token is not given back twice.
    if (o.step == 1 && !(R8() <= Exertion())) {
        const u32 s = Dist2_XZ(Pos(ptera), Pos(PlayerObj()));
        // The subtraction is unsigned, so one comparison covers both ends: the hover goes on
        // between 1000 and 6000 away, while a squared distance of 999999 wraps to a huge value and
        // breaks off.
        if (s - 1000000u >= 35000001u) BreakOff(ptera);
    }
    return 0;
}

// ---- Act ---------------------------------------------------------------------------------

u32 Ptera_Fly(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    switch (o.step) {
        case 0: Flyer_FlyStart(ptera, 0, kPteraSpeed); break;
        case 1: Advance(ptera); break;
        case 2:
            o.step = 3;
            Start(ptera, 2, 0, 0, 10);
            break;
        case 3:
            if (Advance(ptera)) {
                o.step = 1;
                Start(ptera, 0, 0, 9, 10);
            }
            break;
        default: break;
    }
    Ptera_Steer(ptera);
    return 0;
}

u32 Ptera_Rise(u32 ptera) noexcept {
    Flyer_Rise(ptera, 6, kPteraSpeed);
    return 0;
}

u32 Ptera_Swoop(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    if (o.step == 0) {
        Flyer_Level(ptera);
        o.step = 1;
        MoveZero(ptera);
        Start(ptera, 13, 0, 64, 10);
        w.hold_timer = 0;
        w.hold[1] = Pl().y;
        w.turn_timer = 0;
        w.timeout = 30;
        w.glide_limit = static_cast<i16>((R8() & 63) + 150);
        // Which side of the player's facing the flyer is on decides the way round him; the Pt2
        // draws this at random.
        w.swoop_side = Angle_DiffTo(Pos(PlayerObj()), Pos(ptera), Pl().yaw) < 0 ? 1024 : -1024;
        return 0;
    }
    Flyer_Swoop(ptera, {13, 14, 15, true});
    return 0;
}

u32 Ptera_Perch(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    Flyer_Level(ptera);
    if (o.step == 0) {
        o.step = 1;
        Start(ptera, 16, 0, 64, 10);
        w.strike_frame = 38;
        return 0;
    }
    Advance(ptera);
    // Reached at or past it: the hover may lower the frame below the one shown.
    if (o.step != 1 || Frame(ptera) < static_cast<u32>(w.strike_frame)) return 0;
    Ptera_HoldPoint(ptera, HoldAddr(ptera), 0, -700, 0);
    // Tried in order: not lined up breaks off; a hold point 4000 or more away gives the claw;
    // nearer, a player turned away, or a ban on grabs, gives the peck; a player facing it is
    // pinned.
    if (std::abs(Flyer_AngleToPlayer(ptera)) >= 96) {
        BreakOff(ptera);
    } else if (Dist2_XZ(Pos(ptera), HoldAddr(ptera)) > 15999999) {
        Set(ptera, kFlyerClaw);
    } else if (std::abs(Angle_Diff(o.yaw, Pl().yaw)) <= 1024 || Flag_Check(kFlagNoGrabAttacks) != 0) {
        Set(ptera, kFlyerPeck);
    } else {
        Set(ptera, kPteraPin);
    }
    return 0;
}

namespace {
// Walls stay on during the approach, so a wall contact can end it here; the Pt2 switches them off
// and relies on height and timeout.
constexpr StrikeSpec kPteraPeck{.approach_anim = 8,
                                .strike_anim = 12,
                                .timeout = 30,
                                .forward = kPteraSpeed,
                                .flags_on = kObjNoObjTest,
                                .speed = 450,
                                .rate = 100,
                                .walls_end = true};
constexpr StrikeSpec kPteraClaw{.approach_anim = 0,
                                .strike_anim = 0,
                                .timeout = 30,
                                .forward = 0,
                                .flags_on = kObjNoObjTest,
                                .speed = 650,
                                .rate = 100,
                                .walls_end = true};
}  // namespace

u32 Ptera_Peck(u32 ptera) noexcept {
    Flyer_Peck(ptera, kPteraPeck);
    return 0;
}

u32 Ptera_Claw(u32 ptera) noexcept {
    Flyer_Claw(ptera, kPteraClaw);
    return 0;
}

u32 Ptera_PeckHit(u32 ptera) noexcept {
    Flyer_StrikeHit(ptera, 0x65C4E0, 0x65D8D0, 160, 120);
    return 0;
}

u32 Ptera_ClawHit(u32 ptera) noexcept {
    Flyer_StrikeHit(ptera, 0x65C69C, 0x65D8C0, 160, 120);
    return 0;
}

// ---- Damage, reactions, death ----------------------------------------------------------------

namespace {

constexpr GuestAddr kPteraProp = 0x65D6B4;

u32 TwiceForHeavy(GuestAddr f, u32 d) noexcept { return O(f).knock_class == 4 ? d * 2 : d; }

// The accumulated damage knocks it down past half its maximum; a heavier
// blow always does.
void Choose(GuestAddr f) noexcept {
    ObjectRecord& o = O(f);
    FlyerView& w = W(f);
    w.damage_tally += o.hit_damage;
    // With a maximum of 100 a tally of 50 is not enough, but 51 is, and the count then starts
    // again from 0.
    if (w.damage_tally > o.max_health / 2) {
        Set(f, kFlyerKnock);
        w.damage_tally = 0;
    }
    // The later tests override the earlier ones: class 2 or 3 ends in the hard knock, class 4 in
    // the heavy one. A light blow under the limit sets no state here.
    if (o.knock_class > 1) Set(f, kFlyerKnockHard);
    if (o.knock_class == 4) Set(f, kPteraKnockHeavy);
}

// A fresh reaction: the prop of a shot that leaves one; the event only for a
// blow in the open window that did not come while it cruised.
void Fresh(GuestAddr f) noexcept {
    if (O(f).hit_flags & kHitFlagProp) Prop_Attach(f, kPteraProp);
    if ((O(f).fight_flags & kFightWindow) && (W(f).prev_state & 0xFFFF) != kFlyerFly) Score_Event(f);
}

u8 Flash(GuestAddr f, bool) noexcept { return O(f).knock_class == 4 ? 5 : 10; }

GuestAddr Blood(GuestAddr) noexcept {
    static constexpr GuestAddr kBlood[3] = {0x65D4A0, 0x65D51C, 0x65D5E8};
    return kBlood[R8() % 3];
}

constexpr DamageRules kPteraRules{.window = WindowRule::kUnlessPrevNormal0,
                                  .modify = TwiceForHeavy,
                                  .choose = Choose,
                                  .flash = Flash,
                                  .fresh_death_marks_only = true,
                                  .window_event = false,
                                  .fresh = Fresh,
                                  .plain = PlainLoss::kFifthBelowZeroTo1,
                                  .kill = KillRoutine::kNone,
                                  .score_hit_fresh = false,
                                  .blood_by_side = Blood,
                                  .prop = kPteraProp};

constexpr KnockSpec kKnock{25, 0x65D088, 21, 0x65CB80, 30, 30, kFlyerDying, {0, -57, 161}};
constexpr KnockSpec kKnockHard{26, 0x65D1CC, 22, 0x65CD14, 15, 44, kFlyerDyingHard, {0, -95, 190}};
// The same animations, effects and frame marks as kKnock; only the move into the climb is faster.
constexpr KnockSpec kKnockHeavy{25, 0x65D088, 21, 0x65CB80, 30, 30, kFlyerDying, {0, -66, 213}};

}  // namespace

u32 Ptera_Damage(u32 ptera) noexcept {
    Creature_Damage(ptera, kPteraFamily, kPteraRules);
    return 0;
}

u32 Ptera_Knock(u32 ptera) noexcept {
    Flyer_Knock(ptera, kKnock);
    return 0;
}

u32 Ptera_KnockHard(u32 ptera) noexcept {
    Flyer_Knock(ptera, kKnockHard);
    return 0;
}

u32 Ptera_KnockHeavy(u32 ptera) noexcept {
    Flyer_Knock(ptera, kKnockHeavy);
    return 0;
}

u32 Ptera_Dying(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    Flyer_Level(ptera);
    switch (o.step) {
        case 0:
            o.step = 1;
            Start(ptera, 3, 0, 0, 5);
            o.flags = (o.flags & ~kObjTargetable) | kObjNoObjTest;
            o.move[2] = o.root_move[2];
            Score_Kill(ptera);
            break;
        case 1:
            // A result of 1 means the object is already marked for removal, so the landing test
            // must not run.
            if (Flyer_Fall(ptera, 7, 0, 64) != 0) break;
            if (o.y >= o.shadow_height) {
                o.step = 2;
                Start(ptera, 4, 1, 0, 5);
                // The height is rebuilt from the floor layer, so the body rests exactly on a
                // multiple of kFloorDivisor.
                o.y = static_cast<i16>(o.floor_layer * kFloorDivisor);
                o.flags |= kObjNoWalls;
                MoveZero(ptera);
                Se_Play(ptera, 61);
            }
            break;
        case 2:
            if (Advance(ptera)) {
                o.step = 3;
                Start(ptera, 5, 0, 0, 5);
            }
            break;
        case 3:
            if (Advance(ptera)) {
                o.step = 4;
                Layers_Assign();
                Prop_SpawnC(0, Pos(ptera), 5, 50, 1, 0);
            }
            break;
        default: break;
    }
    // Called each frame from step 0 on, not only after the landing, and also in step 4, where
    // nothing else is left to do.
    Obj_DeathFade(ptera);
    return 0;
}

// ---- Data and routine table ----------------------------------------------------------------

namespace {
// One 12-byte shape entry {x, y, z, radius, half-height, part, link}.
void Shape(ImageBuilder& b, GuestAddr a, i16 x, i16 y, i16 z, i16 r, i16 h, u8 part, u8 link) {
    // Six 16-bit halves; part is the low byte of the last and link the high byte, so part 0 with
    // link 2 is stored as 0x0200.
    b.halves(a, {static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z), static_cast<u16>(r),
                 static_cast<u16>(h), static_cast<u16>(part | link << 8)});
}
}  // namespace

// The shape lists of both flyers: the two cylinder records are followed by
// four zero bytes each, the sphere list ends on its one entry.
void Flyer_Shapes(ImageBuilder& b, GuestAddr cylinders, GuestAddr body, GuestAddr spheres, i16 sphere_y, i16 sphere_r,
                  i16 sphere_h) {
    b.words(cylinders - 4, {0});
    Shape(b, cylinders, 0, 0, 0, 1500, 600, 0, 2);
    b.words(cylinders + 12, {0});
    Shape(b, body, 0, 0, 0, 1000, 1000, 0, 0);
    b.words(body + 12, {0});
    // Only the sphere differs between the flyers: the Pt2 passes 500, 2500 and 1000 for y, radius
    // and half-height, the Ptera 0, 1000 and 700.
    Shape(b, spheres, 0, sphere_y, 0, sphere_r, sphere_h, 0, 0);
}

VSN_IMAGE_TABLES(creatures_ptera) {
    const u32 N = rid::Nothing;
    b.ids(kPteraMain, {rid::Ptera_Init, rid::Ptera_Normal, rid::Ptera_Hit, rid::Ptera_Die, rid::Generic_Step});
    Flyer_Shapes(b, kPteraCylinders, kPteraBody, kPteraSpheres, 0, 1000, 700);
    // The sections stand end to end with 8, 8, 4, 4 and 8 slots. Carry and Pin take the act slots
    // 6 and 7 that the Pt2 leaves empty, and an attack hit uses its action's index: the pin is 7
    // in both.
    b.ids(kPteraThink, {rid::Ptera_ThinkFly, N, rid::Ptera_ThinkSwoop, rid::Ptera_ThinkPerch, N, N, N, N,
                        // act
                        rid::Ptera_Fly, rid::Ptera_Rise, rid::Ptera_Swoop, rid::Ptera_Perch, rid::Ptera_Peck,
                        rid::Ptera_Claw, rid::Ptera_Carry, rid::Ptera_Pin,
                        // hit
                        rid::Ptera_Damage, rid::Ptera_Knock, rid::Ptera_KnockHard, rid::Ptera_KnockHeavy,
                        // die
                        N, rid::Ptera_Dying, rid::Ptera_Dying, rid::Ptera_Dying,
                        // attack-hit
                        N, N, N, N, rid::Ptera_PeckHit, rid::Ptera_ClawHit, N, rid::Ptera_PinHit});
}

VSN_ROUTINE_TABLE(creatures_ptera, VSN_ROUTINE(Ptera_Type), VSN_ROUTINE(Ptera_Init), VSN_ROUTINE(Ptera_Normal),
                  VSN_ROUTINE(Ptera_Hit), VSN_ROUTINE(Ptera_Die), VSN_ROUTINE(Ptera_ThinkFly),
                  VSN_ROUTINE(Ptera_ThinkSwoop), VSN_ROUTINE(Ptera_ThinkPerch), VSN_ROUTINE(Ptera_Fly),
                  VSN_ROUTINE(Ptera_Rise), VSN_ROUTINE(Ptera_Swoop), VSN_ROUTINE(Ptera_Perch), VSN_ROUTINE(Ptera_Peck),
                  VSN_ROUTINE(Ptera_Claw), VSN_ROUTINE(Ptera_Carry), VSN_ROUTINE(Ptera_Pin), VSN_ROUTINE(Ptera_Damage),
                  VSN_ROUTINE(Ptera_Knock), VSN_ROUTINE(Ptera_KnockHard), VSN_ROUTINE(Ptera_KnockHeavy),
                  VSN_ROUTINE(Ptera_Dying), VSN_ROUTINE(Ptera_PeckHit), VSN_ROUTINE(Ptera_ClawHit),
                  VSN_ROUTINE(Ptera_PinHit), VSN_ROUTINE(Ptera_Dropped), VSN_ROUTINE(Ptera_Released),
                  VSN_ROUTINE(Ptera_Timer));
