// The map sheets: the tables of rooms and door marks, the eleven drawers and
// the pieces they share (rooms, doors and their colours, legend, labels,
// save-and-shop marks, the sheet title), the frame around every sheet and the
// compass.
#include "ui/map_sheets.h"

#include <bit>
#include <string_view>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"

#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "world/ascii_text.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/game_text.h"

namespace {

// Once its room is visited, DrawSheet draws the mark; the split view of map 7 leaves marks out.
struct Mark {
    u8 room;
    i16 x, y;
};
struct Label {
    u8 text;  // index into kMapLabels
    i16 x, y;
};

// One sheet: its area, the rooms it draws, the compass, the legend, the
// labels and the save-and-shop marks.
struct Sheet {
    // Stage number, not the sheet index: sheets 4 and 5 both have area 4, so from sheet 5 on the
    // area is the index minus one.
    u8 area;
    u8 first, last;  // rooms first..last
    // Lets a sheet add a room outside its range. Sheet 4 draws rooms 0-6 and 11, while rooms 8-10
    // of the same area go on sheet 5.
    i8 extra;        // one more room, or -1
    bool compass;
    i16 cx, cy;
    bool key;  // Map_Key at (lx, ly), else Map_DoorLegend at ly
    i16 lx, ly;
    // Must match the filled entries of label, which holds at most 4; marks works the same way for
    // mark, with at most 3.
    u8 labels;
    Label label[4];
    u8 marks;
    Mark mark[3];
};

// The row number is the map index, shared with kMapDoorTables and the drawers in kMapDrawers, so
// all three must keep the same order.
constexpr Sheet kSheets[kMapCount] = {
    {0, 0, 5, -1, false, 0, 0, false, 0, 170, 0, {}, 1, {{3, 66, 151}}},
    {1,
     0,
     16,
     -1,
     true,
     48,
     152,
     false,
     0,
     178,
     4,
     {{3, 52, 188}, {2, 126, 188}, {1, 271, 160}, {0, 16, 82}},
     1,
     {{6, 135, 61}}},
    {2, 0, 5, -1, true, 56, 152, false, 0, 170, 1, {{4, 254, 93}}, 1, {{3, 168, 150}}},
    {3, 0, 6, -1, true, 56, 152, false, 0, 58, 1, {{4, 130, 61}}, 2, {{1, 106, 74}, {4, 146, 159}}},
    {4, 0, 6, 11, true, 48, 160, false, 0, 58, 1, {{4, 163, 54}}, 2, {{3, 203, 124}, {11, 133, 58}}},
    {4, 8, 10, -1, true, 48, 160, false, 0, 170, 0, {}, 0, {}},
    {5, 0, 4, -1, true, 56, 160, false, 0, 170, 0, {}, 1, {{1, 125, 94}}},
    {6, 0, 5, -1, true, 120, 84, false, 0, 170, 1, {{1, 16, 88}}, 1, {{5, 218, 67}}},
    {7, 0, 7, -1, true, 56, 88, true, 120, 58, 0, {}, 2, {{1, 74, 167}, {5, 242, 146}}},
    {8, 0, 11, -1, true, 56, 88, false, 0, 170, 1, {{1, 16, 189}}, 3, {{2, 32, 146}, {8, 257, 110}, {9, 279, 123}}},
    {9, 0, 4, -1, true, 56, 160, true, 112, 170, 0, {}, 1, {{1, 219, 130}}},
};


// Set while the image tables are built and 0 until then; Map_Title hands it out for every sheet.
GuestAddr g_text_empty = 0;

// Flags of group 11 are keyed by global room index, so area and room are converted first. Map_Room
// tests the same flag with an index already converted.
bool Visited(u32 area, u32 room) noexcept { return Flag_Check(11, Room_GlobalIndex(area, room)) != 0; }

// Reads the word as signed, while SetW stores only the low 16 bits, so negative values survive the
// round trip.
i16 W(GuestAddr block, u32 off) noexcept { return g_i16(block + off); }
void SetW(GuestAddr block, u32 off, i32 v) noexcept { g_set_u16(block + off, static_cast<u16>(v)); }

// Menu_Sprite takes a guest address, so the rectangle is built in scratch memory and released
// after the call. The texture page is not chosen here: Map_Frame follows its sprites with
// Map_ModePacket for that.
void Sprite(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, u32 slot) noexcept {
    const GuestAddr r = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(r) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Sprite(r, u, v, clut, colour, 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

void ShopMark(i32 x, i32 y) noexcept {
    Menu_DrawFrames(kMapShopMark, x, y, 0, 0, Color_Pulse(0x707000, 0xC0C000, 4), 410);
}

// One room: lit when visited (the player's room in its own colour), blinking
// red when it is the marked room, and its silhouette.
void Map_Room(GuestAddr block, u32 g, u32 room, bool current, bool silhouette) noexcept {
    // A room past the table or with list 0 has no map entry and draws nothing, not even a
    // silhouette.
    const MapRoom* e = Map_RoomEntry(g);
    if (e == nullptr || e->list == 0) return;
    const GameState& gs = Gs();
    if (Flag_Check(11, g) != 0) {
        if (current) Menu_DrawFrames(e->list, e->x, e->y, 0, 0, 0x073060, 425);
        else Menu_DrawFrames(e->list, e->x, e->y, 0, 0, 0x03103B | kMenuSemi, 435);
    }
    // map_request holds room, map page and an on switch. The mark does not depend on the visited
    // flag, so an unvisited room blinks as well, 8 counts of frame_counter on and 8 off.
    const u8* mr = gs.progress.map_request;
    if (mr[0] == room && mr[1] == Mb(block).map_page && mr[2] != 0 && (gs.frame_counter & 8) != 0)
        Menu_DrawFrames(e->list, e->x, e->y, 0, 0, 0x802020 | kMenuSemi, 425);
    // Drawn whether or not the room is visited, so unvisited rooms still show their shape.
    if (silhouette) Menu_DrawFrames(e->list, e->x, e->y, 0, 0, kMenuSemi, 440);
}

// Doors, compass, legend, labels and marks come first, then the rooms, then the title and frame.
// Everything except the split of map 7 and the special rooms of map 0 comes from the kSheets row.
void DrawSheet(GuestAddr block, u32 map) noexcept {
    const Sheet& s = kSheets[map];
    const GameState& gs = Gs();
    // Map 7 shows rooms 6-7 alone while the player is in one of them.
    const bool split = map == 7 && gs.stage == 6 && (gs.room == 6 || gs.room == 7);
    // The normal row of sheet 7 covers rooms 0-5, so rooms 6 and 7 appear on it only through the
    // split.
    const u32 first = split ? 6 : s.first;
    const u32 last = split ? 7 : s.last;

    const MapDoorTable& t = kMapDoorTables[map];
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    for (u32 i = 0; i < t.count; ++i) {
        const GuestAddr d = t.at + 16 * i;
        const MapDoor& door = g_ref<MapDoor>(d);
        // The door table of map 7 serves both views: the split view skips a door of room 5, the
        // normal view skips a door of room 6.
        if (map == 7 && (split ? door.room < 6 : door.room >= 6)) continue;
        // A door shows only after the room it is listed under has been visited.
        if (!Visited(s.area, door.room)) continue;
        g_ref<GfxRect>(rect) = GfxRect{door.x, door.y, door.w, door.h};
        Map_DoorColour(d, rect, 400);
    }
    Scratch_Free(sizeof(GfxRect));

    if (s.compass) Map_Arrow(block, s.cx, s.cy);
    if (s.key) Map_Key(block, s.lx, s.ly);
    else Map_DoorLegend(block, s.ly);
    for (u32 i = 0; i < s.labels; ++i) Map_TextAt(kMapLabels[s.label[i].text], s.label[i].x, s.label[i].y);
    if (!split)
        for (u32 i = 0; i < s.marks; ++i)
            if (Visited(s.area, s.mark[i].room)) ShopMark(s.mark[i].x, s.mark[i].y);

    // On map 0 the player's rooms 4 and 5 count as room 0, and they have no silhouette.
    u32 player_room = gs.room;
    if (map == 0 && (player_room == 4 || player_room == 5)) player_room = 0;
    auto room = [&](u32 r) {
        // Room numbers repeat from area to area, so the area has to match as well before a room
        // counts as the player's.
        const bool current = r == player_room && s.area == gs.stage;
        const bool silhouette = !(map == 0 && (r == 4 || r == 5));
        Map_Room(block, Room_GlobalIndex(s.area, r), r, current, silhouette);
    };
    for (u32 r = first; r <= last; ++r) room(r);
    if (s.extra >= 0 && !split) room(static_cast<u32>(s.extra));

    Map_AreaTitle(block);
    Map_Frame(block);
}

}  // namespace

VSN_IMAGE_TABLES(ui_map_sheets) {
    // Map_DrawSheet picks from this list by map_page, so the ids stand in sheet order, with
    // Map_Area4b at index 5.
    b.ids(kMapDrawers, {rid::Map_Area0, rid::Map_Area1, rid::Map_Area2, rid::Map_Area3, rid::Map_Area4, rid::Map_Area4b,
                        rid::Map_Area5, rid::Map_Area6, rid::Map_Area7, rid::Map_Area8, rid::Map_Area9});
    // The rooms known here; every other row stays 0 (no map entry).
    auto row = [&b](u32 g, u32 c, u16 d, GuestAddr list, i16 x, i16 y) {
        // Packs a MapRoom as four words, with x in the low half of the last one. The casts through
        // u16 keep a negative x from spilling into y; for 271 and 141 the word is 0x008D010F.
        b.words(kMapRooms + 16 * g,
                {c, d, list, static_cast<u32>(static_cast<u16>(x)) | (static_cast<u32>(static_cast<u16>(y)) << 16)});
    };
    row(6, 1000000, 70, 0x65FC68, 271, 141);
    row(9, 1100000, 78, 0x65FC80, 188, 91);
    b.string(kMapTextShop, "SAVE.SHOP");
    b.string(kMapTextLocked, "LOCKED DOOR");
    b.string(kMapTextDoor, "DOOR");
    for (GuestAddr a : kMapLabels) b.bytes(a, {0});
    const double half = 0.5;
    // Stored as the raw 8 bytes of a double; Map_TextAt puts it together again from two 32-bit
    // words.
    b.bytes(kMapHalf, &half, sizeof half);
    // Game texts are made of 16-bit units, so the single end unit is passed as raw bytes with an
    // explicit length of 2.
    const u16 empty[1] = {kGameTextEndUnit};
    g_text_empty = b.pool_string(std::string_view(reinterpret_cast<const char*>(empty), sizeof empty));
}

void Map_Tile(i32 x, i32 y, i32 w, i32 h, u32 colour, u32 blend, u32 slot) noexcept {
    const GuestAddr r = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(r) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Tile(r, colour, blend, slot);
    Scratch_Free(sizeof(GfxRect));
}

// Map_Frame calls this right after the sprites that use the page. Pages 21 and 22 share the slots
// 450 and 800, so the calls must stay paired with their sprites.
void Map_ModePacket(u32 tpage, u32 slot) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    // Without packet memory the page change is dropped for this frame.
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, tpage, 0);
    OtAdd(Ot_Slot(slot), p);
}

