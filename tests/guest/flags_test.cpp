// The game flags: the FlagGroupTable, bits across word and group boundaries,
// and the input-off side effect.
#include <gtest/gtest.h>

#include <vector>

#include "guest/flags.h"
#include "guest/memory.h"
#include "support/guest_machine.h"

namespace {

using Flags = GuestTest;

struct Group {
    u32 offset;  // from GameState
    u32 bits;
};
// Where every group lives, as the game lays it out.
constexpr Group kGroups[kFlagGroups] = {{0x934, 32},  {0xB14, 32},   {0xB1C, 64},   {0xB18, 32},
                                        {0x1278, 64}, {0x1280, 128}, {0x1290, 256}, {0xB24, 32},
                                        {0x12B0, 64}, {0x12B8, 128}, {0xB28, 256},  {0x1210, 128}};

constexpr GuestAddr kGameStateEnd = 0x87F320;
constexpr GuestAddr kPadWords[] = {0x87DC00, 0x87DC08, 0x87DC94, 0x87DDFC};

std::vector<u8> GameStateBytes() {
    std::vector<u8> v(kGameStateEnd - kGameState);
    g_read(kGameState, v.data(), static_cast<u32>(v.size()));
    return v;
}

TEST_F(Flags, GroupTableIsInTheImage) {
    for (u32 g = 0; g < kFlagGroups; ++g) {
        const FlagGroup& e = g_ref<FlagGroup>(kFlagGroupTable + 8 * g);
        EXPECT_EQ(e.bits, kGameState + kGroups[g].offset) << g;
        EXPECT_EQ(e.count, kGroups[g].bits) << g;
    }
    EXPECT_EQ(g_ref<FlagGroup>(kFlagGroupTable).bits, 0x87E754u);
    EXPECT_EQ(g_ref<FlagGroup>(kFlagGroupTable + 8 * 6).bits, 0x87F0B0u);
}

// Setting one flag changes exactly its own bit of GameState, at the first,
// word-crossing and last bits of every group; clearing restores the bytes.
TEST_F(Flags, EachFlagIsItsOwnBitOfGameState) {
    const std::vector<u8> before = GameStateBytes();
    for (u32 g = 0; g < kFlagGroups; ++g) {
        const u32 last = kGroups[g].bits - 1;
        for (u32 b : {0u, 31u, kGroups[g].bits > 32 ? 32u : 1u, last}) {
            Flag_Set(g, b, 1);
            std::vector<u8> after = GameStateBytes();
            const u32 byte = kGroups[g].offset + b / 8;
            EXPECT_EQ(after[byte], before[byte] | (1u << (b % 8))) << g << "," << b;
            after[byte] = before[byte];
            EXPECT_EQ(after, before) << "flag (" << g << "," << b << ") touched another byte";
            EXPECT_EQ(Flag_Check(g, b), 1u) << g << "," << b;
            for (u32 h = 0; h < kFlagGroups; ++h) {
                if (h != g) {
                    EXPECT_EQ(Flag_Check(h, 0) + Flag_Check(h, kGroups[h].bits - 1), 0u) << g << " " << h;
                }
            }
            Flag_Set(g, b, 0);
            EXPECT_EQ(GameStateBytes(), before) << g << "," << b;
            EXPECT_EQ(Flag_Check(g, b), 0u);
        }
    }
}

TEST_F(Flags, AnyNonzeroValueSetsAndOthersStay) {
    Flag_Set(2, 34, 0x100);
    Flag_Set(2, 35, 1);
    EXPECT_EQ(g_u32(kGameState + 0xB1C + 4), 0xCu);
    Flag_Set(2, 34, 0);
    EXPECT_EQ(g_u32(kGameState + 0xB1C + 4), 0x8u);
    EXPECT_EQ(Flag_Check(2, 34), 0u);
    EXPECT_EQ(Flag_Check(2, 35), 1u);
    EXPECT_EQ(Flag_Check(2, 3), 0u);  // same bit of the other word
}

TEST_F(Flags, InputOffZeroesThePadWordsAtOnce) {
    struct Case {
        u32 g, b, v;
        bool zeroes;
    };
    const Case cases[] = {{1, 0, 1, true},  {1, 0, 7, true},  {1, 0, 0, false},
                          {1, 1, 1, false}, {0, 0, 1, false}, {2, 0, 1, false}};
    for (const Case& c : cases) {
        FreshGuest();
        for (GuestAddr a : kPadWords) g_set_u16(a, 0x1234);
        g_set_u16(0x87DC02, 0x5555);  // neighbours stay
        g_set_u16(0x87DC92, 0x6666);
        g_set_u16(0x87DE0A, 0x7777);
        Flag_Set(c.g, c.b, c.v);
        for (GuestAddr a : kPadWords) EXPECT_EQ(g_u16(a), c.zeroes ? 0 : 0x1234) << c.g << "," << c.b << "=" << c.v;
        EXPECT_EQ(g_u16(0x87DC02), 0x5555);
        EXPECT_EQ(g_u16(0x87DC92), 0x6666);
        EXPECT_EQ(g_u16(0x87DE0A), 0x7777);
    }
}

TEST_F(Flags, BitsWorkOnAnyArray) {
    constexpr GuestAddr kArray = 0x87E974;  // a creature bit word, as the creatures use it
    Bits_Set(kArray, 0, 1);
    Bits_Set(kArray, 37, 1);
    Bits_Set(kArray, 63, 2);
    EXPECT_EQ(g_u32(kArray), 1u);
    EXPECT_EQ(g_u32(kArray + 4), 0x80000020u);
    EXPECT_EQ(Bits_Check(kArray, 37), 1u);
    EXPECT_EQ(Bits_Check(kArray, 63), 1u);
    EXPECT_EQ(Bits_Check(kArray, 5), 0u);
    Bits_Set(kArray, 63, 0);
    EXPECT_EQ(g_u32(kArray + 4), 0x20u);
    // Unaligned arrays are fine: the words are read byte by byte.
    Bits_Set(0x600001, 8, 1);
    EXPECT_EQ(g_u8(0x600002), 1);
    EXPECT_EQ(Bits_Check(0x600001, 8), 1u);
}

}  // namespace
