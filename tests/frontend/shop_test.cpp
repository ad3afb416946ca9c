// The save-point shop over the real frame loop: its tables and texts in the
// data image, the prices by difficulty against the price lists written out
// here, the new-goods notices, the flow of the opening question, menu and
// leaving, the purchases of the three sub-shops, browsing, and the goods
// ring against a double-precision model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/shop.h"
#include "frontend_fixture.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/memory.h"
#include "guest/routine_ids.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "sound/sound_fixture.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/inventory_slot.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "support/ot_reader.h"
#include "ui/item_lookup.h"
#include "world/game_text.h"
#include "world/room_load.h"

namespace {

constexpr u16 kUp = kPadUp, kDown = kPadDown, kL = kPadLeft, kR = kPadRight, kOk = kPadConfirm, kNo = kPadCancel;

ShopWork& W() { return Shop_Work(); }
InventorySlot& WeaponSlot(u32 k) { return Gs().progress.weapons[k]; }
InventorySlot& ItemSlot(u32 k) { return Gs().progress.recovery[k]; }
// Replaces the whole flags word rather than adding to it. In these tests the low three bits say
// who may use the item: 1 for character 0, 2 for character 1, 4 for character 2, so 3 is shared by
// the first two.
void SetItemFlags(u32 id, u16 flags) { g_ref<ItemInfo>(ItemInfo_Addr(id)).flags = flags; }

// The observer is a plain function and has no fixture to write to, so the log sits at namespace
// scope. An entry is the routine call as text, such as "Task_Change Game_Resume", and Called
// compares the whole string. The log outlives a test, which is why SetUp and Reset clear it.
std::vector<std::string> g_calls;
void Observe(const char* what) { g_calls.emplace_back(what); }
bool Called(const std::string& what) {
    for (const std::string& c : g_calls)
        if (c == what) return true;
    return false;
}

// Drives the shop as a task through real frame passes. A test seeds guest memory, calls Open and
// mostly Enter, then feeds one pad press per Pass and reads ShopWork, the game state, the sounds
// in heard_ and the routine names in g_calls. Order matters: flags and slots that decide what is
// on offer are set before Enter, because the sub-shop's first pass already builds its list.
class ShopVisitTest : public FrontendLoopTest {
   protected:
    void SetUp() override {
        FrontendLoopTest::SetUp();
        Sounds();
        // Starts at zero so that the 2 which the menu test reads later must have been written
        // after the set-up.
        g_set_u32(kFrameDividerWord, 0);
        g_calls.clear();
        Routine_SetObserver(Observe);
        // Runs after each schedule: notes the group of every channel in use, then frees the
        // channel. Freeing it keeps one sound from being noted again on the next pass and keeps
        // channels open for later ones.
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
        // The hook captured this fixture, so it has to go before the fixture does. Left installed,
        // it would write to the heard_ of a destroyed object on the next scheduled pass.
        frontend_fx::g_after_schedule = nullptr;
        Routine_SetObserver(nullptr);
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
        // Nine ids cover the highest one the tests listen for, 8. The same id numbers the bank
        // entry, its wave and the descriptor, so the group noted by the hook can be compared
        // directly with an effect id in Heard.
        for (u32 id = 0; id < 9; ++id) {
            entries.push_back(EntrySpec{0, id, static_cast<u8>(id + 1), 0, 127, 64});
            waves.push_back(sound_test::ToneWav());
        }
        sound_test::MakeBank(0, entries, waves);
        for (u32 id = 0; id < 9; ++id) sound_test::SetDescriptor(id, 0, 0, static_cast<u8>(id));
    }
    // Repeats the set-up between the cases of a test that loops inside one body, where SetUp runs
    // just once. The observer and the schedule hook are not installed again here; the checks after
    // a Reset rely on those from SetUp still being in place.
    void Reset() {
        Fresh();
        Sounds();
        folder_.Use();
        Frame_SetCalls(&calls_);
        g_set_u32(kFrameDividerWord, 0);
        g_calls.clear();
        heard_.clear();
        Gs().progress.difficulty = 1;
        Gs().progress.character = 0;
    }
    // One pass with the pressed and held words.
    void Pass(u16 pressed = 0, u16 held = 0) {
        // Both words are written on every pass, so a plain Pass() also releases whatever the pass
        // before it held down.
        g_set_u16(kPad1Pressed, pressed);
        g_set_u16(kPad1Held, held);
        // A failed ASSERT leaves only this helper, not the test that called it, so after a failing
        // pass the test goes on and may report further mismatches.
        ASSERT_TRUE(Frame_Pass());
    }
    void Passes(u32 n) {
        for (u32 i = 0; i < n; ++i) Pass();
    }
    // The shop task started and at its opening question.
    void Open() {
        // One pass is enough for the initial state, which hands over to state 1. Effects of the
        // question itself need a further pass, as the first-visit test does.
        Task_Start(0, rid::Shop_Task);
        Pass();
        ASSERT_EQ(W().state, 1);
    }
    // From the opening question into sub-shop k (0-3), past its initial state.
    void Enter(u32 k) {
        // Counts on the menu cursor standing at 0, as it does after Open, since k presses of Down
        // then land on entry k. The shop's state is 3 + k: 3 weapons, 4 recovery, 5 ammunition, 6
        // special items. The closing pass runs the initial sub-state, which leads to browsing or
        // straight to a notice when nothing can be sold.
        Pass(kOk);
        ASSERT_EQ(W().state, 2);
        for (u32 i = 0; i < k; ++i) Pass(kDown);
        Pass(kOk);
        ASSERT_EQ(W().state, 3 + k);
        Pass();
    }
    bool Heard(u32 id) const {
        for (u32 h : heard_)
            if (h == id) return true;
        return false;
    }
    std::vector<u32> heard_;
};

// ---- the data image ----------------------------------------------------------------

std::vector<u16> Units(GuestAddr a) {
    // Collects 16-bit units up to and including the terminator, the first unit of 0xF000 or more.
    // The size limit stops a text without one after 81 units, so a damaged image gives a mismatch
    // instead of an endless read.
    std::vector<u16> u;
    for (;; a += 2) {
        u.push_back(g_u16(a));
        if (u.back() >= 0xF000 || u.size() > 80) return u;
    }
}
// Builds the units the image should hold: space and apostrophe both become 0, a newline 0x4000,
// other characters their own code, then the terminator. "Will you buy?" is 13 characters and so 14
// units; an empty string is the terminator alone.
std::vector<u16> Expect(const std::string& s) {
    std::vector<u16> u;
    for (char c : s) u.push_back(c == ' ' || c == '\'' ? 0 : c == '\n' ? 0x4000 : static_cast<u16>(c));
    u.push_back(0xF000);
    return u;
}

TEST(ShopImage, TextsReadBack) {
    FreshGuest();
    const struct {
        GuestAddr at;
        const char* text;
    } cases[] = {
        {kShopTextBought, "You bought the\n"},
        {kShopTextWillBuy, "Will you buy?"},
        {kShopTextNewItem, "New item has been added"},
        {kShopTextFull, "Your item space is full\nYou can't buy"},
        {kShopTextNothing, "There is nothing to buy"},
        {kShopTextMenuWeapon, "Buy Weapon"},
        {kShopTextMenuRecovery, "Buy Recovery"},
        {kShopTextMenuAmmo, "Buy Ammo/Magazine"},
        {kShopTextMenuSupport, "Buy Support Item"},
        {kShopTextAskShop, "Buy Weapon/Recovery/Ammo"},
        {kShopTextAskSave, "Save Data in Harddisk"},
        {kShopTextMainWeapon, "Main Weapon"},
        {kShopTextSubWeapon, "Sub Weapon"},
        {kShopTextDoubleHanded, "Double handed"},
        {kShopTextSingleHanded, "Single handed"},
        {kShopTextNoPoints, ""},
        {kShopTextNameNone, ""},
        {kShopTextNameOther, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Units(c.at), Expect(c.text)) << std::hex << c.at;
    // The texts that fill their space end where the next begins.
    EXPECT_EQ(kShopTextMenuWeapon + 2 * Expect("Buy Weapon").size(), kShopTextMenuRecovery);
    // Expect counts the terminator and a unit takes two bytes. This text has 24 characters, so 25
    // units, and the next one must start exactly 50 bytes on; a longer wording would overwrite it.
    EXPECT_EQ(kShopTextAskShop + 2 * Expect("Buy Weapon/Recovery/Ammo").size(), kShopTextAskSave);
    EXPECT_EQ(kShopTextDoubleHanded + 2 * Expect("Double handed").size(), kShopTextSingleHanded);
}

TEST(ShopImage, TablesReadBack) {
    FreshGuest();
    // The position in this table is the sub-state number the other tests check: 1 browsing, 2 the
    // question, 3 bought, 4 too few points, 5 nothing to buy, 7 the way back.
    const std::vector<u32> weapons = {rid::WS_Init,     rid::WS_Browse,  rid::WS_Confirm,  rid::WS_Bought,
                                      rid::WS_NoPoints, rid::WS_SoldOut, rid::WS_NotYours, rid::WS_Back};
    for (u32 k = 0; k < weapons.size(); ++k) EXPECT_EQ(g_u32(kShopWeaponStates + 4 * k), weapons[k]) << k;
    // WS_Back is shared by all four sub-shops but sits at a different index in each: 7 for
    // weapons, 6 for recovery and special items (byte 24), 12 for ammunition (byte 48). A number
    // for leaving must therefore not be carried from one sub-shop to another.
    EXPECT_EQ(g_u32(kShopItemStates + 24), rid::WS_Back);
    EXPECT_EQ(g_u32(kShopItemStates + 16), rid::IS_Full);
    EXPECT_EQ(g_u32(kShopAmmoStates), rid::AS_Init);
    EXPECT_EQ(g_u32(kShopAmmoStates + 48), rid::WS_Back);
    EXPECT_EQ(g_u32(kShopFileStates + 20), rid::FS_SoldOut);
    EXPECT_EQ(g_u32(kShopFileStates + 24), rid::WS_Back);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_ptr(kShopCountFormat))), "%d/%d");
    // Indexed by the state in ShopWork. The four sub-shops have to stay together at 3 to 6 in menu
    // order, because Enter expects the state to be 3 plus the menu cursor.
    const std::vector<u32> shop = {rid::Shop_Init,  rid::Shop_SaveAsk, rid::Shop_Menu,  rid::Shop_Weapons,
                                   rid::Shop_Items, rid::Shop_Ammo,    rid::Shop_Files, rid::Shop_Leave};
    for (u32 k = 0; k < shop.size(); ++k) EXPECT_EQ(g_u32(kShopStates + 4 * k), shop[k]) << k;
    EXPECT_EQ(g_u32(kShopAskTexts), kShopTextAskShop);
    EXPECT_EQ(g_u32(kShopAskTexts + 4), kShopTextAskSave);
    // The first weapon offer and the entry behind the recovery terminator.
    EXPECT_EQ(g_u32(kShopWeaponOffers), 0x00040001u);
    // Four recovery entries of 8 bytes are followed by a zero one that ends the list. The entry
    // for item 30 lies behind that end, so a walk that stops at the terminator does not reach it.
    EXPECT_EQ(g_u32(kShopRecovery + 32), 0u);
    EXPECT_EQ(g_u16(kShopRecoveryExtra + 2), 30);
    EXPECT_EQ(g_u16(kShopRecoveryExtra + 6), 3000);
    // The image holds the price block twice: the working lists and, at kShopBaseOffset, the base
    // copy. They must start out equal, since later prices are derived from the base.
    EXPECT_EQ(0, std::memcmp(g_ptr(kShopPrices), g_ptr(kShopPrices + kShopBaseOffset), kShopPriceBytes));
}

