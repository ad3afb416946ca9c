// The game flags: twelve groups of bits inside GameState, addressed as
// (group, bit), and the same bit rule on any u32 bit array in guest memory.
//
// Bit b of an array is bit (b mod 32) of its word b / 32. The FlagGroupTable in
// the data image gives each group's array and bit count; callers keep every
// bit below its group's count, so the operations test nothing; a flag named
// by outside data (a room script, a trigger area) is checked with Flag_Fits
// first.
#pragma once
#include "guest/frame_words.h"
#include "guest/types.h"

inline constexpr GuestAddr kFlagGroupTable = 0x723C40;  // 12 x {u32 array address, u32 bit count}
inline constexpr u32 kFlagGroups = 12;

#pragma pack(push, 1)
// One entry of the FlagGroupTable.
struct FlagGroup {
    GuestAddr bits;  // +0: the group's u32 bit array
    u32 count;       // +4: bits in the group
};
#pragma pack(pop)
static_assert(sizeof(FlagGroup) == 8);

// True when (g, b) names one of the 12 groups and a bit below that group's
// count in the FlagGroupTable.
bool Flag_Fits(u32 g, u32 b) noexcept;
// Sets (v nonzero) or clears flag (g, b); setting (1, 0), input off, also
// zeroes the pad-1 input words at once.
void Flag_Set(u32 g, u32 b, u32 v) noexcept;
// 1 when flag (g, b) is set, else 0.
u32 Flag_Check(u32 g, u32 b) noexcept;
// Sets (v nonzero) or clears bit b of the u32 bit array at a.
void Bits_Set(GuestAddr a, u32 b, u32 v) noexcept;
// 1 when bit b of the u32 bit array at a is set, else 0.
u32 Bits_Check(GuestAddr a, u32 b) noexcept;
