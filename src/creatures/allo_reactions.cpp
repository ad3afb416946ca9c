// The Allo's damage step and reactions: the damage by weapon, place and rage,
// the reaction it chooses (a flinch, a stagger to the side of the blow, a
// fall), the rage guard that shrugs hits off, and the two deaths.
#include "creatures/allo_kit.h"

#include <algorithm>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/scoring.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "state/attack_record.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/objects.h"
#include "world/screen_effects.h"

using namespace creature_kit;
using namespace allo_kit;

namespace {

// A burning death darkens seven parts toward their own floors.
void Darken(GuestAddr a) noexcept {
    // Without the prop flag on the last hit the colours stay as they are.
    if ((static_cast<u16>(O(a).hit_flags) & kHitFlagProp) == 0) return;
    // The two arrays run in parallel: part 17 has floor 80, for example. A part the body lacks is
    // skipped.
    static constexpr u8 kParts[] = {0, 1, 17, 9, 10, 13, 14};
    static constexpr u8 kFloors[] = {48, 64, 80, 64, 112, 64, 112};
    for (u32 i = 0; i < 7; ++i) {
        const GuestAddr p = O(a).parts != 0 ? Obj_Part(O(a).parts, kParts[i]) : 0;
        if (p == 0) continue;
        PartRecord& pr = g_ref<PartRecord>(p);
        // Each call takes 16 off a channel: with floor 48, 100 becomes 84 and 60 stops at 48. A
        // channel that starts below its floor is raised to it. Allo_DieB calls this every time it
        // runs, so the darkening is gradual.
        auto dim = [&](u8 c) { return static_cast<u8>(std::max<i32>(c - 16, kFloors[i])); };
        pr.r = dim(pr.r);
        pr.g = dim(pr.g);
        pr.b = dim(pr.b);
    }
}

// The side of the blow: 1 when Angle_Diff((direction - 2048) & 0xFFF, yaw) > 0.
u32 BlowSide(GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    // Turning the direction by 2048 reverses it, so the yaw is compared with where the blow came
    // from. The result becomes the variant that picks between the paired stagger and death
    // animations.
    return Angle_Diff((static_cast<u16>(o.hit_direction) - 2048) & 0xFFF, o.yaw) > 0 ? 1 : 0;
}

// Blood of a hit on sphere 0 or 1, by side and hit kind, and the prop of a
// burning shot.
void BodyBlood(GuestAddr a, u32 side) noexcept {
    const ObjectRecord& o = O(a);
    const bool heavy = o.knock_class == 2 || o.knock_class == 3;
    Effect(a, heavy ? (side ? 0x65B330 : 0x65B05C) : (side ? 0x65CEE0 : 0x65CCAC));
    if (static_cast<u16>(o.hit_flags) & kHitFlagProp) Prop_Attach(a, side ? 0x65D2F8 : 0x65D114);
}

void Blood(GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    if (o.hit_sphere <= 1) {
        BodyBlood(a, BlowSide(a));
    } else if (static_cast<u16>(o.hit_flags) & kHitFlagProp) {
        Prop_Attach(a, 0x65D4B4);
    } else {
        // One of four splashes at random. Unlike a body hit, a hit elsewhere with the prop flag
        // gets the prop instead of a splash, not both.
        static constexpr GuestAddr kSplash[] = {0x65D5A8, 0x65D64C, 0x65D6F0, 0x65D7E4};
        Effect(a, kSplash[Rand8() & 3]);
    }
}

void DeathStart(GuestAddr allo) noexcept {
    ObjectRecord& o = O(allo);
    o.flags &= ~kObjTargetable;
    MoveZero(allo);
    V(allo).view.own_bits &= ~kAlloLooks;
    o.shadow &= static_cast<u8>(~0x20);
    // Records the kill under the object's own kill_flag number; this runs once, in step 0 of a
    // death.
    Flag_Set(kFlagGroupKills, o.kill_flag, 1);
}

// The body sinks, shakes the screen and leaves a flare; then it fades in the
// modes that let bodies go.
void DeathFall(GuestAddr allo, i32 shake, i32 sink_first, i32 sink_last, i32 flare) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    if (o.step == 2) {
        const bool ended = Step(allo);
        const i32 f = Frame(allo);
        if (f == shake) Shake_Set(4, 0, 40);
        // Both deaths pass a span of 41 frames (38 to 78 and 17 to 57), so at one frame a call the
        // body goes down by 246 in all.
        if (f >= sink_first && f <= sink_last) o.y = static_cast<i16>(o.y + 6);
        if (f == flare) {
            Prop_SpawnC(v.mode_word == 1 ? 0 : 1, Pos(allo), 2, 60, 1, 0);
            o.flags |= 0x30;
        }
        if (ended) {
            o.step = 3;
            Layers_Assign();
        }
    } else if (o.step == 3) {
        o.flags |= 0x30;
        // In any other mode the body stays where it lies, with step 3 repeating.
        if (v.mode_word == 1 || v.mode_word == 2) Obj_DeathFade(allo);
    }
}

}  // namespace

// ---- The damage step and the reactions ----------------------------------------

