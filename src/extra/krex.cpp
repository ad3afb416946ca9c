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

constexpr u32 kAttackKind = 31, kRunKind = 35;
constexpr i32 kHeadLimit = 1280;
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
constexpr u8 kWeight[8] = {0, 1, 2, 2, 0, 1, 2, 3};
constexpr u32 kDeadFlags = 0x30;  // no walls, no object test
constexpr u8 kRunWarmUp = 30;
constexpr u16 kLongRoarHold = 120;

constexpr FighterSide kSide1 = {kKRexWork1, kKRexSet1, 0x662500, 2, 0x87DC94, 0x87DC08, {0, 0}, 0};
constexpr FighterSide kSides[2] = {
    kSide1,
    {kKRexWork2, kKRexSet2, 0x638000, 1, 0x87DC92, 0x87DE0A, {0, 0},
     static_cast<i32>(kSide1.model - 0x638000) - kKRexSide2Shift},
};

// Model-relative offset of a side-1 address inside the fighter's data file.
constexpr u32 In1(u32 side1) noexcept { return side1 - kSide1.model; }

constexpr u32 kAnimSet = In1(0x665184);
constexpr u32 kFlashThud = In1(0x679204), kFlashSuper = In1(0x679214), kFlashLongRoar = In1(0x679284),
              kFlashBiteRun = In1(0x679250), kFlashSwing = In1(0x679270), kFlashTail = In1(0x679260),
              kFlashDeath = In1(0x679228);
constexpr u32 kHitEffects[3] = {In1(kKRexHitEffects[0]), In1(kKRexHitEffects[1]), In1(kKRexHitEffects[2])};

// By the variant byte.
constexpr u32 kBiteAnim[2] = {8, 9}, kSwingAnim[2] = {14, 13}, kTailAnim[2] = {12, 11};
constexpr u32 kLongRoarAnim[2][3] = {{15, 16, 17}, {18, 19, 20}};
constexpr u32 kLongRoarEffect[2] = {In1(0x678394), In1(0x6785C8)};
constexpr u32 kLandBiteEffect[2] = {In1(0x6762D0), In1(0x6763EC)};
constexpr u32 kLandSwingEffect[2] = {In1(0x676D3C), In1(0x676ED0)};
constexpr u32 kLandTailEffect[2] = {In1(0x67669C), In1(0x6769EC)};
constexpr u32 kFlinchAnim[2] = {21, 22}, kFlinchEffect[2] = {In1(kKRexFlinchEffects[0]), In1(kKRexFlinchEffects[1])};
constexpr u32 kStaggerAnim[2] = {24, 25}, kStaggerEffect[2] = {In1(kKRexStaggerEffects[0]),
                                                                     In1(kKRexStaggerEffects[1])};
constexpr u32 kDyingAnim[2] = {6, 7}, kDyingEffect[2] = {In1(kKRexDyingEffects[0]), In1(kKRexDyingEffects[1])};

// Foe kinds 3..38: left out of the object test; trampled by the run.
constexpr u8 kNoCollision[36] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
constexpr u8 kRunHurts[36] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};

constexpr FighterLayout kLayout = {
    "KRex",
    {kKRexMain, kKRexPick, kKRexAction, kKRexHitTab, kKRexDieTab, kKRexLand},
    {4, 12, 12, 11, 11, 12},
    kKRexCylinders, kKRexWall, kKRexSpheres, kKRexCombo, kKRexPower, kKRexAttackId,
    offsetof(KRexWork, pressed), offsetof(KRexWork, held), offsetof(KRexWork, foe), offsetof(KRexWork, angle),
    offsetof(KRexWork, bits), offsetof(KRexWork, state_copy), offsetof(KRexWork, target),  // the turn's point
    0, 0,  // no glow
    {"extra: KRex main", "extra: KRex Pick", "extra: KRex Action", "extra: KRex Hit", "extra: KRex Die",
     "extra: KRex Land"},
};

