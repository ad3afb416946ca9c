// One pass of the character shop (25 sprite records: twelve portraits, twelve
// owned marks and the cursor, the points and prices) and one pass of the
// options' key page, each into the packet area (no walk).
#include <benchmark/benchmark.h>

#include "frontend/ending.h"
#include "frontend/ending_shop.h"
#include "frontend/options.h"
#include "frontend/options_keys.h"
#include "frontend/pc_input.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"

namespace {

void FreshBuffer() {
    g_set_u32(kPacketPointerWord, kPacketArea0);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
}

void SetUp() {
    Guest_Init();
    Image_Load();
    g_set_u32(kGameStatePtrWord, kGameState);
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
}

void BM_ShopPass(benchmark::State& state) {
    SetUp();
    // One-frame lists for every picture of the shop.
    for (u32 i = 0; i < 16; ++i) {
        const u8 f[8] = {static_cast<u8>(8 * i), 0, 48, 48, 1, 0, 0, 0};
        g_write(kCostumeCursorList + 8 * i, f, sizeof f);
    }
    Gs().progress.difficulty = 2;
    Gs().progress.unlock_bits = 0x3FF;
    Gs().progress.points_earned = 1234567;
    Spr_Clear();
    CostumeWork& c = g_ref<CostumeWork>(kCostumeWork);
    c.state = 1;
    Costume_Build(kCostumeWork);
    c.cursor_sprite = Spr_Alloc();
    g_ref<SpriteRecord>(c.cursor_sprite).drawn = kCostumeCursorList;
    c.points_shown = 1234567;
    for (auto _ : state) {
        FreshBuffer();
        End_Shop(kEndingWork);
        benchmark::DoNotOptimize(g_u32(kPacketPointerWord));
    }
}
BENCHMARK(BM_ShopPass);

void BM_KeyPagePass(benchmark::State& state) {
    SetUp();
    PcIn_DefaultKeys();
    Opt_KeyNames();
    OptionState& s = g_ref<OptionState>(kOptionState);
    s.state = 2;
    s.key_open = 1;
    s.item_cursor = 9;  // the bottom line: no key capture
    for (auto _ : state) {
        FreshBuffer();
        Opt_Controller(kOptionState);
        benchmark::DoNotOptimize(g_u32(kPacketPointerWord));
    }
}
BENCHMARK(BM_KeyPagePass);

}  // namespace

BENCHMARK_MAIN();
