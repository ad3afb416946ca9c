// The HUD, drawn every play frame: one frame with everything on (health bar
// with its trail, boss bar, timer, main weapon panel, popup in state 6,
// banner in state 2): target under 10 us with no host allocation (counted
// below); Item_Merge on a full recovery list: target under 1 us.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_guest.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "host_allocations.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "world/item_stock.h"

namespace {

constexpr GuestAddr kPlayer = 0x6B4000;

void FreshMachine() {
    bench::FreshGuest();
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_fill(kPlayer, 0, sizeof(ObjectRecord));
    Gs().objects = kPlayer;
    ObjectRecord& pl = g_ref<ObjectRecord>(kPlayer);
    pl.state_word = 0x0001;
    pl.health = 600;
    pl.max_health = 1000;
    // A three-frame picture in each HUD picture.
    for (GuestAddr pic : {kGaugeFrameLeft, kGaugeFrameRight, kGaugeDangerFrame, kUnlimitedMark})
        for (u32 i = 0; i < 3; ++i) {
            g_set_u8(pic + 8 * i + 2, 16);
            g_set_u8(pic + 8 * i + 3, 8);
            g_set_u8(pic + 8 * i + 6, 3);
        }
    Flag_Set(kFlagGaugeShown, 1);
    Flag_Set(kFlagBossGaugeShown, 1);
    Flag_Set(kFlagTimerShown, 1);
    Gs().progress.character = 1;
    Gs().progress.weapon_word = 0x0102;
    Gs().boss_gauge_max = 2000;
    Gs().boss_gauge = 900;
    Gs().chain_points = 12345;
    Gs().chain_length = 7;
    Gs().progress.timer_initial = 30 * 60 * 5;
}

// Everything on, as a frame with a fight, a countdown and a chain finds it.
void EverythingOn() {
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    GameState& gs = Gs();
    gs.gauge_state = 1;
    gs.gauge_timer = 100;
    gs.shown_health = 800;
    gs.shown_boss_value = 900;  // settled: the popup is not cancelled
    gs.progress.timer_left = 30 * 60 * 3;
    gs.weapon_panel_frames = 10;
    gs.hud_points_mark = 6;
    gs.popup_timer = 0;
    gs.hud_event_mark = 2;
    gs.banner_timer = 0;
}

void DrawFrame() {
    Gauge_Draw(192, 16);
    Boss_Gauge(200, 208);
    Hud_Weapon(0);
    Timer_Draw(0);
}

void BM_HudFrame(benchmark::State& state) {
    FreshMachine();
    EverythingOn();
    DrawFrame();  // reports the missing routines once, outside the timing
    const u64 allocations = g_host_allocations.load();
    for (auto _ : state) {
        EverythingOn();
        DrawFrame();
    }
    state.counters["host_allocs"] = static_cast<double>(g_host_allocations.load() - allocations);
    state.counters["packet_bytes"] = static_cast<double>(g_u32(kPacketPointerWord) - PacketArea_Addr(0));
    benchmark::DoNotOptimize(g_u32(ScreenList_Entry(0, 3)));
}
BENCHMARK(BM_HudFrame);

// Six slots of one id, each one below its maximum: every slot 0-4 takes a unit.
void BM_ItemMerge(benchmark::State& state) {
    FreshMachine();
    constexpr GuestAddr kRecovery = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery);
    for (auto _ : state) {
        for (u32 i = 0; i < 6; ++i) g_ref<InventorySlot>(kRecovery + 12 * i) = InventorySlot{1, 27, 0, 0, 3, 9};
        Item_Merge(0);
    }
    benchmark::DoNotOptimize(g_u16(kRecovery + 8));
}
BENCHMARK(BM_ItemMerge);

}  // namespace

BENCHMARK_MAIN();
