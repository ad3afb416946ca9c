// The TRex family: start-up, frame, thinking, actions, attack hits and the
// hold routines (see the header).
#include "creatures/trex.h"

#include <array>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/screen_effects.h"
#include "world/zones.h"

using namespace creature_kit;

namespace {

// Runs the TRex as a state machine driven by the shared creature frame through kTRexFamily. Think
// routines steer and choose the next action by writing state_word; the act routine of that action
// starts its animation at step 0 and plays it from step 1 on; attack-hit routines hurt or seize
// the player. An attack takes a token when it is chosen, and its act routine must give it back at
// the end, or no further attack is chosen. Bits in the TRex's own work area link the parts, among
// them the hold routines that run on a seized player and watch the TRex's progress.
constexpr u32 kStepSound0 = 48, kStepSound1 = 49;
constexpr i32 kSpeedStep = 20;  // forward speed change per frame

TRexWork& W(GuestAddr a) noexcept { return TRexAt(a); }
u32 Character() noexcept { return Gs().progress.character; }

void Bit(GuestAddr t, u32 b, bool on) noexcept {
    W(t).view.own_bits = on ? (W(t).view.own_bits | b) : (W(t).view.own_bits & ~b);
}
bool Has(GuestAddr t, u32 b) noexcept { return (W(t).view.own_bits & b) != 0; }

// Step 0 of an act routine: the stand, the walk and the burst keep their
// forward speed.
void FirstStep(GuestAddr t, bool keep_speed) noexcept {
    O(t).step = 1;
    O(t).move[0] = 0;
    O(t).move[1] = 0;
    if (!keep_speed) O(t).move[2] = 0;
}
u32 Frame(GuestAddr t) noexcept { return O(t).anim_frame; }

// The signed angle from the facing to the steering point.
i32 SteerAngle(GuestAddr t) noexcept { return Angle_DiffTo(Pos(t), Steer(t), O(t).yaw); }

// A fixed point for the zone tracker and the turns.
template <typename F>
void AtPoint(i16 x, i16 y, i16 z, F&& f) noexcept {
    const GuestAddr p = Scratch_Alloc(8);
    g_set_i16(p + 0, x);
    g_set_i16(p + 2, y);
    g_set_i16(p + 4, z);
    g_set_i16(p + 6, 0);
    f(p);
    Scratch_Free(8);
}

// Footsteps of the stand, the walk and the burst: shake+flash and a sound.
void Footsteps(GuestAddr t, u32 first, u32 second) noexcept {
    // The first frame plays sound 48 and the second 49, so the order of the two arguments matters.
    const u32 f = Frame(t);
    if (f != first && f != second) return;
    TRex_ShakeFlash(t);
    Se_Play(t, f == first ? kStepSound0 : kStepSound1);
}
void ShakeAt(GuestAddr t, u32 a, u32 b) noexcept {
    if (Frame(t) == a || Frame(t) == b) TRex_ShakeFlash(t);
}

// Attack choice written with the token taken.
u32 Attack(GuestAddr t, u32 state_word) noexcept {
    Enemy_BiteOn(t);
    O(t).state_word = state_word;
    return 1;
}

// The set is a table of 4-byte addresses. Entries 32 to 35 are played on the player during the
// snatch and the charge, which is why they are fetched from the TRex's set.
GuestAddr AnimEntry(GuestAddr t, u32 n) noexcept { return g_u32(O(t).anim_set + 4 * n); }

}  // namespace

void TRex_ShakeFlash(GuestAddr creature, GuestAddr record) noexcept {
    Shake_Set(2, 0, 30);
    Flash_Play(creature, record);
}

// ---- Start-up ------------------------------------------------------------------

u32 TRex_Init(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    const GameState& gs = Gs();
    // The later test wins: with a game type other than 0 the mode is 2 even in stage 9, room 3.
    // Mode 0 has the gates and the health floor, mode 1 the scripted scene.
    i32 mode = 0;
    if (gs.progress.stage == 9 && gs.progress.room == 3) mode = 1;
    if (gs.game_type != 0) mode = 2;
    w.mode_word = mode;
    o.flags = kObjActive | kObjVisible | kObjTargetable;
    Creature_SetHp(trex, 3);
    if (mode == 1) {
        o.cylinders_b = kTRexCylinders1;
        o.cylinders_a = kTRexBody1;
        o.hit_spheres = kTRexSpheres1;
        Obj_SetShadow(trex, 0, 14000, 20000);
    } else {
        o.cylinders_b = kTRexCylinders;
        o.cylinders_a = kTRexBody;
        o.hit_spheres = kTRexSpheres;
        Obj_SetShadow(trex, 0, 20000, 30000);
    }
    MoveZero(trex);
    // Heights are negative upward, 1000 to a layer: y = -1000 gives layer 1, and y = -2500 gives 2
    // because the division truncates.
    o.floor_layer = static_cast<i16>(o.y / -1000);
    o.zone_part = 0;
    Model_Setup(trex, kTRexModel);
    o.anim_set = kTRexAnims;
    Anim_Start(trex, 0, 0, kAnimLoop, 5);
    Head_Reset(trex);
    Obj_SetFeet(trex, 14, 10);
    o.head_part = 3;
    o.head_160 = 2;
    o.pitch_step = 21;
    o.yaw_step = 32;
    o.pitch_limit = 128;
    o.yaw_limit = 768;
    o.look_slot = 0;
    o.look_part = gs.game_type != 0 ? 0 : 7;
    Bit(trex, kTRexLooks, true);
    o.state_word = kTRexStand;
    o.draw_flags = 3;
    o.fight_flags |= kFightZoneRoute;
    o.shadow |= 0x20;
    Flag_Set(kFlagDamageTwice, 1);
    w.knock_downs = 0;
    // Every creature bit goes, the token with them.
    CreatureBits_Put(0);
    Obj_UpdateMatrix(trex);
    Obj_SavePos(trex);
    return 0;
}

