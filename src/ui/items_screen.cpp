// The items screen: its steps, the recovery list and its drawing.
#include "ui/items_screen.h"

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "world/ascii_text.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "ui/status_page.h"
#include "world/game_text.h"
#include "world/item_stock.h"

namespace {

constexpr u32 kGrey = 0x808080, kDark = 0x303030, kDim = 0x707070, kGreen = 0x68C040;
constexpr u32 kFramePage = 13;
constexpr u16 kFrameClut = 0x7C8E;
constexpr u32 kFirstKey = 32, kKeyEnd = 80;
constexpr u32 kKeyPage = 6;
constexpr u32 kNoPicture = 31;  // the item without a picture page
// Laid over a slot's used byte while sorting: 1 becomes 0x81. Items_Draw writes just the rows
// whose byte equals 1, so a marked row goes blank without losing its item.
constexpr u8 kMarked = 0x80;

// Guest addresses of the pooled texts. They are 0 until the image table block below has run, so
// the step routines depend on it having run first.
GuestAddr g_cap_recovery = 0, g_cap_items = 0, g_ask = 0, g_none = 0;

// The pool takes bytes while the menu text is made of 16-bit units, hence the view over the same
// memory with twice the length.
GuestAddr PoolText(ImageBuilder& b, std::string_view s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    return b.pool_string(std::string_view(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
}

ObjectRecord& Player() noexcept { return g_ref<ObjectRecord>(Gs().objects); }
GuestAddr RecoveryList() noexcept { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery); }
InventorySlot& Slot(u32 k) noexcept { return Gs().progress.recovery[k]; }
// The item of the slot under the cursor; 0 beyond the six slots.
u32 CursorItem(const MenuBlock& m) noexcept { return m.work[1] < kRecoverySlots ? Slot(m.work[1]).item : 0; }

// Enters a step from its start. Some routines write m.step directly instead, which leaves sub_step
// and the word at block + 4 as they were.
void StepTo(GuestAddr block, u32 step) noexcept {
    Mb(block).step = static_cast<u8>(step);
    Mb(block).sub_step = 0;
    g_set_u32(block + 4, 0);
}

// The items-only menu closes with the closing line and becomes the status menu.
void Close(GuestAddr block) noexcept {
    g_set_u32(block, kMenuWordClose);
    Mb(block).kind = 0;
}

void Frames(GuestAddr list, i32 x, i32 y, u32 colour, u32 slot = 2) noexcept {
    Menu_DrawFrames(list, x, y, kFramePage, kFrameClut, colour, slot);
}

// Sets the texture page for the sprites of one ordering-table slot. It has to be linked after them
// and into the same slot, because a slot is drawn last link first.
void Mode(u32 slot, u32 page) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, page, 0);
    OtAdd(Ot_Slot(slot), p);
}

// Menu_Sprite takes the guest address of its rectangle, so one is built in scratch memory for the
// call. The colour word is split here: the low 24 bits are the colour and kMenuSemi becomes a
// separate argument.
void Spr(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, u32 slot) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Sprite(rect, u, v, clut, colour & 0xFFFFFF, (colour & kMenuSemi) != 0 ? 1 : 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

void TileAt(i32 x, i32 y, i32 w, i32 h, u32 colour, u32 slot) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Tile(rect, colour, 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

// The usual page of the first choice and the way back, with its caption.
void Page(GuestAddr block, GuestAddr caption, u32 colour) noexcept {
    Menu_Header(block);
    Menu_Weapons(block, 128, 24, 2);
    Menu_Health(16, 88);
    Menu_Points(128, 88, kGrey);
    Menu_PauseList(block);
    Frames(0x684A40, 96, 196, kGrey | kMenuSemi, 3);
    Frames(0x684B60, 232, 196, kGrey | kMenuSemi, 3);
    Text_Draw(caption, 32, 197, 100, colour, 100, 0);
}

void Chain(i32 x, i32 y, i32 w, i32 h, i32 phase, i32 dots) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Border(rect, phase, dots, 2, 0x00FFFF);
    Scratch_Free(sizeof(GfxRect));
}

// One cell of the shimmer: two semi-transparent sprites.
void Cell(i32 x, i32 y, i32 w, i32 h, u32 a, u32 b) noexcept {
    // a and b are 0 or 1 and shift the texels by two and by one. The two sprites use them on
    // opposite axes, so the layers move differently and the cell seems to flicker.
    Spr(x, y, w, h, 0xB0 + 2 * a, 0x80 + b, 0x7C8E, 0x003080 | kMenuSemi, 100);
    Spr(x, y, w, h, 178 + b, 130 + 2 * a, 0x7C8E, 0x402000 | kMenuSemi, 100);
}

}  // namespace

