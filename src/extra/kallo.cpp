// The KAllo fighters (see the header).
#include "extra/kallo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "extra/fight_core.h"
#include "extra/wave_chars_b.h"
#include "gfx/core/geometry.h"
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
#include "world/floors.h"
#include "world/lights.h"
#include "gfx/core/motion_math.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

using creature_kit::Advance;
using creature_kit::O;
using creature_kit::Pos;
using creature_kit::TurnToward;

constexpr i32 kSteer = 70;

// Model-relative flash records.
constexpr u32 kFlashBite = 0x14FA8, kFlashTail = 0x14F98, kFlashSweep = 0x14FC8;

// Index 0 is side 1 and index 1 is side 2. Each entry ties a work block to its state set and
// model, and the bodies below reach their data through this record, so one body serves both sides.
constexpr FighterSide kSides[2] = {
    Fighter_VsSide(1, kKAlloWork1, kKAlloSet1, kVsModel1),
    Fighter_VsSide(2, kKAlloWork2, kKAlloSet2, kVsHeavyModel2),
};

// The super's glow after main every frame.
void Glow(const FighterSide& s, GuestAddr a) noexcept { Fighter_Glow(s, KAllo_Layout(), a); }

// The offsets are relative to a side's work block or state set, which lets both sides share one
// layout. The entry counts must match the rows PutSet writes: 4 main routines, 16 each for pick,
// action and land, 12 each for hit and die.
constexpr FighterLayout kLayout{
    .name = "KAllo",
    .table = {kKAlloMain, kKAlloPick, kKAlloAction, kKAlloHitTab, kKAlloDieTab, kKAlloLand},
    .entries = {4, 16, 16, 12, 12, 16},
    .cylinders = kKAlloCylinders,
    .wall = kKAlloWall,
    .spheres = kKAlloSpheres,
    .combo = kKAlloCombo,
    .power = kKAlloPower,
    .attack_id = kKAlloAttackId,
    .pressed = offsetof(KAlloWork, pressed),
    .held = offsetof(KAlloWork, held),
    .foe = offsetof(KAlloWork, foe),
    .angle = offsetof(KAlloWork, angle),
    .bits = offsetof(KAlloWork, bits),
    .state_copy = offsetof(KAlloWork, state_copy),
    .turn = offsetof(KAlloWork, turn),
    .glow = offsetof(KAlloWork, glow),
    .super_frames = offsetof(KAlloWork, super_frames),
    .after_main = Glow,
    .reports = VSN_FIGHTER_REPORTS("KAllo"),
};

KAlloWork& W(const FighterSide& s) noexcept { return KAlloWorkOf(s); }
bool Super(const FighterSide& s) noexcept { return Fighter_Bit(s, kLayout, kFighterSuper); }
void Bit(const FighterSide& s, u32 bit, bool on) noexcept { Fighter_SetBit(s, kLayout, bit, on); }
GuestAddr Model(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }

// The values are positions in the pick, action and land tables, and in the power and attack id
// rows, so their order must match PutSet and KAllo_PutSetRows. Bite is 12, for example, and the
// thirteenth power, 120, belongs to it.
enum Action : u32 {
    kStandAction,
    kWalk,
    kTurn,
    kOn,
    kRun,
    kBack,
    kAbout,
    kFace,
    kStep,
    kRoar9,
    kRage,
    kRoar,
    kBite,
    kCharge,
    kTail,
    kSweep
};
// The reactions of the Hit table.
enum Reaction : u32 { kFlinch8 = 8, kFlinch9, kThrown, kKnocked };
// Step 3 is a side entrance to Face: it goes straight to the holding loop, without the opening
// animation and the turn toward the foe.
constexpr u32 kStand = Fighter_StateWord(1, kStandAction), kFace3 = Fighter_StateWord(1, kFace, 3);

// The variant's low bit later picks one of two animations; Sweep, for example, plays 17 when it is
// set and 16 when it is clear.
u32 BySide(const FighterSide& s) noexcept { return Fighter_SideVariant(W(s).angle); }
// With no other target the foe can be the fighter itself; an angle to its own position would mean
// nothing, so Turn and Face ask this first.
bool FoeIsSelf(const FighterSide& s, GuestAddr a) noexcept { return W(s).foe == a; }

// Only local x and y cleared on entry: the speed carries on.
bool EnterKeepSpeed(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    // The step is tested before anything is cleared, so only the entry frame touches the movement.
    // move[2] is left alone, and Speed goes on from it.
    if (O(a).step != 0) return false;
    O(a).move[0] = O(a).move[1] = 0;
    return Fighter_Enter(a, anim, key, flags, blend);
}
// Both ends count: Roar's 14 to 43 includes frames 14 and 43. Inside the window the cooldown is
// held at 0 and the bit makes KAllo_Reaction choose the knockdown. Outside it nothing is done, and
// the bit is not cleared here.
void Committed(const FighterSide& s, GuestAddr a, i32 first, i32 last) noexcept {
    const i32 f = Fighter_Frame(a);
    if (f >= first && f <= last) {
        Bit(s, kFighterCommitted, true);
        O(a).hit_cooldown = 0;
    }
}
// The common way out of Step, Bite and Sweep: the fighter stops and holds its facing instead of
// starting Face from its first step.
void FaceThree(GuestAddr a) noexcept {
    O(a).state_word = kFace3;
    Fighter_Stop(a);
}
// Takes two pairs of step and target and uses the second while the super bit is set. Run, for
// example, goes by 40 toward 220, or by 50 toward 250.
void Speed(const FighterSide& s, GuestAddr a, i32 step, i32 target, i32 sstep, i32 starget) noexcept {
    if (Super(s)) Fighter_Speed(a, sstep, starget);
    else Fighter_Speed(a, step, target);
}

