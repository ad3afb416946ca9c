// The character shop of the ending (see ending_shop.h).
#include "frontend/ending_shop.h"

#include <string>
#include <vector>

#include "frontend/ending.h"
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/screen_buffer.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/screen_effects.h"

namespace {

// Sells the ending's playable characters for earned points, one small state step per pass.
// End_Shop picks a handler by CostumeWork's state, then draws the sprites, the point counter and
// the prices. While the shop is open, Costume_Run picks again by sub: choosing, buying, checking
// what is left, leaving. Progress holds the real points and unlock bits, while CostumeWork holds
// what is on screen. Costume_Init must run first, because the other steps use the sprite addresses
// that it and Costume_Build store.
constexpr u32 kSeMove = 0, kSeCancel = 1, kSeConfirm = 2;
constexpr u32 kColour = 0x808080;
// Each group's own bits: entries 0-4, 5-9 and 10-11. kPageMask is cumulative instead, so page 1
// also lets the cursor reach entries 0-4.
constexpr u32 kPage0Bits = 0x1F, kPage1Bits = 0x3E0, kPage2Bits = 0xC00;
constexpr u32 kPageMask[4] = {0x1F, 0x3FF, 0xFFF, 0xFFF};
constexpr u16 kPortraitClut = 0x7D30, kCursorClut = 0x7E40, kMarkClut = 0x7E41;
constexpr u16 kCursorTpage = 5, kMarkTpage = 69;
constexpr i16 kFewEntriesY = 96, kSlideTop = 64, kSlideStep = 3;
constexpr i16 kExitX = 240, kExitY = 200;
constexpr u32 kSlotNumbers = 5, kSlotQuestion = 4;
constexpr GameFlag kFlagShop{3, 0};
constexpr u32 kTextUnits = 256;

CostumeWork& C(GuestAddr cw) noexcept { return g_ref<CostumeWork>(cw); }
// Steps back from the embedded costume member to the record around it, so cw must be the address
// of an EndingWork's costume, not of a separate CostumeWork.
EndingWork& EndOf(GuestAddr cw) noexcept { return g_ref<EndingWork>(cw - offsetof(EndingWork, costume)); }
CostumeEntry Entry(u32 k) noexcept { return g_ref<CostumeEntry>(kCostumeTable + sizeof(CostumeEntry) * k); }
ProgressBlock& Progress() noexcept { return Gs().progress; }

// A sprite record by its address; the records the shop keeps are never 0
// once built, but a full SpriteTable leaves 0, which every use skips.
SpriteRecord* Rec(GuestAddr a) noexcept { return a == 0 ? nullptr : &g_ref<SpriteRecord>(a); }

u32 PageMask(u32 page) noexcept { return kPageMask[page < 4 ? page : 3]; }

// A bit outside the mask counts as not locked. The range test comes first because a shift by 32 or
// more is undefined.
bool Locked(u32 bit, u32 mask) noexcept {
    const u32 unlock = Progress().unlock_bits;
    return bit < 32 && (mask >> bit & 1) != 0 && (unlock >> bit & 1) == 0;
}

// The first locked bit from `from` on (step +1 or -1), wrapping within bits
// 0-31; `none` when no bit of the mask is locked.
u32 FindLocked(u32 from, i32 step, u32 mask, u32 none) noexcept {
    // The mask also makes cursor - 1u valid at cursor 0: it becomes 31. With mask 0x1F and bits 0
    // and 1 owned, the search then runs down from 31 and stops at 4.
    u32 b = from & 31;
    for (u32 i = 0; i < 32; ++i) {
        if (Locked(b, mask)) return b;
        b = (b + static_cast<u32>(step)) & 31;
    }
    return none;
}

// Spr_DrawAll reads drawn, not list, so both are set and the record shows the new list from its
// first frame.
void SetList(SpriteRecord* r, GuestAddr list) noexcept {
    if (r == nullptr) return;
    r->list = list;
    r->drawn = list;
    r->list_byte5 = g_u8(list + 5);
}

// Changes only the drawn bit. The allocated bit must stay, or Spr_Alloc would hand the record out
// again.
void SetShown(SpriteRecord* r, bool on) noexcept {
    if (r == nullptr) return;
    r->flags = static_cast<u8>(on ? (r->flags | kSpriteDrawn) : (r->flags & ~kSpriteDrawn));
}

// Entry k and its portrait shown; its owned mark shown only when owned.
void ShowEntry(CostumeWork& c, u32 k) noexcept {
    // End_Shop tests bit 1 of this value before it draws the entry's price.
    c.entry[k].shown = 3;
    SetShown(Rec(c.entry[k].portrait), true);
    SetShown(Rec(c.entry[k].owned_mark), (Progress().unlock_bits >> k & 1) != 0);
}

// Copies the portrait's position rather than the table's, so the cursor also follows portraits
// that have slid. The range test guards the index into entry.
void CursorToEntry(CostumeWork& c) noexcept {
    SpriteRecord* cur = Rec(c.cursor_sprite);
    if (cur == nullptr || c.cursor >= kCostumeCount) return;
    const SpriteRecord* p = Rec(c.entry[c.cursor].portrait);
    if (p == nullptr) return;
    cur->x = p->x;
    cur->y = p->y;
}

void DrawCentred(GuestAddr text, i32 y) noexcept {
    Text_Draw(text, static_cast<u32>(Text_Left(text)), static_cast<u32>(y), static_cast<i32>(kTextUnits), kColour,
              kSlotQuestion, 0);
}

// Shares slot kSlotQuestion with the text, so the order of the calls decides which lies on top.
// Both callers draw their text first and the box last.
void DrawBox() noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{0, 80, 320, 88};
    Menu_Tile(rect, kColour, 3, kSlotQuestion);
    Scratch_Free(sizeof(GfxRect));
}

