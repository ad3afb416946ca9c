// The HUD: the packets each routine leaves in the HUD list (screen entry 3),
// decoded against packets built here from the rules, and the gauge, popup and
// banner as frame timelines.
#include "ui/hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/object_record.h"
#include "ui/menu_draw.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

using Bytes = std::vector<u8>;
using List = std::vector<Bytes>;

// Free guest addresses for the player's record, a rectangle argument and a frame list, and the
// screen position at which the tests draw the gauge.
constexpr GuestAddr kPlayer = 0x6B4000;
constexpr GuestAddr kRect = 0x6B0000;
constexpr GuestAddr kPic = 0x6B0100;
constexpr i32 kGx = 192, kGy = 16;

// The HUD list of buffer b in drawing order (the packet linked last first).
List Hud(u32 b = 0) { return Bodies(ListOf(ScreenList_Entry(b, 3), ScreenList_Entry(b, 2))); }
// The same in the order the packets were linked.
List Linked(u32 b = 0) {
    // Expected lists are written in linking order, which follows the order of the calls in a
    // routine. Drawing runs the other way: what is linked later is drawn earlier and lies
    // underneath.
    List l = Hud(b);
    std::reverse(l.begin(), l.end());
    return l;
}

// A mode packet sets the texture page for the sprites drawn after it. Since drawing runs backwards
// through the links, it stands after its sprites in the expected lists.
Bytes Mode(u32 page) {
    DrawModePacket m{0, static_cast<u16>(0x400 | page), 0, 0xE1, 0};
    return Body(m);
}
Bytes Spr(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, bool semi = false) {
    // Semi-transparency is bit 1 of the packet code, 0x66 against 0x64; the tile and quad builders
    // below make the same choice with their own codes.
    return SpriteBody(semi ? 0x66 : 0x64, static_cast<f32>(x), static_cast<f32>(y), static_cast<u8>(u),
                      static_cast<u8>(v), static_cast<u16>(clut), static_cast<i16>(w), static_cast<i16>(h), colour);
}
Bytes Til(i32 x, i32 y, i32 w, i32 h, u32 colour, bool semi = false) {
    return TileBody(semi ? 0x62 : 0x60, static_cast<f32>(x), static_cast<f32>(y), static_cast<i16>(w),
                    static_cast<i16>(h), colour);
}
Bytes Lin(i32 x0, i32 y0, i32 x1, i32 y1, u32 colour) {
    return LineBody(0x40, static_cast<f32>(x0), static_cast<f32>(y0), static_cast<f32>(x1), static_cast<f32>(y1),
                    colour);
}
Bytes Ft4(i32 x0, i32 y0, i32 x1, i32 y1, u32 u0, u32 v0, u32 u1, u32 v1, u32 clut, u32 tpage, u32 colour,
          bool semi = false) {
    PolyFT4 q{};
    q.head = HeadOf(colour, semi ? 0x2E : 0x2C);
    // The corners go top left, top right, bottom left, bottom right, in rows and not round the
    // edge, and the texel pairs must follow the same order.
    const f32 a = static_cast<f32>(x0), b = static_cast<f32>(x1), c = static_cast<f32>(y0), d = static_cast<f32>(y1);
    q.xyz0 = {a, c, 0.01f};
    q.xyz1 = {b, c, 0.01f};
    q.xyz2 = {a, d, 0.01f};
    q.xyz3 = {b, d, 0.01f};
    q.uv0 = {static_cast<u8>(u0), static_cast<u8>(v0)};
    q.uv1 = {static_cast<u8>(u1), static_cast<u8>(v0)};
    q.uv2 = {static_cast<u8>(u0), static_cast<u8>(v1)};
    q.uv3 = {static_cast<u8>(u1), static_cast<u8>(v1)};
    q.clut = static_cast<u16>(clut);
    q.tpage = static_cast<u16>(tpage);
    return Body(q);
}
// One digit as a quad of 8 by 11: digit d starts at texel column 8 x d of page 12, so 5 covers
// columns 40 to 48.
Bytes Gly(i32 x, i32 y, u32 d, u32 colour) {
    return Ft4(x, y, x + 8, y + 11, 8 * d, 0, 8 * d + 8, 11, 0x7C8F, 12, colour);
}
Bytes Area(i32 x, i32 y, i32 w, i32 h, u32 rows = 0) {
    // The second word holds the last column and row inside the area, hence the - 1, with x in the
    // low 10 bits and y in the next 10. Area(4, 5, 100, 10) ends at (103, 14); with 256 rows added
    // for buffer one it runs from row 261 to 270.
    const u32 top = static_cast<u32>(y) + rows;
    DrawAreaPacket p{0, 0xE4000000u | (static_cast<u32>(x) & 0x3FF) | ((top & 0x3FF) << 10),
                     (static_cast<u32>(x + w - 1) & 0x3FF) | (((top + static_cast<u32>(h) - 1) & 0x3FF) << 10)};
    return Body(p);
}

// Red is in the low byte, so a colour written as hex reads blue, green, red: 0x8000 is green.
u32 Rgb(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16; }

// The pulse from its formula, per colour byte.
u32 PulseModel(u32 c0, u32 c1, u32 n, u32 t) {
    // The weight w of c0 rises from 0 to 4096 over 2^n frames and falls back over the next 2^n,
    // bit n of t telling which half it is. For 128 and 64 with n = 3 at t = 3, w = 3 << 9 = 1536
    // and the result is (128 x 1536 + 64 x 2560) >> 12 = 88. Working byte by byte keeps one colour
    // from carrying into the next.
    const u32 period = 1u << n, p = t % period;
    const u32 w = (((t >> n) & 1) ? period - p : p) << (12 - n);
    u32 out = 0;
    for (u32 k = 0; k < 3; ++k) {
        const u32 a = (c0 >> (8 * k)) & 0xFF, b = (c1 >> (8 * k)) & 0xFF;
        out |= (((a * w + b * (4096 - w)) >> 12) & 0xFF) << (8 * k);
    }
    return out;
}