// ---- Frame ---------------------------------------------------------------------

u32 KAllo_Normal(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    o.hit_marks = 0;
    // Read every normal frame, before the other conditions, so that the combo's progress does not
    // depend on health or on a running super.
    const bool done = Combo_Input(s.state_set + kKAlloCombo, W(s).pressed) != 0;
    // Rage sets the super bit on its entry frame, and that bit keeps a second completed combo from
    // starting the super again while it runs.
    if (done && (o.health <= (o.max_health >> 1) || Flag_Check(kFlagFullHealth)) && !Super(s)) {
        o.state_word = Fighter_StateWord(1, kRage);
        Kof_Super(a);
    }
    // Rage has an empty place in the pick table, so a super chosen just above is not overruled by
    // the pad. The action is read afresh for the second call, and what Pick chose is what runs.
    Fighter_Run(s, kLayout, kFtPick, O(a).action, a);
    Fighter_Run(s, kLayout, kFtAction, O(a).action, a);
    return 0;
}
// Places 0 to 7 of the hit table lead to KAllo_Hurt, indexed by the blow's action; 8 to 11 are the
// reactions that KAllo_Reaction chooses among.
u32 KAllo_Hit(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtHit, O(a).action, a); }
u32 KAllo_Die(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtDie, O(a).action, a); }

// ---- Picks -------------------------------------------------------------------------

// Rules of PickStand down to back 5: true when one chose.
bool StandRules(const FighterSide& s, GuestAddr a) noexcept {
    // The first match wins, so the order is the priority. Up, run and blow together must come
    // before the plain blow, or the charge could not be reached. Blow alone gives Tail, with face
    // held Bite; up and blow without run still gives Tail, because the blows are tested before
    // walking on.
    const u16 h = W(s).held, p = W(s).pressed;
    if ((h & (kPadUp | kFighterRun | kFighterBlow)) == (kPadUp | kFighterRun | kFighterBlow))
        Fighter_Choose(a, kCharge);
    else if (h & kFighterBlow) Fighter_Choose(a, (h & kFighterFace) ? kBite : kTail);
    else if (h & kFighterBlow2) Fighter_Choose(a, kSweep, BySide(s));
    else if (p & kFighterAbout) Fighter_Choose(a, kAbout, BySide(s));
    else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kRun : kOn);
    else if (h & kFighterFace) Fighter_Choose(a, kFace);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else return false;
    return true;
}

u32 KAllo_PickStand(const FighterSide& s, GuestAddr a) noexcept {
    // The sideways keys and the taunt are looked at only when no shared rule chose, so they never
    // replace a blow or a move.
    if (StandRules(s, a)) return 0;
    const u16 h = W(s).held, p = W(s).pressed;
    if (h & (kPadRight | kPadLeft)) Fighter_Choose(a, kWalk);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    return 0;
}

u32 KAllo_PickWalk(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    // Same rules as standing, except that Walk lasts only while left or right is held and the
    // taunt needs one of them held too.
    if (!StandRules(s, a)) {
        if (h & (kPadRight | kPadLeft)) {
            if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
        } else {
            Fighter_Choose(a, kStandAction);
        }
    }
    // Runs whatever was chosen above, so the pad still steers on the frame that leaves Walk.
    Fighter_Steer(a, h, kSteer);
    return 0;
}

u32 KAllo_PickOn(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    // Letting go of up ends the move before any attack is considered: Turn if face is held, else
    // Stand. The charge is tested ahead of KAllo_PickAttack, which would take the same blow key as
    // Bite or Tail. A true answer there means it has already chosen, hence the empty branch.
    if ((h & kFighterFace) && !(h & kPadUp)) Fighter_Choose(a, kTurn);
    else if (!(h & kPadUp)) Fighter_Choose(a, kStandAction);
    else if ((h & (kFighterRun | kFighterBlow)) == (kFighterRun | kFighterBlow)) Fighter_Choose(a, kCharge);
    else if (KAllo_PickAttack(s.work, a, h)) {
    } else if (h & kFighterRun) Fighter_Choose(a, kRun);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, kSteer);
    return 0;
}

u32 KAllo_PickRun(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    // Up and run must both still be held to get past the first three rules, so the blow key alone
    // is enough for the charge here. Without run the fighter drops to On first and attacks from
    // there on a later frame.
    if ((h & kFighterFace) && !(h & kPadUp)) Fighter_Choose(a, kTurn);
    else if (!(h & kPadUp)) Fighter_Choose(a, kStandAction);
    else if (!(h & kFighterRun)) Fighter_Choose(a, kOn);
    else if (h & kFighterBlow) Fighter_Choose(a, kCharge);
    else if (h & kFighterBlow2) Fighter_Choose(a, kSweep, BySide(s));
    else if (p & kFighterAbout) Fighter_Choose(a, kAbout, BySide(s));
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, kSteer);
    return 0;
}

