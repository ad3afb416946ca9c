// The item stock: the start stocks slot by slot, the list operations as a
// table of lists before and after, and the merge against a model.
#include "world/item_stock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <random>
#include <vector>

#include "guest/memory.h"
#include "guest/routines.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/guest_machine.h"

namespace {

// Two lists of 12-byte slots inside the progress block, 20 for weapons and 6 for recovery. The
// tests need the recovery list to follow the weapon list directly: a fill of 12 * 26 bytes from
// kWeapons has to cover both.
constexpr GuestAddr kWeapons = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons);
constexpr GuestAddr kRecovery = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery);
constexpr GuestAddr kList = 0x6B0000;  // free guest memory for the list cases
constexpr GuestAddr kDest = 0x6B1000;

// An expected used slot. The used byte and the use count are left out because Filled supplies them
// as 1 and 0.
struct S {
    u8 id;
    i16 count, max;
};
using Row = std::vector<S>;

// Neighbouring bytes differ (index 0 gives 0xA5, index 1 gives 0xA8), so a byte that was moved,
// zeroed or left alone can be told apart. The index counts from the start of the fill, not from
// the guest address, and a check must use the same origin.
u8 Pattern(u32 i) { return static_cast<u8>(0xA5 ^ (i * 13)); }

void FillPattern(GuestAddr a, u32 n) {
    for (u32 i = 0; i < n; ++i) g_set_u8(a + i, Pattern(i));
}

// The 12 bytes a filled slot holds.
std::vector<u8> Filled(const S& s) {
    // Slot layout: used byte at 0, item id at 1, a 16-bit field at 2, the 32-bit use count at 4,
    // then count at 8 and maximum at 10. A stock slot is expected with the field at 2 and the use
    // count both zero.
    InventorySlot slot{1, s.id, 0, 0, s.count, s.max};
    std::vector<u8> b(12);
    std::memcpy(b.data(), &slot, 12);
    return b;
}

std::vector<u8> Read(GuestAddr a, u32 n) {
    std::vector<u8> b(n);
    g_read(a, b.data(), n);
    return b;
}

// Every slot of a list: the row's slots, then zeros.
void ExpectList(GuestAddr list, u32 slots, const Row& row) {
    // Slots past the end of the row must read as 12 zero bytes. After a pattern fill this fails
    // for a routine that writes its own items but leaves the rest of the list as it was.
    for (u32 i = 0; i < slots; ++i) {
        const std::vector<u8> want = i < row.size() ? Filled(row[i]) : std::vector<u8>(12, 0);
        EXPECT_EQ(Read(list + 12 * i, 12), want) << "slot " << i;
    }
}

class ItemStock : public GuestTest {};

TEST_F(ItemStock, StoryStockByDifficulty) {
    const struct {
        u8 difficulty;
        Row weapons, recovery;
    } cases[] = {
        {0,
         {{1, 200, 200},
          {2, 200, 200},
          {6, 1000, 1000},
          {10, 9999, 9999},
          {17, 9999, 9999},
          {18, 9999, 9999},
          {21, 9999, 9999}},
         {{27, 3, 5}, {28, 3, 5}, {29, 3, 5}}},
        {1,
         {{1, 100, 100}, {2, 100, 100}, {10, 200, 200}, {17, 9999, 9999}, {18, 9999, 9999}, {21, 9999, 9999}},
         {{26, 1, 2}, {27, 1, 2}, {28, 1, 2}, {30, 1, 2}}},
        {2,
         {{1, 100, 100}, {2, 100, 100}, {10, 100, 100}, {17, 9999, 9999}, {18, 9999, 9999}, {21, 9999, 9999}},
         {{26, 1, 1}, {27, 1, 1}, {28, 1, 1}, {30, 1, 1}}},
        {3, {}, {}},  // no row: both lists empty, the flag set all the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.difficulty));
        FreshGuest();
        // Covers 20 + 6 slots, 312 bytes, and 4 bytes more. With the lists full of non-zero data,
        // the empty slots checked below must have been cleared by Game_InitStock itself, and the
        // extra bytes show a write past the end.
        FillPattern(kWeapons, 12 * 26 + 4);
        Gs().progress.difficulty = c.difficulty;
        RoutineCall(rid::Game_InitStock, 0);
        ExpectList(kWeapons, 20, c.weapons);
        ExpectList(kRecovery, 6, c.recovery);
        // Offset 72 from kRecovery is offset 312 from kWeapons, where the fill began, hence
        // Pattern(12 * 26).
        EXPECT_EQ(g_u8(kRecovery + 72), Pattern(12 * 26)) << "the byte after the lists";
        EXPECT_EQ(Flag_Check(kFlagStoryStock), 1u);
    }
}

