// Every guest address is written as a number once in src/: a second name for
// the same address is an alias of the first (`kRoomBuffer = kRoomHeader`), so
// a moved table moves everywhere. Checked on the `constexpr GuestAddr`
// declarations of every file, and on every hex number of the code: one that
// equals a declared address is written by its name, but in the few data
// tables that are lists of given addresses (kAllowedTables).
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

// A file's text with its comments blanked (newlines kept, so offsets keep
// their lines).
std::string WithoutComments(const std::string& text) {
    static const std::regex comment(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    std::string out;
    auto at = text.cbegin();
    for (std::sregex_iterator c(text.begin(), text.end(), comment), end; c != end; ++c) {
        out.append(at, (*c)[0].first);
        for (char ch : (*c)[0].str()) out += ch == '\n' ? '\n' : ' ';
        at = (*c)[0].second;
    }
    out.append(at, text.cend());
    return out;
}

// One .h or .cpp under the root: its path relative to the root and its text
// without comments.
struct Source {
    std::string rel;
    std::string text;
};

std::vector<Source> SourcesOf(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Source> out;
    for (const fs::path& p : files) {
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back({fs::relative(p, root).generic_string(), WithoutComments(text.str())});
    }
    return out;
}

// A `constexpr GuestAddr` name given by a number, and where the number stands.
struct NumberedName {
    std::string name;
    std::string rel;
    size_t at;
};

// Every numbered name of the sources, by address.
std::map<unsigned long long, std::vector<NumberedName>> NumberedNames(const std::vector<Source>& sources) {
    static const std::regex declaration(R"(constexpr\s+GuestAddr\s+([^;{}]*);)");
    static const std::regex numbered(R"(^(\s*(k\w+)\s*=\s*)(0[xX][0-9A-Fa-f]+|[0-9]+)[uU]?\s*$)");
    std::map<unsigned long long, std::vector<NumberedName>> names;
    for (const Source& f : sources) {
        for (std::sregex_iterator d(f.text.begin(), f.text.end(), declaration), end; d != end; ++d) {
            size_t at = static_cast<size_t>(d->position(1));
            std::stringstream list((*d)[1].str());
            std::smatch m;
            for (std::string one; std::getline(list, one, ','); at += one.size() + 1)
                if (std::regex_match(one, m, numbered))
                    names[std::stoull(m[3].str(), nullptr, 0)].push_back(
                        {m[2].str(), f.rel, at + static_cast<size_t>(m.length(1))});
        }
    }
    return names;
}

// Every address under root declared by a number under more than one name (or
// twice under one), as "0x6C1500: kA (ui/a.h), kB (world/b.cpp)", by address.
std::vector<std::string> AddressesDeclaredTwice(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& [addr, who] : NumberedNames(SourcesOf(root))) {
        if (who.size() < 2) continue;
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llX:", addr);
        std::string line = hex;
        for (size_t i = 0; i < who.size(); ++i) line += (i ? ", " : " ") + who[i].name + " (" + who[i].rel + ")";
        out.push_back(line);
    }
    return out;
}

// A data table that is a list of given addresses: the statement of `file`
// that starts at `marker` (up to its ';') may write them as numbers.
struct AllowedTable {
    const char* file;
    const char* marker;
};

// The tables of src/ that keep their numbers. Take an entry out when its
// numbers go; never add one.
constexpr AllowedTable kAllowedTables[] = {
    {"creatures/ovi_reactions.cpp", "b.words(kOviDownBlood,"},  // the blood effects of a fall
    {"effects/area_effects.cpp", "kThing8Anims[kThingLooks8Count] ="},
    {"effects/effect_core.cpp", "kAnims[kEffectLooks] ="},
    {"effects/splash.cpp", "looks[kSplashLookCount] ="},
    {"sound/music.cpp", "kAreaDefaults[kSoundAreas] ="},
    {"world/room_load.cpp", "kModelRows[] ="},  // where each model file loads
};

// The offsets [first, last) of a table's statement in a text; {npos, npos}
// when the marker is not there.
std::pair<size_t, size_t> TableSpan(const std::string& text, const AllowedTable& t) {
    const size_t first = text.find(t.marker);
    if (first == std::string::npos) return {first, first};
    return {first, text.find(';', first)};
}

// The hex numbers of the code under root, at or above 0x400000, that equal a
// declared address and are not its declaration: the ones outside the given
// tables as "ui/a.cpp:12: 0x6C1500 is kPictureBuffer (guest/loader.h)", and
// for each table whether it holds one.
struct WrittenAddresses {
    std::vector<std::string> outside;
    std::vector<bool> table_holds;
};

