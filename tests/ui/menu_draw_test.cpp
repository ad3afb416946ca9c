// The menu drawing kit: the packet list each operation leaves in its slot,
// byte for byte against packets built here, with the edge cases of each.
#include "ui/menu_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/device/glyph_textures.h"
#include "guest/heap.h"
#include "guest/runtime.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

using Bytes = std::vector<u8>;
using List = std::vector<Bytes>;

constexpr GuestAddr kRect = 0x6B0000;
// Points packed by Points() sit here until the next call, so one set can serve several draws.
constexpr GuestAddr kPoints = 0x6B0100;
constexpr GuestAddr kFrames = 0x6B0200;
// Bit 31 lies above the 24-bit colour, so it can be ORed into a colour argument to ask for
// semi-transparency without changing the colour itself.
constexpr u32 kSemi = 0x80000000;

// Writes the one shared rectangle and returns its address, so it can stand as an argument: it is
// filled before the drawing call runs. The next Rect() overwrites it, so no two rectangles exist
// at once.
GuestAddr Rect(i16 x, i16 y, i16 w, i16 h) {
    g_ref<GfxRect>(kRect) = GfxRect{x, y, w, h};
    return kRect;
}

// Packs the values as consecutive 16-bit x, y pairs: {1, 2, 3, 4, 5, 6} becomes three points in 12
// bytes.
GuestAddr Points(std::initializer_list<i16> xy) {
    u32 i = 0;
    for (i16 v : xy) g_set_i16(kPoints + 2 * i++, v);
    return kPoints;
}

// Lays frames end to end at a stride of 8 bytes. The first frame of a list also carries the list's
// frame count in its seventh field.
void Frames(GuestAddr at, const std::vector<SpriteFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) g_ref<SpriteFrame>(at + static_cast<u32>(8 * i)) = frames[i];
}

Bytes Mode(u16 page) { return ModeBody(page, false); }
// Menu packets are expected at the fixed depth 0.01, so a change of depth in the kit fails every
// polygon comparison here.
PacketXyz P(f32 x, f32 y) { return PacketXyz{x, y, 0.01f}; }
// Red is the low byte of the colour word and blue the third; the fourth byte is expected to be 0.
PacketRgb C(u32 c) { return PacketRgb{static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16), 0}; }

class MenuDraw : public UiTest {};

// ---- basic primitives ---------------------------------------------------------------

TEST_F(MenuDraw, SpritesTakeTheirSizeFromTheRectangle) {
    // The arguments after the rectangle are u, v, palette word, colour, the semi-transparent flag
    // and the slot. The flag adds 2 to the packet code: 0x64 becomes 0x66.
    Menu_Sprite(Rect(10, -20, 30, 40), 5, 6, 0x1234, 0x112233, 0, 4);
    Menu_Sprite(Rect(1, 2, 3, 4), 7, 8, 0x4321, 0x445566, 1, 4);
    // The palette word 0x1111 must not reach the packet: the 0x80 kind is expected with 0x7DCE
    // whatever the caller passes.
    Menu_Sprite80(Rect(9, 9, 8, 8), 16, 32, 0x1111, 0x808080, 0, 4);
    Menu_Sprite80(Rect(9, 9, 8, 8), 16, 32, 0x1111, 0x808080, 1, 4);
    // A slot is a list with the newest packet at its head, and it is drawn from the head. Expected
    // lists therefore run backwards against the calls: the last sprite made comes first here.
    const List want = {
        SpriteBody(0x82, 9, 9, 16, 32, 0x7DCE, 8, 8, 0x808080),
        SpriteBody(0x80, 9, 9, 16, 32, 0x7DCE, 8, 8, 0x808080),
        SpriteBody(0x66, 1, 2, 7, 8, 0x4321, 3, 4, 0x445566),
        SpriteBody(0x64, 10, -20, 5, 6, 0x1234, 30, 40, 0x112233),
    };
    EXPECT_EQ(Bodies(SlotOf(4)), want);
}

