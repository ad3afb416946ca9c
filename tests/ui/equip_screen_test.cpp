// The equipment screen frame by frame: the weapon lists by character, the
// ring's turn and arrows, the projected ring items, Equip over two-handed
// weapons, the ratings page growing over fifty frames, and the notice step
// that builds its lists before it reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/packets.h"
#include "guest/file_api.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "ui/equip_screen.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/ui_fixture.h"
#include "world/game_text.h"

namespace {

using uitest::Pkt;
using uitest::SlotOf;

// Drives the equipment screen one call per frame and checks the lists, ring, weapon word and
// packets it leaves. Tests fill item flags and inventory slots, then confirm at step 1, which
// builds both lists and opens the main ring (step 2) or the sub ring (step 5). Confirm there opens
// a small menu (3 or 6) that equips the item or goes to its Check view (4 or 7); step 8 leaves and
// step 9 is the notice that a main weapon is needed. The loader test runs the screen as a
// scheduled task instead, since the screen has to wait there.
constexpr u32 kTestTask = 0x4DDB20;
// Calls the screen once per pass and never returns, so the task must be ended from outside with
// Task_EndAll.
u32 EquipTask(u32) {
    for (;;) {
        Screen_Equip(kMenuBlock);
        Task_Sleep(1);
    }
}
// Ties the address kTestTask to EquipTask, since Task_Start takes a guest address and not a
// function pointer.
VSN_ROUTINE_TABLE(zz_test_equip_task, RoutineEntry{kTestTask, EquipTask, "Test_EquipTask"});

constexpr GuestAddr kObjects = 0x900000;
constexpr u16 kLeft = 0x8000, kRight = 0x2000, kConfirm = 0x20, kCancel = 0x40;
constexpr GuestAddr kArrowList = 0x6859F0;
constexpr u8 kArrowU = 0xA7;

ProgressBlock& Pb() { return Gs().progress; }

// The packet body lacks the first 4 bytes of the struct, so it is copied in behind them and those
// bytes stay zero.
SpritePacket AsSprite(const Pkt& p) {
    SpritePacket s{};
    std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
    return s;
}
// Other kinds of packet are left out, because AsSprite would read their bytes as sprite fields.
std::vector<SpritePacket> Sprites(u32 slot) {
    std::vector<SpritePacket> out;
    for (const Pkt& p : SlotOf(slot))
        if ((p.code() & kCodeKindMask) == kCodeSprite) out.push_back(AsSprite(p));
    return out;
}
// Red is the low byte: r 0xC0, g 0x20 and b 0x20 give 0x2020C0.
u32 Colour(const PrimHead& h) { return h.r | (h.g << 8) | (h.b << 16); }

class EquipScreen : public uitest::UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        // Tasks and file requests outlive a test, so both are cleared before the block is filled.
        Task_EndAll();
        File_Reset();
        g_set_u32(kGameStatePtrWord, kGameState);
        g_fill(kObjects, 0, kObjectSize);
        Gs().objects = kObjects;
        g_ref<ObjectRecord>(kObjects).health = 100;
        g_ref<ObjectRecord>(kObjects).max_health = 200;
        Mb().screen = 1;
        // One frame for each arrow, with a texel column no other picture uses.
        const SpriteFrame f{kArrowU, 0, 8, 8, 0, 0, 1, 0};
        g_write(kArrowList, &f, sizeof f);
        g_write(kArrowList - 8, &f, sizeof f);
    }
    void TearDown() override { File_Request().busy = 0; }
    // Sets the flag word of an item. Bit 0x01 lets character 0 use it, 0x02 characters 1, 5 and 6,
    // and 0x04 character 2; 0x08 puts it in the main list, 0x10 in the sub list, and 0x20 makes it
    // two-handed. So 0x09 is a main weapon for character 0 and 0x15 a sub weapon for 0 and 2.
    static void Flags(u32 id, u16 flags) { g_set_u16(ItemInfo_Addr(id) + 10, flags); }
    // Overwrites the whole slot, so nothing of an earlier item stays. The item is kept as one
    // byte.
    static void Slot(u32 k, u32 id, i16 count = 10, i16 maximum = 20) {
        InventorySlot& s = Pb().weapons[k];
        s = InventorySlot{};
        s.used = 1;
        s.item = static_cast<u8>(id);
        s.count = count;
        s.maximum = maximum;
    }
    void Frame(u16 pad = 0, u16 held = 0) {
        UseBuffer(0);
        ++Gs().frame_counter;
        Mb().pad = pad;
        g_set_u16(kPad1Held, held);
        Screen_Equip(kMenuBlock);
    }
    // Counts arrow sprites in slot 2 by the texel column that SetUp gave them; each arrow set on
    // the ring makes three.
    static u32 Arrows() {
        u32 n = 0;
        for (const SpritePacket& s : Sprites(2)) n += s.u == kArrowU ? 1 : 0;
        return n;
    }
    // A ring of n main weapons for character 0, ids 1.., the cursor at 0.
    void RingOf(u32 n) {
        for (u32 k = 0; k < n; ++k) {
            Flags(1 + k, 0x09);
            Slot(k, 1 + k);
        }
        // The low byte of the weapon word is the main item's id. Item 1 lies in slot 0, so the
        // ring opens with the cursor at 0.
        Pb().weapon_word = 1;
        Mb().step = 1;
        Frame(kConfirm);
        ASSERT_EQ(Mb().step, 2);
        ASSERT_EQ(Mb().main_count, n);
    }
};

