// The equipment screen: its ten steps, the weapon ring and the ratings page.
#include "ui/equip_screen.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/motion_math.h"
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
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/menu_block.h"
#include "state/screen_buffer.h"
#include "ui/hud.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/status_page.h"
#include "world/game_text.h"

namespace {

constexpr u32 kGrey = 0x808080, kDark = 0x303030, kDim = 0x707070;
constexpr u32 kFramePage = 13;
constexpr u16 kFrameClut = 0x7C8E;
constexpr u32 kOwnedGroup = 9;
// A sub-weapon is kept in the weapon word as its item id minus 16, so item 18 is stored as 2.
// Equip_BuildLists and Equip_WordFor must use the same offset.
constexpr u32 kSubBase = 16;

// Captions without a fixed address, in the string pool.
GuestAddr g_cap_main = 0, g_cap_sub = 0, g_equip = 0, g_check = 0, g_notice = 0;

// The text becomes 16-bit units, and the view is given its length in bytes, two per unit. A zero
// byte inside a unit therefore does not cut the text short.
GuestAddr PoolText(ImageBuilder& b, std::string_view s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    return b.pool_string(std::string_view(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
}

// The low byte is the item id of the main weapon and the high byte is the sub-weapon's id less
// kSubBase. The steps treat a zero low byte as no main weapon.
u16& Word() noexcept { return Gs().progress.weapon_word; }
// Red sits in the lowest byte, so colour literals read blue, green, red: Rgb(255, 255, 0) is
// 0x00FFFF.
u32 Rgb(u32 r, u32 g, u32 b) noexcept { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// A new step must begin with sub_step 0, because its meaning changes from step to step: Ring
// counts turning frames in it, while View uses it to tell waiting from showing.
void StepTo(GuestAddr block, u32 step) noexcept {
    Mb(block).step = static_cast<u8>(step);
    Mb(block).sub_step = 0;
    g_set_u32(block + 4, 0);
}

void Frames(GuestAddr list, i32 x, i32 y, u32 colour, u32 slot = 2) noexcept {
    Menu_DrawFrames(list, x, y, kFramePage, kFrameClut, colour, slot);
}

void Mode(u32 slot, u32 page) noexcept {
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    // Without a packet the mode change is dropped and drawing goes on. Callers add the mode right
    // after their sprite or polygon, to the same slot, so slot and page have to be kept in step.
    if (p == 0) return;
    Prim_InitMode(p, 1, 0, page, 0);
    OtAdd(Ot_Slot(slot), p);
}

void Spr(i32 x, i32 y, i32 w, i32 h, u32 u, u32 v, u32 clut, u32 colour, u32 slot) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    // The colour argument also carries the kMenuSemi bit. It is split here into a plain 24-bit
    // colour and a separate 0 or 1 for semi-transparency.
    Menu_Sprite(rect, u, v, clut, colour & 0xFFFFFF, (colour & kMenuSemi) != 0 ? 1 : 0, slot);
    Scratch_Free(sizeof(GfxRect));
}

// A chain of dots around a rectangle, dot i in i/dots of (255, 255, 0).
void Chain(i32 x, i32 y, i32 w, i32 h, i32 phase, i32 dots) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_Border(rect, phase, dots, 2, Rgb(255, 255, 0));
    Scratch_Free(sizeof(GfxRect));
}

// The phase of the running-light chains: +1 a frame, back to 0 after `wrap`.
i32 Phase(MenuBlock& m, i32 wrap) noexcept {
    // The counter takes the values 0 to wrap inclusive: with wrap 108 the frame after 108 gives 0.
    // It lives in the block and is shared by the choice step and the Equip/Check box, so each
    // caller advances it once a frame.
    if (++m.chase > wrap) m.chase = 0;
    return m.chase;
}

void Captions() noexcept {
    Frames(0x684A40, 96, 196, kGrey | kMenuSemi, 3);
    Frames(0x684B60, 232, 196, kGrey | kMenuSemi, 3);
}

// The points, the pause list, the health bar and the caption frames.
void Page(GuestAddr block) noexcept {
    Menu_Points(128, 88, kGrey);
    Menu_PauseList(block);
    Menu_Health(16, 88);
    Captions();
}

const u8* ListOf(const MenuBlock& m, u32 main) noexcept { return main != 0 ? m.main_list : m.sub_list; }
u32 CountOf(const MenuBlock& m, u32 main) noexcept { return main != 0 ? m.main_count : m.sub_count; }

// The item of list entry k; 0 past the list.
u32 ItemAt(const MenuBlock& m, u32 main, u32 k) noexcept {
    const u32 n = CountOf(m, main);
    // The count is tested against the list size as well, so a bad count cannot lead the read past
    // the list bytes. The result 0 also covers a slot number outside the inventory.
    if (k >= n || n > kEquipListMax) return 0;
    const u32 slot = ListOf(m, main)[k];
    if (slot >= kWeaponSlots) return 0;
    return Gs().progress.weapons[slot].item;
}

// The ring angle of list position k of n entries (0 for an empty list).
i32 AngleOf(u32 n, u32 k) noexcept {
    // A full turn is 4096. Position 2 of 3 gives -(1365 * 2) = -2730. For a single entry the mask
    // turns 4096 into 0, so the angle is 0 rather than a whole turn.
    if (n == 0) return 0;
    return -static_cast<i32>((4096 / n) & 0xFFF) * static_cast<i32>(k);
}

// The first choice, held in work[0]: 0 for the main weapon, 1 for the sub-weapon. Input is handled
// before drawing, so the highlighted row follows the button in the same frame.
u32 Choose(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    // Any of the top four pad bits flips the choice; with two rows no direction has to be told
    // apart.
    if ((pad >> 8) > 15) {
        m.work[0] ^= 1;
        Se_Play(0, 0);
    } else if ((pad & kPadCancel) != 0) {
        m.step = 8;
        Se_Play(0, 1);
    } else if ((pad & kPadConfirm) != 0) {
        // The lists are rebuilt on every confirm, so the ring matches the present inventory and
        // opens on the equipped weapon. The result packs both start positions, main in the low
        // byte and sub in the next.
        const u32 starts = Equip_BuildLists(block);
        const u32 main = m.work[0] == 0 ? 1 : 0;
        const u32 start = main != 0 ? starts & 0xFF : (starts >> 8) & 0xFF;
        m.ring_cursor = static_cast<u8>(start);
        // The angle is set straight to its target, so the ring opens at rest instead of turning in
        // from 0. Position 1 of 4 gives -1024.
        m.ring_angle = static_cast<i16>(AngleOf(CountOf(m, main), start));
        StepTo(block, main != 0 ? 2 : 5);
        Se_Play(0, 2);
    }
    const u32 sub = m.work[0];
    Text_Draw(sub != 0 ? g_cap_sub : g_cap_main, 32, 197, 100, kDim, 100, 0);
    Frames(0x6856A0, 113, 120, sub == 0 ? kGrey : kDark);
    Frames(0x685088, 160, 116, sub == 0 ? kGrey : kDark);
    Frames(0x6856B0, 116, 136, sub != 0 ? kGrey : kDark);
    Frames(0x685088, 160, 132, sub != 0 ? kGrey : kDark);
    const i32 ph = Phase(m, 108);
    Chain(111, 119 + 16 * static_cast<i32>(sub), 98, 10, ph, 54);
    // The second chain runs 54 ahead of the first, half of the 108 at which the phase wraps.
    Chain(111, 119 + 16 * static_cast<i32>(sub), 98, 10, ph + 54, 54);
    Page(block);
    return 0;
}

// The ring step for both lists. It only moves the cursor and picks the next step; Equip_Ring then
// turns the drawn ring towards the cursor over the following frames.
u32 Ring(GuestAddr block, u32 main) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    const u32 n = CountOf(m, main);
    // The pad is ignored while this counts down from 16, the frames one turn takes. With four
    // weapons the entries are 1024 apart and Equip_Ring's step is 1024 / 16 = 64.
    if (m.sub_step > 0) {
        --m.sub_step;
    } else if ((pad & (kPadLeft | kPadRight)) != 0) {
        // An empty ring has nothing to turn.
        if (n > 0) {
            if (n > 1) Se_Play(0, 8);
            m.sub_step = 16;
            // The cursor wraps at both ends: left from 0 goes to n - 1, right from n - 1 goes to
            // 0. Left wins if both are held. With one entry it stays at 0.
            if ((pad & kPadLeft) != 0) m.ring_cursor = static_cast<u8>(m.ring_cursor == 0 ? n - 1 : m.ring_cursor - 1);
            else m.ring_cursor = static_cast<u8>(m.ring_cursor + 1u >= n ? 0 : m.ring_cursor + 1);
        }
    } else if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        // The main ring may be left only with a main weapon in the word or with an empty list;
        // otherwise step 9 shows the notice and sends the player back here.
        if (main != 0) {
            // With no main weapon to choose the notice would come back for ever.
            m.step = (Word() & 0xFF) != 0 || m.main_count == 0 ? 1 : 9;
            m.work[0] = 0;
        } else {
            m.ring_angle = 0;
            m.ring_cursor = 0;
            m.step = 1;
            // Returns to the choice step with the sub-weapon row still selected.
            m.work[0] = 1;
        }
    } else if ((pad & kPadConfirm) != 0 && n > 0) {
        Se_Play(0, 2);
        m.step = main != 0 ? 3 : 6;
        // From here on work[0] no longer means main or sub but Equip (0) or Check (1), so it must
        // be cleared for the option box to open on Equip.
        m.work[0] = 0;
    }
    Equip_Ring(block, main);
    return 0;
}

