// The Ples11 family: start-up, frame, decision, thinking, the actions shared
// with the Ples12, the drag and the eating, attack hits, damage, reactions
// and death (see the header).
#include "creatures/ples11.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "creatures/water_creatures.h"
#include "gfx/core/packets.h"
#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/player_work.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "state/room_pools.h"
#include "world/object_motion.h"
#include "world/pool_carving.h"

using namespace creature_kit;

namespace {

// The shape lists' places after the family's main table.
constexpr u32 kBodyAt = 0x18, kNearStage6At = 0x28, kNearAt = 0x38, kSpheresAt = 0x48;
constexpr u32 kQuadPoints = 28;    // the view-zone record's quad
constexpr u32 kHeldFlags = 0x130;  // the held player's flags
// Bits of the player's hit_marks. The first lets a side bite or snap go on to the lunge, the
// second lets the lunge end in the drag or the eating.
constexpr u16 kMarkHit = 1u << 0, kMarkLying = 1u << 1;
constexpr u32 kPartHidden = 1u << 28;
// Flags put back when the creature comes up. The dive clears kObjTargetable, so an action that
// brings it to the surface has to set it again.
constexpr u32 kRise = kObjViewTest | kObjTargetable;

// Ranges are kept squared so they compare directly with Dist2_XZ, with no square root. Inside this
// ring the creature holds its place and may bite; beyond it it swims in, nearer it backs off.
constexpr u32 kRingNear = 22090000, kRingFar = 26010000;  // 4700 and 5100 squared
constexpr u32 kSnapNear = 7840000, kSnapFar = 12250000;   // 2800 and 3500 squared
// Squares of 4000 and 12000: another record nearer than the first, or a player farther than the
// second, sends the creature into the dive.
constexpr u32 kCrowded = 16000000, kStray = 144000000;
// Squares of 3800 and 6500, the band of distance in which the side attack is kept up.
constexpr u32 kSideNear = 14440000, kSideFar = 42250000;
// One limit for three counters: decisions spent out of range, steps of swimming and thinks spent
// backing off. Each must pass 90, not just reach it.
constexpr i16 kLongSwim = 90;

Ples11Work& W(GuestAddr a) noexcept { return Ples11At(a); }
ObjectRecord& P() noexcept { return O(PlayerObj()); }
bool Has(GuestAddr a, u32 b) noexcept { return (W(a).view.own_bits & b) != 0; }
void Set(GuestAddr a, u32 state_word) noexcept { O(a).state_word = state_word; }
u32 Variant(GuestAddr a) noexcept { return O(a).variant; }
// The water level is the y the creature was set up at, so this undoes any height drift from
// animation or movement.
void Level(GuestAddr a) noexcept { O(a).y = W(a).water_level; }
i32 FacingDiff(GuestAddr a) noexcept { return Angle_Diff(O(a).yaw, P().yaw); }
bool NoGrabs() noexcept { return Flag_Check(kFlagNoGrabAttacks) != 0; }
// A full turn is 4096 units, so the mask keeps the yaw in 0 to 4095.
void YawToPlayer(GuestAddr a) noexcept { O(a).yaw = static_cast<i16>(Angle_XZ(Pos(a), Pos(PlayerObj())) & 4095); }

// The splash of an action: the last one freed while it is still this
// creature's, then the new one attached.
void Splash(GuestAddr a, GuestAddr descriptor) noexcept {
    Ples11Work& w = W(a);
    if (w.splash != 0 && g_ref<EffectObject>(w.splash).source == a) K2_Unlink(w.splash);
    w.splash = Effect_Attach(a, descriptor);
}
void SplashIf(GuestAddr a, const PlesActs& acts, GuestAddr descriptor) noexcept {
    if (acts.splashes) Splash(a, descriptor);
}

// The player's held animation of the creature's set: entry n for character
// 0, n + 4 for any other.
GuestAddr HeldAnim(GuestAddr a, u32 n) noexcept {
    // Entries are 4-byte addresses: held animation 30 is read at offset 120 for character 0 and as
    // entry 34, offset 136, for another.
    return g_u32(O(a).anim_set + 4 * (W(a).character_flag != 0 ? n + 4 : n));
}
void HoldPlayerHere(GuestAddr a) noexcept {
    ObjectRecord& p = P();
    p.x = O(a).x;
    p.y = O(a).y;
    p.z = O(a).z;
    p.yaw = O(a).yaw;
}

}  // namespace

// ---- Removal and the shared frame parts ------------------------------------------

void Ples11_ParkAndRemove(GuestAddr creature) noexcept {
    // The health goes into the first slot holding 0, which is the mark of a free slot. With all
    // slots taken the value is dropped and the next creature starts at its normal health.
    for (u32 i = 0; i < kParkedSlots; ++i) {
        if (g_i16(kParkedHp + 2 * i) == 0) {
            g_set_i16(kParkedHp + 2 * i, O(creature).health);
            break;
        }
    }
    // The player's struggle count and the bite are ended before the record goes, so that neither
    // outlives the creature that caused it.
    PlayerWorkOf(PlayerObj()).struggle = 0;
    Enemy_BiteOff(creature);
    Enemy_Remove(creature);
}

void Ples_Removal(GuestAddr creature, bool free_splash) noexcept {
    // Frees the effects by handle and then forgets them. The splash handle may point at an effect
    // that now has another source, hence the test of its source, which the two rings do not get.
    Ples11Work& w = W(creature);
    // A ring or splash never made is 0: nothing to free.
    if (w.ring_a != 0) K2_Unlink(w.ring_a);
    if (w.ring_b != 0) K2_Unlink(w.ring_b);
    if (free_splash && w.splash != 0 && g_ref<EffectObject>(w.splash).source == creature) K2_Unlink(w.splash);
    // The splash handle is cleared even when free_splash is false; the effect then plays on
    // without an owner here.
    w.ring_a = w.ring_b = w.splash = 0;
    // The dying bit is shared by the whole family, so the removal of one creature lets the next
    // death draw freely between the two death animations again.
    CreatureBits_Put(CreatureBits() & ~kCreaturePlesDying);
}

void Ples_CountDowns(GuestAddr creature) noexcept {
    // Run as the family's timer hook. The damage tally shrinks here as well, so hits spread over
    // time do not add up to a flinch as quick ones do.
    Ples11Work& w = W(creature);
    Ples_Wait(creature);
    CountDown(w.damage_tally);
    CountDown(w.stagger_cooldown);
    CountDown(w.side_limit);
    CountDown(w.grace);
    CountDown(w.sound_cooldown);
}

