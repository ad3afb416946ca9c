// The real executable: exit codes, the Data folder test, folders and files it
// touches on start-up.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "host/startup.h"
#include "support/data_files.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/windows_compat.h"
#include "support/headless_video.h"

namespace {
const std::string kExe = VSN_EXE;

// No window, no sound, no pacing: start-up as a test run sees it.
const std::vector<EnvChange> kHeadless = {{"SDL_VIDEODRIVER", kHeadlessVideoDriver},
                                          {"SDL_AUDIODRIVER", "dummy"},
                                          {"VSN_FAST", "1"},
                                          {"VSN_MUTE", "1"}};

std::vector<EnvChange> Headless(std::vector<EnvChange> more = {}) {
    std::vector<EnvChange> env = kHeadless;
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// What the boot task reads in its first passes: the common data file (one
// chunk) and the two boot pictures.
void WriteBootData(const std::string& data) {
    ASSERT_TRUE(WriteFile(data + "/CORE.DAT", ChunkFile({CopyChunk(0x600000, "core")})));
    ASSERT_TRUE(WriteFile(data + "/WARNINGE.PXL", std::string(1000, 'w')));
    ASSERT_TRUE(WriteFile(data + "/ZORLOGO.PXL", std::string(1000, 'l')));
}

// A temporary folder next to the executable (same file system, so the
// executable can be hard-linked into it).
std::string ExeParent() { return std::filesystem::path(kExe).parent_path().string(); }

TEST(StartupTexts, AreExactlyTheGivenOnes) {
    EXPECT_EQ(Startup_DataFolderError("/x/data/CORE.DAT"),
              "Vessane: the game's Data folder was not found (/x/data/CORE.DAT).\n"
              "Put Data next to the executable, set [Assets] Path in config.ini, or give DATA_DIR.\n");
    EXPECT_EQ(Startup_DataFolderBoxText("/x/data/CORE.DAT"),
              "The game's Data folder was not found:\n/x/data/CORE.DAT\n\n"
              "Put Data next to the executable or set [Assets] Path in config.ini.");
    const std::string box = Startup_DataFolderBoxText(std::string(5000, 'p').c_str());
    EXPECT_EQ(box.size(), 1299u) << "formatted into 1300 bytes";
}

TEST(StartupExe, WithoutADataFolderExitsWith1AndSaysWhere) {
    TempFolder t;
    const ProcessResult r = RunProcess(kExe, {t / "Data", "5"}, Headless());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, Startup_DataFolderError((t / "data/CORE.DAT").c_str()));
    EXPECT_EQ(r.out, "");
}

// The executable under a time limit: a start-up that waits on a file for ever
// is stopped (exit code 124) instead of holding the test.
ProcessResult RunWithin30s(const std::string& exe, std::vector<std::string> args, std::vector<EnvChange> env) {
    args.insert(args.begin(), {"-k", "5", "30", exe});
    return RunProcess("/usr/bin/timeout", args, env);
}

// Entries that are no regular file, each made at `path`.
struct OddEntry {
    const char* what;
    std::function<bool(const std::string& path)> make;
};
const OddEntry kOddEntries[] = {
    {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
    {"a link to /dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; }},
    {"a link to /dev/urandom", [](const std::string& p) { return symlink("/dev/urandom", p.c_str()) == 0; }},
    {"a folder", [](const std::string& p) { return std::filesystem::create_directory(p); }},
};

// A CORE.DAT that is a FIFO (whose open would wait for a writer for ever), a
// device or a folder is not found, with the missing file's message.
TEST(StartupExe, ACoreDatThatIsNoRegularFileIsNotFound) {
    VSN_SKIP_ON_WINDOWS("there are no FIFOs, no /dev and no timeout program");
    for (const OddEntry& e : kOddEntries) {
        SCOPED_TRACE(e.what);
        TempFolder t;
        std::filesystem::create_directories(t / "data");
        ASSERT_TRUE(e.make(t / "data/CORE.DAT"));
        const ProcessResult r = RunWithin30s(kExe, {t / "data", "5"}, Headless());
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.err, Startup_DataFolderError((t / "data/CORE.DAT").c_str()));
    }
}

// The frame loop runs for real: task 0 starts at the root task, which loads
// the common data file and then the warning picture.
TEST(StartupExe, WithCoreDatTheFrameLoopRunsAndEndsNormally) {
    TempFolder t;
    WriteBootData(t / "data");
    const ProcessResult r = RunProcess(kExe, {t / "data", "25", "0:20", "0-3:800", "2:20"}, Headless());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(t / "saves"));
    EXPECT_EQ(r.out,
              "frame    0: press 20\n"
              "frame    0: hold 800 until 3\n"
              "frame    0: root mode 1 step 0\n"
              "frame    0: tasks running 1\n"
              "frame    1: load file 21 CORE.DAT\n"
              "frame    2: press 20\n"
              "frame    2: root mode 1 step 1\n"
              "frame    3: load file 483 WARNINGE.PXL\n"
              "frame   23: root mode 1 step 2\n");  // after the warning's 20-frame uncover
    EXPECT_EQ(r.err.find("could not be read"), std::string::npos) << r.err;
}

// VSN_DUMP=0: the state lines after the first frame update (start-up's
// one-frame cover has run: kind 1 at full level).
TEST(StartupExe, VsnDumpZeroPrintsTheStateAfterTheFirstUpdate) {
    TempFolder t;
    WriteBootData(t / "data");
    const ProcessResult r = RunProcess(kExe, {t / "data", "5"}, Headless({{"VSN_DUMP", "0"}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("state at frame 0:\n"
                          "  root mode 1 step 0; game mode 0 room 000; fade 1 level 255; "
                          "frame flags 00000000 00000000 00000000\n",
                          0),
              0u)
        << r.out;
}

// Without VSN_FAST the pass waits for its deadline on the real clock, with
// the dummy audio device open to nudge it.
TEST(StartupExe, APacedRunEndsNormally) {
    TempFolder t;
    WriteBootData(t / "data");
    const std::vector<EnvChange> env = {{"SDL_VIDEODRIVER", kHeadlessVideoDriver}, {"SDL_AUDIODRIVER", "dummy"}};
    const ProcessResult r = RunProcess(kExe, {t / "data", "2"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("frame    1: load file 21 CORE.DAT\n"), std::string::npos) << r.out;
}

TEST(StartupExe, FindsTheDataFolderWhateverItsCase) {
    TempFolder t;
    ASSERT_TRUE(WriteFile(t / "DATA/core.dat", "core"));
    const ProcessResult r = RunProcess(kExe, {t / "DATA/", "1"}, Headless());
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(StartupExe, MovesOldSavesOnceAndLeavesVsnSaveDirAlone) {
    TempFolder t;
    ASSERT_TRUE(WriteFile(t / "data/CORE.DAT", "core"));
    ASSERT_TRUE(WriteFile(t / "SAVE03.DAT", "slot3"));
    const ProcessResult own = RunProcess(kExe, {t / "data", "1"}, Headless({{"VSN_SAVEDIR", t / "elsewhere"}}));
    EXPECT_EQ(own.exit_code, 0) << own.err;
    EXPECT_FALSE(FileExists(t / "saves")) << "with VSN_SAVEDIR no folder is created";
    EXPECT_FALSE(FileExists(t / "elsewhere")) << "VSN_SAVEDIR is used unchanged, not created";
    EXPECT_TRUE(FileExists(t / "SAVE03.DAT")) << "with VSN_SAVEDIR nothing is moved";

    const ProcessResult r = RunProcess(kExe, {t / "data", "1"}, Headless());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("save SAVE03.DAT moved into " + (t / "saves") + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(t / "saves/SAVE03.DAT"), "slot3");
}

// A save folder that cannot be made (a file of that name is in the way) says
// so in one line; the run goes on.
TEST(StartupExe, ASaveFolderThatCannotBeMadeSaysSo) {
    TempFolder t;
    ASSERT_TRUE(WriteFile(t / "data/CORE.DAT", "core"));
    ASSERT_TRUE(WriteFile(t / "saves", "in the way"));
    const ProcessResult r = RunProcess(kExe, {t / "data", "1"}, Headless());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Vessane: the save folder " + (t / "saves") + " cannot be made: File exists\n"),
              std::string::npos)
        << r.err;
}

// The executable hard-linked into a folder of its own, so its exe folder and
// config.ini are the test's.
class LinkedExe : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
#ifdef _WIN32
        // A copy, with the DLLs it loads beside it.
        exe_ = dir_ / "vessane.exe";
        std::error_code ec;
        std::filesystem::copy_file(kExe, exe_, ec);
        ASSERT_FALSE(ec) << ec.message();
        for (const auto& e : std::filesystem::directory_iterator(ExeParent()))
            if (e.path().extension() == ".dll")
                std::filesystem::copy_file(e.path(), dir_ / e.path().filename().string(), ec);
#else
        exe_ = dir_ / "vessane";
        if (link(kExe.c_str(), exe_.c_str()) != 0) {
            std::error_code ec;
            std::filesystem::copy_file(kExe, exe_, ec);
            ASSERT_FALSE(ec) << ec.message();
        }
#endif
    }
    TempFolder dir_{ExeParent()};
    std::string exe_;
};

TEST_F(LinkedExe, WithoutArgumentsOrConfigTheBaseIsTheExeFolder) {
    const ProcessResult r = RunProcess(exe_, {}, Headless());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, Startup_DataFolderError((dir_ / "data/CORE.DAT").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "saves"));
}

TEST_F(LinkedExe, AssetsPathIsJoinedToTheExeFolder) {
    ASSERT_TRUE(WriteFile(dir_ / "config.ini", "[Display]\nScale=1\n[assets]\n  path = game ; where Data is\n"));
    const ProcessResult missing = RunProcess(exe_, {}, Headless());
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, Startup_DataFolderError((dir_ / "game/data/CORE.DAT").c_str()));

