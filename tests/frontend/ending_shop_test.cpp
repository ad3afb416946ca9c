// The character shop over the real ending task and frame loop: the skip test
// and the pages of a visit, the cursor over the locked entries, the purchase
// with its countdown and slide, the exit button, the numbers drawn, and the
// shop's tables in the data image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/boot.h"
#include "frontend/ending.h"
#include "frontend/ending_shop.h"
#include "frontend_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "support/ot_reader.h"
#include "support/frame_buffers.h"
#include "world/game_text.h"
#include "world/screen_effects.h"

namespace {

// Runs the ending task one pass at a time through the frame loop and checks the shop's work
// record, its sprite records and the player's progress after each pass. Open sets the progress
// words, forces the task to its shop step and waits for the shop to appear or be skipped; Press
// and RunWhile then play the visit. Sounds are gathered in heard_ by a hook that runs after
// scheduling. A test that opens the shop more than once has to call Reset in between.
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
constexpr u16 kConfirm = 0x20, kCancel = 0x40;

EndingWork& W() { return g_ref<EndingWork>(kEndingWork); }
CostumeWork& C() { return g_ref<CostumeWork>(kCostumeWork); }
SpriteRecord& R(GuestAddr a) { return g_ref<SpriteRecord>(a); }
// Address 0 stands for a sprite that was not made; it is tested first so that no record is read
// there.
bool Drawn(GuestAddr a) { return a != 0 && (R(a).flags & kSpriteDrawn) != 0; }

// The shop's data file: 16 one-frame lists from 0x600000, byte 5 of list i is 0x40 + i.
std::string ShopLists() {
    std::string s;
    // The brace list keeps the zero bytes, which a C string would end at. Each list is 8 bytes, so
    // list 3 lies at 0x600018, and byte 5 lets a test tell which list a sprite took.
    for (u32 i = 0; i < 16; ++i) s += std::string{char(8 * i), 0, 16, 16, 1, char(0x40 + i), 0, 0};
    return s;
}

class ShopTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        Sounds();
        folder_.Add(117, ChunkFile({CopyChunk(kCostumeCursorList, ShopLists())}));
        folder_.Add(248, ChunkFile({CopyChunk(0x830000, "S")}));
        g_set_u32(kFrameDividerWord, 0);
        // A channel still in use after scheduling counts as a sound started in this pass. Freeing
        // it at once keeps it from being counted again in the next pass.
        frontend_fx::g_after_schedule = [this] {
            for (u32 n : sound_test::ChannelsInUse()) {
                heard_.push_back(Effect_Channel(n).group);
                Effect_Channel(n).in_use = 0;
            }
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture does.
        frontend_fx::g_after_schedule = nullptr;
        FrontendLoopTest::TearDown();
        Mix_Reset();
    }
    // Effect ids 0, 1 and 2 on three test sounds.
    static void Sounds() {
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        using sound_test::EntrySpec;
        sound_test::MakeBank(0,
                             {EntrySpec{0, 0, 1, 0, 127, 64}, EntrySpec{0, 1, 2, 0, 127, 64},
                              EntrySpec{0, 2, 3, 0, 127, 64}},
                             {sound_test::ToneWav(), sound_test::ToneWav(), sound_test::ToneWav()});
        for (u32 id = 0; id < 3; ++id) sound_test::SetDescriptor(id, 0, 0, static_cast<u8>(id));
    }
    // The start state again, inside a test.
    void Reset() {
        // The sounds, the folder, the frame calls and the divider are set up again after the fresh
        // start. The hook lives outside the guest and stays in place.
        Fresh();
        Sounds();
        folder_.Use();
        Frame_SetCalls(&calls_);
        g_set_u32(kFrameDividerWord, 0);
    }
    static void Pass(u16 pressed = 0) {
        // Both pad words are written on every pass, so a press lasts for one pass and the default
        // of 0 releases it.
        g_set_u16(kPad1RawPressed, pressed);
        g_set_u16(kPad1Pressed, pressed);
        // A fatal failure here returns from Pass only; the calling test goes on.
        ASSERT_TRUE(Frame_Pass());
    }
    // The ending task brought to its shop step; true once the shop has opened
    // (false when it was skipped).
    bool Open(u8 difficulty, u16 unlock, i32 points) {
        Gs().progress.difficulty = difficulty;
        Gs().progress.unlock_bits = unlock;
        Gs().progress.points_earned = points;
        Task_Start(0, rid::EndingTask);
        // One pass lets the task start before its step is overwritten. Step 5 matches entry 5 of
        // the step table, which TheTablesReadBack finds to be End_Shop.
        Pass();
        W().step = 5;
        W().sub = 0;
        // Ends when the cursor sprite exists, or when the ending task leaves state 1 because the
        // shop was skipped. The limit of 600 keeps a stuck task from hanging the test.
        for (int i = 0; i < 600 && C().cursor_sprite == 0 && W().state == 1; ++i) Pass();
        // Waits out the fade so that the first press falls on a running shop, then drops the
        // sounds heard on the way in.
        for (int i = 0; i < 30 && Flag_Check(kFlagFadeRunning); ++i) Pass();
        heard_.clear();
        return C().state == 1;
    }
    // One pass with a press; the sounds it played.
    std::vector<u32> Press(u16 pressed) {
        heard_.clear();
        Pass(pressed);
        return heard_;
    }
    // Passes until the shop leaves sub-state `sub` (at most n); the passes taken.
    int RunWhile(u8 sub, int n = 60) {
        int i = 0;
        // Also stops when the shop leaves state 1. A result of n means that the sub-state never
        // ended within the limit.
        while (i < n && C().state == 1 && C().sub == sub) {
            Pass();
            ++i;
        }
        return i;
    }
    std::vector<u32> heard_;
};