using creature_kit::MoveZero;
using creature_kit::Pos;

ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
KRexWork& W(const FighterSide& s) noexcept { return KRexWorkOf(s); }
void Look(const FighterSide& s, bool on) noexcept { Fighter_SetBit(s, kLayout, kFighterHeadOn, on); }
i32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }
GuestAddr Data(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }
u32 V(GuestAddr a) noexcept { return O(a).variant & 1; }

constexpr u32 Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) noexcept {
    return Heavy_Sw(top, action, step, variant);
}
enum Action : u32 { kStand, kWalk, kTurn, kOn, kRun, kBack, kSuper, kRoar, kLongRoar, kBite, kSwing, kTail };
constexpr u32 kFlinch8 = Sw(2, 8), kFlinch9 = Sw(2, 9), kStagger = Sw(2, 10), kDying = Sw(3, 8);

void Choose(GuestAddr a, u32 action, u32 variant = 0) noexcept { Heavy_Choose(a, action, variant); }
u32 BySide(const FighterSide& s) noexcept { return Fighter_SideVariant(W(s).angle); }

bool Entering(GuestAddr a) noexcept { return Heavy_Entering(a); }
bool Step(GuestAddr a) noexcept { return Anim_Step(a) != 0; }
void Thud(const FighterSide& s, GuestAddr a) noexcept {
    Shake_Set(2, 0, 30);
    Flash_Play(a, Data(s, kFlashThud));
}
// Thuds with sounds 48 and 49 on the two footfall frames.
void Footfalls(const FighterSide& s, GuestAddr a, i32 first, i32 second) noexcept {
    const i32 f = Frame(a);
    if (f != first && f != second) return;
    Thud(s, a);
    Se_Play(a, f == first ? 48 : 49);
}
void ThudsAt(const FighterSide& s, GuestAddr a, i32 first, i32 second) noexcept {
    if (Frame(a) == first || Frame(a) == second) Thud(s, a);
}

// ---- Frame ---------------------------------------------------------------------

u32 KRex_Normal(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Normal(s, kLayout, a, kKRexCombo, kSuper);
    return 0;
}
u32 KRex_Hit(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtHit, O(a).action, a); }
u32 KRex_Die(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Run(s, kLayout, kFtDie, O(a).action, a); }

// ---- Picks -------------------------------------------------------------------------

u32 KRex_PickStand(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    if ((p & 0x08) || ((h & 0x08) && (p & 0x04))) Choose(a, kTurn);
    else if ((h & 0x1060) == 0x1060) Choose(a, kSwing);
    else if (h & 0x20) Choose(a, kBite, BySide(s));
    else if (h & 0x10) Choose(a, kTail, BySide(s));
    else if (h & kUp) Choose(a, (h & 0x40) ? kRun : kOn);
    else if (h & kDown) Choose(a, kBack);
    else if (h & (kRight | kLeft)) Choose(a, kWalk);
    else if (p & 0x01) Choose(a, kRoar);
    return 0;
}