TEST_F(MenuDraw, TileBlendZeroIsOpaqueWithoutAModePacket) {
    // Blends 1 to 4 choose page 12 + 32 x (blend - 1), so blend 3 gives 76. The mode packet stands
    // before the tile in the list because it has to take effect before the tile is drawn; it is
    // therefore linked after it.
    struct Case {
        u32 blend;
        List want;
    } cases[] = {
        {0, {TileBody(0x60, 5, 6, 7, 8, 0xABCDEF)}},
        {1, {Mode(12), TileBody(0x62, 5, 6, 7, 8, 0xABCDEF)}},
        {2, {Mode(44), TileBody(0x62, 5, 6, 7, 8, 0xABCDEF)}},
        {3, {Mode(76), TileBody(0x62, 5, 6, 7, 8, 0xABCDEF)}},
        {4, {Mode(108), TileBody(0x62, 5, 6, 7, 8, 0xABCDEF)}},
    };
    for (const Case& c : cases) {
        UseBuffer(0);
        // The top byte 0xFF has to be dropped from the colour: if it leaked into the head it would
        // collide with the packet code.
        Menu_Tile(Rect(5, 6, 7, 8), 0xFFABCDEF, c.blend, 9);
        EXPECT_EQ(Bodies(SlotOf(9)), c.want) << "blend " << c.blend;
    }
}

TEST_F(MenuDraw, LinesOpaqueAndSemiTransparent) {
    // Both ends are passed as plain coordinates, not as a start and a size, and negative values
    // must come through unclipped.
    Menu_Line(1, 2, 300, 200, 0x010203, 0, 3);
    Menu_Line(-4, 5, 6, -7, 0x040506, 1, 3);
    Menu_LineFlat(10, 11, 12, 13, 0x070809, 3);
    Menu_LineFlatSemi(14, 15, 16, 17, 0x0A0B0C, 3);
    const List want = {
        LineBody(0x42, 14, 15, 16, 17, 0x0A0B0C),
        LineBody(0x40, 10, 11, 12, 13, 0x070809),
        LineBody(0x42, -4, 5, 6, -7, 0x040506),
        LineBody(0x40, 1, 2, 300, 200, 0x010203),
    };
    EXPECT_EQ(Bodies(SlotOf(3)), want);
}

TEST_F(MenuDraw, TrianglesTakeBit31AsSemiTransparent) {
    Menu_PolyF3(Points({1, 2, 3, 4, 5, 6}), 0x112233, 8);
    Menu_PolyF3(Points({1, 2, 3, 4, 5, 6}), 0x112233 | kSemi, 8);
    // Only the first colour carries the flag, since it shares the head with the packet code; the
    // other two are plain vertex colours.
    Menu_PolyG3(Points({-1, -2, 30, 40, 50, 60}), 0x010101 | kSemi, 0x020202, 0x030303, 8);
    PolyF3 f{HeadOf(0x112233, 0x20), P(1, 2), P(3, 4), P(5, 6)};
    PolyF3 fs = f;
    // The semi-transparent triangle differs from the opaque one in the code alone, which also
    // shows that bit 31 did not leak into the colour.
    fs.head.code = 0x22;
    PolyG3 g{HeadOf(0x010101, 0x32), P(-1, -2), C(0x020202), P(30, 40), C(0x030303), P(50, 60)};
    EXPECT_EQ(Bodies(SlotOf(8)), (List{Body(g), Body(fs), Body(f)}));
}

TEST_F(MenuDraw, QuadsAreFollowedByPageThirteen) {
    Points({0, 0, 10, 0, 0, 10, 10, 10});
    // The mode packet is linked after the quad, so it stands at the head of the list and is in
    // force when the quad is drawn. Menu_PolyG4 takes a semi-transparent flag before the slot;
    // Menu_ShadeQuad has none and comes out as 0x3A.
    Menu_PolyG4(kPoints, 1, 2, 3, 4, 0, 20);
    Menu_ShadeQuad(kPoints, 5, 6, 7, 8, 21);
    PolyG4 a{HeadOf(1, 0x38), P(0, 0), C(2), P(10, 0), C(3), P(0, 10), C(4), P(10, 10)};
    PolyG4 b{HeadOf(5, 0x3A), P(0, 0), C(6), P(10, 0), C(7), P(0, 10), C(8), P(10, 10)};
    EXPECT_EQ(Bodies(SlotOf(20)), (List{Mode(13), Body(a)}));
    EXPECT_EQ(Bodies(SlotOf(21)), (List{Mode(13), Body(b)}));
    UseBuffer(0);
    // The points are still in guest memory from the start of the test; with the flag set, only the
    // code changes, from 0x38 to 0x3A.
    Menu_PolyG4(kPoints, 1, 2, 3, 4, 1, 20);
    a.head.code = 0x3A;
    EXPECT_EQ(Bodies(SlotOf(20)), (List{Mode(13), Body(a)}));
}