// ---- prices --------------------------------------------------------------------------

// The five price lists as written out for the shop, and the prices each
// difficulty derives from them.
struct PriceModel {
    // An image of the whole price block, compared byte for byte. It starts as zeros, so the gaps
    // and list terminators are checked as well. Offers lie at 0, weapon prices at 0x58, recovery
    // items at 0x128, item 30 at 0x150, ammunition at 0x158 and special items at 0x498.
    std::vector<u8> bytes = std::vector<u8>(kShopPriceBytes, 0);
    void U16(u32 off, u16 v) { std::memcpy(&bytes[off], &v, 2); }
    void U32(u32 off, u32 v) { std::memcpy(&bytes[off], &v, 4); }
    // One 8-byte goods record: a leading 1, the item, the story flag that opens it and the price.
    // The price has 16 bits, so 40000 fits but its double would not.
    void Goods(u32 off, u16 item, u16 story, u16 price) {
        U16(off, 1);
        U16(off + 2, item);
        U16(off + 4, story);
        U16(off + 6, price);
    }
    explicit PriceModel(int difficulty) {
        const u16 offers[10][2] = {{4, 1},  {19, 116}, {5, 116}, {6, 10},  {7, 18},
                                   {8, 18}, {11, 20},  {9, 22},  {22, 22}, {3, 23}};
        // Weapon offers carry a price of 0, because a weapon is priced by its id in the table at
        // 0x58. The second number is n of the story flag (6, n); 116, for example, opens both
        // weapon 19 and weapon 5.
        for (u32 k = 0; k < 10; ++k) Goods(8 * k, offers[k][0], offers[k][1], 0);
        // Each id gets a price entry, sold or not. Those missing from the list below keep 999999
        // and 9999, and the price is still scaled by difficulty.
        for (u32 id = 0; id < 26; ++id) {
            u32 price = 999999;
            i16 ammo = 9999;
            const struct {
                u32 id, price;
                i16 ammo;
            } sold[] = {{3, 50000, 20},  {4, 18000, 50},  {5, 8000, 300}, {6, 12000, 1000},
                        {7, 35000, 300}, {8, 50000, 20},  {9, 38000, 50}, {11, 20000, 30},
                        {18, 5000, 30},  {19, 12000, 20}, {21, 12000, 20}};
            for (const auto& s : sold)
                if (s.id == id) price = s.price, ammo = s.ammo;
            if (difficulty == 0) price /= 2;
            if (difficulty == 2) price *= 2;
            const u32 off = 0x58 + 8 * id;
            U32(off, price);
            U16(off + 4, static_cast<u16>(ammo));
            // The same amount is written twice, as the count and the maximum a bought weapon
            // starts with: weapon 4 arrives as 50 of 50.
            U16(off + 6, static_cast<u16>(ammo));
        }
        const u16 rec[4][2] = {{26, 100}, {27, 300}, {28, 800}, {29, 1000}};
        // Recovery prices are halved at difficulty 0 but not doubled at 2, unlike weapon prices.
        // Item 26 costs 50, 100 and 100 at difficulties 0, 1 and 2.
        for (u32 k = 0; k < 4; ++k) Goods(0x128 + 8 * k, rec[k][0], 0, difficulty == 0 ? rec[k][1] / 2 : rec[k][1]);
        // Item 30 follows its own rule: 10000 at difficulty 2 and 3000 otherwise, with no halving
        // at 0.
        Goods(0x150, 30, 0, difficulty == 2 ? 10000 : 3000);
        // Ammunition records are 32 bytes: the unit price, a picture address, three amounts and
        // three prices for them. Weapons without an ammunition offer hold 9999 throughout, except
        // for the picture, which stays 0, and no difficulty changes them.
        for (u32 id = 0; id < 26; ++id) {
            const u32 off = 0x158 + 32 * id;
            U32(off, 9999);
            for (u32 k = 0; k < 6; ++k) U32(off + 8 + 4 * k, 9999);
        }
        const struct {
            u32 id, unit, picture, caps[3], prices[3];
        } ammo[] = {
            {1, 10, 0x65FE18, {50, 100, 200}, {2500, 4000, 7000}},
            {2, 5, 0x65FDE8, {50, 100, 200}, {2000, 3000, 5000}},
            {3, 80, 0x65FE30, {10, 20, 50}, {7000, 12000, 24000}},
            {4, 25, 0x65FE40, {20, 50, 100}, {5000, 10000, 15000}},
            {5, 10, 0x65FE48, {50, 100, 200}, {5000, 8000, 14000}},
            {6, 2, 0x65FE00, {500, 1000, 2000}, {6000, 10000, 18000}},
            {7, 3, 0x65FE20, {200, 500, 1000}, {6000, 12000, 20000}},
            {8, 60, 0x65FE38, {10, 20, 50}, {5000, 8000, 18000}},
            {9, 20, 0x65FE28, {20, 50, 100}, {8000, 14000, 24000}},
            {11, 50, 0x65FE68, {10, 20, 50}, {4000, 6000, 12000}},
            {18, 10, 0x65FE50, {20, 50, 100}, {2000, 4000, 6000}},
            {19, 20, 0x65FE58, {10, 20, 50}, {2000, 4000, 6000}},
            {21, 20, 0x65FE58, {10, 20, 50}, {2000, 4000, 6000}},
        };
        for (const auto& a : ammo) {
            const u32 off = 0x158 + 32 * a.id;
            // Difficulty 0 halves the unit price and the three prices but leaves the amounts
            // alone. Integer division rounds down, so weapon 4's unit price of 25 becomes 12.
            // Difficulty 2 changes nothing here.
            const u32 half = difficulty == 0 ? 2 : 1;
            U32(off, a.unit / half);
            U32(off + 4, a.picture);
            for (u32 k = 0; k < 3; ++k) {
                U32(off + 8 + 4 * k, a.caps[k]);
                U32(off + 0x14 + 4 * k, a.prices[k] / half);
            }
        }
        const u16 specials[6][3] = {{57, 8, 20000},  {52, 8, 20000},  {55, 12, 15000},
                                    {56, 18, 15000}, {51, 22, 35000}, {54, 30, 40000}};
        // Special items are also only ever halved: item 54 costs 20000 at difficulty 0 and 40000
        // at every other.
        for (u32 k = 0; k < 6; ++k)
            Goods(0x498 + 8 * k, specials[k][0], specials[k][1], difficulty == 0 ? specials[k][2] / 2 : specials[k][2]);
    }
};

