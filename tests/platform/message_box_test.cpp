// The error message box never waits on a run without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/message_box.h"

namespace {
// Checks the rule on the driver name, then that MessageBox_Error returns false under both headless
// drivers. Only the first name of a comma list counts, compared whole and without regard to case:
// "offscreen,x11" refuses the box, while "x11,dummy" and "dummyx" allow it.
TEST(MessageBox, IsNeverShownUnderTheOffscreenOrDummyDriver) {
    struct Case {
        const char* driver;
        bool allowed;
    } cases[] = {
        {"offscreen", false},     {"dummy", false}, {"DUMMY", false},    {"Offscreen", false},
        {"offscreen,x11", false}, {"x11", true},    {"wayland", true},   {"", true},
        {nullptr, true},          {"dummyx", true}, {"x11,dummy", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBox_AllowedFor(c.driver), c.allowed) << (c.driver ? c.driver : "(none)");
}

// The driver is set before each call, and the last argument of setenv makes the second value
// replace the first.
TEST(MessageBox, ReturnsAtOnceUnderTheDummyDriver) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_FALSE(MessageBox_Error("Vessane", "a test message"));
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_FALSE(MessageBox_Error("Vessane", "a test message"));
}
}  // namespace
