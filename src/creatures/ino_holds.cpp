// The Ino's two holds: the eat (a bite that catches the player in its jaws
// and chews him until he struggles free) with its attack hit, the pounce (a
// leap onto a player lying on the ground), the hold routine the player's held
// state runs after the eat lets him go, and the two routines that keep the
// player on the Ino (the Allo's, shared).
#include <cstddef>

#include "creatures/allo.h"
#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/ino.h"
#include "guest/flags.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/objects.h"

using namespace creature_kit;

namespace {

constexpr u32 kHeldFlags = 0x120;  // the held player's flags (bits 5 and 8)
constexpr u32 kHeldOnIno = 1u << 8;
constexpr u16 kPlayerDown = 1u << 1;  // the player's +0x174 bit 1
constexpr u16 kExertionHeld = 112;

InoView& V(GuestAddr a) noexcept { return InoAt(a); }
i32 Frame(GuestAddr a) noexcept { return O(a).anim_frame; }

// The player's hold animation k of the Ino's set, as a record address.
GuestAddr PlayerAnim(GuestAddr ino, u32 k) noexcept {
    const u32 first = Gs().progress.character == 0 ? kInoPlayerAnims0 : kInoPlayerAnims;
    return g_u32(O(ino).anim_set + 4 * (first + k));
}

// The player caught: his exertion high, the token taken, his held flags on,
// the mouth flag set and he on the Ino.
void Catch(GuestAddr ino, GuestAddr player) noexcept {
    PlayerWorkOf(player).breath = static_cast<i16>(kExertionHeld);
    CreatureBits_Put(CreatureBits() | kCreatureToken);
    O(player).flags |= kHeldFlags;
    Flag_Set(kFlagCameraTickOff, 1);
    Ino_HoldSync(ino, player);
}

// The player's first part and body turned by the amount.
void TurnPlayer(GuestAddr player, i32 by) noexcept {
    ObjectRecord& p = O(player);
    if (p.parts != 0) {
        PartRecord& root = g_ref<PartRecord>(p.parts);
        root.yaw = static_cast<i16>((root.yaw + by) & 4095);
    }
    p.yaw = static_cast<i16>((p.yaw + by) & 4095);
}

}  // namespace

void Ino_HoldSync(GuestAddr ino, GuestAddr player) noexcept { creature_kit::PlaceHeld(ino, player); }
void Ino_HoldPos(GuestAddr ino, GuestAddr player) noexcept { creature_kit::HoldPlayer(ino, player); }

u32 Ino_Eat(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    InoView& v = V(ino);
    const GuestAddr player = PlayerObj();
    if (o.step == 3) Ino_HoldPos(ino, player);
    switch (o.step) {
        case 0:
            o.step = 1;
            MoveZero(ino);
            Start(ino, 7, 0, 64, 10);
            Effect_Attach(ino, 0x65E8E0);
            v.view.own_bits &= ~kInoLooks;
            break;
        case 1: {
            const bool ended = Advance(ino);
            const i32 f = Frame(ino);
            if (f >= 21 && f <= 53) {
                v.view.own_bits |= kInoEatWindow;
            } else {
                v.view.own_bits &= ~kInoEatWindow;
            }
            if (f == 60) Effect_Attach(ino, 0x65D720);
            if (ended) {
                Enemy_BiteOff(ino);
                o.state_word = kInoWait;
            }
            break;
        }
        case 2:
            if (Advance(ino)) {
                o.step = 3;
                Start(ino, 9, 0, 65, 2);
                Flash_Play(ino, 0x65EE84);
                Effect_Attach(ino, 0x65D88C);
                v.struggle = 0;
                Anim_Start(player, PlayerAnim(ino, 1), 0, 65, 2);
                Ino_HoldSync(ino, player);
                Flag_Set(kFlagCameraTickOff, 0);
            }
            break;
        case 3: {
            // Chewing: each loop adds 1, so a player who never presses is
            // still let go in the end.
            if (Advance(ino)) {
                Flash_Play(ino, 0x65EE84);
                Effect_Attach(ino, 0x65D88C);
                v.struggle += 1;
            }
            const i32 f = Frame(ino);
            if (f == 20) {
                HurtHeld(100);
                Player_Bleed(500);
            }
            v.struggle += static_cast<i32>(Pad_Shake());
            if (v.struggle > 20 && f > 99) {
                o.step = 4;
                Start(ino, v.character != 0 ? 11 : 10, 0, 64, 10);
                O(player).flags &= ~kHeldOnIno;
                Flag_Set(kFlagCameraTickOff, 0);
                Anim_Set(player, PlayerAnim(ino, 2), 0, 64, 0);
                Obj_UpdateMatrix(player);
                Flash_Play(ino, v.character != 0 ? 0x65EECC : 0x65EEB8);
                Gs().hold_routine = rid::Ino_EatEnd;
            }
            break;
        }
        default: {
            const bool ended = Advance(ino);
            if (Frame(ino) > 67) o.flags |= kObjTargetable;
            if (ended) {
                Enemy_BiteOff(ino);
                if (v.character != 0) {
                    Start(ino, 17, 0, 65, 5);
                    v.lying_timer = 90;
                    o.state_word = kInoLyingDown;
                    v.view.own_bits |= kInoLying;
                } else {
                    o.state_word = kInoWait;
                }
            }
            break;
        }
    }
    return 0;
}

