// The second generation's shared frame, set-up and conventions (see the header).
#include "extra/wave_chars_b.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "creatures/creature_attacks.h"
#include "extra/fight_core.h"
#include "creatures/creature_kit.h"
#include "extra/fighter_kit.h"
#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/routines.h"
#include "player/player.h"
#include "player/player_hits.h"
#include "player/targeting.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/player_work.h"
#include "state/room_pools.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/room_load.h"
#include "world/zones.h"

namespace {

// Runs the per-frame work and the set-up of a character described by an XhFighterRecordB.
// XhB_Handler copies the pad words, picks the foe, dispatches MAIN by top state, then moves the
// body, tests collisions and strikes. The remaining helpers serve the character's own routines and
// steer the next dispatch by writing the StateWord. The steps share the work words the record
// points at and the ObjectRecord, so each step depends on what earlier ones stored there.
constexpr u32 kPackMember = 1;
constexpr u32 kStunStep = 3;
constexpr u32 kTurnToFoe = 2;
// Indexed by action & 7, so a larger action wraps: action 7 gives 3, and action 11 gives entry 3,
// which is 2.
constexpr i16 kWeights[8] = {0, 1, 2, 2, 0, 1, 2, 3};

using creature_kit::O;
PlayerWork& Pw(GuestAddr a) noexcept { return g_ref<PlayerWork>(a + kFighterViewAt); }

u32 Table(GuestAddr table, u32 entries, u32 index, GuestAddr a, const char* name) noexcept {
    return Dispatch(table, entries, index, a, name);
}
void SetAngle(const XhFighterRecordB& r, GuestAddr a, GuestAddr foe) noexcept {
    g_set_i16(r.angle, static_cast<i16>(Fighter_HeadAngle(a, foe)));
}

}  // namespace

// Reads the pad copies, not the pad, so the frame must have refreshed them first.
GuestAddr XhB_PickFoe(const XhFighterRecordB& r, GuestAddr a) noexcept {
    const GuestAddr foe = Fighter_TargetFoe(a, g_u16(r.held), g_u16(r.pressed), FighterTargetKeys::kFindOrNext);
    g_set_u32(r.foe, foe);
    Fighter_FoeFields(a, foe);
    return foe;
}

u32 XhB_Main(const XhFighterRecordB& r, GuestAddr a) noexcept {
    // A hold runs the hit entry (its reaction releases the character).
    return Table(r.main, r.main_entries, Fighter_MainTop(a), a, "extra: wave character main");
}

// The kit's frame on the record's words: the wave player's, with the
// record's glow, foe copy, angle order, object test and count-downs.
u32 XhB_Handler(const XhFighterRecordB& r, GuestAddr a) noexcept {
    // A pack member's whole frame is the alternative routine; nothing below runs, so the pad
    // copies and the player word stay untouched.
    if (r.alternative != 0 && O(a).spawn_param == kPackMember) return RoutineCall(r.alternative, a);
    Fighter_CopyPads(r.held, r.pressed, kPad1HeldOn, kPad1PressedOn);
    g_set_u32(kPlayerWorkWord, a + kFighterViewAt);
    const GuestAddr foe = XhB_PickFoe(r, a);
    Fighter_Refill(a);
    Fighter_FoePoint(a, foe);
    if (r.foe_copy != 0) Fighter_CopyPoint(r.foe_copy, a);
    // With angle_after clear, MAIN sees this frame's angle; with it set, MAIN still reads the
    // angle stored a frame earlier.
    if (!r.angle_after) SetAngle(r, a, foe);
    // Must come before MAIN and Fighter_Move, which can both change the position.
    Obj_SavePos(a);
    XhB_Main(r, a);
    if (r.glow) RoutineCall(rid::Xh22_Glow, a);
    Fighter_Move(a);
    if (r.angle_after) SetAngle(r, a, foe);
    Fighter_HeadMode(a, Fighter_HeadTracks(g_i16(r.angle), foe, a) && Bits_Check(r.bits, kXhFreeLook) != 0);
    // Set again after MAIN each frame, so the flag is on when Fighter_Collide runs whatever MAIN
    // did to it.
    if (r.no_collision) O(a).flags |= kObjNoObjTest;
    Fighter_Collide(a);
    Fighter_PlayerDuties(a);
    Pw(a).frames = static_cast<i16>(Pw(a).frames + 1);
    // Read after MAIN, so power and attack id belong to an action entered this very frame, and the
    // landed-blow routine uses that same action.
    const u32 action = O(a).action;
    Kof_Attack(a, 0, Fighter_ByAction(r.power, r.power_entries, action),
               static_cast<u16>(Fighter_ByAction(r.attack_id, r.power_entries, action)), kFighterAttackKind);
    if (O(a).attack_hit >= 0) Table(r.atkhit, r.atkhit_entries, action, a, "extra: wave character attack hit");
    Fighter_KeepState(r.state_copy, a);
    if (r.stun != 0) {
        const i32 stun = static_cast<i32>(g_u32(r.stun));
        // Clamped at 0 because the step need not divide the count: 7 runs 4, 1, 0.
        if (stun != 0) g_set_u32(r.stun, static_cast<u32>(std::max<i32>(stun - static_cast<i32>(kStunStep), 0)));
    }
    if (r.summon != 0 && g_i16(r.summon) != 0) g_set_i16(r.summon, static_cast<i16>(g_i16(r.summon) - 1));
    return 0;
}

