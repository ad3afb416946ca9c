// The game over and the continue screen: the red wash and its sleep, the
// sound, the continue steps with their reveal, gates, count byte, item 30
// and play clock, and the sprite animations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "game_task_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/frame_buffers.h"
#include "support/ot_reader.h"
#include "world/game_over.h"
#include "world/game_task.h"
#include "world/game_text.h"

using namespace gametest;
using namespace sound_test;

namespace {

// An 8-byte piece of a sprite frame.
struct Piece {
    // Eight single-byte fields leave no padding, so a Piece can be copied raw into guest memory.
    // As the tests below use the control byte, its low bits give the number of pieces in the frame
    // (0x82 draws two), 0x20 marks the last frame, 0x40 a loop and 0x80 semi-transparency.
    u8 u, v, w, h, control, hold;
    i8 dx, dy;
};

void WritePieces(GuestAddr at, std::initializer_list<Piece> pieces) {
    u32 i = 0;
    // The raw copy relies on Piece staying eight bytes long, which is also the step between
    // pieces. A field added to the struct would be cut off here.
    for (const Piece& p : pieces) g_write(at + 8 * i++, &p, 8);
}

class GameOver : public GameTaskTest {
   protected:
    void SetUp() override {
        GameTaskTest::SetUp();
        // The mixer is reset both here and in TearDown, so a sound left playing by one test is not
        // counted as a channel in use by another.
        Mix_Reset();
        FrameBuffers();
        Objects(1);
        Gs().game_mode = 3;
    }
    void TearDown() override {
        Mix_Reset();
        GameTaskTest::TearDown();
    }
    // Runs GameOver_Start(frames) in task 0, then "after" is recorded.
    void StartInTask(u32 frames) {
        // The body handed to the task has no captures, so the frame count goes through a static.
        // It also has to outlive this call, since the body runs later from Task_Schedule.
        static u32 f;
        f = frames;
        loadtest::g_task_body = [] {
            GameOver_Start(f);
            Record("after");
        };
        Start(loadtest::kTaskBodyId);
    }
};

TEST_F(GameOver, TheWashSleepsOneFrameInsideItsCaller) {
    StartInTask(0);
    g_trace.clear();
    Task_Schedule();
    EXPECT_FALSE(Has(g_trace, "after")) << "the caller's frame goes on after the sleep";
    // The mode is still 3 while the task sleeps. It becomes 4 only when the second schedule lets
    // GameOver_Start finish, so the order of sleep and mode change is checked too.
    EXPECT_EQ(Gs().game_mode, 3);
    EXPECT_EQ(Flag_Check(kFlagCameraTickOff), 1u);
    EXPECT_EQ(g_u32(kFrameDividerWord), 4u);
    // The wash: the mode packet first, then the tile, in screen entry 1.
    const std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 1));
    ASSERT_EQ(drawn.size(), 2u);
    // The mode packet has to be walked before the tile, because a draw mode applies to the
    // primitives that come after it.
    const DrawModePacket& m = g_ref<DrawModePacket>(drawn[0]);
    EXPECT_EQ(m.code, kCodeDrawMode);
    EXPECT_EQ(m.tpage, Tpage_Make(1, 1, 320, 256));
    EXPECT_NE(m.flags & kDrawModeDither, 0);
    const TilePacket& t = g_ref<TilePacket>(drawn[1]);
    EXPECT_EQ(t.head.code, kCodeTile | kCodeSemi);
    EXPECT_EQ(t.head.r, 32);
    EXPECT_EQ(t.head.g, 0);
    EXPECT_EQ(t.head.b, 0);
    EXPECT_EQ(t.w, 320);
    EXPECT_EQ(t.h, 240);
    EXPECT_EQ(t.pos.x, 0.0f);
    EXPECT_EQ(t.pos.y, 0.0f);
    Task_Schedule();
    EXPECT_TRUE(Has(g_trace, "after"));
    EXPECT_EQ(Gs().game_mode, 4);
    EXPECT_EQ(Gs().mode_step, 0);
    EXPECT_EQ(Gs().tint[0], 128);
    EXPECT_EQ(Gs().tint_extra[0], 0);
}

