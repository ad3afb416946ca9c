// The scripted camera object: stage-effect kind 0 (CamFx). A room script
// places it and picks a mode by writing its step byte; while a mode runs, the
// record rewrites the GameState camera block (rotation, angles, target,
// offsets, view distance, eye) every frame:
//   3 follow: the player and every living object near the target, zoomed to fit;
//   4 between: a side-on shot of the player and the others, eased in;
//   5 behind: over the player's back;
//   6 reset: the target on the player at distance 10000;
//   7 over: over the player towards the others.
// A point of an object is its first part's x and z with the height at +0x1E of
// its model; an object without parts or model has none and is left out (a
// player without one leaves the block alone that frame).
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// The scripted camera (kind 0): its bytes of the StageEffRecord from +0x08.
struct StageCamView {
    u8 unused08[4];
    i16 group[3];   // +0x0C: averaged group point of the follow mode
    u16 last_dist;  // +0x12: last eye-to-target distance of the follow mode
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(StageCamView, group) == 0x0C);
static_assert(kStageEffData + offsetof(StageCamView, last_dist) == 0x12);
inline StageCamView& CamOf(StageEffRecord& r) noexcept { return StageEffView<StageCamView>(r); }
inline const StageCamView& CamOf(const StageEffRecord& r) noexcept { return StageEffView<StageCamView>(r); }

inline constexpr GuestAddr kCamFxStepTable = 0x71E158;  // 8 step routines
inline constexpr u32 kCamFxSteps = 8;
inline constexpr GuestAddr kCamFxFormat = 0x71E178;  // "%d"

u32 CamFx(u32 record) noexcept;
u32 CamFx_Next(u32 record) noexcept;
u32 CamFx_Follow(u32 record) noexcept;
u32 CamFx_Between(u32 record) noexcept;
u32 CamFx_Behind(u32 record) noexcept;
u32 CamFx_Reset(u32 record) noexcept;
u32 CamFx_Over(u32 record) noexcept;

// matrix := RotMatrixZXY of (-x, -y, 0) of the three i16 angles; when the
// angles are the camera block's own (the words right after its matrix) their
// z is cleared as well.
void CamFx_LookAt(GuestAddr matrix, GuestAddr angles) noexcept;
// out (3 x i16) := the average of the points of the living objects (slots 1..
// count - 1 in use with health >= 0), each sum 32-bit and divided toward zero;
// a copy of the fallback point when there is none.
void CamFx_FrameTwo(GuestAddr out, GuestAddr fallback) noexcept;
