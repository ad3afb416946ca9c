// The equipment and items screens' busiest frames: one ring frame with seven
// weapons, one ratings frame, and one items frame at the list step with the
// spinner: target under 20 us each with no host allocation (counted below).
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
#include "ui/equip_screen.h"
#include "ui/items_screen.h"

namespace {

// Seven main weapons for character 1, the ring at rest on entry 0.
void SevenWeapons(MenuBlock& m) {
    GameState& gs = Gs();
    for (u32 k = 0; k < 7; ++k) {
        g_set_u16(ItemInfo_Addr(1 + k) + 10, 0x0A);
        gs.progress.weapons[k] = InventorySlot{1, static_cast<u8>(1 + k), 0, 0, 15, 30};
    }
    gs.progress.weapon_word = 1;
    Equip_BuildLists(kMenuBlock);
    m.ring_cursor = 0;
    m.ring_angle = 0;
}

template <typename Fn>
void Run(benchmark::State& state, Fn frame) {
    bench::MenuFrame();
    frame();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        bench::MenuFrame();
        frame();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
    benchmark::DoNotOptimize(g_u32(SceneOt_Addr(0)));
}

void BM_EquipRingFrame(benchmark::State& state) {
    bench::MenuMachine();
    g_set_u32(kMenuBlock, 0x00020102);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    SevenWeapons(m);
    Run(state, [&] {
        m.pad = 0;
        Screen_Equip(kMenuBlock);
    });
}
BENCHMARK(BM_EquipRingFrame);

void BM_EquipRatingsFrame(benchmark::State& state) {
    bench::MenuMachine();
    g_set_u32(kMenuBlock, 0x01040102);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    SevenWeapons(m);
    m.ring_cursor = 2;  // item 3: a rated weapon
    Run(state, [&] {
        m.pad = 0;
        m.letters_shown = 40;
        m.units_shown = 10;
        Screen_Equip(kMenuBlock);
    });
}
BENCHMARK(BM_EquipRatingsFrame);

void BM_ItemsSpinnerFrame(benchmark::State& state) {
    bench::MenuMachine();
    g_set_u32(kMenuBlock, 0x00020202);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    GameState& gs = Gs();
    for (u32 k = 0; k < 4; ++k) gs.progress.recovery[k] = InventorySlot{1, static_cast<u8>(26 + k), 0, 0, 2, 5};
    Run(state, [&] {
        m.pad = 0;
        m.letters_shown = 20;  // counting down: the spinner
        Screen_Items(kMenuBlock);
    });
}
BENCHMARK(BM_ItemsSpinnerFrame);

}  // namespace

BENCHMARK_MAIN();
