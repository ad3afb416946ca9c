// The wave controller (area-9 stage-effect kind 19): the one-player wave
// mode's five waves. A wave runs until the room's kill count meets its quota;
// then the enemy set stops, the sound fades, and once the field is empty the
// next wave's creature files are loaded and its enemy set switched on. After
// the fifth wave the HUD timer holds, the health left becomes the result
// percent and the results screen opens. While it counts kills it draws how
// many are still missing.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

// The controller's view of its StageEffRecord.
struct WavesRecord {
    u8 flags;    // +0x00
    u8 kind;     // +0x01: 19
    u8 param;    // +0x02
    i8 step;     // +0x03: 0 Init, 1 Count, 2 Clear, 3 Load, 4 End
    u32 draw;    // +0x04: Waves_Draw once initialised
    u8 sub;      // +0x08: sub-state of Clear, Load and End
    u8 counter;  // +0x09: Clear's wait counter
    u8 unused0a[42];
};

#pragma pack(pop)

static_assert(sizeof(WavesRecord) == 52);
static_assert(offsetof(WavesRecord, draw) == 0x04);
static_assert(offsetof(WavesRecord, sub) == 0x08);
static_assert(offsetof(WavesRecord, counter) == 0x09);

inline constexpr GuestAddr kWavesStepTable = 0x71ECDC;  // 5 routine ids by step
inline constexpr GuestAddr kWaveSets = 0x71ECB4;        // 5 enemy-set record addresses
inline constexpr GuestAddr kWaveQuotas = 0x71ECC8;      // 5 u32 kill quotas
inline constexpr u32 kWaves = 5;
inline constexpr u32 kWavesSteps = 5;

inline WavesRecord& WavesAt(GuestAddr a) noexcept { return g_ref<WavesRecord>(a); }

u32 Waves(u32 record) noexcept;
u32 Waves_Init(u32 record) noexcept;
u32 Waves_Count(u32 record) noexcept;
u32 Waves_Clear(u32 record) noexcept;
u32 Waves_Load(u32 record) noexcept;
u32 Waves_End(u32 record) noexcept;
u32 Waves_Draw(u32 record) noexcept;

// The room's kill byte (GameState +0x12D0 + the room's global index).
GuestAddr Waves_KillByte() noexcept;
// The variant file a wave of kind 2 or 7 loads for variant base b, 0 for other kinds.
u32 Waves_VariantFile(u32 kind, u32 base) noexcept;
// The model file of creature kind k, 0 when the table has none.
u32 Waves_ModelFile(u32 kind) noexcept;
