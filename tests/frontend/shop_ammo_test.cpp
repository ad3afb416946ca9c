// The ammunition sub-shop: its texts, the weapon list, the clamp, the gauge
// and digits, and over the real frame loop the amount counter against a
// model written apart, the ammunition and capacity transfers and the
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shop.h"
#include "frontend/shop_ammo.h"
#include "frontend_fixture.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_state.h"
#include "state/inventory_slot.h"
#include "state/item_info.h"
#include "state/screen_buffer.h"
#include "support/ot_reader.h"
#include "ui/item_lookup.h"
#include "world/game_text.h"

namespace {

constexpr u16 kDown = kPadDown, kR = kPadRight, kL = kPadLeft, kOk = kPadConfirm, kNo = kPadCancel;

// Returns a reference, so a test can plant state in the shop's own work as well as read it back.
ShopWork& W() { return Shop_Work(); }
InventorySlot& WeaponSlot(u32 k) { return Gs().progress.weapons[k]; }
// Address of the slot that WeaponSlot(k) refers to, worked out with a stride of 12 bytes: k = 2
// lies 24 bytes past the start of weapons. The list in ammo_slots holds such addresses, not
// indexes, so the tests need this form both to compare and to plant entries.
GuestAddr WeaponSlotAddr(u32 k) { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons) + 12 * k; }
void SetItemFlags(u32 id, u16 flags) { g_ref<ItemInfo>(ItemInfo_Addr(id)).flags = flags; }
// The leading 1 marks the slot as in use; the unused-slot case below writes a 0 there by hand. The
// last two values are the ammunition held and the capacity.
InventorySlot Slot(u8 item, i16 count, i16 maximum) { return InventorySlot{1, item, 0, 0, count, maximum}; }

// ---- texts ----

std::vector<u16> Units(GuestAddr a) {
    // The terminator, a unit of 0xF000 or more, is kept in the result so that the comparison
    // covers it too. Reading gives up after 81 units, so a text without its end fails the
    // comparison instead of running on through memory.
    std::vector<u16> u;
    for (;; a += 2) {
        u.push_back(g_u16(a));
        if (u.back() >= 0xF000 || u.size() > 80) return u;
    }
}
// Builds the expected units: a space becomes 0, a newline 0x4000, and other characters keep their
// own code. With glyph5 a unit 5 follows the text, and 0xF000 closes it.
std::vector<u16> Expect(const std::string& s, bool glyph5) {
    std::vector<u16> u;
    for (char c : s) u.push_back(c == ' ' ? 0 : c == '\n' ? 0x4000 : static_cast<u16>(c));
    if (glyph5) u.push_back(5);
    u.push_back(0xF000);
    return u;
}

