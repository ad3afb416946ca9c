// The layers of src/, checked on the #include lines of every file: a folder
// may include its own folder, its own layer and the layers below it, never a
// higher one. The order is stated once, in kLayers; a new module joins it
// with one line. The few includes of a higher game folder that the game
// itself needs are named in kAllowedUpward, a list that may only shrink.
// SDL, OpenGL and FFmpeg are included by platform/ alone.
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
    {"platform", 10},                      // SDL, OpenGL and the operating system
    {"guest", 20},                         // the guest machine
    {"state", 30},                         // shared records and guest words
    {"audio", 40},      {"gfx/core", 40},  // media: mixer; the console graphics library
    {"gfx/device", 41},                    // the PC device layer over the library
    {"gfx/draw", 42},   {"movie", 42},     // drawing over the device; the movie player
    {"sound", 50},                         // the game: its sound routines
    {"world", 51},                         // objects, rooms, scripts, the shared services
    {"effects", 52},    {"player", 52},   {"creatures", 52}, {"ui", 53},  // screens inside play
    {"frontend", 54},   {"extra", 54},                                    // screens outside play; the extra modes
    {"host", 60},                                                         // the process
};

// The includes of a higher game folder that stay, each for a call with no
// routine id: the menu's opening (Menu_Open) from the play loop, the trigger
// areas and script op 0x2C, and the HUD from the play loop and the game over.
// Take an entry out when its include goes; never add one.
constexpr const char* kAllowedUpward[] = {
    "world/game_over.cpp: #include \"ui/hud.h\"",           "world/game_task.cpp: #include \"ui/hud.h\"",
    "world/game_task.cpp: #include \"ui/menu_task.h\"",     "world/script_ops_world.cpp: #include \"ui/menu_task.h\"",
    "world/trigger_areas.cpp: #include \"ui/menu_task.h\"",
};

bool Allowed(const std::string& v) {
    return std::find(std::begin(kAllowedUpward), std::end(kAllowedUpward), v) != std::end(kAllowedUpward);
}

// The layer of a path relative to src/ ("gfx/device/walker.h"): the longest
// folder of the table it lies in, or nullptr.
const Layer* LayerOf(const std::string& rel) {
    const Layer* best = nullptr;
    for (const Layer& l : kLayers) {
        const std::string f = std::string(l.folder) + "/";
        if (rel.compare(0, f.size(), f) == 0 && (!best || f.size() > std::string(best->folder).size() + 1)) best = &l;
    }
    return best;
}

// The .h and .cpp files under root, in path order.
std::vector<fs::path> SourceFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every include of a higher layer under root, as "file: #include \"x\"".
std::vector<std::string> LayerViolations(const fs::path& root) {
    std::vector<std::string> out;
    const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const fs::path& p : SourceFiles(root)) {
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

// Every include of SDL, OpenGL or FFmpeg under root outside platform/, as
// "file: #include <x>": only the platform layer sees those libraries (audio/
// and movie/ reach FFmpeg through platform/media_libs.h).
std::vector<std::string> OutsideLibraryIncludes(const fs::path& root) {
    std::vector<std::string> out;
    const std::regex include_line(R"re(^\s*#\s*include\s*([<"](SDL|GL/|libav|libsw)[^>"]*[>"]))re");
    for (const fs::path& p : SourceFiles(root)) {
        const std::string rel = fs::relative(p, root).generic_string();
        if (rel.compare(0, 9, "platform/") == 0) continue;
        std::ifstream in(p);
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, include_line)) out.push_back(rel + ": #include " + m[1].str());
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
    for (const std::string& v : LayerViolations(VSN_SOURCE_DIR))
        if (!Allowed(v)) ADD_FAILURE() << v;
}

TEST(IncludeLayers, OnlyThePlatformIncludesSdlOpenGlOrFfmpeg) {
    for (const std::string& v : OutsideLibraryIncludes(VSN_SOURCE_DIR)) ADD_FAILURE() << v;
}

