// The mixer against a double-precision model of its laws: levels, pans and
// gains, nearest-sample mixing, clipping, the per-pass frame count, the slot
// rules and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/mixer_fixture.h"

// WAV images are described with designated initializers that name only what
// differs from the canonical file; the other members keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace sound_test;
using audio_makers::TonePcm;

// ---- the model -------------------------------------------------------------

struct Gains {
    double l, r;
};

// Gain law in double precision: 10^(volume/2000), the far side of the pan
// lowered by 10^(-|pan|/2000); -10000 on either is silence.
Gains ModelGains(int volume, int pan) {
    const double base = volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0);
    Gains g{base, base};
    if (pan > 0) g.l = pan >= 10000 ? 0.0 : base * std::pow(10.0, -pan / 2000.0);
    if (pan < 0) g.r = pan <= -10000 ? 0.0 : base * std::pow(10.0, pan / 2000.0);
    return g;
}

int ClampInt(double v, int lo, int hi) {
    const double t = std::trunc(v);
    return t < lo ? lo : t > hi ? hi : static_cast<int>(t);
}
int ModelEffectVolume(int v) { return ClampInt(v / 127.0 * 3000.0 - 3000.0, -10000, 0); }
int ModelStreamVolume(int v) { return ClampInt(v / 127.0 * 10000.0 - 10000.0, -10000, 0); }
int ModelPan(int p) { return ClampInt(p / 64.0 * 10000.0 - 10000.0, -10000, 10000); }

// One voice of the model: its samples, how it plays and where it stands.
struct ModelVoice {
    std::vector<i16> pcm;
    u32 channels;
    u32 rate;  // the rate it plays at
    bool loop;
    Gains g;
    double pos = 0.0;
    bool playing = true;
};

// Nearest-sample mixing of n output frames in double precision, then the
// clamp and truncation to s16.
std::vector<i16> ModelMix(std::vector<ModelVoice>& voices, u32 out_rate, u32 n) {
    std::vector<double> acc(2 * static_cast<size_t>(n), 0.0);
    for (ModelVoice& v : voices) {
        const u32 frames = static_cast<u32>(v.pcm.size() / v.channels);
        const double step = static_cast<double>(v.rate) / out_rate;
        for (u32 k = 0; k < n && v.playing; ++k) {
            while (v.pos >= frames) {
                if (!v.loop) {
                    v.playing = false;
                    break;
                }
                v.pos -= frames;
            }
            if (!v.playing) break;
            const size_t i = static_cast<size_t>(v.pos);
            const double l = v.channels == 1 ? v.pcm[i] : v.pcm[2 * i];
            const double r = v.channels == 1 ? v.pcm[i] : v.pcm[2 * i + 1];
            acc[2 * k] += l * v.g.l;
            acc[2 * k + 1] += r * v.g.r;
            v.pos += step;
        }
    }
    std::vector<i16> out(acc.size());
    for (size_t k = 0; k < acc.size(); ++k) out[k] = static_cast<i16>(ClampInt(acc[k], -32768, 32767));
    return out;
}

// ---- levels and gains ------------------------------------------------------

class MixerLaws : public MixerTest {};

TEST_F(MixerLaws, LevelsMapToHundredthsOfADecibel) {
    const i32 s = LoadWav(MonoWav({1, 2, 3}, 22050));
    ASSERT_EQ(s, 1);
    PutImage(audio_makers::BuildWav({}));
    const i32 strm = Strm_OpenMp3Image(kImageAt, 0, 0);  // an empty stream slot
    ASSERT_EQ(strm, 0);
    struct Case {
        i32 level;
        i32 effect, stream, pan;
    };
    const Case cases[] = {
        {127, 0, 0, 9843},  {0, -3000, -10000, -10000}, {64, -1488, -4960, 0}, {96, -732, -2440, 5000},
        {128, 0, 0, 10000}, {1, -2976, -9921, -9843},   {500, 0, 0, 10000},    {-500, -10000, -10000, -10000},
    };
    for (const Case& c : cases) {
        Mix_SetVolume(s, c.level);
        Mix_SetPan(s, c.level);
        Mix_StrmSetVolume(strm, c.level);
        EXPECT_EQ(Mix_VoiceSlot(s)->volume, c.effect) << "effect level " << c.level;
        EXPECT_EQ(Mix_VoiceSlot(s)->pan, c.pan) << "pan " << c.level;
        EXPECT_EQ(Mix_StreamSlot(strm)->volume, c.stream) << "stream level " << c.level;
    }
    // Every level of the game's range agrees with the exact mapping.
    for (i32 v = 0; v <= 128; ++v) {
        Mix_SetVolume(s, v);
        Mix_SetPan(s, v);
        Mix_StrmSetVolume(strm, v);
        EXPECT_EQ(Mix_VoiceSlot(s)->volume, ModelEffectVolume(v)) << v;
        EXPECT_EQ(Mix_VoiceSlot(s)->pan, ModelPan(v)) << v;
        EXPECT_EQ(Mix_StreamSlot(strm)->volume, ModelStreamVolume(v)) << v;
    }
}

