// The raptor family (see the header).
#include "creatures/raptor.h"

#include <algorithm>
#include <array>

#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_protocol.h"
#include "creatures/creature_services.h"
#include "creatures/raptor_attacks.h"
#include "creatures/shape_lists.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "player/player.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/floors.h"
#include "world/object_motion.h"
#include "world/objects.h"
#include "world/zones.h"

using namespace creature_kit;

namespace {

// Runs one creature per handler call as a state machine held in a single state word.
// Raptor_Handler points the shared work block at the current raptor, lets armour cancel a fresh
// hit, then dispatches on the state byte to setup, normal, hit or death routines. In the normal
// state Raptor_Think may rewrite the state word, and the action it names runs in the same frame.
// Actions move themselves on through the step byte and mostly end by writing the wait state. The
// handler then applies movement, collision and attack hits, and saves the state word so that the
// next frame's armour can restore it.
constexpr u32 kRaptorKind = 2;
constexpr u32 kPostureHit = 1, kPostureGround = 2, kPostureAir = 4;
// State words pack the state in the low byte, the action in the next and the step in the third. So
// 0x301 is state 1 (normal), action 3 (jump), step 0, and writing one restarts the action from its
// first step.
constexpr u32 kWait = 0x1, kWalk = 0x101, kJump = 0x301, kCry = 0x401, kBack = 0x501, kFeint = 0x801;
// For action 2 the step byte is the index into the attack table: 0x20201 is state 1, action 2,
// attack 2. The attack routines therefore can't use that byte as a progress counter.
constexpr u32 kPounce = 0x201, kSideBite = 0x20201, kLeap = 0x30201, kTail = 0x40201;


void Speed(GuestAddr r, i16 s) noexcept { O(r).move[2] = s; }
void WalkStart(GuestAddr r) noexcept {
    // The flag indexes both walk tables: 0 gives animation 1 at speed 150, 1 gives animation 21 at
    // speed 110. Animation and speed must come from the same index.
    const u32 s = RaptorW().slow_walker != 0 ? 1 : 0;
    Start(r, g_u8(kRaptorWalk + s), Slot(r) & 3, kAnimLoop, 4);
    Speed(r, static_cast<i16>(g_u8(kRaptorWalkSpeed + s)));
}

GuestAddr Target(GuestAddr r) noexcept {
    if ((O(r).fight_flags & kFightStandin) != 0 && Gs().player_standin != 0) return Gs().player_standin;
    return Gs().objects;
}

// Parallel arrays: slot i of one belongs to slot i of the other. An id of 0 marks a free slot.
std::array<CreaturePairFn, kRaptorAttackEntries * 4> g_pair_fn{};
std::array<u32, kRaptorAttackEntries * 4> g_pair_id{};

}  // namespace

CreaturePairFn Creature_PairRoutine(u32 id) noexcept {
    for (u32 i = 0; i < g_pair_id.size(); ++i) {
        // The id != 0 test keeps a lookup of 0 from matching a free slot.
        if (g_pair_id[i] == id && id != 0) return g_pair_fn[i];
    }
    // The family's own attack-hit routines, under what a test put in.
    static constexpr struct {
        u32 id;
        CreaturePairFn fn;
    } kOwn[] = {{rid::Raptor_LungeHit, Raptor_LungeHit},
                {rid::Raptor_SideBiteHit, Raptor_SideBiteHit},
                {rid::Raptor_LeapHit, Raptor_LeapHit},
                {rid::Raptor_TailHit, Raptor_TailHit}};
    // Reached only when no registered routine matched, so a registered one overrides the family's
    // own for the same id.
    for (const auto& e : kOwn) {
        if (e.id == id) return e.fn;
    }
    return nullptr;
}

void Creature_SetPairRoutine(u32 id, CreaturePairFn fn) noexcept {
    for (u32 i = 0; i < g_pair_id.size(); ++i) {
        // An id already present is replaced in place, which keeps it to one slot. Passing nullptr
        // also zeroes the id, freeing the slot for the next registration.
        if (g_pair_id[i] == id) {
            g_pair_fn[i] = fn;
            if (fn == nullptr) g_pair_id[i] = 0;
            return;
        }
    }
    if (fn == nullptr) return;
    for (u32 i = 0; i < g_pair_id.size(); ++i) {
        if (g_pair_id[i] == 0) {
            g_pair_id[i] = id;
            g_pair_fn[i] = fn;
            return;
        }
    }
}

// ---- Handler and armour -----------------------------------------------------

