// The small stage gadgets a room script places for one room's needs: pieces
// thrown from an object, effects at the player's feet, a two-point walk,
// script holders, a bobbing floor, a red pulse and a tint over the screen, a
// knock-back, a drawn-frame counter, palette and shade settings, and a wavy
// screen. Each is a stage-effect kind: a dispatcher over its step table, or
// one routine doing the whole kind, on a StageEffRecord whose parameters
// op 0x44 wrote at +0x0C..+0x17.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// A full-screen tint: its bytes of the StageEffRecord from +0x08.
struct TintView {
    u8 unused08[4];
    i16 value[3];  // +0x0C: current red, green, blue (x 10 after the start)
    u8 max[3];     // +0x12: maximum red, green, blue in tens
    i8 rate_r;     // +0x15
    u8 min[3];     // +0x16: minimum red, green, blue in tens
    i8 rate_b;     // +0x19
    i8 rate_g;     // +0x1A
    u8 blend;      // +0x1B: blending mode of the mode packet
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(TintView, value) == 0x0C);
static_assert(kStageEffData + offsetof(TintView, max) == 0x12);
static_assert(kStageEffData + offsetof(TintView, rate_r) == 0x15);
static_assert(kStageEffData + offsetof(TintView, min) == 0x16);
static_assert(kStageEffData + offsetof(TintView, rate_b) == 0x19);
static_assert(kStageEffData + offsetof(TintView, rate_g) == 0x1A);
static_assert(kStageEffData + offsetof(TintView, blend) == 0x1B);
inline TintView& TintOf(StageEffRecord& r) noexcept { return StageEffView<TintView>(r); }
inline const TintView& TintOf(const StageEffRecord& r) noexcept { return StageEffView<TintView>(r); }

#pragma pack(push, 1)
// A bobbing floor: its bytes of the StageEffRecord from +0x08.
struct BobView {
    u8 unused08[6];
    i16 offset;  // +0x0E: the current raw offset
    u8 hold;     // +0x10: frames left at this phase
    u8 phase;    // +0x11: 0..15
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(BobView, offset) == 0x0E);
static_assert(kStageEffData + offsetof(BobView, hold) == 0x10);
static_assert(kStageEffData + offsetof(BobView, phase) == 0x11);
inline BobView& BobOf(StageEffRecord& r) noexcept { return StageEffView<BobView>(r); }
inline const BobView& BobOf(const StageEffRecord& r) noexcept { return StageEffView<BobView>(r); }

#pragma pack(push, 1)
// A red full-screen pulse: its bytes of the StageEffRecord from +0x08.
struct PulseView {
    u8 unused08[4];
    i16 period;     // +0x0C: frames per swing
    i16 countdown;  // +0x0E
    u8 r, g, b;     // +0x10
    i8 delta;       // +0x13: signed step of the red
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(PulseView, period) == 0x0C);
static_assert(kStageEffData + offsetof(PulseView, countdown) == 0x0E);
static_assert(kStageEffData + offsetof(PulseView, r) == 0x10);
static_assert(kStageEffData + offsetof(PulseView, delta) == 0x13);
inline PulseView& PulseOf(StageEffRecord& r) noexcept { return StageEffView<PulseView>(r); }
inline const PulseView& PulseOf(const StageEffRecord& r) noexcept { return StageEffView<PulseView>(r); }

// Tables in the data image.
inline constexpr GuestAddr kPiecePlacements = 0x71E720;  // 6 x {i16 height, i16 heading, 4 bytes}
inline constexpr GuestAddr kTintSteps = 0x71E750;        // Tint_Init, Tint_Step, Eff_Off
inline constexpr GuestAddr kFootScript = 0x71E788;       // 5 spawn entries and a terminator
inline constexpr GuestAddr kFootParts = 0x71E878;        // u16 [11, 14]
inline constexpr GuestAddr kPlBurstSteps = 0x71E87C;     // CamFx_Next, Fx_PlBurst_Wait, Eff_Off
inline constexpr GuestAddr kFootBlends = 0x71E888;       // 4 bytes ORed into the primitive code
inline constexpr GuestAddr kIdleSteps = 0x71E88C;        // Fx_Idle_Init, Nothing, Eff_Off
inline constexpr GuestAddr kBobOffsets = 0x71E898;       // 16 i8
inline constexpr GuestAddr kBobHolds = 0x71E8A8;         // 16 bytes
inline constexpr GuestAddr kBobHoldsShort = 0x71E8B8;    // 16 bytes, for +2 = 1
inline constexpr GuestAddr kBobSteps = 0x71E8C8;         // Fx_Bob_Init, Fx_Bob_Step
inline constexpr GuestAddr kPulseSteps = 0x71E8D0;       // Fx_Pulse_Init, Fx_Pulse_Step, Eff_Off
inline constexpr GuestAddr kHoldSteps = 0x71E8E4;        // Fx_Step1, Nothing, Eff_Off
inline constexpr GuestAddr kShadeZeros = 0x746E80;       // 512 zero bytes the palette rows are filled from

u32 Fx_Pieces(u32 record) noexcept;
u32 Fx_PlBurst(u32 record) noexcept;
u32 Fx_PlBurst_Wait(u32 record) noexcept;
u32 Fx_Walk2(u32 record) noexcept;
u32 Fx_Idle(u32 record) noexcept;
u32 Fx_Idle_Init(u32 record) noexcept;
u32 Fx_Hold(u32 record) noexcept;
u32 Fx_Step1(u32 record) noexcept;
u32 Fx_Bob(u32 record) noexcept;
u32 Fx_Bob_Init(u32 record) noexcept;
u32 Fx_Bob_Step(u32 record) noexcept;
u32 Fx_Pulse(u32 record) noexcept;
u32 Fx_Pulse_Init(u32 record) noexcept;
u32 Fx_Pulse_Step(u32 record) noexcept;
u32 Fx_Pulse_Draw(u32 record) noexcept;
u32 Tint(u32 record) noexcept;
u32 Tint_Init(u32 record) noexcept;
u32 Tint_Step(u32 record) noexcept;
u32 Tint_Draw(u32 record) noexcept;
u32 Fx_Face(u32 record) noexcept;
u32 Fx_Count(u32 record) noexcept;
u32 Fx_Count_Draw(u32 record) noexcept;
u32 Fx_Shades(u32 record) noexcept;
u32 Fx_Wave(u32 record) noexcept;
u32 Fx_Wave_Draw(u32 record) noexcept;

// Spawns one type-15 effect object per entry of the script (until its
// terminator, or the first allocation that fails), each standing in the
// world where the player's foot [record +0x14] is.
void K2_Script(GuestAddr record, GuestAddr script) noexcept;
// Writes the shade of each face of the object effect's mesh from its level
// and the scale into every vertex colour; nothing unless the mesh lies in
// guest memory.
void Fx_Shade(GuestAddr record, i32 level, i32 scale) noexcept;
