// The documents screen: the document table and the step table in the image,
// the list, the reader's units (glyphs, code digits, colours, the picture,
// new lines, page breaks) against a model written here, its typing and
// paging frame by frame, the page marks, the scroll bar, and the ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "state/document_entry.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "ui/files_fixture.h"
#include "ui/files_screen.h"
#include "ui/memos_screen.h"
#include "ui/menu_task.h"
#include "ui/ui_fixture.h"

namespace {

using namespace filestest;
using uitest::Pkt;
using uitest::PutUnits;
using uitest::SlotOf;

constexpr GuestAddr kWidths = 0x723D4C;
constexpr GuestAddr kTitle = uitest::kTexts, kBody = uitest::kTexts + 0x1000;
constexpr GuestAddr kPrevMark = 0x685070, kNextMark = 0x685068;
constexpr u32 kDoc = 5;

f32 Width(u32 code) { return 5.0f + static_cast<f32>(code % 7); }

void OneFrame(GuestAddr list, u8 u) {
    g_fill(list, 0, 8);
    g_set_u8(list + 0, u);
    g_set_u8(list + 2, 8);
    g_set_u8(list + 3, 8);
    g_set_u8(list + 6, 1);
}

bool SpriteAt(u32 slot, f32 x, f32 y, u8 u) {
    for (const Pkt& p : SlotOf(slot))
        if ((p.code() & kCodeKindMask) == kCodeSprite) {
            const SpritePacket s = SpriteOf(p);
            if (s.pos.x == x && s.pos.y == y && s.u == u) return true;
        }
    return false;
}

// A glyph as drawn: code, top-left corner, right edge, colour.
struct Glyph {
    u16 code;
    f32 x, y, right;
    u32 colour;
    bool operator==(const Glyph&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Glyph& g) {
    return o << "{" << g.code << " at " << g.x << "," << g.y << " to " << g.right << " colour " << std::hex << g.colour
             << std::dec << "}";
}

// The glyphs of a slot in the order they were drawn into it.
std::vector<Glyph> Glyphs(u32 slot) {
    std::vector<Glyph> out;
    for (const Pkt& p : SlotOf(slot))
        if (p.code() == kCodeGlyphQuad) {
            const GlyphQuadPacket g = GlyphOf(p);
            out.insert(out.begin(),
                       Glyph{g.corner[1].word, g.corner[0].x, g.corner[0].y, g.corner[1].x, ColourOf(g.head)});
        }
    return out;
}

// Page 0: a glyph, then colours 1 to 7 between glyphs, code digits in glyph
// units of kinds 0, 4 and 3, a colour unit 0x1006 (palette entry 6, not a
// digit), the picture, two new lines, a glyph of kind 8; page 1 a glyph and
// a digit, which starts from the first digit again; page 2 a glyph of kind 14.
const std::vector<u16> kPage0 = {0x0041, 0x1001, 0x0042, 0x1002, 0x0006, 0x1003, 0x0043, 0x2000, 0x4044, 0x1004,
                                 0x0045, 0x1005, 0x4006, 0x1006, 0x0046, 0x3006, 0x1007, 0x0047, 0x1000, 0x8048};
const std::vector<u16> kBodyUnits = [] {
    std::vector<u16> u = kPage0;
    for (u16 v : {0x5000, 0x0049, 0x0006, 0x5000, 0xE04A, 0xF000}) u.push_back(v);
    return u;
}();

class Documents : public ScreenTest {
   protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Mb().screen = kScreenMemos;
        for (u32 c = 0; c < 128; ++c) g_set_f32(kWidths + 4 * c, Width(c));
        const u8 digits[4] = {3, 1, 4, 1};
        for (u32 k = 0; k < 4; ++k) g_set_u8(VSN_GS_ADDR(progress) + 0x178 + k, digits[k]);
        OneFrame(kPrevMark, 16);
        OneFrame(kNextMark, 24);
        PutUnits(kTitle, {0x0054, 0x0069, 0x5000, 0x0058, 0xF000});
        PutUnits(kBody, kBodyUnits);
        g_ref<DocumentEntry>(DocumentEntry_Addr(kDoc)) = DocumentEntry{kTitle, kBody};
    }
    void Memos(u16 pad = 0) { Frame(Screen_Memos, pad); }
    // The reader on a document whose picture is in, typing from 0.
    void Reading(u32 doc = kDoc, u32 kind = 0) {
        Flag_Set(9, 80 + doc, 1);
        Mb().step = 2;
        Mb().sub_step = 2;
        Mb().memo_index = static_cast<u8>(doc);
        Mb().memo_reading = 0;
        Mb().memo.typed = 0;
        Mb().memo.complete = 0;
        Mb().kind = static_cast<u8>(kind);
    }
    // Frames until the page is complete; the frames it took.
    int TypeOut() {
        int n = 0;
        while (Mb().memo.complete != 1 && n < 2000) {
            Memos();
            ++n;
        }
        return n;
    }
};

TEST_F(Documents, TheImageHoldsTheTablesAndEmptyTexts) {
    for (u32 d = 0; d < kDocumentEntries; ++d) {
        SCOPED_TRACE(d);
        FreshGuest();
        const DocumentEntry e = Document_Get(d);
        const bool text = d < 16 || d == 19 || d == 25;
        if (text) {
            EXPECT_GE(e.title, kPoolFirst);
            EXPECT_LT(e.title, kPoolEnd);
            EXPECT_EQ(e.body, e.title);
            EXPECT_EQ(g_u16(e.title), 0xF000);
        } else {
            EXPECT_EQ(e.title, 0u);
            EXPECT_EQ(e.body, 0u);
        }
    }
    EXPECT_EQ(Document_Get(48).title, 0u) << "past the table";
    EXPECT_EQ(g_f32(kMemoGlyphWidth), 14.0f);
    const u32 steps[] = {rid::Memos_Init, rid::Memos_List, rid::Memos_Read, rid::Memos_None, rid::Memos_Back};
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(g_u32(kMemosSteps + 4 * k), steps[k]) << k;
    EXPECT_EQ(kMemosSteps + 4 * kMemosStepCount, 0x739DD0u);
}

TEST_F(Documents, TheReaderDrawsEveryKindOfUnitAsTheModelSays) {
    Gs().frame_counter = 0;  // marks off
    EXPECT_EQ(Memo_Type(kBody, 56, 60, 0, 1000, 0x808080, 5, 1), 1u);
    // The model: the pen walks the units, colour units change its colour,
    // digit units draw 48 + the next code digit.
    struct Want {
        u16 code;
        u32 colour;
        bool new_line;
    };
    const u32 c1 = 0x2A2A80, c2 = 0x008000, c3 = 0x808000, c47 = 0x205080, grey = 0x808080;
    const std::vector<Want> want_units = {
        {0x41, grey, false},  {0x42, c1, false},  {48 + 3, c2, false}, {0x43, c3, false},
        {0x44, c3, true},     {0x45, c47, false}, {48 + 1, c47, true}, {0x46, c47, false},
        {48 + 4, c47, false}, {0x47, c47, false}, {0x48, grey, false},
    };
    std::vector<Glyph> want;
    f32 x = 56, y = 60;
    for (const Want& w : want_units) {
        want.push_back(Glyph{w.code, x, y, x + 14.0f, w.colour});
        x += Width(w.code);
        if (w.new_line) {
            x = 56;
            y += 15;
        }
    }
    EXPECT_EQ(Glyphs(5), want);
    // The picture: one sprite in slot 1 and its page's mode packet after it.
    const std::vector<Pkt> one = SlotOf(1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].body, uitest::ModeBody(150, false));
    EXPECT_EQ(one[1].body, uitest::SpriteBody(kCodeSprite, 88, 72, 0, 0, 0x7C40, 128, 96, 0x707070));

