// The Ples12 family (see the header): what differs from the Ples11, on the
// Ples11's shared actions.
#include "creatures/ples12.h"

#include <cstddef>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/ples11.h"
#include "creatures/scoring.h"
#include "creatures/water_creatures.h"
#include "guest/data_image.h"
#include "guest/routines.h"
#include "state/effect_object.h"
#include "state/player_work.h"
#include "world/effect_slots.h"
#include "world/object_motion.h"

using namespace creature_kit;

namespace {

// Runs a water creature that swims toward the player, sweeps at him when he is ahead and in reach,
// and otherwise leaps by a random pattern. The shared creature code takes the hooks and tables
// from kPles12Family and calls the routines here by state word: think routines choose the next
// state, act routines play it step by step and mostly fall back to Wait. W and V are two views of
// one private area, through which the swim counter, the leap pattern, the attack delay and the
// hold bit pass between routines. Dive, rise, lunge and resurface run the Ples11's shared actions
// with the values in kActs.
constexpr u32 kSweepReach = 49000000;  // 7000 squared
// Smaller than the sweep's reach, so the two overlap: at 6800 the square is 46240000, which counts
// as far and still allows a sweep.
constexpr u32 kFar = 44890000;         // 6700 squared
constexpr u32 kPartHidden = 1u << 28;
constexpr u32 kCreatureQuickAttack = 1u << 1;  // CreatureBits bit 1, kept by other families
constexpr u32 kRise = kObjVisible | kObjTargetable;

Ples11Work& W(GuestAddr a) noexcept { return Ples11At(a); }
Ples12View& V(GuestAddr a) noexcept { return Ples12At(a); }
ObjectRecord& P() noexcept { return O(PlayerObj()); }
// Replaces the whole word, so step and variant fall back to 0 unless the value carries them:
// kPlesSide with 1 in the top byte gives 0x01000801, variant 1 at step 0.
void Set(GuestAddr a, u32 state_word) noexcept { O(a).state_word = state_word; }
void Hold(GuestAddr a) noexcept { V(a).view.own_bits |= kPles12Held; }
void Level(GuestAddr a) noexcept { O(a).y = W(a).water_level; }
// Folds every variant above 1 into 1, so that an animation pair such as 2 and 3 is not overrun.
u32 Variant1(GuestAddr a) noexcept { return O(a).variant != 0 ? 1 : 0; }
// The value also picks the form of the sweep: Ples12_Side plays its lead-in only for a delay above
// 60, so 90 brings it and 60 skips it.
void Delay(GuestAddr a) noexcept { V(a).attack_delay = (CreatureBits() & kCreatureQuickAttack) ? 60 : 90; }

// The shared lunge calls this through kActs. The player's health at that moment picks the state: 4
// gives kPlesDrag, 3 gives kPlesEat.
void LungeEnd(GuestAddr a) noexcept {
    Enemy_BiteOn(a);
    Delay(a);
    Set(a, P().health > 3 ? kPlesDrag : kPlesEat);
}

const PlesActs kActs{.dive_anim = 4,
                     .rise_anim = 5,
                     .lunge_anim = 7,
                     .resurface_anim = 15,
                     .dive_speed = -250,
                     .lunge_speed = 250,
                     .resurface_speed = 200,
                     .rise_flags = kRise,
                     .splashes = false,
                     .remove = Ples12_Remove,
                     .release = Ples12_Reroll,
                     .lunge_end = LungeEnd};

// The frame's own parts: the flash and the hold bit before the save, the
// drift and the bubbles after main.
void PreSave(GuestAddr a) noexcept {
    CountDown(O(a).hit_cooldown);
    // The hold bit lasts one frame. An action that wants to stay clear of the drift must call Hold
    // on every frame, its first included, because PostMain tests the bit after main has run.
    V(a).view.own_bits &= ~kPles12Held;
}
void PostMain(GuestAddr a) noexcept {
    if (!(V(a).view.own_bits & kPles12Held)) O(a).z = static_cast<i16>(O(a).z + 100);
    Ples12_Bubbles(a);
}
void AfterMain(GuestAddr a) noexcept { Ples_PartsWater(a); }
void Follow(GuestAddr a) noexcept { Ples_Effect(a, kRingsFollow); }
void Timers(GuestAddr a) noexcept {
    Ples_CountDowns(a);
    CountDown(V(a).attack_delay);
}
// The splash handle is only cleared: the Ples12 makes none.
void Removal(GuestAddr a) noexcept { Ples_Removal(a, false); }

}  // namespace

