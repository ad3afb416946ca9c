// The real frame loop played into a WAV file, as a run with VSN_WAV set: a
// base folder for the files the run reads, the mix of every pass going to the
// WAV output as start-up sends it there, a run of a given number of passes
// after a game task is started, and the samples the file then holds.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "guest/file_api.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "host/wav_sink.h"
#include "support/frame_fixture.h"
#include "support/temp_folder.h"

class WavRunTest : public FrameLoopTest {
   protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        Mix_Reset();
        ASSERT_FALSE(base_.path().empty());
        FileApi_SetBaseFolder(base_.path());
    }
    void TearDown() override {
        Wav_Finish();
        Mix_Reset();
        Disc_CloseAll();
        FileApi_SetBaseFolder(".");
        FrameLoopTest::TearDown();
    }

    // The recording table with the real sound tick, file tick, scheduler and
    // mix: the sound side of a pass, nothing drawn.
    static FrameCalls SoundCalls() {
        const FrameCalls& real = Frame_RealCalls();
        FrameCalls calls = kRecordingCalls;
        calls.snd_tick = real.snd_tick;
        calls.file_tick = real.file_tick;
        calls.schedule = real.schedule;
        calls.mix_frame = real.mix_frame;
        return calls;
    }

    // Start-up with VSN_WAV set: the configuration names the file in the base
    // folder, which is opened, and the mix goes to it at 44100 Hz.
    void OpenWav() {
        wav_path_ = base_ / "out.wav";
        Cfg().env.wav_set = true;
        Cfg().env.wav = wav_path_;
        ASSERT_TRUE(Wav_Open(wav_path_.c_str()));
        Mix_SetOutput(kWavRate, Wav_Sink);
    }

    // Starts task 0 at the routine `task` and runs the loop on `calls` under
    // VSN_FAST for `passes` passes, then finishes the WAV file. Returns what
    // the run wrote to the error stream; its traces are dropped.
    std::string RunIntoWav(const FrameCalls& calls, u32 passes, u32 task) {
        calls_ = calls;
        Frame_SetCalls(&calls_);
        Cfg().env.fast = true;
        Cfg().frame_limit = static_cast<i32>(passes);
        Task_Start(0, task);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Frame_Loop(nullptr), 0);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        Wav_Finish();
        return err;
    }

    // The interleaved stereo samples after the file's header; none (and a
    // failure) when the file is not a header and whole frames.
    std::vector<i16> WavSamples() const {
        const std::string out = ReadFile(wav_path_);
        if (out.size() < kWavHeaderSize || (out.size() - kWavHeaderSize) % 4 != 0) {
            ADD_FAILURE() << wav_path_ << " holds " << out.size() << " bytes";
            return {};
        }
        std::vector<i16> samples((out.size() - kWavHeaderSize) / 2);
        std::memcpy(samples.data(), out.data() + kWavHeaderSize, samples.size() * 2);
        return samples;
    }

    TempFolder base_;
    std::string wav_path_;

   private:
    FrameCalls calls_{};
};