// ---- The frame ----------------------------------------------------------------

namespace {

// Steps 2 to 5 of the frame: the health floor, the feet, the wander point and
// the mode's area or scene test.
void BeforeMain(GuestAddr t) noexcept {
    ObjectRecord& o = O(t);
    TRexWork& w = W(t);
    if (w.mode_word == 0) {
        // With a maximum of 3000 the flag is set once health is below 2700, and health under 1500
        // is lifted back to 1500. Modes 1 and 2 have no such floor.
        if (o.health < o.max_health - o.max_health / 10) Flag_Set(kFlagTRexHurt, 1);
        if (o.health < o.max_health / 2) o.health = static_cast<i16>(o.max_health / 2);
    }
    const u32 a = o.action;
    // Mode 0 serves the stand, walk, roar, look and walking bite (actions 0 to 3 and 9). In the
    // other actions the animation's frame flag picks between 1 and 17.
    o.foot_mode = (a <= 3 || a == 9) ? 0 : (Anim_FrameFlag(t) != 0 ? 1 : 17);
    // While a wander runs, the steering follows the chosen point, refreshed here before the think
    // routines turn by it. The point lies inside the TRex's work area, so its guest address is
    // built from the offset.
    if (w.wander_time != 0) Zone_TrackPoint(t, t + kTRexWorkAt + offsetof(TRexWork, wander));
    if (w.mode_word == 0) TRex_Gates(t);
    if (w.mode_word == 1) TRex_Event(t);
}

// Step 8's first half: with most characters the TRex walks through others.
void AfterMain(GuestAddr t) noexcept {
    const u32 c = Character();
    if (c != 3 && c != 8 && c != 9 && c != 10) O(t).flags |= kObjNoObjTest;
}

// Step 9: the attack pause, then the count-downs.
void Timers(GuestAddr t) noexcept {
    TRexWork& w = W(t);
    TRex_Timer(t);
    CountDown(w.flinch_tally);
    CountDown(w.stagger_tally);
    CountDown(w.snatch_pause);
    CountDown(w.look_time);
    CountDown(w.wander_time);
    CountDown(w.wander_rest);
    CountDown(w.gate_pause);
    // Set after wander_rest has had its own count-down, so the rest starts at the full 60.
    // ThinkStand picks no new wander point until it has run out.
    if (w.wander_time == 1) w.wander_rest = 60;
}

}  // namespace

// The twelve actions match the think, act and attack-hit runs in the routine table at the end,
// twelve ids each, and hit_entries matches the four hit ids. A new action needs an id in all three
// runs and a new count here.
constexpr CreatureFamily kTRexFamily{.name = "TRex",
                                     .kind = 3,
                                     .tables = {kTRexMain, kTRexThink, kTRexAct, kTRexHitTab, kTRexDieTab,
                                                kTRexAttackHitTab},
                                     .actions = 12,
                                     .hit_entries = 4,
                                     .character_flag = kTRexWorkAt + offsetof(TRexWork, character_flag),
                                     .head_limit = 1536,
                                     .head = HeadAim::kAngle,
                                     .floor_level = true,
                                     .prev_state = kPrevStateAt,
                                     .before_main = BeforeMain,
                                     .after_main = AfterMain,
                                     .timer = Timers,
                                     .reports = VSN_CREATURE_REPORTS("TRex")};

u32 TRex_Handler(u32 trex) noexcept {
    Creature_FrameOf(trex, kTRexFamily);
    return 0;
}

u32 TRex_Normal(u32 trex) noexcept {
    Obj_SaveFeet(trex);
    Creature_Normal(trex, kTRexFamily);
    return 0;
}

u32 TRex_Hit(u32 trex) noexcept {
    Creature_Hit(trex, kTRexFamily);
    return 0;
}

u32 TRex_Die(u32 trex) noexcept {
    Creature_Die(trex, kTRexFamily);
    return 0;
}

u32 TRex_Timer(GuestAddr trex) noexcept {
    TRexWork& w = W(trex);
    if (w.attack_pause != 0) w.attack_pause -= 1;
    const ObjectRecord& p = O(PlayerObj());
    // While the player is in state 2 or 5, or has hit mark bit 0, the pause is rewritten after
    // each decrement. It therefore counts down only once the player is out of that condition, from
    // 60 on difficulty 0 and from 30 otherwise.
    if (p.state == 2 || p.state == 5 || (p.hit_marks & 1)) {
        w.attack_pause = Gs().progress.difficulty == 0 ? 60 : 30;
    }
    return 0;
}

u32 TRex_Gates(GuestAddr trex) noexcept {
    const ObjectRecord& o = O(trex);
    // In state 1 only the attack actions 8 to 11 (bite, walking bite, charge, lunge) can break a
    // gate. Other states go on to the test.
    if (o.state == 1 && (o.action < 8 || o.action > 11)) return 0;
    for (u32 i = kFlagTRexGateFirst; i < kFlagTRexGateFirst + 3; ++i) {
        // The quads are indexed by the flag number itself, not by gate 0 to 2, so the table and
        // kFlagTRexGateFirst must move together.
        const GuestAddr quad = kTRexGateQuads + 16 * i;
        // A quad of zero corners would hold every point: it is no gate.
        bool empty = true;
        for (u32 k = 0; k < 16; k += 4) empty = empty && g_u32(quad + k) == 0;
        if (empty) continue;
        if (Enemy_AttackInQuad(trex, quad) >= 0) Flag_Set(kFlagGroupRoom7, i, 1);
    }
    return 0;
}

