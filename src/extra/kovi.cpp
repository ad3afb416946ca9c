// The KOvi fighters (see the header).
#include "extra/kovi.h"

#include "creatures/ovi.h"
#include "creatures/creature_kit.h"
#include "extra/fight_core.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "gfx/core/motion_math.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/input_frame.h"
#include "world/objects.h"

namespace {

using creature_kit::Advance;
using creature_kit::O;
using creature_kit::Pos;

// The first three are strike records, passed on to the scheme's strike; kClawPart and kBodyPart
// are the body parts that strike from.
constexpr u32 kSwipe = 13, kKickRecord = 34, kButtRecord = 15;
constexpr u8 kClawPart = 4, kBodyPart = 0;
constexpr u32 kHitSound = 69;

// After the action come the step, which KOvi_Attack uses as its index into the attack table (0
// Claw, 1 Leap, 2 Kick, 3 Butt), and the variant at which the body starts. So kClaw2 enters
// KOvi_ClawWith at case 2. The numbers must keep to the order PutSet lays the table in.
constexpr u32 kStand = Fighter_StateWord(1, kPadStand), kLeap = Fighter_StateWord(1, kPadAttackAction, 1),
              kClaw1 = Fighter_StateWord(1, kPadAttackAction, 0, 0),
              kClaw2 = Fighter_StateWord(1, kPadAttackAction, 0, 2), kKick = Fighter_StateWord(1, kPadAttackAction, 2),
              kButt = Fighter_StateWord(1, kPadAttackAction, 3);

GuestAddr Model(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }

// Leap, Claw's second form or Butt from 0x20; Kick or Claw's first form from 0x10.
bool KOvi_Choice(GuestAddr a, u16 h) noexcept {
    // 0x20 is tested first and wins when both buttons are held. Up with cancel is tested before
    // down, so up, down and cancel together still give the Leap, while up without cancel gives the
    // Butt.
    if (h & kPadConfirm) Fighter_Set(a, ((h & kPadUp) && (h & kPadCancel)) ? kLeap : (h & kPadDown) ? kClaw2 : kButt);
    else if (h & kFighterBlow2) Fighter_Set(a, (h & kPadDown) ? kKick : kClaw1);
    else return false;
    // True means that a new state was set; with neither button held the state is left alone.
    return true;
}
// The chain windows' choice has no Leap: 0x20 is always Butt.
void Chain(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // The held word is read, not the pressed one, so a button kept down since before the window
    // still chains. The result of the choice is ignored: with no button the attack just runs on.
    const u16 h = PadFighter_Held(f, s);
    if (h & kPadConfirm) Fighter_Set(a, kButt);
    else f.choice(a, h);
}

// Each side's hit-effect table is split into two halves of four words, hence the + 16. The last
// number is the idle animation's first key, so the two sides start at different points of it.
constexpr KOviSide kSides[2] = {
    {Fighter_VsSide(1, kKOviWork1, kKOviSet1, kVsModel1, kKOviHits1, kKOviHits1 + 16), 7},
    {Fighter_VsSide(2, kKOviWork2, kKOviSet2, kVsModel2, kKOviHits2, kKOviHits2 + 16), 0},
};

// The entry counts go with the tables in order: 4 main, 10 action, 8 hurt, 5 attack. They must
// match the number of ids PutSet lays for each, or a valid index is refused or a row past the
// table is run.
constexpr PadScheme kScheme{
    .reports = {"extra: KOvi main", "extra: KOvi action", "extra: KOvi hurt", "extra: KOvi attack"},
    .table = {kKOviMain, kKOviAction, kKOviHurtTab, kKOviAttackTab},
    .entries = {4, 10, 8, 5},
    .cylinders = kKOviCylinders,
    .spheres = kKOviSpheres,
    .combo = kKOviCombo,
    .health = kKOviHealth,
    .anim_set = kKOviAnimSet,
    .shadow_x = 4800,
    .shadow_z = 5400,
    .turn = 100,
    .walk = {0, 3, true, 0, 80},
    .run = {1, 6, true, 0, 210},
    .back = {2, 3, true, -80, 0},
    .turn_move = {0, 3, true, 0, 0},
    .back_hop = true,
    .choice = KOvi_Choice,
    .strike = PadFighter_HitFoe,
};

u32 KOvi_Normal(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Normal(kScheme, s.side, a); }
// In the hurt state the action picks the reaction out of the eight rows of the hurt table.
u32 KOvi_Hit(const KOviSide& s, GuestAddr a) noexcept {
    return PadFighter_Run(kScheme, s.side, kPadHurt, O(a).action, a);
}
// Attack is itself a row of the action table, so the action is already used up and the step picks
// the attack.
u32 KOvi_Attack(const KOviSide& s, GuestAddr a) noexcept {
    return PadFighter_Run(kScheme, s.side, kPadAttack, O(a).step, a);
}
u32 KOvi_Stand(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Stand(kScheme, s.side, a); }
u32 KOvi_Walk(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Walk(kScheme, s.side, a); }
u32 KOvi_Run(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_RunState(kScheme, s.side, a); }
u32 KOvi_Turn(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Turn(kScheme, s.side, a); }
u32 KOvi_Taunt(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Taunt(kScheme, s.side, a); }
// Face8 and Face9 have the same body; they fill rows 8 and 9 of the action table.
u32 KOvi_Face8(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Face(kScheme, s.side, a); }
u32 KOvi_Face9(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Face(kScheme, s.side, a); }

u32 KOvi_Back(const KOviSide& s, GuestAddr a) noexcept { return KOvi_BackWith(kScheme, s.side, a); }

// No turn while it runs: at its end the object and its first part turn half round.
u32 KOvi_Spin(const KOviSide& s, GuestAddr a) noexcept {
    // Step 0 picks the side and starts the animation; later calls only advance it until it ends,
    // and the yaw changes once, at that end.
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        const GuestAddr foe = Fighter_Foe(s.side, a);
        // The sign of the foe's angle relative to the yaw picks the animation: 9 when negative, 3
        // otherwise.
        const bool left = Angle_DiffTo(Pos(a), Pos(foe), o.yaw) < 0;
        Fighter_Stop(a);
        Anim_Start(a, left ? 9 : 3, 10, 0, 4);
        return 0;
    }
    if (!Advance(a)) return 0;
    ObjectRecord& r = O(a);
    // A full turn is 4096 units, so 2048 is half of it and the mask wraps the result: yaw 1000
    // gives -1048, stored as 3048, and 3000 gives 952.
    r.yaw = static_cast<i16>((r.yaw - 2048) & 0xFFF);
    // The first part has a yaw of its own and must turn with the object, or the two would point
    // opposite ways. An object without parts has 0 here.
    if (r.parts != 0) {
        PartRecord& p = PartAt(r.parts);
        p.yaw = static_cast<i16>((p.yaw - 2048) & 0xFFF);
    }
    // The looping animation 22 is set here, and Stand is then entered at step 1 and not at the
    // step 0 that kStand gives.
    Anim_Set(a, 22, 0, kAnimLoop, 0);
    Fighter_Set(a, Fighter_StateWord(1, kPadStand, 1));
    return 0;
}

