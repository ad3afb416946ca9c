// The opening: the default room sound tables, the opening movie (or none)
// and the change to a new game in the game task.
#include <gtest/gtest.h>

#include <vector>

#include "audio/mixer.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "movie/movie_fixture.h"
#include "movie/movie_player.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "world/opening.h"
#include "game_task_fixture.h"

namespace {

using namespace gametest;

// Copies the bytes out of guest memory, so a snapshot keeps its values when the tables are written
// again.
std::vector<u8> RoomSounds() {
    const GuestAddr a = VSN_GS_ADDR(room_sounds);
    return std::vector<u8>(g_ptr(a), g_ptr(a) + sizeof(Gs().room_sounds));
}

// The room sound tables as Snd_InitRoomTables leaves them.
std::vector<u8> DefaultRoomSounds() {
    const std::vector<u8> keep = RoomSounds();
    Snd_InitRoomTables();
    const std::vector<u8> d = RoomSounds();
    // Puts the caller's bytes back, so comparing RoomSounds() with this result works whichever
    // operand is evaluated first.
    g_write(VSN_GS_ADDR(room_sounds), keep.data(), static_cast<u32>(keep.size()));
    return d;
}

TEST(OpeningTables, TheStepTablesNameTheSteps) {
    FreshGuest();
    // Each step table entry is a 4-byte routine id, so step n is read at offset 4 * n.
    EXPECT_EQ(g_u32(kOpeningSteps), rid::Opening_Init);
    EXPECT_EQ(g_u32(kOpeningSteps + 4), rid::Opening_Run);
    EXPECT_EQ(g_u32(kOpeningSteps + 8), rid::Opening_ToGame);
    EXPECT_EQ(g_u32(kOpeningMovieSteps), rid::Opening_Movie);
}

class Opening : public GameTaskTest {};

TEST_F(Opening, WithoutTheMovieTheGameTaskStartsInTheFifthFrame) {
    // Every value the opening must reset is first made different from its expected result;
    // otherwise a reset that never ran would still pass.
    g_fill(VSN_GS_ADDR(room_sounds), 0xEE, sizeof(Gs().room_sounds));
    g_fill(kOpeningState, 0x77, 3);
    Flag_Set(kFlagPlateDrawn, 1);
    Gs().game_mode = 3;
    Gs().mode_timer = 9;
    Gs().progress.stage = 5;
    Start(rid::OpeningTask);
    std::vector<u32> change_frames;
    for (u32 f = 1; f <= 6; ++f) {
        // Emptied before each tick, so a task change found in the trace belongs to frame f alone.
        g_trace.clear();
        Task_Schedule();
        if (f == 1) {
            EXPECT_EQ(g_u8(kOpeningState), 1) << "the state was cleared, then step 1";
            EXPECT_EQ(g_u8(kOpeningState + 2), 0);
            EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 0u);
            EXPECT_EQ(RoomSounds(), DefaultRoomSounds());
        }
        if (f == 2) {
            EXPECT_EQ(Flag_Check(2, 23), 0u) << "no movie to play";
        }
        if (Has(g_trace, "Task_Change GameTask")) change_frames.push_back(f);
    }
    // Comparing the whole list also fails on a second change in frame 6, not just on a late first
    // one.
    EXPECT_EQ(change_frames, std::vector<u32>{5});
    EXPECT_EQ(Task_LastStart(0), rid::GameTask);
    EXPECT_EQ(Gs().progress.stage, 1) << "a new game";
    // The game task's first frame (the sixth) ran Game_Init on a zeroed block.
    EXPECT_EQ(Gs().game_mode, 1);
    EXPECT_EQ(Gs().mode_timer, 0);
}

class OpeningMovie : public movie_test::MovieTest {};

TEST_F(OpeningMovie, TheMoviePlaysOutBeforeTheNewGame) {
    const movie_test::TestMovie& m = movie_test::Movie30();
    ASSERT_FALSE(m.bytes.empty());
    Place(kOpeningMovie, m.bytes);
    Task_EndAll();
    Task_Start(0, rid::OpeningTask);
    u32 frames = 0;
    u32 playing = 0;
    // The limit of 3000 frames turns an opening that never hands over into a failed check instead
    // of an endless loop.
    while (Task_LastStart(0) == rid::OpeningTask && frames < 3000) {
        Task_Schedule();
        Mix_Frame(g_u32(kFrameDividerWord));
        // Sampled after the tick, so a frame counts as playing if the flag is still set when the
        // frame ends.
        if (Flag_Check(2, 23) != 0) ++playing;
        ++frames;
    }
    EXPECT_EQ(Task_LastStart(0), rid::GameTask);
    EXPECT_GT(playing, 10u) << "the movie ran for its frames";
    // Exactly four frames may end with the flag clear: 30 playing frames would need a total of 34.
    EXPECT_EQ(frames, playing + 4) << "step 0, the start, the end and the change around it";
    Task_EndAll();
}

}  // namespace