// The titles of the map sheets are not known: every sheet shows an empty title.
GuestAddr Map_Title(u32) noexcept { return g_text_empty; }

u32 Map_PlayerMap() noexcept { return Area_SoundArea(Gs().stage, Gs().room); }
// Gates both the compass in Map_Arrow and the crosshair in Map_Frame, so neither appears on a
// sheet the player is not on.
bool Map_OnPlayerMap(GuestAddr block) noexcept { return Mb(block).map_page == Map_PlayerMap(); }

// Angles count 4096 to a full turn, so 2048 is half a turn. Rooms other than these two give 0.
i32 Map_RoomTurn(bool detail) noexcept {
    const u16 code = Gs().room_word;
    i32 r = 0;
    if (code == 0x040A) r = 2048;
    else if (code == 0x0204) r = 3096;
    return detail ? r : -r;
}

void Map_Frame(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const GameState& gs = Gs();
    // The low byte of the zoom goes into the two lower colour channels: zoom 70 is 0x46 and gives
    // 0x004646. The mask comes before the multiplication so that nothing carries into a
    // neighbouring channel.
    const u32 z = static_cast<u32>(W(block, kMbZoom)) & 0xFF;
    Map_Tile(0, 48, 320, 159, z * 0x000101u, 3, 210);
    // The remainder keeps each count within its six digits: 1000005 shows as 5.
    Menu_Number8(16, 210, 6, 1, 0x303030 | kMenuSemi, g_u32(kMapModelLoads) % 999999u, 500);
    Menu_Number8(260, 210, 6, 1, 0x303030 | kMenuSemi, g_u32(kLoadCounter) % 999999u, 500);

    if (Map_OnPlayerMap(block) && m.map_room == gs.room) {
        const u32 map = m.map_page;
        // Undoes the extra sheet of area 4: map 5 becomes area 4 and map 10 becomes area 9, while
        // maps 0-4 keep their number.
        const u32 area = map > 4 ? map - 1 : map;
        const MapRoom* t = Map_RoomEntry(Room_GlobalIndex(area, m.map_room));
        // A room without a row in the table sends the crosshair to (0, 0).
        const i32 tx = t ? t->x : 0, ty = t ? t->y : 0;
        i32 x = W(block, kMbCrossX), y = W(block, kMbCrossY);
        i32 n = W(block, kMbGlide);
        // Each frame covers the remaining distance divided by the frames left. From 0 to 60 with a
        // count of 3, the count drops to 2 and x moves to 30, then to 1 and x reaches 60. What the
        // division cuts off is made up by the later steps.
        if (n > 0) {
            --n;
            SetW(block, kMbGlide, n);
            // The last glide frame lands on the target rather than dividing by 0.
            if (n > 0) {
                x += (tx - x) / n;
                y += (ty - y) / n;
            } else {
                x = tx;
                y = ty;
            }
            Se_Play(0, 12);
        } else {
            x = tx;
            y = ty;
        }
        // The position is kept in the menu block because the next glide frame starts from it.
        SetW(block, kMbCrossX, x);
        SetW(block, kMbCrossY, y);
        Menu_Number8(250, 42, 4, 1, 0x707000, static_cast<u32>(x), 430);
        Menu_Number8(280, 42, 4, 1, 0x007070, static_cast<u32>(y), 430);
        Menu_Line(0, y, 320, y, 0x707070, 1, 430);
        Menu_Line(x, 48, x, 208, 0x707070, 1, 430);
        const u32 c = Color_Pulse(0x008080, 0x006060, 4);
        // A closed box reaching 5 pixels to each side: around (188, 91) it runs from 183 to 193
        // and from 86 to 96.
        Menu_Line(x - 5, y - 5, x + 5, y - 5, c, 0, 430);
        Menu_Line(x + 5, y - 5, x + 5, y + 5, c, 0, 430);
        Menu_Line(x + 5, y + 5, x - 5, y + 5, c, 0, 430);
        Menu_Line(x - 5, y + 5, x - 5, y - 5, c, 0, 430);
    }

    Menu_Line(16, 52, 304, 52, 0x808080, 1, 450);
    Menu_Line(16, 53, 16, 56, 0x808080, 1, 450);
    Menu_Line(304, 53, 304, 56, 0x808080, 1, 450);
    Menu_Line(16, 204, 304, 204, 0x808080, 1, 450);
    Menu_Line(16, 200, 16, 203, 0x808080, 1, 450);
    Menu_Line(304, 200, 304, 203, 0x808080, 1, 450);
    Menu_Line(0, 48, 320, 48, 0x808080, 0, 450);
    Menu_Line(0, 208, 320, 208, 0x808080, 0, 450);

    // The sheet picture: the left 256 columns from page 21, the rest from page
    // 22; texture coordinates follow the screen positions.
    Sprite(0, 48, 256, 160, 0, 48, 0x7C00, 0x808080, 450);
    Map_ModePacket(21, 450);
    // The strips above and below the sheet are the same picture in a darker colour and a slot of
    // their own. The heights 48, 160 and 32 add up to the 240 lines of the screen.
    Sprite(0, 0, 256, 48, 0, 0, 0x7C00, 0x505050, 800);
    Sprite(0, 208, 256, 32, 0, 208, 0x7C00, 0x505050, 800);
    Map_ModePacket(21, 800);
    // Column 256 starts again at u 0 because the rest of the picture lies on the next page.
    Sprite(256, 48, 64, 160, 0, 48, 0x7C00, 0x808080, 450);
    Map_ModePacket(22, 450);
    Sprite(256, 0, 64, 48, 0, 0, 0x7C00, 0x505050, 800);
    Sprite(256, 208, 64, 32, 0, 208, 0x7C00, 0x505050, 800);
    Map_ModePacket(22, 800);
}