TEST_F(ShopTest, TheTablesReadBack) {
    // Entry k does not always use list k: entry 2 has list 3, entry 10 list 12 and entry 11 list
    // 11.
    const CostumeEntry e2 = g_ref<CostumeEntry>(kCostumeTable + 2 * sizeof(CostumeEntry));
    EXPECT_EQ(e2.list, 0x600018u);
    EXPECT_EQ(e2.x, 136);
    EXPECT_EQ(e2.vram_y, 0x140);
    EXPECT_EQ(e2.price, 100000u);
    EXPECT_EQ(e2.name, kCostumeNameStory1);
    const CostumeEntry e10 = g_ref<CostumeEntry>(kCostumeTable + 10 * sizeof(CostumeEntry));
    const CostumeEntry e11 = g_ref<CostumeEntry>(kCostumeTable + 11 * sizeof(CostumeEntry));
    EXPECT_EQ(e10.list, 0x600060u);
    EXPECT_EQ(e11.list, 0x600058u);
    EXPECT_EQ(e11.price, 250000u);
    EXPECT_EQ(e11.list2, 0u);
    const CostumeEntry e9 = g_ref<CostumeEntry>(kCostumeTable + 9 * sizeof(CostumeEntry));
    const char* want = "Tyrannosaurus Rex";
    // Names are 16-bit units with a space stored as 0, so 0 does not end the text. The 17 units
    // take 34 bytes, and the end unit follows at offset 34.
    for (u32 i = 0; want[i] != 0; ++i) EXPECT_EQ(g_u16(e9.name + 2 * i), want[i] == ' ' ? 0 : u16(want[i])) << i;
    EXPECT_EQ(g_u16(e9.name + 34), kGameTextEndUnit);
    EXPECT_EQ(g_u32(kCostumeStates + 12), rid::Costume_End);
    EXPECT_EQ(g_u32(kCostumeRunStates + 8), rid::Costume_Check);
    EXPECT_EQ(g_u32(0x72147C + 20), rid::End_Shop);
    // These texts are empty in the image: their first unit is already the end unit.
    for (GuestAddr a : {kCostumeNameStory1, kCostumeAskText, kCostumePoorText}) EXPECT_EQ(g_u16(a), kGameTextEndUnit);
}