TEST_F(MenuDraw, DrawAreasAreMadeAndDisplayBufferOneIsLower) {
    Menu_DrawArea(10, 20, 100, 50, 5);
    ASSERT_EQ(SlotOf(5).size(), 1u);
    const Pkt a = SlotOf(5)[0];
    EXPECT_EQ(a.code(), kCodeDrawArea);
    EXPECT_EQ(g_u32(a.at + 4), 0xE4000000u | 10 | (20 << 10)) << "top-left";
    // The corner is inclusive: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69, with y packed from bit 10.
    EXPECT_EQ(g_u32(a.at + 8), 109u | (69 << 10)) << "bottom-right";
    // The second display buffer lies 256 lines lower, so both y values move by 256: 20 to 276 and
    // 69 to 325. The x values stay.
    UseBuffer(1);
    Menu_DrawArea(10, 20, 100, 50, 5);
    const Pkt b = SlotOf(5, 1)[0];
    EXPECT_EQ(g_u32(b.at + 4), 0xE4000000u | 10 | (276 << 10));
    EXPECT_EQ(g_u32(b.at + 8), 109u | (325 << 10));
}

TEST_F(MenuDraw, FrameListsDrawEachFrameThenTheirPage) {
    // Each frame holds u, v, width, height, x offset, y offset, count and flags. The count 3 is
    // read from the first frame only; the 9 in the last one must be ignored, and so must its flag
    // bit 0.
    Frames(kFrames, {{0, 16, 0, 32, -4, 5, 3, 0}, {40, 50, 60, 70, 8, -9, 0, kFrameSheet}, {1, 2, 3, 4, 0, 0, 9, 1}});
    Menu_DrawFrames(kFrames, 100, 110, 13, 0x7C8E, 0x304050 | kSemi, 6);
    // Offsets are added to the position given: 100 - 4 = 96 and 110 + 5 = 115 for the first frame,
    // which comes last in the list. One mode packet serves all three frames.
    const List want = {
        Mode(13), SpriteBody(0x66, 100, 110, 1, 2, 0x7C8E, 3, 4, 0x304050),
        SpriteBody(0x82, 108, 101, 40, 50, 0x7DCE, 60, 70, 0x304050),  // flags bit 1: the 8-bit sheet
        SpriteBody(0x66, 96, 115, 0, 16, 0x7C8E, 256, 32, 0x304050),   // width 0 is 256
    };
    EXPECT_EQ(Bodies(SlotOf(6)), want);
    UseBuffer(0);
    Menu_DrawFrames(kFrames, 0, 0, 12, 0x7C8F, 0x808080, 6);
    EXPECT_EQ(SlotOf(6)[1].code(), 0x64) << "opaque without bit 31";
}

TEST_F(MenuDraw, AListOfNoFramesOrAtNoAddressStillLinksItsPage) {
    Menu_DrawFrames(kFrames, 0, 0, 12, 0, 0, 7);  // zeroed memory: count 0
    Menu_DrawFrames(0, 0, 0, 13, 0, 0, 7);
    // An 8-byte frame starting 4 bytes before the end of guest memory does not fit, so its count
    // cannot be read; the list then counts as empty, and the page is linked all the same.
    Menu_DrawFrames(kGuestEnd - 4, 0, 0, 40, 0, 0, 7);
    EXPECT_EQ(Bodies(SlotOf(7)), (List{Mode(40), Mode(13), Mode(12)}));
}

TEST_F(MenuDraw, ShiftLinesCopyVideoMemoryIntoScreenEntryOne) {
    // Collects what lies between screen entry 1 and entry 0 of the given buffer, where the copies
    // are expected instead of in a menu slot.
    auto copies = [](u32 b) { return ListOf(ScreenList_Entry(b, 1), ScreenList_Entry(b, 0)); };
    Menu_ShiftLine(0, 100, 4);
    EXPECT_TRUE(copies(0).empty()) << "shift 0 adds nothing";
    // The copied width is 320 less the size of the shift: 315 for 5, 313 for -7, 308 for 12. A
    // positive shift is also the source's x, while a negative one reads from x 0. In buffer 1 both
    // source and destination y gain 256, so 8 becomes 264.
    struct Case {
        i32 shift, y, h;
        u32 buffer;
        GfxRect src;
        i32 dest_y;
    } cases[] = {
        {5, 100, 4, 0, {5, 100, 315, 4}, 100},
        {-7, 30, 2, 0, {0, 30, 313, 2}, 30},
        {12, 8, 3, 1, {12, 264, 308, 3}, 264},
    };
    for (const Case& c : cases) {
        UseBuffer(c.buffer);
        Menu_ShiftLine(c.shift, c.y, c.h);
        MoveImagePacket m{0, 0xEC000000, c.src, 0, c.dest_y};
        EXPECT_EQ(Bodies(copies(c.buffer)), (List{Body(m)})) << "shift " << c.shift;
    }
    UseBuffer(0);
    // A noise line is a shift of a single row: -3 gives a width of 317 and a height of 1.
    Menu_NoiseLine(-3, 50);
    MoveImagePacket n{0, 0xEC000000, {0, 50, 317, 1}, 0, 50};
    EXPECT_EQ(Bodies(copies(0)), (List{Body(n)}));
}

