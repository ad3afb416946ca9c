// The title task over the real loader and frame loop: the menu without title
// movies, its keys and idle timer, the difficulty list with and without the
// PC fixes, the new-game, load and options roads, the attract rounds and the
// recorded demos.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/save_file.h"
#include "frontend/title.h"
#include "frontend_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/fixes_on.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "guest/tasks.h"
#include "state/room_records.h"
#include "support/ot_reader.h"
#include "support/room_files.h"
#include "world/room_load.h"

namespace {

// The frames that InstallFrames and the drawing tests write here are guest data, so the title
// reaches them through addresses such as kFrames + 8 * k, as it would its own.
constexpr GuestAddr kFrames = 0x800000;  // the test's animation frames
constexpr u16 kUp = 0x1000, kDown = 0x4000, kConfirm = 0x20, kPause = 0x800, kCancel = 0x40;

TitleWork& W() { return g_ref<TitleWork>(kTitleWork); }
u16 MenuStep() { return Gs().title_menu_step; }
u16 SubStep() { return Gs().title_run_step; }

// A demo record: seed, a ProgressBlock the game can start from, pad entries.
std::string DemoFile(u16 seed, u8 difficulty = 1, u32 size = 0x464 + 16 * 690) {
    // The record built here has the seed in bytes 0 and 1, the ProgressBlock from byte 4 and the
    // pad entries from 0x464 on, 16 bytes apart. Bytes not written stay zero.
    std::string d(size, '\0');
    d[0] = static_cast<char>(seed);
    d[1] = static_cast<char>(seed >> 8);
    ProgressBlock p{};
    p.difficulty = difficulty;
    p.character = 1;
    p.stage = 1;
    p.room = 2;
    p.saved_pos[0] = 100;
    p.saved_pos[1] = -200;
    p.saved_pos[2] = 300;
    p.saved_dir = 1024;
    std::memcpy(&d[4], &p, sizeof p);
    // An entry is written only if its four bytes fit in the file, so the default size gives
    // entries 0 to 689. Entry i holds 0x1000 + i as held and i as pressed, which lets a test tell
    // from the pad words which entry was played in a pass.
    for (u32 i = 0; 0x464 + 16 * i + 4 <= size; ++i) {
        const u16 held = static_cast<u16>(0x1000 + i), pressed = static_cast<u16>(i);
        std::memcpy(&d[0x464 + 16 * i], &held, 2);
        std::memcpy(&d[0x464 + 16 * i + 2], &pressed, 2);
    }
    return d;
}

// Base fixture for the title tests: it supplies the title picture and four demo files, and drives
// the task one pass at a time. Derived fixtures override Observe to record what happens inside the
// passes.
class TitleTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        g_fixes_on = 1;
        folder_.Add(kTitleDataFile, ChunkFile({CopyChunk(kTitlePicture, "titl")}));
        // The seeds are 0x1111, 0x2222, 0x3333 and 0x4444, so the seed seen during a demo tells
        // which of the four files was loaded.
        for (u32 d = 0; d < 4; ++d) folder_.Add(kFirstDemoFile + d, DemoFile(static_cast<u16>(0x1111 * (d + 1))));
        // The hook goes through the virtual Observe, so a derived fixture gets its own version
        // called without installing another hook.
        frontend_fx::g_after_schedule = [this] { Observe(); };
    }
    void TearDown() override {
        // The flag is a global, and the difficulty test leaves it 0 after its second run; without
        // this line later tests would run without the fixes.
        g_fixes_on = 1;
        FrontendLoopTest::TearDown();
    }
    virtual void Observe() {}
    // Starts the title task as the save scan hands it over.
    void Start() { Task_Start(0, rid::TitleTask); }
    // One pass with `pressed` as pad 1's newly-pressed words.
    void Pass(u16 pressed = 0) {
        // Both words are written in each pass, so a key lasts for one pass only: the next Pass()
        // puts 0 over it.
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1RawPressed, pressed);
        // A failed ASSERT leaves only Pass, not the test that called it, so the loops around it
        // need limits of their own.
        ASSERT_TRUE(Frame_Pass());
    }
    // Passes until the menu shows (menu step 4), at most n.
    void UntilMenu(u32 n = 50) {
        // Both steps are checked because the attract round counts its own phases in the menu step
        // too; only with run step 0 does a 4 there mean the menu. If the menu already shows, no
        // pass is run.
        for (u32 i = 0; i < n && !(SubStep() == 0 && MenuStep() == 4); ++i) Pass();
        ASSERT_EQ(MenuStep(), 4u);
    }
    // Passes while a fade runs (a fade of n frames ends in the pass n - 1
    // after the one that starts it); the number of passes.
    u32 UntilFadeEnds(u32 limit = 300) {
        // The count equals the limit if the fade never ends, so a test that compares it with an
        // exact number also catches a fade that hangs.
        u32 n = 0;
        for (; n < limit && Flag_Check(kFlagFadeRunning) != 0; ++n) Pass();
        return n;
    }
    // Frames of the test's own: frame k is one sprite whose u is k, last frame.
    void InstallFrames() {
        // The u byte written is k + 1, so a sprite drawn from frame 7 shows up with u 8.
        // SpritesDrawn and the difficulty test rely on this to name the frame.
        for (u32 k = 0; k < 12; ++k) {
            const GuestAddr f = kFrames + 8 * k;
            g_set_u8(f, static_cast<u8>(k + 1));  // u
            g_set_u8(f + 1, 9);                   // v
            g_set_u8(f + 2, 16);                  // width
            g_set_u8(f + 3, 8);                   // height
            g_set_u8(f + 4, 1 | 0x20);            // one entry, last frame
            g_set_u8(f + 5, 3);                   // duration
            // The last two bytes are signed offsets from the position given to the draw: here 4 to
            // the left and 2 down.
            g_set_u8(f + 6, static_cast<u8>(-4));
            g_set_u8(f + 7, 2);
            // The menu finds its frames through a table of guest pointers, so twelve words from
            // kTitleMenuLit on are pointed at the test's frames.
            g_set_u32(kTitleMenuLit + 4 * k, f);
        }
    }
    // The u bytes of the title's sprites linked into the current buffer's
    // screen entry at +0x88, in drawing order.
    static std::vector<u32> SpritesDrawn() {
        std::vector<u32> us;
        const GuestAddr entry = g_u32(kCurScreenBufferWord) + 0x88;
        for (GuestAddr p : ottest::Walk(entry)) {
            const u8 code = g_u8(p + 7);
            // The mask drops the two low bits of the code, so sprites that differ only there count
            // as well. The palette check then keeps just those with the title's base palette; a
            // frame that asks for palette + 1 carries 0x7E41 and is left out.
            if ((code & 0xFC) == kCodeSprite && g_u16(p + offsetof(SpritePacket, clut)) == 0x7E40)
                us.push_back(g_u8(p + offsetof(SpritePacket, u)));
        }
        return us;
    }
};

