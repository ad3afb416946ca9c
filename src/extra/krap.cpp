// The KRap fighters (see the header).
#include "extra/krap.h"

#include "creatures/creature_kit.h"
#include "creatures/raptor.h"
#include "extra/fight_core.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/game_over.h"
#include "world/input_frame.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

using creature_kit::Advance;
using creature_kit::O;
using creature_kit::Pos;

constexpr u32 kStand = Fighter_StateWord(1, kPadStand);
// One steering rate serves the attacks and the super here.
constexpr i32 kSteer = 22;
constexpr u32 kSwipe = 13, kKickRecord = 14, kBiteRecord = 15;
// Each part list is closed by 255; the strike gets only a pointer and no count.
constexpr u8 kClawParts[] = {4, 255}, kKickParts[] = {14, 15, 16, 255}, kBiteParts[] = {0, 255};

// Leap, Claw's second form or Claw from 0x20; Kick's forms or Bite from 0x10.
bool KRap_Choice(GuestAddr a, u16 h) noexcept {
    // 0x20 wins over 0x10 when both are held. The Leap needs up and cancel together; up alone
    // falls through to the Claw, whose variant is 2 with down held and 0 without.
    if (h & kPadConfirm) {
        if ((h & kPadUp) && (h & kPadCancel)) Fighter_Set(a, Fighter_StateWord(1, kPadAttackAction, 1));
        else Fighter_Set(a, Fighter_StateWord(1, kPadAttackAction, 0, (h & kPadDown) ? 2 : 0));
    } else if (h & kFighterBlow2) {
        // Left is tested before right. The variant set here picks the animation in KRap_KickWith:
        // 0 for left plays 10, 1 for right plays 9.
        if (h & kPadLeft) Fighter_Set(a, Fighter_StateWord(1, kPadAttackAction, 2, 0));
        else if (h & kPadRight) Fighter_Set(a, Fighter_StateWord(1, kPadAttackAction, 2, 1));
        else Fighter_Set(a, Fighter_StateWord(1, kPadAttackAction, 3));
    } else {
        return false;
    }
    return true;
}

// family[0] is the hit-effect table, used whole. family[1] is no address here but the idle
// animation's first key, which KRap_Init passes on.
constexpr FighterSide kSides[2] = {
    Fighter_VsSide(1, kKRapWork1, kKRapSet1, kVsModel1, kKRapHits1, 7),
    Fighter_VsSide(2, kKRapWork2, kKRapSet2, kVsModel2, kKRapHits2),
};

// The entry counts 4, 10, 8 and 5 must match the rows PutSet lays for the main, action, hurt and
// attack tables, in that order.
constexpr PadScheme kScheme{
    .reports = {"extra: KRap main", "extra: KRap action", "extra: KRap hurt", "extra: KRap attack"},
    .table = {kKRapMain, kKRapAction, kKRapHurtTab, kKRapAttackTab},
    .entries = {4, 10, 8, 5},
    .cylinders = kKRapCylinders,
    .spheres = kKRapSpheres,
    .combo = kKRapCombo,
    .health = kKRapHealth,
    .anim_set = kKRapAnimSet,
    .shadow_x = 5900,
    .shadow_z = 8000,
    .turn = 90,
    .walk = {0, 6, false, 0, 100},
    .run = {1, 6, false, 0, 210},
    .back = {2, 6, true, -80, 0},
    .turn_move = {0, 6, true, 0, 0},
    .face_flags = kAnimFast,
    .taunt_up = true,
    .choice = KRap_Choice,
    .strike = PadFighter_HitFoe,
};

