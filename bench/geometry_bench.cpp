// The geometry library's hot paths: the scene drawer's inner loop (one
// triangle: load, gte_rtpt and three Gte_NormalColor) and the part-matrix step
// (RotMatrix and MulMatrix0 per body part).
#include <benchmark/benchmark.h>

#include <random>

#include "gfx/core/geometry.h"
#include "guest/data_image.h"
#include "guest/memory.h"

namespace {

constexpr GuestAddr kMatrix = 0x900000;
constexpr GuestAddr kAngles = 0x900040;
constexpr GuestAddr kColor = 0x900050;
constexpr GuestAddr kOut = 0x900060;
constexpr GuestAddr kVertices = 0x910000;  // triangles of three ShortVectors
constexpr GuestAddr kNormals = 0x930000;
// Must stay a power of two, because the triangle loop wraps its index with kTriangles - 1 as a
// mask. At 24 bytes a triangle the vertices end at 0x916000, below kNormals.
constexpr u32 kTriangles = 1024;

// A fresh guest machine with a camera, lights and a model's worth of
// triangles around the view.
void SetUpScene() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    SetGeomOffset(160, 120);
    SetGeomScreen(320);
    const i16 angles[3] = {300, 1200, -77};
    g_write(kAngles, angles, 6);
    RotMatrix(kAngles, kMatrix);
    const i32 t[3] = {120, -300, 3000};
    // The translation follows nine 16-bit elements, 18 bytes padded to 20, and must be in place
    // before SetTransMatrix reads the matrix.
    g_write(kMatrix + 20, t, 12);
    SetRotMatrix(kMatrix);
    SetTransMatrix(kMatrix);
    SetLightMatrix(kMatrix);
    SetColorMatrix(kMatrix);
    SetBackColor(40, 40, 48);
    const u8 color[3] = {128, 110, 96};
    g_write(kColor, color, 3);
    // The fixed seed gives every run the same triangles, so timings stay comparable.
    std::mt19937 rng(3);
    for (u32 i = 0; i < kTriangles * 3; ++i) {
        for (u32 k = 0; k < 3; ++k) {
            // The remainder turns signed before the subtraction, so 0 to 4000 becomes -2000 to
            // 2000 with no unsigned wrap.
            g_set_i16(kVertices + 8 * i + 2 * k, static_cast<i16>(static_cast<i32>(rng() % 4001) - 2000));
            g_set_i16(kNormals + 8 * i + 2 * k, static_cast<i16>(static_cast<i32>(rng() % 8193) - 4096));
        }
    }
}

void BM_TriangleRtptAndThreeNormalColours(benchmark::State& state) {
    SetUpScene();
    u32 i = 0;
    for (auto _ : state) {
        const GuestAddr v = kVertices + 24 * i;
        const GuestAddr n = kNormals + 24 * i;
        gte_ldv3c(v);
        gte_rtpt();
        Gte_NormalColor(n, kColor, kOut);
        Gte_NormalColor(n + 8, kColor, kOut + 4);
        Gte_NormalColor(n + 16, kColor, kOut + 8);
        // Index 1023 is followed by 0, which keeps both reads inside the filled tables.
        i = (i + 1) & (kTriangles - 1);
    }
    // Only the last triangle's screen points are stored, outside the timed loop.
    gte_stsxy3c(kOut + 16);
    benchmark::DoNotOptimize(g_u32(kOut + 16));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriangleRtptAndThreeNormalColours);

void BM_PartRotMatrixAndMulMatrix0(benchmark::State& state) {
    SetUpScene();
    constexpr GuestAddr kPart = kMatrix + 0x40;
    constexpr GuestAddr kView = kMatrix + 0x80;
    i16 a = 0;
    for (auto _ : state) {
        g_set_i16(kAngles, a);
        // The narrowing wraps large products: a = 11100 gives 33300, stored as -32236.
        g_set_i16(kAngles + 2, static_cast<i16>(3 * a));
        g_set_i16(kAngles + 4, static_cast<i16>(-a));
        RotMatrix(kAngles, kPart);
        MulMatrix0(kMatrix, kPart, kView);
        // The step is odd, so a takes all 65536 values before one repeats; 32745 is followed by
        // -32754.
        a = static_cast<i16>(a + 37);
    }
    benchmark::DoNotOptimize(g_u32(kView));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartRotMatrixAndMulMatrix0);

}  // namespace

BENCHMARK_MAIN();
