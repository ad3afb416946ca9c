// The layers of src/, checked on the #include lines of every file: a folder
// may include its own folder, its own layer and the layers below it, never a
// higher one. The order is stated once, in kLayers; a new module joins it
// with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each folder of src/ with its rank, lowest first. Folders of one rank may
// include each other (the game modules talk through routine ids and guest
// records, and share headers).
struct Layer {
    const char* folder;
    int rank;
};
constexpr Layer kLayers[] = {
    {"platform", 10},                                  // SDL, OpenGL and the operating system
    {"guest", 20},                                     // the guest machine
    {"state", 30},                                     // shared records and guest words
    {"audio", 40},       {"gfx/core", 40},             // media: mixer; the console graphics library
    {"gfx/device", 41},                                // the PC device layer over the library
    {"gfx/draw", 42},    {"movie", 42},                // drawing over the device; the movie player
    {"sound", 50},       {"world", 50},   {"player", 50}, {"creatures", 50},
    {"effects", 50},     {"ui", 50},      {"frontend", 50}, {"extra", 50},  // the game
    {"host", 60},                                      // the process
};

// The layer of a path relative to src/ ("gfx/device/walker.h"): the longest
// folder of the table it lies in, or nullptr.
const Layer* LayerOf(const std::string& rel) {
    const Layer* best = nullptr;
    for (const Layer& l : kLayers) {
        const std::string f = std::string(l.folder) + "/";
        if (rel.compare(0, f.size(), f) == 0 && (!best || f.size() > std::string(best->folder).size() + 1))
            best = &l;
    }
    return best;
}

// Every include of a higher layer under root, as "file: #include \"x\"".
std::vector<std::string> LayerViolations(const fs::path& root) {
    std::vector<std::string> out;
    const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        const std::string rel = fs::relative(p, root).generic_string();
        const Layer* from = LayerOf(rel);
        if (!from) continue;  // the process entry beside the folders
        std::ifstream in(p);
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (!std::regex_search(line, m, include_line)) continue;
            const Layer* to = LayerOf(m[1].str());
            if (to && to->rank > from->rank) out.push_back(rel + ": #include \"" + m[1].str() + "\"");
        }
    }
    return out;
}

TEST(IncludeLayers, EveryFolderOfSrcIsInTheTable) {
    for (const auto& e : fs::recursive_directory_iterator(VSN_SOURCE_DIR)) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        const std::string rel = fs::relative(e.path(), VSN_SOURCE_DIR).generic_string();
        if (rel.find('/') == std::string::npos) continue;
        EXPECT_NE(LayerOf(rel), nullptr) << rel << " lies in a folder the layer table does not name";
    }
}

TEST(IncludeLayers, NoFolderOfSrcIncludesAHigherLayer) {
    for (const std::string& v : LayerViolations(VSN_SOURCE_DIR)) ADD_FAILURE() << v;
}

// The console library and the PC device draw what they are given and know no
// game: the game's records reach them as arguments. (gfx/draw reads GameState
// by design.)
TEST(IncludeLayers, TheGraphicsLibraryAndDeviceReadNoGameState) {
    for (const char* folder : {"gfx/core", "gfx/device"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(VSN_SOURCE_DIR) / folder)) {
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);)
                EXPECT_EQ(line.find("\"state/game_state.h\""), std::string::npos)
                    << fs::relative(e.path(), VSN_SOURCE_DIR).generic_string() << ": " << line;
        }
}

TEST(IncludeLayers, AWrongIncludeInASmallTreeIsNamed) {
    TempFolder t;
    ASSERT_TRUE(WriteFile(t / "guest/loader.cpp",
                          "#include \"guest/loader.h\"\n#include \"platform/fiber.h\"\n  #  include \"sound/music.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "gfx/core/vram.cpp", "#include \"gfx/device/texture_cache.h\"\n#include <vector>\n"));
    ASSERT_TRUE(WriteFile(t / "gfx/device/walker.cpp", "#include \"gfx/core/vram.h\"\n#include \"state/x.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "host/startup.cpp", "#include \"world/input_frame.h\"\n"));
    const std::vector<std::string> want = {
        "gfx/core/vram.cpp: #include \"gfx/device/texture_cache.h\"",
        "guest/loader.cpp: #include \"sound/music.h\"",
    };
    EXPECT_EQ(LayerViolations(t.path()), want);
}

}  // namespace
