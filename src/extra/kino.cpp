// The KIno fighters (see the header).
#include "extra/kino.h"

#include <algorithm>
#include <initializer_list>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "extra/fight_core.h"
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

namespace {

constexpr i32 kSteer = 40;
// Indexed by the low three bits of the action, Stand at 0 up to Bite at 7. KIno_Hurt stores the
// value in the work block but tests it only against 3, so of these eight actions Bite alone brings
// the long flinch by its weight.
constexpr u8 kWeight[8] = {0, 1, 2, 2, 0, 1, 2, 3};
// Yaw is kept in 12 bits, so 4096 is a full circle and 2048 a half turn. The integer division 2048
// / 33 gives 62 units a frame, and the action ends at animation frame 38.
constexpr i32 kAboutTurn = 2048, kAboutShare = 33, kAboutEnd = 38;
constexpr u32 kLungeSound = 62;

constexpr FighterSide kSides[2] = {
    Fighter_VsSide(1, kKInoWork1, kKInoSet1, kVsModel1),
    Fighter_VsSide(2, kKInoWork2, kKInoSet2, kVsHeavyModel2),
};

// No state copy, glow or super frames in this family; the head angle is
// measured after the move.
constexpr FighterLayout kLayout{
    .name = "KIno",
    .table = {kKInoMain, kKInoPick, kKInoAction, kKInoHitTab, kKInoDieTab, kKInoLand},
    .entries = {4, kKInoActions, kKInoActions, kKInoActions, kKInoActions, kKInoActions},
    .cylinders = kKInoCylinders,
    .wall = kKInoWall,
    .spheres = kKInoSpheres,
    .combo = kKInoCombo,
    .power = kKInoPower,
    .attack_id = kKInoAttackId,
    .pressed = offsetof(KInoWork, pressed),
    .held = offsetof(KInoWork, held),
    .foe = offsetof(KInoWork, foe),
    .angle = offsetof(KInoWork, angle),
    .bits = offsetof(KInoWork, bits),
    .turn = offsetof(KInoWork, turn),
    .angle_after_move = true,
    .reports = VSN_FIGHTER_REPORTS("KIno"),
};

using creature_kit::Advance;
using creature_kit::O;
using creature_kit::Pos;
KInoWork& W(const FighterSide& s) noexcept { return KInoWorkOf(s); }
GuestAddr Model(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }
bool Bit(const FighterSide& s, u32 bit) noexcept { return Fighter_Bit(s, kLayout, bit); }
void SetBit(const FighterSide& s, u32 bit, bool on) noexcept { Fighter_SetBit(s, kLayout, bit, on); }
void Look(const FighterSide& s, bool on) noexcept { SetBit(s, kFighterHeadOn, on); }

// The values index every per-action table of the state set, so their order must match the rows in
// PutSet and KIno_PutSetRows. In the hit and die tables, slots 8 and 9 hold the reactions instead
// of Bite2 and Lunge.
enum Action : u32 { kStand, kWalk, kTurn, kOn, kBack, kRoar, kAbout, kBite, kBite2, kLunge };

// An action's entry: the move cleared, the animation started, the look set;
// true when it entered.
bool EnterLooking(const FighterSide& s, GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend, bool look) noexcept {
    // The look bit is written on the entry frame only. It then stays as it is until another action
    // enters, or until KIno_Dying clears it.
    if (!Fighter_EnterStill(a, anim, key, flags, blend)) return false;
    Look(s, look);
    return true;
}
// The committed bit over the frames first..last.
void Committed(const FighterSide& s, GuestAddr a, i32 first, i32 last) noexcept {
    // This only ever sets the bit. KIno_Normal clears it before the action runs, so outside the
    // window it is already off, and KIno_Hurt can read what the last normal frame left.
    if (Fighter_Frame(a) >= first && Fighter_Frame(a) <= last) SetBit(s, kKInoCommitted, true);
}

// ---- Picks -------------------------------------------------------------------------

// Bite, Bite2, Lunge, then About by angle: true when one chose.
bool Attacks(const FighterSide& s, GuestAddr a) noexcept {
    // The bites and the lunge answer to a held button, so holding one through Stand or Walk
    // attacks as soon as a pick runs. About needs a fresh press, and the variant chosen here from
    // the foe's angle is what KIno_About reads as left or right.
    const u16 h = W(s).held;
    if (h & kFighterBlow) Fighter_Choose(a, kBite);
    else if (h & kFighterRun) Fighter_Choose(a, kBite2);
    else if (h & kFighterBlow2) Fighter_Choose(a, kLunge);
    else if (W(s).pressed & kFighterAbout) Fighter_Choose(a, kAbout, Fighter_SideVariant(W(s).angle));
    else return false;
    return true;
}
void Steer(const FighterSide& s, GuestAddr a) noexcept { Fighter_Steer(a, W(s).held, kSteer); }

u32 KIno_PickStand(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    // The turn is tested before the attacks, so it wins when both are asked for. The empty branch
    // after Attacks is deliberate control flow: the choice was already made inside the call, and
    // the branch keeps the direction tests from replacing it.
    if ((p & kFighterFace) || ((h & kFighterFace) && (p & kPadNext))) Fighter_Choose(a, kTurn);
    else if (Attacks(s, a)) {
    } else if (h & kPadUp) Fighter_Choose(a, kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (h & (kPadRight | kPadLeft)) Fighter_Choose(a, kWalk);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    return 0;
}
u32 KIno_PickWalk(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    // Unlike Stand, Walk takes the turn on a fresh press only. Letting go of both sides returns to
    // Stand, and this is tested before the taunt, so a roar can start from Walk only while a side
    // is held.
    if (p & kFighterFace) Fighter_Choose(a, kTurn);
    else if (Attacks(s, a)) {
    } else if (h & kPadUp) Fighter_Choose(a, kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (!(h & (kPadRight | kPadLeft))) Fighter_Choose(a, kStand);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Steer(s, a);
    return 0;
}
// On and Back: the held direction let go turns (0x08 held) or stands.
u32 MovingPick(const FighterSide& s, GuestAddr a, u16 direction) noexcept {
    // Letting the direction go is tested first, so on that frame an attack button is not looked at
    // here. The attack is taken up by a later pick if the button is still held.
    const u16 h = W(s).held;
    if (!(h & direction)) Fighter_Choose(a, (h & kFighterFace) ? kTurn : kStand);
    else if (Attacks(s, a)) {
    } else if (W(s).pressed & kFighterTaunt) Fighter_Choose(a, kRoar);
    Steer(s, a);
    return 0;
}
u32 KIno_PickOn(const FighterSide& s, GuestAddr a) noexcept { return MovingPick(s, a, kPadUp); }
u32 KIno_PickBack(const FighterSide& s, GuestAddr a) noexcept { return MovingPick(s, a, kPadDown); }
u32 KIno_Steer7(const FighterSide& s, GuestAddr a) noexcept {
    Steer(s, a);
    return 0;
}
u32 KIno_Steer9(const FighterSide& s, GuestAddr a) noexcept { return KIno_Steer7(s, a); }
// Holding 0x20 through the first 22 frames of Bite2 starts it again from key 5.
u32 KIno_PickBite2(const FighterSide& s, GuestAddr a) noexcept {
    Steer(s, a);
    // The step test skips the entry frame, when the animation of Bite2 has not been started yet.
    // The restart leaves the step alone, so Biting does not enter again and the attack is not
    // counted a second time.
    if (O(a).step != 0 && Fighter_Frame(a) <= 22 && (W(s).held & kFighterBlow)) Anim_Start(a, 5, 5, kAnimRootMotion, 5);
    return 0;
}

// ---- Actions -----------------------------------------------------------------------

u32 KIno_Stand(const FighterSide& s, GuestAddr a) noexcept {
    if (!EnterLooking(s, a, 22, 0, kAnimLoop, 15, true)) Advance(a);
    return 0;
}
u32 KIno_Walk(const FighterSide& s, GuestAddr a) noexcept {
    if (!EnterLooking(s, a, 0, 0, kAnimLoop, 10, true)) Advance(a);
    return 0;
}
u32 KIno_Turn(const FighterSide& s, GuestAddr a) noexcept {
    if (O(a).step == 0) {
        // A fighter whose foe is itself has nothing to turn to and goes back to Stand before any
        // animation starts.
        if (W(s).foe == a) {
            Fighter_Choose(a, kStand);
            return 0;
        }
        EnterLooking(s, a, 0, 0, kAnimLoop, 10, true);
        // The target point is copied once at entry, and Fighter_TurnStep works on that copy. The
        // turn therefore ends at the point taken here, even if zone_target changes meanwhile.
        std::copy_n(O(a).zone_target, 3, W(s).target);
        return 0;
    }
    Advance(a);
    if (Fighter_TurnStep(a, s.work + offsetof(KInoWork, target), 150)) Fighter_Choose(a, kStand);
    return 0;
}
u32 KIno_On(const FighterSide& s, GuestAddr a) noexcept {
    // The entry frame returns before the speed is set, so movement starts one frame after the
    // animation. Back and Lunge follow the same pattern with -30 and 120 in place of 60.
    if (EnterLooking(s, a, 0, 0, kAnimLoop, 10, true)) return 0;
    Advance(a);
    Fighter_Speed(a, 20, 60);
    return 0;
}
u32 KIno_Back(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterLooking(s, a, 4, 0, kAnimLoop | kAnimSlow, 20, true)) return 0;
    Advance(a);
    Fighter_Speed(a, 20, -30);
    return 0;
}
u32 KIno_Roar(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterLooking(s, a, 1, 0, kAnimRootMotion, 10, false)) return 0;
    // The roar has no end frame of its own: it lasts until Advance reports the animation finished.
    // That exit comes before Committed, so the bit stays off on the last frame.
    if (Advance(a)) {
        Fighter_Choose(a, kStand);
        return 0;
    }
    Committed(s, a, 14, 49);
    return 0;
}
u32 KIno_About(const FighterSide& s, GuestAddr a) noexcept {
    const bool left = (O(a).variant & 1) != 0;
    if (EnterLooking(s, a, left ? 3 : 2, 1, kAnimRootMotion, 5, false)) {
        W(s).turn = 0;
        return 0;
    }
    const i32 turn = left ? -kAboutTurn : kAboutTurn;
    // Keeps a running count of how far the animation has turned the body while the object's yaw
    // has not followed. After 10 frames it holds 620, or -620 to the left. KIno_Hurt needs it to
    // keep the facing when a blow breaks the turn off.
    W(s).turn = static_cast<i16>(W(s).turn + turn / kAboutShare);
    Advance(a);
    if (Fighter_Frame(a) >= kAboutEnd) {
        // The running count is dropped and the full half turn handed over instead, since the
        // rounded steps of 62 need not add up to 2048. Leaving the count set would make a later
        // hit turn the fighter again.
        W(s).turn = 0;
        Fighter_AboutEnd(a, turn);
    }
    return 0;
}
// Bite and Bite2: an attack counted at the entry, the committed frames, the end frame.
u32 Biting(const FighterSide& s, GuestAddr a, u32 anim, u32 key, i32 from, i32 to, i32 end) noexcept {
    if (EnterLooking(s, a, anim, key, kAnimRootMotion, 10, false)) {
        Fighter_CountAttack();
        return 0;
    }
    Advance(a);
    // The end test comes first. Bite is committed on frames 14 to 24 and returns to Stand from
    // frame 29; Bite2 on 21 to 36, returning from 43.
    if (Fighter_Frame(a) >= end) Fighter_Choose(a, kStand);
    else Committed(s, a, from, to);
    return 0;
}
u32 KIno_Bite(const FighterSide& s, GuestAddr a) noexcept { return Biting(s, a, 7, 2, 14, 24, 29); }
u32 KIno_Bite2(const FighterSide& s, GuestAddr a) noexcept { return Biting(s, a, 5, 0, 21, 36, 43); }
u32 KIno_Lunge(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterLooking(s, a, 6, 14, kAnimRootMotion, 10, false)) {
        Se_Play(a, kLungeSound);
        Fighter_CountAttack();
        return 0;
    }
    Advance(a);
    const i32 f = Fighter_Frame(a);
    if (f > 64) {
        Fighter_Choose(a, kStand);
        return 0;
    }
    // KIno_Normal does not clear this bit, so it is written both ways on every frame: on from 21
    // to 53, off again from 54. It is thus already off when the action leaves after frame 64,
    // unless the frame count jumps past that stretch.
    SetBit(s, kKInoLunging, f >= 21 && f <= 53);
    Fighter_Speed(a, 20, 120);
    return 0;
}

