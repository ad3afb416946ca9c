// The Pt2 (object kind 24, area 0): the Ptera's flight with slower turns and
// a yaw kept across the z axis, a drift along z that bursts after a wall
// contact, a swoop whose glide ends only in the hover, a peck and a claw pass
// of 2 damage, one knock reaction for every blow, and a fall that scores
// combo points (see ptera.h).
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_services.h"
#include "creatures/ptera.h"
#include "creatures/scoring.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/floors.h"
#include "gfx/core/motion_math.h"
#include "world/object_motion.h"
#include "world/objects.h"

using namespace creature_kit;

namespace {

constexpr i16 kPt2Speed = 600;
constexpr u32 kFloorMask = 64;

FlyerView& W(GuestAddr a) noexcept { return FlyerAt(a); }
u32 Frame(GuestAddr f) noexcept { return O(f).anim_frame; }
void Set(GuestAddr f, u32 state_word) noexcept { O(f).state_word = state_word; }
// The swoop, the hover and the strikes hold the drift off for the frame.
void NoDrift(GuestAddr f) noexcept { W(f).view.own_bits |= kFlyerNoDrift; }

// Before the position is saved: the flash count-down and the drift back on.
void PreSave(GuestAddr f) noexcept {
    CountDown(O(f).hit_cooldown);
    // The swoop, hover, peck and claw set the bit again each frame, so Drift finds it only while
    // one of them is running.
    W(f).view.own_bits &= ~kFlyerNoDrift;
}

void MeasureFloor(GuestAddr f) noexcept {
    // Flyer_Limits takes this value as the floor when it clamps y and works out the cruising
    // height, so it has to be measured afresh each frame.
    O(f).shadow_height = static_cast<i16>(Floor_Height(Pos(f), Pos(f), kFloorMask, 0));
}

// The drift along z, right after main: fast while a burst runs (until past z
// 18000), slow otherwise; a wall contact on the near side starts a burst.
void Drift(GuestAddr f) noexcept {
    ObjectRecord& o = O(f);
    FlyerView& w = W(f);
    if (w.view.own_bits & kFlyerNoDrift) return;
    const GuestAddr speed = f + kFlyerViewAt + offsetof(FlyerView, drift_speed);
    if (w.drift_burst != 0) {
        w.drift_burst = static_cast<i16>(w.drift_burst - 1);
        // At 30 a frame the drift needs 24 frames to go from 100 to 800, and as many to settle
        // back once the burst is over.
        Value_Approach(speed, 30, 800);
        if (o.z > 18000) w.drift_burst = 0;
    } else {
        Value_Approach(speed, 30, 100);
    }
    o.z = static_cast<i16>(o.z + w.drift_speed);
    // Tested after the move, so a burst drawn here takes effect on the next frame. It lasts 90 to
    // 153 frames, and a new contact during a burst draws the length afresh.
    if (Flyer_WallPushed(f) && o.z < 0) w.drift_burst = static_cast<i16>((R8() & 63) + 90);
}

// Without the scare and the accumulator: the hover delay alone counts down.
void Timers(GuestAddr f) noexcept {
    Flyer_Limits(f);
    Ptera_Timer(f);
    // Pt2_ThinkFly sets the delay to 0 or 30, and Pt2_ThinkSwoop refuses the hover until it is
    // back at 0.
    CountDown(W(f).hover_delay);
}

}  // namespace

// The hooks put the Pt2's own behaviour around the shared creature frame: PreSave clears the drift
// hold before main can set it, MeasureFloor supplies the floor, and Drift obeys the hold after
// main. The counts match the table sections at the end: 8 actions and 4 hit entries.
constexpr CreatureFamily kPt2Family{.name = "Pt2",
                                    .kind = 24,
                                    .tables = {kPt2Main, kPt2Think, kPt2Act, kPt2HitTab, kPt2DieTab, kPt2AttackHitTab},
                                    .actions = 8,
                                    .hit_entries = 4,
                                    .character_flag = kFlyerViewAt + offsetof(FlyerView, character_flag),
                                    .prev_state = kPrevStateLateAt,
                                    .pre_save = PreSave,
                                    .before_main = MeasureFloor,
                                    .post_main = Drift,
                                    .timer = Timers,
                                    .reports = VSN_CREATURE_REPORTS("Pt2")};

u32 Pt2_Type(u32 pt2) noexcept {
    Pt2_Handler(pt2);
    return 0;
}

void Pt2_Handler(GuestAddr pt2) noexcept { Creature_FrameOf(pt2, kPt2Family); }

