// Ordering tables and the frame's packet areas.
//
// An ordering table is an array of 32-bit list heads in guest memory. After
// OtClear slot i links to slot i-1 and slot 0 to the end node, so a table is
// entered at its last slot and walked down to slot 0: a primitive in a higher
// slot is drawn earlier (farther back). Within a slot OtAdd pushes at the
// head, so of two packets linked into one slot the later one is drawn first.
//
// Each of the two screen buffers has its own scene table, message list, text
// list, screen list (in its ScreenBuffer) and packet area; the frame loop
// selects a buffer, resets its packet pointer and clears its lists each frame.
#pragma once
#include "guest/data_image.h"
#include "guest/types.h"
#include "state/screen_buffer.h"

// The single end node of the program: its word is 0xFFFFFFFF.
inline constexpr GuestAddr kOtEndNode = 0x73C04C;

// The 3D scene table of buffer b: 1024 slots, slot 1023 the farthest.
inline constexpr GuestAddr kSceneOt0 = 0x87BC00;
inline constexpr u32 kSceneOtSlots = 1024;
inline constexpr u32 kSceneOtStride = 0x1000;
// The message list of buffer b (3 slots), spliced in front of screen entry 0.
inline constexpr GuestAddr kMsgOt0 = 0x87DDE0;
inline constexpr u32 kMsgOtSlots = 3;
// The text list of buffer b (4 slots), spliced into screen entry 1.
inline constexpr GuestAddr kTextOt0 = 0x87F960;
inline constexpr u32 kTextOtSlots = 4;

// The packet pointer: the next free byte of the current buffer's packet area.
inline constexpr GuestAddr kPacketPointerWord = 0x87DC98;
inline constexpr GuestAddr kPacketArea0 = 0x550000;  // buffer 0
inline constexpr GuestAddr kPacketArea1 = kPoolEnd;  // buffer 1
inline constexpr u32 kPacketAreaSize = 0x50000;

// Guest addresses of buffer b's scene table, message list, text list and packet area.
constexpr GuestAddr SceneOt_Addr(u32 b) noexcept { return kSceneOt0 + kSceneOtStride * (b & 1); }
constexpr GuestAddr MsgOt_Addr(u32 b) noexcept { return kMsgOt0 + 4 * kMsgOtSlots * (b & 1); }
constexpr GuestAddr TextOt_Addr(u32 b) noexcept { return kTextOt0 + 4 * kTextOtSlots * (b & 1); }
constexpr GuestAddr PacketArea_Addr(u32 b) noexcept { return (b & 1) ? kPacketArea1 : kPacketArea0; }

// Links slot i of the n-slot table at table to slot i-1, and slot 0 to the end node.
void OtClear(GuestAddr table, u32 n) noexcept;
// Links one packet at the head of the list at slot.
void OtAdd(GuestAddr slot, GuestAddr packet) noexcept;
// Links a chain whose own links are set (first node first, last node last) at
// the head of the list at slot, in front of what the slot held.
void OtAddList(GuestAddr slot, GuestAddr first, GuestAddr last) noexcept;

// Takes size bytes at the packet pointer and advances it; returns the packet's
// address, or 0 when the packet would pass the end of the current buffer's
// area (the buffer named by the word at 0x87DE0C). The caller then skips that
// primitive; under the trace switch the first refusal of the run prints
// "gfx: packet area full\n" on stderr.
GuestAddr Packet_Alloc(u32 size) noexcept;
// The trace switch of the refusal report (off until start-up sets it from
// VSN_TRACE); setting it arms the one report again.
void Packet_ReportFull(bool on) noexcept;
// True when a refused packet has nothing left to print: the trace switch is
// off or the run's one report is made.
bool Packet_FullReported() noexcept;

// Takes a packet of record type T.
template <typename T>
GuestAddr Packet_Alloc() noexcept {
    return Packet_Alloc(static_cast<u32>(sizeof(T)));
}