TEST(ShopPrices, EveryWordByDifficultyAndInTurn) {
    FreshGuest();
    // Copied before the first derivation, so that the check inside the loop can tell whether
    // Shop_Prices wrote to the base.
    const std::vector<u8> base(g_ptr(kShopPrices + kShopBaseOffset),
                               g_ptr(kShopPrices + kShopBaseOffset) + kShopPriceBytes);
    ASSERT_EQ(base, PriceModel(1).bytes) << "the base copy is the lists as written";
    // One run: each difficulty in turn, a later game undoing an earlier one's prices.
    for (int d : {0, 1, 2, 3, 2, 1, 0, 0, 1}) {
        SCOPED_TRACE(d);
        Gs().progress.difficulty = static_cast<u8>(d);
        Shop_Prices();
        const std::vector<u8> now(g_ptr(kShopPrices), g_ptr(kShopPrices) + kShopPriceBytes);
        // Difficulty 3 has no rule of its own and is priced like 1.
        const std::vector<u8> want = PriceModel(d == 3 ? 1 : d).bytes;
        // Compares halfword by halfword first, so a failure names the offset of the wrong value
        // instead of printing two whole blocks.
        for (u32 off = 0; off < kShopPriceBytes; off += 2)
            ASSERT_EQ(g_u16(kShopPrices + off), want[off] | want[off + 1] << 8) << std::hex << "offset " << off;
        EXPECT_EQ(now, want);
        // Each derivation starts from the base, so it must stay untouched. If prices were halved
        // in place, the two zeros in a row in the list above would leave a quarter of the price.
        EXPECT_EQ(std::vector<u8>(g_ptr(kShopPrices + kShopBaseOffset),
                                  g_ptr(kShopPrices + kShopBaseOffset) + kShopPriceBytes),
                  base);
    }
    // Weapon 22 is among the offers but has no price of its own, so it shows how the default
    // scales: 999999 doubled is 1999998, and halved it rounds down to 499999.
    Gs().progress.difficulty = 2;
    Shop_Prices();
    EXPECT_EQ(Shop_WeaponPrice(22).price, 1999998u);
    Gs().progress.difficulty = 0;
    Shop_Prices();
    EXPECT_EQ(Shop_WeaponPrice(22).price, 499999u);
}

// ---- new goods --------------------------------------------------------------------------

