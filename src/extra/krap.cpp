// The pad-driven scheme and the KRap fighters (see the header).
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

constexpr u32 kLoop = 0x01, kEvents = 0x40;
constexpr i32 kRestStep = 200;

ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
GuestAddr Pos(GuestAddr a) noexcept { return a + static_cast<u32>(offsetof(ObjectRecord, x)); }
i32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }
bool In(GuestAddr a, i32 first, i32 last) noexcept { return Frame(a) >= first && Frame(a) <= last; }
void Set(GuestAddr a, u32 sw) noexcept { O(a).state_word = sw; }
void Still(GuestAddr a) noexcept { O(a).move[0] = O(a).move[1] = O(a).move[2] = 0; }
bool Step(GuestAddr a) noexcept { return Anim_Step(a) != 0; }
u16 Held(const FighterSide& s) noexcept { return PadWorkOf(s).held; }

constexpr u32 kStand = PadSw(1, kPadStand), kWalk = PadSw(1, kPadWalk), kRun = PadSw(1, kPadRun),
              kBack = PadSw(1, kPadBack), kTurn = PadSw(1, kPadTurn), kSpin = PadSw(1, kPadSpin),
              kTaunt = PadSw(1, kPadTaunt), kFace8 = PadSw(1, kPadFace8), kFace9 = PadSw(1, kPadFace9);

// Step 0 of a state: the animation started, step 1.
bool Enter(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    if (O(a).step != 0) return false;
    O(a).step = 1;
    Anim_Start(a, anim, key, flags, blend);
    return true;
}

// Entry or running frame of a moving state.
void Move(GuestAddr a, const PadMove& m) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        o.move[0] = o.move[1] = 0;
        if (m.set_z) o.move[2] = m.z;
        Anim_Start(a, m.anim, 0, kLoop, m.blend);
        return;
    }
    Step(a);
    if (m.speed != 0) O(a).move[2] = m.speed;
}

// The rules the pad tests share. Each returns true when it wrote a StateWord.
bool FaceRules(GuestAddr a, u16 h, u16 p) noexcept {
    if (p & 0x08) Set(a, kFace8);
    else if ((h & 0x08) && (p & 0x04)) Set(a, kFace9);
    else return false;
    return true;
}
bool AttackOrSpin(const PadScheme& f, GuestAddr a, u16 h, u16 p) noexcept {
    if (f.choice(a, h)) return true;
    if (!(p & 0x02)) return false;
    Set(a, kSpin);
    return true;
}
void Forward(GuestAddr a, u16 h) noexcept { Set(a, (h & kPadCancel) ? kRun : kWalk); }
// Up not held: down -> Back, else pressed 0x01 -> Taunt, else Face8 or Stand.
void Settle(GuestAddr a, u16 h, u16 p) noexcept {
    if (h & kPadDown) Set(a, kBack);
    else if (p & 0x01) Set(a, kTaunt);
    else PadFighter_Idle(a, h);
}

GuestAddr FoeOf(const FighterSide& s, GuestAddr a) noexcept { return Fighter_Foe(s, a); }

// Turn, move and the first rules of a moving state (the Face tests when
// `face`): true when one of them chose.
bool MovingRules(const PadScheme& f, const FighterSide& s, GuestAddr a, const PadMove& m, bool face) noexcept {
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    Fighter_Steer(a, h, f.turn);
    Move(a, m);
    return (face && FaceRules(a, h, p)) || AttackOrSpin(f, a, h, p);
}

}  // namespace

// ---- The scheme ----------------------------------------------------------------------

u32 PadFighter_Run(const PadScheme& f, const FighterSide& s, PadTable t, u32 index, GuestAddr a) noexcept {
    return Dispatch(s.state_set + f.table[t], f.entries[t], index, a, f.reports[t]);
}