void Raptor_Armour(GuestAddr raptor) noexcept {
    // Decides whether a fresh hit interrupts the raptor, by variant and hit kind. An absorbed hit
    // still costs health, but the saved state word goes back, so the handler's dispatch carries on
    // with the interrupted action. Variants other than 4 and 5 leave here unchanged.
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    const u32 v = static_cast<u32>(o.spawn_param) & 15;
    const u32 kind = o.hit_kind;
    u32 d = o.hit_damage;
    bool absorb = false;
    // Variant 4 shrugs off kinds 0 to 2 about half the time, at full damage; variant 5 does so
    // every time, at half damage.
    if (kind <= 2 && v == 4) {
        absorb = (Rand8() & 0xFF) < 128;
    } else if (kind <= 2 && v == 5) {
        d >>= 1;
        absorb = true;
    } else if (v == 5 && (kind == 16 || kind == 17)) {
        // These two kinds cost variant 5 no health and no reaction.
        o.hit_damage = 0;
        o.state_word = w.prev_state;
        return;
    } else if (v == 5 && (kind == 29 || kind == 30)) {
        o.state_word = w.prev_state;
        return;
    } else if (v == 5 && kind > 2) {
        d >>= 1;
        // Knock classes 0 and 4 are absorbed outright. The others still go to the hit state but
        // one class lower, for example 2 becomes 1, with the halved damage stored.
        if (o.knock_class == 0 || o.knock_class == 4) {
            absorb = true;
        } else {
            o.knock_class = static_cast<i16>(o.knock_class - 1);
        }
        o.hit_damage = static_cast<u16>(d);
    }
    if (!absorb) return;
    o.hit_damage = static_cast<u16>(d);
    // Saturating: a blow past -32768 never wraps round to a healthy raptor.
    o.health = HpLess(o.health, d);
    // A raptor taken below zero keeps the hit state and its damage, so the hit routines run
    // instead of the old action. Exactly 0 health still counts as absorbed.
    if (o.health < 0) return;
    o.hit_damage = 0;
    o.state_word = w.prev_state;
    // Sparks start only when the cooldown has run out, so rapid hits don't stack effects. The same
    // cooldown holds back decisions in Raptor_Think.
    if (o.hit_cooldown == 0) {
        o.hit_cooldown = 10;
        // The index is 0, 2, 4 or 6: the first word of one of four pairs in the spark table.
        Effect_Attach(raptor, g_u32(kRaptorSparks + 4 * (2 * (Rand8() & 3))));
    }
}

void Raptor_Grab(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    // Needs a landed attack (attack_hit not negative) while the attack action is still current,
    // because the step byte is read below as the attack kind.
    if (o.attack_hit < 0 || o.action != 2) return;
    const GuestAddr player = Gs().objects;
    O(player).foot_mode = 0;
    // An out-of-range step goes through Dispatch with the table size instead of being used for the
    // direct table read below.
    if (o.step >= kRaptorAttackEntries) {
        Dispatch(kRaptorAttackHitTab, kRaptorAttackEntries, o.step, raptor, "creatures: Raptor attack-hit");
        return;
    }
    const u32 id = g_u32(kRaptorAttackHitTab + 4 * o.step);
    // Pair routines take the raptor and the player. An id without one is run with the raptor
    // alone.
    if (CreaturePairFn fn = Creature_PairRoutine(id)) {
        fn(raptor, player);
    } else {
        RoutineCall(id, raptor);
    }
}

u32 Raptor_Handler(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    Obj_SavePos(raptor);
    // Must precede any RaptorW() call: the pointer is shared by the whole family and until now may
    // still name another raptor's block.
    g_set_u32(kRaptorWorkPtr, raptor + kRaptorWorkAt);
    RaptorWork& w = RaptorW();
    if ((o.fight_flags & kFightStandin) != 0 && Gs().player_standin != 0) {
        Zone_TrackPoint(raptor, Pos(Gs().player_standin));
    }
    // Runs on the first frame of a hit only, and before the dispatch, so that a restored state
    // word changes which routine runs this frame.
    if (o.state == 2 && o.step == 0) Raptor_Armour(raptor);
    Dispatch(kRaptorMain, kRaptorMainEntries, o.state, raptor, "creatures: Raptor main");
    w.frame_count = static_cast<u16>(w.frame_count + 1);
    // Stops at 0; the unsigned counter would otherwise wrap to a huge cooldown.
    if (w.attack_cooldown != 0) w.attack_cooldown -= 1;
    // Built after the dispatch so that the local move below follows the yaw the action has just
    // set.
    RotMatrixYXZ(raptor + offsetof(ObjectRecord, pitch), raptor + offsetof(ObjectRecord, world));
    Obj_MoveLocal(raptor, raptor + offsetof(ObjectRecord, move));
    Head_Update(raptor);
    Obj_UpdateMatrix(raptor);
    if (!(o.flags & kObjNoObjTest)) Obj_CollideObjs(raptor);
    // The object test may have changed the flags: read them again.
    if (!(o.flags & kObjNoWalls)) Obj_CollideWalls(raptor);
    Enemy_AttackHit(raptor);
    Raptor_Grab(raptor);
    // Saved after the action and the grab have made their changes, so a hit that arrives before
    // the next run can be undone to this exact word.
    w.prev_state = o.state_word;
    // Disabling waits until the end, after movement and collision have finished with the record.
    if (o.flags & kObjDisableRequest) Obj_Disable(raptor);
    return 0;
}

