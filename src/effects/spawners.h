// The two script players: the spawner (type 6) makes one effect object per
// script entry at the entry's frame, attached to a body part of its source,
// to the source itself or placed in the world, and ends with its script; the
// emitter (type 5) plays the same scripts into fixed pool slots or objects
// from the back of the pool.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kEmitterStepTable = 0x721724;  // type 5 steps by top state
inline constexpr u32 kEmitterSteps = 3;
inline constexpr GuestAddr kSpawnerStepTable = 0x721730;  // type 6 steps by top state
inline constexpr u32 kSpawnerSteps = 4;

// Type 6 and its steps 0, 1 and 2.
u32 K2_Emitter2(u32 e) noexcept;
u32 K2_Emitter2Start(u32 e) noexcept;
u32 K2_StepNext(u32 e) noexcept;
u32 K2_Emitter2Step(u32 e) noexcept;
// Type 5 and its steps 0 and 1.
u32 K2_Emitter(u32 e) noexcept;
u32 K2_EmitterStart(u32 e) noexcept;
u32 K2_EmitterStep(u32 e) noexcept;
