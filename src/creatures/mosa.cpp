// The Mosa family (see the header): start-up, frame hooks, the steering
// decision, the cruise and dive actions, the damage step, the reactions and
// the sinking deaths, and the family's data in the image.
#include "creatures/mosa.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/zones.h"

using namespace creature_kit;

namespace {

// Runs a swimming creature that follows a steering point, attacks when well lined up and close
// enough, and sinks to the bottom when killed. Control passes through the state word: think
// routines call Mosa_Decide, which turns the body and may write a new state, and the action and
// reaction routines then work through that state by its step. The timer hook keeps the body
// between bottom and surface and runs down the counters that the decision and the damage step
// read. Mosa_Damage picks a reaction, and a killing hit turns that reaction's action number into
// an index into the death table. The image data at the end must keep the order that these action
// numbers assume.
constexpr u32 kMosaKind = 10;
constexpr u32 kWaterMask = 64;         // the floor and surface layer the Mosa swims in
constexpr i16 kSurfaceProbe = -31000;  // the surface query starts this high
constexpr i32 kPitchLimit = 992;
constexpr u32 kSwimSound = 56, kTurnSound = 57, kRushSound = 58, kRushSound2 = 59, kLandSound = 5;
constexpr GuestAddr kDiveTrail = 0x65EB50, kPlainHitBlood = 0x65DED8;
constexpr u32 kFightDrawn = 1u << 4;  // FightFlags bit 4, set at start-up
constexpr u8 kFlagsAlive = 0x0B;
constexpr i32 kRoamFar2 = 9000000;  // 3000 squared
constexpr i16 kCloseDelay = 30, kRoamTime = 60;

MosaView& V(GuestAddr a) noexcept { return MosaAt(a); }
u32& Own(GuestAddr a) noexcept { return V(a).view.own_bits; }
GuestAddr Roam(GuestAddr a) noexcept { return a + kMosaViewAt + offsetof(MosaView, roam_point); }
// Wraps an angle to the signed range -2048..2047, where 4096 is a full turn. The shift by 4 puts
// bit 11 on the sign bit of 16, and the shift back spreads it: 4000 becomes 64000, which is -1536
// as an i16, and then -96.
i32 S12(i32 v) noexcept { return static_cast<i16>(static_cast<u16>(v << 4)) >> 4; }
// The whole word is replaced, the step included, so a plain state constant makes the next action
// or reaction routine run its step 0 entry. Writing the state that already runs would therefore
// restart its animation.
void Set(GuestAddr a, u32 state_word) noexcept { O(a).state_word = state_word; }
u32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }
i32 AimAngle(GuestAddr a) noexcept { return Angle_DiffTo(Pos(a), Steer(a), O(a).yaw); }
// The pitch still to go toward the steering point, as a signed 12-bit angle.
i32 PitchOff(GuestAddr a) noexcept { return S12(-(Mosa_AimAngles(Pos(a), Steer(a)) + O(a).pitch)); }
i16 FloorAt(GuestAddr a) noexcept { return static_cast<i16>(Floor_Height(Pos(a), Pos(a), kWaterMask, 0)); }

// ---- Frame hooks -------------------------------------------------------------------

void BeforeMain(GuestAddr a) noexcept { g_set_i16(a + kMosaFloorAt, FloorAt(a)); }
void AfterMain(GuestAddr a) noexcept { O(a).roll = 0; }

// The head looks at the steering point unless the Mosa roams.
void AimHead(GuestAddr a) noexcept {
    // While roaming, the steering point is not something to look at, so the head gets its own mode
    // instead of the family's aim.
    if (Own(a) & kMosaRoaming) {
        HeadMode(a, 1);
        Head_Update(a);
    } else {
        Creature_AimHead(a, kMosaFamily);
    }
}

// The depth limits: at least the margin above the bottom and below the
// surface, and never above margin - 15000; then the floor level.
void DepthLimits(GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    const i32 m = V(a).depth_margin;
    const i32 floor = g_i16(a + kMosaFloorAt);
    // y grows downward, so a larger y is deeper. With a floor at -1000 and a margin of 300, a y of
    // -1100 is lifted to -1300.
    if (o.y > floor - m) o.y = static_cast<i16>(floor - m);
    // The probe takes the Mosa's x and z but a fixed height far above it, so that the query meets
    // the surface from above. The height is copied to s before the scratch block is given back.
    const GuestAddr probe = Scratch_Alloc(8);
    g_set_i16(probe + 0, o.x);
    g_set_i16(probe + 2, kSurfaceProbe);
    g_set_i16(probe + 4, o.z);
    const i32 s = static_cast<i16>(Floor_Height(probe, Pos(a), kWaterMask, 0));
    Scratch_Free(8);
    // This test comes after the bottom test, so where the water is shallower than two margins the
    // surface limit wins.
    if (o.y < s + m) o.y = static_cast<i16>(s + m);
    if (o.y < m - 15000) o.y = static_cast<i16>(m - 15000);
    // Taken after the three limits, so the layer belongs to the corrected height and not to the
    // one the action left.
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
}