// The common way out of an attack. The bite is given up first, then the family's own release runs
// if it has one, and the new state word comes last so that nothing done by the release can replace
// it.
void Ples_EndAttack(GuestAddr creature, const PlesActs& acts) noexcept {
    Enemy_BiteOff(creature);
    if (acts.release != nullptr) acts.release(creature);
    Set(creature, kPlesWait);
}

// ---- Start-up ----------------------------------------------------------------------

namespace {

void AfterMain(GuestAddr a) noexcept { Ples_PartsWater(a); }
void Follow(GuestAddr a) noexcept { Ples_Effect(a, kRingsFollow); }
void Removal(GuestAddr a) noexcept { Ples_Removal(a, true); }

}  // namespace

// The five addresses after the main table lie back to back: 13 think entries of 4 bytes take
// 0x720984 to 0x7209B8, 13 actions reach 0x7209EC, 4 hit entries 0x7209FC and 4 deaths 0x720A0C. A
// change to actions or hit_entries must move these addresses too.
constexpr CreatureFamily kPles11Family{.name = "Ples11",
                                       .kind = 11,
                                       .tables = {kPles11Main, 0x720984, 0x7209B8, 0x7209EC, 0x7209FC, 0x720A0C},
                                       .actions = 13,
                                       .hit_entries = 4,
                                       .character_flag = kCreatureViewAt + offsetof(Ples11Work, character_flag),
                                       .head = HeadAim::kNone,
                                       .token_release = true,
                                       .prev_state = kPrevStateLateAt,
                                       .after_main = AfterMain,
                                       .after_matrix = Follow,
                                       .timer = Ples_CountDowns,
                                       .removal = Removal,
                                       .reports = VSN_CREATURE_REPORTS("Ples11")};

u32 Ples11_Type(u32 creature) noexcept { return Ples11_Handler(creature); }

u32 Ples11_Handler(u32 creature) noexcept {
    Creature_FrameOf(creature, kPles11Family);
    return 0;
}

// Shared by both families; the caller gives the kind, its main table, animations and the mask for
// the speed bonus. It leaves the creature in the rise action, but the splash handle and grace are
// set only by Ples_Placed, which has to follow if the creature stays.
void Ples_SetUp(GuestAddr creature, u32 kind, GuestAddr main, GuestAddr anims, u32 rise_anim, u32 bonus_mask) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    const GameState& gs = Gs();
    Creature_SetHp(creature, kind);
    o.flags = kObjActive;
    o.cylinders_b = main + kBodyAt;
    // Room 1 of stage 6 takes the near list with 2800 in its fourth value, every other room the
    // one with 1000.
    o.cylinders_a = main + (gs.progress.stage == 6 && gs.progress.room == 1 ? kNearStage6At : kNearAt);
    o.hit_spheres = main + kSpheresAt;
    MoveZero(creature);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(creature, kPlesModel);
    o.anim_set = anims;
    Start(creature, rise_anim, 0, kAnimRootMotion, 5);
    DrawSync(0);
    Head_Reset(creature);
    o.head_part = 15;
    o.head_160 = 14;
    o.pitch_step = 96;
    o.yaw_step = 96;
    o.pitch_limit = 0;
    o.yaw_limit = 512;
    o.look_slot = 0;
    o.look_part = gs.game_type != 0 ? 0 : 7;
    o.look_at[0] = 0;
    o.look_at[1] = -2600;
    o.look_at[2] = -17500;
    w.view.own_bits |= kPlesLooks;
    o.state_word = kPlesRise;
    // Later actions return to this height, so the creature must already stand at the water's
    // surface when it is set up.
    w.water_level = o.y;
    w.prev_d2 = 0;
    // The mask must be one less than a power of two for an even spread. With 31 the bonus is 0 to
    // 31, and Ples11_Swim then aims for a speed of 140 to 171.
    w.swim_bonus = static_cast<i16>(R8() & bonus_mask);
    o.draw_flags = 3;
    // This changes the player's record, not the creature's.
    P().flags |= kObjNoZoneUpdate;
}

void Ples_Placed(GuestAddr creature) noexcept {
    // Written directly and not through Splash: at this point the field holds no handle that could
    // be freed.
    W(creature).splash = 0;
    // While grace lasts, a hit still does its damage but Choose puts the earlier state back, so a
    // creature just placed is not thrown into a reaction.
    W(creature).grace = 20;
    Obj_UpdateMatrix(creature);
    Obj_SavePos(creature);
}

u32 Ples11_Init(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Ples_SetUp(creature, 11, kPles11Main, kPles11Anims, 6, 31);
    // A parked value carries an earlier Ples11's damage on.
    for (u32 i = 0; i < kParkedSlots; ++i) {
        const i16 hp = g_i16(kParkedHp + 2 * i);
        if (hp != 0) {
            o.health = hp;
            // The slot is emptied as it is read, so one parked value goes to one creature only.
            g_set_i16(kParkedHp + 2 * i, 0);
            break;
        }
    }
    // Too near to another, it leaves at once. Any health just taken from a slot is parked again by
    // this call, so the earlier damage is not lost.
    if (Ples_NearOther(creature) == 1) {
        Ples11_ParkAndRemove(creature);
    } else {
        Ples_Placed(creature);
    }
    return 0;
}

u32 Ples11_Normal(u32 creature) noexcept {
    Creature_Normal(creature, kPles11Family);
    return 0;
}
u32 Ples11_Hit(u32 creature) noexcept {
    Creature_Hit(creature, kPles11Family);
    return 0;
}
u32 Ples11_Die(u32 creature) noexcept {
    Creature_Die(creature, kPles11Family);
    return 0;
}

// ---- Decision and thinking ------------------------------------------------------------

namespace {

// Another active record (slots from the last down to 1) within 4000 that is
// not diving.
bool Crowded(GuestAddr a) noexcept {
    // The test comes before the decrement, so s runs from the count less one down to 1. Slot 0 is
    // never looked at, and a count of 0 or 1 gives no pass at all.
    for (u32 s = ObjectCount(); s-- > 1;) {
        const GuestAddr other = ObjectSlot(s);
        const ObjectRecord& r = O(other);
        // State 1 with action 4 is the dive, by its place in the action table: such a creature is
        // on its way out and must not drive this one away too.
        if (other == a || !(r.flags & kObjActive) || (r.state == 1 && r.action == 4)) continue;
        if (Dist2_XZ(Pos(other), Pos(a)) <= kCrowded) return true;
    }
    return false;
}

// The variant sits in the top byte of the state word; Ples11_Leap reads it back to pick the
// animation and the splash.
void Leap(GuestAddr a, bool variant1) noexcept { Set(a, kPlesLeap | (variant1 ? 1u << 24 : 0)); }

}  // namespace