void Map_Arrow(GuestAddr block, i32 x, i32 y) noexcept {
    if (!Map_OnPlayerMap(block)) return;
    const ObjectRecord& p = g_ref<ObjectRecord>(Gs().objects);
    const i32 angle = Map_RoomTurn(false) - p.yaw;
    const GuestAddr work = Scratch_Alloc(64);
    // One 64-byte block holds the angles at 0, the matrix at 8, the input vector at 40 and the
    // result at 48.
    const GuestAddr ang = work, mat = work + 8, vec = work + 40, out = work + 48;
    const i16 a[4] = {0, static_cast<i16>(angle), 0, 0};
    g_write(ang, a, sizeof a);
    RotMatrix(ang, mat);
    // Corners in hundredths of a pixel on the ground plane. At angle 0 they land at (x, y - 20),
    // (x + 5, y + 10) and (x - 5, y + 10), so the tip points up.
    const i16 v[3][3] = {{0, 0, -2000}, {500, 0, 1000}, {-500, 0, 1000}};
    i16 pts[6];
    for (int i = 0; i < 3; ++i) {
        const i16 s[4] = {v[i][0], v[i][1], v[i][2], 0};
        g_write(vec, s, sizeof s);
        ApplyMatrixSV(mat, vec, out);
        pts[2 * i] = static_cast<i16>(x + g_i16(out) / 100);
        // The screen y comes from the third component of the rotated vector, since the turn is
        // about the vertical axis.
        pts[2 * i + 1] = static_cast<i16>(y + g_i16(out + 4) / 100);
    }
    // Overwrites the angles and the start of the matrix, so it must stay after the last corner has
    // been rotated.
    g_write(work, pts, sizeof pts);
    Menu_PolyF3(work, Color_Pulse(0x40C0C0, 0x208080, 4), 430);
    Scratch_Free(64);
    Menu_DrawFrames(0x65F548, x, y, 0, 0, 0x707070, 440);
    Menu_DrawFrames(0x65F550, x, y, 0, 0, 0x007080, 440);
    Menu_DrawFrames(0x65F658, x, y, 0, 0, kMenuSemi, 440);
}

