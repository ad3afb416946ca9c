// The creature protocol of the families on the newer scheme: a family is a
// descriptor (its six EnemyStateTables, their sizes, the plain columns of its
// frame and the hooks its own code fills), and one frame of any of them runs
// Creature_Frame's sixteen steps in order:
//
//    1 character flag         7 local move            13 timer hook
//    2 pre-save hook          8 floor level           14 attack test, attack-hit
//    3 Obj_SavePos            9 head aim               15 PrevStateWord
//    4 before-main hook      10 Obj_UpdateMatrix      16 disable on bit 30
//    5 main[top state]       11 object, wall tests
//    6 matrix from angles    12 token release
//
// (the after-main hook runs between 7 and 8). The StateWord's top state picks
// main's entry, its action the think, act, hit, die and attack-hit entries;
// every call is bounded by its table's size. The damage step (hit entry 0)
// is one skeleton that a family drives with its rule set.
#pragma once
#include "guest/types.h"

// The table sizes and roles.
enum CreatureTable : u32 { kTabMain, kTabThink, kTabAct, kTabHit, kTabDie, kTabAttackHit, kCreatureTables };
inline constexpr u32 kMainEntries = 5;

using CreatureHook = void (*)(GuestAddr creature);

// How the frame aims the head (step 9).
enum class HeadAim : u8 {
    kAngle,   // mode 2 within the limit with OwnBits bit 1, else 1; then Head_Update
    kPles12,  // mode 3 with OwnBits bit 1, else 1, no angle test; then Head_Update
    kNone,    // no head aim and no head update
};

struct CreatureFamily {
    const char* name;
    u8 kind;
    GuestAddr tables[kCreatureTables];  // main, think, act, hit, die, attack-hit
    u8 actions;                         // entries of think, act and attack-hit
    u8 hit_entries;                     // entries of hit and die
    u16 character_flag;                 // ObjectRecord offset of the character flag byte, 0 none
    i16 head_limit;                     // |angle| below it lets the head look (kAngle)
    HeadAim head;
    bool floor_level;                   // step 8 stores the floor level
    bool floor_after_collisions;        // ... after step 11 instead (Compso)
    bool token_release;                 // step 12 runs
    u16 prev_state;                     // ObjectRecord offset of PrevStateWord, 0 none
    // Hooks a family's own code fills; nullptr runs nothing.
    CreatureHook pre_save;      // step 2
    CreatureHook before_main;   // step 4
    CreatureHook after_main;    // between steps 7 and 8
    CreatureHook timer;         // step 13: the timer routine and count-downs
    CreatureHook removal;       // step 16, before Obj_Disable
    CreatureHook normal_extra;  // <F>_Normal, before think
    CreatureHook head_aim;      // replaces step 9 (a family whose aim depends on its state)
    const char* reports[kCreatureTables];  // the skip reports' names
};

// The twelve newer-scheme families, by kind byte.
enum CreatureFamilyId : u32 {
    kFamTRex, kFamPtera, kFamPlesio, kFamGig, kFamAllo, kFamTri,
    kFamMosa, kFamPles11, kFamPles12, kFamCompso, kFamIno, kFamPt2, kCreatureFamilies
};
// The family's descriptor; the family's own code fills its hooks once at
// start-up (Creature_SetHooks) before any frame runs.
const CreatureFamily& Creature_Family(u32 id) noexcept;
void Creature_SetHooks(u32 id, CreatureHook pre_save, CreatureHook before_main, CreatureHook after_main,
                       CreatureHook timer, CreatureHook removal, CreatureHook normal_extra) noexcept;
// Step 9's replacement of a family (nullptr: the descriptor's HeadAim).
void Creature_SetHeadAim(u32 id, CreatureHook head_aim) noexcept;
// Step 9 as the descriptor's columns give it (a replacement may call it).
void Creature_AimHead(GuestAddr creature, const CreatureFamily& f) noexcept;
// A descriptor of one's own (tests and families laid out elsewhere) runs the
// same frame.
void Creature_FrameOf(GuestAddr creature, const CreatureFamily& f) noexcept;
inline void Creature_Frame(GuestAddr creature, u32 id) noexcept { Creature_FrameOf(creature, Creature_Family(id)); }

// The family's main entries 1 to 3: think then act (the action read again
// between them), hit[action], die[action].
void Creature_Normal(GuestAddr creature, const CreatureFamily& f) noexcept;
void Creature_Hit(GuestAddr creature, const CreatureFamily& f) noexcept;
void Creature_Die(GuestAddr creature, const CreatureFamily& f) noexcept;
// Entry `index` of one of the family's tables, bounded by its size.
u32 Creature_Run(GuestAddr creature, const CreatureFamily& f, CreatureTable table, u32 index) noexcept;

// ---- The damage step --------------------------------------------------------

enum class WindowRule : u8 { kAlways, kNever, kUnlessPrevNormal0 };  // the x1.5 of an open window
enum class DeathTest : u8 { kAtOrBelowZero, kBelowZero, kNever };
enum class PlainLoss : u8 { kFifthFloor1, kFifthMayDie, kFifthBelowZeroTo1, kNone };
enum class KillRoutine : u8 { kScoreKill, kComboKill, kNone };

struct DamageRules {
    WindowRule window = WindowRule::kAlways;
    // The family's modifiers of the damage after the x1.5 (nullptr: none);
    // the result is kept within 0..0xFFFF.
    u32 (*modify)(GuestAddr creature, u32 damage) = nullptr;
    // Chooses the reaction after the restore (nullptr: keeps the restored state).
    CreatureHook choose = nullptr;
    u8 flash_plain = 0, flash_fresh = 0;
    // Flash frames by the hit (nullptr: the two values above).
    u8 (*flash)(GuestAddr creature, bool fresh) = nullptr;
    u32 own_clear = 0;                         // OwnBits cleared on a fresh reaction
    DeathTest fresh_death = DeathTest::kBelowZero;
    DeathTest plain_death = DeathTest::kNever; // only with PlainLoss::kFifthMayDie
    u32 plain_death_state = 0x0103;            // the StateWord of a plain death
    bool fresh_death_marks_only = false;       // HP -1 and bit 3 cleared, the state stays
    PlainLoss plain = PlainLoss::kFifthFloor1;
    KillRoutine kill = KillRoutine::kScoreKill;
    u32 combo_kind = 0;                        // Combo_Kill's kind
    bool score_hit_fresh = true;               // survivors of a fresh reaction score (loss) / 5
    GuestAddr blood = 0;                       // effect descriptor of a plain hit, 0 none
    GuestAddr (*blood_by_side)(GuestAddr creature) = nullptr;  // overrides blood
    GuestAddr prop = 0;                        // Prop_Attach descriptor with +0x170 bit 1, 0 none
};

// The damage step: the damage modified, the state restored, the reaction
// chosen, then a fresh reaction (release, token, loss, death) or a plain hit;
// main runs again at once.
void Creature_Damage(GuestAddr creature, const CreatureFamily& f, const DamageRules& rules) noexcept;

// Hit points and maximum of a new creature of the kind by difficulty; Raptor
// (2) and Ovi (7) pass their base, to which Rand8 & 31 is added.
void Creature_SetHp(GuestAddr creature, u32 kind, i32 base = 0) noexcept;
