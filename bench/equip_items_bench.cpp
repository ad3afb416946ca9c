// The equipment and items screens' busiest frames: one ring frame with seven
// weapons, one ratings frame, and one items frame at the list step with the
// spinner: target under 20 us each with no host allocation (counted below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/menu_task.h"
#include "ui/equip_screen.h"
#include "ui/items_screen.h"

namespace {
std::atomic<u64> g_host_allocations{0};
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
    g_host_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr GuestAddr kPlayer = 0x6B4000;
constexpr GuestAddr kName = 0x6A0000;

void FreshMachine() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_fill(kPlayer, 0, sizeof(ObjectRecord));
    Gs().objects = kPlayer;
    ObjectRecord& pl = g_ref<ObjectRecord>(kPlayer);
    pl.health = 600;
    pl.max_health = 1000;
    // Three frames in the pictures the pages draw most.
    for (GuestAddr pic : {0x683620u, 0x6850A8u, 0x6846C8u, 0x683600u, 0x683628u, 0x684FE8u, 0x685048u, 0x6857A0u,
                          0x685058u, 0x6857A8u, 0x6853C0u, 0x6853C8u, 0x685010u, 0x684FC0u, 0x684A40u, 0x684B60u})
        for (u32 i = 0; i < 3; ++i) {
            g_set_u8(pic + 8 * i + 2, 16);
            g_set_u8(pic + 8 * i + 3, 8);
            g_set_u8(pic + 8 * i + 6, 3);
        }
    const u16 name[] = {'T', 'h', 'i', 'n', 'g', 0xF000};
    g_write(kName, name, sizeof name);
    g_set_u32(ItemInfo_Addr(40), kName);
    g_set_u32(ItemInfo_Addr(2), kName);
    GameState& gs = Gs();
    gs.progress.character = 1;
    gs.progress.weapon_word = 0x0302;
    gs.progress.weapons[0] = InventorySlot{1, 2, 0, 0, 15, 30};
    gs.progress.weapons[1] = InventorySlot{1, 19, 0, 0, 7, 9};
    gs.progress.points = 123456;
}

void FreshFrame() {
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    ++Gs().frame_counter;
}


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
    FreshFrame();
    frame();
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        FreshFrame();
        frame();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
    benchmark::DoNotOptimize(g_u32(SceneOt_Addr(0)));
}

void BM_EquipRingFrame(benchmark::State& state) {
    FreshMachine();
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
    FreshMachine();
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
    FreshMachine();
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