TEST_F(EquipScreen, TheImageHoldsEmptyItemInfoAndTheThreeRatingRows) {
    for (u32 id = 0; id < kItemInfoIds; ++id) {
        const ItemInfo e = ItemInfo_Get(id);
        EXPECT_EQ(e.name, 0u);
        EXPECT_EQ(e.description, 0u);
        EXPECT_EQ(e.flags, 0);
    }
    const u32 rows[][4] = {{3, 100, 20, 10}, {8, 80, 20, 100}, {17, 10, 100, 90}, {4, 0, 0, 0}, {25, 0, 0, 0}};
    for (const auto& r : rows)
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(Weapon_Rating(r[0], k), r[k + 1]) << r[0];
    // The ratings end where ItemInfo starts.
    EXPECT_EQ(kWeaponRatings + 4 * kWeaponRatingIds, kItemInfoTable);
    // With the image's table no character lists anything.
    Slot(0, 3);
    // Both slots are used, but their items' flags are 0 and match no character, so the lists stay
    // empty. An empty ring has no step of 4096 / n to work out, and its angle must be 0.
    Slot(1, 18);
    Pb().character = 0;
    Mb().step = 1;
    Frame(kConfirm);
    EXPECT_EQ(Mb().main_count, 0);
    EXPECT_EQ(Mb().sub_count, 0);
    EXPECT_EQ(Mb().ring_angle, 0);
}

