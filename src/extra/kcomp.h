// The KComp fighters of the versus mode (object kinds 39 and 40 of area 9):
// one health point, a leap, and pack members of the fighter's own kind (spawn
// parameter 1) that run at the foe and bite; the super releases a swarm of
// them for 150 frames. Twin entries over one body per routine, the two
// FighterStateSets in the data image, and the work block.
#pragma once
#include <cstddef>

#include "extra/fighter_kit.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// A KComp side's work block (112 bytes of guest RAM, zero at start).
struct KCompWork {
    u16 pressed;  // +0x00: the pressed pad word of this frame
    u8 unused02[6];
    u32 bits;  // +0x08: bit array: kFighterHeadOn
    u8 unused0c[0x20];
    i16 foe_pos[3];  // +0x2C: the foe's position, copied every frame
    u8 unused32[0x0A];
    i16 spin;       // +0x3C: Spin progress, 0 to 2048
    i16 countdown;  // +0x3E: super count-down, 150 at the start
    i16 calls;      // +0x40: pack calls since the last super, 0 to 5
    u8 unused42[6];
    i16 target[3];  // +0x48: the Turn's target point
    u8 unused4e[2];
    i16 live;  // +0x50: live pack members
    u8 unused52[2];
    GuestAddr foe;     // +0x54: the foe's ObjectRecord
    u16 held;          // +0x58: the held pad word of this frame
    i16 angle;         // +0x5A: head-to-foe angle relative to the yaw
    i16 attack_id[9];  // +0x5C: attack id by action (nothing writes them)
    u8 unused6e[2];
};
#pragma pack(pop)

static_assert(sizeof(KCompWork) == 112);
static_assert(offsetof(KCompWork, bits) == 0x08);
static_assert(offsetof(KCompWork, foe_pos) == 0x2C);
static_assert(offsetof(KCompWork, spin) == 0x3C);
static_assert(offsetof(KCompWork, countdown) == 0x3E);
static_assert(offsetof(KCompWork, calls) == 0x40);
static_assert(offsetof(KCompWork, target) == 0x48);
static_assert(offsetof(KCompWork, live) == 0x50);
static_assert(offsetof(KCompWork, foe) == 0x54);
static_assert(offsetof(KCompWork, held) == 0x58);
static_assert(offsetof(KCompWork, angle) == 0x5A);
static_assert(offsetof(KCompWork, attack_id) == 0x5C);

inline constexpr GuestAddr kKCompWork1 = 0x74B4F0, kKCompWork2 = 0x74B560;
inline constexpr GuestAddr kKCompSet1 = 0x723608, kKCompSet2 = 0x723730;
inline constexpr u32 kKCompSetBytes = 292;   // 4 bytes after side 1's set are not laid
inline constexpr u32 kKCompAnimSet = 0x868;  // model-relative
inline constexpr u32 kKCompLeapEffect = 0x2A68, kKCompLeapFlash = 0x2B34;
inline constexpr u32 kKCompSuperFrames = 150;
inline constexpr u32 kKCompCallsMax = 5;
inline constexpr i16 kKCompPackMark = 1;  // spawn parameter of a pack member

// The state set's parts.
inline constexpr u32 kKCompCylinder = 0x00, kKCompWall = 0x10, kKCompSpheres = 0x20, kKCompCombo = 0x2C,
                     kKCompMain = 0x3C, kKCompPick = 0x4C, kKCompAction = 0x70, kKCompHitTab = 0x94,
                     kKCompDieTab = 0xB8, kKCompLand = 0xDC, kKCompPower = 0x100, kKCompPackMain = 0x114;
inline constexpr u32 kKCompActions = 9;

// What the KComp bodies read besides the side: the layout of the work
// block's pad copies, foe, angle, bits and attack ids (and the tables'
// reports), and where the model and animation set of the fighter's pack
// come from. Every work word before +0x58 lies
// where KCompWork puts it; the versus sides keep the rest as KCompWork does
// too and take the model data's own set, while the wave twin (extra/xh25.h)
// keeps its held copy, angle and attack ids further on and gives its pack
// the model and set its character was loaded with.
struct KCompScheme : FighterSide {
    const FighterLayout* layout;
    GuestAddr saved_model;  // u32 word of the pack's model data (0: the side's model)
    GuestAddr saved_set;    // u32 word of the animation set (0: model + kKCompAnimSet)
    const char* pack_report;
};

const KCompScheme& KComp_Side(u32 n) noexcept;  // 0 side 1, 1 side 2
const FighterLayout& KComp_Layout() noexcept;
inline KCompWork& KCompWorkOf(const FighterSide& s) noexcept { return g_ref<KCompWork>(s.work); }

// Shared bodies.
u32 KComp_Handler(const KCompScheme& s, GuestAddr object) noexcept;
u32 KComp_Init(const KCompScheme& s, GuestAddr object) noexcept;
u32 KComp_Hurt(const KCompScheme& s, GuestAddr object) noexcept;
u32 KComp_PackInit(const KCompScheme& s, GuestAddr object) noexcept;
// A pack member's frame: its table by top state, the move, and its removal
// once it asked for it (the live count down by one).
u32 KComp_Pack(const KCompScheme& s, GuestAddr object) noexcept;
// One pack member next to the foe, initialised in this frame; nothing without a free slot.
void KComp_Summon(const KCompScheme& s, GuestAddr object) noexcept;

// Every entry runs its body through VSN_FIGHTER_TWIN (Normal is the super
// check and the summons).
#define VSN_KCOMP_ROUTINES(X) \
    X(Normal) \
    X(Handler) \
    X(Init) \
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
    X(Spin) \
    X(Call) \
    X(Steer8) \
    X(Leap) \
    X(LandLeap) \
    X(Hurt) \
    X(Flinch) \
    X(Dying) \
    X(PackInit) \
    X(PackRun)

#define VSN_KCOMP_DECL(Name) VSN_FIGHTER_TWIN_DECL(KComp, Name);
VSN_KCOMP_ROUTINES(VSN_KCOMP_DECL)
#undef VSN_KCOMP_DECL

// The family's bodies by name, and a pack member's frame (Pack), for a mode
// that runs the machine on a scheme of its own.
#define VSN_KCOMP_BODIES(X) VSN_KCOMP_ROUTINES(X) X(Pack)
VSN_FIGHTER_BODIES(KComp, KCompScheme, VSN_KCOMP_BODIES);
// A state set's rows that name no routine: the shapes, the super's
// sequence and the powers.
class ImageBuilder;
void KComp_PutSetRows(ImageBuilder& b, GuestAddr set);
