// The map screen (menu screen 4): the map sheets of the owned areas with the
// visited rooms, their doors, the player's room and compass, flipping between
// the owned sheets, the interference screen for rooms without a map entry and
// the way back. The detail view (ui/map_detail.h) runs as steps 4-6 of the
// same step table; the sheet drawers, the frame around a sheet and the
// compass live in ui/map_sheets.h.
#pragma once
#include "guest/types.h"
#include "ui/map_sheets.h"

inline constexpr GuestAddr kMapSteps = 0x73A38C;  // 9 routine ids
inline constexpr u32 kMapStepCount = 9;
inline constexpr u32 kMapOwnedFirst = 117;  // flag (11, 117 + map): the map is owned

u32 Screen_Map(u32 block) noexcept;
u32 Map_Init(u32 block) noexcept;
u32 Map_View(u32 block) noexcept;
u32 Map_Other(u32 block) noexcept;
u32 Map_Shown(u32 block) noexcept;
u32 Map_None(u32 block) noexcept;
u32 Map_Back(u32 block) noexcept;

// The next / previous owned map index around the shown one (the shown one
// when no other is owned).
u32 Map_NextArea(GuestAddr block) noexcept;
u32 Map_PrevArea(GuestAddr block) noexcept;
// The number of owned maps minus one.
i32 Map_CountAreas() noexcept;
// The GameText addresses of the screen's own texts (set when the image is built).
GuestAddr Map_TextDetail() noexcept;
GuestAddr Map_TextInterference() noexcept;
