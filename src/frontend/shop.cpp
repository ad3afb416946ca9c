// The shop task, its opening question, menu and leaving, the prices and the
// new-goods notices, the common frame, and the shop's tables and texts in the
// data image (see shop.h).
#include "frontend/shop.h"
#include "frontend/shop_kit.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "frontend/save_screens.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "sound/sound_effects.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "world/game_over.h"
#include "world/game_text.h"
#include "world/room_load.h"
#include "world/screen_effects.h"

using namespace shop_kit;

namespace {

// The shop draws into the scene's ordering table, and Shop_Task links that table into the current
// screen buffer once per pass, after the state routine has finished drawing.
constexpr u32 kScreenEntryOffset = 0x78;  // the screen-list entry the shop draws into
constexpr u32 kSeOpen = 6, kSeClose = 7;
constexpr u32 kDark = 0x303030;
// Shop_Frame moves the answer panels by 4 per call, so a full slide between 0 and 64 takes 16
// calls.
constexpr i16 kSlideOut = 64, kSlideStep = 4;
constexpr u32 kProjection = 192;

ProgressBlock& Progress() noexcept { return Gs().progress; }

// Splices the scene table of the current buffer index into the screen's list, passing its last
// slot first and its first slot as the end. Slots are 4 bytes, hence 4 * (count - 1) for the last
// one. With no current screen buffer nothing is linked.
void LinkSceneTable() noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen == 0) return;
    const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
    OtAddList(screen + kScreenEntryOffset, ot + 4 * (kSceneOtSlots - 1), ot);
}

// The opening question and the menu run at 30 frames per second, under a
// darkened tint.
void QuestionTint() noexcept {
    // Shop_Task puts this word back to 0 at the top of each pass, so a state that wants the
    // divider of 2 has to call QuestionTint on every pass it draws.
    g_set_u32(kFrameDividerWord, 2);
    GameState& gs = Gs();
    gs.tint[0] = gs.tint[1] = gs.tint[2] = 160;
    gs.tint_extra[0] = gs.tint_extra[1] = 0;
}

// Text_Left works out the starting x from the text itself, so callers give only the height and the
// colour.
void DrawCentred(GuestAddr text, u32 y, u32 colour) noexcept {
    Text_Draw(text, static_cast<u32>(Text_Left(text)), y, 256, colour, 10, 0);
}

// The mask keeps the index inside the two-word table: answer 0 picks the shopping text, answer 1
// the saving text.
void DrawAnswer(const ShopWork& w) noexcept { DrawCentred(g_u32(kShopAskTexts + 4 * (w.ask_answer & 1)), 160, kGrey); }

// In the order of menu_cursor, which is also the order of the states from kShopAtWeapons to
// kShopAtFiles; Shop_Menu relies on both when it draws and when it opens a sub-shop.
constexpr GuestAddr kMenuTexts[4] = {kShopTextMenuWeapon, kShopTextMenuRecovery, kShopTextMenuAmmo,
                                     kShopTextMenuSupport};

// The base price of a current price word.
u32 Base32(GuestAddr a) noexcept { return g_u32(a + kShopBaseOffset); }
u16 Base16(GuestAddr a) noexcept { return g_u16(a + kShopBaseOffset); }

}  // namespace

// ---- the task ----

u32 Shop_Task(u32) noexcept {
    // One-time set-up, then an endless loop. The return at the end is never reached: the task ends
    // through Task_Change, either in Shop_SaveAsk (to the save screen) or in Shop_Leave (back to
    // the game).
    Flag_Set(kFlagPauseRequest, 0);
    Flag_Set(kFlagPlateDrawn, 0);
    // Clearing the block also sets the state to 0, kShopAtInit, so the first pass runs Shop_Init.
    // It drops everything the shop kept there, including the cursors and the notices.
    g_fill(kShopWork, 0, sizeof(ShopWork));
    Flag_Set(kFlagShopRequest, 0);
    // Forced on while the shop runs; Shop_Leave puts the player's option setting back.
    Flag_Set(kFlagFlashesOff, 1);
    Lights_Unmark();
    g_ref<MenuBlock>(kMenuBlock).points = Progress().points;
    Shake_Off();
    SetGeomScreen(kProjection);
    GameState& gs = Gs();
    // A zero mark means a fresh visit. The mark is set just below, so if the task is entered again
    // while it still stands, the music is not ducked a second time, the opening sound stays silent
    // and the prices are kept. Snd_Duck is paired with the Snd_Unduck in Shop_Leave.
    if (gs.screen_data_mark == 0) {
        Snd_Duck();
        Se_Play(0, kSeOpen);
        Shop_Prices();
    }
    gs.screen_data_mark = 1;
    for (;;) {
        // Reset before the dispatch, so that the state routine can still choose a slower rate for
        // this pass.
        g_set_u32(kFrameDividerWord, 0);
        Card_Back();
        Card_Ring1();
        Card_Ring2();
        // kShopAtLeave is the last state, so the count is 7 + 1 = 8 entries. The state routine
        // must run before LinkSceneTable, and the sleep comes last so that each pass hands over a
        // complete picture.
        Dispatch(kShopStates, kShopAtLeave + 1u, W(kShopWork).state, kShopWork, "Shop_Task");
        LinkSceneTable();
        Task_Sleep(1);
    }
    return 0;
}

