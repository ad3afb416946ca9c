// The frame loop's diagnostics: the change traces as a whole run prints them,
// the status lines every 50th pass, the state dump (VSN_DUMP), the stuck
// detector and the statistics line.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "support/frame_fixture.h"
#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/diagnostics.h"
#include "host/frame_loop.h"
#include "platform/code_place.h"

namespace {

constexpr GuestAddr kGs = 0x87DE20;
constexpr GuestAddr kPlayer = 0x600000;   // the ObjectRecord array
constexpr GuestAddr kThreads = 0x640000;  // the ScriptThread array
constexpr GuestAddr kEnemySet = 0x650000;

constexpr u32 kSleeper = 0x4DD740;
u32 Sleeper(u32) {
    for (;;) Task_Sleep(1);
}
VSN_ROUTINE_TABLE(zz_test_diagnostics, RoutineEntry{kSleeper, Sleeper, "Test_DiagSleeper"});

std::string Out() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

void SetFlagWord(u32 group, u32 word) { g_set_u32(g_u32(kFlagGroupTable + 8 * group), word); }

// A room in play: game mode 3, stage 1 room 0x0C, the player, two more
// objects (one live), a running script thread and an enemy set.
void SetUpPlay() {
    g_set_u16(kGs + 0x664, 3);
    g_set_u8(kGs + 0x1091, 1);
    g_set_u8(kGs + 0x1090, 0x0C);
    g_set_u32(kGs + 0x940, kPlayer);
    g_set_u32(kObjectCount, 3);
    g_set_i16(kPlayer + 0x40, 100);
    g_set_i16(kPlayer + 0x42, -200);
    g_set_i16(kPlayer + 0x44, 300);
    g_set_u16(kPlayer + 0x4A, 0x123);
    g_set_u32(kPlayer + 0x54, 0x00000A01);
    g_set_u16(kPlayer + 0x5A, 2);
    g_set_i16(kPlayer + 0x108, 50);
    const GuestAddr o1 = kPlayer + kObjectSize;
    g_set_u32(o1 + 0x50, 3);
    g_set_u8(o1 + 0x58, 17);
    g_set_u32(o1 + 0x54, 0x0201);
    g_set_i16(o1 + 0x40, -5);
    g_set_u16(o1 + 0x4A, 0x800);
    g_set_i16(o1 + 0x108, -1);
    g_set_u32(kPlayer + 2 * kObjectSize + 0x50, 2);  // object 2: not live
    g_set_u32(kScriptControl, kThreads);
    g_set_u8(kThreads + kScriptThreadSize + 0x9B, 2);
    g_set_u32(kThreads + kScriptThreadSize, 0x660010);
    g_set_u8(0x660010, 0x1A);
    g_set_u32(kGs + 0xA68, kEnemySet);
    for (u8 i = 0; i < 3; ++i) g_set_u8(kEnemySet + i, static_cast<u8>(4 + i));
    g_set_u8(kGs + 0xA84, 2);
    g_set_u8(kGs + 0xA89, 255);
    g_set_u16(kGs + 0xA80, 300);
    g_set_u8(kGs + 0xA85, 3);
    g_set_u8(kGs + 0xA8C, 1);
    SetFlagWord(1, 0x00001000);
    SetFlagWord(2, 0x80000041);
}

constexpr const char* kPlayLines =
    "player 100,-200,300 yaw 123 state A01 level 2 health 50\n"
    "  script thread 1 state 2 at 660010: op 1A\n";
constexpr const char* kEnemyAndObjects =
    "  enemy set n 4 type 5 alive 2/6 group 255 timer 300 max 3 found 1\n"
    "  object 1 type 17 state 201 at -5,0,0 yaw 800 health -1\n";

// A run with one change after another, each printed once in the pass that
// sees it, with the trace switch on.
TEST_F(FrameLoopTest, ChangeTracesPrintEachChangeOnceAndNothingElse) {
    Cfg().trace = Cfg().env.trace = true;
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    g_set_u8(kGs + 0x814, 0xFF);  // no fade running
    const GuestAddr name = 0x4F0000;
    for (int i = 0; const char c : std::string("ROOM1C0.DAT")) g_set_u8(name + i++, static_cast<u8>(c));
    g_set_u32(kFileTable + 4 * 7, name);
    g_set_u32(kFileTable + 4 * 9, 0);

    struct Step {
        u32 pass;
        void (*change)();
    };
    const Step steps[] = {
        {1, [] { g_set_u8(kRootModeByte, 1); }},
        {2, [] { g_set_u8(kRootStepByte, 3); }},
        {3,
         [] {
             g_set_u16(kFileRequestAddr + 8, 7);
             g_set_u16(kFileRequestAddr + 0xA, 1);
         }},
        {4, [] { g_set_u16(kFileRequestAddr + 0xA, 0); }},
        {5,
         [] {
             g_set_u16(kFileRequestAddr + 8, 600);
             g_set_u16(kFileRequestAddr + 0xA, 1);
         }},                                              // beyond the table
        {6, [] { g_set_u16(kFileRequestAddr + 8, 9); }},  // an entry of 0
        {7,
         [] {
             g_set_u16(kFileRequestAddr + 0xA, 0);
             g_set_u16(kGs + 0x76C, 1);
             g_set_u16(kGs + 0x76E, 2);
             g_set_u16(kGs + 0x770, 1);
             g_set_u16(kGs + 0x772, 3);
             g_set_u8(0x759EF2, 0xFF);
         }},
        {8,
         [] {
             g_set_u16(kGs + 0x76C, 0);
             g_set_u16(kGs + 0x770, 4);
         }},                                              // title words off: not followed
        {9, [] { g_set_u32(kGs + 0x810, 0x00200000); }},  // level while the kind is 0xFF: quiet
        {10, [] { g_set_u8(kGs + 0x814, 1); }},
        {11, [] { g_set_u32(0x864494, 12); }},
        {12, [] { g_set_u16(kGs + 0x664, 1); }},
        {13,
         [] {
             g_set_u8(kGs + 0x1091, 2);
             g_set_u8(kGs + 0x1090, 5);
         }},
        {14,
         [] {
             Task_Start(2, kSleeper);
             g_set_u8(kGs + 0x814, 0xFF);
         }},
    };
    testing::internal::CaptureStdout();
    u32 next = 0;
    for (u32 p = 0; p < 16; ++p) {
        while (next < std::size(steps) && steps[next].pass == p) steps[next++].change();
        ASSERT_TRUE(Frame_Pass());
    }
    EXPECT_EQ(Out(),
              "frame    0: root mode 0 step 0\n"
              "frame    0: tasks running 1\n"
              "frame    1: root mode 1 step 0\n"
              "frame    2: root mode 1 step 3\n"
              "frame    3: load file 7 ROOM1C0.DAT\n"
              "frame    5: load file 600 ?\n"
              "frame    6: load file 9 ?\n"
              "frame    7: title screen 2 step 1/3 cursor -1\n"
              "frame   10: fade 1 level 32\n"
              "frame   11: masks 2 tiles\n"
              "frame   12: game mode 1, room ST000\n"
              "frame   13: game mode 1, room ST205\n"
              "frame   14: tasks running 5\n");
}

// Without the trace switch only the lines that always print appear.
TEST_F(FrameLoopTest, WithoutTheTraceSwitchFadeMasksAotAndStatusStayQuiet) {
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    SetUpPlay();
    g_set_u8(kGs + 0x814, 1);
    g_set_u32(0x864494, 6);
    g_set_u32(kGs + 0xA5C, kAotTable);
    g_set_u8(kAotTable, 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Frame_Pass());
    EXPECT_EQ(Out(),
              "frame    0: root mode 0 step 0\n"
              "frame    0: game mode 3, room ST10C\n"
              "frame    0: tasks running 1\n");
}

TEST_F(FrameLoopTest, TriggerAreasPrintOncePerRoomInPlay) {
    Cfg().trace = Cfg().env.trace = true;
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    g_set_u8(kGs + 0x814, 0xFF);
    g_set_u16(kGs + 0x664, 3);
    g_set_u32(kGs + 0xA5C, kAotTable);
    const struct {
        u32 index;
        u8 flags, kind, level;
        i16 quad[8];
    } areas[] = {{0, 0x01, 2, 0, {-100, 200, 300, 200, 300, -400, -100, -400}},
                 {1, 0x02, 1, 1, {}},  // flags bit 0 clear: not printed
                 {31, 0x81, 9, 3, {1, 2, 3, 4, 5, 6, 7, 8}}};
    for (const auto& a : areas) {
        const GuestAddr r = kAotTable + 40 * a.index;
        g_set_u8(r, a.flags);
        g_set_u8(r + 1, a.kind);
        g_set_u8(r + 2, a.level);
        for (u32 i = 0; i < 8; ++i) g_set_i16(r + 4 + 2 * i, a.quad[i]);
    }
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Frame_Pass());
    ASSERT_TRUE(Frame_Pass());  // the same room: nothing new
    g_set_u8(kGs + 0x1090, 4);  // another room: the areas again
    ASSERT_TRUE(Frame_Pass());
    const auto areas_at = [](const char* frame) {
        return std::string(frame) + ": aot  0 flags 01 kind 2 level 0 quad -100,200 300,200 300,-400 -100,-400\n" +
               frame + ": aot 31 flags 81 kind 9 level 3 quad 1,2 3,4 5,6 7,8\n";
    };
    EXPECT_EQ(Out(),
              "frame    0: root mode 0 step 0\n"
              "frame    0: game mode 3, room ST000\n" +
                  areas_at("frame    0") +
                  "frame    0: tasks running 1\n"
                  "frame    2: game mode 3, room ST004\n" +
                  areas_at("frame    2"));
}

