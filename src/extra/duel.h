// The fight companion (area-9 stage-effect kind 22), placed beside the
// extra modes' main controllers. Every frame it runs the cancel window of
// FightLatch entry [0] for the player object, plays the screen flash of a
// super move, and in the wave mode loads a replacement palette row once when
// the playable character meets creatures of its own species. It draws
// nothing: its draw id names no routine.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kDuelStepTable = 0x71ECA8;  // Duel_Init, Duel_Step, Nothing
inline constexpr u32 kDuelSteps = 3;
inline constexpr u8 kDuelLatchReload = 30;

u32 Duel(u32 record) noexcept;
u32 Duel_Init(u32 record) noexcept;
u32 Duel_Step(u32 unused = 0) noexcept;
// The same-species palette row, once per room (wave mode only).
void Duel_Picture() noexcept;
// The versus mode's hidden switch: (0,11) and (0,20) both become the opposite
// of (0,11), with the toggle sound. The buttons that call it are not given,
// so no combination reaches it yet.
void Duel_Toggle() noexcept;
