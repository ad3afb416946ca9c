// The display page: the item cursor, the mode steps over the adapter's lists,
// the window toggle, cancel reloading the working copy, and confirm applying
// only a changed copy.
#include <gtest/gtest.h>

#include "frontend/options_display.h"
#include "frontend/video_modes.h"
#include "options_fixture.h"

#include <string>

namespace {

using namespace optfx;

std::string GuestString(GuestAddr a) { return reinterpret_cast<const char*>(g_ptr(a)); }

int g_applies = 0;
u32 CountApply() {
    ++g_applies;
    return 1;
}

constexpr VideoMode kModes[3] = {{640, 480}, {800, 600}, {1024, 768}};

class OptDisplayTest : public OptionsTest {
   protected:
    void SetUp() override {
        OptionsTest::SetUp();
        g_applies = 0;
        Options_VideoModes("OpenGL", 1, kModes, 3, 0, 0, CountApply);
        // The full-screen list differs from the window list: two modes only.
        g_set_u32(kModeLists + kModeListSize * 4, 2);
        Opt().state = 2;
        Opt().cursor = 2;
        Opt_DisplayCopy();
    }
    void Press(u16 p) {
        g_set_u16(kPad1Pressed, p);
        FrameBuffers();
        Opt_Display(kOptionState);
        g_set_u16(kPad1Pressed, 0);
    }
    static u32 W() { return g_u32(kOptDispWidth); }
};

TEST_F(OptDisplayTest, TheItemCursorWrapsBothWays) {
    Press(kUp);
    EXPECT_EQ(Opt().item_cursor, 2);
    Press(kDown);
    EXPECT_EQ(Opt().item_cursor, 0);
    Press(kDown);
    EXPECT_EQ(Opt().item_cursor, 1);
}

TEST_F(OptDisplayTest, ResolutionStepsBothWaysAndTheWindowToggleFindsTheOtherList) {
    Opt().item_cursor = 1;
    Press(kRight);
    EXPECT_EQ(W(), 800u);
    Press(kLeft);
    Press(kLeft);
    EXPECT_EQ(W(), 1024u);
    EXPECT_EQ(g_u32(kVideoWidth), 640u);  // nothing in force changes yet
    Opt().item_cursor = 2;
    Press(kRight);
    EXPECT_EQ(g_u32(kOptDispFullScreen), 1u);
    EXPECT_NE(W(), 1024u);  // the full-screen list has no 1024 x 768: its first mode
    EXPECT_EQ(W(), 640u);
    // The card item with one adapter does nothing.
    Opt().item_cursor = 0;
    Press(kRight);
    EXPECT_EQ(g_u32(kOptDispAdapter), 0u);
    EXPECT_EQ(g_applies, 0);
}

TEST_F(OptDisplayTest, CancelReloadsTheCopyAndConfirmAppliesOnlyAChange) {
    Opt().item_cursor = 1;
    Press(kRight);
    Press(kCancel);
    EXPECT_EQ(W(), 640u);
    EXPECT_EQ(Opt().state, 1);
    EXPECT_EQ(Opt().cursor, 2);
    EXPECT_EQ(g_applies, 0);
    Opt().state = 2;
    Press(kConfirm);  // no change: the host is not called
    EXPECT_EQ(g_applies, 0);
    Opt().state = 2;
    Press(kRight);
    Press(0x800);  // pause confirms too
    EXPECT_EQ(g_applies, 1);
    EXPECT_EQ(g_u32(kVideoWidth), 800u);
    EXPECT_EQ(g_u32(kVideoHeight), 600u);
    EXPECT_EQ(Opt().state, 1);
}

TEST_F(OptDisplayTest, ATogglePastAWindowlessAdapterIsRefused) {
    g_set_u32(kOptDispWindowed, 0);
    Opt().item_cursor = 2;
    Press(kRight);
    EXPECT_EQ(g_u32(kOptDispFullScreen), 0u);
}

TEST_F(OptDisplayTest, WithTwoAdaptersTheCardItemCyclesOneAndTwo) {
    g_set_u32(kAdapterCount, 2);
    Opt().item_cursor = 0;
    Press(kRight);
    EXPECT_EQ(g_u32(kOptDispAdapter), 1u);
    Press(kLeft);
    EXPECT_EQ(g_u32(kOptDispAdapter), 2u);
    Press(kRight);
    EXPECT_EQ(g_u32(kOptDispAdapter), 1u);
}

TEST_F(OptDisplayTest, TheTextsReadBack) {
    EXPECT_EQ(GuestString(g_u32(kOptDispScreenNames)), "WINDOW MODE");
    EXPECT_EQ(GuestString(g_u32(kOptDispScreenNames + 4)), "FULL SCREEN");
    EXPECT_EQ(GuestString(g_u32(kOptDispHelpTable + 8)), "screen mode");
    EXPECT_EQ(GuestString(kOptDispModeFormat), "%dx%dx%d");
}

}  // namespace