TEST_F(EquipScreen, TheListsFollowTheCharacterMaskAndTheWeaponWord) {
    // Slots: 0 main for 0, 1 sub for 0 and 2, 2 main for 1/5/6, 3 main for 0,
    // 4 unused, 5 sub for 1/5/6 and 0, 6 main for 2.
    Flags(1, 0x09);
    Flags(18, 0x15);
    Flags(2, 0x0A);
    Flags(4, 0x09);
    Flags(5, 0x09);
    Flags(21, 0x13);
    Flags(6, 0x0C);
    for (auto [k, id] : {std::pair{0u, 1u}, {1u, 18u}, {2u, 2u}, {3u, 4u}, {4u, 5u}, {5u, 21u}, {6u, 6u}}) Slot(k, id);
    Pb().weapons[4].used = 0;
    struct Case {
        u32 character;
        u16 word;
        // Slot numbers, not item ids, in slot order.
        std::vector<u8> main, sub;
        // The positions in those lists where the ring must open.
        u32 main_start, sub_start;
    };
    // The word's low byte is the main item's id and its high byte the sub item's id less 16. In
    // 0x0504 the main item is 4, in slot 3, which is position 1 of {0, 3}; the sub item is 5 + 16
    // = 21, in slot 5, position 1 of {1, 5}. An equipped item that is not in the list, as with
    // 0x0000, opens the ring at 0. Characters 3, 4 and 7 match no flag bit and get empty lists.
    const Case cases[] = {
        {0, 0x0504, {0, 3}, {1, 5}, 1, 1}, {0, 0x0201, {0, 3}, {1, 5}, 0, 0}, {1, 0x0502, {2}, {5}, 0, 0},
        {5, 0x0000, {2}, {5}, 0, 0},       {6, 0x0502, {2}, {5}, 0, 0},       {2, 0x0206, {6}, {1}, 0, 0},
        {3, 0x0504, {}, {}, 0, 0},         {4, 0x0504, {}, {}, 0, 0},         {7, 0x0504, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        for (u32 sub = 0; sub < 2; ++sub) {
            SCOPED_TRACE(testing::Message() << "character " << c.character << " sub " << sub);
            Pb().character = static_cast<u8>(c.character);
            Pb().weapon_word = c.word;
            Mb().step = 1;
            // At step 1 this byte picks the ring that confirm opens: 0 the main one, 1 the sub
            // one. Both lists are built either way.
            Mb().work[0] = static_cast<u8>(sub);
            Frame(kConfirm);
            EXPECT_EQ(Mb().step, sub == 0 ? 2 : 5);
            ASSERT_EQ(Mb().main_count, c.main.size());
            ASSERT_EQ(Mb().sub_count, c.sub.size());
            for (size_t i = 0; i < c.main.size(); ++i) EXPECT_EQ(Mb().main_list[i], c.main[i]);
            for (size_t i = 0; i < c.sub.size(); ++i) EXPECT_EQ(Mb().sub_list[i], c.sub[i]);
            const u32 n = sub == 0 ? c.main.size() : c.sub.size();
            const u32 start = sub == 0 ? c.main_start : c.sub_start;
            EXPECT_EQ(Mb().ring_cursor, start);
            // A full turn is 4096, and position k rests at -k times the spacing. With two entries
            // and start 1 this is -2048. The count is tested first because an empty list would
            // divide by zero.
            const i32 angle = n == 0 ? 0 : -static_cast<i32>((4096 / n) & 0xFFF) * static_cast<i32>(start);
            // The frame's approach has not moved a ring that starts on its target.
            EXPECT_EQ(Mb().ring_angle, angle);
        }
    }
}

TEST_F(EquipScreen, NineMatchingSlotsListEightAndLeaveTheOtherListAlone) {
    for (u32 k = 0; k < 9; ++k) {
        Flags(1 + k, 0x09);
        Slot(k, 1 + k);
    }
    Flags(20, 0x11);
    Slot(9, 20);
    // A marker in another field of the menu block: a ninth match must be dropped and not written
    // past the end of its list.
    Mb().key_page[0] = 0x77;
    Mb().step = 1;
    Frame(kConfirm);
    EXPECT_EQ(Mb().main_count, 8);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(Mb().main_list[i], i);
    EXPECT_EQ(Mb().sub_count, 1);
    EXPECT_EQ(Mb().sub_list[0], 9);
    EXPECT_EQ(Mb().key_page[0], 0x77);
}

TEST_F(EquipScreen, AOneEntryRingLocksWithoutMovingTheCursor) {
    RingOf(1);
    Frame(kLeft);
    EXPECT_EQ(Mb().sub_step, 16);
    EXPECT_EQ(Mb().ring_cursor, 0);
    EXPECT_EQ(Mb().ring_angle, 0);
    EXPECT_EQ(Arrows(), 0u) << "one entry has no arrows";
    // The press set the lock to 16 and each frame takes one off, so right is ignored for sixteen
    // frames. The frame after the count reaches 0 accepts it again and sets a new lock.
    for (int i = 15; i >= 0; --i) {
        Frame(kRight);
        EXPECT_EQ(Mb().sub_step, i) << "the lock takes no input";
    }
    Frame(kRight);
    EXPECT_EQ(Mb().sub_step, 16);
    EXPECT_EQ(Mb().ring_cursor, 0);
}

TEST_F(EquipScreen, HalfATurnGoesForwardOnlyWhileLeftIsHeld) {
    for (u16 held : {u16{0}, kLeft}) {
        SCOPED_TRACE(held);
        SetUp();
        RingOf(2);
        Frame();
        EXPECT_EQ(Arrows(), 2u * 3u) << "at rest both arrow sets";
        Frame(kRight, held);
        EXPECT_EQ(Mb().ring_cursor, 1);
        // Two entries lie 2048 apart, so both ways round are equally long and the held word
        // decides. Without left held, the turn goes backwards like any step to the right.
        const i32 dir = held != 0 ? 1 : -1;
        EXPECT_EQ(Mb().ring_angle, dir * 128);
        EXPECT_EQ(Arrows(), 0u);
        // The 2048 units are covered in sixteen steps of 128. Left is held only on the first
        // frame, so the direction must be fixed when the turn starts.
        for (i32 k = 2; k <= 16; ++k) {
            Frame(0, 0);
            EXPECT_EQ(Mb().ring_angle, static_cast<i16>(dir * 128 * k));
            EXPECT_EQ(Arrows(), 0u) << "moving";
        }
        Frame();
        // Masking to one turn makes -2048 and 2048 the same resting angle.
        EXPECT_EQ(Mb().ring_angle & 0xFFF, 2048);
        EXPECT_EQ(Arrows(), 6u);
    }
}

TEST_F(EquipScreen, SevenEntriesApproachBySixteenthsTheShortWay) {
    RingOf(7);
    Frame(kRight);
    std::vector<i32> seen{Mb().ring_angle};
    while (seen.size() < 20) {
        Frame();
        seen.push_back(Mb().ring_angle);
    }
    // d = 585: steps of 36 down to -585, then rest.
    for (size_t i = 0; i < seen.size(); ++i) {
        // The spacing 4096 / 7 is 585, and a sixteenth of it is cut to 36. Sixteen steps reach
        // -576, and the seventeenth frame takes the 9 that remain, so the ring lands exactly on
        // -585.
        const i32 want = i < 16 ? -36 * static_cast<i32>(i + 1) : -585;
        EXPECT_EQ(seen[i], want) << i;
    }
    // Left from position 1 back to 0: the short way is forward.
    Frame(kLeft);
    EXPECT_EQ(Mb().ring_cursor, 0);
    EXPECT_EQ(Mb().ring_angle, -585 + 36);
    // Left from 0 wraps to 6, one step forward.
    for (int i = 0; i < 16; ++i) Frame();
    // The ring is at rest at 0 again. Position 6 lies at -3510, which is the same as 586 forwards,
    // so the short way is up and the first step is 36.
    Frame(kLeft);
    EXPECT_EQ(Mb().ring_cursor, 6);
    EXPECT_EQ(Mb().ring_angle, 36);
}

TEST_F(EquipScreen, RingItemsSitWhereTheViewProjectsThem) {
    RingOf(7);
    Frame();
    // The projection, with the same view, in the test.
    const GuestAddr mat = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(16);
    const GuestAddr sxy = Scratch_Alloc(8);
    // With 4096 units to the turn, 2256 tilts the view by about 198 degrees about the x axis.
    g_ref<ShortVector>(v) = ShortVector{2256, 0, 0, {}};
    g_ref<GeomMatrix>(mat) = GeomMatrix{};
    RotMatrix(v, mat);
    g_ref<GeomMatrix>(mat).t[1] = -40;
    g_ref<GeomMatrix>(mat).t[2] = 1025;
    SetRotMatrix(mat);
    SetTransMatrix(mat);
    std::set<i32> slots;
    for (u32 i = 0; i < 7; ++i) {
        const i32 a = static_cast<i32>(i) * 585;
        // (0, 0, 440) turned about y by a.
        g_ref<ShortVector>(
            v) = ShortVector{static_cast<i16>((440 * rsin(a)) >> 12), 0, static_cast<i16>((440 * rcos(a)) >> 12), {}};
        // The returned depth is also the draw slot in which the item's sprites are looked for.
        const i32 z = RotTransPers(v, sxy, sxy + 4, sxy + 4);
        const i32 x = g_i16(sxy), y = g_i16(sxy + 2);
        // Items grow darker with depth: a depth of 300 gives 160 - 100 = 60 for red, green and
        // blue alike.
        const u32 l = static_cast<u32>(160 - z / 3) & 0xFF;
        bool found = false;
        // The name picture is 128 wide and centred on the projected point, hence x - 64, and sits
        // 12 below it.
        for (const SpritePacket& s : Sprites(static_cast<u32>(z)))
            if (s.w == 128 && s.h == 32 && s.pos.x == static_cast<f32>(x - 64) && s.pos.y == static_cast<f32>(y + 12)) {
                found = true;
                EXPECT_EQ(Colour(s.head), l | (l << 8) | (l << 16)) << i;
            }
        EXPECT_TRUE(found) << "item " << i << " at (" << x << ", " << y << ") slot " << z;
        slots.insert(z);
    }
    EXPECT_GT(slots.size(), 3u) << "the items lie at different depths";
}

TEST_F(EquipScreen, CountsAreDrawnUnlessTheBonusOrTheFlagHidesThem) {
    Flags(1, 0x09 | kItemNarrowIcon);
    Slot(0, 1, 7, 1234);
    Pb().weapon_word = 1;
    Mb().step = 1;
    Frame(kConfirm);
    // The digits in the ring item's slot, found by its narrow icon.
    auto digits = [] {
        // The ring item's slot depends on its depth, so the slots are searched for its icon and
        // digits are counted only in the slot that has it. Requiring exactly one icon shows that a
        // count of 0 means hidden digits and not an item that was not drawn.
        u32 n = 0, icons = 0;
        for (u32 s = 100; s < 700; ++s) {
            bool here = false;
            for (const SpritePacket& p : Sprites(s))
                here |= p.w == 64 && p.h == 32 && p.clut == 0x7C80 && p.pos.y != 40;  // not the weapon panel
            if (!here) continue;
            ++icons;
            for (const SpritePacket& p : Sprites(s)) n += p.w == 8 && p.h == 8 && p.v == 16 ? 1 : 0;
        }
        EXPECT_EQ(icons, 1u);
        return n;
    };
    Frame();
    EXPECT_EQ(digits(), 1u + 4u + 1u) << "7, 1234 and the separator";
    Pb().bonus_bits = 1;
    Frame();
    EXPECT_EQ(digits(), 0u);
    Pb().bonus_bits = 0;
    Flags(1, 0x09 | kItemNarrowIcon | kItemNoCount);
    Frame();
    EXPECT_EQ(digits(), 0u);
}

TEST_F(EquipScreen, EquipKeepsOrRestoresTheSubWeaponByTheTwoHandedBit) {
    Flags(1, 0x09);
    Flags(3, 0x29);
    Flags(4, 0x09);
    Flags(21, 0x11);
    struct Case {
        u16 word;
        u32 item;
        bool sub;
        u32 character;
        u32 owned;  // 0, 55 or 56
        u16 want;
    };
    // Equipping two-handed item 3 over 0x0201 drops the sub weapon: 0x0003. One-handed item 4
    // keeps it: 0x0204. Going from item 3 to item 1 brings back a sub weapon chosen by character,
    // such as 2 for character 0 and 5 for character 2, while character 3 gets none. A sub weapon
    // taken over a two-handed one removes the main weapon: item 21 gives 0x0500.
    const Case cases[] = {
        {0x0201, 3, false, 0, 0, 0x0003},  {0x0201, 4, false, 0, 0, 0x0204},  {0x0003, 1, false, 0, 0, 0x0201},
        {0x0003, 1, false, 0, 56, 0x0801}, {0x0003, 1, false, 0, 55, 0x0201}, {0x0003, 1, false, 1, 0, 0x0101},
        {0x0003, 1, false, 1, 55, 0x0701}, {0x0003, 1, false, 2, 0, 0x0501},  {0x0003, 1, false, 5, 0, 0x0601},
        {0x0003, 1, false, 6, 0, 0x0601},  {0x0003, 1, false, 3, 0, 0x0001},  {0x0201, 21, true, 0, 0, 0x0501},
        {0x0003, 21, true, 0, 0, 0x0500},
    };
    for (const Case& c : cases) {
        // Both flags are written for each case, so none carries over from the case before. Here
        // flag 56 changes the result for character 0, from 2 to 8, and flag 55 for character 1,
        // from 1 to 7.
        Flag_Set(9, 55, c.owned == 55);
        Flag_Set(9, 56, c.owned == 56);
        EXPECT_EQ(Equip_WordFor(c.word, c.item, c.sub, c.character), c.want)
            << std::hex << c.word << " " << std::dec << c.item << " char " << c.character;
    }
}

TEST_F(EquipScreen, EquipThroughTheStepsWritesTheWordAndPicksTheNextStep) {
    Flags(3, 0x29);
    Flags(21, 0x11);
    Slot(0, 3);
    Slot(1, 21);
    Pb().weapon_word = 0x0003;
    // Sub ring, confirm, Equip: the two-handed weapon goes and step 9 asks for one.
    Mb().step = 1;
    Mb().work[0] = 1;
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 5);
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 6);
    // The small menu opens on 0, Equip; 1 is Check.
    EXPECT_EQ(Mb().work[0], 0);
    Frame(kConfirm);
    EXPECT_EQ(Pb().weapon_word, 0x0500);
    EXPECT_EQ(Mb().step, 9);
    // The notice leads to the main ring; Equip there takes the weapon back.
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 2);
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 3);
    Frame(kConfirm);
    // Item 3 is two-handed, so the sub weapon 5 leaves the word again.
    EXPECT_EQ(Pb().weapon_word, 0x0003);
    EXPECT_EQ(Mb().step, 2);
}

