// The weapon panel's icons and counts for each kind of weapon word, and the
// header's ticker stepping through its texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "ui/menu_panels.h"
#include "ui/ui_fixture.h"

namespace {

using uitest::Pkt;
using uitest::SlotOf;

// The packet body starts after the four-byte link word, so it is copied to offset 4 and the link
// word stays zero. The body must hold at least sizeof(SpritePacket) - 4 bytes, because the copy
// length comes from the target and not from the body.
SpritePacket AsSprite(const Pkt& p) {
    SpritePacket s{};
    std::memcpy(reinterpret_cast<u8*>(&s) + 4, p.body.data(), sizeof s - 4);
    return s;
}
// The sprites of a slot in the order they were linked.
std::vector<SpritePacket> Linked(u32 slot) {
    std::vector<SpritePacket> out;
    // SlotOf walks from the packet linked last, so putting each sprite in at the front turns the
    // walk back into link order. The expectations below index by that order.
    for (const Pkt& p : SlotOf(slot))
        if ((p.code() & kCodeKindMask) == kCodeSprite) out.insert(out.begin(), AsSprite(p));
    return out;
}
// The 8 x 8 digit sprites of a slot (v 16), linked order.
std::vector<SpritePacket> Digits(u32 slot) {
    std::vector<SpritePacket> out;
    // Size and texture row pick the digits out from whatever else the slot holds. In this row a
    // digit's u is 8 times its value, so 5 is found at u 40.
    for (const SpritePacket& s : Linked(slot))
        if (s.w == 8 && s.h == 8 && s.v == 16) out.push_back(s);
    return out;
}

// Writes three fields of one item's record. The others keep what the fixture left there.
void Info(u32 id, u8 u, u8 v, u16 flags) {
    const GuestAddr a = ItemInfo_Addr(id);
    g_set_u8(a + offsetof(ItemInfo, icon_u), u);
    g_set_u8(a + offsetof(ItemInfo, icon_v), v);
    g_set_u16(a + offsetof(ItemInfo, flags), flags);
}

class MenuPanels : public uitest::UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        g_set_u32(kGameStatePtrWord, kGameState);
        Info(2, 64, 32, 0);             // a narrow main weapon
        Info(4, 0, 96, kItemWideIcon);  // a wide one
        Info(5, 0, 0, kItemNoCount);    // one without a count
        Info(19, 128, 0, 0);            // sub-weapon 3
        Info(7, 0, 0, 0);               // a weapon not in the list
        ProgressBlock& p = Gs().progress;
        // The last two numbers are the count and its maximum: 15 of 30 must come out as the digits
        // 1, 5, 3, 0.
        p.weapons[0] = InventorySlot{1, 2, 0, 0, 15, 30};
        p.weapons[1] = InventorySlot{1, 19, 0, 0, 7, 9};
        p.weapons[2] = InventorySlot{1, 4, 0, 0, 120, 200};
        p.weapons[3] = InventorySlot{1, 5, 0, 0, 1, 1};
        p.weapons[4] = InventorySlot{1, 25, 0, 0, 9999, 9999};
    }
    // The panel's corner is 128, 24. The expected places follow from it: the icon row is 16 below
    // at y 40 and the digits 48 below at y 72. UseBuffer comes first, because the tests count the
    // sprites of a single drawing.
    void Draw(u16 word) {
        UseBuffer(0);
        Gs().progress.weapon_word = word;
        Menu_Weapons(kMenuBlock, 128, 24, 2);
    }
};

