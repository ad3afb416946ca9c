// config.ini, the VSN_ variables and the command line.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/config.h"

namespace {
// Checks how the host's settings are read from three sources: ini text, the environment and the
// command line. Ini cases go through an in-memory stream into Config_ReadIni, and the resulting
// HostConfig is compared with a table of expected values, where an unset key shows its default.
// The environment tests set real process variables before calling Config_ReadEnv, so they share
// state with the rest of the process and must clear it again. The command-line tests pass
// hand-built argument arrays or single strings and look at the returned number or at the lists in
// a ScriptedPad.
HostConfig ReadIniText(const std::string& text) {
    HostConfig cfg;
    // The cast is harmless because mode "rb" never writes to the buffer. For empty text fmemopen
    // may refuse the size of zero and return null, so the reader can be handed a null stream here
    // and the close below is conditional.
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    Config_ReadIni(f, cfg);
    if (f) std::fclose(f);
    return cfg;
}

// One ini text and the four settings expected after reading it. Settings the text does not validly
// set must be given as their defaults: scale 2, both switches 0, an empty path.
struct IniCase {
    const char* what;
    std::string text;
    i32 scale, fullscreen, original;
    std::string path;
};

class IniRead : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniRead, SetsTheKeysItNames) {
    const IniCase& c = GetParam();
    const HostConfig cfg = ReadIniText(c.text);
    EXPECT_EQ(cfg.scale, c.scale) << c.what;
    EXPECT_EQ(cfg.fullscreen, c.fullscreen) << c.what;
    EXPECT_EQ(cfg.original, c.original) << c.what;
    EXPECT_EQ(cfg.path, c.path) << c.what;
}

// The only newline is at the end, so "Scale=9" belongs to the comment line. A reader that took the
// tail of an over-long line for a new line would set scale to 9 instead of leaving 2.
const std::string kLongComment = "; " + std::string(1200, 'x') + "Scale=9\n";
// Again a single line: the value 8 stands at its start and "FullScreen=1" lies more than 1500
// characters in. The case expects fullscreen 0, which fails if the tail is read as a line of its
// own.
const std::string kLongValue = "Scale=8" + std::string(1500, ' ') + "FullScreen=1\n";
const std::string kLongPath = std::string(1100, 'p');
// Comment lines of 100 bytes filling the first `bytes` bytes of a file.
std::string Filler(size_t bytes) {
    std::string s;
    while (s.size() + 100 < bytes) s += ";" + std::string(98, 'f') + "\n";
    // Pads the remainder with one line of spaces so that the length is exact. For 65518 bytes the
    // loop stops at 65500, then 17 spaces and a newline follow. The argument must be at least 1,
    // or the unsigned subtraction wraps.
    return s + std::string(bytes - s.size() - 1, ' ') + "\n";
}