VSN_IMAGE_TABLES(ui_items_screen) {
    g_cap_recovery = PoolText(b, "Use Recovery Items.");
    g_cap_items = PoolText(b, "Use Items.");
    g_ask = PoolText(b, "Will you use?");
    g_none = PoolText(b, "You don't have\nany recovery items.");
    // The position in this array is the step number, and the routines use those numbers as
    // literals: 5 is Items_None, 9 is Files_None and 11 is Items_Back. Inserting or moving an
    // entry means changing those calls too.
    const u32 ids[kItemsStepCount] = {rid::Items_Init, rid::Items_Choose, rid::Items_List, rid::Items_Use,
                                      rid::Items_Sort, rid::Items_None,   rid::Files_List, rid::Files_Sel,
                                      rid::Files_View, rid::Files_None,   rid::Files_Cant, rid::Items_Back};
    b.ids(kItemsSteps, ids);
}

u32 Screen_Items(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // The counts are taken before the step runs, so a step that uses up an item still sees the old
    // count until the next frame. Items_Sort counts again itself where this matters. A step change
    // made during the dispatch likewise takes effect on the next call.
    m.used_recovery = static_cast<u8>(Item_CountUsed(RecoveryList(), kRecoverySlots));
    m.key_count = static_cast<u8>(Flag_CountRange(kFirstKey, kKeyEnd));
    Dispatch(kItemsSteps, kItemsStepCount, m.step, block, "Screen_Items");
    Menu_Frame(block);
    return 0;
}

u32 Items_Init(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // The items-only menu has no first choice and goes straight to the list. Nothing of the page
    // is drawn for it in this call.
    StepTo(block, m.kind == kMenuItemsOnly ? 2 : 1);
    m.work[0] = 0;
    m.items_choice = 0;
    m.work[1] = 0;
    m.key_cursor = m.key_skip = m.key_item_flag = 0;
    m.letters_shown = kPictureDelay;
    for (u8& b : m.key_page) b = 0;
    if (m.kind != kMenuItemsOnly) Page(block, g_cap_recovery, kDim);
    return 0;
}

u32 Items_Choose(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    // A set bit among the top four of the pad word, 0x1000 to 0x8000, flips the choice. It is
    // tested first and so wins over a button pressed in the same frame.
    if ((pad >> 8) > 15) {
        m.items_choice ^= 1;
        Se_Play(0, 0);
    } else if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        StepTo(block, 11);
    } else if ((pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        u32 step;
        if (m.items_choice == 0) {
            // An empty choice leads to its notice, step 5 or 9, so the list steps are entered from
            // here with at least one item.
            step = m.used_recovery > 0 ? 2 : 5;
            if (m.used_recovery > 0) m.letters_shown = kPictureDelay;
        } else if (m.key_count > 0) {
            const u32 n = kKeyEnd - kFirstKey;
            const GuestAddr owned = Scratch_Alloc(n + 4);
            // Clearing the buffer first makes the places after the last owned item read 0, which
            // marks an empty row on the key-item page.
            for (u32 k = 0; k < n + 4; ++k) g_set_u8(owned + k, 0);
            Flag_ListRange(kFirstKey, kKeyEnd, 0, owned);
            for (u32 k = 0; k < kKeyPage; ++k) {
                const u32 at = m.key_skip + k;
                m.key_page[k] = at < n ? g_u8(owned + at) : 0;
            }
            Scratch_Free(n + 4);
            step = 6;
        } else {
            step = 9;
        }
        StepTo(block, step);
        // The next step starts with its cursor at the top. This frame still draws the choice page
        // below, so there is no blank frame between the two.
        m.work[1] = 0;
        m.key_skip = 0;
        m.work[0] = 0;
        m.units_shown = 0;
    }
    const u32 keys = m.items_choice;
    Frames(0x684FE0, 135, 135, keys == 0 ? kGrey : kDark | kMenuSemi);
    Frames(0x6850C8, 168, 131, keys == 0 ? kGrey : kDark | kMenuSemi);
    Frames(0x685408, 139, 151, keys != 0 ? kGrey : kDark | kMenuSemi);
    Frames(0x6850C8, 168, 147, keys != 0 ? kGrey : kDark | kMenuSemi);
    // The phase runs from 0 to 78. The second chain is 39 ahead, half the cycle, so the two runs
    // stay on opposite sides of the border.
    if (++m.chase > 78) m.chase = 0;
    Chain(134, 134 + 16 * static_cast<i32>(keys), 68, 10, m.chase, 39);
    Chain(134, 134 + 16 * static_cast<i32>(keys), 68, 10, m.chase + 39, 39);
    Page(block, keys != 0 ? g_cap_items : g_cap_recovery, kDim);
    return 0;
}

