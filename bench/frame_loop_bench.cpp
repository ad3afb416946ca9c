// One whole pass of the frame loop with four sleeping tasks and nothing
// drawn, under VSN_FAST (no pacing): the frame update with its ordering-table
// clears and scheduler, the stuck hash, the end of frame and the traces.
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/config.h"
#include "host/frame_loop.h"
#include "frontend/video_start.h"

namespace {

constexpr u32 kBenchSleeper = 0x4DD6F4;  // a test id, outside the band

u32 Bench_Sleeper(u32) {
    for (;;) Task_Sleep(1);
}
VSN_ROUTINE_TABLE(zz_bench_frame_loop, RoutineEntry{kBenchSleeper, Bench_Sleeper, "Bench_FrameSleeper"});

void BM_FramePass(benchmark::State& state) {
    bench::FreshGuest();
    Host_ConfigForStartup().env.fast = true;
    g_set_u32(0x87DDF8, 0x87DE20);
    Video_Start();
    Task_EndAll();
    for (int n = 0; n < kTaskCount; ++n) Task_Start(n, kBenchSleeper);
    Frame_LoopRestart();
    Frame_Pass();  // the first pass prints its traces and the missing routines once
    for (auto _ : state)
        if (!Frame_Pass()) state.SkipWithError("the loop ended");
    Task_EndAll();
}
BENCHMARK(BM_FramePass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
