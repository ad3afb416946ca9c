// The map detail view: loading the room picture, zooming in and out, the
// scroll, the player's mark, the room's doors and overlays, and the window
// that clips them.
#include "ui/map_detail.h"

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/map_screen.h"
#include "ui/map_sheets.h"
#include "ui/menu_draw.h"
#include "world/area_tables.h"
#include "world/door_scene.h"
#include "world/game_task.h"
#include "world/game_text.h"

namespace {

// Any of these bits held keeps Map_Zoom in its scroll branch, where the cancel button isn't read.
constexpr u16 kDirections = kPadUp | kPadRight | kPadDown | kPadLeft;
// The whole window shares one ordering slot, so the order in which packets are linked decides what
// covers what.
constexpr u32 kSlot = 200;
// The limits are the window centre (88, 130) plus or minus 57, which keeps the 255-pixel picture
// over the whole 140-pixel window. At x = 31 the picture spans -97 to 158 and ends exactly at the
// window's right edge; at x = 145 it starts at 17, one pixel left of the window.
constexpr i32 kMinX = 31, kMaxX = 145, kMinY = 73, kMaxY = 187;

i16 W(GuestAddr block, u32 off) noexcept { return g_i16(block + off); }
void SetW(GuestAddr block, u32 off, i32 v) noexcept { g_set_u16(block + off, static_cast<u16>(v)); }
i32 Clamp(i32 v, i32 lo, i32 hi) noexcept { return v < lo ? lo : v > hi ? hi : v; }

u32 PlayerRoom() noexcept { return Room_GlobalIndex(Gs().stage, Gs().room); }
const ObjectRecord& Player() noexcept { return g_ref<ObjectRecord>(Gs().objects); }

// (x, 0, z) turned about the vertical axis by angle.
void TurnY(i32 angle, i32 x, i32 z, i32& ox, i32& oz) noexcept {
    const GuestAddr work = Scratch_Alloc(64);
    const GuestAddr ang = work, mat = work + 8, vec = work + 40, out = work + 48;
    const i16 a[4] = {0, static_cast<i16>(angle), 0, 0};
    g_write(ang, a, sizeof a);
    RotMatrix(ang, mat);
    const i16 v[4] = {static_cast<i16>(x), 0, static_cast<i16>(z), 0};
    g_write(vec, v, sizeof v);
    ApplyMatrixSV(mat, vec, out);
    ox = g_i16(out);
    oz = g_i16(out + 4);
    Scratch_Free(64);
}

// The picture's page: the overlay picture (102) replaces the base one (7) on
// the floors named per room.
u32 PicturePage(u16 code, i32 floor) noexcept {
    switch (code) {
        case 0x0402: return floor != 4 ? 102 : 7;
        case 0x0603: return floor != 1 ? 102 : 7;
        case 0x0700:
        case 0x0705: return floor != 0 ? 102 : 7;
        case 0x0703:
        case 0x0704: return floor > 2 ? 102 : 7;
        case 0x0706: return floor >= 5 ? 102 : 7;
        default: return 7;
    }
}

// The scroll position is the picture's centre, hence the 128 taken off each axis. The page packet
// is linked after the sprite so that it is drawn first and the sprite samples the right page.
void Picture(GuestAddr block, u32 tpage) noexcept {
    const GuestAddr r = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(r) = GfxRect{static_cast<i16>(W(block, kMbScrollX) - 128),
                                static_cast<i16>(W(block, kMbScrollY) - 128), 255, 255};
    Menu_Sprite(r, 0, 0, 0x7D00, 0x808080, 0, kSlot);
    Scratch_Free(sizeof(GfxRect));
    Map_ModePacket(tpage, kSlot);
}

// The base picture is linked last and so lies beneath the extra pieces. Moving that call up would
// cover them.
void Overlays(GuestAddr block) noexcept {
    const u16 code = Gs().room_word;
    const i32 floor = Player().floor_layer;
    const i32 sx = W(block, kMbScrollX), sy = W(block, kMbScrollY);
    if (code == 0x0503) {
        static constexpr i32 kOffsets[9] = {-46, -36, -27, -18, -9, 0, 9, 18, 27};
        for (i32 i = 0; i < 9; ++i) {
            // A set flag hides its piece. The flags run backwards: piece 0 at offset -46 tests
            // flag 24, piece 8 at offset 27 tests flag 16.
            if (Flag_Check(7, static_cast<u32>(24 - i)) != 0) continue;
            const GuestAddr list = (i == 0 || i == 8) ? 0x65FC90 : 0x65FC98;
            Menu_DrawFrames(list, sx - 6, sy + kOffsets[i], 0, 0x7D00, 0x808080, kSlot);
        }
    } else if (code == 0x0808 && Flag_Check(6, 25) != 0) {
        // PicturePage gives 7 for this room, so page 102 is laid over the base picture here
        // instead of replacing it.
        Picture(block, 102);
    }
    Picture(block, PicturePage(code, floor));
}

// While the direction is held, a second mark appears a few pixels further out. It is linked after
// the first and therefore lies under it.
void ScrollMark(GuestAddr list, i32 x, i32 y, i32 ox, i32 oy, bool held) noexcept {
    Menu_DrawFrames(list, x, y, 0, 0, Color_Pulse(0x0080C0, 0x004060, 3), kSlot);
    if (held) Menu_DrawFrames(list, ox, oy, 0, 0, Color_Pulse(0x0000C0, 0x000060, 3), kSlot);
}

}  // namespace

