// Text drawing: the packets the TextSlots and the message box lines make,
// their order in the text list, colours that persist, advances, the choice
// mark with its mode packet, and the splice into screen entry 1.
#include "gfx/draw/text_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/device/glyph_textures.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/message_box.h"
#include "state/screen_buffer.h"
#include "state/text_slot.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"

namespace {

// Sets up texts in guest memory, runs Text_DrawAll and reads the result back by walking the links
// of the text list. Slot i has its text at 0x100 * i from here, which leaves room for 128 units
// before the next one; the ready packet at 0x1000 lies beyond the slots used. The text slots, the
// message box and the packet pointer are shared state that one Text_DrawAll call reads and partly
// changes, so a test that draws twice starts a new frame in between.
constexpr GuestAddr kText = 0x6A0000;

// The nodes between a list slot and the next slot it reaches.
std::vector<GuestAddr> Packets(GuestAddr slot, GuestAddr stop) {
    std::vector<GuestAddr> out;
    // The top byte of a link holds the size, so it is masked off before following. The limit of
    // 1000 ends the walk if the chain never reaches the stop address.
    for (GuestAddr n = g_u32(slot) & kLinkAddrMask; n != stop && out.size() < 1000; n = g_u32(n) & kLinkAddrMask)
        out.push_back(n);
    return out;
}

struct Glyph {
    u8 r, g, b;
    f32 x, y;
    u16 code;
};

Glyph ReadGlyph(GuestAddr p) {
    const GlyphQuadPacket q = g_ref<GlyphQuadPacket>(p);
    // Position comes from the first corner, but the character code is carried in the second
    // corner's spare word.
    return {q.head.r, q.head.g, q.head.b, q.corner[0].x, q.corner[0].y, q.corner[1].word};
}

class TextDraw : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshGuest();
        UseDrawBuffer(0, kClearText);                                  // list_ is buffer 0's text table
        // 22540 is 0x580C: the low byte 12 and the high byte 88, doubled, give 24 and 176.
        g_set_u16(kMessageBox + offsetof(MessageBox, x_half), 22540);  // x 24, y 176
        // The choice mark is drawn at timer 9 and not at 10, so 20 keeps it out of the tests that
        // do not ask for it.
        g_set_u16(kMessageBox + offsetof(MessageBox, timer), 20);
    }

    void Slot(u32 i, const std::vector<u16>& text, u32 colour, i16 x, i16 y, u8 kind = 0) {
        const GuestAddr t = kText + 0x100 * i;
        // No end unit is added here; a text that should stop needs its own 0xF000.
        for (size_t k = 0; k < text.size(); ++k) g_set_u16(t + static_cast<u32>(2 * k), text[k]);
        g_ref<TextSlot>(TextSlot_Addr(i)) = TextSlot{kTextSlotInUse, kind, 0, 0, t, colour, x, y};
    }

    // Clears the lists and packets but leaves the slots and the message box alone, which is what
    // lets a test see what persists between frames.
    void NextFrame() { UseDrawBuffer(0, kClearText); }

    // The table is linked from high entries to low, so the chain of entry k ends where entry k - 1
    // begins.
    std::vector<GuestAddr> Entry(u32 k) { return Packets(list_ + 4 * k, list_ + 4 * (k - 1)); }

    const GuestAddr list_ = TextOt_Addr(0);
};

void SetWidth(u32 code, f32 w) { g_set_f32(kGlyphWidths + 4 * code, w); }

TEST_F(TextDraw, NothingToDrawStillSplicesTheEmptyTextList) {
    const GuestAddr entry1 = ScreenList_Entry(0, 1);
    const u32 old = g_u32(entry1);
    Text_DrawAll();
    EXPECT_EQ(g_u32(kPacketPointerWord), kPacketArea0);
    // The screen entry now points at entry 3, the top of the text list, and entry 0 carries on to
    // the old chain, so nothing already linked is lost.
    EXPECT_EQ(g_u32(entry1), list_ + 12);
    EXPECT_EQ(g_u32(list_), old) << "the screen entry's old chain follows the text list";
    for (u32 k = 1; k < 4; ++k) EXPECT_TRUE(Entry(k).empty()) << k;
    // The scratch memory taken while drawing must have been given back.
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(TextDraw, ANewLineStartsSixteenBelowAtTheSlotX) {
    Slot(0, {0x41, 0x4000, 0x42, 0x41, 0xF000, 0x43}, 0x204060, 40, 100);
    // The second line starts with 0x42, so its width of 10.5 puts the next glyph at 40 + 10.5 =
    // 50.5; fractions are kept.
    SetWidth(0x42, 10.5f);
    Text_DrawAll();
    const std::vector<GuestAddr> p = Entry(1);
    ASSERT_EQ(p.size(), 3u) << "nothing after the end unit";
    // Later glyphs are linked in front.
    const Glyph want[] = {{0x60, 0x40, 0x20, 50.5f, 116, 0x41},
                          {0x60, 0x40, 0x20, 40, 116, 0x42},
                          {0x60, 0x40, 0x20, 40, 100, 0x41}};
    for (size_t i = 0; i < 3; ++i) {
        const Glyph g = ReadGlyph(p[i]);
        EXPECT_EQ(g.r, want[i].r);
        EXPECT_EQ(g.g, want[i].g);
        EXPECT_EQ(g.b, want[i].b);
        EXPECT_EQ(g.x, want[i].x) << i;
        EXPECT_EQ(g.y, want[i].y) << i;
        EXPECT_EQ(g.code, want[i].code) << i;
    }
    // The whole packet: code, CLUT, corners and texel steps; linked with size 2.
    const GlyphQuadPacket q = g_ref<GlyphQuadPacket>(p[2]);
    EXPECT_EQ(g_u32(p[2]) >> 24, 2u);
    EXPECT_EQ(q.head.code, kCodeGlyphQuad);
    EXPECT_EQ(q.corner[0].word, 0x7DCC);
    const f32 xy[4][2] = {{40, 100}, {54, 100}, {40, 114}, {54, 114}};
    const u8 uv[4][2] = {{0, 0}, {14, 0}, {0, 14}, {14, 14}};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(q.corner[k].x, xy[k][0]) << k;
        EXPECT_EQ(q.corner[k].y, xy[k][1]) << k;
        EXPECT_EQ(q.corner[k].u, uv[k][0]) << k;
        EXPECT_EQ(q.corner[k].v, uv[k][1]) << k;
    }
    EXPECT_EQ(g_u32(kPacketPointerWord), kPacketArea0 + 3 * 56);
}

