// The KTri fighters (see the header).
#include "extra/ktri.h"

#include <algorithm>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "extra/fight_core.h"
#include "extra/heavy_fighters.h"
#include "guest/data_image.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"

namespace {

using creature_kit::Advance;
using creature_kit::MoveZero;
using creature_kit::O;

// One steering value for all the picks that steer, so a change here alters the walk, the charge,
// the strikes and the super's wind-up together.
constexpr i32 kSteer = 50;

constexpr FighterSide kSide1 = Fighter_VsSide(1, kKTriWork1, kKTriSet1, kVsModel1);
// Side 2's data lies as far below side 1's as its model does: no shift.
constexpr FighterSide kSides[2] = {kSide1, Fighter_VsSide(2, kKTriWork2, kKTriSet2, kVsHeavyModel2)};

// Model-relative offset of a side-1 address inside the fighter's data file.
constexpr u32 In1(u32 side1) noexcept { return side1 - kSide1.model; }

// These are offsets, not addresses, so one constant serves both sides: the side passed along with
// it supplies the model it is counted from.
constexpr u32 kFlashCharge = In1(0x6785C8), kFlashGore = In1(0x6785D8), kFlashSwipe = In1(0x6785E8);
constexpr u32 kHornHit = In1(kKTriHornHit), kSwipeHit[2] = {In1(kKTriSwipeHits[0]), In1(kKTriSwipeHits[1])};
constexpr u32 kFlinchEffect = In1(0x677F54), kKnockEffect = In1(0x67827C), kDyingEffect = In1(0x678070);

// The damage tally falls by 3 a frame.
void Tally(const FighterSide& s, GuestAddr) noexcept {
    KTriWork& w = KTriWorkOf(s);
    // The floor at 0 keeps quiet frames from building up credit against later damage. A tally of
    // 160 drains in 54 calls: 53 bring it to 1 and the last is held at 0.
    w.acc = std::max(w.acc - 3, 0);
}

// Each number in entries must equal the length of the id list PutSet writes for that table, in the
// same order: 4 main, 10 pick, 10 action, 11 hit, 11 die and 10 landing rows. The work fields go
// in as byte offsets, so the shared fighter code can reach them without knowing KTriWork.
constexpr FighterLayout kLayout{
    .name = "KTri",
    .table = {kKTriMain, kKTriPick, kKTriAction, kKTriHitTab, kKTriDieTab, kKTriLand},
    .entries = {4, 10, 10, 11, 11, 10},
    .cylinders = kKTriCylinders,
    .wall = kKTriWall,
    .spheres = kKTriSpheres,
    .combo = kKTriCombo,
    .power = kKTriPower,
    .attack_id = kKTriAttackId,
    .pressed = offsetof(HeavyWork, pressed),
    .held = offsetof(KTriWork, held),
    .foe = offsetof(KTriWork, foe),
    .angle = offsetof(KTriWork, angle),
    .bits = offsetof(HeavyWork, bits),
    .state_copy = offsetof(HeavyWork, state_copy),
    .turn = offsetof(KTriWork, target),  // the turn's point
    .after_attack = Tally,
    .reports = VSN_FIGHTER_REPORTS("KTri"),
};

// The values are row numbers in the pick, action and landing tables and in the power and attack id
// lists. A new order here needs the same order in PutSet and KTri_PutSetRows. For example kCharge
// is 4, and row 4 of the landing table holds Land4.
enum Action : u32 { kStand, kWalk, kTurn, kOn, kCharge, kBack, kRoar, kGore, kSwipe, kSuper };
// The first number is the row of the main table (2 is Hit), the second the row of the hit table.
// So kFlinch9 leads to KTri_Hit, which runs row 9, KTri_Flinch9.
constexpr u32 kFlinch8 = Fighter_StateWord(2, 8), kFlinch9 = Fighter_StateWord(2, 9), kKnock = Fighter_StateWord(2, 10);

KTriWork& W(const FighterSide& s) noexcept { return KTriWorkOf(s); }
void Look(const FighterSide& s, bool on) noexcept { Fighter_SetBit(s, kLayout, kFighterHeadOn, on); }
u32 BySide(const FighterSide& s) noexcept { return Fighter_SideVariant(W(s).angle); }
// move[2] is left as it was, so speed gained before an attack or a charge carries on into it.
void XYStill(GuestAddr a) noexcept { O(a).move[0] = O(a).move[1] = 0; }

// ---- Frame ---------------------------------------------------------------------

u32 KTri_Normal(const FighterSide& s, GuestAddr a) noexcept {
    // The picks here do not choose kSuper themselves; its number is handed to the shared body.
    Heavy_Normal(s, kLayout, a, kSuper);
    return 0;
}
// The action number doubles as the reaction row here: KTri_Hurt writes 8, 9 or 10 into the state
// word, and later frames run that row.
u32 KTri_Hit(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtHit, O(a).action, a); }
// Rows 8 to 10 of the die table all hold the dying routine, so death plays the same whichever
// reaction KTri_Hurt chose.
u32 KTri_Die(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtDie, O(a).action, a); }

