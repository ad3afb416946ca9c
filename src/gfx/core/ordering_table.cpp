// Ordering tables: clearing and linking, the end node every list finishes at,
// and the allocator that hands out the frame's packets.
#include "gfx/core/ordering_table.h"

#include <cassert>
#include <cstdio>

#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/frame_words.h"
#include "guest/memory.h"

// The lists of both buffers lie side by side below the words that follow them.
static_assert(kSceneOt0 + 2 * kSceneOtStride <= kScreenBuffer0);
static_assert(ScreenBuffer_Addr(1) + sizeof(ScreenBuffer) == kMsgOt0);
static_assert(MsgOt_Addr(1) + 4 * kMsgOtSlots <= kFrameDividerWord);
static_assert(kPacketArea1 + kPacketAreaSize == kPacketArea0);

namespace {

bool g_report_full = false;
bool g_area_full_reported = false;

// Reports a refused packet once per run, under the trace switch.
void ReportAreaFull() noexcept {
    if (!g_report_full || g_area_full_reported) return;
    g_area_full_reported = true;
    std::fputs("gfx: packet area full\n", stderr);
}

// Top byte a link routine gives a node: 0x80 for a primitive (code byte not 0).
u32 PrimFlag(GuestAddr node) noexcept { return g_u8(node + kPacketCodeOffset) != 0 ? kLinkPrim : 0; }

}  // namespace

// Writes slot i := address of slot i-1 from the last slot down to slot 1, then
// slot 0 := the end node.
void OtClear(GuestAddr table, u32 n) noexcept {
    assert(u64{table} + 4 * u64{n} <= kLinkLimit && "ordering table above the 24-bit link range");
    for (u32 i = n; i > 1;) {
        --i;
        g_set_u32(table + 4 * i, table + 4 * (i - 1));
    }
    g_set_u32(table, kOtEndNode);
}

// The packet takes over the slot's list (its old link word, top byte
// included, is replaced) and the slot points at the packet.
void OtAdd(GuestAddr slot, GuestAddr packet) noexcept {
    assert(packet < kLinkLimit && "packet linked above the 24-bit link range");
    g_set_u32(packet, g_u32(slot) | PrimFlag(packet));
    g_set_u32(slot, packet);
}

// The chain's last node takes over the slot's list and the slot points at the
// chain's first node, so the slot's old chain is drawn after the new one.
void OtAddList(GuestAddr slot, GuestAddr first, GuestAddr last) noexcept {
    assert(first < kLinkLimit && last < kLinkLimit && "chain linked above the 24-bit link range");
    g_set_u32(last, g_u32(slot) | PrimFlag(last));
    g_set_u32(slot, first);
}

// Bump allocation inside the current buffer's 0x50000-byte area; a packet that
// would pass the area's end is refused rather than written into the other
// buffer's area or the memory behind it.
GuestAddr Packet_Alloc(u32 size) noexcept {
    const u32 b = g_u32(kBufferIndexWord);
    assert(b <= 1 && "buffer index is not 0 or 1");
    const GuestAddr start = PacketArea_Addr(b);
    const GuestAddr end = start + kPacketAreaSize;
    const GuestAddr p = g_u32(kPacketPointerWord);
    assert(p >= start && p <= end && "packet pointer outside its area");
    if (p < start || p > end || size > end - p) {
        ReportAreaFull();
        return 0;
    }
    g_set_u32(kPacketPointerWord, p + size);
    return p;
}

void Packet_ReportFull(bool on) noexcept {
    g_report_full = on;
    g_area_full_reported = false;
}

bool Packet_FullReported() noexcept { return !g_report_full || g_area_full_reported; }

VSN_IMAGE_TABLES(gfx_ordering_table) { b.words(kOtEndNode, {kLinkEnd}); }
