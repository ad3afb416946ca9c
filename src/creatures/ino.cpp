// The Ino family: start-up, frame hooks, the decision, the acts, the bites,
// the damage step, the reactions and the deaths (see the header; the holds
// are in ino_holds.cpp).
#include "creatures/ino.h"

#include <algorithm>
#include <cstdlib>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/ptera.h"
#include "creatures/scoring.h"
#include "gfx/core/motion_math.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/effect_object.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"

using namespace creature_kit;

namespace {

constexpr u32 kFloorMask = 64;
constexpr u32 kTurning = 1u << 13;   // flags bit 13 while the turn animation runs
constexpr u32 kWallTest = 1u << 12;  // flags bit 12 around the wall test
constexpr GuestAddr kInoProp = 0x65EC58;
constexpr u16 kPlayerDown = 1u << 1;  // the player's +0x174 bit 1: he lies after a knock-down

InoView& V(GuestAddr a) noexcept { return InoAt(a); }
u32& Own(GuestAddr a) noexcept { return V(a).view.own_bits; }
// Changes a bit of this Ino's own word. CBit below takes no object: it changes the creature bits,
// so a bit put there by one Ino is seen by the others.
void Bit(GuestAddr a, u32 b, bool on) noexcept { Own(a) = on ? (Own(a) | b) : (Own(a) & ~b); }
void CBit(u32 b, bool on) noexcept { CreatureBits_Put(on ? (CreatureBits() | b) : (CreatureBits() & ~b)); }
i64 Dist(GuestAddr a) noexcept { return O(a).zone_distance; }
// Signed angle between the yaw and the direction to the steering point. A full turn is 4096 units,
// so 1024 is a quarter turn and 256 is 22.5 degrees.
i32 Aim(GuestAddr a) noexcept { return Angle_DiffTo(Pos(a), Steer(a), O(a).yaw); }
i32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }
void Set(GuestAddr a, u32 state_word) noexcept { O(a).state_word = state_word; }
// Takes the attack token before the state changes. Whoever leaves such a state must give it back
// with Enemy_BiteOff, as BiteAct, Ino_Damage, Ino_Fall and Removal do.
void TakeToken(GuestAddr a, u32 state_word) noexcept {
    Enemy_BiteOn(a);
    Set(a, state_word);
}
void TurnToAim(GuestAddr a, i32 step) noexcept { Obj_TurnToPoint(a, step, Steer(a)); }
// Only sets the bit, for frames first to last inclusive. Taking it off is left to ClearWindow and
// Ino_Damage, so an act has to call this in each frame of its window.
void Window(GuestAddr a, i32 first, i32 last) noexcept {
    if (Frame(a) >= first && Frame(a) <= last) Own(a) |= kInoWindow;
}
// The mask keeps the result in 0 to 4095 for negative sums too: 100 turned by -200 gives -100,
// which becomes 3996.
void YawBy(i16& yaw, i32 by) noexcept { yaw = static_cast<i16>((yaw + by) & 4095); }
// The first model part's yaw and the body's turned by the amounts.
void TurnBody(GuestAddr a, i32 part_by, i32 body_by) noexcept {
    ObjectRecord& o = O(a);
    if (o.parts != 0) YawBy(g_ref<PartRecord>(o.parts).yaw, part_by);
    YawBy(o.yaw, body_by);
}
void LieDown(GuestAddr a) noexcept {
    // The 90 frames are what step 2 of Ino_Down waits for before it starts the get-up.
    V(a).lying_timer = 90;
    Set(a, kInoLyingDown);
    Own(a) |= kInoLying;
}

// ---- Frame hooks -------------------------------------------------------------------

// The flash of stage 8 room 11, the fall test and the kept position.
void BeforeMain(GuestAddr a) noexcept {
    ObjectRecord& o = O(a);
    InoView& v = V(a);
    const GameState& gs = Gs();
    // Renewed on each call while the flag is set, so the cool-down cannot run out in that room.
    if (gs.progress.stage == 8 && gs.progress.room == 11 && Flag_Check(kFlagTRexDown)) o.hit_cooldown = 4;
    const bool falling = o.state == 1 && o.action == 4;
    // Y grows downwards, so a y smaller than the floor height means there is a drop below the
    // feet. A dying Ino (state 3) is tested although its targetable bit is already off; an Ino in
    // the fall act is left out, or the fall would start again each frame.
    if (((o.flags & kObjTargetable) && !falling) || o.state == 3) {
        if (o.y < static_cast<i16>(Floor_Height(Pos(a), Pos(a), kFloorMask, 0))) {
            o.flags &= ~kObjTargetable;
            // The old action and state must be kept before Set overwrites the word: Ino_Fall reads
            // fall_state to tell a hit or dying Ino from one that simply stepped off.
            v.fall_action = o.action;
            v.fall_state = o.state;
            Set(a, kInoFall);
        }
    }
    // The state is read again because the test above may have just started a fall. In that frame
    // the position is not saved, so saved still holds the last place with floor under it, which
    // Ino_Fall takes as the ledge.
    if (!(o.state == 1 && o.action == 4)) {
        v.saved[0] = o.x;
        v.saved[1] = o.y;
        v.saved[2] = o.z;
    }
}

