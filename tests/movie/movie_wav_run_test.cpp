// A movie through a real run: a game task starts it and ticks it once a pass
// for as long as the movie flag stays set, the frame loop's real frame update,
// mixer and frame end run on the recording host, and the WAV output that
// VSN_WAV chooses receives the mix. The file holds the ffmpeg command's own
// decode of the soundtrack at full level, resampled to 44100 Hz, in passes of
// the movie's divider, then the game's silence at its own divider again; each
// pass's present shows that pass's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guest/routines.h"
#include "guest/tasks.h"
#include "frontend/video_start.h"
#include "movie_fixture.h"
#include "sound/sound_effects.h"
#include "support/wav_run_fixture.h"

namespace {

using namespace movie_test;

constexpr u32 kShowsMovie = 0x4DD7C0;  // a test task routine of its own id
constexpr u32 kMp2Frame = 1152;        // samples per channel of a layer II frame
constexpr u32 kGameDivider = 2;

// What the task is to show and what it saw.
i32 g_movie = -1;
int g_ended_in_pass = -1;
bool g_flag_set_after_start = false;

// As the game shows a movie: start it, then tick it once a pass while the
// movie flag stays set; afterwards the task waits.
u32 ShowsMovie(u32) {
    Movie_Start(g_movie);
    g_flag_set_after_start = Flag_Check(2, 23) != 0;
    while (Flag_Check(2, 23)) {
        Movie_Tick();
        Task_Sleep(1);
    }
    g_ended_in_pass = static_cast<int>(Frame_Number());
    for (;;) Task_Sleep(1);
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_movie_wav_run, RoutineEntry{kShowsMovie, ShowsMovie, "Test_ShowsMovie"});

// The divider of every pass's mix, then the real mix.
std::vector<u32> g_mix_dividers;
void MixAndNote(u32 divider) noexcept {
    g_mix_dividers.push_back(divider);
    Mix_Frame(divider);
}

// The soundtrack as it must reach a 44100 Hz stereo mix: each output frame
// takes the decoded sample at the whole part of a position that grows by
// rate / 44100 and drops by a frame's samples as each layer II frame runs
// out; a mono track goes to both sides. It ends where the decode does.
std::vector<i16> Soundtrack(const TestMovie& m, u32 rate) {
    std::vector<i16> out;
    const f64 step = static_cast<f64>(rate) / 44100.0;
    const size_t ch = m.channels;
    f64 pos = 0.0;
    size_t base = 0, count = 0, next = 0;
    for (;;) {
        while (pos >= static_cast<f64>(count)) {
            pos -= static_cast<f64>(count);
            base = next;
            count = kMp2Frame;
            next += kMp2Frame;
        }
        if ((base + count) * ch > m.sound.size()) break;
        const size_t i = base + static_cast<size_t>(pos);
        out.push_back(m.sound[ch * i]);
        out.push_back(m.sound[ch * i + ch - 1]);
        pos += step;
    }
    return out;
}

// The lines of a run's error output other than the reports of routines
// that are not written yet (the parts of the frame update still to come).
std::string OtherThanMissing(const std::string& err) {
    std::string rest;
    size_t at = 0;
    while (at < err.size()) {
        const size_t end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        if (line.rfind("not rewritten yet: ", 0) != 0) rest += line + "\n";
        at = end + 1;
    }
    return rest;
}

class MovieWavRun : public WavRunTest {
   protected:
    void SetUp() override {
        // The fixture is set up before any skip: its TearDown runs all the same.
        WavRunTest::SetUp();
        static const bool have_ffmpeg = mm::HaveFfmpeg();
        if (!have_ffmpeg) GTEST_SKIP() << "the ffmpeg command is needed to make test movies";
        Movie_Close();
        Movie_SetAllSkipped(false);
        rec_.copy_pixels = false;
    }
    void TearDown() override {
        Movie_Close();
        WavRunTest::TearDown();
    }
    RecordingHostGfx rec_;
};

TEST_F(MovieWavRun, TheWavOutputHoldsTheSoundtrackAtFullLevel) {
    struct Case {
        const char* what;
        u32 entry;
        const TestMovie* movie;
        u32 rate;
        u32 divider;  // the entry's
        u32 passes;   // the run: the movie, a few passes more
    };
    const Case cases[] = {
        {"30 fps, stereo 44100 Hz, divider 2", 3, &Movie30(), 44100, 2, 70},
        {"15 fps, mono 32000 Hz, divider 4", 5, &Movie15(), 32000, 4, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Mix_Reset();
        rec_.calls.clear();
        g_mix_dividers.clear();
        g_ended_in_pass = -1;
        g_flag_set_after_start = false;
        g_movie = static_cast<i32>(c.entry);
        const TestMovie& m = *c.movie;
        ASSERT_FALSE(m.sound.empty());
        ASSERT_TRUE(WriteFile(base_ / ("movie/" + std::string(kNames[c.entry]) + ".dat"), m.bytes));
        // Start-up's steps 18 and 19: the graphics layer, here on the
        // recording host, and the start-up video state (both screen buffers).
        testing::internal::CaptureStderr();  // the parts of start-up not written yet report themselves
        Gfx_Start(rec_.ops(), 640, 480);
        Video_Start();
        EXPECT_EQ(OtherThanMissing(testing::internal::GetCapturedStderr()), "");
        ASSERT_EQ(g_u32(kFrameDividerWord), kGameDivider);
        // The player has turned music and effects all the way down: the
        // movie's sound does not follow those options.
        g_set_u8(VSN_GS_ADDR(options) + kOptMusicVolume, 0);
        g_set_u8(VSN_GS_ADDR(options) + kOptEffectVolume, 0);

        OpenWav();

        // The real table but for the clock and the input devices: nobody
        // presses anything.
        FrameCalls calls = Frame_RealCalls();
        calls.clock_now = frame_rec::Now;
        calls.clock_frequency = frame_rec::Frequency;
        calls.wait_until = frame_rec::WaitUntil;
        calls.poll = frame_rec::Poll;
        calls.mix_frame = MixAndNote;
        EXPECT_EQ(OtherThanMissing(RunIntoWav(calls, c.passes, kShowsMovie)), "");
        Frame_SetCalls(&kRecordingCalls);

        // The movie played out within the run and gave the game its divider back.
        ASSERT_TRUE(g_flag_set_after_start);
        ASSERT_GT(g_ended_in_pass, 0);
        ASSERT_LT(g_ended_in_pass, static_cast<int>(c.passes) - 2);
        EXPECT_EQ(g_u32(kFrameDividerWord), kGameDivider);
        EXPECT_FALSE(Movie_GetView().open);

        // What each pass's present showed: nothing in the start pass, then
        // picture k in pass k (a new one every pass at the entry's divider),
        // the last one for one pass only, and nothing of the movie after.
        std::vector<u32> shown;
        u32 drawn = 0;
        for (const RecordedHostCall& h : rec_.calls) {
            if (h.kind == HostCall::Draw && h.has_texture && h.texture.handle == kMovieImageId)
                drawn = h.texture.version;
            if (h.kind != HostCall::Present) continue;
            shown.push_back(drawn);
            drawn = 0;
        }
        std::vector<u32> want_shown(c.passes, 0);
        for (u32 k = 1; k <= m.picture_count && k < c.passes; ++k) want_shown[k] = k;
        EXPECT_EQ(shown, want_shown);

        // Passes of the movie's divider from the start until the pass its end
        // step ran (the one before the task saw the flag clear), the game's after.
        ASSERT_EQ(g_mix_dividers.size(), c.passes);
        u64 frames_mixed = 0;
        for (u32 p = 0; p < c.passes; ++p) {
            const u32 want = p + 1 < static_cast<u32>(g_ended_in_pass) ? c.divider : kGameDivider;
            EXPECT_EQ(g_mix_dividers[p], want) << "pass " << p;
            frames_mixed += 44100u * g_mix_dividers[p] / 60u;
        }

        const std::vector<i16> wav = WavSamples();
        ASSERT_EQ(wav.size(), 2 * frames_mixed);

        // The soundtrack from the first frame of the start pass, at its own
        // level, then silence to the end of the file.
        const std::vector<i16> want = Soundtrack(m, c.rate);
        ASSERT_GT(want.size(), 2u * 80000u);
        ASSERT_LT(want.size(), wav.size());
        size_t wrong = 0, first_wrong = 0;
        for (size_t i = 0; i < wav.size(); ++i) {
            const i16 w = i < want.size() ? want[i] : 0;
            if (wav[i] != w && wrong++ == 0) first_wrong = i;
        }
        EXPECT_EQ(wrong, 0u) << "first at sample " << first_wrong;
        i32 peak_left = 0;
        for (size_t i = 0; i < want.size(); i += 2) peak_left = std::max(peak_left, std::abs(i32{wav[i]}));
        EXPECT_NEAR(peak_left, 0.4 * 32768, 0.03 * 32768) << "the tone's own level";
    }
}

}  // namespace