u32 Items_List(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    const u8 before = m.work[1];
    const u32 n = m.used_recovery;
    if ((pad & kPadUp) != 0) {
        // The cursor wraps at both ends: with 3 items, up from 0 goes to 2 and down from 2 goes to
        // 0. An empty list leaves it alone, which also avoids computing n - 1 from 0.
        if (n > 0) m.work[1] = static_cast<u8>(m.work[1] == 0 ? n - 1 : m.work[1] - 1);
    } else if ((pad & kPadDown) != 0) {
        if (n > 0) m.work[1] = static_cast<u8>(m.work[1] + 1u >= n ? 0 : m.work[1] + 1);
    } else if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        // The items-only menu has no choice page to go back to, so cancel closes it.
        if (m.kind == kMenuItemsOnly) Close(block);
        else StepTo(block, 1);
    } else if ((pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        m.step = 3;
        m.work[0] = 0;
        // Cuts the remaining picture delay to its last tick. Items_Draw, called below in this same
        // frame, then asks for the picture at once.
        if (m.letters_shown > 0) m.letters_shown = 1;
    }
    // A moved cursor restarts the picture delay and the typing of the description. Without the
    // delay, running through the list would request a picture for each row passed.
    if (m.work[1] != before) {
        Se_Play(0, 8);
        m.letters_shown = kPictureDelay;
        m.units_shown = 0;
    }
    Items_Draw(block);
    // One more unit of the description appears on each call, up to 100. The value is kept over the
    // Use question, so returning from it does not type the text again.
    m.units_shown = static_cast<i16>(m.units_shown + 1 > 100 ? 100 : m.units_shown + 1);
    if (m.work[1] < kRecoverySlots) {
        const u32 item = CursorItem(m);
        Text_Draw(ItemInfo_Get(item).description, 132, 156, m.units_shown, item == 30 ? 0x3030B0 : kGrey, 1, 1);
    }
    return 0;
}

void Items_Apply(u32 item) noexcept {
    ObjectRecord& p = Player();
    i32 health = p.health;
    const i32 maximum = p.max_health;
    // Item 26 stops bleeding alone, 27 restores half the maximum, 28 restores it fully, and 29 to
    // 31 do both. Another id changes nothing here, yet Items_Use still takes one from the slot.
    switch (item) {
        case 26: p.bleeding = 0; break;
        case 27: health += maximum / 2; break;
        case 28: health = maximum; break;
        case 29:
        case 30:
        case 31:
            health = maximum;
            p.bleeding = 0;
            break;
        default: break;
    }
    // The sum is made in 32 bits and cut to the maximum before it is narrowed: 150 of 200 with
    // item 27 gives 250, stored as 200.
    if (health > maximum) health = maximum;
    p.health = static_cast<i16>(health);
    // Keeps the HUD level with the new health. Otherwise Gauge_Draw could take the difference for
    // a hit.
    Gs().shown_health = p.health;
}