TEST(IncludeLayers, EveryAllowedExceptionIsStillNeeded) {
    const std::vector<std::string> found = LayerViolations(VSN_SOURCE_DIR);
    for (const char* a : kAllowedUpward)
        EXPECT_NE(std::find(found.begin(), found.end(), a), found.end())
            << a << " is gone: take it out of kAllowedUpward";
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
    ASSERT_TRUE(
        WriteFile(t / "guest/loader.cpp",
                  "#include \"guest/loader.h\"\n#include \"platform/fiber.h\"\n  #  include \"sound/music.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "gfx/core/vram.cpp", "#include \"gfx/device/texture_cache.h\"\n#include <vector>\n"));
    ASSERT_TRUE(WriteFile(t / "gfx/device/walker.cpp", "#include \"gfx/core/vram.h\"\n#include \"state/x.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "host/startup.cpp", "#include \"world/input_frame.h\"\n"));
    // The game folders' ranks: sound < world < effects, player, creatures < ui < frontend, extra.
    ASSERT_TRUE(WriteFile(t / "sound/music.cpp", "#include \"world/objects.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "world/script.cpp", "#include \"sound/music.h\"\n#include \"effects/drops.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "player/jump.cpp", "#include \"creatures/trex.h\"\n#include \"effects/drops.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "creatures/ovi.cpp", "#include \"ui/hud.h\"\n#include \"player/player.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "ui/hud.cpp", "#include \"frontend/pause.h\"\n#include \"world/objects.h\"\n"));
    ASSERT_TRUE(WriteFile(t / "frontend/title.cpp", "#include \"extra/versus.h\"\n#include \"host/startup.h\"\n"));
    const std::vector<std::string> want = {
        "creatures/ovi.cpp: #include \"ui/hud.h\"",
        "frontend/title.cpp: #include \"host/startup.h\"",
        "gfx/core/vram.cpp: #include \"gfx/device/texture_cache.h\"",
        "guest/loader.cpp: #include \"sound/music.h\"",
        "sound/music.cpp: #include \"world/objects.h\"",
        "ui/hud.cpp: #include \"frontend/pause.h\"",
        "world/script.cpp: #include \"effects/drops.h\"",
    };
    EXPECT_EQ(LayerViolations(t.path()), want);
}

// A small tree: each file with its text, and whether the check names it.
struct TreeFile {
    const char* path;
    const char* text;
    const char* named;  // the line the check gives, or nullptr
};
constexpr TreeFile kLibraryTree[] = {
    {"platform/window.cpp", "#include <SDL.h>\n#include <SDL_opengl.h>\n", nullptr},
    {"platform/media_libs.h", "#include <libavcodec/avcodec.h>\n", nullptr},
    {"audio/mp3_decode.cpp", "#include \"platform/media_libs.h\"\n#include <vector>\n", nullptr},
    {"gfx/device/present.cpp", "#include \"gfx/device/glyphs.h\"\n#include <GL/gl.h>\n",
     "gfx/device/present.cpp: #include <GL/gl.h>"},
    {"host/startup.cpp", "#include \"SDL.h\"\n// #include <SDL2/SDL.h> is only text here\n",
     "host/startup.cpp: #include \"SDL.h\""},
    {"main.cpp", "#include <SDL2/SDL_main.h>\n", "main.cpp: #include <SDL2/SDL_main.h>"},
    {"movie/mpeg_stream.cpp", " #  include <libswscale/swscale.h>\n",
     "movie/mpeg_stream.cpp: #include <libswscale/swscale.h>"},
    {"world/lights.h", "#include <glm/glm.hpp>\n#include <libavutil/log.h>\n",
     "world/lights.h: #include <libavutil/log.h>"},
};

TEST(IncludeLayers, ALibraryIncludeOutsideThePlatformInASmallTreeIsNamed) {
    TempFolder t;
    std::vector<std::string> want;
    for (const TreeFile& f : kLibraryTree) {
        ASSERT_TRUE(WriteFile(t / f.path, f.text)) << f.path;
        if (f.named) want.push_back(f.named);
    }
    EXPECT_EQ(OutsideLibraryIncludes(t.path()), want);
}

}  // namespace
