// Fuzz target of the attract demo: the input is DEMO00.TRG (the random seed,
// the ProgressBlock the demo starts from, the pad records), in the road's
// Data folder. The title's demo step loads it, enters its room and plays 200
// passes from its pad records. A wild guest pointer ends the input
// (fuzz_play.h); a host fault is a finding.
#include "frontend/title.h"
#include "fuzz/fuzz_play.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_state.h"

namespace {

constexpr int kPasses = 200;
constexpr u32 kDemoTaskId = 0x4DD830;  // this target's task, outside the band of game ids

// The title's demo step from its start, one call a pass, as the title runs it.
u32 DemoTask(u32) noexcept {
    Gs().title_menu_step = 0;
    g_ref<TitleWork>(kTitleWork).next_demo = 0;
    for (;;) {
        Title_Demo(kTitleWork);
        Task_Sleep(1);
    }
}
VSN_ROUTINE_TABLE(zz_fuzz_demo, RoutineEntry{kDemoTaskId, DemoTask, "Fuzz_DemoTask"});

void Play(void*) {
    Task_Start(0, kDemoTaskId);
    for (int i = 0; i < kPasses; ++i)
        if (!FuzzPlay_Pass()) return;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzPlay_Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    FuzzPlay_WriteData("DEMO00.TRG", data, size);
    FuzzPlay_Guarded(Play, nullptr);
    FuzzPlay_Reset();
    return 0;
}
