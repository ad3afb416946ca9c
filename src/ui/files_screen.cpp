// The key-item steps of the items screen and the place test of a used item.
#include "ui/files_screen.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "gfx/core/point_in_quad.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/sound_effects.h"
#include "state/aot_record.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/geometry_records.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "ui/hud.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "ui/scroll_list.h"
#include "world/game_text.h"

namespace {

constexpr u32 kGrey = 0x808080, kDark = 0x303030;
constexpr u32 kFramePage = 13;
constexpr u16 kFrameClut = 0x7C8E;
constexpr u32 kCaptionUnits = 1000;  // captions, names and notices are drawn whole
constexpr u32 kUsableKind = 9;       // the trigger-area kind that lets an item be used
// A set flag alone is not enough: Files_Sel also asks Zone_FileSpot whether the player stands at a
// matching area.
constexpr u32 kUsableGroup = 10;     // flags (10, id): the room lets item id be used
constexpr i16 kAheadDistance = 400;
constexpr u32 kItemStage7 = 45;  // equipped while the stage is 7
constexpr u32 kStageOfItem45 = 7;
constexpr u32 kPictureTpage = 140;
constexpr u16 kPictureClut = 0x7C40;

GuestAddr g_choose = 0, g_use = 0, g_check = 0, g_none = 0, g_equipped = 0, g_not_here = 0;

GuestAddr PoolText(ImageBuilder& b, std::string_view s) {
    const std::vector<u16> u = Menu_TextUnits(s);
    return b.pool_string(std::string_view(reinterpret_cast<const char*>(u.data()), 2 * u.size()));
}


// Clearing sub_step matters most for Files_View, which waits for the loader only while it is 0.
void StepTo(GuestAddr block, u32 step) noexcept {
    Mb(block).step = static_cast<u8>(step);
    Mb(block).sub_step = 0;
    g_set_u32(block + 4, 0);
}

void Frames(GuestAddr list, i32 x, i32 y, u32 colour = kGrey, u32 slot = 2) noexcept {
    Menu_DrawFrames(list, x, y, kFramePage, kFrameClut, colour, slot);
}

void Caption(GuestAddr text, u32 x, u32 y, u32 colour, u32 slot) noexcept {
    Text_Draw(text, x, y, kCaptionUnits, colour, slot, 0);
}

void CursorBox(i32 x, i32 y, i32 w, i32 h, i32 phase) noexcept {
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(w), static_cast<i16>(h)};
    Menu_CursorBox(rect, phase);
    Scratch_Free(sizeof(GfxRect));
}

// The page byte of a row; 0 past the six rows.
u32 PageId(const u8* page, u32 row) noexcept { return row < kListRows ? page[row] : 0; }

}  // namespace

VSN_IMAGE_TABLES(ui_files_screen) {
    g_choose = PoolText(b, "Choose item to use.");
    g_use = PoolText(b, "Use");
    g_check = PoolText(b, "Check");
    g_none = PoolText(b, "You don't have\nany items.");
    g_equipped = PoolText(b, "Item already\nequipped.");
    g_not_here = PoolText(b, "It can't be\nused here.");
}

// The list step. The chosen id goes into key_item_flag, and the option, picture and notice steps
// work from that byte instead of from the list.
u32 Files_List(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    List_Scroll(pad, m.key_cursor, m.key_skip, m.key_count);
    // Must follow the scroll: the page is filled from key_skip, and the confirm below reads the
    // row under the cursor from it.
    List_Page(kKeyItemFirst, kKeyItemEnd, m.key_skip, m.key_page);
    if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        StepTo(block, 1);
    } else if ((pad & kPadConfirm) != 0) {
        Se_Play(0, 2);
        // Despite the field's name this is the item id. A cursor outside the six rows stores 0.
        m.key_item_flag = static_cast<u8>(PageId(m.key_page, m.key_cursor));
        StepTo(block, 7);
    }
    Files_Draw(block);
    Frames(0x684A40, 96, 192, kGrey | kMenuSemi, 3);
    Frames(0x684B60, 232, 192, kGrey | kMenuSemi, 3);
    Caption(g_choose, 32, 193, kGrey, 2);
    return 0;
}

