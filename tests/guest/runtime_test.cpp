// Random generators, formatting into guest strings and the guest sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "guest/heap.h"
#include "guest/runtime.h"
#include "support/guest_machine.h"

namespace {

using Runtime = GuestTest;

// ---- random generators ------------------------------------------------------

TEST(HostRand, IsTheRuntimeGenerator) {
    Host_SRand(1);
    EXPECT_EQ(Host_Rand(), 41u);
    EXPECT_EQ(Host_Rand(), 18467u);
    EXPECT_EQ(Host_Rand(), 6334u);
    EXPECT_EQ(Host_Rand(), 26500u);
    Host_SRand(1);
    EXPECT_EQ(Host_Rand(), 41u);
}

TEST_F(Runtime, Rand8KnownSteps) {
    struct Case {
        u16 state;
        u32 result;
    };
    const Case cases[] = {
        {0x0000, 0x00101},                     // 3 x 0 repeats the state: 0x101 is added
        {0x0001, 0x00102},                     // 3 with low byte 1 + 0: repeats too
        {0x0100, 0x00303}, {0x0055, 0x00156},  // the last small state that repeats
        {0x1234, 0x0366A},                     // t = 0x369C: low byte 0x34 + 0x36
        {0xFFFF, 0x2FFFE},                     // the result keeps the bits of 3 x s above 16
    };
    for (const Case& c : cases) {
        g_set_u16(kRand8State, c.state);
        EXPECT_EQ(Rand8(), c.result) << std::hex << c.state;
        EXPECT_EQ(g_u16(kRand8State), static_cast<u16>(c.result)) << std::hex << c.state;
    }
    EXPECT_EQ(g_u16(kRand8State + 2), 0u);  // the state is a 16-bit word
}

// Every state: the new state is (t & 0xFF00) | ((s + (t >> 8)) & 0xFF) with
// t = 3 x s, plus 0x101 when that equals s, and the result carries t's upper bits.
TEST_F(Runtime, Rand8EveryState) {
    for (u32 s = 0; s < 0x10000; ++s) {
        const u32 t = 3 * s;
        const u32 step = (t & 0xFF00) | ((s + (t >> 8)) & 0xFF);
        const u32 state = step == s ? (step + 0x101) & 0xFFFF : step;
        g_set_u16(kRand8State, static_cast<u16>(s));
        const u32 r = Rand8();
        ASSERT_EQ(g_u16(kRand8State), state) << s;
        ASSERT_EQ(r, (t & 0xFFFF0000) + step + (step == s ? 0x101 : 0)) << s;
    }
}

TEST_F(Runtime, Rand8ByRoutineId) {
    g_set_u16(kRand8State, 0);
    EXPECT_EQ(RoutineCall(rid::Rand8, 1234), 0x101u);
    EXPECT_EQ(RoutineCall(rid::Rand8, 0), 0x304u);
}

// ---- formatting ------------------------------------------------------------

constexpr GuestAddr kFmt = 0x600100;
constexpr GuestAddr kText = 0x600400;
constexpr GuestAddr kDst = 0x600800;

void PutString(GuestAddr a, const std::string& s) { g_write(a, s.c_str(), static_cast<u32>(s.size() + 1)); }

std::string GuestText(GuestAddr a) { return reinterpret_cast<const char*>(g_ptr(a)); }

// Integer conversions agree with the host's snprintf on 32-bit values.
TEST_F(Runtime, SprintfIntegersAsTheRuntime) {
    struct Case {
        const char* fmt;
        u32 a, b, c;
    };
    const Case cases[] = {
        {"%d", 0xFFFFFFFB, 0, 0},    {"%02d:%02d:%02d", 1, 2, 59},
        {"SAVE%02u.DAT", 7, 0, 0},   {"%x %X %o", 255, 0xABCDEF, 8},
        {"%-6d|%+d|% d", 42, 5, 3},  {"%#x %#o", 255, 8, 0},
        {"%5.3d", 7, 0, 0},          {"%u", 0xFFFFFFFF, 0, 0},
        {"no conversions", 1, 2, 3}, {"100%%", 0, 0, 0},
        {"%c%c%c", 'a', 'b', 0x163}, {"%i", 0x7FFFFFFF, 0, 0},
        {"%08X", 0xBEEF, 0, 0},
    };
    for (const Case& c : cases) {
        PutString(kFmt, c.fmt);
        char want[128];
        const int n = std::snprintf(want, sizeof want, c.fmt, static_cast<int>(c.a), static_cast<int>(c.b),
                                    static_cast<int>(c.c));
        EXPECT_EQ(Guest_Sprintf(kDst, kFmt, c.a, c.b, c.c), static_cast<u32>(n)) << c.fmt;
        EXPECT_EQ(GuestText(kDst), want) << c.fmt;
    }
}

TEST_F(Runtime, SprintfGuestRules) {
    struct Case {
        const char* fmt;
        u32 a, b;
        const char* want;
    };
    PutString(kText, "abcdef");
    const Case cases[] = {
        {"%hd %hu", 0x18000, 0x18000, "-32768 32768"},  // short conversions cut to 16 bits
        {"%hhd", 0x1FF, 0, "-1"},
        {"%ld %li", 0x80000000, 12, "-2147483648 12"},  // long is 32 bits on the guest
        {"%*d|", 4, 7, "   7|"},                        // the width comes from the arguments
        {"%-*d|", 3, 7, "7  |"},
        {"%*d", 0xFFFFFFFD, 9, "9  "},  // a negative width left-aligns
        {"%.*s", 3, kText, "abc"},
        {"[%s]", kText, 0, "[abcdef]"},
        {"[%8.2s]", kText, 0, "[      ab]"},
        {"%s", 0, 0, "(null)"},
        {"%p", 0x6C1500, 0, "006C1500"},
        {"%I64d", 0xFFFFFFFF, 0x7FFFFFFF, "9223372036854775807"},
        {"%lld", 5, 0, "5"},
        {"a%nb%d", kDst, 3, "ab3"},  // %n stores nothing
        {"%y%d", 4, 0, "%y4"},       // not a conversion: kept as text
        {"tail %", 0, 0, "tail %"},
        {"%5", 0, 0, "%5"},
    };
    for (const Case& c : cases) {
        PutString(kFmt, c.fmt);
        EXPECT_EQ(Guest_Sprintf(kDst, kFmt, c.a, c.b, 0), std::strlen(c.want)) << c.fmt;
        EXPECT_EQ(GuestText(kDst), c.want) << c.fmt;
    }
}

TEST_F(Runtime, Sprintf1PassesAStringOrAnInteger) {
    PutString(kText, "DATA");
    PutString(kFmt, "movie\\%s.dat");
    EXPECT_EQ(Guest_Sprintf1(kDst, kFmt, kText), 14u);
    EXPECT_EQ(GuestText(kDst), "movie\\DATA.dat");
    PutString(kFmt, "%03d");
    EXPECT_EQ(Guest_Sprintf1(kDst, kFmt, 5), 3u);
    EXPECT_EQ(GuestText(kDst), "005");
    // Formatting onto its own source reads the source first.
    PutString(kFmt, "%s!");
    EXPECT_EQ(Guest_Sprintf1(kText, kFmt, kText), 5u);
    EXPECT_EQ(GuestText(kText), "DATA!");
}

TEST_F(Runtime, SprintfNeverPassesTheEndOfGuestMemory) {
    // A string without a terminator before the end of guest memory stops there.
    g_write(kGuestEnd - 3, "xyz", 3);
    PutString(kFmt, "<%s>");
    EXPECT_EQ(Guest_Sprintf1(kDst, kFmt, kGuestEnd - 3), 5u);
    EXPECT_EQ(GuestText(kDst), "<xyz>");
    // Output near the end is cut so that its terminator is the last byte.
    PutString(kFmt, "%d");
    EXPECT_EQ(Guest_Sprintf1(kGuestEnd - 4, kFmt, 123456), 3u);
    EXPECT_EQ(g_u8(kGuestEnd - 2), '3');
    EXPECT_EQ(g_u8(kGuestEnd - 1), 0);
    // A format running into the end of guest memory is read up to it.
    g_write(kGuestEnd - 2, "ok", 2);
    EXPECT_EQ(Guest_Sprintf(kDst, kGuestEnd - 2), 2u);
    EXPECT_EQ(GuestText(kDst), "ok");
    // Nothing is written outside guest memory.
    EXPECT_EQ(Guest_Sprintf(0, kFmt, 1), 0u);
    EXPECT_EQ(Guest_Sprintf(kGuestEnd, kFmt, 1), 0u);
}

// ---- sorting -----------------------------------------------------------------

// Comparators of this test program, at ids no game routine takes.
constexpr u32 kByKeyId = 0x4DDA00;
constexpr u32 kNoRoutineId = 0x4DDA40;
constexpr GuestAddr kArray = 0x600000;

// Every comparison the guest sort makes: element offsets from the array and the
// scratch depth while the comparator runs.
struct Call {
    u32 a, b;
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;
std::vector<u8> g_second_keys;  // the key of the second element of every comparison
u32 g_depth_in_compare = 0;

// Orders by the first byte of an element: small keys make many ties.
i32 ByKey(GuestAddr a, GuestAddr b) {
    g_calls.push_back({a - kArray, b - kArray});
    g_second_keys.push_back(g_u8(b));
    g_depth_in_compare = Scratch_Depth();
    return i32{g_u8(a)} - i32{g_u8(b)};
}
const RoutineEntry kSortRoutines[] = {{kByKeyId, Crt_Comparator<ByKey>, "Test_ByKey"}};
const RoutineTableReg kSortReg("zz_test_sort", kSortRoutines, std::size(kSortRoutines));

// The runtime library's quicksort, ported straight to host memory, recording
// its comparisons the same way.
struct PortSort {
    u8* base;
    size_t width;
    bool equal_only;
    std::vector<Call> calls;