// ---- numbers and texts ----------------------------------------------------------------

Bytes Digit(f32 x, f32 y, u32 d, i16 h, u8 v, u32 colour) {
    // Digits lie side by side in the texture, 8 apart, so digit 7 has u 56. The row v goes with
    // the size of the font: 16 for height 8, 0 for height 11 and 24 for height 12.
    return SpriteBody(0x64, x, y, static_cast<u8>(8 * d), v, 0x7C8F, 8, h, colour);
}

TEST_F(MenuDraw, NumbersSkipLeadingZerosUnlessKeptAndAlwaysDrawTheUnits) {
    // The arguments are x, y, places, keep zeros, colour, value and slot; the result is the number
    // of digits drawn. A skipped zero still takes its place: with a step of 7 the units digit
    // lands at 50 + 2 x 7 = 64.
    EXPECT_EQ(Menu_Number8(50, 60, 3, 0, 0x808080, 7, 2), 1u);
    EXPECT_EQ(Bodies(SlotOf(2)), (List{Mode(12), Digit(64, 60, 7, 8, 16, 0x808080)}));
    UseBuffer(0);
    EXPECT_EQ(Menu_Number8(50, 60, 3, 1, 0x808080, 7, 2), 3u);
    EXPECT_EQ(Bodies(SlotOf(2)), (List{Mode(12), Digit(64, 60, 7, 8, 16, 0x808080), Digit(57, 60, 0, 8, 16, 0x808080),
                                       Digit(50, 60, 0, 8, 16, 0x808080)}));
    UseBuffer(0);
    EXPECT_EQ(Menu_Number8(0, 0, 4, 0, 0x10, 0, 2), 1u) << "zero draws its units digit";
    EXPECT_EQ(Bodies(SlotOf(2)), (List{Mode(12), Digit(21, 0, 0, 8, 16, 0x10)}));
    UseBuffer(0);
    // The 11-high digits step by 8 rather than 7, giving x 10, 18, 26 and 34. Once the leading 1
    // is drawn, the later 0 no longer counts as a leading zero.
    EXPECT_EQ(Menu_Number11(10, 20, 4, 0, 0x20, 1203, 2), 4u) << "a zero inside the number is drawn";
    EXPECT_EQ(Bodies(SlotOf(2)), (List{Mode(12), Digit(34, 20, 3, 11, 0, 0x20), Digit(26, 20, 0, 11, 0, 0x20),
                                       Digit(18, 20, 2, 11, 0, 0x20), Digit(10, 20, 1, 11, 0, 0x20)}));
    UseBuffer(0);
    // Only the lowest two digits of 1234 fit, so 3 and 4 are drawn and the higher ones are lost
    // without a sign in the result.
    EXPECT_EQ(Menu_Number12(0, 5, 2, 0, 0x30, 1234, 2), 2u) << "a value wider than its places";
    EXPECT_EQ(Bodies(SlotOf(2)), (List{Mode(12), Digit(7, 5, 4, 12, 24, 0x30), Digit(0, 5, 3, 12, 24, 0x30)}));
    UseBuffer(0);
    // 4000000000 is above the largest signed 32-bit value, so this fails if the value is ever
    // divided as a signed number.
    EXPECT_EQ(Menu_Number8(0, 0, 10, 0, 0, 4000000000u, 2), 10u) << "ten places of a 32-bit value";
}

Bytes Small(f32 x, f32 y, char ch, u32 colour, u8 code = 0x80) {
    // The alphabet fills two rows of 13 letters, in cells 8 apart though each letter is drawn 4 by
    // 4. 'b' is at (8, 128); 'n' is letter 13 and starts the second row at (0, 136).
    const i32 c = ch - 'a';
    return SpriteBody(code, x, y, static_cast<u8>(c % 13 * 8), static_cast<u8>(128 + c / 13 * 8), 0x7DCE, 4, 4, colour);
}

