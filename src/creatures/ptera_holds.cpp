// The Ptera's two holds: the carry (a snatched player lifted and dropped from
// the air) and the pin (a player pressed to the ground until he struggles
// free), the pin's attack hit, and the two hold routines the player's held
// state runs in his place.
#include <cstddef>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "creatures/ptera.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "player/player_hits.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/lights.h"
#include "world/animation.h"
#include "world/effect_slots.h"
#include "gfx/core/motion_math.h"

using namespace creature_kit;

namespace {

constexpr u32 kNoWallsAndObjs = kObjNoWalls | kObjNoObjTest;
constexpr i16 kCarryTimeout = 30;

FlyerView& W(GuestAddr a) noexcept { return FlyerAt(a); }
u32 Frame(GuestAddr f) noexcept { return O(f).anim_frame; }

// The give-back of the token and the climb away, walls and objects on again.
void LetGo(GuestAddr f) noexcept {
    Enemy_BiteOff(f);
    O(f).state_word = kFlyerRise;
    O(f).flags &= ~kNoWallsAndObjs;
}

// The Ptera placed at the player's position plus (ox, oy, oz) turned by his yaw.
void PlaceByPlayer(GuestAddr f, i16 ox, i16 oy, i16 oz) noexcept {
    const ObjectRecord& p = O(PlayerObj());
    ObjectRecord& o = O(f);
    const GuestAddr v = Scratch_Alloc(16);
    g_set_i16(v + 0, ox);
    g_set_i16(v + 2, oy);
    g_set_i16(v + 4, oz);
    Vec_RotY(v + 8, v, p.yaw);
    o.x = static_cast<i16>(p.x + g_i16(v + 8));
    o.y = static_cast<i16>(p.y + g_i16(v + 10));
    o.z = static_cast<i16>(p.z + g_i16(v + 12));
    Scratch_Free(16);
}

// The player gets up from a fall: his hit reaction 2 at step 3, on his floor.
void PlayerGetsUp(GuestAddr player) noexcept {
    ObjectRecord& p = O(player);
    p.flags &= ~kNoWallsAndObjs;
    p.state_word = 0x00030202;
    p.y = static_cast<i16>(p.floor_layer * kFloorDivisor);
    Anim_Start(player, 12, 0, 0, 10);
}

// One pin tick: the effect, the flash and 40 of his health (scaled).
void PinTick(GuestAddr f, bool bleed) noexcept {
    Effect_Attach(f, 0x65C924);
    Flash_Play(f, 0x65D8E0);
    HurtHeld(40);
    if (bleed) Player_Bleed(500);
}

}  // namespace

u32 Ptera_Carry(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    Flyer_Level(ptera);
    switch (o.step) {
        case 0:
            o.step = 1;
            Start(ptera, 1, 0, 0, 10);
            w.timeout = kCarryTimeout;
            Se_Play(ptera, 54);
            o.flags |= kObjNoObjTest;
            w.counter = 0;
            w.struggle = 0;
            break;
        case 1: {
            Advance(ptera);
            // The approach goes by the steering of the strikes, with a time-out:
            // a floor or wall that keeps it from his height lets him go.
            const GuestAddr v = Scratch_Alloc(8);
            Vec_Toward(Pos(ptera), ptera + kFlyerHoldAt, 650, v);
            for (u32 i = 0; i < 3; ++i)
                Value_Approach(ptera + offsetof(ObjectRecord, move) + 2 * i, 100, g_i16(v + 2 * i));
            Scratch_Free(8);
            CountDown(w.timeout);
            if (o.y >= w.hold[1] - 1399) {
                o.step = 2;
                MoveZero(ptera);
                Start(ptera, 9, 0, 64, 10);
                Flash_Play(ptera, 0x65D91C);
                PlaceByPlayer(ptera, 0, -980, -1400);
                O(PlayerObj()).yaw = o.yaw;
            } else if (w.timeout == 0) {
                LetGo(ptera);
                PlayerGetsUp(PlayerObj());
            }
            break;
        }
        case 2:
            if (Advance(ptera)) {
                o.step = 3;
                MoveZero(ptera);
                Start(ptera, 10, 0, 65, 5);
                Flash_Play(ptera, 0x65D92C);
                Ptera_PlayerAnim(ptera, 1, 65, 5);
            } else if (Frame(ptera) == 19) {
                Ptera_PlayerAnim(ptera, 0, 64, 10);
            }
            break;
        case 3:
            if (Advance(ptera)) Flash_Play(ptera, 0x65D92C);
            w.struggle = static_cast<i16>(w.struggle + Pad_Shake());
            w.counter = static_cast<i16>(w.counter + 1);
            if ((w.counter == 40 && w.struggle > 20) || w.counter >= 80) {
                const bool full = w.counter >= 80;
                o.step = 4;
                Start(ptera, 11, 0, 64, 10);
                O(PlayerObj()).variant = full ? 1 : 0;
                Ptera_PlayerAnim(ptera, full ? 3 : 2, 64, 10);
                Flash_Play(PlayerObj(), full ? 0x65D954 : 0x65D940);
                Gs().hold_routine = rid::Ptera_Dropped;
            }
            break;
        case 4:
            Advance(ptera);
            if (Frame(ptera) >= 22) LetGo(ptera);
            break;
        default: break;
    }
    return 0;
}

