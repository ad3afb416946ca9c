// The pick-up screen pass by pass inside a task: the typed message and the
// frame input waits for, recovery items with and without room, documents,
// the signal item, the floor and owned flags and the removal of the trigger
// area and the floor object effect.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/aot_record.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/obj_eff_record.h"
#include "state/room_pools.h"
#include "support/data_files.h"
#include "ui/menu_task.h"
#include "ui/pickup_screen.h"
#include "ui/ui_fixture.h"
#include "world/game_task.h"
#include "world/game_text.h"

namespace {

constexpr u32 kTestTask = 0x4DDB00;
u32 PickupTask(u32) {
    for (;;) {
        MenuMode_Pickup(kMenuBlock);
        Task_Sleep(1);
    }
}
VSN_ROUTINE_TABLE(zz_test_pickup_task, RoutineEntry{kTestTask, PickupTask, "Test_PickupTask"});

constexpr GuestAddr kAots = 0x920000;
constexpr GuestAddr kEffects = 0x930000;
constexpr u32 kEffectCount = 20;
constexpr u16 kConfirm = 0x20, kCancel = 0x40, kRight = 0x2000;
constexpr u32 kKeyItem = 40, kPotion = 27, kDoc = 83, kSignal = 47;
constexpr GuestAddr kNameText = uitest::kTexts;

GameState& G() { return Gs(); }
u8 AotFlags(u32 i) { return g_u8(kAots + kAotSize * i); }
u32 EffFlags(u32 i) { return g_u32(kEffects + kObjEffSize * i + offsetof(ObjEffRecord, flags)); }

class PickupScreen : public uitest::UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        Task_EndAll();
        File_Reset();
        Disc_CloseAll();
        g_set_u32(kGameStatePtrWord, kGameState);
        folder.Use();
        for (u32 n = 3; n < 16; ++n) folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * n).file, ChunkFile({}));
        GameState& gs = G();
        gs.aot_table = kAots;
        gs.obj_effects = kEffects;
        g_set_u32(kObjEffCount, kEffectCount);
        for (u32 i = 0; i < kAotCount; ++i) g_set_u8(kAots + kAotSize * i, 0x05);
        for (u32 i = 0; i < kEffectCount; ++i)
            g_set_u32(kEffects + kObjEffSize * i + offsetof(ObjEffRecord, flags), 0x3);
        uitest::PutUnits(kNameText, uitest::Cat({uitest::Units("Thing"), {kGameTextEndUnit}}));
        for (u32 id : {kKeyItem, kPotion, kSignal, 28u}) g_set_u32(ItemInfo_Addr(id), kNameText);
        gs.flags1[0] = 0;
    }
    void TearDown() override { Task_EndAll(); }

    // Opens the screen for item id with the floor flag and the packed trigger.
    void Open(u32 id, u32 floor, u32 packed) {
        g_set_u32(kMenuBlock, 0x00000602);
        Mb().kind = kMenuPickup;
        Mb().arg[0] = static_cast<i16>(id);
        Mb().arg[2] = static_cast<i16>(floor);
        Mb().arg[3] = static_cast<i16>(packed);
        Mb().saved_flags = 0x1234;
        Task_Start(0, kTestTask);
    }
    // One pass with the menu pad word.
    void Pass(u16 pad = 0) {
        UseBuffer(0);
        ++G().frame_counter;
        Mb().pad = pad;
        g_set_u16(kPad1Pressed, pad);
        File_Tick();
        Task_Schedule();
    }
    // Passes without input until the message has reached its end unit (the
    // letters shown exceed its length); the pass after is the first one
    // that takes input.
    void TypeOut(u32 length) {
        for (int i = 0; i < 600 && static_cast<u32>(Mb().letters_shown) <= length; ++i) Pass();
    }
    u32 Word() const { return g_u32(kMenuBlock); }

    DataFolder folder;
};

// "You got the \n   Thing.": 12 + 4 + 5 + 1 units.
constexpr u32 kGotLength = 22;
// "Will you take the Thing?"
constexpr u32 kAskLength = 24;

TEST_F(PickupScreen, ConfirmWaitsForTheEndUnitThenTakesAKeyItem) {
    Open(kKeyItem, 7, 0x0E03);
    Pass();  // step 0: the loader rests
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(Mb().close_delay, 2);
    EXPECT_EQ(G().flags1[0], 0x1234u);
    // One letter short of the end unit: confirm does nothing.
    for (int i = 0; i < 600 && static_cast<u32>(Mb().letters_shown) < kGotLength; ++i) Pass();
    Pass(kConfirm);
    EXPECT_EQ(Word(), 0x00010602u);
    EXPECT_EQ(Flag_Check(9, kKeyItem), 0u);
    TypeOut(kGotLength);
    Pass(kConfirm);
    EXPECT_EQ(Word(), kMenuWordClose);
    EXPECT_EQ(Mb().kind, 0);
    EXPECT_EQ(Flag_Check(9, kKeyItem), 1u);
    EXPECT_EQ(Flag_Check(5, 7), 1u);
    EXPECT_EQ(AotFlags(3), 0);
    EXPECT_EQ(AotFlags(2), 0x05);
    EXPECT_EQ(EffFlags(14), 0u);
    EXPECT_EQ(EffFlags(13), 3u);
}

