// The wave-mode results screen: its image rows, the grades on every bound
// and the rank sums, the task's set-up bytes, the 210 passes before a press
// counts, the trophy's angles under held pads, the rank's model routine and
// the label packets. The task runs in the recording frame loop over a
// synthetic Data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/wave_results.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "world/input_frame.h"
#include "frontend_fixture.h"

namespace {

// Checks the results screen at three levels: its tables in guest memory, the grading called
// directly on chosen game-state values, and the task run pass by pass through the frame loop. An
// observer appends the name of each routine it is told about to g_calls, which is how tests see
// which model was drawn or which task came next. The tests share one work area at kResultWork and
// read it back after each call. Tests that draw without the loop must first set the buffer index,
// the current screen buffer and the packet pointer themselves.
std::vector<std::string> g_calls;
void Observe(const char* what) { g_calls.emplace_back(what); }
bool Called(const std::string& what) { return std::find(g_calls.begin(), g_calls.end(), what) != g_calls.end(); }

ResultWork& W() { return ResultAt(kResultWork); }

TEST(ResultImage, Tables) {
    FreshGuest();
    const u32 grades[] = {0x5EE938, 0x5EE918, 0x5EE920, 0x5EE928, 0x5EE930};
    const u32 ranks[] = {0x5EE960, 0x5EE940, 0x5EE948, 0x5EE950, 0x5EE958};
    const u8 values[] = {5, 3, 2, 1, 0};
    const u32 models[] = {rid::Result_Model0, rid::Result_Model1, rid::Result_Model2, rid::Result_Model3,
                          rid::Result_Model4};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(g_u32(0x723AD8 + 4 * i), grades[i]);
        EXPECT_EQ(g_u32(0x723AEC + 4 * i), ranks[i]);
        // These values fall with the grade. RankSums below fits their sum over the four
        // categories: grades 0, 0, 1, 1 make 5 + 5 + 3 + 3 = 16.
        EXPECT_EQ(g_u8(0x723B00 + i), values[i]);
        EXPECT_EQ(g_u32(0x723B14 + 4 * i), models[i]);
    }
    EXPECT_EQ(g_u32(0x723B08), rid::Result_Init);
    EXPECT_EQ(g_u32(0x723B0C), rid::Result_Run);
    EXPECT_EQ(g_u32(0x723B10), rid::Result_End);
    EXPECT_EQ(g_i16(0x723B28), 100);
    EXPECT_EQ(g_i16(0x723B2A), 0);
    EXPECT_EQ(g_i16(0x723B2C), 0);
}

// The values of each category that give grades 0..4 on the bounds, and the
// value just past each bound.
struct Results {
    i16 percent;
    i32 timer, hits, shots, points;
};
// Result_Grade is handed just the work address, so its inputs go into the game state here and must
// be written before the call.
void SetResults(const Results& r) {
    GameState& g = Gs();
    g.wave_result = r.percent;
    g.progress.timer_left = r.timer;
    g.hits = r.hits;
    g.shots_fired = r.shots;
    g.progress.points = r.points;
}

TEST(ResultGrade, EveryBound) {
    FreshGuest();
    struct Case {
        Results r;
        u8 grade[4];
    };
    // The first eight rows come in pairs on either side of a bound, in all four categories at
    // once. Accuracy is hits x 100 / shots, so 7 of 10 gives 70 and grade 0, while zero shots
    // gives grade 4 even with 5 hits. In the last row 0x7FFFFFFF x 100 wraps to 4294967196, which
    // divided by 0x7FFFFFFF is 1, hence grade 4.
    const Case cases[] = {
        {{80, 12600, 70, 100, 25800}, {0, 0, 0, 0}},
        {{79, 12599, 69, 100, 25799}, {1, 1, 1, 1}},
        {{60, 10800, 60, 100, 25300}, {1, 1, 1, 1}},
        {{59, 10799, 59, 100, 25299}, {2, 2, 2, 2}},
        {{40, 7200, 50, 100, 24900}, {2, 2, 2, 2}},
        {{39, 7199, 49, 100, 24899}, {3, 3, 3, 3}},
        {{20, 1800, 40, 100, 24500}, {3, 3, 3, 3}},
        {{19, 1799, 39, 100, 24499}, {4, 4, 4, 4}},
        {{0, 0, 0, 0, 0}, {4, 4, 4, 4}},                     // no shot fired
        {{100, -1, 5, 0, -1}, {0, 0, 4, 0}},                 // unsigned timer and points; no shot
        {{-1, 0, 7, 10, 0}, {0, 4, 0, 4}},                   // a u16 percent reads 65535
        {{50, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0}, {2, 4, 4, 4}},  // hits x 100 wraps unsigned
    };
    for (const Case& c : cases) {
        SetResults(c.r);
        Result_Grade(kResultWork);
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(W().grade[k], c.grade[k]) << c.r.percent << " category " << k;
    }
}