// ---- Picks -------------------------------------------------------------------------

// Gore and Swipe, the rules every pick shares: true when one chose.
bool HornRules(const FighterSide& s, GuestAddr a, u16 h) noexcept {
    // Gore wins when both buttons are down. The swipe also stores a variant taken from the foe's
    // angle, which later picks both its animation and its hit effect, so it must be set at this
    // point.
    if (h & kFighterBlow) Fighter_Choose(a, kGore);
    else if (h & kFighterBlow2) Fighter_Choose(a, kSwipe, BySide(s));
    else return false;
    return true;
}
// With the direction released: Turn while 0x08 is held, else Stand.
void Released(GuestAddr a, u16 h) noexcept { Fighter_Choose(a, (h & kFighterFace) ? kTurn : kStand); }

u32 KTri_PickStand(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).head.pressed;
    // The first match wins, so a turn outranks the strikes, and the strikes outrank movement. The
    // empty HornRules branch is deliberate: the rule has already chosen, and the chain must end
    // there or a direction would overwrite the choice. The taunt is reached with no direction
    // held.
    if ((p & kFighterFace) || ((h & kFighterFace) && (p & kPadNext))) Fighter_Choose(a, kTurn);
    else if (HornRules(s, a, h)) {
    } else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kCharge : kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (h & (kPadRight | kPadLeft)) Fighter_Choose(a, kWalk);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    return 0;
}

u32 KTri_PickWalk(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).head.pressed;
    // Unlike the stand, a held face button with kPadNext does not start a turn here. Since a
    // released left or right falls to Stand first, the taunt works only while one of them is held.
    if (p & kFighterFace) Fighter_Choose(a, kTurn);
    else if (HornRules(s, a, h)) {
    } else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kCharge : kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (!(h & (kPadRight | kPadLeft))) Fighter_Choose(a, kStand);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    // Steering follows the choice and runs even on a frame that picked another action, so the turn
    // of the body has no gap at the change.
    Fighter_Steer(a, h, kSteer);
    return 0;
}

u32 KTri_PickOn(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).head.pressed;
    // Releasing up is tested before the strikes: with a blow button held, the fighter first drops
    // to Stand or Turn, and a later stand pick may start the blow.
    if (!(h & kPadUp)) Released(a, h);
    else if (HornRules(s, a, h)) {
    } else if (h & kFighterRun) Fighter_Choose(a, kCharge);
    else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, kSteer);
    return 0;
}

u32 KTri_PickCharge(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).head.pressed;
    if (!(h & kPadUp)) Released(a, h);
    else if (HornRules(s, a, h)) {
    } else if (h & kFighterRun) {
        // The taunt counts only while run is still held; on a frame that releases run, the stop
        // below takes its place.
        if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    } else {
        Fighter_Choose(a, kStand);  // 0x40 released: the charge stops, not down to On
    }
    Fighter_Steer(a, h, kSteer);
    return 0;
}

u32 KTri_PickBack(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).head.pressed;
    // The same order as PickOn with down in place of up, and with no run case, so there is no fast
    // way backward.
    if (!(h & kPadDown)) Released(a, h);
    else if (HornRules(s, a, h)) {
    } else if (p & kFighterTaunt) Fighter_Choose(a, kRoar);
    Fighter_Steer(a, h, kSteer);
    return 0;
}