// The table addresses follow from the counts at four bytes an entry: 13 think entries take 0x34
// bytes, so act starts at 0x720AF8 and hit at 0x720B2C, and 4 hit entries put die at 0x720B3C. A
// change to either count moves the tables after it.
constexpr CreatureFamily kPles12Family{.name = "Ples12",
                                       .kind = 12,
                                       .tables = {kPles12Main, 0x720AC4, 0x720AF8, 0x720B2C, 0x720B3C, 0x720B4C},
                                       .actions = 13,
                                       .hit_entries = 4,
                                       .character_flag = kCreatureViewAt + offsetof(Ples11Work, character_flag),
                                       .head = HeadAim::kAtPoint,
                                       .prev_state = kPrevStateLateAt,
                                       .pre_save = PreSave,
                                       .post_main = PostMain,
                                       .after_main = AfterMain,
                                       .after_matrix = Follow,
                                       .timer = Timers,
                                       .removal = Removal,
                                       .reports = VSN_CREATURE_REPORTS("Ples12")};

u32 Ples12_Type(u32 creature) noexcept { return Ples12_Handler(creature); }

u32 Ples12_Handler(u32 creature) noexcept {
    Creature_FrameOf(creature, kPles12Family);
    return 0;
}

// The second number is drawn only when the first is even, so with even odds pattern 0 comes up 5
// times in 8 and patterns 1 to 3 once in 8 each. Clearing kPles12NoLeaps lets the pattern leaps
// start again.
void Ples12_Reroll(GuestAddr creature) noexcept {
    Ples12View& v = V(creature);
    v.view.own_bits &= ~kPles12NoLeaps;
    v.pattern = (R8() & 1) == 0 ? static_cast<i32>(R8() & 3) : 0;
}

// Unlike the Ples11's removal this parks no hit points. Enemy_Remove comes last because the calls
// before it still work on the creature's record.
void Ples12_Remove(GuestAddr creature) noexcept {
    PlayerWorkOf(PlayerObj()).struggle = 0;
    Enemy_BiteOff(creature);
    Ples12_Reroll(creature);
    Enemy_Remove(creature);
}

u32 Ples12_Init(u32 creature) noexcept {
    // The mask 127 keeps the swim bonus within 0 to 127.
    Ples_SetUp(creature, 12, kPles12Main, kPles12Anims, 5, 127);
    V(creature).pattern = (R8() & 1) == 0 ? static_cast<i32>(R8() & 3) : 0;
    // One placed too near another goes at once, before Ples_Placed gives it the splash, the grace
    // and the saved place.
    if (Ples_NearOther(creature) == 1) {
        Ples12_Remove(creature);
    } else {
        Ples_Placed(creature);
    }
    return 0;
}

u32 Ples12_Normal(u32 creature) noexcept {
    Creature_Normal(creature, kPles12Family);
    return 0;
}
u32 Ples12_Hit(u32 creature) noexcept {
    Creature_Hit(creature, kPles12Family);
    return 0;
}
u32 Ples12_Die(u32 creature) noexcept {
    Creature_Die(creature, kPles12Family);
    return 0;
}

void Ples12_Bubbles(GuestAddr creature) noexcept {
    Ples12View& v = V(creature);
    // Lets every fourth call through. The counter is cleared before the ring and the allocation
    // are tested, so a failure waits for the next fourth call instead of trying again each frame.
    if (++v.bubble_count <= 3) return;
    v.bubble_count = 0;
    const GuestAddr ring = W(creature).ring_a;
    if (ring == 0) return;
    const GuestAddr b = K2_AllocBack();
    if (b == 0) return;
    EffectObject& e = g_ref<EffectObject>(b);
    const EffectObject& r = g_ref<EffectObject>(ring);
    e.look = 5;
    e.type = 16;
    e.vel_x = e.vel_y = e.vel_z = 0;
    // A remainder of 0 to 14 gives sizes from 30 to 44, drawn apart for the two axes.
    e.size_x = static_cast<i16>(R8() % 15 + 30);
    e.size_y = static_cast<i16>(R8() % 15 + 30);
    e.x = r.x;
    e.y = r.y;
    e.z = r.z;
    e.tpage = 59;
    e.clut = 0x7E40;
}

