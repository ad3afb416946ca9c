// The scrolling strip against a naive model, the meter's steps and its
// sprites, and the step tables of the camera, water, strip and meter kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effect_fixture.h"
#include "effects/camera_object.h"
#include "effects/strip_meter.h"
#include "effects/water_grids.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/vram.h"
#include "guest/flags.h"
#include "state/game_flags.h"
#include "state/player_work.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"

namespace {

using effect_test::EffectTest;

// The words are read from guest memory after FreshGuest with no step function run in between, so
// they are the values in place before an effect starts. The closing 0 in the two water rows is
// compared like the ids, which pins the word after the third entry too.
TEST(StageKindImage, StepTablesAndTheFormat) {
    FreshGuest();
    const struct {
        GuestAddr at;
        std::vector<u32> words;
    } tables[] = {
        {0x71E158,
         {rid::CamFx_Next, rid::Nothing, rid::Eff_Off, rid::CamFx_Follow, rid::CamFx_Between, rid::CamFx_Behind,
          rid::CamFx_Reset, rid::CamFx_Over}},
        {0x71E178, {0x00006425}},  // "%d", 0, 0
        {0x71E1C0, {rid::Water_Init, rid::Water_Step, rid::Eff_Off, 0}},
        {0x71E8F0, {rid::Water2_Init, rid::Water2_Step, rid::Eff_Off, 0}},
        {0x71E9F4, {rid::VScroll_Init, rid::VScroll_Step, rid::Eff_Off}},
        {0x71EA00, {rid::Meter_Init, rid::Meter_Fill, rid::Meter_Fade, rid::Meter_Rise, rid::Meter_Hold}},
    };
    // Entries are 4-byte guest words: Meter_Fade, at k = 2, is read from 0x71EA08.
    for (const auto& t : tables)
        for (u32 k = 0; k < t.words.size(); ++k)
            EXPECT_EQ(g_u32(t.at + 4 * k), t.words[k]) << std::hex << t.at << " " << k;
    EXPECT_EQ(g_u16(kScrollOffset), 0);
}

// ---- the strip ------------------------------------------------------------------

TEST_F(EffectTest, TheStripScrollsAgainstANaiveModel) {
    auto px = [](u32 x, u32 y) { return g_u16(Vram_Addr(x, y)); };
    std::vector<u16> copy(32 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 32; ++x) {
            // Column in bits 0-4, row in bits 5-12 and bit 15 set make each pixel unique and
            // nonzero: x = 3, y = 2 gives 0x8043. A pixel that lands in the wrong row or column
            // therefore cannot match by chance.
            const u16 v = static_cast<u16>((y << 5) | x | 0x8000);
            g_set_u16(Vram_Addr(448 + x, 256 + y), v);
            copy[32 * y + x] = v;
        }
    // Starting at 250 also brings the wrap early: the first six calls use offsets 250 to 255 and
    // the seventh uses 0.
    g_set_u16(kScrollOffset, 250);  // the offset is shared: it need not start at 0
    const GuestAddr rec = StageEffSlot(1);
    StageEffAt(rec).flags = kStageEffInUse;
    u32 a = 250;
    std::vector<u16> strip(32 * 256);
    for (int frame = 0; frame < 300; ++frame) {
        // The first call must already save the copy at x = 480 and scroll the strip, because frame
        // 0 is among the frames checked below.
        VScroll(rec);
        // The model places source row y at row y + a, modulo 256, using the offset from before
        // this call's increment. With a = 250, source row 6 lands on row 0. Only column 0 is
        // modelled; column 31 is checked by the inverse formula further down.
        for (u32 y = 0; y < 256; ++y) strip[32 * ((y + a) % 256)] = copy[32 * y];
        a = a == 255 ? 0 : a + 1;
        ASSERT_EQ(g_u16(kScrollOffset), a) << frame;
        // The offset is checked after each call, the pixels only every 37th frame and at the end,
        // which keeps the run short while still sampling many different offsets.
        if (frame % 37 != 0 && frame != 299) continue;
        for (u32 y = 0; y < 256; ++y) {
            ASSERT_EQ(px(480, 256 + y), copy[32 * y]) << "the copy is kept, frame " << frame;
            ASSERT_EQ(px(448, 256 + y), strip[32 * y]) << "frame " << frame << " row " << y;
            // Here a has already advanced, so (a + 255) % 256 recovers the offset just used, and
            // subtracting it from y gives the source row. After frame 0, a is 251, the used offset
            // 250, and row 0 must show source row 6. Column 31 proves that the full width moves.
            ASSERT_EQ(px(448 + 31, 256 + y), copy[32 * ((y + 256 - (a + 255) % 256) % 256) + 31]);
        }
    }
    EXPECT_EQ(StageEffAt(rec).step, 1);
}

// ---- the meter ------------------------------------------------------------------

class MeterTest : public EffectTest {
   protected:
    // The record's inputs have to be in place before the closing Meter call, since initialisation
    // overwrites tex_x and tex_y with texture bases. Each test thus starts from a meter that is
    // already holding at step 4.
    void SetUp() override {
        EffectTest::SetUp();
        FrameBuffers();
        // The meter finds the player work through this guest word; Pw() views the same address, so
        // a test and the meter see each other's writes.
        g_set_u32(kPlayerWorkWord, work);
        rec = StageEffSlot(1);
        StageEffRecord& r = StageEffAt(rec);
        r.flags = kStageEffInUse;
        r.meter.clut = 0x7C40;
        r.meter.tex_x = 776;  // page 12, u base 8
        r.meter.tex_y = 456;  // page row 1, v base 200
        r.meter.screen_x = 100;
        r.meter.screen_y = 50;
        Meter(rec);
    }
    StageEffRecord& R() const { return StageEffAt(rec); }
    PlayerWork& Pw() const { return g_ref<PlayerWork>(work); }
    GuestAddr rec = 0, work = 0xB00000;
};

TEST_F(MeterTest, InitSetsThePageAndBases) {
    EXPECT_EQ(R().step, 4);
    EXPECT_EQ(R().draw, rid::Meter_Draw);
    // 776 / 64 gives page column 12, and y = 456 lies in the lower half of VRAM, which adds 16.
    // 0x20 selects blend mode 1 in a PlayStation texture page word.
    EXPECT_EQ(R().meter.page, (12 + 16) | 0x20);
    EXPECT_EQ(R().meter.tex_x, 8);
    EXPECT_EQ(R().meter.tex_y, 200);
    EXPECT_EQ(R().meter.fill, 96);
    EXPECT_EQ(R().meter.second, 96);
    EXPECT_EQ(R().meter.brightness, 128);
    EXPECT_EQ(R().meter.bright_step, -16);
}

struct CycleRow {
    u16 area;
    u8 game_type;
    int fill, fade, rise;  // frames in each step
};

// Each row initialises the meter anew, fires once, then counts the calls spent in steps 1, 2 and 3
// until the hold returns. Area and game type are set before the first call so that the whole cycle
// runs under them.
TEST_F(MeterTest, OneCycleByAreaAndGameType) {
    const CycleRow rows[] = {{9, 0, 6, 22, 32}, {9, 1, 4, 13, 24}, {8, 0, 7, 26, 32}, {8, 1, 7, 26, 32}};
    for (const CycleRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "area " << row.area << " type " << int(row.game_type));
        Gs().tables_area = row.area;
        Gs().game_type = row.game_type;
        R().step = 0;
        Meter(rec);
        Pw().fire_gate = 0;
        R().meter.fired = 1;
        Meter(rec);
        if (row.area == 9) {
            EXPECT_EQ(R().step, 1) << "a shot leaves the hold";
        } else {
            EXPECT_EQ(R().step, 4) << "only a charge leaves the hold here";
            // In area 8 the shot leaves the meter holding, so the test enters the fill step by
            // hand to time the rest of the cycle.
            R().step = 1;
        }
        int frames[5] = {};
        // A call counts towards the step it starts in, so the call that leaves a step still
        // belongs to it. The longest cycle expected is 7 + 26 + 32 = 65 calls; the bound of 200
        // turns a stuck cycle into a failure instead of a hang.
        for (int f = 0; f < 200 && R().step != 4; ++f) {
            ++frames[R().step];
            Meter(rec);
        }
        EXPECT_EQ(frames[1], row.fill);
        EXPECT_EQ(frames[2], row.fade);
        EXPECT_EQ(frames[3], row.rise);
        EXPECT_EQ(R().meter.fill, 96);
        EXPECT_EQ(R().meter.second, 96);
        EXPECT_EQ(R().meter.fired, 0);
        EXPECT_EQ(Pw().fire_gate, row.area == 9 ? 1 : 0);
    }
}