// The order matters: the position and pitch are corrected first, then the counters go down.
// Mosa_Timer handles attack_wait by itself, so that counter must not be counted down again here.
void Timers(GuestAddr a) noexcept {
    DepthLimits(a);
    ObjectRecord& o = O(a);
    // The pitch is made signed before the clamp and wrapped again after it. A stored 3000 means
    // -1096, is limited to -992 and goes back as 3104; clamping the raw value would give +992, the
    // opposite tilt.
    o.pitch = static_cast<i16>(std::clamp(S12(o.pitch), -kPitchLimit, kPitchLimit) & 4095);
    MosaView& v = V(a);
    // Tested before the countdown, so a timer set to 12 sounds at 12 and again at the later
    // multiples of 4, while 0 stays silent.
    if (v.sound_timer != 0 && v.sound_timer % 4 == 0) Se_Play(a, kSwimSound);
    Mosa_Timer(a);
    // The damage sum drains over time, so hits must come close together to reach the flinch
    // threshold in Mosa_Damage.
    CountDown(v.damage_sum);
    CountDown(o.think_delay);
    CountDown(v.close_delay);
    CountDown(v.roam_time);
    CountDown(v.sound_timer);
}

// Both turn rates toward their targets by 4.
void Rates(GuestAddr a, i32 yaw_target, i32 pitch_target) noexcept {
    MosaView& v = V(a);
    v.yaw_rate = static_cast<i16>(v.yaw_rate + Angle_Approach(v.yaw_rate, 4, yaw_target));
    v.pitch_rate = static_cast<i16>(v.pitch_rate + Angle_Approach(v.pitch_rate, 4, pitch_target));
}

void ZeroRates(GuestAddr a) noexcept {
    V(a).yaw_rate = 0;
    V(a).pitch_rate = 0;
}

// The attack choice (step 3 of the decision): 1 when an attack was chosen.
bool ChooseAttack(GuestAddr a) noexcept {
    // An attack needs the steering point within 383 of the yaw and 15 of the pitch; 4096 is a full
    // turn. On success the attack is marked with Mosa_Bite before the state is written, because
    // the engaged bit is what stops Mosa_Decide from choosing another one.
    const ObjectRecord& o = O(a);
    const ObjectRecord& p = O(PlayerObj());
    const u32 dist = o.zone_distance;
    const i32 d = std::abs(AimAngle(a));
    const i32 u = Angle_Diff(o.yaw, p.yaw);
    const i32 e = std::abs(S12(-(o.pitch + Mosa_AimAngles(Pos(a), Steer(a)))));
    const i32 g = std::abs(S12(o.pitch));
    const i32 wait = V(a).attack_wait;
    bool to_c = false;
    if (d > 383 || e > 15) return false;
    // A running attack_wait rules out the lunge and the leap, and leaves only the seize below,
    // under tighter limits on yaw and pitch.
    if (wait != 0) {
        if (d > 255 || g > 63) return false;
        to_c = true;
    } else if (dist <= 2999) {
        // With no wait running, this branch takes any distance up to 2999, so the seize below is
        // then reached only from 3000 on. During a wait it can start from 2000.
        Mosa_Bite(a);
        Set(a, kMosaLunge);
        return true;
    } else {
        R8();  // drawn and not used
    }
    if (!to_c) {
        if (d > 255 || e > 127 || g > 63) return false;
        if (wait == 0) {
            // The leap needs both a draw of at most 63 and the narrow band of 3600..4000. A miss
            // falls through to the seize test, which covers that band too.
            const u32 r = R8();
            if (r <= 63 && dist >= 3600 && dist <= 4000) {
                Mosa_Bite(a);
                Set(a, kMosaLeap);
                return true;
            }
        }
    }
    // The seize asks for the player's lying mark (the bit ino_holds.cpp calls kPlayerDown), a
    // player whose yaw is within 511 of the Mosa's, and a room that allows grabs.
    if ((p.hit_marks & 2) && std::abs(u) <= 511 && dist >= 2000 && dist <= 6000 &&
        Flag_Check(kFlagNoGrabAttacks) == 0) {
        Mosa_Bite(a);
        Set(a, kMosaSeize);
        return true;
    }
    return false;
}

// The steering states (step 4 of the decision).
u32 SteerState(GuestAddr a) noexcept {
    // Pitch is settled before yaw. From another action an offset must exceed 30 to start a
    // correction, but inside the pitch action any offset that is not zero picks a side. The result
    // 1 means a state was written, and callers must then leave the state word alone.
    ObjectRecord& o = O(a);
    const u32 act = o.action;
    const i32 x = PitchOff(a);
    i32 want = -1;
    if (x < -30 || (x < 0 && act == 3)) want = 1;
    if (x > 30 || (x > 0 && act == 3)) want = 0;
    if (want >= 0) {
        if (act == 3) {
            // The same side keeps running and is not restarted. With an offset of 25 on side 0
            // this returns 0, and Mosa_ThinkPitch then sees less than 30 and goes back to Swim. On
            // side 1 the same 25 reverses the action, with the rates cleared so that the old speed
            // is not carried into the new direction.
            if (o.variant == want) return 0;
            ZeroRates(a);
        }
        Set(a, kMosaPitch | static_cast<u32>(want) << 24);
        return 1;
    }
    // A pitch correction runs to its end before a turn is considered.
    if (act == 3) return 0;
    const i32 t = AimAngle(a);
    // The turn follows the same scheme as the pitch: the sign alone decides while turning, and the
    // band of 30 decides from the other actions.
    if (act == 2) {
        if (t == 0) return 0;
        want = t > 0 ? 0 : 1;
        if (o.variant == want) return 0;
        ZeroRates(a);
    } else {
        if (t >= -30 && t <= 30) return 0;
        want = t > 30 ? 0 : 1;
    }
    Set(a, kMosaTurn | static_cast<u32>(want) << 24);
    return 1;
}

