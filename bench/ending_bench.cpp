// The per-frame pieces of the ending scenes: the third scene's key-frame
// animation over a full 462-vertex model (vertices and normals), and the
// first scene's scrolling strip into the packet area (no walk).
#include <benchmark/benchmark.h>

#include "frontend/ending_scenes.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "state/screen_buffer.h"

namespace {

void SetUp() {
    Guest_Init();
    Image_Load();
    for (u32 k = 0; k < kEnd3KeyCount; ++k)
        for (u32 i = 0; i < kEnd3KeyStride / 2; ++i) {
            g_set_i16(kEnd3VertexFrames + kEnd3KeyStride * k + 2 * i, static_cast<i16>(37 * i + 911 * k));
            g_set_i16(kEnd3NormalFrames + kEnd3KeyStride * k + 2 * i, static_cast<i16>(-53 * i + 301 * k));
        }
    g_set_u8(kEnd3Model + kModelTriplesByte, 154);
}

void BM_End3Anim(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        End3_Anim(kEnd3Work);
        benchmark::DoNotOptimize(g_u32(kEnd3Vertices));
    }
}
BENCHMARK(BM_End3Anim);

void BM_End1Strip(benchmark::State& state) {
    SetUp();
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    for (auto _ : state) {
        g_set_u32(kPacketPointerWord, kPacketArea0);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        End1_Ground(kEnd1Work);
    }
}
BENCHMARK(BM_End1Strip);

}  // namespace

BENCHMARK_MAIN();