TEST(AmmoShopImage, TextsReadBackAndFillTheirSpace) {
    FreshGuest();
    const struct {
        GuestAddr at, next;  // next: where the following text starts (0: not checked)
        const char* text;
        bool glyph5;
    } cases[] = {
        {kAmmoTextChooseWeapon, kAmmoTextSetNumber, "Choose weapon to charge", true},
        {kAmmoTextSetNumber, kAmmoTextChooseCart, "Set number of ammo to buy", true},
        {kAmmoTextChooseCart, kAmmoTextBuyAmmo, "Choose cartridge to buy", true},
        {kAmmoTextBuyAmmo, kAmmoTextBoughtAmmo, "Buy ammo", true},
        {kAmmoTextBoughtAmmo, kAmmoTextWillBuyAmmo, "Bought ammo", true},
        {kAmmoTextWillBuyAmmo, kAmmoTextIncrease, "Will you buy ammo?", false},
        {kAmmoTextIncrease, kAmmoTextBoughtCart, "Increase max ammo storage", true},
        {kAmmoTextBoughtCart, kAmmoTextWillBuyCart, "Bought cartridge", true},
        {kAmmoTextWillBuyCart, kShopTextNewItem, "Will you buy a cartridge?", false},
        {kAmmoTextMaxCarts, 0, "You cannot buy any more\ncartridges", false},
        {kAmmoTextNoWeapons, 0, "There is no weapon to buy ammo\nor cartridge", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<u16> want = Expect(c.text, c.glyph5);
        EXPECT_EQ(Units(c.at), want);
        if (c.next != 0) {
            // Texts that have a next entry must lie end to end with no gap. "Buy ammo" is 8
            // characters, the unit 5 and the terminator, so 10 units, and the following text must
            // start 20 bytes later.
            EXPECT_EQ(c.at + 2 * want.size(), c.next);
        }
    }
    // The shop menu's neighbours are untouched.
    EXPECT_EQ(Units(kShopTextNewItem), Expect("New item has been added", false));
    EXPECT_EQ(Units(kShopTextNothing), Expect("There is nothing to buy", false));
}

// ---- the weapon list ----

TEST(AmmoShopInit, SlotListsTable) {
    // In the flags, bit 0 lets character 0 use the weapon, bit 1 character 1, and bit 7 keeps it
    // off the list; 3 suits both characters and 0x81 is a character 0 weapon that takes no
    // ammunition. listed is in slot order whatever order the slots are planted in, and sub is 1
    // for the weapon list or 10 for the no-weapons message.
    struct Case {
        const char* what;
        std::vector<std::pair<u32, InventorySlot>> slots;
        std::vector<std::pair<u32, u16>> flags;  // ItemInfo flags by id
        u8 character, bonus;
        std::vector<u32> listed;  // slot indexes
        u8 sub;
    };
    // With bonus bit 0 set, the list is still filled but the sub-state is 10. Count and sub-state
    // are therefore checked apart: an empty list is not the only way to the message.
    const Case cases[] = {
        {"nothing owned", {}, {}, 0, 0, {}, 10},
        {"one weapon of character 0", {{0, Slot(4, 5, 50)}}, {{4, 1}}, 0, 0, {0}, 1},
        {"an unused slot is skipped",
         {{0, InventorySlot{0, 4, 0, 0, 5, 50}}, {3, Slot(5, 1, 9)}},
         {{4, 1}, {5, 1}},
         0,
         0,
         {3},
         1},
        {"bit 7: takes no ammunition", {{0, Slot(4, 5, 50)}, {1, Slot(5, 1, 9)}}, {{4, 0x81}, {5, 1}}, 0, 0, {1}, 1},
        {"only bit 7 weapons: no weapons", {{0, Slot(4, 5, 50)}}, {{4, 0x81}}, 0, 0, {}, 10},
        {"the other character's weapon", {{0, Slot(4, 5, 50)}, {1, Slot(5, 1, 9)}}, {{4, 2}, {5, 3}}, 0, 0, {1}, 1},
        {"character 1 sees it", {{0, Slot(4, 5, 50)}}, {{4, 2}}, 1, 0, {0}, 1},
        {"id 26 and up is never listed",
         {{0, Slot(26, 1, 5)}, {1, Slot(40, 1, 5)}, {2, Slot(25, 1, 5)}},
         {{26, 1}, {40, 1}, {25, 1}},
         0,
         0,
         {2},
         1},
        {"infinite ammunition: no weapons whatever is owned", {{0, Slot(4, 5, 50)}}, {{4, 1}}, 0, 1, {0}, 10},
        {"other bonus bits do not", {{0, Slot(4, 5, 50)}}, {{4, 1}}, 0, 2, {0}, 1},
        {"slots in order",
         {{7, Slot(1, 1, 9)}, {2, Slot(2, 1, 9)}, {19, Slot(3, 1, 9)}},
         {{1, 1}, {2, 1}, {3, 1}},
         0,
         0,
         {2, 7, 19},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new guest, or the slots and flags of the case before would still be
        // listed.
        FreshGuest();
        for (const auto& [k, s] : c.slots) WeaponSlot(k) = s;
        for (const auto& [id, f] : c.flags) SetItemFlags(id, f);
        Gs().progress.character = c.character;
        Gs().progress.bonus_bits = c.bonus;
        // Values other than zero are planted first, so the zeros expected after AS_Init prove that
        // it resets the cursors and angles rather than finding them clear already.
        W().state = 5;
        W().cursor = 3;
        W().cart_cursor = 2;
        W().angle = 100;
        W().cart_angle = 200;
        AS_Init(kShopWork);
        ASSERT_EQ(W().count, c.listed.size());
        for (u32 i = 0; i < c.listed.size(); ++i) EXPECT_EQ(W().ammo_slots[i], WeaponSlotAddr(c.listed[i])) << i;
        EXPECT_EQ(W().sub_state, c.sub);
        EXPECT_EQ(W().cursor, 0);
        EXPECT_EQ(W().cart_cursor, 0);
        EXPECT_EQ(W().angle, 0);
        EXPECT_EQ(W().cart_angle, 0);
    }
}

// ---- the clamp ----

TEST(AmmoShopClamp, CapacityThenPoints) {
    // amount is the request before the clamp and want what is left of it. With 10 of 50 held, 395
    // points and a price of 10, a request for 41 is first cut to the 40 that fit, then to 395 / 10
    // = 39. Points of -1 read as unsigned are 4294967295, so only the capacity limits that case.
    struct Case {
        i16 held, capacity;
        i32 points;
        u32 unit;
        i16 amount, want;
    } cases[] = {
        {10, 50, 100000, 10, 30, 30},  // within both
        {10, 50, 100000, 10, 40, 40},  // exactly the free capacity
        {10, 50, 100000, 10, 41, 40},  // one past it
        {10, 50, 395, 10, 41, 39},     // then what the points pay for (rounded down)
        {10, 50, 400, 10, 41, 40},     // exactly
        {0, 9999, 9999 * 2, 2, 9999, 9999},
        {60, 50, 100000, 10, 5, 0},  // held above capacity buys nothing
        {60, 50, 100000, 10, 0, 0},
        {0, 50, -1, 10, 50, 50},  // the points compare unsigned
        {0, 50, 0, 10, 50, 0},
        {0, 50, 0, 0, 50, 50},      // a free unit never divides
        {0, 50, 100, 9999, 50, 0},  // 9999 sells at 9999
        {0, 50, 9999, 9999, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.held << "/" << c.capacity << " points " << c.points << " unit " << c.unit
                                          << " amount " << c.amount);
        FreshGuest();
        WeaponSlot(0) = Slot(4, c.held, c.capacity);
        Shop_AmmoEntry(4).unit_price = c.unit;
        // The clamp is given only the shop work, so the weapon has to be reachable from there:
        // cursor 0 picks this entry, and the slot's item id 4 matches the price entry set above.
        W().ammo_slots[0] = WeaponSlotAddr(0);
        W().count = 1;
        W().cursor = 0;
        W().ammo_chosen = c.amount;
        Gs().progress.points = c.points;
        AS_Clamp(kShopWork);
        EXPECT_EQ(W().ammo_chosen, c.want);
        // Clamping may only limit the request. The points are spent later, by the transfer.
        EXPECT_EQ(Gs().progress.points, c.points);
    }
}

// ---- the gauge and the digits ----

TEST(AmmoShopGauge, WidthsAndPercentage) {
    // a is the ammunition held, n the amount being bought and c the capacity. Where c is positive
    // the three widths add up to 144: for 1 of 7 the free part is 144 * 6 / 7 = 123, nothing is
    // being bought, and the held part takes the remaining 21. For 60 of 50 the free part is -1440
    // / 50, cut to -28, so the held part is 172. The percentage counts only what is held, not what
    // is being bought.
    struct Case {
        i32 a, n, c;
        AmmoGauge want;
    } cases[] = {
        {0, 0, 100, {0, 0, 144, 0}},
        {100, 0, 100, {144, 0, 0, 100}},
        {50, 0, 100, {72, 0, 72, 50}},
        {25, 25, 100, {36, 36, 72, 25}},
        {1, 1, 3, {48, 48, 48, 33}},
        {1, 0, 7, {21, 0, 123, 14}},  // 123.428 and 20.57 rounded up in the held part
        {0, 0, 0, {0, 0, 0, 0}},      // no capacity: no gauge, no division
        {5, 0, -3, {0, 0, 0, 0}},
        {60, 0, 50, {172, 0, -28, 120}},  // held above capacity (a save): the free part is negative
        {9999, 0, 9999, {144, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.n << " " << c.c);
        const AmmoGauge g = AS_GaugeOf(c.a, c.n, c.c);
        EXPECT_EQ(g.held, c.want.held);
        EXPECT_EQ(g.buying, c.want.buying);
        EXPECT_EQ(g.free, c.want.free);
        EXPECT_EQ(g.percent, c.want.percent);
    }
}

// Selects buffer 0, rewinds the packet pointer and empties the ordering table, so that what a test
// finds linked afterwards comes from its own draw call. It has to follow FreshGuest and come
// before the drawing.
void FreshDraw() {
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kPacketPointerWord, kPacketArea0);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
}

TEST(AmmoShopDigits, LeadingZerosLeftOutUnitsAlwaysDrawn) {
    // Only leading zeros are dropped: 305 keeps its inner zero and needs 3 sprites, and 0 still
    // shows one digit.
    struct Case {
        u32 value, sprites;
    } cases[] = {{0, 1}, {7, 1}, {1000, 4}, {9999, 4}, {305, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FreshGuest();
        FreshDraw();
        AS_Digits(144, 0x808080, c.value);
        const std::vector<ottest::Linked> t = ottest::InSlot(SceneOt_Addr(0), kSceneOtSlots, 20);
        // One packet more than the digits, for the texture page mode. It is an assertion because
        // the checks below index into the list.
        ASSERT_EQ(t.size(), c.sprites + 1);
        // Drawn first: the page's mode packet, linked after the sprites.
        EXPECT_EQ(g_u8(t[0].at + 7), kCodeDrawMode);
        EXPECT_EQ(g_u16(t[0].at + offsetof(DrawModePacket, tpage)), 12) << "texture page 12";
        for (size_t i = 1; i < t.size(); ++i) {
            EXPECT_NE(g_u8(t[i].at + 7), kCodeDrawMode) << i;
        }
    }
}

// ---- over the frame loop ----

class AmmoShopTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        Sounds();
        g_set_u32(kFrameDividerWord, 0);
        // After each schedule the groups of the channels in use are noted and the channels freed,
        // so a sound is recorded once and does not hold a channel into the next pass.
        frontend_fx::g_after_schedule = [this] {
            for (u32 n : sound_test::ChannelsInUse()) {
                heard_.push_back(Effect_Channel(n).group);
                Effect_Channel(n).in_use = 0;
            }
        };
        Gs().progress.difficulty = 1;
        Gs().progress.character = 0;
    }
    void TearDown() override {
        // The hook captures this, so it must be gone before the fixture object is destroyed.
        frontend_fx::g_after_schedule = nullptr;
        FrontendLoopTest::TearDown();
        Mix_Reset();
    }
    // Effect ids 0 to 8 on test sounds; the group played is the id.
    static void Sounds() {
        Mix_Reset();
        sound_test::SetOptions(1, 15, 15);
        using sound_test::EntrySpec;
        std::vector<EntrySpec> entries;
        std::vector<std::vector<u8>> waves;
        for (u32 id = 0; id < 9; ++id) {
            entries.push_back(EntrySpec{0, id, static_cast<u8>(id + 1), 0, 127, 64});
            waves.push_back(sound_test::ToneWav());
        }
        sound_test::MakeBank(0, entries, waves);
        for (u32 id = 0; id < 9; ++id) sound_test::SetDescriptor(id, 0, 0, static_cast<u8>(id));
    }
    // Lets one test run several cases: it starts the guest afresh and then puts back what SetUp
    // had arranged, including difficulty 1 and character 0. A case that wants another difficulty
    // must set it after this call.
    void Reset() {
        Fresh();
        Sounds();
        folder_.Use();
        Frame_SetCalls(&calls_);
        g_set_u32(kFrameDividerWord, 0);
        heard_.clear();
        Gs().progress.difficulty = 1;
        Gs().progress.character = 0;
    }
    // Runs one frame with the given pad state. pressed stands for keys that went down on this pass
    // and held for keys that are down, so a key kept down is passed in both on the first pass and
    // only in held afterwards. Both words are rewritten each time, so a bare Pass() releases
    // everything.
    void Pass(u16 pressed = 0, u16 held = 0) {
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1Held, held);
        ASSERT_TRUE(Frame_Pass());
    }
    // The shop opened, the ammunition entry chosen, past its initial state.
    void OpenAmmo() {
        // Weapons, flags and points must be planted before this is called, because the last pass
        // runs the sub-shop's initial step, which builds the weapon list. After it the sub-state
        // is already 1 or 10.
        Task_Start(0, rid::Shop_Task);
        Pass();
        ASSERT_EQ(W().state, 1);
        Pass(kOk);
        ASSERT_EQ(W().state, 2);
        Pass(kDown);
        Pass(kDown);
        Pass(kOk);
        ASSERT_EQ(W().state, 5);
        Pass();
    }
    // One weapon (id 4, unit price 25 at difficulty 1) held and the amount screen open.
    void ToCount(i16 held, i16 capacity, i32 points) {
        // Each confirm goes one screen deeper: 1 is the weapon list, 2 the choice between
        // ammunition and cartridges, 3 the amount. ammo_chosen is then free for a test to
        // overwrite instead of counting up to it.
        WeaponSlot(0) = Slot(4, held, capacity);
        SetItemFlags(4, 1);
        Gs().progress.points = points;
        OpenAmmo();
        ASSERT_EQ(W().sub_state, 1);
        Pass(kOk);
        ASSERT_EQ(W().sub_state, 2);
        Pass(kOk);
        ASSERT_EQ(W().sub_state, 3);
    }
    // From the choice to the cartridge carousel.
    void ToCartridges(i16 held, i16 capacity, i32 points) {
        WeaponSlot(0) = Slot(4, held, capacity);
        SetItemFlags(4, 1);
        Gs().progress.points = points;
        OpenAmmo();
        Pass(kOk);
        // The choice starts on ammunition; one press down selects cartridges, and confirming that
        // leads to sub-state 6 instead of 3.
        Pass(kDown);
        ASSERT_EQ(W().ammo_choice, 1);
        Pass(kOk);
        ASSERT_EQ(W().sub_state, 6);
    }
    // Tells whether the effect was played at all since heard_ was last cleared, not when or how
    // often. A test that cares about one pass has to clear the list before it.
    bool Heard(u32 id) const {
        for (u32 h : heard_)
            if (h == id) return true;
        return false;
    }
    std::vector<u32> heard_;
};

