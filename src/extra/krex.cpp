// The KRex fighters (see the header).
#include "extra/krex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "creatures/trex.h"
#include "extra/fight_core.h"
#include "extra/heavy_fighters.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/screen_effects.h"

namespace {

using creature_kit::Advance;
using creature_kit::MoveZero;
using creature_kit::O;
using creature_kit::Pos;

// Goes into blow.kind while the run is the current action, so a run's blow can be told from the
// fighter's other attacks; RunBlow is its one user.
constexpr u32 kRunKind = 35;
constexpr u8 kRunWarmUp = 30;
constexpr u16 kLongRoarHold = 120;

constexpr FighterSide kSide1 = Fighter_VsSide(1, kKRexWork1, kKRexSet1, kVsModel1);
// The last argument for side 2 is the distance between the models less kKRexSide2Shift, which
// comes to -0x30. Added to model and offset it gives the side-1 address minus 0x2A530: 0x679204
// becomes 0x64ECD4.
constexpr FighterSide kSides[2] = {
    kSide1,
    Fighter_VsSide(2, kKRexWork2, kKRexSet2, kVsHeavyModel2, 0, 0,
                   static_cast<i32>(kSide1.model - kVsHeavyModel2) - kKRexSide2Shift),
};

// Model-relative offset of a side-1 address inside the fighter's data file.
constexpr u32 In1(u32 side1) noexcept { return side1 - kSide1.model; }

constexpr u32 kAnimSet = In1(0x665184);
// All of these are offsets, not addresses, and must go through Data() before use, which applies
// the side's own model and shift.
constexpr u32 kFlashThud = In1(0x679204), kFlashSuper = In1(0x679214), kFlashLongRoar = In1(0x679284),
              kFlashBiteRun = In1(0x679250), kFlashSwing = In1(0x679270), kFlashTail = In1(0x679260),
              kFlashDeath = In1(0x679228);
constexpr u32 kHitEffects[3] = {In1(kKRexHitEffects[0]), In1(kKRexHitEffects[1]), In1(kKRexHitEffects[2])};

// By the variant byte.
constexpr u32 kBiteAnim[2] = {8, 9}, kSwingAnim[2] = {14, 13}, kTailAnim[2] = {12, 11};
// Rows go by variant, columns by phase: the rise, the held loop, the ending. KRex_LongRoar reads
// one column in each of its steps, so all three must come from the same row.
constexpr u32 kLongRoarAnim[2][3] = {{15, 16, 17}, {18, 19, 20}};
constexpr u32 kLongRoarEffect[2] = {In1(0x678394), In1(0x6785C8)};
constexpr u32 kLandBiteEffect[2] = {In1(0x6762D0), In1(0x6763EC)};
constexpr u32 kLandSwingEffect[2] = {In1(0x676D3C), In1(0x676ED0)};
constexpr u32 kLandTailEffect[2] = {In1(0x67669C), In1(0x6769EC)};
constexpr u32 kFlinchAnim[2] = {21, 22}, kFlinchEffect[2] = {In1(kKRexFlinchEffects[0]), In1(kKRexFlinchEffects[1])};
constexpr u32 kStaggerAnim[2] = {24, 25},
              kStaggerEffect[2] = {In1(kKRexStaggerEffects[0]), In1(kKRexStaggerEffects[1])};
constexpr u32 kDyingAnim[2] = {6, 7}, kDyingEffect[2] = {In1(kKRexDyingEffects[0]), In1(kKRexDyingEffects[1])};

// Foe kinds 3..38: left out of the object test; trampled by the run.
constexpr u8 kNoCollision[36] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
// Differs from kNoCollision only at indices 6 and 12: foes of kinds 9 and 15 stay in the object
// test and are trampled as well. Kinds 3, 8 and 33 to 38 are zero in both, so they block the
// fighter and take nothing from its run.
constexpr u8 kRunHurts[36] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};

// The values index the pick, action and landed-hit tables and the power and attack id rows. A new
// or moved action needs the same change in PutSet, KRex_PutSetRows and the layout's entry counts.
enum Action : u32 { kStand, kWalk, kTurn, kOn, kRun, kBack, kSuper, kRoar, kLongRoar, kBite, kSwing, kTail };
// State 2 is the Hit row of the main table; 8, 9 and 10 are the rows of the hit table that hold
// the two flinches and the stagger. The die table has KRex_Dying at the same three rows.
constexpr u32 kFlinch8 = Fighter_StateWord(2, 8), kFlinch9 = Fighter_StateWord(2, 9),
              kStagger = Fighter_StateWord(2, 10);

