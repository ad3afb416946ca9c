// The pad-driven scheme (see the header).
#include "extra/pad_fighters.h"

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

// Runs one pad-driven fighter per side, keeping its state in guest memory: the side's PadWork
// block and the fighter's ObjectRecord. PadFighter_Handler copies the pad words, saves the
// position, then dispatches on the state byte; PadFighter_Normal dispatches again on the action
// byte. The action routines turn and animate the body, then write the next StateWord by a fixed
// order of tests, where the first match wins. Movement, collision and the cooldown follow the
// state routine, so they act on what it has just set. Hurt reactions and dying step through
// PadFighter_Reaction and PadFighter_Die, and attacks test the foe through PadFighter_HitFoe.
constexpr i32 kRestStep = 200;

// Recover is given no PadScheme, so it reads PadWork's own held field, where PadFighter_Handler
// puts the copy, and not held_at.
u16 Held(const FighterSide& s) noexcept { return PadWorkOf(s).held; }

constexpr u32 kStand = Fighter_StateWord(1, kPadStand), kWalk = Fighter_StateWord(1, kPadWalk),
              kRun = Fighter_StateWord(1, kPadRun), kBack = Fighter_StateWord(1, kPadBack),
              kTurn = Fighter_StateWord(1, kPadTurn), kSpin = Fighter_StateWord(1, kPadSpin),
              kTaunt = Fighter_StateWord(1, kPadTaunt), kFace8 = Fighter_StateWord(1, kPadFace8),
              kFace9 = Fighter_StateWord(1, kPadFace9);

// Entry or running frame of a moving state.
void Move(GuestAddr a, const PadMove& m) noexcept {
    // The entry frame returns before stepping the animation, so the steady speed first applies on
    // the second frame. Until then move[2] is m.z, or whatever the previous state left there when
    // set_z is false.
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        o.move[0] = o.move[1] = 0;
        if (m.set_z) o.move[2] = m.z;
        Anim_Start(a, m.anim, 0, kAnimLoop, m.blend);
        return;
    }
    Advance(a);
    // A speed of 0 means "leave move[2] alone", not "stand still".
    if (m.speed != 0) O(a).move[2] = m.speed;
}

// The rules the pad tests share. Each returns true when it wrote a StateWord.
bool FaceRules(GuestAddr a, u16 h, u16 p) noexcept {
    // A fresh press wins over the held form: with the face bit newly pressed, Face8 is chosen even
    // if kPadNext is pressed on the same frame.
    if (p & kFighterFace) Fighter_Set(a, kFace8);
    else if ((h & kFighterFace) && (p & kPadNext)) Fighter_Set(a, kFace9);
    else return false;
    return true;
}
bool AttackOrSpin(const PadScheme& f, GuestAddr a, u16 h, u16 p) noexcept {
    // The family's attack choice goes first, so an attack and a spin asked for on the same frame
    // give the attack.
    if (f.choice(a, h)) return true;
    if (!(p & kFighterAbout)) return false;
    Fighter_Set(a, kSpin);
    return true;
}
void Forward(GuestAddr a, u16 h) noexcept { Fighter_Set(a, (h & kPadCancel) ? kRun : kWalk); }
// Up not held: down -> Back, else pressed 0x01 -> Taunt, else Face8 or Stand.
void Settle(GuestAddr a, u16 h, u16 p) noexcept {
    // Callers come here only after finding up released. Down is tested as held but the taunt as
    // pressed, so a taunt button kept down does not start the taunt again.
    if (h & kPadDown) Fighter_Set(a, kBack);
    else if (p & kFighterTaunt) Fighter_Set(a, kTaunt);
    else PadFighter_Idle(a, h);
}

// Turn, move and the first rules of a moving state (the Face tests when
// `face`): true when one of them chose.
bool MovingRules(const PadScheme& f, const FighterSide& s, GuestAddr a, const PadMove& m, bool face) noexcept {
    // The turn and the move are applied before any rule is tested, so the frame that leaves a
    // state still moves as that state. When this returns true the caller must stop, or its own
    // tests would overwrite the StateWord just written.
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    Fighter_Steer(a, h, f.turn);
    Move(a, m);
    return (face && FaceRules(a, h, p)) || AttackOrSpin(f, a, h, p);
}

}  // namespace

// ---- The scheme ----------------------------------------------------------------------

u32 PadFighter_Run(const PadScheme& f, const FighterSide& s, PadTable t, u32 index, GuestAddr a) noexcept {
    // The table lies at an offset inside the side's own state set, so one scheme serves different
    // sides. The entries value goes along as the number of routines the index may pick from.
    return Dispatch(s.state_set + f.table[t], f.entries[t], index, a, f.reports[t]);
}

