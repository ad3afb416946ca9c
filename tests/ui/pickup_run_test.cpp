// A pick-up through the whole menu task: Menu_Open as a trigger area calls
// it, the task's passes through the opening into the pick-up screen, one
// confirm once the message is typed, and the way back to play with the item
// taken and its trigger area gone.
#include <gtest/gtest.h>

#include "menu_run_fixture.h"

#include <cstring>
#include <string>

#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/quit.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/aot_record.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "support/data_files.h"
#include "support/guest_machine.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "ui/menu_task.h"
#include "ui/ui_fixture.h"
#include "world/game_task.h"

namespace {

constexpr GuestAddr kAots = 0x920000;
constexpr u16 kConfirm = 0x20;
constexpr u32 kKeyItem = 40;

class PickupRun : public MenuRunTest {
   protected:
    void SetUp() override {
        MenuRunTest::SetUp();
        // ITEM.DAT: flat icon pages of 0x2800 bytes up to the key item's.
        folder.Add(121, std::string((kKeyItem + 1) * 0x2800, '\x11'));
        GameState& gs = Gs();
        gs.aot_table = kAots;
        for (u32 i = 0; i < kAotCount; ++i) g_set_u8(kAots + kAotSize * i, 0x05);
    }
    // The CLUT of the 128 x 64 sprite at (96, 40) the last pass linked into
    // buffer 0's scene table (0 when there is none, -1 when two differ).
    static i32 IconClut() {
        i32 clut = 0;
        for (u32 s = 0; s < kSceneOtSlots; ++s)
            for (const uitest::Pkt& p : uitest::SlotOf(s)) {
                if ((p.code() & kCodeKindMask) != kCodeSprite) continue;
                SpritePacket sp{};
                std::memcpy(reinterpret_cast<u8*>(&sp) + 4, p.body.data(), sizeof sp - 4);
                if (sp.pos.x != 96.0f || sp.pos.y != 40.0f || sp.w != 128 || sp.h != 64) continue;
                clut = (clut == 0 || clut == sp.clut) ? sp.clut : -1;
            }
        return clut;
    }
};

TEST_F(PickupRun, OneConfirmTakesTheItemAndPlayComesBack) {
    for (bool confirm : {false, true}) {
        SetUp();
        Menu_Open(1, kKeyItem, 0, 6, 0xFF04);
        Task_Start(0, rid::Menu_Task);
        // The opening, the loader's rest and the typed message (17 units:
        // the name is empty in the built image): 80 passes are plenty.
        for (int i = 0; i < 80; ++i) Pass();
        EXPECT_EQ(Mb().mode, 2);
        EXPECT_EQ(Mb().screen, kScreenPickup);
        EXPECT_EQ(Mb().step, 1);
        EXPECT_EQ(IconClut(), 0x7C40) << "the icon sprite's CLUT in the last pass";
        if (confirm) Pass(kConfirm);
        for (int i = 0; i < 60 && Task_LastStart(0) != rid::GameTask; ++i) Pass();
        if (confirm) {
            EXPECT_EQ(Task_LastStart(0), rid::GameTask);
            EXPECT_EQ(Flag_Check(9, kKeyItem), 1u);
            EXPECT_EQ(Flag_Check(5, 6), 1u);
            EXPECT_EQ(g_u8(kAots + kAotSize * 4), 0);
        } else {
            EXPECT_EQ(Task_LastStart(0), rid::Menu_Task) << "without a confirm the screen stays";
            EXPECT_EQ(Flag_Check(9, kKeyItem), 0u);
            EXPECT_EQ(g_u8(kAots + kAotSize * 4), 5);
        }
        TearDown();
    }
}

}  // namespace