// The decision shared by three think routines. It returns 0 when it has set a new state, and the
// caller must then leave the state alone; otherwise it returns the squared distance, from which
// the caller picks its own move. Attacks are tried first, then the dive, then the leap.
u32 Ples11_Decide(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    const GuestAddr pl = PlayerObj();
    const u32 d2 = Dist2_XZ(Pos(creature), Pos(pl));
    // A player model without part 8 is turned toward by his position.
    const GuestAddr part8 = P().parts != 0 ? Obj_Part(P().parts, 8) : 0;
    Obj_TurnToPoint(creature, 25, part8 != 0 ? part8 + offsetof(PartRecord, x) : Pos(pl));
    // Counts decisions in a row with the player beyond 5100; a single one within range starts it
    // again from 0.
    w.far_count = d2 <= kRingFar ? 0 : static_cast<i16>(w.far_count + 1);
    // The first angle is how far the player lies off the creature's heading, the second how far
    // the two headings differ. The first decides whether it may attack, the second which variant
    // fits.
    const i32 c = Angle_DiffTo(Pos(creature), Pos(pl), o.yaw);
    const i32 f = FacingDiff(creature);
    // An attack needs the token free, the player within 127 units of straight ahead, about 11
    // degrees either way, and the wait since the last attack used up.
    if (!Token() && std::abs(c) <= 127 && w.attack_wait == 0) {
        if (d2 > kRingNear && d2 < kRingFar) {
            Enemy_BiteOn(creature);
            const u32 r = R8();
            // The more breath the player has, the likelier the bite. With a breath of 64, draws 0
            // to 63 bite and the others give the side attack; with a breath of 0 it is always the
            // side attack.
            if (static_cast<i32>(r) < PlayerWorkOf(pl).breath) {
                // Variants 1 and 2 need headings more than 64 units apart, one for each direction;
                // a difference from -64 to 64 gives the straight bite, 0.
                Set(creature, kPlesBite | (f > 64 ? 2u : f < -64 ? 1u : 0u) << 24);
            } else {
                Set(creature, kPlesSide | (f > 0 ? 1u : 0u) << 24);
            }
            return 0;
        }
        // Between 3500 and 4700 neither band matches, so no attack starts there and the code below
        // decides.
        if (d2 > kSnapNear && d2 < kSnapFar) {
            Enemy_BiteOn(creature);
            Set(creature, kPlesSnap | (f > 0 ? 1u : 0u) << 24);
            return 0;
        }
    }
    // Reached only when no attack was chosen: a creature that can bite does so even when crowded.
    if (Crowded(creature) || d2 > kStray || w.far_count > kLongSwim) {
        Set(creature, kPlesDive);
        return 0;
    }
    // Out of view it is removed at once; the decision still ends this frame.
    if (Pos_Hidden(Pos(creature)) == 0) Ples11_ParkAndRemove(creature);
    // The leap answers a player in state 1, action 2 who is getting away. prev_d2 is from the last
    // decision that ran to the end, since the early returns skip its update; it starts at 0, so
    // the first decision counts as moving away.
    if (d2 < kRingFar && P().state == 1 && P().action == 2 && static_cast<u32>(w.prev_d2) < d2) {
        // Headings must differ by about 56 to 79 degrees (641 to 895 of 4096). The sign of the
        // difference picks the leap's variant.
        if (f >= 641 && f <= 895) {
            Leap(creature, false);
            return 0;
        }
        if (f >= -895 && f <= -641) {
            Leap(creature, true);
            return 0;
        }
    }
    w.prev_d2 = static_cast<i32>(d2);
    return d2;
}

u32 Ples11_ThinkWait(u32 creature) noexcept {
    // Only the settled loop, step 1, may be interrupted. The start and the slow blend of steps 2
    // and 3 in Ples11_Wait2 run out first.
    if (O(creature).step != 1) return 0;
    const u32 a = Ples11_Decide(creature);
    // Both ends of the ring count as inside, so at exactly 4700 or 5100 it goes on waiting.
    if (a == 0 || (a >= kRingNear && a <= kRingFar)) return 0;
    Set(creature, a > kRingFar ? kPlesSwim : kPlesBack);
    return 0;
}

u32 Ples11_ThinkSwim(u32 creature) noexcept {
    const u32 a = Ples11_Decide(creature);
    if (a == 0) return 0;
    Ples11Work& w = W(creature);
    if (a < kRingFar) {
        Set(creature, kPlesWait);
    } else if (w.swim_count > kLongSwim) {
        w.swim_count = 0;
        Leap(creature, FacingDiff(creature) <= 0);
    }
    return 0;
}

u32 Ples11_ThinkBack(u32 creature) noexcept {
    const u32 a = Ples11_Decide(creature);
    if (a == 0) return 0;
    Ples11Work& w = W(creature);
    if (a > kRingNear) {
        // Counted here and not in the action. Ples11_Back does not clear it at its start, so
        // shorter retreats add up until the leap on the 91st think.
        Set(creature, kPlesWait);
    } else if (++w.back_count > kLongSwim) {
        w.back_count = 0;
        Leap(creature, FacingDiff(creature) <= 0);
    }
    return 0;
}

u32 Ples11_ThinkSide(u32 creature) noexcept {
    Ples_TurnToPlayer(creature);
    // At step 0 the action has not yet set side_limit, so an old value of 0 would end the attack
    // before it began.
    if (O(creature).step < 1) return 0;
    const u32 d2 = Dist2_XZ(Pos(creature), Pos(PlayerObj()));
    const bool hurt = P().state == 2 || P().state == 5;
    // Once the 60 counts of side_limit are gone, the attack is dropped if the player is nearer
    // than 3800 or farther than 6500. While he is in state 2 or 5 it goes on to its end.
    if (!hurt && (d2 < kSideNear || d2 > kSideFar) && W(creature).side_limit == 0) {
        Enemy_BiteOff(creature);
        // Enters the wait at step 2, which blends over 20 and not 10 and does not stop the
        // creature dead, as the attack is cut off in mid-movement.
        Set(creature, kPlesWaitStep2);
    }
    return 0;
}

u32 Ples11_ThinkDrag(u32 creature) noexcept {
    // It turns only while the seizing animation plays. From step 2 on the player copies the
    // creature's yaw, so turning toward him would have no meaning.
    if (O(creature).step == 1) Ples_TurnToPlayer(creature);
    return 0;
}

// ---- The actions both families share ----------------------------------------------

