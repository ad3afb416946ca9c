// The road: the real executable, started as a user starts it, plays the road
// Data folder from boot through the title, a new game, room 1 and a door into
// room 2. Everything is checked through what the program already offers: its
// traces, VSN_STATS's picture means, the VSN_DUMP state dump, the VSN_WAV
// file and its exit code.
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

#include "guest/routines.h"
#include "support/road_folder.h"
#include "support/run_process.h"
#include "support/temp_folder.h"

namespace {

const std::string kExe = VSN_EXE;

constexpr u32 kConfirm = 0x20;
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

#define SKIP_UNLESS_WRITTEN(...)                                                                   \
    do {                                                                                           \
        const std::string missing_ = Missing({__VA_ARGS__});                                       \
        if (!missing_.empty()) GTEST_SKIP() << "not in the routine table yet: " << missing_;      \
    } while (0)

// ---- The timings the presses are placed by ----

// Boot: CORE.DAT is asked for in pass 0 and seen loaded in pass 1; each
// picture then takes a pass to ask for its file and one to see it read, 20
// fade-in passes, 180 hold passes and 20 fade-out passes, and each state
// change is run on the next task turn.
constexpr int kPictureFade = 20, kPictureHold = 180;
constexpr int kPicturePasses = 2 + kPictureFade + 1 + kPictureHold + kPictureFade + 1;
constexpr int kBootPasses = 2 + 2 * kPicturePasses + 1;
// The title: the save scan, the title's first step, TITLE.DAT's load, the
// missing title movie and the menu's show, all bounded here.
constexpr int kTitleBound = 40;
constexpr int kNewGameFade = 150;
// Typing "Hello": speed 24 a pass against 32 a glyph, the prompt after the
// fifth glyph: 7 passes.
constexpr int kTypingPasses = 7;
// Passes a load may take after its cause, for the checks of order.
constexpr int kLoadBound = 8;
// Room entry: the opening's and the game task's steps up to the room's
// first script pass.
constexpr int kRoomEntryBound = 60;
// The door scene: its fade, the room file's load and its fade back.
constexpr int kDoorBound = 200;

struct RoadPlan {
    int menu_press = kBootPasses + kTitleBound;
    int difficulty_press = kBootPasses + kTitleBound + 20;
    int prompt_press = kBootPasses + kTitleBound + 20 + kNewGameFade + kRoomEntryBound + kTypingPasses + 10;
    int frames = kBootPasses + kTitleBound + 20 + kNewGameFade + 2 * kRoomEntryBound + kDoorBound + 60;
    int dump() const { return frames - 2; }
};

// ---- A run and what it left ----

struct TraceLine {
    int frame;
    std::string text;
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct RoadRun {
    ProcessResult proc;
    std::vector<TraceLine> traces;       // "frame %4d: ..." lines
    std::map<int, Rgb> picture;          // the picture of pass p (shown in pass p + 1)
    std::string dump;                    // the "state at frame" block
    std::vector<i16> wav;                // the left channel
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
    for (const std::string& l : Lines(run.proc.out)) {
        std::smatch m;
        if (std::regex_match(l, m, trace)) {
            run.traces.push_back({std::stoi(m[1]), m[2]});
            in_dump = false;
        } else if (std::regex_search(l, m, stats)) {
            const int f = std::stoi(m[1]);
            if (f > 0) run.picture[f - 1] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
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

RoadRun PlayRoad(const RoadFolder& road, const std::vector<std::string>& presses, int frames, int dump) {
    RoadRun run;
    run.presses = presses;
    TempFolder tmp;
    const std::string wav = tmp / "road.wav";
    std::vector<std::string> args = {road.data, std::to_string(frames)};
    args.insert(args.end(), presses.begin(), presses.end());
    run.proc = RunProcess(kExe, args,
                          {{"SDL_VIDEODRIVER", "offscreen"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"VSN_FAST", "1"},
                           {"VSN_SCALE", "1"},
                           {"VSN_SAVEDIR", road.saves},
                           {"VSN_STATS", "1"},
                           {"VSN_WAV", wav},
                           {"VSN_DUMP", std::to_string(dump)}});
    Parse(run);
    ReadWav(run, wav);
    return run;
}

std::string Press(int frame, u32 bits) {
    char s[32];
    std::snprintf(s, sizeof s, "%d:%X", frame, bits);
    return s;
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

// How many passes from `from` on keep picture `c`.
int PictureRun(const RoadRun& run, Rgb c, int from) {
    int n = 0;
    for (auto it = run.picture.find(from); it != run.picture.end() && it->second == c; ++it) ++n;
    return n;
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

// ---- The road's checks ----

struct RoadVerdict {
    std::string stage;  // the first stage not reached; "" when the whole road ran
    std::string why;
    bool ok() const { return stage.empty(); }
};

// The stages, in the order the road passes them.
inline const char* const kStages[] = {"start-up", "boot", "title", "new game", "room 1", "room 1 script", "door",
                                      "room 2"};

// The lines standard error may hold, each at most once: reports of routines
// no issue has built on this road yet. The list only shrinks.
const std::vector<std::regex>& AllowList() {
    static const std::vector<std::regex> list = {
        // The player (subsystem 4), the HUD and the item stock are not written yet.
        std::regex(R"(^not rewritten yet: handler 0x[0-9A-F]{6} \(skipped\)$)"),
        std::regex(R"(^not rewritten yet: (Player|Hud|Item|Stock|Inventory)\w*$)"),
    };
    return list;
}

RoadVerdict Fail(const char* stage, const std::string& why) { return {stage, why}; }

// The divider of each pass, by the road's known changes: 0 at boot (Root_Boot),
// 2 from the save scan's hand-over (Root_ToTitle), 0 again when the title's
// menu is shown, 2 from the new game's start.
std::vector<u32> Dividers(const RoadRun& run, int frames, int to_title, int new_game) {
    std::vector<u32> d(static_cast<size_t>(frames), 0);
    const TraceLine* menu = Find(run, "title screen 0 step 4/");
    for (int p = 0; p < frames; ++p) {
        u32 v = 0;
        if (to_title >= 0 && p >= to_title) v = 2;
        if (menu && p >= menu->frame) v = 0;
        if (new_game >= 0 && p >= new_game) v = 2;
        d[static_cast<size_t>(p)] = v;
    }
    return d;
}
size_t PassStart(const std::vector<u32>& dividers, int pass) {
    double frames = 0;
    for (int p = 0; p < pass && p < static_cast<int>(dividers.size()); ++p)
        frames += kMixRate * std::max<u32>(dividers[static_cast<size_t>(p)], 1) / 60.0;
    return static_cast<size_t>(frames);
}

RoadVerdict CheckRoad(const RoadRun& run, const RoadFolder& road, const RoadPlan& plan) {
    const Rgb black{0, 0, 0};
    const int pass_frames = kMixRate * 2 / 60;

    // Start-up: the root mode first, the run ends at its frame limit, and
    // standard error holds only the allowed lines, once each.
    {
        const TraceLine* root = Find(run, "root mode 0 step 0");
        if (!root || root->frame != 0) return Fail("start-up", "no \"root mode 0 step 0\" trace in pass 0");
        if (run.proc.exit_code != 0) return Fail("start-up", "exit code " + std::to_string(run.proc.exit_code));
        std::set<std::string> seen;
        for (const std::string& l : Lines(run.proc.err)) {
            bool allowed = false;
            for (const std::regex& r : AllowList()) allowed = allowed || std::regex_match(l, r);
            if (!allowed) return Fail("start-up", "standard error: " + l);
            if (!seen.insert(l).second) return Fail("start-up", "standard error twice: " + l);
        }
        if (!run.wav_read) return Fail("start-up", "no WAV file");
    }

    // Boot: CORE.DAT, then the warning picture (red), black, the logo (green).
    const TraceLine* core = Find(run, LoadTrace(road, "CORE.DAT"));
    const TraceLine* warning = core ? Find(run, LoadTrace(road, "WARNINGE.PXL"), core->frame) : nullptr;
    const TraceLine* logo = warning ? Find(run, LoadTrace(road, "ZORLOGO.PXL"), warning->frame) : nullptr;
    if (!core || core->frame > kLoadBound) return Fail("boot", "CORE.DAT is not loaded at once");
    if (!warning) return Fail("boot", "no load of WARNINGE.PXL after CORE.DAT");
    if (!logo) return Fail("boot", "no load of ZORLOGO.PXL after WARNINGE.PXL");
    const int red = FirstPicture(run, {31, 0, 0}, warning->frame);
    if (red < 0) return Fail("boot", "the warning picture is never shown at full level");
    if (red - warning->frame > kLoadBound + kPictureFade + 1)
        return Fail("boot", "the warning's fade-in ends at pass " + std::to_string(red));
    if (const int n = PictureRun(run, {31, 0, 0}, red); std::abs(n - kPictureHold) > 1)
        return Fail("boot", "the warning is held " + std::to_string(n) + " passes, not " + std::to_string(kPictureHold));
    if (FirstPicture(run, black, red) < 0 || FirstPicture(run, black, red) > logo->frame + kLoadBound)
        return Fail("boot", "no black between the warning and the logo");
    const int green = FirstPicture(run, {0, 31, 0}, logo->frame);
    if (green < 0) return Fail("boot", "the logo picture is never shown at full level");
    if (const int n = PictureRun(run, {0, 31, 0}, green); std::abs(n - kPictureHold) > 1)
        return Fail("boot", "the logo is held " + std::to_string(n) + " passes");

    // Title: TITLE.DAT, the title's traces and its blue picture.
    const TraceLine* title_dat = Find(run, LoadTrace(road, "TITLE.DAT"), green);
    const TraceLine* title = Find(run, "title screen ", green);
    if (!title_dat) return Fail("title", "no load of TITLE.DAT after the logo");
    if (!title) return Fail("title", "no \"title screen\" trace");
    const int blue = FirstPicture(run, {0, 0, 31}, title_dat->frame);
    if (blue < 0) return Fail("title", "the title picture is never shown");
    if (blue > plan.menu_press) return Fail("title", "the title shows only after the menu press");

    // New game: the opening's game modes in room ST101 after the difficulty press.
    const TraceLine* mode1 = Find(run, "game mode 1, room ST101", plan.difficulty_press);
    if (!mode1) return Fail("new game", "no \"game mode 1, room ST101\" after the difficulty press");
    if (mode1->frame < plan.difficulty_press + kNewGameFade)
        return Fail("new game", "the game starts before the 150-pass fade ends");

    // Room 1: its file, game mode 3 and its yellow picture.
    const TraceLine* st101 = Find(run, LoadTrace(road, "ST101.DAT"), mode1->frame);
    const TraceLine* play1 = Find(run, "game mode 3, room ST101", mode1->frame);
    if (!st101) return Fail("room 1", "no load of ST101.DAT");
    if (!play1) return Fail("room 1", "no \"game mode 3, room ST101\"");
    if (st101->frame > play1->frame) return Fail("room 1", "play begins before ST101.DAT is loaded");
    const int yellow = FirstNear(run, ToRgb31(kRoadRoom1Rgb), play1->frame);
    if (yellow < 0) return Fail("room 1", "room 1's picture is never shown");

    // Room 1's script: silence until tone A, played after the prompt's answer.
    const std::vector<Sound> sounds = Sounds(run.wav);
    if (sounds.empty()) return Fail("room 1 script", "the WAV file is silent");
    const Sound& a = sounds[0];
    if (std::abs(a.hz - kRoadToneAHz) > 10)
        return Fail("room 1 script", "the first sound is " + std::to_string(a.hz) + " Hz, not tone A");
    const int to_title_pass = [&] {
        const TraceLine* t = Find(run, "root mode 3", logo->frame);
        return t ? t->frame + 1 : -1;
    }();
    const TraceLine* fade_done = Find(run, "title screen 0 step 5/1", plan.difficulty_press);
    const int new_game_pass = fade_done ? fade_done->frame + kNewGameFade : mode1->frame;
    const std::vector<u32> dividers = Dividers(run, plan.frames, to_title_pass, new_game_pass);
    const size_t a_pass = PassStart(dividers, plan.prompt_press + 1);
    if (a.start + pass_frames < a_pass || a.start > a_pass + pass_frames)
        return Fail("room 1 script", "tone A begins at frame " + std::to_string(a.start) + ", the pass after the "
                                       "prompt's answer at " + std::to_string(a_pass));

    // The door: ST102.DAT loads, the screen is black while covered.
    const TraceLine* st102 = Find(run, LoadTrace(road, "ST102.DAT"), plan.prompt_press);
    if (!st102) return Fail("door", "no load of ST102.DAT after the prompt");
    if (st102->frame > plan.prompt_press + kDoorBound) return Fail("door", "ST102.DAT loads too late");
    const int covered = FirstPicture(run, black, plan.prompt_press);
    if (covered < 0 || covered > st102->frame) return Fail("door", "the screen is not black before ST102.DAT");

    // Room 2: game mode 3 there, its cyan picture, tone B, and the dump.
    const TraceLine* play2 = Find(run, "game mode 3, room ST102", st102->frame);
    if (!play2) return Fail("room 2", "no \"game mode 3, room ST102\"");
    if (FirstNear(run, ToRgb31(kRoadRoom2Rgb), play2->frame) < 0) return Fail("room 2", "room 2's picture is never shown");
    if (sounds.size() < 2) return Fail("room 2", "no second sound");
    const Sound& b = sounds[1];
    if (std::abs(b.hz - kRoadToneBHz) > 10) return Fail("room 2", "the second sound is not tone B");
    const size_t b_pass = PassStart(dividers, play2->frame);
    if (b.start + 2 * pass_frames < b_pass || b.start > b_pass + 2 * pass_frames)
        return Fail("room 2", "tone B begins at frame " + std::to_string(b.start) + ", room 2's play at " +
                                    std::to_string(b_pass));
    if (sounds.size() > 2) return Fail("room 2", "more than two sounds");

    const std::string dump = run.dump;
    char script[96];
    std::snprintf(script, sizeof script, "  script thread 0 state [0-9A-F]+ at %X: op %02X\n", road.room2_wait,
                  road.room2_wait_op);
    if (dump.find("game mode 3 room 102;") == std::string::npos)
        return Fail("room 2", "the dump is not in game mode 3 room 102:\n" + dump);
    if (!std::regex_search(dump, std::regex(R"(  task 0 state \d+ wait \d+ entry 4510F0 )")))
        return Fail("room 2", "task 0 is not in the game task:\n" + dump);
    if (!std::regex_search(dump, std::regex(script)))
        return Fail("room 2", "room 2's thread 0 is not at its wait:\n" + dump);
    if (!Find(run, "tasks running")) return Fail("room 2", "no \"tasks running\" trace");
    return {};
}

std::string Describe(const RoadRun& run) {
    std::string s = "presses:";
    for (const std::string& p : run.presses) s += " " + p;
    s += "\nexit " + std::to_string(run.proc.exit_code) + "\nstderr:\n" + run.proc.err + "traces:\n";
    for (const TraceLine& t : run.traces) s += std::to_string(t.frame) + ": " + t.text + "\n";
    return s;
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
    EXPECT_EQ(run.traces[0].text, "root mode 0 step 0");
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
    const RoadRun run = PlayRoad(road, {}, kBootPasses + 20, 0);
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
    const RoadRun run = PlayRoad(road, {}, kBootPasses + kTitleBound, 0);
    const RoadVerdict v = CheckRoad(run, road, plan);
    EXPECT_NE(v.stage, "start-up") << v.why << "\n" << Describe(run);
    EXPECT_NE(v.stage, "boot") << v.why << "\n" << Describe(run);
}

TEST_F(RoadRunTest, TheRoadRunsFromBootIntoRoomTwo) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadFolder road = Folder();
    const RoadPlan plan;
    const RoadRun run = PlayRoad(road, {Press(plan.menu_press, kConfirm), Press(plan.difficulty_press, kConfirm),
                                   Press(plan.prompt_press, kConfirm)},
                            plan.frames, plan.dump());
    const RoadVerdict v = CheckRoad(run, road, plan);
    EXPECT_TRUE(v.ok()) << "stopped at " << v.stage << ": " << v.why << "\n" << Describe(run);
}

// The controls: each leaves one step out, and the same checks must fail
// exactly there.
TEST_F(RoadRunTest, ControlsFailTheChecksWhereTheyLeaveTheRoad) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds, &kPlayNeeds);
    const RoadPlan plan;
    const struct {
        const char* what;
        bool menu, difficulty, prompt, door_run;
        const char* fails_at;
    } controls[] = {
        {"no presses: the title and its attract", false, false, false, true, "new game"},
        {"no third press: the box waits at its prompt", true, true, false, true, "room 1 script"},
        {"room 1 without op 0x3E", true, true, true, false, "door"},
    };
    for (const auto& k : controls) {
        SCOPED_TRACE(k.what);
        TempFolder base;
        RoadOptions options;
        options.room1_runs_door = k.door_run;
        const RoadFolder road = WriteRoadFolder(base.path(), options);
        ASSERT_TRUE(road.error.empty()) << road.error;
        std::vector<std::string> presses;
        if (k.menu) presses.push_back(Press(plan.menu_press, kConfirm));
        if (k.difficulty) presses.push_back(Press(plan.difficulty_press, kConfirm));
        if (k.prompt) presses.push_back(Press(plan.prompt_press, kConfirm));
        const RoadRun run = PlayRoad(road, presses, plan.frames, plan.dump());
        const RoadVerdict v = CheckRoad(run, road, plan);
        EXPECT_EQ(v.stage, k.fails_at) << v.why << "\n" << Describe(run);
    }
}

// With SAVE03.DAT in the saves folder the title's cursor starts on load.
TEST_F(RoadRunTest, WithASaveTheTitleCursorStartsOnLoad) {
    SKIP_UNLESS_WRITTEN(&kBootNeeds, &kTitleNeeds);
    RoadOptions options;
    options.save = true;
    const RoadFolder road = Folder(options);
    if (!road.save_written) GTEST_SKIP() << "no SAVE03.DAT: " << road.save_missing;
    const RoadRun run = PlayRoad(road, {}, kBootPasses + kTitleBound, 0);
    EXPECT_EQ(run.proc.exit_code, 0) << run.proc.err;
    const TraceLine* menu = Find(run, "title screen 0 step 4/");
    ASSERT_TRUE(menu) << Describe(run);
    EXPECT_NE(menu->text.find("cursor 1"), std::string::npos) << menu->text;
}

}  // namespace
