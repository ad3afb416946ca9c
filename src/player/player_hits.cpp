// The player's hit reactions, damage scaling and death.
#include "player/player_hits.h"

#include <bit>
#include <cstddef>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/game_over.h"
#include "world/input_frame.h"

namespace {

// Runs the reactions of a struck player as step machines: the object's step field picks the phase,
// and a call either starts an animation or advances the running one. Both reactions put damage
// through the difficulty scaling in their first step and test for negative health last, so that
// the death state word replaces the reaction just begun. A survivor plays on through the later
// steps and returns through BackToStanding. Death is a separate state that starts once, guarded by
// its action field, and then keeps stepping its animation.
constexpr u32 kWaterCharacter = 2;
constexpr u32 kHitSound = 3;
constexpr i16 kFallSpeed = 128;
constexpr i32 kDeathSink = 100;
constexpr u8 kCooldownAfterDown = 10;
// Covers the 0x800 and 0x30 bits that Player_Climb raises, so a reaction entered in mid-climb does
// not hand them on to standing.
constexpr u32 kHeldFlags = 0x930;
// Animations of the character's set.
constexpr u32 kAnimFallFwd = 10, kAnimFallBack = 11, kAnimRiseFwd = 12, kAnimRiseBack = 13;
constexpr u32 kAnimLieFwd = 18, kAnimLieBack = 17, kAnimDeath = 8;
constexpr u32 kLightHoldFrame = 8;  // from this animation frame the knock-back stops

bool Water() noexcept { return Gs().progress.character == kWaterCharacter; }

void ClearMove(ObjectRecord& o) noexcept { o.move[0] = o.move[1] = o.move[2] = 0; }
void ClearArms(PlayerWork& w) noexcept { w.arm1_pitch = w.arm1_yaw = w.arm4_pitch = w.arm4_yaw = 0; }

// Health less the scaled damage; below 0 the player dies.
void TakeDamage(GuestAddr object) noexcept { Damage_TakeScaled(object, ObjAt(object).hit_damage); }
// Health of exactly 0 survives. Writing the whole state word also zeroes action and step, and
// Player_Die relies on action 0 to begin.
void DieIfBelowZero(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.health < 0) o.state_word = 0x00000003;
}

// The reaction is over: standing again, the next state blending over 8 frames.
void BackToStanding(GuestAddr object) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.flags &= ~kHeldFlags;
    o.hit_marks = 0;
    // The 32-bit write reaches past blend and zeroes the start key too, so standing does not begin
    // at a key left by an earlier state.
    g_set_u32(object + kPlayerWorkOffset + offsetof(PlayerWork, blend), 8);
    // Top state 1 with action 0 and step 0: standing runs its start step on the next call.
    o.state_word = 0x00000001;
}

}  // namespace

VSN_IMAGE_TABLES(player_hits) {
    // Indexed by hit direction: even entries push along z, odd ones along x. The negative speeds
    // are stored as unsigned bytes (-56 as 200), so a reader must cast back to i8.
    b.bytes(kKnockSpeed0, {56, 56, static_cast<u8>(-56), static_cast<u8>(-56)});
    b.bytes(kKnockSpeed1, {112, 112, static_cast<u8>(-112), static_cast<u8>(-112)});
    b.bytes(kLightHitAnims, {1, 3, 0, 2});
}

// The order is scale first, then subtract with saturation. On difficulty 0 with no flags and game
// type 0, a blow of 30 becomes 20, which takes health 10 to -10.
void Damage_TakeScaled(GuestAddr object, u16 damage) noexcept {
    ObjectRecord& o = ObjAt(object);
    o.health = Health_Less(o.health, Damage_Scale(damage));
}

// The rules stack in this order and each division drops its fraction. For example, 25 on
// difficulty 2 with neither reducing flag is 75, kFlagHalfDamage makes it 37, and game type 1 with
// character 4 makes it 18.
u16 Damage_Scale(u16 damage) noexcept {
    const GameState& gs = Gs();
    u16 d = damage;
    if (gs.progress.difficulty == 2) {
        // The double flag wins when both are set; triple damage is the default of this difficulty.
        // The products are formed in int, so 25 * 5 / 2 gives 62.
        if (Flag_Check(kFlagDamageTwice)) d = static_cast<u16>(d * 2);
        else if (Flag_Check(kFlagDamageTwoAndHalf)) d = static_cast<u16>(d * 5 / 2);
        else d = static_cast<u16>(d * 3);
    }
    if (gs.progress.difficulty == 0) d = static_cast<u16>(d * 2 / 3);
    if (Flag_Check(kFlagHalfDamage)) d = static_cast<u16>(d / 2);
    const u32 c = gs.progress.character;
    if (gs.game_type == 1 && (c == 4 || c > 6)) d = static_cast<u16>(d / 2);
    return d;
}

u32 Pad_Shake() noexcept {
    const u16 pressed = g_u16(kPadRecord1 + offsetof(PadRecord, pressed));
    // Counts buttons, not time: three newly pressed in one frame give 30, and holding them adds
    // nothing on later frames.
    return static_cast<u32>(std::popcount(pressed)) * 10;
}

