// The ending over the real frame loop and a synthetic Data folder: the clear
// counted and the scene chosen, the results machine frame by frame with its
// sounds and packets, the two bonus screens, the SpriteTable, and the restart
// into the save screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/ending.h"
#include "frontend_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/save_records.h"
#include "state/screen_buffer.h"
#include "support/ot_reader.h"
#include "support/frame_buffers.h"
#include "world/new_game.h"
#include "world/screen_effects.h"

namespace {

constexpr GuestAddr kMark = 0x830000;    // the scene files write their number here
constexpr GuestAddr kPlayer = 0x800000;  // the player's ObjectRecord
constexpr u32 kSleeper = 0x4DDB40;       // a stand-in for the scene task

u32 Sleeper(u32) noexcept {
    for (;;) Task_Sleep(1);
}
const RoutineEntry kEndTestRoutines[] = {{kSleeper, Sleeper, "Test_SceneSleeper"}};
const RoutineTableReg kEndTestReg("zz_test_ending", kEndTestRoutines, std::size(kEndTestRoutines));

std::vector<std::string> g_calls;
void Observe(const char* what) { g_calls.push_back(what); }

EndingWork& W() { return g_ref<EndingWork>(kEndingWork); }

void OwnItems(u32 n) {
    for (u32 i = 0; i < kEndItemCount; ++i) Flag_Set(kFlagGroupItems, kEndItemFirst + i, i < n ? 1 : 0);
}

std::string Handler(u32 id) {
    char s[32];
    std::snprintf(s, sizeof s, "handler 0x%06X", id);
    return s;
}

class EndingTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        calls_.fade_tick = Fade_Tick;
        Frame_SetCalls(&calls_);
        g_set_u32(kFrameDividerWord, 0);
        for (u32 n = 241; n <= 243; ++n)
            folder_.Add(n, ChunkFile({CopyChunk(kMark, std::string(1, char('0' + n - 240)))}));
        folder_.Add(116, ChunkFile({CopyChunk(kMark + 4, "E")}));
        folder_.Add(248, ChunkFile({CopyChunk(kMark + 8, "S")}));
        folder_.Add(118, std::string(320 * 240 * 2, '\x11'));  // picture 5
        g_calls.clear();
        Routine_SetObserver(Observe);
    }
    void TearDown() override {
        Routine_SetObserver(nullptr);
        FrontendLoopTest::TearDown();
    }
    static void Pass(u16 raw = 0, u16 pressed = 0) {
        g_set_u16(kPad1RawPressed, raw);
        g_set_u16(kPad1Pressed, pressed);
        ASSERT_TRUE(Frame_Pass());
    }
    // A fresh scene table and packet area of buffer 0 for direct draws.
    static void FreshTable() { UseDrawBuffer(0, kClearScene); }
    static std::vector<ottest::Linked> Slot(u32 slot) {
        return ottest::InSlot(SceneOt_Addr(g_u32(kBufferIndexWord)), kSceneOtSlots, slot);
    }
};

void ExpectSprite(GuestAddr p, u8 code, i32 x, i32 y, i32 w, i32 h, u8 u, u8 v, u16 clut, u32 rgb) {
    const SpritePacket s = g_ref<SpritePacket>(p);
    EXPECT_EQ(s.head.code, code);
    EXPECT_EQ(u32(s.head.r | (s.head.g << 8) | (s.head.b << 16)), rgb);
    EXPECT_EQ(s.pos.x, f32(x));
    EXPECT_EQ(s.pos.y, f32(y));
    EXPECT_EQ(s.u, u);
    EXPECT_EQ(s.v, v);
    EXPECT_EQ(s.clut, clut);
    EXPECT_EQ(s.w, w);
    EXPECT_EQ(s.h, h);
}

// ---- the clear, the rank and the scene ----