// Roar, gore and swipe cannot be cancelled from the pad, since nothing is chosen here, but they
// can still be aimed. Steer7 and Steer8 exist because each table row has its own routine id.
u32 KTri_Steer6(const FighterSide& s, GuestAddr a) noexcept {
    Fighter_Steer(a, W(s).held, kSteer);
    return 0;
}
u32 KTri_Steer7(const FighterSide& s, GuestAddr a) noexcept { return KTri_Steer6(s, a); }
u32 KTri_Steer8(const FighterSide& s, GuestAddr a) noexcept { return KTri_Steer6(s, a); }
u32 KTri_PickSuper(const FighterSide& s, GuestAddr a) noexcept {
    // Steps 0 and 1 are the wind-up and can be aimed; from step 2 the rush keeps its heading.
    if (O(a).step <= 1) Fighter_Steer(a, W(s).held, kSteer);
    return 0;
}

// ---- Actions -----------------------------------------------------------------------
// Every action moves the forward speed toward its target each frame, the
// enter's frame too, but for a side whose family word keeps the charge, the
// roar and the strikes still on their entry frame.

bool StillOnEntry(const FighterSide& s) noexcept { return (s.family[0] & kKTriStillStrikeEntry) != 0; }
// The speed of a running frame, or of the entry frame when `entry_moves`.
void Speed(GuestAddr a, bool entered, bool entry_moves, i32 target) noexcept {
    // From rest, steps of 30 reach the charge's 300 in ten moving frames. When the entry frame is
    // skipped, the same climb ends one frame later.
    if (!entered || entry_moves) Fighter_Speed(a, 30, target);
}

// A looping move: the head on, the animation from key 0 with blend 5.
// `charge`: the x and y move cleared, and still on entry where the side says.
void Moving(const FighterSide& s, GuestAddr a, u32 anim, i32 target, bool charge = false) noexcept {
    // The answer is kept because it is needed twice: to start the animation or step it, and to
    // decide whether the speed moves on this frame.
    const bool entered = Fighter_Entering(a);
    if (entered) {
        if (charge) XYStill(a);
        Look(s, true);
        Anim_Start(a, anim, 0, kAnimLoop, 5);
    } else {
        Advance(a);
    }
    // The family bit matters only together with charge, so the stand, the walk and the back step
    // move their speed on entry for either setting.
    Speed(a, entered, !(charge && StillOnEntry(s)), target);
}
u32 KTri_Stand(const FighterSide& s, GuestAddr a) noexcept {
    Moving(s, a, 22, 0);
    return 0;
}
u32 KTri_Walk(const FighterSide& s, GuestAddr a) noexcept {
    // The same animation as On but with a target of 0: forward speed dies away while PickWalk goes
    // on steering.
    Moving(s, a, 4, 0);
    return 0;
}
u32 KTri_On(const FighterSide& s, GuestAddr a) noexcept {
    Moving(s, a, 4, 90);
    return 0;
}
u32 KTri_Charge(const FighterSide& s, GuestAddr a) noexcept {
    Moving(s, a, 0, 300, true);
    return 0;
}
u32 KTri_Back(const FighterSide& s, GuestAddr a) noexcept {
    // A negative target makes the forward speed run backward, with the heading unchanged.
    Moving(s, a, 2, -80);
    return 0;
}
u32 KTri_Turn(const FighterSide& s, GuestAddr a) noexcept {
    // The speed falls toward 0 before the shared turn runs, on the entry frame as well, so a turn
    // begun at speed slows down rather than stopping dead.
    Fighter_Speed(a, 30, 0);
    Heavy_Turn(s, kLayout, a, 4, 5, 150, false);
    return 0;
}