// The trigger byte and index come from room data.
TEST_F(PickupScreen, OnlyTheRoomsOwnTriggerAreasAndObjectEffectsAreRemoved) {
    struct Case {
        u32 packed;
        int area;    // the area cleared, -1 none
        int effect;  // the effect cleared, -1 none
    } cases[] = {
        {0x0B03, 3, -1},   // no marker: byte 11, a fixed owner's record
        {0x0C04, 4, 12},   // the first room record
        {0x1305, 5, 19},   // the last record of the pool
        {0x1405, 5, -1},   // the pool count itself
        {0xFF06, 6, -1},   // no object effect
        {0x0EFF, -1, 14},  // no trigger area
        {0x0E20, -1, 14},  // an area index past the table
    };
    for (const Case& c : cases) {
        SetUp();
        Open(kKeyItem, 1, c.packed);
        Pass();
        TypeOut(kGotLength);
        Pass(kCancel);
        EXPECT_EQ(Word(), kMenuWordClose) << std::hex << c.packed;
        for (u32 i = 0; i < kAotCount; ++i)
            EXPECT_EQ(AotFlags(i), static_cast<int>(i) == c.area ? 0 : 5) << std::hex << c.packed << " area " << i;
        for (u32 i = 0; i < kEffectCount; ++i)
            EXPECT_EQ(EffFlags(i), static_cast<int>(i) == c.effect ? 0u : 3u)
                << std::hex << c.packed << " effect " << i;
        TearDown();
    }
}

TEST_F(PickupScreen, ARecoveryItemAskedAndTakenFillsItsSlotByDifficulty) {
    struct Case {
        u32 difficulty;
        std::vector<std::pair<u32, i16>> stock;  // (item, count) of used slots from 0, maximum 2
        u32 slot;                                // the slot that takes it
        i16 count;                               // its count after
        i16 maximum;
    } cases[] = {
        {0, {}, 0, 1, 5},
        {1, {{28, 1}, {kPotion, 1}}, 1, 2, 2},
        {2, {{kPotion, 2}, {28, 2}}, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        G().progress.difficulty = static_cast<u8>(c.difficulty);
        for (u32 k = 0; k < c.stock.size(); ++k) {
            InventorySlot& s = G().progress.recovery[k];
            s.used = 1;
            s.item = static_cast<u8>(c.stock[k].first);
            s.count = c.stock[k].second;
            s.maximum = 2;
            s.uses = 77;
        }
        Open(kPotion, 9, 0xFF02);
        Pass();
        TypeOut(kAskLength);
        Pass(kRight);  // to "No"
        EXPECT_EQ(Mb().work[0], 1);
        Pass(kRight);  // back to "Yes"
        EXPECT_EQ(Mb().work[0], 0);
        Pass(kConfirm);
        EXPECT_EQ(Mb().step, 2);
        EXPECT_EQ(Mb().letters_shown, 0);
        EXPECT_EQ(Flag_Check(9, kPotion), 0u);
        TypeOut(kGotLength);
        Pass(kConfirm);
        EXPECT_EQ(Word(), kMenuWordClose);
        const InventorySlot& s = G().progress.recovery[c.slot];
        EXPECT_EQ(s.used, 1);
        EXPECT_EQ(s.item, kPotion);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.maximum, c.maximum);
        EXPECT_EQ(s.uses, 0);
        EXPECT_EQ(Flag_Check(9, kPotion), 1u);
        EXPECT_EQ(Flag_Check(5, 9), 1u);
        EXPECT_EQ(AotFlags(2), 0);
        TearDown();
    }
}

TEST_F(PickupScreen, NoOrCancelOrAFullStockLeaveTheItemOnTheFloor) {
    for (int variant = 0; variant < 3; ++variant) {
        SetUp();
        if (variant == 2)
            for (InventorySlot& s : G().progress.recovery) s = InventorySlot{1, kPotion, 0, 0, 2, 2};
        Open(kPotion, 9, 0x0C02);
        Pass();
        if (variant == 2) {
            TypeOut(31 + 1);  // "Unable to carry any more items." and a line break
        } else {
            TypeOut(kAskLength);
            if (variant == 0) Pass(kRight);
        }
        Pass(variant == 1 ? kCancel : kConfirm);
        EXPECT_EQ(Word(), kMenuWordClose) << variant;
        EXPECT_EQ(Mb().kind, 0);
        EXPECT_EQ(Flag_Check(5, 9), 0u);
        EXPECT_EQ(AotFlags(2), 5);
        EXPECT_EQ(EffFlags(12), 3u);
        EXPECT_EQ(G().progress.recovery[0].count, variant == 2 ? 2 : 0);
        TearDown();
    }
}

