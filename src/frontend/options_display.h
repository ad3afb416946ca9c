// The display page of the options screen (page 2 of the list).
#pragma once
#include "guest/types.h"

inline constexpr GuestAddr kOptDispScreenNames = 0x737988;  // 2 addresses of 8-bit texts, by full-screen flag
inline constexpr GuestAddr kOptDispHelpTable = 0x737990;    // 3 addresses of 8-bit help lines, by item
inline constexpr GuestAddr kOptDispModeFormat = 0x737A20;   // the 8-bit mode format

// One pass of the page (argument: OptionState's address): up and down pick
// the item, left and right change the working copy, cancel reloads it and
// confirm or pause hands a changed copy to the host.
u32 Opt_Display(u32 state) noexcept;
