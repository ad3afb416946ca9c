// The kit the pad-driven creature fighters are built on. A family is a set
// of tables in its FighterStateSet (guest data) laid out as its
// FighterLayout says, a work block per side, and one body per routine that
// takes the side: VSN_FIGHTER_TWIN gives the two entries (Family1_Name for
// side 1, Family2_Name for side 2) the guest tables name. No body holds a
// side's address of its own, so a family's bodies can run on any side
// (another mode places one at its own addresses).
//
// A side (FighterSide) names its work block, state set, model data, foe
// slot and pad words; model-relative addresses (effect descriptors, flash
// records, the animation set) are model + offset + data shift.
//
// One frame of any family is Fighter_FrameOf over the family's layout, in
// this order:
//
//    1 the pad copies             8 the head mode (within kFighterHeadLimit)
//    2 the foe and its fields     9 before_tests hook
//    3 the training refill       10 the object test (unless flag or layout) and the wall test
//    4 the foe's position        11 the own flash count-down (the wave player: its duties)
//    5 the head angle (before)   12 the attack: power, id and kind, the attack hook, Land[action]
//    6 Obj_SavePos, main[top],   13 the state copy
//      after_main hook           14 after_attack hook
//    7 the move (the angle after it where the layout says)
//
// A family's descriptor is a constexpr FighterLayout in its own file, written
// with designated initialisers; every field left out is 0 or nullptr.
// Animation start flags are world/animation.h's (kAnimLoop, kAnimRootMotion,
// kAnimSlow, kAnimFast).
#pragma once
#include <initializer_list>

#include "creatures/allo.h"
#include "creatures/raptor.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/object_record.h"
#include "world/room_load.h"

struct FighterSide {
    GuestAddr work;         // the side's work block
    GuestAddr state_set;    // its FighterStateSet
    GuestAddr model;        // its loaded model data
    u32 foe_slot;           // the foe's object slot
    GuestAddr pad_pressed;  // u16 pad word of newly pressed bits
    GuestAddr pad_held;     // u16 pad word of held bits
    u32 family[2];          // two family words
    i32 data_shift;         // added to every model-relative address (0 for the versus sides)
};

// The versus sides' model data: side 1 where the player's model loads; side 2
// where the story raptor's does (the pad-driven families) or the allosaur's
// (the heavy families).
inline constexpr GuestAddr kVsModel1 = kPlayerModel, kVsModel2 = kRaptorModel, kVsHeavyModel2 = kAlloModel;

// The pad bits under the meaning the fighters give them.
inline constexpr u16 kFighterTaunt = kPadMap;       // roar, taunt, call
inline constexpr u16 kFighterAbout = kPadTurnBack;  // turn about, spin
inline constexpr u16 kFighterFace = kPadAim;        // face the foe; with kPadNext newly pressed, turn
inline constexpr u16 kFighterBlow2 = kPadSub;       // the second blow: sweep, tail, lunge, kick
inline constexpr u16 kFighterBlow = kPadConfirm;    // the first blow: bite, gore, leap
inline constexpr u16 kFighterRun = kPadCancel;      // run, charge (one family's second bite)

// A versus side: side 1 plays on pad 1 against the object in slot 2, side 2
// on pad 2 against the object in slot 1.
constexpr FighterSide Fighter_VsSide(u32 side, GuestAddr work, GuestAddr state_set, GuestAddr model, u32 family0 = 0,
                                     u32 family1 = 0, i32 data_shift = 0) noexcept {
    if (side == 1) return {work, state_set, model, 2, kPad1PressedOn, kPad1HeldOn, {family0, family1}, data_shift};
    return {work, state_set, model, 1, kPad2PressedOn, kPad2HeldOn, {family0, family1}, data_shift};
}

enum FighterTable : u32 { kFtMain, kFtPick, kFtAction, kFtHit, kFtDie, kFtLand, kFighterTables };

inline constexpr u32 kFighterAttackKind = 31;                  // the AttackRecord the fighters' blows describe
inline constexpr i32 kFighterHeadLimit = 1280;                 // |angle| below it lets the head track the foe
inline constexpr u32 kFighterTopHit = 2, kFighterTopHold = 5;  // a hold (Player_Hold's top) runs as a hit

// The blow of a frame: what the layout's attack hook may change.
struct FighterBlow {
    i16 power;
    u16 attack_id;
    u32 kind;
};
using FighterHook = void (*)(const FighterSide& s, GuestAddr object);
using FighterBlowHook = void (*)(const FighterSide& s, GuestAddr object, u32 action, FighterBlow& blow);
using FighterFoeHook = GuestAddr (*)(const FighterSide& s, GuestAddr object);