u32 Items_Use(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    // Tests bits 0x2000 and 0x8000 of the pad word. As there are two answers, both directions do
    // the same thing.
    if (((pad >> 8) & 0xA0) != 0) {
        m.work[0] ^= 1;
        Se_Play(0, 0);
    } else if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        m.step = 2;
    } else if ((pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        // The return to the list is the result for No. Yes, which is work[0] == 0, overwrites it
        // with step 4.
        m.step = 2;
        m.sub_step = 0;
        if (m.work[0] == 0) {
            m.step = 4;
            if (m.work[1] < kRecoverySlots) {
                InventorySlot& s = Slot(m.work[1]);
                // The effect must come before the slot changes, because the last item clears the
                // slot and its id with it. Compacting then closes the gap, which the cursor relies
                // on when it counts from 0 to n - 1.
                Items_Apply(s.item);
                if (s.count <= 1) {
                    s = InventorySlot{};
                    Item_Compact(RecoveryList(), kRecoverySlots);
                } else {
                    --s.count;
                }
            }
            // Returns before the drawing, so the closing menu does not show the question again.
            // The sort step is skipped altogether in this case.
            if (m.kind == kMenuItemsOnly) {
                Close(block);
                return 0;
            }
        }
    }
    Items_Draw(block);
    Text_Draw(g_ask, 136, 164, 100, kGrey, 1, 0);
    Menu_YesNo(180, 180, m.work[0], 1);
    return 0;
}

u32 Items_Sort(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    m.close_delay = 2;
    u8& cursor = m.work[1];
    // The rows are blanked one by one (1 and 2), merged while blank (3) and brought back one by
    // one (4). Sub-step 5 then waits for the health display. A list emptied by the last use goes
    // straight to 5.
    switch (m.sub_step) {
        case 0:
            cursor = 0;
            m.sort_timer = 0;
            m.sub_step = Item_CountUsed(RecoveryList(), kRecoverySlots) > 0 ? 1 : 5;
            break;
        case 1:
            // A running timer means that sub-step 2 has just marked this slot, so the search moves
            // past it. On the first entry the timer is 0 and slot 0 is examined itself.
            if (m.sort_timer != 0) {
                m.sort_timer = 0;
                ++cursor;
            }
            while (cursor < kRecoverySlots && Slot(cursor).used == 0) ++cursor;
            if (cursor >= kRecoverySlots) {
                m.sub_step = 3;
                cursor = static_cast<u8>(m.used_recovery > 0 ? m.used_recovery - 1 : 0);
            } else {
                m.sub_step = 2;
            }
            break;
        case 2:
            // The third call marks the slot, so each used row takes three calls here and one in
            // sub-step 1.
            if (++m.sort_timer > 2) {
                if (cursor < kRecoverySlots) Slot(cursor).used |= kMarked;
                m.sub_step = 1;
            }
            break;
        case 3:
            m.sort_timer = 0;
            // Merging waits until the used rows are marked, so slots that change place or vanish
            // are not seen doing so.
            Item_Merge(0);
            cursor = 0;
            m.sub_step = 4;
            break;
        case 4:
            if (++m.sort_timer > 4) {
                // Taking the mark off makes the row readable again. The compare above lets this
                // happen on the fifth call for each row.
                if (cursor < kRecoverySlots) Slot(cursor).used &= static_cast<u8>(~kMarked);
                ++cursor;
                m.sort_timer = 0;
                // At or past the count: a merge may have emptied a slot.
                if (cursor >= m.used_recovery) {
                    cursor = static_cast<u8>(m.used_recovery > 0 ? m.used_recovery - 1 : 0);
                    m.sub_step = 5;
                }
            }
            break;
        default:
            // Holds the step until the shown health equals the real one. The list thus does not
            // take input while the effect of the item is still being displayed.
            if (m.health_shown == Player().health) {
                m.letters_shown = kPictureDelay;
                m.sort_timer = 0;
                cursor = 0;
                // Counted afresh. If the last item was used, the screen returns to the first
                // choice, since the list would be empty.
                m.step = Item_CountUsed(RecoveryList(), kRecoverySlots) > 0 ? 2 : 1;
                m.sub_step = 0;
            }
            break;
    }
    Items_Draw(block);
    return 0;
}

