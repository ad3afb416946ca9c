// The KIno fighters of the versus mode (object kinds 41 and 42 of area 9):
// 1200 health points, three bites and a roar, and a super that regenerates
// health. Twin entries over one body per routine, the two FighterStateSets
// in the data image, and the work block.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// A KIno side's work block (88 bytes of guest RAM, zero at start).
struct KInoWork {
    u16 pressed;  // +0x00: the pressed pad word of this frame
    u8 unused02[6];
    u32 bits;  // +0x08: bit array: kFighterHeadOn, kKInoLunging, kKInoCommitted, kKInoRegenerating
    u8 unused0c[4];
    i16 weight;        // +0x10: weight class of the last hurt
    u8 state_copy[4];  // +0x12: the StateWord after the frame (kept by the wave twin only)
    u8 unused16[0x2A];
    i16 turn;  // +0x40: turn made so far by the About
    u8 unused42[6];
    i16 target[3];  // +0x48: the Turn's target point
    u8 unused4e[2];
    GuestAddr foe;  // +0x50: the foe's ObjectRecord
    u16 held;       // +0x54: the held pad word of this frame
    i16 angle;      // +0x56: head-to-foe angle relative to the yaw (0 without the head part)
};
#pragma pack(pop)

static_assert(sizeof(KInoWork) == 88);
static_assert(offsetof(KInoWork, bits) == 0x08);
static_assert(offsetof(KInoWork, weight) == 0x10);
static_assert(offsetof(KInoWork, state_copy) == 0x12);
static_assert(offsetof(KInoWork, turn) == 0x40);
static_assert(offsetof(KInoWork, target) == 0x48);
static_assert(offsetof(KInoWork, foe) == 0x50);
static_assert(offsetof(KInoWork, held) == 0x54);
static_assert(offsetof(KInoWork, angle) == 0x56);

// Work bits besides kFighterHeadOn.
inline constexpr u32 kKInoLunging = 3;       // Lunge frames 21 to 53
inline constexpr u32 kKInoCommitted = 4;     // the middle of Roar, Bite and Bite2
inline constexpr u32 kKInoRegenerating = 6;  // the super

inline constexpr GuestAddr kKInoWork1 = 0x74B2D8, kKInoWork2 = 0x74B330;
inline constexpr GuestAddr kKInoSet1 = 0x722B08, kKInoSet2 = 0x722C68;
inline constexpr u32 kKInoSetBytes = 352;
inline constexpr u32 kKInoAnimSet = 0x2350;  // model-relative
inline constexpr i16 kKInoHealth = 1200;
// Model-relative effect descriptors and flash records.
inline constexpr u32 kKInoFlinchEffect = 0x8624, kKInoDyingEffect = 0x9094;
inline constexpr u32 kKInoBiteFlash = 0x9338, kKInoBiteEffect = 0x8554;
inline constexpr u32 kKInoBite2Flash = 0x9318, kKInoBite2Effect = 0x82A4;
inline constexpr u32 kKInoLungeFlash = 0x9328;

// The state set's parts.
inline constexpr u32 kKInoCylinders = 0x00, kKInoWall = 0x28, kKInoSpheres = 0x38, kKInoCombo = 0x50, kKInoMain = 0x60,
                     kKInoPick = 0x70, kKInoAction = 0x98, kKInoHitTab = 0xC0, kKInoDieTab = 0xE8, kKInoLand = 0x110,
                     kKInoPower = 0x138, kKInoAttackId = 0x14C;
inline constexpr u32 kKInoActions = 10;

const FighterSide& KIno_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const FighterLayout& KIno_Layout() noexcept;
inline KInoWork& KInoWorkOf(const FighterSide& s) noexcept { return g_ref<KInoWork>(s.work); }

// Shared bodies.
u32 KIno_Handler(const FighterSide& s, GuestAddr object) noexcept;
u32 KIno_Init(const FighterSide& s, GuestAddr object) noexcept;
u32 KIno_Normal(const FighterSide& s, GuestAddr object) noexcept;
u32 KIno_Hurt(const FighterSide& s, GuestAddr object) noexcept;

#define VSN_KINO_ROUTINES(X) \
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
    X(PickBack) \
    X(Back) \
    X(Roar) \
    X(About) \
    X(Steer7) \
    X(Bite) \
    X(PickBite2) \
    X(Bite2) \
    X(Steer9) \
    X(Lunge) \
    X(Land7) \
    X(Land8) \
    X(Land9) \
    X(Hurt) \
    X(Flinch8) \
    X(Flinch9) \
    X(Dying)

#define VSN_KINO_DECL(Name) VSN_FIGHTER_TWIN_DECL(KIno, Name);
VSN_KINO_ROUTINES(VSN_KINO_DECL)
#undef VSN_KINO_DECL

// The family's bodies by name.
VSN_FIGHTER_BODIES(KIno, FighterSide, VSN_KINO_ROUTINES);
// A state set's rows that name no routine: the shapes, the combo, the
// powers and attack ids.
class ImageBuilder;
void KIno_PutSetRows(ImageBuilder& b, GuestAddr set);
