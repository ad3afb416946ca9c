// The menu drawing kit: sprites, tiles, lines and polygons, numbers and small
// texts, and the animated ornaments of the menu screens.
#include "ui/menu_draw.h"

#include <cstddef>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/draw_common.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "world/game_text.h"

namespace {

constexpr f32 kDepth = 0.01f;
constexpr u32 kTpageNumbers = 12;
constexpr u32 kTpageShade = 13;
constexpr u32 kTpageSmallText = 40;
constexpr i32 kScreenW = 320, kScreenH = 240;
constexpr i32 kBuffer1Rows = 256;  // display buffer 1 lies 256 rows down in video memory

constexpr GuestAddr kYesText = 0x723FD4;  // GameText "Yes"
constexpr GuestAddr kNoText = 0x723FDC;   // GameText "No"

u8 R(u32 c) noexcept { return static_cast<u8>(c); }
u8 G(u32 c) noexcept { return static_cast<u8>(c >> 8); }
u8 B(u32 c) noexcept { return static_cast<u8>(c >> 16); }
PrimHead Head(u32 colour, u8 code) noexcept { return PrimHead{0, R(colour), G(colour), B(colour), code}; }
PacketRgb Rgb(u32 c) noexcept { return PacketRgb{R(c), G(c), B(c), 0}; }
u8 Semi(u8 code, bool semi) noexcept { return semi ? static_cast<u8>(code | kCodeSemi) : code; }

// Writes a packet record at the packet pointer and links it into the list;
// nothing when the packet area is full.
template <typename T>
void Emit(GuestAddr list, const T& packet) noexcept {
    const GuestAddr p = Packet_Alloc<T>();
    if (p == 0) return;
    g_write(p, &packet, sizeof packet);
    OtAdd(list, p);
}

// The mode packet of a texture page (drawn into the display, no dither).
void Mode(GuestAddr list, u32 tpage) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, tpage, 0);
    OtAdd(list, p);
}

void Sprite(GuestAddr list, u8 code, i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour) noexcept {
    SpritePacket s{};
    s.head = Head(colour, code);
    s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    s.u = static_cast<u8>(u);
    s.v = static_cast<u8>(v);
    s.clut = static_cast<u16>(clut);
    s.w = static_cast<i16>(w);
    s.h = static_cast<i16>(h);
    Emit(list, s);
}

void Tile(i32 x, i32 y, i32 w, i32 h, u32 colour, u32 blend, u32 slot) noexcept {
    const GuestAddr list = Ot_Slot(slot);
    TilePacket t{};
    t.head = Head(colour, Semi(kCodeTile, blend != 0));
    t.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
    t.w = static_cast<i16>(w);
    t.h = static_cast<i16>(h);
    Emit(list, t);
    if (blend != 0) Mode(list, 32 * blend - 20);
}

void Line(GuestAddr list, i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, bool semi) noexcept {
    LineF2 l{};
    l.head = Head(colour, Semi(kCodeLineF2, semi));
    l.xyz0 = PacketXyz{static_cast<f32>(x0), static_cast<f32>(y0), kDepth};
    l.xyz1 = PacketXyz{static_cast<f32>(x1), static_cast<f32>(y1), kDepth};
    Emit(list, l);
}

// Vertex k of a point list.
PacketXyz Point(GuestAddr points, u32 k) noexcept {
    return PacketXyz{static_cast<f32>(g_i16(points + 4 * k)), static_cast<f32>(g_i16(points + 4 * k + 2)), kDepth};
}

void Quad(GuestAddr points, u32 c0, u32 c1, u32 c2, u32 c3, bool semi, u32 slot) noexcept {
    const GuestAddr list = Ot_Slot(slot);
    PolyG4 q{};
    q.head = Head(c0, Semi(kCodePolyG4, semi));
    q.xyz0 = Point(points, 0);
    q.rgb1 = Rgb(c1);
    q.xyz1 = Point(points, 1);
    q.rgb2 = Rgb(c2);
    q.xyz2 = Point(points, 2);
    q.rgb3 = Rgb(c3);
    q.xyz3 = Point(points, 3);
    Emit(list, q);
    Mode(list, kTpageShade);
}