// ---- prices and notices ----

void Shop_Prices() noexcept {
    // Each current price is computed from its base copy, never from the previous current price, so
    // running this again cannot halve or double a price twice.
    const u8 difficulty = Progress().difficulty;
    for (u32 id = 0; id < kShopPricedWeapons; ++id) {
        const GuestAddr a = kShopWeaponPrices + sizeof(ShopWeaponEntry) * id;
        u32 p = Base32(a);
        // The no-sale mark must come through unchanged, because scaling it would turn it into an
        // ordinary price. Other weapons cost half at difficulty 0 and double at difficulty 2: a
        // base of 50000 becomes 25000 or 100000.
        if (p != kShopNoSale) {
            if (difficulty == 0) p >>= 1;
            if (difficulty == 2) p <<= 1;
        }
        g_set_u32(a, p);
    }
    // Walks the entries up to the extra one, which has its own rule below. Only items 26 to 29 are
    // halved, and only at difficulty 0 (100 becomes 50); difficulty 2 does not raise these prices.
    for (GuestAddr a = kShopRecovery; a < kShopRecoveryExtra; a += sizeof(ShopGoodsEntry)) {
        const GuestAddr price = a + offsetof(ShopGoodsEntry, price);
        const u16 p = Base16(price);
        const u16 item = g_u16(a + offsetof(ShopGoodsEntry, item));
        const bool halved = difficulty == 0 && item >= 26 && item <= 29;
        g_set_u16(price, halved ? static_cast<u16>(p >> 1) : p);
    }
    const GuestAddr extra = kShopRecoveryExtra + offsetof(ShopGoodsEntry, price);
    // The extra recovery item is not scaled: it costs a fixed 10000 at difficulty 2 and its base
    // price, 3000, otherwise.
    g_set_u16(extra, difficulty == 2 ? 10000 : Base16(extra));
    for (u32 id = 0; id < kShopPricedWeapons; ++id) {
        const GuestAddr a = kShopAmmo + sizeof(ShopAmmoEntry) * id;
        const u32 unit = Base32(a);
        // The unit price decides for the whole row, so the unit price and the three cart prices
        // are halved together or not at all. For id 1 at difficulty 0, 10 becomes 5 and 2500,
        // 4000, 7000 become 1250, 2000, 3500. Odd prices round down: id 2's unit price of 5
        // becomes 2.
        const bool halved = difficulty == 0 && unit != kShopNoSale;
        g_set_u32(a, halved ? unit >> 1 : unit);
        for (u32 k = 0; k < 3; ++k) {
            const GuestAddr c = a + offsetof(ShopAmmoEntry, cart_prices) + 4 * k;
            g_set_u32(c, halved ? Base32(c) >> 1 : Base32(c));
        }
    }
    // The list ends at the first entry whose leading field is 0, tested here in the base copy.
    // Special items are halved at difficulty 0 and keep their base price otherwise.
    for (GuestAddr a = kShopSpecials; g_i16(a + kShopBaseOffset) != 0; a += sizeof(ShopGoodsEntry)) {
        const GuestAddr price = a + offsetof(ShopGoodsEntry, price);
        g_set_u16(price, difficulty == 0 ? static_cast<u16>(Base16(price) >> 1) : Base16(price));
    }
}

