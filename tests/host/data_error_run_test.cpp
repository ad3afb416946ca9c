// A run whose game asks for a data file that is not there: the real file tick
// and scheduler, driven by the frame loop, report it once and end the run
// with exit code 1 in that pass.
#include <gtest/gtest.h>

#include <string>

#include "support/frame_fixture.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "support/data_files.h"

namespace {

constexpr u32 kAsksForRoom = 0x4DD780;
constexpr u32 kRoomFile = 376;  // a room file with a name in the table, absent from the folder

int g_passes_after_request = 0;

// A game task that asks for the room file and waits for it like the game does.
u32 AsksForRoom(u32) {
    File_RequestLoad(kRoomFile);
    while (File_IsBusy()) {
        ++g_passes_after_request;
        Task_Sleep(1);
    }
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_data_error_run, RoutineEntry{kAsksForRoom, AsksForRoom, "Test_AsksForRoom"});

void RealFileTick() noexcept { File_Tick(); }
void RealSchedule() noexcept { Task_Schedule(); }

TEST_F(FrameLoopTest, AMissingDataFileIsReportedOnceAndEndsTheRunWithExitCode1) {
    DataFolder folder;
    folder.Use();
    FrameCalls calls = kRecordingCalls;
    calls.file_tick = RealFileTick;
    calls.schedule = RealSchedule;
    Frame_SetCalls(&calls);
    Cfg().env.fast = true;
    Cfg().frame_limit = 50;
    Task_Start(0, kAsksForRoom);
    g_passes_after_request = 0;

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Frame_Loop(nullptr), 0);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(Quit_Requested());
    EXPECT_EQ(Quit_ExitCode(), 1);
    EXPECT_EQ(err, "Vessane: data file 376 (ST402.DAT) could not be read.\n");
    EXPECT_LT(Frame_Number(), 5u) << "the run ends in the pass that saw it, not at the frame limit";
    EXPECT_LE(g_passes_after_request, 2) << "no task runs once the end is requested";
}

}  // namespace