// Looks for a gate to charge instead of the player, in mode 0 alone. The gates are tried in order
// and the first that passes is taken; the result is 1 when an attack was written, so the caller
// must stop thinking.
u32 TRex_Target(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    if (w.mode_word != 0 || w.gate_pause != 0) return 0;
    const ObjectRecord& p = O(PlayerObj());
    for (u32 k = 0; k < 3; ++k) {
        bool considered = false;
        if (k == 0) {
            considered = Flag_Check(kFlagGroupRoom7, kFlagTRexGateFirst) == 0 && p.x <= 8999;
        } else if (k == 1) {
            // Gate 1 counts only with the player at x below -3999 or z above 499; otherwise the
            // search moves on to gate 2.
            if (p.x >= -3999 && p.z <= 499) continue;
            considered = Flag_Check(kFlagGroupRoom7, kFlagTRexGateFirst + 1) == 0;
        } else {
            // Gate 2 is the last, so a failed test can end the search outright.
            if (Flag_Check(kFlagGroupRoom7, kFlagTRexGateFirst + 2) != 0 || p.x >= -1000) return 0;
            considered = true;
        }
        if (!considered) continue;
        const GuestAddr point = kTRexGatePoints + 8 * k;
        const i32 a = std::abs(Angle_DiffTo(Pos(trex), point, o.yaw));
        const u32 d2 = Dist2_XZ(Pos(trex), point);
        // Angles run 4096 to the full turn. A gate less than an eighth of a turn off and nearer
        // than 4000 is always taken; one less than a quarter turn off and nearer than 6000 also
        // needs the R8() test. Distances are compared squared: 15999999 is just under 4000 * 4000.
        const bool taken = (a <= 511 && d2 <= 15999999) || (a <= 1023 && d2 <= 35999999 && R8() <= 7);
        if (!taken) continue;
        Attack(trex, Anim_FrameFlag(trex) << 24 | kTRexCharge);
        // kTRexAtGate makes ThinkCharge steer toward the gate point, and kTRexGateCharge makes
        // ChargeHit deal plain damage instead of seizing a player who is in the way.
        Bit(trex, kTRexAtGate | kTRexGateCharge, true);
        w.gate = static_cast<i16>(k);
        // Keeps TRex_Target from choosing again until Timers has counted it down.
        w.gate_pause = 60;
        return 1;
    }
    return 0;
}

void TRex_ChooseWander(GuestAddr trex) noexcept {
    const ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    const GuestAddr out = trex + kTRexWorkAt + offsetof(TRexWork, wander);
    if (w.mode_word != 0) {
        Zone_RandomPoint(trex, out);
    } else {
        auto flag = [](u32 i) { return Flag_Check(kFlagGroupRoom7, kFlagTRexGateFirst + i) != 0; };
        // The fallback point, replaced by the gates' state and the TRex's own place. Flag 2
        // outranks flags 0 and 1. With no flag set, z = 500 leads to (11000, 0, -7000), while z =
        // -500 leaves this point as it is.
        std::array<i16, 3> p{10000, 0, 8000};
        if (flag(2)) {
            if (o.x > 0) p = {-13000, 0, 2000};
        } else if (flag(1) || flag(0)) {
            if (o.x > 7000) p = {2000, 0, -3000};
        } else if (o.z > 0) {
            p = {11000, 0, -7000};
        }
        for (u32 i = 0; i < 3; ++i) w.wander[i] = p[i];
    }
    // Starts the wander: BeforeMain tracks the point while this runs, and Decide chooses no attack
    // until it is 0.
    w.wander_time = 90;
}

// Chooses an attack, a recoil or a roar from the floor, distance and angle, and returns 1 when it
// has written a new state. A 0 leaves the caller free to go on with walking or wandering.
u32 TRex_Decide(GuestAddr trex) noexcept {
    const ObjectRecord& o = O(trex);
    const TRexWork& w = W(trex);
    const i32 a = SteerAngle(trex);
    const i32 abs_a = std::abs(a);
    const u32 f = Anim_FrameFlag(trex);
    const u32 d = o.zone_distance;
    const bool same = SameFloor(trex);
    // Makes the same-floor snatch pass less often in mode 1: R8() must be below 2 there, below 32
    // elsewhere.
    const u32 g = w.mode_word == 1 ? 2 : 32;
    // This is read from the player's hit marks, not the TRex's: in both places below it is the
    // player who is down when the TRex recoils.
    const bool lying = (O(PlayerObj()).hit_marks & 2) != 0;
    enum { kStep2, kStep3 } next = kStep3;
    // 1. The attack choice.
    if (o.zone_heading == 0 && w.wander_time == 0 && !Token() && w.attack_pause == 0) {
        if (!same) {
            if (d <= 4999) {
                if (abs_a <= 127) return Attack(trex, f << 24 | kTRexLunge);
                next = kStep2;
            } else if (d >= 5001 && d <= 11999 && f == 0 && abs_a <= 255) {
                if (R8() <= 3 && w.snatch_pause == 0) return Attack(trex, kTRexSnatch);
                next = kStep3;
            } else {
                next = kStep2;
            }
        } else if (d >= 3501 && d <= 5499 && abs_a <= 255 && R8() <= 15) {
            Attack(trex, f << 24 | kTRexCharge);
            // Clears what an earlier gate charge left set, so that ThinkCharge does not turn this
            // one toward a gate.
            Bit(trex, kTRexAtGate, false);
            return 1;
        } else if (d >= 5001 && d <= 11999) {
            if (f == 0 && abs_a <= 255 && R8() < g && w.snatch_pause == 0) return Attack(trex, kTRexSnatch);
            next = kStep3;
        } else if (d >= 2001 && d <= 4999 && abs_a <= 511) {
            u32 variant;
            if (R8() <= 31) {
                variant = R8() % 3;
            } else {
                variant = a <= 31 ? 1 : (a == 32 ? 2 : 0);
            }
            return Attack(trex, variant << 24 | kTRexBite);
        }
    }
    bool step4;
    if (next == kStep2) {
        // 2. A player on the ground is left alone.
        if (lying) {
            O(trex).state_word = kTRexRecoil;
            return 1;
        }
        step4 = true;
    } else {
        // 3. A lying TRex recoils first.
        if (lying) {
            O(trex).state_word = kTRexRecoil;
            return 1;
        }
        // On the same floor there is nothing left to do; the roar below is for a player on another
        // floor.
        if (same) return 0;
        step4 = true;
    }
    // 4. A roar while it waits close by.
    if (step4) {
        // A TRex that is free to attack does not roar. The roar fills the time while a wander, the
        // token or the pause holds it back and the player is within 4999.
        if (w.wander_time == 0 && !Token() && w.attack_pause == 0) return 0;
        if (d <= 4999) {
            O(trex).state_word = kTRexRoar;
            return 1;
        }
    }
    return 0;
}

