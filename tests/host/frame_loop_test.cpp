// The frame loop's pass: the order of its calls, the frame words and lists,
// the play clock, the end of frame, scripted input, the draw log and every
// way the loop ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/frame_fixture.h"
#include "gfx/core/ordering_table.h"
#include "state/game_state.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "state/screen_buffer.h"

namespace {

// Runs whole passes, or just the frame update or the frame end, and compares three kinds of
// evidence with exact expectations: the call log in g_rec, words in guest memory and captured
// stdout. The scripted tasks write into the same log as the recorded calls, so one list shows
// where tasks run relative to everything else. Tests with several cases call Fresh() between them,
// then set their options and start their tasks again. Expected values often depend on which of the
// two screen buffers is current, and each frame end switches it.
constexpr GuestAddr kGs = 0x87DE20;

// Test task routines.
constexpr u32 kSleeper = 0x4DD700;    // logs "task n" and sleeps one pass, for ever
constexpr u32 kOnePass = 0x4DD704;    // logs and returns at once
constexpr u32 kLoaderEnd = 0x4DD708;  // not a task: stands for a file tick that cannot read its file

// Logs its own slot number, so the same routine can run in several slots and still be told apart.
// It never returns, which keeps a task alive and the loop from ending for lack of tasks.
u32 Sleeper(u32) {
    for (;;) {
        g_rec.log.push_back("task " + std::to_string(Task_Running()));
        Task_Sleep(1);
    }
}

// Returning ends the task, so its slot is no longer counted as running once the pass is over.
u32 OnePass(u32) {
    g_rec.log.push_back("task " + std::to_string(Task_Running()) + " ends");
    return 0;
}

// Only fills the function column of the table row for kLoaderEnd; no test here starts it.
u32 Unused(u32) { return 0; }

// Ties each guest address to a native function, because Task_Start is given the address and not
// the function.
VSN_ROUTINE_TABLE(zz_test_frame_loop, RoutineEntry{kSleeper, Sleeper, "Test_Sleeper"},
                  RoutineEntry{kOnePass, OnePass, "Test_OnePass"}, RoutineEntry{kLoaderEnd, Unused, "Test_Unused"});

// Copies the entries from index from onwards, so a test can check only what a later pass added.
// from must not exceed v.size().
std::vector<std::string> Tail(const std::vector<std::string>& v, size_t from) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.end()};
}

TEST_F(FrameLoopTest, OnePassCallsEverythingInOrderAndPacesAfterTheFrameEnd) {
    Task_Start(0, kSleeper);
    Task_Start(2, kSleeper);
    // The clock and wait entries are expected only with this switch on; the other tests' lists
    // leave them out.
    g_rec.log_clock = true;
    ASSERT_TRUE(Frame_Pass());
    // The first clock entry belongs to the start of the schedule and appears in this pass only.
    // Tasks run in slot order, and slot 1 is silent because nothing was started there.
    const std::vector<std::string> pass0 = {
        "clock",          "poll",   "pads 0",    "snd_tick",  "file_tick", "input_frame",        "schedule",
        "task 0",         "task 2", "fade_tick", "msg_flush", "mix 2",     "set_display 87DCC0", "set_draw_env 87DCD4",
        "ot_draw 87DD4C", "clock",  "wait"};
    EXPECT_EQ(g_rec.log, pass0);

    // The next pass works on buffer 1; the schedule is already running, so
    // only the end of the pass reads the clock.
    const size_t from = g_rec.log.size();
    ASSERT_TRUE(Frame_Pass());
    // The three addresses are those of pass 0 plus 0x90, the distance between the two screen
    // buffers: 87DCC0 + 90 = 87DD50, 87DCD4 + 90 = 87DD64 and 87DD4C + 90 = 87DDDC.
    const std::vector<std::string> pass1 = {"poll",
                                            "pads 0",
                                            "snd_tick",
                                            "file_tick",
                                            "input_frame",
                                            "schedule",
                                            "task 0",
                                            "task 2",
                                            "fade_tick",
                                            "msg_flush",
                                            "mix 2",
                                            "set_display 87DD50",
                                            "set_draw_env 87DD64",
                                            "ot_draw 87DDDC",
                                            "clock",
                                            "wait"};
    EXPECT_EQ(Tail(g_rec.log, from), pass1);
}

// Flags that cut the frame update short.
struct SkipCase {
    u32 group, bit;
    std::vector<std::string> update;  // the calls from snd_tick to the mix
    // Whether reset_machine must come last in the log and the request line must be printed.
    bool reset;
};

