// The KComp fighters (see the header).
#include "extra/kcomp.h"

#include <algorithm>
#include <initializer_list>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "extra/fight_core.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/area_tables.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

using creature_kit::Advance;
using creature_kit::O;

constexpr i32 kSteer = 100;
// Rows of the kKCompPackMain table that KComp_Pack may index by state. It must agree with the four
// ids PutSet writes there.
constexpr u32 kPackTops = 4;
// Frames of a member's life, counted down in its variant byte: the full run, and what is left once
// it has landed a bite.
constexpr u8 kPackLife = 60, kPackLifeAfterBite = 10;
constexpr u32 kLeapSound = 57;
// Set on pack members from their first frame, and on a fighter once its death clip has ended.
constexpr u32 kNoCollision = kObjNoWalls | kObjNoObjTest;

// The super's count-down, after the blow every frame.
void SuperCountDown(const FighterSide& s, GuestAddr) noexcept { creature_kit::CountDown(KCompWorkOf(s).countdown); }

// No state copy, about-turn, glow or super frames in this family; the
// fighter never collides with objects, keeps the foe's position and reads
// its attack ids from the work block.
constexpr FighterLayout kLayout{
    .name = "KComp",
    .table = {kKCompMain, kKCompPick, kKCompAction, kKCompHitTab, kKCompDieTab, kKCompLand},
    .entries = {4, kKCompActions, kKCompActions, kKCompActions, kKCompActions, kKCompActions},
    .cylinders = kKCompCylinder,
    .wall = kKCompWall,
    .spheres = kKCompSpheres,
    .combo = kKCompCombo,
    .power = kKCompPower,
    .attack_id = offsetof(KCompWork, attack_id),
    .ids_in_work = true,
    .pressed = offsetof(KCompWork, pressed),
    .held = offsetof(KCompWork, held),
    .foe = offsetof(KCompWork, foe),
    .angle = offsetof(KCompWork, angle),
    .bits = offsetof(KCompWork, bits),
    .foe_copy = offsetof(KCompWork, foe_pos),
    .no_object_test = true,
    .after_attack = SuperCountDown,
    .reports = VSN_FIGHTER_REPORTS("KComp"),
};
// Both sides run the same bodies and layout; they differ in side number, work block, state set and
// model. The zeros leave saved_model and saved_set unset, so ModelOf and AnimSetOf fall back to
// the side's model data.
constexpr KCompScheme kSides[2] = {
    {Fighter_VsSide(1, kKCompWork1, kKCompSet1, kVsModel1), &kLayout, 0, 0, "extra: KComp pack main"},
    {Fighter_VsSide(2, kKCompWork2, kKCompSet2, kVsHeavyModel2), &kLayout, 0, 0, "extra: KComp pack main"},
};

// The work words every scheme keeps where the versus sides do (before +0x58).
KCompWork& W(const KCompScheme& s) noexcept { return KCompWorkOf(s); }
// The words the scheme's layout places.
u16 Held(const KCompScheme& s) noexcept { return g_u16(s.work + s.layout->held); }
i16 Angle(const KCompScheme& s) noexcept { return g_i16(s.work + s.layout->angle); }
GuestAddr Model(const KCompScheme& s, u32 off) noexcept { return Fighter_Model(s, off); }
void Look(const KCompScheme& s, bool on) noexcept { Fighter_SetBit(s, *s.layout, kFighterHeadOn, on); }
// The variant a Spin starts with; KComp_Spin takes its direction from the lowest bit.
u32 ByAngle(const KCompScheme& s) noexcept { return Fighter_SideVariant(Angle(s)); }
void FloorY(GuestAddr a) noexcept { O(a).y = O(a).shadow_height; }

// The values are row numbers: the pick, action and landing tables in PutSet list their routines in
// this order, so a new or moved action needs the same change in each of them.
enum Action : u32 { kStand, kWalk, kTurn, kOn, kRun, kBack, kSpin, kCall, kLeap };

// The landed leap's or bite's effect, flash and sound.
void LandedBite(const KCompScheme& s, GuestAddr a) noexcept {
    Effect_Attach(a, Model(s, kKCompLeapEffect));
    Flash_Play(a, Model(s, kKCompLeapFlash));
    Se_Play(a, kLeapSound);
}