u32 KRex_PickWalk(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    if (p & 0x08) Choose(a, kTurn);
    else if ((h & 0x1040) == 0x1040) Choose(a, (p & 0x20) ? kSwing : (h & 0x20) ? kBite : (h & 0x10) ? kTail : kRun);
    else if (h & 0x20) Choose(a, kBite);
    else if (h & 0x10) Choose(a, kTail);
    else if (h & kUp) Choose(a, (h & 0x40) ? kRun : kOn);
    else if (h & kDown) Choose(a, kBack);
    else if (!(h & (kRight | kLeft))) Choose(a, kStand);
    else if (p & 0x01) Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_PickOn(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    if ((h & 0x08) && !(h & kUp)) Choose(a, kTurn);
    else if (!(h & kUp)) Choose(a, kStand);
    else if ((h & 0x60) == 0x60) Choose(a, kSwing);
    else if (h & 0x20) Choose(a, kBite);
    else if (h & 0x10) Choose(a, kTail);
    else if (h & 0x40) Choose(a, kRun);
    else if (p & 0x01) Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_PickRun(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    if ((h & 0x08) && !(h & kUp)) Choose(a, kTurn);
    else if (!(h & kUp)) Choose(a, kStand);
    else if (!(h & 0x40)) Choose(a, kOn);
    else if (h & 0x20) Choose(a, kSwing);
    else if (h & 0x10) Choose(a, kTail);
    else if (p & 0x01) Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_PickBack(const FighterSide& s, GuestAddr a) noexcept {
    const u16 h = W(s).held, p = W(s).pressed;
    if ((h & 0x08) && !(h & kDown)) Choose(a, kTurn);
    else if (!(h & kDown)) Choose(a, kStand);
    else if (h & 0x20) Choose(a, kBite);
    else if (h & 0x10) Choose(a, kTail);
    else if (p & 0x01) Choose(a, kRoar);
    Fighter_Steer(a, h, 40);
    return 0;
}

u32 KRex_Steer6(const FighterSide& s, GuestAddr a) noexcept {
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
    if (!Entering(a)) {
        Step(a);
        return 0;
    }
    const bool flag = Anim_FrameFlag(a) != 0;
    MoveZero(a);
    Look(s, true);
    Anim_Start(a, flag ? 5 : 23, 0, 1, 20);
    return 0;
}
u32 KRex_Walk(const FighterSide& s, GuestAddr a) noexcept {
    if (!Entering(a)) {
        Step(a);
        return 0;
    }
    MoveZero(a);
    Anim_Start(a, 0, 0, 1, 10);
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
    if (!Entering(a)) return false;
    const bool flag = Anim_FrameFlag(a) != 0;
    O(a).move[0] = O(a).move[1] = 0;
    Look(s, true);
    Anim_Start(a, anim, flag ? key_flag : key, 1, 20);
    return true;
}
u32 KRex_On(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterMoving(s, a, 0, 15, 3)) return 0;
    Step(a);
    Fighter_Speed(a, 20, 100);
    Footfalls(s, a, 11, 60);
    return 0;
}
u32 KRex_Run(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterMoving(s, a, 2, 13, 4)) {
        W(s).warmup = kRunWarmUp;
        return 0;
    }
    Step(a);
    Fighter_Speed(a, 20, 210);
    Footfalls(s, a, 10, 40);
    return 0;
}
u32 KRex_Back(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterMoving(s, a, 1, 18, 3)) return 0;
    Step(a);
    Fighter_Speed(a, 20, -80);
    Footfalls(s, a, 10, 69);
    return 0;
}
// The attacks' start: still, head off, the animation, the attack count.
void EnterAttack(const FighterSide& s, GuestAddr a, u32 anim, u32 key, i32 blend) noexcept {
    MoveZero(a);
    Look(s, false);
    Anim_Start(a, anim, key, 64, blend);
    Heavy_AttackCount();
}
u32 KRex_Super(const FighterSide& s, GuestAddr a) noexcept {
    if (Entering(a)) {
        EnterAttack(s, a, 3, 0, 20);
        Flash_Play(a, Data(s, kFlashSuper));
        return 0;
    }
    if (Step(a)) Choose(a, kStand);
    if (Frame(a) == 56) {
        Shake_Set(3, 0, 28);
        GameState& g = Gs();
        g.tint[0] = g.tint[1] = g.tint[2] = 128;
        g.tint_extra[0] = g.tint_extra[1] = 0;
    }
    return 0;
}
u32 KRex_Roar(const FighterSide& s, GuestAddr a) noexcept {
    if (Entering(a)) {
        MoveZero(a);
        Look(s, false);
        Anim_Start(a, 4, 0, 64, 20);
        return 0;
    }
    if (Step(a)) Choose(a, kStand);
    return 0;
}
u32 KRex_LongRoar(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    switch (o.step) {
        case 0: {
            o.step = 1;
            o.variant = static_cast<u8>(Anim_FrameFlag(a));
            const u32 v = V(a);
            MoveZero(a);
            Look(s, false);
            Anim_Start(a, kLongRoarAnim[v][0], 0, 64, 20);
            Effect_Attach(a, Data(s, kLongRoarEffect[v]));
            Flash_Play(a, Data(s, kFlashLongRoar));
            W(s).hold = kLongRoarHold;
            O(a).hit_cooldown = 10;
            return 0;
        }
        case 1: {
            o.hit_cooldown = 10;  // cannot be hit while it rises
            const bool end = Step(a);
            if (Frame(a) == 16) Shake_Set(5, 0, 30);
            if (end) {
                O(a).step = 2;
                Anim_Start(a, kLongRoarAnim[V(a)][1], 0, 65, 10);
            }
            return 0;
        }
        case 2: {
            Step(a);
            u16& hold = W(s).hold;
            if (hold != 0) --hold;
            if (hold == 0) {
                O(a).step = 3;
                Anim_Start(a, kLongRoarAnim[V(a)][2], 0, 64, 10);
            }
            return 0;
        }
        default:
            if (Step(a)) Choose(a, kOn);
            return 0;
    }
}
u32 KRex_Bite(const FighterSide& s, GuestAddr a) noexcept {
    if (Entering(a)) {
        EnterAttack(s, a, kBiteAnim[V(a)], 4, 20);
        return 0;
    }
    Step(a);
    ThudsAt(s, a, 13, 60);
    if (Frame(a) >= 60) Choose(a, kStand);
    return 0;
}
u32 KRex_Swing(const FighterSide& s, GuestAddr a) noexcept {
    if (Entering(a)) {
        O(a).variant = static_cast<u8>(Anim_FrameFlag(a));
        EnterAttack(s, a, kSwingAnim[V(a)], 8, 10);
        return 0;
    }
    Step(a);
    ThudsAt(s, a, 18, 50);
    if (Frame(a) >= 60) Choose(a, kStand);
    return 0;
}
u32 KRex_Tail(const FighterSide& s, GuestAddr a) noexcept {
    if (Entering(a)) {
        EnterAttack(s, a, kTailAnim[V(a)], 1, 20);
        return 0;
    }
    Step(a);
    if (Frame(a) > 37) Choose(a, kStand);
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
    Heavy_Landed(s, a, kFlashBiteRun, 0);
    return 0;
}

