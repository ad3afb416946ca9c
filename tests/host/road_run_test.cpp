// The road: the real executable, started as a user starts it, plays the road
// Data folder from boot through the title, a new game, room 1 (where held
// keys walk the player into the door area and hold act) and a door into
// room 2. Everything is checked through what the program already offers: its
// traces, VSN_STATS's picture means, the VSN_DUMP state dump, the VSN_WAV
// file, the VSN_TRACE status lines and its exit code.
//
// The checks are one function over a run (CheckRoad) that names the first
// stage of the road the run did not reach. Every value it expects exists only
// when the game really did that step: the colours are the folder's and differ
// from each other and from black, the tones are silent until a script plays
// them, and room 102 with its script address exists only after the door.
// Control runs make the same function fail at the stage they leave out.
//
// A step that needs a routine the routine table does not hold yet skips,
// naming it; later stages of the road add their files to road_folder.h and
// their checks to CheckRoad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>

#include "frontend/frontend_fixture.h"
#include "frontend/save_file.h"
#include "frontend/save_screens.h"
#include "guest/file_api.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "extra/kallo.h"
#include "extra/kovi.h"
#include "extra/krex.h"
#include "frontend/extra_menu.h"
#include "state/attack_record.h"
#include "state/game_state.h"
#include "world/new_game.h"
#include "support/guest_machine.h"
#include "support/movie_maker.h"
#include "support/road_folder.h"
#include "support/road_plan.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "support/headless_video.h"

namespace {

const std::string kExe = VSN_EXE;

constexpr u32 kUp = 0x1000;
constexpr u32 kMixRate = 44100;

// ---- What the road needs of the routine table ----

// The routines each part of the road runs, by name.
const std::vector<std::string> kBootNeeds = {"RootTask", "Save_ScanTask"};
const std::vector<std::string> kTitleNeeds = {"TitleTask"};
const std::vector<std::string> kPlayNeeds = {"Game_Start", "OpeningTask", "GameTask", "AOT_Door", "Door_Task"};

bool HasRoutine(const std::string& name) {
    for (const RoutineEntry& e : Routine_All())
        if (e.fn && name == e.name) return true;
    return false;
}

// The names the routine table does not hold, joined; "" when all are there.
std::string Missing(std::initializer_list<const std::vector<std::string>*> lists) {
    std::string out;
    for (const auto* l : lists)
        for (const std::string& n : *l)
            if (!HasRoutine(n)) out += (out.empty() ? "" : ", ") + n;
    return out;
}

#define SKIP_UNLESS_WRITTEN(...) \
    do { \
        const std::string missing_ = Missing({__VA_ARGS__}); \
        if (!missing_.empty()) GTEST_SKIP() << "not in the routine table yet: " << missing_; \
    } while (0)

// ---- A run and what it left ----

struct TraceLine {
    int frame;
    std::string text;
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::string Hold(int first, int last, u32 bits) {
    char s[40];
    std::snprintf(s, sizeof s, "%d-%d:%X", first, last, bits);
    return s;
}

struct RoadRun {
    ProcessResult proc;
    std::vector<TraceLine> traces;                  // "frame %4d: ..." lines
    std::map<int, Rgb> picture;                     // the picture of pass p (shown in pass p + 1)
    std::string dump;                               // the "state at frame" block
    std::map<int, std::vector<std::string>> draws;  // VSN_DRAWLOG's lines of pass p
    std::vector<i16> wav;                           // the left channel
    bool wav_read = false;
    std::vector<std::string> presses;
};

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

void Parse(RoadRun& run) {
    static const std::regex trace(R"(^frame +(\d+): (.*)$)");
    static const std::regex stats(R"(^gl frame (\d+): .*mean rgb (\d+),(\d+),(\d+) \(of 31\))");
    bool in_dump = false;
    int gl_pass = -1;  // the draws after "gl frame N:" are pass N's (shown in pass N + 1)
    for (const std::string& l : Lines(run.proc.out)) {
        std::smatch m;
        if (l.rfind("  draw ", 0) == 0) {
            run.draws[gl_pass].push_back(l);
        } else if (std::regex_match(l, m, trace)) {
            run.traces.push_back({std::stoi(m[1]), m[2]});
            in_dump = false;
        } else if (std::regex_search(l, m, stats)) {
            const int f = std::stoi(m[1]);
            if (f > 0) run.picture[f - 1] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
            gl_pass = f;
        } else if (l.rfind("state at frame", 0) == 0) {
            in_dump = true;
            run.dump += l + "\n";
        } else if (in_dump && l.rfind("  ", 0) == 0) {
            run.dump += l + "\n";
        }
    }
}

void ReadWav(RoadRun& run, const std::string& path) {
    const std::string b = ReadFile(path);
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0) return;
    run.wav_read = true;
    for (size_t i = 44; i + 4 <= b.size(); i += 4) {
        i16 v;
        std::memcpy(&v, b.data() + i, 2);
        run.wav.push_back(v);
    }
}

RoadRun PlayRoad(const RoadFolder& road, const std::vector<std::string>& presses, int frames, int dump,
                 const std::vector<EnvChange>& more_env = {}) {
    RoadRun run;
    run.presses = presses;
    TempFolder tmp;
    const std::string wav = tmp / "road.wav";
    std::vector<std::string> args = {road.data, std::to_string(frames)};
    args.insert(args.end(), presses.begin(), presses.end());
    std::vector<EnvChange> env = {{"SDL_VIDEODRIVER", kHeadlessVideoDriver},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"VSN_FAST", "1"},
                                  {"VSN_SCALE", "1"},
                                  {"VSN_SAVEDIR", road.saves},
                                  {"VSN_STATS", "1"},
                                  {"VSN_TRACE", "1"},
                                  {"VSN_WAV", wav},
                                  {"VSN_DUMP", std::to_string(dump)}};
    env.insert(env.end(), more_env.begin(), more_env.end());
    run.proc = RunProcess(kExe, args, env);
    Parse(run);
    ReadWav(run, wav);
    return run;
}

// ---- Lookups over a run ----

// The first trace at or after frame `from` whose text starts with `prefix`.
const TraceLine* Find(const RoadRun& run, const std::string& prefix, int from = 0) {
    for (const TraceLine& t : run.traces)
        if (t.frame >= from && t.text.rfind(prefix, 0) == 0) return &t;
    return nullptr;
}

std::string LoadTrace(const RoadFolder& road, const std::string& name) {
    return "load file " + std::to_string(road.files.at(name)) + " " + name;
}

// The first pass at or after `from` whose picture is `c`; -1 when none.
int FirstPicture(const RoadRun& run, Rgb c, int from = 0) {
    for (const auto& [f, rgb] : run.picture)
        if (f >= from && rgb == c) return f;
    return -1;
}

// Within 1 of `want` in every channel.
bool Near(Rgb got, Rgb want) {
    return std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1;
}
int FirstNear(const RoadRun& run, Rgb c, int from = 0) {
    for (const auto& [f, rgb] : run.picture)
        if (f >= from && Near(rgb, c)) return f;
    return -1;
}

Rgb ToRgb31(RoadRgb c) { return {c.r >> 3, c.g >> 3, c.b >> 3}; }

// ---- Sound ----

struct Sound {
    size_t start = 0, end = 0;  // frames [start, end)
    double hz = 0;
};

// The runs of sound: non-zero frames with gaps shorter than 2205 frames
// (50 ms) joined; the frequency from the zero crossings.
std::vector<Sound> Sounds(const std::vector<i16>& w) {
    std::vector<Sound> out;
    constexpr size_t kGap = 2205;
    size_t i = 0;
    while (i < w.size()) {
        while (i < w.size() && w[i] == 0) ++i;
        if (i == w.size()) break;
        Sound s;
        s.start = i;
        size_t last = i, zeros = 0;
        for (; i < w.size(); ++i) {
            if (w[i] != 0) {
                last = i;
                zeros = 0;
            } else if (++zeros >= kGap) {
                break;
            }
        }
        s.end = last + 1;
        size_t crossings = 0;
        for (size_t k = s.start + 1; k < s.end; ++k)
            if ((w[k - 1] < 0) != (w[k] < 0)) ++crossings;
        s.hz = crossings / 2.0 / (static_cast<double>(s.end - s.start) / kMixRate);
        out.push_back(s);
    }
    return out;
}

// The first sound within 10 Hz of hz; sounds.end() when none.
std::vector<Sound>::const_iterator FindTone(const std::vector<Sound>& sounds, double hz) {
    return std::find_if(sounds.begin(), sounds.end(), [&](const Sound& x) { return std::abs(x.hz - hz) <= 10; });
}

// ---- The road's checks ----

struct RoadVerdict {
    std::string stage;  // the first stage not reached; "" when the whole road ran
    std::string why;
    bool ok() const { return stage.empty(); }
};

RoadVerdict Fail(const char* stage, const std::string& why) { return {stage, why}; }

// The divider of each pass by the road's changes: 0 from the boot, 2 from
// the hand-over to the save scan (the pass after "root mode 3"), 0 from the
// title menu's show, 2 from the new game's start (the end of its fade).
std::vector<u32> Dividers(int frames, int to_title, int menu, int new_game) {
    std::vector<u32> d(static_cast<size_t>(frames), 0);
    for (int p = 0; p < frames; ++p) {
        u32 v = 0;
        if (to_title >= 0 && p >= to_title) v = 2;
        if (menu >= 0 && p >= menu) v = 0;
        if (new_game >= 0 && p >= new_game) v = 2;
        d[static_cast<size_t>(p)] = v;
    }
    return d;
}
// The first mixer frame of a pass: 44100 x max(divider, 1) / 60 for each pass before it.
double PassStart(const std::vector<u32>& dividers, int pass) {
    double frames = 0;
    for (int p = 0; p < pass && p < static_cast<int>(dividers.size()); ++p)
        frames += kMixRate * std::max<u32>(dividers[static_cast<size_t>(p)], 1) / 60.0;
    return frames;
}

// Every pass of [from, to) shows colour c (within 1); the first that does not, or -1.
int NotHeld(const RoadRun& run, Rgb c, int from, int to) {
    for (int p = from; p < to; ++p) {
        const auto it = run.picture.find(p);
        if (it == run.picture.end() || !Near(it->second, c)) return p;
    }
    return -1;
}

std::string Pass(int p) { return "pass " + std::to_string(p); }

// One picture of the boot: its steps exactly 21, 180 and 20 passes apart, its
// file asked for in its load pass, its colour held through the hold, black
// when the next state begins.
RoadVerdict CheckPicture(const RoadRun& run, const RoadFolder& road, int mode, const std::string& file, Rgb colour,
                         int start) {
    const std::string m = "root mode " + std::to_string(mode) + " step ";
    const TraceLine* s1 = Find(run, m + "1", start);
    const TraceLine* s2 = s1 ? Find(run, m + "2", s1->frame) : nullptr;
    const TraceLine* s3 = s2 ? Find(run, m + "3", s2->frame) : nullptr;
    const TraceLine* next = s3 ? Find(run, "root mode " + std::to_string(mode + 1) + " step 0", s3->frame) : nullptr;
    if (!next) return Fail("boot", file + ": its picture steps do not all run");
    if (s1->frame != start)
        return Fail("boot", file + ": its picture begins in " + Pass(s1->frame) + ", not " + Pass(start));
    if (s2->frame - s1->frame != kPictureLoad + kPictureFade)
        return Fail("boot", file + ": load and fade-in take " + std::to_string(s2->frame - s1->frame) + " passes");
    if (s3->frame - s2->frame != kPictureHold)
        return Fail("boot", file + ": held " + std::to_string(s3->frame - s2->frame) + " passes");
    if (next->frame - s3->frame != kPictureFade)
        return Fail("boot", file + ": fade-out takes " + std::to_string(next->frame - s3->frame) + " passes");
    const TraceLine* load = Find(run, LoadTrace(road, file), s1->frame);
    if (!load || load->frame > s1->frame + kPictureLoad) return Fail("boot", file + " is not loaded in its load pass");
    if (const int p = NotHeld(run, colour, s2->frame, s3->frame); p >= 0)
        return Fail("boot", file + ": its colour is not shown in " + Pass(p));
    if (NotHeld(run, {0, 0, 0}, next->frame, next->frame + 1) >= 0)
        return Fail("boot", file + ": the screen is not black when it ends");
    return {};
}

// The walk and the door of a plan: standing at the entry before the walk,
// walking at its status line, inside the door area when act is held; the
// held act opens the door. Every position comes from the walk speed and the
// held passes. The door covers the screen in black, loads ST102.DAT (never
// before act) and enters room 2, whose cyan picture is then held to the end.
// `play2` gets room 2's first play pass.
RoadVerdict CheckWalkAndDoor(const RoadRun& run, const RoadFolder& road, const RoadPlan& plan,
                             const TraceLine*& play2) {
    const Rgb black{0, 0, 0};
    const std::string standing = "player 0,0,0 yaw 000 state 10001 ";
    const int before_walk = plan.walk_first / kStatusEvery * kStatusEvery;
    const TraceLine* stood = Find(run, "player ", before_walk);
    if (!stood || stood->frame != before_walk || stood->text.rfind(standing, 0) != 0)
        return Fail("walk", "the player does not stand at the entry in " + Pass(before_walk));
    const std::string walking = "player 0,0," + std::to_string(plan.walk_status_z()) + " yaw 000 state 10201 ";
    const TraceLine* walked = Find(run, "player ", plan.walk_status());
    if (!walked || walked->frame != plan.walk_status() || walked->text.rfind(walking, 0) != 0)
        return Fail("walk", "no \"" + walking + "\" in " + Pass(plan.walk_status()));

    // The door: covered in black, ST102.DAT loaded, room 2 entered.
    const TraceLine* st102 = Find(run, LoadTrace(road, "ST102.DAT"), plan.act_first);
    if (!st102 || st102->frame > plan.act_first + kDoorBound) return Fail("door", "ST102.DAT is not loaded");
    if (Find(run, LoadTrace(road, "ST102.DAT"), plan.prompt_press)->frame < plan.act_first)
        return Fail("door", "ST102.DAT is loaded before act is held");
    const int covered = FirstPicture(run, black, plan.act_first);
    if (covered < 0 || covered > st102->frame) return Fail("door", "the screen is not black before ST102.DAT");
    const TraceLine* enter2 = Find(run, "game mode 2, room ST102", st102->frame);
    play2 = enter2 ? Find(run, "game mode 3, room ST102", enter2->frame) : nullptr;
    if (!play2) return Fail("door", "no \"game mode 2\" and \"game mode 3, room ST102\"");
    if (play2->frame > plan.act_first + kDoorBound) return Fail("door", "room 2 is entered too late");

    // Room 2's cyan picture.
    const int cyan = FirstNear(run, ToRgb31(kRoadRoom2Rgb), play2->frame);
    if (cyan < 0) return Fail("room 2", "room 2's picture is not shown");
    if (const int p = NotHeld(run, ToRgb31(kRoadRoom2Rgb), cyan, plan.frames - 1); p >= 0)
        return Fail("room 2", "room 2's picture is not held in " + Pass(p));
    return {};
}

RoadVerdict CheckRoad(const RoadRun& run, const RoadFolder& road, const RoadPlan& plan) {
    // Start-up: the root task's first trace in pass 0, the run ends at its
    // frame limit with a WAV file.
    const TraceLine* root = Find(run, "root mode ");
    if (!root || root->frame != 0) return Fail("start-up", "no root mode trace in pass 0");
    if (run.proc.exit_code != 0) return Fail("start-up", "exit code " + std::to_string(run.proc.exit_code));
    if (!run.wav_read) return Fail("start-up", "no WAV file");

    // Boot: CORE.DAT, the warning (red), then the logo (green).
    const TraceLine* core = Find(run, LoadTrace(road, "CORE.DAT"));
    if (!core || core->frame > kLoadBound) return Fail("boot", "CORE.DAT is not loaded at once");
    if (RoadVerdict v = CheckPicture(run, road, 1, "WARNINGE.PXL", {31, 0, 0}, kWarningStart); !v.ok()) return v;
    const int logo_start = Find(run, "root mode 2 step 0")->frame + 1;
    if (RoadVerdict v = CheckPicture(run, road, 2, "ZORLOGO.PXL", {0, 31, 0}, logo_start); !v.ok()) return v;
    const int boot_end = Find(run, "root mode 3 step 0")->frame;
    if (boot_end != kBootEnd) return Fail("boot", "the boot ends in " + Pass(boot_end) + ", not " + Pass(kBootEnd));

    // Title: TITLE.DAT, the menu's show, its blue picture after the fade-in.
    const TraceLine* title_dat = Find(run, LoadTrace(road, "TITLE.DAT"), boot_end);
    if (!title_dat || title_dat->frame > boot_end + kTitleBound) return Fail("title", "TITLE.DAT is not loaded");
    const TraceLine* menu = Find(run, "title screen 0 step 4/", boot_end);
    if (!menu || menu->frame > boot_end + kTitleBound) return Fail("title", "the title menu is not shown");
    if (const int p = NotHeld(run, {0, 0, 31}, menu->frame + kTitleFade - 1, plan.menu_press); p >= 0)
        return Fail("title", "the title picture is not shown in " + Pass(p));

    // New game: the difficulty's confirm starts the 150-pass fade, then the
    // opening's file and the game modes in room ST101.
    const TraceLine* chosen = Find(run, "title screen 0 step 5/1", plan.difficulty_press);
    if (!chosen || chosen->frame != plan.difficulty_press) return Fail("new game", "the difficulty is not chosen");
    const int game_start = chosen->frame + kNewGameFade;
    const TraceLine* opening = Find(run, LoadTrace(road, "OPENING.DAT"), chosen->frame);
    if (!opening || opening->frame < game_start || opening->frame > game_start + kLoadBound)
        return Fail("new game", "OPENING.DAT is not loaded when the fade ends");
    const TraceLine* mode1 = Find(run, "game mode 1, room ST101", game_start);
    if (!mode1 || mode1->frame > game_start + kRoomEntryBound)
        return Fail("new game", "no \"game mode 1, room ST101\"");

    // Room 1: play there, its file, its yellow picture up to the prompt.
    const TraceLine* mode2 = Find(run, "game mode 2, room ST101", mode1->frame);
    const TraceLine* play1 = mode2 ? Find(run, "game mode 3, room ST101", mode2->frame) : nullptr;
    if (!play1) return Fail("room 1", "no \"game mode 2\" and \"game mode 3, room ST101\"");
    const TraceLine* st101 = Find(run, LoadTrace(road, "ST101.DAT"), mode1->frame);
    if (!st101 || std::abs(st101->frame - play1->frame) > kLoadBound) return Fail("room 1", "ST101.DAT is not loaded");
    const int yellow = FirstNear(run, ToRgb31(kRoadRoom1Rgb), play1->frame);
    if (yellow < 0 || yellow > play1->frame + kRoomEntryBound) return Fail("room 1", "room 1's picture is not shown");

    // Room 1's script: silence until tone A, which begins in the pass the
    // answered prompt lets op 0x2E run.
    const std::vector<u32> dividers = Dividers(plan.frames, boot_end + 1, menu->frame, game_start);
    const double pass_frames = kMixRate * 2 / 60.0;
    const std::vector<Sound> sounds = Sounds(run.wav);
    if (sounds.empty()) return Fail("room 1 script", "the WAV file is silent");
    const Sound& a = sounds[0];
    if (std::abs(a.hz - kRoadToneAHz) > 10)
        return Fail("room 1 script", "the first sound is " + std::to_string(a.hz) + " Hz, not tone A");
    const double a_at = PassStart(dividers, plan.prompt_press + kPromptToToneA);
    if (std::abs(static_cast<double>(a.start) - a_at) > pass_frames)
        return Fail("room 1 script", "tone A begins at frame " + std::to_string(a.start) + ", not within a pass of " +
                                         std::to_string(static_cast<long>(a_at)));

    const TraceLine* play2 = nullptr;
    if (RoadVerdict v = CheckWalkAndDoor(run, road, plan, play2); !v.ok()) return v;

    // Room 2: tone B in its first play pass, the dump.
    if (sounds.size() < 2 || std::abs(sounds[1].hz - kRoadToneBHz) > 10)
        return Fail("room 2", "no tone B after tone A");
    if (sounds.size() > 2) return Fail("room 2", "more than two sounds");
    const double b_at = PassStart(dividers, play2->frame);
    if (std::abs(static_cast<double>(sounds[1].start) - b_at) > pass_frames)
        return Fail("room 2", "tone B begins at frame " + std::to_string(sounds[1].start) + ", not within a pass of " +
                                  std::to_string(static_cast<long>(b_at)));
    char script[96];
    std::snprintf(script, sizeof script, "\n  script thread 0 state 1 at %X: op %02X\n", road.room2_wait,
                  road.room2_wait_op);
    if (run.dump.find("; game mode 3 room 102;") == std::string::npos)
        return Fail("room 2", "the dump is not in game mode 3 room 102:\n" + run.dump);
    if (!std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 4510F0 )")))
        return Fail("room 2", "task 0 is not in the game task:\n" + run.dump);
    if (run.dump.find(script) == std::string::npos)
        return Fail("room 2", "room 2's thread 0 is not at its wait:\n" + run.dump);
    if (!Find(run, "tasks running")) return Fail("room 2", "no \"tasks running\" trace");

    // Standard error: nothing on this road reports.
    if (!run.proc.err.empty()) return Fail("standard error", run.proc.err);
    return {};
}

std::string Describe(const RoadRun& run) {
    std::string s = "presses:";
    for (const std::string& p : run.presses) s += " " + p;
    s += "\nexit " + std::to_string(run.proc.exit_code) + "\nstderr:\n" + run.proc.err + "traces:\n";
    for (const TraceLine& t : run.traces) s += std::to_string(t.frame) + ": " + t.text + "\n";
    return s;
}

// The title's menu shows with its cursor on load (a save exists).
void ExpectTitleCursorOnLoad(const RoadRun& run) {
    const TraceLine* menu = Find(run, "title screen 0 step 4/");
    ASSERT_TRUE(menu) << Describe(run);
    EXPECT_NE(menu->text.find("cursor 1"), std::string::npos) << menu->text;
}

// A game started in room 1 at or after pass `from`: its start, its first
// play pass and room 1's yellow from then on.
void ExpectRoomOneStartsFrom(const RoadRun& run, int from) {
    const TraceLine* mode1 = Find(run, "game mode 1, room ST101", from);
    ASSERT_TRUE(mode1) << Describe(run);
    const TraceLine* play = Find(run, "game mode 3, room ST101", mode1->frame);
    ASSERT_TRUE(play) << Describe(run);
    EXPECT_GE(FirstNear(run, ToRgb31(kRoadRoom1Rgb), play->frame), play->frame) << Describe(run);
}

class RoadRunTest : public ::testing::Test {
   protected:
    RoadFolder Folder(const RoadOptions& options = {}) {
        RoadFolder f = WriteRoadFolder(tmp_.path(), options);
        EXPECT_TRUE(f.error.empty()) << f.error;
        return f;
    }
    TempFolder tmp_;
};

// ---- What the program does today: start-up, the folder checks, messages ----

// The road's folder passes the Data folder test and the run ends at its
// frame limit; without the boot task the root task reports itself once.
TEST_F(RoadRunTest, TheRoadsFolderStartsTheGame) {
    const RoadFolder road = Folder();
    const RoadRun run = PlayRoad(road, {}, 3, 0);
    EXPECT_EQ(run.proc.exit_code, 0) << run.proc.err;
    ASSERT_FALSE(run.traces.empty()) << run.proc.out;
    EXPECT_EQ(run.traces[0].frame, 0);
    EXPECT_EQ(run.traces[0].text.rfind("root mode ", 0), 0u) << run.traces[0].text;
    EXPECT_EQ(run.dump.rfind("state at frame 0:\n", 0), 0u) << run.proc.out;
    EXPECT_TRUE(run.wav_read);
    if (HasRoutine("RootTask")) {
        EXPECT_TRUE(Find(run, LoadTrace(road, "CORE.DAT"))) << run.proc.out;
    } else {
        EXPECT_NE(run.proc.err.find("task 0: 0x46D710 not rewritten yet (task stopped)\n"), std::string::npos)
            << run.proc.err;
    }
}