// Where a family keeps its tables and work words, how its frame differs and
// the hooks its own code fills.
struct FighterLayout {
    const char* name = "";                     // the family, for reports
    u16 table[kFighterTables] = {};            // state-set offsets of main, Pick, Action, Hit, Die, Land
    u8 entries[kFighterTables] = {};           // their sizes (Action's bounds the power and attack ids)
    u16 cylinders = 0, wall = 0, spheres = 0;  // state-set offsets of the shape lists
    u16 combo = 0;                             // the super's sequence
    u16 power = 0, attack_id = 0;              // i16 power and u16 attack id by action
    bool ids_in_work = false;                  // attack_id is a work-block offset, not a state-set one
    // Work-block offsets (state_copy, turn, glow, super_frames, foe_copy: 0 none).
    u8 pressed = 0, held = 0, foe = 0, angle = 0, bits = 0, state_copy = 0, turn = 0;
    u8 glow = 0, super_frames = 0;  // glow level, super frames left (both i16)
    u8 foe_copy = 0;                // 3 x i16 the foe's position is copied to every frame
    // How the frame differs.
    bool angle_after_move = false;  // step 5 after step 7
    bool no_object_test = false;    // the object test never runs
    bool wave_player = false;       // the player of the wave mode (see Fighter_FrameOf)
    u32 attack_kind = kFighterAttackKind;
    // The hooks at their places (nullptr runs nothing).
    FighterFoeHook pick_foe = nullptr;         // step 2: the foe (default: the side's foe slot)
    FighterHook after_main = nullptr;          // after main[top], before the move
    FighterHook before_tests = nullptr;        // after the head, before the object and wall tests
    FighterBlowHook attack = nullptr;          // before Kof_Attack: the blow of the action
    FighterHook after_attack = nullptr;        // after the state copy: tallies and count-downs
    const char* reports[kFighterTables] = {};  // the bound reports' names
};

// The bound reports of a family named n, for its layout's `reports`.
#define VSN_FIGHTER_REPORTS(n) \
    { \
        "extra: " n " main", "extra: " n " Pick", "extra: " n " Action", "extra: " n " Hit", "extra: " n " Die", \
            "extra: " n " Land" \
    }

// Work bits (a bit array at the layout's `bits`).
inline constexpr u32 kFighterHeadOn = 1;     // the head may track the foe
inline constexpr u32 kFighterCommitted = 2;  // a hit now knocks the fighter down
inline constexpr u32 kFighterSuper = 3;      // the super move runs

// Model-relative address of the side's data.
inline GuestAddr Fighter_Model(const FighterSide& s, u32 offset) noexcept {
    return static_cast<GuestAddr>(static_cast<i64>(s.model) + offset + s.data_shift);
}
inline bool Fighter_Bit(const FighterSide& s, const FighterLayout& l, u32 bit) noexcept {
    return ((g_u32(s.work + l.bits) >> bit) & 1) != 0;
}
void Fighter_SetBit(const FighterSide& s, const FighterLayout& l, u32 bit, bool on) noexcept;

// ---- The frame -------------------------------------------------------------------------