// Starts from a living player at full health and gives the HUD pictures one frame each, with
// distinct texels and sizes, so an expected packet identifies the picture it came from.
class HudTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        g_fill(kPlayer, 0, sizeof(ObjectRecord));
        Gs().objects = kPlayer;
        Pl().state = 1;
        Pl().health = 1000;
        Pl().max_health = 1000;
        // One frame in each HUD picture, so each shows where it is drawn.
        Picture(kGaugeFrameLeft, {{0, 100, 64, 16, 0, 0, 1, 0}});
        Picture(kGaugeFrameRight, {{64, 100, 48, 8, 0, 0, 1, 0}});
        Picture(kGaugeDangerFrame, {{0, 120, 0, 20, 0, 0, 1, 0}});
        Picture(kUnlimitedMark, {{200, 0, 16, 8, -3, 2, 1, 0}});
    }
    // A HUD routine that takes scratch memory must give it back on every path through it, so the
    // depth is checked after each test.
    void TearDown() override { EXPECT_EQ(Scratch_Depth(), 0u); }
    static ObjectRecord& Pl() { return g_ref<ObjectRecord>(kPlayer); }
    // Written by its offset in the player's record; any value but 0 counts as bleeding.
    static void Bleed(i16 v) { g_set_i16(kPlayer + 0x17E, v); }
    static void Picture(GuestAddr at, const std::vector<SpriteFrame>& frames) {
        // Frames lie 8 bytes apart, and the count in the first one tells how many belong to the
        // picture.
        for (size_t i = 0; i < frames.size(); ++i) g_ref<SpriteFrame>(at + static_cast<u32>(8 * i)) = frames[i];
    }
    // Empties the lists of buffer 0. Without it the packets of the next call would follow those
    // already linked.
    void Clear() { UseBuffer(0); }
};

// ---- primitives -----------------------------------------------------------------

TEST_F(HudTest, PrimitivesLinkOnePacketEachIntoTheHudList) {
    g_ref<GfxRect>(kRect) = GfxRect{10, 20, 30, 40};
    Hud_Tile(kRect, Rgb(1, 2, 3), 0);
    Hud_Tile(kRect, Rgb(1, 2, 3), 1);
    Hud_Sprite(kRect, 5, 6, 0x1234, Rgb(7, 8, 9), 1);
    Hud_Line(1, 2, 3, 4, Rgb(9, 9, 9), 1);
    Hud_Glyph(kRect, 16, 32, 0x7C8F, Rgb(4, 5, 6), 0);
    Hud_Mode(0x1A);
    // The last argument of the rectangle and line calls asks for semi-transparency. The glyph
    // takes its place from the rectangle but not its size: it stays 8 by 11, so texels (16, 32)
    // run to (24, 43).
    const List want = {Til(10, 20, 30, 40, Rgb(1, 2, 3)),
                       Til(10, 20, 30, 40, Rgb(1, 2, 3), true),
                       Spr(10, 20, 30, 40, 5, 6, 0x1234, Rgb(7, 8, 9), true),
                       LineBody(0x42, 1, 2, 3, 4, Rgb(9, 9, 9)),
                       Ft4(10, 20, 18, 31, 16, 32, 24, 43, 0x7C8F, 12, Rgb(4, 5, 6)),
                       Mode(0x1A)};
    EXPECT_EQ(Linked(), want);
    // Nothing went into the scene table.
    EXPECT_TRUE(SlotOf(0).empty());
}

TEST_F(HudTest, PictureDrawsPlainSpritesThenItsModePacket) {
    // Width 0 stands for 256, which does not fit the byte. The signed offsets are added to the
    // position, 50 - 5 = 45 and 60 + 3 = 63, and may take a sprite off the screen, as 60 - 100 =
    // -40 does.
    Picture(kPic, {{8, 9, 0, 12, -5, 3, 2, 0x02}, {1, 2, 3, 4, 100, -100, 0, 0}});
    Hud_Picture(kPic, 50, 60, 13, 0x7C8F, 0x808080 | kHudSemi);
    Picture(kPic, {{8, 9, 4, 4, 0, 0, 0, 0}});  // frame count 0: no frame
    Hud_Picture(kPic, 0, 0, 12, 0x7C8F, 0x808080);
    // The picture without a frame still leaves its mode packet, the Mode(12) at the end.
    const List want = {Spr(45, 63, 256, 12, 8, 9, 0x7C8F, 0x808080, true),
                       Spr(150, -40, 3, 4, 1, 2, 0x7C8F, 0x808080, true), Mode(13), Mode(12)};
    EXPECT_EQ(Linked(), want);
}

TEST_F(HudTest, DrawAreaMovesDownInBufferOne) {
    // Buffer one lies 256 rows lower in video memory, and an area is given in absolute rows, so
    // the same call must produce row 5 in one buffer and row 261 in the other.
    Hud_DrawArea(4, 5, 100, 10);
    EXPECT_EQ(Linked(), (List{Area(4, 5, 100, 10)}));
    UseBuffer(1);
    Hud_DrawArea(4, 5, 100, 10);
    EXPECT_EQ(Linked(1), (List{Area(4, 5, 100, 10, 256)}));
}

TEST_F(HudTest, ColorPulseFollowsItsFormulaAcrossEachBoundary) {
    for (u32 n = 3; n <= 6; ++n) {
        for (u32 k = 0; k < 5; ++k) {
            for (i32 d = -1; d <= 1; ++d) {
                // Takes the frames before, on and after each turn of the pulse: for n = 3 and k =
                // 2 these are 15, 16 and 17. For k = 0 all three move up by one, to 0, 1 and 2,
                // since the counter is unsigned and has nothing below 0.
                const u32 t = k * (1u << n) + static_cast<u32>(d + 1) - 1 + (k == 0 ? 1 : 0);
                Gs().frame_counter = t;
                EXPECT_EQ(Color_Pulse(0x8000C0, 0x102030, n), PulseModel(0x8000C0, 0x102030, n, t)) << n << " " << t;
            }
        }
    }
    // The ends of the swing: c1 at the start, c0 after 2^n frames, c1 again after 2^(n+1).
    Gs().frame_counter = 0;
    EXPECT_EQ(Color_Pulse(128, 64, 3), 64u);
    Gs().frame_counter = 8;
    EXPECT_EQ(Color_Pulse(128, 64, 3), 128u);
    Gs().frame_counter = 16;
    EXPECT_EQ(Color_Pulse(128, 64, 3), 64u);
}