TEST(ResultGrade, RankSums) {
    FreshGuest();
    // Row n holds values that earn grade n in every category, so a case can mix rows to get the
    // four grades it wants.
    const Results by_grade[5] = {
        {80, 12600, 70, 100, 25800}, {60, 10800, 60, 100, 25300}, {40, 7200, 50, 100, 24900},
        {20, 1800, 40, 100, 24500},  {0, 0, 0, 100, 0},
    };
    struct Case {
        u8 g[4];
        u32 rank;
    };
    // With the values 5, 3, 2, 1, 0 per grade, the sums run 18, 16, 14, 12, 10, 8, 6, 4, 3, 2, 0.
    // Rank 0 still holds at 16 and rank 1 starts by 14; the step from rank 3 to rank 4 is pinned
    // exactly, between 3 and 2.
    const Case cases[] = {
        {{0, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 0}, {{0, 1, 1, 1}, 1}, {{1, 1, 1, 1}, 1},
        {{1, 1, 1, 3}, 2}, {{2, 2, 2, 2}, 2}, {{2, 2, 2, 4}, 3}, {{3, 3, 3, 3}, 3},
        {{3, 3, 4, 3}, 3}, {{3, 3, 4, 4}, 4}, {{4, 4, 4, 4}, 4},
    };
    for (const Case& c : cases) {
        // Shots stay at 100 whatever row the hits come from, so the hit count is itself the
        // percentage.
        SetResults(
            {by_grade[c.g[0]].percent, by_grade[c.g[1]].timer, by_grade[c.g[2]].hits, 100, by_grade[c.g[3]].points});
        // The rank is both returned and stored in the work area, and the two must agree.
        EXPECT_EQ(Result_Grade(kResultWork), c.rank) << int(c.g[0]) << int(c.g[1]) << int(c.g[2]) << int(c.g[3]);
        EXPECT_EQ(W().rank, c.rank);
    }
}

// Runs the task over a folder holding the two files added in SetUp. The folder is put to use after
// both are added, and the call list is emptied before the observer is installed, since g_calls is
// global and outlives a test.
class ResultTaskTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        folder_.Add(229, std::string(2048, '\0'));  // picture 0
        folder_.Add(236, ChunkFile({CopyChunk(0x7F0000, "menu")}));
        folder_.Use();
        g_calls.clear();
        Routine_SetObserver(Observe);
    }
    void TearDown() override {
        // Removed before the base class tears down, so nothing it does there is recorded.
        Routine_SetObserver(nullptr);
        FrontendLoopTest::TearDown();
    }
    // Runs one frame with the given pad words. Both are written every time, so a press lasts a
    // single pass unless the caller repeats it.
    void Pass(u16 pressed = 0, u16 held = 0) {
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPadRecord1, held);
        ASSERT_TRUE(Frame_Pass());
    }
    void UntilFadeEnds() {
        // The cap of 300 keeps a fade that never ends from hanging the test; the caller's next
        // check then fails instead.
        for (u32 n = 0; n < 300 && Flag_Check(kFlagFadeRunning) != 0; ++n) Pass();
    }
    // Rank 2 results, a work area the set-up must clear.
    void Start() {
        // 45 percent, 8000 on the timer, 55 hits in 100 and 25000 points each fall in the grade 2
        // band; 4 x 2 = 8 gives rank 2.
        SetResults({45, 8000, 55, 100, 25000});
        // The fill reaches one byte beyond the area at both ends, so InitBytes can tell whether
        // the clear stops exactly at its edges.
        g_fill(kResultFileWork - 1, 0x5A, kResultFileWorkBytes + 2);
        // A non-zero pattern also keeps the wait below honest: step and the label flags cannot
        // already read 1 from old contents.
        g_fill(kResultWork, 0x77, sizeof(ResultWork));
        Task_Start(0, rid::ResultTask);
        for (u32 n = 0; n < 20 && !(W().step == 1 && W().label[4].flags == 1); ++n) Pass();  // to the set-up's end
    }
};