TEST_F(GameOver, ASecondStartInModeFourDoesNothing) {
    StartInTask(0);
    Task_Schedule();
    Task_Schedule();
    ASSERT_EQ(Gs().game_mode, 4);
    // A start that ran in full would put the step back to 0, as the test above shows, so a 2 that
    // survives proves the early return. The unchanged packet pointer proves that no wash was
    // drawn.
    Gs().mode_step = 2;
    const u32 packets = g_u32(kPacketPointerWord);
    g_trace.clear();
    StartInTask(0);
    // One schedule is enough to reach "after" here, where a first start needs two.
    Task_Schedule();
    EXPECT_TRUE(Has(g_trace, "after")) << "no sleep";
    EXPECT_EQ(Gs().mode_step, 2);
    EXPECT_EQ(g_u32(kPacketPointerWord), packets);
}

TEST_F(GameOver, TheSoundPlaysButInRoomsSevenToNineOfStageFourOrUnderFlagTwoEleven) {
    // Rooms 6 and 10 stand just outside the silent range of stage 4. Room 8 of stage 3 shows that
    // the room number alone does not silence the sound, and the last case leaves only the flag to
    // do it.
    struct Case {
        u8 stage, room;
        bool silenced;
        bool played;
    } cases[] = {{4, 6, false, true},  {4, 8, false, false}, {4, 7, false, false}, {4, 9, false, false},
                 {4, 10, false, true}, {3, 8, false, true},  {1, 1, true, false}};
    for (const Case& c : cases) {
        // Tasks of the previous case are ended before the guest memory under them is renewed. The
        // state pointer, frame buffers and objects made by SetUp must then be set up again by
        // hand.
        Task_EndAll();
        FreshGuest();
        Mix_Reset();
        g_set_u32(kGameStatePtrWord, kGameState);
        FrameBuffers();
        Objects(1);
        SetOptions(1, 15, 15);
        MakeBank(0, {{1, 0, 1, 0, 127, 64}}, {ToneWav()});
        SetDescriptor(4, 0, 1, 0);
        Gs().progress.stage = c.stage;
        Gs().progress.room = c.room;
        Flag_Set(2, 11, c.silenced ? 1 : 0);
        StartInTask(0);
        Task_Schedule();
        Task_Schedule();
        // The test listens for no particular sound: a mixer channel in use after both schedules
        // counts as played.
        EXPECT_EQ(!ChannelsInUse().empty(), c.played) << int(c.stage) << " " << int(c.room);
    }
}

// ---- The continue screen ---------------------------------------------------------------

class Continue : public GameTaskTest {
   protected:
    void SetUp() override {
        GameTaskTest::SetUp();
        FrameBuffers();
        Objects(1);
        // CONTINUE.DAT: the four frame lists; GAMEOVER.DAT: nothing to look at.
        std::string data(0x660260 - kFramesB, '\0');
        // Turns a guest address into an offset from kFramesB, where the chunk is loaded. A list
        // must therefore start at or above kFramesB and end before 0x660260, or the copy would
        // fall outside the string.
        auto put = [&](GuestAddr at, std::initializer_list<Piece> pieces) {
            u32 i = 0;
            for (const Piece& p : pieces) std::memcpy(&data[at - kFramesB + 8 * i++], &p, 8);
        };
        put(kFramesA, {{0, 0, 16, 16, 0x41, 4, 0, 0}});
        put(kFramesB, {{16, 0, 8, 8, 0x21, 0, 0, 0}});
        put(kFramesContinue, {{32, 0, 8, 8, 0xA2, 0, -4, 2}, {40, 0, 8, 8, 0, 0, 4, 2}, {0, 0, 0, 0, 0x61, 0, 0, 0}});
        put(kFramesGiveUp, {{48, 0, 8, 8, 0x21, 0, 0, 0}});
        folder.Add(kContinueFile, ChunkFile({CopyChunk(kFramesB, data)}));
        folder.Add(kGameOverFile, ChunkFile({}));
        folder.Add(236, ChunkFile({}));
        // Mode 4 at step 0 is the state GameOver_Start leaves behind, so these tests begin at the
        // continue screen without running the wash.
        Gs().game_mode = 4;
        Gs().mode_step = 0;
        Gs().progress.play_clock = 5000;
    }
    // A prompt of n glyphs at the difficulty-0 address.
    static void Prompt(u32 n) {
        for (u32 i = 0; i < n; ++i) g_set_u16(kPromptEasy + 2 * i, 0x0010);
        // The closing 0xF000 ends the text and is not counted in its length: Prompt(9) gives a
        // reveal limit of 9.
        g_set_u16(kPromptEasy + 2 * n, 0xF000);
    }
    // Passes until the continue step is `step` (at most `limit`); the passes it took.
    static u32 Until(u16 step, u32 limit = 400) {
        // A pass is run before the step is looked at, so a call made when the step is already
        // reached still uses one pass and returns 1. Running out of passes returns 0 and marks the
        // test failed without stopping it.
        for (u32 i = 1; i <= limit; ++i) {
            Pass();
            if (Gs().mode_step == step) return i;
        }
        ADD_FAILURE() << "step " << step << " not reached";
        return 0;
    }
    // The word is written straight to guest memory and stays until the next Press, so a button
    // counts as pressed in each pass until Press(0) clears it.
    static void Press(u16 bits) { g_set_u16(kPad1PressedOn, bits); }
    static InventorySlot& Recovery(ProgressBlock& p, u32 k) { return p.recovery[k]; }
};