u32 TRex_Script(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    if (W(trex).mode_word != 1) return 0;
    const u32 c = Gs().camera;
    // TRex_Event raises the cue at camera 12; the burst starts here, at the next think that asks.
    // kTRexBurstDone keeps it from starting again while the cue stays set.
    if (Has(trex, kTRexBurstCue) && !Has(trex, kTRexBurstDone)) {
        Bit(trex, kTRexBurstDone, true);
        o.state_word = kTRexBurst;
        o.hit_cooldown = 10;
        return 1;
    }
    auto appear = [&](i16 x, i16 y, i16 z, i16 yaw) {
        // Each scripted appearance is a snatch from a fixed place. It goes through Attack, so the
        // token is taken as for a chosen one, but neither the token nor snatch_pause is tested
        // first.
        Attack(trex, kTRexSnatch);
        o.x = x;
        o.y = y;
        o.z = z;
        o.yaw = yaw;
        return 1u;
    };
    if (c == 16 && !Has(trex, kTRexSecondDone)) {
        Bit(trex, kTRexSecondDone, true);
        return appear(5108, -1000, 1330, 0);
    }
    if (c <= 9 && Has(trex, kTRexBurstDone)) {
        // Clearing both bits re-arms the scene: the next time camera 12 is reached, the cue and
        // the burst can run again. kTRexSecondDone is not cleared, so the appearance at camera 16
        // is not repeated by this.
        Bit(trex, kTRexBurstDone | kTRexBurstCue, false);
        return appear(-5482, -1000, -23726, 3072);
    }
    return 0;
}

u32 TRex_Event(GuestAddr trex) noexcept {
    if (Has(trex, kTRexLying) && Pos_Hidden(Pos(trex)) == 0) {
        O(trex).state_word = 0x00030103;
        return 1;
    }
    if (Gs().camera == 12 && !Has(trex, kTRexBurstCue)) {
        // Only marks the cue. BeforeMain ignores the result, and the state changes later, in
        // TRex_Script.
        Bit(trex, kTRexBurstCue, true);
        return 1;
    }
    return 0;
}

// ---- Think routines ----------------------------------------------------------------

// Each think routine stops at the first call that changes the state: what
// follows would overwrite an attack just chosen and keep its token.

u32 TRex_ThinkStand(u32 trex) noexcept {
    if (O(trex).step != 1) return 0;
    Obj_TurnFromHead(trex, 35, Steer(trex));
    if (TRex_Script(trex) || TRex_Target(trex) || TRex_Decide(trex)) return 0;
    const u32 d = O(trex).zone_distance;
    // The walk starts beyond 6500 and ThinkWalk ends it at 5499 or less. Between the two, at 6000
    // say, the TRex keeps doing what it was doing, which stops it from flickering between both.
    // Variant 1 in the top byte asks the walk to carry on from the current frame.
    if (d > 6500) {
        O(trex).state_word = 0x01000101;
    } else if (d < 3000 && W(trex).wander_rest == 0) {
        TRex_ChooseWander(trex);
    }
    return 0;
}

u32 TRex_ThinkWalk(u32 trex) noexcept {
    const ObjectRecord& o = O(trex);
    const TRexWork& w = W(trex);
    if (o.step != 1) return 0;
    Obj_TurnFromHead(trex, 45, Steer(trex));
    if (TRex_Script(trex) || TRex_Target(trex)) return 0;
    const u32 d = o.zone_distance;
    const i32 abs_a = std::abs(SteerAngle(trex));
    // The walk has its own attack choice and does not call TRex_Decide: a walking bite on the same
    // floor from 2001 to 6999, or a snatch across floors.
    if (o.zone_heading == 0 && w.wander_time == 0 && !Token() && abs_a < 384 && w.attack_pause == 0) {
        const u32 f = Anim_FrameFlag(trex);
        if (SameFloor(trex)) {
            if (d >= 2001 && d <= 6999) {
                Attack(trex, (f << 24) + kTRexWalkBite);
                return 0;
            }
        } else if (f == 0 && abs_a < 256 && R8() < 32 && w.snatch_pause == 0) {
            Attack(trex, kTRexSnatch);
            return 0;
        }
    }
    if (d <= 5499) O(trex).state_word = 0x01000001;
    return 0;
}

u32 TRex_ThinkRoar(u32 trex) noexcept {
    if (O(trex).step == 1) Obj_TurnFromHead(trex, 35, Steer(trex));
    return 0;
}

u32 TRex_ThinkLook(u32 trex) noexcept {
    if (O(trex).step != 1) return 0;
    Obj_TurnFromHead(trex, 17, Steer(trex));
    // TRex_Look sets look_time and Timers counts it down; the look ends here, not with its looping
    // animation.
    if (W(trex).look_time == 0) O(trex).state_word = kTRexStand;
    return 0;
}

