// One pass of the title after a cleared game in its menu with five animated
// entries shown (the steps, the sprites, the description and the link of the
// scene table), into the packet area.
#include <benchmark/benchmark.h>

#include "frontend/title2.h"
#include "guest/frame_words.h"
#include "host_allocations.h"
#include "menu_machine.h"

namespace {

constexpr GuestAddr kFrames = 0x800000;

void BM_Title2MenuPass(benchmark::State& state) {
    bench::MenuMachine();
    // Five frames of four sprites each, looping over themselves.
    for (u32 k = 0; k < 5; ++k) {
        const GuestAddr f = kFrames + 64 * k;
        for (u32 i = 0; i < 4; ++i) {
            const GuestAddr s = f + 8 * i;
            g_set_u32(s, 0x08101020u + i);
            g_set_u32(s + 4, 0x00000000u);
        }
        g_set_u8(f + 4, 4 | 0x20);
        g_set_u8(f + 5, 0);
        g_set_u32(kTitle2MenuLit + 4 * k, f);
        g_set_u32(kTitle2MenuDim + 4 * k, f);
    }
    g_fill(kTitle2Work, 0, sizeof(Title2Work));
    Gs().title_table_step = 1;
    Gs().title_run_step = 0;
    g_set_u16(kPad1Pressed, 0);
    bench::MenuFrame();
    Title2_Run(kTitle2Work);  // sub-step 0: the entries start
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        bench::MenuFrame();
        Title2_Run(kTitle2Work);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
}
BENCHMARK(BM_Title2MenuPass);

}  // namespace

BENCHMARK_MAIN();
