// The pause: its start, the passes that wait, resume and options, the rooms
// without options, the box and inset picture packets; the way from the pause
// through the options screen back into the room; the reset request through
// the real frame loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/pause.h"
#include "guest/flags.h"
#include "host/frame_loop.h"
#include "host/startup.h"
#include "support/ot_reader.h"
#include "state/game_flags.h"
#include "support/frame_fixture.h"
#include "ui/menu_draw.h"
#include "world/game_task.h"
#include "options_fixture.h"

using namespace optfx;

namespace {

// The pad bit fed to the pause as its own button. In the cases below it resumes the game when
// pressed on the third pass and is ignored in the first two.
constexpr u16 kPause = 0x800;

// Each test starts Pause_Task in task slot 0 and feeds it one pad word per Pass. What the pause
// did is then read from its guest bytes, the flags, the task trace, the recorded sounds and the
// packets in the screen list.
class PauseTest : public OptionsTest {
   protected:
    void StartPause(u16 room_word) {
        // The room word has to be in place before the first pass, because that pass picks the
        // starting entry from it.
        Gs().room_word = room_word;
        Task_Start(0, rid::Pause_Task);
    }
};

// Choice 0 is the options entry and 1 is resume; rooms without options start on 1. The pair 0x080A
// and 0x0A08 gives different answers, so swapping the two bytes of the room word would show here.
TEST_F(PauseTest, TheStartStopsTheClockAndChoosesByRoom) {
    const struct {
        u16 room;
        u8 choice;
    } cases[] = {{0x0101, 0}, {0x080A, 1}, {0x0001, 1}, {0x0A08, 0}};
    for (const auto& c : cases) {
        // SetUp and TearDown are called by hand so that flags and guest bytes from one case do not
        // leak into the next. The framework calls both around the body as well, so they must bear
        // being repeated.
        SetUp();
        Flag_Set(kFlagActPressed, 1);
        Flag_Set(kFlagActHeld, 1);
        // Filling the bytes with 0xFF and the inset with 7 makes left-overs visible. The zeros
        // expected below must have been written by the start, and the inset must read 1 after one
        // pass, not 8.
        g_set_u32(kPauseBytes, 0xFFFFFFFF);
        g_set_u16(kPauseInset, 7);
        StartPause(c.room);
        Pass(0);
        EXPECT_EQ(g_u8(kPauseChoice), c.choice) << std::hex << c.room;
        EXPECT_EQ(g_u8(kOptLatch), 0);
        EXPECT_EQ(g_u8(kPauseBytes + 2), 0);
        EXPECT_EQ(g_u8(kPauseCounter), 1) << "counted in the first pass";
        EXPECT_EQ(g_i16(kPauseInset), 1);
        EXPECT_EQ(Flag_Check(kFlagClockStopped), 1u);
        EXPECT_EQ(Flag_Check(kFlagActPressed), 0u);
        EXPECT_EQ(Flag_Check(kFlagActHeld), 0u);
        EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u);
        TearDown();
    }
}