// The foe's kind leaves the fighter out of the object test or not.
void ObjectTestByFoe(const FighterSide& s, GuestAddr a) noexcept {
    // Both branches write the flag, so a bit left by an earlier foe does not outlast a change of
    // foe.
    if (KRex_NoCollision(O(KRexWorkOf(s).foe).kind)) O(a).flags |= kObjNoObjTest;
    else O(a).flags &= ~kObjNoObjTest;
}
// The run's blow is of its own kind and hurts only a foe the run tramples,
// once it has warmed up.
void RunBlow(const FighterSide& s, GuestAddr, u32 action, FighterBlow& blow) noexcept {
    // Other actions keep the blow as it was made. For the run the kind is set in any case, but the
    // power of 50 from the set counts only when the warm-up is at zero and the foe's kind is in
    // kRunHurts.
    if (action != kRun) return;
    const KRexWork& w = KRexWorkOf(s);
    blow.kind = kRunKind;
    if (w.warmup != 0 || !KRex_RunHurts(O(w.foe).kind)) blow.power = 0;
}
// The two damage tallies fall; the run's warm-up counts down.
void Tallies(const FighterSide& s, GuestAddr) noexcept {
    // The fall makes flinching depend on how close hits come. With one call a frame, 100 damage
    // and another 100 ten frames later give 70 + 100 = 170, over the 160 limit; twenty frames
    // later they give 40 + 100 = 140 and no flinch. Both tallies stop at zero.
    KRexWork& w = KRexWorkOf(s);
    w.acc_a = std::max(w.acc_a - 3, 0);
    w.acc_b = std::max(w.acc_b - 2, 0);
    creature_kit::CountDown(w.warmup);
}

// Tells the shared fighter code where this fighter keeps its tables and work fields. The entry
// counts must match the rows PutSet writes. Offsets taken from HeavyWork hold for KRexWork because
// head is its first member.
constexpr FighterLayout kLayout{
    .name = "KRex",
    .table = {kKRexMain, kKRexPick, kKRexAction, kKRexHitTab, kKRexDieTab, kKRexLand},
    .entries = {4, 12, 12, 11, 11, 12},
    .cylinders = kKRexCylinders,
    .wall = kKRexWall,
    .spheres = kKRexSpheres,
    .combo = kKRexCombo,
    .power = kKRexPower,
    .attack_id = kKRexAttackId,
    .pressed = offsetof(HeavyWork, pressed),
    .held = offsetof(KRexWork, held),
    .foe = offsetof(KRexWork, foe),
    .angle = offsetof(KRexWork, angle),
    .bits = offsetof(HeavyWork, bits),
    .state_copy = offsetof(HeavyWork, state_copy),
    .turn = offsetof(KRexWork, target),  // the turn's point
    .before_tests = ObjectTestByFoe,
    .attack = RunBlow,
    .after_attack = Tallies,
    .reports = VSN_FIGHTER_REPORTS("KRex"),
};

// Animation 23 is also the one KRex_Stand loops when the frame flag is clear. KRex_SetUp hands
// these values to outside callers too, so a change here reaches further than KRex_Init.
constexpr FighterSetUp kKRexSetUp{.health = kKRexHealth,
                                  .anim_set = kAnimSet,
                                  .first_anim = 23,
                                  .size_x = 20000,
                                  .size_z = 30000,
                                  .head_part = 3,
                                  .head_160 = 2,
                                  .pitch_step = 21,
                                  .yaw_step = 32,
                                  .pitch_limit = 128,
                                  .yaw_limit = 768,
                                  .lit = true};

KRexWork& W(const FighterSide& s) noexcept { return KRexWorkOf(s); }
void Look(const FighterSide& s, bool on) noexcept { Fighter_SetBit(s, kLayout, kFighterHeadOn, on); }
GuestAddr Data(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }
// The mask keeps the index inside the two-entry tables whatever the variant byte holds.
u32 V(GuestAddr a) noexcept { return O(a).variant & 1; }