u32 Allo_Damage(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const u32 weapon = o.hit_kind;
    // 1, 2. The damage, unsigned 16-bit and saturating.
    u32 d = o.hit_damage;
    // The factors apply in this order, each rounding down. A hit of 100 in the fight window on
    // sphere 0 goes to 150, then 225; rage makes it 56 and weapon 4 makes it 18. The cap matters
    // for large values: 50000 would become 75000 and is held at 65535.
    if (o.fight_flags & kFightWindow) d = std::min<u32>(d + d / 2, 0xFFFF);
    if (o.hit_sphere <= 1) d = std::min<u32>(d + d / 2, 0xFFFF);
    if (v.view.own_bits & kAlloRage) d /= 4;
    if (weapon == 4) {
        // Class 4 replaces whatever class the hit had, so the flinch rule for class 3 cannot
        // apply, and the hit cooldown below becomes 20 instead of 10.
        o.knock_class = 4;
        d /= 3;
    }
    o.hit_damage = static_cast<u16>(d);
    if (weapon == 1 || weapon == 2 || weapon == 16 || weapon == 17) {
        v.view.own_bits |= kAlloLightShot;
    } else {
        v.view.own_bits &= ~kAlloLightShot;
    }
    // 3 to 6. The reaction; a later rule overrides an earlier one.
    o.state_word = v.prev_state;
    if (o.hit_sphere <= 1) {
        SetVariant(allo, kStagger, BlowSide(allo));
        // Set writes the whole word, so the fall also drops the side that SetVariant has just
        // stored.
        if (!SameFloor(allo)) Set(allo, kFall);
    }
    if ((v.view.own_bits & kAlloAttacking) && weapon != 16 && weapon != 17) {
        Set(allo, kFall);
        // Lowers the value by 5 for a hit that catches the Allo attacking, but not below -50: -48
        // gives -50. It stays lowered even if a later rule picks another reaction.
        o.kill_value = static_cast<i8>(std::max(o.kill_value - 5, -50));
    }
    if (o.knock_class == 3) Set(allo, kFlinch);
    // The reaction words have step 0, while a reaction already under way has moved to step 1. This
    // is read before the guard can put the previous state back.
    const bool fresh_choice = o.state == 2 && o.step == 0;
    // 7. While the guard holds the rage shrugs the hit off.
    if ((v.view.own_bits & kAlloRage) && v.mode_word != 1) {
        // A hit that would cause a reaction costs the guard its full damage, others a fifth. With
        // guard 50, a fresh 56 gives -6, so rage ends and the reaction stands; a plain 56 costs
        // 11, leaves 39 and restores the previous state. In mode 1 the guard is not consulted.
        v.guard = static_cast<i16>(std::max<i32>(v.guard - static_cast<i32>(fresh_choice ? d : d / 5), -32768));
        if (v.guard <= 0) {
            v.view.own_bits &= ~kAlloRage;
        } else {
            o.state_word = v.prev_state;
        }
    }
    // Tested again instead of using fresh_choice, because the guard may have restored the previous
    // state.
    if (o.state == 2 && o.step == 0) {
        // 8. A fresh reaction.
        Player_Release(allo);
        // Needed besides Player_Release, which clears the token in fight_flags but leaves the
        // creature's own bit and the shared one set.
        Enemy_BiteOff(allo);
        v.view.own_bits &= ~(kAlloLooks | kAlloRage | kAlloNoTurnBack | kAlloAttacking | kAlloEntryLeap);
        MoveZero(allo);
        v.rage_timer = 0;
        if (v.turn_made != 0) {
            // Adds the turn to the yaw, wrapped to 0 to 4095 (4000 + 200 gives 104), then zeroes
            // it so that it counts once.
            o.yaw = static_cast<i16>((o.yaw + v.turn_made) & 4095);
            v.turn_made = 0;
        }
        if (v.mode_word == 1 && weapon == 28) Boss_Flash(allo, 1);
        if (o.fight_flags & kFightWindow) Score_Event(allo);
        const i32 before = o.health;
        o.health = HpLess(o.health, d);
        o.hit_cooldown = o.knock_class == 4 ? 20 : 10;
        // Here a health of exactly 0 is death; a plain hit kills only below 0.
        if (o.health <= 0) {
            o.flags &= ~kObjTargetable;
            o.health = -1;
            u32 action = o.action;
            if (v.mode_word == 1) {
                if (CreatureBits() & kCreatureAlloDied) action = 2;
                CreatureBits_Put(CreatureBits() | kCreatureAlloDied);
            }
            // The death keeps the action and variant of the reaction: a stagger with variant 1
            // becomes 0x01000203. In mode 1, once kCreatureAlloDied is set, the action is always
            // 2.
            o.state_word = 3u | action << 8 | static_cast<u32>(o.variant) << 24;
            Score_Kill(allo);
            v.view.own_bits &= ~kAlloRage;
        } else if (v.mode_word == 0) {
            // Scores a fifth of the health really lost, so a drop from 100 to 45 passes 11.
            Score_Hit(allo, static_cast<u32>(before - o.health) / 5);
        }
    } else {
        // 9. A plain hit.
        Blood(allo);
        o.health = HpLess(o.health, d / 5);
        o.hit_cooldown = o.knock_class == 4 ? 20 : 10;
        if (o.health < 0) {
            Player_Release(allo);
            Enemy_BiteOff(allo);
            o.flags &= ~kObjTargetable;
            o.health = -1;
            o.state_word = kDiePlain;
            v.view.own_bits &= ~kAlloRage;
            Score_Kill(allo);
        }
    }
    // 10. The main entry of the state the damage left.
    Creature_Run(allo, kAlloFamily, kTabMain, o.state);
    return 0;
}