u32 PadFighter_Handler(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    PadWork& w = PadWorkOf(s);
    w.held = g_u16(s.pad_held);
    w.words = a + kFighterViewAt;
    w.pressed = g_u16(s.pad_pressed);
    if (Flag_Check(kFlagFullHealth)) O(a).health = f.health;
    Obj_SavePos(a);
    PadFighter_Run(f, s, kPadMain, O(a).state, a);
    RotMatrixYXZ(a + static_cast<u32>(offsetof(ObjectRecord, pitch)), a + static_cast<u32>(offsetof(ObjectRecord, world)));
    Obj_MoveLocal(a, a + static_cast<u32>(offsetof(ObjectRecord, move)));
    Head_Update(a);
    Obj_UpdateMatrix(a);
    Obj_AnchorFoot(a);
    if (!(O(a).flags & kObjNoObjTest)) Obj_CollideObjs(a);
    if (!(O(a).flags & kObjNoWalls)) Obj_CollideWalls(a);
    if (O(a).hit_cooldown != 0) O(a).hit_cooldown = static_cast<u8>(O(a).hit_cooldown - 1);
    return 0;
}

u32 PadFighter_Init(const PadScheme& f, const FighterSide& s, GuestAddr a, u32 first_key) noexcept {
    ObjectRecord& o = O(a);
    o.health = o.max_health = f.health;
    o.flags = 0x0B;
    Model_Setup(a, Fighter_Model(s, 0));
    ObjectRecord& r = O(a);
    r.anim_set = Fighter_Model(s, f.anim_set);
    r.cylinders_b = s.state_set + f.cylinders;
    r.cylinders_a = s.state_set;
    r.hit_spheres = s.state_set + f.spheres;
    r.floor_layer = static_cast<i16>(r.y / creature_kit::kFloorDivisor);
    Obj_Set118(a, 1, f.shadow_x, f.shadow_z);
    O(a).shadow = static_cast<u8>(O(a).shadow | 0x20);
    Head_Reset(a);
    Player_HeadWords(a, 3, 2);
    O(a).zone_part = 0;
    Obj_SetFeet(a, 12, 12);
    Anim_Start(a, 22, first_key, kLoop, 4);
    O(a).state_word = PadSw(1, kPadStand, 1);  // Stand already running: no restart
    Obj_UpdateMatrix(a);
    Obj_SavePos(a);
    return 0;
}

u32 PadFighter_Normal(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    const bool offered = o.health <= (o.max_health >> 1) || Flag_Check(kFlagFullHealth);
    if (offered && o.action != kPadAttackAction && o.step != 4) {
        if (!f.keeps_super_flag) Flag_Set(kFlagSuperRunning, 0);
        if (Combo_Input(s.state_set + f.combo, PadFighter_Pressed(f, s)) != 0) {
            Set(a, PadSw(1, kPadAttackAction, 4));
            Kof_Super(a);
        }
    }
    return PadFighter_Run(f, s, kPadAction, O(a).action, a);
}

void PadFighter_Idle(GuestAddr a, u16 held) noexcept { Set(a, (held & 0x08) ? kFace8 : kStand); }