TEST(ShopCheck, WordsAndNotices) {
    struct Case {
        const char* what;
        u8 difficulty, character;
        std::vector<u16> story;                 // flags (6, n) set
        std::vector<u16> owned;                 // flags (9, n) set
        std::vector<std::pair<u32, u16>> info;  // ItemInfo flags
        // Words 0 to 2 hold one bit per weapon on offer for characters 0 to 2; word 3 is not a
        // mask but the number of special items on offer.
        u32 old[4];
        u32 want[4];
        i16 notice_weapons, notice_files;
    };
    // A weapon's bit is set when its story flag is set and its flags name the character.
    // Characters 0 and 1 also fill in each other's word for weapons they share: with weapon 4 at 3
    // and weapon 19 at 2, character 1 gets both bits and word 0 only bit 4. Any change of the
    // character's own word raises the weapon notice, even a loss. The special items' notice needs
    // a count above the old one, so going from 3 to 4 raises it and from 2 to 1 does not.
    const Case cases[] = {
        {"nothing on offer, nothing seen", 1, 0, {}, {}, {}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
        {"weapon 4 for character 0", 1, 0, {1}, {}, {{4, 1}}, {0, 0, 0, 0}, {1u << 4, 0, 0, 0}, 1, 0},
        {"seen already", 1, 0, {1}, {}, {{4, 1}}, {1u << 4, 0, 0, 0}, {1u << 4, 0, 0, 0}, 0, 0},
        {"shared weapon: character 1's word gets it",
         1,
         0,
         {1},
         {},
         {{4, 3}},
         {0, 0, 0, 0},
         {1u << 4, 1u << 4, 0, 0},
         1,
         0},
        {"character 1, shared to word 0",
         1,
         1,
         {1, 116},
         {},
         {{4, 3}, {19, 2}},
         {0, 0, 7, 0},
         {1u << 4, (1u << 4) | (1u << 19), 7, 0},
         1,
         0},
        {"character 2: no sharing", 1, 2, {1}, {}, {{4, 7}}, {0, 0, 0, 0}, {0, 0, 1u << 4, 0}, 1, 0},
        {"character 5: words and notice unchanged", 1, 5, {1}, {}, {{4, 7}}, {9, 9, 9, 0}, {9, 9, 9, 0}, 0, 0},
        {"difficulty 0 skips weapon 6", 0, 0, {10}, {}, {{6, 1}}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
        {"difficulty 1 counts weapon 6", 1, 0, {10}, {}, {{6, 1}}, {0, 0, 0, 0}, {1u << 6, 0, 0, 0}, 1, 0},
        {"a lost weapon is a change too", 1, 0, {}, {}, {}, {1u << 4, 0, 0, 0}, {0, 0, 0, 0}, 1, 0},
        {"weapon 22 lands on bit 22 (with special 51)",
         1,
         0,
         {22},
         {},
         {{9, 1}, {22, 1}},
         {0, 0, 0, 0},
         {(1u << 9) | (1u << 22), 0, 0, 1},
         1,
         1},
        {"two specials on offer", 1, 0, {8}, {}, {}, {0, 0, 0, 0}, {0, 0, 0, 2}, 0, 1},
        {"one of them owned", 1, 0, {8}, {57}, {}, {0, 0, 0, 2}, {0, 0, 0, 1}, 0, 0},
        {"as many as seen", 1, 0, {8, 12}, {57}, {}, {0, 0, 0, 2}, {0, 0, 0, 2}, 0, 0},
        {"more than seen", 1, 0, {8, 12, 18}, {}, {}, {0, 0, 0, 3}, {0, 0, 0, 4}, 0, 1},
        {"the old count is unsigned", 1, 0, {8}, {}, {}, {0, 0, 0, 0xFFFFFFFF}, {0, 0, 0, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshGuest();
        Gs().progress.difficulty = c.difficulty;
        Gs().progress.character = c.character;
        for (u16 n : c.story) Flag_Set(6, n, 1);
        for (u16 n : c.owned) Flag_Set(9, n, 1);
        for (const auto& [id, f] : c.info) SetItemFlags(id, f);
        for (u32 k = 0; k < 4; ++k) Gs().shop_new_goods[k] = c.old[k];
        // 7 is neither of the values a notice takes, so a 7 left afterwards means the check did
        // not write the field.
        W().new_weapons = 7;
        W().new_files = 7;
        Shop_Check(kShopWork);
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Gs().shop_new_goods[k], c.want[k]) << k;
        // Characters above 2 have no weapon word, and for them the weapon notice is left as it
        // was. The special items' notice is written for every character.
        EXPECT_EQ(W().new_weapons, c.character > 2 ? 7 : c.notice_weapons);
        EXPECT_EQ(W().new_files, c.notice_files);
    }
}

// ---- flow -----------------------------------------------------------------------------

TEST_F(ShopVisitTest, FirstVisitDucksPlaysAndPricesASecondDoesNot) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        Reset();
        // This mark alone separates the two runs: 0 is a first visit, which plays effect 6, saves
        // the stream's level and derives the prices, while 1 skips all three.
        Gs().screen_data_mark = second ? 1 : 0;
        Gs().progress.difficulty = 2;
        Gs().progress.points = 4321;
        g_set_u32(kShopWeaponPrices + 8 * 4, 777);  // a price the derivation would replace
        // Two different values show which way the copy goes. On a first visit the fade target of
        // 127 replaces the saved 55; on a second one 55 has to survive.
        Stream_Channel(0).fade_target = 127;
        Stream_Channel(0).saved = 55;
        // Filled with a non-zero pattern so that the zeros expected below can only come from the
        // shop clearing its own work area.
        g_fill(kShopWork, 0xAB, sizeof(ShopWork));
        Flag_Set(kFlagShopRequest, 1);
        Flag_Set(kFlagPauseRequest, 1);
        // The option leaves flashes on, yet the flag is expected to be set during the visit.
        // Leaving takes the flag back to the option's value, which the two leaving tests check for
        // 0 and 1.
        Gs().option_settings.flashes_off = 0;
        Open();
        Pass();
        EXPECT_EQ(Heard(6), !second);
        EXPECT_EQ(Stream_Channel(0).saved, second ? 55 : 127);
        // At difficulty 2 weapon 4 costs twice 18000. The planted 777 stays on a second visit
        // because nothing derives the prices again.
        EXPECT_EQ(Shop_WeaponPrice(4).price, second ? 777u : 36000u);
        EXPECT_EQ(Gs().screen_data_mark, 1);
        EXPECT_EQ(g_ref<MenuBlock>(kMenuBlock).points, 4321);
        EXPECT_EQ(ReadGeomScreen(), 192);
        EXPECT_EQ(Flag_Check(kFlagShopRequest), 0u);
        EXPECT_EQ(Flag_Check(kFlagPauseRequest), 0u);
        EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u);
        // ShopWork was cleared: only the state and the slide moved.
        EXPECT_EQ(W().ask_answer, 0);
        EXPECT_EQ(W().menu_cursor, 0);
        EXPECT_EQ(W().new_weapons, 0);
        EXPECT_EQ(Gs().tint[0], 160);
    }
}

TEST_F(ShopVisitTest, CancelLeavesWithoutReload) {
    Gs().option_settings.flashes_off = 0;
    // A number no file here uses. It stays in place when no reload is asked for.
    Gs().loaded_weapon_file = 321;
    Open();
    Pass(kNo);
    EXPECT_EQ(W().state, 7);
    // Cancel only selects state 7; Shop_Leave runs on the next pass. Clearing the list here ties
    // effect 7 to that pass.
    heard_.clear();
    Pass();
    EXPECT_TRUE(Heard(7));
    EXPECT_TRUE(Called("Task_Change Game_Resume"));
    EXPECT_EQ(Flag_Check(kFlagFlashesOff), 0u);
    EXPECT_EQ(Gs().loaded_weapon_file, 321) << "no reload asked";
    EXPECT_EQ(Gs().reload_weapons, 0);
}