GfxRect ReadRect(GuestAddr rect) noexcept { return g_ref<GfxRect>(rect); }

// Rows of display buffer 1 lie 256 below those of buffer 0.
i32 BufferRows() noexcept { return g_u32(kBufferIndexWord) == 1 ? kBuffer1Rows : 0; }

// One digit cell per place from the highest; leading zeros stay empty unless
// kept, the units place is always drawn.
struct DigitCell {
    i32 h, v, step;
};
u32 Number(const DigitCell& cell, i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) {
    const GuestAddr list = Ot_Slot(slot);
    u32 drawn = 0;
    bool leading = keep_zeros == 0;
    for (i32 place = 0; place < digits; ++place) {
        const u32 d = Menu_DigitOf(value, place, digits);
        const bool units = place == digits - 1;
        if (leading && d == 0 && !units) continue;
        leading = false;
        Sprite(list, kCodeSprite, x + cell.step * place, y, 8, cell.h, 8 * d, static_cast<u32>(cell.v), kMenuDigitClut,
               colour);
        ++drawn;
    }
    Mode(list, kTpageNumbers);
    return drawn;
}

// The dots of a chain: dot i at path position (phase + i) mod length in colour(i).
template <typename ColourOf>
void Chain(const DotPath& path, i32 phase, i32 dots, ColourOf colour_of) noexcept {
    if (path.length <= 0) return;
    for (i32 i = 0; i < dots; ++i) {
        i32 k = (phase + i) % path.length;
        if (k < 0) k += path.length;
        i32 x = 0, y = 0;
        Menu_DotAt(path, k, x, y);
        Tile(x, y, path.size, path.size, colour_of(i), 1, 1);
    }
}

}  // namespace

// "Yes" and "No" of the menus' questions.
VSN_IMAGE_TABLES(ui_menu_draw) {
    b.halves(kYesText, {'Y', 'e', 's', kGameTextEndUnit});
    b.halves(kNoText, {'N', 'o', kGameTextEndUnit});
}

// ---- the dot path -------------------------------------------------------------

DotPath Menu_DotPath(GuestAddr rect, i32 size) noexcept {
    if (size <= 0) return DotPath{0, 0, 0, 0, size, 0};
    GfxRect& r = g_ref<GfxRect>(rect);
    r.x = static_cast<i16>(r.x - size);
    r.y = static_cast<i16>(r.y - size);
    const i32 across = r.w / size, down = r.h / size;
    return DotPath{r.x, r.y, across, down, size, (across + down) * 2 + 4};
}

// Top edge going right, right edge down, bottom edge left, left edge up.
void Menu_DotAt(const DotPath& p, i32 k, i32& x, i32& y) noexcept {
    const i32 right = p.x + (p.across + 1) * p.size;
    const i32 bottom = p.y + (p.down + 1) * p.size;
    if (k < p.across + 2) {
        x = p.x + k * p.size;
        y = p.y;
    } else if (k < p.across + p.down + 3) {
        x = right;
        y = p.y + (k - (p.across + 1)) * p.size;
    } else if (k < p.down + 2 * p.across + 4) {
        x = right - (k - (p.across + p.down + 2)) * p.size;
        y = bottom;
    } else {
        x = p.x;
        y = bottom - (k - (2 * p.across + p.down + 3)) * p.size;
    }
}

// ---- basic primitives -----------------------------------------------------------

void Menu_Sprite(GuestAddr rect, u32 u, u32 v, u32 clut, u32 colour, u32 semi, u32 slot) noexcept {
    const GfxRect r = ReadRect(rect);
    Sprite(Ot_Slot(slot), Semi(kCodeSprite, semi != 0), r.x, r.y, r.w, r.h, u, v, clut, colour);
}