TEST_F(TitleTest, WithoutMoviesTheMenuShowsUncovered) {
    Start();
    UntilMenu();
    EXPECT_EQ(Gs().title_table_step, 1u) << "the title runs its run step";
    // The value is the chunk's text "titl" read as a little-endian word: 't' (0x74) is the lowest
    // byte and 'l' (0x6C) the highest.
    EXPECT_EQ(g_u32(kTitlePicture), 0x6C746974u) << "TITLE.DAT was loaded";
    EXPECT_TRUE(Flag_Check(kFlagPlateDrawn));
    EXPECT_EQ(Gs().plate_picture, kTitlePicture);
    EXPECT_EQ(W().cursor, 0) << "no save: the cursor on new game";
    EXPECT_EQ(g_u32(kFrameDividerWord), 0u);
    EXPECT_FALSE(Flag_Check(2, 23)) << "no movie runs";
}

TEST_F(TitleTest, WithASaveTheCursorStartsOnLoad) {
    // The byte has to be set before the task starts, since the cursor's first place is chosen on
    // the way to the menu.
    g_set_u8(kSaveExistsByte, 1);
    Start();
    UntilMenu();
    EXPECT_EQ(W().cursor, 1);
}

TEST_F(TitleTest, UpAndDownWrapAndResetTheIdleTimer) {
    Start();
    UntilMenu();
    for (int i = 0; i < 100; ++i) Pass();
    EXPECT_EQ(W().idle, kTitleIdle - 100);
    // The cursor has three places, 0 to 2, and starts on 0 without a save. The first up therefore
    // wraps to 2, and the fourth wraps again.
    const u8 want[] = {2, 1, 0, 2};
    const u16 keys[] = {kUp, kUp, kUp, kUp};
    for (int i = 0; i < 4; ++i) {
        Pass(keys[i]);
        EXPECT_EQ(W().cursor, want[i]);
        // The timer must be full again in the very pass that took the key, not one lower.
        EXPECT_EQ(W().idle, kTitleIdle);
    }
    Pass(kDown);
    EXPECT_EQ(W().cursor, 0) << "down from 2 wraps to 0";
}