TEST_F(Continue, ANineCharacterRevealEndsOnItsTwentyEighthFrame) {
    Prompt(9);
    Start(rid::GameTask);
    Until(kContReveal);
    EXPECT_EQ(g_u16(kContinueReveal), 9) << "the limit is the prompt's length";
    EXPECT_EQ(Flag_Check(kFlagPlateDrawn), 1u);
    EXPECT_EQ(Gs().plate_picture, 0x6C1500u);
    EXPECT_EQ(g_u32(kContinuePromptX), static_cast<u32>(Text_Left(kPromptEasy)));
    // Nine glyphs in 28 passes fit three passes a glyph and one to finish, 3 * 9 + 1. The empty
    // prompt tested below fits as well, with 3 * 0 + 1 = 1.
    EXPECT_EQ(Until(kContChoice), 28u);
}

TEST_F(Continue, AButtonEndsTheRevealEarly) {
    Prompt(9);
    Start(rid::GameTask);
    Until(kContReveal);
    Pass();
    Pass();
    // Only two passes have gone by, far short of the 28 a nine-glyph prompt takes, so the change
    // of step can only come from the button.
    Press(0x40);
    Pass();
    EXPECT_EQ(Gs().mode_step, kContChoice);
    EXPECT_EQ(g_ref<ContinueAnim>(kContinueCursor).list, kFramesContinue);
}

TEST_F(Continue, TheImagesEmptyPromptEndsTheRevealAtOnce) {
    EXPECT_EQ(Text_Length(kPromptEasy), 0u);
    EXPECT_EQ(Text_Length(kPromptHard), 0u);
    Start(rid::GameTask);
    Until(kContReveal);
    Pass();
    EXPECT_EQ(Gs().mode_step, kContChoice);
}

TEST_F(Continue, TheRevealDrawsTheSceneTableAndTheAnimations) {
    Prompt(3);
    Start(rid::GameTask);
    Until(kContReveal);
    // The frame buffers are set up again so that the walk below meets what the next pass draws,
    // not packets left from the passes before it.
    FrameBuffers();
    Pass();
    // Entry 6 holds the two animations' sprites with their mode packets, and
    // goes on into the scene table.
    const std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 6));
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ(g_ref<DrawModePacket>(drawn[0]).tpage, 0x85);
    EXPECT_EQ(g_ref<DrawModePacket>(drawn[0]).flags, kDrawModeOnDisplay);
    const SpritePacket& b = g_ref<SpritePacket>(drawn[1]);
    // Packets are linked in at the front of the entry, so the order is B's mode, B's sprite, A's
    // mode, A's sprite. The u values from SetUp tell them apart: 16 belongs to list B and 0 to
    // list A.
    EXPECT_EQ(b.u, 16) << "animation B, drawn last, is walked first";
    EXPECT_EQ(b.clut, 0x7C00);
    EXPECT_EQ(b.head.r, 0x80);
    EXPECT_EQ(b.pos.x, 159.0f);
    EXPECT_EQ(b.pos.y, 128.0f);
    const SpritePacket& a = g_ref<SpritePacket>(drawn[3]);
    EXPECT_EQ(a.u, 0);
    EXPECT_EQ(a.w, 16);
    EXPECT_EQ(g_u32(ScreenList_Entry(0, 6)) != kOtEndNode, true);
    bool reaches_scene = false;
    GuestAddr node = ScreenList_Entry(0, 6);
    // The limit of 64 links keeps a chain that runs in a circle from hanging the test.
    for (int i = 0; i < 64 && g_u32(node) != kLinkEnd; ++i) {
        node = Link_Next(g_u32(node));
        if (node == SceneOt_Addr(0) + 4 * (kSceneOtSlots - 1)) reaches_scene = true;
    }
    EXPECT_TRUE(reaches_scene);
}