GuestAddr Model(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }
// The scheme's choice is used as it is, so with KRap's own scheme a Leap can be chained too. A
// held button is enough; it need not be newly pressed.
void Chain(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept { f.choice(a, PadFighter_Held(f, s)); }
void Steer(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    Fighter_Steer(a, PadFighter_Held(f, s), kSteer);
}
// The scheme's strike, and its effect when it hit.
void HitWith(const PadScheme& f, const FighterSide& s, GuestAddr a, const u8* parts, u32 record, u32 effect) noexcept {
    // The strike is made first whatever the effect is, so a caller that passes 0 still hits and
    // only spawns nothing.
    if (f.strike(s, a, parts, record) != 0 && effect != 0) Effect_SpawnAt(a, Model(s, effect));
}

u32 KRap_Normal(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Normal(kScheme, s, a); }
// The action picks the reaction in the hurt state, while Attack, itself an action, is left with
// the step as its index.
u32 KRap_Hit(const FighterSide& s, GuestAddr a) noexcept {
    return PadFighter_Run(kScheme, s, kPadHurt, O(a).action, a);
}
u32 KRap_Attack(const FighterSide& s, GuestAddr a) noexcept {
    return PadFighter_Run(kScheme, s, kPadAttack, O(a).step, a);
}
u32 KRap_Stand(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Stand(kScheme, s, a); }
u32 KRap_Walk(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Walk(kScheme, s, a); }
u32 KRap_Run(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_RunState(kScheme, s, a); }
u32 KRap_Back(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Back(kScheme, s, a); }
u32 KRap_Turn(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Turn(kScheme, s, a); }
u32 KRap_Taunt(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Taunt(kScheme, s, a); }
// Face8 and Face9 share a body and fill rows 8 and 9 of the action table.
u32 KRap_Face8(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Face(kScheme, s, a); }
u32 KRap_Face9(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Face(kScheme, s, a); }

u32 KRap_Spin(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    // The side is chosen once, at step 0, and kept in the work words, so a foe that moves during
    // the spin does not reverse it.
    if (o.step == 0) {
        o.step = 1;
        const bool left = Angle_DiffTo(Pos(a), Pos(Fighter_Foe(s, a)), o.yaw) < 0;
        // Yaw units per call, with 4096 to a full turn: twenty calls make 2060, just over half a
        // turn.
        PadFighterWordsOf(a).spin = static_cast<i16>(left ? -103 : 103);
        Fighter_Stop(a);
        Anim_Start(a, left ? 20 : 19, 0, 0, 2);
        return 0;
    }
    // Setting Stand does not end the call, so the last frame of the animation still turns the
    // fighter by one share.
    if (Advance(a)) Fighter_Set(a, kStand);
    ObjectRecord& r = O(a);
    // The mask wraps the yaw both ways: 50 with a spin of -103 gives -53, stored as 4043.
    r.yaw = static_cast<i16>((r.yaw + PadFighterWordsOf(a).spin) & 0xFFF);
    return 0;
}

u32 KRap_Claw(const FighterSide& s, GuestAddr a) noexcept { return KRap_ClawWith(kScheme, s, a); }
u32 KRap_Leap(const FighterSide& s, GuestAddr a) noexcept { return KRap_LeapWith(kScheme, s, a); }
u32 KRap_Kick(const FighterSide& s, GuestAddr a) noexcept { return KRap_KickWith(kScheme, s, a); }
u32 KRap_Bite(const FighterSide& s, GuestAddr a) noexcept { return KRap_BiteWith(kScheme, s, a); }

// The light reaction's effect: an entry of the side's hit-effect table.
GuestAddr HitEffect(const FighterSide& s, u32 n) noexcept { return g_u32(s.family[0] + 4 * (n & 7)); }

u32 KRap_HurtLight(const FighterSide& s, GuestAddr a) noexcept {
    // A false return means nothing more to do this frame; the animation, effect and sound wait for
    // the call that returns true.
    if (!PadFighter_Reaction(s, a, false, false)) return 0;
    KRap_Hurt(a, 12, 10);
    // Rand8 is cut to two bits, so only the first four of the table's eight entries come up here.
    Effect_Attach(a, HitEffect(s, Rand8() & 3));
    Se_Play(a, 72);
    return 0;
}

// Unlike the light reaction, this one and the hard one attach no effect.
u32 KRap_HurtBack(const FighterSide& s, GuestAddr a) noexcept {
    if (!PadFighter_Reaction(s, a, true, true)) return 0;
    KRap_Hurt(a, 13, 10);
    Se_Play(a, 73);
    return 0;
}

// The get-up keeps the fighter targetable (once the flash frames run out).
u32 KRap_HurtHard(const FighterSide& s, GuestAddr a) noexcept {
    if (!PadFighter_Reaction(s, a, true, false)) return 0;
    // Twelve frames are passed on here, where the other two reactions pass 10.
    KRap_Hurt(a, 14, 12);
    Se_Play(a, 73);
    return 0;
}

}  // namespace