TEST_F(EquipScreen, TheNoticeStepBuildsItsListsBeforeReadingThem) {
    Flags(4, 0x09);
    Slot(0, 0);
    Pb().weapons[0].used = 0;
    Slot(5, 4);
    // An earlier visit's lists: three entries, one on a slot now empty.
    Mb().main_count = 3;
    Mb().main_list[0] = 0;
    Pb().weapon_word = 0;
    // Starting at step 9 passes by step 1, where the lists are otherwise built, so the old list is
    // still in the block when the frame begins.
    Mb().step = 9;
    Frame();
    EXPECT_EQ(Mb().main_count, 1);
    EXPECT_EQ(Mb().main_list[0], 5);
    Frame(kCancel);
    ASSERT_EQ(Mb().step, 2);
    Frame(kConfirm);
    Frame(kConfirm);
    // The item taken is the one in slot 5, which proves that the menu read the new list and not
    // slot 0.
    EXPECT_EQ(Pb().weapon_word, 0x0004);
}

TEST_F(EquipScreen, AnEmptyMainListLetsTheScreenBeLeftWithoutAWeapon) {
    Pb().weapon_word = 0;
    Mb().step = 1;
    Frame(kConfirm);
    ASSERT_EQ(Mb().step, 2);
    Frame(kLeft);
    EXPECT_EQ(Mb().sub_step, 0) << "an empty ring does not turn";
    Frame(kConfirm);
    EXPECT_EQ(Mb().step, 2) << "nothing to choose";
    // With no main weapon to pick, cancel goes back to step 1 and not to the notice at step 9.
    Frame(kCancel);
    EXPECT_EQ(Mb().step, 1);
    Frame(kCancel);
    EXPECT_EQ(Mb().step, 8);
    Frame();
    EXPECT_EQ(Mb().screen, 0);
    EXPECT_EQ(Mb().step, 0);
}