// Bit k of the unlock word means that entry k is owned. The shop opens on the first page with a
// locked entry, as far as the difficulty allows: entries up to 4, 9 or 11 for 0, 1 and 2. With
// none locked in that range it is skipped.
TEST_F(ShopTest, OpeningSkipsOrShowsThePageOfTheUnlockBits) {
    struct Case {
        u8 difficulty;
        u16 unlock;
        bool opens;
        u8 page, cursor;
        u32 shown;  // entries shown
        u16 unlock_after;
    } cases[] = {
        {0, 0x000, true, 0, 2, 5, 0x003},   // the first visit: entries 0 and 1 free
        {0, 0x01F, false, 0, 0, 0, 0x01F},  // difficulty 0 with 2-4 (and the free 0, 1) owned: skipped
        {1, 0x01F, true, 1, 5, 10, 0x01F},  {1, 0x3FF, false, 0, 0, 0, 0x3FF},
        {2, 0x3FF, true, 2, 10, 12, 0x3FF}, {2, 0x7FF, true, 2, 11, 12, 0x7FF},
        {2, 0xFFF, false, 0, 0, 0, 0xFFF},  {2, 0x017, true, 0, 3, 5, 0x017},  // one locked entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.difficulty) << " " << c.unlock);
        Reset();
        const bool opened = Open(c.difficulty, c.unlock, 1000);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(Gs().progress.unlock_bits, c.unlock_after);
        if (!c.opens) {
            EXPECT_NE(W().state, 1);  // on to the restart
            EXPECT_EQ(W().step, 0);
            continue;
        }
        EXPECT_EQ(C().page, c.page);
        EXPECT_EQ(C().cursor, c.cursor);
        EXPECT_EQ(C().points_shown, 1000);
        EXPECT_EQ(Gs().plate_picture, kPictureBuffer);
        for (u32 k = 0; k < 12; ++k) {
            const bool shown = k < c.shown;
            EXPECT_EQ(C().entry[k].shown, shown ? 3 : 0) << k;
            EXPECT_EQ(Drawn(C().entry[k].portrait), shown) << k;
            EXPECT_EQ(Drawn(C().entry[k].owned_mark), shown && (c.unlock_after >> k & 1)) << k;
            const SpriteRecord p = R(C().entry[k].portrait);
            const CostumeEntry e = g_ref<CostumeEntry>(kCostumeTable + k * sizeof(CostumeEntry));
            // With only the first page shown its row stands at y 96; once a second page is shown
            // the table's own y applies. Hidden entries keep the table's y in both cases.
            EXPECT_EQ(p.y, c.shown == 5 && shown ? 96 : e.y) << k;
            // The page word is built from the portrait's place in video memory: 0x80 for 8-bit
            // colour, 16 for the lower half, and x in steps of 64. A vram_y of 0x140 adds 16.
            EXPECT_EQ(p.tpage, 0x80 | ((e.vram_y >> 8) * 16 + e.vram_x / 64)) << k;
            EXPECT_EQ(p.clut, 0x7D30 + 0x40 * k) << k;
            EXPECT_EQ(R(C().entry[k].owned_mark).clut, 0x7E41) << k;
        }
        const SpriteRecord cur = R(C().cursor_sprite);
        EXPECT_EQ(cur.list, kCostumeCursorList);
        EXPECT_EQ(cur.list_byte5, 0x40);
        EXPECT_EQ(cur.x, R(C().entry[c.cursor].portrait).x);
        EXPECT_EQ(cur.y, R(C().entry[c.cursor].portrait).y);
        EXPECT_EQ(cur.clut, 0x7E40);
    }
}

TEST_F(ShopTest, TheCursorVisitsOnlyLockedEntriesAndWraps) {
    // The mask leaves 0x0FF, so entries 0 to 7 are owned and 8 is the first locked one.
    ASSERT_TRUE(Open(2, 0x3FF & ~0x300, 0));  // page 1 with entries 8 and 9 locked
    EXPECT_EQ(C().cursor, 8);
    EXPECT_EQ(Press(kRight), std::vector<u32>{0});
    EXPECT_EQ(C().cursor, 9);
    EXPECT_EQ(R(C().cursor_sprite).x, 240);
    Press(kRight);
    EXPECT_EQ(C().cursor, 8);  // on past bit 31 and round from bit 0
    Press(kLeft);
    EXPECT_EQ(C().cursor, 9);
    Press(kLeft);
    EXPECT_EQ(C().cursor, 8);
    // A single locked entry keeps the cursor and still sounds.
    Reset();
    // 0x1B has bits 0, 1, 3 and 4 set, which leaves entry 2 alone on the page.
    ASSERT_TRUE(Open(0, 0x1B, 0));
    EXPECT_EQ(Press(kLeft), std::vector<u32>{0});
    EXPECT_EQ(C().cursor, 2);
    EXPECT_EQ(Press(kRight), std::vector<u32>{0});
    EXPECT_EQ(C().cursor, 2);
}