// ---- Reactions and dying -------------------------------------------------------------

// Every frame of a reaction turns toward the foe; the enter takes the
// variant from the frame flag.
bool EnterReaction(const FighterSide& s, GuestAddr a, const u32* anims, const u32* effects) noexcept {
    Obj_TurnFromHead(a, 40, creature_kit::Steer(a));
    if (!Entering(a)) return false;
    O(a).variant = static_cast<u8>(Anim_FrameFlag(a));
    const u32 v = V(a);
    Anim_Start(a, anims[v], 1, 64, 5);
    Effect_Spawn(a, Data(s, effects[v]), 4, 255, 256, 0);
    return true;
}
u32 Flinch(const FighterSide& s, GuestAddr a, i32 last) noexcept {
    if (EnterReaction(s, a, kFlinchAnim, kFlinchEffect)) {
        Se_Play(a, 48);
        return 0;
    }
    Step(a);
    if (Frame(a) >= last) Heavy_ReactionEnd(a, W(s).held);
    return 0;
}
u32 KRex_Flinch8(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 14); }
u32 KRex_Flinch9(const FighterSide& s, GuestAddr a) noexcept { return Flinch(s, a, 26); }
u32 KRex_Stagger(const FighterSide& s, GuestAddr a) noexcept {
    if (EnterReaction(s, a, kStaggerAnim, kStaggerEffect)) return 0;
    Step(a);
    ThudsAt(s, a, 13, 27);
    if (Frame(a) >= 34) Heavy_ReactionEnd(a, W(s).held);
    return 0;
}

