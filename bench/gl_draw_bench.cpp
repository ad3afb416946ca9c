// One frame of 2,000 textured, fogged triangles through the back end's draw
// operation at scale 1, then present: frames and draws per second on the
// offscreen driver (Mesa llvmpipe).
#include <benchmark/benchmark.h>

#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "guest/types.h"
#include "platform/host_gfx.h"
#include "platform/window.h"

namespace {

constexpr u32 kTriangles = 2000;

// Triangles of about 24 pixels spread over the picture, each with its own
// fog value, like the small polygons of a model.
std::vector<TlVertex> MakeTriangles() {
    std::vector<TlVertex> v;
    v.reserve(kTriangles * 3);
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (u32 i = 0; i < kTriangles; ++i) {
        const f32 x = static_cast<f32>(next() % 600), y = static_cast<f32>(next() % 440);
        const f32 z = 0.1f + static_cast<f32>(next() % 800) / 1000.0f;
        const u32 fog = (next() & 0xFF) << 24;
        const u32 c = 0xFF808080;
        v.push_back({x, y, z, 1.0f / z, c, fog, 0.0f, 0.0f});
        v.push_back({x + 24, y + 4, z, 1.0f / z, c, fog, 1.0f, 0.0f});
        v.push_back({x + 6, y + 24, z, 1.0f / z, c, fog, 0.0f, 1.0f});
    }
    return v;
}

void BM_GlDrawFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const HostGfxOps* gl = Platform_Init(640, 480, 1, 0);
    if (gl == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const std::vector<TlVertex> tris = MakeTriangles();
    std::vector<u16> texels(64 * 64);
    for (u32 i = 0; i < texels.size(); ++i) texels[i] = static_cast<u16>(0x8000 | (i * 37));
    const HostTexture tex{7, 0, 64, 64, 2, 128, texels.data()};
    HostDrawState s{};
    s.depth_test = 1;
    s.depth_write = 1;
    s.depth_func = 4;
    s.fog = 1;
    s.fog_color = 0x304050;
    s.modulate2x = 1;
    s.linear_filter = 1;
    s.alpha_test = 1;
    s.alpha_func = 5;
    s.alpha_ref = 8;
    u64 frames = 0;
    for (auto _ : state) {
        gl->clear(1, 1, 0);
        for (u32 i = 0; i < kTriangles; ++i) gl->draw(kPrimTriangleList, &tris[3 * i], 3, &s, &tex);
        gl->present();
        glFinish();  // count the rendering, not just the queuing
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(frames * kTriangles),
                                                   benchmark::Counter::kIsRate);
    Platform_Shutdown();
}
BENCHMARK(BM_GlDrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