// Pairs with Timers, which takes the bit off again; removing one hook without the other would
// leave the bit wrong outside the wall test.
void WallTestOn(GuestAddr a) noexcept { O(a).flags |= kWallTest; }

void Timers(GuestAddr a) noexcept {
    // Several rules wait for an exact value of these counters: Ino_ThinkWait acts on a think_delay
    // of 1, and the roar, turn, stagger and prop rules need 0. lying_damage is a sum of damage,
    // not a time; counting it down makes hits that come far apart add up to less.
    InoView& v = V(a);
    O(a).flags &= ~kWallTest;
    Ptera_Timer(a);
    CountDown(v.lying_damage);
    CountDown(O(a).think_delay);
    CountDown(v.roar_cd);
    CountDown(v.turn_cd);
    CountDown(v.stagger_cd);
    CountDown(v.lying_timer);
    CountDown(v.prop_cd);
}

// An Ino far from the player outside the hidden zone leaves a story room.
void Removal(GuestAddr a) noexcept {
    if (Pos_Hidden(Pos(a)) != 0 || Gs().game_type != 0 || Dist(a) <= 10000) return;
    // The player's struggle and the token are cleared first, because once Enemy_Remove has run no
    // act of this Ino is left to do it.
    PlayerWorkOf(PlayerObj()).struggle = 0;
    Enemy_BiteOff(a);
    Enemy_Remove(a);
}

// Takes off the shared bit that Ino_Dead sets, so that a later death starts its animation at key 0
// again instead of key 3.
void Disabled(GuestAddr) noexcept { CBit(kCreatureInoDying, false); }

void ClearWindow(GuestAddr a) noexcept { Own(a) &= ~kInoWindow; }

}  // namespace

// The tables stand in the order main, think, act, hit, die, attack-hit. The main table is indexed
// by the state and the others by the action, so the 9 here must agree with the nine entries of
// each list written at kInoMain below. The hooks and offsets are how the shared creature code
// reaches what is particular to an Ino.
constexpr CreatureFamily kInoFamily{.name = "Ino",
                                    .kind = 14,
                                    .tables = {kInoMain, kInoThink, kInoAct, kInoHitTab, kInoDieTab, kInoAttackHit},
                                    .actions = 9,
                                    .hit_entries = 9,
                                    .character_flag = kInoViewAt + offsetof(InoView, character),
                                    .head_limit = 1280,
                                    .head = HeadAim::kAngle,
                                    .floor_level = true,
                                    .token_release = true,
                                    .prev_state = kPrevStateAt,
                                    .before_main = BeforeMain,
                                    .after_matrix = WallTestOn,
                                    .timer = Timers,
                                    .after_attack = Removal,
                                    .removal = Disabled,
                                    .normal_extra = ClearWindow,
                                    .reports = VSN_CREATURE_REPORTS("Ino")};

// This and the next three routines only hand the family description to the shared code, which
// comes back through the tables and hooks.
u32 Ino_Handler(u32 ino) noexcept {
    Creature_FrameOf(ino, kInoFamily);
    return 0;
}

u32 Ino_Normal(u32 ino) noexcept {
    Creature_Normal(ino, kInoFamily);
    return 0;
}

u32 Ino_Hit(u32 ino) noexcept {
    Creature_Hit(ino, kInoFamily);
    return 0;
}

u32 Ino_Die(u32 ino) noexcept {
    Creature_Die(ino, kInoFamily);
    return 0;
}

// ---- Start-up ----------------------------------------------------------------------

u32 Ino_Init(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    const bool story = Gs().game_type == 0;
    // In the story it is drawn only inside the hidden zone (bit 2).
    o.flags = story ? (kObjActive | kObjViewTest | kObjTargetable) : (kObjActive | kObjVisible | kObjTargetable);
    Creature_SetHp(ino, kInoFamily.kind);
    o.cylinders_b = kInoCylinders;
    o.cylinders_a = kInoBody;
    o.hit_spheres = kInoSpheres;
    MoveZero(ino);
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    o.zone_part = 0;
    Model_Setup(ino, kInoModel);
    o.anim_set = kInoAnims;
    Start(ino, 0, 0, 1, 5);
    Obj_SetShadow(ino, 1, 8096, 15096);
    Head_Reset(ino);
    o.head_part = 3;
    o.head_160 = 2;
    o.pitch_step = 96;
    o.yaw_step = 128;
    o.pitch_limit = 0;
    o.yaw_limit = 512;
    o.look_slot = 0;
    o.look_part = story ? 7 : 0;
    Own(ino) |= kInoLooks;
    // Moves the state off main entry 0, which is this routine, so the start-up does not run again
    // in the next frame.
    o.state_word = kInoWait;
    o.shadow |= 0x20;
    Obj_UpdateMatrix(ino);
    Obj_SavePos(ino);
    return 0;
}

// ---- The decision ----------------------------------------------------------------

