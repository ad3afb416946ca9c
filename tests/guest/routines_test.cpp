// Routine ids and calls by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "guest/routines.h"
#include "support/id_list.h"

namespace {

// Checks the id list from the support header, the routine table that registration fills, and calls
// made by id through that table. The list is tested alone first, then every table entry is matched
// back to it by id and name. Two small routines registered here give the lookup and call tests
// known targets. The death tests capture stderr inside the child and hand their verdict back as
// its exit code.
constexpr auto& kGiven = kGivenIds;
constexpr auto& kBand = kBandIds;
constexpr auto& kAll = kAllIds;

u32 Twice(u32 a) { return a * 2; }
u32 PlusOne(u32 a) { return a + 1; }

// Two routines of the test program's own, at ids no game routine takes.
constexpr u32 kTwiceId = 0x4DD100;
constexpr u32 kPlusOneId = 0x4DD200;
// The Test_ prefix exempts these entries from the comparison with the id list, which does not hold
// them.
const RoutineEntry kTestRoutines[] = {{kTwiceId, Twice, "Test_Twice"}, {kPlusOneId, PlusOne, "Test_PlusOne"}};
// Registers during static initialization, before a test runs; the array above must come first.
const RoutineTableReg kTestReg("zz_test_routines", kTestRoutines, std::size(kTestRoutines));

TEST(RoutineIds, AreUniqueAndInRange) {
    std::set<u32> ids;
    std::set<std::string> names;
    for (const IdName& e : kAll) {
        EXPECT_TRUE(ids.insert(e.id).second) << "id 0x" << std::hex << e.id << " twice";
        EXPECT_TRUE(names.insert(e.name).second) << e.name << " twice";
        EXPECT_GE(e.id, rid::kFirst) << e.name;
        EXPECT_LE(e.id, rid::kLast) << e.name;
    }
    EXPECT_FALSE(ids.count(rid::kDuelDrawNone));
    EXPECT_FALSE(ids.count(rid::kSub8SetupNone));
}

TEST(RoutineIds, BandIdsFollowEachOtherInSteps) {
    u32 next = rid::kBandFirst;
    for (const IdName& e : kBand) {
        // A null name ends the used part of the band, so entries behind it go unchecked.
        if (!e.name) break;
        EXPECT_EQ(e.id, next) << e.name;
        next += 4;
    }
    // Here next is 4 past the last used id, so all four numbers of that last step must lie within
    // the band, not just the id itself.
    EXPECT_LE(next, rid::kBandLast + 1);
}

TEST(RoutineIds, GivenIdsKeepTheirValues) {
    const IdName expected[] = {{0x4A5730, "TitleTask"},   {0x419710, "Waves_Draw"},     {0x4C2A0D, "Task_Kill"},
                               {0x4DDBD4, "Crt_qsort"},   {0x48F750, "Rand8"},          {0x46D710, "RootTask"},
                               {0x478BF0, "Input_Frame"}, {0x48D3B0, "Area9_SetTables"}};
    for (const IdName& e : expected) {
        auto it = std::find_if(std::begin(kGiven), std::end(kGiven), [&](const IdName& g) { return g.id == e.id; });
        ASSERT_NE(it, std::end(kGiven)) << e.name;
        EXPECT_STREQ(it->name, e.name);
    }
}

TEST(RoutineTable, EveryEntryHasAnIdOfTheListUnderItsName) {
    std::set<u32> seen;
    for (const RoutineEntry& r : Routine_All()) {
        EXPECT_TRUE(seen.insert(r.id).second) << r.name << " registered twice";
        EXPECT_NE(r.fn, nullptr) << r.name;
        // rfind from position 0 can match only at the start, so this is a prefix test. It comes
        // after the duplicate and null checks, which therefore cover test routines too.
        if (std::string(r.name).rfind("Test_", 0) == 0) continue;  // test programs' own routines
        auto it = std::find_if(std::begin(kAll), std::end(kAll), [&](const IdName& g) { return g.id == r.id; });
        // ASSERT rather than EXPECT, because the next line dereferences the iterator.
        ASSERT_NE(it, std::end(kAll)) << r.name;
        EXPECT_STREQ(it->name, r.name);
    }
    EXPECT_EQ(Routine_Find(rid::kDuelDrawNone), nullptr);
    EXPECT_EQ(Routine_Find(rid::kSub8SetupNone), nullptr);
}

TEST(RoutineTable, FindsExactIdsOnly) {
    EXPECT_EQ(Routine_Find(kTwiceId), &Twice);
    EXPECT_EQ(Routine_Find(kPlusOneId), &PlusOne);
    EXPECT_STREQ(Routine_Name(kTwiceId), "Test_Twice");
    std::vector<u32> ids;
    for (const RoutineEntry& r : Routine_All()) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(Routine_Find(ids.front() - 1), nullptr);
    EXPECT_EQ(Routine_Find(ids.back() + 1), nullptr);
    // For ids 4 apart the first id plus 1 must find nothing. Neighbours 1 apart are passed over,
    // since there the probe would be a registered id.
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        if (ids[i + 1] - ids[i] > 1) {
            EXPECT_EQ(Routine_Find(ids[i] + 1), nullptr) << std::hex << ids[i] + 1;
        }
    EXPECT_EQ(Routine_Find(0), nullptr);
    EXPECT_EQ(Routine_Find(0xFFFFFFFF), nullptr);
}

TEST(RoutineTable, CallRunsTheRoutine) {
    EXPECT_EQ(RoutineCall(kTwiceId, 21), 42u);
    // The sum wraps around in 32 bits: 0xFFFFFFFF + 1 gives 0.
    EXPECT_EQ(RoutineCall(kPlusOneId, 0xFFFFFFFF), 0u);
}

// Counts the missing-routine lines a block of calls prints, in a child process
// so that the process-wide list of reported ids starts empty.
int LinesOf(const std::string& s, const std::string& prefix) {
    int n = 0;
    size_t pos = 0;
    while ((pos = s.find(prefix, pos)) != std::string::npos) {
        ++n;
        // Steps past the match so that it is not counted again; an empty prefix would never
        // advance and loop for ever.
        pos += prefix.size();
    }
    return n;
}

TEST(RoutineTableDeathTest, OneMissingIdCalledOften) {
    // The empty pattern matches whatever the child prints, so the exit code alone decides. A
    // missing routine must return 0 on each call, which keeps sum at 0.
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            u32 sum = 0;
            for (int i = 0; i < 1000; ++i) sum += RoutineCall(0x4DD000, 7);
            const std::string err = testing::internal::GetCapturedStderr();
            const bool exact = err == "not rewritten yet: handler 0x4DD000 (skipped)\n";
            _exit(exact && sum == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The 64th id is 0x4DD300 + 4 * 63 = 0x4DD3FC. The second round must add no lines, neither for
// reported ids nor for the six over the limit. The child exits with the line count, or 255 if the
// cut falls elsewhere.
TEST(RoutineTableDeathTest, SeventyMissingIdsPrintSixtyFour) {
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            for (int round = 0; round < 2; ++round)
                for (u32 k = 0; k < 70; ++k) RoutineCall(0x4DD300 + 4 * k, 0);
            const std::string err = testing::internal::GetCapturedStderr();
            const bool last_in = err.find("handler 0x4DD3FC ") != std::string::npos;    // the 64th
            const bool first_out = err.find("handler 0x4DD400 ") != std::string::npos;  // the 65th
            _exit(last_in && !first_out ? LinesOf(err, "not rewritten yet: ") : 255);
        },
        ::testing::ExitedWithCode(64), "");
}

// Reports by name are also made once, and their text has no "handler" before the name.
TEST(RoutineTableDeathTest, StubReportsByNameOnce) {
    EXPECT_EXIT(
        {
            testing::internal::CaptureStderr();
            Routine_ReportMissing("Snd_Something");
            Routine_ReportMissing("Snd_Something");
            const std::string err = testing::internal::GetCapturedStderr();
            _exit(err == "not rewritten yet: Snd_Something (skipped)\n" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
