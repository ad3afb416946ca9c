// The heavy fighters' common pieces (see the header).
#include "extra/heavy_fighters.h"

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_services.h"
#include "extra/fight_core.h"
#include "gfx/core/motion_math.h"
#include "guest/flags.h"
#include "player/player_hits.h"
#include "state/game_flags.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/lights.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

using creature_kit::Advance;
using creature_kit::MoveZero;
using creature_kit::O;
using creature_kit::Pos;

// Indexed by the blow's action. The table ends at 7, so Heavy_HurtStart checks the range before it
// reads: action 3 gives class 2, action 7 gives class 3.
constexpr u8 kWeight[8] = {0, 1, 2, 2, 0, 1, 2, 3};
constexpr u32 kDeadFlags = 0x30;  // no walls, no object test
constexpr u32 kStand = 0, kTurn = 2;
constexpr u32 kDying = Fighter_StateWord(3, 8);

HeavyWork& Head(const FighterSide& s) noexcept { return g_ref<HeavyWork>(s.work); }

}  // namespace

void Heavy_Landed(const FighterSide& s, GuestAddr a, u32 flash, u32 effect) noexcept {
    if (O(a).step != 1) return;
    Flash_Play(a, Fighter_Model(s, flash));
    if (effect != 0) Effect_Attach(a, Fighter_Model(s, effect));
}

void Heavy_Normal(const FighterSide& s, const FighterLayout& l, GuestAddr a, u32 super) noexcept {
    ObjectRecord& o = O(a);
    o.hit_marks = 0;
    // The combo reader runs first, on its own line, so that it sees the pad every normal frame,
    // even when the health or the action rules the super out.
    const bool done = Combo_Input(s.state_set + l.combo, g_u16(s.work + l.pressed)) != 0;
    if (done && o.action != super && (o.health <= o.max_health / 2 || Flag_Check(kFlagFullHealth))) {
        o.state_word = Fighter_StateWord(1, super);
        Kof_Super(a);
    }
    Fighter_Run(s, l, kFtPick, O(a).action, a);
    // The action is read again here, so a change made by the super or by Pick takes effect in the
    // same frame.
    Fighter_Run(s, l, kFtAction, O(a).action, a);
}

void Heavy_Turn(const FighterSide& s, const FighterLayout& l, GuestAddr a, u32 anim, i32 blend, i32 step,
                bool stop) noexcept {
    const GuestAddr target = s.work + l.turn;
    ObjectRecord& o = O(a);
    if (o.step == 0) {
        // A fighter that is its own foe has no direction to turn to and goes straight back to
        // Stand.
        if (g_u32(s.work + l.foe) == a) {
            Fighter_Choose(a, kStand);
            return;
        }
        if (stop) MoveZero(a);
        Fighter_Enter(a, anim, 0, kAnimLoop, blend);
        Fighter_SetBit(s, l, kFighterHeadOn, true);
        // Copied once, on the entry frame: later steps aim at this stored place and do not follow
        // a foe that moves on.
        g_write(target, O(a).zone_target, 6);
        return;
    }
    Advance(a);
    if (Fighter_TurnStep(a, target, step)) Fighter_Choose(a, kStand);
}

u32 Heavy_HurtStart(const FighterSide& s, GuestAddr a) noexcept {
    const ObjectRecord& o = O(a);
    // An action above 7 leaves the class of the earlier blow in place.
    if (o.action <= 7) Head(s).weight = kWeight[o.action];
    return Fighter_WindowDamage(a);
}

void Heavy_Release(const FighterSide& s, const FighterLayout& l, GuestAddr a) noexcept {
    Player_Release(a);
    O(a).flags |= kObjTargetable;
    MoveZero(a);
    Fighter_SetBit(s, l, kFighterHeadOn, false);
}

u32 Heavy_HurtEnd(const FighterSide& s, const FighterLayout& l, GuestAddr a, u32 damage) noexcept {
    ObjectRecord& o = O(a);
    o.health = Health_Less(o.health, Damage_Scale(static_cast<u16>(damage)));
    o.hit_cooldown = 10;
    Fighter_Refill(a);
    // Exactly 0 health survives here. Below 0 it is pinned to -1, and the dying word is set before
    // main runs, so the reread state starts the dying in this same frame.
    if (o.health < 0) {
        o.health = -1;
        o.flags &= ~kObjTargetable;
        o.state_word = kDying;
    }
    return Fighter_Run(s, l, kFtMain, O(a).state, a);
}

void Heavy_ReactionEnd(GuestAddr a, u16 held) noexcept {
    Fighter_Choose(a, ((held & kFighterFace) && !(held & kPadUp)) ? kTurn : kStand);
}

bool Heavy_DyingStep(GuestAddr a) noexcept {
    // Tested before the animation moves, so true is returned on one frame only and the dead end
    // starts on the frame after it.
    if (O(a).step >= 2) {
        Fighter_DeadEnd();
        return false;
    }
    if (!Advance(a)) return false;
    ObjectRecord& r = O(a);
    r.step = 2;
    r.flags |= kDeadFlags;
    Layers_Assign();
    return true;
}