u32 PadFighter_Handler(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // The scheme's own frame: no foe, angle or head mode; the foot anchored.
    Fighter_CopyPads(s.work + offsetof(PadWork, held), s.work + offsetof(PadWork, pressed), s.pad_held, s.pad_pressed);
    PadWorkOf(s).words = a + kFighterViewAt;
    Fighter_Refill(a, f.health);
    // Saved before the state routine and Fighter_Move change the position, so the saved one is
    // where this frame began; PadFighter_Floor passes it to the floor lookup.
    Obj_SavePos(a);
    PadFighter_Run(f, s, kPadMain, O(a).state, a);
    Fighter_Move(a);
    Head_Update(a);
    Obj_UpdateMatrix(a);
    Obj_AnchorFoot(a);
    Fighter_Collide(a);
    // Runs after the state routine, so a cooldown set during this frame is already counted once
    // before the next.
    creature_kit::CountDown(O(a).hit_cooldown);
    return 0;
}

u32 PadFighter_Init(const PadScheme& f, const FighterSide& s, GuestAddr a, u32 first_key) noexcept {
    ObjectRecord& o = O(a);
    o.health = o.max_health = f.health;
    o.flags = 0x0B;
    Model_Setup(a, Fighter_Model(s, 0));
    ObjectRecord& r = O(a);
    r.anim_set = Fighter_Model(s, f.anim_set);
    // The shapes all come from the side's state set: cylinders_b and the spheres at the scheme's
    // offsets, cylinders_a at its very start.
    r.cylinders_b = s.state_set + f.cylinders;
    r.cylinders_a = s.state_set;
    r.hit_spheres = s.state_set + f.spheres;
    PadFighter_SetUpBody(a, f.shadow_x, f.shadow_z, first_key);
    return 0;
}

void PadFighter_SetUpBody(GuestAddr a, u32 shadow_x, u32 shadow_z, u32 first_key) noexcept {
    ObjectRecord& r = O(a);
    // The floor level is taken straight from the starting y, with no floor lookup.
    r.floor_layer = static_cast<i16>(r.y / creature_kit::kFloorDivisor);
    Obj_SetShadow(a, 1, shadow_x, shadow_z);
    O(a).shadow = static_cast<u8>(O(a).shadow | 0x20);
    Head_Reset(a);
    Player_HeadWords(a, 3, 2);
    O(a).zone_part = 0;
    Obj_SetFeet(a, 12, 12);
    Anim_Start(a, 22, first_key, kAnimLoop, 4);
    O(a).state_word = Fighter_StateWord(1, kPadStand, 1);  // Stand already running: no restart
    Obj_UpdateMatrix(a);
    Obj_SavePos(a);
}

u32 PadFighter_Normal(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    // The super is offered at half health or less: with a maximum of 101 the shift gives 50, so 50
    // qualifies and 51 does not. kFlagFullHealth lifts the limit.
    const bool offered = o.health <= (o.max_health >> 1) || Flag_Check(kFlagFullHealth);
    if (offered && o.action != kPadAttackAction && o.step != 4) {
        if (!f.keeps_super_flag) Flag_Set(kFlagSuperRunning, 0);
        if (Combo_Input(s.state_set + f.combo, PadFighter_Pressed(f, s)) != 0) {
            // The super is the attack action entered at step 4, the step the gate above excludes.
            // The dispatch below reads the action byte again, so the attack routine already runs
            // on this frame.
            Fighter_Set(a, Fighter_StateWord(1, kPadAttackAction, 4));
            Kof_Super(a);
        }
    }
    return PadFighter_Run(f, s, kPadAction, O(a).action, a);
}

void PadFighter_Idle(GuestAddr a, u16 held) noexcept { Fighter_Set(a, (held & kFighterFace) ? kFace8 : kStand); }