namespace {

void ParkAndRemoveHook(GuestAddr a) noexcept { Ples11_ParkAndRemove(a); }

// The lunge ended next to the lying player: the drag, or the eating when he
// is weak.
void LungeEnd(GuestAddr a) noexcept {
    Enemy_BiteOn(a);
    // At 250 or more he is dragged, and the throw at its end deals a hurt of 250; at 249 or less
    // he is eaten, which ends the game.
    Set(a, P().health > 249 ? kPlesDrag : kPlesEat);
}

bool InViewQuad(GuestAddr a) noexcept {
    const GuestAddr zone = Gs().camera_view_zone;
    // With no view zone the answer is false, and the dive then removes the creature without
    // playing.
    return zone != 0 && PointInQuad(Pos(a), zone + kQuadPoints) != 0;
}

}  // namespace

// What the shared actions need to know of this family. A null release is allowed, as
// Ples_EndAttack tests it; remove and lunge_end are called untested and must be set.
const PlesActs kPles11Acts{.dive_anim = 5,
                           .rise_anim = 6,
                           .lunge_anim = 8,
                           .resurface_anim = 19,
                           .dive_speed = -140,
                           .lunge_speed = 140,
                           .resurface_speed = 50,
                           .rise_flags = kRise,
                           .splashes = true,
                           .remove = ParkAndRemoveHook,
                           .release = nullptr,
                           .lunge_end = LungeEnd};

void Ples_DiveAct(GuestAddr creature, const PlesActs& acts) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        // Outside the camera's view quad nobody would see the dive, so the creature goes at once.
        if (!InViewQuad(creature)) {
            acts.remove(creature);
            return;
        }
        MoveZero(creature);
        Start(creature, acts.dive_anim, 0, kAnimRootMotion, 10);
        // Going under, it can no longer be aimed at, and walls and objects must not hold it up.
        // The flags are not put back, because the dive ends in removal.
        o.flags = (o.flags & ~kObjTargetable) | kObjNoWalls | kObjNoObjTest;
        SplashIf(creature, acts, 0x657D98);
        o.step = 1;
        return;
    }
    SpeedToward(creature, 10, acts.dive_speed);
    Ples_Effect(creature, kRingsShrink);
    if (Advance(creature)) acts.remove(creature);
}

void Ples_RiseAct(GuestAddr creature, const PlesActs& acts) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        MoveZero(creature);
        Start(creature, acts.rise_anim, 0, 0, 10);
        YawToPlayer(creature);
        o.flags |= acts.rise_flags;
        // The rings are made here and grown on the later steps, so step 0 must have run before
        // kRingsGrow is asked for.
        Ples_Effect(creature, kRingsCreate);
        SplashIf(creature, acts, 0x657FA4);
        o.step = 1;
        return;
    }
    Ples_Effect(creature, kRingsGrow);
    if (Advance(creature)) Set(creature, kPlesWait);
}

// The target is fixed at step 0 and does not follow the player afterwards. The creature moves
// toward it on each step until the animation ends, and only then is it decided whether he is
// seized.
void Ples_LungeAct(GuestAddr creature, const PlesActs& acts) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    if (o.step == 0) {
        MoveZero(creature);
        Start(creature, acts.lunge_anim, 0, kAnimRootMotion, 10);
        SplashIf(creature, acts, 0x65B61C);
        YawToPlayer(creature);
        // The mark from the side bite has done its work by now; left set, it would let a later
        // side attack lunge without a bite from behind.
        w.view.own_bits &= ~kPlesFromBehind;
        // The point 6200 from the player on the creature's side, at y 0.
        const GuestAddr v = Scratch_Alloc(16);
        g_set_i16(v + 0, 0);
        g_set_i16(v + 2, 0);
        g_set_i16(v + 4, -6200);
        // Uses the yaw set toward the player just above, so the order matters. With yaw 0 the
        // target is the player's z less 6200.
        Vec_RotY(v + 8, v, o.yaw);
        w.lunge_target[0] = static_cast<i16>(P().x + g_i16(v + 8));
        w.lunge_target[1] = 0;
        w.lunge_target[2] = static_cast<i16>(P().z + g_i16(v + 12));
        Scratch_Free(16);
        o.step = 1;
        return;
    }
    const GuestAddr step = Scratch_Alloc(8);
    // Writes the movement for this frame to the scratch block, x at 0 and z at 4, and returns the
    // distance left, which is used once the animation is over.
    const u32 left = Vec_StepXZ(Pos(creature), creature + kCreatureViewAt + offsetof(Ples11Work, lunge_target),
                                acts.lunge_speed, step);
    o.x = static_cast<i16>(o.x + g_i16(step + 0));
    o.z = static_cast<i16>(o.z + g_i16(step + 4));
    Scratch_Free(8);
    if (!Advance(creature)) return;
    // Both are needed: the player is lying and the lunge came within 500 of its target. Otherwise
    // it is an ordinary end of attack, and the bite is given up.
    if ((P().hit_marks & kMarkLying) && left < 500) {
        acts.lunge_end(creature);
    } else {
        Ples_EndAttack(creature, acts);
    }
}

void Ples_ResurfaceAct(GuestAddr creature, const PlesActs& acts) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    switch (o.step) {
        case 0:
            MoveZero(creature);
            // The creature stays down for 60 counts after the sound, which gives the player a
            // warning before it comes up.
            w.resurface_delay = 60;
            Se_Play(creature, 66);
            o.step = 1;
            break;
        case 1:
            CountDown(w.resurface_delay);
            // The count and the test fall in the same call, so the rise begins in the very call
            // that brings it to 0.
            if (w.resurface_delay != 0) break;
            MoveZero(creature);
            Start(creature, acts.resurface_anim, 0, kAnimRootMotion, 10);
            YawToPlayer(creature);
            o.flags |= acts.rise_flags;
            Ples_Effect(creature, kRingsCreate);
            SplashIf(creature, acts, 0x659028);
            o.step = 2;
            break;
        // The resurface blow lands only in this step, so the steps here and in kResurfaceBlow must
        // change together.
        case 2:
            Ples_Effect(creature, kRingsGrow);
            SpeedToward(creature, 20, acts.resurface_speed);
            if (Advance(creature)) Ples_EndAttack(creature, acts);
            break;
        default: break;
    }
}

// ---- The Ples11's actions ------------------------------------------------------------