TEST_F(Continue, LeftRightAndConfirmWaitFiveFramesAfterEachStartAndToggle) {
    Start(rid::GameTask);
    Until(kContChoice);
    Press(0x8000);
    std::vector<u32> toggles;
    u16 choice = Gs().mode_sub;
    // The direction stays pressed throughout. Five passes are ignored after the start and after
    // each toggle and the sixth acts, which gives 6, 12 and 18. Three toggles from choice 0 end on
    // 1, the give-up choice.
    for (u32 f = 1; f <= 19; ++f) {
        Pass();
        if (Gs().mode_sub != choice) {
            toggles.push_back(f);
            choice = Gs().mode_sub;
        }
    }
    EXPECT_EQ(toggles, (std::vector<u32>{6, 12, 18}));
    EXPECT_EQ(g_ref<ContinueAnim>(kContinueCursor).list, kFramesGiveUp) << "choice " << choice;
    Press(0);
    // Forty passes are more than the timer's limit, so a timer without a stop would read past 31.
    for (int i = 0; i < 40; ++i) Pass();
    EXPECT_EQ(Gs().mode_timer, 31) << "the timer stops at 31";
}

TEST_F(Continue, GivingUpRaisesTheCountToNinetyNineAndShowsThePicture) {
    // 98 shows the count being raised by one, 99 shows that it does not go past its limit.
    for (u8 start : {98, 99}) {
        Task_EndAll();
        SetUp();
        Gs().progress.continue_count = start;
        Start(rid::GameTask);
        Until(kContChoice);
        Press(0x2000);
        Until(kContChoice);  // (already there) the toggle comes at the sixth frame
        // With the pass spent inside Until this makes seven: past the toggle at the sixth, short
        // of a second one at the twelfth.
        for (int i = 0; i < 6; ++i) Pass();
        ASSERT_EQ(Gs().mode_sub, 1);
        Press(0);
        // The toggle starts the five-pass wait again, so confirm is pressed only after six more
        // passes, with the direction released to keep the choice at 1.
        for (int i = 0; i < 6; ++i) Pass();
        Press(0x20);
        Until(kContPicture, 40);
        EXPECT_EQ(Gs().progress.continue_count, 99) << int(start);
        EXPECT_EQ(Gs().mode_timer, 100);
        Press(0);
        EXPECT_EQ(Until(kContLeave), 100u);
        g_trace.clear();
        u32 passes = 0;
        for (; passes < 40 && !Has(g_trace, "Task_Change Game_Leave"); ++passes) Pass();
        EXPECT_TRUE(Has(g_trace, "Task_Change Game_Leave"));
        EXPECT_EQ(passes, 20u) << "the leave waits for the 20-frame cover";
        EXPECT_EQ(Gs().game_mode, 0) << "the game-mode block is zeroed";
    }
}

