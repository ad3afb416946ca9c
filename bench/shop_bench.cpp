// One browse pass of the shop's weapon sub-shop with all ten weapons on offer
// (the 3D ring, the names, the frames and the points panel) and one of the
// recovery-item sub-shop with the six stock rows filled (the flat ring and
// the stock with its "%d/%d" counts), each into the packet area.
#include <benchmark/benchmark.h>

#include "frontend/shop.h"
#include "guest/flags.h"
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

// The shop in the given state and sub-shop state 1 (browsing).
void ShopAt(u8 state) {
    bench::MenuMachine();
    g_fill(kShopWork, 0, sizeof(ShopWork));
    Shop_Work().state = state;
    Shop_Work().sub_state = 1;
    Gs().progress.difficulty = 1;
    for (u32 k = 0; k < 20; ++k) Gs().progress.weapons[k] = InventorySlot{};
}

void BM_WeaponBrowsePass(benchmark::State& state) {
    ShopAt(3);
    for (u32 n : {1u, 10u, 18u, 20u, 22u, 23u, 116u}) Flag_Set(6, n, 1);
    for (u32 id : {4u, 19u, 5u, 6u, 7u, 8u, 11u, 9u, 22u, 3u}) {
        g_ref<ItemInfo>(ItemInfo_Addr(id)).flags = 0x02 | kItemNarrowIcon;
        g_set_u32(ItemInfo_Addr(id), bench::kMenuItemName);
    }
    Run(state, [] { Shop_Weapons(kShopWork); });
    state.counters["goods"] = Shop_Work().count;
}
BENCHMARK(BM_WeaponBrowsePass);

void BM_RecoveryBrowsePass(benchmark::State& state) {
    ShopAt(4);
    for (u32 k = 0; k < 6; ++k) {
        Gs().progress.recovery[k] = InventorySlot{1, static_cast<u8>(26 + k % 4), 0, 0, 1, 2};
        g_set_u32(ItemInfo_Addr(26 + k % 4), bench::kMenuItemName);
    }
    Run(state, [] { Shop_Items(kShopWork); });
    state.counters["goods"] = Shop_Work().item_count;
}
BENCHMARK(BM_RecoveryBrowsePass);

}  // namespace

BENCHMARK_MAIN();
