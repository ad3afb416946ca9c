// The game task on a fresh machine with a Data folder: task 0 runs a routine
// id pass by pass (the file tick first, then the scheduler, then the fade
// tick, as the frame loop does them), and the call observer writes down every call by id, every
// stand-in that reports itself and every task change, in order.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/frame_buffers.h"
#include "support/data_files.h"
#include "support/room_files.h"
#include "state/room_records.h"
#include "world/room_load.h"
#include "world/screen_effects.h"
#include "load_fixture.h"

namespace gametest {

inline std::vector<std::string> g_trace;
inline void Record(const char* what) { g_trace.emplace_back(what); }

class GameTaskTest : public loadtest::LoadTest {
   protected:
    void SetUp() override {
        LoadTest::SetUp();
        FrameBuffers();  // the play frame's fades and HUD draw into the current buffer
        g_trace.clear();
        Routine_SetObserver(Record);
    }
    void TearDown() override {
        Routine_SetObserver(nullptr);
        LoadTest::TearDown();
    }
    // The room file of (stage, room): one camera, no script.
    void AddRoom(u32 stage, u32 room) {
        RoomDesc d;
        d.cameras.resize(1);
        const i16 file = RoomRecordAt(Room_Record(stage, room)).room_file;
        folder.Add(static_cast<u32>(file), RoomFile(d));
        // The player's set-up loads the character's common, weapon and
        // sub-weapon files after it (a new game's character and a loaded
        // game's character 0).
        for (u32 f : {22u, 23u, 489u, 506u, 531u, 532u}) folder.Add(f, ChunkFile({}));
    }
    // Task 0 starts at id; no pass runs yet.
    static void Start(u32 id) { Task_Start(0, id); }
    // One frame: the file tick, the tasks, then the fade (its tick is the
    // frame loop's, not the task's: the observer does not write it down).
    static void Pass() {
        File_Tick();
        Task_Schedule();
        Routine_SetObserver(nullptr);
        Fade_Tick();
        Routine_SetObserver(Record);
    }
    // The calls a pass made.
    static std::vector<std::string> PassTrace() {
        g_trace.clear();
        Pass();
        return g_trace;
    }
    static bool Has(const std::vector<std::string>& t, const std::string& what) {
        return std::find(t.begin(), t.end(), what) != t.end();
    }
    static size_t IndexOf(const std::vector<std::string>& t, const std::string& what) {
        return static_cast<size_t>(std::find(t.begin(), t.end(), what) - t.begin());
    }
    // A pool of n objects (the player first) at a fixed block.
    static void Objects(u32 n, GuestAddr at = 0x900000) {
        g_fill(at, 0, n * kObjectSize);
        Gs().objects = at;
        g_set_u32(kObjectCount, n);
    }
};

}  // namespace gametest
