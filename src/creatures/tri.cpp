// The Tri family: start-up, frame, phases, steering, the attack choice,
// actions, attack hits, damage, reactions, death, dust and debris (see the
// header).
#include "creatures/tri.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"

using namespace creature_kit;

// ---- The phase table ------------------------------------------------------------

constexpr TriPhaseRow kTriPhaseRows[30] = {
    {0x1FC, false, {50, 60, 60, 60, 70, 70}},
    {0x200, false, {3000, -6000, -10000, -6000, -7000, -10000}},
    {0x202, false, {4000, 4000, 2000, 4000, 4000, 2000}},
    {0x204, false, {60, 60, 80, 90, 90, 30}},
    {0x206, false, {600, 600, 600, 600, 600, 600}},
    {0x208, false, {16, 24, 32, 24, 32, 32}},
    {0x20A, false, {255, 128, 128, 128, 64, 128}},
    {0x20C, false, {0, 128, 0, 128, 255, 0}},
    {0x20E, false, {1, 1, 1, 128, 255, 255}},
    {0x210, false, {1, 1, 1, 1000, -1000, -1000}},
    {0x212, false, {1, 1, 1, -4000, -5000, -5000}},
    {0x214, false, {1, 1, 1, -4000, -5000, -5000}},
    {0x216, false, {1, 1, 1, -2000, -4000, -4000}},
    {0x218, false, {1, 1, 1, 20, 20, 20}},
    {0x21A, false, {4, 4, 4, 10, 10, 4}},
    {0x21C, true, {400, 600, 700, 500, 700, 700}},
    {0x21E, true, {300, 500, 700, 400, 600, 700}},
    {0x220, true, {500, 600, 700, 600, 800, 700}},
    {0x222, true, {1, 1, 1, 600, 800, 800}},
    {0x224, true, {200, 300, 700, 400, 400, 700}},
    {0x226, true, {200, 200, 700, 200, 400, 700}},
    {0x228, true, {-200, -200, -200, -200, -200, -200}},
    {0x22A, true, {-100, -100, -500, -100, -100, -500}},
    {0x22C, true, {-100, -100, -100, -100, -100, -100}},
    {0x22E, true, {1, 1, 1, -200, -200, -200}},
    {0x230, false, {-10000, -10000, -8000, -11000, -11000, -8000}},
    {0x232, false, {-9000, -9000, -8000, -10000, -10000, -8000}},
    {0x234, false, {-12000, -12000, -8000, -12000, -13000, -8000}},
    {0x236, false, {2000, 4000, 3000, 4000, 4000, 3000}},
    {0x238, false, {700, 700, 1100, 300, 500, 1100}},  // the one i32 row
};
// Shortest weave interval of each phase: Tri_Phase adds 0 to 29 to it, so phase 0 weaves for 30 to
// 59 frames between changes of side and phase 1 for 60 to 89.
constexpr i16 kTriWeaveBase[kTriPhases] = {30, 60, 32, 60, 30, 32};

namespace {

// The row at this offset is stored as 32 bits, all the others as 16, and Tri_Phase tells them
// apart by this value alone.
constexpr u32 kToleranceAt = 0x238;
constexpr u32 kDebrisSound = 98;
constexpr u8 kDustType = 3, kDebrisType = 20;
constexpr i16 kFarZ = -31000;    // the steering targets lie far down the road
constexpr i32 kOffRoad = 23000;  // past it the Tri is off the road, or gone
constexpr i32 kSideOut = 128;
constexpr i32 kTurnRate = 10;
// With whole-number squares these mean nearer than 8000 (8000 squared is 64000000) and nearer than
// 10000.
constexpr u32 kNear2 = 63999999, kFar2 = 99999999;  // squared distances of the full flinch
constexpr u16 kHitDamage = 200, kDeathPoints = 3000;

TriWork& W(GuestAddr a) noexcept { return TriAt(a); }
bool Has(GuestAddr t, u32 b) noexcept { return (W(t).view.own_bits & b) != 0; }
// The mask may hold several bits; they are set or cleared together, as Tri_Damage does with
// kTriLooks | kTriWindow.
void Bit(GuestAddr t, u32 b, bool on) noexcept {
    W(t).view.own_bits = on ? (W(t).view.own_bits | b) : (W(t).view.own_bits & ~b);
}
// These bits lie in the shared creature word, not in one Tri's work, so what one Tri sets here the
// other reads: the second part, the lead, the first death.
bool Scene(u32 b) noexcept { return (CreatureBits() & b) != 0; }
void SceneSet(u32 b) noexcept { CreatureBits_Put(CreatureBits() | b); }
bool SecondPart() noexcept { return Scene(kTriSecondPart); }
i16& Speed(GuestAddr t) noexcept { return O(t).move[2]; }
u32 Frame(GuestAddr t) noexcept { return O(t).anim_frame; }

// The straight x/z distance to the player, as the tint and the dust take it.
i32 PlayerDistance(GuestAddr t) noexcept { return SquareRoot0(static_cast<i32>(Dist2_XZ(Pos(t), Pos(PlayerObj())))); }
// min(d x factor >> 45, cap): the 64-bit product of the distance shading.
i32 Shade(i32 d, i64 factor, i32 cap) noexcept {
    // Both factors are scaled so that the cap is reached at a distance of 30000: 37529996896 gives
    // 16 at 15000 and 32 at 30000, 150119987584 gives 64 and 128. The product needs 64 bits, since
    // the factors alone exceed 32.
    return static_cast<i32>(std::min<i64>((static_cast<i64>(d) * factor) >> 45, cap));
}

i32 RandomSide() noexcept { return (R8() & 1) != 0 ? kSideOut : -kSideOut; }

// Back to weaving: steer mode 2, the side given, no lateral speed, the weave
// timer reloaded.
void Weave(GuestAddr t, i32 side) noexcept {
    // Callers set state_word themselves. The reloaded timer makes the given side last a whole
    // interval unless the Tri reaches the weave_x limit first.
    TriWork& w = W(t);
    w.steer_mode = 2;
    w.side = static_cast<i16>(side);
    w.lateral = 0;
    w.weave_timer = w.p.weave_interval;
}

// Step 0 of an act: step 1, the local x and y move zeroed (the speed stays).
void FirstStep(GuestAddr t) noexcept {
    O(t).step = 1;
    O(t).move[0] = 0;
    O(t).move[1] = 0;
}

// The after action that ends a charge or a gore.
void AfterEntry(GuestAddr t, i32 side) noexcept {
    // Tri_Recover gives the token back before the state changes, so another attack can be chosen
    // while this Tri is in its after action. after_time is counted down in Timers and ends
    // Tri_After at 0.
    TriWork& w = W(t);
    Tri_Recover(t);
    Speed(t) = static_cast<i16>(Speed(t) / 2);
    O(t).state_word = kTriAfter;
    w.after_time = w.p.after_time;
    Weave(t, side);
}

// An attack chosen with the token taken.
u32 Attack(GuestAddr t, u32 state_word) noexcept {
    // The returned 1 passes through Tri_Steer to Tri_ThinkRun, which then skips Tri_Decide. Each
    // attack must end in Tri_Recover, which undoes Enemy_BiteOn.
    Enemy_BiteOn(t);
    O(t).state_word = state_word;
    return 1;
}

// The side that leads back to the middle: Tri_Steer turns +128 into -lateral_target, so a Tri at
// positive x is moved toward smaller x. An x of 0 counts as positive.
i32 SideOfX(GuestAddr t) noexcept { return O(t).x < 0 ? -kSideOut : kSideOut; }

// The position moves by the animation's root step turned by the angles, twice.
void RootMotionTwice(GuestAddr t) noexcept {
    ObjectRecord& o = O(t);
    // One scratch block holds the matrix and, behind it, 8 bytes for the turned vector.
    // Scratch_Free must be given the same size, so keep both sums equal and put no return between
    // them.
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix) + 8);
    const GuestAddr v = m + sizeof(GeomMatrix);
    RotMatrix(t + offsetof(ObjectRecord, pitch), m);
    ApplyMatrixSV(m, t + offsetof(ObjectRecord, root_move), v);
    o.x = static_cast<i16>(o.x + 2 * g_i16(v + 0));
    o.y = static_cast<i16>(o.y + 2 * g_i16(v + 2));
    o.z = static_cast<i16>(o.z + 2 * g_i16(v + 4));
    Scratch_Free(sizeof(GeomMatrix) + 8);
}

}  // namespace