TEST_F(MixerLaws, GainsFollowTheDecibelLaw) {
    const i32 s = LoadWav(MonoWav({1, 2, 3}, 22050));
    EXPECT_EQ(Mix_VoiceSlot(s)->gain_left, 1.0f);  // fresh slot: volume 0, pan 0
    EXPECT_EQ(Mix_VoiceSlot(s)->gain_right, 1.0f);
    struct Case {
        i32 level, pan;
    };
    const Case cases[] = {{127, 128}, {127, 0},   {127, 64}, {127, 96}, {0, 64},  {0, 1},
                          {50, 30},   {100, 127}, {1, 127},  {127, 65}, {127, 63}};
    for (const Case& c : cases) {
        Mix_SetVolume(s, c.level);
        Mix_SetPan(s, c.pan);
        const Gains g = ModelGains(ModelEffectVolume(c.level), ModelPan(c.pan));
        const SoundSlot* slot = Mix_VoiceSlot(s);
        EXPECT_NEAR(slot->gain_left, g.l, 1e-6 * g.l + 1e-12) << c.level << "/" << c.pan;
        EXPECT_NEAR(slot->gain_right, g.r, 1e-6 * g.r + 1e-12) << c.level << "/" << c.pan;
    }
    // The named points: full right, full left, half right, level 0.
    Mix_SetVolume(s, 127);
    Mix_SetPan(s, 128);
    EXPECT_EQ(Mix_VoiceSlot(s)->gain_left, 0.0f);
    EXPECT_EQ(Mix_VoiceSlot(s)->gain_right, 1.0f);
    Mix_SetPan(s, 0);
    EXPECT_EQ(Mix_VoiceSlot(s)->gain_left, 1.0f);
    EXPECT_EQ(Mix_VoiceSlot(s)->gain_right, 0.0f);
    Mix_SetPan(s, 96);
    EXPECT_NEAR(Mix_VoiceSlot(s)->gain_left, std::pow(10.0, -2.5), 1e-8);
    Mix_SetPan(s, 64);
    Mix_SetVolume(s, 0);
    EXPECT_NEAR(Mix_VoiceSlot(s)->gain_left, 0.0316228, 1e-6);  // -30 dB, still audible
    EXPECT_NEAR(Mix_VoiceSlot(s)->gain_right, 0.0316228, 1e-6);

    PutImage(audio_makers::BuildWav({}));
    const i32 strm = Strm_OpenMp3Image(kImageAt, 0, 0);
    Mix_StrmSetVolume(strm, 0);
    EXPECT_EQ(Mix_StreamSlot(strm)->gain_left, 0.0f);  // stream level 0 is silence
    EXPECT_EQ(Mix_StreamSlot(strm)->gain_right, 0.0f);
}

// ---- mixing ----------------------------------------------------------------

class MixerMixing : public MixerTest {};