// A road folder without CORE.DAT fails the Data folder test with its message.
TEST_F(RoadRunTest, WithoutCoreDatTheFolderCheckStopsTheRun) {
    const RoadFolder road = Folder();
    std::filesystem::remove(road.data + "/CORE.DAT");
    const RoadRun run = PlayRoad(road, {}, 3, 0);
    EXPECT_EQ(run.proc.exit_code, 1);
    EXPECT_NE(run.proc.err.find("Data folder was not found"), std::string::npos) << run.proc.err;
}

// A file the road asks for and the folder lacks stops the run with the
// loader's message naming it.
TEST_F(RoadRunTest, AMissingFileStopsTheRunNamingIt) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds);
    const RoadFolder road = Folder();
    std::filesystem::remove(road.data + "/ZORLOGO.PXL");
    const RoadRun run = PlayRoad(road, {}, kBootEnd + 20, 0);
    EXPECT_EQ(run.proc.exit_code, 1);
    EXPECT_NE(run.proc.err.find("Vessane: data file " + std::to_string(road.files.at("ZORLOGO.PXL")) +
                                " (ZORLOGO.PXL) could not be read.\n"),
              std::string::npos)
        << run.proc.err;
}

// ---- The road ----

// The boot pictures alone: no presses, a run that ends at the title.
TEST_F(RoadRunTest, BootShowsTheWarningThenTheLogo) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds);
    const RoadFolder road = Folder();
    RoadPlan plan;
    const RoadRun run = PlayRoad(road, {}, kBootEnd + kTitleBound + kTitleFade, 0);
    const RoadVerdict v = CheckRoad(run, road, plan);
    EXPECT_NE(v.stage, "start-up") << v.why << "\n" << Describe(run);
    EXPECT_NE(v.stage, "boot") << v.why << "\n" << Describe(run);
}

TEST_F(RoadRunTest, TheRoadRunsFromBootIntoRoomTwo) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadFolder road = Folder();
    const RoadPlan plan;
    const RoadRun run = PlayRoad(road,
                                 {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                  Press(plan.prompt_press, kConfirm), Hold(plan.walk_first, plan.walk_last, kUp),
                                  Hold(plan.act_first, plan.act_last, kConfirm)},
                                 plan.frames, plan.dump());
    const RoadVerdict v = CheckRoad(run, road, plan);
    EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
}

// The same road twice prints the same standard output, byte for byte: the
// traces, the status lines, the picture means and the state dump, whose
// sleeping tasks show where they slept as offsets in the program, not as
// load addresses.
TEST_F(RoadRunTest, TheSameRoadTwicePrintsTheSameOutput) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadFolder road = Folder();
    const RoadPlan plan;
    const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                              Press(plan.prompt_press, kConfirm),
                                              Hold(plan.walk_first, plan.walk_last, kUp),
                                              Hold(plan.act_first, plan.act_last, kConfirm)};
    const RoadRun first = PlayRoad(road, presses, plan.frames, plan.dump());
    const RoadRun second = PlayRoad(road, presses, plan.frames, plan.dump());
    ASSERT_EQ(first.proc.exit_code, 0) << first.proc.err;
    ASSERT_NE(first.dump.find(" slept at "), std::string::npos) << "no sleeping task in the dump:\n" << first.dump;
    EXPECT_EQ(first.proc.out, second.proc.out);
}

// The road's act: in the first pass of the held act, inside the door area
// with no climb to start, the player raises flag (2,13) (bit 13 of group 2's
// first word in the dump's frame flags); in the pass before, walked in but
// not yet acting, it is clear.
TEST_F(RoadRunTest, TheRoadsActRaisesFlagTwoThirteen) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadFolder road = Folder();
    const RoadPlan plan;
    static const std::regex flags(R"(; frame flags [0-9A-F]{8} [0-9A-F]{8} ([0-9A-F]{8})\n)");
    for (const auto& [dump, raised] : {std::pair{plan.act_first, true}, {plan.act_first - 1, false}}) {
        SCOPED_TRACE(Pass(dump));
        const RoadRun run = PlayRoad(road,
                                     {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                      Press(plan.prompt_press, kConfirm), Hold(plan.walk_first, plan.walk_last, kUp),
                                      Hold(plan.act_first, plan.act_last, kConfirm)},
                                     dump + 2, dump);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.dump, m, flags)) << run.dump;
        EXPECT_EQ((std::stoul(m[1], nullptr, 16) >> 13) & 1, raised ? 1u : 0u) << m[1];
    }
}

// Room 1's script places a blinking quad with tone A: black in that pass and
// the next (the palette step, then dark), then lit at shade 128 (the HUD
// page's white texels) and black by turns, over the yellow room, until act
// opens the door; the rest of the road is as without it.
TEST_F(RoadRunTest, ABlinkingQuadInRoomOneIsDarkTwiceThenLitAndDarkByTurns) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    RoadOptions options;
    options.blink_quad = true;
    const RoadFolder road = Folder(options);
    const RoadPlan plan;
    const RoadRun run = PlayRoad(road,
                                 {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                  Press(plan.prompt_press, kConfirm), Hold(plan.walk_first, plan.walk_last, kUp),
                                  Hold(plan.act_first, plan.act_last, kConfirm)},
                                 plan.frames, plan.dump());
    const RoadVerdict v = CheckRoad(run, road, plan);
    EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
    const Rgb yellow = ToRgb31(kRoadRoom1Rgb);
    const int placed = plan.prompt_press + kPromptToToneA;
    ASSERT_TRUE(run.picture.count(placed - 1));
    EXPECT_TRUE(Near(run.picture.at(placed - 1), yellow)) << "before the quad";
    for (int p = placed; p < plan.act_first; ++p) {
        ASSERT_TRUE(run.picture.count(p)) << Pass(p);
        const Rgb c = run.picture.at(p);
        const bool dark = p - placed < 2 || (p - placed) % 2 == 1;
        const std::string seen = Pass(p) + ": " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                                 std::to_string(c.b);
        if (dark) {
            EXPECT_TRUE(c.b <= 1 && c.r <= yellow.r - 3 && c.g <= yellow.g - 3) << "dark in " << seen;
        } else {
            EXPECT_TRUE(c.b >= 3 && c.r >= yellow.r - 1 && c.g >= yellow.g - 1) << "lit in " << seen;
        }
    }
}

// The controls: each leaves one step out, and the same checks must fail
// exactly there. Each is a test of its own: a whole road run each, too long
// together for one test's time limit on a loaded machine.
struct RoadControl {
    const char* name;  // the test's name
    const char* what;
    bool menu, difficulty, prompt, walk, act;
    const char* fails_at;
};
const RoadControl kRoadControls[] = {
    {"NoPresses", "no presses: the title and its attract", false, false, false, false, false, "new game"},
    {"NoThirdPress", "no third press: the box waits at its prompt", true, true, false, true, true, "room 1 script"},
    {"NoWalk", "no walk: act held at the entry, outside the door area", true, true, true, false, true, "walk"},
    {"NoAct", "no act: the player walks into the door area and waits", true, true, true, true, false, "door"},
};

void PrintTo(const RoadControl& k, std::ostream* os) { *os << k.name; }

class RoadControlRun : public RoadRunTest, public ::testing::WithParamInterface<RoadControl> {};

TEST_P(RoadControlRun, FailsTheChecksWhereItLeavesTheRoad) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadPlan plan;
    const RoadControl& k = GetParam();
    SCOPED_TRACE(k.what);
    TempFolder base;
    RoadOptions options;
    const RoadFolder road = WriteRoadFolder(base.path(), options);
    ASSERT_TRUE(road.error.empty()) << road.error;
    std::vector<std::string> presses;
    if (k.menu) presses.push_back(Press(plan.menu_press, kConfirm));
    if (k.difficulty) presses.push_back(Press(plan.difficulty_press, kConfirm));
    if (k.prompt) presses.push_back(Press(plan.prompt_press, kConfirm));
    if (k.walk) presses.push_back(Hold(plan.walk_first, plan.walk_last, kUp));
    if (k.act) presses.push_back(Hold(plan.act_first, plan.act_last, kConfirm));
    const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
    const RoadVerdict v = CheckRoad(run, road, plan);
    EXPECT_EQ(v.stage, k.fails_at) << v.why << "\n" << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(RoadRun, RoadControlRun, ::testing::ValuesIn(kRoadControls),
                         [](const ::testing::TestParamInfo<RoadControl>& info) {
                             return std::string(info.param.name);
                         });

// An idle title runs its attract: the attract movie (missing, so it ends at
// once), the menu again, then demo 0, which plays room 1 from its record.
TEST_F(RoadRunTest, AnIdleTitlePlaysDemoZeroInRoomOne) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr int kIdle = 900;  // menu passes without a key before the attract
    const RoadFolder road = Folder();
    const int frames = kBootEnd + 2 * (kTitleBound + kIdle + kTitleFade) + kRoomEntryBound;
    const RoadRun run = PlayRoad(road, {}, frames, 0);
    EXPECT_EQ(run.proc.exit_code, 0) << run.proc.err;
    const TraceLine* menu = Find(run, "title screen 0 step 4/");
    ASSERT_TRUE(menu) << Describe(run);
    const TraceLine* attract = Find(run, "title screen 0 step 6/", menu->frame);
    ASSERT_TRUE(attract) << Describe(run);
    EXPECT_EQ(attract->frame, menu->frame + kIdle);
    const TraceLine* demo = Find(run, LoadTrace(road, "DEMO00.TRG"), attract->frame + kIdle);
    ASSERT_TRUE(demo) << Describe(run);
    const TraceLine* play = Find(run, "game mode 3, room ST101", demo->frame);
    ASSERT_TRUE(play) << Describe(run);
    EXPECT_TRUE(Find(run, LoadTrace(road, "ST101.DAT"), demo->frame)) << Describe(run);
    EXPECT_LT(FirstNear(run, ToRgb31(kRoadRoom1Rgb), play->frame), frames) << "room 1's picture in the demo";
}

// The health bar in room 1 (difficulty 0, the player standing at the entry):
// the gauge opens at the room entry and stays 61 frames, collapses in 9 and
// wipes in 12, so the bar (its sprite at (192, 16), drawn at twice that by
// the back end's 640 x 480) shows in the first play passes and not from 82
// passes after the entry on.
TEST_F(RoadRunTest, TheHealthBarShowsAfterTheRoomEntryAndCloses) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr int kShown = 61, kClosed = 61 + 9 + 12;
    const RoadFolder road = Folder();
    const RoadPlan plan;
    const int game_start = plan.difficulty_press + kNewGameFade;
    const int window = kRoomEntryBound + kClosed + 20;
    const int frames = game_start + window + 2;
    const RoadRun run = PlayRoad(road, {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm)},
                                 frames, 0,
                                 {{"VSN_DRAWLOG", std::to_string(game_start)},
                                  {"VSN_DRAWLOG_N", std::to_string(window)}});
    ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
    // The room entry ends with the player's last file read; play follows.
    const TraceLine* mode3 = Find(run, "game mode 3, room ST101", game_start);
    ASSERT_TRUE(mode3) << Describe(run);
    const TraceLine* entry = Find(run, LoadTrace(road, kRoadPlayerFiles[2]), mode3->frame);
    ASSERT_TRUE(entry) << Describe(run);
    ASSERT_LT(entry->frame + kClosed, game_start + window) << "the draw log covers the gauge's close";
    std::vector<int> bar;
    for (const auto& [pass, lines] : run.draws)
        for (const std::string& l : lines)
            if (l.find(" v0 384.0,32.0 ") != std::string::npos) {
                bar.push_back(pass);
                break;
            }
    ASSERT_FALSE(bar.empty()) << "no draw at (192, 16)";
    EXPECT_GT(bar.front(), entry->frame);
    EXPECT_LT(bar.front(), entry->frame + 1 + kShown) << "the bar within the first 61 play frames";
    EXPECT_LT(bar.back(), entry->frame + kClosed) << "no bar 82 frames after the room entry";
    EXPECT_GE(bar.back(), entry->frame + kShown) << "the bar stays its 61 frames and collapses";
}

// With SAVE03.DAT in the saves folder the title's cursor starts on load.
TEST_F(RoadRunTest, WithASaveTheTitleCursorStartsOnLoad) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds);
    RoadOptions options;
    options.save = true;
    const RoadFolder road = Folder(options);
    if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
    const RoadRun run = PlayRoad(road, {}, kBootEnd + kTitleBound + kTitleFade, 0);
    EXPECT_EQ(run.proc.exit_code, 0) << run.proc.err;
    ExpectTitleCursorOnLoad(run);
}

}  // namespace

namespace {

// The in-game menu from room 1 (the player standing after the prompt): a
// press of 0x100 opens it, 40 passes later a second press closes it. Inside
// the menu task 0 runs the menu task; after the close's fade-in room 1's
// colour is back.
TEST_F(RoadRunTest, TheMenuOpensFromRoomOneAndClosesBackToIt) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kMenu = 0x100;
    constexpr int kMenuPasses = 40;
    const RoadFolder road = Folder();
    const RoadPlan plan;
    const int open = plan.prompt_press + 30;
    const int close = open + kMenuPasses;
    const int frames = close + 80;
    const RoadRun run = PlayRoad(road,
                                 {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                  Press(plan.prompt_press, kConfirm), Press(open, kMenu), Press(close, kMenu)},
                                 frames, open + kMenuPasses / 2,
                                 {{"VSN_DRAWLOG", std::to_string(open)},
                                  {"VSN_DRAWLOG_N", std::to_string(kMenuPasses)}});
    ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
    // The status page's points tile: 128 x 16 at (152, 88), twice that in the
    // back end's 640 x 480.
    int points = -1;
    for (const auto& [pass, lines] : run.draws)
        for (const std::string& l : lines)
            if (points < 0 && l.find(" v0 304.0,176.0 ") != std::string::npos) points = pass;
    EXPECT_GT(points, open) << "no points tile on the status page";
    EXPECT_TRUE(std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 491950 )")))
        << "task 0 is not in the menu task:\n"
        << run.dump;
    EXPECT_GE(FirstNear(run, ToRgb31(kRoadRoom1Rgb), close + 1), close + 1) << Describe(run);
    // The opening and closing tones within a pass of their presses' passes,
    // measured from tone A (play runs at divider 2, the menu at divider 1).
    const std::vector<Sound> sounds = Sounds(run.wav);
    ASSERT_TRUE(run.wav_read);
    const auto tone = [&](double hz) { return FindTone(sounds, hz); };
    const auto a = tone(kRoadToneAHz), opened = tone(kRoadMenuOpenHz), closed = tone(kRoadMenuCloseHz);
    ASSERT_NE(a, sounds.end()) << "no tone A";
    ASSERT_NE(opened, sounds.end()) << "no opening tone";
    ASSERT_NE(closed, sounds.end()) << "no closing tone";
    const double play_pass = kMixRate * 2 / 60.0, menu_pass = kMixRate / 60.0;
    const double open_at = a->start + (open - (plan.prompt_press + kPromptToToneA)) * play_pass;
    EXPECT_NEAR(static_cast<double>(opened->start), open_at, play_pass);
    EXPECT_NEAR(static_cast<double>(closed->start), open_at + (close - open) * menu_pass, play_pass);
    // Inside the menu the picture is the menu's, not the room's.
    const auto inside = run.picture.find(open + kMenuPasses / 2);
    ASSERT_NE(inside, run.picture.end());
    EXPECT_FALSE(Near(inside->second, ToRgb31(kRoadRoom1Rgb))) << "room 1's colour inside the menu";
}

}  // namespace

namespace {

// The pick-up screen from room 1: after tone A room 1's script places a
// touch item area round the entry, where the player stands, so the menu task
// opens its pick-up screen, reads the key item's page of ITEM.DAT and draws
// the 128 x 64 icon sprite at (96, 40) (twice that in the back end's
// 640 x 480). One confirm takes the item: task 0 goes back to the game task
// and the menu does not open again while the player stands in the area.
// Without the confirm task 0 stays in the menu task.
TEST_F(RoadRunTest, AnItemAreaOpensThePickUpScreenAndOneConfirmTakesTheItem) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr int kPickupWindow = 200;  // the screen's opening, message and letters
    const RoadPlan plan;
    const int placed = plan.prompt_press + kPromptToToneA;
    const int confirm = placed + kPickupWindow;
    const int frames = confirm + 120;
    for (const bool confirms : {true, false}) {
        SCOPED_TRACE(confirms ? "one confirm" : "control: no confirm");
        TempFolder base;
        RoadOptions options;
        options.item_area = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm)};
        if (confirms) presses.push_back(Press(confirm, kConfirm));
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2,
                                     {{"VSN_DRAWLOG", std::to_string(placed)},
                                      {"VSN_DRAWLOG_N", std::to_string(frames - placed)}});
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const TraceLine* play = Find(run, "game mode 3, room ST101");
        ASSERT_TRUE(play) << Describe(run);
        const TraceLine* icon = Find(run, LoadTrace(road, "ITEM.DAT"), play->frame);
        ASSERT_TRUE(icon) << "no \"load file 121\" after the entry\n" << Describe(run);
        EXPECT_GE(icon->frame, placed) << "ITEM.DAT is read before the area is placed";
        int sprite = -1, last_sprite = -1;
        for (const auto& [pass, lines] : run.draws)
            for (const std::string& l : lines)
                if (l.find(" v0 192.0,80.0 ") != std::string::npos) {
                    if (sprite < 0) sprite = pass;
                    last_sprite = pass;
                    break;
                }
        ASSERT_GE(sprite, icon->frame) << "no sprite at (96, 40) after ITEM.DAT";
        const bool in_game = std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 4510F0 )"));
        const bool in_menu = std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 491950 )"));
        if (confirms) {
            EXPECT_TRUE(in_game) << "task 0 is not back in the game task:\n" << run.dump;
            EXPECT_LT(last_sprite, confirm + 40) << "the pick-up screen is still drawn";
            EXPECT_FALSE(Find(run, LoadTrace(road, "ITEM.DAT"), icon->frame + 1)) << "the menu opened again";
            EXPECT_GE(FirstNear(run, ToRgb31(kRoadRoom1Rgb), confirm), confirm) << "room 1's colour is not back";
        } else {
            EXPECT_TRUE(in_menu) << "task 0 is not in the menu task:\n" << run.dump;
            EXPECT_FALSE(in_game);
        }
    }
}

}  // namespace

namespace {

// Loading slot 3 from the title: with SAVE03.DAT the title's cursor starts
// on load; confirm opens the load screen (LOAD.DAT's white pages in the
// screen's blue tint), right three times moves the slot cursor from slot 0
// to slot 3, confirm reads and applies it, and the game starts in room 1.
TEST_F(RoadRunTest, LoadingSlotThreeFromTheTitleStartsRoomOne) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kRight = 0x2000;
    constexpr int kScreenBound = 30, kPressGap = 6;
    RoadOptions options;
    options.save = true;
    options.load_screen = true;
    const RoadFolder road = Folder(options);
    if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
    const RoadPlan plan;
    // Control: two rights leave the cursor on empty slot 2, whose confirm
    // starts no game.
    for (const int rights : {3, 2}) {
        SCOPED_TRACE(std::to_string(rights) + " rights");
        const int open = plan.menu_press;
        const int screen = open + kScreenBound;
        std::vector<std::string> presses = {Press(open, kConfirm)};
        for (int k = 1; k <= rights; ++k) presses.push_back(Press(screen + k * kPressGap, kRight));
        const int chosen = screen + 4 * kPressGap;
        presses.push_back(Press(chosen, kConfirm));
        const int frames = chosen + 60 + kNewGameFade + kRoomEntryBound + 40;
        const RoadRun run = PlayRoad(road, presses, frames, 0);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ExpectTitleCursorOnLoad(run);
        const TraceLine* load = Find(run, LoadTrace(road, "LOAD.DAT"), open);
        ASSERT_TRUE(load) << "LOAD.DAT is not read\n" << Describe(run);
        const auto shown = run.picture.find(screen);
        ASSERT_NE(shown, run.picture.end());
        const Rgb c = shown->second;
        EXPECT_TRUE(c.b > 2 * c.r + 2 && c.b > 2 * c.g + 2)
            << "the load screen is not blue-dominant: " << c.r << "," << c.g << "," << c.b;
        EXPECT_FALSE(Find(run, "game mode 1, room ST101", 0) && Find(run, "game mode 1, room ST101")->frame < chosen)
            << "the game starts before the slot is chosen";
        if (rights != 3) {
            EXPECT_FALSE(Find(run, "game mode 1, room ST101", chosen)) << "a game starts from empty slot 2";
            continue;
        }
        ExpectRoomOneStartsFrom(run, chosen);
    }
}

}  // namespace

namespace {

// The pause from room 1 (the player standing after the prompt): a pause
// press opens it; its choice starts on options, so a confirm once the pause
// takes input opens the options screen, which reads OPTION.DAT; cancel leaves
// it back to room 1, whose camera picture is loaded again; then the walk and
// act take the door into room 2 as on the plain road. Control: without the
// confirm the pause holds room 1's picture and the options file is never read.
TEST_F(RoadRunTest, ThePauseOpensTheOptionsAndCancelGoesBackToRoomOne) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kPause = 0x800, kCancel = 0x40;
    constexpr int kPauseTakesInput = 6, kOptionsBound = 60, kBackBound = 60;
    const RoadPlan plan;
    const int pause = plan.prompt_press + 30;
    const int confirm = pause + kPauseTakesInput;
    const int cancel = confirm + kOptionsBound;
    const int walk_first = cancel + kBackBound, walk_last = walk_first + kWalkPasses - 1;
    const int act_first = walk_last + 4, act_last = act_first + kActPasses - 1;
    const int frames = act_first + kDoorBound + 40;
    for (const bool confirms : {true, false}) {
        SCOPED_TRACE(confirms ? "confirm on options" : "control: no confirm");
        TempFolder base;
        RoadOptions options;
        options.placeholders = {"OPTION.DAT"};
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm), Press(pause, kPause)};
        if (confirms) {
            presses.push_back(Press(confirm, kConfirm));
            presses.push_back(Press(cancel, kCancel));
            presses.push_back(Hold(walk_first, walk_last, kUp));
            presses.push_back(Hold(act_first, act_last, kConfirm));
        }
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const Rgb yellow = ToRgb31(kRoadRoom1Rgb);
        const TraceLine* file = Find(run, LoadTrace(road, "OPTION.DAT"));
        if (!confirms) {
            EXPECT_FALSE(file) << "the options screen opened without a confirm";
            EXPECT_EQ(NotHeld(run, yellow, pause + 1, frames - 2), -1) << "the paused picture is not room 1's";
            EXPECT_TRUE(std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 478F40 )")))
                << "task 0 is not in the pause task:\n"
                << run.dump;
            continue;
        }
        ASSERT_TRUE(file) << Describe(run);
        EXPECT_GT(file->frame, confirm);
        EXPECT_LT(file->frame, confirm + 10);
        EXPECT_EQ(NotHeld(run, yellow, pause + 1, confirm), -1) << "the paused picture is not room 1's";
        const auto options_shown = run.picture.find(confirm + 20);
        ASSERT_NE(options_shown, run.picture.end());
        EXPECT_FALSE(Near(options_shown->second, yellow)) << "room 1's picture under the options screen";
        const int back = FirstNear(run, yellow, cancel);
        EXPECT_GT(back, cancel) << Describe(run);
        EXPECT_LT(back, walk_first) << "room 1's picture is not back before the walk";
        const TraceLine* room2 = Find(run, "game mode 3, room ST102", act_first);
        ASSERT_TRUE(room2) << Describe(run);
        EXPECT_GE(FirstNear(run, ToRgb31(kRoadRoom2Rgb), room2->frame), room2->frame) << Describe(run);
    }
}

}  // namespace