// ---- Start-up ------------------------------------------------------------------

u32 Tri_Init(u32 tri) noexcept {
    // Sets up the record and leaves the Tri in its run action, following the player (steer mode
    // 0). The phase parameters are not loaded here but by the first Tri_Phase, called from
    // PostMain.
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    w.variant = o.spawn_param;
    o.flags = kObjActive | kObjViewTest | kObjTargetable;
    Creature_SetHp(tri, 9);
    o.cylinders_b = kTriCylinders;
    o.cylinders_a = kTriWall;
    o.hit_spheres = kTriSpheres;
    MoveZero(tri);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    Model_Setup(tri, kTriModel);
    o.anim_set = kTriAnims;
    Anim_Start(tri, 0, 0, kAnimLoop, 3);
    Obj_SetShadow(tri, 0, 8096, 8096);
    Head_Reset(tri);
    o.head_part = 12;
    o.head_160 = 8;
    o.pitch_step = 21;
    o.yaw_step = 32;
    o.pitch_limit = 0;
    o.yaw_limit = 512;
    o.look_slot = 0;
    o.look_part = Gs().game_type != 0 ? 0 : 7;
    Bit(tri, kTriLooks, true);
    o.state_word = kTriRun;
    o.draw_flags = 3;
    w.steer_mode = 0;
    // The first Tri starts at phase 0, those that start after kTriSecondPart is set at 3.
    w.phase = SecondPart() ? 3 : 0;
    // No phase equals -1, so the first Tri_Phase is bound to see a change and copy the whole
    // parameter column.
    w.loaded_phase = -1;
    o.shadow |= 0x20;
    Obj_UpdateMatrix(tri);
    Obj_SavePos(tri);
    return 0;
}

// ---- The frame ----------------------------------------------------------------

namespace {

// The Tri's flash frames run out twice as fast: the player's handler counts
// them down too.
void PreSave(GuestAddr t) noexcept { CountDown(O(t).hit_cooldown); }

// After main and before the matrix: the carry, the variant-1 tint from the
// position before the local move, and the phase.
void PostMain(GuestAddr t) noexcept {
    ObjectRecord& o = O(t);
    if (!Has(t, kTriNoCarry)) o.z = static_cast<i16>(o.z + kTriCarry);
    if (W(t).variant == 1) {
        // Green and blue run from 96 at distance 0 to 128 at 30000 and beyond (112 at 15000) while
        // red stays 128, so the model turns redder as it comes near.
        const u8 c = static_cast<u8>(Shade(PlayerDistance(t), 37529996896LL, 32) + 96);
        for (GuestAddr a = o.parts; a != 0; a = PartAt(a).next) {
            PartRecord& part = PartAt(a);
            part.r = 128;
            part.g = c;
            part.b = c;
        }
    }
    // Runs after the frame's actions, so a phase change caused by a hit reaches speeds and limits
    // only from the next frame on.
    Tri_Phase(t);
}

void AfterMain(GuestAddr t) noexcept { Tri_Dust(t); }

// The attack pause, then the count-downs; the lead is free again when the
// lead hold has just come down to 1.
void Timers(GuestAddr t) noexcept {
    // The lead bit is cleared only on the step from 2 to 1, so a lead hold has to be loaded with
    // at least 2 to pass through it. It is cleared once and not at every low value, because by
    // then the other Tri may have taken the lead.
    TriWork& w = W(t);
    Tri_Timer(t);
    CountDown(w.flinch_tally);
    CountDown(w.roar_pause);
    CountDown(w.after_time);
    CountDown(w.weave_timer);
    const i16 hold = w.lead_hold;
    CountDown(w.lead_hold);
    CountDown(w.fall_back);
    if (hold == 2 && w.lead_hold == 1) CreatureBits_Put(CreatureBits() & ~kTriLeadTaken);
}

}  // namespace

