// The mixer's per-pass cost in play (divider 2: 1470 frames at 44100 Hz) with
// 32 looping mono voices at different rates and 2 stereo music streams, and
// the cost of opening a 3-minute 128 kbit/s music image (it stalls a room
// entry).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "guest/memory.h"
#include "audio/mixer.h"
#include "support/audio_makers.h"

namespace {

namespace am = audio_makers;
constexpr GuestAddr kImageAt = 0x900000;

// A layer III image of a stereo tone, made by the ffmpeg command.
std::optional<std::vector<u8>> ToneMp3(u32 seconds) {
    const std::vector<i16> tone = am::TonePcm(44100, 2, 44100 * seconds, {440.0, 554.0}, 10000.0);
    return am::FfmpegEncode(am::PcmWav(tone, 44100, 2), am::Mp3Args(128));
}

// Opens an image placed in guest memory as a stream.
i32 OpenStream(const std::vector<u8>& image) {
    g_write(kImageAt, image.data(), static_cast<u32>(image.size()));
    return Strm_OpenMp3Image(kImageAt, static_cast<i32>(image.size()), 1);
}

void BM_MixFrame(benchmark::State& state) {
    Guest_Init();
    Mix_Reset();
    for (u32 k = 0; k < 32; ++k) {
        const u32 rate = 8000 + 1157 * k;  // 8000 .. 43867 Hz
        const std::vector<u8> wav = am::PcmWav(am::TonePcm(rate, 1, rate / 2 + 97 * k, {200.0 + 37 * k}, 8000), rate,
                                               1);
        g_write(kImageAt, wav.data(), static_cast<u32>(wav.size()));
        const i32 slot = Snd_LoadWavImage(kImageAt, static_cast<u32>(wav.size()), 0);
        Mix_SetVolume(slot, 60 + static_cast<i32>(k));
        Mix_SetPan(slot, static_cast<i32>(4 * k));
        Mix_Play(slot, k % 3 == 0 ? 0 : rate + 500 * k, 1);
    }
    const auto music = ToneMp3(5);
    if (!music) {
        state.SkipWithError("the ffmpeg command could not make the music image");
        return;
    }
    for (int k = 0; k < 2; ++k) {
        const i32 s = OpenStream(*music);
        Mix_StrmPlay(s);
        Mix_StrmSetVolume(s, 100);
    }
    for (auto _ : state) Mix_Frame(2);
    state.counters["frames"] = 1470;
    Mix_Reset();
}
BENCHMARK(BM_MixFrame)->Unit(benchmark::kMicrosecond);

void BM_OpenMp3ThreeMinutes(benchmark::State& state) {
    Guest_Init();
    Mix_Reset();
    const auto music = ToneMp3(180);
    if (!music) {
        state.SkipWithError("the ffmpeg command could not make the music image");
        return;
    }
    for (auto _ : state) {
        const i32 s = OpenStream(*music);
        benchmark::DoNotOptimize(Mix_StreamSlot(static_cast<u32>(s))->frames);
        Mix_StrmFree(s);
    }
    state.counters["image_KB"] = static_cast<double>(music->size()) / 1024.0;
    Mix_Reset();
}
BENCHMARK(BM_OpenMp3ThreeMinutes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