    int Cmp(const u8* a, const u8* b) {
        calls.push_back({static_cast<u32>(a - base), static_cast<u32>(b - base)});
        return equal_only ? 0 : int{*a} - int{*b};
    }
    void Swap(u8* a, u8* b) {
        if (a != b)
            for (size_t k = 0; k < width; ++k) std::swap(a[k], b[k]);
    }
    void ShortSort(u8* lo, u8* hi) {
        while (hi > lo) {
            u8* max = lo;
            for (u8* p = lo + width; p <= hi; p += width)
                if (Cmp(p, max) > 0) max = p;
            Swap(max, hi);
            hi -= width;
        }
    }
    void Sort(size_t num) {
        if (num < 2 || width == 0) return;
        u8 *lostk[32], *histk[32];
        int stkptr = 0;
        u8* lo = base;
        u8* hi = base + width * (num - 1);
    recurse:
        const size_t size = static_cast<size_t>(hi - lo) / width + 1;
        if (size <= 8) {
            ShortSort(lo, hi);
        } else {
            Swap(lo + (size / 2) * width, lo);
            u8* loguy = lo;
            u8* higuy = hi + width;
            for (;;) {
                do loguy += width;
                while (loguy <= hi && Cmp(loguy, lo) <= 0);
                do higuy -= width;
                while (higuy > lo && Cmp(higuy, lo) >= 0);
                if (higuy < loguy) break;
                Swap(loguy, higuy);
            }
            Swap(lo, higuy);
            if (higuy - 1 - lo >= hi - loguy) {
                if (lo + width < higuy) {
                    lostk[stkptr] = lo;
                    histk[stkptr] = higuy - width;
                    ++stkptr;
                }
                if (loguy < hi) {
                    lo = loguy;
                    goto recurse;
                }
            } else {
                if (loguy < hi) {
                    lostk[stkptr] = loguy;
                    histk[stkptr] = hi;
                    ++stkptr;
                }
                if (lo + width < higuy) {
                    hi = higuy - width;
                    goto recurse;
                }
            }
        }
        --stkptr;
        if (stkptr >= 0) {
            lo = lostk[stkptr];
            hi = histk[stkptr];
            goto recurse;
        }
    }
};

// Random elements: a key of 0..keys-1 in the first byte, the element's
// original position in the rest, so that the order of ties shows.
std::vector<u8> RandomElements(std::mt19937& rng, u32 count, u32 width, u32 keys) {
    std::vector<u8> v(size_t{count} * width);
    for (u32 i = 0; i < count; ++i) {
        v[size_t{i} * width] = static_cast<u8>(rng() % keys);
        for (u32 k = 1; k < width; ++k) v[size_t{i} * width + k] = static_cast<u8>(i >> (8 * ((k - 1) % 4)));
    }
    return v;
}

// Sorts the same elements in guest memory and with the port; both must end
// in the same order after the same comparisons.
void ExpectSameAsPort(const std::vector<u8>& elems, u32 count, u32 width, u32 cmp_id) {
    std::vector<u8> guest(elems.size() + 1);  // never empty: no null buffers
    std::copy(elems.begin(), elems.end(), guest.begin());
    g_write(kArray, guest.data(), static_cast<u32>(guest.size()));
    g_calls.clear();
    Crt_qsort(kArray, count, width, cmp_id);
    g_read(kArray, guest.data(), static_cast<u32>(guest.size()));
    guest.pop_back();

    std::vector<u8> host = elems;
    PortSort port{host.data(), width, cmp_id != kByKeyId, {}};
    port.Sort(count);
    ASSERT_EQ(guest, host) << count << " x " << width;
    if (cmp_id == kByKeyId) {
        ASSERT_EQ(g_calls, port.calls) << count << " x " << width;
    }
}

TEST_F(Runtime, QsortMatchesTheRuntimeOnManyTies) {
    std::mt19937 rng(2024);
    const u32 widths[] = {1, 3, 4, 8, 12};
    for (int trial = 0; trial < 400; ++trial) {
        const u32 width = widths[trial % 5];
        const u32 count = trial < 40 ? static_cast<u32>(trial) : rng() % 600;
        const u32 keys = 1 + rng() % (trial % 3 == 0 ? 3 : 40);
        ExpectSameAsPort(RandomElements(rng, count, width, keys), count, width, kByKeyId);
    }
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(Runtime, QsortOfSortedReversedAndEqualRuns) {
    for (u32 count : {9u, 100u, 1000u}) {
        std::vector<u8> up(count * 4), down(count * 4), same(count * 4, 7);
        for (u32 i = 0; i < count; ++i) {
            up[i * 4] = static_cast<u8>(i * 251 / count);
            down[i * 4] = static_cast<u8>(255 - i * 251 / count);
            up[i * 4 + 1] = down[i * 4 + 1] = same[i * 4 + 1] = static_cast<u8>(i);
        }
        ExpectSameAsPort(up, count, 4, kByKeyId);
        ExpectSameAsPort(down, count, 4, kByKeyId);
        ExpectSameAsPort(same, count, 4, kByKeyId);
    }
}

TEST_F(Runtime, QsortOfEightIsASelectionSortAndOfNineAPartition) {
    for (u32 count : {8u, 9u}) {
        std::vector<u8> v(count * 2);
        for (u32 i = 0; i < count; ++i) v[i * 2] = v[i * 2 + 1] = static_cast<u8>(count - i);
        g_write(kArray, v.data(), count * 2);
        g_calls.clear();
        g_second_keys.clear();
        Crt_qsort(kArray, count, 2, kByKeyId);
        for (u32 i = 0; i < count; ++i) EXPECT_EQ(g_u8(kArray + 2 * i), i + 1) << count;
        ASSERT_FALSE(g_calls.empty());
        // Both start with element 1 against element 0, but the partition has
        // first swapped the middle element (key 5 of 9..1) to the front.
        EXPECT_EQ(g_calls[0], (Call{2, 0}));
        EXPECT_EQ(g_second_keys[0], count == 8 ? 8 : 5);
        if (count == 8) {
            EXPECT_EQ(g_calls.size(), 28u);  // 7 + 6 + ... + 1
        }
    }
}

TEST_F(Runtime, QsortHandsTheComparatorAPairOnTheScratchStack) {
    const u8 v[] = {3, 1, 2};
    g_write(kArray, v, 3);
    Scratch_Alloc(20);
    Crt_qsort(kArray, 3, 1, kByKeyId);
    EXPECT_EQ(g_depth_in_compare, 28u);
    EXPECT_EQ(Scratch_Depth(), 20u);
    EXPECT_EQ(g_u8(kArray), 1);
    EXPECT_EQ(g_u8(kArray + 2), 3);
    Scratch_Free(20);
}

TEST_F(Runtime, QsortWithoutAComparatorRoutineComparesEqualSilently) {
    std::mt19937 rng(7);
    testing::internal::CaptureStderr();
    for (u32 count : {2u, 8u, 9u, 57u, 300u})
        ExpectSameAsPort(RandomElements(rng, count, 4, 50), count, 4, kNoRoutineId);
    ExpectSameAsPort(RandomElements(rng, 40, 4, 50), 40, 4, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(Runtime, QsortOfFewerThanTwoOrSizeZeroDoesNothing) {
    const u8 v[] = {9, 8, 7};
    g_write(kArray, v, 3);
    g_calls.clear();
    Crt_qsort(kArray, 0, 1, kByKeyId);
    Crt_qsort(kArray, 1, 1, kByKeyId);
    Crt_qsort(kArray, 3, 0, kByKeyId);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_u8(kArray), 9);
    EXPECT_EQ(g_u8(kArray + 2), 7);
}

}  // namespace