TEST_F(TitleTest, NineHundredIdlePassesStartTheAttract) {
    Start();
    UntilMenu();
    // The first 899 passes leave the menu up; pass 900 runs the timer out, moves to step 6 and
    // starts the cover.
    for (int i = 0; i < 899; ++i) Pass();
    EXPECT_EQ(MenuStep(), 4u);
    Pass();
    EXPECT_EQ(MenuStep(), 6u) << "the fade to the attract";
    EXPECT_EQ(UntilFadeEnds(), 9u) << "a ten-frame cover";
    EXPECT_EQ(MenuStep(), 6u);
    // The end of the fade is noticed only in the pass after it, so one more pass is needed before
    // the run step changes to the attract.
    Pass();
    EXPECT_EQ(SubStep(), 1u);
    EXPECT_EQ(MenuStep(), 0u);
}

TEST_F(TitleTest, ConfirmAndCancelInTheListDoNotResetTheIdleTimer) {
    Start();
    UntilMenu();
    for (int i = 0; i < 10; ++i) Pass();
    // Ten passes without a key have been counted, so this is kTitleIdle - 10. The confirm pass
    // takes one more and the cancel pass none, which leaves kTitleIdle - 11 at the end.
    const i16 idle = W().idle;
    Pass(kConfirm);
    EXPECT_EQ(MenuStep(), 5u);
    Pass(kCancel);
    EXPECT_EQ(MenuStep(), 4u);
    EXPECT_EQ(W().idle, idle - 1) << "only the confirm pass counted";
}