TEST_F(MenuPanels, TheWeaponPanelShowsEachKindOfWeaponWord) {
    struct Icon {
        f32 x;
        i16 w;
        u8 u, v;
        u16 clut;
    };
    // The low byte of the word is the main weapon's item id, and the high byte is a sub-weapon
    // whose item id is 16 more. So 0x0302 draws item 2 on the left and item 19 on the right, and
    // 0x0900 draws item 25 alone.
    struct Case {
        u16 word;
        std::vector<Icon> icons;   // slot 502, linked order
        // Digits stand 7 apart and are aligned to the right: for a sub-weapon the count ends at x
        // 239 and the maximum at 281. So 7 of 9 uses just those two places, while 9999 reaches
        // back to 218 and 260.
        std::vector<f32> digit_x;  // digits in slot 100
        std::vector<u8> digit_u;
    } cases[] = {
        {0x0002, {{144, 64, 64, 32, 0x7C80}}, {152, 159, 194, 201}, {8, 40, 24, 0}},
        {0x0004, {{152, 128, 0, 96, 0x7C80}}, {225, 232, 239, 267, 274, 281}, {8, 16, 0, 16, 0, 0}},
        {0x0302,
         {{144, 64, 64, 32, 0x7C80}, {224, 64, 128, 0, 0x7C80}},
         {152, 159, 194, 201, 239, 281},
         {8, 40, 24, 0, 56, 72}},
        {0x0900,
         {{224, 64, 64, 64, 0x7F00}},
         {218, 225, 232, 239, 260, 267, 274, 281},
         {72, 72, 72, 72, 72, 72, 72, 72}},
        {0x0005, {{144, 64, 0, 0, 0x7C80}}, {}, {}},  // no count: no digits
        {0x0007, {{144, 64, 0, 0, 0x7C80}}, {}, {}},  // not in the weapon list: no digits
        {0x0000, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Draw(c.word);
        const std::vector<SpritePacket> icons = Linked(502);
        // The sizes must match before the loop indexes both lists, hence ASSERT here.
        ASSERT_EQ(icons.size(), c.icons.size()) << std::hex << c.word;
        for (size_t k = 0; k < icons.size(); ++k) {
            EXPECT_EQ(icons[k].pos.x, c.icons[k].x) << std::hex << c.word;
            EXPECT_EQ(icons[k].pos.y, 40.0f);
            EXPECT_EQ(icons[k].w, c.icons[k].w);
            EXPECT_EQ(icons[k].h, 32);
            EXPECT_EQ(icons[k].u, c.icons[k].u);
            EXPECT_EQ(icons[k].v, c.icons[k].v);
            EXPECT_EQ(icons[k].clut, c.icons[k].clut);
        }
        const std::vector<SpritePacket> d = Digits(100);
        ASSERT_EQ(d.size(), c.digit_x.size()) << std::hex << c.word;
        for (size_t k = 0; k < d.size(); ++k) {
            EXPECT_EQ(d[k].pos.x, c.digit_x[k]) << std::hex << c.word << " " << k;
            EXPECT_EQ(d[k].pos.y, 72.0f);
            EXPECT_EQ(d[k].u, c.digit_u[k]);
        }
    }
    // Unlimited ammunition: the marks stand for the counts.
    Gs().progress.bonus_bits = 1;
    // The same word gave six digits in the table above, so an empty list shows that the bonus bit
    // takes away the counts of both weapons. The marks themselves are not examined.
    Draw(0x0302);
    EXPECT_TRUE(Digits(100).empty());
}

TEST_F(MenuPanels, TheShimmerGridHasEightCellsOfTwoSprites) {
    // These four frames cover each combination of bits 1 and 2 of the frame counter, the two bits
    // the texture offsets depend on.
    for (u32 frame : {0u, 2u, 4u, 6u}) {
        Gs().frame_counter = frame;
        Draw(0x0002);
        const std::vector<SpritePacket> s = Linked(802);
        ASSERT_EQ(s.size(), 16u);
        // Frame 2 gives a = 0 and b = 1, so the first sprite reads from 176, 129 and the second
        // from 179, 130. Frame 4 swaps the two values.
        const u32 a = (frame & 2) == 0 ? 1 : 0, b = (frame & 4) == 0 ? 1 : 0;
        EXPECT_EQ(s[0].pos.x, 136.0f);
        EXPECT_EQ(s[0].pos.y, 32.0f);
        EXPECT_EQ(s[0].u, 176 + 2 * a);
        EXPECT_EQ(s[0].v, 128 + b);
        EXPECT_EQ(s[1].u, 178 + b);
        EXPECT_EQ(s[1].v, 130 + 2 * a);
        EXPECT_EQ(s[15].pos.x, 256.0f);
        EXPECT_EQ(s[15].pos.y, 56.0f);
    }
}

TEST_F(MenuPanels, PanelRowsRunTo112FromRow32ElseTo204) {
    // Rows are 20 apart and start as long as y is below the limit. From 32 they are 32, 52, 72 and
    // 92. From 33 the limit is already 204, which gives nine rows up to 193; from 100 the last row
    // starts at 200 and reaches past the limit.
    struct Case {
        i32 x, step, y, width;
        size_t rows;
        f32 last_y;
    } cases[] = {{136, 40, 32, 40, 4, 92}, {128, 44, 124, 44, 4, 184}, {0, 10, 100, 8, 6, 200}, {0, 10, 33, 8, 9, 193}};
    for (const Case& c : cases) {
        UseBuffer(0);
        Menu_PanelRow(c.x, c.step, c.y, c.width);
        const std::vector<SpritePacket> s = Linked(800);
        // Four columns with two sprites to a cell: four rows make 32 sprites.
        ASSERT_EQ(s.size(), 4 * c.rows * 2) << c.y;
        EXPECT_EQ(s.front().pos.x, static_cast<f32>(c.x));
        EXPECT_EQ(s.front().pos.y, static_cast<f32>(c.y));
        EXPECT_EQ(s.front().w, c.width);
        EXPECT_EQ(s.front().h, 20);
        EXPECT_EQ(s.back().pos.x, static_cast<f32>(c.x + 3 * c.step));
        EXPECT_EQ(s.back().pos.y, c.last_y);
    }
}

TEST_F(MenuPanels, ANoticeDarkensTheScreenOverItsGauges) {
    uitest::PutUnits(uitest::kTexts, {'N', 'o', 0xF000});
    Menu_Notice(kMenuBlock, uitest::kTexts);
    int tiles = 0;
    for (const Pkt& p : SlotOf(2))
        if ((p.code() & kCodeKindMask) == kCodeTile) {
            TilePacket t{};
            std::memcpy(reinterpret_cast<u8*>(&t) + 4, p.body.data(), sizeof t - 4);
            EXPECT_EQ(t.w, 320);
            EXPECT_EQ(t.h, 240);
            EXPECT_NE(t.head.code & kCodeSemi, 0);
            ++tiles;
        }
    // The checks in the loop would also pass on an empty slot, so the count proves that the tile
    // was drawn, and drawn once.
    EXPECT_EQ(tiles, 1);
    // Six 59 x 28 cells of two sprites each, from x 72 and y 96.
    std::vector<SpritePacket> cells;
    for (const SpritePacket& sp : Linked(1))
        if (sp.w == 59) cells.push_back(sp);
    // The last cell at 190, 124 is two widths of 59 and one height of 28 from the first, so the
    // cells form three columns and two rows.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells.front().pos.x, 72.0f);
    EXPECT_EQ(cells.front().pos.y, 96.0f);
    EXPECT_EQ(cells.back().pos.x, 190.0f);
    EXPECT_EQ(cells.back().pos.y, 124.0f);
}

TEST_F(MenuPanels, TheTickerTypesEachTextThenGoesToTheNext) {
    uitest::PutString(kTickerTable[0], "ab");
    uitest::PutString(kTickerTable[1], "c");
    // Mode 2 with screen, step and sub-step zero, the state of the running status screen.
    g_set_u32(kMenuBlock, 0x00000002);
    std::vector<int> index, shown, letters;
    for (u32 f = 1; f <= 24; ++f) {
        UseBuffer(0);
        Gs().frame_counter = f;
        Menu_Header(kMenuBlock);
        // The block is read after the call, so the index may already be the next text's while the
        // slot still holds this frame's letters. On frame 8 both letters of "ab" are drawn and the
        // index is 1.
        const MenuBlock& m = g_ref<MenuBlock>(kMenuBlock);
        index.push_back(m.ticker[1]);
        shown.push_back(m.ticker[0]);
        int n = 0;
        for (const Pkt& p : SlotOf(100))
            if ((p.code() & kCodeKindMask) == kCodeSpriteHalf) ++n;
        letters.push_back(n);
    }
    // +1 letter every fourth frame; a text shown whole moves to the next (the
    // empty ones at once), and after the ninth the first comes back.
    const std::vector<int> want_index = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 1};
    const std::vector<int> want_letters = {0, 0, 0, 1, 1, 1, 1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2};
    EXPECT_EQ(index, want_index);
    EXPECT_EQ(letters, want_letters);
}

}  // namespace