// Flag (2,23) drops only the file tick. Flag (2,5) keeps the file tick, the input and the mix, but
// drops the schedule, the tasks, the fade and the messages. The frame end runs in both cases,
// before any reset.
TEST_F(FrameLoopTest, FlagsSkipTheFileTickOrTheGameForAReset) {
    const SkipCase cases[] = {
        {2, 23, {"snd_tick", "input_frame", "schedule", "task 0", "fade_tick", "msg_flush", "mix 2"}, false},
        {2, 5, {"snd_tick", "file_tick", "input_frame", "mix 2"}, true},
    };
    for (const SkipCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "flag (" << k.group << "," << k.bit << ")");
        // Without a fresh state, flag (2,23) from the first case would still hold back the file
        // tick that the second case expects.
        Fresh();
        // Started in both cases, so a missing "task 0" means the task was held back, not that
        // there was none.
        Task_Start(0, kSleeper);
        Flag_Set(k.group, k.bit, 1);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Frame_Pass());
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<std::string> want = {"poll", "pads 0"};
        want.insert(want.end(), k.update.begin(), k.update.end());
        want.insert(want.end(), {"set_display 87DCC0", "set_draw_env 87DCD4", "ot_draw 87DD4C"});
        if (k.reset) want.push_back("reset_machine");
        EXPECT_EQ(g_rec.log, want);
        EXPECT_EQ(out.find("reset requested\n") != std::string::npos, k.reset) << out;
    }
}

TEST_F(FrameLoopTest, EachPassSetsItsBufferWordsClearsItsListsAndFlips) {
    // Both buffers' lists hold old links; only the current buffer's are cleared.
    for (GuestAddr a = kSceneOt0; a < kSceneOt0 + 2 * kSceneOtStride; a += 4) g_set_u32(a, 0xDEAD);
    for (u32 b = 0; b < 2; ++b) {
        for (u32 k = 0; k < 8; ++k) g_set_u32(ScreenList_Entry(b, k), 0xDEAD);
        for (u32 k = 0; k < 3; ++k) g_set_u32(MsgOt_Addr(b) + 4 * k, 0xDEAD);
        for (u32 k = 0; k < 4; ++k) g_set_u32(TextOt_Addr(b) + 4 * k, 0xDEAD);
    }
    Task_Start(0, kSleeper);
    // Starting from 41 shows that the counter is incremented, not set: 42 after the first pass and
    // 43 after the second.
    g_set_u32(VSN_GS_ADDR(frame_counter), 41);

    for (u32 pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const u32 b = pass;  // 0 at start, flipped by every frame end
        ASSERT_EQ(g_u32(kBufferIndexWord), b);
        ASSERT_TRUE(Frame_Pass());
        EXPECT_EQ(g_u32(VSN_GS_ADDR(frame_counter)), 42 + pass);
        EXPECT_EQ(g_u32(kCurScreenBufferWord), b == 0 ? 0x87DCC0u : 0x87DD50u);
        // The index has already flipped here, but this word and the current buffer word still
        // belong to the pass just run. The packet areas are crossed: buffer 0 uses the higher
        // address.
        EXPECT_EQ(g_u32(kPacketPointerWord), b == 0 ? 0x550000u : 0x500000u);
        EXPECT_EQ(g_u32(kBufferIndexWord), b ^ 1);
        const struct {
            GuestAddr table;
            u32 n;
        } lists[] = {{ScreenList_Entry(b, 0), 8}, {SceneOt_Addr(b), 1024}, {MsgOt_Addr(b), 3}, {TextOt_Addr(b), 4}};
        for (const auto& l : lists) {
            EXPECT_EQ(g_u32(l.table), kOtEndNode);
            // A cleared list links backwards: entry 0 holds the end node, entry 1 holds the
            // address of entry 0, and so on, so a walk starts at the last entry. ASSERT stops at
            // the first bad link instead of reporting up to 1023.
            for (u32 i = 1; i < l.n; ++i) ASSERT_EQ(g_u32(l.table + 4 * i), l.table + 4 * (i - 1)) << i;
            // Checked in pass 0 only: by pass 1 the other buffer is buffer 0, whose lists the
            // first pass has already cleared.
            if (pass == 0) {
                const GuestAddr other = l.table == SceneOt_Addr(0)  ? SceneOt_Addr(1)
                                        : l.table == MsgOt_Addr(0)  ? MsgOt_Addr(1)
                                        : l.table == TextOt_Addr(0) ? TextOt_Addr(1)
                                                                    : ScreenList_Entry(1, 0);
                EXPECT_EQ(g_u32(other), 0xDEADu) << "the other buffer's list is left as it is";
            }
        }
    }
}