// Only the picks from a stand pass this variant, for the bite and the tail; the moving picks give
// Fighter_Choose no variant.
u32 BySide(const FighterSide& s) noexcept { return Fighter_SideVariant(W(s).angle); }

void Thud(const FighterSide& s, GuestAddr a) noexcept {
    Shake_Set(2, 0, 30);
    Flash_Play(a, Data(s, kFlashThud));
}
// Thuds with sounds 48 and 49 on the two footfall frames.
void Footfalls(const FighterSide& s, GuestAddr a, i32 first, i32 second) noexcept {
    // The frame is matched exactly, so the callers run Advance first and pass frames of their own
    // animation, such as 11 and 60 for kOn. The first footfall plays sound 48, the second 49.
    const i32 f = Fighter_Frame(a);
    if (f != first && f != second) return;
    Thud(s, a);
    Se_Play(a, f == first ? 48 : 49);
}
void ThudsAt(const FighterSide& s, GuestAddr a, i32 first, i32 second) noexcept {
    if (Fighter_Frame(a) == first || Fighter_Frame(a) == second) Thud(s, a);
}

// ---- Frame ---------------------------------------------------------------------

u32 KRex_Normal(const FighterSide& s, GuestAddr a) noexcept {
    // No pick in this fighter chooses kSuper; its number is handed to the shared heavy frame here
    // instead.
    Heavy_Normal(s, kLayout, a, kSuper);
    return 0;
}
// This and KRex_Die index different tables with the same action number. Action 8 runs the light
// flinch while the fighter lives and KRex_Dying once it is in the die state; rows 0 to 7 run
// KRex_Hurt here and nothing there.
u32 KRex_Hit(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtHit, O(a).action, a); }
u32 KRex_Die(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtDie, O(a).action, a); }

// ---- Picks -------------------------------------------------------------------------

u32 KRex_PickStand(const FighterSide& s, GuestAddr a) noexcept {
    // The order of the tests is the priority. The swing needs Up, run and blow together, so it
    // must come before the plain blow, which would otherwise take it as a bite. Up with run and no
    // blow falls through to kRun, and a taunt counts only when nothing above it matched.
    const u16 h = W(s).held, p = W(s).head.pressed;
    if ((p & kFighterFace) || ((h & kFighterFace) && (p & kPadNext))) Fighter_Choose(a, kTurn);
    else if ((h & (kPadUp | kFighterRun | kFighterBlow)) == (kPadUp | kFighterRun | kFighterBlow))
        Fighter_Choose(a, kSwing);
    else if (h & kFighterBlow) Fighter_Choose(a, kBite, BySide(s));
    else if (h & kFighterBlow2) Fighter_Choose(a, kTail, BySide(s));
    else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kRun : kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (h & (kPadRight | kPadLeft)) Fighter_Choose(a, kWalk);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    return 0;
}

