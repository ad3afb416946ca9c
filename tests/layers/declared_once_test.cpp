// Every guest address is written as a number once in src/: a second name for
// the same address is an alias of the first (`kRoomBuffer = kRoomHeader`), so
// a moved table moves everywhere. Checked on the `constexpr GuestAddr`
// declarations of every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A file's text without its comments.
std::string WithoutComments(const std::string& text) {
    static const std::regex comment(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    return std::regex_replace(text, comment, "");
}

// Every address under root declared by a number under more than one name (or
// twice under one), as "0x6C1500: kA (ui/a.h), kB (world/b.cpp)", by address.
std::vector<std::string> AddressesDeclaredTwice(const fs::path& root) {
    static const std::regex declaration(R"(constexpr\s+GuestAddr\s+([^;{}]*);)");
    static const std::regex numbered(R"(^\s*(k\w+)\s*=\s*(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?\s*$)");
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::map<unsigned long, std::vector<std::string>> names;
    for (const fs::path& p : files) {
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = WithoutComments(text.str());
        const std::string rel = fs::relative(p, root).generic_string();
        for (std::sregex_iterator d(body.begin(), body.end(), declaration), end; d != end; ++d) {
            std::stringstream list((*d)[1].str());
            std::smatch m;
            for (std::string one; std::getline(list, one, ',');)
                if (std::regex_match(one, m, numbered))
                    names[std::stoul(m[2].str(), nullptr, 0)].push_back(m[1].str() + " (" + rel + ")");
        }
    }
    std::vector<std::string> out;
    for (const auto& [addr, who] : names) {
        if (who.size() < 2) continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%lX:", addr);
        std::string line = hex;
        for (size_t i = 0; i < who.size(); ++i) line += (i ? ", " : " ") + who[i];
        out.push_back(line);
    }
    return out;
}

TEST(DeclaredOnce, NoGuestAddressOfSrcHasTwoNumberedNames) {
    for (const std::string& v : AddressesDeclaredTwice(VSN_SOURCE_DIR)) ADD_FAILURE() << v;
}

// A small tree: each file one case, and the two addresses it must name.
TEST(DeclaredOnce, ASecondNumberInASmallTreeIsNamed) {
    TempFolder t;
    const struct {
        const char* file;
        const char* text;
    } files[] = {
        {"state/room.h", "inline constexpr GuestAddr kRoomHeader = 0x5E0000;\n"},
        {"world/task.h", "inline constexpr GuestAddr kRoomBuffer = kRoomHeader;  // an alias: fine\n"},
        {"world/note.h", "// constexpr GuestAddr kOld = 0x5E0000; a comment: fine\n"},
        {"ui/pics.h", "constexpr GuestAddr kMenuPicture = 0x6C1500,\n    kMenuList = 0x6C1600u;\n"},
        {"frontend/pics.cpp", "namespace {\nconstexpr GuestAddr kTitlePicture = 0x6c1500;  // the same buffer again\n}\n"},
        {"gfx/plate.h", "constexpr GuestAddr kPlates[] = {0x6C1500, 0x6C1600};  // a table: not a name\n"},
        {"world/sum.h", "constexpr GuestAddr kNext = kRoomHeader + 0x10;\n"},
        {"host/diag.h", "inline constexpr GuestAddr kList = 7082496;  // 0x6C1200 written in decimal\n"},
        {"host/diag2.h", "inline constexpr GuestAddr kListAgain = 0x6C1200;\n"},
    };
    for (const auto& f : files) ASSERT_TRUE(WriteFile(t / f.file, f.text));
    const std::vector<std::string> want = {
        "0x6C1200: kList (host/diag.h), kListAgain (host/diag2.h)",
        "0x6C1500: kTitlePicture (frontend/pics.cpp), kMenuPicture (ui/pics.h)",
    };
    EXPECT_EQ(AddressesDeclaredTwice(t.path()), want);
}

}  // namespace
