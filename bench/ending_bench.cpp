// The per-frame pieces of the ending scenes: the third scene's key-frame
// animation over a full 462-vertex model (vertices and normals), and the
// first scene's scrolling strip, and one pass of each scene task with
// 166-triple models, all into the packet area (no walk).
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
    // Scene 2's flyers hold still on a 4 x 3 grid about 3000 units in front
    // of the camera, where the models' polygons are a few pixels across and
    // the turned-away half is culled.
    for (u32 k = 0; k < kEnd2Flyers; ++k)
        for (u32 f = 0; f < kEnd2Frames; ++f) {
            const GuestAddr t = kEnd2Tracks + kEnd2TrackStride * k + 6 * f;
            g_set_i16(t, static_cast<i16>(static_cast<i32>(k % 4) * 900 - 1350));
            g_set_i16(t + 2, static_cast<i16>(static_cast<i32>(k / 4) * 900 - 900));
            g_set_i16(t + 4, 12000);
        }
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

// A model of 166 triples (498 vertices around the origin, each triple a
// small triangle) with 166 triangles and 83 quads at `header`; its lists live in a block of its own. The normals
// point in directions that vary from vertex to vertex, as a real model's do.
// With `closed`, every second polygon is wound the other way: about half of
// a closed model faces away from the camera and is culled, which is what
// lets scene 2's 24 draws of such a model fit the packet area (with every
// polygon facing the camera the area fills part-way through the pass and the
// later draws would build no packets at all).
void MakeModel(GuestAddr header, GuestAddr block, bool closed) {
    const GuestAddr verts = block, norms = block + 0x1000, tris = block + 0x2000, quads = block + 0x3000;
    for (u32 v = 0; v < 498; ++v) {
        // Triple j is a small triangle at point j of a 13 x 13 grid.
        const i32 j = static_cast<i32>(v / 3), k = static_cast<i32>(v % 3);
        g_set_i16(verts + 8 * v, static_cast<i16>(j % 13 * 70 - 440 + (k == 1 ? 50 : 0)));
        g_set_i16(verts + 8 * v + 2, static_cast<i16>(j / 13 * 70 - 440 + (k == 2 ? 50 : 0)));
        g_set_i16(verts + 8 * v + 4, static_cast<i16>(v % 7 * 10));
        g_set_i16(norms + 8 * v, static_cast<i16>(static_cast<i32>(v * 37 % 41) * 100 - 2000));
        g_set_i16(norms + 8 * v + 2, static_cast<i16>(static_cast<i32>(v * 53 % 43) * 90 - 1900));
        g_set_i16(norms + 8 * v + 4, static_cast<i16>(-3000 - static_cast<i32>(v % 11) * 90));
    }
    for (u32 t = 0; t < 166; ++t) {
        const bool away = closed && (t & 1) != 0;
        for (u32 k = 0; k < 3; ++k) g_set_u16(tris + 12 * t + 2 * k, static_cast<u16>(3 * t + (away ? 2 - k : k)));
    }
    for (u32 q = 0; q < 83; ++q) {
        const bool away = closed && (q & 1) != 0;
        static constexpr u32 kBack[4] = {0, 2, 1, 3};
        for (u32 k = 0; k < 4; ++k) g_set_u16(quads + 16 * q + 2 * k, static_cast<u16>(6 * q + (away ? kBack[k] : k)));
    }
    g_set_u32(header, verts);
    g_set_u32(header + 4, norms);
    g_set_u8(header + kSceneMesh + 7, 166);
    g_set_u32(header + kSceneMesh + 8, tris);
    g_set_u32(header + kSceneMesh + 12, quads);
    g_set_u16(header + kSceneMesh + 0x10, 166);
    g_set_u16(header + kSceneMesh + 0x12, 83);
}

void Frame() {
    g_set_u32(kPacketPointerWord, kPacketArea0);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
}

template <u32 (*Init)(u32), u32 (*Run)(u32)>
void ScenePass(benchmark::State& state, GuestAddr work) {
    SetUp();
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    u32 n = 0;
    for (GuestAddr h : {0x625800u, 0x629D94u, 0x62963Cu, 0x62995Cu, 0x628994u, 0x62B570u})
        MakeModel(h, 0x900000 + 0x4000 * n++, false);
    MakeModel(0x600480, 0x940000, true);
    MakeModel(0x600000, 0x950000, true);  // scene 2's second model and scene 3's creature
    Frame();
    Init(work);
    for (auto _ : state) {
        Frame();
        Run(work);
    }
    // A pass that ran out of packet space would measure less than the work.
    if (g_u32(kPacketPointerWord) + 0x400 > kPacketArea0 + kPacketAreaSize) state.SkipWithError("packet area full");
    state.counters["packet_bytes"] = g_u32(kPacketPointerWord) - kPacketArea0;
}

void BM_End1Pass(benchmark::State& state) { ScenePass<End1_Init, End1_Run>(state, kEnd1Work); }
void BM_End2Pass(benchmark::State& state) { ScenePass<End2_Init, End2_Run>(state, kEnd2Work); }
void BM_End3Pass(benchmark::State& state) { ScenePass<End3_Init, End3_Run>(state, kEnd3Work); }
BENCHMARK(BM_End1Pass);
BENCHMARK(BM_End2Pass);
BENCHMARK(BM_End3Pass);

}  // namespace

BENCHMARK_MAIN();