// ---- Decision and thinking -------------------------------------------------------------

u32 Ples12_Decide(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    Ples12View& v = V(creature);
    const GuestAddr pl = PlayerObj();
    const u32 d2 = Dist2_XZ(Pos(creature), Pos(pl));
    Obj_TurnToPoint(creature, 25, Pos(pl));
    // Counts only an unbroken run of far decisions; a single one within 6700 starts it again from
    // 0.
    w.far_count = d2 <= kFar ? 0 : static_cast<i16>(w.far_count + 1);
    const i32 b = Angle_DiffTo(Pos(creature), Pos(pl), o.yaw);
    const i32 c = Angle_Diff(o.yaw, P().yaw);
    // A sweep needs the attack token free, the player nearly straight ahead after this frame's
    // turn, the wait run out and the distance below 7000.
    if (!Token() && std::abs(b) < 128 && w.attack_wait == 0 && d2 < kSweepReach) {
        Enemy_BiteOn(creature);
        Delay(creature);
        Set(creature, kPlesSide | (c > 0 ? 1u : 0u) << 24);
        return 0;
    }
    // A pattern leap does not return 0: from Swim it stands, while ThinkWait writes Swim over it.
    // The pattern is kept, so the leaps repeat until a re-roll or until the creature is out of
    // bounds.
    if (!(v.view.own_bits & kPles12NoLeaps)) {
        // Pattern 1 leaps to a side drawn from one Rand8's low bit.
        if (v.pattern == 2) Set(creature, kPlesLeap);
        if (v.pattern == 3) Set(creature, kPlesLeap | 1u << 24);
        if (v.pattern == 1) Set(creature, kPlesLeap | (R8() & 1) << 24);
    }
    // Tested after the leap was chosen, so it counts from the next decision on. The bit stays when
    // the creature comes back inside and is cleared by a re-roll or a fresh reaction.
    if (std::abs(static_cast<i32>(o.x)) > 18000 || o.z < -5000) v.view.own_bits |= kPles12NoLeaps;
    return d2;
}

u32 Ples12_ThinkWait(u32 creature) noexcept {
    // Decides only at step 1, when the idle animation has been set going; at any other step it
    // goes to Swim without a decision.
    if (O(creature).step == 1 && Ples12_Decide(creature) == 0) return 0;
    Set(creature, kPlesSwim);
    return 0;
}

u32 Ples12_ThinkSwim(u32 creature) noexcept {
    if (Ples12_Decide(creature) == 0) return 0;
    Ples11Work& w = W(creature);
    // The 91st counted swim frame forces a leap whatever the pattern. It does not look at
    // kPles12NoLeaps and replaces a pattern leap chosen just above.
    if (w.swim_count > 90) {
        w.swim_count = 0;
        Set(creature, kPlesLeap | (Angle_Diff(O(creature).yaw, P().yaw) <= 0 ? 1u : 0u) << 24);
    }
    return 0;
}

// ---- Actions ----------------------------------------------------------------------------

u32 Ples12_Wait2(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    // Two ways in: step 0 starts the idle and goes to 1, while step 2 (kPlesWaitStep2) starts it
    // with 20 instead of 10 and stays at 3 until the animation has run through once.
    if (o.step == 0 || o.step == 2) {
        o.move[0] = o.move[1] = 0;
        Start(creature, 0, 0, kAnimLoop | kAnimRootMotion, o.step == 0 ? 10 : 20);
        Level(creature);
        o.step = o.step == 0 ? 1 : 3;
        return 0;
    }
    if (Advance(creature) && o.step == 3) o.step = 1;
    SpeedToward(creature, 10, 0);
    return 0;
}

u32 Ples12_Swim(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Ples11Work& w = W(creature);
    if (o.step == 0) {
        o.move[0] = o.move[1] = 0;
        Start(creature, 1, 0, kAnimLoop | kAnimRootMotion, 5);
        Level(creature);
        w.swim_count = 0;
        o.step = 1;
        return 0;
    }
    Advance(creature);
    Level(creature);
    // The target lies between 250 and 377 and is approached by 10 a frame, so a start from 0 takes
    // 25 frames to reach 250.
    SpeedToward(creature, 10, 250 + w.swim_bonus);
    ++w.swim_count;
    return 0;
}

