// Drawing buffer 0 made current for a test that builds frames without the
// frame loop: an empty screen list and the packet area from its start.
#pragma once
#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "state/screen_buffer.h"

// Buffer 0 current, every screen list entry at the end node, its packet area
// from the start and its scene table cleared; its text and message tables
// too unless `text_tables` is false.
inline void FrameBuffers(bool text_tables = true) {
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(0));
    g_set_u32(kBufferIndexWord, 0);
    g_set_u32(kPacketPointerWord, PacketArea_Addr(0));
    for (u32 k = 0; k < kScreenListSlots; ++k) g_set_u32(ScreenList_Entry(0, k), kOtEndNode);
    g_set_u32(kOtEndNode, kLinkEnd);
    OtClear(SceneOt_Addr(0), kSceneOtSlots);
    if (!text_tables) return;
    OtClear(TextOt_Addr(0), kTextOtSlots);
    OtClear(MsgOt_Addr(0), kMsgOtSlots);
}