void DrawQuestion(const CostumeWork& c) noexcept {
    const u32 bytes = 2 * kTextUnits;
    const GuestAddr buf = Scratch_Alloc(bytes);
    // The name goes behind the question, then the second call takes its own output as first source
    // to add the mode text. The whole must fit in 256 units of 2 bytes.
    Msg_Concat(buf, kCostumeAskText, Entry(c.cursor % kCostumeCount).name);
    Msg_Concat(buf, buf, kCostumeModeText);
    DrawCentred(buf, 100);
    Scratch_Free(bytes);
    Menu_YesNo(100, 140, c.answer, kSlotQuestion);
    DrawBox();
}

// Hands over the scene table from its highest slot down to slot 0, at 4 bytes a slot. With no
// current screen buffer nothing is linked.
void LinkSceneTable() noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen == 0) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
    OtAddList(screen + kEndSceneListOffset, ot + 4 * (kSceneOtSlots - 1), ot);
}

}  // namespace

u32 Costume_DifficultyMask(u32 difficulty) noexcept { return PageMask(difficulty < 3 ? difficulty : 2); }

u32 End_Shop(u32 work) noexcept {
    const GuestAddr cw = work + offsetof(EndingWork, costume);
    const u8 state = C(cw).state;
    // State 3 is Costume_End, which works on EndingWork, so it gets work where the others get cw.
    // Moving it in kCostumeStates means changing this test too.
    Dispatch(kCostumeStates, 4, state, state == 3 ? work : cw, "End_Shop");
    // Comes after the handler, so a cursor move or a new owned mark shows in the same pass.
    Spr_DrawAll();
    const CostumeWork& c = C(cw);
    // Draws points_shown, which runs down after a purchase, not the balance itself.
    Menu_Number11(140, 200, 7, 0, kColour, static_cast<u32>(c.points_shown), kSlotNumbers);
    for (u32 k = 0; k < kCostumeCount; ++k) {
        if ((c.entry[k].shown & 2) == 0) continue;
        const SpriteRecord* mark = Rec(c.entry[k].owned_mark);
        const SpriteRecord* p = Rec(c.entry[k].portrait);
        // The mark takes the place of the price: once it is drawn, the price is left out. An entry
        // without a mark record still gets its price.
        if (p == nullptr || (mark != nullptr && (mark->flags & kSpriteDrawn) != 0)) continue;
        Menu_Number11(p->x, p->y + 53, 6, 0, kColour, Entry(k).price, kSlotNumbers);
    }
    LinkSceneTable();
    return 0;
}