u32 Ples11_Wait2(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    switch (o.step) {
        case 0:
            MoveZero(creature);
            Start(creature, 0, 0, kAnimLoop | kAnimRootMotion, 10);
            Level(creature);
            Splash(creature, 0x6578D4);
            o.step = 1;
            return 0;
        case 1:
            // A true result marks the end of one loop, and the splash is made anew there to keep
            // time with the animation.
            if (Advance(creature)) Splash(creature, 0x6578D4);
            break;
        case 2:
            // Unlike step 0 it leaves move[2] alone, so the speed of an attack broken off runs
            // down through SpeedToward below and does not stop with a jerk.
            o.move[0] = o.move[1] = 0;
            Start(creature, 0, 0, kAnimLoop | kAnimRootMotion, 20);
            Level(creature);
            o.step = 3;
            return 0;
        case 3:
            // One full loop passes before step 1, and until then Ples11_ThinkWait takes no
            // decision.
            if (Advance(creature)) o.step = 1;
            break;
        default: return 0;
    }
    SpeedToward(creature, 10, 0);
    return 0;
}

u32 Ples11_Swim(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    if (o.step == 0) {
        o.move[0] = o.move[1] = 0;
        Start(creature, 1, 0, kAnimLoop | kAnimRootMotion, 5);
        Level(creature);
        Splash(creature, 0x6579F0);
        w.swim_count = 0;
        o.step = 1;
        return 0;
    }
    if (Advance(creature)) Splash(creature, 0x6579F0);
    SpeedToward(creature, 10, 140 + w.swim_bonus);
    ++w.swim_count;
    // Held to the water level on every step, where the backward swim does so only at the end of
    // each loop.
    Level(creature);
    return 0;
}

u32 Ples11_Back(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        o.move[0] = o.move[1] = 0;
        Start(creature, 2, 0, kAnimLoop | kAnimRootMotion, 5);
        Level(creature);
        Splash(creature, 0x657ABC);
        o.step = 1;
        return 0;
    }
    if (Advance(creature)) {
        Splash(creature, 0x657ABC);
        Level(creature);
    }
    SpeedToward(creature, 10, -140);
    return 0;
}

u32 Ples11_Leap(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    const u32 v = Variant(creature) != 0 ? 1 : 0;
    if (o.step == 0) {
        Start(creature, 3 + v, 1, kAnimRootMotion, 10);
        Splash(creature, v ? 0x657CA4 : 0x657BB0);
        // Drawn once at the start, so that it stays the same for the whole leap.
        W(creature).leap_shift = static_cast<i16>(R8() & 1);
        o.step = 1;
        return 0;
    }
    Ples_LeapMove(creature);
    SpeedToward(creature, 20, 0);
    // The leap gives way to the wait after frame 57, even if the animation has more frames.
    if (Advance(creature) || o.anim_frame > 57) Set(creature, kPlesWait);
    return 0;
}

u32 Ples11_Dive(u32 creature) noexcept {
    Ples_DiveAct(creature, kPles11Acts);
    return 0;
}
u32 Ples11_Rise(u32 creature) noexcept {
    Ples_RiseAct(creature, kPles11Acts);
    return 0;
}
u32 Ples11_Lunge(u32 creature) noexcept {
    Ples_LungeAct(creature, kPles11Acts);
    return 0;
}
u32 Ples11_Resurface(u32 creature) noexcept {
    Ples_ResurfaceAct(creature, kPles11Acts);
    return 0;
}

u32 Ples11_Bite(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        static constexpr GuestAddr kSplash[3] = {0x65AB38, 0x65AC2C, 0x65AD48};
        // A variant above 2 falls back to 0, which keeps the index inside the three splashes and
        // the animation within 10 to 12.
        const u32 v = Variant(creature) < 3 ? Variant(creature) : 0;
        MoveZero(creature);
        Start(creature, 10 + v, 0, kAnimRootMotion, 10);
        Splash(creature, kSplash[v]);
        o.step = 1;
        return 0;
    }
    if (Advance(creature)) Ples_EndAttack(creature, kPles11Acts);
    return 0;
}

namespace {

// A blow that reached the player may be followed by the lunge, unless the
// room forbids grabs.
void FollowOrEnd(GuestAddr a, bool allowed) noexcept {
    // On the way to the lunge Ples_EndAttack is not called, so the bite stays held through both
    // attacks. If he was missed, grabs are forbidden or the caller does not allow it, the attack
    // ends here.
    if ((P().hit_marks & kMarkHit) && !NoGrabs() && allowed) {
        O(a).fight_flags |= kFightToken;
        Set(a, kPlesLunge);
        W(a).view.own_bits &= ~kPlesFromBehind;
    } else {
        Ples_EndAttack(a, kPles11Acts);
    }
}

}  // namespace

// Two stages: step 1 is an optional lead-in with animation 7, step 2 the bite itself. Only step 2
// matches kSideBlow, so no blow can land during the lead-in.
u32 Ples11_Side(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    const u32 v = Variant(creature) != 0 ? 1 : 0;
    const GuestAddr splash = v ? 0x65B160 : 0x65AF2C;
    if (o.step == 0) {
        o.step = 1;
        W(creature).side_limit = 60;
        // 1024 is a quarter turn. With headings at least that far apart the lead-in plays first;
        // otherwise the bite starts directly at step 2.
        if (std::abs(FacingDiff(creature)) >= 1024) {
            Start(creature, 7, 0, kAnimRootMotion, 10);
        } else {
            o.step = 2;
            Start(creature, 13 + v, 1, kAnimRootMotion, 10);
            Splash(creature, splash);
        }
        MoveZero(creature);
        return 0;
    }
    SpeedToward(creature, 20, 0);
    if (!Advance(creature)) return 0;
    if (o.step == 1) {
        o.step = 2;
        Start(creature, 13 + v, 0, kAnimRootMotion, 10);
        Splash(creature, splash);
    } else {
        // The lunge follows only a bite from behind, which Ples_Blow marked while this step was
        // running.
        FollowOrEnd(creature, Has(creature, kPlesFromBehind));
    }
    return 0;
}

u32 Ples11_Snap(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        const u32 v = Variant(creature) != 0 ? 1 : 0;
        MoveZero(creature);
        Start(creature, 20 + v, 0, kAnimRootMotion, 10);
        Splash(creature, v ? 0x6594E0 : 0x6592D4);
        o.step = 1;
        return 0;
    }
    // A snap that hit may lunge from either side, so no mark is asked for.
    if (Advance(creature)) FollowOrEnd(creature, true);
    return 0;
}

// ---- The drag and the eating -------------------------------------------------------------

