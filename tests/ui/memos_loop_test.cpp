// A document read through the real frame loop: pad 1 scripted per pass (the
// status page's documents entry, the list's first row, a page turn, the way
// back), the real input words, file tick and task scheduler, and the scene
// table of the buffer each pass drew decoded against the typing the test
// expects: one unit more a pass, colour units counted, the page complete on
// the pass its break is reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "host/frame_loop.h"
#include "state/document_entry.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/room_pools.h"
#include "support/data_files.h"
#include "support/frame_fixture.h"
#include "support/pad_frame_loop.h"
#include "ui/menu_task.h"
#include "ui/ui_fixture.h"
#include "world/game_task.h"

namespace {

constexpr GuestAddr kObjects = 0x900000;
constexpr GuestAddr kCameras = 0x910000;
constexpr GuestAddr kTitle = 0x6A0000, kBody = 0x6A0100;
constexpr u16 kDown = 0x4000, kConfirm = 0x20, kCancel = 0x40;
constexpr u32 kDocument = 2;  // item 82, the only one owned


void RealFileTick() noexcept { File_Tick(); }

// The glyph quads of slot s of buffer b.
size_t GlyphsIn(u32 s, u32 b) {
    size_t n = 0;
    for (const uitest::Pkt& p : uitest::SlotOf(s, b)) n += p.code() == kCodeGlyphQuad ? 1 : 0;
    return n;
}

class MemosLoop : public FrameLoopTest {
   protected:
    void SetUp() override {
        FrameLoopTest::SetUp();
        Disc_CloseAll();
        folder.Use();
        folder.Add(kFilePictures, std::string(48 * 0x4000, '\x22'));
        folder.Add(g_ref<GameModeEntry>(kGameModeTable + 8 * 3).file, ChunkFile({}));
        GameState& gs = Gs();
        g_fill(kObjects, 0, kObjectSize);
        gs.objects = kObjects;
        g_set_u32(kObjectCount, 1);
        ObjAt(kObjects).health = 100;
        ObjAt(kObjects).max_health = 200;
        gs.camera_records = kCameras;
        gs.camera = 1;
        gs.camera_prev = 1;
        gs.progress.weapon_word = 0x0201;
        gs.item_used = 0xFF;
        gs.game_type = 1;
        uitest::PutUnits(kTitle, {0x54, 0xF000});
        uitest::PutUnits(kBody, {0x41, 0x1001, 0x42, 0x43, 0x5000, 0x44, 0xF000});
        g_ref<DocumentEntry>(DocumentEntry_Addr(kDocument)) = DocumentEntry{kTitle, kBody};
        Flag_Set(9, 80 + kDocument, 1);
    }
    void TearDown() override {
        pad_loop::Stop();
        FrameLoopTest::TearDown();
    }
    // Starts the loop with the real pads and file tick and the menu task in task 0.
    void Start(std::function<u16(u32)> pad1) {
        pad_loop::Start(std::move(pad1));
        calls_ = pad_loop::Calls();
        calls_.file_tick = RealFileTick;
        Frame_SetCalls(&calls_);
        Menu_Open(kMenuStatus, 0, 0, 0, 0);
        Task_Start(0, rid::Menu_Task);
    }
    // One pass; the buffer it drew.
    static u32 Pass() {
        const u32 drawn = g_u32(kBufferIndexWord) & 1;
        EXPECT_TRUE(Frame_Pass());
        return drawn;
    }
    DataFolder folder;
    FrameCalls calls_{};
};

TEST_F(MemosLoop, ADocumentTypesPassByPassAndTurnsItsPage) {
    // Presses on even passes only, so that each is new: the status page's
    // documents entry, the first row, one turn once page 0 is whole, then
    // back to the list.
    bool turned = false;
    Start([&](u32 pass) -> u16 {
        if (pass % 2 != 0) return 0;
        const MenuBlock& m = Mb();
        if (m.mode != 2) return 0;
        if (m.screen == kScreenStatus) return m.cursor < 2 ? kDown : kConfirm;
        if (m.screen != kScreenMemos) return 0;
        if (m.step == 1) return turned ? 0 : kConfirm;
        if (m.step == 2 && m.sub_step == 2 && m.memo.complete == 1) {
            if (m.memo_reading == 0) {
                turned = true;
                return kDown;
            }
            return kCancel;
        }
        return 0;
    });
    int pass = 0;
    while (!(Mb().mode == 2 && Mb().screen == kScreenMemos && Mb().step == 2) && pass < 300) {
        Pass();
        ++pass;
    }
    ASSERT_EQ(Mb().step, 2) << "the reader never opened";
    ASSERT_EQ(Mb().memo_index, kDocument);
    // Page 0: A, a colour unit, B, C, the break. Units typed -> glyphs drawn.
    const size_t glyphs_for[] = {0, 1, 1, 2, 3, 3};
    for (i16 typed = 1; typed <= 5; ++typed) {
        SCOPED_TRACE(typed);
        const u32 b = Pass();
        ASSERT_EQ(Mb().memo.typed, typed);
        EXPECT_EQ(GlyphsIn(5, b), glyphs_for[typed]);
        EXPECT_EQ(Mb().memo.complete, typed == 5 ? 1 : 0);
    }
    // The loader has rested since: the turn comes with the next even pass.
    for (int i = 0; i < 40 && Mb().memo_reading == 0; ++i) Pass();
    ASSERT_EQ(Mb().memo_reading, 1);
    const u32 b = Pass();
    EXPECT_EQ(GlyphsIn(5, b), 1u) << "page 1's one glyph";
    for (int i = 0; i < 40 && Mb().step == 2; ++i) Pass();
    EXPECT_EQ(Mb().step, 1) << "cancel goes back to the list";
    EXPECT_EQ(Mb().screen, kScreenMemos);
}

}  // namespace
