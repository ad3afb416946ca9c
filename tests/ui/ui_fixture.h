// A fresh guest machine with buffer 0 current and empty lists, GameText and
// string writers, and a reader for the packets linked into one list.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "state/screen_buffer.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"

namespace uitest {

inline constexpr GuestAddr kTexts = 0x6A0000;  // free guest memory for the tests' texts

// GameText units: the letters of s, then the units of more.
inline std::vector<u16> Units(const std::string& s) {
    std::vector<u16> u;
    for (char c : s) u.push_back(static_cast<u8>(c));
    return u;
}
inline std::vector<u16> Cat(std::initializer_list<std::vector<u16>> parts) {
    std::vector<u16> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline void PutUnits(GuestAddr a, const std::vector<u16>& units) {
    for (size_t i = 0; i < units.size(); ++i) g_set_u16(a + static_cast<u32>(2 * i), units[i]);
}
inline void PutString(GuestAddr a, const std::string& s) {
    g_write(a, s.data(), static_cast<u32>(s.size()));
    g_set_u8(a + static_cast<u32>(s.size()), 0);
}

// The size of a packet by its code byte (the records of the packet layer).
inline u32 PacketSize(u8 code) {
    switch (code & kCodeKindMask) {
        case kCodeTile: return sizeof(TilePacket);
        case kCodeSprite:
        case kCodeSpriteHalf: return sizeof(SpritePacket);
        case kCodeLineF2: return sizeof(LineF2);
        case kCodePolyF3: return sizeof(PolyF3);
        case kCodePolyG3: return sizeof(PolyG3);
        case kCodePolyG4: return sizeof(PolyG4);
        case kCodePolyF4: return sizeof(PolyF4);
        case kCodePolyFT4: return sizeof(PolyFT4);
        case kCodeGlyphQuad: return sizeof(GlyphQuadPacket);
        case kCodeMoveImage: return sizeof(MoveImagePacket);
        default: return 12;  // mode and drawing-area packets
    }
}

// One linked packet: its address and its bytes after the link word.
struct Pkt {
    GuestAddr at;
    std::vector<u8> body;
    u8 code() const { return body[3]; }
};

// The packets from a list head up to the node `stop`, in drawing order.
inline std::vector<Pkt> ListOf(GuestAddr head, GuestAddr stop) {
    std::vector<Pkt> out;
    for (GuestAddr n = Link_Next(g_u32(head)); n != stop && n != kOtEndNode && out.size() < 5000;
         n = Link_Next(g_u32(n))) {
        const u32 size = PacketSize(g_u8(n + 7));
        Pkt p{n, std::vector<u8>(size - 4)};
        g_read(n + 4, p.body.data(), size - 4);
        out.push_back(std::move(p));
    }
    return out;
}

// The packets of slot s of buffer b's scene table, in drawing order.
inline std::vector<Pkt> SlotOf(u32 s, u32 b = 0) {
    const GuestAddr t = SceneOt_Addr(b);
    return ListOf(t + 4 * s, s == 0 ? kOtEndNode : t + 4 * (s - 1));
}

// The bytes of a packet record after its link word.
template <typename T>
std::vector<u8> Body(const T& rec) {
    std::vector<u8> v(sizeof rec - 4);
    std::memcpy(v.data(), reinterpret_cast<const u8*>(&rec) + 4, v.size());
    return v;
}

// The body of a mode packet: the texture page, the two flags, code 0xE8, no window.
inline std::vector<u8> ModeBody(u16 tpage, bool dither) {
    DrawModePacket m{0, tpage, static_cast<u8>(kDrawModeOnDisplay | (dither ? kDrawModeDither : 0)), kCodeDrawMode, 0};
    return Body(m);
}

inline PrimHead HeadOf(u32 colour, u8 code) {
    return PrimHead{0, static_cast<u8>(colour), static_cast<u8>(colour >> 8), static_cast<u8>(colour >> 16), code};
}

inline std::vector<u8> SpriteBody(u8 code, f32 x, f32 y, u8 u, u8 v, u16 clut, i16 w, i16 h, u32 colour) {
    SpritePacket s{HeadOf(colour, code), PacketXyz{x, y, 0.01f}, u, v, clut, w, h};
    return Body(s);
}
inline std::vector<u8> TileBody(u8 code, f32 x, f32 y, i16 w, i16 h, u32 colour) {
    TilePacket t{HeadOf(colour, code), PacketXyz{x, y, 0.01f}, w, h};
    return Body(t);
}
inline std::vector<u8> LineBody(u8 code, f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    LineF2 l{HeadOf(colour, code), PacketXyz{x0, y0, 0.01f}, PacketXyz{x1, y1, 0.01f}};
    return Body(l);
}
inline std::vector<u8> GlyphBody(u16 code, f32 x, f32 y, u32 colour) {
    GlyphQuadPacket q{};
    q.head = HeadOf(colour, kCodeGlyphQuad);
    q.corner[0] = GlyphCorner{x, y, 0, 0, 0x7DCC};
    q.corner[1] = GlyphCorner{x + 14, y, 14, 0, code};
    q.corner[2] = GlyphCorner{x, y + 14, 0, 14, 0};
    q.corner[3] = GlyphCorner{x + 14, y + 14, 14, 14, 0};
    return Body(q);
}

inline std::vector<std::vector<u8>> Bodies(const std::vector<Pkt>& list) {
    std::vector<std::vector<u8>> out;
    for (const Pkt& p : list) out.push_back(p.body);
    return out;
}

// Buffer 0 current, its packet area empty, every list cleared.
class UiTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshGuest();
        UseBuffer(0);
    }
    static void UseBuffer(u32 b) { UseDrawBuffer(b); }
};

}  // namespace uitest