// ---- Main entries -----------------------------------------------------------

u32 Raptor_Init(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    const bool extra = Gs().game_type != 0;
    if (Gs().stage == 4 && Gs().room == 7) o.fight_flags |= kFightStandin;
    o.flags |= extra ? 0x0Bu : 0x0Fu;
    Model_Setup(raptor, kRaptorModel);
    o.anim_set = kRaptorAnims;
    o.cylinders_b = kRaptorCylinders;
    o.cylinders_a = kRaptorBody;
    o.hit_spheres = kRaptorSpheres;
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    // Keeps the original parameter, since spawn_param may be overwritten before the last bit is
    // used.
    const u16 p = static_cast<u16>(o.spawn_param);
    if (p & 0x10) {
        o.think_delay = w.delay_source;
        // Moves the low nibble of the parameter up and sets entry mode 1. With p = 0x33 the result
        // is 0x31, and bit 0x20 below then takes variant 3 back out of the high nibble.
        o.spawn_mode = static_cast<u8>((p * 16 + 1) & 0xFF);
    }
    if (p & 0x20) o.spawn_param = static_cast<i16>((o.spawn_mode >> 4) & 15);
    // Five bytes a row: a base health index, then two bytes of packed nibbles. Row 4 holds 3,
    // 0x12, 0x02: health 1595, normal walker, jump mode 2, no lunge pin, damage row 2.
    const GuestAddr row = kRaptorVariants + 5 * (static_cast<u32>(o.spawn_param) & 15);
    Creature_SetHp(raptor, kRaptorKind, g_i16(kRaptorBaseHp + 2 * g_u8(row)));
    const u8 b1 = g_u8(row + 1), b2 = g_u8(row + 2);
    w.slow_walker = b1 < 16 ? 1 : 0;
    w.jump_mode = b1 & 15;
    w.lunge_pinner = b2 >> 4;
    w.damage_row = b2 & 15;
    const u8 difficulty = Gs().progress.difficulty;
    w.pin_allowed = difficulty != 0 && !extra ? 1 : 0;
    w.hard_hits = difficulty != 0 ? 1 : 0;
    if (Flag_Check(kFlagNoGrabAttacks) != 0) w.pin_allowed = 0;
    DrawSync(0);
    Obj_SetShadow(raptor, 1, 5900, 8000);
    o.shadow |= 0x20;
    Head_Reset(raptor);
    o.head_part = 3;
    o.head_160 = 2;
    o.pitch_step = 64;
    o.yaw_step = 128;
    o.pitch_limit = 0;
    o.yaw_limit = 672;
    o.look_slot = 0;
    o.look_part = extra ? 0 : 7;
    o.head_class = 0;
    o.wanted_pitch = 512;
    o.wanted_yaw = 512;
    o.zone_part = 0;
    // With no stand-in object the player stays the target.
    if ((o.fight_flags & kFightStandin) != 0 && Gs().player_standin != 0) {
        o.look_slot = O(Gs().player_standin).slot;
        w.pin_allowed = 0;
        w.hard_hits = 0;
    }
    // State 1, action 7: the next run starts in Raptor_Enter, which reads the low nibble of
    // spawn_mode.
    o.state_word = 0x701;
    Obj_UpdateMatrix(raptor);
    Obj_SavePos(raptor);
    return 0;
}

u32 Raptor_Normal(u32 raptor) noexcept {
    // Comes before the action is read, so a new decision takes effect this frame.
    Raptor_Think(raptor);
    if (O(raptor).action > 1) HeadMode(raptor, 1);
    Dispatch(kRaptorAct, kRaptorActEntries, O(raptor).action, raptor, "creatures: Raptor act");
    return 0;
}

u32 Raptor_Hit(u32 raptor) noexcept {
    // Drops any remaining delay so that the raptor can decide as soon as it returns to the normal
    // state.
    O(raptor).think_delay = 0;
    HeadMode(raptor, 1);
    // The unsigned cast turns a negative class into a large index, -1 into 65535, which lies past
    // the table size instead of before its start.
    Dispatch(kRaptorHitTab, kRaptorHitEntries, static_cast<u16>(O(raptor).knock_class), raptor,
             "creatures: Raptor hit");
    return 0;
}

