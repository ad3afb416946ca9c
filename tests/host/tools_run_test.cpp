// tools/run as a new user runs it: the set-up scripts copied into a folder of
// their own, with cmake, dpkg-query and apt-get replaced by stand-ins on the
// PATH that record what they were asked, and a built program that reports
// its arguments. The run must build the program alone, then start it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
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
    VSN_SKIP_ON_WINDOWS("tools/run, tools/test and tools/format are bash scripts of the Linux build");
    const fs::path tools = fs::path(VSN_SOURCE_DIR).parent_path() / "tools";
    for (const char* script : {"run", "test", "format"})
        for (const char* arg : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(script) + " " + arg);
            TempFolder t;
            const std::string root = t / "root";
            fs::create_directories(root + "/tools");
            for (const char* name : {"run", "test", "fuzz", "format", "setup.sh"})
                fs::copy_file(tools / name, root + "/tools/" + name);
            ASSERT_TRUE(WriteFile(root + "/build/CMakeCache.txt", ""));
            ASSERT_TRUE(WriteScript(root + "/build/src/vessane", "echo \"the program ran: $*\"\n"));
            const std::string bin = t / "bin", log = t / "calls.log";
            for (const char* tool : {"cmake", "ctest", "dpkg-query", "apt-get", "sudo", "clang++", "clang-format"})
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

// tools/format on a copy of the tree's style and a small tree of one formatted
// and two unformatted files (one in tests/, one in a folder the check leaves
// alone): --check names the two it covers, changes nothing and fails; the
// plain run rewrites them, after which --check passes. It needs the real
// clang-format 14 the style is written for.
TEST(ToolsRun, FormatCheckNamesTheUnformattedFilesAndTheRunMendsThem) {
    VSN_SKIP_ON_WINDOWS("tools/format is a bash script of the Linux build");
    const ProcessResult v = RunProcess("/bin/sh", {"-c", "clang-format --version"});
    if (v.exit_code != 0 || v.out.find("version 14.") == std::string::npos)
        GTEST_SKIP() << "clang-format 14 is not installed: " << v.out << v.err;
    TempFolder t;
    const fs::path source = fs::path(VSN_SOURCE_DIR).parent_path();
    const std::string root = t / "root";
    fs::create_directories(root + "/tools");
    for (const char* name : {"format", "setup.sh"}) fs::copy_file(source / "tools" / name, root + "/tools/" + name);
    fs::copy_file(source / ".clang-format", root + "/.clang-format");
    const std::string formatted = "int F() { return 1; }\n";
    const std::string messy = "int  G( ){\nreturn 2;}\n";
    ASSERT_TRUE(WriteFile(root + "/src/a/formatted.cpp", formatted));
    ASSERT_TRUE(WriteFile(root + "/tests/b/messy.h", messy));
    ASSERT_TRUE(WriteFile(root + "/bench/messy.cpp", messy));
    ASSERT_TRUE(WriteFile(root + "/build/messy.cpp", messy));  // not a source folder

    const std::string bin = t / "bin";
    ASSERT_TRUE(WriteScript(bin + "/dpkg-query", "printf 'install ok installed'\n"));
    ASSERT_TRUE(WriteScript(bin + "/apt-get", "exit 1\n"));
    const char* path = std::getenv("PATH");
    const std::vector<EnvChange> env = {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}};

    const ProcessResult check = RunProcess("/bin/bash", {root + "/tools/format", "--check"}, env);
    EXPECT_EQ(check.exit_code, 1) << check.err;
    EXPECT_NE(check.err.find("  bench/messy.cpp\n  tests/b/messy.h\n"), std::string::npos) << check.err;
    EXPECT_EQ(check.err.find("formatted.cpp"), std::string::npos) << check.err;
    EXPECT_EQ(check.err.find("build/"), std::string::npos) << check.err;
    EXPECT_EQ(ReadFile(root + "/tests/b/messy.h"), messy) << "--check changed a file";

    const ProcessResult mend = RunProcess("/bin/bash", {root + "/tools/format"}, env);
    EXPECT_EQ(mend.exit_code, 0) << mend.err;
    EXPECT_EQ(ReadFile(root + "/tests/b/messy.h"), "int G() { return 2; }\n");
    EXPECT_EQ(ReadFile(root + "/src/a/formatted.cpp"), formatted);
    EXPECT_EQ(ReadFile(root + "/build/messy.cpp"), messy);
    const ProcessResult again = RunProcess("/bin/bash", {root + "/tools/format", "--check"}, env);
    EXPECT_EQ(again.exit_code, 0) << again.err;
}