u32 Pt2_Init(u32 pt2) noexcept {
    Flyer_StartUp(pt2, {24, kPt2Cylinders, kPt2Body, kPt2Spheres, kPt2Model, kPt2Anims, 23});
    return 0;
}

u32 Pt2_Normal(u32 pt2) noexcept {
    Creature_Normal(pt2, kPt2Family);
    return 0;
}

u32 Pt2_Hit(u32 pt2) noexcept {
    Creature_Hit(pt2, kPt2Family);
    return 0;
}

u32 Pt2_Die(u32 pt2) noexcept {
    Creature_Die(pt2, kPt2Family);
    return 0;
}

// With false a wall contact does not end the approach; only the height or the timeout does.
u32 Pt2_SteerTo(GuestAddr pt2, u32 speed, i32 rate) noexcept { return Flyer_SteerTo(pt2, speed, rate, false); }

// The yaw rate grows by 2 a frame, so the full rate of 40 takes 20 frames, against 8 with the
// Ptera's step of 5.
void Pt2_Steer(GuestAddr pt2) noexcept { Flyer_Steer(pt2, 2, 13); }

// ---- Think ------------------------------------------------------------------------------

u32 Pt2_ThinkFly(u32 pt2) noexcept {
    ObjectRecord& o = O(pt2);
    FlyerView& w = W(pt2);
    if (o.step == 0) return 0;
    const GuestAddr aim = Scratch_Alloc(8);
    const u32 s = Flyer_AimPoint(pt2, aim);
    const i32 a = Angle_DiffTo(Pos(pt2), aim, o.yaw);
    Scratch_Free(8);
    // The squared distance puts the aim point more than 10000 and less than 15000 away. The draw
    // is taken only inside that band and the token is looked at last, so reordering the tests
    // would change how many random numbers are used.
    if (s >= 100000001u && s <= 224999999u && R8() < 64 && !Token()) {
        Enemy_BiteOn(pt2);
        w.hover_delay = R8() >= 64 ? 0 : 30;
        Set(pt2, kFlyerSwoop);
        return 0;
    }
    // While the hold runs the current turn is kept; the swoop test above is not held up by it.
    if (w.hold_timer != 0) {
        w.hold_timer = static_cast<i16>(w.hold_timer - 1);
        return 0;
    }
    if (std::abs(a) >= 96 || Flyer_WallPushed(pt2)) {
        o.variant = a < 0 ? 2 : 1;
    } else {
        o.variant = 0;
    }
    if (R8() > 64) {
        w.hold_timer = static_cast<i16>((R8() & 63) + 30);
    } else {
        Set(pt2, kFlyerRise);
    }
    return 0;
}

u32 Pt2_ThinkSwoop(u32 pt2) noexcept {
    ObjectRecord& o = O(pt2);
    FlyerView& w = W(pt2);
    if (o.step == 0) return 0;
    Obj_TurnToPoint(pt2, 40, Pos(PlayerObj()));
    Flyer_Slide(pt2);
    if (o.step != 3) return 0;
    if (std::abs(Flyer_AngleToPlayer(pt2)) < 96 && w.hover_delay == 0 && w.cooldown == 0) {
        Enemy_BiteOn(pt2);
        Set(pt2, kFlyerPerch);
    } else {
        // No distance or time is tested, so the glide waits here for as long as the angle, the
        // delay or the cooldown forbids the hover.
        w.hold_timer = static_cast<i16>(w.hold_timer + 1);
    }
    return 0;
}

u32 Pt2_ThinkPerch(u32 pt2) noexcept {
    if (O(pt2).step != 0) Obj_TurnToPoint(pt2, 40, Pos(PlayerObj()));
    return 0;
}

// ---- Act ---------------------------------------------------------------------------------

u32 Pt2_Fly(u32 pt2) noexcept {
    ObjectRecord& o = O(pt2);
    if (o.step == 0) {
        Flyer_FlyStart(pt2, 23, kPt2Speed);
    } else {
        Advance(pt2);
    }
    Pt2_Steer(pt2);
    // The yaw stays within 1792..2304 (toward -z), coming back by 40 a frame.
    const i32 yaw = o.yaw;
    // The range is 2048 give or take 256. Yaw 2400 becomes 2360, 2330 becomes 2304 because only 26
    // are left, and 100 climbs to 140. Coming after the steering, this has the last word on the
    // yaw.
    if (yaw > 2304 || yaw < 1792) {
        const i32 limit = yaw > 2304 ? 2304 : 1792;
        const i32 step = std::abs(limit - yaw) < 40 ? std::abs(limit - yaw) : 40;
        o.yaw = static_cast<i16>(yaw > limit ? yaw - step : yaw + step);
    }
    return 0;
}

