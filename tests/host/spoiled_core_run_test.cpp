// The road's control runs of the real executable: with CORE.DAT spoiled the
// run stops with the loader's message naming it and exit code 1, however it
// is spoiled; the whole road folder beside it is untouched. (The crash
// guard's exit code 2 is shown by the crash-guard tests, in a process of
// their own.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/loader.h"
#include "support/headless_video.h"
#include "support/road_folder.h"
#include "support/run_process.h"
#include "support/temp_folder.h"

namespace {

ProcessResult Play(const RoadFolder& road, const char* frames) {
    return RunProcess(VSN_EXE, {road.data, frames},
                      {{"SDL_VIDEODRIVER", kHeadlessVideoDriver},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"VSN_FAST", "1"},
                       {"VSN_SCALE", "1"},
                       {"VSN_MUTE", "1"},
                       {"VSN_SAVEDIR", road.saves}});
}

TEST(SpoiledCoreRun, StopsWithTheLoadersMessageAndExitCodeOne) {
    TempFolder tmp;
    const RoadFolder road = WriteRoadFolder(tmp.path(), {});
    ASSERT_TRUE(road.error.empty()) << road.error;
    const std::string core = ReadFile(road.data + "/CORE.DAT");
    ASSERT_GT(core.size(), kChunkAlign);
    const std::string message = "Vessane: data file " + std::to_string(road.files.at("CORE.DAT")) +
                                " (CORE.DAT) could not be read.\n";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut to 3 bytes", core.substr(0, 3)},
        {"its first chunk's size set to 0x7FFFFFFF",
         core.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4) + core.substr(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(road.data + "/CORE.DAT", c.bytes));
        const ProcessResult r = Play(road, "200");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // The control's control: the whole file plays the boot to the frame limit.
    ASSERT_TRUE(WriteFile(road.data + "/CORE.DAT", core));
    const ProcessResult whole = Play(road, "200");
    EXPECT_EQ(whole.exit_code, 0) << whole.err;
    EXPECT_EQ(whole.err.find(message), std::string::npos) << whole.err;
}

}  // namespace