// The first choice ends the decision: a later rule of the same call would
// otherwise overwrite it (a Roar after an Eat, with the token taken).
u32 Ino_Decide(GuestAddr ino) noexcept {
    const ObjectRecord& o = O(ino);
    const InoView& v = V(ino);
    // Returns 1 when a new state was set, which tells the think routines to leave the state word
    // alone, and 0 when the current act goes on.
    const i32 a = Aim(ino);
    const i64 f = Dist(ino);
    if (o.zone_heading == 0 && std::abs(a) < 256) {
        // With the token free the order is roar, close bites, long bite, then the rules for a
        // player lying down. With the token taken only a roar is possible, since it needs no
        // token.
        if (!Token()) {
            // R8() comes before the roar_cd test, so a random value is used up even while the roar
            // is cooling down. Swapping the two would change the values later draws get. The draw
            // passes for 16 of 256 byte values.
            if (f > 4000 && f <= 5999 && R8() <= 15 && v.roar_cd == 0) {
                Set(ino, kInoRoar);
                return 1;
            }
            if (v.cooldown == 0) {
                if (f < 3000) {
                    // Two draws in a row: half the time Eat, then half of the rest Bite, so a
                    // quarter of the time neither is chosen and the rules below are tried.
                    if ((R8() & 0x80) == 0) {
                        TakeToken(ino, kInoEat);
                        return 1;
                    }
                    if ((R8() & 0x80) == 0) {
                        TakeToken(ino, kInoBite);
                        return 1;
                    }
                }
                // No draw here: at 5501 to 6499 and within 64 units (about 5.6 degrees) of the
                // aim, Bite2 is certain once the cool-down is 0.
                if (f >= 5501 && f <= 6499 && std::abs(a) < 64) {
                    TakeToken(ino, kInoBite2);
                    return 1;
                }
            }
            if (O(PlayerObj()).hit_marks & kPlayerDown) {
                // Compares the two yaws, not the direction to the player: Pounce needs both to
                // face nearly the same way, within 96 units or about 8 degrees, at a distance of
                // 3501 to 3999.
                const i32 b = Angle_Diff(o.yaw, O(PlayerObj()).yaw);
                if (f > 3500 && f < 4000 && Flag_Check(kFlagNoGrabAttacks) == 0 && std::abs(b) < 96) {
                    TakeToken(ino, kInoPounce);
                    return 1;
                }
                if (f <= 5999 && R8() < 64 && v.roar_cd == 0) {
                    Set(ino, kInoRoar);
                    return 1;
                }
            }
        } else if (f <= 5999 && (R8() & 0x80) == 0 && v.roar_cd == 0) {
            Set(ino, kInoRoar);
            return 1;
        }
    }
    // Ino_Turn sets this to 150 when it starts, so turns cannot follow one another at once.
    if (v.turn_cd != 0) return 0;
    // Bit 24 of the word becomes variant 1, the left turn. Beyond a quarter turn the distance does
    // not matter; nearer than 3000, 256 units are enough. An aim of -1100 turns left anywhere, an
    // aim of 600 turns right at 2500, and at 3500 it gives no turn and the result is 0.
    if (a < -1024) {
        Set(ino, kInoTurn | 1u << 24);
    } else if (a > 1024) {
        Set(ino, kInoTurn);
    } else if (f <= 2999 && std::abs(a) >= 256) {
        Set(ino, kInoTurn | (a < 0 ? 1u : 0u) << 24);
    } else {
        return 0;
    }
    return 1;
}

// ---- Think -------------------------------------------------------------------------

u32 Ino_ThinkWait(u32 ino) noexcept {
    const ObjectRecord& o = O(ino);
    const i64 f = Dist(ino);
    // The spawn delay passes through 1 just before it ends, so this branch gives one chance for
    // the ambush; normal thinking starts at 0.
    if (o.think_delay == 1) {
        // An ambush at the end of the spawn delay.
        if (f <= 2999) TakeToken(ino, kInoBite);
        return 0;
    }
    // Step 0 means that Ino_Wait has not started its animation yet, and a decision now would skip
    // that start.
    if (o.think_delay != 0 || o.step == 0) return 0;
    if (Ino_Decide(ino) != 0) return 0;
    // Walk starts at 2999 or less and Ino_ThinkWalk ends it only at 4001 or more. The gap keeps
    // the Ino from switching between the two states: at 3500 it stays in whichever it is in.
    if (f > 2999 || o.zone_heading != 0) {
        TurnToAim(ino, 30);
    } else {
        Set(ino, kInoWalk);
    }
    return 0;
}

u32 Ino_ThinkWalk(u32 ino) noexcept {
    if (O(ino).step == 0 || Ino_Decide(ino) != 0) return 0;
    if (Dist(ino) < 4001) {
        TurnToAim(ino, 30);
    } else {
        Set(ino, kInoWait);
    }
    return 0;
}

u32 Ino_ThinkRoar(u32 ino) noexcept {
    TurnToAim(ino, 30);
    return 0;
}

u32 Ino_ThinkFall(u32 ino) noexcept {
    // The ledge is filled in by step 0 of Ino_Fall, so before that there is no valid point to turn
    // to.
    if (O(ino).step != 0) Obj_TurnToPoint(ino, 70, ino + kInoViewAt + offsetof(InoView, ledge));
    return 0;
}

