// The README against the program, read from the sources as the layer test
// reads includes: every VSN_ variable and CMake option, config.ini key, tool
// switch, default key and folder of src/ the program has is in the README,
// and nothing the README names is missing from the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/pc_input.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "support/guest_machine.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(VSN_SOURCE_DIR).parent_path();

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every first group of `re` in `text`.
std::set<std::string> Matches(const std::string& text, const std::regex& re) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

// The text of every source file under `folder` of the given extensions.
std::string SourcesOf(const fs::path& folder, std::initializer_list<const char*> exts) {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        if (exts.size() == 0 || std::any_of(exts.begin(), exts.end(), [&](const char* x) { return ext == x; }))
            all += ReadFile(e.path()) + "\n";
    }
    return all;
}

// One section of the README: from its "## " heading to the next.
std::string Section(const std::string& readme, const std::string& heading) {
    const size_t at = readme.find("\n## " + heading + "\n");
    if (at == std::string::npos) return "";
    const size_t end = readme.find("\n## ", at + 4);
    return readme.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

const std::string& Readme() {
    static const std::string text = ReadFile(kRoot / "README.md");
    return text;
}

// The VSN_ names the program, its tools and its tests read: variables read by
// getenv or by a shell default (${VSN_X:-...}), and the CMake options.
std::set<std::string> VsnNamesRead() {
    std::set<std::string> out;
    const std::string code = SourcesOf(kRoot / "src", {".cpp", ".h"}) + SourcesOf(kRoot / "tests", {".cpp", ".h"});
    for (const std::string& n : Matches(code, std::regex(R"re(Env\("(VSN_[A-Z0-9_]+)"\))re"))) out.insert(n);
    for (const std::string& n : Matches(code, std::regex(R"re(getenv\("(VSN_[A-Z0-9_]+)"\))re"))) out.insert(n);
    for (const std::string& n : Matches(SourcesOf(kRoot / "tools", {}), std::regex(R"re(\$\{(VSN_[A-Z0-9_]+):-)re")))
        out.insert(n);
    const std::string cmake = ReadFile(kRoot / "CMakeLists.txt");
    for (const std::string& n : Matches(cmake, std::regex(R"re(option\((VSN_[A-Z0-9_]+))re"))) out.insert(n);
    return out;
}

TEST(Readme, NamesEveryVsnVariableAndOptionTheProgramReadsAndNoOther) {
    const std::set<std::string> read = VsnNamesRead();
    ASSERT_TRUE(read.count("VSN_TRACE")) << "the sources were not read";
    const std::set<std::string> named = Matches(Readme(), std::regex(R"re(`(VSN_[A-Z0-9][A-Z0-9_]*)`)re"));
    for (const std::string& n : read) EXPECT_TRUE(named.count(n)) << n << " is read but not in the README";
    for (const std::string& n : named) EXPECT_TRUE(read.count(n)) << n << " is in the README but nothing reads it";
}

TEST(Readme, ConfigIniListsTheSectionsAndKeysTheParserKnows) {
    const std::string parser = ReadFile(kRoot / "src/host/config.cpp");
    const std::set<std::string> sections = Matches(parser, std::regex(R"re(SameName\(section, "(\w+)"\))re"));
    const std::set<std::string> keys = Matches(parser, std::regex(R"re(SameName\(key, "(\w+)"\))re"));
    ASSERT_FALSE(keys.empty());
    const std::string block = Section(Readme(), "config.ini");
    EXPECT_EQ(Matches(block, std::regex(R"re(\n\s+\[(\w+)\])re")), sections);
    EXPECT_EQ(Matches(block, std::regex(R"re(\n\s+(\w+)=)re")), keys);
}

// The switches of CTest's own that the README's plain build line shows.
constexpr const char* kCTestSwitches[] = {"--test-dir"};

// The switches of tools/ (case labels such as "--fast)" and "-h | --help)").
TEST(Readme, NamesEverySwitchOfTheTools) {
    const std::string tools = SourcesOf(kRoot / "tools", {});
    const std::set<std::string> switches = Matches(tools, std::regex(R"re((?:\n|\|)\s*(--[a-z-]+)\s*(?:\||\)))re"));
    ASSERT_TRUE(switches.count("--fast"));
    for (const std::string& s : switches) EXPECT_NE(Readme().find(s), std::string::npos) << s;
    // And back: every --switch the README names is read by a tool or a program.
    const std::string programs = tools + SourcesOf(kRoot / "tests/support/cli", {".cpp"});
    for (const std::string& s : Matches(Readme(), std::regex(R"re([ `\[](--[a-z][a-z-]*))re"))) {
        if (std::find(std::begin(kCTestSwitches), std::end(kCTestSwitches), s) != std::end(kCTestSwitches)) continue;
        EXPECT_NE(programs.find(s), std::string::npos) << s << " is in the README but no tool reads it";
    }
}

// The README's spelling of each key of the default bindings.
struct KeySpelling {
    u16 code;
    const char* name;
};
constexpr KeySpelling kSpellings[] = {
    {0xC8, "arrow keys"}, {0xD0, "arrow keys"}, {0xCB, "arrow keys"}, {0xCD, "arrow keys"}, {0x48, "8"},
    {0x50, "2"},          {0x4B, "4"},          {0x4D, "6"},          {0x47, "7"},          {0x49, "9"},
    {0x4F, "1"},          {0x51, "3"},          {0x18, "O"},          {0x26, "L"},          {0x25, "K"},
    {0x27, ";"},          {0x17, "I"},          {0x19, "P"},          {0x33, ","},          {0x34, "."},
    {0x2E, "C"},          {0x1C, "Return"},     {0x39, "Space"},      {0x30, "B"},          {0x01, "Escape"},
    {0x2F, "V"},          {0x2A, "Left Shift"}, {0x22, "G"},          {0x20, "D"},          {0x11, "W"},
    {0x2C, "Z"},          {0x1E, "A"},          {0x3B, "F1"},
};

// The keyboard table's row of each function, by the pad bits it sets.
const std::map<u16, std::string> kRowOfBits = {
    {0x20, "confirm"},   {0x40, "cancel"}, {0x10, "sub-weapon"}, {0x08, "aim"},    {0x04, "next target"},
    {0x02, "turn back"}, {0x01, "map"},    {0x100, "menu"},      {0x800, "pause"},
};

// The keyboard table: its first column's first word -> its second column.
std::map<std::string, std::string> KeyboardRows() {
    std::map<std::string, std::string> rows;
    const std::string keys = Section(Readme(), "Default keys");
    const std::string keyboard = keys.substr(0, keys.find("Game controllers"));
    const std::regex row(R"re(\n\| ([a-z-]+(?: [a-z-]+)?)[^|]*\| ([^|\n]+?) \|)re");
    for (auto it = std::sregex_iterator(keyboard.begin(), keyboard.end(), row); it != std::sregex_iterator(); ++it)
        rows[(*it)[1].str()] = (*it)[2].str();
    // "confirm, fire" and "cancel, dodge, jump" are named by their first word.
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : rows) out[k.substr(0, k.find(','))] = v;
    return out;
}