// ---- Landed blows --------------------------------------------------------------------

u32 Landed(const FighterSide& s, GuestAddr a, u32 flash, u32 effect) noexcept {
    // The flash and effect belong to step 1 of the attack; in any other step a landed blow shows
    // nothing. An effect of 0 means flash only, as for the lunge.
    if (O(a).step != 1) return 0;
    Flash_Play(a, Model(s, flash));
    if (effect != 0) Effect_Attach(a, Model(s, effect));
    return 0;
}
u32 KIno_Land7(const FighterSide& s, GuestAddr a) noexcept { return Landed(s, a, kKInoBiteFlash, kKInoBiteEffect); }
u32 KIno_Land8(const FighterSide& s, GuestAddr a) noexcept { return Landed(s, a, kKInoBite2Flash, kKInoBite2Effect); }
u32 KIno_Land9(const FighterSide& s, GuestAddr a) noexcept { return Landed(s, a, kKInoLungeFlash, 0); }

// ---- Reactions and dying -------------------------------------------------------------

u32 Flinch(const FighterSide& s, GuestAddr a, i32 last) noexcept {
    if (Fighter_Enter(a, 9, 0, kAnimRootMotion, 2)) {
        Effect_Attach(a, Model(s, kKInoFlinchEffect));
        return 0;
    }
    Advance(a);
    // Both flinches share animation 9 and differ only in how much of it plays: the short one
    // leaves after frame 9, the long one after frame 37.
    if (Fighter_Frame(a) <= last) return 0;
    const u16 h = W(s).held;
    // With the face button held the fighter comes out of the flinch turning, unless up is held
    // too; then it goes through Stand, whose pick can start On.
    Fighter_Choose(a, ((h & kFighterFace) && !(h & kPadUp)) ? kTurn : kStand);
    return 0;
}
u32 KIno_Flinch8(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 9); }
u32 KIno_Flinch9(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 37); }
u32 KIno_Dying(const FighterSide& s, GuestAddr a) noexcept {
    switch (O(a).step) {
        case 0:
            Fighter_Enter(a, 15, 0, kAnimRootMotion, 20);
            Effect_Attach(a, Model(s, kKInoDyingEffect));
            Look(s, false);
            break;
        case 1:
            // Step 1 plays the animation out. At its end the flags that drop wall and object tests
            // are set before Layers_Assign runs, and step 2 then calls Fighter_DeadEnd on every
            // frame.
            if (Advance(a)) {
                O(a).step = 2;
                O(a).flags |= kObjNoWalls | kObjNoObjTest;
                Layers_Assign();
            }
            if (Fighter_Frame(a) == 45) Prop_SpawnC(0, Pos(a), 2, 40, 1, 0);
            break;
        default: Fighter_DeadEnd(); break;
    }
    return 0;
}

}  // namespace