void Menu_Sprite80(GuestAddr rect, u32 u, u32 v, u32, u32 colour, u32 semi, u32 slot) noexcept {
    const GfxRect r = ReadRect(rect);
    Sprite(Ot_Slot(slot), Semi(kCodeSpriteHalf, semi != 0), r.x, r.y, r.w, r.h, u, v, kMenuSheetClut, colour);
}

void Menu_Tile(GuestAddr rect, u32 colour, u32 blend, u32 slot) noexcept {
    const GfxRect r = ReadRect(rect);
    Tile(r.x, r.y, r.w, r.h, colour, blend, slot);
}

void Menu_Line(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour, u32 semi, u32 slot) noexcept {
    Line(Ot_Slot(slot), x0, y0, x1, y1, colour, semi != 0);
}

void Menu_LineFlat(i16 x0, i16 y0, i16 x1, i16 y1, u32 colour, u32 slot) noexcept {
    Line(Ot_Slot(slot), x0, y0, x1, y1, colour, false);
}

void Menu_LineFlatSemi(i16 x0, i16 y0, i16 x1, i16 y1, u32 colour, u32 slot) noexcept {
    Line(Ot_Slot(slot), x0, y0, x1, y1, colour, true);
}

void Menu_PolyF3(GuestAddr points, u32 colour_semi, u32 slot) noexcept {
    PolyF3 t{};
    t.head = Head(colour_semi, Semi(kCodePolyF3, colour_semi & kMenuSemi));
    t.xyz0 = Point(points, 0);
    t.xyz1 = Point(points, 1);
    t.xyz2 = Point(points, 2);
    Emit(Ot_Slot(slot), t);
}

void Menu_PolyF4(GuestAddr points, u32 colour_semi, u32 slot) noexcept {
    PolyF4 q{};
    q.head = Head(colour_semi, Semi(kCodePolyF4, colour_semi & kMenuSemi));
    q.xyz0 = Point(points, 0);
    q.xyz1 = Point(points, 1);
    q.xyz2 = Point(points, 2);
    q.xyz3 = Point(points, 3);
    Emit(Ot_Slot(slot), q);
}

void Menu_PolyG3(GuestAddr points, u32 c0_semi, u32 c1, u32 c2, u32 slot) noexcept {
    PolyG3 t{};
    t.head = Head(c0_semi, Semi(kCodePolyG3, c0_semi & kMenuSemi));
    t.xyz0 = Point(points, 0);
    t.rgb1 = Rgb(c1);
    t.xyz1 = Point(points, 1);
    t.rgb2 = Rgb(c2);
    t.xyz2 = Point(points, 2);
    Emit(Ot_Slot(slot), t);
}

void Menu_PolyG4(GuestAddr points, u32 c0, u32 c1, u32 c2, u32 c3, u32 semi, u32 slot) noexcept {
    Quad(points, c0, c1, c2, c3, semi != 0, slot);
}

void Menu_ShadeQuad(GuestAddr points, u32 c0, u32 c1, u32 c2, u32 c3, u32 slot) noexcept {
    Quad(points, c0, c1, c2, c3, true, slot);
}

// Stored as the console draws its drawing area: the top-left corner in the
// code word's low bits, the bottom-right corner (inclusive) in the next word,
// 10 bits per coordinate.
void Menu_DrawArea(i32 x, i32 y, i32 w, i32 h, u32 slot) noexcept { Menu_DrawAreaInto(Ot_Slot(slot), x, y, w, h); }

