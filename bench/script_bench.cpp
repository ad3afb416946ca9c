// The room-script interpreter: one thread looping Load/Arith/Branch (time per
// instruction, every check of the interpreter in place), and a frame of ten
// threads of 50 instructions each (time per Script_Tick).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/script_control.h"
#include "support/script_assembler.h"
#include "world/script.h"

void ScriptAsm_Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

namespace {

constexpr GuestAddr kBlock = 0x5E1000;
constexpr GuestAddr kThreads = 0x1000000;

// A fresh machine with the block installed and the scripts started.
void Install(ScriptAsm& a) {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    const std::vector<u8> b = a.Build(kBlock);
    g_write(kBlock, b.data(), static_cast<u32>(b.size()));
    Gs().script_block = kBlock;
    g_ref<ScriptControl>(kScriptControl).threads = kThreads;
    Script_Init();
}

// Emits `loops` rounds of Load/Arith/Branch (3 instructions each) counting r1 down.
void LoadArithBranch(ScriptAsm& a, i32 loops) {
    a.Load(1, Imm(static_cast<i16>(loops)));
    ScriptAsm::Label inner = a.Here();
    a.Load(0, Global(0));
    a.Arith(kOpSub, 1, Imm(1));
    a.Branch(kCondGt0, inner);
}

void BM_ScriptRun_LoadArithBranch(benchmark::State& state) {
    constexpr i32 kLoops = 1000;
    ScriptAsm a;
    a.Globals(1);
    a.Sub(0);
    ScriptAsm::Label top = a.Here();
    LoadArithBranch(a, kLoops);
    a.Wait(1).Branch(kCondAlways, top);  // push, op, drop, branch
    Install(a);
    const u64 per_pass = 1 + 3 * kLoops + 4;
    for (auto _ : state) Script_Run();
    // items_per_second: instructions per second (1e9 / it gives ns per instruction).
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * per_pass));
}
BENCHMARK(BM_ScriptRun_LoadArithBranch);

// Ten threads, each running 50 instructions a frame then waiting for the next
// (thread 0 runs its nine starts once, then the same loop).
void BM_ScriptTick_TenThreads(benchmark::State& state) {
    ScriptAsm a;
    a.Globals(1);
    a.Sub(0);
    for (int i = 1; i < 10; ++i) a.ThreadStart(i, 1);
    a.Sub(1);  // the code of subroutine 1 follows
    ScriptAsm::Label top = a.Here();
    LoadArithBranch(a, 15);              // 1 + 45
    a.Wait(1).Branch(kCondAlways, top);  // 4
    // Thread 0 goes on into the same loop after its starts.
    Install(a);
    for (auto _ : state) Script_Tick();  // Time: one interpreter frame
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 500));
}
BENCHMARK(BM_ScriptTick_TenThreads);

}  // namespace

BENCHMARK_MAIN();