TEST_F(MixerMixing, ManyVoicesMatchTheModelPassAfterPass) {
    Mix_SetOutput(44100, RecordSink);
    struct Voice {
        u32 rate, channels, frames, play_rate;
        bool loop;
        i32 level, pan;
        std::vector<double> freq;
        double amp;
    };
    const Voice voices[] = {
        {22050, 1, 3000, 0, true, 127, 64, {440}, 12000},
        {11025, 1, 2000, 0, false, 90, 20, {300}, 20000},
        {44100, 2, 5000, 0, true, 127, 100, {500, 700}, 15000},
        {22050, 1, 1234, 32000, true, 40, 128, {1000}, 30000},
        {8000, 2, 900, 48000, false, 127, 0, {220, 330}, 25000},
        {44100, 1, 700, 0, true, 127, 64, {50}, 32000},          // loud: the sum clips
        {44100, 1, 3, 200000, true, 127, 64, {1000}, 9000},      // wraps more than once a frame
        {22050, 2, 20000, 0, false, 127, 64, {123, 321}, 7000},  // does not end in these passes
        {11025, 1, 100, 1, true, 127, 30, {70}, 20000},          // 1 Hz: a tiny step
        {32000, 1, 1470, 0, false, 127, 64, {900}, 5000},        // ends in the middle of a pass
        {48000, 2, 4410, 0, true, 110, 90, {1200, 1300}, 9000},
    };
    std::vector<ModelVoice> model;
    std::vector<i32> slots;
    for (const Voice& v : voices) {
        const std::vector<i16> pcm = TonePcm(v.rate, v.channels, v.frames, v.freq, v.amp);
        const i32 slot = LoadWav(audio_makers::PcmWav(pcm, v.rate, static_cast<u16>(v.channels)));
        ASSERT_GT(slot, 0);
        slots.push_back(slot);
        Mix_SetVolume(slot, v.level);
        Mix_SetPan(slot, v.pan);
        Mix_Play(slot, v.play_rate, v.loop);
        model.push_back({pcm, v.channels, v.play_rate ? v.play_rate : v.rate, v.loop,
                         ModelGains(ModelEffectVolume(v.level), ModelPan(v.pan))});
    }
    const u32 passes = 6;
    for (u32 p = 0; p < passes; ++p) Mix_Frame(2);
    const std::vector<i16> want = ModelMix(model, 44100, passes * 1470);
    ASSERT_EQ(g_sink_log.frames.size(), want.size());
    int worst = 0;
    size_t clipped = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        worst = std::max(worst, std::abs(g_sink_log.frames[k] - want[k]));
        clipped += want[k] == 32767 || want[k] == -32768;
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(clipped, 0u);  // the scenario does reach the clamp
    // Each position went through the same additions as in the model.
    for (size_t j = 0; j < model.size(); ++j) {
        EXPECT_EQ(Mix_VoiceSlot(static_cast<u32>(slots[j]))->position, model[j].pos) << j;
        EXPECT_EQ(Mix_IsPlaying(slots[j]), model[j].playing ? 1 : 0) << j;
    }
    // The voices without loop have ended, the looping ones play on.
    EXPECT_EQ(Mix_IsPlaying(2), 0);
    EXPECT_EQ(Mix_IsPlaying(5), 0);
    EXPECT_EQ(Mix_IsPlaying(1), 1);
    EXPECT_TRUE(Mix_VoiceSlot(2)->allocated);  // an ended voice keeps its sound
}

TEST_F(MixerMixing, NearestSampleWithoutInterpolation) {
    // A mono voice at 22050 Hz mixed at 44100 Hz: every sample twice.
    const i32 a = LoadWav(MonoWav({100, -200, 300, -400}, 22050));
    Mix_Play(a, 0, 0);
    std::vector<i16> out(2 * 10);
    Mix_Run(out.data(), 10);
    const std::vector<i16> twice = {100, 100, 100,  100,  -200, -200, -200, -200, 300, 300,
                                    300, 300, -400, -400, -400, -400, 0,    0,    0,   0};
    EXPECT_EQ(out, twice);
    EXPECT_EQ(Mix_IsPlaying(a), 0);

    // A looping voice of 10 frames at step 3 reads 0, 3, 6, 9, 2, 5, 8, 1, ...
    Mix_Free(a);
    std::vector<i16> ramp(10);
    for (int i = 0; i < 10; ++i) ramp[i] = static_cast<i16>(100 * i);
    const i32 b = LoadWav(MonoWav(ramp, 44100));
    Mix_Play(b, 3 * 44100, 1);
    std::vector<i16> loop(2 * 11);
    Mix_Run(loop.data(), 11);
    const int order[] = {0, 3, 6, 9, 2, 5, 8, 1, 4, 7, 0};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(loop[2 * k], 100 * order[k]) << k;
    EXPECT_EQ(Mix_IsPlaying(b), 1);
}

