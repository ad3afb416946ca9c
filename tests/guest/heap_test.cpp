// The guest heap (first fit, splits, lazy merges, exhaustion, the log) and the
// scratch stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "guest/heap.h"
#include "guest/memory.h"
#include "support/guest_machine.h"

namespace {

// Drives the guest heap and the scratch stack through their calls, then reads the raw header words
// in guest memory to check what each call left there. A block is a 4-byte header followed by its
// data; bit 0 of the header marks it in use and the rest is its size, so the next header is found
// by adding 4 and the size. Most cases start from an empty heap, where the first block's data sits
// at kHeapFirst + 4. The log switch and file number are put back after each test so that one
// test's settings do not reach the next.
class Heap : public GuestTest {
   protected:
    void TearDown() override {
        Heap_SetLog(false);
        Heap_SetFileNumber(0);
    }
};

u32 HeaderOf(GuestAddr data) { return g_u32(data - 4); }

// Walks the header chain from the start; fails unless it tiles the area exactly.
std::vector<std::pair<GuestAddr, u32>> Chain() {
    std::vector<std::pair<GuestAddr, u32>> blocks;
    // The position is kept in 64 bits so that a damaged, huge size cannot wrap it back below
    // kHeapEnd. Each step moves at least 4 bytes, even over a block of size 0, so the walk ends.
    u64 h = kHeapFirst;
    while (h < kHeapEnd) {
        const u32 header = g_u32(static_cast<GuestAddr>(h));
        blocks.emplace_back(static_cast<GuestAddr>(h), header);
        h += 4 + (header & ~1u);
    }
    EXPECT_EQ(h, kHeapEnd) << "the header chain does not end at the end of the heap";
    return blocks;
}

TEST_F(Heap, SizesAreRoundedToSixteen) {
    struct Case {
        u32 n, size;
    };
    // A request of 0 stays 0 and still takes a block, which is only a header. For 17 the size is
    // 32, the header reads 33, and the peak is 36 because it counts the header too.
    const Case cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {100, 112}, {65536, 65536}};
    for (const Case& c : cases) {
        FreshGuest();
        const GuestAddr a = Crt_malloc(c.n);
        EXPECT_EQ(a, kHeapFirst + 4) << c.n;
        EXPECT_EQ(HeaderOf(a), c.size | 1) << c.n;
        // The rest of the area follows as one free block.
        EXPECT_EQ(g_u32(a + c.size), kHeapFirstHeader - c.size - 4) << c.n;
        EXPECT_EQ(Crt_HeapPeak(), c.size + 4) << c.n;
    }
}

TEST_F(Heap, BlocksFollowEachOtherAndFreeingOnlyClearsTheBit) {
    const GuestAddr a = Crt_malloc(1), b = Crt_malloc(20), c = Crt_malloc(0);
    EXPECT_EQ(b, a + 16 + 4);
    EXPECT_EQ(c, b + 32 + 4);
    Crt_free(b);
    EXPECT_EQ(HeaderOf(b), 32u);
    EXPECT_EQ(HeaderOf(a), 16u | 1);
    // The peak is 60 here: 16 + 4 for a, 32 + 4 for b and the bare header of c, whose data address
    // is also its end.
    EXPECT_EQ(Crt_HeapPeak(), c - kHeapFirst);  // freeing never lowers the peak
    EXPECT_EQ(Crt_malloc(32), b);               // first fit takes the hole again
}

TEST_F(Heap, NeighboursFreedTogetherMergeAtTheNextScanThatReachesThem) {
    const GuestAddr a = Crt_malloc(16), b = Crt_malloc(16), c = Crt_malloc(16);
    Crt_free(a);
    Crt_free(b);
    EXPECT_EQ(HeaderOf(a), 16u);  // not merged yet
    EXPECT_EQ(HeaderOf(b), 16u);
    // 16 + 4 + 16 = 36 bytes: too small to split for 32, handed out whole.
    EXPECT_EQ(Crt_malloc(32), a);
    EXPECT_EQ(HeaderOf(a), 36u | 1);
    EXPECT_EQ(HeaderOf(c), 16u | 1);
}

TEST_F(Heap, TooSmallAMergedBlockIsSkippedButStaysMerged) {
    const GuestAddr a = Crt_malloc(16), b = Crt_malloc(16), c = Crt_malloc(16);
    Crt_free(a);
    Crt_free(b);
    // The scan joins a and b into 36 bytes on its way, finds that less than 48, and goes on past
    // c. The join is not undone, so the header of a now covers both blocks.
    const GuestAddr d = Crt_malloc(48);
    EXPECT_EQ(d, c + 16 + 4);
    EXPECT_EQ(HeaderOf(a), 36u);
}