TEST_F(ShopVisitTest, LeavingWithTheMarkReloadsTheWeaponFiles) {
    // Character 0 with weapon 2 and sub-weapon 0: the core and sub-weapon
    // files are resident, the weapon's file comes from the folder.
    Gs().progress.character = 0;
    Gs().progress.weapon_word = 0x0002;
    Gs().loaded_core_file = 22;
    Gs().loaded_sub_file = 531;
    // The low byte of the weapon word, 2, is added to the character's first weapon file.
    const u32 weapon_file = kWeaponBaseFile[0] + 2;
    folder_.Add(weapon_file, ChunkFile({CopyChunk(0x860000, "W")}));
    // Empty pools for the reload to clear and a bare player record.
    Gs().objects = 0x800000;
    Gs().parts = 0x810000;
    Gs().obj_effects = 0x820000;
    Gs().effect_objects = 0x830000;
    Gs().stage_effects = 0x840000;
    Gs().reload_weapons = 1;
    // The file is already recorded as loaded. A reload that trusted this record would skip the
    // read, and the letter checked at 0x860000 would not appear.
    Gs().loaded_weapon_file = static_cast<i16>(weapon_file);
    Gs().option_settings.flashes_off = 1;
    Open();
    Pass(kNo);
    // The reload is spread over several passes, so the test waits for the hand-over. The limit
    // turns a reload that never finishes into a failed expectation rather than a hang.
    for (int i = 0; i < 30 && !Called("Task_Change Game_Resume"); ++i) Pass();
    EXPECT_TRUE(Called("Task_Change Game_Resume"));
    EXPECT_EQ(Gs().reload_weapons, 0);
    EXPECT_EQ(g_u8(0x860000), 'W') << "the weapon file was loaded again";
    EXPECT_EQ(Gs().loaded_weapon_file, static_cast<i16>(weapon_file));
    EXPECT_EQ(Flag_Check(kFlagFlashesOff), 1u);
}

TEST_F(ShopVisitTest, TheSaveAnswerHandsOverWithOneLink) {
    Open();
    Pass(kDown);
    EXPECT_EQ(W().ask_answer, 1);
    Pass(kUp);
    EXPECT_EQ(W().ask_answer, 0);
    Pass(kDown);
    g_calls.clear();
    heard_.clear();
    // The pass's pad words are all set; the answer zeroes them.
    g_set_u16(kPad1PressedOn, kOk);
    g_set_u16(kPad1HeldOn, kOk);
    // Read before the pass, which may move the index on; the walk below needs the buffer that was
    // current when the answer was given.
    const u32 buffer = g_u32(kBufferIndexWord);
    Pass(kOk, kOk);
    EXPECT_TRUE(Called("Task_Change Save_Task"));
    EXPECT_FALSE(Called("Task_Change Game_Resume"));
    EXPECT_TRUE(Heard(2));
    EXPECT_FALSE(Heard(7)) << "no Shop_Leave";
    for (GuestAddr pad : {kPad1PressedOn, kPad1HeldOn, kPad1Held, kPad1Pressed})
        EXPECT_EQ(g_u16(pad), 0) << std::hex << pad;
    // The scene table was linked once into the screen entry: the walk from
    // the entry meets the table's last slot once and ends.
    const GuestAddr ot = SceneOt_Addr(buffer);
    GuestAddr node = ScreenBuffer_Addr(buffer) + 0x78;
    // Linking the same table into the entry twice would close the list into a loop. The walk is
    // therefore capped, and a count at the cap means that the list has no end.
    int visits = 0, steps = 0;
    for (; steps < 200000 && g_u32(node) != kLinkEnd; ++steps) {
        if (node == ot + 4 * (kSceneOtSlots - 1)) ++visits;
        node = Link_Next(g_u32(node));
    }
    EXPECT_LT(steps, 200000) << "the list does not end";
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(Gs().tint[1], 160);
}

TEST_F(ShopVisitTest, MenuWrapsAndCancelReturnsToTheQuestion) {
    Open();
    Pass(kOk);
    ASSERT_EQ(W().state, 2);
    // The menu has four entries, 0 to 3, and wraps at both ends.
    Pass(kUp);
    EXPECT_EQ(W().menu_cursor, 3);
    Pass(kDown);
    EXPECT_EQ(W().menu_cursor, 0);
    Pass(kDown);
    Pass(kDown);
    Pass(kDown);
    EXPECT_EQ(W().menu_cursor, 3);
    Pass(kDown);
    EXPECT_EQ(W().menu_cursor, 0);
    heard_.clear();
    Pass(kNo);
    EXPECT_EQ(W().state, 1);
    EXPECT_TRUE(Heard(1));
    EXPECT_EQ(g_u32(kFrameDividerWord), 2u) << "the question runs at 30 frames per second";
}

TEST_F(ShopVisitTest, ASubShopEnteredAgainStartsAtItsInitialState) {
    // Offers exactly two weapons. Flag 116 also opens weapon 19, but its flags name no character,
    // so it stays off the list.
    Flag_Set(6, 1, 1);
    SetItemFlags(4, 1);
    Flag_Set(6, 116, 1);
    SetItemFlags(5, 1);
    Open();
    Enter(0);
    EXPECT_EQ(W().sub_state, 1);
    Pass(kR);
    EXPECT_EQ(W().cursor, 1);
    Pass(kOk);  // swallowed by the browse delay
    EXPECT_EQ(W().sub_state, 1);
    // A move sets a delay of 16 that falls by one per pass and blocks input meanwhile. The
    // swallowed confirm already used one pass, so sixteen more clear it for certain.
    for (int i = 0; i < 16; ++i) Pass();
    Pass(kOk);
    EXPECT_EQ(W().sub_state, 2);
    // Cancel goes up one level at a time: from the question to browsing, then to sub-state 7,
    // whose own pass returns to the menu.
    Pass(kNo);
    EXPECT_EQ(W().sub_state, 1);
    Pass(kNo);
    EXPECT_EQ(W().sub_state, 7);
    Pass();
    // State and sub-state share this word with the bytes beside them. A plain 2 shows that the
    // sub-state was zeroed too; a leftover 7 would make the next sub-shop begin at its way back.
    EXPECT_EQ(g_u32(kShopWork), 2u) << "the whole state word";
    Pass(kOk);
    EXPECT_EQ(W().state, 3);
    EXPECT_EQ(W().sub_state, 0);
    EXPECT_EQ(W().delay, 0);
    Pass();
    EXPECT_EQ(W().sub_state, 1);
    EXPECT_EQ(W().cursor, 0);
}

// ---- purchases ----------------------------------------------------------------------

struct Buy {
    const char* what;
    u32 shop;  // 0 weapons, 1 recovery items, 3 special items
    u8 difficulty, character;
    i32 points;
    u32 moves_right;                                            // cursor moves before the confirm
    std::vector<std::pair<u32, InventorySlot>> weapons, items;  // slots set before
    u8 sub_after_answer;                                        // sub-state right after the yes
    i32 points_after;
    std::vector<std::pair<u32, InventorySlot>> weapons_after, items_after;  // slots checked after
    std::vector<u16> owned_after;                                           // flags (9, n) set after
    // The worn weapon word and the two stored ones, before and after. They are compared only for
    // the special items, as is the reload mark, so other cases can leave them at zero.
    u16 weapon_word = 0, stored0 = 0, stored1 = 0;
    u16 weapon_word_after = 0, stored0_after = 0, stored1_after = 0;
    u8 reload_after = 0;
};

InventorySlot Slot(u8 item, i16 count, i16 maximum) { return InventorySlot{1, item, 0, 0, count, maximum}; }