// Adds fixed values into the mix so the conversion can be seen exactly.
const std::vector<f32> kHookValues = {40000.0f, -40000.7f, 123.9f,    -123.9f, 32767.9f, -32768.9f, 0.99f,
                                      -0.99f,   32767.0f,  -32768.0f, 1e9f,    -1e9f,    32766.99f};
std::vector<u32> g_hook_calls;
std::vector<f32> g_hook_seen;
void AddValuesHook(f32* mix, u32 frames) {
    g_hook_calls.push_back(frames);
    g_hook_seen.assign(mix, mix + 2 * static_cast<size_t>(frames));
    for (u32 k = 0; k < 2 * frames; ++k) mix[k] += kHookValues[k % kHookValues.size()];
}

TEST_F(MixerMixing, CaptureHookAddsIntoTheFloatMixAndTheResultIsClampedAndTruncated) {
    g_hook_calls.clear();
    Mix_SetCapture(AddValuesHook);
    std::vector<i16> out(2 * 4);
    Mix_Run(out.data(), 4);
    EXPECT_EQ(out, (std::vector<i16>{32767, -32768, 123, -123, 32767, -32768, 0, 0}));
    // Every value in every position of the converted block (eight at a time
    // and the tail) follows the same rule.
    std::vector<i16> odd(2 * 29);
    Mix_Run(odd.data(), 29);
    for (size_t k = 0; k < odd.size(); ++k)
        EXPECT_EQ(odd[k], ClampInt(kHookValues[k % kHookValues.size()], -32768, 32767)) << k;

    // Two loud voices sum past the top and clip; the hook sees their sum.
    Mix_SetCapture(nullptr);
    const i32 a = LoadWav(MonoWav({30000, -30000}, 44100));
    const i32 b = LoadWav(MonoWav({30000, -30000}, 44100));
    Mix_Play(a, 0, 1);
    Mix_Play(b, 0, 1);
    Mix_Run(out.data(), 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);

    // More than 8192 frames are mixed in pieces of at most 8192.
    g_hook_calls.clear();
    Mix_SetCapture(AddValuesHook);
    Mix_SetVolume(b, 0);
    std::vector<i16> big(2 * 10000);
    Mix_Run(big.data(), 10000);
    EXPECT_EQ(g_hook_calls, (std::vector<u32>{8192, 1808}));
    ASSERT_EQ(g_hook_seen.size(), 2u * 1808);
    const f32 quiet = static_cast<f32>(std::pow(10.0, -1.5));
    EXPECT_FLOAT_EQ(g_hook_seen[0], 30000.0f + 30000.0f * quiet);  // frame 8192 reads sample 0
    EXPECT_FLOAT_EQ(g_hook_seen[2], -30000.0f - 30000.0f * quiet);
}

TEST_F(MixerMixing, EmptySlotStopsAndSilentSlotsAddNothing) {
    const i32 none = LoadWav(audio_makers::BuildWav({.has_data = false}));
    ASSERT_GT(none, 0);
    Mix_Play(none, 0, 1);
    EXPECT_EQ(Mix_IsPlaying(none), 1);
    std::vector<i16> out(2 * 8);
    Mix_Run(out.data(), 8);
    EXPECT_EQ(Mix_IsPlaying(none), 0);  // 0 frames: stops in the first pass
    EXPECT_EQ(out, std::vector<i16>(16, 0));
}

// ---- per-pass frame count --------------------------------------------------

