// Room and character indexes from saves and room data, through the real
// frame loop: an index past its table ends the run with exit code 1 and its
// one line on stderr, in the pass that met it.
#include <gtest/gtest.h>

#include <string>

#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "state/game_state.h"
#include "support/data_files.h"
#include "support/frame_fixture.h"
#include "world/room_load.h"

namespace {

// Puts an out-of-range stage, room or character number into the progress record, starts one task
// that calls the loader picked by g_ask, and runs the frame loop until the loader asks to quit.
// Only the file tick and the task scheduler are real here; the rest of the call table comes from
// kRecordingCalls. The task gets nothing from the test but g_ask and the progress record, so both
// must be set before the loop runs.
constexpr u32 kIndexTaskId = 0x4DD820;

enum class Ask { Room, Stage };
Ask g_ask = Ask::Room;

u32 IndexTask(u32) {
    if (g_ask == Ask::Room) Room_LoadDat();
    else Stage_Load(0, 0);
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_room_index_run, RoutineEntry{kIndexTaskId, IndexTask, "Test_RoomIndexTask"});

void RealFileTick() noexcept { File_Tick(); }
void RealSchedule() noexcept { Task_Schedule(); }

TEST_F(FrameLoopTest, AnIndexPastItsTableEndsTheRunWithItsLine) {
    // The stage prints as one hex digit, so stage 10, room 0 reads STA00, while the character
    // prints in decimal.
    struct Case {
        Ask ask;
        u8 stage, room, character;
        const char* line;
    } cases[] = {
        {Ask::Room, 10, 0, 0, "Vessane: room STA00 does not exist.\n"},
        {Ask::Room, 0, 6, 0, "Vessane: room ST006 does not exist.\n"},
        {Ask::Stage, 0, 0, 13, "Vessane: character 13 does not exist.\n"},
    };
    for (const Case& c : cases) {
        Fresh();
        DataFolder folder;
        folder.Use();
        FrameCalls calls = kRecordingCalls;
        calls.file_tick = RealFileTick;
        calls.schedule = RealSchedule;
        // The table is a local of this pass, so kRecordingCalls goes back in before the pass ends.
        Frame_SetCalls(&calls);
        Cfg().env.fast = true;
        Cfg().frame_limit = 50;
        Gs().progress.stage = c.stage;
        Gs().progress.room = c.room;
        Gs().progress.character = c.character;
        g_ask = c.ask;
        Task_Start(0, kIndexTaskId);

        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(Frame_Loop(nullptr), 0);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Quit_Requested()) << c.line;
        EXPECT_EQ(Quit_ExitCode(), 1) << c.line;
        EXPECT_EQ(err, c.line);
        // Ending well before the limit of 50 shows that the quit stopped the loop.
        EXPECT_LT(Frame_Number(), 5u) << c.line;
        Task_EndAll();
        Frame_SetCalls(&kRecordingCalls);
    }
}

}  // namespace