// An attack or the roar: head off; speed toward 300 by 30 every frame.
bool EnterStrike(const FighterSide& s, GuestAddr a, u32 anim, u32 key, bool attack) noexcept {
    // True on the entry frame alone. Callers use it to leave out Advance then, so the first key
    // just set is not stepped past at once.
    if (!Fighter_Entering(a)) return false;
    // An attack clears just x and y, so a gore out of a charge starts with the charge's speed; the
    // roar goes through MoveZero instead.
    if (attack) XYStill(a);
    else MoveZero(a);
    Anim_Start(a, anim, key, kAnimRootMotion, 5);
    Look(s, false);
    // The early return above means an attack is counted once, on entry, and not for each frame it
    // lasts.
    if (attack) Fighter_CountAttack();
    return true;
}
u32 KTri_Roar(const FighterSide& s, GuestAddr a) noexcept {
    const bool entered = EnterStrike(s, a, 1, 0, false);
    if (!entered && Advance(a)) Fighter_Choose(a, kStand);
    Speed(a, entered, !StillOnEntry(s), 300);
    return 0;
}
u32 KTri_Gore(const FighterSide& s, GuestAddr a) noexcept {
    const bool entered = EnterStrike(s, a, 5, 12, true);
    if (!entered) {
        Advance(a);
        // The gore starts at key 12 and is cut by frame number, not by the animation's end: frame
        // 41 still belongs to it, and 42 returns to Stand.
        if (Fighter_Frame(a) > 41) Fighter_Choose(a, kStand);
    }
    Speed(a, entered, !StillOnEntry(s), 300);
    return 0;
}
u32 KTri_Swipe(const FighterSide& s, GuestAddr a) noexcept {
    // Bit 0 of the variant also selects the hit effect in KTri_Land8, so the two tests must stay
    // alike.
    const bool entered = EnterStrike(s, a, (O(a).variant & 1) ? 7 : 6, 0, true);
    if (!entered && Advance(a)) Fighter_Choose(a, kStand);
    Speed(a, entered, !StillOnEntry(s), 300);
    return 0;
}
u32 KTri_Super(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    // Three steps: the roar's animation as wind-up, the start of the gore's, then the rush. The
    // step is advanced by hand here, and PickSuper reads it to know when steering ends.
    switch (o.step) {
        case 0:
            o.step = 1;
            MoveZero(a);
            Anim_Start(a, 1, 0, 0, 5);
            Look(s, false);
            Fighter_CountAttack();
            return 0;
        case 1:
            if (Advance(a)) {
                O(a).step = 2;
                // The speed is left alone on this frame; the rush starts on the next one, in step
                // 2.
                Anim_Start(a, 5, 12, kAnimRootMotion, 5);
            }
            return 0;
        default:
            // The end is tested before the speed is touched, and the return skips it, so the
            // cleared move is not raised again. Until then frames up to 15 push by 300 toward
            // 9600, and later ones ease by 30 toward 300.
            if (Advance(a)) {
                Fighter_Choose(a, kStand);
                MoveZero(a);
                return 0;
            }
            // The rush: walls are tested from the previous position.
            if (Fighter_Frame(a) <= 15) Fighter_Speed(a, 300, 9600);
            else Fighter_Speed(a, 30, 300);
            return 0;
    }
}

// ---- Landed hits ---------------------------------------------------------------------

u32 KTri_Land4(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Landed(s, a, kFlashCharge, kHornHit);
    return 0;
}
u32 KTri_Land7(const FighterSide& s, GuestAddr a) noexcept {
    // Also the super's landing, through row 9 of the landing table.
    Heavy_Landed(s, a, kFlashGore, kHornHit);
    return 0;
}
u32 KTri_Land8(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Landed(s, a, kFlashSwipe, kSwipeHit[O(a).variant & 1]);
    return 0;
}

// ---- Reactions and dying -------------------------------------------------------------

u32 Flinch(const FighterSide& s, GuestAddr a, i32 last) noexcept {
    // Both flinches play animation 8 from key 0 and differ only in when they leave: with last 1
    // the reaction ends at frame 2, with last 24 at frame 25.
    if (Fighter_Entering(a)) {
        Anim_Start(a, 8, 0, kAnimRootMotion, 2);
        Effect_Attach(a, Fighter_Model(s, kFlinchEffect));
        return 0;
    }
    Advance(a);
    if (Fighter_Frame(a) > last) Heavy_ReactionEnd(a, W(s).held);
    return 0;
}
u32 KTri_Flinch8(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 1); }
u32 KTri_Flinch9(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 24); }
u32 KTri_Knock(const FighterSide& s, GuestAddr a) noexcept {
    // The effect is spawned on entry alone, and the return keeps the animation from stepping on
    // the same frame.
    if (Fighter_Entering(a)) {
        Anim_Start(a, 9, 4, kAnimRootMotion, 2);
        Effect_Spawn(a, Fighter_Model(s, kKnockEffect), 4, 255, 256, 0);
        return 0;
    }
    Advance(a);
    if (Fighter_Frame(a) > 41) Heavy_ReactionEnd(a, W(s).held);
    return 0;
}

