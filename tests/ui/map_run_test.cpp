// The map and destination screens through the real menu task: a found map in
// a room without a map entry shows the interference screen and one confirm
// closes the menu; the map button's kind goes back to the status page; a
// destination chosen with a first argument is written and the menu closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/guest_machine.h"
#include "support/frame_buffers.h"
#include "guest/flags.h"
#include "ui/map_screen.h"
#include "ui/map_sheets.h"
#include "ui/menu_draw.h"
#include "ui/menu_task.h"
#include "world/game_task.h"

namespace {

// Runs the real Menu_Task as task 0 under the scheduler, with small made-up data files in place of
// the game's. Each test sets the game state, calls Menu_Open before Task_Start, and then advances
// with Pass, which feeds one pass of buttons, ticks the loader and schedules the tasks. RunTo and
// RunToPlay repeat empty passes until the menu reaches a step or the game task has taken over. The
// flip test also lets the files write marks into guest memory to show which one was loaded.
constexpr GuestAddr kObjects = 0x900000;
constexpr GuestAddr kCameras = 0x910000;
constexpr u16 kConfirm = 0x20;


class MapRun : public ::testing::Test {
   protected:
    // The guest is renewed before anything else, since all later writes go into its memory. The
    // flip test calls this again in its loop, so it must also work after an earlier run.
    void SetUp() override {
        FreshGuest();
        Task_EndAll();
        File_Reset();
        Quit_Reset();
        Disc_CloseAll();
        g_set_u32(kGameStatePtrWord, kGameState);
        folder.Use();
        folder.Add(kMenuScreenFile, std::string(64, '\x5A'));
        // Each mode file in this range holds no chunks, so a load can finish without changing
        // guest memory.
        for (u32 n : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
            folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * n).file, ChunkFile({}));
        g_set_u32(kFrameDividerWord, 2);
        GameState& gs = Gs();
        g_fill(kObjects, 0, kObjectSize);
        gs.objects = kObjects;
        g_set_u32(kObjectCount, 1);
        g_ref<ObjectRecord>(kObjects).health = 140;
        gs.camera_records = kCameras;
        gs.camera = 1;
        gs.camera_prev = 2;
        // Camera records are 16 bytes apart, so this sets a field of record 1, the current camera.
        g_set_u16(kCameras + 16 + 6, 345);
        gs.progress.weapon_word = 0x0201;
        gs.item_used = 0xFF;
        gs.room_word = 0x0203;  // global room 26: no map entry
        gs.game_type = 1;
        FrameBuffers(false);
    }
    void TearDown() override {
        Task_EndAll();
        Quit_Reset();
    }
    // Both pairs of pad words are rewritten each time, so a press lasts one pass and is never
    // held. The loader ticks before the tasks run, so a task sees the loading progress of the same
    // pass.
    static void Pass(u16 pressed = 0) {
        FrameBuffers(false);
        g_set_u16(kPad1Held, 0);
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1HeldOn, 0);
        g_set_u16(kPad1PressedOn, pressed);
        File_Tick();
        Task_Schedule();
    }
    // Passes until the screen's step is `step` (at most n).
    static bool RunTo(u8 screen, u8 step, u32 n) {
        // The state is tested before each pass, so a step already reached costs none and the
        // caller's next press falls on that step.
        for (u32 i = 0; i < n; ++i) {
            if (Mb().mode == 2 && Mb().screen == screen && Mb().step == step) return true;
            Pass();
        }
        return false;
    }
    static bool RunToPlay(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            // The menu runs as task 0, so the game task being the last one started there means
            // that the menu has ended.
            if (Task_LastStart(0) == rid::GameTask) return true;
            Pass();
        }
        return false;
    }
    DataFolder folder;
};

TEST_F(MapRun, AFoundMapWithoutAnEntryShowsInterferenceAndConfirmCloses) {
    // The room set up has no map entry, so the map screen goes to step 7 whatever map was found.
    Menu_Open(kMenuMapFound, 0x0201, 0, 0, 0);
    Task_Start(0, rid::Menu_Task);
    ASSERT_TRUE(RunTo(kScreenMap, 7, 300));
    for (int i = 0; i < 5; ++i) {
        Pass();
        ASSERT_EQ(Mb().step, 7) << "the interference screen waits for a press";
    }
    Pass(kConfirm);
    EXPECT_EQ(Mb().step, 8);
    Pass();
    EXPECT_EQ(Mb().kind, 0);
    EXPECT_TRUE(RunToPlay(200));
}