// ---- Decision step ----------------------------------------------------------

namespace {

// A wall ahead on the way to a zone waypoint: jump, back off or cry.
u32 WallChoice(u32 r1) noexcept {
    // Outside mode 2 the random byte splits into 129 to 255 jump, 0 to 64 back off and 65 to 128
    // cry.
    if (RaptorW().jump_mode == 2) return kJump;
    if (r1 > 128) return kJump;
    if (r1 <= 64) return kBack;
    return kCry;
}

}  // namespace

void Raptor_Think(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    // Both bytes are drawn before the early returns, so each call uses up two random numbers even
    // when it decides nothing.
    const u32 r1 = Rand8() & 0xFF, r2 = Rand8() & 0xFF;
    // While the delay runs, target_dist2 and track_yaw keep their old values.
    if (o.think_delay != 0) {
        o.think_delay = static_cast<u8>(o.think_delay - 1);
        return;
    }
    const GuestAddr t = Target(raptor);
    ObjectRecord& to = O(t);
    // Refreshed for any action, since turning in other routines uses track_yaw. The hit cooldown
    // blocks only the choice of a new state.
    w.target_dist2 = Dist2_XZ(Pos(raptor), Pos(t));
    w.track_yaw = static_cast<i16>(Angle_XZ(Pos(raptor), raptor + offsetof(ObjectRecord, zone_target)));
    if (o.hit_cooldown != 0) return;
    const u32 dist = w.target_dist2;
    const bool easy_cooling = Gs().progress.difficulty == 0 && w.attack_cooldown != 0;
    // True for odd slots, which makes raptors of neighbouring slots react differently to the same
    // situation.
    const bool slot0 = (o.slot & 1) != 0;
    auto set = [&](u32 s) { o.state_word = s; };
    // Decisions are made only while waiting or walking; other actions run until they end
    // themselves. Branch order is priority: wall, sight, floor, the target's condition, the other
    // enemies, then attack. A branch that sets nothing leaves the raptor waiting.
    if (o.action == 0) {
        if (Wall_Ahead(raptor, 1400) != 0) {
            if (o.zone_heading == 0) {
                if (r1 >= 40) set(kBack);
            } else {
                set(WallChoice(r1));
            }
        } else if (Obj_InSight(raptor, Pos(t), 14000000, 64) == 0) {
            // Out of sight, waiting turns to walking from 5000 units (squared, 25000000), but
            // walking stops only within 2500. The gap between them keeps the raptor from flipping
            // between the two.
            if (to.hit_marks == 0 && dist >= 25000000) set(kWalk);
        } else if (to.floor_layer != o.floor_layer) {
            set(kWalk);
        } else if (to.state == 2) {
            if (dist <= 25000000) set(r2 >= 128 && slot0 ? kFeint : kBack);
        } else if (to.state == 5) {
            set(slot0 ? kFeint : kCry);
        } else if (to.hit_marks != 0 && to.action != 8) {
            if (r2 >= 128 && slot0) set(kFeint);
        } else if (Enemy_FindState(raptor, 2) != 0) {
            set(dist < 9000000 ? kBack : kCry);
        } else if (!easy_cooling) {
            // Random byte plus slot picks the attack. Within about 2236 units an odd sum pounces
            // and an even one side-bites; from about 3606 units an odd sum uses the tail attack.
            // In between it keeps waiting.
            const u32 s = (r2 + o.slot) & 1;
            if (dist <= 5000000) {
                set(s == 1 ? kPounce : kSideBite);
            } else if (dist >= 13000000 && s == 1) {
                set(kTail);
            }
        } else {
            set(dist < 9000000 ? kBack : (r1 & 1) ? kFeint : kCry);
        }
    } else if (o.action == 1) {
        // The walking choices differ from waiting: another floor means keep walking, and about
        // half the calls that get as far as the attack choice, those with bit 0x10 of r1 clear,
        // decide nothing.
        if (Wall_Ahead(raptor, 1400) != 0) {
            set(o.zone_heading == 0 ? kWait : WallChoice(r1));
        } else if (Obj_InSight(raptor, Pos(t), 16000000, 128) == 0) {
            if (to.hit_marks == 0 && dist <= 6250000) set(kWait);
        } else if (to.floor_layer != o.floor_layer) {
        } else if (Enemy_FindState(raptor, 2) != 0) {
            set(dist < 9000000 ? kBack : kFeint);
        } else if (to.hit_marks != 0) {
            set(kFeint);
        } else if ((r1 & 0x10) == 0) {
        } else if (!easy_cooling) {
            set(r2 != 0 && (r1 & 1) ? kTail : kLeap);
        } else {
            set(dist <= 9000000 ? kBack : (r1 & 1) ? kFeint : kCry);
        }
    }
}

