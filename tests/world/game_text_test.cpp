// GameText drawing and measuring, and the 8-bit texts: the glyph packets each
// makes, where it puts them, what it returns, and how texts without an end or
// at no address are treated.
#include "world/game_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/device/glyph_textures.h"
#include "guest/flags.h"
#include "world/ascii_text.h"
#include "ui/ui_fixture.h"
#include "world/messages.h"

using namespace uitest;

namespace {

// The lowest end unit. The walks stop at any unit from here up, so 0xF00F or 0xF7FF ends a text
// just as well.
constexpr u16 kEnd = 0xF000;

void SetWidth(u32 code, f32 w) { g_set_f32(kGlyphWidths + 4 * code, w); }
void SetAsciiWidth(u32 ch, f32 w) { g_set_f32(kAsciiWidths + 4 * ch, w); }

// The glyph quads a walk of a text at x0, y0 makes, by a model of the layout:
// each unit one quad, a 0x4nnn unit a new line after its own quad.
std::vector<std::vector<u8>> Model(const std::vector<u16>& units, f32 x0, f32 y0, u32 colour, bool tight, size_t n) {
    std::vector<std::vector<u8>> out;
    f32 x = x0, y = y0;
    // n stands for the draw limit. It must not exceed the size of units unless an end unit comes
    // first, as units[i] is read unchecked.
    for (size_t i = 0; i < n && units[i] < kEnd; ++i) {
        // The low 12 bits pick the glyph and the top 4 bits the kind of unit, so 0x4043 draws
        // glyph 0x43 ('C') and then breaks the line.
        const u16 code = units[i] & 0xFFF;
        out.push_back(GlyphBody(code, x, y, colour));
        if ((units[i] >> 12) == 4) {
            y += tight ? 14.0f : 15.0f;
            x = x0;
        } else {
            // Only codes below 128 have an entry in the width table; the others count as 8 wide.
            // Tight layout takes 1 off each advance and 1 off the line pitch.
            const f32 w = code < 128 ? g_f32(kGlyphWidths + 4 * code) : 8.0f;
            x += tight ? w - 1.0f : w;
        }
    }
    return {out.rbegin(), out.rend()};  // the last one linked is drawn first
}

// Gives four letters differing widths, so that a wrong advance shows in the position of the next
// quad. All are exact in binary floating point, which lets the packets be compared byte for byte.
class GameTextTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        SetWidth('A', 5.5f);
        SetWidth('B', 7.0f);
        SetWidth('C', 6.25f);
        SetWidth('D', 9.0f);
    }
};

TEST_F(GameTextTest, DrawMakesOneQuadPerUnitLineBreaksIncluded) {
    // In mode 0 from (40, 100), A lands at x 40, B at 45.5 and the breaking C at 52.5; D starts
    // the next line at (40, 115) and 0x0200 follows at 49. In mode 2 the same units land at 40,
    // 44.5 and 50.5, then at 40 and 48 on y 114.
    const std::vector<u16> text = {'A', 'B', 0x4043, 'D', 0x0200, kEnd};
    PutUnits(kTexts, text);
    struct Case {
        const char* name;
        i32 max;
        u32 mode;
        // 1 when the walk met the end unit, 0 when max ran out first. With max 5 all five quads
        // are made, yet the result is 0 because the end unit is never reached.
        u32 result;
        size_t quads;
    } cases[] = {
        {"mode 0 to the end", 100, 0, 1, 5},         {"mode 2 to the end", 100, 2, 1, 5},
        {"max cuts after two", 2, 0, 0, 2},          {"max cuts right at the end", 5, 0, 0, 5},
        {"max 0 draws nothing", 0, 0, 0, 0},         {"a negative max draws nothing", -1, 0, 0, 0},
        {"mode 1 lays out as mode 0", 100, 1, 1, 5},
    };
    for (const Case& c : cases) {
        // The whole slot is compared below, so each case relies on slot 7 being empty again before
        // it draws.
        UseBuffer(0);
        EXPECT_EQ(Text_Draw(kTexts, 40, 100, c.max, 0x203040, 7, c.mode), c.result) << c.name;
        EXPECT_EQ(Bodies(SlotOf(7)), Model(text, 40, 100, 0x203040, c.mode == 2, c.quads)) << c.name;
        EXPECT_TRUE(SlotOf(6).empty()) << c.name;
    }
}

