// Text drawing: the TextSlots and the message box lines as glyph packets in
// the current buffer's text list, spliced into screen entry 1.
#include "gfx/draw/text_draw.h"

#include <array>
#include <cstring>

#include "gfx/device/glyph_textures.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/message_box.h"
#include "state/screen_buffer.h"
#include "state/text_slot.h"

namespace {

// Offsets inside the 52-byte glyph template (the packet from +4 on).
constexpr u32 kTmplCode = 3;
constexpr u32 kTmplCorner = 4;  // four corners of 12 bytes: f32 x, f32 y, u, v, word
constexpr u32 kCornerBytes = 12;
constexpr u32 kTmplClut = kTmplCorner + 10;                  // corner 0's word
constexpr u32 kTmplGlyph = kTmplCorner + kCornerBytes + 10;  // corner 1's word

constexpr u8 kGlyphTexels = 14;
constexpr u8 kLinkSizeGlyph = 2;  // size the text list links a glyph with
constexpr u8 kLinkSizeMark = 4;
constexpr f32 kLineStep = 16.0f;
constexpr f32 kMarkDepth = 0.01f;
constexpr u8 kMarkU = 16, kMarkV = 240;
constexpr i16 kMarkSize = 16;

// Links a packet at the head of a text-list slot with its size in the top byte.
void LinkSized(GuestAddr slot, GuestAddr packet, u8 size) noexcept {
    g_set_u32(packet, (g_u32(slot) & kLinkAddrMask) | (u32{size} << 24));
    g_set_u32(slot, packet);
}

// The template: code 0x6C, CLUT 0x7DCC, texel corners (0, 0), (14, 0), (0, 14), (14, 14).
void InitTemplate(GuestAddr t) noexcept {
    g_fill(t, 0, kGlyphTemplateBytes);
    g_set_u8(t + kTmplCode, kCodeGlyphQuad);
    g_set_u16(t + kTmplClut, kGlyphClut);
    static constexpr u8 kUv[4][2] = {{0, 0}, {kGlyphTexels, 0}, {0, kGlyphTexels}, {kGlyphTexels, kGlyphTexels}};
    for (u32 k = 0; k < 4; ++k) {
        g_set_u8(t + kTmplCorner + kCornerBytes * k + 8, kUv[k][0]);
        g_set_u8(t + kTmplCorner + kCornerBytes * k + 9, kUv[k][1]);
    }
}

void SetColour(GuestAddr t, u8 r, u8 g, u8 b) noexcept {
    g_set_u8(t, r);
    g_set_u8(t + 1, g);
    g_set_u8(t + 2, b);
}

// A glyph unit at (x, y) in the template's colour; x moves on by its advance.
void DrawGlyph(GuestAddr t, u32 code, f64& x, f32 y) noexcept {
    g_set_u16(t + kTmplGlyph, static_cast<u16>(code));
    Text_Glyph(t, x, y);
    x += Text_Advance(code);
}

// One slot's GameText from the slot's position; colour codes rewrite the
// slot's colour word, which stays for later frames. A text that runs to the
// end of guest memory without its end unit stops there.
void DrawSlotText(TextSlot& slot, GuestAddr t) noexcept {
    f64 x = slot.x;
    f32 y = slot.y;
    for (GuestAddr a = slot.text; a >= kGuestLow && a + 2 <= kGuestEnd; a += 2) {
        const u32 unit = g_u16(a);
        const u32 top = unit >> 12;
        if (top == kGameTextEnd) break;
        if (top == kGameTextGlyph) {
            SetColour(t, static_cast<u8>(slot.colour), static_cast<u8>(slot.colour >> 8),
                      static_cast<u8>(slot.colour >> 16));
            DrawGlyph(t, unit, x, y);
        } else if (top == kGameTextColour) {
            if ((unit & 0xF) < kTextColourCount) slot.colour = g_u32(kSlotColours + 4 * (unit & 0xF));
        } else if (top == kGameTextNewLine) {
            y += kLineStep;
            x = slot.x;
        }
    }
}

// The white 16 x 16 choice mark at (x, y) in entry 3; false when the packet
// area is full.
bool DrawMark(GuestAddr list, f64 x, f32 y) noexcept {
    const GuestAddr p = Packet_Alloc<SpritePacket>();
    if (p == 0) return false;
    SpritePacket s{};
    s.head = PrimHead{0, 255, 255, 255, kCodeSprite};
    s.pos = PacketXyz{static_cast<f32>(x), y, kMarkDepth};
    s.u = kMarkU;
    s.v = kMarkV;
    s.clut = kChoiceMarkClut;
    s.w = kMarkSize;
    s.h = kMarkSize;
    g_write(p, &s, sizeof s);
    LinkSized(list + 12, p, kLinkSizeMark);
    return true;
}

// The two lines of the box; true when a choice mark was made.
bool DrawBoxLines(GuestAddr t, GuestAddr list) noexcept {
    const MessageBox& box = g_ref<MessageBox>(kMessageBox);
    const f64 left = 2.0 * box.x_half;
    f64 x = left;
    f32 y = 2.0f * box.y_half;
    bool marked = false;
    for (u32 i = 0; i < kBoxLineEntries; ++i) {
        const u32 e = g_u32(kBoxLines + 4 * i);
        const u32 kind = e >> 24;
        if (kind == kBoxEntryGlyph) {
            const u32 ci = (e >> 16) & 0xFF;
            if (ci < kTextColourCount) {
                const GuestAddr c = kBoxColours + 3 * ci;
                SetColour(t, g_u8(c), g_u8(c + 1), g_u8(c + 2));
            }
            DrawGlyph(t, e & 0xFFF, x, y);
        } else if (kind == kBoxEntryMark) {
            if (box.timer <= kBoxMarkTimerLimit && box.answer == (e & 0xFF)) marked |= DrawMark(list, x, y);
            x += kChoiceMarkAdvance;
        } else {
            x += Text_Advance(g_u16(t + kTmplGlyph));
        }
        if (i == kBoxLineLength - 1) {
            x = left;
            y += kLineStep;
        }
    }
    return marked;
}

}  // namespace