u32 Ino_ThinkBite(u32 ino) noexcept {
    // Serves both bites. Bite's window opens at frame 14, so it still follows the aim for the
    // window's first six frames; Bite2's opens at 21, when its direction is already fixed.
    if (Frame(ino) < 20) TurnToAim(ino, 30);
    return 0;
}

u32 Ino_ThinkGrab(u32 ino) noexcept {
    // The turning stops once Eat or Pounce goes past step 1.
    if (O(ino).step <= 1) TurnToAim(ino, 30);
    return 0;
}

// ---- Act ---------------------------------------------------------------------------

namespace {

// Step 0 of most acts: still, the animation started, the head's permission.
void Begin(GuestAddr a, u32 anim, u32 flags, i32 blend, bool looks) noexcept {
    O(a).step = 1;
    MoveZero(a);
    Start(a, anim, 0, flags, blend);
    Bit(a, kInoLooks, looks);
}

// A bite: its window, then the token given back and Wait.
void BiteAct(GuestAddr a, u32 anim, i32 first, i32 last) noexcept {
    if (O(a).step == 0) {
        Begin(a, anim, 64, 10, false);
        return;
    }
    const bool ended = Advance(a);
    // Tested after Advance, so it is the frame just reached that counts. The end is handled last,
    // and gives the token back before Wait can decide on another attack.
    Window(a, first, last);
    if (ended) {
        Enemy_BiteOff(a);
        Set(a, kInoWait);
    }
}

}  // namespace

u32 Ino_Wait(u32 ino) noexcept {
    if (O(ino).step == 0) {
        Begin(ino, 0, 65, 10, true);
        return 0;
    }
    // Wait has no end of its own; Ino_ThinkWait, through its own rules or Ino_Decide, sets the
    // next state.
    Advance(ino);
    return 0;
}

u32 Ino_Walk(u32 ino) noexcept {
    InoView& v = V(ino);
    if (O(ino).step == 0) {
        Begin(ino, 5, 9, 20, true);
        v.back_off = 0;
        return 0;
    }
    Advance(ino);
    v.back_off = static_cast<i16>(v.back_off + 1);
    // Counts the frames spent on the retreat. The speed is set for 120 frames; if Ino_ThinkWalk
    // has not seen a distance of 4001 by then, the 121st takes the token and attacks with Bite2.
    if (v.back_off <= 120) {
        SpeedToward(ino, 20, -15);
    } else {
        TakeToken(ino, kInoBite2);
    }
    return 0;
}

u32 Ino_Roar(u32 ino) noexcept {
    if (O(ino).step == 0) {
        Begin(ino, 1, 64, 10, false);
        // Set at the start, so the 120 frames include the roar itself.
        V(ino).roar_cd = 120;
        return 0;
    }
    const bool ended = Advance(ino);
    Window(ino, 14, 49);
    if (ended) Set(ino, kInoWait);
    return 0;
}

u32 Ino_Turn(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    InoView& v = V(ino);
    const bool left = o.variant == 1;
    if (o.step == 0) {
        Begin(ino, 3 + (left ? 1 : 0), 64, 2, false);
        o.flags |= kTurning;
        v.turn_made = 0;
        v.turn_cd = 150;
        // The part of the aim beyond or short of a quarter turn, spread over 46 steps. An aim of
        // 1484 to the right gives (1484 - 1024) / 46 = 10 a frame; an aim of 600 gives -424 / 46 =
        // -9, turning the body back a little while the animation runs.
        v.turn_step = static_cast<i16>((Aim(ino) - (left ? -1024 : 1024)) / 46);
        return 0;
    }
    const bool ended = Advance(ino);
    YawBy(o.yaw, v.turn_step);
    // While the animation runs its own turn is not in the body's yaw. This keeps an estimate of
    // it, 33 units a frame, so that Ino_Damage can add it when a hit cuts the turn short: after 20
    // frames to the left it is -660.
    v.turn_made = static_cast<i16>(v.turn_made + (left ? -33 : 33));
    if (ended) {
        o.flags &= ~kTurning;
        v.turn_made = 0;
        // Moves the finished turn from the first model part to the body. The two amounts are
        // opposite, so the pose does not jump when animation 0 takes over.
        TurnBody(ino, left ? 1536 : -1536, left ? -1536 : 1536);
        Anim_Set(ino, 0, 0, 1, 10);
        Set(ino, kInoWait);
    }
    return 0;
}