// The model and animation set a fighter and its members take: the
// scheme's saved words, else the side's model data.
GuestAddr ModelOf(const KCompScheme& s) noexcept { return s.saved_model != 0 ? g_u32(s.saved_model) : Model(s, 0); }
// saved_set is the address of a word holding the set's address, so it is read through; the
// fallback is already the address itself.
GuestAddr AnimSetOf(const KCompScheme& s) noexcept {
    return s.saved_set != 0 ? g_u32(s.saved_set) : Model(s, kKCompAnimSet);
}

// The lists, animation set and clean slate a fighter and a member share.
void Body(const KCompScheme& s, GuestAddr a) noexcept {
    ObjectRecord& r = O(a);
    r.anim_set = AnimSetOf(s);
    // With a single point of health nearly any blow is fatal. KComp_Hurt tests for below zero, so
    // a health of exactly 0 still flinches.
    r.health = r.max_health = 1;
    r.cylinders_b = s.state_set + kKCompCylinder;
    r.cylinders_a = s.state_set + kKCompWall;
    r.hit_spheres = s.state_set + kKCompSpheres;
    Fighter_Stop(a);
    // Taken from y, so the caller must have placed the object first: KComp_Summon sets a member's
    // y to 0 before its first call, which gives layer 0.
    r.floor_layer = static_cast<i16>(r.y / creature_kit::kFloorDivisor);
    r.zone_part = 0;
}

// ---- Frame ---------------------------------------------------------------------

u32 KComp_Normal(const KCompScheme& s, GuestAddr a) noexcept {
    // Works in a fixed order: combo and super, one summon, the super flag, then the pad's choice
    // and the action. The action is read again for the second table, so a choice made by the pick
    // starts in the same frame.
    KCompWork& w = W(s);
    O(a).hit_marks = 0;
    // Fed every frame, outside the condition below, so that the combo's progress doesn't depend on
    // whether a super is allowed.
    const bool done = Combo_Input(s.state_set + kKCompCombo, w.pressed) != 0;
    // A super costs three calls (calls > 2) unless kFlagFullHealth is set, and can't start again
    // while the last one is still counting down.
    if (done && (w.calls > 2 || Flag_Check(kFlagFullHealth)) && w.countdown == 0) {
        g_set_u32(s.work + offsetof(KCompWork, countdown), kKCompSuperFrames);  // the calls go with it
        Kof_Super(a);
    }
    // SuperCountDown lowers the count after the blow, so odd values come up every second frame: a
    // count of 5 summons at 5, 3 and 1.
    if (w.countdown & 1) KComp_Summon(s, a);
    // Follows the members alive, not the count-down, so the super still counts as running after
    // the last summon until the last member is gone.
    Flag_Set(kFlagSuperRunning, w.live != 0 ? 1 : 0);
    Fighter_Run(s, *s.layout, kFtPick, O(a).action, a);
    Fighter_Run(s, *s.layout, kFtAction, O(a).action, a);
    return 0;
}
u32 KComp_Hit(const KCompScheme& s, GuestAddr a) noexcept { return Fighter_Run(s, *s.layout, kFtHit, O(a).action, a); }
u32 KComp_Die(const KCompScheme& s, GuestAddr a) noexcept { return Fighter_Run(s, *s.layout, kFtDie, O(a).action, a); }

// ---- Picks -------------------------------------------------------------------------

// Leap, then Spin by angle: true when one chose.
bool Attacks(const KCompScheme& s, GuestAddr a) noexcept {
    // The leap reads the held word and wins over the spin, which needs a fresh press. Callers rely
    // on the false return to go on to their movement rules.
    if (Held(s) & kFighterBlow) Fighter_Choose(a, kLeap);
    else if (W(s).pressed & kFighterAbout) Fighter_Choose(a, kSpin, ByAngle(s));
    else return false;
    return true;
}
// Turn with 0x08 held, else Stand: the moving picks' first rule once their direction is let go.
void TurnOrStand(const KCompScheme& s, GuestAddr a) noexcept {
    Fighter_Choose(a, (Held(s) & kFighterFace) ? kTurn : kStand);
}
void Steer(const KCompScheme& s, GuestAddr a) noexcept { Fighter_Steer(a, Held(s), kSteer); }

