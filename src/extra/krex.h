// The KRex fighters of the versus mode (object kinds 35 and 36 of area 9): a
// heavy biter with two damage accumulators, a trampling run and a roar that
// only an outside writer starts. Two twin sets of entries run one body per
// routine; the two FighterStateSets are in the data image. The frame, the
// set-up, the turn and the tail of a hurt are shared with the KTri fighters,
// whose bodies differ only where ktri.cpp says.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/object_record.h"

#pragma pack(push, 1)
// A KRex side's work block (96 bytes of guest RAM, zero at start).
struct KRexWork {
    u16 pressed;          // +0x00: the pressed pad word of this frame
    u8 unused02[6];
    u32 bits;             // +0x08: bit array: kFighterHeadOn
    u8 unused0c[4];
    i16 weight;           // +0x10: weight class of the last hit
    u8 state_copy[4];     // +0x12: StateWord at the end of the last frame
    u8 unused16[2];
    i32 acc_a;            // +0x18: damage toward a flinch, -3 a frame
    i32 acc_b;            // +0x1C: damage toward a heavy flinch, -2 a frame
    u8 unused20[0x24];
    u16 hold;             // +0x44: frames the long roar's loop still holds
    u8 unused46[6];
    i16 target[3];        // +0x4C: the foe's position when a turn began
    u8 unused52[2];
    u8 warmup;            // +0x54: frames before the run tramples
    u8 unused55[3];
    GuestAddr foe;        // +0x58: the foe's ObjectRecord
    u16 held;             // +0x5C: the held pad word of this frame
    i16 angle;            // +0x5E: head-to-foe angle relative to the yaw
};
#pragma pack(pop)

static_assert(sizeof(KRexWork) == 96);
static_assert(offsetof(KRexWork, bits) == 0x08);
static_assert(offsetof(KRexWork, weight) == 0x10);
static_assert(offsetof(KRexWork, state_copy) == 0x12);
static_assert(offsetof(KRexWork, acc_a) == 0x18);
static_assert(offsetof(KRexWork, acc_b) == 0x1C);
static_assert(offsetof(KRexWork, hold) == 0x44);
static_assert(offsetof(KRexWork, target) == 0x4C);
static_assert(offsetof(KRexWork, warmup) == 0x54);
static_assert(offsetof(KRexWork, foe) == 0x58);
static_assert(offsetof(KRexWork, held) == 0x5C);
static_assert(offsetof(KRexWork, angle) == 0x5E);

inline constexpr GuestAddr kKRexWork1 = 0x74B218, kKRexWork2 = 0x74B278;
inline constexpr GuestAddr kKRexSet1 = 0x7227B8, kKRexSet2 = 0x722960;
inline constexpr u32 kKRexSetBytes = 424;
inline constexpr i16 kKRexHealth = 2000;
// Side 2's routines read every address of their data file this much below
// side 1's (0x30 more than the distance of the two model addresses). Should a
// real side-2 file lay its animation set at model + 0x2C84, as side 1's does,
// this becomes 0x2A500.
inline constexpr i32 kKRexSide2Shift = 0x2A530;
// Side 1's effect descriptors its hurts, reactions and dyings attach (side
// 2's lie kKRexSide2Shift lower in its data); by the variant byte where two.
inline constexpr GuestAddr kKRexHitEffects[3] = {0x677454, 0x6774D0, 0x677574};
inline constexpr GuestAddr kKRexFlinchEffects[2] = {0x677064, 0x677298};
inline constexpr GuestAddr kKRexStaggerEffects[2] = {0x678784, 0x678C88};
inline constexpr GuestAddr kKRexDyingEffects[2] = {0x67770C, 0x677D78};

// The state set's parts.
inline constexpr u32 kKRexCylinders = 0x00, kKRexWall = 0x30, kKRexSpheres = 0x40, kKRexCombo = 0x70,
                     kKRexMain = 0x80, kKRexPick = 0x90, kKRexAction = 0xC0, kKRexHitTab = 0xF0,
                     kKRexDieTab = 0x11C, kKRexLand = 0x148, kKRexPower = 0x178, kKRexAttackId = 0x190;

// Foe kinds the two tables cover (kind - 3 indexes them).
inline constexpr u32 kKRexFirstKind = 3, kKRexLastKind = 38;

const FighterSide& KRex_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const FighterLayout& KRex_Layout() noexcept;
inline KRexWork& KRexWorkOf(const FighterSide& s) noexcept { return g_ref<KRexWork>(s.work); }
// The two foe-kind tables: the foe is left out of the object test; the run hurts it.
bool KRex_NoCollision(u32 kind) noexcept;
bool KRex_RunHurts(u32 kind) noexcept;

// Shared bodies.
u32 KRex_Handler(const FighterSide& s, GuestAddr object) noexcept;
u32 KRex_Init(const FighterSide& s, GuestAddr object) noexcept;
u32 KRex_Hurt(const FighterSide& s, GuestAddr object) noexcept;

