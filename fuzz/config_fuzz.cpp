// Fuzz target of the start-up configuration readers: config.ini, the numeric
// VSN_ variables, the frame limit, the scripted pad arguments and the base
// folder taken from them. The input is split at its zero bytes: the first
// piece is config.ini, the next four are VSN_SCALE, VSN_DUMP, VSN_DRAWLOG and
// VSN_DRAWLOG_N (a variable missing from the input is unset), the rest are
// the command-line arguments from argument 1 on.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_guest.h"
#include "host/config.h"
#include "platform/folders.h"

namespace {

constexpr const char* kNumericVars[] = {"VSN_SCALE", "VSN_DUMP", "VSN_DRAWLOG", "VSN_DRAWLOG_N"};
constexpr size_t kVars = sizeof kNumericVars / sizeof kNumericVars[0];

// atoi as the C library would give it with an i32 result clamped, from strtol.
i32 ReferenceAtoi(const std::string& s) {
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<i32>(v);
}

// The pieces of the input between its zero bytes.
std::vector<std::string> Split(const u8* data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

// config.ini from memory.
void ReadIni(const std::string& text, HostConfig& cfg) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (!f && text.empty()) return;
    FUZZ_CHECK(f, "fuzz: fmemopen failed\n");
    Config_ReadIni(f, cfg);
    std::fclose(f);
}

// The numeric variables: each read like atoi, without overflow. The
// environment is an array of our own for the read (setenv would keep every
// value ever set).
void ReadEnv(const std::vector<std::string>& pieces, HostConfig& cfg) {
    std::vector<std::string> vars;
    for (size_t k = 0; k < kVars && k + 1 < pieces.size(); ++k) vars.push_back(kNumericVars[k] + ("=" + pieces[k + 1]));
    std::vector<char*> env;
    for (std::string& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    char** const saved = environ;
    environ = env.data();
    Config_ReadEnv(cfg.env);
    environ = saved;
    const bool set[kVars] = {cfg.env.scale_set, cfg.env.dump_set, cfg.env.drawlog_set, cfg.env.drawlog_n_set};
    const i32 got[kVars] = {cfg.env.scale, cfg.env.dump, cfg.env.drawlog, cfg.env.drawlog_n};
    for (size_t k = 0; k < kVars; ++k) {
        const bool present = k + 1 < pieces.size();
        FUZZ_CHECK(set[k] == present, "fuzz: %s set %d, present %d\n", kNumericVars[k], set[k], present);
        if (present)
            FUZZ_CHECK(got[k] == ReferenceAtoi(pieces[k + 1]), "fuzz: %s=\"%s\" read as %d\n", kNumericVars[k],
                       pieces[k + 1].c_str(), got[k]);
    }
}

}  // namespace

// Reads one input as start-up reads its configuration and checks the record.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const std::vector<std::string> pieces = Split(data, size);
    HostConfig cfg;
    ReadIni(pieces[0], cfg);
    FUZZ_CHECK(cfg.path.size() <= kIniPathMax, "fuzz: [Assets] Path of %zu characters\n", cfg.path.size());
    ReadEnv(pieces, cfg);

    std::vector<char*> argv{const_cast<char*>("vessane")};
    for (size_t k = 1 + kVars; k < pieces.size(); ++k) argv.push_back(const_cast<char*>(pieces[k].c_str()));
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    FUZZ_CHECK(Config_FrameLimit(argc, argv.data()) >= 0, "fuzz: negative frame limit\n");
    ScriptedPad pad;
    Config_ReadPadArgs(argc, argv.data(), pad);
    FUZZ_CHECK(pad.hold_count >= 0 && pad.hold_count <= kScriptedMax && pad.press_count >= 0 &&
                   pad.press_count <= kScriptedMax,
               "fuzz: %d holds and %d presses stored\n", pad.hold_count, pad.press_count);

    const std::string base = Folders_BaseFolder(argc > 1 ? argv[1] : nullptr, cfg.path, "/opt/vessane");
    FUZZ_CHECK(!base.empty() && base.size() <= kFolderMax, "fuzz: a base folder of %zu characters\n", base.size());
    return 0;
}