u32 KRex_Dying(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        o.variant = static_cast<u8>(Anim_FrameFlag(a));
        const u32 v = V(a);
        Anim_Start(a, kDyingAnim[v], 0, 64, 5);
        Effect_Attach(a, Data(s, kDyingEffect[v]));
        O(a).flags &= ~kObjTargetable;
        MoveZero(a);
        Look(s, false);
        Flash_Play(a, Data(s, kFlashDeath));
        return 0;
    }
    const bool falling = o.step == 1;
    Heavy_DyingStep(a);
    if (falling && Frame(a) == 80) {
        Shake_Set(5, 0, 50);
        Prop_SpawnC(1, Pos(a), 2, 100, 1, 0);
    }
    return 0;
}

}  // namespace

// ---- The heavy fighters' common pieces --------------------------------------------------

bool Heavy_Entering(GuestAddr a) noexcept {
    if (O(a).step != 0) return false;
    O(a).step = 1;
    return true;
}
void Heavy_AttackCount() noexcept { Gs().shots_fired = Gs().shots_fired + 1; }
void Heavy_Landed(const FighterSide& s, GuestAddr a, u32 flash, u32 effect) noexcept {
    if (O(a).step != 1) return;
    Flash_Play(a, Fighter_Model(s, flash));
    if (effect != 0) Effect_Attach(a, Fighter_Model(s, effect));
}

void Heavy_Init(const FighterSide& s, const FighterLayout& l, GuestAddr a, const HeavySetUp& v) noexcept {
    O(a).flags = 0x0B;
    Model_Setup(a, s.model);
    O(a).anim_set = Fighter_Model(s, v.anim_set);
    Heavy_SetUpBody(s, l, a, v, Fighter_Foe(s, a));
}

void Heavy_SetUpBody(const FighterSide& s, const FighterLayout& l, GuestAddr a, const HeavySetUp& v,
                     GuestAddr foe) noexcept {
    ObjectRecord& r = O(a);
    if (r.state < 1) r.state = 1;
    r.health = r.max_health = v.health;
    r.cylinders_b = s.state_set + l.cylinders;
    r.cylinders_a = s.state_set + l.wall;
    r.hit_spheres = s.state_set + l.spheres;
    MoveZero(a);
    r.floor_layer = static_cast<i16>(r.y / creature_kit::kFloorDivisor);
    r.zone_part = 0;
    Anim_Start(a, v.first_anim, 0, 1, 0);
    Obj_Set118(a, 0, 20000, 30000);
    Head_Reset(a);
    ObjectRecord& h = O(a);
    h.head_part = v.head_part;
    h.head_160 = v.head_160;
    h.pitch_step = v.pitch_step;
    h.yaw_step = v.yaw_step;
    h.pitch_limit = v.pitch_limit;
    h.yaw_limit = v.yaw_limit;
    Fighter_FoeFields(a, foe);
    Fighter_SetBit(s, l, kFighterHeadOn, false);
    h.shadow = static_cast<u8>(h.shadow | 0x20);
    h.draw_flags = 3;
    h.state_word = Sw(1, kStand);
    Obj_UpdateMatrix(a);
    Obj_SavePos(a);
}

void Heavy_FrameStart(const FighterSide& s, const FighterLayout& l, GuestAddr a) noexcept {
    g_set_u16(s.work + l.held, g_u16(s.pad_held));
    g_set_u16(s.work + l.pressed, g_u16(s.pad_pressed));
    const GuestAddr foe = Fighter_Foe(s, a);
    g_set_u32(s.work + l.foe, foe);
    Fighter_FoeFields(a, foe);
    ObjectRecord& o = O(a);
    if (Flag_Check(kFlagFullHealth)) o.health = o.max_health;
    o.zone_target[0] = O(foe).x;
    o.zone_target[1] = O(foe).y;
    o.zone_target[2] = O(foe).z;
    const i32 angle = Fighter_HeadAngle(a, foe);
    g_set_i16(s.work + l.angle, static_cast<i16>(angle));
    Obj_SavePos(a);
    Fighter_Run(s, l, kFtMain, O(a).state, a);
    RotMatrixYXZ(a + static_cast<u32>(offsetof(ObjectRecord, pitch)), a + static_cast<u32>(offsetof(ObjectRecord, world)));
    Obj_MoveLocal(a, a + static_cast<u32>(offsetof(ObjectRecord, move)));
    const bool track = std::abs(static_cast<i32>(static_cast<i16>(angle))) < kHeadLimit && foe != a &&
                       Fighter_Bit(s, l, kFighterHeadOn);
    O(a).head_mode = track ? 2 : 1;
    Head_Update(a);
    Obj_UpdateMatrix(a);
}

