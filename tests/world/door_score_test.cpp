// The door score box: the chain bonus by kind and count, the frame in which
// the box marks itself done, the bonus added once with the points cap, and
// the sprite packets of the numbers and of a whole frame in their order.
#include <gtest/gtest.h>

#include "door_fixture.h"

using namespace doortest;

namespace {

// Fixture for driving Door_Score directly, without running a scene around it. Tests load the
// inputs with Room, call Door_Score once per frame, then read either the work block or the packets
// it linked. The score step counts down from 5 to 0.
class DoorScore : public DoorTest {
   protected:
    void SetUp() override {
        DoorTest::SetUp();
        // The work block is cleared after the base set-up, so that nothing from it reaches the
        // counters; only the first step and the shown flag are then set.
        std::memset(&W(), 0, sizeof(DoorWork));
        W().score_step = 5;
        W().score_shown = 1;
    }
    // The parameter names differ from the fields: chain goes to room_kills and kills to
    // best_chain. The first Door_Score call replaces room_kills with the bonus, so a test must
    // call this again to reuse the count.
    static void Room(u16 chain, u16 kind, u16 kills, i32 points) {
        GameState& gs = Gs();
        gs.room_kills = chain;
        gs.last_kill_kind = kind;
        gs.best_chain = kills;
        gs.room_points = points;
    }
    // The call (from 0) in which bit 4 of the done bits is set.
    static u32 DoneAt(u32 limit = 400) {
        for (u32 i = 0; i < limit; ++i) {
            Door_Score(kW);
            if (W().done_bits & 0x10) return i;
        }
        // Not done within the limit; this value cannot match an expected frame.
        return 0xFFFFFFFF;
    }
    // The packets linked at ScreenBuffer entry 3, head first.
    static std::vector<GuestAddr> Packets() {
        std::vector<GuestAddr> out;
        // Links are the low 24 bits of each tag. The cap of 200 ends the walk even if the list
        // loops.
        for (u32 n = g_u32(ScreenList_Entry(0, 3)) & 0xFFFFFF; out.size() < 200; n = g_u32(n) & 0xFFFFFF) {
            // An untouched neighbouring entry, the end mark or entry 2 itself means the walk has
            // left entry 3's own packets.
            if (n == (g_u32(ScreenList_Entry(0, 4)) & 0xFFFFFF) || n == 0xFFFFFF || n == ScreenList_Entry(0, 2)) break;
            out.push_back(n);
        }
        return out;
    }
    struct Spr {
        f32 x, y;
        u8 u, v;
        u16 clut;
        i16 w, h;
        u32 colour;
    };
    static Spr SpriteAt(GuestAddr p) {
        const SpritePacket& s = g_ref<SpritePacket>(p);
        // The top byte of the word at offset 4 is masked off because it holds the packet's code,
        // which IsMode tests, not colour.
        return {s.pos.x, s.pos.y, s.u, s.v, s.clut, s.w, s.h, g_u32(p + 4) & 0xFFFFFF};
    }
    static bool IsMode(GuestAddr p) { return g_u8(p + 7) != 0x64; }
};

TEST_F(DoorScore, TheChainBonusTakesTheHigherCountsBonusElseTheLowers) {
    const struct {
        u16 kind, count;
        u16 bonus;
    } cases[] = {
        {2, 4, 0},      {2, 5, 2000},  {2, 9, 2000},    {2, 10, 6000},   {2, 30, 6000}, {4, 5, 4000},
        {4, 10, 10000}, {5, 1, 8000},  {6, 1, 15000},   {7, 10, 6000},   {8, 1, 5000},  {8, 4, 5000},
        {8, 5, 10000},  {10, 5, 6000}, {11, 10, 10000}, {14, 10, 12000}, {14, 4, 0},    {3, 10, 0},
        {0, 20, 0},     {9, 20, 0},    {13, 20, 0},     {2, 0, 0},       {15, 10, 0},   {200, 10, 0},
    };
    // The highest threshold reached decides: for kind 2, a count of 9 misses 10 and falls back to
    // the 2000 of 5, while 4 earns nothing.
    for (const auto& c : cases) {
        SetUp();
        Room(c.count, c.kind, 0, 100);
        Door_Score(kW);
        EXPECT_EQ(Gs().room_kills, c.bonus) << c.kind << " " << c.count;
        EXPECT_EQ(W().score_step, 4);
    }
}

// Frames: 1 (bonus) + 12 (the counter past 10) + the bonus count-up (or 1)
// + the kills count-up (or 1) + the points count-up + 30 of the last step.
TEST_F(DoorScore, TheBoxIsDoneAfterItsCountUpsAndThirtyFrames) {
    const struct {
        u16 chain, kind, kills;
        i32 points;
        // Each sum ends in - 1 because DoneAt counts calls from 0. The expected count-up steps fit
        // n / 15 + 1: 100 points go up by 7 and take 15 frames, 14 go up by 1 and take 14.
        u32 done_at;
    } cases[] = {
        {0, 0, 0, 100, 1 + 12 + 1 + 1 + 15 + 30 - 1},    {0, 0, 1, 100, 1 + 12 + 1 + 1 + 15 + 30 - 1},
        {0, 0, 25, 100, 1 + 12 + 1 + 13 + 15 + 30 - 1},   // kills by 2: 13 frames to 25
        {5, 2, 25, 100, 1 + 12 + 15 + 13 + 15 + 30 - 1},  // bonus 2000 by 134; points 2100 by 141
        {0, 0, 0, 14, 1 + 12 + 1 + 1 + 14 + 30 - 1},      // points by 1
        {0, 0, 0, 15, 1 + 12 + 1 + 1 + 8 + 30 - 1},       // by 2
    };
    for (const auto& c : cases) {
        SetUp();
        Room(c.chain, c.kind, c.kills, c.points);
        EXPECT_EQ(DoneAt(), c.done_at) << c.chain << " " << c.kills << " " << c.points;
        // A count of 1 is shown as 0, and its count-up takes a single frame.
        EXPECT_EQ(W().kills_shown, c.kills > 1 ? c.kills : 0);
        // room_points already includes the bonus here, so 100 points with a bonus of 2000 end at
        // 2100.
        EXPECT_EQ(W().points_shown, static_cast<u32>(Gs().room_points));
        EXPECT_EQ(W().score_step, 0);
    }
}

TEST_F(DoorScore, TheBonusIsAddedOnceWhenItsCountUpEnds) {
    Room(10, 4, 0, 500);
    ProgressBlock& p = Gs().progress;
    // Only 999 below the cap, so the bonus of 10000 must be cut here, while points_earned and
    // room_points take it whole.
    p.points = 9999000;
    p.points_earned = 123;
    // One call for the bonus and 12 for the counter lead to step 3, where the bonus counts up.
    for (u32 i = 0; i < 13; ++i) Door_Score(kW);
    ASSERT_EQ(W().score_step, 3);
    // 10000 by 667: 15 frames.
    for (u32 i = 0; i < 14; ++i) Door_Score(kW);
    // 667 * 14 is 9338; a fifteenth step would give 10005, so the last one is held at 10000.
    EXPECT_EQ(W().bonus_shown, 667u * 14);
    EXPECT_EQ(p.points, 9999000) << "not before the count-up ends";
    Door_Score(kW);
    EXPECT_EQ(W().bonus_shown, 10000u);
    EXPECT_EQ(p.points, 9999999) << "held at 9,999,999";
    EXPECT_EQ(p.points_earned, 10123);
    EXPECT_EQ(Gs().room_points, 10500);
    for (u32 i = 0; i < 100; ++i) Door_Score(kW);
    EXPECT_EQ(p.points_earned, 10123) << "once";
    EXPECT_EQ(Gs().room_points, 10500);
}

TEST_F(DoorScore, NumbersDrawTheirDigitsRightAlignedWithTheMark) {
    const struct {
        u32 n;
        std::vector<u8> digits;  // millions first
        // Digits are 8 wide and end at the mark's 302, so the first is at 302 - 8 * digits: 278
        // for three. A number over seven digits is drawn as 9999999.
        f32 first_x;
    } cases[] = {
        {7, {7}, 294},
        {0, {0}, 294},
        {1234567, {1, 2, 3, 4, 5, 6, 7}, 246},
        {1000000, {1, 0, 0, 0, 0, 0, 0}, 246},
        {12345678, {9, 9, 9, 9, 9, 9, 9}, 246},
        {305, {3, 0, 5}, 278},
    };
    for (const auto& c : cases) {
        SetUp();
        Panel_Number(c.n, 210, 0x008000);
        const std::vector<GuestAddr> p = Packets();
        // One packet per digit, plus the mark and the mode packet. The mode packet is linked last,
        // so the list reaches it before the sprites.
        ASSERT_EQ(p.size(), c.digits.size() + 2) << c.n;
        EXPECT_TRUE(IsMode(p[0]));
        EXPECT_EQ(g_u16(p[0] + 4), kDigitTpage);
        const Spr mark = SpriteAt(p[1]);
        EXPECT_EQ(mark.x, 302.0f);
        EXPECT_EQ(mark.u, 80);
        EXPECT_EQ(mark.w, 16);
        EXPECT_EQ(mark.h, 16);
        for (size_t i = 0; i < c.digits.size(); ++i) {
            // Packets run head first, so the digit drawn first is at the back.
            const Spr d = SpriteAt(p[p.size() - 1 - i]);
            EXPECT_EQ(d.x, c.first_x + 8 * static_cast<f32>(i)) << c.n << " digit " << i;
            EXPECT_EQ(d.u, 8 * c.digits[i]) << c.n << " digit " << i;
            EXPECT_EQ(d.v, 0);
            EXPECT_EQ(d.y, 210.0f);
            EXPECT_EQ(d.clut, kDigitClut);
            EXPECT_EQ(d.w, 8);
            EXPECT_EQ(d.colour, 0x008000u);
            EXPECT_EQ(g_u32(p[p.size() - 1 - i]) >> 24, 4u) << "4 in the tag's top byte";
        }
    }
}

TEST_F(DoorScore, AFrameOfTheBoxDrawsItsLinesInOrder) {
    Room(5, 2, 25, 100);
    // The count-ups are over after 56 calls, so 70 leave the final values on show.
    for (u32 i = 0; i < 70; ++i) Door_Score(kW);
    ASSERT_EQ(W().score_step, 0);
    const GuestAddr entry = ScreenList_Entry(0, 3);
    // Cutting the list at the entry leaves just the next call's packets, and the walk can then
    // stop at the end mark alone.
    g_set_u32(entry, 0xFFFFFF);
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    Door_Score(kW);
    std::vector<GuestAddr> p;
    for (u32 n = g_u32(entry) & 0xFFFFFF; n != 0xFFFFFF && p.size() < 100; n = g_u32(n) & 0xFFFFFF) p.push_back(n);
    // Linked at the head: the last drawn comes first. Drawn: heading, points label,
    // points (4 digits of 2100, mark, mode), kills label, kills (2 digits, mode), bonus label, bonus (4 digits, mark, mode).
    std::vector<GuestAddr> drawn(p.rbegin(), p.rend());
    // Each group ends with its mode packet, so the groups start at 0, 2, 4, 10, 12, 15 and 17,
    // which are the indices used below.
    ASSERT_EQ(drawn.size(), 2u + 2u + 6u + 2u + 3u + 2u + 6u);
    const Spr heading = SpriteAt(drawn[0]);
    EXPECT_EQ(heading.x, 205.0f);
    EXPECT_EQ(heading.y, 150.0f) << "with a bonus";
    EXPECT_EQ(heading.w, 96);
    EXPECT_EQ(heading.clut, kPanelClut);
    EXPECT_EQ(g_u16(drawn[1] + 4), kPanelTpage);
    EXPECT_EQ(SpriteAt(drawn[2]).y, 200.0f);
    EXPECT_EQ(SpriteAt(drawn[4]).x, 270.0f) << "2100: four digits from 270";
    EXPECT_EQ(SpriteAt(drawn[10]).y, 187.0f);
    // The kills have no mark but end at the same 302: two digits start at 302 - 16.
    EXPECT_EQ(SpriteAt(drawn[12]).x, 286.0f);
    EXPECT_EQ(SpriteAt(drawn[12]).u, 16) << "tens of 25";
    EXPECT_EQ(SpriteAt(drawn[13]).u, 40);
    EXPECT_EQ(SpriteAt(drawn[15]).colour, 0x008000u);
    EXPECT_EQ(SpriteAt(drawn[15]).y, 164.0f);
    EXPECT_EQ(SpriteAt(drawn[17]).y, 174.0f);
}

TEST_F(DoorScore, WithoutABonusTheHeadingIsLowerAndThereIsNoBonusLine) {
    Room(0, 2, 0, 50);
    for (u32 i = 0; i < 60; ++i) Door_Score(kW);
    const GuestAddr entry = ScreenList_Entry(0, 3);
    g_set_u32(entry, 0xFFFFFF);
    Door_Score(kW);
    std::vector<GuestAddr> p;
    for (u32 n = g_u32(entry) & 0xFFFFFF; n != 0xFFFFFF && p.size() < 100; n = g_u32(n) & 0xFFFFFF) p.push_back(n);
    std::vector<GuestAddr> drawn(p.rbegin(), p.rend());
    // Points 50 take two digits, mark and mode; kills 0 take one digit and mode. The missing bonus
    // line would have added its label pair and number.
    ASSERT_EQ(drawn.size(), 2u + 2u + 4u + 2u + 2u) << "heading, points 50, kills 0";
    // Without a bonus the heading moves down from 150 to 174, the height the bonus number
    // otherwise takes.
    EXPECT_EQ(SpriteAt(drawn[0]).y, 174.0f);
    EXPECT_EQ(SpriteAt(drawn[10]).x, 294.0f) << "the kill line shows 0";
    EXPECT_EQ(SpriteAt(drawn[10]).u, 0);
}

}  // namespace