// The play clock: the divider per pass (1 at divider 0), capped, stopped by (2,34).
TEST_F(FrameLoopTest, PlayClockAdvancesByTheDividerUpToItsCap) {
    const struct {
        u32 divider, start;
        bool stopped;
        u32 after;
    } cases[] = {
        {2, 100, false, 102},
        {0, 100, false, 101},
        {4, 100, false, 104},
        {2, kPlayClockMax - 1, false, kPlayClockMax},
        {3, kPlayClockMax, false, kPlayClockMax},
        {2, 100, true, 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "divider " << k.divider << " start " << k.start);
        g_set_u32(kFrameDividerWord, k.divider);
        g_set_u32(VSN_GS_ADDR(play_clock), k.start);
        Flag_Set(2, 34, k.stopped);
        // Calls the update alone, without a frame end. Divider, start value and stop flag are all
        // rewritten for each case, so no Fresh() is needed. One below the cap with divider 2 must
        // give the cap, not one above it.
        Frame_Update();
        EXPECT_EQ(g_u32(VSN_GS_ADDR(play_clock)), k.after);
    }
}

TEST_F(FrameLoopTest, ThePlateIsDrawnUnderFlag30UnlessPausedAndAShakeClearsItsBytes) {
    Task_Start(0, kSleeper);
    // This word and the byte at 0xC26 come back as the two arguments in "plate 600000 5".
    g_set_u32(kGs + 0x008, 0x600000);
    g_set_u8(kGs + 0xC26, 5);
    g_set_u8(kGs + 0xB73, 0);
    Frame_End();  // flag (3,0) off: no plate
    Flag_Set(3, 0, 1);
    Frame_End();  // the plate with its shift; no shake, the shift stays
    EXPECT_EQ(g_u8(kGs + 0xC26), 5);
    g_set_u8(kGs + 0xB73, 1);
    Frame_End();  // a shake: both bytes cleared after the plate
    EXPECT_EQ(g_u8(kGs + 0xB73), 0);
    EXPECT_EQ(g_u8(kGs + 0xC26), 0);
    g_set_u8(0x74D749, 1);
    Frame_End();  // paused: no plate
    // Four frame ends alternate between buffers 0, 1, 0 and 1. The plate comes after the draw
    // environment and before the ordering table, so the table is drawn over it. The third frame
    // still shows shift 5, because the shake clears the byte only after drawing.
    const std::vector<std::string> want = {"set_display 87DCC0",  "set_draw_env 87DCD4", "ot_draw 87DD4C",
                                           "set_display 87DD50",  "set_draw_env 87DD64", "plate 600000 5",
                                           "ot_draw 87DDDC",      "set_display 87DCC0",  "set_draw_env 87DCD4",
                                           "plate 600000 5",      "ot_draw 87DD4C",      "set_display 87DD50",
                                           "set_draw_env 87DD64", "ot_draw 87DDDC"};
    EXPECT_EQ(g_rec.log, want);
}

TEST_F(FrameLoopTest, DropTexReleasesTexturesWhenTheRoomWordChanges) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        Fresh();
        Cfg().env.droptex = on;
        int releases = 0;
        // The room changes at the third and the fifth value, which gives two releases. The first
        // frame end must not count as a change, or there would be three.
        for (const u16 room : {0x0100, 0x0100, 0x0203, 0x0203, 0x0100}) {
            g_set_u16(kGs + 0x1090, room);
            g_rec.log.clear();
            Frame_End();
            // A release must be the very first call of the frame end. The log is cleared before
            // each one, so front() cannot see an older entry.
            releases += g_rec.log.front() == "release_textures";
        }
        EXPECT_EQ(releases, on ? 2 : 0);
    }
}

TEST_F(FrameLoopTest, ScriptedInputIsOredIntoPad1AndPrintedWhenItStarts) {
    ScriptedPad& pad = Cfg().pad;
    // A press is {pass, buttons} and lasts one pass.
    pad.presses[0] = {1, 0x20};
    pad.presses[1] = {3, 0x40};
    pad.press_count = 2;
    // A hold is {first pass, last pass, buttons}, with the last pass included.
    pad.holds[0] = {2, 3, 0x800};
    pad.hold_count = 1;
    g_rec.pads = {0x1000, 0x0004};
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(5), 5u);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_rec.host_pads.size(), 5u);
    // Pass 3 combines all three sources: 0x1000 from the pad, 0x800 from the hold and 0x40 from
    // the press make 0x1840. Pass 4 is back to the pad alone.
    const u16 want[] = {0x1000, 0x1020, 0x1800, 0x1840, 0x1000};
    for (u32 p = 0; p < 5; ++p) {
        EXPECT_EQ(g_rec.host_pads[p].pad1, want[p]) << p;
        EXPECT_EQ(g_rec.host_pads[p].pad2, 0x0004) << "pad 2 passes unchanged";
    }
    // Button words are printed in hex. The root and task lines appear once in five passes because
    // neither value changes, and the hold is printed only in its first pass.
    EXPECT_EQ(out,
              "frame    0: root mode 0 step 0\n"
              "frame    0: tasks running 1\n"
              "frame    1: press 20\n"
              "frame    2: hold 800 until 3\n"
              "frame    3: press 40\n");
}