TEST_F(TitleTest, TheDifficultyListWithAndWithoutThePcFixes) {
    struct Case {
        i32 fixes;
        u16 key;
        u8 want;
    };
    // From difficulty 1: the lowest value is 0 with the fixes, 1 without.
    const std::vector<std::vector<Case>> runs = {
        {{1, kUp, 0}, {1, kUp, 2}, {1, kDown, 0}, {1, kDown, 1}},
        {{0, kUp, 2}, {0, kUp, 1}, {0, kDown, 2}, {0, kDown, 1}},
    };
    // With the fixes the keys lead from 1 to 0, 2, 0 and 1; without them the value skips 0 and
    // goes 2, 1, 2, 1. Both runs end on 1, so the drawing check below expects the same lit entry
    // in each.
    for (const auto& run : runs) {
        SCOPED_TRACE(run[0].fixes);
        // Both runs share one test, so each begins from a fresh state. The call table, the data
        // folder, the fixes flag and the test frames are then put in place before the task starts.
        FrameLoopTest::Fresh();
        Frame_SetCalls(&calls_);
        folder_.Use();
        g_fixes_on = run[0].fixes;
        InstallFrames();
        Start();
        UntilMenu();
        Pass(kPause);  // pause confirms like confirm
        ASSERT_EQ(MenuStep(), 5u);
        EXPECT_EQ(W().difficulty, 1);
        for (const Case& c : run) {
            Pass(c.key);
            EXPECT_EQ(W().difficulty, c.want);
        }
        // The entries of the list: 0 dim (frame 9), 1 lit (frame 7), 2 dim (frame 11);
        // entry 0 is drawn only with the fixes.
        Pass();
        const std::vector<u32> drawn = SpritesDrawn();
        // InstallFrames gives frame k the u byte k + 1, so frames 9, 7 and 11 appear as 10, 8 and
        // 12. The first value belongs to entry 0 and is taken out for the run without the fixes.
        std::vector<u32> want = {10, 8, 12};
        if (!run[0].fixes) want.erase(want.begin());
        // Both lists are sorted because only the set of sprites matters here, not the order in
        // which the menu links them.
        std::sort(want.begin(), want.end());
        std::vector<u32> got = drawn;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(TitleTest, TitleDrawWritesOneSpritePerEntryAndTheModePacket) {
    Start();
    UntilMenu();
    g_fill(kFrames, 0, 64);
    // Two entries, semi-transparent, palette + 1.
    const u8 frame[16] = {10, 20, 30, 40, 2 | 0x40 | 0x80,    5, static_cast<u8>(-3), 7, 50, 60, 70,
                          80, 0,  0,  4,  static_cast<u8>(-6)};
    g_write(kFrames, frame, sizeof frame);
    // Outside a pass: the current buffer's packet area from its start.
    const u32 b = g_u32(kBufferIndexWord) & 1;
    // Title_Draw links into the current screen buffer and takes packet space from the packet
    // pointer. No pass is running that would set these words, so the test sets both, for the same
    // buffer index.
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
    const GuestAddr entry = g_u32(kCurScreenBufferWord) + 0x88;
    // Emptying the entry first makes sure that the walk finds only the packets of the one draw
    // that follows.
    OtClear(entry, 1);
    Title_Draw(160, 136, 0x336699, kFrames);
    const std::vector<GuestAddr> nodes = ottest::Walk(entry);
    // Two sprites and one mode packet are expected: the mode is sent once for the frame, not once
    // per entry.
    ASSERT_EQ(nodes.size(), 3u);
    // The mode packet was linked last: it is drawn first.
    EXPECT_EQ(g_u8(nodes[0] + 7), kCodeDrawMode);
    EXPECT_EQ(g_u16(nodes[0] + offsetof(DrawModePacket, tpage)), 0x37);
    // Linking puts each packet in front of those before it, so the frame's second entry comes
    // earlier in the walk than its first.
    const SpritePacket second = g_ref<SpritePacket>(nodes[1]);
    const SpritePacket first = g_ref<SpritePacket>(nodes[2]);
    EXPECT_EQ(first.head.code, kCodeSprite | kCodeSemi);
    // The colour word 0x336699 holds red in its lowest byte and blue in its third, hence 0x99 for
    // r and 0x33 for b.
    EXPECT_EQ(first.head.r, 0x99);
    EXPECT_EQ(first.head.b, 0x33);
    // The entry's signed offsets are added to the draw position: 160 - 3 = 157 and 136 + 7 = 143.
    // The second entry gives 160 + 4 = 164 and 136 - 6 = 130.
    EXPECT_FLOAT_EQ(first.pos.x, 157.0f);
    EXPECT_FLOAT_EQ(first.pos.y, 143.0f);
    EXPECT_FLOAT_EQ(first.pos.z, 0.01f);
    EXPECT_EQ(first.u, 10);
    EXPECT_EQ(first.w, 30);
    EXPECT_EQ(first.h, 40);
    EXPECT_EQ(first.clut, 0x7E41);
    EXPECT_FLOAT_EQ(second.pos.x, 164.0f);
    EXPECT_FLOAT_EQ(second.pos.y, 130.0f);
    EXPECT_EQ(second.u, 50);
    // A frame at no address draws nothing.
    OtClear(entry, 1);
    Title_Draw(160, 136, 0x808080, 0);
    EXPECT_TRUE(ottest::Walk(entry).empty());
}

TEST_F(TitleTest, AnimationsStepThroughTheirFramesAndHoldTheLast) {
    // Frame A: one entry for 2 passes; frame B (8 bytes on): one entry, duration 1, last.
    const u8 frames[16] = {0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 1 | 0x20 | 0xC0, 1, 0, 0};
    g_write(kFrames, frames, sizeof frames);
    const GuestAddr table = 0x800100;
    // Entries in the table are 12 bytes long, so index 1 lies at table + 12 and index 2 at table +
    // 24.
    Title_SetAnim(table, 1, kFrames);
    // This is a reference into guest memory, not a copy, so the later checks on e see what each
    // Title_AnimStep changed.
    const TitleAnimEntry& e = g_ref<TitleAnimEntry>(table + 12);
    EXPECT_EQ(e.first, kFrames);
    EXPECT_EQ(e.left, 2);
    EXPECT_EQ(e.shown, 1);
    EXPECT_EQ(Title_AnimStep(table, 1), 0u);
    EXPECT_EQ(Title_AnimStep(table, 1), 0u);
    // Frame A has a duration of 2 and uses up two calls that return 0. The third call moves to
    // frame B and returns the upper three bits of its count byte: 0xE1 without the count 1 is
    // 0xE0.
    EXPECT_EQ(Title_AnimStep(table, 1), 0xE0u) << "a new frame of duration 1";
    EXPECT_EQ(e.frame, kFrames + 8);
    Title_AnimStep(table, 1);
    EXPECT_EQ(Title_AnimStep(table, 1), 0u);
    EXPECT_EQ(e.frame, kFrames + 8) << "the last frame holds";
    // The tables hold no frames of their own: an absent frame is not shown.
    Title_SetAnim(table, 2, 0);
    EXPECT_EQ(g_ref<TitleAnimEntry>(table + 24).shown, 0);
    EXPECT_EQ(Title_AnimStep(table, 2), 0u);
}

TEST_F(TitleTest, ANewGameClearsTheProgressButTheDifficultyAndStartsTheOpening) {
    folder_.Add(239, ChunkFile({CopyChunk(0x800000, "open")}));  // the opening's file
    Start();
    UntilMenu();
    // The fill comes after the menu is up, so anything found cleared later was cleared by the new
    // game and not by the title's own start.
    g_fill(VSN_GS_ADDR(progress), 0xAB, kProgressBlockSize);
    g_set_u32(VSN_GS_ADDR(game_mode), 0x12345678);
    g_set_u32(VSN_GS_ADDR(mode_sub), 0x12345678);
    // The cursor is on new game, so confirm opens the difficulty list. It starts at 1, and one
    // press of down makes it 2.
    Pass(kConfirm);
    Pass(kDown);
    EXPECT_EQ(W().difficulty, 2);
    Pass(kPause);  // pause confirms in the list too
    EXPECT_EQ(Gs().title_choice_step, 1u);
    EXPECT_EQ(UntilFadeEnds(), 149u) << "the 150-frame cover";
    EXPECT_EQ(g_u8(VSN_GS_ADDR(progress)), 0xAB) << "nothing cleared while the fade runs";
    testing::internal::CaptureStderr();
    // This pass finds the fade ended and does the clearing. Its messages on stderr are captured
    // and dropped to keep them out of the test's output.
    Pass();
    testing::internal::GetCapturedStderr();
    // Byte 2 is the one exception: the difficulty lives there and has to survive the clear, which
    // is checked on its own below.
    for (u32 i = 0; i < kProgressBlockSize; ++i)
        if (i != 2) {
            ASSERT_EQ(g_u8(VSN_GS_ADDR(progress) + i), 0) << i;
        }
    EXPECT_EQ(Gs().progress.difficulty, 2);
    EXPECT_EQ(g_u32(VSN_GS_ADDR(game_mode)), 0u);
    EXPECT_EQ(g_u32(VSN_GS_ADDR(mode_sub)), 0u);
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u);
    // Game_Start(16) loads the opening's file and starts the opening.
    for (int i = 0; i < 10 && Task_LastStart(0) != rid::OpeningTask; ++i) Pass();
    EXPECT_EQ(Task_LastStart(0), rid::OpeningTask);
}

TEST_F(TitleTest, TheDifficultyTextsFillTheirPlaces) {
    const char* texts[3] = {"Not used to playing this type of game", "Used to playing this type of game",
                            "Skilled in playing this type of game"};
    for (u32 i = 0; i < 3; ++i) {
        const GuestAddr t = kTitleLevelTexts[i];
        const std::string s = texts[i];
        // Each character takes a 16-bit word and a space is stored as 0, so the words can't be
        // compared with the string directly.
        for (size_t k = 0; k < s.size(); ++k) EXPECT_EQ(g_u16(t + 2 * k), s[k] == ' ' ? 0 : s[k]);
        EXPECT_EQ(g_u16(t + 2 * s.size()), 0x0005);
        EXPECT_EQ(g_u16(t + 2 * s.size() + 2), 0xF000);
        if (i < 2) {
            // The texts lie back to back. The first has 37 characters, so 74 bytes of text and 4
            // bytes of closing words put the second 78 bytes further on; a longer text would
            // overwrite its neighbour.
            EXPECT_EQ(t + 2 * s.size() + 4, kTitleLevelTexts[i + 1]);
        }
    }
}

TEST_F(TitleTest, LoadAndOptionsLeaveAndTheReturnSkipsTheMovie) {
    struct Case {
        u8 cursor;
        bool load;
    };
    folder_.Add(136, ChunkFile({CopyChunk(0x800000, "load")}));  // the load screen's file
    folder_.Add(240, ChunkFile({CopyChunk(0x800000, "optn")}));  // the options screen's file
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.cursor);
        FrameLoopTest::Fresh();
        Frame_SetCalls(&calls_);
        folder_.Use();
        Start();
        UntilMenu();
        // Without a save the cursor starts on 0, so the number of down presses equals the entry
        // wanted: 1 for load, 2 for options.
        for (u8 i = 0; i < c.cursor; ++i) Pass(kDown);
        // Both marks get the same odd value, so the checks show which road touched which: load
        // sets loaded_core_file to -1, options sets screen_data_mark to 0, and the other one keeps
        // its 5.
        Gs().loaded_core_file = 5;
        Gs().screen_data_mark = 5;
        Pass(kConfirm);
        testing::internal::CaptureStderr();
        Pass();  // the fade starts
        EXPECT_EQ(UntilFadeEnds(), 9u);
        EXPECT_EQ(W().skip_movie, 0) << "not left while the fade runs";
        Pass();  // it has ended: the screen's entry
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Gs().loaded_core_file, c.load ? -1 : 5);
        EXPECT_EQ(Gs().screen_data_mark, c.load ? 5 : 0);
        // With this flag set and all steps back at 0, the next start of the title task begins from
        // the top and goes to the menu at once.
        EXPECT_EQ(W().skip_movie, 1);
        EXPECT_EQ(SubStep(), 0u);
        EXPECT_EQ(MenuStep(), 0u);
        EXPECT_EQ(Gs().title_choice_step, 0u);
        // The return from that screen: the task starts again and the menu shows at once.
        Task_EndAll();
        Start();
        // The flag may still be set from the first visit; clearing it makes the check below prove
        // that the title put its picture up again.
        Flag_Set(kFlagPlateDrawn, 0);
        for (int i = 0; i < 10 && MenuStep() != 4; ++i) Pass();
        EXPECT_EQ(MenuStep(), 4u);
        EXPECT_TRUE(Flag_Check(kFlagPlateDrawn));
    }
}

