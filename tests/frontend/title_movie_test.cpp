// The title with a real title movie: the movie plays first, the menu follows
// when it has ended, and the menu's fade-in is then the only cover lifted.
#include <gtest/gtest.h>

#include "frontend/title.h"
#include "frontend_fixture.h"
#include "guest/routine_ids.h"
#include "movie/movie_fixture.h"

namespace {

using namespace movie_test;

void MixPass(u32 divider) noexcept { Mix_Frame(divider); }

class TitleMovieTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        // The fixture is set up before any skip: its TearDown runs all the same.
        FrontendLoopTest::SetUp();
        static const bool have_ffmpeg = mm::HaveFfmpeg();
        if (!have_ffmpeg) GTEST_SKIP() << "the ffmpeg command is needed to make test movies";
        Mix_Reset();
        Movie_Close();
        Movie_SetAllSkipped(false);
        Mix_SetOutput(44100, RecordSink);
        Gfx_Start(rec_.ops(), 640, 480);
        calls_.mix_frame = MixPass;
        Frame_SetCalls(&calls_);
        folder_.Add(kTitleDataFile, ChunkFile({CopyChunk(kTitlePicture, "titl")}));
    }
    void TearDown() override {
        Movie_Close();
        Mix_Reset();
        FrontendLoopTest::TearDown();
    }
    RecordingHostGfx rec_;
};

TEST_F(TitleMovieTest, TheTitleMoviePlaysAndThenTheMenuShows) {
    const TestMovie& m = Movie15();
    ASSERT_FALSE(m.bytes.empty());
    ASSERT_TRUE(WriteFile(folder_.base() + "/movie/" + kNames[0] + ".dat", m.bytes));
    Task_Start(0, rid::TitleTask);
    u32 movie_passes = 0, passes = 0;
    while (passes < 3000 && !(Gs().title_menu_step == 4)) {
        ASSERT_TRUE(Frame_Pass());
        ++passes;
        if (Flag_Check(2, 23)) {
            ++movie_passes;
            EXPECT_EQ(Gs().title_menu_step, 2u) << "the menu waits for the movie";
            EXPECT_FALSE(Flag_Check(kFlagPlateDrawn)) << "no title picture under the movie";
        }
    }
    EXPECT_GT(movie_passes, 10u) << "the movie played";
    ASSERT_EQ(Gs().title_menu_step, 4u);
    EXPECT_TRUE(Flag_Check(kFlagPlateDrawn));
    EXPECT_EQ(Gs().plate_picture, kTitlePicture);
}

}  // namespace
