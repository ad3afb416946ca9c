// The boot task over the real loader and frame loop: the two pictures with
// their fades and holds, the logo's skip, the hand-over to the save scan, and
// the picture loader of the other screens.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/boot.h"
#include "frontend_fixture.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/tasks.h"

namespace {

// A task that loads picture 5 (the ending bonus picture, file 118).
constexpr u32 kLoadsImage = 0x4DD900;
u32 g_loaded_image = 0;
u32 LoadsImage(u32) {
    Screen_LoadImage(5);
    g_loaded_image = 1;
    for (;;) Task_Sleep(1);
    return 0;
}
VSN_ROUTINE_TABLE(zz_test_boot, RoutineEntry{kLoadsImage, LoadsImage, "Test_LoadsImage"});

struct Seen {
    u8 state, step;
    bool plate;
    GuestAddr picture;
    u8 first_byte;
};

class BootTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        folder_.Add(kCoreDataFile, ChunkFile({CopyChunk(0x600000, "core")}));
        folder_.Add(483, std::string(kPictureLimit, 'W'));  // the warning picture
        folder_.Add(18, std::string(1000, 'L'));            // the logo picture (shorter)
        // Start-up's one-frame cover has run: the warning's uncover is a
        // real fade as the logo's is.
        Gs().fade_kind = 1;
        frontend_fx::g_after_schedule = [this] {
            const RootWork& w = g_ref<RootWork>(kRootWork);
            const bool plate = Flag_Check(kFlagPlateDrawn) != 0;
            prev_ = Seen{w.state, w.step, plate, Gs().plate_picture, g_u8(kPictureBuffer)};
            if (Task_LastStart(0) == rid::RootTask) seen_.push_back(prev_);
        };
        Task_Start(0, rid::RootTask);
    }
    // Runs passes with the raw pad-1 word set from `press` (pass -> bits).
    void RunBoot(u32 passes, const std::function<u16(u32)>& press = nullptr) {
        for (u32 i = 0; i < passes && Task_LastStart(0) == rid::RootTask; ++i) {
            g_set_u16(kPad1RawPressed, press ? press(static_cast<u32>(seen_.size())) : 0);
            ASSERT_TRUE(Frame_Pass());
        }
    }
    // Passes seen with the given state and step.
    u32 Count(u8 state, u8 step) const {
        u32 n = 0;
        for (const Seen& s : seen_) n += s.state == state && s.step == step;
        return n;
    }
    // First pass index with this state and step, or -1.
    int First(u8 state, u8 step) const {
        for (size_t i = 0; i < seen_.size(); ++i)
            if (seen_[i].state == state && seen_[i].step == step) return static_cast<int>(i);
        return -1;
    }
    Seen prev_{};
    std::vector<Seen> seen_;
};

TEST_F(BootTest, BothPicturesFadeInHoldAndFadeOutThenTheScanFollows) {
    RunBoot(1000);
    ASSERT_EQ(Task_LastStart(0), rid::Save_ScanTask);
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u) << "play rate from the scan on";
    EXPECT_EQ(g_u8(kBootDoneByte), 1);
    EXPECT_EQ(g_u32(0x600000), 0x65726F63u) << "the common data file was loaded first";
    for (u8 state : {1, 2}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(Count(state, 2), 180u) << "hold";
        EXPECT_EQ(Count(state, 3), 20u) << "fade-out";
        // Step 1 covers the load passes and the 20-pass fade-in.
        const int shown = First(state, 1);
        ASSERT_GE(shown, 0);
        u32 fading = 0;
        for (const Seen& s : seen_) fading += s.state == state && s.step == 1 && s.plate;
        EXPECT_EQ(fading, 20u);
        // While it shows, the plate is on and names the picture buffer.
        for (const Seen& s : seen_)
            if (s.state == state && (s.step == 2 || s.step == 3)) {
                EXPECT_TRUE(s.plate);
                EXPECT_EQ(s.picture, kPictureBuffer);
                EXPECT_EQ(s.first_byte, state == 1 ? 'W' : 'L') << "warning first, then the logo";
            }
    }
    EXPECT_EQ(g_u8(kRootWork + 3), 0) << "not skipped";
    // The logo is shorter than the warning: the rest of the buffer is the warning's.
    EXPECT_EQ(g_u8(kPictureBuffer + 999), 'L');
    EXPECT_EQ(g_u8(kPictureBuffer + 1000), 'W');
    EXPECT_FALSE(Flag_Check(kFlagPlateDrawn)) << "faded out and the plate off";
}