void Menu_DrawAreaInto(GuestAddr list, i32 x, i32 y, i32 w, i32 h) noexcept {
    const GuestAddr p = Packet_Alloc<DrawAreaPacket>();
    if (p == 0) return;
    const i32 top = y + BufferRows();
    Prim_InitDrawArea(p);
    const u32 tl = (static_cast<u32>(x) & 0x3FF) | ((static_cast<u32>(top) & 0x3FF) << 10);
    const u32 br = (static_cast<u32>(x + w - 1) & 0x3FF) | ((static_cast<u32>(top + h - 1) & 0x3FF) << 10);
    g_set_u32(p + offsetof(DrawAreaPacket, code_word), (u32{kCodeDrawArea} << 24) | tl);
    g_set_u32(p + offsetof(DrawAreaPacket, area), br);
    OtAdd(list, p);
}

u32 Menu_FrameCount(GuestAddr list) noexcept {
    if (!Text_IsAddr(list) || u64{list} + sizeof(SpriteFrame) > kGuestEnd) return 0;
    const u32 count = g_ref<SpriteFrame>(list).count;
    return u64{list} + u64{sizeof(SpriteFrame)} * count <= kGuestEnd ? count : 0;
}

// A list at no address, or one whose frames would run out of guest memory,
// draws no frame; the mode packet is linked in any case.
void Menu_DrawFrames(GuestAddr list, i32 x, i32 y, u32 tpage, u32 clut, u32 colour_semi, u32 slot) noexcept {
    const GuestAddr ot = Ot_Slot(slot);
    const bool semi = (colour_semi & kMenuSemi) != 0;
    const u32 count = Menu_FrameCount(list);
    for (u32 i = 0; i < count; ++i) {
        const SpriteFrame f = g_ref<SpriteFrame>(list + sizeof(SpriteFrame) * i);
        const i32 w = f.w == 0 ? 256 : f.w;
        if (f.flags & kFrameSheet)
            Sprite(ot, Semi(kCodeSpriteHalf, semi), x + f.dx, y + f.dy, w, f.h, f.u, f.v, kMenuSheetClut, colour_semi);
        else Sprite(ot, Semi(kCodeSprite, semi), x + f.dx, y + f.dy, w, f.h, f.u, f.v, clut, colour_semi);
    }
    Mode(ot, tpage);
}

// The copy is laid out as a MoveImage packet: source rectangle, then the
// destination. A negative shift copies the band onto itself.
void Menu_ShiftLine(i32 shift, i32 y, i32 height) noexcept {
    if (shift == 0) return;
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen == 0) return;
    const i32 width = kScreenW - (shift < 0 ? -shift : shift);
    Draw_BandCopy(screen + offsetof(ScreenBuffer, screen_list) + 4, shift > 0 ? shift : 0, 0, y + BufferRows(), width,
                  height);
}

void Menu_NoiseLine(i32 shift, i32 y) noexcept { Menu_ShiftLine(shift, y, 1); }

// ---- numbers and texts -------------------------------------------------------------

u32 Menu_DigitOf(u32 value, i32 place, i32 digits) noexcept {
    u64 div = 1;
    for (i32 k = place + 1; k < digits && div <= value; ++k) div *= 10;
    return static_cast<u32>((value / div) % 10);
}

u32 Menu_Number8(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) noexcept {
    return Number(DigitCell{8, 16, 7}, x, y, digits, keep_zeros, colour, value, slot);
}

u32 Menu_Number11(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) noexcept {
    return Number(DigitCell{11, 0, 8}, x, y, digits, keep_zeros, colour, value, slot);
}

u32 Menu_Number12(i32 x, i32 y, i32 digits, u32 keep_zeros, u32 colour, u32 value, u32 slot) noexcept {
    return Number(DigitCell{12, 24, 7}, x, y, digits, keep_zeros, colour, value, slot);
}

