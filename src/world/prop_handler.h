// Object kind 16, the scripted prop: a body that plays one animation, still
// or timed, and is switched off when its life runs out or its state says so.
#pragma once
#include "guest/types.h"

// The state table by top state (0 init, 1 run, 2 off) and the action table by
// action byte (0 play, 1 still, 2 play for a time).
inline constexpr GuestAddr kPropStates = 0x721458;
inline constexpr u32 kPropStateCount = 3;
inline constexpr GuestAddr kPropActions = 0x721464;
inline constexpr u32 kPropActionCount = 3;

// Prop fields in the family bytes of the ObjectRecord.
inline constexpr u32 kPropAnimEnded = 0x1C0;  // u32: the last step's result
inline constexpr u32 kPropLife = 0x1C4;       // i16: frames left of a timed prop

// The handler of object kind 16.
u32 Prop_Handler(u32 object) noexcept;
// Top state 0: the body, then top state 1, action 0.
u32 Prop_Init(u32 object) noexcept;
// Top state 1: the routine of the action byte.
u32 Prop_Run(u32 object) noexcept;
// Action 0: one animation step, its result kept at +0x1C0.
u32 Prop_Play(u32 object) noexcept;
// Action 2: as Prop_Play, then the life counts down; a life that was already
// 0 asks for the prop to be switched off (flags bit 30).
u32 Prop_PlayTimed(u32 object) noexcept;
