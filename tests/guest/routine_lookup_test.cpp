// The routine lookup against the sorted search it replaced: the same answer
// for every registered id, for ids around and between them, and for an id
// listed twice.
#include "guest/routine_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "guest/routines.h"

namespace {

// The sorted search: entry numbers ordered by id, ties by entry number, and
// the lowest position whose id is not below the wanted one.
class SortedSearch {
   public:
    explicit SortedSearch(std::span<const RoutineEntry> entries) : entries_(entries) {
        for (size_t i = 0; i < entries.size(); ++i) order_.push_back(i);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](size_t a, size_t b) { return entries_[a].id < entries_[b].id; });
    }
    const RoutineEntry* Find(u32 id) const {
        const auto it = std::lower_bound(order_.begin(), order_.end(), id,
                                         [&](size_t e, u32 v) { return entries_[e].id < v; });
        return it != order_.end() && entries_[*it].id == id ? &entries_[*it] : nullptr;
    }

   private:
    std::span<const RoutineEntry> entries_;
    std::vector<size_t> order_;
};

// Every registered id, the ids just around each and between neighbours, and
// the table of ids no routine has.
std::vector<u32> Probes(std::span<const RoutineEntry> entries) {
    std::vector<u32> ids{0, 1, 0x418800, 0x401000, 0x4DDBD4, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    std::vector<u32> sorted;
    for (const RoutineEntry& e : entries) sorted.push_back(e.id);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        ids.push_back(sorted[i]);
        ids.push_back(sorted[i] - 1);
        ids.push_back(sorted[i] + 1);
        if (i + 1 < sorted.size()) ids.push_back(sorted[i] + (sorted[i + 1] - sorted[i]) / 2);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

u32 A(u32 v) { return v; }
u32 B(u32 v) { return v + 1; }
u32 C(u32 v) { return v + 2; }

TEST(RoutineLookup, TheRoutineTableGivesTheSortedSearchsAnswerForEveryId) {
    const std::span<const RoutineEntry> all = Routine_All();
    ASSERT_FALSE(all.empty());
    const SortedSearch old(all);
    const RoutineLookup lookup(all);
    size_t differ = 0, found = 0;
    for (const u32 id : Probes(all)) {
        const RoutineEntry* want = old.Find(id);
        differ += lookup.Find(id) != want;
        differ += lookup.FindFn(id) != (want != nullptr ? want->fn : nullptr);
        differ += lookup.SlotFn(id) != (want != nullptr ? want->fn : nullptr);
        differ += Routine_Find(id) != (want != nullptr ? want->fn : nullptr);
        differ += Routine_Name(id) != (want != nullptr ? want->name : nullptr);
        found += want != nullptr;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(found, all.size());
    EXPECT_EQ(Routine_Find(0x418800), nullptr) << "the id without a routine";
}

// An id listed twice gives its first entry; lists whose ids collide in the
// hash (a multiple of the slot count apart) and an id 0 entry are found too.
TEST(RoutineLookup, AnIdListedTwiceGivesItsFirstEntryAndCollidingIdsAreAllFound) {
    std::vector<RoutineEntry> list = {{0x4C4000, A, "first"},
                                      {0x4C4004, B, "other"},
                                      {0x4C4000, C, "second"},
                                      {0, C, "zero"}};
    for (u32 k = 1; k <= 40; ++k) list.push_back({0x4C4000 + k * 0x10000, (k & 1) ? A : B, "spread"});
    for (u32 k = 1; k <= 40; ++k) list.push_back({0x4C4000 + k * 4096 * 4, (k & 1) ? B : C, "near"});
    for (u32 k = 0; k < 2800; ++k) list.push_back({0x401000 + 4 * k, (k % 3) ? A : C, "band"});  // the game's size
    const SortedSearch old(list);
    const RoutineLookup lookup(list);
    EXPECT_EQ(lookup.Find(0x4C4000), &list[0]);
    EXPECT_EQ(lookup.FindFn(0x4C4000), &A);
    EXPECT_EQ(lookup.Find(0), &list[3]);
    for (const u32 id : Probes(list)) {
        const RoutineEntry* want = old.Find(id);
        EXPECT_EQ(lookup.Find(id), want) << std::hex << id;
        EXPECT_EQ(lookup.FindFn(id), want != nullptr ? want->fn : nullptr) << std::hex << id;
        EXPECT_EQ(lookup.SlotFn(id), want != nullptr ? want->fn : nullptr) << std::hex << id;
    }

    const RoutineLookup empty(std::span<const RoutineEntry>{});
    EXPECT_EQ(empty.Find(0), nullptr);
    EXPECT_EQ(empty.FindFn(0x4C4000), nullptr);
}

}  // namespace