u32 Ino_Fall(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    InoView& v = V(ino);
    if (o.step == 0) {
        Begin(ino, 28, 64, 10, false);
        v.fall_accel = 30;
        // The copy is needed before the drift starts: drift direction and turning are both
        // measured from this point.
        for (u32 i = 0; i < 3; ++i) v.ledge[i] = v.saved[i];
        Obj_TurnToPoint(ino, 70, ino + kInoViewAt + offsetof(InoView, ledge));
        v.drift_speed = 200;
        return 0;
    }
    // Away from the ledge, slowing, while the fall gathers speed.
    const GuestAddr s = Scratch_Alloc(16);
    // The first 8 bytes take a vector of drift_speed along z, the second 8 its copy rotated to
    // point from the ledge to the Ino. The result is copied to v.drift before the scratch space is
    // given back.
    g_set_i16(s + 0, 0);
    g_set_i16(s + 2, 0);
    g_set_i16(s + 4, v.drift_speed);
    Vec_RotY(s + 8, s, static_cast<i32>(Angle_XZ(ino + kInoViewAt + offsetof(InoView, ledge), Pos(ino))));
    for (u32 i = 0; i < 3; ++i) v.drift[i] = g_i16(s + 8 + 2 * i);
    Scratch_Free(16);
    // Falls from 200 to 0 in 50 frames, after which the Ino drops straight down.
    if (v.drift_speed > 0) v.drift_speed = static_cast<i16>(v.drift_speed - 4);
    o.x = static_cast<i16>(o.x + v.drift[0]);
    o.z = static_cast<i16>(o.z + v.drift[2]);
    Advance(ino);
    o.move[1] = static_cast<i16>(o.move[1] + v.fall_accel);
    // The fall ends when y passes 0, not at the floor height that BeforeMain measured. Until then
    // the routine returns here, so everything below runs once.
    if (o.y < 1) return 0;
    PlayerWorkOf(PlayerObj()).struggle = 0;
    Enemy_BiteOff(ino);
    Se_Play(ino, 101);
    const GuestAddr e = K2_AllocBack();
    // With no free slot the result is 0 and only the effect is left out; scoring and removal still
    // follow.
    if (e != 0) {
        EffectObject& sp = g_ref<EffectObject>(e);
        sp.type = 21;
        sp.look = 5;
        sp.size_x = 60;
        sp.size_y = 80;
        sp.x = o.x;
        sp.y = -800;
        sp.z = o.z;
        sp.r = 255;
        sp.g = 48;
        sp.b = 16;
    }
    // A hit or dying Ino not yet scored scores as it goes.
    if ((v.fall_state == 2 || v.fall_state == 3) && !(Own(ino) & kInoScored)) {
        Score_Kill(ino);
        o.flags |= kObjDisableRequest;
    } else {
        Enemy_Remove(ino);
    }
    return 0;
}

u32 Ino_Bite(u32 ino) noexcept {
    BiteAct(ino, 12, 14, 24);
    return 0;
}

u32 Ino_Bite2(u32 ino) noexcept {
    BiteAct(ino, 6, 21, 36);
    return 0;
}

u32 Ino_BiteHit(u32 ino) noexcept {
    Flyer_StrikeHit(ino, 0x65DAC0, 0x65EEE8, 180, 120);
    return 0;
}

u32 Ino_Bite2Hit(u32 ino) noexcept {
    Flyer_StrikeHit(ino, 0x65D5DC, 0x65EE64, 200, 160);
    return 0;
}

// ---- The damage step ---------------------------------------------------------------

