// The documents screen: its steps, the reader's text walker and its pages.
#include "ui/memos_screen.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/text_draw.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/menu_block.h"
#include "world/ascii_text.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "ui/scroll_list.h"
#include "ui/status_page.h"
#include "world/game_text.h"
#include "world/item_stock.h"

namespace {

constexpr u32 kGrey = 0x808080, kBlue = 0x2060C0, kLineColour = 0x75E533;
constexpr u16 kPadTypeAll = kPadUp | kPadDown | kPadConfirm |
                            kPadCancel;  // up, down, confirm, cancel: show the rest of the page
constexpr u32 kFramePage = 13;
constexpr u16 kFrameClut = 0x7C8E;
constexpr u32 kCaptionUnits = 1000;
// Upper limit for a title, so the walk in Memo_DrawText ends even without an end unit.
constexpr i32 kTitleUnits = 100;
constexpr i32 kTitleX = 64;
constexpr u32 kTitleSlot = 3;
constexpr f32 kLineStep = 15.0f;
// Tested against the frame counter: 16 counts on, 16 off.
constexpr u32 kBlinkBit = 0x10;
constexpr GuestAddr kCodeDigits = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, code_digits);  // GameState+0x1204
constexpr u32 kDigitUnit = 6;
// Glyph of the digit 0; a stored code digit 7 becomes glyph 55.
constexpr u32 kDigitGlyph = 48;

// Unit kinds (top four bits).
constexpr u32 kKindColour = 1, kKindPicture = 2, kKindNewLine = 4, kKindBreak = 5;

// The reader's palette; entry 0 is the caller's colour.
constexpr u32 kPalette[8] = {0x808080, 0x2A2A80, 0x008000, 0x808000, 0x205080, 0x205080, 0x205080, 0x205080};

GuestAddr g_choose = 0, g_none = 0, g_page_word = 0, g_page_format = 0, g_empty = 0;

