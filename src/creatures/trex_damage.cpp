// The TRex's damage and reactions: flinch, hard flinch, reel and stagger, the
// knock-down of mode 1 with its getting up, and the death of mode 2.
#include <algorithm>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "creatures/trex.h"
#include "guest/runtime.h"
#include "state/attack_record.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/screen_effects.h"

using namespace creature_kit;

namespace {

// The first three bits are kTRexLooks, kTRexSnatching and kTRexPushing. As own_clear they drop
// with a fresh reaction, so a snatch or gate charge cut short by a hit leaves no bit behind to
// mislead the states that follow.
constexpr u32 kFreshClear = (1u << 1) | (1u << 2) | (1u << 3) | kTRexGateCharge;

TRexWork& W(GuestAddr a) noexcept { return TRexAt(a); }
u32 Frame(GuestAddr t) noexcept { return ObjAt(t).anim_frame; }

u32 Sat(u32 d) noexcept { return std::min<u32>(d, 0xFFFF); }

void Turn(GuestAddr t) noexcept { Obj_TurnFromHead(t, 35, Steer(t)); }

}  // namespace

// Integer steps drop the remainder: 101 becomes 151 for character 0, 303 for 7, 25 for 9 and 50
// for 10. With character 9, a hit below 4 comes out as 0.
u32 TRex_CharacterDamage(u32 d, u32 character) noexcept {
    switch (character) {
        case 0:
        case 1:
        case 3:
        case 5:
        case 6:
        case 8: return Sat(d + d / 2);
        case 7: return Sat(d * 3);
        case 9: return d / 4;
        case 10: return d / 2;
        default: return Sat(d * 2);  // 2, 4 and every character above 10
    }
}

namespace {

// The damage by attack kind and, in the extra modes, by playable character.
u32 Modify(GuestAddr trex, u32 d) noexcept {
    ObjectRecord& o = O(trex);
    // Hit kind 4 is cut to a third before the character factor, and the division rounds first: 100
    // from character 7 in mode 2 goes 33, then 99. Class 4 set here is what Flash tests later.
    if (o.hit_kind == 4) {
        o.knock_class = 4;
        d /= 3;
    }
    if (W(trex).mode_word == 2) d = TRex_CharacterDamage(d, Gs().progress.character);
    return d;
}

// The reaction by mode (the state already restored); enough blows in a row
// turn the next hard flinch into a stagger; the burst is never interrupted.
void Choose(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    const i32 max = o.max_health;
    const u32 prev = w.prev_state;
    const u32 d = o.hit_damage;
    switch (w.mode_word) {
        case 2:
            // Half the damage counts here, against the full damage in the other modes. With
            // max_health 1000 and quick hits of 400, the tally goes 200, 400, 600; the third
            // passes 500, starts the flinch and empties the tally. Below the limit the restored
            // state simply goes on.
            w.flinch_tally += static_cast<i32>(d / 2);
            if (w.flinch_tally > max / 2) {
                w.flinch_tally = 0;
                o.state_word = kTRexFlinch;
            }
            // A class 3 blow flinches whatever the tally says, and leaves the tally as it stands.
            if (o.knock_class == 3) o.state_word = kTRexFlinch;
            break;
        case 0:
            w.flinch_tally += static_cast<i32>(d);
            if (w.flinch_tally > max / 2) {
                w.flinch_tally = 0;
                o.state_word = kTRexFlinch;
            }
            break;
        default:
            // Here the plain flinch is the least reaction to a hit; the tests below can raise it
            // to the hard flinch or the reel.
            o.state_word = kTRexFlinch;
            w.flinch_tally += static_cast<i32>(d);
            w.stagger_tally += static_cast<i32>(d);
            if (w.flinch_tally > max / 2) {
                w.flinch_tally = 0;
                o.state_word = kTRexFlinchHard;
            }
            // Tested last, so the reel wins over the hard flinch, even though the flinch tally has
            // then already been emptied.
            if (o.knock_class == 3) o.state_word = kTRexReel;
            break;
    }
    // Cleared before the test, so that a stagger promised by an earlier hit can't carry over into
    // this reaction.
    w.view.own_bits &= ~kTRexToStagger;
    // Action is the second byte of the state word, so in mode 1 it is 1 when the plain flinch was
    // chosen just above. A hard flinch or reel (2 or 3) keeps the tally for a later hit. With
    // max_health 5000 the tally must exceed 3750.
    if (w.mode_word != 0 && o.action == 1 && w.stagger_tally > (max / 4) * 3) {
        w.stagger_tally = 0;
        w.view.own_bits |= kTRexToStagger;
        o.state_word = kTRexFlinchHard;
    }
    // Action 6 is the burst. Putting back the whole word also keeps its step and variant, so it
    // resumes where it was; the damage added to the tallies stays counted.
    if ((prev >> 8 & 0xFF) == 6) o.state_word = prev;
}

// A fresh reaction to a shot that leaves a prop.
void FreshProp(GuestAddr trex) noexcept {
    if (O(trex).hit_flags & kHitFlagProp) Prop_Attach(trex, 0x659FBC);
}

u8 Flash(GuestAddr trex, bool) noexcept { return O(trex).knock_class == 4 ? 20 : 10; }

GuestAddr Blood(GuestAddr) noexcept {
    static constexpr GuestAddr kBlood[3] = {0x659A08, 0x659A84, 0x659B28};
    return kBlood[R8() % 3];
}

// The set piece scores every fresh reaction: 1000 for the death, else a fifth
// of the loss less 100 a knock-down, at least 100.
void SetPieceScore(GuestAddr trex, i32 loss, bool died) noexcept {
    // Signed, as the knock-downs can outweigh the loss: a loss of 2000 after two knock-downs gives
    // 400 - 200 = 200, while 1000 gives 0 and is raised to 100 before the cast.
    const i32 p = loss / 5 - 100 * W(trex).knock_downs;
    Score_Hit(trex, died ? 1000u : static_cast<u32>(std::max(p, 100)));
}

// What every mode shares: the x1.5 of an open window, the choice, the fresh
// reaction's clear and prop, the flash, the blood and prop of a plain hit.
constexpr DamageRules kCommon{.modify = Modify,
                              .choose = Choose,
                              .flash = Flash,
                              .own_clear = kFreshClear,
                              .blood_by_side = Blood,
                              .prop = 0x65A498};

// The rules come in by value, so each mode changes its own copy and kCommon stays as it is.
constexpr DamageRules WithMode(DamageRules r, u32 mode) noexcept {
    r.fresh = FreshProp;
    if (mode == 0) {
        // The pursuer never dies and scores nothing.
        r.fresh_death = DeathTest::kNever;
        r.fresh_floor = true;
        r.window_event = false;
        r.score_hit_fresh = false;
    } else if (mode == 1) {
        // Running out of health leads to the fall instead of an end: step 3 of TRex_Down gives the
        // health back.
        r.fresh_death_state = kTRexDown;
        r.kill = KillRoutine::kNone;
        r.fresh_score = SetPieceScore;
    } else {
        // The extra modes' TRex dies of a fresh reaction or a plain hit.
        r.fresh_death_state = kTRexDead;
        r.score_hit_fresh = false;
        r.plain = PlainLoss::kFifthMayDie;
        r.plain_death = DeathTest::kBelowZero;
        r.plain_death_state = kTRexDead;
    }
    return r;
}

// Indexed by mode_word, so the order of the rows must follow the mode numbers.
constexpr DamageRules kModeRules[3] = {WithMode(kCommon, 0), WithMode(kCommon, 1), WithMode(kCommon, 2)};

}  // namespace