u32 Costume_Init(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    ProgressBlock& p = Progress();
    const u32 mask = Costume_DifficultyMask(p.difficulty);
    // With everything this difficulty offers already owned, the shop is skipped: the ending moves
    // on just as Costume_End would do it, and no sprite is built.
    if ((p.unlock_bits & mask) == mask) {
        EndingWork& w = EndOf(cw);
        w.sub = 0;
        w.step = 0;
        w.state = static_cast<u8>(w.state + 1);
        return 0;
    }
    c.state = static_cast<u8>(c.state + 1);
    Game_Start(kCostumeGameMode);
    // Must come before Costume_Build, which allocates from this table.
    Spr_Clear();
    // The two characters priced 0 are given here. Costume_Build reads these bits for the page, the
    // cursor and the marks, so they must be set before it.
    p.unlock_bits = static_cast<u16>(p.unlock_bits | 3);
    Costume_Build(cw);
    // Allocated after the 24 portraits and marks. Spr_DrawAll walks the records downward, so the
    // cursor enters the draw list before them; the order of allocation sets the layering.
    c.cursor_sprite = Spr_Alloc();
    if (SpriteRecord* r = Rec(c.cursor_sprite)) {
        SetList(r, kCostumeCursorList);
        r->colour = kColour;
        r->tpage = kCursorTpage;
        r->clut = kCursorClut;
        CursorToEntry(c);
    }
    Flag_Set(kFlagShop, 1);
    Gs().plate_picture = kPictureBuffer;
    c.points_shown = p.points_earned;
    Fade_Set(0, 10, 1);
    return 0;
}

// Opens on the first group that is not fully owned, with the earlier groups still visible. With
// unlock bits 0x3F, group 0 is complete and group 1 is not: page 1, 10 entries shown, and the
// search from 5 finds bit 5 owned and puts the cursor on 6.
u32 Costume_Build(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    const u32 unlock = Progress().unlock_bits;
    u32 count = 12, start = 10;
    c.page = 2;
    if ((unlock & kPage0Bits) != kPage0Bits) {
        c.page = 0, count = 5, start = 0;
    } else if ((unlock & kPage1Bits) != kPage1Bits) {
        c.page = 1, count = 10, start = 5;
    }
    c.cursor = static_cast<u8>(FindLocked(start, 1, PageMask(c.page), c.cursor));
    for (u32 k = 0; k < kCostumeCount; ++k) {
        const CostumeEntry e = Entry(k);
        const bool shown = k < count;
        // A lone first row sits at 96; once a second row is shown, the first belongs at the
        // table's 64. Costume_Buy's step 1 makes that move when the second row opens during play.
        const i16 y = count == 5 && shown ? kFewEntriesY : e.y;
        c.entry[k].shown = shown ? 3 : 0;
        // Hidden entries get their records too, so ShowEntry later only has to set flags.
        c.entry[k].portrait = Spr_Alloc();
        c.entry[k].owned_mark = Spr_Alloc();
        if (SpriteRecord* r = Rec(c.entry[k].portrait)) {
            SetList(r, e.list);
            r->colour = kColour;
            r->x = e.x;
            r->y = y;
            // Page column in the low 4 bits, 256-line row in bit 4. Video memory 0x140, 0x100
            // gives 0x80 | (16 + 5) = 0x95; x 0x160 also divides to 5 and shares that page.
            r->tpage = static_cast<u16>(0x80 | ((e.vram_y >> 8) * 16 + e.vram_x / 64));
            // A step of 0x40 is one palette line further down, so entry 2 uses 0x7DB0.
            r->clut = static_cast<u16>(kPortraitClut + 0x40 * k);
            SetShown(r, shown);
        }
        if (SpriteRecord* r = Rec(c.entry[k].owned_mark)) {
            SetList(r, kCostumeMarkList);
            r->colour = kColour;
            r->x = e.x;
            r->y = y;
            r->tpage = kMarkTpage;
            r->clut = kMarkClut;
            SetShown(r, shown && (unlock >> k & 1) != 0);
        }
    }
    return 0;
}