// The animation's end: still, Stand; past frame 35 the chain.
void EndOrChain(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // The end is tested first, so on the last frame Stand wins over a held button. Frame 35 itself
    // does not chain yet; 36 is the first that does.
    if (Advance(a)) {
        O(a).move[2] = 0;
        Fighter_Set(a, kStand);
    } else if (Fighter_Frame(a) > 35) {
        Chain(f, s, a);
    }
}

void Shot(const FighterSide& s, GuestAddr a) noexcept {
    // The test is for one exact frame, so a call on another frame spawns nothing. Callers must
    // advance the animation before they come here.
    if (Fighter_Frame(a) == 24) Effect_SpawnAt(a, Model(s, kKOviShotEffect));
}

// The scheme's strike from one body part.
i32 Strike(const PadScheme& f, const FighterSide& s, GuestAddr a, u8 part, u32 record) noexcept {
    // The part list is closed by 255.
    const u8 parts[2] = {part, 255};
    return f.strike(s, a, parts, record);
}

void Blow(const PadScheme& f, const FighterSide& s, GuestAddr a, u32 record) noexcept {
    // The sound and the effect come only with a strike that returned nonzero; a miss is silent.
    if (Strike(f, s, a, kBodyPart, record) == 0) return;
    Se_Play(a, kHitSound);
    Effect_SpawnAt(a, Model(s, kKOviHitEffect));
}