// The cruise actions' entry: the animation, the look and the sounds.
void CruiseEntry(GuestAddr a, u32 anim, bool cruising, u32 sound_a, u32 sound_b) noexcept {
    // The caller runs this only at step 0. A sound_a of 0 means a single sound, used by the turn
    // and pitch actions, which also drop the cruising bit.
    Start(a, anim, 0, kAnimLoop, 15);
    if (cruising) {
        Own(a) |= kMosaCruising;
    } else {
        Own(a) &= ~kMosaCruising;
    }
    if (sound_a != 0) Se_Play(a, sound_a);
    Se_Play(a, sound_b);
    O(a).step = 1;
}

void Cruise(GuestAddr a, u32 sound_a, u32 sound_b, GuestAddr trail, i32 speed, i32 by) noexcept {
    // The sounds and the trail are repeated when Advance reports the end of the loop, which keeps
    // them in time with the animation. The speed is adjusted on every call.
    if (Advance(a)) {
        if (sound_a != 0) Se_Play(a, sound_a);
        Se_Play(a, sound_b);
        if (trail != 0) Effect_Attach(a, trail);
    }
    SpeedToward(a, by, speed);
}

// ---- Damage -------------------------------------------------------------------------

void Fresh(GuestAddr a, u32 d, bool window) noexcept {
    // A hit that starts a new reaction first undoes what the Mosa was doing: the player is let go,
    // the attack is given up and the roam ends. The engaged bit is left out of the mask below
    // because Mosa_Release decides about it.
    ObjectRecord& o = O(a);
    MosaView& v = V(a);
    Player_Release(a);
    Mosa_Release(a);
    v.close_delay = 0;
    v.roam_time = 0;
    v.view.own_bits &= ~(kMosaRoaming | kMosaCruising | kMosaSubmerged);
    MoveZero(a);
    if (window) Score_Event(a);
    o.health = HpLess(o.health, d);
    o.hit_cooldown = o.knock_class == 4 ? 5 : 10;
    // Only a value below 0 kills. The death keeps the reaction's action number in the second byte,
    // so Knock2, at index 5 of the hit table, becomes 0x0503 and picks entry 5 of the die table.
    // The action must be read before the word is replaced, as it is here.
    if (o.health < 0) {
        o.flags &= ~kObjTargetable;
        o.health = -1;
        Set(a, static_cast<u32>(o.action) << 8 | 3u);
        Score_Kill(a);
    }
}

// ---- Reactions and deaths -----------------------------------------------------------

// A reaction's entry: its animation and effect; the next step.
bool Entry(GuestAddr a, u32 anim, GuestAddr effect, u32 flags = kAnimRootMotion, i32 blend = 3) noexcept {
    // Returns true only on the call that did the entry. Callers return at once then, so the
    // animation is not advanced in the frame it starts, and some add their own entry work.
    ObjectRecord& o = O(a);
    if (o.step != 0) return false;
    Start(a, anim, 0, flags, blend);
    Effect_Attach(a, effect);
    o.step = 1;
    return true;
}

// Knock and Knock2: stopped, then the recovery and Swim.
void Knocked(GuestAddr a, u32 anim, GuestAddr effect, GuestAddr recover_effect) noexcept {
    ObjectRecord& o = O(a);
    if (Entry(a, anim, effect)) return;
    // The result is used only in the recovery branch. The end of the knock animation therefore
    // cannot be mistaken for the end of the recovery.
    const bool ended = Advance(a);
    if (o.step == 1) {
        SpeedToward(a, 20, 0);
        // The knock animation is cut after frame 45, and the recovery blends in from there.
        if (Frame(a) > 45) {
            o.step = 2;
            Start(a, 19, 0, kAnimRootMotion, 10);
            if (recover_effect != 0) Effect_Attach(a, recover_effect);
        }
    } else {
        SpeedToward(a, 2, 100);
        if (ended) Set(a, kMosaSwim);
    }
}

// What differs between the two deaths: animations, effects (an end_fx of 0 means none) and sink
// speeds. Both sets gain 20 over their starting speed.
struct DeathSet {
    u32 first, sink, land;
    GuestAddr first_fx, sink_fx, land_fx, end_fx;
    i16 sink_speed, sink_top;
};
constexpr DeathSet kDead{20, 23, 24, 0x65E788, 0x65EC44, 0x65ED10, 0, 55, 75};
constexpr DeathSet kDead2{21, 25, 26, 0x65E944, 0x65EE7C, 0x65EF48, 0x65F0DC, 68, 88};

