// Opening movies: what Movie_Open returns for good, missing, disabled and
// headerless files, and what Movie_Start sets up or leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "movie_fixture.h"
#include "support/file_limit_child.h"
#include "support/windows_compat.h"

namespace {

using namespace movie_test;

// m30 with every sequence header start code turned into another start code.
std::string WithoutSequenceHeaders(std::string s) {
    for (size_t i = 0; i + 4 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && static_cast<u8>(s[i + 3]) == 0xB3)
            s[i + 3] = static_cast<char>(0xB2);
    return s;
}

// Bytes without any structure.
std::string Junk(size_t n) {
    std::string s(n, '\0');
    u32 x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return s;
}

class MovieOpen : public MovieTest {};

TEST_F(MovieOpen, ResultsByFile) {
    struct Case {
        const char* what;
        std::string bytes;  // empty name: no file at all
        bool present;
        u32 want;
    };
    const Case cases[] = {
        {"missing file", "", false, kMovieNone},
        {"empty file", "", true, kMovieNoSequence},
        {"junk", Junk(200000), true, kMovieNoSequence},
        {"sound only", SoundOnly().bytes, true, kMovieNoSequence},
        {"no sequence header", WithoutSequenceHeaders(Movie30().bytes), true, kMovieNoSequence},
        {"movie", Movie30().bytes, true, kMovieReady},
    };
    for (const Case& c : cases) {
        const std::string path = base_ / "movie/test.dat";
        std::remove(path.c_str());
        if (c.present) {
            ASSERT_TRUE(WriteFile(path, c.bytes));
        }
        EXPECT_EQ(Movie_Open(Name("movie\\TEST.DAT"), 0, 40), c.want) << c.what;
        EXPECT_EQ(Movie_GetView().open, c.want == kMovieReady) << c.what;
        Movie_Close();
    }
}

// A movie name that is a FIFO, a device or a folder is skipped as a missing
// file is: nothing waits on it (a FIFO's open would wait for a writer for
// ever and stop the title for good).
TEST_F(MovieOpen, AFifoADeviceOrAFolderIsSkippedAsAMissingFile) {
    VSN_SKIP_ON_WINDOWS("there are no FIFOs, no /dev and no fork for the time limit");
    const std::string path = base_ / "movie/test.dat";
    const struct {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", [&] { return mkfifo(path.c_str(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return symlink("/dev/zero", path.c_str()) == 0; }},
        {"a folder", [&] { return std::filesystem::create_directory(path); }},
    };
    ASSERT_TRUE(WriteFile(path, ""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        ASSERT_TRUE(c.make());
        const int rc = RunWithin(10, [&] {
            return Movie_Open(Name("movie\\TEST.DAT"), 0, 40) == kMovieNone && !Movie_GetView().open ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << (rc < 0 ? "held" : "opened");
    }
}

TEST_F(MovieOpen, PictureSizeAndPlaceFromTheFile) {
    Place(5, Movie15().bytes);
    ASSERT_EQ(Movie_Open(Name("MOVIE\\eisei15.DAT"), 0, 40), kMovieReady);
    const MovieView v = Movie_GetView();
    EXPECT_EQ(v.width, 320u);
    EXPECT_EQ(v.height, 160u);
    EXPECT_EQ(v.y, 40);
    for (size_t i = 0; i < size_t{320} * 160; ++i) ASSERT_EQ(v.pixels[4 * i + 3], 255) << i;  // opaque from the start
    EXPECT_EQ(v.converted, 0u);
}

TEST_F(MovieOpen, DisabledMoviesOpenNothing) {
    Place(3, Movie30().bytes);
    Movie_SetAllSkipped(true);
    EXPECT_EQ(Movie_Open(Name("movie\\OPEN_30.dat"), 0, 40), kMovieNone);
    EXPECT_FALSE(Movie_GetView().open);
}

TEST_F(MovieOpen, HeaderSearchStopsAfterItsLimit) {
    const std::string path = base_ / "zeros.dat";
    ASSERT_TRUE(WriteFile(path, std::string(8u << 20, '\0')));
    MpegStream s;
    ASSERT_TRUE(s.Open(std::fopen(path.c_str(), "rb")));
    u32 w = 0, h = 0;
    EXPECT_FALSE(s.FindSequenceHeader(&w, &h));
    EXPECT_LE(s.FileBytesRead(), kMpegHeaderSearchMax + kMpegReadPiece);
}

TEST_F(MovieOpen, StartSetsTheGameUpForTheMovie) {
    Place(3, Movie30().bytes);
    g_set_u32(kFrameDividerWord, 1);
    g_set_u32(kLoadCounter, 7);
    g_set_i32(kMovieStep, 2);
    Flag_Set(2, 30, 1);
    Flag_Set(3, 0, 1);
    Movie_Start(3);
    EXPECT_EQ(g_i32(kMovieCurrent), 3);
    EXPECT_EQ(g_i32(kMovieStep), 0);
    EXPECT_EQ(g_u32(kMovieSavedDivider), 1u);
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    EXPECT_EQ(g_u32(kLoadCounter), 8u);
    EXPECT_EQ(Flag_Check(2, 23), 1u);
    EXPECT_EQ(Flag_Check(2, 30), 0u);
    EXPECT_EQ(Flag_Check(3, 0), 0u);
    EXPECT_TRUE(Movie_GetView().open);
}

TEST_F(MovieOpen, FailedStartChangesNothingButTheCurrentMovie) {
    for (const bool disabled : {false, true}) {
        if (disabled) Place(3, Movie30().bytes);  // present, but movies are off
        Movie_SetAllSkipped(disabled);
        g_set_u32(kFrameDividerWord, 1);
        g_set_u32(kLoadCounter, 7);
        g_set_i32(kMovieCurrent, 5);
        Flag_Set(2, 23, 0);
        Flag_Set(3, 0, 1);
        Movie_Start(3);
        EXPECT_EQ(g_i32(kMovieCurrent), -1);
        EXPECT_EQ(g_u32(kFrameDividerWord), 1u);
        EXPECT_EQ(g_u32(kLoadCounter), 7u);
        EXPECT_EQ(Flag_Check(2, 23), 0u);
        EXPECT_EQ(Flag_Check(3, 0), 1u);
        // The caller's tick then does nothing.
        g_set_i32(kMovieStep, 0);
        Movie_Tick();
        EXPECT_EQ(g_i32(kMovieStep), 0);
    }
    Movie_Start(11);  // past the table
    EXPECT_EQ(g_i32(kMovieCurrent), -1);
}

TEST_F(MovieOpen, StartingAnotherMovieClosesTheOpenOne) {
    Place(3, Movie30().bytes);
    Place(5, Movie15().bytes);
    Movie_Start(3);
    for (int i = 0; i < 5; ++i) Pass();
    ASSERT_GT(Movie_GetView().converted, 0u);
    Movie_Start(5);
    const MovieView v = Movie_GetView();
    EXPECT_TRUE(v.open);
    EXPECT_EQ(v.height, 160u);
    EXPECT_EQ(v.converted, 0u);
}

}  // namespace
