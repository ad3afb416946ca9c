// The map screen: set-up, the sheet view and its flips, the loads of other
// sheets, the interference screen and the way back to the status page.
#include "ui/map_screen.h"

#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/map_sheets.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "world/area_tables.h"
#include "world/game_task.h"
#include "world/game_text.h"

namespace {


// Filled in when the image tables below are built, and zero until then.
GuestAddr g_text_detail = 0, g_text_none = 0, g_text_hint26 = 0, g_text_hint27 = 0;

i16 W(GuestAddr block, u32 off) noexcept { return g_i16(block + off); }
void SetW(GuestAddr block, u32 off, i32 v) noexcept { g_set_u16(block + off, static_cast<u16>(v)); }

// The line grid behind the screen: every 16 pixels, semi-transparent.
void Grid(u32 colour, u32 slot) noexcept {
    for (i32 x = 16; x <= 288; x += 16) Menu_Line(x, 0, x, 240, colour, 1, slot);
    for (i32 y = 16; y <= 224; y += 16) Menu_Line(0, y, 320, y, colour, 1, slot);
}

// The player's global room index and its map entry.
u32 PlayerRoom() noexcept { return Room_GlobalIndex(Gs().stage, Gs().room); }
// A divisor of 0 marks a room that has an entry but no detail view.
bool PlayerHasDetail() noexcept {
    const MapRoom* e = Map_RoomEntry(PlayerRoom());
    return e != nullptr && e->divisor != 0;
}

bool Owned(u32 map) noexcept { return Flag_Check(11, kMapOwnedFirst + map) != 0; }

}  // namespace

