// The Ovi's hit reactions and death (see the header).
#include "creatures/ovi_reactions.h"

#include <cstddef>

#include "creatures/creature_attacks.h"
#include "creatures/creature_services.h"
#include "creatures/ovi.h"
#include "creatures/raptor_reactions.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/attack_record.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "creatures/creature_kit.h"

using namespace creature_kit;

namespace {

// Turns a hit on the Ovi into a reaction and, when health falls below 0, into its death. The three
// choosers look at the posture on each call and run the matching routine, which keeps its progress
// in the step byte. Step 0 takes the damage, clears leftover flags and starts animation, sound and
// blood; later steps wait for the end and write the next state word. Because the posture can
// change halfway, a reaction begun by a standing routine may be finished by the lying one. Ovi_Die
// then plays out the death and fades the body.
constexpr i16 kPostureGround = 2, kPostureAir = 4;
// kDeath enters Ovi_Die at action 0. kDeathGiven enters at action 1, for a reaction that has
// already started the last animation; such a reaction must call Raptor_Kill itself, because action
// 0 is where Ovi_Die does it.
constexpr u32 kWalk = 0x1, kDown = 0x501, kDeath = 0x3, kDeathGiven = 0x103;
// Includes 0x10 and 0x800, which an attack clears at its own end; a hit that breaks the attack off
// has to clear them instead. It also includes 0x20, which lying down sets again.
constexpr u32 kReactionClear = 0x2870;

bool InAir(GuestAddr r) noexcept { return (Posture(r) & kPostureAir) != 0; }
bool Lying(GuestAddr r) noexcept { return (Posture(r) & kPostureGround) != 0; }
void FloorY(GuestAddr r) noexcept { O(r).y = static_cast<i16>(O(r).floor_layer * kFloorDivisor); }
bool Fire(GuestAddr r) noexcept { return (O(r).hit_flags & kHitFlagProp) != 0; }
// The fire effect for a burning shot, else the reaction's own (always one).
void Blood(GuestAddr r, GuestAddr descriptor) noexcept {
    if (Fire(r)) {
        Prop_Attach(r, kOviFireProp);
    } else {
        Effect_Attach(r, descriptor);
    }
}
void Grey(GuestAddr r) noexcept {
    for (GuestAddr p = O(r).parts; p != 0; p = g_ref<PartRecord>(p).next) {
        // One 32-bit store at r, so the three bytes after it are replaced as well.
        g_set_u32(p + offsetof(PartRecord, r), kOviGrey);
    }
}
// Lying on the floor, then dead or down.
void DownOrDead(GuestAddr r) noexcept {
    O(r).flags |= 0x20;
    // Death needs health below 0; an Ovi at exactly 0 goes down and is still alive.
    O(r).state_word = O(r).health < 0 ? kDeath : kDown;
}

}  // namespace

// ---- The choosers ------------------------------------------------------------------

u32 Ovi_Hurt(u32 ovi) noexcept {
    // Air is tested first, so it wins if both posture bits are set.
    if (InAir(ovi)) {
        Ovi_HurtAir(ovi);
    } else if (Lying(ovi)) {
        Ovi_HurtDown(ovi);
    } else {
        Ovi_HurtStand(ovi);
    }
    return 0;
}

u32 Ovi_Knock(u32 ovi) noexcept {
    if (InAir(ovi)) {
        // All three choosers share the air routine, which tells the strengths apart by
        // knock_class.
        Ovi_HurtAir(ovi);
    } else if (Lying(ovi)) {
        Ovi_KnockDown(ovi);
    } else {
        Ovi_KnockStand(ovi);
    }
    return 0;
}

u32 Ovi_Blow(u32 ovi) noexcept {
    if (InAir(ovi)) {
        Ovi_HurtAir(ovi);
    } else if (Lying(ovi)) {
        Ovi_BlowDown(ovi);
    } else {
        Ovi_BlowStand(ovi);
    }
    return 0;
}

// ---- The reactions -------------------------------------------------------------------