// The Equip or Check step for the chosen ring entry. Which list is in use comes from the step
// number through `main`, since work[0] holds the option here.
u32 Select(GuestAddr block, u32 main) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    if (((pad >> 8) & 0x50) != 0) {
        m.work[0] ^= 1;
        Se_Play(0, 0);
    } else if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        // Cursor and angle are left alone, so the ring comes back with the same weapon in front.
        StepTo(block, main != 0 ? 2 : 5);
    } else if ((pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        const u32 item = ItemAt(m, main, m.ring_cursor);
        if (m.work[0] != 0) {
            while (File_IsBusy() != 0) Task_Sleep(1);
            // The loop above sleeps until the loader is idle before the picture is requested. The
            // next step, View, then waits for this request to finish.
            Item_LoadIcon(item);
            m.step = main != 0 ? 4 : 7;
            // Starts the description from its first character; Equip_Stats reveals one more unit
            // each frame.
            m.units_shown = 0;
        } else {
            Word() = Equip_WordFor(Word(), item, main == 0, Gs().progress.character);
            // Equipping a sub-weapon over a two-handed main weapon clears the low byte. The notice
            // step then follows, so that a main weapon gets chosen again.
            if (main != 0) m.step = 2;
            else m.step = (Word() & 0xFF) != 0 ? 5 : 9;
        }
        // Equip_Stats uses this as the growth of the ratings triangle in percent, so it has to
        // start at 0 for each weapon looked at.
        m.letters_shown = 0;
        g_set_u32(block + 4, 0);
    }
    Equip_Ring(block, main);
    Equip_Options(block);
    return 0;
}