u32 Ino_Damage(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    InoView& v = V(ino);
    const u32 weapon = o.hit_kind;
    const i32 kind = o.knock_class;
    // 1. The damage, unsigned 16-bit and saturating.
    u32 d = o.hit_damage;
    // The steps work on whole numbers in this order, each rounding down. A hit of 101 becomes 151
    // in the fight window, 37 in the eat window and 18 for weapon 1. Raising 50000 by half gives
    // 75000, which is held at 65535 so that it fits the 16-bit field.
    if (o.fight_flags & kFightWindow) d = std::min<u32>(d + d / 2, 0xFFFF);
    if (Own(ino) & kInoEatWindow) d /= 4;
    if (weapon == 1 || weapon == 2 || weapon == 9 || weapon == 16 || weapon == 17) d /= 2;
    if (weapon == 4 && (Own(ino) & kInoLying)) d = std::min<u32>(d * 2, 0xFFFF);
    if (kind == 4) d /= 2;
    o.hit_damage = static_cast<u16>(d);
    bool counts = false;
    if (Own(ino) & kInoLying) {
        // 2. Lying: every hit counts; enough of them make a hard hit.
        Bit(ino, kInoHardHit, false);
        // Needs more than a third of the full health: with 900, a total of 300 is not enough and
        // 301 makes the hard hit, after which the sum starts again.
        v.lying_damage += static_cast<i32>(d);
        if (v.lying_damage > o.max_health / 3) {
            v.lying_damage = 0;
            Bit(ino, kInoHardHit, true);
        }
        // The last match wins, so weapon 4 gives Hit8 whatever the knock class is.
        Set(ino, kInoHit5);
        if (kind == 3) Set(ino, kInoHit6);
        if (kind == 4) Set(ino, kInoHit7);
        if (weapon == 4) Set(ino, kInoHit8);
        counts = true;
    } else {
        // 3. Standing: each later rule overrides the one before.
        o.state_word = v.prev_state;
        if (static_cast<u16>(o.hit_flags) & kHitFlagProp) {
            // Stagger does not set counts, so it interrupts the Ino without taking health. Further
            // prop shots only renew the 40 frames, which holds Ino_Stagger in its step 2 for
            // longer.
            if (v.stagger_cd == 0) Set(ino, kInoStagger);
            v.stagger_cd = 40;
        }
        // Each reaction set through here makes the hit cost health and clears the stagger's wait.
        auto react = [&](u32 state_word) {
            v.stagger_cd = 0;
            Set(ino, state_word);
            counts = true;
        };
        if (Own(ino) & kInoWindow) react(kInoFlinch);
        if (kind == 3) react(kInoFlinch);
        if (Own(ino) & kInoEatWindow) react(kind == 3 ? kInoKnock : kInoFlinch);
        if (weapon == 19) {
            react(kInoDown);
            Own(ino) |= kInoLying;
        }
        const u8 character = Gs().progress.character;
        if (character == 3 || character == 4 || character > 6) {
            // The action chosen here also picks the death below. A blow greater than the health
            // left uses Flinch, action 1, which leads to Ino_Dead; Down, action 4, would lead to
            // Ino_DeadDown.
            if (o.health < static_cast<i32>(d)) {
                react(kInoFlinch);
            } else {
                react(kInoDown);
                Own(ino) |= kInoLying;
            }
        }
    }
    const bool prop = (static_cast<u16>(o.hit_flags) & kHitFlagProp) != 0;
    // State 2 at step 0 is a reaction that was set just now. A restored reaction already under way
    // has a later step and is not started again.
    if (!(o.state == 2 && o.step == 0)) {
        // 4. No fresh reaction: it bleeds, and no health goes.
        static constexpr GuestAddr kBlood[3] = {0x65DCF8, 0x65E888, 0x65E8B4};
        o.hit_cooldown = 10;
        Effect_Attach(ino, kBlood[R8() % 3]);
        if (prop && v.prop_cd == 0) {
            Prop_Attach(ino, kInoProp);
            v.prop_cd = 10;
        }
    } else {
        // 5. A fresh reaction lets go; a counting one takes the health.
        Player_Release(ino);
        Enemy_BiteOff(ino);
        MoveZero(ino);
        Own(ino) &= ~(kInoEatWindow | kInoWindow);
        if (v.turn_made != 0) {
            // Keeps the direction the cut-off turn had reached; without it the body would snap
            // back towards where the turn began.
            YawBy(o.yaw, v.turn_made);
            v.turn_made = 0;
        }
        if (prop) Prop_Attach(ino, kInoProp);
        if (counts) {
            if (o.fight_flags & kFightWindow) Score_Event(ino);
            o.health = HpLess(o.health, d);
            o.hit_cooldown = kind == 4 ? 5 : 10;
            // Health of exactly 0 does not kill; only a value below 0 does. The action stays in
            // the second byte, so the die table's entry matches the reaction just chosen.
            if (o.health < 0) {
                o.flags &= ~kObjTargetable;
                o.health = -1;
                o.state_word = 3u | static_cast<u32>(o.action) << 8;
                Score_Kill(ino);
                Own(ino) |= kInoScored;
            }
        }
    }
    // 6. The main entry of the state the damage left.
    Creature_Run(ino, kInoFamily, kTabMain, o.state);
    return 0;
}

// ---- Reactions ---------------------------------------------------------------------

namespace {

// A reaction's start: the animation and the effect, then step 1.
void React(GuestAddr a, u32 anim, u32 key, u32 flags, i32 blend, GuestAddr effect) noexcept {
    Start(a, anim, key, flags, blend);
    Effect_Attach(a, effect);
    O(a).step = 1;
}

void GetUp(GuestAddr a) noexcept {
    // Starts the same animation 26 as Ino_Down does when its lying time is over, so both ways of
    // getting up look alike.
    Start(a, 26, 0, 64, 10);
    Set(a, kInoGetUp);
}

// A floored hit: its animation, then the get-up at its end.
void FlooredHit(GuestAddr a, u32 anim, GuestAddr effect) noexcept {
    if (O(a).step == 0) {
        React(a, anim, 0, 64, 0, effect);
    } else if (Advance(a)) {
        GetUp(a);
    }
}

}  // namespace

u32 Ino_Flinch(u32 ino) noexcept {
    if (O(ino).step == 0) {
        // The shared bit tells that another reaction is already running; this one then starts at
        // key 3, which keeps two Inos hit together from moving in step.
        React(ino, 18, (CreatureBits() & kCreatureInoReacting) ? 3 : 0, 64, 0, 0x65DD24);
        CBit(kCreatureInoReacting, true);
    } else if (Advance(ino)) {
        Set(ino, kInoWait);
        CBit(kCreatureInoReacting, false);
    }
    return 0;
}

u32 Ino_Knock(u32 ino) noexcept {
    if (O(ino).step == 0) {
        React(ino, 27, 0, 64, 0, 0x65E58C);
    } else if (Advance(ino)) {
        // The knock animation turns the model a quarter turn; that is moved into the body's yaw
        // before the lying animation replaces it.
        TurnBody(ino, -1024, 1024);
        Anim_Set(ino, 17, 0, 65, 5);
        LieDown(ino);
    }
    return 0;
}

// Step 2 in the order written: the cool-down test, the turn, then the draw
// that starts the stagger again, in every frame of the step.
u32 Ino_Stagger(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    switch (o.step) {
        case 0:
            Start(ino, 14, 0, 64, 10);
            o.step = 1;
            break;
        case 1:
            TurnToAim(ino, 30);
            if (Advance(ino)) {
                o.step = 2;
                Start(ino, 15, 0, 65, 10);
            }
            break;
        case 2:
            Advance(ino);
            if (V(ino).stagger_cd == 0) {
                o.step = 3;
                Start(ino, 16, 0, 64, 10);
            }
            TurnToAim(ino, 15);
            // Comes after the cool-down test, so a draw of 0 to 15 also overrides the step 3 set
            // just above.
            if (R8() <= 15) o.step = 0;
            break;
        default:
            if (Advance(ino)) Set(ino, kInoWait);
            break;
    }
    return 0;
}

