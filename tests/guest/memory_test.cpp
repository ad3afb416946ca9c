// Guest memory: the usable range is zeroed and writable, everything else in
// the 32-bit space faults inside the reservation.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "support/guest_machine.h"

namespace {

// Values go through the typed accessors at the edges of the usable range, at unaligned addresses
// and through a packed record, while reads outside the range must kill the process. FreshGuest
// comes first in each test, so bytes left by another cannot disturb the zero checks.
TEST(GuestMemory, UsableRangeStartsZeroAndKeepsValues) {
    FreshGuest();
    EXPECT_EQ(g_u8(0x400000), 0);
    EXPECT_EQ(g_u8(0x2886FFF), 0);
    g_set_u32(0x2886FFC, 0xA1B2C3D4);
    EXPECT_EQ(g_u32(0x2886FFC), 0xA1B2C3D4u);
    EXPECT_EQ(g_u8(0x2886FFC), 0xD4);  // little-endian
    EXPECT_EQ(g_u16(0x2886FFE), 0xA1B2);
    EXPECT_EQ(g_i16(0x2886FFE), static_cast<i16>(0xA1B2));
    g_set_u32(0x600001, 0x11223344);  // unaligned
    EXPECT_EQ(g_u32(0x600001), 0x11223344u);
    Guest_Clear();
    EXPECT_EQ(g_u32(0x2886FFC), 0u);
    EXPECT_EQ(g_u32(0x600001), 0u);
}

#pragma pack(push, 1)
struct SampleRecord {
    u8 kind;
    u32 value;  // +0x01, unaligned in guest memory
    i16 x, y;   // +0x05
};
#pragma pack(pop)
static_assert(sizeof(SampleRecord) == 9);

TEST(GuestMemory, TypedRecordsSeeTheBytes) {
    FreshGuest();
    g_set_u8(0x700000, 3);
    g_set_u32(0x700001, 0xDEADBEEF);
    g_set_i16(0x700005, -2);
    SampleRecord& r = g_ref<SampleRecord>(0x700000);
    // The fields are copied to locals because the EXPECT macros take references, which must not
    // bind to misaligned packed fields.
    const u8 kind = r.kind;
    const u32 value = r.value;
    const i16 x = r.x;
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(x, -2);
    r.y = 0x1234;
    EXPECT_EQ(g_u16(0x700007), 0x1234);
}

class GuestFault : public ::testing::TestWithParam<GuestAddr> {};

TEST_P(GuestFault, ReadOutsideTheUsableRangeFaults) {
    FreshGuest();
    const GuestAddr a = GetParam();
    // Printing the value keeps the load from being dropped as unused.
    EXPECT_DEATH({ std::printf("%u\n", g_u32(a)); }, "");
}

// A four-byte read at 0x3FFFFF has just its first byte below the range; one at 0xFFFFFFFF runs
// over the top of the 32-bit space.
INSTANTIATE_TEST_SUITE_P(Addresses, GuestFault,
                         ::testing::Values(0x0u, 0x3FFFFFu, 0x2887000u, 0xFFFFFFF0u, 0xFFFFFFFFu));

}  // namespace
