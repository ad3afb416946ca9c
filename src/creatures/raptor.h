// The raptor family (object kind 2) on the older dispatch scheme: one
// decision step instead of a think table, a hit table by the hit kind, and a
// work block at ObjectRecord +0x1C0 that every raptor routine reaches through
// the pointer word 0x74AF00, written by the handler at the start of each run.
#pragma once
#include <cstddef>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
struct RaptorWork {
    u8 delay_source;      // +0x00: think delay copied by Raptor_Init (spawn bit 4)
    u8 unused01;          // +0x01
    u16 struggle;         // +0x02: pin struggle count
    u32 target_dist2;     // +0x04: squared x/z distance to the target
    i16 track_yaw;        // +0x08: yaw toward the tracking point
    i16 turn_step;        // +0x0A: yaw per frame of a turn in place
    u32 prev_state;       // +0x0C: StateWord at the end of the previous frame
    i16 climb_yaw;        // +0x10: heading held during a climb
    u8 unused12[2];       // +0x12
    i16 lift_speed;       // +0x14: vertical speed of a climb or jump
    i16 climb_level;      // +0x16: floor level the climb reaches
    u8 knock_fall;        // +0x18
    u8 jump_mode;         // +0x19: 2 always jumps at a wall
    u16 frame_count;      // +0x1A
    u8 slow_walker;       // +0x1C
    u8 hurt_count;        // +0x1D
    u8 unused1e[2];       // +0x1E
    u8 pin_allowed;       // +0x20
    u8 hard_hits;         // +0x21
    u8 lunge_pinner;      // +0x22
    u8 damage_row;        // +0x23
    u32 attack_cooldown;  // +0x24
    u16 wait_count;       // +0x28
};
#pragma pack(pop)

static_assert(sizeof(RaptorWork) == 0x2A);
static_assert(offsetof(RaptorWork, target_dist2) == 0x04);
static_assert(offsetof(RaptorWork, track_yaw) == 0x08);
static_assert(offsetof(RaptorWork, turn_step) == 0x0A);
static_assert(offsetof(RaptorWork, prev_state) == 0x0C);
static_assert(offsetof(RaptorWork, climb_yaw) == 0x10);
static_assert(offsetof(RaptorWork, lift_speed) == 0x14);
static_assert(offsetof(RaptorWork, climb_level) == 0x16);
static_assert(offsetof(RaptorWork, knock_fall) == 0x18);
static_assert(offsetof(RaptorWork, jump_mode) == 0x19);
static_assert(offsetof(RaptorWork, frame_count) == 0x1A);
static_assert(offsetof(RaptorWork, slow_walker) == 0x1C);
static_assert(offsetof(RaptorWork, hurt_count) == 0x1D);
static_assert(offsetof(RaptorWork, pin_allowed) == 0x20);
static_assert(offsetof(RaptorWork, damage_row) == 0x23);
static_assert(offsetof(RaptorWork, attack_cooldown) == 0x24);
static_assert(offsetof(RaptorWork, wait_count) == 0x28);

inline constexpr u32 kRaptorWorkAt = 0x1C0;            // ObjectRecord offset of the block
inline constexpr GuestAddr kRaptorWorkPtr = 0x74AF00;  // the current raptor's block

// The older-scheme tables and the family's data.
inline constexpr GuestAddr kRaptorMain = 0x72002C, kRaptorAct = 0x720040, kRaptorHitTab = 0x720064,
                           kRaptorAttackTab = 0x72007C, kRaptorAttackHitTab = 0x720090;
inline constexpr u32 kRaptorMainEntries = 5, kRaptorActEntries = 9, kRaptorHitEntries = 6, kRaptorAttackEntries = 5;
inline constexpr GuestAddr kRaptorBaseHp = 0x7031B8, kRaptorVariants = 0x7031E8, kRaptorWalk = 0x7032A4,
                           kRaptorWalkSpeed = 0x7032A8, kRaptorSparks = 0x70322C;
inline constexpr GuestAddr kRaptorModel = 0x633000, kRaptorAnims = 0x635550, kRaptorBody = 0x71FFE0,
                           kRaptorCylinders = 0x71FFF0, kRaptorSpheres = 0x720008;

// The block of the raptor whose handler is running.
inline RaptorWork& RaptorW() noexcept { return g_ref<RaptorWork>(g_u32(kRaptorWorkPtr)); }

// The model's body, cylinder and hit-sphere lists laid from `at` (0x4C
// bytes): the story raptor's at kRaptorBody, each versus KRap set's at its start.
void Raptor_PutShapes(ImageBuilder& b, GuestAddr at);

u32 Raptor_Handler(u32 raptor) noexcept;
u32 Raptor_Init(u32 raptor) noexcept;
u32 Raptor_Normal(u32 raptor) noexcept;
u32 Raptor_Hit(u32 raptor) noexcept;
void Raptor_Armour(GuestAddr raptor) noexcept;
void Raptor_Think(GuestAddr raptor) noexcept;
u32 Raptor_Wait(u32 raptor) noexcept;
u32 Raptor_Walk(u32 raptor) noexcept;
u32 Raptor_Jump(u32 raptor) noexcept;
u32 Raptor_Cry(u32 raptor) noexcept;
u32 Raptor_Back(u32 raptor) noexcept;
u32 Raptor_Eat(u32 raptor) noexcept;
u32 Raptor_Enter(u32 raptor) noexcept;
u32 Raptor_Feint(u32 raptor) noexcept;
void Raptor_Climb(GuestAddr raptor) noexcept;
void Raptor_JumpOver(GuestAddr raptor) noexcept;
void Raptor_Land(GuestAddr raptor, u32 anim) noexcept;
void Raptor_Grab(GuestAddr raptor) noexcept;

// Two-argument routines by id (the attack-hit entries): the routine a test put
// in for the id, else the family's own, or nullptr when it has none (the
// caller then runs the id with the creature alone).
using CreaturePairFn = u32 (*)(u32 creature, u32 target);
CreaturePairFn Creature_PairRoutine(u32 id) noexcept;
// Tests put a routine in for an id (nullptr takes theirs out again).
void Creature_SetPairRoutine(u32 id, CreaturePairFn fn) noexcept;