u32 Ino_EatHit(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    if (o.step != 1) return 0;
    Effect_Attach(ino, 0x65D720);
    if (Flag_Check(kFlagNoGrabAttacks) != 0) {
        // No grabs in this room: the bite only hurts.
        Flash_Play(ino, 0x65EE74);
        Player_Hurt(ino, 160, 1, 0);
        return 0;
    }
    const GuestAddr player = PlayerObj();
    o.step = 2;
    Start(ino, 8, 0, 64, 3);
    o.flags &= ~kObjTargetable;
    MoveZero(ino);
    Flash_Play(ino, 0x65EE74);
    V(ino).view.own_bits &= ~kInoEatWindow;
    Player_Hold(ino, 160, rid::Anim_Step);
    Anim_Set(player, PlayerAnim(ino, 0), 0, 64, 0);
    Catch(ino, player);
    return 0;
}

u32 Ino_EatEnd(u32 player) noexcept {
    if (Anim_Step(player) == 0) return 0;
    O(player).flags &= ~0x20u;
    TurnPlayer(player, 1024);
    Anim_Set(player, 22, 0, 0, 0);
    Obj_UpdateMatrix(player);
    Player_AnimReset();
    return 0;
}

u32 Ino_Pounce(u32 ino) noexcept {
    ObjectRecord& o = O(ino);
    const GuestAddr player = PlayerObj();
    switch (o.step) {
        case 0:
            o.step = 1;
            MoveZero(ino);
            Start(ino, 2, 0, 64, 10);
            V(ino).view.own_bits &= ~kInoLooks;
            break;
        case 1:
            if (!Advance(ino)) break;
            if (O(player).hit_marks & kPlayerDown) {
                o.step = 2;
                o.flags &= ~kObjTargetable;
                Start(ino, 13, 0, 64, 10);
                Flash_Play(ino, 0x65EEF8);
                Effect_Attach(ino, 0x65DB64);
                Player_Hold(ino, 0, rid::Anim_Step);
            } else {
                Enemy_BiteOff(ino);
                o.state_word = kInoWait;
            }
            break;
        default: {
            const bool ended = Advance(ino);
            const i32 f = Frame(ino);
            if (f >= 19 && f <= 89) Ino_HoldPos(ino, player);
            if (f == 18) {
                Anim_Start(player, PlayerAnim(ino, 3), 6, 64, 0);
                Catch(ino, player);
            }
            if (O(player).anim_frame == 90) {
                HurtHeld(200);
                Player_Bleed(500);
            }
            if (ended) {
                Enemy_BiteOff(ino);
                o.state_word = kInoWait;
                O(player).flags &= ~kHeldFlags;
                Flag_Set(kFlagCameraTickOff, 0);
                TurnPlayer(player, -1024);
                Anim_Set(player, 13, 0, 0, 0);
                Obj_UpdateMatrix(player);
                O(player).state_word = 0x00030302;
            }
            break;
        }
    }
    return 0;
}
