// The frame loop's diagnostics on the standard output: change traces (each
// printed only when its value differs from the last one printed), the status
// lines of every 50th pass under VSN_TRACE, the state dump, the stuck
// detector and the statistics line of every presented frame under VSN_STATS.
// Every line starts "frame %4d: " with the pass number, except the lines of
// the dump and the statistics.
#pragma once
#include "frontend/boot.h"
#include "guest/types.h"
#include "state/aot_record.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/script_control.h"
#include "platform/host_gfx.h"

inline constexpr GuestAddr kRootModeByte = kRootWork;  // the root task's mode
inline constexpr GuestAddr kRootStepByte = 0x74D60A;   // and its step
inline constexpr u32 kStuckPasses = 600;               // equal passes before a STUCK report
inline constexpr u32 kStuckPadPasses = 30;             // of which the pad was pressed in at least this many

// All traces and the stuck detector back to their starting values.
void Diag_Reset() noexcept;

// The change traces of the end of a pass (root mode, title screen, fade,
// masks, game mode, trigger areas), then the status lines every 50th pass.
void Diag_PassTraces(u32 frame) noexcept;
// The task mask (bit n: task n not free), printed "tasks running %X" when it changed.
u32 Diag_TaskMask(u32 frame) noexcept;

// The state lines of the state dump.
void State_Dump() noexcept;
// The stuck detector: a hash of the game's state; 600 equal passes in game
// mode 3 with the pad pressed in 30 of them print one "STUCK?" line and the dump.
void Stuck_Check(u32 frame, u32 pad) noexcept;
// The hash the stuck detector compares.
u32 Stuck_Hash() noexcept;

// The statistics present hook (VSN_STATS): reads the picture back through the
// host table given to Stats_SetGfx and prints one "gl frame" line.
void Stats_Frame(const HostStats* stats) noexcept;
// The host table whose read-back Stats_Frame uses.
void Stats_SetGfx(const HostGfxOps* ops) noexcept;