namespace {

// The reset from the title's options: up moves the title's cursor from new
// game to options, confirm opens the options screen (OPTION.DAT), three downs
// move its cursor to the reset entry, confirm opens the reset page, a right
// moves its answer to yes and confirm asks for the reset: the frame loop
// prints "reset requested" and starts the game again from the boot, whose
// warning shows red once more. Control: the answer left on no cancels back
// to the list and nothing restarts.
TEST_F(RoadRunTest, TheTitleOptionsResetStartsTheBootAgain) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds);
    constexpr u32 kDown = 0x4000, kRight = 0x2000;
    constexpr int kOptionsBound = 40, kPressGap = 8;
    RoadOptions options;
    options.placeholders = {"OPTION.DAT"};
    const RoadFolder road = Folder(options);
    const RoadPlan plan;
    const int up = plan.menu_press, open = up + kPressGap;
    const int list = open + kOptionsBound;
    const int page = list + 3 * kPressGap, yes = page + 2 * kPressGap, confirm = yes + 2 * kPressGap;
    const int frames = confirm + 40 + kBootEnd;
    for (const bool answers_yes : {true, false}) {
        SCOPED_TRACE(answers_yes ? "yes" : "control: no");
        std::vector<std::string> presses = {Press(up, kUp), Press(open, kConfirm)};
        for (int k = 0; k < 3; ++k) presses.push_back(Press(list + k * kPressGap, kDown));
        presses.push_back(Press(page, kConfirm));
        if (answers_yes) presses.push_back(Press(yes, kRight));
        presses.push_back(Press(confirm, kConfirm));
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ASSERT_TRUE(Find(run, LoadTrace(road, "OPTION.DAT"), open)) << Describe(run);
        const size_t said = run.proc.out.find("reset requested\n");
        const TraceLine* root = Find(run, "root mode 0 step 0", confirm);
        if (!answers_yes) {
            EXPECT_EQ(said, std::string::npos) << "a reset without a yes";
            EXPECT_FALSE(root) << Describe(run);
            continue;
        }
        ASSERT_NE(said, std::string::npos) << Describe(run);
        EXPECT_EQ(run.proc.out.find("reset requested\n", said + 1), std::string::npos) << "said twice";
        ASSERT_TRUE(root) << Describe(run);
        EXPECT_LE(root->frame, confirm + 15) << "the reset is late";
        const TraceLine* warning = Find(run, LoadTrace(road, "WARNINGE.PXL"), root->frame);
        ASSERT_TRUE(warning) << Describe(run);
        const int red = FirstNear(run, Rgb{31, 0, 0}, warning->frame);
        EXPECT_GT(red, warning->frame) << "the warning's red does not show again";
        EXPECT_LT(red, warning->frame + 40) << "the warning's red does not show again";
    }
}

}  // namespace

namespace {

// Saved by the program, then played: the save screen, run in this process
// over the real frame loop on a game in room 1, writes SAVE00.DAT into a fresh
// saves folder at the first confirm (the slot is empty); the real executable
// started on that folder has the title's cursor on load, and two confirms
// (the load screen opens on slot 0) start the game in room 1.
class RoadSavedRunTest : public FrontendLoopTest {
   protected:
    TempFolder tmp_;
};

TEST_F(RoadSavedRunTest, ASaveWrittenByTheSaveScreenLoadsFromTheTitle) {
    const std::vector<std::string> save_needs = {"Save_Task", "Load_Task"};
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds, &save_needs);
    constexpr GuestAddr kPlayer = 0x800000;
    RoadOptions options;
    options.load_screen = true;
    const RoadFolder road = WriteRoadFolder(tmp_.path(), options);
    ASSERT_TRUE(road.error.empty()) << road.error;
    const std::string slot0 = road.saves + "/SAVE00.DAT";
    ASSERT_FALSE(std::filesystem::exists(slot0));

    FileApi_SetSaveFolder(road.saves);
    g_set_u32(kFrameDividerWord, 0);
    ProgressBlock& p = Gs().progress;
    std::memset(&p, 0, sizeof p);
    p.difficulty = 1;
    p.character = 1;
    p.stage = 1;
    p.room = 1;
    Gs().objects = kPlayer;
    g_set_i16(kPlayer + 0x108, 1200);
    const auto pass = [](u16 pressed) {
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1Held, pressed);
        return Frame_Pass();
    };
    Task_Start(0, rid::Save_Task);
    ASSERT_TRUE(pass(0));
    ASSERT_TRUE(pass(kPadConfirm));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pass(0));
    FileApi_SetSaveFolder("");
    ASSERT_EQ(ReadFile(slot0).size(), kSaveImageSize) << "the save screen wrote no SAVE00.DAT";

    const RoadPlan plan;
    const int open = plan.menu_press, chosen = open + 30 + 6;
    const int frames = chosen + 60 + kNewGameFade + kRoomEntryBound + 40;
    const RoadRun run = PlayRoad(road, {Press(open, kConfirm), Press(chosen, kConfirm)}, frames, 0);
    ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
    ExpectTitleCursorOnLoad(run);
    ASSERT_TRUE(Find(run, LoadTrace(road, "LOAD.DAT"), open)) << Describe(run);
    ExpectRoomOneStartsFrom(run, chosen);
}

}  // namespace

namespace {

// A recovery item used from the items screen: room 1's script sets the
// player's health to 300 after tone A; the menu opens, down and confirm open
// the items screen, confirm opens the recovery list (whose cursor item's icon
// is read from ITEM.DAT), down moves to the second item of the start stock
// (difficulty 1: the bleeding cure, then the half recovery), confirm asks and
// confirm on the first answer uses it: half of the maximum 1200 on top of
// 300. After the list's sort two cancels and the menu press close the menu;
// task 0 is back in the game task and the WAV holds the menu's opening and
// closing tones. Control: without the last confirm the health stays 300.
TEST_F(RoadRunTest, ARecoveryItemUsedFromTheItemsScreenRaisesTheHealth) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kMenu = 0x100, kDown = 0x4000, kCancel = 0x40;
    constexpr int kGap = 40, kMaxHealth = 1200;
    const RoadPlan plan;
    const int open = plan.prompt_press + 30;
    for (const bool uses : {true, false}) {
        SCOPED_TRACE(uses ? "used" : "control: no last confirm");
        TempFolder base;
        RoadOptions options;
        options.low_health = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm), Press(open, kMenu)};
        int t = open + 2 * kGap;
        presses.push_back(Press(t, kDown));
        presses.push_back(Press(t += kGap, kConfirm));  // the items screen
        presses.push_back(Press(t += kGap, kConfirm));  // the recovery list
        presses.push_back(Press(t += kGap, kDown));     // its second item
        presses.push_back(Press(t += kGap, kConfirm));  // use it?
        t += kGap;
        if (uses) presses.push_back(Press(t, kConfirm));  // the first answer
        presses.push_back(Press(t += 2 * kGap, kCancel));
        presses.push_back(Press(t += kGap, kCancel));
        presses.push_back(Press(t += kGap, kMenu));
        const int frames = t + 80;
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ASSERT_TRUE(Find(run, LoadTrace(road, "ITEM.DAT"), open)) << Describe(run);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.dump, m, std::regex(R"(\n  player .* health (-?\d+)\n)"))) << run.dump;
        const int health = std::stoi(m[1]);
        if (!uses) {
            EXPECT_EQ(health, kRoadLowHealth) << run.dump;
            continue;
        }
        EXPECT_EQ(health, kRoadLowHealth + kMaxHealth / 2) << run.dump;
        EXPECT_TRUE(std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 4510F0 )")))
            << "task 0 is not back in the game task:\n"
            << run.dump;
        const std::vector<Sound> sounds = Sounds(run.wav);
        ASSERT_TRUE(run.wav_read);
        const auto tone = [&](double hz) { return FindTone(sounds, hz); };
        EXPECT_NE(tone(kRoadMenuOpenHz), sounds.end()) << "no opening tone";
        EXPECT_NE(tone(kRoadMenuCloseHz), sounds.end()) << "no closing tone";
    }
}

}  // namespace

namespace {

// The amplitude of `hz` in the Hann-windowed frames [at, at + n) of w (the
// Goertzel recurrence; a window's coherent gain is one half).
double ToneAmplitude(const std::vector<i16>& w, double hz, size_t at, size_t n) {
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / kMixRate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n && at + i < w.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        const double s0 = w[at + i] * hann + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 4.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

// The first frame from `from` on, in steps of a menu pass, whose pass-long
// window holds `hz` at half the level of `level_hz`'s loudest window; the
// end of w when none does.
size_t FirstTone(const std::vector<i16>& w, double hz, size_t from, double level) {
    constexpr size_t kWindow = kMixRate / 60;
    for (size_t at = from; at + kWindow <= w.size(); at += kWindow / 4)
        if (ToneAmplitude(w, hz, at, kWindow) >= level / 2) return at;
    return w.size();
}

// Tone A's level, the one FirstTone measures against: a pass-long window a
// little after its start, where its wave plays at full level.
double ToneALevel(const std::vector<i16>& w, const Sound& a) {
    return ToneAmplitude(w, kRoadToneAHz, a.start + 2000, kMixRate / 60);
}

// A key item used from the in-game menu where room 1 lets it be used: after
// tone A room 1's script owns key item 32 and places a wait area for it round
// the entry, where the player stands. The menu button, the status page's
// items entry, the key items, item 32 and Use close the menu; back in play
// the wait area sees the used item and its subroutine plays tone B within
// two passes of the menu's hand-back to play. Control: Check instead of Use
// shows the item's picture and never plays tone B.
TEST_F(RoadRunTest, AKeyItemUsedInItsAreaRunsTheRoomsAnswer) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kMenu = 0x100, kDown = 0x4000;
    constexpr int kGap = 6;
    // The closing line (16 passes from the closing tone's pass), the leave's
    // two passes and its fade's sleep: play's first pass after the closing tone.
    constexpr int kCloseToPlay = 19;
    const RoadPlan plan;
    const int open = plan.prompt_press + 30;
    for (const bool use : {true, false}) {
        SCOPED_TRACE(use ? "use" : "control: check");
        TempFolder base;
        RoadOptions options;
        options.key_item_area = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm), Press(open, kMenu)};
        int p = open + 20;                   // the status page, past the opening
        presses.push_back(Press(p, kDown));  // the items entry
        presses.push_back(Press(p += kGap, kConfirm));
        presses.push_back(Press(p += kGap, kDown));     // key items
        presses.push_back(Press(p += kGap, kConfirm));  // their list
        presses.push_back(Press(p += kGap, kConfirm));  // item 32: Use or Check
        if (!use) presses.push_back(Press(p += kGap, kDown));
        presses.push_back(Press(p += kGap, kConfirm));
        const int frames = p + 120;
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ASSERT_TRUE(run.wav_read);
        const std::vector<Sound> sounds = Sounds(run.wav);
        const auto a = std::find_if(sounds.begin(), sounds.end(),
                                    [](const Sound& x) { return std::abs(x.hz - kRoadToneAHz) <= 10; });
        ASSERT_NE(a, sounds.end()) << "no tone A";
        const double tone_a_level = ToneALevel(run.wav, *a);
        const size_t closed = FirstTone(run.wav, kRoadMenuCloseHz, a->end, tone_a_level);
        const size_t b = FirstTone(run.wav, kRoadToneBHz, a->end, tone_a_level);
        const bool in_game = std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 4510F0 )"));
        if (use) {
            ASSERT_LT(closed, run.wav.size()) << "the menu did not close";
            ASSERT_LT(b, run.wav.size()) << "no tone B";
            const double menu_pass = kMixRate / 60.0, play_pass = 2 * menu_pass;
            const double to_play = static_cast<double>(closed) + kCloseToPlay * menu_pass;
            EXPECT_NEAR(static_cast<double>(b), to_play, 2 * play_pass)
                << "tone B " << (static_cast<double>(b) - static_cast<double>(closed)) / menu_pass
                << " menu passes after the closing tone";
            EXPECT_TRUE(in_game) << "task 0 is not back in the game task:\n" << run.dump;
        } else {
            EXPECT_EQ(b, run.wav.size()) << "tone B without a use, "
                                         << (static_cast<double>(b) - static_cast<double>(closed)) / (kMixRate / 60.0)
                                         << " menu passes after the closing tone";
            EXPECT_FALSE(in_game) << "the check closed the menu";
        }
    }
}

}  // namespace

namespace {

// The save-point shop from room 1: a save of 1000 points (difficulty 1) is
// loaded from the title; after tone A room 1's script opens the shop. The
// presses: shop, the recovery items, confirm, yes (item 26 for 100), the
// hand-over, back to the question, save, slot 0, confirm, cancel back to the
// shop, cancel out of it. The shop's card background is blue-dominant, room
// 1's yellow shows before and after, the shop's opening and closing sounds
// (6 and 7) play in turn, and SAVE00.DAT holds 900 points and item 26 with
// difficulty 1's maximum 2. Control: with 50 points the yes buys nothing and
// the same presses never reach the save.
TEST_F(RoadRunTest, TheShopSellsARecoveryItemAndSavesFromItsQuestion) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    if (!HasRoutine("Shop_Task") || !HasRoutine("Save_Task")) GTEST_SKIP() << "no shop or save screen";
    constexpr u32 kRight = 0x2000, kDown = 0x4000, kCancel = 0x40;
    constexpr int kScreenBound = 30, kPressGap = 6, kStep = 10;
    const RoadPlan plan;
    for (const i32 points : {1000, 50}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        TempFolder base;
        RoadOptions options;
        options.save = true;
        options.load_screen = true;
        options.shop = true;
        options.save_points = points;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
        // The title's load of slot 3, then the prompt of room 1.
        const int open = plan.menu_press;
        const int screen = open + kScreenBound;
        std::vector<std::string> presses = {Press(open, kConfirm)};
        for (int k = 1; k <= 3; ++k) presses.push_back(Press(screen + k * kPressGap, kRight));
        const int chosen = screen + 4 * kPressGap;
        presses.push_back(Press(chosen, kConfirm));
        const int prompt = chosen + 60 + kNewGameFade + kRoomEntryBound + kTypingPasses + 10;
        presses.push_back(Press(prompt, kConfirm));
        // The shop's presses from s on.
        const int s = prompt + kPromptToToneA + kRoadShopWait + 40;
        const std::vector<std::pair<int, u32>> shop = {
            {0, kConfirm},                   // shop
            {1, kDown},                      // the recovery items
            {2, kConfirm},  {3, kConfirm},   // item 26
            {4, kConfirm},                   // yes
            {11, kCancel},                   // after the hand-over: back to the menu
            {12, kCancel},                   // back to the question
            {13, kDown},                     // save
            {14, kConfirm}, {16, kConfirm},  // slot 0: written
            {18, kConfirm},                  // the message done
            {20, kCancel},                   // back to the shop
            {22, kCancel},                   // out of the shop
        };
        for (const auto& [k, bits] : shop) presses.push_back(Press(s + k * kStep, bits));
        const int leave = s + 22 * kStep;
        const int frames = leave + 80;
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const TraceLine* play = Find(run, "game mode 3, room ST101", chosen);
        ASSERT_TRUE(play) << Describe(run);
        ASSERT_LT(play->frame + kTypingPasses, prompt) << "the prompt is pressed before it is shown";
        const int yellow = FirstNear(run, ToRgb31(kRoadRoom1Rgb), play->frame);
        EXPECT_TRUE(yellow >= 0 && yellow < prompt) << "room 1's colour before the shop\n" << Describe(run);
        const TraceLine* shop_file = Find(run, LoadTrace(road, "SAVE.DAT"), prompt);
        ASSERT_TRUE(shop_file) << "SAVE.DAT is not read\n" << Describe(run);
        EXPECT_LT(shop_file->frame, s) << "the shop opens after its first press";
        const auto inside = run.picture.find(s + kStep / 2);
        ASSERT_NE(inside, run.picture.end());
        const Rgb c = inside->second;
        EXPECT_TRUE(c.b > 2 * c.r + 2 && c.b > 2 * c.g + 2)
            << "the shop is not blue-dominant: " << c.r << "," << c.g << "," << c.b;
        // The shop's sounds: 6 on opening, 7 on leaving, after tone A.
        const std::vector<Sound> sounds = Sounds(run.wav);
        ASSERT_TRUE(run.wav_read);
        const auto tone = [&](double hz) { return FindTone(sounds, hz); };
        const auto a = tone(kRoadToneAHz), opened = tone(kRoadMenuOpenHz), closed = tone(kRoadMenuCloseHz);
        ASSERT_NE(a, sounds.end()) << "no tone A";
        // The save written by the shop's save answer.
        FreshGuest();
        FileApi_SetSaveFolder(road.saves);
        constexpr GuestAddr kImage = 0x900000;
        const u32 read = Card_ReadSlot(0, kImage);
        if (read == kCardValid) Card_Apply(kImage);
        FileApi_SetSaveFolder("");
        const bool saved = read == kCardValid && Gs().progress.points == 900 && Gs().progress.recovery[0].used == 1 &&
                           Gs().progress.recovery[0].item == 26 && Gs().progress.recovery[0].count == 1 &&
                           Gs().progress.recovery[0].maximum == 2;
        const bool back = FirstNear(run, ToRgb31(kRoadRoom1Rgb), leave) >= leave;
        const bool in_game = std::regex_search(run.dump, std::regex(R"(\n  task 0 state \d+ wait \d+ entry 4510F0 )"));
        if (points == 50) {
            EXPECT_FALSE(saved) << "the control run saved the purchase";
            EXPECT_FALSE(back && in_game) << "the control run left the shop";
            continue;
        }
        ASSERT_NE(opened, sounds.end()) << "no opening sound";
        ASSERT_NE(closed, sounds.end()) << "no closing sound";
        EXPECT_LT(a->start, opened->start);
        EXPECT_LT(opened->start, closed->start);
        EXPECT_TRUE(saved) << "SAVE00.DAT: read " << read << ", points " << Gs().progress.points << ", slot 0 item "
                           << int(Gs().progress.recovery[0].item) << " count " << Gs().progress.recovery[0].count
                           << " maximum " << Gs().progress.recovery[0].maximum << "\n"
                           << Describe(run);
        EXPECT_TRUE(back) << "room 1's colour after the shop\n" << Describe(run);
        EXPECT_TRUE(in_game) << "task 0 is not back in the game task:\n" << run.dump;
    }
}

}  // namespace

namespace {

// The status lines of object `slot` of type `kind`, and the player's: their
// pass, state, x, y, z and health.
struct ObjectLine {
    int frame;
    u32 state;
    int x, y, z, health;
};
std::vector<ObjectLine> ObjectLines(const RoadRun& run, u32 slot, u32 kind) {
    const std::regex line("^  object " + std::to_string(slot) +
                          R"( type (\d+) state ([0-9A-F]+) at (-?\d+),(-?\d+),(-?\d+) yaw [0-9A-F]+ health (-?\d+))");
    static const std::regex trace(R"(^frame +(\d+): )");
    std::vector<ObjectLine> seen;
    int frame = -1;
    for (const std::string& l : Lines(run.proc.out)) {
        std::smatch m;
        if (l.rfind("state at frame", 0) == 0) break;  // the dump's lines are not status lines
        if (std::regex_search(l, m, trace)) frame = std::stoi(m[1]);
        if (std::regex_search(l, m, line) && m[1] == std::to_string(kind))
            seen.push_back({frame, static_cast<u32>(std::stoul(m[2], nullptr, 16)), std::stoi(m[3]), std::stoi(m[4]),
                            std::stoi(m[5]), std::stoi(m[6])});
    }
    return seen;
}
std::vector<ObjectLine> PlayerLines(const RoadRun& run) {
    static const std::regex line(
        R"(^player (-?\d+),(-?\d+),(-?\d+) yaw [0-9A-F]+ state ([0-9A-F]+) level \d+ health (-?\d+))");
    std::vector<ObjectLine> seen;
    for (const TraceLine& t : run.traces) {
        std::smatch m;
        if (std::regex_search(t.text, m, line))
            seen.push_back({t.frame, static_cast<u32>(std::stoul(m[4], nullptr, 16)), std::stoi(m[1]), std::stoi(m[2]),
                            std::stoi(m[3]), std::stoi(m[5])});
    }
    return seen;
}
// One status line of the placed creature.
using PlacedLine = ObjectLine;

// The placed-creature runs: room 1's script places a creature (op 0x1A) far
// ahead of the player and its model file (and its variant file, where the
// kind has one) is read. The creature comes through its start-up into its
// state with one health of the normal difficulty's range, ever nearer the
// player, and nothing of its family reports itself as missing. A row either
// stops in room 1 `passes` after the prompt and reads the state dump, or
// plays the whole road on through the door, reading every status line of
// room 1 (the dump, in room 2, has no creature of the kind); a file carrying
// tone C never sounds it, as nothing hits the creature. The control run
// places nothing and has no object of the kind.
struct PlacedRun {
    const char* family;  // the row's name
    u32 kind;            // its row of Road_Creatures
    u32 handler;         // the family's handler id
    bool road_goes_on;
    int passes;             // after the prompt, when the run stops in room 1
    u32 state_mask, state;  // every line's StateWord under the mask
    int health_min, health_max;
    // The row's own check of its status lines' (x, y, z) in place of "z
    // falls every line": "" when they fit, else the first that does not.
    std::string (*path)(const std::vector<std::array<int, 3>>& at) = nullptr;
    // The row's own check of the whole run (its status lines and the
    // player's): "" when it passes. In the control run the player's health
    // then never changes.
    std::string (*run_check)(const RoadRun& run, const RoadCreature& creature) = nullptr;
    // A row that is shot at: the player (his arm turned ahead) holds aim
    // from tone A on and presses fire once in each of `shots` status
    // intervals, the first ten passes after the first status line after
    // tone A; the run stops `passes` after the prompt. The status lines of
    // room 1 are then the row's `shot_check` to judge in place of the fixed
    // state, health and path ("" when they fit), and a further control aims
    // alone: the health of every line is the first line's.
    int shots = 0;
    std::string (*shot_check)(const std::vector<PlacedLine>& lines, const AttackRecord& shot) = nullptr;
};

std::string Where(const std::vector<PlacedLine>& lines, size_t i) {
    const PlacedLine& l = lines[i];
    char s[96];
    std::snprintf(s, sizeof s, "line %zu (state %X at %d,%d,%d health %d)", i, static_cast<unsigned>(l.state), l.x, l.y,
                  l.z, l.health);
    return s;
}

// The Plesio's path: after the line of its first pass (still at op 0x1A's
// height) every line lies on its lake circle, 14000 from (-5000, -5000)
// within 4, 5000 above the road's floor, and each moves on along the circle
// the same way round.
std::string PlesioPath(const std::vector<std::array<int, 3>>& at) {
    const auto angle = [](const std::array<int, 3>& p) { return std::atan2(p[0] + 5000.0, p[2] + 5000.0); };
    double turned = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        const auto& p = at[i];
        const std::string where = "line " + std::to_string(i) + " at " + std::to_string(p[0]) + "," +
                                  std::to_string(p[1]) + "," + std::to_string(p[2]);
        if (i == 0 && p[1] == 0) continue;
        if (std::abs(std::hypot(p[0] + 5000.0, p[2] + 5000.0) - 14000.0) > 4) return where + ": off the circle";
        if (p[1] != -5000) return where + ": not 5000 above the floor";
        if (i == 0) continue;
        const double d = std::remainder(angle(p) - angle(at[i - 1]), 2 * M_PI);
        if (std::abs(d) < 1e-3 || (turned != 0 && (d > 0) != (turned > 0))) return where + ": not on along the circle";
        turned = d;
    }
    return "";
}

