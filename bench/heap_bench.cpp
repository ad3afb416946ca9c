// The guest heap: an allocate/free cycle on a heap that holds 1,000 live blocks.
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"

namespace {

// A fresh heap with 1,000 live blocks of 16 to 1,024 bytes.
void FillHeap() {
    bench::FreshGuest();
    for (u32 k = 0; k < 1000; ++k) Crt_malloc(16 + (k * 37) % 1009);
}

// The free block lies after the live ones: every allocation walks all 1,000 headers.
void BM_HeapAllocFree1000Live(benchmark::State& state) {
    FillHeap();
    for (auto _ : state) {
        const GuestAddr a = Crt_malloc(static_cast<u32>(state.range(0)));
        benchmark::DoNotOptimize(a);
        Crt_free(a);
    }
}
BENCHMARK(BM_HeapAllocFree1000Live)->Arg(64)->Arg(256 << 10);

// A hole near the start: first fit stops early.
void BM_HeapAllocFreeHoleFirst(benchmark::State& state) {
    FillHeap();
    Crt_free(kHeapFirst + 4 + 16 + 4);  // the second block, 53 bytes rounded to 64
    for (auto _ : state) {
        const GuestAddr a = Crt_malloc(48);
        benchmark::DoNotOptimize(a);
        Crt_free(a);
    }
}
BENCHMARK(BM_HeapAllocFreeHoleFirst);

}  // namespace

BENCHMARK_MAIN();
