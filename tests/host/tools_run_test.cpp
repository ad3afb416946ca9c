// tools/run as a new user runs it: the set-up scripts copied into a folder of
// their own, with cmake, dpkg-query and apt-get replaced by stand-ins on the
// PATH that record what they were asked, and a built program that reports
// its arguments. The run must build the program alone, then start it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/windows_compat.h"

namespace {

namespace fs = std::filesystem;

bool WriteScript(const std::string& path, const std::string& text) {
    if (!WriteFile(path, "#!/bin/sh\n" + text)) return false;
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    return !ec;
}

TEST(ToolsRun, BuildsOnlyTheProgramThenRunsIt) {
    VSN_SKIP_ON_WINDOWS("tools/run is a bash script of the Linux build");
    TempFolder t;
    const fs::path tools = fs::path(VSN_SOURCE_DIR).parent_path() / "tools";
    const std::string root = t / "root";
    fs::create_directories(root + "/tools");
    for (const char* name : {"run", "setup.sh"}) fs::copy_file(tools / name, root + "/tools/" + name);
    // A configured build folder whose program echoes what it was given.
    ASSERT_TRUE(WriteFile(root + "/build/CMakeCache.txt", ""));
    ASSERT_TRUE(WriteScript(root + "/build/src/vessane", "echo \"game $*\"\n"));

    const std::string bin = t / "bin", log = t / "cmake.log";
    ASSERT_TRUE(WriteScript(bin + "/cmake", "echo \"$*\" >> " + log + "\n"));
    ASSERT_TRUE(WriteScript(bin + "/dpkg-query", "printf 'install ok installed'\n"));
    ASSERT_TRUE(WriteScript(bin + "/apt-get", "exit 1\n"));
    const char* path = std::getenv("PATH");
    const ProcessResult r = RunProcess("/bin/bash", {root + "/tools/run", "/some/Data", "5"},
                                       {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "game /some/Data 5\n");
    const std::string calls = ReadFile(log);
    EXPECT_NE(calls.find("--build " + root + "/build "), std::string::npos) << calls;
    EXPECT_NE(calls.find(" --target vessane\n"), std::string::npos)
        << "the tests and benchmarks are built too: " << calls;
}

// --help (or -h) prints the script's usage lines and exits 0 before anything
// is installed, configured, built or run: the stand-ins record every call,
// and a program that ran would print its arguments.
TEST(ToolsRun, HelpPrintsTheUsageAndDoesNothingElse) {
    VSN_SKIP_ON_WINDOWS("tools/run and tools/test are bash scripts of the Linux build");
    const fs::path tools = fs::path(VSN_SOURCE_DIR).parent_path() / "tools";
    for (const char* script : {"run", "test"})
        for (const char* arg : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(script) + " " + arg);
            TempFolder t;
            const std::string root = t / "root";
            fs::create_directories(root + "/tools");
            for (const char* name : {"run", "test", "fuzz", "setup.sh"})
                fs::copy_file(tools / name, root + "/tools/" + name);
            ASSERT_TRUE(WriteFile(root + "/build/CMakeCache.txt", ""));
            ASSERT_TRUE(WriteScript(root + "/build/src/vessane", "echo \"the program ran: $*\"\n"));
            const std::string bin = t / "bin", log = t / "calls.log";
            for (const char* tool : {"cmake", "ctest", "dpkg-query", "apt-get", "sudo", "clang++"})
                ASSERT_TRUE(WriteScript(bin + "/" + tool, std::string("echo ") + tool + " >> " + log + "\n"));
            const char* path = std::getenv("PATH");
            const ProcessResult r = RunProcess("/bin/bash", {root + "/tools/" + script, arg},
                                               {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_NE(r.out.find(std::string("tools/") + script + " "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find('#'), std::string::npos) << "the comment marks are dropped: " << r.out;
            EXPECT_EQ(r.out.find("the program ran"), std::string::npos) << r.out;
            EXPECT_EQ(ReadFile(log), "") << "a tool was called";
            EXPECT_EQ(r.err, "");
        }
}

// tools/test with its builds, tests and legs replaced by stand-ins that
// record their calls: the Windows dependencies start before the Linux
// builds (they build alongside them) and the Windows suite runs after the
// fuzz pass; --windows runs the Windows leg alone. A failing Windows step
// fails the run.
TEST(ToolsTest, TheWindowsLegRunsAfterTheLinuxPartsAndItsFailureFailsTheRun) {
    VSN_SKIP_ON_WINDOWS("tools/test is a bash script of the Linux build");
    struct Case {
        const char* arg;  // nullptr: the whole run
        int deps_code, suite_code;
        int exit_code;
        bool linux_parts, suite_runs;
    };
    const Case cases[] = {
        {nullptr, 0, 0, 0, true, true},      {nullptr, 0, 1, 1, true, true},
        {nullptr, 1, 0, 1, true, false},  // no suite on dependencies that failed to build
        {"--windows", 0, 0, 0, false, true}, {"--windows", 0, 1, 1, false, true},
    };
    const fs::path tools = fs::path(VSN_SOURCE_DIR).parent_path() / "tools";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arg ? c.arg : "(whole run)") + ", dependencies exit " + std::to_string(c.deps_code) +
                     ", suite exits " + std::to_string(c.suite_code));
        TempFolder t;
        const std::string root = t / "root", log = t / "calls.log";
        fs::create_directories(root + "/tools");
        for (const char* name : {"test", "setup.sh"}) fs::copy_file(tools / name, root + "/tools/" + name);
        for (const char* build : {"/build/", "/build-asan/"})
            ASSERT_TRUE(WriteFile(root + build + "CMakeCache.txt", ""));
        ASSERT_TRUE(WriteScript(root + "/tools/fuzz", "echo \"fuzz $*\" >> " + log + "\n"));
        ASSERT_TRUE(WriteScript(root + "/tools/build-windows",
                                "echo \"build-windows $*\" >> " + log + "\n" + "case $1 in --deps) exit " +
                                    std::to_string(c.deps_code) + " ;; --test) exit " + std::to_string(c.suite_code) +
                                    " ;; esac\nexit 3\n"));
        const std::string bin = t / "bin";
        for (const char* tool : {"cmake", "ctest"})
            ASSERT_TRUE(WriteScript(bin + "/" + tool, std::string("echo \"") + tool + " $*\" >> " + log + "\n"));
        ASSERT_TRUE(WriteScript(bin + "/dpkg-query", "printf 'install ok installed'\n"));
        ASSERT_TRUE(WriteScript(bin + "/apt-get", "exit 1\n"));
        const char* path = std::getenv("PATH");
        std::vector<std::string> args{root + "/tools/test"};
        if (c.arg) args.push_back(c.arg);
        const ProcessResult r = RunProcess("/bin/bash", args, {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;

        const std::string calls = ReadFile(log);
        const size_t deps = calls.find("build-windows --deps\n"), suite = calls.find("build-windows --test\n");
        const size_t linux_tests = calls.find("ctest"), fuzz = calls.find("fuzz 20\n");
        if (c.linux_parts) {
            ASSERT_NE(deps, std::string::npos) << calls;
            ASSERT_NE(calls.find("--build " + root + "/build-asan"), std::string::npos) << calls;
            ASSERT_NE(fuzz, std::string::npos) << calls;
            EXPECT_LT(calls.rfind("ctest"), fuzz) << calls;
        } else {
            EXPECT_EQ(linux_tests, std::string::npos) << "a Linux part ran: " << calls;
            EXPECT_EQ(fuzz, std::string::npos) << calls;
            EXPECT_EQ(deps, std::string::npos) << "--test builds what it needs itself: " << calls;
        }
        if (c.suite_runs) {
            ASSERT_NE(suite, std::string::npos) << calls;
            if (c.linux_parts) {
                EXPECT_LT(fuzz, suite) << calls;
            }
        } else {
            EXPECT_EQ(suite, std::string::npos) << calls;
        }
    }
}

}  // namespace