u32 PadFighter_Stand(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // The pad tests below run on the entry frame too, so Stand can be left on the frame it starts.
    if (Fighter_Enter(a, 22, 0, kAnimLoop | kAnimSlow | kAnimRootMotion, 10)) Fighter_Stop(a);
    else Advance(a);
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (FaceRules(a, h, p) || AttackOrSpin(f, a, h, p)) return 0;
    // Up beats down, down beats left and right, and the taunt needs all four directions released.
    if (h & kPadUp) Forward(a, h);
    else if (h & kPadDown) Fighter_Set(a, kBack);
    else if (h & (kPadLeft | kPadRight)) Fighter_Set(a, kTurn);
    else if (p & kFighterTaunt) Fighter_Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Walk(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // The Face tests are on here and in Turn; Run and Back pass false.
    if (MovingRules(f, s, a, f.walk, true)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (!(h & kPadUp)) Settle(a, h, p);
    else if (h & kPadCancel) Fighter_Set(a, kRun);
    else if (p & kFighterTaunt) Fighter_Set(a, kTaunt);
    return 0;
}

u32 PadFighter_RunState(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    // A face press is ignored while up stays held. Once up is released, Settle can still reach
    // Face8 through PadFighter_Idle if the button is down.
    if (MovingRules(f, s, a, f.run, false)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (!(h & kPadUp)) Settle(a, h, p);
    else if (!(h & kPadCancel)) Fighter_Set(a, kWalk);
    else if (p & kFighterTaunt) Fighter_Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Back(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (MovingRules(f, s, a, f.back, false)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (h & kPadUp) Forward(a, h);
    else if (!(h & kPadDown)) PadFighter_Idle(a, h);
    else if (f.back_hop && (p & kPadCancel)) Fighter_Set(a, Fighter_StateWord(1, kPadBack, 2));
    else if (p & kFighterTaunt) Fighter_Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Turn(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (MovingRules(f, s, a, f.turn_move, true)) return 0;
    const u16 h = PadFighter_Held(f, s), p = PadFighter_Pressed(f, s);
    if (h & kPadUp) Forward(a, h);
    else if (h & kPadDown) Fighter_Set(a, kBack);
    else if (!(h & (kPadLeft | kPadRight))) Fighter_Set(a, kStand);
    else if (p & kFighterTaunt) Fighter_Set(a, kTaunt);
    return 0;
}

u32 PadFighter_Taunt(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        o.step = 1;
        Fighter_Stop(a);
        if (f.taunt_up && (PadFighter_Held(f, s) & kPadUp)) {
            Anim_Start(a, 6, 0, 0, 4);
            // Must follow Fighter_Stop, which clears the local move. This animation starts without
            // kAnimRootMotion, so the forward travel comes from this speed.
            O(a).move[2] = 10;
        } else {
            Anim_Start(a, (Rand8() & 1) ? 4 : 5, 0, kAnimRootMotion, 4);
        }
        return 0;
    }
    if (Advance(a)) PadFighter_Idle(a, PadFighter_Held(f, s));
    return 0;
}

u32 PadFighter_Face(const PadScheme& f, const FighterSide& s, GuestAddr a) noexcept {
    if (Fighter_Enter(a, 0, 0, f.face_flags, 6)) {
        Fighter_Stop(a);
        ScratchBlock angles(8);
        Angles_LookAt(Pos(Fighter_Foe(s, a)), Pos(a), angles[0]);
        // The facing is measured once, on entry. The turn below heads for this stored yaw even if
        // the foe moves meanwhile.
        PadFighterWordsOf(a).face_target = g_i16(angles[2]);
        return 0;
    }
    Advance(a);
    if (Fighter_TurnToYaw(a, PadFighterWordsOf(a).face_target, 250)) Fighter_Set(a, kStand);
    return 0;
}

void PadFighter_Begin(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend, u32 variant) noexcept {
    Anim_Start(a, anim, key, flags, blend);
    Fighter_Stop(a);
    // A variant other than 0 marks the attack as begun, which is how PadFighter_Entry knows not to
    // start it again.
    O(a).variant = static_cast<u8>(variant);
    Fighter_CountAttack();
}

bool PadFighter_Entry(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend) noexcept {
    if (O(a).variant == 0) {
        PadFighter_Begin(a, anim, key, flags, blend, 1);
        return true;
    }
    // Lets the caller return at once on true: only variant 1 gives false and goes on to the
    // attack's own frames.
    return O(a).variant != 1;
}

void PadFighter_Floor(GuestAddr a, u32 mask) noexcept {
    // The height is a zero-extended i16.
    const i32 floor = static_cast<i16>(
        Floor_Height(a + static_cast<u32>(offsetof(ObjectRecord, prev_x)), Pos(a), mask, 0));
    ObjectRecord& o = O(a);
    o.floor_layer = static_cast<i16>(floor / creature_kit::kFloorDivisor);
    // Division truncates toward zero, so a floor of -3450 rests at -3000. Up is negative: a
    // fighter at -3500 comes down to -3300 this frame. From -3100 the step gives -2900, past the
    // rest height, and the second test puts it back to -3000; the two tests must stay in this
    // order.
    const i32 rest = floor / 1000 * 1000;
    if (o.y < rest) o.y = static_cast<i16>(o.y + kRestStep);
    if (o.y > rest) o.y = static_cast<i16>(rest);
}

void PadFighter_Hurt(const PadScheme& f, GuestAddr a, u32 anim, u8 frames) noexcept {
    Anim_Start(a, anim, 0, kAnimRootMotion, 4);
    Fighter_Stop(a);
    ObjectRecord& o = O(a);
    // Saturating: a blow never wraps a low health round to a high one.
    o.health = Health_Less(o.health, Damage_Scale(o.hit_damage));
    // The refill comes between the damage and the test for death, so that test sees the refilled
    // health.
    Fighter_Refill(a, f.health);
    o.foot_mode = 0;
    // Leaves step 0, so PadFighter_Reaction goes on to the animation on the next frame instead of
    // asking for the hurt again.
    o.step = static_cast<u8>(o.step + 1);
    o.hit_marks = 0;
    o.hit_cooldown = frames;
    // Only health below 0 kills; a fighter left with exactly 0 fights on. The StateWord replaces
    // the step set above, and PadFighter_Die starts at action 0.
    if (o.health < 0) {
        o.state_word = Fighter_StateWord(3, 0);
        o.flags &= ~kObjTargetable;
    }
}

namespace {

// At the hurt animation's end: animation 15, step 2.
void GetUp(GuestAddr a, bool untargetable) noexcept {
    if (!Advance(a)) return;
    Anim_Start(a, 15, 0, kAnimRootMotion, 8);
    if (untargetable) O(a).flags &= ~kObjTargetable;
    O(a).step = 2;
}

// At the animation's end: targetable again, Face8 or Stand, the flash frames unless 0.
void Recover(const FighterSide& s, GuestAddr a, u8 flash) noexcept {
    if (!Advance(a)) return;
    O(a).flags |= kObjTargetable;
    O(a).hit_marks = 0;
    PadFighter_Idle(a, Held(s));
    // Without a flash the cooldown keeps whatever PadFighter_Hurt's count has come down to.
    if (flash != 0) O(a).hit_cooldown = flash;
}

}  // namespace

bool PadFighter_Reaction(const FighterSide& s, GuestAddr a, bool get_up, bool untargetable) noexcept {
    // The floor rule runs on every step, even the first, before the caller applies the hurt.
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
            Anim_Start(a, 16, 0, kAnimRootMotion, 8);
            O(a).flags &= ~kObjTargetable;
            Fighter_Stop(a);
            O(a).action = 1;
            break;
        case 1:
            if (!Advance(a)) break;
            Anim_Start(a, 17, 0, 0, 8);
            // Snaps the body to the level PadFighter_Floor found earlier in this same call.
            O(a).y = static_cast<i16>(O(a).floor_layer * creature_kit::kFloorDivisor);
            O(a).action = 2;
            // kBoutEarly raises the flag here and again when animation 17 ends; kBout waits for
            // that end. The game over starts once, because action 2 does not come back here.
            if (end == PadDieEnd::kBoutEarly) Flag_Set(kFlagFighterDone, 1);
            if (end == PadDieEnd::kGameOver) GameOver_Start(0);
            break;
        case 2:
            // Advance stands first in the test so that the animation keeps stepping for kGameOver
            // too.
            if (Advance(a) && end != PadDieEnd::kGameOver) Flag_Set(kFlagFighterDone, 1);
            break;
        default: break;
    }
    return 0;
}

void PadFighter_BlowMatrix(GuestAddr a, GuestAddr matrix, GuestAddr angles) noexcept {
    // With 4096 units to a full turn, 1024 is the quarter turn; the roll stays 0.
    g_set_i16(angles, 1024);
    g_set_i16(angles + 2, O(a).yaw);
    g_set_i16(angles + 4, 0);
    RotMatrixYXZ(angles, matrix);
    Obj_UpdateMatrix(a);
}

i32 PadFighter_HitFoe(const FighterSide& s, GuestAddr a, const u8* parts, u32 kind) noexcept {
    // 40 bytes: the matrix first, then the three angles right behind it.
    ScratchBlock scratch(40);
    const GuestAddr matrix = scratch[0];
    PadFighter_BlowMatrix(a, matrix, scratch[sizeof(GeomMatrix)]);
    i32 result = 0;
    // The count is tested before the list is read, so a list without its 255 stops after
    // kPadMaxParts entries.
    for (u32 i = 0; i < kPadMaxParts && parts[i] != 255; ++i) {
        // A part the body lacks is a miss: nothing is read for it.
        const GuestAddr part = Fighter_Part(a, parts[i]);
        // Each part overwrites the result: if the first of two parts hits and the second misses,
        // the caller gets 0, though both were tested.
        result = part != 0 ? Kof_HitFoe(matrix, part + static_cast<u32>(offsetof(PartRecord, x)), kind, s.foe_slot) : 0;
    }
    return result;
}
