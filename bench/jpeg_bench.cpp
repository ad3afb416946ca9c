// Decoding one 320 x 240 room background: this decoder into the plate against
// libjpeg-turbo's decode of the same file to RGB with the float IDCT and fancy
// upsampling, its SIMD off and on, in the same run. BM_OursOverLibjpegSimd
// decodes with both in turn, picture by picture, and reports the ratio of the
// two times (a shared machine's drift moves both alike).
//
// libjpeg-turbo reads JSIMD_FORCENONE once per thread at the thread's first
// call, so each libjpeg benchmark runs its loop on a fresh thread started
// after the variable is set or cleared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "gfx/draw/jpeg_background.h"
#include "guest/memory.h"
#include "support/jpeg_maker.h"

namespace {

constexpr GuestAddr kSource = 0x1000000;

// The picture every benchmark decodes: a busy test picture at quality 85.
const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> jpeg = JpegEncode(MakeTestPicture(320, 240, 11), {.quality = 85});
    return jpeg;
}

void BM_Ours(benchmark::State& state) {
    Guest_Init();
    const std::vector<uint8_t>& jpeg = Picture();
    const u32 size = static_cast<u32>(jpeg.size());
    g_write(kSource, jpeg.data(), size);
    for (auto _ : state) {
        Bg_DecodeJpeg(kPictureBuffer, kSource, size, kBgModePixels15);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = size;
    state.SetItemsProcessed(state.iterations());
}

// Runs the decode loop on a new thread whose first libjpeg call sees the choice.
void RunLibjpeg(benchmark::State& state, bool simd) {
    const std::vector<uint8_t>& jpeg = Picture();
    JpegSetSimd(simd);
    std::thread worker([&] {
        RgbPicture out;
        JpegReferenceDecodeInto(jpeg, out);  // the thread's first call settles SIMD
        for (auto _ : state) {
            JpegReferenceDecodeInto(jpeg, out);
            benchmark::DoNotOptimize(out.rgb.data());
        }
    });
    worker.join();
    JpegSetSimd(false);
    state.SetItemsProcessed(state.iterations());
}

// Both decoders in turn on a thread whose libjpeg runs with SIMD; the time
// counted is ours. ratio: the median over the pairs of ours / libjpeg's.
void BM_OursOverLibjpegSimd(benchmark::State& state) {
    Guest_Init();
    const std::vector<uint8_t>& jpeg = Picture();
    const u32 size = static_cast<u32>(jpeg.size());
    g_write(kSource, jpeg.data(), size);
    JpegSetSimd(true);
    std::vector<double> ratios;
    double ours_total = 0, theirs_total = 0;
    std::thread worker([&] {
        using Clock = std::chrono::steady_clock;
        RgbPicture out;
        JpegReferenceDecodeInto(jpeg, out);  // the thread's first call settles SIMD
        for (auto _ : state) {
            const auto t0 = Clock::now();
            Bg_DecodeJpeg(kPictureBuffer, kSource, size, kBgModePixels15);
            benchmark::ClobberMemory();
            const auto t1 = Clock::now();
            JpegReferenceDecodeInto(jpeg, out);
            benchmark::DoNotOptimize(out.rgb.data());
            const auto t2 = Clock::now();
            const double ours = std::chrono::duration<double>(t1 - t0).count();
            const double theirs = std::chrono::duration<double>(t2 - t1).count();
            state.SetIterationTime(ours);
            ours_total += ours;
            theirs_total += theirs;
            ratios.push_back(ours / theirs);
        }
    });
    worker.join();
    JpegSetSimd(false);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(ratios.size() / 2), ratios.end());
        state.counters["ratio"] = ratios[ratios.size() / 2];
        state.counters["libjpeg_us"] = 1e6 * theirs_total / static_cast<double>(ratios.size());
    }
}

void BM_LibjpegFloatNoSimd(benchmark::State& state) { RunLibjpeg(state, false); }
void BM_LibjpegFloatSimd(benchmark::State& state) { RunLibjpeg(state, true); }

BENCHMARK(BM_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegFloatNoSimd)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegFloatSimd)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursOverLibjpegSimd)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
