// The load and save screens over the real frame loop and a real saves
// folder: the key repeat and slot cursor, every transition of both state
// machines with the files on disk behind them, saves the file system refuses,
// and the packets of the rings, background, digits and panel.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/save_file.h"
#include "frontend/save_screens.h"
#include "frontend_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "support/file_limit_child.h"
#include "support/ot_reader.h"
#include "support/temp_folder.h"
#include "support/windows_compat.h"
#include "world/game_text.h"

namespace {

constexpr GuestAddr kPlayer = 0x800000;  // a player ObjectRecord for the image build
constexpr GuestAddr kMaker = 0x820000;   // a work area of the test's own for building images
constexpr u16 kL = kPadLeft, kR = kPadRight, kOk = kPadConfirm, kNo = kPadCancel;

SaveScreenWork& W() { return g_ref<SaveScreenWork>(kSaveScreenWork); }
std::vector<u8> Guest(GuestAddr a, u32 n) { return std::vector<u8>(g_ptr(a), g_ptr(a) + n); }
// The first three flag bytes of a slot, in the order APanelDrawsItsFaceByTheSlotFlags shows them:
// {0,0,0} is unused, {1,0,0} another game's data, {1,1,1} broken and {1,1,0} a save whose details
// are drawn.
std::vector<u8> Flags(u32 slot) { return Guest(SaveSlotFlagsAddr(slot), 3); }
std::vector<u8> Summary(u32 slot) { return Guest(VSN_GS_ADDR(save_summaries) + 16 * slot, 16); }

// A ProgressBlock whose every field is in range.
void ValidProgress() {
    // The whole block is zeroed first, so fields not set below hold 0 and two images built from it
    // differ just where a test changes something.
    for (u32 i = 0; i < kProgressBlockSize; ++i) g_set_u8(VSN_GS_ADDR(progress) + i, 0);
    ProgressBlock& p = Gs().progress;
    p.clear_count = 0;
    p.difficulty = 1;
    p.character = 1;
    p.stage = 1;
    p.room = 2;
    p.unlock_bits = 40;
    p.bonus_bits = 1;
    // 223380 frames at 60 a second are 3723 seconds, which Card_Time shows as 01:02:03.
    p.play_clock = 223380;
    Gs().play_clock = 223380;
    Gs().objects = kPlayer;
    g_set_i16(kPlayer + 0x108, 800);
}

// Shared ground for the screen tests. A test puts files in the temporary saves folder, runs Scan
// so the slot flags and summaries match them, starts a screen and drives it with Pass, then reads
// the work area through W(). The helpers are public because the case tables hold lambdas that take
// a SaveScreenTest&, and a derived test class cannot reach protected members through a reference
// to its base.
class SaveScreenTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        saves_ = tmp_.path() + "/saves";
        std::filesystem::create_directories(saves_);
        FileApi_SetSaveFolder(saves_);
        folder_.Add(481, ChunkFile({CopyChunk(0x830000, "ttl2")}));  // the cleared-game title's file
        // With a divider of 0 the first ring moves one unit a call, as
        // RingPhasesStepAndWrapOnEveryCall shows.
        g_set_u32(kFrameDividerWord, 0);
        ValidProgress();
    }
    void TearDown() override {
        FrontendLoopTest::TearDown();
        FileApi_SetSaveFolder("");
    }

   public:
    // The image of the current GameState for `slot` with the given clock.
    std::string Image(u32 slot, u32 clock, u8 clear_count = 0) {
        // The clock and clear count are changed in the live GameState because Card_Build takes
        // them from there. The whole state is written back afterwards, so making an image leaves
        // the game as it was. The bytes stay at kMaker after the return, and
        // AWriteKilledBeforeItsCloseLeavesTheOldSave relies on that.
        const std::vector<u8> gs = Guest(kGameState, kGameStateSize);
        Gs().play_clock = clock;
        Gs().progress.clear_count = clear_count;
        g_set_u32(kMaker + kSaveWorkSlot, slot);
        Card_Build(kMaker, kMaker);
        g_write(kGameState, gs.data(), kGameStateSize);
        // The length is passed explicitly because the image holds zero bytes, which would
        // otherwise end the string early.
        return std::string(reinterpret_cast<const char*>(g_ptr(kMaker)), kSaveImageSize);
    }
    std::string SlotPath(u32 slot) const {
        char n[32];
        // Two digits with a leading zero: slot 5 gives /SAVE05.DAT and slot 99 gives /SAVE99.DAT.
        std::snprintf(n, sizeof n, "/SAVE%02u.DAT", slot);
        return saves_ + n;
    }
    // The boot-time scan over the folder as it is now.
    void Scan() {
        // The scan gets a single Task_Schedule before Task_EndAll drops it, which also leaves task
        // 0 free for a screen. Files changed after this call are unknown to the flags; several
        // tests use that to make disk and memory disagree.
        Task_Start(0, rid::Save_ScanTask);
        Task_Schedule();
        Task_EndAll();
    }
    void Start(u32 task) { Task_Start(0, task); }
    // One pass with pad 1's newly-pressed and held words.
    void Pass(u16 pressed = 0, u16 held = 0) {
        // Both words are written on each call, so Pass() with no arguments also releases whatever
        // the pass before held.
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1Held, held);
        ASSERT_TRUE(Frame_Pass());
    }
    // Starts a screen, lets it show slot 0, moves right to `slot`.
    void ShowSlot(u32 task, u32 slot) {
        // The first pass opens the list at slot 0. Each move is then a press followed by an empty
        // pass, and that release restarts the repeat count, so slot 3 takes 1 + 2 * 3 = 7 passes
        // and no repeat can add a move.
        Start(task);
        Pass();
        for (u32 i = 0; i < slot; ++i) {
            Pass(kR, kR);
            Pass();
        }
        ASSERT_EQ(W().slot, static_cast<i32>(slot));
    }
   protected:
    TempFolder tmp_;
    std::string saves_;
};

// ---- data image ----------------------------------------------------------------

std::vector<u16> Units(GuestAddr a) {
    // Reads 16-bit units up to and including the first one at 0xF000 or above. Without such a
    // terminator it gives up at 65 units, so a wrong address fails the comparison instead of
    // running through memory.
    std::vector<u16> u;
    for (;; a += 2) {
        u.push_back(g_u16(a));
        if (u.back() >= 0xF000 || u.size() > 64) return u;
    }
}
// The texts store a space as 0 and these letters as their character codes. "No Data" with the
// usual tail becomes N, o, 0, D, a, t, a, 0x0005, 0xF000.
std::vector<u16> Ascii(const std::string& s, std::vector<u16> tail) {
    std::vector<u16> u;
    for (char c : s) u.push_back(c == ' ' ? 0 : static_cast<u16>(c));
    u.insert(u.end(), tail.begin(), tail.end());
    return u;
}