u32 Allo_Flinch(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        // The bit is still set if an earlier flinch was cut off before its end, and this one then
        // starts with 4 instead of 0. It must be read before the next line sets it.
        Start(allo, 26, (CreatureBits() & kCreatureAlloFlinch) ? 4 : 0, kAnimRootMotion, 2);
        CreatureBits_Put(CreatureBits() | kCreatureAlloFlinch);
        Effect(allo, 0x65ADD8);
        o.step = 1;
        return 0;
    }
    if (Step(allo)) {
        BackAway(allo);
        CreatureBits_Put(CreatureBits() & ~kCreatureAlloFlinch);
    }
    return 0;
}

u32 Allo_Stagger(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    if (o.step == 0) {
        Start(allo, 27 + (o.variant & 1), 0, kAnimRootMotion, 2);
        BodyBlood(allo, o.variant & 1);
        v.view.own_bits &= ~kAlloOverload;
        // Adds up the scaled damage stored by Allo_Damage over successive staggers. 600 and then
        // 450 make 1050, which sets the overload bit, restarts the sum and gives a longer
        // cooldown; exactly 1000 does not.
        v.stagger_sum += o.hit_damage;
        if (v.stagger_sum > 1000) {
            v.stagger_sum = 0;
            v.view.own_bits |= kAlloOverload;
            o.hit_cooldown = 60;
        }
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    const i32 f = Frame(allo);
    if (f <= 11) Obj_TurnToPoint(allo, 110, Steer(allo));
    // A light last shot lets the Allo leave the stagger from frame 30, an overload from frame 40;
    // otherwise the animation plays out.
    if (ended || (f >= 30 && (v.view.own_bits & kAlloLightShot)) || (f >= 40 && (v.view.own_bits & kAlloOverload))) {
        BackAway(allo);
    }
    return 0;
}

u32 Allo_Fall(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    if (o.step == 0) {
        Start(allo, 3, 0, kAnimRootMotion, 2);
        Effect(allo, 0x65C478);
        // Must look at fall_timer before it is set to 180 below: a value left from an earlier fall
        // makes this one end in anger, except on difficulty 0.
        if (v.fall_timer != 0 && Gs().progress.difficulty != 0) {
            v.view.own_bits |= kAlloAngryUp;
        } else {
            v.view.own_bits &= ~kAlloAngryUp;
        }
        o.hit_cooldown = 80;
        v.fall_timer = 180;
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    const i32 f = Frame(allo);
    // Frame 70 comes before the light-shot exit at 71, so an angry rise wins over backing away.
    if (f == 70 && (v.view.own_bits & kAlloAngryUp)) {
        Set(allo, kAnger);
        o.hit_cooldown = 0;
    } else if (ended || (f >= 71 && (v.view.own_bits & kAlloLightShot))) {
        BackAway(allo);
    }
    return 0;
}

u32 Allo_DieA(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 26, 0, kAnimRootMotion, 2);
        Effect(allo, 0x65ADD8);
        DeathStart(allo);
        o.step = 1;
    } else if (o.step == 1) {
        Step(allo);
        // The second animation starts by frame count, without waiting for the first to finish.
        if (Frame(allo) > 14) {
            Start(allo, 29, 0, kAnimRootMotion, 2);
            Effect(allo, 0x65B62C);
            o.step = 2;
        }
    } else {
        DeathFall(allo, 48, 38, 78, 86);
    }
    return 0;
}

u32 Allo_DieB(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    const u32 side = o.variant & 1;
    if (o.step == 0) {
        Start(allo, 27 + side, 0, kAnimRootMotion, 2);
        DeathStart(allo);
        BodyBlood(allo, side);
        o.step = 1;
    } else if (o.step == 1) {
        Step(allo);
        if (Frame(allo) > 9) {
            Start(allo, 30 + side, 0, kAnimRootMotion, 2);
            Effect(allo, side ? 0x65BCC4 : 0x65B9F0);
            o.step = 2;
        }
    } else {
        DeathFall(allo, 27, 17, 57, 52);
    }
    Darken(allo);
    return 0;
}

VSN_ROUTINE_TABLE(creatures_allo_reactions, VSN_ROUTINE(Allo_Damage), VSN_ROUTINE(Allo_Flinch),
                  VSN_ROUTINE(Allo_Stagger), VSN_ROUTINE(Allo_Fall), VSN_ROUTINE(Allo_DieA), VSN_ROUTINE(Allo_DieB));
