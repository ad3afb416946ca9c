// The texture cache: Tex_Bind of a cached 8-bit page (a hit: the lookup and
// SetTexture), and a miss that converts a whole 256 x 256 8-bit page into a
// new device texture.
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "gfx/device/walker.h"
#include "gfx/device/device.h"
#include "gfx/device/texture_cache.h"
#include "gfx/core/vram.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"

namespace {

constexpr u32 kPage = 5;
constexpr u32 kTpage8 = (1u << 7) | kPage;
constexpr u32 kClut = (480u << 6) | 0;

// A fresh machine with the device on no host, video memory full of texels
// and the whole page as the texture window.
void Start() {
    bench::FreshGuest();
    Gfx_Start(nullptr, 640, 480);
    for (u32 i = 0; i < kVramBytes / 2; ++i) g_set_u16(kVram + 2 * i, static_cast<u16>(i * 2654435761u >> 7));
    const GfxRect full{0, 0, 256, 256};
    g_write(kWalkerTexWindow, &full, sizeof full);
}

// The bound texture is the fourth entry of its page (three other CLUTs first).
void BM_TexBindHit8Bit(benchmark::State& state) {
    Start();
    for (u32 i = 1; i <= 3; ++i) Tex_Bind(kTpage8, kClut + i);
    Tex_Bind(kTpage8, kClut);
    for (auto _ : state) benchmark::DoNotOptimize(Tex_Bind(kTpage8, kClut));
}
BENCHMARK(BM_TexBindHit8Bit);

// Each pass makes the texture anew: surface, conversion of 65,536 texels
// through the palette, copy into the surface; the page is released after it.
void BM_TexBindMiss8Bit(benchmark::State& state) {
    Start();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tex_Bind(kTpage8, kClut));
        Tex_ReleaseOver(64 * kPage, 0, 64, 256);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_TexBindMiss8Bit);

}  // namespace

BENCHMARK_MAIN();
