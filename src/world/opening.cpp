// The opening task and its steps.
#include "world/opening.h"

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "movie/movie_player.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "world/new_game.h"

namespace {
// Runs the opening as a state machine kept in guest memory. Each frame OpeningTask calls the table
// routine of the current step byte, then sleeps. The routines move that byte on themselves: set-up
// writes 1, the movie's last sub-step writes 2, and the final step hands over to the game task.
constexpr GameFlag kFlagMoviePlays{2, 23};  // a movie is playing
constexpr GuestAddr kStep = kOpeningState;
constexpr GuestAddr kSubStep = kOpeningState + 2;
}  // namespace

VSN_IMAGE_TABLES(world_opening) {
    b.ids(kOpeningSteps, {rid::Opening_Init, rid::Opening_Run, rid::Opening_ToGame});
    b.ids(kOpeningMovieSteps, {rid::Opening_Movie});
}

u32 OpeningTask(u32) noexcept {
    g_fill(kOpeningState, 0, 3);
    for (;;) {
        const u32 step = g_u8(kStep);
        // A step byte of 3 or more calls nothing and the task just sleeps.
        if (step < kOpeningStepCount) RoutineCall(g_u32(kOpeningSteps + 4 * step), kOpeningState);
        Task_Sleep(1);
    }
}

u32 Opening_MovieStep() noexcept {
    switch (g_u8(kSubStep)) {
        case 0:
            g_set_u8(kSubStep, 1);
            Movie_Start(kOpeningMovie);
            break;
        case 1:
            Movie_Tick();
            // Sub-step 2 is handled on the next call, so the step changes one frame after the flag
            // reads 0.
            if (Flag_Check(kFlagMoviePlays) == 0) g_set_u8(kSubStep, 2);
            break;
        case 2:
            g_set_u8(kStep, 2);
            g_set_u8(kOpeningState + 1, 0);
            g_set_u8(kSubStep, 0);
            break;
        default: break;
    }
    return 0;
}

u32 Opening_Init(u32) noexcept {
    Snd_InitRoomTables();
    Flag_Set(kFlagPlateDrawn, 0);
    g_set_u8(kStep, 1);
    return 0;
}

u32 Opening_Run(u32) noexcept { return Opening_MovieStep(); }
u32 Opening_Movie(u32) noexcept { return Opening_MovieStep(); }

u32 Opening_ToGame(u32) noexcept {
    // Cleared before the fill, since the other order would zero anything Game_NewState had put in
    // this range.
    g_fill(GsAddr(kGsControlFirst), 0, kGsControlEnd - kGsControlFirst);
    Game_NewState();
    Task_Change(rid::GameTask);
    return 0;
}

VSN_ROUTINE_TABLE(world_opening, VSN_ROUTINE(OpeningTask), VSN_ROUTINE(Opening_Init), VSN_ROUTINE(Opening_Run),
                  VSN_ROUTINE(Opening_ToGame), VSN_ROUTINE(Opening_Movie));