TEST_F(HudTest, NumberDrawersShareTheDigitRule) {
    // Digits stand 7 units apart. 305 in four places leaves the first place blank but keeps its
    // room, so the 3 stands at 40 + 7 = 47; the 0 inside the number is drawn. A digit's texel
    // column is 8 times its value.
    Hud_SmallNum(40, 200, 4, 0, 0x707070, 305);
    EXPECT_EQ(Linked(),
              (List{Spr(47, 200, 8, 12, 24, 24, 0x7C8F, 0x707070), Spr(54, 200, 8, 12, 0, 24, 0x7C8F, 0x707070),
                    Spr(61, 200, 8, 12, 40, 24, 0x7C8F, 0x707070), Mode(12)}));
    Clear();
    Hud_SmallNum(40, 200, 3, 1, 0x707070, 0);  // zeros kept
    // Three zeros and the mode packet.
    EXPECT_EQ(Hud().size(), 4u);
    Clear();
    Hud_SmallNum(40, 200, 3, 0, 0x707070, 0);  // the last digit always
    EXPECT_EQ(Linked(), (List{Spr(54, 200, 8, 12, 0, 24, 0x7C8F, 0x707070), Mode(12)}));
    Clear();
    Hud_GlyphNum(10, 20, 2, 0, Rgb(1, 1, 1) | kHudSemi, 47);
    EXPECT_EQ(Linked(),
              (List{Ft4(10, 20, 18, 31, 32, 0, 40, 11, 0x7C8F, 12, Rgb(1, 1, 1) | kHudSemi, true),
                    Ft4(17, 20, 25, 31, 56, 0, 64, 11, 0x7C8F, 12, Rgb(1, 1, 1) | kHudSemi, true), Mode(12)}));
    Clear();
    // These digits are 16 wide and 15 apart, their texel column 96 + 16 x digit, and a sprite 24
    // wide from column 72 closes the number.
    Hud_PointsNum(28, 0x808080, 1200);
    EXPECT_EQ(Linked(),
              (List{Spr(125, 28, 16, 11, 96 + 16, 176, 0x7C8F, 0x808080),
                    Spr(140, 28, 16, 11, 96 + 32, 176, 0x7C8F, 0x808080),
                    Spr(155, 28, 16, 11, 96, 176, 0x7C8F, 0x808080), Spr(170, 28, 16, 11, 96, 176, 0x7C8F, 0x808080),
                    Spr(184, 28, 24, 11, 72, 176, 0x7C8F, 0x808080), Mode(12)}));
    Clear();
    Hud_ChainCount(37, Rgb(96, 96, 128), 5);  // both digits, the tens too
    EXPECT_EQ(Linked(), (List{Gly(148, 37, 0, Rgb(96, 96, 128)), Gly(155, 37, 5, Rgb(96, 96, 128)), Mode(12)}));
}

// ---- the health gauge ---------------------------------------------------------------

// The packets of Gauge_Bar in the order it links them.
List BarModel(i32 x, i32 y, i32 health, i32 maximum, i32 shown, u32 t, bool bleeding) {
    // Rebuilds the bar's packets from its rules, apart from the drawing code, so a change of
    // order, colour or length shows up as a difference. The argument shown is the value before the
    // frame's step; the trail is drawn from shown - 6.
    List l;
    // A quarter of the maximum counts as danger here, the value itself included. The danger frame
    // follows bit 4 of the frame counter, 16 frames on and 16 off.
    const bool danger = health <= maximum / 4;
    if (danger && (t & 16)) l.push_back(Spr(x - 2, y - 2, 256, 20, 0, 120, 0x7C8F, 128)), l.push_back(Mode(12));
    const u32 frame = bleeding ? PulseModel(128, 48, 3, t) : 0x808080;
    l.push_back(Spr(x + 64, y + 8, 48, 8, 64, 100, 0x7C8F, frame));
    l.push_back(Mode(12));
    l.push_back(Spr(x, y, 64, 16, 0, 100, 0x7C8F, frame));
    l.push_back(Mode(13));
    // Danger and bleeding take the fast red pulse ahead of the health colours. Otherwise health
    // above half is green and the rest yellow.
    const u32 colour = (danger || bleeding)   ? PulseModel(128, 64, 3, t)
                       : health > maximum / 2 ? PulseModel(0x8000, 0x4000, 5, t)
                                              : PulseModel(0x8080, 0x4040, 4, t);
    // 500 of 1000 gives 56 units. A maximum of 0 gives length 0 before the division, and health
    // above the maximum stops at the full 112.
    auto len = [&](i32 v) { return maximum <= 0 ? 0 : std::clamp(v * 112 / maximum, 0, 112); };
    l.push_back(Spr(x, y, len(health), 16, 112, 80, 0x7C8F, colour));
    if (health < shown - 6) {
        // The mask drops the bit that the shift moves from one colour byte into the top of the
        // byte below. The trail is linked after the bar, so it is drawn first and the bar covers
        // its start, leaving the lost part in view.
        const u32 half = (colour >> 1) & 0x7F7F7F;
        l.push_back(Spr(x, y, len(shown - 6), 16, 112, 80, 0x7C8F, half));
    }
    l.push_back(Mode(12));
    return l;
}

TEST_F(HudTest, GaugeBarCases) {
    const struct {
        const char* what;
        i16 health, maximum, shown;
        u32 t;
        i16 bleeding;
        i16 shown_after;
    } cases[] = {
        {"a quarter exactly: red, danger frame on bit 4", 250, 1000, 250, 16, 0, 250},
        {"a quarter exactly, bit 4 clear: no danger frame", 250, 1000, 250, 15, 0, 250},
        {"a quarter exactly, other bits: no danger frame", 250, 1000, 250, 32 + 8, 0, 250},
        {"one more: yellow", 251, 1000, 251, 16, 0, 251},
        {"half: yellow", 500, 1000, 500, 3, 0, 500},
        {"above half: green", 501, 1000, 501, 3, 0, 501},
        {"bleeding: red and a pulsing frame", 900, 1000, 900, 5, 1, 900},
        {"damage leaves a half-bright trail 6 shorter each frame", 500, 1000, 800, 7, 0, 794},
        {"the trail reaches the health", 500, 1000, 505, 7, 0, 500},
        {"a heal shows at once", 600, 1000, 300, 7, 0, 600},
        {"above the maximum: clamped", 1500, 1000, 1500, 7, 0, 1500},
        {"maximum 0: no length", 10, 0, 10, 7, 0, 10},
    };
    // The shown health falls by 6 a frame but not past the health: 800 becomes 794, while 505
    // stops at 500 instead of 499. A shown value below the health is raised at once, 300 to 600.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Pl().health = c.health;
        Pl().max_health = c.maximum;
        Bleed(c.bleeding);
        Gs().shown_health = c.shown;
        Gs().frame_counter = c.t;
        Gauge_Bar(kGx, kGy);
        EXPECT_EQ(Linked(), BarModel(kGx, kGy, c.health, c.maximum, c.shown, c.t, c.bleeding != 0));
        EXPECT_EQ(Gs().shown_health, c.shown_after);
    }
}

