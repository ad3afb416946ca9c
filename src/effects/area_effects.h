// The effect kinds of single areas: the three-plane bursts (type 21 of area
// 8, type 16 of areas 6 and 7), the bouncing drops of area 8 and the
// drifting drops of area 9 (type 17), the splash ring of area 8 (type 19),
// and the thrown things of area 0 (type 16: the turret's shells) and area 8
// (type 20: the ride's shots and the pieces they throw off), with the
// one-frame effect light of their look 2.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kBurst21StepTable = 0x721AD4;  // 4 steps each
inline constexpr GuestAddr kBurst6StepTable = 0x721BD4;
inline constexpr GuestAddr kBurst7StepTable = 0x721C54;
inline constexpr u32 kBurstSteps = 4;
inline constexpr GuestAddr kSplash19StepTable = 0x721AE4;  // 3 steps each
inline constexpr GuestAddr kDrops8StepTable = 0x721AF0;
inline constexpr GuestAddr kDrops9StepTable = 0x721AFC;
inline constexpr GuestAddr kThing0StepTable = 0x721B58;
inline constexpr GuestAddr kThing8StepTable = 0x721F50;
inline constexpr u32 kAreaSteps = 3;
// BurstLooks: 12 bytes (code bits, 0, page word, CLUT word, 0, animation).
inline constexpr GuestAddr kBurstLooks8 = 0x721A68;
inline constexpr GuestAddr kBurstLooks6 = 0x721B68;
inline constexpr GuestAddr kBurstLooks7 = 0x721BE8;
inline constexpr u32 kBurstLookCount = 9;
inline constexpr u32 kBurstLookSize = 12;
// ThingLooks in the EffectLook form (code bits, page byte, palette, 0, animation).
inline constexpr GuestAddr kThingLooks0 = 0x721B08;
inline constexpr u32 kThingLooks0Count = 10;
inline constexpr GuestAddr kThingLooks8 = 0x721EE8;
inline constexpr u32 kThingLooks8Count = 13;
inline constexpr GuestAddr kThingLightData = 0x721C68;  // the hit light's script (640 bytes)
inline constexpr u32 kThingLightDataSize = 640;

u32 K2_Burst21(u32 e) noexcept;
u32 K2_Burst6(u32 e) noexcept;
u32 K2_Burst7(u32 e) noexcept;
u32 K2Burst21_Init(u32 e) noexcept;
u32 K2Burst6_Init(u32 e) noexcept;
u32 K2Burst7_Init(u32 e) noexcept;
u32 K2Burst21_Looks(u32 e) noexcept;
u32 K2Burst6_Looks(u32 e) noexcept;
u32 K2Burst7_Looks(u32 e) noexcept;
u32 K2_Drift(u32 e) noexcept;
// The bursts' set-up from a BurstLook table; with followers a look-0 burst
// becomes three objects (the two copies turned a quarter turn).
void K2Burst_Setup(GuestAddr e, GuestAddr looks, bool followers) noexcept;

u32 K2_Splash19(u32 e) noexcept;
u32 K2Splash19_Init(u32 e) noexcept;
u32 K2Splash19_Rise(u32 e) noexcept;
u32 K2Splash19_Spread(u32 e) noexcept;

u32 K2_Drops8(u32 e) noexcept;
u32 K2_Drops9(u32 e) noexcept;
u32 K2Drop_Init(u32 e) noexcept;
u32 K2Drop_Fall(u32 e) noexcept;

u32 K2_Thing0(u32 e) noexcept;
u32 K2Thing0_Init(u32 e) noexcept;
u32 K2Thing0_Move(u32 e) noexcept;
u32 K2_Thing8(u32 e) noexcept;
u32 K2Thing8_Init(u32 e) noexcept;
u32 K2Thing8_Move(u32 e) noexcept;
// One flying piece thrown off the object effect at record, toward -x
// (direction 0) or +x (1).
void K2Thing8_Piece(GuestAddr record, u32 direction) noexcept;
// The object effect an area-8 thing of look 3 carries: its +0xA0 as an index
// into the object-effect pool, 0 when it lies outside the pool's count.
GuestAddr K2Thing8_Record(GuestAddr e) noexcept;