TEST_F(GameTextTest, DrawTakesXAndYAsSixteenBitsAndGlyphsPastTheTableAsEight) {
    // 0x81 is 129, just past the 128 table entries, so 'A' must follow 8 further on, at x 13.
    const std::vector<u16> text = {0x0081, 'A', kEnd};
    PutUnits(kTexts, text);
    // Only the low 16 bits of the coordinates count: 0x10005 becomes 5 and 0x20010 becomes 16.
    EXPECT_EQ(Text_Draw(kTexts, 0x10005, 0x20010, 10, 0x808080, 0, 0), 1u);
    EXPECT_EQ(Bodies(SlotOf(0)), Model(text, 5, 16, 0x808080, false, 2));
}

TEST_F(GameTextTest, DrawGoesIntoTheCurrentBuffersTable) {
    PutUnits(kTexts, {'A', kEnd});
    UseBuffer(1);
    Text_Draw(kTexts, 1, 2, 5, 0x111111, 1023, 0);
    EXPECT_EQ(SlotOf(1023, 1).size(), 1u);
    EXPECT_TRUE(SlotOf(1023, 0).empty());
}

TEST_F(GameTextTest, TextsAtNoAddressAreEmptyAndTheEndOfMemoryEndsAText) {
    EXPECT_EQ(Text_Draw(0, 10, 10, 5, 0x808080, 3, 0), 1u) << "an empty text stops at its end";
    EXPECT_TRUE(SlotOf(3).empty());
    EXPECT_EQ(Text_Left(0), 160);
    EXPECT_EQ(Text_Length(0), 0u);
    EXPECT_EQ(Text_Length(0x3FFFFE), 0u);
    const GuestAddr tail = kGuestEnd - 4;
    // The two units fill the last four bytes of guest memory, leaving no room for an end unit.
    // Running into the end of memory must give the same result as meeting one.
    PutUnits(tail, {'A', 'B'});
    EXPECT_EQ(Text_Draw(tail, 0, 0, 10, 0x808080, 3, 0), 1u);
    EXPECT_EQ(SlotOf(3).size(), 2u);
    EXPECT_EQ(Text_Length(tail), 2u);
    EXPECT_EQ(Text_Length(kGuestEnd - 1), 0u) << "half a unit is no unit";
    EXPECT_EQ(Text_Left(tail), 153) << "160 - (5.5 + 7) / 2 = 153.75, truncated";
}

TEST_F(GameTextTest, LeftCentresTheWidestLine) {
    struct Case {
        const char* name;
        std::vector<u16> text;
        i32 left;
    } cases[] = {
        {"one line", {'A', 'B', kEnd}, 153},  // 160 - 6.25
        {"an empty first line centres the second", {0x4000, 'D', 'D', kEnd}, 151},
        {"the line break adds nothing", {'A', 0x4044, 'B', kEnd}, 156},  // widest 7: 160 - 3.5
        {"empty", {kEnd}, 160},
    };
    for (const Case& c : cases) {
        PutUnits(kTexts, c.text);
        EXPECT_EQ(Text_Left(kTexts), c.left) << c.name;
    }
    // Wider than the screen: 160 - 165.5 truncates toward zero.
    std::vector<u16> wide(30, 'E');
    SetWidth('E', 11.0f);
    SetWidth('F', 1.0f);
    wide.push_back('F');
    wide.push_back(kEnd);
    PutUnits(kTexts, wide);
    // 30 * 11 + 1 is 331, half of it 165.5, which leaves -5.5. Rounding down would give -6.
    EXPECT_EQ(Text_Left(kTexts), -5);
}

TEST_F(GameTextTest, LengthCountsUnitsBeforeAnyEndUnit) {
    // The break and 0x9123 count as one unit each. 0xF7FF ends the text, so the 'C' behind it is
    // not counted.
    PutUnits(kTexts, {'A', 0x4000, 0x9123, 'B', 0xF7FF, 'C', kEnd});
    EXPECT_EQ(Text_Length(kTexts), 4u);
}