void Death(GuestAddr a, const DeathSet& s) noexcept {
    ObjectRecord& o = O(a);
    MosaView& v = V(a);
    // Done on every call, so the body levels out while it sinks, whatever its pitch was at the
    // killing hit.
    Mosa_Level(a);
    switch (o.step) {
        case 0:
            Start(a, s.first, 0, kAnimRootMotion, 3);
            Effect_Attach(a, s.first_fx);
            v.view.own_bits &= ~kMosaCruising;
            // This must match the 150 taken from the floor height in step 2. With the living
            // margin of 300, DepthLimits would hold the body 150 above that mark, and the landing
            // would never come.
            v.depth_margin = 150;
            v.death_counter = 0;
            // The dead shape has a radius of 100 in place of 700, so the carcass takes up much
            // less room.
            o.cylinders_a = kMosaBodyDead;
            o.step = 1;
            break;
        case 1:
            if (Advance(a)) {
                Start(a, s.sink, 0, kAnimSlow, 3);
                Effect_Attach(a, s.sink_fx);
                o.move[1] = s.sink_speed;
                o.step = 2;
            }
            break;
        case 2: {
            v.death_counter = static_cast<i16>(v.death_counter + 1);
            // In deep water the fade starts during the sinking, from the 121st frame, and does not
            // wait for the landing.
            if (v.death_counter > 120) Obj_DeathFade(a);
            if (Advance(a)) Effect_Attach(a, s.sink_fx);
            // The address is that of move[1], the vertical speed; positive values sink. It climbs
            // by 2 a call, so 55 reaches 75 in ten calls.
            Value_Approach(a + offsetof(ObjectRecord, move) + 2, 2, s.sink_top);
            const i32 bottom = FloorAt(a) - 150;
            // The depth limits hold the body there: reaching is y >= it.
            if (o.y >= bottom) {
                o.y = static_cast<i16>(bottom);
                Start(a, s.land, 0, kAnimRootMotion | kAnimSlow, 10);
                Effect_Attach(a, s.land_fx);
                Se_Play(a, kLandSound);
                o.step = 3;
            }
            break;
        }
        case 3:
            Obj_DeathFade(a);
            if (Advance(a)) {
                o.flags |= 0x30;
                if (s.end_fx != 0) Effect_Attach(a, s.end_fx);
                o.step = 4;
            }
            break;
        default: Obj_DeathFade(a); break;
    }
}

}  // namespace

// ---- Main entries -------------------------------------------------------------------

constexpr CreatureFamily kMosaFamily{.name = "Mosa",
                                     .kind = kMosaKind,
                                     .tables = {kMosaMain, kMosaThink, kMosaAct, kMosaHitTab, kMosaDieTab,
                                                kMosaAttackHit},
                                     .actions = 8,
                                     .hit_entries = 7,
                                     .character_flag = kMosaViewAt + offsetof(MosaView, character_flag),
                                     .head_limit = 1280,
                                     .head = HeadAim::kAngle,
                                     .prev_state = kPrevStateAt,
                                     .before_main = BeforeMain,
                                     .after_main = AfterMain,
                                     .head_aim = AimHead,
                                     .timer = Timers,
                                     .reports = VSN_CREATURE_REPORTS("Mosa")};

u32 Mosa_Handler(u32 mosa) noexcept {
    // The hooks defined above are reached through kMosaFamily, which is why nothing here calls
    // them directly.
    Creature_FrameOf(mosa, kMosaFamily);
    return 0;
}

u32 Mosa_Init(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    MosaView& v = V(mosa);
    o.flags = kFlagsAlive;
    o.state = static_cast<u8>(o.state + 1);
    Creature_SetHp(mosa, kMosaKind);
    o.cylinders_b = kMosaCylinders;
    o.cylinders_a = kMosaBody;
    o.hit_spheres = kMosaSpheres;
    MoveZero(mosa);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(mosa, kMosaModel);
    // The animation set must be in place before Start picks animation 2 from it.
    o.anim_set = kMosaAnims;
    Start(mosa, 2, 0, kAnimLoop, 5);
    Obj_SetShadow(mosa, 2, 8096, 20096);
    DrawSync(0);
    Head_Reset(mosa);
    o.head_part = 13;
    o.head_160 = 0;
    o.pitch_step = 16;
    o.yaw_step = 16;
    o.pitch_limit = 128;
    o.yaw_limit = 128;
    o.look_slot = 0;
    o.look_part = 0;
    v.view.own_bits |= kMosaCruising;
    o.shadow |= 0x20;
    o.fight_flags |= kFightDrawn;
    o.state_word = kMosaSwim;
    o.draw_flags = 3;
    // The living margin for DepthLimits. Left at 0, the body could touch both the bottom and the
    // surface.
    v.depth_margin = 300;
    Flag_Set(kFlagDamageTwice, 1);
    v.sound_timer = 12;
    Obj_UpdateMatrix(mosa);
    Obj_SavePos(mosa);
    return 0;
}

