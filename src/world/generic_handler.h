// Object kind 1, the generic figure: a body that only plays the animations a
// script gives it. Its handler shows the order every object handler follows:
// save the position, run the state routine, rebuild the matrix, move, update
// the parts, turn the head, anchor the feet, then collide with the other
// objects and with the walls.
#pragma once
#include "guest/types.h"

// The state table by top state: 0 init, 1-5 step, 6 step with the routine of
// GameState +0x930 first.
inline constexpr GuestAddr kGenericStates = 0x739B1C;
inline constexpr u32 kGenericStateCount = 7;
// The figure's two collision cylinder lists (room data filled by the collision).
inline constexpr GuestAddr kGenericCylindersA = 0x739B00;
inline constexpr GuestAddr kGenericCylindersB = 0x739B10;

// The handler of object kind 1.
u32 Generic_Handler(u32 object) noexcept;
// Top state 0: the body, the shadow, the head and the feet; then top state 4.
u32 Generic_Init(u32 object) noexcept;
// Top states 1-5: one animation step.
u32 Generic_Step(u32 object) noexcept;
// Top state 6: the routine id in GameState +0x930 with the object, then a step.
u32 Generic_StepCb(u32 object) noexcept;