    // Found: the boot reads CORE.DAT there and stops at the first picture it lacks.
    ASSERT_TRUE(WriteFile(dir_ / "game/Data/CORE.DAT", ChunkFile({CopyChunk(0x600000, "core")})));
    const ProcessResult found = RunProcess(exe_, {}, Headless());
    EXPECT_EQ(found.exit_code, 1) << found.err;
    EXPECT_NE(found.err.find("Vessane: data file 483 (WARNINGE.PXL) could not be read."), std::string::npos)
        << found.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "game/saves"));
}

// A config.ini that is a FIFO, a device or a folder is no config.ini: start-up
// neither waits on it nor reads it for ever, and goes on as without one.
TEST_F(LinkedExe, AConfigIniThatIsNoRegularFileCountsAsNone) {
    VSN_SKIP_ON_WINDOWS("there are no FIFOs, no /dev and no timeout program");
    for (const OddEntry& e : kOddEntries) {
        SCOPED_TRACE(e.what);
        std::filesystem::remove_all(dir_ / "config.ini");
        ASSERT_TRUE(e.make(dir_ / "config.ini"));
        const ProcessResult r = RunWithin30s(exe_, {}, Headless());
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(r.err, Startup_DataFolderError((dir_ / "data/CORE.DAT").c_str()));
    }
}