const MapRoom* Map_RoomEntry(u32 g) noexcept {
    // Callers have to test for null; only indices below kMapRoomCount have a row, and reading on
    // would run into the drawer table.
    if (g >= kMapRoomCount) return nullptr;
    return &g_ref<MapRoom>(kMapRooms + 16 * g);
}

void Map_DrawSheet(GuestAddr block) noexcept {
    const u32 map = Mb(block).map_page;
    // A page outside the sheets draws nothing instead of reaching the dispatcher.
    if (map >= kMapCount) return;
    Dispatch(kMapDrawers, kMapCount, map, block, "Map_DrawSheet");
}

// Gives DrawSheet the signature the routine table needs. The sheet number is fixed per drawer and
// not read from map_page.
#define VSN_MAP_DRAWER(Name, index) \
    u32 Name(u32 block) noexcept { \
        DrawSheet(block, index); \
        return 0; \
    }
// The second argument is the sheet index, not the number in the name: from Map_Area5 on it is one
// higher.
VSN_MAP_DRAWER(Map_Area0, 0)
VSN_MAP_DRAWER(Map_Area1, 1)
VSN_MAP_DRAWER(Map_Area2, 2)
VSN_MAP_DRAWER(Map_Area3, 3)
VSN_MAP_DRAWER(Map_Area4, 4)
VSN_MAP_DRAWER(Map_Area4b, 5)
VSN_MAP_DRAWER(Map_Area5, 6)
VSN_MAP_DRAWER(Map_Area6, 7)
VSN_MAP_DRAWER(Map_Area7, 8)
VSN_MAP_DRAWER(Map_Area8, 9)
VSN_MAP_DRAWER(Map_Area9, 10)
#undef VSN_MAP_DRAWER

