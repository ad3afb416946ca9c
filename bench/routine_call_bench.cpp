// Calls by routine id over a routine table of full size.
#include <benchmark/benchmark.h>

#include <vector>

#include "guest/routines.h"

namespace {

u32 Echo(u32 a) { return a; }

// A table of the game's size, 2774 entries, from routines at ids no game
// routine takes (odd ids, which game routines never have).
struct FillTable {
    std::vector<RoutineEntry> entries;
    FillTable() {
        for (u32 k = 0; k < 2774; ++k) entries.push_back({0x401001 + 8 * k, Echo, "Bench_Echo"});
    }
};
FillTable g_fill;
const RoutineTableReg g_reg("zz_bench", g_fill.entries.data(), g_fill.entries.size());

void BM_RoutineCall(benchmark::State& state) {
    const size_t n = g_fill.entries.size();
    size_t i = 0;
    u32 sum = 0;
    for (auto _ : state) {
        sum += RoutineCall(g_fill.entries[i].id, static_cast<u32>(i));
        i = (i + 97) % n;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["table"] = static_cast<double>(Routine_All().size());
}
BENCHMARK(BM_RoutineCall);

// The same native routine through a plain function pointer taken from a table
// in the same order, for comparison: what a call costs without the lookup.
void BM_FunctionPointerCall(benchmark::State& state) {
    const size_t n = g_fill.entries.size();
    std::vector<RoutineFn> fns;
    for (const RoutineEntry& e : g_fill.entries) fns.push_back(e.fn);
    size_t i = 0;
    u32 sum = 0;
    for (auto _ : state) {
        RoutineFn fn = fns[i];
        benchmark::DoNotOptimize(fn);
        sum += fn(static_cast<u32>(i));
        i = (i + 97) % n;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FunctionPointerCall);

}  // namespace

BENCHMARK_MAIN();