// Every character counts against the limit, blanks and line breaks too.
u32 Menu_SmallText(GuestAddr text, i32 x, i32 y, i32 max, u32 colour_semi, u32 slot) noexcept {
    const GuestAddr list = Ot_Slot(slot);
    const u8 code = Semi(kCodeSpriteHalf, colour_semi & kMenuSemi);
    u32 result = 0;
    i32 cx = x, cy = y;
    for (i32 n = 0;; ++n) {
        const GuestAddr a = text + static_cast<u32>(n);
        const i32 ch = Text_IsAddr(a) ? g_u8(a) : 0;
        if (ch == 0) {
            result = 1;
            break;
        }
        if (n >= max) break;
        if (ch == '\n') {
            cx = x;
            cy += 4;
            continue;
        }
        if (ch != ' ') {
            const i32 cell = ch - 'a';
            Sprite(list, code, cx, cy, 4, 4, static_cast<u32>(cell % 13 * 8), static_cast<u32>(128 + cell / 13 * 8),
                   kMenuSheetClut, colour_semi);
        }
        cx += 4;
    }
    Mode(list, kTpageSmallText);
    return result;
}

// The texts first, so that the tile linked after them is drawn under them.
void Menu_YesNo(i32 x, i32 y, u32 choice, u32 slot) noexcept {
    constexpr u32 kChosen = 0x808080, kOther = 0x404040;
    constexpr i32 kAll = 0x7FFFFFFF;
    const bool yes = choice == 0;
    Text_Draw(kYesText, static_cast<u32>(x + 9), static_cast<u32>(y), kAll, yes ? kChosen : kOther, slot, 0);
    Text_Draw(kNoText, static_cast<u32>(x + 82), static_cast<u32>(y), kAll, yes ? kOther : kChosen, slot, 0);
    Tile(yes ? x : x + 68, y, 48, 16, 0x008000, 1, slot);
}

// ---- animated ornaments ----------------------------------------------------------------

// The 16-bit carry of the pulse runs into the blue byte, as the colour is
// computed as one word.
void Menu_Arrows(i32 x, i32 y) noexcept {
    const u32 pulse = (((Gs().frame_counter * 8) & 0xF0) + 160) * 0x101;
    for (u32 i = 0; i < 3; ++i)
        Menu_DrawFrames(kMenuHighlightNarrow, x + 6 * static_cast<i32>(i), y, kTpageNumbers, kMenuDigitClut,
                        (pulse - 0x5050 * i) | kMenuSemi, 2);
}

// The ticks run from y + phase - 8 to y + 64; the drawing area around them
// (the sweep's own column) keeps those above y off the screen, and the one
// after them gives back the whole screen.
void Menu_Sweep(i32 x, i32 y, i32 phase, u32 direction) noexcept {
    constexpr u32 kSlot = 100;
    const i32 dir = static_cast<i8>(direction);
    const GuestAddr list = Ot_Slot(kSlot);
    Menu_DrawArea(0, 0, kScreenW, kScreenH, kSlot);
    Line(list, x, y, x, y + 64, 0x808080, false);
    i32 ty = y + phase - 8;
    for (i32 t = 0; t < 20 && ty <= y + 64; ++t, ty += 4) {
        if (t % 2 == 0) Line(list, x, ty, x + 8 * dir, ty, 0x606060, false);
        else Line(list, x, ty, x + 4 * dir, ty, 0x808080, false);
    }
    const i32 reach = 8 * dir;
    Menu_DrawArea(reach < 0 ? x + reach : x, y, (reach < 0 ? -reach : reach) + 1, 65, kSlot);
}

// 34 dots of 2 x 2 from black to (247, 247, 0).
void Menu_CursorBox(GuestAddr rect, i32 phase) noexcept {
    constexpr i32 kDots = 34;
    const DotPath path = Menu_DotPath(rect, 2);
    Chain(path, phase, kDots, [](i32 i) {
        const u32 l = static_cast<u32>(255 * i / kDots);
        return l | (l << 8);
    });
}

void Menu_Border(GuestAddr rect, i32 phase, i32 dots, i32 size, u32 colour) noexcept {
    const DotPath path = Menu_DotPath(rect, size);
    Chain(path, phase, dots, [&](i32 i) {
        const u32 r = R(colour) * static_cast<u32>(i) / static_cast<u32>(dots);
        const u32 g = G(colour) * static_cast<u32>(i) / static_cast<u32>(dots);
        const u32 b = B(colour) * static_cast<u32>(i) / static_cast<u32>(dots);
        return r | (g << 8) | (b << 16);
    });
}