TEST_F(MapRun, TheMapButtonsInterferenceGoesBackToTheStatusPage) {
    Menu_Open(kMenuMapButton, 0x0203, 0, 0, 0);
    Task_Start(0, rid::Menu_Task);
    ASSERT_TRUE(RunTo(kScreenMap, 7, 300));
    Pass(kConfirm);
    Pass();
    // Unlike the found map, this kind leaves the menu open: mode 2 remains and only the screen
    // changes.
    EXPECT_EQ(Mb().screen, kScreenStatus);
    EXPECT_EQ(Mb().mode, 2);
}

TEST_F(MapRun, ADestinationChosenWithAFirstArgumentIsWrittenAndTheMenuCloses) {
    Gs().progress.destination = 1;
    Menu_Open(kMenuDestination, 1, 0, 0, 0);
    Task_Start(0, rid::Menu_Task);
    ASSERT_TRUE(RunTo(kScreenDestination, 1, 300));
    g_set_u8(kMenuBlock + 0x4F, 1);  // choice 1
    Pass(kConfirm);
    Pass(kConfirm);
    // The stored destination is one above the choice, so choice 1 replaces the old 1 with 2.
    EXPECT_EQ(Gs().progress.destination, 2);
    EXPECT_TRUE(RunToPlay(200));
}

TEST_F(MapRun, AFlipLoadsTheNextSheetsDataAndShowsIt) {
    constexpr GuestAddr kList = 0x6A8000, kMark = 0x6A9000;
    const SpriteFrame f{0, 0, 4, 4, 0, 0, 1, 0};
    // Each sheet's data leaves its own mark where the test can read it.
    auto sheet = [&](u32 map, const std::string& mark) {
        // Sheet n's data is the file of mode entry 5 + n. This must follow SetUp, which gives the
        // same name an empty file.
        folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * (5 + map)).file, ChunkFile({CopyChunk(kMark, mark)}));
    };
    auto mark = [&] {
        std::string m(6, '\0');
        g_read(kMark, m.data(), 6);
        return m;
    };
    for (bool own3 : {true, false}) {
        SCOPED_TRACE(own3 ? "sheets 1 and 3 owned" : "sheet 1 alone");
        SetUp();
        sheet(1, "SHEET1");
        sheet(3, "SHEET3");
        g_ref<MapRoom>(kMapRooms + 16 * 6) = MapRoom{0, 0, 0, kList, 100, 100};  // area 1, room 0
        g_write(kList, &f, sizeof f);
        // Area 1, room 0 is global room 6, the entry filled above, so the screen opens on the
        // sheet at step 1 and not on the interference.
        Gs().room_word = 0x0100;
        Flag_Set(11, kMapOwnedFirst + 1, 1);
        if (own3) Flag_Set(11, kMapOwnedFirst + 3, 1);
        Menu_Open(kMenuMapButton, 0x0100, 0, 0, 0);
        Task_Start(0, rid::Menu_Task);
        ASSERT_TRUE(RunTo(kScreenMap, 1, 300));
        EXPECT_EQ(mark(), "SHEET1") << "the shown sheet's data came in with the menu";
        EXPECT_EQ(Mb().map_page, 1);
        Pass(0x2000);  // right
        // Sheet 2 is not owned, so right goes from 1 to 3; with sheet 1 alone there is nowhere to
        // flip and the step stays 1.
        EXPECT_EQ(Mb().step, own3 ? 2 : 1);
        // With sheet 1 alone RunTo would return at once, so these passes give an unwanted load
        // time to show itself.
        for (int i = 0; i < 5; ++i) Pass();
        ASSERT_TRUE(RunTo(kScreenMap, 1, 300));
        EXPECT_EQ(mark(), own3 ? "SHEET3" : "SHEET1");
        EXPECT_EQ(Mb().map_page, own3 ? 3 : 1);
        // The mark is the mode entry of the loaded sheet: 5 + 3 = 8 or 5 + 1 = 6.
        EXPECT_EQ(Gs().screen_data_mark, own3 ? 8 : 6);
        // Ends the menu task before the next round sets up again.
        TearDown();
    }
}

}  // namespace