// Builds one bit mask of weapons on offer per character and a count of special items still to be
// bought, compares them with the four stored words, then stores the new values. Because it stores
// what it found, a second call with nothing changed clears both notices.
void Shop_Check(GuestAddr work) noexcept {
    ShopWork& w = W(work);
    GameState& gs = Gs();
    const u8 difficulty = gs.progress.difficulty;
    u32 mask[3] = {0, 0, 0}, shared = 0;
    for (GuestAddr a = kShopWeaponOffers; g_i16(a) != 0; a += sizeof(ShopGoodsEntry)) {
        const ShopGoodsEntry e = g_ref<ShopGoodsEntry>(a);
        // At difficulty 0 item 6 is left out of the masks, so it can never raise the new-weapon
        // notice there.
        if (difficulty == 0 && e.item == 6) continue;
        if (Flag_Check(kFlagGroupStory, e.story) == 0) continue;
        const u16 flags = ItemInfo_Get(e.item).flags;
        // One bit per item number, for example item 4 gives 0x10. The offers run from item 3 to
        // item 22, so no two of them share a bit in the 32-bit word.
        const u32 bit = 1u << (e.item & 31);
        for (u32 c = 0; c < 3; ++c)
            if (flags & (1u << c)) mask[c] |= bit;
        // Weapons whose flags name both character 0 and character 1 are collected separately, for
        // the other character's word below.
        if ((flags & 3) == 3) shared |= bit;
    }
    const GuestAddr goods = VSN_GS_ADDR(shop_new_goods);
    u32 words[4];
    for (u32 k = 0; k < 4; ++k) words[k] = g_u32(goods + 4 * k);
    // Only the current character's word is compared and replaced. For characters 0 and 1 the
    // shared weapons are also added to the other one's word, so a weapon already announced to one
    // is not announced again to the other. Any difference counts as new, and character 2 shares
    // nothing.
    switch (gs.progress.character) {
        case 0:
            w.new_weapons = words[0] != mask[0];
            words[0] = mask[0];
            words[1] |= shared;
            break;
        case 1:
            w.new_weapons = words[1] != mask[1];
            words[1] = mask[1];
            words[0] |= shared;
            break;
        case 2:
            w.new_weapons = words[2] != mask[2];
            words[2] = mask[2];
            break;
        default: break;
    }
    u32 count = 0;
    for (GuestAddr a = kShopSpecials; g_i16(a) != 0; a += sizeof(ShopGoodsEntry)) {
        const ShopGoodsEntry e = g_ref<ShopGoodsEntry>(a);
        // A special item counts while its story flag is set and its item flag is still clear, so
        // buying one lowers the count.
        if (Flag_Check(kFlagGroupStory, e.story) != 0 && Flag_Check(kFlagGroupItems, e.item) == 0) ++count;
    }
    // The notice needs a rise over the stored count. With 2 stored, a purchase gives 1, which is
    // stored without a notice; the next item to open gives 2 and raises it.
    w.new_files = words[3] < count;
    words[3] = count;
    for (u32 k = 0; k < 4; ++k) g_set_u32(goods + 4 * k, words[k]);
}

// ---- the opening question, the menu, leaving ----

u32 Shop_Init(u32 work) noexcept {
    // Nothing is drawn by this state, so its pass shows only the background and the rings.
    Shop_SetState(work, kShopAtSaveAsk);
    W(work).ask_answer = 0;
    return 0;
}

u32 Shop_SaveAsk(u32 work) noexcept {
    ShopWork& w = W(work);
    // One key acts per pass: up or down comes before cancel, and cancel before confirm.
    const u16 p = Pressed();
    if (p & (kPadUp | kPadDown)) {
        Se_Play(0, kSeMove);
        // With two answers, up and down both simply flip between 0 and 1.
        w.ask_answer ^= 1;
    } else if (p & kPadCancel) {
        // No sound is played here, because Shop_Leave plays the closing sound when it runs on the
        // next pass.
        Shop_SetState(work, kShopAtLeave);
    } else if (p & kPadConfirm) {
        Se_Play(0, kSeConfirm);
        if (w.ask_answer == 1) {
            // The save screen takes the task over: this pass's picture is
            // finished and linked here, since the loop's link never comes.
            Shop_Frame(work);
            DrawAnswer(w);
            QuestionTint();
            DrawSync(0);
            LinkSceneTable();
            // All four pad words of this pass are cleared so that the confirm press which chose
            // saving is not read again by the save screen.
            for (GuestAddr pad : {kPad1PressedOn, kPad1HeldOn, kPad1Held, kPad1Pressed}) g_set_u16(pad, 0);
            Task_Change(rid::Save_Task);
            return 0;
        }
        // The notices are worked out on each entry from the question into the menu, before the
        // menu first draws them. Leaving to the question and coming back therefore usually finds
        // nothing new.
        Shop_Check(work);
        Shop_SetState(work, kShopAtMenu);
        w.menu_cursor = 0;
    }
    // Drawn after the key handling, so Shop_Frame already sees a changed state and the panels
    // start to slide on this same pass.
    Shop_Frame(work);
    DrawAnswer(w);
    QuestionTint();
    DrawSync(0);
    return 0;
}