// ---- Shared bodies ---------------------------------------------------------------------

const FighterSide& KIno_Side(u32 n) noexcept { return kSides[n & 1]; }
const FighterLayout& KIno_Layout() noexcept { return kLayout; }

// One frame of state 1: clear the per-frame marks, read the super's button sequence, heal if the
// super is active, then let the pick choose an action and run it.
u32 KIno_Normal(const FighterSide& s, GuestAddr a) noexcept {
    SetBit(s, kKInoCommitted, false);
    ObjectRecord& o = O(a);
    o.hit_marks = 0;
    // Called on every frame, before the health and regeneration tests, so the sequence is followed
    // even when the super cannot start.
    const bool done = Combo_Input(s.state_set + kKInoCombo, W(s).pressed) != 0;
    // The super needs health at or below half, rounded down: with a maximum of 101 the limit is
    // 50. kFlagFullHealth lifts that limit. A super already running cannot be started again.
    if (done && (o.health <= (o.max_health >> 1) || Flag_Check(kFlagFullHealth)) && !Bit(s, kKInoRegenerating)) {
        SetBit(s, kKInoRegenerating, true);
        Kof_Super(a);
    }
    if (Bit(s, kKInoRegenerating)) {
        ObjectRecord& r = O(a);
        // One point a frame, starting on the frame of the super itself. From 40 of 100 the 60th
        // frame reaches 100, and the 61st steps to 101, is set back to 100 and ends the
        // regeneration.
        r.health = static_cast<i16>(std::min<i32>(r.health + 1, 0x7FFF));
        if (r.health > r.max_health) {
            r.health = r.max_health;
            SetBit(s, kKInoRegenerating, false);
        }
    }
    Fighter_Run(s, kLayout, kFtPick, O(a).action, a);
    // The action is read again because the pick may have just changed it, so a newly chosen action
    // has its entry step in the same frame.
    Fighter_Run(s, kLayout, kFtAction, O(a).action, a);
    return 0;
}
u32 KIno_Hit(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtHit, O(a).action, a); }
u32 KIno_Die(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtDie, O(a).action, a); }