// tools/test with its builds, tests and the other tools replaced by stand-ins
// that record their calls. The whole run starts the Windows dependencies
// (they build alongside the Linux builds), checks the format, runs both Linux
// builds' tests and the fuzz pass, then the Windows suite; an unformatted tree
// fails it though the builds still run, and so does a failing Windows step
// (no suite on dependencies that failed to build). --windows runs the Windows
// leg alone. A lean run (VSN_LEAN_DISK=1) removes the downloaded packages once
// installed and each build once its part has passed: the normal build before
// the sanitizer build starts; a build whose tests failed stays.
TEST(ToolsTest, TheWholeRunChecksTheFormatRunsTheLinuxPartsThenTheWindowsLeg) {
    VSN_SKIP_ON_WINDOWS("tools/test is a bash script of the Linux build");
    struct Case {
        const char* arg;  // nullptr: the whole run
        int format_code, deps_code, suite_code;
        int exit_code;
        bool linux_parts, suite_runs;
        bool lean = false;
        int linux_tests_code = 0;  // both Linux suites' ctest
    };
    const Case cases[] = {
        {nullptr, 0, 0, 0, 0, true, true},
        {nullptr, 1, 0, 0, 1, true, true},  // an unformatted file fails the run, the builds still run
        {nullptr, 0, 0, 1, 1, true, true},
        {nullptr, 0, 1, 0, 1, true, false},
        {"--windows", 0, 0, 0, 0, false, true},
        {"--windows", 0, 0, 1, 1, false, true},
        {nullptr, 0, 0, 0, 0, true, true, true},
        {nullptr, 0, 0, 0, 1, true, true, true, 8},
    };
    const fs::path tools = fs::path(VSN_SOURCE_DIR).parent_path() / "tools";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arg ? c.arg : "(whole run)") + ", format check exits " +
                     std::to_string(c.format_code) + ", Windows dependencies exit " + std::to_string(c.deps_code) +
                     ", Windows suite exits " + std::to_string(c.suite_code) + ", Linux suites exit " +
                     std::to_string(c.linux_tests_code) + (c.lean ? ", lean" : ""));
        TempFolder t;
        const std::string root = t / "root", log = t / "calls.log";
        fs::create_directories(root + "/tools");
        for (const char* name : {"test", "setup.sh"}) fs::copy_file(tools / name, root + "/tools/" + name);
        for (const char* build : {"/build/", "/build-asan/", "/build-fuzz/"})
            ASSERT_TRUE(WriteFile(root + build + "CMakeCache.txt", ""));
        ASSERT_TRUE(WriteScript(root + "/tools/fuzz", "echo \"fuzz $*\" >> " + log + "\n"));
        ASSERT_TRUE(WriteScript(root + "/tools/format",
                                "echo \"format $*\" >> " + log + "\nexit " + std::to_string(c.format_code) + "\n"));
        ASSERT_TRUE(WriteScript(root + "/tools/build-windows",
                                "echo \"build-windows $*\" >> " + log + "\ncase $1 in --deps) exit " +
                                    std::to_string(c.deps_code) + " ;; --test) exit " + std::to_string(c.suite_code) +
                                    " ;; esac\nexit 3\n"));
        const std::string bin = t / "bin";
        ASSERT_TRUE(WriteScript(bin + "/cmake", "echo \"cmake $*\" >> " + log + "\n"));
        // Each suite says whether the normal build was still there as it ran.
        ASSERT_TRUE(WriteScript(bin + "/ctest", "echo \"ctest $* (normal build $(test -d " + root +
                                                    "/build && echo kept || echo gone))\" >> " + log + "\nexit " +
                                                    std::to_string(c.linux_tests_code) + "\n"));
        // A lean run is seen installing (as root) so that its clean-up shows.
        ASSERT_TRUE(WriteScript(bin + "/dpkg-query", c.lean ? "exit 1\n" : "printf 'install ok installed'\n"));
        ASSERT_TRUE(WriteScript(bin + "/apt-get", "echo \"apt-get $*\" >> " + log + "\nexit 1\n"));
        ASSERT_TRUE(WriteScript(bin + "/id", "echo 0\n"));
        const char* path = std::getenv("PATH");
        std::vector<std::string> args{root + "/tools/test"};
        if (c.arg) args.push_back(c.arg);
        const ProcessResult r = RunProcess("/bin/bash", args,
                                           {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
                                            {"VSN_LEAN_DISK", c.lean ? "1" : "0"}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;

        const std::string calls = ReadFile(log);
        const size_t format = calls.find("format --check\n"), suite = calls.find("build-windows --test\n");
        const size_t linux_tests = calls.find("ctest"), fuzz = calls.find("fuzz 20\n");
        if (c.linux_parts) {
            ASSERT_NE(format, std::string::npos) << calls;
            ASSERT_NE(calls.find("--build " + root + "/build-asan"), std::string::npos) << calls;
            ASSERT_NE(fuzz, std::string::npos) << calls;
            EXPECT_LT(format, linux_tests) << calls;
            EXPECT_LT(calls.rfind("ctest"), fuzz) << calls;
            // The dependencies were started (alongside the builds: their
            // place among the other calls is not fixed).
            EXPECT_NE(calls.find("build-windows --deps\n"), std::string::npos) << calls;
            if (c.suite_runs) {
                EXPECT_LT(fuzz, suite) << calls;
            }
        } else {
            EXPECT_EQ(format, std::string::npos) << calls;
            EXPECT_EQ(linux_tests, std::string::npos) << "a Linux part ran: " << calls;
            EXPECT_EQ(fuzz, std::string::npos) << calls;
            EXPECT_EQ(calls, "build-windows --test\n");
        }
        if (c.suite_runs) {
            EXPECT_NE(suite, std::string::npos) << calls;
        } else {
            EXPECT_EQ(suite, std::string::npos) << "the suite ran on dependencies that failed: " << calls;
        }
        if (!c.linux_parts) continue;
        const bool dropped = c.lean && c.linux_tests_code == 0;
        EXPECT_EQ(fs::exists(root + "/build"), !dropped) << calls;
        EXPECT_EQ(fs::exists(root + "/build-asan"), !dropped) << calls;
        EXPECT_EQ(fs::exists(root + "/build-fuzz"), !c.lean) << calls;  // the fuzz stand-in found nothing
        const size_t asan_tests = calls.rfind("ctest");
        ASSERT_NE(asan_tests, std::string::npos) << calls;
        const std::string asan_line = calls.substr(asan_tests, calls.find('\n', asan_tests) - asan_tests);
        EXPECT_NE(asan_line.find(dropped ? "(normal build gone)" : "(normal build kept)"), std::string::npos) << calls;
        const size_t install = calls.find("apt-get install"), clean = calls.find("apt-get clean");
        if (c.lean) {
            ASSERT_NE(install, std::string::npos) << calls;
            EXPECT_GT(clean, install) << calls;
            EXPECT_LT(clean, format) << calls;
        } else {
            EXPECT_EQ(clean, std::string::npos) << calls;
        }
    }
}

