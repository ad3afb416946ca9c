// The soundtrack: added into the mix at full level, resampled to the output
// rate, decoded as the mixer needs it, bounded work when no sound can come,
// and damaged sound dropped without ending the movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "movie_fixture.h"

namespace {

using namespace movie_test;

constexpr u32 kMp2Frame = 1152;  // samples per channel of a layer II frame

class MovieSound : public MovieTest {
   protected:
    // Starts movie n and plays it out; the passes run.
    u32 PlayMovie(u32 n) {
        Movie_Start(static_cast<i32>(n));
        EXPECT_EQ(g_i32(kMovieCurrent), static_cast<i32>(n));
        return PlayOut();
    }
};

// Largest absolute sample among frames [first, last) of interleaved stereo.
i32 Peak(const std::vector<i16>& st, size_t first, size_t last) {
    i32 peak = 0;
    for (size_t i = 2 * first; i < 2 * std::min(last, st.size() / 2); ++i) peak = std::max(peak, std::abs(i32{st[i]}));
    return peak;
}

TEST_F(MovieSound, SoundtrackIsTheDecodeAtFullLevel) {
    const TestMovie& m = Movie30();  // stereo, 44100 Hz: one sample per output frame
    ASSERT_EQ(m.channels, 2u);
    ASSERT_GT(m.sound.size(), 80000u * 2);
    Place(3, m.bytes);
    PlayMovie(3);
    ASSERT_GE(g_sink.size(), m.sound.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < m.sound.size(); ++i) mismatches += g_sink[i] != m.sound[i];
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(Peak(g_sink, 0, 44100), 12000);  // 0.4 of full scale on the left
}

TEST_F(MovieSound, SoundAt32000HzTakesTheNearestEarlierSample) {
    const TestMovie& m = Movie15();  // mono, 32000 Hz
    ASSERT_EQ(m.channels, 1u);
    ASSERT_FALSE(m.sound.empty());
    Place(5, m.bytes);
    PlayMovie(5);
    // Each output frame takes the sample at the whole part of a position that
    // grows by 32000 / 44100 and drops by a frame's samples as frames run out.
    const f64 step = 32000.0 / 44100.0;
    f64 pos = 0.0;
    size_t base = 0, count = 0, next = 0, k = 0, mismatches = 0;
    for (;; ++k) {
        while (pos >= static_cast<f64>(count)) {
            pos -= static_cast<f64>(count);
            base = next;
            count = kMp2Frame;
            next += kMp2Frame;
        }
        if (base + count > m.sound.size() || 2 * k + 1 >= g_sink.size()) break;
        const i16 want = m.sound[base + static_cast<size_t>(pos)];
        mismatches += g_sink[2 * k] != want || g_sink[2 * k + 1] != want;
        pos += step;
    }
    EXPECT_GT(k, 80000u);
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(MovieSound, WithoutSoundTheFeedReadsOnlyABoundedWayAhead) {
    for (const bool short_sound : {false, true}) {
        SCOPED_TRACE(short_sound ? "sound for the first second" : "no sound");
        const TestMovie& m = MovieBig(short_sound);
        ASSERT_GT(m.bytes.size(), 2 * kMpegVideoAheadMax);
        Place(3, m.bytes);
        g_sink.clear();
        Movie_Start(3);
        u32 passes = 0, converted = 0;
        size_t most_queued = 0;
        while (Flag_Check(2, 23) && passes < 400) {
            Pass();
            ++passes;
            const MovieView v = Movie_GetView();
            if (!v.open) continue;
            converted = v.converted;
            most_queued = std::max(most_queued, v.video_bytes_queued);
            // A few seconds into the movie the reads are still well behind the file's end.
            if (passes == 60) {
                EXPECT_LT(v.file_bytes_read, m.bytes.size() * 3 / 4);
            }
        }
        EXPECT_LE(most_queued, kMpegVideoAheadMax + 128 * 1024);
        EXPECT_EQ(converted, m.picture_count);
        if (short_sound) {
            EXPECT_GT(Peak(g_sink, 0, 40000), 10000);
            EXPECT_EQ(Peak(g_sink, 52000, g_sink.size() / 2), 0);
        } else {
            EXPECT_EQ(Peak(g_sink, 0, g_sink.size() / 2), 0);
        }
    }
}

TEST_F(MovieSound, DamagedSoundIsDroppedAndTheSoundResumes) {
    const TestMovie& m = Movie30();
    std::string bytes = m.bytes;
    // Wipe the payloads of three audio packets a third of the way in.
    size_t wiped = 0;
    for (size_t i = bytes.size() / 3; i + 1200 < bytes.size() && wiped < 3; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || static_cast<u8>(bytes[i + 3]) != 0xC0) continue;
        std::fill(bytes.begin() + static_cast<long>(i + 24), bytes.begin() + static_cast<long>(i + 1200), '\x55');
        ++wiped;
        i += 1200;
    }
    ASSERT_EQ(wiped, 3u);
    Place(3, bytes);
    Movie_Start(3);
    u32 converted = 0;
    while (Flag_Check(2, 23) && Movie_GetView().open) {
        Pass();
        converted = std::max(converted, Movie_GetView().converted);
    }
    PlayOut();
    EXPECT_EQ(converted, m.pictures.size());  // the movie played to its end
    // The sound differs from the clean decode somewhere, and is back near the end.
    size_t differ = 0;
    for (size_t i = 0; i < std::min(g_sink.size(), m.sound.size()); ++i) differ += g_sink[i] != m.sound[i];
    EXPECT_GT(differ, 0u);
    EXPECT_GT(Peak(g_sink, 70000, 80000), 10000);
}

}  // namespace