TEST_F(MixerMixing, FramePassLengthCarriesTheFraction) {
    struct Case {
        u32 rate, divider;
        std::vector<u32> blocks;
    };
    const Case cases[] = {
        {44100, 2, {1470, 1470, 1470}},
        {44100, 1, {735, 735}},
        {44100, 0, {735, 735}},
        {22050, 1, {367, 368, 367, 368}},
        {44100, 12, {8192, 8192}},  // 8820 owed each pass: capped, the rest not carried
        {0, 2, {1470}},             // rate 0 means 44100
    };
    for (const Case& c : cases) {
        Mix_Reset();
        g_sink_log = {};
        Mix_SetOutput(c.rate, RecordSink);
        for (size_t k = 0; k < c.blocks.size(); ++k) Mix_Frame(c.divider);
        EXPECT_EQ(g_sink_log.blocks, c.blocks) << c.rate << " Hz, divider " << c.divider;
    }
    Mix_Reset();
    EXPECT_EQ(Mix_Rate(), 44100u);
}

TEST_F(MixerMixing, WithoutSinkTheMixRunsAndIsDiscarded) {
    const i32 a = LoadWav(MonoWav(std::vector<i16>(1000, 5), 44100));
    Mix_Play(a, 0, 0);
    Mix_Frame(2);  // 1470 frames: the 1000-frame voice ends
    EXPECT_EQ(Mix_IsPlaying(a), 0);
}

// ---- slots -----------------------------------------------------------------

class MixerSlots : public MixerTest {};

TEST_F(MixerSlots, VoiceOverTakesSlotZeroAndBanksFillTheRest) {
    EXPECT_EQ(LoadWav(MonoWav({1, 2, 3}, 22050), 1), 0);
    Mix_Play(0, 0, 0);
    EXPECT_EQ(LoadWav(MonoWav({1, 2, 3, 4, 5}, 11025), 1), 0);  // replaces the line playing
    EXPECT_EQ(Mix_VoiceSlot(0)->frames, 5u);
    EXPECT_EQ(Mix_VoiceSlot(0)->rate, 11025u);
    EXPECT_EQ(Mix_IsPlaying(0), 0);

    const std::vector<u8> wav = MonoWav({7, 8}, 22050);
    PutImage(wav);
    for (i32 k = 1; k < 1024; ++k) ASSERT_EQ(Snd_LoadWavImage(kImageAt, static_cast<u32>(wav.size()), 0), k);
    EXPECT_EQ(Snd_LoadWavImage(kImageAt, static_cast<u32>(wav.size()), 0), -1);  // the 1024th sample
    Mix_Free(517);
    EXPECT_EQ(Snd_LoadWavImage(kImageAt, static_cast<u32>(wav.size()), 0), 517);
    EXPECT_EQ(Mix_VoiceBytes(), 1023u * 2 * 2 + 5 * 2);

    // 16 stream slots, then none.
    for (i32 k = 0; k < 16; ++k) ASSERT_EQ(Strm_OpenMp3Image(kImageAt, 0, 0), k);
    EXPECT_EQ(Strm_OpenMp3Image(kImageAt, 0, 0), -1);
    Mix_StrmFree(3);
    EXPECT_EQ(Strm_OpenMp3Image(kImageAt, 0, 1), 3);
    EXPECT_EQ(Mix_StreamSlot(3)->loop, 1);
}

TEST_F(MixerSlots, OutOfRangeAndFreeSlotsAreIgnored) {
    const i32 a = LoadWav(MonoWav({1, 2, 3}, 22050));
    const SoundSlot before = *Mix_VoiceSlot(a);
    for (i32 bad : {-1, 1024, 5000, static_cast<i32>(0x80000000u)}) {
        Mix_Play(bad, 1000, 1);
        Mix_SetVolume(bad, 3);
        Mix_SetPan(bad, 3);
        Mix_Stop(bad);
        Mix_Free(bad);
        Mix_Pause(bad);
        Mix_Resume(bad);
        EXPECT_EQ(Mix_IsPlaying(bad), 0);
    }
    for (i32 bad : {-1, 16, 1024}) {
        Mix_StrmPlay(bad);
        Mix_StrmStop(bad);
        Mix_StrmSetVolume(bad, 3);
        Mix_StrmFree(bad);
        Mix_StrmPause(bad);
        Mix_StrmResume(bad);
    }
    EXPECT_EQ(std::memcmp(&before, Mix_VoiceSlot(a), sizeof before), 0);
    // A free slot stays free and silent.
    Mix_Play(9, 22050, 1);
    Mix_SetVolume(9, 10);
    Mix_StrmPlay(4);
    EXPECT_EQ(Mix_IsPlaying(9), 0);
    EXPECT_FALSE(Mix_VoiceSlot(9)->allocated);
    EXPECT_EQ(Mix_VoiceSlot(9)->volume, 0);
    EXPECT_FALSE(Mix_StreamSlot(4)->playing);
}