TEST_F(GameTextTest, ConcatJoinsTwoTextsAndMayWriteOverTheFirst) {
    const GuestAddr first = kTexts, second = kTexts + 0x100, dest = kTexts + 0x200;
    PutUnits(first, {'A', 'B', kEnd});
    PutUnits(second, {'C', 0x4000, 'D', 0xF00F});
    Msg_Concat(dest, first, second);
    // The end unit of the first text is dropped, while that of the second is copied as it stands:
    // 0xF00F, not 0xF000.
    const std::vector<u16> want = {'A', 'B', 'C', 0x4000, 'D', 0xF00F};
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u16(dest + 2 * i), want[i]) << i;
    Msg_Concat(first, first, second);
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(g_u16(first + 2 * i), want[i]) << "in place, " << i;
}

TEST_F(GameTextTest, ConcatWritesAtMost256UnitsEndingWithAnEndUnit) {
    const GuestAddr first = kTexts, second = kTexts + 0x1000, dest = kTexts + 0x2000;
    std::vector<u16> a(200, 'a'), b(100, 'b');
    a.push_back(kEnd);
    b.push_back(kEnd);
    PutUnits(first, a);
    PutUnits(second, b);
    // A marker in the unit right after the 256 that may be written.
    g_set_u16(dest + 512, 0x7777);
    Msg_Concat(dest, first, second);
    EXPECT_EQ(g_u16(dest + 2 * 199), 'a');
    EXPECT_EQ(g_u16(dest + 2 * 200), 'b');
    // Of the 300 units on offer, the 200 of the first text and 55 of the second fit, which leaves
    // index 255 for the end unit.
    EXPECT_EQ(g_u16(dest + 2 * 254), 'b');
    EXPECT_EQ(g_u16(dest + 2 * 255), kEnd);
    EXPECT_EQ(g_u16(dest + 512), 0x7777) << "nothing past the 512-byte buffer";
    Msg_Concat(dest, 0, 0);
    EXPECT_EQ(g_u16(dest), kEnd) << "two empty texts make an empty text";
}

// ---- 8-bit texts ---------------------------------------------------------------------------

// An 8-bit cell: code 0x80 (or the colour word's top byte), u, v on the 16-texel grid.
std::vector<u8> Cell(u32 head, f32 x, f32 y, u8 ch) {
    // The grid starts at '!' (33) with 16 cells to a row. '~' is cell 93, so column 13 and row 5,
    // giving u 208 and v 80. Blanks and line breaks have no cell and must not be passed in.
    const i32 c = ch - 33;
    std::vector<u8> b = SpriteBody(0, x, y, static_cast<u8>(c % 16 * 16), static_cast<u8>(c / 16 * 16), 0x7DCE, 8, 8,
                                   0);
    // The head word replaces the first four bytes, colour and code together, which is why
    // SpriteBody is given a colour of 0.
    std::memcpy(b.data(), &head, 4);
    return b;
}

TEST_F(GameTextTest, TextAtDrawsCellsIntoMessageListEntryOne) {
    SetAsciiWidth('A', 5.0f);
    PutString(kTexts, "AA b\n~");
    Menu_TextAt(10, 20, 1, kTexts);
    const u32 head = 0x80C00000;  // colour word 1: (0, 0, 192), code 0x80
    EXPECT_EQ(g_u32(kAsciiColours + 4), head);
    // In drawing order, so the last character comes first.
    const std::vector<std::vector<u8>> want = {
        Cell(head, 10, 28, '~'),                    // '\n': 8 lower at the start x
        Cell(head, 10 + 4.5f + 4.5f + 6, 20, 'b'),  // a blank advances 6
        Cell(head, 14.5f, 20, 'A'),                 // width 5 - 0.5
        Cell(head, 10, 20, 'A'),
    };
    // Entries are 4 bytes apart and the list runs from higher entries to lower ones, so walking
    // from entry 1 to entry 0 yields just what was linked into entry 1.
    const GuestAddr list = MsgOt_Addr(0);
    EXPECT_EQ(Bodies(ListOf(list + 4, list)), want);
    EXPECT_TRUE(ListOf(list + 8, list + 4).empty());
}