u32 KRex_PickWalk(const FighterSide& s, GuestAddr a) noexcept {
    // With Up and run held, a fresh press of blow gives the swing, while a blow button already
    // down gives the bite. The taunt comes after the test that returns to kStand, so it is reached
    // only with Left or Right held.
    const u16 h = W(s).held, p = W(s).head.pressed;
    if (p & kFighterFace) Fighter_Choose(a, kTurn);
    else if ((h & (kPadUp | kFighterRun)) == (kPadUp | kFighterRun))
        Fighter_Choose(a, (p & kFighterBlow)    ? kSwing
                          : (h & kFighterBlow)  ? kBite
                          : (h & kFighterBlow2) ? kTail
                                                : kRun);
    else if (h & kFighterBlow) Fighter_Choose(a, kBite);
    else if (h & kFighterBlow2) Fighter_Choose(a, kTail);
    else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kRun : kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (!(h & (kPadRight | kPadLeft))) Fighter_Choose(a, kStand);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    // Steering also happens on the frame that picks a new action, since none of the branches above
    // returns.
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_PickOn(const FighterSide& s, GuestAddr a) noexcept {
    // Up keeps this action alive; letting go ends it, in a turn if the face button is held and in
    // a stand if not. The attacks are tested before kRun, so run with the second blow gives the
    // tail and not a run.
    const u16 h = W(s).held, p = W(s).head.pressed;
    if ((h & kFighterFace) && !(h & kPadUp)) Fighter_Choose(a, kTurn);
    else if (!(h & kPadUp)) Fighter_Choose(a, kStand);
    else if ((h & (kFighterRun | kFighterBlow)) == (kFighterRun | kFighterBlow)) Fighter_Choose(a, kSwing);
    else if (h & kFighterBlow) Fighter_Choose(a, kBite);
    else if (h & kFighterBlow2) Fighter_Choose(a, kTail);
    else if (h & kFighterRun) Fighter_Choose(a, kRun);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_PickRun(const FighterSide& s, GuestAddr a) noexcept {
    // Run is known to be held by the time the blows are tested, so blow alone means the swing and
    // there is no bite from a run. Letting go of run while Up stays held slows to kOn, and the
    // attack has to wait for the next pick.
    const u16 h = W(s).held, p = W(s).head.pressed;
    if ((h & kFighterFace) && !(h & kPadUp)) Fighter_Choose(a, kTurn);
    else if (!(h & kPadUp)) Fighter_Choose(a, kStand);
    else if (!(h & kFighterRun)) Fighter_Choose(a, kOn);
    else if (h & kFighterBlow) Fighter_Choose(a, kSwing);
    else if (h & kFighterBlow2) Fighter_Choose(a, kTail);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_PickBack(const FighterSide& s, GuestAddr a) noexcept {
    // Mirrors KRex_PickOn with Down as the button that keeps it going. Blow gives the bite even
    // with run held, as the swing is not offered from here.
    const u16 h = W(s).held, p = W(s).head.pressed;
    if ((h & kFighterFace) && !(h & kPadDown)) Fighter_Choose(a, kTurn);
    else if (!(h & kPadDown)) Fighter_Choose(a, kStand);
    else if (h & kFighterBlow) Fighter_Choose(a, kBite);
    else if (h & kFighterBlow2) Fighter_Choose(a, kTail);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_Steer6(const FighterSide& s, GuestAddr a) noexcept {
    // The numbers in the Steer names are the action rows they serve. The super turns at 20, half
    // the 40 of the bite, swing and tail. The turn and both roars have Nothing in their pick rows,
    // so the pad does not steer them.
    Fighter_Steer(a, W(s).held, 20);
    return 0;
}
u32 KRex_Steer9(const FighterSide& s, GuestAddr a) noexcept {
    Fighter_Steer(a, W(s).held, 40);
    return 0;
}
u32 KRex_Steer10(const FighterSide& s, GuestAddr a) noexcept { return KRex_Steer9(s, a); }
u32 KRex_Steer11(const FighterSide& s, GuestAddr a) noexcept { return KRex_Steer9(s, a); }

// ---- Actions -----------------------------------------------------------------------

u32 KRex_Stand(const FighterSide& s, GuestAddr a) noexcept {
    if (!Fighter_Entering(a)) {
        Advance(a);
        return 0;
    }
    // Has to be read before Anim_Start, as it describes the animation being left; it decides
    // between stand loops 5 and 23.
    const bool flag = Anim_FrameFlag(a) != 0;
    MoveZero(a);
    Look(s, true);
    Anim_Start(a, flag ? 5 : 23, 0, kAnimLoop, 20);
    return 0;
}
u32 KRex_Walk(const FighterSide& s, GuestAddr a) noexcept {
    if (!Fighter_Entering(a)) {
        Advance(a);
        return 0;
    }
    // Walking is turning on the spot: the move is cleared, this routine sets no speed, and
    // KRex_PickWalk does the steering. KRex_On plays the same animation 0 with a speed.
    MoveZero(a);
    Anim_Start(a, 0, 0, kAnimLoop, 10);
    Look(s, true);
    return 0;
}
u32 KRex_Turn(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Turn(s, kLayout, a, 0, 10, 100, true);
    return 0;
}
// On, Run and Back: side and vertical move cleared, the speed kept, the
// animation from a later key when the frame flag is set.
bool EnterMoving(const FighterSide& s, GuestAddr a, u32 anim, u32 key_flag, u32 key) noexcept {
    // True means the entering frame is done and the caller must return without advancing. The
    // forward part, move[2], is left alone so that going from kOn to kRun carries on from the
    // present speed.
    if (!Fighter_Entering(a)) return false;
    const bool flag = Anim_FrameFlag(a) != 0;
    O(a).move[0] = O(a).move[1] = 0;
    Look(s, true);
    Anim_Start(a, anim, flag ? key_flag : key, kAnimLoop, 20);
    return true;
}
u32 KRex_On(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterMoving(s, a, 0, 15, 3)) return 0;
    Advance(a);
    Fighter_Speed(a, 20, 100);
    Footfalls(s, a, 11, 60);
    return 0;
}
u32 KRex_Run(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterMoving(s, a, 2, 13, 4)) {
        // Set on every entry, so a run broken off for a swing or a tail has to warm up for another
        // 30 frames before it hurts again.
        W(s).warmup = kRunWarmUp;
        return 0;
    }
    Advance(a);
    Fighter_Speed(a, 20, 210);
    Footfalls(s, a, 10, 40);
    return 0;
}
u32 KRex_Back(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterMoving(s, a, 1, 18, 3)) return 0;
    Advance(a);
    // The negative value moves the fighter backward, at less than the 100 of KRex_On and the 210
    // of KRex_Run.
    Fighter_Speed(a, 20, -80);
    Footfalls(s, a, 10, 69);
    return 0;
}
// The attacks' start: still, head off, the animation, the attack count.
void EnterAttack(const FighterSide& s, GuestAddr a, u32 anim, u32 key, i32 blend) noexcept {
    // The move is cleared because the animation's root motion carries the body from here on.
    // KRex_Roar repeats these steps without Fighter_CountAttack, since it is no attack and has
    // zero power.
    MoveZero(a);
    Look(s, false);
    Anim_Start(a, anim, key, kAnimRootMotion, blend);
    Fighter_CountAttack();
}
u32 KRex_Super(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Entering(a)) {
        EnterAttack(s, a, 3, 0, 20);
        Flash_Play(a, Data(s, kFlashSuper));
        return 0;
    }
    if (Advance(a)) Fighter_Choose(a, kStand);
    // An exact frame match, so the shake and the tint start together at one point of the animation
    // and not on every frame after it.
    if (Fighter_Frame(a) == 56) {
        Shake_Set(3, 0, 28);
        GameState& g = Gs();
        g.tint[0] = g.tint[1] = g.tint[2] = 128;
        g.tint_extra[0] = g.tint_extra[1] = 0;
    }
    return 0;
}
u32 KRex_Roar(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Entering(a)) {
        MoveZero(a);
        Look(s, false);
        Anim_Start(a, 4, 0, kAnimRootMotion, 20);
        return 0;
    }
    if (Advance(a)) Fighter_Choose(a, kStand);
    return 0;
}
u32 KRex_LongRoar(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    // Runs on its own step counter because it has three animations: 0 enters, 1 rises, 2 loops
    // until hold runs out, 3 plays the ending. The variant is stored once in step 0, and the later
    // steps rely on it staying unchanged to keep to one row of kLongRoarAnim.
    switch (o.step) {
        case 0: {
            o.step = 1;
            o.variant = static_cast<u8>(Anim_FrameFlag(a));
            const u32 v = V(a);
            MoveZero(a);
            Look(s, false);
            Anim_Start(a, kLongRoarAnim[v][0], 0, kAnimRootMotion, 20);
            Effect_Attach(a, Data(s, kLongRoarEffect[v]));
            Flash_Play(a, Data(s, kFlashLongRoar));
            W(s).hold = kLongRoarHold;
            O(a).hit_cooldown = 10;
            return 0;
        }
        case 1: {
            // Renewed on every frame of this step; steps 2 and 3 leave it alone, so the protection
            // does not cover the whole roar.
            o.hit_cooldown = 10;  // cannot be hit while it rises
            const bool end = Advance(a);
            if (Fighter_Frame(a) == 16) Shake_Set(5, 0, 30);
            if (end) {
                O(a).step = 2;
                Anim_Start(a, kLongRoarAnim[V(a)][1], 0, kAnimLoop | kAnimRootMotion, 10);
            }
            return 0;
        }
        case 2: {
            Advance(a);
            u16& hold = W(s).hold;
            // Counting down before the test makes a hold of 120 last 120 calls. The check against
            // zero keeps the unsigned count from wrapping to 65535 if the step is reached with
            // nothing left.
            if (hold != 0) --hold;
            if (hold == 0) {
                O(a).step = 3;
                Anim_Start(a, kLongRoarAnim[V(a)][2], 0, kAnimRootMotion, 10);
            }
            return 0;
        }
        default:
            // Ends in kOn, not kStand. KRex_PickOn then sorts it out: with Up held the fighter
            // walks on, without it the pick goes to a turn or a stand.
            if (Advance(a)) Fighter_Choose(a, kOn);
            return 0;
    }
}
u32 KRex_Bite(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Entering(a)) {
        // The variant is the one given with the choice; unlike the swing, the bite does not take
        // it from the frame flag. It must last until the hit lands, as KRex_LandBite picks its
        // effect by it.
        EnterAttack(s, a, kBiteAnim[V(a)], 4, 20);
        return 0;
    }
    Advance(a);
    ThudsAt(s, a, 13, 60);
    if (Fighter_Frame(a) >= 60) Fighter_Choose(a, kStand);
    return 0;
}
u32 KRex_Swing(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Entering(a)) {
        // Stored before EnterAttack, whose animation argument already reads it through V.
        // KRex_LandSwing reads it again later.
        O(a).variant = static_cast<u8>(Anim_FrameFlag(a));
        EnterAttack(s, a, kSwingAnim[V(a)], 8, 10);
        return 0;
    }
    Advance(a);
    ThudsAt(s, a, 18, 50);
    if (Fighter_Frame(a) >= 60) Fighter_Choose(a, kStand);
    return 0;
}
u32 KRex_Tail(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Entering(a)) {
        EnterAttack(s, a, kTailAnim[V(a)], 1, 20);
        return 0;
    }
    Advance(a);
    // Cuts the animation off at frame 38 without waiting for its end.
    if (Fighter_Frame(a) > 37) Fighter_Choose(a, kStand);
    return 0;
}