TEST_F(FrameLoopTest, StatusLinesComeEveryFiftiethPassInPlayWithObjects) {
    Cfg().trace = Cfg().env.trace = true;
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    g_set_u8(kGs + 0x814, 0xFF);
    SetUpPlay();
    testing::internal::CaptureStdout();
    for (u32 p = 0; p <= 150; ++p) {
        if (p == 120) g_set_u32(kObjectCount, 0x100);  // the count's low byte 0: no lines
        ASSERT_TRUE(Frame_Pass());
    }
    const std::string status = std::string(kPlayLines) + "  flags 1: 00001000 2: 80000041\n" + kEnemyAndObjects;
    EXPECT_EQ(Out(),
              "frame    0: root mode 0 step 0\n"
              "frame    0: game mode 3, room ST10C\n"
              "frame    0: " +
                  status +
                  "frame    0: tasks running 1\n"
                  "frame   50: " +
                  status + "frame  100: " + status);
}

TEST_F(FrameLoopTest, VsnDumpZeroDumpsAfterTheFirstFrameUpdate) {
    Cfg().env.fast = true;
    Cfg().env.dump_set = true;
    Cfg().env.dump = 0;
    Task_Start(0, kSleeper);
    Task_Start(3, kSleeper);
    g_set_u8(kRootModeByte, 2);
    g_set_u8(kRootStepByte, 7);
    g_set_u8(kGs + 0x814, 0xFE);
    g_set_u32(kGs + 0x810, 0x00400000);
    SetFlagWord(0, 0xA);
    SetFlagWord(1, 0xB);
    SetFlagWord(2, 0xC);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Frame_Pass());
    ASSERT_TRUE(Frame_Pass());
    // The sleep place as an offset within the program's image, where the
    // sleep's return address lies whatever the load address.
    EXPECT_NE(Task_SleepPlace(0), nullptr);
    const uint64_t place = Code_ImageOffset(Task_SleepPlace(0));
    EXPECT_NE(place, 0u);
    EXPECT_LT(place, reinterpret_cast<uintptr_t>(Task_SleepPlace(0)));
    EXPECT_EQ(Code_ImageOffset(Task_SleepPlace(3)), place) << "both slept in the same call";
    char tasks[256];
    std::snprintf(tasks, sizeof tasks,
                  "  task 0 state 1 wait 1 entry 4DD740 slept at +%" PRIX64
                  "\n"
                  "  task 3 state 1 wait 1 entry 4DD740 slept at +%" PRIX64 "\n",
                  place, place);
    EXPECT_EQ(Out(), std::string("state at frame 0:\n"
                                 "  root mode 2 step 7; game mode 0 room 000; fade -2 level 64; "
                                 "frame flags 0000000A 0000000B 0000000C\n") +
                         tasks +
                         "frame    0: root mode 2 step 7\n"
                         "frame    0: tasks running 9\n");
}