struct Decoded {
    int x, y, u, v, w, h, r, g, b, clut;
    bool operator==(const Decoded&) const = default;
};
// gtest finds this operator through the type's namespace and prints mismatches with it. std::dec
// is restored because std::hex would otherwise stick to the stream.
std::ostream& operator<<(std::ostream& o, const Decoded& d) {
    return o << "{" << d.x << "," << d.y << " uv " << d.u << "," << d.v << " " << d.w << "x" << d.h << " rgb " << d.r
             << "," << d.g << "," << d.b << " clut " << std::hex << d.clut << std::dec << "}";
}

// The sprites of screen entry 3 in the order they were linked, and whether the
// mode packet came last with the meter's page.
std::vector<Decoded> Sprites(u16 page) {
    // Walking gives drawing order, in which the packet linked last comes first. The mode packet
    // must be linked last so that its page is set before the sprites, which carry no page of their
    // own; the reverse walk below restores link order.
    std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 3));
    std::vector<Decoded> out;
    if (drawn.empty()) return out;
    const DrawModePacket& m = g_ref<DrawModePacket>(drawn.front());
    EXPECT_EQ(m.tpage, page);
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        const SpritePacket& s = g_ref<SpritePacket>(*it);
        if (s.head.code != 0x64) continue;
        EXPECT_EQ(g_u32(*it) >> 24, 4u);
        EXPECT_FLOAT_EQ(s.pos.z, 0.01f);
        out.push_back({int(s.pos.x), int(s.pos.y), s.u, s.v, s.w, s.h, s.head.r, s.head.g, s.head.b, s.clut});
    }
    return out;
}