u32 Mosa_Normal(u32 mosa) noexcept {
    Creature_Normal(mosa, kMosaFamily);
    return 0;
}

u32 Mosa_Hit(u32 mosa) noexcept {
    Creature_Hit(mosa, kMosaFamily);
    return 0;
}

u32 Mosa_Die(u32 mosa) noexcept {
    Creature_Die(mosa, kMosaFamily);
    return 0;
}

// ---- Services -----------------------------------------------------------------------

i32 Mosa_AimAngles(GuestAddr from, GuestAddr point) noexcept {
    // The target is a copy of the point raised by 1000, since a smaller y is higher, and the
    // caller's point stays unchanged. Bytes 0..5 hold the copy, and the angles are written from
    // byte 8. The first angle is read before the block is freed.
    const GuestAddr p = Scratch_Alloc(16);
    g_set_i16(p + 0, g_i16(point + 0));
    g_set_i16(p + 2, static_cast<i16>(g_i16(point + 2) - 1000));
    g_set_i16(p + 4, g_i16(point + 4));
    Angles_LookAt(from, p, p + 8);
    const i32 x = g_i16(p + 8);
    Scratch_Free(16);
    return x;
}

void Mosa_Bite(GuestAddr mosa) noexcept {
    Enemy_BiteOn(mosa);
    Own(mosa) |= kMosaEngaged;
}

void Mosa_Release(GuestAddr mosa) noexcept {
    // Read before Enemy_BiteOff, since the answer must describe the time before the release.
    // Without the token the engaged bit stays, because a roam sets that bit too.
    const bool held = (Own(mosa) & kCreatureToken) != 0;
    Enemy_BiteOff(mosa);
    if (held) Own(mosa) &= ~kMosaEngaged;
}

GuestAddr Mosa_HeldAnim(GuestAddr mosa, u32 k) noexcept { return g_u32(O(mosa).anim_set + 4 * k); }

void Mosa_Level(GuestAddr mosa) noexcept {
    ObjectRecord& o = O(mosa);
    // Moves by up to 40 a call and wraps: 3996, which is -100, goes to 4036, 4076 and then 0.
    o.pitch = static_cast<i16>((o.pitch + Angle_Approach(o.pitch, 40, 0)) & 4095);
}

void Mosa_EndAttack(GuestAddr mosa) noexcept {
    Mosa_Release(mosa);
    Set(mosa, kMosaSwim);
    // No new roam point is drawn here, so Mosa_Decide steers to the one already stored, until the
    // Mosa is within 3000 of it or the time runs out.
    Own(mosa) |= kMosaRoaming;
    V(mosa).roam_time = kRoamTime;
}

i32 Mosa_Timer(GuestAddr mosa) noexcept {
    MosaView& v = V(mosa);
    const ObjectRecord& p = O(PlayerObj());
    if (Gs().stage == 7 && Gs().room == 4 && p.y < -2999) {
        // In this one room, with the player above the given height, the wait is renewed again and
        // again, which holds back the lunge and the leap. The draw is made only when the player is
        // not in the action tested first.
        if ((p.state == 1 && p.action == 9) || R8() < 64) v.attack_wait = 10;
    }
    CountDown(v.attack_wait);
    // Set after the countdown, so the full pause is in force for as long as the player's condition
    // lasts and starts to run only when it ends.
    if (p.state == 2 || p.state == 5 || (p.hit_marks & 1)) v.attack_wait = Gs().progress.difficulty == 0 ? 120 : 60;
    return v.attack_wait;
}

u32 Mosa_Decide(GuestAddr mosa) noexcept {
    ObjectRecord& o = O(mosa);
    MosaView& v = V(mosa);
    // 1. The roam.
    if (v.view.own_bits & kMosaRoaming) {
        // The roam goes on only while the point is at least 3000 away on the ground plane and time
        // is left; height does not count. Setting the engaged bit blocks attacks meanwhile.
        if (Dist2_XZ(Pos(mosa), Roam(mosa)) >= kRoamFar2 && v.roam_time != 0) {
            v.view.own_bits |= kMosaEngaged;
            Zone_TrackPoint(mosa, Roam(mosa));
        } else {
            v.view.own_bits &= ~(kMosaRoaming | kMosaEngaged);
            v.close_delay = kCloseDelay;
        }
    } else if (o.zone_distance > 1999) {
        // The delay is reloaded whenever the distance is over 1999, so only an unbroken stay close
        // by lets it run out and starts a roam.
        v.close_delay = kCloseDelay;
    } else if (v.close_delay == 0) {
        v.view.own_bits |= kMosaRoaming;
        Zone_RandomPoint(mosa, Roam(mosa));
        v.roam_time = kRoamTime;
    }
    // 2. The steering.
    Obj_TurnToPoint(mosa, v.yaw_rate, Steer(mosa));
    const i32 aim = Mosa_AimAngles(Pos(mosa), Steer(mosa));
    // The look angle has the opposite sign to the stored pitch, hence the minus; PitchOff uses the
    // same convention. Turning comes before the attack choice, so that choice sees this frame's
    // yaw and pitch.
    o.pitch = static_cast<i16>((o.pitch + Angle_Approach(o.pitch, v.pitch_rate, -aim)) & 4095);
    // 3. The attacks.
    if (o.zone_heading == 0 && !(v.view.own_bits & kMosaEngaged) && !Token() && ChooseAttack(mosa)) return 1;
    // 4. The steering states.
    return SteerState(mosa);
}