TEST_F(ShopTest, PointsEqualToThePriceBuyAndCountDown) {
    ASSERT_TRUE(Open(2, 0, 100000));
    // The first confirm only opens the question, with the answer on yes; the second one buys.
    EXPECT_EQ(Press(kConfirm), std::vector<u32>{2});
    EXPECT_EQ(C().sub, 1);
    EXPECT_EQ(C().buy_step, 2);
    EXPECT_EQ(Press(kConfirm), std::vector<u32>{2});
    // The real points and the unlock bit change at once. Only the number shown lags behind and
    // counts down in the following passes.
    EXPECT_EQ(Gs().progress.points_earned, 0);
    EXPECT_EQ(Gs().progress.unlock_bits, 0x7);
    EXPECT_TRUE(Drawn(C().entry[2].owned_mark));
    EXPECT_EQ(C().buy_step, 0);
    Pass();
    EXPECT_EQ(C().points_shown, 100000 - 6666);
    // The 1 is the countdown pass already made above.
    const int frames = 1 + RunWhile(1);
    EXPECT_EQ(frames, 16);  // 15 steps of 6666 leave 10, the 16th takes the real 0
    EXPECT_EQ(C().points_shown, 0);
    Pass();  // the check: back to the pick on the next locked entry
    EXPECT_EQ(C().sub, 0);
    EXPECT_EQ(C().cursor, 3);
}

TEST_F(ShopTest, TooFewPointsOrNoBuyNothing) {
    // One point short of the price of entry 2, so confirming yes leads to the refusal, step 3, and
    // both points and unlock bits stay as they were.
    ASSERT_TRUE(Open(2, 0, 99999));
    Press(kConfirm);
    Press(kConfirm);
    EXPECT_EQ(C().buy_step, 3);
    EXPECT_EQ(Gs().progress.unlock_bits, 0x3);
    Press(kCancel);
    EXPECT_EQ(C().sub, 0);
    Press(kConfirm);
    // Right moves the answer to no, and confirming it goes back to the pick without a purchase.
    EXPECT_EQ(Press(kRight), std::vector<u32>{0});
    EXPECT_EQ(C().answer, 1);
    Press(kConfirm);
    EXPECT_EQ(C().sub, 0);
    EXPECT_EQ(Gs().progress.points_earned, 99999);
    EXPECT_EQ(Gs().progress.unlock_bits, 0x3);
}

TEST_F(ShopTest, TheLastEntryOfAPageRevealsTheNextOrGoesToTheExit) {
    struct Case {
        u8 difficulty;
        u16 unlock;
        u8 cursor;
        bool next_page;
    } cases[] = {{2, 0x1B, 2, true}, {0, 0x1B, 2, false}, {1, 0x3FF & ~0x100, 8, false}, {2, 0x7FF, 11, true}};
    // Each case leaves one locked entry on the page and enough points to buy it. What follows
    // depends on the difficulty: another page to reveal, or the exit.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.difficulty));
        Reset();
        ASSERT_TRUE(Open(c.difficulty, c.unlock, 300000));
        ASSERT_EQ(C().cursor, c.cursor);
        Press(kConfirm);
        Press(kConfirm);
        RunWhile(1);
        // Read before the check pass, which is what moves the page on: in the last case from 2 to
        // 3, past the last page.
        const u8 page = C().page;
        Pass();  // the page check
        if (c.difficulty == 2 && c.unlock == 0x1B) {
            EXPECT_EQ(C().page, 1);
            EXPECT_EQ(C().sub, 1);
            EXPECT_EQ(C().buy_step, 1);
            EXPECT_EQ(C().cursor, 5);
            for (u32 k = 5; k < 10; ++k) EXPECT_TRUE(Drawn(C().entry[k].portrait)) << k;
            const int slide = RunWhile(1);
            // The first row rises from 96 to 63 in these 11 passes, and the owned marks move with
            // it.
            EXPECT_EQ(slide, 11);
            EXPECT_EQ(R(C().entry[0].portrait).y, 63);
            EXPECT_EQ(R(C().entry[4].owned_mark).y, 63);
            EXPECT_EQ(R(C().cursor_sprite).y, 128);
            continue;
        }
        if (c.next_page) {  // everything owned
            EXPECT_EQ(page, 2);
            EXPECT_EQ(C().page, 3);
        }
        // Straight to the exit button; up does not come back.
        Pass();
        EXPECT_EQ(C().state, 2);
        Pass();
        EXPECT_EQ(R(C().cursor_sprite).list, kCostumeExitList);
        EXPECT_EQ(R(C().cursor_sprite).x, 240);
        EXPECT_EQ(R(C().cursor_sprite).y, 200);
        // No locked entry is left to return to, so up has no effect here, unlike in
        // DownGoesToTheExitAndUpComesBack.
        Press(kUp);
        EXPECT_EQ(C().state, 2);
        EXPECT_EQ(Press(kConfirm), std::vector<u32>{1});
        EXPECT_EQ(C().state, 3);
        // The shop's end state needs some passes before the ending task moves on, so this waits up
        // to 30 for it.
        for (int i = 0; i < 30 && W().state == 1; ++i) Pass();
        EXPECT_EQ(W().state, 2);
    }
}