TEST_F(SaveScreenTest, TheImageHoldsTheTablesAndTheTexts) {
    // The position in these tables is the state number the other tests check: 0 the list, 1 the
    // read or write, 2 done, 3 leaving, 4 no data or failure, 5 broken data on the load screen and
    // the overwrite question on the save screen.
    const u32 load[] = {rid::Load_List, rid::Load_Read,   rid::Load_Done,
                        rid::Load_Back, rid::Load_NoData, rid::Load_Bad};
    const u32 save[] = {rid::Save_List, rid::Save_Write, rid::Save_Done,
                        rid::Save_Back, rid::Save_Fail,  rid::Save_Overwrite};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(g_u32(kLoadStates + 4 * i), load[i]);
        EXPECT_EQ(g_u32(kSaveStates + 4 * i), save[i]);
    }
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g_u32(kDifficultyFrames + 4 * i), 0u) << "not given";
    const std::vector<u16> end = {0x0005, 0xF000};
    struct T {
        GuestAddr at;
        std::vector<u16> units;
    } texts[] = {
        {kTextSelectLoad, Ascii("Select Data to Load", end)},
        {kTextSelectSave, Ascii("Select Data to Save", end)},
        {kTextNowLoading, Ascii("Now Loading Data", end)},
        {kTextNowSaving, Ascii("Now Saving Data", end)},
        {kTextSaveComplete, Ascii("Save Complete", end)},
        {kTextNoData, Ascii("No Data", end)},
        {kTextUnableToSave, Ascii("Unable to Save Data", end)},
        {kTextOverwrite, Ascii("Overwrite Data", {0x003F, 0xF000})},
        {kTextBroken, Ascii("Data is broken", end)},
        {kTextUnusable, Ascii("Data is unusable", end)},
        {kTextUnused, Ascii("Unused", end)},
        {kTextAnotherGame, Ascii("Data is for another Game", end)},
        {kTextLineBreak, {0x4000, 0xF000}},
    };
    for (const T& t : texts) EXPECT_EQ(Units(t.at), t.units) << std::hex << t.at;
    // Two texts end exactly where the next begins.
    EXPECT_EQ(kTextNowLoading + 2 * Units(kTextNowLoading).size(), kTextNowSaving);
    // Units counts the terminator, so its size times two is the full length in bytes: "Overwrite
    // Data" is 14 characters and 2 closing units, 32 bytes.
    EXPECT_EQ(kTextOverwrite + 2 * Units(kTextOverwrite).size(), kTextSaveComplete);
}

// ---- repeat and cursor ------------------------------------------------------------