u32 KAllo_PickBack(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    // The mirror of PickOn's first rules, with down as the key that keeps the move going: face
    // without down turns, neither key stands.
    if ((h & kFighterFace) && !(h & kPadDown)) Fighter_Choose(a, kTurn);
    else if (h & kPadDown) {
        // The attack is tried first; the taunt counts only when KAllo_PickAttack returned 0 and so
        // left the action alone.
        if (!KAllo_PickAttack(s.work, a, h) && (p & kFighterTaunt)) Fighter_Choose(a, kRoar);
    } else {
        Fighter_Choose(a, kStandAction);
    }
    Fighter_Steer(a, h, kSteer);
    return 0;
}

// The rules of PickFace and PickStep up to sweep 15.
bool FaceRules(const FighterSide& s, GuestAddr a, bool face) noexcept {
    // Face has to stay held, else the fighter stands or moves on, so a blow reaching these rules
    // is the Bite without a further test. Only PickFace passes `face`: there the next-target key
    // starts a Turn, while a side step under way ignores it.
    const u16 h = W(s).held, p = W(s).pressed;
    if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kRun : kOn);
    else if (!(h & kFighterFace)) Fighter_Choose(a, kStandAction);
    else if (face && (p & kPadNext)) Fighter_Choose(a, kTurn);
    else if (h & kFighterBlow) Fighter_Choose(a, kBite);
    else if (h & kFighterBlow2) Fighter_Choose(a, kSweep, BySide(s));
    else if (p & kFighterAbout) Fighter_Choose(a, kAbout, BySide(s));
    else return false;
    return true;
}

u32 KAllo_PickFace(const FighterSide& s, GuestAddr a) noexcept {
    if (FaceRules(s, a, true)) return 0;
    const u16 h = W(s).held, p = W(s).pressed;
    // Right steps with variant 0 and left with variant 1. Down lets the walls decide: the
    // distances a quarter turn to either side are compared (1024 of 4096 units), and variant 0 is
    // taken when the one at -1024 is shorter. Equal distances give 1.
    if (h & kPadRight) Fighter_Choose(a, kStep, 0);
    else if (h & kPadLeft) Fighter_Choose(a, kStep, 1);
    else if (h & kPadDown) Fighter_Choose(a, kStep, Wall_Dist(a, -1024, 64) < Wall_Dist(a, 1024, 64) ? 0 : 1);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    return 0;
}

u32 KAllo_PickStep(const FighterSide& s, GuestAddr a) noexcept {
    // Left, right and down are not read here, so a step runs to its end before another can be
    // chosen.
    if (FaceRules(s, a, false)) return 0;
    if (W(s).pressed & kFighterTaunt) Fighter_Choose(a, kRoar);
    return 0;
}

u32 KAllo_PickBite(const FighterSide& s, GuestAddr a) noexcept {
    // For frames 0 to 9 the bite also turns by itself, on top of the pad's steering; after that
    // only the pad turns it.
    if (Fighter_Frame(a) < 10) Obj_TurnToPoint(a, 35, creature_kit::Steer(a));
    Fighter_Steer(a, W(s).held, kSteer);
    return 0;
}
u32 KAllo_Steer13(const FighterSide& s, GuestAddr a) noexcept {
    Fighter_Steer(a, W(s).held, kSteer);
    return 0;
}
u32 KAllo_Steer14(const FighterSide& s, GuestAddr a) noexcept { return KAllo_Steer13(s, a); }

// ---- Actions -----------------------------------------------------------------------