// Binds the shared creature code to this family. The counts describe the rows in the image table
// below: six entries for think, act and attack-hit, four for hit. A new action must change both
// places. WeakenOther also compares against kind.
constexpr CreatureFamily kTriFamily{.name = "Tri",
                                    .kind = 9,
                                    .tables = {kTriMain, kTriThink, kTriAct, kTriHitTab, kTriDieTab, kTriAttackHitTab},
                                    .actions = 6,
                                    .hit_entries = 4,
                                    .character_flag = kTriWorkAt + offsetof(TriWork, character_flag),
                                    .head_limit = 1280,
                                    .head = HeadAim::kAngle,
                                    .floor_level = true,
                                    .token_release = true,
                                    .prev_state = kPrevStateAt,
                                    .pre_save = PreSave,
                                    .post_main = PostMain,
                                    .after_main = AfterMain,
                                    .timer = Timers,
                                    .reports = VSN_CREATURE_REPORTS("Tri")};

// This handler and the three routines after it only pass kTriFamily to the shared code, which
// reaches the Tri's own routines through the tables and hooks named there.
u32 Tri_Handler(u32 tri) noexcept {
    Creature_FrameOf(tri, kTriFamily);
    return 0;
}

u32 Tri_Normal(u32 tri) noexcept {
    Creature_Normal(tri, kTriFamily);
    return 0;
}

u32 Tri_Hit(u32 tri) noexcept {
    Creature_Hit(tri, kTriFamily);
    return 0;
}

u32 Tri_Die(u32 tri) noexcept {
    Creature_Die(tri, kTriFamily);
    return 0;
}

// Counts first and reloads second, so the pause stays at its full 20 (difficulty 0) or 10 frames
// while the player is in state 2 or 5 or has hit mark bit 0, and runs down only after that.
// Tri_Decide starts nothing until it is 0.
void Tri_Timer(GuestAddr tri) noexcept {
    TriWork& w = W(tri);
    if (w.attack_pause != 0) w.attack_pause -= 1;
    const ObjectRecord& p = O(PlayerObj());
    if (p.state == 2 || p.state == 5 || (p.hit_marks & 1)) {
        w.attack_pause = Gs().progress.difficulty == 0 ? 20 : 10;
    }
}

// The counterpart of Attack, used at the end of each attack and when a fresh hit breaks one off. A
// leader loses its own lead bit at once, but kTriLeadTaken stays set until Timers has run the hold
// down, so the other Tri can't take the lead in between.
void Tri_Recover(GuestAddr tri) noexcept {
    Enemy_BiteOff(tri);
    if (Has(tri, kTriLead)) {
        Bit(tri, kTriLead, false);
        W(tri).lead_hold = W(tri).p.lead_hold;
    }
}

// Derives the phase from health and the scene bits on each call, but copies the parameter column
// only when the phase differs from the loaded one.
void Tri_Phase(GuestAddr tri) noexcept {
    const ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    const i32 hp = o.health, max = o.max_health;
    i16 phase;
    if (!SecondPart()) {
        // With a maximum of 3000 this gives phase 2 below 1000, phase 1 from 1000 to 2249 and
        // phase 0 from 2250 up.
        phase = hp < max / 3 ? 2 : (hp < 3 * max / 4 ? 1 : 0);
    } else {
        // The bit is shared, so one Tri below two thirds moves the other to phase 4 as well. Phase
        // 5 is tested first and wins once one has died.
        if (hp < 2 * max / 3) SceneSet(kTriBelowTwoThirds);
        phase = Scene(kTriOneDied) ? 5 : (Scene(kTriBelowTwoThirds) ? 4 : 3);
    }
    w.phase = phase;
    if (phase != w.loaded_phase) {
        for (const TriPhaseRow& r : kTriPhaseRows) {
            // Rows marked carry get the same kTriCarry that PostMain adds to z, so row 0x21C in
            // phase 0 becomes 400 + kTriCarry.
            const i32 v = r.value[phase] + (r.carry ? kTriCarry : 0);
            if (r.offset == kToleranceAt) {
                g_set_u32(tri + r.offset, static_cast<u32>(v));
            } else {
                g_set_i16(tri + r.offset, static_cast<i16>(v));
            }
        }
    }
    // Drawn on every call and not only on a phase change, so successive reloads of the weave timer
    // differ in length.
    w.p.weave_interval = static_cast<i16>(R8() % 30 + kTriWeaveBase[phase]);
    w.loaded_phase = phase;
}

// ---- Steering and the attack choice ----------------------------------------------------

namespace {

// Only x matters for the aim: the point lies at z -31000, so a change of x turns the Tri only a
// little while it is far from that point.
void Target(GuestAddr t, i32 x) noexcept {
    TriWork& w = W(t);
    w.target[0] = static_cast<i16>(x);
    w.target[1] = 0;
    w.target[2] = kFarZ;
}

// The weave; true when it changed the mode and ends the steering.
bool Weaving(GuestAddr t) noexcept {
    ObjectRecord& o = O(t);
    TriWork& w = W(t);
    if (w.weave_timer == 0) {
        w.weave_timer = w.p.weave_interval;
        // Variant 1 takes its side from object record 1 while no Tri has died: that object at
        // negative x gives -128, which moves this Tri toward positive x, so the two keep to
        // opposite sides. Otherwise the side simply flips.
        if (w.variant == 1 && !Scene(kTriOneDied)) {
            w.side = static_cast<i16>(O(Gs().objects + kObjectSize).x < 0 ? -kSideOut : kSideOut);
        } else {
            w.side = static_cast<i16>(w.side == kSideOut ? -kSideOut : kSideOut);
        }
    }
    // The edges come after the timer and overrule it: at or beyond weave_x on either side the Tri
    // is sent back inward, even if the side was chosen this frame.
    if (o.x <= -w.p.weave_x) w.side = -kSideOut;
    if (o.x >= w.p.weave_x) w.side = kSideOut;
    // Action 1 is Tri_After, which has to keep weaving, so neither this exit nor the forced one
    // below applies to it. The draws are repeated each frame while z is under weave_z, and the
    // lane is tried before following.
    if (o.z < w.p.weave_z && o.action != 1) {
        if (static_cast<i32>(R8()) < w.p.to_lane) {
            w.steer_mode = 3;
            return true;
        }
        if (static_cast<i32>(R8()) < w.p.to_follow) {
            w.steer_mode = 0;
            return true;
        }
    }
    // Beyond z -10000 weaving always stops: the lane if the Tri is more than half a lane from the
    // middle, following the player if not.
    if (o.z < -10000 && o.action != 1) {
        w.steer_mode = std::abs(o.x) > w.p.lane / 2 ? 3 : 0;
        return true;
    }
    return false;
}

}  // namespace

