// Decoding room backgrounds: this decoder into the plate against
// libjpeg-turbo's decode of the same file to RGB with the float IDCT and fancy
// upsampling, in the same run and on the same thread, so a shared machine's
// drift moves both alike.
//
// BM_RoomPictures runs the room picture set of tests/support/jpeg_maker (34
// pictures of 304 x 224 and 320 x 240, qualities 8 to 95) through two pairs:
// arg 0 is the program's build (its AVX2 kernels where the processor has
// AVX2) against libjpeg-turbo with all its SIMD; arg 1 is the SSE2 build
// (tests/gfx/draw/jpeg_sse2_build.cpp, as on a processor without AVX2)
// against libjpeg-turbo held to its SSE2 kernels (JSIMD_FORCESSE2). Each
// round decodes every picture ours, ours, theirs, theirs: the first of each
// two is cold (right after the other decoder, with the caches as it leaves
// them), the second warm. Times are the thread's CPU time. Per picture it
// prints the medians over the rounds of the paired ratios ours / theirs, and
// the counters give the summed ratio (median over the rounds of the set's
// summed times), the worst picture, and the load average at the start and end.
//
// BM_TinyPicture measures the fixed cost of a decode: a 23 x 17 picture,
// batches of 16 decodes of each in turn.
//
// libjpeg-turbo reads JSIMD_FORCENONE and JSIMD_FORCESSE2 once per thread at
// the thread's first call, so each libjpeg loop runs on a fresh thread
// started after the variables are set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "gfx/draw/jpeg_background.h"
#include "guest/memory.h"
#include "support/jpeg_maker.h"

// The decoder built without its AVX2 kernels (tests/gfx/draw/jpeg_sse2_build.cpp).
void Sse2Bg_DecodeJpeg(GuestAddr destination, GuestAddr source, u32 size, u32 mode) noexcept;

namespace {

constexpr GuestAddr kSource = 0x1000000;
// Room pictures lie one after another from kSource, each on a 128 KB step.
constexpr u32 kPictureStep = 0x20000;

// The picture of the single-picture benchmarks: a busy test picture at quality 85.
const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> jpeg = JpegEncode(MakeTestPicture(320, 240, 11), {.quality = 85});
    return jpeg;
}

// The calling thread's CPU time in seconds.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The one-minute load average, or -1 where it cannot be read.
double LoadAverage() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

using DecodeFn = void (*)(GuestAddr, GuestAddr, u32, u32) noexcept;

// One pair measured: our build and the libjpeg-turbo SIMD level it is set against.
struct Pairing {
    const char* name;
    DecodeFn ours;
    JpegSimd theirs;
};
const Pairing kPairings[] = {
    {"avx2", Bg_DecodeJpeg, JpegSimd::kAll},
    {"sse2", Sse2Bg_DecodeJpeg, JpegSimd::kSse2},
};

// Runs body on a new thread whose first libjpeg call sees the SIMD choice.
template <typename Body>
void OnLibjpegThread(JpegSimd simd, const std::vector<uint8_t>& first, Body&& body) {
    JpegSetSimd(simd);
    std::thread worker([&] {
        RgbPicture out;
        JpegReferenceDecodeInto(first, out);  // the thread's first call settles SIMD
        body(out);
    });
    worker.join();
    JpegSetSimd(JpegSimd::kOff);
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

// libjpeg-turbo alone on the picture, its SIMD off or on.
void RunLibjpeg(benchmark::State& state, JpegSimd simd) {
    const std::vector<uint8_t>& jpeg = Picture();
    OnLibjpegThread(simd, jpeg, [&](RgbPicture& out) {
        for (auto _ : state) {
            JpegReferenceDecodeInto(jpeg, out);
            benchmark::DoNotOptimize(out.rgb.data());
        }
    });
    state.SetItemsProcessed(state.iterations());
}

// Both decoders in turn on a thread whose libjpeg runs with SIMD; the time
// counted is ours. ratio: the median over the pairs of ours / libjpeg's.
void BM_OursOverLibjpegSimd(benchmark::State& state) {
    Guest_Init();
    const std::vector<uint8_t>& jpeg = Picture();
    const u32 size = static_cast<u32>(jpeg.size());
    g_write(kSource, jpeg.data(), size);
    std::vector<double> ratios;
    double theirs_total = 0;
    OnLibjpegThread(JpegSimd::kAll, jpeg, [&](RgbPicture& out) {
        using Clock = std::chrono::steady_clock;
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
            theirs_total += theirs;
            ratios.push_back(ours / theirs);
        }
    });
    if (!ratios.empty()) {
        state.counters["ratio"] = Median(ratios);
        state.counters["libjpeg_us"] = 1e6 * theirs_total / static_cast<double>(ratios.size());
    }
}