u32 KAllo_Stand(const FighterSide& s, GuestAddr a) noexcept {
    // The pattern of most actions: the entry call answers true on the frame that starts the
    // animation, and the one-time settings go there. On later frames it answers false and the
    // animation advances.
    if (Fighter_EnterStill(a, 22, 0, kAnimLoop | kAnimRootMotion, 20)) Bit(s, kFighterHeadOn, true);
    else Advance(a);
    return 0;
}
u32 KAllo_Walk(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 0, 0, kAnimLoop, 10)) Bit(s, kFighterHeadOn, true);
    else Advance(a);
    return 0;
}
u32 KAllo_Turn(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        // Ends in Face at once, as there is nowhere to turn; nothing has been entered or
        // remembered yet.
        if (FoeIsSelf(s, a)) {
            Fighter_Choose(a, kFace);
            return 0;
        }
        Fighter_EnterStill(a, 0, 0, kAnimLoop, 10);
        Bit(s, kFighterHeadOn, true);
        // Taken once at the start. The turn aims at this spot even when the foe moves away during
        // it.
        std::copy_n(o.zone_target, 3, W(s).remembered);
        return 0;
    }
    Advance(a);
    if (Fighter_TurnStep(a, s.work + offsetof(KAlloWork, remembered), 150)) Fighter_Choose(a, kFace);
    return 0;
}
// On, Run and Back: the speed carries on into them; it moves toward the
// target (the super's where it runs) after the entry frame.
void Moving(const FighterSide& s, GuestAddr a, u32 anim, i32 step, i32 target, i32 sstep, i32 starget) noexcept {
    // The entry frame returns before Speed, so the first frame of a new move still has the speed
    // of the last one, and the easing begins a frame later.
    if (EnterKeepSpeed(a, anim, 0, kAnimLoop, 10)) {
        Bit(s, kFighterHeadOn, true);
        return;
    }
    Advance(a);
    Speed(s, a, step, target, sstep, starget);
}
u32 KAllo_On(const FighterSide& s, GuestAddr a) noexcept {
    Moving(s, a, 0, 30, 130, 40, 160);
    return 0;
}
u32 KAllo_Run(const FighterSide& s, GuestAddr a) noexcept {
    Moving(s, a, 9, 40, 220, 50, 250);
    return 0;
}
u32 KAllo_Back(const FighterSide& s, GuestAddr a) noexcept {
    // Backward movement is given by the targets' sign alone; the steps stay positive.
    Moving(s, a, 1, 30, -100, 40, -130);
    return 0;
}
u32 KAllo_About(const FighterSide& s, GuestAddr a) noexcept {
    // One form for each direction of the about-turn. The turn's own word lies in the work block,
    // because it must outlast the frame and KAllo_Hurt hands the same word to the shared hit
    // reaction.
    static constexpr FighterAnim kForms[2] = {{2, 2, kAnimRootMotion, 5}, {5, 2, kAnimRootMotion, 5}};
    Fighter_HalfTurn(a, s.work + kLayout.bits, kFighterHeadOn, s.work + offsetof(KAlloWork, turn), kForms, 48, 35);
    return 0;
}
u32 KAllo_Face(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    // Steps 0 and 1 open the stance and turn, step 2 holds it in a loop, and step 3, set by
    // FaceThree, restarts the loop and falls back to 2. Step 2 has no exit of its own:
    // KAllo_PickFace ends it.
    switch (o.step) {
        case 0:
            Fighter_EnterStill(a, 19, 0, kAnimRootMotion, 10);
            Bit(s, kFighterHeadOn, true);
            std::copy_n(o.zone_target, 3, W(s).remembered);
            return 0;
        case 1: {
            Advance(a);
            if (!FoeIsSelf(s, a)) {
                // The spot is fixed but the angle is worked out anew each frame, since the
                // fighter's own position may change.
                const i32 want = static_cast<i32>(Angle_XZ(Pos(a), s.work + offsetof(KAlloWork, remembered)));
                TurnToward(a, want, 150);
                if (O(a).yaw != want) return 0;
            }
            // Reached only when the yaw matches or there is no foe, so the holding loop waits for
            // both the turn and frame 16. A long turn simply keeps the opening animation going
            // past that frame.
            if (Fighter_Frame(a) > 15) {
                O(a).step = 2;
                Anim_Start(a, 10, 0, kAnimLoop | kAnimRootMotion, 5);
            }
            return 0;
        }
        case 2: Advance(a); return 0;
        case 3:
            o.step = 2;
            Fighter_Stop(a);
            Anim_Start(a, 10, 0, kAnimLoop | kAnimRootMotion, 10);
            Bit(s, kFighterHeadOn, true);
            return 0;
        default: return 0;
    }
}
u32 KAllo_Step(const FighterSide& s, GuestAddr a) noexcept {
    // The variant set by KAllo_PickFace chooses the animation; KAllo_StepTurn then does the
    // turning and ends the step.
    if (Fighter_EnterStill(a, (O(a).variant & 1) ? 13 : 12, 1, kAnimRootMotion, 5)) {
        Bit(s, kFighterHeadOn, true);
        return 0;
    }
    Advance(a);
    KAllo_StepTurn(s, a);
    return 0;
}
u32 KAllo_Roar9(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 18, 0, kAnimRootMotion, 2)) {
        Bit(s, kFighterHeadOn, true);
        Effect_Attach(a, Model(s, kKAlloRoarBreath));
        return 0;
    }
    Advance(a);
    if (Fighter_Frame(a) >= 44 && Super(s)) O(a).state_word = kStand;
    return 0;
}
u32 KAllo_Rage(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 8, 0, kAnimRootMotion, 5)) {
        Bit(s, kFighterHeadOn, false);
        // Set on entry, not at the end, so the super already counts during this animation: damage
        // is quartered and the armour takes it. The 500 here is what KAllo_Reaction spends, and
        // the super ends early when it is gone.
        Bit(s, kFighterSuper, true);
        W(s).super_frames = 900;
        W(s).armour = 500;
        return 0;
    }
    if (Advance(a)) O(a).state_word = kStand;
    return 0;
}
u32 KAllo_Roar(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 3, 0, kAnimRootMotion, 10)) {
        Bit(s, kFighterHeadOn, false);
        return 0;
    }
    Advance(a);
    // The end is tested before the window, so a frame that already returns to Stand sets nothing
    // more.
    if (Fighter_Frame(a) >= 48) {
        O(a).state_word = kStand;
        return 0;
    }
    Committed(s, a, 14, 43);
    return 0;
}
u32 KAllo_Bite(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 14, 2, kAnimRootMotion, 5)) {
        Bit(s, kFighterHeadOn, false);
        // On the entry frame only, so an attack is counted once however long it lasts.
        Fighter_CountAttack();
        return 0;
    }
    Advance(a);
    KAllo_BiteMove(s, a);
    return 0;
}
u32 KAllo_Charge(const FighterSide& s, GuestAddr a) noexcept {
    // Keeps the forward speed, so a charge out of a run does not start from a standstill.
    if (EnterKeepSpeed(a, 15, 8, kAnimRootMotion, 5)) {
        Bit(s, kFighterHeadOn, false);
        Fighter_CountAttack();
        return 0;
    }
    if (Advance(a)) {
        O(a).state_word = kStand;
        return 0;
    }
    Committed(s, a, 3, 24);
    // The same four numbers as Run's, so a charge begun at full running speed neither gains nor
    // loses pace.
    Speed(s, a, 40, 220, 50, 250);
    return 0;
}
u32 KAllo_Tail(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 11, 1, kAnimRootMotion, 5)) {
        Bit(s, kFighterHeadOn, false);
        Fighter_CountAttack();
        return 0;
    }
    Advance(a);
    // The super shortens the recovery: Stand comes at frame 24 instead of 28.
    if (Fighter_Frame(a) >= 28 || (Fighter_Frame(a) >= 24 && Super(s))) O(a).state_word = kStand;
    return 0;
}
u32 KAllo_Sweep(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, (O(a).variant & 1) ? 17 : 16, 2, kAnimRootMotion, 5)) {
        Bit(s, kFighterHeadOn, false);
        Fighter_CountAttack();
        return 0;
    }
    Advance(a);
    // Ends at frame 35, or 30 in the super, and in the Face loop instead of Stand, so the next
    // pick follows the facing rules.
    if (Fighter_Frame(a) >= 35 || (Fighter_Frame(a) >= 30 && Super(s))) FaceThree(a);
    return 0;
}