u32 Shop_Menu(u32 work) noexcept {
    ShopWork& w = W(work);
    const u16 p = Pressed();
    if (p & kPadUp) {
        Se_Play(0, kSeMove);
        // The cursor wraps at both ends: up from 0 goes to 3, and down from 3 goes to 0.
        w.menu_cursor = w.menu_cursor == 0 ? 3 : static_cast<u8>(w.menu_cursor - 1);
    } else if (p & kPadDown) {
        Se_Play(0, kSeMove);
        w.menu_cursor = w.menu_cursor >= 3 ? 0 : static_cast<u8>(w.menu_cursor + 1);
    } else if (p & kPadCancel) {
        Se_Play(0, kSeCancel);
        Shop_SetState(work, kShopAtSaveAsk);
    } else if (p & kPadConfirm) {
        // Puts the panels fully out at once, even if they were still sliding. Shop_Frame below
        // already sees the sub-shop's state and holds them at 64.
        w.slide = kSlideOut;
        Se_Play(0, kSeConfirm);
        // The angle, answer and cursor start from zero for whichever sub-shop opens, so nothing
        // carries over from the one visited before.
        w.angle = 0;
        w.answer = 0;
        w.cursor = 0;
        // The sub-shop states follow the menu in its own order: cursor 2 gives 3 + 2 = 5,
        // kShopAtAmmo.
        Shop_SetState(work, kShopAtWeapons + (w.menu_cursor & 3u));
    }
    Shop_Frame(work);
    static constexpr GuestAddr kCaptions[3] = {0x65F540, 0x65F548, 0x65F550};
    const u32 cursor = w.menu_cursor & 3;
    // The first three captions stand at y 70, 90 and 110. The fourth follows at 130 in its own
    // call, since it needs its own page argument.
    for (u32 k = 0; k < 3; ++k)
        Frames(kCaptions[k], 180, static_cast<i32>(70 + 20 * k), k == cursor ? kGrey : kDark, 15);
    Frames(0x65FC70, 180, 130, cursor == 3 ? kGrey : kDark, 15, kPageCaption);
    // The notice shows only while the cursor is on the entry it concerns: weapons for entry 0,
    // special items for entry 3.
    if ((cursor == 0 && w.new_weapons != 0) || (cursor == 3 && w.new_files != 0))
        DrawCentred(kShopTextNewItem, 180, Color_Pulse(0x4040B0, 0x202060, 4));
    DrawCentred(kMenuTexts[cursor], 160, kGrey);
    QuestionTint();
    return 0;
}

u32 Shop_Leave(u32) noexcept {
    GameState& gs = Gs();
    // Runs only when a reload was requested. The loaded-file mark is cleared before Stage_Load,
    // which gets the low byte of the weapon word first and the high byte second: 0x0304 gives
    // Stage_Load(4, 3).
    if (gs.reload_weapons != 0) {
        gs.loaded_weapon_file = 0;
        const u16 word = gs.progress.weapon_word;
        Stage_Load(word & 0xFF, word >> 8);
    }
    gs.reload_weapons = 0;
    Flag_Set(kFlagFlashesOff, gs.option_settings.flashes_off);
    Se_Play(0, kSeClose);
    Snd_Unduck();
    Task_Change(rid::Game_Resume);
    return 0;
}

// ---- the frame ----