// The cap cases count bytes: "[Display]\n" is 10 and "Scale=3\n" is 8. With a filler of 65536 - 18
// the Scale line ends exactly at byte 65536 and counts, while FullScreen lies beyond. With 65536 -
// 10 the cap falls just before Scale. With 65536 - 14 only "Scal" fits, and the cut line must not
// count. Changing the header or the key means changing these offsets.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        IniCase{"empty file: defaults", "", 2, 0, 0, ""},
        IniCase{"every key", "[Display]\nScale=3\nFullScreen=1\n[Assets]\nPath=Game\n[Game]\nOriginal=1\n", 3, 1, 1,
                "Game"},
        IniCase{"lower-case section, spaces round '=', trailing comment", "[display]\n  Scale = 4 ; bigger\n", 4, 0, 0,
                ""},
        IniCase{"key before any section is ignored", "Scale=5\n[Display]\n", 2, 0, 0, ""},
        IniCase{"later line overrides", "[Display]\nScale=3\n[Game]\n[DISPLAY]\nscale=4\n", 4, 0, 0, ""},
        IniCase{"names match whole", "[Display]\nScaleX=3\nScal=3\n[Displays]\nScale=3\n", 2, 0, 0, ""},
        IniCase{"header without ']' keeps the section", "[Game]\n[Display\nOriginal=1\nScale=3\n", 2, 0, 1, ""},
        IniCase{"spaces inside brackets are part of the name", "[ Display ]\nScale=3\n", 2, 0, 0, ""},
        IniCase{"text after ']' is ignored", "[Display]xyz\nScale=3\n", 3, 0, 0, ""},
        IniCase{"CRLF lines, value trimmed", "[Assets]\r\nPath = C:\\Games\\Set  \r\n", 2, 0, 0, "C:\\Games\\Set"},
        IniCase{"'#' starts a comment", "[Assets]\nPath=/a#b\n", 2, 0, 0, "/a"},
        IniCase{"comments, blank lines, lines without '='", "# c\n; c\n\n   \n[Display]\nnoequals\n\tScale=6", 6, 0, 0,
                ""},
        IniCase{"other sections are ignored", "[Other]\nScale=7\n", 2, 0, 0, ""},
        IniCase{"empty value", "[Display]\nScale=\n", 0, 0, 0, ""},
        IniCase{"value with no digits", "[Display]\nScale=big\n", 0, 0, 0, ""},
        IniCase{"number out of range is clamped", "[Display]\nScale=99999999999\n", INT_MAX, 0, 0, ""},
        IniCase{"the rest of an over-long line is dropped", "[Display]\n" + kLongComment, 2, 0, 0, ""},
        IniCase{"an over-long line keeps its start", "[Display]\n" + kLongValue, 8, 0, 0, ""},
        IniCase{"Path is cut at 1023 characters", "[Assets]\nPath=" + kLongPath + "\n", 2, 0, 0,
                std::string(1023, 'p')},
        IniCase{"a UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[Display]\nScale=3\n", 3, 0, 0, ""},
        IniCase{"a byte-order mark later is part of its line", "[Display]\n\xEF\xBB\xBFScale=3\nFullScreen=1\n", 2, 1,
                0, ""},
        IniCase{"a line ending at the 64 KB cap is read",
                "[Display]\n" + Filler(65536 - 18) + "Scale=3\nFullScreen=1\n", 3, 0, 0, ""},
        IniCase{"lines past the 64 KB cap are not", "[Display]\n" + Filler(65536 - 10) + "Scale=3\n", 2, 0, 0, ""},
        IniCase{"nor is the line the cap cuts", "[Display]\n" + Filler(65536 - 14) + "Scale=3\n", 2, 0, 0, ""}));

TEST(ConfigAtoi, ReadsLikeAtoiWithoutOverflow) {
    EXPECT_EQ(Config_Atoi("42"), 42);
    EXPECT_EQ(Config_Atoi("  -7x"), -7);
    EXPECT_EQ(Config_Atoi("+3"), 3);
    EXPECT_EQ(Config_Atoi("x3"), 0);
    EXPECT_EQ(Config_Atoi(""), 0);
    EXPECT_EQ(Config_Atoi(nullptr), 0);
    // Twenty digits exceed even a 64-bit integer, so clamping only after summing in a wider type
    // would not be enough.
    EXPECT_EQ(Config_Atoi("-99999999999999999999"), INT_MIN);
    // One more than INT_MAX, the smallest positive value that has to be clamped.
    EXPECT_EQ(Config_Atoi("2147483648"), INT_MAX);
}

// Sets the given variables for one test and removes them afterwards.
class EnvVars {
   public:
    // Only the pointers are kept, so the strings must outlive the object; the literals used here
    // do. An existing variable is overwritten, and the destructor unsets it without restoring its
    // earlier value.
    explicit EnvVars(std::vector<std::pair<const char*, const char*>> vars) : vars_(std::move(vars)) {
        for (auto& [k, v] : vars_) setenv(k, v, 1);
    }
    ~EnvVars() {
        for (auto& [k, v] : vars_) unsetenv(k);
    }

   private:
    std::vector<std::pair<const char*, const char*>> vars_;
};

