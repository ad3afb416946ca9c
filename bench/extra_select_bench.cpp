// One character-select pass without the scene drawing: the chooser's rules
// with no key down, a carousel turn's slide (its file already loaded), and
// the four labels stepped and drawn. Target under 20 us, no host allocation
// (counted in "host_allocs").
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "frontend/extra_menu.h"
#include "gfx/core/ordering_table.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "world/input_frame.h"

namespace {

void BM_SelectPass(benchmark::State& state) {
    bench::FreshGuest();
    Gs().game_type = 2;
    Gs().objects = kExtraModelObjects;
    g_set_u32(kObjectCount, 2);
    // One label frame of four sprites.
    constexpr GuestAddr kFrame = 0x800000;
    for (u32 i = 0; i < 4; ++i) {
        g_set_u8(kFrame + 8 * i + 2, 16);
        g_set_u8(kFrame + 8 * i + 3, 16);
    }
    g_set_u8(kFrame + 4, 4 | 0x20);
    ExtraWork& w = ExtraWorkAt(kExtraWork);
    g_fill(kExtraWork, 0, sizeof(ExtraWork));
    w.step = 1;
    w.available = 0x0FE0;
    w.pad = kPadRecord1;
    for (u32 i = 0; i < 4; ++i) Extra_SetLabel(kExtraWork + offsetof(ExtraWork, label) + 20 * i, kFrame, 7);
    const u64 before = g_host_allocations.load();
    for (auto _ : state) {
        w.sub = 2;
        w.current = 8;
        w.file_step = 2;
        w.slide_done = 0;
        w.turn_count = 5;
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        g_set_u32(ScreenList_Entry(0, 7), kOtEndNode);
        Extra_SelTurn(kExtraWork);
        w.sub = 1;
        Extra_SelChoose(kExtraWork);
        Extra_AnimLabels(kExtraWork);
        Extra_DrawLabels(kExtraWork);
        benchmark::DoNotOptimize(ObjAt(kExtraModelObjects).x);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - before);
}
BENCHMARK(BM_SelectPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
