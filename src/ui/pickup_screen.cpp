// The pick-up screen: the steps of an examined item, its message and the
// removal of its trigger area and floor object effect.
#include "ui/pickup_screen.h"

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "guest/runtime.h"
#include "sound/sound_effects.h"
#include "state/aot_record.h"
#include "state/game_state.h"
#include "state/menu_block.h"
#include "state/obj_eff_record.h"
#include "state/room_pools.h"
#include "state/screen_buffer.h"
#include "ui/item_lookup.h"
#include "ui/menu_draw.h"
#include "ui/menu_panels.h"
#include "ui/menu_task.h"
#include "world/game_over.h"
#include "world/game_task.h"
#include "world/game_text.h"
#include "world/item_stock.h"

namespace {

constexpr u32 kGrey = 0x808080;
constexpr u32 kMessageBytes = 512;
constexpr u32 kFloorGroup = 5;
constexpr u32 kOwnedGroup = 9;
constexpr u32 kFirstRecovery = 26, kLastRecovery = 31;
constexpr u32 kFirstDocument = 80, kLastDocument = 127;
constexpr u32 kSignalPickup = 47;  // the item on the floor that files the signal item
constexpr u32 kSignalItem = 25;
constexpr u32 kSignalSub = 9;
constexpr u32 kFirstObjEffect = 12;  // object effects below this belong to the fixed owners
constexpr u32 kNone = 0xFF;
// MenuBlock bytes the documents screen starts from.
constexpr u32 kMemoFirst = 0x55, kMemoOwnedBelow = 0x56, kMemoIndex = 0x57;

GuestAddr RecoveryList() noexcept { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, recovery); }
GuestAddr WeaponList() noexcept { return VSN_GS_ADDR(progress) + offsetof(ProgressBlock, weapons); }

// Room data names the flags of a floor item: a bit past its group is not
// written (the flags module would write past the group).
void SetFlag(u32 group, u32 bit) noexcept {
    if (bit >= g_ref<FlagGroup>(kFlagGroupTable + 8 * group).count) return;
    Flag_Set(group, bit, 1);
}

// The item's owned flag; ids past the documents have none.
void SetOwned(u32 id) noexcept {
    if (id <= kLastDocument) SetFlag(kOwnedGroup, id);
}

void Leave(GuestAddr block) noexcept {
    g_set_u32(block, kMenuWordClose);
    Mb(block).kind = 0;
}

// The message into the scratch: first + name + last (last may be 0: none).
GuestAddr Message(GuestAddr scratch, GuestAddr first, GuestAddr name, GuestAddr last) noexcept {
    Msg_Concat(scratch, first, name);
    if (last != 0) Msg_Concat(scratch, scratch, last);
    return scratch;
}

// Draws the message; true once it reached its end unit.
bool ShowMessage(const MenuBlock& m, GuestAddr text) noexcept {
    return Text_Draw(text, static_cast<u32>(Text_Left(text)), 120, m.letters_shown, kGrey, 1, 1) == 1;
}

// The signal item into the first free weapon slot (unless a slot holds the
// pick-up's id already) and sub-weapon 9 into the three weapon words.
void FileSignal() noexcept {
    GameState& gs = Gs();
    if (Item_Find(WeaponList(), kWeaponSlots, kSignalPickup) >= kWeaponSlots) {
        const u32 k = Item_FindFree(WeaponList(), kWeaponSlots);
        if (k < kWeaponSlots) {
            InventorySlot& s = gs.progress.weapons[k];
            s = InventorySlot{};
            s.used = 1;
            s.item = kSignalItem;
            s.count = 9999;
            s.maximum = 9999;
        }
    }
    u16* words[3] = {&gs.progress.weapon_word, &gs.progress.stored_weapon_words[0],
                     &gs.progress.stored_weapon_words[1]};
    for (u32 i = 0; i < 3; ++i) {
        u16& w = *words[i];
        if ((ItemInfo_Get(w & 0xFF).flags & 3) != 0) w = i < 2 ? 0x0902 : 0x0901;
        else w = static_cast<u16>((w & 0xFF) | (kSignalSub << 8));
    }
}

void TakeDocument(GuestAddr block, u32 id) noexcept {
    MenuBlock& m = Mb(block);
    SetFlag(kOwnedGroup, id);
    SetFlag(kFloorGroup, static_cast<u16>(m.arg[2]));
    Pickup_Clear(static_cast<u16>(m.arg[3]));
    g_set_u32(block, 2u | (kScreenMemos << 8) | (2u << 16));
    g_set_u8(block + kMemoIndex, static_cast<u8>(id - kFirstDocument));
    g_set_u8(block + kMemoFirst, 0);
    g_set_u8(block + kMemoOwnedBelow, static_cast<u8>(Flag_CountRange(kFirstDocument, id)));
    Game_Start(3);
    Gs().screen_data_mark = 3;
}