TEST_F(EndingTest, TheClearIsCountedAndTheSceneChosen) {
    struct Case {
        u8 count;
        u32 clock;
        i32 points;
        u32 items;
        u8 count_after, rank;
    } cases[] = {
        {0, 431999, 5, 10, 1, 0}, {1, 432000, 10000000, 11, 2, 1}, {2, 863999, 9999999, 0, 3, 1},
        {3, 864000, 0, 11, 4, 2}, {98, 1727999, 1, 3, 99, 3},      {99, 1728000, 12345, 11, 99, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        Fresh();
        folder_.Use();
        g_fill(kMark, 0, 4);
        Gs().progress.clear_count = c.count;
        Gs().play_clock = c.clock;
        Gs().progress.points_earned = c.points;
        OwnItems(c.items);
        g_set_u16(kRand8State, 0x1234u + c.count);
        Flag_Set(kFlagPlateDrawn, 1);
        End_Init(kEndingWork);
        EXPECT_EQ(W().state, 1);
        EXPECT_EQ(Gs().progress.clear_count, c.count_after);
        EXPECT_EQ(Gs().progress.points_earned, std::min(c.points, 9999999));
        EXPECT_EQ(W().clock, c.clock);
        EXPECT_EQ(W().items, c.items);
        EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 0u);

        // The scene the count picks, or the random one for counts past 3.
        const u16 seed = g_u16(kRand8State);
        u32 scene = c.count_after;
        if (scene > 3) {
            scene = Rand8() % 3 + 1;
            g_set_u16(kRand8State, seed);
        }
        W().step = 1;
        Gs().fade_kind = 1;  // a fade out left by the staff roll
        End_MovieDone(kEndingWork);
        EXPECT_EQ(W().rank, c.rank);
        EXPECT_EQ(W().step, 2);
        EXPECT_EQ(W().timer, 150);
        EXPECT_EQ(Gs().progress.clear_count, c.count_after);  // the random pick leaves the count
        const char file[3] = {0, '1', '3'};                   // scene 1: RES00, 2: RES02, 3: RES01
        const char want = scene == 1 ? '1' : scene == 2 ? '3' : '2';
        (void)file;
        EXPECT_EQ(char(g_u8(kMark)), want);
        const u32 task = scene == 1 ? rid::End1Task : scene == 2 ? rid::End3Task : rid::End2Task;
        EXPECT_EQ(Task_LastStart(2), task);
        // The drawing set-up of the scene.
        EXPECT_EQ(Gs().view_offset[2], 2500);
        EXPECT_EQ(Gs().camera_angles[0], 4048);
        EXPECT_EQ(Gs().depth_shift, 4);
        EXPECT_EQ(Flag_Check(kFlagDrawObjects), 1u);
        EXPECT_EQ(Flag_Check(kFlagDrawShadows), 0u);
        EXPECT_EQ(Flag_Check(kFlagFadeRunning), 1u);
        Task_EndAll();
    }
}

TEST_F(EndingTest, TheRanksChangeAtTheirBounds) {
    const std::pair<u32, u32> bounds[] = {{0, 0},       {431999, 0},  {432000, 1},  {863999, 1},  {864000, 2},
                                          {1295999, 2}, {1296000, 3}, {1727999, 3}, {1728000, 4}, {0xFFFFFFFF, 4}};
    for (auto [t, r] : bounds) EXPECT_EQ(End_Rank(t), r) << t;
}

// ---- the results, frame by frame ----