// Returns 1 only when mode 6 has started the swerve. Modes 0 and 1 follow the player's x, 2
// weaves, 3 keeps to a lane, 4 leaves the road sideways, 5 runs along beside it and 6 comes back
// in. A mode changed here takes effect in the next call.
u32 Tri_Steer(GuestAddr tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    const i32 ax = std::abs(o.x);
    switch (w.steer_mode) {
        case 0:
        case 1:
            w.side = 0;
            Target(tri, O(PlayerObj()).x);
            // Phase 0 stays on the player's x; later phases move to the lane once the Tri is more
            // than half a lane out. The target is already set, so this frame still turns to the
            // player.
            if (w.phase != 0 && ax > w.p.lane / 2) w.steer_mode = 3;
            break;
        case 2:
            // On a mode change the sideways move and the turn are left out for this frame.
            if (Weaving(tri)) return 0;
            break;
        case 3:
            w.side = 0;
            Target(tri, o.x < 0 ? -w.p.lane : w.p.lane);
            break;
        case 4:
            // The opposite sign of SideOfX: the Tri is driven outward, away from the middle, until
            // it passes 23000.
            w.side = static_cast<i16>(o.x <= 0 ? kSideOut : -kSideOut);
            if (ax >= 8001 && ax <= 11999) {
                Tri_Debris(tri, o.x > 0 ? 1 : 0);
                // Debris comes in each frame spent between 8001 and 11999, but the sound only once
                // per exit; Tri_After clears the bit when it starts the next one.
                if (!Has(tri, kTriDebrisSound)) {
                    Bit(tri, kTriDebrisSound, true);
                    Se_Play(tri, kDebrisSound);
                }
            }
            if (ax > kOffRoad) w.steer_mode = 5;
            break;
        case 5:
            w.side = 0;
            Target(tri, o.x < 0 ? -20000 : 20000);
            // The draw is made only inside the z window, one per frame, so the time spent beside
            // the road varies.
            if (w.p.along_lower < o.z && o.z < w.p.along_upper && static_cast<i32>(R8()) < w.p.come_back) {
                w.steer_mode = 6;
            }
            break;
        case 6: {
            w.side = static_cast<i16>(SideOfX(tri));
            if (o.z < w.p.back_lowest) o.z = w.p.back_lowest;
            if (ax <= 12999) {
                // The sign of the angle to the player picks the variant: 0 or less sets the top
                // byte of the state word to 1, and Tri_Swerve then plays animation 5 instead of 4.
                const i32 a = Angle_DiffTo(Pos(tri), Pos(PlayerObj()), o.yaw);
                return Attack(tri, a <= 0 ? 0x01000000u | kTriSwerve : kTriSwerve);
            }
            break;
        }
        default: break;
    }
    // A positive side means a move toward smaller x, hence the minus sign. Side 0 brings the
    // lateral speed back to 0 instead of cutting it off.
    const i32 want = w.side == kSideOut ? -w.p.lateral_target : (w.side == -kSideOut ? w.p.lateral_target : 0);
    Value_Approach(tri + kTriWorkAt + offsetof(TriWork, lateral), 40, want);
    o.x = static_cast<i16>(o.x + w.lateral);
    if (w.side != 0) {
        // In units of 4096 to a full turn, 2048 is straight down the road and a side of 128 leans
        // the heading by 11.25 degrees.
        TurnToward(tri, 2048 + w.side, kTurnRate);
    } else {
        Obj_TurnToPoint(tri, kTurnRate, tri + kTriWorkAt + offsetof(TriWork, target));
    }
    return 0;
}

u32 Tri_Decide(GuestAddr tri) noexcept {
    const ObjectRecord& o = O(tri);
    const TriWork& w = W(tri);
    // One attack at a time: the token, this Tri's lead hold and the pause after the player was hit
    // each block the choice. The swerve from steer mode 6 doesn't pass through here.
    if (w.lead_hold != 0 || Token() || w.attack_pause != 0) return 0;
    const i32 m = w.steer_mode;
    if (m > 2) {
        // Of the modes above 2 only the lane leads to an attack, the gore. Variant 1, for x at or
        // below 0, plays the other animation.
        if (m == 3 && o.z < w.p.gore_z) return Attack(tri, o.x <= 0 ? 0x01000000u | kTriGore : kTriGore);
        return 0;
    }
    // Mode 1 is what Tri_Roar leaves behind, so a roar is followed by a charge and not by a second
    // roar. The random draw comes last and is made only while all other conditions hold.
    if (m != 1 && o.z >= 10001 && o.z <= 12999 && w.roar_pause == 0 && static_cast<i32>(R8()) < w.p.roar_chance) {
        return Attack(tri, kTriRoar);
    }
    // After a roar the charge has its own distance, charge_z1.
    if (o.z < (m == 1 ? w.p.charge_z1 : w.p.charge_z)) return Attack(tri, kTriCharge);
    return 0;
}

// ---- Think and act ----------------------------------------------------------------