u32 Items_None(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Menu_Notice(block, g_none);
    const u16 pad = m.pad;
    if ((pad & (kPadConfirm | kPadCancel)) != 0) {
        // Either button dismisses the notice; the difference is the sound, and confirm wins if
        // both are down.
        Se_Play(0, (pad & kPadConfirm) != 0 ? 2 : 1);
        if (m.kind == kMenuItemsOnly) Close(block);
        else StepTo(block, 11);
    }
    return 0;
}

u32 Items_Back(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // With screen and step at 0, control leaves this screen on the next call. The page is still
    // drawn now, with the pause list's own caption, so the change shows no gap.
    m.screen = 0;
    m.step = 0;
    m.sub_step = 0;
    Page(block, kPauseDescriptions[1], kDim);
    return 0;
}

void Items_Draw(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const GameState& gs = Gs();
    Menu_Header(block);
    Menu_Health(16, 88);
    Frames(0x684FE0, 42, 115, kGrey);
    Frames(0x6836D8, 24, 111, kGrey);
    Frames(0x6835C0, 216, 24, kGrey);
    Frames(0x6846C8, 216, 24, kGrey);
    Frames(0x684FF0, 176, 24, kGreen | kMenuSemi);
    Frames(0x683628, 216, 147, kGrey);
    Frames(0x6853D8, 216, 147, kGrey);
    Frames(0x684528, 216, 172, kGrey);
    Frames(0x683E38, 216, 205, kGrey);
    for (i32 k = 0; k < 6; ++k) Frames(0x6843E8, 216, 32 + 19 * k, kGrey);

    // The picture of the item under the cursor, once the delay ran out and
    // its page is queued; a busy loader holds the delay at 1.
    if (m.used_recovery == 0) m.letters_shown = kPictureDelay;
    if (m.letters_shown > 1) {
        --m.letters_shown;
    } else if (m.letters_shown == 1) {
        const u32 item = CursorItem(m);
        // The load is asked for again on each draw until Item_LoadIcon accepts it. Item 31 has no
        // picture page, so it passes without a request.
        if (item == kNoPicture || Item_LoadIcon(item) != 0) m.letters_shown = 0;
    }
    // Both tests are needed: the delay reaches 0 when the load is queued, not when it is done. The
    // rings stay until the loader is idle, so the picture area is not drawn from a page still
    // loading.
    if (m.letters_shown > 0 || File_IsBusy() != 0) {
        Items_Panel(block);
    } else {
        Spr(8, 140, 128, 64, 0, 192, 0x7C40, kGrey, 1);
        // The picture lies on its own page, 140. Linked after the sprite into the same slot, this
        // sets the page before the sprite is drawn.
        Mode(1, 140);
        Frames(0x6851D8, 69, 128, kGrey);
    }

    // a changes every 2 frames and b every 4, so the four combinations repeat after 8 frames.
    const u32 a = (gs.frame_counter & 2) == 0 ? 1 : 0;
    const u32 b = (gs.frame_counter & 4) == 0 ? 1 : 0;
    for (i32 y : {156, 178})
        for (i32 x : {128, 171, 214, 257}) Cell(x, y, 43, 22, a, b);
    // Four cells of 40 pixels cover x 136 to 296 on each of the six rows, and the 19-pixel step
    // matches the slot rows, the cursor tile and the names below.
    for (i32 k = 0; k < 6; ++k)
        for (i32 x : {136, 176, 216, 256}) Cell(x, 32 + 19 * k, 40, 19, a, b);
    Mode(100, 12);

    TileAt(137, 32 + 19 * m.work[1], 157, 19, 0x358533, 800);

    const u32 n = m.used_recovery < kRecoverySlots ? m.used_recovery : kRecoverySlots;
    for (u32 t = 0; t < n; ++t) {
        const InventorySlot& s = gs.progress.recovery[t];
        // Skips rows marked by Items_Sort, whose byte is 0x81, as well as empty ones.
        if (s.used != 1) continue;
        const i32 y = 34 + 19 * static_cast<i32>(t);
        Text_Draw(ItemInfo_Get(s.item).name, 148, static_cast<u32>(y), 100, kGrey, 1, 0);
        char text[16];
        std::snprintf(text, sizeof text, "%d/%d", s.count, s.maximum);
        const GuestAddr at = Scratch_Alloc(sizeof text);
        g_write(at, text, sizeof text);
        Text_Ascii(260, 40 + 19 * static_cast<i32>(t), 0, at);
        Scratch_Free(sizeof text);
    }
}