u32 TRex_ThinkSnatch(u32 trex) noexcept {
    // Turning stops at frame 40, well before the grab at frame 56, so the direction is settled by
    // then.
    if (Frame(trex) < 40) Obj_TurnFromHead(trex, 10, Steer(trex));
    return 0;
}

u32 TRex_ThinkBite(u32 trex) noexcept {
    if (O(trex).step != 1) return 0;
    const u32 c = Character();
    // In mode 2 the bite turns at half the rate against character 4 and those above 6.
    const i32 rate = W(trex).mode_word == 2 && (c == 4 || c > 6) ? 5 : 10;
    Obj_TurnFromHead(trex, rate, Steer(trex));
    return 0;
}

u32 TRex_ThinkWalkBite(u32 trex) noexcept {
    if (O(trex).step == 1) Obj_TurnFromHead(trex, 45, Steer(trex));
    return 0;
}

u32 TRex_ThinkCharge(u32 trex) noexcept {
    if (!Has(trex, kTRexAtGate)) return 0;
    // The unsigned cast turns a negative gate into a large number, so a single comparison rejects
    // both ends of the range.
    const u32 k = static_cast<u16>(W(trex).gate);
    if (k < 3) Obj_TurnFromHead(trex, 35, kTRexGatePoints + 8 * k);
    return 0;
}

// ---- Act routines ------------------------------------------------------------------

u32 TRex_Stand(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        u32 key;
        if (o.variant == 1) {
            // Coming from the walk, the frame is scaled from its 64-frame cycle to the stand's 94
            // so the legs stay in phase. Keys are four frames apart: walk frame 32 gives 47, plus
            // 3 is 50, so key 12. It must be worked out before Anim_Start replaces the frame.
            key = (((u32{o.anim_frame} * 94 >> 6) + 3) % 94) >> 2;
        } else {
            key = Anim_FrameFlag(trex) != 0 ? 15 : 3;
        }
        FirstStep(trex, true);
        Anim_Start(trex, 0, key, kAnimLoop, 20);
        Bit(trex, kTRexLooks, true);
        return 0;
    }
    if (o.step != 1) return 0;
    SpeedToward(trex, kSpeedStep, 63);
    Anim_Step(trex);
    Footsteps(trex, 11, 60);
    return 0;
}

u32 TRex_Walk(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        u32 key;
        if (o.variant == 1) {
            // The reverse of the stand's scaling: stand frame 47 gives 32, plus 3 is 35, so key 8.
            // The mask wraps the end of the cycle: frame 93 gives 63, then 66, then key 16, which
            // becomes 0.
            key = (((u32{o.anim_frame} * 64 / 94) + 3) >> 2) & 15;
        } else {
            key = Anim_FrameFlag(trex) != 0 ? 13 : 4;
        }
        FirstStep(trex, true);
        Anim_Start(trex, 1, key, kAnimLoop, 20);
        Bit(trex, kTRexLooks, true);
        return 0;
    }
    if (o.step != 1) return 0;
    SpeedToward(trex, kSpeedStep, 190);
    Anim_Step(trex);
    Footsteps(trex, 10, 40);
    return 0;
}

u32 TRex_Roar(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, Anim_FrameFlag(trex) != 0 ? 3 : 4, 4, 72, 20);
        Bit(trex, kTRexLooks, true);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(trex);
    if (Frame(trex) == 17) TRex_ShakeFlash(trex);
    if (end) o.state_word = kTRexLook;
    return 0;
}

u32 TRex_Look(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, Anim_FrameFlag(trex) != 0 ? 8 : 7, 0, kAnimLoop, 20);
        Bit(trex, kTRexLooks, true);
        // The look lasts 10 to 19 counts.
        W(trex).look_time = static_cast<i16>(R8() % 10 + 10);
        return 0;
    }
    if (o.step == 1) Anim_Step(trex);
    return 0;
}

u32 TRex_Snatch(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, 5, 0, kAnimRootMotion, 20);
        Bit(trex, kTRexLooks | kTRexPushing, false);
        Bit(trex, kTRexSnatching, true);
        Flash_Play(trex, 0x65BA10);
        // Holds back the snatches chosen by Decide and ThinkWalk, counted from the start of this
        // one.
        W(trex).snatch_pause = 240;
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(trex);
    const u32 f = Frame(trex);
    if (f == 56) {
        o.flags &= ~kObjTargetable;
        Shake_Set(3, 0, 28);
        const GuestAddr pl = PlayerObj();
        const ObjectRecord& p = O(pl);
        // The grab is tested on this one frame. It fails on a player in state 2 or 5, one with hit
        // mark bit 0, or when grabs are switched off; the tint below is set either way.
        if (p.state != 2 && p.state != 5 && !(p.hit_marks & 1) && Flag_Check(kFlagNoGrabAttacks) == 0) {
            Player_Hold(trex, 0, rid::Anim_Step);
            Anim_Start(pl, AnimEntry(trex, 32), 0, kAnimRootMotion, 0);
            // Written after Player_Hold, which was given the plain animation step, so that
            // TRex_PlSnatched is the routine left in place.
            Gs().hold_routine = rid::TRex_PlSnatched;
        }
        GameState& gs = Gs();
        gs.tint[0] = gs.tint[1] = gs.tint[2] = 128;
        gs.tint_extra[0] = gs.tint_extra[1] = 0;
    }
    // True for frames 56 to 79. TRex_PlSnatched reads the bit on the held player and pushes him
    // along meanwhile.
    Bit(trex, kTRexPushing, f > 55 && f < 80);
    if (end) {
        Enemy_BiteOff(trex);
        o.state_word = kTRexStand;
        // This is the sign for TRex_PlSnatched to go over to the player's second animation.
        Bit(trex, kTRexSnatching, false);
    }
    return 0;
}

