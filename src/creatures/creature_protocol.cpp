// The creature protocol (see the header).
#include "creatures/creature_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "creatures/allo.h"
#include "creatures/compso.h"
#include "creatures/creature_attacks.h"
#include "creatures/creature_kit.h"
#include "creatures/creature_records.h"
#include "creatures/creature_services.h"
#include "creatures/gig.h"
#include "creatures/ples11.h"
#include "creatures/ples12.h"
#include "creatures/mosa.h"
#include "creatures/ino.h"
#include "creatures/plesio.h"
#include "creatures/ptera.h"
#include "creatures/scoring.h"
#include "creatures/trex.h"
#include "creatures/tri.h"
#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/attack_record.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "world/collision.h"
#include "world/effect_slots.h"
#include "world/object_motion.h"
#include "world/objects.h"

namespace {

// Runs one creature from its family descriptor, a set of routine tables, optional hooks and option
// fields. Creature_FrameOf fixes the order of a frame: state routine, movement, head, collisions,
// then the attack test. The state picks the main routine, while Creature_Normal, Creature_Hit and
// Creature_Die pick theirs by action. Creature_Damage applies a blow by the family's rules and
// then runs the main table itself. The state word ties them together: the frame saves it at its
// end for families with a prev_state field, and the damage step goes back to that copy.
constexpr u32 kOwnLooks = 1u << 1;  // OwnBits bit 1: the head may look
constexpr u32 kExertionAt = 0x1FA;  // the player's u16 exertion counter
constexpr u32 kExertionRelease = 128;

// Every family's descriptor, by family id: each is held by its family's own
// file.
constexpr const CreatureFamily* kFamilies[kCreatureFamilies] = {
    &kTRexFamily, &kPteraFamily,  &kPlesioFamily, &kGigFamily,    &kAlloFamily, &kTriFamily,
    &kMosaFamily, &kPles11Family, &kPles12Family, &kCompsoFamily, &kInoFamily,  &kPt2Family,
};

void RunHook(CreatureHook h, GuestAddr creature) noexcept {
    if (h != nullptr) h(creature);
}

// The entry count that goes to Dispatch with the index. The hit and die tables share one count;
// the tables indexed in normal play and on an attack hit have one entry per action.
u32 Entries(const CreatureFamily& f, CreatureTable t) noexcept {
    switch (t) {
        case kTabMain: return kMainEntries;
        case kTabHit:
        case kTabDie: return f.hit_entries;
        default: return f.actions;
    }
}

// The division truncates toward zero: y -2500 gives level 2, and y -999 gives 0.
void StoreFloorLevel(ObjectRecord& o) noexcept { o.floor_layer = static_cast<i16>(o.y / creature_kit::kFloorDivisor); }

}  // namespace

// Step 9: the head looks only when the aim point lies within the limit of the
// facing and the family lets it (OwnBits bit 1); a body without a head part
// relaxes.
void Creature_AimHead(GuestAddr creature, const CreatureFamily& f) noexcept {
    if (f.head == HeadAim::kNone) return;
    ObjectRecord& o = ObjAt(creature);
    const bool looks = (CreatureAt(creature).own_bits & kOwnLooks) != 0;
    // Mode 1 is the fallback, kept when looking is not allowed, the head part is missing or the
    // aim point is outside the limit.
    i32 mode = 1;
    if (f.head == HeadAim::kAtPoint) {
        mode = looks ? 3 : 1;
    } else {
        const GuestAddr head = o.parts != 0 ? Obj_Part(o.parts, o.head_part) : 0;
        if (head != 0) {
            const i32 d = Angle_DiffTo(head + offsetof(PartRecord, x), creature + offsetof(ObjectRecord, zone_target),
                                       o.yaw);
            if (std::abs(d) < f.head_limit && looks) mode = 2;
        }
    }
    g_set_u32(creature + kObjHeadModeWord, static_cast<u32>(mode));
    Head_Update(creature);
}