TEST_F(ResultTaskTest, InitBytes) {
    Start();
    ASSERT_EQ(W().step, 1);
    EXPECT_EQ(g_u8(kResultFileWork - 1), 0x5A);
    EXPECT_EQ(g_u8(kResultFileWork), 0);
    EXPECT_EQ(g_u8(kResultFileWork + kResultFileWorkBytes - 1), 0);
    EXPECT_EQ(g_u8(kResultFileWork + kResultFileWorkBytes), 0x5A);
    const GameState& g = Gs();
    EXPECT_TRUE(Flag_Check(kFlagPlateDrawn));
    EXPECT_EQ(g.plate_picture, kPictureBuffer);
    EXPECT_EQ(g.camera_distance, 4500);
    EXPECT_EQ(g.camera_angles[0], 4048);
    EXPECT_EQ(g.camera_target[0], 0);
    EXPECT_EQ(g.camera_matrix.m[0][0], 4096);
    EXPECT_EQ(W().rank, 2);
    const u8 grades[4] = {2, 2, 2, 2};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(W().grade[k], grades[k]);
        // The label's first frame comes from the grade table, here entry 2.
        EXPECT_EQ(W().label[k].first, g_u32(kResultGradeFrames + 4 * grades[k]));
        EXPECT_EQ(W().label[k].flags, 1);
        EXPECT_EQ(W().label[k].palette, 0u);
    }
    // The fifth label shows the rank; this is entry 2 of the rank addresses in the Tables test.
    EXPECT_EQ(W().label[4].frame, 0x5EE948u);
    const GeomMatrix& c = W().colours;
    EXPECT_EQ(c.m[0][0], 15000);
    EXPECT_EQ(c.m[0][1], 1000);
    EXPECT_EQ(c.m[1][0], 15000);
    EXPECT_EQ(c.m[1][1], 0);
    EXPECT_EQ(c.m[2][0], 15000);
    EXPECT_EQ(c.m[0][2], 0);
    EXPECT_EQ(c.m[2][2], 0);
    EXPECT_EQ(W().lights[0][0], 1000);
    EXPECT_EQ(W().lights[1][0], -1000);
    EXPECT_EQ(W().lights[2][2], 1000);
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    // The first pass of the run step replaces the set-up's 4500 with rank 2's own distance. g is a
    // reference, so it sees the new value.
    Pass();
    EXPECT_TRUE(Called("Result_Model2"));
    EXPECT_EQ(g.camera_distance, 5890);
}

// Presses in the 210 passes after the fade in count for nothing; then one
// leaves through the fade out for the extra-modes menu.
TEST_F(ResultTaskTest, PressesWaitTwoHundredTenPasses) {
    Start();
    UntilFadeEnds();
    // One more pass after the fade lets the task move to sub 1 and load the timer.
    Pass();
    ASSERT_EQ(W().sub, 1);
    EXPECT_EQ(W().timer, static_cast<i32>(kResultWaitPasses));
    for (u32 n = 0; n < kResultWaitPasses; ++n) {
        // Even passes press 0x800 and odd ones 0x20. Even the press at n = 209, in the pass that
        // brings the timer to 0, is ignored.
        Pass(n % 2 ? 0x20 : 0x800);
        ASSERT_EQ(W().sub, 1) << n;
    }
    EXPECT_EQ(W().timer, 0);
    Pass(0x40);  // cancel does not leave
    EXPECT_EQ(W().sub, 1);
    Pass(0x100);
    EXPECT_EQ(W().sub, 2);
    EXPECT_TRUE(Flag_Check(kFlagFadeRunning));
    // Leaving takes a fade, so the task change arrives some passes later; the cap turns a missing
    // one into a failure below.
    for (u32 n = 0; n < 100 && !Called("Task_Change ExtraTask"); ++n) Pass();
    EXPECT_TRUE(Called("Game_Start"));
    EXPECT_TRUE(Called("Task_Change ExtraTask"));
}