TEST_F(MenuDraw, SmallTextStopsAtItsLimitOrItsEnd) {
    PutString(kTexts, "ab z\nn");
    // A space moves the pen by 4 and draws nothing, which puts 'z' at 10 + 3 x 4 = 22. A new line
    // returns to x 10 and goes down by 4, to 24.
    EXPECT_EQ(Menu_SmallText(kTexts, 10, 20, 100, 0x606060, 3), 1u);
    EXPECT_EQ(Bodies(SlotOf(3)), (List{Mode(40), Small(10, 24, 'n', 0x606060), Small(22, 20, 'z', 0x606060),
                                       Small(14, 20, 'b', 0x606060), Small(10, 20, 'a', 0x606060)}));
    UseBuffer(0);
    EXPECT_EQ(Menu_SmallText(kTexts, 10, 20, 2, 0x606060 | kSemi, 3), 0u) << "the limit ran out";
    EXPECT_EQ(Bodies(SlotOf(3)),
              (List{Mode(40), Small(14, 20, 'b', 0x606060, 0x82), Small(10, 20, 'a', 0x606060, 0x82)}));
    UseBuffer(0);
    // The text has six characters with the space and the new line counted. The end mark costs
    // nothing, so a limit of exactly 6 still reports the end.
    EXPECT_EQ(Menu_SmallText(kTexts, 10, 20, 6, 0, 3), 1u) << "the whole text within the limit";
    UseBuffer(0);
    PutString(kTexts + 0x40, "");
    // The end is looked for before the limit, so even a limit of 0 reports an empty text as
    // finished.
    EXPECT_EQ(Menu_SmallText(kTexts + 0x40, 0, 0, 0, 0, 3), 1u) << "an empty text";
    EXPECT_EQ(Bodies(SlotOf(3)), (List{Mode(40)}));
}

TEST_F(MenuDraw, YesNoHighlightsTheChoiceOverAGreenTile) {
    for (u32 choice : {0u, 1u}) {
        UseBuffer(0);
        // Choice 0 is Yes. The tile starts at x for Yes and at x + 68 for No, while the words keep
        // their places at x + 9 and x + 82. The tile is linked after the letters, so it is drawn
        // beneath them.
        Menu_YesNo(100, 50, choice, 4);
        const u32 yes = choice == 0 ? 0x808080 : 0x404040, no = choice == 0 ? 0x404040 : 0x808080;
        const f32 w = kGlyphWidthDefault;
        const List want = {
            Mode(12),
            TileBody(0x62, choice == 0 ? 100.0f : 168.0f, 50, 48, 16, 0x008000),
            GlyphBody('o', 182 + w, 50, no),
            GlyphBody('N', 182, 50, no),
            GlyphBody('s', 109 + 2 * w, 50, yes),
            GlyphBody('e', 109 + w, 50, yes),
            GlyphBody('Y', 109, 50, yes),
        };
        EXPECT_EQ(Bodies(SlotOf(4)), want) << "choice " << choice;
    }
}

// ---- ornaments -----------------------------------------------------------------------------

TEST_F(MenuDraw, ArrowsPulseWithTheFrameCounterCarryingIntoBlue) {
    constexpr GuestAddr kArrow = 0x685108;
    Frames(kArrow, {{200, 8, 6, 9, 0, 0, 1, 0}});
    // The three arrows share one base brightness, 8 x the frame counter, with 160, 80 and 0 added
    // from left to right. Frame 2 gives 16, so the first is 176 = 0xB0 in red and green. At frame
    // 64 the base is back at 0.
    struct Case {
        u32 frame;
        u32 colours[3];
    } cases[] = {
        {0, {0xA0A0, 0x5050, 0x0000}},
        {30, {0x19190, 0x14140, 0x0F0F0}},  // (0xF0 + 160) x 0x101 carries into blue
        {2, {0xB0B0, 0x6060, 0x1010}},
        {64, {0xA0A0, 0x5050, 0x0000}},
    };
    for (const Case& c : cases) {
        UseBuffer(0);
        Gs().frame_counter = c.frame;
        Menu_Arrows(40, 60);
        List want;
        // Counts down because the rightmost arrow is linked last and so heads the list. Each arrow
        // brings its own mode packet.
        for (int i = 2; i >= 0; --i) {
            want.push_back(Mode(12));
            want.push_back(SpriteBody(0x66, 40 + 6.0f * i, 60, 200, 8, 0x7C8F, 6, 9, c.colours[i]));
        }
        EXPECT_EQ(Bodies(SlotOf(2)), want) << "frame " << c.frame;
    }
}