TEST_F(Heap, SplitsOnlyWithThirtyTwoSpareBytes) {
    struct Case {
        u32 hole, want;
        bool split;
    };
    // The spare is the hole minus the wanted size, before the new header is paid for. With 64 and
    // 32 it is exactly 32, so the block splits and leaves 64 - 32 - 4 = 28 free bytes; with 48 and
    // 32 it is 16, and the caller gets all 48.
    const Case cases[] = {{48, 32, false}, {64, 32, true}, {80, 32, true}, {32, 0, true}, {16, 0, false}};
    for (const Case& c : cases) {
        FreshGuest();
        const GuestAddr hole = Crt_malloc(c.hole);
        Crt_malloc(16);  // keeps the hole from merging with the rest
        Crt_free(hole);
        ASSERT_EQ(Crt_malloc(c.want), hole) << c.hole << " " << c.want;
        if (c.split) {
            EXPECT_EQ(HeaderOf(hole), c.want | 1) << c.hole;
            EXPECT_EQ(g_u32(hole + c.want), c.hole - c.want - 4) << c.hole;
        } else {
            EXPECT_EQ(HeaderOf(hole), c.hole | 1) << c.hole;
        }
        Chain();
    }
}

TEST_F(Heap, ExhaustionReportsEveryFailingCall) {
    testing::internal::CaptureStderr();
    // One byte more than the largest block rounds up to 0x2000000, the 33554432 in the first
    // message. The messages give the rounded size, not the requested one.
    EXPECT_EQ(Crt_malloc(kHeapFirstHeader + 1), 0u);
    const GuestAddr all = Crt_malloc(kHeapFirstHeader - 12);  // rounds to 0x1FFFFF0: the whole area
    EXPECT_EQ(Crt_malloc(1), 0u);
    EXPECT_EQ(Crt_malloc(0xFFFFFFFF), 0u);  // its rounded size does not wrap to a small block
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Crt_malloc: out of heap (33554432 bytes)\n"
              "Crt_malloc: out of heap (16 bytes)\n"
              "Crt_malloc: out of heap (4294967296 bytes)\n");
    EXPECT_EQ(all, kHeapFirst + 4);
    EXPECT_EQ(HeaderOf(all), kHeapFirstHeader | 1);
    EXPECT_EQ(Crt_HeapPeak(), kHeapEnd - kHeapFirst);
    Crt_free(all);
    EXPECT_EQ(Crt_malloc(1), all);
}