// ---- Actions ----------------------------------------------------------------

u32 Raptor_Wait(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0:
            Start(raptor, 0, Slot(raptor) & 3, kAnimLoop, 10);
            MoveZero(raptor);
            Posture(raptor) = 0;
            // Also reset after each turn in place, which comes back through step 0.
            w.wait_count = 0;
            HeadMode(raptor, 2);
            o.step = 1;
            break;
        case 1: {
            Advance(raptor);
            // Leaps after a long wait without a turn in place. The code below still runs this
            // frame: a target more than 1024 to the side puts 2 in the step byte, making the word
            // 0x20201, a side bite.
            if (w.wait_count > 449) o.state_word = kLeap;
            // Angles are 4096 to a turn. Yaw 4000 with track_yaw 100 gives d = 196, a short right
            // turn across the wrap; d = 3000 becomes a left turn of 1096.
            const i32 d = (w.track_yaw - o.yaw) & 4095;
            const bool right = d <= 2048;
            const i32 a = right ? d : 4096 - d;
            if (a <= 512) {
                TurnToward(raptor, w.track_yaw, 40);
                Speed(raptor, 40);
            } else if (a <= 1024) {
                TurnToward(raptor, w.track_yaw, 80);
                Speed(raptor, 10);
            } else {
                Start(raptor, right ? 9 : 22, 0, 0, 8);
                // Turn per frame grows with the angle: 1200 gives 60 + 15 = 75. Above 1536 it is
                // fixed at 103.
                const i32 step = a > 1536 ? 103 : a / 20 + 15;
                w.turn_step = static_cast<i16>(right ? step : -step);
                Speed(raptor, 10);
                // The step byte: in the attack it is the attack kind.
                o.step = 2;
            }
            break;
        }
        case 2:
            if (Advance(raptor)) o.step = 0;
            // Uses the step fixed at the start of the turn, so a target that moves meanwhile is
            // corrected only after step 0.
            o.yaw = static_cast<i16>((o.yaw + w.turn_step) & 4095);
            break;
        default: break;
    }
    w.wait_count = static_cast<u16>(w.wait_count + 1);
    return 0;
}

u32 Raptor_Walk(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0: {
            MoveZero(raptor);
            const i32 d = (w.track_yaw - o.yaw) & 4095;
            // Within 256 of straight behind, the raptor turns on the spot first; at d = 2048 the
            // step is 102 + 15 = 117. Other angles are corrected while walking.
            if (d >= 1792 && d <= 2304) {
                Start(raptor, 9, 0, 0, 8);
                Speed(raptor, 0);
                w.turn_step = static_cast<i16>(d / 20 + 15);
                o.step = 2;
            } else {
                HeadMode(raptor, 2);
                // About half the time, odd slots play a slow step before walking.
                if ((Rand8() & 0x20) && (o.slot & 1)) {
                    Start(raptor, 14, Slot(raptor) & 3, 0, 8);
                    Speed(raptor, 10);
                    o.step = 3;
                } else {
                    WalkStart(raptor);
                    o.step = 1;
                }
            }
            break;
        }
        case 1:
            Advance(raptor);
            TurnToward(raptor, w.track_yaw, w.slow_walker != 0 ? 96 : 128);
            break;
        case 2:
            // The first end restarts Walk at step 0 next frame; the row still
            // runs on, its second advance reporting no end.
            if (Advance(raptor)) o.state_word = kWalk;
            o.yaw = static_cast<i16>((o.yaw + w.turn_step) & 4095);
            if (Advance(raptor)) {
                WalkStart(raptor);
                o.step = 1;
            }
            break;
        case 3:
            if (Advance(raptor)) {
                WalkStart(raptor);
                o.step = 1;
            }
            break;
        default: break;
    }
    return 0;
}

namespace {

void Flight(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    // The test comes before the addition, so speed climbs from 60 in steps of 30 and settles at
    // 210, not 200.
    if (o.move[2] < 200) Speed(raptor, static_cast<i16>(o.move[2] + 30));
    // Y grows downward: a negative lift rises, and adding 60 a frame acts as gravity. From -420 it
    // reaches 0 on the seventh frame, having risen 1260.
    w.lift_speed = static_cast<i16>(w.lift_speed + 60);
    o.y = static_cast<i16>(o.y + w.lift_speed);
}

void Airborne(GuestAddr raptor, u32 anim, i32 blend, i16 lift, bool zero_move) noexcept {
    ObjectRecord& o = O(raptor);
    Start(raptor, anim, 0, 0, blend);
    Posture(raptor) = static_cast<i16>(Posture(raptor) | kPostureAir);
    o.flags |= 0x840;
    o.shadow |= 0x20;
    if (zero_move) MoveZero(raptor);
    // Must follow MoveZero, which would clear the forward speed.
    Speed(raptor, 60);
    RaptorW().lift_speed = lift;
}

}  // namespace