// The counter as described: a new press moves by one and restarts the
// counters; a hold counts both up, its step by the acceleration counter, and
// moves on every sixth pass of the hold counter.
struct CountModel {
    int hold = 0, accel = 0;
    // Returns how far the amount moves on this pass, without limits; the caller applies those.
    // Held from pass 0, it moves 1 on passes 0, 6, 12, 18 and 24, 10 on passes 30 to 54, 100 on
    // passes 60 to 84, and 1000 from pass 90, each six passes apart. The total is 5 after pass 24,
    // 55 after pass 54 and 555 after pass 84.
    int Step(bool fresh) {
        if (fresh) {
            hold = accel = 0;
            return 1;
        }
        hold += 1;
        accel += 1;
        int step = accel < 30 ? 1 : accel < 60 ? 10 : accel < 90 ? 100 : 1000;
        // Pins the counter once the top step is reached, so a long hold stays at 1000.
        if (step == 1000) accel = 1000;
        if (hold > 5) {
            hold = 0;
            return step;
        }
        return 0;
    }
};

// Within 120 passes the unlimited case gets to 5555 and never meets a bound. The second stops at
// 2000 - 100 = 1900 on pass 96, and the third at 1234 on pass 90, where the step of 1000 would
// have given 1555.
TEST_F(AmmoShopTest, RightHeldAcceleratesAndStopsAtTheFreeCapacityAndThePoints) {
    struct Case {
        const char* what;
        i16 held, capacity;
        i32 points;
    } cases[] = {
        {"room and points for all", 0, 9999, 10000000},
        {"the free capacity stops it", 100, 2000, 10000000},
        {"the points stop it", 0, 9999, 25 * 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ToCount(c.held, c.capacity, c.points);
        CountModel m;
        int amount = 0;
        // The smaller of the free capacity and what the points buy at the unit price of 25.
        const int most = std::min<int>(c.capacity - c.held, c.points / 25);
        for (int pass = 0; pass < 120; ++pass) {
            SCOPED_TRACE(pass);
            heard_.clear();
            const int before = amount;
            amount = std::min(amount + m.Step(pass == 0), most);
            Pass(pass == 0 ? kR : 0, kR);
            ASSERT_EQ(W().ammo_chosen, amount);
            // Sound 0 goes with a change of the amount, not with the key: it must be silent
            // between steps and once the limit is reached.
            EXPECT_EQ(Heard(0), amount != before);
        }
        EXPECT_EQ(W().sub_state, 3);
        EXPECT_EQ(Gs().progress.points, c.points) << "counting spends nothing";
    }
}

TEST_F(AmmoShopTest, LeftHeldNeverBelowZeroAndANewPressEveryPass) {
    ToCount(0, 9999, 10000000);
    // Planted directly, high enough that the hold passes through every step size: 1945 is left
    // after pass 84, 945 after pass 90, and pass 96 would go below zero.
    W().ammo_chosen = 2500;
    CountModel m;
    int amount = 2500;
    for (int pass = 0; pass < 150; ++pass) {
        amount = std::max(0, amount - m.Step(pass == 0));
        Pass(pass == 0 ? kL : 0, kL);
        ASSERT_EQ(W().ammo_chosen, amount) << pass;
    }
    // Confirms that the run was long enough to meet the lower bound; otherwise the loop above
    // would not have tested it.
    EXPECT_EQ(amount, 0);
    // A new press every pass moves by one each time and keeps the counters at 0.
    for (int pass = 0; pass < 20; ++pass) Pass(kR, kR);
    EXPECT_EQ(W().ammo_chosen, 20);
    EXPECT_EQ(W().right_hold, 0);
    EXPECT_EQ(W().right_accel, 0);
    // Cancel and confirm are not read while a side is held.
    Pass(kOk | kNo, kR);
    // With right still held, the confirm and cancel pressed together have no effect, so the amount
    // screen stays open.
    EXPECT_EQ(W().sub_state, 3);
}

// Confirming an amount of 0 skips the question and goes back to 2, while 1 leads to the question
// in 4. Cancel goes back one screen at a time, from 4 to 3 and from 3 to 2.
TEST_F(AmmoShopTest, ConfirmAtZeroReturnsToTheChoiceAndAtOneAsks) {
    ToCount(0, 50, 1000);
    Pass(kOk);
    EXPECT_EQ(W().sub_state, 2);
    Pass(kOk);
    ASSERT_EQ(W().sub_state, 3);
    Pass(kR, kR);
    ASSERT_EQ(W().ammo_chosen, 1);
    Pass(kOk);
    EXPECT_EQ(W().sub_state, 4);
    Pass(kNo);
    EXPECT_EQ(W().sub_state, 3);
    Pass(kNo);
    EXPECT_EQ(W().sub_state, 2);
}

TEST_F(AmmoShopTest, TransfersMoveTheWholeAmountAndChargeAmountTimesPrice) {
    for (i16 amount : {1, 59, 60, 61, 9999}) {
        SCOPED_TRACE(amount);
        Reset();
        // Enough for the largest purchase with 7 points over, so the points never limit an amount
        // and a wrong charge shows in the remainder.
        const i32 points = 25 * 9999 + 7;
        ToCount(0, 9999, points);
        W().ammo_chosen = amount;
        Pass(kOk);
        ASSERT_EQ(W().sub_state, 4);
        Pass(kOk);
        // This confirm only enters the transfer. Nothing has moved yet, which is why the model
        // below starts from zero on the following pass.
        ASSERT_EQ(W().sub_state, 5);
        int left = amount, frames = 60, ammo = 0, paid = 0;
        for (int pass = 0; pass < 60; ++pass) {
            // Each pass moves what is left divided by the passes left, rounded down. For 59 the
            // first pass moves 59 / 60 = 0 and the other 59 move one each; for 61 the passes move
            // one each until the last, which moves 2. The final division is by 1, so no remainder
            // is lost.
            const int step = left / frames;
            left -= step;
            ammo += step;
            paid += 25 * step;
            --frames;
            Pass();
            ASSERT_EQ(WeaponSlot(0).count, ammo) << pass;
            ASSERT_EQ(Gs().progress.points, points - paid) << pass;
        }
        EXPECT_EQ(WeaponSlot(0).count, amount);
        EXPECT_EQ(Gs().progress.points, points - 25 * amount);
        EXPECT_EQ(W().ammo_chosen, 0);
        // The finished transfer stays on screen for 30 more passes: after 29 the sub-state is
        // still 5, and the next pass returns to the amount screen with its counters cleared.
        for (int pass = 0; pass < 29; ++pass) Pass();
        EXPECT_EQ(W().sub_state, 5);
        Pass();
        EXPECT_EQ(W().sub_state, 3);
        EXPECT_EQ(W().delay, 0);
        EXPECT_EQ(W().fill, 0);
        EXPECT_EQ(W().counter, 0);
    }
}

// Answering no goes back to the choice in sub-state 2, whereas cancelling the same question
// returns to the amount in 3.
TEST_F(AmmoShopTest, NoAnswerReturnsToTheChoice) {
    ToCount(0, 50, 1000);
    W().ammo_chosen = 3;
    Pass(kOk);
    Pass(kR);
    ASSERT_EQ(W().answer, 1);
    Pass(kOk);
    EXPECT_EQ(W().sub_state, 2);
    EXPECT_EQ(WeaponSlot(0).count, 0);
}

// A cartridge raises capacity and ammunition together: by 20 for cartridge 0, 50 for 1 and 100 for
// 2. At difficulty 1, cartridge 0 costs 5000 and cartridge 2 costs 15000. From 9990 of 9990,
// cartridge 2 adds only 9 to each but still costs the full 15000.
TEST_F(AmmoShopTest, CartridgesByDifficulty) {
    struct Case {
        const char* what;
        u8 difficulty, cart;
        i16 held, capacity;
        i32 points;
        u8 sub;
        i32 points_after;
        i16 held_after, capacity_after;
    } cases[] = {
        {"cartridge 0 at difficulty 1", 1, 0, 5, 50, 5000, 8, 0, 25, 70},
        {"cartridge 2 at difficulty 1", 1, 2, 5, 50, 20000, 8, 5000, 105, 150},
        {"cartridge 1 at difficulty 0's half price", 0, 1, 5, 50, 5000, 8, 0, 55, 100},
        {"difficulty 2 pays difficulty 1's prices", 2, 0, 5, 50, 5000, 8, 0, 25, 70},
        {"one point short", 1, 0, 5, 50, 4999, 9, 4999, 5, 50},
        {"the points compare unsigned", 1, 0, 5, 50, -1, 8, -5001, 25, 70},
        {"passing 9999 stops both, full price", 1, 2, 9990, 9990, 15000, 8, 0, 9999, 9999},
        {"capacity 9999: the limit", 1, 0, 5, 9999, 5000, 11, 5000, 5, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Gs().progress.difficulty = c.difficulty;
        Gs().screen_data_mark = 0;
        ToCartridges(c.held, c.capacity, c.points);
        for (u32 k = 0; k < c.cart; ++k) {
            Pass(kR);
            // Turning the carousel starts a delay during which keys are ignored, so idle passes
            // must go by before the next press counts.
            for (int i = 0; i < 16; ++i) Pass();
        }
        ASSERT_EQ(W().cart_cursor, c.cart);
        Pass(kOk);
        ASSERT_EQ(W().sub_state, 7);
        Pass(kOk);
        ASSERT_EQ(W().sub_state, c.sub);
        // Unlike ammunition, which is paid for as it moves, a cartridge takes its whole price on
        // the confirming pass. The points are checked again after the transfer to show that
        // nothing more is charged.
        EXPECT_EQ(Gs().progress.points, c.points_after) << "charged at once";
        // 60 passes for the transfer and 30 for the wait after it. In the two refusals the same 90
        // passes only advance the message counter.
        for (int pass = 0; pass < 60 + 30; ++pass) Pass();
        EXPECT_EQ(WeaponSlot(0).count, c.held_after);
        EXPECT_EQ(WeaponSlot(0).maximum, c.capacity_after);
        EXPECT_EQ(Gs().progress.points, c.points_after);
        if (c.sub == 8) {
            EXPECT_EQ(W().sub_state, 6);
        } else {
            EXPECT_EQ(W().sub_state, c.sub);
            EXPECT_EQ(W().counter, 90) << "the message counter grows";
            Pass(kNo);
            // Too few points leads back to the carousel, where a cheaper cartridge can be picked.
            // At the capacity limit no cartridge can be bought, so cancel leaves the sub-shop.
            if (c.sub == 9) {
                EXPECT_EQ(W().sub_state, 6);
            } else {
                EXPECT_EQ(g_u32(kShopWork), 2u) << "back to the shop menu";
            }
        }
    }
}

TEST_F(AmmoShopTest, NoWeaponsTypesOneUnitAPassAndCancelReturnsToTheMenu) {
    OpenAmmo();
    EXPECT_EQ(W().sub_state, 10);
    // Taken as a starting point instead of assuming 0, since the counter may already have moved
    // while the sub-shop was opening.
    const i16 before = W().counter;
    Pass();
    EXPECT_EQ(W().counter, before + 1);
    for (int i = 0; i < 200; ++i) Pass();
    // After more than 200 passes the counter has stopped at 100, so waiting on this message does
    // not make it grow without end.
    EXPECT_EQ(W().counter, 100);
    heard_.clear();
    Pass(kNo);
    EXPECT_TRUE(Heard(1));
    EXPECT_EQ(g_u32(kShopWork), 2u);
}

// With two weapons, left from the first wraps to the second and right from the second wraps to the
// first.
TEST_F(AmmoShopTest, BrowseWrapsWithSoundAndCancelGoesBack) {
    WeaponSlot(0) = Slot(4, 1, 50);
    WeaponSlot(1) = Slot(5, 1, 50);
    SetItemFlags(4, 1);
    SetItemFlags(5, 1);
    OpenAmmo();
    ASSERT_EQ(W().count, 2);
    heard_.clear();
    Pass(kL);
    EXPECT_EQ(W().cursor, 1);
    EXPECT_TRUE(Heard(8));
    Pass(kL);
    EXPECT_EQ(W().cursor, 1) << "the delay swallows keys";
    for (int i = 0; i < 16; ++i) Pass();
    Pass(kR);
    EXPECT_EQ(W().cursor, 0);
    for (int i = 0; i < 16; ++i) Pass();
    // From the weapon list, cancel goes through sub-state 12 and reaches the shop menu one pass
    // later; from the no-weapons message the menu is reached on the same pass.
    Pass(kNo);
    EXPECT_EQ(W().sub_state, 12);
    Pass();
    EXPECT_EQ(g_u32(kShopWork), 2u);
}

}  // namespace