TEST_F(SaveScreenTest, HeldKeysRepeatAndTheCursorWraps) {
    // Counting the press as pass 1, a held key moves the cursor on passes 1, 20, 30 and 40. The
    // steps stop one pass short of a move and then take one more, so a repeat that is early or
    // late by a single pass fails.
    struct Step {
        u16 pressed, held;
        int passes;
        i32 slot;  // the slot after the step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"right held: at once, 20 passes later, then every 10",
         {{kR, kR, 1, 1}, {0, kR, 18, 1}, {0, kR, 1, 2}, {0, kR, 9, 2}, {0, kR, 1, 3}, {0, kR, 10, 4}}},
        {"left held wraps below 0", {{kL, kL, 1, 99}, {0, kL, 19, 98}, {0, kL, 10, 97}}},
        {"left and right together: left", {{kL | kR, kL | kR, 1, 99}, {0, kL | kR, 19, 98}}},
        {"taps wrap both ways", {{kL, kL, 1, 99}, {0, 0, 1, 99}, {kR, kR, 1, 0}, {0, 0, 1, 0}, {kR, kR, 1, 1}}},
        {"a release starts the count again",
         {{kR, kR, 1, 1}, {0, kR, 10, 1}, {0, 0, 1, 1}, {kR, kR, 1, 2}, {0, kR, 18, 2}, {0, kR, 1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ending the task makes each case begin with a new Save_Task, whose first pass puts the
        // cursor back at slot 0 with no repeat count left over.
        Task_EndAll();
        Start(rid::Save_Task);
        Pass();
        int pass = 0;
        for (const Step& s : c.steps) {
            // The pressed word is given on the first pass of a step and the held word on all of
            // them, as a real pad reports a key that stays down.
            for (int i = 0; i < s.passes; ++i, ++pass) Pass(i == 0 ? s.pressed : 0, s.held);
            EXPECT_EQ(W().slot, s.slot) << "after pass " << pass;
        }
        EXPECT_EQ(W().state, 0) << "the cursor never leaves the list";
    }
}

TEST_F(SaveScreenTest, CancelGoesBeforeConfirmAndLeavesToTheTitle) {
    Start(rid::Load_Task);
    Pass();
    // Set to something other than 0, so the zero found after leaving must have been written by the
    // screen.
    Gs().game_mode = 3;
    // Both keys arrive in one pass. State 3 shows that cancel was taken, since confirm on a slot
    // would have led to state 1 or 4.
    Pass(kOk | kNo);
    EXPECT_EQ(W().state, 3);
    g_set_u16(kPad1HeldOn, 0x20);
    Pass();
    EXPECT_EQ(Task_LastStart(0), rid::TitleTask);
    EXPECT_EQ(g_u32(VSN_GS_ADDR(game_mode)), 0u);
    EXPECT_EQ(g_u16(kPad1HeldOn), 0u);
}

TEST_F(SaveScreenTest, TheLoadScreenTurnsThePlateOffAndZeroesItsWork) {
    Flag_Set(kFlagPlateDrawn, 1);
    // The pattern makes stale work visible: a field the screen did not set would read 0xAB. After
    // one pass sub_step is already 1, because the list has run its opening step.
    g_fill(kSaveScreenWork, 0xAB, sizeof(SaveScreenWork));
    Start(rid::Load_Task);
    Pass();
    EXPECT_FALSE(Flag_Check(kFlagPlateDrawn));
    EXPECT_EQ(W().slot, 0);
    EXPECT_EQ(W().state, 0);
    EXPECT_EQ(W().sub_step, 1);
    EXPECT_EQ(W().answer, 0);
}

// ---- the load screen ------------------------------------------------------------------

TEST_F(SaveScreenTest, TheLoadScreenReadsOnlyWholeValidSaves) {
    // The scan's flags decide the state right after confirm, and the file itself decides the next
    // one. A missing file or a wrong size is known from the scan and goes straight to 4. A bad
    // sum, a value out of range or a file that has vanished shows up in the read, so those pass
    // through state 1 first.
    struct Case {
        const char* what;
        std::function<void(SaveScreenTest&)> disk;   // before the scan
        std::function<void(SaveScreenTest&)> after;  // after the scan
        std::vector<u8> states;                      // after confirm, then each pass
    };
    // Turns a function that makes file contents into a disk step for slot 3. The contents are made
    // when the case runs, because Image reads the GameState of that moment.
    auto put = [](std::function<std::string(SaveScreenTest&)> f) {
        return [f](SaveScreenTest& t) { ASSERT_TRUE(WriteFile(t.SlotPath(3), f(t))); };
    };
    auto none = [](SaveScreenTest&) {};
    const Case cases[] = {
        {"no file", none, none, {4, 4}},
        {"a file of another size", put([](SaveScreenTest&) { return std::string(1000, 'x'); }), none, {4, 4}},
        {"a valid save", put([](SaveScreenTest& t) { return t.Image(3, 500); }), none, {1, 2}},
        {"a wrong sum",
         put([](SaveScreenTest& t) {
             std::string s = t.Image(3, 500);
             // One flipped bit keeps the file's size, so the scan still accepts the slot and the
             // sum has to reject it during the read.
             s[0x400] ^= 1;
             return s;
         }),
         none,
         {1, 5}},
        {"a destination out of range",
         put([](SaveScreenTest& t) {
             std::string s = t.Image(3, 500);
             // The byte at 0x1E of the progress block, which starts at 0x184 in the image, becomes
             // 3, and the stored sum at 0x180 goes up by the same 3. The sum therefore still fits,
             // and the range check is what has to turn the save down.
             s[0x184 + 0x1E] = 3;
             u32 sum;
             std::memcpy(&sum, &s[0x180], 4);
             sum += 3;
             std::memcpy(&s[0x180], &sum, 4);
             return s;
         }),
         none,
         {1, 5}},
        {"a file gone since the scan",
         put([](SaveScreenTest& t) { return t.Image(3, 500); }),
         [](SaveScreenTest& t) { std::filesystem::remove(t.SlotPath(3)); },
         {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Task_EndAll();
        std::filesystem::remove(SlotPath(3));
        ValidProgress();
        c.disk(*this);
        // The scan has to run between the two disk steps: after the file is written so the flags
        // know it, and before c.after so the last case can remove a file the flags still call
        // valid.
        Scan();
        c.after(*this);
        // Taken after the scan because the summaries the scan fills are part of GameState, and
        // before the screen runs so that any change a failed load makes shows up.
        const std::vector<u8> gs = Guest(kGameState, kGameStateSize);
        const std::vector<u8> flags = Flags(3);
        ShowSlot(rid::Load_Task, 3);
        Pass(kOk);
        EXPECT_EQ(W().state, c.states[0]);
        Pass();
        EXPECT_EQ(W().state, c.states[1]);
        // A good load goes on to change GameState, so the checks for an unchanged state below are
        // for the refused files. The next test follows the good one to its end.
        if (c.states[1] == 2) continue;
        std::vector<u8> now = Guest(kGameState, kGameStateSize);
        std::memcpy(&now[4], &gs[4], 4);            // the frame counter and
        std::memcpy(&now[0x1098], &gs[0x1098], 4);  // the play clock run on
        EXPECT_EQ(now, gs) << "GameState byte-identical";
        EXPECT_EQ(Flags(3), flags) << "the slot's flags stay";
        // Five passes without a press leave the message up; a single pressed bit then returns to
        // the list.
        for (int i = 0; i < 5; ++i) Pass();
        EXPECT_EQ(W().state, c.states[1]) << "the message waits";
        Pass(0x10);
        EXPECT_EQ(W().state, 0);
        EXPECT_EQ(Scratch_Depth(), 0u);
    }
}

TEST_F(SaveScreenTest, ALoadAppliesTheSaveAfterSixtyPassesAndStartsByItsClearCount) {
    for (u8 clears : {0, 1}) {
        SCOPED_TRACE(clears);
        Task_EndAll();
        ValidProgress();
        // The saved character is 2 while ValidProgress puts 1 back in memory. Without this
        // difference the progress would match the image before the load was applied, and the wait
        // below would count 0 passes.
        Gs().progress.character = 2;
        const std::string image = Image(5, 777, clears);
        ValidProgress();
        ASSERT_TRUE(WriteFile(SlotPath(5), image));
        Scan();
        ShowSlot(rid::Load_Task, 5);
        Pass(kOk);
        Pass();
        ASSERT_EQ(W().state, 2);
        const std::vector<u8> want(image.begin() + 0x184, image.begin() + 0x184 + kProgressBlockSize);
        int waited = 0;
        // Counts the passes until the progress block in memory equals the one in the file. The
        // limit of 200 ends the loop if the load never arrives.
        while (Task_LastStart(0) == rid::Load_Task && waited < 200) {
            if (Guest(VSN_GS_ADDR(progress), kProgressBlockSize) == want) break;
            // Cleared before each pass, so the 1 checked after the loop was set by the very pass
            // that applied the save.
            Gs().continue_loaded = 0;
            g_set_u16(kPad1Held, 0x10);
            Pass();
            ++waited;
        }
        EXPECT_EQ(waited, 62) << "60 passes of the message, the sub-step passes before and after";
        EXPECT_EQ(Guest(VSN_GS_ADDR(progress), kProgressBlockSize), want);
        EXPECT_EQ(Guest(kSaveMirror, kProgressBlockSize), want);
        EXPECT_EQ(Gs().continue_loaded, 1);
        EXPECT_EQ(g_u32(VSN_GS_ADDR(game_mode)), 0u);
        for (GuestAddr pad : {kPad1PressedOn, kPad1HeldOn, kPad1Held, kPad1Pressed}) EXPECT_EQ(g_u16(pad), 0);
        // Allows up to ten more passes for the hand-over to the next task. A clear count of 0
        // leads to GameTask and 1 to Title2Task.
        for (int i = 0; i < 10 && Task_LastStart(0) == rid::Load_Task; ++i) Pass();
        EXPECT_EQ(Task_LastStart(0), clears ? rid::Title2Task : rid::GameTask);
    }
}

// ---- the save screen -------------------------------------------------------------------

TEST_F(SaveScreenTest, TheSaveScreenWritesAsksAndRefuses) {
    // The states list is one longer than the presses: its first entry is the state after the slot
    // is picked. In the case that writes over a save, {kR, kOk, 0} goes with {5, 5, 1, 2}: the
    // question, the answer turned to yes, the confirm that enters state 1, and the pass that
    // writes.
    struct Case {
        const char* what;
        std::function<void(SaveScreenTest&)> disk;
        std::vector<u16> presses;  // after the confirm that picks the slot
        std::vector<u8> states;    // after the pick, then after each press
        bool written;
    };
    auto old_save = [](SaveScreenTest& t) { ASSERT_TRUE(WriteFile(t.SlotPath(4), t.Image(4, 100))); };
    const Case cases[] = {
        {"an empty slot writes at once", [](SaveScreenTest&) {}, {0}, {1, 2}, true},
        {"a save: the default answer keeps it", old_save, {kOk}, {5, 0}, false},
        {"a save: yes writes", old_save, {kR, kOk, 0}, {5, 5, 1, 2}, true},
        {"a save: right twice is no again", old_save, {kR, kL, kOk}, {5, 5, 5, 0}, false},
        {"a save: cancel", old_save, {kR, kNo}, {5, 5, 0}, false},
        {"a file of another size is asked about",
         [](SaveScreenTest& t) { WriteFile(t.SlotPath(4), "short"); },
         {kR, kOk, 0},
         {5, 5, 1, 2},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Task_EndAll();
        std::filesystem::remove(SlotPath(4));
        c.disk(*this);
        const std::string old = ReadFile(SlotPath(4));
        Scan();
        ValidProgress();
        // Unlike the clock of 100 in the old save, so a file that was written cannot equal the one
        // it replaced.
        Gs().play_clock = 4321;
        ShowSlot(rid::Save_Task, 4);
        Pass(kOk);
        EXPECT_EQ(W().state, c.states[0]);
        if (c.states[0] == 5) {
            // Answer 1 is no and 0 is yes. The question opens on no, so a confirm pressed twice by
            // habit keeps the old save.
            EXPECT_EQ(W().answer, 1);
        }
        for (size_t i = 0; i < c.presses.size(); ++i) {
            Pass(c.presses[i]);
            EXPECT_EQ(W().state, c.states[i + 1]) << "press " << i;
        }
        if (!c.written) {
            EXPECT_EQ(ReadFile(SlotPath(4)), old);
            continue;
        }
        const std::string file = ReadFile(SlotPath(4));
        ASSERT_EQ(file.size(), kSaveImageSize);
        // Reads the file back from disk through the game's own check, replacing whatever was at
        // kMaker.
        EXPECT_EQ(Card_ReadSlot(4, kMaker), kCardValid);
        EXPECT_EQ(Flags(4), (std::vector<u8>{1, 1, 0}));
        // The summary as the slot panel reads it.
        const GameState& gs = Gs();
        // The 16 bytes are the first six of the progress block, the unlock word with its low byte
        // first (40 gives 40, 0), the bonus bits, three zero bytes, and the clock in the last
        // four.
        std::vector<u8> want(16, 0);
        for (u32 i = 0; i < 6; ++i) want[i] = g_u8(VSN_GS_ADDR(progress) + i);
        want[6] = static_cast<u8>(gs.progress.unlock_bits);
        want[7] = static_cast<u8>(gs.progress.unlock_bits >> 8);
        want[8] = gs.progress.bonus_bits;
        std::memcpy(&want[12], &W().clock, 4);
        EXPECT_EQ(Summary(4), want);
        u32 file_clock;
        std::memcpy(&file_clock, &file[0x10C], 4);
        EXPECT_EQ(W().clock, file_clock);
        // The clock keeps running while the screen is up, so the saved value is held to the one in
        // the work area and here just to a lower limit, the 4321 it started from.
        EXPECT_GE(W().clock, 4321u);
        EXPECT_EQ(Guest(kSaveMirror, kProgressBlockSize),
                  std::vector<u8>(file.begin() + 0x184, file.begin() + 0x184 + kProgressBlockSize));
        // The byte is cleared by hand after the write, so finding 1 again shows that the Save
        // Complete state sets it.
        g_set_u8(kSaveExistsByte, 0);
        Pass();
        EXPECT_EQ(g_u8(kSaveExistsByte), 1);
        Pass(kOk);
        EXPECT_EQ(W().state, 0) << "the list again";
    }
}

TEST_F(SaveScreenTest, ASlotOfAnotherFileFailsWithoutWriting) {
    ASSERT_TRUE(WriteFile(SlotPath(2), "another program's file"));
    Scan();
    // Set by hand after the scan, because a file of the wrong size found by the scan leads to the
    // overwrite question, as the last case of the test above shows. These flags take the other
    // road: confirm goes straight to the failure message without asking.
    g_ref<SaveSlotFlags>(SaveSlotFlagsAddr(2)) = SaveSlotFlags{1, 0, 0, 0};
    ShowSlot(rid::Save_Task, 2);
    Pass(kOk);
    EXPECT_EQ(W().state, 4);
    Pass();
    EXPECT_EQ(W().state, 4);
    Pass(kOk);
    EXPECT_EQ(W().state, 0);
    EXPECT_EQ(ReadFile(SlotPath(2)), "another program's file");
}

// A directory where the file goes: the create-failure road, and memory keeps
// the old summary and mirror.
TEST_F(SaveScreenTest, ASaveThatCannotBeCreatedSaysSoAndChangesNothing) {
    Scan();
    // Made after the scan, so the flags still call the slot empty and confirm goes to the write
    // without a question. The create then meets a directory under the file's name.
    std::filesystem::create_directories(SlotPath(6));
    // The 0xEE patterns stand for the old summary and mirror; any byte the failed save touched
    // would show.
    g_fill(VSN_GS_ADDR(save_summaries) + 16 * 6, 0xEE, 16);
    g_fill(kSaveMirror, 0xEE, kProgressBlockSize);
    ShowSlot(rid::Save_Task, 6);
    Pass(kOk);
    ASSERT_EQ(W().state, 1);
    Pass();
    EXPECT_EQ(W().state, 4);
    EXPECT_EQ(Flags(6), (std::vector<u8>{0, 0, 0}));
    EXPECT_EQ(Summary(6), std::vector<u8>(16, 0xEE));
    EXPECT_EQ(Guest(kSaveMirror, kProgressBlockSize), std::vector<u8>(kProgressBlockSize, 0xEE));
    EXPECT_TRUE(std::filesystem::is_directory(SlotPath(6)));
    Pass(kNo);
    EXPECT_EQ(W().state, 0);
}

// A file system that takes only 1000 bytes: the write fails after the file
// was created, and the old save survives byte for byte.
TEST_F(SaveScreenTest, ASaveCutShortByTheFileSystemLeavesTheOldSave) {
    VSN_SKIP_ON_WINDOWS("there is no file size limit (RLIMIT_FSIZE) and no fork to cut a write short");
    const std::string old = Image(5, 100);
    ASSERT_TRUE(WriteFile(SlotPath(5), old));
    Scan();
    const std::vector<u8> summary = Summary(5);
    g_fill(kSaveMirror, 0xEE, kProgressBlockSize);
    ShowSlot(rid::Save_Task, 5);
    Pass(kOk);
    Pass(kR);
    ASSERT_EQ(W().answer, 0);
    // The child works on a copy of the memory, so its state, flags, summary and mirror have to be
    // checked inside it and sent back as bits of the exit code: 5 would mean that both the state
    // and the summary were wrong. The file on disk is shared, and the parent checks that itself.
    const int exit_code = RunWithFileLimit(1000, [&] {
        int code = 0;
        g_set_u16(kPad1Pressed, kOk);
        Frame_Pass();  // yes: state 1
        g_set_u16(kPad1Pressed, 0);
        Frame_Pass();  // the write
        if (W().state != 4) code |= 1;
        if (Flags(5) != std::vector<u8>{1, 1, 0}) code |= 2;
        if (Summary(5) != summary) code |= 4;
        if (Guest(kSaveMirror, kProgressBlockSize) != std::vector<u8>(kProgressBlockSize, 0xEE)) code |= 8;
        return code;
    });
    EXPECT_EQ(exit_code, 0) << "-1 the child did not run or exit; 1 state, 2 flags, 4 summary, 8 mirror";
    EXPECT_EQ(ReadFile(SlotPath(5)), old);
    // The save goes through a temporary file, and a write that fails must not leave it in the
    // folder.
    for (const auto& e : std::filesystem::directory_iterator(saves_))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(SaveScreenTest, LeavingTheSaveScreenGoesToTheShopOrATitle) {
    struct Case {
        u8 mark, clears;
        u32 task;
        bool title_words_cleared;
    } cases[] = {{1, 0, rid::Shop_Task, false}, {0, 0, rid::TitleTask, true}, {0, 1, rid::Title2Task, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        Task_EndAll();
        Gs().screen_data_mark = c.mark;
        Gs().progress.clear_count = c.clears;
        // The sevens show which leaving roads clear these four words: both titles set them to 0
        // and the shop leaves them alone.
        for (GuestAddr a : {0x76Cu, 0x76Eu, 0x770u, 0x772u}) g_set_i16(kGameState + a, 7);
        Start(rid::Save_Task);
        Pass();
        g_set_u16(kPad1PressedOn, 0x40);
        Pass(kNo);
        EXPECT_EQ(W().state, 3);
        for (int i = 0; i < 10 && Task_LastStart(0) == rid::Save_Task; ++i) Pass();
        EXPECT_EQ(Task_LastStart(0), c.task);
        EXPECT_EQ(g_u16(kPad1PressedOn), 0u);
        for (GuestAddr a : {0x76Cu, 0x76Eu, 0x770u, 0x772u})
            EXPECT_EQ(g_i16(kGameState + a), c.title_words_cleared ? 0 : 7) << std::hex << a;
    }
}

// ---- sounds --------------------------------------------------------------------------------

// Effects 0, 1 and 2 on waves of a test bank; after each pass the ids that
// started a channel are taken and the channels freed again.
class SaveScreenSoundTest : public SaveScreenTest {
   protected:
    void SetUp() override {
        SaveScreenTest::SetUp();
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        using sound_test::EntrySpec;
        // Each entry plays its own wave, and the descriptors below map effect id 0, 1 or 2 to the
        // entry of the same number.
        sound_test::MakeBank(0,
                             {EntrySpec{0, 0, 1, 0, 127, 64}, EntrySpec{0, 1, 2, 0, 127, 64},
                              EntrySpec{0, 2, 3, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(), sound_test::ToneWav()});
        for (u8 id = 0; id < 3; ++id) sound_test::SetDescriptor(id, 0, 0, id);
        // Runs after the tasks of a pass. Freeing the channels keeps a sound still playing from
        // being counted again in the next pass, and sorting makes the result independent of which
        // channel took which effect.
        frontend_fx::g_after_schedule = [this] {
            std::vector<u32> ids;
            for (u32 n : sound_test::ChannelsInUse()) {
                ids.push_back(Effect_Channel(n).group);
                Effect_Channel(n).in_use = 0;
            }
            std::sort(ids.begin(), ids.end());
            heard_.push_back(ids);
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before anything is torn down.
        frontend_fx::g_after_schedule = nullptr;
        SaveScreenTest::TearDown();
        Mix_Reset();
    }
    std::vector<std::vector<u32>> heard_;
};

TEST_F(SaveScreenSoundTest, EachStepSoundsItsEffect) {
    using V = std::vector<u32>;
    ASSERT_TRUE(WriteFile(SlotPath(1), Image(1, 100)));
    Scan();
    struct Step {
        u16 pressed;
        V sounds;
        const char* what;
    };
    // The last row holds two effects because one pass both opens the list again, effect 2, and
    // takes the cancel, effect 1.
    const Step load[] = {
        {0, {2}, "the list opens"},
        {kR, {0}, "move"},
        {kL, {0}, "move back"},
        {kOk, {2}, "confirm on an empty slot"},
        {0, {}, "the message types"},
        {kOk, {1}, "the message is left"},
        {kNo, {1, 2}, "the list opens again, and cancel"},
    };
    Start(rid::Load_Task);
    for (const Step& s : load) {
        Pass(s.pressed);
        EXPECT_EQ(heard_.back(), s.sounds) << s.what;
    }
    Task_EndAll();
    // Reopening the list and asking the question both play effect 2 in the same pass, yet one
    // channel is in use, so that row expects a single 2 where the load screen's last row expects
    // two ids.
    const Step save[] = {
        {0, {2}, "the list opens"},
        {kR, {0}, "move to the save"},
        {kOk, {2}, "confirm: the question"},
        {kR, {0}, "the answer turns"},
        {kNo, {}, "cancel is silent"},
        {kOk, {2}, "the list opens again, the question (one channel)"},
        {kR, {0}, "yes"},
        {kOk, {2}, "confirm yes"},
        {0, {2}, "written"},
        {kOk, {}, "Save Complete leaves silently"},
    };
    Start(rid::Save_Task);
    for (const Step& s : save) {
        Pass(s.pressed);
        EXPECT_EQ(heard_.back(), s.sounds) << s.what;
    }
    EXPECT_EQ(W().state, 0);
}

// ---- killed while saving ----------------------------------------------------------------

// A forked child saves slot 5 over and over through the save screen, each
// round with another play clock, until it is killed at a random moment. The
// file is always a whole image: the old one or one the child built (the
// child's image for the clock it holds is rebuilt here byte for byte).
TEST_F(SaveScreenTest, AKilledSaveLeavesAWholeImage) {
    VSN_SKIP_ON_WINDOWS("there is no fork to kill a save part-way");
    const std::string a = Image(5, 100);
    ASSERT_TRUE(WriteFile(SlotPath(5), a));
    Scan();
    const u32 seed = static_cast<u32>(::testing::UnitTest::GetInstance()->random_seed()) * 2654435761u + 12345u;
    std::printf("kill delays from seed %u\n", seed);
    u32 rng = seed;
    auto next = [&rng] {
        rng = rng * 1103515245u + 12345u;
        // Delays run from 0 to 7999. The low eight bits are dropped because in this kind of
        // generator they repeat after very few steps.
        return (rng >> 8) % 8000;  // microseconds
    };
    int finished = 0;
    for (int round = 0; round < 40; ++round) {
        // Empties the output buffers before the fork; otherwise the child would hold a copy of the
        // pending text and could print it a second time.
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Round 0 saves from clock 1000 and round 39 from 40000, so no child's image can equal
            // the first one, which holds 100.
            Gs().play_clock = 1000u * static_cast<u32>(round + 1);
            Start(rid::Save_Task);
            // The first pass opens the list and five taps reach slot 5. The held word stays 0, so
            // the repeat never starts and no empty passes are needed between the taps.
            const u16 to_slot5[] = {0, kR, kR, kR, kR, kR};
            for (u16 k : to_slot5) {
                g_set_u16(kPad1Pressed, k);
                g_set_u16(kPad1Held, 0);
                Frame_Pass();
            }
            for (;;) {
                // Ask, yes, write, back to the list: one save per five passes.
                for (u16 k : {kOk, kR, kOk, static_cast<u16>(0), kOk}) {
                    // The question opens on no each time, which is why every round of five presses
                    // has to turn the answer again. The loop has no end of its own; the parent's
                    // SIGKILL stops it.
                    g_set_u16(kPad1Pressed, k);
                    Frame_Pass();
                }
            }
        }
        usleep(next());
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting for the child makes sure it is gone before the file is read, so nothing can
        // still be writing to it.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string now = ReadFile(SlotPath(5));
        ASSERT_EQ(now.size(), kSaveImageSize) << "round " << round;
        ASSERT_EQ(Card_ReadSlot(5, kMaker), kCardValid) << "round " << round;
        // The first image is still there, so no child has completed a save yet. Once one has,
        // later rounds also get past this line even if their own child finished nothing.
        if (now == a) continue;
        ++finished;
        u32 clock;
        // The clock read from the file is enough to rebuild the image, because the children
        // changed their own copies of memory and the parent's GameState otherwise still matches
        // theirs.
        std::memcpy(&clock, &now[0x10C], 4);
        ASSERT_EQ(now, Image(5, clock)) << "round " << round << ": an image the child built";
    }
    std::printf("%d of 40 rounds ended on an image a child built\n", finished);
    Scan();
    EXPECT_EQ(Flags(5), (std::vector<u8>{1, 1, 0})) << "a left-over temporary is no slot";
}

// Killed at fixed points inside a write: the old save survives byte for byte.
TEST_F(SaveScreenTest, AWriteKilledBeforeItsCloseLeavesTheOldSave) {
    VSN_SKIP_ON_WINDOWS("there is no fork to kill a save part-way");
    const std::string a = Image(5, 100);
    ASSERT_TRUE(WriteFile(SlotPath(5), a));
    Image(5, 9999);  // the new image at kMaker
    const GuestAddr name = 0x830000;
    // Eleven bytes: the ten characters of the name and its closing zero.
    g_write(name, "SAVE05.DAT", 11);
    // Killed right after the create, after half the image, and after all of it but before a close.
    // The old save surviving even the last case shows that the full write alone does not replace
    // it.
    for (u32 bytes : {0u, kSaveImageSize / 2, kSaveImageSize}) {
        SCOPED_TRACE(bytes);
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const i32 f = Disc_Create(name);
            // A failed create ends in a normal exit, which the WIFSIGNALED check in the parent
            // reports; otherwise the test would pass without having opened a file.
            if (f < 0) _exit(1);
            if (bytes != 0) Disc_Write(f, kMaker, bytes);
            raise(SIGKILL);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadFile(SlotPath(5)), a);
        // Read to a place past kMaker, because the new image there is what the next round's child
        // writes.
        EXPECT_EQ(Card_ReadSlot(5, kMaker + 0x3000), kCardValid);
    }
}

// ---- packets ------------------------------------------------------------------------------

class CardDrawTest : public SaveScreenTest {
   protected:
    // Buffer 0, its packet area and an empty scene table are set after the base fixture, so the
    // draw calls link into the table that Slot reads and nothing else is in it.
    void SetUp() override {
        SaveScreenTest::SetUp();
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kPacketPointerWord, kPacketArea0);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
    }
    // Returns one slot's packets in drawing order. Within a slot the packet linked last comes
    // first, which is why the tests below find a draw mode ahead of the sprites it applies to and
    // index from the end to follow the order of linking.
    static std::vector<ottest::Linked> Slot(u32 slot) {
        std::vector<ottest::Linked> out;
        for (const ottest::Linked& l : ottest::Contents(SceneOt_Addr(0), kSceneOtSlots))
            if (l.slot == slot) out.push_back(l);
        return out;
    }
    static void ExpectMode(GuestAddr p, u32 tpage) {
        EXPECT_EQ(g_u16(p + offsetof(DrawModePacket, tpage)), tpage);
        EXPECT_EQ(g_u8(p + offsetof(DrawModePacket, flags)), kDrawModeOnDisplay);
    }
    static void ExpectSprite(GuestAddr p, u8 code, i32 x, i32 y, i32 w, i32 h, u8 u, u8 v, u16 clut, u32 rgb) {
        const SpritePacket s = g_ref<SpritePacket>(p);
        EXPECT_EQ(s.head.code, code);
        // The colour is given with red in the low byte: 0xC00808 is red 8, green 8, blue 192.
        EXPECT_EQ(s.head.r | (s.head.g << 8) | (s.head.b << 16), static_cast<i32>(rgb));
        EXPECT_EQ(s.pos.x, static_cast<f32>(x));
        EXPECT_EQ(s.pos.y, static_cast<f32>(y));
        EXPECT_EQ(s.pos.z, 0.01f);
        EXPECT_EQ(s.u, u);
        EXPECT_EQ(s.v, v);
        EXPECT_EQ(s.clut, clut);
        // A negative width skips the size check, for the sprite codes with a fixed size.
        if (w >= 0) {
            EXPECT_EQ(s.w, w);
            EXPECT_EQ(s.h, h);
        }
    }
};

// The model: the sine rounded to 4.12 and the product shifted down, as the
// matrix routines do.
i32 Model(i32 r, u32 k, bool x) {
    // One step is 64 units of a turn of 4096, so k = 64 closes the circle. At k = 8, 45 degrees,
    // the sine rounds to 2896, and for a radius of 70 that gives 202720 >> 12 = 49. The shift
    // rounds down, so the opposite side at k = 40 gives -50, not -49.
    const double a = 64.0 * k * 3.14159265358979323846 / 2048.0;
    const i32 m = static_cast<i32>(std::lround(4096.0 * (x ? std::sin(a) : std::cos(a))));
    return (m * r) >> 12;
}

TEST_F(CardDrawTest, RingsAreSixtyFourQuadsBetweenTwoCircles) {
    // Phase 0 puts all the inner points on the centre (160, 120), and 72 is the largest phase the
    // rings keep before wrapping.
    for (i16 phase : {0, 35, 72}) {
        SCOPED_TRACE(phase);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        g_set_i16(kRingPhase1, phase);
        Card_Ring(kRingPhase1, 0, 0x29100808);
        EXPECT_EQ(g_i16(kRingPhase1), phase);
        const std::vector<ottest::Linked> ring = Slot(900);
        // Sixty-four quads and one draw mode. The mode is linked last and so drawn first, and quad
        // k sits at 65 - k, which puts quad 1 at the end.
        ASSERT_EQ(ring.size(), 65u);
        ExpectMode(ring[0].at, 0x26);
        for (u32 k = 1; k <= 64; ++k) {
            const PolyF4 q = g_ref<PolyF4>(ring[65 - k].at);
            EXPECT_EQ(q.head.code, 0x29);
            EXPECT_EQ(q.head.r, 8);
            EXPECT_EQ(q.head.g, 8);
            EXPECT_EQ(q.head.b, 16);
            // The corners go inner k - 1, inner k, outer k - 1, outer k, with the outer circle two
            // units beyond the inner.
            const PacketXyz want[4] = {
                {static_cast<f32>(Model(phase, k - 1, true) + 160), static_cast<f32>(Model(phase, k - 1, false) + 120),
                 0.01f},
                {static_cast<f32>(Model(phase, k, true) + 160), static_cast<f32>(Model(phase, k, false) + 120), 0.01f},
                {static_cast<f32>(Model(phase + 2, k - 1, true) + 160),
                 static_cast<f32>(Model(phase + 2, k - 1, false) + 120), 0.01f},
                {static_cast<f32>(Model(phase + 2, k, true) + 160), static_cast<f32>(Model(phase + 2, k, false) + 120),
                 0.01f},
            };
            const PacketXyz got[4] = {q.xyz0, q.xyz1, q.xyz2, q.xyz3};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(got[i].x, want[i].x) << "quad " << k << " vertex " << i;
                EXPECT_EQ(got[i].y, want[i].y) << "quad " << k << " vertex " << i;
                EXPECT_EQ(got[i].z, want[i].z);
            }
        }
    }
    EXPECT_EQ(Scratch_Depth(), 0u);
}

TEST_F(CardDrawTest, RingPhasesStepAndWrapOnEveryCall) {
    // A phase above 72 becomes 0. With divider 2 the first ring steps by two, so 71 reaches 73 and
    // wraps, while the second steps by one and stays at 72. With divider 0 the second ring moves
    // on the odd frame but not on frame 0. The last case, 73 on frame 0, still wraps it to 0, so
    // the limit is checked even when there is no step.
    struct Case {
        i16 phase;
        u32 divider, frame;
        i16 first, second;
    } cases[] = {
        {10, 0, 0, 11, 10}, {10, 0, 1, 11, 11}, {10, 2, 0, 12, 11},
        {72, 0, 1, 0, 0},   {71, 2, 0, 0, 72},  {73, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        g_set_i16(kRingPhase1, c.phase);
        g_set_i16(kRingPhase2, c.phase);
        g_set_u32(kFrameDividerWord, c.divider);
        Gs().frame_counter = c.frame;
        Card_Ring1();
        Card_Ring2();
        EXPECT_EQ(g_i16(kRingPhase1), c.first) << c.phase << " " << c.divider << " " << c.frame;
        EXPECT_EQ(g_i16(kRingPhase2), c.second) << c.phase << " " << c.divider << " " << c.frame;
    }
}

TEST_F(CardDrawTest, TheBackgroundIsTwoTintedSpritesWithTheirPages) {
    Card_Back();
    // Each page's mode comes just before its sprite. The sprites, 256 and 64 wide, meet at x 256
    // and together cover 320 by 240.
    const std::vector<ottest::Linked> back = Slot(1000);
    ASSERT_EQ(back.size(), 4u);
    ExpectMode(back[0].at, 6);
    ExpectSprite(back[1].at, kCodeSprite, 256, 0, 64, 240, 0, 0, 0x7C4E, 0xC00808);
    ExpectMode(back[2].at, 5);
    ExpectSprite(back[3].at, kCodeSprite, 0, 0, 256, 240, 0, 0, 0x7C4E, 0xC00808);
}

TEST_F(CardDrawTest, DigitsAndClockCells) {
    // The second clock is 01:02:03. The last, 21599940 / 60 = 359999 seconds, is 99:59:59, the
    // highest that two digits of hours can show.
    struct Case {
        u32 frames;
        u8 cells[6];
    } cases[] = {{0, {0, 0, 0, 0, 0, 0}}, {223380, {0, 1, 0, 2, 0, 3}}, {21599940, {9, 9, 5, 9, 5, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        Card_Time(240, 108, c.frames, 0x80101030, 10);
        // Linked: 2 digits, mode, colon, mode, 2 digits, mode, colon, mode, 2 digits, mode.
        const std::vector<ottest::Linked> t = Slot(10);
        ASSERT_EQ(t.size(), 13u);
        // Turned round into the order of linking, so the positions below follow the list above:
        // digits at 0, 1, 5, 6, 10 and 11, colons at 3 and 8, modes between.
        std::vector<ottest::Linked> linked(t.rbegin(), t.rend());
        const i32 xs[6] = {240, 248, 264, 272, 288, 296};
        const u32 digit_at[6] = {0, 1, 5, 6, 10, 11};
        // A digit's cell is eight texels wide, so its u is 8 times the digit, and the colon at u
        // 80 is the cell after 9. The 0x80 in the colour's top byte selects the semi-transparent
        // code.
        for (int i = 0; i < 6; ++i)
            ExpectSprite(linked[digit_at[i]].at, kCodeSprite8 | kCodeSemi, xs[i], 108, -1, -1, 8 * c.cells[i], 0,
                         0x7C8F, 0x101030);
        ExpectSprite(linked[3].at, kCodeSprite8 | kCodeSemi, 256, 108, -1, -1, 80, 0, 0x7C8F, 0x101030);
        ExpectSprite(linked[8].at, kCodeSprite8 | kCodeSemi, 280, 108, -1, -1, 80, 0, 0x7C8F, 0x101030);
        for (int m : {2, 4, 7, 9, 12}) ExpectMode(linked[m].at, 0x15);
    }
    // An opaque pair; a tampered value past 99 takes a cell past the digits.
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    // 123 splits into 12 tens and 3 units, so the first cell lies at u 96, past the colon, and the
    // second at 24. Without the top byte the sprites are opaque.
    Card_Number2(10, 20, 123, 0x808080, 600);
    const std::vector<ottest::Linked> n = Slot(600);
    ASSERT_EQ(n.size(), 3u);
    ExpectSprite(n[2].at, kCodeSprite8, 10, 20, -1, -1, 96, 0, 0x7C8F, 0x808080);
    ExpectSprite(n[1].at, kCodeSprite8, 18, 20, -1, -1, 24, 0, 0x7C8F, 0x808080);
}

TEST_F(CardDrawTest, APanelDrawsItsFaceByTheSlotFlags) {
    struct Case {
        SaveSlotFlags flags;
        GuestAddr text;  // the status text, 0 for the details
    } cases[] = {{{0, 0, 0, 0}, kTextUnused},
                 {{1, 0, 0, 0}, kTextAnotherGame},
                 {{1, 1, 1, 0}, kTextBroken},
                 {{1, 1, 0, 0}, 0}};
    for (const Case& c : cases) {
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        // The summary below is the same for all four faces, so the flags alone decide whether its
        // values are drawn or the placeholders are.
        g_ref<SaveSlotFlags>(SaveSlotFlagsAddr(0)) = c.flags;
        g_fill(VSN_GS_ADDR(save_summaries), 0, 16);
        Gs().save_summaries[1] = 7;   // clear count
        Gs().save_summaries[3] = 1;   // character: portrait at u 0
        Gs().save_summaries[6] = 40;  // unlock word: both unlock badges
        Gs().save_summaries[8] = 1;   // unlimited ammunition
        W().slot = 0;
        Card_Panel(kSaveScreenWork);
        // The shaded sprites and their two pages.
        EXPECT_EQ(Slot(100).size(), 6u + 3u) << "four shades, two modes, the slot number";
        // The placeholders are dim; the details are grey with the clear count.
        const std::vector<ottest::Linked> numbers = Slot(600);
        ASSERT_EQ(numbers.size(), 3u);
        const SpritePacket tens = g_ref<SpritePacket>(numbers[2].at);
        const SpritePacket units = g_ref<SpritePacket>(numbers[1].at);
        if (c.text != 0) {
            EXPECT_EQ(tens.head.r, 0x30);
            EXPECT_EQ(tens.head.b, 0x10);
            EXPECT_EQ(units.u, 0);
        } else {
            EXPECT_EQ(tens.head.b, 0x80);
            // The count 7 is drawn as 07, and the units digit has u 8 * 7 = 56.
            EXPECT_EQ(units.u, 56) << "clear count 7";
            // Portrait, its mode, three badges, their mode among the frames.
            u32 portraits = 0, badges = 0;
            for (const ottest::Linked& l : Slot(200)) {
                // The code byte sits at the same place in the packets of this slot, so it is
                // tested before anything is read as a sprite. Two badges come from the unlock word
                // and one from the bonus bits.
                const u8 code = g_u8(l.at + 7);
                if (code == kCodeSprite && g_u16(l.at + offsetof(SpritePacket, clut)) == 0x7CC0) ++portraits;
                if (code == kCodeSprite16) ++badges;
            }
            EXPECT_EQ(portraits, 1u);
            EXPECT_EQ(badges, 3u);
        }
    }
}

TEST_F(CardDrawTest, ADifficultyPastTheTableMarksTheSlotBroken) {
    g_ref<SaveSlotFlags>(SaveSlotFlagsAddr(0)) = SaveSlotFlags{1, 1, 0, 0};
    g_fill(VSN_GS_ADDR(save_summaries), 0, 16);
    // The difficulty table has three entries, 0 to 2, so 3 is the first value outside it. The
    // panel notices while drawing: the clear count is already linked, the clock is not, and the
    // broken flag set here makes the next draw show the broken face.
    Gs().save_summaries[2] = 3;
    W().slot = 0;
    Card_Panel(kSaveScreenWork);
    EXPECT_EQ(Flags(0), (std::vector<u8>{1, 1, 1}));
    EXPECT_EQ(Slot(600).size(), 3u) << "the clear count was drawn";
    EXPECT_EQ(Slot(10).size(), 0u) << "no clock this pass";
}

// Each pass links the whole scene table once into the screen entry at +0x78.
TEST_F(SaveScreenTest, EachPassLinksTheSceneTableOnce) {
    std::vector<u32> links;
    frontend_fx::g_after_schedule = [&] {
        const GuestAddr entry = g_u32(kCurScreenBufferWord) + 0x78;
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        u32 n = 0;
        for (GuestAddr node = g_u32(entry) & kLinkAddrMask, i = 0; i < 100000 && node != kOtEndNode; ++i) {
            // The table is walked from its last slot down, so meeting that slot's address means
            // the whole table was entered once. The step limit ends the walk if the links form a
            // loop.
            if (node == ot + 4 * (kSceneOtSlots - 1)) ++n;
            const u32 link = g_u32(node);
            if (link == kLinkEnd) break;
            node = link & kLinkAddrMask;
        }
        links.push_back(n);
    };
    Start(rid::Save_Task);
    for (int i = 0; i < 3; ++i) Pass();
    // The hook holds a reference to the local vector, so it is removed before the test returns.
    frontend_fx::g_after_schedule = nullptr;
    EXPECT_EQ(links, (std::vector<u32>{1, 1, 1}));
}

}  // namespace
