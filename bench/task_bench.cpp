// Task switching: one sleep/resume round trip of a task through the scheduler,
// and the bare fiber switch under it.
#include <benchmark/benchmark.h>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "platform/fiber.h"

namespace {

constexpr u32 kBenchSleeper = 0x4DD6F0;  // a test id, outside the band

u32 Bench_Sleeper(u32) {
    for (;;) Task_Sleep(1);
}
VSN_ROUTINE_TABLE(zz_bench_tasks, RoutineEntry{kBenchSleeper, Bench_Sleeper, "Bench_Sleeper"});

// One scheduler pass with task 0 asleep for one pass: the pass resumes it, it
// sleeps again and control comes back (tasks 1 to 3 are free).
void BM_TaskSleepResume(benchmark::State& state) {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Task_EndAll();
    Task_Start(0, kBenchSleeper);
    Task_Schedule();  // the first run, up to its first sleep
    for (auto _ : state) Task_Schedule();
    Task_EndAll();
}
BENCHMARK(BM_TaskSleepResume);

Fiber* g_main = nullptr;
void Bouncer(void*) {
    for (;;) Fiber_Switch(g_main);
}

// Main fiber -> fiber -> main fiber.
void BM_FiberSwitchRoundTrip(benchmark::State& state) {
    g_main = Fiber_ConvertThread();
    Fiber* f = Fiber_Create(0x40000, Bouncer, nullptr);
    for (auto _ : state) Fiber_Switch(f);
    Fiber_Delete(f);
}
BENCHMARK(BM_FiberSwitchRoundTrip);

}  // namespace

BENCHMARK_MAIN();