// The room picture set, cold and warm, against libjpeg-turbo (see the top).
void BM_RoomPictures(benchmark::State& state) {
    const Pairing& pairing = kPairings[state.range(0)];
    const double load_start = LoadAverage();
    Guest_Init();
    const std::vector<RoomSetPicture>& set = RoomPictureSet();
    const size_t n = set.size();
    for (size_t i = 0; i < n; ++i) {
        g_write(kSource + static_cast<u32>(i) * kPictureStep, set[i].jpeg.data(), static_cast<u32>(set[i].jpeg.size()));
    }
    // Per picture: the rounds' cold and warm times of each decoder.
    struct Times {
        std::vector<double> ours_cold, ours_warm, theirs_cold, theirs_warm;
    };
    std::vector<Times> times(n);
    std::vector<double> sum_cold, sum_warm;
    OnLibjpegThread(pairing.theirs, set[0].jpeg, [&](RgbPicture& out) {
        size_t round = 0;
        for (auto _ : state) {
            double ours_cold = 0, ours_warm = 0, theirs_cold = 0, theirs_warm = 0;
            for (size_t k = 0; k < n; ++k) {
                const size_t i = (k + round) % n;  // each round starts one picture further on
                const GuestAddr src = kSource + static_cast<u32>(i) * kPictureStep;
                const u32 size = static_cast<u32>(set[i].jpeg.size());
                double t[5];
                t[0] = ThreadSeconds();
                pairing.ours(kPictureBuffer, src, size, kBgModePixels15);
                benchmark::ClobberMemory();
                t[1] = ThreadSeconds();
                pairing.ours(kPictureBuffer, src, size, kBgModePixels15);
                benchmark::ClobberMemory();
                t[2] = ThreadSeconds();
                JpegReferenceDecodeInto(set[i].jpeg, out);
                benchmark::DoNotOptimize(out.rgb.data());
                t[3] = ThreadSeconds();
                JpegReferenceDecodeInto(set[i].jpeg, out);
                benchmark::DoNotOptimize(out.rgb.data());
                t[4] = ThreadSeconds();
                Times& p = times[i];
                p.ours_cold.push_back(t[1] - t[0]);
                p.ours_warm.push_back(t[2] - t[1]);
                p.theirs_cold.push_back(t[3] - t[2]);
                p.theirs_warm.push_back(t[4] - t[3]);
                ours_cold += t[1] - t[0];
                ours_warm += t[2] - t[1];
                theirs_cold += t[3] - t[2];
                theirs_warm += t[4] - t[3];
            }
            state.SetIterationTime(ours_cold);
            sum_cold.push_back(ours_cold / theirs_cold);
            sum_warm.push_back(ours_warm / theirs_warm);
            ++round;
        }
    });
    const double load_end = LoadAverage();
    std::printf("%s: %zu rounds, load average %.2f at the start, %.2f at the end\n", pairing.name, sum_cold.size(),
                load_start, load_end);
    std::printf("  %-28s %9s %9s %6s   %9s %9s %6s\n", "picture", "ours cold", "lib cold", "ratio", "ours warm",
                "lib warm", "ratio");
    double worst = 0;
    int over_09 = 0, over_10 = 0;
    for (size_t i = 0; i < n; ++i) {
        const Times& p = times[i];
        std::vector<double> cold, warm;
        for (size_t r = 0; r < p.ours_cold.size(); ++r) {
            cold.push_back(p.ours_cold[r] / p.theirs_cold[r]);
            warm.push_back(p.ours_warm[r] / p.theirs_warm[r]);
        }
        const double c = Median(cold), w = Median(warm);
        worst = std::max(worst, c);
        over_09 += c > 0.9;
        over_10 += c > 1.0;
        std::printf("  %-28s %7.1fus %7.1fus %6.3f   %7.1fus %7.1fus %6.3f\n", set[i].name.c_str(),
                    1e6 * Median(p.ours_cold), 1e6 * Median(p.theirs_cold), c, 1e6 * Median(p.ours_warm),
                    1e6 * Median(p.theirs_warm), w);
    }
    std::printf("  %-28s %30.3f %30.3f\n", "sum", Median(sum_cold), Median(sum_warm));
    std::fflush(stdout);
    state.counters["sum_cold"] = Median(sum_cold);
    state.counters["sum_warm"] = Median(sum_warm);
    state.counters["worst_cold"] = worst;
    state.counters["over_0.9"] = over_09;
    state.counters["over_1.0"] = over_10;
    state.counters["load_start"] = load_start;
    state.counters["load_end"] = load_end;
}

