// The walk of one frame of 3,000 mixed packets (polygons of every kind, some
// fogged or semi-transparent, lines, tiles, sprites, glyphs and mode packets)
// spread over a 1024-slot scene table:
//   - into a host whose draw does nothing: the walker and device alone;
//   - into the recording host of the tests (which copies every draw's
//     vertices, states and texture record);
//   - into the real back end on the offscreen driver (Mesa llvmpipe) at
//     scale 1, with the present that ends the frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_guest.h"
#include "gfx/device/device.h"
#include "gfx/device/fog.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/present.h"
#include "gfx/device/walker.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "null_host.h"
#include "platform/gl_backend.h"
#include "platform/window.h"
#include "support/recording_host_gfx.h"

namespace {

constexpr u32 kPackets = 3000;
constexpr GuestAddr kTable = 0x87BC00;
constexpr GuestAddr kList = 0x600000;

u32 g_seed = 1;
u32 Next() {
    g_seed = g_seed * 1103515245u + 12345u;
    return (g_seed >> 8) & 0xFFFF;
}
f32 Coord(u32 range) { return static_cast<f32>(Next() % range); }
PacketXyz Xyz(f32 x, f32 y, f32 z) { return PacketXyz{x, y, z}; }

// One packet of kind k at a random place, 6 to 20 drawing units wide.
template <typename T>
GuestAddr Emit(GuestAddr& at, const T& p) {
    const GuestAddr a = at;
    g_write(a, &p, sizeof p);
    at += (sizeof p + 3) & ~3u;
    return a;
}

GuestAddr MakePacket(GuestAddr& at, u32 k) {
    const f32 x = Coord(300), y = Coord(220), s = 6 + Coord(14), z = 0.1f + Coord(80) / 100.0f;
    const u8 semi = (Next() & 3) == 0 ? kCodeSemi : 0;
    const u16 tpage = static_cast<u16>((Next() & 1 ? kTpageFog : 0) | ((Next() & 3) << 5) | (k & 15));
    const PrimHead h{0, 0x60, 0x70, 0x80, 0};
    auto head = [&](u8 code) {
        PrimHead r = h;
        r.code = static_cast<u8>(code | semi);
        return r;
    };
    switch (k % 10) {
        case 0:
        case 1:
            return Emit(at, PolyFT4{head(kCodePolyFT4),
                                    Xyz(x, y, z),
                                    {0, 0},
                                    0x7C00,
                                    Xyz(x + s, y, z),
                                    {31, 0},
                                    tpage,
                                    Xyz(x, y + s, z),
                                    {0, 31},
                                    0,
                                    Xyz(x + s, y + s, z),
                                    {31, 31},
                                    0});
        case 2:
            return Emit(at, PolyGT3{head(kCodePolyGT3),
                                    Xyz(x, y, z),
                                    {0, 0},
                                    0x7C00,
                                    {0x40, 0x50, 0x60, 0},
                                    Xyz(x + s, y, z),
                                    {31, 0},
                                    tpage,
                                    {0x70, 0x80, 0x90, 0},
                                    Xyz(x, y + s, z),
                                    {0, 31},
                                    0});
        case 3: return Emit(at, PolyF3{head(kCodePolyF3), Xyz(x, y, z), Xyz(x + s, y, z), Xyz(x, y + s, z)});
        case 4:
            return Emit(at, PolyG4{head(kCodePolyG4),
                                   Xyz(x, y, z),
                                   {1, 2, 3, 0},
                                   Xyz(x + s, y, z),
                                   {4, 5, 6, 0},
                                   Xyz(x, y + s, z),
                                   {7, 8, 9, 0},
                                   Xyz(x + s, y + s, z)});
        case 5: return Emit(at, LineF2{head(kCodeLineF2), Xyz(x, y, z), Xyz(x + s, y + s, z)});
        case 6:
            return Emit(at, TilePacket{head(kCodeTile), Xyz(x, y, 0.01f), static_cast<i16>(s), static_cast<i16>(s)});
        case 7:
            return Emit(at, SpritePacket{head(kCodeSprite), Xyz(x, y, 0.01f), 16, 16, 0x7C00, static_cast<i16>(s),
                                         static_cast<i16>(s)});
        case 8:
            return Emit(at, GlyphQuadPacket{head(kCodeGlyphQuad),
                                            {{x, y, 0, 0, 0x7DCC},
                                             {x + 7, y, 14, 0, static_cast<u16>(k % 64)},
                                             {x, y + 7, 0, 14, 0},
                                             {x + 7, y + 7, 14, 14, 0}}});
        default: {
            DrawModePacket m{0, tpage, kDrawModeOnDisplay, kCodeDrawMode, 0};
            return Emit(at, m);
        }
    }
}

// The frame: the packets in random slots of the scene table, spliced behind a pure link.
void BuildFrame() {
    g_seed = 1;
    OtClear(kTable, kSceneOtSlots);
    GuestAddr at = kPacketArea0;
    for (u32 k = 0; k < kPackets; ++k) OtAdd(kTable + 4 * (Next() % kSceneOtSlots), MakePacket(at, k));
    g_set_u32(kList, kTable + 4 * (kSceneOtSlots - 1));
    g_set_u8(kWalkerOnDisplay, 1);
    Fog_Enable(1);
}

void FreshMachine() { bench::FreshGuest(); }

void BM_WalkNullHost(benchmark::State& state) {
    FreshMachine();
    Gfx_Start(&bench::kNullHost, 640, 480);
    BuildFrame();
    for (auto _ : state) OtDraw(kList);
}
BENCHMARK(BM_WalkNullHost)->Unit(benchmark::kMicrosecond);

void BM_WalkRecordingHost(benchmark::State& state) {
    FreshMachine();
    RecordingHostGfx rec;
    Gfx_Start(rec.ops(), 640, 480);
    BuildFrame();
    rec.calls.reserve(kPackets);
    rec.copy_pixels = false;  // the texture records, not 128 KB of texels per draw
    for (auto _ : state) {
        rec.calls.clear();
        OtDraw(kList);
    }
    state.counters["draws"] = static_cast<double>(rec.Of(HostCall::Draw).size());
}
BENCHMARK(BM_WalkRecordingHost)->Unit(benchmark::kMicrosecond);

// The draws the walker made and those the back end sent to the GL in the
// last frame (read when it is presented).
HostStats g_last{};
void KeepStats(const HostStats* s) { g_last = *s; }

// Argument: 0 every draw sent as it comes, 1 like draws batched (the start).
// The heap setting the back end makes on a software GL holds for the whole
// process, so both arguments run with it: a run without it takes a build
// that does not make it.
void BM_WalkLlvmpipe(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const HostGfxOps* gl = Platform_Init(640, 480, 1, 0);
    if (gl == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GlBackend_SetBatching(state.range(0) != 0);
    Gl_Stats()->present_hook = KeepStats;
    FreshMachine();
    Gfx_Start(gl, 640, 480);
    BuildFrame();
    for (auto _ : state) {
        OtDraw(kList);
        Gfx_Present();
    }
    state.counters["draws"] = g_last.draws;
    state.counters["gl_draws"] = g_last.gl_draws;
    state.counters["uploads"] = static_cast<double>(g_last.uploads) / static_cast<double>(g_last.frame + 1);
    Gl_Stats()->present_hook = nullptr;
    GlBackend_SetBatching(true);
    Platform_Shutdown();
}
BENCHMARK(BM_WalkLlvmpipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
