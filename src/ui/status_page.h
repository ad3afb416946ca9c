// The status page (screen 0 of the in-game menu): four entries (equipment,
// items, documents, map) with a running-light cursor and a one-line
// description, around the shared panels.
#pragma once
#include "guest/types.h"

// The entries' descriptions (GameText), by entry.
inline constexpr GuestAddr kPauseDescriptions[4] = {0x724146, 0x724208, 0x72427A, 0x724292};

// The screen routine. Id routine.
u32 Screen_Pause(u32 block) noexcept;
// The panels of the status page without the list.
void Menu_PauseScreen(GuestAddr block) noexcept;
// The description line of an entry (0-3; any other draws nothing).
void Pause_Describe(u32 entry) noexcept;
// The four entries with the cursor entry lit by the highlight value.
void Menu_PauseList(GuestAddr block) noexcept;