// The attack bodies take the scheme as a parameter, so these entries only bind KOvi's own scheme
// and side.
u32 KOvi_Claw(const KOviSide& s, GuestAddr a) noexcept { return KOvi_ClawWith(kScheme, s.side, a); }
u32 KOvi_Leap(const KOviSide& s, GuestAddr a) noexcept { return KOvi_LeapWith(kScheme, s.side, a); }
u32 KOvi_Kick(const KOviSide& s, GuestAddr a) noexcept { return KOvi_KickWith(kScheme, s.side, a); }
u32 KOvi_Butt(const KOviSide& s, GuestAddr a) noexcept { return KOvi_ButtWith(kScheme, s.side, a); }
u32 KOvi_Super(const KOviSide& s, GuestAddr a) noexcept { return KOvi_SuperWith(kScheme, s.side, a); }

// The light reaction's effect by bit 0x10 of Rand8; the others' an entry of
// a half of the side's hit-effect table.
u32 KOvi_HurtLight(const KOviSide& s, GuestAddr a) noexcept {
    // While PadFighter_Reaction returns false there is nothing more to do this frame; the
    // animation, effect and sound belong to the call where it returns true.
    if (!PadFighter_Reaction(s.side, a, false, false)) return 0;
    KOvi_Hurt(a, 12);
    Effect_Attach(a, Model(s.side, kKOviLightEffects[(Rand8() & 0x10) ? 0 : 1]));
    Se_Play(a, 65);
    return 0;
}

void HurtHalf(const KOviSide& s, GuestAddr a, u32 anim, u32 half) noexcept {
    KOvi_Hurt(a, anim);
    // The table holds full guest addresses, with the model base already added when the image was
    // laid, so Model is not called. With half 1 and Rand8 giving 0x36, the low two bits are 2 and
    // the word read is at family[1] + 8, the seventh of the eight.
    Effect_Attach(a, g_u32(s.side.family[half & 1] + 4 * (Rand8() & 3)));
    Se_Play(a, 66);
}
u32 KOvi_HurtBack(const KOviSide& s, GuestAddr a) noexcept {
    if (PadFighter_Reaction(s.side, a, true, true)) HurtHalf(s, a, 13, 0);
    return 0;
}
u32 KOvi_HurtHard(const KOviSide& s, GuestAddr a) noexcept {
    if (PadFighter_Reaction(s.side, a, true, true)) HurtHalf(s, a, 14, 1);
    return 0;
}

}  // namespace

// ---- Shared bodies ---------------------------------------------------------------------

u32 KOvi_BackWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // Only steps 2 and 3 are handled here; the other steps go to PadFighter_Back.
    ObjectRecord& o = O(a);
    if (o.step == 2) {
        // Step 2 lasts one call: it starts the hop's animation, stops the fighter and hands over
        // to step 3.
        Anim_Start(a, 6, 2, kAnimRootMotion, 1);
        Fighter_Stop(a);
        O(a).step = 3;
        return 0;
    }
    // A repeat only puts the step back to 2, so the hop restarts on the next call. Cancel must be
    // newly pressed while down is merely held; holding both does not keep hopping.
    if (o.step == 3) {
        if (Advance(a)) Fighter_Set(a, kStand);
        else if (Fighter_Frame(a) > 27 && (PadFighter_Held(f, s) & kPadDown) && (PadFighter_Pressed(f, s) & kPadCancel))
            O(a).step = 2;
        return 0;
    }
    return PadFighter_Back(f, s, a);
}

const KOviSide& KOvi_Side(u32 n) noexcept { return kSides[n & 1]; }
const PadScheme& KOvi_Scheme() noexcept { return kScheme; }

u32 KOvi_Handler(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Handler(kScheme, s.side, a); }
u32 KOvi_Init(const KOviSide& s, GuestAddr a) noexcept { return PadFighter_Init(kScheme, s.side, a, s.first_key); }
void KOvi_Hurt(GuestAddr a, u32 anim) noexcept { PadFighter_Hurt(kScheme, a, anim, 10); }
// Dying needs no side words, so both state sets name this one routine.
u32 KOvi_Die(u32 a) noexcept { return PadFighter_Die(a, PadDieEnd::kBoutEarly); }

