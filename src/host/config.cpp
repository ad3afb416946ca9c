// config.ini, the VSN_ variables and the command line.
#include "host/config.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace {
HostConfig g_config;

bool IsSpace(char c) noexcept { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Section and key names match whole, without regard to case.
bool SameName(const std::string& a, const char* b) noexcept {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && IsSpace(s.back())) s.pop_back();
    return s;
}

// One key of one section.
void ApplyKey(const std::string& section, const std::string& key, const std::string& value, HostConfig& cfg) {
    if (SameName(section, "Display")) {
        if (SameName(key, "Scale")) cfg.scale = Config_Atoi(value.c_str());
        else if (SameName(key, "FullScreen")) cfg.fullscreen = Config_Atoi(value.c_str());
    } else if (SameName(section, "Assets")) {
        if (SameName(key, "Path")) cfg.path = value.substr(0, kIniPathMax);
    } else if (SameName(section, "Game")) {
        if (SameName(key, "Original")) cfg.original = Config_Atoi(value.c_str());
    }
}

// One line: a section header, a key, or nothing.
void ParseIniLine(const char* line, std::string& section, HostConfig& cfg) {
    while (IsSpace(*line)) ++line;
    const std::string text(line, std::strcspn(line, ";#\r\n"));
    if (text.empty()) return;
    if (text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return;  // no ']': the section stays
        section = text.substr(1, close - 1).substr(0, kIniSectionMax - 1);
        return;
    }
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return;
    const std::string key = TrimRight(text.substr(0, eq));
    size_t v = eq + 1;
    while (v < text.size() && IsSpace(text[v])) ++v;
    ApplyKey(section, key, TrimRight(text.substr(v)), cfg);
}

// A decimal field as sscanf's %d reads it: false without digits.
bool ReadDec(const char*& p, i32& out) noexcept {
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);  // 64 bits on every system
    if (end == p) return false;
    out = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<i32>(v));
    p = end;
    return true;
}

// A hexadecimal field as sscanf's %x reads it.
bool ReadHex(const char*& p, u32& out) noexcept {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 16);
    if (end == p) return false;
    out = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v);
    p = end;
    return true;
}

bool ParseHold(const char* p, ScriptedHold& h) noexcept {
    if (!ReadDec(p, h.first) || *p++ != '-') return false;
    if (!ReadDec(p, h.last) || *p++ != ':') return false;
    return ReadHex(p, h.bits);
}

bool ParsePress(const char* p, ScriptedPress& s) noexcept {
    if (!ReadDec(p, s.frame) || *p++ != ':') return false;
    return ReadHex(p, s.bits);
}

// The value of a variable, nullptr when it is absent.
const char* Env(const char* name) noexcept { return std::getenv(name); }
}  // namespace

const HostConfig& Host_Config() noexcept { return g_config; }
HostConfig& Host_ConfigForStartup() noexcept { return g_config; }

// Like atoi, without its undefined overflow.
i32 Config_Atoi(const char* s) noexcept {
    if (!s) return 0;
    while (IsSpace(*s)) ++s;
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    i64 v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > i64{INT_MAX} + 1) v = i64{INT_MAX} + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<i32>(v);
}

// At most kIniMaxBytes are read, then split into lines; a line keeps its
// first kIniLineMax - 1 bytes, as a line buffer of that size would.
void Config_ReadIni(std::FILE* f, HostConfig& cfg) {
    if (!f) return;
    std::string text(kIniMaxBytes, '\0');
    text.resize(std::fread(text.data(), 1, kIniMaxBytes, f));
    if (text.size() == kIniMaxBytes && std::fgetc(f) != EOF) {
        text.resize(text.rfind('\n') + 1);  // the line the cap cuts is not used
        std::fprintf(stderr, "config.ini: only its first %u bytes are read\n", static_cast<u32>(kIniMaxBytes));
    }
    // A UTF-8 byte-order mark, as some editors write, opens the file.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string section;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        const std::string line = text.substr(at, std::min(end - at, kIniLineMax - 1));
        ParseIniLine(line.c_str(), section, cfg);
        at = end;
    }
}

// A FIFO, a device or a folder named config.ini is no config.ini: nothing
// waits on it or reads it for ever.
bool Config_LoadIni(HostConfig& cfg) {
    const std::string name = cfg.exe_folder + "/config.ini";
    std::FILE* f = Folders_OpenRegular(name);
    if (!f) return false;
    Config_ReadIni(f, cfg);
    std::fclose(f);
    return true;
}

void Config_ReadEnv(EnvConfig& env) {
    env = EnvConfig{};
    env.original = Env("VSN_ORIGINAL") != nullptr;
    if (const char* v = Env("VSN_SAVEDIR")) {
        env.savedir_set = true;
        env.savedir = v;
    }
    if (const char* v = Env("VSN_SCALE")) {
        env.scale_set = true;
        env.scale = Config_Atoi(v);
    }
    env.mute = Env("VSN_MUTE") != nullptr;
    if (const char* v = Env("VSN_WAV")) {
        env.wav_set = true;
        env.wav = v;
    }
    env.stats = Env("VSN_STATS") != nullptr;
    env.trace = Env("VSN_TRACE") != nullptr;
    if (const char* v = Env("VSN_DUMP")) {
        env.dump_set = true;
        env.dump = Config_Atoi(v);
    }
    env.fast = Env("VSN_FAST") != nullptr;
    if (const char* v = Env("VSN_DRAWLOG")) {
        env.drawlog_set = true;
        env.drawlog = Config_Atoi(v);
    }
    if (const char* v = Env("VSN_DRAWLOG_N")) {
        env.drawlog_n_set = true;
        env.drawlog_n = Config_Atoi(v);
    }
    env.droptex = Env("VSN_DROPTEX") != nullptr;
    env.heapstat = Env("VSN_HEAPSTAT") != nullptr;
    env.heaplog = Env("VSN_HEAPLOG") != nullptr;
    env.sndlog = Env("VSN_SNDLOG") != nullptr;
    env.surflog = Env("VSN_SURFLOG") != nullptr;
    env.nomovies = Env("VSN_NOMOVIES") != nullptr;
}

i32 Config_FixesOn(const HostConfig& cfg) noexcept { return cfg.original == 0 && !cfg.env.original ? 1 : 0; }

i32 Config_FrameLimit(int argc, char** argv) noexcept {
    if (argc < 3 || !argv[2]) return 0;
    const i32 limit = Config_Atoi(argv[2]);
    return limit > 0 ? limit : 0;
}

PadArg Config_AddPadArg(const char* arg, ScriptedPad& pad) noexcept {
    if (!arg) return PadArg::Ignored;
    ScriptedHold h{};
    if (pad.hold_count < kScriptedMax && ParseHold(arg, h)) {
        pad.holds[pad.hold_count++] = h;
        return PadArg::Hold;
    }
    ScriptedPress s{};
    if (pad.press_count < kScriptedMax && ParsePress(arg, s)) {
        pad.presses[pad.press_count++] = s;
        return PadArg::Press;
    }
    return PadArg::Ignored;
}

void Config_ReadPadArgs(int argc, char** argv, ScriptedPad& pad) noexcept {
    for (int i = 3; i < argc; ++i) Config_AddPadArg(argv[i], pad);
}
