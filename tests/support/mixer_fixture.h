// A fresh guest machine and a fresh mixer for each sound test, with helpers
// that place WAV images in guest memory and record what the sink receives.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "guest/memory.h"
#include "audio/mixer.h"
#include "support/audio_makers.h"
#include "support/guest_machine.h"

namespace sound_test {

inline constexpr GuestAddr kImageAt = 0x900000;  // where test images are put

// Everything the sink received: the frames and the size of each block.
struct SinkLog {
    std::vector<i16> frames;
    std::vector<u32> blocks;
};
inline SinkLog g_sink_log;
inline void RecordSink(const i16* frames, u32 count) {
    g_sink_log.frames.insert(g_sink_log.frames.end(), frames, frames + 2 * static_cast<size_t>(count));
    g_sink_log.blocks.push_back(count);
}

// Copies an image into guest memory at an address.
inline void PutImage(const std::vector<u8>& bytes, GuestAddr at = kImageAt) {
    g_write(at, bytes.data(), static_cast<u32>(bytes.size()));
}

// Loads a WAV image placed at kImageAt with its own length as the limit.
inline i32 LoadWav(const std::vector<u8>& bytes, i32 voice = 0) {
    PutImage(bytes);
    return Snd_LoadWavImage(kImageAt, static_cast<u32>(bytes.size()), voice);
}

// A mono 16-bit WAV image of the given samples.
inline std::vector<u8> MonoWav(const std::vector<i16>& pcm, u32 rate) { return audio_makers::PcmWav(pcm, rate, 1); }

class MixerTest : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        Mix_Reset();
        g_sink_log = {};
    }
    void TearDown() override { Mix_Reset(); }
};

}  // namespace sound_test
