// A recovery item used through the whole menu task: the status page's items
// entry, the recovery choice, the list, the question, the sort, and the way
// back to play with the health the item gave.
#include <gtest/gtest.h>

#include <string>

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
#include "ui/menu_task.h"
#include "world/game_task.h"

namespace {

constexpr GuestAddr kObjects = 0x900000;
constexpr GuestAddr kCameras = 0x910000;
constexpr u16 kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;

MenuBlock& Mb() { return g_ref<MenuBlock>(kMenuBlock); }

class ItemsRun : public ::testing::Test {
protected:
    void SetUp() override {
        FreshGuest();
        Task_EndAll();
        File_Reset();
        Quit_Reset();
        Disc_CloseAll();
        g_set_u32(kGameStatePtrWord, kGameState);
        folder.Use();
        folder.Add(121, std::string(32 * 0x2800, '\x11'));
        g_set_u32(kFrameDividerWord, 2);
        GameState& gs = Gs();
        g_fill(kObjects, 0, kObjectSize);
        gs.objects = kObjects;
        g_set_u32(kObjectCount, 1);
        ObjAt(kObjects).health = 60;
        ObjAt(kObjects).max_health = 200;
        ObjAt(kObjects).bleeding = 40;
        gs.camera_records = kCameras;
        gs.camera = 1;
        gs.camera_prev = 1;
        gs.progress.weapon_word = 0x0201;
        gs.item_used = 0xFF;
        gs.game_type = 1;
        InventorySlot& s = gs.progress.recovery[0];
        s.used = 1;
        s.item = 27;
        s.count = 2;
        s.maximum = 5;
    }
    void TearDown() override {
        Task_EndAll();
        Quit_Reset();
    }
    static void Pass(u16 pressed = 0) {
        g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
        g_set_u32(kBufferIndexWord, 0);
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        for (u32 k = 0; k < kScreenListSlots; ++k) g_set_u32(ScreenList_Entry(0, k), kOtEndNode);
        g_set_u32(kOtEndNode, kLinkEnd);
        OtClear(SceneOt_Addr(0), kSceneOtSlots);
        ++Gs().frame_counter;
        g_set_u16(kPad1Held, pressed);
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1HeldOn, pressed);
        g_set_u16(kPad1PressedOn, pressed);
        File_Tick();
        Task_Schedule();
    }
    // Passes until the screen and step are reached (at most n).
    static bool Reach(u32 screen, u32 step, int n = 200) {
        for (int i = 0; i < n; ++i) {
            if (Mb().mode == 2 && Mb().screen == screen && Mb().step == step) return true;
            Pass();
        }
        return false;
    }
    DataFolder folder;
};

TEST_F(ItemsRun, ARecoveryItemUsedFromTheStatusPageHealsAndPlayComesBack) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        SetUp();
        Menu_Open(kMenuStatus, 0, 0, 0, 0);
        Task_Start(0, rid::Menu_Task);
        ASSERT_TRUE(Reach(kScreenStatus, 0));
        Pass(kDown);
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 1));
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 2));
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 3));
        if (!yes) Pass(0x2000);  // right: no
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 2, 400));
        Pass(kCancel);
        ASSERT_TRUE(Reach(kScreenItems, 1));
        Pass(kCancel);
        ASSERT_TRUE(Reach(kScreenStatus, 0));
        Pass(kCancel);
        for (int i = 0; i < 200 && Task_LastStart(0) != rid::GameTask; ++i) Pass();
        EXPECT_EQ(Task_LastStart(0), rid::GameTask);
        EXPECT_EQ(ObjAt(kObjects).health, yes ? 160 : 60);
        EXPECT_EQ(ObjAt(kObjects).bleeding, 40) << "item 27 leaves bleeding";
        EXPECT_EQ(Gs().progress.recovery[0].count, yes ? 1 : 2);
        TearDown();
    }
}

}  // namespace