void Heavy_FrameAttack(const FighterSide& s, const FighterLayout& l, GuestAddr a, i16 power, u16 id,
                       u32 kind) noexcept {
    if (!(O(a).flags & kObjNoObjTest)) Obj_CollideObjs(a);
    if (!(O(a).flags & kObjNoWalls)) Obj_CollideWalls(a);
    creature_kit::CountDown(O(a).hit_cooldown);
    const u32 action = O(a).action;
    Kof_Attack(a, s.foe_slot, power, id, kind);
    if (O(a).attack_hit >= 0) Fighter_Run(s, l, kFtLand, action, a);
    g_set_u32(s.work + l.state_copy, O(a).state_word);
}

i16 Heavy_Power(const FighterSide& s, const FighterLayout& l, u32 action) noexcept {
    return action < l.entries[kFtAction] ? g_i16(s.state_set + l.power + 2 * action) : 0;
}
u16 Heavy_AttackId(const FighterSide& s, const FighterLayout& l, u32 action) noexcept {
    return action < l.entries[kFtAction] ? g_u16(s.state_set + l.attack_id + 2 * action) : 0;
}

void Heavy_Normal(const FighterSide& s, const FighterLayout& l, GuestAddr a, u32 combo, u32 super) noexcept {
    ObjectRecord& o = O(a);
    o.hit_marks = 0;
    const bool done = Combo_Input(s.state_set + combo, g_u16(s.work + l.pressed)) != 0;
    if (done && o.action != super && (o.health <= o.max_health / 2 || Flag_Check(kFlagFullHealth))) {
        o.state_word = Sw(1, super);
        Kof_Super(a);
    }
    Fighter_Run(s, l, kFtPick, O(a).action, a);
    Fighter_Run(s, l, kFtAction, O(a).action, a);
}

void Heavy_Turn(const FighterSide& s, const FighterLayout& l, GuestAddr a, u32 anim, i32 blend, i32 step,
                bool stop) noexcept {
    const GuestAddr target = s.work + l.turn;
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        if (g_u32(s.work + l.foe) == a) {
            Choose(a, kStand);
            return;
        }
        o.step = 1;
        if (stop) MoveZero(a);
        Anim_Start(a, anim, 0, 1, blend);
        Fighter_SetBit(s, l, kFighterHeadOn, true);
        g_write(target, O(a).zone_target, 6);
        return;
    }
    Step(a);
    const i32 want = static_cast<i32>(Angle_XZ(Pos(a), target));
    creature_kit::TurnToward(a, want, step);
    ObjectRecord& r = O(a);
    r.variant = static_cast<u8>(r.variant + 1);
    if (r.variant > 19 || (r.yaw & 0xFFF) == want) Choose(a, kStand);
}

u32 Heavy_HurtEnd(const FighterSide& s, const FighterLayout& l, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (Flag_Check(kFlagFullHealth)) o.health = o.max_health;
    if (o.health < 0) {
        o.health = -1;
        o.flags &= ~kObjTargetable;
        o.state_word = kDying;
    }
    return Fighter_Run(s, l, kFtMain, O(a).state, a);
}

void Heavy_ReactionEnd(GuestAddr a, u16 held) noexcept {
    Choose(a, ((held & 0x08) && !(held & kUp)) ? kTurn : kStand);
}