// Presses are one per pass. In {0, 0, down, confirm, confirm, confirm} the down on pass 3 moves
// the choice from 0 to 1 with sound 0, the confirms on passes 4 and 5 fall into the wait after a
// move, and the one on pass 6 resumes with sound 2. Pause and cancel resume with sound 1. Where
// there are no options a move changes nothing, makes no sound and starts no wait.
TEST_F(PauseTest, InputWaitsThenResumesOrOpensTheOptions) {
    struct Case {
        const char* what;
        u16 room;
        std::vector<u16> presses;
        const char* change;  // nullptr: still paused
        std::vector<int> sounds;
        u8 choice;
    } cases[] = {
        {"pause in the first two passes is ignored", 0x0101, {kPause, kPause}, nullptr, {}, 0},
        {"pause on the third pass resumes", 0x0101, {0, 0, kPause}, "Task_Change GameTask", {1}, 0},
        {"cancel resumes", 0x0101, {0, 0, 0x40}, "Task_Change GameTask", {1}, 0},
        {"after a move two passes are ignored", 0x0101, {0, 0, kDown, kConfirm, kConfirm}, nullptr, {0}, 1},
        {"and the third takes the confirm: resume",
         0x0101,
         {0, 0, kDown, kConfirm, kConfirm, kConfirm},
         "Task_Change GameTask",
         {0, 2},
         1},
        {"two moves come back to options", 0x0101, {0, 0, kUp, 0, 0, kDown}, nullptr, {0, 0}, 0},
        {"confirm on options", 0x0101, {0, 0, kConfirm}, "Task_Change Opt_ToGame", {2}, 0},
        {"no options: down keeps resume and waits no passes",
         0x0001,
         {0, 0, kDown, kConfirm},
         "Task_Change GameTask",
         {2},
         1},
        {"no options: up", 0x080A, {0, 0, kUp, kConfirm}, "Task_Change GameTask", {2}, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        // With the option byte at 0, the flag that the pause raises must come down again on
        // resume. The next test takes the other value.
        Settings().flashes_off = 0;
        Flag_Set(kFlagPauseRequest, 1);
        StartPause(c.room);
        for (u16 p : c.presses) Pass(p);
        if (c.change == nullptr) {
            // A match at position 0 means the trace line begins with Task_Change, so a change to
            // an unexpected task fails the case too.
            EXPECT_TRUE(std::none_of(g_trace.begin(), g_trace.end(), [](const std::string& t) {
                return t.rfind("Task_Change", 0) == 0;
            })) << c.what;
            EXPECT_EQ(Flag_Check(kFlagPauseRequest), 1u) << c.what;
            EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u) << c.what;
        } else {
            EXPECT_TRUE(Has(c.change)) << c.what;
        }
        EXPECT_EQ(g_u8(kPauseChoice), c.choice) << c.what;
        EXPECT_EQ(sounds_, c.sounds) << c.what;
        // Resuming has to undo what the pause set up: the request, the stopped clock and the
        // suppressed flashes. The pressed word is emptied too, so the press that closed the pause
        // is not left for the game to act on.
        if (c.change != nullptr && std::string(c.change) == "Task_Change GameTask") {
            EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u) << c.what;
            EXPECT_EQ(Flag_Check(kFlagClockStopped), 0u) << c.what;
            EXPECT_EQ(Flag_Check(kFlagFlashesOff), 0u) << c.what << ": from the option byte";
            EXPECT_EQ(g_u16(kPad1Pressed), 0) << c.what;
        }
        // Going to the options is not a resume: the clock stays stopped and screen_data_mark is
        // set to 1.
        if (c.change != nullptr && std::string(c.change) == "Task_Change Opt_ToGame") {
            EXPECT_EQ(Gs().screen_data_mark, 1) << c.what;
            EXPECT_EQ(Flag_Check(kFlagClockStopped), 1u) << c.what << ": the options screen clears it";
        }
        TearDown();
    }
}

TEST_F(PauseTest, ResumingTakesTheFlashesFromTheOptionByte) {
    Settings().flashes_off = 1;
    // Starting from a lowered flag, the 1 at the end cannot be a value from before the pause.
    Flag_Set(kFlagFlashesOff, 0);
    StartPause(0x0101);
    for (u16 p : {u16{0}, u16{0}, kPause}) Pass(p);
    EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u);
}

// The 28 bytes of a quarter of the inset picture, built here.
std::vector<u8> QuarterBytes(f32 x, f32 y, u16 u, u8 v, i32 k) {
    // Bytes 0 to 3 are the link word and stay zero here; BodyOf clears the same four in the drawn
    // packet. Then come the colour, the code, x and y as floats, u and v, the drawn size and the
    // source size.
    std::vector<u8> b(28, 0);
    b[4] = b[5] = b[6] = 128;
    b[7] = 0x8E;
    std::memcpy(&b[8], &x, 4);
    std::memcpy(&b[12], &y, 4);
    std::memcpy(&b[16], &u, 2);
    b[18] = v;
    // The drawn size shrinks by k while the source size stays 160 by 120, so a quarter is scaled
    // down rather than cropped. With k = 2 it is drawn 158 by 118.
    const u16 w = static_cast<u16>(160 - k), h = static_cast<u16>(120 - k), sw = 160, sh = 120;
    std::memcpy(&b[20], &w, 2);
    std::memcpy(&b[22], &h, 2);
    std::memcpy(&b[24], &sw, 2);
    std::memcpy(&b[26], &sh, 2);
    return b;
}