TEST_F(TextDraw, AColourCodeTurnsTheRestOfTheTextAndLaterFramesGreen) {
    // 0x1002 picks colour 2, green. 0x1007 is outside the table, so it changes nothing and draws
    // no glyph.
    Slot(3, {0x41, 0x1002, 0x42, 0x1007, 0x43, 0xF000}, 0x808080, 0, 0);
    Text_DrawAll();
    std::vector<GuestAddr> p = Entry(1);
    ASSERT_EQ(p.size(), 3u);
    const Glyph a = ReadGlyph(p[2]), b = ReadGlyph(p[1]), c = ReadGlyph(p[0]);
    EXPECT_EQ(a.g, 128);
    EXPECT_EQ(a.r, 128);
    EXPECT_EQ(b.r, 0);
    EXPECT_EQ(b.g, 128);
    EXPECT_EQ(b.b, 0);
    EXPECT_EQ(c.r, 0) << "a colour code outside the table is skipped";
    EXPECT_EQ(c.g, 128);
    // The new colour is written back to the slot, so in the next frame even the first glyph, which
    // stands before the colour code, is green.
    EXPECT_EQ(g_ref<TextSlot>(TextSlot_Addr(3)).colour, 0x008000u);

    NextFrame();
    Text_DrawAll();
    p = Entry(1);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(ReadGlyph(p[2]).r, 0);
    EXPECT_EQ(ReadGlyph(p[2]).g, 128);
}

TEST_F(TextDraw, SlotsDrawInOrderAndAReadyPacketIsCopied) {
    // The first four bytes are only a place for the link and are replaced in the copy, so the
    // comparison starts at byte 4.
    const u8 ready[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0x2B, 0, 3, 0xE8, 0, 0, 0, 0};
    g_write(kText + 0x1000, ready, sizeof ready);
    Slot(1, {0x41, 0xF000}, 0x808080, 10, 10);
    g_ref<TextSlot>(TextSlot_Addr(2)) = TextSlot{kTextSlotInUse, kTextSlotPacket, 0, 0, kText + 0x1000, 0, 0, 0};
    Slot(4, {0x42, 0xF000}, 0x808080, 10, 30);
    Slot(5, {0x43, 0xF000}, 0x808080, 10, 50);
    g_ref<TextSlot>(TextSlot_Addr(5)).flags = 0;  // not in use
    Text_DrawAll();
    const std::vector<GuestAddr> p = Entry(1);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(ReadGlyph(p[0]).code, 0x42);
    EXPECT_EQ(g_u32(p[1]) >> 24, 0x80u) << "linked with OtAdd";
    EXPECT_EQ(std::memcmp(g_ptr(p[1]) + 4, ready + 4, 8), 0);
    EXPECT_EQ(ReadGlyph(p[2]).code, 0x41);
}

