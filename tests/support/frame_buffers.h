// A drawing buffer made current for a test that builds frames without the
// frame loop: the packet area from its start and the screen list emptied
// (every entry at the end node) or cleared as the frame loop clears it.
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

// The tables UseDrawBuffer clears besides the screen list.
inline constexpr u32 kClearScene = 1, kClearText = 2, kClearMsg = 4;
inline constexpr u32 kClearTables = kClearScene | kClearText | kClearMsg;

// Buffer b current as a pass of the frame loop makes it: its index, screen
// buffer and packet area from the start, its screen list cleared entry to
// entry (OtClear) and the chosen tables cleared.
inline void UseDrawBuffer(u32 b, u32 tables = kClearTables) {
    g_set_u32(kBufferIndexWord, b);
    g_set_u32(kCurScreenBufferWord, ScreenBuffer_Addr(b));
    g_set_u32(kPacketPointerWord, PacketArea_Addr(b));
    OtClear(ScreenList_Entry(b, 0), kScreenListSlots);
    if (tables & kClearScene) OtClear(SceneOt_Addr(b), kSceneOtSlots);
    if (tables & kClearMsg) OtClear(MsgOt_Addr(b), kMsgOtSlots);
    if (tables & kClearText) OtClear(TextOt_Addr(b), kTextOtSlots);
}
