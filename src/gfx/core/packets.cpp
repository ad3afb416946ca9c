// Primitive packets: the routines that fill packet headers and mode packets,
// the texture-page word, the rectangle and draw-description set-up, and the
// empty DrawSync.
#include "gfx/core/packets.h"

#include "guest/memory.h"
#include "guest/routines.h"

namespace {

constexpr f32 kDepth2d = 0.01f;  // depth of 2D sprites and tiles
constexpr u32 kMaskVertexSize = 32;
constexpr u32 kMaskVertexWord = 20;  // the word each mask vertex keeps its run data in

// The word at offset 20 of mask vertex k of the array at base.
u32 MaskVertexWord(GuestAddr base, u32 k) noexcept { return g_u32(base + kMaskVertexSize * k + kMaskVertexWord); }

}  // namespace

// The code byte, byte 7 of every packet.
u8 Prim_Code(GuestAddr p) noexcept { return g_u8(p + kPacketCodeOffset); }

// Code 0x64 and the 2D depth at +16; colour bytes untouched.
void Prim_InitSprite(GuestAddr p) noexcept {
    g_set_u8(p + kPacketCodeOffset, kCodeSprite);
    g_set_f32(p + offsetof(SpritePacket, pos) + offsetof(PacketXyz, z), kDepth2d);
}

// Code 0x60 and the 2D depth at +16; colour bytes untouched.
void Prim_InitTile(GuestAddr p) noexcept {
    g_set_u8(p + kPacketCodeOffset, kCodeTile);
    g_set_f32(p + offsetof(TilePacket, pos) + offsetof(PacketXyz, z), kDepth2d);
}

// Code bit 1 := bit 0 of on.
void Prim_SetSemi(GuestAddr p, u32 on) noexcept {
    const u8 code = Prim_Code(p);
    g_set_u8(p + kPacketCodeOffset, static_cast<u8>((code & ~kCodeSemi) | ((on & 1) ? kCodeSemi : 0)));
}

// Only the code word; the caller writes the rest.
void Prim_InitDrawArea(GuestAddr p) noexcept { g_set_u32(p + 4, u32{kCodeDrawArea} << 24); }

// Code word 0xE8000000 with the tpage in its low half and the two flags in
// byte 6; the window address (0: keep the current window) at +8.
void Prim_InitMode(GuestAddr p, u32 on_display, u32 dither, u32 tpage, GuestAddr window) noexcept {
    g_set_u32(p + 4, u32{kCodeDrawMode} << 24);
    g_set_u16(p + offsetof(DrawModePacket, tpage), static_cast<u16>(tpage));
    u8 flags = 0;
    if (on_display != 0) flags |= kDrawModeOnDisplay;
    if (dither != 0) flags |= kDrawModeDither;
    g_set_u8(p + offsetof(DrawModePacket, flags), flags);
    g_set_u32(p + offsetof(DrawModePacket, window), window);
}

// Code word 0xEC000000, the 8 bytes of the rectangle at rect, destination x, y.
void Prim_InitMove(GuestAddr p, GuestAddr rect, u32 x, u32 y) noexcept {
    g_set_u32(p + 4, u32{kCodeMoveImage} << 24);
    u8 r[sizeof(GfxRect)];
    g_read(rect, r, sizeof r);
    g_write(p + offsetof(MoveImagePacket, rect), r, sizeof r);
    g_set_u32(p + offsetof(MoveImagePacket, dest_x), x);
    g_set_u32(p + offsetof(MoveImagePacket, dest_y), y);
}

// Code word 0x88000000.
void Prim_InitMaskRun(GuestAddr p) noexcept { g_set_u32(p + 4, u32{kCodeMaskRun} << 24); }

// The run starting at mask vertex a keeps its data in the word at offset 20 of
// the vertices after it: a+2 the mask page, a+3 the depth, a+4 the vertex
// count. Without a mask vertex array the run is empty: page 0, count 0x7FFF
// and depth 0.
i32 Masks_RunPacket(u32 a, GuestAddr p) noexcept {
    g_set_u32(p + offsetof(MaskRunPacket, first_vertex), a);
    const GuestAddr base = g_u32(kMaskVertexArrayWord);
    if (base == 0) {
        g_set_u16(p + offsetof(MaskRunPacket, mask_page), 0);
        g_set_u16(p + offsetof(MaskRunPacket, vertex_count), 0x7FFF);
        return 0;
    }
    g_set_u16(p + offsetof(MaskRunPacket, mask_page), static_cast<u16>(MaskVertexWord(base, a + 2)));
    g_set_u16(p + offsetof(MaskRunPacket, vertex_count), static_cast<u16>(MaskVertexWord(base, a + 4)));
    return static_cast<i32>(MaskVertexWord(base, a + 3));
}

// Colour mode in bits 7-8, blend in 5-6, page x in 64-pixel units in bits 0-3,
// page y in bit 4 (and y bit 9 in bit 11).
u16 Tpage_Make(u32 mode, u32 blend, u32 x, u32 y) noexcept {
    const u32 t = ((mode & 3) << 7) | ((blend & 3) << 5) | ((y & 0x100) >> 4) | ((x & 0x3FF) >> 6) | ((y & 0x200) << 2);
    return static_cast<u16>(t);
}

// x, y, w, h as the four i16 at +0..+6.
void Gfx_SetRect(GuestAddr record, u32 x, u32 y, u32 w, u32 h) noexcept {
    GfxRect& r = g_ref<GfxRect>(record);
    r.x = static_cast<i16>(x);
    r.y = static_cast<i16>(y);
    r.w = static_cast<i16>(w);
    r.h = static_cast<i16>(h);
}

// Drawing rectangle, texture window (0, 0, 256, 256), dither and
// draw-into-display on, clear flag and colour 0; offsets and tpage kept.
void Gfx_InitDrawEnv(GuestAddr env, u32 x, u32 y, u32 w, u32 h) noexcept {
    Gfx_SetRect(env + offsetof(DrawEnv, area), x, y, w, h);
    Gfx_SetRect(env + offsetof(DrawEnv, tex_window), 0, 0, 256, 256);
    DrawEnv& e = g_ref<DrawEnv>(env);
    e.dither = 1;
    e.draw_on_display = 1;
    e.clear = 0;
    e.clear_r = 0;
    e.clear_g = 0;
    e.clear_b = 0;
}

// Nothing to wait for: every draw is handed to the host when the frame is walked.
u32 DrawSync(u32) noexcept { return 0; }

VSN_ROUTINE_TABLE(gfx_packets, VSN_ROUTINE(DrawSync));
