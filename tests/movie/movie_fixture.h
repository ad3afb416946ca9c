// A fresh guest machine, mixer and movie player for each movie test, a base
// folder to put movie files in, the frame-loop pass the player runs in, and
// the test movies (made once per run by the ffmpeg command).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gfx/device/device.h"
#include "guest/frame_words.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "movie/movie_player.h"
#include "movie/mpeg_stream.h"
#include "audio/mixer.h"
#include "support/guest_machine.h"
#include "support/recording_host_gfx.h"
#include "support/movie_maker.h"
#include "support/temp_folder.h"

namespace movie_test {

namespace mm = movie_maker;

inline constexpr GuestAddr kFade = kGameState + 0x804;
inline constexpr GuestAddr kFadeKind = kFade + 0x10;
inline constexpr GuestAddr kClear0 = 0x87DCEC;  // clear-background bytes of the two drawing buffers
inline constexpr GuestAddr kClear1 = 0x87DD7C;
inline constexpr GuestAddr kNameAt = 0x900000;  // where tests put guest file names

// The file names of the table's entries.
inline const char* const kNames[kMovieCount] = {"TITLE15",  "DIGEST30", "E3_15",    "OPEN_30",  "ST402_30", "EISEI15",
                                                "ST504_15", "END30",    "STAFF_30", "ST80A_30", "PROLOG15"};

// A test movie: its file bytes, picture size and the ffmpeg command's decode.
struct TestMovie {
    std::string bytes;
    u32 width = 0, height = 0;
    std::vector<std::string> pictures;  // B, G, R, A per picture (not kept for the big movies)
    size_t picture_count = 0;
    std::vector<i16> sound;  // interleaved in its own channel count
    u32 channels = 0;
};

// The folder the movies are made in, for the whole run.
inline const std::string& MakeFolder() {
    static TempFolder folder;
    return folder.path();
}

// Makes a movie once per run (by name) and decodes it with the ffmpeg command.
inline const TestMovie& Movie(const std::string& name, const mm::MovieRecipe& recipe, bool keep_pictures = true) {
    static std::map<std::string, TestMovie> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    TestMovie m;
    const std::string path = MakeFolder() + "/" + name + ".mpg";
    if (mm::MakeMovie(path, recipe)) {
        m.bytes = ReadFile(path);
        m.width = recipe.width;
        m.height = recipe.height;
        if (recipe.video) m.pictures = mm::DecodePictures(path, recipe.width, recipe.height);
        m.picture_count = m.pictures.size();
        if (!keep_pictures) m.pictures = {};
        if (recipe.audio_rate) m.sound = mm::DecodeSound(path);
        m.channels = recipe.audio_channels;
    }
    return made.emplace(name, std::move(m)).first->second;
}

// 320 x 240 at 30 frames per second, 2 s, stereo sound at 44100 Hz.
inline const TestMovie& Movie30() { return Movie("m30", {}); }
// 320 x 160 at 15 frames per second, 2 s, mono sound at 32000 Hz.
inline const TestMovie& Movie15() {
    mm::MovieRecipe s;
    s.height = 160;
    s.fps = 15;
    s.audio_rate = 32000;
    s.audio_channels = 1;
    return Movie("m15", s);
}
// 320 x 240 at 30, 6 s of noisy video at 4 Mbit/s (3 MB), and no sound or
// sound for its first second only.
inline const TestMovie& MovieBig(bool short_sound) {
    mm::MovieRecipe s;
    s.seconds = 6.0;
    s.video_kbps = 4000;
    s.noise = true;
    if (short_sound) s.audio_seconds = 1.0;
    else s.audio_rate = 0;
    return Movie(short_sound ? "big_short_sound" : "big_silent", s, false);
}
// A stream of sound only.
inline const TestMovie& SoundOnly() {
    mm::MovieRecipe s;
    s.video = false;
    return Movie("sound_only", s);
}

// Everything the mixer's sink received, interleaved stereo.
inline std::vector<i16> g_sink;
inline void RecordSink(const i16* frames, u32 count) {
    g_sink.insert(g_sink.end(), frames, frames + 2 * static_cast<size_t>(count));
}

// Mean and largest difference of the colour bytes (B, G, R) of two pictures.
struct PictureDiff {
    f64 mean;
    u32 max;
};
inline PictureDiff Diff(const u8* a, const std::string& b) {
    PictureDiff d{0.0, 0};
    u64 sum = 0, n = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i % 4 == 3) continue;
        const u32 e = static_cast<u32>(std::abs(static_cast<int>(a[i]) - static_cast<int>(static_cast<u8>(b[i]))));
        sum += e;
        ++n;
        d.max = std::max(d.max, e);
    }
    d.mean = n ? static_cast<f64>(sum) / static_cast<f64>(n) : 0.0;
    return d;
}

class MovieTest : public GuestTest {
   protected:
    void SetUp() override {
        static const bool have_ffmpeg = mm::HaveFfmpeg();
        if (!have_ffmpeg) GTEST_SKIP() << "the ffmpeg command is needed to make test movies";
        GuestTest::SetUp();
        Mix_Reset();
        Movie_Close();
        Movie_SetAllSkipped(false);
        FileApi_SetBaseFolder(base_.path());
        Mix_SetOutput(44100, RecordSink);
        g_sink.clear();
        Gfx_Start(rec_.ops(), 640, 480);  // the device on a recording host; scale 2 x 2
        g_set_u32(kFrameDividerWord, 2);
    }
    void TearDown() override {
        Movie_Close();
        Mix_Reset();
        Movie_SetAllSkipped(false);
    }

    // Puts a movie file under the name of entry n.
    void Place(u32 n, const std::string& bytes) const {
        ASSERT_TRUE(WriteFile(base_ / ("movie/" + std::string(kNames[n]) + ".dat"), bytes));
    }
    // One pass of the frame loop as far as movies go: the tick in the frame
    // update, then the pass's sound. Afterwards the recording host holds
    // that pass's calls only.
    void Pass() {
        rec_.calls.clear();
        Movie_Tick();
        Mix_Frame(g_u32(kFrameDividerWord));
    }
    // The movie frames the host was asked to draw in the last pass.
    std::vector<const RecordedHostCall*> ImageDraws() const {
        std::vector<const RecordedHostCall*> out;
        for (const RecordedHostCall* c : rec_.Of(HostCall::Draw))
            if (c->has_texture && c->texture.handle == kMovieImageId) out.push_back(c);
        return out;
    }
    // Passes until the movie flag clears (at most limit); the passes run.
    u32 PlayOut(u32 limit = 2000) {
        u32 n = 0;
        while (Flag_Check(2, 23) && n < limit) {
            Pass();
            ++n;
        }
        return n;
    }
    // A guest file name at kNameAt.
    static GuestAddr Name(const std::string& s) {
        g_write(kNameAt, s.c_str(), static_cast<u32>(s.size() + 1));
        return kNameAt;
    }

    TempFolder base_;
    RecordingHostGfx rec_;
};

}  // namespace movie_test