TEST_F(GameTextTest, EightBitWidthsNotGivenCountAsTheCell) {
    // A width that was never set counts as 8, and the advance is half a unit less.
    EXPECT_EQ(Ascii_Advance('x'), 7.5f);
    SetAsciiWidth('x', 6.0f);
    EXPECT_EQ(Ascii_Advance('x'), 5.5f);
    const u32 colours[8] = {0x80808080, 0x80C00000, 0x80000080, 0x80800080,
                            0x80008000, 0x80808000, 0x80008080, 0x80404040};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g_u32(kAsciiColours + 4 * i), colours[i]) << i;
}

TEST_F(GameTextTest, AsciiIsSilentWhileAMovieRuns) {
    PutString(kTexts, "Hi");
    const GuestAddr list = MsgOt_Addr(0);
    Flag_Set(2, 23, 1);
    Text_Ascii(0, 0, 0, kTexts);
    EXPECT_TRUE(ListOf(list + 4, list).empty());
    Flag_Set(2, 23, 0);
    Text_Ascii(0, 0, 0, kTexts);
    EXPECT_EQ(ListOf(list + 4, list).size(), 2u);
}

TEST_F(GameTextTest, AsciiZDrawsIntoASlotWithItsModePacketFirst) {
    PutString(kTexts, "a b\nc");
    Text_AsciiZ(kTexts, 100, 50, 0xFF112233, 12);
    // The top byte of the colour passed in, 0xFF, gives way to the code 0x80.
    const u32 head = 0x80112233;
    // The mode packet leads because it is linked after the cells, and what is linked last is drawn
    // first.
    const std::vector<std::vector<u8>> want = {
        ModeBody(40, false),
        Cell(head, 100, 58, 'c'),
        Cell(head, 100 + 7.5f + 4, 50, 'b'),  // a blank advances 4
        Cell(head, 100, 50, 'a'),
    };
    EXPECT_EQ(Bodies(SlotOf(12)), want);
}

TEST_F(GameTextTest, AnEmptyAsciiZStillLinksItsModePacket) {
    PutString(kTexts, "");
    Text_AsciiZ(kTexts, 0, 0, 0, 3);
    EXPECT_EQ(Bodies(SlotOf(3)), (std::vector<std::vector<u8>>{ModeBody(40, false)}));
    Text_AsciiZ(0, 0, 0, 0, 4);
    EXPECT_EQ(SlotOf(4).size(), 1u) << "a string at no address is empty";
}

TEST_F(GameTextTest, FlushSplicesTheMessageListIntoScreenEntryZero) {
    PutString(kTexts, "!");
    Menu_TextAt(0, 0, 0, kTexts);
    Msg_Flush();
    const GuestAddr list = MsgOt_Addr(0);
    const GuestAddr entry0 = ScreenList_Entry(0, 0);
    // The chain now runs from screen entry 0 through message entries 2, 1 and 0. The mode packet
    // sits in entry 2, so it takes effect before the cells in entry 1 are drawn.
    EXPECT_EQ(Link_Next(g_u32(entry0)), list + 8) << "entry 2 first";
    const std::vector<Pkt> two = ListOf(list + 8, list + 4);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].body, ModeBody(40, false));
    EXPECT_EQ(ListOf(list + 4, list).size(), 1u);
    EXPECT_EQ(Link_Next(g_u32(list)), kOtEndNode) << "entry 0 leads on to what screen entry 0 held";
}

TEST_F(GameTextTest, FlushUsesTheCurrentBuffersList) {
    UseBuffer(1);
    Msg_Flush();
    EXPECT_EQ(Link_Next(g_u32(ScreenList_Entry(1, 0))), MsgOt_Addr(1) + 8);
    // The other buffer's screen entry must still lead straight to the end node.
    EXPECT_EQ(Link_Next(g_u32(ScreenList_Entry(0, 0))), kOtEndNode);
}

}  // namespace
