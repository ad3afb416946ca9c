// One pass of the ammunition sub-shop's amount counter with right held (the
// clamp and the amount screen: gauge, digits, prices, weapon panel) and one
// of its cartridge carousel (the 3D ring of three cartridges and the panel),
// each into the packet area.
#include <benchmark/benchmark.h>

#include "frontend/shop.h"
#include "frontend/shop_ammo.h"
#include "guest/frame_words.h"
#include "host_allocations.h"
#include "menu_machine.h"
#include "ui/item_lookup.h"

namespace {

template <typename Fn>
void Run(benchmark::State& state, Fn pass) {
    bench::MenuFrame();
    pass();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        bench::MenuFrame();
        pass();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
}

// The ammunition sub-shop in sub-state `sub` with weapon 4 listed.
void AmmoAt(u8 sub) {
    bench::MenuMachine();
    g_fill(kShopWork, 0, sizeof(ShopWork));
    Gs().progress.difficulty = 1;
    Gs().progress.points = 1000000;
    for (u32 k = 0; k < 20; ++k) Gs().progress.weapons[k] = InventorySlot{};
    Gs().progress.weapons[0] = InventorySlot{1, 4, 0, 0, 20, 500};
    g_ref<ItemInfo>(ItemInfo_Addr(4)).flags = 0x01 | kItemNarrowIcon;
    g_set_u32(ItemInfo_Addr(4), bench::kMenuItemName);
    Shop_Work().state = 5;
    AS_Init(kShopWork);
    Shop_Work().sub_state = sub;
}

void BM_AmountPass(benchmark::State& state) {
    AmmoAt(3);
    g_set_u16(kPad1Held, kPadRight);
    g_set_u16(kPad1Pressed, 0);
    Run(state, [] {
        // Held in the middle of the range: each pass counts and clamps.
        Shop_Work().ammo_chosen = 100;
        AS_Count(kShopWork);
    });
}
BENCHMARK(BM_AmountPass);

void BM_CartridgePass(benchmark::State& state) {
    AmmoAt(6);
    g_set_u16(kPad1Held, 0);
    g_set_u16(kPad1Pressed, 0);
    Run(state, [] { AS_UpChoose(kShopWork); });
}
BENCHMARK(BM_CartridgePass);

}  // namespace

BENCHMARK_MAIN();