u32 Map_ZoomLoad(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Map_DrawSheet(block);
    const u32 g = PlayerRoom();
    // The menu start clears +0x61 to 0, which is also room 0's index: room 0
    // always queues its picture. A request the busy loader refuses is asked
    // again next frame.
    if (g == 0 || m.cleared61 != g) {
        if (Map_LoadPage(g) == 0) return 0;
        // Remembered only once the request is accepted, so zooming again in the same room skips
        // the load.
        m.cleared61 = static_cast<u8>(g);
    }
    m.step = 5;
    return 0;
}

// Holds the sheet on screen until the loader is idle, then clears the zoom and sub-step so that
// Map_Zoom begins with its growing phase.
u32 Map_ZoomWait(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Map_DrawSheet(block);
    if (File_IsBusy() != 0) return 0;
    SetW(block, kMbZoom, 0);
    m.step = 6;
    m.sub_step = 0;
    return 0;
}

// The position is turned into the picture's orientation, scaled, and added to the current scroll,
// so the result is valid only for the scroll values set at the time of the call.
void Map_Locate(GuestAddr block, i32 facing, i32 x, i32 z, i32 c, i32 d, GuestAddr out) noexcept {
    const i32 r = Map_RoomTurn(true);
    i32 px = 0, pz = 0;
    TurnY(r, x, z, px, pz);
    if (c == 0) c = 1;  // rooms with a detail view always have a divisor
    // Multiplying before dividing keeps precision: px = 300, d = 1, c = 200 gives 20400 / 200 =
    // 102, while dividing first would give 68. The vertical axis is subtracted because z grows
    // upwards on the picture.
    const i32 mx = W(block, kMbScrollX) + d * px * 68 / c;
    const i32 my = W(block, kMbScrollY) - d * pz * 68 / c;
    // The corners are in hundredths of a pixel. When the total turn is zero, the tip lies 10
    // pixels above the mark and the base corners 3 pixels to each side and 3 above.
    static constexpr i16 kTri[3][2] = {{0, -1000}, {300, -300}, {-300, -300}};
    for (int i = 0; i < 3; ++i) {
        i32 vx = 0, vz = 0;
        TurnY(-facing - r, kTri[i][0], kTri[i][1], vx, vz);
        g_set_u16(out + 4 * i, static_cast<u16>(mx + vx / 100));
        g_set_u16(out + 4 * i + 2, static_cast<u16>(my + vz / 100));
    }
    g_set_u16(out + 12, static_cast<u16>(mx));
    g_set_u16(out + 14, static_cast<u16>(my));
}