// The Use or Check step for the chosen key item. work[0] is 0 for Use and 1 for Check, and is held
// by reference so the drawing below sees a flip at once.
u32 Files_Sel(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u16 pad = m.pad;
    u8& choice = m.work[0];
    if (((pad >> 8) & 0x50) != 0) {
        choice ^= 1;
        Se_Play(0, 0);
    } else if ((pad & kPadCancel) != 0) {
        Se_Play(0, 1);
        // Puts the choice back on Use for the next item; on the way through Check, Files_View does
        // it instead.
        choice = 0;
        StepTo(block, 6);
    } else if ((pad & kPadConfirm) != 0) {
        const u32 id = m.key_item_flag;
        if (choice != 0) {
            // The picture page is queued on an idle loader; the menu sleeps a
            // pass at a time until it is.
            while (File_IsBusy() != 0) Task_Sleep(1);
            Item_LoadIcon(id);
            StepTo(block, 8);
            Se_Play(0, 2);
        } else if (Flag_Check(kUsableGroup, id) != 0 && Zone_FileSpot(id) == 1) {
            // The item counts as used only if the room's flag is set and Zone_FileSpot finds an
            // area for it. The id is left in the game state and the menu's first word is set to
            // close.
            Gs().item_used = static_cast<u8>(id);
            g_set_u32(block, kMenuWordClose);
            // Returns at once, so neither the sub_step write below nor any drawing follows the
            // close word.
            return 0;
        } else {
            StepTo(block, 10);
        }
        Mb(block).sub_step = 0;
    }
    Caption(g_use, 201, 22, choice == 0 ? kGrey : kDark, 2);
    Caption(g_check, 201, 38, choice != 0 ? kGrey : kDark, 2);
    if (++m.chase > 68) m.chase = 0;
    const i32 y = 22 + 16 * (choice & 1);
    CursorBox(200, y, 48, 16, m.chase);
    // The second box runs 34 ahead, half of the phase's wrap at 68, on the same row: y is 22 for
    // Use and 38 for Check.
    CursorBox(200, y, 48, 16, m.chase + 34);
    Files_Draw(block);
    return 0;
}

u32 Files_View(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    // State 0 waits for the picture requested by Files_Sel. Until it is loaded only the frame,
    // name and description are drawn, and cancel has no effect.
    if (m.sub_step == 0) {
        m.work[0] = 0;
        if (File_IsBusy() == 0) m.sub_step = 1;
    } else if (m.sub_step == 1) {
        const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
        g_ref<GfxRect>(rect) = GfxRect{96, 80, 128, 64};
        Menu_Sprite(rect, 0, 192, kPictureClut, kGrey, 0, 1);
        Scratch_Free(sizeof(GfxRect));
        const GuestAddr p = Packet_Alloc<DrawModePacket>();
        // If no packet is left only the mode change is skipped; the sprite is already queued.
        if (p != 0) {
            Prim_InitMode(p, 1, 0, kPictureTpage, 0);
            OtAdd(Ot_Slot(1), p);
        }
        if ((m.pad & kPadCancel) != 0) {
            Se_Play(0, 1);
            // Goes back to the list step, not to the Use or Check choice.
            StepTo(block, 6);
        }
    }
    Files_Frame(block);
    return 0;
}

u32 Files_None(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    Menu_Notice(block, g_none);
    if ((m.pad & (kPadConfirm | kPadCancel)) != 0) {
        // Both buttons close the notice and differ only in the sound; confirm decides it if both
        // are pressed.
        Se_Play(0, (m.pad & kPadConfirm) != 0 ? 2 : 1);
        StepTo(block, 11);
    }
    return 0;
}

u32 Files_Cant(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    const u32 id = m.key_item_flag;
    // For these ids a refused use is explained as already equipped; item 45 joins them only while
    // the stage is 7. Any other id gets the text about the place.
    const bool equipped = id == 51 || id == 52 || id == 55 || id == 56 ||
                          (id == kItemStage7 && Gs().stage == kStageOfItem45);
    Menu_Notice(block, equipped ? g_equipped : g_not_here);
    if ((m.pad & (kPadConfirm | kPadCancel)) != 0) {
        Se_Play(0, (m.pad & kPadConfirm) != 0 ? 2 : 1);
        StepTo(block, 6);
    }
    return 0;
}