TEST_F(FrameLoopTest, TheDumpInPlayShowsThePlayerScriptsEnemySetAndAtMost63Objects) {
    SetUpPlay();
    g_set_u32(kObjectCount, 70);
    for (u32 i = 2; i < 70; ++i) g_set_u32(kPlayer + kObjectSize * i + 0x50, 1);
    testing::internal::CaptureStdout();
    State_Dump();
    const std::string out = Out();
    EXPECT_EQ(out.substr(0, out.find("  object 2 ")),
              std::string("  root mode 0 step 0; game mode 3 room 10C; fade 0 level 0; "
                          "frame flags 00000000 00001000 80000041\n  ") +
                  kPlayLines + kEnemyAndObjects);
    EXPECT_NE(out.find("  object 63 type 0 state 0 at 0,0,0 yaw 000 health 0\n"), std::string::npos);
    EXPECT_EQ(out.find("  object 64 "), std::string::npos);
}

// The hash of the stuck detector, computed by its definition for one state.
TEST_F(FrameLoopTest, TheStuckHashIsTheDefinedOne) {
    SetUpPlay();
    g_set_u8(kRootModeByte, 2);
    g_set_u8(kRootStepByte, 5);
    g_set_u8(kGs + 0x814, 0xFF);
    g_set_u32(kGs + 0x810, 0x10000);
    Task_Start(1, kSleeper);
    // Root, game mode, room, fade and tasks.
    const auto prefix = [](u32 mode) {
        u32 h = 31 * mode + 7 * 2 + 13 * 5 + 0x0C + 256 * 1;
        h = 33 * h + 0xFF + 0x10000;
        h = 33 * h + 0;
        h = 33 * h + 2 + kSleeper;
        h = 33 * h + 0;
        return 33 * h + 0;
    };
    u32 h = prefix(3);
    for (u32 off = 0x40; off <= 0x5C; off += 4) h = 33 * h + g_u32(kPlayer + off);
    for (u32 i = 0; i < 10; ++i) h = 33 * h + (i == 1 ? 2 + 0x660010 : 0);
    EXPECT_EQ(Stuck_Hash(), h);
    // Out of play, or in play without objects, the player and the scripts are left out.
    g_set_u16(kGs + 0x664, 2);
    EXPECT_EQ(Stuck_Hash(), prefix(2));
    g_set_u16(kGs + 0x664, 3);
    g_set_u32(kObjectCount, 0x100);
    EXPECT_EQ(Stuck_Hash(), prefix(3));
}