void Map_DoorColour(GuestAddr door, GuestAddr rect, u32 slot) noexcept {
    const MapDoor& d = g_ref<MapDoor>(door);
    const GameState& gs = Gs();
    // Flag 0 is tested first, so a door that is never locked needs no flag lookup.
    if (d.flag == 0 || Flag_Check(8, d.flag) != 0) {
        Menu_Tile(rect, 0xB03030, 0, slot);
    } else if (d.character != gs.progress.character && Flag_Check(9, d.key) == 0) {
        Menu_Tile(rect, 0x1010D0, 0, slot);
    } else if ((gs.frame_counter & 4) != 0) {
        Menu_Tile(rect, Color_Pulse(0x3030A0, 0x080830, 3), 0, slot);
    }
}

void Map_Key(GuestAddr, i32 x, i32 y) noexcept {
    Text_AsciiZ(kMapTextDoor, x + 10, y - 1, 0x707070, 440);
    Text_AsciiZ(kMapTextLocked, x + 10, y + 7, 0x707070, 440);
    Text_AsciiZ(kMapTextShop, x + 10, y + 15, 0x707070, 440);
    Map_Tile(x, y, 6, 6, 0xB03030, 0, 400);
    Map_Tile(x, y + 8, 6, 6, 0x1010D0, 0, 440);
    ShopMark(x - 3, y + 15);
    // The backing box covers all three rows: with x 212 and y 170 it spans 208 to 304 and 168 to
    // 196.
    Map_Tile(x - 4, y - 2, 96, 28, 0, 1, 440);
}