// Advance widths start at 8.0 (written with the glyph block); the two colour
// tables hold the same five colours.
VSN_IMAGE_TABLES(gfx_text_draw) {
    b.bytes(kBoxColours, {128, 128, 128, 128, 42, 42, 0, 128, 0, 0, 128, 128, 128, 80, 32});
    b.words(kSlotColours, {0x808080, 0x2A2A80, 0x008000, 0x808000, 0x205080});
}

f32 Text_Advance(u32 code) noexcept {
    return code < kGlyphWidthCount ? g_f32(kGlyphWidths + 4 * code) : kGlyphWidthDefault;
}

// The corners of a glyph packet whose template is in place.
static void PlaceGlyph(GuestAddr p, f64 x, f32 y) noexcept {
    const f32 corners[4][2] = {{static_cast<f32>(x), y},
                               {static_cast<f32>(x + kGlyphQuadSize), y},
                               {static_cast<f32>(x), y + kGlyphQuadSize},
                               {static_cast<f32>(x + kGlyphQuadSize), y + kGlyphQuadSize}};
    for (u32 k = 0; k < 4; ++k) {
        g_set_f32(p + 4 + kTmplCorner + kCornerBytes * k, corners[k][0]);
        g_set_f32(p + 4 + kTmplCorner + kCornerBytes * k + 4, corners[k][1]);
    }
}

void Text_Glyph(GuestAddr tmpl, f64 x, f32 y) noexcept {
    const GuestAddr p = Packet_Alloc(kGlyphPacketBytes);
    if (p == 0) return;
    std::memcpy(g_ptr(p + 4), g_ptr(tmpl), kGlyphTemplateBytes);
    PlaceGlyph(p, x, y);
    LinkSized(TextOt_Addr(g_u32(kBufferIndexWord)) + 4, p, kLinkSizeGlyph);
}

// Slots in order, then the box lines, then the mode packet in front of the
// marks; the text list (entry 3 first) goes into screen entry 1.
void Text_DrawAll() noexcept {
    const GuestAddr t = Scratch_Alloc(kGlyphTemplateBytes);
    InitTemplate(t);
    const GuestAddr list = TextOt_Addr(g_u32(kBufferIndexWord));
    for (u32 i = 0; i < kTextSlotCount; ++i) {
        TextSlot& slot = g_ref<TextSlot>(TextSlot_Addr(i));
        if (!(slot.flags & kTextSlotInUse)) continue;
        if (slot.kind != kTextSlotPacket) {
            DrawSlotText(slot, t);
            continue;
        }
        if (slot.text < kGuestLow || u64{slot.text} + kTextSlotPacketBytes > kGuestEnd) continue;
        const GuestAddr p = Packet_Alloc(kTextSlotPacketBytes);
        if (p == 0) continue;
        std::memmove(g_ptr(p), g_ptr(slot.text), kTextSlotPacketBytes);
        OtAdd(list + 4, p);
    }
    if (DrawBoxLines(t, list)) {
        const GuestAddr p = Packet_Alloc<DrawModePacket>();
        if (p != 0) {
            Prim_InitMode(p, 1, 1, kChoiceMarkTpage, 0);
            OtAdd(list + 12, p);
        }
    }
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen != 0) OtAddList(screen + offsetof(ScreenBuffer, screen_list) + 4, list + 12, list);
    Scratch_Free(kGlyphTemplateBytes);
}

GuestAddr Text_GlyphPacket(u32 code, u32 colour, f64 x, f32 y) noexcept {
    const GuestAddr p = Packet_Alloc(kGlyphPacketBytes);
    if (p == 0) return 0;
    InitTemplate(p + 4);
    SetColour(p + 4, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16));
    g_set_u16(p + 4 + kTmplGlyph, static_cast<u16>(code));
    PlaceGlyph(p, x, y);
    return p;
}
