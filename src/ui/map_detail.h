// The map detail view: steps 4-6 of the map screen. A window grows from the
// room's spot on the sheet to a 140 x 140 view of the room picture with the
// player's mark and facing, the room's doors and its overlays; the player
// scrolls the picture inside it and zooms back out.
#pragma once
#include "guest/types.h"

u32 Map_ZoomLoad(u32 block) noexcept;
u32 Map_ZoomWait(u32 block) noexcept;
u32 Map_Zoom(u32 block) noexcept;

void Map_ZoomDraw(GuestAddr block) noexcept;
// out (eight i16): the three corners of the facing triangle, then the mark.
void Map_Locate(GuestAddr block, i32 facing, i32 x, i32 z, i32 c, i32 d, GuestAddr out) noexcept;
void Map_Doors(GuestAddr block) noexcept;