TEST_F(ShopVisitTest, PurchasesOfTheThreeSubShops) {
    // Twenty occupied slots leave no room for a weapon. Their items, 40 to 59, differ from both
    // weapons on offer, so it is the missing slot and not ownership that empties the shop.
    std::vector<std::pair<u32, InventorySlot>> full;
    for (u32 k = 0; k < 20; ++k) full.push_back({k, Slot(static_cast<u8>(40 + k), 1, 1)});
    // Weapons on offer: 4 (story 1) and 5 (story 116); prices at difficulty 1.
    const Buy cases[] = {
        {"weapon 4, exact points", 0, 1, 0, 18000, 0, {}, {}, 3, 0, {{0, Slot(4, 50, 50)}}, {}, {}},
        {"weapon 4, one short", 0, 1, 0, 17999, 0, {}, {}, 4, 17999, {{0, InventorySlot{}}}, {}, {}},
        {"weapon 4, no points", 0, 1, 0, 0, 0, {}, {}, 4, 0, {{0, InventorySlot{}}}, {}, {}},
        {"weapon 5 into the first free slot",
         0,
         1,
         0,
         9000,
         1,
         {{0, Slot(2, 1, 1)}},
         {},
         3,
         1000,
         {{0, Slot(2, 1, 1)}, {1, Slot(5, 300, 300)}},
         {},
         {}},
        {"weapon 4 at difficulty 0's half price", 0, 0, 0, 9000, 0, {}, {}, 3, 0, {{0, Slot(4, 50, 50)}}, {}, {}},
        {"no free weapon slot: nothing to buy", 0, 1, 0, 50000, 0, full, {}, 5, 50000, full, {}, {}},
        {"recovery 26 into an empty list", 1, 1, 0, 100, 0, {}, {}, 3, 0, {}, {{0, Slot(26, 1, 2)}}, {}},
        {"recovery 26 one short", 1, 1, 0, 99, 0, {}, {}, 5, 99, {}, {{0, InventorySlot{}}}, {}},
        {"recovery 26 onto its stack below the maximum",
         1,
         0,
         0,
         100,
         0,
         {},
         {{0, Slot(26, 3, 7)}},
         3,
         50,
         {},
         {{0, Slot(26, 4, 5)}},
         {}},
        {"difficulty 2's maximum even below the count",
         1,
         2,
         0,
         200,
         0,
         {},
         {{0, Slot(26, 3, 4)}},
         3,
         100,
         {},
         {{0, Slot(26, 4, 1)}},
         {}},
        {"a full stack takes the next free slot",
         1,
         1,
         0,
         100,
         0,
         {},
         {{0, Slot(26, 2, 2)}},
         3,
         0,
         {},
         {{0, Slot(26, 2, 2)}, {1, Slot(26, 1, 2)}},
         {}},
        {"item 30 on difficulty 1", 1, 1, 0, 3000, 4, {}, {}, 3, 0, {}, {{0, Slot(30, 1, 2)}}, {}},
        {"item 30 on difficulty 2 costs 10000", 1, 2, 0, 10000, 4, {}, {}, 3, 0, {}, {{0, Slot(30, 1, 1)}}, {}},
        {"difficulty 0 has no item 30: the cursor wraps", 1, 0, 0, 50, 4, {}, {}, 3, 0, {}, {{0, Slot(26, 1, 5)}}, {}},
        {"special 57", 3, 1, 0, 20000, 0, {}, {}, 3, 0, {}, {}, {57}},
        {"special 57 one short", 3, 1, 0, 19999, 0, {}, {}, 4, 19999, {}, {}, {}},
        {"special 55 with 17 held, character 1",
         3,
         1,
         1,
         15000,
         2,
         {{3, Slot(17, 5, 5)}},
         {},
         3,
         0,
         {{3, Slot(23, 5, 5)}},
         {},
         {55},
         0x0101,
         0,
         0x0102,
         0x0701,
         0,
         0x0102,
         1},
        {"special 55 with 17 held, character 0",
         3,
         1,
         0,
         15000,
         2,
         {{3, Slot(17, 5, 5)}},
         {},
         3,
         0,
         {{3, Slot(23, 5, 5)}},
         {},
         {55},
         0x0101,
         0,
         0x0102,
         0x0101,
         0,
         0x0702,
         1},
        {"special 55 without 17: no slot changes",
         3,
         1,
         1,
         15000,
         2,
         {{3, Slot(16, 5, 5)}},
         {},
         3,
         0,
         {{3, Slot(16, 5, 5)}},
         {},
         {55},
         0x0101,
         0,
         0,
         0x0701,
         0,
         0,
         1},
        {"special 56 with 18 held, character 0",
         3,
         1,
         0,
         15000,
         3,
         {{0, Slot(18, 5, 5)}},
         {},
         3,
         0,
         {{0, Slot(24, 5, 5)}},
         {},
         {56},
         0x0201,
         0x0203,
         0,
         0x0801,
         0x0203,
         0,
         1},
        {"special 56 with 18 held, character 1",
         3,
         1,
         1,
         15000,
         3,
         {{0, Slot(18, 5, 5)}},
         {},
         3,
         0,
         {{0, Slot(24, 5, 5)}},
         {},
         {56},
         0x0201,
         0x0203,
         0,
         0x0201,
         0x0803,
         0,
         1},
        {"special 51 marks the reload", 3, 1, 0, 35000, 4, {}, {}, 3, 0, {}, {}, {51}, 0, 0, 0, 0, 0, 0, 1},
        {"special 52 does not", 3, 1, 0, 20000, 1, {}, {}, 3, 0, {}, {}, {52}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Buy& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Gs().progress.difficulty = c.difficulty;
        Gs().progress.character = c.character;
        Gs().progress.points = c.points;
        Gs().progress.weapon_word = c.weapon_word;
        Gs().progress.stored_weapon_words[0] = c.stored0;
        Gs().progress.stored_weapon_words[1] = c.stored1;
        // These story flags put all six special items on offer, in the order 57, 52, 55, 56, 51,
        // 54, so moves_right is the index into that order. They open further weapons as well, but
        // only 4 and 5 get flags below and appear in the list.
        for (u16 n : {1, 116, 8, 12, 18, 22, 30}) Flag_Set(6, n, 1);
        SetItemFlags(4, 0x03 | kItemMainWeapon);
        SetItemFlags(5, 0x03 | kItemMainWeapon | kItemTwoHanded);
        for (const auto& [k, s] : c.weapons) WeaponSlot(k) = s;
        for (const auto& [k, s] : c.items) ItemSlot(k) = s;
        Open();
        Enter(c.shop);
        for (u32 i = 0; i < c.moves_right; ++i) {
            Pass(kR);
            // Waits out the browse delay. Without it the next move or the confirm would be
            // swallowed.
            Passes(16);
        }
        // With no free weapon slot the shop never reaches browsing, so no key is pressed.
        // Otherwise the first confirm opens the question and the second answers yes.
        if (W().sub_state == 1) {
            Pass(kOk);
            ASSERT_EQ(W().sub_state, 2);
            Pass(kOk);
        }
        EXPECT_EQ(W().sub_state, c.sub_after_answer);
        // A purchase is handed over on the 61st pass; one more shows that browsing goes on and
        // nothing is handed over twice.
        Passes(62);
        EXPECT_EQ(Gs().progress.points, c.points_after);
        for (const auto& [k, s] : c.weapons_after) {
            const InventorySlot& got = WeaponSlot(k);
            // Compared as lists of fields, so that a mismatch prints the whole slot and not just
            // the first differing value.
            EXPECT_EQ(std::vector<int>({got.used, got.item, got.reserved2, got.uses, got.count, got.maximum}),
                      std::vector<int>({s.used, s.item, s.reserved2, s.uses, s.count, s.maximum}))
                << "weapon slot " << k;
        }
        for (const auto& [k, s] : c.items_after) {
            const InventorySlot& got = ItemSlot(k);
            EXPECT_EQ(std::vector<int>({got.used, got.item, got.reserved2, got.uses, got.count, got.maximum}),
                      std::vector<int>({s.used, s.item, s.reserved2, s.uses, s.count, s.maximum}))
                << "item slot " << k;
        }
        for (u16 n : c.owned_after) EXPECT_EQ(Flag_Check(9, n), 1u) << n;
        if (c.shop == 3) {
            // Special item 55 changes character 1's word and 56 character 0's, in the high byte:
            // 0x0101 becomes 0x0701, and 0x0201 becomes 0x0801. If that character is being played,
            // it is the worn word that changes, otherwise the stored one. The slot swap, 17 to 23
            // or 18 to 24, is separate: without a 17 the word still changes.
            EXPECT_EQ(Gs().progress.weapon_word, c.weapon_word_after);
            EXPECT_EQ(Gs().progress.stored_weapon_words[0], c.stored0_after);
            EXPECT_EQ(Gs().progress.stored_weapon_words[1], c.stored1_after);
            EXPECT_EQ(Gs().reload_weapons, c.reload_after);
        }
        if (c.sub_after_answer == 3) {
            EXPECT_EQ(W().sub_state, 1) << "handed over and back to browsing";
            EXPECT_EQ(W().counter, 0);
        }
    }
}

TEST_F(ShopVisitTest, HandOverAfterSixtyPasses) {
    Flag_Set(6, 1, 1);
    SetItemFlags(4, 1);
    Gs().progress.points = 20000;
    Open();
    Enter(0);
    Pass(kOk);
    Pass(kOk);
    ASSERT_EQ(W().sub_state, 3);
    // Weapon 4 costs 18000 of the 20000 points. They are taken at once, while the weapon follows
    // only when the counter has run.
    EXPECT_EQ(Gs().progress.points, 2000) << "paid at the answer";
    Passes(60);
    EXPECT_EQ(WeaponSlot(0).used, 0) << "60 passes: not yet";
    Pass();
    EXPECT_EQ(WeaponSlot(0).item, 4);
    EXPECT_EQ(W().sub_state, 1);
    // The list is rebuilt on every pass before the sub-state runs, so the newly owned weapon drops
    // out one pass after the hand-over.
    Pass();
    EXPECT_EQ(W().sub_state, 5) << "weapon 4 is owned now: the list is empty";
}

TEST_F(ShopVisitTest, FullRecoveryListAndTheWayBack) {
    // Six slots are the whole recovery list. They hold item 27, while the cursor starts on 26, so
    // there is neither a stack to add to nor a free slot.
    for (u32 k = 0; k < 6; ++k) ItemSlot(k) = Slot(27, 1, 1);
    Gs().progress.points = 5000;
    Open();
    Enter(1);
    // Unlike the weapon shop, which reports a lack of room on entering, this one lets the player
    // browse and finds the list full at the confirm.
    Pass(kOk);
    EXPECT_EQ(W().sub_state, 4);
    Passes(3);
    heard_.clear();
    Pass(kNo);
    EXPECT_TRUE(Heard(1));
    EXPECT_EQ(g_u32(kShopWork), 2u);
    EXPECT_EQ(Gs().progress.points, 5000);
}

TEST_F(ShopVisitTest, AWeaponNoLongerUsableLeavesTheListBeforeTheAnswer) {
    Flag_Set(6, 1, 1);
    SetItemFlags(4, 1);
    Gs().progress.points = 50000;
    Open();
    Enter(0);
    Pass(kOk);
    ASSERT_EQ(W().sub_state, 2);
    SetItemFlags(4, 4);  // character 2's only
    // The wrapper rebuilds the list first: nothing left, nothing paid.
    Pass(kOk);
    EXPECT_EQ(W().sub_state, 5);
    EXPECT_EQ(Gs().progress.points, 50000);
}

TEST_F(ShopVisitTest, ARecoveryListFilledBeforeTheHandOverTakesNothing) {
    Gs().progress.points = 100;
    Open();
    Enter(1);
    Pass(kOk);
    Pass(kOk);
    ASSERT_EQ(W().sub_state, 3);
    EXPECT_EQ(Gs().progress.points, 0);
    // The hand-over looks for a place again instead of using one found at the answer. With the
    // list filled in between, it must return to browsing without writing to any slot.
    for (u32 k = 0; k < 6; ++k) ItemSlot(k) = Slot(27, 1, 1);
    Passes(62);
    EXPECT_EQ(W().sub_state, 1);
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(ItemSlot(k).item, 27) << k;
        EXPECT_EQ(ItemSlot(k).count, 1) << k;
        EXPECT_EQ(ItemSlot(k).maximum, 1) << k;
    }
}

