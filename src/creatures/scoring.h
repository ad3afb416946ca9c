// Points for kills, hits, event hits and the turret's kill chains. The kill
// and event tables hold the points of each object kind; the ProgressBlock
// keeps the total (capped at 9,999,999 after every addition) and the points
// earned in all, the room state the room's points, kills and best chain, and
// the HUD reads the chain words and the two marks set here.
#pragma once
#include "guest/types.h"

// The two point tables of the data image, 32 u16 each by kind byte.
inline constexpr GuestAddr kKillPoints = 0x704178;
inline constexpr GuestAddr kEventPoints = 0x7041B8;
inline constexpr u32 kPointKinds = 32;
inline constexpr i32 kPointsCap = 9999999;

// Kill points of the creature: a room kill and one more link of the chain.
u32 Score_Kill(u32 creature) noexcept;
// Points for a hit (16-bit; 0 gives nothing); the HUD shows them as the last hit.
void Score_Hit(GuestAddr creature, u32 points) noexcept;
// Points for hitting the creature while its attack window is open.
u32 Score_Event(u32 creature) noexcept;
// One more kill of the turret's chain: its points into both sums.
u32 Combo_Kill(u32 kind) noexcept;