bool Heavy_DyingStep(GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step >= 2) {
        Fighter_DeadEnd();
        return false;
    }
    if (!Step(a)) return false;
    ObjectRecord& r = O(a);
    r.step = 2;
    r.flags |= kDeadFlags;
    Layers_Assign();
    return true;
}

// ---- Shared bodies ---------------------------------------------------------------------

const FighterSide& KRex_Side(u32 n) noexcept { return kSides[n & 1]; }
const FighterLayout& KRex_Layout() noexcept { return kLayout; }

bool KRex_NoCollision(u32 kind) noexcept {
    return kind < kKRexFirstKind || kind > kKRexLastKind || kNoCollision[kind - kKRexFirstKind] != 0;
}
bool KRex_RunHurts(u32 kind) noexcept {
    return kind < kKRexFirstKind || kind > kKRexLastKind || kRunHurts[kind - kKRexFirstKind] != 0;
}

u32 KRex_Handler(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_FrameStart(s, kLayout, a);
    KRexWork& w = W(s);
    const u32 foe_kind = O(w.foe).kind;
    if (KRex_NoCollision(foe_kind)) O(a).flags |= kObjNoObjTest;
    else O(a).flags &= ~kObjNoObjTest;
    const u32 action = O(a).action;
    i16 power = Heavy_Power(s, kLayout, action);
    u32 kind = kAttackKind;
    if (action == kRun) {
        kind = kRunKind;
        if (w.warmup != 0 || !KRex_RunHurts(foe_kind)) power = 0;
    }
    Heavy_FrameAttack(s, kLayout, a, power, Heavy_AttackId(s, kLayout, action), kind);
    w.acc_a = std::max(w.acc_a - 3, 0);
    w.acc_b = std::max(w.acc_b - 2, 0);
    creature_kit::CountDown(w.warmup);
    return 0;
}

u32 KRex_Init(const FighterSide& s, GuestAddr a) noexcept {
    Heavy_Init(s, kLayout, a, {kKRexHealth, kAnimSet, 23, 3, 2, 21, 32, 128, 768});
    return 0;
}

u32 KRex_Hurt(const FighterSide& s, GuestAddr a) noexcept {
    KRexWork& w = W(s);
    ObjectRecord& o = O(a);
    if (o.action <= 7) w.weight = kWeight[o.action];
    const u32 d = Fighter_WindowDamage(a);
    std::memcpy(&o.state_word, w.state_copy, 4);
    w.acc_a += static_cast<i32>(d);
    w.acc_b += static_cast<i32>(d);
    if (w.acc_a > 160) {
        w.acc_a = 0;
        o.state_word = kFlinch8;
        if (w.acc_b > 300) {
            w.acc_b = 0;
            o.state_word = kFlinch9;
        }
    }
    if (w.weight == 3) o.state_word = kStagger;
    const bool reaction = o.state == 2 && o.step == 0;
    if (reaction) {
        Player_Release(a);
        ObjectRecord& r = O(a);
        r.flags |= kObjTargetable;
        MoveZero(a);
        Look(s, false);
    } else {
        // The low byte read unsigned: a signed one would index before the list.
        Effect_Attach(a, Data(s, kHitEffects[creature_kit::R8() % 3]));
    }
    ObjectRecord& r = O(a);
    r.health = Fighter_LessHp(r.health, Damage_Scale(static_cast<u16>(d)));
    r.hit_cooldown = 10;
    return Heavy_HurtEnd(s, kLayout, a);
}

#define VSN_KREX_TWIN(Name) VSN_FIGHTER_TWIN(KRex, Name)
VSN_KREX_ROUTINES(VSN_KREX_TWIN)
#undef VSN_KREX_TWIN

const KRexBodies& KRex_Bodies() noexcept {
#define VSN_KREX_BODY_PTR(Name) &KRex_##Name,
    static constexpr KRexBodies kBodies = {VSN_KREX_ROUTINES(VSN_KREX_BODY_PTR)};
#undef VSN_KREX_BODY_PTR
    return kBodies;
}