u32 TRex_Damage(u32 trex) noexcept {
    const i32 mode = W(trex).mode_word;
    // A mode word other than 1 or 2 takes row 0, which keeps the index inside the table.
    Creature_Damage(trex, kTRexFamily, kModeRules[mode == 1 || mode == 2 ? mode : 0]);
    return 0;
}

void TRex_FlinchStart(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    // Moving to step 1 makes this a one-time start: the caller's next frame goes on to advance the
    // animation. The variant stays in the state word, where TRex_FlinchHard picks it up for the
    // stagger.
    o.step = static_cast<u8>(o.step + 1);
    o.variant = static_cast<u8>(Anim_FrameFlag(trex));
    Anim_Start(trex, 28 + o.variant, 0, kAnimRootMotion, 5);
    Effect_Attach(trex, o.variant != 0 ? 0x65984C : 0x659618);
}

void TRex_FallStart(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    o.step = static_cast<u8>(o.step + 1);
    o.variant = static_cast<u8>(Anim_FrameFlag(trex));
    Anim_Start(trex, 9 + o.variant, 0, kAnimRootMotion, 5);
    Effect_Attach(trex, o.variant != 0 ? 0x65AFE0 : 0x65A974);
    // Shared by the knock-down and the death. TRex_Down sets the bit again when the creature gets
    // up; TRex_Dead never does.
    o.flags &= ~kObjTargetable;
    MoveZero(trex);
    W(trex).view.own_bits &= ~kTRexLooks;
}

u32 TRex_Flinch(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    Turn(trex);
    if (o.step == 0) {
        TRex_FlinchStart(trex);
        return 0;
    }
    if (o.step != 1) return 0;
    Anim_Step(trex);
    const u32 f = Frame(trex);
    if (f == 30 || f == 45) TRex_ShakeFlash(trex);
    // The flinch is cut off at a frame number without waiting for the animation's end: 24 in mode
    // 0, 5 for a class 3 blow in mode 2, 10 otherwise.
    u32 end = 10;
    if (W(trex).mode_word == 0) end = 24;
    if (W(trex).mode_word == 2 && o.knock_class == 3) end = 5;
    if (f >= end) o.state_word = kTRexStand;
    return 0;
}