// Every drop of the player's health from one status line to the next, as
// "" when each is one of `blows`, or, with the line or the one before
// showing him held (state low half 0x0205), `hold` and `loop` times a
// count of loops, or those loops alone; at least one drop. The drops are
// seen by the line; a held player's health is only ever shown mid-hold.
std::string HealthDrops(const RoadRun& run, std::initializer_list<int> blows, int hold, int loop) {
    // From the new game's health (the game's own new state, for the road's
    // character 1): a blow may land before the first status line.
    FreshGuest();
    Game_NewState();
    std::vector<ObjectLine> lines = {{0, 0x10001, 0, 0, 0, Gs().progress.health1}};
    FreshGuest();
    for (const ObjectLine& l : PlayerLines(run)) lines.push_back(l);
    int drops = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const int d = lines[i - 1].health - lines[i].health;
        if (d == 0) continue;
        ++drops;
        const bool held = (lines[i].state & 0xFFFF) == 0x0205 || (lines[i - 1].state & 0xFFFF) == 0x0205;
        const bool blow = std::find(blows.begin(), blows.end(), d) != blows.end();
        const bool in_hold = held && d > 0 && (d % loop == 0 || ((d - hold) >= 0 && (d - hold) % loop == 0));
        if (!blow && !in_hold)
            return "pass " + std::to_string(lines[i].frame) + ": the health falls by " + std::to_string(d) +
                   (held ? " in a hold" : "");
    }
    return drops == 0 ? "the player's health never falls" : "";
}

// The Ptera's strikes: 120 from the front, 160 from behind; a pin takes
// 120 and then 40 a loop.
std::string PteraStrikes(const RoadRun& run, const RoadCreature&) { return HealthDrops(run, {120, 160}, 120, 40); }

// The Ino stands its ground: never nearer the entry than placed.
std::string InoStands(const std::vector<std::array<int, 3>>& at) {
    const RoadCreature* ino = Road_Creature(14);
    const double placed = std::hypot(ino->pos[0], ino->pos[2]);
    for (const auto& p : at)
        if (std::hypot(p[0], p[2]) < placed)
            return "at " + std::to_string(p[0]) + "," + std::to_string(p[2]) + ": nearer than placed";
    return "";
}

// The Ino's attacks on the player facing it: a bite takes 120 or 160, the
// eat holds him for 160 and then 100 a chewing loop; and it stands its
// ground in every status line.
std::string InoAttacks(const RoadRun& run, const RoadCreature& ino) {
    std::vector<std::array<int, 3>> at;
    for (const ObjectLine& l : ObjectLines(run, ino.slot, ino.kind)) at.push_back({l.x, l.y, l.z});
    if (at.empty()) return "no Ino in the status lines";
    if (const std::string why = InoStands(at); !why.empty()) return why;
    return HealthDrops(run, {120, 160}, 160, 100);
}

// The shot Tri: running (state low byte 1) with 5333 until the first
// landed shot; its first line lies beyond op 0x1A's 20000 (the carry comes
// before its speed builds); then each change of health between two lines is
// one landed shot of exactly 200, whatever the weapon's damage (no boxes:
// no counter hit).
std::string TriShot(const std::vector<PlacedLine>& lines, const AttackRecord&) {
    if (lines[0].z <= 20000) return Where(lines, 0) + ": not carried beyond 20000 first";
    bool landed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PlacedLine& l = lines[i];
        if (i > 0 && l.health != lines[i - 1].health) {
            if (lines[i - 1].health - l.health != 200) return Where(lines, i) + ": not one shot of 200";
            landed = true;
        }
        if (!landed && (l.health != 5333 || (l.state & 0xFF) != 1)) return Where(lines, i) + ": not its start";
    }
    return landed ? "" : "no shot landed";
}

// The shot story Gig (mode 0): 30000 until the first landed shot, nearer
// than placed by then; each change of health between two lines is one
// landed shot of (D / 3) / 5 for D weapon 1's damage at a distance class
// (the mode-0 third, the plain hit's fifth), the first one from afar at the
// far class (20 where D is 300, not 60 without the third); never below 1 and
// never in its death (top 3).
std::string GigShot(const std::vector<PlacedLine>& lines, const AttackRecord& shot) {
    bool landed = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const PlacedLine& l = lines[i];
        if ((l.state & 0xFF) == 3 || l.health < 1) return Where(lines, i) + ": dying";
        if (i > 0 && l.health != lines[i - 1].health) {
            const int loss = lines[i - 1].health - l.health;
            bool one = false;
            for (u32 c = landed ? 0 : 2; c < 3; ++c) one = one || loss == shot.damage[c] / 3 / 5;
            if (!one) return Where(lines, i) + ": not one shot (far: " + std::to_string(shot.damage[2] / 3 / 5) + ")";
            if (!landed && lines[i - 1].z >= 20000) return Where(lines, i - 1) + ": not nearer than placed";
            landed = true;
        }
        if (!landed && l.health != 30000) return Where(lines, i) + ": not its start";
    }
    return landed ? "" : "no shot landed";
}

const PlacedRun kPlacedRuns[] = {
    {"TRex", 3, rid::TRex_Handler, false, 240, 0xFF, 0x1, 10000, 10000},
    {"Raptor", 2, rid::Raptor_Handler, true, 0, 0xFFFFFFFF, 0x10701, 395, 395 + 31},  // variant 0: 395 and a draw
    {"Ovi", 7, rid::Ovi_Handler, false, 120, 0xFF, 0x1, 400, 400 + 31},
    {"Ptera", 4, rid::Ptera_Type, false, 1300, 0xFF, 0x1, 1200, 1200, nullptr, PteraStrikes},  // flying, striking
    {"Ino", 14, rid::Ino_Handler, false, 400, 0xFF, 0x1, 2300, 2300, InoStands, InoAttacks},
    {"Plesio", 5, rid::Plesio_Handler, true, 0, 0xFF, 0x1, 10000, 10000, PlesioPath},
    {"Ples11", 11, rid::Ples11_Type, false, 160, 0xFF, 0x1, 1500, 1500},  // swims from 8000 to its ring
    {"Mosa", 10, rid::Mosa_Handler, false, 40, 0xFF, 0x1, 1400, 1400},    // swimming in
    {"Tri", 9, rid::Tri_Handler, false, 420, 0, 0, 5333, 5333, nullptr, nullptr, 4, TriShot},
    {"Gig", 6, rid::Gig_Handler, false, 420, 0, 0, 30000, 30000, nullptr, nullptr, 4, GigShot},
};

class PlacedCreatureRun : public RoadRunTest, public ::testing::WithParamInterface<PlacedRun> {};

TEST_P(PlacedCreatureRun, StartsUpAndWalksTowardThePlayer) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const PlacedRun& row = GetParam();
    const RoadCreature* creature = Road_Creature(row.kind);
    ASSERT_TRUE(creature) << "the road has no row of kind " << row.kind;
    const RoadPlan plan;
    const std::regex line("\n  object " + std::to_string(creature->slot) +
                          R"( type (\d+) state ([0-9A-F]+) at (-?\d+),(-?\d+),(-?\d+) yaw [0-9A-F]+ health (-?\d+))");
    const auto lines = [&](const std::string& text) {
        std::vector<std::smatch> seen;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            if ((*it)[1] == std::to_string(row.kind)) seen.push_back(*it);
        return seen;
    };
    // The runs: placed (and shot, for a row with shots), nothing placed,
    // and for a row with shots placed with aim alone.
    for (const int kind : {0, 1, 2}) {
        if (kind == 2 && row.shots == 0) continue;
        const bool placed = kind != 1, fires = kind == 0 && row.shots > 0;
        SCOPED_TRACE(kind == 0 ? row.family : kind == 1 ? "control: nothing placed" : "control: aim alone");
        TempFolder base;
        RoadOptions options;
        options.placed = placed ? row.kind : 0;
        options.arm_ahead = row.shots > 0;
        options.shot_sprite = row.shots > 0;  // the handgun's shot script, so each shot reports nothing
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const AttackRecord shot = AttackAt(1);  // weapon 1's shots test with attack record 1
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm)};
        if (row.road_goes_on) {
            presses.push_back(Hold(plan.walk_first, plan.walk_last, kUp));
            presses.push_back(Hold(plan.act_first, plan.act_last, kConfirm));
        }
        if (row.shots > 0) {
            constexpr u32 kAim = 0x08;
            const int tone = plan.prompt_press + kPromptToToneA;
            const int first_shot = (tone + kStatusEvery) / kStatusEvery * kStatusEvery + 10;
            presses.push_back(Hold(tone + 4, plan.prompt_press + row.passes, kAim));
            for (int k = 0; fires && k < row.shots; ++k)
                presses.push_back(Press(first_shot + k * kStatusEvery, kConfirm));
        }
        const int frames = row.road_goes_on ? plan.frames : plan.prompt_press + row.passes;
        const RoadRun run = PlayRoad(road, presses, frames, row.road_goes_on ? plan.dump() : frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const TraceLine* play = Find(run, "game mode 3, room ST101");
        ASSERT_TRUE(play) << Describe(run);
        if (row.road_goes_on) {
            const RoadVerdict v = CheckRoad(run, road, plan);
            EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        }
        if (!placed) {
            if (row.run_check) {
                const std::vector<ObjectLine> player = PlayerLines(run);
                ASSERT_FALSE(player.empty()) << Describe(run);
                for (const ObjectLine& l : player) EXPECT_EQ(l.health, player[0].health) << "pass " << l.frame;
            }
            EXPECT_TRUE(lines(run.proc.out).empty()) << run.proc.out;
            EXPECT_TRUE(lines(run.dump).empty()) << run.dump;
            for (const std::string& file : {Road_CreatureFile(row.kind), Road_CreatureVariantFile(*creature)}) {
                if (!file.empty()) {
                    EXPECT_EQ(run.proc.out.find(" " + file + "\n"), std::string::npos) << "a load of " << file;
                }
            }
            continue;
        }
        for (const std::string& file : {Road_CreatureFile(row.kind), Road_CreatureVariantFile(*creature)}) {
            if (file.empty()) continue;
            EXPECT_TRUE(Find(run, LoadTrace(road, file), play->frame)) << "no load of " << file << "\n"
                                                                       << Describe(run);
        }
        char handler[40];
        std::snprintf(handler, sizeof handler, "handler 0x%06X", static_cast<unsigned>(row.handler));
        EXPECT_EQ(run.proc.err.find(handler), std::string::npos) << run.proc.err;
        EXPECT_EQ(run.proc.err.find(std::string("not rewritten yet: ") + creature->family), std::string::npos)
            << run.proc.err;
        if (creature->tone_c) {
            ASSERT_TRUE(run.wav_read);
            const std::vector<Sound> sounds = Sounds(run.wav);
            const auto a = FindTone(sounds, kRoadToneAHz);
            ASSERT_NE(a, sounds.end()) << "no tone A";
            EXPECT_EQ(FirstTone(run.wav, kRoadToneCHz, 0, ToneALevel(run.wav, *a)), run.wav.size())
                << "tone C without a hit";
        }
        if (row.shots > 0) {
            EXPECT_EQ(run.proc.err, "");
            std::vector<PlacedLine> at;
            for (const std::smatch& m : lines(run.proc.out))
                at.push_back({-1, static_cast<u32>(std::stoul(m[2], nullptr, 16)), std::stoi(m[3]), std::stoi(m[4]),
                              std::stoi(m[5]), std::stoi(m[6])});
            ASSERT_GE(at.size(), 2u) << "no " << row.family << " in the status lines:\n" << run.proc.out;
            EXPECT_EQ(at[0].health, row.health_min) << "not the start-up's health of the normal difficulty";
            if (fires) {
                EXPECT_EQ(row.shot_check(at, shot), "") << run.proc.out;
            } else {
                for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(at[i].health, at[0].health) << Where(at, i);
            }
            continue;
        }
        const std::vector<std::smatch> seen = row.road_goes_on ? lines(run.proc.out) : lines(run.dump);
        if (row.road_goes_on) {
            ASSERT_GE(seen.size(), 2u) << "no " << row.family << " in the status lines:\n" << run.proc.out;
            EXPECT_TRUE(lines(run.dump).empty()) << "it left room 1:\n" << run.dump;
        } else {
            ASSERT_EQ(seen.size(), 1u) << "no object " << creature->slot << " in the dump:\n" << run.dump;
        }
        const int health = std::stoi(seen[0][6]);
        EXPECT_GE(health, row.health_min) << "not the start-up's health of the normal difficulty";
        EXPECT_LE(health, row.health_max) << "not the start-up's health of the normal difficulty";
        int z = creature->pos[2];
        std::vector<std::array<int, 3>> at;
        for (const std::smatch& m : seen) {
            const u32 state = static_cast<u32>(std::stoul(m[2], nullptr, 16));
            EXPECT_EQ(state & row.state_mask, row.state) << "not in its state: " << m[2];
            EXPECT_EQ(std::stoi(m[6]), health) << m.str();
            at.push_back({std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])});
            if (row.path) continue;
            EXPECT_LT(std::stoi(m[5]), z) << "it did not walk toward the player";
            z = std::stoi(m[5]);
        }
        if (row.path) {
            EXPECT_EQ(row.path(at), "") << run.proc.out;
        }
        if (row.run_check) {
            EXPECT_EQ(row.run_check(run, *creature), "") << run.proc.out;
            EXPECT_EQ(run.proc.err, "") << "a report on the road";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RoadRun, PlacedCreatureRun, ::testing::ValuesIn(kPlacedRuns),
                         [](const ::testing::TestParamInfo<PlacedRun>& info) { return info.param.family; });

}  // namespace

namespace {

// The bird's flight in its status lines of room 1 (before pass `room2`):
// perched in state 1 at its perch (bobbing and hopping: y within 50) until
// the walk, then in state 0x101 nearer its first point than the perch is,
// then in 0x201 nearer its second point than the first is, in that order,
// and gone by a later status line of room 1. "" when it flew so, else why not.
std::string BirdFlight(const std::vector<ObjectLine>& bird, const std::vector<ObjectLine>& player, int room2) {
    const auto dist = [](const ObjectLine& l, const i16(&p)[3]) {
        return std::hypot(l.x - p[0], l.y - p[1], l.z - p[2]);
    };
    const double perch_to_first = std::hypot(kRoadBirdFirst[0] - kRoadBirdPerch[0],
                                             kRoadBirdFirst[1] - kRoadBirdPerch[1],
                                             kRoadBirdFirst[2] - kRoadBirdPerch[2]);
    const double first_to_second = std::hypot(kRoadBirdSecond[0] - kRoadBirdFirst[0],
                                              kRoadBirdSecond[1] - kRoadBirdFirst[1],
                                              kRoadBirdSecond[2] - kRoadBirdFirst[2]);
    u32 stage = 1;  // the state the next line may show besides the current one
    bool perched = false, first = false, second = false;
    int last = -1;
    for (const ObjectLine& l : bird) {
        if (l.frame >= room2) break;
        const std::string at = "pass " + std::to_string(l.frame) + " state " + std::to_string(l.state) + " at " +
                               std::to_string(l.x) + "," + std::to_string(l.y) + "," + std::to_string(l.z);
        last = l.frame;
        if (l.state == 1 && stage == 1) {
            if (l.x != kRoadBirdPerch[0] || l.z != kRoadBirdPerch[2] || std::abs(l.y - kRoadBirdPerch[1]) > 50)
                return at + ": off its perch";
            perched = true;
        } else if (l.state == 0x101 && stage <= 0x101) {
            if (dist(l, kRoadBirdFirst) >= perch_to_first) return at + ": not on its way to the first point";
            stage = 0x101;
            first = true;
        } else if (l.state == 0x201 && stage <= 0x201) {
            if (dist(l, kRoadBirdSecond) >= first_to_second) return at + ": not on its way to the second point";
            stage = 0x201;
            second = true;
        } else {
            return at + ": out of its order";
        }
    }
    if (!perched) return "never perched";
    if (!first || !second) return first ? "never on its way to the second point" : "never took off";
    for (const ObjectLine& p : player)
        if (p.frame > last && p.frame < room2) return "";
    return "no status line of room 1 after its last";
}

// The bird run: room 1's bird (kind 21) perches, takes off as the player
// walks, flies to its two points and vanishes, all in room 1 (within
// kRoadBirdFlight passes of the walk's start); the road goes
// on to room 2 and nothing reports on standard error. The control with
// option bit 0 waits for its trigger word and stays perched to the end of
// room 1.
TEST_F(RoadRunTest, BirdTakesOffAsThePlayerWalks) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    // The player waits in the door area two status lines before he holds
    // act, so that room 1's status lines see the whole flight.
    RoadPlan plan;
    plan.act_first = plan.walk_last + 4 + 2 * kStatusEvery;
    plan.act_last = plan.act_first + kActPasses - 1;
    plan.frames = plan.act_first + kDoorBound + 40;
    for (const u8 option : {u8{0}, u8{1}}) {
        SCOPED_TRACE(option == 0 ? "the bird" : "control: option bit 0");
        TempFolder base;
        RoadOptions options;
        options.bird = true;
        options.bird_option = option;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm),
                                                  Press(plan.difficulty_press, kConfirm),
                                                  Press(plan.prompt_press, kConfirm),
                                                  Hold(plan.walk_first, plan.walk_last, kUp),
                                                  Hold(plan.act_first, plan.act_last, kConfirm)};
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        const RoadVerdict v = CheckRoad(run, road, plan);
        EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        const TraceLine* room2 = Find(run, "game mode 3, room ST102");
        ASSERT_TRUE(room2) << Describe(run);
        const std::vector<ObjectLine> bird = ObjectLines(run, kRoadBirdSlot, kRoadBirdKind);
        const std::vector<ObjectLine> player = PlayerLines(run);
        ASSERT_FALSE(bird.empty()) << "no bird in the status lines:\n" << run.proc.out;
        const std::string flight = BirdFlight(bird, player, room2->frame);
        if (option == 0) {
            EXPECT_EQ(flight, "") << run.proc.out;
            EXPECT_LE(bird.back().frame, plan.walk_first + kRoadBirdFlight);
            continue;
        }
        EXPECT_NE(flight, "") << run.proc.out;
        int last_room1 = -1;
        for (const ObjectLine& p : player)
            if (p.frame < room2->frame) last_room1 = p.frame;
        EXPECT_EQ(bird.back().frame, last_room1) << "it left before room 2:\n" << run.proc.out;
        for (const ObjectLine& l : bird) {
            EXPECT_EQ(l.state, 1u) << "pass " << l.frame;
            EXPECT_EQ(l.x, kRoadBirdPerch[0]) << "pass " << l.frame;
            EXPECT_EQ(l.z, kRoadBirdPerch[2]) << "pass " << l.frame;
        }
    }
}

}  // namespace

namespace {

// The first run of sound near `hz` starting at or after sample `from`.
const Sound* ToneNear(const std::vector<Sound>& sounds, double hz, size_t from = 0) {
    for (const Sound& s : sounds)
        if (s.start >= from && std::abs(s.hz - hz) <= 10) return &s;
    return nullptr;
}

// Whether a pass of the draw log holds the interference band: a quad from
// the left edge in 0x101010 (twice its units in the back end's 640 x 480).
bool HasBandTile(const RoadRun& run) {
    static const std::regex band(R"( x4 .* v0 0\.0,\d+\.0 .* c [0-9A-F]{2}101010 )");
    for (const auto& [pass, lines] : run.draws)
        for (const std::string& l : lines)
            if (std::regex_search(l, band)) return true;
    return false;
}

// The map button in room 1 (global room 7, which has no map entry): the menu
// opens on the map screen's interference, whose band tile is in the draw
// log, and a confirm goes back to the status page with effect 13's tone.
// Controls: without the map press there is no band and no tone; without the
// confirm the band shows but the tone never plays.
TEST_F(RoadRunTest, TheMapButtonInRoomOneShowsInterferenceAndConfirmSoundsTheWayBack) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kMapButton = 0x0001;
    const RoadPlan plan;
    const int open = plan.prompt_press + 30;
    const int confirm = open + 60;
    const int frames = confirm + 60;
    struct Case {
        const char* what;
        bool map, confirm;
    } cases[] = {{"map and confirm", true, true},
                 {"control: no map press", false, true},
                 {"control: no confirm", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder base;
        RoadOptions options;
        options.map_files = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm)};
        if (c.map) presses.push_back(Press(open, kMapButton));
        if (c.confirm) presses.push_back(Press(confirm, kConfirm));
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2,
                                     {{"VSN_DRAWLOG", std::to_string(open)},
                                      {"VSN_DRAWLOG_N", std::to_string(confirm - open)}});
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ASSERT_TRUE(Find(run, "game mode 3, room ST101")) << Describe(run);
        ASSERT_TRUE(run.wav_read);
        const std::vector<Sound> sounds = Sounds(run.wav);
        const Sound* opened = ToneNear(sounds, kRoadMenuOpenHz);
        const Sound* back = ToneNear(sounds, kRoadMapBackHz);
        const bool band = HasBandTile(run);
        if (c.map && c.confirm) {
            EXPECT_TRUE(band) << "no interference band in the draw log";
            ASSERT_TRUE(opened) << "the menu did not open";
            ASSERT_TRUE(back) << "no tone 13 after the confirm";
            // The confirm comes 60 passes after the opening (the map screen
            // runs at divider 2); the tone plays on the pass after it.
            const double pass = kMixRate * 2 / 60.0;
            EXPECT_GT(static_cast<double>(back->start), static_cast<double>(opened->start) + 50 * pass);
        } else if (!c.map) {
            EXPECT_FALSE(band);
            EXPECT_FALSE(back);
        } else {
            EXPECT_TRUE(band);
            EXPECT_FALSE(back) << "tone 13 without a confirm";
        }
    }
}

// The destination screen opened by room 1's script (menu kind 4): right,
// confirm and confirm take route 5 (a new game's destination is 1), whose
// 90 travel passes each start effect 12: its tone runs from the route's
// first pass for 90 passes and its own length. Control: cancel in place of
// the last confirm goes back to the choice and no tick plays.
TEST_F(RoadRunTest, TheDestinationScreenTicksOnTheTravelPassesOfRouteFive) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    if (!HasRoutine("MenuMode_Dest")) GTEST_SKIP() << "no destination screen";
    constexpr u32 kRight = 0x2000, kCancel = 0x40;
    constexpr int kTravel = 90, kLeave = 160;
    const RoadPlan plan;
    const int s = plan.prompt_press + kPromptToToneA + kRoadShopWait + 40;
    const int question = s + 60, yes = question + 10;
    const int frames = yes + kLeave + 80;
    for (const bool confirms : {true, false}) {
        SCOPED_TRACE(confirms ? "right, confirm, confirm" : "control: cancel for the last confirm");
        TempFolder base;
        RoadOptions options;
        options.destination = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm),
                                                  Press(plan.difficulty_press, kConfirm),
                                                  Press(plan.prompt_press, kConfirm),
                                                  Press(s, kRight),
                                                  Press(question, kConfirm),
                                                  Press(yes, confirms ? kConfirm : kCancel)};
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ASSERT_TRUE(Find(run, "game mode 3, room ST101")) << Describe(run);
        ASSERT_TRUE(run.wav_read);
        const std::vector<Sound> sounds = Sounds(run.wav);
        // The right press toggles the choice with effect 13: the anchor.
        const Sound* toggled = ToneNear(sounds, kRoadMapBackHz);
        ASSERT_TRUE(toggled) << "the destination screen did not take the right press";
        const Sound* tick = ToneNear(sounds, kRoadMapTickHz);
        if (!confirms) {
            EXPECT_FALSE(tick) << "a route tick without the yes";
            continue;
        }
        ASSERT_TRUE(tick) << "no tone 12";
        // The menu runs at divider 1. The yes comes 70 passes after the right
        // press; the route's set-up takes one pass, its first travel pass
        // ticks on the next.
        const double pass = kMixRate / 60.0;
        EXPECT_NEAR(static_cast<double>(tick->start), static_cast<double>(toggled->start) + (yes - s + 2) * pass,
                    2 * pass);
        // Started on each of the 90 travel passes: the tone lasts from the
        // first to the last start and then its own length.
        const double length = static_cast<double>(kRoadToneFrames) * kMixRate / kRoadToneRate;
        EXPECT_NEAR(static_cast<double>(tick->end - tick->start), (kTravel - 1) * pass + length, 2 * pass);
    }
}

}  // namespace

