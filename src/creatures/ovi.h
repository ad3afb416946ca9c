// The Ovi family (object kind 7) on the older dispatch scheme shared with the
// raptor: one decision step, a hit table by hit kind, a die routine stepped by
// the action byte, attack routines by the step byte that take the player as a
// second argument, and a work block at ObjectRecord +0x1C0 reached through the
// pointer word 0x74AFA8, written by the handler at the start of each run.
#pragma once
#include <cstddef>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
struct OviWork {
    u8 delay_source;   // +0x00: think delay copied at start-up (spawn bit 4)
    u8 unused01[3];    // +0x01
    u32 target_dist2;  // +0x04: squared x/z distance to the target
    i16 track_yaw;     // +0x08: yaw toward the tracking point
    u8 unused0a[2];    // +0x0A
    u32 prev_state;    // +0x0C: StateWord at the end of the previous frame
    i16 climb_yaw;     // +0x10: heading held during a climb
    u8 unused12[2];    // +0x12
    i16 lift_speed;    // +0x14: vertical speed of a climb or jump
    i16 climb_level;   // +0x16: floor level the climb reaches
    u8 unused18[2];    // +0x18
    u16 frame_count;   // +0x1A: +1 every frame
    u8 unused1c;       // +0x1C
    u8 hurt_count;     // +0x1D: +1 at each standing hurt
    u8 climb_ready;    // +0x1E: the climb's crouch has ended
    u8 unused1f;       // +0x1F
    u8 pin_allowed;    // +0x20: the Ovi may catch the player
    u8 hard_hits;      // +0x21: hits from behind do 40 more
    u8 lunger;         // +0x22: pounces instead of pecking, lunges faster
    u8 damage_row;     // +0x23: row of the damage table
    u8 unused24[4];    // +0x24
    u16 struggle;      // +0x28: struggle count of a catch
    i16 down_time;     // +0x2A: frames on the ground before getting up
};
#pragma pack(pop)

static_assert(sizeof(OviWork) == 0x2C);
static_assert(offsetof(OviWork, target_dist2) == 0x04);
static_assert(offsetof(OviWork, track_yaw) == 0x08);
static_assert(offsetof(OviWork, prev_state) == 0x0C);
static_assert(offsetof(OviWork, climb_yaw) == 0x10);
static_assert(offsetof(OviWork, lift_speed) == 0x14);
static_assert(offsetof(OviWork, climb_level) == 0x16);
static_assert(offsetof(OviWork, frame_count) == 0x1A);
static_assert(offsetof(OviWork, hurt_count) == 0x1D);
static_assert(offsetof(OviWork, climb_ready) == 0x1E);
static_assert(offsetof(OviWork, pin_allowed) == 0x20);
static_assert(offsetof(OviWork, hard_hits) == 0x21);
static_assert(offsetof(OviWork, lunger) == 0x22);
static_assert(offsetof(OviWork, damage_row) == 0x23);
static_assert(offsetof(OviWork, struggle) == 0x28);
static_assert(offsetof(OviWork, down_time) == 0x2A);

inline constexpr u32 kOviWorkAt = 0x1C0;
inline constexpr GuestAddr kOviWorkPtr = 0x74AFA8;

// The tables, back to back, and the shape lists before them.
inline constexpr GuestAddr kOviMain = 0x7212C8, kOviAct = 0x7212DC, kOviHitTab = 0x721300, kOviAttackHitTab = 0x721314,
                           kOviAttackTab = 0x72132C;
inline constexpr u32 kOviMainEntries = 5, kOviActEntries = 9, kOviHitEntries = 5, kOviAttackEntries = 6;
inline constexpr GuestAddr kOviBody = 0x721290, kOviCylinders = 0x7212A0, kOviSpheres = 0x7212B0;
inline constexpr GuestAddr kOviModel = 0x63D000, kOviAnims = 0x63F078;
inline constexpr GuestAddr kOviBaseHp = 0x7032D0, kOviAttackDamage = 0x7032D4, kOviVariants = 0x7032E0;
inline constexpr u32 kOviDamageCols = 6;

// The block of the Ovi whose handler is running.
inline OviWork& OviW() noexcept { return g_ref<OviWork>(g_u32(kOviWorkPtr)); }

// The model's body, cylinder and hit-sphere lists laid from `at` (0x38
// bytes): the story Ovi's at kOviBody, each versus KOvi set's at its start.
void Ovi_PutShapes(ImageBuilder& b, GuestAddr at);

u32 Ovi_Handler(u32 ovi) noexcept;
u32 Ovi_Init(u32 ovi) noexcept;
u32 Ovi_Normal(u32 ovi) noexcept;
u32 Ovi_Hit(u32 ovi) noexcept;
void Ovi_Think(GuestAddr ovi) noexcept;
void Ovi_Grab(GuestAddr ovi) noexcept;
u32 Ovi_Walk(u32 ovi) noexcept;
u32 Ovi_Jump(u32 ovi) noexcept;
void Ovi_Climb(GuestAddr ovi) noexcept;
void Ovi_JumpOver(GuestAddr ovi) noexcept;
u32 Ovi_Look(u32 ovi) noexcept;
u32 Ovi_Hide(u32 ovi) noexcept;
u32 Ovi_Turn(u32 ovi) noexcept;
u32 Ovi_Enter(u32 ovi) noexcept;

// The Ovi's own two-argument routines by id (attack and attack-hit), under
// what a test put in through Creature_SetPairRoutine; nullptr when none.
using OviPairFn = u32 (*)(u32 ovi, u32 target);
OviPairFn Ovi_PairRoutine(u32 id) noexcept;

// Shared within the family: the target (the stand-in in its mode, else the
// player), whether the stand-in mode is on, and the turn about (yaw and the
// first body part's yaw lowered by 2048).
GuestAddr Ovi_Target(GuestAddr ovi) noexcept;
bool Ovi_Standin(GuestAddr ovi) noexcept;
void Ovi_TurnAbout(GuestAddr object) noexcept;
