// The road with one file spoiled: the real executable plays the whole road
// (boot, the title, a new game, room 1, the door into room 2) from a road
// folder in which one file of the Data folder, or the save in the saves
// folder, has been spoiled. Whatever the spoiling, the run must end by itself
// in one of the ways a run may end: a normal end (exit 0), a start-up or
// data-file message (a "Vessane: " line on stderr, exit 1), or the crash
// guard's line (exit 2); never a signal, another code or a sanitizer report.
//
// Each case is a file, a spoiling and a seed; the table walks the files and
// the spoilings together so that a few dozen runs touch every file and every
// kind. VSN_SPOIL_RUNS asks for more cases (tools/fuzz runs a longer table);
// a failure names the file, the spoiling and the seed, and the same case
// repeats it. The table ends with a line that counts the runs by how
// they ended and names each run the crash guard stopped, so that the stops
// left can be found and mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "support/road_folder.h"
#include "support/road_plan.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/headless_video.h"

namespace {

constexpr u32 kUp = 0x1000;
constexpr int kDefaultRuns = 36;
constexpr size_t kParallelRuns = 4;
constexpr const char* kSaveCase = "saves/SAVE03.DAT";

enum class Spoil { FlipBytes, Word0, WordMinus1, WordMaxInt, WordMinInt, Cut, Grow };
const char* SpoilName(Spoil s) {
    switch (s) {
        case Spoil::FlipBytes: return "bytes flipped";
        case Spoil::Word0: return "a word set to 0";
        case Spoil::WordMinus1: return "a word set to -1";
        case Spoil::WordMaxInt: return "a word set to 0x7FFFFFFF";
        case Spoil::WordMinInt: return "a word set to 0x80000000";
        case Spoil::Cut: return "cut short";
        case Spoil::Grow: return "grown by a sector";
    }
    return "?";
}
constexpr Spoil kSpoils[] = {Spoil::FlipBytes,  Spoil::Word0, Spoil::WordMinus1, Spoil::WordMaxInt,
                             Spoil::WordMinInt, Spoil::Cut,   Spoil::Grow};

// Spoils the bytes of one file as `s` with the seed's choices. Words go on
// 4-byte places within the file; a file too short for a word is cut instead.
std::string Spoiled(std::string b, Spoil s, u32 seed) {
    std::mt19937 rng(seed);
    const auto at = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    const auto word = [&](u32 v) {
        if (b.size() < 4) {
            b.clear();
            return;
        }
        const size_t p = at(b.size() / 4) * 4;
        for (int i = 0; i < 4; ++i) b[p + i] = static_cast<char>(v >> (8 * i));
    };
    switch (s) {
        case Spoil::FlipBytes:
            for (int i = 0; i < 16 && !b.empty(); ++i) b[at(b.size())] ^= static_cast<char>(1 + rng() % 255);
            break;
        case Spoil::Word0: word(0); break;
        case Spoil::WordMinus1: word(0xFFFFFFFFu); break;
        case Spoil::WordMaxInt: word(0x7FFFFFFFu); break;
        case Spoil::WordMinInt: word(0x80000000u); break;
        case Spoil::Cut: b.resize(at(b.size())); break;
        case Spoil::Grow: b.append(2048, static_cast<char>(rng())); break;
    }
    return b;
}

struct SpoilCase {
    std::string file;  // under data/, or "saves/SAVE03.DAT"
    Spoil spoil;
    u32 seed;
};
std::string Describe(const SpoilCase& c) {
    return c.file + ", " + SpoilName(c.spoil) + ", seed " + std::to_string(c.seed);
}

// The road played as its own run plays it: a new game, the prompt's answer,
// the walk into the door area and act held.
std::vector<std::string> RoadPresses(const RoadPlan& plan) {
    const auto hold = [](int first, int last, u32 bits) {
        return std::to_string(first) + "-" + std::to_string(last) + ":" + Press(0, bits).substr(2);
    };
    return {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
            Press(plan.prompt_press, kConfirm), hold(plan.walk_first, plan.walk_last, kUp),
            hold(plan.act_first, plan.act_last, kConfirm)};
}

// Copies what a folder holds into an existing one, file by file.
// std::filesystem::copy of a folder into an existing one is refused with
// "File exists" by the Windows build's library, which finds every two
// folders of a drive the same (it compares inode numbers, all 0 there).
void CopyFolderInto(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = fs::path(to) / fs::relative(e.path(), from);
        if (e.is_directory()) fs::create_directories(target);
        else fs::copy_file(e.path(), target);
    }
}

