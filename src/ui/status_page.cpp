// The status page: cursor, choice of a screen, the entry list, the
// description and the two chains of dots around the cursor entry.
#include "ui/status_page.h"

#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "world/game_task.h"
#include "world/game_text.h"

namespace {

// Runs one frame of a four-entry chooser: input first, then the panels, list, description and
// dots, so a cursor move shows in the same frame. Choosing an entry writes the next screen and
// step into the menu block, yet the rest of the frame is still drawn. The highlight value and the
// dot phase live in the block too, and carry the animation from frame to frame. For documents and
// the map, the data they need is started here, before their screen first runs.
constexpr u32 kGrey = 0x808080;
constexpr u32 kEntryMemos = 2, kEntryMap = 3;
constexpr i32 kChainDots = 50;


void Shade(i32 x0, i32 y0, i32 x1, i32 y1, u32 c0, u32 c1, u32 c2, u32 c3, u32 slot) noexcept {
    const GuestAddr pts = Scratch_Alloc(16);
    const i16 v[8] = {static_cast<i16>(x0), static_cast<i16>(y0), static_cast<i16>(x1), static_cast<i16>(y0),
                      static_cast<i16>(x0), static_cast<i16>(y1), static_cast<i16>(x1), static_cast<i16>(y1)};
    g_write(pts, v, sizeof v);
    Menu_ShadeQuad(pts, c0, c1, c2, c3, slot);
    Scratch_Free(16);
}

// Red goes in the low byte; the masks keep a component above 255 from spilling into its neighbour.
u32 Rgb(u32 r, u32 g, u32 b) noexcept { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// One chain of dots around the cursor entry, starting at path position phase.
void Chase(i32 cursor, i32 phase) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(20 + 8 * cursor), static_cast<i16>(120 + 16 * cursor), 80, 16};
    // Dot i in i/50 of (250, 250, 0): (5i, 5i, 0).
    Menu_Border(rect, phase, kChainDots, 2, Rgb(250, 250, 0));
    Scratch_Free(sizeof(GfxRect));
}

}  // namespace

VSN_IMAGE_TABLES(ui_status_page) {
    const char* texts[4] = {"Equip and check your weapons.", "Use Recoveries and Items.", "Read Files.",
                            "Look at Map."};
    for (u32 i = 0; i < 4; ++i) {
        const std::vector<u16> u = Menu_TextUnits(texts[i]);
        // Units are two bytes each. The third and fourth addresses lie 24 bytes apart, room for 12
        // units, so a longer third text would run into the fourth.
        b.bytes(kPauseDescriptions[i], u.data(), static_cast<u32>(2 * u.size()));
    }
}

void Menu_PauseScreen(GuestAddr block) noexcept {
    Menu_Header(block);
    Menu_Health(16, 88);
    Menu_Points(128, 88, kGrey);
    if (Mb(block).kind == 0) Menu_Weapons(block, 128, 24, 2);
    Menu_Frame(block);
}

void Pause_Describe(u32 entry) noexcept {
    if (entry >= 4) return;
    Menu_DrawFrames(0x684A40, 96, 196, 13, 0x7C8E, kGrey | kMenuSemi, 3);
    Menu_DrawFrames(0x684B60, 232, 196, 13, 0x7C8E, kGrey | kMenuSemi, 3);
    // The fixed letter count of 100 shows the whole line at once, where the pick-up screen passes
    // a growing count.
    Text_Draw(kPauseDescriptions[entry], 32, 197, 100, 0x707070, 100, 0);
}

