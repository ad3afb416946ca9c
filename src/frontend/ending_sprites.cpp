// The SpriteTable: 50 sprite records in the room-file area, which is free
// while the ending runs. A record points at a frame list of 8-byte frames
// {u, v, width, height, count (first frame, low 5 bits), -, x offset, y offset}.
#include "frontend/ending.h"

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/memory.h"
#include "state/screen_buffer.h"

namespace {

constexpr f32 kDepth = 0.01f;
constexpr u8 kFrameCountMask = 0x1F;

#pragma pack(push, 1)
struct ListFrame {
    u8 u, v, w, h;
    u8 count;  // first frame only: the frames of the list in the low 5 bits
    u8 extra;
    i8 dx, dy;
};
#pragma pack(pop)
static_assert(sizeof(ListFrame) == 8);

SpriteRecord& Rec(u32 i) noexcept { return g_ref<SpriteRecord>(kSpriteTable + sizeof(SpriteRecord) * i); }

// The frames of a list that lies inside guest memory; 0 for one that does not.
u32 FramesOf(GuestAddr list) noexcept {
    if (list < kGuestLow || u64{list} + sizeof(ListFrame) > kGuestEnd) return 0;
    const u32 n = g_u8(list + 4) & kFrameCountMask;
    return u64{list} + u64{sizeof(ListFrame)} * n <= kGuestEnd ? n : 0;
}

}  // namespace

void Spr_Clear() noexcept { g_fill(kSpriteTable, 0, kSpriteTableBytes); }

GuestAddr Spr_Alloc() noexcept {
    for (u32 i = 0; i < kSpriteRecords; ++i) {
        SpriteRecord& r = Rec(i);
        if ((r.flags & kSpriteAllocated) == 0) {
            r.flags = kSpriteAllocated | kSpriteDrawn;
            return kSpriteTable + sizeof(SpriteRecord) * i;
        }
    }
    return 0;
}

u32 Spr_DrawAll(u32) noexcept {
    const GuestAddr screen = g_u32(kCurScreenBufferWord);
    if (screen == 0) return 0;
    const GuestAddr list = screen + kEndSpriteListOffset;
    for (u32 i = kSpriteRecords; i-- > 0;) {
        const SpriteRecord r = Rec(i);
        if ((r.flags & kSpriteDrawn) == 0) continue;
        const u32 n = FramesOf(r.drawn);
        for (u32 k = 0; k < n; ++k) {
            const ListFrame f = g_ref<ListFrame>(r.drawn + sizeof(ListFrame) * k);
            SpritePacket s{};
            s.head = PrimHead{0, static_cast<u8>(r.colour), static_cast<u8>(r.colour >> 8),
                              static_cast<u8>(r.colour >> 16), static_cast<u8>(kCodeSprite | kCodeSemi)};
            s.pos = PacketXyz{static_cast<f32>(r.x + f.dx), static_cast<f32>(r.y + f.dy), kDepth};
            s.u = f.u;
            s.v = f.v;
            s.clut = r.clut;
            s.w = f.w;
            s.h = f.h;
            const GuestAddr p = Packet_Alloc<SpritePacket>();
            if (p == 0) return 0;
            g_write(p, &s, sizeof s);
            OtAdd(list, p);
        }
        const GuestAddr m = Packet_Alloc<DrawModePacket>();
        if (m == 0) return 0;
        Prim_InitMode(m, 1, 0, r.tpage, 0);
        OtAdd(list, m);
    }
    return 0;
}