TEST_F(ItemStock, ExtraModeStockByCharacter) {
    const Row full = {{26, 2, 2}, {27, 2, 2}, {28, 1, 2}};
    const Row one = {{31, 1, 2}};
    const struct {
        u8 character;
        Row weapons, recovery;
    } cases[] = {
        {0, {{6, 9999, 9999}, {7, 300, 300}, {18, 9999, 9999}, {22, 20, 20}}, full},
        {1, {{1, 9999, 9999}, {3, 5, 5}, {17, 9999, 9999}, {19, 10, 10}, {22, 10, 10}}, full},
        {2, {}, {}},
        {3, {}, {{27, 2, 2}, {28, 1, 2}}},
        {4, {}, one},
        {5, {{4, 9999, 9999}, {22, 20, 20}, {19, 10, 10}}, full},
        {6, {{5, 9999, 9999}, {9, 20, 20}, {22, 10, 10}}, full},
        {7, {}, one},
        {8, {}, one},
        {9, {}, one},
        {10, {}, one},
        {11, {}, one},
        {12, {}, one},
        {13, {}, {}},  // above 12: both lists empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        FreshGuest();
        FillPattern(kWeapons, 12 * 26);
        Gs().progress.character = c.character;
        RoutineCall(rid::Game_ModeStock, 0);
        ExpectList(kWeapons, 20, c.weapons);
        ExpectList(kRecovery, 6, c.recovery);
        // Unlike Game_InitStock, which sets this flag even for a difficulty without a row,
        // Game_ModeStock must leave it clear for each character.
        EXPECT_EQ(Flag_Check(kFlagStoryStock), 0u);
    }
}

TEST_F(ItemStock, FillKeepsTheSlotsAfterIt) {
    FillPattern(kList, 12 * 8);
    // Six ids and six count/maximum pairs are passed, though four may be used. The spare entries 9
    // and 10 would show up in slots 4 and 5 if the routine read too far.
    const u8 ids[6] = {5, 6, 7, 8, 9, 10};
    const i16 pairs[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Stock_Fill4(kList, ids, pairs);
    ExpectList(kList, 4, {{5, 1, 2}, {6, 3, 4}, {7, 5, 6}, {8, 7, 8}});
    // Four slots take 48 bytes. From there on the pattern must be intact, so the routine neither
    // clears nor terminates the list behind its last slot.
    for (u32 i = 48; i < 96; ++i) ASSERT_EQ(g_u8(kList + i), Pattern(i)) << i;
}

// ---- the list operations -----------------------------------------------------------

// A slot of a case: id 0 is a free slot (all zero); a used slot carries its
// index in the use count so moved slots can be told apart.
struct C {
    u8 used, id;
    i16 count, max;
};

void Put(GuestAddr list, const std::vector<C>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        // The use count is 100 plus the index, so the item put in slot 2 carries 102 wherever it
        // is moved later.
        InventorySlot s{slots[i].used,  slots[i].id, 0, static_cast<i32>(slots[i].used ? 100 + i : 0),
                        slots[i].count, slots[i].max};
        // A free slot is written as zeros throughout, whatever id or counts the case gave it.
        if (!slots[i].used) s = InventorySlot{};
        g_ref<InventorySlot>(list + 12 * static_cast<u32>(i)) = s;
    }
}

std::vector<C> Get(GuestAddr list, size_t n) {
    std::vector<C> out;
    for (u32 i = 0; i < n; ++i) {
        const InventorySlot& s = g_ref<InventorySlot>(list + 12 * i);
        out.push_back(C{s.used, s.item, s.count, s.maximum});
    }
    return out;
}

// Compares just the four fields C holds. The use count and the 16-bit field at offset 2 are not
// seen here, which is why a separate test checks that compaction carries them along.
bool operator==(const C& a, const C& b) {
    return a.used == b.used && a.id == b.id && a.count == b.count && a.max == b.max;
}
// Lets gtest print a readable list on a mismatch. The int casts matter: a u8 would be streamed as
// a character.
std::ostream& operator<<(std::ostream& o, const C& c) {
    return o << "{" << int(c.used) << "," << int(c.id) << "," << c.count << "/" << c.max << "}";
}

constexpr C F{0, 0, 0, 0};