// Holds only if the process was started without the VSN_ variables this reads.
TEST(ConfigEnv, UnsetVariablesLeaveDefaults) {
    EnvConfig env;
    Config_ReadEnv(env);
    EXPECT_FALSE(env.original || env.savedir_set || env.scale_set || env.mute || env.wav_set || env.stats ||
                 env.trace || env.dump_set || env.fast || env.drawlog_set || env.drawlog_n_set || env.droptex ||
                 env.heapstat || env.heaplog || env.sndlog || env.surflog || env.nomovies);
    EXPECT_EQ(env.drawlog_n, 2);
}

#ifdef _WIN32
// Windows keeps no empty variable (setting one to "" removes it): there any
// value stands for "present".
constexpr const char* kPresentEmpty = "0";
#else
constexpr const char* kPresentEmpty = "";
#endif

TEST(ConfigEnv, EveryVariableIsRead) {
    // Must stay in scope until Config_ReadEnv has run. The numbers differ from one another, and 7
    // differs from the default of 2, so mixed-up variables show.
    EnvVars vars({{"VSN_ORIGINAL", kPresentEmpty},
                  {"VSN_SAVEDIR", "/s/d"},
                  {"VSN_SCALE", "3"},
                  {"VSN_MUTE", "1"},
                  {"VSN_WAV", "/o.wav"},
                  {"VSN_STATS", "1"},
                  {"VSN_TRACE", "1"},
                  {"VSN_DUMP", "12"},
                  {"VSN_FAST", "1"},
                  {"VSN_DRAWLOG", "5"},
                  {"VSN_DRAWLOG_N", "7"},
                  {"VSN_DROPTEX", "1"},
                  {"VSN_HEAPSTAT", "1"},
                  {"VSN_HEAPLOG", "1"},
                  {"VSN_SNDLOG", "1"},
                  {"VSN_SURFLOG", "1"},
                  {"VSN_NOMOVIES", "1"}});
    EnvConfig env;
    Config_ReadEnv(env);
    EXPECT_TRUE(env.original);  // present with an empty value counts as set
    EXPECT_TRUE(env.savedir_set);
    EXPECT_EQ(env.savedir, "/s/d");
    EXPECT_TRUE(env.scale_set);
    EXPECT_EQ(env.scale, 3);
    EXPECT_TRUE(env.mute);
    EXPECT_EQ(env.wav, "/o.wav");
    EXPECT_TRUE(env.stats && env.trace && env.fast && env.droptex && env.heapstat && env.heaplog && env.sndlog &&
                env.surflog && env.nomovies);
    EXPECT_EQ(env.dump, 12);
    EXPECT_EQ(env.drawlog, 5);
    EXPECT_EQ(env.drawlog_n, 7);
}

TEST(ConfigFixesOn, OriginalOrVsnOriginalTurnsTheFixesOff) {
    HostConfig cfg;
    EXPECT_EQ(Config_FixesOn(cfg), 1);
    cfg.original = 1;
    EXPECT_EQ(Config_FixesOn(cfg), 0);
    // Cleared so that the last check sees the environment switch alone turning the fixes off.
    cfg.original = 0;
    cfg.env.original = true;
    EXPECT_EQ(Config_FixesOn(cfg), 0);
}

TEST(ConfigCommandLine, FrameLimit) {
    const char* a1[] = {"vessane"};
    const char* a2[] = {"vessane", "Data", "500"};
    const char* a3[] = {"vessane", "Data", "many"};
    const char* a4[] = {"vessane", "Data", "-3"};
    // The limit is the third argument. A missing, non-numeric or negative one gives 0.
    EXPECT_EQ(Config_FrameLimit(1, const_cast<char**>(a1)), 0);
    EXPECT_EQ(Config_FrameLimit(3, const_cast<char**>(a2)), 500);
    EXPECT_EQ(Config_FrameLimit(3, const_cast<char**>(a3)), 0);
    EXPECT_EQ(Config_FrameLimit(3, const_cast<char**>(a4)), 0);
}

// For a press, `a` is the frame and `b` is not compared; for a hold they are the first and last
// frame. Ignored cases compare no numbers.
struct PadCase {
    const char* arg;
    PadArg kind;
    i32 a, b;
    u32 bits;
};