// Holds against the drift throughout and keeps kPlesLooks set until the end. A leap cut short by a
// fresh reaction has the bit cleared by kRules.own_clear instead.
u32 Ples12_Leap(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        Start(creature, 2 + Variant1(creature), 1, kAnimRootMotion, 10);
        W(creature).leap_shift = static_cast<i16>(R8() & 1);
        V(creature).view.own_bits |= kPlesLooks;
        Hold(creature);
        o.step = 1;
        return 0;
    }
    Ples_LeapMove(creature);
    SpeedToward(creature, 40, 130);
    Hold(creature);
    // Ends past frame 57 even if the animation has more to play.
    if (Advance(creature) || o.anim_frame > 57) {
        Set(creature, kPlesWait);
        V(creature).view.own_bits &= ~kPlesLooks;
    }
    return 0;
}

u32 Ples12_Dive(u32 creature) noexcept {
    Ples_DiveAct(creature, kActs);
    return 0;
}

u32 Ples12_Rise(u32 creature) noexcept {
    // Builds up toward the same speed as Swim from step 1 on; step 0 is left to the shared act.
    if (O(creature).step != 0) SpeedToward(creature, 10, 250 + W(creature).swim_bonus);
    Ples_RiseAct(creature, kActs);
    return 0;
}

u32 Ples12_Lunge(u32 creature) noexcept {
    Ples_LungeAct(creature, kActs);
    return 0;
}

u32 Ples12_Bite(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Hold(creature);
    if (o.step == 0) {
        // Variants 0 to 2 take animations 10 to 12; anything higher falls back to 10.
        Start(creature, 10 + (o.variant < 3 ? o.variant : 0), 1, kAnimRootMotion, 10);
        o.step = 1;
        return 0;
    }
    if (Advance(creature)) Ples_EndAttack(creature, kActs);
    return 0;
}

u32 Ples12_Side(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Hold(creature);
    if (o.step == 0) {
        W(creature).side_limit = 60;
        // A delay of 90 was set as the sweep was chosen, so it is still above 60 here and the
        // lead-in plays as step 1. With 60 the sweep starts directly at step 2. The blow is tied
        // to step 2, so the lead-in does not hurt.
        if (V(creature).attack_delay > 60) {
            Start(creature, 6, 0, kAnimRootMotion, 10);
            o.step = 1;
        } else {
            Start(creature, 13 + Variant1(creature), 0, kAnimRootMotion, 10);
            o.step = 2;
        }
        return 0;
    }
    SpeedToward(creature, 20, 0);
    if (!Advance(creature)) return 0;
    if (o.step == 1) {
        Start(creature, 13 + Variant1(creature), 0, kAnimRootMotion, 10);
        o.step = 2;
    } else {
        Ples_EndAttack(creature, kActs);
    }
    return 0;
}

u32 Ples12_Resurface(u32 creature) noexcept {
    Ples_ResurfaceAct(creature, kActs);
    return 0;
}

// ---- Attack hits ----------------------------------------------------------------------------

namespace {

constexpr GuestAddr kFlashLight = 0x65C670, kFlashSide = 0x65C680;
constexpr PlesBlow kBiteBlow{1, {2, 1, 0}, {2, 1, 0}, kFlashLight, kFlashLight, false, {0, 0, 0}};
// Step 2 matches the sweep proper in Ples12_Side, and the two must change together. Either side
// costs 3, but from behind the kind is 2 with variant 40 and OwnBits bit 2 is set.
constexpr PlesBlow kSideBlow{2, {3, 2, 40}, {3, 1, 0}, kFlashSide, kFlashSide, true, {0, 0, 0}};
constexpr PlesBlow kResurfaceBlow{2, {3, 1, 0}, {3, 1, 0}, kFlashLight, kFlashLight, false, {0, 0, 0}};
// The only blow here whose damage depends on the side: 2 from behind, 1 from the front, each with
// its own flash.
constexpr PlesBlow kSnapBlow{1, {2, 2, 40}, {1, 1, 0}, kFlashSide, kFlashLight, false, {0, 0, 0}};

}  // namespace

u32 Ples12_BiteHit(u32 creature) noexcept {
    Ples_Blow(creature, kBiteBlow);
    return 0;
}
u32 Ples12_SideHit(u32 creature) noexcept {
    Ples_Blow(creature, kSideBlow);
    return 0;
}
u32 Ples12_ResurfaceHit(u32 creature) noexcept {
    Ples_Blow(creature, kResurfaceBlow);
    return 0;
}
u32 Ples12_SnapHit(u32 creature) noexcept {
    Ples_Blow(creature, kSnapBlow);
    return 0;
}

