// The game task through the real frame loop: the loop's file tick, input
// frame and scheduler run for real on a Data folder with the start room; only
// the clock, the devices and the end of frame are recorded. A new game steps
// through its modes, plays, and a scripted press of pause changes the task to
// the pause screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/file_api.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/room_records.h"
#include "support/data_files.h"
#include "support/frame_fixture.h"
#include "support/room_files.h"
#include "world/room_load.h"

namespace {

std::vector<std::string> g_changes;
void Observe(const char* what) {
    if (std::string(what).rfind("Task_Change", 0) == 0) g_changes.emplace_back(what);
}

FrameCalls RealGameCalls() {
    FrameCalls c = Frame_RealCalls();
    c.clock_now = frame_rec::Now;
    c.clock_frequency = frame_rec::Frequency;
    c.wait_until = frame_rec::WaitUntil;
    c.audio_queued = frame_rec::Queued;
    c.poll = frame_rec::Poll;
    c.mix_frame = frame_rec::MixFrame;
    c.set_display = frame_rec::SetDisplay;
    c.set_draw_env = frame_rec::SetDrawEnv;
    c.bg_draw_plate = frame_rec::DrawPlate;
    c.ot_draw = frame_rec::OtDraw;
    c.release_textures = frame_rec::ReleaseTextures;
    c.reset_machine = frame_rec::ResetMachine;
    return c;
}

class GameTaskRun : public FrameLoopTest {
   protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        Disc_CloseAll();
        folder_.Use();
        calls_ = RealGameCalls();
        Frame_SetCalls(&calls_);
        Routine_SetObserver(Observe);
        g_changes.clear();
    }
    void TearDown() override {
        Routine_SetObserver(nullptr);
        FrameLoopTest::TearDown();
    }
    DataFolder folder_;
    FrameCalls calls_{};
};

TEST_F(GameTaskRun, ANewGamePlaysAndAPressOfPauseChangesToThePauseTask) {
    RoomDesc room;
    room.cameras.resize(1);
    const i16 file = RoomRecordAt(Room_Record(1, 1)).room_file;
    folder_.Add(static_cast<u32>(file), RoomFile(room));
    // The player's set-up loads character 0's common file, its weapon file
    // and the sub-weapon files.
    for (u32 f : {23u, 506u, 532u}) folder_.Add(f, ChunkFile({}));
    Cfg().env.fast = true;
    ScriptedPad& pad = Cfg().pad;
    pad.presses[0] = {7, 0x800};
    pad.press_count = 1;
    Task_Start(0, rid::GameTask);
    std::vector<u16> modes;
    testing::internal::CaptureStderr();
    for (u32 p = 0; p < 7; ++p) {
        ASSERT_TRUE(Frame_Pass()) << p;
        modes.push_back(Gs().game_mode);
    }
    // Passes 0 to 2: init, area load, room enter; the room file is read in
    // pass 3, the player's common, weapon and sub-weapon files in passes 4
    // to 6, where the room enter ends; play from pass 7 on.
    EXPECT_EQ(modes, (std::vector<u16>{1, 2, 3, 3, 3, 3, 3}));
    EXPECT_EQ(Gs().loaded_room_file, file);
    EXPECT_TRUE(g_changes.empty());
    ASSERT_TRUE(Frame_Pass());  // pass 7: the press
    EXPECT_EQ(g_changes, std::vector<std::string>{"Task_Change Pause_Task"});
    for (u32 p = 0; p < 3 && Frame_Pass(); ++p) {
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The pause runs: the play clock stands and task 0 keeps the pause.
    EXPECT_EQ(err.find("0x478F40"), std::string::npos) << err;
    EXPECT_EQ(Task_LastStart(0), rid::Pause_Task);
    EXPECT_EQ(Flag_Check(kFlagClockStopped), 1u);
}

}  // namespace