u32 Costume_Run(u32 cw) noexcept {
    Dispatch(kCostumeRunStates, 4, C(cw).sub, cw, "Costume_Run");
    // After the handler, so the cursor sprite follows a new choice or a sliding row in the same
    // pass.
    CursorToEntry(C(cw));
    return 0;
}

u32 Costume_Pick(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    const u16 pressed = g_u16(kPad1Pressed);
    const u32 mask = PageMask(c.page);
    if (pressed & kPadLeft) {
        Se_Play(0, kSeMove);
        // The search starts beside the cursor and wraps, passing owned entries. If no other entry
        // is locked it comes back to the current one.
        c.cursor = static_cast<u8>(FindLocked(c.cursor - 1u, -1, mask, c.cursor));
    } else if (pressed & kPadRight) {
        Se_Play(0, kSeMove);
        c.cursor = static_cast<u8>(FindLocked(c.cursor + 1u, 1, mask, c.cursor));
    } else if (pressed & kPadDown) {
        Se_Play(0, kSeMove);
        c.sub = 3;
    } else if (pressed & kPadCancel) {
        Se_Play(0, kSeCancel);
        c.sub = 3;
    } else if (pressed & kPadConfirm) {
        Se_Play(0, kSeConfirm);
        c.sub = 1;
        // Costume_Buy starts at step 2, the question. Answer 0 buys and 1 declines, so it opens on
        // buying.
        c.buy_step = 2;
        c.answer = 0;
    }
    return 0;
}

// The steps do not run in number order: 2 asks, then leads to 3 (too few points) or 0 (counter
// runs down). Step 1, the row slide, is entered only from Costume_Check.
u32 Costume_Buy(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    ProgressBlock& p = Progress();
    const u16 pressed = g_u16(kPad1Pressed);
    const u32 k = c.cursor % kCostumeCount;
    const u32 price = Entry(k).price;
    switch (c.buy_step) {
        case 2:
            if (pressed & kPadLeft) {
                Se_Play(0, kSeMove);
                c.answer = 0;
            } else if (pressed & kPadRight) {
                Se_Play(0, kSeMove);
                c.answer = 1;
            } else if (pressed & kPadCancel) {
                Se_Play(0, kSeCancel);
                c.sub = 0;
                c.buy_step = 0;
            } else if (pressed & kPadConfirm) {
                Se_Play(0, kSeConfirm);
                if (c.answer != 0) {
                    c.sub = 0;
                    c.buy_step = 0;
                } else if (static_cast<u32>(p.points_earned) < price) {
                    c.buy_step = 3;
                } else {
                    // Cannot go below zero after the test above; a balance equal to the price is
                    // enough and leaves 0. Points and bit change at once, and only the shown
                    // counter lags behind.
                    p.points_earned = static_cast<i32>(static_cast<u32>(p.points_earned) - price);
                    p.unlock_bits = static_cast<u16>(p.unlock_bits | (1u << k));
                    SetShown(Rec(c.entry[k].owned_mark), true);
                    c.sub = 1;
                    c.buy_step = 0;
                }
            }
            // Tested again because the input above may have left the question; it is then not
            // drawn for one pass too many.
            if (c.sub == 1 && c.buy_step == 2) DrawQuestion(c);
            break;
        case 3:
            DrawCentred(kCostumePoorText, 120);
            DrawBox();
            if (pressed & (kPadConfirm | kPadCancel)) {
                c.sub = 0;
                c.buy_step = 0;
            }
            break;
        case 0:
            // A price of 150000 takes 10000 off for 15 passes. 100000 / 15 rounds down to 6666,
            // which leaves 10 after 15 passes, so a 16th overshoots and the clamp below sets the
            // exact balance.
            c.points_shown = static_cast<i32>(static_cast<u32>(c.points_shown) - price / 15);
            if (p.points_earned >= c.points_shown) {
                c.points_shown = p.points_earned;
                c.sub = 2;
                c.buy_step = 0;
            }
            break;
        case 1: {
            // The first portrait stands for the whole row. From 96 in steps of 3 it passes 64 on
            // the 11th pass and stops at 63. The second test reads the same record, so it sees the
            // y just changed.
            const SpriteRecord* first = Rec(c.entry[0].portrait);
            if (first != nullptr && first->y > kSlideTop) {
                for (u32 e = 0; e < 5; ++e)
                    for (GuestAddr a : {c.entry[e].portrait, c.entry[e].owned_mark})
                        if (SpriteRecord* r = Rec(a)) r->y = static_cast<i16>(r->y - kSlideStep);
            }
            if (first == nullptr || first->y <= kSlideTop) {
                c.sub = 0;
                c.buy_step = 0;
            }
            break;
        }
        default:
            c.sub = 0;
            c.buy_step = 0;
            break;
    }
    return 0;
}

