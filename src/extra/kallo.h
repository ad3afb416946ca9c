// The KAllo fighters of the versus mode (object kinds 33 and 34 of area 9;
// area 1's kind 13 runs side 2): two twin sets of entries over one body per
// routine, the two FighterStateSets in the data image, and the work block.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// A KAllo side's work block (88 bytes of guest RAM, never cleared).
struct KAlloWork {
    u16 pressed;  // +0x00: the pressed pad word of this frame
    u8 unused02[6];
    u32 bits;  // +0x08: bit array: kFighterHeadOn, kFighterCommitted, kFighterSuper
    u8 unused0c[4];
    i16 weight;        // +0x10: weight class of the last hurt
    u8 state_copy[4];  // +0x12: StateWord at the end of the last frame
    u8 unused16[0x18];
    i16 turn;  // +0x2E: turn made by a running about-turn
    u8 unused30[8];
    i16 armour;        // +0x38: super armour left
    i16 glow;          // +0x3A: glow level 0..30
    i16 super_frames;  // +0x3C: super frames left
    u8 unused3e[6];
    i16 remembered[3];  // +0x44: foe position remembered by a turn or face
    u8 unused4a[2];
    GuestAddr foe;  // +0x4C: the foe's ObjectRecord
    u16 held;       // +0x50: the held pad word of this frame
    i16 angle;      // +0x52: head-to-foe angle relative to the yaw
    u8 unused54[4];
};
#pragma pack(pop)

static_assert(sizeof(KAlloWork) == 88);
static_assert(offsetof(KAlloWork, bits) == 0x08);
static_assert(offsetof(KAlloWork, weight) == 0x10);
static_assert(offsetof(KAlloWork, state_copy) == 0x12);
static_assert(offsetof(KAlloWork, turn) == 0x2E);
static_assert(offsetof(KAlloWork, armour) == 0x38);
static_assert(offsetof(KAlloWork, glow) == 0x3A);
static_assert(offsetof(KAlloWork, super_frames) == 0x3C);
static_assert(offsetof(KAlloWork, remembered) == 0x44);
static_assert(offsetof(KAlloWork, foe) == 0x4C);
static_assert(offsetof(KAlloWork, held) == 0x50);
static_assert(offsetof(KAlloWork, angle) == 0x52);

inline constexpr GuestAddr kKAlloWork1 = 0x74B388, kKAlloWork2 = 0x74B3E0;
inline constexpr GuestAddr kKAlloSet1 = 0x722DC8, kKAlloSet2 = 0x722FB8;
inline constexpr u32 kKAlloSetBytes = 496;
inline constexpr u32 kKAlloAnimSet = 0x2D4C;  // model-relative
inline constexpr i16 kKAlloHealth = 1500;
// The effect descriptors the bodies attach or spawn, model-relative (the
// pairs by variant: the thrown and side-dying starts after a heavy or a
// light blow, and the side-dying's second effect).
inline constexpr u32 kKAlloHurtSpark = 0x12864, kKAlloKnockDust = 0x13D70, kKAlloRoarBreath = 0x139FC,
                     kKAlloBiteHit = 0x1249C;
inline constexpr u32 kKAlloStartHeavy[2] = {0x12AE8, 0x12DBC}, kKAlloStartLight[2] = {0x14460, 0x14694};
inline constexpr u32 kKAlloSideSecond[2] = {0x1347C, 0x13750};

// The state set's parts.
inline constexpr u32 kKAlloCylinders = 0x00, kKAlloWall = 0x30, kKAlloSpheres = 0x40, kKAlloCombo = 0x70,
                     kKAlloMain = 0x80, kKAlloPick = 0x90, kKAlloAction = 0xD0, kKAlloHitTab = 0x110,
                     kKAlloDieTab = 0x140, kKAlloLand = 0x170, kKAlloPower = 0x1B0, kKAlloAttackId = 0x1D0;

const FighterSide& KAllo_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const FighterLayout& KAllo_Layout() noexcept;
inline KAlloWork& KAlloWorkOf(const FighterSide& s) noexcept { return g_ref<KAlloWork>(s.work); }

// Shared bodies.
u32 KAllo_Handler(const FighterSide& s, GuestAddr object) noexcept;
u32 KAllo_Init(const FighterSide& s, GuestAddr object) noexcept;
u32 KAllo_Hurt(const FighterSide& s, GuestAddr object) noexcept;
u32 KAllo_PickAttack(GuestAddr work, GuestAddr object, u16 held) noexcept;
void KAllo_Glow(const FighterSide& s, GuestAddr object) noexcept;
void KAllo_DieStart(const FighterSide& s, GuestAddr object, u32 anim) noexcept;
void KAllo_DyingStep(GuestAddr object, i32 shake, i32 sink_from, i32 sink_to, i32 drop) noexcept;
void KAllo_StepTurn(const FighterSide& s, GuestAddr object) noexcept;
void KAllo_BiteMove(const FighterSide& s, GuestAddr object) noexcept;

#define VSN_KALLO_ROUTINES(X) \
    X(Handler) \
    X(Init) \
    X(Normal) \
    X(Hit) \
    X(Die) \
    X(PickStand) \
    X(Stand) \
    X(PickWalk) \
    X(Walk) \
    X(Turn) \
    X(PickOn) \
    X(On) \
    X(PickRun) \
    X(Run) \
    X(PickBack) \
    X(Back) \
    X(About) \
    X(PickFace) \
    X(Face) \
    X(PickStep) \
    X(Step) \
    X(Roar9) \
    X(Rage) \
    X(Roar) \
    X(PickBite) \
    X(Bite) \
    X(Steer13) \
    X(Charge) \
    X(Steer14) \
    X(Tail) \
    X(Sweep) \
    X(LandBite) \
    X(LandTail) \
    X(LandSweep) \
    X(Hurt) \
    X(Flinch8) \
    X(Flinch9) \
    X(Thrown) \
    X(Knocked) \
    X(Dying) \
    X(DyingSide)

#define VSN_KALLO_DECL(Name) VSN_FIGHTER_TWIN_DECL(KAllo, Name);
VSN_KALLO_ROUTINES(VSN_KALLO_DECL)
#undef VSN_KALLO_DECL

// The family's bodies by name.
VSN_FIGHTER_BODIES(KAllo, FighterSide, VSN_KALLO_ROUTINES);
// A state set's rows that name no routine: the shapes, the combo, the
// powers and attack ids.
class ImageBuilder;
void KAllo_PutSetRows(ImageBuilder& b, GuestAddr set);