// ---- KRap's shared bodies ---------------------------------------------------------------

const FighterSide& KRap_Side(u32 n) noexcept { return kSides[n & 1]; }
const PadScheme& KRap_Scheme() noexcept { return kScheme; }

u32 KRap_Handler(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Handler(kScheme, s, a); }
// The first key comes from family[1], so that word must not be turned into a table address.
u32 KRap_Init(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Init(kScheme, s, a, s.family[1]); }
void KRap_Hurt(GuestAddr a, u32 anim, u8 frames) noexcept { PadFighter_Hurt(kScheme, a, anim, frames); }
// Both state sets name this one routine, as dying needs no side words.
u32 KRap_Die(u32 a) noexcept { return PadFighter_Die(a, PadDieEnd::kBout); }

u32 KRap_Super(const FighterSide& s, GuestAddr a) noexcept { return KRap_SuperWith(kScheme, s, a); }

// ---- KRap's attacks on a scheme ------------------------------------------------------------

u32 KRap_ClawWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // Variants 0 and 2 start the two forms and move on to 1 and 3, which run them. Variants above
    // 3 do nothing.
    const u8 v = O(a).variant;
    if (v == 0 || v == 2) {
        PadFighter_Begin(a, v ? 18 : 7, 6, kAnimRootMotion, 6, v + 1u);
        // Only the first form sets move[2] at its start; the end past frame 35 clears it for both.
        if (v == 0) O(a).move[2] = 50;
        return 0;
    }
    if (v != 1 && v != 3) return 0;
    Steer(f, s, a);
    Advance(a);
    if (Fighter_Frame(a) > 35) {
        O(a).move[2] = 0;
        Fighter_Set(a, kStand);
    }
    // The chain window lies before the end at frame 36 and after both hit windows, so a chained
    // attack does not cut the swipe short.
    if (Fighter_FrameIn(a, 32, 35)) Chain(f, s, a);
    // The second form strikes earlier, from frame 20 and not 24.
    if (v == 1 ? Fighter_FrameIn(a, 24, 28) : Fighter_FrameIn(a, 20, 25))
        HitWith(f, s, a, kClawParts, kSwipe, kKRapClawEffect);
    return 0;
}

u32 KRap_LeapWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // Read before PadFighter_Entry is called, so that move[2] is set to 100 only on a call that
    // found variant 0.
    const bool entry = O(a).variant == 0;
    if (PadFighter_Entry(a, 8, 5, kAnimLoop, 2)) {
        if (entry) O(a).move[2] = 100;
        return 0;
    }
    Steer(f, s, a);
    Advance(a);
    // The frame count ends the Leap, not the result of Advance. The chain window of 24 to 27 comes
    // just before that and after the hits of 13 to 17.
    if (Fighter_Frame(a) > 27) Fighter_Set(a, kStand);
    if (Fighter_FrameIn(a, 24, 27)) Chain(f, s, a);
    if (Fighter_FrameIn(a, 13, 17)) HitWith(f, s, a, kClawParts, kSwipe, kKRapLeapEffect);
    return 0;
}