// ---- The heavy fighters' common pieces (the KTri bodies run them too) --------

// StateWords (top, action, step, variant).
constexpr u32 Heavy_Sw(u32 top, u32 action, u32 step = 0, u32 variant = 0) noexcept {
    return top | action << 8 | step << 16 | variant << 24;
}
// A chosen move: (1, action, 0, variant).
inline void Heavy_Choose(GuestAddr object, u32 action, u32 variant = 0) noexcept {
    ObjAt(object).state_word = Heavy_Sw(1, action, 0, variant);
}
// Step 0 moves on to step 1 and answers true (the enter runs once); false after.
bool Heavy_Entering(GuestAddr object) noexcept;
// An attack's start adds one to the game's attack count.
void Heavy_AttackCount() noexcept;
// A landed hit in step 1: the flash record and the effect (0: none), both model-relative.
void Heavy_Landed(const FighterSide& s, GuestAddr object, u32 flash, u32 effect) noexcept;

// What a family sets at its start-up besides the kit's fields.
struct HeavySetUp {
    i16 health;
    u32 anim_set;      // model-relative
    u32 first_anim;
    u8 head_part, head_160;
    i16 pitch_step, yaw_step, pitch_limit, yaw_limit;
};
void Heavy_Init(const FighterSide& s, const FighterLayout& l, GuestAddr object, const HeavySetUp& v) noexcept;
// Heavy_Init past the model and the animation set: the state, health,
// shapes, still, floor level, first animation, shadow, head and foe fields,
// look off, StateWord (1, Stand), matrix and saved position.
void Heavy_SetUpBody(const FighterSide& s, const FighterLayout& l, GuestAddr object, const HeavySetUp& v,
                     GuestAddr foe) noexcept;
// The frame up to the head: the pads, the foe and its position and angle,
// the refill, main[top], the local move and the head's mode.
void Heavy_FrameStart(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// The object test unless flag 0x20, the wall test unless 0x10, the flash
// count-down, the attack and its landing by the action byte.
void Heavy_FrameAttack(const FighterSide& s, const FighterLayout& l, GuestAddr object, i16 power, u16 id,
                       u32 kind) noexcept;
// The power and attack id of the action; 0 past the tables.
i16 Heavy_Power(const FighterSide& s, const FighterLayout& l, u32 action) noexcept;
u16 Heavy_AttackId(const FighterSide& s, const FighterLayout& l, u32 action) noexcept;
// The combo; the super when it completes, the action is not `super` and the
// health is at half or the refill flag is on; then Pick and Action.
void Heavy_Normal(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 combo, u32 super) noexcept;
// The turn toward the foe's position as it began: `anim` and `blend` at the
// start, `step` a frame, Stand after 20 frames or once facing it.
void Heavy_Turn(const FighterSide& s, const FighterLayout& l, GuestAddr object, u32 anim, i32 blend, i32 step,
                bool stop) noexcept;
// The end of a hurt: the refill, a death below 0, main[top] at once.
u32 Heavy_HurtEnd(const FighterSide& s, const FighterLayout& l, GuestAddr object) noexcept;
// A reaction's end: Turn while 0x08 is held without up, else Stand.
void Heavy_ReactionEnd(GuestAddr object, u16 held) noexcept;
// The dying's last steps: at the animation's end step 2 with the dead flags
// and the layers; in step 2 the bout's end or the game over every frame.
// True when the animation ended this frame.
bool Heavy_DyingStep(GuestAddr object) noexcept;

#define VSN_KREX_ROUTINES(X)                                                                                  \
    X(Handler) X(Init) X(Normal) X(Hit) X(Die) X(PickStand) X(Stand) X(PickWalk) X(Walk) X(Turn) X(PickOn)       \
    X(On) X(PickRun) X(Run) X(PickBack) X(Back) X(Steer6) X(Super) X(Roar) X(LongRoar) X(Steer9) X(Bite)         \
    X(Steer10) X(Swing) X(Steer11) X(Tail) X(LandBite) X(LandSwing) X(LandTail) X(LandRun) X(Hurt) X(Flinch8)    \
    X(Flinch9) X(Stagger) X(Dying)

#define VSN_KREX_DECL(Name) VSN_FIGHTER_TWIN_DECL(KRex, Name);
VSN_KREX_ROUTINES(VSN_KREX_DECL)
#undef VSN_KREX_DECL

// The family's bodies by name, for a mode that runs the machine as an
// instance of its own (its own side, state set and entries).
using KRexBody = u32 (*)(const FighterSide&, GuestAddr) noexcept;
struct KRexBodies {
#define VSN_KREX_BODY(Name) KRexBody Name;
    VSN_KREX_ROUTINES(VSN_KREX_BODY)
#undef VSN_KREX_BODY
};
const KRexBodies& KRex_Bodies() noexcept;
// A state set's rows that name no routine: the shapes, the combo, the
// powers and attack ids.
class ImageBuilder;
void KRex_PutSetRows(ImageBuilder& b, GuestAddr set);
