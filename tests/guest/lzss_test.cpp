// LZSS decoding: the format's examples, round trips with the greedy encoder of
// the test support, and the bounds of the output region.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "guest/lzss.h"
#include "guest/memory.h"
#include "support/data_files.h"
#include "support/guest_machine.h"

namespace {

// Packed bytes are put into guest memory at kSrc, decoded to another guest address, and judged by
// the returned ok and end and by the bytes read back. Hand-written packets pin the format down on
// their own, because a round trip through LzssEncode would also pass if encoder and decoder shared
// a mistake. The bounds tests give Lzss_DecodeInto an explicit output region or rely on the limits
// of guest memory.
constexpr GuestAddr kSrc = 0x1000000;
// Lies 8 MiB above kSrc, far more than the largest packed input here, so output cannot overwrite
// input still to be read.
constexpr GuestAddr kDst = 0x1800000;

// The explicit length keeps zero bytes in the result; a string built from the pointer alone would
// end at the first one.
std::string Read(GuestAddr a, u32 n) { return std::string(reinterpret_cast<const char*>(g_ptr(a)), n); }
void Put(GuestAddr a, const std::string& s) { g_write(a, s.data(), static_cast<u32>(s.size())); }

// Decodes packed bytes placed at kSrc into kDst.
LzssResult Decode(const std::string& packed, GuestAddr dst = kDst) {
    Put(kSrc, packed);
    return Lzss_Decode(dst, kSrc, static_cast<u32>(packed.size()));
}

std::string RandomBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Text-like data with repeats at many distances, runs of every short period,
// and stretches of noise.
std::string MixedBytes(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        switch (rng() % 4) {
            case 0: s += RandomBytes(rng() % 40, rng()); break;
            case 1: {
                const size_t period = 1 + rng() % 20;
                const std::string unit = RandomBytes(period, rng());
                // Starts at a random phase and walks the unit backwards; the run of up to 59 bytes
                // still repeats every period bytes.
                for (size_t k = rng() % 60; k > 0; --k) s += unit[k % period];
                break;
            }
            case 2:
                if (s.size() > 10) {
                    // With more than 10 bytes present the modulus is at least 10, never zero. The
                    // copy starts 1 to 5000 bytes before the end, and substr shortens it when too
                    // few bytes follow.
                    const size_t from = s.size() - 1 - rng() % std::min<size_t>(s.size() - 1, 5000);
                    s += s.substr(from, rng() % 30);
                }
                break;
            default: s += "the loader reads the whole file in one go; ";
        }
    }
    s.resize(n);
    return s;
}

class LzssTest : public GuestTest {};

TEST_F(LzssTest, OneLiteralAndADistanceOneReferenceMakeEighteenCopies) {
    // Flag bits are used from the lowest up: bit 0 set means a literal, bit 1 clear a reference.
    // The pair 01 F0 is distance 1 with high nibble 15, and the count is that nibble plus 2, so 17
    // copies follow the one literal.
    const std::string packed = {'\x01', 'Q', '\x01', '\xF0'};
    const LzssResult r = Decode(packed);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.end, kDst + 18);
    EXPECT_EQ(Read(kDst, 19), std::string(18, 'Q') + '\0');
}

TEST_F(LzssTest, GreedyEncoderWritesThatExampleForEighteenEqualBytes) {
    EXPECT_EQ(LzssEncode(std::string(18, 'Q')), std::string({'\x01', 'Q', '\x01', '\xF0'}));
}

TEST_F(LzssTest, RoundTripsRandomRepetitiveAndMixedData) {
    const std::string cases[] = {"",
                                 "x",
                                 RandomBytes(100000, 1),
                                 std::string(70000, '\0'),
                                 MixedBytes(300000, 2),
                                 MixedBytes(5000, 3) + RandomBytes(3, 4)};
    for (const std::string& data : cases) {
        const std::string packed = LzssEncode(data);
        // The extra 16 bytes leave a marker straight after the output, even when data is empty.
        g_fill(kDst, 0xEE, static_cast<u32>(data.size()) + 16);
        const LzssResult r = Decode(packed);
        ASSERT_TRUE(r.ok) << data.size();
        EXPECT_EQ(r.end, kDst + data.size());
        EXPECT_TRUE(Read(kDst, static_cast<u32>(data.size())) == data) << data.size();
        EXPECT_EQ(g_u8(kDst + static_cast<u32>(data.size())), 0xEE) << "wrote past its output";
    }
}