// ---- KOvi's attacks on a scheme --------------------------------------------------------

u32 KOvi_ClawWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // Even variants start a form and odd ones run it: 0 leads to 1 with animation 7, 2 leads to 3
    // with animation 18.
    switch (O(a).variant) {
        case 0: PadFighter_Begin(a, 7, 10, kAnimRootMotion, 6, 1); break;
        case 2: PadFighter_Begin(a, 18, 4, kAnimRootMotion, 6, 3); break;
        case 1:
            // The first form hits only through its shot.
            EndOrChain(f, s, a);
            Shot(s, a);
            break;
        case 3:
            EndOrChain(f, s, a);
            Fighter_Steer(a, PadFighter_Held(f, s), 50);
            // Four swipes. The chain opens past frame 35, so a button held from then on replaces
            // the state, and the windows from 45 and from 58 are reached only if nothing is
            // chained.
            if (Fighter_FrameIn(a, 13, 25) || Fighter_FrameIn(a, 32, 38) || Fighter_FrameIn(a, 45, 50) ||
                Fighter_FrameIn(a, 58, 64))
                Strike(f, s, a, kClawPart, kSwipe);
            break;
        default: break;
    }
    return 0;
}

u32 KOvi_LeapWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // The call that makes the entry ends here; steering and hits begin with the next one.
    if (PadFighter_Entry(a, 8, 6, kAnimRootMotion, 2)) return 0;
    Fighter_Steer(a, PadFighter_Held(f, s), 25);
    Advance(a);
    // Frame 25 is the one chance to repeat the leap, and 0x20 must be newly pressed on it.
    // Otherwise this call ends early and the animation runs on to its end past frame 27.
    if (Fighter_Frame(a) == 25) {
        if (!(PadFighter_Pressed(f, s) & kPadConfirm)) return 0;
        Anim_Start(a, 8, 10, kAnimLoop, 4);
    }
    // Stand is set first and then replaced if 0x10 is held. Chain is not used, so a held 0x20
    // leads back to Stand and not to the Butt.
    if (Fighter_Frame(a) > 27) {
        Fighter_Set(a, kStand);
        const u16 h = PadFighter_Held(f, s);
        if (h & kFighterBlow2) Fighter_Set(a, (h & kPadDown) ? kKick : kClaw1);
    }
    if (Fighter_FrameIn(a, 13, 17)) Strike(f, s, a, kClawPart, kSwipe);
    return 0;
}

u32 KOvi_KickWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (PadFighter_Entry(a, 10, 2, kAnimRootMotion, 4)) return 0;
    // The chain opens at frame 30, after the blow's window of 16 to 22, so chaining cannot cut the
    // kick short.
    if (Advance(a)) Fighter_Set(a, kStand);
    else if (Fighter_Frame(a) >= 30) Chain(f, s, a);
    if (Fighter_FrameIn(a, 16, 22)) Blow(f, s, a, kKickRecord);
    return 0;
}

u32 KOvi_ButtWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (PadFighter_Entry(a, 11, 2, kAnimRootMotion, 4)) return 0;
    // The result of Advance is not used: the frame count ends the Butt past 33, right after the
    // chain window of 30 to 33.
    Advance(a);
    if (Fighter_Frame(a) > 33) Fighter_Set(a, kStand);
    if (Fighter_FrameIn(a, 30, 33)) Chain(f, s, a);
    if (Fighter_FrameIn(a, 12, 21)) Blow(f, s, a, kButtRecord);
    return 0;
}

// The super hits only through its shots.
u32 KOvi_SuperWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (f.super_flag) Flag_Set(kFlagSuperRunning, 1);
    // The variant counts the passes. It is read once, before the code below can raise it, so one
    // call handles one pass.
    const u8 v = O(a).variant;
    if (v == 0) {
        PadFighter_Begin(a, 7, 10, kAnimRootMotion, 6, 1);
        return 0;
    }
    if (v > 12) return 0;
    const bool ended = Advance(a);
    // Variants 1 to 11 restart the animation once it is past frame 27 and add 1; variant 12 is
    // left to play to its end and goes to Stand. That makes twelve passes, and only the first
    // eleven can be steered.
    if (v <= 11) {
        Fighter_Steer(a, PadFighter_Held(f, s), 80);
        if (Fighter_Frame(a) > 27) {
            Anim_Start(a, 7, 21, kAnimRootMotion, 1);
            O(a).variant = static_cast<u8>(v + 1);
        }
    } else if (ended) {
        Fighter_Set(a, kStand);
    }
    // Placed after the branches, so each of the twelve passes gets its frame 24 test.
    Shot(s, a);
    return 0;
}

