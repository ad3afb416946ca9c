// The map screen (menu screen 4): the map sheets of the owned areas with the
// visited rooms, their doors, the player's room and compass, flipping between
// the owned sheets, the interference screen for rooms without a map entry and
// the way back. The detail view (ui/map_detail.h) runs as steps 4-6 of the
// same step table; the sheet drawers live in ui/map_sheets.h.
#pragma once
#include "guest/types.h"
#include "world/room_load.h"

inline constexpr GuestAddr kMapSteps = 0x73A38C;     // 9 routine ids
inline constexpr u32 kMapStepCount = 9;
inline constexpr GuestAddr kMapHalf = 0x703460;      // f64 0.5, taken off the glyph widths
inline constexpr GuestAddr kMapModelLoads = kVariantLoadCount;  // u32: creature model loads
inline constexpr u32 kMapOwnedFirst = 117;           // flag (11, 117 + map): the map is owned
inline constexpr u32 kMapCount = 11;

// Named MenuBlock work words of this screen.
inline constexpr u32 kMbBand = 0x7E;      // i16 band position of the interference screen
inline constexpr u32 kMbZoom = 0x92;      // i16 zoom level 0-70
inline constexpr u32 kMbHeld94 = 0x94;    // i16 held at 0 here
inline constexpr u32 kMbGlide = 0x96;     // i16 crosshair glide count-down
inline constexpr u32 kMbCrossX = 0x9A;    // i16
inline constexpr u32 kMbCrossY = 0x9C;    // i16
inline constexpr u32 kMbScrollX = 0x9E;   // i16 detail picture centre
inline constexpr u32 kMbScrollY = 0xA0;   // i16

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
// The sheet picture, readouts, crosshair and frame lines.
void Map_Frame(GuestAddr block) noexcept;
// The compass at (x, y) when the shown map is the player's.
void Map_Arrow(GuestAddr block, i32 x, i32 y) noexcept;

// The player's map index (Area_SoundArea of the current room), and whether
// the shown map is it.
u32 Map_PlayerMap() noexcept;
bool Map_OnPlayerMap(GuestAddr block) noexcept;
// The room turn of the compass and the detail view: `detail` picks 2048 /
// 3096 over -2048 / -3096.
i32 Map_RoomTurn(bool detail) noexcept;
// The GameText addresses of the screen's own texts (set when the image is built).
GuestAddr Map_TextDetail() noexcept;
GuestAddr Map_TextInterference() noexcept;
// The map titles by map index (empty texts: the titles are not known).
GuestAddr Map_Title(u32 map) noexcept;
