// The menu pages drawn every menu frame: one status-page frame (header,
// health, points, weapons, frame, list, description and the two chase
// chains) and one pick-up frame at step 1 (picture, message, frame): target
// under 20 us each with no host allocation (counted below).
#include <benchmark/benchmark.h>

#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "menu_machine.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/menu_task.h"
#include "ui/pickup_screen.h"
#include "ui/status_page.h"

namespace {

void BM_StatusPageFrame(benchmark::State& state) {
    bench::MenuMachine();
    g_set_u32(kMenuBlock, 0x00000002);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.cursor = 1;
    m.health_shown = 600;
    bench::MenuFrame();
    Screen_Pause(kMenuBlock);
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        bench::MenuFrame();
        m.points = 100000;  // rolling
        Screen_Pause(kMenuBlock);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
    benchmark::DoNotOptimize(g_u32(SceneOt_Addr(0)));
}
BENCHMARK(BM_StatusPageFrame);

void BM_PickupFrame(benchmark::State& state) {
    bench::MenuMachine();
    g_set_u32(kMenuBlock, 0x00010602);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.kind = kMenuPickup;
    m.arg[0] = 40;
    m.arg[3] = -1;
    bench::MenuFrame();
    MenuMode_Pickup(kMenuBlock);
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        bench::MenuFrame();
        m.letters_shown = 12;
        MenuMode_Pickup(kMenuBlock);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
    benchmark::DoNotOptimize(g_u32(SceneOt_Addr(0)));
}
BENCHMARK(BM_PickupFrame);

}  // namespace

BENCHMARK_MAIN();