void Ovi_HurtStand(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (o.step) {
        case 0: {
            // The count before this hit. The byte may wrap from 255 to 0 without a break in the
            // cycle, since c & 3 and c & 7 both divide 256 evenly.
            const u32 c = w.hurt_count;
            w.hurt_count = static_cast<u8>(w.hurt_count + 1);
            const u32 g = o.hit_order & 3u;
            MoveZero(ovi);
            o.hit_cooldown = 4;
            Raptor_FloorSnap(ovi);
            o.flags &= ~kReactionClear;
            Raptor_TakeDamage(ovi);
            if (o.health < 0) {
                StartFresh(ovi, 40, 2 * g, kAnimRootMotion, static_cast<i32>(c & 7));
                Raptor_DeadMark(ovi);
                o.step = 3;
                // A weakened Ovi may fall without dying: with max_health 400 this needs health
                // below 100 and bit 0x40 of the R8 value. The cooldown is raised from 4 to 20 for
                // the longer fall.
                Se_Play(ovi, 65);
            } else if (o.health < o.max_health / 4 && (R8() & 0x40) != 0) {
                StartFresh(ovi, 40, 2 * g, kAnimRootMotion, static_cast<i32>(c & 7));
                o.hit_cooldown = 20;
                o.step = 3;
                Se_Play(ovi, 65);
            } else {
                u32 i;
                // Class 4 keeps to column 0 and cries out on every second hit, when the new count
                // is odd. Other classes cry out each time and go through the four columns in turn.
                if (o.knock_class == 4) {
                    i = 0;
                    if ((w.hurt_count & 1) != 0) Se_Play(ovi, 65);
                } else {
                    Se_Play(ovi, 65);
                    i = c & 3;
                }
                // Rows are 8 bytes apart. With g 1 and c 6, i is 2 and byte 10 of the table gives
                // animation 34.
                Start(ovi, g_u8(kOviHurtAnims + 8 * g + i), g, 0, static_cast<i32>(i));
                w.down_time = static_cast<i16>(4 * g);
                o.step = 1;
            }
            // Each hit order has two effects: for g 1 the R8 bit picks word 2 or word 3.
            Blood(ovi, g_u32(kOviHurtBlood + 4 * ((R8() & 0x10) != 0 ? 2 * g : 2 * g + 1)));
            break;
        }
        case 1:
            if (Advance(ovi)) o.state_word = kWalk;
            break;
        // The fall, shared by the dying and the weakened; health tells them apart when it ends.
        case 3:
            if (Advance(ovi)) {
                FloorY(ovi);
                Posture(ovi) = kPostureGround;
                if (o.health < 0) Raptor_DeadMark(ovi);
                DownOrDead(ovi);
            } else if (o.anim_frame > 18) {
                // Lying from here: the lying routine's step 1 ends the fall.
                Posture(ovi) = kPostureGround;
                o.step = 1;
            }
            break;
        default: break;
    }
}

void Ovi_HurtDown(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    switch (o.step) {
        case 0: {
            // c picks the row by hit order and d the column by the frame count, so the same hit
            // varies with its moment. Both tables use this index: c 2 and d 1 give entry 9,
            // animation 51 with effect 0x65EACC.
            const u32 c = o.hit_order & 3u, d = w.frame_count & 3u;
            o.flags &= ~kReactionClear;
            MoveZero(ovi);
            o.hit_cooldown = 5;
            FloorY(ovi);
            Raptor_FloorLevel(ovi);
            Raptor_TakeDamage(ovi);
            if (o.health < 0) {
                // No animation is started for a dead Ovi, since action 0 of Ovi_Die chooses one.
                // The sound and blood below still play.
                o.state_word = kDeath;
                Raptor_DeadMark(ovi);
            } else {
                Start(ovi, g_u8(kOviDownAnims + 4 * c + d), 0, 0, 0);
                o.step = 1;
                w.down_time = static_cast<i16>(4 * c);
            }
            Se_Play(ovi, 65);
            Blood(ovi, g_u32(kOviDownBlood + 4 * (4 * c + d)));
            break;
        }
        case 1:
            if (Advance(ovi)) DownOrDead(ovi);
            break;
        default: break;
    }
}