// Over half-built states in play (a zero thread word, a zero player pointer,
// records past the end of guest memory) the detector, the dump and the status
// lines never fault: a missing record prints "none" and stays out of the hash.
TEST_F(FrameLoopTest, TheDiagnosticsLeaveOutRecordsThatAreNotInGuestMemory) {
    const struct {
        const char* what;
        GuestAddr player, threads;
        const char* none;
    } cases[] = {
        {"a zero thread word", kPlayer, 0, "  script threads none\n"},
        {"a zero player pointer", 0, kThreads, "player none\n"},
        {"a player past the end", kGuestEnd - 100, kThreads, "player none\n"},
        {"threads past the end", kPlayer, kGuestEnd - kScriptThreadSize, "  script threads none\n"},
        {"threads far out", kPlayer, 0xFFFFFF00, "  script threads none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpPlay();
        Diag_Reset();
        Cfg().trace = true;
        g_set_u32(kGs + 0x940, c.player);
        g_set_u32(kScriptControl, c.threads);
        u32 h = 31 * 3 + 0x0C + 256 * 1;
        h = 33 * h + 0;
        for (int n = 0; n < kTaskCount; ++n) h = 33 * h + Task_Record(n).state + Task_LastStart(n);
        if (c.player == kPlayer)
            for (u32 off = 0x40; off <= 0x5C; off += 4) h = 33 * h + g_u32(kPlayer + off);
        if (c.threads == kThreads)
            for (u32 i = 0; i < 10; ++i) h = 33 * h + (i == 1 ? 2 + 0x660010 : 0);
        EXPECT_EQ(Stuck_Hash(), h);
        testing::internal::CaptureStdout();
        for (u32 f = 0; f < 700; ++f) Stuck_Check(f, 0x20);
        State_Dump();
        Diag_PassTraces(0);
        const std::string out = Out();
        EXPECT_NE(out.find("STUCK? frame 600"), std::string::npos) << out;
        size_t nones = 0;
        for (size_t at = out.find(c.none); at != std::string::npos; at = out.find(c.none, at + 1)) ++nones;
        EXPECT_EQ(nones, 3u) << out;  // the stuck report's dump, the dump, the status lines
        if (c.player == 0 || c.player == kGuestEnd - 100) {
            EXPECT_NE(out.find("  object 1 none\n"), std::string::npos) << out;
        }
    }
}

// A thread whose code pointer leads nowhere prints its op as "none".
TEST_F(FrameLoopTest, AScriptThreadWithAWildCodePointerPrintsNoOp) {
    SetUpPlay();
    g_set_u32(kThreads + kScriptThreadSize, 0);
    testing::internal::CaptureStdout();
    State_Dump();
    EXPECT_NE(Out().find("  script thread 1 state 2 at 0: op none\n"), std::string::npos);
}

// Runs the detector over `passes` equal passes after the first, with the pad
// pressed in the first `pressed` of them; returns what it printed.
std::string StuckRun(u32 passes, u32 pressed, u32 first_frame = 0) {
    testing::internal::CaptureStdout();
    Stuck_Check(first_frame, 0);
    for (u32 i = 1; i <= passes; ++i) Stuck_Check(first_frame + i, i <= pressed ? 0x20 : 0);
    return Out();
}

TEST_F(FrameLoopTest, StuckReportsOnceAfter600EqualPassesWithThePadPressedIn30) {
    SetUpPlay();
    const std::string out = StuckRun(2000, 30);
    EXPECT_EQ(out.find("STUCK? frame 600: the game's state has not changed for 600 frames, the pad pressed in 30 of "
                       "them\n  root mode 0 step 0; game mode 3 room 10C;"),
              0u)
        << out;
    EXPECT_EQ(out.find("STUCK?", 1), std::string::npos) << "once per unchanged stretch";

    // A change arms it again.
    g_set_i16(kPlayer + 0x40, 101);
    EXPECT_NE(StuckRun(600, 30, 3000).find("STUCK? frame 3600:"), std::string::npos);
}

TEST_F(FrameLoopTest, StuckStaysQuietWithThePadIn29OrOutOfPlayOrBefore600) {
    SetUpPlay();
    EXPECT_EQ(StuckRun(3000, 29), "");
    Diag_Reset();
    EXPECT_EQ(StuckRun(599, 599), "");
    Diag_Reset();
    g_set_u16(kGs + 0x664, 2);
    EXPECT_EQ(StuckRun(3000, 3000), "");
}

// A read-back table that delivers a picture whose top quarter is pure red
// and whose blue is 8 everywhere else.
void QuarterRed(void* buffer, u32 width, u32 height, u32 pitch) {
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    ASSERT_EQ(pitch, 1280u);
    u16* px = static_cast<u16*>(buffer);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) px[y * width + x] = y < 120 ? 0xFC00 : 0x8008;
}