    // Page 1: the digit unit starts from the first digit again; page 2: a kind-14 glyph.
    UseBuffer(0);
    EXPECT_EQ(Memo_Type(kBody, 56, 60, 1, 1000, 0x808080, 5, 1), 1u);
    EXPECT_EQ(Glyphs(5),
              (std::vector<Glyph>{{0x49, 56, 60, 70, grey}, {51, 56 + Width(0x49), 60, 70 + Width(0x49), grey}}));
    UseBuffer(0);
    EXPECT_EQ(Memo_Type(kBody, 56, 60, 2, 1000, 0x123456, 5, 1), 1u);
    EXPECT_EQ(Glyphs(5), (std::vector<Glyph>{{0x4A, 56, 60, 70, 0x123456}}));
    EXPECT_EQ(Text_Pages(kBody), 3u);
    // The quad's width follows the image's word.
    UseBuffer(0);
    g_set_f32(kMemoGlyphWidth, 10.0f);
    Memo_Type(kBody, 56, 60, 2, 1000, 0x123456, 5, 1);
    EXPECT_EQ(Glyphs(5), (std::vector<Glyph>{{0x4A, 56, 60, 66, 0x123456}}));
}

TEST_F(Documents, AZeroEntryAndATextRunningOutOfMemoryEndWithoutAFault) {
    Gs().frame_counter = 0;
    EXPECT_EQ(Memo_Type(0, 56, 60, 0, 1000, 0x808080, 5, 1), 1u);
    EXPECT_EQ(Memo_Type(0, 56, 60, 3, 1000, 0x808080, 5, 1), 1u);
    EXPECT_TRUE(Glyphs(5).empty());
    EXPECT_EQ(Text_Pages(0), 1u);
    const GuestAddr last = kGuestEnd - 4;
    g_set_u16(last, 0x41);
    g_set_u16(last + 2, 0x5042);
    EXPECT_EQ(Text_Pages(last), 2u);
    EXPECT_EQ(Memo_Type(last, 56, 60, 1, 1000, 0x808080, 5, 0), 1u);
    g_set_u16(last + 2, 0x42);
    EXPECT_EQ(Text_Pages(last), 1u);
    UseBuffer(0);
    EXPECT_EQ(Memo_Type(last, 56, 60, 0, 1000, 0x808080, 5, 0), 1u);
    EXPECT_EQ(Glyphs(5).size(), 2u);
    Memo_DrawText(last, 40);
    EXPECT_EQ(Glyphs(3).size(), 2u);
    // A budget of 0 draws nothing.
    UseBuffer(0);
    EXPECT_EQ(Memo_Type(kBody, 56, 60, 0, 0, 0x808080, 5, 1), 0u);
    EXPECT_TRUE(Glyphs(5).empty());
}

