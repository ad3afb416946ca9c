// The key-item pages of the items screen: the list's scrolling and its page
// bytes, marks and sounds; the use of an item against the room's trigger
// areas; the check view; the notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <string>
#include <vector>

#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "state/aot_record.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "ui/files_fixture.h"
#include "ui/files_screen.h"
#include "ui/items_screen.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "ui/ui_fixture.h"

namespace {

using namespace filestest;
using uitest::Pkt;
using uitest::SlotOf;

// The frame lists of the two scroll marks. SetUp gives them different texel columns, 16 and 24, so
// a sprite found at a mark's place also tells which of the two it is.
constexpr GuestAddr kUpMark = 0x685070, kDownMark = 0x685068;

// A one-frame picture at a frame list address: 8 x 8 from texel (u, 0).
void OneFrame(GuestAddr list, u8 u) {
    // The fill leaves the texel row, the offsets and the last byte at 0. Byte 6 is the frame
    // count: with 0 there the list would hold no frame and the mark would leave no sprite to find.
    g_fill(list, 0, 8);
    g_set_u8(list + 0, u);
    g_set_u8(list + 2, 8);
    g_set_u8(list + 3, 8);
    g_set_u8(list + 6, 1);
}

// True when slot `slot` holds a sprite at (x, y) of texel u.
bool SpriteAt(u32 slot, f32 x, f32 y, u8 u) {
    // Place and texel column must all agree exactly; a sprite at the right place with another
    // column is some other picture and does not count.
    for (const Pkt& p : SlotOf(slot))
        if ((p.code() & kCodeKindMask) == kCodeSprite) {
            const SpritePacket s = SpriteOf(p);
            if (s.pos.x == x && s.pos.y == y && s.u == u) return true;
        }
    return false;
}

// The glyph codes of a slot in the order they were drawn into it (the list
// holds the last linked first).
std::vector<u16> GlyphCodes(u32 slot) {
    // Inserting at the front turns the last-linked-first list back into reading order, so the
    // result compares directly with TextCodes. The code of a glyph is read from the word of its
    // second corner.
    std::vector<u16> codes;
    for (const Pkt& p : SlotOf(slot))
        if (p.code() == kCodeGlyphQuad) codes.insert(codes.begin(), GlyphOf(p).corner[1].word);
    return codes;
}

// The end unit draws no glyph, so it is dropped, and the mask keeps the low 12 bits, which are
// what the drawn packets are compared by.
std::vector<u16> TextCodes(const std::string& s) {
    std::vector<u16> u = Menu_TextUnits(s);
    u.pop_back();  // the end unit
    for (u16& c : u) c &= 0xFFF;
    return u;
}

// Runs the items screen alone, without the menu task, so a test can enter any of its steps by
// writing the step byte and the few fields that step reads.
class KeyItems : public ScreenTest {
   protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Mb().screen = kScreenItems;
        OneFrame(kUpMark, 16);
        OneFrame(kDownMark, 24);
    }
    void Items(u16 pad = 0) { Frame(Screen_Items, pad); }
};