void Ovi_HurtAir(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    OviWork& w = OviW();
    // Asked for on each call, so the landing test in step 1 compares with a fresh floor height.
    const i32 h = Raptor_FloorLevel(ovi);
    const i32 kind = o.knock_class;
    switch (o.step) {
        case 0:
            Raptor_PushAlong(ovi, kind == 3 ? 240 : kind == 2 ? 120 : 60);
            o.flags &= ~kReactionClear;
            o.hit_cooldown = 30;
            o.yaw = static_cast<i16>((o.yaw + static_cast<i32>(R8())) & 4095);
            Raptor_TakeDamage(ovi);
            // Comes after the damage, so class 3 kills whatever health was left.
            if (kind == 3) o.health = -1;
            if (o.health < 0) {
                Raptor_DeadMark(ovi);
                // Needed here because a dead Ovi lands in kDeathGiven, which passes over the call
                // in Ovi_Die.
                Raptor_Kill(ovi);
                if (Fire(ovi)) Grey(ovi);
            }
            Obj_HitDir(ovi);
            if (kind < 2) {
                Start(ovi, 38, 0, 0, 2);
                Blood(ovi, kOviDownBloodFx);
                Se_Play(ovi, kind == 0 ? 65 : 66);
            } else {
                Start(ovi, 41, o.hit_order, 0, 2);
                Blood(ovi, kOviBlowBloodFx);
                Se_Play(ovi, 67);
            }
            // Hit order 2 with class 1 gives (2 + 2) * 4 = 16; landing alive adds 34, for 50 in
            // all.
            w.down_time = static_cast<i16>((o.hit_order + 2 * kind) * 4);
            o.step = 1;
            break;
        case 1:
            // The hit animation may end before the floor is reached; a looping one then covers the
            // rest of the fall.
            if (Advance(ovi)) Start(ovi, kind > 1 ? 54 : 43, 0, kAnimLoop, 1);
            // y grows downwards. The fall is a fixed 240 a call and can overshoot the floor, so
            // the landing sets y again with FloorY.
            o.y = static_cast<i16>(o.y + 240);
            if (o.y >= h) {
                Posture(ovi) = static_cast<i16>(Posture(ovi) & ~kPostureAir);
                MoveZero(ovi);
                FloorY(ovi);
                const u32 anim = kind < 2 ? 39 : 42;
                if (o.health < 0) {
                    StartFresh(ovi, anim, 0, kAnimRootMotion, 2);
                    // The landing animation is already the last one, so Ovi_Die only has to wait
                    // for its end.
                    o.state_word = kDeathGiven;
                } else {
                    Posture(ovi) = kPostureGround;
                    w.down_time = static_cast<i16>(w.down_time + 34);
                    StartFresh(ovi, anim, 0, kAnimRootMotion, 2);
                    o.flags |= 0x20;
                    o.state_word = kDown;
                }
            }
            break;
        default: break;
    }
}

// Either knock routine may finish a knock: Ovi_KnockStand sets the lying posture after frame 27,
// and from then on the chooser calls Ovi_KnockDown, already at step 1.
void Ovi_KnockEnd(GuestAddr ovi) noexcept {
    FloorY(ovi);
    MoveZero(ovi);
    Posture(ovi) = kPostureGround;
    DownOrDead(ovi);
}

void Ovi_KnockStand(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    switch (o.step) {
        case 0: {
            const u32 b = o.hit_order & 3u, r = R8();
            StartFresh(ovi, g_u8(kOviKnockAnims + b), r & 1, kAnimRootMotion, (r & 1) != 0 ? 4 : 3);
            FloorY(ovi);
            // Half a turn from hit_direction, wrapped into 0 to 4095: 3000 + 2048 = 5048 becomes
            // 952.
            o.yaw = static_cast<i16>((o.hit_direction + 2048) & 4095);
            o.flags &= ~kReactionClear;
            MoveZero(ovi);
            o.hit_cooldown = 5;
            Raptor_TakeDamage(ovi);
            Raptor_DeadMark(ovi);
            // Gives 4, 20, 36 or 52 for hit orders 0 to 3.
            OviW().down_time = static_cast<i16>(16 * b + 4);
            Se_Play(ovi, 66);
            Blood(ovi, g_u32(kOviKnockBlood + 4 * (Obj_HitDir(ovi) & 3)));
            o.step = 1;
            break;
        }
        case 1:
            if (Advance(ovi)) {
                Ovi_KnockEnd(ovi);
            } else if (o.anim_frame > 27) {
                // Lying from here: the lying knock's step 1 ends it.
                Posture(ovi) = kPostureGround;
            }
            break;
        default: break;
    }
}