// Door positions are picture coordinates and take the same -128 offset as Picture, so doors scroll
// with it. One rectangle is rewritten for each door drawn.
void Map_Doors(GuestAddr block) noexcept {
    const u16 code = Gs().room_word;
    const i32 floor = Player().floor_layer;
    const i32 sx = W(block, kMbScrollX), sy = W(block, kMbScrollY);
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    for (u32 i = 0; i < kMapDetailDoorCount; ++i) {
        const GuestAddr d = kMapDetailDoors + 16 * i;
        const MapDoor& door = g_ref<MapDoor>(d);
        const u16 dc = static_cast<u16>(door.room | (door.area << 8));
        if (dc != code) continue;
        // On these floors the room's doors are left out altogether.
        if (code == 0x0603 && floor == 5) continue;
        if (code == 0x0705 && floor == 0) continue;
        if (code == 0x0706 && floor < 5) continue;
        g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(sx + door.x - 128), static_cast<i16>(sy + door.y - 128), door.w,
                                       door.h};
        Map_DoorColour(d, rect, kSlot);
    }
    Scratch_Free(sizeof(GfxRect));
}

void Map_ZoomDraw(GuestAddr block) noexcept {
    const MenuBlock& m = Mb(block);
    const GameState& gs = Gs();
    const i32 z = W(block, kMbZoom);
    // The zoom runs from 0 to 70, so the brightest grey below is 3 * 70 = 210. A zoom above 85
    // would overflow a byte and carry into the next colour channel.
    const u32 zc = static_cast<u32>(z) & 0xFF;

    // Within a slot the packet linked last is drawn first: the window's area
    // goes in last so it opens the clipped part, and the full-screen area
    // linked before the clipped part closes it ahead of the name and bands.
    Text_Draw(Room_Name(gs.stage, gs.room), 18, 28, 256, (2 * zc) * 0x010101u, kSlot, 0);
    Menu_Line(16, 44, 304, 44, (2 * zc) * 0x010000u, 0, kSlot);
    Map_Tile(0, 0, 320, 47, (3 * zc) * 0x010101u, 3, kSlot);
    Map_Tile(0, 209, 320, 31, (3 * zc) * 0x010101u, 3, kSlot);
    Menu_DrawArea(0, 0, 320, 240, kSlot);

    // The contents appear only at full size; while the window grows or shrinks it shows just the
    // black tile.
    if (z == 70) {
        const u16 held = g_u16(kPad1Held);
        const i32 sx = W(block, kMbScrollX), sy = W(block, kMbScrollY);
        // Each mark disappears when its axis reaches the limit in that direction, matching the
        // clamps in Map_Zoom.
        if (sy > kMinY) ScrollMark(0x685068, 80, 189, 80, 193, (held & kPadDown) != 0);
        if (sy < kMaxY) ScrollMark(0x685070, 80, 63, 80, 59, (held & kPadUp) != 0);
        if (sx > kMinX) ScrollMark(0x6850C0, 146, 120, 151, 120, (held & kPadRight) != 0);
        if (sx < kMaxX) ScrollMark(0x685CD8, 22, 120, 17, 120, (held & kPadLeft) != 0);
        for (i32 x = 8; x <= 304; x += 8) Menu_Line(x, 0, x, 240, 0x303030, 1, kSlot);
        for (i32 y = 8; y <= 224; y += 8) Menu_Line(0, y, 320, y, 0x303030, 1, kSlot);

        const MapRoom* e = Map_RoomEntry(PlayerRoom());
        const ObjectRecord& p = Player();
        const GuestAddr out = Scratch_Alloc(16);
        // Without a map entry, the multiplier 0 puts the mark at the scroll position itself.
        Map_Locate(block, p.yaw, p.x, p.z, e ? e->divisor : 1, e ? e->multiplier : 0, out);
        Menu_DrawFrames(0x65F570, g_i16(out + 12), g_i16(out + 14), 0, 0, Color_Pulse(0xA0A0A0, 0x606060, 5), kSlot);
        Menu_PolyF3(out, Color_Pulse(0x40C0C0, 0x208080, 4), kSlot);
        Scratch_Free(16);
        Map_Doors(block);
        Overlays(block);
    }
    // Linked after the contents, so it is drawn before them as the window's background.
    Map_Tile(0, 0, 320, 240, 0, 0, kSlot);

    const MapRoom* e = Map_RoomEntry(PlayerRoom());
    const i32 mx = e ? e->x : 18, my = e ? e->y : 60;
    // The corner slides from the room's spot on the sheet to (18, 60) while the size grows to 140.
    // With a spot at x = 158, zoom 35 gives 158 - 70 = 88 and a width of 70. Without an entry, the
    // corner stays fixed at (18, 60).
    const i32 left = mx - z * (mx - 18) / 70, top = my - z * (my - 60) / 70;
    Menu_DrawArea(left, top, 2 * z, 2 * z, kSlot);
    (void)m;
}

