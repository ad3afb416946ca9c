// The Plesio family (object kind 5) on the creature protocol: the long-necked
// creature of the lake scene. It swims a circle of radius 14000 round
// (-5000, -5000) with its neck turned toward the player, strikes with a bite,
// a lunge or a side sweep, reverses its circle when the player keeps moving
// away, and follows the room's current camera: camera 15 brings it to a
// frontal mode in front of the player, cameras 14 to 16 keep it there, any
// other sends it back to its circle. The handler is the protocol's frame
// with the family's hooks (the distance tint, the floor clamp, the collision
// flags and the timers) and the damage runs on the shared damage step.
#pragma once
#include <cstddef>

#include "creatures/creature_protocol.h"
#include "creatures/creature_records.h"
#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)
// The Plesio's view of its private area (ObjectRecord +0x1C0).
struct PlesioWork {
    CreatureView view;   // +0x1C0: OwnBits, kPlesio* bits
    u8 unused1c4[4];     // +0x1C4
    u32 prev_state;      // +0x1C8: StateWord at the end of the previous frame
    i32 damage_tally;    // +0x1CC: damage taken, less 1 a frame
    i32 attack_wait;     // +0x1D0: no attack while not 0
    u8 unused1d4[0x14];  // +0x1D4
    i16 circle_angle;    // +0x1E8: used through & 0xFFF
    i16 circle_speed;    // +0x1EA: the angle moves by a tenth of it a frame
    i16 heading;         // +0x1EC: the facing's offset from the circle angle (+-1024)
    i16 neck;            // +0x1EE: the neck's offset toward the player, -416..416
    i16 neck_rest;       // +0x1F0: while not 0 the neck relaxes
    i16 turn_cooldown;   // +0x1F2: no direction change while not 0
    u8 unused1f4[2];     // +0x1F4
    u8 character_flag;   // +0x1F6: 1 for a character other than 0
    u8 unused1f7;        // +0x1F7
    i32 prev_d2;         // +0x1F8: the player's squared distance at the last think
};
#pragma pack(pop)

static_assert(sizeof(PlesioWork) == 0x3C);
static_assert(offsetof(PlesioWork, prev_state) == 0x1C8 - 0x1C0);
static_assert(offsetof(PlesioWork, damage_tally) == 0x1CC - 0x1C0);
static_assert(offsetof(PlesioWork, attack_wait) == 0x1D0 - 0x1C0);
static_assert(offsetof(PlesioWork, circle_angle) == 0x1E8 - 0x1C0);
static_assert(offsetof(PlesioWork, circle_speed) == 0x1EA - 0x1C0);
static_assert(offsetof(PlesioWork, heading) == 0x1EC - 0x1C0);
static_assert(offsetof(PlesioWork, neck) == 0x1EE - 0x1C0);
static_assert(offsetof(PlesioWork, neck_rest) == 0x1F0 - 0x1C0);
static_assert(offsetof(PlesioWork, turn_cooldown) == 0x1F2 - 0x1C0);
static_assert(offsetof(PlesioWork, character_flag) == 0x1F6 - 0x1C0);
static_assert(offsetof(PlesioWork, prev_d2) == 0x1F8 - 0x1C0);

inline constexpr u32 kPlesioWorkAt = 0x1C0;
inline PlesioWork& PlesioAt(GuestAddr plesio) noexcept { return g_ref<PlesioWork>(plesio + kPlesioWorkAt); }

// OwnBits.
inline constexpr u32 kPlesioSwimPose = 1u << 1;   // set by the start-up and the swim, cleared by attacks
inline constexpr u32 kPlesioClockwise = 1u << 2;  // set: the circle speed goes positive
inline constexpr u32 kPlesioFrontal = 1u << 3;    // the frontal mode (camera 15)
inline constexpr u32 kPlesioRising = 1u << 4;     // the circle speed changes twice as fast
inline constexpr u32 kPlesioRetreat = 1u << 5;    // the frontal mode's way back to the circle
inline constexpr u32 kPlesioLeave = 1u << 7;      // set from outside: rise away and be removed

// StateWords.
inline constexpr u32 kPlesioSwim = 0x0001, kPlesioTurnPos = 0x0101, kPlesioTurnNeg = 0x01000101, kPlesioBite = 0x0201,
                     kPlesioLunge = 0x0301, kPlesioSide = 0x0401;