u32 KIno_Handler(const FighterSide& s, GuestAddr a) noexcept { return Fighter_FrameOf(s, kLayout, a); }

u32 KIno_Init(const FighterSide& s, GuestAddr a) noexcept {
    Fighter_Init(s, kLayout, a, Fighter_Model(s, 0),
                 {.health = kKInoHealth,
                  .anim_set = kKInoAnimSet,
                  .first_anim = 22,
                  .placement = 1,
                  .size_x = 8096,
                  .size_z = 15096,
                  .head_part = 3,
                  .head_160 = 2,
                  .pitch_step = 96,
                  .yaw_step = 128});
    return 0;
}

// Takes a blow: picks the short or long flinch, drops whatever the struck action had going,
// subtracts the damage and runs the reaction's first frame at once.
u32 KIno_Hurt(const FighterSide& s, GuestAddr a) noexcept {
    KInoWork& w = W(s);
    ObjectRecord& o = O(a);
    w.weight = kWeight[o.action & 7];
    const u16 d = Fighter_WindowDamage(a);
    // Must be worked out before the bits are cleared below. Reaction 9 is the long flinch and 8
    // the short one; a struck Bite gets the long one on any of its frames, not just 14 to 24,
    // because of its weight.
    const bool long_flinch = Bit(s, kKInoCommitted) || w.weight == 3 || Bit(s, kKInoLunging);
    const u32 reaction = long_flinch ? 9 : 8;
    o.state_word = Fighter_StateWord(2, reaction);
    Player_Release(a);
    ObjectRecord& r = O(a);
    r.flags |= kObjTargetable;
    Fighter_Stop(a);
    SetBit(s, kKInoLunging, false);
    SetBit(s, kKInoCommitted, false);
    // A blow also ends the super's healing; the health regained so far is kept.
    SetBit(s, kKInoRegenerating, false);
    if (w.turn != 0) {
        // Puts the part of the half turn already shown into the yaw, so the body does not snap
        // back. With yaw 4000 and a count of 620 the sum 4620 wraps to 524.
        r.yaw = static_cast<i16>((r.yaw + w.turn) & 0xFFF);
        w.turn = 0;
    }
    r.health = Health_Less(r.health, Damage_Scale(d));
    r.hit_cooldown = 10;
    Fighter_Refill(a);
    // Only a value below zero kills; at exactly 0 the fighter flinches and goes on. Death keeps
    // the reaction number, and both die table slots, 8 and 9, lead to KIno_Dying.
    if (r.health < 0) {
        r.flags &= ~kObjTargetable;
        r.health = -1;
        r.state_word = Fighter_StateWord(3, reaction);
    }
    // The state was rewritten above, so the main table now leads to Hit or Die, and the flinch or
    // death enters in this same frame.
    return Fighter_Run(s, kLayout, kFtMain, O(a).state, a);
}