void Ovi_KnockDown(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    switch (o.step) {
        case 0: {
            const u32 b = o.hit_order & 3u;
            // Hit order sets the starting key, so one animation serves all four orders on the
            // ground.
            Start(ovi, 49, b, 0, static_cast<i32>(b + 3));
            FloorY(ovi);
            o.flags &= ~kReactionClear;
            MoveZero(ovi);
            o.hit_cooldown = 4;
            o.step = 1;
            Raptor_TakeDamage(ovi);
            Raptor_DeadMark(ovi);
            OviW().down_time = static_cast<i16>(16 * b + 4);
            Blood(ovi, kOviDownBloodFx);
            Se_Play(ovi, 66);
            break;
        }
        case 1:
            if (Advance(ovi)) Ovi_KnockEnd(ovi);
            break;
        default: break;
    }
}

void Ovi_BlowStand(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    switch (o.step) {
        case 0: {
            const u32 b = o.hit_order & 3u;
            StartFresh(ovi, 33, b, kAnimRootMotion, 2);
            MoveZero(ovi);
            // Half a turn from hit_direction as in the knock, with the R8 value added so that
            // equal blows do not all face the same way.
            o.yaw = static_cast<i16>((o.hit_direction + 2048 + static_cast<i32>(R8())) & 4095);
            FloorY(ovi);
            o.flags &= ~kReactionClear;
            o.hit_cooldown = 40;
            Raptor_TakeDamage(ovi);
            // Class 3 is lethal whatever health the damage left, so the test for death has to
            // follow it.
            if (o.knock_class == 3) o.health = -1;
            if (o.health < 0) {
                Raptor_DeadMark(ovi);
                Raptor_Kill(ovi);
                if (Fire(ovi)) Grey(ovi);
            }
            // Gives 16, 24, 32 or 40 for hit orders 0 to 3.
            OviW().down_time = static_cast<i16>(8 * (b + 2));
            Blood(ovi, g_u32(kOviBlowBlood + 4 * (Obj_HitDir(ovi) & 3)));
            Se_Play(ovi, 67);
            o.step = 1;
            break;
        }
        case 1:
            if (Advance(ovi)) {
                FloorY(ovi);
                o.flags |= 0x20;
                if (o.health < 0) {
                    const u32 r = R8(), slot = o.slot;
                    // Above 64 the slot's parity picks animation 15 or 44. Otherwise it is 44 from
                    // a key of 1 to 8 taken from the slot: slot 5 starts at key 6.
                    if (r > 64) {
                        Start(ovi, (slot & 1) != 0 ? 15 : 44, 2u * o.hit_order, 0, static_cast<i32>((slot & 7) + 1));
                    } else {
                        Start(ovi, 44, (slot & 7) + 1, 0, 10);
                    }
                    // Skips action 0 of Ovi_Die, which would start another animation over this
                    // one; Raptor_Kill was already called in step 0.
                    o.state_word = kDeathGiven;
                } else {
                    Posture(ovi) = kPostureGround;
                    o.state_word = kDown;
                }
            }
            break;
        default: break;
    }
}

void Ovi_BlowDown(GuestAddr ovi) noexcept {
    ObjectRecord& o = O(ovi);
    switch (o.step) {
        case 0: {
            const u32 b = o.hit_order & 3u;
            Start(ovi, 50, b, 0, 3);
            o.yaw = static_cast<i16>((o.hit_direction + 2048) & 4095);
            // Slides back along the blow at 80 a frame.
            o.move[0] = 0;
            o.move[1] = 0;
            o.move[2] = -80;
            FloorY(ovi);
            o.flags &= ~kReactionClear;
            o.hit_cooldown = 20;
            Raptor_TakeDamage(ovi);
            if (o.knock_class == 3) o.health = -1;
            if (o.health < 0) {
                // The dead Ovi stays in this routine for step 1, so the slide ends before kDeath.
                // Raptor_Kill is left to action 0 of Ovi_Die.
                Raptor_DeadMark(ovi);
                o.step = 1;
                if (Fire(ovi)) Grey(ovi);
            } else {
                // A survivor is put down at once instead of waiting in step 1; animation 50 has
                // just been started.
                Posture(ovi) = kPostureGround;
                o.flags |= 0x20;
                o.state_word = kDown;
            }
            OviW().down_time = static_cast<i16>(8 * (b + 2));
            Se_Play(ovi, 67);
            Blood(ovi, kOviBlowBloodFx);
            break;
        }
        case 1:
            if (Advance(ovi)) {
                // Ends the slide set in step 0 before Ovi_Die takes over.
                MoveZero(ovi);
                FloorY(ovi);
                o.flags |= 0x20;
                o.state_word = kDeath;
            }
            break;
        default: break;
    }
}

