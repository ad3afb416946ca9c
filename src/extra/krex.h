// The KRex fighters of the versus mode (object kinds 35 and 36 of area 9): a
// heavy biter with two damage accumulators, a trampling run and a roar that
// only an outside writer starts. Two twin sets of entries run one body per
// routine; the two FighterStateSets are in the data image. The set-up, the
// turn and the tail of a hurt are the heavy fighters' (extra/heavy_fighters.h),
// shared with the KTri fighters.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "extra/heavy_fighters.h"
#include "guest/memory.h"
#include "guest/types.h"
#include "state/object_record.h"

#pragma pack(push, 1)
// A KRex side's work block (96 bytes of guest RAM, zero at start).
struct KRexWork {
    HeavyWork head;  // +0x00: the pad copy, the bits, the weight and the state copy
    i32 acc_a;       // +0x18: damage toward a flinch, -3 a frame
    i32 acc_b;       // +0x1C: damage toward a heavy flinch, -2 a frame
    u8 unused20[0x24];
    u16 hold;  // +0x44: frames the long roar's loop still holds
    u8 unused46[6];
    i16 target[3];  // +0x4C: the foe's position when a turn began
    u8 unused52[2];
    u8 warmup;  // +0x54: frames before the run tramples
    u8 unused55[3];
    GuestAddr foe;  // +0x58: the foe's ObjectRecord
    u16 held;       // +0x5C: the held pad word of this frame
    i16 angle;      // +0x5E: head-to-foe angle relative to the yaw
};
#pragma pack(pop)

static_assert(sizeof(KRexWork) == 96);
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
inline constexpr u32 kKRexCylinders = 0x00, kKRexWall = 0x30, kKRexSpheres = 0x40, kKRexCombo = 0x70, kKRexMain = 0x80,
                     kKRexPick = 0x90, kKRexAction = 0xC0, kKRexHitTab = 0xF0, kKRexDieTab = 0x11C, kKRexLand = 0x148,
                     kKRexPower = 0x178, kKRexAttackId = 0x190;

// Foe kinds the two tables cover (kind - 3 indexes them).
inline constexpr u32 kKRexFirstKind = 3, kKRexLastKind = 38;

const FighterSide& KRex_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const FighterLayout& KRex_Layout() noexcept;
inline KRexWork& KRexWorkOf(const FighterSide& s) noexcept { return g_ref<KRexWork>(s.work); }
// The two foe-kind tables: the foe is left out of the object test; the run hurts it.
bool KRex_NoCollision(u32 kind) noexcept;
bool KRex_RunHurts(u32 kind) noexcept;

// The set-up's values (the human fighter's too, but for its health and set).
const FighterSetUp& KRex_SetUp() noexcept;

// Shared bodies.
u32 KRex_Handler(const FighterSide& s, GuestAddr object) noexcept;
u32 KRex_Init(const FighterSide& s, GuestAddr object) noexcept;
u32 KRex_Hurt(const FighterSide& s, GuestAddr object) noexcept;

#define VSN_KREX_ROUTINES(X) \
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
    X(Steer6) \
    X(Super) \
    X(Roar) \
    X(LongRoar) \
    X(Steer9) \
    X(Bite) \
    X(Steer10) \
    X(Swing) \
    X(Steer11) \
    X(Tail) \
    X(LandBite) \
    X(LandSwing) \
    X(LandTail) \
    X(LandRun) \
    X(Hurt) \
    X(Flinch8) \
    X(Flinch9) \
    X(Stagger) \
    X(Dying)

#define VSN_KREX_DECL(Name) VSN_FIGHTER_TWIN_DECL(KRex, Name);
VSN_KREX_ROUTINES(VSN_KREX_DECL)
#undef VSN_KREX_DECL

// The family's bodies by name.
VSN_FIGHTER_BODIES(KRex, FighterSide, VSN_KREX_ROUTINES);
// A state set's rows that name no routine: the shapes, the combo, the
// powers and attack ids.
class ImageBuilder;
void KRex_PutSetRows(ImageBuilder& b, GuestAddr set);