u32 Ptera_Dropped(u32 player) noexcept {
    ObjectRecord& p = O(player);
    const bool ended = Anim_Step(player) != 0;
    // The landing: 150 at frame 32 after struggling free, 200 at frame 36
    // after the full carry; from then on he lies on his floor.
    const u32 landing = p.variant == 0 ? 32 : 36;
    if (p.anim_frame == landing && p.health >= 0) HurtHeld(p.variant == 0 ? 150 : 200);
    if (p.anim_frame >= landing) p.y = static_cast<i16>(p.floor_layer * kFloorDivisor);
    if (ended && p.health >= 0) PlayerGetsUp(player);
    Player_Bleed(500);
    return 0;
}

u32 Ptera_Pin(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    FlyerView& w = W(ptera);
    ObjectRecord& p = O(PlayerObj());
    Flyer_Level(ptera);
    if (o.step == 0) {
        // The frame counter goes on from where it stands.
        o.step = 1;
        Start(ptera, 23, 0, 64, 5);
        o.flags |= kObjNoObjTest;
        w.timeout = 30;
        w.struggle = 0;
        return 0;
    }
    const bool ended = Advance(ptera);
    switch (o.step) {
        case 1:
            if (ended) {
                o.step = 2;
                MoveZero(ptera);
                Start(ptera, 24, 0, 0, 0);
                Se_Play(ptera, 54);
            }
            break;
        case 2:
            if (Ptera_SteerTo(ptera, 650) != 0) {
                o.step = 6;
                MoveZero(ptera);
                Start(ptera, 19, 0, 64, 0);
                o.flags &= ~kNoWallsAndObjs;
            }
            break;
        case 3:
            o.x = static_cast<i16>(o.x + p.wall_dx);
            o.y = static_cast<i16>(o.y + p.wall_dy);
            o.z = static_cast<i16>(o.z + p.wall_dz);
            if (ended) {
                o.step = 4;
                MoveZero(ptera);
                Start(ptera, 17, 0, 65, 0);
                Ptera_PlayerAnim(ptera, 4, 65, 0);
                Se_Play(PlayerObj(), 3);
                PinTick(ptera, true);
            }
            break;
        case 4:
            if (ended) PinTick(ptera, false);
            w.struggle = static_cast<i16>(w.struggle + Pad_Shake());
            w.counter = static_cast<i16>(w.counter + 1);
            if ((w.counter == 30 && w.struggle > 15) || w.counter >= 60) {
                o.step = 5;
                Start(ptera, 18, 0, 64, 0);
                Ptera_PlayerAnim(ptera, 5, 64, 0);
                Flash_Play(ptera, 0x65D8F4);
                Gs().hold_routine = rid::Ptera_Released;
            }
            break;
        case 5:
            o.flags &= ~kObjNoWalls;
            if (Frame(ptera) > 43) LetGo(ptera);
            break;
        case 6:
            if (Frame(ptera) > 10) {
                Enemy_BiteOff(ptera);
                o.state_word = kFlyerRise;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Ptera_PinHit(u32 ptera) noexcept {
    ObjectRecord& o = O(ptera);
    if (o.step != 2) return 0;
    const GuestAddr pl = PlayerObj();
    ObjectRecord& p = O(pl);
    o.step = 3;
    MoveZero(ptera);
    Start(ptera, 20, 0, 64, 0);
    Effect_Attach(ptera, 0x65C880);
    Flash_Play(ptera, 0x65D90C);
    o.flags = (o.flags & ~kObjTargetable) | kObjNoWalls;
    p.yaw = static_cast<i16>((o.yaw - 2048) & 4095);
    PlaceByPlayer(ptera, 0, -1300, 800);
    Player_Hold(ptera, 120, rid::Anim_Step);
    Ptera_PlayerAnim(ptera, 6, 64, 0);
    p.flags &= ~kObjNoWalls;
    return 0;
}

u32 Ptera_Released(u32 player) noexcept {
    if (Anim_Step(player) != 0) {
        Anim_Set(player, 22, 0, 1, 10);
        Player_AnimReset();
    }
    return 0;
}
