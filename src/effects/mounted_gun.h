// Two stage gadgets the player fires:
// - Gun (area 4 kind 19): a mounted gun the pad aims within fixed limits;
//   confirm held fires a shell every 16 frames with a shake, a sound and a
//   flash. It keeps the camera's eye and rotation rebuilt every frame and
//   draws the gun as one textured quad.
// - Fx_Blasts (area 8 kind 22): a charge (+2 = 0), armed only while the
//   recharge meter in stage-effect record 1 holds full, goes off after 40
//   frames as a main blast and three around it, 2500 away; each blast (+2 =
//   1) tests for hits, then explodes and may set one of the target flags
//   (7,16)..(7,19) of the target quad it lies in.
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// The mounted gun (area 4 kind 19): its bytes of the StageEffRecord from +0x08.
struct GunView {
    u8 unused08[10];
    i16 countdown;     // +0x12: frames until the next shot may fire
    GuestAddr object;  // +0x14: the gun's EffectObject, 0 none
    i16 pitch;         // +0x18: 3769 .. 4149
    i16 yaw;           // +0x1A: 2494 .. 3134
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(GunView, countdown) == 0x12);
static_assert(kStageEffData + offsetof(GunView, object) == 0x14);
static_assert(kStageEffData + offsetof(GunView, pitch) == 0x18);
static_assert(kStageEffData + offsetof(GunView, yaw) == 0x1A);
inline GunView& GunOf(StageEffRecord& r) noexcept { return StageEffView<GunView>(r); }
inline const GunView& GunOf(const StageEffRecord& r) noexcept { return StageEffView<GunView>(r); }

#pragma pack(push, 1)
// A charge (+2 = 0) or a blast (+2 = 1), area 8 kind 22: its bytes of the
// StageEffRecord from +0x08.
struct BlastView {
    u8 unused08[8];
    i16 pos[3];     // +0x10: position
    i16 countdown;  // +0x16: frames
    i16 target;     // +0x18: flag bit of group 7 set when it goes off, 0 none
    i16 sound;      // +0x1A: the blast sound plays when not 0
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(BlastView, pos) == 0x10);
static_assert(kStageEffData + offsetof(BlastView, countdown) == 0x16);
static_assert(kStageEffData + offsetof(BlastView, target) == 0x18);
static_assert(kStageEffData + offsetof(BlastView, sound) == 0x1A);
inline BlastView& BlastOf(StageEffRecord& r) noexcept { return StageEffView<BlastView>(r); }
inline const BlastView& BlastOf(const StageEffRecord& r) noexcept { return StageEffView<BlastView>(r); }

inline constexpr GuestAddr kGunStepTable = 0x71E8DC;  // Gun_Init, Gun_Step
inline constexpr u32 kGunSteps = 2;
inline constexpr GuestAddr kTargetQuads = 0x71E900;  // 4 quads of 4 (i16 x, i16 z)
inline constexpr u32 kTargetQuadCount = 4;
inline constexpr GuestAddr kChargeStepTable = 0x71E940;  // Fx_Charge_Arm, Fx_Charge_Fire
inline constexpr GuestAddr kBlastStepTable = 0x71E948;   // Fx_Blast_Wait, Fx_Blast_Go
inline constexpr GuestAddr kBlastKindTable = 0x71E950;   // Fx_Charge, Fx_Blast
inline constexpr u32 kBlastSteps = 2;
// Room data the gadgets name.
inline constexpr GuestAddr kGunFlash = 0x5F0F3C;     // the shot's flash record
inline constexpr GuestAddr kBlastScript = 0x5E2F78;  // the explosion's spawn script

u32 Gun(u32 record) noexcept;
u32 Gun_Init(u32 record) noexcept;
u32 Gun_Step(u32 record) noexcept;
u32 Gun_Draw(u32 record) noexcept;
void Gun_Fire(GuestAddr record) noexcept;

u32 Fx_Blasts(u32 record) noexcept;
u32 Fx_Charge(u32 record) noexcept;
u32 Fx_Blast(u32 record) noexcept;
u32 Fx_Charge_Arm(u32 record) noexcept;
u32 Fx_Charge_Fire(u32 record) noexcept;
u32 Fx_Blast_Wait(u32 record) noexcept;
u32 Fx_Blast_Go(u32 record) noexcept;