// An id past the table falls back to entry 0, so the reference is valid for every id.
const CreatureFamily& Creature_Family(u32 id) noexcept { return *kFamilies[id < kCreatureFamilies ? id : 0]; }

u32 Creature_Run(GuestAddr creature, const CreatureFamily& f, CreatureTable table, u32 index) noexcept {
    return Dispatch(f.tables[table], Entries(f, table), index, creature, f.reports[table]);
}

void Creature_FrameOf(GuestAddr creature, const CreatureFamily& f) noexcept {
    ObjectRecord& o = ObjAt(creature);
    if (f.character_flag != 0) g_set_u8(creature + f.character_flag, Gs().progress.character != 0 ? 1 : 0);
    RunHook(f.pre_save, creature);
    // The position is saved before the state routine and Obj_MoveLocal can change it.
    Obj_SavePos(creature);
    RunHook(f.before_main, creature);
    Creature_Run(creature, f, kTabMain, o.state);
    RunHook(f.post_main, creature);
    // The state routine may have turned the creature, so its rotation is rebuilt before the local
    // move is applied; otherwise the step would follow the old facing.
    RotMatrixYXZ(creature + offsetof(ObjectRecord, pitch), creature + offsetof(ObjectRecord, world));
    Obj_MoveLocal(creature, creature + offsetof(ObjectRecord, move));
    RunHook(f.after_main, creature);
    // The level is taken either here, from the moved position, or after the collisions have had
    // their say on it, as the family chooses.
    if (f.floor_level && !f.floor_after_collisions) StoreFloorLevel(o);
    if (f.head_aim != nullptr) {
        f.head_aim(creature);
    } else {
        Creature_AimHead(creature, f);
    }
    Obj_UpdateMatrix(creature);
    RunHook(f.after_matrix, creature);
    if (!(o.flags & kObjNoObjTest)) Obj_CollideObjs(creature);
    // The object test may have changed the flags: read them again.
    if (!(o.flags & kObjNoWalls)) Obj_CollideWalls(creature);
    if (f.floor_level && f.floor_after_collisions) StoreFloorLevel(o);
    // This clears the shared token whichever creature holds it, once the counter reaches 129. The
    // zero test guards the read through the player's address.
    if (f.token_release && Gs().objects != 0 && g_u16(Gs().objects + kExertionAt) > kExertionRelease) {
        CreatureBits_Put(CreatureBits() & ~kCreatureToken);
    }
    RunHook(f.timer, creature);
    // The three negative results mean no hit. From 0 up, the routine is picked by the action as it
    // stands now, after the main routine may have changed it.
    if (Enemy_AttackHit(creature) >= 0) Creature_Run(creature, f, kTabAttackHit, o.action);
    RunHook(f.after_attack, creature);
    if (f.prev_state != 0) g_set_u32(creature + f.prev_state, o.state_word);
    // Removal comes last, so the rest of the frame still works on an enabled object, and the hook
    // runs before Obj_Disable.
    if (o.flags & kObjDisableRequest) {
        RunHook(f.removal, creature);
        Obj_Disable(creature);
    }
}

void Creature_Normal(GuestAddr creature, const CreatureFamily& f) noexcept {
    RunHook(f.normal_extra, creature);
    Creature_Run(creature, f, kTabThink, ObjAt(creature).action);
    // The think routine may have chosen another action: its act runs now.
    Creature_Run(creature, f, kTabAct, ObjAt(creature).action);
}

void Creature_Hit(GuestAddr creature, const CreatureFamily& f) noexcept {
    Creature_Run(creature, f, kTabHit, ObjAt(creature).action);
}

void Creature_Die(GuestAddr creature, const CreatureFamily& f) noexcept {
    Creature_Run(creature, f, kTabDie, ObjAt(creature).action);
}