u32 View(GuestAddr block, u32 main) noexcept {
    MenuBlock& m = Mb(block);
    // While sub_step is 0 the picture is still loading: the ratings are already drawn, but the
    // picture is not and cancel is not read.
    if (m.sub_step == 0) {
        m.work[0] = 0;
        if (File_IsBusy() == 0) m.sub_step = 1;
    } else {
        Spr(152, 40, 128, 64, 0, 192, 0x7C40, kGrey, 1);
        Mode(1, 140);
        if ((m.pad & kPadCancel) != 0) {
            Se_Play(0, 1);
            m.step = main != 0 ? 2 : 5;
            // Ring would take a leftover 1 as a turning frame and ignore the pad for that frame.
            m.sub_step = 0;
        }
    }
    Equip_Stats(block, main);
    return 0;
}

// One three-digit rating value: hundreds only when non-zero, tens when either
// is.
void Value(i32 x, i32 y, u32 v) noexcept { Menu_Number8(x, y, 3, 0, kGrey, v, 100); }

}  // namespace

VSN_IMAGE_TABLES(ui_equip_screen) {
    g_cap_main = PoolText(b, "Equip and check your Main Weapon.");
    g_cap_sub = PoolText(b, "Equip and check your Sub Weapon.");
    g_equip = PoolText(b, "Equip");
    g_check = PoolText(b, "Check");
    g_notice = PoolText(b, "Please equip your\nMain Weapon.");
    // The position in this list is the step number, and the steps assign those numbers as
    // literals: 2 to 4 are ring, options and view for the main weapon, 5 to 7 the same for the
    // sub-weapon, 8 leaves and 9 is the notice. Reordering it means changing each of them.
    const u32 ids[kEquipStepCount] = {rid::Equip_Init,      rid::Equip_Choose,     rid::Equip_WeaponRing,
                                      rid::Equip_WeaponSel, rid::Equip_WeaponView, rid::Equip_SubRing,
                                      rid::Equip_SubSel,    rid::Equip_SubView,    rid::Equip_Back,
                                      rid::Equip_NoWeapon};
    b.ids(kEquipSteps, ids);
}