// Runs after each purchase. While the current page still has something locked, the cursor moves on
// to it; when a page is complete, the next one opens, or the shop closes if the difficulty does
// not offer it.
u32 Costume_Check(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    const u32 unlock = Progress().unlock_bits;
    const u8 difficulty = Progress().difficulty;
    u32 mask;
    if ((unlock & kPage0Bits) != kPage0Bits) {
        if (c.page != 0) {
            // sub stays 2, so this step runs again next pass with the page now matching.
            c.page = 0;
            return 0;
        }
        mask = 0x1F;
    } else if ((unlock & kPage1Bits) != kPage1Bits) {
        if (c.page != 1) {
            // Set even when the difficulty ends the shop here: Costume_Exit compares page with
            // difficulty, and a page beyond it keeps Up from going back.
            c.page = 1;
            if (difficulty == 0) {
                c.sub = 3;
            } else {
                c.sub = 1;
                // Slides the first row up to make room, and only then does the slide step return
                // to Costume_Pick.
                c.buy_step = 1;
                c.cursor = 5;
                for (u32 k = 5; k < 10; ++k) ShowEntry(c, k);
            }
            return 0;
        }
        mask = 0x3FF;
    } else if ((unlock & kPage2Bits) != kPage2Bits) {
        if (c.page != 2) {
            c.page = 2;
            if (difficulty == 1) {
                c.sub = 3;
            } else {
                c.sub = 0;
                c.cursor = 10;
                for (u32 k = 10; k < 12; ++k) ShowEntry(c, k);
            }
            return 0;
        }
        mask = 0xFFF;
    } else {
        // Everything is owned: nothing is left to pick.
        c.page = 3;
        // Page 3 is also above difficulties 0-2, so Costume_Exit will not go back to an empty
        // choice.
        c.sub = 3;
        return 0;
    }
    c.sub = 0;
    // Buying entry 4 with 0 and 1 owned searches from 5, wraps past 31 and lands on 2.
    c.cursor = static_cast<u8>(FindLocked(c.cursor + 1u, 1, mask, c.cursor));
    return 0;
}

u32 Costume_Done(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    c.state = static_cast<u8>(c.state + 1);
    // Costume_Exit uses sub as its own first-pass marker, so it must start at 0.
    c.sub = 0;
    return 0;
}

u32 Costume_Exit(u32 cw) noexcept {
    CostumeWork& c = C(cw);
    SpriteRecord* cur = Rec(c.cursor_sprite);
    // The first pass only turns the shop's cursor record into the exit sprite; the pad is read
    // from the next pass on.
    if (c.sub == 0) {
        SetList(cur, kCostumeExitList);
        if (cur != nullptr) {
            cur->x = kExitX;
            cur->y = kExitY;
        }
        c.sub = 1;
        return 0;
    }
    const u16 pressed = g_u16(kPad1Pressed);
    // Back to Costume_Run with sub 0, which is Costume_Pick. Refused when the page is beyond the
    // difficulty, such as page 1 at difficulty 0, since nothing on offer is left to buy.
    if ((pressed & kPadUp) && !(Progress().difficulty < c.page)) {
        c.sub = 0;
        c.state = static_cast<u8>(c.state - 1);
        SetList(cur, kCostumeCursorList);
        CursorToEntry(c);
    } else if (pressed & (kPadConfirm | kPadPause)) {
        Se_Play(0, kSeCancel);
        c.state = static_cast<u8>(c.state + 1);
        Fade_Set(1, 10, 1);
    }
    return 0;
}

