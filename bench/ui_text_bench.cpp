// Game text and menu drawing, which the menu screens call many times per
// frame: a 100-unit Text_Draw, one Msg_Tick typing a whole page after a
// confirm, and the menu backdrop with the menu frame.
#include <benchmark/benchmark.h>

#include "bench_guest.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/menu_block.h"
#include "state/message_box.h"
#include "state/screen_buffer.h"
#include "ui/menu_draw.h"
#include "world/game_text.h"
#include "world/input_frame.h"
#include "world/messages.h"

namespace {

constexpr GuestAddr kText = 0x6A0000;

void FreshMachine() {
    bench::FreshGuest();
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
}

// Each pass starts from an empty packet area and empty lists, as a frame does.
void NewFrame() {
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
}

void BM_TextDraw100(benchmark::State& state) {
    FreshMachine();
    for (u32 i = 0; i < 100; ++i) g_set_u16(kText + 2 * i, i % 25 == 24 ? 0x4000 : 'a' + i % 26);
    g_set_u16(kText + 200, 0xF000);
    u32 sum = 0;
    for (auto _ : state) {
        NewFrame();
        sum += Text_Draw(kText, 20, 30, 200, 0x808080, 5, 0);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TextDraw100);

// A box with one glyph typed; confirm types the other 139 entries in one tick.
void BM_MsgTickFullPage(benchmark::State& state) {
    FreshMachine();
    for (u32 i = 0; i < 200; ++i) g_set_u16(kText + 2 * i, i == 70 ? 0x4000 : 'A' + i % 26);
    g_set_u16(kText + 400, 0xF000);
    for (auto _ : state) {
        state.PauseTiming();
        Msg_Reset();
        Message_Show(0, 0, kText, 2);
        g_set_u16(kPad1Pressed, 0);
        Msg_Tick();
        g_set_u16(kPad1Pressed, 0x20);
        state.ResumeTiming();
        Msg_Tick();
    }
    benchmark::DoNotOptimize(g_u8(kMessageBox + offsetof(MessageBox, position)));
}
BENCHMARK(BM_MsgTickFullPage);

void BM_MenuBackdropAndFrame(benchmark::State& state) {
    FreshMachine();
    // A two-frame picture at each place the frame draws from.
    for (GuestAddr list : {0x685000u, 0x6850C8u, 0x683798u, 0x683B28u, 0x683CD8u, 0x685100u, 0x685178u}) {
        g_ref<SpriteFrame>(list) = SpriteFrame{0, 0, 32, 16, 0, 0, 2, 0};
        g_ref<SpriteFrame>(list + 8) = SpriteFrame{32, 0, 32, 16, 32, 0, 0, 0};
    }
    for (auto _ : state) {
        NewFrame();
        Menu_Backdrop(kMenuBlock);
        Menu_Frame(kMenuBlock);
    }
}
BENCHMARK(BM_MenuBackdropAndFrame);

}  // namespace

BENCHMARK_MAIN();
