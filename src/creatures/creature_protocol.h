// The creature protocol of the families on the newer scheme: a family is a
// descriptor (its six EnemyStateTables, their sizes, the plain columns of its
// frame and the hooks its own code fills), and one frame of any of them runs
// Creature_FrameOf's sixteen steps in order:
//
//    1 character flag         7 local move            13 timer hook
//    2 pre-save hook          8 floor level           14 attack test, attack-hit
//    3 Obj_SavePos            9 head aim               15 PrevStateWord
//    4 before-main hook      10 Obj_UpdateMatrix      16 disable on bit 30
//    5 main[top state]       11 object, wall tests
//    6 matrix from angles    12 token release
//
// (the post-main hook runs between 5 and 6, the after-main hook between 7 and
// 8, the after-matrix hook between 10 and 11, the after-attack hook between
// 14 and 15). The StateWord's top state picks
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
    kAngle,    // mode 2 (look at the object) within the limit with OwnBits bit 1, else 1; then Head_Update
    kAtPoint,  // mode 3 (look at the point) with OwnBits bit 1, else 1, no angle test; then Head_Update
    kNone,     // no head aim and no head update
};

// A family's descriptor: a constexpr in the family's own file, written with
// designated initialisers; every field left out is 0 or nullptr.
struct CreatureFamily {
    const char* name = "";
    u8 kind = 0;
    GuestAddr tables[kCreatureTables] = {};  // main, think, act, hit, die, attack-hit
    u8 actions = 0;                          // entries of think, act and attack-hit
    u8 hit_entries = 0;                      // entries of hit and die
    u16 character_flag = 0;                  // ObjectRecord offset of the character flag byte, 0 none
    i16 head_limit = 0;                      // |angle| below it lets the head look (kAngle)
    HeadAim head = HeadAim::kNone;
    bool floor_level = false;             // step 8 stores the floor level
    bool floor_after_collisions = false;  // ... after step 11 instead (Compso)
    bool token_release = false;           // step 12 runs
    u16 prev_state = 0;                   // ObjectRecord offset of PrevStateWord, 0 none
    // The family's hooks at their places in the frame; nullptr runs nothing.
    CreatureHook pre_save = nullptr;            // step 2
    CreatureHook before_main = nullptr;         // step 4
    CreatureHook post_main = nullptr;           // between main[] (5) and the matrix from the angles (6)
    CreatureHook after_main = nullptr;          // between steps 7 and 8
    CreatureHook head_aim = nullptr;            // replaces step 9 (a family whose aim depends on its state)
    CreatureHook after_matrix = nullptr;        // between Obj_UpdateMatrix (10) and the object and wall tests (11)
    CreatureHook timer = nullptr;               // step 13: the timer routine and count-downs
    CreatureHook after_attack = nullptr;        // after the attack test (14), before PrevStateWord (15)
    CreatureHook removal = nullptr;             // step 16, before Obj_Disable
    CreatureHook normal_extra = nullptr;        // <F>_Normal, before think
    const char* reports[kCreatureTables] = {};  // the skip reports' names
};

// The skip reports of a family named n, for its descriptor's `reports`.
#define VSN_CREATURE_REPORTS(n) \
    { \
        "creatures: " n " main", "creatures: " n " think", "creatures: " n " act", "creatures: " n " hit", \
            "creatures: " n " die", "creatures: " n " attack-hit" \
    }

// The twelve newer-scheme families, by kind byte.
enum CreatureFamilyId : u32 {
    kFamTRex,
    kFamPtera,
    kFamPlesio,
    kFamGig,
    kFamAllo,
    kFamTri,
    kFamMosa,
    kFamPles11,
    kFamPles12,
    kFamCompso,
    kFamIno,
    kFamPt2,
    kCreatureFamilies
};
// The family's descriptor (an id past the last: the TRex's).
const CreatureFamily& Creature_Family(u32 id) noexcept;
// Step 9 as the descriptor's columns give it (a replacement may call it).
void Creature_AimHead(GuestAddr creature, const CreatureFamily& f) noexcept;
// One frame of a creature of the family.
void Creature_FrameOf(GuestAddr creature, const CreatureFamily& f) noexcept;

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
    u32 own_clear = 0;  // OwnBits cleared on a fresh reaction
    DeathTest fresh_death = DeathTest::kBelowZero;
    DeathTest plain_death = DeathTest::kNever;  // only with PlainLoss::kFifthMayDie
    u32 plain_death_state = 0x0103;             // the StateWord of a plain death
    bool fresh_death_marks_only = false;        // HP -1 and bit 3 cleared, the state stays
    u32 fresh_death_state = 0;                  // the StateWord of a fresh death, 0: 3 | action << 8
    bool fresh_floor = false;                   // a fresh loss below 0 leaves 1 (a creature that never dies)
    bool window_event = true;                   // a fresh reaction in the open window scores the event
    // Runs on a fresh reaction after the OwnBits clear and the window event,
    // before the loss (nullptr: nothing).
    CreatureHook fresh = nullptr;
    // The family's own score of a fresh reaction in place of the kill routine
    // and the survivor's (loss) / 5 (nullptr: those).
    void (*fresh_score)(GuestAddr creature, i32 loss, bool died) = nullptr;
    bool kill_flag = false;  // a death sets the creature's kill flag (group 4, bit +0x11C)
    PlainLoss plain = PlainLoss::kFifthFloor1;
    KillRoutine kill = KillRoutine::kScoreKill;
    u32 combo_kind = 0;                                        // Combo_Kill's kind
    bool score_hit_fresh = true;                               // survivors of a fresh reaction score (loss) / 5
    GuestAddr blood = 0;                                       // effect descriptor of a plain hit, 0 none
    GuestAddr (*blood_by_side)(GuestAddr creature) = nullptr;  // overrides blood
    GuestAddr prop = 0;                                        // Prop_Attach descriptor with +0x170 bit 1, 0 none
};

// The damage step: the damage modified, the state restored, the reaction
// chosen (the damage read again after it: a choice may change it), then a
// fresh reaction (release, token, loss, death) or a plain hit; main runs again
// at once.
void Creature_Damage(GuestAddr creature, const CreatureFamily& f, const DamageRules& rules) noexcept;

// Hit points and maximum of a new creature of the kind by difficulty; Raptor
// (2) and Ovi (7) pass their base, to which Rand8 & 31 is added.
void Creature_SetHp(GuestAddr creature, u32 kind, i32 base = 0) noexcept;
