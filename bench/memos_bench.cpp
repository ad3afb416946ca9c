// The documents and key-item pages' busiest work: one reader frame typing a
// page of 1000 units (target under 40 us), one key-item list frame with six
// rows (under 15 us), and the place test of a used item over 32 trigger areas
// (under 2 us); no host allocation (counted below).
#include <benchmark/benchmark.h>

#include "gfx/core/ordering_table.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "host_allocations.h"
#include "menu_machine.h"
#include "state/aot_record.h"
#include "state/document_entry.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/files_screen.h"
#include "ui/items_screen.h"
#include "ui/memos_screen.h"
#include "ui/menu_task.h"

namespace {

constexpr GuestAddr kBody = 0x6A1000;
constexpr GuestAddr kAreas = 0x6A8000;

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

// A page of 1000 units: glyphs with a colour change every 16 and a new line every 40.
void BM_ReaderFrame(benchmark::State& state) {
    bench::MenuMachine();
    for (u32 k = 0; k < 1000; ++k) {
        u16 u = static_cast<u16>('A' + k % 26);
        if (k % 16 == 15) u = static_cast<u16>(0x1000 | (k & 7));
        else if (k % 40 == 39) u = static_cast<u16>(0x4000 | u);
        g_set_u16(kBody + 2 * k, u);
    }
    g_set_u16(kBody + 2000, 0xF000);
    g_ref<DocumentEntry>(DocumentEntry_Addr(3)) = DocumentEntry{kBody, kBody};
    Flag_Set(9, 83, 1);
    g_set_u32(kMenuBlock, 0x02020302);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.memo_index = 3;
    Run(state, [&] {
        m.pad = 0;
        m.memo.typed = 999;  // the frame types the last unit
        m.memo.complete = 0;
        Screen_Memos(kMenuBlock);
    });
}
BENCHMARK(BM_ReaderFrame);

void BM_KeyItemListFrame(benchmark::State& state) {
    bench::MenuMachine();
    for (u32 id = 40; id < 50; ++id) {
        Flag_Set(9, id, 1);
        g_set_u32(0x704260 + 12 * id, bench::kMenuItemName);
    }
    g_set_u32(kMenuBlock, 0x00060202);
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    m.key_cursor = 2;
    m.key_skip = 1;
    Run(state, [&] {
        m.pad = 0;
        Screen_Items(kMenuBlock);
    });
}
BENCHMARK(BM_KeyItemListFrame);

// 32 active kind-9 areas testing the point ahead; only the last one's item matches.
void BM_ZoneFileSpot(benchmark::State& state) {
    bench::MenuMachine();
    GameState& gs = Gs();
    gs.aot_table = kAreas;
    for (u32 i = 0; i < kAotCount; ++i) {
        AotRecord& a = g_ref<AotRecord>(kAreas + kAotSize * i);
        a = AotRecord{};
        a.flags = kAotActive | kAotAhead;
        a.kind = 9;
        const i16 q[8] = {0, 0, 0, 1000, 1000, 1000, 1000, 0};
        for (u32 k = 0; k < 8; ++k) a.quad[k] = q[k];
        a.data[5] = i == kAotCount - 1 ? 60 : 61;
    }
    ObjectRecord& p = g_ref<ObjectRecord>(bench::kMenuPlayer);
    p.x = 500;
    p.z = 300;
    p.yaw = 300;
    const u64 allocations = g_host_allocations.load();
    u32 found = 0;
    for (auto _ : state) found += Zone_FileSpot(60);
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_ZoneFileSpot);

}  // namespace

BENCHMARK_MAIN();