// ---- browsing ------------------------------------------------------------------------

TEST_F(ShopVisitTest, BrowsingWrapsAndTheDelaySwallowsKeys) {
    // At difficulty 1 these flags open weapons 4, 19, 5 and 6, which gives a ring of four.
    for (u16 n : {1, 116, 10}) Flag_Set(6, n, 1);
    for (u32 id : {4u, 19u, 5u, 6u}) SetItemFlags(id, 1);
    Open();
    Enter(0);
    ASSERT_EQ(W().count, 4);
    heard_.clear();
    Pass(kL);
    EXPECT_EQ(W().cursor, 3);
    EXPECT_TRUE(Heard(8));
    EXPECT_EQ(W().delay, 16);
    // Each of the four keys uses up one pass of the delay, which leaves the 12 waited for after
    // the loop.
    for (u16 key : {kR, kL, kOk, kNo}) {
        Pass(key);
        EXPECT_EQ(W().cursor, 3);
        EXPECT_EQ(W().sub_state, 1);
    }
    Passes(12);
    EXPECT_EQ(W().delay, 0);
    Pass(kR);
    EXPECT_EQ(W().cursor, 0);
    Passes(16);
    Pass(kR);
    EXPECT_EQ(W().cursor, 1);
}

TEST_F(ShopVisitTest, SpecialBrowsePlaysItsSoundOnlyOnAChange) {
    // This one flag opens two special items, 57 and 52.
    Flag_Set(6, 8, 1);
    Open();
    Enter(3);
    ASSERT_EQ(W().file_count, 2);
    heard_.clear();
    Pass(kR);
    EXPECT_EQ(W().file_cursor, 1);
    EXPECT_TRUE(Heard(8));
    Passes(16);
    // One offer left: the move wraps onto itself, silently.
    Flag_Set(9, 57, 1);
    Pass();
    ASSERT_EQ(W().file_count, 1);
    // The cursor stood on the second entry, which no longer exists in a list of one, so it is put
    // on the remaining one by hand.
    W().file_cursor = 0;
    heard_.clear();
    Pass(kR);
    EXPECT_EQ(W().file_cursor, 0);
    EXPECT_FALSE(Heard(8));
    // The delay is set by the key press, not by the change, so even a move that goes nowhere
    // blocks input for 16 passes.
    EXPECT_EQ(W().delay, 16);
    Passes(16);
    Pass(kNo);
    EXPECT_EQ(W().sub_state, 6) << "back through WS_Back";
    Pass();
    EXPECT_EQ(g_u32(kShopWork), 2u);
}

