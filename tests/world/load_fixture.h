// A fresh guest machine with a Data folder and the real loader, and a test
// task that runs a piece of game code the way the game task does: each pass
// runs the scheduler, then the file tick, and the files the loader was asked
// for are noted in order.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "guest/file_api.h"
#include "guest/loader.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/data_files.h"
#include "support/fresh_run.h"
#include "support/guest_machine.h"

namespace loadtest {

inline std::function<void()> g_task_body;
inline constexpr u32 kTaskBodyId = 0x4DD810;  // the test task's routine, outside the band
inline u32 TaskBody(u32) {
    if (g_task_body) g_task_body();
    return 0;
}
inline const RoutineEntry kTaskRoutines[] = {{kTaskBodyId, TaskBody, "Test_RoomTaskBody"}};
inline const RoutineTableReg kTaskReg("zz_test_room_task", kTaskRoutines, std::size(kTaskRoutines));

// One file request the loader carried out.
struct Load {
    u32 file;
    bool enemy_flag;  // game flag (2,22) while it was read
};

class LoadTest : public ::testing::Test {
   protected:
    void SetUp() override {
        FreshRun();
        folder.Use();
    }
    void TearDown() override {
        Task_EndAll();
        Quit_Reset();
        g_task_body = nullptr;
    }
    // An empty chunk-directory file under file number n.
    void AddEmpty(u32 n) const { folder.Add(n, ChunkFile({})); }
    // Runs body in task 0 until it ends (at most `passes` passes); the loads it made.
    std::vector<Load> RunTask(std::function<void()> body, u32 passes = 400) {
        g_task_body = std::move(body);
        std::vector<Load> loads;
        Task_Start(0, kTaskBodyId);
        for (u32 i = 0; i < passes; ++i) {
            Task_Schedule();
            if (File_IsBusy() != 0 && !Quit_Requested())
                loads.push_back({File_Request().file, Flag_Check(kFlagEnemyLoading) != 0});
            File_Tick();
            if (Task_Record(0).state == kTaskFree) break;
        }
        EXPECT_EQ(Task_Record(0).state, kTaskFree) << "the task did not end";
        return loads;
    }
    static std::vector<u32> Files(const std::vector<Load>& loads) {
        std::vector<u32> f;
        for (const Load& l : loads) f.push_back(l.file);
        return f;
    }
    static u32 LoadCount() { return g_u32(kLoadCounter); }

    DataFolder folder;
};

}  // namespace loadtest