u32 TRex_Recoil(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, 6, 0, kAnimRootMotion, 20);
        Bit(trex, kTRexLooks, false);
        return 0;
    }
    if (o.step == 1 && Advance(trex)) {
        Enemy_BiteOff(trex);
        o.state_word = kTRexStand;
    }
    return 0;
}

u32 TRex_Burst(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    switch (o.step) {
        case 0:
            FirstStep(trex, true);
            Bit(trex, kTRexLooks, false);
            Anim_Start(trex, 1, 0, kAnimLoop, 20);
            o.flags |= 0x60;
            break;
        case 1:
            // The scene overrides the player as the steering target: the TRex heads for this fixed
            // point until it has passed x = 3000 and z = -22000.
            AtPoint(10000, -1000, -24500, [&](GuestAddr p) { Zone_TrackPoint(trex, p); });
            Obj_TurnToPoint(trex, 35, Steer(trex));
            SpeedToward(trex, kSpeedStep, 190);
            Anim_Step(trex);
            Footsteps(trex, 10, 40);
            if (o.x > 3000 && o.z < -22000) {
                o.step = 2;
                Anim_Start(trex, 2, 0, kAnimRootMotion, 20);
                Flash_Play(trex, 0x65B9FC);
                Effect_Attach(trex, 0x659CC0);
                o.hit_marks = static_cast<i16>(o.hit_marks | 4);
                // From here the animation's root motion carries the TRex, so the walking speed has
                // to go.
                MoveZero(trex);
                o.flags |= kObjNoWalls;
            }
            break;
        case 2: {
            AtPoint(6000, 0, -15000, [&](GuestAddr p) { Obj_TurnToPoint(trex, 35, p); });
            const bool end = Advance(trex);
            Footsteps(trex, 28, 31);
            // Heights are negative upward, so a positive y would be below the ground floor. The
            // descent from the upper layer is held at 0.
            if (o.y > 0) o.y = 0;
            if (end) {
                o.hit_marks = static_cast<i16>(o.hit_marks & ~4);
                o.y = 0;
                o.floor_layer = 0;
                Anim_Set(trex, 1, 0, kAnimLoop, 0);
                o.hit_cooldown = 0;
                // Takes back the 0x60 set at step 0. The cooldown above likewise undoes the 10
                // that TRex_Script wrote when it started the burst.
                o.flags &= ~0x70u;
                o.state_word = kTRexStand;
            }
            break;
        }
        default: break;
    }
    return 0;
}

u32 TRex_Bite(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        // Three bites, animations 11 to 13; a larger variant falls back to the last. TRex_BiteHit
        // limits it the same way, so effect and animation stay paired.
        const u32 v = o.variant < 3 ? o.variant : 2;
        Anim_Start(trex, 11 + v, 0, kAnimRootMotion, 20);
        Bit(trex, kTRexLooks, false);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(trex);
    ShakeAt(trex, 13, 60);
    // The bite is ended by frame number, from 75 on, rather than by the end of its animation.
    if (Frame(trex) > 74) {
        Enemy_BiteOff(trex);
        o.state_word = kTRexStand;
    }
    return 0;
}

u32 TRex_WalkBite(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, o.variant != 0 ? 18 : 19, 7, kAnimRootMotion, 10);
        Bit(trex, kTRexLooks, false);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(trex);
    ShakeAt(trex, 18, 50);
    if (end) {
        Enemy_BiteOff(trex);
        o.state_word = kTRexStand;
    }
    return 0;
}

u32 TRex_Charge(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, o.variant != 0 ? 16 : 14, 0, kAnimRootMotion, 20);
        Bit(trex, kTRexLooks, false);
        return 0;
    }
    if (o.step != 1 && o.step != 2) return 0;
    // Step 2 is entered from TRex_ChargeHit when the player is seized. The pair is locked together
    // up to frame 14: if a wall shifted the player by 30 in x, the TRex moves by 30 too and the
    // player is put back on it.
    if (o.step == 2 && Frame(trex) <= 14) {
        // The bitten player is carried: the TRex takes the player's wall
        // shift, the player the TRex's place.
        ObjectRecord& p = O(PlayerObj());
        o.x = static_cast<i16>(o.x + p.wall_dx);
        o.y = static_cast<i16>(o.y + p.wall_dy);
        o.z = static_cast<i16>(o.z + p.wall_dz);
        p.x = o.x;
        p.y = o.y;
        p.z = o.z;
        p.yaw = o.yaw;
    }
    if (Advance(trex)) {
        Enemy_BiteOff(trex);
        o.state_word = kTRexStand;
        // Cleared with the end of the charge, so that a later charge at the player can seize
        // again.
        Bit(trex, kTRexGateCharge, false);
    }
    return 0;
}

u32 TRex_Lunge(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    if (o.step == 0) {
        FirstStep(trex, false);
        Anim_Start(trex, o.variant != 0 ? 21 : 20, 0, kAnimRootMotion, 20);
        Bit(trex, kTRexLooks, false);
        return 0;
    }
    if (o.step != 1) return 0;
    SpeedToward(trex, kSpeedStep, 0);
    if (Advance(trex)) {
        Enemy_BiteOff(trex);
        // Unlike the other attacks the lunge leads into a roar, with the token already given back.
        o.state_word = kTRexRoar;
    }
    return 0;
}

// ---- Attack hits ---------------------------------------------------------------------