class EndingSoundTest : public EndingTest {
   protected:
    void SetUp() override {
        EndingTest::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        using sound_test::EntrySpec;
        sound_test::MakeBank(0,
                             {EntrySpec{0, 0, 1, 0, 127, 64}, EntrySpec{0, 1, 2, 0, 127, 64},
                              EntrySpec{0, 2, 3, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(), sound_test::ToneWav()});
        sound_test::SetDescriptor(2, 0, 0, 0);
        sound_test::SetDescriptor(86, 0, 0, 1);
        sound_test::SetDescriptor(87, 0, 0, 2);
        frontend_fx::g_after_schedule = [this] {
            Seen s{W().step, W().sub, {}, Task_Record(2).state, Slot(10).size(), Slot(20).size(), {}};
            std::memcpy(s.bright, W().bright, sizeof s.bright);
            for (u32 n : sound_test::ChannelsInUse()) {
                s.heard.push_back(Effect_Channel(n).group);
                Effect_Channel(n).in_use = 0;
            }
            if (W().step == 2 && !scene_started_) {
                scene_started_ = true;
                Task_Start(2, kSleeper);
            }
            seen_.push_back(s);
        };
    }
    void TearDown() override {
        frontend_fx::g_after_schedule = nullptr;
        EndingTest::TearDown();
        Mix_Reset();
    }
    struct Seen {
        u8 step, sub;
        std::vector<u32> heard;
        u16 task2;
        size_t slot10, slot20;
        u8 bright[16];
    };
    std::vector<Seen> seen_;
    bool scene_started_ = false;
};

TEST_F(EndingSoundTest, TheResultsLightLineByLineAndLeaveOnAPressAfterTheRank) {
    Gs().play_clock = 500000;
    OwnItems(11);
    Gs().progress.clear_count = 0;
    Gs().progress.bonus_bits = 3;  // both bonuses taken: the bonus steps pass
    Task_Start(0, rid::EndingTask);
    // Until the results begin.
    for (int i = 0; i < 60 && (seen_.empty() || seen_.back().step < 2); ++i) Pass();
    ASSERT_EQ(seen_.back().step, 2);
    EXPECT_EQ(Flag_Check(kFlagClockStopped), 1u);
    EXPECT_TRUE(std::find(g_calls.begin(), g_calls.end(), "Movie") == g_calls.end());
    const size_t start = seen_.size();
    // Confirm held all along: it counts only once the rank letter is full.
    while (seen_.size() < start + 400 && seen_.back().sub < 10) Pass(0x20);
    ASSERT_EQ(seen_.back().sub, 10);
    // The wait, 8 lines of 11 frames, the letter in 11 and one frame for the press.
    EXPECT_EQ(seen_.size() - start, size_t(150 + 8 * 11 + 11 + 1));
    auto first_of = [&](u8 sub) {
        for (size_t i = start; i < seen_.size(); ++i)
            if (seen_[i].sub == sub) return i;
        return size_t(0);
    };
    EXPECT_EQ(first_of(1) - start, 149u);  // the timer passes 1 -> 0 in the 150th frame
    for (u8 s = 1; s <= 8; ++s) EXPECT_EQ(first_of(u8(s + 1)) - first_of(s), 11u) << int(s);
    EXPECT_EQ(first_of(10) - first_of(9), 12u);  // the letter's 11 frames, then the press
    // The sounds: each in the frame its line's brightness was still 0.
    std::vector<std::pair<size_t, u32>> sounds;
    for (size_t i = start; i < seen_.size(); ++i)
        for (u32 id : seen_[i].heard) sounds.push_back({i, id});
    // (A sub-step is seen from the pass that ends the one before; its line starts a pass later.)
    const std::vector<std::pair<size_t, u32>> want = {{first_of(1) + 1, 86}, {first_of(3) + 1, 86},
                                                      {first_of(5) + 1, 87}, {first_of(8) + 1, 86},
                                                      {first_of(9) + 1, 86}, {first_of(10), 2}};
    EXPECT_EQ(sounds, want);
    for (u8 s = 1; s <= 9; ++s) EXPECT_EQ(seen_[first_of(s) + 1].bright[s], 12) << int(s);
    EXPECT_EQ(seen_.back().bright[9], 132);
    // Slot 10: every line's sprites and one mode; slot 20: a tile and its mode per line.
    const size_t sprites[10] = {0, 1, 8, 1, 7, 1, 3, 1, 1, 1};
    size_t s10 = 1, s20 = 0;
    for (u8 s = 1; s <= 9; ++s) {
        s10 += sprites[s];
        s20 += 2;
        EXPECT_EQ(seen_[first_of(s) + 1].slot10, s10) << int(s);
        EXPECT_EQ(seen_[first_of(s) + 1].slot20, s20) << int(s);
    }
    EXPECT_EQ(seen_[first_of(1)].slot10, 0u);
    EXPECT_EQ(seen_.back().slot10, s10);  // the press frame still draws
    // The fade out, then the scene task ends and the bonus steps pass.
    EXPECT_NE(seen_.back().task2, kTaskFree);
    for (int i = 0; i < 40 && seen_.back().step < 5; ++i) Pass();
    ASSERT_EQ(seen_.back().step, 5);
    EXPECT_EQ(seen_.back().task2, kTaskFree);
    Pass();
    EXPECT_TRUE(std::find(g_calls.begin(), g_calls.end(), Handler(rid::End_Shop)) != g_calls.end() ||
                std::find(g_calls.begin(), g_calls.end(), "End_Shop") != g_calls.end());
}

TEST_F(EndingTest, TheResultsPacketsOfLineOneAndOfTheRank) {
    FreshTable();
    W().sub = 1;
    W().rank = 3;
    End_Results(kEndingWork);
    std::vector<ottest::Linked> t = Slot(10);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(g_u16(t[0].at + offsetof(DrawModePacket, tpage)), 5);
    ExpectSprite(t[1].at, kCodeSprite, 62, 83, 80, 16, 160, 0, 0x7C00, 0x0C0C0C);
    std::vector<ottest::Linked> b = Slot(20);
    ASSERT_EQ(b.size(), 2u);
    const TilePacket tile = g_ref<TilePacket>(b[1].at);
    EXPECT_EQ(tile.head.code, kCodeTile | kCodeSemi);
    EXPECT_EQ(tile.head.r, 0x20);
    EXPECT_EQ(tile.pos.x, 58.0f);
    EXPECT_EQ(tile.pos.y, 86.0f);
    EXPECT_EQ(tile.w, 82);
    EXPECT_EQ(tile.h, 15);

    // Sub-step 9 with ten items: line 7 and its box are left out.
    FreshTable();
    W().sub = 9;
    W().items = 10;
    for (u32 i = 1; i <= 8; ++i) W().bright[i] = 120;
    W().bright[9] = 60;
    End_Results(kEndingWork);
    t = Slot(10);
    ASSERT_EQ(t.size(), 1u + 1 + 8 + 1 + 7 + 1 + 3 + 1 + 1);
    ExpectSprite(t[1].at, kCodeSprite, 232, 176, 48, 48, 144, 88, 0x7C01, 0x484848);
    EXPECT_EQ(Slot(20).size(), 16u);
    EXPECT_EQ(W().sub, 9);
    // A press before the letter passes 120 is ignored.
    g_set_u16(kPad1RawPressed, 0x40);
    FreshTable();
    End_Results(kEndingWork);
    EXPECT_EQ(W().sub, 9);
    W().bright[9] = 132;
    End_Results(kEndingWork);
    EXPECT_EQ(W().sub, 10);
    EXPECT_EQ(Flag_Check(kFlagFadeRunning), 1u);
    g_set_u16(kPad1RawPressed, 0);
}

TEST_F(EndingTest, ThePlayTimeDigits) {
    struct Case {
        u32 t;
        u32 h, m, s;
    } cases[] = {{0, 0, 0, 0}, {223380, 1, 2, 3}, {21599940, 99, 59, 59}, {21600000, 99, 60, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        FreshTable();
        W().clock = c.t;
        End_Time(kEndingWork, 0x808080);
        std::vector<ottest::Linked> t = Slot(10);
        ASSERT_EQ(t.size(), 8u);
        std::reverse(t.begin(), t.end());  // the order they were drawn in
        ExpectSprite(t[0].at, kCodeSprite, 170, 85, 16, 16, u8(16 * (c.h / 10)), 16, 0x7C00, 0x808080);
        ExpectSprite(t[1].at, kCodeSprite, 180, 85, 16, 16, u8(16 * (c.h % 10)), 16, 0x7C00, 0x808080);
        ExpectSprite(t[2].at, kCodeSprite, 195, 88, 16, 16, 240, 48, 0x7C00, 0x808080);
        ExpectSprite(t[3].at, kCodeSprite, 198, 85, 16, 16, u8(16 * (c.m / 10)), 16, 0x7C00, 0x808080);
        ExpectSprite(t[4].at, kCodeSprite, 208, 85, 16, 16, u8(16 * (c.m % 10)), 16, 0x7C00, 0x808080);
        ExpectSprite(t[5].at, kCodeSprite, 223, 88, 16, 16, 240, 48, 0x7C00, 0x808080);
        ExpectSprite(t[6].at, kCodeSprite, 228, 90, 8, 8, u8(8 * (c.s / 10) + 128), 48, 0x7C00, 0x808080);
        ExpectSprite(t[7].at, kCodeSprite, 236, 90, 8, 8, u8(8 * (c.s % 10) + 128), 48, 0x7C00, 0x808080);
    }
    // The points: seven digits, zeros kept.
    FreshTable();
    Gs().progress.points_earned = 40719;
    End_Points(kEndingWork, 0x101010);
    std::vector<ottest::Linked> p = Slot(10);
    ASSERT_EQ(p.size(), 7u);
    std::reverse(p.begin(), p.end());
    const u8 digits[7] = {0, 0, 4, 0, 7, 1, 9};
    for (int i = 0; i < 7; ++i)
        ExpectSprite(p[i].at, kCodeSprite, 170 + 10 * i, 109, 16, 16, u8(16 * digits[i]), 16, 0x7C00, 0x101010);
}

// ---- bonus screens ----

TEST_F(EndingTest, ABonusIsGrantedOnceAndEndsOnAPressOrAfter300Frames) {
    struct Case {
        const char* what;
        u32 bonus;       // 1 or 2
        u8 bits_before;  // bonus bits
        u32 items;
        int press_at;  // frame of a press, -1 none
        bool granted;
        int frames;  // frames in sub-step 1
    } cases[] = {
        {"bonus 1 with all items, no press", 1, 0, 11, -1, true, 300},
        {"bonus 1, a press at frame 5", 1, 0, 11, 5, true, 5},
        {"bonus 1 already taken", 1, 1, 11, -1, false, 0},
        {"bonus 1 with ten items", 1, 0, 10, -1, false, 0},
        {"bonus 2 needs nothing", 2, 1, 0, -1, true, 300},
        {"bonus 2 already taken", 2, 2, 11, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        folder_.Use();
        g_fill(kEndingWork, 0, sizeof(EndingWork));
        W().step = u8(2 + c.bonus);
        W().items = u16(c.items);
        Gs().progress.bonus_bits = c.bits_before;
        // A record left from before, and the bonus picture's list.
        g_fill(kSpriteTable, 0, kSpriteTableBytes);
        g_set_u8(kSpriteTable + 24 * 7 + 0x0D, 1);
        const u8 frame[8] = {1, 2, 30, 40, 1, 9, 0xFE, 3};
        g_write(kBonusFrames, frame, 8);
        auto call = [&] {
            FreshTable();
            if (c.bonus == 1) End_Bonus1(kEndingWork);
            else End_Bonus2(kEndingWork);
        };
        call();
        const u8 bit = u8(1u << (c.bonus - 1));
        if (!c.granted) {
            EXPECT_EQ(W().sub, 2);
            EXPECT_EQ(Gs().progress.bonus_bits, c.bits_before);
            EXPECT_EQ(g_u8(kSpriteTable + 24 * 7 + 0x0D), 1);  // not cleared
            Flag_Set(kFlagFadeRunning, 0);
            call();
            EXPECT_EQ(W().sub, 0);
            EXPECT_EQ(W().step, 3 + c.bonus);
            continue;
        }
        EXPECT_EQ(W().sub, 1);
        EXPECT_EQ(W().timer, 300);
        EXPECT_EQ(Gs().progress.bonus_bits, c.bits_before | bit);
        EXPECT_EQ(g_u8(kSpriteTable + 24 * 7 + 0x0D), 0);
        EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 1u);
        const SpriteRecord r = g_ref<SpriteRecord>(kSpriteTable);
        EXPECT_EQ(r.list, kBonusFrames);
        EXPECT_EQ(r.drawn, kBonusFrames);
        EXPECT_EQ(r.list_byte5, 9);
        EXPECT_EQ(r.flags, 3);
        EXPECT_EQ(r.colour, 0x808080u);
        EXPECT_EQ(r.x, 160);
        EXPECT_EQ(r.y, 60);
        EXPECT_EQ(r.tpage, c.bonus == 1 ? 152 : 134);
        EXPECT_EQ(r.clut, c.bonus == 1 ? 0x7E40 : 0x7E80);
        // This frame's sprite at ScreenBuffer +140 and the scene table linked at +136.
        const std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 7));
        ASSERT_EQ(drawn.size(), 2u);
        ExpectSprite(drawn[1], kCodeSprite | kCodeSemi, 158, 63, 30, 40, 1, 2, r.clut, 0x808080);
        EXPECT_NE(g_u32(ScreenList_Entry(0, 6)) & 0xFFFFFF, g_u32(ScreenList_Entry(0, 6) + 4) & 0xFFFFFF);
        int frames = 0;
        while (W().sub == 1 && frames < 400) {
            ++frames;
            g_set_u16(kPad1Pressed, frames == c.press_at ? 0x800 : 0);
            call();
        }
        g_set_u16(kPad1Pressed, 0);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(W().sub, 2);
        EXPECT_EQ(Flag_Check(kFlagFadeRunning), 1u);
        call();
        EXPECT_EQ(W().sub, 2);  // the fade still runs
        Flag_Set(kFlagFadeRunning, 0);
        call();
        EXPECT_EQ(W().sub, 0);
        EXPECT_EQ(W().step, 3 + c.bonus);
    }
}