u32 Ino_Down(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    switch (o.step) {
        case 0:
            if (CreatureBits() & kCreatureInoReacting) {
                React(ino, 19, 1, 64, 0, 0x65DEB8);
            } else {
                React(ino, 19, 0, 64, 5, 0x65DEB8);
            }
            CBit(kCreatureInoReacting, true);
            break;
        case 1:
            if (Advance(ino)) {
                o.step = 2;
                Start(ino, 17, 0, 65, 5);
                // Gives 90 to 121 frames on the ground.
                V(ino).lying_timer = static_cast<i16>((R8() & 31) + 90);
                CBit(kCreatureInoReacting, false);
            }
            break;
        case 2:
            Advance(ino);
            if (V(ino).lying_timer == 0) {
                o.step = 3;
                Start(ino, 26, 0, 64, 10);
            }
            break;
        default: {
            const bool ended = Advance(ino);
            // From this frame of the get-up Ino_Damage uses its standing rules again, although the
            // animation still has some way to go.
            if (Frame(ino) == 22) Bit(ino, kInoLying, false);
            if (ended) Set(ino, kInoWait);
            break;
        }
    }
    return 0;
}

u32 Ino_Hit5(u32 ino) noexcept {
    if (O(ino).step == 0) {
        React(ino, 23, 0, 64, 0, 0x65E1E8);
        // Replaces the 5 or 10 that Ino_Damage has just set, since that routine runs the reaction
        // last.
        if (Own(ino) & kInoHardHit) O(ino).hit_cooldown = 30;
        return 0;
    }
    const bool ended = Advance(ino);
    if (ended || (Frame(ino) >= 16 && (Own(ino) & kInoHardHit))) GetUp(ino);
    return 0;
}

u32 Ino_Hit6(u32 ino) noexcept {
    FlooredHit(ino, 24, 0x65E2B4);
    return 0;
}

u32 Ino_Hit7(u32 ino) noexcept {
    if (O(ino).step == 0) {
        static constexpr GuestAddr kEffects[3] = {0x65E0EC, 0x65E118, 0x65E16C};
        // One draw picks both the animation, 20 to 22, and the effect that belongs to it.
        const u32 n = R8() % 3;
        React(ino, 20 + n, 0, 64, 0, kEffects[n]);
    } else if (Advance(ino)) {
        GetUp(ino);
    }
    return 0;
}

u32 Ino_Hit8(u32 ino) noexcept {
    FlooredHit(ino, 25, 0x65E448);
    return 0;
}

// ---- Deaths ------------------------------------------------------------------------

namespace {

void Drop(GuestAddr a) noexcept { Prop_SpawnC(0, Pos(a), 2, 40, 1, 0); }

// The body at rest: walls and objects off, the layers assigned, next step.
void Rest(GuestAddr a) noexcept {
    O(a).flags |= kObjNoWalls | kObjNoObjTest;
    Layers_Assign();
    // Counts up instead of setting a number because the callers differ: Ino_Dead goes from 1 to 2
    // and LyingDead from 2 to 3, each the step where its fade begins.
    O(a).step = static_cast<u8>(O(a).step + 1);
}

// The lying-dead loop of DeadDown and DeadFire (step 2), then the fade.
void LyingDead(GuestAddr a) noexcept {
    if (O(a).step == 2) {
        const bool ended = Advance(a);
        if (Frame(a) == 10) Drop(a);
        if (ended) Rest(a);
    } else if (O(a).step >= 3) {
        Obj_DeathFade(a);
    }
}

void ToLyingDead(GuestAddr a) noexcept {
    Start(a, 29, 0, 72, 10);
    O(a).step = 2;
}

}  // namespace

u32 Ino_Dead(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    if (o.step == 0) {
        React(ino, 28, (CreatureBits() & kCreatureInoDying) ? 3 : 0, 64, 20, 0x65E9D4);
        CBit(kCreatureInoDying, true);
        Bit(ino, kInoLooks, false);
    } else if (o.step == 1) {
        const bool ended = Advance(ino);
        if (Frame(ino) == 45) Drop(ino);
        if (ended) Rest(ino);
    } else {
        Obj_DeathFade(ino);
    }
    return 0;
}

u32 Ino_DeadDown(u32 ino) noexcept {
    if (O(ino).step == 0) {
        React(ino, 24, 0, 68, 2, 0x65E2B4);
        Bit(ino, kInoLooks, false);
    } else if (O(ino).step == 1) {
        Advance(ino);
        // Leaves the floored-hit animation after frame 22 without waiting for its end.
        if (Frame(ino) > 22) ToLyingDead(ino);
    } else {
        LyingDead(ino);
    }
    return 0;
}

