// The stand-alone pieces of the ending scenes: the first scene's strip and
// the third scene's key-frame animation.
#include "frontend/ending_scenes.h"

#include "gfx/core/ordering_table.h"
#include "gfx/core/packets.h"
#include "guest/data_image.h"
#include "guest/memory.h"
#include "guest/routines.h"
#include "ui/game_text.h"

namespace {

constexpr f32 kDepth = 0.01f;
constexpr u32 kStripColour = 0x808080;
constexpr u16 kStripClut = 0x7F40;
constexpr u32 kStripMode = 0xE100049C;

// Arithmetic on the wrapping 32-bit words of the game.
constexpr i32 Add(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
constexpr i32 Sub(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
constexpr i32 Mul(i32 a, i32 b) noexcept { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }
// Half of a difference as the game takes it: x 15 / 30, truncated.
constexpr i32 Half(i32 d) noexcept { return Mul(d, 15) / 30; }

}  // namespace

u32 End1_Ground(u32 work) noexcept {
    End1Work& w = g_ref<End1Work>(work);
    w.scroll = static_cast<u16>((w.scroll - 1) & 0x1FF);
    const i32 fine = w.scroll & 15;
    const GuestAddr slot = Ot_Slot(kEndStripSlot);
    for (i32 y = 0; y < 128; y += 16) {
        u32 u = w.scroll & 0x1F0u;
        for (i32 x = -fine; x < 336 - fine; x += 16, u = (u + 16) & 0x1FF) {
            SpriteFixedPacket s{};
            s.head = PrimHead{0, static_cast<u8>(kStripColour), static_cast<u8>(kStripColour >> 8),
                              static_cast<u8>(kStripColour >> 16), kCodeSprite16};
            s.pos = PacketXyz{static_cast<f32>(x), static_cast<f32>(y), kDepth};
            s.u = static_cast<u8>(u);
            s.v = static_cast<u8>(u < 256 ? y : 128 + y);
            s.clut = kStripClut;
            const GuestAddr p = Packet_Alloc<SpriteFixedPacket>();
            if (p == 0) return 0;
            g_write(p, &s, sizeof s);
            OtAdd(slot, p);
        }
    }
    const GuestAddr m = Packet_Alloc<DrawModePacket>();
    if (m == 0) return 0;
    g_set_u32(m + 4, kStripMode);
    g_set_u32(m + offsetof(DrawModePacket, window), 0);
    OtAdd(slot, m);
    return 0;
}

i16 End3_Spline(i32 p0, i32 p1, i32 p2, i32 p3, u32 f) noexcept {
    const i32 s = static_cast<i32>(f * 16384 / kEnd3KeyFrames);
    const i32 s2 = Mul(s, s) >> 14;
    const i32 s3 = Mul(s, s2) >> 14;
    const i32 t1 = f == 0 ? Sub(p2, p1) : Half(Sub(p2, p0));
    const i32 t2 = f == kEnd3KeyFrames - 1 ? Sub(p3, p2) : Half(Sub(p3, p1));
    const i32 a = Sub(Sub(Mul(3, Sub(p2, p1)), Mul(2, t1)), t2);
    const i32 b = Add(Add(Sub(Mul(2, p1), Mul(2, p2)), t1), t2);
    const i32 sum = Add(Add(Mul(a, s2), Mul(b, s3)), Mul(t1, s));
    return static_cast<i16>(Add(p1, sum >> 14));
}

void End3_Interp(GuestAddr work, u32 normals) noexcept {
    const End3Work& w = g_ref<End3Work>(work);
    const u32 key = w.key % kEnd3KeyCount;
    const u32 f = w.frame;
    const u32 col = normals != 0 ? 4 : 0;
    GuestAddr frame[4];
    for (u32 i = 0; i < 4; ++i)
        frame[i] = g_u32(kEnd3Keys + 8 * ((key + kEnd3KeyCount - 1 + i) % kEnd3KeyCount) + col);
    const GuestAddr out = normals != 0 ? kEnd3Normals : kEnd3Vertices;
    // The buffers and key frames hold 462 vertices; a larger count from the
    // model data is cut there.
    const u32 n = w.count <= 0 ? 0 : (static_cast<u32>(w.count) < kEnd3MaxVertices ? static_cast<u32>(w.count)
                                                                                     : kEnd3MaxVertices);
    for (u32 v = 0; v < n; ++v)
        for (u32 c = 0; c < 3; ++c) {
            const u32 off = 8 * v + 2 * c;
            const i16 r = End3_Spline(g_i16(frame[0] + off), g_i16(frame[1] + off), g_i16(frame[2] + off),
                                      g_i16(frame[3] + off), f);
            g_set_i16(out + off, r);
        }
}

u32 End3_Anim(u32 work) noexcept {
    End3Work& w = g_ref<End3Work>(work);
    w.count = 3 * static_cast<i32>(g_u8(kEnd3Model + kModelTriplesByte));
    End3_Interp(work, 0);
    End3_Interp(work, 1);
    if (++w.frame > kEnd3KeyFrames - 1) {
        w.frame = 0;
        if (++w.key > kEnd3KeyCount - 1) w.key = 0;
    }
    return 0;
}

namespace {

VSN_ROUTINE_TABLE(frontend_ending_scenes, VSN_ROUTINE(End1_Ground), VSN_ROUTINE(End3_Anim));

VSN_IMAGE_TABLES(frontend_ending_scenes) {
    for (u32 k = 0; k < kEnd3KeyCount; ++k)
        b.words(kEnd3Keys + 8 * k, {kEnd3VertexFrames + kEnd3KeyStride * k, kEnd3NormalFrames + kEnd3KeyStride * k});
}

}  // namespace