// The state at the start of each frame from Gauge_Reset on, until the gauge is off.
std::vector<int> Timeline(int frames) {
    std::vector<int> states;
    for (int f = 0; f < frames; ++f) {
        // The state is taken before the call, so the frame that changes it still counts for the
        // state it began in.
        states.push_back(Gs().gauge_state);
        Gauge_Draw(kGx, kGy);
    }
    return states;
}
// Counts the frames spent in the given states together; the wipe is counted as 3 and 4, because
// its first frame already moves on to 4.
int Count(const std::vector<int>& v, std::initializer_list<int> states) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](int s) {
        return std::find(states.begin(), states.end(), s) != states.end();
    }));
}

TEST_F(HudTest, GaugeOpensCollapsesAndWipes) {
    // Difficulty 1 with full health and no bleeding lets the gauge time out. At difficulty 2 it
    // would stay open and the timeline below would not move on.
    Gs().progress.difficulty = 1;
    Gauge_Reset(0);
    EXPECT_EQ(Gs().gauge_state, 1);
    EXPECT_EQ(Gs().gauge_timer, 60);
    std::vector<int> timers;
    std::vector<size_t> sizes;
    for (int f = 0; f < 90; ++f) {
        Clear();
        Gauge_Draw(kGx, kGy);
        // Timers are read after the draw. The changeover frame at index 60 still draws the full
        // gauge of 6 packets and leaves 8 for the collapse to count down from.
        timers.push_back(Gs().gauge_timer);
        sizes.push_back(Hud().size());
    }
    // Shown 61 frames (timer 59 .. 0, then 8 when the collapse starts).
    EXPECT_EQ(timers[0], 59);
    EXPECT_EQ(timers[59], 0);
    EXPECT_EQ(timers[60], 8);
    // Collapse 9 frames: 7 .. 0, then 0 as the wipe is next.
    EXPECT_EQ(timers[61], 7);
    EXPECT_EQ(timers[68], 0);
    EXPECT_EQ(timers[69], 0);
    // Wipe 12 frames: 51, 46, ..., 1, then off.
    EXPECT_EQ(timers[70], 51);
    // The wipe's timer falls by 5 a frame from 51 and is stopped at 0 after the 1. All told the
    // gauge draws for 61 + 9 + 12 = 82 frames.
    EXPECT_EQ(timers[79], 6);
    EXPECT_EQ(timers[80], 1);
    EXPECT_EQ(timers[81], 0);
    for (int f = 0; f < 61; ++f) EXPECT_EQ(sizes[f], 6u) << f;   // two frame pictures, bar, mode
    for (int f = 61; f < 70; ++f) EXPECT_EQ(sizes[f], 9u) << f;  // mode, area, bar, area
    for (int f = 70; f < 82; ++f) EXPECT_EQ(sizes[f], 1u) << f;  // the wipe line
    for (int f = 82; f < 90; ++f) EXPECT_EQ(sizes[f], 0u) << f;
    EXPECT_EQ(Gs().gauge_state, 0);
}

TEST_F(HudTest, GaugeCollapseAndWipePackets) {
    Gs().progress.difficulty = 1;
    Flag_Set(kFlagGaugeShown, 1);
    Gs().gauge_state = 2;
    Gs().gauge_timer = 5;
    Gs().shown_health = 1000;
    Gauge_Draw(kGx, kGy);
    // The frame counts the timer from 5 to 4 first, so the area is 2 x 4 = 8 rows round the bar's
    // middle, from kGy + 4. Read backwards, the list sets the narrow area, draws the bar in it and
    // then opens the whole 320 by 240 again; without that last area the rest of the frame would be
    // clipped too.
    List want = {Mode(12), Area(0, 0, 320, 240)};
    for (const Bytes& b : BarModel(kGx, kGy, 1000, 1000, 1006, 0, false)) want.push_back(b);
    want.push_back(Area(kGx, kGy - 4 + 8, 112, 8));
    EXPECT_EQ(Linked(), want);
    Clear();
    Gs().gauge_state = 3;
    Gauge_Draw(kGx, kGy);
    // The wipe line is centred on the bar, 56 units from its left end, and reaches 51 to each
    // side, which makes it 102 wide and 1 high.
    EXPECT_EQ(Linked(), (List{Til(kGx - 51 + 56, kGy + 8, 102, 1, Rgb(128, 240, 128))}));
    EXPECT_EQ(Gs().gauge_state, 4);
}

TEST_F(HudTest, GaugeReopens) {
    Gs().progress.difficulty = 1;
    Gauge_Reset(0);
    Timeline(100);
    ASSERT_EQ(Gs().gauge_state, 0);
    // A hit that took health: open for 121 frames, the room score words go.
    Gs().room_kills = 5;
    Gs().last_kill_kind = 6;
    Gs().best_chain = 7;
    Pl().hit_marks = 1;
    Pl().health = 900;
    Gauge_Draw(kGx, kGy);
    EXPECT_EQ(Gs().gauge_state, 1);
    EXPECT_EQ(Gs().gauge_timer, 120);
    EXPECT_EQ(Gs().hud_boss_shown, 1);
    EXPECT_EQ(Gs().room_kills, 0);
    EXPECT_EQ(Gs().last_kill_kind, 0);
    EXPECT_EQ(Gs().best_chain, 7);
    // The mark is taken off before the timeline, so that the gauge runs out undisturbed and its
    // frames can be counted from the one hit.
    Pl().hit_marks = 0;
    const std::vector<int> t = Timeline(200);
    EXPECT_EQ(Count(t, {1}), 121);
    EXPECT_EQ(Count(t, {2}), 9);
    EXPECT_EQ(Count(t, {3, 4}), 12);
    // A hit that took nothing (the shown health is the health) does not open it.
    Pl().hit_marks = 1;
    Gauge_Draw(kGx, kGy);
    EXPECT_EQ(Gs().gauge_state, 0);
    Pl().hit_marks = 0;
    // Danger, bleeding, difficulty 2: it stays open.
    const struct {
        // Each row has one reason to stay open: 249 is below 1000 / 4, the second bleeds, the
        // third has difficulty 2. The shown health is set equal to the health, so no damage plays
        // a part.
        i16 health, bleeding;
        u8 difficulty;
    } open[] = {{249, 0, 1}, {900, 3, 1}, {1000, 0, 2}};
    for (const auto& c : open) {
        Pl().health = c.health;
        Gs().shown_health = c.health;
        Bleed(c.bleeding);
        Gs().progress.difficulty = c.difficulty;
        Gauge_Show(0);
        EXPECT_EQ(Count(Timeline(300), {1}), 300) << c.health << " " << c.bleeding;
    }
    // A quarter exactly is not below it: it closes.
    Pl().health = 250;
    Bleed(0);
    Gs().progress.difficulty = 1;
    Gauge_Show(0);
    EXPECT_EQ(Count(Timeline(300), {1}), 121);
}

