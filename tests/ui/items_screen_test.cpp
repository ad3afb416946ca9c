// The items screen frame by frame: the effect of each recovery item, the last
// unit of a stack with the sorting animation, the items-only menu's close,
// the picture delay against quick scrolling and a busy loader, the key-item
// page, and the spinner's ring against sines and cosines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "ui/item_lookup.h"
#include "ui/items_screen.h"
#include "ui/menu_task.h"
#include "ui/ui_fixture.h"
#include "world/game_text.h"

namespace {

using uitest::Pkt;
using uitest::SlotOf;

// Drives Screen_Items one call at a time on a hand-filled menu block, then checks the block, the
// inventory and the packets left in the drawing slots. Most tests seed the recovery stacks with
// Put, pick a starting step, and call Frame with the buttons of that single frame, while guest
// memory carries the state from one frame to the next. Tests that loop over cases call SetUp again
// to get back to a known start. The effect table and the ring test skip the screen and call
// Items_Apply and Menu_Ring directly.
constexpr GuestAddr kObjects = 0x900000;
constexpr u16 kUp = 0x1000, kDown = 0x4000, kRight = 0x2000, kConfirm = 0x20, kCancel = 0x40;

ObjectRecord& Pl() { return g_ref<ObjectRecord>(kObjects); }
InventorySlot& Rs(u32 k) { return Gs().progress.recovery[k]; }

class ItemsScreen : public uitest::UiTest {
   protected:
    // The base SetUp has to run first, as the rest writes into the state it prepares. The shown
    // health starts equal to the real 100, so the gauge is at rest until a test changes one of
    // them.
    void SetUp() override {
        UiTest::SetUp();
        Task_EndAll();
        File_Reset();
        File_Request().busy = 0;
        g_set_u32(kGameStatePtrWord, kGameState);
        g_fill(kObjects, 0, kObjectSize);
        Gs().objects = kObjects;
        Pl().health = 100;
        Pl().max_health = 200;
        Mb().health_shown = 100;
        Mb().screen = 2;
    }
    // Frame does not tick the loader, so a load queued by a test stays busy until someone clears
    // it; it must not reach the next test.
    void TearDown() override { File_Request().busy = 0; }
    static void Put(u32 k, u32 id, i16 count, i16 maximum = 5) {
        InventorySlot& s = Rs(k);
        // The whole slot is cleared first, so a test can reuse a slot without keeping fields of
        // the earlier stack.
        s = InventorySlot{};
        s.used = 1;
        s.item = static_cast<u8>(id);
        s.count = count;
        s.maximum = maximum;
    }
    // The pad word is rewritten on each call, so a press lasts exactly one frame and a call
    // without an argument is a frame with nothing pressed.
    void Frame(u16 pad = 0) {
        UseBuffer(0);
        ++Gs().frame_counter;
        Mb().pad = pad;
        Screen_Items(kMenuBlock);
    }
    // The picture is recognised by its size and place alone, a 128 x 64 sprite at (8, 140), so it
    // says nothing about which item's page is loaded.
    static bool PictureShown() {
        for (const Pkt& p : SlotOf(1))
            if ((p.code() & kCodeKindMask) == kCodeSprite) {
                SpritePacket s{};
                // The packet body starts after the four-byte link word, hence the copy to offset 4
                // with four bytes fewer.
                std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
                if (s.w == 128 && s.h == 64 && s.pos.x == 8 && s.pos.y == 140) return true;
            }
        return false;
    }
    // Counts every flat quad in slot 100; zero therefore means that no part of the spinner was
    // drawn.
    static u32 RingQuads() {
        u32 n = 0;
        for (const Pkt& p : SlotOf(100)) n += (p.code() & kCodeKindMask) == kCodePolyF4 ? 1 : 0;
        return n;
    }
};

TEST_F(ItemsScreen, EachRecoveryItemHasItsEffectCappedAtTheMaximum) {
    struct Case {
        u32 item;
        i16 health, maximum;
        u16 bleeding;
        i16 want_health;
        u16 want_bleeding;
    };
    // Item 26 only stops the bleeding, 27 adds 100, 28 fills the health but leaves the bleeding,
    // and 29 to 31 do both. Item 27 takes 150 of 200 to the cap of 200, but 100 of 201 to 200, one
    // short of its cap. Items 25 and 40 lie on either side of the range and change nothing.
    const Case cases[] = {
        {26, 50, 200, 30, 50, 0},   {27, 50, 200, 30, 150, 30}, {27, 150, 200, 0, 200, 0}, {27, 100, 201, 5, 200, 5},
        {28, 10, 200, 30, 200, 30}, {29, 10, 200, 30, 200, 0},  {30, 10, 200, 30, 200, 0}, {31, 10, 200, 30, 200, 0},
        {40, 10, 200, 30, 10, 30},  {25, 10, 200, 30, 10, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Pl().health = c.health;
        Pl().max_health = c.maximum;
        Pl().bleeding = c.bleeding;
        // Zeroed so that the last check proves a write: even items 25 and 40, which heal nothing,
        // must leave the current health of 10 here.
        Gs().shown_health = 0;
        Items_Apply(c.item);
        EXPECT_EQ(Pl().health, c.want_health);
        EXPECT_EQ(Pl().bleeding, c.want_bleeding);
        EXPECT_EQ(Gs().shown_health, c.want_health);
    }
}

// Starts in the list at step 2; the first confirm opens the question at step 3 and the second uses
// the item, so 60 + 100 gives 160 and the single unit of 27 is gone.
TEST_F(ItemsScreen, TheLastUnitEmptiesTheSlotAndTheSortEndsOnSlotZero) {
    Put(0, 27, 1);
    Put(1, 26, 2);
    Put(2, 29, 3);
    Pl().health = 60;
    Mb().health_shown = 60;
    Mb().step = 2;
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 3);
    EXPECT_EQ(Mb().work[0], 0) << "the answer starts on yes";
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 4);
    EXPECT_EQ(Pl().health, 160);
    EXPECT_EQ(Gs().shown_health, 160);
    // Compacted: the stack of 26 and the stack of 29 moved up.
    EXPECT_EQ(Rs(0).item, 26);
    EXPECT_EQ(Rs(0).count, 2);
    EXPECT_EQ(Rs(1).item, 29);
    EXPECT_EQ(Rs(2).used, 0);
    // The sort marks slots 0 and 1 in turn, merges, unmarks, then waits for
    // the health gauge.
    std::vector<std::pair<u8, u8>> seen;  // (sub-step, cursor) after each frame
    // The limit of 60 turns a sort that never ends into a failed check instead of a hang. The
    // close delay is zeroed before each frame, so the 2 found afterwards must come from that very
    // frame.
    for (int i = 0; i < 60 && Mb().step == 4; ++i) {
        Mb().close_delay = 0;
        Frame();
        EXPECT_EQ(Mb().close_delay, 2);
        seen.push_back({Mb().sub_step, Mb().work[1]});
    }
    // Each slot stays marked for three frames at sub-step 2 and then returns to 1: slot 0 first,
    // then slot 1. Sub-step 3 follows, and 4 puts the cursor back on 0. Only these 11 frames are
    // pinned, because the wait for the gauge comes after them.
    const std::vector<std::pair<u8, u8>> want_start = {{1, 0}, {2, 0}, {2, 0}, {2, 0}, {1, 0}, {2, 1},
                                                       {2, 1}, {2, 1}, {1, 1}, {3, 1}, {4, 0}};
    ASSERT_GE(seen.size(), want_start.size());
    for (size_t i = 0; i < want_start.size(); ++i) EXPECT_EQ(seen[i], want_start[i]) << i;
    EXPECT_EQ(Mb().step, 2);
    EXPECT_EQ(Mb().work[1], 0);
    EXPECT_EQ(Mb().health_shown, Pl().health);
    EXPECT_EQ(Rs(0).used, 1) << "every mark cleared";
    EXPECT_EQ(Rs(1).used, 1);
    EXPECT_EQ(Mb().letters_shown, kPictureDelay - 1) << "the delay restarted and counted one frame";
}