namespace {}  // namespace

namespace {

// The ammunition sub-shop in the shop run: the save's player owns no weapon
// the sub-shop lists (no item's flags are given), so the ammunition entry
// opens on the no-weapons text at (24, 180), typed one glyph more per pass;
// cancel returns to the shop menu, whose text (y 160) shows again while the
// no-weapons text is gone.
TEST_F(RoadRunTest, TheAmmunitionEntryOpensOnTheNoWeaponsText) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    if (!HasRoutine("Shop_Task") || !HasRoutine("Shop_Ammo")) GTEST_SKIP() << "no shop or ammunition sub-shop";
    constexpr u32 kRight = 0x2000, kDown = 0x4000, kCancel = 0x40;
    constexpr int kScreenBound = 30, kPressGap = 6, kStep = 10;
    const RoadPlan plan;
    TempFolder base;
    RoadOptions options;
    options.save = true;
    options.load_screen = true;
    options.shop = true;
    options.save_points = 1000;
    const RoadFolder road = WriteRoadFolder(base.path(), options);
    ASSERT_TRUE(road.error.empty()) << road.error;
    if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
    const int open = plan.menu_press;
    const int screen = open + kScreenBound;
    std::vector<std::string> presses = {Press(open, kConfirm)};
    for (int k = 1; k <= 3; ++k) presses.push_back(Press(screen + k * kPressGap, kRight));
    const int chosen = screen + 4 * kPressGap;
    presses.push_back(Press(chosen, kConfirm));
    const int prompt = chosen + 60 + kNewGameFade + kRoomEntryBound + kTypingPasses + 10;
    presses.push_back(Press(prompt, kConfirm));
    const int s = prompt + kPromptToToneA + kRoadShopWait + 40;
    const std::vector<std::pair<int, u32>> shop = {
        {0, kConfirm},                // shop
        {1, kDown},    {2, kDown},    // the ammunition
        {3, kConfirm}, {8, kCancel},  // back to the menu
        {10, kCancel},                // back to the question
        {12, kCancel},                // out of the shop
    };
    for (const auto& [k, bits] : shop) presses.push_back(Press(s + k * kStep, bits));
    const int entered = s + 3 * kStep, back = s + 8 * kStep;
    const int frames = s + 12 * kStep + 60;
    const RoadRun run = PlayRoad(road, presses, frames, frames - 2,
                                 {{"VSN_DRAWLOG", std::to_string(entered)},
                                  {"VSN_DRAWLOG_N", std::to_string(back - entered + 10)}});
    ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
    ASSERT_TRUE(Find(run, "game mode 3, room ST101", chosen)) << Describe(run);
    // Draws whose first vertex lies on a text line at y (twice that in the
    // back end's 640 x 480), per pass.
    const auto on_line = [&](int pass, int y) {
        int n = 0;
        const auto it = run.draws.find(pass);
        if (it == run.draws.end()) return 0;
        for (const std::string& l : it->second) {
            std::smatch m;
            static const std::regex v0(R"( v0 (-?[0-9.]+),(-?[0-9.]+) )");
            if (std::regex_search(l, m, v0) && std::abs(std::stod(m[2]) - 2.0 * y) < 1.0) ++n;
        }
        return n;
    };
    // The text starts within a few passes of the entry's confirm and gains
    // one glyph a pass.
    int first = -1;
    for (int p = entered; p < entered + 6 && first < 0; ++p)
        if (on_line(p, 180) == 1) first = p;
    ASSERT_GE(first, 0) << "no no-weapons text at y 180 after the entry";
    EXPECT_EQ(on_line(first - 1, 180), 0);
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(on_line(first + k, 180), k + 1) << "pass " << first + k;
    // Cancel: the shop menu again, its text at y 160, the no-weapons text gone.
    int menu = -1;
    for (int p = back + 1; p < back + 6 && menu < 0; ++p)
        if (on_line(p, 160) >= 10) menu = p;
    ASSERT_GE(menu, 0) << "no shop menu text after the cancel";
    EXPECT_EQ(on_line(menu, 180), 0);
}

}  // namespace

namespace {}  // namespace

// ---- The effect sprite: an effect-slot controller placed by room 1's script ----

namespace {

// The whole picture's mean while the sprite covers its top-left quarter:
// the texels (pure blue) added to the yellow room keep red and green full
// and give blue a quarter of full.
bool SpriteBlend(Rgb c) {
    const Rgb yellow = ToRgb31(kRoadRoom1Rgb);
    return std::abs(c.r - yellow.r) <= 1 && std::abs(c.g - yellow.g) <= 1 && c.b >= 31 / 4 - 1 && c.b <= 31 / 4 + 1;
}

// "" when the picture shows the sprite's blend in exactly the sprite's ticks
// from the pass of tone A on (op 0x44 runs in the same script frame) and room
// 1's colour before and after; else the first pass that does not.
std::string CheckSpriteWindow(const RoadRun& run, const RoadPlan& plan) {
    const Rgb yellow = ToRgb31(kRoadRoom1Rgb);
    const int placed = plan.prompt_press + kPromptToToneA;
    for (int p = placed - 5; p < placed + static_cast<int>(kRoadSpriteTicks) + 5; ++p) {
        if (!run.picture.count(p)) return Pass(p) + ": no picture";
        const Rgb c = run.picture.at(p);
        const bool lit = p >= placed && p < placed + static_cast<int>(kRoadSpriteTicks);
        if (lit ? !SpriteBlend(c) : !Near(c, yellow))
            return Pass(p) + (lit ? " wants the sprite: " : " wants room 1: ") + std::to_string(c.r) + "," +
                   std::to_string(c.g) + "," + std::to_string(c.b);
    }
    return "";
}

// Room 1's script places an effect-slot controller with tone A whose one
// entry is a 160 x 120 2D sprite over the top-left quarter: the picture's
// mean shows its blend for the sprite's ticks, then room 1 again, and the
// road goes on to the door. An entry of frame 200 never spawns, and the same
// check fails on it.
TEST_F(RoadRunTest, AControllersSpriteCoversTheTopLeftQuarterForItsTicksAfterToneA) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadPlan plan;
    const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                              Press(plan.prompt_press, kConfirm),
                                              Hold(plan.walk_first, plan.walk_last, kUp),
                                              Hold(plan.act_first, plan.act_last, kConfirm)};
    for (u8 frame : {u8{0}, u8{200}}) {
        SCOPED_TRACE(frame);
        TempFolder base;
        RoadOptions options;
        options.effect_sprite = true;
        options.effect_sprite_frame = frame;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        EXPECT_EQ(road.sprite_page, 0x2B);
        EXPECT_EQ(road.sprite_clut, 0x7DC3);
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
        const RoadVerdict v = CheckRoad(run, road, plan);
        EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        const std::string why = CheckSpriteWindow(run, plan);
        if (frame == 0) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why, "") << "an entry of frame 200 never spawns";
        }
    }
}

}  // namespace

// ---- Stage effects placed by room 1's script: a full-screen tint, a water grid ----

namespace {

std::string Seen(int p, Rgb c) {
    return Pass(p) + ": " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The count of `needle` in `text`.
size_t Occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// "" when the picture is room 1 half mixed with kRoadTintRgb (the device's
// blend-0 rule, (picture + colour) / 2) in exactly the passes from op 0x44's
// (tone A's) to the one before the step write's, and room 1 around them;
// else the first pass that is not.
std::string CheckTintWindow(const RoadRun& run, const RoadPlan& plan) {
    const Rgb yellow = ToRgb31(kRoadRoom1Rgb);
    const RoadRgb t = kRoadTintRgb, y = kRoadRoom1Rgb;
    const Rgb mixed = ToRgb31(
        {static_cast<u8>((y.r + t.r) / 2), static_cast<u8>((y.g + t.g) / 2), static_cast<u8>((y.b + t.b) / 2)});
    const int placed = plan.prompt_press + kPromptToToneA, written = placed + kRoadTintWait;
    for (int p = placed - 5; p < written + 5; ++p) {
        if (!run.picture.count(p)) return Pass(p) + ": no picture";
        const Rgb c = run.picture.at(p);
        const bool tinted = p >= placed && p < written;
        if (!Near(c, tinted ? mixed : yellow)) return Seen(p, c) + (tinted ? " wants the tint" : " wants room 1");
    }
    return "";
}

// Room 1's script places a tint (area 1's kind 19) with tone A and frees it
// kRoadTintWait passes later by writing its step: the picture's mean is the
// half mix for exactly those passes, and the road goes on to room 2. Kind
// 21 lies past area 1's kinds: it has no routine, reports itself once, and
// the same picture check fails on it.
TEST_F(RoadRunTest, ARoomScriptsTintHalfMixesThePictureUntilItsStepIsWritten) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadPlan plan;
    const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                              Press(plan.prompt_press, kConfirm),
                                              Hold(plan.walk_first, plan.walk_last, kUp),
                                              Hold(plan.act_first, plan.act_last, kConfirm)};
    const std::string missing = "not rewritten yet: handler 0x000000";
    for (u8 kind : {u8{19}, u8{21}}) {
        SCOPED_TRACE(kind);
        TempFolder base;
        RoadOptions options;
        options.tint_kind = kind;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
        const RoadVerdict v = CheckRoad(run, road, plan);
        if (kind == 19) {
            EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        }
        const std::string why = CheckTintWindow(run, plan);
        if (kind == 19) {
            EXPECT_EQ(why, "");
            EXPECT_EQ(Occurrences(run.proc.err, missing), 0u) << run.proc.err;
        } else {
            EXPECT_EQ(v.stage, "standard error") << "the road goes on to room 2";
            EXPECT_NE(why, "") << "kind 21 has no routine and draws nothing";
            EXPECT_EQ(Occurrences(run.proc.err, missing), 1u) << run.proc.err;
            for (int p = plan.prompt_press; p < plan.act_first; ++p)
                if (run.picture.count(p)) {
                    EXPECT_TRUE(Near(run.picture.at(p), ToRgb31(kRoadRoom1Rgb))) << Seen(p, run.picture.at(p));
                }
        }
    }
}

// "" when the picture shows the water grid's blend over room 1 from op
// 0x44's pass (tone A's) up to the door's act and room 1 alone before it;
// else the first pass that does not. The grid covers part of the picture
// with (yellow + blue) / 2, so the mean gains as much blue as red and green
// each lose.
std::string CheckWaterWindow(const RoadRun& run, const RoadPlan& plan) {
    const Rgb yellow = ToRgb31(kRoadRoom1Rgb);
    const int placed = plan.prompt_press + kPromptToToneA;
    for (int p = placed - 5; p < plan.act_first; ++p) {
        if (!run.picture.count(p)) return Pass(p) + ": no picture";
        const Rgb c = run.picture.at(p);
        if (p < placed) {
            if (!Near(c, yellow)) return Seen(p, c) + " wants room 1";
        } else if (c.b < 3 || std::abs(c.r + c.b - yellow.r) > 1 || std::abs(c.g + c.b - yellow.g) > 1) {
            return Seen(p, c) + " wants the grid's blend";
        }
    }
    return "";
}

// Room 1's script places a water grid on the floor ahead of the camera with
// tone A, its texels flat blue from the character's common file: the
// picture's mean shows the grid's half mix over the yellow room until the
// door, and the road goes on to room 2. A grid of 0 columns steps but
// draws nothing, and the same check fails on it.
TEST_F(RoadRunTest, ARoomScriptsWaterGridBlendsOverTheFloorUntilTheDoor) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadPlan plan;
    const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                              Press(plan.prompt_press, kConfirm),
                                              Hold(plan.walk_first, plan.walk_last, kUp),
                                              Hold(plan.act_first, plan.act_last, kConfirm)};
    for (i8 columns : {kRoadWaterColumns, i8{0}}) {
        SCOPED_TRACE(int{columns});
        TempFolder base;
        RoadOptions options;
        options.water_grid = true;
        options.water_columns = columns;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
        const RoadVerdict v = CheckRoad(run, road, plan);
        EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        const std::string why = CheckWaterWindow(run, plan);
        if (columns != 0) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why, "") << "a grid of 0 columns draws nothing";
            for (int p = plan.prompt_press; p < plan.act_first; ++p)
                if (run.picture.count(p)) {
                    EXPECT_TRUE(Near(run.picture.at(p), ToRgb31(kRoadRoom1Rgb))) << Seen(p, run.picture.at(p));
                }
        }
    }
}

}  // namespace

// ---- The shot sprite: the handgun's spawn script puts a sprite on body part 3 ----

namespace {

constexpr u32 kAimBit = 0x08;
constexpr int kShotAim = 4;          // passes after tone A the aim starts (the box has closed)
constexpr int kShotFire = 22;        // passes after tone A of the fire press (the gun is up)
constexpr int kShotAimEnd = 30;      // the last aimed pass
constexpr int kShotBound = 3;        // passes from the press to the shot's first drawn sprite
constexpr int kShotWalkDelay = 100;  // the walk and act two status lines later: the gun is lowered by then

// The draw log's lines of the shot sprite: its vertex colour is kRoadShotRgb.
bool IsShotQuad(const std::string& line) {
    char c[16];
    std::snprintf(c, sizeof c, " c FF%02X%02X%02X", 2 * kRoadShotRgb.r, 2 * kRoadShotRgb.g, 2 * kRoadShotRgb.b);
    return line.find(c) != std::string::npos;
}

// In room 1 the player (a new game's handgun and rounds) aims after tone A
// and fires once: the handgun's shot attaches our spawn script, whose sprite
// on body part 3 is drawn (its quad in the shot colour, doubled by the back
// end's vertex colour) in exactly its animation's ticks, from the passes
// right after the press and never before it; aiming alone draws none. The
// road's walk and door come two status lines later, once the gun is down.
TEST_F(RoadRunTest, TheHandgunsShotShowsItsSpriteOnPartThreeForItsTicks) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    RoadPlan plan;
    plan.walk_first += kShotWalkDelay;
    plan.walk_last += kShotWalkDelay;
    plan.act_first += kShotWalkDelay;
    plan.act_last += kShotWalkDelay;
    plan.frames += kShotWalkDelay;
    const int tone = plan.prompt_press + kPromptToToneA;
    const int fire = tone + kShotFire;
    for (const bool fires : {true, false}) {
        SCOPED_TRACE(fires ? "aim and fire" : "control: aim alone");
        TempFolder base;
        RoadOptions options;
        options.shot_sprite = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm),
                                            Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm),
                                            Hold(tone + kShotAim, tone + kShotAimEnd, kAimBit),
                                            Hold(plan.walk_first, plan.walk_last, kUp),
                                            Hold(plan.act_first, plan.act_last, kConfirm)};
        if (fires) presses.push_back(Press(fire, kConfirm));
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump(),
                                     {{"VSN_DRAWLOG", std::to_string(tone)}, {"VSN_DRAWLOG_N", "60"}});
        const RoadVerdict v = CheckRoad(run, road, plan);
        EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        std::vector<int> shown;
        for (const auto& [pass, lines] : run.draws)
            for (const std::string& l : lines) {
                if (IsShotQuad(l)) {
                    shown.push_back(pass);
                    break;
                }
            }
        if (!fires) {
            EXPECT_TRUE(shown.empty()) << "a sprite without a shot in pass " << shown.front();
            continue;
        }
        ASSERT_FALSE(shown.empty()) << "no shot sprite drawn";
        EXPECT_GT(shown.front(), fire - 1) << "a sprite before the shot";
        EXPECT_LE(shown.front(), fire + kShotBound);
        std::vector<int> want;
        for (u32 k = 0; k < kRoadSpriteTicks; ++k) want.push_back(shown.front() + static_cast<int>(k));
        EXPECT_EQ(shown, want) << "the sprite's animation ticks, one after the other";
    }
}

}  // namespace

namespace {

// The raptor of an enemy set: room 1's script loads and starts a set of kind
// 2 whose zone covers the walk; when the player walks in, the set spawns one
// raptor at its point off the walk with entry mode 5, so it stays in its
// entry: the status lines show the set's line and the raptor in state 701
// with one health from its spawn to the door, and the road goes on into
// room 2. Control: without the set no kind-2 object is ever seen.
TEST_F(RoadRunTest, AnEnemySetSpawnsARaptorThatStaysInItsEntryWhileTheRoadGoesOn) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadPlan plan;
    static const std::regex line(
        R"(\n  object (\d+) type 2 state ([0-9A-F]+) at (-?\d+),(-?\d+),(-?\d+) yaw [0-9A-F]+ health (-?\d+))");
    for (const bool set : {true, false}) {
        SCOPED_TRACE(set ? "the set" : "control: no set");
        TempFolder base;
        RoadOptions options;
        options.raptor_set = set;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const RoadRun run = PlayRoad(road,
                                     {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                      Press(plan.prompt_press, kConfirm), Hold(plan.walk_first, plan.walk_last, kUp),
                                      Hold(plan.act_first, plan.act_last, kConfirm)},
                                     plan.frames, plan.dump());
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const RoadVerdict v = CheckRoad(run, road, plan);
        EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        const TraceLine* play = Find(run, "game mode 3, room ST101");
        ASSERT_TRUE(play) << Describe(run);
        // E00.DAT is in the folder only with the set; the load trace names its number.
        const std::string model_load = "load file " + std::to_string(Road_FileNumber(Road_CreatureFile(2))) + " ";
        const bool model = Find(run, model_load, play->frame) != nullptr;
        std::vector<std::smatch> seen;
        for (auto it = std::sregex_iterator(run.proc.out.begin(), run.proc.out.end(), line);
             it != std::sregex_iterator(); ++it)
            seen.push_back(*it);
        if (!set) {
            EXPECT_TRUE(seen.empty()) << run.proc.out;
            EXPECT_FALSE(model);
            continue;
        }
        EXPECT_TRUE(model) << Describe(run);
        EXPECT_NE(run.proc.out.find("  enemy set n 1 type 2 "), std::string::npos) << "no set line:\n" << run.proc.out;
        ASSERT_GE(seen.size(), 2u) << "no raptor in the status lines:\n" << run.proc.out;
        const int health = std::stoi(seen[0][6]);
        EXPECT_GE(health, 395);
        EXPECT_LE(health, 395 + 31);
        for (const std::smatch& m : seen) {
            EXPECT_EQ(m[2], "701") << "not in its entry: " << m.str();
            EXPECT_EQ(std::stoi(m[6]), health) << m.str();
            EXPECT_EQ(std::stoi(m[3]), kRoadSetPoint[0]) << "it left its spawn point: " << m.str();
            EXPECT_EQ(std::stoi(m[5]), kRoadSetPoint[2]) << "it left its spawn point: " << m.str();
        }
    }
}

}  // namespace

namespace {

// The title after a cleared game: slot 4 holds a game saved in room 2 with
// one clear. The first title's load screen loads it; the load hands over to
// the cleared-game title, which reads TITLE2.DAT and shows its magenta
// picture. Down moves to continue; its confirm plays the start sound and,
// after the 150-pass fade, the saved game resumes in room 2 (cyan). Control:
// with no clear in the save, the load goes straight into room 2 and
// TITLE2.DAT is never read.
TEST_F(RoadRunTest, LoadingAClearedGameOpensTheClearedTitleAndContinueResumesRoomTwo) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kRight = 0x2000, kDown = 0x4000;
    constexpr int kScreenBound = 30, kPressGap = 6;
    // Load_Done's 60 counted passes, the start of the cleared-game title,
    // TITLE2.DAT and its 10-pass fade-in.
    constexpr int kToTitle2 = 60 + 40;
    constexpr int kContinueFade = 150;
    const RoadPlan plan;
    const int open = plan.menu_press;
    const int screen = open + kScreenBound;
    const int chosen = screen + (static_cast<int>(kRoadTitle2Slot) + 1) * kPressGap;
    const int down = chosen + kToTitle2;
    const int confirm = down + 20;
    const int frames = confirm + kContinueFade + kRoomEntryBound + 60;
    for (const u8 clears : {u8{1}, u8{0}}) {
        SCOPED_TRACE(clears ? "one clear" : "control: no clear");
        TempFolder base;
        RoadOptions options;
        options.load_screen = true;
        options.title2 = true;
        options.title2_clears = clears;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no SAVE04.DAT: " << road.save_missing;
        std::vector<std::string> presses = {Press(open, kConfirm)};
        for (u32 k = 1; k <= kRoadTitle2Slot; ++k)
            presses.push_back(Press(screen + static_cast<int>(k) * kPressGap, kRight));
        presses.push_back(Press(chosen, kConfirm));
        presses.push_back(Press(down, kDown));
        presses.push_back(Press(confirm, kConfirm));
        const RoadRun run = PlayRoad(road, presses, frames, 0);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        ASSERT_TRUE(Find(run, LoadTrace(road, "LOAD.DAT"), open)) << "LOAD.DAT is not read\n" << Describe(run);
        const TraceLine* title2 = Find(run, LoadTrace(road, "TITLE2.DAT"), chosen);
        const std::vector<Sound> sounds = Sounds(run.wav);
        const auto start_tone = FindTone(sounds, kRoadTitle2StartHz);
        const TraceLine* room2 = Find(run, "game mode 1, room ST102", chosen);
        if (clears == 0) {
            EXPECT_FALSE(title2) << "TITLE2.DAT is read after a save with no clear";
            EXPECT_EQ(start_tone, sounds.end()) << "the start sound plays without the cleared-game title";
            ASSERT_TRUE(room2) << "the load does not resume room 2\n" << Describe(run);
            EXPECT_LT(room2->frame, down) << "the load does not go straight into room 2";
            continue;
        }
        ASSERT_TRUE(title2) << "TITLE2.DAT is not read\n" << Describe(run);
        EXPECT_LT(title2->frame, down) << "TITLE2.DAT is read too late for the presses";
        // The picture: magenta from the fade-in's end up to the confirm.
        const Rgb magenta{kRoadTitle2Colour & 0x1F, (kRoadTitle2Colour >> 5) & 0x1F, kRoadTitle2Colour >> 10};
        const int shown = FirstNear(run, magenta, title2->frame);
        ASSERT_GE(shown, 0) << "the cleared-game title's picture is not shown\n" << Describe(run);
        EXPECT_LT(shown, down) << Describe(run);
        EXPECT_EQ(NotHeld(run, magenta, shown, confirm), -1) << "the magenta picture is not held up to the confirm";
        // Continue: the start sound, then the fade, then room 2.
        EXPECT_NE(start_tone, sounds.end()) << "no start sound on continue";
        ASSERT_TRUE(room2) << "continue does not resume room 2\n" << Describe(run);
        EXPECT_GE(room2->frame, confirm + kContinueFade) << "room 2 starts before the continue's fade ends";
        EXPECT_LE(room2->frame, confirm + kContinueFade + kRoomEntryBound);
        const TraceLine* play = Find(run, "game mode 3, room ST102", room2->frame);
        ASSERT_TRUE(play) << Describe(run);
        EXPECT_GE(FirstNear(run, ToRgb31(kRoadRoom2Rgb), play->frame), play->frame) << Describe(run);
        // Room 2's tone B begins in its first play pass. The fade's passes
        // mix a sixtieth of a second each, the room entry's few passes two,
        // so the start sound lies at least the passes from the confirm to
        // that pass before it and at most kEntryPasses more: it plays on the
        // confirm, not on the load or the cursor's move 20 passes earlier.
        const auto b = FindTone(sounds, kRoadToneBHz);
        if (start_tone != sounds.end() && b != sounds.end()) {
            const double pass = kMixRate / 60.0;
            const double gap = static_cast<double>(b->start) - static_cast<double>(start_tone->start);
            EXPECT_GE(gap, (play->frame - confirm - 1) * pass) << "the start sound plays after the confirm";
            constexpr int kEntryPasses = 12;
            EXPECT_LE(gap, (play->frame - confirm + kEntryPasses) * pass) << "the start sound plays before the confirm";
        }
    }
}

}  // namespace