TEST_F(FrameLoopTest, TheDrawLogIsOnForItsPasses) {
    Cfg().env.fast = true;
    Cfg().drawlog_first = 2;
    Cfg().env.drawlog_n = 3;
    Task_Start(0, kSleeper);
    std::vector<u32> on;
    for (u32 p = 0; p < 7; ++p) {
        ASSERT_TRUE(Frame_Pass());
        on.push_back(Gl_Stats()->draw_log);
    }
    // First pass 2 and a count of 3 cover passes 2, 3 and 4.
    EXPECT_EQ(on, (std::vector<u32>{0, 0, 1, 1, 1, 0, 0}));
}

TEST_F(FrameLoopTest, TheLoopEndsAtTheFrameLimitTheQuitRequestOrWithoutTasks) {
    Cfg().env.fast = true;
    // One capture spans all three endings; only the last one's lines are checked.
    testing::internal::CaptureStdout();

    Cfg().frame_limit = 5;
    Task_Start(0, kSleeper);
    EXPECT_EQ(Frame_Loop(nullptr), 0);
    EXPECT_EQ(Frame_Number(), 5u) << "passes 0 to 4 ran";

    Fresh();
    Cfg().env.fast = true;
    // Set to the same pass as the quit request, so the switch can be seen on although that pass
    // goes no further than the poll.
    Cfg().drawlog_first = 3;
    Task_Start(0, kSleeper);
    g_rec.quit_at = 3;
    EXPECT_EQ(Frame_Loop(nullptr), 0);
    EXPECT_EQ(Frame_Number(), 3u);
    EXPECT_EQ(Gl_Stats()->draw_log, 1u) << "the draw-log switch comes before the quit test";
    EXPECT_EQ(g_rec.log.back(), "poll") << "nothing after the poll of the quitting pass";

    Fresh();
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    Task_Start(1, kOnePass);
    Task_Start(3, kOnePass);
    // Tasks 1 and 3 return during this pass, so the line printed for it shows only task 0 left.
    EXPECT_TRUE(Frame_Pass());
    Task_Kill(0);
    // With task 0 killed between the passes, this one finds no task and returns false, and the
    // pass number stays at 1.
    EXPECT_FALSE(Frame_Pass());
    EXPECT_EQ(Frame_Number(), 1u);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching for the three lines as one string also checks their order and that nothing is
    // printed between them.
    EXPECT_NE(out.find("frame    0: tasks running 1\nframe    1: tasks running 0\nframe    1: no task left\n"),
              std::string::npos)
        << out;
}

// A file that cannot be read: the loader requests the end of the run; the
// rest of the frame update is skipped and the loop ends in that pass.
void EndingFileTick() noexcept {
    g_rec.log.push_back("file_tick");
    if (Frame_Number() == 2) Quit_Request(1);
}

TEST_F(FrameLoopTest, AQuitRequestFromTheFileTickEndsThePass) {
    // A copy with one entry replaced: the other calls keep recording, and the shared table stays
    // unchanged for other tests.
    FrameCalls calls = kRecordingCalls;
    calls.file_tick = EndingFileTick;
    Frame_SetCalls(&calls);
    Cfg().env.fast = true;
    Task_Start(0, kSleeper);
    // The loop returns 0 even here; the requested code 1 is kept apart and read through
    // Quit_ExitCode.
    EXPECT_EQ(Frame_Loop(nullptr), 0);
    EXPECT_EQ(Quit_ExitCode(), 1) << "the shutdown returns it";
    EXPECT_EQ(Frame_Number(), 2u);
    // The last four entries are the whole of pass 2: no input, schedule, mix or frame end follows
    // the file tick, and the pass is not counted.
    const std::vector<std::string> last(g_rec.log.end() - 4, g_rec.log.end());
    EXPECT_EQ(last, (std::vector<std::string>{"poll", "pads 0", "snd_tick", "file_tick"}));
}

}  // namespace