TEST_F(HudTest, GaugeHiddenByItsFlags) {
    const GameFlag off[] = {kFlagLetterbox, kFlagBusy};
    for (GameFlag f : off) {
        Gauge_Reset(0);
        Flag_Set(f, 1);
        Gauge_Draw(kGx, kGy);
        EXPECT_TRUE(Hud().empty());
        // A hidden gauge does not count down, so its time is still 60 when the flag is lifted.
        EXPECT_EQ(Gs().gauge_timer, 60);
        Flag_Set(f, 0);
    }
    Gauge_Reset(0);
    // The flag must be cleared after the reset, because the reset sets it.
    Flag_Set(kFlagGaugeShown, 0);
    Gauge_Draw(kGx, kGy);
    EXPECT_TRUE(Hud().empty());
}

TEST_F(HudTest, ResetShowAndClearWriteTheirFields) {
    // Every byte of +0x740..+0x75B at a pattern; each routine changes exactly its fields.
    auto fill = [] {
        // The pattern runs from 0x70 to 0x8B and holds no 0, so a byte that a routine clears
        // cannot be mistaken for one it left alone.
        for (u32 i = 0x740; i < 0x75C; ++i) g_set_u8(GsAddr(i), static_cast<u8>(0x30 + i));
    };
    fill();
    Pl().health = 777;
    Gauge_Reset(0);
    for (u32 i = 0x740; i < 0x75C; ++i) {
        // Zero is the expected value unless listed. The words are low byte first: health 777 is
        // 0x0309, so 0x748 holds 0x09 and 0x749 holds 0x03. The last branch lists the bytes that
        // keep the pattern.
        u8 want = 0;
        if (i == 0x744) want = 60;
        else if (i == 0x745) want = 0;
        else if (i == 0x748) want = 777 & 0xFF;
        else if (i == 0x749) want = 777 >> 8;
        else if (i == 0x754) want = 1;
        else if (i == 0x74A || i == 0x74B || i == 0x759 || (i >= 0x751 + 1 && i < 0x754))
            want = static_cast<u8>(0x30 + i);
        EXPECT_EQ(g_u8(GsAddr(i)), want) << std::hex << i;
    }
    EXPECT_EQ(Flag_Check(kFlagGaugeShown), 1u);
    fill();
    Gauge_Clear(0);
    for (u32 i = 0x740; i < 0x75C; ++i) {
        const bool named = i == 0x74C || i == 0x74D || i == 0x74E || i == 0x74F || (i >= 0x756 && i <= 0x757) ||
                           i >= 0x75A;
        EXPECT_EQ(g_u8(GsAddr(i)), named ? 0 : static_cast<u8>(0x30 + i)) << std::hex << i;
    }
    fill();
    Flag_Set(kFlagGaugeShown, 0);
    Gauge_Show(0);
    EXPECT_EQ(Gs().gauge_state, 1);
    EXPECT_EQ(Gs().gauge_timer, 120);
    EXPECT_EQ(Flag_Check(kFlagGaugeShown), 1u);
    // Showing the gauge leaves the shown health as it was, unlike the reset, which copies the
    // health into it.
    EXPECT_EQ(g_u8(GsAddr(0x748)), static_cast<u8>(0x30 + 0x748));
}

// ---- the boss bar ----------------------------------------------------------------------