namespace {

// The raptor kill run: the raptor walks in from far ahead while the player
// (his arm turned ahead: see RoadOptions::arm_ahead) holds aim after tone A
// and presses fire again and again from beyond weapon 1's second class
// distance. The raptor's health in the status lines falls below its first
// value, and the dump after the shots shows it dead (low half of its state
// 0x0203, the death's fade) with health below 0. Each shot that lands takes
// the far class's damage of weapon 1's attack record, so the health alone
// says how many land: the first ones, until it is below 0. Each of them
// starts a reaction, whose sound is tone C: one tone C per landed shot, in
// the pass after its press (the press's pass puts the player in the fire
// state; the raptor answers in the next), and none before the first. After
// the death the player lets go of aim and walks the road's walk through the
// door into room 2. The control aims alone: the health never changes, the
// raptor does not die and tone C is never heard.
TEST_F(RoadRunTest, ARaptorShotFromAfarLosesHealthUntilItDies) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kAim = 0x08;
    constexpr int kAimFrom = 4, kFireFrom = 22, kFireEvery = 12, kShots = 8, kAimPasses = 200;
    constexpr u32 kWeapon1Attack = 1;  // the attack record weapon 1's shots test with
    const RoadPlan plan;
    const int tone = plan.prompt_press + kPromptToToneA;
    const int dump = tone + kAimPasses + 10;
    // The road's walk and door from a status line after the dump: the one
    // before the walk shows the player standing at the entry again.
    RoadPlan walk = plan;
    walk.walk_first = (dump + kStatusEvery) / kStatusEvery * kStatusEvery + kStatusEvery - 9;
    walk.walk_last = walk.walk_first + kWalkPasses - 1;
    walk.act_first = walk.walk_last + 4;
    walk.act_last = walk.act_first + kActPasses - 1;
    walk.frames = walk.act_first + kDoorBound + 40;
    const double play_pass = kMixRate * 2 / 60.0;
    // The road's walk and door as CheckRoad sees them, for this later walk;
    // tone B begins in room 2's first play pass. `act_at` is the mixer frame
    // at which the act hold's pass begins (play and the door run at divider 2).
    const auto expect_walk_into_room_two = [&](const RoadRun& run, const RoadFolder& road, double act_at) {
        const TraceLine* play2 = nullptr;
        const RoadVerdict v = CheckWalkAndDoor(run, road, walk, play2);
        ASSERT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        const std::vector<Sound> sounds = Sounds(run.wav);
        const auto b = FindTone(sounds, kRoadToneBHz);
        ASSERT_NE(b, sounds.end()) << "no tone B";
        EXPECT_NEAR(static_cast<double>(b->start), act_at + (play2->frame - walk.act_first) * play_pass, play_pass)
            << "tone B is not in room 2's first play pass";
    };
    static const std::regex line(
        R"(\n  object 2 type (\d+) state ([0-9A-F]+) at (-?\d+),(-?\d+),(-?\d+) yaw [0-9A-F]+ health (-?\d+))");
    for (const bool fires : {true, false}) {
        SCOPED_TRACE(fires ? "aim and fire, then the walk" : "control: aim alone");
        TempFolder base;
        RoadOptions options;
        options.placed = 2;  // the raptor
        options.arm_ahead = true;
        options.shot_sprite = true;  // the handgun's shot script, so each shot reports nothing
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const i32 damage = AttackAt(kWeapon1Attack).damage[2];
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm),
                                            Hold(tone + kAimFrom, tone + kAimPasses, kAim)};
        if (fires) {
            for (int k = 0; k < kShots; ++k) presses.push_back(Press(tone + kFireFrom + k * kFireEvery, kConfirm));
            presses.push_back(Hold(walk.walk_first, walk.walk_last, kUp));
            presses.push_back(Hold(walk.act_first, walk.act_last, kConfirm));
        }
        const RoadRun run = PlayRoad(road, presses, fires ? walk.frames : tone + kAimPasses + 20, dump);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        std::vector<int> health;
        for (auto it = std::sregex_iterator(run.proc.out.begin(), run.proc.out.end(), line);
             it != std::sregex_iterator(); ++it) {
            if ((*it)[1] == "2") health.push_back(std::stoi((*it)[6]));
        }
        ASSERT_GE(health.size(), 2u) << "no raptor in the status lines:\n" << run.proc.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.dump, m, line)) << "no raptor in the dump:\n" << run.dump;
        const u32 state = static_cast<u32>(std::stoul(m[2], nullptr, 16));
        const int last = std::stoi(m[6]);
        // Tone C against tone A: both play their waves at full level.
        ASSERT_TRUE(run.wav_read);
        const std::vector<Sound> sounds = Sounds(run.wav);
        const auto a = FindTone(sounds, kRoadToneAHz);
        ASSERT_NE(a, sounds.end()) << "no tone A";
        const double tone_a_level = ToneALevel(run.wav, *a);
        const size_t first_c = FirstTone(run.wav, kRoadToneCHz, 0, tone_a_level);
        std::vector<size_t> c_starts;
        for (const Sound& x : sounds) {
            if (std::abs(x.hz - kRoadToneCHz) <= 10) c_starts.push_back(x.start);
        }
        if (!fires) {
            for (int h : health) EXPECT_EQ(h, health.front());
            EXPECT_EQ(last, health.front());
            EXPECT_NE(state & 0xFFFF, 0x0203u) << m[2];
            EXPECT_TRUE(c_starts.empty()) << "tone C without a shot";
            EXPECT_EQ(first_c, run.wav.size()) << "tone C without a shot";
            continue;
        }
        EXPECT_LT(*std::min_element(health.begin(), health.end()), health.front()) << "the health never fell";
        EXPECT_EQ(state & 0xFFFF, 0x0203u) << "not in its death: " << m[2];
        EXPECT_LT(last, 0);
        // The landed shots: as many as bring the first health below 0.
        ASSERT_GT(damage, 0);
        const int landed = health.front() / damage + 1;
        EXPECT_EQ(last, health.front() - landed * damage) << "the health did not fall by whole shots";
        ASSERT_LE(landed, kShots);
        // Shot k's reaction: the pass after its press, counted from tone A's pass.
        const auto reaction = [&](int k) {
            const int press = tone + kFireFrom + k * kFireEvery;
            return static_cast<double>(a->start) + (press + 1 - tone) * play_pass;
        };
        EXPECT_EQ(c_starts.size(), static_cast<size_t>(landed)) << "not one tone C per landed shot";
        for (size_t k = 0; k < c_starts.size() && k < static_cast<size_t>(landed); ++k) {
            EXPECT_NEAR(static_cast<double>(c_starts[k]), reaction(static_cast<int>(k)), play_pass)
                << "landed shot " << k << ": tone C "
                << (static_cast<double>(c_starts[k]) - reaction(static_cast<int>(k))) / play_pass
                << " passes from its reaction";
        }
        EXPECT_GE(static_cast<double>(first_c), reaction(0) - play_pass) << "tone C before the first landed shot";
        expect_walk_into_room_two(run, road, static_cast<double>(a->start) + (walk.act_first - tone) * play_pass);
    }
}

}  // namespace

namespace {

// The KAllo fighter of area 1: room 1 loads versus family 34's model (op
// 0x23) and places kind 13 in slot 2 far ahead with its back to the player
// (op 0x1A, which also reads story family 13's own file, a placeholder here
// as CONTINUE.DAT is). The player holds aim after tone A and fires weapon 1
// once a status line from beyond its second class distance. The first shot
// lands on the tail's or the body's sphere (1 or 0) and takes the far
// class's damage half as much again; the status lines show 1500 falling by
// one blow a line until the last leaves -1 in the Die state; the dying runs
// to its end, which in a story room starts the game over: "game mode 4",
// then the continue screen's file, as the difficulty-1 stock of a new game
// holds item 30. The control aims alone: the health stays 1500 and the game
// never ends.
TEST_F(RoadRunTest, TheAreaOneKAlloShotFromAfarDiesAndTheGameIsOver) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kAim = 0x08;
    constexpr int kAimFrom = 4, kShots = 6;
    constexpr int kGameOverBound = 300;  // from the last shot to the continue screen's file
    constexpr u32 kWeapon1Attack = 1;
    const RoadPlan plan;
    const int tone = plan.prompt_press + kPromptToToneA;
    // A shot ten passes after each status line from the second after tone A.
    const int first_shot = (tone + kAimFrom + 2 * kStatusEvery) / kStatusEvery * kStatusEvery + 10;
    const int last_shot = first_shot + (kShots - 1) * kStatusEvery;
    const int frames = last_shot + kGameOverBound;
    static const std::regex line(
        R"(\n  object 2 type (\d+) state ([0-9A-F]+) at (-?\d+),(-?\d+),(-?\d+) yaw [0-9A-F]+ health (-?\d+))");
    for (const bool fires : {true, false}) {
        SCOPED_TRACE(fires ? "aim and fire" : "control: aim alone");
        TempFolder base;
        RoadOptions options;
        options.placed = 13;
        options.arm_ahead = true;
        options.shot_sprite = true;
        options.placeholders = {Road_CreatureFile(13), "CONTINUE.DAT"};
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        ASSERT_TRUE(road.files.count(Road_CreatureBodyFile(*Road_Creature(13)))) << "no body file";
        const AttackRecord& shot = AttackAt(kWeapon1Attack);
        ASSERT_GT(kRoadKAlloZ - 900, shot.class_mid) << "not beyond the second class distance";
        const i32 blow = shot.damage[2] + shot.damage[2] / 2;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm),
                                            Hold(tone + kAimFrom, last_shot + 20, kAim)};
        if (fires) {
            for (int k = 0; k < kShots; ++k) presses.push_back(Press(first_shot + k * kStatusEvery, kConfirm));
        }
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        std::vector<int> health;
        std::vector<u32> states;
        for (auto it = std::sregex_iterator(run.proc.out.begin(), run.proc.out.end(), line);
             it != std::sregex_iterator(); ++it) {
            if ((*it)[1] != "13") continue;
            health.push_back(std::stoi((*it)[6]));
            states.push_back(static_cast<u32>(std::stoul((*it)[2], nullptr, 16)));
        }
        ASSERT_GE(health.size(), 2u) << "no KAllo in the status lines:\n" << run.proc.out;
        EXPECT_EQ(health.front(), kKAlloHealth);
        const TraceLine* over = Find(run, "game mode 4, room ST101");
        if (!fires) {
            for (int h : health) EXPECT_EQ(h, kKAlloHealth);
            EXPECT_EQ(over, nullptr) << "the game ended without a shot";
            continue;
        }
        // One blow a line down to the last one, which leaves -1 and the Die
        // state. The first lands on the turned back (x 1.5); the throw it
        // causes turns the fighter round toward its (empty) foe slot, so the
        // later ones may meet the head's or the neck's sphere at the plain
        // far damage.
        std::vector<int> seen;
        for (int h : health)
            if (seen.empty() || seen.back() != h) seen.push_back(h);
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[1], kKAlloHealth - blow);
        for (size_t i = 2; i + 1 < seen.size(); ++i) {
            const int loss = seen[i - 1] - seen[i];
            EXPECT_TRUE(loss == blow || loss == shot.damage[2]) << "line " << i << " lost " << loss;
        }
        EXPECT_EQ(seen.back(), -1);
        EXPECT_LE(seen[seen.size() - 2], std::max<int>(blow, shot.damage[2])) << "the last blow was not enough";
        EXPECT_EQ(states.back() & 0xFF, 3u) << std::hex << states.back();
        ASSERT_NE(over, nullptr) << "no game over:\n" << Describe(run);
        EXPECT_GT(over->frame, first_shot);
        const TraceLine* cont = Find(run, LoadTrace(road, "CONTINUE.DAT"), over->frame);
        EXPECT_NE(cont, nullptr) << "the continue screen's file is never read";
    }
}

}  // namespace

// ---- The ending: room 1's script asks for it, the movies, the results ----

namespace {

// Passes from tone A to the ending's file: the script's next pass sets the
// request, the game task fades the sounds, resets the room and sleeps 30.
constexpr int kEndingBound = 40 + kLoadBound;
// The movies' passes: a second of pictures each at their divider, with the
// start and the end steps.
constexpr int kEndingMovieBound = 120;
// From the results' scene start to the rank letter: the 150-pass wait, then
// eight lines of 11 passes.
constexpr int kResultsToRank = 150 + 8 * 11;
constexpr int kEndingTail = 60;
// A screen's fade; passes from a confirm to the next screen's file.
constexpr int kResultsFade = 10;
constexpr int kEndingStepBound = 20;
// Passes from tone A to RES00.DAT's load in this road (the movies' lengths
// and the loads fix it); the presses are placed by it, the checks only
// bound it.
constexpr int kToneToResults = 104;
// The results' confirm a while after the rank letter, and the bonus
// screen's a while after its picture has faded in.
constexpr int kResultsConfirm = kToneToResults + kResultsToRank + 30;
constexpr int kBonusConfirm = kResultsConfirm + 60;

// A picture of movie colour c: the movie covers 160 of the 240 lines, so each
// channel is c's 31-scale value times 2/3, within 2.
bool MovieShown(Rgb got, RoadRgb c) {
    const auto ch = [](int v) { return (v >> 3) * 2 / 3; };
    return std::abs(got.r - ch(c.r)) <= 2 && std::abs(got.g - ch(c.g)) <= 2 && std::abs(got.b - ch(c.b)) <= 2;
}
int FirstMovie(const RoadRun& run, RoadRgb c, int from) {
    for (const auto& [f, rgb] : run.picture)
        if (f >= from && MovieShown(rgb, c)) return f;
    return -1;
}

// The ending's checks in their order, from the pass of tone A, with the
// passes of the results' and the bonus screen's confirm.
RoadVerdict CheckEnding(const RoadRun& run, const RoadFolder& road, int tone, int results_confirm, int bonus_confirm) {
    const TraceLine* ending = Find(run, LoadTrace(road, "ENDING.DAT"), tone);
    if (!ending || ending->frame > tone + kEndingBound) return Fail("ENDING.DAT", "ENDING.DAT is not loaded");
    const int m7 = FirstMovie(run, kRoadMovie7Rgb, ending->frame);
    if (m7 < 0 || m7 > ending->frame + kEndingMovieBound) return Fail("movie 7", "movie 7's colour is not shown");
    const int m8 = FirstMovie(run, kRoadMovie8Rgb, m7);
    if (m8 < 0 || m8 > m7 + kEndingMovieBound) return Fail("movie 8", "movie 8's colour is not shown after movie 7's");
    const TraceLine* res = Find(run, LoadTrace(road, "RES00.DAT"), m8);
    if (!res || res->frame > m8 + kEndingMovieBound)
        return Fail("RES00.DAT", "RES00.DAT is not loaded after the movies");

    // Green behind the results: from the scene's fade-in to the first line
    // the picture is the backdrop's and the sky's green alone.
    const int lines = res->frame + kResultsToRank - 8 * 11;
    for (int p = res->frame + kResultsFade; p < lines; ++p) {
        const auto it = run.picture.find(p);
        if (it == run.picture.end() || it->second.r != 0 || it->second.b != 0 || it->second.g < 8)
            return Fail("results", "the scene's green is not shown alone in " + Pass(p));
    }
    // The white lines over the green brighten the picture once the rank
    // letter is up: red and blue come up together, green does not drop.
    const auto rank = run.picture.find(res->frame + kResultsToRank + 10);
    const auto before = run.picture.find(lines - 1);
    if (rank == run.picture.end() || before == run.picture.end() || results_confirm <= rank->first)
        return Fail("results", "no picture at the rank");
    const Rgb r = rank->second, g = before->second;
    if (r.r < 2 || r.r != r.b || r.g < g.g)
        return Fail("results", "the lines do not brighten the green evenly: " + std::to_string(r.r) + "," +
                                   std::to_string(r.g) + "," + std::to_string(r.b));

    // The confirm fades the results out and bonus 2 loads picture 5, whose
    // grey is held once it has faded in.
    if (const TraceLine* early = Find(run, LoadTrace(road, "EX_GET.PXL"), tone);
        early && early->frame < results_confirm)
        return Fail("bonus", "picture 5 is loaded before the results' confirm");
    const TraceLine* bonus = Find(run, LoadTrace(road, "EX_GET.PXL"), results_confirm);
    if (!bonus || bonus->frame > results_confirm + kEndingStepBound) return Fail("bonus", "picture 5 is not loaded");
    const Rgb grey{kRoadBonusColour & 31, (kRoadBonusColour >> 5) & 31, (kRoadBonusColour >> 10) & 31};
    if (const int p = NotHeld(run, grey, bonus->frame + kResultsFade, bonus_confirm); p >= 0)
        return Fail("bonus", "picture 5's grey is not shown in " + Pass(p));

    // The bonus screen's confirm leads on to the shop and its file.
    if (const TraceLine* early = Find(run, LoadTrace(road, "ENTRY.DAT"), tone); early && early->frame < bonus_confirm)
        return Fail("shop", "ENTRY.DAT is loaded before the bonus screen's confirm");
    const TraceLine* shop = Find(run, LoadTrace(road, "ENTRY.DAT"), bonus_confirm);
    if (!shop || shop->frame > bonus_confirm + kEndingStepBound) return Fail("shop", "ENTRY.DAT is not loaded");
    if (!run.proc.err.empty()) return Fail("standard error", run.proc.err);
    return {};
}

// The two confirms that take the ending from the results through the bonus
// screen to the shop, placed from the pass of tone A.
std::vector<std::string> EndingPresses(int tone) {
    return {Press(tone + kResultsConfirm, kConfirm), Press(tone + kBonusConfirm, kConfirm)};
}

// Room 1's script sets the ending request after tone A: the game task loads
// ENDING.DAT, the two ending movies show their flat colours one after the
// other, RES00.DAT's scene shows its green behind the results, whose white
// lines brighten it; the confirm leads to bonus 2's picture 5 (bonus 1 wants
// all eleven items) and its confirm on to the shop's ENTRY.DAT, with nothing
// on standard error. Control: the same folder without the request never
// loads ENDING.DAT.
TEST_F(RoadRunTest, TheEndingRequestPlaysTheMoviesAndTheResultsOverTheScene) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    if (!movie_maker::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command is needed to make the ending movies";
    const RoadPlan plan;
    const int tone = plan.prompt_press + kPromptToToneA;
    const int frames = tone + kBonusConfirm + kEndingTail;
    for (const bool request : {true, false}) {
        SCOPED_TRACE(request ? "the request" : "control: no request");
        TempFolder base;
        RoadOptions options;
        options.ending = true;
        options.ending_request = request;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm)};
        for (const std::string& p : EndingPresses(tone)) presses.push_back(p);
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const RoadVerdict v = CheckEnding(run, road, tone, tone + kResultsConfirm, tone + kBonusConfirm);
        if (request) {
            EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        } else {
            EXPECT_EQ(v.stage, "ENDING.DAT") << v.why;
        }
    }
}

}  // namespace

namespace {

// The shop after the ending, and the save of the cleared game: a save of
// 150000 points earned in all (the points the character shop spends) on
// difficulty 2 with no clear is loaded from the title; room
// 1's script asks for the ending, which runs through the results and bonus
// 2 into the character shop. There the cursor stands on entry 2, the first
// one not owned (entries 0 and 1 are free on every visit): confirm asks,
// confirm answers yes and buys it for 100000; down leaves the portraits and
// confirm on the exit button fades the shop out. The save screen follows;
// its confirm on slot 0 (empty) writes SAVE00.DAT, whose progress is the
// cleared game's: clear count 1, difficulty 2, unlock bits 0x7 (the two free
// entries and the bought one), bonus bits 0x2 (bonus 2 alone: bonus 1 wants
// all eleven items). Control: the same run without the two buying confirms
// saves unlock bits 0x3.
TEST_F(RoadRunTest, TheShopAfterTheEndingBuysEntryTwoAndTheSaveKeepsIt) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    if (!movie_maker::HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg command is needed to make the ending movies";
    constexpr u32 kRight = 0x2000, kDown = 0x4000;
    constexpr int kScreenBound = 30, kPressGap = 6, kStep = 10;
    // From the bonus screen's confirm: its fade, ENTRY.DAT and the shop's
    // fade-in lie within kShopOpen passes. After the buy the points shown
    // fall by a fifteenth of the price a pass and pass the new value in the
    // 16th; the check takes one pass more.
    constexpr int kShopOpen = kEndingStepBound + kResultsFade + 10;
    constexpr int kCountDown = 16 + 1;
    // From the exit's confirm: the shop's fade-out, the restart, SAVE.DAT
    // and the save screen's first pass.
    constexpr int kToSaveScreen = kResultsFade + kEndingStepBound + 20;
    constexpr int kSaveTail = 20;
    constexpr i32 kPoints = 150000;
    constexpr u8 kDifficulty = 2;
    const RoadPlan plan;
    const int open = plan.menu_press;
    const int screen = open + kScreenBound;
    const int chosen = screen + static_cast<int>(kRoadSaveSlot + 1) * kPressGap;
    const int prompt = chosen + 60 + kNewGameFade + kRoomEntryBound + kTypingPasses + 10;
    const int tone = prompt + kPromptToToneA;
    const int shop = tone + kBonusConfirm + kShopOpen;
    const int down = shop + kStep + kCountDown + kPressGap;
    const int exit = down + kStep;
    const int save = exit + kToSaveScreen;
    const int frames = save + kSaveTail;
    for (const bool buys : {true, false}) {
        SCOPED_TRACE(buys ? "buys entry 2" : "control: no buy");
        TempFolder base;
        RoadOptions options;
        options.save = true;
        options.save_points_earned = kPoints;
        options.save_difficulty = kDifficulty;
        options.load_screen = true;
        options.ending = true;
        options.ending_request = true;
        options.ending_save = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
        // The title's load of slot 3, the prompt of room 1, the ending.
        std::vector<std::string> presses = {Press(open, kConfirm)};
        for (u32 k = 1; k <= kRoadSaveSlot; ++k)
            presses.push_back(Press(screen + static_cast<int>(k) * kPressGap, kRight));
        presses.push_back(Press(chosen, kConfirm));
        presses.push_back(Press(prompt, kConfirm));
        for (const std::string& p : EndingPresses(tone)) presses.push_back(p);
        if (buys) {
            presses.push_back(Press(shop, kConfirm));          // the question
            presses.push_back(Press(shop + kStep, kConfirm));  // yes
        }
        presses.push_back(Press(down, kDown));     // to the exit button
        presses.push_back(Press(exit, kConfirm));  // out of the shop
        presses.push_back(Press(save, kConfirm));  // slot 0
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const RoadVerdict v = CheckEnding(run, road, tone, tone + kResultsConfirm, tone + kBonusConfirm);
        ASSERT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
        const TraceLine* entry = Find(run, LoadTrace(road, "ENTRY.DAT"), tone);
        ASSERT_TRUE(entry);
        EXPECT_LT(entry->frame + kResultsFade, shop) << "the shop's first press comes before its fade-in";
        const TraceLine* screen_file = Find(run, LoadTrace(road, "SAVE.DAT"), exit);
        ASSERT_TRUE(screen_file) << "the save screen's SAVE.DAT is not read\n" << run.dump << Describe(run);
        EXPECT_LT(screen_file->frame, save) << "the save screen opens after its confirm";

        FreshGuest();
        FileApi_SetSaveFolder(road.saves);
        constexpr GuestAddr kImage = 0x900000;
        const u32 read = Card_ReadSlot(0, kImage);
        FileApi_SetSaveFolder("");
        ASSERT_EQ(read, kCardValid) << "SAVE00.DAT is not a valid save\n" << Describe(run);
        const ProgressBlock& saved = g_ref<SaveImage>(kImage).progress;
        EXPECT_EQ(saved.clear_count, 1);
        EXPECT_EQ(saved.difficulty, kDifficulty);
        EXPECT_EQ(saved.unlock_bits, buys ? 0x7 : 0x3);
        EXPECT_EQ(saved.bonus_bits, 0x2);
    }
}

}  // namespace