// ---- Landed hits ---------------------------------------------------------------------

u32 KRex_LandBite(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Landed(s, a, kFlashBiteRun, kLandBiteEffect[V(a)]);
    return 0;
}
u32 KRex_LandSwing(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Landed(s, a, kFlashSwing, kLandSwingEffect[V(a)]);
    return 0;
}
u32 KRex_LandTail(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Landed(s, a, kFlashTail, kLandTailEffect[V(a)]);
    return 0;
}
u32 KRex_LandRun(const FighterSide& s, GuestAddr a) noexcept {
    // The run passes no effect of its own, only the flash it shares with the bite.
    Heavy_Landed(s, a, kFlashBiteRun, 0);
    return 0;
}

// ---- Reactions and dying -------------------------------------------------------------

// Every frame of a reaction turns toward the foe; the enter takes the
// variant from the frame flag.
bool EnterReaction(const FighterSide& s, GuestAddr a, const u32* anims, const u32* effects) noexcept {
    // Stands before the entering test so that the first frame turns toward the foe as well.
    Obj_TurnFromHead(a, 40, creature_kit::Steer(a));
    if (!Fighter_Entering(a)) return false;
    O(a).variant = static_cast<u8>(Anim_FrameFlag(a));
    const u32 v = V(a);
    Anim_Start(a, anims[v], 1, kAnimRootMotion, 5);
    Effect_Spawn(a, Data(s, effects[v]), 4, 255, 256, 0);
    return true;
}
// Both flinches share animations and effects and differ only in the frame that ends them: 14 for
// the light one, 26 for the heavy one, which shows more of the same movement.
u32 Flinch(const FighterSide& s, GuestAddr a, i32 last) noexcept {
    if (EnterReaction(s, a, kFlinchAnim, kFlinchEffect)) {
        Se_Play(a, 48);
        return 0;
    }
    Advance(a);
    if (Fighter_Frame(a) >= last) Heavy_ReactionEnd(a, W(s).held);
    return 0;
}
u32 KRex_Flinch8(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 14); }
u32 KRex_Flinch9(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 26); }
u32 KRex_Stagger(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterReaction(s, a, kStaggerAnim, kStaggerEffect)) return 0;
    Advance(a);
    ThudsAt(s, a, 13, 27);
    if (Fighter_Frame(a) >= 34) Heavy_ReactionEnd(a, W(s).held);
    return 0;
}