// Continuing restores the checkpoint and uses up one item 30 on difficulty 1.
TEST_F(Continue, ContinuingUsesUpOneItemThirtyAndKeepsTheClock) {
    struct Case {
        const char* what;
        i16 units;  // item 30 units at the checkpoint, 0 none
        bool compacts;
        i16 left;
    } cases[] = {{"two units leave one", 2, false, 1},
                 {"one unit clears the slot", 1, true, 0},
                 {"none at the checkpoint: granted, nothing changes", 0, false, 0}};
    for (const Case& c : cases) {
        Task_EndAll();
        SetUp();
        Gs().progress.difficulty = 1;
        // Item 30 is held now (so the prompt shows) and in slot 1 of the checkpoint.
        Recovery(Gs().progress, 0) = InventorySlot{1, kItemContinue, 0, 0, 1, 3};
        ProgressBlock& cp = Gs().checkpoint;
        cp.difficulty = 1;
        // The checkpoint's count and clock differ from the live ones, 7 against 3 and 100 against
        // 5000, so the checks can tell which side each value came from: the count is restored, the
        // clock is kept.
        cp.continue_count = 7;
        cp.play_clock = 100;
        Recovery(cp, 0) = InventorySlot{1, 27, 0, 0, 2, 5};
        if (c.units > 0) Recovery(cp, 1) = InventorySlot{1, kItemContinue, 0, 0, c.units, 3};
        Recovery(cp, 2) = InventorySlot{1, 28, 0, 0, 1, 5};
        Gs().progress.continue_count = 3;
        Start(rid::GameTask);
        Until(kContChoice);
        // Six passes outlast the five in which confirm is ignored.
        for (int i = 0; i < 6; ++i) Pass();
        g_trace.clear();
        Press(0x20);
        Pass();
        EXPECT_EQ(Gs().game_mode, 1) << c.what;
        EXPECT_EQ(Gs().mode_step, 0) << c.what;
        EXPECT_EQ(Gs().progress.play_clock, 5000u) << c.what;
        EXPECT_EQ(Gs().progress.continue_count, 7) << c.what << ": the checkpoint's count";
        EXPECT_EQ(Gs().progress.health0, 1200) << c.what;
        EXPECT_EQ(Gs().progress.health1, 1200) << c.what;
        EXPECT_TRUE(Has(g_trace, "Item_Merge")) << c.what;
        const InventorySlot& s = Recovery(Gs().progress, 1);
        if (c.units == 2) {
            EXPECT_EQ(s.used, 1) << c.what;
            EXPECT_EQ(s.count, 1) << c.what;
        } else if (!c.compacts) {
            // Only the case without units gets here. With one unit, slot 1 has already been
            // refilled by item 28, which is checked below.
            EXPECT_EQ(s.used, 0) << c.what;
            EXPECT_EQ(s.item, 0) << c.what;
        }
        EXPECT_EQ(Recovery(Gs().progress, 0).count, 2) << c.what;
        // A cleared slot is compacted away: item 28 moves up into it.
        EXPECT_EQ(Recovery(Gs().progress, c.compacts ? 1 : 2).item, 28) << c.what;
        if (c.compacts) {
            EXPECT_EQ(Recovery(Gs().progress, 2).used, 0) << c.what;
        }
    }
}

TEST_F(Continue, TwoRoomsReadTheirRoomFileAgain) {
    // The high byte is the stage and the low byte the room, so 0x080A is stage 8, room 10. 0x0102
    // is the ordinary room for comparison.
    for (u16 word : {0x0001, 0x080A, 0x0102}) {
        Task_EndAll();
        SetUp();
        Gs().checkpoint.room = static_cast<u8>(word);
        Gs().checkpoint.stage = static_cast<u8>(word >> 8);
        Gs().room_word = word;
        // 55 is a marker: it survives where the loaded room file is kept, and becomes -1 where the
        // file has to be read again.
        Gs().loaded_room_file = 55;
        Start(rid::GameTask);
        Until(kContChoice);
        for (int i = 0; i < 6; ++i) Pass();
        Press(0x20);
        Pass();
        EXPECT_EQ(Gs().loaded_room_file, word == 0x0102 ? 55 : -1) << std::hex << word;
    }
}

TEST_F(Continue, WithoutItemThirtyOnAHarderDifficultyThePictureFollows) {
    Gs().progress.difficulty = 2;
    Start(rid::GameTask);
    // The limit of ten passes leaves no time for a choice, and no button is pressed, so the
    // picture must follow by itself.
    Until(kContPicture, 10);
    EXPECT_EQ(Gs().mode_timer, 100);
    EXPECT_EQ(Gs().plate_picture, 0x6C1500u);
}

TEST_F(Continue, TheWaveModeEndsInTheExtraModesMenu) {
    Gs().game_type = 1;
    Start(rid::GameTask);
    Until(kContPicture, 10);
    Until(kContLeave);
    for (int i = 0; i < 40 && !Has(g_trace, "Task_Change ExtraTask"); ++i) Pass();  // the cover, then the file
    EXPECT_TRUE(Has(g_trace, "Task_Change ExtraTask"));
}

// ---- The sprite animations ---------------------------------------------------------------

