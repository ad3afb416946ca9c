// No id without a routine, no table entry that leads nowhere: every id of the
// id list has a registered routine, and every non-zero entry of the image's
// tables of routine ids (read from a fresh guest, at the addresses and sizes
// their owners declared) names one. The only exceptions are the two lists of
// routine_ids.h: the ids without a routine, each with its reason, and the ids
// whose routines open work is writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "support/guest_machine.h"
#include "support/id_list.h"
#include "world/door_work.h"
#include "world/game_task.h"

namespace {

constexpr auto& kAll = kAllIds;

std::string Hex(u32 v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%06X", v);
    return s;
}

bool InList(std::span<const u32> list, u32 id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// An id that may stand without a routine: one of routine_ids.h's list.
bool Excused(u32 id) { return InList(rid::kIdsWithoutRoutine, id); }

// The ids of `ids` with no registered routine and no excuse, as "Name 0x...".
std::vector<std::string> IdsWithoutRoutine(std::span<const IdName> ids) {
    std::vector<std::string> out;
    for (const IdName& e : ids)
        if (Routine_Find(e.id) == nullptr && !Excused(e.id)) out.push_back(std::string(e.name) + " " + Hex(e.id));
    return out;
}

// Every non-zero entry of the tables, read from guest memory, that is neither
// a registered routine nor an excused id, as "module table 0x... entry n:
// 0x... name".
std::vector<std::string> DeadEntries(std::span<const ImageIdTable> tables) {
    std::vector<std::string> out;
    for (const ImageIdTable& t : tables)
        for (u32 i = 0; i < t.count; ++i) {
            const u32 id = g_u32(t.addr + i * t.stride);
            if (id == 0 || Routine_Find(id) != nullptr || Excused(id)) continue;
            const char* name = Routine_IdName(id);
            out.push_back(std::string(t.module) + " table " + Hex(t.addr) + " entry " + std::to_string(i) + ": " +
                          Hex(id) + " " + (name ? name : "(no id of the list)"));
        }
    return out;
}

// A routine of the test program's own, at an id no game routine takes.
u32 Covered(u32) { return 0; }
constexpr u32 kCoveredId = 0x4DDA80;
constexpr u32 kUnwrittenId = 0x4DDA84;
const RoutineEntry kTestRoutines[] = {{kCoveredId, Covered, "Test_Covered"}};
const RoutineTableReg kTestReg("zz_test_coverage", kTestRoutines, std::size(kTestRoutines));

TEST(RoutineCoverage, EveryIdOfTheListHasARoutine) {
    for (const std::string& s : IdsWithoutRoutine(kAll)) ADD_FAILURE() << "no routine for " << s;
}

TEST(RoutineCoverage, AnIdWithoutARoutineIsNamed) {
    const IdName ids[] = {{kCoveredId, "Test_Covered"},
                          {kUnwrittenId, "Test_Unwritten"},
                          {rid::Game_Init, "Game_Init"},
                          {rid::kDuelDrawNone, "DuelDrawNone"}};
    EXPECT_EQ(IdsWithoutRoutine(ids), std::vector<std::string>{"Test_Unwritten 0x4DDA84"});
}

// The list stays short: an id whose routine landed leaves it, and it names
// ids of the id list (but the two on-purpose ids, which are not).
TEST(RoutineCoverage, TheExcusedIdsHaveNoRoutine) {
    std::set<u32> listed;
    for (const IdName& e : kAll) listed.insert(e.id);
    for (u32 id : rid::kIdsWithoutRoutine) {
        EXPECT_EQ(Routine_Find(id), nullptr) << Routine_Name(id) << " has its routine now: take it out of the list";
        if (id != rid::kDuelDrawNone && id != rid::kSub8SetupNone) {
            EXPECT_TRUE(listed.count(id)) << Hex(id);
        }
    }
}

TEST(ImageIdTables, EveryEntryNamesARoutine) {
    FreshGuest();
    ASSERT_FALSE(Image_IdTables().empty());
    for (const std::string& s : DeadEntries(Image_IdTables())) ADD_FAILURE() << s;
}

// The check reads guest memory, not the image's copy: entries written into a
// fresh guest are what it judges.
TEST(ImageIdTables, AnEntryThatLeadsNowhereIsFound) {
    FreshGuest();
    const ImageIdTable table{"fixture", 0x2000000, 4, 8};
    g_set_u32(0x2000000, kCoveredId);
    g_set_u32(0x2000008, kUnwrittenId);
    g_set_u32(0x2000010, 0);
    g_set_u32(0x2000014, kUnwrittenId);  // between two entries: not read
    g_set_u32(0x2000018, rid::kDuelDrawNone);
    EXPECT_EQ(DeadEntries(std::span(&table, 1)),
              std::vector<std::string>{"fixture table 0x2000000 entry 1: 0x4DDA84 (no id of the list)"});

    // A fake entry in a real table of the image: the game-mode table.
    const GuestAddr entry = kGameModeTable + 8 * 2 + 4;
    g_set_u32(entry, kUnwrittenId);
    const std::string expected = "world_game_task table " + Hex(kGameModeTable + 4) +
                                 " entry 2: 0x4DDA84 (no id of the list)";
    EXPECT_EQ(DeadEntries(Image_IdTables()), std::vector<std::string>{expected});
}

// A table written as plain words escapes the check: no id of the list may
// stand in the image outside a declared id table. (Values of the id range that
// name no id are data that happen to lie there.)
TEST(ImageIdTables, EveryIdInTheImageStandsInADeclaredTable) {
    std::set<GuestAddr> declared;
    for (const ImageIdTable& t : Image_IdTables())
        for (u32 i = 0; i < t.count; ++i) declared.insert(t.addr + i * t.stride);
    std::set<u32> listed{rid::kDuelDrawNone, rid::kSub8SetupNone};
    for (const IdName& e : kAll) listed.insert(e.id);
    for (const ImageChunk& c : Image_Chunks()) {
        if (c.addr < kImageFirst || c.addr > kImageLast) continue;  // the string pool holds texts
        for (u32 o = (4 - c.addr % 4) % 4; o + 4 <= c.length; o += 4) {
            u32 v = 0;
            for (int k = 0; k < 4; ++k) v |= u32{c.bytes[o + k]} << (8 * k);
            if (listed.count(v) && !declared.count(c.addr + o))
                ADD_FAILURE() << Hex(c.addr + o) << " holds " << Routine_IdName(v) << " outside a declared id table";
        }
    }
}

// The tables the game dispatches through are among the declared ones, each at
// its owner's address: spot checks of records whose ids are fields.
TEST(ImageIdTables, RecordFieldsAreDeclaredWithTheirStride) {
    auto find = [](GuestAddr a) {
        for (const ImageIdTable& t : Image_IdTables())
            if (t.addr == a) return t;
        return ImageIdTable{"", 0, 0, 0};
    };
    EXPECT_EQ(find(kGameModeTable + 4).count, kGameModeEntries);
    EXPECT_EQ(find(kGameModeTable + 4).stride, 8u);
    EXPECT_EQ(find(kDoorKinds + 0x0C).count, kDoorKindCount);
    EXPECT_EQ(find(kDoorKinds + 0x0C).stride, sizeof(DoorKind));
}

}  // namespace