u32 KRex_Dying(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    // The entering frame takes the fighter out of targeting, stops its movement and turns the head
    // control off, so none of that can go on during the fall.
    if (o.step == 0) {
        o.step = 1;
        o.variant = static_cast<u8>(Anim_FrameFlag(a));
        const u32 v = V(a);
        Anim_Start(a, kDyingAnim[v], 0, kAnimRootMotion, 5);
        Effect_Attach(a, Data(s, kDyingEffect[v]));
        O(a).flags &= ~kObjTargetable;
        MoveZero(a);
        Look(s, false);
        Flash_Play(a, Data(s, kFlashDeath));
        return 0;
    }
    // Noted before Heavy_DyingStep, which may move the step on; the impact at frame 80 belongs to
    // the first animation step only.
    const bool falling = o.step == 1;
    Heavy_DyingStep(a);
    if (falling && Fighter_Frame(a) == 80) {
        Shake_Set(5, 0, 50);
        Prop_SpawnC(1, Pos(a), 2, 100, 1, 0);
    }
    return 0;
}

}  // namespace

// ---- Shared bodies ---------------------------------------------------------------------

const FighterSide& KRex_Side(u32 n) noexcept { return kSides[n & 1]; }
const FighterLayout& KRex_Layout() noexcept { return kLayout; }

