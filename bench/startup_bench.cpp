// Start-up to the first frame pass: the real executable with a frame limit of
// 1, headless (offscreen video, dummy audio, muted, no pacing), from process
// start to its exit.
#include <benchmark/benchmark.h>

#include "support/run_process.h"
#include "support/temp_folder.h"

namespace {
void BM_StartupToFirstFrame(benchmark::State& state) {
    TempFolder base;
    WriteFile(base / "data/CORE.DAT", "core");
    const std::vector<EnvChange> env = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"VSN_FAST", "1"}, {"VSN_MUTE", "1"}};
    for (auto _ : state) {
        const ProcessResult r = RunProcess(VSN_EXE, {base / "data", "1"}, env);
        if (r.exit_code != 0) {
            state.SkipWithError(("exit code " + std::to_string(r.exit_code) + ": " + r.err).c_str());
            break;
        }
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
