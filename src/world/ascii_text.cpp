// 8-bit texts: glyph cells of the ASCII sheet into the message list or a slot
// of the scene table.
#include "world/ascii_text.h"

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "world/game_text.h"

namespace {

constexpr u32 kSuppressGroup = 2, kSuppressBit = 23;  // a movie runs: no 8-bit texts
constexpr f32 kDepth = 0.01f;
constexpr i16 kCell = 8;
constexpr i32 kSheetColumns = 16;
constexpr i32 kSheetGrid = 16;
constexpr f32 kLineStep = 8.0f;
constexpr f32 kBlankTextAt = 6.0f;
constexpr f32 kBlankAsciiZ = 4.0f;
constexpr f32 kWidthTrim = 0.5f;
constexpr u32 kCodeCell = 0x80;

// Draws the zero-terminated text at `text` from (x, y) into the list at
// `list`; `head` is the packet's colour word with its code in the top byte.
// A text running to the end of guest memory stops there.
void DrawAscii(GuestAddr text, i32 x, i32 y, GuestAddr list, u32 head, f32 blank) noexcept {
    const f32 left = static_cast<f32>(x);
    f32 cx = left;
    f32 cy = static_cast<f32>(y);
    for (GuestAddr a = text; Text_IsAddr(a); ++a) {
        const u32 ch = g_u8(a);
        if (ch == 0) break;
        if (ch == '\n') {
            cx = left;
            cy += kLineStep;
            continue;
        }
        if (ch == ' ') {
            cx += blank;
            continue;
        }
        const GuestAddr p = Packet_Alloc<SpritePacket>();
        if (p != 0) {
            const i32 cell = static_cast<i32>(ch) - static_cast<i32>(kAsciiWidthFirst);
            SpritePacket s{};
            s.pos = PacketXyz{cx, cy, kDepth};
            s.u = static_cast<u8>(cell % kSheetColumns * kSheetGrid);
            s.v = static_cast<u8>(cell / kSheetColumns * kSheetGrid);
            s.clut = kAsciiClut;
            s.w = kCell;
            s.h = kCell;
            g_write(p, &s, sizeof s);
            g_set_u32(p + 4, head);
            OtAdd(list, p);
        }
        cx += Ascii_Advance(ch);
    }
}

}  // namespace

// The widths are game data that is not given: the table holds 0 (the cell width).
VSN_IMAGE_TABLES(ui_ascii_text) {
    b.words(kAsciiColours,
            {0x80808080, 0x80C00000, 0x80000080, 0x80800080, 0x80008000, 0x80808000, 0x80008080, 0x80404040});
    static const u32 kZeroWidths[kAsciiWidthLast - kAsciiWidthFirst + 1] = {};
    b.words(kAsciiWidths + 4 * kAsciiWidthFirst, kZeroWidths);
}

f32 Ascii_Advance(u32 ch) noexcept {
    const f32 w = g_f32(kAsciiWidths + 4 * (ch & 0xFF));
    return (w == 0.0f ? kAsciiCellWidth : w) - kWidthTrim;
}

void Text_Ascii(i32 x, i32 y, u32 colour_index, GuestAddr text) noexcept {
    if (Flag_Check(kSuppressGroup, kSuppressBit)) return;
    Menu_TextAt(x, y, colour_index, text);
}

void Menu_TextAt(i32 x, i32 y, u32 colour_index, GuestAddr text) noexcept {
    const u32 head = g_u32(kAsciiColours + 4 * (colour_index % kAsciiColourCount));
    DrawAscii(text, x, y, MsgOt_Addr(g_u32(kBufferIndexWord)) + 4, head, kBlankTextAt);
}

void Text_AsciiZ(GuestAddr text, i32 x, i32 y, u32 colour, u32 slot) noexcept {
    const GuestAddr list = Ot_Slot(slot);
    DrawAscii(text, x, y, list, (colour & 0xFFFFFF) | (kCodeCell << 24), kBlankAsciiZ);
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, kAsciiTpage, 0);
    OtAdd(list, m);
}
