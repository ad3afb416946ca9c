// A recovery item used through the whole menu task: the status page's items
// entry, the recovery choice, the list, the question, the sort, and the way
// back to play with the health the item gave.
#include <gtest/gtest.h>

#include "menu_run_fixture.h"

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

constexpr u16 kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;

class ItemsRun : public MenuRunTest {
   protected:
    // Runs after the base fixture's setup, since it writes into the folder and game state that the
    // test then uses.
    void SetUp() override {
        MenuRunTest::SetUp();
        folder.Add(121, std::string(32 * 0x2800, '\x11'));
        GameState& gs = Gs();
        // Both values start nonzero so the final checks can tell a change from none: health should
        // go from 60 to 160 on yes, while bleeding should stay at 40.
        ObjAt(kObjects).health = 60;
        ObjAt(kObjects).bleeding = 40;
        InventorySlot& s = gs.progress.recovery[0];
        s.used = 1;
        s.item = 27;
        // With two held, one use leaves 1, so the slot is not emptied and the list still has an
        // entry to return to.
        s.count = 2;
        s.maximum = 5;
    }
};

TEST_F(ItemsRun, ARecoveryItemUsedFromTheStatusPageHealsAndPlayComesBack) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Gives each answer a fresh state, so the yes pass starts again from health 60 and count
        // 2. The framework also calls SetUp and TearDown around the body, so both must tolerate
        // being repeated.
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
        // Either answer must lead back to the list, from which three cancels step out through the
        // recovery choice and status page to play.
        ASSERT_TRUE(Reach(kScreenItems, 2, 400));
        Pass(kCancel);
        ASSERT_TRUE(Reach(kScreenItems, 1));
        Pass(kCancel);
        ASSERT_TRUE(Reach(kScreenStatus, 0));
        Pass(kCancel);
        // Stops as soon as task 0 was last started with GameTask; the 200-pass cap turns a menu
        // that never closes into a failed check instead of a hang.
        for (int i = 0; i < 200 && Task_LastStart(0) != rid::GameTask; ++i) Pass();
        EXPECT_EQ(Task_LastStart(0), rid::GameTask);
        EXPECT_EQ(ObjAt(kObjects).health, yes ? 160 : 60);
        EXPECT_EQ(ObjAt(kObjects).bleeding, 40) << "item 27 leaves bleeding";
        EXPECT_EQ(Gs().progress.recovery[0].count, yes ? 1 : 2);
        TearDown();
    }
}

}  // namespace