u32 KTri_Dying(const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Entering(a)) {
        MoveZero(a);
        Anim_Start(a, 10, 0, kAnimRootMotion, 20);
        Effect_Attach(a, Fighter_Model(s, kDyingEffect));
        Look(s, false);
        return 0;
    }
    // After the set-up frame, the shared routine runs the rest of the death, one call a frame.
    Heavy_DyingStep(a);
    return 0;
}

}  // namespace

// ---- Shared bodies ---------------------------------------------------------------------

const FighterSide& KTri_Side(u32 n) noexcept { return kSides[n & 1]; }
const FighterLayout& KTri_Layout() noexcept { return kLayout; }

u32 KTri_Handler(const FighterSide& s, GuestAddr a) noexcept { return Fighter_FrameOf(s, kLayout, a); }

u32 KTri_Init(const FighterSide& s, GuestAddr a) noexcept {
    // The model data at the side's own model address, unshifted.
    Fighter_Init(s, kLayout, a, s.model,
                 {.health = kKTriHealth,
                  .anim_set = kKTriAnimSet,
                  .first_anim = 4,
                  .size_x = 20000,
                  .size_z = 30000,
                  .head_part = 12,
                  .head_160 = 8,
                  .pitch_step = 21,
                  .yaw_step = 32,
                  .lit = true});
    return 0;
}

// Rows 0 to 7 of the hit table lead here. The body takes the damage, writes the reaction into the
// state word, and hands over to the shared end. The short flinch is set first, and stronger cases
// overwrite it.
u32 KTri_Hurt(const FighterSide& s, GuestAddr a) noexcept {
    KTriWork& w = W(s);
    const u32 d = Heavy_HurtStart(s, a);
    ObjectRecord& o = O(a);
    o.state_word = kFlinch8;
    w.acc += static_cast<i32>(d);
    // The test is strict, so exactly 160 is still a short flinch. A hit of 100, five calls of
    // Tally and a hit of 80 give 85 + 80 = 165: the long flinch, and the tally restarts at 0.
    if (w.acc > 160) {
        w.acc = 0;
        o.state_word = kFlinch9;
    }
    // Checked last so that weight 3 beats both flinches. The damage has been added by then, and a
    // tally past 160 has been cleared, even though the knock is what shows.
    if (w.head.weight == 3) o.state_word = kKnock;
    Heavy_Release(s, kLayout, a);
    return Heavy_HurtEnd(s, kLayout, a, d);
}

// The fighter macros below read this name, so it must be defined before the first of them and stay
// defined through the routine table.
#define VSN_FIGHTER_FAMILY KTri
VSN_FIGHTER_TWINS(VSN_KTRI_ROUTINES)

VSN_FIGHTER_BODIES_TABLE(VSN_KTRI_ROUTINES)

// ---- Data and routine table -------------------------------------------------------------

namespace {

// The shape lists, 12-byte entries {x, y, z, radius, half-height, part, more}.
constexpr HitSphere kCylinders[3] = {{{0, -200, 0}, 600, 1400, 12, 1},
                                     {{0, 300, 900}, 900, 1500, 8, 1},
                                     {{0, 500, 0}, 900, 1600, 0, 0}};
constexpr HitSphere kWall = {{0, 500, 0}, 1000, 1600, 0, 0x0C};  // more bit 0 clear: the last
// The same parts as the cylinders (12, 8 and 0) with radii 200 larger. The last entry's 0 ends the
// list; no zero word follows, because the combo starts right after these 36 bytes.
constexpr HitSphere kSpheres[3] = {{{0, -200, 0}, 800, 1400, 12, 1},
                                   {{0, 300, 900}, 1100, 1500, 8, 1},
                                   {{0, 700, 0}, 1100, 2000, 0, 0}};

}  // namespace