namespace {

// The seizing of both: the creature stops, the player is held and plays on.
void Seize(GuestAddr a) noexcept {
    // It cannot be aimed at while it holds the player. The drag sets the flag again at its step 3;
    // the eating does not.
    O(a).flags &= ~kObjTargetable;
    MoveZero(a);
    Start(a, 15, 0, kAnimRootMotion, 10);
    Splash(a, 0x65BBEC);
    Flash_Play(a, 0x65C1B8);
}

// The player takes the held animation n and is carried along.
void Carry(GuestAddr a, u32 n) noexcept {
    const GuestAddr pl = PlayerObj();
    Start(pl, HeldAnim(a, n), 0, kAnimRootMotion, 0);
    // These flags and the stopped camera tick are undone by Throw. The eating takes them too and
    // does not undo them, since the game is over there.
    P().flags |= kHeldFlags;
    Flag_Set(kFlagCameraTickOff, 1);
    HoldPlayerHere(a);
}

// The throw back to where he was seized, with the scaled bite and bleeding.
void Throw(GuestAddr a) noexcept {
    // The order matters: the flash and the effect are attached where he is let go, after the first
    // matrix update, and only then is he moved back, which needs the second.
    const GuestAddr pl = PlayerObj();
    ObjectRecord& p = P();
    const Ples11Work& w = W(a);
    Start(a, 17, 0, kAnimRootMotion, 0);
    Splash(a, 0x65C0F4);
    Anim_Set(pl, HeldAnim(a, 31), 0, kAnimRootMotion, 0);
    Obj_UpdateMatrix(pl);
    Flash_Play(pl, 0x65C22C);
    Effect_Attach(pl, w.character_flag != 0 ? 0x65A428 : 0x65A21C);
    // He is raised by 200 from his present height. Only x and z come from the saved place; the
    // saved y is not used.
    p.y = static_cast<i16>(p.y - 200);
    // The previous position is set as well, so the jump back does not look like a long movement in
    // one frame.
    p.x = p.prev_x = w.drag_from[0];
    p.z = p.prev_z = w.drag_from[2];
    Obj_UpdateMatrix(pl);
    p.flags &= ~kHeldFlags;
    Flag_Set(kFlagCameraTickOff, 0);
    // From here Ples11_PlayerUp runs for the player in place of Anim_Step, which plays out the
    // throw and gets him up.
    Gs().hold_routine = rid::Ples11_PlayerUp;
    HurtHeld(250);
    Player_Bleed(500);
}

}  // namespace

u32 Ples11_Drag(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    switch (o.step) {
        case 0:
            Seize(creature);
            // Saved before the drag moves him; Throw brings him back to this spot.
            w.drag_from[0] = P().x;
            w.drag_from[1] = P().y;
            w.drag_from[2] = P().z;
            Player_Hold(creature, 0, rid::Anim_Step);
            o.step = 1;
            break;
        case 1:
            if (!Advance(creature)) break;
            Start(creature, 16, 0, kAnimRootMotion, 0);
            Splash(creature, 0x65BCE0);
            Flash_Play(creature, 0x65C1CC);
            Carry(creature, 30);
            o.step = 2;
            break;
        case 2:
            // Copied again on every step, so he stays fixed to the creature while both animations
            // play.
            HoldPlayerHere(creature);
            if (!Advance(creature)) break;
            Throw(creature);
            o.step = 3;
            break;
        case 3:
            if (!Advance(creature)) break;
            Start(creature, 9, 0, kAnimRootMotion, 10);
            Splash(creature, 0x65B828);
            o.flags |= kObjTargetable;
            o.step = 4;
            break;
        case 4:
            // The attack is held until this last animation is over, so the wait state comes only
            // after the player has been let go.
            if (Advance(creature)) Ples_EndAttack(creature, kPles11Acts);
            break;
        default: break;
    }
    return 0;
}

u32 Ples11_Eat(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    const GuestAddr pl = PlayerObj();
    switch (o.step) {
        case 0:
            Seize(creature);
            Player_Hold(creature, 0, rid::Anim_Step);
            o.step = 1;
            break;
        case 1:
            if (!Advance(creature)) break;
            MoveZero(creature);
            Start(creature, 18, 0, kAnimRootMotion, 2);
            Flash_Play(creature, 0x65C1F4);
            Splash(creature, 0x658A5C);
            // The creature, with the player on it, must pass through walls and objects here, or
            // they would stop it in mid-animation.
            o.flags |= kObjNoWalls | kObjNoObjTest;
            MoveZero(pl);
            Carry(creature, 32);
            o.step = 2;
            break;
        case 2:
            HoldPlayerHere(creature);
            if (!Advance(creature)) break;
            // His parts are shaded against his own +0x208, as the creature's.
            Ples_PartsWater(pl);
            P().state_word = 0x0006;
            Gs().eater_routine = rid::Anim_Step;
            GameOver_Start(0);
            // No case handles step 3, so the creature does nothing more and the game over is
            // started once only.
            o.step = 3;
            break;
        default: break;
    }
    return 0;
}

u32 Ples11_PlayerUp(u32 player) noexcept {
    // Nothing changes until the throw animation has ended; then he goes over to animation 12 and
    // an ordinary state word, and is no longer held by this routine.
    if (Anim_Step(player) == 0) return 0;
    Anim_Set(player, 12, 0, 0, 10);
    Obj_UpdateMatrix(player);
    ObjAt(player).state_word = 0x00030202;
    return 0;
}

// ---- Attack hits -------------------------------------------------------------------------

void Ples_Blow(GuestAddr creature, const PlesBlow& b) noexcept {
    // An attack has one step in which its blow counts; in any other step the hit is ignored.
    if (O(creature).step != b.step) return;
    // The side he is hit from picks the hurt values and the flash together, so both come from the
    // same test.
    const bool behind = PlayerFacesAway(creature);
    const u16* h = behind ? b.back : b.front;
    Player_Hurt(creature, h[0], h[1], h[2]);
    if (behind && b.marks_behind) W(creature).view.own_bits |= kPlesFromBehind;
    Flash_Play(creature, behind ? b.flash_back : b.flash_front);
    const u32 v = Variant(creature) < 3 ? Variant(creature) : 0;
    // An address of 0 means the blow has no effect of its own, as with the snap.
    if (b.effect[v] != 0) Effect_Attach(creature, b.effect[v]);
}

namespace {

constexpr GuestAddr kFlashBite = 0x65C198, kFlashSide = 0x65C1A8;
constexpr PlesBlow kBiteBlow{
    1, {120, 1, 0}, {120, 1, 0}, kFlashBite, kFlashBite, false, {0x658278, 0x658394, 0x658550}};
// The one blow of this family that marks a hit from behind, which Ples11_Side needs for its lunge.
// Its step is 2 because step 1 is the lead-in.
constexpr PlesBlow kSideBlow{
    2, {220, 2, 40}, {180, 1, 0}, kFlashSide, kFlashSide, true, {0x6586E4, 0x6588C8, 0x6586E4}};
constexpr PlesBlow kResurfaceBlow{
    2, {180, 1, 0}, {180, 1, 0}, kFlashBite, kFlashBite, false, {0x65B394, 0x65B394, 0x65B394}};
constexpr PlesBlow kSnapBlow{1, {120, 2, 40}, {80, 1, 0}, kFlashSide, kFlashBite, false, {0, 0, 0}};

}  // namespace