// tools/build-windows --test with the cross build, wine, Xvfb and ctest
// replaced by stand-ins: the suite runs at every job, a failing test is named
// and run once more with a quarter of the jobs, and only a second failure
// fails the leg, ending with the digest of that second run. The suite runs
// with the soft limit on open files raised to the hard one (the wineserver
// serves every test program at once), from a shell that had it low; where the
// hard limit itself is low, fewer programs run side by side.
TEST(ToolsTest, TheWindowsLegRunsItsFailuresOnceMoreWithFewerJobsAndTheFileLimitRaised) {
    VSN_SKIP_ON_WINDOWS("tools/build-windows is a bash script of the Linux build");
    const fs::path tools = fs::path(VSN_SOURCE_DIR).parent_path() / "tools";
    struct Case {
        int rerun_code;
        const char* hard_limit;  // nullptr: as the test runs
        const char* jobs;        // of the first pass (VSN_JOBS=8)
    };
    for (const Case c : {Case{0, nullptr, "8"}, Case{1, nullptr, "8"}, Case{0, "1024", "7"}}) {
        const int rerun_code = c.rerun_code;
        SCOPED_TRACE("the rerun exits " + std::to_string(rerun_code) + ", hard limit " +
                     (c.hard_limit ? c.hard_limit : "as it is"));
        TempFolder t;
        const std::string root = t / "root", log = t / "calls.log", bin = t / "bin";
        fs::create_directories(root + "/tools");
        for (const char* name : {"build-windows", "setup.sh"}) fs::copy_file(tools / name, root + "/tools/" + name);
        ASSERT_TRUE(WriteFile(root + "/build-win/CMakeCache.txt", ""));
        ASSERT_TRUE(WriteFile(root + "/build-win/wine/system.reg", ""));
        // The dependencies as built before, under the key the stand-in versions give.
        const std::string prefix = t / "cache/vessane/win64-sdl2-1.0-ffmpeg-1.0-gtest-1.0-jpeg-1.0-gcc-1.0/prefix";
        for (const char* lib : {"sdl2", "ffmpeg", "gtest", "jpeg"})
            ASSERT_TRUE(WriteFile(prefix + "/.done-" + lib, ""));
        ASSERT_TRUE(WriteScript(bin + "/dpkg-query",
                                "case \"$*\" in *Status*) printf 'install ok installed' ;;"
                                " *source:Package*) printf 'src=1.0' ;; *) printf '1.0' ;; esac\n"));
        ASSERT_TRUE(WriteScript(bin + "/apt-get", "exit 1\n"));
        ASSERT_TRUE(WriteScript(bin + "/cmake", "echo \"cmake $*\" >> " + log + "\n"));
        ASSERT_TRUE(WriteScript(bin + "/xvfb-run",
                                "while [ $# -gt 0 ]; do case $1 in -a) shift ;; -s) shift 2 ;;"
                                " *) break ;; esac; done\nexec \"$@\"\n"));
        ASSERT_TRUE(WriteScript(bin + "/wineserver", "echo \"wineserver $*\" >> " + log + "\n"));
        ASSERT_TRUE(WriteScript(bin + "/wine", "exit 0\n"));
        // The first pass fails Suite.Flaky; the rerun passes or fails it again,
        // each writing ctest's own logs as ctest does.
        const std::string ctest =
            "echo \"ctest $* (open files $(ulimit -Sn) of $(ulimit -Hn))\" >> " + log +
            "\nmkdir -p Testing/Temporary\n"
            "case \"$*\" in *--rerun-failed*) line='Flaky.cpp:9: Failure (second run)'; code=" +
            std::to_string(rerun_code) +
            " ;;\n"
            "  *) line='Flaky.cpp:9: Failure (first run)'; code=8;"
            " echo 7:Suite.Flaky > Testing/Temporary/LastTestsFailed.log ;; esac\n"
            "printf '%s\\n' '1/1 Testing: Suite.Flaky' 'Output:' '----' \"$line\" '<end of output>'"
            " 'Test time =   0.50 sec' '----' 'Test Failed.' > Testing/Temporary/LastTest.log\n"
            "exit $code\n";
        ASSERT_TRUE(WriteScript(bin + "/ctest", ctest));
        const char* path = std::getenv("PATH");
        const ProcessResult r = RunProcess(
            "/bin/bash",
            {"-c",
             std::string("ulimit -Sn 256 && ") +
                 (c.hard_limit ? "ulimit -Hn " + std::string(c.hard_limit) + " && " : "") + "exec bash \"$1\" --test",
             "bash", root + "/tools/build-windows"},
            {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")},
             {"XDG_CACHE_HOME", t / "cache"},
             {"VSN_JOBS", "8"}});
        EXPECT_EQ(r.exit_code == 0, rerun_code == 0) << r.out << r.err;

        const std::string calls = ReadFile(log);
        const size_t first = calls.find(std::string("ctest --output-on-failure -j ") + c.jobs + " ");
        const size_t rerun = calls.find("ctest --rerun-failed");
        ASSERT_NE(first, std::string::npos) << calls;
        ASSERT_NE(rerun, std::string::npos) << calls;
        EXPECT_LT(first, rerun) << calls;
        EXPECT_NE(calls.find("-j 2 ", rerun), std::string::npos) << calls;
        EXPECT_NE(calls.find("wineserver -k", rerun), std::string::npos) << calls;
        // Each pass ran with the soft limit at the hard one.
        for (size_t at = calls.find("(open files "); at != std::string::npos; at = calls.find("(open files ", at + 1)) {
            std::istringstream in(calls.substr(at + 12));
            std::string soft, of, hard;
            in >> soft >> of >> hard;
            EXPECT_EQ(soft + ")", hard) << calls;
        }
        EXPECT_NE(r.out.find("windows: the tests that failed above, once more:\n  Suite.Flaky\n"), std::string::npos)
            << r.out;
        const size_t digest = r.out.find("Why the tests of");
        if (rerun_code == 0) {
            EXPECT_EQ(digest, std::string::npos) << r.out;
        } else {
            ASSERT_NE(digest, std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Flaky.cpp:9: Failure (second run)", digest), std::string::npos) << r.out;
        }
    }
}

// The digest of a failed suite (vsn_ctest_digest in tools/setup.sh) read from
// the log of a real ctest run: each failed test with the lines that say why,
// or its last lines when none does, or that it printed nothing; a passing
// test's output stays out of it.
TEST(ToolsTest, TheDigestGivesEachFailedTestsTellingLinesFromCtestsOwnLog) {
    VSN_SKIP_ON_WINDOWS("the digest is part of the Linux build's bash tools");
    TempFolder t;
    const std::string src = t / "src", build = t / "build";
    ASSERT_TRUE(WriteFile(src + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.16)
project(digest NONE)
enable_testing()
add_test(NAME A.Passes COMMAND sh -c "echo 'Value of: all fine'")
add_test(NAME B.Fails COMMAND sh -c "echo 'noise before'; echo 'x.cpp:12: Failure'; echo 'Value of: n'; echo 'noise after'; echo 'wine-run: started once more' >&2; exit 1")
add_test(NAME C.Silent COMMAND sh -c "exit 1")
add_test(NAME D.Quiet COMMAND sh -c "for i in 1 2 3 4 5 6 7 8 9; do echo step $i; done; exit 3")
)"));
    const ProcessResult configure = RunProcess("/bin/sh", {"-c", "cmake -S \"$1\" -B \"$2\"", "sh", src, build});
    ASSERT_EQ(configure.exit_code, 0) << configure.out << configure.err;
    const ProcessResult suite = RunProcess("/bin/sh", {"-c", "cd \"$1\" && ctest", "sh", build});
    ASSERT_NE(suite.exit_code, 0) << suite.out;

    const std::string setup = (fs::path(VSN_SOURCE_DIR).parent_path() / "tools" / "setup.sh").string();
    const ProcessResult r = RunProcess("/bin/bash",
                                       {"-c", "source \"$1\" && vsn_ctest_digest \"$2\"", "bash", setup, build});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string& d = r.out;
    EXPECT_EQ(d.find("A.Passes"), std::string::npos) << d;
    EXPECT_EQ(d.find("all fine"), std::string::npos) << d;
    const size_t b = d.find("  B.Fails ("), c = d.find("  C.Silent ("), q = d.find("  D.Quiet (");
    ASSERT_NE(b, std::string::npos) << d;
    ASSERT_NE(c, std::string::npos) << d;
    ASSERT_NE(q, std::string::npos) << d;
    const std::string b_part = d.substr(b, c - b), c_part = d.substr(c, q - c), q_part = d.substr(q);
    for (const char* line : {"x.cpp:12: Failure", "Value of: n", "wine-run: started once more"}) {
        EXPECT_NE(b_part.find(line), std::string::npos) << line << "\n" << d;
    }
    EXPECT_EQ(b_part.find("noise"), std::string::npos) << d;
    EXPECT_NE(c_part.find("(it printed nothing)"), std::string::npos) << d;
    EXPECT_NE(q_part.find("step 9"), std::string::npos) << d;
    EXPECT_NE(q_part.find("step 4"), std::string::npos) << d;
    EXPECT_EQ(q_part.find("step 3"), std::string::npos) << d;
    EXPECT_NE(q_part.find("free: "), std::string::npos) << d;
}

}  // namespace
