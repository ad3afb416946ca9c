// The TRex's damage and reactions: flinch, hard flinch, reel and stagger, the
// knock-down of mode 1 with its getting up, and the death of mode 2.
#include <algorithm>

#include "creatures/creature_attacks.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "creatures/trex.h"
#include "guest/runtime.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/screen_effects.h"

namespace {

constexpr u32 kRoot = 64;
constexpr u32 kWindowBit = kFightWindow;
constexpr u16 kShotLeavesProp = 1u << 1;
constexpr u32 kFreshClear = (1u << 1) | (1u << 2) | (1u << 3) | kTRexGateCharge;

ObjectRecord& O(GuestAddr a) noexcept { return ObjAt(a); }
TRexWork& W(GuestAddr a) noexcept { return TRexAt(a); }
GuestAddr Steer(GuestAddr a) noexcept { return a + offsetof(ObjectRecord, zone_target); }
bool Ended(GuestAddr t) noexcept { return Anim_Step(t) != 0; }
u32 Frame(GuestAddr t) noexcept { return ObjAt(t).anim_frame; }

// Health less the loss, kept within the 16-bit range so a heavy blow never
// wraps round to a heal.
i16 Less(i32 hp, u32 loss) noexcept { return static_cast<i16>(std::max<i32>(hp - static_cast<i32>(loss), -32768)); }
u32 Sat(u32 d) noexcept { return std::min<u32>(d, 0xFFFF); }

void DieAs(GuestAddr t, u32 state_word) noexcept {
    ObjectRecord& o = O(t);
    o.flags &= ~kObjTargetable;
    o.health = -1;
    o.state_word = state_word;
}

void Turn(GuestAddr t) noexcept { Obj_TurnFromHead(t, 35, Steer(t)); }

}  // namespace

u32 TRex_CharacterDamage(u32 d, u32 character) noexcept {
    switch (character) {
        case 0: case 1: case 3: case 5: case 6: case 8: return Sat(d + d / 2);
        case 7: return Sat(d * 3);
        case 9: return d / 4;
        case 10: return d / 2;
        default: return Sat(d * 2);  // 2, 4 and every character above 10
    }
}

u32 TRex_Damage(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    const i32 h = o.health;
    const i32 max = o.max_health;
    const u32 prev = w.prev_state;
    u32 d = o.hit_damage;
    // 1. An open attack window takes half as much again; 2. attack kind 4 a third.
    if (o.fight_flags & kWindowBit) d = Sat(d + d / 2);
    if (o.hit_kind == 4) {
        o.knock_class = 4;
        d /= 3;
    }
    // 3. The reaction by mode.
    switch (w.mode_word) {
        case 2:
            d = TRex_CharacterDamage(d, Gs().progress.character);
            o.state_word = prev;
            w.flinch_tally += static_cast<i32>(d / 2);
            if (w.flinch_tally > max / 2) {
                w.flinch_tally = 0;
                o.state_word = 0x0102;
            }
            if (o.knock_class == 3) o.state_word = 0x0102;
            break;
        case 0:
            o.state_word = prev;
            w.flinch_tally += static_cast<i32>(d);
            if (w.flinch_tally > max / 2) {
                w.flinch_tally = 0;
                o.state_word = 0x0102;
            }
            break;
        default:
            o.state_word = 0x0102;
            w.flinch_tally += static_cast<i32>(d);
            w.stagger_tally += static_cast<i32>(d);
            if (w.flinch_tally > max / 2) {
                w.flinch_tally = 0;
                o.state_word = 0x0202;
            }
            if (o.knock_class == 3) o.state_word = 0x0302;
            break;
    }
    o.hit_damage = static_cast<u16>(d);
    // 4. Enough blows in a row turn the next hard flinch into a stagger.
    w.own_bits &= ~kTRexToStagger;
    if (w.mode_word != 0 && o.action == 1 && w.stagger_tally > (max / 4) * 3) {
        w.stagger_tally = 0;
        w.own_bits |= kTRexToStagger;
        o.state_word = 0x0202;
    }
    // 5. The burst is never interrupted.
    if ((prev >> 8 & 0xFF) == 6) o.state_word = prev;
    const u8 flash = o.knock_class == 4 ? 20 : 10;
    if (o.state == 2 && o.step == 0) {
        // 6. A fresh reaction lets go, takes the whole blow and scores.
        Player_Release(trex);
        Enemy_BiteOff(trex);
        o.move[0] = o.move[1] = o.move[2] = 0;
        w.own_bits &= ~kFreshClear;
        if (w.mode_word != 0 && (o.fight_flags & kWindowBit)) Score_Event(trex);
        if (o.hit_flags & kShotLeavesProp) Prop_Attach(trex, 0x659FBC);
        o.health = Less(o.health, d);
        o.hit_cooldown = flash;
        if (w.mode_word == 1) {
            if (o.health < 0) {
                DieAs(trex, 0x0103);
                Score_Hit(trex, 1000);
            } else {
                const i32 p = (h - o.health) / 5 - 100 * w.knock_downs;
                Score_Hit(trex, static_cast<u32>(std::max(p, 100)));
            }
        } else if (w.mode_word == 2) {
            if (o.health < 0) {
                DieAs(trex, 0x0203);
                Score_Kill(trex);
            }
        } else if (o.health < 0) {
            o.health = 1;
        }
    } else {
        // 7. A plain hit: a fifth of the blow, and the state goes on.
        o.health = Less(o.health, d / 5);
        o.hit_cooldown = flash;
        static constexpr GuestAddr kBlood[3] = {0x659A08, 0x659A84, 0x659B28};
        Effect_Attach(trex, kBlood[(Rand8() & 0xFF) % 3]);
        if (o.hit_flags & kShotLeavesProp) Prop_Attach(trex, 0x65A498);
        if (w.mode_word == 2) {
            if (o.health < 0) {
                Player_Release(trex);
                Enemy_BiteOff(trex);
                DieAs(trex, 0x0203);
                Score_Kill(trex);
            }
        } else if (o.health <= 0) {
            o.health = 1;
        }
    }
    // 8. The new or restored state works in this same frame.
    Creature_Run(trex, Creature_Family(kFamTRex), kTabMain, o.state);
    return 0;
}

