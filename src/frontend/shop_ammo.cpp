// The ammunition sub-shop: it sells ammunition for the weapons the player
// owns, a chosen amount at a unit price up to the slot's capacity, or one of
// three cartridges that raise the capacity and the ammunition, and shows
// each transfer over 60 frames (see shop_ammo.h).
#include "frontend/shop_ammo.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "frontend/shop.h"
#include "frontend/shop_kit.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/inventory_slot.h"
#include "ui/hud.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "world/game_text.h"

using namespace shop_kit;

namespace {

// Colour of the caption not chosen. AS_Browse draws both captions in it, and AS_Choice pulses one
// while the other keeps it.
constexpr u32 kDim = 0x80303030;
// A purchase runs in two phases on the same counter: 60 frames that move the goods, then 30 that
// only hold the screen before control returns to the player.
constexpr i16 kTransferFrames = 60, kWaitFrames = 30;
constexpr i32 kSideRow = 176;  // the side ornaments' row
constexpr u32 kTextSlot = 1;
constexpr u32 kDigitSlot = 20;
constexpr GuestAddr kCaptionAmmo = 0x65F798, kCaptionCart = 0x65F7A0;

u16 Held() noexcept { return g_u16(kPad1Held); }
ProgressBlock& P() noexcept { return Gs().progress; }

// The weapon slot under the cursor, or none (an empty list).
InventorySlot* SlotOf(const ShopWork& w, u32 k) noexcept {
    // The bound of 16 matches the cap AS_Init puts on the list, so a stale index cannot read past
    // it. Callers must be ready for null.
    if (k >= w.count || k >= 16 || w.ammo_slots[k] == 0) return nullptr;
    return &g_ref<InventorySlot>(w.ammo_slots[k]);
}
InventorySlot* Current(const ShopWork& w) noexcept { return SlotOf(w, w.cursor); }

// The price row of a slot's weapon; ids past the table have none.
const ShopAmmoEntry* RowOf(const InventorySlot* s) noexcept {
    // Null passes through here, so callers can chain RowOf(Current(w)) without a test of their
    // own. The id check has to come before the table is indexed.
    if (s == nullptr || s->item >= kShopPricedWeapons) return nullptr;
    return &Shop_AmmoEntry(s->item);
}
// A weapon without a price row costs 0, which AS_Clamp and AS_Panel can use without a special
// case.
u32 UnitPrice(const ShopWork& w) noexcept {
    const ShopAmmoEntry* r = RowOf(Current(w));
    return r == nullptr ? 0 : r->unit_price;
}

u32 Points() noexcept { return static_cast<u32>(P().points); }

void Say(GuestAddr text, i32 x, i32 y, i32 units, u32 colour = kGrey) noexcept {
    Text_Draw(text, static_cast<u32>(x), static_cast<u32>(y), units, colour, kTextSlot, 0);
}

// The yes/no keys: the answer toggles on left or right; returns the
// confirm or cancel that acted, with its sound.
u16 QuestionKeys(ShopWork& w) noexcept {
    // Left or right wins over cancel and confirm pressed in the same frame. The answer starts at
    // 0, which the callers take as yes, and a cancel returns without looking at it.
    const u16 p = Pressed();
    if (p & (kPadLeft | kPadRight)) {
        Se_Play(0, kSeMove);
        w.answer ^= 1;
        return 0;
    }
    if (p & kPadCancel) {
        Se_Play(0, kSeCancel);
        return kPadCancel;
    }
    if (p & kPadConfirm) {
        Se_Play(0, kSeConfirm);
        return kPadConfirm;
    }
    return 0;
}

// A textured rectangle of the panel page without its own mode packet.
void PanelSprite(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 colour, u32 slot) noexcept {
    // The rectangle has to lie in guest memory because Menu_Sprite takes its guest address. The
    // allocation and the free must stay paired and of equal size.
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Sprite(rect, u, v, kFrameClut, colour & 0xFFFFFF, (colour & kMenuSemi) != 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

void PageMode(u32 page, u32 slot) noexcept {
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    // With no packet left the mode change is simply skipped for this frame.
    if (m == 0) return;
    Prim_InitMode(m, 1, 0, page, 0);
    OtAdd(Ot_Slot(slot), m);
}

// A number of `digits` 14 x 10 digit sprites from x in steps of 14, leading
// zeros left out (the units always drawn).
void PriceDigits(i32 x, i32 y, u32 digits, u32 value, u32 colour, u32 slot) noexcept {
    // Starts at the highest place, so 4 digits begin at 1000. The value 50 gives 0, 0, 5, 0 and
    // draws just the last two, at x + 28 and x + 42. Higher places than the field holds fall away:
    // 12345 in 4 digits shows 2345, which is why callers reduce the value first.
    u32 div = 1;
    for (u32 k = 1; k < digits; ++k) div *= 10;
    bool started = false;
    for (u32 k = 0; k < digits; ++k, div /= 10) {
        const u32 d = (value / div) % 10;
        started = started || d != 0 || k + 1 == digits;
        if (started) PanelSprite(x + static_cast<i32>(14 * k), y, 14, 10, 96 + 16 * d, 176, colour, slot);
    }
}

// The weapon's name, icon, ammunition and capacity on the amount and
// cartridge screens.
void WeaponInfo(const InventorySlot* s) noexcept {
    // With no weapon under the cursor the screen falls back to the data of item 0 and shows 0 for
    // both numbers.
    const ItemInfo info = ItemInfo_Get(s == nullptr ? 0 : s->item);
    Text_Draw(info.name, 40, 42, 256, kNameColour, 10, 0);
    Menu_LineFlat(30, 58, 272, 58, 0x68C040, 10);
    const i32 count = s == nullptr ? 0 : s->count, most = s == nullptr ? 0 : s->maximum;
    Menu_Number8(32, 120, 4, 0, 0x707070, static_cast<u32>(count), 10);
    Menu_Number8(68, 120, 4, 0, 0x007070, static_cast<u32>(most), 10);
    const bool narrow = (info.flags & kItemNarrowIcon) != 0;
    // The narrow icon is half as wide and starts 32 further right, so both kinds are centred on x
    // = 64.
    Shop_Sprite(10, narrow ? 32 : 0, 92, narrow ? 64 : 128, 32, info.icon_u, info.icon_v, kWeaponIconClut,
                kPageWeaponIcons, kGrey);
}

// The browse delay, then right or left: returns the key that acted.
u16 DelayedKeys(ShopWork& w) noexcept {
    // Presses made while the delay runs are dropped, not queued. Afterwards a single key is
    // reported, with right before left, cancel and confirm.
    if (w.delay != 0) {
        --w.delay;
        return 0;
    }
    const u16 p = Pressed();
    if (p & kPadRight) return kPadRight;
    if (p & kPadLeft) return kPadLeft;
    if (p & kPadCancel) return kPadCancel;
    if (p & kPadConfirm) return kPadConfirm;
    return 0;
}

// One side of the amount counter: a new press moves by one and restarts
// the side's counters; a hold counts up, and every sixth pass moves by the
// step the acceleration counter has reached. Returns the move.
i32 HoldStep(i16& hold, i16& accel, bool fresh) noexcept {
    // A press moves by 1 at once. Held on, the passes numbered 6, 12, 18 and 24 move by 1, those
    // from 30 to 54 by 10, those from 60 to 84 by 100, and from pass 90 every sixth moves by 1000.
    // That adds up to 1555 by pass 90.
    if (fresh) {
        hold = 0;
        accel = 0;
        return 1;
    }
    ++hold;
    ++accel;
    i32 step;
    if (accel < 30) step = 1;
    else if (accel < 60) step = 10;
    else if (accel < 90) step = 100;
    else {
        // Pins the counter at 1000 on each pass, so a long hold stays in the fastest range and the
        // 16-bit value cannot overflow.
        accel = 1000;
        step = 1000;
    }
    if (hold > 5) {
        hold = 0;
        return step;
    }
    return 0;
}

}  // namespace

// ---- the wrapper ----

u32 Shop_Ammo(u32 work) noexcept {
    // The state routine runs first and may change sub_state. The new state's routine then runs on
    // the next call, while the caption and title below are drawn in each state.
    Dispatch(kShopAmmoStates, kAsStates, W(work).sub_state, work, "Shop_Ammo");
    Frames(0x65F508, 160, 24, 0x80C0C0C0, 15);
    Shop_Title(work);
    return 0;
}

// ---- states ----

u32 AS_Init(u32 work) noexcept {
    ShopWork& w = W(work);
    w.count = 0;
    w.cursor = 0;
    w.cart_cursor = 0;
    w.angle = 0;
    w.cart_angle = 0;
    // Character bit that a weapon's item flags must contain to be listed.
    const u32 bit = Item_CharMask(P().character);
    const GuestAddr list = VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons);
    // The scan stops at 16 entries, the length SlotOf accepts, even if further weapon slots are in
    // use.
    for (u32 k = 0; k < kWeaponSlots && w.count < 16; ++k) {
        const GuestAddr a = list + sizeof(InventorySlot) * k;
        const InventorySlot& s = g_ref<InventorySlot>(a);
        // Ids at or past the price table are left out here, so a listed weapon has a row as long
        // as its slot keeps its item.
        if (s.used == 0 || s.item >= kShopPricedWeapons) continue;
        const u16 flags = ItemInfo_Get(s.item).flags;
        if ((flags & 0x80) != 0 || (flags & bit) == 0) continue;
        // Stores the address of the inventory slot, not a copy, so the transfers later change the
        // player's own weapon directly.
        w.ammo_slots[w.count++] = a;
    }
    // An empty list must not reach AS_Browse as a normal choice. Bit 0 of bonus_bits closes the
    // sub-shop in the same way, even when weapons were found.
    w.sub_state = ((P().bonus_bits & 1) != 0 || w.count == 0) ? kAsNoWeapons : kAsBrowse;
    return 0;
}

u32 AS_Browse(u32 work) noexcept {
    ShopWork& w = W(work);
    switch (DelayedKeys(w)) {
        case kPadRight:
        case kPadLeft: {
            const u8 before = w.cursor;
            // The cursor wraps at both ends: with 3 weapons, right from 2 gives 0 and left from 0
            // gives 2. Testing right first agrees with the order in DelayedKeys when both are
            // pressed.
            if (Pressed() & kPadRight) w.cursor = w.cursor + 1u >= w.count ? 0 : static_cast<u8>(w.cursor + 1);
            else
                w.cursor = w.cursor == 0 ? static_cast<u8>(w.count == 0 ? 0 : w.count - 1)
                                         : static_cast<u8>(w.cursor - 1);
            w.delay = kBrowseDelay;
            // With a single weapon the cursor wraps onto itself, so no turning sound is played.
            if (w.cursor != before) Se_Play(0, kSeTurn);
            break;
        }
        case kPadCancel:
            Se_Play(0, kSeCancel);
            w.sub_state = kAsBack;
            break;
        case kPadConfirm:
            Se_Play(0, kSeConfirm);
            w.sub_state = kAsChoice;
            w.ammo_choice = 0;
            break;
        default: break;
    }
    Frames(kCaptionAmmo, 126, 100, kDim, 15);
    Frames(kCaptionCart, 112, 124, kDim, 15);
    // The carousel shows its arrows here alone; AS_Choice draws it without them, as the weapon is
    // then fixed.
    AS_List(work, true);
    Say(kAmmoTextChooseWeapon, 32, 197, 256);
    Frames(0x684A40, 96, 196, 0x80808080, 3, kPageSides);
    Frames(0x684B60, 232, 196, 0x80808080, 3, kPageSides);
    return 0;
}

u32 AS_Choice(u32 work) noexcept {
    ShopWork& w = W(work);
    const u16 p = Pressed();
    // The choice has two values, 0 for ammunition and 1 for a cartridge, so up and down both just
    // flip it.
    if (p & (kPadUp | kPadDown)) {
        Se_Play(0, kSeMove);
        w.ammo_choice ^= 1;
    } else if (p & kPadCancel) {
        Se_Play(0, kSeCancel);
        w.sub_state = kAsBrowse;
    } else if (p & kPadConfirm) {
        Se_Play(0, kSeConfirm);
        w.sub_state = w.ammo_choice == 1 ? kAsUpChoose : kAsCount;
        // Both branches start from a clean question and amount. fill and counter are cleared along
        // with the right side's pair because AS_Count uses them as the left side's hold and
        // acceleration counters.
        w.answer = 0;
        w.ammo_chosen = 0;
        w.fill = w.counter = w.right_hold = w.right_accel = 0;
    }
    const bool cart = w.ammo_choice == 1;
    const u32 on = Color_Pulse(0x8000E0E0, 0x80008080, 4);
    const u32 arrow = Color_Pulse(0x80008080, 0x80004040, 4);
    Frames(kCaptionAmmo, 126, 100, cart ? kDim : on, 15);
    Frames(kCaptionCart, 112, 124, cart ? on : kDim, 15);
    if (cart) Frames(0x65FA90, 96, 117, arrow, 15);
    else Frames(0x65FA88, 105, 90, arrow, 15);
    Say(cart ? kAmmoTextIncrease : kAmmoTextBuyAmmo, 40, 197, 256);
    AS_List(work, false);
    return 0;
}

// Cuts the chosen amount to the free room first and then to what the points can pay. With 90 of
// 120 held, 500 points and a unit price of 25, a wish for 50 becomes 30, and as 30 would cost 750
// it ends at 20.
void AS_Clamp(GuestAddr work) noexcept {
    ShopWork& w = W(work);
    const InventorySlot* s = Current(w);
    if (s == nullptr) {
        w.ammo_chosen = 0;
        return;
    }
    i32 n = w.ammo_chosen;
    if (s->count + n > s->maximum) n = s->maximum - s->count;
    // Ammunition held above the capacity (from a save) buys nothing.
    if (n < 0) n = 0;
    const u32 unit = UnitPrice(w);
    // A unit price of 0 makes the cost 0, and unsigned points are never below that, so the
    // division is not reached with a zero divisor.
    if (Points() < static_cast<u32>(n) * unit) n = static_cast<i32>(Points() / unit);
    w.ammo_chosen = static_cast<i16>(n);
}

u32 AS_Count(u32 work) noexcept {
    ShopWork& w = W(work);
    const u16 held = Held(), p = Pressed();
    // Kept to tell whether the amount really moved: holding a key against 0 or against the limit
    // stays silent.
    const i16 before = w.ammo_chosen;
    if (held & kPadLeft) {
        // The left side borrows fill and counter, which the transfer states use for other
        // purposes. Those states must therefore leave them at 0 when they come back here.
        const i32 step = HoldStep(w.fill, w.counter, (p & kPadLeft) != 0);
        const i32 n = w.ammo_chosen - step;
        // Going down needs just the floor at 0, since a smaller amount cannot break the room or
        // points limits.
        w.ammo_chosen = static_cast<i16>(n < 0 ? 0 : n);
    } else if (held & kPadRight) {
        const i32 step = HoldStep(w.right_hold, w.right_accel, (p & kPadRight) != 0);
        const i32 n = w.ammo_chosen + step;
        // The sum is limited to the 16-bit range before it is stored, and AS_Clamp then brings it
        // down to the real limits.
        w.ammo_chosen = static_cast<i16>(n > 0x7FFF ? 0x7FFF : n);
        AS_Clamp(work);
    } else if (p & kPadCancel) {
        Se_Play(0, kSeCancel);
        w.sub_state = kAsChoice;
    } else if (p & kPadConfirm) {
        Se_Play(0, kSeConfirm);
        // Confirming an amount of 0 buys nothing and goes back to the choice.
        w.sub_state = w.ammo_chosen != 0 ? kAsConfirm : kAsChoice;
    }
    if ((held & (kPadLeft | kPadRight)) && w.ammo_chosen != before) Se_Play(0, kSeMove);
    AS_Panel(work);
    Say(kAmmoTextSetNumber, 32, 180, 256);
    return 0;
}

u32 AS_Confirm(u32 work) noexcept {
    ShopWork& w = W(work);
    switch (QuestionKeys(w)) {
        // Cancel returns to the counter with the chosen amount intact, whereas answering no goes
        // back to the choice, where confirming clears it.
        case kPadCancel: w.sub_state = kAsCount; break;
        case kPadConfirm:
            w.sub_state = kAsChoice;
            if (w.answer == 0) {
                // Sets up AS_Buying: fill drives the text, counter holds the transfer frames left,
                // and a delay of 0 selects the transfer phase.
                w.fill = 0;
                w.counter = kTransferFrames;
                w.delay = 0;
                w.sub_state = kAsBuying;
            }
            break;
        default: break;
    }
    AS_Panel(work);
    Say(kAmmoTextWillBuyAmmo, 32, 180, 256);
    Menu_YesNo(148, 196, w.answer, kTextSlot);
    return 0;
}

// Moves the amount into the slot in shares of what is left divided by the frames left. For 100
// rounds that is 1 a frame for 20 frames, then 2 a frame for 40. For 5 rounds nothing moves until
// the last 5 frames. The final frame divides by 1, so the remainder goes over completely.
u32 AS_Buying(u32 work) noexcept {
    ShopWork& w = W(work);
    ++w.fill;
    Say(kAmmoTextBoughtAmmo, 32, 180, 2 * w.fill);
    InventorySlot* s = Current(w);
    // Here delay is a phase flag and not a countdown: 0 moves ammunition, 1 waits.
    if (w.delay == 0) {
        const i32 frames = w.counter < 1 ? 1 : w.counter;
        const i32 step = w.ammo_chosen / frames;
        if (s != nullptr) s->count = static_cast<i16>(s->count + step);
        w.ammo_chosen = static_cast<i16>(w.ammo_chosen - step);
        // Points are taken for this frame's share alone, so ammunition and payment advance
        // together and the total is the amount times the unit price.
        Pay(static_cast<u32>(step) * UnitPrice(w));
        if (--w.counter < 1) {
            w.delay = 1;
            w.counter = kWaitFrames;
            w.ammo_chosen = 0;
        }
    } else if (--w.counter < 1) {
        // Back to the counter for another purchase. fill and counter must be 0 there, as they
        // become the left key's counters again.
        w.sub_state = kAsCount;
        w.delay = 0;
        w.fill = 0;
        w.counter = 0;
    }
    AS_Panel(work);
    return 0;
}

u32 AS_UpChoose(u32 work) noexcept {
    ShopWork& w = W(work);
    switch (DelayedKeys(w)) {
        case kPadRight:
            w.delay = kBrowseDelay;
            Se_Play(0, kSeMove);
            // The three cartridges wrap like the weapons, 2 to 0 and 0 to 2. The comparisons also
            // bring an index above 2 back into range.
            w.cart_cursor = w.cart_cursor >= 2 ? 0 : static_cast<u8>(w.cart_cursor + 1);
            break;
        case kPadLeft:
            w.delay = kBrowseDelay;
            Se_Play(0, kSeMove);
            w.cart_cursor = w.cart_cursor == 0 || w.cart_cursor > 2 ? 2 : static_cast<u8>(w.cart_cursor - 1);
            break;
        case kPadCancel:
            Se_Play(0, kSeCancel);
            w.sub_state = kAsChoice;
            break;
        case kPadConfirm:
            Se_Play(0, kSeConfirm);
            w.sub_state = kAsUpConfirm;
            w.delay = 0;
            break;
        default: break;
    }
    AS_UpPanel(work);
    Say(kAmmoTextChooseCart, 32, 180, 256);
    return 0;
}

u32 AS_UpConfirm(u32 work) noexcept {
    ShopWork& w = W(work);
    switch (QuestionKeys(w)) {
        case kPadCancel: w.sub_state = kAsChoice; break;
        case kPadConfirm: {
            w.sub_state = kAsChoice;
            if (w.answer != 0) break;
            const InventorySlot* s = Current(w);
            const ShopAmmoEntry* r = RowOf(s);
            // Limits the index to the three prices and capacities of a row.
            const u32 k = w.cart_cursor > 2 ? 2 : w.cart_cursor;
            const u32 price = r == nullptr ? 0 : r->cart_prices[k];
            // The full capacity is tested before the points, so a weapon at 9999 gets that message
            // even when the player could not pay either. Both messages start with counter at 0.
            if (s == nullptr || s->maximum >= kAmmoMost) {
                w.sub_state = kAsUpMax;
                w.counter = 0;
            } else if (Points() < price) {
                w.sub_state = kAsUpNoPoints;
                w.counter = 0;
            } else {
                w.sub_state = kAsUpgrading;
                w.delay = 0;
                // The whole gain is fixed now and handed out by AS_Upgrading, which no longer
                // needs to know the cartridge.
                w.capacity_left = static_cast<i16>(r == nullptr ? 0 : r->capacities[k]);
                // The cartridge is paid for in full before the transfer starts, unlike ammunition,
                // which is paid share by share.
                Pay(price);
                w.fill = 0;
                w.counter = kTransferFrames;
            }
            break;
        }
        default: break;
    }
    AS_UpPanel(work);
    Say(kAmmoTextWillBuyCart, 32, 180, 256);
    Menu_YesNo(148, 196, w.answer, kTextSlot);
    return 0;
}

u32 AS_Upgrading(u32 work) noexcept {
    ShopWork& w = W(work);
    ++w.fill;
    Say(kAmmoTextBoughtCart, 32, 180, 2 * w.fill);
    InventorySlot* s = Current(w);
    if (w.delay == 0) {
        const i32 frames = w.counter < 1 ? 1 : w.counter;
        // The same division by frames left as in AS_Buying, so the shares add up to the
        // cartridge's full capacity by the last frame.
        const i32 step = w.capacity_left / frames;
        if (s != nullptr) {
            // Capacity and ammunition rise by the same share, so the cartridge arrives loaded. The
            // sums are made in 32 bits and cut to 9999 before narrowing. A weapon at 9950 given
            // 100 more stops at 9999, while capacity_left still runs down to 0.
            const i32 most = s->maximum + step, count = s->count + step;
            s->maximum = static_cast<i16>(most > kAmmoMost ? kAmmoMost : most);
            s->count = static_cast<i16>(count > kAmmoMost ? kAmmoMost : count);
        }
        w.capacity_left = static_cast<i16>(w.capacity_left - step);
        if (--w.counter < 1) {
            w.delay = 1;
            w.counter = kWaitFrames;
            w.capacity_left = 0;
        }
    } else if (--w.counter < 1) {
        // Returns to the cartridge carousel, so another one can be bought at once.
        w.sub_state = kAsUpChoose;
        w.delay = 0;
        w.fill = 0;
        w.counter = 0;
    }
    AS_UpPanel(work);
    return 0;
}

u32 AS_UpNoPoints(u32 work) noexcept {
    ShopWork& w = W(work);
    // Cancel changes the state but this frame is still drawn. The player lands on the cartridges
    // again and can pick a cheaper one.
    if (Pressed() & kPadCancel) {
        Se_Play(0, kSeCancel);
        w.sub_state = kAsUpChoose;
        w.counter = 0;
    }
    AS_UpPanel(work);
    Say(kShopTextNoPoints, 24, 180, 2 * w.counter, kAlarm);
    CountTo(w);
    return 0;
}

u32 AS_NoWeapons(u32 work) noexcept {
    ShopWork& w = W(work);
    if (Pressed() & kPadCancel) {
        Se_Play(0, kSeCancel);
        // Cancel leaves the sub-shop altogether, since there is no weapon list to go back to, and
        // the return skips this frame's drawing.
        Shop_SetState(work, kShopAtMenu);
        return 0;
    }
    SideFrames(kSideRow);
    Say(kAmmoTextNoWeapons, 24, 180, w.counter, kAlarm);
    CountTo(w);
    return 0;
}

u32 AS_UpMax(u32 work) noexcept {
    ShopWork& w = W(work);
    if (Pressed() & kPadCancel) {
        Se_Play(0, kSeCancel);
        // Unlike the message about missing points, this one goes back to the shop's menu and not
        // to the cartridges.
        Shop_SetState(work, kShopAtMenu);
        return 0;
    }
    AS_UpPanel(work);
    Say(kAmmoTextMaxCarts, 24, 180, 2 * w.counter, kAlarm);
    CountTo(w);
    return 0;
}

// ---- the weapon carousel ----

void AS_List(GuestAddr work, bool arrows) noexcept {
    const ShopWork& w = W(work);
    // The ring gets the address of the angle inside the work block, so the turn carries over from
    // frame to frame and between AS_Browse and AS_Choice. AS_Item is the routine it is given to
    // draw an entry.
    const ShopRing r{w.count, w.cursor, static_cast<GuestAddr>(work + offsetof(ShopWork, angle)),
                     2496,    -224,     816,
                     440,     arrows,   200,
                     120,     158,      AS_Item};
    Shop_Ring3D(work, r);
}

void AS_Item(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept {
    const ShopWork& w = W(work);
    const InventorySlot* s = SlotOf(w, k);
    if (s == nullptr) return;
    const ItemInfo info = ItemInfo_Get(s->item);
    const bool narrow = (info.flags & kItemNarrowIcon) != 0;
    // A larger d gives a darker entry: 0 passes 192 to Grey and 100 passes 142. The same d picks
    // the ordering table slot, with the highlight one slot above the icon and the numbers one
    // below.
    const u32 h = Grey(192 - d / 2);
    const u32 slot = static_cast<u32>(d);
    if (k == w.cursor)
        Frames(narrow ? kMenuHighlightNarrow : kMenuHighlightWide, x, y, Color_Pulse(0xC0C0C0, 0x606060, 5) | kMenuSemi,
               slot + 1, kPagePanel);
    // The start is half the icon's width left of x, which centres both widths on the entry.
    Shop_Sprite(slot, narrow ? x - 32 : x - 64, y + 12, narrow ? 64 : 128, 32, info.icon_u, info.icon_v,
                kWeaponIconClut, kPageWeaponIcons, h);
    Menu_Number8(x - 33, y + 8, 4, 0, h, static_cast<u32>(s->count), slot - 1);
    // The mask clears bits 16 to 23 of the shade, so the capacity is tinted differently from the
    // count beside it.
    Menu_Number8(x + 2, y + 8, 4, 0, h & 0xFF00FFFF, static_cast<u32>(s->maximum), slot - 1);
}

// ---- the amount screen ----

AmmoGauge AS_GaugeOf(i32 a, i32 n, i32 c) noexcept {
    // A capacity of 0 or below has no gauge: the widths would divide by it.
    if (c <= 0) return AmmoGauge{0, 0, 0, 0};
    // Works in thousandths of a pixel over a bar of 144. With 30 held, 20 chosen and a capacity of
    // 100, free is 72000 and buying 28800, giving widths of 44, 28 and 72. The 64-bit product is
    // needed because amounts above 14913 times 144000 no longer fit in 32 bits.
    const i32 free = static_cast<i32>(static_cast<i64>(c - a - n) * 144000 / c);
    const i32 buying = static_cast<i32>(static_cast<i64>(n) * 144000 / c);
    // The held width is what the other two leave over, so it absorbs most of the rounding. The
    // percentage counts held ammunition without the chosen amount, 30 in the example.
    return AmmoGauge{144 - (free + buying) / 1000, buying / 1000, free / 1000,
                     static_cast<i32>(static_cast<i64>(a) * 100 / c)};
}

void AS_Digits(i32 x, u32 colour, u32 value) noexcept {
    // PriceDigits sends no mode packet, so the panel page is set separately in the same slot as
    // the digits.
    PriceDigits(x, 92, 4, value % 10000, colour, kDigitSlot);
    PageMode(kPagePanel, kDigitSlot);
}

void AS_Panel(GuestAddr work) noexcept {
    const ShopWork& w = W(work);
    const InventorySlot* s = Current(w);
    // During AS_Buying the slot's count rises as ammo_chosen falls, so this one routine shows the
    // transfer just by being called each frame.
    const i32 a = s == nullptr ? 0 : s->count, c = s == nullptr ? 0 : s->maximum, n = w.ammo_chosen;
    const AmmoGauge g = AS_GaugeOf(a, n, c);
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    auto part = [&](i32 x, i32 width, u32 colour) {
        // A part of no width, such as buying while the amount is 0, is left out.
        if (width <= 0) return;
        g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), 89, static_cast<i16>(width), 16};
        Menu_Tile(rect, colour, 1, 20);
    };
    if (c > 0) {
        part(135, g.held, 0x308030);
        part(135 + g.held, g.buying, Color_Pulse(0xC06060, 0xA03030, 4));
        part(135 + g.held + g.buying, g.free, 0x101060);
        // The bar ends at 135 + 144 = 279, so this places the marker 4 pixels left of where the
        // free part begins. With 72 free pixels that part begins at 207 and the marker is at 203.
        const i32 mx = 275 - g.free;
        Frames(0x65FC50, mx, 80, Color_Pulse(0xC05050, 0x802020, 4), 19, kPagePanel);
        Frames(0x65FC60, mx, 88, kGrey, 19, kPagePanel);
    }
    Scratch_Free(sizeof(GfxRect));
    Menu_Number11(250, 114, 3, 0, kGrey, static_cast<u32>(g.percent < 0 ? 0 : g.percent), 20);
    // Shows the ammunition as it will be after the purchase, pulsing while an amount is chosen.
    AS_Digits(144, n != 0 ? Color_Pulse(0x0060C0, 0x004080, 4) : kGrey, static_cast<u32>(a + n < 0 ? 0 : a + n));
    AS_Digits(216, kGrey, static_cast<u32>(c < 0 ? 0 : c));
    WeaponInfo(s);
    const u32 unit = UnitPrice(w);
    // The cost of the amount still chosen, cut to the seven digits drawn. It counts down to 0
    // during the transfer.
    PriceDigits(162, 139, 7, (static_cast<u32>(n < 0 ? 0 : n) * unit) % 10000000, kGrey, 20);
    Shop_Sprite(20, 260, 139, 24, 10, 80, 0, kFrameClut, kPagePanel, kGrey);
    PriceDigits(217, 124, 3, unit % 1000, kGrey, 20);
    Shop_Sprite(20, 259, 124, 24, 10, 80, 0, kFrameClut, kPagePanel, kGrey);
    Menu_Points(16, 160, kGrey);
    SideFrames(kSideRow);
}