// ---- The enemy shot: an effect-slot controller's shot hurts the standing player ----

namespace {

constexpr int kEShotWalkDelay = 100;  // passes the walk waits: the hit's reaction is over by then
constexpr int kEShotKnockPasses = 7;  // more walk: the blow throws the player back 896 units
constexpr int kNewGameHealth = 1200;
constexpr int kEShotDamage = 160;  // difficulty 1 scales a blow's damage by nothing

// After tone A room 1's script places a controller whose one entry is an
// enemy shot flying at the player standing at the entry: it touches him, his
// health falls by the shot's damage, and after the hit (which throws him
// back) a longer walk takes the road on to room 2. Control: a look-0 shot
// tests nothing, the health stays full and the usual road runs.
TEST_F(RoadRunTest, AnEnemyShotFromAControllerHurtsTheStandingPlayer) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    for (u8 look : {u8{1}, u8{0}}) {
        SCOPED_TRACE(look == 1 ? "a shot that hits" : "control: look 0 never tests");
        RoadPlan plan;
        plan.walk_first += kEShotWalkDelay;
        plan.walk_last += kEShotWalkDelay + (look == 1 ? kEShotKnockPasses : 0);
        plan.act_first = plan.walk_last + 4;
        plan.act_last = plan.act_first + kActPasses - 1;
        plan.frames = plan.act_first + kDoorBound + 40;
        const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm),
                                                  Press(plan.difficulty_press, kConfirm),
                                                  Press(plan.prompt_press, kConfirm),
                                                  Hold(plan.walk_first, plan.walk_last, kUp),
                                                  Hold(plan.act_first, plan.act_last, kConfirm)};
        TempFolder base;
        RoadOptions options;
        options.enemy_shot = true;
        options.enemy_shot_look = look;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.dump, m, std::regex(R"(\n  player .* health (-?\d+)\n)"))) << run.dump;
        const int health = std::stoi(m[1]);
        if (look == 0) {
            EXPECT_EQ(health, kNewGameHealth) << run.dump;
            const RoadVerdict v = CheckRoad(run, road, plan);
            EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
            continue;
        }
        EXPECT_EQ(health, kNewGameHealth - kEShotDamage) << run.dump;
        EXPECT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_NE(Find(run, "game mode 3, room ST102", plan.act_first), nullptr) << Describe(run);
    }
}

}  // namespace

namespace {

// ---- The area-0 room ----

// Slot 3's save of a game in stage 0 room 0, loaded from the title as in
// LoadingSlotThreeFromTheTitleStartsRoomOne: the presses and the passes
// the run plays, ending kArea0Passes after the slot's confirm.
constexpr int kArea0Passes = 60 + kNewGameFade + kRoomEntryBound + 240;
std::vector<std::string> Area0Presses(int* chosen) {
    constexpr u32 kRight = 0x2000;
    constexpr int kScreenBound = 30, kPressGap = 6;
    const RoadPlan plan;
    const int screen = plan.menu_press + kScreenBound;
    std::vector<std::string> presses = {Press(plan.menu_press, kConfirm)};
    for (int k = 1; k <= 3; ++k) presses.push_back(Press(screen + k * kPressGap, kRight));
    *chosen = screen + 4 * kPressGap;
    presses.push_back(Press(*chosen, kConfirm));
    return presses;
}

// The area-0 runs: the save's game enters room ST000, whose thread 0
// places the row's creature; its handler and every routine it runs are in
// the table (standard error stays empty) and its status lines pass the
// row's check. The control places nothing: no object of the kind.
struct Area0Run {
    const char* family;
    u32 kind;
    u32 handler;
    // "" when the lines (at least two) fit, else the first that does not.
    std::string (*check)(const std::vector<ObjectLine>& lines);
};

std::string LineText(const ObjectLine& l) {
    char s[120];
    std::snprintf(s, sizeof s, "pass %d: state %X at %d,%d,%d health %d", l.frame, static_cast<unsigned>(l.state), l.x,
                  l.y, l.z, l.health);
    return s;
}

// The Pt2: 300 health on the normal difficulty, top state 1, flying:
// never at the same place two lines running.
std::string Pt2Lines(const std::vector<ObjectLine>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const ObjectLine& l = lines[i];
        if (l.health != 300) return LineText(l) + ": not 300 health";
        if ((l.state & 0xFF) != 1) return LineText(l) + ": not in top state 1";
        if (i > 0 && l.x == lines[i - 1].x && l.y == lines[i - 1].y && l.z == lines[i - 1].z)
            return LineText(l) + ": not moved since the line before";
    }
    return "";
}

// The Compso: 1000 health, its one act (state low half 0x0001); from its
// second line on at the player's y (0, the room's floor) and ever nearer
// than placed.
std::string CompsoLines(const std::vector<ObjectLine>& lines) {
    const double placed = std::hypot(kRoadCompsoPos[0], kRoadCompsoPos[2]);
    for (size_t i = 0; i < lines.size(); ++i) {
        const ObjectLine& l = lines[i];
        if (l.health != 1000) return LineText(l) + ": not 1000 health";
        if ((l.state & 0xFFFF) != 0x0001) return LineText(l) + ": not in state 0x0001";
        if (i == 0) continue;
        if (l.y != 0) return LineText(l) + ": not at the player's y";
        if (std::hypot(l.x, l.z) >= placed) return LineText(l) + ": not nearer than placed";
    }
    return "";
}

const Area0Run kArea0Runs[] = {
    {"Pt2", 24, rid::Pt2_Type, Pt2Lines},
    {"Compso", 13, rid::Compso_Handler, CompsoLines},
};

class Area0CreatureRun : public RoadRunTest, public ::testing::WithParamInterface<Area0Run> {};

TEST_P(Area0CreatureRun, EntersRoomZeroAndRuns) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const Area0Run& row = GetParam();
    const RoadCreature* creature = Road_Area0Creature(row.kind);
    ASSERT_TRUE(creature) << "the area-0 room has no row of kind " << row.kind;
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? row.family : "control: nothing placed");
        TempFolder base;
        RoadOptions options;
        options.area0 = true;
        options.pt2 = placed && row.kind == 24;
        options.compso = placed && row.kind == 13;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
        int chosen = 0;
        const std::vector<std::string> presses = Area0Presses(&chosen);
        const int frames = chosen + kArea0Passes;
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const TraceLine* play = Find(run, "game mode 3, room ST000", chosen);
        ASSERT_TRUE(play) << Describe(run);
        EXPECT_TRUE(Find(run, LoadTrace(road, "ST000.DAT"), play->frame)) << Describe(run);
        EXPECT_EQ(run.proc.err, "") << "a report on the area-0 road";
        char handler[40];
        std::snprintf(handler, sizeof handler, "0x%06X", static_cast<unsigned>(row.handler));
        EXPECT_EQ(run.proc.err.find(handler), std::string::npos) << run.proc.err;
        const std::vector<ObjectLine> lines = ObjectLines(run, creature->slot, row.kind);
        if (!placed) {
            EXPECT_TRUE(lines.empty()) << run.proc.out;
            continue;
        }
        ASSERT_GE(lines.size(), 3u) << "no " << row.family << " in the status lines:\n" << run.proc.out;
        EXPECT_EQ(row.check(lines), "");
    }
}

INSTANTIATE_TEST_SUITE_P(RoadRun, Area0CreatureRun, ::testing::ValuesIn(kArea0Runs),
                         [](const ::testing::TestParamInfo<Area0Run>& info) { return info.param.family; });
// The Ples11 under fire: room 1 places it 8000 ahead with every point in
// view; it rises (its first status line in the rise, 0x0501) and swims to
// its ring round the player, on the water's level (y 0), nearer than it
// began, and stays to the end (no dive). The player holds aim after tone A
// and fires weapon 1 once in each interval between status lines, the first
// after its 20 grace frames: while the accumulator stays within max / 2 a
// landed shot starts the plain reaction and takes a fifth of the blow, 80
// (weapon 1's middle class, 400), and the Ples11 swims on in top state 1. The control
// places none: no line of kind 11 and the same empty stderr.
TEST_F(RoadRunTest, APles11RisesSwimsInAndTakesAFifthOfEachShot) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kAim = 0x08;
    constexpr int kAimFrom = 4, kShots = 2;  // a third would pass max / 2 (3 x 400 > 750)
    constexpr u32 kWeapon1Attack = 1;
    const RoadPlan plan;
    const int tone = plan.prompt_press + kPromptToToneA;
    const int first_shot = (tone + kAimFrom + 2 * kStatusEvery) / kStatusEvery * kStatusEvery + 10;
    const int last_shot = first_shot + (kShots - 1) * kStatusEvery;
    const int frames = last_shot + 2 * kStatusEvery;
    const RoadCreature* ples = Road_Creature(11);
    ASSERT_TRUE(ples);
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "a Ples11 under fire" : "control: none placed");
        TempFolder base;
        RoadOptions options;
        options.placed = placed ? 11 : 0;
        options.arm_ahead = true;
        options.shot_sprite = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses = {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                            Press(plan.prompt_press, kConfirm),
                                            Hold(tone + kAimFrom, frames - 2, kAim)};
        for (int k = 0; k < kShots; ++k) presses.push_back(Press(first_shot + k * kStatusEvery, kConfirm));
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        const std::vector<ObjectLine> seen = ObjectLines(run, ples->slot, 11);
        if (!placed) {
            EXPECT_TRUE(seen.empty()) << run.proc.out;
            continue;
        }
        ASSERT_GE(seen.size(), 4u) << "no Ples11 in the status lines:\n" << run.proc.out;
        EXPECT_EQ(seen.front().state & 0xFFFF, 0x0501u) << std::hex << seen.front().state;
        for (const ObjectLine& l : seen) {
            SCOPED_TRACE("line of frame " + std::to_string(l.frame));
            EXPECT_EQ(l.state & 0xFF, 1u) << std::hex << l.state;
            EXPECT_EQ(l.y, 0);
            if (&l != &seen.front()) {
                EXPECT_LT(l.z, ples->pos[2]);
            }
        }
        // Present to the end: a line in the last status pass before the run stops.
        EXPECT_GE(seen.back().frame, frames - kStatusEvery - 2) << run.proc.out;
        // Full health before the first shot; the first change a fifth of the blow.
        const int full = seen.front().health;
        EXPECT_EQ(full, 1500);
        std::vector<int> health;
        for (const ObjectLine& l : seen) {
            if (l.frame < first_shot) {
                EXPECT_EQ(l.health, full) << "a loss before the first shot";
            }
            if (health.empty() || health.back() != l.health) health.push_back(l.health);
        }
        const i32 blow = AttackAt(kWeapon1Attack).damage[1];
        ASSERT_EQ(blow, 400);
        std::vector<int> want;
        for (int k = 0; k <= kShots; ++k) want.push_back(full - k * blow / 5);
        EXPECT_EQ(health, want) << "not a fifth of each shot:\n" << run.proc.out;
    }
}

}  // namespace

namespace {

// The Mosa bite run: room 1 places the biting Mosa (Road_BitingMosa) 3500
// straight ahead of the player, below the surface and facing him, nearer
// than its leap distance. Its model file is read and nothing of it reports
// itself as missing; its status lines show kind 10 with its start-up's 1400
// health, nearer than where it was placed; its dash bite meets the player
// face to face, so the first player line with less health shows him in his
// hit state (top state 2) 150 lower, not the back bite's 120; and from then
// on the Mosa is cruising again (Swim, Rush, Turn or Pitch), never in the
// Lunge's 0x0501. The control places none: no kind-10 line and the player's
// health never changes.
TEST_F(RoadRunTest, AMosaSwimsInBitesFaceToFaceAndCruisesAgain) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr int kFullHealth = 1200, kMosaHealth = 1400, kFaceBite = 150;
    const RoadPlan plan;
    const int frames = plan.prompt_press + kRoadMosaPlaceWait + 3 * kStatusEvery;
    const RoadCreature& mosa = Road_BitingMosa();
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "a biting Mosa" : "control: none placed");
        TempFolder base;
        RoadOptions options;
        options.mosa = placed;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        // The room's prompt comes the placing's wait later.
        const std::vector<std::string> presses = {Press(plan.menu_press, kConfirm),
                                                  Press(plan.difficulty_press, kConfirm),
                                                  Press(plan.prompt_press + (placed ? kRoadMosaPlaceWait : 0),
                                                        kConfirm)};
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        const std::vector<ObjectLine> seen = ObjectLines(run, mosa.slot, 10);
        const std::vector<ObjectLine> player = PlayerLines(run);
        ASSERT_GE(player.size(), 3u) << run.proc.out;
        if (!placed) {
            EXPECT_TRUE(seen.empty()) << run.proc.out;
            for (const ObjectLine& l : player) EXPECT_EQ(l.health, kFullHealth) << "frame " << l.frame;
            EXPECT_EQ(run.proc.out.find(" " + Road_CreatureFile(10) + "\n"), std::string::npos);
            continue;
        }
        const TraceLine* play = Find(run, "game mode 3, room ST101");
        ASSERT_TRUE(play) << Describe(run);
        EXPECT_TRUE(Find(run, LoadTrace(road, Road_CreatureFile(10)), play->frame)) << Describe(run);
        ASSERT_GE(seen.size(), 2u) << "no Mosa in the status lines:\n" << run.proc.out;
        EXPECT_LT(seen.front().z, mosa.pos[2]) << "it did not swim toward the player";
        for (const ObjectLine& l : seen) EXPECT_EQ(l.health, kMosaHealth) << "frame " << l.frame;
        const auto bitten = std::find_if(player.begin(), player.end(),
                                         [&](const ObjectLine& l) { return l.health != kFullHealth; });
        ASSERT_NE(bitten, player.end()) << "never bitten:\n" << run.proc.out;
        EXPECT_EQ(bitten->health, kFullHealth - kFaceBite) << "not the face-to-face bite";
        EXPECT_EQ(bitten->state & 0xFF, 2u) << "not in his hit state: " << std::hex << bitten->state;
        for (const ObjectLine& l : seen) {
            if (l.frame < bitten->frame) continue;
            const u32 low = l.state & 0xFFFF;
            EXPECT_TRUE(low == 0x0001 || low == 0x0101 || low == 0x0201 || low == 0x0301)
                << "frame " << l.frame << ": not cruising, " << std::hex << l.state;
        }
    }
}

}  // namespace

namespace {

// A 15-bit colour as the picture means show it (31 a channel).
Rgb FromColour15(u16 c) { return {c & 0x1F, (c >> 5) & 0x1F, (c >> 10) & 0x1F}; }

// The way to the extra-modes menu from boot: the load screen loads the
// cleared-game save of slot kRoadTitle2Slot, the cleared title's extra entry
// (down twice) is confirmed, and the menu takes its presses from `menu` on.
struct ExtraMenuRoad {
    int chosen = 0;  // the slot's confirm
    int menu = 0;    // the menu's first press
    std::vector<std::string> presses;
};
ExtraMenuRoad ToExtraMenu(const RoadPlan& plan) {
    constexpr u32 kRight = 0x2000, kDown = 0x4000;
    constexpr int kPressGap = 6, kToTitle2 = 100, kToMenu = 260;
    ExtraMenuRoad r;
    const int open = plan.menu_press;
    const int screen = open + 30;
    r.chosen = screen + (static_cast<int>(kRoadTitle2Slot) + 1) * kPressGap;
    const int title2 = r.chosen + kToTitle2;
    const int extra = title2 + 2 * kPressGap;
    r.menu = extra + kToMenu;
    r.presses = {Press(open, kConfirm)};
    for (u32 k = 1; k <= kRoadTitle2Slot; ++k)
        r.presses.push_back(Press(screen + static_cast<int>(k) * kPressGap, kRight));
    r.presses.push_back(Press(r.chosen, kConfirm));
    r.presses.push_back(Press(title2, kDown));              // continue
    r.presses.push_back(Press(title2 + kPressGap, kDown));  // extra
    r.presses.push_back(Press(extra, kConfirm));
    return r;
}

// The versus bouts from the cleared-game title, one a row of
// Road_VersusPairs: the load screen loads slot 4 (one clear, the row's two
// select entries unlocked), the cleared title's extra entry opens the
// extra-modes menu (M_TITLE.DAT, its orange picture 6), down and confirm
// choose versus, player 1 turns the carousel to side 1's entry and confirms
// it on select picture 3, and player 2, with no second controller, side 2's
// on pad 1 on picture 4. The bout in ST905 loads both fighters' families
// (the row's files); the intro calls voice 1007; player 1's blows land again
// and again (each row's own input: held, or pressed again and again); side
// 2's health falls in the status lines by the row's blow until it dies in
// top state 3, side 1's win plays voice 1003 and then its species' voice,
// and the exit reads M_TITLE.DAT again: back at the menu. Two controls: the
// same bout without player 1's input keeps side 2's health and plays no
// species voice; without a versus controller (stage effect 21) the bout has
// no end and M_TITLE.DAT is never read again.
struct VersusBlows {
    u32 bits;
    int every;  // passes from one hold's start to the next; 0 holds to the end
    int hold;
    int count;
};
struct VersusRun {
    const char* name;
    u32 pair;        // the row of Road_VersusPairs
    u32 files[2];    // the fighters' model files by side
    int health;      // side 2's at the start
    int blow;        // side 2's loss a landed blow, 0 unchecked
    u32 levels;      // side 2's health levels in the status lines at least, the last below 0
    u32 dead_state;  // side 2's state's low 16 bits at its death, 0 unchecked
    VersusBlows blows;
    int bout_passes;  // the bout's passes after the fight's start
};
constexpr VersusRun kVersusRuns[] = {
    // Up with 0x40 and 0x20 held: the KAllo's charge, again and again.
    {"KAllo", 0, {128, 129}, kKAlloHealth, 0, 3, 0, {0x1060, 40, 30, 28}, 28 * 40 + 400},
    // 0x20 held: the KRap's claws chain and carry it after the knock-back.
    {"KRapKOvi", 1, {122, 133}, kKOviHealth, 120, 3, 0, {0x20, 0, 0, 0}, 2000},
    // 0x20 held: the KIno's bite kills the KComp of 1 at once.
    {"KInoKComp", 2, {126, 135}, 1, 0, 2, 0x0803, {0x20, 0, 0, 0}, 1200},
    // 0x20 pressed every 50 passes: the KTri's gores stagger the KRex.
    {"KTriKRex", 3, {130, 125}, kKRexHealth, 200, 3, 0, {0x20, 50, 0, 8}, 8 * 50 + 600},
};

class VersusBoutRun : public RoadRunTest, public ::testing::WithParamInterface<VersusRun> {};

TEST_P(VersusBoutRun, FromTheExtraMenuEndsInAKnockOutAndBackAtTheMenu) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const VersusRun& row = GetParam();
    const RoadVersusPair& pair = Road_VersusPairAt(row.pair);
    ASSERT_STREQ(pair.name, row.name);
    constexpr u32 kRight = 0x2000, kDown = 0x4000;
    constexpr int kPressGap = 6, kSelectPasses = 80, kTurnPasses = 40, kToBout = 400;
    // Each player's turns from the carousel's first entry to the row's.
    const u16 unlock = Road_VersusUnlock(pair);
    int turns[2] = {0, 0};
    for (u32 p = 0; p < 2; ++p) {
        u32 at = Extra_NextChar(unlock, 4, 1);
        for (; at != pair.entry[p] && turns[p] < 12; ++turns[p]) at = Extra_NextChar(unlock, at, 1);
        ASSERT_EQ(at, pair.entry[p]) << "entry " << pair.entry[p] << " is not on the carousel";
    }
    const ExtraMenuRoad road_in = ToExtraMenu(RoadPlan{});
    const int chosen = road_in.chosen, menu = road_in.menu;
    const int p1 = menu + kSelectPasses + turns[0] * kTurnPasses;
    const int p2 = p1 + kSelectPasses + turns[1] * kTurnPasses;
    const int bout = p2 + kToBout;
    const int frames = bout + row.bout_passes;
    std::vector<std::string> choose = road_in.presses;
    choose.push_back(Press(menu, kDown));  // versus
    choose.push_back(Press(menu + kPressGap, kConfirm));
    for (int k = 0; k < turns[0]; ++k) choose.push_back(Press(p1 - (turns[0] - k) * kTurnPasses, kRight));
    choose.push_back(Press(p1, kConfirm));
    for (int k = 0; k < turns[1]; ++k) choose.push_back(Press(p2 - (turns[1] - k) * kTurnPasses, kRight));
    choose.push_back(Press(p2, kConfirm));
    std::vector<std::string> blows;
    if (row.blows.every == 0) {
        blows.push_back(Hold(bout, frames - 1, row.blows.bits));
    } else {
        for (int k = 0; k < row.blows.count; ++k)
            blows.push_back(
                Hold(bout + row.blows.every * k, bout + row.blows.every * k + row.blows.hold, row.blows.bits));
    }
    const RoadCreature& side2 = pair.side[1];
    const double species = Road_VoiceHz(Road_VersusSpeciesVoice(pair.side[0].kind));
    enum Variant { kBout, kNoBlows, kNoController };
    for (const Variant variant : {kBout, kNoBlows, kNoController}) {
        SCOPED_TRACE(variant == kBout      ? "the versus bout"
                     : variant == kNoBlows ? "control: no blows"
                                           : "control: no versus controller");
        TempFolder base;
        RoadOptions options;
        options.load_screen = true;
        options.title2 = true;
        options.title2_unlock = unlock;
        options.versus = true;
        options.versus_record = variant != kNoController;
        options.versus_pair = row.pair;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no SAVE04.DAT: " << road.save_missing;
        std::vector<std::string> presses = choose;
        if (variant != kNoBlows) presses.insert(presses.end(), blows.begin(), blows.end());
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        const TraceLine* menu_file = Find(run, LoadTrace(road, "M_TITLE.DAT"), chosen);
        ASSERT_TRUE(menu_file) << "the extra entry never opens the menu\n" << Describe(run);
        // The menu's, player 1's and player 2's pictures, in that order.
        const int orange = FirstNear(run, FromColour15(kRoadExtraMenuColour), menu_file->frame);
        const int select1 = FirstNear(run, FromColour15(kRoadSelect1Colour), orange);
        const int select2 = FirstNear(run, FromColour15(kRoadSelect2Colour), select1);
        ASSERT_GE(orange, 0) << Describe(run);
        EXPECT_LT(orange, menu) << "the menu is not shown before its presses";
        ASSERT_GT(select1, orange) << Describe(run);
        EXPECT_LT(select1, p1);
        ASSERT_GT(select2, select1) << Describe(run);
        EXPECT_LT(select2, p2);
        const TraceLine* play = Find(run, "game mode 3, room ST905", p2);
        ASSERT_TRUE(play) << Describe(run);
        for (u32 side = 0; side < 2; ++side) {
            const std::string file = Road_CreatureBodyFile(pair.side[side]);
            EXPECT_EQ(road.files.at(file), row.files[side]) << file;
            EXPECT_TRUE(Find(run, LoadTrace(road, file), play->frame)) << "no load of " << file;
        }
        const TraceLine* back = Find(run, LoadTrace(road, "M_TITLE.DAT"), play->frame);
        const std::vector<ObjectLine> seen = ObjectLines(run, side2.slot, side2.kind);
        ASSERT_GE(seen.size(), 3u) << run.proc.out;
        EXPECT_EQ(seen.front().health, row.health);
        ASSERT_TRUE(run.wav_read);
        const std::vector<Sound> sounds = Sounds(run.wav);
        // The bout's call belongs to the versus controller's introduction:
        // there without a blow, never without the controller.
        const bool called = FindTone(sounds, kRoadVoice1007Hz) != sounds.end();
        if (variant == kNoController) {
            EXPECT_FALSE(back) << "back at the menu without a versus controller";
            EXPECT_FALSE(called) << "voice 1007 without a versus controller";
            continue;
        }
        if (variant == kNoBlows) {
            for (const ObjectLine& l : seen) EXPECT_EQ(l.health, row.health) << "frame " << l.frame;
            EXPECT_EQ(FindTone(sounds, species), sounds.end()) << "a species voice without a win";
            EXPECT_TRUE(called) << "no voice 1007 in a bout without blows";
            continue;
        }
        // Side 2's health in the status lines: full, falling by the row's
        // blow, then below 0 in top state 3.
        std::vector<int> health;
        for (const ObjectLine& l : seen)
            if (health.empty() || health.back() != l.health) health.push_back(l.health);
        ASSERT_GE(health.size(), row.levels) << "side 2's health never fell:\n" << run.proc.out;
        EXPECT_TRUE(std::is_sorted(health.rbegin(), health.rend())) << "side 2's health rose";
        EXPECT_LT(health.back(), 0) << "side 2 never died";
        if (row.blow != 0) {
            for (size_t i = 1; i + 1 < health.size(); ++i)
                EXPECT_EQ((health[i - 1] - health[i]) % row.blow, 0) << "not a whole number of blows: " << health[i];
        }
        const auto dead = std::find_if(seen.begin(), seen.end(), [](const ObjectLine& l) { return l.health < 0; });
        ASSERT_NE(dead, seen.end());
        EXPECT_EQ(dead->state & 0xFF, 3u) << "not dying: " << std::hex << dead->state;
        if (row.dead_state != 0) {
            EXPECT_EQ(dead->state & 0xFFFF, row.dead_state) << std::hex << dead->state;
        }
        ASSERT_TRUE(back) << "the bout never went back to the menu\n" << Describe(run);
        EXPECT_GT(back->frame, dead->frame - kStatusEvery);
        // Voice 1007 before the bout's first loss, voice 1003 after the death
        // (at least a sixtieth of a second of mix a pass between them), then
        // the species voice.
        const auto call = FindTone(sounds, kRoadVoice1007Hz), win = FindTone(sounds, kRoadVoice1003Hz);
        ASSERT_NE(call, sounds.end()) << "no voice 1007";
        ASSERT_NE(win, sounds.end()) << "no voice 1003";
        const auto first_loss = std::find_if(seen.begin(), seen.end(),
                                             [&](const ObjectLine& l) { return l.health != row.health; });
        ASSERT_NE(first_loss, seen.end());
        const double pass = kMixRate / 60.0;
        EXPECT_GE(static_cast<double>(win->start) - static_cast<double>(call->start),
                  (dead->frame - kStatusEvery - first_loss->frame) * pass)
            << "voice 1003 does not follow the death";
        const auto kind = FindTone(sounds, species);
        ASSERT_NE(kind, sounds.end()) << "no species voice";
        EXPECT_GT(kind->start, win->start) << "the species voice comes before 1003";
    }
}