// Returns 1 if an active area of the usable kind, on the player's floor, contains the player's
// test point and names this item, else 0. The tests that need no scratch memory come first, so
// their early returns have nothing to free.
u32 Zone_FileSpot(u32 id) noexcept {
    const GameState& gs = Gs();
    const GuestAddr player = gs.objects;
    const ObjectRecord& p = ObjAt(player);
    // The high byte of the weapon word is the sub-weapon's item id less 16, so 3 and 6 stand for
    // items 19 and 22.
    const u32 sub = gs.progress.weapon_word >> 8;
    if (p.action == 10 && (sub == 3 || sub == 6)) return 0;
    if (gs.aot_table == 0) return 0;
    // The point and the matrix live on the scratch stack: the player's own
    // matrix is left as the object update built it. The point ahead is the
    // same for every area, so it is turned once, when an area first asks.
    const GuestAddr point = Scratch_Alloc(sizeof(ShortVector));
    const GuestAddr matrix = Scratch_Alloc(sizeof(GeomMatrix));
    const ShortVector here{p.x, p.y, p.z, 0};
    ShortVector ahead{};
    bool turned = false;
    u32 found = 0;
    for (u32 i = 0; i < kAotCount && found == 0; ++i) {
        const GuestAddr area = gs.aot_table + i * kAotSize;
        const AotRecord& a = AotAt(area);
        if ((a.flags & kAotActive) == 0 || a.kind != kUsableKind) continue;
        // The level byte is compared as a signed value, so 0xFF counts as -1.
        if (static_cast<i8>(a.level) != p.floor_layer) continue;
        if ((a.flags & kAotAhead) != 0 && !turned) {
            g_ref<GeomMatrix>(matrix) = GeomMatrix{};
            RotMatrix(player + offsetof(ObjectRecord, pitch), matrix);
            // A vector of 400 along z is turned by the player's angles and added to the position.
            // With all angles 0 the point lies 400 further along z.
            g_ref<ShortVector>(point) = ShortVector{0, 0, kAheadDistance, 0};
            ApplyMatrixSV(matrix, point, point);
            const ShortVector v = g_ref<ShortVector>(point);
            ahead = ShortVector{static_cast<i16>(here.x + v.x), static_cast<i16>(here.y + v.y),
                                static_cast<i16>(here.z + v.z), 0};
            turned = true;
        }
        // Written anew for each area, because areas differ in whether they test the player's own
        // position or the point ahead, and the turn above also uses this memory.
        g_ref<ShortVector>(point) = (a.flags & kAotAhead) != 0 ? ahead : here;
        // An area that holds the point but names another item does not end the search, so
        // overlapping areas are each tried until one matches.
        if (PointInQuad(point, area + offsetof(AotRecord, quad)) != 0 && a.data[5] == id) found = 1;
    }
    // Both blocks are released together; the sum must match the two allocations above.
    Scratch_Free(sizeof(ShortVector) + sizeof(GeomMatrix));
    return found;
}

namespace {
// A key item's row: its name.
void KeyItemLabel(u32 id, i32 y) noexcept { Caption(ItemInfo_Get(id).name, 72, static_cast<u32>(y), kGrey, 3); }
}  // namespace

void Files_Draw(GuestAddr block) noexcept { List_Draw(block, false, KeyItemLabel); }

void Files_Frame(GuestAddr block) noexcept {
    const MenuBlock& m = Mb(block);
    const ItemInfo info = ItemInfo_Get(m.key_item_flag);
    List_Frames(false, 276, 144);
    // The item's place in the whole list, counted from 1: with 6 rows skipped and the cursor on
    // row 2 it shows 9.
    Menu_Number11(120, 27, 2, 1, kGrey, static_cast<u32>(m.key_skip) + m.key_cursor + 1, 2);
    Caption(info.name, 72, 40, kGrey, 3);
    Caption(info.description, 32, 159, kGrey, 3);
    Frames(0x684C60, 88, 160);
    Frames(0x684D90, 224, 160);
    Frames(0x684EC0, 88, 210);
    Frames(0x684F40, 224, 210);
}

VSN_ROUTINE_TABLE(ui_files_screen, VSN_ROUTINE(Files_List), VSN_ROUTINE(Files_Sel), VSN_ROUTINE(Files_View),
                  VSN_ROUTINE(Files_None), VSN_ROUTINE(Files_Cant));