u32 KRap_KickWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    const u8 v = O(a).variant;
    if (v == 0 || v == 1) {
        // Both kicks go on to variant 2, so from here on left and right differ only in their
        // animation.
        PadFighter_Begin(a, v ? 9 : 10, 17, kAnimLoop, 4, 2);
        return 0;
    }
    if (v != 2) return 0;
    // At the animation's end Stand wins over a held button. Chaining opens at frame 40, once the
    // hit window of 29 to 39 is over.
    if (Advance(a)) Fighter_Set(a, kStand);
    else if (Fighter_Frame(a) >= 40) Chain(f, s, a);
    // The kick passes effect 0: it strikes with three parts and spawns nothing.
    if (Fighter_FrameIn(a, 29, 39)) HitWith(f, s, a, kKickParts, kKickRecord, 0);
    return 0;
}

u32 KRap_BiteWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (PadFighter_Entry(a, 11, 3, kAnimRootMotion, 4)) return 0;
    // Same order as the kick: the end first, then the chain from frame 30, after the bite's window
    // of 14 to 24.
    if (Advance(a)) Fighter_Set(a, kStand);
    else if (Fighter_Frame(a) >= 30) Chain(f, s, a);
    if (Fighter_FrameIn(a, 14, 24)) HitWith(f, s, a, kBiteParts, kBiteRecord, kKRapBiteEffect);
    return 0;
}

u32 KRap_SuperWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (f.super_flag) Flag_Set(kFlagSuperRunning, 1);
    ObjectRecord& o = O(a);
    // The variant is the stage of the super: the bite's animation for 1 and 2, the claw's for 3 to
    // 6, its second form for 7 and the leap's for 8. The strikes go straight to the scheme and not
    // through HitWith, so no hit effect is spawned here.
    switch (o.variant) {
        case 0: PadFighter_Begin(a, 11, 0, kAnimRootMotion, 4, 1); break;
        case 1: o.variant = 2; [[fallthrough]];
        case 2:
            Advance(a);
            // The stage moves on at exactly frame 27 and not at the animation's end, and this
            // opening bite makes no strike.
            if (Fighter_Frame(a) == 27) {
                Anim_Start(a, 7, 4, kAnimRootMotion, 6);
                Fighter_Stop(a);
                O(a).variant = 3;
            }
            break;
        // Three passes of animation 7. The strike has to come before the restart, because frame 27
        // is both in the hit window and the frame that restarts.
        case 3:
        case 4:
        case 5:
            Advance(a);
            if (Fighter_FrameIn(a, 24, 27)) f.strike(s, a, kClawParts, kSwipe);
            if (Fighter_Frame(a) == 27) {
                Anim_Start(a, 7, 7, kAnimRootMotion, 4);
                O(a).variant = static_cast<u8>(O(a).variant + 1);
            }
            break;
        // The fourth pass of animation 7 runs on to frame 32 before the second form begins, and
        // clears move[2].
        case 6:
            Advance(a);
            if (Fighter_FrameIn(a, 24, 27)) f.strike(s, a, kClawParts, kSwipe);
            if (Fighter_Frame(a) == 32) {
                Anim_Start(a, 18, 7, kAnimRootMotion, 6);
                O(a).variant = 7;
                O(a).move[2] = 0;
            }
            break;
        case 7:
            Advance(a);
            // Frame 27 starts the leap with move[2] at 10; the strike window of 20 to 25 is
            // already over by then.
            if (Fighter_Frame(a) == 27) {
                Anim_Start(a, 8, 6, kAnimLoop, 2);
                O(a).variant = 8;
                O(a).move[2] = 10;
            } else if (Fighter_FrameIn(a, 20, 25)) {
                f.strike(s, a, kClawParts, kSwipe);
            }
            break;
        case 8:
            // The last stage plays to its end and must clear move[2], which stage 7 set. Its
            // strike uses the claw's parts with the bite's record.
            if (Advance(a)) {
                O(a).move[2] = 0;
                Fighter_Set(a, kStand);
            } else if (Fighter_FrameIn(a, 12, 17)) {
                f.strike(s, a, kClawParts, kBiteRecord);
            }
            break;
        default: break;
    }
    // The stages break out of the switch to here, so steering applies in each of them, even on the
    // call that starts the super or returns to Stand.
    Steer(f, s, a);
    return 0;
}