// ---- Landed hits ---------------------------------------------------------------------

u32 KAllo_LandBite(const FighterSide& s, GuestAddr a) noexcept {
    // Step 1 is the attack proper, after its entry. The land table uses this routine for both the
    // bite and the charge.
    if (O(a).step != 1) return 0;
    Effect_Attach(a, Model(s, kKAlloBiteHit));
    Flash_Play(a, Model(s, kFlashBite));
    return 0;
}
u32 KAllo_LandTail(const FighterSide& s, GuestAddr a) noexcept {
    if (O(a).step == 1) Flash_Play(a, Model(s, kFlashTail));
    return 0;
}
u32 KAllo_LandSweep(const FighterSide& s, GuestAddr a) noexcept {
    if (O(a).step != 1) return 0;
    Se_Play(a, 68);
    Flash_Play(a, Model(s, kFlashSweep));
    return 0;
}

// ---- Reactions and dying -------------------------------------------------------------

GuestAddr StartEffect(const FighterSide& s, u32 cls, u32 v) noexcept {
    // Classes 2 and 3 are the heavy ones. A negative weight becomes a huge unsigned number through
    // the callers' cast and so falls to the light effects.
    return Model(s, (cls == 2 || cls == 3) ? kKAlloStartHeavy[v & 1] : kKAlloStartLight[v & 1]);
}

u32 Flinch(const FighterSide& s, GuestAddr a, i32 last) noexcept {
    if (Fighter_EnterStill(a, 20, 1, kAnimRootMotion, 2)) {
        Bit(s, kFighterHeadOn, false);
        Effect_Spawn(a, Model(s, kKAlloHurtSpark), 4, 255, 256, 0);
        Se_Play(a, 63);
        return 0;
    }
    Advance(a);
    // `last` is still part of the flinch: with 17 the fighter stands at frame 18, with 31 at frame
    // 32.
    if (Fighter_Frame(a) > last) O(a).state_word = kStand;
    return 0;
}
u32 KAllo_Flinch8(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 17); }
u32 KAllo_Flinch9(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 31); }
u32 KAllo_Thrown(const FighterSide& s, GuestAddr a) noexcept {
    // KAllo_Reaction stored the side in the variant; its low bit selects both the animation and
    // the matching effect.
    const u32 v = O(a).variant & 1;
    if (Fighter_EnterStill(a, v ? 23 : 21, 1, kAnimRootMotion, 2)) {
        Se_Play(a, 62);
        Effect_Spawn(a, StartEffect(s, static_cast<u32>(W(s).weight), v), 4, 255, 256, 0);
        return 0;
    }
    Advance(a);
    // Turns through frame 11 while thrown, then keeps its heading until Stand at frame 27.
    if (Fighter_Frame(a) <= 11) Obj_TurnToPoint(a, 110, creature_kit::Steer(a));
    if (Fighter_Frame(a) > 26) O(a).state_word = kStand;
    return 0;
}
u32 KAllo_Knocked(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 4, 1, kAnimRootMotion, 2)) {
        Effect_Spawn(a, Model(s, kKAlloKnockDust), 6, 255, 256, 0);
        Se_Play(a, 64);
        return 0;
    }
    Advance(a);
    if (Fighter_Frame(a) > 28) O(a).state_word = kStand;
    return 0;
}
u32 KAllo_Dying(const FighterSide& s, GuestAddr a) noexcept {
    // Dying opens with the flinch's animation, 20, then changes to 24 from frame 15 and leaves the
    // rest to KAllo_DyingStep. Any step past 2 is the dead end, called every frame.
    switch (O(a).step) {
        case 0: KAllo_DieStart(s, a, 20); break;
        case 1:
            Advance(a);
            if (Fighter_Frame(a) > 14) {
                O(a).step = 2;
                Anim_Start(a, 24, 0, kAnimRootMotion, 2);
            }
            break;
        case 2: KAllo_DyingStep(a, 48, 38, 78, 86); break;
        default: Fighter_DeadEnd(); break;
    }
    return 0;
}
u32 KAllo_DyingSide(const FighterSide& s, GuestAddr a) noexcept {
    // Opens with the same two animations as KAllo_Thrown, so a fatal blow to the side looks like
    // the throw until frame 10. There the falling animation and second effect of the same side
    // take over.
    const u32 v = O(a).variant & 1;
    switch (O(a).step) {
        case 0:
            KAllo_DieStart(s, a, v ? 23 : 21);
            Effect_Attach(a, StartEffect(s, static_cast<u32>(O(a).knock_class), v));
            break;
        case 1:
            Advance(a);
            if (Fighter_Frame(a) > 9) {
                O(a).step = 2;
                Anim_Start(a, v ? 26 : 25, 0, kAnimRootMotion, 2);
                Effect_Attach(a, Model(s, kKAlloSideSecond[v]));
            }
            break;
        case 2: KAllo_DyingStep(a, 27, 17, 57, 52); break;
        default: Fighter_DeadEnd(); break;
    }
    return 0;
}

}  // namespace