void Raptor_Land(GuestAddr raptor, u32 anim) noexcept {
    ObjectRecord& o = O(raptor);
    Start(raptor, anim, 0, kAnimRootMotion, 4);
    Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureAir);
    // Snaps to the floor, because the last fall step can overshoot it. Uses floor_layer as
    // Raptor_Jump set it for the floor below.
    o.y = static_cast<i16>(o.floor_layer * kFloorDivisor);
    o.flags &= ~0x850u;
    MoveZero(raptor);
    o.shadow &= static_cast<u8>(~0x20);
    // Moves the caller from falling to its landing step, so call it only from the step just before
    // that one.
    o.step = static_cast<u8>(o.step + 1);
    Se_Play(raptor, 54);
}

void Raptor_Climb(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0:
            Start(raptor, 7, 0, 0, o.slot);
            MoveZero(raptor);
            // The climb holds this heading and ignores track_yaw, unlike Raptor_JumpOver, which
            // keeps turning toward it during the wind-up.
            w.climb_yaw = o.yaw;
            o.flags |= 0x840;
            w.climb_level = static_cast<i16>(o.floor_layer + 2);
            o.step = 1;
            break;
        case 1:
            TurnToward(raptor, w.climb_yaw, 64);
            if (Advance(raptor)) {
                Airborne(raptor, 19, 0, -660, true);
                o.step = 2;
            }
            break;
        case 2:
            Flight(raptor);
            // The top of the arc, on the eleventh frame from a lift of -660; the falling animation
            // starts here.
            if (w.lift_speed >= 0) {
                Start(raptor, 15, 0, 0, 2);
                o.step = 3;
            } else {
                Advance(raptor);
            }
            break;
        case 3:
            Flight(raptor);
            // Flag 0x40 stays set until the raptor is below the height of climb_level.
            if (o.y > w.climb_level * kFloorDivisor) o.flags &= ~0x40u;
            if (o.y >= o.floor_layer * kFloorDivisor) {
                Raptor_Land(raptor, 16);
            } else {
                Advance(raptor);
            }
            break;
        case 4:
            // The low three bytes are state 1, action 0, step 0, so this returns to waiting.
            if (Advance(raptor)) o.state_word = 0x0A000001;
            break;
        default: break;
    }
}

void Raptor_JumpOver(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0:
            Start(raptor, 23, 0, kAnimFast, o.slot);
            o.flags |= 0x840;
            MoveZero(raptor);
            o.step = 1;
            break;
        case 1:
            TurnToward(raptor, w.track_yaw, 32);
            if (Advance(raptor)) {
                Airborne(raptor, 20, 4, -420, false);
                o.step = 2;
            }
            break;
        case 2:
            Flight(raptor);
            if (w.lift_speed >= 0) {
                Start(raptor, 17, 0, 0, 2);
                o.step = 3;
            } else {
                Advance(raptor);
            }
            break;
        case 3:
            Flight(raptor);
            if (o.y >= o.floor_layer * kFloorDivisor) {
                Raptor_Land(raptor, 18);
            } else {
                Advance(raptor);
            }
            break;
        case 4:
            if (Advance(raptor)) o.state_word = 0x0A000001;
            break;
        default: break;
    }
}

u32 Raptor_Jump(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    // During the jump floor_layer means the floor below the raptor, which the landing tests
    // compare with y. Afterwards it is set back to the layer of the raptor's own height.
    o.floor_layer = static_cast<i16>(FloorUnder(raptor) / kFloorDivisor);
    // Tested again each frame, which works because both routines give steps 0 to 4 the same
    // meaning: wind-up, take-off, rise, fall, landing.
    if (o.wall_probe & 0x40) {
        Raptor_JumpOver(raptor);
    } else {
        Raptor_Climb(raptor);
    }
    o.floor_layer = static_cast<i16>(o.y / kFloorDivisor);
    return 0;
}