TEST_F(ItemStock, ListOperations) {
    enum Op { Compact, FindFree, FindRoom, CountUsed };
    const struct {
        const char* what;
        Op op;
        // The slot count handed to the operation, which may be smaller than the list in before.
        // The slots beyond it are there to show that they are neither searched nor moved.
        u32 count, id;
        // An empty after means the list must come out unchanged, which is how the search and count
        // cases also prove that they do not write.
        std::vector<C> before, after;
        // The searches return a slot index, or 255 when nothing fits. FindRoom takes the lowest
        // index that is either free or a stack of the id below its maximum: with 26 at 1/2 and
        // then 27 at 1/2, a search for 27 gives 1.
        u32 result;
    } cases[] = {
        {"gap at slot 0", Compact, 4, 0, {F, {1, 5, 1, 1}, F, {1, 6, 2, 2}}, {{1, 5, 1, 1}, {1, 6, 2, 2}, F, F}, 0},
        {"gaps keep the order",
         Compact,
         6,
         0,
         {{1, 1, 1, 1}, F, F, {1, 2, 1, 1}, F, {1, 3, 1, 1}},
         {{1, 1, 1, 1}, {1, 2, 1, 1}, {1, 3, 1, 1}, F, F, F},
         0},
        {"a used byte other than 1 is used", Compact, 3, 0, {F, {7, 4, 1, 1}, F}, {{7, 4, 1, 1}, F, F}, 0},
        {"count 1 does nothing", Compact, 1, 0, {F, {1, 5, 1, 1}}, {F, {1, 5, 1, 1}}, 0},
        {"count 0 does nothing", Compact, 0, 0, {F, {1, 5, 1, 1}}, {F, {1, 5, 1, 1}}, 0},
        {"only the first count slots", Compact, 2, 0, {F, F, {1, 5, 1, 1}}, {F, F, {1, 5, 1, 1}}, 0},
        {"first free", FindFree, 4, 0, {{1, 1, 1, 1}, {1, 2, 1, 1}, F, F}, {}, 2},
        {"none free", FindFree, 2, 0, {{1, 1, 1, 1}, {1, 2, 1, 1}, F}, {}, 255},
        {"free with count 0", FindFree, 0, 0, {F}, {}, 255},
        {"room in a stack", FindRoom, 3, 27, {{1, 26, 1, 2}, {1, 27, 1, 2}, F}, {}, 1},
        {"a full stack has no room", FindRoom, 3, 27, {{1, 27, 2, 2}, {1, 26, 1, 2}, F}, {}, 2},
        {"a free slot before the stack wins", FindRoom, 3, 27, {F, {1, 27, 1, 2}, F}, {}, 0},
        {"no room", FindRoom, 2, 27, {{1, 27, 2, 2}, {1, 28, 1, 2}}, {}, 255},
        {"room with count 0", FindRoom, 0, 27, {F}, {}, 255},
        {"counted used", CountUsed, 5, 0, {{1, 1, 1, 1}, F, {2, 3, 1, 1}, F, {1, 5, 1, 1}, {1, 6, 1, 1}}, {}, 3},
        {"count used of count 0", CountUsed, 0, 0, {{1, 1, 1, 1}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_fill(kList, 0, 12 * 8);
        Put(kList, c.before);
        u32 result = 0;
        switch (c.op) {
            // Compact's return value is not looked at, so result stays 0 and its cases list 0.
            case Compact: Item_Compact(kList, c.count); break;
            case FindFree: result = Item_FindFree(kList, c.count); break;
            case FindRoom: result = Item_FindRoom(kList, c.count, c.id); break;
            case CountUsed: result = Item_CountUsed(kList, c.count); break;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Get(kList, c.before.size()), c.after.empty() ? c.before : c.after);
    }
}

// The compacted slot moves whole (its use count too) and leaves zeros.
TEST_F(ItemStock, CompactMovesTwelveBytesAndZeroesTheSource) {
    g_fill(kList, 0, 12 * 3);
    Put(kList, {F, F, {1, 9, 4, 8}});
    // Marks the otherwise zero field at offset 2 of slot 2. A compaction that copied the known
    // fields one by one could lose it.
    g_set_i16(kList + 24 + 2, 0x1234);
    Item_Compact(kList, 3);
    EXPECT_EQ(g_u32(kList + 4), 102u);
    EXPECT_EQ(g_u16(kList + 2), 0x1234);
    EXPECT_EQ(Read(kList + 24, 12), std::vector<u8>(12, 0));
}

// Each case is a single call of Item_Merge. Slots with room each take one unit from the last slot
// of the same id, and then the list is compacted. With 27 at 1/5, 3/5 and 2/5, the last stack
// gives one unit to each of the others, reaches 0 and disappears, leaving 2/5 and 4/5. In the
// signed case -3 is below 2 and takes a unit; read unsigned it would be 65533 and count as full.
TEST_F(ItemStock, MergeSteps) {
    const struct {
        const char* what;
        std::vector<C> before, after;
    } cases[] = {
        {"two of 1/2 make one full slot; later slots move up",
         {{1, 27, 1, 2}, {1, 27, 1, 2}, {1, 28, 1, 2}, F, F, F},
         {{1, 27, 2, 2}, {1, 28, 1, 2}, F, F, F, F}},
        {"the donor is the last slot of the id; emptied, it goes",
         {{1, 27, 1, 5}, {1, 27, 3, 5}, {1, 26, 1, 1}, {1, 27, 2, 5}, F, F},
         {{1, 27, 2, 5}, {1, 27, 4, 5}, {1, 26, 1, 1}, F, F, F}},
        {"a full slot takes nothing",
         {{1, 27, 2, 2}, {1, 27, 1, 2}, F, F, F, F},
         {{1, 27, 2, 2}, {1, 27, 1, 2}, F, F, F, F}},
        {"slot 5 gives but never takes", {F, F, F, F, {1, 29, 1, 3}, {1, 29, 1, 3}}, {{1, 29, 2, 3}, F, F, F, F, F}},
        {"counts compare signed",
         {{1, 27, -3, 2}, {1, 27, 5, 9}, F, F, F, F},
         {{1, 27, -2, 2}, {1, 27, 4, 9}, F, F, F, F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_fill(kRecovery, 0, 72);
        Put(kRecovery, c.before);
        RoutineCall(rid::Item_Merge, 0);
        EXPECT_EQ(Get(kRecovery, 6), c.after);
    }
}

// Random recovery lists merged until nothing changes keep the units of each
// id, and every stack of an id but its last is full.
TEST_F(ItemStock, MergeToTheEndKeepsUnitsAndFillsStacks) {
    // The fixed seed gives the same 300 lists on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(46);
    for (int round = 0; round < 300; ++round) {
        std::vector<C> slots(6, F);
        const i16 max_of[3] = {2, 3, 5};
        std::map<u8, i32> units;
        for (auto& s : slots) {
            if (rng() % 4 == 0) continue;
            const u32 k = rng() % 3;
            const i16 max = max_of[k];
            // Ids 26, 27 and 28 have maximums 2, 3 and 5. Counts run from 1 to the maximum, so a
            // used slot never starts empty or overfull.
            s = C{1, static_cast<u8>(26 + k), static_cast<i16>(1 + rng() % max), max};
            units[s.id] += s.count;
        }
        g_fill(kRecovery, 0, 72);
        Put(kRecovery, slots);
        std::vector<C> now = Get(kRecovery, 6), prev;
        // prev starts empty, so the first pass runs. The loop ends once a call changes nothing,
        // and the limit of 100 keeps a merge that never settles from hanging the test; the
        // assertion after it then reports the round.
        for (int step = 0; step < 100 && now != prev; ++step) {
            prev = now;
            RoutineCall(rid::Item_Merge, 0);
            now = Get(kRecovery, 6);
        }
        ASSERT_EQ(now, prev) << "round " << round;
        std::map<u8, i32> after;
        std::map<u8, int> last;
        for (int i = 0; i < 6; ++i) {
            if (!now[i].used) continue;
            after[now[i].id] += now[i].count;
            last[now[i].id] = i;
        }
        // Comparing the whole maps also catches an id that vanished or appeared, not just a wrong
        // total.
        ASSERT_EQ(after, units) << "round " << round;
        for (int i = 0; i < 6; ++i) {
            // The last stack of an id may be part full, since it is the one that gives units away.
            if (!now[i].used || i == last[now[i].id]) continue;
            ASSERT_EQ(now[i].count, now[i].max) << "round " << round;
        }
    }
}

TEST_F(ItemStock, FlagRanges) {
    // The bits sit on the range edges: 31 is just below the first range, 79 and 80 lie on either
    // side of the border, and 127 is the last bit before 128.
    for (u32 b : {31u, 32u, 40u, 79u, 80u, 100u, 127u}) Flag_Set(kFlagGroupItems, b, 1);
    const struct {
        u32 first, end, max;
        u32 count;
        std::vector<u8> list;
    } cases[] = {
        {32, 80, 0, 3, {32, 40, 79}},     // key items; max 0 lists the whole range
        {80, 128, 0, 3, {80, 100, 127}},  // documents
        {32, 128, 1, 6, {32}},            // max 1: one byte
        {32, 128, 4, 6, {32, 40, 79, 80}},
        {33, 79, 0, 1, {40}},  // end is not in the range
        {80, 80, 0, 0, {}},    // first >= end
        {100, 90, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.end << " max " << c.max);
        // The count ignores max. For 32 to 128 it is 6 even in the cases where the list is cut to
        // 1 or 4 entries.
        EXPECT_EQ(Flag_CountRange(c.first, c.end), c.count);
        g_fill(kDest, 0xEE, 64);
        Flag_ListRange(c.first, c.end, c.max, kDest);
        std::vector<u8> want = c.list;
        // The byte after the list must still be the 0xEE fill, so the list gets no terminator and
        // max is not exceeded. For an empty range this means that nothing is written.
        want.push_back(0xEE);
        EXPECT_EQ(Read(kDest, static_cast<u32>(want.size())), want);
    }
}

}  // namespace
