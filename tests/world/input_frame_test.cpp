// Input_Frame: the guest input words of both pads across frames, and the
// input-off flag.
#include <gtest/gtest.h>

#include <vector>

#include "guest/flags.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "world/input_frame.h"
#include "support/guest_machine.h"

namespace {

struct Frame {
    u16 host1, host2;
    bool input_off;
    // expected
    u16 held1, pressed1, held1_on, pressed1_on;
    u16 held2_on, pressed2_on;
};

class InputFrame : public GuestTest {
   protected:
    void SetUp() override {
        GuestTest::SetUp();
        Pad_SetHostWords(0, 0);
    }
    void Run(const Frame& f) {
        Pad_SetHostWords(f.host1, f.host2);
        // Straight into the bit: Flag_Set(1, 0, 1) would also zero the pad-1
        // words, and the test shows that Input_Frame's own gating does it.
        Bits_Set(g_u32(kFlagGroupTable + 8), 0, f.input_off ? 1 : 0);
        g_fill(kPadRecord1 + 6, 0xAA, 10);
        g_fill(kPadRecord2 + 6, 0xAA, 10);
        RoutineCall(rid::Input_Frame, 0);
    }
};

TEST_F(InputFrame, WordsAcrossFrames) {
    const std::vector<Frame> frames = {
        // host1   host2   off    held1   press1  held1on press1on held2on press2on
        {0x0020, 0x0000, false, 0x0020, 0x0020, 0x0020, 0x0020, 0x0000, 0x0000},
        {0x0020, 0x0040, false, 0x0020, 0x0000, 0x0020, 0x0000, 0x0040, 0x0040},
        {0x1020, 0x0040, false, 0x1020, 0x1000, 0x1020, 0x1000, 0x0040, 0x0000},
        // input off: the gated words are 0, the others follow the devices
        {0x1020, 0x0840, true, 0x1020, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000},
        {0x9020, 0x0840, true, 0x9020, 0x8000, 0x0000, 0x0000, 0x0000, 0x0000},
        // input on again: a button held through the off time is not new
        {0x9020, 0x0840, false, 0x9020, 0x0000, 0x9020, 0x0000, 0x0840, 0x0000},
        {0x0000, 0x0000, false, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000},
        {0x0020, 0x0000, false, 0x0020, 0x0020, 0x0020, 0x0020, 0x0000, 0x0000},
    };
    u16 last1 = 0, last2 = 0;
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(n++);
        Run(f);
        EXPECT_EQ(g_u16(kPadRaw1), f.host1);
        EXPECT_EQ(g_u16(kPadRaw2), f.host2);
        EXPECT_EQ(g_u16(kPad1Held), f.held1);
        EXPECT_EQ(g_u16(kPad1Pressed), f.pressed1);
        EXPECT_EQ(g_u16(kPad1HeldOn), f.held1_on);
        EXPECT_EQ(g_u16(kPad1PressedOn), f.pressed1_on);
        EXPECT_EQ(g_u16(kPad2HeldOn), f.held2_on);
        EXPECT_EQ(g_u16(kPad2PressedOn), f.pressed2_on);
        // The pad records.
        const PadRecord& r1 = g_ref<PadRecord>(kPadRecord1);
        const PadRecord& r2 = g_ref<PadRecord>(kPadRecord2);
        EXPECT_EQ(r1.held, f.host1);
        EXPECT_EQ(r1.previous, last1);
        EXPECT_EQ(r1.pressed, static_cast<u16>(f.host1 & ~last1));
        EXPECT_EQ(r2.held, f.host2);
        EXPECT_EQ(r2.previous, last2);
        EXPECT_EQ(r2.pressed, static_cast<u16>(f.host2 & ~last2));
        for (u8 b : r1.cleared) EXPECT_EQ(b, 0);
        for (u8 b : r2.cleared) EXPECT_EQ(b, 0);
        // The combined words and the previous held words.
        const u16 press2 = static_cast<u16>(f.host2 & ~last2);
        EXPECT_EQ(g_u32(kPad1Both), static_cast<u32>(f.pressed1) << 16 | f.host1);
        EXPECT_EQ(g_u16(kPad1Previous), last1);
        EXPECT_EQ(g_u32(kPad2Both), static_cast<u32>(press2) << 16 | f.host2);
        EXPECT_EQ(g_u16(kPad2Previous), last2);
        last1 = f.host1;
        last2 = f.host2;
    }
}

// Pad_Store copies only pads 0 and 1.
TEST_F(InputFrame, PadStoreOfOtherPadsDoesNothing) {
    Pad_SetHostWords(0x1234, 0x5678);
    g_fill(kPadRaw1, 0xEE, 0x60);
    Pad_Store(2);
    Pad_Store(0xFFFFFFFF);
    for (u32 i = 0; i < 0x60; ++i) ASSERT_EQ(g_u8(kPadRaw1 + i), 0xEE) << i;
    Pad_Store(1);
    EXPECT_EQ(g_u16(kPadRaw2), 0x5678);
    EXPECT_EQ(g_u16(kPadRaw1), 0xEEEE);
}

}  // namespace