TEST_F(Documents, ThePageCompletesOnTheFrameItsBreakIsReachedAndPressesTypeAndTurn) {
    Reading();
    // 20 units before the break: one unit a frame, the break takes the 21st.
    for (int n = 1; n <= 20; ++n) {
        Memos();
        ASSERT_EQ(Mb().memo.typed, n);
        ASSERT_EQ(Mb().memo.complete, 0) << n;
    }
    EXPECT_EQ(Glyphs(5).size(), 11u) << "every glyph of the page, the break not yet";
    Memos();
    EXPECT_EQ(Mb().memo.complete, 1);
    EXPECT_EQ(Mb().memo.typed, 21);
    Memos();
    EXPECT_EQ(Mb().memo.typed, 21) << "a whole page types no further";
    // Units typed so far, colour and picture units counted: after 5 frames
    // three glyphs (A, B and the digit).
    Reading();
    for (int n = 0; n < 5; ++n) Memos();
    EXPECT_EQ(Glyphs(5).size(), 3u);
    // A press while typing shows the rest at once; the page stays.
    Memos(kConfirm);
    EXPECT_EQ(Mb().memo.typed, 1000);
    EXPECT_EQ(Mb().memo.complete, 1);
    EXPECT_EQ(Mb().memo_reading, 0);
    // The next press turns the page; the count starts again.
    Memos(kDown);
    EXPECT_EQ(Mb().memo_reading, 1);
    EXPECT_EQ(heard.back(), std::vector<u32>{});
    Memos(kDown);
    EXPECT_EQ(Mb().memo_reading, 2);
    Memos(kDown);
    EXPECT_EQ(Mb().memo_reading, 2) << "not past the last page";
    Memos(kUp);
    EXPECT_EQ(Mb().memo_reading, 1);
    Memos(kUp);
    Memos(kUp);
    EXPECT_EQ(Mb().memo_reading, 0) << "not below page 0";
    // A turn by the repeated up alone (no new press) types the new page from 0.
    Memos(kDown);
    ASSERT_EQ(Mb().memo_reading, 1);
    Mb().pad = kUp;
    g_set_u16(0x87DC00, 0);
    UseBuffer(0);
    Screen_Memos(kMenuBlock);
    EXPECT_EQ(Mb().memo_reading, 0);
    EXPECT_EQ(Mb().memo.typed, 1);
    EXPECT_EQ(Mb().memo.complete, 0);
}