// Starts at the question with the answer on yes. Item 28 was the only stack, so there is nothing
// to sort and the first frame of step 4 goes straight to the gauge wait, sub-step 5.
TEST_F(ItemsScreen, TheSortWaitsForTheGaugeAndGoesToTheChoiceWhenNothingIsLeft) {
    Put(0, 28, 1);
    Pl().health = 40;
    Mb().health_shown = 40;
    Mb().step = 3;
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 4);
    EXPECT_EQ(Rs(0).used, 0);
    Frame();
    EXPECT_EQ(Mb().sub_step, 5);
    // The gauge rises by 10 a frame from 40 to 200.
    int frames = 0;
    while (Mb().step == 4 && frames < 100) {
        Frame();
        ++frames;
    }
    // An empty inventory leads back to the choice at step 1, not to the list at step 2.
    EXPECT_EQ(Mb().step, 1);
    // From 40 to 200 at 10 a frame is 16 frames; the bound of 15 allows for the frame already run
    // before the loop.
    EXPECT_GE(frames, 15);
}

TEST_F(ItemsScreen, TheItemsOnlyMenuClosesAfterOneUseOrOneCancel) {
    for (u32 way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // The previous way closed the menu and changed the stack, so each one needs a new start.
        SetUp();
        Put(0, 27, 2);
        Mb().kind = kMenuItemsOnly;
        Mb().step = 0;
        Frame();
        ASSERT_EQ(Mb().step, 2);
        // Way 0 uses one unit of two, way 1 cancels from the list, and way 2 confirms the notice
        // at step 5. All three must end in the same closed state.
        if (way == 0) {
            Frame(kConfirm);
            Frame(kConfirm);
            EXPECT_EQ(Rs(0).count, 1);
        } else if (way == 1) {
            Frame(kCancel);
        } else {
            Rs(0).used = 0;
            Mb().step = 1;
            Mb().kind = kMenuItemsOnly;
            Mb().step = 5;
            Frame(kConfirm);
        }
        EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose);
        EXPECT_EQ(Mb().kind, 0);
    }
    // The status menu's cancel goes back to the choice, its use to the sort.
    SetUp();
    Put(0, 27, 2);
    Mb().step = 2;
    Frame(kCancel);
    EXPECT_EQ(Mb().step, 1);
    Mb().step = 3;
    // Right moves the answer from yes (0) to no (1), so the confirm goes back to the list and both
    // units remain.
    Frame(kRight);
    EXPECT_EQ(Mb().work[0], 1);
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 2) << "no";
    EXPECT_EQ(Rs(0).count, 2);
}