void StepOne(GuestAddr block, GuestAddr scratch) noexcept {
    MenuBlock& m = Mb(block);
    const u32 id = static_cast<u16>(m.arg[0]);
    const GuestAddr name = ItemInfo_Get(id).name;
    const u16 pad = m.pad;
    if (id >= kFirstRecovery && id <= kLastRecovery) {
        if (Item_FindRoom(RecoveryList(), kRecoverySlots, id) == kNoSlot) {
            const GuestAddr text = Message(scratch, kPickupFullText, kPickupBreakText, 0);
            if (ShowMessage(m, text) && (pad & (kPadConfirm | kPadCancel)) != 0) Leave(block);
            return;
        }
        const GuestAddr text = Message(scratch, kPickupAskText, name, kPickupQuestText);
        const bool done = ShowMessage(m, text);
        Menu_YesNo(180, 140, m.work[0], 1);
        if (!done) return;
        if ((pad & (kPadLeft | kPadRight)) != 0) {
            m.work[0] = m.work[0] == 0 ? 1 : 0;
            Se_Play(0, 0);
        } else if ((pad & kPadCancel) != 0) {
            Leave(block);
        } else if ((pad & kPadConfirm) != 0) {
            if (m.work[0] != 0) {
                Leave(block);
            } else {
                Se_Play(0, 2);
                m.step = 2;
                m.letters_shown = 0;
            }
        }
        return;
    }
    if (id >= kFirstDocument && id <= kLastDocument) {
        TakeDocument(block, id);
        return;
    }
    const GuestAddr text = Message(scratch, kPickupGotText, name, kPickupStopText);
    if (!ShowMessage(m, text) || (pad & (kPadConfirm | kPadCancel)) == 0) return;
    SetFlag(kFloorGroup, static_cast<u16>(m.arg[2]));
    if (id == kSignalPickup) FileSignal();
    else SetOwned(id);
    Pickup_Take(block);
}

void StepTwo(GuestAddr block, GuestAddr scratch) noexcept {
    MenuBlock& m = Mb(block);
    const u32 id = static_cast<u16>(m.arg[0]);
    const u32 k = Item_FindRoom(RecoveryList(), kRecoverySlots, id);
    if (k >= kRecoverySlots) {
        // The stock changed under the question: leave as when there is no room.
        Leave(block);
        return;
    }
    const GuestAddr text = Message(scratch, kPickupGotText, ItemInfo_Get(id).name, kPickupStopText);
    if (!ShowMessage(m, text) || (m.pad & (kPadConfirm | kPadCancel)) == 0) return;
    InventorySlot& s = Gs().progress.recovery[k];
    s.used = 1;
    s.count = static_cast<i16>(s.count + 1);
    s.item = static_cast<u8>(id);
    s.reserved2 = 0;
    s.uses = 0;
    const u32 difficulty = Gs().progress.difficulty;
    s.maximum = difficulty == 0 ? 5 : (difficulty == 1 ? 2 : 1);
    SetOwned(id);
    SetFlag(kFloorGroup, static_cast<u16>(m.arg[2]));
    Pickup_Take(block);
}

}  // namespace

VSN_IMAGE_TABLES(ui_pickup_screen) {
    struct Text {
        GuestAddr at;
        const char* s;
    };
    const Text texts[] = {{kPickupGotText, "You got the \n   "},
                          {kPickupAskText, "Will you take the "},
                          {kPickupFullText, "Unable to carry any more items."},
                          {kPickupStopText, "."},
                          {kPickupQuestText, "?"}};
    for (const Text& t : texts) {
        const std::vector<u16> u = Menu_TextUnits(t.s);
        b.bytes(t.at, u.data(), static_cast<u32>(2 * u.size()));
    }
}

void Pickup_Clear(u32 packed) noexcept {
    const GameState& gs = Gs();
    const u32 area = packed & 0xFF;
    const u32 effect = (packed >> 8) & 0xFF;
    // Both indices come from room data: the area only inside the table, the
    // effect only among the room's own records (an area without a marker
    // holds 11, a record of a fixed owner).
    if (area != kNone && area < kAotCount && gs.aot_table != 0) g_set_u8(gs.aot_table + kAotSize * area, 0);
    if (effect != kNone && effect >= kFirstObjEffect && effect < g_u32(kObjEffCount) && gs.obj_effects != 0)
        g_set_u32(gs.obj_effects + kObjEffSize * effect + offsetof(ObjEffRecord, flags), 0);
}

void Pickup_Take(GuestAddr block) noexcept {
    Pickup_Clear(static_cast<u16>(Mb(block).arg[3]));
    Leave(block);
}

void Pickup_Panel(GuestAddr block) noexcept {
    MenuBlock& m = Mb(block);
    const GuestAddr rect = Scratch_Alloc(sizeof(GfxRect));
    g_ref<GfxRect>(rect) = GfxRect{96, 40, 128, 64};
    Menu_Sprite(rect, 0, 192, 0x7C40, kGrey, 0, 1);
    Scratch_Free(sizeof(GfxRect));
    const GuestAddr p = Packet_Alloc<DrawModePacket>();
    if (p != 0) {
        Prim_InitMode(p, 1, 0, 140, 0);
        OtAdd(Ot_Slot(1), p);
    }
    if ((Gs().frame_counter & 1) != 0 && m.letters_shown < 200) ++m.letters_shown;
}

u32 MenuMode_Pickup(u32 block) noexcept {
    MenuBlock& m = Mb(block);
    m.close_delay = 2;
    Gs().flags1[0] = m.saved_flags;
    const GuestAddr scratch = Scratch_Alloc(kMessageBytes);
    switch (m.step) {
        case 0:
            for (u32 i = 0; i < 30; ++i) {
                const i32 shift = static_cast<i32>(Rand8() & 3) - 2;
                const i32 y = static_cast<i32>((Rand8() & 0xFF) % 240);
                Menu_NoiseLine(shift, y);
            }
            if (File_IsBusy() == 0) {
                m.letters_shown = 0;
                m.work[0] = 0;
                m.step = 1;
            }
            break;
        case 1:
            Pickup_Panel(block);
            StepOne(block, scratch);
            break;
        case 2:
            Pickup_Panel(block);
            StepTwo(block, scratch);
            break;
        default: break;
    }
    Scratch_Free(kMessageBytes);
    Menu_Frame(block);
    return 0;
}

VSN_ROUTINE_TABLE(ui_pickup_screen, VSN_ROUTINE(MenuMode_Pickup));
