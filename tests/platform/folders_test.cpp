// Executable, base and save folders, the old-save move and case-blind names.
#include <gtest/gtest.h>
#include <fcntl.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "support/file_limit_child.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/windows_compat.h"

namespace {
TEST(ExeFolder, IsTheTextBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/usr/games/vessane", "/usr/games"},
        {"C:\\Games\\vessane.exe", "C:\\Games"},
        {"a/b\\c", "a/b"},
        {"./vessane", "."},
        {"vessane", "."},
        {"/vessane", ""},
        {"", "."},
    };
    // Both separators count on every system, and the later one wins: "a/b\\c" is cut at the
    // backslash. A file directly under the root gives an empty folder, while "." is kept for a
    // path with no separator at all, which includes the empty and the null path.
    for (const Case& c : cases) EXPECT_EQ(Folders_ExeFolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(Folders_ExeFolderOf(nullptr), ".");
}

// This program's own file.
std::filesystem::path OwnFile() {
#ifdef _WIN32
    wchar_t own[1024] = {};
    // The wide call keeps letters that the system's code page lacks.
    GetModuleFileNameW(nullptr, own, 1024);
    return std::filesystem::path(own);
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

TEST(ExeFolder, ComesFromTheRunningExecutable) {
    const std::string self = OwnFile().parent_path().string();
    // The argument names a folder that is not this program's, so the match shows that the running
    // executable decides and not the text passed in; null is accepted for the same reason.
    EXPECT_EQ(Folders_ExeFolder("/somewhere/else/prog"), self);
    EXPECT_EQ(Folders_ExeFolder(nullptr), self);
}

// A UTF-8 text as a path, and a path as UTF-8, whatever the system's code page.
std::filesystem::path Utf8Path(const std::string& s) {
    // A path built from a plain std::string is read in the native narrow encoding, which on
    // Windows is a code page. Going through char8_t marks the bytes as UTF-8.
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}
std::string Utf8Of(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Run only by the test below, in a copy of this program: prints the folder
// the copy finds for itself.
TEST(ExeFolder, DISABLED_PrintedByACopy) { std::printf("exe folder: %s\n", Folders_ExeFolder(nullptr).c_str()); }

// A copy of this program in a folder whose name no single code page holds
// (Latin, Cyrillic and Japanese letters) finds that folder whole, in UTF-8.
TEST(ExeFolder, UnderAFolderWithNonAsciiLettersComesWholeInUtf8) {
    namespace fs = std::filesystem;
    TempFolder t;
    // Spelled as UTF-8 bytes so the name doesn't depend on how the compiler reads the source. The
    // spaces also make the child's path one that must survive as a single argument.
    const std::string name = "Spiele \xC3\x9C\xC3\xA5 \xD0\x96 \xE6\x97\xA5\xE6\x9C\xAC";
    const fs::path dir = Utf8Path(t.path()) / Utf8Path(name);
    const fs::path self = OwnFile();
    ASSERT_TRUE(fs::create_directory(dir));
    fs::copy_file(self, dir / self.filename());
#ifdef _WIN32
    // The DLLs the program loads at start, beside it as they are in the build.
    for (const fs::directory_entry& e : fs::directory_iterator(self.parent_path()))
        if (e.path().extension() == ".dll") fs::copy_file(e.path(), dir / e.path().filename());
#endif
    // The disabled test runs only with the first flag, and the filter keeps the copy to that one
    // test; without it the copy would run this test too and start further copies.
    const ProcessResult r = RunProcess(Utf8Of(dir / self.filename()),
                                       {"--gtest_also_run_disabled_tests",
                                        "--gtest_filter=ExeFolder.DISABLED_PrintedByACopy"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The test framework prints its own lines around the wanted one, so the folder is cut out
    // between the marker and the next line break.
    const size_t at = r.out.find("exe folder: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t from = at + std::strlen("exe folder: ");
    const std::string printed = r.out.substr(from, r.out.find('\n', from) - from);
    EXPECT_TRUE(printed.ends_with("/" + name) || printed.ends_with("\\" + name)) << "its letters, not ?: " << printed;
    std::error_code ec;
    // Compares the folders themselves, not their spelling, so a different but equal path passes.
    // With ec a path that doesn't exist gives false and a message instead of an exception.
    EXPECT_TRUE(fs::equivalent(Utf8Path(printed), dir, ec)) << printed << " " << ec.message();
}

struct BaseCase {
    const char* what;
    const char* arg;  // nullptr: no argument 1
    // Matters only when arg is null; the first case passes "ignored" here to show that an argument
    // wins.
    const char* path;
    const char* base;
};

TEST(BaseFolder, FollowsTheArgumentOrPath) {
    const BaseCase cases[] = {
        {"parent of the Data folder", "/games/set/Data", "ignored", "/games/set"},
        {"trailing separators go first", "/games/set/Data/", "", "/games/set"},
        {"mixed trailing separators", "/games/set/Data/\\//", "", "/games/set"},
        {"Windows separators", "C:\\Games\\Set\\Data", "", "C:\\Games\\Set"},
        {"a bare folder name", "Data", "", "."},
        {"a bare name with a trailing separator", "Data/", "", "."},
        {"only separator is the first character", "/Data", "", "/"},
        {"the root itself", "/", "", "/"},
        {"separators only", "//", "", "/"},
        {"an empty argument", "", "", "."},
        {"no argument, no Path", nullptr, "", "/opt/exe"},
        {"absolute Path", nullptr, "/srv/set", "/srv/set"},
        {"Path with a backslash first", nullptr, "\\\\host\\set", "\\\\host\\set"},
        {"Path with a drive letter", nullptr, "D:\\Set", "D:\\Set"},
        {"drive letter without a separator", nullptr, "D:set", "D:set"},
        {"relative Path", nullptr, "set", "/opt/exe/set"},
        {"relative Path with folders", nullptr, "../share/set", "/opt/exe/../share/set"},
    };
    // An argument loses its trailing separators, then its last name: "/games/set/Data/\\//"
    // becomes "/games/set/Data" and then "/games/set". An empty argument still counts as given and
    // yields ".", whereas null turns to path. A path that starts with a separator or a drive
    // letter is taken as it stands, even "D:set"; others are joined to the exe folder, with ".."
    // left in place.
    for (const BaseCase& c : cases) EXPECT_EQ(Folders_BaseFolder(c.arg, c.path, "/opt/exe"), c.base) << c.what;
    // The empty string is what Folders_ExeFolderOf gives for a program at the root, and it must
    // pass through without turning into ".".
    EXPECT_EQ(Folders_BaseFolder(nullptr, "", ""), "") << "exe folder at the root";
}

TEST(BaseFolder, NeverExceedsItsBuffer) {
    const std::string long_arg = "/" + std::string(3000, 'a') + "/Data";
    EXPECT_LE(Folders_BaseFolder(long_arg.c_str(), "", ".").size(), kFolderMax);
    // Here the join is what grows: 8 characters of exe folder, a separator and 1023 of path make
    // 1032. Only the upper bound is checked, not what the shortened text holds.
    EXPECT_LE(Folders_BaseFolder(nullptr, std::string(1023, 'p'), "/opt/exe").size(), kFolderMax);
}

TEST(SaveFolder, DefaultIsSavesUnderTheBase) { EXPECT_EQ(Folders_DefaultSaveFolder("/games/set"), "/games/set/saves"); }

TEST(MakeDir, CreatesOrAcceptsAFolder) {
    TempFolder t;
    EXPECT_TRUE(Folders_MakeDir(t / "saves"));
    EXPECT_TRUE(std::filesystem::is_directory(t / "saves"));
    // A folder that already exists is a success, so callers need not check first. A file of that
    // name is a failure, and so is a missing parent, since just one level is created.
    EXPECT_TRUE(Folders_MakeDir(t / "saves"));
    ASSERT_TRUE(WriteFile(t / "file", "x"));
    EXPECT_FALSE(Folders_MakeDir(t / "file"));
    EXPECT_FALSE(Folders_MakeDir(t / "missing/deeper"));
}

TEST(FindCaseBlind, PrefersTheExactNameThenTheSmallestMatch) {
    TempFolder t;
    // The file is there only to bring the folder Data into being; the lookups below are for the
    // folder's name.
    ASSERT_TRUE(WriteFile(t / "Data/x", ""));
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "DATA"), "Data");
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "Data"), "Data");
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "Dat"), "");
    // A folder that can't be listed gives the same empty result as a name without a match.
    EXPECT_EQ(Folders_FindCaseBlind(t / "nowhere", "Data"), "");
#ifdef _WIN32
    // A case-blind file system holds one entry of the name: its spelling.
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "dAtA"), "Data");
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "D*"), "") << "a wildcard is no pattern";
    // The rest needs three folders that differ only in case, which a case-blind file system can't
    // hold side by side.
    return;