// The twin, body and routine table macros take the family name from here, so it has to stay
// defined until the routine table at the end.
#define VSN_FIGHTER_FAMILY KIno
VSN_FIGHTER_TWINS(VSN_KINO_ROUTINES)

// ---- Data and routine table -------------------------------------------------------------

namespace {

void PutSet(ImageBuilder& b, GuestAddr set, u32 shift) {
    KIno_PutSetRows(b, set);
    const u32 N = rid::Nothing;
    // Side 2's routine ids lie at a fixed distance from side 1's, so one list serves both sets.
    // The Nothing id is shared and must not be shifted.
    auto id = [shift](u32 side1) { return side1 + shift; };
    b.ids(set + kKInoMain, {id(rid::KIno1_Init), id(rid::KIno1_Normal), id(rid::KIno1_Hit), id(rid::KIno1_Die)});
    // Turn, Roar and About have no pick: no button can break them off, and they end by their own
    // action code.
    b.ids(set + kKInoPick,
          {id(rid::KIno1_PickStand), id(rid::KIno1_PickWalk), N, id(rid::KIno1_PickOn), id(rid::KIno1_PickBack), N, N,
           id(rid::KIno1_Steer7), id(rid::KIno1_PickBite2), id(rid::KIno1_Steer9)});
    b.ids(set + kKInoAction,
          {id(rid::KIno1_Stand), id(rid::KIno1_Walk), id(rid::KIno1_Turn), id(rid::KIno1_On), id(rid::KIno1_Back),
           id(rid::KIno1_Roar), id(rid::KIno1_About), id(rid::KIno1_Bite), id(rid::KIno1_Bite2), id(rid::KIno1_Lunge)});
    const u32 hurt = id(rid::KIno1_Hurt), dying = id(rid::KIno1_Dying);
    // Slots 0 to 7 are the actions a blow can interrupt and lead to Hurt, which rewrites the state
    // word to 8 or 9; those slots then run the flinch on the following frames.
    b.ids(set + kKInoHitTab,
          {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, id(rid::KIno1_Flinch8), id(rid::KIno1_Flinch9)});
    b.ids(set + kKInoDieTab, {N, N, N, N, N, N, N, N, dying, dying});
    b.ids(set + kKInoLand, {N, N, N, N, N, N, N, id(rid::KIno1_Land7), id(rid::KIno1_Land8), id(rid::KIno1_Land9)});
}

}  // namespace