u32 TRex_FlinchHard(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    Turn(trex);
    if (o.step == 0) {
        TRex_FlinchStart(trex);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(trex);
    const u32 f = Frame(trex);
    if (f == 30 || f == 45) TRex_ShakeFlash(trex);
    if (W(trex).view.own_bits & kTRexToStagger) {
        // Renewed on each frame of a hard flinch bound for a stagger, so the cooldown can't run
        // down before the change of state.
        o.hit_cooldown = 10;
        if (f > 40) {
            // The variant goes into the top byte and the step is left 0: variant 1 gives
            // 0x01000701, so TRex_Stagger starts from its first step with the matching animations.
            o.state_word = (u32{o.variant} << 24) + kTRexStagger;
            return 0;
        }
    }
    if (end) o.state_word = kTRexStand;
    return 0;
}

u32 TRex_Reel(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    Turn(trex);
    if (o.step == 0) {
        o.step = 1;
        Anim_Start(trex, Anim_FrameFlag(trex) != 0 ? 31 : 30, 0, kAnimRootMotion, 5);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Advance(trex);
    const u32 f = Frame(trex);
    if (f == 13 || f == 27 || f == 100 || f == 115) TRex_ShakeFlash(trex);
    if (f <= 49) o.foot_mode = 0;
    if (end) o.state_word = kTRexStand;
    return 0;
}

u32 TRex_Stagger(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    // Handed over by the hard flinch; it selects animations 25 to 27 instead of 22 to 24 for the
    // three phases.
    const bool v = o.variant != 0;
    switch (o.step) {
        case 0:
            o.step = 1;
            MoveZero(trex);
            w.view.own_bits &= ~kTRexLooks;
            Anim_Start(trex, v ? 25 : 22, 0, kAnimRootMotion, 20);
            Flash_Play(trex, 0x65BAAC);
            w.stagger_hold = 30;
            o.hit_cooldown = 10;
            break;
        case 1: {
            o.hit_cooldown = 10;
            const bool end = Advance(trex);
            if (Frame(trex) == 16) Shake_Set(5, 0, 30);
            if (end) {
                o.step = 2;
                Anim_Start(trex, v ? 26 : 23, 0, kAnimRootMotion | 1, 10);
            }
            break;
        }
        case 2:
            Anim_Step(trex);
            // Counted down and tested in the same call, so the hold of 30 lasts 30 calls of this
            // step, independent of the animation's length.
            if (w.stagger_hold != 0) w.stagger_hold = static_cast<i16>(w.stagger_hold - 1);
            if (w.stagger_hold == 0) {
                o.step = 3;
                Anim_Start(trex, v ? 27 : 24, 0, kAnimRootMotion, 10);
            }
            break;
        case 3:
            if (Advance(trex)) {
                o.state_word = kTRexRecoil;
                // Emptied again on leaving, so damage taken during the stagger doesn't count
                // towards the next one.
                w.stagger_tally = 0;
            }
            break;
        default: break;
    }
    return 0;
}

u32 TRex_Down(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    switch (o.step) {
        case 0:
            TRex_FallStart(trex);
            // Stops at 4, which limits the deduction in SetPieceScore to 400.
            if (w.knock_downs <= 3) w.knock_downs = static_cast<u8>(w.knock_downs + 1);
            Flag_Set(kFlagTRexDown, 1);
            Flash_Play(trex, 0x65BA24);
            break;
        case 1: {
            const bool end = Advance(trex);
            if (Frame(trex) == 80) Shake_Set(5, 0, 50);
            if (end) {
                o.step = 2;
                // Set once the fall has ended; from then on this routine does nothing until the
                // step is moved to 3 from outside.
                o.flags |= kObjNoWalls | kObjNoObjTest;
                w.view.own_bits |= kTRexLying;
            }
            break;
        }
        case 3: {
            // Up again with fresh health, straight into a snatch.
            w.view.own_bits &= ~kTRexLying;
            const u8 difficulty = Gs().progress.difficulty;
            o.health = difficulty == 2 ? 10000 : (difficulty == 0 ? 2500 : 5000);
            o.flags = (o.flags & ~0x38u) | kObjTargetable;
            // Both tallies restart with the new health; otherwise damage from before the fall
            // could set off an early hard flinch or stagger.
            w.flinch_tally = 0;
            w.stagger_tally = 0;
            Enemy_BiteOn(trex);
            // Writing the whole word also resets the step, so the snatch begins at step 0.
            o.state_word = kTRexSnatch;
            Flag_Set(kFlagTRexDown, 0);
            break;
        }
        default: break;  // step 2: it lies until the event gets it up
    }
    return 0;
}

u32 TRex_Dead(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    switch (o.step) {
        case 0:
            TRex_FallStart(trex);
            Flash_Play(trex, 0x65BA24);
            break;
        case 1: {
            const bool end = Advance(trex);
            if (Frame(trex) == 80) {
                Shake_Set(5, 0, 50);
                Prop_SpawnC(1, trex + offsetof(ObjectRecord, x), 2, 100, 1, 0);
            }
            if (end) {
                o.step = 2;
                o.flags |= kObjNoWalls | kObjNoObjTest;
                Layers_Assign();
            }
            break;
        }
        case 2:
            // Runs on every frame of step 2; in another mode the body would stay where it fell.
            if (W(trex).mode_word == 2) Obj_DeathFade(trex);
            break;
        default: break;
    }
    return 0;
}
