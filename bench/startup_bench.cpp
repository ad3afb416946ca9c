// Start-up to the first frame pass: the real executable with a frame limit of
// 1, headless (offscreen video, dummy audio, muted, no pacing), from process
// start to its exit; and the same side by side with a plain SDL2 + OpenGL
// program that opens the same window and swaps once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>

#include "support/run_process.h"
#include "support/temp_folder.h"

namespace {

const std::vector<EnvChange>& HeadlessEnv() {
    static const std::vector<EnvChange> env = {{"SDL_VIDEODRIVER", "offscreen"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"VSN_FAST", "1"},
                                               {"VSN_MUTE", "1"}};
    return env;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    TempFolder base;
    WriteFile(base / "data/CORE.DAT", "core");
    for (auto _ : state) {
        const ProcessResult r = RunProcess(VSN_EXE, {base / "data", "1"}, HeadlessEnv());
        if (r.exit_code != 0) {
            state.SkipWithError(("exit code " + std::to_string(r.exit_code) + ": " + r.err).c_str());
            break;
        }
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Milliseconds from spawning the program to its exit; negative when it failed.
double TimedRun(const std::string& exe, const std::vector<std::string>& args, std::string* err) {
    const auto t0 = std::chrono::steady_clock::now();
    const ProcessResult r = RunProcess(exe, args, HeadlessEnv());
    const auto t1 = std::chrono::steady_clock::now();
    if (r.exit_code != 0) {
        *err = exe + ": exit code " + std::to_string(r.exit_code) + ": " + r.err;
        return -1.0;
    }
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The shared objects the dynamic loader opens for a program (its LD_DEBUG
// trace, one "file=" line per object).
size_t SharedObjects(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<EnvChange> env = HeadlessEnv();
    env.push_back({"LD_DEBUG", "files"});
    const ProcessResult r = RunProcess(exe, args, env);
    std::set<std::string> names;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        const size_t end = line.find_first_of(" ;", at);
        names.insert(line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5));
    }
    return names.size();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pairs of runs, the plain program and the game in turn, so both see the same
// state of the machine; the ratio of the medians is the figure that counts,
// with the middle half of the per-pair ratios as its spread.
void BM_StartupAgainstPlainProgram(benchmark::State& state) {
    TempFolder base;
    WriteFile(base / "data/CORE.DAT", "core");
    const std::vector<std::string> game_args = {base / "data", "1"};
    const int pairs = static_cast<int>(state.range(0));
    std::string err;
    // One run of each first, so both start from warm file caches.
    if (TimedRun(VSN_PLAIN_EXE, {}, &err) < 0 || TimedRun(VSN_EXE, game_args, &err) < 0) {
        state.SkipWithError(err.c_str());
        return;
    }
    std::vector<double> plain, game, ratio;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const double p = TimedRun(VSN_PLAIN_EXE, {}, &err);
            const double g = TimedRun(VSN_EXE, game_args, &err);
            if (p < 0 || g < 0) {
                state.SkipWithError(err.c_str());
                return;
            }
            plain.push_back(p);
            game.push_back(g);
            ratio.push_back(g / p);
        }
    }
    std::sort(ratio.begin(), ratio.end());
    state.counters["plain_ms"] = Median(plain);
    state.counters["game_ms"] = Median(game);
    state.counters["ratio"] = Median(game) / Median(plain);
    state.counters["ratio_q1"] = ratio[ratio.size() / 4];
    state.counters["ratio_q3"] = ratio[ratio.size() * 3 / 4];
    state.counters["plain_objects"] = static_cast<double>(SharedObjects(VSN_PLAIN_EXE, {}));
    state.counters["game_objects"] = static_cast<double>(SharedObjects(VSN_EXE, game_args));
}
BENCHMARK(BM_StartupAgainstPlainProgram)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