VSN_FIGHTER_BODIES_TABLE(VSN_KINO_ROUTINES)

void KIno_PutSetRows(ImageBuilder& b, GuestAddr set) {
    Fighter_PutShapes(b, set + kKInoCylinders,
                      {{0, 0, 0, 300, 450, 3}, {0, 0, -200, 500, 500, 2}, {0, 200, 200, 500, 500, 0}});
    Fighter_PutShapes(b, set + kKInoWall, {{0, 0, 0, 500, 500, 0}});
    Fighter_PutShapes(b, set + kKInoSpheres, {{0, 0, 0, 600, 600, 2}, {0, 200, 200, 600, 600, 0}});
    b.halves(set + kKInoCombo, {0, 0, 0x0010, 0x0010, 0x4000, 0x0020, 0xFFFF, 0});
    // One power per action: 120 for Bite, 150 for Bite2, 120 for Lunge, and 0 for those that do
    // not attack. The attack ids below follow the same order, with Bite2 and Lunge sharing id 2.
    b.halves(set + kKInoPower, {0, 0, 0, 0, 0, 0, 0, 120, 150, 120});
    b.halves(set + kKInoAttackId, {0, 0, 0, 0, 0, 0, 0, 1, 2, 2});
}

// Checks the distance that PutSet relies on at two routines. A change in the id layout must keep
// it the same for every routine named in the tables.
static_assert(rid::KIno2_Handler == rid::KIno1_Handler + 0x1330);
static_assert(rid::KIno2_Dying == rid::KIno1_Dying + 0x1330);
static_assert(kKInoSet2 == kKInoSet1 + kKInoSetBytes);
// The attack ids are the last part of the set: ten 16-bit values, 20 bytes. Adding an action means
// moving the parts and the set size together.
static_assert(kKInoAttackId + 20 == kKInoSetBytes);

VSN_IMAGE_TABLES(extra_kino) {
    PutSet(b, kKInoSet1, 0);
    PutSet(b, kKInoSet2, 0x1330);
}

VSN_ROUTINE_TABLE(extra_kino, VSN_KINO_ROUTINES(VSN_FIGHTER_ENTRY));
#undef VSN_FIGHTER_FAMILY