// One frame of the family (see the banner). A wave player (the layout's
// wave_player) also writes the PlayerWork word before its foe, runs a hold
// (top 5) as a hit with the object test back on, and after the wall test
// updates its zone, breathes, counts down every object's flash frames
// instead of its own and counts the frame.
u32 Fighter_FrameOf(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// Steps 1 to 4: the pad copies, the foe (the layout's pick or Fighter_Foe)
// into the work block with its fields, the refill, the foe's position into
// +0xD8 (and the layout's foe copy). The foe.
GuestAddr Fighter_FrameStart(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// Step 12: Kof_Attack of the action's blow against the side's foe slot,
// Land[action] when a window landed.
void Fighter_AttackStep(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;

// ---- The frame's steps, for the frames written apart (the wave characters) --------------

// The pad words into their copies.
void Fighter_CopyPads(GuestAddr held_to, GuestAddr pressed_to, GuestAddr pad_held, GuestAddr pad_pressed) noexcept;
// Entry `index` of one of the side's tables with the object, bounded by the
// table's size.
u32 Fighter_Run(const FighterSide& s, const FighterLayout& l, FighterTable t, u32 index, GuestAddr object) noexcept;
// The foe's ObjectRecord; the object itself when the slot lies past the room's objects.
GuestAddr Fighter_Foe(const FighterSide& s, GuestAddr object) noexcept;
// +0x15D := the foe's slot, +0x15E := the part of its first hit sphere (0 without a list).
void Fighter_FoeFields(GuestAddr object, GuestAddr foe) noexcept;
// How the target keys move the target list before the foe is read.
enum class FighterTargetKeys : u8 {
    kFindOrNext,    // pressed 0x08 finds a target, else 0x08 held with 0x04 pressed takes the next
    kFindThenNext,  // both tests, each on its own (the human fighter)
};
// The foe of a wave character: the target keys, one more Target_Next when
// the target is 0 or inactive, then the target or the object itself.
GuestAddr Fighter_TargetFoe(GuestAddr object, u16 held, u16 pressed, FighterTargetKeys keys) noexcept;
// The training refill: with game flag (0,11) set the health is the maximum
// (or `health`).
void Fighter_Refill(GuestAddr object) noexcept;
void Fighter_Refill(GuestAddr object, i16 health) noexcept;
// The foe's position into the object's steering point (+0xD8).
void Fighter_FoePoint(GuestAddr object, GuestAddr foe) noexcept;
// Body part n (0 when the body has none or lacks it).
GuestAddr Fighter_Part(GuestAddr object, u32 n) noexcept;
// The steering point's three i16 at `to`.
void Fighter_CopyPoint(GuestAddr to, GuestAddr object) noexcept;
// Angle from the head part (+0x15F) to the foe relative to the yaw; 0 without the part.
i32 Fighter_HeadAngle(GuestAddr object, GuestAddr foe) noexcept;
// The top state main runs: a hold runs as a hit with the object test back on.
u32 Fighter_MainTop(GuestAddr object) noexcept;
// RotMatrixYXZ of the angles into the matrix, then the local move.
void Fighter_Move(GuestAddr object) noexcept;
// The foe lies within the head limit of the yaw and is not the object itself.
inline bool Fighter_HeadTracks(i32 angle, GuestAddr foe, GuestAddr object) noexcept {
    return angle > -kFighterHeadLimit && angle < kFighterHeadLimit && foe != object;
}
// The head mode (2 while tracking, else 1), Head_Update, Obj_UpdateMatrix.
void Fighter_HeadMode(GuestAddr object, bool track) noexcept;
// The object test unless kObjNoObjTest, the wall test unless kObjNoWalls.
void Fighter_Collide(GuestAddr object) noexcept;
// The wave player's duties after the wall test: the zone unless
// kObjNoZoneUpdate, the breathing, every object's flash count-down.
void Fighter_PlayerDuties(GuestAddr object) noexcept;
// i16 entry `action` of a table of `entries`; 0 past it.
i16 Fighter_ByAction(GuestAddr table, u32 entries, u32 action) noexcept;
// The power and attack id of the action; 0 past the Action table's size.
i16 Fighter_Power(const FighterSide& s, const FighterLayout& l, u32 action) noexcept;
u16 Fighter_AttackId(const FighterSide& s, const FighterLayout& l, u32 action) noexcept;
// The StateWord's four bytes at `to`.
void Fighter_KeepState(GuestAddr to, GuestAddr object) noexcept;

// ---- Small steps the families' bodies share ----------------------------------------------

// yaw + step while right (0x2000) is held, - step while left (0x8000) is held.
void Fighter_Steer(GuestAddr object, u16 held, i32 step) noexcept;
// Variant 1 when the foe lies at angle <= 0, else 0.
inline u32 Fighter_SideVariant(i32 angle) noexcept { return angle <= 0 ? 1 : 0; }
// The forward speed (+0xF4) toward target by step.
void Fighter_Speed(GuestAddr object, i32 step, i32 target) noexcept;
// The super move's glow and count-down, every frame.
void Fighter_Glow(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// The start of a dying: next step, the animation, untargetable, still, head off, no shadow bit.
void Fighter_DieStart(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 anim) noexcept;
// The last dying animation: shake, sink, the prop at the drop frame, and the
// next step at the animation's end.
void Fighter_DyingStep(GuestAddr object, i32 shake, i32 sink_from, i32 sink_to, i32 drop) noexcept;
// The final dying step: the versus bout ends (7,30), else the game is over.
void Fighter_DeadEnd() noexcept;
// A StateWord (top, action, step, variant).
constexpr u32 Fighter_StateWord(u32 top, u32 action, u32 step = 0, u32 variant = 0) noexcept {
    return top | action << 8 | step << 16 | variant << 24;
}
// A Pick's choice: (1, action, 0, variant).
inline void Fighter_Choose(GuestAddr object, u32 action, u32 variant = 0) noexcept {
    ObjAt(object).state_word = Fighter_StateWord(1, action, 0, variant);
}
// The StateWord set.
inline void Fighter_Set(GuestAddr object, u32 state_word) noexcept { ObjAt(object).state_word = state_word; }
// The animation's frame, and whether it lies in first..last.
inline i32 Fighter_Frame(GuestAddr object) noexcept { return ObjAt(object).anim_frame; }
inline bool Fighter_FrameIn(GuestAddr object, i32 first, i32 last) noexcept {
    return Fighter_Frame(object) >= first && Fighter_Frame(object) <= last;
}
// The local move (+0xF0..+0xF4) cleared.
void Fighter_Stop(GuestAddr object) noexcept;
// Step 0 moves on to step 1 and answers true (the enter runs once); false after.
bool Fighter_Entering(GuestAddr object) noexcept;
// An action's enter step: on step 0, step 1 and the animation started (the
// local move left alone); true when it entered.
bool Fighter_Enter(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
// Fighter_Enter with the local move cleared on entry.
bool Fighter_EnterStill(GuestAddr object, u32 anim, u32 key, u32 flags, i32 blend) noexcept;
// An attack's start adds one to the game's attack count.
void Fighter_CountAttack() noexcept;
// The yaw turns toward `yaw` by at most `step`; true when it already faced it
// (no turn was left to make).
bool Fighter_TurnToYaw(GuestAddr object, i32 yaw, i32 step) noexcept;
// A running turn's frame: the yaw by at most `step` toward the point,
// variant + 1; true when the turn is over (variant past 19 or facing it).
bool Fighter_TurnStep(GuestAddr object, GuestAddr point, i32 step) noexcept;
// The end of a half turn: the first body part (when there is one) turns
// back by `turn` while the object turns by it, and the stance starts again.
void Fighter_AboutEnd(GuestAddr object, i32 turn) noexcept;
// An animation start.
struct FighterAnim {
    u8 anim, key, flags, blend;
};
// A half turn of form 0 or 1 (the variant byte): on entry the form's
// animation with the local move cleared, look bit `look` of the bit set at
// `bits` off and the turn sum (i16 at `sum`) cleared; then the sum grows by
// 2048 / d a frame (form 1: -2048 / d) and at `end_frame` it is cleared and
// the half turn ends (Fighter_AboutEnd by 2048, form 1 -2048).
void Fighter_HalfTurn(GuestAddr object, GuestAddr bits, u32 look, GuestAddr sum, const FighterAnim anims[2], i32 d,
                      i32 end_frame) noexcept;
// The blow's damage (+0x176) raised by half while the own attack window is
// open, saturating at 0xFFFF instead of wrapping to a small blow; the damage.
u16 Fighter_WindowDamage(GuestAddr object) noexcept;
// What a family sets at its start-up besides the kit's fields.
struct FighterSetUp {
    i16 health = 0;                             // health and maximum
    u32 anim_set = 0;                           // model-relative
    u32 first_anim = 0;                         // started looping from key 0
    u32 placement = 0, size_x = 0, size_z = 0;  // Obj_SetShadow's
    u8 head_part = 0, head_160 = 0;
    i16 pitch_step = 0, yaw_step = 0, pitch_limit = 0, yaw_limit = 512;
    bool lit = false;  // draw flags 3
};
// A fighter's set-up: flags 0x0B, the model data at `model` and the
// animation set, then Fighter_SetUpBody against the side's foe.
void Fighter_Init(const FighterSide& s, const FighterLayout& l, GuestAddr object, GuestAddr model,
                  const FighterSetUp& v) noexcept;
// The set-up past the model and the animation set: health, the layout's
// shapes, still, floor level, the first animation, Obj_SetShadow, the head, the
// foe fields, look off, the shadow bit, the draw flags where lit, StateWord
// (1, 0), matrix and saved position.
void Fighter_SetUpBody(const FighterSide& s, const FighterLayout& l, GuestAddr object, const FighterSetUp& v,
                       GuestAddr foe) noexcept;
// The same with the shape lists and the bit set at addresses of their own.
void Fighter_SetUpBodyAt(GuestAddr object, const FighterSetUp& v, GuestAddr cylinders, GuestAddr wall,
                         GuestAddr spheres, GuestAddr bits, GuestAddr foe) noexcept;
// Head_Reset, then the head-tracking parts and steps (pitch not tracked, yaw within 512).
void Fighter_HeadSetUp(GuestAddr object, u8 part, u8 second, i16 pitch_step, i16 yaw_step) noexcept;
// A wave character's arrival: flags 3 (not targetable yet), placed at the
// room's entry point and direction, then its weapon files loaded by the
// weapon word (Stage_Load), after DrawSync(0) where its set-up waits for the
// drawing first.
void Fighter_WaveEntry(GuestAddr object, bool draw_sync) noexcept;

// The player's duty of the wave-mode characters: every object's flash
// frames (+0x17B) down by one when not 0.
void Fighter_ObjectsCountDown() noexcept;

// One 12-byte entry of a state set's cylinder or hit-sphere list.
struct FighterShape {
    i16 x, y, z, radius, half_height;
    u8 part;
};
class ImageBuilder;
// The entries at `at` in the data image, each but the last marked "more".
void Fighter_PutShapes(ImageBuilder& b, GuestAddr at, std::initializer_list<FighterShape> shapes);

#define VSN_FIGHTER_TWIN_DECL(Family, Name) \
    u32 Family##1_##Name(u32 object) noexcept; \
    u32 Family##2_##Name(u32 object) noexcept
// The two entries over Family_Name(const FighterSide&, GuestAddr); the sides
// are Family##_Side(0) and Family##_Side(1).
#define VSN_FIGHTER_TWIN(Family, Name) \
    u32 Family##1_##Name(u32 object) noexcept { return Family##_##Name(Family##_Side(0), object); } \
    u32 Family##2_##Name(u32 object) noexcept { return Family##_##Name(Family##_Side(1), object); }

// A family's bodies by name, for a mode that runs its machine as an instance
// of its own (its own side, state set and entries): the struct of one
// pointer per routine of the family's list and its accessor, in the
// family's header.
#define VSN_FIGHTER_BODY_FIELD(Name) Body Name;
#define VSN_FIGHTER_BODIES(Family, Side, ROUTINES) \
    struct Family##Bodies { \
        using Body = u32 (*)(const Side&, GuestAddr) noexcept; \
        ROUTINES(VSN_FIGHTER_BODY_FIELD) \
    }; \
    const Family##Bodies& Family##_Bodies() noexcept

// In a family's .cpp, with VSN_FIGHTER_FAMILY defined as the family's name:
// the twin entries of its list (VSN_FIGHTER_TWINS), its bodies' table
// (VSN_FIGHTER_BODIES_TABLE) and its routine-table rows (VSN_FIGHTER_ENTRY).
#define VSN_FIGHTER_CAT_(a, b) a##b
#define VSN_FIGHTER_CAT(a, b) VSN_FIGHTER_CAT_(a, b)
#define VSN_FIGHTER_TWIN_X(Family, Name) VSN_FIGHTER_TWIN(Family, Name)
#define VSN_FIGHTER_TWIN_OF(Name) VSN_FIGHTER_TWIN_X(VSN_FIGHTER_FAMILY, Name)
#define VSN_FIGHTER_TWINS(ROUTINES) ROUTINES(VSN_FIGHTER_TWIN_OF)
#define VSN_FIGHTER_BODY_PTR(Name) &VSN_FIGHTER_CAT(VSN_FIGHTER_FAMILY, _##Name),
#define VSN_FIGHTER_BODIES_TABLE(ROUTINES) \
    const VSN_FIGHTER_CAT(VSN_FIGHTER_FAMILY, Bodies) & VSN_FIGHTER_CAT(VSN_FIGHTER_FAMILY, _Bodies)() noexcept { \
        static constexpr VSN_FIGHTER_CAT(VSN_FIGHTER_FAMILY, Bodies) kBodies = {ROUTINES(VSN_FIGHTER_BODY_PTR)}; \
        return kBodies; \
    }
#define VSN_FIGHTER_ROUTINE(Name) VSN_ROUTINE(Name)
#define VSN_FIGHTER_ENTRY(Name) \
    VSN_FIGHTER_ROUTINE(VSN_FIGHTER_CAT(VSN_FIGHTER_FAMILY, 1_##Name)), \
        VSN_FIGHTER_ROUTINE(VSN_FIGHTER_CAT(VSN_FIGHTER_FAMILY, 2_##Name)),
