// The media libraries when they cannot be loaded: a movie ends before it
// starts, an MP3 stream holds silence, one line says why, and everything
// works again once the libraries are found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie_fixture.h"
#include "platform/media_libs.h"
#include "support/audio_makers.h"

namespace {

using namespace movie_test;

constexpr GuestAddr kImageAt = 0x980000;

class MediaLibsMissing : public MovieTest {
   protected:
    void TearDown() override {
        Media_SetLibraryNames(nullptr);
        MovieTest::TearDown();
    }

    // An MP3 stream of a tone opened from guest memory: its slot's frames.
    u32 Mp3StreamFrames() {
        static const auto image = audio_makers::FfmpegEncode(
            audio_makers::PcmWav(audio_makers::TonePcm(44100, 2, 11025, {440.0}, 8000.0), 44100, 2),
            audio_makers::Mp3Args(128));
        EXPECT_TRUE(image.has_value());
        if (!image) return 0;
        g_write(kImageAt, image->data(), static_cast<u32>(image->size()));
        const i32 slot = Strm_OpenMp3Image(kImageAt, static_cast<i32>(image->size()), 0);
        EXPECT_GE(slot, 0);
        const u32 frames = slot >= 0 ? Mix_StreamSlot(static_cast<u32>(slot))->frames : 0;
        Mix_Reset();
        return frames;
    }
};

TEST_F(MediaLibsMissing, MoviesEndAndStreamsAreSilentWithOneLine) {
    // A library that does not exist, and a real library standing in for
    // another that lacks the entry points asked of it.
    static const char* const kNoFile[4] = {"libvsn-no-such-util.so.0", "libvsn-no-such-scale.so.0",
                                           "libvsn-no-such-codec.so.0", "libvsn-no-such-format.so.0"};
    static const char* const kWrongLib[4] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                             "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
                                             "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                             "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
    struct Case {
        const char* what;
        const char* const* names;
        const char* reason;  // a piece of the line's reason
    };
    const Case cases[] = {
        {"missing library", kNoFile, "libvsn-no-such-util.so.0"},
        {"missing entry point", kWrongLib, "has no avformat_alloc_context"},
    };
    Place(3, Movie30().bytes);
    for (const Case& c : cases) {
        Media_SetLibraryNames(c.names);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Movie_Open(Name("movie\\OPEN_30.dat"), 0, 40), kMovieNoSequence) << c.what;
        EXPECT_FALSE(Movie_GetView().open) << c.what;
        Movie_Close();
        EXPECT_EQ(Mp3StreamFrames(), 0u) << c.what;
        EXPECT_EQ(Movie_Open(Name("movie\\OPEN_30.dat"), 0, 40), kMovieNoSequence) << c.what;
        Movie_Close();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string head = "Vessane: the media libraries could not be loaded (";
        EXPECT_EQ(err.rfind(head, 0), 0u) << c.what << ": " << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    }

    Media_SetLibraryNames(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Movie_Open(Name("movie\\OPEN_30.dat"), 0, 40), kMovieReady);
    Movie_Close();
    EXPECT_GT(Mp3StreamFrames(), 10000u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
