// The data image: chunks stay inside their regions, never overlap, and load
// to their addresses with the gaps between them zero.
#include <gtest/gtest.h>

#include <algorithm>

#include "guest/data_image.h"
#include "support/guest_machine.h"

namespace {

// Checks the chunks of start-up data twice over, as a list of addresses and bytes and as they lie
// in guest memory. The list tests walk a copy sorted by address, so overlaps and gaps show up by
// comparing each chunk with its next neighbour. Tests that read guest memory call FreshGuest
// first, while the pool test builds a small image of its own and needs no guest.
std::vector<ImageChunk> SortedChunks() {
    std::vector<ImageChunk> c = Image_Chunks();
    std::sort(c.begin(), c.end(), [](const ImageChunk& a, const ImageChunk& b) { return a.addr < b.addr; });
    return c;
}

TEST(DataImage, ChunksLieInTheImageOrThePoolAndDoNotOverlap) {
    const auto chunks = SortedChunks();
    ASSERT_FALSE(chunks.empty());
    for (size_t i = 0; i < chunks.size(); ++i) {
        const ImageChunk& c = chunks[i];
        // Widened before the addition, so the sum cannot wrap to a small value and pass the range
        // checks below.
        const u64 end = u64{c.addr} + c.length;  // one past
        EXPECT_GT(c.length, 0u) << std::hex << c.addr;
        const bool in_image = c.addr >= kImageFirst && end <= u64{kImageLast} + 1;
        const bool in_pool = c.addr >= kPoolFirst && end <= kPoolEnd;
        // The geometry registers start with their depth scale set.
        const bool in_geometry_registers = c.addr >= 0x87B370 && end <= 0x87B710;
        EXPECT_TRUE(in_image || in_pool || in_geometry_registers)
            << "chunk at 0x" << std::hex << c.addr << " length " << c.length;
        if (i + 1 < chunks.size()) {
            EXPECT_LE(end, chunks[i + 1].addr)
                << "chunks at 0x" << std::hex << c.addr << " and 0x" << chunks[i + 1].addr;
        }
    }
}

TEST(DataImage, LoadsEveryChunkAndLeavesGapsZero) {
    FreshGuest();
    const auto chunks = SortedChunks();
    for (const ImageChunk& c : chunks)
        for (u32 k = 0; k < c.length; ++k) ASSERT_EQ(g_u8(c.addr + k), c.bytes[k]) << std::hex << c.addr + k;
    // The bytes just outside each chunk are zero unless another chunk is there.
    for (size_t i = 0; i < chunks.size(); ++i) {
        const GuestAddr after = chunks[i].addr + chunks[i].length;
        // Where two chunks touch there is no gap: the byte at `after` is the next chunk's first
        // and may hold any value.
        if (i + 1 < chunks.size() && chunks[i + 1].addr == after) continue;
        EXPECT_EQ(g_u8(after), 0) << std::hex << after;
    }
    EXPECT_EQ(g_u8(kImageFirst - 1), 0);
    EXPECT_EQ(g_u8(kImageLast + 1), 0);
}

TEST(DataImage, EndNodeIsAnEmptyLink) {
    FreshGuest();
    EXPECT_EQ(g_u32(0x73C04C), 0xFFFFFFFFu);
}

TEST(DataImage, PoolStringsAreSharedAndTerminated) {
    ImageBuilder b;
    const GuestAddr a = b.pool_string("movie");
    const GuestAddr c = b.pool_string("data");
    EXPECT_EQ(b.pool_string("movie"), a);
    EXPECT_EQ(a, kPoolFirst);
    // Five letters and a terminator take 6 bytes, and the next string follows with no padding.
    EXPECT_EQ(c, kPoolFirst + 6);
    const auto chunks = b.chunks();
    // Three calls give two chunks, because the repeated "movie" adds none.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].length, 6u);
    EXPECT_EQ(chunks[0].bytes[5], 0);
}

}  // namespace