TEST(StatsFrame, PrintsTheCountsAndTheMeansOfThePictureReadBack) {
    HostGfxOps ops{};
    ops.read_back = QuarterRed;
    Stats_SetGfx(&ops);
    const HostStats stats{12, 3, 9, 4, 0, nullptr, 0};
    testing::internal::CaptureStdout();
    Stats_Frame(&stats);
    EXPECT_EQ(Out(), "gl frame 12: 3 draws, 9 vertices, 4 uploads; mean rgb 7,0,6 (of 31), 100% lit\n");
    Stats_SetGfx(nullptr);
}

}  // namespace

#include "support/headless_gl.h"

namespace {

// Under VSN_STATS the back end's present hook reads the real picture back.
TEST_F(HeadlessGlTest, StatsFrameReadsTheRealPictureBeforeEachPresent) {
    Stats_SetGfx(gl);
    HostStats* stats = Gl_Stats();
    stats->present_hook = Stats_Frame;
    gl->clear(1, 0, 0x00FF00);
    char want[160];
    std::snprintf(want, sizeof want,
                  "gl frame %u: 0 draws, 0 vertices, %u uploads; mean rgb 0,31,0 (of 31), 100%% lit\n", stats->frame,
                  stats->uploads);
    testing::internal::CaptureStdout();
    gl->present();
    const std::string out = Out();
    stats->present_hook = nullptr;
    Stats_SetGfx(nullptr);
    EXPECT_EQ(out, want);
}

}  // namespace