void KTri_PutSetRows(ImageBuilder& b, GuestAddr set) {
    b.bytes(set + kKTriCylinders, kCylinders, sizeof kCylinders);
    // The zero word fills 0x24 to 0x27, so the wall starts at its fixed 0x28. The one after the
    // wall does the same up to 0x38.
    b.words(set + kKTriCylinders + sizeof kCylinders, {0});
    b.bytes(set + kKTriWall, &kWall, sizeof kWall);
    b.words(set + kKTriWall + sizeof kWall, {0});
    b.bytes(set + kKTriSpheres, kSpheres, sizeof kSpheres);
    b.halves(set + kKTriCombo, {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0});
    // One value per action: rows 7, 8 and 9 are the gore, the swipe and the super.
    b.halves(set + kKTriPower, {0, 0, 0, 0, 0, 0, 0, 200, 200, 2500});
    b.halves(set + kKTriAttackId, {0, 0, 0, 0, 0, 0, 0, 3, 3, 3});
}

namespace {

void PutSet(ImageBuilder& b, GuestAddr set, bool side2) {
    KTri_PutSetRows(b, set);
    const u32 N = rid::Nothing;
    // Side 2's ids follow side 1's by a fixed distance but for its two landings.
    auto id = [side2](u32 side1) {
        if (!side2) return side1;
        if (side1 == rid::KTri1_Land7) return static_cast<u32>(rid::KTri2_Land7);
        if (side1 == rid::KTri1_Land8) return static_cast<u32>(rid::KTri2_Land8);
        // The shift applies to the whole range but the two landings caught above; shifting those
        // would put the wrong routine in the table.
        return side1 + (rid::KTri2_Handler - rid::KTri1_Handler);
    };
    b.ids(set + kKTriMain, {id(rid::KTri1_Init), id(rid::KTri1_Normal), id(rid::KTri1_Hit), id(rid::KTri1_Die)});
    // Row 2, the turn, has no pick, so the pad cannot break a turn off.
    b.ids(set + kKTriPick, {id(rid::KTri1_PickStand), id(rid::KTri1_PickWalk), N, id(rid::KTri1_PickOn),
                            id(rid::KTri1_PickCharge), id(rid::KTri1_PickBack), id(rid::KTri1_Steer6),
                            id(rid::KTri1_Steer7), id(rid::KTri1_Steer8), id(rid::KTri1_PickSuper)});
    b.ids(set + kKTriAction,
          {id(rid::KTri1_Stand), id(rid::KTri1_Walk), id(rid::KTri1_Turn), id(rid::KTri1_On), id(rid::KTri1_Charge),
           id(rid::KTri1_Back), id(rid::KTri1_Roar), id(rid::KTri1_Gore), id(rid::KTri1_Swipe), id(rid::KTri1_Super)});
    const u32 hurt = id(rid::KTri1_Hurt), dying = id(rid::KTri1_Dying);
    // A hit may arrive with any action number from 0 to 7, and each must reach Hurt; rows 8 to 10
    // are the reactions it then selects.
    b.ids(set + kKTriHitTab, {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, id(rid::KTri1_Flinch8),
                              id(rid::KTri1_Flinch9), id(rid::KTri1_Knock)});
    b.ids(set + kKTriDieTab, {N, N, N, N, N, N, N, N, dying, dying, dying});
    b.ids(set + kKTriLand,
          {N, N, N, N, id(rid::KTri1_Land4), N, N, id(rid::KTri1_Land7), id(rid::KTri1_Land8), id(rid::KTri1_Land7)});
    // Offset 20 is just past the ten attack ids; these four bytes bring the set to its full 376.
    b.words(set + kKTriAttackId + 20, {0});
}

}  // namespace

// PutSet relies on this distance; checking the first and last routines catches a shifted range at
// build time.
static_assert(rid::KTri2_Handler == rid::KTri1_Handler + 0x12D0);
static_assert(rid::KTri2_Dying == rid::KTri1_Dying + 0x12D0);
// The two sets lie back to back, so a longer one would overwrite its neighbour: 0x7231A8 + 0x178 =
// 0x723320.
static_assert(kKTriSet2 == kKTriSet1 + kKTriSetBytes);
static_assert(kKTriAttackId + 24 == kKTriSetBytes);

VSN_IMAGE_TABLES(extra_ktri) {
    PutSet(b, kKTriSet1, false);
    PutSet(b, kKTriSet2, true);
}

VSN_ROUTINE_TABLE(extra_ktri, VSN_KTRI_ROUTINES(VSN_FIGHTER_ENTRY));
#undef VSN_FIGHTER_FAMILY
