// The items screen (screen 2 of the in-game menu): the choice of recovery
// items or key items, the recovery list with its picture and description,
// the use of an item with its sorting animation, and the spinner shown while
// a picture loads. The key-item steps share the step table and belong to the
// documents screen.
#pragma once
#include "guest/types.h"

// The step table: 12 routine ids, Items_Init .. Items_Back.
inline constexpr GuestAddr kItemsSteps = 0x739D8C;
inline constexpr u32 kItemsStepCount = 12;
inline constexpr i16 kPictureDelay = 30;

u32 Screen_Items(u32 block) noexcept;
u32 Items_Init(u32 block) noexcept;
u32 Items_Choose(u32 block) noexcept;
u32 Items_List(u32 block) noexcept;
u32 Items_Use(u32 block) noexcept;
u32 Items_Sort(u32 block) noexcept;
u32 Items_None(u32 block) noexcept;
u32 Items_Back(u32 block) noexcept;

// The effect of recovery item `item` on the player, health capped at the maximum.
void Items_Apply(u32 item) noexcept;
void Items_Draw(GuestAddr block) noexcept;
void Items_Panel(GuestAddr block) noexcept;
// Two opposite quarter arcs of a ring of 64 segments.
void Menu_Ring(i32 angle, i32 cx, i32 cy, i32 r, i32 s, u32 colour) noexcept;