u32 Pt2_Rise(u32 pt2) noexcept {
    Flyer_Rise(pt2, 28, kPt2Speed);
    return 0;
}

u32 Pt2_Swoop(u32 pt2) noexcept {
    ObjectRecord& o = O(pt2);
    FlyerView& w = W(pt2);
    if (o.step == 0) {
        Flyer_Level(pt2);
        o.step = 1;
        MoveZero(pt2);
        Start(pt2, 32, 0, 64, 10);
        // The dive ends about 3000 above the height the player has now; his later moves do not
        // change that.
        w.hold[1] = O(PlayerObj()).y;
        w.hold_timer = 0;
        w.timeout = 150;
        // Flyer_Slide adds this quarter turn to the direction of the player, so the lowest bit of
        // the draw decides which way round him it goes.
        w.swoop_side = (R8() & 1) ? 1024 : -1024;
    } else {
        // Animation 33 ends the dive and 34 is the glide; false lets the dive go on through a wall
        // contact.
        Flyer_Swoop(pt2, {32, 33, 34, false});
    }
    NoDrift(pt2);
    return 0;
}

u32 Pt2_Perch(u32 pt2) noexcept {
    ObjectRecord& o = O(pt2);
    FlyerView& w = W(pt2);
    Flyer_Level(pt2);
    NoDrift(pt2);
    if (o.step == 0) {
        o.step = 1;
        Start(pt2, 35, 0, 64, 10);
        w.strike_frame = 16;
        return 0;
    }
    Advance(pt2);
    if (o.step != 1 || Frame(pt2) < static_cast<u32>(w.strike_frame)) return 0;
    // The target is taken once, 700 above the player's height and as far ahead as he is; the
    // strikes then steer to this stored point.
    Ptera_HoldPoint(pt2, pt2 + kFlyerHoldAt, 0, -700, 0);
    // If the player is no longer lined up, the token is given back here, so it is not held through
    // the climb.
    if (std::abs(Flyer_AngleToPlayer(pt2)) >= 96) {
        Enemy_BiteOff(pt2);
        Set(pt2, kFlyerRise);
    } else {
        // 25000000 is 5000 squared: nearer than that it pecks, from 5000 on it claws.
        Set(pt2, Dist2_XZ(Pos(pt2), pt2 + kFlyerHoldAt) < 25000000 ? kFlyerPeck : kFlyerClaw);
    }
    return 0;
}

namespace {
constexpr u32 kBoth = kObjNoWalls | kObjNoObjTest;
constexpr StrikeSpec kPt2Peck{.approach_anim = 30,
                              .strike_anim = 31,
                              .timeout = 150,
                              .forward = kPt2Speed,
                              .flags_on = kBoth,
                              .speed = 500,
                              .rate = 100,
                              .walls_end = false};
// The low rate gives a long run-up: 700 at 20 a frame takes 35 frames. Flyer_Claw starts no second
// animation and sets no forward speed, hence the two zeros.
constexpr StrikeSpec kPt2Claw{.approach_anim = 23,
                              .strike_anim = 0,
                              .timeout = 150,
                              .forward = 0,
                              .flags_on = kBoth,
                              .speed = 700,
                              .rate = 20,
                              .walls_end = false};
}  // namespace

u32 Pt2_Peck(u32 pt2) noexcept {
    Flyer_Peck(pt2, kPt2Peck);
    NoDrift(pt2);
    return 0;
}

u32 Pt2_Claw(u32 pt2) noexcept {
    Flyer_Claw(pt2, kPt2Claw);
    NoDrift(pt2);
    return 0;
}

u32 Pt2_PeckHit(u32 pt2) noexcept {
    // Effect 0 attaches nothing. Back and front both cost 2, so only the last two arguments of
    // Player_Hurt depend on the side.
    Flyer_StrikeHit(pt2, 0, 0x65D6E4, 2, 2);
    return 0;
}

u32 Pt2_ClawHit(u32 pt2) noexcept {
    Flyer_StrikeHit(pt2, 0, 0x65D6D4, 2, 2);
    return 0;
}

// ---- Damage, reactions, death ----------------------------------------------------------------

