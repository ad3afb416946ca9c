// The audio device over SDL's dummy and disk drivers: start-up with and
// without sound, the sink's 200 ms queue limit, and the failure paths.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/audio.h"
#include "support/mixer_fixture.h"

namespace {

using namespace sound_test;

class AudioDevice : public MixerTest {
   protected:
    void TearDown() override {
        Audio_Stop();
        unsetenv("SDL_DISKAUDIOFILE");
        MixerTest::TearDown();
    }
};

TEST_F(AudioDevice, OpensTheDefaultDeviceAndFeedsTheMixerThroughTheQueue) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Mix_SetOutput(22050, RecordSink);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Audio_Start(false));
    Mix_SetOutput(44100, Audio_Sink);  // as start-up does once the device is open
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const SDL_AudioDeviceID dev = Audio_Device();
    ASSERT_NE(dev, 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(dev), SDL_AUDIO_PLAYING);
    EXPECT_EQ(Mix_Rate(), 44100u);

    // The mixer's pass now goes to the device queue, not the old sink.
    Mix_Frame(2);
    EXPECT_TRUE(g_sink_log.blocks.empty());
    EXPECT_GT(SDL_GetQueuedAudioSize(dev), 0u);

    // Blocks are queued only while at most 35280 bytes wait: pushed far
    // faster than the device plays, the queue stops one block past it.
    const std::vector<i16> block(2 * 1470, 100);
    for (int k = 0; k < 200; ++k) {
        Audio_Sink(block.data(), 1470);
        ASSERT_LE(SDL_GetQueuedAudioSize(dev), 35280u + 1470 * 4) << k;
    }
    EXPECT_GT(SDL_GetQueuedAudioSize(dev), 35280u - 2 * 1470 * 4);
}

TEST_F(AudioDevice, MuteOpensNothing) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Mix_SetOutput(22050, RecordSink);
    EXPECT_FALSE(Audio_Start(true));
    EXPECT_EQ(Audio_Device(), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(Mix_Rate(), 22050u);  // the mixer keeps its sink
    Mix_Frame(1);
    EXPECT_EQ(g_sink_log.blocks.size(), 1u);
}

TEST_F(AudioDevice, NoAudioSubsystemMeansSilentPlayWithoutAMessage) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Audio_Start(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Audio_Device(), 0u);
    Audio_Sink(std::vector<i16>(8).data(), 4);  // no device: dropped
}

TEST_F(AudioDevice, ADeviceThatCannotOpenIsReportedAndPlayIsSilent) {
    // The disk driver writes to a file; a folder that does not exist makes
    // the device fail to open.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/vsn/audio.raw", 1);
    Mix_SetOutput(22050, RecordSink);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Audio_Start(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("SDL audio: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(Audio_Device(), 0u);
    EXPECT_EQ(Mix_Rate(), 22050u);
}

}  // namespace