u32 KComp_PickStand(const KCompScheme& s, GuestAddr a) noexcept {
    const u16 h = Held(s), p = W(s).pressed;
    // A fresh press of the face button turns, and so does kPadNext pressed while it is held. This
    // comes before the attacks, so a turn wins over a blow in the same frame.
    if ((p & kFighterFace) || ((h & kFighterFace) && (p & kPadNext))) Fighter_Choose(a, kTurn);
    else if (Attacks(s, a)) {
    } else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kRun : kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (h & (kPadRight | kPadLeft)) Fighter_Choose(a, kWalk);
    else if (p & kFighterTaunt) Fighter_Choose(a, kCall);
    // Leaving the stand puts the fighter back on the floor height, because the stand clip plays
    // with root motion and may be left partway through.
    if (O(a).action != kStand) FloorY(a);
    return 0;
}
u32 KComp_PickWalk(const KCompScheme& s, GuestAddr a) noexcept {
    const u16 h = Held(s), p = W(s).pressed;
    if (p & kFighterFace) Fighter_Choose(a, kTurn);
    else if (Attacks(s, a)) {
    } else if (h & kPadUp) Fighter_Choose(a, (h & kFighterRun) ? kRun : kOn);
    else if (h & kPadDown) Fighter_Choose(a, kBack);
    else if (!(h & (kPadRight | kPadLeft))) Fighter_Choose(a, kStand);
    else if (p & kFighterTaunt) Fighter_Choose(a, kCall);
    // Runs after the choice whatever it was, so the frame that changes the action is still
    // steered.
    Steer(s, a);
    return 0;
}
u32 KComp_PickOn(const KCompScheme& s, GuestAddr a) noexcept {
    const u16 h = Held(s), p = W(s).pressed;
    // Letting go of the direction is tested before the attacks, so in that frame the fighter turns
    // or stands even with the blow held; the stand's pick can take up a held blow on the next
    // frame.
    if (!(h & kPadUp)) TurnOrStand(s, a);
    else if (Attacks(s, a)) {
    } else if (h & kFighterRun) Fighter_Choose(a, kRun);
    else if (p & kFighterTaunt) Fighter_Choose(a, kCall);
    Steer(s, a);
    return 0;
}
u32 KComp_PickRun(const KCompScheme& s, GuestAddr a) noexcept {
    const u16 h = Held(s), p = W(s).pressed;
    if (!(h & kPadUp)) TurnOrStand(s, a);
    else if (Attacks(s, a)) {
    } else if (!(h & kFighterRun)) Fighter_Choose(a, kOn);
    else if (p & kFighterTaunt) Fighter_Choose(a, kCall);
    Steer(s, a);
    return 0;
}
u32 KComp_PickBack(const KCompScheme& s, GuestAddr a) noexcept {
    const u16 h = Held(s), p = W(s).pressed;
    if (!(h & kPadDown)) TurnOrStand(s, a);
    else if (Attacks(s, a)) {
    } else if (p & kFighterTaunt) Fighter_Choose(a, kCall);
    Steer(s, a);
    return 0;
}
// The pick of the leap: it steers but chooses nothing, so the pad can bend a leap and not cancel
// it.
u32 KComp_Steer8(const KCompScheme& s, GuestAddr a) noexcept {
    Steer(s, a);
    return 0;
}

// ---- Actions -----------------------------------------------------------------------