u32 Tri_ThinkRun(u32 tri) noexcept {
    // Nothing is steered until the action has done its step 0. A 1 from Tri_Steer means the state
    // word already holds an attack, which Tri_Decide must not replace.
    if (O(tri).step != 0 && Tri_Steer(tri) == 0) Tri_Decide(tri);
    return 0;
}

u32 Tri_ThinkAfter(u32 tri) noexcept {
    // Set in each frame, so the after action can only weave. Tri_Decide isn't called, so no attack
    // starts from here.
    W(tri).steer_mode = 2;
    if (O(tri).step != 0) Tri_Steer(tri);
    return 0;
}

// The table uses this for the roar and the charge; swerve and gore have Nothing there and so
// aren't turned toward the player.
u32 Tri_Face(u32 tri) noexcept {
    Obj_TurnToPoint(tri, kTurnRate, Pos(PlayerObj()));
    return 0;
}

u32 Tri_Run(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    if (o.step == 0) {
        FirstStep(tri);
        Anim_Start(tri, 0, 0, kAnimLoop, 5);
        Bit(tri, kTriLooks, true);
        return 0;
    }
    Advance(tri);
    // In the second part the first Tri under lead_z takes the lead. The other reloads its
    // fall_back in each frame it is under that line, so it keeps dropping back until it is behind
    // it and the count has run out.
    if (SecondPart() && o.z < w.p.lead_z) {
        if (Has(tri, kTriLead) || !Scene(kTriLeadTaken)) {
            Bit(tri, kTriLead, true);
            SceneSet(kTriLeadTaken);
        } else {
            w.fall_back = w.p.fall_back;
        }
    }
    if (w.fall_back != 0) {
        // Falling back changes the speed in steps of 60 instead of the usual 20 and overrides the
        // mode's own speed.
        SpeedToward(tri, 60, w.p.fall_speed);
        return 0;
    }
    i32 target;
    switch (w.steer_mode) {
        case 1: target = w.p.run1; break;
        case 2: target = w.p.run2; break;
        case 3: target = w.p.run3; break;
        // Beside the road the Tri stops advancing at along_lower, the lower end of the window in
        // which mode 5 can turn to coming back.
        case 5: target = o.z > w.p.along_lower ? w.p.run5 : 0; break;
        default: target = w.p.run0; break;
    }
    SpeedToward(tri, 20, target);
    return 0;
}

u32 Tri_After(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    if (o.step == 0) {
        FirstStep(tri);
        Anim_Start(tri, 0, 0, kAnimLoop | kAnimRootMotion, 5);
        Bit(tri, kTriLooks, true);
        return 0;
    }
    Advance(tri);
    SpeedToward(tri, 20, w.p.after_speed);
    if (w.after_time != 0) return 0;
    o.state_word = kTriRun;
    // Variant 0 and phase 5 always go back to weaving; the rest may leave the road. Mode 4
    // survives because the state is already the run, whose think routine doesn't force mode 2.
    if (w.variant != 0 && R8() >= 64 && w.phase != 5) {
        w.steer_mode = 4;
        Bit(tri, kTriDebrisSound, false);
    } else {
        Weave(tri, RandomSide());
    }
    return 0;
}

u32 Tri_Roar(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    if (o.step == 0) {
        FirstStep(tri);
        Anim_Start(tri, 1, 0, kAnimRootMotion, 5);
        Bit(tri, kTriLooks, false);
        // Loaded at the start of the roar, so the pause also counts through the roar itself.
        w.roar_pause = w.p.roar_pause;
        return 0;
    }
    const bool end = Advance(tri);
    SpeedToward(tri, 20, w.p.roar_speed);
    if (end) {
        Tri_Recover(tri);
        o.state_word = kTriRun;
        // Mode 1 follows the player like mode 0, but with speed run1 and charge distance
        // charge_z1.
        w.steer_mode = 1;
    }
    return 0;
}

u32 Tri_Swerve(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    if (o.step == 0) {
        FirstStep(tri);
        Anim_Start(tri, o.variant == 1 ? 5 : 4, 0, kAnimRootMotion, 5);
        Bit(tri, kTriLooks, false);
        return 0;
    }
    const bool end = Advance(tri);
    const u32 f = Frame(tri);
    if (f == 10) Se_Play(tri, kDebrisSound);
    // Debris follows the sound of frame 10 for frames 11 to 24. A Tri at positive x throws it
    // toward smaller x, that is toward the road.
    if (f >= 11 && f <= 24) Tri_Debris(tri, o.x > 0 ? 1 : 0);
    SpeedToward(tri, 20, w.p.run0);
    RootMotionTwice(tri);
    if (end) {
        Tri_Recover(tri);
        o.state_word = kTriRun;
        Weave(tri, RandomSide());
    }
    return 0;
}

namespace {

// The charge and the gore: the hit window opens with the counter timer, which
// counts while the window stays open.
u32 Lunge(GuestAddr t, u32 anim, i32 timer, i32 speed, bool gore) noexcept {
    ObjectRecord& o = O(t);
    TriWork& w = W(t);
    if (o.step == 0) {
        FirstStep(t);
        Anim_Start(t, anim, 0, kAnimRootMotion, 5);
        Bit(t, kTriLooks, false);
        Bit(t, kTriWindow, true);
        w.counter_timer = timer;
        return 0;
    }
    const bool end = Advance(t);
    // Tells Tri_Damage how far the attack has got when a hit lands. It stops when the window bit
    // is cleared, by Gored or by a fresh hit, and may fall below 0 in a long animation.
    if (Has(t, kTriWindow)) w.counter_timer -= 1;
    SpeedToward(t, 40, speed);
    // A gore comes from the lane, so it ends by weaving back to the middle; a charge picks either
    // side.
    if (end) AfterEntry(t, gore ? SideOfX(t) : RandomSide());
    return 0;
}

}  // namespace

u32 Tri_Charge(u32 tri) noexcept { return Lunge(tri, 3, 22, W(tri).p.run0, false); }