// Frames are decimal and bits are hexadecimal with or without "0x", so "100:20" means frame 100
// with bits 0x20. Parsing stops at the first character that is no hex digit, but at least one
// digit must follow the colon.
TEST(ConfigCommandLine, PadArgumentsAreHoldsPressesOrIgnored) {
    const PadCase cases[] = {
        {"100:20", PadArg::Press, 100, 0, 0x20},
        {"200-260:800", PadArg::Hold, 200, 260, 0x800},
        {"7:0x1000", PadArg::Press, 7, 0, 0x1000},
        {"0-0:FfFf", PadArg::Hold, 0, 0, 0xFFFF},
        {"3:20trailing", PadArg::Press, 3, 0, 0x20},
        {"5:FFFFFFFFFF", PadArg::Press, 5, 0, 0xFFFFFFFF},
        {"abc", PadArg::Ignored, 0, 0, 0},
        {"100", PadArg::Ignored, 0, 0, 0},
        {"100:", PadArg::Ignored, 0, 0, 0},
        {"100:zz", PadArg::Ignored, 0, 0, 0},
        {"1-2", PadArg::Ignored, 0, 0, 0},
        {"1-2:", PadArg::Ignored, 0, 0, 0},
        {":5", PadArg::Ignored, 0, 0, 0},
        {"", PadArg::Ignored, 0, 0, 0},
    };
    for (const PadCase& c : cases) {
        // A fresh pad for each case, so that an accepted entry is at index 0 and the counts are
        // its own.
        ScriptedPad pad;
        EXPECT_EQ(Config_AddPadArg(c.arg, pad), c.kind) << c.arg;
        if (c.kind == PadArg::Press) {
            // ASSERT leaves the test here, so an entry that was not added is never read.
            ASSERT_EQ(pad.press_count, 1) << c.arg;
            EXPECT_EQ(pad.presses[0].frame, c.a) << c.arg;
            EXPECT_EQ(pad.presses[0].bits, c.bits) << c.arg;
        } else if (c.kind == PadArg::Hold) {
            ASSERT_EQ(pad.hold_count, 1) << c.arg;
            EXPECT_EQ(pad.holds[0].first, c.a) << c.arg;
            EXPECT_EQ(pad.holds[0].last, c.b) << c.arg;
            EXPECT_EQ(pad.holds[0].bits, c.bits) << c.arg;
        } else {
            EXPECT_EQ(pad.press_count + pad.hold_count, 0) << c.arg;
        }
    }
}

TEST(ConfigCommandLine, FullListsIgnoreFurtherArguments) {
    std::vector<std::string> args{"vessane", "Data", "10"};
    // 33 of each kind is one more than a list holds. Entry i carries frame i, so finding 31 in the
    // last slot shows that the 33rd did not replace it.
    for (int i = 0; i < 33; ++i) args.push_back(std::to_string(i) + ":1");
    for (int i = 0; i < 33; ++i) args.push_back(std::to_string(i) + "-" + std::to_string(i + 5) + ":2");
    // Pointers are taken only once `args` is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ScriptedPad pad;
    Config_ReadPadArgs(static_cast<int>(argv.size()), argv.data(), pad);
    EXPECT_EQ(pad.press_count, 32);
    EXPECT_EQ(pad.presses[31].frame, 31);
    EXPECT_EQ(pad.hold_count, 32);
    EXPECT_EQ(pad.holds[31].first, 31);
}

TEST(ConfigCommandLine, AHoldBeyondAFullListIsNotTakenAsAPress) {
    ScriptedPad pad;
    // Fills the hold list only; the press list stays empty, so a wrong fallback would have room to
    // land in.
    for (int i = 0; i < kScriptedMax; ++i) ASSERT_EQ(Config_AddPadArg("1-2:4", pad), PadArg::Hold);
    EXPECT_EQ(Config_AddPadArg("50-60:4", pad), PadArg::Ignored);
    EXPECT_EQ(pad.press_count, 0);
    // The full hold list does not block presses, which have their own list.
    EXPECT_EQ(Config_AddPadArg("50:4", pad), PadArg::Press);
}
}  // namespace