// ---- Think routines -----------------------------------------------------------------

u32 Mosa_ThinkSwim(u32 mosa) noexcept {
    // During the delay neither the steering nor the attack choice runs, since both are inside
    // Mosa_Decide.
    if (O(mosa).think_delay != 0) return 0;
    Rates(mosa, 10, 10);
    // Mosa_Decide must come first and return 0, or this line would overwrite the attack or turn it
    // just chose. Rush starts above 3000 and ends at 2999, so a distance of exactly 3000 changes
    // nothing either way.
    if (Mosa_Decide(mosa) == 0 && O(mosa).zone_distance > 3000) Set(mosa, kMosaRush);
    return 0;
}

u32 Mosa_ThinkRush(u32 mosa) noexcept {
    Rates(mosa, 10, 10);
    if (Mosa_Decide(mosa) == 0 && O(mosa).zone_distance <= 2999) Set(mosa, kMosaSwim);
    return 0;
}

u32 Mosa_ThinkTurn(u32 mosa) noexcept {
    Rates(mosa, 60, 10);
    // Swim returns below 30, while SteerState starts a turn only above 30, so the two do not flip
    // back and forth at the border.
    if (Mosa_Decide(mosa) == 0 && std::abs(AimAngle(mosa)) < 30) Set(mosa, kMosaSwim);
    return 0;
}

u32 Mosa_ThinkPitch(u32 mosa) noexcept {
    Rates(mosa, 10, 50);
    if (Mosa_Decide(mosa) == 0 && std::abs(PitchOff(mosa)) < 30) Set(mosa, kMosaSwim);
    return 0;
}

// ---- Cruise and dive ----------------------------------------------------------------

u32 Mosa_Swim(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    if (o.step == 0) {
        // The third component is left alone, so a change between Swim and Rush keeps that part of
        // the motion.
        o.move[0] = o.move[1] = 0;
        CruiseEntry(mosa, 2, true, kSwimSound, kTurnSound);
        return 0;
    }
    Cruise(mosa, kSwimSound, kTurnSound, 0, 100, 10);
    return 0;
}

u32 Mosa_Rush(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    if (o.step == 0) {
        o.move[0] = o.move[1] = 0;
        CruiseEntry(mosa, 3, true, kRushSound, kRushSound2);
        Effect_Attach(mosa, kMosaRushTrail);
        return 0;
    }
    Cruise(mosa, kRushSound, kRushSound2, kMosaRushTrail, 200, 20);
    return 0;
}

u32 Mosa_Turn(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    if (o.step == 0) {
        CruiseEntry(mosa, o.variant == 0 ? 0 : 1, false, 0, kTurnSound);
        return 0;
    }
    Cruise(mosa, 0, kTurnSound, 0, 120, 10);
    return 0;
}

u32 Mosa_Pitch(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    if (o.step == 0) {
        CruiseEntry(mosa, o.variant == 0 ? 27 : 28, false, 0, kTurnSound);
        return 0;
    }
    Cruise(mosa, 0, kTurnSound, 0, 120, 10);
    return 0;
}

u32 Mosa_Dive(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    MosaView& v = V(mosa);
    switch (o.step) {
        case 0:
            MoveZero(mosa);
            Start(mosa, 22, 0, kAnimRootMotion | kAnimLoop, 20);
            Effect_Attach(mosa, kDiveTrail);
            v.view.own_bits &= ~kMosaCruising;
            v.view.own_bits |= kMosaSubmerged;
            v.dive_time = 120;
            o.step = 1;
            break;
        case 1:
            if (Advance(mosa)) Effect_Attach(mosa, kDiveTrail);
            // The speed swings between about -32 and 32 in steps of 2. At 32 the flag drops and
            // the next call gives 30. The flag speaks of the speed, not the height: a positive
            // speed moves the body down. Neither value is reset at the entry, so a dive goes on
            // from the last bob.
            v.bob_speed = static_cast<i16>(v.bob_speed + (v.bob_rising == 1 ? 2 : -2));
            if (v.bob_speed > 30) v.bob_rising = 0;
            if (v.bob_speed < -30) v.bob_rising = 1;
            o.y = static_cast<i16>(o.y + v.bob_speed);
            v.dive_time = static_cast<i16>(v.dive_time - 1);
            if (v.dive_time < 1) {
                o.step = 2;
                Start(mosa, 19, 0, kAnimRootMotion, 10);
                // From here on a hit is treated as one on a swimming Mosa again, although the
                // recovery animation is still playing.
                v.view.own_bits &= ~kMosaSubmerged;
            }
            break;
        default:
            SpeedToward(mosa, 2, 100);
            if (Advance(mosa)) Set(mosa, kMosaSwim);
            break;
    }
    return 0;
}