TEST_F(ItemsScreen, QuickScrollingLoadsNoPicture) {
    Put(0, 26, 1);
    Put(1, 27, 1);
    Put(2, 28, 1);
    Mb().step = 2;
    Mb().letters_shown = kPictureDelay;
    // A press every 10 frames restarts the delay before it can run out, so no load may start in
    // any of the 90 frames.
    for (int f = 0; f < 90; ++f) {
        Frame(f % 10 == 0 ? kDown : 0);
        EXPECT_EQ(File_IsBusy(), 0u) << f;
        EXPECT_FALSE(PictureShown());
        EXPECT_GT(RingQuads(), 0u) << "the spinner";
    }
    // Left alone the delay runs out and the page is queued.
    int f = 0;
    while (File_IsBusy() == 0 && f < 40) {
        Frame();
        ++f;
    }
    // The last press fell on frame 80, so frames 80 to 89 already used 10 of the 30 and 20 more
    // are needed.
    EXPECT_EQ(f, 20) << "the 30th frame from the last move's own";
    EXPECT_EQ(File_Request().page, Rs(Mb().work[1]).item);
    EXPECT_FALSE(PictureShown()) << "the spinner while the loader works";
    // Clearing the busy word by hand stands for the end of the load; the next frame must swap the
    // spinner for the picture.
    File_Request().busy = 0;
    Frame();
    EXPECT_TRUE(PictureShown());
    EXPECT_EQ(RingQuads(), 0u);
}

