// The water grids: stage-effect kind 3 (Water, every area) and kind 21 of
// area 7 (Water2). A grid of columns x rows semi-transparent textured quads
// lies flat at the record's height, turned by its yaw about its origin; its
// texture scrolls with the phase (one texel every 50 phase units, a 192-texel
// tile). Water can also ripple (rows tilt alternately), bob and cycle its
// palette; Water2 is flat, with a fixed palette, scrolling the other way.
// Both draw under drawing flag (3,8) through the camera block; each quad is a
// 72-byte PolyFT4 linked at the fixed slot (+0x16, read unsigned, at most
// 1023) or by its nearest corner's depth. A packet the area refuses ends the
// grid for that frame.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// The flat water grid (area 7 kind 21): its bytes of the StageEffRecord from +0x08.
struct FlatWaterView {
    u8 unused08[4];
    i16 x;     // +0x0C: corner x
    i16 z;     // +0x0E: corner z
    i8 width;  // +0x10: columns
    i8 depth;  // +0x11: rows
    u8 unused12;
    u8 speed;   // +0x13: scroll speed
    i16 yaw;    // +0x14
    i16 slot;   // +0x16: ordering-table slot, 0 by depth
    u8 wflags;  // +0x18: bit 2 freezes the scroll
    i8 blend;   // +0x19: blending mode
    u8 unit;    // +0x1A: cell size in 250ths
    u8 unused1b;
    i16 height;  // +0x1C: surface height in tens
    u16 phase;   // +0x1E: scroll phase 0..9599
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(FlatWaterView, speed) == 0x13);
static_assert(kStageEffData + offsetof(FlatWaterView, slot) == 0x16);
static_assert(kStageEffData + offsetof(FlatWaterView, unit) == 0x1A);
static_assert(kStageEffData + offsetof(FlatWaterView, height) == 0x1C);
static_assert(kStageEffData + offsetof(FlatWaterView, phase) == 0x1E);
inline FlatWaterView& FlatWaterOf(StageEffRecord& r) noexcept { return StageEffView<FlatWaterView>(r); }
inline const FlatWaterView& FlatWaterOf(const StageEffRecord& r) noexcept { return StageEffView<FlatWaterView>(r); }

inline constexpr GuestAddr kWaterStepTable = 0x71E1C0;   // Water_Init, Water_Step, Eff_Off
inline constexpr GuestAddr kWater2StepTable = 0x71E8F0;  // Water2_Init, Water2_Step, Eff_Off
inline constexpr u32 kWaterSteps = 3;

u32 Water(u32 record) noexcept;
u32 Water_Init(u32 record) noexcept;
u32 Water_Step(u32 record) noexcept;
u32 Water_Draw(u32 record) noexcept;
u32 Water2(u32 record) noexcept;
u32 Water2_Init(u32 record) noexcept;
u32 Water2_Step(u32 record) noexcept;
u32 Water2_Draw(u32 record) noexcept;