TEST_F(EquipScreen, WithAMainListTheBackStepInsistsOnAWeapon) {
    Flags(4, 0x09);
    Slot(0, 4);
    Pb().weapon_word = 0;
    Mb().step = 1;
    Frame(kConfirm);
    Frame(kCancel);
    EXPECT_EQ(Mb().step, 9);
    // The step is set by hand because the leave step must make its own check for a weapon, apart
    // from the one made when the ring is cancelled.
    Mb().step = 8;
    Frame();
    EXPECT_EQ(Mb().step, 9);
    EXPECT_EQ(Mb().screen, 1);
}

TEST_F(EquipScreen, TheRatingsGrowOverFiftyFramesAndTheDescriptionTypesOn) {
    const GuestAddr desc = uitest::kTexts;
    // The text is longer than the 51 frames run below, so it is still being typed at the last
    // check.
    std::vector<u16> units(150, 'a');
    units.push_back(kGameTextEndUnit);
    uitest::PutUnits(desc, units);
    struct Row {
        u32 item;
        u16 flags;
        i32 r[3];
    };
    const Row rows[] = {{3, 0x09, {100, 20, 10}}, {8, 0x09, {80, 20, 100}}, {17, 0x11, {10, 100, 90}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        SetUp();
        Flags(row.item, row.flags);
        g_set_u32(ItemInfo_Addr(row.item) + 4, desc);
        Slot(0, row.item);
        // Ids from 16 up are sub weapons and go in the high byte less 16, so item 17 is 0x0100.
        Pb().weapon_word = row.item < 16 ? row.item : 0x0100;
        Mb().step = 1;
        Mb().work[0] = row.item < 16 ? 0 : 1;
        Frame(kConfirm);
        Frame(kConfirm);
        Frame(0x4000);  // down: Check
        ASSERT_EQ(Mb().work[0], 1);
        Frame(kConfirm);
        ASSERT_EQ(Mb().step, row.item < 16 ? 4 : 7);
        // Check has asked for a picture and the view holds still while the loader is busy; nothing
        // loads it here, so the request is ended by hand.
        File_Request().busy = 0;
        for (i32 frame = 1; frame <= 51; ++frame) {
            Frame();
            if (frame != 1 && frame != 25 && frame != 50 && frame != 51) continue;
            SCOPED_TRACE(frame);
            // Growth is 2 a frame and stops at 100: frame 25 gives 50, frame 50 gives 100, and
            // frame 51 shows that it stays there.
            const i32 g = frame * 2 > 100 ? 100 : frame * 2;
            EXPECT_EQ(Mb().letters_shown, g);
            // The triangle's corners.
            std::vector<Pkt> tri;
            for (const Pkt& p : SlotOf(300))
                if ((p.code() & kCodeKindMask) == kCodePolyG3) tri.push_back(p);
            ASSERT_EQ(tri.size(), 1u);
            PolyG3 t{};
            std::memcpy(reinterpret_cast<u8*>(&t) + 4, tri[0].body.data(), sizeof t - 4);
            EXPECT_EQ(t.xyz0.x, 70);
            // The corners move out from (70, 170) with growth and rating, in whole numbers. Fully
            // grown, item 3 (100, 20, 10) has its top at y 170 - 40 = 130, its left corner at (70
            // - 7, 170 + 4) and its right one at (70 + 3, 170 + 2), where 3.5 is cut to 3.
            EXPECT_EQ(t.xyz0.y, 170 - g * row.r[0] / 250);
            EXPECT_EQ(t.xyz1.x, 70 - g * row.r[1] * 35 / 10000);
            EXPECT_EQ(t.xyz1.y, 170 + g * row.r[1] / 500);
            EXPECT_EQ(t.xyz2.x, 70 + g * row.r[2] * 35 / 10000);
            EXPECT_EQ(t.xyz2.y, 170 + g * row.r[2] / 500);
            EXPECT_EQ(Colour(t.head), 0x2020C0u);
            // The three values as digit cells.
            std::set<std::tuple<i32, i32, u32>> cells, want;
            for (const SpritePacket& s : Sprites(100))
                if (s.w == 8 && s.h == 8 && s.v == 16)
                    cells.insert({static_cast<i32>(s.pos.x), static_cast<i32>(s.pos.y), s.u / 8u});
            const i32 xs[3] = {70, 28, 96}, ys[3] = {130, 202, 202};
            for (u32 k = 0; k < 3; ++k) {
                // Leading zeros are not drawn, but the last digit is. A rating of 80 shows 1 on
                // the first frame, as 2 * 80 / 100 is cut to 1, and that digit stands in the third
                // cell, 14 to the right.
                const i32 v = g * row.r[k] / 100;
                if (v >= 100) want.insert({xs[k], ys[k], static_cast<u32>(v / 100)});
                if (v >= 10) want.insert({xs[k] + 7, ys[k], static_cast<u32>(v / 10 % 10)});
                want.insert({xs[k] + 14, ys[k], static_cast<u32>(v % 10)});
            }
            EXPECT_EQ(cells, want);
            // One description unit more each frame.
            u32 glyphs = 0;
            for (const Pkt& p : SlotOf(1)) glyphs += p.code() == kCodeGlyphQuad ? 1 : 0;
            EXPECT_EQ(glyphs, static_cast<u32>(frame));
        }
        Frame(kCancel);
        EXPECT_EQ(Mb().step, row.item < 16 ? 2 : 5);
    }
}

TEST_F(EquipScreen, CheckWaitsForABusyLoaderBeforeQueuingThePicture) {
    Flags(4, 0x09);
    Slot(0, 4);
    Pb().weapon_word = 4;
    // Starts in the small menu with a list made by hand, so no earlier step touches the loader.
    Mb().step = 3;
    Mb().main_count = 1;
    Mb().main_list[0] = 0;
    Mb().work[0] = 1;                 // Check
    ASSERT_EQ(Item_LoadIcon(9), 1u);  // another page on its way
    // The screen sleeps while it waits for the loader, and only a scheduled task can give up its
    // pass in that way.
    Task_Start(0, kTestTask);
    Mb().pad = kConfirm;
    for (int i = 0; i < 4; ++i) {
        UseBuffer(0);
        Task_Schedule();
        // The press lasts for the first pass only. Step 4 must still follow once the loader is
        // free, so the wait has to remember the confirm.
        Mb().pad = 0;
        EXPECT_EQ(Mb().step, 3) << "still waiting";
        // The request already running must not be overwritten while it is busy.
        EXPECT_EQ(File_Request().page, 9);
    }
    File_Request().busy = 0;
    UseBuffer(0);
    Task_Schedule();
    EXPECT_EQ(Mb().step, 4);
    EXPECT_EQ(File_Request().page, 4);
    EXPECT_EQ(File_IsBusy(), 1u);
    // The view waits too before it shows the picture.
    for (int i = 0; i < 3; ++i) {
        UseBuffer(0);
        Task_Schedule();
        EXPECT_EQ(Mb().sub_step, 0);
    }
    File_Request().busy = 0;
    UseBuffer(0);
    Task_Schedule();
    EXPECT_EQ(Mb().sub_step, 1);
    // EquipTask loops for ever, so it is ended here before the next test.
    Task_EndAll();
}

}  // namespace