namespace {

u32 TwiceForHeavy(GuestAddr f, u32 d) noexcept { return O(f).knock_class == 4 ? d * 2 : d; }
// Every blow knocks it.
void Choose(GuestAddr f) noexcept { Set(f, kFlyerKnock); }
void Fresh(GuestAddr f) noexcept { W(f).hover_delay = 0; }
u8 Flash(GuestAddr f, bool) noexcept { return O(f).knock_class == 4 ? 5 : 10; }

constexpr DamageRules kPt2Rules{.window = WindowRule::kUnlessPrevNormal0,
                                .modify = TwiceForHeavy,
                                .choose = Choose,
                                .flash = Flash,
                                .fresh_death_marks_only = true,
                                .window_event = false,
                                .fresh = Fresh,
                                .plain = PlainLoss::kNone,
                                .kill = KillRoutine::kNone,
                                .score_hit_fresh = false};

// Filled by position: two pairs of animation and effect, two frame marks, the dying state, and the
// move given on leaving for the climb.
constexpr KnockSpec kKnock{38, 0x65D2BC, 36, 0x65CDB4, 30, 30, kFlyerDying, {0, -57, 161}};
constexpr KnockSpec kKnockHard{39, 0x65D400, 37, 0x65CF48, 15, 44, kFlyerDyingHard, {0, -95, 190}};

}  // namespace

u32 Pt2_Damage(u32 pt2) noexcept {
    Creature_Damage(pt2, kPt2Family, kPt2Rules);
    return 0;
}

u32 Pt2_Knock(u32 pt2) noexcept {
    Flyer_Knock(pt2, kKnock);
    return 0;
}

u32 Pt2_KnockHard(u32 pt2) noexcept {
    Flyer_Knock(pt2, kKnockHard);
    return 0;
}

u32 Pt2_Dying(u32 pt2) noexcept {
    ObjectRecord& o = O(pt2);
    Flyer_Level(pt2);
    if (o.step == 0) {
        o.step = 1;
        Start(pt2, 25, 0, 0, 5);
        o.flags = (o.flags & ~kObjTargetable) | kObjNoObjTest;
        o.move[2] = o.root_move[2];
        Combo_Kill(o.kind);
    } else if (o.step == 1) {
        // No landing: over ground the floor clamp holds the body while it fades.
        Flyer_Fall(pt2, 29, 5, 75);
    }
    Obj_DeathFade(pt2);
    return 0;
}

// ---- Data and routine table ----------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_pt2) {
    const u32 N = rid::Nothing;
    b.ids(kPt2Main, {rid::Pt2_Init, rid::Pt2_Normal, rid::Pt2_Hit, rid::Pt2_Die, rid::Generic_Step});
    Flyer_Shapes(b, kPt2Cylinders, kPt2Body, kPt2Spheres, 500, 2500, 1000);
    // One list fills 32 consecutive slots: 8 think, 8 act, 4 hit, 4 die and 8 attack-hit. An
    // action keeps its index across think, act and attack-hit, so the peck is 4 in both act and
    // attack-hit; adding or removing an entry shifts every section behind it.
    b.ids(kPt2Think, {rid::Pt2_ThinkFly, N, rid::Pt2_ThinkSwoop, rid::Pt2_ThinkPerch, N, N, N, N,
                      // act
                      rid::Pt2_Fly, rid::Pt2_Rise, rid::Pt2_Swoop, rid::Pt2_Perch, rid::Pt2_Peck, rid::Pt2_Claw, N, N,
                      // hit
                      rid::Pt2_Damage, rid::Pt2_Knock, rid::Pt2_KnockHard, N,
                      // die
                      N, rid::Pt2_Dying, rid::Pt2_Dying, rid::Pt2_Dying,
                      // attack-hit
                      N, N, N, N, rid::Pt2_PeckHit, rid::Pt2_ClawHit, N, N});
}

// The Pt2 routines named by id in the tables above all have their entry here, so a new one needs
// both.
VSN_ROUTINE_TABLE(creatures_pt2, VSN_ROUTINE(Pt2_Type), VSN_ROUTINE(Pt2_Init), VSN_ROUTINE(Pt2_Normal),
                  VSN_ROUTINE(Pt2_Hit), VSN_ROUTINE(Pt2_Die), VSN_ROUTINE(Pt2_ThinkFly), VSN_ROUTINE(Pt2_ThinkSwoop),
                  VSN_ROUTINE(Pt2_ThinkPerch), VSN_ROUTINE(Pt2_Fly), VSN_ROUTINE(Pt2_Rise), VSN_ROUTINE(Pt2_Swoop),
                  VSN_ROUTINE(Pt2_Perch), VSN_ROUTINE(Pt2_Peck), VSN_ROUTINE(Pt2_Claw), VSN_ROUTINE(Pt2_Damage),
                  VSN_ROUTINE(Pt2_Knock), VSN_ROUTINE(Pt2_KnockHard), VSN_ROUTINE(Pt2_Dying), VSN_ROUTINE(Pt2_PeckHit),
                  VSN_ROUTINE(Pt2_ClawHit));
