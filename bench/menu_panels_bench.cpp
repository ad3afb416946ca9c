// The menu pages drawn every menu frame: one status-page frame (header,
// health, points, weapons, frame, list, description and the two chase
// chains) and one pick-up frame at step 1 (picture, message, frame): target
// under 20 us each with no host allocation (counted below).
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
#include "ui/pickup_screen.h"
#include "ui/status_page.h"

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

void BM_StatusPageFrame(benchmark::State& state) {
    FreshMachine();
    g_set_u32(kMenuBlock, 0x00000002);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.cursor = 1;
    m.health_shown = 600;
    FreshFrame();
    Screen_Pause(kMenuBlock);
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        FreshFrame();
        m.points = 100000;  // rolling
        Screen_Pause(kMenuBlock);
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
    benchmark::DoNotOptimize(g_u32(SceneOt_Addr(0)));
}
BENCHMARK(BM_StatusPageFrame);

void BM_PickupFrame(benchmark::State& state) {
    FreshMachine();
    g_set_u32(kMenuBlock, 0x00010602);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.kind = kMenuPickup;
    m.arg[0] = 40;
    m.arg[3] = -1;
    FreshFrame();
    MenuMode_Pickup(kMenuBlock);
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        FreshFrame();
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
