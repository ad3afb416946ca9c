// The pick-up screen (screen 6 of the in-game menu): the examined item's
// picture, a message typed out letter by letter and, for recovery items, a
// yes/no question. Taking an item marks it taken from the floor and owned,
// removes its trigger area and floor object effect, and files it: recovery
// items into the recovery slots, documents straight into the documents
// screen, the signal item into the weapon list.
#pragma once
#include "guest/types.h"

// Message texts (GameText) of the screen.
inline constexpr GuestAddr kPickupGotText = 0x724446;    // "You got the ", a line break, three blanks
inline constexpr GuestAddr kPickupAskText = 0x724420;    // "Will you take the "
inline constexpr GuestAddr kPickupFullText = 0x724468;   // "Unable to carry any more items."
inline constexpr GuestAddr kPickupStopText = 0x723FCC;   // "."
inline constexpr GuestAddr kPickupQuestText = 0x723FD0;  // "?"
inline constexpr GuestAddr kPickupBreakText = 0x723FC8;  // a line break alone

// The screen routine. Id routine.
u32 MenuMode_Pickup(u32 block) noexcept;
// The item's picture; on odd frames one more letter of the message (at most 200).
void Pickup_Panel(GuestAddr block) noexcept;
// Removes the item's trigger area and floor object effect and leaves the screen.
void Pickup_Take(GuestAddr block) noexcept;
// The two removals for a packed trigger byte << 8 | trigger-area index.
void Pickup_Clear(u32 packed) noexcept;
