// Services of the stage-effect pool (StageEffRecords, 52 bytes each) and the
// three controllers that spawn effect objects from spawn scripts: EffSlots
// (kind 1, fixed pool slots or back objects), Light_Step (kind 2, an emitter
// on behalf of a source record) and EffArea_Start (an area kind filling a
// range of front slots that it runs at draw time).
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "state/stage_eff_record.h"

#pragma pack(push, 1)
// An area controller: its bytes of the StageEffRecord from +0x08.
struct AreaCtlView {
    u8 unused08[4];
    u8 first;  // +0x0C: first pool slot
    u8 count;  // +0x0D: number of slots
    u8 p[3];   // +0x0E: the three parameters
};
#pragma pack(pop)
static_assert(kStageEffData + offsetof(AreaCtlView, first) == 0x0C);
static_assert(kStageEffData + offsetof(AreaCtlView, count) == 0x0D);
static_assert(kStageEffData + offsetof(AreaCtlView, p) == 0x0E);
inline AreaCtlView& AreaCtlOf(StageEffRecord& r) noexcept { return StageEffView<AreaCtlView>(r); }
inline const AreaCtlView& AreaCtlOf(const StageEffRecord& r) noexcept { return StageEffView<AreaCtlView>(r); }

// Step tables in the data image.
inline constexpr GuestAddr kEffSlotsStepTable = 0x71E17C;  // EffSlots_Start, _Step, _Wait, Eff_Off
inline constexpr u32 kEffSlotsSteps = 4;
inline constexpr GuestAddr kEmitStepTable = 0x71E1B4;  // Emit_Start, Emit_Run, Eff_Off
inline constexpr u32 kEmitSteps = 3;
// One u32 effect-object type per area 0..9 for the area controller.
inline constexpr GuestAddr kEffAreaTypeTable = 0x71E75C;
inline constexpr u32 kEffAreaTypes = 10;

// Fills the effect object from a spawn-script entry: type, size, colour, the
// words +8..+23, look, motion step, draw flags and the four parameters.
void SpawnEntry_Fill(GuestAddr effect, GuestAddr entry) noexcept;

// Switches a StageEffRecord off: its flags byte (+0) is cleared.
u32 Eff_Off(u32 record) noexcept;

// Kind 1: the dispatcher and its steps.
u32 EffSlots(u32 record) noexcept;
u32 EffSlots_Start(u32 record) noexcept;
u32 EffSlots_Step(u32 record) noexcept;
u32 EffSlots_Wait(u32 record) noexcept;

// Kind 2: the dispatcher (then one step on when the script stands at its
// end marker) and its steps.
u32 Light_Step(u32 record) noexcept;
u32 Emit_Start(u32 record) noexcept;
u32 Emit_Run(u32 record) noexcept;
// A kind-2 record from Light_Alloc for `source` over `script`, started at
// once; nothing when no record is free.
void Emit_Begin(GuestAddr source, GuestAddr script) noexcept;

// The area kind (works at step 0 only) and its draw routine.
u32 EffArea_Start(u32 record) noexcept;
u32 EffArea_Run(u32 record) noexcept;

// The parent an attach mode (high nibble of an entry's byte +30) names for
// the target index: mode bit 2 the object effect 12 + target, mode 0 part
// `part` of object [target], any other mode none (parent left as it is).
// False when the target is out of use or outside its pool.
bool Effect_AttachParent(u8 mode, i32 target, u8 part, GuestAddr& parent) noexcept;