inline constexpr u32 kPlesioFlinch = 0x0102, kPlesioFlinch2 = 0x0202;

// The family's descriptor (plesio.cpp).
extern const CreatureFamily kPlesioFamily;

// The family's data in the image: one run from the shape lists to the last
// table.
inline constexpr GuestAddr kPlesioBody = 0x7207D0;     // ObjectRecord +0x12C
inline constexpr GuestAddr kPlesioHead = 0x7207F8;     // ObjectRecord +0x128
inline constexpr GuestAddr kPlesioSpheres = 0x720808;  // ObjectRecord +0x134
inline constexpr GuestAddr kPlesioMain = 0x720838, kPlesioThink = 0x72084C, kPlesioAct = 0x720864,
                           kPlesioHitTab = 0x72087C, kPlesioDieTab = 0x72088C, kPlesioAttackHit = 0x72089C;
inline constexpr GuestAddr kPlesioImageEnd = 0x7208B4;
// The model in the creature model area the TRex's file loads at too.
inline constexpr GuestAddr kPlesioModel = kFamilyModel, kPlesioAnims = 0x642984;
// The effect descriptors its model file carries: the sprays it attaches
// (swimming, flinching, dying), the spawn scripts of its attacks (variants
// 0 and 1) and the two flash records of its hits.
inline constexpr GuestAddr kPlesioSwimSpray = 0x654C7C, kPlesioFlinchSpray = 0x658260, kPlesioDeathSpray = 0x658674;
inline constexpr GuestAddr kPlesioBiteSpawn = 0x65536C, kPlesioLungeSpawn0 = 0x656F98, kPlesioLungeSpawn1 = 0x6578FC,
                           kPlesioSideSpawn0 = 0x655CD0, kPlesioSideSpawn1 = 0x656634, kPlesioRiseSpawn = 0x655018;
inline constexpr GuestAddr kPlesioBiteFlash = 0x658B8C, kPlesioRiseFlash = 0x658B78;

// The circle.
inline constexpr i16 kPlesioCentre = -5000;  // x and z of the circle's centre
inline constexpr i16 kPlesioRadius = 14000;

// Object-kind routine and the main entries.
u32 Plesio_Handler(u32 plesio) noexcept;
u32 Plesio_Init(u32 plesio) noexcept;
u32 Plesio_Normal(u32 plesio) noexcept;
u32 Plesio_Hit(u32 plesio) noexcept;
u32 Plesio_Die(u32 plesio) noexcept;

// The swimming model, run by every think routine and the reactions: it moves
// the Plesio and leaves the StateWord alone.
void Plesio_Swim(GuestAddr plesio) noexcept;
// The attack wait of +0x1D0 after this frame's update.
i32 Plesio_Wait(GuestAddr plesio) noexcept;

// Think and act.
u32 Plesio_ThinkSwim(u32 plesio) noexcept;
u32 Plesio_ThinkTurn(u32 plesio) noexcept;
u32 Plesio_ThinkBite(u32 plesio) noexcept;
u32 Plesio_ThinkLunge(u32 plesio) noexcept;
u32 Plesio_ThinkSide(u32 plesio) noexcept;
u32 Plesio_ThinkRise(u32 plesio) noexcept;
u32 Plesio_Swimming(u32 plesio) noexcept;
u32 Plesio_Turn(u32 plesio) noexcept;
u32 Plesio_Bite(u32 plesio) noexcept;
u32 Plesio_Lunge(u32 plesio) noexcept;
u32 Plesio_Side(u32 plesio) noexcept;
u32 Plesio_Rise(u32 plesio) noexcept;

// Damage, reactions, death and the attack hits.
u32 Plesio_Damage(u32 plesio) noexcept;
u32 Plesio_Flinch(u32 plesio) noexcept;
u32 Plesio_Flinch2(u32 plesio) noexcept;
u32 Plesio_Flinch3(u32 plesio) noexcept;
u32 Plesio_Dead(u32 plesio) noexcept;
u32 Plesio_BiteHit(u32 plesio) noexcept;
u32 Plesio_LungeHit(u32 plesio) noexcept;
u32 Plesio_RiseHit(u32 plesio) noexcept;