u32 KComp_Stand(const KCompScheme& s, GuestAddr a) noexcept {
    // The entry frame starts the clip and lets the head follow the foe. Later, each time the loop
    // comes round, y is set back to the floor so that root motion can't add up.
    if (Fighter_EnterStill(a, 22, 0, kAnimLoop | kAnimRootMotion, 5)) Look(s, true);
    else if (Advance(a)) FloorY(a);
    return 0;
}
u32 KComp_Walk(const KCompScheme& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 2, 0, kAnimLoop | kAnimRootMotion, 5)) Look(s, true);
    else Advance(a);
    return 0;
}
u32 KComp_Turn(const KCompScheme& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        // A fighter that is its own foe has nobody to face, so the turn ends before it begins.
        if (W(s).foe == a) {
            Fighter_Choose(a, kStand);
            return 0;
        }
        Fighter_Stop(a);
        Look(s, true);
        Fighter_Enter(a, 2, 0, kAnimLoop | kAnimRootMotion, 5);
        // The point is fixed on entry. The turn then ends on a still target, even if the foe keeps
        // moving around the fighter.
        std::copy_n(o.zone_target, 3, W(s).target);
        return 0;
    }
    Advance(a);
    // Turns by up to 250 a frame toward the remembered point; a true result means it is faced.
    if (Fighter_TurnStep(a, s.work + offsetof(KCompWork, target), 250)) Fighter_Choose(a, kStand);
    return 0;
}
// On, Run and Back: the speed moves toward the target from the entry frame on.
u32 Moving(const KCompScheme& s, GuestAddr a, i32 step, i32 target) noexcept {
    // The clip loops without root motion, unlike the walk's, so the travel comes from
    // Fighter_Speed below.
    if (Fighter_Enter(a, 2, 0, kAnimLoop, 5)) Look(s, true);
    else Advance(a);
    Fighter_Speed(a, step, target);
    return 0;
}
// From rest, steps of 20 bring the speed to 80 in four frames.
u32 KComp_On(const KCompScheme& s, GuestAddr a) noexcept { return Moving(s, a, 20, 80); }
u32 KComp_Run(const KCompScheme& s, GuestAddr a) noexcept { return Moving(s, a, 30, 200); }
u32 KComp_Back(const KCompScheme& s, GuestAddr a) noexcept { return Moving(s, a, 30, -70); }
u32 KComp_Spin(const KCompScheme& s, GuestAddr a) noexcept {
    if (Fighter_EnterStill(a, 2, 0, kAnimLoop, 5)) {
        Look(s, false);
        W(s).spin = 0;
        return 0;
    }
    Advance(a);
    ObjectRecord& o = O(a);
    // A full turn is 4096, so the mask wraps the yaw both ways: 100 - 256 becomes 3940. An odd
    // variant turns the negative way.
    o.yaw = static_cast<i16>((o.yaw + ((o.variant & 1) ? -256 : 256)) & 0xFFF);
    W(s).spin = static_cast<i16>(W(s).spin + 256);
    // The sum ignores direction. Eight steps of 256 after the entry frame reach 2048, half a turn.
    if (W(s).spin >= 2048) Fighter_Choose(a, kStand);
    return 0;
}
u32 KComp_Call(const KCompScheme& s, GuestAddr a) noexcept {
    if (O(a).step == 0) {
        Fighter_Stop(a);
        Look(s, false);
        Fighter_Enter(a, 3, 0, kAnimRootMotion, 5);
        // Counted on entry, so a call cut short by a blow still counts toward the super. The cap
        // stops the count from growing past kKCompCallsMax.
        if (W(s).calls < static_cast<i16>(kKCompCallsMax)) W(s).calls = static_cast<i16>(W(s).calls + 1);
        return 0;
    }
    if (Advance(a)) Fighter_Choose(a, kStand);
    return 0;
}
u32 KComp_Leap(const KCompScheme& s, GuestAddr a) noexcept {
    if (O(a).step == 0) {
        // Clears the old movement so that the leap builds its own speed toward 180 from the next
        // frame on.
        O(a).move[0] = O(a).move[1] = 0;
        Fighter_Enter(a, 0, 0, kAnimRootMotion, 5);
        Look(s, false);
        Fighter_CountAttack();
        return 0;
    }
    if (Advance(a)) {
        Fighter_Choose(a, kStand);
        return 0;
    }
    Fighter_Speed(a, 30, 180);
    return 0;
}
u32 KComp_LandLeap(const KCompScheme& s, GuestAddr a) noexcept {
    // Step 1 is the leap under way, after its entry frame; a landing reported in another step
    // gives no effect.
    if (O(a).step == 1) LandedBite(s, a);
    return 0;
}

// ---- Reactions and dying -------------------------------------------------------------

