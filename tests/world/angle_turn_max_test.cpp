// The greatest-turn rule: the remaining difference when it is less than
// twice the step, else the step, signed by the side of the half turn.
#include <gtest/gtest.h>

#include "guest/memory.h"
#include "support/guest_machine.h"
#include "gfx/core/motion_math.h"

namespace {

class AngleTurnMax : public GuestTest {};

TEST_F(AngleTurnMax, TurnsByTheRestOrTheStep) {
    // from the origin toward +x: Angle_XZ is 1024, so angle := 1024 - d.
    const GuestAddr from = 0x610000, to = 0x610008;
    g_set_u16(to, 1000);
    ASSERT_EQ(Angle_XZ(from, to), 1024u);
    struct Case {
        i32 d, step, turn;
    };
    const Case cases[] = {
        {0, 60, 0},         {100, 60, 100},      {120, 60, 60},     {1500, 1000, 1500},
        {2047, 1024, 2047},  // the rule holds: 2047 < 2 x 1024
        {2048, 1024, 1024}, {2049, 1024, -2047}, {3000, 500, -500}, {4095, 60, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Angle_TurnMax(from, to, 1024 - c.d, c.step), c.turn) << c.d << " " << c.step;
}

TEST_F(AngleTurnMax, TheDifferenceIsMaskedToTwelveBits) {
    const GuestAddr from = 0x610000, to = 0x610008;
    g_set_u16(to + 4, 1000);
    ASSERT_EQ(Angle_XZ(from, to), 0u);
    EXPECT_EQ(Angle_TurnMax(from, to, 100, 60), -100);
}

}  // namespace
