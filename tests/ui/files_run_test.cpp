// Key items and documents through the whole menu task: a key item used from
// the status page where a trigger area lets it be (the menu closes, the used
// byte holds the item and the leave takes its owned flag), the same item only
// checked (nothing used), and a document picked up, read and put away, which
// closes the menu.
#include <gtest/gtest.h>

#include "menu_run_fixture.h"

#include <string>

#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "state/aot_record.h"
#include "state/document_entry.h"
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

constexpr GuestAddr kAots = 0x920000;
constexpr GuestAddr kBody = 0x6A0000;
constexpr u16 kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;
constexpr u32 kKeyItem = 40;
constexpr u32 kDocument = 7;  // item 87

class FilesRun : public MenuRunTest {
   protected:
    void SetUp() override {
        MenuRunTest::SetUp();
        folder.Add(kFileItemIcons, std::string(90 * 0x2800, '\x11'));
        folder.Add(kFilePictures, std::string(48 * 0x4000, '\x22'));
        folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * 3).file, ChunkFile({}));
        GameState& gs = Gs();
        ObjAt(kObjects).x = 500;
        ObjAt(kObjects).z = 500;
        gs.aot_table = kAots;
        g_fill(kAots, 0, kAotCount * kAotSize);
        // The room's kind-9 area for the key item around the player, and the
        // flag its wait routine set on the last frame of play.
        AotRecord& a = g_ref<AotRecord>(kAots + 3 * kAotSize);
        a.flags = kAotActive;
        a.kind = 9;
        const i16 q[8] = {0, 0, 0, 1000, 1000, 1000, 1000, 0};
        for (u32 k = 0; k < 8; ++k) a.quad[k] = q[k];
        a.data[5] = kKeyItem;
        Flag_Set(10, kKeyItem, 1);
        Flag_Set(9, kKeyItem, 1);
    }
};

TEST_F(FilesRun, AKeyItemUsedInItsAreaClosesTheMenuAndLosesItsFlag) {
    for (bool use : {true, false}) {
        SCOPED_TRACE(use ? "use" : "check");
        SetUp();
        Menu_Open(kMenuStatus, 0, 0, 0, 0);
        Task_Start(0, rid::Menu_Task);
        ASSERT_TRUE(Reach(kScreenStatus, 0));
        Pass(kDown);
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 1));
        Pass(kDown);  // the key items
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 6));
        Pass(kConfirm);
        ASSERT_TRUE(Reach(kScreenItems, 7));
        EXPECT_EQ(Mb().key_item_flag, kKeyItem);
        if (!use) {
            // Check, with the loader busy on another page through the confirm's
            // pass (no file tick in it).
            Pass(kDown);
            ASSERT_EQ(Item_LoadIcon(3), 1u);
            Pass(kConfirm, false);
            EXPECT_EQ(Mb().step, 7) << "the check sleeps while the loader is busy";
            EXPECT_EQ(Mb().work[0], 1);
            Pass();
        } else {
            Pass(kConfirm);
        }
        if (use) {
            EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose);
            ASSERT_TRUE(BackToPlay());
            EXPECT_EQ(Gs().item_used, kKeyItem);
            EXPECT_EQ(Flag_Check(9, kKeyItem), 0u) << "the leave takes the used item's flag";
        } else {
            ASSERT_TRUE(Reach(kScreenItems, 8));
            for (int i = 0; i < 5; ++i) Pass();
            EXPECT_EQ(Mb().sub_step, 1) << "the picture is in";
            Pass(kCancel);
            ASSERT_TRUE(Reach(kScreenItems, 6));
            Pass(kCancel);
            ASSERT_TRUE(Reach(kScreenItems, 1));
            Pass(kCancel);
            ASSERT_TRUE(Reach(kScreenStatus, 0));
            Pass(kCancel);
            ASSERT_TRUE(BackToPlay());
            EXPECT_EQ(Gs().item_used, 0xFF);
            EXPECT_EQ(Flag_Check(9, kKeyItem), 1u);
        }
        TearDown();
    }
}

TEST_F(FilesRun, APickedUpDocumentIsReadAndItsCancelClosesTheMenu) {
    const u16 body[] = {0x41, 0x5000, 0x42, 0xF000};
    g_write(kBody, body, sizeof body);
    g_ref<DocumentEntry>(DocumentEntry_Addr(kDocument)) = DocumentEntry{0, kBody};
    Flag_Set(9, 80, 1);  // one document owned before it
    Menu_Open(kMenuPickup, 80 + kDocument, 0, 12, 0xFFFF);
    Task_Start(0, rid::Menu_Task);
    ASSERT_TRUE(Reach(kScreenMemos, 2, 300));
    EXPECT_EQ(Mb().memo_index, kDocument);
    EXPECT_EQ(Mb().memo_first, 1);
    EXPECT_EQ(Flag_Check(9, 80 + kDocument), 1u);
    for (int i = 0; i < 10 && Mb().memo.complete != 1; ++i) Pass();
    ASSERT_EQ(Mb().memo.complete, 1);
    EXPECT_EQ(Mb().sub_step, 2);
    Pass(kDown);
    EXPECT_EQ(Mb().memo_reading, 1);
    for (int i = 0; i < 5; ++i) Pass();
    Pass(kCancel);
    EXPECT_EQ(Mb().screen, kScreenClose);
    ASSERT_TRUE(BackToPlay());
    EXPECT_EQ(Mb().kind, 0);
}

}  // namespace