// ---- Shared bodies ---------------------------------------------------------------------

const FighterSide& KAllo_Side(u32 n) noexcept { return kSides[n & 1]; }
const FighterLayout& KAllo_Layout() noexcept { return kLayout; }

// Returns 1 when it chose an action, and the callers then skip their lower rules. Held keys come
// from the argument but the pressed word from the work block, so `work` must be the block of the
// same fighter.
u32 KAllo_PickAttack(GuestAddr work, GuestAddr a, u16 h) noexcept {
    const KAlloWork& w = g_ref<KAlloWork>(work);
    const u32 v = Fighter_SideVariant(w.angle);
    if (h & kFighterBlow) Fighter_Choose(a, (h & kFighterFace) ? kBite : kTail);
    else if (h & kFighterBlow2) Fighter_Choose(a, kSweep, v);
    else if (w.pressed & kFighterAbout) Fighter_Choose(a, kAbout, v);
    else return 0;
    return 1;
}

void KAllo_Glow(const FighterSide& s, GuestAddr a) noexcept { Fighter_Glow(s, kLayout, a); }
void KAllo_DieStart(const FighterSide& s, GuestAddr a, u32 anim) noexcept { Fighter_DieStart(s, kLayout, a, anim); }
void KAllo_DyingStep(GuestAddr a, i32 shake, i32 sink_from, i32 sink_to, i32 drop) noexcept {
    Fighter_DyingStep(a, shake, sink_from, sink_to, drop);
}

void KAllo_StepTurn(const FighterSide& s, GuestAddr a) noexcept {
    const bool sup = Super(s);
    // Ends at frame 20, or at 15 in the super, whose larger turn each frame makes up for part of
    // the lost time.
    if (Fighter_Frame(a) >= 20 || (Fighter_Frame(a) > 14 && sup)) {
        FaceThree(a);
        return;
    }
    Obj_TurnToPoint(a, sup ? 120 : 93, creature_kit::Steer(a));
    // Sideways travel is taken from the animation's own root movement each frame, so the feet and
    // the ground agree.
    O(a).move[0] = O(a).root_move[0];
}

void KAllo_BiteMove(const FighterSide& s, GuestAddr a) noexcept {
    const bool sup = Super(s);
    const i32 f = Fighter_Frame(a);
    // Ends at frame 35, or 24 in the super. As this returns before the window below, the super's
    // bite is committed for frames 5 to 23 and the plain one for 5 to 24.
    if (f > 34 || (f >= 24 && sup)) {
        FaceThree(a);
        return;
    }
    Committed(s, a, 5, 24);
    // The lunge begins at frame 14 and follows the animation's root movement; the super stretches
    // it by a third, so 90 becomes 120.
    if (f >= 14) O(a).move[2] = static_cast<i16>(sup ? O(a).root_move[2] * 4 / 3 : O(a).root_move[2]);
}

u32 KAllo_Handler(const FighterSide& s, GuestAddr a) noexcept { return Fighter_FrameOf(s, kLayout, a); }

u32 KAllo_Init(const FighterSide& s, GuestAddr a) noexcept {
    // Animation 22 is the one KAllo_Stand loops, so the fighter starts in its standing pose.
    Fighter_Init(s, kLayout, a, Fighter_Model(s, 0),
                 {.health = kKAlloHealth,
                  .anim_set = kKAlloAnimSet,
                  .first_anim = 22,
                  .placement = 0,
                  .size_x = 10000,
                  .size_z = 20096,
                  .head_part = 3,
                  .head_160 = 2,
                  .pitch_step = 64,
                  .yaw_step = 64,
                  .lit = true});
    return 0;
}

