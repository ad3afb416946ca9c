// The map sheets: the MapRoom and MapDoor tables, the eleven sheet drawers
// and their building blocks (rooms, doors, legend, labels, title), and the
// frame every sheet is drawn in (picture, readouts, crosshair, compass).
#pragma once
#include <cstddef>

#include "guest/types.h"
#include "world/room_load.h"

inline constexpr u32 kMapCount = 11;
inline constexpr GuestAddr kMapHalf = 0x703460;                 // f64 0.5, taken off the glyph widths
inline constexpr GuestAddr kMapModelLoads = kVariantLoadCount;  // u32: creature model loads

// Named MenuBlock work words of the map screens.
inline constexpr u32 kMbBand = 0x7E;     // i16 band position of the interference screen
inline constexpr u32 kMbZoom = 0x92;     // i16 zoom level 0-70
inline constexpr u32 kMbHeld94 = 0x94;   // i16 held at 0 here
inline constexpr u32 kMbGlide = 0x96;    // i16 crosshair glide count-down
inline constexpr u32 kMbCrossX = 0x9A;   // i16
inline constexpr u32 kMbCrossY = 0x9C;   // i16
inline constexpr u32 kMbScrollX = 0x9E;  // i16 detail picture centre
inline constexpr u32 kMbScrollY = 0xA0;  // i16

#pragma pack(push, 1)
// One room's map entry, by global room index.
struct MapRoom {
    i32 divisor;     // +0: zoom divisor c (0: no detailed view)
    i16 multiplier;  // +4: zoom multiplier d
    i16 unused6;     // +6
    GuestAddr list;  // +8: the room's sprite-frame list (0: no map entry)
    i16 x, y;        // +12: the room's spot on its sheet
};
static_assert(sizeof(MapRoom) == 16);
static_assert(offsetof(MapRoom, list) == 8);
static_assert(offsetof(MapRoom, x) == 12);

// One door mark.
struct MapDoor {
    u8 room;         // +0
    u8 area;         // +1: set in the detail table only
    u16 flag;        // +2: door flag of group 8 (0: never locked)
    u16 key;         // +4: key item
    i16 character;   // +6: character that opens it without the key (255 none)
    i16 x, y, w, h;  // +8
};
static_assert(sizeof(MapDoor) == 16);
static_assert(offsetof(MapDoor, character) == 6);
static_assert(offsetof(MapDoor, x) == 8);
#pragma pack(pop)

inline constexpr GuestAddr kMapRooms = 0x739DE0;
// 0x739DE0 + 16 x 96 would run over the drawer table: 88 rows fit.
inline constexpr u32 kMapRoomCount = 88;
inline constexpr GuestAddr kMapDrawers = 0x73A360;  // 11 routine ids
inline constexpr GuestAddr kMapDetailDoors = 0x73A3B0;
inline constexpr u32 kMapDetailDoorCount = 31;
inline constexpr GuestAddr kMapTextShop = 0x73AF10, kMapTextLocked = 0x73AF1C, kMapTextDoor = 0x73AF28;
inline constexpr GuestAddr kMapLabels[5] = {0x73AF30, 0x73AF44, 0x73AF54, 0x73AF68, 0x73AF78};
inline constexpr GuestAddr kMapShopMark = 0x65F610;

struct MapDoorTable {
    GuestAddr at;
    u32 count;
};
inline constexpr MapDoorTable kMapDoorTables[11] = {{0x73A5A0, 7},  {0x73A610, 40}, {0x73A890, 12}, {0x73A950, 15},
                                                    {0x73AA40, 11}, {0x73AAF0, 5},  {0x73AB40, 9},  {0x73ABD0, 17},
                                                    {0x73ACE0, 16}, {0x73ADE0, 14}, {0x73AEC0, 5}};

// The map entry of a global room index, or null past the table.
const MapRoom* Map_RoomEntry(u32 g) noexcept;

u32 Map_Area0(u32 block) noexcept;
u32 Map_Area1(u32 block) noexcept;
u32 Map_Area2(u32 block) noexcept;
u32 Map_Area3(u32 block) noexcept;
u32 Map_Area4(u32 block) noexcept;
u32 Map_Area4b(u32 block) noexcept;
u32 Map_Area5(u32 block) noexcept;
u32 Map_Area6(u32 block) noexcept;
u32 Map_Area7(u32 block) noexcept;
u32 Map_Area8(u32 block) noexcept;
u32 Map_Area9(u32 block) noexcept;

// Runs the drawer of the shown map.
void Map_DrawSheet(GuestAddr block) noexcept;
// One door mark in its colour: open, locked, or blinking when it can be opened.
void Map_DoorColour(GuestAddr door, GuestAddr rect, u32 slot) noexcept;
void Map_Key(GuestAddr block, i32 x, i32 y) noexcept;
void Map_DoorLegend(GuestAddr block, i32 y) noexcept;
void Map_Legend(GuestAddr block, i32 x, i32 y) noexcept;
void Map_AreaTitle(GuestAddr block) noexcept;
void Map_TextAt(GuestAddr text, i32 x, i32 y) noexcept;

// The map titles by map index (empty texts: the titles are not known).
GuestAddr Map_Title(u32 map) noexcept;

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

// The pieces every map page draws with: a flat tile of the menu's, and a
// draw-mode packet that selects a texture page for the slot.
void Map_Tile(i32 x, i32 y, i32 w, i32 h, u32 colour, u32 blend, u32 slot) noexcept;
void Map_ModePacket(u32 tpage, u32 slot) noexcept;
