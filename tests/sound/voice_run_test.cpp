// A spoken line through a real run: a game task asks for it, the frame
// loop's real sound tick, file API, scheduler and mixer play it, and the WAV
// output that VSN_WAV chooses receives it; the line is released within 30
// passes of its end.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound_fixture.h"
#include "support/wav_run_fixture.h"

namespace {

using namespace sound_test;

constexpr u32 kSpeaks = 0x4DD784;  // a test task routine of its own id
constexpr i32 kLine = 7;
constexpr u32 kSpeechFrames = 3000;  // 22050 Hz: 6000 output frames, four passes at divider 2

int g_spoke_in_pass = -1;

// A game task that asks for line 7 as a cut-scene does, then waits.
u32 Speaks(u32) {
    g_spoke_in_pass = static_cast<int>(Frame_Number());
    Voice_Play(1, kLine);
    for (;;) Task_Sleep(1);
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_voice_run, RoutineEntry{kSpeaks, Speaks, "Test_Speaks"});

// Flag (2,0) and voice slot 0 at the end of each pass, seen from the message
// flush (the frame update's last step).
std::vector<bool> g_loaded_after_pass;
void WatchLine() noexcept { g_loaded_after_pass.push_back(Flag_Check(kVoiceGroup, kVoiceBit) != 0); }

class VoiceRun : public WavRunTest {
   protected:
    void SetUp() override {
        WavRunTest::SetUp();
        SetOptions(1, 15, 15);
        g_fixes_on = 1;
        g_loaded_after_pass.clear();
        g_spoke_in_pass = -1;
    }
};

TEST_F(VoiceRun, ASpokenLineIsHeardInTheWavOutputAndReleasedAfterItEnds) {
    const std::vector<i16> pcm = audio_makers::TonePcm(22050, 1, kSpeechFrames, {300.0}, 9000.0);
    std::filesystem::create_directory(base_ / "Speech");
    ASSERT_TRUE(audio_makers::WriteFile(base_ / "Speech/0007.DAT", audio_makers::PcmWav(pcm, 22050, 1)));

    OpenWav();
    FrameCalls calls = SoundCalls();
    calls.msg_flush = WatchLine;
    const std::string err = RunIntoWav(calls, 60, kSpeaks);
    EXPECT_EQ(err.find("Speech"), std::string::npos) << err;

    ASSERT_EQ(g_spoke_in_pass, 0);
    const std::vector<i16> frames = WavSamples();
    ASSERT_EQ(frames.size(), 2u * 60u * 1470u);

    // The line plays from the first frame of pass 0, each 22050 Hz sample
    // twice at 44100 Hz, centred, at the level of type 1 (120), then silence.
    const f32 gain = static_cast<f32>(std::pow(10.0, EffectVolumeFor(120) / 2000.0));
    u32 wrong = 0;
    for (u32 k = 0; k < frames.size() / 2; ++k) {
        const i16 want = k < 2 * kSpeechFrames ? static_cast<i16>(static_cast<f32>(pcm[k / 2]) * gain) : 0;
        wrong += frames[2 * k] != want || frames[2 * k + 1] != want;
    }
    EXPECT_EQ(wrong, 0u);

    // Loaded in pass 0 (after that pass's tick); the line ends in pass 4
    // (frames 5880..6000) and the tick of pass 30, its thirtieth frame
    // counted, finds it over and releases it.
    ASSERT_EQ(g_loaded_after_pass.size(), 60u);
    for (u32 p = 0; p < 60; ++p) EXPECT_EQ(g_loaded_after_pass[p], p < 30) << p;
    EXPECT_FALSE(Mix_VoiceSlot(0)->allocated);
}

}  // namespace