// Step 0 sets the push, the animation and the damage together; step 1 lets the animation run out.
// The speed is written once and stays in move until frame 8 clears it.
u32 Player_HitLight(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.step == 0) {
        const u32 kind = o.action & 1;
        const i32 r = o.hit_direction;
        const i8 v = static_cast<i8>(g_u8((kind ? kKnockSpeed1 : kKnockSpeed0) + static_cast<u32>(r)));
        // Odd directions push along x and even ones along z, with the sign coming from the table:
        // direction 3 of kind 0 gives move[0] = -56.
        if (r & 1) {
            o.move[0] = v;
            o.move[1] = o.move[2] = 0;
        } else {
            o.move[0] = o.move[1] = 0;
            o.move[2] = v;
        }
        // The four entries are bases for kind 1, and kind 0 uses the set four higher. Direction 1
        // reads 3, so kind 1 plays animation 3 and kind 0 plays 7.
        const u32 base = g_u8(kLightHitAnims + static_cast<u32>(r));
        if (kind == 0) Anim_Start(object, base + 4, 0, 64, 4);
        else Anim_Start(object, base, 0, 0, 4);
        TakeDamage(object);
        ObjectRecord& p = ObjAt(object);
        p.foot_mode = 0;
        p.hit_marks = 1;
        p.step = 1;
        PlayerWork& w = PlayerWorkOf(object);
        w.pose = 0;
        Se_Play(object, kHitSound);
        ClearArms(PlayerWorkOf(object));
        // Has to follow the step write above: step is part of the state word, so setting it
        // afterwards would alter the fresh death state.
        DieIfBelowZero(object);
        return 0;
    }
    if (o.step == 1) {
        if (Anim_Step(object)) {
            Player_Weapon(object);
            BackToStanding(object);
        } else if (ObjAt(object).anim_frame >= kLightHoldFrame) {
            ClearMove(ObjAt(object));
        }
    } else {
        BackToStanding(object);  // a step the reaction does not have
    }
    return 0;
}

// Step 0 starts the fall, step 1 waits for it to end, step 2 lies and struggles, and step 3 gets
// up. The fall direction is read again from action on each call, so action must stay unchanged
// throughout.
u32 Player_HitDown(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    const bool forwards = o.action == 2;
    switch (o.step) {
        case 0: {
            o.move[0] = o.move[1] = 0;
            o.move[2] = forwards ? kFallSpeed : static_cast<i16>(-kFallSpeed);
            Anim_Start(object, forwards ? kAnimFallFwd : kAnimFallBack, 0, 0, 4);
            Se_Play(object, kHitSound);
            ObjAt(object).foot_mode = 0;
            TakeDamage(object);
            ObjectRecord& p = ObjAt(object);
            p.flags &= ~0x20u;
            p.hit_marks = 1;
            p.step = 1;
            PlayerWork& w = PlayerWorkOf(object);
            // Sets the time on the ground. Variant 3 gives 62, which at 2 per frame lasts 31
            // frames without button presses.
            w.struggle = static_cast<i16>(p.variant * 4 + 50);
            ClearArms(w);
            DieIfBelowZero(object);
            break;
        }
        case 1:
            if (Anim_Step(object)) {
                Anim_Start(object, forwards ? kAnimLieFwd : kAnimLieBack, 0, 1, 4);
                Player_Weapon(object);
                ObjectRecord& p = ObjAt(object);
                // Bit 1 marks the lying phase on top of the mark set in step 0, so the value is 3
                // until the player starts to rise.
                p.hit_marks = static_cast<i16>(p.hit_marks | 2);
                p.move[2] = 0;
                p.step = 2;
            }
            break;
        case 2: {
            // The underwater character struggles only once it lies on its floor.
            if (Water() && o.y != o.floor_layer * -1000) break;
            PlayerWork& w = PlayerWorkOf(object);
            // A newly pressed button takes off 10, worth five frames of waiting, in addition to
            // the fixed 2 below.
            w.struggle = static_cast<i16>(w.struggle - static_cast<i32>(Pad_Shake()));
            w.struggle = static_cast<i16>(w.struggle - 2);
            if (w.struggle > 0) {
                Anim_Step(object);
                break;
            }
            ObjAt(object).hit_marks = static_cast<i16>(ObjAt(object).hit_marks & ~2);
            Player_Weapon(object);
            Anim_Start(object, forwards ? kAnimRiseFwd : kAnimRiseBack, 0, 0, 4);
            ObjAt(object).step = 3;
            break;
        }
        case 3:
            if (Anim_Step(object)) {
                Player_Weapon(object);
                BackToStanding(object);
                // Set after BackToStanding and granted by the knock-down alone; the light hit ends
                // without it.
                ObjAt(object).hit_cooldown = kCooldownAfterDown;
            }
            break;
        default:
            BackToStanding(object);  // a step the reaction does not have
            break;
    }
    return 0;
}

// Action 0 is the entry and action 1 the running state. Setting action to 1 keeps GameOver_Start
// from being called again on later frames.
u32 Player_Die(u32 object) noexcept {
    ObjectRecord& o = ObjAt(object);
    if (o.action == 0) {
        Anim_Start(object, kAnimDeath, 0, 0, 0);
        ObjectRecord& p = ObjAt(object);
        ClearMove(p);
        p.action = 1;
        GameOver_Start(0);
        return 0;
    }
    Anim_Step(object);
    if (Water()) {
        // Height is -1000 per layer, so a smaller y is higher up. The body sinks 100 per call and
        // is clamped at the floor: from -2050 over a floor at -2000 it would reach -1950 and is
        // set to -2000.
        const i32 floor = static_cast<i16>(Player_FloorLevel(object)) * -1000;
        ObjectRecord& p = ObjAt(object);
        if (p.y < floor) p.y = static_cast<i16>(p.y + kDeathSink);
        if (p.y > floor) p.y = static_cast<i16>(floor);
        // Keeps the layer in step with the sinking body. Division truncates towards zero, so y
        // -2950 still counts as layer 2.
        p.floor_layer = static_cast<i16>(p.y / -1000);
    }
    return 0;
}

void Player_StandAgain(GuestAddr object) noexcept { BackToStanding(object); }

VSN_ROUTINE_TABLE(player_hits, VSN_ROUTINE(Player_HitLight), VSN_ROUTINE(Player_HitDown), VSN_ROUTINE(Player_Die));