// ---- the ring -------------------------------------------------------------------------

// The turn of one pass, written apart from the shop.
struct RingModel {
    // A full turn is 4096 units. The target is minus the cursor's share of the turn, and one pass
    // covers at most a sixteenth of the gap between entries: 1365 / 16 gives 85 for three entries.
    // A single entry has a gap of 4096, whose masks give a target and a step of 0, so it stands
    // still.
    static i32 Turn(u32 count, u32 cursor, i32& angle, bool left) {
        const i32 a = static_cast<u16>(4096 / count);
        const i32 target = -static_cast<i32>(cursor) * (a & 0xFFF);
        const i32 step = (a >> 4) & 0xFF;
        // Masking brings the distance into 0 to 4095. Below 2048 the ring turns forward, otherwise
        // backward by the remainder to a full turn. For three entries and cursor 1 the distance is
        // 4096 - 1365 = 2731, so it goes back by 85. The last step is cut to what is left, so the
        // ring does not overshoot.
        i32 d = (target - angle) & 0xFFF;
        i32 turn = d < 2048 ? std::min(d, step) : std::max(d - 4096, -step);
        // At exactly half a turn both ways are equally long. Backward is the default, and holding
        // left chooses forward.
        if (d == 2048 && left) turn = -turn;
        angle = (angle + turn) & 0xFFF;
        return turn;
    }
};

TEST(ShopRing, TurnsTowardTheCursor) {
    struct Case {
        u32 count, cursor;
        i16 angle;
        bool left;
        i32 step;
    } cases[] = {
        {1, 0, 0, false, 0},                           // one entry never turns
        {2, 1, 0, false, -128},                        // half a turn: backward...
        {2, 1, 0, true, 128},                          // ...forward while left is held
        {3, 1, 0, false, -85},  {3, 2, 0, false, 85},  // the short way
        {10, 3, 0, false, -25}, {10, 3, static_cast<i16>((4096 - 1228) & 0xFFF), false, 1},  // one short of the target
        {10, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " " << c.cursor << " " << c.left);
        FreshGuest();
        W().angle = c.angle;
        g_set_u16(kPad1Held, c.left ? kPadLeft : 0);
        // The model gets its own copy of the angle, because Shop_RingTurn changes the one in guest
        // memory and the two results are compared afterwards.
        i32 model = c.angle;
        const i32 want = RingModel::Turn(c.count, c.cursor, model, c.left);
        EXPECT_EQ(want, c.step);
        EXPECT_EQ(Shop_RingTurn(c.count, c.cursor, kShopWork + offsetof(ShopWork, angle)), c.step);
        EXPECT_EQ(W().angle, model);
    }
    EXPECT_EQ(Shop_RingTurn(0, 0, kShopWork + offsetof(ShopWork, angle)), 0) << "count 0 divides by nothing";
}

struct Seen {
    u32 k;
    i32 x, y, d;
};
// The ring takes its draw callback as a plain function, so the entries it reports are gathered
// here and have to be cleared before each run.
std::vector<Seen> g_seen;
void Record(GuestAddr, u32 k, i32 x, i32 y, i32 d) { g_seen.push_back({k, x, y, d}); }

TEST(ShopRing, EntriesWhereTheModelProjectsThem) {
    const double pi = std::acos(-1.0);
    // (count, cursor): the angle is set on the cursor's target, so the ring stands.
    for (auto [count, cursor] : {std::pair{1u, 0u}, {2u, 1u}, {3u, 0u}, {3u, 2u}, {10u, 0u}, {10u, 3u}}) {
        SCOPED_TRACE(::testing::Message() << count << " " << cursor);
        FreshGuest();
        // Drawing the ring needs somewhere to put packets, and a fresh guest has no packet pointer
        // set.
        g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
        InitGeom();
        SetGeomOffset(160, 120);
        SetGeomScreen(192);
        const u32 a = static_cast<u16>(4096 / count);
        // Minus the cursor's share cancels that entry's own offset, so it stands at angle 0, at
        // the front. Being on its target, the ring also turns by 0 in this call, and the positions
        // belong to the angle set here.
        const i32 angle = static_cast<i32>(-(cursor * (a & 0xFFF))) & 0xFFF;
        W().angle = static_cast<i16>(angle);
        g_seen.clear();
        const ShopRing ring{count, cursor, kShopWork + offsetof(ShopWork, angle), 2432, -288, 832, 440, true, 200, 120,
                            118,   Record};
        EXPECT_EQ(Shop_Ring3D(kShopWork, ring), 0);
        ASSERT_EQ(g_seen.size(), count);
        // 2432 units are 213.75 degrees. For the front entry pz is 440, so vz is about 832 - 366 =
        // 466 and vy about 244 - 288 = -44. That puts it near (160, 102) at a depth of about 117,
        // since the reported depth is a quarter of vz.
        const double pitch = 2432 * 2 * pi / 4096;
        for (u32 k = 0; k < count; ++k) {
            // The ring's point turned by the carousel and the entry, tilted by
            // the camera's pitch about x, moved by its translation, projected.
            const double t = (angle + static_cast<double>(k * a)) * 2 * pi / 4096;
            const double px = 440 * std::sin(t), pz = 440 * std::cos(t);
            const double vy = -std::sin(pitch) * pz - 288;
            const double vz = std::cos(pitch) * pz + 832;
            // The shop calculates in whole numbers, so the model allows a pixel and a half of
            // rounding.
            EXPECT_NEAR(g_seen[k].x, 160 + px * 192 / vz, 1.5) << k;
            EXPECT_NEAR(g_seen[k].y, 120 + vy * 192 / vz, 1.5) << k;
            EXPECT_NEAR(g_seen[k].d, vz / 4, 1.5) << k;
        }
        // The cursor's entry is the nearest.
        for (u32 k = 0; k < count; ++k) {
            // The cosine of the pitch is negative, so a point further forward on the ring has a
            // smaller depth. The chosen entry must therefore be strictly nearer than the rest.
            if (k != cursor) {
                EXPECT_LT(g_seen[cursor].d, g_seen[k].d) << k;
            }
        }
    }
    // Count 0 draws nothing.
    g_seen.clear();
    // The same ring with no entries: it must return before dividing the turn by the count, and
    // must not call Record.
    const ShopRing none{0, 0, kShopWork + offsetof(ShopWork, angle), 2432, -288, 832, 440, true, 200, 120, 118, Record};
    EXPECT_EQ(Shop_Ring3D(kShopWork, none), 0);
    EXPECT_TRUE(g_seen.empty());
}

}  // namespace