// Sub-step 0 grows the window, 1 scrolls and 2 shrinks it. Drawing comes before the update, so a
// new zoom or scroll value shows on the next frame.
u32 Map_Zoom(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Map_DrawSheet(block);
    Map_ZoomDraw(block);
    i32 z = W(block, kMbZoom);
    if (m.sub_step == 0) {
        GameState& gs = Gs();
        gs.tint[0] = gs.tint[1] = gs.tint[2] = 128;
        gs.tint_extra[0] = gs.tint_extra[1] = 0;
        z += 4;
        // Steps of 4 go from 68 to 72, so the value is pinned to exactly 70, which Map_ZoomDraw
        // tests for.
        if (z >= 71) {
            z = 70;
            m.sub_step = 1;
            // The scroll must be centred before Map_Locate runs, because the next lines measure
            // how far the player's mark lies from the window centre.
            SetW(block, kMbScrollX, 88);
            SetW(block, kMbScrollY, 130);
            const MapRoom* e = Map_RoomEntry(PlayerRoom());
            const ObjectRecord& p = Player();
            const GuestAddr out = Scratch_Alloc(16);
            Map_Locate(block, p.yaw, p.x, p.z, e ? e->divisor : 1, e ? e->multiplier : 0, out);
            // Moves the picture by the opposite of that distance. A mark at x = 120 gives a scroll
            // of 56 and lands on 88; one at 200 gives -24, is clamped to 31, and is drawn at 143.
            const i32 sx = 88 + (88 - g_i16(out + 12)), sy = 130 + (130 - g_i16(out + 14));
            Scratch_Free(16);
            SetW(block, kMbScrollX, Clamp(sx, kMinX, kMaxX));
            SetW(block, kMbScrollY, Clamp(sy, kMinY, kMaxY));
        }
        SetW(block, kMbZoom, z);
    } else if (m.sub_step == 1) {
        Menu_Line(17, 59, 159, 59, 0x806060, 0, 190);
        Menu_Line(159, 59, 159, 201, 0x806060, 0, 190);
        Menu_Line(159, 201, 17, 201, 0x806060, 0, 190);
        Menu_Line(17, 201, 17, 59, 0x806060, 0, 190);
        const u16 held = g_u16(kPad1Held);
        if ((held & kDirections) != 0) {
            const i32 sx = W(block, kMbScrollX), sy = W(block, kMbScrollY);
            i32 nx = sx, ny = sy;
            if (held & kPadDown) ny -= 3;
            if (held & kPadUp) ny += 3;
            if (held & kPadRight) nx -= 3;
            if (held & kPadLeft) nx += 3;
            nx = Clamp(nx, kMinX, kMaxX);
            ny = Clamp(ny, kMinY, kMaxY);
            SetW(block, kMbScrollX, nx);
            SetW(block, kMbScrollY, ny);
            // At a limit nothing moves, so holding the direction is silent.
            if (nx != sx || ny != sy) Se_Play(0, 12);
        } else if ((g_u16(kPad1Pressed) & kPadCancel) != 0) {
            m.sub_step = 2;
            Se_Play(0, 13);
        }
    } else {
        z -= 4;
        // The last step goes from 2 to -2, so zero is forced before returning to Map_View, step 1.
        if (z <= 0) {
            m.step = 1;
            m.sub_step = 0;
            z = 0;
        }
        SetW(block, kMbZoom, z);
    }
    return 0;
}

VSN_ROUTINE_TABLE(ui_map_detail, VSN_ROUTINE(Map_ZoomLoad), VSN_ROUTINE(Map_ZoomWait), VSN_ROUTINE(Map_Zoom));