// run3 is also the run speed of the lane mode, the one mode a gore is chosen from, so the Tri
// keeps its pace.
u32 Tri_Gore(u32 tri) noexcept { return Lunge(tri, O(tri).variant == 1 ? 5 : 4, 16, W(tri).p.run3, true); }

// ---- Attack hits ----------------------------------------------------------------

namespace {

u32 Gored(GuestAddr t, GuestAddr flash) noexcept {
    // Step 1 means the lunge has done its set-up; a contact in step 0 is ignored.
    if (O(t).step != 1) return 0;
    Player_Hurt(t, 150, 1, 0);
    Flash_Play(t, flash);
    // Closing the window also freezes the counter timer. The cooldown is written after Player_Hurt
    // so that the 10 is what remains.
    Bit(t, kTriWindow, false);
    O(PlayerObj()).hit_cooldown = 10;
    return 0;
}

}  // namespace

u32 Tri_ChargeHit(u32 tri) noexcept { return Gored(tri, kTriChargeFlash); }
u32 Tri_GoreHit(u32 tri) noexcept { return Gored(tri, kTriGoreFlash); }

// ---- Damage ----------------------------------------------------------------

namespace {

// The first counter index whose threshold the timer reaches; a timer run
// below 0 reaches none and takes the last.
u8 CounterIndex(i32 timer) noexcept {
    // The first match wins, so the thresholds have to fall from index to index for the later ones
    // to be reached at all.
    for (u8 k = 0; k < kTriCounters; ++k) {
        if (timer >= kTriCounterThreshold[k]) return k;
    }
    return kTriCounters - 1;
}

// The other Tri of the second part drops to a third of its maximum; only a
// live record of the Tri's kind counts.
void WeakenOther(GuestAddr t) noexcept {
    // The pair uses object slots 1 and 2. Health is only ever lowered: with a maximum of 3000,
    // 2500 becomes 1000 and 700 stays.
    const GuestAddr other = Gs().objects + kObjectSize * (Slot(t) == 1 ? 2 : 1);
    ObjectRecord& b = O(other);
    if (!(b.flags & kObjActive) || b.kind != kTriFamily.kind) return;
    const i32 third = b.max_health / 3;
    if (b.health > third) b.health = static_cast<i16>(third);
}

}  // namespace

// Works out damage and reaction first, with each later step overriding the earlier ones, then
// applies them. The order is part of the rules: a counter beats a plain flinch, phase 5 turns even
// a knock into a flinch but keeps the counter's damage, and a dead Tri ignores all of these.
u32 Tri_Damage(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    const bool window = (o.fight_flags & kFightWindow) != 0;
    // 1. Every hit counts 200 and is a light flinch ...
    u32 damage = kHitDamage;
    Bit(tri, kTriLight, true);
    w.flinch_tally += kHitDamage;
    o.state_word = kTriFlinch;
    // 2. ... but a full one close by.
    const u32 d2 = Dist2_XZ(Pos(tri), Pos(PlayerObj()));
    // Below 8000 every hit is a full flinch; from there to 10000 only when the tally exceeds the
    // tolerance. With 700 in phase 0 the fourth quick hit does it (800), with 300 in phase 3 the
    // second (400). Timers lets the tally run down between hits.
    if (d2 <= kFar2 && (w.flinch_tally > w.p.tolerance || d2 <= kNear2)) {
        w.flinch_tally = 0;
        Bit(tri, kTriLight, false);
    }
    // 3. A hit while knocked: half the last counter's damage, its points again.
    const u32 prev = w.prev_state;
    // The index was stored by an earlier hit, so it is limited here before it is used on the two
    // counter tables.
    const u32 k_last = std::min<u32>(w.counter_index, kTriCounters - 1);
    // State 2 with action 2 is Tri_Knock, read from the state before this hit because state_word
    // was overwritten above.
    if ((prev & 0xFF) == 2 && ((prev >> 8) & 0xFF) == 2) {
        Bit(tri, kTriLight, false);
        o.state_word = kTriFlinch;
        Score_Hit(tri, kTriCounterPoints[k_last]);
        damage = kTriCounterDamage[k_last] / 2;
    }
    // 4. A counter hit in its own hit window.
    if (window) {
        w.counter_index = CounterIndex(w.counter_timer);
        damage = kTriCounterDamage[w.counter_index];
        o.state_word = kTriKnock;
    }
    // 5. The sliding flinch of phase 5, the short knock of phase 2.
    Bit(tri, kTriSlide, false);
    if (w.phase == 5) {
        Bit(tri, kTriSlide, true);
        Bit(tri, kTriLight, false);
        o.state_word = kTriFlinch;
    }
    Bit(tri, kTriShortKnock, false);
    // Light makes a flinch end from frame 2 on; the short knock ends at frame 35 instead of 45 and
    // keeps a sixth of the speed.
    if (w.phase == 2) Bit(tri, kTriShortKnock | kTriLight, true);
    // 6. A dead Tri keeps its state.
    if (Has(tri, kTriDead)) o.state_word = prev;
    const u8 flash = o.knock_class == 4 ? 5 : 10;  // the shot's hit kind
    if (o.state == 2 && o.step == 0) {
        // 7. A fresh reaction takes the whole blow.
        Player_Release(tri);
        // A hit can land in the middle of an attack. Without this the Tri would keep the token and
        // the lead, and no other attack could be chosen.
        Tri_Recover(tri);
        o.move[0] = 0;
        o.move[1] = 0;
        w.lateral = 0;
        Bit(tri, kTriLooks | kTriWindow, false);
        if (window) Score_Event(tri);
        o.health = HpLess(o.health, damage);
        o.hit_cooldown = flash;
        // Death needs health below 0; exactly 0 doesn't start it. In the first part the Tri runs
        // off instead of dying, and no death points are given.
        if (o.health < 0) {
            Bit(tri, kTriDead, true);
            if (SecondPart()) {
                o.flags &= ~kObjTargetable;
                // The action is the reaction just chosen, 1 or 2, and both entries of the die row
                // lead to Tri_Dead.
                o.state_word = 3u | static_cast<u32>(o.action) << 8;
                if (!Scene(kTriOneDied)) {
                    // Set before the other Tri is weakened and only at the first death. It also
                    // puts the survivor in phase 5.
                    SceneSet(kTriOneDied);
                    WeakenOther(tri);
                }
                Score_Hit(tri, kDeathPoints);
            } else {
                o.state_word = kTriRunOff;
            }
        } else if (window) {
            Score_Hit(tri, kTriCounterPoints[w.counter_index]);
        }
    } else {
        // 8. A plain hit: a fifth, never below 1.
        o.health = HpLess(o.health, damage / 5);
        o.hit_cooldown = flash;
        if (o.health <= 0) o.health = 1;
    }
    // 9. The new state works in this same frame.
    Creature_Run(tri, kTriFamily, kTabMain, o.state);
    return 0;
}