TEST_F(Documents, PageMarksBlinkOnBit4OfTheFrameCounter) {
    struct Case {
        const char* what;
        u32 page;
        bool lit, prev, next;
    };
    const Case cases[] = {
        {"page 0 lit", 0, true, false, true},    {"page 0 dark", 0, false, false, false},
        {"page 1 lit", 1, true, true, true},     {"page 1 dark", 1, false, false, false},
        {"last page lit", 2, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reading();
        Mb().memo_reading = static_cast<u8>(c.page);
        Mb().memo.typed = 1000;
        Gs().frame_counter = c.lit ? 15 : 31;  // the frame makes it 16 or 32
        Memos();
        ASSERT_EQ(Mb().memo.complete, 1);
        EXPECT_EQ(SpriteAt(5, 36, 64, 16), c.prev);
        EXPECT_EQ(SpriteAt(5, 36, 200, 24), c.next);
    }
    // One page: no marks at all; without the arrows flag none either.
    PutUnits(kBody, {0x41, 0xF000});
    Reading();
    Mb().memo.typed = 1000;
    Gs().frame_counter = 15;
    Memos();
    EXPECT_FALSE(SpriteAt(5, 36, 64, 16));
    EXPECT_FALSE(SpriteAt(5, 36, 200, 24));
    PutUnits(kBody, kBodyUnits);
    UseBuffer(0);
    Gs().frame_counter = 16;
    EXPECT_EQ(Memo_Type(kBody, 56, 60, 1, 1000, 0x808080, 5, 0), 1u);
    EXPECT_FALSE(SpriteAt(5, 36, 64, 16));
    EXPECT_FALSE(SpriteAt(5, 36, 200, 24));
}

TEST_F(Documents, TheScrollBarSharesItsHeightAmongThePages) {
    struct Case {
        u32 pages, page;
        f32 y;
        i16 h;
    };
    const Case cases[] = {{1, 0, 63, 146}, {3, 0, 63, 48}, {3, 1, 111, 48}, {3, 2, 160, 48}, {7, 6, 188, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        SCOPED_TRACE(c.page);
        std::vector<u16> u;
        for (u32 k = 1; k < c.pages; ++k) {
            u.push_back(0x41);
            u.push_back(0x5000);
        }
        u.push_back(0x41);
        u.push_back(0xF000);
        PutUnits(kBody, u);
        ASSERT_EQ(Text_Pages(kBody), c.pages);
        Reading();
        Mb().memo_reading = static_cast<u8>(c.page);
        Memos();
        std::vector<TilePacket> tiles;
        for (const Pkt& p : SlotOf(4))
            if ((p.code() & kCodeKindMask) == kCodeTile) {
                TilePacket t{};
                std::memcpy(reinterpret_cast<u8*>(&t) + 4, p.body.data(), sizeof t - 4);
                tiles.push_back(t);
            }
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].pos.x, 285);
        EXPECT_EQ(tiles[0].pos.y, c.y);
        EXPECT_EQ(tiles[0].w, 8);
        EXPECT_EQ(tiles[0].h, c.h);
        EXPECT_EQ(ColourOf(tiles[0].head), 0x75E533u);
    }
}

// The 8-bit texts of the message list, one string per line (by y), in x order.
std::map<f32, std::string> AsciiLines() {
    std::map<f32, std::vector<std::pair<f32, char>>> rows;
    for (const Pkt& p : uitest::ListOf(MsgOt_Addr(0) + 4, MsgOt_Addr(0))) {
        const SpritePacket s = SpriteOf(p);
        rows[s.pos.y].push_back({s.pos.x, static_cast<char>(33 + s.u / 16 + 16 * (s.v / 16))});
    }
    std::map<f32, std::string> out;
    for (auto& [y, cells] : rows) {
        std::sort(cells.begin(), cells.end());
        for (const auto& c : cells) out[y] += c.second;
        out[y] = std::to_string(static_cast<int>(cells.front().first)) + ":" + out[y];
    }
    return out;
}

TEST_F(Documents, ThePageCounterIsDrawnUnlessAMovieRuns) {
    Reading();
    Mb().memo_reading = 1;
    Memos();
    EXPECT_EQ(AsciiLines(), (std::map<f32, std::string>{{24.0f, "256:PAGE"}, {32.0f, "270:2/3"}}))
        << "\"%2d/%d\" of page 2 of 3: a blank first";
    Flag_Set(2, 23, 1);
    Memos();
    EXPECT_TRUE(AsciiLines().empty());
}