void TRex_FlinchStart(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    o.step = static_cast<u8>(o.step + 1);
    o.variant = static_cast<u8>(Anim_FrameFlag(trex));
    Anim_Start(trex, 28 + o.variant, 0, kRoot, 5);
    Effect_Attach(trex, o.variant != 0 ? 0x65984C : 0x659618);
}

void TRex_FallStart(GuestAddr trex) noexcept {
    ObjectRecord& o = O(trex);
    o.step = static_cast<u8>(o.step + 1);
    o.variant = static_cast<u8>(Anim_FrameFlag(trex));
    Anim_Start(trex, 9 + o.variant, 0, kRoot, 5);
    Effect_Attach(trex, o.variant != 0 ? 0x65AFE0 : 0x65A974);
    o.flags &= ~kObjTargetable;
    o.move[0] = o.move[1] = o.move[2] = 0;
    W(trex).own_bits &= ~kTRexLooks;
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
    u32 end = 10;
    if (W(trex).mode_word == 0) end = 24;
    if (W(trex).mode_word == 2 && o.knock_class == 3) end = 5;
    if (f >= end) o.state_word = 0x0001;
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
    const bool end = Ended(trex);
    const u32 f = Frame(trex);
    if (f == 30 || f == 45) TRex_ShakeFlash(trex);
    if (W(trex).own_bits & kTRexToStagger) {
        o.hit_cooldown = 10;
        if (f > 40) {
            o.state_word = (u32{o.variant} << 24) + 0x0701;
            return 0;
        }
    }
    if (end) o.state_word = 0x0001;
    return 0;
}

u32 TRex_Reel(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    Turn(trex);
    if (o.step == 0) {
        o.step = 1;
        Anim_Start(trex, Anim_FrameFlag(trex) != 0 ? 31 : 30, 0, kRoot, 5);
        return 0;
    }
    if (o.step != 1) return 0;
    const bool end = Ended(trex);
    const u32 f = Frame(trex);
    if (f == 13 || f == 27 || f == 100 || f == 115) TRex_ShakeFlash(trex);
    if (f <= 49) o.foot_mode = 0;
    if (end) o.state_word = 0x0001;
    return 0;
}

u32 TRex_Stagger(u32 trex) noexcept {
    ObjectRecord& o = O(trex);
    TRexWork& w = W(trex);
    const bool v = o.variant != 0;
    switch (o.step) {
        case 0:
            o.step = 1;
            o.move[0] = o.move[1] = o.move[2] = 0;
            w.own_bits &= ~kTRexLooks;
            Anim_Start(trex, v ? 25 : 22, 0, kRoot, 20);
            Flash_Play(trex, 0x65BAAC);
            w.stagger_hold = 30;
            o.hit_cooldown = 10;
            break;
        case 1:
        {
            o.hit_cooldown = 10;
            const bool end = Ended(trex);
            if (Frame(trex) == 16) Shake_Set(5, 0, 30);
            if (end) {
                o.step = 2;
                Anim_Start(trex, v ? 26 : 23, 0, kRoot | 1, 10);
            }
            break;
        }
        case 2:
            Anim_Step(trex);
            if (w.stagger_hold != 0) w.stagger_hold = static_cast<i16>(w.stagger_hold - 1);
            if (w.stagger_hold == 0) {
                o.step = 3;
                Anim_Start(trex, v ? 27 : 24, 0, kRoot, 10);
            }
            break;
        case 3:
            if (Ended(trex)) {
                o.state_word = 0x0501;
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
            if (w.knock_downs <= 3) w.knock_downs = static_cast<u8>(w.knock_downs + 1);
            Flag_Set(kFlagTRexDown, 1);
            Flash_Play(trex, 0x65BA24);
            break;
        case 1: {
            const bool end = Ended(trex);
            if (Frame(trex) == 80) Shake_Set(5, 0, 50);
            if (end) {
                o.step = 2;
                o.flags |= kObjNoWalls | kObjNoObjTest;
                w.own_bits |= kTRexLying;
            }
            break;
        }
        case 3: {
            // Up again with fresh health, straight into a snatch.
            w.own_bits &= ~kTRexLying;
            const u8 difficulty = Gs().progress.difficulty;
            o.health = difficulty == 2 ? 10000 : (difficulty == 0 ? 2500 : 5000);
            o.flags = (o.flags & ~0x38u) | kObjTargetable;
            w.flinch_tally = 0;
            w.stagger_tally = 0;
            Enemy_BiteOn(trex);
            o.state_word = 0x0401;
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
            const bool end = Ended(trex);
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
            if (W(trex).mode_word == 2) Obj_DeathFade(trex);
            break;
        default: break;
    }
    return 0;
}