u32 Raptor_Cry(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    switch (o.step) {
        case 0: {
            MoveZero(raptor);
            const u32 r = Rand8() & 0xFF, key = Slot(raptor) & 3;
            // Four cries from one byte: above 100, odd plays 14 and even 12; up to 100, odd plays
            // 7 and even 13.
            if (r > 100 && (r & 1)) {
                Start(raptor, 14, key, 0, 8);
                Speed(raptor, 10);
            } else if (r > 100) {
                StartFresh(raptor, 12, key, kAnimRootMotion, 8);
            } else if (r & 1) {
                Start(raptor, 7, key, kAnimSlow, 10);
            } else {
                StartFresh(raptor, 13, key, kAnimRootMotion, 4);
            }
            o.step = 1;
            break;
        }
        case 1:
            if (Obj_InSight(raptor, Pos(Gs().objects), 25000000, 640) == 0) o.state_word = kWait;
            if (Advance(raptor)) o.state_word = kWait;
            break;
        case 2:
            if (Advance(raptor)) o.state_word = kWait;
            break;
        default: break;
    }
    return 0;
}

u32 Raptor_Back(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    if (o.step == 0) {
        Start(raptor, 2, Slot(raptor) & 3, kAnimLoop, 10);
        MoveZero(raptor);
        Speed(raptor, -36);
        o.step = 1;
    } else if (o.step == 1) {
        TurnToward(raptor, RaptorW().track_yaw, 64);
        // Odd slots go back to waiting and even slots cry, once the backward animation ends.
        if (Advance(raptor)) o.state_word = (o.slot & 1) ? kWait : kCry;
    }
    return 0;
}

namespace {
void EatRise(GuestAddr raptor) noexcept {
    ObjectRecord& o = O(raptor);
    StartFresh(raptor, 60, o.hit_order & 3, kAnimRootMotion, static_cast<i32>((o.slot & 7) + 4));
    o.knock_class = 0;
    o.step = 2;
}
}  // namespace

u32 Raptor_Eat(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    RaptorWork& w = RaptorW();
    switch (o.step) {
        case 0: {
            MoveZero(raptor);
            o.flags |= 0x2020;
            const u32 r = Rand8() & 0xFF;
            if (r & 0x80) {
                Start(raptor, 59, Slot(raptor) & 3, kAnimLoop, 10);
                // In this action knock_class counts the extra eating loops, 0 or 1. EatRise clears
                // it again, as it is otherwise the hit table index.
                o.knock_class = static_cast<i16>((r + o.hit_order) & 1);
                o.step = 1;
            } else {
                EatRise(raptor);
            }
            break;
        }
        case 1:
            if (Advance(raptor)) {
                if (o.knock_class == 0) {
                    EatRise(raptor);
                } else {
                    o.knock_class = static_cast<i16>(o.knock_class - 1);
                }
            }
            break;
        case 2:
            if (Advance(raptor)) {
                o.flags &= ~0x2020u;
                Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureGround);
                w.knock_fall = 0;
                o.state_word = kWait;
            } else if (o.anim_frame > 41) {
                o.flags &= ~0x20u;
                Posture(raptor) = static_cast<i16>(Posture(raptor) & ~kPostureGround);
                w.knock_fall = 0;
            }
            break;
        default: break;
    }
    return 0;
}

u32 Raptor_Enter(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    if (o.step == 1) {
        Advance(raptor);
        // Raptor_Think counts the delay down before this runs, so spawn delays decide how long an
        // entrance lasts.
        if (o.think_delay == 0) {
            o.state_word = kWait;
            o.flags &= ~0x810u;
        }
        return 0;
    }
    if (o.step != 0) return 0;
    switch (o.spawn_mode & 15) {
        case 0:
            o.flags &= ~0x810u;
            o.think_delay = 0;
            Start(raptor, 0, 0, kAnimLoop, 0);
            o.state_word = kWait;
            break;
        case 1:
            Start(raptor, 0, 0, kAnimLoop, 0);
            MoveZero(raptor);
            Speed(raptor, 40);
            Posture(raptor) = 0;
            o.step = 1;
            break;
        case 2:
            // Walks in with the same animation and speed pairs as WalkStart, chosen here by slot
            // bit 2 instead of the variant.
            if (o.slot & 2) {
                Start(raptor, 21, 0, kAnimLoop, 0);
                Speed(raptor, 110);
            } else {
                Start(raptor, 1, 0, kAnimLoop, 0);
                Speed(raptor, 150);
            }
            o.move[0] = 0;
            o.move[1] = 0;
            o.step = 1;
            break;
        case 3:
            o.state_word = kTail;
            o.think_delay = 0;
            break;
        case 4:
            // Starts in mid-air: 0x20301 is the jump action at step 2, past the wind-up and
            // take-off that Airborne has just stood in for.
            Airborne(raptor, 20, 4, -420, true);
            o.state_word = 0x20301;
            break;
        default: break;  // modes 5 to 15 stay in Enter
    }
    return 0;
}