TEST_F(Documents, CancelClosesAPickedUpDocumentsMenuAndElseGoesBackToTheList) {
    Reading(kDoc, kMenuPickup);
    Mb().memo.typed = 1000;
    Memos();
    Memos(kCancel);
    EXPECT_EQ(g_u32(kMenuBlock), kMenuWordClose);
    EXPECT_EQ(Mb().kind, 0);
    SetUp();
    Reading(kDoc, kMenuStatus);
    Mb().memo.typed = 1000;
    Memos();
    Memos(kCancel);
    EXPECT_EQ(Mb().mode, 0);
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(heard.back(), std::vector<u32>{1});
    // A cancel while typing only shows the page.
    Reading(kDoc, kMenuPickup);
    Memos();
    Memos(kCancel);
    EXPECT_EQ(Mb().step, 2);
    EXPECT_EQ(Mb().memo.complete, 1);
}

TEST_F(Documents, ThePictureIsQueuedOnceTheLoaderRestsAndTypingGoesOnMeanwhile) {
    Reading();
    Mb().sub_step = 0;
    File_Request().busy = 1;
    Memos();
    EXPECT_EQ(Mb().sub_step, 0);
    EXPECT_EQ(Mb().memo.typed, 1);
    File_Request().busy = 0;
    Memos();
    EXPECT_EQ(Mb().sub_step, 1);
    EXPECT_NE(File_Request().busy, 0u) << "the document's picture is queued";
    Memos(kDown);
    EXPECT_EQ(Mb().sub_step, 1) << "no paging while it loads";
    File_Request().busy = 0;
    Memos();
    EXPECT_EQ(Mb().sub_step, 2);
}

TEST_F(Documents, TheListChoosesADocumentOrSaysThereIsNone) {
    PutUnits(kTitle + 0x100, {0x0051, 0xF000});
    g_ref<DocumentEntry>(DocumentEntry_Addr(10)) = DocumentEntry{kTitle + 0x100, kBody};
    Own({80, 90, 127});
    Mb().step = 0;
    Memos();
    EXPECT_EQ(Mb().step, 1);
    EXPECT_EQ(Mb().memo_count, 3);
    Memos();
    EXPECT_EQ(std::vector<u8>(Mb().memo_page, Mb().memo_page + 6), (std::vector<u8>{80, 90, 127, 0, 0, 0}));
    // Row 1's title at x 64 on its row (documents 0 and 47 have empty or no texts).
    const std::vector<Glyph> titles = Glyphs(3);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], (Glyph{0x51, 64, 88 + 17 - 16, 78, 0x808080}));
    Memos(kDown);
    EXPECT_EQ(heard.back(), std::vector<u32>{0});
    Memos(kConfirm);
    EXPECT_EQ(heard.back(), std::vector<u32>{2});
    EXPECT_EQ(Mb().step, 2);
    EXPECT_EQ(Mb().sub_step, 0);
    EXPECT_EQ(Mb().memo_index, 10);
    EXPECT_EQ(Mb().memo_reading, 0);
    EXPECT_EQ(Mb().memo.typed, 0);
    Mb().step = 1;
    Memos(kCancel);
    EXPECT_EQ(Mb().step, 4);
    Memos();
    EXPECT_EQ(Mb().screen, 0);
    EXPECT_EQ(Mb().step, 0);

    SetUp();
    Own({32, 79});
    Mb().step = 0;
    Memos();
    EXPECT_EQ(Mb().step, 3) << "key items are no documents";
    Memos(kConfirm);
    EXPECT_EQ(Mb().step, 4);
    EXPECT_EQ(heard.back(), std::vector<u32>{2});
}

TEST_F(Documents, TheTitleDrawerStopsAtTheBreakAndKeepsEntryZeroGrey) {
    PutUnits(kTitle, {0x0041, 0x1001, 0x0042, 0x1000, 0x0043, 0x5000, 0x0044, 0xF000});
    Memo_DrawText(kTitle, 40);
    const f32 a = Width(0x41), b = Width(0x42);
    EXPECT_EQ(Glyphs(3), (std::vector<Glyph>{{0x41, 64, 40, 78, 0x808080},
                                             {0x42, 64 + a, 40, 78 + a, 0x2A2A80},
                                             {0x43, 64 + a + b, 40, 78 + a + b, 0x808080}}));
    // At most 100 units.
    UseBuffer(0);
    std::vector<u16> long_title(150, 0x41);
    long_title.push_back(0xF000);
    PutUnits(kTitle, long_title);
    Memo_DrawText(kTitle, 40);
    EXPECT_EQ(Glyphs(3).size(), 100u);
}

}  // namespace