TEST_F(Heap, LastFreeBlockFitsExactlyAtTheEnd) {
    const GuestAddr a = Crt_malloc(0x1000000);
    const u32 rest = kHeapEnd - (a + 0x1000000) - 4;  // 8 bytes above a multiple of 16
    // The request is 8 bytes short of the free block, too little to split off, so b gets those
    // bytes as well and ends at kHeapEnd. After that not even a request of 0 succeeds, since its
    // header has no room.
    const GuestAddr b = Crt_malloc(rest & ~15u);
    EXPECT_EQ(b, a + 0x1000000 + 4);
    EXPECT_EQ(HeaderOf(b), rest | 1);
    EXPECT_EQ(b + rest, kHeapEnd);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Crt_malloc(0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Crt_malloc: out of heap (0 bytes)\n");
}

std::string IgnoredLine(GuestAddr a) {
    char line[80];
    std::snprintf(line, sizeof line, "Crt_free: 0x%08X is not a heap block (ignored)\n", a);
    return line;
}

TEST_F(Heap, FreeOfAnythingButALiveBlockIsIgnoredWithALine) {
    testing::internal::CaptureStderr();
    // Freeing 0 is silent, which is why the expected text starts with the line for the second
    // call.
    Crt_free(0);
    Crt_free(kHeapFirst + 4);  // before the first allocation
    const GuestAddr a = Crt_malloc(64);
    const GuestAddr b = Crt_malloc(64);
    // These are an address inside a block, a header's own address, an odd address, one outside the
    // heap, the heap's end and one near the top of the address space. None may change a header.
    const GuestAddr bad[] = {a + 16, a - 4, a + 1, 0x600000, kHeapEnd, 0xFFFFFFF0};
    for (GuestAddr x : bad) Crt_free(x);
    Crt_free(b);
    Crt_free(b);  // twice
    const std::string err = testing::internal::GetCapturedStderr();
    std::string want = IgnoredLine(kHeapFirst + 4);
    for (GuestAddr x : bad) want += IgnoredLine(x);
    want += IgnoredLine(b);
    EXPECT_EQ(err, want);
    EXPECT_EQ(HeaderOf(a), 64u | 1);
    EXPECT_EQ(HeaderOf(b), 64u);
}

TEST_F(Heap, OnlyLiveBlocksAreBlocks) {
    EXPECT_FALSE(Crt_IsBlock(kHeapFirst + 4));  // before the first allocation
    const GuestAddr a = Crt_malloc(100);
    const GuestAddr b = Crt_malloc(0);
    EXPECT_TRUE(Crt_IsBlock(a));
    EXPECT_EQ(Crt_BlockSize(a), 112u);
    EXPECT_TRUE(Crt_IsBlock(b));
    EXPECT_EQ(Crt_BlockSize(b), 0u);
    for (GuestAddr x : {a + 16, a - 4, a + 1, 0u, 0x600000u, kHeapEnd, 0xFFFFFFF0u}) {
        EXPECT_FALSE(Crt_IsBlock(x)) << x;
        EXPECT_EQ(Crt_BlockSize(x), 0u) << x;
    }
    Crt_free(a);
    EXPECT_FALSE(Crt_IsBlock(a));
    EXPECT_EQ(Crt_BlockSize(a), 0u);
}

TEST_F(Heap, LogNamesLargeBlocksOnly) {
    Heap_SetLog(true);
    Heap_SetFileNumber(42);
    testing::internal::CaptureStderr();
    const GuestAddr small = Crt_malloc(65520);  // rounds to 65520: not logged
    const GuestAddr big = Crt_malloc(65521);    // rounds to 65536
    Heap_SetFileNumber(7);
    const GuestAddr huge = Crt_malloc(3 << 20);
    Crt_free(small);
    Crt_free(big);
    Crt_free(huge);
    const std::string err = testing::internal::GetCapturedStderr();
    // Offsets are those of the data, cut down to whole KB: big starts at 4 + 65520 + 4 = 65528
    // bytes, which prints as 63. The file number is the one set when the block was allocated, and
    // the lines for frees carry none.
    EXPECT_EQ(err,
              "heap: 64 KB at +63 KB (file 42)\n"
              "heap: 3072 KB at +127 KB (file 7)\n"
              "heap: free 64 KB at +63 KB\n"
              "heap: free 3072 KB at +127 KB\n");
}

TEST_F(Heap, LogIsSilentWhenOff) {
    testing::internal::CaptureStderr();
    Crt_free(Crt_malloc(1 << 20));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Random allocations and frees: the header chain always tiles the area, live
// blocks keep their contents, and every block has at least what was asked.
TEST_F(Heap, RandomUseKeepsTheChainAndTheContents) {
    std::mt19937 rng(12345);
    struct Live {
        GuestAddr a;
        u32 n;
        u8 fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            // A quarter of the requests go up to 69999 bytes and the others stay below 300, so
            // large holes get split by small blocks. A size of 0 can come up too.
            const u32 n = rng() % 4 == 0 ? rng() % 70000 : rng() % 300;
            const GuestAddr a = Crt_malloc(n);
            ASSERT_NE(a, 0u);
            ASSERT_GE(HeaderOf(a) & ~1u, n);
            const u8 fill = static_cast<u8>(rng());
            g_fill(a, fill, n);
            live.push_back({a, n, fill});
        } else {
            const size_t k = rng() % live.size();
            const Live& l = live[k];
            for (u32 i = 0; i < l.n; i += 7) ASSERT_EQ(g_u8(l.a + i), l.fill) << "block at " << l.a;
            Crt_free(l.a);
            live.erase(live.begin() + static_cast<long>(k));
        }
    }
    for (const Live& l : live)
        for (u32 i = 0; i < l.n; i += 7) ASSERT_EQ(g_u8(l.a + i), l.fill);
    u32 in_use = 0;
    for (const auto& [h, header] : Chain()) in_use += header & 1;
    EXPECT_EQ(in_use, live.size());
}

TEST_F(Heap, ScratchStackGrowsDownInWords) {
    EXPECT_EQ(Scratch_Alloc(5), kScratchTop - 8);
    // Sizes round up to 4, so 5 takes 8 bytes and this call ends at 12. A free rounds the same way
    // and must be given the size that was allocated, in reverse order.
    EXPECT_EQ(Scratch_Alloc(4), kScratchTop - 12);
    EXPECT_EQ(Scratch_Alloc(0), kScratchTop - 12);
    EXPECT_EQ(Scratch_Depth(), 12u);
    Scratch_Free(0);
    Scratch_Free(4);
    EXPECT_EQ(Scratch_Depth(), 8u);
    Scratch_Free(5);
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(Heap, ScratchStackMayUseItsWholeRegionSilently) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Scratch_Alloc(kScratchTop - kScratchBottom), kScratchBottom);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

#ifdef NDEBUG
TEST_F(Heap, ScratchOverflowIsReportedOnce) {
    testing::internal::CaptureStderr();
    Scratch_Alloc(kScratchTop - kScratchBottom);
    EXPECT_EQ(Scratch_Alloc(4), kScratchBottom - 4);
    Scratch_Alloc(4);
    // The region holds 28672 bytes, so the first 4 past it make 28676. The third call goes further
    // over and adds no second line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Scratch_Alloc: scratch stack overflow (28676 bytes in use)\n");
}
#else
TEST_F(Heap, ScratchOverflowStopsADebugBuild) {
    Scratch_Alloc(kScratchTop - kScratchBottom);
    // The death test runs the call in a child process, so the overflow does not touch the scratch
    // stack of this one.
    EXPECT_DEATH(Scratch_Alloc(4), "scratch stack overflow \\(28676 bytes in use\\)");
}
#endif

}  // namespace