WrittenAddresses AddressesWrittenAsNumbers(const fs::path& root, const std::vector<AllowedTable>& tables) {
    static const std::regex hex(R"(\b0[xX][0-9A-Fa-f]+)");
    const std::vector<Source> sources = SourcesOf(root);
    const auto names = NumberedNames(sources);
    WrittenAddresses out{{}, std::vector<bool>(tables.size(), false)};
    for (const Source& f : sources) {
        for (std::sregex_iterator h(f.text.begin(), f.text.end(), hex), end; h != end; ++h) {
            const unsigned long long v = std::stoull(h->str(), nullptr, 16);
            const auto named = names.find(v);
            if (v < 0x400000 || named == names.end()) continue;
            const size_t at = static_cast<size_t>(h->position());
            const auto& who = named->second;
            if (std::any_of(who.begin(), who.end(),
                            [&](const NumberedName& n) { return n.rel == f.rel && n.at == at; }))
                continue;
            bool allowed = false;
            for (size_t i = 0; i < tables.size(); ++i) {
                const auto [first, last] = TableSpan(f.text, tables[i]);
                if (f.rel == tables[i].file && first != std::string::npos && at >= first && at < last)
                    allowed = out.table_holds[i] = true;
            }
            if (allowed) continue;
            const long line = std::count(f.text.begin(), f.text.begin() + static_cast<long>(at), '\n') + 1;
            out.outside.push_back(f.rel + ":" + std::to_string(line) + ": " + h->str() + " is " + who[0].name + " (" +
                                  who[0].rel + ")");
        }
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
        {"frontend/pics.cpp",
         "namespace {\nconstexpr GuestAddr kTitlePicture = 0x6c1500;  // the same buffer again\n}\n"},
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

TEST(DeclaredOnce, NoDeclaredAddressOfSrcIsWrittenAsANumber) {
    const std::vector<AllowedTable> tables(std::begin(kAllowedTables), std::end(kAllowedTables));
    const WrittenAddresses found = AddressesWrittenAsNumbers(VSN_SOURCE_DIR, tables);
    for (const std::string& v : found.outside) ADD_FAILURE() << v << ": write the name";
    for (size_t i = 0; i < tables.size(); ++i)
        EXPECT_TRUE(found.table_holds[i]) << tables[i].file << " \"" << tables[i].marker
                                          << "\" writes no declared address: take it out of kAllowedTables";
}

// A small tree: each line one case; the lines the check must name.
TEST(DeclaredOnce, ANumberedAddressInASmallTreeIsNamed) {
    TempFolder t;
    const struct {
        const char* file;
        const char* text;
    } files[] = {
        {"guest/loader.h",
         "inline constexpr GuestAddr kPicture = 0x6C1500, kList = 0x6C1600u;\n"
         "inline constexpr GuestAddr kNext = kPicture + 0x10;\n"},
        {"ui/a.cpp",
         "void A() {\n"
         "    Draw(0x6C1500);               // line 2: the picture again\n"
         "    Draw(kPicture);               // by its name: fine\n"
         "    // Draw(0x6C1500); a comment: fine\n"
         "    Draw(0x6c1600u + 4);          // line 5: lower case and a suffix\n"
         "    Draw(0x6C1700);               // no name holds it: fine\n"
         "    Draw(0x3C1500);               // below guest memory: fine\n"
         "    /* Draw(0x6C1500);\n"
         "       a block comment */ Use(0x6C1600);  // line 9, after a block comment\n"
         "}\n"},
        {"world/rows.cpp",
         "constexpr Row kRows[] = {\n"
         "    {1, 0x6C1500}, {2, 0x6C1600},  // an allowed table: fine\n"
         "};\n"
         "constexpr u32 kAfter = 0x6C1500;  // line 4: past the table's end\n"},
        {"world/other.cpp", "constexpr Row kRows[] = {{1, 0x6C1500}};  // line 1: the same marker, another file\n"},
    };
    for (const auto& f : files) ASSERT_TRUE(WriteFile(t / f.file, f.text));
    const std::vector<std::string> want = {
        "ui/a.cpp:2: 0x6C1500 is kPicture (guest/loader.h)",
        "ui/a.cpp:5: 0x6c1600 is kList (guest/loader.h)",
        "ui/a.cpp:9: 0x6C1600 is kList (guest/loader.h)",
        "world/other.cpp:1: 0x6C1500 is kPicture (guest/loader.h)",
        "world/rows.cpp:4: 0x6C1500 is kPicture (guest/loader.h)",
    };
    const WrittenAddresses found = AddressesWrittenAsNumbers(t.path(), {{"world/rows.cpp", "kRows[] ="},
                                                                        {"ui/a.cpp", "kNone ="}});
    EXPECT_EQ(found.outside, want);
    EXPECT_EQ(found.table_holds, (std::vector<bool>{true, false}));
}

}  // namespace
