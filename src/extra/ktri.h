// The KTri fighters of the versus mode (object kinds 37 and 38 of area 9): a
// charging horned fighter on the heavy fighters' set-up and turn (see
// extra/heavy_fighters.h), with one damage accumulator, a reaction on every hit, no foe-kind
// tables and no turning toward the foe while hurt.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "extra/heavy_fighters.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// A KTri side's work block (80 bytes of guest RAM, zero at start).
struct KTriWork {
    HeavyWork head;  // +0x00: the pad copy, the bits, the weight and the state copy
    i32 acc;         // +0x18: damage toward a long flinch, -3 a frame
    u8 unused1c[0x24];
    i16 target[3];  // +0x40: the foe's position when a turn began
    u8 unused46[2];
    GuestAddr foe;  // +0x48: the foe's ObjectRecord
    u16 held;       // +0x4C: the held pad word of this frame
    i16 angle;      // +0x4E: head-to-foe angle relative to the yaw
};
#pragma pack(pop)

static_assert(sizeof(KTriWork) == 80);
static_assert(offsetof(KTriWork, acc) == 0x18);
static_assert(offsetof(KTriWork, target) == 0x40);
static_assert(offsetof(KTriWork, foe) == 0x48);
static_assert(offsetof(KTriWork, held) == 0x4C);
static_assert(offsetof(KTriWork, angle) == 0x4E);

inline constexpr GuestAddr kKTriWork1 = 0x74B438, kKTriWork2 = 0x74B488;
inline constexpr GuestAddr kKTriSet1 = 0x7231A8, kKTriSet2 = 0x723320;
inline constexpr u32 kKTriSetBytes = 376;
inline constexpr i16 kKTriHealth = 2200;
inline constexpr u32 kKTriAnimSet = 0x2DC4;  // model-relative, on both sides
// Side 1's effect descriptors its landed charge and gore and its swipes (by
// the variant byte) attach.
inline constexpr GuestAddr kKTriHornHit = 0x677C00, kKTriSwipeHits[2] = {0x677D6C, 0x677E60};

// The state set's parts.
inline constexpr u32 kKTriCylinders = 0x00, kKTriWall = 0x28, kKTriSpheres = 0x38, kKTriCombo = 0x5C, kKTriMain = 0x6C,
                     kKTriPick = 0x7C, kKTriAction = 0xA4, kKTriHitTab = 0xCC, kKTriDieTab = 0xF8, kKTriLand = 0x124,
                     kKTriPower = 0x14C, kKTriAttackId = 0x160;

// A KTri side's family[0]: with this bit set the charge, the roar and the
// strikes leave the speed alone on their entry frame (only the stance, the
// walk, the turn, the forward walk and the back step move it then); the
// versus sides leave it clear, so every action moves it on entry too.
inline constexpr u32 kKTriStillStrikeEntry = 1;

const FighterSide& KTri_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const FighterLayout& KTri_Layout() noexcept;
inline KTriWork& KTriWorkOf(const FighterSide& s) noexcept { return g_ref<KTriWork>(s.work); }

// Shared bodies.
u32 KTri_Handler(const FighterSide& s, GuestAddr object) noexcept;
u32 KTri_Init(const FighterSide& s, GuestAddr object) noexcept;
u32 KTri_Hurt(const FighterSide& s, GuestAddr object) noexcept;

#define VSN_KTRI_ROUTINES(X) \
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
    X(PickCharge) \
    X(Charge) \
    X(PickBack) \
    X(Back) \
    X(Steer6) \
    X(Roar) \
    X(Steer7) \
    X(Gore) \
    X(Steer8) \
    X(Swipe) \
    X(PickSuper) \
    X(Super) \
    X(Land4) \
    X(Land8) \
    X(Land7) \
    X(Hurt) \
    X(Flinch8) \
    X(Flinch9) \
    X(Knock) \
    X(Dying)

#define VSN_KTRI_DECL(Name) VSN_FIGHTER_TWIN_DECL(KTri, Name);
VSN_KTRI_ROUTINES(VSN_KTRI_DECL)
#undef VSN_KTRI_DECL

// The family's bodies by name.
VSN_FIGHTER_BODIES(KTri, FighterSide, VSN_KTRI_ROUTINES);
// A state set's rows that name no routine: the shapes, the combo, the
// powers and attack ids (not the versus sets' closing zero word).
class ImageBuilder;
void KTri_PutSetRows(ImageBuilder& b, GuestAddr set);