// Runs one step routine per call and then draws the parts common to the steps. The steps hand over
// to each other only through the MenuBlock: step, sub_step, work[0], the lists and the ring
// cursor.
u32 Screen_Equip(u32 block) noexcept {
    Dispatch(kEquipSteps, kEquipStepCount, Mb(block).step, block, "Screen_Equip");
    Menu_Header(block);
    Menu_Frame(block);
    // Read again after the dispatch, because the routine may have changed it. The weapon panel is
    // left out on the two view steps, which show the weapon's picture in the upper part of the
    // screen.
    const u32 step = Mb(block).step;
    if (step != 4 && step != 7) Menu_Weapons(block, 128, 24, 2);
    return 0;
}

// The lists hold inventory slot numbers, not item ids, so item and count are looked up at drawing
// time. They go stale when the inventory changes and must then be rebuilt.
u32 Equip_BuildLists(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const GameState& gs = Gs();
    const u32 mask = Item_CharMask(gs.progress.character);
    const u16 word = gs.progress.weapon_word;
    for (u32 k = 0; k < kEquipListMax; ++k) m.main_list[k] = m.sub_list[k] = 0;
    m.main_count = m.sub_count = 0;
    u32 main_start = 0, sub_start = 0;
    for (u32 s = 0; s < kWeaponSlots; ++s) {
        const InventorySlot& slot = gs.progress.weapons[s];
        if (slot.used == 0) continue;
        const u32 flags = ItemInfo_Get(slot.item).flags;
        // Weapons the current character cannot use are skipped, so a list position is not a slot
        // number.
        if ((flags & mask) == 0) continue;
        // A full list takes no more: the next bytes belong to the other list.
        if ((flags & kItemMainWeapon) != 0) {
            if (m.main_count >= kEquipListMax) continue;
            // Taken before the count goes up, so it is the position this slot is about to get.
            // With no match the start stays 0; with duplicates the last one wins.
            if (slot.item == (word & 0xFF)) main_start = m.main_count;
            m.main_list[m.main_count++] = static_cast<u8>(s);
        } else if ((flags & kItemSubWeapon) != 0) {
            if (m.sub_count >= kEquipListMax) continue;
            // The subtraction is unsigned: an id below 16 wraps to a huge value and cannot match
            // the high byte. Item 18 matches a stored 2.
            if (static_cast<u32>(slot.item) - kSubBase == (word >> 8)) sub_start = m.sub_count;
            m.sub_list[m.sub_count++] = static_cast<u8>(s);
        }
    }
    return main_start | (sub_start << 8);
}

