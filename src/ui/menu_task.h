// The in-game menu task. Menu_Open takes a menu request from the game side
// (a pick-up, a shop, a map, a destination choice, the map button) and sets
// the menu request flag; play then hands its task to Menu_Task, which runs
// the menu at the full display rate as a machine of four modes (initialise,
// enter, screen, leave). The screen mode runs one of eight screen routines
// from the MenuModeTable; leaving puts back what the menu changed and
// changes the task back to the game task.
//
// Every menu routine takes the MenuBlock's guest address (state/menu_block.h).
// The MenuBlock's first word holds mode, screen, step and sub-step; a screen
// that ends writes it whole (0x0502 closes, 3 leaves), so no stale step
// survives a change of screen.
#pragma once
#include "guest/loader.h"
#include "guest/types.h"

// MenuModeTable: modes 0-3, then screens 0-7 (12 routine ids).
inline constexpr GuestAddr kMenuModeTable = 0x739C28;
inline constexpr GuestAddr kMenuScreenTable = 0x739C38;
inline constexpr u32 kMenuModeEntries = 12;

// The menu kinds (MenuBlock +0x64).
inline constexpr u32 kMenuStatus = 0;
inline constexpr u32 kMenuPickup = 1;
inline constexpr u32 kMenuShop = 2;
inline constexpr u32 kMenuMapFound = 3;
inline constexpr u32 kMenuDestination = 4;
inline constexpr u32 kMenuSignalUsed = 5;  // Menu_Open: the signal item is used up (no menu)
inline constexpr u32 kMenuItemsOnly = 5;   // Menu_Task: the items screen alone
inline constexpr u32 kMenuMapButton = 6;

// The screens (MenuBlock +0x01 in mode 2).
inline constexpr u32 kScreenStatus = 0;
inline constexpr u32 kScreenEquip = 1;
inline constexpr u32 kScreenItems = 2;
inline constexpr u32 kScreenMemos = 3;
inline constexpr u32 kScreenMap = 4;
inline constexpr u32 kScreenClose = 5;
inline constexpr u32 kScreenPickup = 6;
inline constexpr u32 kScreenDestination = 7;

// The MenuBlock words that end a screen.
inline constexpr u32 kMenuWordClose = 0x00000502;     // mode 2, the closing animation
inline constexpr u32 kMenuWordNoWeapon = 0x00090102;  // mode 2, equipment step 9: pick a weapon first
inline constexpr u32 kMenuWordLeave = 0x00000003;     // mode 3

// The menu-screen file the map loads over the room picture, and where.
inline constexpr u32 kMenuScreenFile = 137;

// Requests the menu of `kind` (a byte) with its four arguments.
u32 Menu_Open(u32 kind, u32 a, u32 b, u32 c, u32 d) noexcept;
// The task routine: never returns (it changes back to the game task).
u32 Menu_Task(u32 unused = 0) noexcept;

// The four modes.
u32 MenuMode_Init(u32 block) noexcept;
u32 MenuMode_Enter(u32 block) noexcept;
u32 MenuMode_Screen(u32 block) noexcept;
u32 MenuMode_Leave(u32 block) noexcept;
// Screen 5: the closing line.
u32 Screen_Leave(u32 block) noexcept;

// Key repeat over the 16 hold counters: a bit held past 19 frames is taken
// from the held word (and its counter drops to 10), else from the pressed
// word. Returns all 16 bits.
u16 Menu_Pad(GuestAddr block) noexcept;
// The opening flash, each frame of modes 1 and 2 (nothing while its state is 0).
void Menu_Flash(GuestAddr block) noexcept;
// Loads the menu-screen file over the room picture, the tint held while it loads.
void Pause_LoadScreen() noexcept;