TEST_F(ItemsScreen, ABusyLoaderHoldsTheDelayAtOne) {
    Put(0, 29, 1);
    Mb().step = 2;
    // Two frames count 3 down to 1, the last value before the page is requested.
    Mb().letters_shown = 3;
    Frame();
    Frame();
    EXPECT_EQ(Mb().letters_shown, 1);
    // Someone else's load: the item's page must wait for it.
    ASSERT_EQ(Item_LoadIcon(5), 1u);
    for (int i = 0; i < 5; ++i) {
        Frame();
        EXPECT_EQ(Mb().letters_shown, 1);
        EXPECT_EQ(File_Request().page, 5);
        EXPECT_FALSE(PictureShown());
    }
    // With the loader free, one frame takes the delay to 0 and queues page 29, which makes the
    // loader busy again.
    File_Request().busy = 0;
    Frame();
    EXPECT_EQ(Mb().letters_shown, 0);
    EXPECT_EQ(File_Request().page, 29);
    EXPECT_EQ(File_IsBusy(), 1u);
    // Item 31 has no page: the picture area shows at once.
    File_Request().busy = 0;
    Put(0, 31, 1);
    Mb().letters_shown = 1;
    Frame();
    EXPECT_EQ(File_IsBusy(), 0u);
    EXPECT_TRUE(PictureShown());
}

TEST_F(ItemsScreen, TheKeyItemPageListsTheOwnedItemsAfterTheSkipped) {
    struct Case {
        std::vector<u32> owned;
        u8 skip;
        u8 step;
        std::vector<u8> page;
    };
    // The skip counts owned items, not ids: with 32 to 39 owned, a skip of 5 starts the page at 37
    // and leaves three zeros. A page holds six, and owning nothing leads to step 9 instead of 6.
    const Case cases[] = {
        {{}, 0, 9, {0, 0, 0, 0, 0, 0}},
        {{33, 40, 79}, 0, 6, {33, 40, 79, 0, 0, 0}},
        {{32, 33, 34, 35, 36, 37, 38, 39}, 0, 6, {32, 33, 34, 35, 36, 37}},
        {{32, 33, 34, 35, 36, 37, 38, 39}, 2, 6, {34, 35, 36, 37, 38, 39}},
        {{32, 33, 34, 35, 36, 37, 38, 39}, 5, 6, {37, 38, 39, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owned.size());
        // The flags of the case before must be gone, or they would add to the count and the page.
        SetUp();
        for (u32 id : c.owned) Flag_Set(9, id, 1);
        Flag_Set(9, 31, 1);  // a recovery item's flag is no key item
        Mb().step = 1;
        Mb().items_choice = 1;
        Mb().key_skip = c.skip;
        Frame(kConfirm);
        // The count covers all owned items, including those skipped or past the sixth; the skip
        // itself is back at 0 afterwards.
        EXPECT_EQ(Mb().key_count, c.owned.size());
        EXPECT_EQ(Mb().step, c.step);
        EXPECT_EQ(Mb().key_skip, 0);
        for (u32 k = 0; k < 6; ++k) EXPECT_EQ(Mb().key_page[k], c.page[k]) << k;
    }
}

// With no stack in use, the confirm shows the notice at step 5, and a second confirm leaves
// through step 11 to screen 0.
TEST_F(ItemsScreen, TheRecoveryChoiceGoesToTheListOrTheNotice) {
    Mb().step = 1;
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 5);
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 11);
    Frame();
    EXPECT_EQ(Mb().screen, 0);
    SetUp();
    Put(0, 26, 1);
    Mb().step = 1;
    // Zeroed so that the full delay seen below can only have been set by entering the list.
    Mb().letters_shown = 0;
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 2);
    EXPECT_EQ(Mb().letters_shown, kPictureDelay);
}

