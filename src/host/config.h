// The host configuration: config.ini in the executable's folder, the VSN_
// environment variables and the command line, gathered once at start-up into
// one record that every module reads through Host_Config() and nobody changes
// afterwards. Nothing ever writes config.ini.
//
// config.ini: [Display] Scale (window scale, default 2), FullScreen (nonzero =
// full-screen desktop window); [Assets] Path (the folder holding Data);
// [Game] Original (nonzero = the console behaviour instead of the PC fixes).
//
// Command line: [Data folder] [frame limit] [pad input ...], pad input being
// holds "first-last:bits" and presses "frame:bits" (frames decimal, bits hex).
#pragma once
#include <cstdio>
#include <string>

#include "guest/types.h"

inline constexpr i32 kScriptedMax = 32;        // holds and presses, each
inline constexpr size_t kIniLineMax = 1100;    // bytes of a config.ini line with its terminator
inline constexpr size_t kIniSectionMax = 64;   // bytes of a section name with its terminator
inline constexpr size_t kIniPathMax = 1023;    // characters of [Assets] Path
inline constexpr size_t kIniMaxBytes = 65536;  // bytes of config.ini read at most

// One press of the scripted input: bits added to the host pad word at one pass.
struct ScriptedPress {
    i32 frame;
    u32 bits;
};
// One hold: bits added at every pass from first to last, both included.
struct ScriptedHold {
    i32 first;
    i32 last;
    u32 bits;
};
// The scripted pad input of the command line.
struct ScriptedPad {
    ScriptedPress presses[kScriptedMax];
    i32 press_count = 0;
    ScriptedHold holds[kScriptedMax];
    i32 hold_count = 0;
};

// The VSN_ variables, read once at start-up ("set" = present, any value).
struct EnvConfig {
    bool original = false;     // VSN_ORIGINAL: FixesOn = 0
    bool savedir_set = false;  // VSN_SAVEDIR: the save folder, used unchanged
    std::string savedir;
    bool scale_set = false;  // VSN_SCALE: window scale in place of [Display] Scale
    i32 scale = 0;
    bool mute = false;     // VSN_MUTE: no audio device
    bool wav_set = false;  // VSN_WAV: the mixed sound goes to this WAV file
    std::string wav;
    bool stats = false;     // VSN_STATS: statistics present hook
    bool trace = false;     // VSN_TRACE: extra trace lines
    bool dump_set = false;  // VSN_DUMP: state dump at pass `dump`
    i32 dump = 0;
    bool fast = false;         // VSN_FAST: no frame pacing
    bool drawlog_set = false;  // VSN_DRAWLOG: per-draw log from pass `drawlog` ...
    i32 drawlog = 0;
    bool drawlog_n_set = false;  // VSN_DRAWLOG_N: ... for `drawlog_n` passes (default 2)
    i32 drawlog_n = 2;
    bool droptex = false;   // VSN_DROPTEX: drop cached textures on a room change
    bool heapstat = false;  // VSN_HEAPSTAT: heap statistics line at a normal end
    bool heaplog = false;   // VSN_HEAPLOG: log of large guest heap blocks
    bool sndlog = false;    // VSN_SNDLOG: mixer log
    bool surflog = false;   // VSN_SURFLOG: surface-memory log
    bool nomovies = false;  // VSN_NOMOVIES: every movie is skipped
};

struct HostConfig {
    // config.ini
    i32 scale = 2;       // [Display] Scale
    i32 fullscreen = 0;  // [Display] FullScreen
    i32 original = 0;    // [Game] Original
    std::string path;    // [Assets] Path
    EnvConfig env;
    // Resolved at start-up.
    std::string exe_folder = ".";
    std::string base_folder;
    std::string save_folder;
    i32 fixes_on = 1;      // 1 = the PC fixes, 0 = the console behaviour
    i32 window_scale = 2;  // VSN_SCALE when set, else Scale: window and video-mode list
    // Command line.
    i32 frame_limit = 0;  // 0 = none
    ScriptedPad pad;
    // Frame-loop switches taken at start-up.
    bool trace = false;      // VSN_TRACE present at start
    i32 drawlog_first = -1;  // first draw-log pass, -1 = off
};

// The configuration of this process (defaults until start-up has filled it).
const HostConfig& Host_Config() noexcept;
// The record start-up fills; nothing else writes it.
HostConfig& Host_ConfigForStartup() noexcept;

// atoi of outside text: decimal with optional sign and leading white space,
// 0 without digits, clamped to the i32 range instead of overflowing.
i32 Config_Atoi(const char* s) noexcept;

// config.ini, line by line: lines of at most kIniLineMax - 1 characters (the
// rest of a longer line is dropped), comments from ';' or '#', [sections],
// keys matched whole and without regard to case, later lines overriding
// earlier ones, keys before the first section ignored, a UTF-8 byte-order
// mark at the start skipped. Only the lines that end within the first
// kIniMaxBytes bytes are read (no real config.ini comes near that); a longer
// file gets one stderr line.
void Config_ReadIni(std::FILE* f, HostConfig& cfg);
// Reads "<exe folder>/config.ini" when it exists as a regular file; false
// when there is none (a FIFO, a device or a folder counts as none).
bool Config_LoadIni(HostConfig& cfg);

// Every VSN_ variable of the environment.
void Config_ReadEnv(EnvConfig& env);

// FixesOn: 1 when Original is 0 and VSN_ORIGINAL is not set, else 0.
i32 Config_FixesOn(const HostConfig& cfg) noexcept;

// Frame limit from argument 2 (0 when absent; below 0 counts as none).
i32 Config_FrameLimit(int argc, char** argv) noexcept;

// What became of one scripted pad argument.
enum class PadArg { Hold, Press, Ignored };
// Tries `arg` as a hold "%d-%d:%x" while fewer than 32 holds are stored, else
// as a press "%d:%x" while fewer than 32 presses are stored.
PadArg Config_AddPadArg(const char* arg, ScriptedPad& pad) noexcept;
// Every argument from the third on.
void Config_ReadPadArgs(int argc, char** argv, ScriptedPad& pad) noexcept;
