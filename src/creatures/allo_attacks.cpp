// The Allo's attacks: the bite that seizes and shakes the player, the lunge,
// the snaps and the toss of a lying player; the attack-hit routines that act
// on the player when one of its attack boxes touched him; and the hold, in
// which the held player is thrown down and let go.
#include "creatures/allo_kit.h"

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "guest/flags.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/objects.h"

using namespace creature_kit;
using namespace allo_kit;

namespace {

constexpr u32 kPlayerThrownDown = 0x00030202;
constexpr u32 kHeldFlags = 0x120;  // the held player's flags

// The player's held animations from the Allo's set: seized, shaken, thrown,
// tossed (k = 0..3); entries 32 to 35 for playable character 0, else 36 to 39.
GuestAddr HeldAnim(GuestAddr a, u32 k) noexcept {
    // For character 0 and k = 2 this reads entry 34, at byte offset 136 of the set; any other
    // character gets entry 38.
    const u32 first = V(a).character != 0 ? 36 : 32;
    return g_u32(O(a).anim_set + 4 * (first + k));
}

// Switches the player's held flags and the camera flag together. Allo_Bite clears the camera flag
// alone when the shaking starts; the held flags stay on until Allo_ReleasePlayer.
void HoldFlags(GuestAddr player, bool on) noexcept {
    if (on) {
        O(player).flags |= kHeldFlags;
    } else {
        O(player).flags &= ~kHeldFlags;
    }
    Flag_Set(kFlagCameraTickOff, on ? 1 : 0);
}

void EndAttack(GuestAddr allo) noexcept {
    Enemy_BiteOff(allo);
    // The random bit is drawn only for a calm Allo, which then walks or backs away; in rage it
    // backs away without a draw.
    if (!Rage(allo) && (Rand8() & 0x80)) {
        Set(allo, kWalk);
    } else {
        BackAway(allo);
    }
}

}  // namespace

u32 Allo_Bite(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const GuestAddr player = PlayerObj();
    switch (o.step) {
        case 0:
            Start(allo, 13, 0, kAnimRootMotion, 5);
            o.step = 1;
            break;
        case 1: {
            const bool ended = Step(allo);
            const i32 f = Frame(allo);
            // Up to frame 26 the bite goes on. After that a raging Allo stops at once, while a
            // calm one carries on if the distance is above 2999 or the random bit is set: at frame
            // 27 and distance 2000, a Rand8 of 0x35 ends the bite.
            bool on = f <= 26 || (!Rage(allo) && (Dist(allo) > 2999 || (Rand8() & 0x80)));
            if (on && Allo_FrameFar(allo, 10, 5000) != 0) on = false;
            // A bite whose animation is over ends too: else a far player would
            // keep the Allo standing in its last frame with the token.
            if (!on || ended) {
                Enemy_BiteOff(allo);
                BackAway(allo);
                // Clears the speed that frames 14 and later put into move, so it is not carried
                // into the backing away.
                MoveZero(allo);
                break;
            }
            Window(allo, 5, 24);
            if (f >= 14) {
                const i32 z = o.root_move[2];
                o.move[2] = static_cast<i16>(Rage(allo) ? z : z / 2);
            }
            break;
        }
        case 2:
            // Allo_Bite never sets step 2 itself; Allo_BiteHit does, when the bite seizes the
            // player.
            HoldPlayer(allo, player);
            if (Step(allo)) {
                o.step = 3;
                Start(allo, 16, 0, kAnimRootMotion | kAnimLoop, 2);
                Effect(allo, 0x65A734);
                Flash(allo, 0x65D908);
                v.struggle = 0;
                Anim_Set(player, HeldAnim(allo, 1), 0, kAnimRootMotion | kAnimLoop, 2);
                PlaceHeld(allo, player);
                Flag_Set(kFlagCameraTickOff, 0);
            }
            break;
        case 3: {
            HoldPlayer(allo, player);
            if (Anim_Step(allo) != 0) {
                HurtHeld(40);
                Effect(allo, 0x65A734);
                Flash(allo, 0x65D908);
            }
            v.struggle += static_cast<i32>(Pad_Shake());
            const i32 f = Frame(allo);
            // The throw needs both a cause and a moment: the player is pushed or the summed
            // struggle is above 20, and the loop is near its seam. A struggle that passes 20 at
            // frame 30 therefore waits until frame 55.
            if ((Pushed(player) || v.struggle > 20) && (f < 6 || f > 54)) {
                o.step = 4;
                Start(allo, 17, 0, kAnimRootMotion, 10);
                Flash(allo, 0x65D918);
                Anim_Set(player, HeldAnim(allo, 2), 0, kAnimRootMotion, 0);
                PlaceHeld(allo, player);
                Effect(player, 0x65A828);
                // From here Allo_Thrown drives the player, deals the last damage and lets him go
                // when his own animation ends, independent of the Allo's step.
                Gs().hold_routine = rid::Allo_Thrown;
            }
            break;
        }
        case 4: {
            const bool ended = Step(allo);
            if (Frame(allo) <= 40) HoldPlayer(allo, player);
            if (ended) {
                if (Rand8() & 1) {
                    o.step = 5;
                    Start(allo, 7, 0, kAnimRootMotion, 5);
                } else {
                    Enemy_BiteOff(allo);
                    // kIdleAgain is state 1, action 0, entered at step 3; the other way out plays
                    // one more animation and enters the same action at step 0.
                    Set(allo, kIdleAgain);
                    o.flags &= ~0x30u;
                }
            }
            break;
        }
        case 5:
            if (Step(allo)) {
                Enemy_BiteOff(allo);
                Set(allo, kIdle);
                o.flags &= ~0x30u;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Allo_Lunge(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 14, 8, kAnimRootMotion, 5);
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    Window(allo, 3, 24);
    // move[2] is driven toward 190 in steps of 40 when calm, and toward 230 in steps of 50 in
    // rage.
    Speed(allo, 190, 40, 230, 50);
    if (Allo_FrameFar(allo, 17, 6000) != 0) {
        Enemy_BiteOff(allo);
        BackAway(allo);
    } else if (ended) {
        EndAttack(allo);
    }
    return 0;
}

u32 Allo_SnapUp(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 23, 0, kAnimRootMotion, 4);
        o.step = 1;
        return 0;
    }
    const bool ended = Step(allo);
    Window(allo, 7, 21);
    const bool far = Allo_FrameFar(allo, 13, 3500) != 0;
    if (ended || far) {
        Enemy_BiteOff(allo);
        Set(allo, kWalk);
    }
    return 0;
}