u32 PadFighter_Stand(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (Enter(a, 22, 0, 0x49, 10)) Still(a);
    else Step(a);
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (FaceRules(a, h, p) || AttackOrSpin(f, a, h, p)) return 0;
    if (h & kPadUp) Forward(a, h);
    else if (h & kPadDown) Set(a, kBack);
    else if (h & (kPadLeft | kPadRight)) Set(a, kTurn);
    else if (p & 0x01) Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Walk(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (MovingRules(f, s, a, f.walk, true)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (!(h & kPadUp)) Settle(a, h, p);
    else if (h & kPadCancel) Set(a, kRun);
    else if (p & 0x01) Set(a, kTaunt);
    return 0;
}

u32 PadFighter_RunState(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (MovingRules(f, s, a, f.run, false)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (!(h & kPadUp)) Settle(a, h, p);
    else if (!(h & kPadCancel)) Set(a, kWalk);
    else if (p & 0x01) Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Back(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (MovingRules(f, s, a, f.back, false)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (h & kPadUp) Forward(a, h);
    else if (!(h & kPadDown)) PadFighter_Idle(a, h);
    else if (f.back_hop && (p & kPadCancel)) Set(a, PadSw(1, kPadBack, 2));
    else if (p & 0x01) Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Turn(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (MovingRules(f, s, a, f.turn_move, true)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (h & kPadUp) Forward(a, h);
    else if (h & kPadDown) Set(a, kBack);
    else if (!(h & (kPadLeft | kPadRight))) Set(a, kStand);
    else if (p & 0x01) Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Taunt(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        Still(a);
        if (f.taunt_up && (PadFighter_Held(f, s) & kPadUp)) {
            Anim_Start(a, 6, 0, 0, 4);
            O(a).move[2] = 10;
        } else {
            Anim_Start(a, (Rand8() & 1) ? 4 : 5, 0, kEvents, 4);
        }
        return 0;
    }
    if (Step(a)) PadFighter_Idle(a, PadFighter_Held(f, s));
    return 0;
}

u32 PadFighter_Face(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (Enter(a, 0, 0, f.face_flags, 6)) {
        Still(a);
        ScratchBlock angles(8);
        Angles_LookAt(Pos(FoeOf(s, a)), Pos(a), angles[0]);
        PadFighterWordsOf(a).face_target = g_i16(angles[2]);
        return 0;
    }
    Step(a);
    ObjectRecord& o = O(a);
    const i32 d = Angle_Approach(o.yaw, 250, PadFighterWordsOf(a).face_target);
    o.yaw = static_cast<i16>((o.yaw + d) & 0xFFF);
    if (d == 0) Set(a, kStand);
    return 0;
}

void PadFighter_Begin(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend, u32 variant) noexcept {
    Anim_Start(a, anim, key, flags, blend);
    Still(a);
    O(a).variant = static_cast<u8>(variant);
    Gs().shots_fired = Gs().shots_fired + 1;
}

bool PadFighter_Entry(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    if (O(a).variant == 0) {
        PadFighter_Begin(a, anim, key, flags, blend, 1);
        return true;
    }
    return O(a).variant != 1;
}

void PadFighter_Floor(GuestAddr a, u32 mask) noexcept {
    // The height is a zero-extended i16.
    const i32 floor = static_cast<i16>(Floor_Height(a + static_cast<u32>(offsetof(ObjectRecord, prev_x)), Pos(a), mask, 0));
    ObjectRecord& o = O(a);
    o.floor_layer = static_cast<i16>(floor / creature_kit::kFloorDivisor);
    const i32 rest = floor / 1000 * 1000;
    if (o.y < rest) o.y = static_cast<i16>(o.y + kRestStep);
    if (o.y > rest) o.y = static_cast<i16>(rest);
}

void PadFighter_Hurt(const PadScheme& f, GuestAddr a, u32 anim, u8 frames) noexcept {
    Anim_Start(a, anim, 0, kEvents, 4);
    Still(a);
    ObjectRecord& o = O(a);
    // Saturating: a blow never wraps a low health round to a high one.
    o.health = Fighter_LessHp(o.health, Damage_Scale(o.hit_damage));
    if (Flag_Check(kFlagFullHealth)) o.health = f.health;
    o.foot_mode = 0;
    o.step = static_cast<u8>(o.step + 1);
    o.hit_marks = 0;
    o.hit_cooldown = frames;
    if (o.health < 0) {
        o.state_word = PadSw(3, 0);
        o.flags &= ~kObjTargetable;
    }
}

namespace {

// At the hurt animation's end: animation 15, step 2.
void GetUp(GuestAddr a, bool untargetable) noexcept {
    if (!Step(a)) return;
    Anim_Start(a, 15, 0, kEvents, 8);
    if (untargetable) O(a).flags &= ~kObjTargetable;
    O(a).step = 2;
}

// At the animation's end: targetable again, Face8 or Stand, the flash frames unless 0.
void Recover(const FighterSide& s, GuestAddr a, u8 flash) noexcept {
    if (!Step(a)) return;
    O(a).flags |= kObjTargetable;
    O(a).hit_marks = 0;
    PadFighter_Idle(a, Held(s));
    if (flash != 0) O(a).hit_cooldown = flash;
}

}  // namespace

bool PadFighter_Reaction(const FighterSide& s, GuestAddr a, bool get_up, bool untargetable) noexcept {
    PadFighter_Floor(a);
    switch (O(a).step) {
        case 0: return true;
        case 1:
            if (get_up) GetUp(a, untargetable);
            else Recover(s, a, 0);
            break;
        case 2:
            if (get_up) Recover(s, a, 5);
            break;
        default: break;
    }
    return false;
}

u32 PadFighter_Die(GuestAddr a, PadDieEnd end, u32 mask) noexcept {
    PadFighter_Floor(a, mask);
    switch (O(a).action) {
        case 0:
            Anim_Start(a, 16, 0, kEvents, 8);
            O(a).flags &= ~kObjTargetable;
            Still(a);
            O(a).action = 1;
            break;
        case 1:
            if (!Step(a)) break;
            Anim_Start(a, 17, 0, 0, 8);
            O(a).y = static_cast<i16>(O(a).floor_layer * creature_kit::kFloorDivisor);
            O(a).action = 2;
            if (end == PadDieEnd::kBoutEarly) Flag_Set(kFlagFighterDone, 1);
            if (end == PadDieEnd::kGameOver) GameOver_Start(0);
            break;
        case 2:
            if (Step(a) && end != PadDieEnd::kGameOver) Flag_Set(kFlagFighterDone, 1);
            break;
        default: break;
    }
    return 0;
}

// ---- KRap --------------------------------------------------------------------------

namespace {

constexpr i32 kSteer = 22;
constexpr u32 kSwipe = 13, kKickRecord = 14, kBiteRecord = 15;
constexpr u8 kClawParts[] = {4, 255}, kKickParts[] = {14, 15, 16, 255}, kBiteParts[] = {0, 255};

// Leap, Claw's second form or Claw from 0x20; Kick's forms or Bite from 0x10.
bool KRap_Choice(GuestAddr a, u16 h) noexcept {
    if (h & kPadConfirm) {
        if ((h & kPadUp) && (h & kPadCancel)) Set(a, PadSw(1, kPadAttackAction, 1));
        else Set(a, PadSw(1, kPadAttackAction, 0, (h & kPadDown) ? 2 : 0));
    } else if (h & 0x10) {
        if (h & kPadLeft) Set(a, PadSw(1, kPadAttackAction, 2, 0));
        else if (h & kPadRight) Set(a, PadSw(1, kPadAttackAction, 2, 1));
        else Set(a, PadSw(1, kPadAttackAction, 3));
    } else {
        return false;
    }
    return true;
}

constexpr FighterSide kSides[2] = {
    {kKRapWork1, kKRapSet1, kVsModel1, 2, kPad1PressedOn, kPad1HeldOn, {kKRapHits1, 7}, 0},
    {kKRapWork2, kKRapSet2, kVsModel2, 1, kPad2PressedOn, kPad2HeldOn, {kKRapHits2, 0}, 0},
};

constexpr PadScheme kScheme = {
    {"extra: KRap main", "extra: KRap action", "extra: KRap hurt", "extra: KRap attack"},
    {kKRapMain, kKRapAction, kKRapHurtTab, kKRapAttackTab},
    {4, 10, 8, 5},
    kKRapCylinders, kKRapSpheres, kKRapCombo,
    kKRapHealth, kKRapAnimSet, 5900, 8000, 90,
    {0, 6, false, 0, 100}, {1, 6, false, 0, 210}, {2, 6, true, -80, 0}, {0, 6, true, 0, 0},
    4, true, false,
    KRap_Choice, KRap_HitFoe,
};

GuestAddr Model(const FighterSide& s, u32 off) noexcept { return Fighter_Model(s, off); }
void Chain(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept { f.choice(a, PadFighter_Held(f, s)); }
void Steer(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    Fighter_Steer(a, PadFighter_Held(f, s), kSteer);
}
// The scheme's strike, and its effect when it hit.
void HitWith(const PadScheme& f, const FighterSide& s, GuestAddr a, const u8* parts, u32 record, u32 effect) noexcept {
    if (f.strike(s, a, parts, record) != 0 && effect != 0) Effect_SpawnAt(a, Model(s, effect));
}

u32 KRap_Normal(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Normal(kScheme, s, a); }
u32 KRap_Hit(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Run(kScheme, s, kPadHurt, O(a).action, a); }
u32 KRap_Attack(const FighterSide& s, GuestAddr a) noexcept {
    return PadFighter_Run(kScheme, s, kPadAttack, O(a).step, a);
}
u32 KRap_Stand(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Stand(kScheme, s, a); }
u32 KRap_Walk(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Walk(kScheme, s, a); }
u32 KRap_Run(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_RunState(kScheme, s, a); }
u32 KRap_Back(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Back(kScheme, s, a); }
u32 KRap_Turn(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Turn(kScheme, s, a); }
u32 KRap_Taunt(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Taunt(kScheme, s, a); }
u32 KRap_Face8(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Face(kScheme, s, a); }
u32 KRap_Face9(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Face(kScheme, s, a); }

u32 KRap_Spin(const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        const bool left = Angle_DiffTo(Pos(a), Pos(FoeOf(s, a)), o.yaw) < 0;
        PadFighterWordsOf(a).spin = static_cast<i16>(left ? -103 : 103);
        Still(a);
        Anim_Start(a, left ? 20 : 19, 0, 0, 2);
        return 0;
    }
    if (Step(a)) Set(a, kStand);
    ObjectRecord& r = O(a);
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
    if (!PadFighter_Reaction(s, a, false, false)) return 0;
    KRap_Hurt(a, 12, 10);
    Effect_Attach(a, HitEffect(s, Rand8() & 3));
    Se_Play(a, 72);
    return 0;
}

u32 KRap_HurtBack(const FighterSide& s, GuestAddr a) noexcept {
    if (!PadFighter_Reaction(s, a, true, true)) return 0;
    KRap_Hurt(a, 13, 10);
    Se_Play(a, 73);
    return 0;
}

// The get-up keeps the fighter targetable (once the flash frames run out).
u32 KRap_HurtHard(const FighterSide& s, GuestAddr a) noexcept {
    if (!PadFighter_Reaction(s, a, true, false)) return 0;
    KRap_Hurt(a, 14, 12);
    Se_Play(a, 73);
    return 0;
}

}  // namespace

// ---- KRap's shared bodies ---------------------------------------------------------------

const FighterSide& KRap_Side(u32 n) noexcept { return kSides[n & 1]; }
const PadScheme& KRap_Scheme() noexcept { return kScheme; }

u32 KRap_Handler(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Handler(kScheme, s, a); }
u32 KRap_Init(const FighterSide& s, GuestAddr a) noexcept { return PadFighter_Init(kScheme, s, a, s.family[1]); }
void KRap_Hurt(GuestAddr a, u32 anim, u8 frames) noexcept { PadFighter_Hurt(kScheme, a, anim, frames); }
u32 KRap_Die(u32 a) noexcept { return PadFighter_Die(a, PadDieEnd::kBout); }

i32 KRap_HitFoe(const FighterSide& s, GuestAddr a, const u8* parts, u32 kind) noexcept {
    ScratchBlock scratch(40);
    const GuestAddr matrix = scratch[0], angles = scratch[sizeof(GeomMatrix)];
    g_set_i16(angles, 1024);
    g_set_i16(angles + 2, O(a).yaw);
    g_set_i16(angles + 4, 0);
    RotMatrixYXZ(angles, matrix);
    Obj_UpdateMatrix(a);
    i32 result = 0;
    for (u32 i = 0; i < kPadMaxParts && parts[i] != 255; ++i) {
        // A part the body lacks is a miss: nothing is read for it.
        const GuestAddr first = O(a).parts;
        const GuestAddr part = first != 0 ? Obj_Part(first, parts[i]) : 0;
        result = part != 0 ? Kof_HitFoe(matrix, part + static_cast<u32>(offsetof(PartRecord, x)), kind, s.foe_slot) : 0;
    }
    return result;
}

u32 KRap_Super(const FighterSide& s, GuestAddr a) noexcept { return KRap_SuperWith(kScheme, s, a); }

// ---- KRap's attacks on a scheme ------------------------------------------------------------

u32 KRap_ClawWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    const u8 v = O(a).variant;
    if (v == 0 || v == 2) {
        PadFighter_Begin(a, v ? 18 : 7, 6, kEvents, 6, v + 1u);
        if (v == 0) O(a).move[2] = 50;
        return 0;
    }
    if (v != 1 && v != 3) return 0;
    Steer(f, s, a);
    Step(a);
    if (Frame(a) > 35) {
        O(a).move[2] = 0;
        Set(a, kStand);
    }
    if (In(a, 32, 35)) Chain(f, s, a);
    if (v == 1 ? In(a, 24, 28) : In(a, 20, 25)) HitWith(f, s, a, kClawParts, kSwipe, kKRapClawEffect);
    return 0;
}

u32 KRap_LeapWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    const bool entry = O(a).variant == 0;
    if (PadFighter_Entry(a, 8, 5, kLoop, 2)) {
        if (entry) O(a).move[2] = 100;
        return 0;
    }
    Steer(f, s, a);
    Step(a);
    if (Frame(a) > 27) Set(a, kStand);
    if (In(a, 24, 27)) Chain(f, s, a);
    if (In(a, 13, 17)) HitWith(f, s, a, kClawParts, kSwipe, kKRapLeapEffect);
    return 0;
}

u32 KRap_KickWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    const u8 v = O(a).variant;
    if (v == 0 || v == 1) {
        PadFighter_Begin(a, v ? 9 : 10, 17, kLoop, 4, 2);
        return 0;
    }
    if (v != 2) return 0;
    if (Step(a)) Set(a, kStand);
    else if (Frame(a) >= 40) Chain(f, s, a);
    if (In(a, 29, 39)) HitWith(f, s, a, kKickParts, kKickRecord, 0);
    return 0;
}

u32 KRap_BiteWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (PadFighter_Entry(a, 11, 3, kEvents, 4)) return 0;
    if (Step(a)) Set(a, kStand);
    else if (Frame(a) >= 30) Chain(f, s, a);
    if (In(a, 14, 24)) HitWith(f, s, a, kBiteParts, kBiteRecord, kKRapBiteEffect);
    return 0;
}

u32 KRap_SuperWith(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (f.super_flag) Flag_Set(kFlagSuperRunning, 1);
    ObjectRecord& o = O(a);
    switch (o.variant) {
        case 0:
            PadFighter_Begin(a, 11, 0, kEvents, 4, 1);
            break;
        case 1:
            o.variant = 2;
            [[fallthrough]];
        case 2:
            Step(a);
            if (Frame(a) == 27) {
                Anim_Start(a, 7, 4, kEvents, 6);
                Still(a);
                O(a).variant = 3;
            }
            break;
        case 3: case 4: case 5:
            Step(a);
            if (In(a, 24, 27)) f.strike(s, a, kClawParts, kSwipe);
            if (Frame(a) == 27) {
                Anim_Start(a, 7, 7, kEvents, 4);
                O(a).variant = static_cast<u8>(O(a).variant + 1);
            }
            break;
        case 6:
            Step(a);
            if (In(a, 24, 27)) f.strike(s, a, kClawParts, kSwipe);
            if (Frame(a) == 32) {
                Anim_Start(a, 18, 7, kEvents, 6);
                O(a).variant = 7;
                O(a).move[2] = 0;
            }
            break;
        case 7:
            Step(a);
            if (Frame(a) == 27) {
                Anim_Start(a, 8, 6, kLoop, 2);
                O(a).variant = 8;
                O(a).move[2] = 10;
            } else if (In(a, 20, 25)) {
                f.strike(s, a, kClawParts, kSwipe);
            }
            break;
        case 8:
            if (Step(a)) {
                O(a).move[2] = 0;
                Set(a, kStand);
            } else if (In(a, 12, 17)) {
                f.strike(s, a, kClawParts, kBiteRecord);
            }
            break;
        default: break;
    }
    Steer(f, s, a);
    return 0;
}

#define VSN_KRAP_TWIN(Name) VSN_FIGHTER_TWIN(KRap, Name)
VSN_KRAP_ROUTINES(VSN_KRAP_TWIN)
#undef VSN_KRAP_TWIN

// ---- Data and routine table ----------------------------------------------------------------

namespace {

#define VSN_KRAP_ID(Name) (two ? rid::KRap2_##Name : rid::KRap1_##Name)

void PutSet(ImageBuilder& b, GuestAddr set, bool two) {
    Raptor_PutShapes(b, set);
    b.halves(set + kKRapCombo, {0, 0, 0x8000, 0x2000, 0x1000, 0x0020, 0xFFFF, 0});
    b.ids(set + kKRapMain, {VSN_KRAP_ID(Init), VSN_KRAP_ID(Normal), VSN_KRAP_ID(Hit), rid::KRap_Die});
    b.ids(set + kKRapAction, {VSN_KRAP_ID(Stand), VSN_KRAP_ID(Walk), VSN_KRAP_ID(Run), VSN_KRAP_ID(Back),
                                VSN_KRAP_ID(Attack), VSN_KRAP_ID(Turn), VSN_KRAP_ID(Spin), VSN_KRAP_ID(Taunt),
                                VSN_KRAP_ID(Face8), VSN_KRAP_ID(Face9)});
    const u32 light = VSN_KRAP_ID(HurtLight), back = VSN_KRAP_ID(HurtBack);
    b.ids(set + kKRapHurtTab, {light, back, back, back, light, back, back, VSN_KRAP_ID(HurtHard)});
    b.ids(set + kKRapAttackTab, {VSN_KRAP_ID(Claw), VSN_KRAP_ID(Leap), VSN_KRAP_ID(Kick), VSN_KRAP_ID(Bite),
                                   VSN_KRAP_ID(Super)});
}

#undef VSN_KRAP_ID

void PutHitEffects(ImageBuilder& b, GuestAddr table, GuestAddr model) {
    for (u32 i = 0; i < 8; ++i) b.words(table + 4 * i, {model + kKRapHitEffects[i]});
}

}  // namespace

static_assert(kKRapAttackTab + 4 * 5 == kKRapSetBytes);
static_assert(rid::KRap2_Init == rid::KRap1_Init + 0x1A30 && rid::KRap2_Hit == rid::KRap1_Hit + 0x1A30);
static_assert(rid::KRap2_Stand == rid::KRap1_Stand + 0x1B50 && rid::KRap2_Super == rid::KRap1_Super + 0x1B50);

VSN_IMAGE_TABLES(extra_krap) {
    PutSet(b, kKRapSet1, false);
    PutSet(b, kKRapSet2, true);
    PutHitEffects(b, kKRapHits1, kVsModel1);
    PutHitEffects(b, kKRapHits2, kVsModel2);
}

#define VSN_KRAP_ENTRY(Name) VSN_ROUTINE(KRap1_##Name), VSN_ROUTINE(KRap2_##Name),
VSN_ROUTINE_TABLE(extra_krap, VSN_KRAP_ROUTINES(VSN_KRAP_ENTRY) VSN_ROUTINE(KRap_Die));
#undef VSN_KRAP_ENTRY