TEST(StartupExe, VsnWavGivesAFileAStandardReaderAccepts) {
    TempFolder t;
    WriteBootData(t / "data");
    const std::string wav = t / "out.wav";
    const ProcessResult r = RunProcess(kExe, {t / "data", "3"}, Headless({{"VSN_WAV", wav}}));
    ASSERT_EQ(r.exit_code, 0) << r.err;
#ifdef _WIN32
    GTEST_SKIP() << "python3, the standard reader, is a Linux program a Windows process cannot start";
#endif
    const ProcessResult check =
        RunProcess("/usr/bin/env", {"python3", "-c",
                                    "import os, sys, wave\n"
                                    "w = wave.open(sys.argv[1], 'rb')\n"
                                    "n = w.getnframes()\n"
                                    "assert len(w.readframes(n)) == 4 * n == os.path.getsize(sys.argv[1]) - 44\n"
                                    "print(w.getnchannels(), w.getsampwidth(), w.getframerate())\n",
                                    wav});
    if (check.exit_code == 127) GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_EQ(check.out, "2 2 44100\n");
}
}  // namespace

namespace {
TEST(StartupExe, HeapStatPrintsThePeaksAtANormalEnd) {
    TempFolder t;
    WriteBootData(t / "data");
    const ProcessResult r = RunProcess(kExe, {t / "data", "2"}, Headless({{"VSN_HEAPSTAT", "1"}}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)heap peak [0-9]+ KB of 32768 KB, surfaces peak [0-9]+ KB, "
                                                    "sound voices now 0 KB\n")))
        << r.out;
    const ProcessResult quiet = RunProcess(kExe, {t / "data", "2"}, Headless());
    EXPECT_EQ(quiet.out.find("heap peak"), std::string::npos);
}
}  // namespace