u32 Allo_Snap(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    if (o.step == 0) {
        Start(allo, 10, 0, kAnimRootMotion, 5);
        o.step = 1;
        return 0;
    }
    if (Step(allo)) EndAttack(allo);
    return 0;
}

u32 Allo_Toss(u32 allo) noexcept {
    ObjectRecord& o = O(allo);
    AlloView& v = V(allo);
    const GuestAddr player = PlayerObj();
    switch (o.step) {
        case 0:
            Start(allo, 7, 0, kAnimRootMotion, 5);
            MoveZero(allo);
            o.step = 1;
            break;
        case 1:
            if (!Step(allo)) break;
            // Asked only when the opening animation is over, as the player may have got up
            // meanwhile; the toss is then dropped before he is held.
            if (!PlayerLying()) {
                Enemy_BiteOff(allo);
                Set(allo, kWalk);
                break;
            }
            o.step = 2;
            o.flags &= ~kObjTargetable;
            MoveZero(allo);
            Start(allo, 18, 0, kAnimRootMotion, 10);
            v.view.own_bits &= ~kAlloLooks;
            Effect(allo, 0x65A9E4);
            Flash(allo, 0x65D92C);
            v.seizes = static_cast<u8>(v.seizes + 1);
            // Takes no health yet; the 250 falls due in step 3, on frame 51 of the player's own
            // animation.
            Player_Hold(allo, 0, rid::Anim_Step);
            break;
        case 2:
            Step(allo);
            if (Frame(allo) > 15) HoldPlayer(allo, player);
            if (Frame(allo) >= 16) {
                o.step = 3;
                Anim_Set(player, HeldAnim(allo, 3), 0, kAnimRootMotion, 0);
                Effect(player, 0x65AB00);
                HoldFlags(player, true);
                PlaceHeld(allo, player);
            }
            break;
        case 3: {
            const bool ended = Step(allo);
            if (Frame(allo) <= 62) HoldPlayer(allo, player);
            if (O(player).anim_frame == 51) {
                HurtHeld(250);
                Player_Bleed(500);
            }
            if (ended) {
                Enemy_BiteOff(allo);
                Set(allo, kWalk);
                // In a toss the end of the Allo's animation releases the player, whereas after a
                // bite Allo_Thrown does it.
                Allo_ReleasePlayer(player);
            }
            break;
        }
        default: break;
    }
    return 0;
}

// ---- Attack-hit routines ----------------------------------------------------

namespace {

// The blow of an attack: from behind the heavy one (kind 2, variant 30).
void Blow(GuestAddr allo, u32 behind_damage, u32 face_damage, bool behind_knocks) noexcept {
    if (PlayerFacesAway(allo)) {
        if (behind_knocks) {
            Player_Hurt(allo, behind_damage, 2, 30);
        } else {
            Player_Hurt(allo, behind_damage, 1, 0);
        }
    } else {
        Player_Hurt(allo, face_damage, 1, 0);
    }
}

// Step 0 has not started the animation yet, and for the bite a step above 1 means the player is
// already seized, so he cannot be seized twice.
bool InAttackStep(GuestAddr allo) noexcept { return O(allo).step == 1; }

}  // namespace