#endif
    ASSERT_TRUE(WriteFile(t / "DATA/y", ""));
    ASSERT_TRUE(WriteFile(t / "data/z", ""));
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "data"), "data");
    // With no exact match the smallest name in byte order wins: capitals sort before small
    // letters, so DATA comes before Data and data. This keeps the answer independent of the order
    // in which the folder is listed.
    EXPECT_EQ(Folders_FindCaseBlind(t.path(), "dAtA"), "DATA");
}

TEST(MoveOldSaves, MovesOnlyWhatTheSaveFolderLacks) {
    TempFolder t;
    const std::string saves = t / "saves";
    ASSERT_TRUE(Folders_MakeDir(saves));
    // Each slot stands for one situation: 01 is only in the old place, 02 is in both, 05 has a
    // lower-case name, 07 is in both under different case, and 100 has one digit too many.
    ASSERT_TRUE(WriteFile(t / "SAVE01.DAT", "old1"));
    ASSERT_TRUE(WriteFile(t / "SAVE02.DAT", "old2"));
    ASSERT_TRUE(WriteFile(saves + "/SAVE02.DAT", "new2"));
    ASSERT_TRUE(WriteFile(t / "save05.dat", "old5"));
    ASSERT_TRUE(WriteFile(t / "SAVE07.DAT", "old7"));
    ASSERT_TRUE(WriteFile(saves + "/save07.dat", "new7"));
    ASSERT_TRUE(WriteFile(t / "SAVE100.DAT", "not a slot"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(Folders_MoveOldSaves(t.path(), saves), 2);
    // The reports come in slot order and use the upper-case name, even though slot 05 was found as
    // save05.dat.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "save SAVE01.DAT moved into " + saves + "\nsave SAVE05.DAT moved into " + saves + "\n");

    EXPECT_EQ(ReadFile(saves + "/SAVE01.DAT"), "old1");
    EXPECT_FALSE(FileExists(t / "SAVE01.DAT"));
    EXPECT_EQ(ReadFile(saves + "/SAVE02.DAT"), "new2") << "a save in the saves folder is never overwritten";
    EXPECT_EQ(ReadFile(t / "SAVE02.DAT"), "old2");
    EXPECT_EQ(ReadFile(saves + "/SAVE05.DAT"), "old5");
    EXPECT_EQ(ReadFile(saves + "/save07.dat"), "new7");
    EXPECT_FALSE(HasEntry(saves, "SAVE07.DAT")) << "a save differing only in case counts as present";
    EXPECT_TRUE(FileExists(t / "SAVE100.DAT"));

    testing::internal::CaptureStderr();
    // SAVE02.DAT and SAVE07.DAT still lie in the old place, but the saves folder has both slots,
    // so a second call moves nothing and prints nothing.
    EXPECT_EQ(Folders_MoveOldSaves(t.path(), saves), 0) << "the move happens once";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Once the rename has put the file in place, a folder that cannot be opened
// for its sync (here: no file descriptor left) is reported, not failed.
TEST(ReplaceFile, AFolderSyncThatFailsAfterTheRenameStillReplaces) {
    VSN_SKIP_ON_WINDOWS("the folder sync is POSIX only (MoveFileExW writes through)");
    TempFolder t;
    ASSERT_TRUE(WriteFile(t / "SAVE01.DAT.tmp", "new"));
    ASSERT_TRUE(WriteFile(t / "SAVE01.DAT", "old"));
    const std::string err = t / "err";
    const int code = RunWithFileLimit(RLIM_INFINITY, [&] {
        // Standard error has to be redirected before the limit drops, because open and dup2 would
        // fail afterwards. Codes 2 and 3 mark a failed preparation, apart from the 1 of a failed
        // replacement.
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) return 2;
        rlimit none{0, 0};
        // A limit of zero stops new descriptors but leaves open ones working, so the message still
        // reaches the file through descriptor 2. The rename needs no descriptor; opening the
        // folder for its sync does.
        if (setrlimit(RLIMIT_NOFILE, &none) != 0) return 3;
        return Folders_ReplaceFile(t / "SAVE01.DAT.tmp", t / "SAVE01.DAT") ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "1: reported as not replaced";
    EXPECT_EQ(ReadFile(t / "SAVE01.DAT"), "new");
    EXPECT_FALSE(FileExists(t / "SAVE01.DAT.tmp"));
    EXPECT_EQ(ReadFile(err),
              t / "SAVE01.DAT" + " is in place, but its folder could not be synced: Too many open files\n");
}
}  // namespace