// ---- the cartridge carousel ----

void AS_UpPanel(GuestAddr work) noexcept {
    const ShopWork& w = W(work);
    const ShopRing r{3,
                     static_cast<u32>(w.cart_cursor > 2 ? 2 : w.cart_cursor),
                     static_cast<GuestAddr>(work + offsetof(ShopWork, cart_angle)),
                     2416,
                     -290,
                     1196,
                     440,
                     true,
                     256,
                     160,
                     134,
                     AS_UpItem};
    Shop_Ring3D(work, r);
    WeaponInfo(Current(w));
    Menu_Points(16, 160, kGrey);
    SideFrames(kSideRow);
}

void AS_UpItem(GuestAddr work, u32 k, i32 x, i32 y, i32 d) noexcept {
    const ShopWork& w = W(work);
    const ShopAmmoEntry* r = RowOf(Current(w));
    const u32 h = Grey(224 - d / 2);
    const u32 slot = static_cast<u32>(d);
    if (k == w.cart_cursor)
        Frames(0x685CE0, x, y + 4, Color_Pulse(0xC0C0C0, 0x606060, 5) | kMenuSemi, slot + 1, kPagePanel);
    // The highlight above needs no price row, but the picture and numbers do, so they are left out
    // when no priced weapon is selected.
    if (r == nullptr || k > 2) return;
    if (r->picture != 0) Frames(r->picture, x, y, h, slot, kPagePanel);
    Menu_Number8(x - 32, y + 10, 4, 0, h, r->capacities[k] % 10000, slot - 1);
    // The marks show the cartridge's rank: the first has one at x + 24, the third has three at x +
    // 24, x + 28 and x + 32.
    for (u32 j = 0; j <= k; ++j) Frames(0x65FE90, x + 24 + static_cast<i32>(4 * j), y + 12, h, slot, kPagePanel);
    Menu_Number11(x - 32, y + 40, 6, 0, h, r->cart_prices[k] % 1000000, slot - 1);
    Shop_PointsMark(x + 16, y + 40, h & 0xFF00, slot - 1);
}