INSTANTIATE_TEST_SUITE_P(RoadRun, VersusBoutRun, ::testing::ValuesIn(kVersusRuns),
                         [](const ::testing::TestParamInfo<VersusRun>& info) { return std::string(info.param.name); });

// The turret run: a game saved in the image's first stage-0 room is loaded
// from the title; the room's script places the turret. The picture is the
// frame page's flat colour for the wait's 90 passes and the live sequence's
// first (drawn by the wait's routine), then the frame fades; with fire held
// from the load, the turret's shot sound (tone D) comes every 5 passes. The
// control without fire has no tone D, and the same check fails on it.
TEST_F(RoadRunTest, TheTurretShowsItsFrameThenFiresEveryFivePassesWhileFireIsHeld) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kRight = 0x2000;
    constexpr int kScreenBound = 30, kPressGap = 6, kToPlay = 60 + kRoomEntryBound + 40;
    const RoadPlan plan;
    const int open = plan.menu_press;
    const int screen = open + kScreenBound;
    const int chosen = screen + (static_cast<int>(kRoadTurretSlot) + 1) * kPressGap;
    const int frames = chosen + kToPlay + 91 + 60;
    const Rgb frame{kRoadFrameColour & 0x1F, (kRoadFrameColour >> 5) & 0x1F, kRoadFrameColour >> 10};
    for (const bool fire : {true, false}) {
        SCOPED_TRACE(fire ? "fire held" : "control: no fire");
        TempFolder base;
        RoadOptions options;
        options.load_screen = true;
        options.turret = true;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no turret save: " << road.save_missing;
        std::vector<std::string> presses = {Press(open, kConfirm)};
        for (u32 k = 1; k <= kRoadTurretSlot; ++k)
            presses.push_back(Press(screen + static_cast<int>(k) * kPressGap, kRight));
        presses.push_back(Press(chosen, kConfirm));
        if (fire) presses.push_back(Hold(chosen + 1, frames - 1, kConfirm));
        const RoadRun run = PlayRoad(road, presses, frames, 0);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        const std::string code = road.turret_room.substr(0, road.turret_room.find('.'));
        const TraceLine* play = Find(run, "game mode 3, room " + code, chosen);
        ASSERT_TRUE(play) << "the load does not reach the turret's room\n" << Describe(run);
        // The frame picture from the op's pass (the first lit one after the
        // play's start, under the room entry's fade-in) for the wait's 90
        // passes and the run's first, its colour itself once the fade-in is
        // over; then the frame fades.
        int placed = -1;
        for (int p = play->frame; p < play->frame + kRoomEntryBound && placed < 0; ++p)
            if (run.picture.count(p) && run.picture.at(p).r > 0) placed = p;
        ASSERT_GE(placed, 0) << "nothing is shown in the turret's room\n" << Describe(run);
        const int shown = FirstNear(run, frame, placed);
        ASSERT_GE(shown, 0) << "the frame picture is not shown\n" << Describe(run);
        EXPECT_LE(shown, placed + kRoomEntryBound) << Describe(run);
        for (int p = placed; p < shown; ++p) {
            const Rgb c = run.picture.at(p);
            EXPECT_TRUE(c.r >= c.g && c.g >= c.b && c.r <= frame.r) << Seen(p, c) << " is not the frame fading in";
        }
        EXPECT_EQ(NotHeld(run, frame, shown, placed + 91), -1) << "the frame picture is not held for 91 passes";
        ASSERT_TRUE(run.picture.count(placed + 93));
        EXPECT_LT(run.picture.at(placed + 93).r, frame.r) << "the frame does not fade after the wait";
        // Tone D every 5 passes of play (two sixtieths of a second each).
        const std::vector<Sound> sounds = Sounds(run.wav);
        std::vector<size_t> d;
        for (const Sound& s : sounds)
            if (std::abs(s.hz - kRoadToneDHz) <= 10) d.push_back(s.start);
        const double five = 5 * 2 * kMixRate / 60.0;
        bool every_five = d.size() >= 10;
        for (size_t k = 1; k < d.size(); ++k)
            every_five = every_five && std::abs(static_cast<double>(d[k] - d[k - 1]) - five) <= kMixRate / 60.0;
        if (!fire) {
            EXPECT_TRUE(d.empty()) << d.size() << " shots without fire";
            EXPECT_FALSE(every_five);
            continue;
        }
        EXPECT_TRUE(every_five) << d.size() << " shots\n" << Describe(run);
    }
}

}  // namespace

namespace {

// The wave run from the cleared-game title (a save unlocking select entries
// 0 and 1), as the versus run gets there: the extra entry opens the menu,
// confirm chooses the wave mode, the select (its picture 2) turns right and
// confirms character 1. ST905 loads the raptor's model and starts wave 1's
// set; the player holds aim and fire in long spells, the set stands up one
// raptor at a time, and wave after wave (the quotas 10, 8, 3, 2 and 1) the
// model file is read again at each wave's load; the standing raptors never
// strike, so the player keeps his full health. After the last wave the
// results screen reads M_RESULT.DAT and shows picture 0 with its five labels
// at (136, 64 + 24 i), each from one of our frames, the health's grade 0's; a
// confirm inside its 210 passes is ignored, one after them goes back to the
// menu (M_TITLE.DAT). The control places no wave controller: no wave's load
// and no results.
// The run and its control are two tests: each plays some four thousand
// passes, too long together for one test's time limit on a loaded machine.
class WaveRun : public RoadRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WaveRun, FromTheExtraMenuShootsItsRaptorsToTheResultsAndBackAtTheMenu) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    constexpr u32 kRight = 0x2000, kAim = 0x08;
    constexpr int kToTurn = 80, kTurnPasses = 80, kToPlay = 400;
    constexpr int kAimCycle = 300, kCycles = 8, kFireFrom = 20, kToEarly = 60, kToLeave = 500;
    const ExtraMenuRoad road_in = ToExtraMenu(RoadPlan{});
    const int chosen = road_in.chosen, menu = road_in.menu;
    const int turn = menu + kToTurn, pick = turn + kTurnPasses;
    const int fight = pick + kToPlay;
    const int fire_end = fight + kAimCycle * kCycles;
    std::vector<std::string> presses = road_in.presses;
    presses.push_back(Press(menu, kConfirm));  // the wave mode
    presses.push_back(Press(turn, kRight));
    presses.push_back(Press(pick, kConfirm));  // character 1
    for (int c = 0; c < kCycles; ++c) {
        const int from = fight + c * kAimCycle;
        presses.push_back(Hold(from, from + kAimCycle - 8, kAim));
        presses.push_back(Hold(from + kFireFrom, from + kAimCycle - 8, kConfirm));
    }
    const int early = fire_end + kToEarly, leave = fire_end + kToLeave;
    presses.push_back(Press(early, kConfirm));
    presses.push_back(Press(leave, kConfirm));
    const int frames = leave + 300;
    const i32 grade0_u = Road_WaveFrameU(0, 0);
    std::set<i32> frame_us;
    for (u32 rank = 0; rank < 2; ++rank)
        for (u32 g = 0; g < 5; ++g) frame_us.insert(Road_WaveFrameU(rank, g));
    ASSERT_EQ(frame_us.size(), 10u) << "the frames' u are not all different";
    const bool record = GetParam();
    {
        SCOPED_TRACE(record ? "the wave run" : "control: no wave controller");
        TempFolder base;
        RoadOptions options;
        options.load_screen = true;
        options.title2 = true;
        options.title2_unlock = kRoadWavesUnlock;
        options.waves = true;
        options.waves_record = record;
        options.arm_ahead = true;    // the shots leave ahead toward the raptors
        options.shot_sprite = true;  // the handgun's shot script, so each shot reports nothing
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        if (!road.save_written) GTEST_SKIP() << "no SAVE04.DAT: " << road.save_missing;
        const RoadRun run = PlayRoad(road, presses, frames, frames - 2,
                                     {{"VSN_DRAWLOG", std::to_string(early)}, {"VSN_DRAWLOG_N", "2"}});
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        const TraceLine* menu_file = Find(run, LoadTrace(road, "M_TITLE.DAT"), chosen);
        ASSERT_TRUE(menu_file) << "the extra entry never opens the menu\n" << Describe(run);
        const int orange = FirstNear(run, FromColour15(kRoadExtraMenuColour), menu_file->frame);
        const int select = FirstNear(run, FromColour15(kRoadWaveSelectColour), orange);
        ASSERT_GE(orange, 0) << Describe(run);
        EXPECT_LT(orange, menu) << "the menu is not shown before its presses";
        ASSERT_GT(select, orange) << "no select picture 2\n" << Describe(run);
        EXPECT_LT(select, turn);
        const TraceLine* play = Find(run, "game mode 3, room ST905", pick);
        ASSERT_TRUE(play) << Describe(run);
        const TraceLine* results = Find(run, LoadTrace(road, "M_RESULT.DAT"), play->frame);
        const std::string model = LoadTrace(road, Road_CreatureBodyFile(*Road_Creature(2)));
        int loads = 0;
        for (const TraceLine& t : run.traces)
            if (t.frame >= play->frame && (!results || t.frame < results->frame) && t.text == model) ++loads;
        // The raptors never strike: the player keeps his full health.
        for (const ObjectLine& l : PlayerLines(run))
            if (l.frame >= play->frame && (!results || l.frame < results->frame)) {
                EXPECT_EQ(l.health, 1200) << "frame " << l.frame;
            }
        if (!record) {
            EXPECT_FALSE(results) << "the results without a wave controller";
            EXPECT_EQ(loads, 1) << "a wave's load without a wave controller";
            return;
        }
        ASSERT_TRUE(results) << "the waves never end\n" << Describe(run);
        EXPECT_EQ(loads, 5) << "not one model load for each of the five waves";
        // The results' picture 0, and its fire presses ignored until the confirm after the 210 passes.
        const int shown = FirstNear(run, FromColour15(kRoadWaveResultColour), results->frame);
        ASSERT_GT(shown, results->frame) << "picture 0 is not shown\n" << Describe(run);
        ASSERT_LT(results->frame, fire_end) << "the last raptor fell too late for the presses";
        ASSERT_LT(shown, early);
        const TraceLine* back = Find(run, LoadTrace(road, "M_TITLE.DAT"), results->frame);
        ASSERT_TRUE(back) << "the results never go back to the menu\n" << Describe(run);
        EXPECT_GT(back->frame, leave) << "the results left before the confirm after their 210 passes";
        // The five labels at (136, 64 + 24 i) (twice that in the back end's
        // 640 x 480), each from one of our frames; the first, the health's,
        // grade 0's.
        std::map<int, i32> label_u;
        static const std::regex at(R"( v0 272\.0,(\d+)\.0 .* uv ([0-9.]+),)");
        for (const auto& [pass, lines] : run.draws)
            for (const std::string& l : lines) {
                std::smatch m;
                if (!std::regex_search(l, m, at)) continue;
                const int y = std::stoi(m[1]);
                if (y < 128 || (y - 128) % 48 != 0 || (y - 128) / 48 >= 5) continue;
                label_u[(y - 128) / 48] = static_cast<i32>(std::stod(m[2]) * 256);
            }
        ASSERT_EQ(label_u.size(), 5u) << "not five labels in the draw log";
        for (const auto& [i, u] : label_u) EXPECT_TRUE(frame_us.count(u)) << "label " << i << ": u " << u;
        EXPECT_EQ(label_u[0], grade0_u) << "the health's grade is not 0";
    }
}

INSTANTIATE_TEST_SUITE_P(RoadRun, WaveRun, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Waves" : "NoWaveController");
});

}  // namespace

namespace {

// ---- The wave characters ----

// The wave characters' runs from the cleared-game title, the way the wave
// run gets there: the save unlocks select entry 0 and the row's character's
// entry, so one turn right brings the select to it, and a confirm picks it.
// ST905 sets the character up through Player_Setup from the row's files
// (Road_WaveCharacters) and wave 1's set places its raptor kRoadWaveCharZ
// straight ahead, standing, or walking up to strike. The row's input: one
// press as the fight starts (0x08: the nearest target, turned to), then its
// fire bits held in spells or to the end. The player's first status line in
// ST905 shows the health only the character's own Init gives; a raptor's
// line falls by the row's blow at the first that lands (to -1 for a row
// whose blows burn), and a line shows a raptor in its death state 0x0203. The control, in the same folder, leaves
// out the fire: every raptor line keeps the first one's health. A row that
// holds nothing dies instead to the raptor's first blow: game mode 4. A row
// whose kind's handler is not in the routine table yet skips.
struct WaveCharFire {
    u32 bits;       // 0: the row holds nothing
    int every;      // passes from one spell's start to the next; 0 holds to the end
    int hold;       // each spell's passes
    int from = 20;  // the first spell's start, passes into the fight
};
struct WaveCharRun {
    const char* name;  // its row of Road_WaveCharacters
    u32 character;
    u32 handler;   // its kind's handler
    int health;    // the player's first line in ST905
    int blow;      // a raptor's loss at the first landed blow, 0 unchecked
    bool walk_in;  // RoadOptions::wave_walk_in
    bool strikes;  // RoadOptions::wave_raptor_strikes
    bool meter;    // RoadOptions::wave_meter
    u32 aim;       // pressed as the fight starts, 0 none
    WaveCharFire fire;
    int passes;  // the fight's passes
    // Its blows' attack id 3 gives knock class 3, which burns a raptor to
    // death: hit points -1 at once, whatever the blow's power (blow 0).
    bool burns = false;
};
constexpr WaveCharRun kWaveCharRuns[] = {
    // Gun9, its box on animations 8 and 9, again and again.
    {"Hum", 9, rid::Hum_Handler, 2000, 0, false, false, false, 0x08, {0x20, 60, 10}, 250},
    // The main gun at the raptor straight ahead; the Meter refills the gate.
    {"Vgun", 3, rid::Vgun_Handler, 2400, 0, false, false, true, 0, {0x20, 0, 0}, 400},
    // The punch from part 4 (AttackRecord 13, x 5).
    {"Xh20", 4, rid::Xh20_Handler, 1200, 600, true, false, false, 0x08, {0x20, 0, 0}, 250},
    // The low blow from part 0 (AttackRecord 15, x 5).
    {"Xh21", 7, rid::Xh21_Handler, 1000, 600, true, false, false, 0x08, {0x20, 0, 0}, 400},
    // The generation-B characters: their boxes on Shot, Burst and Punch.
    {"Xh22", 8, rid::Xh22_Handler, 1500, 500, true, false, false, 0x08, {0x20, 0, 0}, 400},
    // One Burst: it rushes on at 300 a pass, and past the raptor there is
    // nothing to stop it. The burnt raptor's death fade is shorter than the
    // status lines' spacing, so the spell starts where a line falls in it.
    {"Xh24", 10, rid::Xh24_Handler, 2200, 0, true, false, false, 0x08, {0x20, 400, 10, 45}, 400, true},
    {"Xh26", 12, rid::Xh26_Handler, 1200, 600, true, false, false, 0x08, {0x20, 0, 0}, 400},
    // One hit point: the raptor's first blow ends the game.
    {"Xh25", 11, rid::Xh25_Handler, 1, 0, true, true, false, 0, {0, 0, 0}, 400},
};

class WaveCharacterRun : public RoadRunTest, public ::testing::WithParamInterface<WaveCharRun> {};

TEST_P(WaveCharacterRun, FromTheSelectFightsWaveOnesRaptor) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const WaveCharRun& row = GetParam();
    if (Routine_Find(row.handler) == nullptr) GTEST_SKIP() << row.name << "'s handler is not in the routine table yet";
    const RoadWaveCharacter* character = Road_WaveCharacter(row.character);
    ASSERT_NE(character, nullptr);
    ASSERT_STREQ(character->name, row.name);
    const i32 entry = Road_WaveSelectEntry(row.character);
    ASSERT_GE(entry, 1) << "character " << row.character << " is on no select entry past 0";
    constexpr u32 kRight = 0x2000;
    constexpr int kToTurn = 80, kTurnPasses = 80, kToFight = 130;
    const ExtraMenuRoad road_in = ToExtraMenu(RoadPlan{});
    const int menu = road_in.menu, turn = menu + kToTurn, pick = turn + kTurnPasses;
    const int fight = pick + kToFight, frames = fight + row.passes;
    std::vector<std::string> presses = road_in.presses;
    presses.push_back(Press(menu, kConfirm));  // the wave mode
    presses.push_back(Press(turn, kRight));
    presses.push_back(Press(pick, kConfirm));
    if (row.aim != 0) presses.push_back(Press(fight, row.aim));
    std::vector<std::string> fire;
    if (row.fire.every == 0) {
        fire.push_back(Hold(fight + row.fire.from, frames - 1, row.fire.bits));
    } else {
        for (int from = fight + row.fire.from; from + row.fire.hold < frames; from += row.fire.every)
            fire.push_back(Hold(from, from + row.fire.hold, row.fire.bits));
    }
    TempFolder base;
    RoadOptions options;
    options.load_screen = true;
    options.title2 = true;
    options.title2_unlock = static_cast<u16>(1u | 1u << entry);
    options.waves = true;
    options.wave_character = row.character;
    options.wave_walk_in = row.walk_in;
    options.wave_raptor_strikes = row.strikes;
    options.wave_meter = row.meter;
    const RoadFolder road = WriteRoadFolder(base.path(), options);
    ASSERT_TRUE(road.error.empty()) << road.error;
    if (!road.save_written) GTEST_SKIP() << "no SAVE04.DAT: " << road.save_missing;
    const bool holds = row.fire.bits != 0;
    for (const bool fires : {true, false}) {
        if (!fires && !holds) break;
        SCOPED_TRACE(!holds ? "no input" : fires ? "the fire held" : "control: no fire");
        std::vector<std::string> run_presses = presses;
        if (fires) run_presses.insert(run_presses.end(), fire.begin(), fire.end());
        const RoadRun run = PlayRoad(road, run_presses, frames, frames - 2);
        ASSERT_EQ(run.proc.exit_code, 0) << run.proc.err;
        EXPECT_EQ(run.proc.err, "");
        const TraceLine* play = Find(run, "game mode 3, room ST905", pick);
        ASSERT_TRUE(play) << Describe(run);
        std::vector<ObjectLine> player;
        for (const ObjectLine& l : PlayerLines(run))
            if (l.frame >= play->frame) player.push_back(l);
        ASSERT_FALSE(player.empty()) << "no player line in ST905";
        EXPECT_EQ(player.front().health, row.health) << "not the character's own Init";
        if (!holds) {
            const TraceLine* over = Find(run, "game mode 4", play->frame);
            ASSERT_TRUE(over) << "the raptor's blow never ends the game\n" << Describe(run);
            for (const ObjectLine& l : player)
                if (l.frame < over->frame) {
                    EXPECT_GT(l.health, 0) << "frame " << l.frame;
                }
            continue;
        }
        std::vector<ObjectLine> raptor;
        for (u32 slot = 1; slot <= 4; ++slot)
            for (const ObjectLine& l : ObjectLines(run, slot, 2)) raptor.push_back(l);
        std::stable_sort(raptor.begin(), raptor.end(),
                         [](const ObjectLine& a, const ObjectLine& b) { return a.frame < b.frame; });
        ASSERT_GE(raptor.size(), 2u) << "no raptor in the status lines";
        const int full = raptor.front().health;
        EXPECT_GT(full, 0);
        if (!fires) {
            for (const ObjectLine& l : raptor) EXPECT_EQ(l.health, full) << "frame " << l.frame;
            continue;
        }
        size_t hit = 1;
        while (hit < raptor.size() && raptor[hit].health >= raptor[hit - 1].health) ++hit;
        ASSERT_LT(hit, raptor.size()) << "the raptor's health never falls";
        if (row.blow != 0) {
            EXPECT_EQ(raptor[hit - 1].health - raptor[hit].health, row.blow) << "frame " << raptor[hit].frame;
        }
        if (row.burns) {
            EXPECT_EQ(raptor[hit].health, -1) << "frame " << raptor[hit].frame;
        }
        const bool died = std::any_of(raptor.begin() + static_cast<long>(hit), raptor.end(),
                                      [](const ObjectLine& l) { return (l.state & 0xFFFF) == 0x0203 && l.health < 0; });
        EXPECT_TRUE(died) << "no raptor line in the death state 0x0203";
    }
}

INSTANTIATE_TEST_SUITE_P(RoadRun, WaveCharacterRun, ::testing::ValuesIn(kWaveCharRuns),
                         [](const ::testing::TestParamInfo<WaveCharRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