void TRex_BiteDamage(GuestAddr trex, GuestAddr flash, GuestAddr effect, u32 back, u32 front) noexcept {
    Flash_Play(trex, flash);
    // The flash is played for every character, the attached effect for all but character 3.
    if (Character() != 3) Effect_Attach(trex, effect);
    // The same facing within a quarter turn: the player has its back to the TRex.
    if (PlayerFacesAway(trex)) {
        Player_Hurt(trex, back, 2, 10);
    } else {
        Player_Hurt(trex, front, 1, 0);
    }
}

u32 TRex_BiteHit(u32 trex) noexcept {
    if (O(trex).step != 1) return 0;
    static constexpr GuestAddr kEffects[3] = {0x65855C, 0x658678, 0x658794};
    TRex_BiteDamage(trex, 0x65BA4C, kEffects[O(trex).variant < 3 ? O(trex).variant : 2], 250, 200);
    return 0;
}

u32 TRex_WalkBiteHit(u32 trex) noexcept {
    if (O(trex).step != 1) return 0;
    TRex_BiteDamage(trex, 0x65BA84, O(trex).variant != 0 ? 0x65915C : 0x658FC8, 250, 220);
    return 0;
}

u32 TRex_LungeHit(u32 trex) noexcept {
    if (O(trex).step != 1) return 0;
    TRex_BiteDamage(trex, 0x65BA98, O(trex).variant != 0 ? 0x659484 : 0x6592F0, 300, 250);
    return 0;
}

u32 TRex_ChargeHit(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    // Besides the set-up step this shuts out step 2, so a player already seized is not hit or
    // seized a second time.
    if (o.step != 1) return 0;
    const bool v = o.variant != 0;
    if (Flag_Check(kFlagNoGrabAttacks) != 0 || Has(trex, kTRexGateCharge)) {
        TRex_BiteDamage(trex, 0x65BA5C, v ? 0x658C78 : 0x658928, 250, 250);
        return 0;
    }
    // The player is seized and carried.
    o.step = 2;
    // The variant picks a matching pair: TRex animation 17 goes with the player's entry 35, and 15
    // with 34. Changing one side alone would put the two out of step.
    Anim_Start(trex, v ? 17 : 15, 0, kAnimRootMotion, 2);
    Flash_Play(trex, 0x65BA6C);
    Effect_Attach(trex, v ? 0x658D94 : 0x658A44);
    o.flags &= ~kObjTargetable;
    MoveZero(trex);
    const GuestAddr pl = PlayerObj();
    Player_Hold(trex, 250, rid::TRex_PlBitten);
    Anim_Set(pl, AnimEntry(trex, v ? 35 : 34), 0, kAnimRootMotion, 0);
    Effect_Attach(pl, 0x659B7C);
    Player_Bleed(500);
    ObjectRecord& p = O(pl);
    p.flags |= 0x120;
    // TRex_PlBitten clears this flag again, along with the 0x120 flags set above; a seizure that
    // ended some other way would have to do the same.
    Flag_Set(kFlagCameraTickOff, 1);
    // The player is moved onto the TRex first, and the links, matrix and walls are brought up to
    // date after that, so the wall test works from the new place.
    p.x = o.x;
    p.y = o.y;
    p.z = o.z;
    p.yaw = o.yaw;
    Obj_SyncLinks(pl);
    Obj_UpdateMatrix(pl);
    Obj_CollideWalls(pl);
    return 0;
}

// ---- Hold routines on the player ---------------------------------------------------------

u32 TRex_PlSnatched(u32 player) noexcept {
    ObjectRecord& p = O(player);
    const GuestAddr t = HolderOf(player);
    if (t == 0) return 0;
    Obj_TurnToPoint(player, 560, Pos(t));
    // Variant 0 is the snatch itself, variant 1 the animation that follows it. The change comes
    // when TRex_Snatch clears kTRexSnatching, not when the player's first animation runs out.
    if (p.variant == 0) {
        Anim_Step(player);
        if (!Has(t, kTRexSnatching)) {
            p.variant = 1;
            Anim_Start(player, AnimEntry(t, 33), 0, kAnimRootMotion, 0);
        } else if (Has(t, kTRexPushing)) {
            // The push follows the TRex's facing, 10 a frame, and the walls are tested right after
            // it so the player is not left inside one.
            PushAlong(player, O(t).yaw, 10);
            Obj_CollideWalls(player);
        }
    } else if (Anim_Step(player) != 0) {
        Anim_Set(player, 22, 0, kAnimLoop, 10);
        Player_AnimReset();
    }
    return 0;
}

u32 TRex_PlBitten(u32 player) noexcept {
    ObjectRecord& p = O(player);
    if (p.variant != 0) return 0;
    const GuestAddr t = HolderOf(player);
    // The camera is released from frame 20 on, before the hold is over. The second clear below
    // covers the end of the animation.
    if (p.anim_frame > 19) Flag_Set(kFlagCameraTickOff, 0);
    if (Anim_Step(player) == 0) return 0;
    p.flags &= ~0x120u;
    Flag_Set(kFlagCameraTickOff, 0);
    // A quarter turn, its side chosen by the TRex's variant; without a holder it is -1024. The
    // player and his first part get the same turn, and the mask keeps both in 0 to 4095: 3500 +
    // 1024 becomes 428, and 100 - 1024 becomes 3172.
    const i32 turn = t != 0 && O(t).variant != 0 ? 1024 : -1024;
    if (p.parts != 0) {
        PartRecord& first = PartAt(p.parts);
        first.yaw = static_cast<i16>((first.yaw + turn) & 4095);
    }
    p.yaw = static_cast<i16>((p.yaw + turn) & 4095);
    Anim_Set(player, 13, 0, 0, 0);
    Obj_UpdateMatrix(player);
    p.state_word = 0x00030302;
    return 0;
}