// ---- tables and texts ----

namespace {

VSN_ROUTINE_TABLE(frontend_shop_ammo, VSN_ROUTINE(Shop_Ammo), VSN_ROUTINE(AS_Init), VSN_ROUTINE(AS_Browse),
                  VSN_ROUTINE(AS_Choice), VSN_ROUTINE(AS_Count), VSN_ROUTINE(AS_Confirm), VSN_ROUTINE(AS_Buying),
                  VSN_ROUTINE(AS_UpChoose), VSN_ROUTINE(AS_UpConfirm), VSN_ROUTINE(AS_Upgrading),
                  VSN_ROUTINE(AS_UpNoPoints), VSN_ROUTINE(AS_NoWeapons), VSN_ROUTINE(AS_UpMax));

// A shop text: ASCII letters and '?' as units, a blank as 0x0000, '\n' the
// line break 0x4000, then (when asked) glyph 5 and the end unit.
std::vector<u8> AmmoText(std::string_view s, bool glyph5) {
    std::vector<u8> t;
    // Units are 16 bits wide, stored low byte first.
    auto unit = [&](u16 u) {
        t.push_back(static_cast<u8>(u));
        t.push_back(static_cast<u8>(u >> 8));
    };
    for (char c : s) {
        if (c == ' ') unit(0);
        else if (c == '\n') unit(0x4000);
        else unit(static_cast<u16>(static_cast<u8>(c)));
    }
    if (glyph5) unit(5);
    unit(kGameTextEndUnit);
    return t;
}

// Writes the texts to their fixed addresses. Several of them lie directly one after another: "Buy
// ammo" is 8 characters, glyph 5 and the end unit, 10 units or 20 bytes, and the next text starts
// exactly 20 bytes on. A longer wording would overlap its neighbour unless the addresses move too.
VSN_IMAGE_TABLES(frontend_shop_ammo) {
    struct Text {
        GuestAddr at;
        const char* s;
        bool glyph5;
    };
    static const Text kTexts[] = {
        {kAmmoTextChooseWeapon, "Choose weapon to charge", true},
        {kAmmoTextSetNumber, "Set number of ammo to buy", true},
        {kAmmoTextChooseCart, "Choose cartridge to buy", true},
        {kAmmoTextBuyAmmo, "Buy ammo", true},
        {kAmmoTextBoughtAmmo, "Bought ammo", true},
        {kAmmoTextWillBuyAmmo, "Will you buy ammo?", false},
        {kAmmoTextIncrease, "Increase max ammo storage", true},
        {kAmmoTextBoughtCart, "Bought cartridge", true},
        {kAmmoTextWillBuyCart, "Will you buy a cartridge?", false},
        {kAmmoTextMaxCarts, "You cannot buy any more\ncartridges", false},
        {kAmmoTextNoWeapons, "There is no weapon to buy ammo\nor cartridge", false},
    };
    for (const Text& t : kTexts) {
        const std::vector<u8> v = AmmoText(t.s, t.glyph5);
        b.bytes(t.at, v.data(), static_cast<u32>(v.size()));
    }
}

}  // namespace