void Menu_PauseList(GuestAddr block) noexcept {
    const MenuBlock& m = Mb(block);
    const i32 v = m.anim_value;
    for (i32 i = 0; i < 4; ++i) {
        const i32 y = 120 + 16 * i;
        const bool lit = i == m.cursor;
        const u32 h = static_cast<u32>(v / 2);
        const u32 caption = lit ? Rgb(h, h + 32, h) : Rgb(0, 32, 0);
        Menu_DrawFrames(0x684FC0 + 8u * static_cast<u32>(i), 20 + 8 * i, y, 12, kMenuDigitClut, caption, 2);
        const u32 outer = Rgb(0, 32, 0);
        // Over v = 0 to 250 the lit entry's inner colour goes from (20, 109, 86) to (82, 234,
        // 148), and its caption from (0, 32, 0) to (125, 157, 125).
        const u32 inner = lit ? Rgb(static_cast<u32>(v / 4 + 20), static_cast<u32>(v / 2 + 109),
                                    static_cast<u32>(v / 4 + 86))
                              : Rgb(47, 95, 43);
        // Two quads meet at x = 60 + 8i with the inner colour on the shared edge, so each bar is
        // brightest in the middle.
        Shade(16 + 8 * i, y, 60 + 8 * i, y + 16, outer, inner, outer, inner, 100);
        Shade(60 + 8 * i, y, 104 + 8 * i, y + 16, inner, outer, inner, outer, 100);
    }
}

u32 Screen_Pause(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    GameState& gs = Gs();
    if ((m.pad & (kPadUp | kPadDown)) != 0) {
        Se_Play(0, 0);
        // Restarts the highlight, so the newly chosen entry brightens from the bottom of its
        // range.
        m.anim_value = 0;
        m.anim_speed = 0;
        if ((m.pad & kPadUp) != 0) m.cursor = m.cursor == 0 ? 3 : static_cast<u8>(m.cursor - 1);
        else m.cursor = m.cursor >= 3 ? 0 : static_cast<u8>(m.cursor + 1);
    } else {
        // Buttons are looked at only in a frame without up or down, and cancel wins over confirm.
        const u16 pressed = g_u16(kPad1Pressed);
        if ((pressed & kPadCancel) != 0) {
            m.screen = kScreenClose;
            m.anim_value = 0;
            m.step = 0;
        } else if ((pressed & kPadConfirm) != 0) {
            m.anim_value = 250;
            m.anim_speed = 250;
            // Keeps the screen number within 1 to 4, equipment to map, since it is the cursor plus
            // one.
            if (m.cursor > 3) m.cursor = 0;
            m.screen = static_cast<u8>(m.cursor + 1);
            m.step = 0;
            m.work[1] = 0;
            Se_Play(0, 2);
            if (m.cursor == kEntryMemos) {
                // The mark remembers which data was started last; coming back to the same screen
                // then skips the load.
                if (gs.screen_data_mark != 3) {
                    Game_Start(3);
                    gs.screen_data_mark = 3;
                }
            } else if (m.cursor == kEntryMap) {
                const u32 room = gs.room;
                const u32 p = Area_SoundArea(gs.stage, room);
                m.map_page = static_cast<u8>(p);
                // Area page p uses p + 5 both as map mode and as data mark, so page 2 gives 7.
                m.map_mode = static_cast<u8>(p + 5);
                m.map_room = static_cast<u8>(room);
                if (gs.screen_data_mark != static_cast<u8>(p + 5)) {
                    Pause_LoadScreen();
                    Game_Start(p + 5);
                    gs.screen_data_mark = static_cast<u8>(p + 5);
                }
            }
        }
    }

    Menu_PauseScreen(block);
    Menu_PauseList(block);

    // Value grows by a speed that itself grows by 3: after a move it reads 0, 3, 9, 18 and so on,
    // reaching 234 in the 13th frame and being held at 250 from the 14th. The speed stops growing
    // there, so neither word can overflow.
    m.anim_value = static_cast<i16>(m.anim_value + m.anim_speed);
    if (m.anim_value < 251) m.anim_speed = static_cast<i16>(m.anim_speed + 3);
    else m.anim_value = 250;

    Pause_Describe(m.cursor);

    // The phase runs from 0 to 100 and the second chain sits 50 further on, so Menu_Border is
    // given phases up to 150.
    if (++m.chase > 100) m.chase = 0;
    Chase(m.cursor, m.chase);
    Chase(m.cursor, m.chase + kChainDots);
    return 0;
}

VSN_ROUTINE_TABLE(ui_status_page, VSN_ROUTINE(Screen_Pause));