VSN_IMAGE_TABLES(ui_map_screen) {
    // The position in this list is the step number that the routines write to m.step: 1 is the
    // sheet view, 4 to 6 the zoom, 7 the interference screen and 8 the way out. Reordering it
    // means changing those numbers everywhere.
    b.ids(kMapSteps, {rid::Map_Init, rid::Map_View, rid::Map_Other, rid::Map_Shown, rid::Map_ZoomLoad,
                      rid::Map_ZoomWait, rid::Map_Zoom, rid::Map_None, rid::Map_Back});
    auto text = [&b](std::vector<u16> u) {
        // The text is made of 16-bit units, so the byte length is twice the unit count.
        return b.pool_string(std::string_view(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
    };
    g_text_detail = text(Menu_TextUnits("Detail"));
    g_text_none = text(Menu_TextUnits("Due to radio wave interference,\nyou can't receive the map."));
    g_text_hint26 = text({26, kGameTextEndUnit});
    g_text_hint27 = text({27, kGameTextEndUnit});
}

GuestAddr Map_TextDetail() noexcept { return g_text_detail; }
GuestAddr Map_TextInterference() noexcept { return g_text_none; }

// Counts the owned maps beyond the first: two owned give 1, none gives -1. Map_View allows
// flipping only when the result is above zero.
i32 Map_CountAreas() noexcept {
    i32 n = 0;
    for (u32 m = 0; m < kMapCount; ++m) n += Owned(m) ? 1 : 0;
    return n - 1;
}

// Searches upwards from the shown map and then wraps to the start. With maps 1 and 4 owned and 4
// shown, the first loop finds nothing and the second returns 1. If no other map is owned, the
// shown one comes back.
u32 Map_NextArea(GuestAddr block) noexcept {
    const u32 shown = Mb(block).map_page;
    for (u32 m = shown + 1; m < kMapCount; ++m)
        if (Owned(m)) return m;
    for (u32 m = 0; m < shown && m < kMapCount; ++m)
        if (Owned(m)) return m;
    return shown;
}

u32 Map_PrevArea(GuestAddr block) noexcept {
    const u32 shown = Mb(block).map_page;
    // The counter is signed so that the loop can end below zero; with map 0 shown it doesn't run,
    // and the search wraps to the highest map.
    for (i32 m = static_cast<i32>(shown) - 1; m >= 0; --m)
        if (Owned(static_cast<u32>(m))) return static_cast<u32>(m);
    for (i32 m = static_cast<i32>(kMapCount) - 1; m > static_cast<i32>(shown); --m)
        if (Owned(static_cast<u32>(m))) return static_cast<u32>(m);
    return shown;
}

u32 Screen_Map(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    g_set_u32(kFrameDividerWord, 2);
    Grid(0x204020, 780);
    // The interference screen shows its own message, so the hint line is left out there.
    if (m.step != 7) {
        Text_Draw(g_text_hint27, 134, 216, 1, 0x404040, 2, 0);
        if (m.step == 6 || m.kind != kMenuMapFound) Menu_DrawFrames(0x685040, 152, 219, 0, 0, 0x68C040 | kMenuSemi, 2);
        else Menu_DrawFrames(0x6850B8, 154, 219, 0, 0, 0x68C040 | kMenuSemi, 2);
    }
    return Dispatch(kMapSteps, kMapStepCount, m.step, block, "Screen_Map");
}

u32 Map_Init(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    GameState& gs = Gs();
    gs.tint[0] = gs.tint[1] = gs.tint[2] = 128;
    gs.tint_extra[0] = gs.tint_extra[1] = 0;
    // Step 0 is repeated each frame until the loader is idle; nothing below runs before then.
    if (File_IsBusy() != 0) return 0;
    SetW(block, kMbCrossX, 4);
    SetW(block, kMbCrossY, 52);
    SetW(block, kMbZoom, 0);
    SetW(block, kMbHeld94, 0);
    SetW(block, kMbGlide, 30);
    const MapRoom* e = Map_RoomEntry(PlayerRoom());
    // A room with no map entry, or with an entry whose list is 0, leads to the interference
    // screen.
    m.step = (e != nullptr && e->list != 0) ? 1 : 7;
    return 0;
}

u32 Map_View(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Map_DrawSheet(block);
    const u16 pressed = g_u16(kPad1Pressed);
    bool flipped = false;
    if (Map_CountAreas() > 0) {
        // Bit 3 of the frame counter makes the arrows blink: eight counts shown, eight hidden.
        if ((Gs().frame_counter & 8) != 0) {
            const GuestAddr pts = Scratch_Alloc(12);
            const i16 a[6] = {288, 108, 304, 120, 288, 132};
            g_write(pts, a, sizeof a);
            Menu_PolyF3(pts, 0x0070C0 | kMenuSemi, 100);
            const i16 c[6] = {16, 120, 32, 108, 32, 132};
            g_write(pts, c, sizeof c);
            Menu_PolyF3(pts, 0x0070C0 | kMenuSemi, 100);
            Scratch_Free(12);
        }
        u32 next = m.map_page;
        // Right wins when both directions are pressed in the same frame.
        if ((pressed & kPadRight) != 0) {
            Se_Play(0, 13);
            next = Map_NextArea(block);
            flipped = true;
        } else if ((pressed & kPadLeft) != 0) {
            Se_Play(0, 13);
            next = Map_PrevArea(block);
            flipped = true;
        }
        if (flipped) {
            // The mode is the page number plus 5, so page 3 is stored as 8; Map_Other takes the 5
            // off again.
            m.map_mode = static_cast<u8>(5 + next);
            m.step = 2;
            SetW(block, kMbZoom, 0);
            SetW(block, kMbHeld94, 0);
        }
    }
    // Zooming needs both a detail view for the player's room and the sheet that the player is on,
    // since another sheet may be showing after a flip.
    const bool detail = PlayerHasDetail() && Map_OnPlayerMap(block);
    // A flip has already set step 2, so cancel and confirm are ignored in that frame to keep them
    // from overwriting it.
    if (!flipped) {
        if ((pressed & kPadCancel) != 0) {
            m.step = 8;
        } else if ((pressed & kPadConfirm) != 0 && detail) {
            m.step = 4;
            Se_Play(0, 14);
        }
    }
    if (detail) {
        Text_Draw(g_text_hint26, 24, 34, 1, 0x808080, 2, 0);
        Text_Draw(g_text_detail, 40, 34, 100, 0x707070, 500, 0);
    }
    return 0;
}

// The page number changes here and not in Map_View, so the flip frame still draws the old sheet.
// Step 3 then passes straight back to the view.
u32 Map_Other(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Game_Start(m.map_mode);
    Gs().screen_data_mark = m.map_mode;
    m.map_page = static_cast<u8>(m.map_mode - 5);
    m.step = 3;
    return 0;
}

u32 Map_Shown(u32 block) noexcept {
    Mb(block).step = 1;
    return 0;
}

u32 Map_None(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    for (int i = 0; i < 100; ++i) {
        // Gives 0 to 14, that is, a shift of -8 to 6 pixels; 8 would mean no shift and is skipped.
        const u32 s = (Rand8() & 0xFF) % 15;
        const u32 r = Rand8() & 0xFF;
        // Folds 239 to 255 back onto rows 0 to 16, so the row stays within 0 to 238.
        const i32 y = r < 239 ? static_cast<i32>(r) : static_cast<i32>(r) - 239;
        if (s != 8) Menu_ShiftLine(static_cast<i32>(s) - 8, y, 1);
    }
    i32 p = W(block, kMbBand);
    // The band moves down 2 pixels on odd frame counts only and wraps after row 238.
    if ((Gs().frame_counter & 1) != 0) p = (p + 2) % 239;
    SetW(block, kMbBand, p);
    // Up to 139 the 100-row band fits above row 239. Beyond that it is split between bottom and
    // top: at 200, 39 rows lie at the bottom and 61 at the top, still 100 in all.
    if (p < 140) {
        Map_Tile(0, p, 320, 100, 0x101010, 1, 600);
        Menu_ShiftLine(1, p, 100);
    } else {
        Map_Tile(0, p, 320, 239 - p, 0x101010, 2, 600);
        Map_Tile(0, 0, 320, p - 139, 0x101010, 2, 600);
        Menu_ShiftLine(1, p, 239 - p);
        Menu_ShiftLine(1, 0, p - 139);
    }
    Text_Draw(g_text_none, static_cast<u32>(Text_Left(g_text_none)), 100, 256, 0x707070, 2, 0);
    if ((g_u16(kPad1Pressed) & (kPadConfirm | kPadCancel)) != 0) m.step = 8;
    Menu_Frame(block);
    return 0;
}

u32 Map_Back(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // When the menu was opened for a found map, it closes altogether, without the sound or the
    // return to the status page.
    if (m.kind == kMenuMapFound) {
        g_set_u32(block, kMenuWordClose);
        m.kind = 0;
        return 0;
    }
    Se_Play(0, 13);
    m.screen = kScreenStatus;
    // Both counters are cleared along with the screen change, so the status page starts from its
    // first step.
    m.step = 0;
    m.sub_step = 0;
    g_set_u32(kFrameDividerWord, 0);
    return 0;
}

// The three zoom routines in the step table are registered in map_detail.cpp, not here.
VSN_ROUTINE_TABLE(ui_map_screen, VSN_ROUTINE(Screen_Map), VSN_ROUTINE(Map_Init), VSN_ROUTINE(Map_View),
                  VSN_ROUTINE(Map_Other), VSN_ROUTINE(Map_Shown), VSN_ROUTINE(Map_None), VSN_ROUTINE(Map_Back));