// ---- Damage, reactions and death --------------------------------------------------------------

namespace {

u32 Heavy(GuestAddr a, u32 d) noexcept { return O(a).knock_class == 4 ? d * 2 : d; }

// Every hit gives a reaction: the flinch for enough in a short time, else
// the stun at half damage; a head hit knocks and kills.
void Choose(GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    Ples11Work& w = W(a);
    // The tally takes the full damage, before any halving. With a maximum of 100, a hit of 30
    // leaves 30, which gives the stagger and 15 damage; a second 30 soon after brings it above 50,
    // which gives the flinch and the full 30.
    w.damage_tally += o.hit_damage;
    if (w.damage_tally > o.max_health / 2) {
        w.damage_tally = 0;
        Set(a, kPlesFlinch);
    } else {
        o.hit_damage = static_cast<u16>(o.hit_damage / 2);
        Set(a, kPlesStagger);
    }
    // Comes after the tally's choice so that sphere 0 overrides it. The kill is made by setting
    // health to -1, so the damage is zeroed.
    if (o.hit_sphere == 0) {
        Set(a, kPlesKnock);
        o.health = -1;
        o.hit_damage = 0;
    }
    // Grace takes back only the state; the tally, the halved damage and the health set above stay
    // as they are.
    if (w.grace != 0) Set(a, w.prev_state);
}

u8 Flash(GuestAddr a, bool) noexcept { return O(a).knock_class == 4 ? 5 : 10; }

void Fresh(GuestAddr a) noexcept {
    Ples12_Reroll(a);
    Ples_Effect(a, kRingsFull);
    // This second roll is the one that stands.
    Ples12_Reroll(a);
    for (GuestAddr p = O(a).parts; p != 0; p = PartAt(p).next) PartAt(p).flags &= ~kPartHidden;
}

// The kill counts on the combo counter by the creature's kind byte.
void ComboScore(GuestAddr a, i32, bool died) noexcept {
    if (died) Combo_Kill(O(a).kind);
}

// The bits in own_clear are dropped at a fresh reaction, so one that breaks off a leap or a sweep
// leaves none of their marks behind.
constexpr DamageRules kRules{.modify = Heavy,
                             .choose = Choose,
                             .flash = Flash,
                             .own_clear = kPlesLooks | kPlesFromBehind | kPles12NoLeaps,
                             .fresh = Fresh,
                             .fresh_score = ComboScore,
                             .kill = KillRoutine::kNone};

}  // namespace

u32 Ples12_Damage(u32 creature) noexcept {
    Creature_Damage(creature, kPles12Family, kRules);
    return 0;
}

u32 Ples12_Flinch(u32 creature) noexcept {
    // The last 0 means that the forward speed is left alone, the 0 before it that there is no
    // effect.
    Ples_React(creature, 16, 6, 0, 0);
    return 0;
}
u32 Ples12_Knock(u32 creature) noexcept {
    // The forward speed approaches 600 by 10 a frame while the reaction runs.
    Ples_React(creature, 17, 3, 0, 600);
    return 0;
}
// Stands in the hit table where kPlesStagger points. It keeps its state for one call only: the
// first starts one of animations 20 to 22, the next hands over to Wait.
u32 Ples12_Stun(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    if (o.step == 0) {
        Start(creature, 20 + R8() % 3, 0, kAnimRootMotion, 2);
        // Tested here as well as in Ples_ReactSound, so a number for the choice of sound is drawn
        // only when one is due.
        if (W(creature).sound_cooldown < 1) Ples_ReactSound(creature, (R8() & 1) == 0 ? 63 : 62);
        Obj_UpdateMatrix(creature);
        o.step = 1;
        return 0;
    }
    // The animation plays on under the Wait.
    Set(creature, kPlesWait);
    return 0;
}