// Packets come back in walking order, which is the reverse of the order they were linked in. Entry
// 1 holds the box and the two choices, entry 2 the inset picture.
std::vector<GuestAddr> EntryPackets(u32 k) { return ottest::Walk(ScreenList_Entry(0, k)); }

// Needs n of at least 4. The link word depends on where the packet lies in memory, so it is
// cleared before bytes are compared.
std::vector<u8> BodyOf(GuestAddr p, u32 n) {
    std::vector<u8> b(n);
    g_read(p, b.data(), n);
    std::fill(b.begin(), b.begin() + 4, 0);  // the link word
    return b;
}

TEST_F(PauseTest, TheInsetPictureIsFourQuartersOfTheLastFrame) {
    for (i32 k = 0; k <= 2; ++k) {
        // The buffers are set up again for each k, so the count of four below is for this drawing
        // alone. Pause_Back is called directly, which lets the test choose the inset itself.
        FrameBuffers();
        g_set_u16(kPauseInset, static_cast<u16>(k));
        Pause_Back();
        const auto drawn = EntryPackets(2);
        ASSERT_EQ(drawn.size(), 4u);
        const f32 fk = static_cast<f32>(k);
        // Linked last, walked first: bottom right, bottom left, top right, top left.
        EXPECT_EQ(BodyOf(drawn[0], 28), QuarterBytes(160, 120, 160, 120, k)) << k;
        // The left quarters start at x = k and are 160 - k wide, so they end at 160, where the
        // right ones begin. For k = 2 the picture spans 2 to 318 across and 2 to 238 down, with
        // the four quarters meeting at (160, 120).
        EXPECT_EQ(BodyOf(drawn[1], 28), QuarterBytes(fk, 120, 0, 120, k)) << k;
        EXPECT_EQ(BodyOf(drawn[2], 28), QuarterBytes(160, fk, 160, 0, k)) << k;
        EXPECT_EQ(BodyOf(drawn[3], 28), QuarterBytes(fk, fk, 0, 0, k)) << k;
    }
}

TEST_F(PauseTest, TheBoxDrawsItsFramesThenItsModePacket) {
    // Two frames, the second 256 wide (width 0), then a list of no frames.
    g_ref<SpriteFrame>(kPauseBoxList) = SpriteFrame{8, 16, 0, 20, -4, 6, 2, 0};
    // The first frame carries the count of the whole list, here 2; the 0 in this second frame does
    // not end anything.
    g_ref<SpriteFrame>(kPauseBoxList + 8) = SpriteFrame{40, 0, 32, 10, 3, -2, 0, 0};
    FrameBuffers();
    Pause_Box(80);
    auto drawn = EntryPackets(1);
    ASSERT_EQ(drawn.size(), 3u);
    // The mode packet is linked after the sprites and so is walked before them. The frames come
    // out in reverse as well, which is why drawn[2] is the first one.
    EXPECT_EQ(g_u32(drawn[0] + 4), 0xE1000409u);
    EXPECT_EQ(g_u32(drawn[0] + 8), 0u);
    const SpritePacket& second = g_ref<SpritePacket>(drawn[1]);
    const SpritePacket& first = g_ref<SpritePacket>(drawn[2]);
    EXPECT_EQ(first.head.code, 0x64);
    EXPECT_EQ(first.head.r, 0xD1);
    EXPECT_EQ(first.head.g, 0x37);
    EXPECT_EQ(first.head.b, 0x15);
    // Frame offsets are added to x = 106 and to the y passed in: 106 - 4 = 102 and 80 + 6 = 86.
    // The second frame gives 106 + 3 = 109 and 80 - 2 = 78.
    EXPECT_EQ(first.pos.x, 102.0f);
    EXPECT_EQ(first.pos.y, 86.0f);
    EXPECT_EQ(first.pos.z, 0.01f);
    EXPECT_EQ(first.w, 256);
    EXPECT_EQ(first.h, 20);
    EXPECT_EQ(first.u, 8);
    EXPECT_EQ(first.v, 16);
    EXPECT_EQ(first.clut, 0x7DCB);
    EXPECT_EQ(second.pos.x, 109.0f);
    EXPECT_EQ(second.pos.y, 78.0f);
    EXPECT_EQ(second.w, 32);

    g_ref<SpriteFrame>(kPauseBoxList).count = 0;
    FrameBuffers();
    Pause_Box(112);
    drawn = EntryPackets(1);
    ASSERT_EQ(drawn.size(), 1u) << "no frames: the mode packet alone";
}