TEST_F(PickupScreen, ADocumentOpensTheDocumentsScreenAtOnce) {
    Flag_Set(9, 80, 1);
    Flag_Set(9, 82, 1);
    Flag_Set(9, 84, 1);
    Open(kDoc, 11, 0x0D01);
    for (int i = 0; i < 10; ++i) Pass();  // the frame, then the documents' data loads
    EXPECT_EQ(Word(), 0x00020302u);
    EXPECT_EQ(g_u8(kMenuBlock + 0x57), kDoc - 80);
    EXPECT_EQ(g_u8(kMenuBlock + 0x56), 2);
    EXPECT_EQ(g_u8(kMenuBlock + 0x55), 0);
    EXPECT_EQ(G().screen_data_mark, 3);
    EXPECT_EQ(Mb().kind, kMenuPickup);
    EXPECT_EQ(Flag_Check(9, kDoc), 1u);
    EXPECT_EQ(Flag_Check(5, 11), 1u);
    EXPECT_EQ(AotFlags(1), 0);
    EXPECT_EQ(EffFlags(13), 0u);
}

TEST_F(PickupScreen, TheSignalItemTakesAFreeWeaponSlotAndSubWeaponNine) {
    // Weapons 1 and 3 carry the character bits 0 and 1; weapon 2 none.
    g_set_u16(ItemInfo_Addr(1) + offsetof(ItemInfo, flags), 0x0001);
    g_set_u16(ItemInfo_Addr(3) + offsetof(ItemInfo, flags), 0x0002);
    struct Case {
        u16 words[3];
        bool room;
        u16 want[3];
    } cases[] = {
        {{0x0201, 0x0102, 0x0303}, true, {0x0902, 0x0902, 0x0901}},
        {{0x0102, 0x0202, 0x0002}, false, {0x0902, 0x0902, 0x0902}},
        {{0x0003, 0x0001, 0x0001}, true, {0x0902, 0x0902, 0x0901}},
    };
    for (const Case& c : cases) {
        SetUp();
        g_set_u16(ItemInfo_Addr(1) + offsetof(ItemInfo, flags), 0x0001);
        g_set_u16(ItemInfo_Addr(3) + offsetof(ItemInfo, flags), 0x0002);
        ProgressBlock& p = G().progress;
        p.weapon_word = c.words[0];
        p.stored_weapon_words[0] = c.words[1];
        p.stored_weapon_words[1] = c.words[2];
        const u32 used = c.room ? 3 : kWeaponSlots;
        for (u32 k = 0; k < used; ++k) p.weapons[k] = InventorySlot{1, static_cast<u8>(1 + k), 0, 0, 5, 5};
        Open(kSignal, 2, 0xFF00);
        Pass();
        TypeOut(kGotLength);
        Pass(kConfirm);
        EXPECT_EQ(Word(), kMenuWordClose);
        EXPECT_EQ(p.weapon_word, c.want[0]);
        EXPECT_EQ(p.stored_weapon_words[0], c.want[1]);
        EXPECT_EQ(p.stored_weapon_words[1], c.want[2]);
        if (c.room) {
            const InventorySlot& s = p.weapons[3];
            EXPECT_EQ(s.used, 1);
            EXPECT_EQ(s.item, 25);
            EXPECT_EQ(s.count, 9999);
            EXPECT_EQ(s.maximum, 9999);
        } else {
            for (u32 k = 0; k < kWeaponSlots; ++k) EXPECT_EQ(p.weapons[k].item, 1 + k);
        }
        EXPECT_EQ(Flag_Check(9, kSignal), 0u);
        EXPECT_EQ(Flag_Check(5, 2), 1u);
        TearDown();
    }
}

TEST_F(PickupScreen, TheFloorFlagPastItsGroupIsNotWritten) {
    const FlagGroup g5 = g_ref<FlagGroup>(kFlagGroupTable + 8 * 5);
    const u32 last = g5.count - 1;
    const u32 after = g_u32(g5.bits + 4 * (g5.count / 32));
    Open(kKeyItem, g5.count, 0xFFFF);
    Pass();
    TypeOut(kGotLength);
    Pass(kConfirm);
    EXPECT_EQ(Word(), kMenuWordClose);
    EXPECT_EQ(g_u32(g5.bits + 4 * (g5.count / 32)), after);
    SetUp();
    Open(kKeyItem, last, 0xFFFF);
    Pass();
    TypeOut(kGotLength);
    Pass(kConfirm);
    EXPECT_EQ(Flag_Check(5, last), 1u);
}

}  // namespace