// ---- attract ------------------------------------------------------------------

class AttractTest : public TitleTest {
   protected:
    void SetUp() override {
        TitleTest::SetUp();
        // The demos' room (stage 1, room 2): one camera, no script.
        RoomDesc room;
        room.cameras.resize(1);
        // The file number is read from the record of stage 1, room 2, the same room that DemoFile
        // writes into its progress block; the two must stay in step.
        folder_.Add(static_cast<u32>(RoomRecordAt(Room_Record(1, 2)).room_file), RoomFile(room));
        folder_.Add(23, ChunkFile({}));                            // the common file of the demos' character
        for (u32 f : {505u, 531u}) folder_.Add(f, ChunkFile({}));  // and its weapon files
    }
    // What one demo showed while it played: the random seed in its first two phases, the pad words
    // of each pass, and whether the music-off flag was set.
    struct Demo {
        u32 first_pass_seed = 0, second_pass_seed = 0;
        std::vector<std::pair<u16, u16>> pads;
        std::vector<bool> music_off;
    };
    void Observe() override {
        const bool demo = SubStep() == 1 && W().attract_demo;
        if (!demo) {
            // At this point next_demo has moved past the demo that just ended. Adding 3 modulo 4
            // steps one back without going below zero: 1 gives demo 0, and 0 gives demo 3.
            if (was_demo_) rounds_.push_back("demo " + std::to_string((W().next_demo + 3) % 4));
            // A movie round is counted on the change from menu step 0 to 1, so one that lasts many
            // passes is listed once.
            if (SubStep() == 1 && MenuStep() == 1 && prev_menu_step_ == 0) rounds_.push_back("movie");
            outside_music_off_ = outside_music_off_ || Flag_Check(0, 10);
        }
        if (demo) {
            // The first pass of a demo opens a new record; the passes after it add to the same
            // one.
            if (!was_demo_) demos_.emplace_back();
            Demo& d = demos_.back();
            if (MenuStep() == 1) d.first_pass_seed = g_u16(kRand8State);
            // During a demo the idle word counts its passes upwards. At 0 no pad entry has been
            // played yet, so the seed read here is the one set for the room's entry.
            if (MenuStep() == 2 && W().idle == 0) d.second_pass_seed = g_u16(kRand8State);
            if (MenuStep() >= 2 && W().idle > 0) d.pads.emplace_back(g_u16(kPad1HeldOn), g_u16(kPad1PressedOn));
            d.music_off.push_back(Flag_Check(0, 10) != 0);
            // The game fades out after 30 frames (what a real fade-out leaves).
            if (MenuStep() == 2 && W().idle == 30) Fade_Set(1, 10, 1);
        }
        // These two must be updated last, since the checks above compare this pass with the one
        // before.
        was_demo_ = demo;
        prev_menu_step_ = MenuStep();
    }
    bool was_demo_ = false, outside_music_off_ = false;
    u16 prev_menu_step_ = 0;
    std::vector<std::string> rounds_;
    std::vector<Demo> demos_;
};

