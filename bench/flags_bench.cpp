// Game flag tests and the game's random step, each called many times per frame.
#include <benchmark/benchmark.h>

#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/runtime.h"

namespace {

void FreshMachine() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
}

// Flag_Check over every group, bits spread across their words.
void BM_FlagCheck(benchmark::State& state) {
    FreshMachine();
    constexpr u32 kBits[kFlagGroups] = {32, 32, 64, 32, 64, 128, 256, 32, 64, 128, 256, 128};
    for (u32 g = 0; g < kFlagGroups; ++g)
        for (u32 b = 0; b < kBits[g]; b += 3) Flag_Set(g, b, 1);
    u32 g = 0, b = 0, sum = 0;
    for (auto _ : state) {
        sum += Flag_Check(g, b);
        b = (b + 7) & 31;
        g = g == kFlagGroups - 1 ? 0 : g + 1;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FlagCheck);

void BM_FlagSet(benchmark::State& state) {
    FreshMachine();
    u32 b = 0;
    for (auto _ : state) {
        Flag_Set(6, b, b & 1);
        b = (b + 13) & 255;
    }
}
BENCHMARK(BM_FlagSet);

void BM_Rand8(benchmark::State& state) {
    FreshMachine();
    u32 sum = 0;
    for (auto _ : state) sum += Rand8();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Rand8);

}  // namespace

BENCHMARK_MAIN();