u32 KComp_Flinch(const KCompScheme& s, GuestAddr a) noexcept {
    if (O(a).step == 0) {
        FloorY(a);
        Fighter_Stop(a);
        Fighter_Enter(a, 1, 0, kAnimRootMotion, 2);
        Look(s, false);
        return 0;
    }
    if (!Advance(a)) return 0;
    const u16 h = Held(s);
    // Goes straight into a turn if the face button is held without up; otherwise the stand's pick
    // sorts out the pad on the next frame.
    Fighter_Choose(a, ((h & kFighterFace) && !(h & kPadUp)) ? kTurn : kStand);
    return 0;
}
u32 KComp_Dying(const KCompScheme& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    switch (o.step) {
        case 0:
            o.y = 0;
            Fighter_Stop(a);
            Fighter_Enter(a, 1, 0, kAnimRootMotion, 2);
            Look(s, false);
            break;
        case 1:
            // Waits for the death clip, then takes the body out of the wall and object tests once.
            // From step 2 on, each frame goes to Fighter_DeadEnd.
            if (Advance(a)) {
                O(a).step = 2;
                O(a).flags |= kNoCollision;
                Layers_Assign();
            }
            break;
        default: Fighter_DeadEnd(); break;
    }
    return 0;
}

// ---- Pack members -----------------------------------------------------------------------

u32 KComp_PackRun(const KCompScheme& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        // A member uses its variant as a life counter. Step 1 starts at 60 and ends at 1, which
        // makes 60 frames if nothing is bitten.
        o.variant = kPackLife;
        Anim_Start(a, 4, 0, kAnimLoop, 0);
    } else if (o.step == 1) {
        Advance(a);
        // The point is the foe position kept in the fighter's work block, so the whole pack chases
        // the same foe without looking it up.
        Obj_TurnToPoint(a, 100, s.work + offsetof(KCompWork, foe_pos));
        // Attacks are tested on odd counts, every second frame: 59, 57 and so on down to 1.
        if (O(a).variant & 1) {
            Kof_Attack(a, s.foe_slot, 100, Fighter_AttackId(s, *s.layout, O(a).action), kFighterAttackKind);
            if (O(a).attack_hit >= 0) {
                LandedBite(s, a);
                // Restarts the count on each hit. The decrement below makes it 9 in the same
                // frame, so nine more frames follow. A bite at count 1 also lands here first, and
                // so escapes the removal below.
                O(a).variant = kPackLifeAfterBite;
            }
            // This just asks for removal; KComp_Pack acts on the flag later in the same frame,
            // after the last move.
            if (O(a).variant == 1) O(a).flags |= kObjDisableRequest;
        }
        O(a).variant = static_cast<u8>(O(a).variant - 1);
    }
    Fighter_Speed(a, 20, 200);
    return 0;
}

}  // namespace

// ---- Shared bodies ---------------------------------------------------------------------

const KCompScheme& KComp_Side(u32 n) noexcept { return kSides[n & 1]; }
const FighterLayout& KComp_Layout() noexcept { return kLayout; }

// Puts one member on a circle around the foe, facing according to its place there, and runs its
// first frame at once. With no free enemy object nothing happens, and no random number is drawn.
void KComp_Summon(const KCompScheme& s, GuestAddr a) noexcept {
    const GuestAddr n = Obj_AllocEnemy();
    if (n == 0) return;
    // A signed byte, -128 to 127, so the distance below lies between 4744 and 5254.
    const i32 r = static_cast<i8>(Rand8() & 0xFF);
    // A byte times 16 covers the 4096 units of a full turn in 256 directions.
    const i32 turn = static_cast<i32>(Rand8() & 0xFF) * 16;
    // Eight bytes for the vector and eight for its rotated copy, whose x and z are read at +8 and
    // +12. The free below must give back the same 16.
    const GuestAddr v = Scratch_Alloc(16);
    g_set_i16(v + 0, 0);
    g_set_i16(v + 2, 0);
    g_set_i16(v + 4, static_cast<i16>(5000 + 2 * r));
    Vec_RotY(v + 8, v, turn);
    ObjectRecord& m = O(n);
    m.y = 0;
    m.x = static_cast<i16>(W(s).foe_pos[0] + g_i16(v + 8));
    m.z = static_cast<i16>(W(s).foe_pos[2] + g_i16(v + 12));
    Scratch_Free(16);
    m.yaw = static_cast<i16>(-turn & 0xFFF);
    // Mark and kind must be set before the call: the member shares the fighter's kind, and
    // KComp_Handler tells them apart by this mark alone.
    m.spawn_param = kKCompPackMark;
    m.kind = O(a).kind;
    // Running the routine now lets KComp_PackInit count the member, so KComp_Normal already sees
    // it when it sets the super flag.
    RoutineCall(Kind_Routine(KindTable::Objects, m.kind), n);
}