// Fixes the column at 212, so a sheet without its own key position needs only ly.
void Map_DoorLegend(GuestAddr block, i32 y) noexcept { Map_Key(block, 212, y); }

void Map_Legend(GuestAddr block, i32 x, i32 y) noexcept {
    Menu_DrawFrames(0x65F508, x + 14, y + 1, 0, 0, 0x707070, 500);
    Menu_DrawFrames(0x65F518, x, y + 3, 0, 0, 0x108030 | kMenuSemi, 500);
    Text_Draw(Map_Title(Mb(block).map_page), static_cast<u32>(x + 80), static_cast<u32>(y), 100, 0x707070, 500, 0);
    Menu_Line(x + 60, y + 12, x + 64, y + 16, 0x30C060, 0, 500);
    Menu_Line(x + 64, y + 16, x + 256, y + 16, 0x30C060, 0, 500);
}

void Map_AreaTitle(GuestAddr block) noexcept { Map_Legend(block, 24, 22); }

void Map_TextAt(GuestAddr text, i32 x, i32 y) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    const f32 blank = std::bit_cast<f32>(g_u32(kAsciiWidthBlank));
    // Joins the two stored words into the bits of a double, low word first.
    const f64 half = std::bit_cast<f64>(static_cast<u64>(g_u32(kMapHalf)) |
                                        (static_cast<u64>(g_u32(kMapHalf + 4)) << 32));
    f32 cx = static_cast<f32>(x);
    i32 cy = y;
    // The limit of 1024 characters ends the walk even if the text has no zero byte.
    for (u32 i = 0; i < 1024; ++i) {
        const u32 c = g_u8(text + i);
        if (c == 0) break;
        if (c == '\n') {
            cy += 8;
            cx = static_cast<f32>(x);
        } else if (c == ' ') {
            cx += blank;
        } else {
            // The font starts at '!' and has 16 cells of 16 x 16 to a row. 'A' is 65, so k is 32
            // and the cell lies at u 0, v 32.
            const u32 k = (c - 33) & 0xFF;
            g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(cx), static_cast<i16>(cy), 8, 8};
            Menu_Sprite80(rect, 16 * (k % 16), 16 * (k / 16), kMenuSheetClut, 0x505050, 1, 410);
            // Widths are looked up by the character code itself, not by k. The pen keeps its
            // fraction and only the rectangle is cut to whole pixels, so rounding does not add up
            // along a line.
            cx = static_cast<f32>(cx + std::bit_cast<f32>(g_u32(kAsciiWidths + 4 * c)) - half);
        }
    }
    Scratch_Free(sizeof(GfxRect));
    Menu_DrawFrames(0, 0, 0, 40, 0, 0, 410);  // no frames: only the closing mode packet for page 40
}

// These are the routines whose ids fill kMapDrawers. A further sheet also needs a row in kSheets
// and kMapDoorTables and a higher kMapCount.
VSN_ROUTINE_TABLE(ui_map_sheets, VSN_ROUTINE(Map_Area0), VSN_ROUTINE(Map_Area1), VSN_ROUTINE(Map_Area2),
                  VSN_ROUTINE(Map_Area3), VSN_ROUTINE(Map_Area4), VSN_ROUTINE(Map_Area4b), VSN_ROUTINE(Map_Area5),
                  VSN_ROUTINE(Map_Area6), VSN_ROUTINE(Map_Area7), VSN_ROUTINE(Map_Area8), VSN_ROUTINE(Map_Area9));
