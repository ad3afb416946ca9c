// The options screen's video-mode list, its guest records, the mode step
// and the apply path onto the window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "guest/memory.h"
#include "frontend/display.h"
#include "frontend/video_modes.h"
#include "platform/window.h"
#include "support/guest_machine.h"
#include "support/headless_gl.h"

namespace {

// All four modes are 4:3, which lets the stepping test work out the wanted height as width * 3 /
// 4, for example 1280 * 3 / 4 = 960.
constexpr VideoMode kModes[4] = {{640, 480}, {1280, 960}, {1920, 1440}, {2560, 1920}};

int g_applied = 0;
// The odd result 7 shows that PcVid_Apply hands back what the callback returned, and the counter
// shows that it was called once.
u32 CountApply() {
    ++g_applied;
    return 7;
}

std::string GuestString(GuestAddr a) { return reinterpret_cast<const char*>(g_ptr(a)); }

struct Entry {
    u32 w, h, d;
};
// A list is a count word followed by 8-byte entries of 16-bit width, height and depth, with a
// fourth word left 0. Lists 0 to 3 are the first lists of the four adapters, and 4 to 7 their
// second lists.
Entry ListEntry(u32 k, u32 j) {
    const GuestAddr e = kModeLists + kModeListSize * k + 4 + 8 * j;
    return {g_u16(e), g_u16(e + 2), g_u16(e + 4)};
}

class VideoModes : public GuestTest {};

TEST_F(VideoModes, DataImageHoldsTheStartVideoOptions) {
    const u32 want[7] = {1, 1, 0, 0, 640, 480, 16};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(g_u32(kVideoOptions + 4 * i), want[i]) << "word " << i;
}

TEST_F(VideoModes, FillsAdapterZeroItsListsAndTheCurrentMode) {
    g_fill(kAdapterRecords, 0xCC, kAdapterRecordSize);  // stale contents are cleared
    Options_VideoModes("OpenGL", 1, kModes, 4, 1, 0, CountApply);
    EXPECT_EQ(g_u32(kAdapterRecords), 1u);
    EXPECT_EQ(GuestString(0x75DF10), "OpenGL");
    EXPECT_EQ(g_u8(kAdapterRecords + kAdapterRecordSize - 1), 0);
    // Adapter 0 owns lists 0 and 4, and with hardware both receive the same modes.
    for (u32 k : {0u, 4u}) {
        EXPECT_EQ(g_u32(kModeLists + kModeListSize * k), 4u) << "list " << k;
        for (u32 j = 0; j < 4; ++j) {
            const Entry e = ListEntry(k, j);
            EXPECT_EQ(e.w, kModes[j].width);
            EXPECT_EQ(e.h, kModes[j].height);
            EXPECT_EQ(e.d, 32u);
            EXPECT_EQ(g_u16(kModeLists + kModeListSize * k + 4 + 8 * j + 6), 0);
        }
    }
    EXPECT_EQ(g_u32(kAdapterCount), 1u);
    EXPECT_EQ(g_u32(kVideoChoice), 0u);
    EXPECT_EQ(g_u32(kVideoFullScreen), 0u);
    // The current mode was given as index 1, so the video options take the size of kModes[1].
    EXPECT_EQ(g_u32(kVideoWidth), 1280u);
    EXPECT_EQ(g_u32(kVideoHeight), 960u);
    EXPECT_EQ(g_u32(kVideoDepth), 32u);
    EXPECT_EQ(g_u32(kCurrentHardware), 1u);
    // The word holds the address of the name inside the adapter record, not a copy of the text.
    EXPECT_EQ(g_u32(kCurrentAdapterName), 0x75DF10u);
    // The counter is shared by the whole program, so it's reset before the one call that is
    // counted.
    g_applied = 0;
    EXPECT_EQ(PcVid_Apply(), 7u);
    EXPECT_EQ(g_applied, 1);
}

TEST_F(VideoModes, CurrentOutsideTheListTakesTheFirstMode) {
    // Below the list, one past its end and far beyond it: each falls back to entry 0, 640 x 480.
    for (i32 current : {-1, 4, 1000}) {
        Options_VideoModes("OpenGL", 1, kModes, 4, current, 1, nullptr);
        EXPECT_EQ(g_u32(kVideoWidth), 640u) << current;
        EXPECT_EQ(g_u32(kVideoHeight), 480u) << current;
        EXPECT_EQ(g_u32(kVideoFullScreen), 1u);
    }
    EXPECT_EQ(PcVid_Apply(), 0u) << "no callback installed";
}

TEST_F(VideoModes, WithoutHardwareOnlyTheSecondListAndFullScreen) {
    g_set_u32(kModeLists, 9);  // stale count of the first list
    Options_VideoModes("Soft", 0, kModes, 2, 0, 0, nullptr);
    EXPECT_EQ(g_u32(kAdapterRecords), 0u);
    EXPECT_EQ(g_u32(kModeLists), 0u);
    EXPECT_EQ(g_u32(kModeLists + kModeListSize * 4), 2u);
    // Full screen was passed as 0, yet without hardware it is forced to 1.
    EXPECT_EQ(g_u32(kVideoFullScreen), 1u);
    EXPECT_EQ(g_u32(kCurrentHardware), 0u);
}

TEST_F(VideoModes, NameAndCountAreCapped) {
    const std::string long_name(100, 'n');
    std::vector<VideoMode> many(70, VideoMode{800, 600});
    Options_VideoModes(long_name.c_str(), 1, many.data(), 70, 0, 0, nullptr);
    // The name keeps 63 characters, which leaves room for the terminator in 64 bytes.
    EXPECT_EQ(GuestString(0x75DF10), std::string(63, 'n'));
    EXPECT_EQ(g_u32(kModeLists), 64u);
    EXPECT_EQ(g_u32(kModeLists + kModeListSize * 4), 64u);
    // The first list ends before the second adapter's list begins.
    EXPECT_EQ(g_u32(kModeLists + kModeListSize), 0u);
}

// The five words the options screen gives the mode step.
constexpr GuestAddr kWHw = 0x74E2C0, kWName = 0x74E324, kWWidth = 0x74E2C4, kWHeight = 0x74E2BC, kWDepth = 0x74E328;

void SetWorking(u32 w, u32 h, u32 d) {
    g_set_u32(kWWidth, w);
    g_set_u32(kWHeight, h);
    g_set_u32(kWDepth, d);
}

TEST_F(VideoModes, StepModeWalksTheListWithWrap) {
    Options_VideoModes("OpenGL", 1, kModes, 4, 0, 0, nullptr);
    struct Case {
        u32 w, h, d;
        i32 step;
        u32 want_w;
    };
    // The current entry is found by width, height and depth together, so 1920 x 1440 at depth 16
    // matches nothing and counts as entry 0. Only steps of 1 and -1 move; a step of 5 stays on
    // 1920.
    const Case kCases[] = {
        {640, 480, 32, 1, 1280},    {1280, 960, 32, 1, 1920},  {2560, 1920, 32, 1, 640},  // past the last: first
        {640, 480, 32, -1, 2560},                                                         // before the first: last
        {1920, 1440, 32, -1, 1280}, {1920, 1440, 32, 0, 1920}, {1920, 1440, 32, 5, 1920},
        {1920, 1440, 16, 0, 640},   {800, 600, 32, 1, 1280},  // no match: entry 0, then stepped
    };
    for (const Case& c : kCases) {
        SetWorking(c.w, c.h, c.d);
        // Wrong values are put in the hardware and name words first, so the checks prove that each
        // call writes them.
        g_set_u32(kWHw, 0xDEAD);
        g_set_u32(kWName, 0);
        EXPECT_EQ(PcVid_StepMode(0, 0, kWHw, kWName, kWWidth, kWHeight, kWDepth, c.step), 0u);
        EXPECT_EQ(g_u32(kWWidth), c.want_w) << c.w << "x" << c.h << "x" << c.d << " step " << c.step;
        EXPECT_EQ(g_u32(kWHeight), c.want_w * 3 / 4);
        EXPECT_EQ(g_u32(kWDepth), 32u);
        EXPECT_EQ(g_u32(kWHw), 1u);
        EXPECT_EQ(g_u32(kWName), 0x75DF10u);
    }
}

TEST_F(VideoModes, StepModeChoosesTheListByFlagAndHardware) {
    Options_VideoModes("OpenGL", 1, kModes, 4, 0, 0, nullptr);
    // Make the two lists of adapter 0 tell apart: the second holds only 1920 x 1440.
    g_set_u32(kModeLists + kModeListSize * 4, 1);
    // Only width and height change; the entry keeps its depth of 32 from the fill.
    g_set_u16(kModeLists + kModeListSize * 4 + 4, 1920);
    g_set_u16(kModeLists + kModeListSize * 4 + 6, 1440);
    SetWorking(640, 480, 32);
    // 640 x 480 isn't in the one-entry list, so the search falls back to its entry 0 and the width
    // becomes 1920. That change tells which list was read.
    PcVid_StepMode(0, 1, kWHw, kWName, kWWidth, kWHeight, kWDepth, 0);  // list 1: the second list
    EXPECT_EQ(g_u32(kWWidth), 1920u);
    SetWorking(640, 480, 32);
    PcVid_StepMode(0, 0, kWHw, kWName, kWWidth, kWHeight, kWDepth, 0);  // hardware: the first list
    EXPECT_EQ(g_u32(kWWidth), 640u);
    g_set_u32(kAdapterRecords, 0);  // no hardware: the second list even for list 0
    SetWorking(640, 480, 32);
    PcVid_StepMode(0, 0, kWHw, kWName, kWWidth, kWHeight, kWDepth, 0);
    EXPECT_EQ(g_u32(kWWidth), 1920u);
    EXPECT_EQ(g_u32(kWHw), 0u);
}

TEST_F(VideoModes, StepModeOfAnotherAdapterNamesItsRecord) {
    const GuestAddr rec1 = kAdapterRecords + kAdapterRecordSize;
    g_set_u32(rec1, 1);
    g_set_u32(kModeLists + kModeListSize * 1, 1);
    g_set_u16(kModeLists + kModeListSize * 1 + 4, 800);
    g_set_u16(kModeLists + kModeListSize * 1 + 6, 600);
    g_set_u16(kModeLists + kModeListSize * 1 + 8, 16);
    SetWorking(0, 0, 0);
    // The working size 0 x 0 matches nothing, so the search takes entry 0; a step of 1 in a list
    // of one wraps back to it.
    PcVid_StepMode(1, 0, kWHw, kWName, kWWidth, kWHeight, kWDepth, 1);
    EXPECT_EQ(g_u32(kWWidth), 800u);
    EXPECT_EQ(g_u32(kWHeight), 600u);
    EXPECT_EQ(g_u32(kWDepth), 16u);
    // The name sits at the same place in each record, so adapter 1's lies one record, 356 bytes,
    // further on.
    EXPECT_EQ(g_u32(kWName), 0x75DF10u + 356);
    EXPECT_EQ(g_u32(kWHw), 1u);
}

// Lists outside the eight there are, adapters past the fourth record and
// empty lists leave the words as they are.
TEST_F(VideoModes, StepModeWithoutAListChangesNothing) {
    Options_VideoModes("OpenGL", 1, kModes, 4, 0, 0, nullptr);
    struct Case {
        u32 adapter, list;
    };
    // List 0x40000000 is the subtle one: times 4 it wraps to 0 in 32 bits and would pass for list
    // 0 if only the computed index were checked. Adapter 2 is a valid one whose list is empty.
    for (const Case& c : {Case{4, 0}, Case{0xFFFFFFFF, 0}, Case{0, 2}, Case{0, 0x40000000}, Case{2, 0}}) {
        SetWorking(1, 2, 3);
        g_set_u32(kWHw, 9);
        PcVid_StepMode(c.adapter, c.list, kWHw, kWName, kWWidth, kWHeight, kWDepth, 1);
        EXPECT_EQ(g_u32(kWWidth), 1u) << c.adapter << "/" << c.list;
        EXPECT_EQ(g_u32(kWHw), 9u) << c.adapter << "/" << c.list;
    }
    // A count word above 64 is read as 64.
    g_set_u32(kModeLists, 0xFFFFFFFF);
    SetWorking(640, 480, 32);
    // 640 x 480 is entry 0, so one step back wraps to the last of the 64 entries. Only four were
    // filled, so its width is 0.
    PcVid_StepMode(0, 0, kWHw, kWName, kWWidth, kWHeight, kWDepth, -1);
    EXPECT_EQ(g_u32(kWWidth), 0u) << "entry 63, an empty one";
}

// Display_Apply through PcVid_Apply onto the real window.
class DisplayApply : public HeadlessGlTest {
   protected:
    void SetUp() override {
        // This fixture doesn't derive from GuestTest, so it sets up its own fresh guest memory.
        FreshGuest();
        HeadlessGlTest::SetUp();
    }
};

TEST_F(DisplayApply, SetsTheWindowToTheGuestVideoOptions) {
    Options_VideoModes("OpenGL", 1, kModes, 4, 0, 0, Display_Apply);
    // The size is changed after Options_VideoModes has set 640 x 480, so the window can only reach
    // 1280 x 960 if the apply reads the guest words.
    g_set_u32(kVideoWidth, 1280);
    g_set_u32(kVideoHeight, 960);
    EXPECT_EQ(PcVid_Apply(), 0u);
    int w = 0, h = 0;
    SDL_GetWindowSize(Window_Sdl(), &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);

    g_set_u32(kVideoFullScreen, 2);  // any nonzero word is full screen
    Display_Apply();
    // SDL's desktop full-screen flag is made of more than one bit, so the test is for nonzero and
    // not for equality with 1.
    EXPECT_NE(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    // Going back to a window has to restore the size as well, so the new size is set together with
    // the flag before the apply.
    g_set_u32(kVideoFullScreen, 0);
    g_set_u32(kVideoWidth, 640);
    g_set_u32(kVideoHeight, 480);
    Display_Apply();
    EXPECT_EQ(SDL_GetWindowFlags(Window_Sdl()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    SDL_GetWindowSize(Window_Sdl(), &w, &h);
    EXPECT_EQ(w, 640);
}

}  // namespace