#define VSN_FIGHTER_FAMILY KOvi
VSN_FIGHTER_TWINS(VSN_KOVI_ROUTINES)

// ---- Data and routine table -------------------------------------------------------------

namespace {

// Picks the side's routine id by the name two, so it works only where a bool of that name is in
// scope.
#define VSN_KOVI_ID(Name) (two ? rid::KOvi2_##Name : rid::KOvi1_##Name)

void PutSet(ImageBuilder& b, GuestAddr set, bool two) {
    Ovi_PutShapes(b, set);
    b.halves(set + kKOviCombo, {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0});
    b.ids(set + kKOviMain, {VSN_KOVI_ID(Init), VSN_KOVI_ID(Normal), VSN_KOVI_ID(Hit), rid::KOvi_Die});
    // The row number is the action: 0 Stand, 4 Attack, 6 Spin and so on. Moving a row changes what
    // the state words mean.
    b.ids(set + kKOviAction,
          {VSN_KOVI_ID(Stand), VSN_KOVI_ID(Walk), VSN_KOVI_ID(Run), VSN_KOVI_ID(Back), VSN_KOVI_ID(Attack),
           VSN_KOVI_ID(Turn), VSN_KOVI_ID(Spin), VSN_KOVI_ID(Taunt), VSN_KOVI_ID(Face8), VSN_KOVI_ID(Face9)});
    // Rows 0 and 4 are light, 1 and 5 back, and the remaining four hard.
    const u32 light = VSN_KOVI_ID(HurtLight), back = VSN_KOVI_ID(HurtBack), hard = VSN_KOVI_ID(HurtHard);
    b.ids(set + kKOviHurtTab, {light, back, hard, hard, light, back, hard, hard});
    // The order must agree with the steps in the state words above: 2 is Kick and 3 Butt.
    b.ids(set + kKOviAttackTab,
          {VSN_KOVI_ID(Claw), VSN_KOVI_ID(Leap), VSN_KOVI_ID(Kick), VSN_KOVI_ID(Butt), VSN_KOVI_ID(Super)});
}

#undef VSN_KOVI_ID

}  // namespace

// 0xA0 plus five words is 0xB4, and the 4 bytes that are not laid bring it to 0xB8.
static_assert(kKOviAttackTab + 4 * 5 + 4 == kKOviSetBytes);
// The ids of side 2 lie at a fixed distance from those of side 1, one for Init and Hit and a
// larger one for Stand and Super; a mistyped id breaks the build here.
static_assert(rid::KOvi2_Init == rid::KOvi1_Init + 0x1740 && rid::KOvi2_Hit == rid::KOvi1_Hit + 0x1740);
static_assert(rid::KOvi2_Stand == rid::KOvi1_Stand + 0x1870 && rid::KOvi2_Super == rid::KOvi1_Super + 0x1870);

VSN_IMAGE_TABLES(extra_kovi) {
    PutSet(b, kKOviSet1, false);
    PutSet(b, kKOviSet2, true);
    // Words 0 to 3 become the half at family[0] and 4 to 7 the half at family[1]. Each side adds
    // its own model base.
    for (u32 i = 0; i < 8; ++i) {
        b.words(kKOviHits1 + 4 * i, {kVsModel1 + kKOviHitEffects[i]});
        b.words(kKOviHits2 + 4 * i, {kVsModel2 + kKOviHitEffects[i]});
    }
}

// KOvi_Die has no twin, so it is entered apart from the list.
VSN_ROUTINE_TABLE(extra_kovi, VSN_KOVI_ROUTINES(VSN_FIGHTER_ENTRY) VSN_ROUTINE(KOvi_Die));
#undef VSN_FIGHTER_FAMILY