u32 Ples12_Dead(u32 creature) noexcept {
    ObjectRecord& o = O(creature);
    Obj_DeathFade(creature);
    o.z = static_cast<i16>(o.z + 100);
    // Read again on every call, so hit_sphere must keep the killing hit's value until the death is
    // over.
    const bool head = o.hit_sphere == 0;
    switch (o.step) {
        case 0:
            MoveZero(creature);
            Start(creature, head ? 18 : 19, head ? 1 : 0, kAnimRootMotion, 3);
            // From here on the body no longer collides with walls or objects, so nothing stops its
            // drift.
            o.flags |= kObjNoWalls | kObjNoObjTest;
            o.step = 1;
            break;
        case 1: {
            o.y = static_cast<i16>(o.y + 10);
            if (o.anim_frame > 60) Ples_Effect(creature, kRingsShrink);
            // The death by sphere 0 is cut off after frame 78, while the other plays to its end.
            const bool early = head && o.anim_frame > 78;
            if (Advance(creature) || early) {
                o.step = 2;
                Layers_Assign();
            }
            break;
        }
        // The removal is requested one call after the animation has ended, and the request is
        // repeated while the routine still runs.
        case 2: o.flags |= kObjDisableRequest; break;
        default: break;
    }
    return 0;
}

// ---- Data and routine table ------------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_ples12) {
    const u32 N = rid::Nothing, T = rid::Ples_TurnToPlayer;
    b.ids(kPles12Main, {rid::Ples12_Init, rid::Ples12_Normal, rid::Ples12_Hit, rid::Ples12_Die, rid::Generic_Step});
    Ples_PutShapes(b, kPles12Main,
                   {{0, 500, 0, 800, 650, 15},
                    {0, 900, 0, 700, 400, 11},
                    {0, 500, 0, 900, 900, 8},
                    {0, 500, 0, 1000, 900, 5},
                    {0, 500, 0, 1100, 900, 3}});
    // One unbroken run from the think table on: 13 think, 13 act, 4 hit, 4 die and 13 attack-hit
    // entries. Position is the action number, so an entry left out would shift all that follow; N
    // fills the places without a routine.
    b.ids(kPles12Family.tables[kTabThink],
          {rid::Ples12_ThinkWait, rid::Ples12_ThinkSwim, N, T, N, T, T, T, T, N, N, T, N,
           // act
           rid::Ples12_Wait2, rid::Ples12_Swim, N, rid::Ples12_Leap, rid::Ples12_Dive, rid::Ples12_Rise,
           rid::Ples12_Lunge, rid::Ples12_Bite, rid::Ples12_Side, N, N, rid::Ples12_Resurface, N,
           // hit
           rid::Ples12_Damage, rid::Ples12_Flinch, rid::Ples12_Knock, rid::Ples12_Stun,
           // die
           N, rid::Ples12_Dead, rid::Ples12_Dead, rid::Ples12_Dead,
           // attack-hit
           N, N, N, N, N, N, N, rid::Ples12_BiteHit, rid::Ples12_SideHit, N, N, rid::Ples12_ResurfaceHit,
           rid::Ples12_SnapHit});
}

// Each Ples12 id used in the tables above has its entry here, so a routine added there must be
// added here too.
VSN_ROUTINE_TABLE(creatures_ples12, VSN_ROUTINE(Ples12_Type), VSN_ROUTINE(Ples12_Init), VSN_ROUTINE(Ples12_Normal),
                  VSN_ROUTINE(Ples12_Hit), VSN_ROUTINE(Ples12_Die), VSN_ROUTINE(Ples12_ThinkWait),
                  VSN_ROUTINE(Ples12_ThinkSwim), VSN_ROUTINE(Ples12_Wait2), VSN_ROUTINE(Ples12_Swim),
                  VSN_ROUTINE(Ples12_Leap), VSN_ROUTINE(Ples12_Dive), VSN_ROUTINE(Ples12_Rise),
                  VSN_ROUTINE(Ples12_Lunge), VSN_ROUTINE(Ples12_Bite), VSN_ROUTINE(Ples12_Side),
                  VSN_ROUTINE(Ples12_Resurface), VSN_ROUTINE(Ples12_Damage), VSN_ROUTINE(Ples12_Flinch),
                  VSN_ROUTINE(Ples12_Knock), VSN_ROUTINE(Ples12_Stun), VSN_ROUTINE(Ples12_Dead),
                  VSN_ROUTINE(Ples12_BiteHit), VSN_ROUTINE(Ples12_SideHit), VSN_ROUTINE(Ples12_ResurfaceHit),
                  VSN_ROUTINE(Ples12_SnapHit));