// ---- the SpriteTable ----

TEST_F(EndingTest, SpriteRecordsAreTakenInOrderUntilFifty) {
    g_fill(kSpriteTable, 0, kSpriteTableBytes);
    g_set_u8(kSpriteTable + 24 * 2 + 0x0D, 2);  // drawn but free: taken
    for (u32 i = 0; i < 50; ++i) {
        EXPECT_EQ(Spr_Alloc(), kSpriteTable + 24 * i);
        EXPECT_EQ(g_u8(kSpriteTable + 24 * i + 0x0D), 3);
    }
    EXPECT_EQ(Spr_Alloc(), 0u);
    g_set_u8(kSpriteTable + 24 * 30 + 0x0D, 2);
    EXPECT_EQ(Spr_Alloc(), kSpriteTable + 24 * 30);
    EXPECT_EQ(g_u8(kSpriteTable + kSpriteTableBytes), 0);  // nothing past the table
}

TEST_F(EndingTest, DrawAllDrawsTheFramesOfDrawnRecordsFromTheLast) {
    g_fill(kSpriteTable, 0, kSpriteTableBytes);
    constexpr GuestAddr kListA = 0x840000, kListB = 0x840100, kListC = 0x840400;
    // A: three frames; B: count 0; C: 31 frames (count byte 0xFF: low 5 bits).
    for (u32 k = 0; k < 31; ++k) {
        const u8 f[8] = {u8(k), u8(2 * k), u8(8 + k), 16, u8(k == 0 ? 3 : 0), 0, u8(-int(k)), u8(k)};
        g_write(kListA + 8 * k, f, 8);
        const u8 g[8] = {u8(100 + k), 7, 4, 4, u8(k == 0 ? 0xFF : 0), 0, 1, 2};
        g_write(kListC + 8 * k, g, 8);
    }
    const u8 b[8] = {0, 0, 8, 8, 0xE0, 0, 0, 0};
    g_write(kListB, b, 8);
    auto set = [](u32 i, GuestAddr list, u8 flags, i16 x, i16 y, u16 tpage) {
        SpriteRecord& r = g_ref<SpriteRecord>(kSpriteTable + 24 * i);
        r.list = list;
        r.drawn = list;
        r.colour = 0x102030 + i;
        r.flags = flags;
        r.tpage = tpage;
        r.clut = u16(0x7C00 + i);
        r.x = x;
        r.y = y;
    };
    set(0, kListA, 3, 100, 50, 11);
    set(4, kListB, 3, 0, 0, 12);
    set(9, kListC, 3, -10, 200, 13);
    set(12, kListA, 1, 0, 0, 14);  // allocated, not drawn
    FreshTable();
    Spr_DrawAll();
    const std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 7));
    // Linked last is walked first: record 1's mode, its 3 frames, record 5's mode, record 10's mode, its 31.
    ASSERT_EQ(drawn.size(), 1u + 3 + 1 + 1 + 31);
    EXPECT_EQ(g_u16(drawn[0] + offsetof(DrawModePacket, tpage)), 11);
    for (u32 k = 0; k < 3; ++k)
        ExpectSprite(drawn[3 - k], kCodeSprite | kCodeSemi, 100 - int(k), 50 + int(k), i32(8 + k), 16, u8(k), u8(2 * k),
                     0x7C00, 0x102030);
    EXPECT_EQ(g_u16(drawn[4] + offsetof(DrawModePacket, tpage)), 12);
    EXPECT_EQ(g_u16(drawn[5] + offsetof(DrawModePacket, tpage)), 13);
    for (u32 k = 0; k < 31; ++k)
        ExpectSprite(drawn[36 - k], kCodeSprite | kCodeSemi, -9, 202, 4, 4, u8(100 + k), 7, 0x7C09, 0x102039);
}