u32 KComp_Pack(const KCompScheme& s, GuestAddr a) noexcept {
    Dispatch(s.state_set + kKCompPackMain, kPackTops, O(a).state, a, s.pack_report);
    Fighter_Move(a);
    Obj_UpdateMatrix(a);
    // Removal comes last because the steps above still use the object. The test for zero keeps
    // live from going negative if KComp_Init has reset it while members remain.
    if (O(a).flags & kObjDisableRequest) {
        Obj_Disable(a);
        if (W(s).live != 0) W(s).live = static_cast<i16>(W(s).live - 1);
    }
    return 0;
}

u32 KComp_Handler(const KCompScheme& s, GuestAddr a) noexcept {
    return O(a).spawn_param == kKCompPackMark ? KComp_Pack(s, a) : Fighter_FrameOf(s, *s.layout, a);
}

u32 KComp_Init(const KCompScheme& s, GuestAddr a) noexcept {
    O(a).flags = 0x0B;
    Model_Setup(a, Fighter_Model(s, 0));
    Body(s, a);
    Anim_Start(a, 22, 0, kAnimLoop, 0);
    Obj_SetShadow(a, 0, 5000, 5000);
    Fighter_HeadSetUp(a, 2, 1, 21, 32);
    Fighter_FoeFields(a, Fighter_Foe(s, a));
    Look(s, false);
    ObjectRecord& e = O(a);
    // State 1, action 0: the next frame goes to KComp_Normal and the stand.
    e.state_word = Fighter_StateWord(1, 0);
    e.shadow = static_cast<u8>(e.shadow | 0x20);
    W(s).live = 0;
    Obj_UpdateMatrix(a);
    Obj_SavePos(a);
    return 0;
}

u32 KComp_PackInit(const KCompScheme& s, GuestAddr a) noexcept {
    O(a).flags = kObjActive | kObjVisible;
    Model_Setup(a, ModelOf(s));
    O(a).flags |= kNoCollision;
    Body(s, a);
    Anim_Start(a, 4, 0, kAnimLoop, 0);
    Obj_SetShadow(a, 0, 5000, 5000);
    ObjectRecord& e = O(a);
    e.shadow = static_cast<u8>(e.shadow | 0x20);
    e.state_word = Fighter_StateWord(1, 0);
    // Paired with the decrement in KComp_Pack; each member must pass through both once for the
    // super flag to clear.
    W(s).live = static_cast<i16>(W(s).live + 1);
    return 0;
}

u32 KComp_Hurt(const KCompScheme& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    const u16 d = Fighter_WindowDamage(a);
    // State 2 with action 8 is the flinch row of the hit table, not the leap; rows 0 to 7 there
    // lead to this routine.
    o.state_word = Fighter_StateWord(2, 8);
    Player_Release(a);
    ObjectRecord& r = O(a);
    r.flags |= kObjTargetable;
    Fighter_Stop(a);
    Look(s, false);
    r.health = Health_Less(r.health, Damage_Scale(d));
    r.hit_cooldown = 10;
    // Comes before the death test, so the test judges the health this call leaves.
    Fighter_Refill(a);
    if (r.health < 0) {
        r.health = -1;
        r.flags &= ~kObjTargetable;
        // Row 8 of the dying table is KComp_Dying; the other rows hold no routine.
        r.state_word = Fighter_StateWord(3, 8);
    }
    // Goes back through the main table with the new state, so the flinch or the death starts in
    // the frame of the blow.
    return Fighter_Run(s, *s.layout, kFtMain, O(a).state, a);
}