TEST_F(ShopTest, DownGoesToTheExitAndUpComesBack) {
    ASSERT_TRUE(Open(0, 0, 0));
    EXPECT_EQ(Press(kDown), std::vector<u32>{0});
    Pass();
    Pass();
    EXPECT_EQ(C().state, 2);
    EXPECT_EQ(C().sub, 1);
    EXPECT_EQ(R(C().cursor_sprite).list, kCostumeExitList);
    // Byte 0x4E marks list 14 of the test file, so the cursor has really taken up the exit list
    // and not just its address.
    EXPECT_EQ(R(C().cursor_sprite).list_byte5, 0x4E);
    Press(kUp);
    EXPECT_EQ(C().state, 1);
    EXPECT_EQ(C().sub, 0);
    EXPECT_EQ(R(C().cursor_sprite).list, kCostumeCursorList);
    // 136 is the x of entry 2: the cursor returns to the locked entry it had left.
    EXPECT_EQ(R(C().cursor_sprite).x, 136);
    EXPECT_EQ(Press(kCancel), std::vector<u32>{1});
    EXPECT_EQ(C().sub, 3);
}

TEST_F(ShopTest, ThePointsAndThePricesOfUnownedEntriesAreDrawn) {
    // Entries 0 and 1 come free, so the unlock word becomes 0xB and only entries 2 and 4 show a
    // price.
    ASSERT_TRUE(Open(0, 0x8, 120000));
    UseDrawBuffer(0, kClearScene);
    // Called directly on a cleared table, outside the frame loop, so slot 5 holds just the packets
    // of this one call.
    End_Shop(kEndingWork);
    std::vector<std::pair<i32, i32>> digits;  // (x, y) of every digit sprite
    for (const ottest::Linked& l : ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 5)) {
        const SpritePacket s = g_ref<SpritePacket>(l.at);
        // The mask drops the two low option bits of the packet code. The width of 8 picks the
        // digits out from other sprites in the slot.
        if ((s.head.code & 0xFC) == kCodeSprite && s.w == 8) digits.push_back({i32(s.pos.x), i32(s.pos.y)});
    }
    auto count_at = [&](i32 x, i32 y) {
        int n = 0;
        // Counts digits on an 8-pixel grid in a field of six, from x to x + 47, on exactly that
        // row.
        for (auto [dx, dy] : digits) n += dy == y && dx >= x && (dx - x) % 8 == 0 && dx < x + 48;
        return n;
    };
    EXPECT_EQ(count_at(148, 200), 6);  // 0120000 without its leading zero
    EXPECT_EQ(count_at(32, 149), 0);   // owned: no price
    EXPECT_EQ(count_at(84, 149), 0);
    EXPECT_EQ(count_at(136, 149), 6);  // 100000
    EXPECT_EQ(count_at(188, 149), 0);  // entry 3 owned
    EXPECT_EQ(count_at(240, 149), 6);  // 120000
    // Three numbers of six digits. The total also catches a digit outside the fields counted
    // above, such as a leading zero.
    EXPECT_EQ(digits.size(), 18u);
}

}  // namespace