TEST_F(HudTest, BossBar) {
    // Shares the health gauge's colours, lengths and step of 6, but without the bleeding pulse or
    // danger frame, and with a picture of its own on the left. 300 of 1000 gives 33 units and the
    // trail 394 x 112 / 1000 = 44. A trail of 1194 would need 133 units, more than 112, and is
    // left out rather than clamped.
    Flag_Set(kFlagGaugeShown, 1);
    const struct {
        const char* what;
        i16 value, maximum, shown;
        i16 shown_after;
        i32 bar, trail;  // trail -1: none
        bool marked;
    } cases[] = {
        {"a trail", 300, 1000, 400, 394, 33, 44, true},
        {"settled", 300, 1000, 300, 300, 33, -1, false},
        {"a trail longer than the bar is left out", 900, 1000, 1200, 1194, 100, -1, true},
        {"maximum 0", 0, 0, 10, 4, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Gs().boss_gauge = c.value;
        Gs().boss_gauge_max = c.maximum;
        Gs().shown_boss_value = c.shown;
        // Starts the mark at 0 and the score words at 9 so that both outcomes can be seen: while
        // the shown value is moving the call sets the mark and clears the words, once settled it
        // touches neither.
        Gs().hud_boss_shown = 0;
        Gs().room_kills = Gs().last_kill_kind = 9;
        Gs().frame_counter = 3;
        Boss_Gauge(200, 208);
        const bool danger = c.value <= c.maximum / 4;
        const u32 colour = danger                    ? PulseModel(128, 64, 3, 3)
                           : c.value > c.maximum / 2 ? PulseModel(0x8000, 0x4000, 5, 3)
                                                     : PulseModel(0x8080, 0x4040, 4, 3);
        List want = {Spr(200, 208, 64, 8, 0, 248, 0x7E8F, 0x808080),   Mode(0x1A),
                     Spr(264, 216, 48, 8, 64, 100, 0x7C8F, 0x808080),  Mode(12),
                     Spr(200, 208, 64, 16, 0, 100, 0x7C8F, 0x808080),  Mode(13),
                     Spr(200, 208, c.bar, 16, 112, 80, 0x7C8F, colour)};
        if (c.trail >= 0) want.push_back(Spr(200, 208, c.trail, 16, 112, 80, 0x7C8F, (colour >> 1) & 0x7F7F7F));
        want.push_back(Mode(12));
        EXPECT_EQ(Linked(), want);
        EXPECT_EQ(Gs().shown_boss_value, c.shown_after);
        EXPECT_EQ(Gs().hud_boss_shown, c.marked ? 1 : 0);
        EXPECT_EQ(Gs().room_kills, c.marked ? 0 : 9);
        EXPECT_EQ(Gs().last_kill_kind, c.marked ? 0 : 9);
    }
    Clear();
    Flag_Set(kFlagGaugeShown, 0);
    Boss_Gauge(200, 208);
    EXPECT_TRUE(Hud().empty());
}

// ---- the timer ---------------------------------------------------------------------------

List TimerText(const char* text, u32 colour) {
    List l;
    // Text longer than 8 characters is cut, shorter text stops at its end; the characters stand 14
    // units apart.
    for (u32 k = 0; k < 8 && text[k]; ++k)
        l.push_back(GlyphBody(static_cast<u8>(text[k]), 100.0f + 14.0f * k, 50.0f, colour));
    return l;
}

TEST_F(HudTest, TimerCountsDrawsAndEnds) {
    // The time is kept at 30 counts a second, and the count comes before the drawing. The last
    // pair is three times the counts left over: 3000 becomes 2999, which is 1 minute, 39 seconds
    // and 29 counts, so 01:39:87. Yellow starts below half of the initial time, red below a tenth.
    const u32 green = Rgb(0, 128, 16), yellow = Rgb(128, 128, 16), red = Rgb(128, 16, 16);
    const struct {
        i32 initial, left;
        bool held;
        const char* text;
        u32 colour;
    } cases[] = {
        {6000, 5431, false, "03:01:00", green},  // 5430: 3 min, 1 s, 0
        {6000, 3001, false, "01:40:00", green},  // 3000 is not below 6000 / 2
        {6000, 3000, false, "01:39:87", yellow},
        {6000, 3001, true, "01:40:03", green},   // held: no count
        {6000, 601, false, "00:20:00", yellow},  // 600 is not below 6000 / 10
        {6000, 600, false, "00:19:87", red},
        {1800 * 200, 1800 * 120 + 1, false, "120:00:0", green},  // the first 8 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Clear();
        Gs().progress.timer_initial = c.initial;
        Gs().progress.timer_left = c.left;
        Flag_Set(kFlagTimerHeld, c.held ? 1 : 0);
        Flag_Set(kFlagTimerShown, 1);
        RoutineCall(rid::Timer_Draw, 0);
        EXPECT_EQ(Linked(), TimerText(c.text, c.colour));
        EXPECT_EQ(Flag_Check(kFlagTimerShown), 1u);
    }
    Flag_Set(kFlagTimerHeld, 0);
    // Set, then run out.
    Flag_Set(kFlagTimeUp, 1);
    // With 2 counts the first draw leaves 1 and the timer stays shown. The second reaches 0, still
    // draws that frame, then takes the shown flag down and sets the time-up flag. The colour is
    // yellow and not red because a tenth of 2 is 0 in whole numbers, and 0 is not below it.
    RoutineCall(rid::Timer_Set, 2);
    EXPECT_EQ(Gs().progress.timer_initial, 2);
    EXPECT_EQ(Gs().progress.timer_left, 2);
    EXPECT_EQ(Flag_Check(kFlagTimerShown), 1u);
    EXPECT_EQ(Flag_Check(kFlagTimeUp), 0u);
    Clear();
    Timer_Draw(0);
    EXPECT_EQ(Flag_Check(kFlagTimerShown), 1u);
    Clear();
    Timer_Draw(0);
    EXPECT_EQ(Linked(), TimerText("00:00:00", yellow));  // 0 is below 2 / 2
    EXPECT_EQ(Flag_Check(kFlagTimerShown), 0u);
    EXPECT_EQ(Flag_Check(kFlagTimeUp), 1u);
    // 0 stops the timer.
    RoutineCall(rid::Timer_Set, 0);
    EXPECT_EQ(Flag_Check(kFlagTimerShown), 0u);
    EXPECT_EQ(Flag_Check(kFlagTimeUp), 0u);
}

// ---- the weapon panel ------------------------------------------------------------------------

List PanelModel(u32 frame, u32 icon, bool unlimited, const Bytes& quad) {
    // The frame lines are linked first and so drawn last, over the icon. The dark tile is linked
    // after the icon and lies behind it. The unlimited mark stands at (45, 206), its picture's
    // offsets of -3 and 2 applied to (48, 204).
    List l = {Lin(12, 192, 76, 192, frame), Lin(12, 192, 12, 216, frame), Lin(76, 192, 76, 216, frame),
              Lin(12, 216, 76, 216, frame)};
    if (unlimited) l.push_back(Spr(45, 206, 16, 8, 200, 0, 0x7C8F, 0x707070)), l.push_back(Mode(12));
    (void)icon;
    l.push_back(quad);
    l.push_back(Til(12, 192, 64, 24, 0, true));
    l.push_back(Mode(12));
    return l;
}

TEST_F(HudTest, WeaponPanelPackets) {
    Gs().progress.character = 1;
    // Sub-weapons are looked up as items 16 higher than their number: 9 is item 25 and 3 is item
    // 19.
    Gs().progress.weapon_word = 0x0903;  // weapon 3, sub-weapon 9 (item 25)
    g_ref<ItemInfo>(ItemInfo_Addr(3)) = ItemInfo{0, 0, 40, 64, kItemWideIcon};
    g_ref<ItemInfo>(ItemInfo_Addr(19)) = ItemInfo{0, 0, 100, 32, kItemWideIcon};
    Flag_Set(kFlagWeaponHudOff, 0);
    // The main panel, a wide icon; unlimited ammunition shows the mark.
    Gs().weapon_panel_frames = 2;
    Gs().progress.bonus_bits = 1;
    Hud_Weapon(0);
    // A wide icon is 128 texels across and drawn 96 wide, a narrow one 64 and drawn 48. Both are
    // centred on the panel's middle, x 44, so the wide one reaches past the frame on either side.
    EXPECT_EQ(Linked(), PanelModel(Rgb(32, 128, 16), 3, true,
                                   Ft4(-4, 192, 92, 216, 40, 64, 168, 96, 0x7C80, 141, Rgb(32, 128, 32))));
    EXPECT_EQ(Gs().weapon_panel_frames, 1);
    // Item 25 as a sub-weapon has its own icon.
    Clear();
    Gs().weapon_panel_frames = 0;
    Gs().sub_panel_frames = 30;
    Gs().progress.bonus_bits = 0;
    g_ref<ItemInfo>(ItemInfo_Addr(25)) = ItemInfo{0, 0, 0, 0, kItemNoCount};
    Hud_Weapon(0);
    EXPECT_EQ(Linked(), PanelModel(Rgb(16, 32, 128), 25, false,
                                   Ft4(20, 192, 68, 216, 64, 64, 127, 95, 0x7F00, 155, Rgb(0, 32, 192))));
    // Another sub-weapon: the narrow icon, whatever bit 5 says.
    Clear();
    Gs().progress.weapon_word = 0x0303;
    Hud_Weapon(0);
    const List l = Linked();
    ASSERT_FALSE(l.empty());
    // Counted from the end, where icon, tile and mode packet close the panel, so packets before
    // the icon do not matter here.
    EXPECT_EQ(l[l.size() - 3], Ft4(20, 192, 68, 216, 100, 32, 164, 64, 0x7C80, 141, Rgb(0, 32, 192)));
}

// Which panel shows, and the counts after, by character and stance. With
// Item_Find giving 255 (no slot) no count is drawn.
TEST_F(HudTest, WeaponPanelRules) {
    const u32 kMain = Rgb(32, 128, 16), kSub = Rgb(16, 32, 128);
    const struct {
        const char* what;
        u8 character;
        u16 state_word;
        bool held;
        u8 main, sub;
        std::vector<u32> panels;  // frame colours in drawing order of the calls
        u8 main_after, sub_after;
    } cases[] = {
        {"main panel counts down", 1, 0x0001, false, 3, 0, {kMain}, 2, 0},
        {"aiming keeps the main panel", 1, 0x0501, false, 0, 0, {}, 1, 0},
        {"aiming with a sub panel: the main one instead", 0, 0x0501, false, 0, 30, {kSub}, 1, 0},
        {"sub-weapon stance with the button held", 2, 0x0A01, true, 0, 30, {kSub}, 1, 0},
        {"sub-weapon stance without the button", 2, 0x0A01, false, 0, 30, {kSub}, 0, 29},
        {"0x0901 is the jump, not the stance", 5, 0x0901, true, 0, 30, {kSub}, 0, 29},
        {"0x0901 held does not open the main panel", 5, 0x0901, true, 0, 0, {}, 0, 0},
        {"top state not 1 ends both", 6, 0x0502, false, 4, 30, {kMain, kSub}, 0, 0},
        {"top state not 1 with no sub panel keeps the main count", 6, 0x0002, false, 4, 0, {kMain}, 3, 0},
        {"both panels", 1, 0x0101, false, 2, 2, {kMain, kSub}, 1, 1},
        {"character 3 has no panel", 3, 0x0501, false, 5, 5, {}, 5, 5},
        {"character 4 has no panel", 4, 0x0001, false, 5, 5, {}, 5, 5},
        {"character 7 has no panel", 7, 0x0001, false, 5, 5, {}, 5, 5},
        {"character 12 has no panel", 12, 0x0001, false, 5, 5, {}, 5, 5},
    };
    // Collects what the calls print to stderr, so that it does not mix with the test's own output;
    // the text is dropped at the end.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Gs().progress.character = c.character;
        // The low byte is the top state, the high byte the action: 0x0501 is top state 1 with
        // action 5, aiming. In the second case nothing is drawn yet, but the count is set to 1,
        // which shows the main panel on the next frame.
        Pl().state_word = c.state_word;
        g_set_u16(kPad1HeldOn, c.held ? 0x0008 : 0x0000);
        Gs().weapon_panel_frames = c.main;
        Gs().sub_panel_frames = c.sub;
        Hud_Weapon(0);
        std::vector<u32> panels;
        for (const Bytes& b : Linked()) {
            // Only a panel's frame uses line packets, code 0x40 in byte 3 after the three colour
            // bytes. Its four lines share one colour, so taking a colour when it differs from the
            // last gives one entry for each panel.
            if (b[3] != 0x40) continue;
            const u32 colour = b[0] | b[1] << 8 | b[2] << 16;
            if (panels.empty() || panels.back() != colour) panels.push_back(colour);
        }
        EXPECT_EQ(panels, c.panels);
        EXPECT_EQ(Gs().weapon_panel_frames, c.main_after);
        EXPECT_EQ(Gs().sub_panel_frames, c.sub_after);
        // The mask lets semi-transparent and plain sprites both match 0x64.
        for (const Bytes& b : Linked()) EXPECT_NE(b[3] & 0xFC, 0x64) << "no count without a slot";
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(HudTest, WeaponPanelOffByItsFlagIsTheCallersChoice) {
    // Hud_Weapon draws whatever (1,12) says: the frame routine tests the flag.
    Gs().progress.character = 1;
    Gs().weapon_panel_frames = 1;
    Gs().progress.bonus_bits = 1;
    Hud_Weapon(0);
    EXPECT_FALSE(Hud().empty());
}

// ---- popup and banner --------------------------------------------------------------------------

// Runs Hud_Weapon until the popup is off; the state before each frame.
std::vector<int> PopupTimeline() {
    std::vector<int> s;
    // The limit ends the loop if the popup does not close; the checks of the mark and of the
    // counts then fail instead of the test hanging.
    for (int f = 0; f < 2000 && Gs().hud_points_mark != 0; ++f) {
        s.push_back(Gs().hud_points_mark);
        Hud_Weapon(0);
    }
    return s;
}

TEST_F(HudTest, PopupTimelines) {
    const struct {
        i16 chain;
        u8 difficulty;
        bool longer;
        int shown, held;  // frames in state 2 (chain below 2) or 5 (a chain)
    } cases[] = {
        {1, 1, false, 213, 0}, {1, 0, false, 277, 0}, {1, 1, true, 277, 0}, {1, 0, true, 469, 0},
        {3, 1, false, 0, 32},  {3, 0, false, 0, 96},  {3, 1, true, 0, 96},  {3, 0, true, 0, 288},
    };
    // This character also keeps the weapon panel's packets out of the popup tests that follow.
    Gs().progress.character = 3;  // no weapon panel
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chain << " " << int(c.difficulty) << " " << c.longer);
        Gs().chain_length = c.chain;
        Gs().progress.difficulty = c.difficulty;
        Flag_Set(kFlagLongPopups, c.longer ? 1 : 0);
        Gs().hud_points_mark = 1;
        Gs().chain_running = 1;
        const std::vector<int> t = PopupTimeline();
        EXPECT_EQ(Count(t, {1}), 1);
        EXPECT_EQ(Count(t, {2}), c.shown);
        // A chain of two or more runs through states 3 to 7, and difficulty 0 and the flag
        // lengthen state 5 alone. Either one adds 64 frames and both together 256: 32 becomes 96,
        // then 288. State 2 of a single kill grows by the same amounts, 213 to 277 and 469.
        if (c.chain >= 2) {
            EXPECT_EQ(Count(t, {3}), 32);
            EXPECT_EQ(Count(t, {4}), 32);
            EXPECT_EQ(Count(t, {5}), c.held);
            EXPECT_EQ(Count(t, {6}), 23);
            EXPECT_EQ(Count(t, {7}), 81);
        }
        EXPECT_EQ(Gs().hud_points_mark, 0);
        EXPECT_EQ(Gs().chain_running, 0);
    }
}