TEST_F(MenuDraw, SweepsDrawTicksEitherWayBetweenTwoDrawingAreas) {
    // Direction is a signed byte, so 255 means -1 and the ticks point left. Ticks start at y 30 +
    // phase - 8 and go down by 4 until they pass the line's end at 94: phase 7 runs from 29 to 93,
    // which is 17 ticks. Phase -12 would need 22 to reach 94 but stops at the cap of 20.
    struct Case {
        u32 direction;
        i32 phase;
        i32 reach;  // 8 x the signed direction
        size_t ticks;
    } cases[] = {{1, 0, 8, 19}, {255, 0, -8, 19}, {1, 7, 8, 17}, {255, 3, -8, 18}, {1, -4, 8, 20}, {1, -12, 8, 20}};
    for (const Case& c : cases) {
        UseBuffer(0);
        Menu_Sweep(200, 30, c.phase, c.direction);
        const std::vector<Pkt> s = SlotOf(100);
        // The three extra packets are the narrow drawing area, the vertical line and the
        // full-screen area. The narrow area comes first in the list so that it clips the ticks
        // that start above y 30; the full area comes last so that later slots are not clipped.
        ASSERT_EQ(s.size(), c.ticks + 3) << "direction " << c.direction << " phase " << c.phase;
        EXPECT_EQ(s.front().code(), kCodeDrawArea);
        EXPECT_EQ(g_u32(s.front().at + 4), 0xE4000000u | static_cast<u32>(c.reach < 0 ? 192 : 200) | (30 << 10))
            << "the sweep's own column";
        EXPECT_EQ(s.back().code(), kCodeDrawArea);
        EXPECT_EQ(g_u32(s.back().at + 8), 319u | (239 << 10)) << "then the whole screen again";
        EXPECT_EQ(s[s.size() - 2].body, LineBody(0x40, 200, 30, 200, 94, 0x808080));
        for (size_t t = 0; t < c.ticks; ++t) {
            const f32 y = static_cast<f32>(30 + c.phase - 8 + 4 * static_cast<i32>(t));
            const bool even = t % 2 == 0;
            const f32 len = static_cast<f32>(even ? c.reach : c.reach / 2);
            // Ticks were linked in order of t after the full area and the line, so tick t is
            // counted back from the end of the list. Even ticks are 8 long and darker, odd ones 4
            // long and brighter.
            EXPECT_EQ(s[s.size() - 3 - t].body, LineBody(0x40, 200, y, 200 + len, y, even ? 0x606060 : 0x808080))
                << "tick " << t;
        }
    }
}

TEST_F(MenuDraw, TheDotPathTurnsAtItsFourCorners) {
    Rect(100, 50, 20, 10);
    const DotPath p = Menu_DotPath(kRect, 2);
    EXPECT_EQ(g_ref<GfxRect>(kRect).x, 98) << "the caller's rectangle moves up and left by the dot size";
    EXPECT_EQ(g_ref<GfxRect>(kRect).y, 48);
    // The rectangle is 10 dots by 5 at size 2. The path runs around its outside, which adds one
    // dot for each corner: 34 in all, numbered 0 to 33.
    EXPECT_EQ(p.length, (10 + 5) * 2 + 4);
    struct Pos {
        i32 k, x, y;
    } pos[] = {
        {0, 98, 48},   {1, 100, 48},  {11, 120, 48},  // top edge to the top-right corner
        {12, 120, 50}, {17, 120, 60},                 // right edge to the bottom-right corner
        {18, 118, 60}, {28, 98, 60},                  // bottom edge to the bottom-left corner
        {29, 98, 58},  {33, 98, 50},                  // left edge back up
    };
    for (const Pos& q : pos) {
        i32 x = 0, y = 0;
        Menu_DotAt(p, q.k, x, y);
        EXPECT_EQ(x, q.x) << "k " << q.k;
        EXPECT_EQ(y, q.y) << "k " << q.k;
    }
    // Size 0 would mean dividing the sides by zero; a length of 0 tells the callers there is
    // nothing to draw.
    EXPECT_EQ(Menu_DotPath(kRect, 0).length, 0) << "size 0: no path";
}

