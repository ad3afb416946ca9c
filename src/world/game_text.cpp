// GameText drawing and measuring: glyph quads into the scene table, the
// centring x of a text, its length, and joining two texts.
#include "world/game_text.h"

#include <array>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/draw/text_draw.h"
#include "guest/memory.h"

namespace {

constexpr u32 kNibbleNewLine = 0x4;
constexpr f32 kLineStep = 15.0f;
constexpr f32 kLineStepTight = 14.0f;
constexpr f32 kTightAdvance = 1.0f;
constexpr u8 kGlyphTexels = 14;
constexpr i32 kCentreX = 160;

}  // namespace

// The quad's texels stay the glyph's 14 x 14; only its width on screen follows `width`.
void Text_GlyphQuad(GuestAddr list, u32 code, f32 x, f32 y, f32 width, u32 colour) noexcept {
    const GuestAddr p = Packet_Alloc<GlyphQuadPacket>();
    if (p == 0) return;
    GlyphQuadPacket q{};
    q.head = PrimHead{0, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16),
                      kCodeGlyphQuad};
    q.corner[0] = GlyphCorner{x, y, 0, 0, kGlyphClut};
    q.corner[1] = GlyphCorner{x + width, y, kGlyphTexels, 0, static_cast<u16>(code)};
    q.corner[2] = GlyphCorner{x, y + kGlyphQuadSize, 0, kGlyphTexels, 0};
    q.corner[3] = GlyphCorner{x + width, y + kGlyphQuadSize, kGlyphTexels, kGlyphTexels, 0};
    g_write(p, &q, sizeof q);
    OtAdd(list, p);
}

bool Text_IsAddr(GuestAddr a) noexcept { return a >= kGuestLow && a < kGuestEnd; }

u16 Text_Unit(GuestAddr a) noexcept {
    if (a < kGuestLow || a >= kGuestEnd - 1) return 0xFFFF;
    return g_u16(a);
}

GuestAddr Ot_Slot(u32 slot) noexcept {
    return SceneOt_Addr(g_u32(kBufferIndexWord)) + 4 * (slot & (kSceneOtSlots - 1));
}

// Every unit, line breaks included, makes a quad of its low twelve bits.
u32 Text_Draw(GuestAddr text, u32 x, u32 y, i32 max, u32 colour, u32 slot, u32 mode) noexcept {
    const GuestAddr list = Ot_Slot(slot);
    const bool tight = mode == kTextDrawTight;
    const f32 left = static_cast<f32>(static_cast<u16>(x));
    f32 cx = left;
    f32 cy = static_cast<f32>(static_cast<u16>(y));
    GuestAddr a = text;
    for (i32 n = 0; n < max; ++n, a += 2) {
        const u32 unit = Text_Unit(a);
        if (Text_IsEnd(unit)) return 1;
        const u32 code = unit & 0xFFF;
        Text_GlyphQuad(list, code, cx, cy, kGlyphQuadSize, colour);
        if ((unit >> 12) == kNibbleNewLine) {
            cy += tight ? kLineStepTight : kLineStep;
            cx = left;
        } else {
            cx += tight ? Text_Advance(code) - kTightAdvance : Text_Advance(code);
        }
    }
    return 0;
}

// A 0x4nnn unit closes a line without adding to it; the end unit closes the last.
i32 Text_Left(GuestAddr text) noexcept {
    f32 widest = 0.0f;
    f32 line = 0.0f;
    for (GuestAddr a = text;; a += 2) {
        const u32 unit = Text_Unit(a);
        if (Text_IsEnd(unit) || (unit >> 12) == kNibbleNewLine) {
            if (line > widest) widest = line;
            if (Text_IsEnd(unit)) break;
            line = 0.0f;
            continue;
        }
        line += Text_Advance(unit & 0xFFF);
    }
    return static_cast<i32>(static_cast<f32>(kCentreX) - widest / 2.0f);
}

u32 Text_Length(GuestAddr text) noexcept {
    u32 n = 0;
    for (GuestAddr a = text; !Text_IsEnd(Text_Unit(a)); a += 2) ++n;
    return n;
}

// The units are gathered first, so dest may overlap either text.
void Msg_Concat(GuestAddr dest, GuestAddr first, GuestAddr second) noexcept {
    std::array<u16, kConcatUnits> buf;
    u32 n = 0;
    for (GuestAddr a = first; n < kConcatUnits - 1 && !Text_IsEnd(Text_Unit(a)); a += 2) buf[n++] = Text_Unit(a);
    GuestAddr a = second;
    for (; n < kConcatUnits - 1 && !Text_IsEnd(Text_Unit(a)); a += 2) buf[n++] = Text_Unit(a);
    // The second text's own end unit, or 0xF000 where it was cut or ran out
    // of guest memory.
    const bool own_end = a >= kGuestLow && a < kGuestEnd - 1 && Text_IsEnd(g_u16(a));
    buf[n++] = own_end ? g_u16(a) : kGameTextEndUnit;
    if (dest < kGuestLow || u64{dest} + 2 * u64{n} > kGuestEnd) return;
    g_write(dest, buf.data(), 2 * n);
}