void Items_Panel(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    // 4096 units make a full turn, and the mask wraps the angle there. The inner ring adds 80 a
    // frame and turns in about 51 frames; the outer one adds 20 and takes about 205.
    m.spinner[0] = static_cast<i16>((m.spinner[0] + 80) & 0xFFF);
    m.spinner[1] = static_cast<i16>((m.spinner[1] + 20) & 0xFFF);
    Menu_Ring(m.spinner[0], 68, 172, 6, 8, 0x800000);
    Menu_Ring(m.spinner[1], 68, 172, 12, 14, 0x000080);
}

void Menu_Ring(i32 angle, i32 cx, i32 cy, i32 r, i32 s, u32 colour) noexcept {
    // The 64 segments need 65 points because segment k also uses point k + 1. Steps of 64 units
    // make 4096, so the last point falls on the first.
    constexpr u32 kPoints = 65;
    i16 inner[kPoints][2], outer[kPoints][2];
    const GuestAddr m = Scratch_Alloc(sizeof(GeomMatrix));
    const GuestAddr v = Scratch_Alloc(sizeof(ShortVector));
    for (u32 k = 0; k < kPoints; ++k) {
        // One turn serves the point of both circles.
        GeomMatrix id{};
        id.m[0][0] = id.m[1][1] = id.m[2][2] = 4096;
        // RotMatrixY turns the matrix it is given, so it must start from the identity (4096 is
        // 1.0) for each point. Otherwise the angles would add up.
        g_ref<GeomMatrix>(m) = id;
        RotMatrixY(angle + 64 * static_cast<i32>(k), m);
        for (u32 c = 0; c < 2; ++c) {
            // Lengths are scaled by 400 and divided again below, which keeps precision through the
            // integer rotation. The outer circle gets 2 pixels more than s: s = 8 gives 4000, a
            // radius of 10. The value must fit 16 bits, so s may be at most 79.
            const i32 len = c == 0 ? 400 * r : 400 * s + 800;
            g_ref<ShortVector>(v) = ShortVector{0, 0, static_cast<i16>(len), {}};
            ApplyMatrixSV(m, v, v);
            const ShortVector& o = g_ref<ShortVector>(v);
            i16(&p)[2] = c == 0 ? inner[k] : outer[k];
            p[0] = static_cast<i16>(cx + o.x / 400);
            p[1] = static_cast<i16>(cy + o.z / 400);
        }
    }
    Scratch_Free(sizeof(GeomMatrix) + sizeof(ShortVector));
    const GuestAddr pts = Scratch_Alloc(16);
    for (u32 k = 0; k < 64; ++k) {
        // Keeps two opposite quarters of the circle, segments 0 to 15 and 32 to 47, so the turning
        // can be seen.
        if (!(k < 16 || (k >= 32 && k < 48))) continue;
        const i16 q[8] = {inner[k][0], inner[k][1], inner[k + 1][0], inner[k + 1][1],
                          outer[k][0], outer[k][1], outer[k + 1][0], outer[k + 1][1]};
        g_write(pts, q, sizeof q);
        // Adds 8 to the green byte per segment, from 0 to 120 over the first quarter. At k = 32
        // the sum carries one into blue and green starts from 0 again, so both quarters have the
        // same gradient.
        Menu_PolyF4(pts, colour + 0x800 * k, 100);
    }
    Scratch_Free(16);
}

VSN_ROUTINE_TABLE(ui_items_screen, VSN_ROUTINE(Screen_Items), VSN_ROUTINE(Items_Init), VSN_ROUTINE(Items_Choose),
                  VSN_ROUTINE(Items_List), VSN_ROUTINE(Items_Use), VSN_ROUTINE(Items_Sort), VSN_ROUTINE(Items_None),
                  VSN_ROUTINE(Items_Back));