TEST_F(MenuDraw, TheCursorBoxChainBrightensFromBlackToYellow) {
    Menu_CursorBox(Rect(100, 50, 20, 10), 30);
    const std::vector<Pkt> s = SlotOf(1);
    ASSERT_EQ(s.size(), 68u) << "34 dots, each with its blend-1 mode packet";
    // The same path as Menu_DotPath makes for this rectangle: moved origin, dots across, dots
    // down, dot size and length.
    const DotPath p{98, 48, 10, 5, 2, 34};
    for (i32 i = 0; i < 34; ++i) {
        i32 x = 0, y = 0;
        // The chain starts at path position 30 and covers the whole path, so it wraps past 33 to
        // 0. Without the remainder, dots from i = 4 on would lie off the path.
        Menu_DotAt(p, (30 + i) % 34, x, y);
        // The level rises with i, rounded down: 255 x 33 / 34 gives 247 for the last dot, so full
        // 255 is not reached. Red and green share the level and blue stays 0.
        const u32 l = static_cast<u32>(255 * i / 34);
        EXPECT_EQ(s[67 - 2 * i].body, TileBody(0x62, static_cast<f32>(x), static_cast<f32>(y), 2, 2, l | l << 8))
            << "dot " << i;
        EXPECT_EQ(s[66 - 2 * i].body, Mode(12));
    }
    EXPECT_EQ(s[1].body, TileBody(0x62, 98, 58, 2, 2, 0xF7F7)) << "the last dot (247, 247, 0), drawn first";
}

TEST_F(MenuDraw, BordersTakeTheirDotsSizeAndColour) {
    // The arguments are the rectangle, the first path position, the number of dots, the dot size
    // and the colour.
    Menu_Border(Rect(40, 40, 16, 8), 0, 4, 4, 0x8040C0);
    const std::vector<Pkt> s = SlotOf(1);
    ASSERT_EQ(s.size(), 8u);
    // Each channel is scaled by i / 4 on its own: 0xC0, 0x40 and 0x80 become 0x30, 0x10 and 0x20
    // for dot 1. The first dot is black.
    const u32 colours[4] = {0x000000, 0x201030, 0x402060, 0x603090};
    const i32 xs[4] = {36, 40, 44, 48};
    for (i32 i = 0; i < 4; ++i)
        EXPECT_EQ(s[7 - 2 * i].body, TileBody(0x62, static_cast<f32>(xs[i]), 36, 4, 4, colours[i])) << "dot " << i;
    UseBuffer(0);
    Menu_Border(Rect(40, 40, 16, 8), 0, 0, 4, 0x808080);
    Menu_Border(Rect(40, 40, 16, 8), 0, 5, 0, 0x808080);
    EXPECT_TRUE(SlotOf(1).empty()) << "no dots, or dots of size 0, draw nothing";
}

// ---- the menu frame and backdrop ------------------------------------------------------------