// The burning death fades from its first frame.
u32 Ino_DeadFire(u32 ino) noexcept {
    // Must stay ahead of the step changes. LyingDead fades from step 3 on, so this covers steps 0
    // to 2 and the fade runs once a frame, also in the frame where Rest raises the step from 2 to
    // 3.
    if (O(ino).step < 3) Obj_DeathFade(ino);
    if (O(ino).step == 0) {
        React(ino, 25, 0, 64, 0, 0x65E448);
        Bit(ino, kInoLooks, false);
    } else if (O(ino).step == 1) {
        if (Advance(ino)) ToLyingDead(ino);
    } else {
        LyingDead(ino);
    }
    return 0;
}

// ---- Data and routine table --------------------------------------------------------

VSN_IMAGE_TABLES(creatures_ino) {
    // 12-byte shape entries {x, y, z, radius, half-height, part | link << 8};
    // the body list's one entry carries link 1 as given (the wall test reads
    // one entry).
    b.halves(kInoCylinders, {0, 0, 0, 500, 500, 2 | 1 << 8, 0, 0, 300, 500, 500, 1 | 1 << 8, 0, 200, 0, 500, 500, 0});
    b.halves(kInoBody, {0, 0, 0, 500, 500, 0 | 1 << 8});
    b.halves(kInoSpheres, {0, 0, 0, 600, 600, 2 | 1 << 8, 0, 200, 200, 600, 600, 0});
    constexpr u32 N = rid::Nothing;
    // One run of ids: five main entries, then nine for each other table, so adding or dropping one
    // shifts all that follow. N holds the place of an action with nothing to do, such as think
    // entry 3, as Ino_Turn steers itself. Both bites share a think routine, and the die entries
    // follow the hit actions: 1 to 3 die standing, 4 to 7 on the ground, 8 by fire.
    b.ids(kInoMain, {rid::Ino_Init, rid::Ino_Normal, rid::Ino_Hit, rid::Ino_Die, rid::Generic_Step,
                     // think
                     rid::Ino_ThinkWait, rid::Ino_ThinkWalk, rid::Ino_ThinkRoar, N, rid::Ino_ThinkFall,
                     rid::Ino_ThinkBite, rid::Ino_ThinkBite, rid::Ino_ThinkGrab, rid::Ino_ThinkGrab,
                     // act
                     rid::Ino_Wait, rid::Ino_Walk, rid::Ino_Roar, rid::Ino_Turn, rid::Ino_Fall, rid::Ino_Bite,
                     rid::Ino_Bite2, rid::Ino_Eat, rid::Ino_Pounce,
                     // hit
                     rid::Ino_Damage, rid::Ino_Flinch, rid::Ino_Knock, rid::Ino_Stagger, rid::Ino_Down, rid::Ino_Hit5,
                     rid::Ino_Hit6, rid::Ino_Hit7, rid::Ino_Hit8,
                     // die
                     N, rid::Ino_Dead, rid::Ino_Dead, rid::Ino_Dead, rid::Ino_DeadDown, rid::Ino_DeadDown,
                     rid::Ino_DeadDown, rid::Ino_DeadDown, rid::Ino_DeadFire,
                     // attack-hit
                     N, N, N, N, N, rid::Ino_BiteHit, rid::Ino_Bite2Hit, rid::Ino_EatHit, N});
}

VSN_ROUTINE_TABLE(creatures_ino, VSN_ROUTINE(Ino_Handler), VSN_ROUTINE(Ino_Init), VSN_ROUTINE(Ino_Normal),
                  VSN_ROUTINE(Ino_Hit), VSN_ROUTINE(Ino_Die), VSN_ROUTINE(Ino_ThinkWait), VSN_ROUTINE(Ino_ThinkWalk),
                  VSN_ROUTINE(Ino_ThinkRoar), VSN_ROUTINE(Ino_ThinkFall), VSN_ROUTINE(Ino_ThinkBite),
                  VSN_ROUTINE(Ino_ThinkGrab), VSN_ROUTINE(Ino_Wait), VSN_ROUTINE(Ino_Walk), VSN_ROUTINE(Ino_Roar),
                  VSN_ROUTINE(Ino_Turn), VSN_ROUTINE(Ino_Fall), VSN_ROUTINE(Ino_Bite), VSN_ROUTINE(Ino_Bite2),
                  VSN_ROUTINE(Ino_Eat), VSN_ROUTINE(Ino_Pounce), VSN_ROUTINE(Ino_Damage), VSN_ROUTINE(Ino_Flinch),
                  VSN_ROUTINE(Ino_Knock), VSN_ROUTINE(Ino_Stagger), VSN_ROUTINE(Ino_Down), VSN_ROUTINE(Ino_Hit5),
                  VSN_ROUTINE(Ino_Hit6), VSN_ROUTINE(Ino_Hit7), VSN_ROUTINE(Ino_Hit8), VSN_ROUTINE(Ino_Dead),
                  VSN_ROUTINE(Ino_DeadDown), VSN_ROUTINE(Ino_DeadFire), VSN_ROUTINE(Ino_BiteHit),
                  VSN_ROUTINE(Ino_Bite2Hit), VSN_ROUTINE(Ino_EatHit), VSN_ROUTINE(Ino_EatEnd));