namespace {

// KAllo's choice of reaction, on the work block the side's record names: the
// blow grows by half again on the body's first two spheres (they throw the
// fighter off the side the blow came from) and falls to a quarter while the
// super runs, whose armour takes it instead while any is left; a committed
// fighter is knocked down, and the heaviest blows give the long flinch.
void KAllo_Reaction(const XhFighterRecordB& r, GuestAddr a) noexcept {
    // Relies on the pressed word being the first field of KAlloWork: the record holds only that
    // word's address, and it is used here as the address of the whole block.
    KAlloWork& w = g_ref<KAlloWork>(r.pressed);
    ObjectRecord& o = O(a);
    const bool super = Bits_Check(r.bits, kFighterSuper) != 0;
    // The damage already holds the open window's half; it saturates.
    u32 d = o.hit_damage;
    // Read as signed, so a stored 0xFF is -1 and does not count as a body sphere.
    const i8 sphere = static_cast<i8>(o.hit_sphere);
    const bool body = sphere == 0 || sphere == 1;
    // The half is added before the super's cut: 200 on sphere 0 becomes 300, then 75 while the
    // super runs.
    if (body) d += d / 2;
    if (super) d >>= 2;
    o.hit_damage = static_cast<u16>(std::min<u32>(d, 0xFFFF));
    // Each later test overrides the earlier ones, so the order is the priority, lowest first:
    // short flinch, throw, knockdown, the long flinch of weight 3, and last the short flinch under
    // armour.
    u32 state = Fighter_StateWord(2, kFlinch8);
    if (body) {
        // Adds half a turn to the blow's direction within 4096 units: 0x200 becomes 0xA00. The
        // sign of its difference from the yaw then gives the side.
        const i32 dir = (static_cast<u16>(o.hit_direction) - 0x800) & 0xFFF;
        state = Fighter_StateWord(2, kThrown, 0, Angle_Diff(dir, o.yaw) > 0 ? 1 : 0);
    }
    if (Bits_Check(r.bits, kFighterCommitted) != 0) state = Fighter_StateWord(2, kKnocked);
    if (w.weight == 3) state = Fighter_StateWord(2, kFlinch9);
    if (super) {
        // Spends the damage as already cut to a quarter. Armour of exactly 0 counts as gone: the
        // super bit is cleared and the reaction chosen above stands.
        w.armour = Health_Less(w.armour, Damage_Scale(o.hit_damage));
        if (w.armour > 0) state = Fighter_StateWord(2, kFlinch8);
        else Bits_Set(r.bits, kFighterSuper, 0);
    }
    o.state_word = state;
}

// The side as the second generation's characters see their own work block
// (theirs repeat this layout): what the shared hit reaction reads.
XhFighterRecordB HurtRecord(const FighterSide& s) noexcept {
    // The record wants full addresses where the layout holds offsets, so each field is the side's
    // work block plus its offset; whatever is not set here stays zero.
    XhFighterRecordB r{};
    r.pressed = s.work + static_cast<u32>(offsetof(KAlloWork, pressed));
    r.held = s.work + static_cast<u32>(offsetof(KAlloWork, held));
    r.angle = s.work + static_cast<u32>(offsetof(KAlloWork, angle));
    r.foe = s.work + static_cast<u32>(offsetof(KAlloWork, foe));
    r.bits = s.work + static_cast<u32>(offsetof(KAlloWork, bits));
    r.state_copy = s.work + static_cast<u32>(offsetof(KAlloWork, state_copy));
    r.main = s.state_set + kKAlloMain;
    r.main_entries = kLayout.entries[kFtMain];
    r.health = kKAlloHealth;
    return r;
}

}  // namespace

// The shared hit reaction with KAllo's choice: the head and the commitment
// dropped, a running about-turn's turn kept, and 0 health already fatal.
u32 KAllo_Hurt(const FighterSide& s, GuestAddr a) noexcept {
    const XhReaction h{s.work + static_cast<u32>(offsetof(KAlloWork, weight)),
                       s.work + static_cast<u32>(offsetof(KAlloWork, turn)),
                       1u << kFighterHeadOn | 1u << kFighterCommitted, true, KAllo_Reaction};
    return XhB_HitReact(HurtRecord(s), a, h);
}

// The macros below build routine names from this, up to the routine table at the end, so it must
// stay defined until then.
#define VSN_FIGHTER_FAMILY KAllo
VSN_FIGHTER_TWINS(VSN_KALLO_ROUTINES)

VSN_FIGHTER_BODIES_TABLE(VSN_KALLO_ROUTINES)

