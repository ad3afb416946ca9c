// The count words of the room's pools: how many records each pool carved at
// room entry holds. Their base pointers live in GameState (+0x938 parts,
// +0x93C object effects, +0x940 objects, +0x944 effect objects, +0x948 stage
// effects); the room reset sets every count to 0.
#pragma once
#include "guest/memory.h"
#include "guest/types.h"

inline constexpr GuestAddr kObjectCount = 0x87F940;    // u32: object slots
inline constexpr GuestAddr kEffectCount = 0x87DC88;    // u32: effect objects
inline constexpr GuestAddr kStageEffCount = 0x87DE14;  // u32: stage effects
inline constexpr GuestAddr kObjEffCount = 0x87DE04;    // u32: object effects
inline constexpr GuestAddr kPartCount = 0x87DC0C;      // u32: part slots

inline u32 ObjectCount() noexcept { return g_u32(kObjectCount); }
inline u32 EffectCount() noexcept { return g_u32(kEffectCount); }
inline u32 StageEffCount() noexcept { return g_u32(kStageEffCount); }
inline u32 ObjEffCount() noexcept { return g_u32(kObjEffCount); }
inline u32 PartCount() noexcept { return g_u32(kPartCount); }