void Shop_Frame(GuestAddr work) noexcept {
    ShopWork& w = W(work);
    // The panels belong to the question and to leaving; in the other states they slide away. Both
    // directions clamp, so slide stays within 0 to 64 once it has reached that range.
    const bool shown = w.state == kShopAtSaveAsk || w.state == kShopAtLeave;
    if (shown) w.slide = static_cast<i16>(w.slide > kSlideStep ? w.slide - kSlideStep : 0);
    else w.slide = static_cast<i16>(w.slide < kSlideOut - kSlideStep ? w.slide + kSlideStep : kSlideOut);
    // x runs from 132 when fully shown to 68 when fully out.
    const i32 x = 132 - w.slide;
    Frames(0x65F538, x, 80, w.ask_answer == 0 ? kGrey : kDark, 15);
    Frames(0x65F530, x, 112, w.ask_answer == 1 ? kGrey : kDark, 15);
    Frames(kFramesB, 160, 32, Color_Pulse(kGrey, 0x404040, 5), 15);
    // The pulse's second colour lacks the top bit of the first, so the semi-transparency bit is
    // set again after the pulse to hold through the whole cycle.
    const u32 ornament = Color_Pulse(0x8020C0C0, 0x106060, 5) | kMenuSemi;
    Frames(0x65F520, 80, 24, ornament, 10);
    Frames(0x65F528, 240, 24, ornament, 10);
    Shop_Title(work);
}

void Shop_Title(GuestAddr work) noexcept {
    // Room for two 16-bit units: the glyph and the end unit that stops the text. The size given to
    // Scratch_Free must match this one, and the text is not used after the free.
    const GuestAddr glyph = Scratch_Alloc(4);
    g_set_u16(glyph, 27);
    g_set_u16(glyph + 2, kGameTextEndUnit);
    Text_Draw(glyph, 132, 214, 2, 0x404040, 2, 0);
    Scratch_Free(4);
    const u8 s = W(work).state;
    // The menu and the four sub-shops, states 2 to 6, show one footer picture; the remaining
    // states show the other.
    Frames(s >= kShopAtMenu && s <= kShopAtFiles ? 0x65F580 : 0x65F578, 152, 214, 0x8068C040, 2);
}

namespace {
// The start colours brighten from the first chevron to the third, and all three pulse toward the
// same dark end colour.
constexpr u32 kArrowFrom[3] = {0x80002060, 0x80004080, 0x800060A0};
constexpr u32 kArrowTo = 0x80000840;
}  // namespace

// x is the left end: the chevrons step right from it by 0, 4 and 7, so the outermost one is the
// dimmest.
void Shop_ArrowsL(i32 x, i32 y) noexcept {
    static constexpr GuestAddr kLists[3] = {0x65FBE0, 0x65FBE8, 0x65FBF0};
    static constexpr i32 kDx[3] = {0, 4, 7};
    for (u32 k = 0; k < 3; ++k)
        Frames(kLists[k], x + kDx[k], y, Color_Pulse(kArrowFrom[k], kArrowTo, 4) | kMenuSemi, 2);
}

// The mirror of Shop_ArrowsL: x is the right end, and the same steps plus 8 are taken off it, so
// the dimmest chevron is again the outermost.
void Shop_ArrowsR(i32 x, i32 y) noexcept {
    static constexpr GuestAddr kLists[3] = {0x65FBF8, 0x65FC00, 0x65FC08};
    static constexpr i32 kDx[3] = {8, 12, 15};
    for (u32 k = 0; k < 3; ++k)
        Frames(kLists[k], x - kDx[k], y, Color_Pulse(kArrowFrom[k], kArrowTo, 4) | kMenuSemi, 2);
}

// ---- tables and texts ----