void KAllo_PutSetRows(ImageBuilder& b, GuestAddr set) {
    // Packs a row into six 16-bit words, 12 bytes. Negative coordinates keep their two's
    // complement bits, -500 as 0xFE0C, and the last word holds `part` in the low byte and `more`
    // in the high one. `more` is 1 on every row but the last of its list.
    auto entry = [](i16 x, i16 y, i16 z, i16 r, i16 h, u8 part, u8 more) {
        return std::array<u16, 6>{static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z),
                                  static_cast<u16>(r), static_cast<u16>(h), static_cast<u16>(part | more << 8)};
    };
    auto put = [&](GuestAddr at, std::initializer_list<std::array<u16, 6>> es) {
        for (const auto& e : es) {
            b.halves(at, {e[0], e[1], e[2], e[3], e[4], e[5]});
            at += 12;
        }
    };
    put(set + kKAlloCylinders, {entry(0, 200, 500, 400, 500, 3, 1), entry(0, 1100, 0, 800, 1700, 0, 1),
                                entry(0, 700, -100, 650, 1000, 2, 1), entry(0, 900, -500, 600, 1400, 17, 0)});
    put(set + kKAlloWall, {entry(0, 0, 0, 1200, 1400, 0, 0)});
    // The order matters to KAllo_Reaction: the first two rows, on parts 0 and 17, are the spheres
    // 0 and 1 that it treats as the body.
    put(set + kKAlloSpheres, {entry(0, 1100, 0, 900, 1700, 0, 1), entry(0, 500, -500, 700, 700, 17, 1),
                              entry(0, 200, 500, 550, 500, 3, 1), entry(0, 700, -100, 750, 1000, 2, 0)});
    b.halves(set + kKAlloCombo, {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0});
    // One value per action, as in the next row. The twelve zeros are the actions without a blow;
    // then come Bite 120, Charge 160, Tail 100 and Sweep 140.
    b.halves(set + kKAlloPower, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 120, 160, 100, 140});
    b.halves(set + kKAlloAttackId, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1});
}

// ---- Data and routine table -------------------------------------------------------------

namespace {

void PutSet(ImageBuilder& b, GuestAddr set, u32 shift) {
    KAllo_PutSetRows(b, set);
    const u32 N = rid::Nothing;
    // Takes a side 1 routine id to its twin. The empty routine N is common to both sides and must
    // not be shifted.
    auto id = [shift](u32 side1) { return side1 + shift; };
    b.ids(set + kKAlloMain, {id(rid::KAllo1_Init), id(rid::KAllo1_Normal), id(rid::KAllo1_Hit), id(rid::KAllo1_Die)});
    b.ids(set + kKAlloPick,
          {id(rid::KAllo1_PickStand), id(rid::KAllo1_PickWalk), N, id(rid::KAllo1_PickOn), id(rid::KAllo1_PickRun),
           id(rid::KAllo1_PickBack), N, id(rid::KAllo1_PickFace), id(rid::KAllo1_PickStep), N, N, N,
           id(rid::KAllo1_PickBite), id(rid::KAllo1_Steer13), id(rid::KAllo1_Steer14), N});
    b.ids(set + kKAlloAction,
          {id(rid::KAllo1_Stand), id(rid::KAllo1_Walk), id(rid::KAllo1_Turn), id(rid::KAllo1_On), id(rid::KAllo1_Run),
           id(rid::KAllo1_Back), id(rid::KAllo1_About), id(rid::KAllo1_Face), id(rid::KAllo1_Step),
           id(rid::KAllo1_Roar9), id(rid::KAllo1_Rage), id(rid::KAllo1_Roar), id(rid::KAllo1_Bite),
           id(rid::KAllo1_Charge), id(rid::KAllo1_Tail), id(rid::KAllo1_Sweep)});
    const u32 hurt = id(rid::KAllo1_Hurt), dying = id(rid::KAllo1_Dying);
    b.ids(set + kKAlloHitTab, {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, id(rid::KAllo1_Flinch8),
                               id(rid::KAllo1_Flinch9), id(rid::KAllo1_Thrown), id(rid::KAllo1_Knocked)});
    // The places match the hit table's, so the death suits the reaction: place 10, the throw, has
    // the sideways dying, and the other three reactions share the plain one.
    b.ids(set + kKAlloDieTab, {N, N, N, N, N, N, N, N, dying, dying, id(rid::KAllo1_DyingSide), dying});
    b.ids(set + kKAlloLand, {N, N, N, N, N, N, N, N, N, N, N, N, id(rid::KAllo1_LandBite), id(rid::KAllo1_LandBite),
                             id(rid::KAllo1_LandTail), id(rid::KAllo1_LandSweep)});
}

}  // namespace

// PutSet shifts every id by this distance, but only the handlers' pair is checked here; the other
// twins have to keep the same spacing.
static_assert(rid::KAllo2_Handler == rid::KAllo1_Handler + 0x2320);
static_assert(kKAlloSet2 == kKAlloSet1 + kKAlloSetBytes);
// The attack ids, 16 words of 2 bytes, close the set, so the second set begins right after them.
static_assert(kKAlloAttackId + 32 == kKAlloSetBytes);

VSN_IMAGE_TABLES(extra_kallo) {
    PutSet(b, kKAlloSet1, 0);
    // Must be the same distance that the assertion above checks; side 2's tables would otherwise
    // name the wrong routines.
    PutSet(b, kKAlloSet2, 0x2320);
}

VSN_ROUTINE_TABLE(extra_kallo, VSN_KALLO_ROUTINES(VSN_FIGHTER_ENTRY));
#undef VSN_FIGHTER_FAMILY