// ---- Death ---------------------------------------------------------------------------

u32 Ovi_Die(u32 ovi) noexcept {
    ObjectRecord& o = O(ovi);
    // Stands outside the action switch, so the darkening goes on through the last animation and
    // the fade.
    if (Fire(ovi)) {
        // A burnt body darkens by 4 a frame down to 48.
        for (GuestAddr p = o.parts; p != 0; p = g_ref<PartRecord>(p).next) {
            PartRecord& part = g_ref<PartRecord>(p);
            for (u8* c : {&part.r, &part.g, &part.b}) {
                // 48 is the test, not the last value: 50 goes to 46 and stops there. Channels at
                // 48 or less are left alone, so the subtraction cannot wrap.
                if (*c > 48) *c = static_cast<u8>(*c - 4);
            }
        }
    }
    switch (o.action) {
        case 0: {
            // c runs from 3 to 9, mixing the R8 value with the slot; an odd c picks animation 44
            // and an even one 15.
            const u32 c = (R8() & 3) + (o.slot & 3u) + 3;
            // The key is twice the hit-flags word (the animation clamps it).
            Start(ovi, (c & 1) != 0 ? 44 : 15, 2u * static_cast<u16>(o.hit_flags), 0, static_cast<i32>(c));
            o.flags = (o.flags & ~8u) | 0x30u;
            MoveZero(ovi);
            g_set_u32(ovi + kObjHeadModeWord, 1);
            Raptor_Kill(ovi);
            o.action = 1;
            break;
        }
        case 1:
            if (Advance(ovi)) {
                MoveZero(ovi);
                // Set again for an Ovi that came in by kDeathGiven and so never ran action 0.
                o.flags |= 0x30;
                Layers_Assign();
                Prop_SpawnC(0, Pos(ovi), 1, 25, 1, 0);
                Obj_DeathFade(ovi);
                o.action = 2;
            }
            break;
        // The routine has no step after this one; the fade is simply called again each time.
        case 2: Obj_DeathFade(ovi); break;
        default: break;
    }
    return 0;
}

// ---- Data and routine table ------------------------------------------------------------

VSN_IMAGE_TABLES(creatures_ovi_reactions) {
    // Columns 4 to 7 of each row are never read.
    b.bytes(kOviHurtAnims, {34, 45, 46, 45, 0, 0, 0, 0,  //
                            45, 46, 34, 46, 0, 0, 0, 0,  //
                            46, 34, 45, 34, 0, 0, 0, 0,  //
                            45, 45, 45, 34, 0, 0, 0, 0});
    // Two words for each hit order, matching the 2 * g and 2 * g + 1 of Ovi_HurtStand.
    b.words(kOviHurtBlood, {0x65E134, 0x65E200, 0x65E604, 0x65E6D0, 0x65E604, 0x65E6D0, 0x65E134, 0x65E200});
    // Four rows of four, row by hit order. The blood table below is read with the same index, so a
    // change in order here needs the same change there.
    b.bytes(kOviDownAnims, {51, 52, 49, 53, 53, 52, 51, 49, 49, 51, 52, 51, 52, 49, 53, 52});
    b.words(kOviDownBlood, {0x65EACC, 0x65EAF8, 0x65E9AC, 0x65EB24, 0x65EB24, 0x65EAF8, 0x65EACC, 0x65E9AC, 0x65E9AC,
                            0x65EACC, 0x65EAF8, 0x65EB24, 0x65EAF8, 0x65E9AC, 0x65EB24, 0x65EAF8});
    // Indexed by Obj_HitDir & 3, whereas the knock animations below go by hit order.
    b.words(kOviKnockBlood, {0x65D854, 0x65D920, 0x65DA64, 0x65DBA8});
    b.bytes(kOviKnockAnims, {32, 35, 47, 48});
    b.words(kOviBlowBlood, {0x65DCEC, 0x65DF20, 0x65E014, 0x65E108});
}

// The choosers and the death are listed as routines; the reactions are not, because the choosers
// call them directly.
VSN_ROUTINE_TABLE(creatures_ovi_reactions, VSN_ROUTINE(Ovi_Hurt), VSN_ROUTINE(Ovi_Knock), VSN_ROUTINE(Ovi_Blow),
                  VSN_ROUTINE(Ovi_Die));
