// A tone through a real run: a game task loads a stereo tone into a mixer
// voice and plays it at a level and a pan off centre, then moves the pan to
// the other side; the frame loop's real sound tick, file tick, scheduler and
// mixer play it into the WAV output that VSN_WAV chooses. Every sample of the
// file is checked against the level, pan and gain laws worked out here in
// double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "guest/heap.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound_fixture.h"
#include "support/wav_run_fixture.h"

namespace {

using namespace sound_test;

constexpr u32 kPlaysTone = 0x4DD7A0;  // a test task routine of its own id
constexpr u32 kToneRate = 22050;
constexpr u32 kToneFrames = 3500;  // 7000 output frames: the tone ends in pass 4
constexpr i32 kLevel = 100;
constexpr i32 kPanFirst = 72;      // right of centre
constexpr i32 kPanLater = 48;      // left of centre
constexpr u32 kPanMovesAfter = 3;  // passes the task sleeps before it moves the pan
constexpr u32 kPasses = 8;
constexpr u32 kFramesPerPass = 1470;  // 44100 Hz at divider 2

// What the task did, for the checks.
GuestAddr g_tone_at = 0;
u32 g_tone_bytes = 0;
i32 g_voice = -2;
int g_played_in_pass = -1;
int g_pan_moved_in_pass = -1;

// A game task that loads the tone into a voice, sets its level and pan and
// plays it once; a few passes later it moves the pan, then it waits.
u32 PlaysTone(u32) {
    g_played_in_pass = static_cast<int>(Frame_Number());
    g_voice = Snd_LoadWavImage(g_tone_at, g_tone_bytes, 0);
    Mix_SetVolume(g_voice, kLevel);
    Mix_SetPan(g_voice, kPanFirst);
    Mix_Play(g_voice, 0, 0);
    Task_Sleep(kPanMovesAfter);
    g_pan_moved_in_pass = static_cast<int>(Frame_Number());
    Mix_SetPan(g_voice, kPanLater);
    for (;;) Task_Sleep(1);
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_tone_run, RoutineEntry{kPlaysTone, PlaysTone, "Test_PlaysTone"});

// ---- the laws, in double precision ----

// Effect level 0..127 to hundredths of a decibel: -30 dB at 0, 0 at 127.
i32 ModelVolume(i32 level) { return static_cast<i32>(std::trunc(level * 0.007874016 * 3000.0 - 3000.0)); }
// Pan 0..128 to hundredths of a decibel of balance, 64 centre.
i32 ModelPan(i32 pan) { return static_cast<i32>(std::trunc(pan / 64.0 * 10000.0 - 10000.0)); }

struct Gains {
    f64 left, right;
};
// The base gain from the volume; the side away from the pan lowered by it.
Gains ModelGains(i32 volume, i32 pan) {
    const f64 base = std::pow(10.0, volume / 2000.0);
    Gains g{base, base};
    if (pan > 0) g.left = base * std::pow(10.0, -pan / 2000.0);
    if (pan < 0) g.right = base * std::pow(10.0, pan / 2000.0);
    return g;
}

// Whether a mixed sample is the exact product truncated toward zero. The
// mixer keeps gains and sums in single precision, so within 0.01 of a whole
// number either neighbour is right.
bool TruncatedProduct(i16 got, f64 exact) {
    constexpr f64 kSlack = 0.01;
    return got == static_cast<i16>(std::trunc(exact - kSlack)) || got == static_cast<i16>(std::trunc(exact + kSlack));
}

class ToneRun : public WavRunTest {
   protected:
    void SetUp() override {
        WavRunTest::SetUp();
        SetOptions(1, 15, 15);
        g_voice = -2;
        g_played_in_pass = g_pan_moved_in_pass = -1;
    }
};

TEST_F(ToneRun, TheWavOutputHoldsTheToneAtItsLevelAndPan) {
    // 440 Hz on the left, 660 Hz on the right, in a heap block as game data is.
    const std::vector<i16> pcm = audio_makers::TonePcm(kToneRate, 2, kToneFrames, {440.0, 660.0}, 20000.0);
    const std::vector<u8> wav = audio_makers::PcmWav(pcm, kToneRate, 2);
    g_tone_bytes = static_cast<u32>(wav.size());
    g_tone_at = Crt_malloc(g_tone_bytes);
    ASSERT_NE(g_tone_at, 0u);
    g_write(g_tone_at, wav.data(), g_tone_bytes);

    OpenWav();
    EXPECT_EQ(RunIntoWav(SoundCalls(), kPasses, kPlaysTone), "");

    ASSERT_EQ(g_played_in_pass, 0);
    ASSERT_EQ(g_pan_moved_in_pass, static_cast<int>(kPanMovesAfter));
    ASSERT_GE(g_voice, 1);
    const SoundSlot* slot = Mix_VoiceSlot(static_cast<u32>(g_voice));
    EXPECT_EQ(slot->volume, ModelVolume(kLevel));
    EXPECT_EQ(slot->pan, ModelPan(kPanLater));
    EXPECT_TRUE(slot->allocated) << "a voice that ran out keeps its sound";
    EXPECT_FALSE(slot->playing);

    const std::vector<i16> frames = WavSamples();
    ASSERT_EQ(frames.size(), 2u * kPasses * kFramesPerPass);

    // Each 22050 Hz frame twice at 44100 Hz from the first frame of pass 0,
    // right of centre until the pass the pan moves in, then left of it;
    // silence after the tone.
    const Gains first = ModelGains(ModelVolume(kLevel), ModelPan(kPanFirst));
    const Gains later = ModelGains(ModelVolume(kLevel), ModelPan(kPanLater));
    ASSERT_GT(first.right, 3 * first.left);
    ASSERT_GT(later.left, 3 * later.right);
    const u32 moved_at = kPanMovesAfter * kFramesPerPass;
    u32 wrong = 0;
    for (u32 k = 0; k < frames.size() / 2; ++k) {
        const Gains& g = k < moved_at ? first : later;
        const bool sounding = k < 2 * kToneFrames;
        const f64 want_l = sounding ? pcm[2 * (k / 2)] * g.left : 0.0;
        const f64 want_r = sounding ? pcm[2 * (k / 2) + 1] * g.right : 0.0;
        const bool ok = TruncatedProduct(frames[2 * k], want_l) && TruncatedProduct(frames[2 * k + 1], want_r);
        if (!ok && ++wrong <= 5)
            ADD_FAILURE() << "frame " << k << ": " << frames[2 * k] << ", " << frames[2 * k + 1] << " for " << want_l
                          << ", " << want_r;
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