namespace {

VSN_ROUTINE_TABLE(frontend_shop, VSN_ROUTINE(Shop_Task), VSN_ROUTINE(Shop_Init), VSN_ROUTINE(Shop_SaveAsk),
                  VSN_ROUTINE(Shop_Menu), VSN_ROUTINE(Shop_Weapons), VSN_ROUTINE(Shop_Items), VSN_ROUTINE(Shop_Files),
                  VSN_ROUTINE(Shop_Leave));

struct Goods {
    u16 item, story, price;
};
struct WeaponRow {
    u32 price;
    i16 ammo, capacity;
};
struct AmmoRow {
    u32 id, unit;
    GuestAddr picture;
    u32 caps[3], prices[3];
};

void PutGoods(std::vector<u8>& t, u32 at, const Goods& g) {
    // The leading 1 marks the entry as used. Shop_Prices and Shop_Check stop at an entry where
    // this field is 0.
    const ShopGoodsEntry e{1, g.item, g.story, g.price};
    std::memcpy(t.data() + at, &e, sizeof e);
}

// The five tables of the base prices, laid out once for both copies.
std::vector<u8> PriceTables() {
    // Bytes that no entry fills stay 0, which is what ends the lists walked up to a zero leading
    // field.
    std::vector<u8> t(kShopPriceBytes, 0);
    // These entries only say which weapon is offered and from which story flag on. Their price is
    // 0 because weapon prices sit in a table of their own, indexed by weapon id.
    static constexpr Goods kOffers[] = {{4, 1, 0},  {19, 116, 0}, {5, 116, 0}, {6, 10, 0},  {7, 18, 0},
                                        {8, 18, 0}, {11, 20, 0},  {9, 22, 0},  {22, 22, 0}, {3, 23, 0}};
    for (u32 k = 0; k < std::size(kOffers); ++k) PutGoods(t, kShopWeaponOffers - kShopPrices + 8 * k, kOffers[k]);

    WeaponRow rows[kShopPricedWeapons];
    // Every id first gets filler values, then the listed ones are replaced. The index is the
    // weapon id, so kShopPricedWeapons has to stay above 21, the highest id set here.
    for (WeaponRow& r : rows) r = {999999, 9999, 9999};
    rows[3] = {50000, 20, 20};
    rows[4] = {18000, 50, 50};
    rows[5] = {8000, 300, 300};
    rows[6] = {12000, 1000, 1000};
    rows[7] = {35000, 300, 300};
    rows[8] = {50000, 20, 20};
    rows[9] = {38000, 50, 50};
    rows[11] = {20000, 30, 30};
    rows[18] = {5000, 30, 30};
    rows[19] = {12000, 20, 20};
    rows[21] = {12000, 20, 20};
    for (u32 id = 0; id < kShopPricedWeapons; ++id) {
        const ShopWeaponEntry e{rows[id].price, rows[id].ammo, rows[id].capacity};
        std::memcpy(t.data() + kShopWeaponPrices - kShopPrices + 8 * id, &e, sizeof e);
    }

    static constexpr Goods kRecovery[] = {{26, 0, 100}, {27, 0, 300}, {28, 0, 800}, {29, 0, 1000}};
    for (u32 k = 0; k < std::size(kRecovery); ++k) PutGoods(t, kShopRecovery - kShopPrices + 8 * k, kRecovery[k]);
    PutGoods(t, kShopRecoveryExtra - kShopPrices, {30, 0, 3000});

    for (u32 id = 0; id < kShopPricedWeapons; ++id) {
        // As with the weapons, every id gets a filler row first, so an id without a row in kAmmo
        // still holds defined values.
        const ShopAmmoEntry none{9999, 0, {9999, 9999, 9999}, {9999, 9999, 9999}};
        std::memcpy(t.data() + kShopAmmo - kShopPrices + 32 * id, &none, sizeof none);
    }
    static constexpr AmmoRow kAmmo[] = {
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
    for (const AmmoRow& r : kAmmo) {
        const ShopAmmoEntry e{r.unit,
                              r.picture,
                              {r.caps[0], r.caps[1], r.caps[2]},
                              {r.prices[0], r.prices[1], r.prices[2]}};
        // Rows are placed by weapon id, not by their position in the list: id 7 lands at byte 224.
        // The stride of 32 must equal sizeof(ShopAmmoEntry), which Shop_Prices uses to walk the
        // same table.
        std::memcpy(t.data() + kShopAmmo - kShopPrices + 32 * r.id, &e, sizeof e);
    }

    static constexpr Goods kSpecials[] = {{57, 8, 20000},  {52, 8, 20000},  {55, 12, 15000},
                                          {56, 18, 15000}, {51, 22, 35000}, {54, 30, 40000}};
    for (u32 k = 0; k < std::size(kSpecials); ++k) PutGoods(t, kShopSpecials - kShopPrices + 8 * k, kSpecials[k]);
    return t;
}

// A shop text: ASCII letters, '?' and '/' as units, a blank and an
// apostrophe as 0x0000, '\n' the line break 0x4000, then the end unit.
std::vector<u8> ShopText(std::string_view s) {
    std::vector<u8> t;
    auto unit = [&](u16 u) {
        // Units are stored low byte first, so 'A' becomes 0x41, 0x00.
        t.push_back(static_cast<u8>(u));
        t.push_back(static_cast<u8>(u >> 8));
    };
    for (char c : s) {
        if (c == ' ' || c == '\'') unit(0);
        else if (c == '\n') unit(0x4000);
        else unit(static_cast<u16>(static_cast<u8>(c)));
    }
    unit(kGameTextEndUnit);
    return t;
}

VSN_IMAGE_TABLES(frontend_shop) {
    // One chunk from the weapons' state table to the opening question's texts.
    constexpr GuestAddr kFirst = kShopWeaponStates, kEnd = kShopAskTexts + 8;
    // Starts as zeros, so any gap between the tables is written to the image as zeros too.
    std::vector<u8> c(kEnd - kFirst, 0);
    // Nothing here checks the address: it must lie between kFirst and kEnd - 4, or the copy runs
    // outside the chunk.
    auto word = [&](GuestAddr a, u32 v) { std::memcpy(c.data() + (a - kFirst), &v, 4); };
    // A state table: its ids, declared as a table of routine ids.
    auto ids = [&](GuestAddr a, std::initializer_list<u32> list) {
        b.id_fields(a, static_cast<u32>(list.size()), 4);
        for (u32 id : list) word(a, id), a += 4;
    };
    // The order must follow the WeaponShopState enum, since the sub-state is the index into this
    // table. The same holds for the other sub-shops' tables, which all end with the shared
    // WS_Back.
    ids(kShopWeaponStates, {rid::WS_Init, rid::WS_Browse, rid::WS_Confirm, rid::WS_Bought, rid::WS_NoPoints,
                            rid::WS_SoldOut, rid::WS_NotYours, rid::WS_Back});
    ids(kShopItemStates,
        {rid::IS_Init, rid::IS_Browse, rid::IS_Confirm, rid::IS_Bought, rid::IS_Full, rid::IS_NoPoints, rid::WS_Back});
    // Six bytes: the five characters and the closing zero.
    std::memcpy(c.data() + (kShopCountFormat - kFirst), "%d/%d", 6);
    ids(kShopAmmoStates,
        {rid::AS_Init, rid::AS_Browse, rid::AS_Choice, rid::AS_Count, rid::AS_Confirm, rid::AS_Buying, rid::AS_UpChoose,
         rid::AS_UpConfirm, rid::AS_Upgrading, rid::AS_UpNoPoints, rid::AS_NoWeapons, rid::AS_UpMax, rid::WS_Back});
    ids(kShopFileStates, {rid::FS_Init, rid::FS_Browse, rid::FS_Confirm, rid::FS_Bought, rid::FS_NoPoints,
                          rid::FS_SoldOut, rid::WS_Back});
    const std::vector<u8> prices = PriceTables();
    // The same bytes go to the current tables and to the base copy kShopBaseOffset further on.
    // Shop_Prices rewrites only the current one, so the base must keep an identical layout.
    std::memcpy(c.data() + (kShopPrices - kFirst), prices.data(), kShopPriceBytes);
    std::memcpy(c.data() + (kShopPrices + kShopBaseOffset - kFirst), prices.data(), kShopPriceBytes);
    // In the order of ShopState, because Shop_Task uses the state directly as the index.
    ids(kShopStates, {rid::Shop_Init, rid::Shop_SaveAsk, rid::Shop_Menu, rid::Shop_Weapons, rid::Shop_Items,
                      rid::Shop_Ammo, rid::Shop_Files, rid::Shop_Leave});
    word(kShopAskTexts, kShopTextAskShop);
    word(kShopAskTexts + 4, kShopTextAskSave);
    b.bytes(kFirst, c.data(), static_cast<u32>(c.size()));

    struct Text {
        GuestAddr at;
        const char* s;
    };
    // The texts the shop does not give (the not-enough-points text, the
    // characters' names) are the end unit alone.
    static const Text kTexts[] = {
        {kShopTextNameNone, ""},
        {kShopTextNameOther, ""},
        {kShopTextBought, "You bought the\n"},
        {kShopTextWillBuy, "Will you buy?"},
        {kShopTextNewItem, "New item has been added"},
        {kShopTextFull, "Your item space is full\nYou can't buy"},
        {kShopTextNoPoints, ""},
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
    };
    for (const Text& t : kTexts) {
        const std::vector<u8> v = ShopText(t.s);
        b.bytes(t.at, v.data(), static_cast<u32>(v.size()));
    }
}

}  // namespace