namespace {

// Health of exactly 0 kills under the first test but not under the second; any other value of the
// test never kills.
bool Dies(DeathTest t, i32 hp) noexcept {
    switch (t) {
        case DeathTest::kAtOrBelowZero: return hp <= 0;
        case DeathTest::kBelowZero: return hp < 0;
        default: return false;
    }
}

constexpr u32 kKillFlagGroup = 4;

void Kill(GuestAddr creature, const DamageRules& r) noexcept {
    if (r.kill == KillRoutine::kScoreKill) Score_Kill(creature);
    if (r.kill == KillRoutine::kComboKill) Combo_Kill(r.combo_kind);
    if (r.kill_flag) Flag_Set(kKillFlagGroup, ObjAt(creature).kill_flag, 1);
}

// Health becomes -1 however far the blow took it, so the loss worked out afterwards is capped:
// from 300, a blow of 1000 counts as 301.
void Die(ObjectRecord& o, u32 state_word) noexcept {
    o.flags &= ~kObjTargetable;
    o.health = -1;
    o.state_word = state_word;
}

u8 FlashFrames(GuestAddr creature, const DamageRules& r, bool fresh) noexcept {
    if (r.flash != nullptr) return r.flash(creature, fresh);
    return fresh ? r.flash_fresh : r.flash_plain;
}

}  // namespace

void Creature_Damage(GuestAddr creature, const CreatureFamily& f, const DamageRules& r) noexcept {
    ObjectRecord& o = ObjAt(creature);
    // 1. The damage, unsigned 16-bit and saturating.
    u32 d = o.hit_damage;
    // A family without a saved word uses the current one, and then nothing is restored below.
    const u32 prev = f.prev_state != 0 ? g_u32(creature + f.prev_state) : o.state_word;
    const bool window = (o.fight_flags & kFightWindow) != 0;
    bool x15 = false;
    if (r.window == WindowRule::kAlways) x15 = window;
    // The low 16 bits hold state and action, so this excludes state 1 with action 0, whatever the
    // step.
    if (r.window == WindowRule::kUnlessPrevNormal0) x15 = window && (prev & 0xFFFF) != 0x0001;
    // The sum is made in 32 bits before the clamp: 60000 becomes 90000, then 65535, instead of
    // wrapping to a small blow.
    if (x15) d = std::min<u32>(d + d / 2, 0xFFFF);
    if (r.modify != nullptr) d = std::min<u32>(r.modify(creature, d), 0xFFFF);
    // Stored back so that the choose hook sees the scaled damage; it is read again afterwards in
    // case the hook changed it.
    o.hit_damage = static_cast<u16>(d);
    // 2. Back to the state before the hit; 3. the family's reaction.
    if (f.prev_state != 0) o.state_word = prev;
    RunHook(r.choose, creature);
    d = o.hit_damage;
    const i32 before = o.health;
    if (o.state == 2 && o.step == 0) {
        // 4. A fresh reaction lets go and takes the whole blow.
        Player_Release(creature);
        Enemy_BiteOff(creature);
        creature_kit::MoveZero(creature);
        // Must follow Enemy_BiteOff, which looks at OwnBits bit 0 to tell whether this creature
        // took the token.
        CreatureAt(creature).own_bits &= ~r.own_clear;
        if (window && r.window_event) Score_Event(creature);
        RunHook(r.fresh, creature);
        o.health = creature_kit::HpLess(o.health, d);
        o.hit_cooldown = FlashFrames(creature, r, true);
        const bool died = Dies(r.fresh_death, o.health);
        if (died) {
            // Here the state word stays, so the chosen hit reaction plays on with the creature
            // already marked dead.
            if (r.fresh_death_marks_only) {
                o.flags &= ~kObjTargetable;
                o.health = -1;
            } else {
                // State 3 goes in the low byte and the current action above it: action 2 gives
                // 0x203, so the die table is entered at the same index as the hit table.
                Die(o, r.fresh_death_state != 0 ? r.fresh_death_state : 3u | static_cast<u32>(o.action) << 8);
            }
            if (r.fresh_score == nullptr) Kill(creature, r);
        } else if (r.fresh_floor && o.health < 0) {
            o.health = 1;
        }
        // A family's own scoring runs after Kill and also hears of blows that did not kill.
        // Without it, a survivor scores a fifth of the health lost: 250 gives 50.
        if (r.fresh_score != nullptr) {
            if (died) Kill(creature, r);
            r.fresh_score(creature, before - o.health, died);
        } else if (!died && r.score_hit_fresh) {
            Score_Hit(creature, static_cast<u32>(before - o.health) / 5);
        }
    } else {
        // 5. A plain hit: the creature goes on with a fifth of the blow.
        if (r.plain != PlainLoss::kNone) o.health = creature_kit::HpLess(o.health, d / 5);
        o.hit_cooldown = FlashFrames(creature, r, false);
        const GuestAddr blood = r.blood_by_side != nullptr ? r.blood_by_side(creature) : r.blood;
        if (blood != 0) Effect_Attach(creature, blood);
        if ((g_u16(creature + 0x170) & kHitFlagProp) && r.prop != 0) Prop_Attach(creature, r.prop);
        // The two floors differ at exactly 0: this one lifts it to 1, the next leaves it at 0.
        if (r.plain == PlainLoss::kFifthFloor1 && o.health < 1) o.health = 1;
        if (r.plain == PlainLoss::kFifthBelowZeroTo1 && o.health < 0) o.health = 1;
        if (r.plain == PlainLoss::kFifthMayDie && Dies(r.plain_death, o.health)) {
            // A creature that dies holding the player or the token lets both go.
            Player_Release(creature);
            Enemy_BiteOff(creature);
            Die(o, r.plain_death_state);
            Kill(creature, r);
        }
    }
    // 6. The restored or new state works in this same frame.
    Creature_Run(creature, f, kTabMain, o.state);
}

