// The area type 18: a drop sprite, four falling rain drops that share one
// record and splash out of sight on the floor, and a bubble swarm that keeps
// itself filled by the player's distance from its spring. K2_Drops runs the
// step of the top state and then the hidden-zone test; nothing follows a
// parent and no motion step runs.
//
// Type 17 (areas 0 and 2) and 19 (area 1): the stuck 2D pieces, placed on a
// bobbing gadget in the stages that have one, a look-2 piece cycling its
// palette through the pieces of its animation.
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kDropsStepTable = 0x7219E8;  // 15 steps by top state
inline constexpr u32 kDropsSteps = 15;
inline constexpr GuestAddr kStuckPalette = 0x721A24;  // 28 CLUT steps
inline constexpr u32 kStuckPaletteSize = 28;
inline constexpr GuestAddr kStuckStepTable = 0x721A40;
inline constexpr u32 kStuckSteps = 2;

u32 K2_Drops(u32 e) noexcept;
u32 K2Drops_Start(u32 e) noexcept;
u32 K2Drops_Back(u32 e) noexcept;
u32 K2Drops_Init(u32 e) noexcept;
u32 K2Drops_Run(u32 e) noexcept;
u32 K2Bubbles_Start(u32 e) noexcept;
u32 K2Bubbles_Keep(u32 e) noexcept;
u32 K2Bubble_Init(u32 e) noexcept;
u32 K2Bubble_Rise(u32 e) noexcept;
u32 K2Bubble_Sink(u32 e) noexcept;
u32 K2Bubble_Wait(u32 e) noexcept;
u32 K2Bubble_Shrink(u32 e) noexcept;
// A rain drop placed anew high up somewhere in front of the camera, its
// colour neutral; position and colour are guest addresses of three i16 and
// three bytes.
void K2Drops_Spawn(GuestAddr position, GuestAddr colour) noexcept;
// One rain drop's frame: falling and swaying above the player's height,
// fading on it; drawn as a small tile when near enough and on screen, else
// placed anew at its height.
void K2Drops_Drop(GuestAddr e, GuestAddr position, GuestAddr colour, GuestAddr phase) noexcept;

u32 K2_Stuck(u32 e) noexcept;
u32 K2Stuck_Init(u32 e) noexcept;
u32 K2Stuck_Run(u32 e) noexcept;
void K2Stuck_Place(GuestAddr e) noexcept;