TEST_F(HudTest, PopupPackets) {
    Gs().progress.character = 3;
    Gs().chain_points = 305;
    Gs().chain_length = 12;
    const u32 grey = 0x808080;
    // 305 points: the digits at 140, 155 and 170 with the thousands place at 125 left blank, then
    // the closing sprite.
    auto points = [](i32 y, u32 colour, bool semi) {
        return List{Spr(140, y, 16, 11, 96 + 48, 176, 0x7C8F, colour, semi),
                    Spr(155, y, 16, 11, 96, 176, 0x7C8F, colour, semi),
                    Spr(170, y, 16, 11, 96 + 80, 176, 0x7C8F, colour, semi),
                    Spr(184, y, 24, 11, 72, 176, 0x7C8F, colour, semi), Mode(12)};
    };
    // The box is linked after the label, so it is drawn behind it. The chain's count, 12, stands 9
    // rows lower as two digits.
    auto chain = [](i32 y, u32 label, u32 box, u32 count) {
        return List{Spr(124, y, 64, 8, 152, 168, 0x7C8F, label),
                    Til(132, y, 48, 8, box),
                    Mode(12),
                    Gly(148, y + 9, 1, count),
                    Gly(155, y + 9, 2, count),
                    Mode(12)};
    };
    auto cat = [](std::initializer_list<List> parts) {
        List out;
        for (const List& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The colour of a fading popup comes from its timer: in state 2 it is opaque grey at 128 and
    // 0x7F semi-transparent at 127; in state 7 a timer of 40 gives twice that, 0x50. In state 6
    // the chain has moved up by the timer, 28 - 4 = 24, and the packets stand between two full
    // drawing areas.
    const struct {
        const char* what;
        u8 state;
        i16 timer;
        List want;
    } cases[] = {
        {"state 2 bright", 2, 128, points(28, grey, false)},
        {"state 2 fading", 2, 127, points(28, 0x7F7F7F | kHudSemi, true)},
        {"state 3", 3, 10, chain(28, Rgb(78, 78, 126), 0x949494, Rgb(126, 126, 158))},
        {"state 5", 5, 10, chain(28, Rgb(48, 48, 96), 0xD0D0D0, Rgb(96, 96, 128))},
        {"state 6", 6, 4,
         cat({{Area(0, 0, 320, 240)},
              chain(24, Rgb(48, 48, 96), 0xD0D0D0, Rgb(96, 96, 128)),
              points(46, grey, false),
              {Area(0, 0, 320, 240)}})},
        {"state 7", 7, 40, points(28, 0x505050 | kHudSemi, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Gs().hud_points_mark = c.state;
        Gs().popup_timer = c.timer;
        Hud_Weapon(0);
        EXPECT_EQ(Linked(), c.want);
    }
}

TEST_F(HudTest, PopupCancelled) {
    Gs().progress.character = 3;
    // The popup goes when the player's top state is not 1, or when the boss bar is on and its
    // shown value still differs from the real one. The last case has differing values but the flag
    // off, so they do not matter.
    const struct {
        const char* what;
        u8 top_state;
        bool boss_on;
        i16 shown, value;
        bool cancelled;
    } cases[] = {
        {"the player is hit", 2, false, 0, 0, true},
        {"a boss bar still moving", 1, true, 50, 40, true},
        {"a boss bar settled", 1, true, 40, 40, false},
        {"no boss bar", 1, false, 50, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Pl().state = c.top_state;
        Flag_Set(kFlagBossGaugeShown, c.boss_on ? 1 : 0);
        Gs().shown_boss_value = c.shown;
        Gs().boss_gauge = c.value;
        Gs().hud_points_mark = 2;
        Gs().popup_timer = 100;
        Gs().chain_running = 1;
        Hud_Weapon(0);
        // Cancelling happens before the frame draws: state, timer and running chain are cleared
        // and the list stays empty. Otherwise the timer simply counts from 100 to 99.
        EXPECT_EQ(Gs().hud_points_mark, c.cancelled ? 0 : 2);
        EXPECT_EQ(Gs().popup_timer, c.cancelled ? 0 : 99);
        EXPECT_EQ(Gs().chain_running, c.cancelled ? 0 : 1);
        EXPECT_EQ(Hud().empty(), c.cancelled);
    }
}

TEST_F(HudTest, BannerTimeline) {
    Gs().progress.character = 3;
    Gs().hud_event_mark = 1;
    std::vector<int> states;
    std::vector<List> frames;
    for (int f = 0; f < 200 && Gs().hud_event_mark != 0; ++f) {
        Clear();
        // Keeps the state from before a frame beside the packets of that frame, so an index means
        // the same frame in both: 0 is state 1, 1 to 25 state 2, 26 to 58 state 3 and 59 to 89
        // state 4.
        states.push_back(Gs().hud_event_mark);
        Hud_Weapon(0);
        frames.push_back(Linked());
    }
    EXPECT_EQ(Count(states, {1}), 1);
    EXPECT_EQ(Count(states, {2}), 25);  // timer 0, 8, ..., 192
    EXPECT_EQ(Count(states, {3}), 33);
    EXPECT_EQ(Count(states, {4}), 31);
    // State 2 with timer 136: rows slide in 8 px apart, the first stopped at 24.
    List want;
    for (i32 i = 0; i < 8; ++i)
        want.push_back(Spr(std::min(136 - 8 * i - 100, 24), 28 + i, 64, 1, 152, 160 + i, 0x7C8F, Rgb(224, 160, 0)));
    // Index 1 + 17 is the frame with timer 17 x 8 = 136. Row i wants x = 36 - 8i, so rows 0 and 1
    // are held at 24, row 2 is at 20 and row 7 still at -20. The eight sprites are one row high
    // each and take successive texel rows.
    want.push_back(Mode(12));
    EXPECT_EQ(frames[1 + 17], want);
    // State 3 at timer 10, state 4 (white tile).
    EXPECT_EQ(frames[26 + 22],
              (List{Spr(24, 28, 64, 8, 152, 160, 0x7C8F, Rgb(158, 94, 0)), Til(32, 28, 48, 8, 0x9A9A9A), Mode(12)}));
    EXPECT_EQ(frames[60],
              (List{Spr(24, 28, 64, 8, 152, 160, 0x7C8F, Rgb(128, 64, 0)), Til(32, 28, 48, 8, 0xFFFFFF), Mode(12)}));
}

}  // namespace