// ---- Reactions and death ----------------------------------------------------------

namespace {

void FacePlayer(GuestAddr t) noexcept { Obj_TurnToPoint(t, kTurnRate, Pos(PlayerObj())); }

}  // namespace

u32 Tri_Flinch(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    FacePlayer(tri);
    if (o.step == 0) {
        Anim_Start(tri, 6, 0, kAnimRootMotion, 2);
        // A light flinch leaves the speed alone, a sliding one keeps two thirds (300 becomes 200)
        // and a full one stops the Tri.
        if (!Has(tri, kTriLight)) Speed(tri) = Has(tri, kTriSlide) ? static_cast<i16>(Speed(tri) * 2 / 3) : 0;
        o.step = 1;
        return 0;
    }
    const bool end = Advance(tri);
    const u32 f = Frame(tri);
    const bool light = Has(tri, kTriLight), slide = Has(tri, kTriSlide);
    SpeedToward(tri, 20, light || slide ? w.p.run0 : w.p.flinch_speed);
    // Slides 200 a frame in the direction the last weave side was moving; side 0 counts as
    // negative and goes toward positive x.
    if (slide) o.x = static_cast<i16>(o.x + (w.side <= 0 ? 200 : -200));
    // A full flinch lasts to the end of the animation, a light one to frame 2, a sliding one to
    // frame 15 or the end.
    if (end || (f >= 2 && light) || (f >= 15 && slide)) {
        o.state_word = w.variant == 1 ? kTriAfter : kTriRun;
        Weave(tri, RandomSide());
    }
    return 0;
}

u32 Tri_Knock(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    TriWork& w = W(tri);
    FacePlayer(tri);
    // Drifts 50 a frame toward the middle of the road, in step 0 as well.
    o.x = static_cast<i16>(o.x + (o.x <= 0 ? 50 : -50));
    if (o.step == 0) {
        Anim_Start(tri, 7, 0, kAnimRootMotion, 2);
        Speed(tri) = Has(tri, kTriShortKnock) ? static_cast<i16>(Speed(tri) / 6) : 0;
        o.step = 1;
        return 0;
    }
    Advance(tri);
    SpeedToward(tri, 20, w.p.knock_speed);
    if (Frame(tri) >= (Has(tri, kTriShortKnock) ? 35u : 45u)) {
        Speed(tri) = static_cast<i16>(Speed(tri) / 2);
        o.state_word = kTriAfter;
        // With no time left, Tri_After does its step 0 and in the next frame already chooses
        // between leaving the road and weaving.
        w.after_time = 0;
        Weave(tri, RandomSide());
    }
    return 0;
}

namespace {

// Step 0 of both deaths: the animation, no head, no local move.
void DeathStart(GuestAddr t, u32 anim, i32 blend) noexcept {
    Anim_Start(t, anim, 0, kAnimRootMotion, blend);
    Bit(t, kTriLooks, false);
    MoveZero(t);
    O(t).step = 1;
}

void Gone(GuestAddr t) noexcept {
    O(t).flags |= kObjNoWalls | kObjNoObjTest;
    Layers_Assign();
}

}  // namespace

u32 Tri_Dead(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    FacePlayer(tri);
    if (o.step == 0) {
        DeathStart(tri, 8, 20);
    } else if (o.step == 1) {
        if (Advance(tri)) {
            o.step = 2;
            Gone(tri);
        }
    } else if (o.z > kOffRoad) {
        o.flags |= kObjDisableRequest;
    }
    return 0;
}

u32 Tri_DeadRun(u32 tri) noexcept {
    ObjectRecord& o = O(tri);
    FacePlayer(tri);
    if (o.step == 0) {
        DeathStart(tri, 7, 2);
    } else if (o.step == 1) {
        // The Tri falls with the knock's animation 7, then gets up and runs until z passes 23000.
        if (Advance(tri)) {
            o.step = 2;
            Anim_Start(tri, 0, 0, kAnimLoop | kAnimRootMotion, 3);
        }
    } else {
        Advance(tri);
        SpeedToward(tri, 20, -300);
        if (o.z > kOffRoad) {
            Gone(tri);
            o.flags |= kObjDisableRequest;
            // Tells later code that the second part has begun: Tri_Init then starts at phase 3 and
            // Tri_Damage uses the real death.
            SceneSet(kTriSecondPart);
        }
    }
    return 0;
}

// ---- Dust and debris ----------------------------------------------------------

void Tri_Dust(GuestAddr tri) noexcept {
    TriWork& w = W(tri);
    w.dust = static_cast<i16>(w.dust + 1);
    if (w.dust < 4) return;
    // The counter is reset before the allocation, so with no free slot the next try comes four
    // frames later.
    w.dust = 0;
    const GuestAddr a = K2_AllocBack();
    if (a == 0) return;
    EffectObject& e = g_ref<EffectObject>(a);
    const ObjectRecord& o = O(tri);
    e.type = kDustType;
    e.look = 0;
    e.vel_x = 0;
    e.vel_y = 0;
    e.vel_z = 200;
    e.size_x = static_cast<i16>(R8() % 50 + 50);
    e.size_y = static_cast<i16>(R8() % 50 + 50);
    // Dust is brightest near the player: 160 at distance 0, 96 at 15000 and 32 from 30000 on.
    const u8 c = static_cast<u8>(160 - Shade(PlayerDistance(tri), 150119987584LL, 128));
    e.r = e.g = e.b = c;
    e.x = static_cast<i16>(o.x + static_cast<i32>(R8()));
    e.y = static_cast<i16>(o.y + static_cast<i32>(R8()));
    e.z = static_cast<i16>(o.z + static_cast<i32>(R8()));
}