u32 Ples11_BiteHit(u32 creature) noexcept {
    Ples_Blow(creature, kBiteBlow);
    return 0;
}
u32 Ples11_SideHit(u32 creature) noexcept {
    Ples_Blow(creature, kSideBlow);
    return 0;
}
u32 Ples11_ResurfaceHit(u32 creature) noexcept {
    Ples_Blow(creature, kResurfaceBlow);
    return 0;
}
u32 Ples11_SnapHit(u32 creature) noexcept {
    Ples_Blow(creature, kSnapBlow);
    return 0;
}

// ---- Damage ---------------------------------------------------------------------------------

namespace {

constexpr i16 kHitKindKnock = 3, kHitKindHeavy = 4;

u32 Heavy(GuestAddr a, u32 d) noexcept { return O(a).knock_class == kHitKindHeavy ? d * 2 : d; }

// Each test may replace the state set before it, so the order is the ranking: flinch, then knock,
// then stagger, and grace over them all.
void Choose(GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    Ples11Work& w = W(a);
    w.damage_tally += o.hit_damage;
    // With a full health of 400 the flinch comes once the tally passes 200. The tally starts again
    // from 0 even if a knock or stagger then takes the flinch's place.
    if (w.damage_tally > o.max_health / 2) {
        w.damage_tally = 0;
        Set(a, kPlesFlinch);
    }
    if (o.knock_class == kHitKindKnock) Set(a, kPlesKnock);
    if (o.knock_class == kHitKindHeavy) {
        const u32 r = R8();
        // In state 2, already reacting, a draw with the top bit set spares it the new stagger,
        // about half the time. In any other state the draw has no say, and only the cool-down can
        // prevent it.
        if (!((r & 0x80) && o.state == 2) && w.stagger_cooldown == 0) {
            w.stagger_cooldown = 20;
            Set(a, kPlesStagger);
        }
    }
    // Puts back the state from before the hit, whatever was chosen above.
    if (w.grace != 0) Set(a, w.prev_state);
}

u8 Flash(GuestAddr a, bool) noexcept { return O(a).knock_class == kHitKindHeavy ? 5 : 10; }

// The parts drawn again, every one.
void ShowParts(GuestAddr a) noexcept {
    for (GuestAddr p = O(a).parts; p != 0; p = PartAt(p).next) PartAt(p).flags &= ~kPartHidden;
}

// The hit may have broken off an action with a splash running, rings half grown or parts hidden,
// so all three are put right before the reaction starts.
void Fresh(GuestAddr a) noexcept {
    Ples11Work& w = W(a);
    if (w.splash != 0 && g_ref<EffectObject>(w.splash).source == a) K2_Unlink(w.splash);
    w.splash = 0;
    Ples_Effect(a, kRingsFull);
    ShowParts(a);
}

// Shared by the plain hits, which draw one at random, and the stagger, where the entry goes with
// the animation of the same number.
constexpr GuestAddr kHitSpray[3] = {0x659E28, 0x659EF4, 0x65A038};
GuestAddr PlainSpray(GuestAddr) noexcept { return kHitSpray[R8() % 3]; }

// The family's share in the common damage routine: doubling for heavy hits, the choice of
// reaction, the flash and the spray. own_clear drops the marks that must not last past a hit.
constexpr DamageRules kRules{.modify = Heavy,
                             .choose = Choose,
                             .flash = Flash,
                             .own_clear = kPlesLooks | kPlesFromBehind,
                             .fresh = Fresh,
                             .score_hit_fresh = false,
                             .blood_by_side = PlainSpray};

}  // namespace

u32 Ples11_Damage(u32 creature) noexcept {
    Creature_Damage(creature, kPles11Family, kRules);
    return 0;
}

// ---- Reactions and death ----------------------------------------------------------------------

void Ples_React(GuestAddr creature, u32 anim, i32 blend, GuestAddr effect, i16 speed) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        Start(creature, anim, 0, kAnimRootMotion, blend);
        Obj_UpdateMatrix(creature);
        if (effect != 0) Effect_Attach(creature, effect);
        o.step = 1;
        return;
    }
    if (speed != 0) SpeedToward(creature, 10, speed);
    if (Advance(creature)) Set(creature, kPlesWait);
}

void Ples_ReactSound(GuestAddr creature, u32 sound) noexcept {
    Ples11Work& w = W(creature);
    // Hits in quick succession make one sound: after each, 10 counts must pass.
    if (w.sound_cooldown >= 1) return;
    Se_Play(creature, sound);
    w.sound_cooldown = 10;
}

u32 Ples11_Flinch(u32 creature) noexcept {
    Ples_React(creature, 22, 6, 0x6596C4, 0);
    return 0;
}
u32 Ples11_Knock(u32 creature) noexcept {
    Ples_React(creature, 23, 3, 0x6597B8, 200);
    return 0;
}
u32 Ples11_Stagger(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        // One draw picks both: k of 1 gives animation 27 and the second spray.
        const u32 k = R8() % 3;
        Start(creature, 26 + k, 0, kAnimRootMotion, 2);
        // The sound's draw is made only when the cool-down lets it play.
        if (W(creature).sound_cooldown < 1) Ples_ReactSound(creature, (R8() & 1) ? 62 : 63);
        Obj_UpdateMatrix(creature);
        Effect_Attach(creature, kHitSpray[k]);
        o.step = 1;
        return 0;
    }
    if (Advance(creature)) Set(creature, kPlesWait);
    return 0;
}

u32 Ples11_Dead(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    // Called on every step, the last included, so the fade goes on after the animation is over.
    Obj_DeathFade(creature);
    SpeedToward(creature, 10, 10);
    switch (o.step) {
        case 0: {
            MoveZero(creature);
            // A second Ples11 dying while one is dying always takes death 24.
            const bool odd = (R8() & 1) != 0;
            if (odd || (CreatureBits() & kCreaturePlesDying)) {
                Start(creature, 24, 0, kAnimRootMotion, 3);
                Splash(creature, 0x6598AC);
            } else {
                Start(creature, 25, 0, kAnimRootMotion, 3);
                Splash(creature, 0x65A634);
            }
            CreatureBits_Put(CreatureBits() | kCreaturePlesDying);
            // The body must be free to sink, so walls and objects no longer stop it.
            o.flags |= kObjNoWalls | kObjNoObjTest;
            o.step = 1;
            break;
        }
        case 1:
            // It goes down 10 units on each step until the animation ends; the rings begin to
            // shrink only after frame 60.
            o.y = static_cast<i16>(o.y + 10);
            if (o.anim_frame > 60) Ples_Effect(creature, kRingsShrink);
            if (Advance(creature)) {
                o.step = 2;
                Layers_Assign();
            }
            break;
        // Step 2 is final: the request to be taken away is repeated on each call until the record
        // is gone.
        case 2: o.flags |= kObjDisableRequest; break;
        default: break;
    }
    return 0;
}