u32 Raptor_Feint(u32 raptor) noexcept {
    ObjectRecord& o = O(raptor);
    if (o.step == 0) {
        // The blend runs from 2 to 9 by slot, so raptors that feint together don't move in step.
        StartFresh(raptor, 24, Slot(raptor) & 1, kAnimRootMotion, static_cast<i32>(((o.slot + 2) & 7) + 2));
        MoveZero(raptor);
        o.step = 1;
    } else if (o.step == 1) {
        if (Advance(raptor)) o.state_word = kWait;
        if (Obj_InSight(raptor, Pos(Gs().objects), 16000000, 512) == 0) o.state_word = kWait;
    }
    return 0;
}

// ---- Data and routine table ---------------------------------------------------

VSN_IMAGE_TABLES(creatures_raptor) {
    // One run of words fills five tables, so order and counts must match the header addresses: 5
    // main words from 0x72002C end at 0x720040, where the 9 action words start, and so on to the
    // attack-hit table at 0x720090.
    b.ids(kRaptorMain,
          {rid::Raptor_Init, rid::Raptor_Normal, rid::Raptor_Hit, rid::Raptor_Die, rid::Generic_Step,
           // act
           rid::Raptor_Wait, rid::Raptor_Walk, rid::Raptor_Attack, rid::Raptor_Jump, rid::Raptor_Cry, rid::Raptor_Back,
           rid::Raptor_Eat, rid::Raptor_Enter, rid::Raptor_Feint,
           // hit
           rid::Raptor_Hurt, rid::Raptor_Knock, rid::Raptor_Blow, rid::Raptor_Burn, rid::Raptor_Hurt, rid::Raptor_Drown,
           // attack
           rid::Raptor_Pounce, rid::Raptor_Pounce, rid::Raptor_SideBite, rid::Raptor_Leap, rid::Raptor_Tail,
           // attack-hit, then one zero word
           rid::Raptor_LungeHit, rid::Raptor_LungeHit, rid::Raptor_SideBiteHit, rid::Raptor_LeapHit,
           rid::Raptor_TailHit, 0});
    b.halves(kRaptorBaseHp, {395, 775, 795, 1595, 10000});
    // Seven rows of five bytes, variants 0 to 6. The first byte indexes the health list above, so
    // variant 5 has 10000.
    b.bytes(kRaptorVariants, {0, 0x00, 0x00, 0,    0, 1, 0x11, 0x10, 0,    0, 2, 0x11, 0x01, 0,    0, 2, 0x11, 0x11, 0,
                              0, 3,    0x12, 0x02, 0, 0, 4,    0x12, 0x13, 0, 0, 2,    0x11, 0x01, 0, 0});
    b.bytes(kRaptorWalk, {1, 21});
    b.bytes(kRaptorWalkSpeed, {150, 110});
    b.words(kRaptorSparks, {0x65A1AC, 0x65A250, 0x65A31C, 0x65A3E8, 0x65A4DC, 0x65A5A8, 0x65A1AC, 0x65A250});
    Raptor_PutShapes(b, kRaptorBody);
}

// The model's shape lists from `at`: the body size (+0x00, +0x128), two
// cylinders (+0x10, +0x12C), three hit spheres (+0x28, +0x134).
void Raptor_PutShapes(ImageBuilder& b, GuestAddr at) {
    // Each shape takes 12 bytes. The last list ends at +0x4C, which from kRaptorBody is 0x72002C,
    // exactly where the main table begins, so no shape can be added there.
    Shapes_Put(b, at, {{0, -800, 0, 600, 800, 255}});
    Shapes_Put(b, at + 0x10, {{0, 240, 0, 480, 380, 0}, {0, 0, 288, 380, 300, 2}});
    Shapes_Put(b, at + 0x28, {{0, 340, 0, 500, 700, 1}, {0, 200, 0, 500, 500, 3}, {0, 0, -400, 390, 440, 13}});
}

// Lists the routines that are reached by id. Helpers such as Raptor_Think and Raptor_Climb are
// called directly and need no entry.
VSN_ROUTINE_TABLE(creatures_raptor, VSN_ROUTINE(Raptor_Handler), VSN_ROUTINE(Raptor_Init), VSN_ROUTINE(Raptor_Normal),
                  VSN_ROUTINE(Raptor_Hit), VSN_ROUTINE(Raptor_Wait), VSN_ROUTINE(Raptor_Walk), VSN_ROUTINE(Raptor_Jump),
                  VSN_ROUTINE(Raptor_Cry), VSN_ROUTINE(Raptor_Back), VSN_ROUTINE(Raptor_Eat), VSN_ROUTINE(Raptor_Enter),
                  VSN_ROUTINE(Raptor_Feint));