TEST_F(PauseTest, TheEntriesAreLitByTheChoice) {
    // The box list is left without frames, so the box adds just its mode packet. With a mode and a
    // sprite for each of the two entries that makes the five packets counted below.
    g_ref<SpriteFrame>(kPauseOptionsList) = SpriteFrame{0, 0, 48, 12, 0, 0, 1, 0};
    g_ref<SpriteFrame>(kPauseResumeList) = SpriteFrame{0, 16, 40, 12, 2, 1, 1, 0};
    StartPause(0x0101);
    Pass(0);
    // Walked: the resume entry's mode and sprite, the options entry's, then the box's mode.
    const auto drawn = EntryPackets(1);
    ASSERT_EQ(drawn.size(), 5u);
    const SpritePacket& resume = g_ref<SpritePacket>(drawn[1]);
    const SpritePacket& options = g_ref<SpritePacket>(drawn[3]);
    EXPECT_EQ(options.pos.x, 120.0f);
    EXPECT_EQ(options.pos.y, 108.0f);
    EXPECT_EQ(options.head.r, 0xC0);
    EXPECT_EQ(options.head.g, 0xC0);
    EXPECT_EQ(options.head.b, 0);
    EXPECT_EQ(options.head.code, 0x64);
    // The resume entry stands at (138, 122) before its frame offsets of 2 and 1 are added. The
    // options entry has no offsets, so its (120, 108) is the bare position.
    EXPECT_EQ(resume.pos.x, 140.0f);
    EXPECT_EQ(resume.pos.y, 123.0f);
    EXPECT_EQ(resume.head.r, 0x30);
    EXPECT_EQ(resume.clut, 0x7DCB);
    EXPECT_EQ(EntryPackets(2).size(), 4u) << "the inset picture";
}

// ---- from the pause through the options screen and back ----------------------------