u32 XhB_Init(const XhFighterRecordB& r, GuestAddr a) noexcept {
    Fighter_WaveEntry(a, true);
    Pw(a).breath = 128;
    Target_Find(a, 2048);
    const GuestAddr target = Pw(a).target;
    // With no target the object is its own foe, which XhB_TurnToFoe recognises as nothing to turn
    // to.
    const GuestAddr foe = target != 0 ? target : a;
    g_set_u32(r.foe, foe);
    // The look bit is the kit's head bit.
    static_assert(kXhFreeLook == kFighterHeadOn);
    Fighter_SetUpBodyAt(a,
                        {.health = r.health,
                         .first_anim = r.first_anim,
                         .placement = r.shadow_shape,
                         .size_x = r.shadow_width,
                         .size_z = r.shadow_depth,
                         .head_part = r.head_part,
                         .head_160 = r.head_160,
                         .pitch_step = r.pitch_step,
                         .yaw_step = r.yaw_step,
                         .lit = r.keep_light == 0},
                        r.cylinders, r.body, r.spheres, r.bits, foe);
    return 0;
}

void XhB_TurnToFoe(const XhFighterRecordB& r, GuestAddr a, XhAnim anim, GuestAddr point, i32 rate,
                   u32 end_state) noexcept {
    if (g_u32(r.foe) == a) {
        O(a).state_word = end_state;
        return;
    }
    // The entry frame only stores the point and starts the animation; turning begins on the next
    // call. The point is copied once, so the turn aims at where the foe stood then, even if it
    // moves.
    if (Fighter_Enter(a, anim.anim, anim.key, anim.flags, anim.blend)) {
        for (u32 i = 0; i < 3; ++i) g_set_i16(point + 2 * i, O(a).zone_target[i]);
        Bits_Set(r.bits, kXhFreeLook, 1);
        return;
    }
    Anim_Step(a);
    if (Fighter_TurnStep(a, point, rate)) O(a).state_word = end_state;
}

void XhB_TurnAbout(const XhFighterRecordB& r, GuestAddr a, const XhAnim anims[2], GuestAddr sum, i32 d,
                   i32 end_frame) noexcept {
    Fighter_HalfTurn(a, r.bits, kXhFreeLook, sum, anims, d, end_frame);
}

u32 XhB_HitReact(const XhFighterRecordB& r, GuestAddr a, const XhReaction& h) noexcept {
    // Must precede choose, which overwrites the action this weight is taken from.
    g_set_i16(h.weight, kWeights[O(a).action & 7]);
    Fighter_WindowDamage(a);
    h.choose(r, a);
    Player_Release(a);
    ObjectRecord& o = O(a);
    o.flags |= kObjTargetable;
    Fighter_Stop(a);
    for (u32 b = 0; b < 32; ++b)
        if (h.clear_bits & (1u << b)) Bits_Set(r.bits, b, 0);
    if (h.turn_sum != 0 && g_i16(h.turn_sum) != 0) {
        // Folds an interrupted about-turn into the real yaw, so the body keeps the direction it
        // had reached. The mask wraps it: yaw 0xF00 plus 0x200 becomes 0x100.
        O(a).yaw = static_cast<i16>((O(a).yaw + g_i16(h.turn_sum)) & 0xFFF);
        g_set_i16(h.turn_sum, 0);
    }
    ObjectRecord& s = O(a);
    s.health = Health_Less(s.health, Damage_Scale(s.hit_damage));
    s.hit_cooldown = 10;
    Fighter_Refill(a);
    // The test comes after the refill and so sees the refilled health. Exactly 0 survives unless
    // dies_at_zero is set; a death is stored as -1 in both cases.
    if (s.health < 0 || (h.dies_at_zero && s.health == 0)) {
        s.health = -1;
        s.flags &= ~kObjTargetable;
        // Keeps the action and variant that choose wrote, so the dying can still be selected by
        // reaction.
        s.state_word = Fighter_StateWord(3, s.action, 0, s.variant);
    }
    // Starts the chosen reaction in the same frame. The action chosen must not lead MAIN back into
    // this hit reaction, or the calls would nest without end.
    return XhB_Main(r, a);
}

void XhB_ReactEnd(const XhFighterRecordB& r, GuestAddr a) noexcept {
    // Up overrides the face button: held 0x0008 turns to the foe, held 0x1008 stands.
    O(a).state_word = (g_u16(r.held) & (kPadUp | kFighterFace)) == kFighterFace ? Fighter_StateWord(1, kTurnToFoe)
                                                                                : Fighter_StateWord(1, 0);
}
