// The scrolling list both the key-item and the document pages draw.
#include "ui/scroll_list.h"

#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/menu_block.h"
#include "ui/hud.h"
#include "ui/menu_draw.h"

namespace {

// Shows a window of at most six entries over a longer list of owned ids. The state is a row inside
// the window and the number of owned entries before it: List_Scroll moves these two, List_Page
// turns the second into the ids of the visible rows, and List_Draw paints from the cursor, page
// and count held in the menu block. List_Draw does not read the owned flags, so the page must be
// filled again after the window moves, or the labels no longer match the row numbers.
constexpr u32 kGrey = 0x808080, kBlue = 0x2060C0, kCursorBlue = 0x1060C0;
constexpr u32 kLineColour = 0x75E533;
constexpr u32 kFramePage = 13;
constexpr u16 kFrameClut = 0x7C8E;

// Colours carry red in the low byte, so 0x2060C0 is red 192, green 96, blue 32.
void Frames(GuestAddr list, i32 x, i32 y, u32 colour = kGrey, u32 slot = 2) noexcept {
    Menu_DrawFrames(list, x, y, kFramePage, kFrameClut, colour, slot);
}

// A shaded bar from (x0, y0) to (x1, y1): left colour on the left corners.
void Bar(i32 x0, i32 y0, i32 x1, i32 y1, u32 left, u32 right) noexcept {
    const GuestAddr pts = Scratch_Alloc(16);
    // Corner order is top left, top right, bottom left, bottom right, so the two colours alternate
    // in the call below.
    const i16 q[8] = {static_cast<i16>(x0), static_cast<i16>(y0), static_cast<i16>(x1), static_cast<i16>(y0),
                      static_cast<i16>(x0), static_cast<i16>(y1), static_cast<i16>(x1), static_cast<i16>(y1)};
    g_write(pts, q, sizeof q);
    Menu_ShadeQuad(pts, left, right, left, right, 10);
    Scratch_Free(16);
}

}  // namespace

bool List_Scroll(u16 pad, u8& row, u8& first, u32 count) noexcept {
    const u8 row0 = row, first0 = first;
    // Signed on purpose: an empty list gives last = -1 and a short one a negative limit for first,
    // so neither can move down. With 8 entries, row stops at 5 and first at 2.
    const i32 last = count < kListRows ? static_cast<i32>(count) - 1 : static_cast<i32>(kListRows) - 1;
    if ((pad & kPadUp) != 0) {
        if (row > 0) --row;
        else if (first > 0) --first;
    } else if ((pad & kPadDown) != 0) {
        if (static_cast<i32>(row) < last) ++row;
        else if (static_cast<i32>(first) < static_cast<i32>(count) - static_cast<i32>(kListRows)) ++first;
    }
    const bool moved = row != row0 || first != first0;
    if (moved) Se_Play(0, 0);
    return moved;
}

// With 80, 83 and 90 owned and skip 1, the page becomes 83, 90, 0, 0, 0, 0. Ids must fit a byte,
// and id 0 would look like an empty row.
void List_Page(u32 first_id, u32 end_id, u32 skip, u8* page) noexcept {
    for (u32 k = 0; k < kListRows; ++k) page[k] = 0;
    u32 n = 0, skipped = 0;
    for (u32 id = first_id; id < end_id && n < kListRows; ++id) {
        if (Flag_Check(kFlagGroupItems, id) == 0) continue;
        if (skipped < skip) {
            ++skipped;
            continue;
        }
        page[n++] = static_cast<u8>(id);
    }
}

void List_Frames(bool documents, i32 corner_x, i32 lower_y) noexcept {
    Frames(0x6857B0, 28, 24, kBlue);
    Frames(0x6857C0, documents ? 104 : 140, 24, kBlue);
    Frames(0x6857C8, corner_x, 40, kBlue);
    Frames(0x6857D0, 36, 24, kBlue);
    if (documents) Frames(0x685400, 58, 29);
    else Frames(0x685408, 60, 29);
    Frames(0x685080, 136, 36);
    Frames(0x6857D8, 88, 56);
    Frames(0x6858D8, 224, 56);
    Frames(0x685858, 88, lower_y);
    Frames(0x685958, 224, lower_y);
}

void List_Draw(GuestAddr block, bool documents, ListLabel label) noexcept {
    MenuBlock& m = Mb(block);
    const u32 row = documents ? m.memo_cursor : m.key_cursor;
    const u32 first = documents ? m.memo_first : m.key_skip;
    const u32 count = documents ? m.memo_count : m.key_count;
    const u8* page = documents ? m.memo_page : m.key_page;

    if (documents || m.step == 6) {
        Frames(0x6853F0, 214, 33);
        Menu_LineFlatSemi(204, 32, 256, 32, kLineColour, 2);
        Menu_LineFlatSemi(204, 48, 256, 48, kLineColour, 2);
    }
    List_Frames(documents, 52, 174);
    Menu_Number11(documents ? 85 : 120, 27, 2, 1, kGrey, first + row + 1, 2);
    for (u32 k = 0; k < 6; ++k) {
        // Fades the copies from 0x808080 at k = 0 to 0x303030 at k = 5, one run stepping right and
        // the other left.
        const u32 c = (0x808000 - 0x101000 * k) | (128 - 16 * k);
        Frames(0x685060, 104 + 5 * static_cast<i32>(k), 44, c | kMenuSemi);
        Frames(0x685028, 192 - 5 * static_cast<i32>(k), 36, c | kMenuSemi);
    }

    // Testing count > first keeps the unsigned subtraction from wrapping when the window starts
    // past the end.
    const u32 rows = count > first ? (count - first < kListRows ? count - first : kListRows) : 0;
    for (u32 i = 0; i < rows; ++i) {
        const i32 y = 88 + 17 * static_cast<i32>(i);
        if (i == row) {
            Frames(0x6850C0, documents ? 56 : 60, y - 16, kCursorBlue);
            if (documents) Bar(32, y - 17, 292, y, 0x000000, 0x000080);
            else Bar(64, y - 17, 292, y, 0x000020, 0x000080);
        } else {
            Bar(64, y - 17, 292, y, 0x100000, 0x800000);
        }
        Menu_Number12(documents ? 36 : 40, y - 14, 2, 1, kGrey, first + i + 1, 2);
        Frames(0x6859D8, 24, y - 16);
        Frames(0x6859E0, 286, documents ? y - 16 : y - 15);
        Menu_LineFlatSemi(24, static_cast<i16>(y), 292, static_cast<i16>(y), kLineColour, 2);
        const u32 id = page[i];
        if (id == 0) continue;
        label(id, y - 16);
    }
    // Rows without an entry get frames only. Four entries start this at y = 140 and fill 140 and
    // 157, the last two of six rows.
    if (count < kListRows)
        for (i32 y = 72 + 17 * static_cast<i32>(count); y <= 173; y += 17) {
            Frames(0x6859D8, 24, y);
            Frames(0x6859E0, 29, y);
        }
    const u32 pulse = Color_Pulse(0x004040, 0x00C0C0, 5);
    if (first > 0) Frames(0x685070, 156, 62, pulse);
    // Same limit as in List_Scroll, so the lower marker shows just while the page can still move
    // down.
    if (static_cast<i32>(first) < static_cast<i32>(count) - static_cast<i32>(kListRows))
        Frames(0x685068, 156, 176, pulse);
}