// "" when the run ended as a run may end; else what was wrong.
std::string Verdict(const ProcessResult& r) {
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (r.err.find(report) != std::string::npos) return "a sanitizer report";
    switch (r.exit_code) {
        case 0: return "";
        case 1:
            return r.err.rfind("Vessane: ", 0) == 0 || r.err.find("\nVessane: ") != std::string::npos
                       ? ""
                       : "exit 1 without a start-up or data-file message";
        case 2:
            return r.out.find(": stopped by SIG") != std::string::npos ? "" : "exit 2 without the crash guard's line";
        default: return "exit code " + std::to_string(r.exit_code);
    }
}

std::string Tail(const std::string& s, size_t n = 1500) { return s.size() > n ? s.substr(s.size() - n) : s; }

// The data files' cases play from a folder without a save, so that the title's
// new game takes the road into room 1 and through the door into room 2 (with a
// save the title's cursor starts on load, and a run would stop at the load
// screen before any room). The save's cases play from a folder with the save
// and the load screen's file: the save scan and the load screen read it.
TEST(SpoiledFolderRun, EveryRunEndsAsARunMayEnd) {
    TempFolder base, saved_base;
    const RoadFolder road = WriteRoadFolder(base.path(), {});
    ASSERT_TRUE(road.error.empty()) << road.error;
    RoadOptions with_save;
    with_save.save = true;
    with_save.load_screen = true;
    const RoadFolder saved = WriteRoadFolder(saved_base.path(), with_save);
    ASSERT_TRUE(saved.error.empty()) << saved.error;

    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(road.data))
        if (e.is_regular_file()) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    if (saved.save_written) files.push_back(kSaveCase);
    ASSERT_FALSE(files.empty());

    const char* wanted = std::getenv("VSN_SPOIL_RUNS");
    const int runs = wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : kDefaultRuns;
    std::vector<SpoilCase> cases;
    for (int i = 0; i < runs; ++i) {
        // The files in turn, the spoilings in turn beside them (7 kinds: every
        // file meets every kind as the table grows).
        const size_t f = static_cast<size_t>(i) % files.size();
        cases.push_back(
            {files[f], kSpoils[static_cast<size_t>(i) % std::size(kSpoils)], 0x5E0000u + static_cast<u32>(i)});
    }

    const RoadPlan plan;
    const std::vector<std::string> args = [&] {
        std::vector<std::string> a = {"", std::to_string(plan.frames)};
        const std::vector<std::string> p = RoadPresses(plan);
        a.insert(a.end(), p.begin(), p.end());
        return a;
    }();
    // Each case plays in a copy of the folder of its own, a few at a time.
    const auto play = [&](const SpoilCase& c) {
        TempFolder copy;
        const bool save_case = c.file == kSaveCase;
        CopyFolderInto(save_case ? saved.base : road.base, copy.path());
        const std::string data = copy / "data", saves = copy / "saves";
        const std::string path = save_case ? copy / c.file : data + "/" + c.file;
        WriteFile(path, Spoiled(ReadFile(path), c.spoil, c.seed));
        std::vector<std::string> a = args;
        a[0] = data;
        return RunProcess(VSN_EXE, a,
                          {{"SDL_VIDEODRIVER", kHeadlessVideoDriver},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"VSN_FAST", "1"},
                           {"VSN_SCALE", "1"},
                           {"VSN_MUTE", "1"},
                           {"VSN_SAVEDIR", saves}});
    };
    int ended = 0, told = 0;
    std::vector<std::string> stops;
    for (size_t first = 0; first < cases.size(); first += kParallelRuns) {
        std::vector<std::future<ProcessResult>> running;
        const size_t end = std::min(cases.size(), first + kParallelRuns);
        for (size_t i = first; i < end; ++i) running.push_back(std::async(std::launch::async, play, cases[i]));
        for (size_t i = first; i < end; ++i) {
            const ProcessResult r = running[i - first].get();
            const std::string wrong = Verdict(r);
            if (wrong.empty() && r.exit_code == 0) ++ended;
            if (wrong.empty() && r.exit_code == 1) ++told;
            if (wrong.empty() && r.exit_code == 2) {
                // The guard's line: from the start of its line to its end.
                const size_t at = r.out.find(": stopped by SIG");
                const size_t from = r.out.rfind('\n', at) == std::string::npos ? 0 : r.out.rfind('\n', at) + 1;
                stops.push_back(Describe(cases[i]) + ": " + r.out.substr(from, r.out.find('\n', at) - from));
            }
            EXPECT_TRUE(wrong.empty()) << Describe(cases[i]) << ": " << wrong << "\nstdout: " << Tail(r.out)
                                       << "\nstderr: " << Tail(r.err);
        }
    }
    std::printf("spoiled folder: %zu runs: %d ended, %d told a message, %zu stopped by the crash guard\n", cases.size(),
                ended, told, stops.size());
    for (const std::string& s : stops) std::printf("  guard stop: %s\n", s.c_str());
}

}  // namespace