TEST_F(MixerSlots, PlayPauseResumeAndStop) {
    const i32 a = LoadWav(MonoWav(std::vector<i16>(100, 9), 22050));
    Mix_Play(a, 30000, 1);
    EXPECT_EQ(Mix_VoiceSlot(a)->play_rate, 30000u);
    Mix_Play(a, 0, 0);  // 0 keeps the play rate
    EXPECT_EQ(Mix_VoiceSlot(a)->play_rate, 30000u);
    EXPECT_EQ(Mix_VoiceSlot(a)->loop, 0);
    Mix_Play(a, 0, 7);
    EXPECT_EQ(Mix_VoiceSlot(a)->loop, 1);

    std::vector<i16> out(2 * 20);
    Mix_Run(out.data(), 20);
    const f64 pos = Mix_VoiceSlot(a)->position;
    EXPECT_GT(pos, 0.0);
    Mix_Resume(a);  // not paused: nothing
    EXPECT_EQ(Mix_VoiceSlot(a)->paused, 0);
    Mix_Pause(a);
    EXPECT_EQ(Mix_IsPlaying(a), 0);
    EXPECT_EQ(Mix_VoiceSlot(a)->paused, 1);
    Mix_Run(out.data(), 20);
    EXPECT_EQ(Mix_VoiceSlot(a)->position, pos);  // a paused voice does not advance
    Mix_Resume(a);
    EXPECT_EQ(Mix_IsPlaying(a), 1);
    EXPECT_EQ(Mix_VoiceSlot(a)->position, pos);
    Mix_Stop(a);
    Mix_Pause(a);  // not playing: no pause recorded
    EXPECT_EQ(Mix_VoiceSlot(a)->paused, 0);
    Mix_Resume(a);
    EXPECT_EQ(Mix_IsPlaying(a), 0);
    Mix_Pause(a);
    Mix_Play(a, 0, 0);  // restarts from the beginning and forgets the pause
    EXPECT_EQ(Mix_VoiceSlot(a)->position, 0.0);
    Mix_Free(a);
    EXPECT_FALSE(Mix_VoiceSlot(a)->allocated);
    EXPECT_EQ(Mix_VoiceSlot(a)->samples, nullptr);
    EXPECT_EQ(Mix_VoiceBytes(), 0u);
}

// ---- log -------------------------------------------------------------------

TEST_F(MixerSlots, LogLinesOnlyWhenSwitchedOn) {
    const i32 a = LoadWav(MonoWav({1, 2, 3}, 22050));
    PutImage(audio_makers::BuildWav({}));
    const i32 strm = Strm_OpenMp3Image(kImageAt, 0, 0);
    const auto logged = [&](bool on) {
        Mix_SetLog(on);
        testing::internal::CaptureStderr();
        Mix_Play(a, 11025, 5);
        Mix_SetVolume(a, 100);
        Mix_Play(77, 1, 1);    // free: no line
        Mix_SetVolume(77, 1);  // free: no line
        Mix_StrmPlay(-1);      // logged before any check
        Mix_StrmPlay(strm);
        Mix_StrmSetVolume(strm, 64);
        Mix_StrmSetVolume(9, 64);  // free: no line
        PutImage(audio_makers::BuildWav({}));
        Strm_OpenMp3Image(kImageAt, 123, 2);
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(logged(false), "");
    EXPECT_EQ(logged(true),
              "snd 1 play freq 11025 loop 5 (3 frames at 22050)\n"
              "snd 1 volume 100 (-637)\n"
              "strm 4294967295 play\n"
              "strm 0 play\n"
              "strm 0 volume 64 (-4960)\n"
              "strm 2 open 123 bytes: 0 frames at 44100 loop 2\n");
}

}  // namespace