// Names the family for the twin entries and must stay defined until the routine table at the end
// has been expanded.
#define VSN_FIGHTER_FAMILY KComp
VSN_FIGHTER_TWINS(VSN_KCOMP_ROUTINES)

VSN_FIGHTER_BODIES_TABLE(VSN_KCOMP_BODIES)

// ---- Data and routine table -------------------------------------------------------------

void KComp_PutSetRows(ImageBuilder& b, GuestAddr set) {
    Fighter_PutShapes(b, set + kKCompCylinder, {{0, 0, 0, 400, 400, 0}});
    Fighter_PutShapes(b, set + kKCompWall, {{0, 0, 0, 400, 400, 0}});  // its more byte is not given: 0
    Fighter_PutShapes(b, set + kKCompSpheres, {{0, 200, 200, 600, 600, 0}});
    b.halves(set + kKCompCombo, {0, 0, 0x0010, 0x0010, 0x4000, 0x0020, 0xFFFF, 0});
    // One power per action: 100 at row 8, the leap, and 0 for the rest.
    b.halves(set + kKCompPower, {0, 0, 0, 0, 0, 0, 0, 0, 100, 0});  // and a spare word
}

namespace {

void PutSet(ImageBuilder& b, GuestAddr set, u32 shift) {
    KComp_PutSetRows(b, set);
    const u32 N = rid::Nothing;
    // Side 2's routine ids lie a fixed distance above side 1's, so one list serves both sets. N is
    // left unshifted, being the same for both.
    auto id = [shift](u32 side1) { return side1 + shift; };
    b.ids(set + kKCompMain, {id(rid::KComp1_Init), id(rid::KComp1_Normal), id(rid::KComp1_Hit), id(rid::KComp1_Die)});
    // The turn, the spin and the call have no pick, so the pad can't break them off.
    b.ids(set + kKCompPick, {id(rid::KComp1_PickStand), id(rid::KComp1_PickWalk), N, id(rid::KComp1_PickOn),
                             id(rid::KComp1_PickRun), id(rid::KComp1_PickBack), N, N, id(rid::KComp1_Steer8)});
    b.ids(set + kKCompAction,
          {id(rid::KComp1_Stand), id(rid::KComp1_Walk), id(rid::KComp1_Turn), id(rid::KComp1_On), id(rid::KComp1_Run),
           id(rid::KComp1_Back), id(rid::KComp1_Spin), id(rid::KComp1_Call), id(rid::KComp1_Leap)});
    const u32 hurt = id(rid::KComp1_Hurt);
    b.ids(set + kKCompHitTab, {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, id(rid::KComp1_Flinch)});
    b.ids(set + kKCompDieTab, {N, N, N, N, N, N, N, N, id(rid::KComp1_Dying)});
    b.ids(set + kKCompLand, {N, N, N, N, N, N, N, N, id(rid::KComp1_LandLeap)});
    const u32 run = id(rid::KComp1_PackRun);
    // State 0 sets the member up and moves it to state 1. States 2 and 3 use the same run, so a
    // blow can't make a member flinch or die; its life count ends it.
    b.ids(set + kKCompPackMain, {id(rid::KComp1_PackInit), run, run, run});
}

}  // namespace

// These check the distance that PutSet adds for side 2; the value passed for kKCompSet2 below must
// stay equal to it.
static_assert(rid::KComp2_Handler == rid::KComp1_Handler + 0x12D0);
static_assert(rid::KComp2_PackRun == rid::KComp1_PackRun + 0x12D0);
static_assert(kKCompSet2 == kKCompSet1 + kKCompSetBytes + 4);
// The pack table's four ids of 4 bytes close the set, so another row would run past its end.
static_assert(kKCompPackMain + 16 == kKCompSetBytes);

VSN_IMAGE_TABLES(extra_kcomp) {
    PutSet(b, kKCompSet1, 0);
    PutSet(b, kKCompSet2, 0x12D0);
}

VSN_ROUTINE_TABLE(extra_kcomp, VSN_KCOMP_ROUTINES(VSN_FIGHTER_ENTRY));
#undef VSN_FIGHTER_FAMILY