TEST(ContinueAnimation, StepsByTheControlByteOfEachFrame) {
    FreshGuest();
    constexpr GuestAddr kList = 0x660000, kAnim = 0x661000;
    // Frame 0: two pieces, hold 1; frame 1: one piece, hold 0, loops; frame 2
    // (a second list): last.
    WritePieces(kList, {{0, 0, 1, 1, 2, 1, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0x41, 0, 0, 0}});
    WritePieces(kList + 0x40, {{0, 0, 1, 1, 0x21, 2, 0, 0}});
    Continue_SetAnim(kAnim, kList);
    // A reference into guest memory, so it shows the new state after each step without being read
    // again.
    const ContinueAnim& a = g_ref<ContinueAnim>(kAnim);
    EXPECT_EQ(a.hold, 1);
    struct Step {
        u32 result;
        GuestAddr current;
    } steps[] = {{0, kList}, {0, kList + 16}, {2, kList}, {0, kList}, {0, kList + 16}};
    // A frame stays for its hold plus one step. Frame 0 holds 1, so the first step only counts
    // down and the second moves on by two 8-byte pieces to kList + 16. Frame 1 holds 0, so the
    // third step loops back and returns 2.
    for (const Step& s : steps) {
        EXPECT_EQ(Continue_AnimStep(kAnim), s.result);
        EXPECT_EQ(a.current, s.current);
    }
    Continue_SetAnim(kAnim, kList + 0x40);
    EXPECT_EQ(Continue_AnimStep(kAnim), 0u);
    EXPECT_EQ(Continue_AnimStep(kAnim), 0u);
    // A hold of 2 takes two steps to count down; the third finds the last-frame bit and returns 1.
    EXPECT_EQ(Continue_AnimStep(kAnim), 1u);
    EXPECT_EQ(Continue_AnimStep(kAnim), 1u) << "the last frame stays";
    EXPECT_EQ(a.current, kList + 0x40);
}

TEST(ContinueAnimation, TheDrawTakesEachPieceAndTheSemiTransparencyOfTheFirst) {
    FreshGuest();
    FrameBuffers();
    constexpr GuestAddr kFrame = 0x660000;
    WritePieces(kFrame, {{10, 20, 30, 40, 0x82, 0, -5, 7}, {1, 2, 3, 4, 0x00, 0, 3, -2}});
    Continue_Draw(100, 50, 0x302010, kFrame);
    const std::vector<GuestAddr> drawn = ottest::Walk(ScreenList_Entry(0, 6));
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(g_ref<DrawModePacket>(drawn[0]).code, kCodeDrawMode);
    const SpritePacket& second = g_ref<SpritePacket>(drawn[1]);
    const SpritePacket& first = g_ref<SpritePacket>(drawn[2]);
    EXPECT_EQ(first.head.code, kCodeSprite | kCodeSemi);
    // The second piece's own control byte is 0, so its semi-transparency can only come from the
    // 0x80 of the first piece.
    EXPECT_EQ(second.head.code, kCodeSprite | kCodeSemi) << "the frame's bit";
    // The colour is packed with red in the low byte: 0x302010 gives red 0x10, green 0x20 and blue
    // 0x30.
    EXPECT_EQ(first.head.r, 0x10);
    EXPECT_EQ(first.head.g, 0x20);
    EXPECT_EQ(first.head.b, 0x30);
    // Each piece adds its signed offset to the draw position: 100 - 5 = 95 and 50 + 7 = 57 here,
    // 100 + 3 = 103 and 50 - 2 = 48 for the second.
    EXPECT_EQ(first.pos.x, 95.0f);
    EXPECT_EQ(first.pos.y, 57.0f);
    EXPECT_EQ(second.pos.x, 103.0f);
    EXPECT_EQ(second.pos.y, 48.0f);
    EXPECT_EQ(first.u, 10);
    EXPECT_EQ(first.v, 20);
    EXPECT_EQ(first.w, 30);
    EXPECT_EQ(first.h, 40);
    EXPECT_EQ(first.clut, 0x7C00);
}

TEST(ItemFind, TheFirstUsedSlotHoldingTheItem) {
    FreshGuest();
    constexpr GuestAddr kList = 0x660000;
    g_fill(kList, 0, 6 * 12);
    auto slot = [](u32 k) -> InventorySlot& { return g_ref<InventorySlot>(kList + 12 * k); };
    slot(1) = InventorySlot{0, 30, 0, 0, 1, 1};  // free, though it names the item
    slot(3) = InventorySlot{1, 30, 0, 0, 1, 1};
    // A later match, which must not be returned in place of slot 3.
    slot(4) = InventorySlot{2, 30, 0, 0, 1, 1};
    EXPECT_EQ(Item_Find(kList, 6, 30), 3u);
    // Three slots end the search before slot 3, and slot 1 is free, so the result is 255, the
    // value for not found.
    EXPECT_EQ(Item_Find(kList, 3, 30), 255u);
    EXPECT_EQ(Item_Find(kList, 0, 30), 255u);
    EXPECT_EQ(Item_Find(kList, 6, 31), 255u);
}

}  // namespace