u32 Allo_LeapHit(u32 allo) noexcept {
    if (!InAttackStep(allo)) return 0;
    Flash(allo, 0x65D978);
    Player_Hurt(allo, 220, 2, 30);
    return 0;
}

u32 Allo_LungeHit(u32 allo) noexcept {
    if (!InAttackStep(allo)) return 0;
    Effect(allo, 0x65A36C);
    Flash(allo, 0x65D8E8);
    Blow(allo, 250, 200, true);
    return 0;
}

u32 Allo_SnapUpHit(u32 allo) noexcept {
    if (!InAttackStep(allo)) return 0;
    Effect(allo, 0x65AD0C);
    Flash(allo, 0x65D968);
    Blow(allo, 250, 200, false);
    return 0;
}

u32 Allo_SnapHit(u32 allo) noexcept {
    if (!InAttackStep(allo)) return 0;
    Flash(allo, 0x65D8D8);
    Blow(allo, 220, 180, true);
    return 0;
}

u32 Allo_SideHit(u32 allo) noexcept {
    if (!InAttackStep(allo)) return 0;
    Se_Play(allo, 68);
    Flash(allo, 0x65D948);
    Blow(allo, 220, 180, true);
    return 0;
}

u32 Allo_BiteHit(u32 allo) noexcept {
    if (!InAttackStep(allo)) return 0;
    if (NoGrabs()) {
        Effect(allo, 0x65A36C);
        Flash(allo, 0x65D8E8);
        Blow(allo, 130, 130, true);
        return 0;
    }
    ObjectRecord& o = O(allo);
    const GuestAddr player = PlayerObj();
    // Allo_Bite continues from this value: its case 2 holds the player and waits for the end of
    // the animation started here.
    o.step = 2;
    Start(allo, 15, 1, kAnimRootMotion, 3);
    o.flags &= ~kObjTargetable;
    MoveZero(allo);
    Effect(allo, 0x65A4B0);
    Flash(allo, 0x65D8F8);
    V(allo).seizes = static_cast<u8>(V(allo).seizes + 1);
    // Takes the 130 at once, stops the player and writes his state; his held animation, flags and
    // place are set after it.
    Player_Hold(allo, 130, rid::Anim_Step);
    Anim_Set(player, HeldAnim(allo, 0), 1, kAnimRootMotion, 3);
    Player_Bleed(500);
    HoldFlags(player, true);
    PlaceHeld(allo, player);
    Se_Play(allo, 61);
    return 0;
}

// ---- The hold -----------------------------------------------------------------

void Allo_ReleasePlayer(GuestAddr player) noexcept {
    ObjectRecord& p = O(player);
    HoldFlags(player, false);
    if (p.parts != 0) {
        PartRecord& root = g_ref<PartRecord>(p.parts);
        root.yaw = static_cast<i16>(root.yaw - 2048);
    }
    // Half a turn is 2048 of 4096, and the mask keeps the yaw in 0 to 4095: 1000 becomes -1048,
    // stored as 3048. Obj_UpdateMatrix has to follow, so that the matrix matches the new yaw.
    p.yaw = static_cast<i16>((p.yaw - 2048) & 4095);
    Anim_Set(player, 12, 0, 0, 10);
    Obj_UpdateMatrix(player);
    // State 2, action 2 is what a kind 2 blow in Player_Hurt gives, but entered at step 3 instead
    // of 0.
    p.state_word = kPlayerThrownDown;
}

u32 Allo_Thrown(u32 player) noexcept {
    const bool ended = Anim_Step(player) != 0;
    if (O(player).anim_frame == 43) HurtHeld(130);
    if (ended) Allo_ReleasePlayer(player);
    return 0;
}

VSN_ROUTINE_TABLE(creatures_allo_attacks, VSN_ROUTINE(Allo_Bite), VSN_ROUTINE(Allo_Lunge), VSN_ROUTINE(Allo_SnapUp),
                  VSN_ROUTINE(Allo_Snap), VSN_ROUTINE(Allo_Toss), VSN_ROUTINE(Allo_LeapHit), VSN_ROUTINE(Allo_BiteHit),
                  VSN_ROUTINE(Allo_LungeHit), VSN_ROUTINE(Allo_SnapUpHit), VSN_ROUTINE(Allo_SnapHit),
                  VSN_ROUTINE(Allo_SideHit), VSN_ROUTINE(Allo_Thrown));