TEST_F(TextDraw, BoxLinesAdvanceByWidthsMarksAndTheLastGlyph) {
    SetWidth(0x41, 10.0f);
    auto set = [](u32 i, u32 kind, u32 colour, u32 code) {
        // A box line word holds the kind in the top byte, the colour number below it and the
        // character or mark code in the low half.
        g_set_u32(kBoxLines + 4 * i, kind << 24 | colour << 16 | code);
    };
    set(0, 1, 1, 0x41);
    set(1, 0, 0, 0);     // empty: as wide as the glyph before it
    set(2, 1, 9, 0x42);  // colour outside the table: the last colour stays
    set(3, 2, 0, 1);
    set(4, 2, 0, 2);
    set(5, 1, 2, 0x80);  // a code past the width table advances 8
    set(69, 1, 0, 0x43);
    set(70, 1, 3, 0x44);
    MessageBox& box = g_ref<MessageBox>(kMessageBox);
    // 9 is the last timer value that still shows a mark. Of the two marks in the text only the one
    // whose code equals the answer, 2, is drawn.
    box.timer = 9;
    box.answer = 2;
    Text_DrawAll();
    std::vector<GuestAddr> p = Entry(1);
    ASSERT_EQ(p.size(), 5u);
    // Newest glyph first. The first glyph is 10 wide and the empty cell after it repeats that, 24
    // + 10 + 10 = 44. The glyph there and the two marks bring the line to 76, so a mark that is
    // not drawn still takes its space. The glyph at 76 advances 8, and so do the 63 empty cells
    // after it: 84 + 63 * 8 = 588. Cell 70 starts the second line at x 24, 16 lower.
    const Glyph want[] = {{0, 128, 128, 24, 192, 0x44},
                          {128, 128, 128, 588, 176, 0x43},
                          {0, 128, 0, 76, 176, 0x80},
                          {128, 42, 42, 44, 176, 0x42},
                          {128, 42, 42, 24, 176, 0x41}};
    for (size_t i = 0; i < 5; ++i) {
        const Glyph g = ReadGlyph(p[i]);
        EXPECT_EQ(g.code, want[i].code) << i;
        EXPECT_EQ(g.x, want[i].x) << i;
        EXPECT_EQ(g.y, want[i].y) << i;
        EXPECT_EQ(g.r, want[i].r) << i;
        EXPECT_EQ(g.g, want[i].g) << i;
        EXPECT_EQ(g.b, want[i].b) << i;
    }
    // Entry 3: the mode packet in front of the one mark, the selected choice's.
    const std::vector<GuestAddr> m = Entry(3);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(g_u32(m[0] + 4), 0xE803002Bu);
    EXPECT_EQ(g_u32(m[0] + 8), 0u);
    const SpritePacket s = g_ref<SpritePacket>(m[1]);
    EXPECT_EQ(g_u32(m[1]) >> 24, 4u);
    EXPECT_EQ(s.head.code, kCodeSprite);
    // Each channel is a byte, so a sum of 765 is only possible with all three at 255.
    EXPECT_EQ(s.head.r + s.head.g + s.head.b, 3 * 255);
    EXPECT_EQ(s.pos.x, 64.0f);
    EXPECT_EQ(s.pos.y, 176.0f);
    EXPECT_EQ(s.pos.z, 0.01f);
    EXPECT_EQ(s.u, 16);
    EXPECT_EQ(s.v, 240);
    EXPECT_EQ(s.clut, 0x7DCD);
    EXPECT_EQ(s.w, 16);
    EXPECT_EQ(s.h, 16);
    EXPECT_TRUE(Entry(2).empty());

    // With the timer past 9 no mark and no mode packet.
    NextFrame();
    box.timer = 10;
    Text_DrawAll();
    EXPECT_TRUE(Entry(3).empty());
    EXPECT_EQ(Entry(1).size(), 5u);
}

TEST_F(TextDraw, AFullPacketAreaSkipsGlyphsButKeepsWalking) {
    Slot(0, {0x41, 0x4000, 0x42, 0x1002, 0xF000}, 0x808080, 0, 0);
    // 60 bytes are left and a glyph takes 56, so the first one fits and the second does not. The
    // colour code after it must still reach the slot, and the list must still be spliced in.
    g_set_u32(kPacketPointerWord, kPacketArea0 + kPacketAreaSize - 60);
    Text_DrawAll();
    EXPECT_EQ(Entry(1).size(), 1u);
    EXPECT_EQ(g_ref<TextSlot>(TextSlot_Addr(0)).colour, 0x008000u);
    EXPECT_EQ(g_u32(ScreenList_Entry(0, 1)), list_ + 12);
}

TEST_F(TextDraw, TextsOutsideGuestMemoryStopAtItsEnd) {
    g_ref<TextSlot>(TextSlot_Addr(0)) = TextSlot{kTextSlotInUse, 0, 0, 0, 0, 0x808080, 0, 0};
    // A ready packet at address 0 has to be skipped as well, not copied from there.
    g_ref<TextSlot>(TextSlot_Addr(1)) = TextSlot{kTextSlotInUse, kTextSlotPacket, 0, 0, 0, 0x808080, 0, 0};
    g_ref<TextSlot>(TextSlot_Addr(2)) = TextSlot{kTextSlotInUse, 0, 0, 0, kGuestEnd - 2, 0x808080, 0, 0};
    g_set_u16(kGuestEnd - 2, 0x41);  // the last unit of guest memory, without an end unit
    Text_DrawAll();
    // The single packet is the glyph at the very end of memory: its text ends there because no
    // further unit can be read, while the two slots at address 0 add nothing.
    EXPECT_EQ(Entry(1).size(), 1u);
}

}  // namespace