#define VSN_FIGHTER_FAMILY KRap
VSN_FIGHTER_TWINS(VSN_KRAP_ROUTINES)

// ---- Data and routine table ----------------------------------------------------------------

namespace {

#define VSN_KRAP_ID(Name) (two ? rid::KRap2_##Name : rid::KRap1_##Name)

void PutSet(ImageBuilder& b, GuestAddr set, bool two) {
    // The shapes come from the raptor's own code; only the combo and the routine tables are laid
    // here.
    Raptor_PutShapes(b, set);
    b.halves(set + kKRapCombo, {0, 0, 0x8000, 0x2000, 0x1000, 0x0020, 0xFFFF, 0});
    b.ids(set + kKRapMain, {VSN_KRAP_ID(Init), VSN_KRAP_ID(Normal), VSN_KRAP_ID(Hit), rid::KRap_Die});
    // The row number is the action, so the order is fixed: 0 Stand, 4 Attack, 6 Spin.
    b.ids(set + kKRapAction,
          {VSN_KRAP_ID(Stand), VSN_KRAP_ID(Walk), VSN_KRAP_ID(Run), VSN_KRAP_ID(Back), VSN_KRAP_ID(Attack),
           VSN_KRAP_ID(Turn), VSN_KRAP_ID(Spin), VSN_KRAP_ID(Taunt), VSN_KRAP_ID(Face8), VSN_KRAP_ID(Face9)});
    // Rows 0 and 4 are light and only row 7 is hard; the other five share HurtBack.
    const u32 light = VSN_KRAP_ID(HurtLight), back = VSN_KRAP_ID(HurtBack);
    b.ids(set + kKRapHurtTab, {light, back, back, back, light, back, back, VSN_KRAP_ID(HurtHard)});
    // The order must agree with the steps KRap_Choice sets: 0 Claw, 1 Leap, 2 Kick, 3 Bite. No
    // choice there leads to row 4, the Super.
    b.ids(set + kKRapAttackTab,
          {VSN_KRAP_ID(Claw), VSN_KRAP_ID(Leap), VSN_KRAP_ID(Kick), VSN_KRAP_ID(Bite), VSN_KRAP_ID(Super)});
}

#undef VSN_KRAP_ID

void PutHitEffects(ImageBuilder& b, GuestAddr table, GuestAddr model) {
    // The model base is added here, so HitEffect can return a table word as a finished guest
    // address.
    for (u32 i = 0; i < 8; ++i) b.words(table + 4 * i, {model + kKRapHitEffects[i]});
}

}  // namespace

// The attack table is the last part, and its five words must end exactly where the set does.
static_assert(kKRapAttackTab + 4 * 5 == kKRapSetBytes);
// Side 2's ids keep a fixed distance from side 1's, one for Init and Hit and another for Stand and
// Super; an id that slips stops the build.
static_assert(rid::KRap2_Init == rid::KRap1_Init + 0x1A30 && rid::KRap2_Hit == rid::KRap1_Hit + 0x1A30);
static_assert(rid::KRap2_Stand == rid::KRap1_Stand + 0x1B50 && rid::KRap2_Super == rid::KRap1_Super + 0x1B50);

VSN_IMAGE_TABLES(extra_krap) {
    PutSet(b, kKRapSet1, false);
    PutSet(b, kKRapSet2, true);
    PutHitEffects(b, kKRapHits1, kVsModel1);
    PutHitEffects(b, kKRapHits2, kVsModel2);
}

// KRap_Die has no twin and is entered on its own.
VSN_ROUTINE_TABLE(extra_krap, VSN_KRAP_ROUTINES(VSN_FIGHTER_ENTRY) VSN_ROUTINE(KRap_Die));
#undef VSN_FIGHTER_FAMILY