// Kinds outside 3 to 38 count as no collision. The range tests must come first: for kind 2 the
// unsigned subtraction would wrap and index far outside the table. KRex_RunHurts works the same
// way, so the run hurts any kind outside the range.
bool KRex_NoCollision(u32 kind) noexcept {
    return kind < kKRexFirstKind || kind > kKRexLastKind || kNoCollision[kind - kKRexFirstKind] != 0;
}
bool KRex_RunHurts(u32 kind) noexcept {
    return kind < kKRexFirstKind || kind > kKRexLastKind || kRunHurts[kind - kKRexFirstKind] != 0;
}

u32 KRex_Handler(const FighterSide& s, GuestAddr a) noexcept { return Fighter_FrameOf(s, kLayout, a); }

const FighterSetUp& KRex_SetUp() noexcept { return kKRexSetUp; }

u32 KRex_Init(const FighterSide& s, GuestAddr a) noexcept {
    // The model data at the side's own model address, unshifted.
    Fighter_Init(s, kLayout, a, s.model, kKRexSetUp);
    return 0;
}

// Takes the damage, puts the saved state back, then replaces it with a flinch or stagger if the
// hit was strong enough. Most of the result is therefore the state word it leaves for the next
// frame.
u32 KRex_Hurt(const FighterSide& s, GuestAddr a) noexcept {
    KRexWork& w = W(s);
    const u32 d = Heavy_HurtStart(s, a);
    ObjectRecord& o = O(a);
    // By default a hit does not interrupt: the fighter resumes the state in the copy. This must
    // come before the tests below, or it would wipe out the reaction they choose.
    std::memcpy(&o.state_word, w.head.state_copy, 4);
    w.acc_a += static_cast<i32>(d);
    w.acc_b += static_cast<i32>(d);
    // The limits must be exceeded, so exactly 160 does nothing. The second tally is looked at only
    // when the first one trips. Two hits of 170 in a row: the first gives 170 and 170, a light
    // flinch, and clears acc_a; the second gives 170 and 340, a heavy flinch, and clears both.
    if (w.acc_a > 160) {
        w.acc_a = 0;
        o.state_word = kFlinch8;
        if (w.acc_b > 300) {
            w.acc_b = 0;
            o.state_word = kFlinch9;
        }
    }
    // Overrides either flinch, and tallies cleared above stay cleared.
    if (w.head.weight == 3) o.state_word = kStagger;
    // A reaction word just written has step 0 and lands here. It gets no hit effect, because
    // EnterReaction spawns one of its own on the next run.
    if (o.state == 2 && o.step == 0) {
        Heavy_Release(s, kLayout, a);
    } else {
        // The low byte read unsigned: a signed one would index before the list.
        Effect_Attach(a, Data(s, kHitEffects[creature_kit::R8() % 3]));
    }
    return Heavy_HurtEnd(s, kLayout, a, d);
}

#define VSN_FIGHTER_FAMILY KRex
VSN_FIGHTER_TWINS(VSN_KREX_ROUTINES)

VSN_FIGHTER_BODIES_TABLE(VSN_KREX_ROUTINES)