// The trophy turns 16 a pass; held pads change the next pass's angles.
TEST_F(ResultTaskTest, AnglesWithHeldPads) {
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    struct Case {
        u16 raw, held;
        i16 pitch, yaw, pitch_after, yaw_after;
    };
    // Pitch moves by 64 and 4090 + 64 = 4154 wraps to 58. Yaw is masked before the pad step is
    // added, so right from 0 stores -64 and the mask is applied on the next pass. Cancel puts
    // pitch back to 100 even with up held, and yaw keeps turning.
    const Case cases[] = {
        {0, 0, 100, 0, 100, 16},         {0x2000, 0, 100, 0, 100, -64},  // right: 16 - 80
        {0x8000, 0, 100, 4090, 100, 74},                                 // left: (4090 + 16) & 0xFFF, + 64
        {0x1000, 0, 100, 0, 36, 16},     {0x4000, 0, 4090, 0, 58, 16},   // down wraps at 4096
        {0x5000, 0, 300, 0, 300, 16},                                    // both
        {0x1000, 0x40, 300, 0, 100, 16},                                 // cancel levels it
    };
    for (const Case& c : cases) {
        g_set_i16(kResultAngles, c.pitch);
        g_set_i16(kResultAngles + 2, c.yaw);
        g_set_u16(kPadRecord1, c.raw);
        g_set_u16(kPad1Held, c.held);
        Result_Draw(kResultWork);
        EXPECT_EQ(g_i16(kResultAngles), c.pitch_after) << std::hex << c.raw;
        EXPECT_EQ(g_i16(kResultAngles + 2), c.yaw_after) << std::hex << c.raw;
    }
}

TEST_F(ResultTaskTest, ModelByRank) {
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    for (u8 rank = 0; rank < 5; ++rank) {
        // Emptied per rank, or the count of exactly one call below would fail from the second rank
        // on.
        g_calls.clear();
        W().rank = rank;
        // Rewound for each rank, so the five draws reuse the same packet space instead of piling
        // up.
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        Result_Draw(kResultWork);
        const u16 distance[] = {7365, 5890, 5890, 5315, 3800};
        EXPECT_EQ(Gs().camera_distance, distance[rank]);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], "Result_Model" + std::to_string(rank));
        // The scene table hangs from entry +0x88.
        EXPECT_EQ(g_u32(ScreenList_Entry(0, 6)) & 0xFFFFFF, (SceneOt_Addr(0) + 4 * (kSceneOtSlots - 1)) & 0xFFFFFF);
    }
}

// Each sprite of the label's frame, then the frame's mode packet, into +0x8C.
TEST_F(ResultTaskTest, LabelPackets) {
    const GuestAddr frame = 0x5EE938;
    // As the checks read them, bytes 0 and 2 are u and width, and bytes 6 and 7 are signed
    // offsets. In the first entry byte 4 holds the sprite count 2 with the palette bit 0x40, and
    // byte 5 the time 7. Drawn at (136, 88), the first sprite lands at (140, 86) and the second,
    // with 0xF0 as -16, at (120, 98).
    const u8 entries[2][8] = {{16, 32, 48, 16, 2 | 0x40, 7, 4, 0xFE}, {64, 32, 24, 16, 0, 0, 0xF0, 10}};
    for (u32 i = 0; i < 2; ++i) g_write(frame + 8 * i, entries[i], 8);
    const GuestAddr label = kResultWork + offsetof(ResultWork, label);
    Res_SetLabel(label, frame, 3);
    EXPECT_EQ(W().label[0].left, 7);
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    const GuestAddr entry = ScreenList_Entry(0, 7);
    // The list must end in the end marker before drawing, because the packets are linked in front
    // of what it holds and the walk below stops there.
    g_set_u32(entry, kOtEndNode);
    Res_DrawLabel(136, 88, label);
    std::vector<GuestAddr> p;
    // Follows the 24-bit links and gives up after 8 packets, so a broken chain cannot loop
    // forever.
    for (GuestAddr a = g_u32(entry) & 0xFFFFFF; a != (kOtEndNode & 0xFFFFFF) && p.size() < 8; a = g_u32(a) & 0xFFFFFF)
        p.push_back(a);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(g_u8(p[0] + 7), 0xE8);
    for (u32 i = 0; i < 2; ++i) {
        // Later packets come first in the list: p[0] is the mode packet, p[1] the second sprite
        // and p[2] the first.
        const SpritePacket& s = g_ref<SpritePacket>(p[2 - i]);
        EXPECT_EQ(s.head.code, 0x64);
        EXPECT_EQ(s.head.r, 128);
        EXPECT_EQ(s.pos.x, static_cast<f32>(136 + static_cast<i8>(entries[i][6])));
        EXPECT_EQ(s.pos.y, static_cast<f32>(88 + static_cast<i8>(entries[i][7])));
        EXPECT_EQ(s.u, entries[i][0]);
        EXPECT_EQ(s.w, entries[i][2]);
        EXPECT_EQ(s.clut, 0x7C00 + 1 + 3);  // bit 6 of the frame's byte A, then the offset
        EXPECT_FLOAT_EQ(s.pos.z, 0.01f);
    }
}

}  // namespace