// ---- Data and routine table -----------------------------------------------------------------

namespace {

// A list of 12-byte shape entries, bit 0 of the flags byte set on all but
// the last.
GuestAddr PutShapes(ImageBuilder& b, GuestAddr a, std::initializer_list<PlesShape> es) {
    u32 n = 0;
    for (const PlesShape& e : es) {
        // Raised before the comparison, so n is the number of this entry counted from 1 and only
        // the last one gets 0.
        const u16 more = ++n < es.size() ? 1 : 0;
        // The sixth half holds the entry's last value in its low byte and the flag above it: 15
        // with more to come is 0x010F, 3 at the end is 0x0003.
        b.halves(a, {static_cast<u16>(e[0]), static_cast<u16>(e[1]), static_cast<u16>(e[2]), static_cast<u16>(e[3]),
                     static_cast<u16>(e[4]), static_cast<u16>((e[5] & 0xFF) | more << 8)});
        a += 12;
    }
    // The address just past the list, where the caller puts the zero word.
    return a;
}

}  // namespace

// The shape run both families lay out after their main table: a zero word,
// the object list and the two near lists (each entry followed by four zero
// bytes), then the spheres.
void Ples_PutShapes(ImageBuilder& b, GuestAddr main, std::initializer_list<PlesShape> spheres) {
    // The main table has five 4-byte entries, so 0x14 is the first word after it.
    b.words(main + 0x14, {0});
    // One entry of 12 bytes at 0x18 ends at 0x24, and the zero word fills the gap up to 0x28. A
    // second entry would run into the next list.
    b.words(PutShapes(b, main + kBodyAt, {{0, 0, 0, 3000, 4000, 0}}), {0});
    b.words(PutShapes(b, main + kNearStage6At, {{0, 0, 0, 2800, 4000, 255}}), {0});
    b.words(PutShapes(b, main + kNearAt, {{0, 0, 0, 1000, 4000, 255}}), {0});
    // No zero word follows here; the cleared flag of the last sphere ends the list.
    PutShapes(b, main + kSpheresAt, spheres);
}

VSN_IMAGE_TABLES(creatures_ples11) {
    const u32 N = rid::Nothing, T = rid::Ples_TurnToPlayer;
    b.ids(kPles11Main, {rid::Ples11_Init, rid::Ples11_Normal, rid::Ples11_Hit, rid::Ples11_Die, rid::Generic_Step});
    Ples_PutShapes(b, kPles11Main,
                   {{0, 0, 0, 800, 800, 15},
                    {0, 0, 0, 800, 800, 11},
                    {0, 0, 0, 800, 800, 8},
                    {0, 0, 0, 800, 800, 5},
                    {0, 0, 0, 800, 800, 3}});
    // One run fills all five tables, as they lie back to back. Within each, the place is the
    // action number, so Bite is entry 7 in think, act and attack-hit alike; adding or leaving out
    // an entry shifts all that follow.
    b.ids(kPles11Family.tables[kTabThink],
          {rid::Ples11_ThinkWait, rid::Ples11_ThinkSwim, rid::Ples11_ThinkBack, T, N, T, T, T, rid::Ples11_ThinkSide,
           rid::Ples11_ThinkDrag, N, T, T,
           // act
           rid::Ples11_Wait2, rid::Ples11_Swim, rid::Ples11_Back, rid::Ples11_Leap, rid::Ples11_Dive, rid::Ples11_Rise,
           rid::Ples11_Lunge, rid::Ples11_Bite, rid::Ples11_Side, rid::Ples11_Drag, rid::Ples11_Eat,
           rid::Ples11_Resurface, rid::Ples11_Snap,
           // hit
           rid::Ples11_Damage, rid::Ples11_Flinch, rid::Ples11_Knock, rid::Ples11_Stagger,
           // die
           N, rid::Ples11_Dead, rid::Ples11_Dead, rid::Ples11_Dead,
           // attack-hit
           N, N, N, N, N, N, N, rid::Ples11_BiteHit, rid::Ples11_SideHit, N, N, rid::Ples11_ResurfaceHit,
           rid::Ples11_SnapHit});
}

// Every routine named by id must be listed here to be found. Ples11_PlayerUp is in none of the
// tables above, as Throw hands it over as the hold routine.
VSN_ROUTINE_TABLE(creatures_ples11, VSN_ROUTINE(Ples11_Type), VSN_ROUTINE(Ples11_Init), VSN_ROUTINE(Ples11_Normal),
                  VSN_ROUTINE(Ples11_Hit), VSN_ROUTINE(Ples11_Die), VSN_ROUTINE(Ples11_ThinkWait),
                  VSN_ROUTINE(Ples11_ThinkSwim), VSN_ROUTINE(Ples11_ThinkBack), VSN_ROUTINE(Ples11_ThinkSide),
                  VSN_ROUTINE(Ples11_ThinkDrag), VSN_ROUTINE(Ples11_Wait2), VSN_ROUTINE(Ples11_Swim),
                  VSN_ROUTINE(Ples11_Back), VSN_ROUTINE(Ples11_Leap), VSN_ROUTINE(Ples11_Dive),
                  VSN_ROUTINE(Ples11_Rise), VSN_ROUTINE(Ples11_Lunge), VSN_ROUTINE(Ples11_Bite),
                  VSN_ROUTINE(Ples11_Side), VSN_ROUTINE(Ples11_Drag), VSN_ROUTINE(Ples11_Eat),
                  VSN_ROUTINE(Ples11_Resurface), VSN_ROUTINE(Ples11_Snap), VSN_ROUTINE(Ples11_Damage),
                  VSN_ROUTINE(Ples11_Flinch), VSN_ROUTINE(Ples11_Knock), VSN_ROUTINE(Ples11_Stagger),
                  VSN_ROUTINE(Ples11_Dead), VSN_ROUTINE(Ples11_BiteHit), VSN_ROUTINE(Ples11_SideHit),
                  VSN_ROUTINE(Ples11_ResurfaceHit), VSN_ROUTINE(Ples11_SnapHit), VSN_ROUTINE(Ples11_PlayerUp));