// ---- Hit points ---------------------------------------------------------------

namespace {

struct HpRow {
    u8 kind;
    i16 normal, hard;
    i16 easy_set;  // 0: the normal value halved by a shift
};

// With no easy value, kind 3 starts at 5000 on difficulty 0; kinds 12 and 24 start at 1 there, and
// kind 13 has 1000 on every difficulty.
constexpr HpRow kHpRows[] = {
    {3, 10000, 20000, 0},   {4, 1200, 2400, 0},  {5, 10000, 20000, 0}, {6, 30000, 30000, 15000},
    {8, 5000, 10000, 0},    {10, 1400, 2800, 0}, {11, 1500, 3000, 0},  {12, 1200, 2400, 1},
    {13, 1000, 1000, 1000}, {14, 2300, 4600, 0}, {24, 300, 600, 1},
};

constexpr u8 kKindRaptor = 2, kKindOvi = 7, kKindTri = 9;

}  // namespace

// Difficulty 2 takes the hard value, 0 the easy one, any other the normal one. `base` counts only
// for the two kinds with a random part; a kind with neither row nor rule gets 0.
void Creature_SetHp(GuestAddr creature, u32 kind, i32 base) noexcept {
    ObjectRecord& o = ObjAt(creature);
    const u8 difficulty = Gs().progress.difficulty;
    i32 normal = 0, hard = 0, easy_set = 0;
    if (kind == kKindRaptor || kind == kKindOvi) {
        // Adds 0 to 31, so a base of 300 gives 300 to 331. The hard value doubles the rolled sum,
        // not the base alone.
        normal = base + static_cast<i32>(Rand8() & 31);
        hard = normal * 2;
    } else if (kind == kKindTri) {
        normal = hard = o.spawn_param == 1 ? 5333 : 8000;
    } else {
        for (const HpRow& r : kHpRows) {
            if (r.kind == kind) {
                normal = r.normal;
                hard = r.hard;
                easy_set = r.easy_set;
            }
        }
    }
    i32 hp = difficulty == 2 ? hard : normal;
    if (difficulty == 0) hp = easy_set != 0 ? easy_set : hp >> 1;
    o.health = static_cast<i16>(hp);
    o.max_health = o.health;
}