// ---- Damage step, reactions, deaths -------------------------------------------------

// Written in full: a fresh reaction clears the engaged bit only when the
// Mosa held the token, and zeroes the close-quarters delay and the roam time.
u32 Mosa_Damage(u32 mosa) noexcept {
    ObjectRecord& o = O(mosa);
    MosaView& v = V(mosa);
    // 1. The damage, unsigned 16-bit and saturating.
    const bool window = (o.fight_flags & kFightWindow) != 0;
    // Kept in 32 bits so that the extra half cannot wrap: 50000 grows to 75000 and is stored as
    // 65535, while 101 becomes 151. The damage sum and the health loss both use the raised value.
    u32 d = o.hit_damage;
    if (window) d = std::min<u32>(d + d / 2, 0xFFFF);
    o.hit_damage = static_cast<u16>(d);
    // 2, 3. The state before the hit; the knock or the flinch of the sum.
    o.state_word = g_u32(mosa + kPrevStateAt);
    const bool submerged = (v.view.own_bits & kMosaSubmerged) != 0;
    // A submerged Mosa is knocked by any hit and its damage sum is not touched. Otherwise the
    // flinch needs the sum to pass half the full health: with a maximum of 1000, 500 is not enough
    // and 501 is.
    if (submerged) {
        Set(mosa, kMosaKnock);
    } else {
        v.damage_sum += static_cast<i32>(d);
        if (v.damage_sum > o.max_health / 2) {
            v.damage_sum = 0;
            Set(mosa, kMosaFlinch);
        }
    }
    // 4. The hit kind and the weapon override.
    if (o.knock_class == 3) Set(mosa, submerged ? kMosaKnock2 : kMosaFlinch2);
    // The later test wins, so hit kind 18 overrides both the knock class and the flinch from the
    // sum.
    if (o.hit_kind == 18) Set(mosa, submerged ? kMosaHitDive2 : kMosaHitDive);
    // The previous state was put back above, so step 0 of state 2 normally means that one of the
    // lines before chose a reaction. Otherwise the old action simply continues under a plain hit.
    if (o.state == 2 && o.step == 0) {
        // 5. A fresh reaction.
        Fresh(mosa, d, window);
    } else {
        // 6. A plain hit.
        o.health = HpLess(o.health, d / 5);
        o.hit_cooldown = o.knock_class == 4 ? 3 : 5;
        // A plain hit cannot kill. It costs a fifth of the damage, so 200 takes 40, and a health
        // of 30 ends at 1.
        if (o.health <= 0) o.health = 1;
        Effect_Attach(mosa, kPlainHitBlood);
    }
    // 7. The main entry of the state the damage left.
    Creature_Run(mosa, kMosaFamily, kTabMain, o.state);
    return 0;
}

u32 Mosa_Flinch(u32 mosa) noexcept {
    if (Entry(mosa, 14, kPlainHitBlood)) return 0;
    SpeedToward(mosa, 5, 80);
    if (Advance(mosa)) Set(mosa, kMosaSwim);
    return 0;
}

u32 Mosa_Flinch2(u32 mosa) noexcept {
    if (Entry(mosa, 15, 0x65E01C)) return 0;
    Advance(mosa);
    if (Frame(mosa) < 50) {
        SpeedToward(mosa, 10, 80);
    } else {
        // The return to Swim is by frame number, not by the animation's end, and the speed already
        // heads for 100 in that frame.
        Set(mosa, kMosaSwim);
        SpeedToward(mosa, 10, 100);
    }
    return 0;
}

u32 Mosa_HitDive(u32 mosa) noexcept {
    if (Entry(mosa, 16, 0x65E188)) {
        // Fresh has just cleared this bit, so it is set again here; a further hit before the dive
        // proper then gives a knock.
        Own(mosa) |= kMosaSubmerged;
        return 0;
    }
    SpeedToward(mosa, 20, 0);
    if (Advance(mosa)) Set(mosa, kMosaDive);
    return 0;
}

u32 Mosa_Knock(u32 mosa) noexcept {
    Knocked(mosa, 17, 0x65E2A4, 0x65E5F4);
    return 0;
}

u32 Mosa_Knock2(u32 mosa) noexcept {
    Knocked(mosa, 18, 0x65E438, 0);
    return 0;
}

u32 Mosa_HitDive2(u32 mosa) noexcept {
    if (Entry(mosa, 17, 0x65E188)) {
        Own(mosa) |= kMosaSubmerged;
        return 0;
    }
    SpeedToward(mosa, 20, 0);
    Advance(mosa);
    // This shares animation 17 with Mosa_Knock and leaves it after the same frame 45, but goes
    // into the dive and not into the recovery.
    if (Frame(mosa) > 45) Set(mosa, kMosaDive);
    return 0;
}

u32 Mosa_Dead(u32 mosa) noexcept {
    Death(mosa, kDead);
    return 0;
}

u32 Mosa_Dead2(u32 mosa) noexcept {
    Death(mosa, kDead2);
    return 0;
}

// ---- Data and routine table ---------------------------------------------------------

