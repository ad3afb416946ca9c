// The machine and frame the menu screen benchmarks start from.
#pragma once
#include "gfx/core/ordering_table.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/memory.h"
#include "state/game_state.h"
#include "state/item_info.h"
#include "state/menu_block.h"
#include "state/object_record.h"
#include "state/screen_buffer.h"
#include "ui/menu_task.h"

namespace bench {

inline constexpr GuestAddr kMenuPlayer = 0x6B4000;
inline constexpr GuestAddr kMenuItemName = 0x6A0000;

// A fresh machine for the menu screens: buffer 0 current, a player of 600 of
// 1000 health, three frames in the pictures the pages draw most, one item
// name, character 1 with two weapons and some points.
inline void MenuMachine() {
    Guest_Init();
    Guest_Clear();
    Image_Load();
    Heap_Reset();
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_fill(kMenuPlayer, 0, sizeof(ObjectRecord));
    Gs().objects = kMenuPlayer;
    ObjectRecord& pl = g_ref<ObjectRecord>(kMenuPlayer);
    pl.health = 600;
    pl.max_health = 1000;
    // Three frames in the pictures the pages draw most.
    for (GuestAddr pic : {0x683620u, 0x6850A8u, 0x6846C8u, 0x683600u, 0x683628u, 0x684FE8u, 0x685048u, 0x6857A0u,
                          0x685058u, 0x6857A8u, 0x6853C0u, 0x6853C8u, 0x685010u, 0x684FC0u, 0x684A40u, 0x684B60u})
        for (u32 i = 0; i < 3; ++i) {
            g_set_u8(pic + 8 * i + 2, 16);
            g_set_u8(pic + 8 * i + 3, 8);
            g_set_u8(pic + 8 * i + 6, 3);
        }
    const u16 name[] = {'T', 'h', 'i', 'n', 'g', 0xF000};
    g_write(kMenuItemName, name, sizeof name);
    g_set_u32(ItemInfo_Addr(40), kMenuItemName);
    g_set_u32(ItemInfo_Addr(2), kMenuItemName);
    GameState& gs = Gs();
    gs.progress.character = 1;
    gs.progress.weapon_word = 0x0302;
    gs.progress.weapons[0] = InventorySlot{1, 2, 0, 0, 15, 30};
    gs.progress.weapons[1] = InventorySlot{1, 19, 0, 0, 7, 9};
    gs.progress.points = 123456;
}

// A new frame: the packet area from its start, the lists cleared.
inline void MenuFrame() {
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    OtClear(ScreenList_Entry(0, 0), kScreenListSlots);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    ++Gs().frame_counter;
}

}  // namespace bench