u16 Equip_WordFor(u16 word, u32 item, bool sub, u32 character) noexcept {
    // Tested on the old word, before anything is replaced, because both branches depend on what
    // was held.
    const bool held_two = (ItemInfo_Get(word & 0xFF).flags & kItemTwoHanded) != 0;
    if (sub) {
        // Item 18 becomes 0x0200. Over a two-handed weapon that is the whole word, as the two
        // cannot be held together; otherwise the main weapon's low byte is kept.
        const u32 w = ((item - kSubBase) & 0xFF) << 8;
        return static_cast<u16>(held_two ? w : w | (word & 0xFF));
    }
    const u32 a = item & 0xFF;
    // A two-handed weapon takes the whole word, so the sub-weapon byte becomes 0.
    if ((ItemInfo_Get(a).flags & kItemTwoHanded) != 0) return static_cast<u16>(a);
    if (!held_two) return static_cast<u16>((word & 0xFF00) | a);
    // Going from a two-handed to a one-handed weapon leaves no sub-weapon to keep, so one is
    // picked by character. The codes are ids less 16; for characters 0 and 1 a flag of group 9
    // chooses between two.
    u32 s = 0;
    switch (character) {
        case 0: s = Flag_Check(kOwnedGroup, 56) != 0 ? 8 : 2; break;
        case 1: s = Flag_Check(kOwnedGroup, 55) != 0 ? 7 : 1; break;
        case 2: s = 5; break;
        case 5:
        case 6: s = 6; break;
        default: s = 0; break;
    }
    // Code 8 with main weapon 3 gives 8 * 256 + 3 = 0x0803.
    return static_cast<u16>(s * 256 + a);
}

// Resets the screen's state and draws one frame with the main weapon caption, matching work[0] =
// 0. The step is already 1, so Equip_Choose runs on the next call.
u32 Equip_Init(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    StepTo(block, 1);
    m.work[0] = 0;
    m.ring_angle = 0;
    m.ring_cursor = 0;
    m.main_count = m.sub_count = 0;
    for (u32 k = 0; k < kEquipListMax; ++k) m.main_list[k] = m.sub_list[k] = 0;
    Page(block);
    Text_Draw(g_cap_main, 32, 197, 100, kDim, 100, 0);
    return 0;
}

// Step routines take only the block, so these wrappers supply which list the shared body works on.
u32 Equip_Choose(u32 block) noexcept { return Choose(block); }
u32 Equip_WeaponRing(u32 block) noexcept { return Ring(block, 1); }
u32 Equip_SubRing(u32 block) noexcept { return Ring(block, 0); }
u32 Equip_WeaponSel(u32 block) noexcept { return Select(block, 1); }
u32 Equip_SubSel(u32 block) noexcept { return Select(block, 0); }
u32 Equip_WeaponView(u32 block) noexcept { return View(block, 1); }
u32 Equip_SubView(u32 block) noexcept { return View(block, 0); }

u32 Equip_Back(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // With nothing on the main list no weapon can be chosen: leave anyway.
    if ((Word() & 0xFF) != 0 || m.main_count == 0) {
        // Step 0 is Equip_Init, so the next visit starts with a full reset.
        m.step = 0;
        m.screen = 0;
    } else {
        m.step = 9;
    }
    m.sub_step = 0;
    g_set_u32(block + 4, 0);
    Page(block);
    Text_Draw(kPauseDescriptions[0], 32, 197, 100, kDim, 100, 0);
    return 0;
}

