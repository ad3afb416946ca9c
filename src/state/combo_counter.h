// ComboCounter: the kill-chain counter of the turret sequence at guest
// 0x746E44. Combo_Kill adds to it; the turret sequence sets it up, counts its
// timer down, shows it and resets it.
#pragma once
#include <cstddef>

#include "guest/memory.h"
#include "guest/types.h"

#pragma pack(push, 1)

struct ComboCounter {
    i32 sum_a;  // +0x00: kill points of the whole sequence
    i32 sum_b;  // +0x04: kill points of the running chain
    u16 count;  // +0x08: kills in the running chain
    u16 timer;  // +0x0A: frames left before the chain ends
};
static_assert(sizeof(ComboCounter) == 12);
static_assert(offsetof(ComboCounter, sum_b) == 0x04);
static_assert(offsetof(ComboCounter, count) == 0x08);
static_assert(offsetof(ComboCounter, timer) == 0x0A);

#pragma pack(pop)

inline constexpr GuestAddr kComboCounter = 0x746E44;
inline ComboCounter& Combo() noexcept { return g_ref<ComboCounter>(kComboCounter); }