// ---- the restart ----

TEST_F(EndingTest, TheRestartKeepsFiveValuesAndStartsTheSaveScreen) {
    ProgressBlock& p = Gs().progress;
    for (u32 i = 0; i < kProgressBlockSize; ++i) g_set_u8(VSN_GS_ADDR(progress) + i, u8(0x5A + i));
    p.clear_count = 7;
    p.difficulty = 2;
    p.unlock_bits = 0x0ABC;
    p.bonus_bits = 3;
    p.play_clock = 987654;
    // What a zeroed block becomes under Game_NewState, the five values put back.
    std::vector<u8> keep(g_ptr(kGameState), g_ptr(kGameState) + kGameStateSize);
    g_fill(VSN_GS_ADDR(progress), 0, kProgressBlockSize);
    Game_NewState();
    p.clear_count = 7;
    p.difficulty = 2;
    p.unlock_bits = 0x0ABC;
    p.bonus_bits = 3;
    p.play_clock = 987654;
    const std::vector<u8> want(g_ptr(VSN_GS_ADDR(progress)), g_ptr(VSN_GS_ADDR(progress)) + kProgressBlockSize);
    g_write(kGameState, keep.data(), kGameStateSize);
    g_fill(kGameState + kGsRoomStateFirst, 0xAA, kGsRoomStateEnd - kGsRoomStateFirst);
    g_fill(kGameState + kGsControlFirst, 0xAA, kGsControlEnd - kGsControlFirst);
    g_fill(VSN_GS_ADDR(title_table_step), 0x77, 8);
    Flag_Set(kFlagResetRequest, 0);  // the loop's own switches stay off
    Flag_Set(kFlagFileTickOff, 0);
    Flag_Set(kFlagClockStopped, 1);  // as the ending keeps it
    Gs().objects = kPlayer;
    ObjAt(kPlayer).flags = 3;
    W().state = 2;

    Task_Start(0, rid::End_Restart);
    for (int i = 0; i < 20 && Task_LastStart(0) != rid::Save_Task; ++i) Pass();
    ASSERT_EQ(Task_LastStart(0), rid::Save_Task);
    EXPECT_EQ(char(g_u8(kMark + 8)), 'S');  // the save screen's file
    const std::vector<u8> got(g_ptr(VSN_GS_ADDR(progress)), g_ptr(VSN_GS_ADDR(progress)) + kProgressBlockSize);
    // The in-game code is drawn at random by Game_NewState: only its digits' range is checked.
    const u32 code = offsetof(ProgressBlock, code_digits);
    for (u32 i = 0; i < 4; ++i) EXPECT_LT(got[code + i], 16);
    std::vector<u8> mirror(g_ptr(kSaveMirror), g_ptr(kSaveMirror) + kProgressBlockSize);
    EXPECT_TRUE(mirror == got);
    for (u32 i = 0; i < kProgressBlockSize; ++i)
        if (got[i] != want[i] && (i < code || i >= code + 4))
            ADD_FAILURE() << "progress +" << std::hex << i << ": " << int(got[i]) << " " << int(want[i]);
    EXPECT_EQ(ObjAt(kPlayer).flags & kObjVisible, 0u);
    for (u32 a = 0x76C; a < 0x774; ++a) EXPECT_EQ(g_u8(kGameState + a), 0) << a;
    EXPECT_EQ(Flag_Check(kFlagClockStopped), 1u);
    // Both ranges are zero but for the clock flag set after them and the
    // tint the save screen's Game_Start sets while its file loads.
    Flag_Set(kFlagClockStopped, 0);
    for (u8& t : Gs().tint) t = 0;
    u32 nonzero = 0;
    for (u32 a = kGsControlFirst; a < kGsControlEnd; ++a) nonzero += g_u8(kGameState + a) != 0;
    for (u32 a = kGsRoomStateFirst; a < kGsRoomStateEnd; ++a) nonzero += g_u8(kGameState + a) != 0;
    EXPECT_EQ(nonzero, 0u);
}

}  // namespace