u32 Equip_NoWeapon(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // The menu's close enters here directly: the lists of an earlier visit
    // may name slots that now hold other items.
    Equip_BuildLists(block);
    // Step 2 is entered from here without passing through Choose, which normally sets these.
    // Cursor 0 belongs to angle 0, so the pair stays consistent.
    m.ring_angle = 0;
    m.ring_cursor = 0;
    Menu_Notice(block, g_notice);
    if ((m.pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        m.step = 2;
    } else if ((m.pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        m.step = 2;
    }
    return 0;
}

// Turns the ring one step towards the cursor and draws it. Ring and Select both call it each
// frame, so a turn goes on whichever of the two steps is active.
void Equip_Ring(GuestAddr block, u32 main) noexcept {
    MenuBlock& m = Mb(block);
    Frames(main != 0 ? 0x6856A0 : 0x6856B0, 24, 92, kGrey);
    const u32 n = CountOf(m, main);
    bool moved = false;
    if (n > 0 && n <= kEquipListMax) {
        const i32 d = static_cast<i32>(4096 / n);
        const i32 target = AngleOf(n, m.ring_cursor);
        const i32 step = d / 16;
        i32 turn = Angle_Approach(m.ring_angle, step, target);
        // Half a turn away either way: forward only while left is held.
        if (((target - m.ring_angle) & 0xFFF) == 0x800 && (g_u16(kPad1Held) & kPadLeft) != 0) turn = step;
        moved = turn != 0;
        // The angle may keep growing past a full turn. Wrapping to 16 bits does no harm, because
        // 65536 is a multiple of 4096.
        m.ring_angle = static_cast<i16>(m.ring_angle + turn);

        const GuestAddr mat = Scratch_Alloc(sizeof(GeomMatrix));
        const GuestAddr rot = Scratch_Alloc(sizeof(GeomMatrix));
        const GuestAddr vec = Scratch_Alloc(sizeof(ShortVector));
        const GuestAddr out = Scratch_Alloc(sizeof(ShortVector));
        // The first word receives the screen x and y. The second serves as the target of both
        // remaining outputs, which are not read.
        const GuestAddr sxy = Scratch_Alloc(8);
        const GuestAddr angles = Scratch_Alloc(sizeof(ShortVector));
        // The fixed first angle tilts the ring, 2256 of 4096 being about 198 degrees; the second
        // is the turn towards the cursor.
        g_ref<ShortVector>(angles) = ShortVector{2256, m.ring_angle, 0, {}};
        g_ref<GeomMatrix>(mat) = GeomMatrix{};
        RotMatrix(angles, mat);
        g_ref<GeomMatrix>(mat).t[0] = 0;
        g_ref<GeomMatrix>(mat).t[1] = -40;
        g_ref<GeomMatrix>(mat).t[2] = 1025;
        SetRotMatrix(mat);
        SetTransMatrix(mat);
        for (u32 i = 0; i < n; ++i) {
            GeomMatrix id{};
            // 4096 is 1.0 in the matrix format. RotMatrixY turns the matrix it is given, so each
            // entry has to start from a fresh identity.
            id.m[0][0] = id.m[1][1] = id.m[2][2] = 4096;
            g_ref<GeomMatrix>(rot) = id;
            RotMatrixY(static_cast<i32>(i) * d, rot);
            // Entry i stands 440 units from the centre at angle i * d, and the ring's own angle is
            // minus cursor * d. With four entries and cursor 2, 2048 - 2048 = 0 brings the chosen
            // one to the front.
            g_ref<ShortVector>(vec) = ShortVector{0, 0, 440, {}};
            ApplyMatrixSV(rot, vec, out);
            const i32 z = RotTransPers(out, sxy, sxy + 4, sxy + 4);
            const i32 x = g_i16(sxy), y = g_i16(sxy + 2);
            // Farther entries are drawn darker: z 150 gives grey 110, z 300 gives 60. The same z
            // is the ordering slot of the entry.
            const i32 l = 160 - z / 3;
            Equip_RingItem(block, x, y, i == m.ring_cursor ? 1 : 0, ListOf(m, main)[i], Rgb(l, l, l),
                           static_cast<u32>(z));
        }
        // One call releases all six blocks, so the sum must match the allocations above: two
        // matrices, three vectors and the 8 bytes of sxy.
        Scratch_Free(2 * sizeof(GeomMatrix) + 3 * sizeof(ShortVector) + 8);

        const GuestAddr pts = Scratch_Alloc(16);
        const i16 v[8] = {24, 200, 96, 200, 24, 216, 96, 216};
        g_write(pts, v, sizeof v);
        Menu_ShadeQuad(pts, 0x803000, 0x201000, 0x803000, 0x201000, 100);
        Scratch_Free(16);
        Text_Draw(ItemInfo_Get(ItemAt(m, main, m.ring_cursor)).name, 32, 201, 100, kGrey, 1, 0);
        // The arrows show only when there is another weapon to turn to and the ring is at rest.
        if (n > 1 && !moved) {
            Equip_ArrowsR(200, 168);
            Equip_ArrowsL(120, 168);
        }
    }
    Frames(0x684A40, 96, 200, kGrey | kMenuSemi, 3);
    Frames(0x684B60, 232, 200, kGrey | kMenuSemi, 3);
    Frames(0x685278, 136, 93, kGrey);
    Frames(0x685328, 256, 101, kGrey);
    Frames(0x6853C8, 70, 188, 0x1080F0);
    Frames(0x6853D0, 208, 188, 0x1080F0);
}

// Draws one weapon of the ring around the projected point: a pulsing highlight if selected, the
// icon, and the ammunition line unless the item has none.
void Equip_RingItem(GuestAddr, i32 x, i32 y, u32 selected, u32 slot_index, u32 colour, u32 depth) noexcept {
    if (slot_index >= kWeaponSlots) return;
    const GameState& gs = Gs();
    const InventorySlot& slot = gs.progress.weapons[slot_index];
    const u32 item = slot.item;
    const ItemInfo info = ItemInfo_Get(item);
    const bool narrow = (info.flags & kItemNarrowIcon) != 0;
    if (selected != 0)
        Frames(narrow ? kMenuHighlightNarrow : kMenuHighlightWide, x, y, Color_Pulse(0xC0C0C0, 0x606060, 5) | kMenuSemi,
               depth);
    // Item 25 has its icon outside the common sheet, so texture position, palette and page must
    // all change together.
    const bool signal = item == 25;
    const u32 u = signal ? 64 : info.icon_u, v = signal ? 64 : info.icon_v;
    const u32 clut = signal ? 0x7F00 : 0x7C80;
    if (narrow) Spr(x - 30, y + 12, 64, 32, u, v, clut, colour, depth);
    else Spr(x - 64, y + 12, 128, 32, u, v, clut, colour, depth);
    Mode(depth, signal ? 155 : 141);
    if ((info.flags & kItemNoCount) != 0) return;
    // With bonus bit 0 set, two unlimited marks take the place of both the count and the maximum.
    if ((gs.progress.bonus_bits & 1) != 0) {
        Frames(kUnlimitedMark, x - 25, y + 4, 0x707070, depth);
        Frames(kUnlimitedMark, x + 10, y + 4, 0x007070, depth);
        return;
    }
    Menu_Number8(x - 33, y + 4, 4, 0, colour, static_cast<u16>(slot.count), depth);
    Menu_Number8(x + 2, y + 4, 4, 0, colour, static_cast<u16>(slot.maximum), depth);
    Spr(x - 5, y + 4, 8, 8, 80, 16, kMenuDigitClut, colour, depth);
}

void Equip_ArrowsR(i32 x, i32 y) noexcept {
    const u32 c[3] = {0x800060A0, 0x80004080, 0x80002060};
    for (i32 i = 0; i < 3; ++i) Frames(0x6859F0, x + 4 * i, y, Color_Pulse(c[i], 0x80000840, 4) | kMenuSemi);
}

void Equip_ArrowsL(i32 x, i32 y) noexcept {
    const u32 c[3] = {0x800060A0, 0x80004080, 0x80002060};
    // The extra 8 puts the first arrow left of x, and the others follow outwards: x 120 gives 112,
    // 108 and 104, against 200, 204 and 208 on the right side.
    for (i32 i = 0; i < 3; ++i) Frames(0x6859E8, x - 4 * i - 8, y, Color_Pulse(c[i], 0x80000840, 4) | kMenuSemi);
}

void Equip_Options(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const u32 check = m.work[0];
    Text_Draw(g_equip, 46, 160, 100, check == 0 ? kGrey : kDark, 1, 0);
    Text_Draw(g_check, 46, 178, 100, check != 0 ? kGrey : kDark, 1, 0);
    Frames(0x6850C8, 70, 160, kGrey);
    Frames(0x6850C8, 70, 178, kGrey);
    const i32 ph = Phase(m, 68);
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    for (i32 k = 0; k < 2; ++k) {
        g_ref<GfxRect>(rect) = GfxRect{46, static_cast<i16>(160 + 18 * static_cast<i32>(check)), 48, 16};
        // Two cursor boxes run on the same rectangle, 34 apart, half of the phase's wrap at 68.
        Menu_CursorBox(rect, ph + 34 * k);
    }
    Scratch_Free(sizeof(GfxRect));
}

// Draws the ratings as a triangle that grows from its centre (70, 170), with the numbers and the
// description growing alongside. It keeps its progress in the block, so it must run once a frame.
void Equip_Stats(GuestAddr block, u32 main) noexcept {
    MenuBlock& m = Mb(block);
    Menu_Panels();
    Frames(0x685018, 24, 96, kGrey);
    Frames(0x6836D8, 24, 90, kGrey);
    Frames(0x6851D8, 70, 120, kGrey);
    Menu_Line(70, 130, 35, 190, 0x68C040, 0, 100);
    Menu_Line(35, 190, 105, 190, 0x68C040, 0, 100);
    Menu_Line(105, 190, 70, 130, 0x68C040, 0, 100);
    Menu_Line(70, 170, 70, 130, 0x206020, 0, 100);
    Menu_Line(70, 170, 35, 190, 0x206020, 0, 100);
    Menu_Line(70, 170, 105, 190, 0x206020, 0, 100);

    // Grows by 2 a frame and stops at 100, so shape and numbers are complete after 50 frames.
    m.letters_shown = static_cast<i16>(m.letters_shown + 2 > 100 ? 100 : m.letters_shown + 2);
    const i32 g = m.letters_shown;
    const u32 item = ItemAt(m, main, m.ring_cursor);
    const i32 r0 = static_cast<i32>(Weapon_Rating(item, 0));
    const i32 r1 = static_cast<i32>(Weapon_Rating(item, 1));
    const i32 r2 = static_cast<i32>(Weapon_Rating(item, 2));
    const GuestAddr pts = Scratch_Alloc(12);
    // At full growth a rating of 100 reaches the outline's corners: 170 - 100 * 100 / 250 = 130
    // for the top, and 35 across with 20 down for the lower two. A rating of 50 puts the top point
    // at 150.
    const i16 v[6] = {70,
                      static_cast<i16>(170 - g * r0 / 250),
                      static_cast<i16>(70 - g * r1 * 35 / 10000),
                      static_cast<i16>(170 + g * r1 / 500),
                      static_cast<i16>(70 + g * r2 * 35 / 10000),
                      static_cast<i16>(170 + g * r2 / 500)};
    g_write(pts, v, sizeof v);
    // The corner colours are red, green and blue in the order of the ratings, matching the labels
    // drawn below.
    Menu_PolyG3(pts, 0x2020C0 | kMenuSemi, 0x20C020, 0xC02020, 300);
    Scratch_Free(12);
    Mode(300, 44);

    // The number counts up with the shape: rating 80 at growth 50 shows 40.
    Value(70, 130, static_cast<u32>(g * r0 / 100));
    Frames(0x685418, 40, 120, 0x4040C0);
    Value(28, 202, static_cast<u32>(g * r1 / 100));
    Frames(0x685420, 16, 192, 0x40C040);
    Value(96, 202, static_cast<u32>(g * r2 / 100));
    Frames(0x685428, 68, 192, 0xC04040);

    // One more unit of the description appears each frame, up to 100, which is also the most of it
    // that is drawn.
    m.units_shown = static_cast<i16>(m.units_shown + 1 > 100 ? 100 : m.units_shown + 1);
    Text_Draw(ItemInfo_Get(item).description, 130, 123, m.units_shown, kGrey, 1, 1);
}

VSN_ROUTINE_TABLE(ui_equip_screen, VSN_ROUTINE(Screen_Equip), VSN_ROUTINE(Equip_Init), VSN_ROUTINE(Equip_Choose),
                  VSN_ROUTINE(Equip_WeaponRing), VSN_ROUTINE(Equip_WeaponSel), VSN_ROUTINE(Equip_WeaponView),
                  VSN_ROUTINE(Equip_SubRing), VSN_ROUTINE(Equip_SubSel), VSN_ROUTINE(Equip_SubView),
                  VSN_ROUTINE(Equip_Back), VSN_ROUTINE(Equip_NoWeapon));