TEST_F(LzssTest, RepetitiveDataPacksSmall) {
    // One literal and 1000 references of at most 17 bytes cover the input: 2001 bytes plus 126
    // flag bytes make 2127, close under the limit.
    EXPECT_LT(LzssEncode(std::string(17000, 'a')).size(), 2200u);
    EXPECT_LT(LzssEncode(MixedBytes(100000, 5)).size(), 80000u);
}

TEST_F(LzssTest, DistanceZeroLeavesTheBytesAtTheOutputPosition) {
    Put(kDst, "abcdefg");
    // A reference of count 5 at distance 0, then the literal 'Z'.
    const LzssResult r = Decode({'\x02', '\x00', '\x30', 'Z'});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.end, kDst + 6);
    EXPECT_EQ(Read(kDst, 7), "abcdeZg");
}

TEST_F(LzssTest, DecodingEndsWhenThePackedLengthIsReached) {
    // Length 3 ends after the flag byte and two literals, before a third.
    Put(kSrc, {'\xFF', 'a', 'b', 'c'});
    g_fill(kDst, '.', 4);
    LzssResult r = Lzss_Decode(kDst, kSrc, 3);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(Read(kDst, 4), "ab..");
    // A reference cut by the length after its first byte is not copied.
    Put(kSrc, {'\x01', 'a', '\x01', '\xF0'});
    g_fill(kDst, '.', 4);
    r = Lzss_Decode(kDst, kSrc, 3);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.end, kDst + 1);
    EXPECT_EQ(Read(kDst, 4), "a...");
}

TEST_F(LzssTest, NothingIsWrittenPastTheRegion) {
    const std::string data = MixedBytes(4000, 6);
    const std::string packed = LzssEncode(data);
    Put(kSrc, packed);
    g_fill(kDst, 0xEE, 4000);
    const LzssResult r = Lzss_DecodeInto(kDst, kSrc, static_cast<u32>(packed.size()), kDst, kDst + 1000);
    EXPECT_FALSE(r.ok);
    // Output may stop short of the bound when the next item does not fit, so end has only an upper
    // limit and the prefix up to it is compared.
    EXPECT_LE(r.end, kDst + 1000);
    EXPECT_TRUE(Read(kDst, r.end - kDst) == data.substr(0, r.end - kDst));
    for (u32 k = 1000; k < 4000; ++k) ASSERT_EQ(g_u8(kDst + k), 0xEE) << k;
}

TEST_F(LzssTest, OutputMayEndExactlyAtTheRegionEnd) {
    const std::string data = MixedBytes(3000, 7);
    const std::string packed = LzssEncode(data);
    Put(kSrc, packed);
    const LzssResult r = Lzss_DecodeInto(kDst, kSrc, static_cast<u32>(packed.size()), kDst, kDst + 3000);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.end, kDst + 3000);
}

TEST_F(LzssTest, TheOutputStopsAtTheEndOfGuestMemory) {
    const GuestAddr near_end = kGuestEnd - 8;
    const LzssResult r = Decode(LzssEncode(std::string(40, 'z')), near_end);
    EXPECT_FALSE(r.ok);
    EXPECT_LE(r.end, kGuestEnd);
}

TEST_F(LzssTest, AReferenceBeforeGuestMemoryIsRefused) {
    // At 2 bytes into guest memory, a reference 5 back would read below it.
    g_fill(kGuestLow, 0x11, 8);
    // Distance 5 with count 1 + 2 = 3 puts the first source byte 3 below kGuestLow.
    const LzssResult r = Decode({'\x00', '\x05', '\x10'}, kGuestLow + 2);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.end, kGuestLow + 2);
    EXPECT_EQ(g_u8(kGuestLow + 2), 0x11);
    // Below the output region but inside guest memory is fine.
    g_fill(kDst - 4, 'r', 4);
    const LzssResult ok = Lzss_DecodeInto(kDst, kSrc, 0, kDst, kDst + 100);
    EXPECT_TRUE(ok.ok);
    // Distance 4 with count 2 + 2 = 4 copies exactly the four 'r' bytes; the region start does not
    // limit where a reference reads.
    Put(kSrc, {'\x00', '\x04', '\x20'});
    const LzssResult back = Lzss_DecodeInto(kDst, kSrc, 3, kDst, kDst + 100);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(Read(kDst, 4), "rrrr");
}

TEST_F(LzssTest, PackedDataOutsideGuestMemoryIsRefused) {
    EXPECT_FALSE(Lzss_Decode(kDst, kGuestEnd - 2, 10).ok);
    EXPECT_FALSE(Lzss_Decode(kDst, 0x1000, 10).ok);
    EXPECT_FALSE(Lzss_Decode(0x1000, kSrc, 10).ok);
}

}  // namespace