TEST(Readme, TheKeyTableIsTheDefaultBindings) {
    FreshGuest();
    const auto rows = KeyboardRows();
    ASSERT_TRUE(rows.count("move")) << "no keyboard table";
    std::map<std::string, std::set<std::string>> bound;  // row -> the README names of its keys
    for (u32 i = 0; i < 64; ++i) {
        const u16 code = g_u16(kKeyBindingDefaults + 4 * i);
        const u16 bits = g_u16(kKeyBindingDefaults + 4 * i + 2);
        if (code == 0) continue;
        const auto sp = std::find_if(std::begin(kSpellings), std::end(kSpellings),
                                     [&](const KeySpelling& k) { return k.code == code; });
        ASSERT_NE(sp, std::end(kSpellings)) << "default key 0x" << std::hex << code << " has no spelling here";
        const bool move = (bits & 0xF000) != 0 && (bits & 0x0FFF) == 0;
        const std::string row = move ? "move" : (kRowOfBits.count(bits) ? kRowOfBits.at(bits) : "?");
        ASSERT_TRUE(rows.count(row)) << sp->name << " sets 0x" << std::hex << bits << ": no row of the README";
        bound[row].insert(sp->name);
    }
    for (const auto& [row, names] : bound) {
        const std::string& cell = rows.at(row);
        for (const std::string& n : names) {
            const std::string escaped = std::regex_replace(n, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
            EXPECT_TRUE(std::regex_search(cell, std::regex("(^|[ ;(])" + escaped + "($|[ ,;)])")))
                << row << ": key " << n << " is bound but the README's row says \"" << cell << "\"";
        }
    }
    // And back: each key a row other than "move" names is bound to that row.
    for (const auto& [bits, row] : kRowOfBits) {
        ASSERT_TRUE(rows.count(row)) << "no row " << row;
        std::set<std::string> listed;
        std::stringstream ss(rows.at(row));
        for (std::string k; std::getline(ss, k, ',');) listed.insert(k.substr(k.find_first_not_of(' ')));
        EXPECT_EQ(listed, bound[row]) << row;
    }
}

// What a Layout text and a tree disagree on: each folder under root/src that
// the text does not name (as `world/` or `gfx/core/`), and each folder the
// text names that is neither under root/src nor under root (`tests/support/`).
std::vector<std::string> LayoutMismatches(const std::string& layout, const fs::path& root) {
    const std::set<std::string> named = Matches(layout, std::regex(R"re(`([a-z0-9_]+(?:/[a-z0-9_]+)*)/`)re"));
    std::set<std::string> folders;
    for (const auto& e : fs::recursive_directory_iterator(root / "src"))
        if (e.is_directory()) folders.insert(fs::relative(e.path(), root / "src").generic_string());
    std::vector<std::string> out;
    for (const std::string& f : folders)
        if (!named.count(f)) out.push_back("src/" + f + "/ is not in Layout");
    for (const std::string& n : named)
        if (!fs::is_directory(root / "src" / n) && !fs::is_directory(root / n))
            out.push_back(n + "/ is in Layout but no such folder exists");
    return out;
}

TEST(Readme, LayoutNamesEveryFolderOfSrcAndOnlyFoldersThatExist) {
    const std::string layout = Section(Readme(), "Layout");
    ASSERT_NE(layout.find("`platform/`"), std::string::npos) << "no Layout section";
    for (const std::string& m : LayoutMismatches(layout, kRoot)) ADD_FAILURE() << m;
}

TEST(Readme, ALayoutThatMissesOrInventsAFolderIsNamed) {
    TempFolder t;
    for (const char* f : {"src/world", "src/gfx/core", "src/gfx/draw", "tests/support"})
        ASSERT_TRUE(fs::create_directories(fs::path(t.path()) / f)) << f;
    const std::string layout =
        "- `world/`: objects; `gfx/`: `gfx/core/` the library\n"
        "- `effects/`: effect objects; `tests/support/` and `src/`; `world/objects.h`, `creatures/<family>.h`\n";
    const std::vector<std::string> want = {
        "src/gfx/draw/ is not in Layout",
        "effects/ is in Layout but no such folder exists",
    };
    EXPECT_EQ(LayoutMismatches(layout, t.path()), want);
}

// The README's count of the routine ids that are only called directly is
// the id list's: its ids without a routine but the two "nothing to do" ids.
TEST(Readme, CountsTheRoutineIdsCalledOnlyDirectly) {
    std::smatch m;
    const std::string& readme = Readme();
    ASSERT_TRUE(
        std::regex_search(readme, m, std::regex(R"re(routine\s+table\s+but\s+(\d+), which are only ever called)re")))
        << "the README does not count them";
    const auto direct = std::count_if(std::begin(rid::kIdsWithoutRoutine), std::end(rid::kIdsWithoutRoutine),
                                      [](u32 id) { return id != rid::kDuelDrawNone && id != rid::kSub8SetupNone; });
    EXPECT_EQ(std::stol(m[1].str()), direct);
}

}  // namespace
