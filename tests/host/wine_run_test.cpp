// cmake/wine-run with a stand-in wine on the PATH that prints what a test
// program may print and then ends as given: the program's code is kept, save
// for a SIGKILL after a whole passing summary (the wineserver's kill of a
// process slow to go after its last thread) and wine's client error of a
// process cut off from the wineserver as it ends after such a summary; a
// bad end without a word is named with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/windows_compat.h"

namespace {

namespace fs = std::filesystem;

TEST(WineRun, OnlyAnEndCutByTheWineserverAfterAPassingSummaryCountsAsPassed) {
    VSN_SKIP_ON_WINDOWS("cmake/wine-run is a shell script of the Linux host");
    const std::string passed = "[==========] 2 tests from 1 test suite ran. (5 ms total)\\n[  PASSED  ] 2 tests.\\n";
    const std::string cut = "wine client error:4ec: write: Bad file descriptor";
    const struct {
        const char* what;
        std::string out;  // printf's text
        std::string end;  // how the stand-in ends
        int code;
        bool note;
        bool silent_note;  // the line that names a silent bad end
        bool cut_note;     // the line of a process cut off from the wineserver as it ended
    } cases[] = {
        {"killed after the summary", passed, "kill -9 $$", 0, true, false, false},
        {"killed after one test passed", "[  PASSED  ] 1 test.\\n", "kill -9 $$", 0, true, false, false},
        {"killed before any summary", "[ RUN      ] A.B\\n", "kill -9 $$", 137, false, false, false},
        {"killed after a failing summary",
         "[  PASSED  ] 1 test.\\n[  FAILED  ] 1 test, listed below:\\n[  FAILED  ] A.B\\n", "kill -9 $$", 137, false,
         false, false},
        {"a summary and another end", passed, "exit 3", 3, false, false, false},
        {"a page fault's code", passed, "exit 5", 5, false, false, false},
        {"a plain end", passed, "exit 0", 0, false, false, false},
        {"a silent bad end (wine could not start it)", "", "exit 53", 53, false, true, false},
        {"a silent plain end", "", "exit 0", 0, false, false, false},
        {"cut off from the wineserver after the summary", passed, "echo '" + cut + "' >&2; exit 1", 0, false, false,
         true},
        {"cut off before any summary", "[ RUN      ] A.B\\n", "echo '" + cut + "' >&2; exit 1", 1, false, false, false},
        {"cut off after a failing summary", "[  FAILED  ] 1 test, listed below:\\n", "echo '" + cut + "' >&2; exit 1",
         1, false, false, false},
    };
    const std::string script = (fs::path(VSN_SOURCE_DIR).parent_path() / "cmake" / "wine-run").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder t;
        const std::string bin = t / "bin";
        ASSERT_TRUE(WriteFile(bin + "/wine", "#!/bin/sh\nprintf '" + c.out + "'\n" + c.end + "\n"));
        fs::permissions(bin + "/wine", fs::perms::owner_all, fs::perm_options::add);
        const char* path = std::getenv("PATH");
        const ProcessResult r = RunProcess("/bin/sh", {script, "prog.exe"},
                                           {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(r.err.find("killed by the wineserver after its tests passed") != std::string::npos, c.note) << r.err;
        EXPECT_EQ(r.err.find("wine-run: prog.exe ended with code " + std::to_string(c.code) + " and printed nothing") !=
                      std::string::npos,
                  c.silent_note)
            << r.err;
        EXPECT_EQ(r.err.find("cut off from the wineserver after its tests passed") != std::string::npos, c.cut_note)
            << r.err;
        EXPECT_NE(r.out.find(c.out.substr(0, 12)), std::string::npos) << "the program's output is passed on";
    }
}

// cmake/wine-run with a stand-in wine whose first start ends as `first` and
// every later one as `second`; how many times it was started.
struct TwoStarts {
    ProcessResult result;
    int starts = 0;
};
TwoStarts RunWithTwoStarts(const std::string& first, const std::string& second, std::vector<std::string> args) {
    const std::string script = (fs::path(VSN_SOURCE_DIR).parent_path() / "cmake" / "wine-run").string();
    TempFolder t;
    const std::string bin = t / "bin", starts = t / "starts";
    TwoStarts out;
    if (!WriteFile(bin + "/wine", "#!/bin/sh\necho start >> '" + starts + "'\nif [ $(wc -l < '" + starts +
                                      "') -eq 1 ]; then " + first + "; fi\n" + second + "\n"))
        return out;
    fs::permissions(bin + "/wine", fs::perms::owner_all, fs::perm_options::add);
    const char* path = std::getenv("PATH");
    args.insert(args.begin(), script);
    out.result = RunProcess("/bin/sh", args, {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    const std::string s = ReadFile(starts);
    out.starts = static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    return out;
}

// A program that ends badly without a word is started once more: a second
// start that passes counts, one that ends silently again keeps its code and is
// named, and one that fails keeps its failure. Only a silent bad end is
// started again.
TEST(WineRun, ASilentBadEndIsStartedOnceMore) {
    VSN_SKIP_ON_WINDOWS("cmake/wine-run is a shell script of the Linux host");
    const std::string passed = "[==========] 1 test from 1 test suite ran. (5 ms total)\\n[  PASSED  ] 1 test.\\n";
    const struct {
        const char* what;
        std::string first, second;  // how the stand-in's first and second starts end
        int code;
        int starts;
        bool silent_note;
    } cases[] = {
        {"silent, then passing", "exit 1", "printf '" + passed + "'; exit 0", 0, 2, false},
        {"silent twice", "exit 53", "exit 53", 53, 2, true},
        {"silent, then failing", "exit 1", "printf '[  FAILED  ] A.B\\n'; exit 1", 1, 2, false},
        {"a failure with output", "printf '[  FAILED  ] A.B\\n'; exit 1", "exit 0", 1, 1, false},
        {"a silent plain end", "exit 0", "exit 1", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TwoStarts run = RunWithTwoStarts(c.first, c.second, {"prog.exe"});
        const ProcessResult& r = run.result;
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(run.starts, c.starts) << r.err;
        EXPECT_EQ(r.err.find("started once more") != std::string::npos, c.starts == 2) << r.err;
        EXPECT_EQ(r.err.find("wine-run: prog.exe ended with code " + std::to_string(c.code) + " and printed nothing") !=
                      std::string::npos,
                  c.silent_note)
            << r.err;
    }
}

// A listing of a program's tests (what ctest's discovery reads) that ends
// badly is made once more, its second output alone passed on; a second bad end
// keeps its code. A test run killed before its summary is not started again.
TEST(WineRun, AListingThatEndsBadlyIsMadeOnceMore) {
    VSN_SKIP_ON_WINDOWS("cmake/wine-run is a shell script of the Linux host");
    const std::string list = "Suite.\\n  First\\n  Second\\n";
    const struct {
        const char* what;
        const char* arg;
        std::string first, second;  // how the stand-in's first and second starts end
        int code;
        int starts;
    } cases[] = {
        {"a listing killed, then whole", "--gtest_list_tests", "printf 'Suite.\\n'; kill -9 $$",
         "printf '" + list + "'; exit 0", 0, 2},
        {"a listing killed twice", "--gtest_list_tests", "printf '" + list + "'; kill -9 $$",
         "printf '" + list + "'; kill -9 $$", 137, 2},
        {"a whole listing", "--gtest_list_tests", "printf '" + list + "'; exit 0", "exit 9", 0, 1},
        {"a test run killed before its summary", "--gtest_filter=Suite.First",
         "printf '[ RUN      ] Suite.First\\n'; kill -9 $$", "exit 0", 137, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TwoStarts run = RunWithTwoStarts(c.first, c.second, {"prog.exe", c.arg});
        const ProcessResult& r = run.result;
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_EQ(run.starts, c.starts) << r.err;
        EXPECT_EQ(r.err.find("listed once more") != std::string::npos, c.starts == 2) << r.err;
        if (c.code == 0) {
            EXPECT_EQ(r.out, "Suite.\n  First\n  Second\n");
        }
    }
}

}  // namespace