VSN_IMAGE_TABLES(creatures_mosa) {
    // Shape lists, 12-byte entries {x, y, z, radius, half-height, part,
    // flags}; flags bit 0: another entry follows, bit 1: a weak push. The
    // two +0x128 entries are each followed by a zero word.
    using Shape = std::array<i16, 7>;  // x, y, z, radius, half-height, part, flags
    // Packs each shape into six halfwords, with the part in the low byte of the last and the flags
    // in the high byte: part 2 with flags 3 gives 0x0302. It returns the address after the last
    // entry, where the two body lists put their zero word.
    auto put = [&](GuestAddr a, std::initializer_list<Shape> es) {
        for (const Shape& e : es) {
            b.halves(a, {static_cast<u16>(e[0]), static_cast<u16>(e[1]), static_cast<u16>(e[2]), static_cast<u16>(e[3]),
                         static_cast<u16>(e[4]), static_cast<u16>(e[5] | e[6] << 8)});
            a += 12;
        }
        return a;
    };
    put(kMosaCylinders, {{0, 200, 0, 700, 500, 2, 3}, {0, 200, 0, 500, 500, 4, 2}});
    b.words(put(kMosaBody, {{0, 0, 0, 700, 500, 0, 0}}), {0});
    b.words(put(kMosaBodyDead, {{0, 0, 0, 100, 500, 0, 0}}), {0});
    put(kMosaSpheres, {{0, 200, 0, 500, 500, 0, 1}, {0, 200, 0, 700, 500, 2, 1}, {0, 200, 0, 500, 500, 4, 0}});
    constexpr u32 N = rid::Nothing;
    // The six tables are written as one run, so an entry added or dropped shifts the ones after it
    // away from the addresses in kMosaFamily. Within a table the position is the action number: 8
    // for think, act and attack-hit, 7 for hit and die. Mosa_SeizeHit stands at index 6, the place
    // of Mosa_Leap.
    b.ids(kMosaMain,
          {rid::Mosa_Init, rid::Mosa_Normal, rid::Mosa_Hit, rid::Mosa_Die, rid::Generic_Step,
           // think
           rid::Mosa_ThinkSwim, rid::Mosa_ThinkRush, rid::Mosa_ThinkTurn, rid::Mosa_ThinkPitch, N, rid::Mosa_ThinkLunge,
           N, rid::Mosa_ThinkSeize,
           // act
           rid::Mosa_Swim, rid::Mosa_Rush, rid::Mosa_Turn, rid::Mosa_Pitch, rid::Mosa_Dive, rid::Mosa_Lunge,
           rid::Mosa_Leap, rid::Mosa_Seize,
           // hit
           rid::Mosa_Damage, rid::Mosa_Flinch, rid::Mosa_Flinch2, rid::Mosa_HitDive, rid::Mosa_Knock, rid::Mosa_Knock2,
           rid::Mosa_HitDive2,
           // die
           N, rid::Mosa_Dead, rid::Mosa_Dead2, rid::Mosa_Dead, rid::Mosa_Dead, rid::Mosa_Dead2, rid::Mosa_Dead,
           // attack-hit
           N, N, N, N, N, rid::Mosa_LungeHit, rid::Mosa_SeizeHit, N});
}

// Besides the Mosa routines in the image tables, this lists the handler and the two Pl routines,
// which those tables do not hold.
VSN_ROUTINE_TABLE(creatures_mosa, VSN_ROUTINE(Mosa_Handler), VSN_ROUTINE(Mosa_Init), VSN_ROUTINE(Mosa_Normal),
                  VSN_ROUTINE(Mosa_Hit), VSN_ROUTINE(Mosa_Die), VSN_ROUTINE(Mosa_ThinkSwim),
                  VSN_ROUTINE(Mosa_ThinkRush), VSN_ROUTINE(Mosa_ThinkTurn), VSN_ROUTINE(Mosa_ThinkPitch),
                  VSN_ROUTINE(Mosa_ThinkLunge), VSN_ROUTINE(Mosa_ThinkSeize), VSN_ROUTINE(Mosa_Swim),
                  VSN_ROUTINE(Mosa_Rush), VSN_ROUTINE(Mosa_Turn), VSN_ROUTINE(Mosa_Pitch), VSN_ROUTINE(Mosa_Dive),
                  VSN_ROUTINE(Mosa_Lunge), VSN_ROUTINE(Mosa_Leap), VSN_ROUTINE(Mosa_Seize), VSN_ROUTINE(Mosa_Damage),
                  VSN_ROUTINE(Mosa_Flinch), VSN_ROUTINE(Mosa_Flinch2), VSN_ROUTINE(Mosa_HitDive),
                  VSN_ROUTINE(Mosa_Knock), VSN_ROUTINE(Mosa_Knock2), VSN_ROUTINE(Mosa_HitDive2), VSN_ROUTINE(Mosa_Dead),
                  VSN_ROUTINE(Mosa_Dead2), VSN_ROUTINE(Mosa_LungeHit), VSN_ROUTINE(Mosa_SeizeHit),
                  VSN_ROUTINE(Mosa_PlThrown), VSN_ROUTINE(Mosa_PlDrop));
