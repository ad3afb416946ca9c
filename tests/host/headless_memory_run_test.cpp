// A long headless run keeps its memory: the real executable plays the road
// into room 1 under SDL's offscreen video driver, unpaced, once for 1000
// passes and once for 4000. Every presented frame must reach the driver
// whole; a swap that leaves the frame's commands queued makes the second
// run's peak resident memory grow by hundreds of megabytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/road_folder.h"
#include "support/road_plan.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/headless_video.h"

namespace {

// Plays `passes` unpaced passes of the road: a new game, room 1's prompt
// answered, then room 1 until the end.
ProcessResult PlayIntoRoom1(const RoadFolder& road, int passes) {
    const RoadPlan plan;
    const std::vector<std::string> args = {road.data, std::to_string(passes), Press(plan.menu_press, kConfirm),
                                           Press(plan.difficulty_press, kConfirm), Press(plan.prompt_press, kConfirm)};
    // Under the sanitizer its allocator quarantine is kept small, so freed
    // blocks held back for checking do not count as growth.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                     "quarantine_size_mb=1";
    return RunProcess(VSN_EXE, args,
                      {{"SDL_VIDEODRIVER", kHeadlessVideoDriver},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"VSN_FAST", "1"},
                       {"VSN_SCALE", "1"},
                       {"VSN_SAVEDIR", road.saves},
                       {"VSN_TRACE", "1"},
                       {"ASAN_OPTIONS", asan_options}});
}

TEST(HeadlessMemoryRun, FourThousandPassesPeakWithinTwentyMegabytesOfAThousand) {
    TempFolder base;
    const RoadFolder road = WriteRoadFolder(base.path(), RoadOptions{});
    ASSERT_TRUE(road.error.empty()) << road.error;

    const ProcessResult short_run = PlayIntoRoom1(road, 1000);
    const ProcessResult long_run = PlayIntoRoom1(road, 4000);
    for (const ProcessResult* r : {&short_run, &long_run}) {
        ASSERT_EQ(r->exit_code, 0) << r->err;
        ASSERT_GT(r->peak_kb, 0);
    }
    // Both runs stand in room 1 at their last status line.
    EXPECT_NE(short_run.out.find("frame  950: player"), std::string::npos) << short_run.out;
    EXPECT_NE(long_run.out.find("frame 3950: player"), std::string::npos) << long_run.out;

    EXPECT_LE(long_run.peak_kb - short_run.peak_kb, 20 * 1024)
        << "1000 passes peak at " << short_run.peak_kb << " KB, 4000 at " << long_run.peak_kb << " KB";
}

}  // namespace