TEST_F(BootTest, PressesOutsideTheLogosHoldAreIgnored) {
    // Confirm held down through the warning and the logo's fade-in.
    RunBoot(600, [this](u32) {
        const RootWork& w = g_ref<RootWork>(kRootWork);
        return static_cast<u16>(w.state == 2 && w.step == 2 ? 0 : 0x20);
    });
    EXPECT_EQ(Count(1, 2), 180u) << "the warning cannot be skipped";
    EXPECT_EQ(Count(2, 2), 180u);
    EXPECT_EQ(g_u8(kRootWork + 3), 0);
}

TEST_F(BootTest, APressOnTheFirstHoldPassEndsTheLogoAndTheBootMovesOn) {
    struct Case {
        u16 bits;
        bool input_off;
    };
    for (const Case c : {Case{0x20, false}, Case{0x800, false}, Case{0x20, true}}) {
        SCOPED_TRACE(c.bits);
        FrameLoopTest::Fresh();
        Frame_SetCalls(&calls_);
        folder_.Use();
        seen_.clear();
        prev_ = {};
        Gs().fade_kind = 1;
        Task_Start(0, rid::RootTask);
        bool pressed = false;
        RunBoot(2000, [&](u32) {
            const RootWork& w = g_ref<RootWork>(kRootWork);
            if (c.input_off) Flag_Set(kFlagInputOff, 1);
            if (w.state == 2 && w.step == 2 && !pressed) {
                pressed = true;
                return c.bits;
            }
            return u16{0};
        });
        ASSERT_EQ(Task_LastStart(0), rid::Save_ScanTask);
        EXPECT_EQ(Count(2, 2), 1u) << "visible for the fade-in and one pass";
        EXPECT_EQ(g_u8(kRootWork + 3), 1) << "skipped";
        // The skip starts the fade-out and the next pass is state 3, not a fade-out wait.
        const int out = First(2, 3);
        ASSERT_GE(out, 0);
        EXPECT_EQ(seen_[out + 1].state, 3);
        EXPECT_TRUE(Flag_Check(kFlagFadeRunning)) << "the fade-out still runs under the scan";
        EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    }
}

TEST_F(BootTest, DividerIsZeroWhileThePicturesShow) {
    RunBoot(50);
    EXPECT_EQ(g_u32(kFrameDividerWord), 0u);
    EXPECT_EQ(Task_LastStart(0), rid::RootTask);
}

TEST_F(BootTest, ScreenLoadImageLoadsAPictureAsThePlate) {
    Task_EndAll();
    folder_.Add(118, std::string(5000, 'E'));
    g_loaded_image = 0;
    Task_Start(1, kLoadsImage);
    Run(5);
    EXPECT_EQ(g_loaded_image, 1u);
    EXPECT_EQ(g_u8(kPictureBuffer), 'E');
    EXPECT_EQ(g_u8(kPictureBuffer + 4999), 'E');
    EXPECT_TRUE(Flag_Check(kFlagPlateDrawn));
    EXPECT_EQ(Gs().plate_picture, kPictureBuffer);
}

TEST_F(BootTest, APictureLargerThanItsPlaceIsABadFile) {
    folder_.Add(483, std::string(kPictureLimit + 1, 'X'));
    // From the picture's request on, nothing past the two entries the request
    // itself writes may change.
    const GuestAddr from = kChunkDirectory + 64;
    static std::vector<u8> after;
    after.clear();
    frontend_fx::g_after_schedule = [from] {
        if (after.empty() && File_Request().busy && File_Request().file == 483) {
            g_fill(from, 0x5A, 0x10000);
            after.assign(g_ptr(from), g_ptr(from) + 0x10000);
        }
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20 && !Quit_Requested(); ++i) Frame_Pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Quit_Requested());
    EXPECT_EQ(Quit_ExitCode(), 1);
    EXPECT_NE(err.find("Vessane: data file 483 (WARNINGE.PXL) could not be read."), std::string::npos) << err;
    EXPECT_EQ(g_u8(kPictureBuffer), 0) << "nothing copied";
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::vector<u8>(g_ptr(from), g_ptr(from) + 0x10000), after);
}

}  // namespace