// The fixed cost: a 23 x 17 picture in batches of 16, each decoder in turn.
void BM_TinyPicture(benchmark::State& state) {
    constexpr int kBatch = 16;
    const Pairing& pairing = kPairings[state.range(0)];
    const double load_start = LoadAverage();
    Guest_Init();
    static const std::vector<uint8_t> jpeg = JpegEncode(MakeTestPicture(23, 17, 3), {.quality = 75});
    const u32 size = static_cast<u32>(jpeg.size());
    g_write(kSource, jpeg.data(), size);
    std::vector<double> ratios, ours_us, theirs_us;
    OnLibjpegThread(pairing.theirs, jpeg, [&](RgbPicture& out) {
        for (auto _ : state) {
            const double t0 = ThreadSeconds();
            for (int i = 0; i < kBatch; ++i) {
                pairing.ours(kPictureBuffer, kSource, size, kBgModePixels15);
                benchmark::ClobberMemory();
            }
            const double t1 = ThreadSeconds();
            for (int i = 0; i < kBatch; ++i) {
                JpegReferenceDecodeInto(jpeg, out);
                benchmark::DoNotOptimize(out.rgb.data());
            }
            const double t2 = ThreadSeconds();
            state.SetIterationTime((t1 - t0) / kBatch);
            ratios.push_back((t1 - t0) / (t2 - t1));
            ours_us.push_back(1e6 * (t1 - t0) / kBatch);
            theirs_us.push_back(1e6 * (t2 - t1) / kBatch);
        }
    });
    state.counters["ratio"] = Median(ratios);
    state.counters["ours_us"] = Median(ours_us);
    state.counters["libjpeg_us"] = Median(theirs_us);
    state.counters["load_start"] = load_start;
    state.counters["load_end"] = LoadAverage();
}

void BM_LibjpegFloatNoSimd(benchmark::State& state) { RunLibjpeg(state, JpegSimd::kOff); }
void BM_LibjpegFloatSimd(benchmark::State& state) { RunLibjpeg(state, JpegSimd::kAll); }

BENCHMARK(BM_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegFloatNoSimd)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibjpegFloatSimd)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursOverLibjpegSimd)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Arg 0: the program's build against libjpeg-turbo's full SIMD; arg 1: the SSE2 build against its SSE2.
BENCHMARK(BM_RoomPictures)->Arg(0)->Arg(1)->Iterations(41)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyPicture)->Arg(0)->Arg(1)->Iterations(2001)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