// The item under the cursor is number key_skip + key_cursor of the owned ones. Down moves the row
// until row 5 and only then the page, so with seven owned the sixth press gives row 5, first 0 and
// the seventh row 5, first 1, which is item 1 + 5 = 6, the last. Up mirrors this: the row falls to
// 0 before the page moves back. A press that moves nothing must also start no effect.
TEST_F(KeyItems, TheListScrollsByItsRuleAndRebuildsItsPage) {
    struct Step {
        u16 pad;
        u8 row, first;
        std::array<u8, 6> page;
        std::vector<u32> sounds;
        bool up_mark, down_mark;
    };
    struct Case {
        const char* what;
        std::vector<u32> owned;
        std::vector<Step> steps;
    };
    std::vector<u32> all;
    for (u32 id = 32; id < 80; ++id) all.push_back(id);
    // Page bytes hold item ids, not list positions, and rows past the last owned item hold 0.
    const std::array<u8, 6> three = {33, 40, 70, 0, 0, 0}, six = {32, 33, 34, 35, 36, 37};
    const std::array<u8, 6> seven0 = {32, 34, 36, 38, 40, 42}, seven1 = {34, 36, 38, 40, 42, 44};
    const std::vector<Case> cases = {
        {"three owned: down stops at the last row",
         {33, 40, 70},
         {{0, 0, 0, three, {}, false, false},
          {kDown, 1, 0, three, {0}, false, false},
          {kDown, 2, 0, three, {0}, false, false},
          {kDown, 2, 0, three, {}, false, false},
          {kUp, 1, 0, three, {0}, false, false},
          {kUp, 0, 0, three, {0}, false, false},
          {kUp, 0, 0, three, {}, false, false}}},
        {"six owned: the page never moves",
         {32, 33, 34, 35, 36, 37},
         {{kDown, 1, 0, six, {0}, false, false},
          {kDown, 2, 0, six, {0}, false, false},
          {kDown, 3, 0, six, {0}, false, false},
          {kDown, 4, 0, six, {0}, false, false},
          {kDown, 5, 0, six, {0}, false, false},
          {kDown, 5, 0, six, {}, false, false}}},
        {"seven owned: one row down past the last row, up again at row 0",
         {32, 34, 36, 38, 40, 42, 44},
         {{0, 0, 0, seven0, {}, false, true},
          {kDown, 1, 0, seven0, {0}, false, true},
          {kDown, 2, 0, seven0, {0}, false, true},
          {kDown, 3, 0, seven0, {0}, false, true},
          {kDown, 4, 0, seven0, {0}, false, true},
          {kDown, 5, 0, seven0, {0}, false, true},
          {kDown, 5, 1, seven1, {0}, true, false},
          {kDown, 5, 1, seven1, {}, true, false},
          {kUp, 4, 1, seven1, {0}, true, false},
          {kUp, 3, 1, seven1, {0}, true, false},
          {kUp, 2, 1, seven1, {0}, true, false},
          {kUp, 1, 1, seven1, {0}, true, false},
          {kUp, 0, 1, seven1, {0}, true, false},
          {kUp, 0, 0, seven0, {0}, false, true},
          {kUp, 0, 0, seven0, {}, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has run SetUp once already; running it again gives the case a fresh
        // machine, so no cursor, page or owned flag is left from the case before.
        SetUp();
        Own(c.owned);
        Mb().step = 6;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            Items(s.pad);
            EXPECT_EQ(Mb().key_cursor, s.row);
            EXPECT_EQ(Mb().key_skip, s.first);
            for (u32 k = 0; k < 6; ++k) EXPECT_EQ(Mb().key_page[k], s.page[k]) << k;
            EXPECT_EQ(heard.back(), s.sounds);
            // The up mark shows while the page has moved off the first item, the down mark while
            // items remain below the page. With seven owned just one of them is on at a time.
            EXPECT_EQ(SpriteAt(2, 156, 62, 16), s.up_mark);
            EXPECT_EQ(SpriteAt(2, 156, 176, 24), s.down_mark);
            EXPECT_EQ(Mb().step, 6);
        }
    }
    // All 48: the page walks down to the last six.
    SetUp();
    Own(all);
    Mb().step = 6;
    // Five presses take the row to 5 and 42 more take the page to its end, 47 in all. The other 13
    // of the 60 change nothing, which is why the last frame is silent and the page starts at item
    // 32 + 42 = 74.
    for (int i = 0; i < 60; ++i) Items(kDown);
    EXPECT_EQ(Mb().key_cursor, 5);
    EXPECT_EQ(Mb().key_skip, 42);
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(Mb().key_page[k], 74 + k);
    EXPECT_EQ(heard.back(), std::vector<u32>{});
    EXPECT_TRUE(SpriteAt(2, 156, 62, 16));
    EXPECT_FALSE(SpriteAt(2, 156, 176, 24));
    // The list position shows first + row + 1 = 48 as two digit cells.
    std::vector<std::pair<f32, u8>> digits;
    for (const Pkt& p : SlotOf(2))
        if ((p.code() & kCodeKindMask) == kCodeSprite) {
            // Row 27 with height 11 picks the position digits out of the other sprites of the
            // slot. A digit's texel column is 8 times its value, and sorting by x gives the digits
            // from left to right whatever order they were linked in.
            const SpritePacket s = SpriteOf(p);
            if (s.pos.y == 27 && s.h == 11) digits.push_back({s.pos.x, s.u});
        }
    std::sort(digits.begin(), digits.end());
    EXPECT_EQ(digits, (std::vector<std::pair<f32, u8>>{{120.0f, 8 * 4}, {128.0f, 8 * 8}}));
}

// One down press puts the row on the second owned item, so confirm must store id 50 and not the
// row number. The effects tell the actions apart: 0 for a move, 1 for cancel, 2 for confirm.
TEST_F(KeyItems, ConfirmChoosesTheRowsItemAndCancelGoesBackToTheChoice) {
    Own({35, 50, 61});
    Mb().step = 6;
    Items(kDown);
    Items(kConfirm);
    EXPECT_EQ(Mb().key_item_flag, 50);
    EXPECT_EQ(Mb().step, 7);
    EXPECT_EQ(heard.back(), std::vector<u32>{2});
    Items(kCancel);
    EXPECT_EQ(Mb().step, 6);
    EXPECT_EQ(heard.back(), std::vector<u32>{1});
    Items(kCancel);
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(heard.back(), std::vector<u32>{1});
}

// The trigger areas the use is tested against, at their table.
constexpr GuestAddr kAreas = 0x7593B8;

void Area(u32 i, u8 flags, u8 kind, i8 level, i16 x0, i16 z0, i16 x1, i16 z1, u8 item) {
    AotRecord& a = g_ref<AotRecord>(kAreas + kAotSize * i);
    a = AotRecord{};
    a.flags = flags;
    a.kind = kind;
    a.level = static_cast<u8>(level);
    // Corners run round the rectangle from (x0, z0) along z first. Data byte 5 names the item the
    // area accepts.
    const i16 q[8] = {x0, z0, x0, z1, x1, z1, x1, z0};  // the winding PointInQuad takes
    for (u32 k = 0; k < 8; ++k) a.quad[k] = q[k];
    a.data[5] = item;
}

// An item is used when its room flag (10, id) is set and one active kind-9 area names it, has the
// player's floor level and contains the tested point. With area flags 1 that point is the player's
// position; with flags 3 it is 400 ahead. So z -200 at yaw 0 tests z 200 and hits, z 800 tests
// 1200 and misses, and z 1200 turned half round tests 800 and hits. Action 10 with sub-weapon 3 or
// 6 refuses the use even inside the area.
TEST_F(KeyItems, UseNeedsTheRoomsFlagAndAMatchingAreaWhereThePlayerStands) {
    constexpr u32 kId = 40;
    struct Case {
        const char* what;
        bool flag;
        std::vector<std::array<i32, 8>> areas;  // flags, kind, level, x0, z0, x1, z1, item
        i16 x, z, level, yaw;
        u8 action, sub;
        bool used;
    };
    const std::vector<Case> cases = {
        {"inside", true, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 1, 2, true},
        {"no room flag", false, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 1, 2, false},
        {"outside", true, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 1500, 500, 0, 0, 1, 2, false},
        {"inactive area", true, {{0, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 1, 2, false},
        {"another kind", true, {{1, 5, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 1, 2, false},
        {"another item", true, {{1, 9, 0, 0, 0, 1000, 1000, kId + 1}}, 500, 500, 0, 0, 1, 2, false},
        {"another floor level", true, {{1, 9, 1, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 1, 2, false},
        {"the same floor level 1", true, {{1, 9, 1, 0, 0, 1000, 1000, kId}}, 500, 500, 1, 0, 1, 2, true},
        {"ahead inside, the position outside", true, {{3, 9, 0, 0, 0, 1000, 1000, kId}}, 500, -200, 0, 0, 1, 2, true},
        {"the position inside, ahead outside", true, {{3, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 800, 0, 0, 1, 2, false},
        {"turned round: ahead is 400 behind", true, {{3, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 1200, 0, 2048, 1, 2, true},
        {"action 10 with sub-weapon 3", true, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 10, 3, false},
        {"action 10 with sub-weapon 6", true, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 10, 6, false},
        {"action 10 with sub-weapon 2", true, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 10, 2, true},
        {"action 3 with sub-weapon 3", true, {{1, 9, 0, 0, 0, 1000, 1000, kId}}, 500, 500, 0, 0, 3, 3, true},
        {"the second area after one for another item",
         true,
         {{1, 9, 0, 0, 0, 1000, 1000, kId + 2}, {1, 9, 0, 0, 0, 1000, 1000, kId}},
         500,
         500,
         0,
         0,
         1,
         2,
         true},
        {"the last of the 32 areas", true, {}, 500, 500, 0, 0, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Own({kId});
        Gs().aot_table = kAreas;
        // All the records are cleared first, so that no area besides those of the case can match.
        for (u32 i = 0; i < kAotCount; ++i) Area(i, 0, 0, 0, 0, 0, 0, 0, 0);
        for (size_t i = 0; i < c.areas.size(); ++i) {
            const auto& a = c.areas[i];
            Area(static_cast<u32>(i), static_cast<u8>(a[0]), static_cast<u8>(a[1]), static_cast<i8>(a[2]),
                 static_cast<i16>(a[3]), static_cast<i16>(a[4]), static_cast<i16>(a[5]), static_cast<i16>(a[6]),
                 static_cast<u8>(a[7]));
        }
        // An empty area list stands for the case whose one match is in the last record, which
        // shows that the search reaches the end of the table.
        if (c.areas.empty()) Area(kAotCount - 1, 1, 9, 0, 0, 0, 1000, 1000, kId);
        Flag_Set(10, kId, c.flag ? 1 : 0);
        Pl().x = c.x;
        Pl().z = c.z;
        Pl().floor_layer = c.level;
        Pl().yaw = c.yaw;
        Pl().action = c.action;
        // The low byte is the weapon, the high byte the sub-weapon: sub-weapon 3 gives 0x0301.
        Gs().progress.weapon_word = static_cast<u16>(0x01 | (c.sub << 8));
        Mb().step = 7;
        Mb().key_item_flag = kId;
        Mb().work[0] = 0;
        Items(kConfirm);
        // A used item leaves its id in item_used and the close word at the head of the menu block.
        // A refusal leaves item_used at 0xFF, the value for nothing used, and goes to the notice
        // of step 10.
        if (c.used) {
            EXPECT_EQ(Gs().item_used, kId);
            EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose);
        } else {
            EXPECT_EQ(Gs().item_used, 0xFF);
            EXPECT_EQ(Mb().step, 10);
            EXPECT_EQ(Mb().sub_step, 0);
        }
        EXPECT_EQ(heard.back(), std::vector<u32>{}) << "Use plays no sound";
        EXPECT_EQ(Flag_Check(9, kId), 1u) << "the owned flag goes when the menu leaves";
    }
}

TEST_F(KeyItems, UseOrCheckToggleAndCheckShowsThePictureOnceTheLoaderRests) {
    Own({44});
    Mb().step = 7;
    Mb().key_item_flag = 44;
    Items(kDown);
    EXPECT_EQ(Mb().work[0], 1);
    EXPECT_EQ(heard.back(), std::vector<u32>{0});
    // Two presses of up go from 1 to 0 and back to 1: either direction flips the choice, it does
    // not stop at an end.
    Items(kUp);
    Items(kUp);
    EXPECT_EQ(Mb().work[0], 1);
    Items(kCancel);
    EXPECT_EQ(Mb().work[0], 0) << "cancel puts the choice back on Use";
    EXPECT_EQ(Mb().step, 6);
    Items(kConfirm);
    Items(kDown);
    Items(kConfirm);
    EXPECT_EQ(Mb().step, 8);
    EXPECT_EQ(heard.back(), std::vector<u32>{2});
    EXPECT_NE(File_Request().busy, 0u) << "the item's picture page is queued";
    // Looks for the item's picture by its place, size, texel row and CLUT together, since other
    // sprites share slot 1.
    auto picture = [] {
        for (const Pkt& p : SlotOf(1))
            if ((p.code() & kCodeKindMask) == kCodeSprite) {
                const SpritePacket s = SpriteOf(p);
                if (s.pos.x == 96 && s.pos.y == 80 && s.w == 128 && s.h == 64 && s.v == 192 && s.clut == 0x7C40)
                    return true;
            }
        return false;
    };
    Items();
    Items();
    EXPECT_EQ(Mb().sub_step, 0) << "waits for the loader";
    EXPECT_FALSE(picture());
    EXPECT_EQ(Mb().work[0], 0) << "the view puts the choice back on Use";
    // Frame runs the screen and no file tick, so the request stays busy until it is cleared here.
    // The next frame then moves the view on to sub-step 1, and the frame after must show the
    // picture.
    File_Request().busy = 0;
    Items();
    EXPECT_EQ(Mb().sub_step, 1);
    Items();
    EXPECT_TRUE(picture());
    Items(kCancel);
    EXPECT_EQ(Mb().step, 6);
    EXPECT_EQ(heard.back(), std::vector<u32>{1});
}

// The notice depends on the item and, for item 45, on the stage as well: stage 7 reports it as
// equipped, stage 6 says it can't be used here.
TEST_F(KeyItems, TheNoticesSayWhyAndLeadBack) {
    struct Case {
        u32 item, stage;
        const char* text;
    };
    const Case cases[] = {
        {51, 0, "Item already\nequipped."}, {52, 3, "Item already\nequipped."}, {55, 0, "Item already\nequipped."},
        {56, 0, "Item already\nequipped."}, {45, 7, "Item already\nequipped."}, {45, 6, "It can't be\nused here."},
        {33, 7, "It can't be\nused here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        SetUp();
        Own({c.item});
        Gs().stage = static_cast<u8>(c.stage);
        Mb().step = 10;
        Mb().key_item_flag = static_cast<u8>(c.item);
        Items();
        EXPECT_EQ(GlyphCodes(1), TextCodes(c.text));
        Items(kConfirm);
        EXPECT_EQ(Mb().step, 6);
        EXPECT_EQ(heard.back(), std::vector<u32>{2});
    }
    // No key item: the notice, and either button leaves for the status page.
    SetUp();
    Own({});
    // Step 1 with choice 1 is the key-item side of the first choice. With nothing owned, confirm
    // goes to the notice of step 9 and not to the list of step 6.
    Mb().step = 1;
    Mb().items_choice = 1;
    Items(kConfirm);
    EXPECT_EQ(Mb().step, 9);
    Items();
    // The expected text has a space where the apostrophe would be.
    EXPECT_EQ(GlyphCodes(1), TextCodes("You don t have\nany items."));
    Items(kCancel);
    EXPECT_EQ(Mb().step, 11);
    EXPECT_EQ(heard.back(), std::vector<u32>{1});
}

}  // namespace