TEST_F(AttractTest, MovieAndDemoAlternateAndEachDemoPlaysItsRecord) {
    // Sixteen different values make a lost, moved or swapped option byte visible once the demos
    // have ended.
    for (u32 i = 0; i < 16; ++i) Gs().options[i] = static_cast<u8>(0x40 + i);
    const std::vector<u8> options(Gs().options, Gs().options + 16);
    Start();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 4; ++round) {
        UntilMenu();
        // Pass 900 starts the cover and pass 901 runs within it; UntilFadeEnds then sees it out,
        // and the pass after that enters the attract.
        for (int i = 0; i < 901; ++i) Pass();
        UntilFadeEnds();  // the cover to the attract
        Pass();
        ASSERT_EQ(SubStep(), 1u) << "the attract round starts";
        for (int i = 0; i < 200 && SubStep() != 0; ++i) {
            Pass();
            if (SubStep() == 1 && W().attract_demo && MenuStep() == 3) Gs().fade_kind = 0;
        }
        Gs().fade_kind = 0;
        ASSERT_EQ(SubStep(), 0u);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rounds_, (std::vector<std::string>{"movie", "demo 0", "movie", "demo 1"}));
    ASSERT_EQ(demos_.size(), 2u);
    for (u32 d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        const Demo& demo = demos_[d];
        const u16 seed = static_cast<u16>(0x1111 * (d + 1));
        EXPECT_EQ(demo.first_pass_seed, seed) << "seeded before Game_Init";
        EXPECT_EQ(demo.second_pass_seed, seed) << "and again before Game_RoomEnter";
        ASSERT_GE(demo.pads.size(), 30u);
        for (u32 i = 0; i < demo.pads.size(); ++i) {
            // Entry i must be seen in the demo's pass i, so an entry skipped or played twice makes
            // every later one fail too.
            EXPECT_EQ(demo.pads[i].first, 0x1000 + i) << "one pad entry per pass";
            EXPECT_EQ(demo.pads[i].second, i);
        }
        // The pads are recorded for 30 passes before Observe starts the fade-out and for the 10
        // frames that it runs.
        EXPECT_EQ(demo.pads.size(), 30u + 10u) << "until the game's fade-out has ended";
        EXPECT_TRUE(std::find(demo.music_off.begin(), demo.music_off.end(), true) != demo.music_off.end());
    }
    EXPECT_FALSE(outside_music_off_) << "music off during the demos only";
    EXPECT_EQ(std::vector<u8>(Gs().options, Gs().options + 16), options) << "the options byte for byte";
    EXPECT_EQ(W().next_demo, 2);
    EXPECT_EQ(W().attract_demo, 0);
}