u32 Costume_End(u32 work) noexcept {
    // Holds the ending on this step until the fade started by Costume_Exit is over.
    if (Flag_Check(kFlagFadeRunning)) return 0;
    EndingWork& w = g_ref<EndingWork>(work);
    w.state = static_cast<u8>(w.state + 1);
    w.step = 0;
    w.sub = 0;
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_ending_shop, VSN_ROUTINE(End_Shop), VSN_ROUTINE(Costume_Build), VSN_ROUTINE(Costume_Init),
                  VSN_ROUTINE(Costume_Run), VSN_ROUTINE(Costume_Exit), VSN_ROUTINE(Costume_End),
                  VSN_ROUTINE(Costume_Pick), VSN_ROUTINE(Costume_Buy), VSN_ROUTINE(Costume_Check),
                  VSN_ROUTINE(Costume_Done));

GuestAddr PoolText(ImageBuilder& b, std::string_view s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    // The length is given explicitly because 16-bit units may contain zero bytes, which would end
    // a plain C string early.
    std::string bytes(reinterpret_cast<const char*>(u.data()), 2 * u.size());
    return b.pool_string(bytes);
}

VSN_IMAGE_TABLES(frontend_ending_shop) {
    struct Row {
        i16 x, y;
        u16 vx, vy;
        u32 price;
        const char* name;  // nullptr: a story character's name, not given
        GuestAddr fixed;
    };
    // The row index is the unlock bit, so reordering rows changes what existing unlock bits mean.
    const Row rows[kCostumeCount] = {
        {32, 64, 0x140, 0x100, 0, nullptr, kCostumeNameStory1},
        {84, 64, 0x160, 0x100, 0, nullptr, kCostumeNameStory1},
        {136, 64, 0x140, 0x140, 100000, nullptr, kCostumeNameStory1},
        {188, 64, 0x160, 0x140, 100000, nullptr, kCostumeNameStory2},
        {240, 64, 0x140, 0x180, 120000, nullptr, kCostumeNameStory3},
        {32, 128, 0x160, 0x180, 150000, "Oviraptor", 0},
        {84, 128, 0x140, 0x1C0, 150000, "Velociraptor", 0},
        {136, 128, 0x160, 0x1C0, 160000, "Inostrancevia", 0},
        {188, 128, 0x180, 0x100, 180000, "Allosaurus", 0},
        {240, 128, 0x1A0, 0x100, 180000, "Tyrannosaurus Rex", 0},
        {100, 96, 0x180, 0x140, 200000, "Triceratops", 0},
        {172, 96, 0x1A0, 0x140, 250000, "Compsognathus", 0},
    };
    for (u32 k = 0; k < kCostumeCount; ++k) {
        const Row& r = rows[k];
        CostumeEntry e{};
        // One 8-byte frame per list: entry 9 has 0x600050. The last two are swapped, with entry 10
        // at 0x600060 and entry 11 at 0x600058.
        e.list = k < 10 ? 0x600008 + 8 * k : (k == 10 ? 0x600060 : 0x600058);
        e.list2 = 0;  // not given
        e.x = r.x;
        e.y = r.y;
        e.vram_x = r.vx;
        e.vram_y = r.vy;
        e.price = r.price;
        e.name = r.name != nullptr ? PoolText(b, r.name) : r.fixed;
        b.bytes(kCostumeTable + sizeof(CostumeEntry) * k, &e, sizeof e);
    }
    // The position in this list is the value of sub, which the handlers set as plain numbers, so
    // the order must stay Pick 0, Buy 1, Check 2, Done 3.
    b.ids(kCostumeRunStates, {rid::Costume_Pick, rid::Costume_Buy, rid::Costume_Check, rid::Costume_Done});
    b.ids(kCostumeStates, {rid::Costume_Init, rid::Costume_Run, rid::Costume_Exit, rid::Costume_End});
    // The story names, the question, the mode and the not-enough-points texts
    // are not given: each is an empty text.
    for (GuestAddr a : {kCostumeNameStory1, kCostumeNameStory2, kCostumeNameStory3, kCostumeAskText, kCostumeModeText,
                        kCostumePoorText})
        b.halves(a, {kGameTextEndUnit});
}

}  // namespace