TEST_F(PauseTest, OptionsFromPlayLoadTheScreenAndComeBackIntoTheRoom) {
    // camera tells whether the room takes up its camera again on return; 0x0905 is the case that
    // does not. A tint of 0 means that the tint is not checked.
    struct Case {
        u16 room;
        bool camera;
        u8 tint;
    } cases[] = {{0x0101, true, 0}, {0x0905, false, 0}, {0x0703, true, 112}};
    for (const Case& c : cases) {
        SetUp();
        folder_.Add(240, ChunkFile({}));
        Gs().game_type = 1;  // no camera file to read
        Gs().room_word = c.room;
        Gs().camera = 3;
        Gs().camera_prev = 1;
        Gs().tint[0] = 0;
        Flag_Set(kFlagPauseRequest, 1);
        StartPause(c.room);
        // Two idle passes use up the opening wait; the confirm then lands on the options entry,
        // since these rooms start on choice 0.
        for (u16 p : {u16{0}, u16{0}, kConfirm}) Pass(p);
        ASSERT_TRUE(Has("Task_Change Opt_ToGame"));
        // The load takes several passes. The bound of 40 turns a load that does not finish into a
        // failed assertion instead of an endless loop.
        for (int i = 0; i < 40 && !Has("Task_Change Option_Task"); ++i) Pass(0);
        ASSERT_TRUE(Has("Task_Change Option_Task")) << "OPTION.DAT loaded, then the screen";
        // Opt_ToGame runs in both directions. The latch is 0 when the pause starts, 1 while the
        // options screen is up and 0 again once the room is back.
        EXPECT_EQ(g_u8(kOptLatch), 1);
        Pass(0);
        Pass(kCancel);
        Pass(0);
        ASSERT_TRUE(Has("Task_Change Opt_ToGame"));
        // The trace is emptied so that the GameTask change looked for next belongs to the way
        // back.
        g_trace.clear();
        for (int i = 0; i < 4 && !Has("Task_Change GameTask"); ++i) Pass(0);
        ASSERT_TRUE(Has("Task_Change GameTask")) << std::hex << c.room;
        EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u);
        EXPECT_EQ(Flag_Check(kFlagClockStopped), 0u);
        EXPECT_EQ(g_u8(kOptLatch), 0);
        EXPECT_EQ(Gs().resumed_from_shop, c.camera ? 1 : 0) << std::hex << c.room;
        EXPECT_EQ(Gs().camera_loaded, c.camera ? 255 : 0) << std::hex << c.room;
        EXPECT_EQ(Gs().camera, 3) << "the camera in use is switched to again";
        EXPECT_EQ(Flag_Check(kFlagCameraSwitch), c.camera ? 1u : 0u) << std::hex << c.room;
        // The mark set on leaving the pause is cleared where the camera is taken up again, and
        // stays 1 in the room without one.
        EXPECT_EQ(Gs().screen_data_mark, c.camera ? 0 : 1) << std::hex << c.room;
        if (c.tint != 0) {
            EXPECT_EQ(Gs().tint[0], c.tint);
        }
        EXPECT_EQ(g_u16(kPad1Pressed), 0);
        TearDown();
    }
}

// ---- the reset through the real loop ---------------------------------------------------

class OptionsResetLoop : public FrameLoopTest {};

// PressInput has no state of its own, so the press for the next Frame_Pass travels through this
// variable.
u16 g_press = 0;
void PressInput() noexcept { g_set_u16(kPad1Pressed, g_press); }

TEST_F(OptionsResetLoop, YesOnTheResetPageResetsOnceTenPassesLater) {
    // The recording calls are copied and two are replaced. The reset still records itself, which
    // the counts below rely on, and then also runs Startup_Reset, so the task system really starts
    // over.
    FrameCalls calls = kRecordingCalls;
    calls.input_frame = PressInput;
    calls.reset_machine = []() noexcept {
        frame_rec::ResetMachine();
        Startup_Reset();
    };
    Frame_SetCalls(&calls);
    Task_Start(0, rid::Option_Task);
    testing::internal::CaptureStdout();
    // After an idle first pass, two ups and a confirm open the reset page; left moves to yes and
    // the last confirm accepts it.
    for (u16 p : {u16{0}, kUp, kUp, kConfirm, kLeft, kConfirm}) {
        g_press = p;
        ASSERT_TRUE(Frame_Pass());
    }
    g_press = 0;
    u32 passes = 0;
    // The loop ends at the first recorded reset, or after 20 passes if none comes, so a missing
    // reset fails the count instead of hanging.
    while (std::count(g_rec.log.begin(), g_rec.log.end(), "reset_machine") == 0 && passes < 20) {
        ASSERT_TRUE(Frame_Pass());
        ++passes;
    }
    // Read before the extra passes, since those may start another task in slot 0.
    const u32 root = Task_LastStart(0);
    // Three more passes give a request that was not cleared the chance to reset a second time. The
    // printed line and the recorded call must both still count one.
    for (int i = 0; i < 3; ++i) Frame_Pass();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(passes, 11u) << "the ten-pass wait, then the pass that sees the request";
    size_t lines = 0;
    for (size_t at = out.find("reset requested\n"); at != std::string::npos; at = out.find("reset requested\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_EQ(std::count(g_rec.log.begin(), g_rec.log.end(), "reset_machine"), 1);
    EXPECT_EQ(root, rid::RootTask) << "task 0 starts over at the root task";
}

}  // namespace
