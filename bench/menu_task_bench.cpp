// One frame of the in-game menu in its screen mode with the opening flash at
// its strongest (count 10: the wash and 200 tries of torn rows) over a screen
// that draws nothing, run by the real menu task through the scheduler; and
// the walker's pass over that frame's row copies into a host that draws
// nothing.
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/device/device.h"
#include "gfx/device/walker.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "ui/menu_task.h"

namespace {

constexpr u32 kStandIn = 0x4DDB00;
u32 StandInScreen(u32) { return 0; }
VSN_ROUTINE_TABLE(zz_bench_menu, RoutineEntry{kStandIn, StandInScreen, "Bench_Screen"});

constexpr GuestAddr kObjects = 0x900000;

void NewFrame() {
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    for (u32 k = 0; k < kScreenListSlots; ++k) g_set_u32(ScreenList_Entry(0, k), kOtEndNode);
    g_set_u32(kOtEndNode, kLinkEnd);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
}

// A fresh machine with the menu task in mode 2 on the stand-in screen.
void MenuInScreenMode() {
    bench::FreshGuest();
    Task_EndAll();
    g_set_u32(kGameStatePtrWord, kGameState);
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kFrameDividerWord, 2);
    Gs().objects = kObjects;
    g_set_u32(kObjectCount, 1);
    g_set_u32(kMenuScreenTable, kStandIn);
    NewFrame();
    Task_Start(0, rid::Menu_Task);
    Task_Schedule();           // the start
    g_set_u32(kMenuBlock, 2);  // mode 2, screen 0
}

void Flash(MenuBlock& m) {
    m.flash_state = 2;
    m.flash_count = 10;
}

void BM_MenuFrame(benchmark::State& state) {
    MenuInScreenMode();
    MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
    for (auto _ : state) {
        NewFrame();
        Flash(m);
        Task_Schedule();
    }
    Task_EndAll();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

void Nothing() {}
void NullClear(u32, u32, u32) {}
void NullDraw(u32, const TlVertex*, u32, const HostDrawState*, const HostTexture*) {}
void NullReadBack(void*, u32, u32, u32) {}
void NullDelete(u32) {}
const HostGfxOps kNullHost = {Nothing,    NullClear, NullDraw, Nothing, NullReadBack,
                              NullDelete, nullptr,   nullptr,  nullptr};

void BM_WalkMenuFrameCopies(benchmark::State& state) {
    MenuInScreenMode();
    Gfx_Start(&kNullHost, 640, 480);
    NewFrame();
    Flash(g_ref<MenuBlock>(kMenuBlock));
    Task_Schedule();
    const GuestAddr copies = ScreenList_Entry(0, 1);
    g_set_u8(kWalkerOnDisplay, 1);
    u32 n = 0;
    for (u32 link = g_u32(copies); link != kLinkEnd; link = g_u32(Link_Next(link))) ++n;
    for (auto _ : state) OtDraw(copies);
    state.counters["copies"] = n;
    Task_EndAll();
}
BENCHMARK(BM_WalkMenuFrameCopies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