TEST_F(AttractTest, ADemoStartsFromItsRecordedProgress) {
    // These three values put the task straight into a demo round, without waiting for the menu,
    // its idle timer and a movie round.
    W().attract_demo = 1;
    Gs().title_table_step = 1;
    Gs().title_run_step = 1;
    Start();
    testing::internal::CaptureStderr();
    Pass();
    Pass();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Gs().progress.room, 2);
    EXPECT_EQ(Gs().progress.difficulty, 1);
    EXPECT_EQ(Gs().entry_pos[0], 100);
    EXPECT_EQ(Gs().entry_pos[1], -200);
    EXPECT_EQ(Gs().entry_pos[2], 300);
    EXPECT_EQ(Gs().entry_dir, 1024);
    EXPECT_EQ(Gs().continue_loaded, 1);
    EXPECT_EQ(Gs().option_settings.flashes_off, 1);
    // The pointer is at the start of the pad stream: the demo is set up, but no entry has been
    // used.
    EXPECT_EQ(W().pad_entry, kDemoPadStream);
}

TEST_F(AttractTest, ADemoOutOfRangeIsSkipped) {
    // The difficulty list ends at 2, so a recorded 3 is out of range. The file takes the place of
    // the one from SetUp.
    folder_.Add(kFirstDemoFile, DemoFile(0x1111, 3));
    W().attract_demo = 1;
    Gs().title_table_step = 1;
    Gs().title_run_step = 1;
    Gs().options[4] = 0;
    Start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3 && SubStep() == 1; ++i) Pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("title: demo file 35 skipped (progress out of range)\n"), std::string::npos) << err;
    EXPECT_EQ(SubStep(), 0u);
    // The skipped demo still counts as played, so the next demo round goes on to the following
    // file and doesn't meet the bad one at once.
    EXPECT_EQ(W().next_demo, 1);
    EXPECT_EQ(W().attract_demo, 0);
    EXPECT_EQ(Gs().progress.difficulty, 0) << "nothing of the demo was taken";
    EXPECT_EQ(Gs().options[4], 0);
    EXPECT_FALSE(Flag_Check(0, 10));
}

TEST_F(AttractTest, ADemoLargerThanItsPlaceIsABadFile) {
    // One byte over the limit is enough to make the whole file unreadable; no part of it may be
    // copied.
    folder_.Add(kFirstDemoFile, DemoFile(0x1111, 1, kDemoLimit + 1));
    W().attract_demo = 1;
    Gs().title_table_step = 1;
    Gs().title_run_step = 1;
    g_fill(0x662500, 0x5A, 256);
    Start();
    testing::internal::CaptureStderr();
    // Frame_Pass is called directly because Pass asserts that it returns true, which need not hold
    // once the game is told to quit.
    for (int i = 0; i < 5 && !Quit_Requested(); ++i) Frame_Pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Quit_Requested());
    EXPECT_EQ(Quit_ExitCode(), 1);
    EXPECT_NE(err.find("Vessane: data file 35 (DEMO00.TRG) could not be read."), std::string::npos) << err;
    EXPECT_EQ(g_u8(0x662500), 0x5A);
    // A copied record would begin with the seed's low byte, 0x11.
    EXPECT_EQ(g_u8(kDemoRecord), 0);
}

}  // namespace