TEST_F(MeterTest, SpritesByStep) {
    constexpr int X = 100, Y = 50, U = 8, V = 200, C = 0x7C40;
    // The rows agree with these rules: the first bar has width 144 - fill and u base + 16 + fill,
    // so fill 100 gives 44 and U + 116; the second bar starts at X + 144 - second, so 40 gives X +
    // 104.
    struct Row {
        const char* what;
        i8 step;
        i16 fill;
        i8 second;
        bool clock_stopped;
        std::vector<Decoded> want;
    } rows[] = {
        {"hold: full bar, red label",
         4,
         96,
         96,
         false,
         {{X, Y, U + 16, V, 96, 24, 128, 128, 128, C},
          {X, Y + 8, U + 112, V, 48, 8, 128, 128, 128, C},
          {X + 48, Y + 8, U + 112, V + 8, 48, 8, 128, 128, 128, C},
          {X, Y - 8, (U - 96) & 0xFF, V, 32, 8, 128, 0, 0, C}}},
        {"fill: the empty part, second bar of width 0",
         1,
         100,
         40,
         false,
         {{X, Y, U + 16, V, 96, 24, 128, 128, 128, C},
          {X, Y + 8, U + 116, V, 44, 8, 128, 128, 128, C},
          {X + 104, Y + 8, U + 112, V + 8, 0, 8, 128, 128, 128, C},
          {X, Y - 8, (U - 96) & 0xFF, V, 32, 8, 128, 0, 0, C}}},
        {"fade: no bar past 144, the label dims",
         2,
         170,
         -20,
         false,
         {{X, Y, U + 16, V, 96, 24, 128, 128, 128, C},
          {X + 164, Y + 8, U + 112, (V + 8) & 0xFF, 0, 8, 128, 128, 128, C},
          {X, Y - 8, (U - 96) & 0xFF, V + 8, 56, 8, 112, 112, 112, C}}},
        {"rise from 0: no bar; the clock stopped keeps the brightness",
         3,
         0,
         0,
         true,
         {{X, Y, U + 16, V, 96, 24, 128, 128, 128, C},
          {X + 144, Y + 8, U + 112, V + 8, 0, 8, 128, 128, 128, C},
          {X, Y - 8, (U - 96) & 0xFF, V + 8, 56, 8, 128, 128, 128, C}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // New lists for each row keep the previous row's sprites out of the comparison. Brightness
        // and its step are set again because drawing changes them, as the fade row's 128 - 16 =
        // 112 shows.
        FrameBuffers();
        Flag_Set(kFlagClockStopped, row.clock_stopped ? 1 : 0);
        R().step = row.step;
        R().meter.fill = row.fill;
        R().meter.second = row.second;
        R().meter.brightness = 128;
        R().meter.bright_step = -16;
        Meter_Draw(rec);
        EXPECT_EQ(Sprites(R().meter.page), row.want);
    }
}

// Both bounds clamp and reverse: 10 - 16 = -6 becomes 0 with step +16, and 120 + 16 = 136 becomes
// 128 with step -16.
TEST_F(MeterTest, BrightnessTurnsAtItsBounds) {
    R().step = 2;
    R().meter.brightness = 10;
    R().meter.bright_step = -16;
    Meter_Draw(rec);
    EXPECT_EQ(R().meter.brightness, 0);
    EXPECT_EQ(R().meter.bright_step, 16);
    R().meter.brightness = 120;
    Meter_Draw(rec);
    EXPECT_EQ(R().meter.brightness, 128);
    EXPECT_EQ(R().meter.bright_step, -16);
}

// With param 1, the byte at work + 0x7C gives the number of icons: 3 adds three sprites to the
// usual four. They run leftwards from x = 180 in steps of 16, with the next CLUT after the
// meter's.
TEST_F(MeterTest, IconsAndAreaEightsGates) {
    R().param = 1;
    g_set_u8(work + 0x7C, 3);
    Meter_Draw(rec);
    std::vector<Decoded> s = Sprites(R().meter.page);
    ASSERT_EQ(s.size(), 7u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(s[3 + n], (Decoded{100 + 96 - 16 * n, 74, (8 - 16) & 0xFF, 216, 16, 16, 128, 128, 0, 0x7C41}));

    // In area 8 the meter draws only while the weapon word's high byte is 9 and the busy flag is
    // clear. 0x8FF and 0xA00 sit just outside that range. When gated, the list stays empty,
    // without even the mode packet.
    Gs().tables_area = 8;
    const struct {
        u16 weapon;
        bool busy;
        bool drawn;
    } gates[] = {{0x905, false, true},  {0x900, false, true},  {0x9FF, false, true},
                 {0x8FF, false, false}, {0xA00, false, false}, {0x905, true, false}};
    for (const auto& g : gates) {
        SCOPED_TRACE(testing::Message() << std::hex << g.weapon << " busy " << g.busy);
        FrameBuffers();
        Gs().progress.weapon_word = g.weapon;
        Flag_Set(kFlagBusy, g.busy ? 1 : 0);
        Meter_Draw(rec);
        EXPECT_EQ(ottest::Walk(ScreenList_Entry(0, 3)).empty(), !g.drawn);
    }
}

}  // namespace
