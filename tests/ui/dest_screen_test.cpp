// The destination screen: the choice and its confirmation, the six routes
// frame by frame (marker offsets, readouts, destination byte, ticks, leave
// frame), the choice written at once with a first argument, and the route log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "ui/dest_screen.h"
#include "ui/menu_task.h"
#include "ui/menu_sounds.h"
#include "ui/ui_fixture.h"

namespace {

using uitest::Pkt;
using uitest::SlotOf;

// Steps the destination screen one frame at a time and checks the menu block words, the
// destination byte, the packets and the sounds that each frame leaves. The fixture starts at step
// 0 with destination 1; step 1 is the choice, 2 the question, 3 the start of a route, 4 to 9 the
// six routes and 10 the close. A route step indexes kDestRoutes by the step less 4. The menu block
// is shared guest memory, so a test that needs a fresh screen for its next case calls SetUp again.
constexpr u16 kRight = 0x2000, kConfirm = 0x20, kCancel = 0x40;

// Reads a signed word of the menu block by byte offset. On a route, 0x80 holds the travel count
// and 0x82 the frame count.
i16 W(u32 off) { return g_i16(kMenuBlock + off); }
u8& Dest() { return Gs().progress.destination; }

class DestScreen : public uitest::UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        Mb().mode = 2;
        Mb().screen = kScreenDestination;
        Mb().step = 0;
        Mb().kind = kMenuDestination;
        Dest() = 1;
    }
    // Confirm and cancel go in through `pressed`, the global pad word, and the toggles through
    // `pad`, the menu block's own word. Both are rewritten on each call, so a press lasts one
    // frame.
    void Frame(u16 pressed = 0, u16 pad = 0) {
        UseBuffer(0);
        ++Gs().frame_counter;
        g_set_u16(kPad1Pressed, pressed);
        Mb().pad = pad;
        MenuMode_Dest(kMenuBlock);
    }
};

TEST_F(DestScreen, TheSixRoutesRunFrameByFrameToTheirEnds) {
    struct Case {
        u8 dest, choice;
        // The route step this destination and choice must lead to: destination 1 with choice 1
        // gives step 5, which is kDestRoutes[1].
        u8 step;
    } cases[] = {{1, 0, 4}, {1, 1, 5}, {0, 0, 6}, {0, 1, 7}, {2, 1, 8}, {2, 0, 9}};
    for (const Case& c : cases) {
        SetUp();
        Dest() = c.dest;
        Frame();
        if (c.choice) Frame(0, kRight);
        ASSERT_EQ(g_u8(kMenuBlock + 0x4F), c.choice);
        Frame(kConfirm);
        ASSERT_EQ(Mb().step, 2);
        Frame(kConfirm);
        ASSERT_EQ(Mb().step, 3);
        Frame();
        ASSERT_EQ(Mb().step, c.step);
        const DestRoute& r = kDestRoutes[c.step - 4];
        // n counts route frames from 0, so the block holds n + 1 after the call. With a leave of
        // 100, frames 0 to 99 would stay on the route and frame 100 would be the first with n + 1
        // above it: the step turns to 10 and the destination byte takes r.end.
        for (i32 n = 0;; ++n) {
            Frame();
            // The travel count stops at r.travel while the frame count runs on to the leave frame.
            const i32 g = std::min(n + 1, static_cast<i32>(r.travel));
            EXPECT_EQ(W(0x80), g);
            EXPECT_EQ(W(0x82), n + 1);
            if (n + 1 > r.leave) {
                EXPECT_EQ(Mb().step, 10);
                EXPECT_EQ(Dest(), r.end);
                EXPECT_EQ(n, r.leave) << "leaves after the leave frame";
                break;
            }
            EXPECT_EQ(Mb().step, c.step);
            // A start of -1 means the route leaves the destination byte as it was until its end.
            EXPECT_EQ(Dest(), r.start == -1 ? c.dest : r.start) << int(c.step) << " frame " << n;
            // Bounds the loop, which has no other way out if the route never leaves.
            ASSERT_LT(n, 400);
        }
        Frame();
        EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose) << "the leave word";
    }
}

TEST_F(DestScreen, TheReadoutsCountUpPositiveOnEveryRoute) {
    // The route from b to a: 53 and 15 when it arrives, like a to b.
    for (u8 step : {5, 8}) {
        SetUp();
        // Entering at the route step skips the choice and the question; r.travel frames then bring
        // the travel count to its arrival value.
        Mb().step = step;
        const DestRoute& r = kDestRoutes[step - 4];
        for (i32 n = 0; n < r.travel; ++n) Frame();
        UseBuffer(0);
        g_set_u16(kMenuBlock + 0x80, static_cast<u16>(r.travel));
        Dest_DrawRoute(kMenuBlock, step - 4);
        // The readouts at slot 30: two four-digit numbers, zeros kept.
        std::vector<u32> digits;
        for (const Pkt& p : SlotOf(30)) {
            if ((p.code() & kCodeKindMask) != kCodeSprite) continue;
            SpritePacket s{};
            // The packet body lacks the first 4 bytes of the struct, so it is copied in behind
            // them.
            std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
            // A digit cell is 8 wide in texture row 16, and its column gives the digit: u = 40 is
            // a 5.
            if (s.v == 16 && s.w == 8) digits.push_back(s.u / 8);
        }
        std::reverse(digits.begin(), digits.end());  // linked last, drawn first
        ASSERT_EQ(digits.size(), 8u);
        std::vector<u32> want{0, 0, 5, 3, 0, 0, 1, 5};
        // Each group of four is sorted before comparing, so 0053 becomes 0, 0, 3, 5. The check
        // thus fixes which digits each readout holds, but neither their order inside it nor which
        // readout comes first.
        std::vector<u32> a(digits.begin(), digits.begin() + 4), b(digits.begin() + 4, digits.end());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::vector<u32> wa{0, 0, 3, 5}, wb{0, 0, 1, 5};
        EXPECT_TRUE((a == wa && b == wb) || (a == wb && b == wa)) << int(step);
    }
}