TEST_F(MenuDraw, TheFrameChoosesItsTitleAndCaption) {
    // One-frame pictures told apart by their u.
    const struct {
        GuestAddr at;
        u8 u;
    } pictures[] = {{0x6850C8, 1}, {0x685000, 2}, {0x683798, 3}, {0x683B28, 4},
                    {0x683CD8, 5}, {0x685100, 6}, {0x685178, 7}};
    for (const auto& p : pictures) Frames(p.at, {{p.u, 0, 8, 8, 0, 0, 1, 0}});
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    // Reads the u of each 0x64 or 0x66 sprite in list order. It is byte 16 of a body: 4 bytes of
    // colour and code, then three floats of position.
    auto us = [](u32 slot) {
        std::vector<u8> out;
        for (const Pkt& p : SlotOf(slot))
            if (p.code() == 0x64 || p.code() == 0x66) out.push_back(p.body[16]);
        return out;
    };
    struct Case {
        u8 character, mode, screen, kind;
        std::vector<u8> slot2;  // drawing order: the caption, then the title
    } cases[] = {
        {0, 2, 1, 0, {6, 2}}, {1, 2, 4, 0, {6, 1}}, {0, 2, 0, 0, {7, 2}},
        {0, 2, 5, 0, {7, 2}}, {0, 2, 2, 1, {7, 2}}, {0, 1, 2, 0, {7, 2}},
    };
    // Caption 6 needs mode 2, kind 0 and a screen from 1 to 4. Screens 0 and 5 test both bounds,
    // and the last two cases break kind and mode alone; all four fall back to caption 7. The title
    // depends on the character only.
    for (const Case& c : cases) {
        UseBuffer(0);
        Gs().progress.character = c.character;
        m.mode = c.mode;
        m.screen = c.screen;
        m.kind = c.kind;
        Menu_Frame(kMenuBlock);
        EXPECT_EQ(us(2), c.slot2) << "mode " << +c.mode << " screen " << +c.screen << " kind " << +c.kind;
        EXPECT_EQ(us(500), (std::vector<u8>{4, 3}));
        EXPECT_EQ(us(1000), (std::vector<u8>{5}));
        const std::vector<Pkt> s2 = SlotOf(2);
        EXPECT_EQ(s2.back().body, GlyphBody(27, 134, 216, 0x404040)) << "the back glyph, drawn last";
    }
    // Whatever scratch memory the call took must be given back, or each frame drawn would use up a
    // little more.
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(MenuDraw, TheBackdropSlidesItsBandsAndResetsPast960) {
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    // Builds a band 3 lines high at y b, moved left by position p. It fades from its own colour on
    // the left to 0x002000 on the right, and its right edge slants in by 20 on the way down.
    auto band = [](i32 left, i32 tr, i32 br, i32 p, i32 b, u32 colour) {
        PolyG4 q{HeadOf(colour, 0x3A),
                 P(static_cast<f32>(left - p), static_cast<f32>(b)),
                 C(0x002000),
                 P(static_cast<f32>(tr - p), static_cast<f32>(b)),
                 C(colour),
                 P(static_cast<f32>(left - p), static_cast<f32>(b + 3)),
                 C(0x002000),
                 P(static_cast<f32>(br - p), static_cast<f32>(b + 3))};
        return Body(q);
    };
    // At position 0 the bases are three fresh random bytes.
    g_set_u16(kRand8State, 0x1234);
    i32 bases[3];
    for (i32& b : bases) b = static_cast<i32>(Rand8() & 0xFF);
    // The random state is put back after the three bytes are drawn in advance, so that the
    // backdrop draws the same three.
    g_set_u16(kRand8State, 0x1234);
    m.band_pos = 0;
    m.band_speed = 0;
    Gs().frame_counter = 0x40;
    Menu_Backdrop(kMenuBlock);
    List want = {Mode(13), band(400, 720, 700, 0, bases[2], 0x313A45),
                 Mode(13), band(380, 740, 720, 0, bases[1], 0x3A4531),
                 Mode(13), band(320, 660, 640, 0, bases[0], 0x453A31)};
    EXPECT_EQ(Bodies(SlotOf(900)), want);
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(m.band_base[k], bases[k]);
    EXPECT_EQ(m.band_pos, 0);
    // The position takes the old speed before the speed grows by 1. From 0 and 0 it therefore
    // stays at 0 for this pass.
    EXPECT_EQ(m.band_speed, 1);
    const std::vector<Pkt> grid = SlotOf(1023);
    // One mode packet, 14 horizontal lines from y 16 to 224 and 18 vertical ones from x 16 to 288,
    // all 16 apart. The highest coordinates come first in each group.
    ASSERT_EQ(grid.size(), 33u);
    EXPECT_EQ(grid[0].body, Mode(12));
    EXPECT_EQ(grid[1].body, LineBody(0x42, 0, 224, 320, 224, 0x003000)) << "bit 6 of the frame counter set";
    EXPECT_EQ(grid[14].body, LineBody(0x42, 0, 16, 320, 16, 0x003000));
    EXPECT_EQ(grid[15].body, LineBody(0x42, 288, 0, 288, 240, 0x003000));
    EXPECT_EQ(grid[32].body, LineBody(0x42, 16, 0, 16, 240, 0x003000));

    // Position 961 draws once more, then position and speed return to 0.
    UseBuffer(0);
    // At 961 the widest band ends at 740 - 961 = -221, so all three have left the screen before
    // the reset. The speed of 40 is dropped, not added.
    m.band_pos = 961;
    m.band_speed = 40;
    m.band_base[0] = 10;
    m.band_base[1] = 20;
    m.band_base[2] = 30;
    Gs().frame_counter = 0x3F;
    Menu_Backdrop(kMenuBlock);
    want = {Mode(13), band(400, 720, 700, 961, 30, 0x313A45), Mode(13), band(380, 740, 720, 961, 20, 0x3A4531),
            Mode(13), band(320, 660, 640, 961, 10, 0x453A31)};
    EXPECT_EQ(Bodies(SlotOf(900)), want);
    EXPECT_EQ(m.band_pos, 0);
    EXPECT_EQ(m.band_speed, 0);
    EXPECT_EQ(m.band_base[0], 10) << "the bases stay until the next pass at position 0";
    EXPECT_EQ(SlotOf(1023)[1].body, LineBody(0x42, 0, 224, 320, 224, 0x103010));

    // An ordinary pass between the two ends: 100 + 5 = 105, then the speed goes from 5 to 6, so
    // the bands speed up as they go.
    m.band_pos = 100;
    m.band_speed = 5;
    Menu_Backdrop(kMenuBlock);
    EXPECT_EQ(m.band_pos, 105);
    EXPECT_EQ(m.band_speed, 6);
    EXPECT_EQ(Scratch_Depth(), 0u);
}

}  // namespace