// The length passed on is in bytes, hence two for each 16-bit unit.
GuestAddr PoolText(ImageBuilder& b, std::string_view s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    return b.pool_string(std::string_view(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
}


// Clearing sub_step matters for Memos_Read, which starts with its picture request at sub-step 0.
void StepTo(GuestAddr block, u32 step) noexcept {
    Mb(block).step = static_cast<u8>(step);
    Mb(block).sub_step = 0;
    g_set_u32(block + 4, 0);
}

void Frames(GuestAddr list, i32 x, i32 y, u32 colour = kGrey, u32 slot = 2) noexcept {
    Menu_DrawFrames(list, x, y, kFramePage, kFrameClut, colour, slot);
}

// The other 12 bits are the glyph code or the colour entry: 0x1003 is kind 1 with palette entry 3.
constexpr u32 KindOf(u32 unit) noexcept { return unit >> 12; }

// Draws the units of one text: glyphs, code digits, colours, the picture and
// new lines. A digit unit takes the code digits in order from the first on
// every walk.
struct UnitPen {
    // left is where a new line returns to, and base is the colour that palette entry 0 restores.
    f32 left, x, y;
    u32 colour, base, slot;
    u32 digit = 0;

    void Draw(u32 unit) noexcept {
        const u32 kind = KindOf(unit);
        const u32 low = unit & 0xFFF;
        // Colour and picture units return early, so they neither draw a glyph nor move the pen.
        if (kind == kKindColour) {
            const u32 entry = low & 7;
            colour = entry == 0 ? base : kPalette[entry];
            return;
        }
        if (kind == kKindPicture) {
            Picture();
            return;
        }
        u32 code = low;
        // The stored digit stands in for the unit before both the drawing and the advance, so the
        // spacing follows the digit actually shown.
        if (low == kDigitUnit) code = kDigitGlyph + g_u8(kCodeDigits + digit++);
        Text_GlyphQuad(Ot_Slot(slot), code, x, y, g_f32(kMemoGlyphWidth), colour);
        x += Text_Advance(code);
        // A new-line unit carries a glyph too, so the pen drops 15 pixels and returns to the left
        // only after that glyph is drawn.
        if (kind == kKindNewLine) {
            y += kLineStep;
            x = left;
        }
    }

    // The document's picture: 128 x 96 of texture page 150 at (88, 72).
    static void Picture() noexcept {
        const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
        g_ref<GfxRect>(rect) = GfxRect{88, 72, 128, 96};
        Menu_Sprite(rect, 0, 0, 0x7C40, 0x707070, 0, 1);
        Scratch_Free(sizeof(GfxRect));
        // Selects the texture page for the sprite added to the same slot just above; without
        // packet memory the page change is left out.
        const GuestAddr p = Packet_Alloc<DrawModePacket>();
        if (p == 0) return;
        Prim_InitMode(p, 1, 0, 150, 0);
        OtAdd(Ot_Slot(1), p);
    }
};

bool Blink() noexcept { return (Gs().frame_counter & kBlinkBit) != 0; }

void Tile(i32 x, i32 y, i32 w, i32 h, u32 colour, u32 slot) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Tile(rect, colour, 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

// The menu closes through its leave screen; a document read from a pick-up
// leaves the status menu behind.
void CloseMenu(GuestAddr block) noexcept {
    g_set_u32(block, kMenuWordClose);
    Mb(block).kind = 0;
}

}  // namespace

VSN_IMAGE_TABLES(ui_memos_screen) {
    g_choose = PoolText(b, "Choose file to read.");
    g_none = PoolText(b, "You don't have\nany files.");
    // The lengths 5 and 7 count the closing zero byte, which the readers of these C strings need.
    g_page_word = b.pool_string(std::string_view("PAGE", 5));
    g_page_format = b.pool_string(std::string_view("%2d/%d", 7));
    g_empty = PoolText(b, "");
    // The order gives the step numbers used with StepTo: 1 list, 2 reader, 3 no documents, 4 back.
    b.ids(kMemosSteps, {rid::Memos_Init, rid::Memos_List, rid::Memos_Read, rid::Memos_None, rid::Memos_Back});
    // The documents' texts are not known here: the entries that hold a text
    // point at one empty text, the others hold none.
    u32 table[2 * kDocumentEntries] = {};
    for (u32 d = 0; d < kDocumentEntries; ++d)
        if (d < 16 || d == 19 || d == 25) table[2 * d] = table[2 * d + 1] = g_empty;
    for (u32 d : {34u, 35u}) {
        table[2 * d] = table[2 * 16];
        table[2 * d + 1] = table[2 * 16 + 1];
    }
    b.words(kDocumentTable, table);
    const f32 width = 14.0f;
    // UnitPen::Draw reads this back as the drawn width of a glyph; the step to the next glyph
    // comes from Text_Advance instead.
    b.bytes(kMemoGlyphWidth, &width, sizeof width);
}

DocumentEntry Document_Get(u32 d) noexcept {
    // An index past the table yields two zero addresses instead of a read beyond its end.
    if (d >= kDocumentEntries) return DocumentEntry{0, 0};
    return g_ref<DocumentEntry>(DocumentEntry_Addr(d));
}

u32 Text_Pages(GuestAddr text) noexcept {
    // Counts the breaks plus one: two breaks make 3 pages. The result is at least 1, which
    // Memos_Frame relies on when it divides by it.
    u32 pages = 1;
    for (GuestAddr a = text;; a += 2) {
        const u32 unit = Text_Unit(a);
        if (Text_IsEnd(unit)) return pages;
        if (KindOf(unit) == kKindBreak) ++pages;
    }
}

// Returns 1 once the page has been drawn up to its break or the end of the text, and 0 while the
// budget runs out first. Memos_Read keeps that result as its sign that pages may be turned.
u32 Memo_Type(GuestAddr text, i32 x, i32 y, u32 page, i32 units, u32 colour, u32 slot, u32 arrows) noexcept {
    GuestAddr a = text;
    // Skips one break for each earlier page. It stops on the end unit without passing it, so a
    // page number that is too high draws nothing and counts as complete.
    for (u32 n = 0; n < page;) {
        const u32 unit = Text_Unit(a);
        if (Text_IsEnd(unit)) break;
        a += 2;
        if (KindOf(unit) == kKindBreak) ++n;
    }
    UnitPen pen{static_cast<f32>(x), static_cast<f32>(x), static_cast<f32>(y), colour, colour, slot};
    // Every unit takes one of the budget, the break or end unit too.
    for (i32 b = units - 1; b >= 0; --b, a += 2) {
        const u32 unit = Text_Unit(a);
        if (Text_IsEnd(unit)) {
            // The end of the text means no further page, so only the arrow for the previous page
            // can show.
            if (page > 0 && arrows != 0 && Blink()) Frames(0x685070, 36, 64, kGrey, slot);
            return 1;
        }
        if (KindOf(unit) == kKindBreak) {
            if (arrows != 0 && Blink()) {
                if (page > 0) Frames(0x685070, 36, 64, kGrey, slot);
                // A break means another page follows, so this arrow appears on every page but the
                // last.
                Frames(0x685068, 36, 200, kGrey, slot);
            }
            return 1;
        }
        pen.Draw(unit);
    }
    return 0;
}

void Memo_DrawText(GuestAddr text, i32 y) noexcept {
    UnitPen pen{static_cast<f32>(kTitleX), static_cast<f32>(kTitleX), static_cast<f32>(y), kGrey, kGrey, kTitleSlot};
    GuestAddr a = text;
    for (i32 n = 0; n < kTitleUnits; ++n, a += 2) {
        const u32 unit = Text_Unit(a);
        // A break ends the title just as the end unit does, so only the first page of the text is
        // drawn.
        if (Text_IsEnd(unit) || KindOf(unit) == kKindBreak) return;
        pen.Draw(unit);
    }
}

u32 Screen_Memos(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // Recounted on every call, before the step runs, because Memos_Init and Memos_List both depend
    // on it.
    m.memo_count = static_cast<u8>(Flag_CountRange(kFirstDocumentItem, kDocumentItemEnd));
    Dispatch(kMemosSteps, kMemosStepCount, m.step, block, "Screen_Memos");
    Menu_Frame(block);
    return 0;
}

u32 Memos_Init(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // Without documents the screen goes to the notice instead of the list. The new step runs on
    // the next call, so the list is drawn here for this one.
    StepTo(block, m.memo_count > 0 ? 1 : 3);
    m.memo_cursor = m.memo_first = m.memo_index = m.memo_reading = 0;
    m.work[0] = 0;
    m.memo.typed = 0;
    for (u8& b : m.memo_page) b = 0;
    Memos_Draw(block);
    return 0;
}

u32 Memos_List(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    List_Scroll(pad, m.memo_cursor, m.memo_first, m.memo_count);
    // Has to follow the scroll, which may move memo_first, and come before the confirm below,
    // which reads the chosen id from memo_page.
    List_Page(kFirstDocumentItem, kDocumentItemEnd, m.memo_first, m.memo_page);
    // Cancel is tested first and wins when both buttons are down.
    if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        StepTo(block, 4);
    } else if ((pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        StepTo(block, 2);
        const u32 id = m.memo_cursor < kListRows ? m.memo_page[m.memo_cursor] : 0;
        // Item ids are turned into document indices counted from kFirstDocumentItem, the form
        // Document_Get and File_LoadPicture take.
        m.memo_index = static_cast<u8>(id - kFirstDocumentItem);
        m.memo_reading = 0;
        m.memo.typed = 0;
    }
    Memos_Draw(block);
    Frames(0x684A40, 96, 192, kGrey | kMenuSemi, 3);
    Frames(0x684B60, 232, 192, kGrey | kMenuSemi, 3);
    Text_Draw(g_choose, 32, 193, kCaptionUnits, kGrey, 2, 0);
    return 0;
}

u32 Memos_Read(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const DocumentEntry doc = Document_Get(m.memo_index);
    const u16 pad = m.pad;
    const u16 pressed = g_u16(kPad1Pressed);
    bool changed = false;
    // Sub-step 0 waits for the loader to be free and asks for the picture, 1 waits until it has
    // arrived, and 2 accepts the page keys. The text types on meanwhile, as the code below runs in
    // every sub-step.
    if (m.sub_step == 0) {
        if (File_IsBusy() == 0) {
            File_LoadPicture(m.memo_index);
            m.sub_step = 1;
        }
    } else if (m.sub_step == 1) {
        if (File_IsBusy() == 0) m.sub_step = 2;
    } else if (m.memo.complete == 1) {
        if ((pad & kPadUp) != 0) {
            if (m.memo_reading > 0) {
                --m.memo_reading;
                changed = true;
            }
        } else if ((pad & (kPadDown | kPadConfirm)) != 0) {
            // With 3 pages, page 0 and 1 can go forward, but on page 2 the test is 3 < 3 and
            // nothing changes.
            if (m.memo_reading + 1u < Text_Pages(doc.body)) {
                ++m.memo_reading;
                changed = true;
            }
        } else if ((pressed & kPadCancel) != 0) {
            // A document opened from a pick-up has no list to return to, so cancel closes the
            // menu. Either way the reader is not drawn on this call.
            if (m.kind == kMenuPickup) {
                CloseMenu(block);
            } else {
                Se_Play(0, 1);
                StepTo(block, 1);
            }
            return 0;
        }
        // The new page starts typing from its first unit.
        if (changed) m.memo.typed = 0;
    }
    if (m.memo.complete != 1 || changed) {
        // One more unit per call until the page is complete. A key in kPadTypeAll adds the maximum
        // and the clamp below cuts it back, which shows the whole page; a fresh press that turned
        // the page counts here too.
        i32 typed = m.memo.typed + 1;
        if ((pressed & kPadTypeAll) != 0) typed += kMemoTypedMax;
        m.memo.typed = static_cast<i16>(typed > kMemoTypedMax ? kMemoTypedMax : typed);
    }
    // A 1 left over from the last document clears itself: the list sets typed to 0, a budget of 0
    // returns 0, and typing starts on the next call.
    m.memo.complete = static_cast<i16>(Memo_Type(doc.body, 56, 60, m.memo_reading, m.memo.typed, kGrey, 5, 1));
    Memos_Frame(block);
    return 0;
}

u32 Memos_None(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Menu_Notice(block, g_none);
    if ((m.pad & (kPadConfirm | kPadCancel)) != 0) {
        // Both buttons lead back and differ only in the sound; with both down the confirm sound
        // plays.
        Se_Play(0, (m.pad & kPadConfirm) != 0 ? 2 : 1);
        StepTo(block, 4);
    }
    return 0;
}

u32 Memos_Back(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // Hands over to screen 0 and draws the header, weapons, health, points and list here, so the
    // call that makes the switch still shows a page.
    m.screen = 0;
    m.step = 0;
    m.sub_step = 0;
    Menu_Header(block);
    Menu_Weapons(block, 128, 24, 2);
    Menu_Health(16, 88);
    Menu_Points(128, 88, kGrey);
    Menu_PauseList(block);
    return 0;
}

namespace {
// A document's row: its title.
void DocumentLabel(u32 id, i32 y) noexcept { Memo_DrawText(Document_Get(id - kFirstDocumentItem).title, y); }
}  // namespace

// List_Draw calls DocumentLabel for the rows, which turns an item id into the document's title.
void Memos_Draw(GuestAddr block) noexcept { List_Draw(block, true, DocumentLabel); }

void Memos_Frame(GuestAddr block) noexcept {
    const MenuBlock& m = Mb(block);
    const DocumentEntry doc = Document_Get(m.memo_index);
    Frames(0x685400, 58, 29, kBlue);
    Frames(0x6857B0, 28, 24, kBlue);
    Frames(0x6857C0, 104, 24, kBlue);
    Frames(0x6857C8, 276, 40, kBlue);
    Frames(0x6857D0, 36, 24, kBlue);
    Frames(0x6857D8, 88, 56);
    Frames(0x685BB8, 224, 56);
    Frames(0x685858, 88, 200);
    Frames(0x685C30, 224, 200);
    // Position in the whole list counted from 1: first row 3 and cursor 2 give 6.
    Menu_Number11(85, 27, 2, 1, kGrey, static_cast<u32>(m.memo_first) + m.memo_cursor + 1, 2);
    Memo_DrawText(doc.title, 40);

    const u32 pages = Text_Pages(doc.body);
    const u32 page = m.memo_reading;
    // The 8-bit texts stay off while a movie runs (Text_Ascii).
    Text_Ascii(256, 24, 6, g_page_word);
    // Holds the formatted page text only until Text_Ascii has used it.
    const GuestAddr text = Scratch_Alloc(32);
    Guest_Sprintf(text, g_page_format, page + 1, pages);
    Text_Ascii(264, 32, 0, text);
    Scratch_Free(32);
    // The bar inside the frame is 146 pixels high and shared between the pages. With 3 pages the
    // marker is 48 high and starts at 63, 111 and 160. Multiplying before dividing lets the last
    // one end at 208, on the frame's lower line.
    const i32 h = static_cast<i32>(146 / pages);
    Tile(285, 63 + static_cast<i32>(page * 146 / pages), 8, h, kLineColour, 4);
    Menu_LineFlatSemi(284, 62, 293, 62, kLineColour, 4);
    Menu_LineFlatSemi(293, 62, 293, 208, kLineColour, 4);
    Menu_LineFlatSemi(293, 208, 284, 208, kLineColour, 4);
    Menu_LineFlatSemi(284, 208, 284, 62, kLineColour, 4);
}

VSN_ROUTINE_TABLE(ui_memos_screen, VSN_ROUTINE(Screen_Memos), VSN_ROUTINE(Memos_Init), VSN_ROUTINE(Memos_List),
                  VSN_ROUTINE(Memos_Read), VSN_ROUTINE(Memos_None), VSN_ROUTINE(Memos_Back));