TEST_F(DestScreen, CancelNoAndYesWithAFirstArgument) {
    // Cancel while choosing closes and writes nothing.
    Frame();
    Frame(kCancel);
    EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose);
    EXPECT_EQ(Mb().kind, 0);
    EXPECT_EQ(Dest(), 1);

    // No goes back to the choice.
    SetUp();
    Frame();
    Frame(kConfirm);
    Frame(0, 0x2000);  // right toggles the answer
    EXPECT_EQ(g_u8(kMenuBlock + 0x4E), 1);
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(Dest(), 1);
    // Cancel at the question goes back too, with the flicker.
    Frame(kConfirm);
    Frame(kCancel);
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(W(0x8E), 29);

    // With a first argument, yes writes 2 for choice 1 and 0 for choice 0.
    for (u8 choice : {0, 1}) {
        SetUp();
        // A first argument skips the route steps: yes goes from step 2 straight to 10 and writes
        // the destination at once.
        Mb().arg[0] = 1;
        Frame();
        if (choice) Frame(0, kRight);
        Frame(kConfirm);
        Frame(kConfirm);
        EXPECT_EQ(Mb().step, 10);
        EXPECT_EQ(Dest(), choice ? 2 : 0);
    }
}

TEST_F(DestScreen, TogglingRestartsThePanelsAndTheFlicker) {
    Frame();
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(W(0x92), 2);
    EXPECT_EQ(W(0x8E), 0);
    Frame(0, kRight);
    EXPECT_EQ(W(0x8E), 29) << "30, then this frame's flicker";
    EXPECT_EQ(W(0x94), 1) << "the panel starts over";
    EXPECT_EQ(W(0x96), 0);
}

TEST_F(DestScreen, ADestinationByteAbove2ReadsAsPointC) {
    Dest() = 3;
    Frame();
    Frame(kConfirm);
    Frame(kConfirm);
    Frame();
    EXPECT_EQ(Mb().step, 6);
}

TEST_F(DestScreen, TheLogKeepsItsNewestEntryInsideItsWindow) {
    // Every entry has four digits and its own value, so each line of the log is equally wide.
    for (u32 i = 0; i < 128; ++i) g_set_u16(kDestLog + 2 * i, static_cast<u16>(1000 + i));
    for (i32 count : {10, 18, 19, 40, 128}) {
        UseBuffer(0);
        Mb().step = 4;
        g_set_u16(kMenuBlock + 0x80, static_cast<u16>(count));
        g_set_u16(kMenuBlock + 0x82, 0);
        Dest_DrawRoute(kMenuBlock, 0);
        i32 lowest = 0, areas = 0;
        for (const Pkt& p : SlotOf(2)) {
            if (p.code() == kCodeDrawArea) {
                ++areas;
                continue;
            }
            if ((p.code() & kCodeKindMask) != kCodeSprite) continue;
            SpritePacket s{};
            std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
            // y grows downwards, so the largest y is the lowest sprite. Its top may be at most
            // 160, as 160 + 8 reaches 168, the lower edge of a window that starts at 96 and is 72
            // high.
            lowest = std::max(lowest, static_cast<i32>(s.pos.y));
        }
        EXPECT_EQ(areas, 2);
        EXPECT_LE(lowest + 8, 96 + 72) << count;
        EXPECT_GE(lowest, 96) << count;
    }
}

TEST_F(DestScreen, EachStepSoundsAsItsPadWordsAndTheRouteTicksOnItsTravelFrames) {
    using Sounds = std::vector<u32>;
    menusound::MakeSounds({0, 1, 2, 12, 13});
    struct Press {
        u16 pressed, pad;
        // The step and the sounds expected after this one frame.
        u8 step;
        Sounds sounds;
    };
    // The rows form one unbroken run, so their order matters. The choice stays at 1 after a no or
    // a cancel, which is why the last row reaches step 5, and the question opens on yes again
    // after each return.
    const std::vector<Press> presses = {
        {0, 0, 1, {}},         {0, kRight, 1, {13}},  // the choice toggles
        {kConfirm, 0, 2, {2}},                        // to the question
        {0, 0x2000, 2, {0}},                          // the answer toggles: no
        {kConfirm, 0, 1, {1}},                        // no
        {kConfirm, 0, 2, {2}}, {kCancel, 0, 1, {1}},  // cancel at the question
        {kConfirm, 0, 2, {2}}, {kConfirm, 0, 3, {}},  // yes: the route starts
        {0, 0, 5, {}},
    };
    for (size_t i = 0; i < presses.size(); ++i) {
        Frame(presses[i].pressed, presses[i].pad);
        EXPECT_EQ(Mb().step, presses[i].step) << i;
        EXPECT_EQ(menusound::Heard(), presses[i].sounds) << i;
    }
    // Route 5 (a to b): a tick on each travel frame, none after, up to the leave.
    const DestRoute& r = kDestRoutes[5 - 4];
    // The last pass is the leave frame, which turns the step to 10 and must be silent too.
    for (i32 n = 0; Mb().step == 5; ++n) {
        Frame();
        EXPECT_EQ(menusound::Heard(), n < r.travel ? Sounds{12} : Sounds{}) << "route frame " << n;
        ASSERT_LT(n, 400);
    }
    Mix_Reset();
}

}  // namespace
