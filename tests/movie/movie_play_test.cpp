// Playing movies: frames shown by their time against the passes' time, the
// pictures against the ffmpeg command's own decode, the last frame, the
// start and end steps, skipping, and files cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "movie_fixture.h"

namespace {

using namespace movie_test;

// The fade record's fields, as a copy to compare.
struct FadeCopy {
    i16 x, y, w, h;
    i32 step, level;
    u8 kind, frames, mode;
    bool operator==(const FadeCopy&) const = default;
};
FadeCopy Fade() {
    return {g_i16(kFade),      g_i16(kFade + 2), g_i16(kFade + 4), g_i16(kFade + 6), g_i32(kFade + 8),
            g_i32(kFade + 12), g_u8(kFade + 16), g_u8(kFade + 17), g_u8(kFade + 18)};
}
constexpr FadeCopy kCover{0, 0, 320, 240, 0x1000000, 0, 1, 0, 1};
constexpr FadeCopy kUncover{0, 0, 320, 240, 0x1000000, 0xFF0000, 0, 0, 1};
// A fade record left over from earlier (kind 0 unless given).
void MarkFade(u8 kind = 0) {
    for (u32 i = 0; i < 20; ++i) g_set_u8(kFade + i, static_cast<u8>(0x40 + i));
    g_set_u8(kFadeKind, kind);
}

void SetClearBytes(u8 v) {
    g_set_u8(kClear0, v);
    g_set_u8(kClear1, v);
}

class MoviePlay : public MovieTest {
   protected:
    // Starts movie n and runs its start step.
    void StartMovie(u32 n) {
        Movie_Start(static_cast<i32>(n));
        ASSERT_EQ(g_i32(kMovieCurrent), static_cast<i32>(n));
        Pass();
        ASSERT_EQ(g_i32(kMovieStep), 1);
    }
    // Runs play passes until the step moves on; the frames converted in each.
    std::vector<u32> PlayPasses() {
        std::vector<u32> per_pass;
        u32 before = Movie_GetView().converted;
        while (g_i32(kMovieStep) == 1 && per_pass.size() < 1000) {
            Pass();
            const MovieView v = Movie_GetView();
            if (!v.open) break;  // the end: closed
            per_pass.push_back(v.converted - before);
            before = v.converted;
            // One draw a pass, of the last frame converted.
            const auto draws = ImageDraws();
            EXPECT_EQ(draws.size(), 1u);
            if (draws.size() != 1) continue;
            EXPECT_EQ(draws[0]->texture.version, v.converted);
            EXPECT_EQ(draws[0]->pixels.size(), size_t{4} * v.width * v.height);
            EXPECT_EQ(std::memcmp(draws[0]->pixels.data(), v.pixels, draws[0]->pixels.size()), 0);
        }
        return per_pass;
    }
};

TEST_F(MoviePlay, FramesPerPassFollowTheDivider) {
    struct Case {
        const char* what;
        u32 entry;  // its divider applies
        const TestMovie* movie;
        std::vector<u32> pattern;  // frames per pass in the middle of the movie
        f64 pass_seconds;
    };
    const Case cases[] = {
        {"30 fps at divider 2", 3, &Movie30(), {1}, 2.0 / 60.0},
        {"30 fps at divider 4", 2, &Movie30(), {2}, 4.0 / 60.0},
        {"15 fps at divider 4", 5, &Movie15(), {1}, 4.0 / 60.0},
        {"15 fps at divider 2", 3, &Movie15(), {1, 0}, 2.0 / 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.movie->pictures.empty());
        Place(c.entry, c.movie->bytes);
        StartMovie(c.entry);
        const std::vector<u32> per_pass = PlayPasses();
        u32 total = 0;
        for (u32 n : per_pass) total += n;
        EXPECT_EQ(total, c.movie->pictures.size());  // none lost at the end
        ASSERT_GT(per_pass.size(), 8u);
        // Skip the first passes (the clock starts at the first frame) and the last.
        const size_t from = 2 + (per_pass[2] != c.pattern[0] ? 1 : 0);
        for (size_t i = from; i + 2 < per_pass.size(); ++i)
            EXPECT_EQ(per_pass[i], c.pattern[(i - from) % c.pattern.size()]) << "pass " << i;
        PlayOut();
    }
    // The passes' time grows by divider / 60 seconds a pass.
    Place(5, Movie15().bytes);
    StartMovie(5);
    Pass();
    const f64 t0 = Movie_GetView().elapsed;
    Pass();
    EXPECT_NEAR(Movie_GetView().elapsed - t0, 1.0 / 15.0, 1e-9);
}

TEST_F(MoviePlay, PicturesMatchTheFfmpegDecode) {
    struct Case {
        u32 entry;
        const TestMovie* movie;
        std::vector<u32> frames;  // 1-based numbers of the frames compared
    };
    const Case cases[] = {{3, &Movie30(), {1, 2, 17, 60}}, {6, &Movie15(), {1, 9, 30}}};
    for (const Case& c : cases) {
        const TestMovie& m = *c.movie;
        ASSERT_GE(m.pictures.size(), c.frames.back());
        Place(c.entry, m.bytes);
        StartMovie(c.entry);
        size_t next = 0;
        while (next < c.frames.size() && Movie_GetView().open) {
            Pass();
            const MovieView v = Movie_GetView();
            if (v.converted != c.frames[next]) continue;
            SCOPED_TRACE("frame " + std::to_string(v.converted));
            // What the host was handed to show.
            const auto draws = ImageDraws();
            ASSERT_EQ(draws.size(), 1u);
            const std::vector<u8>& shown = draws[0]->pixels;
            ASSERT_EQ(shown.size(), m.pictures[0].size());
            const PictureDiff same = Diff(shown.data(), m.pictures[v.converted - 1]);
            EXPECT_LE(same.max, 3u);
            EXPECT_LT(same.mean, 0.5);
            // Its neighbour differs clearly (the counter of the test picture): the frame is the right one.
            const size_t other = v.converted < m.pictures.size() ? v.converted : v.converted - 2;
            EXPECT_GT(Diff(shown.data(), m.pictures[other]).max, 10u);
            for (size_t i = 3; i < shown.size(); i += 4) ASSERT_EQ(shown[i], 255);
            ++next;
        }
        EXPECT_EQ(next, c.frames.size());
        PlayOut();
    }
}

TEST_F(MoviePlay, LastFrameIsShownForOnePassBeforeTheEnd) {
    const TestMovie& m = Movie30();
    Place(3, m.bytes);
    StartMovie(3);
    const u32 total = static_cast<u32>(m.pictures.size());
    while (Movie_GetView().converted < total && Movie_GetView().open) Pass();
    ASSERT_TRUE(Movie_GetView().open);
    ASSERT_EQ(ImageDraws().size(), 1u);
    EXPECT_EQ(ImageDraws()[0]->texture.version, total);  // the last frame is shown
    EXPECT_EQ(g_i32(kMovieStep), 1);
    Pass();  // the next pass finds the end
    EXPECT_FALSE(Movie_GetView().open);
    EXPECT_TRUE(ImageDraws().empty());
    EXPECT_EQ(g_i32(kMovieStep), 2);
    EXPECT_EQ(Flag_Check(2, 23), 1u);
    EXPECT_EQ(Movie_Advance(), 1u);  // nothing open
    Pass();
    EXPECT_EQ(Flag_Check(2, 23), 0u);
}

TEST_F(MoviePlay, FramesCoverTheirPlaceScaledToTheWindow) {
    struct Case {
        u32 entry;
        const TestMovie* movie;
        u32 window_w, window_h;
        f32 x0, y0, x1, y1;
    };
    const Case cases[] = {
        {2, &Movie30(), 640, 480, 0, 0, 640, 480},      // full screen
        {5, &Movie15(), 640, 480, 0, 80, 640, 400},     // 320 x 160 at y 40
        {10, &Movie15(), 1280, 960, 0, 96, 1280, 736},  // at y 24, scale 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("movie " + std::to_string(c.entry));
        Gfx_Start(rec_.ops(), c.window_w, c.window_h);
        Place(c.entry, c.movie->bytes);
        StartMovie(c.entry);
        Pass();
        const auto draws = ImageDraws();
        ASSERT_EQ(draws.size(), 1u);
        const RecordedHostCall& d = *draws[0];
        EXPECT_EQ(d.type, kPrimTriangleStrip);
        ASSERT_EQ(d.vertices.size(), 4u);
        EXPECT_EQ(d.vertices[0].x, c.x0);
        EXPECT_EQ(d.vertices[0].y, c.y0);
        EXPECT_EQ(d.vertices[3].x, c.x1);
        EXPECT_EQ(d.vertices[3].y, c.y1);
        EXPECT_EQ(d.texture.width, c.movie->width);
        EXPECT_EQ(d.texture.height, c.movie->height);
        EXPECT_EQ(d.texture.bytes_per_pixel, 4u);
        EXPECT_EQ(d.texture.version, 1u);
        Movie_Close();
    }
}

TEST_F(MoviePlay, StartStepClearsFullScreenMoviesAndLiftsAFade) {
    struct Case {
        u32 entry;
        u8 fade_kind;
        u8 clear_during;  // clear bytes while it plays (they start at 1)
    };
    const Case cases[] = {{2, 0, 0}, {3, 0, 1}, {3, 1, 1}, {0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("movie " + std::to_string(c.entry));
        Place(c.entry, Movie30().bytes);
        SetClearBytes(1);
        MarkFade(c.fade_kind);
        Flag_Set(2, 6, 0);
        const FadeCopy before = Fade();
        StartMovie(c.entry);
        // The picture and depth cleared once.
        const auto clears = rec_.Of(HostCall::Clear);
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_NE(clears[0]->a, 0u);
        EXPECT_NE(clears[0]->b, 0u);
        EXPECT_EQ(g_u8(kClear0), c.clear_during);
        EXPECT_EQ(g_u8(kClear1), c.clear_during);
        EXPECT_TRUE(Movie_GetView().running);
        if (c.fade_kind != 0) {
            EXPECT_TRUE(Fade() == kUncover);
            EXPECT_EQ(Flag_Check(2, 6), 1u);
        } else {
            EXPECT_TRUE(Fade() == before);
            EXPECT_EQ(Flag_Check(2, 6), 0u);
        }
        Movie_Close();
    }
}

TEST_F(MoviePlay, EndStepCoversTheScreenExceptAfterMovies0And10) {
    struct Case {
        u32 entry;
        u8 fade_kind_at_end;
        bool cover;
        u8 clear_after;  // the clear bytes start at 7
    };
    const Case cases[] = {{3, 0, true, 1}, {3, 1, false, 1}, {0, 0, false, 1}, {10, 0, false, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("movie " + std::to_string(c.entry));
        Place(c.entry, Movie15().bytes);
        SetClearBytes(7);
        g_set_u32(kFrameDividerWord, 1);
        StartMovie(c.entry);
        while (g_i32(kMovieStep) == 1) Pass();
        MarkFade(c.fade_kind_at_end);
        Flag_Set(2, 6, 0);
        const FadeCopy before = Fade();
        Pass();  // the end step
        EXPECT_EQ(rec_.Of(HostCall::Clear).size(), c.entry == 0 || c.entry == 10 ? 0u : 1u);
        EXPECT_EQ(Flag_Check(2, 23), 0u);
        EXPECT_EQ(g_u32(kFrameDividerWord), 1u);
        EXPECT_EQ(g_u8(kClear0), c.clear_after);
        EXPECT_EQ(g_u8(kClear1), c.clear_after);
        EXPECT_TRUE(Fade() == (c.cover ? kCover : before));
        EXPECT_EQ(Flag_Check(2, 6), c.cover ? 1u : 0u);
        EXPECT_FALSE(Movie_GetView().open);
    }
}

TEST_F(MoviePlay, NewlyPressedButtonSkipsOnlySkippableMovies) {
    for (const u32 entry : {3u, 0u}) {
        SCOPED_TRACE("movie " + std::to_string(entry));
        const bool skippable = entry == 3;
        Place(entry, Movie30().bytes);
        SetClearBytes(1);
        g_set_u32(kFrameDividerWord, 1);
        StartMovie(entry);
        for (int i = 0; i < 5; ++i) Pass();
        g_set_u16(kPad1Pressed, 0x0020);
        Pass();
        g_set_u16(kPad1Pressed, 0);
        if (!skippable) {
            EXPECT_EQ(g_i32(kMovieStep), 1);
            EXPECT_EQ(Flag_Check(2, 30), 0u);
            const u32 converted = Movie_GetView().converted;
            Pass();
            EXPECT_EQ(Movie_GetView().converted, converted + 1);
            Movie_Close();
            continue;
        }
        EXPECT_EQ(g_i32(kMovieStep), 2);
        EXPECT_EQ(Flag_Check(2, 30), 1u);
        EXPECT_FALSE(Movie_GetView().running);
        Pass();  // the end step
        EXPECT_EQ(rec_.Of(HostCall::Clear).size(), 1u);
        EXPECT_EQ(Flag_Check(2, 23), 0u);
        EXPECT_EQ(g_u32(kFrameDividerWord), 1u);
        EXPECT_EQ(g_u8(kClear0), 1);
        EXPECT_TRUE(Fade() == kCover);
        // A skipped movie stays open, silent and not decoding.
        const MovieView v = Movie_GetView();
        EXPECT_TRUE(v.open);
        g_sink.clear();
        for (int i = 0; i < 10; ++i) Mix_Frame(2);
        EXPECT_TRUE(ImageDraws().empty());
        EXPECT_EQ(Movie_GetView().file_bytes_read, v.file_bytes_read);
        EXPECT_EQ(Movie_GetView().converted, v.converted);
        EXPECT_EQ(std::count(g_sink.begin(), g_sink.end(), 0), static_cast<long>(g_sink.size()));
        Movie_Close();
        EXPECT_FALSE(Movie_GetView().open);
    }
}

TEST_F(MoviePlay, FileCutShortEndsLikeAnyOther) {
    const TestMovie& m = Movie30();
    const std::string cut = m.bytes.substr(0, m.bytes.size() * 3 / 5 + 777);
    const std::string path = base_ / "cut.mpg";
    ASSERT_TRUE(WriteFile(path, cut));
    const size_t want = movie_maker::DecodePictures(path, 320, 240).size();
    ASSERT_GT(want, 10u);
    Place(3, cut);
    StartMovie(3);
    u32 total = 0;
    for (u32 n : PlayPasses()) total += n;
    EXPECT_EQ(total, want);
    EXPECT_EQ(g_i32(kMovieStep), 2);
    PlayOut(5);
    EXPECT_EQ(Flag_Check(2, 23), 0u);
}

}  // namespace