TEST_F(ItemsScreen, TheListRowsShowUsedSlotsAndItemThirtysDescriptionIsBlue) {
    const GuestAddr desc = uitest::kTexts;
    uitest::PutUnits(desc, uitest::Cat({uitest::Units("ab"), {kGameTextEndUnit}}));
    // Both items share one description, so the glyphs can differ only in colour.
    for (u32 id : {26u, 30u}) g_set_u32(ItemInfo_Addr(id) + 4, desc);
    Put(0, 26, 1);
    Put(1, 30, 1);
    Mb().step = 2;
    auto glyph_colour = [] {
        for (const Pkt& p : SlotOf(1))
            if (p.code() == kCodeGlyphQuad) return static_cast<u32>(p.body[0] | (p.body[1] << 8) | (p.body[2] << 16));
        return 0u;
    };
    Frame();
    EXPECT_EQ(glyph_colour(), 0x808080u);
    Frame(kDown);
    // One more frame, so that the description is drawn with the cursor already on the second row.
    Frame();
    EXPECT_EQ(glyph_colour(), 0x3030B0u);
    // The cursor bar follows the cursor.
    bool bar = false;
    for (const Pkt& p : SlotOf(800))
        if ((p.code() & kCodeKindMask) == kCodeTile) {
            TilePacket t{};
            std::memcpy(reinterpret_cast<u8*>(&t) + 4, p.body.data(), sizeof t - 4);
            // Rows are 19 units high from y 32, so the bar for row 1 sits at y 51.
            bar |= t.pos.x == 137 && t.pos.y == 32 + 19 && t.w == 157 && t.h == 19;
        }
    EXPECT_TRUE(bar);
}

TEST_F(ItemsScreen, TheRingsPointsComeFromSinesAndCosines) {
    const i32 angle = 300, cx = 68, cy = 172, r = 6, s = 8;
    const u32 colour = 0x800000;
    Menu_Ring(angle, cx, cy, r, s, colour);
    std::vector<PolyF4> quads;
    for (const Pkt& p : SlotOf(100)) {
        ASSERT_EQ(p.code() & kCodeKindMask, kCodePolyF4);
        PolyF4 q{};
        std::memcpy(reinterpret_cast<u8*>(&q) + 4, p.body.data(), sizeof q - 4);
        quads.push_back(q);
    }
    // Of 64 segments only 0 to 15 and 32 to 47 are drawn, two arcs opposite each other.
    ASSERT_EQ(quads.size(), 32u);
    // Linked last, drawn first: the list runs from segment 47 down to 0.
    auto point = [&](i32 k, i32 len, f32& x, f32& y) {
        // Lengths are in 400ths of a unit and the sines are scaled by 4096. The inner edge is 2400
        // / 400 = 6 units out and the outer 4000 / 400 = 10. Shift and division must keep this
        // order, as the points are compared exactly after rounding.
        const i32 a = angle + 64 * k;
        x = static_cast<f32>(cx + ((len * rsin(a)) >> 12) / 400);
        y = static_cast<f32>(cy + ((len * rcos(a)) >> 12) / 400);
    };
    std::vector<i32> segs;
    for (i32 k = 0; k < 64; ++k)
        if (k < 16 || (k >= 32 && k < 48)) segs.push_back(k);
    for (size_t i = 0; i < segs.size(); ++i) {
        const i32 k = segs[i];
        // Segment 0 is therefore the last quad, index 31. Corners 0 and 1 lie on the inner edge, 2
        // and 3 on the outer, each pair running from k to k + 1.
        const PolyF4& q = quads[segs.size() - 1 - i];
        SCOPED_TRACE(k);
        f32 x, y;
        point(k, 400 * r, x, y);
        EXPECT_EQ(q.xyz0.x, x);
        EXPECT_EQ(q.xyz0.y, y);
        point(k + 1, 400 * r, x, y);
        EXPECT_EQ(q.xyz1.x, x);
        EXPECT_EQ(q.xyz1.y, y);
        point(k, 400 * s + 800, x, y);
        EXPECT_EQ(q.xyz2.x, x);
        EXPECT_EQ(q.xyz2.y, y);
        point(k + 1, 400 * s + 800, x, y);
        EXPECT_EQ(q.xyz3.x, x);
        EXPECT_EQ(q.xyz3.y, y);
    }
    // Colour + 0x800 k, the carry running into the next byte.
    const std::pair<i32, u32> colours[] = {{0, 0x800000}, {15, 0x807800}, {32, 0x810000}, {47, 0x817800}};
    for (auto [k, want] : colours) {
        // The gap in the arcs makes the index differ from the segment: segment 32 is entry 16 of
        // the list and so quad 15.
        size_t i = 0;
        while (segs[i] != k) ++i;
        const PolyF4& q = quads[segs.size() - 1 - i];
        EXPECT_EQ(q.head.r | (q.head.g << 8) | (q.head.b << 16), want) << k;
    }
}

}  // namespace