void KRex_PutSetRows(ImageBuilder& b, GuestAddr set) {
    b.bytes(set + kKRexCylinders, kRexCylinderRows, sizeof kRexCylinderRows);
    b.bytes(set + kKRexWall, &kRexWallRow, sizeof kRexWallRow);
    b.words(set + kKRexWall + sizeof kRexWallRow, {0});
    b.bytes(set + kKRexSpheres, kRexSphereRows, sizeof kRexSphereRows);
    b.halves(set + kKRexCombo, {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0});
    // One halfword per Action value: run 50, super 300, bite 200, swing 250, tail 200, and zero
    // for the rest. The attack ids below follow the same order.
    b.halves(set + kKRexPower, {0, 0, 0, 0, 50, 0, 300, 0, 0, 200, 250, 200});
    b.halves(set + kKRexAttackId, {0, 0, 0, 0, 2, 0, 3, 0, 0, 3, 3, 3});
}

// ---- Data and routine table -------------------------------------------------------------

namespace {

void PutSet(ImageBuilder& b, GuestAddr set, u32 shift) {
    KRex_PutSetRows(b, set);
    const u32 N = rid::Nothing;
    // Routine ids are written as side 1's and moved by a fixed distance for side 2. Nothing is
    // left unshifted, as both sides use the same one.
    auto id = [shift](u32 side1) { return side1 + shift; };
    b.ids(set + kKRexMain, {id(rid::KRex1_Init), id(rid::KRex1_Normal), id(rid::KRex1_Hit), id(rid::KRex1_Die)});
    b.ids(set + kKRexPick, {id(rid::KRex1_PickStand), id(rid::KRex1_PickWalk), N, id(rid::KRex1_PickOn),
                            id(rid::KRex1_PickRun), id(rid::KRex1_PickBack), id(rid::KRex1_Steer6), N, N,
                            id(rid::KRex1_Steer9), id(rid::KRex1_Steer10), id(rid::KRex1_Steer11)});
    b.ids(set + kKRexAction, {id(rid::KRex1_Stand), id(rid::KRex1_Walk), id(rid::KRex1_Turn), id(rid::KRex1_On),
                              id(rid::KRex1_Run), id(rid::KRex1_Back), id(rid::KRex1_Super), id(rid::KRex1_Roar),
                              id(rid::KRex1_LongRoar), id(rid::KRex1_Bite), id(rid::KRex1_Swing), id(rid::KRex1_Tail)});
    const u32 hurt = id(rid::KRex1_Hurt), dying = id(rid::KRex1_Dying);
    b.ids(set + kKRexHitTab, {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, id(rid::KRex1_Flinch8),
                              id(rid::KRex1_Flinch9), id(rid::KRex1_Stagger)});
    b.ids(set + kKRexDieTab, {N, N, N, N, N, N, N, N, dying, dying, dying});
    // Only the run, bite, swing and tail have a landed-hit routine; the super's row is Nothing
    // although it has power.
    b.ids(set + kKRexLand, {N, N, N, N, id(rid::KRex1_LandRun), N, N, N, N, id(rid::KRex1_LandBite),
                            id(rid::KRex1_LandSwing), id(rid::KRex1_LandTail)});
}

}  // namespace

// Handler and Dying are the first and last names in VSN_KREX_ROUTINES, so these two check the
// shift PutSet relies on at both ends of the list.
static_assert(rid::KRex2_Handler == rid::KRex1_Handler + 0x1D30);
static_assert(rid::KRex2_Dying == rid::KRex1_Dying + 0x1D30);
static_assert(kKRexSet2 == kKRexSet1 + kKRexSetBytes);
// The attack ids are the last part of the set: 0x190 plus twelve halfwords, 24 bytes, is 424. The
// two checks after this one keep the shape rows from running into the part behind them.
static_assert(kKRexAttackId + 24 == kKRexSetBytes);
static_assert(sizeof kRexCylinderRows == kKRexWall - kKRexCylinders);
static_assert(sizeof kRexSphereRows == kKRexCombo - kKRexSpheres);

VSN_IMAGE_TABLES(extra_krex) {
    PutSet(b, kKRexSet1, 0);
    // The shift must be the distance asserted above; the shapes, powers and combo are the same for
    // both sides.
    PutSet(b, kKRexSet2, 0x1D30);
}

VSN_ROUTINE_TABLE(extra_krex, VSN_KREX_ROUTINES(VSN_FIGHTER_ENTRY));
#undef VSN_FIGHTER_FAMILY