void Tri_Debris(GuestAddr tri, u32 side) noexcept {
    const GuestAddr a = K2_AllocBack();
    if (a == 0) return;
    EffectObject& e = g_ref<EffectObject>(a);
    const ObjectRecord& o = O(tri);
    const bool left = side == 1;
    e.type = kDebrisType;
    e.look = static_cast<u8>((R8() & 7) + 5);
    // Height is set from a fixed level, not from the Tri's own y; x and z start from the Tri.
    e.y = static_cast<i16>(4 * Rand8() - 2000);
    e.z = static_cast<i16>(o.z + 4 * Rand8() - 2000);
    e.x = static_cast<i16>(o.x + (left ? -1000 : 1000));
    const i32 gx = static_cast<i32>(R8());
    // Side 1 starts at smaller x and flies further that way, the other side mirrors it; the 200
    // keeps each piece moving outward.
    e.vel_x = static_cast<i16>(left ? -(4 * gx + 200) : 4 * gx + 200);
    e.vel_y = static_cast<i16>(4 * static_cast<i32>(R8()) - 800);
    e.vel_z = static_cast<i16>(5 * static_cast<i32>(R8()) - 2625);
    e.size_y = static_cast<i16>(R8() % 14 + 32);
    e.size_x = static_cast<i16>(R8() % 14 + 32);
    e.p1 = 60;
    e.p2 = 24;
    e.p3 = 128;
    e.p4 = 60;
    e.p5 = static_cast<i16>(static_cast<i32>(R8() % 150) * 4 - 300);
}

// ---- Data and routine table ----------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_tri) {
    // Shape lists, 12-byte entries {x, y, z, radius, half-height, part | more
    // << 8}: the three cylinders and four zero bytes, the wall entry and four
    // zero bytes, the three hit spheres (on parts 12, 8 and 0).
    using Shape = std::array<i16, 6>;
    auto put = [&](GuestAddr at, std::initializer_list<Shape> es, u8 more) {
        u32 n = 0;
        for (const Shape& e : es) {
            // All entries but the last get 1 in the high byte of the sixth half, the last gets the
            // value passed in: a first cylinder on part 12 stores 0x010C. The address after the
            // last entry is returned, so the caller can put the zero word there.
            const u16 m = ++n < es.size() ? 1 : more;
            b.halves(at, {static_cast<u16>(e[0]), static_cast<u16>(e[1]), static_cast<u16>(e[2]),
                          static_cast<u16>(e[3]), static_cast<u16>(e[4]), static_cast<u16>(e[5] | m << 8)});
            at += 12;
        }
        return at;
    };
    b.words(put(kTriCylinders, {{0, -200, 0, 600, 1400, 12}, {0, 300, 900, 900, 1500, 8}, {0, 500, 0, 900, 1600, 0}},
                0),
            {0});
    b.words(put(kTriWall, {{0, 500, 0, 1000, 1600, 0}}, 0x0C), {0});
    put(kTriSpheres, {{0, -200, 0, 1100, 1400, 12}, {0, 300, 900, 1300, 1500, 8}, {0, 700, 0, 1400, 2000, 0}}, 0);
    // The tables are one unbroken run of ids: think begins at entry 5, act at 11, hit at 17, die
    // at 21 and attack-hit at 25. An entry added or removed shifts all the later ones. Within a
    // row the action number is the index.
    b.ids(kTriMain, {rid::Tri_Init, rid::Tri_Normal, rid::Tri_Hit, rid::Tri_Die, rid::Generic_Step,
                     // think
                     rid::Tri_ThinkRun, rid::Tri_ThinkAfter, rid::Tri_Face, rid::Nothing, rid::Tri_Face, rid::Nothing,
                     // act
                     rid::Tri_Run, rid::Tri_After, rid::Tri_Roar, rid::Tri_Swerve, rid::Tri_Charge, rid::Tri_Gore,
                     // hit
                     rid::Tri_Damage, rid::Tri_Flinch, rid::Tri_Knock, rid::Nothing,
                     // die
                     rid::Nothing, rid::Tri_Dead, rid::Tri_Dead, rid::Tri_DeadRun,
                     // attack-hit
                     rid::Nothing, rid::Nothing, rid::Nothing, rid::Nothing, rid::Tri_ChargeHit, rid::Tri_GoreHit});
}

// Every Tri routine named by id in the image table is listed here too, along with Tri_Handler; a
// new routine needs both entries.
VSN_ROUTINE_TABLE(creatures_tri, VSN_ROUTINE(Tri_Handler), VSN_ROUTINE(Tri_Init), VSN_ROUTINE(Tri_Normal),
                  VSN_ROUTINE(Tri_Hit), VSN_ROUTINE(Tri_Die), VSN_ROUTINE(Tri_ThinkRun), VSN_ROUTINE(Tri_ThinkAfter),
                  VSN_ROUTINE(Tri_Face), VSN_ROUTINE(Tri_Run), VSN_ROUTINE(Tri_After), VSN_ROUTINE(Tri_Roar),
                  VSN_ROUTINE(Tri_Swerve), VSN_ROUTINE(Tri_Charge), VSN_ROUTINE(Tri_Gore), VSN_ROUTINE(Tri_Damage),
                  VSN_ROUTINE(Tri_Flinch), VSN_ROUTINE(Tri_Knock), VSN_ROUTINE(Tri_Dead), VSN_ROUTINE(Tri_DeadRun),
                  VSN_ROUTINE(Tri_ChargeHit), VSN_ROUTINE(Tri_GoreHit));