void KRex_PutSetRows(ImageBuilder& b, GuestAddr set) {
    b.bytes(set + kKRexCylinders, kRexCylinderRows, sizeof kRexCylinderRows);
    b.bytes(set + kKRexWall, &kRexWallRow, sizeof kRexWallRow);
    b.words(set + kKRexWall + sizeof kRexWallRow, {0});
    b.bytes(set + kKRexSpheres, kRexSphereRows, sizeof kRexSphereRows);
    b.halves(set + kKRexCombo, {0, 0, 0x1000, 0x4000, 0x1000, 0x0020, 0xFFFF, 0});
    b.halves(set + kKRexPower, {0, 0, 0, 0, 50, 0, 300, 0, 0, 200, 250, 200});
    b.halves(set + kKRexAttackId, {0, 0, 0, 0, 2, 0, 3, 0, 0, 3, 3, 3});
}

// ---- Data and routine table -------------------------------------------------------------

namespace {

void PutSet(ImageBuilder& b, GuestAddr set, u32 shift) {
    KRex_PutSetRows(b, set);
    const u32 N = rid::Nothing;
    auto id = [shift](u32 side1) { return side1 + shift; };
    b.ids(set + kKRexMain, {id(rid::KRex1_Init), id(rid::KRex1_Normal), id(rid::KRex1_Hit), id(rid::KRex1_Die)});
    b.ids(set + kKRexPick, {id(rid::KRex1_PickStand), id(rid::KRex1_PickWalk), N, id(rid::KRex1_PickOn),
                              id(rid::KRex1_PickRun), id(rid::KRex1_PickBack), id(rid::KRex1_Steer6), N, N,
                              id(rid::KRex1_Steer9), id(rid::KRex1_Steer10), id(rid::KRex1_Steer11)});
    b.ids(set + kKRexAction,
            {id(rid::KRex1_Stand), id(rid::KRex1_Walk), id(rid::KRex1_Turn), id(rid::KRex1_On), id(rid::KRex1_Run),
             id(rid::KRex1_Back), id(rid::KRex1_Super), id(rid::KRex1_Roar), id(rid::KRex1_LongRoar),
             id(rid::KRex1_Bite), id(rid::KRex1_Swing), id(rid::KRex1_Tail)});
    const u32 hurt = id(rid::KRex1_Hurt), dying = id(rid::KRex1_Dying);
    b.ids(set + kKRexHitTab, {hurt, hurt, hurt, hurt, hurt, hurt, hurt, hurt, id(rid::KRex1_Flinch8),
                                id(rid::KRex1_Flinch9), id(rid::KRex1_Stagger)});
    b.ids(set + kKRexDieTab, {N, N, N, N, N, N, N, N, dying, dying, dying});
    b.ids(set + kKRexLand, {N, N, N, N, id(rid::KRex1_LandRun), N, N, N, N, id(rid::KRex1_LandBite),
                              id(rid::KRex1_LandSwing), id(rid::KRex1_LandTail)});
}

}  // namespace

static_assert(rid::KRex2_Handler == rid::KRex1_Handler + 0x1D30);
static_assert(rid::KRex2_Dying == rid::KRex1_Dying + 0x1D30);
static_assert(kKRexSet2 == kKRexSet1 + kKRexSetBytes);
static_assert(kKRexAttackId + 24 == kKRexSetBytes);
static_assert(sizeof kRexCylinderRows == kKRexWall - kKRexCylinders);
static_assert(sizeof kRexSphereRows == kKRexCombo - kKRexSpheres);

VSN_IMAGE_TABLES(extra_krex) {
    PutSet(b, kKRexSet1, 0);
    PutSet(b, kKRexSet2, 0x1D30);
}

#define VSN_KREX_ENTRY(Name) VSN_ROUTINE(KRex1_##Name), VSN_ROUTINE(KRex2_##Name),
VSN_ROUTINE_TABLE(extra_krex, VSN_KREX_ROUTINES(VSN_KREX_ENTRY));
#undef VSN_KREX_ENTRY