// The "back" glyph, the title and side pictures, and the button caption; the
// caption changes while a screen was chosen from the status page.
void Menu_Frame(GuestAddr block) noexcept {
    constexpr u32 kGreen = 0x68C040 | kMenuSemi;  // (64, 192, 104)
    constexpr u16 kFrameClut = 0x7C8E;
    const MenuBlock& m = g_ref<MenuBlock>(block);
    const GuestAddr glyph = Scratch_Alloc(4);
    g_set_u16(glyph, 27);
    g_set_u16(glyph + 2, kGameTextEndUnit);
    Text_Draw(glyph, 134, 216, 2, 0x404040, 2, 0);
    Scratch_Free(4);
    Menu_DrawFrames(Gs().progress.character == 1 ? 0x6850C8 : 0x685000, 136, 14, kTpageNumbers, kMenuDigitClut, kGreen,
                    2);
    Menu_DrawFrames(0x683798, 8, 120, kTpageShade, kFrameClut, 0x808080 | kMenuSemi, 500);
    Menu_DrawFrames(0x683B28, 312, 120, kTpageShade, kFrameClut, 0x808080 | kMenuSemi, 500);
    Menu_DrawFrames(0x683CD8, 120, 64, kTpageShade, kFrameClut, 0x181818, 1000);
    const bool from_status = m.mode == 2 && m.screen >= 1 && m.screen <= 4 && m.kind == 0;
    if (from_status) Menu_DrawFrames(0x685100, 152, 219, kTpageNumbers, kMenuDigitClut, kGreen, 2);
    else Menu_DrawFrames(kMenuHighlightWide, 154, 219, kTpageNumbers, kMenuDigitClut, kGreen, 2);
}

// Three bands sliding in from the right with fresh heights each pass, under a
// grid that changes its colour every 64 frames.
void Menu_Backdrop(GuestAddr block) noexcept {
    struct Band {
        i16 left, top_right, bottom_right;
        u32 colour;
    };
    static constexpr Band kBands[3] = {{320, 660, 640, 0x453A31}, {380, 740, 720, 0x3A4531}, {400, 720, 700, 0x313A45}};
    constexpr u32 kRight = 0x002000;
    MenuBlock& m = g_ref<MenuBlock>(block);
    if (m.band_pos == 0)
        for (i16& base : m.band_base) base = static_cast<i16>(Rand8() & 0xFF);
    const i32 p = m.band_pos;
    const GuestAddr pts = Scratch_Alloc(16);
    for (u32 k = 0; k < 3; ++k) {
        const Band& band = kBands[k];
        const i32 b = m.band_base[k];
        const i32 xy[8] = {band.left - p, b, band.top_right - p, b, band.left - p, b + 3, band.bottom_right - p, b + 3};
        for (u32 i = 0; i < 8; ++i) g_set_i16(pts + 2 * i, static_cast<i16>(xy[i]));
        Menu_ShadeQuad(pts, band.colour, kRight, band.colour, kRight, 900);
    }
    Scratch_Free(16);
    m.band_pos = static_cast<i16>(m.band_pos + m.band_speed);
    m.band_speed = static_cast<i16>(m.band_speed + 1);
    if (m.band_pos > 960) {
        m.band_pos = 0;
        m.band_speed = 0;
    }
    const u32 grid = (Gs().frame_counter & 0x40) ? 0x003000 : 0x103010;
    for (i16 x = 16; x <= 288; x += 16) Menu_LineFlatSemi(x, 0, x, kScreenH, grid, 1023);
    for (i16 y = 16; y <= 224; y += 16) Menu_LineFlatSemi(0, y, kScreenW, y, grid, 1023);
    Mode(Ot_Slot(1023), kTpageNumbers);
}