// ---- Data and routine table ----------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_trex) {
    // Shape lists, 12-byte entries {x, y, z, radius, half-height, part, more}.
    // Modes 0 and 2 take the species' lists; of mode 1's only the parts and
    // the spheres' radii are known: offsets 0, a sphere's half height its
    // radius, a cylinder and a body record of radius 0 push nothing.
    auto put = [&](GuestAddr a, std::initializer_list<std::array<u16, 3>> es) {
        u32 n = 0;
        for (const auto& e : es) {
            // The flag shares a half with the part: the first sphere, part 2, is stored as 0x0102,
            // the last, part 16, as 0x0010.
            const u16 more = ++n < es.size() ? 1 : 0;
            b.halves(a, {0, 0, 0, e[0], e[1], static_cast<u16>(e[2] | more << 8)});
            a += 12;
        }
    };
    b.bytes(kTRexCylinders, kRexCylinderRows, sizeof kRexCylinderRows);
    put(kTRexCylinders1, {{0, 0, 0}});
    b.words(kTRexCylinders1 + 12, {0});
    b.bytes(kTRexBody, &kRexWallRow, sizeof kRexWallRow);
    b.words(kTRexBody + sizeof kRexWallRow, {0, 0, 0, 0, 0});
    b.bytes(kTRexSpheres, kRexSphereRows, sizeof kRexSphereRows);
    put(kTRexSpheres1, {{900, 900, 2}, {675, 675, 3}, {1050, 1050, 0}, {600, 600, 16}});
    // The gate quads are not known: all zero, and the gate test skips them.
    b.words(kTRexGateQuads + 16 * 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Four halves for each gate, x, y, z and a filler, to match the step of 8 bytes in TRex_Target
    // and ThinkCharge.
    b.halves(kTRexGatePoints, {8506, 0, static_cast<u16>(-5919), 0, static_cast<u16>(-2168), 0, 1370, 0,
                               static_cast<u16>(-3068), 0, 4070, 0});
    // All the tables are one run of ids, read through fixed addresses into it. Adding or dropping
    // an id would shift every table behind it, so an action without a routine keeps its place with
    // Nothing. The position within the think, act and attack-hit runs is the action number: the
    // bite is entry 8 in each.
    b.ids(kTRexMain,
          {rid::TRex_Init, rid::TRex_Normal, rid::TRex_Hit, rid::TRex_Die, rid::Generic_Step,
           // think
           rid::TRex_ThinkStand, rid::TRex_ThinkWalk, rid::TRex_ThinkRoar, rid::TRex_ThinkLook, rid::TRex_ThinkSnatch,
           rid::Nothing, rid::Nothing, rid::Nothing, rid::TRex_ThinkBite, rid::TRex_ThinkWalkBite,
           rid::TRex_ThinkCharge, rid::Nothing,
           // act
           rid::TRex_Stand, rid::TRex_Walk, rid::TRex_Roar, rid::TRex_Look, rid::TRex_Snatch, rid::TRex_Recoil,
           rid::TRex_Burst, rid::TRex_Stagger, rid::TRex_Bite, rid::TRex_WalkBite, rid::TRex_Charge, rid::TRex_Lunge,
           // hit (its fifth entry, Nothing, is the first of die)
           rid::TRex_Damage, rid::TRex_Flinch, rid::TRex_FlinchHard, rid::TRex_Reel,
           // die
           rid::Nothing, rid::TRex_Down, rid::TRex_Dead, rid::TRex_Dead,
           // attack-hit
           rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing,
           rid::Nothing, rid::TRex_BiteHit, rid::TRex_WalkBiteHit, rid::TRex_ChargeHit, rid::TRex_LungeHit});
}

// Makes the routines callable by id. The two hold routines are in none of the tables above; they
// are reached through the ids that Snatch and ChargeHit hand out, so they must be listed here as
// well.
VSN_ROUTINE_TABLE(creatures_trex, VSN_ROUTINE(TRex_Handler), VSN_ROUTINE(TRex_Init), VSN_ROUTINE(TRex_Normal),
                  VSN_ROUTINE(TRex_Hit), VSN_ROUTINE(TRex_Die), VSN_ROUTINE(TRex_ThinkStand),
                  VSN_ROUTINE(TRex_ThinkWalk), VSN_ROUTINE(TRex_ThinkRoar), VSN_ROUTINE(TRex_ThinkLook),
                  VSN_ROUTINE(TRex_ThinkSnatch), VSN_ROUTINE(TRex_ThinkBite), VSN_ROUTINE(TRex_ThinkWalkBite),
                  VSN_ROUTINE(TRex_ThinkCharge), VSN_ROUTINE(TRex_Stand), VSN_ROUTINE(TRex_Walk),
                  VSN_ROUTINE(TRex_Roar), VSN_ROUTINE(TRex_Look), VSN_ROUTINE(TRex_Snatch), VSN_ROUTINE(TRex_Recoil),
                  VSN_ROUTINE(TRex_Burst), VSN_ROUTINE(TRex_Stagger), VSN_ROUTINE(TRex_Bite),
                  VSN_ROUTINE(TRex_WalkBite), VSN_ROUTINE(TRex_Charge), VSN_ROUTINE(TRex_Lunge),
                  VSN_ROUTINE(TRex_Damage), VSN_ROUTINE(TRex_Flinch), VSN_ROUTINE(TRex_FlinchHard),
                  VSN_ROUTINE(TRex_Reel), VSN_ROUTINE(TRex_Down), VSN_ROUTINE(TRex_Dead), VSN_ROUTINE(TRex_BiteHit),
                  VSN_ROUTINE(TRex_WalkBiteHit), VSN_ROUTINE(TRex_ChargeHit), VSN_ROUTINE(TRex_LungeHit),
                  VSN_ROUTINE(TRex_PlSnatched), VSN_ROUTINE(TRex_PlBitten));
